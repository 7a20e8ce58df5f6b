// A non-blocking test for waiting input on standard input, pipe or terminal.
#pragma once

// True when a read of standard input would not block: data (for a terminal in
// line mode, a finished line) is waiting, or the input has ended or failed.
bool platform_input_waiting();
