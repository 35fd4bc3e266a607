// A page's table of rows: what each kind builds, where it goes and how a faulty table fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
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

class PageRows : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gdx_pages_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
};

TEST_F(PageRows, BuildEachKindWithItsRegisterIntoItsFrameAndMember) {
    QWidget tab;
    tab.setObjectName("tab");
    auto* form = new QFormLayout(&tab);
    QGroupBox* frame = nullptr;
    w::ctx_GDXTextBox* height = nullptr;
    w::ctx_GDXCheckBox* foam = nullptr;
    w::ctx_GDXOptionButton* option = nullptr;
    QPushButton* advanced = nullptr;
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
          .into = height},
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
    ASSERT_EQ(built.size(), 6u);
    ASSERT_TRUE(frame && height && foam && option && advanced);
    EXPECT_EQ(height->parentWidget(), frame);
    EXPECT_EQ(height->property("DeviceTag").toString(), "Sip-TankHeight");
    EXPECT_EQ(height->property("DeviceTypeSupported").toString(), "YSL,BSK");
    EXPECT_EQ(height->property("DeviceMinVersionSupported").toString(), "2B0,2B0");
    EXPECT_EQ(height->property("EntryType").toInt(), w::ctx_GDXTextBox::Numeric);
    EXPECT_EQ(height->property("MinValue").toDouble(), 0.0);
    auto* label = Child<w::ctx_GDXLabel>(&tab, "ctx_lblTankHeight");
    EXPECT_EQ(label->property("DeviceTag").toString(), "Sip-TankHeight");
    auto* frameForm = static_cast<QFormLayout*>(frame->layout());
    EXPECT_EQ(frameForm->labelForField(height), label);
    EXPECT_EQ(foam->BitFieldEntryIndex(), 3);
    EXPECT_EQ(option->EnumEntryValue(), 2);
    EXPECT_TRUE(Child<w::ctx_GDXComboBox>(&tab, "ctx_cboHidden")->isHidden());
    EXPECT_EQ(form->indexOf(Child<QWidget>(&tab, "ctx_cboHidden")), -1);
    EXPECT_TRUE(qobject_cast<QLabel*>(form->labelForField(advanced)));
}

TEST_F(PageRows, AFaultyTableFailsWhenBuiltAndAMissingChildIsError438) {
    QWidget tab;
    tab.setObjectName("tab");
    auto* form = new QFormLayout(&tab);
    w::ctx_GDXComboBox* wrong = nullptr;
    EXPECT_THROW(
        BuildRows(&tab, form, {{.name = "ctx_txtX", .kind = Ctl::Text, .tag = "T", .into = wrong}}),
        std::logic_error);
    EXPECT_THROW(BuildRows(&tab, form,
                           {{.name = "ctx_txtY", .kind = Ctl::Text, .tag = "T", .in = "fm_Later"},
                            {.name = "fm_Later", .kind = Ctl::Frame}}),
                 std::logic_error);
    try {
        Child<QWidget>(&tab, "ctx_txtMissing");
        ADD_FAILURE() << "no error for a missing child";
    } catch (const gdx::GdxError& e) {
        EXPECT_EQ(e.Number(), 438);
        EXPECT_NE(std::string(e.what()).find("tab.ctx_txtMissing"), std::string::npos);
    }
}

// A stacked frame and a tab without a form layout take each label above its control, and a
// bound label may ask for other versions than its control.
TEST_F(PageRows, StackedFramesAndBoxLayoutsTakeTheLabelAboveItsControl) {
    QWidget tab;
    auto* box = new QVBoxLayout(&tab);
    QGroupBox* frame = nullptr;
    w::ctx_GDXComboBox* unit = nullptr;
    w::ctx_GDXTextBox* status = nullptr;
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
    EXPECT_EQ(label->property("DeviceMinVersionSupported").toString(), "2B0,2B0,0C2,");
    EXPECT_EQ(unit->property("DeviceMinVersionSupported").toString(), "2B0,2B0,,");
    EXPECT_EQ(box->indexOf(frame), 0);
    EXPECT_EQ(box->indexOf(Child<QLabel>(&tab, "lbl_Status")), 1);
    EXPECT_EQ(box->indexOf(status), 2);
}

class PageTabs : public gdx_test::Model {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gdx_pages_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        Model::SetUp();
    }
    void TearDown() override {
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
        o_ActiveDevice = std::move(device);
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
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    gdx::o_ActiveDevice() = d;
    RowsPage page(d);
    const auto c = [&](const char* name) { return Child<QWidget>(&page, name); };
    const gdx::pages::PageLists l = page.TabLists(0, false);
    EXPECT_EQ(l.Controls, (gdx::binding::ControlList{c("ctx_txtDamping"), c("ctx_txtLevel")}));
    ASSERT_EQ(l.Tags.size(), 2u);
    EXPECT_EQ(l.Tags[0].DeviceTag, "Gauge-Config");
    EXPECT_EQ(l.Tags[0].RegisterType, 0);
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
