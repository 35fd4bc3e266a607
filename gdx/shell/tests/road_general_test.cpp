// The General page on the user's road: opened from the main window's menu for the
// demonstration's transmitter on the staged root, in the C and the German locale.
#include <clocale>
#include <ostream>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTabWidget>
#include <QTest>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/register.h"
#include "gdx/pages/general.h"
#include "gdx/pages/pagekit.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// The date registers of the demonstration's transmitter as "get hreg 7108 2" answers: month
// and day, then the year less 1900.
std::string DateRegisters(const QDate& d) {
    return "ok " + std::to_string(d.month() * 256 + d.day()) + " " +
           std::to_string(d.year() - 1900) + "\n";
}

struct Locale {
    const char* name;  // as setlocale knows it
    QLocale qt;
    const char* shown;  // 7 March 2024 as the page shows it
    const char* typed;  // 1 February 2025 as a user of the locale types it
};

const Locale kLocales[] = {
    {"C", QLocale::c(), "7 Mar 2024", "2/1/25"},
    {"de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany), "07.03.2024", "01.02.25"},
};

// The demonstration's line with Tank1 and the Vorn transmitter Tank3 at address 1, of version
// 2E0, whose description has the date register.
class RoadVorn : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return {"--device", "type=ysl,address=0,id=662316,ini=" + (shared / "ysl2A0.ini").string(),
                "--device", "type=vrn,address=1,id=662317,ini=" + (shared / "vrn2E0.ini").string(),
                "--no-hartip"};
    }
    // The General page of the connected Tank3 from the View menu, on its Device Tag tab.
    void OpenTagTab(std::function<void(QWidget*)> answer = {}) {
        hart->Command("dev 1 set ireg 1110 0 581");  // version 2E0
        Cfg("Tank3", "HART", "1", "vrn", "662317");
        std::string cfg = RoadRead(config / "Tank3.cfg");
        cfg.replace(cfg.find("Version=2A0"), 11, "Version=2E0");
        std::ofstream(config / "Tank3.cfg", std::ios::binary) << cfg;
        StartGdx(std::move(answer));
        ASSERT_TRUE(Connect("Tank3")) << testing::PrintToString(Boxes());
        Menu("Mnu_General");
        page = qobject_cast<gdx::pages::Frm_General*>(window->GeneralPage());
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->TabShown(1));
        page->tab_Form->setCurrentIndex(1);
        ASSERT_EQ(Wait([&] { return page->Group(gdx::pages::kGnrl1).DataReceived; }),
                  hv::forms::WaitResult::Done);
    }
    std::string Date() { return hart->Command("dev 1 get hreg 7108 2"); }
    static void Type(hv::widgetpack::ctx_GDXTextBox* c, const QString& text) {
        QLineEdit* e = c->findChild<QLineEdit*>("txt_TextBox");
        e->selectAll();
        QTest::keyClicks(e, text);
        c->s_ForceOutputValueUpdate();
    }
    QPointer<gdx::pages::Frm_General> page;
};

class RoadGeneral : public RoadVorn, public ::testing::WithParamInterface<Locale> {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::setlocale(LC_ALL, GetParam().name))
            << "run scripts/setup.sh (" << GetParam().name << ")";
        QLocale::setDefault(GetParam().qt);
        RoadVorn::SetUp();
    }
    void TearDown() override {
        RoadVorn::TearDown();
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
};

INSTANTIATE_TEST_SUITE_P(Locales, RoadGeneral, ::testing::ValuesIn(kLocales), [](const auto& info) {
    return std::string(info.param.name[0] == 'C' ? "C" : "German");
});

// The device's date reads as a date; a tag change stores with it untouched; Today and a typed
// date reach the device's registers, the second edit at once after the first as well.
TEST_P(RoadGeneral, TheDeviceDateShowsAsADateAndEveryEditReachesTheDevice) {
    hart->Command("dev 1 set hreg 7108 775 124");
    ASSERT_NO_FATAL_FAILURE(OpenTagTab());
    auto* date = page->ctx_txtDeviceDate;
    ASSERT_EQ(Wait([&] { return !date->property("OutputValue").toString().isEmpty(); }),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(date->property("OutputValue").toString(), GetParam().shown);

    Type(page->ctx_txtDeviceTag, "tank7");
    page->cmd_Store_Click();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Date(), DateRegisters(QDate(2024, 3, 7)));

    page->cmd_Today->click();
    page->cmd_Store_Click();
    EXPECT_EQ(Date(), DateRegisters(QDate::currentDate()));
    EXPECT_FALSE(date->property("CFail").toBool());

    Type(date, GetParam().typed);
    page->cmd_Store_Click();
    EXPECT_EQ(Date(), DateRegisters(QDate(2025, 2, 1)));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Wait([&] {
                  return !date->property("DataModified").toBool() &&
                         date->property("OutputValue").toString() ==
                             gdx::pages::ShowDate(QDateTime(QDate(2025, 2, 1), QTime(0, 0)));
              }),
              hv::forms::WaitResult::Done)
        << date->property("OutputValue").toString().toStdString();
}

// The demonstration's Brask Tank2 at its version 2B8, its display showing two parameters in
// turn.
class RoadBrask : public Road {
protected:
    void SetUp() override {
        Road::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(
            StartModbusGauges({"type=bsk,address=1,unitid=1001,version=2B8"}, {"1.bsk"}));
        Cfg("Tank2", "Modbus", "1", "bsk", "1001", "2B8");
        for (const char* set :
             {"RDU-DefaultWin 3", "RDU-UserWinItems 5", "RDU-ToggleTime 5", "RDU-SingleValItem 2"})
            ASSERT_EQ(modbus->Command(std::string("dev 0 setvalue hreg ") + set), "ok\n") << set;
    }
    std::string Register(const char* tag) {
        return modbus->Command(std::string("dev 0 value hreg ") + tag);
    }
    // The General page of the connected Tank2, its Remote Display tab chosen as a user does:
    // no report of the tab's groups has been taken yet when this returns.
    void ChooseDisplayTab() {
        StartGdx();
        Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
        ASSERT_TRUE(Connect("Tank2")) << testing::PrintToString(Boxes());
        Menu("Mnu_General");
        page = qobject_cast<gdx::pages::Frm_General*>(window->GeneralPage());
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->TabShown(3));
        page->tab_Form->setCurrentIndex(3);
        ASSERT_FALSE(page->Group(gdx::pages::kGnrl30).DataReceived);
    }
    static bool Usable(const QObject* c) { return c->property("EnableControl").toBool(); }
    QPointer<gdx::pages::Frm_General> page;
};

// Until the display mode has been read the display's controls take no input: what they show
// and what a store writes follow the mode. Once it is read, a toggle time typed reaches the
// device, the mode stays as it was and the entry shows the time.
TEST_F(RoadBrask, TheDisplayTabTakesInputOnceItsDisplayModeIsRead) {
    ASSERT_NO_FATAL_FAILURE(ChooseDisplayTab());
    for (const QObject* c : std::initializer_list<const QObject*>{
             page->ctx_chkCustomizeDisplayParameters, page->ctx_lstChooseParameters,
             page->ctx_txtToggleTime})
        EXPECT_FALSE(Usable(c)) << c->objectName().toStdString();

    auto* toggle = page->ctx_txtToggleTime;
    ASSERT_EQ(Wait([&] {
                  return Usable(toggle) && page->Group(gdx::pages::kGnrl31).DataReceived &&
                         toggle->property("DeviceValue").toInt() == 5;
              }),
              hv::forms::WaitResult::Done)
        << toggle->property("DeviceValue").toString().toStdString();
    EXPECT_TRUE(Usable(page->ctx_chkCustomizeDisplayParameters));
    EXPECT_TRUE(Usable(page->ctx_lstChooseParameters));
    QLineEdit* entry = toggle->findChild<QLineEdit*>("txt_TextBox");
    entry->selectAll();
    QTest::keyClicks(entry, "9");
    toggle->s_ForceOutputValueUpdate();
    page->cmd_Store_Click();
    EXPECT_EQ(Register("RDU-ToggleTime"), "ok 9\n");
    EXPECT_EQ(Register("RDU-DefaultWin"), "ok 3\n");
    // The entry and the list show their own registers, not the display mode stored with them.
    EXPECT_EQ(toggle->property("DeviceValue").toInt(), 9);
    EXPECT_EQ(page->ctx_lstChooseParameters->property("DeviceValue").toInt(), 5);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// A toggle time typed and then ruled out by choosing a single parameter still goes with the
// store: nothing typed is dropped.
TEST_F(RoadBrask, AToggleTimeTypedGoesWithTheStoreWhateverTheDisplayShows) {
    ASSERT_NO_FATAL_FAILURE(ChooseDisplayTab());
    auto* toggle = page->ctx_txtToggleTime;
    ASSERT_EQ(Wait([&] {
                  return Usable(toggle) && page->Group(gdx::pages::kGnrl31).DataReceived &&
                         toggle->property("DeviceValue").toInt() == 5;
              }),
              hv::forms::WaitResult::Done);
    QLineEdit* entry = toggle->findChild<QLineEdit*>("txt_TextBox");
    entry->selectAll();
    QTest::keyClicks(entry, "9");
    toggle->s_ForceOutputValueUpdate();
    page->ctx_lstChooseParameters->setProperty("ModifiedValue", 1);
    ASSERT_FALSE(Usable(toggle));
    page->cmd_Store_Click();
    EXPECT_EQ(Register("RDU-ToggleTime"), "ok 9\n");
    EXPECT_EQ(Register("RDU-DefaultWin"), "ok 0\n");
    EXPECT_EQ(Register("RDU-SingleValItem"), "ok 0\n");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// One parameter chosen and stored: from the store on, the list shows that parameter ticked and
// the check box stays ticked, while the device holds the parameter's number in single-value
// mode; a later change at the device shows as its parameter too.
TEST_F(RoadBrask, ASingleParameterStoredShowsAsThatParameter) {
    ASSERT_NO_FATAL_FAILURE(ChooseDisplayTab());
    auto* list = page->ctx_lstChooseParameters;
    ASSERT_EQ(Wait([&] {
                  return Usable(list) && page->Group(gdx::pages::kGnrl31).DataReceived &&
                         list->property("DeviceValue").toInt() == 5;
              }),
              hv::forms::WaitResult::Done);
    auto* rows = list->findChild<QListWidget*>();
    ASSERT_TRUE(rows);
    const auto ticked = [&] {
        QStringList t;
        for (int i = 0; i < rows->count(); ++i)
            if (rows->item(i)->checkState() == Qt::Checked) t << rows->item(i)->text();
        return t.join(",").toStdString();
    };
    ASSERT_EQ(ticked(), "Level,Level Rate");
    rows->item(0)->setCheckState(Qt::Unchecked);  // as the user's click on it
    page->cmd_Store_Click();
    EXPECT_EQ(Register("RDU-DefaultWin"), "ok 0\n");
    EXPECT_EQ(Register("RDU-SingleValItem"), "ok 2\n");
    EXPECT_EQ(ticked(), "Level Rate");
    EXPECT_TRUE(page->ctx_chkCustomizeDisplayParameters->property("CheckBoxValue").toBool());

    ASSERT_EQ(modbus->Command("dev 0 setvalue hreg RDU-SingleValItem 4"), "ok\n");
    EXPECT_EQ(Wait([&] { return ticked() == "Volume"; }), hv::forms::WaitResult::Done) << ticked();
    EXPECT_TRUE(page->ctx_chkCustomizeDisplayParameters->property("CheckBoxValue").toBool());
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// A display mode the device holds, and the entries of the Remote Display tab that then take
// input: the toggle time only while the display shows two or more parameters in turn.
struct DisplayMode {
    const char* name;
    int mode;  // RDU-DefaultWin
    const char* takesInput;
};
void PrintTo(const DisplayMode& m, std::ostream* os) {
    *os << m.name;
}
const DisplayMode kDisplayModes[] = {
    {"OneParameter", 0, "list"},
    {"ParametersInTurn", 3, "list,toggle time"},
};

class RoadBraskModes : public RoadBrask, public ::testing::WithParamInterface<DisplayMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, RoadBraskModes, ::testing::ValuesIn(kDisplayModes),
                         [](const auto& info) { return std::string(info.param.name); });

// The tab shown again after another takes input where it did once the mode was read: showing
// it does not unlock the toggle time of a single parameter, which a store would then take
// without the user being able to type into it again.
TEST_P(RoadBraskModes, TheDisplayTabShownAgainTakesInputWhereTheModeHasIt) {
    ASSERT_EQ(
        modbus->Command("dev 0 setvalue hreg RDU-DefaultWin " + std::to_string(GetParam().mode)),
        "ok\n");
    ASSERT_NO_FATAL_FAILURE(ChooseDisplayTab());
    const QLineEdit* entry = page->ctx_txtToggleTime->findChild<QLineEdit*>("txt_TextBox");
    const auto takesInput = [&] {
        QStringList on;
        if (Usable(page->ctx_lstChooseParameters)) on << "list";
        if (Usable(page->ctx_txtToggleTime) && entry->isEnabled()) on << "toggle time";
        return on.join(",").toStdString();
    };
    ASSERT_EQ(Wait([&] {
                  return page->Group(gdx::pages::kGnrl31).DataReceived &&
                         takesInput() == GetParam().takesInput;
              }),
              hv::forms::WaitResult::Done)
        << takesInput();
    page->tab_Form->setCurrentIndex(2);
    ASSERT_EQ(Wait([&] { return page->Group(gdx::pages::kGnrl20).DataReceived; }),
              hv::forms::WaitResult::Done);
    page->tab_Form->setCurrentIndex(3);
    EXPECT_EQ(takesInput(), GetParam().takesInput);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// A device whose date registers hold no date (all zeros): its tag stores all the same; only a
// date the user changed is tested.
TEST_F(RoadVorn, ADeviceDateThatIsNoDateDoesNotHoldBackTheTag) {
    hart->Command("dev 1 set hreg 7108 0 0");
    ASSERT_NO_FATAL_FAILURE(OpenTagTab());
    Type(page->ctx_txtDeviceTag, "tank9");
    page->cmd_Store_Click();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(page->pic_InvalidDateEntry->isHidden());
    EXPECT_EQ(
        Wait([&] { return page->ctx_txtDeviceTag->property("DeviceValue").toString() == "TANK9"; }),
        hv::forms::WaitResult::Done)
        << page->ctx_txtDeviceTag->property("DeviceValue").toString().toStdString();
    EXPECT_EQ(Date(), "ok 0 0\n");
}

}  // namespace
namespace {

// A transmitter that stopped answering while its General page is open: a Store and a Read say
// so in words with the line and the address, and Retry stores again once it answers.
TEST_F(RoadVorn, ASilentDeviceIsToldOnStoreAndReadAndRetryStores) {
    std::vector<std::string> asked;
    bool retry = false;
    ASSERT_NO_FATAL_FAILURE(OpenTagTab([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        asked.push_back(box->text().toStdString());
        if (retry) hart->Command("dev 1 fault none");
        if (QAbstractButton* b = box->button(retry ? QMessageBox::Retry : QMessageBox::Cancel))
            b->click();
    }));
    // (The device has taken its tag as its name on the connect.)
    const std::string told = gdx::o_ActiveDevice()->LogicalDeviceName() + " does not answer on " +
                             hart->Pty() +
                             " (HART address 1): check the cable, the address and the power, "
                             "then choose Retry.";
    hart->Command("dev 1 fault silent");
    Type(page->ctx_txtDeviceDescriptor, "silent");
    page->cmd_Store_Click();
    EXPECT_EQ(asked, std::vector<std::string>{told});
    // The explorer marks the device that stays on line but does not answer.
    const QString name = QString::fromStdString(gdx::o_ActiveDevice()->LogicalDeviceName());
    ASSERT_TRUE(Node(name));
    EXPECT_EQ(gdx::Frm_DeviceExplorer::Image(Node(name)), "NoAnswerVRN");
    // The list has no Retry: its tip says to try again.
    EXPECT_EQ(Node(name)->toolTip(0).toStdString(),
              told.substr(0, told.size() - std::string("choose Retry.").size()) + "try again.");

    asked.clear();
    page->cmd_Read_Click();
    EXPECT_EQ(Wait([&] { return !asked.empty(); }), hv::forms::WaitResult::Done);
    EXPECT_EQ(asked, std::vector<std::string>{told});

    asked.clear();
    retry = true;
    page->cmd_Store_Click();
    EXPECT_EQ(asked, std::vector<std::string>{told});
    EXPECT_EQ(Wait([&] {
                  return page->ctx_txtDeviceDescriptor->property("DeviceValue").toString() ==
                         "SILENT";
              }),
              hv::forms::WaitResult::Done);
    // Answering again takes the mark away.
    EXPECT_EQ(Wait([&] {
                  return Node(name) && gdx::Frm_DeviceExplorer::Image(Node(name)) == "ConnectedVRN";
              }),
              hv::forms::WaitResult::Done);
}

// A descriptor typed on the General page and the page closed: the question says that Yes
// closes without storing. No keeps the page and the edit; Yes closes it and the device keeps
// its descriptor.
TEST_F(RoadVorn, TheUnstoredChangesQuestionSaysThatYesClosesAndLosesThem) {
    QMessageBox::StandardButton answer = QMessageBox::No;
    ASSERT_NO_FATAL_FAILURE(OpenTagTab([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            if (QAbstractButton* b = box->button(answer)) b->click();
    }));
    const std::string stored = hart->Command("dev 1 get hreg 7110 6");
    Type(page->ctx_txtDeviceDescriptor, "lost");

    page->close();
    ASSERT_EQ(Boxes().size(), 1u);
    const std::string question = Boxes()[0];
    EXPECT_EQ(question, gdx::AppText("APPID_UNSTOREDCHANGES_MSGTEXT"));
    EXPECT_NE(question.find("Yes closes without storing"), std::string::npos) << question;
    ASSERT_TRUE(page);
    EXPECT_TRUE(gdx::binding::Reg(page->ctx_txtDeviceDescriptor).Modified());

    answer = QMessageBox::Yes;
    page->close();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{question, question}));
    EXPECT_EQ(Wait([&] { return !page || !page->isVisible(); }), hv::forms::WaitResult::Done);
    EXPECT_EQ(hart->Command("dev 1 get hreg 7110 6"), stored);
}

// A descriptor too long for the device among changed entries: Store writes the tag and names the
// descriptor with its reason; Undo Edit takes the refusal away, and a Store then says nothing.
TEST_F(RoadVorn, AStoreWithARefusedEntryStoresTheRestAndNamesIt) {
    ASSERT_NO_FATAL_FAILURE(OpenTagTab([](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->accept();
    }));
    const std::string descriptor = hart->Command("dev 1 get hreg 7110 6");
    auto* refused = page->ctx_txtDeviceDescriptor;
    Type(refused, "MUCH TOO LONG A DESCRIPTOR");
    ASSERT_TRUE(refused->InvalidEntry());
    ASSERT_TRUE(gdx::binding::Reg(refused).Refused());
    Type(page->ctx_txtDeviceTag, "tank8");
    page->cmd_Store_Click();
    ASSERT_EQ(Boxes().size(), 1u) << testing::PrintToString(Boxes());
    const std::string told = Boxes()[0];
    EXPECT_EQ(told.rfind(gdx::AppText("APPID_STORE_REFUSEDENTRIES"), 0), 0u) << told;
    // Named as its label names it, with the reason its box gives.
    const std::string why = gdx::binding::Reg(refused).RefusalText();
    EXPECT_FALSE(why.empty());
    EXPECT_NE(told.find("\nDescriptor: " + why), std::string::npos) << told;
    EXPECT_EQ(
        Wait([&] { return page->ctx_txtDeviceTag->property("DeviceValue").toString() == "TANK8"; }),
        hv::forms::WaitResult::Done);
    EXPECT_EQ(hart->Command("dev 1 get hreg 7110 6"), descriptor);

    refused->findChild<QAction*>("mnu_UndoEdit")->trigger();
    EXPECT_FALSE(refused->InvalidEntry());
    EXPECT_FALSE(gdx::binding::Reg(refused).Refused());
    EXPECT_FALSE(gdx::binding::Reg(refused).Modified());
    page->cmd_Store_Click();
    EXPECT_EQ(Boxes().size(), 1u) << testing::PrintToString(Boxes());
    EXPECT_EQ(hart->Command("dev 1 get hreg 7110 6"), descriptor);
}

// Quick Startup Mode ticked on the LCD tab reaches its bit at the device, while an entry of the
// Device Tag tab is refused: that entry holds back no other tab's store.
TEST_F(RoadVorn, QuickStartupModeIsStoredWhateverAnotherTabHolds) {
    hart->Command("dev 1 set hreg 7138 0");
    ASSERT_NO_FATAL_FAILURE(OpenTagTab([](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->accept();
    }));
    Type(page->ctx_txtDeviceDescriptor, "MUCH TOO LONG A DESCRIPTOR");
    ASSERT_TRUE(page->TabShown(4));
    page->tab_Form->setCurrentIndex(4);
    ASSERT_EQ(Wait([&] { return page->Group(gdx::pages::kGnrl32).DataReceived; }),
              hv::forms::WaitResult::Done);
    auto* quick = page->ctx_chkQuickStartupMode;
    ASSERT_TRUE(quick->isVisibleTo(page));
    ASSERT_FALSE(quick->CheckBoxValue());
    quick->findChild<QCheckBox*>()->click();
    ASSERT_TRUE(gdx::binding::Reg(quick).Modified());
    page->cmd_Store_Click();
    EXPECT_EQ(Wait([&] { return hart->Command("dev 1 get hreg 7138 1") == "ok 1\n"; }),
              hv::forms::WaitResult::Done)
        << hart->Command("dev 1 get hreg 7138 1");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Wait([&] { return quick->CheckBoxValue() && !gdx::binding::Reg(quick).Modified(); }),
              hv::forms::WaitResult::Done);
    page->ctx_txtDeviceDescriptor->findChild<QAction*>("mnu_UndoEdit")->trigger();
}

// Off line the demonstration's YSL Tank1 has no display units to show: each row of the Units
// tab's display frame shows the not-available picture where its icon stood, no value, and no
// icon of its own or of its label; a click on the picture says why.
TEST_F(RoadVorn, OffLineTheDisplayUnitsShowTheirPictureAndNoValue) {
    Cfg("Tank1", "HART", "0", "ysl", "662316", "2B8");
    StartGdx();
    QTreeWidgetItem* node = nullptr;
    ASSERT_EQ(Wait([&] { return (node = Node("Tank1")) != nullptr; }), hv::forms::WaitResult::Done);
    ASSERT_TRUE(window->DeviceExplorer()->PrepareDeviceMenu(node));
    ASSERT_FALSE(gdx::o_ActiveDevice() && gdx::o_ActiveDevice()->DeviceState());
    Menu("Mnu_General");
    page = qobject_cast<gdx::pages::Frm_General*>(window->GeneralPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->TabShown(2));
    page->tab_Form->setCurrentIndex(2);
    const struct {
        QWidget* control;
        const char* label;
        QLabel* picture;
    } rows[] = {
        {page->ctx_cboRDULengthUnit, "ctx_lblRDULengthUnit", page->img_RDULengthUnit},
        {page->ctx_cboRDUVelocityUnit, "ctx_lblRDUVelocityUnit", page->img_RDUVelocityUnit},
        {page->ctx_cboRDUVolumeUnit, "ctx_lblRDUVolumeUnit", page->img_RDUVolumeUnit},
        {page->ctx_cboRDUTemperatureUnit, "ctx_lblRDUTemperatureUnit", page->img_RDUTempUnit},
        {page->ctx_txtRDUStatus, nullptr, page->img_RDUStatus}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.control->objectName().toStdString());
        EXPECT_TRUE(r.picture->isVisibleTo(page));
        EXPECT_FALSE(r.picture->pixmap().isNull());
        EXPECT_FALSE(r.control->findChild<QLabel*>("img_State")->isVisibleTo(page));
        if (auto* list = r.control->findChild<QComboBox*>("cbo_ComboBox")) {
            EXPECT_EQ(list->currentText(), "");
        }
        if (auto* entry = r.control->findChild<QLineEdit*>("txt_TextBox")) {
            EXPECT_EQ(entry->text(), "");
        }
        if (r.label) {
            const QWidget* label = page->findChild<QWidget*>(r.label);
            EXPECT_FALSE(label->findChild<QLabel*>("img_State")->isVisibleTo(page));
        }
    }
    QTest::mouseClick(page->img_RDULengthUnit, Qt::LeftButton);
    ASSERT_EQ(Wait([&] { return !Boxes().empty(); }), hv::forms::WaitResult::Done);
    EXPECT_EQ(Boxes().back(), gdx::AppText("MSG_COMMON_DATANOTAVAILABLE") + "\r\n");
}

}  // namespace
