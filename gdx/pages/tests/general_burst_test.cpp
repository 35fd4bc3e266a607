// Burst mode from the General page against the simulated transmitter: the switch of each HART
// revision, another burster on the line, and the burst command list of HART 7.
#include "gdx/pages/tests/general_fixture.h"

namespace {

using gdx_pages_test::GeneralPage;

// The burst registers of a Vorn of version 2E1 after the page's other registers.
constexpr const char* kBurstRegisters =
    "HREG_Entry21=0,HART-Tag,100,PCKSTR6,,,,,\n"
    "HREG_Entry22=0,HART-Message,110,PCKSTR24,,,,,\n"
    "HREG_Entry23=0,HART-Descriptor,130,PCKSTR12,,,,,\n"
    "HREG_Entry24=0,HART-LengthUnit,150,ENUM,45,0,255,,HART-LengthUnit\n"
    "HREG_Entry25=0,HART-Date,140,HARTDATE,,,,,\n"
    "HREG_Entry26=0,HartAux-BurstCmdNumber1,200,WORD,1,0,255,,\n"
    "HREG_Entry27=0,HartAux-BurstModeSelect3,313,WORD,0,0,4,,\n"
    "HREG_Entry28=0,HartAux-BurstModeSelect2,312,WORD,0,0,4,,\n"
    "HREG_Entry29=0,HartAux-BurstModeSelect1,311,WORD,0,0,4,,\n"
    "HReg_Num=30";

// The tests compare two sides after a click on the switch: the page's flag, button text and
// message boxes, and the simulated transmitter's own status or registers.
class BurstMode : public GeneralPage {
protected:
    // Type, version, registers and baud must be set before StartTransmitter, and the HART revision
    // before the page opens. Revision 5, for example, then hides the command list of HART 7.
    void StartVorn(std::int32_t revision) {
        type = "vrn";
        version = "2E1";
        registers = kBurstRegisters;
        baud = gdx_test::kBurstListenBaud;
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        d->SetHartRevision(revision);
        Open();
        // isVisibleTo asks whether anything between the frame and the page hides it, so the answer
        // does not depend on the page being on the screen.
        ASSERT_TRUE(page->fm_BurstMode->isVisibleTo(page));
    }
    bool SimBursting() { return sim->Command("status").find("burst on ") != std::string::npos; }
    bool InfoHas(const std::string& text) {
        for (const std::string& line : info)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(BurstMode, Revision5RefusedSwitchChangesNothingAndTheSwitchReachesTheTransmitter) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(5));
    EXPECT_FALSE(page->b_BurstModeOn);
    EXPECT_EQ(page->cmd_BurstMode->text(), "Enable Burst Mode");
    EXPECT_TRUE(page->cbo_BurstCmdNum1H7->isHidden());

    // The transmitter refuses the switch: reported, the page as it was.
    ASSERT_EQ(sim->Command("fault code 16 cmd 109"), "ok\n");
    // With the fault set, command 109 is answered with an error, so the click must leave flag and
    // text alone and raise exactly one box.
    page->cmd_BurstMode->click();
    EXPECT_FALSE(page->b_BurstModeOn);
    EXPECT_EQ(page->cmd_BurstMode->text(), "Enable Burst Mode");
    EXPECT_EQ(boxes.size(), 1u);

    ASSERT_EQ(sim->Command("fault none"), "ok\n");
    // Emptied so that the check for no box below concerns the accepted switch and not the refusal
    // before it.
    boxes.clear();
    page->cmd_BurstMode->click();
    EXPECT_TRUE(SimBursting());
    EXPECT_TRUE(page->b_BurstModeOn);
    EXPECT_EQ(page->cmd_BurstMode->text(), "Disable Burst Mode");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(InfoHas("Tank1"));
}

// In revision 7 the switch is a write to register 311, HartAux-BurstModeSelect1, so the test looks
// at that register instead of the burst status.
TEST_F(BurstMode, Revision7RefusedSelectWriteAndAnotherBursterLeaveTheSwitchAsItWas) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(7));
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    page->cmd_BurstMode->click();
    EXPECT_EQ(sim->Command("get hreg 311 1"), "ok 0\n");
    EXPECT_FALSE(page->b_BurstModeOn);
    EXPECT_EQ(page->cmd_BurstMode->text(), "Enable Burst Mode");
    EXPECT_EQ(boxes.size(), 1u);

    // Another device bursting: only the box, with its unit id.
    page->b_OtherDeviceBursting = true;
    page->l_BurstUnitID = 4;
    // Protection is lifted first, so a write would now succeed. Register 311 still at 0 therefore
    // shows that the page sent none, not that the transmitter refused it.
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    boxes.clear();
    page->cmd_BurstMode->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(sim->Command("get hreg 311 1"), "ok 0\n");
    EXPECT_FALSE(page->b_BurstModeOn);
}

TEST_F(BurstMode, TheCommandListFollowsTheDeviceAndARefusedCommandShowsRed) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(7));
    // Changed in the transmitter behind the page's back, so the list can show command 9 only by
    // reading it.
    ASSERT_EQ(sim->Command("set hreg 200 9"), "ok\n");
    page->cmd_Read_Click();
    auto* list = page->cbo_BurstCmdNum1H7;
    // The list is enabled since the page opened: its answer to the read is the new command.
    EXPECT_TRUE(Until([&] {
        return list->isEnabled() && list->currentText() == "Device Variables/Status";
    })) << list->currentText().toStdString();
    // A value that came from the device is no edit, so the list must not be marked as modified.
    EXPECT_FALSE(gdx::pages::IsMarkedModified(list));

    list->setCurrentIndex(4);  // "Device Variables", command 33
    // Called by hand because setCurrentIndex from code does not send QComboBox's activated signal,
    // which stands for a user's choice.
    page->cbo_BurstCmdNum1H7_Click();
    EXPECT_TRUE(gdx::pages::IsMarkedModified(list));
    page->cmd_Store_Click();
    EXPECT_EQ(sim->Command("get hreg 200"), "ok 33\n");
    EXPECT_EQ(list->palette().color(QPalette::Base), gdx::pages::kColorAgrees);

    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    list->setCurrentIndex(5);
    page->cbo_BurstCmdNum1H7_Click();
    page->cmd_Store_Click();
    EXPECT_EQ(sim->Command("get hreg 200"), "ok 33\n");
    // Register 200 keeps 33 from the store before, and the colour tells the user that the newly
    // chosen command was not taken.
    EXPECT_EQ(list->palette().color(QPalette::Base), gdx::pages::kColorRefused);
}

TEST_F(BurstMode, Revision5SwitchedOnThenOffTheTransmitterStopsBursting) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(5));
    page->cmd_BurstMode->click();
    // Fatal on purpose: if bursting never started, the checks for it being off below would hold
    // without the second click doing anything.
    ASSERT_TRUE(SimBursting());
    ASSERT_TRUE(page->b_BurstModeOn);
    // Both directions report a line with Tank1. Without this the line from switching on would
    // satisfy the last check.
    info.clear();
    page->cmd_BurstMode->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(SimBursting());
    EXPECT_FALSE(page->b_BurstModeOn);
    EXPECT_EQ(page->cmd_BurstMode->text(), "Enable Burst Mode");
    EXPECT_TRUE(InfoHas("Tank1"));
}

TEST_F(BurstMode, Revision7SwitchedOnThenOffByTheSelectRegister) {
    ASSERT_NO_FATAL_FAILURE(StartVorn(7));
    page->cmd_BurstMode->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(sim->Command("get hreg 311 1"), "ok 1\n");
    ASSERT_TRUE(page->b_BurstModeOn);
    page->cmd_BurstMode->click();
    EXPECT_TRUE(boxes.empty());
    // Reads the three select registers 311 to 313 in one go, so a select left on in the second or
    // third would fail the test as well.
    EXPECT_EQ(sim->Command("get hreg 311 3"), "ok 0 0 0\n");
    EXPECT_FALSE(page->b_BurstModeOn);
}

}  // namespace
