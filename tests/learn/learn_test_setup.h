// What the learning unit tests share: start-up tables and a fresh folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "learn/learn.h"
#include "tests/shell/shell_test_setup.h"

// Gives unit tests a known starting state and plain file access: learn_test_reset puts options,
// files and tables back, while the folder and text helpers let a test plant or inspect files byte
// for byte.
inline void learn_test_setup() { shell_test_setup(); }

inline std::filesystem::path learn_test_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv_learn_XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern then holds the real folder name. On
    // failure the caller gets an empty path; removing the folder is also left to the caller.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

inline std::string learn_read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that is missing or can't be opened yields an empty string, just like an empty file.
    s << in.rdbuf();
    return s.str();
}

inline void learn_write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Both kinds off, both files closed, both tables zero.
inline void learn_test_reset() {
    learn_test_setup();
    option_set("Use Learn", "false");
    option_set("Use FPEG Learn", "false");
    option_set("Generate Learn", "false");
    option_set("Information File", "velk_info.finf");
    option_set("Information File FPEG", "velk_fpeg.finf");
    learn_close_files();
    learn_parameter_and_read_file();
    // Runs after learn_parameter_and_read_file, so values that call may leave in either table are
    // cleared too.
    for (int i = 0; i < LEARN_ELEMENTS; i++) learn_main.table[i] = learn_fpeg.table[i] = 0;
}
