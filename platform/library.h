// Loading a shared library at run time and finding its entry points.
#pragma once

typedef void* LibraryHandle;

// Loads the library file; nullptr when it cannot be loaded.
LibraryHandle platform_library_open(const char* file_name);
// Address of an exported name, nullptr when the library has none.
void* platform_library_symbol(LibraryHandle library, const char* name);
// Releases a library from platform_library_open.
void platform_library_close(LibraryHandle library);
