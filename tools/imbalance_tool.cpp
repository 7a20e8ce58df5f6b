// orvtool's material hook and the imbalance command. orvtool is linked with
// Orvalen's modules; --orvane switches its material hook to Orvane's table,
// weighted by --option "Material Imbalance=N".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "eval/material.h"
#include "imbalance/lookup.h"
#include "shell/option.h"
#include "tools/tools.h"

bool tool_orvane_material = false;
int tool_imbalance_weight = 0;

bool material_imbalance(const int kind_count[12], int* opening, int* endgame) {
    if (!tool_orvane_material) return false;
    ImbalanceLookup r;
    imbalance_lookup(&r, kind_count, tool_imbalance_weight);
    if (r.fallback) return false;
    *opening += r.correction;
    *endgame += r.correction;
    return true;
}

// Whole-number text in [lo, hi], or false.
static bool parse_int(const char* text, int lo, int hi, int* out) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = (int)v;
    return true;
}

bool tool_take_engine_flags(int* argc, char** argv) {
    int kept = 1;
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
            const size_t eq = text.find('=');
            const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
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
            if (!option_set(name.c_str(), value.c_str())) {
                fprintf(stderr, "orvtool: unknown option \"%s\"\n", name.c_str());
                return false;
            }
            continue;
        }
        argv[kept++] = argv[i];
    }
    *argc = kept;
    argv[kept] = nullptr;
    if (tool_imbalance_weight > 0 && !tool_orvane_material) {
        fprintf(stderr, "orvtool: \"Material Imbalance\" needs --orvane\n");
        return false;
    }
    return true;
}

int tool_imbalance(int argc, char** argv) {
    if (argc < 3) return 2;
    // The FEN is "startpos" or six fields (one quoted argument or several); a
    // number after it is the weight.
    int tokens = 0;
    for (int i = 2; i < argc; i++) {
        tokens++;
        for (const char* c = argv[i]; *c; c++) tokens += (*c == ' ');
    }
    const bool startpos = !strcmp(argv[2], "startpos");
    const bool weighted = startpos ? argc == 4 : tokens == 7;
    int percent = 100;
    if (weighted && !parse_int(argv[argc - 1], 0, 200, &percent)) {
        fprintf(stderr, "orvtool: weight must be 0..200\n");
        return 2;
    }
    std::string fen = startpos ? std::string(START_FEN) : std::string(argv[2]);
    if (!startpos)
        for (int i = 3; i < argc - (weighted ? 1 : 0); i++) fen += " " + std::string(argv[i]);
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
