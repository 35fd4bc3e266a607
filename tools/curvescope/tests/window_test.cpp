// curvescope's main window as a user sees it: a recording written by the chart's own writer
// opened from the command line and stepped through, damaged files refused while the window
// keeps what it showed, playback with smart fast forward, the peak table in each display
// unit, the amplitude range, the stored settings, the start-up check and the association,
// the extraction to text files and printing to a PDF read back by an independent reader.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <fstream>
#include <sstream>

#include "controls/vesselview/storeddlg.h"
#include "controls/vesselview/tests/echofile_fixture.h"
#include "platform/forms/placement.h"
#include "platform/storage/storage.h"
#include "testing/layout_check.h"
#include "testing/qtest_main.h"
#include "testing/screen_texts.h"
#include "textres/message.h"
#include "tools/common/errhandler.h"
#include "tools/common/registry.h"
#include "tools/common/tests/registry_values.h"
#include "tools/curvescope/fileinfo.h"
#include "tools/curvescope/frmabout.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/frmopenplot.h"
#include "tools/curvescope/frmsettings.h"
#include "tools/curvescope/modfile.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/tests/fixture.h"

using namespace curvescope;
using namespace curvescope_test;
using namespace tools_test;

namespace {

// Relative to HKEY_CURRENT_USER. Tests delete this whole key to stage a first start; a key that
// holds just PlayRate already counts as a later start, which is what init leaves behind.
const char* const kSettings = "Software\\Orvik\\curvescope\\Settings";

// Binary mode keeps CR LF pairs and every other byte as stored, so two results can be compared for
// an untouched file. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at CR LF, so a file ending in "a\r\nb\r\n" gives "a", "b" and an empty piece that is
// dropped, 2 lines in all. Just one empty piece goes: a blank line written before the end still
// counts. A missing file gives an empty list.
QStringList Lines(const fs::path& p) {
    QStringList lines = QString::fromStdString(ReadAll(p)).split("\r\n");
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// A surface echo that stays at 3 m, 1500 mV.
Surface Still(int) {
    return {3.0, 1500.0};
}
// One that moves 10 cm a frame.
Surface Moving(int k) {
    // k counts from 0 while the slider counts from 1, so slider position 2 shows k = 1 at 3.1 m
    // and position 5 shows 3.4 m.
    return {3.0 + 0.1 * k, 1500.0};
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration: initTestCase once, init before
// each test and each data row, and a slot ending in _data as the source of rows for the test of
// that name. The recordings are shared, and one test reads a file that an earlier one wrote, so
// the order of the slots matters.
class WindowTest : public QObject {
    Q_OBJECT

    static void Whole(QWidget* window) {
        // QVERIFY2 leaves this helper and not its caller: a cut-off text marks the test as failed,
        // yet the caller goes on with its next step. All the faults are joined into one message.
        const QStringList faults = hv::testing::CutOffTexts(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Set by initTestCase to "plots" under the staged root. Tests put their own recordings,
    // damaged copies and extracted text files next to the shared recording.
    fs::path folder_;
    // Both name the same file, tank.dat; the gauge and the data set number passed to Show tell the
    // movie from the snapshots.
    QString movie_, snapshot_;

    // A window that shows data set n of gauge in file, loaded as the open command does.
    std::unique_ptr<frmMain> Show(const QString& file, const QString& gauge = "Tank 1",
                                  qint32 n = 0) {
        // Form_Load with no file sets the window up without a dialog; the three members are then
        // filled by hand, as the open-plot dialog would leave them, and InitNewPlot reads them.
        // The chart holds the file open as long as the returned window lives, so a test that needs
        // the file free has to reset the pointer first.
        auto w = std::make_unique<frmMain>();
        w->Form_Load({});
        w->show();
        w->m_strDatFile = file;
        w->m_strGauge = gauge;
        w->m_lDataSet = n;
        // A check macro leaves with a plain return, which does not suit a function with a result,
        // so a failed load is just logged here and shows up in the caller's own checks.
        if (!w->InitNewPlot()) qWarning("data set not shown");
        return w;
    }
    // The four columns are name, level, distance and amplitude. Row 0 is the heading, so the first
    // peak line is row 1.
    static QStringList Row(const frmMain& w, int row) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) cells << w.Cell(row, c);
        return cells;
    }

private slots:
    // Every test starts from stored settings that are not a first start's.
    void init() {
        // Windows closed through ExitApplication store their settings, so what an earlier test
        // left must go before the one value is written back. Tests that want a first start delete
        // the key again themselves.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        WriteDword(HKEY_CURRENT_USER, kSettings, "PlayRate", 100);
    }

    void initTestCase() {
        hv::tools::SetProgramTitle(AppTitle());
        // Has to come before the folder is made, since it stages the root under which the folder
        // lies.
        StageShared();
        folder_ = hv::testing::Root() / "plots";
        fs::create_directories(folder_);
        const fs::path file = folder_ / "tank.dat";
        // Record gives the new data set's number, counted from 0 within its gauge, or -1 on
        // failure. The movie is therefore 0 and the snapshot 1 of "Tank 1", while the snapshot of
        // "Tank 2" starts at 0 again. The calls to Show and the keys such as "Tank 1:0" depend on
        // these numbers.
        QCOMPARE(Record(file, "Tank 1", "MOVIE", "Vorn 2A0 #3", "Filling", 5, Moving), 0);
        QCOMPARE(Record(file, "Tank 1", "SNAPSHOT", "Vorn 2A0 #3", "", 1, Still), 1);
        // FillFrame sets peaks, lines and zero reference here too, but this mask leaves them out
        // and adds the threshold curve. That gives a data set to check the window's disabled
        // layers with.
        QCOMPARE(Record(file, "Tank 2", "SNAPSHOT", "Brask", "one word", 1, Still,
                        OT_TANK_ECHO | OT_THRESH_CURVE | OT_THRESH_POINTS),
                 0);
        movie_ = snapshot_ = QString::fromStdString(file.string());
    }

    void theWindowSpeaksInWords() {
        frmMain w;
        w.Form_Load({});
        w.show();
        const std::vector<std::string> keys = hv::testing::KeyLikeTexts(&w);
        // The message picks front() just when there is an entry, as front() of an empty vector is
        // undefined.
        QVERIFY2(keys.empty(), keys.empty() ? "" : keys.front().c_str());
    }

    void aCommandLineFileThatIsMissingIsNamedInABox() {
        frmMain w;
        w.show();
        const QString missing = QString::fromStdString((hv::testing::Root() / "gone.dat").string());
        // Has to exist before the call that opens a box: the box runs its own event loop inside
        // Form_Load, and the answerer's timer fires in that loop. Created afterwards, it would
        // come too late, as the call would not return. The same order holds wherever a test
        // expects a box or dialog.
        Answerer answer(QMessageBox::Ok);
        w.Form_Load(missing);
        QCOMPARE(answer.texts.size(), 1);
        QVERIFY2(answer.texts[0].contains(missing), qPrintable(answer.texts[0]));
        // The refused name must not stay behind as the current file.
        QVERIFY(w.m_strDatFile.isEmpty());
    }

    void theCommandLineFileOpensAndItsFramesAreSteppedThrough() {
        frmMain w;
        w.show();
        {
            // The key names gauge "Tank 1", data set 0. The inner scope ends the answerer once the
            // file is loaded, so a box opened by the later steps would not be clicked away unseen.
            Answerer answer(QMessageBox::Ok, {}, "Tank 1:0");
            // Blanks and quotes around the path, as a command line may carry them, must be
            // stripped before the file is looked up.
            w.Form_Load("  \"" + movie_ + "\"  ");
            // The flag starts as true and is written just when the open-plot dialog is answered
            // with a data set, so this check also proves that the dialog came up. OK must be
            // disabled until something is chosen.
            QVERIFY(!answer.okBeforeChoice);
            QVERIFY2(answer.files.contains("tank.dat (bold)"), qPrintable(answer.files.join(",")));
            QCOMPARE(answer.dataSets.size(), 5);  // two gauges, three data sets
            // The tree is read from top to bottom, each gauge followed by its data sets: 0 is the
            // gauge, 1 the movie, 2 the snapshot recorded with an empty comment.
            QCOMPARE(answer.dataSets[0], QString("Tank 1 [Vorn 2A0 #3]"));
            QVERIFY2(answer.dataSets[1].endsWith(": Filling (5 frames)"),
                     qPrintable(answer.dataSets[1]));
            // Without a comment: its time alone, no colon before nothing.
            QVERIFY2(!answer.dataSets[2].trimmed().endsWith(':'), qPrintable(answer.dataSets[2]));
        }
        QCOMPARE(w.m_strDatFile, movie_);
        QCOMPARE(w.windowTitle(), QString("curvescope - Tank 1 [Vorn 2A0 #3]"));
        QCOMPARE(w.lblDevice->text(), QString("Tank 1 [Vorn 2A0 #3]"));
        QCOMPARE(w.lblDescription->text(), QString("Filling"));
        QVERIFY(w.lblDescription->isVisibleTo(&w));
        // The status text and the slider count frames from 1; the file's streams and FillFrame's k
        // count from 0.
        QCOMPARE(w.StatusText(), QString("Frame 1 / 5"));
        QVERIFY(w.btnPlay->isEnabled() && w.btnStop->isEnabled() && w.sliderPlot->isEnabled());
        QCOMPARE(w.sliderPlot->maximum(), 5);
        QVERIFY(w.mnuFileExtract->isEnabled() && w.cmdPrint->isEnabled());
        // A Vorn device names its line after the probe end.
        QCOMPARE(w.m_strDeviceType, QString("VRN"));
        QCOMPARE(w.chkMaxMeas->text(), QString("Probe End"));
        QCOMPARE(w.ctxPlot->VertLine(1)->Description, QString("Probe End"));
        // The layers follow the first frame's mask.
        for (QCheckBox* on : {w.chkEC, w.chkPrevEC, w.chkEP, w.chkMO, w.chkGeneralThresh,
                              w.chkATPCurve, w.chkZeroRef, w.chkHoldOff, w.chkMaxMeas})
            QVERIFY2(on->isEnabled() && on->isChecked(), qPrintable(on->objectName()));
        // What the recording does not hold is both disabled and unchecked, so an empty layer
        // cannot be switched on.
        for (QCheckBox* off : {w.chkFEA, w.chkInterfaceThresh, w.chkReferenceThresh})
            QVERIFY2(!off->isEnabled() && !off->isChecked(), qPrintable(off->objectName()));
        // The mask has threshold points and no threshold curve, so the points are drawn. Where
        // both are stored the curve takes their place, as the "Tank 2" snapshot shows.
        QVERIFY(w.ctxPlot->ThreshPoints()->Visible && !w.ctxPlot->ThreshCurve()->Visible);
        QVERIFY(!w.ctxPlot->HorizLine(1)->Visible && w.ctxPlot->HorizLine(0)->Visible);
        QCOMPARE(w.ctxPlot->ZeroRef(), 10.0);
        // Point 3 of frame k is 100 k + 3 - 12.5, here -9.5 with k = 0. The hundreds tell which
        // frame is on the chart, so later steps check one point to prove that the right frame was
        // read.
        QCOMPARE(w.ctxPlot->TankEcho()->GetAmpl(3), 3.0 - 12.5);
        // The chart's range follows the frame; the amplitudes get their headroom.
        QCOMPARE(w.ctxPlot->ZoomMinDist(), 0.5);
        QCOMPARE(w.ctxPlot->ZoomMaxDist(), 20.0);
        // The highest value in the frame is the surface peak's 1500 mV, and 1000 mV of headroom
        // make 2500. The 2000 mV maximum that FillFrame set does not decide it.
        QCOMPARE(w.ctxPlot->MaxAmpl(), 2500.0);

        // In order: the shown frame becomes a previous curve and a trail entry.
        w.sliderPlot->setValue(2);
        QCOMPARE(w.StatusText(), QString("Frame 2 / 5"));
        QCOMPARE(w.m_lCurrentFrame, 2);
        QCOMPARE(w.ctxPlot->TankEcho()->GetAmpl(3), 103.0 - 12.5);
        // ValidCurves counts the shown curve along with the previous ones, so 2 means one previous
        // curve, whereas the trail holds just the one earlier peak position.
        QCOMPARE(w.ctxPlot->TankEcho()->ValidCurves, short(2));
        QCOMPARE(w.ctxPlot->EchoPeaks()->TrailCount(), short(1));
        QCOMPARE(w.ctxPlot->EchoPeaks()->Peaks[0].PeakDist, 3.1);
        w.sliderPlot->setValue(3);
        QCOMPARE(w.ctxPlot->TankEcho()->ValidCurves, short(3));
        // A jump empties them first.
        w.sliderPlot->setValue(5);
        // Going from frame 3 to 5 leaves out frame 4. Kept history would draw the old curves and
        // the trail as if the frames followed each other, so one valid curve and an empty trail
        // remain.
        QCOMPARE(w.ctxPlot->TankEcho()->ValidCurves, short(1));
        QCOMPARE(w.ctxPlot->EchoPeaks()->TrailCount(), short(0));
        QCOMPARE(w.ctxPlot->TankEcho()->GetAmpl(0), 400.0 - 12.5);
        // Going back shows frame 1 again with its own peak, with k = 0 at 3.0 m.
        w.sliderPlot->setValue(1);
        QCOMPARE(w.StatusText(), QString("Frame 1 / 5"));
        QCOMPARE(w.ctxPlot->EchoPeaks()->Peaks[0].PeakDist, 3.0);
    }

    void aSnapshotAndTheThresholdCurveOfAnotherFamily() {
        auto w = Show(snapshot_, "Tank 2", 0);
        QVERIFY(w->StatusText().startsWith("Snapshot "));
        QVERIFY(!w->btnPlay->isEnabled() && !w->btnStop->isEnabled() &&
                !w->sliderPlot->isEnabled());
        QVERIFY(!w->lblDescription->isVisibleTo(w.get()) || w->lblDescription->text() != "");
        // One word is no family: the default one, and its tank bottom.
        QCOMPARE(w->m_strDeviceType, QString("KLT"));
        QCOMPARE(w->chkMaxMeas->text(), QString("Tank Bottom"));
        // Curve and points stored: the curve shows, the points hide.
        QVERIFY(w->m_bThreshCurve && w->chkATPCurve->isChecked());
        // With both stored in the mask, the two would draw the same threshold twice; the one check
        // box then stands for the curve.
        QVERIFY(w->ctxPlot->ThreshCurve()->Visible && !w->ctxPlot->ThreshPoints()->Visible);
        // Without a zero reference every level is "N/A".
        QCOMPARE(w->ctxPlot->ZeroRef(), -1.0);
        QVERIFY(!w->chkZeroRef->isEnabled());
        QVERIFY(!w->chkEP->isEnabled());
        // The table is rebuilt even when the data set has no peaks, so rows of an earlier data set
        // cannot stay.
        QCOMPARE(w->flxEPTable->rowCount(), 1);  // no peaks in the mask: header only
    }

    void aDamagedFileIsRefusedAndTheWindowKeepsWhatItShowed() {
        auto w = Show(movie_);
        w->sliderPlot->setValue(3);
        const QString title = w->windowTitle();
        // Read while the window has the file open. The first third of these bytes gives a file
        // that starts like a recording but lacks most of its content; the other two cases have no
        // valid start at all.
        const std::string whole = ReadAll(movie_.toStdString());
        struct Case {
            const char* name;
            std::string content;
        } cases[] = {{"truncated.dat", whole.substr(0, whole.size() / 3)},
                     {"garbage.dat", std::string(4096, 'x')},
                     {"empty.dat", std::string()}};
        for (const Case& c : cases) {
            const fs::path bad = folder_ / c.name;
            // The temporary stream is closed at the end of this statement, so the content is on
            // disk before InitNewPlot opens the file.
            std::ofstream(bad, std::ios::binary) << c.content;
            Answerer answer;
            w->m_strDatFile = QString::fromStdString(bad.string());
            w->m_strGauge = "Tank 1";
            w->m_lDataSet = 0;
            // The three members already name the bad file when the load fails, so what is
            // displayed must not depend on them: title, status text, curve and slider are still
            // those of frame 3.
            QVERIFY(!w->InitNewPlot());
            QCOMPARE(answer.texts.size(), 1);
            QVERIFY2(answer.texts[0].contains("cannot be read") && answer.texts[0].contains(c.name),
                     qPrintable(answer.texts[0]));
            QCOMPARE(w->windowTitle(), title);
            QCOMPARE(w->StatusText(), QString("Frame 3 / 5"));
            // Frame 3 has k = 2, so its first point is 200 - 12.5 = 187.5. Any other value would
            // mean that the failed load had touched the chart's curve.
            QCOMPARE(w->ctxPlot->TankEcho()->GetAmpl(0), 200.0 - 12.5);
            QCOMPARE(w->sliderPlot->value(), 3);
        }
        // A data set that the file does not hold is refused the same way.
        Answerer answer;
        // The file is the good one again, so the refusal comes from the number: "Tank 1" holds
        // just the data sets 0 and 1.
        w->m_strDatFile = movie_;
        w->m_lDataSet = 9;
        QVERIFY(!w->InitNewPlot());
        QCOMPARE(answer.texts.size(), 1);
        QCOMPARE(w->StatusText(), QString("Frame 3 / 5"));
    }

    void aDamagedFrameIsRefusedAndPlaybackStopsBeforeIt() {
        // A copy of the movie whose third frame stream is cut short.
        const fs::path damaged = folder_ / "cut_frame.dat";
        // A copy is cut, since the other tests go on reading the shared recording. Overwriting
        // lets the test run again over a copy left from before.
        fs::copy_file(movie_.toStdString(), damaged, fs::copy_options::overwrite_existing);
        {
            namespace stg = hv::storage;
            // The storage objects live in this scope so that the exclusive access ends before Show
            // opens the same file.
            stg::Storage root, gauge, set;
            stg::Stream frame;
            QCOMPARE(stg::OpenCompoundFile(damaged, stg::OpenMode::kReadWriteExclusive, root),
                     S_OK);
            QCOMPARE(root.OpenStorage(u"Tank 1", true, gauge), S_OK);
            QCOMPARE(gauge.OpenStorage(u"0", true, set), S_OK);
            // The path inside the file is gauge, data set number, frame number, the last two
            // counted from 0: stream "2" is the frame that the slider calls 3. Cutting it to 12
            // bytes leaves the stream in place but too short for its frame.
            QCOMPARE(set.OpenStream(u"2", true, frame), S_OK);
            QCOMPARE(frame.SetSize(12), S_OK);
            QCOMPARE(root.Commit(), S_OK);
        }
        auto w = Show(QString::fromStdString(damaged.string()));
        w->sliderPlot->setValue(2);
        {
            Answerer answer;
            w->sliderPlot->setValue(3);
            QCOMPARE(answer.texts, QStringList("Frame 3 of the Snapshot/Movie cannot be read: the "
                                               "file is damaged or incomplete."));
        }
        // The slider had already moved to 3 when the read failed, so the window has to put it
        // back. Otherwise slider and chart would disagree and the next step would start from a
        // frame that is not shown.
        QCOMPARE(w->sliderPlot->value(), 2);
        QCOMPARE(w->StatusText(), QString("Frame 2 / 5"));
        // The history survives too: the failed frame neither adds a previous curve nor empties the
        // list as a jump would.
        QCOMPARE(w->ctxPlot->TankEcho()->ValidCurves, short(2));
        QCOMPARE(w->ctxPlot->TankEcho()->GetAmpl(0), 100.0 - 12.5);
        // Playback stops there once, with one message.
        w->m_lPlayRate = 3;
        // Back to frame 1, so playback reads frame 2 well and then meets the damaged one.
        w->sliderPlot->setValue(1);
        Answerer answer;
        w->btnPlay->click();
        // Play is disabled while the timer runs and enabled again once it stops, so the button
        // serves as the sign of the end. The macro keeps the event loop turning, without which the
        // timer would not fire.
        QTRY_VERIFY_WITH_TIMEOUT(w->btnPlay->isEnabled(), 20000);
        // A timer left running would fail on the same frame again and open box after box.
        QCOMPARE(answer.texts.size(), 1);
        QCOMPARE(w->sliderPlot->value(), 2);
        QVERIFY(!w->tmrPlay->isActive());
    }

    void theOpenDialogListsTheFolderAndCancelKeepsTheShownFile() {
        auto w = Show(movie_);
        {
            // With no data set named, the answerer clicks Cancel as soon as the dialog has listed
            // its contents.
            Answerer cancel;  // the open-plot dialog cancelled
            w->btnOpenPlot->click();
        }
        QCOMPARE(w->m_strDatFile, movie_);
        QCOMPARE(w->ctxPlot->DataFileName(), movie_);
        QCOMPARE(w->StatusText(), QString("Frame 1 / 5"));
        w.reset();  // its chart holds the file
        {
            // Without a file the dialog browses at once.
            Answerer answer(QMessageBox::Ok, movie_, "Tank 1:1");
            // This window has no current file, so btnOpenPlot_Click first shows the file dialog,
            // which is answered with the recording, and then the open-plot dialog, answered with
            // data set 1.
            frmMain empty;
            empty.Form_Load({});
            empty.btnOpenPlot_Click();
            QCOMPARE(answer.dialogs, QStringList("dlgBrowseFile|Plot Files (*.dat)"));
            QCOMPARE(empty.m_lDataSet, 1);
            QVERIFY(empty.StatusText().startsWith("Snapshot "));
        }
    }

    // The chart's question comes in the tool's own box: No leaves the file as it was, Yes
    // converts it (a copy kept) and lists its data sets.
    void anOldFileIsConvertedOnlyWhenTheUserAgrees() {
        // The file is an old-format one with a single gauge and a single echo. Its bytes are kept
        // in memory before the first question, to prove both the refusal and the backup copy.
        const fs::path old = folder_ / "old.dat";
        QVERIFY(echofile_test::MakeCompoundFile(
            old, {{"Tank A", {{"Echo 1", echofile_test::OldEcho().Bytes()}}}}));
        const std::string bytes = ReadAll(old);
        // SetMessageHandler hands back the handler it replaces. The tool's boxes are installed for
        // this test alone, and the former handler goes back at its end so that later tests run as
        // before.
        const auto kept = hv::textres::SetMessageHandler({});
        hv::tools::InstallMessageBoxes();
        frmMain w;
        w.Form_Load({});
        w.m_strDatFile = QString::fromStdString(old.string());
        {
            // The key is given although nothing should match it: after No the tree stays empty, so
            // the answerer finds no data set to choose and cancels the dialog.
            Answerer answer(QMessageBox::No, {}, "Tank A:0");
            w.btnOpenPlot_Click();
            QCOMPARE(answer.texts.size(), 1);
            QVERIFY(answer.dataSets.isEmpty());  // declined: nothing listed, nothing changed
        }
        QCOMPARE(ReadAll(old), bytes);
        {
            Answerer answer(QMessageBox::Yes, {}, "Tank A:0");
            w.btnOpenPlot_Click();
            QCOMPARE(answer.texts.size(), 1);
            // The gauge's line and the one data set below it.
            QCOMPARE(answer.dataSets.size(), 2);
        }
        // The backup takes the extension .bak next to the file and holds the old bytes unchanged.
        QCOMPARE(ReadAll(folder_ / "old.bak"), bytes);
        QCOMPARE(w.m_strGauge, QString("Tank A"));
        QVERIFY(w.StatusText().startsWith("Snapshot "));
        hv::textres::SetMessageHandler(kept);
        fs::remove(old);
        fs::remove(folder_ / "old.bak");
    }

    // The chart's list of stored curves asks in the tool's own box before it deletes (Cancel
    // preselected): Cancel keeps the data set, OK removes it from the file.
    void theStoredCurvesDeleteAsksAndDeletesOnlyOnOk() {
        const fs::path file = folder_ / "stored.dat";
        QVERIFY(Record(file, "Tank S", "SNAPSHOT", "Id 1", "first", 1, Still) >= 0);
        QVERIFY(Record(file, "Tank S", "SNAPSHOT", "Id 2", "second", 1, Still) >= 0);
        const auto kept = hv::textres::SetMessageHandler({});
        hv::tools::InstallMessageBoxes();
        // Cancel has to come first: it must leave both data sets for the second pass, which
        // expects to find two and to remove one.
        for (QMessageBox::StandardButton button : {QMessageBox::Cancel, QMessageBox::Ok}) {
            CVesselViewCtrl chart;
            chart.SetDataFileName(QString::fromStdString(file.string()));
            Answerer answer(button);
            bool pressed = false;
            // Called every 10 ms while the list dialog is the active one, so it works in steps.
            // The first call selects a line and presses delete; the question is a message box that
            // the answerer handles by itself and records; the next call then finds a recorded text
            // and closes the list.
            answer.other = [&](QWidget* w) {
                if (!dynamic_cast<hv::vesselview::CStoredEchoesDlg*>(w)) return false;
                if (!answer.texts.isEmpty()) {
                    // The exchange returns the former value and sets the flag, so delete is
                    // pressed once even if another tick arrives before the question is up.
                    w->findChild<QPushButton*>("IDCANCEL")->click();
                } else if (!std::exchange(pressed, true)) {
                    auto* list = w->findChild<QTreeWidget*>("IDC_12");
                    list->setCurrentItem(list->topLevelItem(0));
                    // Outside the answer: the click's question is answered by its next turn.
                    QMetaObject::invokeMethod(w->findChild<QPushButton*>("IDC_3"), "click",
                                              Qt::QueuedConnection);
                }
                return true;
            };
            qint32 set = -1;
            short close = 0;
            // Blocks until the list is closed, so the checks below see the finished state. The
            // result is 1 when a data set was deleted and 0 when the question was cancelled.
            const qint32 deleted = chart.SelectDataSetDlg("Tank S", "", &set, &close);
            QCOMPARE(answer.texts.size(), 1);
            QCOMPARE(answer.defaults, QList<QMessageBox::StandardButton>{QMessageBox::Cancel});
            QString sets;
            QCOMPARE(chart.GetDataSets("Tank S", "", &sets), 0);
            // The list of data sets is separated by TABs; empty parts are skipped so that a
            // separator at the end does not count as one more data set.
            QCOMPARE(sets.split('\t', Qt::SkipEmptyParts).size(),
                     button == QMessageBox::Ok ? 1 : 2);
            QCOMPARE(deleted, button == QMessageBox::Ok ? 1 : 0);
        }
        hv::textres::SetMessageHandler(kept);
        fs::remove(file);
    }

    void playbackRunsToTheLastFrameAndRestartsFromTheFirst() {
        auto w = Show(movie_);
        w->m_lPlayRate = 3;
        w->tmrPlay->setInterval(3);
        w->sliderPlot->setValue(3);
        w->btnPlay->click();
        // Whatever would change the file or read its frames out of turn is locked while the timer
        // steps through them, and must come back once playback ends.
        QVERIFY(!w->btnPlay->isEnabled() && !w->btnOpenPlot->isEnabled() &&
                !w->cmdPrint->isEnabled() && !w->mnuFileExtract->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w->btnPlay->isEnabled(), 20000);
        QCOMPARE(w->sliderPlot->value(), 5);
        QVERIFY(!w->tmrPlay->isActive() && !w->btnStop->isEnabled());
        QVERIFY(w->btnOpenPlot->isEnabled() && w->cmdPrint->isEnabled());
        // The spy sees the slider's moves from here on. Its first entry is read straight after the
        // trigger, with no event loop between, so the return to frame 1 has to happen within the
        // Play command itself.
        QSignalSpy shown(w->sliderPlot, &QSlider::valueChanged);
        w->mnuToolsPlay->trigger();
        QCOMPARE(shown.first().first().toInt(), 1);  // the last frame shown: from frame 1
        w->mnuToolsStop->trigger();
        QVERIFY(!w->tmrPlay->isActive());
    }

    void smartFastForwardSkipsWhileTheSurfaceStaysStill() {
        // Still for 57 frames, then a jump, then still again.
        const fs::path file = folder_ / "long.dat";
        // 64 frames with k = 0 to 56 at 3 m, which are the frames 1 to 57 of the slider; the
        // surface is at 4 m from frame 58 on. The file stays in the folder, because
        // closingDuringAnExtractionEndsBothFilesAsInterrupted reads it too.
        QCOMPARE(Record(file, "Long", "MOVIE", "Kelt 1A0 #1", "", 64,
                        [](int k) {
                            return Surface{k < 57 ? 3.0 : 4.0, 1500.0};
                        }),
                 0);
        auto w = Show(QString::fromStdString(file.string()), "Long");
        w->m_lPlayRate = 3;
        w->chkFFPlay->setChecked(true);
        QVERIFY(w->m_bSmartFF);
        QCOMPARE(w->chkFFPlay->toolTip(), QString("Smart Fast Forward enabled"));
        QList<int> visited;
        // Connected before Play, so each slider position is caught, including those of the skips.
        connect(w->sliderPlot, &QSlider::valueChanged, [&](int v) { visited << v; });
        w->sliderPlot->setValue(1);  // already there: nothing
        w->btnPlay->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->btnPlay->isEnabled(), 30000);
        // Frame 2 is the first compared, a change; the 31 after it one by one, then steps of
        // 1.5, 2.0, 2.5 ... rounded, until frame 59 shows the moved surface.
        QList<int> expected;
        // Frames 3 to 32 are the 30 unchanged ones that keep the step at 1; frame 33, the 31st,
        // raises it to 1.5. Halves round to the even number: 1.5 and 2.5 both move by 2, 3.5 and
        // 4.5 both by 4. That gives 35, 37, 39, 42, 46, 50, 54 and, with 5.0, 59.
        for (int f = 2; f <= 33; ++f) expected << f;
        expected << 35 << 37 << 39 << 42 << 46 << 50 << 54 << 59;
        // Frame 58, the first moved one, is skipped over; 59 shows the change, which puts the step
        // back to 1, so the rest is visited frame by frame.
        for (int f = 60; f <= 64; ++f) expected << f;
        QCOMPARE(visited, expected);

        // Switched off while skipping: the normal interval at once.
        w->tmrPlay->setInterval(1);
        w->chkFFPlay->setChecked(false);
        QCOMPARE(w->tmrPlay->interval(), 3);
        QCOMPARE(w->chkFFPlay->toolTip(), QString("Smart Fast Forward disabled"));
    }

    // The reference is a surface at 3 m and 1500 mV. Differences of exactly 1 cm and 200 mV still
    // count as still; the next value in each direction of the table is a change. A surface that is
    // not found counts as a change whatever its numbers.
    void smartFastForwardComparesTheSurfaceByItsBounds_data() {
        QTest::addColumn<double>("dist");
        QTest::addColumn<double>("ampl");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("changed");
        QTest::newRow("same") << 3.0 << 1500.0 << true << false;
        QTest::newRow("1 cm further") << 3.01 << 1500.0 << true << false;
        QTest::newRow("2 cm further") << 3.02 << 1500.0 << true << true;
        QTest::newRow("200 mV more") << 3.0 << 1700.0 << true << false;
        QTest::newRow("201 mV more") << 3.0 << 1701.0 << true << true;
        QTest::newRow("surface lost") << 3.0 << 1500.0 << false << true;
    }
    void smartFastForwardComparesTheSurfaceByItsBounds() {
        QFETCH(double, dist);
        QFETCH(double, ampl);
        QFETCH(bool, found);
        QFETCH(bool, changed);
        frmMain w;
        w.Form_Load({});
        w.m_lPlayRate = 50;
        w.SetSmartFastForward(true);
        CElemEchoPeaks& ep = *w.ctxPlot->EchoPeaks();
        ep.SetNumberPeaks(1);
        ep.Peaks[0] = {2, 3.0, 3.0, 1500.0, true, true, "S"};
        w.CheckForFastForward(true, 0);  // the first surface is a change
        QCOMPARE(w.tmrPlay->interval(), 50);
        // The first 30 calls leave the step at 1.0; the five after them add 0.5 each, giving 3.5.
        // The timer is then down to 1 ms.
        for (int k = 0; k < 35; ++k) w.CheckForFastForward(true, 0);
        QCOMPARE(w.tmrPlay->interval(), 1);
        QCOMPARE(w.m_sngFFStep, 3.5f);
        ep.Peaks[0].PeakDist = dist;
        ep.Peaks[0].PeakAmpl = ampl;
        // The second argument is the index of the surface peak, and -1 stands for none.
        w.CheckForFastForward(found, found ? 0 : -1);
        QCOMPARE(w.tmrPlay->interval(), changed ? 50 : 1);
        // An unchanged surface raises the step once more, from 3.5 to 4.0; a change resets both
        // the step and the interval, so the moment of interest plays at normal speed.
        QCOMPARE(w.m_sngFFStep, changed ? 1.0f : 4.0f);
    }

    void theStartChecksTheControlsRegistrationAndVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("recent");
        QTest::newRow("the control of this system") << "6, 0, 1, 11" << true;
        QTest::newRow("the least") << "5.3.0.1" << true;
        QTest::newRow("one below") << "5.3.0.0" << false;
        QTest::newRow("two parts") << "5.3" << false;
        QTest::newRow("blanks around") << " 5 , 4 , 0 , 0 " << true;
        QTest::newRow("a later major") << "7.0.0.0" << true;
    }
    void theStartChecksTheControlsRegistrationAndVersion() {
        QFETCH(QString, version);
        QFETCH(bool, recent);
        QCOMPARE(IsControlVersionRecent(version.toStdString()), recent);
    }

    void theStartFindsTheControlOrSaysWhatIsMissing() {
        const char* const key = "CLSID\\{1987718E-6381-448D-8D77-2CDFDAE1089A}\\InProcServer32";
        // Starts without a registration, whatever an earlier run left. The steps that follow walk
        // through each state in turn: no key, a registered module, a key that names no file, and a
        // file without a version.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{1987718E-6381-448D-8D77-2CDFDAE1089A}");
        QCOMPARE(CheckControl(), ControlState::Missing);
        QCOMPARE(hv::testing::RegisterModule("vesselview.so"), 0L);
        QCOMPARE(CheckControl(), ControlState::Recent);
        // A null value name writes the key's default value, which is where the server's path is
        // read. A registration whose file is gone counts as missing, just like no registration.
        WriteText(HKEY_CLASSES_ROOT, key, nullptr, (folder_ / "gone.ocx").string());
        QCOMPARE(CheckControl(), ControlState::Missing);
        const fs::path plain = folder_ / "plain.ocx";
        std::ofstream(plain) << "no version here";
        WriteText(HKEY_CLASSES_ROOT, key, nullptr, plain.string());
        // The file exists, so it is not missing; without a version block there is nothing that
        // could reach the least version.
        QCOMPARE(CheckControl(), ControlState::TooOld);
        bool raised = false;
        try {
            IsControlVersionRecent("a, b, c, d");
        } catch (const hv::tools::RunTimeError& e) {
            // Number 13 is the type mismatch of the run-time errors, raised as the parts are not
            // numbers. Other numbers would not count.
            raised = e.number == 13;
        }
        QVERIFY(raised);
        QCOMPARE(CalcQVLVersion(), QString("3.A0 build 4"));
        QCOMPARE(VersionText(3, 0, 5), QString("3.A5"));
        // Letters run from A for 0, so 15 is the last with its own letter, P; 16 and above share
        // Z.
        QCOMPARE(VersionText(1, 15, 2), QString("1.P2"));
        QCOMPARE(VersionText(1, 16, 2), QString("1.Z2"));
    }

    void theFileInfoReadsAVersionBlockAndItsSize() {
        clsFileInfo info;
        // Setting the path reads the file at once and fills the public fields; the same object is
        // used again below to show that values of the former file do not linger.
        info.Path((hv::testing::Root() / "bin" / "vesselview.so").string());
        QVERIFY(!info.Path().empty());
        QCOMPARE(QString::fromStdString(info.FileVersion), QString("6, 0, 1, 11"));
        QCOMPARE(QString::fromStdString(info.FileType), QString("DLL"));
        QCOMPARE(QString::fromStdString(info.FileOS), QString("NT-Win32"));
        QVERIFY(info.FileSize() > 0 && info.FileDate() > 40000.0);

        const fs::path plain = folder_ / "plain.txt";
        std::ofstream(plain) << "text";
        info.Path(plain.string());
        QCOMPARE(info.Path(), plain.string());
        QVERIFY(info.FileVersion.empty());
        QCOMPARE(info.FileSize(), 0);  // read only with a version block
        QCOMPARE(info.FileDate(), 0.0);
        // A missing file, a name that starts with a dot and a folder are all refused, and the
        // refusal also clears the path that the text file had set.
        for (const fs::path& none : {folder_ / "missing.so", folder_ / ".hidden", folder_}) {
            std::ofstream(folder_ / ".hidden") << "x";
            info.Path(none.string());
            QVERIFY2(info.Path().empty() && info.FileVersion.empty(), qPrintable(none.c_str()));
        }
        // Below 1024 the size is in plain bytes. Above, three figures are kept: 2.00KB but 10.0KB.
        // 1,024,000 bytes are exactly 1000 KB, which would take four figures, so it is shown in
        // MB: 1024000 / 1048576 = 0.98.
        struct Case {
            std::int64_t size;
            const char* text;
        } sizes[] = {{1000, "1,000 bytes"},
                     {1023, "1,023 bytes"},
                     {2048, "2.00KB (2,048 bytes)"},
                     {10240, "10.0KB (10,240 bytes)"},
                     {1024000, "0.98MB (1,024,000 bytes)"}};
        const QLocale kept;
        // The thousands separator follows the default locale, so it is fixed to English for the
        // comparison and put back afterwards.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const Case& c : sizes) QCOMPARE(QString::fromStdString(FileSizeText(c.size)), c.text);
        QLocale::setDefault(kept);
        // 0x03 has two flags set; the text names each with a blank after it, hence the blank at
        // the end.
        QCOMPARE(QString::fromStdString(FileFlagsText(0x03)), QString("Debug PreRel "));
        QCOMPARE(QString::fromStdString(FileTypeText(3, 5)), QString("Driver (Mouse drv)"));
        QCOMPARE(QString::fromStdString(FileTypeText(6, 0)), QString("Unknown"));
    }

    void theAboutBoxShowsTitleAndVersion() {
        frmMain w;
        w.Form_Load({});
        QString title, version;
        Answerer answer;
        // The texts are copied while the dialog is up and compared after the command returns,
        // because this function must return a bool and always has to close the dialog, or the
        // command would not come back.
        answer.other = [&](QWidget* dialog) {
            auto* about = qobject_cast<frmAbout*>(dialog);
            if (!about) return false;
            title = about->windowTitle();
            version = about->lblVersion->text() + "|" + about->lblName->text();
            about->btnClose->click();
            return true;
        };
        w.mnuHelpAbout->trigger();
        QCOMPARE(title, QString("curvescope - About"));
        // The program's own version may change, so just its form is checked; the letter is one of
        // those that VersionText can give.
        QVERIFY2(QRegularExpression("^Version: \\d+\\.[A-PZ]\\d+\\|curvescope$")
                     .match(version)
                     .hasMatch(),
                 qPrintable(version));
    }

    void theToolsMenuAndTheFirstStartAssociateDatFiles() {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ".dat");
        QVERIFY(!IsDatAssociated());
        // The first start asks, with No as the default; No associates nothing.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        {
            Answerer no(QMessageBox::No);
            frmMain w;
            w.Form_Load({});
            QCOMPARE(no.texts.size(), 1);
            QCOMPARE(no.texts[0],
                     QString("No application is associated with Spectrum Plot files (.dat). Do "
                             "you wish to associate .dat files with curvescope?\r\n\r\n(You "
                             "can also set up the association later, in the Tools menu.)"));
            QCOMPARE(no.defaults[0], QMessageBox::No);
            QVERIFY(!IsDatAssociated());
        }
        {
            // The first window wrote its settings as it loaded, so this one is no longer a first
            // start, though .dat is still not associated.
            Answerer yes(QMessageBox::Yes);
            frmMain w;
            w.Form_Load({});
            QVERIFY(yes.texts.isEmpty());  // asked on the first start only
            // Two boxes follow each other: the question, answered with Yes, and the report. A box
            // without a Yes button gets its first button clicked instead.
            w.mnuToolsAssociate->trigger();
            QCOMPARE(yes.texts,
                     QStringList({"Do you wish to associate Spectrum Plot files (.dat) with "
                                  "curvescope?",
                                  "Spectrum Plot Files have been successfully associated with "
                                  "curvescope."}));
        }
        QVERIFY(IsDatAssociated());
        // Follows the association as the shell does: .dat names a file type, and that type's open
        // command names the program.
        hv::tools::clsRegistry r;
        r.ClassKey(HKEY_CLASSES_ROOT);
        r.SectionKey(".dat");
        QCOMPARE(std::get<std::string>(r.Value()), std::string("Veltrane.SpectrumPlotFile"));
        r.SectionKey("Veltrane.SpectrumPlotFile\\shell\\open\\command");
        const std::string command = std::get<std::string>(r.Value());
        // Both the program's path and %1 are quoted, so paths with blanks stay one argument each.
        // The path is that of the running program, which is this test.
        QVERIFY2(command.starts_with("\"") && command.ends_with("curvescope_window_test\" \"%1\""),
                 command.c_str());
        r.SectionKey("Veltrane.SpectrumPlotFile\\shell\\print");
        QVERIFY(!r.KeyExists());

        // Associated with another program: no first-start question.
        WriteText(HKEY_CLASSES_ROOT, ".dat", nullptr, "Other.Program");
        // A first start again, but .dat now belongs to another program, and the window must not
        // offer to take it over.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        Answerer none;
        frmMain w;
        w.Form_Load({});
        QVERIFY(none.texts.isEmpty());
    }

    // The level is the zero reference minus the distance: 10 - 3.01 = 6.990 m for the measurement
    // and 10 - 3 = 7.000 m for the peak. Decimals depend on the unit: 3 for m and ft, 0 for mm, 2
    // for in; 3 m / 0.0254 = 118.11 in. An index with no unit gives blank cells rather than a
    // wrong number, and the amplitude stays in mV.
    void thePeakTableShowsEachDisplayUnit_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QStringList>("measurement");
        QTest::addColumn<QStringList>("surface");
        QTest::addColumn<QString>("converted");
        QTest::newRow("m") << 0 << QStringList({"Surface Measurement", "6.990 m", "3.010 m", ""})
                           << QStringList({"Surface", "7.000 m", "3.000 m", "1500 mV"}) << "2.346";
        QTest::newRow("mm") << 1 << QStringList({"Surface Measurement", "6990 mm", "3010 mm", ""})
                            << QStringList({"Surface", "7000 mm", "3000 mm", "1500 mV"}) << "2346";
        QTest::newRow("in") << 2
                            << QStringList({"Surface Measurement", "275.20 in", "118.50 in", ""})
                            << QStringList({"Surface", "275.59 in", "118.11 in", "1500 mV"})
                            << "92.35";
        QTest::newRow("ft") << 3
                            << QStringList({"Surface Measurement", "22.933 ft", "9.875 ft", ""})
                            << QStringList({"Surface", "22.966 ft", "9.843 ft", "1500 mV"})
                            << "7.696";
        QTest::newRow("unknown index") << 7 << QStringList({"Surface Measurement", " ", " ", ""})
                                       << QStringList({"Surface", " ", " ", "1500 mV"}) << "";
    }
    void thePeakTableShowsEachDisplayUnit() {
        QFETCH(int, unit);
        QFETCH(QStringList, measurement);
        QFETCH(QStringList, surface);
        QFETCH(QString, converted);
        auto w = Show(movie_);
        // As the settings window changes it: the table shown follows at once.
        w->ApplySettings(w->m_lPlayRate, unit, w->m_bExtendedEC);
        // The measured surface first; the interface's measurement is not valid.
        QCOMPARE(w->flxEPTable->rowCount(), 4);
        QCOMPARE(Row(*w, 0), QStringList({"#", "Level", "Distance", "Amplitude"}));
        QCOMPARE(Row(*w, 1), measurement);
        QCOMPARE(Row(*w, 2), surface);
        QCOMPARE(w->Cell(3, 0), QString("Interface"));
        QCOMPARE(w->ConvertToUnit(2.3456f), converted);
        QCOMPARE(w->ctxPlot->DistUnitText(), w->GetUnitLabel());
        if (unit == 1) QCOMPARE(w->ctxPlot->DistUnitNumberDecimals(), short(0));

        // Without a zero reference the levels are "N/A"; distances stay.
        w->ctxPlot->SetZeroRef(0);
        w->UpdateStatusBarSurface();
        QCOMPARE(w->Cell(1, 1), QString("N/A"));
        QCOMPARE(w->Cell(2, 1), QString("N/A"));
        QCOMPARE(w->Cell(2, 2), surface[2]);
    }

    void thePeakTableKeepsToValidPeaksAndShownMeasurements() {
        auto w = Show(movie_);
        CElemEchoPeaks& ep = *w->ctxPlot->EchoPeaks();
        // FillFrame gave the surface peak type 2, so this hides the measurement row of that type
        // while the measured distance itself stays valid.
        ep.TypeAt(2)->TypeMeasVisible = false;
        ep.Peaks[1].PeakType = 2;  // a second surface: the later one drives fast forward
        w->SetSmartFastForward(true);
        w->UpdateStatusBarSurface();
        QCOMPARE(w->flxEPTable->rowCount(), 3);  // no measurement row
        QCOMPARE(w->Cell(1, 0), QString("Surface"));
        QVERIFY(w->m_bLastFound);
        // The remembered distance is that of the second surface, at 5.5 m, and not the first one's
        // 3 m. With both peaks invalid nothing is found, and the remembered surface is dropped as
        // well.
        QCOMPARE(w->m_sngLastDist, 5.5f);
        ep.Peaks[0].PeakDistValid = ep.Peaks[1].PeakDistValid = false;
        w->UpdateStatusBarSurface();
        QCOMPARE(w->flxEPTable->rowCount(), 1);
        QVERIFY(!w->m_bLastFound);
    }

    // The results fit a headroom of 1000 mV or a tenth of the value, whichever is larger: 4000
    // becomes 5000, 20000 becomes 22000 and -20000 becomes -22000. A range without negative values
    // starts at 0 when there is no threshold. The last row's peak at 0.2 m lies before the chart's
    // start at 0.5 m, so its 9000 mV do not count and 300 gives 1300.
    void theAmplitudeRangeLeavesHeadroom_data() {
        QTest::addColumn<QList<double>>("curve");
        QTest::addColumn<QList<double>>("peaks");  // pairs: distance, amplitude
        QTest::addColumn<bool>("points");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("-500 to 4000 mV")
            << QList<double>{-500, 4000, 200} << QList<double>{} << true << -1500.0 << 5000.0;
        QTest::newRow("no threshold: from 0")
            << QList<double>{200, 3000} << QList<double>{2, 2500} << false << 0.0 << 4000.0;
        QTest::newRow("20000 mV") << QList<double>{300} << QList<double>{2, 20000} << false << 0.0
                                  << 22000.0;
        QTest::newRow("-20000 mV")
            << QList<double>{-20000, 100} << QList<double>{} << false << -22000.0 << 1100.0;
        QTest::newRow("a peak before the range")
            << QList<double>{300} << QList<double>{0.2, 9000} << false << 0.0 << 1300.0;
    }
    void theAmplitudeRangeLeavesHeadroom() {
        QFETCH(QList<double>, curve);
        QFETCH(QList<double>, peaks);
        QFETCH(bool, points);
        QFETCH(double, min);
        QFETCH(double, max);
        frmMain w;
        w.Form_Load({});
        CVesselViewCtrl& c = *w.ctxPlot;
        c.SetMinDist(0.5);
        CElemTankEcho& te = *c.TankEcho();
        te.SetNumberPoints(short(curve.size()));
        // The curve starts after the minimum distance of 0.5 m, so all of its points count.
        te.DistFirstPoint = 1.0;
        te.DistStep = 0.5;
        for (short i = 0; i < short(curve.size()); ++i) te.SetAmpl(i, curve[i]);
        CElemEchoPeaks& ep = *c.EchoPeaks();
        ep.SetNumberPeaks(short(peaks.size() / 2));
        // The flat list holds pairs, so entries k and k + 1 belong to peak k / 2. The bound k + 1
        // keeps the loop from reading past a list of odd length, and an empty list skips it.
        for (qsizetype k = 0; k + 1 < peaks.size(); k += 2) {
            ep.Peaks[size_t(k / 2)].PeakDist = peaks[k];
            ep.Peaks[size_t(k / 2)].PeakAmpl = peaks[k + 1];
        }
        c.ThreshPoints()->SetNumberPoints(points ? 1 : 0);
        // One point at 100 mV, which lies inside the curve of the row that uses it: its presence
        // matters there, not its height.
        if (points) c.ThreshPoints()->PointAmpl[0] = 100.0;
        c.ThreshCurve()->SetNumberPoints(0);
        w.SetAmplitudeRange();
        QCOMPARE(c.MinAmpl(), min);
        QCOMPARE(c.MaxAmpl(), max);
        // Range and zoom are set together; a zoom left at the old values would show a different
        // part than the new range.
        QCOMPARE(c.ZoomMaxAmpl(), max);
        QCOMPARE(c.ZoomMinAmpl(), min);
    }

    // Each refused row breaks one rule and keeps the other two entries valid, so the message shows
    // which check spoke. An empty message stands for accepted entries; that row also takes the
    // trail's upper limit, 1000.
    void theSettingsDialogChecksItsEntries_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("message");
        QTest::newRow("no previous curve")
            << QStringList({"0", "100", "200"})
            << "Number of previous Echo Curves must be between 1 and 20.";
        QTest::newRow("too fast") << QStringList({"5", "2", "200"})
                                  << "Maximum update rate for frames is 3ms.";
        QTest::newRow("long trail")
            << QStringList({"5", "100", "1001"})
            << "Number of Echo Peak trail points must be between 1 and 1 000.";
        QTest::newRow("letters") << QStringList({"5", "abc", "200"})
                                 << "Please enter numeric values!";
        QTest::newRow("2.5 and a long interval") << QStringList({"2.5", "100000", "1000"}) << "";
    }
    void theSettingsDialogChecksItsEntries() {
        QFETCH(QStringList, entries);
        QFETCH(QString, message);
        frmMain w;
        w.Form_Load({});
        frmSettings dialog(&w);
        dialog.Init(w.m_lPlayRate, w.ctxPlot, 0, false);
        QCOMPARE(dialog.windowTitle(), QString("curvescope - Settings"));
        QCOMPARE(dialog.txtNofOldEC->text(), QString::number(w.ctxPlot->TankEcho()->OldEchoGraphs));
        QSignalSpy changed(&dialog, &frmSettings::SettingsChanged);
        dialog.txtNofOldEC->setText(entries[0]);
        dialog.txtPlayRate->setText(entries[1]);
        dialog.txtEPTrail->setText(entries[2]);
        Answerer answer;
        const short before = w.ctxPlot->TankEcho()->OldEchoGraphs;
        QCOMPARE(dialog.ApplyChangesOK(), message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(answer.texts, QStringList(message));
            QCOMPARE(changed.size(), 0);
            // One bad entry stops the whole change: no signal is sent and the chart keeps its
            // value, even where the other entries are valid.
            QCOMPARE(w.ctxPlot->TankEcho()->OldEchoGraphs, before);
            return;
        }
        QCOMPARE(changed.size(), 1);
        // The signal's first argument is the play rate, which the window has to take over itself;
        // the counts of curves and trail points go straight to the chart that Init was given.
        QCOMPARE(changed[0][0].toInt(), 100000);
        // The entry "2.5" is accepted as a number and stored as 2.
        QCOMPARE(w.ctxPlot->TankEcho()->OldEchoGraphs, short(2));
        QCOMPARE(w.ctxPlot->EchoPeaks()->MaxTrailLength, short(1000));
    }

    void settingsAreStoredAtTheCloseAndReadAtTheStart() {
        // With .dat taken by another program the first start has no question to ask, so the load
        // runs without a box.
        WriteText(HKEY_CLASSES_ROOT, ".dat", nullptr, "Other.Program");
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        {
            frmMain w;
            {
                Answerer none;
                w.Form_Load({});
                QVERIFY(none.texts.isEmpty());
            }
            // The first start writes every default.
            const std::pair<const char*, int> defaults[] = {
                {"NofPrevEchoes", 3},      {"EPTrailLen", 200},     {"PlayRate", 100},
                {"FastForwardEnabled", 0}, {"EPTableEnabled", 0},   {"Unit", 0},
                {"ShowExtendedEC", 0},     {"AppSizeWidth", 10000}, {"AppSizeHeight", 7000},
                {"AppWindowState", 0}};
            for (const auto& [name, value] : defaults)
                QCOMPARE(ReadDword(kSettings, name), std::optional<std::int32_t>(value));
            QCOMPARE(w.ctxPlot->TankEcho()->OldEchoGraphs, short(3));
            QCOMPARE(w.ctxPlot->EchoPeaks()->MaxTrailLength, short(200));
            QCOMPARE(w.tmrPlay->interval(), 100);
            // Widths and heights are stored in the unit that Px converts to pixels, not in pixels.
            QCOMPARE(w.width(), Px(10000));
            QVERIFY(!w.flxEPTable->isVisibleTo(&w));

            // Applied in the dialog, then cancelled: what was applied stays.
            Answerer dialog;
            // Apply sends the values to the window at once; Cancel afterwards just closes the
            // dialog and takes nothing back.
            dialog.other = [](QWidget* d) {
                auto* s = qobject_cast<frmSettings*>(d);
                if (!s) return false;
                s->txtNofOldEC->setText("7");
                s->txtPlayRate->setText("40");
                s->txtEPTrail->setText("50");
                s->optUnit[2]->click();
                s->chkExtendedEC->setChecked(true);
                s->btnApply->click();
                s->btnCancel->click();
                return true;
            };
            w.btnSettings->click();
            QCOMPARE(w.m_lPlayRate, 40);
            QCOMPARE(w.tmrPlay->interval(), 40);
            QCOMPARE(w.m_lUnit, 2);
            QCOMPARE(w.ctxPlot->DistUnitText(), QString("in"));
            QVERIFY(w.m_bExtendedEC);
            // The table, fast forward and the window's size are set in the window and not in the
            // dialog, so they show that ExitApplication stores these as well.
            w.chkEPTable->setChecked(true);
            w.chkFFPlay->setChecked(true);
            w.resize(Px(12000), Px(7500));
            w.ExitApplication();
        }
        const std::pair<const char*, int> stored[] = {
            {"NofPrevEchoes", 7},      {"EPTrailLen", 50},      {"PlayRate", 40},
            {"FastForwardEnabled", 1}, {"EPTableEnabled", 1},   {"Unit", 2},
            {"ShowExtendedEC", 1},     {"AppSizeWidth", 12000}, {"AppSizeHeight", 7500}};
        // Uses a plain comparison with the value's name as the message, as a failure would
        // otherwise not tell which setting is wrong.
        for (const auto& [name, value] : stored)
            QVERIFY2(ReadDword(kSettings, name) == std::optional<std::int32_t>(value), name);
        {
            frmMain w;
            w.Form_Load({});
            w.show();
            QCOMPARE(w.ctxPlot->TankEcho()->OldEchoGraphs, short(7));
            QCOMPARE(w.ctxPlot->EchoPeaks()->MaxTrailLength, short(50));
            QCOMPARE(w.m_lPlayRate, 40);
            QVERIFY(w.chkFFPlay->isChecked() && w.m_bSmartFF);
            QVERIFY(w.chkEPTable->isChecked() && w.flxEPTable->isVisibleTo(&w));
            QCOMPARE(w.m_lUnit, 2);
            QVERIFY(w.m_bExtendedEC);
            QCOMPARE(w.width(), Px(12000));
            // Maximised: the state is written, the normal size kept.
            w.showMaximized();
            // The window manager maximises in its own time, so the state has to arrive before
            // ExitApplication reads it.
            QTRY_VERIFY(w.isMaximized());
            w.ExitApplication();
        }
        QCOMPARE(ReadDword(kSettings, "AppWindowState"), std::optional<std::int32_t>(2));
        // The size stored is still the normal one of 12000, so a later return from the maximised
        // state has a useful size to go to.
        QCOMPARE(ReadDword(kSettings, "AppSizeWidth"), std::optional<std::int32_t>(12000));
        {
            frmMain w;
            w.Form_Load({});
            QVERIFY(w.windowState() & Qt::WindowMaximized);
        }
    }

    void theExtendedCurveShowsWhatLiesBeforeTheRange() {
        auto w = Show(movie_);
        QCOMPARE(w->ctxPlot->MinDist(), 0.5);  // off: the frame's own start
        w->m_bExtendedEC = true;
        // Setting the member alone changes nothing on the chart; the range is worked out anew when
        // the next frame is shown.
        w->sliderPlot->setValue(2);
        QCOMPARE(w->ctxPlot->MinDist(), 0.25);  // the curve's first point
        QCOMPARE(w->ctxPlot->ZoomMinDist(), 0.25);
    }

    void theLayoutFollowsTheWindowAndTheLegend() {
        frmMain w;
        w.Form_Load({});
        w.show();
        w.resize(Px(3000), Px(3000));
        // Asking for less than the least size gives 6000 by 6500 in the units of Px; the window
        // may take some turns of the event loop to settle.
        QTRY_COMPARE(w.width(), Px(6000));
        QCOMPARE(w.height(), Px(6500));
        w.resize(Px(12000), Px(9000));
        QTRY_COMPARE(w.width(), Px(12000));
        const int inner = w.centralWidget()->width();
        // The Close button keeps a distance of 190 units from the right edge, at 15 units a pixel
        // about 12.7 pixels; the tolerance of one pixel absorbs the rounding.
        QVERIFY(std::abs(inner - (w.btnClose->x() + w.btnClose->width()) - 190 / 15.0) <= 1.0);
        // Before a data set the header is empty and the chart starts at 150.
        QCOMPARE(w.picHeader->height(), 0);
        QCOMPARE(w.picPlot->y(), Px(150));
        QVERIFY(std::abs(w.picPlot->y() + w.picPlot->height() - (w.btnOpenPlot->y() - Px(100))) <=
                2);
        const int plotWidth = w.picPlot->width(), legendWidth = w.frameLegend->width();
        QVERIFY(legendWidth >= Px(2535));
        w.imgMinLegend->click();
        QCOMPARE(w.frameLegend->width(), Px(360));
        QVERIFY(w.imgMaxLegend->isVisibleTo(&w));
        // What the folded legend gives up goes to the chart, pixel for pixel, and unfolding takes
        // it back.
        QCOMPARE(w.picPlot->width() - plotWidth, legendWidth - Px(360));
        w.imgMaxLegend->click();
        QCOMPARE(w.picPlot->width(), plotWidth);
        w.chkEPTable->setChecked(true);
        QVERIFY(w.picPlot->y() + w.picPlot->height() <= w.flxEPTable->y() - Px(100) + 1);
        QCOMPARE(w.flxEPTable->height(), Px(1575));
        w.chkEPTable->setChecked(false);
    }

    // Every caption shows whole at the default size and at 1200x800: the legend, the open-plot
    // dialog and the settings.
    void noTextIsCutOffOrOverlapped() {
        auto w = Show(movie_);
        // Sizes and fonts are final once the window is on the screen; measuring before that could
        // judge a layout that the user does not see.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        Whole(w.get());
        w->resize(1200, 800);
        QTRY_COMPARE(w->width(), 1200);
        Whole(w.get());

        frmOpenPlot open(w.get());
        open.Init(w->ctxPlot, movie_);
        open.show();
        QVERIFY(QTest::qWaitForWindowExposed(&open));
        Whole(&open);
        // The folder's path and the file's name in their narrow list, each line whole.
        QTRY_VERIFY(open.treeFiles->topLevelItemCount() > 0);
        QCoreApplication::processEvents();
        for (QTreeWidgetItemIterator it(open.treeFiles); *it; ++it) {
            QStyleOptionViewItem option;
            option.initFrom(open.treeFiles);
            const QModelIndex index = open.treeFiles->indexFromItem(*it);
            // The delegate's size hint is the width that a line needs, and visualRect is what the
            // column gives it.
            QVERIFY2(open.treeFiles->visualRect(index).width() >=
                         open.treeFiles->itemDelegate()->sizeHint(option, index).width(),
                     qPrintable((*it)->text(0)));
        }

        frmSettings settings(w.get());
        settings.Init(w->m_lPlayRate, w->ctxPlot, 0, false);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        Whole(&settings);
    }

    // The file named on the command line, opened as the program starts: the chooser opens over
    // the window, not at the screen's corner, with each line of its lists whole (a long folder's
    // path, a data set without a comment ending in its time).
    void theStartsChooserOpensOverTheWindowWithItsLinesWhole() {
        // Blanks in both the folder and the file name also try the path that Form_Load receives
        // without quotes.
        const fs::path folder = folder_ / "north tanks";
        fs::create_directories(folder);
        const fs::path file = folder / "tank farm.dat";
        fs::copy_file(movie_.toStdString(), file, fs::copy_options::overwrite_existing);
        hv::forms::PlaceNewWindows();  // as the program's start does
        frmMain w;
        w.show();
        QStringList faults;
        bool seen = false;
        QTimer look;
        // On a busy X server the window manager's word of the last place may come late: the
        // place is judged once it is centred, or as it stands after some seconds.
        QDeadlineTimer settled(5000);
        // Form_Load stays inside the chooser's event loop, so this timer is what looks at the
        // dialog and ends it. Faults are collected and judged afterwards: a check that failed in
        // here would leave just the function and the dialog would stay open.
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* open = qobject_cast<frmOpenPlot*>(QApplication::activeModalWidget());
            if (!open || open->treeDataset->topLevelItemCount() == 0) return;
            const QWindow* handle = open->windowHandle();
            // On X11 the frame's margins are unknown until the window manager has framed the
            // window, and the centre of the frame would be off until then.
            if (QGuiApplication::platformName() == "xcb" &&
                (!handle || handle->frameMargins().isNull()))
                return;
            const QPoint off = open->frameGeometry().center() - w.frameGeometry().center();
            if (off.manhattanLength() > 6 && !settled.hasExpired()) return;
            seen = true;
            look.stop();
            if (off.manhattanLength() > 6)
                faults << QString("opens %1,%2 from the window's centre").arg(off.x()).arg(off.y());
            for (QTreeWidget* tree : {open->treeFiles, open->treeDataset})
                for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                    // The line's left edge includes its indentation, so a deep entry has less room
                    // than the viewport's width suggests.
                    const QRect line = tree->visualItemRect(*it);
                    const int text = tree->fontMetrics().horizontalAdvance((*it)->text(0));
                    if (line.left() + text > tree->viewport()->width())
                        faults << tree->objectName() + " cuts " + (*it)->text(0);
                    if ((*it)->text(0).trimmed().endsWith(':'))
                        faults << tree->objectName() + " ends in a colon: " + (*it)->text(0);
                }
            faults << hv::testing::CutOffTexts(open);
            open->btnCancel->click();
        });
        look.start(20);
        w.Form_Load(QString::fromStdString(file.string()));
        // Without a chooser there would be no faults either, so an empty list alone proves
        // nothing.
        QVERIFY(seen);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void aMovieIsExtractedFrameByFrameIntoTwoTextFiles() {
        auto w = Show(movie_);
        w->chkFFPlay->setChecked(true);
        // A step of 7.5 would leave out most of the five frames if the extraction used it; the
        // files must hold each one.
        w->m_sngFFStep = 7.5f;  // raised by an earlier play: the extraction steps one by one
        const fs::path chosen = folder_ / "out.TXT";
        {
            Answerer yes(QMessageBox::Yes, QString::fromStdString(chosen.string()));
            w->mnuFileExtract->trigger();
            // The command returns while the extraction is still running: the remaining frames are
            // read from the event loop, so the controls have to be locked in the meantime.
            QVERIFY(w->m_bExtracting && !w->btnSettings->isEnabled() && !w->btnPlay->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(!w->m_bExtracting, 20000);
            // The closing message may come just after the flag is cleared, so it is waited for
            // separately.
            QTRY_COMPARE(yes.texts.size(), 2);
            QCOMPARE(yes.dialogs, QStringList("dlgBrowse|Text Files (*.txt)"));
            QVERIFY(yes.texts[0].startsWith("All data for this Snapshot/Movie will now be"));
            QCOMPARE(yes.texts[1],
                     QString("The data has been successfully extracted and saved to file."));
        }
        QVERIFY(w->btnSettings->isEnabled());
        QCOMPARE(w->sliderPlot->value(), 1);
        const QStringList header = {"Dat file:\t" + movie_,
                                    "Device Name:\tTank 1",
                                    "Device Info:\tVorn 2A0 #3",
                                    "Description:\tFrame 1 / 5",
                                    "",
                                    "Hold Off [m]:\t0.800000",
                                    "Zero Ref [m]:\t10.000000",
                                    "Tank Bottom [m]:\t18.000000",
                                    ""};
        const QStringList ec = Lines(folder_ / "out_EC.txt");
        const QStringList ep = Lines(folder_ / "out_EP.txt");
        // The curve file has 11 lines before its first frame, the peak file 27 because it also
        // lists the echo types. Both share the first 9 lines.
        QCOMPARE(ec.size(), 11 + 5);
        QCOMPARE(ep.size(), 27 + 5);
        QCOMPARE(ec.mid(0, 9), header);
        QCOMPARE(ep.mid(0, 9), header);
        QCOMPARE(ec[10], QString("Frame\tYYYY-MM-DD hh:mm:ss\tZeroDist [m]\tBinToDist [m]\tPts\t"
                                 "Amplitude Values [mV]"));
        QCOMPARE(ep[9], QString("Echo Peak Type description:"));
        QCOMPARE(ep[23], QString("-1. No echo. Empty"));
        QCOMPARE(ep[26],
                 QString("Frame\tYYYY-MM-DD hh:mm:ss\tNumPeaks\tType\tDist [m]\tAmpl [mV]"));
        for (int k = 0; k < 5; ++k) {
            qint32 mask = 0;
            double time = 0;
            // The time comes from the recording itself, so the expected stamp does not depend on
            // when the test runs.
            QCOMPARE(w->ctxPlot->ReadFrameInfo("Tank 1", 0, k, &mask, &time), 0);
            const QString stamp = FormatExtractTime(time);
            QVERIFY(QRegularExpression("^\\d{4}( \\d\\d){5}$").match(stamp).hasMatch());
            // The fields are frame, time, first distance, step, number of points, then the
            // amplitudes, with a TAB after every one, the last included. Frame 1 starts its
            // amplitudes with -12.500000.
            QString curve = QString::number(k + 1) + "\t" + stamp + "\t0.250000\t0.500000\t8\t";
            for (int i = 0; i < 8; ++i)
                curve += QString::number(100.0 * k + i - 12.5, 'f', 6) + "\t";
            QCOMPARE(ec[11 + k], curve);
            // The distance written is the peak's own, 3.0 m in frame 1, and not the measured one
            // that lies 1 cm further.
            QString peaks = QString::number(k + 1) + "\t" + stamp + "\t2\t2.000000\t" +
                            QString::number(3.0 + 0.1 * k, 'f', 6) +
                            "\t1500.000000\t11.000000\t5.500000\t700.000000\t";
            // The frame has two peaks, so the slots 2 to 9 are filled up with "-1, 0, 0"; each
            // line keeps the same number of columns.
            for (int slot = 2; slot < 10; ++slot) peaks += "-1\t0\t0\t";
            QCOMPARE(ep[27 + k], peaks);
        }
        QVERIFY(ReadAll(folder_ / "out_EC.txt").find("interrupted") == std::string::npos);

        // The files exist: the question comes first, and No leaves them as they are.
        fs::remove(folder_ / "out_EC.txt");
        const std::string before = ReadAll(folder_ / "out_EP.txt");
        {
            Answerer no(QMessageBox::No, QString::fromStdString(chosen.string()));
            w->mnuFileExtract_Click();
            QCOMPARE(no.texts, QStringList("Files (..._EP.txt, ..._EC.txt) already exists! Do you "
                                           "want to overwrite the existing files?"));
        }
        QCOMPARE(ReadAll(folder_ / "out_EP.txt"), before);
        QVERIFY(!fs::exists(folder_ / "out_EC.txt"));
        QVERIFY(!w->m_bExtracting);
    }

    void aSnapshotIsExtractedAsOneFrameOfTheZeroDate() {
        auto w = Show(movie_, "Tank 1", 1);
        Answerer yes(QMessageBox::Yes, QString::fromStdString((folder_ / "snap.txt").string()));
        w->mnuFileExtract_Click();
        // Both boxes have been answered when the call returns: a single frame is written within
        // the command, with no wait for the event loop as in the movie's case.
        QCOMPARE(yes.texts.size(), 2);
        const QStringList ec = Lines(folder_ / "snap_EC.txt");
        QCOMPARE(ec.size(), 12);
        // The time written is 0, which is day zero of the date count, 1899-12-30.
        QVERIFY2(ec[11].startsWith("1\t1899 12 30 00 00 00\t0.250000\t"), qPrintable(ec[11]));
        QCOMPARE(Lines(folder_ / "snap_EP.txt").size(), 28);
    }

    void closingDuringAnExtractionEndsBothFilesAsInterrupted() {
        // Written by smartFastForwardSkipsWhileTheSurfaceStaysStill, so that test has to run
        // first. Its 64 frames leave plenty to interrupt.
        const QString file = QString::fromStdString((folder_ / "long.dat").string());
        auto w = Show(file, "Long");
        Answerer yes(QMessageBox::Yes, QString::fromStdString((folder_ / "cut.txt").string()));
        w->mnuFileExtract_Click();
        QVERIFY(w->m_bExtracting);
        // No event loop turns between the start and this click, so one frame is written at that
        // point; closing must still end both files with the note.
        w->btnClose->click();
        QVERIFY(!w->m_bExtracting);
        for (const char* name : {"cut_EC.txt", "cut_EP.txt"}) {
            const QStringList lines = Lines(folder_ / name);
            QCOMPARE(lines.back(), QString("Extraction interrupted!"));
            QVERIFY(lines[lines.size() - 2].startsWith("1\t"));  // frame 1 only
        }
    }

    void theExtractionWritesTenPeakSlotsAndOwnsItsNames() {
        auto w = Show(movie_);
        CElemEchoPeaks& ep = *w->ctxPlot->EchoPeaks();
        const QString base = QString::fromStdString((folder_ / "peaks").string());
        // Returns false, with neither file there yet, but the two names are already worked out
        // from the chosen one.
        QVERIFY(!PrepareExtractFiles(base + ".txt"));
        QCOMPARE(ExtractECFileName(), base + "_EC.txt");
        QVERIFY(!PrepareExtractFiles("/no/such/folder/x.txt"));
        QVERIFY(!ExtractFileOpen("/no/such/folder/x.txt", movie_, "G", "I", "D", *w->ctxPlot));
        QVERIFY(ExtractFileOpen(base + ".txt", movie_, "G", "I", "D", *w->ctxPlot));
        // Two peaks more than a line has slots for. The count written is the true 12, while the
        // slots end after the tenth peak.
        ep.SetNumberPeaks(12);
        for (short i = 0; i < 12; ++i)
            ep.Peaks[size_t(i)] = {short(i), 1.0 + i, 0, 10.0 * i, true, false, ""};
        ExtractFileWriteFrame(1, 0.0, *w->ctxPlot);
        ep.SetNumberPeaks(0);
        ExtractFileWriteFrame(2, 0.0, *w->ctxPlot);
        ExtractFileClose(true);
        // Closing also forgets the names, so a later extraction cannot write to the former files.
        QVERIFY(ExtractECFileName().isEmpty());
        const QStringList lines = Lines(folder_ / "peaks_EP.txt");
        QStringList twelve = lines[27].split('\t');
        QCOMPARE(twelve[2], QString("12"));
        // Three leading fields and ten slots of three make 33; the TAB after the last one adds an
        // empty piece, so the split gives 34. Piece 3 + 27 is the type of the tenth peak, which is
        // 9.
        QCOMPARE(twelve.size(), 3 + 30 + 1);  // ten slots, a TAB after each field
        QCOMPARE(twelve[3 + 27], QString("9.000000"));
        QCOMPARE(lines[28],
                 QString("2\t1899 12 30 00 00 00\t0\t") + QString("-1\t0\t0\t").repeated(10));
        QCOMPARE(FormatExtractValue(-12.5), QString("-12.500000"));
        // A value that is not a number becomes "-1", so the column can still be read as numbers.
        QCOMPARE(FormatExtractValue(std::nan("")), QString("-1"));
        QCOMPARE(PadTwoDigits(9), QString("09"));
        QCOMPARE(PadTwoDigits(10), QString("10"));
    }

    void printingWritesTheFramePageIntoAPdf() {
        auto w = Show(movie_);
        w->ctxPlot->EchoPeaks()->Peaks[1].PeakLabel = "Interface of a very long name here";
        // The label was changed behind the window's back, so the table is rebuilt before printing.
        w->UpdateStatusBarSurface();
        const QString pdf = QString::fromStdString((hv::testing::Root() / "plot.pdf").string());
        // Output to a PDF file needs no printer on the machine.
        w->Printer().setOutputFormat(QPrinter::PdfFormat);
        w->Printer().setOutputFileName(pdf);
        const Qt::WindowStates before = w->windowState();
        w->cmdPrint->click();
        QCOMPARE(w->windowState(), before);
        QProcess text;
        // The layout option keeps text of one line side by side, without which the check of the
        // columns below would not hold.
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        for (const QString& t :
             {QString("Tank 1 [Vorn 2A0 #3]"), QString("Filling"), QString("Distance"),
              QString("Amplitude"), QString("Surface Measurement"), QString("3.010 m"),
              QString("1500 mV"), "File: " + movie_, QString("Frame 1 / 5"),
              QString("Printed with Veltrane curvescope version")})
            QVERIFY2(page.contains(t), qPrintable(t + "\n" + page));
        // The label is cut to 25 characters, the columns stay in line.
        QVERIFY(page.contains("Interface of a very long "));
        QVERIFY(!page.contains("Interface of a very long n"));
        QVERIFY(
            QRegularExpression("Surface Measurement +3\\.010 m +6\\.990 m").match(page).hasMatch());
        // The chart's picture is on the page.
        QProcess images;
        images.start("pdfimages", {"-list", pdf});
        QVERIFY(images.waitForFinished(30000));
        // The listing starts with two heading lines, so a third line means at least one picture.
        QVERIFY(QString::fromUtf8(images.readAllStandardOutput()).count('\n') >= 3);
    }

    // The echo peak table shows every cell whole, in each unit, without scrolling sideways at
    // the window's first size.
    void thePeakTableFitsItsPlaceInEachUnit() {
        auto w = Show(movie_);
        w->chkEPTable->setChecked(true);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTableWidget* table = w->flxEPTable;
        QTRY_VERIFY(table->isVisible());
        for (int unit = 0; unit < 4; ++unit) {
            w->ApplySettings(w->m_lPlayRate, unit, w->m_bExtendedEC);
            QTRY_VERIFY(!table->horizontalScrollBar()->isVisible());
            int used = 0;
            for (int c = 0; c < table->columnCount(); ++c) {
                used += table->columnWidth(c);
                for (int r = 0; r < table->rowCount(); ++r) {
                    const QString text = w->Cell(r, c);
                    // The 6 pixels allow for the margins inside a cell; a text as wide as its
                    // column would already be shortened.
                    QVERIFY2(
                        table->fontMetrics().horizontalAdvance(text) + 6 <= table->columnWidth(c),
                        qPrintable(QString("unit %1: %2").arg(unit).arg(text)));
                }
            }
            // Checks the widths themselves, as a scroll bar could be switched off and columns
            // still run past the edge.
            QVERIFY(used <= table->viewport()->width());
        }
    }
};

// The class with its Q_OBJECT stands in this source file and not in a header, so the meta-object
// code has to be included below it; the slots are found through that code.
HV_QTEST_MAIN(WindowTest)
#include "window_test.moc"
