#include "shell/read_line.h"

#include <cstring>

#include "platform/input.h"
#include "shell/output.h"

LineReader stdin_reader = {PLATFORM_STDIN, 0, 0, false, 0, false, {}};

static constexpr int PIECE_SIZE = INPUT_LINE_SIZE - 1;

void line_reader_init(LineReader* reader, int fd) {
    reader->fd = fd;
    reader->start = reader->end = 0;
    reader->ended = false;
    reader->error = 0;
    reader->reported = false;
}

static bool line_ready(const LineReader* reader) {
    int pending = reader->end - reader->start;
    if (reader->ended || reader->error != 0 || pending == PIECE_SIZE) return true;
    return memchr(reader->data + reader->start, '\n', (size_t)pending) != nullptr;
}

// One read into the free end of the buffer. A full buffer reads nothing; when
// no line is ready it holds less than a piece, so there is room.
static void line_reader_fill(LineReader* reader, bool wait) {
    if (reader->start > 0) {
        memmove(reader->data, reader->data + reader->start, (size_t)(reader->end - reader->start));
        reader->end -= reader->start;
        reader->start = 0;
    }
    if (reader->end >= PIECE_SIZE) return;
    PlatformRead r = platform_input_read(reader->fd, reader->data + reader->end, PIECE_SIZE - reader->end, wait);
    if (r.status == PLATFORM_READ_DATA) reader->end += r.bytes;
    else if (r.status == PLATFORM_READ_END) reader->ended = true;
    else if (r.status == PLATFORM_READ_ERROR) reader->error = r.error;
}

bool line_reader_poll(LineReader* reader) {
    if (!line_ready(reader)) line_reader_fill(reader, false);
    return line_ready(reader);
}

void line_reader_take_waiting(LineReader* reader) {
    if (!reader->ended && reader->error == 0) line_reader_fill(reader, false);
}

int line_reader_find_line(const LineReader* reader, const char* text) {
    size_t text_length = strlen(text);
    int place = 0;
    for (int at = reader->start; at < reader->end;) {
        const char* begin = reader->data + at;
        int rest = reader->end - at;
        const char* newline = (const char*)memchr(begin, '\n', (size_t)rest);
        // An unfinished last line is a line only once the input has ended.
        if (newline == nullptr && !reader->ended) return 0;
        int length = newline != nullptr ? (int)(newline - begin) : rest;
        int line_length = length > 0 && begin[length - 1] == '\r' ? length - 1 : length;
        place++;
        if ((size_t)line_length == text_length && memcmp(begin, text, text_length) == 0) return place;
        at += length + 1;
    }
    return 0;
}

bool my_file_read_line(LineReader* reader, char (&line)[INPUT_LINE_SIZE]) {
    while (!line_ready(reader)) line_reader_fill(reader, true);
    int pending = reader->end - reader->start;
    if (pending == 0) {
        if (reader->error != 0 && !reader->reported) {
            // The message keeps the wording that logs and users already know.
            error_send("my_file_read_line(): fgets(): %s\n", strerror(reader->error));
            reader->reported = true;
        }
        return false;
    }
    const char* begin = reader->data + reader->start;
    const char* newline = (const char*)memchr(begin, '\n', (size_t)pending);
    int length = newline != nullptr ? (int)(newline - begin) : pending;
    int used = newline != nullptr ? length + 1 : length;
    // Interfaces on other systems end their lines with CR LF: the carriage
    // return before the line's end is no part of the command. The end of the
    // input ends a line too. A full piece that ends in one may still have its
    // line feed on the way, so the carriage return waits for the next piece.
    if (length > 0 && begin[length - 1] == '\r') {
        length--;
        if (newline == nullptr && !reader->ended && reader->error == 0) used--;
    }
    memcpy(line, begin, (size_t)length);
    line[length] = '\0';
    reader->start += used;
    return true;
}
