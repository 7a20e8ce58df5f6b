// The tuning build (CMake option ORV_TUNE), made only to tune the imbalance
// model in play and never shipped: there every parameter of the model is a
// spin option of Orvane, "Tune " and the parameter's name, with the built
// value as default and the parameter's box as range, and the table is rebuilt
// from the options whenever one changes, by the builder the build itself runs.
// With the defaults the rebuilt table is the compiled one, entry for entry. In
// every other build the table is the compiled one and the hooks fold away.
#pragma once

#include <array>
#include <cstdint>

#include "imbalance/model.h"

// The options' names, in the order of the parameters.
inline constexpr const char* TUNE_OPTION_NAMES[IMBALANCE_PARAM_COUNT] = {
    "Tune pair_base", "Tune pair_per_pawn", "Tune knight_per_pawn", "Tune rook_per_pawn",
    "Tune rook_pair", "Tune queen_rook",    "Tune minors_for_rook", "Tune trade",
    "Tune no_pawns",  "Tune last_pawn",     "Tune bare_king",       "Tune knight_pair",
    "Tune lone_pair", "Tune bishop_per_pawn", "Tune queen_per_pawn", "Tune pieces_for_pawns",
};

namespace tune_detail {

constexpr bool named_after(const char* option, const char* param) {
    const char prefix[] = "Tune ";
    for (int i = 0; prefix[i] != '\0'; i++)
        if (option[i] != prefix[i]) return false;
    option += sizeof prefix - 1;
    for (; *option != '\0' && *param != '\0'; option++, param++)
        if (*option != *param) return false;
    return *option == *param;
}

constexpr bool every_option_named_after_its_parameter() {
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++)
        if (!named_after(TUNE_OPTION_NAMES[i], IMBALANCE_PARAM_NAMES[i])) return false;
    return true;
}
static_assert(every_option_named_after_its_parameter(), "\"Tune \" and the parameter's name, in its order");

// Room for "min -2147483648 max -2147483648".
constexpr int TEXT_SIZE = 32;
using Text = std::array<char, TEXT_SIZE>;

constexpr int append_int(Text& text, int at, int value) {
    char digits[12] = {};
    int n = 0;
    long long v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if (negative) text[at++] = '-';
    while (n > 0) text[at++] = digits[--n];
    text[at] = '\0';
    return at;
}

constexpr int append_text(Text& text, int at, const char* s) {
    while (*s != '\0') text[at++] = *s++;
    text[at] = '\0';
    return at;
}

constexpr std::array<Text, IMBALANCE_PARAM_COUNT> default_texts() {
    std::array<Text, IMBALANCE_PARAM_COUNT> out = {};
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++) append_int(out[i], 0, IMBALANCE_MODEL.*IMBALANCE_PARAMS[i]);
    return out;
}

constexpr std::array<Text, IMBALANCE_PARAM_COUNT> range_texts() {
    std::array<Text, IMBALANCE_PARAM_COUNT> out = {};
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++) {
        int at = append_text(out[i], 0, "min ");
        at = append_int(out[i], at, IMBALANCE_PARAM_RANGES[i].lo);
        at = append_text(out[i], at, " max ");
        append_int(out[i], at, IMBALANCE_PARAM_RANGES[i].hi);
    }
    return out;
}

constexpr bool built_values_within_their_ranges() {
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++) {
        const int v = IMBALANCE_MODEL.*IMBALANCE_PARAMS[i];
        if (v < IMBALANCE_PARAM_RANGES[i].lo || v > IMBALANCE_PARAM_RANGES[i].hi) return false;
    }
    return true;
}
// Otherwise an option would clamp its own default and the table would differ.
static_assert(built_values_within_their_ranges(), "every built value lies in its parameter's range");

}  // namespace tune_detail

// The options' default texts (the built values) and range texts.
inline constexpr std::array<tune_detail::Text, IMBALANCE_PARAM_COUNT> TUNE_DEFAULT_TEXTS = tune_detail::default_texts();
inline constexpr std::array<tune_detail::Text, IMBALANCE_PARAM_COUNT> TUNE_RANGE_TEXTS = tune_detail::range_texts();

#ifdef ORV_TUNE

// Rebuilds the table for a model when it differs from the one built (or none
// was built yet); true when the table changed. A model whose fixed rows cannot
// all be met keeps the table as it was, with a message.
bool imbalance_tune_set(const ImbalanceModel& m);
// The model the table was last built from (the built values before any).
ImbalanceModel imbalance_tune_model();
// The rebuilt table, or nullptr while none was built (the lookup then reads
// the compiled one, which is what the defaults build).
const int32_t* imbalance_tune_entries();
// Reads the "Tune ..." options where the program has them and rebuilds the
// table as imbalance_tune_set does; a program without them keeps its model
// (the built values until it sets one). Part of the material options, so it
// runs after every setoption, never during a search.
bool imbalance_tune_read_options();

#define TUNE_OPTION_ROW(i) \
    {TUNE_OPTION_NAMES[i], true, TUNE_DEFAULT_TEXTS[i].data(), "spin", TUNE_RANGE_TEXTS[i].data(), nullptr},
#define TUNE_OPTION_ROWS                                                                                     \
    TUNE_OPTION_ROW(0) TUNE_OPTION_ROW(1) TUNE_OPTION_ROW(2) TUNE_OPTION_ROW(3) TUNE_OPTION_ROW(4)          \
    TUNE_OPTION_ROW(5) TUNE_OPTION_ROW(6) TUNE_OPTION_ROW(7) TUNE_OPTION_ROW(8) TUNE_OPTION_ROW(9)          \
    TUNE_OPTION_ROW(10) TUNE_OPTION_ROW(11) TUNE_OPTION_ROW(12) TUNE_OPTION_ROW(13) TUNE_OPTION_ROW(14)     \
    TUNE_OPTION_ROW(15)
static_assert(IMBALANCE_PARAM_COUNT == 16, "TUNE_OPTION_ROWS names every parameter");

#else

inline bool imbalance_tune_read_options() { return false; }
inline const int32_t* imbalance_tune_entries() { return nullptr; }
#define TUNE_OPTION_ROWS

#endif
