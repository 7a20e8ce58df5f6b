#include "platform/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Links followed before a chain counts as a loop (the system's own limit).
static constexpr int LINK_CHAIN_MAX = 40;

bool platform_link_target(const char* path, char* out, size_t size) {
    if (strlen(path) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    snprintf(out, size, "%s", path);
    for (int n = 0; n < LINK_CHAIN_MAX; n++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[4096];
        ssize_t length = readlink(out, link, sizeof link - 1);
        if (length < 0) return true;
        if (length == (ssize_t)sizeof link - 1) {
            errno = ENAMETOOLONG;
            return false;
        }
        link[length] = '\0';
        // A relative link is read from the folder the link is in.
        char* slash = strrchr(out, '/');
        size_t folder = link[0] == '/' || slash == nullptr ? 0 : (size_t)(slash - out) + 1;
        if (folder + (size_t)length >= size) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(out + folder, link, (size_t)length + 1);
    }
    errno = ELOOP;
    return false;
}
