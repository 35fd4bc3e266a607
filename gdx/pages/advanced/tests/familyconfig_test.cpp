// The device-specific configuration window end to end on a simulated guided-wave (VRN)
// transmitter with its shipped description.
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

class DevSpecific : public gdx_pages_test::GeneralPage {
protected:
    // The guided-wave transmitter on the description the suite ships for its version.
    void Start() { ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2A2")); }
    // The mask of a named bit of an input register, by the description's bit table.
    int Bit(const char* reg, const char* entry) {
        // An unknown entry gives a negative index, which fails the test here; the 0 then returned
        // keeps the shift defined. An index of 3 gives the mask 8, and masks of several entries
        // can be or'ed together.
        std::string name = entry;
        const int index = d->fi_GetBitIndex(reg, 1, name);
        EXPECT_GE(index, 0) << reg << "." << entry;
        return index >= 0 ? 1 << index : 0;
    }
    void TearDown() override {
        // A test that stopped at a failed assertion leaves its window open. It goes before the
        // base teardown, while the fixture is still whole; the QPointer is null if the window has
        // already deleted itself, so nothing is deleted twice.
        if (window) delete window.data();
        GeneralPage::TearDown();
    }
    // Writes straight into the simulated transmitter, past the application, so an open window
    // learns of the change only by reading. A fatal failure in here leaves just this helper, which
    // is why the tests wrap their calls in ASSERT_NO_FATAL_FAILURE.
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
    // The window deletes itself some time after close(), so this waits for the QPointer to clear.
    // Without the wait the next OpenWindow or a form count could still meet the old window.
    void CloseWindow() {
        window->close();
        ASSERT_TRUE(Until([&] { return window.isNull(); }));
    }
    QPointer<frm_DevSpecificConfig> window;
};

TEST_F(DevSpecific, ShowsTheRecommendedSectionsAndWhatIsDone) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Taken before a window is open; the count must be back at this value once the windows of all
    // cases are closed.
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    struct Case {
        int recommendations;
        std::vector<std::pair<const char*, int>> shown;  // section, top in twips
    };
    // The value is a set of bits: 1 shows the probe end section, 2 the near-zone trim, 4 the
    // vapour compensation and 8 the tank material, so 5 is 1 + 4. Shown sections close up without
    // gaps: with 15 the probe end starts at 1680 below the trim, and the vapour compensation at
    // 1680 + 1440 = 3120.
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
            // Sections missing from the case are looked up too, so one left visible by mistake
            // fails as well.
            const auto it = std::find_if(c.shown.begin(), c.shown.end(),
                                         [&](const auto& x) { return std::string(x.first) == s; });
            EXPECT_EQ(!window->W(s)->isHidden(), it != c.shown.end()) << c.recommendations << s;
            if (it != c.shown.end()) {
                // A section without a stored top reads as -1, which cannot pass for the valid
                // position 0.
                EXPECT_EQ(gdx::ReadAttributes(window->W(s)).topTwips.value_or(-1), it->second) << s;
            }
        }
        // A list shown stands under the name of its register.
        for (const char* list : {"ctx_cboFidElimActive", "ctx_cboRRType"}) {
            // isVisibleTo looks at the hidden flags up to the window, so a list inside a hidden
            // section is skipped even if the list itself was never hidden.
            if (!window->W(list)->isVisibleTo(window)) continue;
            auto* label = window->W(list)->property("FieldLabel").value<QWidget*>();
            ASSERT_NE(label, nullptr) << list;
            EXPECT_TRUE(label->isVisibleTo(window)) << list;
            EXPECT_FALSE(label->property("LabelCaption").toString().isEmpty()) << list;
        }
        ASSERT_NO_FATAL_FAILURE(CloseWindow());
    }
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms);

    // Done bits and the near-zone trim: off in the device, the trim is not offered.
    ASSERT_NO_FATAL_FAILURE(Set("hreg", "FidElim-FidElimActive", 0));
    ASSERT_NO_FATAL_FAILURE(
        Set("ireg", "SysInfo-CfgDone",
            Bit("SysInfo-CfgDone", "TNZConfigDone") | Bit("SysInfo-CfgDone", "VCConfigDone")));
    OpenWindow();
    // The done marks follow the values read, so the test waits for one that must appear. Only then
    // does the hidden probe end mark below mean that its bit is clear and not that nothing has
    // been read.
    EXPECT_TRUE(Until([&] { return !window->lbl_VCDone->isHidden(); }));
    EXPECT_TRUE(window->lbl_PEPDone->isHidden());
    // The trim's done bit is set as well, but a trim switched off takes precedence over it in the
    // text.
    EXPECT_EQ(window->lbl_TNZDone->text(), "APPID_FRMDEVSPECCONF_TNZDISABLED");
    EXPECT_FALSE(window->cmd_TrimNearZone->isEnabled());
    ASSERT_NO_FATAL_FAILURE(Set("hreg", "FidElim-FidElimActive", 1));
    window->cmd_Read_Click();
    EXPECT_TRUE(Until([&] { return window->cmd_TrimNearZone->isEnabled(); }));
    EXPECT_EQ(window->lbl_TNZDone->text(), "APPID_FRMDEVSPECCONF_TNZDONE");
    EXPECT_FALSE(window->lbl_TNZDone->isHidden());
    // A locked device offers none of the functions.
    d->DeviceReadOnly = true;
    // The flag is set before the call, which makes the open window follow it at once, with no read
    // in between.
    d->s_SetControlReadOnly();
    EXPECT_FALSE(window->cmd_TrimNearZone->isEnabled());
    EXPECT_FALSE(window->cmd_CalibrateVaporCompensation->isEnabled());
}

TEST_F(DevSpecific, TheVapourCompensationCalibrationIsSentAndJudgedByTheCommandStatus) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-CFGRecommendations", 4));
    OpenWindow();
    // No: nothing is sent.
    window->cmd_CalibrateVaporCompensation_Click();
    // The question proves that the click got as far as asking; the zeros below then come from the
    // answer and not from an early return.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(sim->Command("get hreg 65000 2"), "ok 0 0\n");

    answer = gdx::kAnswerYes;
    window->cmd_CalibrateVaporCompensation_Click();
    EXPECT_EQ(sim->Command("get hreg 65000 2"), "ok 4111 0\n");
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_FRMSPECIFICCONFIG_VC_COMPLETED"),
              info.end());

    // Bit 2 of the command status at the end: failed, reported and noted (a status set from
    // outside is left as it is by the transmitter).
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-DeviceCommandStatus", 4));
    // The answer is still yes from above, so this run goes through to the judgement of the status.
    window->cmd_CalibrateVaporCompensation_Click();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_FRMSPECIFICCONFIG_VC_FAILED"), info.end());

    // The surface too close to the search limit: a warning, nothing sent.
    ASSERT_EQ(sim->Command("set hreg 65000 0 0"), "ok\n");
    ASSERT_NO_FATAL_FAILURE(
        Set("ireg", "VaporCompInfo-Status_RR0",
            Bit("VaporCompInfo-Status_RR0", "RE_Distance_Close_To_Search_Limit")));
    questions.clear();
    // The answer is still yes, so the zeros below show that the warning itself stops the command.
    window->cmd_CalibrateVaporCompensation_Click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("APPID_MSG_VC_SURF_TOO_CLOSE"), std::string::npos);
    EXPECT_EQ(sim->Command("get hreg 65000 2"), "ok 0 0\n");
}

TEST_F(DevSpecific, StoresTheTankMaterialAndCloseFinishesTheStep) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-CFGRecommendations", 8));
    OpenWindow();
    ASSERT_FALSE(window->fm_TankMaterial->isHidden());
    // Stands in for the user's choice in the list; cmd_Store_Click writes what is modified.
    window->W("ctx_cboTankMaterial")->setProperty("ModifiedValue", 1);
    window->cmd_Store_Click();
    EXPECT_EQ(sim->Command("value hreg Sip-TankMaterial"), "ok 1\n");
    EXPECT_TRUE(boxes.empty());
    // Read again, the stored value is the device's and nothing is left unstored.
    window->cmd_Read_Click();
    EXPECT_TRUE(Until(
        [&] { return !window->W("ctx_cboTankMaterial")->property("DataModified").toBool(); }));
    int finished = 0;
    // Counts the signal so that a step reported twice fails as well as one never reported.
    QObject::connect(&gdx::o_User(), &gdx::cls_User::SpecificConfig, [&] { ++finished; });
    window->cmd_Close->click();
    EXPECT_TRUE(Until([&] { return window.isNull(); }));
    EXPECT_EQ(finished, 1);
    // With the edit stored and read back, closing has nothing to ask about.
    EXPECT_TRUE(questions.empty());
}

TEST_F(DevSpecific, TheTrimMaxDcAndProbeEndButtonsOpenTheirDialogsAndThePageReadsAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Set("ireg", "SysInfo-CFGRecommendations", 15));
    d->CapabilityTrimNearZone = true;
    OpenWindow();
    QStringList opened;
    // Has to be queued before the click, because the click returns only when its modal dialog has
    // closed. The timer fires in the dialog's own event loop, notes the name of the dialog and
    // cancels it. If no dialog is up, nothing is noted and the comparison of the names fails.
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
    // Half a metre is 19.685 inches, shown as 19.7, and 1.6404 feet, shown as 1.64.
    const std::pair<int, const char*> cases[] = {
        {0, "500 mm"}, {1, "0.5 m"}, {5, "19.7 in"}, {6, "1.64 ft"}, {7, "50 cm"}};
    for (const auto& [unit, text] : cases)
        EXPECT_EQ(frm_DevSpecificConfig::DistanceText(unit), text) << unit;
}

}  // namespace
