// The generic device command window end to end: the commands of the transmitter's description
// are sent with the typed arguments into its command registers.
#include <QPointer>

#include "gdx/pages/advanced/genericcommand.h"
#include "gdx/pages/advanced/tests/advanced_fixture.h"

namespace {

using gdx::Ctx;
using gdx::pages::frm_GenericCommand;

class GenericCommand : public gdx_advanced_test::AdvancedPage {
protected:
    void TearDown() override {
        if (window) delete window.data();
        AdvancedPage::TearDown();
    }
    void OpenWindow() {
        window = new frm_GenericCommand;
        window->Form_Load();
        window->show();
    }
    void Send(const QString& a1, const QString& a2) {
        window->txt_Parameter1->setText(a1);
        window->txt_Parameter2->setText(a2);
        window->cmd_SendCommand_Click();
    }
    // The three command registers as the transmitter holds them, low word first.
    std::string Sent() { return sim->Command("get hreg 65000 6"); }
    QPointer<frm_GenericCommand> window;
};

TEST_F(GenericCommand, SendsTheSelectedCommandWithTheTypedArguments) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    OpenWindow();
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms + 1);
    // The commands of the shipped description, in its order.
    ASSERT_EQ(window->cbo_CommandSelector->count(), 12);
    EXPECT_EQ(window->cbo_CommandSelector->currentText(), "GetATC");
    EXPECT_EQ(window->txt_CommandNumber->text(), "50010");
    EXPECT_EQ(window->txt_Parameter1->text(), "0");
    EXPECT_EQ(window->txt_Parameter2->text(), "0");
    EXPECT_TRUE(window->lbl_Param1->text().contains("INTEGER"));

    // Hexadecimal with 0x, and a negative word.
    window->cbo_CommandSelector->setCurrentIndex(
        window->cbo_CommandSelector->findText("ResetStatistics"));
    window->cbo_CommandSelector_Click();
    EXPECT_EQ(window->txt_CommandNumber->text(), "4100");
    Send("0x1a", "-1");
    EXPECT_EQ(Sent(), "ok 4100 0 26 0 65535 65535\n");
    EXPECT_TRUE(window->cmd_SendCommand->isEnabled());
    EXPECT_TRUE(boxes.empty());

    // A float argument goes as its bit pattern.
    window->cbo_CommandSelector->setCurrentIndex(
        window->cbo_CommandSelector->findText("SetSurfaceEcho"));
    window->cbo_CommandSelector_Click();
    EXPECT_EQ(window->txt_Parameter1->text(), "0.00");
    EXPECT_TRUE(window->lbl_Param1->text().contains("DECIMAL"));
    Send("1.50", "16");
    EXPECT_EQ(Sent(), "ok 4102 0 0 16320 16 0\n");  // 1.5 is 3FC00000
    EXPECT_TRUE(questions.empty());
}

TEST_F(GenericCommand, RefusesMalformedArgumentsWithAMessageAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenWindow();
    ASSERT_EQ(window->cbo_CommandSelector->currentText(), "GetATC");
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"0xG1", "0"}, "APPID_FRMHREGS_INVALIDVALUE_ERRMSG"},
        {{"12ab", "0"}, "APPID_FRMHREGS_INVALIDVALUE_ERRMSG"},
        {{"0", "&H0000000001"}, "APPID_FRMGENERICCMD_OUT2"},
        {{"4294967296", "0"}, "APPID_FRMGENERICCMD_OUT1"},
        {{"1.0", "0"}, "APPD_FRMGENERICCMD_INTEGER1"},
    };
    for (const auto& [args, key] : cases) {
        questions.clear();
        Send(args.first, args.second);
        ASSERT_EQ(questions.size(), 1u) << args.first;
        EXPECT_EQ(questions[0], key) << args.first;
        EXPECT_EQ(Sent(), "ok 0 0 0 0 0 0\n") << args.first;
        EXPECT_TRUE(window->cmd_SendCommand->isEnabled());
    }
    // Below the signed range the conversion itself refuses.
    Send("-2147483649", "0");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Sent(), "ok 0 0 0 0 0 0\n");
}

TEST_F(GenericCommand, OffLineTheListStaysEmpty) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    OpenWindow();
    EXPECT_EQ(window->cbo_CommandSelector->count(), 0);
    window->close();
    EXPECT_TRUE(Until([&] { return window.isNull(); }));
}

}  // namespace
