#include "servers/framework/debug_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "testing/root.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadLines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The text part of a line, after "yyyy-mm-dd hh:mm:ss: ".
std::string TextOf(const std::string& line) {
    static const std::regex stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: ");
    std::smatch m;
    if (!std::regex_search(line, m, stamp)) return "<no stamp: " + line + ">";
    return m.suffix();
}

fs::path LogPath(const char* name) {
    return hv::testing::Root() / "logs" / name;
}

TEST(DebugLog, LevelsDecideWhatIsWritten) {
    CDebug log;
    const fs::path path = LogPath("lg_debug.log");
    ASSERT_TRUE(log.Open(path.c_str(), 1, false));
    EXPECT_TRUE(log.Write("kept 100% as it is: %s %d %n", 1));
    EXPECT_FALSE(log.Write("too detailed", 2));
    log.Close();
    EXPECT_FALSE(log.Write("after close", 1));
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(TextOf(lines[0]), "************ Start ******************");
    EXPECT_EQ(TextOf(lines[1]), "kept 100% as it is: %s %d %n");
    EXPECT_EQ(TextOf(lines[2]), "************ Stop ******************");

    CDebug closed;
    EXPECT_FALSE(closed.Open(LogPath("never.log").c_str(), 0, false));
    EXPECT_FALSE(fs::exists(LogPath("never.log")));
    EXPECT_FALSE(closed.Write("nothing", 0));
    EXPECT_FALSE(closed.Write("nothing", 1));

    // Appending keeps what was there; emptying does not.
    CDebug again;
    ASSERT_TRUE(again.Open(path.c_str(), 3, true));
    again.Write("third", 3);
    again.Close();
    EXPECT_EQ(ReadLines(path).size(), 6u);
    CDebug fresh;
    ASSERT_TRUE(fresh.Open(path.c_str(), 3, false));
    fresh.Close();
    EXPECT_EQ(ReadLines(path).size(), 2u);
}

TEST(DebugLog, RotatesPastTheSizeLimit) {
    CDebug log;
    const fs::path path = LogPath("loopgateError.log");
    ASSERT_TRUE(log.Open(path.c_str(), 1, false, 1000));
    int written = 0;
    std::vector<std::string> before;
    while (!fs::exists(LogPath("loopgateError_Old.log")) && written < 200) {
        ASSERT_TRUE(log.Write(("line " + std::to_string(written)).c_str(), 1));
        ++written;
        if (!fs::exists(LogPath("loopgateError_Old.log"))) before = ReadLines(path);
    }
    ASSERT_TRUE(fs::exists(LogPath("loopgateError_Old.log")));
    // The old content moved whole; the new file begins with its own line, then the line that
    // came in.
    EXPECT_EQ(ReadLines(LogPath("loopgateError_Old.log")), before);
    EXPECT_GT(fs::file_size(LogPath("loopgateError_Old.log")), 1000u);
    const auto now = ReadLines(path);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(TextOf(now[0]), "************ New file created ************");
    EXPECT_EQ(TextOf(now[1]), "line " + std::to_string(written - 1));
}

TEST(DebugLog, OldFileNameStaysBesideTheLog) {
    const struct {
        const char* path;
        const char* old;
    } cases[] = {{"/x/lg_debug.log", "/x/lg_debug_Old.log"},
                 {"/x/LG.LOG", "/x/LG_Old.log"},
                 {"/x/abc", "/x/abc_Old.log"},
                 {"/x/trace.txt", "/x/trace.txt_Old.log"}};
    for (const auto& c : cases) EXPECT_EQ(CDebug::OldFilePath(c.path), c.old) << c.path;
}

TEST(DebugLog, ConsoleOnlyAndLevels) {
    CDebug log;
    EXPECT_FALSE(log.StartConsole(0));
    EXPECT_FALSE(log.Write("nowhere", 1));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(log.StartConsole(1));
    EXPECT_TRUE(log.Write("to the console", 1));
    EXPECT_FALSE(log.Write("level 2", 2));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": Started console\n"), std::string::npos);
    EXPECT_NE(err.find(": to the console\n"), std::string::npos);
    EXPECT_EQ(err.find("level 2"), std::string::npos);
}

TEST(DebugLog, LinesOfThreadsNeverMix) {
    CDebug log;
    const fs::path path = LogPath("threads.log");
    ASSERT_TRUE(log.Open(path.c_str(), 1, false, 4000));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::string text =
                "thread " + std::to_string(t) + " " + std::string(40, 'a' + static_cast<char>(t));
            for (int i = 0; i < 200; ++i) log.Write(text.c_str(), 1);
        });
    for (auto& th : threads) th.join();
    log.Close();
    static const std::regex whole("^thread ([0-3]) (a{40}|b{40}|c{40}|d{40})$|^\\*{12} .*\\*+$");
    for (const fs::path& p : {path, LogPath("threads_Old.log")})
        for (const std::string& line : ReadLines(p))
            EXPECT_TRUE(std::regex_match(TextOf(line), whole)) << line;
}

// Lines are committed to disk on the log's own thread: each is in the file when Write returns,
// and a log moved to another file, or ended, with commits still pending keeps every line.
TEST(DebugLog, EachLineIsInTheFileAtOnceAndSurvivesAMoveToAnotherFile) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const fs::path first = LogPath("first.log"), second = LogPath("second.log");
        {
            CDebug log;
            ASSERT_TRUE(log.Open(first.c_str(), 1, false));
            ASSERT_TRUE(log.Write("one", 1));
            auto lines = ReadLines(first);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(TextOf(lines[1]), "one");
            ASSERT_TRUE(log.Open(second.c_str(), 1, false));
            ASSERT_TRUE(log.Write("two", 1));
        }
        const auto a = ReadLines(first), b = ReadLines(second);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(TextOf(b[1]), "two");
    }
}

// A start's banner alone is left to the next line's commit: the log's commit thread (and its
// sync to disk) comes with the first line that asks for it.
TEST(DebugLog, TheStartLineWaitsForTheFirstLinesCommit) {
    const auto threads = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& t : fs::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    const fs::path path = LogPath("banner.log");
    CDebug log;
    const size_t before = threads();
    ASSERT_TRUE(log.Open(path.c_str(), 1, false));
    EXPECT_EQ(threads(), before);
    ASSERT_EQ(ReadLines(path).size(), 1u);  // in the file all the same
    ASSERT_TRUE(log.Write("first", 1));
    EXPECT_EQ(threads(), before + 1);
    log.Close();
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(TextOf(lines[1]), "first");
}

}  // namespace
