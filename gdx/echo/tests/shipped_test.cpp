// The echo-curve window on each transmitter family as the suite ships it: the description of
// data/ and the simulator's own echo curve, threshold curve and echo list, nothing arranged by
// the test. The window reads a curve whose strongest echo is the surface, lists that echo as
// a peak, and shows the threshold curve in the device's millivolts.
#include "gdx/echo/tests/echo_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/errors.h"
#include "gdx/echo/filedialogs.h"
#include "gdx/echo/learndialogs.h"
#include "gdx/echo/peakinfo.h"
#include "gdx/echo/plotheader.h"
#include "gdx/model/connect.h"
#include "gdx/model/sink.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {
namespace {

class ShippedEcho : public EchoView, public ::testing::WithParamInterface<const char*> {
protected:
    // The simulated level stands still, so that the read curve and the listed echoes agree.
    void StartFamily(const std::string& family, const std::string& version = "2A0") {
        Ctx().o_AppSettings->s_SetUnits(0, 1);  // m
        ASSERT_NO_FATAL_FAILURE(StartShipped(family, version));
        ASSERT_EQ(sim->Command("ramp 6.25 6.25 60"), "ok\n");
    }
    // When asked to (HV_PAGE_GRABS names a folder), the window as it shows now, to be looked at.
    void Grab(const std::string& name) {
        const char* folder = std::getenv("HV_PAGE_GRABS");
        if (!folder || !window) return;
        window->resize(1280, 800);
        hv::forms::SleepDoEvents(std::chrono::seconds(1), nullptr);
        window->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
    // The echoes the chart shows, as the device classes them: the disturbance at 7 m is a
    // registered false echo where the device keeps an area over it, which the chart draws, and
    // an irrelevant echo where it keeps none; the peak table names each peak as the chart's
    // label does, and each class has one name in both.
    void ExpectPeaksNamedAsClassed(bool keepsAreas) {
        auto* c = window->ctxKvr_ConfigViewSpectra;
        auto* peaks = c->EchoPeaks();
        auto* areas = c->FalseEchoAreas();
        EXPECT_EQ(areas->GetNumberAreas(), keepsAreas ? 1 : 0);
        bool disturbance = false;
        QStringList labels;
        for (short p = 0; p < peaks->GetNumberPeaks(); ++p) {
            const auto* pk = peaks->PeakAt(p);
            if (!pk->PeakDistValid) continue;
            labels << pk->PeakLabel;
            if (std::abs(pk->PeakDist - 7) < 0.05) {
                disturbance = true;
                EXPECT_EQ(pk->PeakType, keepsAreas ? 3 : 1) << pk->PeakLabel.toStdString();
            }
            if (pk->PeakType != 3) continue;
            bool inArea = false;
            for (short a = 0; a < areas->GetNumberAreas(); ++a)
                inArea =
                    inArea || std::abs(areas->GetDist(a) - pk->PeakDist) <= areas->GetWidth(a) / 2;
            EXPECT_TRUE(inArea) << pk->PeakLabel.toStdString() << " at " << pk->PeakDist;
        }
        EXPECT_TRUE(disturbance) << labels.join(", ").toStdString();
        QStringList rows;
        const QRegularExpression peakRow("^P\\d+ ");
        const auto* table = window->grd_CVPeakInfo;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0) && peakRow.match(table->item(r, 0)->text()).hasMatch())
                rows << table->item(r, 0)->text();
        EXPECT_EQ(rows.join(", ").toStdString(), labels.join(", ").toStdString());
        for (short t = 0; t < 16; ++t)
            EXPECT_EQ(gdx::echo::grd_ctlPeakInfo::ClassText(t).toStdString(),
                      peaks->TypeAt(t)->TypeDescription.toStdString())
                << t;
    }
    double SimValue(const std::string& kind, const std::string& id) {
        const std::string v = sim->Command("value " + kind + " " + id);
        EXPECT_EQ(v.rfind("ok ", 0), 0u) << id << ": " << v;
        return v.rfind("ok ", 0) == 0 ? std::stod(v.substr(3)) : 0;
    }
};

TEST_P(ShippedEcho, TheWindowReadsTheCurveWithTheSurfacePeakAndTheThresholdCurve) {
    const std::string family = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartFamily(family));
    Open(true);
    // The echo list and the threshold curve come with the curve or after it.
    const bool threshold = family == "klt" || family == "vrn";
    ASSERT_TRUE(Until([&] {
        return window->m_bLoadComplete && window->m_bPeaksRead &&
               (!threshold || window->m_bATPCurveRead);
    }));
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
    EXPECT_EQ(window->m_iReadFailMask, 0);
    EXPECT_EQ(questions, std::vector<std::string>{});
    EXPECT_EQ(boxes, std::vector<std::string>{});

    // The tank is 20 m high and its level 6.25 m: the surface lies 13.75 m from the antenna.
    const double surface = 20 - 6.25;
    auto* echo = window->ctxKvr_ConfigViewSpectra->TankEcho();
    ASSERT_GT(echo->GetNumberPoints(), 100);
    short top = 0;
    for (short i = 0; i < echo->GetNumberPoints(); ++i)
        if (echo->GetAmpl(i) > echo->GetAmpl(top)) top = i;
    EXPECT_NEAR(echo->DistFirstPoint + top * echo->DistStep, surface, 0.3);
    // Millivolts: a surface echo of some volts over a floor of some hundred millivolts.
    EXPECT_GT(echo->GetAmpl(top), 1000);
    EXPECT_LT(echo->GetAmpl(top), 5000);
    EXPECT_LT(echo->GetAmpl(echo->GetNumberPoints() / 4 + 5), echo->GetAmpl(top) / 2);

    auto* peaks = window->ctxKvr_ConfigViewSpectra->EchoPeaks();
    ASSERT_GE(peaks->GetNumberPeaks(), 1);
    bool found = false;
    for (short p = 0; p < peaks->GetNumberPeaks(); ++p)
        found = found || std::abs(peaks->PeakAt(p)->PeakDist - surface) < 0.05;
    EXPECT_TRUE(found) << "no peak at the surface";

    Grab("echo-" + family);
    if (threshold) {
        // The threshold curve as the device holds it, in millivolts.
        auto* atc = window->ctxKvr_ConfigViewSpectra->ThreshCurve();
        ASSERT_GT(atc->GetNumberPoints(), 10);
        for (short i = 0; i < atc->GetNumberPoints(); ++i) {
            ASSERT_GT(atc->GetAmpl(i), 100) << i;
            ASSERT_LT(atc->GetAmpl(i), 5000) << i;
        }
    }
}

// The legends' headings name their sections in the family's words: the tuning buttons under
// "Configuration" (the Vorn's surface threshold under "Configuration/Surface threshold"), the
// file mode's settings under their own, and the plot says it has a menu.
TEST_P(ShippedEcho, TheLegendsHeadTheirSectionsInTheFamilysWords) {
    const std::string family = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartFamily(family));
    Open(true);
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    const auto heading = [&](const char* name) {
        auto* h = window->findChild<gdx::echo::lbl_ctlLineLabel*>(name);
        return h ? h->Caption().toStdString() : std::string("(none)");
    };
    const bool tuning = family == "klt" || family == "vrn";
    window->tab_SpectraCurves->setCurrentIndex(0);
    auto* configuration = window->findChild<QWidget*>("lbl_CVLegendConfiguration");
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->isVisibleTo(window), tuning);
    EXPECT_EQ(heading("lbl_CVLegendConfiguration"),
              gdx::AppText(family == "vrn" ? "APPID_COMMON_CONFIGURATION_SURFACE_THRESH"
                                           : "APPID_COMMON_CONFIGURATION"));
    EXPECT_EQ(heading("lbl_FileLegendFileModeSettings"),
              gdx::AppText("APPID_COMMON_FILEMODESETTINGS"));
    auto* hint = window->findChild<QLabel*>("lbl_RightClickPlot");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisibleTo(window));
    EXPECT_EQ(hint->text().toStdString(), gdx::AppText("APPID_FRMSPECTRA_LBLRIGHTCLICKPLOT"));
}

// The demonstration's transmitters, each at its version: the Ysolde and the Kelt keep the area
// over their disturbance echo, the Vorn none.
TEST_P(ShippedEcho, EachPeakIsNamedAsTheDeviceClassesItAndTheChartLabelsIt) {
    const std::string family = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartFamily(family, family == "ysl"   ? "2B8"
                                                : family == "klt" ? "2D0"
                                                                  : "2L0"));
    Open(true);
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete && window->m_bPeaksRead; }));
    ExpectPeaksNamedAsClassed(family != "vrn");
}

// Play and Stop, again and again, stopped at a different point of the frames each round: the
// reads under way when Stop removed their groups answer late, and neither an error box nor a
// failure in the status bar follows, and the window plays again.
TEST_P(ShippedEcho, PlayAndStopAgainAndAgainLeaveNoErrorBehind) {
    ASSERT_NO_FATAL_FAILURE(StartFamily(GetParam()));
    Open(true);
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Until([&] { return window->cmd_PlayOnline->isEnabled(); }));
        window->cmd_PlayOnline->click();
        if (round % 4 == 1) Until([&] { return window->m_bPeaksNew; }, 10);
        if (round % 4 == 2) Until([&] { return window->m_bEchoCurveNew; }, 10);
        if (round % 4 == 3) Until([&] { return window->m_lPlayCount >= 2; }, 20);
        window->cmd_StopRead->click();
        // The answer of a peaks read that was under way, as the device object delivers it
        // after Stop removed its group.
        for (int g : {1, 2}) {
            const auto& group = window->m_taGroups[std::size_t(g)];
            if (!group.Created || !group.Destroyed) continue;
            emit gdx::o_ActiveDevice()->Callback(gdx::VariantArray({hv::Variant(6.25)}),
                                                 group.GroupID, group.GroupID, 1,
                                                 gdx::VariantArray({hv::Variant(LONG(1))}),
                                                 gdx::VariantArray({hv::Variant(LONG(192))}));
        }
        ASSERT_EQ(boxes, std::vector<std::string>{});
    }
    // A late answer's box would show within moments.
    Until([&] { return !boxes.empty(); }, 5);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(questions, std::vector<std::string>{});
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
    EXPECT_TRUE(window->cmd_PlayOnline->isEnabled());
    EXPECT_FALSE(window->m_bPlayOnline);
}

// Calls `on` with the widget's enabled state each time it changes.
class EnabledChanges : public QObject {
public:
    EnabledChanges(QWidget* w, std::function<void(bool)> on) : m_on(std::move(on)) {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange) m_on(static_cast<QWidget*>(o)->isEnabled());
        return false;
    }

private:
    std::function<void(bool)> m_on;
};

// The load is over once every first read is in, a Kelt's or Vorn's threshold curve among them,
// on either tab the window opens on: its progress has a step for the curve, and the read
// controls come on with the curve in the chart and no read of it under way.
TEST_P(ShippedEcho, TheLoadEndsWithTheThresholdCurveInOnEitherStartTab) {
    const std::string family = GetParam();
    const bool threshold = family == "klt" || family == "vrn";
    ASSERT_NO_FATAL_FAILURE(StartFamily(family));
    for (const bool calibration : {false, true}) {
        SCOPED_TRACE(calibration ? "calibration tab" : "view tab");
        Open(calibration);
        EXPECT_EQ(window->tab_SpectraCurves->currentIndex(), calibration ? 0 : 1);
        // The configuration, the threshold curve, the echo curve and the peaks.
        EXPECT_EQ(window->pg_ReadCurve->maximum(), threshold ? 400 : 300);
        int shownWhenOn = -1;
        bool readingWhenOn = false;
        EnabledChanges watch(window->cmd_PlayOnline, [&](bool on) {
            if (!on || shownWhenOn >= 0) return;
            shownWhenOn = window->ctxKvr_ConfigViewSpectra->ThreshCurve()->GetNumberPoints();
            readingWhenOn = window->m_bATPReadBusy;
        });
        ASSERT_TRUE(Until([&] { return window->m_bLoadComplete && shownWhenOn >= 0; }));
        EXPECT_EQ(window->m_bATPCurveRead, threshold);
        EXPECT_FALSE(readingWhenOn);
        EXPECT_GT(shownWhenOn, threshold ? 10 : -1);
        EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
        window->close();
        ASSERT_TRUE(Until([&] { return window.isNull(); }, 30));
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// Once the first reads are in, and again after a read of everything, the progress bar is empty
// when the read controls come back: it does not stand full after the read.
TEST_P(ShippedEcho, TheProgressBarIsEmptyOnceTheReadsAreIn) {
    ASSERT_NO_FATAL_FAILURE(StartFamily(GetParam()));
    Open(true);
    int shownWhenOn = -1;
    EnabledChanges watch(window->cmd_PlayOnline, [&](bool on) {
        if (on && shownWhenOn < 0) shownWhenOn = window->pg_ReadCurve->value();
    });
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete && shownWhenOn >= 0; }));
    EXPECT_EQ(shownWhenOn, 0);
    EXPECT_EQ(window->m_iProgress, 0);

    shownWhenOn = -1;
    window->GetReadSpectrumParams = [](bool& all, float&, float&) { return all = true; };
    window->cmd_Read_Click();
    ASSERT_TRUE(Until([&] { return shownWhenOn >= 0; }));
    EXPECT_EQ(shownWhenOn, 0);
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
}

// Every row of both legends in the Advanced state has its mark beside it: the rows of the
// echo peaks, the measured output, the hold-off and measuring distance lines, the trail and the
// table a picture of the chart's mark, the others a bar in their element's colour.
TEST_P(ShippedEcho, EveryLegendRowHasItsMark) {
    ASSERT_NO_FATAL_FAILURE(StartFamily(GetParam()));
    Open(true);
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    const auto painted = [](const QLabel* l) {
        const QImage image = l->pixmap().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) return true;
        return false;
    };
    for (const char* name : {"fm_CVLegend", "fm_FileModeLegend"}) {
        SCOPED_TRACE(name);
        const bool cv = std::string(name) == "fm_CVLegend";
        window->tab_SpectraCurves->setCurrentIndex(cv ? 0 : 2);
        if (!(cv ? window->m_bAdvStateCVMode : window->m_bAdvStateFileMode))
            window->findChild<QPushButton*>(cv ? "cmd_CVModeBasicAdv" : "cmd_FileModeBasicAdv")
                ->click();
        QCoreApplication::processEvents();
        auto* legend = window->findChild<QWidget*>(name);
        ASSERT_TRUE(legend);
        QStringList unmarked;
        int rows = 0;
        for (const QCheckBox* box : legend->findChildren<QCheckBox*>()) {
            if (!box->isVisibleTo(legend)) continue;
            ++rows;
            QString bar = box->objectName(), picture = bar;
            bar.replace("chk_", "shp_");
            picture.replace("chk_", "pic_");
            const auto* shape = window->findChild<QLabel*>(bar);
            const auto* pic = window->findChild<QLabel*>(picture);
            if (!(shape && shape->isVisibleTo(legend) && shape->autoFillBackground()) &&
                !(pic && pic->isVisibleTo(legend) && painted(pic)))
                unmarked << box->text();
        }
        EXPECT_GT(rows, 0);
        EXPECT_EQ(unmarked.join(", ").toStdString(), "");
    }
    Grab(std::string("legend-") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Families, ShippedEcho, ::testing::Values("ysl", "klt", "vrn"));

// The Brask gauge behind busgate, identified and added as a user adds it: from 2B0 on the
// window reads its echo curve with the surface where the gauge measures it; before, its
// version has none of the curve's settings, and the window says so.
class ShippedBrask : public ShippedEcho {
protected:
    void Open(const std::string& version) {
        const std::string file = "bsk" + version + ".ini";
        fs::copy_file(hv::testing::BuildDir() / "shared" / file, ini / file,
                      fs::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(StartModbus(
            modbus, "type=bsk,address=7,version=" + version + ",ini=" + (ini / file).string()));
        ASSERT_EQ(modbus->Command("ramp 6.25 6.25 60"), "ok\n");
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        gdx::DeviceIdentity id = IdentifyModbus();
        ASSERT_TRUE(id.Found);
        gdx::SetSession(std::move(user));
        std::int16_t online = 1;
        std::string name = "Tank2";
        gdx::gs_AddNewDevice(online, id, name);
        ASSERT_EQ(gdx::o_User().DeviceCount(), 1);
        gdx::o_User().SetActiveDevice(1);
        gdx::o_ActiveDevice() = gdx::o_User().fo_GetDeviceFromList(1);
        ASSERT_TRUE(gdx::o_ActiveDevice()->DeviceState());
        EchoView::Open(true);
        ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
        EXPECT_EQ(boxes, std::vector<std::string>{});
    }
    std::unique_ptr<hv::linkhub::testclient::SimProgram> modbus;
};

TEST_F(ShippedBrask, TheCurveIsReadFrom2B0On) {
    ASSERT_NO_FATAL_FAILURE(Open("2B8"));
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
    auto* echo = window->ctxKvr_ConfigViewSpectra->TankEcho();
    ASSERT_GT(echo->GetNumberPoints(), 100);
    short top = 0;
    for (short i = 0; i < echo->GetNumberPoints(); ++i)
        if (echo->GetAmpl(i) > echo->GetAmpl(top)) top = i;
    EXPECT_NEAR(echo->DistFirstPoint + top * echo->DistStep, 20 - 6.25, 0.3);
    Grab("echo-bsk");
}

TEST_F(ShippedBrask, ItsDisturbanceLiesInTheAreaItKeeps) {
    ASSERT_NO_FATAL_FAILURE(Open("2B8"));
    ASSERT_TRUE(Until([&] { return window->m_bPeaksRead; }));
    ExpectPeaksNamedAsClassed(true);
}

TEST_F(ShippedBrask, AnOlderVersionIsSaidToLackTheCurvesSettings) {
    ASSERT_NO_FATAL_FAILURE(Open("2A0"));
    EXPECT_EQ(window->sta_Pane2->text().toStdString(),
              gdx::AppText("APPID_FRMSPECTRA_CONFIG_NOTINDEVICE"));
}

// The tuning commands on the shipped KLT: what the transmitter took is read back from its
// registers. Its surface lies at 13.75 m, a fixed disturbance echo at 7 m.
class ShippedTuning : public ShippedEcho {
protected:
    void Open() {
        ASSERT_NO_FATAL_FAILURE(StartFamily(family));
        // Without the area the Kelt ships over its disturbance: what a test stores is its own.
        ASSERT_EQ(sim->Command("setvalue hreg Echo-DisturbDist_0 0"), "ok\n");
        d->s_InitialiseCapabilities();  // as a connect does: the peak menu offers what it finds
        EchoView::Open(true);
        ASSERT_TRUE(Until([&] {
            return window->m_bLoadComplete && window->m_bPeaksRead && Idle() &&
                   window->cmd_Learn->isEnabled();
        }));
        ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    }
    bool Idle() {
        return window->m_lMLState == 0 && !window->m_bSuggFEARun && window->m_laTasks.size() == 1 &&
               window->m_iProgress == 0 && window->m_iReadsToFinish == 0;
    }
    std::vector<double> ActiveCurve() {
        std::istringstream in(sim->Command("atc"));
        std::string ok;
        in >> ok;
        std::vector<double> v;
        for (double a; in >> a;) v.push_back(a);
        return v;
    }
    std::string family = "klt";
};

TEST_F(ShippedTuning, MeasureAndLearnTakesTheCurveAndStoresTheFalseEcho) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The dialog offers the distance to the surface the transmitter measures.
    WhenShown<gdx::echo::dlg_MeasureAndLearn>(
        [](gdx::echo::dlg_MeasureAndLearn& d) {
            d.opt_DistanceToSurface->setChecked(true);
            d.chk_SuggestATPCurve->setChecked(true);
            d.chk_FalseEchoAreas->setChecked(true);
            d.cmd_Ok->click();
            if (d.isVisible()) d.cmd_Cancel->click();
        },
        [](gdx::echo::dlg_MeasureAndLearn& d) { return d.cmd_Ok->isEnabled(); });
    window->cmd_Learn->click();
    ASSERT_TRUE(Until([&] { return Idle() && window->cmd_Learn->isEnabled(); }, 90));
    // In use: the echo curve and its margin up to half a metre before the surface.
    const std::vector<double> curve = ActiveCurve();
    ASSERT_EQ(curve.size(), 210u);
    EXPECT_GT(curve[70], 1200);  // over the disturbance echo at 7 m
    EXPECT_EQ(curve[137], 800);  // the surface echo is not learned away
    // The false echo found at 7 m is stored in the transmitter.
    ASSERT_TRUE(Until([&] {
        const double at = SimValue("hreg", "Echo-DisturbDist_0");
        return std::abs(at - 7) < 0.15;
    }));
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "");
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(ShippedTuning, TheMinimumThresholdRaisesTheCurveInUse) {
    ASSERT_NO_FATAL_FAILURE(Open());
    WhenShown<gdx::echo::Dlg_MinAmplThresh>([](gdx::echo::Dlg_MinAmplThresh& d) {
        d.ctx_txtMinAmplitudeThreshold->setModifiedValue(1500);
        d.cmd_OK->click();
    });
    window->cmd_MinThresh->click();
    ASSERT_TRUE(Until([&] { return Idle(); }, 90));
    const std::vector<double> curve = ActiveCurve();
    ASSERT_EQ(curve.size(), 210u);
    for (double a : curve) ASSERT_GE(a, 1500);
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// The surface the transmitter reports stands above the threshold curve the chart draws: a
// minimum threshold below the surface echo keeps it, a higher one then loses it (the echo is
// listed, as irrelevant, while the measured surface stays).
TEST_F(ShippedTuning, TheSurfacePeakStandsAboveTheThresholdCurveDrawn) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The surface echo reads 1400 to 1700 mV as its strength varies.
    const struct {
        float threshold;
        bool surface;
    } steps[] = {{1100, true}, {1800, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.threshold);
        WhenShown<gdx::echo::Dlg_MinAmplThresh>([&](gdx::echo::Dlg_MinAmplThresh& d) {
            d.ctx_txtMinAmplitudeThreshold->setModifiedValue(step.threshold);
            d.cmd_OK->click();
        });
        window->cmd_MinThresh->click();
        ASSERT_TRUE(Until([&] { return Idle(); }, 90));
        // The peaks of now, read with the configuration as a read of the user's reads them.
        window->m_bPeaksRead = false;
        window->s_THAddTask(7);
        ASSERT_TRUE(Until([&] { return Idle() && window->m_bPeaksRead; }, 90));
        auto* chart = window->ctxKvr_ConfigViewSpectra;
        const auto* atc = chart->ThreshCurve();
        ASSERT_GT(atc->GetNumberPoints(), 0);
        auto* peaks = chart->EchoPeaks();
        bool surface = false, echoThere = false;
        for (short p = 0; p < peaks->GetNumberPeaks(); ++p) {
            const auto* pk = peaks->PeakAt(p);
            if (!pk->PeakDistValid) continue;
            echoThere = echoThere || std::abs(pk->PeakDist - 13.75) < 0.1;
            if (pk->PeakType != 2) continue;
            surface = true;
            const auto i = short(std::lround((pk->PeakDist - atc->DistFirstPoint) / atc->DistStep));
            ASSERT_LT(i, atc->GetNumberPoints());
            EXPECT_GT(pk->PeakAmpl, atc->GetAmpl(i)) << pk->PeakDist;
        }
        EXPECT_EQ(surface, step.surface);
        EXPECT_TRUE(echoThere);
        EXPECT_NEAR(SimValue("ireg", "Standard-Ullage"), 13.75, 1e-3);
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(ShippedTuning, TankEmptySetAsSurfaceAndSurfaceSearchMoveTheMeasuredSurface) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const auto ullage = [&] { return SimValue("ireg", "Standard-Ullage"); };
    ASSERT_NEAR(ullage(), 13.75, 1e-3);
    window->cmd_TankIsEmpty->click();
    EXPECT_NEAR(ullage(), 20, 1e-3);  // empty: the whole tank height
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], gdx::AppText("APPID_FRMSPECTRA_SETTANKEMPTY_SUCCESS"));
    ASSERT_TRUE(Until([&] { return Idle(); }));
    window->cmd_SurfaceSearch->click();
    EXPECT_NEAR(ullage(), 13.75, 1e-3);
    ASSERT_TRUE(Until([&] { return Idle() && window->m_bPeaksRead; }));

    // The disturbance echo at 7 m set as the surface: the transmitter measures there.
    auto* c = window->ctxKvr_ConfigViewSpectra;
    short peak = -1;
    for (short i = 0; i < c->EchoPeaks()->GetNumberPeaks(); ++i)
        if (std::abs(c->EchoPeaks()->PeakAt(i)->PeakDist - 7) < 0.05) peak = i;
    ASSERT_GE(peak, 0);
    qint32 handled = 0;
    emit c->RightClick(hv::vesselview::OT_ECHO_PEAKS, peak, &handled);
    window->mnu_Spectra->hide();
    ASSERT_TRUE(window->Mnu_SetAsSurface->isEnabled());
    window->Mnu_SetAsSurface->trigger();
    EXPECT_NEAR(ullage(), 7, 1e-3);
    EXPECT_EQ(window->sta_Pane2->text().toStdString(),
              gdx::AppText("APPID_FRMSPECTRA_SURFACEECHOCHANGED"));
    // The reads that follow succeed: the confirmation stays for the user to read.
    ASSERT_TRUE(Until([&] { return Idle() && window->m_bPeaksRead; }));
    EXPECT_EQ(window->sta_Pane2->text().toStdString(),
              gdx::AppText("APPID_FRMSPECTRA_SURFACEECHOCHANGED"));

    // Registered as a false echo and stored: the transmitter keeps an area there.
    ASSERT_TRUE(Until([&] { return Idle() && window->Mnu_RegisterAsFalseEcho->isEnabled(); }));
    emit c->RightClick(hv::vesselview::OT_ECHO_PEAKS, peak, &handled);
    window->mnu_Spectra->hide();
    const short areas = c->FalseEchoAreas()->GetNumberAreas();
    answer = gdx::kAnswerYes;
    window->Mnu_RegisterAsFalseEcho->trigger();
    ASSERT_EQ(c->FalseEchoAreas()->GetNumberAreas(), areas + 1);
    window->cmd_Store_Click();
    ASSERT_TRUE(Until([&] {
        for (int k = 0; k < 9; ++k)
            if (std::abs(SimValue("hreg", "Echo-DisturbDist_" + std::to_string(k)) - 7) < 0.15)
                return true;
        return false;
    }));
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// A command the family or its version lacks is sent nowhere and said in words, not as an
// identifier the description lacks.
TEST_F(ShippedTuning, AFunctionTheDeviceLacksIsSaidSo) {
    family = "vrn";
    ASSERT_NO_FATAL_FAILURE(StartFamily(family));
    ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    EXPECT_EQ(d->fl_SetSurfaceEcho(5.0), gdx::kErrDeviceLacksCommand);
    EXPECT_EQ(d->fl_TrimPEPEmptyTank(), gdx::kErrDeviceLacksCommand);  // from 2A2 on
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
    EXPECT_EQ(gdx::gfc_GetErrorText(gdx::kErrDeviceLacksCommand)
                  .rfind(gdx::AppText("APPID_DEVICE_LACKSCOMMAND"), 0),
              0u);
    d->s_InitialiseCapabilities();
    EXPECT_FALSE(d->CapabilitySetAsSurface);
    EXPECT_TRUE(d->CapabilityTrimNearZone);
}

}  // namespace
}  // namespace gdx_echo_test

#pragma GCC visibility pop
