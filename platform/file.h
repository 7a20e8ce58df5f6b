// Files on disk: the file a name stands for through symbolic links.
#pragma once

#include <cstddef>

// The last name in the chain of symbolic links that starts at `path`: the file
// the path stands for, even when that file does not exist yet (a dangling
// link). A name that is no link is its own answer. Each relative link is read
// from its own folder. False, with errno, for a loop of links or a name longer
// than `size` - 1.
bool platform_link_target(const char* path, char* out, size_t size);
