// The configuration wizard end to end: loopgate with the simulated HART transmitter as the
// session's active device, the wizard walked, refused, finished and cancelled as a user does.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/user.h"
#include "gdx/pages/tank/dccalc.h"
#include "gdx/pages/tank/dcchart.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/wizard/tests/wizard_fixture.h"
#include "testing/described_registers.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using gdx::Ctx;
using gdx::pages::frm_Wizard;
namespace wp = hv::widgetpack;
using gdx_wizard_test::Wizard;

// The frame sequence of each family as the device's type, version, protocol and polling
// address rule frames out (device off line, described by its configuration).
TEST_F(Wizard, FrameSequenceByFamilyProtocolAndAddress) {
    answer = gdx::kAnswerYes;  // each close drops what was chosen
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    struct Case {
        const char* type;
        const char* version;
        const char* protocol;  // of the wizard: the sensor-bus protocol when not "hart"
        const char* address;   // typed on frame 0
        bool aout2;
        std::vector<int> frames;
    };
    const std::vector<Case> cases{
        {"YSL", "2B0", "hart", "0", true, {0, 1, 11, 2, 4, 6, 8, 9, 10, 12}},
        {"YSL", "2B0", "hart", "0", false, {0, 1, 11, 2, 4, 6, 8, 9, 12}},
        {"BSK", "2B0", "hart", "5", true, {0, 1, 11, 2, 4, 6, 8, 12}},
        {"KLT", "2A0", "hart", "0", true, {0, 1, 11, 4, 6, 8, 9, 10, 12}},
        {"KLT", "2A0", "hart", "5", true, {0, 1, 11, 4, 6, 8, 13, 12}},
        {"VRN", "2A0", "hart", "0", true, {0, 1, 11, 3, 5, 7, 8, 9, 10, 12}},
        {"VRN", "2A0", "hart", "3", true, {0, 1, 11, 3, 5, 7, 8, 13, 12}},
        {"YSL", "2B0", "modbus", "0", true, {0, 1, 2, 4, 6, 8, 10, 12}},
        {"KLT", "2A0", "modbus", "0", false, {0, 1, 4, 6, 8, 12}},
        {"VRN", "2A0", "ff", "0", true, {0, 3, 5, 7, 8, 12}},
        // Frames 0, 1 and 11 need version 1A3 of these families.
        {"YSL", "1A2", "hart", "0", true, {2, 4, 6, 8, 9, 10, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.version + " " + c.protocol + " @" + c.address);
        d->SetDeviceType(c.type);
        d->SetDeviceVersion(c.version);
        d->SetAOut2Available(c.aout2);
        d->SensorBusConnection = std::string(c.protocol) != "hart";
        Ctx().gc_SensorBusProtocol = c.protocol;
        OpenWizard();
        if (wizard->CurrentFrame() == 0) {
            wizard->txt_Address->setText(c.address);
        }
        EXPECT_EQ(Walk(), c.frames);
        EXPECT_TRUE(wizard->cmd_Finish->isVisibleTo(wizard));
        EXPECT_FALSE(wizard->cmd_Next->isVisibleTo(wizard));
        // And back again to the first frame shown, where Previous is no longer offered.
        for (int i = 0; i < 20 && wizard->cmd_Prev->isEnabled(); ++i) wizard->cmd_Prev_Click();
        EXPECT_EQ(wizard->CurrentFrame(), c.frames.front());
        EXPECT_TRUE(wizard->fm_Frame[std::size_t(c.frames.front())]->isVisibleTo(wizard));
        EXPECT_FALSE(wizard->cmd_Prev->isEnabled());
        wizard->close();
        ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    }
}

TEST_F(Wizard, FramesAreReadIntoTheirOwnGroupsAndOnlyTheShownOneDelivers) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    OpenWizard();
    EXPECT_TRUE(Ctx().gb_WizardOpen);
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms + 1);
    // Every supported frame got its group at load; frame 3 is VRN's.
    for (int f : {0, 1, 2, 4, 6, 8, 9, 11}) {
        SCOPED_TRACE(f);
        const auto& g = wizard->Frame(f).rec_Group;
        EXPECT_TRUE(g.Created);
        EXPECT_EQ(g.GroupName, "frm_Wizard" + std::to_string(10 * f));
        EXPECT_EQ(g.GroupID, 2500 + f);
    }
    EXPECT_FALSE(wizard->Frame(3).rec_Group.Created);
    EXPECT_TRUE(d->fb_GetCallBackStatus("frm_Wizard0"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("frm_Wizard10"));
    wizard->cmd_Next_Click();
    EXPECT_EQ(wizard->CurrentFrame(), 1);
    EXPECT_TRUE(d->fb_GetCallBackStatus("frm_Wizard10"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("frm_Wizard0"));
    EXPECT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[1]; }));
    // The tag frame's keyboard order; YSL has no long tag.
    int n = 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{wizard->ctx_txtDeviceTag, wizard->ctx_txtDeviceMessage,
                                         wizard->ctx_txtDeviceDescriptor, wizard->ctx_txtDeviceDate,
                                         wizard->cmd_Today, wizard->cmd_Prev, wizard->cmd_Next})
        EXPECT_EQ(gdx::ReadAttributes(w).tabIndex.value_or(-1), n++)
            << w->objectName().toStdString();
    EXPECT_FALSE(gdx::TabStop(wizard->ctx_txtLongTag));

    // After the Modbus set-up has written the message, the message box takes no edit.
    gdx::o_User().s_ModbusSetupComplete();
    EXPECT_TRUE(wizard->ctx_txtDeviceMessage->property("ReadOnly").toBool());

    wizard->cmd_Cancel_Click();
    ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    EXPECT_FALSE(Ctx().gb_WizardOpen);
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms);
    EXPECT_FALSE(d->fb_GetCallBackStatus("frm_Wizard10"));
}

TEST_F(Wizard, AnInvalidEntryStopsNextWithItsMessageAndNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    sim->Command("set hreg 204 300");
    OpenWizard();
    ASSERT_TRUE(WalkTo(2));
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[2]; }));
    Type(wizard->ctx_txtHoldOffDistance, "9999");  // above the register's 5000
    ASSERT_TRUE(wizard->ctx_txtHoldOffDistance->property("InvalidEntry").toBool());
    questions.clear();
    wizard->cmd_Next_Click();
    EXPECT_EQ(wizard->CurrentFrame(), 2);
    EXPECT_TRUE(Asked("APPID_FRMWIZARD_MSGINVALIDENTRY"));
    // The box names the entry that holds the frame back, and why.
    ASSERT_FALSE(questions.empty());
    EXPECT_NE(questions.back().find("Hold Off Dist"), std::string::npos) << questions.back();
    EXPECT_NE(questions.back().find("5000"), std::string::npos) << questions.back();
    EXPECT_EQ(sim->Command("get hreg 204"), "ok 300\n");
    // A valid entry lets the user on, and still nothing is written before Finish.
    Type(wizard->ctx_txtHoldOffDistance, "450");
    wizard->cmd_Next_Click();
    EXPECT_EQ(wizard->CurrentFrame(), 4);
    EXPECT_EQ(sim->Command("get hreg 204"), "ok 300\n");
}

TEST_F(Wizard, FinishStoresEveryFrameAndTheTransmitterHoldsTheValues) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    sim->Command("set hreg 212 0");
    ASSERT_EQ(sim->Command("freeze 10"), "ok\n");
    const auto registers = hv::testing::DescribedHolding(ini / (type + version + ".ini"));
    const auto image = [&] {
        return hv::testing::HoldingImage(registers,
                                         [&](const std::string& c) { return sim->Command(c); });
    };
    const hv::testing::RegisterImage before = image();
    bool completed = false;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::WizardComplete, [&] { completed = true; });
    OpenWizard();
    wizard->cmd_Next_Click();  // frame 1, the tag
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[1]; }));
    Type(wizard->ctx_txtDeviceTag, "tank9");
    ASSERT_TRUE(WalkTo(2));
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[2]; }));
    Type(wizard->ctx_txtHoldOffDistance, "450");
    wizard->cmd_Next_Click();  // frame 4, the tank
    ASSERT_EQ(wizard->CurrentFrame(), 4);
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[4]; }));
    Type(wizard->ctx_txtTankHeight, "12000");
    wizard->cmd_Next_Click();  // frame 6, the environment
    ASSERT_EQ(wizard->CurrentFrame(), 6);
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[6]; }));
    QTest::mouseClick(wizard->ctx_chkRapidLevelChanges->findChild<QCheckBox*>(), Qt::LeftButton);
    ASSERT_TRUE(wizard->ctx_chkRapidLevelChanges->property("DataModified").toBool());
    Walk();
    QPointer<wp::ctx_GDXTextBox> tag = wizard->ctx_txtDeviceTag;
    // Finish first says what it stores, each entry with its value as shown; No goes back to
    // the wizard and writes nothing.
    questions.clear();
    wizard->cmd_Finish_Click();
    ASSERT_EQ(questions.size(), 1u);
    const std::string& list = questions[0];
    EXPECT_EQ(list.rfind(gdx::AppText("APPID_FRMWIZARD_FINISH_LIST"), 0), 0u) << list;
    for (const std::string& named :
         {std::string(": TANK9"), std::string(": 450\u00a0mm"), std::string(": 12000\u00a0mm"),
          wizard->ctx_chkRapidLevelChanges->CheckBoxCaption().remove(QChar('&')).toStdString() +
              ": " + gdx::AppText("APPID_TRUE")})
        EXPECT_NE(list.find(named), std::string::npos) << named << " in " << list;
    EXPECT_EQ(list.find("Foam"), std::string::npos) << list;  // unchanged boxes are not named
    ASSERT_FALSE(wizard.isNull());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(completed);
    EXPECT_EQ(hv::testing::ChangedRegisters(before, image()), std::vector<std::string>{});

    QObject::connect(&gdx::o_User(), &gdx::cls_User::WizardComplete, [&] {
        // The tag went to the binding upper-cased and counts as stored.
        EXPECT_EQ(tag->property("OutputValue").toString(), "TANK9");
        EXPECT_TRUE(wizard->b_TagStored);
    });
    answer = gdx::kAnswerYes;
    wizard->cmd_Finish_Click();
    ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    EXPECT_TRUE(completed);
    EXPECT_EQ(sim->Command("get hreg 204"), "ok 450\n");
    EXPECT_EQ(sim->Command("get hreg 210"), "ok 12000\n");
    EXPECT_EQ(sim->Command("get hreg 212"), "ok 2\n");  // bit 1, Rapid_Changes
    // Exactly the registers of the entries the user changed.
    EXPECT_EQ(hv::testing::ChangedRegisters(before, image()),
              (std::vector<std::string>{"HART-Tag", "Sip-HoldOffDist", "Sip-TankEnvironment",
                                        "Sip-TankHeight_R"}));
}

// Closed before Finish, an edit on a frame left behind is dropped only once the user says so:
// Cancel, Escape and the close box ask; No keeps the wizard with the edit, Yes drops it.
TEST_F(Wizard, CancelAsksAboutTheFramesEditsAndWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    sim->Command("set hreg 204 300");
    bool completed = false;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::WizardComplete, [&] { completed = true; });
    OpenWizard();
    ASSERT_TRUE(WalkTo(2));
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[2]; }));
    Type(wizard->ctx_txtHoldOffDistance, "450");
    wizard->cmd_Next_Click();
    ASSERT_EQ(wizard->CurrentFrame(), 4);
    const std::vector<std::pair<const char*, std::function<void()>>> closings = {
        {"Cancel", [&] { wizard->cmd_Cancel_Click(); }},
        {"Escape", [&] { QTest::keyClick(wizard.data(), Qt::Key_Escape); }},
        {"close box", [&] { wizard->close(); }},
    };
    for (const auto& [how, closeIt] : closings) {
        SCOPED_TRACE(how);
        questions.clear();
        closeIt();
        EXPECT_TRUE(Asked("APPID_UNSTOREDCHANGES_WIZARD_MSGTEXT"));
        ASSERT_FALSE(wizard.isNull());
        EXPECT_TRUE(wizard->isVisible());
    }
    answer = gdx::kAnswerYes;
    wizard->cmd_Cancel_Click();
    ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    EXPECT_FALSE(completed);
    EXPECT_EQ(sim->Command("get hreg 204"), "ok 300\n");
}

// With automatic unit matching, the display units follow the device units chosen on the units
// frame as the user moves on, and go back to those of the opening when the wizard is cancelled.
TEST_F(Wizard, CancelRestoresTheDisplayUnitsThatTheUnitsFrameChanged) {
    answer = gdx::kAnswerYes;  // each close drops what was chosen
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    sim->Command("set hreg 224 21");
    auto& settings = *Ctx().o_AppSettings;
    settings.AutoMatchUnits(true);
    settings.LevelRateUnit(8);  // m/s
    int changes = 0;
    const int handler = settings.OnOutputUnitsChange([&] { ++changes; });
    OpenWizard();
    ASSERT_TRUE(WalkTo(11));
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[11]; }));
    wizard->ctx_cboVelocity->setProperty("ModifiedValue", 20);  // feet_per_second
    wizard->cmd_Next_Click();
    EXPECT_EQ(settings.LevelRateUnit(), 12);  // ft/s
    changes = 0;
    wizard->cmd_Cancel_Click();
    ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    EXPECT_EQ(settings.LevelRateUnit(), 8);
    EXPECT_GE(changes, 1);
    settings.RemoveOutputUnitsChange(handler);
}

// The typed polling address on frame 0, by HART revision (device off line).
TEST_F(Wizard, FrameZeroRefusesAddressesOutsideTheRevisionsRange) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    struct Case {
        std::int32_t revision;
        const char* text;
        const char* refusal;  // nullptr: accepted
    };
    const std::vector<Case> cases{
        {5, "15", nullptr},
        {5, "16", "APPID_FRMGENERAL_INVALIDHADD_ERRMSG"},
        {5, "-1", "APPID_FRMGENERAL_INVALIDHADD_ERRMSG"},
        {7, "63", nullptr},
        {7, "64", "APPID_FRMGENERAL_INVALIDHADD_ERRMSG63"},
        {7, "-1", "APPID_FRMGENERAL_INVALIDHADD_ERRMSG63"},
        {7, "12.5", "APPID_FRMSEARCHDEVICE_INVALIDADD_ERRHEAD"},
        {7, "1,5", "APPID_FRMSEARCHDEVICE_INVALIDADD_ERRHEAD"},
        {5, "abc", "APPID_FRMSEARCHDEVICE_INVALIDADD_ERRHEAD"},
    };
    d->SetHartRevision(5);
    OpenWizard();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " rev " + std::to_string(c.revision));
        d->SetHartRevision(c.revision);
        questions.clear();
        wizard->txt_Address->setText(c.text);
        EXPECT_EQ(wizard->fb_ValidateFrame(), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_TRUE(Asked(c.refusal));
            EXPECT_EQ(wizard->txt_Address->text(), "0");  // the address at load again
        }
    }
    // The up-down buttons stop at the revision's limits.
    wizard->txt_Protocol->setText("HART (rev 5)");
    wizard->txt_Address->setText("14");
    wizard->UD_DevAddress_UpClick();
    wizard->UD_DevAddress_UpClick();
    EXPECT_EQ(wizard->txt_Address->text(), "15");
    EXPECT_TRUE(gdx::pages::IsMarkedModified(wizard->txt_Address));
    wizard->txt_Address->setText("0");
    wizard->UD_DevAddress_DownClick();
    EXPECT_EQ(wizard->txt_Address->text(), "0");
    EXPECT_FALSE(gdx::pages::IsMarkedModified(wizard->txt_Address));
}

TEST_F(Wizard, ADateThatIsNoDateKeepsTheUserOnTheTagFrame) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    OpenWizard();
    wizard->cmd_Next_Click();
    ASSERT_EQ(wizard->CurrentFrame(), 1);
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[1]; }));
    EXPECT_FALSE(wizard->b_DateInvalid);
    Type(wizard->ctx_txtDeviceDate, "31.02.2024");
    wizard->ctx_txtDeviceDate_LostFocus();
    EXPECT_TRUE(wizard->pic_InvalidDateEntry->isVisibleTo(wizard));
    questions.clear();
    wizard->cmd_Next_Click();
    EXPECT_EQ(wizard->CurrentFrame(), 1);
    EXPECT_TRUE(Asked("APPID_FRMWIZARD_MSGINVALIDENTRY"));
    wizard->cmd_Today_Click();
    EXPECT_FALSE(wizard->pic_InvalidDateEntry->isVisibleTo(wizard));
    wizard->cmd_Next_Click();
    EXPECT_EQ(wizard->CurrentFrame(), 11);
}

// The tag frame of a Vorn, which has the long tag (shown off line): a tag, a long tag, a message
// and a descriptor of their full length, and a date, read whole in their boxes.
TEST_F(Wizard, TheTagFrameShowsEachEntryWhole) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0", false));
    OpenWizard();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
    ASSERT_TRUE(WalkTo(1));
    const std::pair<hv::widgetpack::ctx_GDXTextBox*, QString> entries[] = {
        {wizard->ctx_txtDeviceTag, "NORTH 12"},
        {wizard->ctx_txtLongTag, "NORTH FIELD RESERVOIR TANK 12 LT"},
        {wizard->ctx_txtDeviceMessage, "LEVEL RADAR CHECKED 2026 BY ODIN"},
        {wizard->ctx_txtDeviceDescriptor, "PRODUCT TANK 12N"},
        {wizard->ctx_txtDeviceDate, "31.12.2026"},
    };
    for (const auto& [box, text] : entries) {
        ASSERT_TRUE(box->isVisibleTo(wizard)) << box->objectName().toStdString();
        Type(box, text);
        QCoreApplication::processEvents();
        const QLineEdit* e = box->findChild<QLineEdit*>("txt_TextBox");
        const int needs = e->fontMetrics().horizontalAdvance(text) + 8;
        EXPECT_GE(e->width(), needs) << box->objectName().toStdString();
        // However short the captions beside it, the frame's layout keeps that room.
        EXPECT_GE(box->minimumSizeHint().expandedTo(box->minimumSize()).width(), needs)
            << box->objectName().toStdString();
    }
    // The wizard still fits the screen it is used on.
    EXPECT_LE(wizard->frameGeometry().width(), 1280);
}

// The Vorn's measuring mode as the device holds it shows its own settings as soon as the frame
// is read: liquid level, whose button is on before any value arrives, too.
TEST_F(Wizard, TheMeasuringModeTheDeviceHoldsShowsItsSettingsOnRead) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));
    ASSERT_EQ(sim->Command("setvalue hreg Sip-MeasMode 0"), "ok\n");
    OpenWizard();
    ASSERT_TRUE(WalkTo(gdx::pages::kFrMeasMode));
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[gdx::pages::kFrMeasMode]; }));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(wizard->fm_MeasModeSelected[std::size_t(k)]->isVisibleTo(wizard), k == 0) << k;
    EXPECT_TRUE(wizard->ctx_cboProdDCRange[0]->isVisibleTo(wizard));
}

// Analog output 1 (YSL, off line): the source shows its range pair, and a range edited on
// output 1 shows in output 2's box of the same source.
TEST_F(Wizard, TheOutputSourceShowsItsRangesAndEditsCarryToTheSecondOutput) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    OpenWizard();
    ASSERT_TRUE(WalkTo(9));
    auto& ao1 = wizard->AO[0];
    ao1.cboOutputSource->setProperty("ModifiedValue", 1);
    ao1.cboOutputSource->setProperty("ModifiedValue", 0);
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(!ao1.txtURVs[std::size_t(k)]->isHidden(), k == 0) << k;
        EXPECT_EQ(!ao1.txtLRVs[std::size_t(k)]->isHidden(), k == 0) << k;
    }
    Type(ao1.txtURVs[0], "15000");
    EXPECT_EQ(wizard->AO[1].txtURVs[0]->property("ModifiedValue").toDouble(), 15000.0);
    EXPECT_FALSE(wizard->AO[1].txtURVs[1]->property("DataModified").toBool());
}

// A tank made lower than the output's 20 mA end: the output step says so, and says no more
// once the end lies within the tank.
TEST_F(Wizard, AnUpperRangeAboveTheNewTankHeightIsSaid) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    OpenWizard();
    ASSERT_TRUE(WalkTo(4));
    Type(wizard->ctx_txtTankHeight, "12000");
    ASSERT_TRUE(WalkTo(9));
    auto& ao1 = wizard->AO[0];
    ao1.cboOutputSource->setProperty("ModifiedValue", 0);
    Type(ao1.txtURVs[0], "15000");
    EXPECT_TRUE(ao1.lbl_RangeNote->isVisibleTo(wizard));
    EXPECT_EQ(ao1.lbl_RangeNote->text().toStdString(), "APPID_FRMWIZARD_URVABOVETANK");
    Type(ao1.txtURVs[0], "11000");
    EXPECT_FALSE(ao1.lbl_RangeNote->isVisibleTo(wizard));
}

// Write protection: a read-only device can be walked but not finished; a change of the
// protection follows the device, and the pipe diameter never becomes editable.
TEST_F(Wizard, WriteProtectionFollowsTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    d->DeviceReadOnly = true;
    OpenWizard();
    EXPECT_FALSE(wizard->cmd_Finish->isEnabled());
    EXPECT_EQ(Walk().back(), 12);
    d->DeviceReadOnly = false;
    d->s_SetControlReadOnly();
    EXPECT_FALSE(wizard->ctx_txtHoldOffDistance->property("ReadOnly").toBool());
    EXPECT_TRUE(wizard->ctx_txtPipeDiameter->property("ReadOnly").toBool());
    d->DeviceReadOnly = true;
    d->s_SetControlReadOnly();
    EXPECT_TRUE(wizard->ctx_txtHoldOffDistance->property("ReadOnly").toBool());
}

// A row the family does not hold shows neither its field nor its caption.
TEST_F(Wizard, RowsOfOtherFamiliesLeaveNoCaptionBehind) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));  // a Ysolde
    OpenWizard();
    QCoreApplication::processEvents();
    for (const char* caption : {"lbl_SerialNumber", "lbl_DevPropProbeType"}) {
        auto* l = wizard->findChild<QWidget*>(caption);
        ASSERT_TRUE(l) << caption;
        EXPECT_FALSE(l->isVisibleTo(wizard)) << caption;
    }
    EXPECT_FALSE(wizard->ctx_txtSerialNumber->isVisibleTo(wizard));
    EXPECT_FALSE(wizard->ctx_cboDevPropProbeType->isVisibleTo(wizard));
    // Each status picture has its word just right of it.
    for (auto [picture, word] : {std::pair{"ctx_imgDeviceStatus", "lbl_DeviceStatusWord"},
                                 {"ctx_imgDeviceError", "lbl_DeviceErrorWord"},
                                 {"ctx_imgDeviceWarn", "lbl_DeviceWarnWord"}}) {
        auto* p = wizard->findChild<QWidget*>(picture);
        auto* l = wizard->findChild<QLabel*>(word);
        ASSERT_TRUE(p && l) << word;
        EXPECT_TRUE(l->isVisibleTo(wizard)) << word;
        EXPECT_FALSE(l->text().isEmpty()) << word;
        const QRect at = p->geometry(), beside = l->geometry();
        EXPECT_TRUE(beside.left() >= at.right() && beside.top() < at.bottom() &&
                    beside.bottom() > at.top())
            << word;
    }
}

// The volume frame follows the chosen method (device off line).
TEST_F(Wizard, VolumeMethodShowsItsSubFrameAndPicture) {
    answer = gdx::kAnswerYes;  // each close drops what was chosen
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    struct Case {
        const char* type;
        int method;
        const char* picture;  // "" for none
        bool strap, ideal, l2;
    };
    const std::vector<Case> cases{
        {"BSK", 0, "", false, false, true},
        {"BSK", 1, "", true, false, true},
        {"BSK", 3, "VCM_VertCylinder_YsoldeBrask.jpg", false, true, false},
        {"KLT", 3, "VCM_VertCylinder.jpg", false, true, true},
        {"KLT", 2, "VCM_Spherical.jpg", false, true, false},
        {"KLT", 4, "VCM_HorizCylinder.jpg", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.method));
        d->SetDeviceType(c.type);
        d->SetStrappingTableEnabled(c.type != std::string("KLT"));
        OpenWizard();
        ASSERT_TRUE(WalkTo(8));
        wizard->ctx_optVolCalcMethod[std::size_t(c.method)]->findChild<QRadioButton*>()->click();
        EXPECT_EQ(wizard->fm_VolumeCalcMethod_StrapTable->isVisibleTo(wizard), c.strap);
        EXPECT_EQ(wizard->fm_VolumeCalcMethod_Ideal->isVisibleTo(wizard), c.ideal);
        if (c.ideal) {
            EXPECT_EQ(wizard->ctx_txtVolL2->isVisibleTo(wizard), c.l2);
        }
        EXPECT_EQ(gdx::ReadAttributes(wizard->img_VolIdealPic).picture, c.picture);
        // Without the strapping-table option the method is not offered and the marker says so.
        const bool strapOption = c.type != std::string("KLT");
        EXPECT_EQ(wizard->img_StrapTableAvailable->isVisibleTo(wizard), !strapOption);
        EXPECT_EQ(wizard->ctx_optVolCalcMethod[1]->property("EnableControl").toBool(), strapOption);
        if (!strapOption) {
            // The mark is the information picture, not a lone letter.
            EXPECT_EQ(wizard->img_StrapTableAvailable->text(), "");
            EXPECT_FALSE(wizard->img_StrapTableAvailable->icon().isNull());
            questions.clear();
            wizard->img_StrapTableAvailable->click();
            EXPECT_TRUE(Asked("APPID_FRMTANK_IMGSTNOTENABLE_ERRMSG"));
        }
        wizard->close();
        ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    }
}

// The volume frame's strapping table: read into the grid in the display units, one point
// edited, written at Finish with nothing else of the table.
TEST_F(Wizard, StrappingTableOfTheVolumeFrameIsReadAndStoredAtFinish) {
    std::string points;
    int entry = 39, address = 226;
    const auto add = [&](const std::string& id, const char* unit) {
        points += "HREG_Entry" + std::to_string(entry++) + "=0," + id + "," +
                  std::to_string(address) + ",WORD,0,0,30000," + unit + ",\n";
        address += 2;
    };
    add("Vol-StrapTableLength", "");
    for (const char* kind : {"Level", "Volume"})
        for (int i = 0; i < 3; ++i)
            add(std::string("Vol-StrapTable.") + kind + "_" + std::to_string(i),
                kind[0] == 'L' ? "mm" : "l");
    const std::string count = "HReg_Num=39\n";
    registers.replace(registers.find(count), count.size(),
                      points + "HReg_Num=" + std::to_string(entry) + "\n");
    registers += "\n[Device_Features]\nStrapPoints=3\n";
    Ctx().o_AppSettings->LengthUnit(1);   // m
    Ctx().o_AppSettings->VolumeUnit(20);  // m3
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    // Length 2, points (1 m, 2 m3) and (3 m, 5 m3); the volumes' registers follow the levels'.
    const auto reg = [](int k) { return std::to_string(226 + 2 * k); };
    for (const auto& [k, v] :
         std::vector<std::pair<int, int>>{{0, 2}, {1, 1000}, {2, 3000}, {4, 2000}, {5, 5000}})
        ASSERT_EQ(sim->Command("set hreg " + reg(k) + " " + std::to_string(v)), "ok\n");
    OpenWizard();
    for (int i = 0; i < 12 && wizard->CurrentFrame() != 8; ++i) {
        wizard->cmd_Next_Click();
        const int f = wizard->CurrentFrame();
        ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[std::size_t(f)]; })) << f;
    }
    ASSERT_EQ(wizard->CurrentFrame(), 8);
    auto& grid = *wizard->grd_StrapTable;
    ASSERT_TRUE(Until([&] { return grid.RowCount() == 2 && !grid.WaitingForData(); }));
    EXPECT_EQ(grid.TableLengthMax(), 3);
    EXPECT_EQ(grid.CellText(0, 2), "3.000");
    EXPECT_EQ(grid.CellText(1, 2), "5.000");
    QApplication::clipboard()->setText("6");
    grid.SetCurrentCell(2, 1);
    grid.mnu_Paste_Click();
    ASSERT_TRUE(grid.DataModified());
    // The grid's edit alone makes Cancel ask; No keeps the wizard and the edit.
    questions.clear();
    wizard->cmd_Cancel_Click();
    EXPECT_TRUE(Asked("APPID_UNSTOREDCHANGES_WIZARD_MSGTEXT"));
    ASSERT_FALSE(wizard.isNull());
    EXPECT_TRUE(wizard->isVisible());
    ASSERT_EQ(sim->Command("set hreg " + reg(4) + " 2500"), "ok\n");
    Walk();
    questions.clear();
    answer = gdx::kAnswerYes;
    wizard->cmd_Finish_Click();
    ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    EXPECT_TRUE(Asked("APPID_FRMWIZARD_FINISH_LIST"));
    ASSERT_FALSE(questions.empty());
    EXPECT_NE(questions[0].find(gdx::AppText("APPID_FRMWIZARD_FINISH_STRAPTABLE")),
              std::string::npos)
        << questions[0];
    EXPECT_FALSE(Asked("APPID_UNSTOREDCHANGES_WIZARD_MSGTEXT"));  // Finish stored them
    EXPECT_EQ(sim->Command("get hreg " + reg(5)), "ok 6000\n");
    EXPECT_EQ(sim->Command("get hreg " + reg(4)), "ok 2500\n");  // not written again
    EXPECT_EQ(sim->Command("get hreg " + reg(0)), "ok 2\n");
}

// The antenna and tank pictures follow the chosen types (YSL, device off line).
TEST_F(Wizard, AntennaAndTankPicturesFollowTheChosenTypes) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    OpenWizard();
    ASSERT_TRUE(WalkTo(2));
    struct Antenna {
        int value;
        const char* picture;
        bool pipe;
    };
    for (const Antenna& a : std::vector<Antenna>{{13, "YsoldeBrask_Antenna-Pipe.jpg", true},
                                                 {15, "YsoldeBrask_Antenna-Rod.jpg", false},
                                                 {0, "YsoldeBrask_Antenna-Userdefined.jpg", true},
                                                 {2, "YsoldeBrask_Antenna-Cone.jpg", false}}) {
        SCOPED_TRACE(a.value);
        wizard->ctx_cboAntennaType->setProperty("ModifiedValue", a.value);
        EXPECT_EQ(gdx::ReadAttributes(wizard->pic_Antenna).picture, a.picture);
        EXPECT_EQ(wizard->lbl_PicPipeDia->isVisibleTo(wizard->pic_Antenna), a.pipe);
        EXPECT_EQ(wizard->ctx_txtPipeInnerDia->property("EnableControl").toBool(), a.pipe);
    }
    wizard->cmd_Next_Click();
    ASSERT_EQ(wizard->CurrentFrame(), 4);
    struct Tank {
        int shape, bottom;
        const char* picture;
        bool bottomEnabled;
    };
    for (const Tank& t : std::vector<Tank>{{2, 3, "YsoldeBrask_HorizCyl_Basic.jpg", false},
                                           {4, 2, "YsoldeBrask_Cubical-Dome_Basic.jpg", true},
                                           {1, 4, "YsoldeBrask_VertCyl-Inclined_Basic.jpg", true},
                                           {3, 0, "YsoldeBrask_Spherical_Basic.jpg", false}}) {
        SCOPED_TRACE(t.shape);
        wizard->ctx_cboTankBottomType->setProperty("ModifiedValue", t.bottom);
        wizard->ctx_cboTankType->setProperty("ModifiedValue", t.shape);
        EXPECT_EQ(gdx::ReadAttributes(wizard->pic_TankGeometry).picture, t.picture);
        EXPECT_EQ(wizard->ctx_cboTankBottomType->property("EnableControl").toBool(),
                  t.bottomEnabled);
    }
}

// The same frame of each family's shipped description: the antenna by the name of the code the
// simulated transmitter holds.
struct ShippedCase {
    const char* family;
    const char* antennaTag;
    int antenna;
    const char* antennaText;
};

void PrintTo(const ShippedCase& c, std::ostream* os) {
    *os << c.family;
}

class ShippedWizard : public Wizard, public ::testing::WithParamInterface<ShippedCase> {};

TEST_P(ShippedWizard, TheDevicePropertiesFrameNamesTheAntennaHeld) {
    const ShippedCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartShipped(c.family, "2A0"));
    ASSERT_EQ(
        sim->Command("setvalue hreg " + std::string(c.antennaTag) + " " + std::to_string(c.antenna))
            .rfind("ok", 0),
        0u);
    OpenWizard();
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[0]; }));
    EXPECT_TRUE(Until([&] { return wizard->txt_DevPropAntennaType->text() == c.antennaText; }))
        << wizard->txt_DevPropAntennaType->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Families, ShippedWizard,
    ::testing::Values(ShippedCase{"ysl", "Sip-AntennaType", 13, "Still pipe 4 in"},
                      ShippedCase{"klt", "DefaultProtected-AntennaType", 11, "Process seal 3 in"}),
    [](const auto& info) { return std::string(info.param.family); });

// The device frame's captions read alike, whichever of them the General page shares.
TEST_F(Wizard, TheDeviceFramesCaptionsReadAlike) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    gdx_pages_test::UseShippedTexts();
    OpenWizard();
    const QStringList captions = gdx_pages_test::ShownCaptions(
        wizard->fm_Frame[std::size_t(gdx::pages::kFrDeviceProperties)]);
    EXPECT_TRUE(captions.contains("Unit ID:")) << captions.join(" | ").toStdString();
    EXPECT_TRUE(gdx_pages_test::ColonsAlike(captions)) << captions.join(" | ").toStdString();
}

// "hart7" typed as the message of a revision 5 Vorn switches the device to revision 7.
TEST_F(Wizard, ARevisionMessageSwitchesTheHartRevisionInsteadOfBeingWritten) {
    type = "vrn";
    version = "2E1";
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetHartRevision(5);
    hv::linkhub::testclient::ConfigureChannel(u"HART", {{"Version", gdx_test::Variant(LONG(5))}});
    OpenWizard();
    EXPECT_EQ(wizard->txt_Protocol->text(), "HART (rev 5)");
    EXPECT_TRUE(wizard->ctx_txtLongTag->isHidden());  // on line at revision 5
    wizard->cmd_Next_Click();
    ASSERT_EQ(wizard->CurrentFrame(), 1);
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[1]; }));
    Type(wizard->ctx_txtDeviceMessage, "hart7");
    Walk();
    sim->Command("clearhistory");
    answer = gdx::kAnswerYes;
    QPointer<wp::ctx_GDXTextBox> message = wizard->ctx_txtDeviceMessage;
    QObject::connect(&gdx::o_User(), &gdx::cls_User::WizardComplete, [&] {
        // The box shows the device's own message again, and the long tag is offered.
        EXPECT_EQ(message->property("OutputValue"), message->property("DeviceValue"));
        EXPECT_FALSE(wizard->ctx_txtLongTag->isHidden());
    });
    wizard->cmd_Finish_Click();
    ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    EXPECT_TRUE(Asked("APPID_FRMGENERAL_HARTREVQUESTION"));
    const std::string history = sim->Command("history");
    // Command 17 with "HART7" and 27 blanks in packed ASCII: "HART", then "7" and blanks.
    EXPECT_NE(history.find("17 20 14 94 de 08 20"), std::string::npos) << history;
    EXPECT_EQ(d->HartRevision(), 7);
    EXPECT_NE(std::find(info.begin(), info.end(),
                        gdx::cls_Language::fc_SubstituteValuesInString(
                            gdx::AppText("APPID_FRMGENERAL_HARTREVCHANGED"), {"7"})),
              info.end());
}

TEST_F(Wizard, ANewPollingAddressIsChangedFirstAtFinish) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    OpenWizard();
    wizard->txt_Address->setText("3");
    EXPECT_TRUE(gdx::pages::IsMarkedModified(wizard->txt_Address));
    Walk();
    // At address 3 the analog-output frames are skipped.
    answer = gdx::kAnswerYes;
    wizard->cmd_Finish_Click();
    ASSERT_FALSE(questions.empty());
    EXPECT_NE(questions.back().find(": 3"), std::string::npos) << questions.back();
    ASSERT_TRUE(Until([&] { return wizard.isNull(); }));
    EXPECT_EQ(d->DeviceAddress(), 3);
    EXPECT_NE(sim->Command("status").find("address 3 "), std::string::npos);
}

// The measurement-mode frame's DC buttons: the chart's DC goes into the frame's box; the
// calculator reads the layer of the stored mode, so a mode chosen in the wizard opens nothing
// and says why.
TEST_F(Wizard, TheUpperProductDcComesFromTheChartOrTheCalculatorOfTheStoredMode) {
    type = "vrn";
    version = "2E1";
    const std::string count = "HReg_Num=39\n";
    registers.replace(registers.find(count), count.size(),
                      "HREG_Entry39=0,Sip-MeasMode,226,ENUM,0,0,3,,Sip-MeasMode\n"
                      "HREG_Entry40=0,Sip-UpperProductDC,228,FLOAT,2,1,100,,\n"
                      "HReg_Num=41\n"
                      "\n[HREG_ENUM:Sip-MeasMode]\nENUM_Entry0=LiquidLevel,0\n"
                      "ENUM_Entry1=ProductAndInterface,1\nENUM_Entry2=SolidLevel,2\n"
                      "ENUM_Entry3=Submerged,3\n");
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    OpenWizard();
    // The tank frames before it read registers this description lacks: not waited for.
    for (int guard = 0; guard < 20 && wizard->CurrentFrame() != 7; ++guard)
        wizard->cmd_Next_Click();
    ASSERT_EQ(wizard->CurrentFrame(), 7);
    ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[7]; }));
    gdx::test::NextModal next;
    next.Arm(
        [](QWidget* w) {
            if (auto* chart = qobject_cast<gdx::pages::dlg_DCChart*>(w)) {
                chart->txt_DC->setText("12.5");
                chart->cmd_OK_Click();
            }
        },
        wizard);
    wizard->cmd_GetUpperDC[0]->click();
    EXPECT_EQ(next.opened, "gdx::pages::dlg_DCChart");
    EXPECT_DOUBLE_EQ(wizard->ctx_txtUpperDC[0]->OutputValue().toDouble(), 12.5);
    EXPECT_TRUE(wizard->ctx_txtUpperDC[0]->DataModified());

    next.Arm(
        [](QWidget* w) {
            if (auto* calc = qobject_cast<gdx::pages::dlg_DCCalc*>(w)) calc->cmd_Cancel_Click();
        },
        wizard);
    wizard->cmd_CalcUpperDC[0]->click();
    EXPECT_EQ(next.opened, "gdx::pages::dlg_DCCalc");
    EXPECT_DOUBLE_EQ(wizard->ctx_txtUpperDC[0]->OutputValue().toDouble(), 12.5);

    for (auto* m : wizard->ctx_optMeasMode)
        if (!m->OptionButtonValue()) {
            m->findChild<QRadioButton*>()->click();
            break;
        }
    questions.clear();
    next.Arm([](QWidget* w) { w->close(); }, wizard);
    wizard->cmd_CalcUpperDC[1]->click();
    ASSERT_TRUE(Until([&] { return next.fired; }));
    EXPECT_TRUE(next.opened.isEmpty()) << next.opened.toStdString();
    EXPECT_TRUE(Asked("APPID_FRMTANKGUIDED_MSGSAVEMEASMODE_WIZARD"));
}

// The Vorn's DC buttons as the user meets them on the stored mode's frame: each says what it
// opens and opens it whole, and the DC beside them reads whole in its box.
TEST_F(Wizard, TheDcButtonsSayWhatTheyOpenAndTheDcReadsWhole) {
    gdx::Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));
    // The device's own texts, as its activation opens them: the labels read the registers' names.
    const gdx::DeviceTextFiles texts = gdx::Ctx().o_Language->s_OpenDeviceCSRFile(d->DeviceType());
    d->DevCSRRegFileHandle = texts.Register;
    d->DevCSREntriesFileHandle = texts.Entries;
    for (const int mode : {3, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(sim->Command("setvalue hreg Sip-MeasMode " + std::to_string(mode)), "ok\n");
        OpenWizard();
        wizard->show();
        ASSERT_TRUE(WalkTo(gdx::pages::kFrMeasMode));
        ASSERT_TRUE(Until([&] { return wizard->ba_FrameDataArrived[gdx::pages::kFrMeasMode]; }));
        const std::size_t k = mode == 3 ? 0 : 1;
        auto* edit = wizard->ctx_txtUpperDC[k]->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        ASSERT_TRUE(Until([&] { return !edit->text().isEmpty(); }));
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width())
            << edit->text().toStdString();
        // The box is captioned by its register's name, whole, as on the Tank page.
        auto* label = wizard->findChild<wp::ctx_GDXLabel*>(k == 0 ? "ctx_lblUpperDCImmersed"
                                                                  : "ctx_lblUpperDCLvlInterface");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->LabelCaption(), "Upper product DC");
        EXPECT_TRUE(label->isVisible());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->LabelCaption()));
        struct Button {
            QPushButton* button;
            const char *caption, *opens;
        };
        for (const Button& b :
             {Button{wizard->cmd_GetUpperDC[k], "Chart...", "gdx::pages::dlg_DCChart"},
              Button{wizard->cmd_CalcUpperDC[k], "Calculate...", "gdx::pages::dlg_DCCalc"}}) {
            EXPECT_EQ(b.button->text(), b.caption);
            EXPECT_GE(b.button->width(), b.button->sizeHint().width()) << b.caption;
            QSize size, least;
            gdx::test::NextModal next;
            next.Arm(
                [&](QWidget* w) {
                    size = w->size();
                    least = w->minimumSizeHint();
                    w->close();
                },
                wizard);
            b.button->click();
            ASSERT_TRUE(Until([&] { return next.fired; }));
            EXPECT_EQ(next.opened, b.opens);
            EXPECT_TRUE(size.width() >= least.width() && size.height() >= least.height())
                << b.caption;
        }
        delete wizard.data();
    }
    gdx::cls_Language::s_CloseDeviceCSRFile(texts);
    d->DevCSRRegFileHandle = d->DevCSREntriesFileHandle = 0;
}

}  // namespace
