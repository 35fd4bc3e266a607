// The General page's Device Tag tab against the simulated transmitter: the date entry's rules
// in the C and the German locale, the message as a revision request or through a modified
// modem, and the status pictures. The device's date on the user's road: gdx_road_test.
#include <clocale>

#include <QLocale>
#include <QTest>

#include "gdx/binding/controlprops.h"
#include "gdx/core/language.h"
#include "gdx/pages/hartmessage.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/tests/general_fixture.h"
#include "testing/described_registers.h"

namespace {

using gdx::Ctx;
using gdx_pages_test::GeneralPage;

// The date registers of the transmitter as "get hreg 7120 2" answers: month and day, then
// the year less 1900.
std::string DateRegisters(const QDate& d) {
    return "ok " + std::to_string(d.month() * 256 + d.day()) + " " +
           std::to_string(d.year() - 1900) + "\n";
}

struct Locale {
    const char* name;  // as setlocale knows it
    QLocale qt;
};

const Locale kLocales[] = {
    {"C", QLocale::c()},
    {"de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany)},
};

class DeviceTagTab : public GeneralPage, public ::testing::WithParamInterface<Locale> {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::setlocale(LC_ALL, GetParam().name))
            << "run scripts/setup.sh (" << GetParam().name << ")";
        QLocale::setDefault(GetParam().qt);
        GeneralPage::SetUp();
    }
    void TearDown() override {
        GeneralPage::TearDown();
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
    void OpenTagTab() {
        Open();
        page->tab_Form->setCurrentIndex(1);
        ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl1).DataReceived; }));
    }
    std::string Date() { return sim->Command("get hreg 7120 2"); }
};

INSTANTIATE_TEST_SUITE_P(Locales, DeviceTagTab, ::testing::ValuesIn(kLocales),
                         [](const auto& info) {
                             return std::string(info.param.name[0] == 'C' ? "C" : "German");
                         });

// A date that is no date: the marker when the entry is left, its explanation with today's
// date under the date register's name, Today clears it; an entry left unchanged never shows
// it.
TEST_P(DeviceTagTab, AnInvalidDateIsMarkedAndExplained) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    ASSERT_NO_FATAL_FAILURE(OpenTagTab());
    page->ctx_txtDeviceDate_LostFocus();
    EXPECT_TRUE(page->pic_InvalidDateEntry->isHidden());
    Type(page->ctx_txtDeviceDate, "31.02.2024");
    page->ctx_txtDeviceDate_LostFocus();
    ASSERT_FALSE(page->pic_InvalidDateEntry->isHidden());
    std::vector<std::pair<std::string, std::string>> asked;
    Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t, const std::string& title) {
        asked.emplace_back(text, title);
        return gdx::kAnswerOK;
    };
    QTest::mouseClick(page->pic_InvalidDateEntry, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    const std::string today =
        gdx::pages::ShowDate(QDateTime(QDate::currentDate(), QTime(0, 0))).toStdString();
    EXPECT_EQ(asked[0].first,
              gdx::cls_Language::fc_SubstituteValuesInString(
                  gdx::AppText("APPID_FRMGENERAL_TABTAG_DATEENTRY_INVALID"), {today}));
    EXPECT_EQ(asked[0].second, gdx::binding::DeviceText("HART-Date", 1));
    // The store refuses it the same way, and writes nothing.
    page->cmd_Store_Click();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Date(), DateRegisters(QDate(2024, 3, 7)));
    page->cmd_Today_Click();
    EXPECT_TRUE(page->pic_InvalidDateEntry->isHidden());
}

// A store of the tab writes the register the user changed, and no other register of the
// transmitter: each entry changed and stored alone.
TEST_P(DeviceTagTab, AStoreWritesTheChangedEntryAndNoOtherRegister) {
    ASSERT_NO_FATAL_FAILURE(StartShipped(type, version));
    ASSERT_NO_FATAL_FAILURE(OpenTagTab());
    ASSERT_EQ(sim->Command("freeze 10"), "ok\n");
    const auto registers = hv::testing::DescribedHolding(ini / (type + version + ".ini"));
    const auto image = [&] {
        return hv::testing::HoldingImage(registers,
                                         [&](const std::string& c) { return sim->Command(c); });
    };
    const bool c = GetParam().name[0] == 'C';
    const struct {
        hv::widgetpack::ctx_GDXTextBox* entry;
        QString typed;
        const char* id;
    } cases[] = {
        {page->ctx_txtDeviceMessage, "LEVEL GAUGE ON TANK 9", "HART-Message"},
        {page->ctx_txtDeviceTag, "TANK9", "HART-Tag"},
        {page->ctx_txtDeviceDescriptor, "NORTH ROOF", "HART-Descriptor"},
        {page->ctx_txtDeviceDate, c ? "12/28/2026" : "28.12.2026", "HART-Date"},
    };
    for (const auto& k : cases) {
        const hv::testing::RegisterImage before = image();
        Type(k.entry, k.typed);
        page->cmd_Store_Click();
        std::string said;  // what the user was told
        for (const auto* texts : {&boxes, &questions, &info})
            for (const std::string& t : *texts) said += t + " | ";
        EXPECT_EQ(hv::testing::ChangedRegisters(before, image()), std::vector<std::string>{k.id})
            << k.id << ": " << said;
        boxes.clear();
        questions.clear();
        info.clear();
    }
    EXPECT_EQ(Date(), DateRegisters(QDate(2026, 12, 28)));
}

// The date texts the page reads: the locale's short date with a two- or four-digit year (a
// two-digit year is 1930 to 2029), the device's own M/D/Y and ISO; day 31 of February none.
TEST_P(DeviceTagTab, DateTextsReadInTheUsersLocale) {
    const bool german = GetParam().name[0] != 'C';
    const struct {
        const char* text;
        QDate date;  // invalid: no date
    } cases[] = {
        {german ? "28.12.26" : "12/28/26", QDate(2026, 12, 28)},
        {german ? "28.12.2026" : "12/28/2026", QDate(2026, 12, 28)},
        {german ? "01.01.30" : "1/1/30", QDate(1930, 1, 1)},
        {"3/7/2024", QDate(2024, 3, 7)},
        {"2024-03-07", QDate(2024, 3, 7)},
        {german ? "31.02.2024" : "2/31/2024", QDate()},
        {"", QDate()},
        {"tomorrow", QDate()},
    };
    for (const auto& c : cases) {
        const auto read = gdx::pages::ReadDate(QString(c.text));
        EXPECT_EQ(read ? read->date() : QDate(), c.date) << c.text;
    }
    const QDateTime when(QDate(2026, 12, 28), QTime(0, 0));
    EXPECT_EQ(gdx::pages::ReadDate(gdx::pages::ShowDate(when)), when);
    EXPECT_EQ(gdx::pages::ShowDate(when), german ? "28.12.2026" : "28 Dec 2026");
}

// "HART7" typed as the message of a revision-5 transmitter that knows HART 7 is a request to
// change the revision: asked, sent as the padded revision text, the channel told; the message
// entry shows the device's message again.
TEST_F(GeneralPage, ARevisionMessageChangesTheRevisionInsteadOfBeingStored) {
    type = "vrn";
    version = "2E1";
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetHartRevision(5);
    hv::linkhub::testclient::ConfigureChannel(u"HART", {{"Version", gdx_test::Variant(LONG(5))}});
    Open();
    page->tab_Form->setCurrentIndex(1);
    ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl1).DataReceived; }));
    const QVariant message = page->ctx_txtDeviceMessage->property("DeviceValue");
    const auto registers = hv::testing::DescribedHolding(ini / (type + version + ".ini"));
    const auto image = [&] {
        return hv::testing::HoldingImage(registers,
                                         [&](const std::string& c) { return sim->Command(c); });
    };
    ASSERT_EQ(sim->Command("freeze 10"), "ok\n");
    const hv::testing::RegisterImage before = image();
    Type(page->ctx_txtDeviceMessage, "hart7");
    answer = gdx::kAnswerYes;
    page->cmd_Store_Click();
    // The request goes as the message and touches no other register of the transmitter.
    EXPECT_EQ(hv::testing::ChangedRegisters(before, image()),
              std::vector<std::string>{"HART-Message"});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], gdx::cls_Language::fc_SubstituteValuesInString(
                                gdx::AppText("APPID_FRMGENERAL_HARTREVQUESTION"), {"7"}));
    EXPECT_EQ(d->HartRevision(), 7);
    hv::Variant version;
    gdx::o_User().SMApp()->GetChannelProperty(hv::Bstr(std::string_view("HART")).Get(),
                                              hv::Bstr(std::string_view("Version")).Get(),
                                              version.Put());
    EXPECT_EQ(version.ToLong(), 7);
    EXPECT_EQ(page->txt_Protocol->text(), "HART (rev 7)");
    EXPECT_EQ(page->ctx_txtDeviceMessage->property("OutputValue"), message);
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(page->cmd_Store->isEnabled());
    EXPECT_NE(std::find(info.begin(), info.end(),
                        gdx::cls_Language::fc_SubstituteValuesInString(
                            gdx::AppText("APPID_FRMGENERAL_HARTREVCHANGED"), {"7"})),
              info.end());

    // The revision the device has already: told, nothing asked.
    Type(page->ctx_txtDeviceMessage, "HART7");
    page->cmd_Store_Click();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(info.back(), gdx::AppText("APPID_FRMGENERAL_HARTREVUNCHANGED"));
}

TEST_F(GeneralPage, RevisionRequestsAreTheRevisionTextsAloneOrPaddedOnADeviceThatKnowsHart7) {
    type = "vrn";
    version = "2E1";
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    const struct {
        const char* message;
        std::int32_t request;
    } cases[] = {{"HART7", 7},  {"hart5", 5}, {"HART7                           ", 7},
                 {"HART7 ", 0}, {"HART6", 0}, {"HART77", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gdx::pages::RevisionRequest(*d, c.message), c.request) << c.message;
    d->SetDeviceType("YSL");
    EXPECT_EQ(gdx::pages::RevisionRequest(*d, "HART7"), 0);
}

// A changed message on a modified modem goes through the message write; the entry counts as
// stored.
TEST_F(GeneralPage, AMessageOnAModifiedModemIsWrittenThroughTheMessageWrite) {
    // Without the date register, whose raw words this description does not read as a date.
    const std::string date = "HREG_Entry25=0,HART-Date,7120,HARTDATE,,,,,\nHReg_Num=26";
    registers.replace(registers.find(date), date.size(), "HReg_Num=25");
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    hv::linkhub::testclient::ConfigureChannel(u"HART",
                                              {{"ModemModification", gdx_test::Variant(LONG(2))}});
    Open();
    page->tab_Form->setCurrentIndex(1);
    ASSERT_TRUE(Until([&] { return page->Group(gdx::pages::kGnrl1).DataReceived; }));
    sim->Command("clearhistory");
    Type(page->ctx_txtDeviceMessage, "level ok");
    ASSERT_TRUE(gdx::pages::fb_ModemModification(*d));
    page->cmd_Store_Click();
    std::string history;
    EXPECT_TRUE(Until([&] {
        history += sim->Command("history");
        return history.find("\n17 ") != std::string::npos;
    })) << history;
    EXPECT_FALSE(page->ctx_txtDeviceMessage->property("DataModified").toBool());
    EXPECT_FALSE(page->ctx_txtDeviceMessage->property("CFail").toBool());
    EXPECT_TRUE(page->ctx_txtDeviceMessage->property("EnableControl").toBool());
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// A status picture explains itself with the not-available text under its register's name.
TEST_F(GeneralPage, StatusPicturesExplainTheMissingValueUnderTheirRegistersName) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    // Each shows a picture, not a character standing in for one.
    for (QLabel* picture :
         {page->img_DeviceTag, page->img_RDULengthUnit, page->img_RDUVelocityUnit,
          page->img_RDUVolumeUnit, page->img_RDUTempUnit, page->img_RDUStatus,
          page->pic_InvalidDateEntry, page->img_FFMode, page->img_FFResBlockMode}) {
        EXPECT_FALSE(picture->pixmap().isNull()) << picture->objectName().toStdString();
        EXPECT_TRUE(picture->text().isEmpty()) << picture->objectName().toStdString();
    }
    std::vector<std::pair<std::string, std::int32_t>> asked;
    std::vector<std::string> titles;
    Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t style,
                             const std::string& title) {
        asked.emplace_back(text, style);
        titles.push_back(title);
        return gdx::kAnswerOK;
    };
    page->s_StatusPictureClick(page->img_RDUStatus);
    page->s_StatusPictureClick(page->img_DeviceTag);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, gdx::AppText("MSG_COMMON_DATANOTAVAILABLE") + "\r\n");
    EXPECT_EQ(asked[0].second, gdx::kStyleExclamation);
    EXPECT_EQ(titles,
              (std::vector<std::string>{gdx::binding::DeviceText("DevInfo-DeviceHWConfig", 1),
                                        gdx::binding::DeviceText("HART-Tag", 1)}));
}

}  // namespace

namespace {

// Each identity entry shows how much it takes under it; the long tag's example goes with the
// long tag, which a transmitter of this family lacks.
TEST_F(GeneralPage, TheIdentityEntriesShowTheirExamplesUnderThem) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    Open();
    struct Example {
        const char* label;
        const char* key;
        bool shown;
    };
    for (const Example& e :
         {Example{"lbl_DeviceTagEg", "APPID_FRMGENERAL_TABTAG_TAGEG", true},
          Example{"lbl_DeviceMsgEg", "APPID_FRMGENERAL_TABTAG_MSGEG", true},
          Example{"lbl_TagDescriptorEg", "APPID_FRMGENERAL_TABTAG_DESCRIPTOREG", true},
          Example{"lbl_DateEg", "APPID_FRMGENERAL_TABTAG_DATEEG", true},
          Example{"lbl_LongTagEg", "APPID_FRMGENERAL_TABTAG_LONGTAGEG", false}}) {
        auto* label = page->findChild<QLabel*>(e.label);
        ASSERT_TRUE(label) << e.label;
        EXPECT_EQ(label->text(), gdx::AppQ(e.key)) << e.label;
        EXPECT_EQ(!label->isHidden(), e.shown) << e.label;
    }
    // The tag the device gives needs no mark.
    EXPECT_TRUE(page->img_DeviceTag->isHidden());
}

}  // namespace
