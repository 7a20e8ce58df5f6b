/*
 * Builds a throwaway directory under the system's temporary path and later deletes it with
 * everything in it.
 */
#include "tests/egbb/egbb_test_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string egbb_test_folder(const std::string& library, bool tables) {
    std::string pattern = (fs::temp_directory_path() / "orv_egbb_XXXXXX").string();
    // mkdtemp writes the unique name over the X's in pattern itself, so dir has to be taken from
    // it afterwards.
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path dir = pattern;
    if (!library.empty()) fs::copy_file(library, dir / "egbbdll.dll");
    if (tables) {
        for (const auto& file : fs::directory_iterator(GAVIOTA_TABLES)) {
            fs::copy_file(file.path(), dir / file.path().filename());
        }
    }
    return dir.string();
}

void egbb_test_folder_remove(const std::string& folder) { fs::remove_all(folder); }
