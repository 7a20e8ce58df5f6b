// Search rules that have no option of their own, each switchable in a build made
// only to measure what the rule is worth (CMake option ORV_MEASURE). There every
// rule gets a check option, true by default, so that with the defaults the
// measurement build searches exactly the same tree. In every other build the
// switches are constants and their tests fold away.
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

#ifdef ORV_MEASURE

#include <atomic>

// Written by every thread with the same values at the start of its search.
extern std::atomic<bool> measure_rule_on[MEASURE_RULE_COUNT];

inline bool measure_on(MeasureRule rule) { return measure_rule_on[rule].load(std::memory_order_relaxed); }
// Reads the rules' options; part of the search parameters.
void measure_set_parameters();

// The rows of the rules' options, for the option table of each program.
#define MEASURE_OPTION_ROW(i) {MEASURE_OPTION_NAMES[i], true, "true", "check", "", nullptr},
#define MEASURE_OPTION_ROWS                                                                              \
    MEASURE_OPTION_ROW(0) MEASURE_OPTION_ROW(1) MEASURE_OPTION_ROW(2) MEASURE_OPTION_ROW(3)              \
    MEASURE_OPTION_ROW(4) MEASURE_OPTION_ROW(5) MEASURE_OPTION_ROW(6) MEASURE_OPTION_ROW(7)              \
    MEASURE_OPTION_ROW(8) MEASURE_OPTION_ROW(9)
static_assert(MEASURE_RULE_COUNT == 10, "MEASURE_OPTION_ROWS names every rule");

#else

constexpr bool measure_on(MeasureRule) { return true; }
inline void measure_set_parameters() {}
#define MEASURE_OPTION_ROWS

#endif
