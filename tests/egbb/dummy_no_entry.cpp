// A shared library that loads but has only one of the two entry points.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int load_egbb_5men(const char*, unsigned, int) { return 1; }
EXPORT int probe_egbb_4men(int, int, int, int, int, int, int) { return 0; }
