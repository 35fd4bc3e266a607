// The crash dialog as the user sees it: its texts, the report's path cut into lines, and the
// count-down that closes it.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "testing/qtest_main.h"
#include "testing/screen_texts.h"
#include "tools/crashcatch/crash_dialog.h"
#include "tools/crashcatch/report.h"

using namespace hv::crashcatch;

namespace {

class NoUi : public Ui {
public:
    void MessageBox(const std::string&, const std::string&, BoxIcon) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void CrashDialog(const std::string&, const std::string&, const std::string&, int) override {}
};

}  // namespace

class CrashDialogTest : public QObject {
    Q_OBJECT
private slots:
    void theDialogSpeaksInWords() {
        CMainDlg dlg("Holvista/loopgate", "heading", "body", 0);
        dlg.show();
        const std::vector<std::string> keys = hv::testing::KeyLikeTexts(&dlg);
        // The message is the first text found; the test for empty keeps front() from being called
        // on an empty vector.
        QVERIFY2(keys.empty(), keys.empty() ? "" : keys.front().c_str());
    }

    void texts() {
        NoUi ui;
        ExceptionReport report(ui, "/x/bin/crashcatch");
        report.moduleName = "loopgate";
        report.applicationName = "Holvista/%1";
        report.dumpPath = "/d/loopgate.dmp";
        // 150 characters in all, which the body must cut into lines of 72, 72 and 6.
        report.archivePath = "/" + std::string(149, 'a');
        QCOMPARE(report.DialogTitle(), std::string("Holvista/loopgate"));
        QCOMPARE(report.DialogHeading(),
                 std::string("loopgate has encountered a problem and needs to close. We are sorry "
                             "for the inconvenience."));
        // Without an archive the dump is named.
        QVERIFY(report.DialogBody().ends_with("Error report has been saved as:\n/d/loopgate.dmp"));
        report.archiveMade = true;
        // The same report now names the archive, because archiveMade and not archivePath alone
        // decides which path is given.
        const std::string body = report.DialogBody();
        // The 10 skips "saved as:" and its line break, leaving just the wrapped path.
        const std::string tail = body.substr(body.find("saved as:\n") + 10);
        QCOMPARE(tail, report.archivePath.substr(0, 72) + "\n" + report.archivePath.substr(72, 72) +
                           "\n" + report.archivePath.substr(144));
    }

    // A timeout of 0 means no count-down. The wait is longer than one second, so a tick that
    // changed or closed the dialog would show.
    void noTimeoutKeepsClose() {
        CMainDlg dlg("t", "h", "b", 0);
        dlg.show();
        QCOMPARE(dlg.CloseButton()->text(), QString("Close"));
        QTest::qWait(1300);
        QVERIFY(dlg.isVisible());
        dlg.CloseButton()->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void countDownCloses() {
        CMainDlg dlg("Holvista/loopgate", "heading", "body", 2);
        QCOMPARE(dlg.windowTitle(), QString("Holvista/loopgate"));
        QCOMPARE(dlg.Heading()->text(), QString("heading"));
        QVERIFY(dlg.Heading()->font().bold());
        QCOMPARE(dlg.CloseButton()->text(), QString("Closing in 2 s"));
        QStringList seen;
        QTimer probe;
        // Samples the button every 50 ms and keeps a text when it differs from the last one, so
        // two seconds leave exactly two entries and no "Closing in 0 s".
        connect(&probe, &QTimer::timeout, [&] {
            if (seen.isEmpty() || seen.back() != dlg.CloseButton()->text())
                seen << dlg.CloseButton()->text();
        });
        probe.start(50);
        QElapsedTimer clock;
        clock.start();
        // This bound ends in reject, so a count-down that never closes the dialog fails the result
        // check below instead of blocking the run.
        QTimer::singleShot(60000, &dlg, [&] { dlg.reject(); });  // bound: never hang
        dlg.exec();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(clock.elapsed() >= 1500);
        QCOMPARE(seen, (QStringList{"Closing in 2 s", "Closing in 1 s"}));
    }
};

HV_QTEST_MAIN(CrashDialogTest)
#include "dialog_test.moc"
