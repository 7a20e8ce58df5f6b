// Input polling while a search runs: the search's periodic check reads and
// handles waiting command lines, so that stop, ponderhit, isready and quit
// act at once.
#pragma once

// Whether loop_step can run without blocking: a whole command line, or the
// end of the input, is waiting. Never blocks.
bool input_available();
// Handles every waiting line (thread 0 only); returns when no more input is
// waiting, the input has ended or the search has been asked to stop. Once it
// has been asked to stop, only a quit that waits is obeyed (with the lines
// before it); every other line is left for the command loop after the search.
void poll_input();
