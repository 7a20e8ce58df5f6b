// Orvalen's learning over pipes: what a lost game writes, when it writes
// nothing, damaged files, and kills while the files are written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/subprocess.h"

namespace fs = std::filesystem;

namespace {

constexpr int TIMEOUT_MS = 60000;

const char* const LEARNING_ON =
    "setoption name Number of Threads value 1\n"
    "setoption name Use Learn value true\n"
    "setoption name Use FPEG Learn value true\n"
    "setoption name Generate Learn value true\n";

// Black's queen goes where a knight takes it: Orvalen, playing black,
// searches after each of white's moves, the last time a queen down.
const char* const QUEEN_LOST_GAME =
    "ucinewgame\n"
    "position startpos moves e2e4\ngo depth 5\n"
    "position startpos moves e2e4 d7d5 e4d5\ngo depth 5\n"
    "position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3\ngo depth 5\n"
    "position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3 d5e4 c3e4\ngo depth 5\n";
// White's queen taken on f7: Orvalen, playing white, searches before each of
// its moves, the last time a queen down.
const char* const WHITE_QUEEN_LOST_GAME =
    "ucinewgame\n"
    "position startpos\ngo depth 5\n"
    "position startpos moves e2e4 e7e5\ngo depth 5\n"
    "position startpos moves e2e4 e7e5 d1h5 b8c6\ngo depth 5\n"
    "position startpos moves e2e4 e7e5 d1h5 b8c6 h5f7 e8f7\ngo depth 5\n";
// The position before the queen move, and the one search of the kill test.
const char* const BEFORE_THE_LOSS = "rnb1kbnr/ppp1pppp/8/3q4/8/2N5/PPPP1PPP/R1BQKBNR b KQkq - 1 3";
const char* const LOST_POSITION =
    "ucinewgame\nposition startpos moves e2e4 d7d5 e4d5 d8d5 b1c3 d5e4 c3e4\ngo depth 5\n";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LearnProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orv_learnp_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Sends the input as an interface would: after each go line, nothing more
    // until its bestmove has arrived. Returns what the program said.
    static std::string play(ChildProcess* child, const std::string& input) {
        std::string out;
        std::istringstream in(input);
        std::string line;
        while (std::getline(in, line)) {
            if (!child_write(child, line + "\n")) break;
            // A ponder or infinite search answers at stop or ponderhit.
            bool waits = line.find(" ponder") != std::string::npos || line.find(" infinite") != std::string::npos;
            bool answers = line == "stop" || line == "ponderhit" || (line.rfind("go ", 0) == 0 && !waits);
            if (!answers) continue;
            std::vector<std::string> got;
            bool ok = child_read_until(child, "bestmove", &got, TIMEOUT_MS);
            for (const std::string& l : got) out += l + "\n";
            if (!ok) break;
        }
        return out;
    }
    std::string run(const std::string& input, int* exit_code = nullptr) { return run_in(dir_, input, exit_code); }
    std::string run_in(const fs::path& folder, const std::string& input, int* exit_code = nullptr) {
        ChildProcess child;
        EXPECT_TRUE(child_start(&child, {ORVALEN_PATH}, folder.string()));
        std::string out = play(&child, input);
        child_close_input(&child);
        std::string rest, err;
        child_drain(&child, &rest, &err, TIMEOUT_MS);
        int rc = child_wait(&child, TIMEOUT_MS);
        if (exit_code != nullptr) *exit_code = rc;
        return out + rest;
    }
    std::string tool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {ORVTOOL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out, err;
        run_with_input(argv, "", &out, &err, TIMEOUT_MS, dir_.string());
        return out;
    }
    int log_lines() { return (int)lines_of(read_file(dir_ / "velk_info.log")).size(); }
    fs::path dir_;
};

// The log line, field by field.
const std::regex LOG_LINE(
    "learn_inc = [0-9]\\.[0-9]{6}e[-+][0-9]{2}, learn_inc_fpeg = [0-9]\\.[0-9]{6}e[-+][0-9]{2}, start = +[0-9]+, "
    "stop = +[0-9]+, last = +[0-9]+, #pos = +[0-9]+, max PST = +[0-9]+, max_op = +[0-9]+, max_eg = +[0-9]+ "
    "pawns = +[0-9]+, pieces = +[0-9]+ \r");

}  // namespace

TEST_F(LearnProgram, WithTheDefaultsNoFileIsMadeOrTouched) {
    std::string out = run(std::string("setoption name Number of Threads value 1\n") + QUEEN_LOST_GAME +
                          "setoption name Adaptive Learning value false\nucinewgame\n"
                          "position startpos moves e2e4 e7e5 g1f3\ngo depth 5\nquit\n");
    EXPECT_NE(out.find("bestmove"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir_)) << "the working folder holds " << fs::directory_iterator(dir_)->path();
}

TEST_F(LearnProgram, ALostGameIsTransferredOnceAndChangesTheNextGame) {
    // The search of the learned position before anything was learned.
    std::string before = run(std::string(LEARNING_ON) + "ucinewgame\nposition startpos moves e2e4 d7d5 e4d5 d8d5 b1c3\n"
                             "go depth 8\nquit\n");
    ASSERT_TRUE(fs::exists(dir_ / "velk_info.finf"));
    ASSERT_TRUE(fs::exists(dir_ / "velk_fpeg.finf"));
    std::string fresh = read_file(dir_ / "velk_info.finf");
    struct stat main_before, fpeg_before;
    ASSERT_EQ(stat((dir_ / "velk_info.finf").c_str(), &main_before), 0);
    ASSERT_EQ(stat((dir_ / "velk_fpeg.finf").c_str(), &fpeg_before), 0);
    EXPECT_FALSE(fs::exists(dir_ / "velk_info.log"));

    // The lost game, a second lost position in it, then a new game from the same opening.
    std::string out = run(std::string(LEARNING_ON) + QUEEN_LOST_GAME +
                          "position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3 d5e4 c3e4 b8c6 d2d4\ngo depth 5\n"
                          "ucinewgame\nposition startpos moves e2e4 d7d5 e4d5 d8d5 b1c3\ngo depth 8\nquit\n");
    ASSERT_EQ(log_lines(), 1) << read_file(dir_ / "velk_info.log");
    std::string line = lines_of(read_file(dir_ / "velk_info.log"))[0];
    EXPECT_TRUE(std::regex_match(line, LOG_LINE)) << line;
    // The queen went at ply 5; the learning ended there at the latest.
    EXPECT_NE(line.find("last =   7"), std::string::npos) << line;
    // Both files were written anew (replaced, so a new file each), the main one with what was learned.
    struct stat main_after, fpeg_after;
    ASSERT_EQ(stat((dir_ / "velk_info.finf").c_str(), &main_after), 0);
    ASSERT_EQ(stat((dir_ / "velk_fpeg.finf").c_str(), &fpeg_after), 0);
    EXPECT_NE(main_after.st_ino, main_before.st_ino);
    EXPECT_NE(fpeg_after.st_ino, fpeg_before.st_ino);
    EXPECT_NE(read_file(dir_ / "velk_info.finf"), fresh);
    std::string summary = tool({"learn", (dir_ / "velk_info.finf").string()});
    EXPECT_NE(summary.find("reader: accepted"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("non-zero elements 0 "), std::string::npos) << summary;
    // The position before the loss now looks worse for black, the losing side.
    std::string corrections = tool({"learn", (dir_ / "velk_info.finf").string(), BEFORE_THE_LOSS});
    std::smatch sum;
    ASSERT_TRUE(std::regex_search(corrections, sum, std::regex("sum over the men ([-+][0-9]+)"))) << corrections;
    EXPECT_GT(std::stoi(sum[1]), 0) << corrections;

    // The next game's search of the same position is not the one before.
    auto final_line = [](const std::string& text) {
        std::string last;
        for (const std::string& l : lines_of(text))
            if (l.rfind("info depth 8 seldepth", 0) == 0 && l.find(" score ") != std::string::npos) last = l;
        // Everything but the time.
        size_t t = last.find(" time "), n = last.find(" nodes ");
        return t == std::string::npos || n == std::string::npos ? last : last.substr(0, t) + last.substr(n);
    };
    std::string before_line = final_line(before), after_line = final_line(out);
    ASSERT_FALSE(before_line.empty());
    ASSERT_FALSE(after_line.empty());
    EXPECT_NE(before_line, after_line) << "the search did not change: " << before_line;
}

TEST_F(LearnProgram, NoTransferWithMultiPVOrASecondTimeBeforeASetoption) {
    // White's queen where the king's pawn shields f7: taking it loses the queen.
    const std::string queen_on_f7 = "position startpos moves e2e4 e7e5 d1h5 b8c6";
    // White without its queen.
    const std::string queenless = "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1 moves";
    const std::string first = queenless + " g1f3 g8f6\ngo depth 4\n";
    const std::string second = queenless + " g1f3 g8f6 b1c3 b8c6\ngo depth 4\n";
    struct Case {
        const char* what;
        std::string input;
        int transfers;
        const char* last = "";  // the learned game's length, in the log line
    };
    const Case cases[] = {
        {"one lost position", first, 1},
        {"MultiPV 2", "setoption name MultiPV value 2\n" + first + second, 0},
        {"two lost positions", first + second, 1},
        {"a setoption between them", first + "setoption name Hash value 16\n" + second, 2},
        {"a new game between them", first + "ucinewgame\n" + second, 2},
        // Only a search whose move is played may learn; a ponder miss searched a
        // line that never came, and the real loss later in the game must still be learned.
        {"a ponder miss", queenless + " g1f3 g8f6\ngo ponder depth 4\nstop\n" + second, 1, "last =   4"},
        {"go infinite ended by stop", queenless + " g1f3 g8f6\ngo infinite\nstop\n", 0},
        {"a ponderhit", queenless + " g1f3 g8f6\ngo ponder wtime 2000 btime 2000\nponderhit\n", 1, "last =   2"},
        // A search of chosen moves is an analysis: white's queen lost on f7 only in that search.
        {"a search of one bad move", queen_on_f7 + "\ngo depth 8 searchmoves h5f7\n", 0},
        {"a search of one bad move, then the real loss",
         queen_on_f7 + "\ngo depth 8 searchmoves h5f7\n" + queen_on_f7 + " h5f7 e8f7 g1f3 d7d6\ngo depth 5\n", 1,
         "last =   8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "velk_info.log");
        std::string out = run(std::string(LEARNING_ON) + "ucinewgame\n" + c.input + "quit\n");
        EXPECT_NE(out.find("bestmove"), std::string::npos);
        EXPECT_EQ(fs::exists(dir_ / "velk_info.log") ? log_lines() : 0, c.transfers);
        if (*c.last != '\0') {
            EXPECT_NE(read_file(dir_ / "velk_info.log").find(c.last), std::string::npos);
        }
    }
}

TEST_F(LearnProgram, DamagedFilesSayWhyAndLearningGoesOffForThatTable) {
    std::mt19937_64 rng(13);
    std::string random_bytes(1300000, '\0');
    for (char& ch : random_bytes) ch = (char)(rng() & 0xff);
    struct Case {
        const char* what;
        std::string text;  // empty: a folder in place of the file
    };
    const Case cases[] = {{"random bytes", random_bytes}, {"commas", std::string(1400000, ',')},
                          {"too short", std::string(1179647, '0')}, {"a folder", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "velk_info.finf");
        if (c.text.empty()) {
            fs::create_directory(dir_ / "velk_info.finf");
        } else {
            std::ofstream(dir_ / "velk_info.finf", std::ios::binary) << c.text;
        }
        std::string out = run(std::string(LEARNING_ON) + QUEEN_LOST_GAME + "uci\nquit\n");
        EXPECT_NE(out.find("info - velk_info.finf not loaded. "), std::string::npos) << out.substr(0, 2000);
        EXPECT_NE(out.find("info string learning file velk_info.finf"), std::string::npos);
        EXPECT_NE(out.find("option name Use Learn type check default false"), std::string::npos);
        EXPECT_NE(out.find("option name Use FPEG Learn type check default true"), std::string::npos);
        EXPECT_NE(out.find("bestmove"), std::string::npos);
        // The refused file is left as it was.
        if (!c.text.empty()) {
            EXPECT_TRUE(read_file(dir_ / "velk_info.finf") == c.text);
        }
        // The other table learns on: it was written after the lost game.
        std::string fpeg = tool({"learn", (dir_ / "velk_fpeg.finf").string()});
        EXPECT_NE(fpeg.find("reader: accepted"), std::string::npos) << fpeg;
        fs::remove(dir_ / "velk_info.log");
    }
}

TEST_F(LearnProgram, ACutFileIsRefusedWithTheDebugLogOpenToo) {
    std::string text;
    while (text.size() < 1200000) text += "0,";
    std::ofstream(dir_ / "velk_info.finf", std::ios::binary) << text;
    int rc = -1;
    std::string out = run("debug on\nsetoption name Use Learn value true\nisready\nuci\nquit\n", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("readyok"), std::string::npos) << out;
    EXPECT_NE(out.find("info string learning file velk_info.finf ends after 600000 of 692224 elements"),
              std::string::npos) << out;
    EXPECT_NE(out.find("info - velk_info.finf not loaded. "), std::string::npos) << out;
    EXPECT_NE(out.find("option name Use Learn type check default false"), std::string::npos);
    std::string log = read_file(dir_ / "velk.log");
    EXPECT_NE(log.find(" \n\rread_information(), file corrupt, EOF reached. \n\rread_information(), velk_info.finf corrupt. \n\r"),
              std::string::npos) << log;
    EXPECT_TRUE(read_file(dir_ / "velk_info.finf") == text);
}

TEST_F(LearnProgram, AKillWhileTheFilesAreWrittenLeavesTheOldOrTheNewTable) {
    // The old table: what one lost game left. The new one: what a second gives.
    run(std::string(LEARNING_ON) + QUEEN_LOST_GAME + "quit\n");
    fs::path saved = dir_ / "saved";
    fs::create_directory(saved);
    const char* const FILES[] = {"velk_info.finf", "velk_fpeg.finf"};
    for (const char* f : FILES) fs::copy_file(dir_ / f, saved / (std::string(f) + ".old"));
    const std::string second = std::string(LEARNING_ON) + LOST_POSITION;
    run(second + "quit\n");
    for (const char* f : FILES) {
        fs::copy_file(dir_ / f, saved / (std::string(f) + ".new"));
    }
    std::string old_main = read_file(saved / "velk_info.finf.old"), new_main = read_file(saved / "velk_info.finf.new");
    ASSERT_NE(old_main, new_main);

    // How long the second game takes up to its last bestmove.
    auto start = std::chrono::steady_clock::now();
    for (const char* f : FILES) fs::copy_file(saved / (std::string(f) + ".old"), dir_ / f, fs::copy_options::overwrite_existing);
    run(second + "quit\n");
    int span_ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    std::mt19937 rng(17);
    int olds = 0, news = 0;
    for (int round = 0; round < 24; round++) {
        for (const char* f : FILES)
            fs::copy_file(saved / (std::string(f) + ".old"), dir_ / f, fs::copy_options::overwrite_existing);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {ORVALEN_PATH}, dir_.string()));
        child_write(&child, second);
        // Up to half again the measured span, so that on a busy machine, where
        // the run takes longer than it did when measured, kills still fall on
        // both sides of the rename.
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % (span_ms * 3 / 2 + 1)));
        kill(child.pid, SIGKILL);
        child_wait(&child, TIMEOUT_MS);
        for (const char* f : FILES) {
            SCOPED_TRACE(std::string(f) + " round " + std::to_string(round));
            std::string now = read_file(dir_ / f);
            std::string old_text = read_file(saved / (std::string(f) + ".old"));
            std::string new_text = read_file(saved / (std::string(f) + ".new"));
            ASSERT_TRUE(now == old_text || now == new_text) << now.size() << " bytes";
            std::string verdict = tool({"learn", (dir_ / f).string()});
            ASSERT_NE(verdict.find("reader: accepted"), std::string::npos) << verdict;
            if (std::string(f) == "velk_info.finf") (now == old_text ? olds : news)++;
        }
        // Left-over temporary files of killed writers are the only other thing there.
        for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
            std::string name = e.path().filename().string();
            if (name == "saved" || name == "velk_info.log" || name == FILES[0] || name == FILES[1]) continue;
            EXPECT_EQ(name.find(".tmp"), name.find(".finf.tmp") + 5) << name;
            fs::remove(e.path());
        }
    }
    // The kills fell on both sides of the rename.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}

namespace {

// A file's elements, split at their commas and read by the C library.
std::vector<double> file_values(const fs::path& path) {
    std::string text = read_file(path);
    std::vector<double> values;
    values.reserve(692224);
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != ',') continue;
        values.push_back(strtod(text.substr(begin, i - begin).c_str(), nullptr));
        begin = i + 1;
    }
    return values;
}

int non_zero(const std::vector<double>& values) {
    int n = 0;
    for (double v : values) n += v != 0;
    return n;
}

// Every element of `shared` is the sum of the two games' own, to the
// precision of the text.
void expect_sum(const std::vector<double>& shared, const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(shared.size(), 692224u);
    ASSERT_EQ(a.size(), 692224u);
    ASSERT_EQ(b.size(), 692224u);
    int wrong = 0, first = -1;
    for (size_t i = 0; i < shared.size(); i++) {
        double want = a[i] + b[i];
        if (std::fabs(shared[i] - want) > 1e-12 * std::max(1.0, std::fabs(a[i]) + std::fabs(b[i]))) {
            if (first < 0) first = (int)i;
            wrong++;
        }
    }
    EXPECT_EQ(wrong, 0) << "first at element " << first << ": " << shared[first] << " for " << a[first] << " + "
                        << b[first] << "; non-zero elements " << non_zero(shared) << " (alone " << non_zero(a)
                        << " and " << non_zero(b) << ")";
}

// The game up to its last search, and its last search.
std::pair<std::string, std::string> split_last_search(const std::string& game) {
    size_t at = game.rfind("position ");
    return {game.substr(0, at), game.substr(at)};
}

// The value of the last result line before the bestmove, in centipawns.
int final_score(const std::vector<std::string>& lines) {
    int score = 0;
    for (const std::string& l : lines) {
        size_t at = l.find(" score cp ");
        if (l.rfind("info depth ", 0) == 0 && at != std::string::npos) score = std::stoi(l.substr(at + 10));
    }
    return score;
}

// The main learning file locked as another program writing it would hold it.
int hold_the_file(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Long enough for a program that should not wait to have answered; one that
// should wait waits however long this is.
constexpr int WAIT_A_MOMENT_MS = 300;

}  // namespace

// The bestmove of a search that transfers goes out first; the files are
// written after it, and what the interface sends meanwhile waits in the pipe.
// Another program holding the main file makes the transfer wait as long as
// the test likes: the answer must come all the same.
TEST_F(LearnProgram, TheAnswerComesBeforeTheTransferAndCommandsWaitForIt) {
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {ORVALEN_PATH}, dir_.string()));
    std::vector<std::string> got;
    child_write(&child, std::string(LEARNING_ON) + "isready\n");
    ASSERT_TRUE(child_read_until(&child, "readyok", &got, TIMEOUT_MS));
    const fs::path main_file = dir_ / "velk_info.finf";
    const std::string before = read_file(main_file);
    int held = hold_the_file(main_file);
    ASSERT_GE(held, 0);

    auto start = std::chrono::steady_clock::now();
    child_write(&child, "ucinewgame\nposition startpos moves e2e4 d7d5 e4d5 d8d5 b1c3 d5e4 c3e4\ngo movetime 60\n");
    got.clear();
    bool answered = child_read_until(&child, "bestmove", &got, TIMEOUT_MS);
    int ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(answered) << "no bestmove while the learning file is held";
    printf("go movetime 60 that transfers: bestmove after %d ms\n", ms);
    // The search found the game lost, so a transfer is waiting for the file.
    EXPECT_LT(final_score(got), -375);
    EXPECT_FALSE(fs::exists(dir_ / "velk_info.log"));

    child_write(&child, "isready\n");
    std::string line;
    EXPECT_FALSE(child_read_line(&child, &line, WAIT_A_MOMENT_MS)) << "answered during the transfer: " << line;
    EXPECT_TRUE(read_file(main_file) == before);
    close(held);
    got.clear();
    ASSERT_TRUE(child_read_until(&child, "readyok", &got, TIMEOUT_MS));
    EXPECT_EQ(got.size(), 1u) << got[0];
    EXPECT_EQ(log_lines(), 1);
    EXPECT_FALSE(read_file(main_file) == before);
    child_write(&child, "quit\n");
    EXPECT_EQ(child_wait(&child, TIMEOUT_MS), 0);
}

// A go that the interface sent while the transfer held the program up has been
// on the interface's clock since the answer before it: the search counts its
// time from that answer, so a movetime already spent in the wait is answered
// at once instead of searched again in full.
TEST_F(LearnProgram, AGoSentDuringTheTransferCountsFromTheAnswer) {
    ChildProcess child;
    ASSERT_TRUE(child_start(&child, {ORVALEN_PATH}, dir_.string()));
    std::vector<std::string> got;
    child_write(&child, std::string(LEARNING_ON) + "isready\n");
    ASSERT_TRUE(child_read_until(&child, "readyok", &got, TIMEOUT_MS));
    int held = hold_the_file(dir_ / "velk_info.finf");
    ASSERT_GE(held, 0);
    const std::string game = "position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3 d5e4 c3e4";
    child_write(&child, "ucinewgame\n" + game + "\ngo movetime 60\n");
    got.clear();
    ASSERT_TRUE(child_read_until(&child, "bestmove", &got, TIMEOUT_MS));
    ASSERT_LT(final_score(got), -375) << "no transfer is waiting";
    child_write(&child, game + " e8d8\ngo movetime 200\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_A_MOMENT_MS));
    close(held);
    got.clear();
    ASSERT_TRUE(child_read_until(&child, "bestmove", &got, TIMEOUT_MS));
    // The first line of the answer gives the search's own clock.
    int answered_ms = -1;
    for (const std::string& line : got) sscanf(line.c_str(), "info time %d ", &answered_ms);
    EXPECT_GE(answered_ms, WAIT_A_MOMENT_MS) << "the wait for the transfer was not counted";
    // The same go read by an idle program counts from its own arrival.
    child_write(&child, game + " e8d8 a2a3\ngo movetime 200\n");
    got.clear();
    ASSERT_TRUE(child_read_until(&child, "bestmove", &got, TIMEOUT_MS));
    for (const std::string& line : got) sscanf(line.c_str(), "info time %d ", &answered_ms);
    EXPECT_LT(answered_ms, WAIT_A_MOMENT_MS);
    child_write(&child, "quit\n");
    EXPECT_EQ(child_wait(&child, TIMEOUT_MS), 0);
}

// Two programs in one folder, as a tournament of Orvalen against itself starts
// them: both read the files before either has learned, then each loses a game
// of its own. The files end with both games, each as that game alone gives it,
// whether the two transfers come one after the other or at the same moment.
TEST_F(LearnProgram, TwoProgramsSharingAFolderAddUpTheirGames) {
    const std::string games[2] = {QUEEN_LOST_GAME, WHITE_QUEEN_LOST_GAME};
    const char* const FILES[] = {"velk_info.finf", "velk_fpeg.finf"};
    std::vector<double> alone[2][2];  // [game][file]
    for (int g = 0; g < 2; g++) {
        fs::path folder = dir_ / ("alone-" + std::to_string(g));
        fs::create_directory(folder);
        run_in(folder, std::string(LEARNING_ON) + games[g] + "quit\n");
        for (int f = 0; f < 2; f++) alone[g][f] = file_values(folder / FILES[f]);
        ASSERT_GT(non_zero(alone[g][0]), 0) << "game " << g << " taught nothing";
    }
    ASSERT_NE(alone[0][0], alone[1][0]);

    enum { ONE_AFTER_THE_OTHER, AT_THE_SAME_MOMENT, BOTH_WAITING_FOR_THE_FILE };
    struct Case {
        const char* what;
        int timing;
    };
    const Case cases[] = {{"one after the other", ONE_AFTER_THE_OTHER},
                          {"at the same moment", AT_THE_SAME_MOMENT},
                          {"both waiting for the file", BOTH_WAITING_FOR_THE_FILE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path folder = dir_ / ("shared-" + std::to_string(c.timing));
        fs::create_directory(folder);
        ChildProcess p[2];
        std::vector<std::string> got;
        for (ChildProcess& child : p) {
            ASSERT_TRUE(child_start(&child, {ORVALEN_PATH}, folder.string()));
            child_write(&child, std::string(LEARNING_ON) + "isready\n");
        }
        for (ChildProcess& child : p) ASSERT_TRUE(child_read_until(&child, "readyok", &got, TIMEOUT_MS));
        std::pair<std::string, std::string> parts[2] = {split_last_search(games[0]), split_last_search(games[1])};
        for (int g = 0; g < 2; g++) play(&p[g], parts[g].first);
        if (c.timing == ONE_AFTER_THE_OTHER) {
            for (int g = 0; g < 2; g++) {
                play(&p[g], parts[g].second + "isready\n");
                ASSERT_TRUE(child_read_until(&p[g], "readyok", &got, TIMEOUT_MS));
            }
        } else {
            int held = c.timing == BOTH_WAITING_FOR_THE_FILE ? hold_the_file(folder / FILES[0]) : -1;
            for (int g = 0; g < 2; g++) child_write(&p[g], parts[g].second);
            for (int g = 0; g < 2; g++) ASSERT_TRUE(child_read_until(&p[g], "bestmove", &got, TIMEOUT_MS));
            if (held >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_A_MOMENT_MS));
                close(held);
            }
            for (int g = 0; g < 2; g++) {
                child_write(&p[g], "isready\n");
                ASSERT_TRUE(child_read_until(&p[g], "readyok", &got, TIMEOUT_MS));
            }
        }
        for (ChildProcess& child : p) {
            child_write(&child, "quit\n");
            EXPECT_EQ(child_wait(&child, TIMEOUT_MS), 0);
        }
        for (const std::string& l : got) EXPECT_EQ(l.find("info string"), std::string::npos) << l;
        EXPECT_EQ((int)lines_of(read_file(folder / "velk_info.log")).size(), 2);
        for (int f = 0; f < 2; f++) {
            SCOPED_TRACE(FILES[f]);
            expect_sum(file_values(folder / FILES[f]), alone[0][f], alone[1][f]);
        }
    }
}

// Two programs started at once in a folder without learning files: each
// finds one whole fresh file of each kind, and nothing else is left there.
TEST_F(LearnProgram, TwoProgramsStartingAtOnceMakeWholeFiles) {
    std::string zeros;
    for (int i = 0; i < 692224; i++) zeros += "0,";
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::path folder = dir_ / ("round-" + std::to_string(round));
        fs::create_directory(folder);
        ChildProcess p[2];
        for (ChildProcess& child : p) ASSERT_TRUE(child_start(&child, {ORVALEN_PATH}, folder.string()));
        for (ChildProcess& child : p) child_write(&child, std::string(LEARNING_ON) + "isready\nuci\n");
        for (ChildProcess& child : p) {
            std::vector<std::string> got;
            ASSERT_TRUE(child_read_until(&child, "uciok", &got, TIMEOUT_MS));
            for (const std::string& l : got) {
                EXPECT_EQ(l.find("info string"), std::string::npos) << l;
                EXPECT_EQ(l.find("not loaded"), std::string::npos) << l;
            }
            // Learning stayed on.
            bool on = false;
            for (const std::string& l : got) on = on || l == "option name Use Learn type check default true";
            EXPECT_TRUE(on);
            child_write(&child, "quit\n");
            EXPECT_EQ(child_wait(&child, TIMEOUT_MS), 0);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
        for (const char* f : {"velk_info.finf", "velk_fpeg.finf"}) EXPECT_TRUE(read_file(folder / f) == zeros) << f;
    }
}
