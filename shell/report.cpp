#include "shell/report.h"

bool last_best_was_mate = false;
