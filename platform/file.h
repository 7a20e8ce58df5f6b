// Files shared with other processes: locks on a file, and the file a name
// stands for through symbolic links.
#pragma once

#include <cstddef>

// The open file and its lock, from platform_file_lock_path.
struct PlatformFileLock {
    int fd;       // open for reading, or -1 when the file could not be opened
    bool locked;  // false when the file system takes no locks (the file is open all the same)
    int error;    // why it could not be opened or locked (an errno value), or 0
};

// Takes a lock on the open file, waiting while another process holds one that
// excludes it: shared for a reader, exclusive for a writer. The lock goes with
// platform_file_unlock or when the descriptor is closed. False, with errno,
// when the file system takes no locks.
bool platform_file_lock(int fd, bool exclusive);
void platform_file_unlock(int fd);
// Opens the file the path names and takes an exclusive lock on it. A file
// that another process replaced by renaming a new one over it while we waited
// is let go and the new one is locked instead, so that the lock is always on
// the file the path names when this returns.
PlatformFileLock platform_file_lock_path(const char* path);
// Releases the lock and closes the file (nothing when it was not opened).
void platform_file_release(PlatformFileLock* lock);

// The last name in the chain of symbolic links that starts at `path`: the file
// the path stands for, even when that file does not exist yet (a dangling
// link). A name that is no link is its own answer. Each relative link is read
// from its own folder. False, with errno, for a loop of links or a name longer
// than `size` - 1.
bool platform_link_target(const char* path, char* out, size_t size);
