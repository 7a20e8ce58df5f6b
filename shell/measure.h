// Rules that have no option of their own, each switchable in a build made only
// to measure what the rule is worth (CMake option ORV_MEASURE). There every rule
// gets a check option whose default keeps it as it is, so that with the defaults
// the measurement build searches exactly the same tree: "Measure ..." (true)
// switches a search rule off when false, "Measure Alt ..." (false) puts a
// plausible alternative in the place of one of our own rules when true. In
// every other build the switches are constants and their tests fold away.
#pragma once

enum MeasureRule {
    MEASURE_NULL_MOVE,               // the null move altogether
    MEASURE_NULL_VERIFY,             // the verification search of a deep null-move fail-high
    MEASURE_LATE_MOVE_REDUCTION,     // late quiet moves one ply shallower
    MEASURE_PV_REDUCTION,            // late moves at PV nodes one ply shallower (tactical threads)
    MEASURE_CHECK_EXTENSION,         // a checking move keeps the depth
    MEASURE_SINGLE_REPLY_EXTENSION,  // the only evasion keeps the depth
    MEASURE_PAWN_PUSH_EXTENSION,     // a passed or dangerous pawn push keeps the depth (PV)
    MEASURE_CAPTURE_EXTENSION,       // a capture that does not lose keeps the depth (PV)
    MEASURE_ENDING_EXTENSION,        // a capture into a bare ending keeps the depth (PV)
    MEASURE_INTERNAL_DEEPENING,      // internal iterative deepening at PV nodes without a move
    MEASURE_RULE_COUNT
};

// The option of each rule, in the order above.
inline constexpr const char* MEASURE_OPTION_NAMES[MEASURE_RULE_COUNT] = {
    "Measure Null Move",           "Measure Null Verification",  "Measure Late Move Reduction",
    "Measure PV Reduction",        "Measure Check Extension",    "Measure Single Reply Extension",
    "Measure Pawn Push Extension", "Measure Capture Extension",  "Measure Ending Extension",
    "Measure Internal Deepening",
};

// Our own rules, each with the alternative its switch puts in its place.
enum MeasureAlternative {
    // Mate threat of a quiet PV move: a cover test of the squares next to the
    // king instead of trying each of the man's moves there for mate.
    MEASURE_ALT_MATE_THREAT,
    // Second pawn-push test of the PV rule: the 7th rank only, no 6th-rank rule.
    MEASURE_ALT_PAWN_PUSH,
    // Castling keeps its history value instead of being never pruned or reduced.
    MEASURE_ALT_KEEP_MOVES,
    // The sorter's extra-capture flag at PV nodes only, not at every full-width node.
    MEASURE_ALT_EXTRA_CAPTURE,
    // Our drawish rules of a piece against a pawn, rook and pawn against rook and
    // bishop and pawn against bishop do not fire.
    MEASURE_ALT_DRAW_RULES,
    // A slider attacks the king zone only when it reaches a square next to the king.
    MEASURE_ALT_KING_ZONE,
    MEASURE_ALT_COUNT
};

inline constexpr const char* MEASURE_ALT_OPTION_NAMES[MEASURE_ALT_COUNT] = {
    "Measure Alt Mate Threat",   "Measure Alt Pawn Push",  "Measure Alt Keep Moves",
    "Measure Alt Extra Capture", "Measure Alt Draw Rules", "Measure Alt King Zone",
};

#ifdef ORV_MEASURE

#include <atomic>

// Written with the same values by every thread at the start of its search, and
// after every setoption (the evaluation's switches count outside a search too).
extern std::atomic<bool> measure_rule_on[MEASURE_RULE_COUNT];
extern std::atomic<bool> measure_alt_on[MEASURE_ALT_COUNT];

inline bool measure_on(MeasureRule rule) { return measure_rule_on[rule].load(std::memory_order_relaxed); }
inline bool measure_alt(MeasureAlternative rule) { return measure_alt_on[rule].load(std::memory_order_relaxed); }
// Reads the switches' options; part of the search and the evaluation parameters.
void measure_set_parameters();

// The rows of the switches' options, for the option table of each program.
#define MEASURE_OPTION_ROW(i) {MEASURE_OPTION_NAMES[i], true, "true", "check", "", nullptr},
#define MEASURE_ALT_OPTION_ROW(i) {MEASURE_ALT_OPTION_NAMES[i], true, "false", "check", "", nullptr},
#define MEASURE_OPTION_ROWS                                                                              \
    MEASURE_OPTION_ROW(0) MEASURE_OPTION_ROW(1) MEASURE_OPTION_ROW(2) MEASURE_OPTION_ROW(3)              \
    MEASURE_OPTION_ROW(4) MEASURE_OPTION_ROW(5) MEASURE_OPTION_ROW(6) MEASURE_OPTION_ROW(7)              \
    MEASURE_OPTION_ROW(8) MEASURE_OPTION_ROW(9)                                                          \
    MEASURE_ALT_OPTION_ROW(0) MEASURE_ALT_OPTION_ROW(1) MEASURE_ALT_OPTION_ROW(2)                        \
    MEASURE_ALT_OPTION_ROW(3) MEASURE_ALT_OPTION_ROW(4) MEASURE_ALT_OPTION_ROW(5)
static_assert(MEASURE_RULE_COUNT == 10, "MEASURE_OPTION_ROWS names every rule");
static_assert(MEASURE_ALT_COUNT == 6, "MEASURE_OPTION_ROWS names every alternative");

#else

constexpr bool measure_on(MeasureRule) { return true; }
constexpr bool measure_alt(MeasureAlternative) { return false; }
inline void measure_set_parameters() {}
#define MEASURE_OPTION_ROWS

#endif
