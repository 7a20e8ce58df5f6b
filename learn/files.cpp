// The learning settings and the two information files: plain text, one
// number and a comma per element, no header.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "eval/pst.h"
#include "learn/learn.h"
#include "platform/file.h"
#include "shell/go.h"
#include "shell/loop.h"
#include "shell/option.h"
#include "shell/output.h"

static double table_main[LEARN_ELEMENTS];
static double table_fpeg[LEARN_ELEMENTS];

LearnFile learn_main = {table_main, "", nullptr, 0, "Information File", "Use Learn", false, false};
LearnFile learn_fpeg = {table_fpeg, "", nullptr, 0, "Information File FPEG", "Use FPEG Learn", false, false};
LearnSettings learn_settings = {};
bool learn_done = false;

// The log maxima live with the update; they are reset with every new reading.
void learn_reset_maxima();

static bool debug_log_open() { return loop_state.debug && loop_state.log_file != nullptr; }

// ---- Text format ----

// Element order in the file: for b, for a, for d, for c.
static inline int file_order_index(int b, int a, int d, int c) { return learn_index(a, b, c, d); }

// The C library's gcvt asked for 19 digits gives at most 17 (printf's %.17g),
// which is still enough to read back the same double.
static constexpr int GCVT_DIGITS = 17;

int learn_format_value(double value, char* out) {
    if (value == 0) {
        out[0] = '0';
        out[1] = '\0';
        return 1;
    }
    std::to_chars_result r = std::to_chars(out, out + 31, value, std::chars_format::general, GCVT_DIGITS);
    *r.ptr = '\0';
    return (int)(r.ptr - out);
}

// "-1.2345678901234567e-308," is the longest element.
static constexpr int ELEMENT_TEXT_MAX = 27;
size_t learn_text_bound() { return (size_t)LEARN_ELEMENTS * ELEMENT_TEXT_MAX; }

size_t learn_format_table(const double* table, char* out) {
    char* p = out;
    for (int b = 0; b < 64; b++)
        for (int a = 0; a < LEARN_KINDS; a++)
            for (int d = 0; d < LEARN_KINDS; d++)
                for (int c = 0; c < 64; c++) {
                    double v = table[file_order_index(b, a, d, c)];
                    if (v == 0) {
                        *p++ = '0';
                    } else {
                        p = std::to_chars(p, p + 31, v, std::chars_format::general, GCVT_DIGITS).ptr;
                    }
                    *p++ = ',';
                }
    return (size_t)(p - out);
}

// Streaming reader: characters up to each comma, at most LEARN_TOKEN_MAX.
struct ParseState {
    char token[LEARN_TOKEN_MAX + 1];
    int length;
    int element;  // file-order position of the next element
    int bad_at;   // first element that read as LEARN_EOF_VALUE, or -1
};

static void parse_start(ParseState* s) {
    s->length = 0;
    s->element = 0;
    s->bad_at = -1;
}

// The file-order position as a table index.
static int element_index(int n) {
    int c = n % 64;
    n /= 64;
    int d = n % LEARN_KINDS;
    n /= LEARN_KINDS;
    int a = n % LEARN_KINDS;
    int b = n / LEARN_KINDS;
    return file_order_index(b, a, d, c);
}

// The element as a number: the whole text must be one finite decimal number,
// as the writer makes it (the same double the C library's atof gives for
// such text). Anything else, as well as a stored LEARN_EOF_VALUE, is refused.
static bool token_value(const char* token, int length, double* v) {
    if (length == 0) return false;
    std::from_chars_result r = std::from_chars(token, token + length, *v);
    return r.ec == std::errc() && r.ptr == token + length && std::isfinite(*v) && *v != LEARN_EOF_VALUE;
}

// Returns false once every element is read (the rest is never looked at), or
// at an element too long to be a number: the file is refused then whatever
// follows, and a file without commas is not read to its end.
static bool parse_chunk(ParseState* s, const char* text, size_t length, double* table) {
    for (size_t i = 0; i < length; i++) {
        char ch = text[i];
        if (ch != ',') {
            if (s->length == LEARN_TOKEN_MAX) {
                if (s->bad_at < 0) s->bad_at = s->element;
                return false;
            }
            s->token[s->length++] = ch;
            continue;
        }
        double v = 0;
        if (!token_value(s->token, s->length, &v)) {
            if (s->bad_at < 0) s->bad_at = s->element;
            v = 0;
        }
        table[element_index(s->element)] = v;
        s->length = 0;
        if (++s->element == LEARN_ELEMENTS) return false;
    }
    return true;
}

bool learn_parse_table(const char* text, size_t length, double* table, int* corrupt_at) {
    ParseState s;
    parse_start(&s);
    parse_chunk(&s, text, length, table);
    int bad = s.bad_at;
    if (s.element < LEARN_ELEMENTS && bad < 0) bad = s.element;
    if (corrupt_at != nullptr) *corrupt_at = bad;
    return bad < 0;
}

// ---- Files ----

static void set_use_switch(const LearnFile* lf, bool on) {
    if (lf == &learn_main) learn_settings.use_learn = on;
    else learn_settings.use_fpeg_learn = on;
}

static void close_file(LearnFile* lf) {
    if (lf->file != nullptr) fclose(lf->file);
    lf->file = nullptr;
}

// Writes all of `text` at `offset`.
static bool write_at(int fd, const char* text, size_t length, off_t offset) {
    size_t done = 0;
    while (done < length) {
        ssize_t w = pwrite(fd, text + done, length - done, offset + (off_t)done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        done += (size_t)w;
    }
    return true;
}

// How replace_file ends.
enum ReplaceResult {
    REPLACE_DONE,     // the new file is in place
    REPLACE_FAILED,   // nothing changed; *why says why
    REPLACE_EXISTED,  // only_if_absent, and a file was there already: it is left as it was
};

// The temporary file takes the name: by a rename, or with only_if_absent by a
// second name that the system refuses where the name exists. On failure the
// temporary file is still there.
static ReplaceResult publish_file(const char* temp, const char* path, bool only_if_absent, const char** why,
                                  bool* folder_closed) {
    if (only_if_absent) {
        if (link(temp, path) == 0) {
            unlink(temp);
            return REPLACE_DONE;
        }
        int error = errno;
        if (error == EEXIST) {
            unlink(temp);
            return REPLACE_EXISTED;
        }
        // A file system without second names takes a plain rename, which may
        // replace a file another program made a moment before.
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK) {
            if (folder_closed != nullptr) *folder_closed = error == EACCES;
            *why = strerror(error);
            return REPLACE_FAILED;
        }
    }
    if (rename(temp, path) != 0) {
        // A sticky folder lets a file be made but not one of another owner replaced.
        if (folder_closed != nullptr) *folder_closed = errno == EACCES || errno == EPERM;
        *why = strerror(errno);
        return REPLACE_FAILED;
    }
    return REPLACE_DONE;
}

// The folder of `path` flushed, so that a new name in it is on disk too.
static void sync_folder(const char* path) {
    char folder[PATH_MAX + 16];
    snprintf(folder, sizeof folder, "%s", path);
    char* slash = strrchr(folder, '/');
    if (slash == nullptr) snprintf(folder, sizeof folder, ".");
    else if (slash == folder) slash[1] = '\0';
    else *slash = '\0';
    int dir = open(folder, O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Writes all of `text` to a new file beside `path` and renames it over
// `path`; on any failure the old file is left as it was and *why names the
// system's reason. *folder_closed, when given, tells that the folder refused
// the new file or the rename for want of permission. With only_if_absent the
// new file takes the name only where there is none: two programs making the
// same missing file at once each find one whole file, and a file that
// another program has already learned into is never replaced by a fresh one.
static ReplaceResult replace_file(const char* path, const char* text, size_t length, mode_t mode, const char** why,
                                  bool* folder_closed = nullptr, bool only_if_absent = false) {
    char temp[PATH_MAX + 16];
    int n = snprintf(temp, sizeof temp, "%s.tmpXXXXXX", path);
    if (n < 0 || n >= (int)sizeof temp) {
        *why = "file name too long";
        return REPLACE_FAILED;
    }
    int fd = mkstemp(temp);
    if (fd < 0) {
        if (folder_closed != nullptr) *folder_closed = errno == EACCES || errno == EPERM;
        *why = strerror(errno);
        return REPLACE_FAILED;
    }
    bool ok = fchmod(fd, mode) == 0 && write_at(fd, text, length, 0) && fsync(fd) == 0;
    if (!ok) *why = strerror(errno != 0 ? errno : EIO);
    if (close(fd) != 0 && ok) {
        *why = strerror(errno);
        ok = false;
    }
    ReplaceResult result = ok ? publish_file(temp, path, only_if_absent, why, folder_closed) : REPLACE_FAILED;
    if (result == REPLACE_FAILED) {
        unlink(temp);
        return result;
    }
    if (result == REPLACE_DONE) sync_folder(path);
    return result;
}

// Where the folder takes no new file, the file itself is rewritten. That
// cannot be done at once, so the steps are ordered for a reader that comes
// between any two of them (after a crash, say) to find the old table, the new
// one or a file it refuses, never a table made of both: room for a longer
// text is taken while the old text is still whole (a full disk then changes
// nothing), the first character is made one that is no number, the rest of
// the new text is written, then its first character, and only then is the
// length cut to the new text's (an old tail after the last element is never
// read). Each step is on disk before the next. *spoiled tells that a failure
// left the file refused.
static bool rewrite_in_place(const char* path, const char* text, size_t length, const char** why, bool* spoiled) {
    *spoiled = false;
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && (off_t)length > st.st_size) {
        int e = posix_fallocate(fd, st.st_size, (off_t)length - st.st_size);
        if (e != 0) {
            // Back to the old length (zeros after the last element would not be read either).
            bool back = ftruncate(fd, st.st_size) == 0;
            (void)back;
            errno = e;
            ok = false;
        }
    }
    ok = ok && write_at(fd, "#", 1, 0);
    *spoiled = ok;
    ok = ok && fsync(fd) == 0 && write_at(fd, text + 1, length - 1, 1) && fsync(fd) == 0 && write_at(fd, text, 1, 0);
    if (ok) *spoiled = false;
    ok = ok && ftruncate(fd, (off_t)length) == 0 && fsync(fd) == 0;
    if (!ok) *why = strerror(errno != 0 ? errno : EIO);
    if (close(fd) != 0 && ok) {
        *why = strerror(errno);
        ok = false;
    }
    return ok;
}

// The file a name stands for through symbolic links, even one not made yet
// (a dangling link), so that a target shared by links is the file written or
// made and the links stay. False, with *why, for a loop of links.
static bool file_target(const char* path, char* out, size_t size, const char** why) {
    if (platform_link_target(path, out, size)) return true;
    *why = strerror(errno);
    return false;
}

static char* text_buffer() {
    static char* buffer = nullptr;
    if (buffer == nullptr) buffer = (char*)malloc(learn_text_bound());
    return buffer;
}

// File mode for a new file: what the old one had, else read and write for
// everyone the umask allows.
static mode_t file_mode(const LearnFile* lf) {
    struct stat st;
    if (lf->file != nullptr && fstat(fileno(lf->file), &st) == 0) return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The values written to the file the name of `lf` stands for; with
// only_if_absent only where there is no file (REPLACE_EXISTED, nothing
// written, when there is).
static ReplaceResult write_table(LearnFile* lf, const double* values, bool only_if_absent) {
    char* text = text_buffer();
    if (text == nullptr) {
        uci_send("info string learning file %s not written: out of memory", lf->path);
        return REPLACE_FAILED;
    }
    size_t length = learn_format_table(values, text);
    char target[PATH_MAX];
    const char* why = "";
    if (!file_target(lf->path, target, sizeof target, &why)) {
        uci_send("info string learning file %s not written, the old file is kept: %s", lf->path, why);
        return REPLACE_FAILED;
    }
    bool folder_closed = false;
    ReplaceResult result = replace_file(target, text, length, file_mode(lf), &why, &folder_closed, only_if_absent);
    if (result == REPLACE_EXISTED) return result;
    if (result == REPLACE_FAILED) {
        bool spoiled = false;
        if (only_if_absent || !folder_closed || !rewrite_in_place(target, text, length, &why, &spoiled)) {
            if (spoiled) {
                uci_send("info string learning file %s not written, rewriting it in place failed and the file is "
                         "refused until it is written whole: %s",
                         lf->path, why);
            } else {
                uci_send("info string learning file %s not written, the old file is kept: %s", lf->path, why);
            }
            return REPLACE_FAILED;
        }
        if (!lf->told_in_place) {
            uci_send("info string learning file %s: folder not writable, file rewritten in place", lf->path);
        }
        lf->told_in_place = true;
    }
    // Keep a handle on the file that now holds the table.
    FILE* f = fopen(target, "r+b");
    if (f == nullptr) {
        uci_send("info string learning file %s written but not reopened: %s", lf->path, strerror(errno));
        return REPLACE_DONE;
    }
    close_file(lf);
    lf->file = f;
    lf->length = (long)length;
    return REPLACE_DONE;
}

bool write_information(LearnFile* lf) {
    if (lf->file == nullptr) return false;
    return write_table(lf, lf->table, false) == REPLACE_DONE;
}

// What reading a whole table from a file gave.
struct TableRead {
    long length;   // the file's length, -1 when it cannot be found
    int elements;  // elements read
    int bad_at;    // the first element that is no number, or -1
};

static bool table_read_whole(const TableRead* r) {
    return r->length > LEARN_FILE_TOO_SHORT && r->elements == LEARN_ELEMENTS && r->bad_at < 0;
}

// Reads the table from the start of the open file; a file at most
// LEARN_FILE_TOO_SHORT long is not read.
static TableRead read_table(int fd, double* table) {
    TableRead r = {-1, 0, -1};
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) return r;
    r.length = (long)end;
    if (r.length <= LEARN_FILE_TOO_SHORT) return r;
    static char chunk[1 << 20];
    ParseState s;
    parse_start(&s);
    off_t at = 0;
    for (;;) {
        ssize_t got = pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        at += got;
        if (!parse_chunk(&s, chunk, (size_t)got, table)) break;
    }
    r.elements = s.element;
    r.bad_at = s.bad_at;
    return r;
}

// A missing file is made with every element 0; any other failure to open is
// reported and refuses the file (a folder, a file without write permission).
static FILE* open_or_create(LearnFile* lf, bool* created) {
    *created = false;
    FILE* f = fopen(lf->path, "r+b");
    if (f != nullptr) return f;
    if (errno != ENOENT) {
        uci_send("info string learning file %s cannot be opened for reading and writing: %s", lf->path,
                 strerror(errno));
        return nullptr;
    }
    char* text = text_buffer();
    if (text == nullptr) return nullptr;
    for (int i = 0; i < LEARN_ELEMENTS; i++) {
        text[2 * i] = '0';
        text[2 * i + 1] = ',';
    }
    char target[PATH_MAX];
    const char* why = "";
    ReplaceResult made = REPLACE_FAILED;
    if (file_target(lf->path, target, sizeof target, &why))
        made = replace_file(target, text, LEARN_FRESH_FILE_SIZE, file_mode(lf), &why, nullptr, true);
    if (made == REPLACE_FAILED) {
        uci_send("info string learning file %s cannot be created: %s", lf->path, why);
        return nullptr;
    }
    // REPLACE_EXISTED: another program made it a moment ago; it is read as any file is.
    *created = made == REPLACE_DONE;
    f = fopen(lf->path, "r+b");
    if (f == nullptr) {
        uci_send("info string learning file %s cannot be opened for reading and writing: %s", lf->path,
                 strerror(errno));
    }
    return f;
}

bool learn_read_file(LearnFile* lf) {
    if (lf->file != nullptr) return true;
    bool created = false;
    FILE* f = open_or_create(lf, &created);
    if (f == nullptr) return false;
    if (created) {
        memset(lf->table, 0, sizeof(double) * LEARN_ELEMENTS);
        lf->file = f;
        lf->length = LEARN_FRESH_FILE_SIZE;
        return true;
    }
    // A writer rewriting the file in place holds it locked: the reader waits
    // for the whole text. (A file replaced by rename is whole either way.)
    bool locked = platform_file_lock(fileno(f), false);
    TableRead r = read_table(fileno(f), lf->table);
    if (locked) platform_file_unlock(fileno(f));
    if (r.length <= LEARN_FILE_TOO_SHORT) {
        uci_send("info string learning file %s is %ld bytes long, too short for a table", lf->path, r.length);
        fclose(f);
        return false;
    }
    if (!table_read_whole(&r)) {
        // Cut short: the debug log, when open, is told as well.
        if (r.bad_at < 0) {
            log_write(" \n\r");
            log_write("read_information(), file corrupt, EOF reached. \n\r");
            log_write("read_information(), %s corrupt. \n\r", lf->path);
        }
        if (r.bad_at >= 0) {
            uci_send("info string learning file %s: element %d is not a number", lf->path, r.bad_at + 1);
        } else {
            uci_send("info string learning file %s ends after %d of %d elements", lf->path, r.elements,
                     LEARN_ELEMENTS);
        }
        set_use_switch(lf, false);
        option_set(lf->use_option, "false");
        fclose(f);
        return false;
    }
    lf->file = f;
    lf->length = r.length;
    log_write("\n\rinfo - %s successfully read. \n\r", lf->path);
    return true;
}

// Rounds of reading and writing while other programs keep making a missing
// file; the last round writes over whatever is there.
static constexpr int ADD_ATTEMPTS_MAX = 8;

// A game's unit increments, scaled by its step, added to a table (none: nothing).
static void add_increments(double* table, const double* increments, double step) {
    if (increments == nullptr) return;
    for (int i = 0; i < LEARN_ELEMENTS; i++)
        if (increments[i] != 0) table[i] += step * increments[i];
}

bool learn_add_to_file(LearnFile* lf, const double* increments, double step) {
    double* table = lf->table;
    if (lf->file == nullptr) {
        // Not in use: only the table in memory learns, as it always has.
        add_increments(table, increments, step);
        return false;
    }
    static double fresh[LEARN_ELEMENTS];
    char target[PATH_MAX];
    const char* why = "";
    if (!file_target(lf->path, target, sizeof target, &why)) snprintf(target, sizeof target, "%s", lf->path);
    for (int attempt = 0;; attempt++) {
        // Another program learning into the same file waits here until this
        // one has written, and then adds its game to what this one wrote.
        PlatformFileLock lock = platform_file_lock_path(target);
        if (lock.fd >= 0 && !lock.locked && !lf->told_unlocked) {
            uci_send("info string learning file %s cannot be locked (%s): another program learning into it at the "
                     "same time may undo this game",
                     lf->path, strerror(lock.error));
            lf->told_unlocked = true;
        }
        // What the file holds now, with what any other program learned since
        // this one read it; else this program's own table.
        bool read = false;
        if (lock.fd >= 0) {
            TableRead r = read_table(lock.fd, fresh);
            read = table_read_whole(&r);
            if (!read) {
                uci_send("info string learning file %s is no whole table any more: this program's table is written "
                         "over it",
                         lf->path);
            }
        } else if (lock.error != ENOENT) {
            uci_send("info string learning file %s cannot be read again (%s): this program's table is written",
                     lf->path, strerror(lock.error));
        }
        if (!read) memcpy(fresh, table, sizeof fresh);
        add_increments(fresh, increments, step);
        // A name without a file is made only where no other program has just
        // made one; a file made meanwhile is read and added to instead.
        bool absent = lock.fd < 0 && lock.error == ENOENT;
        ReplaceResult result = write_table(lf, fresh, absent && attempt + 1 < ADD_ATTEMPTS_MAX);
        platform_file_release(&lock);
        if (result == REPLACE_EXISTED) continue;
        // The table in memory takes the new values, written or not.
        memcpy(table, fresh, sizeof fresh);
        return result == REPLACE_DONE;
    }
}

bool read_information() { return learn_read_file(&learn_main); }
bool read_information_fpeg() { return learn_read_file(&learn_fpeg); }

static void follow_file_option(LearnFile* lf) {
    const char* name = option_get(lf->option);
    if (!option_name_equal(name, lf->path)) {
        close_file(lf);
        lf->told_in_place = false;
        lf->told_unlocked = false;
    }
    snprintf(lf->path, sizeof lf->path, "%s", name);
}

// That kind of learning off: its switch, its file and its table forgotten.
static void switch_off(LearnFile* lf) {
    set_use_switch(lf, false);
    option_set(lf->use_option, "false");
    close_file(lf);
    memset(lf->table, 0, sizeof(double) * LEARN_ELEMENTS);
}

static void refuse_file(LearnFile* lf) {
    if (debug_log_open()) {
        log_write(" \n\r");
        log_write("learn_parameter_and_read_file(), file corrupt. \n\r");
        log_write("learn_parameter_and_read_file(), %s corrupt. \n\r", lf->path);
    }
    option_set("Generate Learn", "false");
    learn_settings.generate_learn = false;
    // Printed as an "info" line so that an interface shows it.
    uci_send("info - %s not loaded. ", lf->path);
    switch_off(lf);
}

// Whether the FPEG name stands for the open main file: the same name, or the
// same file (device and inode) by another name, a link or "./". Both tables
// written into one file would leave only the last.
static bool fpeg_is_main_file() {
    if (learn_main.file == nullptr) return false;
    if (strcmp(learn_main.path, learn_fpeg.path) == 0) return true;
    struct stat a, b;
    return fstat(fileno(learn_main.file), &a) == 0 && stat(learn_fpeg.path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void learn_parameter_and_read_file() {
    LearnSettings* s = &learn_settings;
    s->use_learn = option_get_bool("Use Learn");
    s->use_fpeg_learn = option_get_bool("Use FPEG Learn");
    s->generate_learn = option_get_bool("Generate Learn");
    s->learn_weight = (option_get_int("Learn Weight") * 256 + 50) / 100;
    s->learn_lost_threshold = option_get_int("Learn Game Lost Threshold");
    s->learn_start_threshold = option_get_int("Learn Start Threshold");
    s->fast_read_exponent = option_get_int("Fast Phase Read Exponent");
    s->fast_write_exponent = option_get_int("Fast Phase Write Exponent");
    s->adaptive_learning = option_get_bool("Adaptive Learning");
    s->adaptive_max = option_get_int("Adaptive Learning Max") / 45.0;

    follow_file_option(&learn_main);
    follow_file_option(&learn_fpeg);
    if (s->use_learn && !read_information()) refuse_file(&learn_main);
    // An FPEG file left open while its switch is off is still written after a
    // lost game, so it is checked too.
    if ((s->use_fpeg_learn || learn_fpeg.file != nullptr) && fpeg_is_main_file()) {
        uci_send("info string learning file %s is the Information File too, FPEG learning is off", learn_fpeg.path);
        switch_off(&learn_fpeg);
    } else if (s->use_fpeg_learn && !read_information_fpeg()) {
        refuse_file(&learn_fpeg);
    }
    learn_reset_maxima();
    learn_done = false;
}

void learn_startup() {
    memset(table_main, 0, sizeof table_main);
    memset(table_fpeg, 0, sizeof table_fpeg);
    memset(ply_scores, 0, sizeof ply_scores);
    learn_parameter_and_read_file();
}

void learn_close_files() {
    close_file(&learn_main);
    close_file(&learn_fpeg);
}
