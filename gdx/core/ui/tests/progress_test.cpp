/*
 * Runs the two progress windows with real timers and replaces the operations behind
 * Frm_ProgressBar by callbacks. The stop context and the callbacks are set before Load(); Cancel
 * or a close from outside then leads to StopOperation, and its return value decides whether an
 * error box follows. The timed waits spin the event loop, without which no timer tick would
 * arrive.
 */
#include "gdx/core/ui/progress.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gdx/core/settings.h"
#include "gdx/core/ui/tests/support.h"
#include "testing/qtest_main.h"

using namespace gdx;

class ProgressTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ResetContext(); }

    void theBarCreepsToTheNextHoldPointAndStops() {
        Frm_ProgressBar bar;
        bar.i_stopcontext = CTX_Backup;
        bar.Load();
        QCOMPARE(bar.Interval(), 10);
        bar.Progress(68);
        // The bar counts in hundredths of a percent: 68 becomes 6800, and creeping ends one
        // percent further on, at the hold point 6900.
        QCOMPARE(bar.Value(), 6800);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.TimerActive(), 20000);
        QCOMPARE(bar.Value(), 6900);
        bar.Progress(98);  // exactly a hold point: no creeping
        QTRY_VERIFY_WITH_TIMEOUT(!bar.TimerActive(), 1000);
        QCOMPARE(bar.Value(), 9800);
    }

    void anUploadHasNoCancel() {
        for (std::int16_t ctx : {CTX_Upload, CTX_UploadCfg}) {
            Frm_ProgressBar bar;
            bar.i_stopcontext = ctx;
            bar.Load();
            bar.show();
            QVERIFY(!bar.findChild<QPushButton*>("cmd_Cancel")->isVisible());
            QCOMPARE(bar.windowTitle(), QString("APPID_COMMON_UPLOAD"));
        }
    }

    void cancelStopsTheBackupOnce() {
        Frm_ProgressBar bar;
        bar.i_stopcontext = CTX_Backup;
        std::vector<std::int16_t> stops;
        bar.StopOperation = [&](std::int16_t c) {
            stops.push_back(c);
            return 0;
        };
        QSignalSpy info(&bar, &Frm_ProgressBar::InfoMessage);
        QSignalSpy cancelled(&bar, &Frm_ProgressBar::BackupCancelled);
        bar.Load();
        bar.show();
        bar.findChild<QPushButton*>("cmd_Cancel")->click();
        // Cancel also hides the window, and a backup window closed from outside stops the backup
        // too; one entry shows that the two paths do not both fire.
        QCOMPARE(stops, std::vector<std::int16_t>{CTX_Backup});
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(info.count(), 1);
        QVERIFY(bar.isHidden());
    }

    void aFailedStopIsShownAfterTheWindowCloses() {
        test::ModalAnswerer boxes;
        Frm_ProgressBar bar;
        bar.i_stopcontext = CTX_Archive;
        // Takes the wait out of stopping an archive, so the test does not spend time on it.
        bar.ArchiveStopWait = std::chrono::milliseconds(0);
        std::vector<std::int16_t> stops;
        bar.StopOperation = [&](std::int16_t c) {
            stops.push_back(c);
            // Makes the stop fail, where the 0 in the test above means success. ArchiveCancelled
            // is still expected once.
            return -115;
        };
        bar.ErrorText = [](std::int32_t) { return QString("Communication Failure. (QVL)"); };
        QSignalSpy archive(&bar, &Frm_ProgressBar::ArchiveCancelled);
        bar.Load();
        bar.show();
        bar.findChild<QPushButton*>("cmd_Cancel")->click();
        QCOMPARE(stops, std::vector<std::int16_t>{CTX_Backup});  // through the backup context
        QCOMPARE(archive.count(), 1);
        QCOMPARE(boxes.texts, std::vector<QString>{
                                  "APPID_STOPOPERATION_FAILED\r\nCommunication Failure. (QVL)"});
    }

    void aBackupWindowClosedFromOutsideStopsTheBackup() {
        Frm_ProgressBar bar;
        bar.i_stopcontext = CTX_Backup;
        int stops = 0;
        bar.StopOperation = [&](std::int16_t) { return ++stops, 0; };
        bar.Load();
        bar.show();
        bar.close();
        QCOMPARE(stops, 1);

        Frm_ProgressBar done;
        done.i_stopcontext = CTX_Backup;
        done.StopOperation = [&](std::int16_t) { return ++stops, 0; };
        done.Load();
        done.Completed();
        // Still the 1 from the first window: Completed() ends this one without a stop, although
        // its context is the same.
        QCOMPARE(stops, 1);
    }

    void theHartArchiveTickFollowsTheChannelAndNeverReachesZero() {
        Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
        Ctx().o_AppSettings->NumberOfFrames(11);
        // A larger query length means a shorter tick, and 1000 ends at 10 rather than at 0, which
        // would make the timer fire without pause.
        const std::tuple<int, int> cases[] = {{20, 65}, {1000, 10}};  // Q → interval with 11 frames
        for (const auto& [q, interval] : cases) {
            Frm_ProgressBar bar;
            bar.i_stopcontext = CTX_Archive;
            bar.Protocol = "HART";
            // The copy is needed because C++17 does not let a lambda capture a structured binding
            // by name.
            bar.QueryLength = [q = q] { return q; };
            bar.Load();
            QCOMPARE(bar.Interval(), interval);
        }
    }

    void theTimeBasedBarStartsOver() {
        frm_ProgressBarTimebased wait;
        wait.s_InitProgress(1, "Reading");
        QCOMPARE(wait.Maximum(), 10);
        QCOMPARE(wait.findChild<QLabel*>("lbl_OperationStatus")->text(),
                 QString("Reading... APPID_MDIFRM_PLEASEWAIT"));
        wait.show();
        QTRY_VERIFY_WITH_TIMEOUT(wait.Value() == 10, 10000);
        // Waiting for 10 first matters: 1 can also occur on the way up, and only after the maximum
        // does it prove a restart.
        QTRY_VERIFY_WITH_TIMEOUT(wait.Value() == 1, 10000);
        wait.s_Done();
        QVERIFY(wait.isHidden());
    }
};

HV_QTEST_MAIN(ProgressTest)
#include "progress_test.moc"
