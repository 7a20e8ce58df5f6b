// The option table: every run-time setting, kept as text.
#pragma once

struct OptionEntry {
    const char* name;
    bool declare;
    const char* default_value;
    const char* type;   // "spin", "check", "combo" or "string"
    const char* extra;  // "min 16 max 4096", "var ...", or ""
    char* value;        // current value, a private copy
};

// Every row's value becomes a copy of its default.
void option_init();
// Case-insensitive lookup; false (nothing changed) for an unknown name.
bool option_set(const char* name, const char* value);
const char* option_get(const char* name);
// Whether this program's table has a row of that name.
bool option_exists(const char* name);
bool option_get_bool(const char* name);
// The value read as an integer; for a spin option brought within its announced
// min and max, whatever text was stored.
int option_get_int(const char* name);
// The value read as an integer as it was given, without the range.
int option_get_int_raw(const char* name);
// Writes one declaration line per declared row, in table order.
void option_list();
// A percentage option (0..200) as a factor of 256: (p * 256 + 50) / 100.
inline int option_weight(int percent) { return (percent * 256 + 50) / 100; }

// Option names compare equal when they match case-insensitively.
bool option_name_equal(const char* a, const char* b);
// Handles a whole "setoption name N value V" line and the work each change triggers.
void parse_setoption(const char* line);
