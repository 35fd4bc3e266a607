// The display rules of the General page: the toggle time and the parameter list follow the
// customize box, the number of chosen parameters and the connected display; an on-line YSL
// without display marks its display-unit controls.
#include <QListWidget>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/listbox.h"
#include "gdx/pages/tests/general_fixture.h"

namespace {

using gdx_pages_test::GeneralPage;

constexpr const char* kDisplayUnitControls[] = {
    "ctx_txtRDUStatus",       "ctx_cboRDULengthUnit",      "ctx_lblRDULengthUnit",
    "ctx_cboRDUVelocityUnit", "ctx_lblRDUVelocityUnit",    "ctx_cboRDUVolumeUnit",
    "ctx_lblRDUVolumeUnit",   "ctx_cboRDUTemperatureUnit", "ctx_lblRDUTemperatureUnit"};

bool Enabled(const QObject* page, const char* name) {
    return page->findChild<QObject*>(name)->property("EnableControl").toBool();
}

TEST_F(GeneralPage, TheToggleTimeNeedsTheCustomizedListTwoParametersAndADisplay) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    d->SetDisplayConnected(true);
    Open();
    auto* list = page->ctx_lstChooseParameters->findChild<QListWidget*>();
    ASSERT_TRUE(list);
    list->clear();
    // Three parameters of bits 0 to 2, as the binding lists a bit field's entries.
    int bit = 0;
    for (const char* text : {"Level", "Distance", "Volume"}) {
        auto* item = new QListWidgetItem(text, list);
        item->setData(Qt::UserRole, bit++);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The box's value as the binding gives it: every bit set ticks it.
    const auto tick = [&](bool on) {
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
    for (const Case c :
         {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(std::string(c.online ? "on line" : "off line") +
                     (c.display ? " with display" : " without display"));
        if (page) delete page.data();
        d->SetDeviceState(c.online);
        d->SetDisplayConnected(c.display);
        Open();
        for (const char* name : kDisplayUnitControls) {
            const QObject* control = page->findChild<QObject*>(name);
            ASSERT_TRUE(control) << name;
            EXPECT_EQ(control->property("MsgDeviceTagNotFound").toString() == message, c.marked)
                << name;
            if (c.marked) {
                EXPECT_TRUE(control->property("DeviceTagNotFound").toBool()) << name;
            }
        }
    }
}

}  // namespace
