#include "gdx/pages/guidedadv/pagetools.h"

#include <QVBoxLayout>

#include <cmath>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"

namespace gdx::pages::guided {

namespace w = hv::widgetpack;

namespace {

template <class C>
C* Bound(QWidget* parent, const char* name, const char* tag, Limits v, bool input) {
    auto* c = new C(parent);
    c->InitProperties();
    c->setObjectName(name);
    c->setProperty("DeviceTag", tag);
    c->setProperty("DeviceTypeSupported", "VRN");
    c->setProperty("DeviceMinVersionSupported", v.min);
    c->setProperty("DeviceMaxVersionSupported", v.max);
    c->setProperty("RegisterType", input ? 1 : 0);
    return c;
}

}  // namespace

w::ctx_GDXTextBox* TextBox(QWidget* parent, const char* name, const char* tag, int unitType,
                           const char* unitCaption, Limits v, bool input) {
    auto* c = Bound<w::ctx_GDXTextBox>(parent, name, tag, v, input);
    c->setProperty("UnitType", unitType);
    c->setProperty("EntryType", w::ctx_GDXTextBox::Numeric);
    if (unitCaption && *unitCaption) c->setProperty("UnitLabelCaption", unitCaption);
    return c;
}

w::ctx_GDXComboBox* ComboBox(QWidget* parent, const char* name, const char* tag, Limits v) {
    return Bound<w::ctx_GDXComboBox>(parent, name, tag, v, false);
}

w::ctx_GDXCheckBox* CheckBox(QWidget* parent, const char* name, const char* tag, Limits v,
                             bool input) {
    return Bound<w::ctx_GDXCheckBox>(parent, name, tag, v, input);
}

w::ctx_GDXLabel* BoundLabel(QWidget* parent, const char* name, const char* tag, Limits v) {
    return Bound<w::ctx_GDXLabel>(parent, name, tag, v, false);
}

QLabel* KeyLabel(QWidget* parent, const char* name, const char* key) {
    auto* l = new QLabel(AppQ(key), parent);
    l->setObjectName(name);
    l->setProperty("Tag", key);
    return l;
}

QLabel* InfoText(QWidget* parent, const char* name, const char* key) {
    QLabel* l = KeyLabel(parent, name, key);
    AsInfoText(l);
    return l;
}

void AsInfoText(QLabel* l) {
    l->setWordWrap(true);
    l->setFrameShape(QFrame::Box);
    l->setLineWidth(1);
}

QGroupBox* KeyFrame(QWidget* parent, const char* name, const char* key) {
    auto* f = new QGroupBox(key ? AppQ(key) : QString(), parent);
    f->setObjectName(name);
    if (key) f->setProperty("Tag", key);
    new QVBoxLayout(f);
    return f;
}

QPushButton* KeyButton(QWidget* parent, const char* name, const char* key) {
    auto* b = new QPushButton(AppQ(key), parent);
    b->setObjectName(name);
    b->setProperty("Tag", key);
    return b;
}

void AddTo(QWidget* box, std::initializer_list<QWidget*> widgets) {
    for (QWidget* x : widgets) box->layout()->addWidget(x);
}

binding::MultiControlTag BoxRecord(cls_VIDevice& device, const char* tag, std::int32_t registerType,
                                   binding::ControlList boxes) {
    binding::MultiControlTag r;
    r.DeviceTag = tag;
    r.RegisterType = registerType;
    r.DeviceTagNotFound = device.fb_GetDeviceTagStatus(tag, registerType);
    if (!boxes.empty()) {
        r.DeviceTypeNotSupported = boxes[0]->property("DeviceTypeNotSupported").toBool();
        r.DeviceVerNotSupported = boxes[0]->property("DeviceVerNotSupported").toBool();
    }
    r.Controls = std::move(boxes);
    return r;
}

void MergeBoxes(binding::MultiControlTag& record, bool storing) {
    MultiControlTag m;
    m.Modified = record.Modified;
    m.DeviceValue = record.DeviceValue;
    m.OutputValue = record.OutputValue;
    m.NotAvailable = record.DataNotAvailable;
    for (QObject* c : record.Controls)
        m.Controls.push_back(
            {c->property("BitFieldEntryIndex").toInt(), c->property("DataModified").toBool(),
             c->property("CheckBoxValue").toBool(), c->property("DataNotAvailable").toBool(),
             c->property("DeviceValue").toDouble()});
    gs_MergeCheckboxVals(m, storing);
    if (storing) {
        record.Modified = m.Modified;
        record.OutputValue = m.OutputValue;
        return;
    }
    for (std::size_t i = 0; i < record.Controls.size(); ++i) {
        QObject* c = record.Controls[i];
        if (c->property("DeviceTagNotFound").toBool() ||
            c->property("DeviceTypeNotSupported").toBool() ||
            c->property("DeviceVerNotSupported").toBool())
            continue;
        c->setProperty("DataNotAvailable", m.Controls[i].DataNotAvailable);
        c->setProperty("DeviceValue", Whole(m.Controls[i].DeviceValue));
    }
}

}  // namespace gdx::pages::guided
