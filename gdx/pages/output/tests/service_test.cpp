// The output trim, the loop test and the factory reset on the simulated HART transmitter with
// its shipped description: what the dialogs send is checked in the transmitter's command
// registers, and what it does in the registers that show it.
#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/pages/output/tests/output_fixture.h"
#include "testing/layout_check.h"

namespace {

using gdx::pages::frm_CalibrateAOut;
using gdx::pages::frm_LoopTest;
using gdx_output_test::OutputPage;
using Words = std::vector<LONG>;

TEST(OutputTrimReading, IsReadWithAPointAndLimitedInclusively) {
    struct Case {
        const char* text;
        std::int32_t low, high;
        std::optional<std::int32_t> sent;
    };
    for (const Case& c :
         {Case{"4.02", 3000, 5000, 4020}, Case{"3", 3000, 5000, 3000}, Case{"5", 3000, 5000, 5000},
          Case{"5.001", 3000, 5000, std::nullopt}, Case{"2.999", 3000, 5000, std::nullopt},
          Case{"", 3000, 5000, std::nullopt}, Case{"abc", 3000, 5000, std::nullopt},
          Case{"19", 19000, 21000, 19000}, Case{"21", 19000, 21000, 21000},
          Case{"21.001", 19000, 21000, std::nullopt}, Case{"9e99", 19000, 21000, std::nullopt}})
        EXPECT_EQ(frm_CalibrateAOut::ReadingOf(c.text, c.low, c.high), c.sent) << c.text;
}

TEST_F(OutputPage, TrimSendsTheFixedCurrentsAndTheTypedReadingsAndLeavesTheModeOnClose) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    {
        // Closed before any fixed current: nothing to leave.
        frm_CalibrateAOut idle;
        idle.Form_Load();
        idle.reject();
        EXPECT_EQ(CommandRegisters(), (Words{0, 0, 0}));
    }
    frm_CalibrateAOut trim;
    trim.Form_Load();
    trim.l_Aout = 1;
    EXPECT_TRUE(trim.Cmd_Step2->isEnabled());
    EXPECT_FALSE(trim.Cmd_Step3->isEnabled());
    ASSERT_GT(Value("ireg", "DevInfo-ElapsedTimeAout1Calib"), 1000);
    trim.Cmd_Step2->click();
    EXPECT_EQ(CommandRegisters(), (Words{4113, 1, 4000}));
    EXPECT_NEAR(Value("ireg", "AOutInfo-CurrentAout1"), 4.0, 1e-6);
    EXPECT_TRUE(trim.b_ConstantCurrentMode);
    EXPECT_FALSE(trim.Cmd_Step2->isEnabled());
    ASSERT_TRUE(trim.Cmd_Step3->isEnabled());

    // A reading outside 3 to 5 mA is refused with the step's warning and nothing sent.
    trim.Txt_Current4ma->setText("5.001");
    trim.Cmd_Step3->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], gdx::AppText("APPID_FRMCALIAOUT_4MAPROPERVALUE"));
    EXPECT_EQ(CommandRegisters(), (Words{4113, 1, 4000}));
    EXPECT_TRUE(trim.Cmd_Step3->isEnabled());
    trim.Txt_Current4ma->setText("4.02");
    trim.Cmd_Step3->click();
    EXPECT_EQ(CommandRegisters(), (Words{4115, 1, 4020}));
    EXPECT_EQ(Value("ireg", "DevInfo-ElapsedTimeAout1Calib"), 0);
    trim.Cmd_Step4->click();
    EXPECT_EQ(CommandRegisters(), (Words{4113, 1, 20000}));
    EXPECT_NEAR(Value("ireg", "AOutInfo-CurrentAout1"), 20.0, 1e-6);
    trim.Txt_Current20ma->setText("21");
    trim.Cmd_Step5->click();
    EXPECT_EQ(CommandRegisters(), (Words{4116, 1, 21000}));
    // The sequence starts over; the output stays fixed until the dialog closes.
    EXPECT_TRUE(trim.Cmd_Step2->isEnabled());
    EXPECT_FALSE(trim.Cmd_Step5->isEnabled());

    // A refused command is a line in the information window, the step kept.
    sim->Command("writeprotect on");
    info.clear();
    trim.Cmd_Step2->click();
    EXPECT_EQ(info.size(), 1u);
    EXPECT_TRUE(trim.Cmd_Step2->isEnabled());
    sim->Command("writeprotect off");
    trim.reject();
    EXPECT_EQ(CommandRegisters(), (Words{4114, 1, 0}));
    // The output follows the level again.
    EXPECT_GT(std::abs(Value("ireg", "AOutInfo-CurrentAout1") - 20.0), 1e-3);
}

TEST_F(OutputPage, LoopTestTakesTheReadCurrentFixesTheTypedOneAndEndsItOnClose) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    const std::int16_t forms = gdx::Ctx().o_AppSettings->FormCount();
    frm_LoopTest* test = frm_LoopTest::Instance();
    QPointer<frm_LoopTest> alive = test;
    test->s_Init(0);
    test->show();
    EXPECT_EQ(gdx::Ctx().o_AppSettings->FormCount(), forms + 1);
    EXPECT_EQ(test->LoopTestGroup.GroupName, "frm_LoopTest0");
    EXPECT_EQ(test->LoopTestGroup.GroupID, 2100);
    // The first good value ends the reading and makes the box the entry.
    ASSERT_TRUE(Until([&] { return !d->fb_GetCallBackStatus("frm_LoopTest0"); }));
    EXPECT_NEAR(test->ctx_txtAOutCurrent->property("DeviceValue").toDouble(), 12.5, 1e-6);
    EXPECT_TRUE(test->ctx_txtAOutCurrent->property("InvalidEntryEnable").toBool());
    // A second opening keeps the channel.
    EXPECT_EQ(frm_LoopTest::Instance(), test);
    test->s_Init(1);
    EXPECT_EQ(test->l_Channel, 0);

    // Outside 3.6 to 22.5 mA: the range message, nothing sent.
    Type(test->ctx_txtAOutCurrent, "30");
    test->cmd_Start->click();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(CommandRegisters(), (Words{0, 0, 0}));
    // No to the question leaves everything as it was.
    // Typed, then the box left for Start: it shows the figure in its unit's pattern, and the
    // typed one goes.
    auto* entry = test->ctx_txtAOutCurrent->findChild<QLineEdit*>("txt_TextBox");
    entry->selectAll();
    QTest::keyClicks(entry, "12.3456");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(entry, &out);
    EXPECT_NE(entry->text(), "12.3456");
    answer = gdx::kAnswerNo;
    test->cmd_Start->click();
    EXPECT_EQ(CommandRegisters(), (Words{0, 0, 0}));
    EXPECT_FALSE(test->cmd_Stop->isEnabled());
    answer = gdx::kAnswerYes;
    test->cmd_Start->click();
    EXPECT_EQ(CommandRegisters(), (Words{4113, 0, 12346}));
    EXPECT_TRUE(test->b_FixedCurrentActive);
    EXPECT_TRUE(test->cmd_Stop->isEnabled());
    EXPECT_EQ(test->cmd_Start->text(), gdx::AppQ("APPID_COMMON_UPDATE"));

    // Closing asks first: No keeps the current fixed, Yes ends it and closes.
    answer = gdx::kAnswerNo;
    test->cmd_Close_Click();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(CommandRegisters(), (Words{4113, 0, 12346}));
    answer = gdx::kAnswerYes;
    test->cmd_Close_Click();
    EXPECT_TRUE(Until([&] { return alive.isNull(); }));
    EXPECT_EQ(CommandRegisters(), (Words{4114, 0, 0}));
    EXPECT_EQ(gdx::Ctx().o_AppSettings->FormCount(), forms);
}

// The loop test opens with its current label, entry, unit and buttons shown whole.
TEST_F(OutputPage, LoopTestOpensWithItsControlsWhole) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    frm_LoopTest* test = frm_LoopTest::Instance();
    test->s_Init(0);
    test->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(test));
    test->grab().save(QDir::tempPath() + "/looptest.png");
    const QStringList faults = hv::testing::CutOffTexts(test) + hv::testing::ClippedControls(test);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    for (QWidget* c : {static_cast<QWidget*>(test->ctx_lblAOutCurrent),
                       static_cast<QWidget*>(test->ctx_txtAOutCurrent)})
        EXPECT_GE(c->height(), c->sizeHint().height()) << c->objectName().toStdString();
    EXPECT_GE(test->ctx_txtAOutCurrent->findChild<QLineEdit*>()->width(), 60);
    test->cmd_Close_Click();
}

TEST_F(OutputPage, LoopTestStartIsLockedWithTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    d->DeviceReadOnly = true;
    frm_LoopTest* test = frm_LoopTest::Instance();
    EXPECT_FALSE(test->cmd_Start->isEnabled());
    d->DeviceReadOnly = false;
    d->s_SetControlReadOnly();
    EXPECT_TRUE(test->cmd_Start->isEnabled());
    // A channel that does not exist is reported and binds nothing.
    test->s_Init(2);
    EXPECT_FALSE(test->LoopTestGroup.Created);
}

}  // namespace

namespace {

using gdx::pages::Frm_FactorySettings;

TEST_F(OutputPage, FactoryResetSendsTheChosenAreasAsOneMask) {
    ASSERT_NO_FATAL_FAILURE(StartOutputs());
    gdx::Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    Frm_FactorySettings reset;
    reset.Form_Load();
    // The groups of the shipped description, by their bit numbers 0 to 5, in the program's
    // words.
    ASSERT_EQ(reset.Lst_FactorySettings->count(), 6);
    EXPECT_EQ(reset.Lst_FactorySettings->item(0)->text(), "Level measurement settings");
    EXPECT_EQ(reset.Lst_FactorySettings->item(3)->text(), "Display settings");
    ASSERT_EQ(sim->Command("setvalue hreg Aout-AlarmModeChannel0 2"), "ok\n");
    ASSERT_EQ(sim->Command("setvalue hreg RDU-DefaultWin 3"), "ok\n");
    // Nothing chosen: OK says so and sends nothing.
    answer = gdx::kAnswerYes;
    reset.cmd_OK_Click();
    EXPECT_EQ(questions.back(), gdx::AppText("APPID_FRMFACTSET_NONESELECTED"));
    EXPECT_EQ(CommandRegisters(), (Words{0, 0, 0}));
    EXPECT_EQ(reset.result(), 0);
    // All of them, then one taken off by hand: the mask without it.
    reset.opt_All->click();
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(reset.Lst_FactorySettings->item(i)->isSelected());
    // No to the question changes nothing.
    answer = gdx::kAnswerNo;
    reset.cmd_OK_Click();
    EXPECT_EQ(CommandRegisters(), (Words{0, 0, 0}));
    answer = gdx::kAnswerYes;
    reset.cmd_OK_Click();
    EXPECT_EQ(CommandRegisters(), (Words{4117, 63, 0}));
    EXPECT_EQ(info.back(), gdx::AppText("APPID_COMMON_DEFAULT_FACTORY_SET"));
    EXPECT_EQ(Value("hreg", "Aout-AlarmModeChannel0"), 0);
    EXPECT_EQ(Value("hreg", "RDU-DefaultWin"), 0);

    // Without the display: its settings stay.
    ASSERT_EQ(sim->Command("setvalue hreg Aout-AlarmModeChannel0 2"), "ok\n");
    ASSERT_EQ(sim->Command("setvalue hreg RDU-DefaultWin 3"), "ok\n");
    Frm_FactorySettings second;
    second.Form_Load();
    second.opt_All->click();
    second.Lst_FactorySettings->item(3)->setSelected(false);
    second.cmd_OK_Click();
    EXPECT_EQ(CommandRegisters(), (Words{4117, 55, 0}));
    EXPECT_EQ(Value("hreg", "Aout-AlarmModeChannel0"), 0);
    EXPECT_EQ(Value("hreg", "RDU-DefaultWin"), 3);
}

TEST(FactoryResetMask, TakesBitsZeroTo31OnceAndIgnoresOthers) {
    gdx::test::MakeApplication();
    Frm_FactorySettings reset;
    for (std::int32_t bit : {31, 31, 40, -1, 0}) reset.s_SetResetBit(bit);
    EXPECT_EQ(reset.la_ResetMask, (std::vector<std::int32_t>{0, std::int32_t(0x80000001u), 0}));
}

}  // namespace
