// A stand-in bitbase library that records how the engine calls it.
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))
#define EXPORT_DATA __attribute__((visibility("default")))

extern "C" {

// The tests look these up by their plain names in the loaded library, so a name or type changed
// here must change there too.
EXPORT_DATA int dummy_load_calls = 0;
EXPORT_DATA char dummy_load_path[256];
EXPORT_DATA unsigned dummy_load_cache = 0;
EXPORT_DATA int dummy_load_option = 0;
EXPORT_DATA int dummy_probe_calls = 0;
EXPORT_DATA int dummy_probe_args[9];
}

EXPORT int load_egbb_5men(const char* path, unsigned cache_bytes, int option) {
    dummy_load_calls++;
    // At most 255 characters are copied; the last byte is never written and stays zero, so the
    // path is always terminated.
    strncpy(dummy_load_path, path, sizeof dummy_load_path - 1);
    dummy_load_cache = cache_bytes;
    dummy_load_option = option;
    return 1;
}

// Answers 99999 (not covered) with black to move, else 1234.
EXPORT int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2,
                           int square2, int piece3, int square3) {
    dummy_probe_calls++;
    // The order is that of the parameters, and the tests compare all nine values by position.
    const int args[9] = {side, white_king, black_king, piece1, square1, piece2, square2, piece3, square3};
    memcpy(dummy_probe_args, args, sizeof args);
    return side == 1 ? 99999 : 1234;
}
