/*
 * Links report windows to a device object and supplies what they show of it. The signal
 * connections carry device data to a handler and remove the form when the device asks for it,
 * while the column builder and the button maker resolve names, units and captions into text for a
 * reader. Register names in log columns come from the same text lookup that the windows use.
 */
#include "gdx/reports/formsupport.h"

#include <QPushButton>
#include <QWidget>

#include <cctype>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"
#include "gdx/model/videvice.h"

namespace gdx {

// The form is the context of every connection, so Qt drops them when the form is destroyed; the
// returned handles allow an earlier disconnect. The handler never sees the signal's second
// argument.
std::vector<QMetaObject::Connection> gfv_FollowDevice(QWidget* form, cls_VIDevice& device,
                                                      DeviceDataHandler onData) {
    std::vector<QMetaObject::Connection> events;
    events.push_back(QObject::connect(
        &device, &cls_VIDevice::Callback, form,
        [onData = std::move(onData)](const hv::Variant& v, std::int32_t, std::int32_t group,
                                     std::int32_t count, const hv::Variant& items,
                                     const hv::Variant& q) { onData(v, group, count, items, q); }));
    // deleteLater postpones the deletion to the event loop, so the form is not destroyed while the
    // device is still emitting.
    events.push_back(
        QObject::connect(&device, &cls_VIDevice::CloseConfigForms, form, &QObject::deleteLater));
    events.push_back(
        QObject::connect(&device, &cls_VIDevice::CloseDeviceForms, form, &QObject::deleteLater));
    return events;
}

std::string gfc_DeviceText(const cls_VIDevice& device, const std::string& key, std::int32_t kind) {
    if (!Ctx().o_Language) return cls_Language::ReadableKey(key, kind);
    return Ctx().o_Language->fc_GetDeviceCSRString(
        {device.DevCSRRegFileHandle, device.DevCSREntriesFileHandle}, key, kind);
}

std::vector<cls_VIDevice::LogColumn> gfv_ReaderLogColumns(const cls_VIDevice& device,
                                                          const std::vector<std::string>& names,
                                                          const std::vector<std::string>& units) {
    std::vector<cls_VIDevice::LogColumn> columns;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // units may be shorter than names; a missing unit counts as empty.
        const std::string unit = k < units.size() ? units[k] : "";
        const ReaderUnit shown = gfv_ReaderUnit(unit);
        columns.push_back({gfc_DeviceText(device, names[k], 1),
                           shown.code < 0 ? unit : AppText(gfc_GetDeviceUnitText(shown.code)),
                           shown.factor, shown.offset, shown.decimals});
    }
    return columns;
}

std::string gfc_Lower(std::string s) {
    // std::tolower is undefined for negative values, hence the cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QPushButton* gfo_Button(QWidget* form, const char* name, const char* key) {
    auto* b = new QPushButton(form);
    b->setObjectName(name);
    binding::Set(b, "Tag", key);
    // The reports load no captions of their own: the button shows its text from the start.
    b->setText(AppQ(key));
    return b;
}

}  // namespace gdx
