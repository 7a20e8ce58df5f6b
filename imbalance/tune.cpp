// The tuning build's table: rebuilt from the "Tune ..." options by the
// builder that writes the compiled table. Compiled into the engine library of
// that build only, so that the material options can call it in either program
// (Orvalen has no such options and keeps the built values, unused).
#include "imbalance/tune.h"

#include "shell/option.h"
#include "shell/output.h"

// What the lookup reads in this build once it is built.
static int32_t tune_table[IMBALANCE_SIZE];

static bool tune_built = false;
static ImbalanceModel tune_model = {};

static bool same_model(const ImbalanceModel& a, const ImbalanceModel& b) {
    for (const auto param : IMBALANCE_PARAMS)
        if (a.*param != b.*param) return false;
    return true;
}

bool imbalance_tune_set(const ImbalanceModel& m) {
    if (tune_built && same_model(m, tune_model)) return false;
    // Built aside first: a model that fails leaves the table whole.
    static int32_t fresh[IMBALANCE_SIZE];
    if (!imbalance_build_table(m, fresh)) {
        error_send("imbalance_tune_set(): the fixed rows cannot all be met; the table is kept\n");
        return false;
    }
    for (int i = 0; i < IMBALANCE_SIZE; i++) tune_table[i] = fresh[i];
    tune_model = m;
    tune_built = true;
    return true;
}

ImbalanceModel imbalance_tune_model() { return tune_built ? tune_model : IMBALANCE_MODEL; }

const int32_t* imbalance_tune_entries() { return tune_built ? tune_table : nullptr; }

bool imbalance_tune_read_options() {
    ImbalanceModel m = IMBALANCE_MODEL;
    bool any = false;
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++) {
        // The spin range clamps the value.
        if (!option_exists(TUNE_OPTION_NAMES[i])) continue;
        m.*IMBALANCE_PARAMS[i] = option_get_int(TUNE_OPTION_NAMES[i]);
        any = true;
    }
    // A program without the options (Orvalen, orvtool) keeps what it was given
    // through imbalance_tune_set, or else the built values.
    if (!any && tune_built) return false;
    return imbalance_tune_set(m);
}
