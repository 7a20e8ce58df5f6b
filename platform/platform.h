// The operating-system services the engine needs, each behind one small function.
#pragma once

#include <cstdint>

// Number of processors this process may run on (its affinity mask; the
// online count when the mask cannot be read), at least 1.
int platform_cpu_count();
// Monotonic wall-clock milliseconds.
double platform_real_ms();
// Processor time used by the whole process, in milliseconds.
double platform_cpu_ms();
// Whether the path names a regular file (links followed): not a folder, a
// device or a pipe.
bool platform_is_regular_file(const char* path);
// Sends standard output to nowhere until platform_stdout_restore, which takes
// what this returns (-1 when standard output could not be saved).
int platform_stdout_mute();
void platform_stdout_restore(int saved);
