/*
 * Runs a `cls_ErrorLog` against real files below the test root and reads them back to check the
 * line format, the rollover, the levels and the behaviour on a failed write. The fixture owns its
 * own log object, apart from the one in the program's context, and points it at a known path
 * before the test body runs. `LogError` writes the line, keeps it as the last error and shows a
 * box unless its last argument is true, so the cases look at the file and at `boxes` together.
 */
#include "gdx/core/errorlog.h"

#include <filesystem>
#include <regex>

#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

namespace fs = std::filesystem;
using test::CoreTest;
using test::ReadFile;

class ErrorLog : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        log.Filename((hv::testing::Root() / "logs" / "gdx.log").string());
    }
    // Replaces the file with exactly the given number of bytes. Binary mode keeps the size exact,
    // and the x filler lets a case tell old content from new lines.
    void Fill(const fs::path& p, std::size_t bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    }
    cls_ErrorLog log;
};

TEST_F(ErrorLog, DefaultsToGdxLogInTheRootsLogsFolder) {
    EXPECT_EQ(cls_ErrorLog().Filename(), (hv::testing::Root() / "logs" / "gdx.log").string());
}

TEST_F(ErrorLog, WritesOneTabSeparatedLinePerErrorEndingInTabCrLf) {
    log.LogError("Frm_AppSettings", "cmd_DefaultMeasUnits_Click", "desc", "detail", -113, true);
    const std::string text = ReadFile(log.Filename());
    // The whole file must match, so a second line or a header would fail. "Anonymous" is the user
    // column before `Init` has set a name.
    const std::regex line(
        "[0-9]{2}-[A-Z][a-z]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\tgdx\tV[0-9.]+\tAnonymous\t"
        "\\(2\\)\tFrm_AppSettings\\.cmd_DefaultMeasUnits_Click: -113 detail\\[desc\\]\t\r\n");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_TRUE(boxes.empty());

    std::int32_t n = 0;
    std::string last;
    // The last error keeps the place, number and detail but leaves out the bracketed description
    // that the file line has.
    log.GetLastError(n, last);
    EXPECT_EQ(n, -113);
    EXPECT_EQ(last, "Frm_AppSettings.cmd_DefaultMeasUnits_Click: -113 detail");
}

TEST_F(ErrorLog, EmptyObjectNameLogsNAAndTheBoxHasNoPlace) {
    // An empty object name drops the procedure name too: both halves become N/A in the log, and
    // "ignored" appears nowhere in the box.
    log.LogError("", "ignored", "desc", "detail", 7, false);
    EXPECT_NE(ReadFile(log.Filename()).find("\tN/A.N/A: 7 detail[desc]\t\r\n"), std::string::npos);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.find("ignored"), std::string::npos);
}

TEST_F(ErrorLog, RollsOverOnlyPastTheLimitReplacingTheOldLog) {
    const fs::path file = log.Filename();
    const fs::path old = hv::testing::Root() / "logs" / "gdx_old.log";
    // The size is tested before the line is written. A file exactly at the limit is still appended
    // to, which takes it past the limit, so it is the next call that moves it away.
    Fill(file, kLogRolloverSize);
    log.LogError("a", "b", "c", "d", 1, true);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_GT(fs::file_size(file), kLogRolloverSize);

    // An old log already exists here, so the rollover has to replace it; a plain rename that
    // refuses an existing target would keep the small file and fail the size check.
    std::ofstream(old) << "earlier old log";
    log.LogError("a", "b", "c", "d", 2, true);
    EXPECT_GT(fs::file_size(old), kLogRolloverSize);
    EXPECT_EQ(ReadFile(file).find("xxx"), std::string::npos);
    EXPECT_NE(ReadFile(file).find("a.b: 2 d[c]"), std::string::npos);
}

TEST_F(ErrorLog, LevelsAndInit) {
    log.Init({.bAppend = false});
    EXPECT_FALSE(fs::exists(log.Filename()));  // priority 4 is above level 2

    // A level above the range is clamped to 15, and the current level follows the default. With
    // that, the line of `Init` is no longer filtered out.
    log.DefaultLogLevel(20);
    EXPECT_EQ(log.DefaultLogLevel(), 15);
    EXPECT_EQ(log.CurrentLogLevel(), 15);
    // An explicitly empty user leaves its column empty, hence the two tabs before "Init".
    log.Init({.sVer = "7.1", .sUser = ""});
    const std::string text = ReadFile(log.Filename());
    EXPECT_NE(text.find("\tgdx\tV7.1\t\tInit\t...Logging Initialized...\t\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(log.Display(), text);
}

TEST_F(ErrorLog, AnUnwritableLogLosesTheLineButReturns) {
    const fs::path dir = hv::testing::Root() / "a-folder";
    fs::create_directories(dir);
    // The path names an existing folder, so opening it as a file fails. The box must still come,
    // since the user would otherwise learn nothing of the error.
    log.Filename(dir.string());
    log.LogError("a", "b", "c", "d", 1, false);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(log.Display(), "");
}

}  // namespace
}  // namespace gdx
