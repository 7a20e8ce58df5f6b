// Both programs driven over pipes, as an interface drives them.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/subprocess.h"

namespace fs = std::filesystem;

namespace {

constexpr int TIMEOUT_MS = 30000;
constexpr const char* BANNER_END = "EgbbProbe NOT Loaded!";

struct Program {
    const char* name;
    const char* path;
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

const Program PROGRAMS[] = {{"orvalen", ORVALEN_PATH}, {"orvane", ORVANE_PATH}};

struct Result {
    int exit_code;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh working directory per test, so that the debug log of one run is
// never seen by another.
class ProgramTest : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orv_shell_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result run(const std::string& input) {
        Result r;
        r.exit_code = run_with_input({GetParam().path}, input, &r.out, &r.err, TIMEOUT_MS, dir_.string());
        return r;
    }
    // The lines written after the banner.
    std::vector<std::string> replies(const Result& r) {
        std::vector<std::string> lines = lines_of(r.out);
        auto end = std::find(lines.begin(), lines.end(), BANNER_END);
        EXPECT_NE(end, lines.end()) << "no banner end in: " << r.out;
        if (end == lines.end()) return lines;
        return std::vector<std::string>(end + 1, lines.end());
    }
    // The declaration line of one option after a "uci" command.
    std::string declaration(const Result& r, const std::string& option) {
        for (const std::string& line : lines_of(r.out)) {
            if (line.rfind("option name " + option + " type ", 0) == 0) return line;
        }
        return "";
    }
    fs::path log_path() const { return dir_ / "velk.log"; }

    fs::path dir_;
};

// The numbers of the two count lines depend on the machine; everything else is fixed.
std::string normalise_counts(const std::string& out) {
    std::string result;
    for (std::string line : lines_of(out)) {
        if (line.rfind("Number of cpu's", 0) == 0 || line.rfind("Number of Threads actually used", 0) == 0) {
            line = std::regex_replace(line, std::regex("[0-9]+"), "#");
        }
        result += line + "\n";
    }
    return result;
}

TEST_P(ProgramTest, UciTranscriptMatchesExpected) {
    Result r = run("uci\nquit\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    fs::path expected = fs::path(EXPECTED_DIR) / (std::string(GetParam().name) + "_uci.txt");
    EXPECT_EQ(normalise_counts(r.out), read_file(expected));
}

TEST_P(ProgramTest, BannerCountsAreNumbers) {
    Result r = run("");
    std::vector<std::string> lines = lines_of(r.out);
    int cpu_lines = 0, thread_lines = 0;
    for (const std::string& line : lines) {
        int n = 0;
        if (sscanf(line.c_str(), "Number of cpu's                 = %d.  ", &n) == 1) {
            EXPECT_EQ(line, "Number of cpu's                 = " + std::to_string(n) + ".  ");
            EXPECT_GE(n, 1);
            EXPECT_LE(n, 16);
            cpu_lines++;
        }
        if (sscanf(line.c_str(), "Number of Threads actually used = %d.  ", &n) == 1) {
            EXPECT_EQ(line, "Number of Threads actually used = " + std::to_string(n) + ".  ");
            // The default "Number of Threads" is 2.
            EXPECT_GE(n, 1);
            EXPECT_LE(n, 2);
            thread_lines++;
        }
    }
    EXPECT_EQ(cpu_lines, 1);
    EXPECT_EQ(thread_lines, 1);
}

// The processors this test may run on, and so the programs it starts.
std::vector<int> usable_cpus() {
    cpu_set_t own;
    CPU_ZERO(&own);
    std::vector<int> usable;
    if (sched_getaffinity(0, sizeof own, &own) != 0) return usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (CPU_ISSET(cpu, &own)) usable.push_back(cpu);
    }
    return usable;
}

// Threads of a running child process, as the system lists them.
int task_count(int pid) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        (void)entry;
        n++;
    }
    return n;
}

// Started on fewer processors than the machine has (util-linux's taskset sets
// the mask the program inherits), the program counts only those, and never
// uses more threads than they are. The processors are taken from this test's
// own mask, which may itself be limited.
TEST_P(ProgramTest, BannerCountsFollowTheAffinityMask) {
    std::vector<int> usable = usable_cpus();
    struct Case {
        int processors;
        int threads;  // the default "Number of Threads" is 2
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 2}};
    for (const Case& c : cases) {
        if ((int)usable.size() < c.processors) continue;
        SCOPED_TRACE(std::to_string(c.processors) + " processors");
        std::string list;
        for (int i = 0; i < c.processors; i++) list += (i > 0 ? "," : "") + std::to_string(usable[i]);
        Result r;
        r.exit_code = run_with_input({"taskset", "-c", list, GetParam().path}, "quit\n", &r.out, &r.err, TIMEOUT_MS,
                                     dir_.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> lines = lines_of(r.out);
        auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
        EXPECT_TRUE(has("Number of cpu's                 = " + std::to_string(c.processors) + ".  ")) << r.out;
        EXPECT_TRUE(has("Number of Threads actually used = " + std::to_string(c.threads) + ".  ")) << r.out;
    }
}

// "Threads" sets the thread count as "Number of Threads" does, down to the
// worker threads made for a prepared engine; "uci" still does not announce it.
TEST_P(ProgramTest, ThreadsNameMakesTheWorkers) {
    const int usable = (int)usable_cpus().size();
    for (const char* name : {"Number of Threads", "Threads", "threads"}) {
        SCOPED_TRACE(name);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {GetParam().path}, dir_.string()));
        std::vector<std::string> lines;
        child_write(&child, "isready\n");
        ASSERT_TRUE(child_read_until(&child, "readyok", &lines, TIMEOUT_MS));
        // The default count of 2: the main thread and one worker.
        EXPECT_EQ(task_count(child.pid), std::min(2, usable));
        child_write(&child, std::string("setoption name ") + name + " value 3\nisready\nuci\n");
        lines.clear();
        ASSERT_TRUE(child_read_until(&child, "uciok", &lines, TIMEOUT_MS));
        EXPECT_EQ(task_count(child.pid), std::min(3, usable));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "EgbbProbe NOT Loaded!"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "option name Number of Threads type spin default 3 min 1 max 16"),
                  1);
        for (const std::string& line : lines) EXPECT_NE(line.rfind("option name Threads type ", 0), 0u) << line;
        child_write(&child, "quit\n");
        EXPECT_EQ(child_wait(&child, TIMEOUT_MS), 0);
    }
}

TEST_P(ProgramTest, IsreadyAnswersEachTime) {
    Result r = run("isready\nisready\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(replies(r), (std::vector<std::string>{"readyok", "readyok"}));
}

TEST_P(ProgramTest, ExitsWithZero) {
    struct Case {
        const char* input;
        std::vector<std::string> replies;
    };
    const Case cases[] = {
        {"", {}},                             // end of input at once
        {"isready", {"readyok"}},             // last line without a line feed
        {"quit\nisready\n", {}},              // nothing after quit is read
        {"isready\nquit\n", {"readyok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Result r = run(c.input);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(replies(r), c.replies);
    }
}

// "PROGRAM bench [THREADS [DEPTH [HASH]]]" runs the bench and ends, ignoring its
// input; it searches what orvtool's bench does and ends with "N nodes M nps".
// Any other argument is no command: the program speaks UCI as without one.
TEST_P(ProgramTest, BenchArgumentRunsTheBenchAndEnds) {
    const std::regex last_form("([0-9]+) nodes [0-9]+ nps");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    const Case cases[] = {
        {{"bench", "1", "4"}, 0},
        {{"bench", "2", "4", "32"}, 0},
        {{"bench", "1", "0"}, 2},       // depth out of range
        {{"bench", "17"}, 2},           // more threads than the tables have rows
        {{"bench", "1", "4", "0"}, 2},  // a hash size outside the option's range
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {GetParam().path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string tool_out, tool_err, out, err;
        SCOPED_TRACE(argv.back());
        int code = run_with_input(argv, "uci\nquit\n", &out, &err, TIMEOUT_MS * 4, dir_.string());
        EXPECT_EQ(code, c.exit_code) << err;
        EXPECT_EQ(out.find("uciok"), std::string::npos) << "the bench read its input";
        EXPECT_EQ(out.find("Number of cpu's"), std::string::npos) << "the bench printed the banner";
        if (c.exit_code != 0) continue;
        std::vector<std::string> tool_argv = {ORVTOOL_PATH};
        if (std::string(GetParam().name) == "orvane") tool_argv.push_back("--orvane");
        tool_argv.insert(tool_argv.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(run_with_input(tool_argv, "", &tool_out, &tool_err, TIMEOUT_MS * 4), 0) << tool_err;
        std::vector<std::string> lines = lines_of(out), tool_lines = lines_of(tool_out);
        ASSERT_FALSE(lines.empty());
        std::smatch match, tool_match;
        ASSERT_TRUE(std::regex_match(lines.back(), match, last_form)) << lines.back();
        ASSERT_TRUE(std::regex_match(tool_lines.back(), tool_match, last_form)) << tool_lines.back();
        // Several threads search a different tree each run; one thread the same.
        if (c.args[1] == "1") {
            EXPECT_EQ(match[1].str(), tool_match[1].str());
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), "bench nodes " + match[1].str()), lines.end());
    }
    std::string out, err;
    ASSERT_EQ(run_with_input({GetParam().path, "--unknown"}, "uci\nquit\n", &out, &err, TIMEOUT_MS, dir_.string()), 0);
    EXPECT_NE(out.find("uciok"), std::string::npos) << out;
}

// Standard input that cannot be read at all ends the program after one
// message, with a failure code, instead of reporting the error forever.
TEST_P(ProgramTest, UnreadableInputEndsAfterOneMessage) {
    struct Case {
        const char* what;
        std::string input_path;  // empty: closed
        const char* error;
    };
    const Case cases[] = {
        {"closed", "", "Bad file descriptor"},
        {"a directory", dir_.string(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child;
        ASSERT_TRUE(child_start_reading(&child, {GetParam().path}, c.input_path, dir_.string()));
        Result r;
        // Returns as soon as the program has ended; a program that keeps
        // failing to read is stopped at the timeout.
        child_drain(&child, &r.out, &r.err, 10000);
        r.exit_code = child_wait(&child, 1000);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.substr(0, 200), std::string("my_file_read_line(): fgets(): ") + c.error + "\n");
        EXPECT_EQ(replies(r), std::vector<std::string>{});
    }
}

TEST_P(ProgramTest, LinesThatMatchNoCommandAreIgnored) {
    // The blank after "go" and "position" belongs to the command; the other
    // commands match whole lines only, case and trailing blanks included (of a
    // CR LF ending only one carriage return is dropped).
    Result r = run("go\nposition\n go\n isready\nisready \nISREADY\nuci \nUci\nquitnow\n quit\n"
                "debug\nstop\nponderhit\nucinewgame\nsetoption\nfoo bar\n\n\r\nisready\r\r\nquit\t\r\nisready\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(replies(r), (std::vector<std::string>{"readyok"}));
}

TEST_P(ProgramTest, SetoptionChangesTheAnnouncedDefault) {
    struct Case {
        const char* input;
        const char* option;
        const char* declaration;
    };
    const Case cases[] = {
        {"setoption name Hash value 128", "Hash", "option name Hash type spin default 128 min 16 max 4096"},
        // Names match case-insensitively.
        {"setoption name hash value 32", "Hash", "option name Hash type spin default 32 min 16 max 4096"},
        {"setoption name BOOKFILE value x.bin", "BookFile", "option name BookFile type string default x.bin"},
        // Names and values may contain blanks.
        {"setoption name Bitbases Path value /my egbb dir/", "Bitbases Path",
         "option name Bitbases Path type string default /my egbb dir/"},
        {"setoption name BookFile value ", "BookFile", "option name BookFile type string default "},
        // Without "value ", or with it before "name ", nothing is set.
        {"setoption name BookFile", "BookFile", "option name BookFile type string default performance.bin"},
        {"setoption name BookFile value", "BookFile", "option name BookFile type string default performance.bin"},
        {"setoption value x.bin name BookFile", "BookFile",
         "option name BookFile type string default performance.bin"},
        {"setoption BookFile value x.bin", "BookFile", "option name BookFile type string default performance.bin"},
        // Values are stored as given, outside the announced range too.
        {"setoption name Hash value 1", "Hash", "option name Hash type spin default 1 min 16 max 4096"},
        // After preparation the value is announced the same way.
        {"isready\nsetoption name Hash value 256", "Hash", "option name Hash type spin default 256 min 16 max 4096"},
        // Only the last setting counts.
        {"setoption name Hash value 32\nsetoption name Hash value 48", "Hash",
         "option name Hash type spin default 48 min 16 max 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Result r = run(std::string(c.input) + "\nuci\n");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(declaration(r, c.option), c.declaration);
    }
}

TEST_P(ProgramTest, UnknownOptionChangesNoDeclaration) {
    Result plain = run("uci\n");
    Result r = run("setoption name Foo value 1\nsetoption name value 5\nsetoption name  value 5\nuci\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(replies(r), replies(plain));
}

TEST_P(ProgramTest, BitbaseSettingsReportTheLoader) {
    struct Case {
        const char* input;
        int reports;  // after the one at start-up
    };
    const Case cases[] = {
        {"setoption name Bitbases Path value /tmp/", 1},
        {"setoption name bitbases cache size value 64", 1},
        {"setoption name Number of Threads value 1", 1},
        {"setoption name Hash value 32", 0},
        {"setoption name Use Bitbases value true", 0},
        // Thread counts outside the range must leave at least one thread.
        {"setoption name Number of Threads value 0", 1},
        {"setoption name Number of Threads value -3", 1},
        {"setoption name Number of Threads value 99", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Result r = run(std::string(c.input) + "\nisready\n");
        EXPECT_EQ(r.exit_code, 0);
        std::vector<std::string> expected(c.reports, "EgbbProbe NOT Loaded!");
        expected.push_back("readyok");
        EXPECT_EQ(replies(r), expected);
    }
}

TEST_P(ProgramTest, NoLogWithoutDebug) {
    Result r = run("setoption name Hash value 32\ndebug off\nquit\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(fs::exists(log_path()));
}

TEST_P(ProgramTest, DebugLogContents) {
    struct Case {
        const char* input;
        const char* log;
    };
    const Case cases[] = {
        // The debug command opens the log with its own line; setoption lines and
        // quit follow. Other commands are not written.
        {"debug on\nisready\nsetoption name Hash value 32\nquit\n",
         "debug on\n\rsetoption name Hash value 32\n\rquit\n\rEXIT_SUCCESS\n\r"},
        // Option "Debug" opens the log from setoption, which then writes its line.
        {"setoption name Debug value true\nposition startpos\nsetoption name Hash value 32\nquit\n",
         "setoption name Debug value true\n\rsetoption name Hash value 32\n\rquit\n\rEXIT_SUCCESS\n\r"},
        // A debug line other than the on forms turns the writing off ...
        {"debug on\ndebug off\nsetoption name Hash value 32\nquit\n", "debug on\n\r"},
        // ... and on again, without opening the log a second time.
        {"Debug On\ndebug off\ndebug ON\nsetoption name Hash value 32\nquit\n",
         "Debug On\n\rsetoption name Hash value 32\n\rquit\n\rEXIT_SUCCESS\n\r"},
        // Option "Debug" keeps it on whatever the debug command says.
        {"setoption name Debug value true\ndebug off\nsetoption name Hash value 32\nquit\n",
         "setoption name Debug value true\n\rsetoption name Hash value 32\n\rquit\n\rEXIT_SUCCESS\n\r"},
        {"DEBUG ON\nquit\n", "DEBUG ON\n\rquit\n\rEXIT_SUCCESS\n\r"},
        // End of input writes nothing more.
        {"debug on\n", "debug on\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        fs::remove(log_path());
        Result r = run(c.input);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_file(log_path()), c.log);
    }
    // The first look at the input during a search says what the input is, once.
    fs::remove(log_path());
    Result r = run("debug on\nposition startpos\ngo depth 9\nisready\nquit\n");
    EXPECT_EQ(r.exit_code, 0);
    std::string log = read_file(log_path());
    const std::string init = "info string init=1 is_pipe=1\n\r";
    size_t at = log.find(init);
    EXPECT_NE(at, std::string::npos) << log.substr(0, 2000);
    if (at != std::string::npos) {
        EXPECT_EQ(log.find(init, at + 1), std::string::npos);
    }
}

TEST_P(ProgramTest, DebugLogIsAppended) {
    run("debug on\nquit\n");
    run("debug on\nquit\n");
    EXPECT_EQ(read_file(log_path()), "debug on\n\rquit\n\rEXIT_SUCCESS\n\rdebug on\n\rquit\n\rEXIT_SUCCESS\n\r");
}

// A position line writes one diagnostic, naming its first refused token, or none.
TEST_P(ProgramTest, PositionDiagnostics) {
    struct Case {
        const char* line;
        const char* refused;  // the token named by the one diagnostic, or null for none
    };
    const Case cases[] = {
        {"position startpos", nullptr},
        {"position anything", nullptr},
        {"position startpos moves e2e4 e7e5", nullptr},
        {"position startpos moves ", nullptr},
        {"position startpos moves    e2e4   e7e5  ", nullptr},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1a2", nullptr},
        // Legal only because of the moves before it.
        {"position startpos moves e2e4 e7e5 e1e2", nullptr},
        {"position startpos moves d2d4 e7e5 e1e2", "e1e2"},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", nullptr},
        {"position startpos moves e2e4 d7d5 e4e5 f7f5 e5f6", nullptr},
        {"position fen 8/4P3/8/8/8/8/8/K6k w - - 0 1 moves e7e8q", nullptr},
        {"position fen 8/4P3/8/8/8/8/8/K6k w - - 0 1 moves e7e8n", nullptr},
        // A pawn reaching the last rank must name its piece.
        {"position fen 8/4P3/8/8/8/8/8/K6k w - - 0 1 moves e7e8", "e7e8"},
        {"position startpos moves e2e4q", "e2e4q"},
        {"position startpos moves e2e4x", "e2e4x"},
        {"position startpos moves e2e5", "e2e5"},
        {"position startpos moves e7e5", "e7e5"},
        {"position startpos moves e1g1", "e1g1"},
        {"position startpos moves e2e4 e7", "e7"},
        {"position startpos moves e2e4 i7i5", "i7i5"},
        // Only the first bad token is named: the rest of the line is dropped.
        {"position startpos moves e2e4 zz99 qq11", "zz99"},
        {"position startpos moves e2e4 e2e4 e7e5 e2e4", "e2e4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Result r = run(std::string(c.line) + "\nisready\n");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(replies(r), (std::vector<std::string>{"readyok"}));
        if (c.refused == nullptr) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find(std::string("\"") + c.refused + "\""), std::string::npos) << r.err;
        }
    }
}

// "UCI_Chess960": a Chess960 start with its castling in rook file letters, castling
// read and written as the king taking its own rook; without it, the king's
// two-square move as before.
TEST_P(ProgramTest, Chess960CastlingInAndOut) {
    const std::string italian = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
    struct Case {
        std::string input;
        const char* bestmove;
    };
    const Case cases[] = {
        {"setoption name UCI_Chess960 value true\n" + italian + "\ngo depth 2 searchmoves e1h1\n", "bestmove e1h1"},
        {italian + "\ngo depth 2 searchmoves e1g1\n", "bestmove e1g1"},
        {"setoption name UCI_Chess960 value true\nposition fen 1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1 "
         "moves c1g1\ngo depth 2 searchmoves c8b8\n",
         "bestmove c8b8"},
        {"setoption name UCI_Chess960 value true\nposition fen 1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w KQkq - 0 1\n"
         "go depth 2 searchmoves c1b1\n",
         "bestmove c1b1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Result r = run(c.input + "isready\n");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> lines = replies(r);
        auto best = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
        ASSERT_NE(best, lines.end()) << r.out;
        EXPECT_EQ(best->substr(0, std::string(c.bestmove).size()), c.bestmove);
    }
}

TEST_P(ProgramTest, UnusableFenIsReportedAndNoMoveIsTried) {
    // No kings: the board refuses the position, so the move is never looked at.
    Result r = run("position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves zz99\nisready\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(replies(r), (std::vector<std::string>{"info string position refused: a side has not exactly one king",
                                                    "readyok"}));
    EXPECT_NE(r.err, "");
    EXPECT_EQ(r.err.find("zz99"), std::string::npos) << r.err;
}

std::string knight_shuffle(int moves) {
    static const char* const CYCLE[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string line = "position startpos moves";
    for (int i = 0; i < moves; i++) line += std::string(" ") + CYCLE[i % 4];
    return line;
}

TEST_P(ProgramTest, MoveListsAreCutAtTheRecordSize) {
    Result full = run(knight_shuffle(1024) + "\nisready\n");
    EXPECT_EQ(full.exit_code, 0);
    EXPECT_EQ(full.err, "");
    Result longer = run(knight_shuffle(2000) + "\nisready\n");
    EXPECT_EQ(longer.exit_code, 0);
    EXPECT_EQ(replies(longer), (std::vector<std::string>{"readyok"}));
    EXPECT_EQ(lines_of(longer.err).size(), 1u) << longer.err;
    EXPECT_NE(longer.err.find("1024"), std::string::npos) << longer.err;
}

TEST_P(ProgramTest, LongLinesAreReadInPieces) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> replies;
    };
    const std::vector<std::string> ready = {"readyok"};
    const Case cases[] = {
        // 65 535 characters fill one read; the rest of the line is read as a line of its own.
        {"a full read, then isready", std::string(65535, 'x') + "isready\n", ready},
        {"one character short", std::string(65534, 'x') + "isready\nisready\n", ready},
        {"a huge line", std::string(300000, 'x') + "\nisready\n", ready},
        {"a huge option value", "setoption name BookFile value " + std::string(100000, 'a') + "\nisready\n", ready},
        {"a huge move list", knight_shuffle(20000) + "\nisready\n", ready},
        {"a huge FEN", "position fen " + std::string(100000, '8') + "\nisready\n",
         {"info string position refused: the side to move is not w or b", "readyok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = run(c.input);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(replies(r), c.replies);
    }
}

TEST_P(ProgramTest, RandomBytesEndCleanly) {
    std::mt19937 random(12345);
    std::string input(1 << 20, '\0');
    for (char& c : input) c = (char)(random() & 0xFF);
    Result r = run(input);
    EXPECT_EQ(r.exit_code, 0);

    // The engine still answers after the noise.
    Result after = run(input + "\nisready\n");
    EXPECT_EQ(after.exit_code, 0);
    std::vector<std::string> lines = replies(after);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "readyok");
}

TEST_P(ProgramTest, RandomCommandLinesEndCleanly) {
    // Lines made of the words the commands use, so that most of them reach the
    // parsers instead of being ignored at once. No "go": a search without
    // limits would not end by itself.
    static const char* const WORDS[] = {
        "position", "startpos", "fen", "moves", "setoption", "name", "value", "Hash", "Debug",
        "true", "Number", "of", "Threads", "0", "1", "-1", "99999999999", "w", "b", "-", "KQkq",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "8/8/8/8/8/8/8/K6k", "k7/8/8/8/8/8/8/7K",
        "9/9/9", "e2e4", "e7e5", "g1f3", "e1g1", "e7e8q", "a7a8", "e3", "e6", "ucinewgame",
        "isready", "stop", "ponderhit", "uci", "debug", "off", "/", "PPPPPPPPP",
    };
    std::mt19937 random(2024);
    std::string input;
    for (int line = 0; line < 3000; line++) {
        int words = 1 + (int)(random() % 12);
        for (int w = 0; w < words; w++) {
            input += WORDS[random() % (sizeof WORDS / sizeof WORDS[0])];
            input += random() % 8 == 0 ? "" : " ";
        }
        input += "\n";
    }
    Result r = run(input + "isready\n");
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> lines = replies(r);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "readyok");
}

// Sends the commands once the program is idle, then searches the position to
// a fixed depth; returns the last depth's score and principal variation with
// the node count, and the best move (nothing that depends on the clock).
std::string fixed_depth_answer(ChildProcess* child, const std::string& commands, const std::string& fen) {
    std::vector<std::string> lines;
    EXPECT_TRUE(child_write(child, commands + "isready\n"));
    EXPECT_TRUE(child_read_until(child, "readyok", &lines, TIMEOUT_MS));
    lines.clear();
    EXPECT_TRUE(child_write(child, "position fen " + fen + "\ngo depth 8\n"));
    EXPECT_TRUE(child_read_until(child, "bestmove", &lines, TIMEOUT_MS));
    std::string answer;
    for (const std::string& line : lines) {
        if (line.rfind("info depth 8 ", 0) == 0) {
            const size_t score = line.find(" score "), time = line.find(" time ");
            const size_t nodes = line.find(" nodes ");
            if (score != std::string::npos && time != std::string::npos && nodes != std::string::npos)
                answer = line.substr(score, time - score) + line.substr(nodes);
        }
    }
    return answer + " | " + (lines.empty() ? "" : lines.back());
}

// A change of "Material Imbalance" between games reaches every material
// configuration: a search after it answers as a fresh process with that
// weight does, not with values the first weight left in the material tables.
TEST(OrvaneMaterialWeight, ChangeBetweenGamesSearchesAsAFreshProcess) {
    const std::string fens[] = {
        "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3kb1r/ppp2ppp/2n5/3q4/3P4/2N5/PPP2PPP/R2QKB1R w KQkq - 0 1",
    };
    for (const std::string& fen : fens) {
        ChildProcess changed, fresh;
        ASSERT_TRUE(child_start(&changed, {ORVANE_PATH}));
        ASSERT_TRUE(child_start(&fresh, {ORVANE_PATH}));
        // One thread: a search that repeats itself node for node.
        const std::string one = "setoption name Number of Threads value 1\n";
        fixed_depth_answer(&changed, one + "setoption name Material Imbalance value 100\n", fen);
        const std::string after = fixed_depth_answer(
            &changed, "setoption name Material Imbalance value 200\nucinewgame\n", fen);
        const std::string expected =
            fixed_depth_answer(&fresh, one + "setoption name Material Imbalance value 200\n", fen);
        EXPECT_EQ(after, expected) << fen;
        EXPECT_NE(after.find(" score "), std::string::npos) << after;
        for (ChildProcess* child : {&changed, &fresh}) {
            child_write(child, "quit\n");
            EXPECT_EQ(child_wait(child, TIMEOUT_MS), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
