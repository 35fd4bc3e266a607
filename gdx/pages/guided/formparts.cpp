#include "gdx/pages/guided/formparts.h"

#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/videvice.h"

namespace gdx::pages::guided {

void MoveTwips(QWidget* c, int left, int top) {
    c->move(left / kTwipsPerPixel, top / kTwipsPerPixel);
}

int LeftTwips(const QWidget* c) {
    return c->x() * kTwipsPerPixel;
}

int TopTwips(const QWidget* c) {
    return c->y() * kTwipsPerPixel;
}

w::ctx_GDXTextBox* ValueBox(QWidget* parent, const char* name, const char* tag, const char* types,
                            const char* min, int unitType, int unit, bool input) {
    auto* c = Bound<w::ctx_GDXTextBox>(parent, name, tag, types, min, "", input);
    c->setProperty("UnitType", unitType);
    c->setProperty("DeviceUnit", unit);
    c->setProperty("OutputUnit", unit);
    c->setProperty("DefaultUnit", unit);
    c->setProperty("EntryType", w::ctx_GDXTextBox::Numeric);
    c->setProperty("NumberOfDigits", 5);
    return c;
}

QGroupBox* Frame(QWidget* parent, const char* name, const char* key) {
    auto* f = new QGroupBox(AppQ(key), parent);
    f->setObjectName(name);
    f->setProperty("Tag", key);
    return f;
}

QPushButton* Button(QWidget* parent, const char* name, const char* key) {
    auto* b = new QPushButton(AppQ(key), parent);
    b->setObjectName(name);
    b->setProperty("Tag", key);
    return b;
}

void PushToControls(const binding::MultiControlTag& record) {
    for (QObject* c : record.Controls) {
        c->setProperty("DeviceValue", record.DeviceValue);
        c->setProperty("DataNotAvailable", record.DataNotAvailable);
    }
}

binding::MultiControlTag CheckRecord(cls_VIDevice& device, const std::string& tag,
                                     std::int32_t kind, std::initializer_list<QObject*> boxes) {
    binding::MultiControlTag r;
    r.DeviceTag = tag;
    r.RegisterType = kind;
    r.Controls.assign(boxes.begin(), boxes.end());
    r.DeviceTagNotFound = device.fb_GetDeviceTagStatus(tag, kind);
    if (!r.Controls.empty()) {
        r.DeviceVerNotSupported = r.Controls.front()->property("DeviceVerNotSupported").toBool();
        r.DeviceTypeNotSupported = r.Controls.front()->property("DeviceTypeNotSupported").toBool();
    }
    return r;
}

void CountDeviceForm(bool& counted, bool open) {
    auto& settings = Ctx().o_AppSettings;
    if (!settings || counted == open) return;
    const int step = open ? 1 : -1;
    settings->FormCount(std::int16_t(settings->FormCount() + step));
    settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() + step));
    counted = open;
}

}  // namespace gdx::pages::guided
