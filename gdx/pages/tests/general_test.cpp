// The General page on its frame, end to end: loopgate with the simulated HART transmitter,
// whose description gains the device-tag and unit registers, as the session's active device.
#include "controls/widgetpack/listbox.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/pages/tests/general_fixture.h"
#include "testing/described_registers.h"
#include "testing/layout_check.h"

// fontconfig, which Qt's offscreen widgets load, keeps allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using gdx::Ctx;
using gdx::pages::Frm_General;
using gdx_pages_test::GeneralPage;

TEST_F(GeneralPage, ReadsTheTransmitterAndSwitchesCallbacksWithTheTab) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    const std::int16_t forms = Ctx().o_AppSettings->FormCount();
    Open();
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms + 1);
    EXPECT_EQ(page->txt_DevAddress->text(), "0");
    EXPECT_TRUE(page->txt_Protocol->text().startsWith("HART"));
    // YSL 2B0: communication, tag and units; the LCD tab belongs to other families.
    EXPECT_TRUE(page->TabShown(1));
    EXPECT_TRUE(page->TabShown(2));
    EXPECT_FALSE(page->TabShown(4));
    EXPECT_EQ(page->CurrentTab(), 0);

    // Every visible tab started its groups; only the shown tab's deliver.
    EXPECT_TRUE(page->Group(gdx::pages::kGnrl1).Created);
    EXPECT_TRUE(page->Group(gdx::pages::kGnrl21).Created);
    EXPECT_FALSE(d->fb_GetCallBackStatus("GNRL1"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("GNRL21"));
    page->tab_Form->setCurrentIndex(2);
    EXPECT_TRUE(d->fb_GetCallBackStatus("GNRL21"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("GNRL1"));
    EXPECT_TRUE(Until([&] { return page->ctx_cboDCULengthUnit->property("DeviceValue") == 44; }));
    page->tab_Form->setCurrentIndex(1);
    EXPECT_TRUE(d->fb_GetCallBackStatus("GNRL1"));
    EXPECT_FALSE(d->fb_GetCallBackStatus("GNRL21"));
    // The tab order skips the long tag, which YSL does not have.
    EXPECT_FALSE(gdx::TabStop(page->ctx_txtLongTag));
    int n = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{
             page->tab_Form, page->ctx_txtDeviceTag, page->ctx_txtDeviceMessage,
             page->ctx_txtDeviceDescriptor, page->ctx_txtDeviceDate, page->cmd_Today,
             page->cmd_Read, page->cmd_Store, page->cmd_Close, page->cmd_Help})
        EXPECT_EQ(gdx::ReadAttributes(w).tabIndex.value_or(-1), n++)
            << w->objectName().toStdString();

    page->close();
    EXPECT_TRUE(Until([&] { return page.isNull(); }));
    EXPECT_EQ(Ctx().o_AppSettings->FormCount(), forms);
}

TEST_F(GeneralPage, StoresTheUnitsTheUpperCasedTagAndTheNewPollingAddress) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    page->tab_Form->setCurrentIndex(2);
    ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl21).DataReceived; }));
    page->ctx_cboDCULengthUnit->setProperty("ModifiedValue", 45);
    ASSERT_TRUE(page->ctx_cboDCULengthUnit->property("DataModified").toBool());
    page->cmd_Store_Click();
    EXPECT_EQ(sim->Command("get hreg 150"), "ok 45\n");
    EXPECT_FALSE(page->ctx_cboDCULengthUnit->property("CFail").toBool());

    // The tag goes to the device in upper case.
    page->tab_Form->setCurrentIndex(1);
    ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl1).DataReceived; }));
    // A date that is no date keeps everything unwritten.
    Type(page->ctx_txtDeviceDate, "31.02.2024");
    Type(page->ctx_txtDeviceTag, "tank7");
    page->cmd_Store_Click();
    EXPECT_EQ(questions.size(), 1u);  // the invalid date's explanation
    EXPECT_FALSE(page->pic_InvalidDateEntry->isHidden());
    EXPECT_EQ(page->ctx_txtDeviceTag->property("OutputValue").toString(), "TANK7");
    EXPECT_TRUE(page->ctx_txtDeviceTag->property("DataModified").toBool());
    page->cmd_Today->click();
    EXPECT_TRUE(page->pic_InvalidDateEntry->isHidden());
    page->cmd_Store_Click();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(boxes.empty());

    page->tab_Form->setCurrentIndex(0);
    page->txt_DevAddress->setText("5");
    EXPECT_TRUE(gdx::pages::IsMarkedModified(page->txt_DevAddress));
    page->cmd_Store_Click();
    EXPECT_NE(sim->Command("status").find("address 5 "), std::string::npos);
    EXPECT_EQ(page->l_DevAddress, 5);
    EXPECT_EQ(d->DeviceAddress(), 5);
    EXPECT_FALSE(gdx::pages::IsMarkedModified(page->txt_DevAddress));
}

// Closed at once after a store, before the page read the values back: what the device took is
// no unstored change.
TEST_F(GeneralPage, ClosedRightAfterAStoreItClosesWithoutAsking) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    page->tab_Form->setCurrentIndex(2);
    ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl21).DataReceived; }));
    page->ctx_cboDCULengthUnit->setProperty("ModifiedValue", 45);
    page->cmd_Store_Click();
    EXPECT_EQ(page->ctx_cboDCULengthUnit->property("DeviceValue").toInt(), 45);
    page->close();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(Until([&] { return page.isNull(); }));
    EXPECT_EQ(sim->Command("get hreg 150"), "ok 45\n");
}

// The units tab's rows take the room they need whichever tab the page opened on, and keep it
// when a store reads them back; a YSL before 2B0 has no display units, only the status.
TEST_F(GeneralPage, TheUnitsTabKeepsItsRowsWholeAfterAStore) {
    version = "2A0";
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    const auto settled = [&] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    const auto faults = [&] {
        settled();
        return (hv::testing::SqueezedControls(page) + hv::testing::ClippedControls(page->tab_Form))
            .join('\n')
            .toStdString();
    };
    EXPECT_EQ(faults(), "");
    page->tab_Form->setCurrentIndex(2);
    ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl21).DataReceived; }));
    EXPECT_EQ(faults(), "") << "read";
    page->ctx_cboDCULengthUnit->setProperty("ModifiedValue", 45);
    page->cmd_Store_Click();
    ASSERT_EQ(sim->Command("get hreg 150"), "ok 45\n");
    EXPECT_EQ(faults(), "") << "stored";
    // The lists the device rules out leave no gap above the status.
    EXPECT_LT(page->ctx_txtRDUStatus->y(), 2 * page->ctx_txtRDUStatus->height());
}

// The identity rows' captions read alike, whichever of them the wizard shares.
TEST_F(GeneralPage, TheIdentityCaptionsReadAlike) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    gdx_pages_test::UseShippedTexts();
    Open();
    page->lbl_UnitID->show();  // as a Modbus device's page shows it
    const QStringList captions = gdx_pages_test::ShownCaptions(page->lbl_UnitID->parentWidget());
    EXPECT_TRUE(captions.contains("Unit ID")) << captions.join(" | ").toStdString();
    EXPECT_TRUE(gdx_pages_test::ColonsAlike(captions)) << captions.join(" | ").toStdString();
}

// A one-line status stays one line high on a tab with room to spare.
TEST_F(GeneralPage, TheStatusBoxesKeepTheirHeight) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetDisplayConnected(true);
    Open();
    for (auto [tab, box] :
         {std::pair{2, page->ctx_txtRDUStatus}, {3, page->ctx_txtDisplayStatus}}) {
        page->tab_Form->setCurrentIndex(tab);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(box->isVisible()) << tab;
        EXPECT_LE(box->height(), box->sizeHint().height() + 2) << tab;
    }
}

TEST_F(GeneralPage, UnstoredChangesAskBeforeClosingAndRefusedWritesShowFailed) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    page->tab_Form->setCurrentIndex(0);
    // Out of the revision's range: the box, the address set back, nothing stored.
    page->txt_DevAddress->setText("64");
    page->cmd_Store_Click();
    EXPECT_EQ(page->txt_DevAddress->text(), "0");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(sim->Command("status").find("address 0 "), std::string::npos);

    // A changed address alone asks too; No keeps the page.
    page->txt_DevAddress->setText("3");
    page->close();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(questions.size(), 1u);
    page->txt_DevAddress->setText("0");

    page->tab_Form->setCurrentIndex(2);
    ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl21).DataReceived; }));
    sim->Command("writeprotect on");
    page->ctx_cboDCULengthUnit->setProperty("ModifiedValue", 47);
    page->cmd_Store_Click();
    EXPECT_TRUE(page->ctx_cboDCULengthUnit->property("CFail").toBool());
    EXPECT_EQ(sim->Command("get hreg 150"), "ok 44\n");

    // The refused change is still unstored: No keeps the page, Yes closes it unstored.
    questions.clear();
    page->close();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(questions.size(), 1u);
    answer = gdx::kAnswerYes;
    page->close();
    EXPECT_TRUE(Until([&] { return page.isNull(); }));
    EXPECT_EQ(sim->Command("get hreg 150"), "ok 44\n");
}

// The shipped Ysolde moved to polling address 3 on the page: it answers there, and of its
// described registers only the one that holds its polling address changed.
TEST_F(GeneralPage, AHartAddressChangeMovesTheDeviceAndTouchesNoOtherRegister) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2B8"));
    Open();
    page->tab_Form->setCurrentIndex(0);
    ASSERT_EQ(page->txt_DevAddress->text(), "0");
    const auto registers = hv::testing::DescribedHolding(ini / "ysl2B8.ini");
    const auto image = [&] {
        return hv::testing::HoldingImage(registers,
                                         [&](const std::string& c) { return sim->Command(c); });
    };
    const hv::testing::RegisterImage before = image();
    page->txt_DevAddress->setText("3");
    page->cmd_Store_Click();
    EXPECT_TRUE(questions.empty()) << questions[0];
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_NE(sim->Command("status").find("address 3 "), std::string::npos)
        << sim->Command("status");
    EXPECT_EQ(page->txt_DevAddress->text(), "3");
    EXPECT_EQ(hv::testing::ChangedRegisters(before, image()),
              std::vector<std::string>{"HART-ShortAddr"});
}

// The server gone, the store fails as a whole: the device takes nothing, the control says why
// and the change stays unstored.
TEST_F(GeneralPage, AStoreThatFailsAsAWholeKeepsTheChangeAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    page->tab_Form->setCurrentIndex(2);
    ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl21).DataReceived; }));
    auto* unit = page->ctx_cboDCULengthUnit;
    unit->setProperty("ModifiedValue", 47);
    hv::testing::StopRootPrograms();
    page->cmd_Store_Click();
    EXPECT_EQ(sim->Command("get hreg 150"), "ok 44\n");
    EXPECT_TRUE(unit->property("CFail").toBool());
    EXPECT_TRUE(unit->property("MsgCfail").toString().startsWith("APPID_SMARTCONTROL_STORE_FAILED"))
        << unit->property("MsgCfail").toString().toStdString();
    EXPECT_TRUE(unit->property("DataModified").toBool());
    EXPECT_EQ(unit->property("ModifiedValue").toInt(), 47);
    questions.clear();
    page->close();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(questions.size(), 1u);
}

// The LCD tab reads its values again after a store: a store the device refused is not read
// over, the change stays marked.
TEST_F(GeneralPage, TheLcdTabKeepsARefusedChange) {
    type = "vrn";
    version = "2E1";
    registers =
        std::string(gdx_pages_test::kRegisters)
            .replace(std::string(gdx_pages_test::kRegisters).find("HReg_Num=26"), 11,
                     "HREG_Entry26=0,RDU-Language,160,ENUM,0,0,255,,RDU-Language\nHReg_Num=27\n\n"
                     "[HREG_ENUM:RDU-Language]\nENUM_Entry0=English,0\nENUM_Entry1=Deutsch,1\n");
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetDisplayConnected(true);
    sim->Command("set hreg 160 0");
    Open();
    page->tab_Form->setCurrentIndex(4);
    ASSERT_EQ(page->CurrentTab(), 4);
    auto* language = page->ctx_cboLCDlanguage;
    ASSERT_TRUE(Until([&] {
        return language->property("DeviceValue").toInt() == 0 &&
               !language->property("WaitingForData").toBool();
    }));
    ASSERT_EQ(sim->Command("writeprotect on"), "ok\n");
    language->setProperty("ModifiedValue", 1);
    ASSERT_TRUE(language->property("DataModified").toBool());
    page->cmd_Store_Click();
    EXPECT_EQ(sim->Command("get hreg 160"), "ok 0\n");
    EXPECT_TRUE(language->property("CFail").toBool());
    EXPECT_TRUE(language->property("DataModified").toBool());
    EXPECT_EQ(language->property("ModifiedValue").toInt(), 1);
}

// The shipped Kelt's display shows in turn the values whose bits its list holds: the LCD list
// reads them as bits, and the items checked reach the device as its bits.
TEST_F(GeneralPage, TheLcdItemsAreTheBitsOfTheShippedTransmittersList) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("klt", "2D0"));
    ASSERT_EQ(sim->Command("setvalue hreg RDU-LcdToggleVar 129"), "ok\n");  // level, percent
    d->SetDisplayConnected(true);
    Open();
    page->tab_Form->setCurrentIndex(4);
    auto* items = page->ctx_lstLCDItems;
    ASSERT_FALSE(items->property("DeviceTagNotFound").toBool());
    ASSERT_TRUE(Until([&] { return items->property("DeviceValue").toInt() == 129; }));
    items->setProperty("ModifiedValue", 3);  // level and ullage
    page->cmd_Store_Click();
    EXPECT_TRUE(Until([&] { return sim->Command("value hreg RDU-LcdToggleVar") == "ok 3\n"; }))
        << sim->Command("value hreg RDU-LcdToggleVar");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GeneralPage, FollowsTheDevicesLockAndDisconnection) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    d->DeviceReadOnly = true;
    d->s_SetControlReadOnly();
    EXPECT_TRUE(page->txt_DevAddress->isReadOnly());
    EXPECT_TRUE(page->ctx_txtDeviceTag->property("ReadOnly").toBool());
    d->DeviceReadOnly = false;
    d->s_SetControlReadOnly();
    EXPECT_FALSE(page->txt_DevAddress->isReadOnly());
    EXPECT_FALSE(page->ctx_txtDeviceTag->property("ReadOnly").toBool());

    // The remote display of a YSL goes with the connection; the page falls back on the units.
    ASSERT_TRUE(page->TabShown(3));
    page->tab_Form->setCurrentIndex(3);
    info.clear();
    d->DeviceDisconnected();
    EXPECT_FALSE(page->TabShown(3));
    EXPECT_EQ(page->CurrentTab(), 2);
    EXPECT_EQ(info.size(), 2u);
    for (int g = gdx::pages::kGnrl0; g <= gdx::pages::kGnrl32; ++g)
        EXPECT_FALSE(page->Group(g).Created) << g;
}

TEST_F(GeneralPage, OffLineEachTabIsReadOnceAndTheAddressIsLocked) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    Open();
    EXPECT_TRUE(page->txt_DevAddress->isReadOnly());
    EXPECT_FALSE(page->TabShown(3));  // the remote display is an on-line matter for YSL
    EXPECT_FALSE(page->Group(gdx::pages::kGnrl1).Created);
    EXPECT_TRUE(page->Tab(0).Read);
    EXPECT_FALSE(page->Tab(1).Read);
    page->tab_Form->setCurrentIndex(1);
    EXPECT_TRUE(page->Tab(1).Read);
    EXPECT_FALSE(page->ctx_txtDeviceTag->property("WaitingForData").toBool());
    EXPECT_FALSE(page->Group(gdx::pages::kGnrl1).Created);

    // A locked address does not step and passes the check.
    page->UD_DevAddress_UpClick();
    EXPECT_EQ(page->txt_DevAddress->text(), "0");
    EXPECT_TRUE(page->fb_ValidateDeviceAddress());
}

}  // namespace
