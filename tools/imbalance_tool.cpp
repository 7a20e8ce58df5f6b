// orvtool's material hook and the imbalance command. orvtool is linked with
// Orvalen's modules; --orvane switches its material hook to Orvane's table,
// weighted by --option "Material Imbalance=N".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/material.h"
#include "imbalance/check.h"
#include "imbalance/lookup.h"
#include "imbalance/tune.h"
#include "shell/option.h"
#include "tools/tools.h"

// Adds a material-imbalance correction to the material balance and offers commands that show one
// lookup, list the model's parameters and check a whole table. The two variables here are shared
// state: tool_take_engine_flags sets them from the command line and material_imbalance reads them,
// so the flags have to be taken before any position is evaluated. tool_imbalance and
// tool_imbalancecheck use neither variable; they read a weight from their own arguments, 100
// percent by default.
bool tool_orvane_material = false;
int tool_imbalance_weight = 0;

// Adds the same correction to both halves, so it weighs alike in the opening and the endgame. A
// false return means the switch is off or the lookup reported a fallback; both sums are then
// untouched and the caller can still value the material another way.
bool material_imbalance(const int kind_count[12], int* opening, int* endgame) {
    if (!tool_orvane_material) return false;
    ImbalanceLookup r;
    imbalance_lookup(&r, kind_count, tool_imbalance_weight);
    if (r.fallback) return false;
    *opening += r.correction;
    *endgame += r.correction;
    return true;
}

// The parameter of that name, or -1.
static int param_of(const char* name) {
    // The index found is used for IMBALANCE_PARAMS, IMBALANCE_PARAM_NAMES and
    // IMBALANCE_PARAM_RANGES alike, so the three must keep the same order. The match is exact,
    // letter case included.
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++)
        if (!strcmp(name, IMBALANCE_PARAM_NAMES[i])) return i;
    return -1;
}

// Whole-number text in [lo, hi], or false.
static bool parse_int(const char* text, int lo, int hi, int* out) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // The first test catches text without a number, the second a tail such as the "x" of "12x".
    // The caller's variable is written on success alone, so a default put there beforehand
    // survives a refusal.
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = (int)v;
    return true;
}

// Removes --orvane and --option NAME=VALUE from argv wherever they stand and closes the gaps, so
// that a command sees just its own arguments. For "orvtool imbalancecheck --orvane 50" the flag is
// skipped, "50" moves from slot 3 to slot 2 and *argc becomes 3. On false a message has been
// printed and *argc is unchanged while argv may already be partly shifted, so the arguments must
// not be parsed further.
bool tool_take_engine_flags(int* argc, char** argv) {
    int kept = 1;
#ifdef ORV_TUNE
    // The tuning build's parameters, as Orvane's "Tune ..." options set them.
    ImbalanceModel tuned = IMBALANCE_MODEL;
    bool tune_given = false;
#endif
    for (int i = 1; i < *argc; i++) {
        if (!strcmp(argv[i], "--orvane")) {
            tool_orvane_material = true;
            continue;
        }
        if (!strcmp(argv[i], "--option")) {
            if (i + 1 >= *argc || strchr(argv[i + 1], '=') == nullptr) {
                fprintf(stderr, "orvtool: --option needs NAME=VALUE\n");
                return false;
            }
            const std::string text = argv[++i];
            // The split is at the first '=', so a value may itself contain one.
            const size_t eq = text.find('=');
            const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
            // This option is handled here and does not reach option_set; its percentage is stored
            // after conversion by option_weight, the form imbalance_lookup is given.
            if (option_name_equal(name.c_str(), "Material Imbalance")) {
                int percent = 0;
                // The option's own bounds, 0..200.
                if (!parse_int(value.c_str(), 0, 200, &percent)) {
                    fprintf(stderr, "orvtool: \"Material Imbalance\" takes 0..200\n");
                    return false;
                }
                tool_imbalance_weight = option_weight(percent);
                continue;
            }
#ifdef ORV_TUNE
            // The 5 is the length of "Tune " with its space. A name after it that param_of does
            // not know falls through to option_set below.
            if (name.compare(0, 5, "Tune ") == 0 && param_of(name.c_str() + 5) >= 0) {
                const int p = param_of(name.c_str() + 5);
                if (!parse_int(value.c_str(), IMBALANCE_PARAM_RANGES[p].lo, IMBALANCE_PARAM_RANGES[p].hi,
                               &(tuned.*IMBALANCE_PARAMS[p]))) {
                    fprintf(stderr, "orvtool: \"%s\" takes %d..%d\n", name.c_str(), IMBALANCE_PARAM_RANGES[p].lo,
                            IMBALANCE_PARAM_RANGES[p].hi);
                    return false;
                }
                tune_given = true;
                continue;
            }
#endif
            if (!option_set(name.c_str(), value.c_str())) {
                fprintf(stderr, "orvtool: unknown option \"%s\"\n", name.c_str());
                return false;
            }
            continue;
        }
        // kept never runs ahead of i, so this overwrites only slots that were already read.
        argv[kept++] = argv[i];
    }
    *argc = kept;
    // argv must stay closed by a null pointer after shrinking; kept is at most the old *argc, so
    // this is at the latest the slot of the old terminator.
    argv[kept] = nullptr;
    // Tested after the loop so that --orvane may come before or after the option. An explicit
    // weight of 0 passes without the switch.
    if (tool_imbalance_weight > 0 && !tool_orvane_material) {
        fprintf(stderr, "orvtool: \"Material Imbalance\" needs --orvane\n");
        return false;
    }
#ifdef ORV_TUNE
    // A tuning option counts as given even when its value equals the built one.
    if (tune_given && !tool_orvane_material) {
        fprintf(stderr, "orvtool: the \"Tune ...\" options need --orvane\n");
        return false;
    }
    // Built now even at the defaults, so that every command reads the rebuilt table.
    imbalance_tune_set(tuned);
#endif
    return true;
}

// "name value" lines ('#' starts a comment) over the built values; false with
// a message for an unknown name, a value that is no whole number, or a value
// outside the parameter's range.
static bool read_model_file(const char* path, ImbalanceModel* m) {
    FILE* f = fopen(path, "r");
    if (f == nullptr) {
        perror(path);
        return false;
    }
    *m = IMBALANCE_MODEL;
    char line[256];
    int number = 0;
    bool ok = true;
    while (ok && fgets(line, sizeof line, f) != nullptr) {
        number++;
        // A full buffer without a newline would make the rest of the line look like a new one. The
        // feof test lets the last line of the file lack its newline.
        if (strchr(line, '\n') == nullptr && !feof(f)) {
            fprintf(stderr, "%s:%d: line too long\n", path, number);
            ok = false;
            break;
        }
        char* hash = strchr(line, '#');
        if (hash != nullptr) *hash = '\0';
        char name[64], value[64], rest[8];
        // The third field exists to detect surplus text: "NAME 5 x" gives 3 and is refused below,
        // as is a lone name, which gives 1. A blank line or one holding just a comment gives EOF
        // and is skipped.
        const int fields = sscanf(line, "%63s %63s %7s", name, value, rest);
        if (fields <= 0) continue;
        // Any count but two is turned into -1, so a malformed line and an unknown name share one
        // message. A parameter named twice keeps its later value.
        const int p = fields == 2 ? param_of(name) : -1;
        if (p < 0) {
            fprintf(stderr, "%s:%d: not \"PARAMETER VALUE\" with a parameter of the model\n", path, number);
            ok = false;
        } else if (!parse_int(value, IMBALANCE_PARAM_RANGES[p].lo, IMBALANCE_PARAM_RANGES[p].hi,
                              &(m->*IMBALANCE_PARAMS[p]))) {
            fprintf(stderr, "%s:%d: %s takes a whole number in %d..%d\n", path, number, name,
                    IMBALANCE_PARAM_RANGES[p].lo, IMBALANCE_PARAM_RANGES[p].hi);
            ok = false;
        }
    }
    fclose(f);
    return ok;
}

int tool_imbalanceparams(int argc, char** argv) {
    (void)argc;
    (void)argv;
    printf("name built min max\n");
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++) {
        // These are the built values, whatever "Tune ..." options were given. The first two
        // columns are what read_model_file accepts; a row with all four would be refused there.
        printf("%s %d %d %d\n", IMBALANCE_PARAM_NAMES[i], IMBALANCE_MODEL.*IMBALANCE_PARAMS[i],
               IMBALANCE_PARAM_RANGES[i].lo, IMBALANCE_PARAM_RANGES[i].hi);
    }
    return 0;
}

int tool_imbalance(int argc, char** argv) {
    if (argc < 3) return 2;
    // The FEN is "startpos" or four or six fields, as one quoted argument or
    // several; a number after it is the weight. Every field counts alike, so
    // the tokens after the first four tell: none or two more are a FEN
    // without a weight, one or three more a FEN with one.
    std::vector<std::string> tokens;
    for (int i = 2; i < argc; i++) {
        std::istringstream words(argv[i]);
        std::string word;
        while (words >> word) tokens.push_back(word);
    }
    if (tokens.empty()) return 2;
    const bool startpos = tokens[0] == "startpos";
    // With 5 tokens fields is 4 and the fifth is the weight; with 6 all belong to the FEN; with 7
    // the last is the weight. Fewer than 4 are all passed on as the FEN, for board_from_fen to
    // judge, and 8 or more fail the next test.
    const size_t fields = startpos ? 1 : tokens.size() <= 4 ? tokens.size() : tokens.size() >= 6 ? 6 : 4;
    if (tokens.size() > fields + 1) {
        fprintf(stderr, "orvtool: imbalance takes a FEN and a weight\n");
        return 2;
    }
    int percent = 100;
    if (tokens.size() == fields + 1 && !parse_int(tokens.back().c_str(), 0, 200, &percent)) {
        fprintf(stderr, "orvtool: weight must be 0..200\n");
        return 2;
    }
    // The fields are joined again with single spaces, so it makes no difference how the shell
    // split or quoted them.
    std::string fen = startpos ? std::string(START_FEN) : tokens[0];
    if (!startpos)
        for (size_t i = 1; i < fields; i++) fen += " " + tokens[i];
    Board* board = new Board;
    if (!board_from_fen(board, fen.c_str())) {
        fprintf(stderr, "orvtool: unusable FEN \"%s\"\n", fen.c_str());
        delete board;
        return 1;
    }
    ImbalanceLookup r;
    imbalance_lookup(&r, board->kind_count, option_weight(percent));
    printf("index %u\n", r.index);
    printf("entry %d\n", r.entry);
    printf("fallback %s\n", r.fallback ? "yes" : "no");
    printf("numerator %d\n", r.numerator);
    printf("denominator %d\n", r.denominator);
    printf("correction %d\n", r.correction);
    delete board;
    return 0;
}

// One worst case: the configuration, who gains, the half and the balances.
static void print_case(const char* what, int kind, const ImbalanceCase& c, bool addition) {
    // No case was recorded for this kind, so the other members hold nothing to print.
    if (!c.found) {
        printf("%s %c none\n", what, "PNBRQ"[kind]);
        return;
    }
    char text[64];
    imbalance_config_text(c.index, text, sizeof text);
    if (addition) {
        // An addition is shown as the share of the man's value that was gained, so a permille of
        // 850 prints as 0.850. A trade, below, is shown as the signed change of the balance.
        printf("%s %c %6.3f  %-36s %s gains, %s %d -> %d\n", what, "PNBRQ"[kind], c.permille / 1000.0, text,
               c.side == WHITE ? "white" : "black", c.half == 0 ? "opening" : "endgame", c.before, c.after);
    } else {
        printf("%s %c %+6d  %-36s %s %d -> %d\n", what, "PNBRQ"[kind], c.after - c.before, text,
               c.half == 0 ? "opening" : "endgame", c.before, c.after);
    }
}

// Picks a table, has imbalance_check test it at the given weight and prints the worst cases; the
// exit code is 0 for a pass, 1 for a failure and 2 for unusable arguments. The table is the active
// one, or the model's unblended entries with --raw, or a blended table built from the --model
// file. With both options the file's model is taken unblended.
int tool_imbalancecheck(int argc, char** argv) {
    int percent = 100;
    bool raw = false;
    const char* model_path = nullptr;
    for (int i = 2; i < argc; i++) {
        // Anything that is not a recognised option is read as the weight, so a misspelt option, or
        // --model without a path, ends in the weight message.
        if (!strcmp(argv[i], "--raw")) raw = true;
        else if (!strcmp(argv[i], "--model") && i + 1 < argc) model_path = argv[++i];
        else if (!parse_int(argv[i], 1, 200, &percent)) {
            fprintf(stderr, "orvtool: weight must be 1..200\n");
            return 2;
        }
    }
    ImbalanceModel model = IMBALANCE_MODEL;
    if (model_path != nullptr && !read_model_file(model_path, &model)) return 2;
    const int32_t* table = imbalance_active_table();
    // Declared outside the branches because table may point into it until the report is finished.
    std::vector<int32_t> own_table;
    if (raw) {
        own_table.resize(IMBALANCE_SIZE);
        for (int i = 0; i < IMBALANCE_SIZE; i++) own_table[i] = imbalance_raw_entry(model, (uint32_t)i);
        table = own_table.data();
    } else if (model_path != nullptr) {
        own_table.resize(IMBALANCE_SIZE);
        // Building can fail because the blend has to meet the fixed rows; the raw branch does no
        // blending and so has no such failure.
        if (!imbalance_build_table(model, own_table.data())) {
            printf("table of %s: the fixed rows cannot all be met\npassed no\n", model_path);
            return 1;
        }
        table = own_table.data();
    }
    const int weight = option_weight(percent);
    ImbalanceCheck c;
    // The limits are derived from the same weight as the check, so the two must not be given
    // different values.
    imbalance_check(table, weight, imbalance_limits_of(weight), &c);
    if (model_path != nullptr) printf("table of %s%s\n", model_path, raw ? " unblended" : "");
    else printf("table %s\n", raw ? "model.h unblended" : "built");
    printf("weight %d%% limits: a man added gains at least %.3f of its value; a trade moves at most", percent,
           c.limits.add_permille / 1000.0);
    for (int k = 0; k < IMB_KINDS; k++) printf(" %c %d", "PNBRQ"[k], c.limits.trade_cp[k]);
    printf(" cp, %d to a bare king\n", c.limits.bare_trade_cp);
    printf("additions %lld trades %lld\n", (long long)c.additions, (long long)c.trades);
    printf("fixed rows %d faults\n", c.fixed_faults);
    printf("antisymmetry %lld faults", (long long)c.antisymmetry_faults);
    if (c.antisymmetry_faults > 0) printf(", first at index %u", c.first_antisymmetry_fault);
    printf("\n");
    for (int k = 0; k < IMB_KINDS; k++) print_case("add", k, c.add_worst[k], true);
    for (int k = 0; k < IMB_KINDS; k++) print_case("trade", k, c.trade_worst[k], false);
    if (c.bare_trade_worst.found) {
        char text[64];
        imbalance_config_text(c.bare_trade_worst.index, text, sizeof text);
        printf("trade to a bare king %+d  %s %s %d -> %d\n", c.bare_trade_worst.after - c.bare_trade_worst.before,
               text, c.bare_trade_worst.half == 0 ? "opening" : "endgame", c.bare_trade_worst.before,
               c.bare_trade_worst.after);
    }
    printf("additions lowering the balance %lld, below the limit %lld; trades beyond the limit %lld\n",
           (long long)c.add_drops, (long long)c.add_short, (long long)c.trade_over);
    printf("passed %s\n", c.passed ? "yes" : "no");
    return c.passed ? 0 : 1;
}
