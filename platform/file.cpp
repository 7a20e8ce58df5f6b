#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Each retry follows a replacement that another process made, so this many
// in a row is a file replaced without end; the lock is then refused.
static constexpr int LOCK_RETRIES_MAX = 10000;
// Links followed before a chain counts as a loop (the system's own limit).
static constexpr int LINK_CHAIN_MAX = 40;

bool platform_file_lock(int fd, bool exclusive) {
    for (;;) {
        if (flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void platform_file_unlock(int fd) { flock(fd, LOCK_UN); }

PlatformFileLock platform_file_lock_path(const char* path) {
    for (int attempt = 0; attempt < LOCK_RETRIES_MAX; attempt++) {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {-1, false, errno};
        if (!platform_file_lock(fd, true)) return {fd, false, errno};
        // The writer before us renamed its new file over the name (or took it
        // away): the lock we hold is on a file nobody will read again, and the
        // next open finds what the name stands for now.
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return {fd, true, 0};
        close(fd);
    }
    return {-1, false, EAGAIN};
}

void platform_file_release(PlatformFileLock* lock) {
    if (lock->fd >= 0) close(lock->fd);
    lock->fd = -1;
    lock->locked = false;
}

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
