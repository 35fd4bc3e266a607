// The pages "Device": each control's page shows its binding, takes the designer's edits and
// writes them back to the control (and so to its bag); the unit fields of the page base.
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/devicepage.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/tests/bound_fixture.h"
#include "controls/widgetpack/textbox.h"
#include "controls/widgetpack/updown.h"
#include "testing/qtest_main.h"

using namespace hv::widgetpack;
using namespace bound_test;

namespace {

// One row of the table: a name for the failure messages, the object name of the page expected to
// open, and a function that creates the control.
struct Kind {
    const char* name;
    const char* page;
    std::function<std::unique_ptr<ctx_BoundFrame>()> make;
};

// To cover another control with the round-trip test, add a row here. The image is the one kind in
// the table with a page of its own; the others share one.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"label", "prp_GDXOtherControls", New<ctx_GDXLabel>},
        {"combo", "prp_GDXOtherControls", New<ctx_GDXComboBox>},
        {"list", "prp_GDXOtherControls", New<ctx_GDXListBox>},
        {"check", "prp_GDXOtherControls", New<ctx_GDXCheckBox>},
        {"option", "prp_GDXOtherControls", New<ctx_GDXOptionButton>},
        {"image", "prp_GDXImage", New<ctx_GDXImage>},
    };
    return kinds;
}

// Null when the page has no such field. The round-trip test uses that to find out whether the page
// has an icon box; elsewhere the result is used unchecked.
template <class W>
W* F(QWidget* page, const char* name) {
    return page->findChild<W*>(name);
}

// Saves the whole control into a new bag and reads one key, which shows that an edit reached what
// is stored and not just the property. The key must be the bag's spelling, such as
// DeviceMinVerSupported.
QVariant BagValue(const ctx_BoundFrame& c, const QString& key) {
    PropertyBag bag;
    c.WriteProperties(bag);
    return bag.ReadProperty(key, {});
}

}  // namespace

class DevicePageTest : public QObject {
    Q_OBJECT
private slots:
    // Sets the locale alone. Message boxes are not recorded here, so a test that makes a control
    // show one needs UseCLocaleAndRecordBoxes instead.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void eachControlsPageLoadsEditsAndWritesBackItsBinding() {
        for (const Kind& k : Kinds()) {
            auto c = k.make();
            Set(c.get(), "DeviceTag", "LVL-1");
            Set(c.get(), "RegisterType", 1);
            Set(c.get(), "DeviceTypeSupported", "R10,R20");
            Set(c.get(), "DeviceMinVersionSupported", "1.0,2.0");
            Set(c.get(), "DeviceMaxVersionSupported", "1.9,2.9");
            // Set to false so that ticking the box later is a real change that can be followed
            // into the bag.
            Set(c.get(), "IconEnable", false);
            // The page is declared after its control and so is destroyed before it.
            std::unique_ptr<QDialog> page(PropertyPageFor(c.get()));
            QVERIFY2(page, k.name);
            QCOMPARE(page->objectName(), QString(k.page));
            QCOMPARE(page->windowTitle(), QString("Device"));
            QCOMPARE(F<QLineEdit>(page.get(), "txt_DeviceTag")->text(), QString("LVL-1"));
            QCOMPARE(F<QLineEdit>(page.get(), "txt_DeviceType")->text(), QString("R10,R20"));
            QCOMPARE(F<QLineEdit>(page.get(), "txt_MinVersion")->text(), QString("1.0,2.0"));
            QCOMPARE(F<QLineEdit>(page.get(), "txt_MaxVersion")->text(), QString("1.9,2.9"));
            auto* reg = F<QComboBox>(page.get(), "cbo_RegisterType");
            QCOMPARE(reg->count(), 2);
            QCOMPARE(reg->currentText(), QString("Input"));
            auto* icon = F<QCheckBox>(page.get(), "chk_IconEnable");
            // The image's page has no box for the icon, so the checks on it further down are
            // skipped for that kind.
            QCOMPARE(icon != nullptr, k.page != QString("prp_GDXImage"));
            if (icon) QVERIFY(!icon->isChecked());

            // The designer's edits, applied through the page's own Apply button.
            auto* p = static_cast<prp_DevicePage*>(page.get());
            // Starts from an unchanged page, so that Changed() below can be traced to the typing.
            p->setChanged(false);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            auto* tag = F<QLineEdit>(page.get(), "txt_DeviceTag");
            tag->clear();
            // Typed key by key into the exposed window, as a designer would, while the other
            // fields are filled through their setters.
            QTest::keyClicks(tag, "LVL-2");
            QVERIFY2(p->Changed(), k.name);
            F<QLineEdit>(page.get(), "txt_DeviceType")->setText("R30");
            F<QLineEdit>(page.get(), "txt_MinVersion")->setText("3.0");
            F<QLineEdit>(page.get(), "txt_MaxVersion")->setText("");
            reg->setCurrentIndex(0);
            if (icon) icon->setChecked(true);
            // Goes through the real button and not through ApplyChanges, so the wiring of the
            // button is tested too. Applying must also clear the changed mark.
            QTest::mouseClick(page->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply),
                              Qt::LeftButton);
            QVERIFY(!p->Changed());
            QCOMPARE(c->DeviceTag(), QString("LVL-2"));
            QCOMPARE(c->RegisterType(), 0);
            QCOMPARE(BagValue(*c, "DeviceTag").toString(), QString("LVL-2"));
            QCOMPARE(BagValue(*c, "DeviceTypeSupported").toString(), QString("R30"));
            QCOMPARE(BagValue(*c, "DeviceMinVerSupported").toString(), QString("3.0"));
            // An emptied field has to be stored as empty text; the old "1.9,2.9" must not survive.
            QCOMPARE(BagValue(*c, "DeviceMaxVerSupported").toString(), QString(""));
            QCOMPARE(BagValue(*c, "RegisterType").toInt(), 0);
            if (icon) QVERIFY(BagValue(*c, "IconEnable").toBool());
        }
    }

    void onlyTheFirstSelectedControlIsShownAndChanged() {
        ctx_GDXComboBox first, second;
        first.InitProperties();
        second.InitProperties();
        Set(&first, "DeviceTag", "A");
        Set(&second, "DeviceTag", "B");
        prp_GDXOtherControls page;
        // The order of the selection decides: the first control fills the fields and receives the
        // edits. The second keeps its B even after Apply.
        QCOMPARE(page.SelectionChanged({&first, &second}), 0);
        QCOMPARE(F<QLineEdit>(&page, "txt_DeviceTag")->text(), QString("A"));
        F<QLineEdit>(&page, "txt_DeviceTag")->setText("C");
        QCOMPARE(page.ApplyChanges(), 0);
        QCOMPARE(first.DeviceTag(), QString("C"));
        QCOMPARE(second.DeviceTag(), QString("B"));
    }

    void aRegisterTypeTheListLacksIsKept() {
        ctx_GDXImage c;
        c.InitProperties();
        Set(&c, "RegisterType", 7);
        prp_GDXImage page;
        page.SelectionChanged({&c});
        // The register type list has two items and none for 7, so nothing is selected. Applying
        // must then leave the property alone and not write the -1, while the other fields are
        // still written.
        QCOMPARE(F<QComboBox>(&page, "cbo_RegisterType")->currentIndex(), -1);
        F<QLineEdit>(&page, "txt_DeviceTag")->setText("S-1");
        QCOMPARE(page.ApplyChanges(), 0);
        QCOMPARE(c.RegisterType(), 7);
        QCOMPARE(c.DeviceTag(), QString("S-1"));
    }

    void theUnitFieldsWriteTheCategorysDefaultUnits() {
        ctx_GDXUpDown c;
        c.InitProperties();
        Set(&c, "UnitType", 4);
        Set(&c, "UnitEnable", true);
        std::unique_ptr<QDialog> opened(PropertyPageFor(&c));
        // The page is opened through PropertyPageFor, so this cast also checks that an up-down
        // control gets the page with the unit fields.
        auto* found = qobject_cast<prp_GDXUpDSldDevice*>(opened.get());
        QVERIFY(found);
        prp_GDXUpDSldDevice& page = *found;
        auto* type = F<QComboBox>(&page, "cbo_UnitType");
        auto* enable = F<QCheckBox>(&page, "chk_UnitEnable");
        // The items stand for the categories 0 to 11, and the index in the list is the category.
        QCOMPARE(type->count(), 12);
        QCOMPARE(type->currentText(), QString("Pressure"));
        QVERIFY(enable->isChecked());
        QVERIFY(type->isEnabled());
        // Applying without any edit already sets the device, output and default units to 32, the
        // default of category 4.
        QCOMPARE(page.ApplyChanges(), 0);
        QCOMPARE(c.DeviceUnit(), 32);
        QCOMPARE(c.OutputUnit(), 32);
        QCOMPARE(c.DefaultUnit(), 32);
        // Pairs of category and default unit, among them the first category and the last two.
        for (auto [category, unit] : {std::pair{0, 0}, {2, 15}, {10, 46}, {11, 52}}) {
            type->setCurrentIndex(category);
            QCOMPARE(page.ApplyChanges(), 0);
            QCOMPARE(c.UnitType(), category);
            QCOMPARE(c.OutputUnit(), unit);
        }
        // Category 2 is selected, but the units are switched off before applying. The control then
        // gets category 11 and unit 52, whatever the disabled list still shows.
        type->setCurrentIndex(2);
        enable->setChecked(false);
        QVERIFY(!type->isEnabled());
        QCOMPARE(page.ApplyChanges(), 0);
        QVERIFY(!c.UnitEnable());
        QCOMPARE(c.UnitType(), 11);
        QCOMPARE(c.DeviceUnit(), 52);
        QCOMPARE(c.DefaultUnit(), 52);
        // A mass category has no item: it is shown as nothing and kept with its units.
        Set(&c, "UnitType", 12);
        Set(&c, "UnitEnable", true);
        Set(&c, "DeviceUnit", 7);
        // Loads the control again, because the page does not see writes made behind its back. With
        // no item selected, Apply leaves both the category 12 and the unit 7 as they are.
        page.SelectionChanged({&c});
        QCOMPARE(type->currentIndex(), -1);
        QCOMPARE(page.ApplyChanges(), 0);
        QCOMPARE(c.UnitType(), 12);
        QCOMPARE(c.DeviceUnit(), 7);
    }

    void aPropertyTheControlLacksIsTheContainersError() {
        ctx_GDXLabel c;
        c.InitProperties();
        prp_GDXUpDSldDevice page;
        // A label lacks some of the properties this page handles. Loading and applying both hand
        // the error code back to the caller, where success would be 0.
        QCOMPARE(page.SelectionChanged({&c}), 438);
        QCOMPARE(page.ApplyChanges(), 438);
        QVERIFY(!c.IconEnable());  // the fields before the failing one are written
    }
};

HV_QTEST_MAIN(DevicePageTest)
#include "devicepage_test.moc"
