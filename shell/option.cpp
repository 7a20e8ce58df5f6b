#include "shell/option.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "shell/build.h"
#include "shell/output.h"

static bool names_equal(const char* a, const char* b) {
    size_t n = strlen(a);
    if (n != strlen(b)) return false;
    for (size_t i = 0; i < n; i++) {
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    }
    return true;
}

static OptionEntry* option_find(const char* name) {
    for (OptionEntry* row = build_option_table(); row->name != nullptr; row++) {
        if (names_equal(row->name, name)) return row;
    }
    return nullptr;
}

static char* copy_text(const char* text) {
    size_t n = strlen(text) + 1;
    char* copy = (char*)malloc(n);
    if (copy == nullptr) {
        error_send("my_malloc(): malloc(): %s\n", strerror(errno));
        exit(EXIT_FAILURE);
    }
    memcpy(copy, text, n);
    return copy;
}

void option_init() {
    for (OptionEntry* row = build_option_table(); row->name != nullptr; row++) {
        free(row->value);
        row->value = copy_text(row->default_value);
    }
}

bool option_set(const char* name, const char* value) {
    OptionEntry* row = option_find(name);
    if (row == nullptr) return false;
    char* copy = copy_text(value);
    free(row->value);
    row->value = copy;
    return true;
}

bool option_exists(const char* name) { return option_find(name) != nullptr; }

const char* option_get(const char* name) {
    OptionEntry* row = option_find(name);
    if (row == nullptr) {
        // Every caller passes a name of the table: this is a programming error.
        error_send("option_get(): unknown option \"%s\"\n", name);
        exit(EXIT_FAILURE);
    }
    return row->value;
}

bool option_get_bool(const char* name) {
    const char* v = option_get(name);
    return names_equal(v, "true") || names_equal(v, "yes") || names_equal(v, "1");
}

// Leading decimal digits, 0 when none; clamped to the int range.
int option_get_int_raw(const char* name) {
    long long v = strtoll(option_get(name), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

// The bounds a spin row announces ("min 16 max 4096"); false for other rows.
static bool spin_range(const OptionEntry* row, long long* min, long long* max) {
    if (strcmp(row->type, "spin") != 0) return false;
    const char* at_min = strstr(row->extra, "min ");
    const char* at_max = strstr(row->extra, "max ");
    if (at_min == nullptr || at_max == nullptr) return false;
    *min = strtoll(at_min + strlen("min "), nullptr, 10);
    *max = strtoll(at_max + strlen("max "), nullptr, 10);
    return *min <= *max;
}

// Values are stored as the interface sent them; every reader gets them
// within the announced range, so that no table is indexed, no size computed
// and no time divided by a value the option cannot mean.
int option_get_int(const char* name) {
    int v = option_get_int_raw(name);
    long long min, max;
    const OptionEntry* row = option_find(name);
    if (row != nullptr && spin_range(row, &min, &max)) {
        if (v < min) return (int)min;
        if (v > max) return (int)max;
    }
    return v;
}

void option_list() {
    for (const OptionEntry* row = build_option_table(); row->name != nullptr; row++) {
        if (!row->declare) continue;
        if (row->extra[0] != '\0') {
            uci_send("option name %s type %s default %s %s", row->name, row->type, row->value,
                     row->extra);
        } else {
            uci_send("option name %s type %s default %s", row->name, row->type, row->value);
        }
    }
}

bool option_name_equal(const char* a, const char* b) { return names_equal(a, b); }
