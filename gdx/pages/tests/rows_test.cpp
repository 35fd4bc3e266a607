// A page's table of rows: what each kind builds, where it goes and how a faulty table fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/rows.h"

namespace {

namespace w = hv::widgetpack;
using gdx::pages::BuildRows;
using gdx::pages::Child;
using gdx::pages::Ctl;
using gdx::pages::kRowInput;
using gdx::pages::kRowStacked;
using gdx::pages::PageRow;

// The tests hand BuildRows a throwaway tab, a layout and a table of rows, then check the outcome
// through the pointers given as `into`, through Child by object name, and through Qt properties
// and layout positions. No device is loaded here, so what is checked follows from the table alone;
// PageTabs below adds the device model.
class PageRows : public ::testing::Test {
protected:
    // Qt needs a QApplication before the first QWidget is constructed, and each test body starts
    // by constructing one, so the application has to be made here.
    void SetUp() override { gdx::test::MakeApplication(); }
};

TEST_F(PageRows, BuildEachKindWithItsRegisterIntoItsFrameAndMember) {
    // The tab on the stack is the ancestor of what BuildRows makes, so its destructor deletes
    // those widgets. The raw pointers below are therefore good only until the test body ends.
    QWidget tab;
    tab.setObjectName("tab");
    auto* form = new QFormLayout(&tab);
    // The pointers start as null so that the assertion after the build proves BuildRows wrote to
    // each `into` it was given.
    QGroupBox* frame = nullptr;
    w::ctx_GDXTextBox* height = nullptr;
    w::ctx_GDXLabel* heightLabel = nullptr;
    w::ctx_GDXCheckBox* foam = nullptr;
    w::ctx_GDXOptionButton* option = nullptr;
    QPushButton* advanced = nullptr;
    // The frame's row stands before the height row that names it in `in`; a row naming a frame
    // that comes later makes the build throw. The hidden combo has no `into`, so it is looked up
    // by name afterwards.
    const auto built = BuildRows(
        &tab, form,
        {{.name = "fm_Geometry", .kind = Ctl::Frame, .key = "APPID_COMMON_UNITS", .into = frame},
         {.name = "ctx_txtTankHeight",
          .kind = Ctl::Number,
          .tag = "Sip-TankHeight",
          .families = "YSL,BSK",
          .versions = "2B0,2B0",
          .label = "ctx_lblTankHeight",
          .in = "fm_Geometry",
          .unitType = 0,
          .min = 0.0,
          .into = height,
          .labelInto = heightLabel},
         {.name = "ctx_chkFoam", .kind = Ctl::Check, .tag = "Sip-Env", .bit = 3, .into = foam},
         {.name = "ctx_optMode",
          .kind = Ctl::Option,
          .tag = "Sip-Mode",
          .value = 2,
          .into = option},
         {.name = "ctx_cboHidden",
          .kind = Ctl::Combo,
          .tag = "Sip-X",
          .flags = gdx::pages::kRowHidden},
         {.name = "cmd_Advanced",
          .kind = Ctl::Button,
          .label = "lbl_Advanced",
          .caption = "APPID_COMMON_UNITS",
          .into = advanced}});
    // The result has one entry per row and not per widget: the height and button rows each make a
    // label as well, yet six rows give 6.
    ASSERT_EQ(built.size(), 6u);
    ASSERT_TRUE(frame && height && foam && option && advanced);
    // A row with `in` becomes a child of the frame itself, not of the tab, so hiding or disabling
    // the frame takes the entry with it.
    EXPECT_EQ(height->parentWidget(), frame);
    EXPECT_EQ(height->property("DeviceTag").toString(), "Sip-TankHeight");
    EXPECT_EQ(height->property("DeviceTypeSupported").toString(), "YSL,BSK");
    EXPECT_EQ(height->property("DeviceMinVersionSupported").toString(), "2B0,2B0");
    EXPECT_EQ(height->property("EntryType").toInt(), w::ctx_GDXTextBox::Numeric);
    EXPECT_EQ(height->property("MinValue").toDouble(), 0.0);
    auto* label = Child<w::ctx_GDXLabel>(&tab, "ctx_lblTankHeight");
    // The height row has one `tag`, and the label made from its `label` name carries the same
    // register as the entry.
    EXPECT_EQ(label->property("DeviceTag").toString(), "Sip-TankHeight");
    // The unchecked cast relies on a frame row without a layout flag getting a form layout. With
    // kRowColumn or kRowStacked the frame has a QVBoxLayout and this cast would be wrong.
    auto* frameForm = static_cast<QFormLayout*>(frame->layout());
    EXPECT_EQ(frameForm->labelForField(height), label);
    EXPECT_EQ(heightLabel, label);
    // The bit is kept as an index and not as a mask: `.bit = 3` reads back as 3, not 8.
    EXPECT_EQ(foam->BitFieldEntryIndex(), 3);
    EXPECT_EQ(option->EnumEntryValue(), 2);
    EXPECT_TRUE(Child<w::ctx_GDXComboBox>(&tab, "ctx_cboHidden")->isHidden());
    // kRowHidden builds the control but leaves it out of the layout. It can still be found by
    // name, while indexOf gives -1 because the form does not manage it.
    EXPECT_EQ(form->indexOf(Child<QWidget>(&tab, "ctx_cboHidden")), -1);
    // The cast gives null both when the button has no label and when the label is not a QLabel, so
    // one check covers both cases.
    EXPECT_TRUE(qobject_cast<QLabel*>(form->labelForField(advanced)));
}

TEST_F(PageRows, InputRowsReadTheInputRegisterAndAFrameOfItsOwnLayoutPlacesNothing) {
    QWidget tab;
    auto* form = new QFormLayout(&tab);
    QGroupBox* grid = nullptr;
    w::ctx_GDXCheckBox* done = nullptr;
    w::ctx_GDXTextBox* used = nullptr;
    w::ctx_GDXLabel* alarm = nullptr;
    BuildRows(&tab, form,
              {{.name = "fm_Grid",
                .kind = Ctl::Frame,
                .key = "APPID_COMMON_UNITS",
                .flags = gdx::pages::kRowOwnLayout,
                .into = grid},
               {.name = "ctx_chkDone",
                .kind = Ctl::Check,
                .tag = "SysInfo-CfgDone.Done",
                .in = "fm_Grid",
                .flags = gdx::pages::kRowInput,
                .into = done},
               {.name = "ctx_txtUsed",
                .kind = Ctl::Number,
                .tag = "SysInfo-Used",
                .label = "ctx_lblUsed",
                .in = "fm_Grid",
                .unit = 0,  // millimetres: a unit of code 0 is still a unit
                .unitCaption = "mV",
                .flags = gdx::pages::kRowInput,
                .into = used},
               {.name = "ctx_lblAlarm",
                .kind = Ctl::Label,
                .tag = "Sip-Alarm",
                .key = "APPID_COMMON_UNITS",
                .into = alarm}});
    ASSERT_TRUE(grid && done && used && alarm);
    // With kRowOwnLayout the builder sets no layout on the frame and only parents the rows to it.
    // The code that uses such a frame has to place its children itself.
    EXPECT_EQ(grid->layout(), nullptr);
    EXPECT_EQ(done->parentWidget(), grid);
    // RegisterType is 1 for a row with kRowInput and 0 for a row without it, as the alarm label
    // below shows.
    EXPECT_EQ(done->property("RegisterType").toInt(), 1);
    EXPECT_EQ(used->property("RegisterType").toInt(), 1);
    EXPECT_EQ(Child<w::ctx_GDXLabel>(&tab, "ctx_lblUsed")->property("RegisterType").toInt(), 1);
    EXPECT_EQ(used->property("UnitLabelCaption").toString(), "mV");
    // The row's single `unit` code is written to all three unit properties, so the entry starts
    // with the same unit for the device, the output and the default.
    for (const char* unit : {"DeviceUnit", "OutputUnit", "DefaultUnit"})
        EXPECT_EQ(used->property(unit).toInt(), 0) << unit;
    // A label row's text key goes into the Tag property, apart from the register, which goes into
    // DeviceTag. Mixing up the two names would look up a register by a text key.
    EXPECT_EQ(alarm->property("Tag").toString(), "APPID_COMMON_UNITS");
    EXPECT_EQ(alarm->property("RegisterType").toInt(), 0);
    // The frame and the label went into the tab's form, the frame's rows nowhere.
    EXPECT_EQ(form->rowCount(), 2);
}

TEST_F(PageRows, AColumnFrameStacksItsRowsWithEachLabelLeftOfItsControl) {
    QWidget tab;
    QGroupBox* column = nullptr;
    w::ctx_GDXCheckBox* check = nullptr;
    w::ctx_GDXTextBox* offset = nullptr;
    w::ctx_GDXLabel* label = nullptr;
    BuildRows(
        &tab, new QFormLayout(&tab),
        {{.name = "fm_Column", .kind = Ctl::Frame, .flags = gdx::pages::kRowColumn, .into = column},
         {.name = "ctx_chkA", .kind = Ctl::Check, .tag = "A", .in = "fm_Column", .into = check},
         {.name = "ctx_txtB",
          .kind = Ctl::Number,
          .tag = "B",
          .label = "ctx_lblB",
          .in = "fm_Column",
          .into = offset,
          .labelInto = label}});
    auto* stack = qobject_cast<QVBoxLayout*>(column->layout());
    ASSERT_TRUE(stack);
    // Three widgets make two items: the check box stands in the stack directly, while the offset
    // and its label share one nested horizontal line that counts once.
    ASSERT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->itemAt(0)->widget(), check);
    auto* line = qobject_cast<QHBoxLayout*>(stack->itemAt(1)->layout());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->itemAt(0)->widget(), label);
    EXPECT_EQ(line->itemAt(1)->widget(), offset);
}

TEST_F(PageRows, AFaultyTableFailsWhenBuiltAndAMissingChildIsError438) {
    QWidget tab;
    tab.setObjectName("tab");
    auto* form = new QFormLayout(&tab);
    w::ctx_GDXComboBox* wrong = nullptr;
    // A text row builds a text box, but `into` points to a combo box pointer. The mismatch throws
    // while the table is being built, so a wrong member type shows up at once and not at its first
    // use.
    EXPECT_THROW(
        BuildRows(&tab, form, {{.name = "ctx_txtX", .kind = Ctl::Text, .tag = "T", .into = wrong}}),
        std::logic_error);
    // Rows are taken in table order, so `fm_Later` does not exist yet when `ctx_txtY` asks for it.
    // Declaring the frame further down does not help.
    EXPECT_THROW(BuildRows(&tab, form,
                           {{.name = "ctx_txtY", .kind = Ctl::Text, .tag = "T", .in = "fm_Later"},
                            {.name = "fm_Later", .kind = Ctl::Frame}}),
                 std::logic_error);
    // The error is caught by hand, as EXPECT_THROW would check the type alone and the number and
    // text matter here too.
    try {
        Child<QWidget>(&tab, "ctx_txtMissing");
        // ADD_FAILURE records the failure without throwing, so the handler below cannot mistake it
        // for the expected error.
        ADD_FAILURE() << "no error for a missing child";
    } catch (const gdx::GdxError& e) {
        EXPECT_EQ(e.Number(), 438);
        // The text names the parent and the child joined by a dot; the `tab` part is the object
        // name set at the start of the test.
        EXPECT_NE(std::string(e.what()).find("tab.ctx_txtMissing"), std::string::npos);
    }
}

TEST_F(PageRows, BesideRowsShareALineAndAnInputRowReadsItsLabelFromTheInputRegisters) {
    QWidget tab;
    auto* form = new QFormLayout(&tab);
    w::ctx_GDXTextBox* current = nullptr;
    w::ctx_GDXLabel* currentLabel = nullptr;
    w::ctx_GDXImage* status = nullptr;
    // kRowBeside puts the status image on the line of the row before it, so the order of these two
    // rows matters. The combo has no such flag and starts a new line.
    BuildRows(&tab, form,
              {{.name = "ctx_txtCurrent",
                .kind = Ctl::Number,
                .tag = "AOutInfo-Current",
                .label = "ctx_lblCurrent",
                .flags = gdx::pages::kRowInput,
                .into = current,
                .labelInto = currentLabel},
               {.name = "ctx_imgStatus",
                .kind = Ctl::Image,
                .tag = "AOutInfo-Status",
                .flags = gdx::pages::kRowInput | gdx::pages::kRowBeside,
                .into = status},
               {.name = "ctx_cboNext", .kind = Ctl::Combo, .tag = "Sip-Next"}});
    ASSERT_TRUE(current && currentLabel && status);
    EXPECT_EQ(currentLabel->objectName(), "ctx_lblCurrent");
    for (QObject* c : {static_cast<QObject*>(current), static_cast<QObject*>(currentLabel),
                       static_cast<QObject*>(status)})
        EXPECT_EQ(c->property("RegisterType").toInt(), 1) << c->objectName().toStdString();
    // One labelled line holds the entry and its status; the next row has its own line.
    ASSERT_EQ(form->rowCount(), 2);
    // The field of the first form row is a nested layout and not a widget, because two controls
    // share it. The label is therefore looked up by that layout and not by the entry.
    auto* line = qobject_cast<QHBoxLayout*>(form->itemAt(0, QFormLayout::FieldRole)->layout());
    ASSERT_TRUE(line);
    EXPECT_EQ(form->labelForField(line), currentLabel);
    EXPECT_EQ(line->indexOf(current), 0);
    EXPECT_EQ(line->indexOf(status), 1);
    // A row without a label takes both columns of the form, so the item is found under
    // SpanningRole; asking for FieldRole states a different placement.
    EXPECT_EQ(form->itemAt(1, QFormLayout::SpanningRole)->widget(),
              Child<QWidget>(&tab, "ctx_cboNext"));
}

TEST_F(PageRows, MillimetresEntriesShownLaterRowsAndDeclaredLabels) {
    QWidget tab;
    tab.setObjectName("tab");
    auto* form = new QFormLayout(&tab);
    w::ctx_GDXTextBox* height = nullptr;
    w::ctx_GDXTextBox* plain = nullptr;
    w::ctx_GDXLabel* range = nullptr;
    w::ctx_GDXComboBox* source = nullptr;
    QLineEdit* shown = nullptr;
    QPushButton* later = nullptr;
    // The range label is declared ahead of the combo that names it as its `label`. It has
    // kRowUnplaced so that its own row does not place it, and the combo's row does.
    BuildRows(
        &tab, form,
        {{.name = "ctx_txtHeight",
          .kind = Ctl::Number,
          .tag = "H",
          .unit = 0,
          .unitType = 0,
          .into = height},
         {.name = "ctx_txtPlain", .kind = Ctl::Number, .tag = "P", .into = plain},
         {.name = "ctx_lblRange",
          .kind = Ctl::Label,
          .key = "APPID_COMMON_UNITS",
          .flags = gdx::pages::kRowUnplaced,
          .into = range},
         {.name = "ctx_cboSource",
          .kind = Ctl::Combo,
          .tag = "Src",
          .families = "YSL",
          .label = "ctx_lblRange",
          .into = source},
         {.name = "txt_Type", .kind = Ctl::Entry, .flags = gdx::pages::kRowReadOnly, .into = shown},
         {.name = "cmd_Later",
          .kind = Ctl::Button,
          .flags = gdx::pages::kRowShownLater,
          .into = later}});
    // Millimetres are unit 0: an entry declared in them converts from them.
    EXPECT_EQ(height->property("DeviceUnit").toInt(), 0);
    EXPECT_EQ(height->property("OutputUnit").toInt(), 0);
    // Without a unit the entry keeps its own default.
    w::ctx_GDXTextBox fresh;
    // The comparison entry needs its initial properties set before it is read. Comparing with it,
    // and not with a written number, keeps the test valid if the control's default changes.
    fresh.InitProperties();
    EXPECT_EQ(plain->property("DeviceUnit"), fresh.property("DeviceUnit"));
    // The declared label goes beside its control with its own register and text key, and no
    // second label of that name is made.
    EXPECT_EQ(form->labelForField(source), range);
    EXPECT_EQ(range->property("DeviceTag").toString(), "");
    EXPECT_EQ(range->property("Tag").toString(), "APPID_COMMON_UNITS");
    EXPECT_EQ(tab.findChildren<w::ctx_GDXLabel*>("ctx_lblRange").size(), 1);
    EXPECT_TRUE(shown->isReadOnly());
    // Placed, and hidden until shown.
    EXPECT_NE(form->indexOf(later), -1);
    // Unlike kRowHidden, which leaves the control out of the form, kRowShownLater keeps its place
    // there, so showing the button later needs no new layout work.
    EXPECT_TRUE(later->isHidden());
}

TEST_F(PageRows, APanelIsAPlainContainerOfItsRows) {
    QWidget tab;
    auto* form = new QFormLayout(&tab);
    BuildRows(&tab, form,
              {{.name = "pic_Surface", .kind = Ctl::Frame, .flags = gdx::pages::kRowPanel},
               {.name = "lbl_Surface",
                .kind = Ctl::Caption,
                .key = "APPID_COMMON_UNITS",
                .in = "pic_Surface"}});
    auto* panel = Child<QFrame>(&tab, "pic_Surface");
    // Without kRowPanel a frame row gives a QGroupBox. A panel is a bare QFrame, so an `into` or
    // cast that expects a group box does not fit it.
    EXPECT_FALSE(qobject_cast<QGroupBox*>(panel));
    EXPECT_EQ(panel->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(Child<QLabel>(&tab, "lbl_Surface")->parentWidget(), panel);
    EXPECT_EQ(form->itemAt(0, QFormLayout::SpanningRole)->widget(), panel);
}

// A stacked frame and a tab without a form layout take each label above its control, and a
// bound label may ask for other versions than its control.
TEST_F(PageRows, StackedFramesAndBoxLayoutsTakeTheLabelAboveItsControl) {
    QWidget tab;
    auto* box = new QVBoxLayout(&tab);
    QGroupBox* frame = nullptr;
    w::ctx_GDXComboBox* unit = nullptr;
    w::ctx_GDXTextBox* status = nullptr;
    // BuildRows is given a box layout here, which has no label column, so a label and its control
    // become two separate items, one after the other.
    BuildRows(&tab, box,
              {{.name = "fm_Units", .kind = Ctl::Frame, .flags = kRowStacked, .into = frame},
               {.name = "ctx_cboUnit",
                .kind = Ctl::Combo,
                .tag = "RDU-LenUnit",
                .versions = "2B0,2B0,,",
                .label = "ctx_lblUnit",
                .labelVersions = "2B0,2B0,0C2,",
                .in = "fm_Units",
                .into = unit},
               {.name = "ctx_txtStatus",
                .kind = Ctl::Text,
                .tag = "DevInfo-DeviceHWConfig",
                .label = "lbl_Status",
                .caption = "APPID_COMMON_UNITS",
                .into = status}});
    ASSERT_TRUE(frame && unit && status);
    auto* stack = qobject_cast<QVBoxLayout*>(frame->layout());
    ASSERT_TRUE(stack);
    auto* label = Child<w::ctx_GDXLabel>(&tab, "ctx_lblUnit");
    EXPECT_EQ(stack->indexOf(label), 0);
    EXPECT_EQ(stack->indexOf(unit), 1);
    // The lists differ in the third place: 0C2 for the label, nothing for the combo. Without
    // `labelVersions` of its own the label could not differ from its control.
    EXPECT_EQ(label->property("DeviceMinVersionSupported").toString(), "2B0,2B0,0C2,");
    EXPECT_EQ(unit->property("DeviceMinVersionSupported").toString(), "2B0,2B0,,");
    EXPECT_EQ(box->indexOf(frame), 0);
    // Two rows fill three places in the tab's layout: the frame at 0, the status label at 1 and
    // the status entry at 2. The combo and its label count only inside the frame.
    EXPECT_EQ(box->indexOf(Child<QLabel>(&tab, "lbl_Status")), 1);
    EXPECT_EQ(box->indexOf(status), 2);
}

// Adds the device model to the widget set-up, for tests whose page works on a loaded device.
class PageTabs : public gdx_test::Model {
protected:
    void SetUp() override {
        gdx::test::MakeApplication();
        Model::SetUp();
    }
    void TearDown() override {
        // The active device is a shared pointer that outlives the test. It is released before the
        // model is torn down, so that it neither holds the device past that point nor carries it
        // into the next test.
        gdx::o_ActiveDevice().reset();
        Model::TearDown();
    }
};

// A page of one tab built from rows, with the frame's default lists open to the test.
class RowsPage : public gdx::pages::DevicePage {
public:
    explicit RowsPage(std::shared_ptr<gdx::cls_VIDevice> device)
        : DevicePage(
              {"frm_Rows", "APPID_COMMON_UNITS", "APPID_COMMON_UNITS", 1, 6000, 4000, 6000, 4000},
              nullptr) {
        // This is the page's own member, distinct from the global gdx::o_ActiveDevice() that the
        // test sets as well.
        o_ActiveDevice = std::move(device);
        // The two Gauge-Config check boxes stand apart, with bit 1 first and bit 0 last, so the
        // test can show that rows are grouped by register even when they are not neighbours.
        BuildTab(
            0, new QFormLayout(TabPage(0)),
            {{.name = "ctx_txtDamping",
              .kind = Ctl::Number,
              .tag = "Gauge-Damping",
              .label = "ctx_lblDamping",
              .unitType = 8},
             {.name = "ctx_chkTemp", .kind = Ctl::Check, .tag = "Gauge-Config", .bit = 1},
             {.name = "lbl_Level", .kind = Ctl::Caption, .key = "APPID_COMMON_UNITS"},
             {.name = "ctx_txtLevel",
              .kind = Ctl::Number,
              .tag = "Gauge-Level16",
              .unitType = 0,
              .flags = kRowInput},
             {.name = "ctx_chkAlarm",
              .kind = Ctl::Check,
              .tag = "Gauge-Status",
              .bit = 0,
              .flags = kRowInput},
             {.name = "ctx_chkReserved", .kind = Ctl::Check, .tag = "Gauge-Config", .bit = 0}});
    }
    using DevicePage::TabLists;
    using DevicePage::TabOrder;
};

TEST_F(PageTabs, DeclaredRowsGiveTheTabsListsWithOneRecordPerSharedRegister) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    // A fatal assertion inside LoadTank1 only returns from that function. The macro ends this test
    // too, so that the page is not built on a device that failed to load.
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    gdx::o_ActiveDevice() = d;
    RowsPage page(d);
    const auto c = [&](const char* name) { return Child<QWidget>(&page, name); };
    const gdx::pages::PageLists l = page.TabLists(0, false);
    // The list of single controls holds the two number entries. The check boxes are missing
    // because they go into the register records below, and the caption is in neither list.
    EXPECT_EQ(l.Controls, (gdx::binding::ControlList{c("ctx_txtDamping"), c("ctx_txtLevel")}));
    // Three check boxes give two records: bits 1 and 0 of Gauge-Config share one, and bit 0 of
    // Gauge-Status has the other.
    ASSERT_EQ(l.Tags.size(), 2u);
    EXPECT_EQ(l.Tags[0].DeviceTag, "Gauge-Config");
    EXPECT_EQ(l.Tags[0].RegisterType, 0);
    // Within a record the controls keep the order of the table, not of their bits, so bit 1 comes
    // before bit 0.
    EXPECT_EQ(l.Tags[0].Controls,
              (gdx::binding::ControlList{c("ctx_chkTemp"), c("ctx_chkReserved")}));
    EXPECT_FALSE(l.Tags[0].DeviceTagNotFound);
    // The input register's bits share a record of their own kind.
    EXPECT_EQ(l.Tags[1].DeviceTag, "Gauge-Status");
    EXPECT_EQ(l.Tags[1].RegisterType, 1);
    EXPECT_EQ(l.Tags[1].Controls, (gdx::binding::ControlList{c("ctx_chkAlarm")}));
    EXPECT_FALSE(l.Tags[1].DeviceTagNotFound);
    // Labels and captions take no stop.
    EXPECT_EQ(page.TabOrder(0),
              (std::vector<QWidget*>{c("ctx_txtDamping"), c("ctx_chkTemp"), c("ctx_txtLevel"),
                                     c("ctx_chkAlarm"), c("ctx_chkReserved")}));
}

}  // namespace
