// curvescope's main window as a user sees it: a recording written by the chart's own writer
// opened from the command line and stepped through, damaged files refused while the window
// keeps what it showed, playback with smart fast forward, the peak table in each display
// unit, the amplitude range, the stored settings, the start-up check and the association,
// the extraction to text files and printing to a PDF read back by an independent reader.
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <sstream>

#include "platform/forms/qtest_main.h"
#include "tools/common/registry.h"
#include "tools/curvescope/fileinfo.h"
#include "tools/curvescope/frmabout.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/frmsettings.h"
#include "tools/curvescope/modfile.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/tests/fixture.h"

using namespace curvescope;
using namespace curvescope_test;

namespace {

const char* const kSettings = "Software\\Orvik\\curvescope\\Settings";

void WriteDword(HKEY root, const char* path, const char* name, DWORD value) {
    HKEY k = nullptr;
    RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(k);
}

[[maybe_unused]] void WriteText(HKEY root, const char* path, const char* name,
                                const std::string& value) {
    HKEY k = nullptr;
    RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD(value.size() + 1));
    RegCloseKey(k);
}

[[maybe_unused]] std::optional<std::int32_t> ReadDword(const char* name) {
    hv::tools::clsRegistry r;
    r.ClassKey(HKEY_CURRENT_USER);
    r.SectionKey(kSettings);
    r.ValueKey(name);
    const auto v = r.Value();
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return std::nullopt;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

[[maybe_unused]] QStringList Lines(const fs::path& p) {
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
    return {3.0 + 0.1 * k, 1500.0};
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

    fs::path folder_;
    QString movie_, snapshot_;

    // A window that shows data set n of gauge in file, loaded as the open command does.
    std::unique_ptr<frmMain> Show(const QString& file, const QString& gauge = "Tank 1",
                                  qint32 n = 0) {
        auto w = std::make_unique<frmMain>();
        w->Form_Load({});
        w->show();
        w->m_strDatFile = file;
        w->m_strGauge = gauge;
        w->m_lDataSet = n;
        if (!w->InitNewPlot()) qWarning("data set not shown");
        return w;
    }
    static QStringList Row(const frmMain& w, int row) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) cells << w.Cell(row, c);
        return cells;
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationDisplayName(AppTitle());
        StageShared();
        folder_ = hv::testing::Root() / "plots";
        fs::create_directories(folder_);
        // Not a first start: no association question in the tests that do not ask for it.
        WriteDword(HKEY_CURRENT_USER, kSettings, "PlayRate", 100);
        const fs::path file = folder_ / "tank.dat";
        QCOMPARE(Record(file, "Tank 1", "MOVIE", "Vorn 2A0 #3", "Filling", 5, Moving), 0);
        QCOMPARE(Record(file, "Tank 1", "SNAPSHOT", "Vorn 2A0 #3", "", 1, Still), 1);
        QCOMPARE(Record(file, "Tank 2", "SNAPSHOT", "Brask", "one word", 1, Still,
                        OT_TANK_ECHO | OT_THRESH_CURVE | OT_THRESH_POINTS),
                 0);
        movie_ = snapshot_ = QString::fromStdString(file.string());
    }

    void theCommandLineFileOpensAndItsFramesAreSteppedThrough() {
        frmMain w;
        w.show();
        {
            Answerer answer(QMessageBox::Ok, {}, "Tank 1:0");
            w.Form_Load("  \"" + movie_ + "\"  ");
            QVERIFY(!answer.okBeforeChoice);
            QVERIFY2(answer.files.contains("tank.dat (bold)"), qPrintable(answer.files.join(",")));
            QCOMPARE(answer.dataSets.size(), 5);  // two gauges, three data sets
            QCOMPARE(answer.dataSets[0], QString("Tank 1 [Vorn 2A0 #3]"));
            QVERIFY2(answer.dataSets[1].endsWith(": Filling (5 frames)"),
                     qPrintable(answer.dataSets[1]));
            QVERIFY(answer.dataSets[2].endsWith(": "));
        }
        QCOMPARE(w.m_strDatFile, movie_);
        QCOMPARE(w.windowTitle(), QString("curvescope - Tank 1 [Vorn 2A0 #3]"));
        QCOMPARE(w.lblDevice->text(), QString("Tank 1 [Vorn 2A0 #3]"));
        QCOMPARE(w.lblDescription->text(), QString("Filling"));
        QVERIFY(w.lblDescription->isVisibleTo(&w));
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
        for (QCheckBox* off : {w.chkFEA, w.chkInterfaceThresh, w.chkReferenceThresh})
            QVERIFY2(!off->isEnabled() && !off->isChecked(), qPrintable(off->objectName()));
        QVERIFY(w.ctxPlot->ThreshPoints()->Visible && !w.ctxPlot->ThreshCurve()->Visible);
        QVERIFY(!w.ctxPlot->HorizLine(1)->Visible && w.ctxPlot->HorizLine(0)->Visible);
        QCOMPARE(w.ctxPlot->ZeroRef(), 10.0);
        QCOMPARE(w.ctxPlot->TankEcho()->GetAmpl(3), 3.0 - 12.5);
        // The chart's range follows the frame; the amplitudes get their headroom.
        QCOMPARE(w.ctxPlot->ZoomMinDist(), 0.5);
        QCOMPARE(w.ctxPlot->ZoomMaxDist(), 20.0);
        QCOMPARE(w.ctxPlot->MaxAmpl(), 2500.0);

        // In order: the shown frame becomes a previous curve and a trail entry.
        w.sliderPlot->setValue(2);
        QCOMPARE(w.StatusText(), QString("Frame 2 / 5"));
        QCOMPARE(w.m_lCurrentFrame, 2);
        QCOMPARE(w.ctxPlot->TankEcho()->GetAmpl(3), 103.0 - 12.5);
        QCOMPARE(w.ctxPlot->TankEcho()->ValidCurves, short(2));
        QCOMPARE(w.ctxPlot->EchoPeaks()->TrailCount(), short(1));
        QCOMPARE(w.ctxPlot->EchoPeaks()->Peaks[0].PeakDist, 3.1);
        w.sliderPlot->setValue(3);
        QCOMPARE(w.ctxPlot->TankEcho()->ValidCurves, short(3));
        // A jump empties them first.
        w.sliderPlot->setValue(5);
        QCOMPARE(w.ctxPlot->TankEcho()->ValidCurves, short(1));
        QCOMPARE(w.ctxPlot->EchoPeaks()->TrailCount(), short(0));
        QCOMPARE(w.ctxPlot->TankEcho()->GetAmpl(0), 400.0 - 12.5);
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
        QVERIFY(w->ctxPlot->ThreshCurve()->Visible && !w->ctxPlot->ThreshPoints()->Visible);
        // Without a zero reference every level is "N/A".
        QCOMPARE(w->ctxPlot->ZeroRef(), -1.0);
        QVERIFY(!w->chkZeroRef->isEnabled());
        QVERIFY(!w->chkEP->isEnabled());
        QCOMPARE(w->flxEPTable->rowCount(), 1);  // no peaks in the mask: header only
    }

    void aDamagedFileIsRefusedAndTheWindowKeepsWhatItShowed() {
        auto w = Show(movie_);
        w->sliderPlot->setValue(3);
        const QString title = w->windowTitle();
        const std::string whole = ReadAll(movie_.toStdString());
        struct Case {
            const char* name;
            std::string content;
        } cases[] = {{"truncated.dat", whole.substr(0, whole.size() / 3)},
                     {"garbage.dat", std::string(4096, 'x')},
                     {"empty.dat", std::string()}};
        for (const Case& c : cases) {
            const fs::path bad = folder_ / c.name;
            std::ofstream(bad, std::ios::binary) << c.content;
            Answerer answer;
            w->m_strDatFile = QString::fromStdString(bad.string());
            w->m_strGauge = "Tank 1";
            w->m_lDataSet = 0;
            QVERIFY(!w->InitNewPlot());
            QCOMPARE(answer.texts.size(), 1);
            QVERIFY2(answer.texts[0].contains("cannot be read") && answer.texts[0].contains(c.name),
                     qPrintable(answer.texts[0]));
            QCOMPARE(w->windowTitle(), title);
            QCOMPARE(w->StatusText(), QString("Frame 3 / 5"));
            QCOMPARE(w->ctxPlot->TankEcho()->GetAmpl(0), 200.0 - 12.5);
            QCOMPARE(w->sliderPlot->value(), 3);
        }
        // A data set that the file does not hold is refused the same way.
        Answerer answer;
        w->m_strDatFile = movie_;
        w->m_lDataSet = 9;
        QVERIFY(!w->InitNewPlot());
        QCOMPARE(answer.texts.size(), 1);
        QCOMPARE(w->StatusText(), QString("Frame 3 / 5"));
    }

    void theOpenDialogListsTheFolderAndCancelKeepsTheShownFile() {
        auto w = Show(movie_);
        {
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
            frmMain empty;
            empty.Form_Load({});
            empty.btnOpenPlot_Click();
            QCOMPARE(answer.dialogs, QStringList("dlgBrowseFile|Plot Files (*.dat)"));
            QCOMPARE(empty.m_lDataSet, 1);
            QVERIFY(empty.StatusText().startsWith("Snapshot "));
        }
    }

    void playbackRunsToTheLastFrameAndRestartsFromTheFirst() {
        auto w = Show(movie_);
        w->m_lPlayRate = 3;
        w->tmrPlay->setInterval(3);
        w->sliderPlot->setValue(3);
        w->btnPlay->click();
        QVERIFY(!w->btnPlay->isEnabled() && !w->btnOpenPlot->isEnabled() &&
                !w->cmdPrint->isEnabled() && !w->mnuFileExtract->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w->btnPlay->isEnabled(), 20000);
        QCOMPARE(w->sliderPlot->value(), 5);
        QVERIFY(!w->tmrPlay->isActive() && !w->btnStop->isEnabled());
        QVERIFY(w->btnOpenPlot->isEnabled() && w->cmdPrint->isEnabled());
        QSignalSpy shown(w->sliderPlot, &QSlider::valueChanged);
        w->mnuToolsPlay->trigger();
        QCOMPARE(shown.first().first().toInt(), 1);  // the last frame shown: from frame 1
        w->mnuToolsStop->trigger();
        QVERIFY(!w->tmrPlay->isActive());
    }

    void smartFastForwardSkipsWhileTheSurfaceStaysStill() {
        // Still for 57 frames, then a jump, then still again.
        const fs::path file = folder_ / "long.dat";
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
        connect(w->sliderPlot, &QSlider::valueChanged, [&](int v) { visited << v; });
        w->sliderPlot->setValue(1);  // already there: nothing
        w->btnPlay->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->btnPlay->isEnabled(), 30000);
        // Frame 2 is the first compared, a change; the 31 after it one by one, then steps of
        // 1.5, 2.0, 2.5 ... rounded, until frame 59 shows the moved surface.
        QList<int> expected;
        for (int f = 2; f <= 33; ++f) expected << f;
        expected << 35 << 37 << 39 << 42 << 46 << 50 << 54 << 59;
        for (int f = 60; f <= 64; ++f) expected << f;
        QCOMPARE(visited, expected);

        // Switched off while skipping: the normal interval at once.
        w->tmrPlay->setInterval(1);
        w->chkFFPlay->setChecked(false);
        QCOMPARE(w->tmrPlay->interval(), 3);
        QCOMPARE(w->chkFFPlay->toolTip(), QString("Smart Fast Forward disabled"));
    }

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
        for (int k = 0; k < 35; ++k) w.CheckForFastForward(true, 0);
        QCOMPARE(w.tmrPlay->interval(), 1);
        QCOMPARE(w.m_sngFFStep, 3.5f);
        ep.Peaks[0].PeakDist = dist;
        ep.Peaks[0].PeakAmpl = ampl;
        w.CheckForFastForward(found, found ? 0 : -1);
        QCOMPARE(w.tmrPlay->interval(), changed ? 50 : 1);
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
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{1987718E-6381-448D-8D77-2CDFDAE1089A}");
        QCOMPARE(CheckControl(), ControlState::Missing);
        QCOMPARE(hv::testing::RegisterModule("vesselview.so"), 0L);
        QCOMPARE(CheckControl(), ControlState::Recent);
        WriteText(HKEY_CLASSES_ROOT, key, nullptr, (folder_ / "gone.ocx").string());
        QCOMPARE(CheckControl(), ControlState::Missing);
        const fs::path plain = folder_ / "plain.ocx";
        std::ofstream(plain) << "no version here";
        WriteText(HKEY_CLASSES_ROOT, key, nullptr, plain.string());
        QCOMPARE(CheckControl(), ControlState::TooOld);
        bool raised = false;
        try {
            IsControlVersionRecent("a, b, c, d");
        } catch (const hv::tools::RunTimeError& e) {
            raised = e.number == 13;
        }
        QVERIFY(raised);
        QCOMPARE(CalcQVLVersion(), QString("3.A0 build 4"));
        QCOMPARE(VersionText(3, 0, 5), QString("3.A5"));
        QCOMPARE(VersionText(1, 15, 2), QString("1.P2"));
        QCOMPARE(VersionText(1, 16, 2), QString("1.Z2"));
    }

    void theFileInfoReadsAVersionBlockAndItsSize() {
        clsFileInfo info;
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
        for (const fs::path& none : {folder_ / "missing.so", folder_ / ".hidden", folder_}) {
            std::ofstream(folder_ / ".hidden") << "x";
            info.Path(none.string());
            QVERIFY2(info.Path().empty() && info.FileVersion.empty(), qPrintable(none.c_str()));
        }
        struct Case {
            std::int64_t size;
            const char* text;
        } sizes[] = {{1000, "1,000 bytes"},
                     {1023, "1,023 bytes"},
                     {2048, "2.00KB (2,048 bytes)"},
                     {10240, "10.0KB (10,240 bytes)"},
                     {1024000, "0.98MB (1,024,000 bytes)"}};
        const QLocale kept;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const Case& c : sizes) QCOMPARE(QString::fromStdString(FileSizeText(c.size)), c.text);
        QLocale::setDefault(kept);
        QCOMPARE(QString::fromStdString(FileFlagsText(0x03)), QString("Debug PreRel "));
        QCOMPARE(QString::fromStdString(FileTypeText(3, 5)), QString("Driver (Mouse drv)"));
        QCOMPARE(QString::fromStdString(FileTypeText(6, 0)), QString("Unknown"));
    }

    void theAboutBoxShowsTitleAndVersion() {
        frmMain w;
        w.Form_Load({});
        QString title, version;
        Answerer answer;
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
                             "you wish to associate .dat files with curvescope?\r\n\r\n(An "
                             "association can also be done later (see Tools menu))."));
            QCOMPARE(no.defaults[0], QMessageBox::No);
            QVERIFY(!IsDatAssociated());
        }
        {
            Answerer yes(QMessageBox::Yes);
            frmMain w;
            w.Form_Load({});
            QVERIFY(yes.texts.isEmpty());  // asked on the first start only
            w.mnuToolsAssociate->trigger();
            QCOMPARE(yes.texts,
                     QStringList({"Do you wish to associate Spectrum Plot files (.dat) with "
                                  "curvescope?",
                                  "Spectrum Plot Files have been successfully associated with "
                                  "curvescope."}));
        }
        QVERIFY(IsDatAssociated());
        hv::tools::clsRegistry r;
        r.ClassKey(HKEY_CLASSES_ROOT);
        r.SectionKey(".dat");
        QCOMPARE(std::get<std::string>(r.Value()), std::string("Veltrane.SpectrumPlotFile"));
        r.SectionKey("Veltrane.SpectrumPlotFile\\shell\\open\\command");
        const std::string command = std::get<std::string>(r.Value());
        QVERIFY2(command.starts_with("\"") && command.ends_with("curvescope_window_test\" \"%1\""),
                 command.c_str());
        r.SectionKey("Veltrane.SpectrumPlotFile\\shell\\print");
        QVERIFY(!r.KeyExists());

        // Associated with another program: no first-start question.
        WriteText(HKEY_CLASSES_ROOT, ".dat", nullptr, "Other.Program");
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        Answerer none;
        frmMain w;
        w.Form_Load({});
        QVERIFY(none.texts.isEmpty());
    }
};

HV_QTEST_MAIN(WindowTest)
#include "window_test.moc"
