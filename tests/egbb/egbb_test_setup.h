// Temporary bitbase folders for the tests: a library copied in as
// "egbbdll.dll", with or without the Gaviota 3-man tables beside it.
#pragma once

#include <string>

// Makes a new folder holding `library` as egbbdll.dll (none when empty) and,
// with `tables`, the tablebase files; returns its path without a trailing '/'.
std::string egbb_test_folder(const std::string& library, bool tables);
// Removes a folder made by egbb_test_folder.
void egbb_test_folder_remove(const std::string& folder);
