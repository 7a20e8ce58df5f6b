#include "platform/library.h"

#include <dlfcn.h>

LibraryHandle platform_library_open(const char* file_name) {
    // Local binding: the library's own names never stand in for the engine's.
    return dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
}

void* platform_library_symbol(LibraryHandle library, const char* name) {
    if (library == nullptr) return nullptr;
    return dlsym(library, name);
}

void platform_library_close(LibraryHandle library) {
    if (library != nullptr) dlclose(library);
}
