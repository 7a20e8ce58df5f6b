#include "platform/platform.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// Processors the first affinity set can hold. The kernel refuses a set smaller
// than its own mask, so a refused set is doubled, up to the largest.
static constexpr int AFFINITY_SET_FIRST = 1024;
static constexpr int AFFINITY_SET_MAX = 1 << 20;

static int online_cpu_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : (int)n;
}

int platform_cpu_count() {
    // Under taskset or a container's processor set the process may run on
    // fewer processors than are online; threads beyond those only take turns.
    for (int size = AFFINITY_SET_FIRST; size <= AFFINITY_SET_MAX; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) break;
        size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        int result = sched_getaffinity(0, bytes, set);
        int error = errno;
        int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (result == 0 && count > 0) return count;
        if (result != 0 && error == EINVAL) continue;
        break;
    }
    return online_cpu_count();
}

double platform_real_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double platform_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

bool platform_is_regular_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int platform_stdout_mute() {
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    return saved;
}

void platform_stdout_restore(int saved) {
    fflush(stdout);
    if (saved < 0) return;
    dup2(saved, STDOUT_FILENO);
    close(saved);
}
