/*
 * Drives the communication log window with hand-made lines and then against a running server. The
 * helpers at the top read the window's list back and answer its modal dialogs, so a click that
 * opens a dialog can run unattended. The first fixture calls s_WriteLog itself. The second routes
 * the context's WriteCommLog callback into the window and reads a register to cause traffic. Saved
 * and recorded files are compared byte for byte with the list, so the log is stopped first to keep
 * the list still.
 */
#include "gdx/reports/logs/commlog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/reports/logs/tests/support.h"
#include "platform/forms/wait.h"

namespace gdx::logs {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that the "\r\n" line ends reach the comparison untouched. A file that cannot
// be opened gives an empty string, the same as an empty file, so compare only with text that is
// not empty.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finds the list by its object name; renaming the widget makes findChild return null and breaks
// the tests that use this.
std::vector<std::string> ListLines(frm_CommLog& w) {
    auto* list = w.findChild<QListWidget*>("lst_CommLog");
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

// Answers the save dialog with `path` (its title into `title`), and every other modal window
// with its first button.
gdx::test::ModalAnswerer SaveAs(const fs::path& path, QString* title = nullptr) {
    // The path is copied into the handler, but the title is only pointed to, so the caller's
    // QString must outlive the answerer.
    return gdx::test::ModalAnswerer([path, title](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            if (title) *title = dlg->windowTitle();
            gdx::test::AnswerFileDialog(dlg, QString::fromStdString(path.string()));
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // button() returns null for a button the box lacks, so a message box met here must
            // have an Ok button.
            box->button(QMessageBox::Ok)->click();
        } else {
            w->close();
        }
    });
}

class CommLogWindow : public gdx_test::Model {
protected:
    void SetUp() override {
        test::MakeApplication();
        Model::SetUp();
    }
    // The session takes the user by move, so a test calls this once. Servers and session are in
    // place before the window is built, because the window looks at the servers as it loads.
    void Load(const std::vector<gdx::t_Server>& servers) {
        Servers(servers);
        gdx::SetSession(std::move(user));
        window = std::make_unique<frm_CommLog>();
    }
    void TearDown() override {
        // The window goes first, while the model it was built on still stands.
        window.reset();
        Model::TearDown();
    }
    std::unique_ptr<frm_CommLog> window;
};

TEST_F(CommLogWindow, KeepsAboutAThousandLinesAndFeedsTheIndicatorFromResponses) {
    Load({});
    // 998 lines and then 10 make 1008, which are all kept. The next 10 push out the 10 oldest, so
    // the count is 1008 again.
    std::vector<std::string> batch(998, "10:00:00.000  Q OK 02 80 00 00 82");
    window->s_WriteLog(batch);
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("10:00:01.00" + std::to_string(i) + "  Q OK 02");
    window->s_WriteLog(ten);
    EXPECT_EQ(ListLines(*window).size(), 1008u);
    window->s_WriteLog(ten);
    const auto lines = ListLines(*window);
    ASSERT_EQ(lines.size(), 1008u);
    EXPECT_EQ(lines.back(), ten.back());
    // After the trim, 988 lines of the first batch stand at 0 to 987 and the two tens at 988 to
    // 1007. Index 987 is therefore the last line of the first batch. The current row follows the
    // newest line.
    EXPECT_EQ(lines[1008 - 21], batch.front());
    EXPECT_EQ(window->findChild<QListWidget*>("lst_CommLog")->currentRow(), 1007);

    auto* quality = window->findChild<CommQualityIndicator*>("Cql_CommLog");
    // The lines so far were all queries, and those do not count toward quality.
    EXPECT_EQ(quality->Good() + quality->Bad(), 0);
    // Of these three, "oK" counts as good whatever its case, TIMEOUT counts as bad, and the query
    // counts as neither.
    window->s_WriteLog(
        {"10:00:02.000  R oK 06 80", "10:00:02.001  R TIMEOUT", "10:00:02.002  Q OK 02"});
    EXPECT_EQ(quality->Good(), 1);
    EXPECT_EQ(quality->Bad(), 1);

    // A line without its status loses neither itself nor the rest of its batch, and counts
    // toward no quality.
    window->findChild<QListWidget*>("lst_CommLog")->clear();
    const std::vector<std::string> broken{"10:00:03.000  R OK 06", "10:00:03.001  R",
                                          "10:00:03.002  R OK 06"};
    window->s_WriteLog(broken);
    EXPECT_EQ(ListLines(*window), broken);
    // One good response from before plus the two complete lines of this batch make 3; the line
    // with no status adds to neither count.
    EXPECT_EQ(quality->Good(), 3);
    EXPECT_EQ(quality->Bad(), 1);
}

TEST_F(CommLogWindow, WithoutALoneServerNothingStartsAndStartOrStopSayWhy) {
    // Both servers are enabled, so neither is the lone one whose log would start at load. The
    // protocol box still shows the first of them.
    Load({{"HART", "HART", "OrvikVessonic.loopgate", true, true},
          {"Modbus", "Modbus", "OrvikVessonic.busgate", true, true}});
    EXPECT_FALSE(window->LogRunning());
    EXPECT_EQ(window->findChild<QComboBox*>("cbo_Protocol")->currentText(), "HART");
    // Stopping when no log runs brings up the first message box.
    window->Cmd_StopLog_Click();
    ASSERT_EQ(boxes.size(), 1u);
    // Index -1 leaves no protocol chosen, so the start is refused with a second box.
    window->findChild<QComboBox*>("cbo_Protocol")->setCurrentIndex(-1);
    window->Cmd_StartLog_Click();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(window->LogRunning());
}

TEST_F(CommLogWindow, ARecordFileThatCannotBeWrittenIsReportedAndNothingStarts) {
    Load({{"HART", "HART", "OrvikVessonic.loopgate", true, true},
          {"Modbus", "Modbus", "OrvikVessonic.busgate", true, true}});
    window->s_WriteLog({"10:00:00.000  Q OK 02"});
    {
        // The parent folder does not exist, so the file cannot be opened. The line written before
        // shows whether the list survives the failure.
        auto answer = SaveAs(hv::testing::Root() / "no such folder" / "trace");
        window->Cmd_RecordLog_Click();
    }
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(window->RecordToFile());
    EXPECT_FALSE(window->LogRunning());
    // The list is cleared only once the file is open.
    EXPECT_EQ(ListLines(*window).size(), 1u);
    // A cancelled dialog is no error.
    {
        gdx::test::ModalAnswerer cancel([](QWidget* w) { w->close(); });
        window->Cmd_RecordLog_Click();
    }
    EXPECT_EQ(boxes.size(), 1u);
}

// The file part is cut at its first dot, so "trace.x.y" becomes "trace.log", while the dot in
// folder "a.d" is left alone. Both slash and backslash end the folder part, and an upper-case
// ".LOG" comes back in lower case.
TEST(CommLogFileName, TheFileNameEndsInLog) {
    struct Case {
        const char* chosen;
        const char* path;
    } cases[] = {
        {"/tmp/a/trace", "/tmp/a/trace.log"},         {"/tmp/a/trace.txt", "/tmp/a/trace.log"},
        {"/tmp/a/trace.x.y", "/tmp/a/trace.log"},     {"/tmp/a.d/trace", "/tmp/a.d/trace.log"},
        {"C:\\a.d\\trace.LOG", "C:\\a.d\\trace.log"},
    };
    for (const Case& c : cases) EXPECT_EQ(gfc_CommLogFileName(c.chosen), c.path) << c.chosen;
}

class CommLogTransmitter : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        test::MakeApplication();
        ModelEndToEnd::SetUp();
    }
    void TearDown() override {
        // The window is destroyed before the device, and both before the base fixture takes down
        // what they were built on.
        window.reset();
        d.reset();
        ModelEndToEnd::TearDown();
    }
    // Reads a register until the window shows a query and its response.
    void AwaitExchange() {
        // True once the list holds a good query and a good response, not necessarily of the same
        // exchange. The two leading spaces tie the match to the direction letter after the time.
        auto answered = [&] {
            bool q = false, r = false;
            for (const std::string& l : ListLines(*window)) {
                q = q || l.find("  Q OK ") != std::string::npos;
                r = r || l.find("  R OK ") != std::string::npos;
            }
            return q && r;
        };
        // Each round reads a register only to cause frames; its result is ignored. A failed
        // assertion leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
        // the test as well.
        ASSERT_EQ(hv::forms::WaitFor(
                      [&] {
                          if (answered()) return true;
                          hv::Variant v;
                          d->fl_GetSingleRegValue("Gauge-Damping", 0, v);
                          return answered();
                      },
                      std::chrono::seconds(60), &Ctx().gb_EndProgram),
                  hv::forms::WaitResult::Done);
    }
    std::unique_ptr<frm_CommLog> window;
};

TEST_F(CommLogTransmitter, ShowsRecordsSavesAndDecodesTheServersFrames) {
    ASSERT_NO_FATAL_FAILURE(Start());
    gdx::SetSession(std::move(user));
    // Set before the window exists, because its log starts while it loads. Lines that arrive while
    // there is no window are dropped by the null check.
    Ctx().Shell.WriteCommLog = [this](const std::vector<std::string>& l) {
        if (window) window->s_WriteLog(l);
    };
    // The one enabled server's log starts at load.
    window = std::make_unique<frm_CommLog>();
    ASSERT_TRUE(window->LogRunning());
    ASSERT_NO_FATAL_FAILURE(AwaitExchange());
    window->Cmd_StopLog_Click();
    ASSERT_FALSE(window->LogRunning());

    // The folder name has a dot and the file name has none, so the ".log" must be added to the
    // file part.
    const fs::path saved = hv::testing::Root() / "saved.d" / "frames";
    fs::create_directories(saved.parent_path());
    QString title;
    {
        auto answer = SaveAs(saved, &title);
        window->mnu_SaveAs_Click();
    }
    // Each file dialog is titled for what it does with the file.
    EXPECT_EQ(title, gdx::AppQ("APPID_FRMCOMMLOG_SAVEAS_DLG"));
    std::string expected;
    // Every line ends in "\r\n", the last one too.
    for (const std::string& l : ListLines(*window)) expected += l + "\r\n";
    EXPECT_EQ(ReadFile(saved.string() + ".log"), expected);

    // Record empties the list, logs again and writes each batch as it arrives.
    const fs::path recorded = hv::testing::Root() / "saved.d" / "trace.txt";
    {
        auto answer = SaveAs(recorded, &title);
        window->Cmd_RecordLog_Click();
    }
    EXPECT_EQ(title, gdx::AppQ("APPID_FRMLOG_SELECTLOGFILEDLG_SELECTFILETOLOG"));
    // The recording flag and the log go on together here, and the stop below ends both.
    ASSERT_TRUE(window->RecordToFile());
    ASSERT_TRUE(window->LogRunning());
    ASSERT_NO_FATAL_FAILURE(AwaitExchange());
    window->Cmd_StopLog_Click();
    EXPECT_FALSE(window->RecordToFile());
    expected.clear();
    // File and list agree because recording began with an empty list; this holds as long as the
    // list is too short to lose its oldest lines.
    for (const std::string& l : ListLines(*window)) expected += l + "\r\n";
    EXPECT_EQ(ReadFile(hv::testing::Root() / "saved.d" / "trace.log"), expected);

    // A response line decoded on a double-click.
    auto* list = window->findChild<QListWidget*>("lst_CommLog");
    // There is no break, so the last good response ends up as the current row, the one the
    // double-click handler decodes.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().contains("  R OK ")) list->setCurrentRow(i);
    gdx::test::ModalAnswerer boxes;
    window->lst_CommLog_DblClick();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains("Response OK")) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains("Checksum: ")) << boxes.texts[0].toStdString();
    // The decoder ends its text with these words when a frame is shorter than it claims, so their
    // absence shows that the frame was read through to its checksum.
    EXPECT_FALSE(boxes.texts[0].contains("Unable to parse")) << boxes.texts[0].toStdString();
}

}  // namespace
}  // namespace gdx::logs
