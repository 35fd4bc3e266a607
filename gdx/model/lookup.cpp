#include "gdx/model/lookup.h"

#include <cctype>

namespace gdx {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Taken(cls_User& user, const std::string& name) {
    return gfi_FindDeviceByName(user, name) != 0;
}

}  // namespace

std::int16_t gfi_FindDeviceByName(cls_User& user, const std::string& name) {
    const std::string wanted = Lower(name);
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (Lower(user.fo_GetDeviceFromList(i)->LogicalDeviceName()) == wanted) return i;
    return 0;
}

std::string GetUniqueDeviceTag(cls_User& user) {
    // There are at most 32767 devices, so a free number is found below that.
    for (std::int32_t n = 1;; ++n) {
        std::string candidate = "Untitled" + std::to_string(n);
        if (!Taken(user, candidate)) return candidate;
    }
}

std::string GetUniqueFFDeviceTag(cls_User& user, const std::string& tag) {
    if (!Taken(user, tag)) return tag;
    for (std::int32_t n = 0;; ++n) {
        std::string candidate = tag + "_" + std::to_string(n);
        if (!Taken(user, candidate)) return candidate;
    }
}

bool gfb_IsOtherDeviceOnSensorBus(cls_User& user, const std::string& protocol,
                                  const std::string& name) {
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
        const auto d = user.fo_GetDeviceFromList(i);
        if (d->LogicalDeviceName() != name && d->Protocol() == protocol && d->SensorBusConnection)
            return true;
    }
    return false;
}

}  // namespace gdx
