// The device-specific configuration window end to end on a simulated guided-wave (VRN)
// transmitter whose description gains the recommendation, done and calibration registers.
#include "gdx/pages/advanced/familyconfig.h"
#include "gdx/pages/tests/general_fixture.h"

#include <QTimer>

#include "gdx/core/ui/attributes.h"
#include "gdx/pages/calib/maxdcwizard.h"
#include "gdx/pages/calib/pepwizard.h"
#include "gdx/pages/calib/trimnearzone.h"

namespace {

using gdx::Ctx;
using gdx::pages::frm_DevSpecificConfig;

constexpr const char* kVornRegisters =
    "HREG_Entry26=0,FidElim-FidElimActive,2100,ENUM,0,0,1,,FidElim-FidElimActive\n"
    "HREG_Entry27=0,DefaultProtected-RRType,2102,ENUM,0,0,1,,DefaultProtected-RRType\n"
    "HREG_Entry28=0,Sip-TankMaterial,2104,ENUM,0,0,1,,Sip-TankMaterial\n"
    "HReg_Num=29";

class DevSpecific : public gdx_pages_test::GeneralPage {
protected:
    void SetUp() override {
        GeneralPage::SetUp();
        type = "vrn";
        version = "2A2";
        registers = std::string(gdx_pages_test::kRegisters);
        registers.replace(registers.find("HReg_Num=26"), 11, kVornRegisters);
        const auto base = ini / "ysl2A0.ini";
        std::string text = gdx_test::ReadAll(base);
        text.replace(text.find("IReg_Num=29"), 11,
                     "IREG_Entry29=0,SysInfo-CFGRecommendations,1300,DWORD,,\n"
                     "IREG_Entry30=0,SysInfo-CfgDone,1302,Bitfield,,SysInfo-CfgDone\n"
                     "IREG_Entry31=0,SysInfo-DeviceCommandStatus,1304,DWORD,,\n"
                     "IREG_Entry32=0,VaporCompInfo-Status_RR0,1306,Bitfield,,"
                     "VaporCompInfo-Status_RR0\n"
                     "IREG_Entry33=0,SysInfo-Used_MaxVaporDC,1308,DWORD,,\n"
                     "IReg_Num=34");
        text +=
            "\n[IREG_Bitfield:SysInfo-CfgDone]\nBitfield_Entry0=TNZConfigDone,0\n"
            "Bitfield_Entry1=PEPTrimEmptyDone,1\nBitfield_Entry2=VCConfigDone,2\n"
            "\n[IREG_Bitfield:VaporCompInfo-Status_RR0]\n"
            "Bitfield_Entry0=RE_Distance_Close_To_Search_Limit,0\n"
            "\n[HREG_ENUM:FidElim-FidElimActive]\nENUM_Entry0=Off,0\nENUM_Entry1=On,1\n"
            "\n[HREG_ENUM:DefaultProtected-RRType]\nENUM_Entry0=Rod,0\nENUM_Entry1=Plate,1\n"
            "\n[HREG_ENUM:Sip-TankMaterial]\nENUM_Entry0=Steel,0\nENUM_Entry1=Plastic,1\n"
            "\n[Device_Capabilities]\nVCUserCalib=1,30,DWORD,0,DWORD,0,DWORD\n";
        std::ofstream(base, std::ios::binary) << text;
    }
    void TearDown() override {
        if (window) delete window.data();
        GeneralPage::TearDown();
    }
    void Set(const char* kind, const char* id, double v) {
        ASSERT_EQ(
            sim->Command(std::string("setvalue ") + kind + " " + id + " " + std::to_string(v)),
            "ok\n");
    }
    void OpenWindow() {
        window = new frm_DevSpecificConfig;
        window->Form_Load();
        window->show();
    }
    void CloseWindow() {
        window->close();
        ASSERT_TRUE(Until([&] { return window.isNull(); }));
    }
    QPointer<frm_DevSpecificConfig> window;
};

TEST_F(DevSpecific, ShowsTheRecommendedSectionsAndWhatIsDone) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    struct Case {
        int recommendations;
        std::vector<std::pair<const char*, int>> shown;  // section, top in twips
    };
    const Case cases[] = {
        {2, {{"fm_TrimNearZone", 0}}},
        {5, {{"fm_PEP", 0}, {"fm_VaporCompensation", 1440}}},
        {15,
         {{"fm_TrimNearZone", 0},
          {"fm_PEP", 1680},
          {"fm_VaporCompensation", 3120},
          {"fm_TankMaterial", 5280}}},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-CFGRecommendations", c.recommendations));
        OpenWindow();
        EXPECT_EQ(window->l_Recommendations, c.recommendations);
        for (const char* s :
             {"fm_TrimNearZone", "fm_PEP", "fm_VaporCompensation", "fm_TankMaterial"}) {
            const auto it = std::find_if(c.shown.begin(), c.shown.end(),
                                         [&](const auto& x) { return std::string(x.first) == s; });
            EXPECT_EQ(!window->W(s)->isHidden(), it != c.shown.end()) << c.recommendations << s;
            if (it != c.shown.end()) {
                EXPECT_EQ(gdx::ReadAttributes(window->W(s)).topTwips.value_or(-1), it->second) << s;
            }
        }
        ASSERT_NO_FATAL_FAILURE(CloseWindow());
    }
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms);

    // Done bits and the near-zone trim: off in the device, the trim is not offered.
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-CfgDone", 1 | 4));
    OpenWindow();
    EXPECT_TRUE(Until([&] { return !window->lbl_VCDone->isHidden(); }));
    EXPECT_TRUE(window->lbl_PEPDone->isHidden());
    EXPECT_EQ(window->lbl_TNZDone->text(), "APPID_FRMDEVSPECCONF_TNZDISABLED");
    EXPECT_FALSE(window->cmd_TrimNearZone->isEnabled());
    ASSERT_NO_FATAL_FAILURE(Set("hreg", "FidElim-FidElimActive", 1));
    window->cmd_Read_Click();
    EXPECT_TRUE(Until([&] { return window->cmd_TrimNearZone->isEnabled(); }));
    EXPECT_EQ(window->lbl_TNZDone->text(), "APPID_FRMDEVSPECCONF_TNZDONE");
    EXPECT_FALSE(window->lbl_TNZDone->isHidden());
    // A locked device offers none of the functions.
    d->DeviceReadOnly = true;
    d->s_SetControlReadOnly();
    EXPECT_FALSE(window->cmd_TrimNearZone->isEnabled());
    EXPECT_FALSE(window->cmd_CalibrateVaporCompensation->isEnabled());
}

TEST_F(DevSpecific, TheVapourCompensationCalibrationIsSentAndJudgedByTheCommandStatus) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-CFGRecommendations", 4));
    OpenWindow();
    // No: nothing is sent.
    window->cmd_CalibrateVaporCompensation_Click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(sim->Command("get hreg 65000 2"), "ok 0 0\n");

    answer = gdx::kAnswerYes;
    window->cmd_CalibrateVaporCompensation_Click();
    EXPECT_EQ(sim->Command("get hreg 65000 2"), "ok 30 0\n");
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_FRMSPECIFICCONFIG_VC_COMPLETED"),
              info.end());

    // Bit 2 of the command status at the end: failed, reported and noted.
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-DeviceCommandStatus", 4));
    window->cmd_CalibrateVaporCompensation_Click();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_FRMSPECIFICCONFIG_VC_FAILED"), info.end());

    // The surface too close to the search limit: a warning, nothing sent.
    ASSERT_EQ(sim->Command("set hreg 65000 0 0"), "ok\n");
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "VaporCompInfo-Status_RR0", 1));
    questions.clear();
    window->cmd_CalibrateVaporCompensation_Click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("APPID_MSG_VC_SURF_TOO_CLOSE"), std::string::npos);
    EXPECT_EQ(sim->Command("get hreg 65000 2"), "ok 0 0\n");
}

TEST_F(DevSpecific, StoresTheTankMaterialAndCloseFinishesTheStep) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-CFGRecommendations", 8));
    OpenWindow();
    ASSERT_FALSE(window->fm_TankMaterial->isHidden());
    window->W("ctx_cboTankMaterial")->setProperty("ModifiedValue", 1);
    window->cmd_Store_Click();
    EXPECT_EQ(sim->Command("value hreg Sip-TankMaterial"), "ok 1\n");
    EXPECT_TRUE(boxes.empty());
    // Read again, the stored value is the device's and nothing is left unstored.
    window->cmd_Read_Click();
    EXPECT_TRUE(Until(
        [&] { return !window->W("ctx_cboTankMaterial")->property("DataModified").toBool(); }));
    int finished = 0;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::SpecificConfig, [&] { ++finished; });
    window->cmd_Close->click();
    EXPECT_TRUE(Until([&] { return window.isNull(); }));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(questions.empty());
}

TEST_F(DevSpecific, TheTrimMaxDcAndProbeEndButtonsOpenTheirDialogsAndThePageReadsAgain) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-CFGRecommendations", 15));
    d->CapabilityTrimNearZone = true;
    OpenWindow();
    QStringList opened;
    const auto cancelNext = [&] {
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            opened << w->objectName();
            if (auto* t = qobject_cast<gdx::pages::calib::frm_TrimNearZone*>(w))
                t->cmd_Cancel_Click();
            if (auto* m = qobject_cast<gdx::pages::calib::frm_ChangeMaxDCWizard*>(w))
                m->cmd_Cancel_Click();
            if (auto* p = qobject_cast<gdx::pages::calib::frm_PEPWizard*>(w)) p->cmd_Cancel_Click();
        });
    };
    cancelNext();
    window->cmd_TrimNearZone_Click();
    cancelNext();
    window->cmd_ChangeMaxVaporDC_Click();
    cancelNext();
    window->cmd_PEPSetup_Click();
    EXPECT_EQ(opened, (QStringList{"frm_TrimNearZone", "frm_ChangeMaxDCWizard", "frm_PEPWizard"}));
    // Nothing was sent.
    EXPECT_EQ(sim->Command("get hreg 65000 2"), "ok 0 0\n");
}

TEST(DevSpecificDistance, HalfAMetreInTheDisplayUnit) {
    const std::pair<int, const char*> cases[] = {
        {0, "500 mm"}, {1, "0.5 m"}, {5, "19.7 in"}, {6, "1.64 ft"}, {7, "50 cm"}};
    for (const auto& [unit, text] : cases)
        EXPECT_EQ(frm_DevSpecificConfig::DistanceText(unit), text) << unit;
}

}  // namespace
