#include "tools/common/errhandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/qtest_main.h"
#include "testing/root.h"

using namespace hv::tools;
namespace fs = std::filesystem;

namespace {

struct Box {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int count = 0;
};

// Answers each box with OK and keeps what it showed.
Box Report(const std::string& object, const std::string& procedure, const std::string& description,
           std::int32_t number) {
    Box seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++seen.count;
            seen.text = box->text();
            seen.title = box->windowTitle();
            seen.icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(10);
    HandleError(object, procedure, description, number);
    return seen;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class ErrHandlerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        hv::testing::StageRoot();
        hv::tools::SetProgramTitle("savedscope");
    }

    // What the user reads: what failed, the cause in words, an action and the number; the
    // runtime's own wording and the tool's internals stay out.
    void boxSaysWhatWhyAndWhatToDo_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        const QString internal =
            "Cause: savedscope met an unexpected fault of its own.\r\nWhat you can do: Try again. "
            "If it happens again, give the number below and the diagnostic log "
            "(logs/savedscope.log) to the service desk.";
        QTest::newRow("runtime wording")
            << "Type mismatch" << 13
            << "savedscope could not complete the last action.\r\n\r\n" + internal + "\r\n\r\n[13]";
        QTest::newRow("missing file")
            << "File not found: /tmp/x/Tank1.bak" << 53
            << "savedscope could not complete the last action.\r\n\r\nCause: The file "
               "/tmp/x/Tank1.bak was not found.\r\nWhat you can do: Check the file's name and "
               "folder, then try again.\r\n\r\n[53]";
        QTest::newRow("own words, full disk")
            << "The settings could not be saved." << 61
            << "The settings could not be saved.\r\n\r\nCause: The disk is full.\r\nWhat you can "
               "do: Make room on the disk, then try again.\r\n\r\n[61]";
        QTest::newRow("no number")
            << "The plot could not be printed." << 0
            << "The plot could not be printed.\r\n\r\nCause: savedscope was given no cause for "
               "this error.\r\nWhat you can do: Try again. If it happens again, give the number "
               "below and the diagnostic log (logs/savedscope.log) to the service desk.\r\n\r\n[0]";
    }
    void boxSaysWhatWhyAndWhatToDo() {
        QFETCH(QString, description);
        QFETCH(int, number);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(
                     ToolErrorText("savedscope", description.toStdString(), number, {})),
                 expected);
    }

    // One modal box with the exclamation icon and the program's title; the procedure's name
    // is in the program's diagnostic log under the root, not in the box.
    void reportShowsOneBoxAndLogsWhereItHappened() {
        const Box box = Report("frmMain", "Form_Load", "Out of memory", 7);
        QCOMPARE(box.count, 1);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY(box.title.contains("savedscope"));
        QVERIFY2(box.text.contains("Cause: The computer ran out of memory."), qPrintable(box.text));
        for (const char* internal : {"Form_Load", "frmMain", "occured", "Error Number"})
            QVERIFY2(!box.text.contains(internal), internal);

        const std::string program = ProgramName();
        QCOMPARE(ToolLogFile(program), hv::testing::Root() / "logs" / (program + ".log"));
        const std::string log = Read(ToolLogFile(program));
        QVERIFY2(log.find("\t" + program + "\tV" + ProgramVersionText() +
                          "\tfrmMain.Form_Load: Out of memory [7]\n") != std::string::npos,
                 log.c_str());
    }

    // Without the language file the box still says what failed, why it cannot say more, and
    // where the service desk finds the rest.
    void withoutTheLanguageFileTheBoxSaysSo() {
        const fs::path csr = hv::testing::Root() / "shared" / "Application.csr";
        const fs::path kept = csr.string() + ".kept";
        fs::rename(csr, kept);
        const std::string text =
            ToolErrorText("savedscope", "The settings could not be saved.", 61, {});
        fs::rename(kept, csr);
        QCOMPARE(text,
                 "The settings could not be saved.\r\n\r\nCause: The texts that explain errors "
                 "could not be read from " +
                     csr.string() +
                     ".\r\nWhat you can do: Install the suite again. The diagnostic log "
                     "(logs/savedscope.log) names where this error happened.\r\n\r\n[61]");
    }

    // A log past its size is kept once as the old log and begun anew; a log that cannot be
    // written says so instead of throwing.
    void theLogRollsOverAndAnUnwritableOneIsSaidSo() {
        const fs::path log = ToolLogFile("rolling");
        fs::create_directories(log.parent_path());
        std::ofstream(log, std::ios::binary) << std::string(250001, 'x');
        QVERIFY(AppendToLog("rolling", "new line\n"));
        QCOMPARE(Read(log), std::string("new line\n"));
        QCOMPARE(fs::file_size(hv::testing::Root() / "logs" / "rolling_old.log"), 250001u);
        QVERIFY(AppendToLog("rolling", "second\n"));
        QCOMPARE(Read(log), std::string("new line\nsecond\n"));

        fs::create_directories(ToolLogFile("blocked"));  // a folder where the log would be
        QVERIFY(!AppendToLog("blocked", "lost\n"));
    }

    void fallbackText() {
        QCOMPARE(
            FallbackErrorText("x"),
            std::string("A serious error has occurred when logging the following "
                        "error:\r\n\r\n[x]\r\n\r\nPlease contact the development department."));
    }
};

HV_QTEST_MAIN(ErrHandlerTest)
#include "errhandler_test.moc"
