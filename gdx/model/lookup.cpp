/*
 * Answers questions about the device list by scanning positions 1 to DeviceCount(), and keeps the
 * recently searched addresses in the settings. The builders of free names test candidates through
 * Taken, which rests on gfi_FindDeviceByName, so a name that differs only in case counts as taken.
 * Nothing here reserves a name: a second call gives the same one until a device bearing it is
 * listed.
 */
#include "gdx/model/lookup.h"

#include <cctype>

#include "gdx/core/context.h"
#include "gdx/core/settings.h"

namespace gdx {

namespace {

// The cast keeps tolower defined: a plain char can be negative for bytes above 127.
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
    // Positions start at 1, which leaves 0 free to mean "not found".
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
    // With "PT" and "PT_0" listed, "PT" becomes "PT_1".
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

void gs_AddRecentlySearchedAddress(std::int32_t address, const std::string& protocol) {
    cls_AppSettings& s = *Ctx().o_AppSettings;
    const bool modbus = protocol == "Modbus";
    if (!modbus && protocol != "HART") return;
    const std::int16_t count =
        modbus ? s.LastSearchedModbusAddCount() : s.LastSearchedHARTAddCount();
    for (std::int16_t i = 0; i < count; ++i) {
        const std::int32_t listed =
            modbus ? s.fl_LastSearchedModbusAddress(i) : s.fl_LastSearchedHARTAddress(i);
        if (listed == address) {
            modbus ? s.s_MoveToHeadModbus(address) : s.s_MoveToHeadHART(address);
            return;
        }
    }
    if (count >= 10) {
        modbus ? s.s_AddAndShiftModbus(address) : s.s_AddAndShiftHART(address);
        return;
    }
    // The old count is the first free index: with 3 listed, the count becomes 4 and the address
    // goes to index 3.
    if (modbus) {
        s.LastSearchedModbusAddCount(std::int16_t(count + 1));
        s.s_LastSearchedModbusAddress(count, address);
    } else {
        s.LastSearchedHARTAddCount(std::int16_t(count + 1));
        s.s_LastSearchedHARTAddress(count, address);
    }
}

std::string DeviceNameOfNodeText(const std::string& text) {
    std::string name = text.substr(0, text.find('['));
    // For a text of blanks both searches give npos; the first erase empties the name and npos + 1
    // wraps to 0.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

}  // namespace gdx
