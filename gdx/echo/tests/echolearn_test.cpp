// The tuning commands that make the transmitter work, end to end: measure and learn, the false
// echo areas it suggests, the minimum threshold and the surface commands. What the transmitter
// took is read back from it: its threshold curve in use, its area registers, its level.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <set>
#include <sstream>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/busy.h"
#include "gdx/echo/filedialogs.h"
#include "gdx/echo/learndialogs.h"
#include "gdx/echo/tests/echo_fixture.h"

#include "gdx/core/busy.h"
#include "gdx/model/sink.h"

#pragma GCC visibility push(hidden)

namespace gdx_echo_test {
namespace {

using gdx::echo::dlg_MeasureAndLearn;
using gdx::echo::Dlg_MinAmplThresh;

// The Vorn word of the thresholds it sets itself: the bits of the three that the echo window
// changes, and one it leaves alone.
constexpr const char* kVrnAutoBits =
    "\n[HREG_Bitfield:Sip-AutoConfMeasFunc]\nBitfield_Entry0=Auto_Echo_Tracking,0\n"
    "Bitfield_Entry1=Auto_Interface_Thresh,1\nBitfield_Entry2=Auto_Reference_Thresh,4\n"
    "Bitfield_Entry3=Auto_Surface_Thresh,5\n";
// Interface, reference and surface threshold automatic, echo tracking too.
constexpr std::int32_t kAllAutomatic = 1 | 2 | 16 | 32;

class Learn : public EchoView {
protected:
    // A KLT transmitter (or, with `vrn`, a Vorn measuring an interface whose thresholds are
    // all automatic) whose echo curve (0.1 m a bin) has a false echo of 1500 mV at 3 m and its
    // surface echo of 2500 mV at 6 m over a floor of 300 mV; the KLT has one stored area at
    // 12 m. `offer`: the setting that offers a learn after the window's load.
    void Tank(bool offer = false) {
        type = vrn ? "vrn" : "klt";
        version = vrn ? "2A0" : "0C2";
        // The family's commands as the shipped description names them.
        extraSections =
            hv::testing::ShippedSection(vrn ? "vrn2A0.ini" : "klt0C2.ini", "Device_Capabilities") +
            (vrn ? kVrnAutoBits : "");
        Ctx().o_AppSettings->s_SetUnits(0, 1);
        Ctx().o_AppSettings->InvokelearnDialog(offer);
        regs.I("Standard-MeasStatus", "DWORD", "");
        if (vrn) {
            regs.H("Sip-MeasMode", "DWORD", "");
            regs.hreg += "HREG_Entry" + std::to_string(regs.hn++) + "=0,Sip-AutoConfMeasFunc," +
                         std::to_string(regs.ha) + ",Bitfield,0,,,,Sip-AutoConfMeasFunc\n";
            regs.hAddress["Sip-AutoConfMeasFunc"] = regs.ha;
            regs.ha += 2;
            for (const char* n :
                 {"Sip-ReferenceThresh", "Sip-InterfaceThresh", "Sip-UpperProductDC"})
                regs.H(n, "DWORD", "");
            regs.H("DefaultProtected-ProbeLength");
            regs.I("Standard-InterfaceStatus", "DWORD", "");
            regs.I("Standard-InterfaceDistance");
            regs.I("EchoInf-SurfaceDistance");
            regs.I("EchoInfSync-SurfaceDistance");
        }
        // The search's registers where the family keeps them.
        const auto entry = [&](const std::string& name, int address, const char* type,
                               const char* unit) {
            regs.ireg += "IREG_Entry" + std::to_string(regs.in++) + "=0," + name + "," +
                         std::to_string(address) + "," + type + "," + unit + ",\n";
            regs.iAddress[name] = address;
        };
        for (int i = 0; i < 10; ++i) {
            entry("AutoConfig-FE_Cls_" + std::to_string(i), 3036 + i, "WORD", "");
            entry("AutoConfig-FE_Pos_" + std::to_string(i), 3048 + 2 * i, "FLOAT", "m");
        }
        entry("AutoConfig-FE_NumFound", 3046, "WORD", "");
        entry("AutoConfig-Status", 3068, "DWORD", "");
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        TankHeight(18);
        if (vrn) {
            SetH("Sip-MeasMode", 3);
            // A probe as long as the tank, in air: the curve is read along all of it.
            SetH("DefaultProtected-ProbeLength", 18);
            SetH("Sip-UpperProductDC", 1);
            SetH("Sip-AutoConfMeasFunc", kAllAutomatic);
        } else {
            SetH("Echo-DisturbDist_0", 12);
            SetH("Echo-DisturbWidth_0", 1);
        }
        std::vector<float> spectrum(200, 300.0f);
        spectrum[30] = 1500;
        spectrum[60] = 2500;
        Spectrum(spectrum);
        if (normalCurve) {
            ASSERT_EQ(sim->Command("atc normal"), "ok\n");
        }
        Open(true);
        ASSERT_TRUE(Until([&] { return window->m_bLoadComplete; }));
        ASSERT_TRUE(Until([&] { return window->cmd_Learn->isEnabled(); }));
        window->m_autoConfSettle = window->m_autoConfPause = std::chrono::milliseconds(100);
        ASSERT_EQ(Areas(), vrn ? 0 : 1);
        // The load checked the echo signal identity and set the family's.
        ASSERT_TRUE(boxes.empty()) << boxes[0];
        EXPECT_EQ(H("swp-SignalID"), vrn ? "ok 10\n" : "ok 4\n");
        ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    }
    short Areas() { return window->ctxKvr_ConfigViewSpectra->FalseEchoAreas()->GetNumberAreas(); }
    // The threshold curve the transmitter has in use.
    std::vector<double> ActiveCurve() {
        std::istringstream in(sim->Command("atc"));
        std::string ok;
        in >> ok;
        std::vector<double> v;
        for (double a; in >> a;) v.push_back(a);
        return v;
    }
    std::string H(const std::string& name) {
        return sim->Command("value hreg " + std::to_string(regs.hAddress.at(name)));
    }
    // Learn with the distance the dialog read (the surface at 6 m) or an empty tank; `curve`
    // and `areas` untick a learn step.
    void RunLearn(bool empty, bool curve = true, bool areas = true) {
        WhenShown<dlg_MeasureAndLearn>(
            [=](dlg_MeasureAndLearn& d) {
                (empty ? d.opt_TankIsEmpty : d.opt_DistanceToSurface)->setChecked(true);
                d.chk_SuggestATPCurve->setChecked(curve);
                d.chk_FalseEchoAreas->setChecked(areas);
                d.cmd_Ok->click();
                // Refused (its distance was not read): given up, never left open.
                if (d.isVisible()) d.cmd_Cancel->click();
            },
            [](dlg_MeasureAndLearn& d) { return d.cmd_Ok->isEnabled(); });
        window->cmd_Learn->click();
    }
    bool Idle() {
        return window->cmd_Learn->isEnabled() && window->m_lMLState == 0 &&
               !window->m_bSuggFEARun && window->m_laTasks.size() == 1;
    }
    std::string Pane2() { return window->sta_Pane2->text().toStdString(); }
    // The holding registers of the threshold curve the transmitter was asked to write since
    // its history was cleared (block writes and the 1, 2 and 10 register writes).
    std::set<int> CurveRegistersWritten() {
        std::istringstream in(sim->Command("history 1000"));
        std::set<int> written;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            int command = 0;
            if (!(words >> command)) continue;
            std::vector<int> b;
            for (std::string h; words >> h && h != "-";) b.push_back(std::stoi(h, nullptr, 16));
            const auto word = [&](std::size_t k) { return b[k] << 8 | b[k + 1]; };
            int count = 0;
            if (command == 202 && b.size() >= 4)
                count = word(2);
            else if (command >= 135 && command <= 137 && b.size() >= 2)
                count = command == 135 ? 1 : command == 136 ? 2 : 10;
            for (int k = 0; k < count; ++k)
                if (word(0) + k >= kCurveRegisters && word(0) + k < kCurveHeader)
                    written.insert(word(0) + k);
        }
        return written;
    }
    // The transmitter's threshold curve registers, up to its curve header.
    static constexpr int kCurveRegisters = 50020, kCurveHeader = 58200;
    static QImage Picture(dlg_MeasureAndLearn& d) {
        return d.pic_DistToSurface->pixmap().toImage();
    }
    bool vrn = false;
    // The transmitter keeps its curve as floats, a register pair a point.
    bool normalCurve = false;
};

TEST_F(Learn, ALearnTakesTheCurveUpToTheSurfaceThenStoresTheFalseEchoesFound) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    RunLearn(false);
    ASSERT_TRUE(Until([&] { return Idle(); }, 90));
    // In use in the transmitter: the echo curve and its margin in front of the surface, the
    // old curve from half a metre before it on.
    const std::vector<double> curve = ActiveCurve();
    ASSERT_EQ(curve.size(), 200u);
    EXPECT_DOUBLE_EQ(curve[30], 1700);
    EXPECT_DOUBLE_EQ(curve[10], 500);
    EXPECT_DOUBLE_EQ(curve[60], 800);
    EXPECT_DOUBLE_EQ(curve[150], 800);
    // The chart shows the curve read back.
    auto* tc = window->ctxKvr_ConfigViewSpectra->ThreshCurve();
    ASSERT_GT(tc->GetNumberPoints(), 60);
    EXPECT_DOUBLE_EQ(tc->GetAmpl(30), 1700);
    // The search found the echo at 3 m (not the surface): it replaced the stored area and was
    // written to the transmitter at once.
    ASSERT_TRUE(Until([&] { return H("Echo-DisturbDist_0") == "ok 3\n"; }));
    EXPECT_EQ(H("Echo-DisturbDist_1"), "ok 0\n");
    ASSERT_TRUE(Until([&] { return Areas() == 1; }));
    EXPECT_NEAR(window->ctxKvr_ConfigViewSpectra->FalseEchoAreas()->GetDist(0), 3, 0.01);
    EXPECT_EQ(window->ctxKvr_ConfigViewSpectra->GraphBkColor(), gdx::echo::kWhite);
    EXPECT_EQ(Pane2(), "");
    EXPECT_TRUE(questions.empty() && boxes.empty());
}

// A threshold curve read of the window's own still under way when the user learns: the learn
// sends nothing before that read has ended, and does not take it for its own.
TEST_F(Learn, ALearnWaitsForACurveReadUnderWay) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    std::vector<std::vector<LONG>> sentAtEachRead;
    QObject::connect(d.get(), &gdx::cls_VIDevice::ReadATPCurveComplete,
                     [&] { sentAtEachRead.push_back(CommandRegisters()); });
    window->s_ReadATPCurve();
    RunLearn(false);
    ASSERT_TRUE(questions.empty()) << questions[0];
    ASSERT_TRUE(Until([&] { return Idle() && H("Echo-DisturbDist_0") == "ok 3\n"; }, 90))
        << "learn state " << window->m_lMLState << ", search " << window->m_bSuggFEARun
        << ", curve read " << window->m_bATPReadBusy << ", area " << H("Echo-DisturbDist_0")
        << ", status " << Pane2() << ", boxes: " << (boxes.empty() ? "" : boxes[0])
        << ", questions: " << (questions.empty() ? "" : questions[0]);
    ASSERT_GE(sentAtEachRead.size(), 2u);
    // (A read step of the window's own may have asked for the curve meanwhile.)
    const std::set<LONG> learnCommands{50011, 50012, 50013};
    EXPECT_EQ(learnCommands.count(sentAtEachRead[0].at(0)), 0u) << sentAtEachRead[0][0];
    EXPECT_DOUBLE_EQ(window->ctxKvr_ConfigViewSpectra->ThreshCurve()->GetAmpl(30), 1700);

    // A read that never ends: the learn gives up at its bound, says so and sends nothing.
    ASSERT_EQ(sim->Command("set hreg 65000 0 0 0 0 0 0"), "ok\n");
    window->m_curveReadBound = std::chrono::seconds(1);
    window->m_bATPReadBusy = true;
    RunLearn(false);
    window->m_bATPReadBusy = false;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_FRMSPECTRA_READATPCURVE_FAILURE"), std::string::npos)
        << boxes[0];
    EXPECT_EQ(window->m_lMLState, 0);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
}

TEST_F(Learn, CancelOrARefusedSuggestionLeavesTheTransmitterAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    // The dialog pictures the distance to the surface it asks for.
    bool surfacePicture = false;
    WhenShown<dlg_MeasureAndLearn>([&](dlg_MeasureAndLearn& d) {
        surfacePicture = d.pic_DistToSurface->isVisible() &&
                         Picture(d) == d.img_lstImages.at("DistToSurf").toImage() &&
                         Picture(d) != d.img_lstImages.at("DistToInt").toImage();
        d.cmd_Cancel->click();
    });
    window->cmd_Learn->click();
    EXPECT_TRUE(surfacePicture);
    EXPECT_EQ(window->m_lMLState, 0);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));

    // Write-protected: the suggestion is refused, the curve is not put into use.
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    RunLearn(true);
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_FRMSPECTRA_SUGGESTATP_FAILURE"), std::string::npos) << boxes[0];
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Areas(), 1);
    EXPECT_EQ(H("Echo-DisturbDist_0"), "ok 12\n");

    // Silent from the OK on: the suggestion is not answered, and the window says so.
    boxes.clear();
    WhenShown<dlg_MeasureAndLearn>(
        [&](dlg_MeasureAndLearn& d) {
            d.opt_TankIsEmpty->setChecked(true);
            ASSERT_EQ(sim->Command("fault silent"), "ok\n");
            d.cmd_Ok->click();
        },
        [](dlg_MeasureAndLearn& d) { return d.cmd_Ok->isEnabled(); });
    window->cmd_Learn->click();
    ASSERT_EQ(sim->Command("fault none"), "ok\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_FRMSPECTRA_SUGGESTATP_FAILURE"), std::string::npos) << boxes[0];
    EXPECT_TRUE(Idle());
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
}

// The tank's distance not read (a silent line): OK is offered anyway, but not with a distance
// the dialog never had, or the learn would clear the stored areas learning to 0 m. An empty
// tank needs no distance.
TEST_F(Learn, ADistanceNotReadIsRefusedAndTheEmptyTankStillOffered) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    ASSERT_EQ(sim->Command("fault silent"), "ok\n");
    bool refused = false, closed = false;
    WhenShown<dlg_MeasureAndLearn>(
        [&](dlg_MeasureAndLearn& d) {
            EXPECT_EQ(sim->Command("fault none"), "ok\n");
            d.opt_DistanceToSurface->setChecked(true);
            d.cmd_Ok->click();
            refused = d.isVisible() && questions.size() == 1;
            // No learn step is wanted here: the empty tank only has to be taken.
            d.opt_TankIsEmpty->setChecked(true);
            d.chk_SuggestATPCurve->setChecked(false);
            d.chk_FalseEchoAreas->setChecked(false);
            d.cmd_Ok->click();
            closed = !d.isVisible();
            if (!closed) d.cmd_Cancel->click();
        },
        [](dlg_MeasureAndLearn& d) {
            // The status guard offers OK after its minute: a shorter one here.
            if (d.tmr_StatusGuard->interval() > 500) d.tmr_StatusGuard->start(500);
            return d.cmd_Ok->isEnabled();
        });
    window->cmd_Learn->click();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(closed);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("APPID_DLGMEASLEARN_NODISTANCE"), std::string::npos)
        << questions[0];
    EXPECT_TRUE(window->m_bTankIsEmpty);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
    EXPECT_EQ(H("Echo-DisturbDist_0"), "ok 12\n");
    EXPECT_TRUE(Idle());
}

// A distance typed beyond the register's limits is refused in words naming the entry, and the
// dialog stays for another: the learn sends nothing.
TEST_F(Learn, ARefusedDistanceIsNamedAndNothingIsLearned) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    bool stayed = false;
    WhenShown<dlg_MeasureAndLearn>(
        [&](dlg_MeasureAndLearn& d) {
            d.opt_DistanceToSurface->setChecked(true);
            QLineEdit* e = d.ctx_txtDistToSurface->findChild<QLineEdit*>("txt_TextBox");
            e->selectAll();
            QTest::keyClicks(
                e, QString::number(d.ctx_txtDistToSurface->MaxParamValue() * 10 + 100, 'f', 0));
            d.ctx_txtDistToSurface->s_ForceOutputValueUpdate();
            d.cmd_Ok->click();
            stayed = d.isVisible();
            d.cmd_Cancel->click();
        },
        [](dlg_MeasureAndLearn& d) {
            if (d.tmr_StatusGuard->interval() > 500) d.tmr_StatusGuard->start(500);
            return d.cmd_Ok->isEnabled();
        });
    window->cmd_Learn->click();
    EXPECT_TRUE(stayed);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("APPID_FRMWIZARD_MSGINVALIDENTRY"), std::string::npos)
        << questions[0];
    EXPECT_NE(questions[0].find("APPID_DLGMEASLEARN_OPTDISTTOSURFACE"), std::string::npos)
        << questions[0];
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
    EXPECT_TRUE(Idle());
}

TEST_F(Learn, ASearchThatFailsOrNeverEndsGivesBackTheWindowAndKeepsTheAreas) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    window->m_suggestFEABound = std::chrono::seconds(4);
    for (const auto& [outcome, text] :
         {std::pair{"fail", "APPID_FRMSPECTRA_SUGGESTFEAFAIL"},
          std::pair{"running", "APPID_FRMSPECTRA_SUGGESTFEATIMEOUT"}}) {
        SCOPED_TRACE(outcome);
        ASSERT_EQ(sim->Command(std::string("search ") + outcome), "ok\n");
        RunLearn(true, false, true);
        EXPECT_FALSE(window->cmd_Learn->isEnabled());
        ASSERT_TRUE(Until([&] { return Idle(); }, 90));
        EXPECT_NE(Pane2().find(text), std::string::npos) << Pane2();
        EXPECT_EQ(Areas(), 1);
        EXPECT_EQ(H("Echo-DisturbDist_0"), "ok 12\n");
        EXPECT_TRUE(window->ctxKvr_ConfigViewSpectra->FalseEchoAreas()->Editable);
    }
    // An empty tank: every strong echo is a false one, the surface echo too. (The search gets
    // the window's own bound again: on a loaded machine it may take longer than the short one.)
    window->m_suggestFEABound = frm_SpectraCurves::kSuggestFEABound;
    ASSERT_EQ(sim->Command("search found"), "ok\n");
    RunLearn(true, false, true);
    ASSERT_TRUE(Until([&] { return Idle() && H("Echo-DisturbDist_1") == "ok 6\n"; }, 90));
    EXPECT_EQ(H("Echo-DisturbDist_0"), "ok 3\n");
    EXPECT_EQ(Areas(), 2);
}

// A status read of the search that comes back without a value (a busy line): the status is
// read again, and the areas the transmitter then finds are stored.
TEST_F(Learn, ASearchStatusReadWithoutAnAnswerIsReadAgain) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    ASSERT_EQ(sim->Command("search running"), "ok\n");
    RunLearn(true, false, true);
    ASSERT_TRUE(window->m_bSuggFEARun);
    const std::int32_t group = window->m_taGroups[4].GroupID;
    window->o_ActiveDevEvents_Callback(gdx::VariantArray({hv::Variant()}), group, group, 1,
                                       gdx::VariantArray({hv::Variant(LONG(1))}),
                                       gdx::VariantArray({hv::Variant(LONG(0))}));
    EXPECT_TRUE(window->m_bSuggFEARun) << Pane2();
    ASSERT_EQ(sim->Command("search found"), "ok\n");
    ASSERT_TRUE(Until([&] { return Idle() && H("Echo-DisturbDist_1") == "ok 6\n"; }, 90))
        << Pane2();
    EXPECT_EQ(H("Echo-DisturbDist_0"), "ok 3\n");
    EXPECT_EQ(Pane2(), "");
}

TEST_F(Learn, AKltOpenedForCalibrationOffersALearnAfterItsLoad) {
    bool asked = false, learnShown = false;
    WhenShown<gdx::echo::dlg_LearnQuestion>([&](gdx::echo::dlg_LearnQuestion& d) {
        asked = true;
        d.cmd_Yes->click();
    });
    WhenShown<dlg_MeasureAndLearn>([&](dlg_MeasureAndLearn& d) {
        learnShown = true;
        d.cmd_Cancel->click();
    });
    ASSERT_NO_FATAL_FAILURE(Tank(true));
    ASSERT_TRUE(Until([&] { return learnShown; }));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));
    // The box was left unticked: the question stays offered.
    EXPECT_TRUE(Ctx().o_AppSettings->InvokelearnDialog());
}

TEST_F(Learn, AVornMeasuringAnInterfaceLearnsToItOnlyOnceItsAutomaticCurveIsCleared) {
    vrn = true;
    ASSERT_NO_FATAL_FAILURE(Tank());
    const auto word = [&] { return H("Sip-AutoConfMeasFunc"); };
    const std::string all = "ok " + std::to_string(kAllAutomatic) + "\n";
    // The minimum threshold asks first; No sends nothing.
    WhenShown<Dlg_MinAmplThresh>([](Dlg_MinAmplThresh& d) {
        d.ctx_txtMinAmplitudeThreshold->setModifiedValue(1200);
        d.cmd_OK->click();
    });
    window->cmd_MinThresh->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("APPID_FRMSPECTRA_MSG_AUTOCONFSTOREREQUIREDST"), std::string::npos);
    EXPECT_NE(questions[0].find("- APPID_COMMON_ATPCURVE"), std::string::npos) << questions[0];
    EXPECT_EQ(word(), all);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));

    // The learn asks about the interface, with the distance to it read from the transmitter.
    std::string tag, emptyText, distanceText;
    double distance = -1;
    bool interfacePicture = false;
    const auto learn = [&] {
        WhenShown<dlg_MeasureAndLearn>(
            [&](dlg_MeasureAndLearn& d) {
                tag = d.ctx_txtDistToSurface->property("DeviceTag").toString().toStdString();
                emptyText = d.opt_TankIsEmpty->text().toStdString();
                distanceText = d.lbl_DistanceToSurface->text().toStdString();
                distance = d.ctx_txtDistToSurface->OutputValue().toDouble();
                interfacePicture = Picture(d) == d.img_lstImages.at("DistToInt").toImage();
                d.opt_DistanceToSurface->setChecked(true);
                d.cmd_Ok->click();
            },
            [](dlg_MeasureAndLearn& d) { return d.cmd_Ok->isEnabled(); });
        window->cmd_Learn->click();
    };
    questions.clear();
    learn();
    EXPECT_EQ(tag, "Standard-InterfaceDistance");
    EXPECT_EQ(emptyText, "APPID_COMMON_NOINTEX");
    EXPECT_EQ(distanceText, "APPID_COMMON_DISTTOINT");
    EXPECT_DOUBLE_EQ(distance, 6);
    EXPECT_TRUE(interfacePicture);
    // Declined: the word, the curve and the chart stay as they were.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(word(), all);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));

    // Yes, but the transmitter refuses the word: no learn, and the status line says why.
    answer = gdx::kAnswerYes;
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    learn();
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    EXPECT_NE(Pane2().find("APPID_FRMSPECTRA_STSCONFIGSTOREFAILED (AutoConf)"), std::string::npos)
        << Pane2();
    EXPECT_TRUE(Idle());
    EXPECT_EQ(word(), all);
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));

    // Yes: only the surface bit is cleared, then the curve is learned up to the interface.
    learn();
    EXPECT_EQ(word(), "ok " + std::to_string(kAllAutomatic & ~32) + "\n");
    ASSERT_TRUE(Until([&] { return Idle(); }, 90));
    const std::vector<double> curve = ActiveCurve();
    ASSERT_EQ(curve.size(), 200u);
    EXPECT_DOUBLE_EQ(curve[30], 1700);
    EXPECT_DOUBLE_EQ(curve[60], 800);
    EXPECT_DOUBLE_EQ(window->ctxKvr_ConfigViewSpectra->ThreshCurve()->GetAmpl(30), 1700);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(Learn, AVornsEditedCurveIsStoredWholeOnceItsAutomaticBitAloneIsCleared) {
    vrn = true;
    ASSERT_NO_FATAL_FAILURE(Tank());
    auto* chart = window->ctxKvr_ConfigViewSpectra;
    auto* curve = chart->ThreshCurve();
    ASSERT_TRUE(Until([&] { return curve->GetNumberPoints() > 60; }));
    ASSERT_DOUBLE_EQ(curve->GetAmpl(30), 800);
    curve->SetAmpl(30, 1000);
    chart->FireObjPosChanged(hv::vesselview::OT_THRESH_CURVE, 30, 3, 1000);
    EXPECT_EQ(chart->GraphBkColor(), gdx::echo::kUnstoredEditColor);
    const std::string all = "ok " + std::to_string(kAllAutomatic) + "\n";

    // Declined: nothing is written, the edit stays marked.
    window->cmd_Store->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("- APPID_COMMON_ATPCURVE"), std::string::npos) << questions[0];
    // Only the edited threshold is listed.
    EXPECT_EQ(questions[0].find("LBLREFERENCETHRESH"), std::string::npos) << questions[0];
    EXPECT_EQ(questions[0].find("LBLINTERFACETHRESH"), std::string::npos) << questions[0];
    EXPECT_EQ(H("Sip-AutoConfMeasFunc"), all);
    EXPECT_DOUBLE_EQ(ActiveCurve().at(30), 800);
    EXPECT_EQ(chart->GraphBkColor(), gdx::echo::kUnstoredEditColor);

    // Yes: the surface bit alone is cleared, and every point of the curve is written and goes
    // into use.
    answer = gdx::kAnswerYes;
    ASSERT_EQ(sim->Command("clearhistory"), "ok\n");
    window->cmd_Store->click();
    EXPECT_EQ(H("Sip-AutoConfMeasFunc"), "ok " + std::to_string(kAllAutomatic & ~32) + "\n");
    EXPECT_EQ(CurveRegistersWritten().size(), std::size_t(curve->GetNumberPoints()));
    const std::vector<double> inUse = ActiveCurve();
    ASSERT_EQ(inUse.size(), 200u);
    EXPECT_DOUBLE_EQ(inUse[30], 1000);
    EXPECT_DOUBLE_EQ(inUse[29], 800);
    EXPECT_DOUBLE_EQ(inUse[31], 800);
    ASSERT_TRUE(Until([&] { return chart->GraphBkColor() == gdx::echo::kWhite && Idle(); }));
    EXPECT_DOUBLE_EQ(curve->GetAmpl(30), 1000);

    // The curve set by hand now: the next edit writes its changed point alone, nothing asked.
    questions.clear();
    curve->SetAmpl(40, 1100);
    chart->FireObjPosChanged(hv::vesselview::OT_THRESH_CURVE, 40, 4, 1100);
    ASSERT_EQ(sim->Command("clearhistory"), "ok\n");
    window->cmd_Store->click();
    EXPECT_TRUE(questions.empty());
    const std::set<int> written = CurveRegistersWritten();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(*written.begin(), kCurveRegisters + 40);  // one register a point
    EXPECT_DOUBLE_EQ(ActiveCurve().at(40), 1100);
    EXPECT_DOUBLE_EQ(ActiveCurve().at(30), 1000);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(Learn, ACurveOfFloatsIsShownAndStoredWhole) {
    normalCurve = true;
    ASSERT_NO_FATAL_FAILURE(Tank());
    auto* chart = window->ctxKvr_ConfigViewSpectra;
    auto* curve = chart->ThreshCurve();
    ASSERT_TRUE(Until([&] { return curve->GetNumberPoints() > 60; }));
    EXPECT_DOUBLE_EQ(curve->GetAmpl(30), 800);
    curve->SetAmpl(30, 1234.5);
    chart->FireObjPosChanged(hv::vesselview::OT_THRESH_CURVE, 30, 3, 1234.5);
    window->cmd_Store->click();
    const std::vector<double> inUse = ActiveCurve();
    ASSERT_EQ(inUse.size(), 200u);
    EXPECT_DOUBLE_EQ(inUse[30], 1234.5);
    EXPECT_DOUBLE_EQ(inUse[29], 800);
    EXPECT_DOUBLE_EQ(inUse[31], 800);
    ASSERT_TRUE(Until([&] { return chart->GraphBkColor() == gdx::echo::kWhite && Idle(); }));
    EXPECT_DOUBLE_EQ(curve->GetAmpl(30), 1234.5);
    EXPECT_DOUBLE_EQ(curve->GetAmpl(31), 800);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(Learn, TheMinimumThresholdRaisesTheCurveInUse) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    // While another operation holds the program busy the command asks nothing and says why.
    {
        const gdx::BusyScope connecting(gdx::bsConnect);
        window->cmd_MinThresh->click();
    }
    ASSERT_EQ(questions, std::vector<std::string>{"APPID_MDIGDX_BUSY_MSG"});
    questions.clear();
    WhenShown<Dlg_MinAmplThresh>([](Dlg_MinAmplThresh& d) { d.cmd_Cancel->click(); });
    window->cmd_MinThresh->click();
    EXPECT_EQ(CommandRegisters(), (std::vector<LONG>{0, 0, 0}));

    WhenShown<Dlg_MinAmplThresh>([](Dlg_MinAmplThresh& d) {
        d.ctx_txtMinAmplitudeThreshold->setModifiedValue(1200);
        d.cmd_OK->click();
    });
    window->cmd_MinThresh->click();
    ASSERT_TRUE(Until([&] { return Idle(); }, 90));
    const std::vector<double> curve = ActiveCurve();
    ASSERT_EQ(curve.size(), 200u);
    for (double a : curve) EXPECT_DOUBLE_EQ(a, 1200);
    EXPECT_DOUBLE_EQ(window->ctxKvr_ConfigViewSpectra->ThreshCurve()->GetAmpl(0), 1200);
    EXPECT_TRUE(questions.empty());
}

TEST_F(Learn, TankEmptyAndTheSurfaceSearchMoveTheSurfaceTheTransmitterReports) {
    ASSERT_NO_FATAL_FAILURE(Tank());
    const auto ullage = [&] {
        return sim->Command("value ireg " + std::to_string(regs.iAddress.at("Standard-Ullage")));
    };
    ASSERT_EQ(ullage(), "ok 6\n");
    window->cmd_TankIsEmpty->click();
    const std::vector<LONG> sent = CommandRegisters();
    EXPECT_EQ(sent[0], 4102);  // SetSurfaceEcho
    EXPECT_EQ(std::uint32_t(sent[1]), Bits(100.0f));
    EXPECT_EQ(ullage(), "ok 18\n");  // empty: the whole tank height
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "APPID_FRMSPECTRA_SETTANKEMPTY_SUCCESS");
    ASSERT_TRUE(Until([&] { return Idle(); }));
    window->cmd_SurfaceSearch->click();
    EXPECT_EQ(CommandRegisters()[0], 4097);
    EXPECT_EQ(ullage(), "ok 6\n");
    EXPECT_EQ(questions.back(), "APPID_COMMON_SURFACE_SEARCH_COMPLETED");

    // Refused: the failure is said, no success.
    ASSERT_TRUE(Until([&] { return Idle(); }));
    questions.clear();
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    window->cmd_TankIsEmpty->click();
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_FRMSPECTRA_SETTANKISEMPTYFAIL"), std::string::npos) << boxes[0];
    EXPECT_EQ(ullage(), "ok 6\n");
}

}  // namespace
}  // namespace gdx_echo_test

#pragma GCC visibility pop
