// Recordings end to end: a movie recorded through the Record button from the simulated
// transmitter, opened again on the file tab, shown frame by frame and played; the record
// dialog's rules; a damaged file refused.
#include "gdx/echo/tests/echo_fixture.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <fstream>

#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/echo/filedialogs.h"
#include "gdx/echo/peakinfo.h"
#include "gdx/echo/plotheader.h"
#include "platform/storage/storage.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {
namespace {

using gdx::echo::frm_OpenSpectrumFromFile;
using gdx::echo::frm_RecordSpectrum;

// A YSL tank with its surface echo at 6 m (3000 mV) and two further echoes.
class Recording : public EchoView {
protected:
    // Tests that need the transmitter call this before Open(), so the registers already hold their
    // values when the window starts reading. Callers wrap it in ASSERT_NO_FATAL_FAILURE because a
    // fatal assertion leaves just the helper it fails in, and the test would otherwise run on.
    void Tank() {
        // Metres, on which the limits "-10 m" and "100 m" and the plain numbers of the peak table
        // depend.
        Ctx().o_AppSettings->s_SetUnits(0, 1);
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        // The tank height turns distances into the levels of the peak table: 18 m less the surface
        // distance of 6 m gives 12.
        TankHeight(18);
        SetH("Sip-AmplitudeThreshold", 700);
        SetI("Echoinf-SurfaceAmplitude", 3000);
        ASSERT_NO_FATAL_FAILURE(TwoEchoes());
        // A sawtooth with a period of 50 bins: bin 0 is 100, bin 49 is 443 and bin 50 is 100
        // again. These whole numbers are exact in a float, so the chart's doubles can be compared
        // without a tolerance, and a curve shifted by a few bins is noticed.
        for (int i = 0; i < 200; ++i) curve.push_back(100.0f + 7.0f * float(i % 50));
        Spectrum(curve);
        // The folder has to exist before a recording starts, because the record dialog refuses a
        // file whose folder is missing.
        fs::create_directories(plots);
    }
    // The chart holds the transmitter's curve and its three echoes.
    void ExpectTheTransmittersFrame(hv::vesselview::CVesselViewCtrl* c) {
        auto* echo = c->TankEcho();
        // Fatal, since the loop below reads 200 points and would only add noise after a wrong
        // count.
        ASSERT_EQ(echo->GetNumberPoints(), 200);
        for (short i = 0; i < 200; ++i)
            ASSERT_DOUBLE_EQ(echo->GetAmpl(i), curve.at(std::size_t(i))) << i;
        auto* peaks = c->EchoPeaks();
        ASSERT_EQ(peaks->GetNumberPeaks(), 3);
        // A row is the peak's type, its distance in metres and its amplitude in millivolts. The
        // surface at 6 m comes first although another echo lies nearer at 3 m, so the rows must
        // not be sorted by distance.
        const double expected[3][3] = {{2, 6, 3000}, {3, 3, 1200}, {15, 9, 800}};
        for (short p = 0; p < 3; ++p) {
            EXPECT_EQ(peaks->PeakAt(p)->PeakType, expected[p][0]) << p;
            EXPECT_DOUBLE_EQ(peaks->PeakAt(p)->PeakDist, expected[p][1]) << p;
            EXPECT_DOUBLE_EQ(peaks->PeakAt(p)->PeakAmpl, expected[p][2]) << p;
        }
    }
    // Answers the open command's file dialog with `path` and its tree with the first data set.
    void OpenRecording(const fs::path& path, int node = 0) {
        // The answerer must be in place before the click at the end: a modal dialog holds the
        // click until it is closed, so nothing after the click could answer it.
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* f = qobject_cast<QFileDialog*>(w)) {
                hv::testing::AnswerFileDialog(f, gdx::Q(path.string()));
            } else if (auto* t = dynamic_cast<frm_OpenSpectrumFromFile*>(w)) {
                // The tree has three levels: a top item, the gauges below it and the data sets
                // below a gauge. `node` picks the data set within the first gauge, counted from 0.
                QTreeWidgetItem* item = t->tre_Devices->topLevelItem(0)->child(0)->child(node);
                treeText = item->text(0);
                // Whole: the column holds the row's text, and the window shows the column or
                // scrolls to it.
                QTreeWidget* tree = t->tre_Devices;
                const QRect row = tree->visualItemRect(item);
                // The row's x is its indentation, so the column must be as wide as the indentation
                // and the text together. A column wider than the viewport is accepted when the
                // scroll bar has somewhere to go.
                treeWhole = tree->columnWidth(0) >=
                                row.x() + tree->fontMetrics().horizontalAdvance(treeText) &&
                            (tree->viewport()->width() >= tree->columnWidth(0) ||
                             tree->horizontalScrollBar()->maximum() > 0);
                // OK opens the current item, so the selection has to come before the click.
                t->tre_Devices->setCurrentItem(item);
                t->cmd_OK->click();
            } else {
                // Another dialog, such as a message, is closed so that its event loop ends and the
                // test does not hang in it.
                w->close();
            }
        });
        window->cmd_OpenFile->click();
    }
    // Kept as a member because the frame comparison needs the values sent, and one test sends them
    // again under a header that fails.
    std::vector<float> curve;
    fs::path plots = hv::testing::Root() / "Plots";
    // Stays as it was when the tree dialog does not appear. A test that expects no tree therefore
    // clears it first and then checks that it is still empty.
    QString treeText;
    // Starts false, so a tree that was not shown cannot pass for one that shows its row whole.
    bool treeWhole = false;
};

// A movie recorded at the highest rate into `file` (the dialog adds a missing extension).
void RecordMovie(frm_SpectraCurves* window, const fs::path& file, const QString& description = {}) {
    // The whole dialog is filled in and confirmed inside the click on Record. When this returns,
    // the recording has been started or refused, but its frames are still to come, so callers wait
    // on m_lRecordFrame.
    gdx::test::ModalAnswerer answer([&](QWidget* w) {
        auto* d = dynamic_cast<frm_RecordSpectrum*>(w);
        if (!d) {
            w->close();
            return;
        }
        // This option records a movie frame after frame; the snapshot test chooses opt_SaveToFile
        // instead.
        d->opt_StartRecordSave->setChecked(true);
        d->opt_MaxRecordRate->setChecked(true);
        d->Txt_FileName->setText(gdx::Q(file.string()));
        // Without a description the dialog's own text is left alone, so a test can see what a user
        // gets who types nothing there.
        if (!description.isEmpty()) d->txt_Description->setText(description);
        d->cmd_OK->click();
    });
    window->cmd_Record->click();
}

// One recording is followed through its whole life: recorded, opened, played, stepped through,
// compared with a damaged copy and at last read by two other readers of the file. The steps build
// on each other, so their order matters.
TEST_F(Recording, AMovieRecordedFromTheTransmitterIsShownAndPlayedAgainFromItsFile) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    // Recording starts from a window that has finished loading.
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    // Without its extension: the dialog gives it.
    RecordMovie(window, plots / "run", "Level 14 m");
    EXPECT_TRUE(window->windowTitle().endsWith(gdx::AppQ("APPID_FRMSPECTRA_RECORDINGTOFILE")));
    // Tab 2 is the file tab, 1 the view tab and 0 the configuration tab. The file tab is locked
    // while a recording runs and is free again after the stop.
    EXPECT_FALSE(window->tab_SpectraCurves->isTabEnabled(2));
    EXPECT_FALSE(window->cmd_Record->isEnabled());
    EXPECT_EQ(window->lbl_ctlPlotHeaderCV->CaptionDescription(), "Level 14 m");
    // Three frames are the least the later steps can work with: the slider goes to 1 and then to
    // 2, and 2 exists only from the third frame on. More may be written before the stop, so the
    // checks below take the count from the file.
    ASSERT_TRUE(Until([&] { return window->m_lRecordFrame >= 3; }));
    window->cmd_StopRead->click();
    EXPECT_TRUE(window->tab_SpectraCurves->isTabEnabled(2));
    const fs::path file = plots / "run.dat";
    ASSERT_TRUE(fs::exists(file));

    // The file tab lets go of the live chart's file and opens the recording.
    window->SelectTab(2);
    ASSERT_NO_FATAL_FAILURE(OpenRecording(file));
    // The index of the data set shown; it is -1 when there is none. It has to be 0 before element
    // 0 is read.
    ASSERT_EQ(window->m_iDataSet, 0);
    // A copy: the file is read again below, once the window is gone.
    const auto set = window->m_taDataSets.at(0);
    EXPECT_EQ(set.tag, "MOVIE");
    EXPECT_EQ(set.comment, "Level 14 m");
    ASSERT_GE(set.frames, 3);
    // The row gives the description, then the device in square brackets, and ends with the frame
    // count: for three frames "(3 " and the translated word for frames.
    EXPECT_TRUE(treeText.contains("Level 14 m  [") &&
                treeText.endsWith("(" + QString::number(set.frames) + " " +
                                  gdx::AppQ("APPID_FRMOPENSPECTRAFROMFILE_FRAMES") + ")"))
        << treeText.toStdString();
    EXPECT_EQ(window->lbl_ctlPlotHeaderFile->CaptionDevice(),
              gdx::Q("Tank1 [" + set.idString + "]"));
    EXPECT_TRUE(set.idString.ends_with(" 2B8 #0")) << set.idString;
    EXPECT_EQ(window->lbl_ctlPlotHeaderFile->CaptionDescription(), "Level 14 m");
    // The slider counts from 0 and the status text from 1: with three frames the slider runs from
    // 0 to 2 while the status reads "1/3".
    EXPECT_EQ(window->sld_FrameSelector->maximum(), set.frames - 1);
    EXPECT_TRUE(window->cmd_PlayFromFile->isEnabled());
    EXPECT_EQ(window->m_cStatusPane[4],
              gdx::AppText("APPID_COMMON_FRAME") + " 1/" + std::to_string(set.frames));
    ASSERT_NO_FATAL_FAILURE(ExpectTheTransmittersFrame(window->ctxKvr_FileSpectra));
    // The first frame holds the thresholds: the YSL's amplitude threshold row is shown again.
    EXPECT_FALSE(window->chk_FileMode[std::size_t(gdx::EchoViewFlag::AmplThresh)]->isHidden());
    EXPECT_TRUE(window->chk_FileMode[std::size_t(gdx::EchoViewFlag::AmplThresh)]->isChecked());
    // The peak table: the surface as measured output, then the three echoes.
    auto* table = window->grd_FilePeakInfo;
    ASSERT_EQ(table->rowCount(), 4);
    // Levels, not distances: with a tank height of 18 the echoes at 6, 3 and 9 m stand at 12, 15
    // and 9. The first row has an empty prefix, which fits any name, because its name was just to
    // be compared in full.
    const char* rows[4][2] = {{"", "12"}, {"P1 ", "12"}, {"P2 ", "15"}, {"P3 ", "9"}};
    EXPECT_EQ(table->item(0, 0)->text(), gdx::AppQ("APPID_FRMSPECTRA_SURFACEMEAS"));
    for (int r = 0; r < 4; ++r) {
        EXPECT_TRUE(table->item(r, 0)->text().startsWith(rows[r][0])) << r;
        // The point after the number pins the whole part, so 12 does not match 120, while the
        // decimals stay open.
        EXPECT_TRUE(table->item(r, 1)->text().startsWith(QString(rows[r][1]) + ".")) << r;
    }

    // Played at the set rate: each frame in turn, at least the rate apart, then stopped.
    Ctx().o_AppSettings->FilePlayRate(300);
    // The frame number and the time at which it was first seen, one entry for each change noticed.
    std::vector<std::pair<std::int32_t, QDateTime>> shown;
    window->cmd_PlayFromFile->click();
    EXPECT_FALSE(window->cmd_OpenFile->isEnabled());
    EXPECT_FALSE(window->tab_SpectraCurves->isTabEnabled(1));
    ASSERT_TRUE(Until([&] {
        // The condition does two jobs: it notes a new frame when it is polled, and it ends the
        // wait once the play button is enabled again, which marks the end of playing.
        if (shown.empty() || shown.back().first != window->m_lCurrentFrame)
            shown.emplace_back(window->m_lCurrentFrame, QDateTime::currentDateTime());
        return window->cmd_PlayFromFile->isEnabled();
    }));
    // Frame 0 is on show before playing, so it must not appear here: three frames give the entries
    // 1 and 2. This also requires that the first step has been taken by the first poll, or frame 0
    // would be noted as an entry.
    ASSERT_EQ(shown.size(), std::size_t(set.frames - 1)) << "frames 1 to the last";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, std::int32_t(i + 1));
        if (i > 0) {
            // The times are taken when the change is noticed, not when the frame is drawn, so a
            // gap can measure a little under the 300 ms set. The limit of 250 leaves room for
            // that.
            EXPECT_GE(shown[i - 1].second.msecsTo(shown[i].second), 250) << i;
        }
    }
    EXPECT_EQ(window->m_cStatusPane[4], gdx::AppText("APPID_COMMON_FRAME") + " " +
                                            std::to_string(set.frames) + "/" +
                                            std::to_string(set.frames));
    EXPECT_TRUE(window->tab_SpectraCurves->isTabEnabled(1));
    ASSERT_NO_FATAL_FAILURE(ExpectTheTransmittersFrame(window->ctxKvr_FileSpectra));
    // Each frame read became history: the chart keeps the earlier curves.
    EXPECT_GE(window->ctxKvr_FileSpectra->TankEcho()->ValidCurves, 2);

    // A slider jump back clears that history; one step forward keeps it.
    window->sld_FrameSelector->setValue(1);
    // Playing ended on the last frame, at least number 2, so going to 1 is a step backwards
    // whatever the length of the recording.
    EXPECT_EQ(window->m_lCurrentFrame, 1);
    // One valid curve is the current frame alone.
    EXPECT_EQ(window->ctxKvr_FileSpectra->TankEcho()->ValidCurves, 1);
    // The trail is kept in several lists, so their sizes are added up; a single point left in one
    // of them would show.
    std::size_t trail = 0;
    for (const auto& entry : window->ctxKvr_FileSpectra->EchoPeaks()->Trail) trail += entry.size();
    EXPECT_EQ(trail, 0u) << "the peaks before the jump left no trail";
    window->sld_FrameSelector->setValue(2);
    // Frame 2 directly follows frame 1, so the curve of frame 1 stays as history beside the
    // current one.
    EXPECT_EQ(window->ctxKvr_FileSpectra->TankEcho()->ValidCurves, 2);

    // A damaged copy is refused with a clear message; the view keeps the recording.
    const fs::path damaged = plots / "damaged.dat";
    fs::copy_file(file, damaged);
    {
        // Opened for reading and writing together, because an output stream on its own would
        // truncate the copy to nothing instead of changing four bytes in it.
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(48);  // the directory's first sector number
        // Four equal bytes give the same huge sector number in either byte order, far beyond the
        // end of so small a file.
        const char junk[4] = {'\x7f', '\x7f', '\x7f', '\x7f'};
        f.write(junk, 4);
    }
    questions.clear();
    // Both records are emptied so that the checks below see just what opening the damaged copy
    // caused.
    treeText.clear();
    ASSERT_NO_FATAL_FAILURE(OpenRecording(damaged));
    EXPECT_EQ(questions,
              std::vector<std::string>{gdx::AppText("APPID_FRMSPECTRA_MSGNOTVALIDFILE")});
    EXPECT_TRUE(treeText.isEmpty()) << "no tree for a damaged file";
    EXPECT_EQ(window->ctxKvr_FileSpectra->DataFileName().toStdString(), file.string());
    window->sld_FrameSelector->setValue(1);
    // The slider stood at 2, so setting 1 is a real change and makes the window read a frame. That
    // works only if the refused copy has not displaced the good recording.
    EXPECT_EQ(window->m_lCurrentFrame, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectTheTransmittersFrame(window->ctxKvr_FileSpectra));
    // Still the one refusal: reading on in the old recording raised no further message.
    EXPECT_EQ(questions.size(), 1u) << questions.back();

    // The file as other readers see it: the gauge, its data set and every frame.
    window->close();
    // The window is deleted some time after close(), so the test waits for the pointer to become
    // null before it opens the file itself.
    ASSERT_TRUE(Until([&] { return window.isNull(); }));
    hv::storage::Storage root, gauge, dataSet;
    ASSERT_EQ(hv::storage::OpenCompoundFile(file, hv::storage::OpenMode::kReadShared, root), S_OK);
    // The file nests a storage named after the gauge, in it one named by the data set's number,
    // and in that one element for a frame, named by its number from 0.
    ASSERT_EQ(root.OpenStorage(u"Tank1", false, gauge), S_OK);
    ASSERT_EQ(gauge.OpenStorage(u"0", false, dataSet), S_OK);
    std::vector<hv::storage::ElementInfo> elements;
    ASSERT_EQ(dataSet.EnumElements(elements), S_OK);
    // A set, because the elements are looked up by name and their order in the storage does not
    // matter here.
    std::set<std::u16string> names;
    for (const auto& e : elements) names.insert(e.name);
    // Checks that no frame is missing; the storage may hold elements with other names too, which
    // the second reader below filters out by taking numeric names.
    for (int f = 0; f < set.frames; ++f)
        EXPECT_TRUE(names.count(QString::number(f).toStdU16String())) << f;
    // Closed before another process opens the same file.
    root.Close();
    // The skip ends the test at this point, so what needs no Python has to stand above it.
    if (::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-olefile is not installed (scripts/setup.sh)";
    // The script keeps entries exactly three levels deep under Tank1 and 0 whose name is a number,
    // and sorts them as numbers, so that 10 follows 9 and not 1. Raising on defects makes a badly
    // formed file end with a non-zero exit code.
    const std::string cmd =
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1], "
        "raise_defects=olefile.DEFECT_INCORRECT); print(sorted(int(e[2]) for e in "
        "o.listdir(streams=True, storages=True) if len(e) == 3 and e[:2] == ['Tank1', '0'] and "
        "e[2].isdigit()))\" " +
        file.string();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    // 255 characters hold the list of up to 66 frames: 122 digits, 130 characters of separators,
    // two brackets and the line end. The last byte is left for the terminator.
    char buf[256] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    // The output is read before pclose, which waits for the script and returns its exit status.
    EXPECT_EQ(::pclose(p), 0);
    std::string expected = "[";
    // Builds the text Python prints for a list: three frames give "[0, 1, 2]".
    for (int f = 0; f < set.frames; ++f) expected += (f ? ", " : "") + std::to_string(f);
    EXPECT_EQ(std::string(buf, n), expected + "]\n");
}

// A recorder that kept retrying would hang the window and leave a data set without frames in the
// file. It has to give up by itself, tell the cause and take back what it created.
TEST_F(Recording, AMovieWhoseFramesKeepFailingStopsSaysWhyAndLeavesNoEmptyRecording) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    // A spectrum header without a distance factor describes no curve: every curve read fails.
    ASSERT_NO_FATAL_FAILURE(Spectrum(curve, 200, 0.0f));
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    questions.clear();
    const fs::path file = plots / "failing.dat";
    RecordMovie(window, file, "Level 14 m");
    // The recording must have begun, or the wait for its end would succeed at once and prove
    // nothing.
    ASSERT_TRUE(window->m_bRecordToFile);
    // This wait sets its own limit, since the recorder gives up after repeated failures and not
    // after the first one.
    ASSERT_TRUE(Until([&] { return !window->m_bRecordToFile; }, 120))
        << "the recording went on reading frame " << window->m_lRecordFrame + 1;
    EXPECT_EQ(window->m_lRecordFrame, 0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].starts_with(gdx::AppText("APPID_FRMSPECTRA_RECORDNOFRAME")))
        << questions[0];
    // The message begins with the general text and must be longer than it, so the reason for the
    // failure follows.
    EXPECT_NE(questions[0], gdx::AppText("APPID_FRMSPECTRA_RECORDNOFRAME")) << "with its cause";
    // The window is usable again, and the file holds no empty movie.
    EXPECT_TRUE(window->cmd_Record->isEnabled());
    EXPECT_TRUE(window->tab_SpectraCurves->isTabEnabled(2));
    QString sets;
    // A result of 0 means the gauge was found. A missing gauge and a gauge with an empty list both
    // count as no recording left.
    const bool found = window->ctxKvr_ConfigViewSpectra->GetDataSets("Tank1", "", &sets) == 0;
    EXPECT_TRUE(!found || sets.isEmpty()) << sets.toStdString();
    // The header had taken "Level 14 m" from the dialog; it is cleared together with the failed
    // recording.
    EXPECT_EQ(window->lbl_ctlPlotHeaderCV->CaptionDescription(), "");
}

// A recording without a description lists with its time and device, not a colon before nothing.
TEST_F(Recording, ARecordingWithoutADescriptionListsWithoutAColonBeforeNothing) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    const fs::path file = plots / "plain.dat";
    RecordMovie(window, file);
    ASSERT_TRUE(Until([&] { return window->m_lRecordFrame >= 2; }));
    window->cmd_StopRead->click();
    window->SelectTab(2);
    ASSERT_NO_FATAL_FAILURE(OpenRecording(file));
    // Looks for a colon with nothing but white space before the bracketed device, and for one at
    // the very end of the row.
    EXPECT_FALSE(treeText.contains(QRegularExpression(":\\s*\\[")) || treeText.endsWith(':'))
        << treeText.toStdString();
    EXPECT_TRUE(treeText.contains("[" + gdx::Q(window->m_taDataSets.at(0).idString) + "]"))
        << treeText.toStdString();
}

// The file view has the data set open while the dialog deletes it, so the window must let go of it
// and fall back to its empty state without trying to read it again.
TEST_F(Recording, DeletingTheDataSetShownEmptiesTheFileViewWithoutAnError) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    const fs::path file = plots / "deleted.dat";
    // The long description makes a wide row, which gives the treeWhole check below something to
    // measure.
    RecordMovie(window, file,
                "Level 14 m while filling the crude oil tank after its yearly inspection, "
                "recorded by the night shift");
    ASSERT_TRUE(Until([&] { return window->m_lRecordFrame >= 2; }));
    window->cmd_StopRead->click();
    window->SelectTab(2);
    ASSERT_NO_FATAL_FAILURE(OpenRecording(file));
    ASSERT_EQ(window->m_iDataSet, 0);
    ASSERT_TRUE(window->cmd_PlayFromFile->isEnabled());
    EXPECT_TRUE(treeWhole) << "the recorded-curves tree cuts " << treeText.toStdString();

    // The reply to the question whether to delete. It is a member of the fixture, so the dialog
    // answerer of this test bears another name.
    answer = gdx::kAnswerYes;
    questions.clear();
    gdx::test::ModalAnswerer answerer([&](QWidget* w) {
        if (auto* f = qobject_cast<QFileDialog*>(w)) {
            hv::testing::AnswerFileDialog(f, gdx::Q(file.string()));
        } else if (auto* t = dynamic_cast<frm_OpenSpectrumFromFile*>(w)) {
            t->tre_Devices->setCurrentItem(t->tre_Devices->topLevelItem(0)->child(0)->child(0));
            t->cmd_Delete->click();
            // Cancel closes the dialog without opening anything, so the view is emptied by the
            // deletion and not by a newly chosen data set.
            t->cmd_Cancel->click();
        } else {
            w->close();
        }
    });
    window->cmd_OpenFile->click();
    // A second entry would be an error from the view reading the data set that is gone.
    EXPECT_EQ(questions.size(), 1u) << "the delete question only";
    EXPECT_EQ(window->m_iDataSet, -1);
    EXPECT_FALSE(window->cmd_PlayFromFile->isEnabled());
    EXPECT_FALSE(window->sld_FrameSelector->isEnabled());
    EXPECT_TRUE(window->cmd_OpenFile->isEnabled());
    // An emptied chart reports one point, not zero; a movie without frames shows the same below.
    EXPECT_EQ(window->ctxKvr_FileSpectra->TankEcho()->GetNumberPoints(), 1);
    EXPECT_EQ(window->lbl_ctlPlotHeaderFile->CaptionDescription(), "");
    // Nor does the live chart's header describe the recording any longer.
    EXPECT_EQ(window->lbl_ctlPlotHeaderCV->CaptionDescription(), "");
}

// The two snapshots go to the same file and gauge, so the second must add a data set beside the
// first instead of replacing it. They are then deleted one by one to see when the gauge goes.
TEST_F(Recording, SnapshotsAreOneFrameAndDeletingAGaugesLastDataSetRemovesTheGauge) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    const fs::path file = plots / "snap.dat";
    for (const char* description : {"first", "second"}) {
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            if (auto* d = dynamic_cast<frm_RecordSpectrum*>(w)) {
                d->opt_SaveToFile->setChecked(true);
                // A single frame has no rate, so the rate group is disabled as soon as this option
                // is chosen.
                EXPECT_FALSE(d->fm_RecordRate->isEnabled());
                d->Txt_FileName->setText(gdx::Q(file.string()));
                d->txt_Description->setText(description);
                d->cmd_OK->click();
            } else {
                w->close();
            }
        });
        window->cmd_Record->click();
        // A snapshot leaves the live view as it was.
        EXPECT_TRUE(window->cmd_Record->isEnabled());
        // Taking a snapshot must not start online playing either.
        EXPECT_FALSE(window->m_bPlayOnline);
    }
    window->SelectTab(2);
    ASSERT_NO_FATAL_FAILURE(OpenRecording(file));
    ASSERT_EQ(window->m_taDataSets.size(), 2u);
    for (const auto& set : window->m_taDataSets) {
        // The tag tells a snapshot from a movie when the file is opened again.
        EXPECT_EQ(set.tag, "SNAPSHOT");
        EXPECT_EQ(set.frames, 1);
    }
    EXPECT_EQ(window->m_taDataSets[0].comment, "first");
    // With a single frame there is nothing to play or to step through, so the controls for it are
    // off.
    EXPECT_FALSE(window->cmd_PlayFromFile->isEnabled());
    EXPECT_FALSE(window->sld_FrameSelector->isEnabled());
    EXPECT_FALSE(window->cmd_FileModeSettings->isEnabled());
    EXPECT_TRUE(window->m_cStatusPane[4].starts_with(
        gdx::AppText("APPID_COMMON_SNAPSHOT_LOWERCASE") + " "));
    ASSERT_NO_FATAL_FAILURE(ExpectTheTransmittersFrame(window->ctxKvr_FileSpectra));

    // Deleting: the gauge stays while it holds a data set, and goes with its last one.
    answer = gdx::kAnswerYes;
    // `left` serves as two counts, which agree here: after the first deletion one data set and its
    // gauge remain, after the second neither does.
    for (int left : {1, 0}) {
        SCOPED_TRACE(left);
        // Starts at -1 so that a dialog which did not open fails the comparison instead of passing
        // for an empty tree in the second round.
        int gauges = -1;
        gdx::test::ModalAnswerer answerer([&](QWidget* w) {
            if (auto* f = qobject_cast<QFileDialog*>(w)) {
                hv::testing::AnswerFileDialog(f, gdx::Q(file.string()));
            } else if (auto* t = dynamic_cast<frm_OpenSpectrumFromFile*>(w)) {
                QTreeWidgetItem* root = t->tre_Devices->topLevelItem(0);
                // In the second round the first place is held by the data set that was second
                // before.
                t->tre_Devices->setCurrentItem(root->child(0)->child(0));
                EXPECT_TRUE(t->cmd_Delete->isEnabled());
                t->cmd_Delete->click();
                // After a deletion the button goes off, so a second click cannot delete a data set
                // the user has not picked.
                EXPECT_FALSE(t->cmd_Delete->isEnabled());
                // Counted before Cancel, while the dialog and its tree still exist.
                gauges = root->childCount();
                t->cmd_Cancel->click();
            } else {
                w->close();
            }
        });
        window->cmd_OpenFile->click();
        EXPECT_EQ(gauges, left);
        // In the file too (a gauge without data sets answers as missing).
        QString sets;
        const bool found = window->ctxKvr_FileSpectra->GetDataSets("Tank1", "", &sets) == 0;
        // The data sets are separated by tabs. The empty text is handled first, because splitting
        // it would give one empty piece and count as one data set.
        EXPECT_EQ(!found || sets.isEmpty() ? 0 : int(sets.split('\t').size()), left);
    }
}

// The dialogs are used without being shown: the test fills in the boxes and calls the handlers
// itself, so a refused entry can be examined directly through the result function.
TEST_F(EchoView, TheRecordDialogNamesItsFileAndChecksItsRate) {
    hv::vesselview::CVesselViewCtrl chart;
    const fs::path plots = hv::testing::Root() / "Plots";
    fs::create_directories(plots);
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused, the dialog stays open
    };
    // The extension is recognised whatever its case and otherwise appended, so "plot.DAT" stays
    // and "abc.txt" becomes "abc.txt.dat". A folder that does not exist and an empty name are both
    // refused.
    const Case cases[] = {{"plot", "plot.dat"},
                          {"plot.DAT", "plot.DAT"},
                          {"abc.txt", "abc.txt.dat"},
                          {"missing/x", nullptr},
                          {"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        questions.clear();
        frm_RecordSpectrum d(nullptr, &chart);
        // The first text is a proposed file name, which the dialog puts into the plot folder; the
        // second is the description, which comes back unchanged as "old".
        d.s_Init("TK_YSL_2B8_#0.dat", "old");
        EXPECT_EQ(d.Txt_FileName->text().toStdString(), (plots / "TK_YSL_2B8_#0.dat").string());
        // An empty entry must reach the box as empty; joined to the folder it would become the
        // folder's path and test something else.
        d.Txt_FileName->setText(*c.typed ? gdx::Q((plots / c.typed).string()) : QString());
        d.opt_UserDefinedRecordRate->setChecked(true);
        d.txt_RecordRate->setText("60");
        d.cmd_OK_Click();
        // The variables start with the opposite of what is expected, so an accepted dialog has to
        // write them: mode goes from false to true, maxRate from true to false and the rate from 0
        // to 60.
        bool mode = false, maxRate = true;
        std::int32_t rate = 0;
        std::string folder = "unchanged", name, description;
        const bool ok =
            d.fb_GetRecordSpectrumParams(mode, maxRate, rate, folder, name, description);
        if (!c.stored) {
            EXPECT_FALSE(ok);
            // A refused dialog must leave the caller's folder alone.
            EXPECT_EQ(folder, "unchanged");
            EXPECT_EQ(questions,
                      std::vector<std::string>{gdx::AppText("APPID_FRMRECORD_FILEFOLDER_ERRMSG")});
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_TRUE(questions.empty());
        EXPECT_TRUE(mode);
        EXPECT_FALSE(maxRate);
        EXPECT_EQ(rate, 60);
        // Folder and file name are handed back separately, although the user types them as one
        // path.
        EXPECT_EQ(folder, plots.string());
        EXPECT_EQ(name, c.stored);
        EXPECT_EQ(description, "old");
        // Accepting a file also stores its folder in the settings.
        EXPECT_EQ(Ctx().o_AppSettings->SpectraPlotFilePath(), plots.string());
    }

    // The rate box takes 1 to 3600 seconds; anything else becomes 5, with a message.
    frm_RecordSpectrum d(nullptr, &chart);
    for (const auto& [typed, kept] :
         {std::pair{"0", "5"}, {"3601", "5"}, {"x", "5"}, {"3600", "3600"}, {"1", "1"}}) {
        questions.clear();
        d.txt_RecordRate->setText(typed);
        // The check runs when the box loses the focus; the dialog is not on show here, so the
        // handler is called directly.
        d.txt_RecordRate_LostFocus();
        EXPECT_EQ(d.txt_RecordRate->text(), kept) << typed;
        // A message appears exactly when the text was replaced. The comparison goes through
        // std::string because comparing two plain character pointers would compare addresses.
        EXPECT_EQ(questions.size(), std::string(typed) == kept ? 0u : 1u) << typed;
    }
    // A file that is no echo data file is refused, and the dialog stays open.
    const fs::path bad = plots / "notes.dat";
    // The stream is a temporary and closes at the end of this statement, so the text is in the
    // file before the dialog looks at it.
    std::ofstream(bad) << "not an echo data file, long enough to be looked at as one........";
    questions.clear();
    // The dialog is the one from the loop, whose last entry was the valid rate 1, so the refusal
    // below can come only from the file.
    d.opt_SaveToFile->setChecked(true);
    d.Txt_FileName->setText(gdx::Q(bad.string()));
    d.cmd_OK_Click();
    bool mode = true, maxRate = true;
    std::int32_t rate = 0;
    std::string folder, name, description;
    EXPECT_FALSE(d.fb_GetRecordSpectrumParams(mode, maxRate, rate, folder, name, description));
    EXPECT_EQ(questions,
              std::vector<std::string>{gdx::AppText("APPID_FRMSPECTRA_MSGNOTVALIDFILE")});
}

TEST_F(EchoView, ThePlayRateIsKeptAtLeast20Milliseconds) {
    auto& settings = *Ctx().o_AppSettings;
    // A rate that is too small is raised without a word: 5 is stored as 20 while the box still
    // shows 5. 60000 is replaced by 200 with one message, and 200 is stored. "fast" stays in the
    // box, ends with two messages and leaves the old 20 in the settings.
    struct Case {
        const char* typed;
        float stored;     // after OK; 20 is also what a refused OK leaves
        const char* box;  // the text box afterwards
        std::size_t messages;
    };
    // A number out of range is replaced; a text that is no number stays for correcting and
    // OK refuses it.
    for (const Case& c : {Case{"5", 20, "5", 0}, Case{"300", 300, "300", 0},
                          Case{"60000", 200, "200", 1}, Case{"fast", 20, "fast", 2}}) {
        SCOPED_TRACE(c.typed);
        // Reset in each round, so a value stored by the round before cannot pass for this one's.
        settings.FilePlayRate(20);
        questions.clear();
        gdx::echo::frm_FileModeSettings d(nullptr);
        // A stored 20 stands for the maximum rate, so the dialog opens with that option chosen and
        // offers 200 in the box for a rate of one's own.
        EXPECT_TRUE(d.opt_MaximumSampleRate->isChecked());
        EXPECT_EQ(d.txt_UserDefSampleRate->text(), "200");
        d.opt_UserDefined->setChecked(true);
        d.txt_UserDefSampleRate->setText(c.typed);
        d.txt_UserDefSampleRate_Change();
        d.cmd_OK_Click();
        EXPECT_EQ(settings.FilePlayRate(), c.stored);
        EXPECT_EQ(questions.size(), c.messages);
        EXPECT_EQ(d.txt_UserDefSampleRate->text(), c.box);
    }
    settings.FilePlayRate(300);
    gdx::echo::frm_FileModeSettings d(nullptr);
    // A stored value other than 20 opens as the user's own rate; choosing the maximum again stores
    // 20, which closes the circle.
    EXPECT_TRUE(d.opt_UserDefined->isChecked());
    EXPECT_EQ(d.txt_UserDefSampleRate->text(), "300");
    d.opt_MaximumSampleRate->setChecked(true);
    d.cmd_OK_Click();
    EXPECT_EQ(settings.FilePlayRate(), 20.0f);
}

// The range dialog is tried alone first, for cancelling, an empty range and a range beyond the
// limits, and then through the window, where an accepted range has to reach both the window's
// fields and the chart's axis.
TEST_F(Recording, TheReadButtonAsksForItsRangeAndReadsIt) {
    {
        // Cancelled after a preset: False, with the preset handed back.
        gdx::echo::Frm_Spectra d(nullptr);
        d.s_PutStartEndUllage(2, 20);
        EXPECT_TRUE(d.opt_UpdateAll->isChecked());
        EXPECT_DOUBLE_EQ(d.ctx_txtTo->property("OutputValue").toDouble(), 20.0);
        d.cmd_Cancel->click();
        // The start values differ from those expected, so the checks show that a cancelled dialog
        // writes its results too.
        bool all = true;
        float from = 0, to = 0;
        EXPECT_FALSE(d.fb_GetReadSpectrumParams(all, from, to));
        EXPECT_FALSE(all);
        EXPECT_EQ(from, 2.0f);
        EXPECT_EQ(to, 20.0f);
    }
    {
        // An empty range (0 to 0 m) is refused in words naming the limits, and reads nothing.
        std::vector<std::string> told;
        // Messages are collected instead of shown. The function holds a reference to `told`, so it
        // must be taken out again before `told` goes out of scope.
        gdx::Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t, const std::string&) {
            told.push_back(text);
            return 1;
        };
        gdx::Ctx().o_AppSettings->s_SetUnits(0, 1);  // m
        gdx::echo::Frm_Spectra d(nullptr);
        d.s_PutStartEndUllage(0, 0);
        d.cmd_OK->click();
        gdx::Ctx().Shell.MsgBox = nullptr;
        // The limits are put into the text with their unit, which is why the units are set to
        // metres before the dialog is created.
        EXPECT_EQ(told,
                  std::vector<std::string>{gdx::cls_Language::fc_SubstituteValuesInString(
                      gdx::AppText("APPID_FRMSPECTRA_INVALIDRANGE_ERRMSG"), {"-10 m", "100 m"})});
        bool all = true;
        float from = 0, to = 0;
        EXPECT_FALSE(d.fb_GetReadSpectrumParams(all, from, to));
    }
    {
        // Beyond the limits the window reads (-10 to 100 m), typed as a user types: refused
        // with the limits named, in the user's unit.
        const struct {
            const char* from;
            const char* to;
        } kBeyond[] = {{"-11", "20"}, {"2", "100.5"}, {"-50", "150"}};
        gdx::Ctx().o_AppSettings->s_SetUnits(0, 1);  // m
        // Too low a start, too high an end, and both at once; the three must give the same single
        // message.
        for (const auto& c : kBeyond) {
            SCOPED_TRACE(std::string(c.from) + " to " + c.to);
            std::vector<std::string> told;
            gdx::Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t,
                                          const std::string&) {
                told.push_back(text);
                return 1;
            };
            gdx::echo::Frm_Spectra d(nullptr);
            d.s_PutStartEndUllage(2, 20);
            // The text goes into the line edit inside the control, as typing would put it there.
            // Setting the control's DeviceValue would go round the reading of typed text.
            d.ctx_txtFrom->findChild<QLineEdit*>("txt_TextBox")->setText(c.from);
            d.ctx_txtTo->findChild<QLineEdit*>("txt_TextBox")->setText(c.to);
            d.cmd_OK->click();
            gdx::Ctx().Shell.MsgBox = nullptr;
            EXPECT_EQ(told, std::vector<std::string>{gdx::cls_Language::fc_SubstituteValuesInString(
                                gdx::AppText("APPID_FRMSPECTRA_RANGELIMITS_ERRMSG"),
                                {"-10 m", "100 m"})});
            bool all = true;
            float from = 0, to = 0;
            EXPECT_FALSE(d.fb_GetReadSpectrumParams(all, from, to));
        }
    }
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    ASSERT_TRUE(window->cmd_Read->isEnabled());
    // Filled in by the answerer; it stays -1 when the dialog does not appear.
    float preset = -1;
    {
        gdx::test::ModalAnswerer answer([&](QWidget* w) {
            auto* d = dynamic_cast<gdx::echo::Frm_Spectra*>(w);
            if (!d) {
                w->close();
                return;
            }
            preset = float(d->ctx_txtTo->property("OutputValue").toDouble());
            // Less than a metre apart: the end moves to a metre beyond the start.
            d->ctx_txtFrom->setProperty("DeviceValue", 5.0);
            // A span of 5.0 to 5.5 is too short, so the start stays at 5 and the end becomes 6.
            d->ctx_txtTo->setProperty("DeviceValue", 5.5);
            d->opt_UpdateOnlyEchoCurves->setChecked(true);
            d->cmd_OK->click();
        });
        window->cmd_Read->click();
    }
    // The tank height is 18 m, and 2 m more gives the 20 offered as the end of the range.
    EXPECT_EQ(preset, 20.0f) << "the window's range: tank height and 2 m";
    EXPECT_EQ(window->m_snStartUllage, 5.0f);
    EXPECT_EQ(window->m_snEndUllage, 6.0f);
    // Checked before waiting: if the button were still enabled here, the wait below would end at
    // once without a reading having taken place.
    EXPECT_FALSE(window->cmd_Read->isEnabled()) << "while it reads";
    ASSERT_TRUE(Until([&] { return window->cmd_Read->isEnabled(); }));
    // The chart's distance axis follows the range that was read.
    EXPECT_DOUBLE_EQ(window->ctxKvr_ConfigViewSpectra->MinDist(), 5.0);
    EXPECT_DOUBLE_EQ(window->ctxKvr_ConfigViewSpectra->MaxDist(), 6.0);
}

// What a legend shows depends on three things at once: the tab, the basic or advanced state, and
// what the device family has. The test changes them one after another on the same window, so each
// part starts from the state the part before it left.
TEST_F(Recording, TheLegendsFollowTheTabAndTheirBasicAndAdvancedStates) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open(true);
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    ASSERT_EQ(window->tab_SpectraCurves->currentIndex(), 0);
    // Asks isHidden and not isVisible, so a row counts as shown when it is not hidden itself,
    // whatever its parents do. A name that does not exist also answers false; the rows of the
    // first loop are proved to exist by the second loop, which expects them shown.
    const auto shown = [&](const char* name) {
        auto* w = window->findChild<QWidget*>(name);
        return w && !w->isHidden();
    };
    // Basic at first: the advanced rows and their heading are hidden; the button offers them.
    auto* cvButton = window->findChild<QPushButton*>("cmd_CVModeBasicAdv");
    EXPECT_EQ(cvButton->text(), gdx::AppQ("APPID_CMDADVANCED"));
    for (const char* row :
         {"chk_CVModeZeroReference", "chk_CVModePreviousEchoCurves", "lbl_CVLegendAdvanced",
          "cmd_Description", "cmd_SurfaceSearch", "cmd_TankIsEmpty"})
        EXPECT_FALSE(shown(row)) << row;
    EXPECT_TRUE(shown("chk_CVAmplThresh")) << "the YSL has the amplitude threshold";
    // A row the family lacks goes with its swatch.
    EXPECT_FALSE(shown("chk_CVModeInterfaceThresh"));
    EXPECT_FALSE(shown("shp_CVModeInterfaceThresh"));
    EXPECT_FALSE(shown("cmd_PlayOnline")) << "a command of the view tab";
    cvButton->click();
    EXPECT_EQ(cvButton->text(), gdx::AppQ("APPID_CMDBASIC"));
    for (const char* row :
         {"chk_CVModeZeroReference", "shp_CVModeZeroReference", "chk_CVModePreviousEchoCurves",
          "lbl_CVLegendAdvanced", "cmd_Description", "cmd_SurfaceSearch", "cmd_TankIsEmpty"})
        EXPECT_TRUE(shown(row)) << row;
    // The swatches take the chart's colours.
    auto* chart = window->ctxKvr_ConfigViewSpectra;
    // The mask takes off the alpha byte, which the chart's colour values do not carry.
    const auto colour = [&](const char* swatch) {
        return window->findChild<QLabel*>(swatch)->palette().color(QPalette::Window).rgb() &
               0xFFFFFF;
    };
    // The chart keeps red in the lowest byte and Qt keeps blue there, so the outer bytes change
    // places: 0x112233 becomes 0x332211.
    const auto rgb = [](std::uint32_t ole) {
        return ((ole & 0xFF) << 16) | (ole & 0xFF00) | ((ole >> 16) & 0xFF);
    };
    EXPECT_EQ(colour("shp_CVModeEchoCurve"), rgb(chart->TankEcho()->Color));
    EXPECT_EQ(colour("shp_CVAmplThresh"), rgb(chart->HorizLine(0)->Color));
    EXPECT_EQ(colour("shp_CVModeATPCurve"), rgb(chart->ThreshPoints()->Color));

    // Leaving the configuration tab for the view tab with an edit not stored asks first;
    // Cancel stays with the edit, OK goes on without it.
    chart->SetGraphBkColor(gdx::echo::kUnstoredEditColor);
    answer = gdx::kAnswerCancel;
    questions.clear();
    // The background colour is itself the mark of an edit not yet stored, so setting it above is
    // enough to make leaving the tab ask.
    window->tab_SpectraCurves->setCurrentIndex(1);
    EXPECT_EQ(questions, std::vector<std::string>{
                             gdx::AppText("APPID_FRMSPECTRA_DATAMODIFIEDCONTINUE_MSGTEXT")});
    EXPECT_EQ(window->tab_SpectraCurves->currentIndex(), 0);
    // Cancel must also keep the mark, or the next attempt to leave would lose the edit without
    // asking.
    EXPECT_EQ(chart->GraphBkColor(), gdx::echo::kUnstoredEditColor);
    answer = gdx::kAnswerOK;
    window->tab_SpectraCurves->setCurrentIndex(1);
    EXPECT_EQ(window->tab_SpectraCurves->currentIndex(), 1);
    // The file tab asks nothing and shows its own view: no Read, no progress, the slider.
    questions.clear();
    window->tab_SpectraCurves->setCurrentIndex(2);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(shown("cmd_Read"));
    EXPECT_FALSE(shown("pg_ReadCurve"));
    EXPECT_FALSE(shown("cmd_PlayOnline"));
    EXPECT_FALSE(shown("cmd_Record"));
    EXPECT_FALSE(shown("cmd_Description")) << "the configuration view's, advanced there";
    EXPECT_TRUE(shown("sld_FrameSelector"));
    EXPECT_FALSE(window->sld_FrameSelector->isEnabled()) << "nothing opened yet";
    EXPECT_FALSE(shown("cmd_FileModeSettings")) << "an advanced row of the file legend";
    // The configuration legend was switched to advanced above, yet the file legend still starts
    // basic: the two keep their states separately.
    window->findChild<QPushButton*>("cmd_FileModeBasicAdv")->click();
    EXPECT_TRUE(shown("cmd_FileModeSettings"));
    EXPECT_TRUE(shown("chk_FileModeEchoPeakTrail"));
    // Tab walks the file view's controls in their order.
    std::vector<QString> walk;
    // The focus chain is a ring, so the walk ends when it is back at the tab control; the limit of
    // 40 names is a second stop. Only named controls that take the Tab key are noted, and Qt's
    // internal children, whose names begin with "qt_", are left out.
    for (QWidget* w = window->tab_SpectraCurves->nextInFocusChain();
         w != window->tab_SpectraCurves && walk.size() < 40; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && w->objectName().contains('_') &&
            !w->objectName().startsWith("qt_"))
            walk.push_back(w->objectName());
    ASSERT_GE(walk.size(), 3u);
    EXPECT_EQ(walk[0], "cmd_FileModeBasicAdv");
    EXPECT_EQ(walk[1], "chk_FileModeEchoCurve");
    EXPECT_EQ(walk.back(), "cmd_Help");
    window->tab_SpectraCurves->setCurrentIndex(1);
    EXPECT_TRUE(shown("cmd_Description")) << "back with the configuration view's legend";

    // The window keeps its least size.
    window->resize(200, 150);
    // The least size is given in twips. At 96 dots per inch a pixel is 15 twips, so 10350 by 8100
    // is 690 by 540 pixels, and the 30 allowed below it is two pixels of rounding.
    const double tpp = gdx::TwipsPerPixel(window);
    EXPECT_GE(window->width() * tpp, 10350 - 30);
    EXPECT_GE(window->height() * tpp, 8100 - 30);
}

TEST_F(Recording, DataSetsShowByTheirFramesAndTheFamilyOfTheirDevice) {
    // A file written by a chart of its own: a movie without frames, one of a single frame of a
    // Vorn (its family word in lower case) and one of an odd tag with two frames.
    fs::create_directories(plots);
    const fs::path file = plots / "sets.dat";
    {
        // The chart lives in its own block, so it is gone before the window opens the file it
        // wrote.
        hv::vesselview::CVesselViewCtrl c;
        c.SetDataFileName(gdx::Q(file.string()));
        // Twenty points with amplitudes in steps of 50; the last one, 19 times 50, is the 950
        // looked for at the end of the test.
        c.TankEcho()->SetNumberPoints(20);
        for (short i = 0; i < 20; ++i) c.TankEcho()->SetAmpl(i, 50.0 * i);
        // CreateDataSet puts the new data set's number here, and WriteFrame needs it to add frames
        // to the right one. The first data set gets no frame on purpose.
        qint32 set = -1;
        ASSERT_EQ(c.CreateDataSet("G1", "MOVIE", "Kelt 1A0 #3", "none", &set), 0);
        ASSERT_EQ(c.CreateDataSet("G1", "MOVIE", "vorn 2A0 #1", "one", &set), 0);
        ASSERT_EQ(c.WriteFrame("G1", set, hv::vesselview::OT_TANK_ECHO), 0);
        ASSERT_EQ(c.CreateDataSet("G1", "Other", "Brask 2B0 #2", "two", &set), 0);
        for (int f = 0; f < 2; ++f)
            ASSERT_EQ(c.WriteFrame("G1", set, hv::vesselview::OT_TANK_ECHO), 0);
    }
    Open();  // no device: the file tab
    ASSERT_EQ(window->tab_SpectraCurves->currentIndex(), 2);
    // What opening one data set must show. The device text decides the family by its first word,
    // "vorn" giving VRN like a capitalised word would. The frame count decides the rest: no frame
    // shows "0/0", a single one no frame text at all, and two show "1/2" and can be played, even
    // under the tag "Other", which is read as a movie.
    struct Case {
        int node;
        const char* tag;
        bool play;
        std::string status;
        const char* family;
    };
    const std::string frame = gdx::AppText("APPID_COMMON_FRAME");
    const Case cases[] = {{0, "MOVIE", false, frame + " 0/0", "KLT"},
                          {1, "MOVIE", false, "", "VRN"},
                          {2, "MOVIE", true, frame + " 1/2", "BSK"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        ASSERT_NO_FATAL_FAILURE(OpenRecording(file, c.node));
        ASSERT_EQ(window->m_iDataSet, c.node);
        EXPECT_EQ(window->m_taDataSets.at(std::size_t(c.node)).tag, c.tag);
        EXPECT_EQ(window->cmd_PlayFromFile->isEnabled(), c.play);
        EXPECT_EQ(window->sld_FrameSelector->isEnabled(), c.play);
        EXPECT_EQ(window->m_cStatusPane[4], c.status);
        EXPECT_EQ(window->m_cFileFamily, c.family);
        // The movie without frames leaves the chart at its single point; the other two bring their
        // twenty.
        EXPECT_EQ(window->ctxKvr_FileSpectra->TankEcho()->GetNumberPoints(), c.node ? 20 : 1);
    }
    // The Vorn's rows: its probe end and its interface and reference thresholds.
    ASSERT_NO_FATAL_FAILURE(OpenRecording(file, 1));
    using F = gdx::EchoViewFlag;
    EXPECT_EQ(window->chk_FileMode[std::size_t(F::MaxMeasDist)]->text(),
              gdx::AppQ("APPID_FRMSPECTRA_LBLPROBEEND"));
    EXPECT_FALSE(window->chk_FileMode[std::size_t(F::ReferenceThresh)]->isHidden());
    EXPECT_TRUE(window->chk_FileMode[std::size_t(F::FalseEchoAreas)]->isHidden());
    EXPECT_TRUE(window->chk_FileMode[std::size_t(F::AmplThresh)]->isHidden());
    EXPECT_DOUBLE_EQ(window->ctxKvr_FileSpectra->TankEcho()->GetAmpl(19), 950.0);
}

TEST_F(EchoView, TheThresholdAndLearnDialogsAnswerAsTheUserChose) {
    using gdx::echo::Dlg_MinAmplThresh;
    // Cancelled, confirmed, and refused while its entry is out of range.
    {
        Dlg_MinAmplThresh d(nullptr);
        // The dialog opens with a threshold of 150.
        EXPECT_DOUBLE_EQ(d.ctx_txtMinAmplitudeThreshold->property("OutputValue").toDouble(), 150.0);
        d.cmd_Cancel->click();
        float a = 0;
        EXPECT_FALSE(d.fb_GetMinAmplThresh(a));
        // A cancelled dialog returns -1 as the threshold, a value no accepted entry gives here,
        // besides the answer false.
        EXPECT_EQ(a, -1.0f);
    }
    {
        Dlg_MinAmplThresh d(nullptr);
        d.ctx_txtMinAmplitudeThreshold->setProperty("DeviceValue", 420.0);
        d.cmd_OK_Click();
        float a = 0;
        EXPECT_TRUE(d.fb_GetMinAmplThresh(a));
        EXPECT_EQ(a, 420.0f);
    }
    // Typed and confirmed with Enter, without leaving the box: what was typed counts.
    for (const auto& [typed, taken] : {std::pair{"420", 420.0f}, std::pair{"60000", -1.0f}}) {
        // 420 is accepted without a message. 60000 is out of range, so OK refuses it with one
        // message and the result is the same as after Cancel.
        SCOPED_TRACE(typed);
        Dlg_MinAmplThresh d(nullptr);
        auto* entry = d.ctx_txtMinAmplitudeThreshold->findChild<QLineEdit*>();
        ASSERT_TRUE(entry);
        // The text is placed in the box and OK follows directly, with no loss of focus between
        // them, so OK itself has to take over the pending text.
        entry->setText(typed);
        questions.clear();
        d.cmd_OK_Click();
        float a = 0;
        EXPECT_EQ(d.fb_GetMinAmplThresh(a), taken >= 0);
        EXPECT_EQ(a, taken);
        EXPECT_EQ(questions.size(), taken >= 0 ? 0u : 1u);
    }
    // The learn question: Yes runs it; a ticked box stops the question, an unticked one keeps it.
    auto& settings = *Ctx().o_AppSettings;
    for (const auto& [tick, yes] : {std::pair{true, false}, std::pair{false, true}}) {
        settings.InvokelearnDialog(!tick);
        gdx::echo::dlg_LearnQuestion d(nullptr);
        d.chk_MessageOption->setChecked(tick);
        (yes ? d.cmd_Yes : d.cmd_No)->click();
        // The answer depends on the button and not on the box: the ticked round answers No and the
        // unticked one Yes.
        EXPECT_EQ(d.fb_DoRunMeasAndLearn(), yes);
        EXPECT_EQ(settings.InvokelearnDialog(), !tick);
    }
}

}  // namespace
}  // namespace gdx_echo_test

#pragma GCC visibility pop
