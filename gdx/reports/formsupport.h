// What the report windows share: following the device object's events and the device texts
// of the active device.
#pragma once

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gdx/model/videvice.h"
#include "platform/com/comptr.h"

class QPushButton;
class QWidget;

#pragma GCC visibility push(hidden)

namespace gdx {

class cls_VIDevice;

using DeviceDataHandler =
    std::function<void(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                       const hv::Variant& items, const hv::Variant& qualities)>;

// The device's data events go to onData; CloseConfigForms and CloseDeviceForms unload the form.
std::vector<QMetaObject::Connection> gfv_FollowDevice(QWidget* form, cls_VIDevice& device,
                                                      DeviceDataHandler onData);

// The register (kind 1) or entry (kind 2) text of a key from the device's text files.
std::string gfc_DeviceText(const cls_VIDevice& device, const std::string& key, std::int32_t kind);

// The columns of a register log written for a reader, one per register of `names`: its name
// from the device's texts, its values in the user's unit of their kind (the register's own
// unit where it names none of the user's).
std::vector<cls_VIDevice::LogColumn> gfv_ReaderLogColumns(const cls_VIDevice& device,
                                                          const std::vector<std::string>& names,
                                                          const std::vector<std::string>& units);

std::string gfc_Lower(std::string s);

// A button of the form, named, captioned and carrying its caption's language key.
QPushButton* gfo_Button(QWidget* form, const char* name, const char* key);

}  // namespace gdx

#pragma GCC visibility pop
