// The General page's fieldbus node address and block modes against a stand-in of the device
// object's fieldbus members (no fieldbus server runs here): the questions, the refusals, the
// resource block around an address change and the combos' states.
#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/pages/tests/general_fixture.h"

namespace {

using gdx::Ctx;
using gdx_pages_test::GeneralPage;

// Swaps the page's three fieldbus callbacks for lambdas that answer from plain members, then calls
// the page's handlers directly and compares the writes, the return code and what the user was
// told. The two set callbacks log into calls before they return, so a refused write shows up there
// as well. OpenWithStandIn has to come first in a test, because the callbacks are put on the page
// it opens. Modes and return codes keep their values between the steps of a test until set again.
class Fieldbus : public GeneralPage {
protected:
    // The page of the transmitter with the stand-in in place of the fieldbus members.
    void OpenWithStandIn() {
        // A fatal assertion leaves only the function it stands in, so this returns before Open
        // when the transmitter does not start, and the tests wrap their own call to stop as well.
        ASSERT_NO_FATAL_FAILURE(StartTransmitter());
        Open();
        page->cbo_FFMode->addItems({"Auto", "Out of Service"});
        page->cbo_FFResBlockMode->addItems({"Auto", "Out of Service"});
        // Only RESOURCE 1000 follows resMode; a different block reads as 1. The mode is filled in
        // even when getFails makes the call report an error.
        page->ff.GetBlockMode = [this](std::int32_t& mode, const std::string& block) {
            mode = block == "RESOURCE 1000" ? resMode : 1;
            return getFails;
        };
        // A successful write to the resource block changes resMode, so a later read sees it;
        // writes to the transducer are only logged.
        page->ff.SetBlockMode = [this](std::int32_t& mode, const std::string& block) {
            calls.push_back(block + "=" + std::to_string(mode));
            if (setFails == 0 && block == "RESOURCE 1000") resMode = mode;
            return setFails;
        };
        page->ff.SetDeviceAddress = [this](std::int32_t& address) {
            calls.push_back("address=" + std::to_string(address));
            return addressFails;
        };
    }
    static std::string Q(const char* key) { return gdx::AppText(key); }
    std::int32_t resMode = 0, getFails = 0, setFails = 0, addressFails = 0;
    std::vector<std::string> calls;
};

TEST_F(Fieldbus, TheAddressChangeAsksTakesTheResourceBlockOutOfServiceAndPutsItBack) {
    ASSERT_NO_FATAL_FAILURE(OpenWithStandIn());
    const std::string caution = Q("APPID_MSG_FF_CAUTION");
    // Address 247 gives 0, while 248 and 250 give 1 and get the second question. With 248 the
    // resource block goes to 1 and is not set back, and the user is told so. At 250 the block was
    // at 1 already: no caution, no block write, no notice. No and Cancel both give -1 with nothing
    // written.
    const struct {
        std::int32_t resMode, address, answer, result;
        const char* question;
        bool caution;
        std::vector<std::string> calls;
        bool toldOutOfService;
    } cases[] = {
        {0,
         247,
         gdx::kAnswerYes,
         0,
         "APPID_MSG_CHANGEADDRESS_QUESTION1",
         true,
         {"RESOURCE 1000=1", "address=247", "RESOURCE 1000=0"},
         false},
        {0,
         248,
         gdx::kAnswerYes,
         1,
         "APPID_MSG_CHANGEADDRESS_QUESTION1_2",
         true,
         {"RESOURCE 1000=1", "address=248"},
         true},
        {1,
         250,
         gdx::kAnswerYes,
         1,
         "APPID_MSG_CHANGEADDRESS_QUESTION1_2",
         false,
         {"address=250"},
         false},
        {0, 30, gdx::kAnswerNo, -1, "APPID_MSG_CHANGEADDRESS_QUESTION1", true, {}, false},
        {0, 30, gdx::kAnswerCancel, -1, "APPID_MSG_CHANGEADDRESS_QUESTION1", true, {}, false},
    };
    for (const auto& c : cases) {
        // The 248 row leaves resMode at 1, so each row has to set its own starting mode.
        resMode = c.resMode;
        answer = c.answer;
        calls.clear();
        questions.clear();
        info.clear();
        EXPECT_EQ(page->fl_ChangeFFAddress(c.address), c.result) << c.address;
        ASSERT_EQ(questions.size(), 1u);
        // A match at position 0 means the text begins with the question; the caution may follow in
        // the same text.
        EXPECT_EQ(questions[0].rfind(Q(c.question), 0), 0u) << questions[0];
        EXPECT_EQ(questions[0].find(caution) != std::string::npos, c.caution) << c.address;
        EXPECT_EQ(calls, c.calls) << c.address;
        EXPECT_EQ(std::find(info.begin(), info.end(), Q("APPID_GENERAL_RESBLKINOOS")) != info.end(),
                  c.toldOutOfService)
            << c.address;
        if (c.result >= 0) {
            EXPECT_EQ(page->l_DevAddress, c.address);
        }
    }
}

TEST_F(Fieldbus, ARefusedAddressIsShownRedKeepsTheOldAddressAndRestoresTheResourceBlock) {
    ASSERT_NO_FATAL_FAILURE(OpenWithStandIn());
    answer = gdx::kAnswerYes;
    const std::int32_t old = page->l_DevAddress;
    addressFails = -109;
    EXPECT_EQ(page->fl_ChangeFFAddress(40), -109);
    // The last write comes although the address write returned -109: a refused address must not
    // leave the block out of service.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"RESOURCE 1000=1", "address=40", "RESOURCE 1000=0"}));
    EXPECT_EQ(page->l_DevAddress, old);
    EXPECT_EQ(d->DeviceAddress(), old);
    EXPECT_TRUE(page->ctx_txtDevAddress->property("CFail").toBool());
    EXPECT_EQ(boxes.size(), 1u);  // the visible report

    // A resource block mode that cannot be read stops the change before anything is asked.
    calls.clear();
    questions.clear();
    // The answer is still Yes, so the failed read alone has to end the call, and its code comes
    // back unchanged.
    getFails = -5;
    EXPECT_EQ(page->fl_ChangeFFAddress(41), -5);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(questions.empty());
}

TEST_F(Fieldbus, BlockModeChangesAskOnceAndARefusalLocksTheComboRed) {
    ASSERT_NO_FATAL_FAILURE(OpenWithStandIn());
    d->FFMode = 1;
    answer = gdx::kAnswerNo;
    EXPECT_EQ(page->s_ChangeFFMode(0), -1);
    EXPECT_TRUE(calls.empty());

    answer = gdx::kAnswerYes;
    EXPECT_EQ(page->s_ChangeFFMode(0), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"TRANSDUCER 1100=0"});
    EXPECT_EQ(d->FFMode, 0);
    EXPECT_EQ(page->cbo_FFMode->palette().color(QPalette::Base), gdx::pages::kColorAgrees);

    // The resource block after the transducer's question: no second question.
    questions.clear();
    // With true as the second argument the page asks nothing; the list is cleared first because
    // the transducer's change has already put its question there.
    EXPECT_EQ(page->s_ChangeFFResBlockMode(1, true), 0);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(d->FFResBlockMode, 1);

    // Refused: the mode stays, the combo is red and locked, its image explains.
    setFails = -7;
    EXPECT_EQ(page->s_ChangeFFMode(1), -7);
    EXPECT_EQ(d->FFMode, 0);
    EXPECT_TRUE(gdx::ReadAttributes(page->cbo_FFMode).locked);
    EXPECT_FALSE(page->img_FFMode->isHidden());
    EXPECT_EQ(page->c_FFModeMsg, Q("MSG_CFAIL"));
    std::vector<std::string> titles;
    // Records the title beside the text, since the explanation has to appear under the caption of
    // the combo's label.
    Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t, const std::string& title) {
        questions.push_back(text);
        titles.push_back(title);
        return gdx::kAnswerOK;
    };
    questions.clear();
    page->img_FFMode_Click();
    EXPECT_EQ(questions, std::vector<std::string>{Q("MSG_CFAIL") + "\r\n"});
    EXPECT_EQ(titles, std::vector<std::string>{page->lbl_FFMode->text().toStdString()});
}

TEST_F(Fieldbus, TheCombosMarkAChangeAndALockedComboKeepsTheDevicesMode) {
    ASSERT_NO_FATAL_FAILURE(OpenWithStandIn());
    d->FFMode = 1;
    page->cbo_FFMode->setCurrentIndex(0);
    page->cbo_FFMode_Click();
    EXPECT_EQ(page->cbo_FFMode->palette().color(QPalette::Base), gdx::pages::kColorModified);
    page->cbo_FFMode->setCurrentIndex(1);
    page->cbo_FFMode_Click();
    EXPECT_EQ(page->cbo_FFMode->palette().color(QPalette::Base), gdx::pages::kColorAgrees);

    page->s_FFMode_SetReadOnly(true);
    EXPECT_TRUE(page->cbo_FFMode->isEnabled());
    // Setting the index and calling the handler stands for a user's pick; the handler puts the
    // combo back to 1, the value in d->FFMode.
    page->cbo_FFMode->setCurrentIndex(0);
    page->cbo_FFMode_Click();
    EXPECT_EQ(page->cbo_FFMode->currentIndex(), 1);

    // Off line no mode was read: the locked combo does not open at all, its picture says why.
    d->SetDeviceState(false);
    page->s_FFMode_SetReadOnly(true);
    EXPECT_FALSE(page->cbo_FFMode->isEnabled());
    EXPECT_FALSE(page->img_FFMode->isHidden());
    d->SetDeviceState(true);
    page->s_FFMode_SetReadOnly(false);
    EXPECT_TRUE(page->cbo_FFMode->isEnabled());
}

}  // namespace
