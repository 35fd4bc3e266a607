// The maximum vapour DC wizard end to end: what Finish writes is read back from the simulated
// transmitter's registers; a refused store keeps the wizard open and reports no completion.
#include "gdx/pages/calib/maxdcwizard.h"

#include <QApplication>
#include <QTimer>

#include "controls/widgetpack/textbox.h"
#include "gdx/model/user.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/tests/guided_fixture.h"

namespace {

using gdx::pages::Frm_AdvancedGuided;
using gdx::pages::calib::frm_ChangeMaxDCWizard;
using gdx_guided_test::GuidedPage;

bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class MaxDCWizard : public GuidedPage {
protected:
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartVorn());
        // 7 differs from every value the tests enter or expect to be written (5, 150, 1 and 3), so
        // a register still at 7 was not touched.
        for (const char* r : {"Sip-MaxPressure", "Sip-MaxTemperature", "Sip-MaxVaporDC"})
            SetValue("hreg", r, 7);
        QObject::connect(&gdx::o_User(), &gdx::cls_User::ChangeMaxDCWizardComplete,
                         [this] { ++completed; });
        wizard = std::make_unique<frm_ChangeMaxDCWizard>();
        wizard->Form_Load();
        wizard->show();
    }
    // Next to the page of the choice, read from the device.
    void To(int option) {
        // Page 0 holds the choice, so option 0 leads to page 1 and option 1 to page 2. Waiting for
        // the group's data makes sure the device's values have arrived before a test enters its
        // own.
        wizard->opt_Enter[std::size_t(option)]->setChecked(true);
        wizard->cmd_Next_Click();
        ASSERT_EQ(wizard->CurrentPage(), option + 1);
        ASSERT_TRUE(Until([&] { return wizard->Group(option + 1).DataReceived; }));
    }
    std::unique_ptr<frm_ChangeMaxDCWizard> wizard;
    int completed = 0;
};

// The first option stores the two limits and also sets the DC register, here from 7 to 1, although
// no DC was entered. Finish is hidden on the choice page, where there is nothing to store yet.
TEST_F(MaxDCWizard, PressureAndTemperatureAreStoredWithANeutralDc) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(wizard->cmd_Prev->isEnabled());
    EXPECT_TRUE(wizard->cmd_Finish->isHidden());
    ASSERT_NO_FATAL_FAILURE(To(0));
    wizard->ctx_txtMaxPressure->setModifiedValue(5);
    wizard->ctx_txtMaxTemp->setModifiedValue(150);
    wizard->cmd_Finish_Click();
    EXPECT_TRUE(wizard->Stored());
    EXPECT_EQ(Value("hreg", "Sip-MaxPressure"), 5);
    EXPECT_EQ(Value("hreg", "Sip-MaxTemperature"), 150);
    EXPECT_EQ(Value("hreg", "Sip-MaxVaporDC"), 1);
    EXPECT_EQ(completed, 1);
}

// The second option takes the DC itself. One refused store is followed through every way out of
// the wizard, so the steps build on each other: the entry of 3 must still be unstored when Cancel
// is pressed.
TEST_F(MaxDCWizard, ARefusedStoreIsNoCompletionAndCancelWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(To(1));
    wizard->ctx_txtMaxDC->setModifiedValue(3);
    // Protection covers the Finish click alone; it is lifted before the checks, so the later ones
    // show that leaving the wizard writes nothing even when the device would accept it.
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    wizard->cmd_Finish_Click();
    ASSERT_EQ(sim->Command("writeprotect off"), "ok\n");
    EXPECT_FALSE(wizard->Stored());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(Has(questions, "APPID_FRMINFOWND_STORECFAIL"));
    EXPECT_EQ(Value("hreg", "Sip-MaxVaporDC"), 7);
    // Back, and Cancel: the entries not stored are asked about, No keeps the wizard; Escape
    // asks as well; Yes drops them and the device keeps its values.
    wizard->cmd_Prev_Click();
    EXPECT_EQ(wizard->CurrentPage(), 0);
    questions.clear();
    wizard->cmd_Cancel_Click();
    EXPECT_TRUE(Has(questions, "APPID_UNSTOREDCHANGES_WIZARD_MSGTEXT"));
    EXPECT_TRUE(wizard->isVisible());
    // Emptied so that the text found next can only come from the question reject() asks.
    questions.clear();
    wizard->reject();
    EXPECT_TRUE(Has(questions, "APPID_UNSTOREDCHANGES_WIZARD_MSGTEXT"));
    EXPECT_TRUE(wizard->isVisible());
    answer = gdx::kAnswerYes;
    wizard->cmd_Cancel_Click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(Value("hreg", "Sip-MaxPressure"), 7);
    EXPECT_EQ(Value("hreg", "Sip-MaxVaporDC"), 7);
    EXPECT_EQ(completed, 0);
}

TEST_F(MaxDCWizard, ThePageButtonOpensTheWizard) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The page's button opens a wizard of its own, so the one made by Start is removed first.
    wizard.reset();
    auto* p = Open<Frm_AdvancedGuided>();
    QString opened;
    // Queued before the click, because the click does not return while the modal wizard is open.
    // The timer fires inside that modal loop and closes the wizard; if another window were active,
    // opened would stay empty and the name check would fail.
    QTimer::singleShot(0, [&] {
        if (auto* w = qobject_cast<frm_ChangeMaxDCWizard*>(QApplication::activeModalWidget())) {
            opened = w->objectName();
            w->cmd_Cancel_Click();
        }
    });
    p->cmd_ChangeMaxVaporDC_Click();
    EXPECT_EQ(opened, "frm_ChangeMaxDCWizard");
    EXPECT_EQ(Value("hreg", "Sip-MaxVaporDC"), 7);
}

}  // namespace

namespace {

TEST_F(MaxDCWizard, ClosingGivesBackItsGroupsAndItsPlaceInTheFormCount) {
    // Read before Start, which opens the wizard and so raises the count by one.
    const std::int16_t before = gdx::Ctx().o_AppSettings->FormCount();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(gdx::Ctx().o_AppSettings->FormCount(), before + 1);
    ASSERT_NO_FATAL_FAILURE(To(0));
    // A copy, since the group belongs to the wizard and its name is still needed after the reset.
    const std::string group = wizard->Group(1).GroupName;
    EXPECT_TRUE(d->fb_GetCallBackStatus(group));
    wizard.reset();
    EXPECT_EQ(gdx::Ctx().o_AppSettings->FormCount(), before);
    // The device no longer knows the group.
    boxes.clear();
    EXPECT_FALSE(d->fb_GetCallBackStatus(group));
    boxes.clear();
}

}  // namespace
