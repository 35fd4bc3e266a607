// The display rules of the General page: the toggle time and the parameter list follow the
// customize box, the number of chosen parameters and the connected display; an on-line YSL
// without display marks its display-unit controls.
#include <QListWidget>

#include <cstdio>
#include <sstream>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/listbox.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/core/units.h"
#include "gdx/pages/tests/general_fixture.h"

namespace {

using gdx_pages_test::GeneralPage;

// These are object names, looked up with findChild; a name the page does not have stops the test
// that uses the list.
constexpr const char* kDisplayUnitControls[] = {
    "ctx_txtRDUStatus",       "ctx_cboRDULengthUnit",      "ctx_lblRDULengthUnit",
    "ctx_cboRDUVelocityUnit", "ctx_lblRDUVelocityUnit",    "ctx_cboRDUVolumeUnit",
    "ctx_lblRDUVolumeUnit",   "ctx_cboRDUTemperatureUnit", "ctx_lblRDUTemperatureUnit"};

// Reads the control's own EnableControl property, not QWidget's enabled state. The name must exist
// on the page, since the found object is used directly.
bool Enabled(const QObject* page, const char* name) {
    return page->findChild<QObject*>(name)->property("EnableControl").toBool();
}

TEST_F(GeneralPage, TheToggleTimeNeedsTheCustomizedListTwoParametersAndADisplay) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetDisplayConnected(true);
    Open();
    // The bound control wraps a QListWidget; the test fills that inner list itself instead of
    // relying on the device's description.
    auto* list = page->ctx_lstChooseParameters->findChild<QListWidget*>();
    ASSERT_TRUE(list);
    list->clear();
    // Three parameters of bits 0 to 2, as the binding lists a bit field's entries.
    int bit = 0;
    for (const char* text : {"Level", "Distance", "Volume"}) {
        auto* item = new QListWidgetItem(text, list);
        // The bit number kept under UserRole links an item to the chosen mask: a mask of 5 has
        // bits 0 and 2 and so means Level and Volume.
        item->setData(Qt::UserRole, bit++);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The box's value as the binding gives it: every bit set ticks it.
    const auto tick = [&](bool on) {
        // -1 has all bits set in two's complement, so the box ticks whatever bit it stands for; 0
        // clears it.
        page->ctx_chkCustomizeDisplayParameters->setProperty("ModifiedValue", on ? -1 : 0);
    };
    tick(true);
    ASSERT_TRUE(page->ctx_chkCustomizeDisplayParameters->property("CheckBoxValue").toBool());
    EXPECT_TRUE(Enabled(page, "ctx_lstChooseParameters"));
    EXPECT_TRUE(Enabled(page, "ctx_lblChooseParameters"));
    struct Case {
        int chosen;  // bits of the checked parameters
        bool toggle;
    };
    // The number of set bits decides, not the size of the mask. 1 and 4 are one parameter each and
    // leave the toggle time off; 5 is two and 7 is three, which turn it on.
    for (const Case c : {Case{1, false}, Case{5, true}, Case{4, false}, Case{7, true}}) {
        page->ctx_lstChooseParameters->setProperty("ModifiedValue", c.chosen);
        EXPECT_EQ(Enabled(page, "ctx_txtToggleTime"), c.toggle) << c.chosen;
        EXPECT_EQ(Enabled(page, "ctx_lblToggleTime"), c.toggle) << c.chosen;
    }

    tick(false);
    for (const char* name : {"ctx_lstChooseParameters", "ctx_lblChooseParameters",
                             "ctx_txtToggleTime", "ctx_lblToggleTime"})
        EXPECT_FALSE(Enabled(page, name)) << name;

    // Without a display nothing of it is offered, whatever is ticked and chosen.
    d->SetDisplayConnected(false);
    tick(true);
    // 3 is two parameters, enough for the toggle time if a display were there, so the missing
    // display alone keeps the controls off.
    page->ctx_lstChooseParameters->setProperty("ModifiedValue", 3);
    for (const char* name : {"ctx_lstChooseParameters", "ctx_lblChooseParameters",
                             "ctx_txtToggleTime", "ctx_lblToggleTime"})
        EXPECT_FALSE(Enabled(page, name)) << name;
}

TEST_F(GeneralPage, AnOnLineYslWithoutDisplayMarksItsDisplayUnits) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    const QString message =
        QString::fromStdString(gdx::AppText("APPID_FRMGEN_DISPUNITS_MSG_DISPLAYNOTCONNECTED"));
    struct Case {
        bool online, display, marked;
    };
    // Off line without a display must stay unmarked: whether a display is there matters for a
    // connected device.
    for (const Case c :
         {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(std::string(c.online ? "on line" : "off line") +
                     (c.display ? " with display" : " without display"));
        // The page of the previous case goes before the device state changes, so each case judges
        // a page opened under its own state.
        if (page) delete page.data();
        d->SetDeviceState(c.online);
        d->SetDisplayConnected(c.display);
        Open();
        for (const char* name : kDisplayUnitControls) {
            const QObject* control = page->findChild<QObject*>(name);
            ASSERT_TRUE(control) << name;
            // Compared with c.marked, so the message must be absent in the unmarked cases as well
            // as present in the marked one.
            EXPECT_EQ(control->property("MsgDeviceTagNotFound").toString() == message, c.marked)
                << name;
            if (c.marked) {
                EXPECT_TRUE(control->property("DeviceTagNotFound").toBool()) << name;
            }
        }
    }
}

}  // namespace

namespace {

// An off-line fieldbus Vorn of version 2K0 whose LCD shows the percent of a range.
constexpr const char* kPercentDescription =
    "[VERSION]\nfileversion=vrn2k0\n\n[IREG]\nIReg_Num=0\n\n[HREG]\n"
    "HREG_Entry0=0,SipAux-FFPercVariable,300,ENUM,%d,0,20,,SipAux-FFPercVariable\n"
    "HREG_Entry1=0,SipAux-UpperFFPercRange,302,FLOAT,12.5,0,100000,,\n"
    "HREG_Entry2=0,SipAux-LowerFFPercRange,304,FLOAT,2.5,0,100000,,\n"
    "HREG_Entry3=0,RDU-LcdToggleVar,306,Bitfield,%d,,,,RDU-LcdToggleVar\n"
    "HReg_Num=4\n\n"
    "[HREG_ENUM:SipAux-FFPercVariable]\nENUM_Entry0=Level,0\nENUM_Entry1=Distance,1\n"
    "ENUM_Entry2=Volume,4\nENUM_Entry3=Interface level,9\nENUM_Entry4=Interface distance,10\n"
    "ENUM_Entry5=Temperature,5\nENUM_Entry6=Other,7\n\n"
    "[HREG_Bitfield:RDU-LcdToggleVar]\nBitfield_Entry0=Level,0\n"
    "Bitfield_Entry1=Percent_of_Range,3\n";

// Runs the General page off line on a small description written by the test. Start chooses the
// percent variable and the LCD items the device holds; the tests then work on the fifth tab.
class PercentOfRange : public gdx_test::Model {
protected:
    void SetUp() override {
        gdx::test::MakeApplication();
        Model::SetUp();
    }
    // The page goes first, then the active device it was opened on, and the base fixture last.
    void TearDown() override {
        if (page) delete page.data();
        gdx::o_ActiveDevice().reset();
        Model::TearDown();
    }
    // The default 8 is bit 3, Percent_of_Range in the description's bit field, so the LCD shows
    // the percentage unless a test says otherwise.
    void Start(int variable, int lcdItems = 8) {
        char text[2048];
        // The two %d take the values in this order: the default of SipAux-FFPercVariable, then
        // that of RDU-LcdToggleVar. The text is a format string, so a literal percent sign added
        // to it would have to be doubled.
        std::snprintf(text, sizeof text, kPercentDescription, variable, lcdItems);
        // The stream is a temporary and closes at the end of the statement, so the description is
        // complete on disk before LoadActive runs.
        std::ofstream(ini / "vrn2K0.ini", std::ios::binary) << text;
        ASSERT_NO_FATAL_FAILURE(LoadActive({u"FF", u"0", u"Tank1", u"vrn", u"2K0", false, 0}, d));
        page = new gdx::pages::Frm_General;
        page->Form_Load();
        page->show();
        // An off-line tab is read when it is first shown, so the change of tab fills the range
        // fields; the check below makes sure it did.
        page->tab_Form->setCurrentIndex(4);
        ASSERT_TRUE(page->Tab(4).Read);
    }
    // The number as the box shows it, in the presentation unit, while d_UpperDeviceValue and
    // d_LowerDeviceValue keep the values as read.
    double Range(hv::widgetpack::ctx_GDXTextBox* box) {
        return box->property("OutputValue").toDouble();
    }
    bool Bold() const { return page->cbo_InputVar->font().bold(); }
    std::shared_ptr<gdx::cls_VIDevice> d;
    QPointer<gdx::pages::Frm_General> page;
};

TEST_F(PercentOfRange, AnotherVariableAsksForNewRangeValuesAndTheOwnOneBringsTheReadOnesBack) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    QComboBox* list = page->cbo_InputVar;
    ASSERT_EQ(list->count(), 5);  // the catch-all item only while the device has no listed value
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_DOUBLE_EQ(page->d_UpperDeviceValue, 12.5);
    EXPECT_DOUBLE_EQ(page->d_LowerDeviceValue, 2.5);

    list->setCurrentIndex(2);  // volume: the device value 4, not the position
    EXPECT_EQ(page->ctx_cboInputVariable->property("OutputValue").toInt(), 4);
    EXPECT_TRUE(page->ctx_cboInputVariable->property("DataModified").toBool());
    EXPECT_TRUE(Bold());
    EXPECT_TRUE(gdx::pages::IsMarkedModified(list));
    // The limits read belong to the variable the device holds. They mean nothing for another one,
    // so both boxes go to 0 until new ones are typed.
    EXPECT_DOUBLE_EQ(Range(page->ctx_txtUpper), 0);
    EXPECT_DOUBLE_EQ(Range(page->ctx_txtLower), 0);
    // A volume's range has the volume unit; no unit for a variable without one.
    EXPECT_EQ(page->ctx_txtUpper->property("UnitType").toInt(), 3);
    // Set on the bound control and not through the list, which shows that the range boxes' unit
    // follows the control's value however it was changed.
    page->ctx_cboInputVariable->setProperty("ModifiedValue", 5);
    EXPECT_EQ(page->ctx_txtUpper->property("UnitType").toInt(), 11);
    EXPECT_EQ(page->ctx_txtLower->property("OutputUnit").toInt(), 52);

    // Position 0 is the variable the device holds, so choosing it undoes the edit: the marks go
    // and the limits read come back.
    list->setCurrentIndex(0);
    EXPECT_FALSE(Bold());
    EXPECT_FALSE(gdx::pages::IsMarkedModified(list));
    EXPECT_FALSE(page->ctx_cboInputVariable->property("DataModified").toBool());
    EXPECT_EQ(page->ctx_txtUpper->property("UnitType").toInt(), 0);
    // The range as read, in metres, shown in the presentation unit of lengths.
    const double f =
        gdx::gfd_GetUnitFactor(0, 1, page->ctx_txtUpper->property("OutputUnit").toInt());
    EXPECT_NEAR(Range(page->ctx_txtUpper), 12.5 * f, 1e-6);
    EXPECT_NEAR(Range(page->ctx_txtLower), 2.5 * f, 1e-6);
    // Limits put back are not edits; left marked as modified, they would pass for typed values.
    EXPECT_FALSE(page->ctx_txtUpper->property("DataModified").toBool());
    EXPECT_FALSE(page->ctx_txtLower->property("DataModified").toBool());
}

TEST_F(PercentOfRange, AVariableTheListDoesNotOfferKeepsTheCatchAllItemUntilAnotherIsChosen) {
    // 7 is in the register's enumeration but not among the five variables the list offers, so the
    // page adds a sixth item for it at position 5.
    ASSERT_NO_FATAL_FAILURE(Start(7));
    QComboBox* list = page->cbo_InputVar;
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->currentIndex(), 5);
    // Showing the catch-all item must not count as a choice by the user.
    EXPECT_FALSE(page->ctx_cboInputVariable->property("DataModified").toBool());
    list->setCurrentIndex(1);
    // The extra item goes as soon as a listed variable is chosen, and position 1 gives the device
    // value 1.
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(page->ctx_cboInputVariable->property("OutputValue").toInt(), 1);
}

// The mask is tested for bit 3: 8 has it alone, 9 has it with bit 0, and 1 lacks it. The last case
// has the bit again but no display, so both conditions are needed.
TEST_F(PercentOfRange, TheRangeIsOfferedOnlyWhileTheLcdShowsItAndADisplayIsConnected) {
    ASSERT_NO_FATAL_FAILURE(Start(0, 8));
    struct Case {
        int items;
        bool display, on;
    };
    for (const Case c :
         {Case{8, true, true}, Case{9, true, true}, Case{1, true, false}, Case{8, false, false}}) {
        d->SetDisplayConnected(c.display);
        page->ctx_lstLCDItems->setProperty("ModifiedValue", c.items);
        EXPECT_EQ(page->fm_Percentage->isEnabled(), c.on) << c.items << " " << c.display;
        EXPECT_EQ(page->ctx_txtUpper->property("EnableControl").toBool(), c.on);
        EXPECT_EQ(page->ctx_cboInputVariable->property("EnableControl").toBool(), c.on);
    }
}

// The range is entered in the presentation unit of lengths and reaches the device in metres.
TEST_F(PercentOfRange, AStoredRangeGoesToTheDeviceInMetres) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    // The unit comes from the settings here, because the typed text is taken in the presentation
    // unit.
    const double f = gdx::gfd_GetUnitFactor(0, 1, gdx::Ctx().o_AppSettings->LengthUnit());
    // With a factor of 0 both typed limits would be 0 and the test would say nothing about the
    // conversion.
    ASSERT_GT(f, 0);
    // 30 metres written in the shown unit, about 98.43 in feet, must come back as 30 in the stored
    // file.
    gdx_pages_test::TypeInto(page->ctx_txtUpper, QString::number(30 * f));
    gdx_pages_test::TypeInto(page->ctx_txtLower, QString::number(5 * f));
    ASSERT_TRUE(page->ctx_txtUpper->property("DataModified").toBool());
    page->cmd_Store_Click();
    EXPECT_TRUE(boxes.empty());
    // Off line the store goes to the tank's configuration file, and its NEW section holds the
    // values kept for the device.
    std::istringstream lines(
        gdx_test::Section(gdx_test::ReadAll(cfg / "Plant" / "Tank1.cfg"), "NEW"));
    std::vector<std::string> values;
    for (std::string line; std::getline(lines, line);) {
        // getline splits at the line feed and leaves the carriage return of a CRLF ending, which
        // would break the comparison.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) values.push_back(line);
    }
    // The whole section is compared, so the order counts, upper before lower, and an unchanged
    // register such as SipAux-FFPercVariable must not be written along.
    EXPECT_EQ(values, (std::vector<std::string>{"SipAux-UpperFFPercRange=30.000000",
                                                "SipAux-LowerFFPercRange=5.000000"}));
}

}  // namespace
