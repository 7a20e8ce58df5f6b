// Command lines from standard input: what the system has delivered is kept in a
// buffer, and only whole lines are handed out, so that a command arriving in
// pieces never makes a search wait for its end.
#pragma once

// One input line, terminator included; a longer line is handed out in pieces,
// each piece a line of its own.
constexpr int INPUT_LINE_SIZE = 65536;

struct LineReader {
    int fd;
    int start;      // first byte of data not yet handed out
    int end;        // one past the last byte read
    bool ended;     // the input has ended
    int error;      // a lasting read error (the system's number), 0 when none
    bool reported;  // the error has been written to standard error
    char data[INPUT_LINE_SIZE - 1];
};

// The reader of standard input (thread 0 only).
extern LineReader stdin_reader;

// Starts a reader on a descriptor with nothing buffered.
void line_reader_init(LineReader* reader, int fd);
// Takes what waits on the descriptor into the buffer, never blocking; true when
// my_file_read_line would not block: a whole line, a full piece, or the end of
// the input (or a lasting error) is there.
bool line_reader_poll(LineReader* reader);
// Takes what waits on the descriptor into the free end of the buffer, never
// blocking, also when whole lines are there already: they stay, in order.
void line_reader_take_waiting(LineReader* reader);
// Among the lines buffered whole, the place (1: the next to be handed out) of
// the first that my_file_read_line would hand out as `text`; 0 when none.
int line_reader_find_line(const LineReader* reader, const char* text);
// Hands out the next line, waiting until it is whole: at most INPUT_LINE_SIZE - 1
// characters, without its line feed and without one carriage return right
// before it, so that LF and CR LF endings read the same. The unfinished last
// line of an input is a line too (a carriage return at its end is dropped
// likewise). False at the end of the input, and after a lasting read error,
// which is reported once on standard error.
bool my_file_read_line(LineReader* reader, char (&line)[INPUT_LINE_SIZE]);
