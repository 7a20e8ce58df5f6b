// The switches of the measurement build, read from their options.
#include "shell/measure.h"

#include "shell/option.h"

std::atomic<bool> measure_rule_on[MEASURE_RULE_COUNT];
std::atomic<bool> measure_alt_on[MEASURE_ALT_COUNT];

void measure_set_parameters() {
    for (int rule = 0; rule < MEASURE_RULE_COUNT; rule++) {
        // option_get ends the process on a name without a row, so the option table must contain
        // MEASURE_OPTION_ROWS. Relaxed stores suffice because no flag publishes other data.
        measure_rule_on[rule].store(option_get_bool(MEASURE_OPTION_NAMES[rule]), std::memory_order_relaxed);
    }
    for (int rule = 0; rule < MEASURE_ALT_COUNT; rule++) {
        measure_alt_on[rule].store(option_get_bool(MEASURE_ALT_OPTION_NAMES[rule]), std::memory_order_relaxed);
    }
}
