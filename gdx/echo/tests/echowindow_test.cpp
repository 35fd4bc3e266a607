// The echo-curve window end to end: opened on the simulated transmitter behind loopgate, it
// reads the configuration parameters, the echo curve and the echo list, and shows them in the
// chart, the peak table and the status bar.
#include "gdx/echo/tests/echo_fixture.h"

#include <signal.h>

#include <clocale>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QTableWidget>

#include "controls/splitbar/splitter.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/windowplace.h"
#include "gdx/echo/peakinfo.h"
#include "testing/layout_check.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {
namespace {

std::vector<float> Ramp(int n, float from, float step) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(from + step * float(i));
    return v;
}

// A YSL tank of 18 m (bottom offset 1 m) with a threshold of 700, three threshold points, one
// false echo area, a surface echo at 6 m and two further echoes.
class LiveView : public EchoView {
protected:
    void Tank() {
        Ctx().o_AppSettings->s_SetUnits(0, 1);  // m
        Ctx().o_AppSettings->s_SetUnits(1, 8);  // m/s
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        TankHeight(18);
        SetH("Sip-BottomOffsetDist_C", 1);
        SetH("Sip-AmplitudeThreshold", 700);
        SetH("Sip-ATP_Len", 3);
        for (int i = 0; i < 3; ++i) {
            SetH("Sip-ATP_Ampl_" + std::to_string(i), 500 + 100 * i);
            SetH("Sip-ATP_Dist_" + std::to_string(i), 1 + i);
        }
        SetH("Echo-DisturbDist_0", 4);
        SetH("Echo-DisturbWidth_0", 1);
        SetI("MeasInfo-UsedHoldOffDist", 1);
        SetI("Echoinf-SurfaceAmplitude", 3000);
        ASSERT_NO_FATAL_FAILURE(TwoEchoes());
        curve = Ramp(210, 100, 10);
        Spectrum(curve);
    }
    std::vector<float> curve;
};

TEST_F(LiveView, OpensOnTheTransmitterAndShowsItsCurvePeaksAndThresholds) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    // The first reads are under way: the read controls wait for them.
    EXPECT_FALSE(window->cmd_PlayOnline->isEnabled());
    EXPECT_EQ(window->pg_ReadCurve->maximum(), 300);  // parameters, curve, peaks
    int highest = 0;
    QObject::connect(window->pg_ReadCurve, &QProgressBar::valueChanged,
                     [&](int v) { highest = std::max(highest, v); });
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    EXPECT_EQ(highest, 300);
    EXPECT_EQ(window->sta_Pane1->text().toStdString(), "");
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
    EXPECT_TRUE(window->cmd_PlayOnline->isEnabled());
    EXPECT_TRUE(window->cmd_PlayOnline->isEnabled());
    EXPECT_TRUE(window->cmd_Read->isEnabled());
    EXPECT_EQ(window->cmd_Read->toolTip(), gdx::AppQ("TOOLTIP_FRMSPECTRA_CMDREAD"));
    EXPECT_EQ(window->tab_SpectraCurves->currentIndex(), 1);
    EXPECT_TRUE(window->tab_SpectraCurves->isTabEnabled(0));

    // The curve: the transmitter's amplitudes of the range 0 to R + C + 2 (its 20 m).
    auto* c = window->ctxKvr_ConfigViewSpectra;
    auto* echo = c->TankEcho();
    ASSERT_EQ(echo->GetNumberPoints(), 200);
    EXPECT_DOUBLE_EQ(echo->DistFirstPoint, 0.0);
    EXPECT_FLOAT_EQ(float(echo->DistStep), 0.1f);
    for (short i = 0; i < echo->GetNumberPoints(); ++i)
        ASSERT_DOUBLE_EQ(echo->GetAmpl(i), curve.at(std::size_t(i))) << i;

    // Geometry and thresholds.
    EXPECT_DOUBLE_EQ(c->MinDist(), 0.0);
    EXPECT_DOUBLE_EQ(c->MaxDist(), 21.0);
    EXPECT_DOUBLE_EQ(c->VertLine(1)->Value, 19.0);  // maximum measuring distance R + C
    EXPECT_DOUBLE_EQ(c->VertLine(2)->Value, 18.0);  // zero reference R
    EXPECT_DOUBLE_EQ(c->VertLine(0)->Value, 1.0);   // hold-off distance in use
    EXPECT_DOUBLE_EQ(c->HorizLine(0)->Value, 700.0);
    auto* atp = c->ThreshPoints();
    ASSERT_EQ(atp->GetNumberPoints(), 3);
    for (short i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(atp->GetAmpl(i), 500 + 100 * i);
        EXPECT_DOUBLE_EQ(atp->GetDist(i), 1 + i);
    }
    ASSERT_EQ(c->FalseEchoAreas()->GetNumberAreas(), 1);
    EXPECT_DOUBLE_EQ(c->FalseEchoAreas()->GetDist(0), 4.0);
    EXPECT_DOUBLE_EQ(c->FalseEchoAreas()->GetWidth(0), 2.0);  // twice the stored half width

    // The peaks: the surface first, then the echoes with their classes (17 becomes 15).
    auto* peaks = c->EchoPeaks();
    ASSERT_EQ(peaks->GetNumberPeaks(), 3);
    const struct {
        short type;
        double dist, ampl;
    } expected[] = {{2, 6, 3000}, {3, 3, 1200}, {15, 9, 800}};
    for (short p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const auto* pk = peaks->PeakAt(p);
        EXPECT_EQ(pk->PeakType, expected[p].type);
        EXPECT_DOUBLE_EQ(pk->PeakDist, expected[p].dist);
        EXPECT_DOUBLE_EQ(pk->PeakAmpl, expected[p].ampl);
        EXPECT_TRUE(pk->PeakDistValid);
        EXPECT_EQ(pk->PeakLabel, "P" + QString::number(p + 1) + " " +
                                     peaks->TypeAt(expected[p].type)->TypeDescription);
    }
    EXPECT_DOUBLE_EQ(peaks->PeakAt(0)->MeasDist, 6.0);

    // Amplitude axis: the largest value (3000) plus the 1000 margin, from 0.
    EXPECT_DOUBLE_EQ(c->MaxAmpl(), 4000.0);
    EXPECT_DOUBLE_EQ(c->MinAmpl(), 0.0);
    EXPECT_DOUBLE_EQ(c->ZoomMaxAmpl(), 4000.0);

    // The peak table: the measured surface, then the peaks as the chart shows them, with
    // their levels (tank height minus distance).
    QTableWidget* t = window->grd_CVPeakInfo;
    ASSERT_EQ(t->rowCount(), 4);
    const char* rows[4][3] = {{"12.000 m", "6.000 m", ""},
                              {"12.000 m", "6.000 m", "3000 mV"},
                              {"15.000 m", "3.000 m", "1200 mV"},
                              {"9.000 m", "9.000 m", "800 mV"}};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(t->item(r, col + 1)->text().toStdString(), rows[r][col]) << r << "," << col;
}

// Hovering a peak names it once, as its label does, with its values in the user's locale:
// a class whose own text ends in "echo" is not followed by another "Echo".
TEST_F(LiveView, APeaksTooltipNamesItsClassOnceWithItsValuesInTheLocale) {
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    ASSERT_NO_FATAL_FAILURE(Tank());
    struct Case {
        const char* locale;
        QLocale qt;
        const char* tips[3];
    };
    const Case cases[] = {
        {"C",
         QLocale::c(),
         {"P1 Surface\r\nLevel: 12.000 m, Distance: 6.000 m, Amplitude: 3000 mV",
          "P2 Registered false echo\r\nLevel: 15.000 m, Distance: 3.000 m, Amplitude: 1200 mV",
          "P3 Other\r\nLevel: 9.000 m, Distance: 9.000 m, Amplitude: 800 mV"}},
        {"de_DE.UTF-8",
         QLocale(QLocale::German, QLocale::Germany),
         {"P1 Surface\r\nLevel: 12,000 m, Distance: 6,000 m, Amplitude: 3000 mV",
          "P2 Registered false echo\r\nLevel: 15,000 m, Distance: 3,000 m, Amplitude: 1200 mV",
          "P3 Other\r\nLevel: 9,000 m, Distance: 9,000 m, Amplitude: 800 mV"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ASSERT_TRUE(std::setlocale(LC_ALL, c.locale)) << "run scripts/setup.sh (de_DE.UTF-8)";
        QLocale::setDefault(c.qt);
        Open();
        ASSERT_TRUE(Until([&] { return window->m_bLoadComplete && window->m_bPeaksRead; }));
        auto* chart = window->ctxKvr_ConfigViewSpectra;
        auto* peaks = chart->EchoPeaks();
        ASSERT_EQ(peaks->GetNumberPeaks(), 3);
        for (short p = 0; p < 3; ++p) {
            const auto* pk = peaks->PeakAt(p);
            QString tip;
            EXPECT_TRUE(peaks->GetTooltipText(
                QPoint(chart->DistToX(pk->PeakDist), chart->AmplToY(pk->PeakAmpl)), tip));
            EXPECT_EQ(tip.toStdString(), c.tips[p]);
        }
        window->close();
        ASSERT_TRUE(Until([&] { return window.isNull(); }, 30));
    }
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
    Ctx().o_Language.reset();
}

TEST_F(LiveView, ARefusedCurveIsReportedAndTheWindowStaysUsable) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    // A header without a bin length describes no curve: the transmitter refuses the read.
    ASSERT_EQ(sim->Command("set ireg 51000" + Words({5, 200, 1, Bits(0.0f)})), "ok\n");
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    // The failure in words, its number in brackets as the error boxes give it.
    const QString failure = window->sta_Pane2->text();
    const QString key = "APPID_FRMSPECTRA_READECHOCURVE_FAILURE ";
    EXPECT_TRUE(failure.startsWith(key) && !failure.startsWith(key + "[") &&
                failure.contains(QRegularExpression(R"( \[-\d+\]$)")))
        << failure.toStdString();
    EXPECT_FALSE(window->m_bEchoCurveRead);
    EXPECT_LE(window->ctxKvr_ConfigViewSpectra->TankEcho()->GetNumberPoints(), 1);
    // The peaks still came, and the next read goes ahead.
    EXPECT_EQ(window->ctxKvr_ConfigViewSpectra->EchoPeaks()->GetNumberPeaks(), 3);
    EXPECT_TRUE(window->cmd_PlayOnline->isEnabled());
    Spectrum(curve);
    window->s_ConfigModeRead();
    // While it runs the status bar names what is outstanding and the bar counts two steps.
    EXPECT_EQ(window->sta_Pane1->text().toStdString(),
              "APPID_FRMSPECTRA_READING: APPID_FRMSPECTRA_ECHOCURVE, "
              "APPID_FRMSPECTRA_NONSYNCECHOPEAKS");
    EXPECT_EQ(window->pg_ReadCurve->maximum(), 200);
    EXPECT_FALSE(window->cmd_PlayOnline->isEnabled());
    ASSERT_TRUE(Until([&] { return window->cmd_PlayOnline->isEnabled(); }));
    EXPECT_EQ(window->sta_Pane1->text().toStdString(), "");
    EXPECT_EQ(window->ctxKvr_ConfigViewSpectra->TankEcho()->GetNumberPoints(), 200);
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
}

TEST_F(LiveView, APeakReadWithoutAnAnswerEndsAtTheGuardAsAFailure) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    // Peaks only: the read is guarded for a minute.
    window->chk_CVModeEchoCurve()->setChecked(false);
    window->s_ConfigModeRead();
    ASSERT_TRUE(window->tmr_Callback->isActive());
    EXPECT_EQ(window->tmr_Callback->interval(), gdx::echo::kReadGuardMs);
    EXPECT_EQ(window->m_lCallbackType, 2);
    // The guard's expiry before the device answered.
    window->tmr_Callback_Timer();
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "APPID_FRMSPECTRA_READNONSYNCECHO_FAILURE");
    EXPECT_FALSE(window->tmr_Callback->isActive());
    EXPECT_TRUE(window->cmd_PlayOnline->isEnabled());
    // The chart keeps the peaks of the last good read.
    EXPECT_EQ(window->ctxKvr_ConfigViewSpectra->EchoPeaks()->GetNumberPeaks(), 3);
}

// The server dies while the window's first curve and peaks read are under way: both end at
// once, well before the guard's minute, and the status bar names the server's end in its words.
TEST_F(LiveView, AReadWhoseServerDiesSaysTheServerIsGone) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    bool killed = false;
    QObject::connect(d.get(), &gdx::cls_VIDevice::SpectraEvent, [&](std::int32_t) {
        if (killed) return;
        killed = true;
        lhtest::KillRootServer("loopgate");
    });
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }, gdx::echo::kReadGuardMs / 3000));
    ASSERT_TRUE(killed);
    const auto code = HRESULT(window->m_lErr);
    ASSERT_TRUE(code == RPC_S_SERVER_UNAVAILABLE || code == RPC_E_DISCONNECTED) << std::hex << code;
    EXPECT_FALSE(window->m_bEchoCurveRead);
    EXPECT_FALSE(window->m_bPeaksOK);
    ASSERT_FALSE(gdx::gfc_GetErrorText(code).empty());
    const std::string pane = window->sta_Pane2->text().toStdString();
    EXPECT_NE(pane.find(" " + gdx::gfc_GetErrorText(code) + " [" +
                        std::to_string(std::int32_t(code)) + "]"),
              std::string::npos)
        << pane;
}

TEST_F(LiveView, CloseDuringACurveReadStopsItAndEnds) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bSpectrumReadBusy; }));
    QPointer<frm_SpectraCurves> w = window.data();
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(Until([&] { return w.isNull(); }, 30));
    EXPECT_EQ(frm_SpectraCurves::Instance(), nullptr);
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), 0);
    // The read groups are gone from the device.
    LONG groups = -1;
    ASSERT_EQ(d->SMDevice()->get_GroupCount(&groups), S_OK);
    EXPECT_EQ(groups, 0);
}

TEST_F(LiveView, ViewOptionsSwitchTheirElementsAndAreSavedAtClose) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    auto* c = window->ctxKvr_ConfigViewSpectra;
    using F = gdx::EchoViewFlag;
    const auto box = [&](F f) { return window->chk_CVMode[std::size_t(f)]; };
    EXPECT_TRUE(c->TankEcho()->Visible);
    EXPECT_FALSE(c->TankEcho()->OldGraphsVisible);  // off on a fresh installation
    box(F::EchoCurve)->setChecked(false);
    box(F::PreviousEchoCurves)->setChecked(true);
    box(F::AmplThresh)->setChecked(false);
    box(F::EchoPeakLabels)->setChecked(false);
    EXPECT_FALSE(c->TankEcho()->Visible);
    EXPECT_TRUE(c->TankEcho()->OldGraphsVisible);
    EXPECT_FALSE(c->HorizLine(0)->Visible);
    EXPECT_FALSE(c->EchoPeaks()->LabelsVisible);
    // A family's missing options are not offered: a YSL has no interface threshold.
    EXPECT_FALSE(box(F::InterfaceThresh)->isVisibleTo(window));
    EXPECT_FALSE(c->HorizLine(1)->Visible);

    // The peak table: shown at a sound split, hidden by a full one, back where it was (in a
    // window wide enough for the table's columns, headed by their language keys, at each of
    // these splits).
    window->resize(3000, window->height());
    QCoreApplication::processEvents();
    window->chk_CVModeEchoPeakTable->setChecked(true);
    EXPECT_EQ(window->splitter_CVMode->SplitPercent(), 70);
    window->splitter_CVMode->setSplitPercent(63);
    window->chk_CVModeEchoPeakTable->setChecked(false);
    EXPECT_EQ(window->splitter_CVMode->SplitPercent(), 100);
    window->chk_CVModeEchoPeakTable->setChecked(true);
    EXPECT_EQ(window->splitter_CVMode->SplitPercent(), 63);
    // Dragging the bar: to 96 % or more hides the table (the box follows), a smaller split
    // shows it and is the one it comes back at.
    const auto drag = [&](double fraction) {
        auto* sp = window->splitter_CVMode;
        QWidget* bar = sp->Bar();
        const bool down = sp->HorizontalSplit();
        const int extent = down ? sp->height() : sp->width();
        const int at = int(fraction * extent) - (down ? bar->y() : bar->x()) +
                       (down ? bar->height() : bar->width());
        const QPointF local = down ? QPointF(1, at) : QPointF(at, 1);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), bar->mapToGlobal(QPointF(1, 1)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, local, bar->mapToGlobal(local), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, local, bar->mapToGlobal(local),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        for (QMouseEvent* e : {&press, &move, &release}) QApplication::sendEvent(bar, e);
    };
    drag(0.98);
    EXPECT_EQ(window->chk_CVModeEchoPeakTable->checkState(), Qt::Unchecked);
    EXPECT_EQ(window->splitter_CVMode->SplitPercent(), 100);
    window->chk_CVModeEchoPeakTable->setChecked(true);
    EXPECT_EQ(window->splitter_CVMode->SplitPercent(), 70);
    window->chk_CVModeEchoPeakTable->setChecked(false);
    drag(0.5);
    EXPECT_EQ(window->chk_CVModeEchoPeakTable->checkState(), Qt::Checked);
    const int dragged = window->splitter_CVMode->SplitPercent();
    EXPECT_NEAR(dragged, 50, 3);
    window->chk_CVModeEchoPeakTable->setChecked(false);
    window->chk_CVModeEchoPeakTable->setChecked(true);
    EXPECT_EQ(window->splitter_CVMode->SplitPercent(), dragged);
    window->splitter_CVMode->setSplitPercent(63);

    window->close();
    ASSERT_TRUE(Until([&] { return window.isNull(); }, 30));
    const auto& s = *Ctx().o_AppSettings;
    EXPECT_FALSE(s.SpectrumCVMode(F::EchoCurve));
    EXPECT_TRUE(s.SpectrumCVMode(F::PreviousEchoCurves));
    EXPECT_FALSE(s.SpectrumCVMode(F::AmplThresh));
    EXPECT_TRUE(s.SpectrumCVMode(F::EchoPeaks));
    EXPECT_EQ(std::get<std::int32_t>(gdx::s_LoadExtraWindowSetting("frm_SpectraCurves",
                                                                   "CVSplitter", std::int32_t(0))),
              63);
}

TEST_F(EchoView, TheStartTabFollowsTheDeviceAndTheCommand) {
    struct Case {
        const char* what;
        bool device, online, readOnly, calibration;
        int tab;
        bool tab0, tab1;
        std::string file;
    };
    const Case cases[] = {
        {"no device", false, false, false, false, 2, false, false, "DevicePlots.dat"},
        {"off line", true, false, false, true, 2, false, false, "Tank1_YSL_2B8_#0.dat"},
        {"calibration", true, true, false, true, 0, true, true, "Tank1_YSL_2B8_#0.dat"},
        {"spectra plot", true, true, false, false, 1, true, true, "Tank1_YSL_2B8_#0.dat"},
        {"write-protected", true, true, true, true, 1, false, true, "Tank1_YSL_2B8_#0.dat"},
    };
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gdx::o_User().SetActiveDevice(c.device ? 1 : 0);
        d->SetDeviceState(c.online);
        d->DeviceReadOnly = c.readOnly;
        const std::int16_t forms = Ctx().o_AppSettings->FormCount();
        Open(c.calibration);
        EXPECT_EQ(window->tab_SpectraCurves->currentIndex(), c.tab);
        if (c.online) {
            ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
        }
        EXPECT_EQ(window->tab_SpectraCurves->isTabEnabled(0), c.tab0);
        EXPECT_EQ(window->tab_SpectraCurves->isTabEnabled(1), c.tab1);
        EXPECT_TRUE(window->tab_SpectraCurves->isTabEnabled(2));
        EXPECT_EQ(window->m_cPlotFileName, c.file);
        // The file view's caption names no device; the device's views name it.
        window->tab_SpectraCurves->setCurrentIndex(2);
        EXPECT_EQ(window->windowTitle().toStdString(), gdx::AppText("APPID_FRMSPECTRA_CAPTION"));
        if (c.tab1) {
            window->tab_SpectraCurves->setCurrentIndex(1);
            EXPECT_EQ(window->windowTitle().toStdString(),
                      gdx::gfc_GetFormCaption("APPID_FRMSPECTRA_CAPTION"));
        }
        EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms + (c.device ? 1 : 0));
        window->close();
        ASSERT_TRUE(Until([&] { return window.isNull(); }, 30));
        EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms);
    }
}

TEST_F(LiveView, OnlinePlayStartsFramesAtLeastTwoSecondsApartUntilStopped) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    window->cmd_PlayOnline->click();
    // The first frame reads as every later one: the words, then the count.
    EXPECT_EQ(window->m_cStatusText, gdx::AppText("APPID_FRMSPECTRA_READINGFRAME") + "1");
    EXPECT_FALSE(window->cmd_PlayOnline->isEnabled());
    EXPECT_TRUE(window->cmd_StopRead->isEnabled());
    EXPECT_FALSE(window->tab_SpectraCurves->isTabEnabled(2));
    std::vector<QDateTime> starts{window->m_vRecordStart};
    ASSERT_TRUE(Until([&] {
        if (window->m_vRecordStart != starts.back()) starts.push_back(window->m_vRecordStart);
        return starts.size() >= 3 && !window->m_bFramePending;
    }));
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i - 1].msecsTo(starts[i]), 2000) << i;
    // Each frame is a curve and its peaks; the chart keeps the earlier curves.
    EXPECT_EQ(window->ctxKvr_ConfigViewSpectra->TankEcho()->GetNumberPoints(), 200);
    EXPECT_GE(window->ctxKvr_ConfigViewSpectra->TankEcho()->ValidCurves, 2);

    // Stop in the middle of a frame's curve read stops it at the device.
    ASSERT_TRUE(Until([&] { return window->m_bSpectrumReadBusy; }));
    window->cmd_StopRead->click();
    EXPECT_FALSE(window->m_bSpectrumReadBusy);
    EXPECT_FALSE(window->m_bPlayOnline);
    EXPECT_FALSE(window->tmr_PlayTimer->isActive());
    EXPECT_FALSE(window->cmd_StopRead->isEnabled());
    EXPECT_TRUE(window->cmd_PlayOnline->isEnabled());
    EXPECT_TRUE(window->tab_SpectraCurves->isTabEnabled(0));
    EXPECT_TRUE(window->tab_SpectraCurves->isTabEnabled(2));
}

TEST_F(LiveView, ARecordingStoresTheConfigurationOnceAndEachFramesCurveAndPeaks) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    // What the recorder does when it starts a MOVIE: a data set, then play with recording.
    auto* c = window->ctxKvr_ConfigViewSpectra;
    fs::create_directories(hv::testing::Root() / "Plots");
    c->SetDataFileName(gdx::Q((hv::testing::Root() / "Plots" / window->m_cPlotFileName).string()));
    qint32 set = -1;
    ASSERT_EQ(c->CreateDataSet("Tank1", "MOVIE", "id", "", &set), 0);
    window->m_lRecordDataSet = set;
    window->m_bRecordMovie = true;
    window->m_bRecordMaxRate = true;
    window->cmd_PlayOnline_Click();
    window->m_lPlayCount = window->m_lRecordFrame = 0;
    window->m_bRecordToFile = true;
    ASSERT_TRUE(Until([&] { return window->m_lRecordFrame >= 2; }));
    window->cmd_StopRead_Click();

    QString tag, id, comment;
    qint32 frames = 0;
    double stamp = 0;
    ASSERT_EQ(c->ReadDataSetInfo("Tank1", set, &tag, &id, &comment, &frames, &stamp), 0);
    ASSERT_GE(frames, 2);
    using namespace hv::vesselview;
    const qint32 each = OT_TANK_ECHO | OT_ECHO_PEAKS;
    const qint32 once = OT_GENERAL_THRESH | OT_FALSE_ECHO_AREAS | OT_HOLDOFF_DIST | OT_ZERO_REF |
                        OT_TANK_BOTTOM | OT_THRESH_POINTS | OT_OLD_TANK_ECHO | OT_ECHO_OLD_PEAKS;
    for (qint32 f = 0; f < 2; ++f) {
        qint32 elements = 0;
        ASSERT_EQ(c->ReadFrameInfo("Tank1", set, f, &elements, &stamp), 0);
        EXPECT_EQ(elements, f == 0 ? each | once : each) << f;
    }
}

// Following the live curve and stopping it at once, again and again, as a user does: the
// peaks read that was under way when Stop removed its group answers late, and no error box
// ("Group not found") follows.
TEST_F(LiveView, StoppingAFollowedCurveAgainAndAgainLeavesNoErrorBehind) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open();
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Until([&] { return window->cmd_PlayOnline->isEnabled(); }));
        window->cmd_PlayOnline->click();
        // Stopped at a different point of the frames each round: at once, with the peaks of
        // the first frame in, with its curve in, two frames on.
        if (round % 4 == 1) Until([&] { return window->m_bPeaksNew; }, 10);
        if (round % 4 == 2) Until([&] { return window->m_bEchoCurveNew; }, 10);
        if (round % 4 == 3) Until([&] { return window->m_lPlayCount >= 3; }, 20);
        window->cmd_StopRead->click();
    }
    // A late answer shows within moments.
    Until([&] { return !questions.empty(); }, 5);
    EXPECT_EQ(questions, std::vector<std::string>{});
}

TEST_F(LiveView, TheArchiveMovieHoldsTheTransmittersFramesAndEndsWithSuccess) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Ctx().o_AppSettings->NumberOfFrames(2);
    const fs::path folder = hv::testing::Root() / "Archive";
    fs::create_directories(folder);
    // The archive run loads the window and hands over at once: the recording waits for the load.
    Open();
    ASSERT_TRUE(window->StartRecordArchiveMovie("TK", folder.string()));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->m_bPlayOnline);
    const fs::path path = folder / "TK_Curve.dat";
    ASSERT_TRUE(fs::exists(path));
    // The archive run unloads the window, which lets go of the file.
    window->close();
    ASSERT_TRUE(Until([&] { return window.isNull(); }));

    // Read back by a chart of its own: each frame is the transmitter's curve and peaks.
    hv::vesselview::CVesselViewCtrl chart;
    chart.SetDataFileName(gdx::Q(path.string()));
    QString tag, id, comment;
    qint32 frames = 0;
    double stamp = 0;
    ASSERT_EQ(chart.ReadDataSetInfo("Tank1", 0, &tag, &id, &comment, &frames, &stamp), 0);
    EXPECT_EQ(tag, "MOVIE");
    EXPECT_EQ(comment, "Archive function");
    EXPECT_TRUE(id.endsWith(" 2B8 #0")) << id.toStdString();
    ASSERT_GE(frames, 2);
    using namespace hv::vesselview;
    for (qint32 f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(chart.ReadFrame("Tank1", 0, f, OT_TANK_ECHO | OT_ECHO_PEAKS), 0);
        auto* echo = chart.TankEcho();
        ASSERT_EQ(echo->GetNumberPoints(), 200);
        for (short i = 0; i < echo->GetNumberPoints(); ++i)
            ASSERT_DOUBLE_EQ(echo->GetAmpl(i), curve.at(std::size_t(i))) << i;
        auto* peaks = chart.EchoPeaks();
        ASSERT_EQ(peaks->GetNumberPeaks(), 3);
        const double expected[3][3] = {{2, 6, 3000}, {3, 3, 1200}, {15, 9, 800}};
        for (short p = 0; p < 3; ++p) {
            EXPECT_EQ(peaks->PeakAt(p)->PeakType, expected[p][0]) << p;
            EXPECT_DOUBLE_EQ(peaks->PeakAt(p)->PeakDist, expected[p][1]) << p;
            EXPECT_DOUBLE_EQ(peaks->PeakAt(p)->PeakAmpl, expected[p][2]) << p;
        }
    }

    // An independent compound-file reader sees the gauge, its data set and both frames.
    if (::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-olefile is not installed (scripts/setup.sh)";
    const std::string cmd =
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1], "
        "raise_defects=olefile.DEFECT_INCORRECT); n=set('/'.join(e) for e in "
        "o.listdir(streams=True, storages=True)); print({'Tank1/0/0','Tank1/0/1'} <= n)\" " +
        path.string();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[64] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(std::string(buf, n), "True\n");
}

TEST_F(LiveView, AnArchiveCancelledWhileTheWindowLoadsRecordsNothing) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    const fs::path folder = hv::testing::Root() / "Cancelled";
    fs::create_directories(folder);
    Open();
    Ctx().b_ArchiveCancelInvoked = true;
    EXPECT_TRUE(window->StartRecordArchiveMovie("TK", folder.string()));
    Ctx().b_ArchiveCancelInvoked = false;
    EXPECT_FALSE(fs::exists(folder / "TK_Curve.dat"));
    EXPECT_FALSE(window->m_bPlayOnline);
}

// A Kelt of 18 m whose synchronised echo list holds three echoes, each row distance, amplitude,
// level rate, class, match and update reliability (fractions); the echoes as found now differ.
class KeltPeaks : public EchoView {
protected:
    void OpenWith(const int (&sync)[3][6]) {
        type = "klt";
        version = "0C2";
        Ctx().o_AppSettings->s_SetUnits(0, 1);
        Ctx().o_AppSettings->s_SetUnits(1, 8);
        Ctx().o_AppSettings->SpectrumCVMode(gdx::EchoViewFlag::ATPCurve, false);
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        TankHeight(18);
        Spectrum(Ramp(210, 100, 10));
        const char* values[6] = {"EchoDist_",  "EchoAmpl_",  "EchoLevelRate_",
                                 "EchoClass_", "EchoMatch_", "EchoUpdateRel_"};
        for (int k = 0; k < 3; ++k)
            for (int v = 0; v < 6; ++v) {
                SetI(std::string("EchoInfSync-") + values[v] + std::to_string(k), sync[k][v]);
                SetI(std::string("EchoInf-") + values[v] + std::to_string(k), 7);
            }
        Open();
        ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
        ASSERT_TRUE(window->m_bSyncPeaksRead);
    }
};

TEST_F(KeltPeaks, AKltShowsThePeaksTakenWithItsCurve) {
    // Echo 0 at 3 m (class 3), echo 1 the surface (class 2) at the measured 6 m, echo 2 with no
    // distance (left out of a synchronised list).
    ASSERT_NO_FATAL_FAILURE(
        OpenWith({{3, 1200, 2, 3, 0, 1}, {6, 3000, 1, 2, 1, 1}, {0, 500, 0, 4, 0, 0}}));
    EXPECT_EQ(window->ctxKvr_ConfigViewSpectra->TankEcho()->GetNumberPoints(), 200);
    auto* peaks = window->ctxKvr_ConfigViewSpectra->EchoPeaks();
    ASSERT_EQ(peaks->GetNumberPeaks(), 2);
    EXPECT_EQ(peaks->PeakAt(0)->PeakType, 3);
    EXPECT_DOUBLE_EQ(peaks->PeakAt(0)->PeakDist, 3);
    EXPECT_EQ(peaks->PeakAt(1)->PeakType, 2);
    EXPECT_DOUBLE_EQ(peaks->PeakAt(1)->MeasDist, 6);
    // The table: the measured surface, then both peaks with rate, match and update.
    QTableWidget* t = window->grd_CVPeakInfo;
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->item(1, 2)->text().toStdString(), "3.000 m");
    EXPECT_EQ(t->item(1, 4)->text().toStdString(), "2.000 m/s");
    EXPECT_EQ(t->item(1, 5)->text().toStdString(), "0 %");
    EXPECT_EQ(t->item(2, 6)->text().toStdString(), "100 %");
    EXPECT_FALSE(t->isColumnHidden(4));
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
}

// An echo the Kelt lists without a distance, between two it does list: the chart leaves it
// out, and each row of the peak table still shows its own echo's level rate, match and update
// reliability, not those of the echo listed at its place.
TEST_F(KeltPeaks, AKltPeakRowKeepsItsOwnEchosValuesPastAnEchoLeftOut) {
    ASSERT_NO_FATAL_FAILURE(
        OpenWith({{3, 1200, 2, 3, 0, 1}, {0, 0, 9, 4, 1, 0}, {6, 3000, 1, 2, 1, 1}}));
    ASSERT_EQ(window->ctxKvr_ConfigViewSpectra->EchoPeaks()->GetNumberPeaks(), 2);
    QTableWidget* t = window->grd_CVPeakInfo;
    ASSERT_EQ(t->rowCount(), 3);
    // Row 2 is the surface at 6 m, the list's third echo: rate 1 m/s, match and update 100 %.
    EXPECT_EQ(t->item(2, 2)->text().toStdString(), "6.000 m");
    EXPECT_EQ(t->item(2, 4)->text().toStdString(), "1.000 m/s");
    EXPECT_EQ(t->item(2, 5)->text().toStdString(), "100 %");
    EXPECT_EQ(t->item(2, 6)->text().toStdString(), "100 %");
}

TEST_F(LiveView, LockUnitsAndUnstoredEditsWhileOpen) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Open(true);
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    ASSERT_EQ(window->tab_SpectraCurves->currentIndex(), 0);
    // Locked while the configuration tab is shown: the view/record tab takes over.
    d->DeviceReadOnly = true;
    d->s_SetControlReadOnly();
    EXPECT_EQ(window->tab_SpectraCurves->currentIndex(), 1);
    EXPECT_FALSE(window->tab_SpectraCurves->isTabEnabled(0));
    d->DeviceReadOnly = false;
    d->s_SetControlReadOnly();
    EXPECT_TRUE(window->tab_SpectraCurves->isTabEnabled(0));

    // Feet: the charts show their distances in feet.
    Ctx().o_AppSettings->s_SetUnits(0, 6);
    Ctx().o_AppSettings->s_RaiseEventOutputUnitChange();
    EXPECT_DOUBLE_EQ(window->ctxKvr_ConfigViewSpectra->DistUnitFactor(), 3.28084);
    EXPECT_EQ(window->ctxKvr_FileSpectra->DistUnitNumberDecimals(), 3);
    EXPECT_EQ(window->grd_CVPeakInfo->DistOutputUnit(), 6);

    // An edit on the chart not stored: the close asks, No keeps the window.
    window->ctxKvr_ConfigViewSpectra->SetGraphBkColor(gdx::echo::kUnstoredEditColor);
    answer = gdx::kAnswerNo;
    EXPECT_FALSE(window->close());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "APPID_UNSTOREDCHANGES_MSGTEXT");
    answer = gdx::kAnswerYes;
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(Until([&] { return window.isNull(); }, 30));
}

// The window as a user opens it for calibration, with the program's own texts, in the C locale
// and in a German one: every text of every tab shows whole.
TEST_F(EchoView, EveryTabShowsItsTextsWholeInEachLocale) {
    type = "klt";
    version = "0C2";
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    TankHeight(18);
    Spectrum(Ramp(210, 100, 10));
    struct Case {
        const char* locale;
        QLocale qt;
    };
    for (const Case& c : {Case{"C", QLocale::c()},
                          Case{"de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany)}}) {
        SCOPED_TRACE(c.locale);
        ASSERT_TRUE(std::setlocale(LC_ALL, c.locale)) << "run scripts/setup.sh (de_DE.UTF-8)";
        QLocale::setDefault(c.qt);
        Open(true);
        ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
        ASSERT_TRUE(Until([&] { return window->cmd_Store->isEnabled(); }));
        // As opened, and at the least size with the legends' advanced rows, a reading under
        // way and a failure shown.
        for (const bool least : {false, true}) {
            if (least) {
                window->resize(window->minimumSize());
                if (!window->m_bAdvStateCVMode) window->cmd_BasicAdv_Click(true);
                if (!window->m_bAdvStateFileMode) window->cmd_BasicAdv_Click(false);
                window->m_cStatusText =
                    window->fc_AddReadElementToStatusBar(gdx::AppText("APPID_FRMSPECTRA_ATPCURVE"));
                window->m_cStatusPane[2] = frm_SpectraCurves::StatusErrorLine(
                    gdx::AppText("APPID_FRMSPECTRA_READATPCURVE_FAILURE"), -2147219963);
                window->s_RefreshStatusBar();
            }
            QStringList faults = hv::testing::TabFaults(window, window->tab_SpectraCurves);
            // Nor is a button or an option squeezed below its own height.
            for (int tab = 0; tab < 3; ++tab) {
                window->tab_SpectraCurves->setCurrentIndex(tab);
                QCoreApplication::processEvents();
                for (auto* b : window->findChildren<QAbstractButton*>())
                    if (b->isVisibleTo(window) && b->height() + 1 < b->sizeHint().height())
                        faults << QString("tab %1: %2 squeezed (%3 of %4 px high)")
                                      .arg(tab)
                                      .arg(b->objectName())
                                      .arg(b->height())
                                      .arg(b->sizeHint().height());
            }
            EXPECT_EQ(faults.join("\n").toStdString(), "") << least;
        }
        window->close();
        ASSERT_TRUE(Until([&] { return window.isNull(); }, 30));
    }
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
    Ctx().o_Language.reset();
}

}  // namespace
}  // namespace gdx_echo_test

#pragma GCC visibility pop
