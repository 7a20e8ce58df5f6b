// Bitbase probing as the search sees it.
#include "search/full.h"

// The bitbase library's answer is wired in here; until then nothing is found.
bool search_probe_bitbase(Board* board, int thread, int* value) {
    (void)board;
    (void)thread;
    (void)value;
    return false;
}
