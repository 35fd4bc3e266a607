// The echo settings edited on the configuration chart: each edit is marked, Store writes the
// marked settings, and what the transmitter received is read back from its registers.
#include <QApplication>
#include <algorithm>
#include <cmath>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/echo/tests/echo_fixture.h"
#include "testing/described_registers.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {
namespace {

using namespace hv::vesselview;

class Tuning : public EchoView {
protected:
    // A YSL tank of 18 m with two threshold points and one false echo area at 4 m.
    void Tank() {
        Ctx().o_AppSettings->s_SetUnits(0, 1);
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        TankHeight(18);
        SetH("Sip-AmplitudeThreshold", 700);
        SetH("Sip-ATP_Len", 2);
        for (int i = 0; i < 2; ++i) {
            SetH("Sip-ATP_Ampl_" + std::to_string(i), 500 + 100 * i);
            SetH("Sip-ATP_Dist_" + std::to_string(i), 1 + i);
        }
        SetH("Echo-DisturbDist_0", 4);
        SetH("Echo-DisturbWidth_0", 1);
        SetH("Echo-DisturbDist_1", 0);
        SetH("Echo-DisturbWidth_1", 7);  // left over in an unused slot
        SetI("MeasInfo-UsedHoldOffDist", 1);
        if (withEchoes) {
            ASSERT_NO_FATAL_FAILURE(TwoEchoes());
        }
        std::vector<float> curve;
        for (int i = 0; i < 210; ++i) curve.push_back(100.0f + 10.0f * float(i));
        Spectrum(curve);
        Open(true);
        ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
        ASSERT_EQ(Chart()->FalseEchoAreas()->GetNumberAreas(), 1);
        ASSERT_TRUE(boxes.empty()) << boxes[0];
    }
    CVesselViewCtrl* Chart() { return window->ctxKvr_ConfigViewSpectra; }
    // Two echoes in the transmitter's list, at 3 m and 9 m.
    void SetUpEchoes() { withEchoes = true; }
    bool withEchoes = false;
    std::string H(const std::string& name) {
        return sim->Command("value hreg " + std::to_string(regs.hAddress.at(name)));
    }
    // The edits of a user: the hold-off line to 3 m, the second threshold point to 900, the
    // false echo area to 5 m with a width of 2 m.
    void Edit() {
        auto* c = Chart();
        c->VertLine(0)->Value = 3;
        c->FireObjPosChanged(OT_HOLDOFF_DIST, 0, 3, 0);
        c->ThreshPoints()->SetAmpl(1, 900);
        c->FireObjPosChanged(OT_THRESH_POINTS, 1, 2, 900);
        c->FalseEchoAreas()->SetDist(0, 5);
        c->FalseEchoAreas()->SetWidth(0, 2);
        c->FireObjPosChanged(OT_FALSE_ECHO_AREAS, 0, 5, 0);
    }
};

// A Store with nothing edited writes nothing and says so in the information window; one with
// edits writes exactly them and says no such thing.
TEST_F(Tuning, ChartEditsAreMarkedAndStoreWritesThem) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    EXPECT_EQ(Chart()->GraphBkColor(), gdx::echo::kWhite);
    EXPECT_TRUE(window->cmd_Store->isVisible());
    const auto registers = hv::testing::DescribedHolding(ini / (type + version + ".ini"));
    const auto image = [&] {
        return hv::testing::HoldingImage(registers,
                                         [&](const std::string& c) { return sim->Command(c); });
    };
    const std::string nothing = gdx::AppText("APPID_STORE_NOTHINGCHANGED");
    const hv::testing::RegisterImage unedited = image();
    window->cmd_Store->click();
    EXPECT_EQ(hv::testing::ChangedRegisters(unedited, image()), std::vector<std::string>{});
    EXPECT_EQ(std::count(info.begin(), info.end(), nothing), 1);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    ASSERT_TRUE(Until([&] { return window->cmd_Store->isEnabled(); }));

    Edit();
    EXPECT_EQ(Chart()->GraphBkColor(), gdx::echo::kUnstoredEditColor);
    const hv::testing::RegisterImage before = image();
    window->cmd_Store->click();
    EXPECT_EQ(std::count(info.begin(), info.end(), nothing), 1);
    // Exactly the edited settings; the area list is stored whole, so its unused slot that
    // held a leftover width is stored empty. The width of the moved area stays 1 (half of 2).
    EXPECT_EQ(hv::testing::ChangedRegisters(before, image()),
              (std::vector<std::string>{"Echo-DisturbDist_0", "Echo-DisturbWidth_1",
                                        "Sip-ATP_Ampl_1", "Sip-HoldOffDist"}));
    EXPECT_EQ(H("Sip-HoldOffDist"), "ok 3\n");
    EXPECT_EQ(H("Sip-ATP_Ampl_1"), "ok 900\n");
    EXPECT_EQ(H("Sip-ATP_Ampl_0"), "ok 500\n");
    // All nine area slots are written: the moved area with its half width, the rest empty.
    EXPECT_EQ(H("Echo-DisturbDist_0"), "ok 5\n");
    EXPECT_EQ(H("Echo-DisturbWidth_0"), "ok 1\n");
    EXPECT_EQ(H("Echo-DisturbWidth_1"), "ok 0\n");
    // The configuration is read again: the stored values are the device's, nothing is marked.
    ASSERT_TRUE(Until([&] { return Chart()->GraphBkColor() == gdx::echo::kWhite; }));
    ASSERT_TRUE(Until([&] { return window->cmd_Store->isEnabled(); }));
    EXPECT_DOUBLE_EQ(Chart()->FalseEchoAreas()->GetDist(0), 5);
    EXPECT_EQ(window->sta_Pane2->text().toStdString().find("STSCONFIGSTOREFAILED"),
              std::string::npos);
}

TEST_F(Tuning, ARefusedStoreKeepsTheMarksAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Edit();
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    window->cmd_Store_Click();
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    EXPECT_EQ(H("Sip-HoldOffDist"), "ok 0\n");
    EXPECT_EQ(H("Echo-DisturbDist_0"), "ok 4\n");
    EXPECT_EQ(Chart()->GraphBkColor(), gdx::echo::kUnstoredEditColor);
    EXPECT_NE(window->sta_Pane2->text().toStdString().find("APPID_FRMSPECTRA_STSCONFIGSTOREFAILED"),
              std::string::npos)
        << window->sta_Pane2->text().toStdString();
    EXPECT_TRUE(window->cmd_Store->isEnabled());
    // Store again once the device takes it.
    window->cmd_Store_Click();
    EXPECT_EQ(H("Sip-HoldOffDist"), "ok 3\n");
    ASSERT_TRUE(Until([&] { return Chart()->GraphBkColor() == gdx::echo::kWhite; }));
}

// The server gone: the device takes nothing, and the window neither reads again nor forgets
// the edits.
TEST_F(Tuning, AStoreThatFailsAsAWholeKeepsTheMarksAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Edit();
    hv::testing::StopRootPrograms();
    window->cmd_Store_Click();
    EXPECT_EQ(H("Sip-HoldOffDist"), "ok 0\n");
    EXPECT_EQ(H("Echo-DisturbDist_0"), "ok 4\n");
    EXPECT_NE(window->sta_Pane2->text().toStdString().find("APPID_FRMSPECTRA_STSCONFIGSTOREFAILED"),
              std::string::npos)
        << window->sta_Pane2->text().toStdString();
    EXPECT_EQ(Chart()->GraphBkColor(), gdx::echo::kUnstoredEditColor);
    EXPECT_TRUE(window->cmd_Store->isEnabled());
    EXPECT_DOUBLE_EQ(Chart()->FalseEchoAreas()->GetDist(0), 5);
}

TEST_F(Tuning, AnAreaBehindTheSurfaceIsKeptOnlyWhenTheUserSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    auto* peaks = Chart()->EchoPeaks();
    peaks->SetNumberPeaks(1);
    peaks->PeakAt(0)->PeakType = 2;
    peaks->PeakAt(0)->PeakDist = 6;
    peaks->PeakAt(0)->PeakDistValid = true;
    auto* fea = Chart()->FalseEchoAreas();
    // An area in front of the surface asks nothing.
    fea->SetNumberAreas(2);
    fea->SetDist(1, 5.5);
    Chart()->FireObjAdded(OT_FALSE_ECHO_AREAS, 1, 5.5, 0);
    EXPECT_TRUE(questions.empty());
    for (const auto& [answerGiven, kept] :
         {std::pair{gdx::kAnswerNo, false}, std::pair{gdx::kAnswerYes, true}}) {
        answer = answerGiven;
        questions.clear();
        fea->SetNumberAreas(3);
        fea->SetDist(2, 10);
        Chart()->FireObjAdded(OT_FALSE_ECHO_AREAS, 2, 10, 0);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "APPID_FRMSPECTRA_FEABELOWSURFACE");
        EXPECT_EQ(fea->GetNumberAreas(), kept ? 3 : 2);
    }
}

TEST_F(Tuning, AReadOnlyDeviceStoresNothingAndProgramFillsAreNotEdits) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    Edit();
    d->DeviceReadOnly = true;
    window->cmd_Store_Click();
    EXPECT_EQ(H("Sip-HoldOffDist"), "ok 0\n");
    d->DeviceReadOnly = false;
    // While the program fills the areas itself nothing is marked.
    Chart()->SetGraphBkColor(gdx::echo::kWhite);
    window->m_taFEADist[2].Modified = false;
    window->m_bFEAUpdating = true;
    Chart()->FireObjPosChanged(OT_FALSE_ECHO_AREAS, 2, 5, 0);
    window->m_bFEAUpdating = false;
    EXPECT_FALSE(window->m_taFEADist[2].Modified);
    EXPECT_EQ(Chart()->GraphBkColor(), gdx::echo::kWhite);
}

}  // namespace
}  // namespace gdx_echo_test

namespace gdx_echo_test {
namespace {

TEST_F(EchoView, AKltCurveThatWasNotStoredIsNotPutIntoUse) {
    type = "klt";
    version = "0C2";
    extraSections = hv::testing::ShippedSection("klt0C2.ini", "Device_Capabilities");
    Ctx().o_AppSettings->SpectrumCVMode(gdx::EchoViewFlag::ATPCurve, false);
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    TankHeight(18);
    std::vector<float> spectrum;
    for (int i = 0; i < 210; ++i) spectrum.push_back(100.0f + 10.0f * float(i));
    Spectrum(spectrum);
    Open(true);
    ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
    ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    // A klt before 1B7 keeps one width for its areas, as its read shows them: an edited area
    // goes back to it.
    auto* fea = window->ctxKvr_ConfigViewSpectra->FalseEchoAreas();
    fea->SetNumberAreas(1);
    fea->SetDist(0, 5);
    fea->SetWidth(0, 1.0);
    window->ctxKvr_ConfigViewSpectra->FireObjPosChanged(OT_FALSE_ECHO_AREAS, 0, 5, 0);
    EXPECT_DOUBLE_EQ(fea->GetWidth(0), 0.2);
    // The curve as read, then one point dragged.
    auto* curve = window->ctxKvr_ConfigViewSpectra->ThreshCurve();
    curve->SetNumberPoints(5);
    window->m_snaATPCurve.assign(5, 300.0f);
    for (short i = 0; i < 5; ++i) curve->SetAmpl(i, 300);
    curve->SetAmpl(2, 450);
    window->ctxKvr_ConfigViewSpectra->FireObjPosChanged(OT_THRESH_CURVE, 2, 0, 450);
    EXPECT_TRUE(window->m_bThreshEdited);
    EXPECT_EQ(window->ctxKvr_ConfigViewSpectra->GraphBkColor(), gdx::echo::kUnstoredEditColor);

    // The write-protected transmitter refuses the curve: the command that puts a curve into
    // use is not even sent (the requests seen name no command register).
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    ASSERT_EQ(sim->Command("clearhistory"), "ok\n");
    window->cmd_Store_Click();
    std::string history = sim->Command("history 200");
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    for (char& ch : history) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(history.find("202 fd e8"), std::string::npos) << history;
    EXPECT_TRUE(window->m_bThreshEdited);
    // (The areas' refusal, shown after it, takes the status line.)
    EXPECT_EQ(window->m_cErr, "APPID_FRMSPECTRA_STOREATPFAILURE");

    // Taken: the curve is put into use, and that command is seen in the requests.
    ASSERT_EQ(sim->Command("clearhistory"), "ok\n");
    window->cmd_Store_Click();
    history = sim->Command("history 200");
    for (char& ch : history) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(history.find("202 fd e8"), std::string::npos) << history;
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{50011, 0, 0}));  // SetATC
}

}  // namespace
}  // namespace gdx_echo_test

namespace gdx_echo_test {
namespace {

TEST_F(Tuning, ThePeakMenuSetsTheSurfaceAndRegistersAFalseEcho) {
    extraSections = hv::testing::ShippedSection("ysl2B8.ini", "Device_Capabilities");
    SetUpEchoes();
    ASSERT_NO_FATAL_FAILURE(Tank());
    d->CapabilitySetAsSurface = true;
    auto* c = Chart();
    ASSERT_TRUE(Until([&] { return c->EchoPeaks()->GetNumberPeaks() >= 2; }));
    // The echo at 9 m, clear of the false echo area at 4 m (the device may list more echoes).
    short peak = 0;
    for (short i = 0; i < c->EchoPeaks()->GetNumberPeaks(); ++i)
        if (std::abs(c->EchoPeaks()->PeakAt(i)->PeakDist - 9) < 0.5) peak = i;
    const double at = c->EchoPeaks()->PeakAt(peak)->PeakDist;
    ASSERT_DOUBLE_EQ(at, 9);
    ASSERT_GT(at, 0);
    // Anything but a peak is left to the chart.
    qint32 handled = 0;
    emit c->RightClick(OT_FALSE_ECHO_AREAS, 0, &handled);
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(window->mnu_Spectra->isVisible());
    emit c->RightClick(OT_ECHO_PEAKS, peak, &handled);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(window->mnu_Spectra->isVisible());
    EXPECT_TRUE(window->Mnu_RegisterAsFalseEcho->isVisible());
    window->mnu_Spectra->hide();

    // Registered as a false echo: an area at the peak, marked for Store; nothing is sent.
    ASSERT_TRUE(Until([&] { return window->Mnu_RegisterAsFalseEcho->isEnabled(); }));
    ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    const short areas = c->FalseEchoAreas()->GetNumberAreas();
    answer = gdx::kAnswerYes;  // kept, should it lie behind the surface
    window->Mnu_RegisterAsFalseEcho->trigger();
    EXPECT_EQ(c->FalseEchoAreas()->GetNumberAreas(), areas + 1);
    EXPECT_EQ(c->GraphBkColor(), gdx::echo::kUnstoredEditColor);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));

    // Set as surface: the command with the peak's distance, then the view is read again.
    ASSERT_TRUE(Until([&] { return window->m_iProgress == 0 && window->m_iReadsToFinish == 0; }));
    window->Mnu_SetAsSurface->trigger();
    const std::vector<LONG> sent = CommandRegisters();
    EXPECT_EQ(sent[0], 4102);  // SetSurfaceEcho
    EXPECT_EQ(std::uint32_t(sent[1]), Bits(float(at)));
    EXPECT_EQ(window->sta_Pane2->text().toStdString(), "APPID_FRMSPECTRA_SURFACEECHOCHANGED");
}

}  // namespace
}  // namespace gdx_echo_test

#pragma GCC visibility pop
