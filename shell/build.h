// What differs between the two programs. Each program links its own
// implementation (build_orvalen.cpp or build_orvane.cpp); shared code calls
// only these functions.
#pragma once

#include "shell/option.h"

// "Orvalen 1.9.6 VX" or "Orvane1.9.6 VX": the text after "id name ".
const char* build_id_name();
// The option table of this program, closed by a row whose name is null.
OptionEntry* build_option_table();
