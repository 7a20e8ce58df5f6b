// The information files: the element text, the element order, the round trip,
// the length rule, the stale tail, the file name rule, damaged files, writing
// in place, links and an FPEG name that is the main file's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/file.h>

#include <atomic>
#include <cfloat>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "tests/learn/learn_test_setup.h"

namespace fs = std::filesystem;

namespace {

// Root passes a read-only folder by CAP_DAC_OVERRIDE. Taken out of the
// thread's effective set (it stays permitted, so it can be put back), the
// folder binds root as it binds anyone; for others this changes nothing.
bool dac_override(bool on) {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    uint32_t bit = 1u << CAP_DAC_OVERRIDE;
    data[0].effective = on ? data[0].effective | (data[0].permitted & bit) : data[0].effective & ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}

class LearnFiles : public ::testing::Test {
protected:
    void SetUp() override {
        learn_test_reset();
        dir_ = learn_test_folder();
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        dac_override(true);
        learn_test_reset();
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    // The test folder made read-only (mode 0555) for this thread, root too;
    // false when it still takes a new file.
    bool close_folder() {
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        if (!dac_override(false)) return false;
        int probe = open((dir_ / "probe").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (probe < 0) return true;
        close(probe);
        fs::remove(dir_ / "probe");
        return false;
    }
    // Main table switched on, reading `name` in the test folder.
    void use_main(const std::string& name) {
        option_set("Information File", (dir_ / name).c_str());
        option_set("Use Learn", "true");
        option_set("Generate Learn", "true");
        learn_parameter_and_read_file();
    }
    fs::path dir_;
};

// Every file element split at its commas and read by the C library.
std::vector<double> file_numbers(const std::string& text) {
    std::vector<double> numbers;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != ',') continue;
        numbers.push_back(strtod(text.substr(begin, i - begin).c_str(), nullptr));
        begin = i + 1;
    }
    return numbers;
}

// A double of any magnitude and sign, never infinite or NaN.
double random_double(std::mt19937_64* rng) {
    for (;;) {
        uint64_t bits = (*rng)();
        double v;
        memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) return v;
    }
}

bool same_value(double a, double b) { return a == b && (a != 0 || b == 0); }

// Bytes this process has read so far, or -1 where the system does not say.
long bytes_read() {
    std::string io = learn_read_text("/proc/self/io");
    size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::stol(io.substr(at + 7));
}

std::string zero_table_text() {
    std::string text;
    for (int i = 0; i < LEARN_ELEMENTS; i++) text += "0,";
    return text;
}

long entries(const fs::path& folder) { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); }

}  // namespace

TEST(LearnFormat, ElementTextIsTheLibrarysGcvtText) {
    const double values[] = {
        1, -1, 0.1, -0.1, 1.0 / 3, 2.0 / 3, 100, 1e19, 1e20, 123456789012345678901.0, 1e-5, 1e-4, 0.00012345,
        DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324, -5e-324, 1e300, 1e-300, 0.007489082707334543, 3.5, 12345.678,
    };
    std::mt19937_64 rng(7);
    std::vector<double> all(std::begin(values), std::end(values));
    for (int i = 0; i < 2000; i++) all.push_back(random_double(&rng));
    for (double v : all) {
        char ours[32], library[64];
        learn_format_value(v, ours);
        gcvt(v, 19, library);
        EXPECT_STREQ(ours, library) << "value " << v;
    }
    char zero[32];
    learn_format_value(0.0, zero);
    EXPECT_STREQ(zero, "0");
    learn_format_value(-0.0, zero);
    EXPECT_STREQ(zero, "0");
}

TEST_F(LearnFiles, AMissingFileIsCreatedWithEveryElementZero) {
    use_main("fresh.finf");
    ASSERT_TRUE(learn_settings.use_learn);
    ASSERT_NE(learn_main.file, nullptr);
    std::string text = learn_read_text(dir_ / "fresh.finf");
    ASSERT_EQ(text.size(), 1384448u);
    std::string expected;
    for (int i = 0; i < 692224; i++) expected += "0,";
    EXPECT_TRUE(text == expected);
    for (int i = 0; i < LEARN_ELEMENTS; i++) ASSERT_EQ(learn_main.table[i], 0) << i;
    // Only the table itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(LearnFiles, WrittenElementsAppearInFileOrderAndReadBackEqual) {
    use_main("round.finf");
    ASSERT_NE(learn_main.file, nullptr);
    std::mt19937_64 rng(11);
    const double specials[] = {-0.0, DBL_MIN, -DBL_MIN, 5e-324, DBL_MAX, -DBL_MAX, 1e-300, 1e300, 0.5, -32767.5};
    std::vector<double> expected(LEARN_ELEMENTS);
    for (int i = 0; i < LEARN_ELEMENTS; i++) {
        int pick = (int)(rng() % 8);
        double v = pick == 0 ? 0 : pick == 1 ? specials[rng() % 10] : pick == 2 ? (double)(int64_t)(rng() % 2001) - 1000
                                                                              : random_double(&rng);
        learn_main.table[i] = v;
        expected[i] = v;
    }
    ASSERT_TRUE(write_information(&learn_main));

    // The order the file promises: for b, for a, for d, for c.
    std::vector<double> numbers = file_numbers(learn_read_text(dir_ / "round.finf"));
    ASSERT_EQ(numbers.size(), (size_t)LEARN_ELEMENTS);
    size_t n = 0;
    for (int b = 0; b < 64; b++)
        for (int a = 0; a < 13; a++)
            for (int d = 0; d < 13; d++)
                for (int c = 0; c < 64; c++, n++) {
                    double want = expected[((a * 64 + b) * 64 + c) * 13 + d];
                    ASSERT_TRUE(same_value(numbers[n], want == 0 ? 0.0 : want)) << "element " << n;
                }

    learn_close_files();
    for (int i = 0; i < LEARN_ELEMENTS; i++) learn_main.table[i] = 1;
    learn_parameter_and_read_file();
    ASSERT_TRUE(learn_settings.use_learn);
    for (int i = 0; i < LEARN_ELEMENTS; i++) {
        ASSERT_TRUE(same_value(learn_main.table[i], expected[i] == 0 ? 0.0 : expected[i])) << "index " << i;
    }
    // Nothing but the table is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(LearnFiles, LengthRuleAndAnEarlyEnd) {
    struct Case {
        const char* what;
        size_t length;
    };
    const Case cases[] = {{"at most 1 179 647 bytes", 1179647}, {"1 179 648 bytes ending early", 1179648}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        while (text.size() + 2 <= c.length) text += "0,";
        if (text.size() < c.length) text += "0";
        ASSERT_EQ(text.size(), c.length);
        learn_write_text(dir_ / "short.finf", text);
        use_main("short.finf");
        EXPECT_FALSE(learn_settings.use_learn);
        EXPECT_FALSE(option_get_bool("Use Learn"));
        EXPECT_FALSE(option_get_bool("Generate Learn"));
        EXPECT_EQ(learn_main.file, nullptr);
        // The refused file is left as it was.
        EXPECT_EQ(learn_read_text(dir_ / "short.finf"), text);
    }
}

TEST_F(LearnFiles, AStaleTailAfterTheLastElementIsNotRead) {
    // What a writer that rewrites in place leaves: the new text, then the end
    // of a longer old text.
    std::string text;
    for (int i = 0; i < LEARN_ELEMENTS; i++) text += i == 5 ? "2.5," : i == LEARN_ELEMENTS - 1 ? "-7," : "0,";
    text += "0.123456789,99999,x,y,";
    learn_write_text(dir_ / "tail.finf", text);
    use_main("tail.finf");
    ASSERT_TRUE(learn_settings.use_learn);
    // File element 5 is [a 0][b 0][c 5][d 0]; the last is [12][63][63][12].
    EXPECT_EQ(learn_main.table[learn_index(0, 0, 5, 0)], 2.5);
    EXPECT_EQ(learn_main.table[learn_index(12, 63, 63, 12)], -7);
    int nonzero = 0;
    for (int i = 0; i < LEARN_ELEMENTS; i++) nonzero += learn_main.table[i] != 0;
    EXPECT_EQ(nonzero, 2);
}

TEST_F(LearnFiles, TheSameNameInOtherLettersKeepsTheOpenFile) {
    use_main("Case.finf");
    FILE* open_file = learn_main.file;
    ASSERT_NE(open_file, nullptr);
    learn_main.table[3] = 42;  // only in memory
    option_set("Information File", (dir_ / "CASE.FINF").c_str());
    learn_parameter_and_read_file();
    EXPECT_EQ(learn_main.file, open_file);
    EXPECT_EQ(learn_main.table[3], 42);
    // Another name closes it and reads the other file.
    option_set("Information File", (dir_ / "other.finf").c_str());
    learn_parameter_and_read_file();
    EXPECT_TRUE(fs::exists(dir_ / "other.finf"));
}

TEST_F(LearnFiles, DamagedFilesTurnThatTableOff) {
    std::mt19937_64 rng(3);
    std::string random_bytes(1500000, '\0');
    for (char& c : random_bytes) c = (char)(rng() & 0xff);
    std::string commas(1400000, ',');
    std::string long_number = "1" + std::string(3000, '0') + ",";
    for (int i = 1; i < LEARN_ELEMENTS; i++) long_number += "0,";
    auto one_bad = [](const std::string& bad) {
        std::string text = bad + ",";
        for (int i = 1; i < LEARN_ELEMENTS; i++) text += "0,";
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"random bytes", random_bytes}, {"commas only", commas},     {"thousands of digits", long_number},
        {"-32768", one_bad("-32768")},  {"nan", one_bad("nan")},     {"inf", one_bad("inf")},
        {"1e999", one_bad("1e999")},    {"letters", one_bad("abc")}, {"a blank", one_bad(" 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        learn_write_text(dir_ / "bad.finf", c.text);
        use_main("bad.finf");
        EXPECT_FALSE(learn_settings.use_learn);
        EXPECT_FALSE(option_get_bool("Use Learn"));
        EXPECT_EQ(learn_main.file, nullptr);
        for (int i = 0; i < LEARN_ELEMENTS; i++) ASSERT_EQ(learn_main.table[i], 0) << i;
        EXPECT_TRUE(learn_read_text(dir_ / "bad.finf") == c.text);
    }
}

TEST_F(LearnFiles, AFolderOrAReadOnlyFileIsRefusedAndLeftAlone) {
    fs::create_directory(dir_ / "folder.finf");
    use_main("folder.finf");
    EXPECT_FALSE(learn_settings.use_learn);
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.finf"));

    std::string text;
    for (int i = 0; i < LEARN_ELEMENTS; i++) text += "1,";
    learn_write_text(dir_ / "locked.finf", text);
    fs::permissions(dir_ / "locked.finf", fs::perms::owner_read);
    ASSERT_TRUE(dac_override(false));
    int probe = open((dir_ / "locked.finf").c_str(), O_WRONLY);
    if (probe >= 0) {
        close(probe);
        GTEST_SKIP() << "a read-only file is writable here";
    }
    use_main("locked.finf");
    EXPECT_FALSE(learn_settings.use_learn);
    EXPECT_EQ(learn_read_text(dir_ / "locked.finf"), text);
}

TEST_F(LearnFiles, AFailedWriteKeepsTheOldFile) {
    use_main("kept.finf");
    ASSERT_NE(learn_main.file, nullptr);
    learn_main.table[0] = 1.5;
    ASSERT_TRUE(write_information(&learn_main));
    std::string before = learn_read_text(dir_ / "kept.finf");
    learn_main.table[0] = 2.5;
    // The folder taken away: neither a new file nor the old one can be written.
    fs::path moved = dir_.string() + ".moved";
    fs::rename(dir_, moved);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(write_information(&learn_main));
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    fs::rename(moved, dir_);
    EXPECT_NE(out.find("info string learning file " + (dir_ / "kept.finf").string() + " not written, the old file is kept: "),
              std::string::npos) << out;
    EXPECT_EQ(learn_read_text(dir_ / "kept.finf"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(LearnFiles, OtherLibrariesGcvtTextIsReadToo) {
    // Another C library writes a trailing point and three exponent digits.
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"1.", 1}, {"-3.", -3}, {"2.5e-005", 2.5e-5}, {"1.e+020", 1e20}, {"-0.125", -0.125},
                          {"0.", 0}, {"-0", 0}, {".5", 0.5}};
    std::string text;
    for (const Case& c : cases) text += std::string(c.text) + ",";
    for (int i = (int)std::size(cases); i < LEARN_ELEMENTS; i++) text += "0,";
    learn_write_text(dir_ / "other.finf", text);
    use_main("other.finf");
    ASSERT_TRUE(learn_settings.use_learn);
    // The first elements of the file are [0][0][c][0] for c = 0, 1, ...
    for (int i = 0; i < (int)std::size(cases); i++) {
        EXPECT_EQ(learn_main.table[learn_index(0, 0, i, 0)], cases[i].value) << cases[i].text;
    }
}

TEST_F(LearnFiles, AReadOnlyFolderHasTheFileRewrittenInPlace) {
    use_main("inplace.finf");
    ASSERT_NE(learn_main.file, nullptr);
    fs::path path = dir_ / "inplace.finf";
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    if (!close_folder()) GTEST_SKIP() << "a folder with mode 0555 still takes new files here";
    // First a text longer than the old one, then a shorter one: the file grows
    // and is cut back, each time to exactly the new table.
    struct Case {
        const char* what;
        double value;  // every element
    };
    const Case cases[] = {{"a longer text", 1.0 / 3}, {"a shorter text", 0}, {"a longer one again", -2.5}};
    std::vector<char> expected(learn_text_bound());
    std::string said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < LEARN_ELEMENTS; i++) learn_main.table[i] = c.value;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(write_information(&learn_main));
        fflush(stdout);
        said += testing::internal::GetCapturedStdout();
        size_t length = learn_format_table(learn_main.table, expected.data());
        std::string text = learn_read_text(path);
        EXPECT_EQ(text.size(), length);
        EXPECT_TRUE(text == std::string(expected.data(), length));
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_NE(learn_main.file, nullptr);
    }
    EXPECT_TRUE(dac_override(true));
    EXPECT_EQ(entries(dir_), 1);
    // Said once for the name, not at every write.
    const std::string line = "info string learning file " + path.string() + ": folder not writable, file rewritten in place\n";
    EXPECT_EQ(said, line);
}

TEST_F(LearnFiles, NoRoomForALongerTextInPlaceLeavesTheOldFile) {
    use_main("full.finf");
    ASSERT_NE(learn_main.file, nullptr);
    fs::path path = dir_ / "full.finf";
    std::string before = learn_read_text(path);
    if (!close_folder()) GTEST_SKIP() << "a folder with mode 0555 still takes new files here";
    for (int i = 0; i < LEARN_ELEMENTS; i++) learn_main.table[i] = 1.0 / 3;
    // No file of this process may grow past the old text: a full disk that binds root too.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = before.size();
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    testing::internal::CaptureStdout();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool written = write_information(&learn_main);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(written);
    EXPECT_NE(out.find("info string learning file " + path.string() + " not written, the old file is kept: "),
              std::string::npos) << out;
    EXPECT_TRUE(learn_read_text(path) == before);
}

TEST_F(LearnFiles, ALinkIsWrittenThroughToItsTarget) {
    fs::create_directory(dir_ / "shared");
    fs::create_directory(dir_ / "engine");
    std::string zeros = zero_table_text();
    learn_write_text(dir_ / "shared" / "target.finf", zeros);
    // A relative link, read from the link's folder and not the working one.
    fs::create_symlink("../shared/target.finf", dir_ / "engine" / "link.finf");
    use_main("engine/link.finf");
    ASSERT_NE(learn_main.file, nullptr);
    for (double value : {1.5, -0.25}) {
        learn_main.table[learn_index(0, 0, 0, 0)] = value;  // the file's first element
        ASSERT_TRUE(write_information(&learn_main));
        EXPECT_TRUE(fs::is_symlink(dir_ / "engine" / "link.finf"));
        EXPECT_EQ(fs::read_symlink(dir_ / "engine" / "link.finf"), "../shared/target.finf");
        std::string text = learn_read_text(dir_ / "shared" / "target.finf");
        EXPECT_EQ(text.substr(0, text.find(',')), value == 1.5 ? "1.5" : "-0.25");
        EXPECT_EQ(text.substr(text.find(',') + 1), zeros.substr(2));
        EXPECT_EQ(entries(dir_ / "engine"), 1);
        EXPECT_EQ(entries(dir_ / "shared"), 1);
    }
}

TEST_F(LearnFiles, TheFpegFileMayNotBeTheMainFile) {
    learn_write_text(dir_ / "main.finf", zero_table_text());
    fs::create_symlink("main.finf", dir_ / "link.finf");
    fs::create_hard_link(dir_ / "main.finf", dir_ / "hard.finf");
    struct Case {
        const char* fpeg;
        bool same;
    };
    const Case cases[] = {{"main.finf", true}, {"./main.finf", true}, {"link.finf", true},
                          {"hard.finf", true}, {"other.finf", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fpeg);
        learn_test_reset();
        fs::path fpeg = dir_.string() + "/" + c.fpeg;
        option_set("Information File", (dir_ / "main.finf").c_str());
        option_set("Information File FPEG", fpeg.c_str());
        option_set("Use Learn", "true");
        option_set("Use FPEG Learn", "true");
        learn_fpeg.table[7] = 3;
        testing::internal::CaptureStdout();
        learn_parameter_and_read_file();
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(learn_settings.use_learn);
        EXPECT_NE(learn_main.file, nullptr);
        EXPECT_EQ(learn_settings.use_fpeg_learn, !c.same);
        EXPECT_EQ(option_get_bool("Use FPEG Learn"), !c.same);
        EXPECT_EQ(learn_fpeg.file == nullptr, c.same);
        EXPECT_EQ(learn_fpeg.table[7], 0);
        std::string line = "info string learning file " + fpeg.string() + " is the Information File too, FPEG learning is off";
        EXPECT_EQ(out.find(line) != std::string::npos, c.same) << out;
    }
}

TEST_F(LearnFiles, AFileWithoutCommasIsRefusedAtItsFirstElement) {
    const size_t size = 8u << 20;
    learn_write_text(dir_ / "digits.finf", std::string(size, '7'));
    long read_before = bytes_read();
    testing::internal::CaptureStdout();
    use_main("digits.finf");
    fflush(stdout);
    long read = bytes_read() - read_before;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(learn_settings.use_learn);
    EXPECT_EQ(learn_main.file, nullptr);
    EXPECT_NE(out.find("info string learning file " + (dir_ / "digits.finf").string() + ": element 1 is not a number"),
              std::string::npos) << out;
    if (read_before >= 0) {
        printf("a file of %zu bytes without commas: %ld bytes read before it was refused\n", size, read);
        EXPECT_LT(read, (long)size / 2);
    }
}

TEST_F(LearnFiles, ADanglingLinkIsFollowedToItsTarget) {
    // Links in engine/ that end at shared/new.finf, which does not exist yet.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in engine/, link text
    };
    const std::string absolute = (dir_ / "shared" / "new.finf").string();
    const Case cases[] = {
        {"a relative link", {{"link.finf", "../shared/new.finf"}}},
        {"a chain of two links", {{"link.finf", "hop.finf"}, {"hop.finf", "../shared/new.finf"}}},
        {"an absolute link", {{"link.finf", absolute}}},
    };
    const std::string zeros = zero_table_text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        learn_test_reset();
        fs::remove_all(dir_ / "engine");
        fs::remove_all(dir_ / "shared");
        fs::create_directory(dir_ / "shared");
        fs::create_directory(dir_ / "engine");
        for (const auto& [name, text] : c.links) fs::create_symlink(text, dir_ / "engine" / name);
        auto links_stay = [&]() {
            for (const auto& [name, text] : c.links) {
                EXPECT_TRUE(fs::is_symlink(dir_ / "engine" / name)) << name;
                EXPECT_EQ(fs::read_symlink(dir_ / "engine" / name).string(), text);
            }
            EXPECT_EQ(entries(dir_ / "engine"), (long)c.links.size());
            EXPECT_EQ(entries(dir_ / "shared"), 1);
        };

        // Made at the target when the file is first read.
        use_main("engine/link.finf");
        ASSERT_NE(learn_main.file, nullptr);
        EXPECT_TRUE(learn_settings.use_learn);
        EXPECT_TRUE(learn_read_text(dir_ / "shared" / "new.finf") == zeros);
        links_stay();

        // Made again when the target has gone by the time the table is written.
        fs::remove(dir_ / "shared" / "new.finf");
        learn_main.table[learn_index(0, 0, 0, 0)] = 2.5;  // the file's first element
        ASSERT_TRUE(write_information(&learn_main));
        EXPECT_TRUE(learn_read_text(dir_ / "shared" / "new.finf") == "2.5" + zeros.substr(1));
        links_stay();
    }
}

TEST_F(LearnFiles, ALinkLoopIsRefusedAndLeftAlone) {
    fs::create_symlink("b.finf", dir_ / "a.finf");
    fs::create_symlink("a.finf", dir_ / "b.finf");
    testing::internal::CaptureStdout();
    use_main("a.finf");
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(learn_settings.use_learn);
    EXPECT_NE(out.find("info string learning file " + (dir_ / "a.finf").string()), std::string::npos) << out;
    EXPECT_TRUE(fs::is_symlink(dir_ / "a.finf"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "b.finf"));
    EXPECT_EQ(entries(dir_), 2);
}

// What a lost game's learning meets in the file it was read from, and what it
// leaves there and in memory.
TEST_F(LearnFiles, LearningIsAddedToWhatTheFileHoldsNow) {
    struct Case {
        const char* what;
        int change;  // what happened to the file since it was read
        bool in_use;
        const char* said;  // part of the info string line, or ""
    };
    enum { UNTOUCHED, OTHER_PROGRAM, REMOVED, DAMAGED };
    const Case cases[] = {
        {"nobody else wrote it", UNTOUCHED, true, ""},
        {"another program learned into it", OTHER_PROGRAM, true, ""},
        {"it was removed", REMOVED, true, ""},
        {"it was damaged", DAMAGED, true, "is no whole table any more: this program's table is written over it"},
        {"learning off", OTHER_PROGRAM, false, ""},
    };
    std::mt19937_64 rng(23);
    // Sparse values: this program's table, another program's and this game's increments.
    std::vector<double> own(LEARN_ELEMENTS), other(LEARN_ELEMENTS), increments(LEARN_ELEMENTS);
    for (int i = 0; i < LEARN_ELEMENTS; i++) {
        own[i] = rng() % 5 == 0 ? (double)(int)(rng() % 1000) / 7 : 0;
        other[i] = rng() % 5 == 0 ? (double)(int)(rng() % 1000) / 9 : 0;
        increments[i] = rng() % 7 == 0 ? (double)(int)(rng() % 1000) / 11 : 0;
    }
    const double step = -0.375;
    std::vector<char> text(learn_text_bound());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        learn_test_reset();
        fs::remove(dir_ / "add.finf");
        use_main("add.finf");
        ASSERT_NE(learn_main.file, nullptr);
        std::copy(own.begin(), own.end(), learn_main.table);
        ASSERT_TRUE(write_information(&learn_main));
        fs::path path = dir_ / "add.finf";
        fs::path aside = dir_ / "aside";
        if (c.change == OTHER_PROGRAM) {
            // Written as a program does it: a new file renamed over the old one.
            size_t length = learn_format_table(other.data(), text.data());
            learn_write_text(aside, std::string(text.data(), length));
            fs::rename(aside, path);
        } else if (c.change == REMOVED) {
            fs::remove(path);
        } else if (c.change == DAMAGED) {
            learn_write_text(aside, std::string(1300000, ','));
            fs::rename(aside, path);
        }
        if (!c.in_use) learn_close_files();
        std::string before = fs::exists(path) ? learn_read_text(path) : "";

        testing::internal::CaptureStdout();
        bool written = learn_add_to_file(&learn_main, increments.data(), step);
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(written, c.in_use);
        if (*c.said != '\0') {
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }

        const std::vector<double>& base = c.change == OTHER_PROGRAM && c.in_use ? other : own;
        std::vector<double> want(LEARN_ELEMENTS);
        for (int i = 0; i < LEARN_ELEMENTS; i++) want[i] = increments[i] != 0 ? base[i] + step * increments[i] : base[i];
        // The table in memory takes the new values.
        for (int i = 0; i < LEARN_ELEMENTS; i++) ASSERT_EQ(learn_main.table[i], want[i]) << "index " << i;
        if (!c.in_use) {
            // A file not in use is not touched.
            EXPECT_TRUE(learn_read_text(path) == before);
            continue;
        }
        std::string now = learn_read_text(path);
        std::vector<double> got(LEARN_ELEMENTS);
        ASSERT_TRUE(learn_parse_table(now.data(), now.size(), got.data()));
        for (int i = 0; i < LEARN_ELEMENTS; i++) ASSERT_EQ(got[i], want[i]) << "index " << i;
        EXPECT_EQ(entries(dir_), 1);
    }
}

namespace {

// The file opened and locked as another program would hold it.
int lock_as_another_program(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Long enough for a waiter that should not wait to have gone on; a waiter
// that should wait waits however long this is.
constexpr auto WAIT_A_MOMENT = std::chrono::milliseconds(150);

}  // namespace

// Locks between programs, with a thread of the test as the other program.
class LearnFileLock : public LearnFiles {};

TEST_F(LearnFileLock, AWriterWaitsAndThenLocksTheFileTheNameStandsFor) {
    struct Case {
        const char* what;
        int change;  // while the writer waits
        const char* found;  // what the writer reads in the file it holds; empty: no file
    };
    enum { LEFT, REPLACED, REMOVED };
    const Case cases[] = {{"left as it was", LEFT, "old"}, {"replaced by rename", REPLACED, "new"},
                          {"removed", REMOVED, ""}};
    fs::path path = dir_ / "shared.finf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        learn_write_text(path, "old");
        int held = lock_as_another_program(path);
        ASSERT_GE(held, 0);
        std::atomic<bool> done{false};
        PlatformFileLock got = {-1, false, 0};
        std::thread writer([&]() {
            got = platform_file_lock_path(path.c_str());
            done.store(true);
        });
        std::this_thread::sleep_for(WAIT_A_MOMENT);
        EXPECT_FALSE(done.load());
        if (c.change == REPLACED) {
            learn_write_text(dir_ / "new", "new");
            fs::rename(dir_ / "new", path);
        } else if (c.change == REMOVED) {
            fs::remove(path);
        }
        close(held);
        writer.join();
        if (*c.found == '\0') {
            EXPECT_EQ(got.fd, -1);
            EXPECT_EQ(got.error, ENOENT);
            continue;
        }
        ASSERT_GE(got.fd, 0);
        EXPECT_TRUE(got.locked);
        char text[8] = {};
        EXPECT_EQ(pread(got.fd, text, sizeof text - 1, 0), 3);
        EXPECT_STREQ(text, c.found);
        // Held: another program now waits for this one.
        int other = open(path.c_str(), O_RDONLY);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        platform_file_release(&got);
        EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
        close(other);
    }
}

TEST_F(LearnFileLock, AReaderWaitsWhileAWriterHoldsTheFile) {
    fs::path path = dir_ / "read.finf";
    learn_write_text(path, "1.5" + zero_table_text().substr(1));
    int held = lock_as_another_program(path);
    ASSERT_GE(held, 0);
    option_set("Information File", path.c_str());
    option_set("Use Learn", "true");
    std::atomic<bool> done{false};
    std::thread reader([&]() {
        learn_parameter_and_read_file();
        done.store(true);
    });
    std::this_thread::sleep_for(WAIT_A_MOMENT);
    EXPECT_FALSE(done.load());
    close(held);
    reader.join();
    EXPECT_TRUE(learn_settings.use_learn);
    EXPECT_EQ(learn_main.table[learn_index(0, 0, 0, 0)], 1.5);
}
