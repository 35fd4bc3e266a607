// Questions about the session's device list: taken names, free default names, and which
// device holds the sensor bus.
#pragma once

#include <cstdint>
#include <string>

#include "gdx/model/user.h"

#pragma GCC visibility push(hidden)

namespace gdx {

// The position of the first listed device bearing the name (without regard to case), or 0.
// The active device counts like any other, so that two devices never share a name.
std::int16_t gfi_FindDeviceByName(cls_User& user, const std::string& name);
// "Untitled" and the first number that no listed device bears.
std::string GetUniqueDeviceTag(cls_User& user);
// The tag, or the tag, "_" and the first free number from 0 when the tag is taken.
std::string GetUniqueFFDeviceTag(cls_User& user, const std::string& tag);
// True when a listed device of another name and of the protocol (both compared exactly)
// holds the sensor bus.
bool gfb_IsOtherDeviceOnSensorBus(cls_User& user, const std::string& protocol,
                                  const std::string& name);

// The device name in a device node's text: the part before the first "[", trimmed of blanks
// (a device name holds no "[").
std::string DeviceNameOfNodeText(const std::string& text);

// Records an address that answered an identification in the recently searched addresses of
// exactly "HART" or "Modbus" (any other text records nothing): a listed one moves to the front,
// a new one goes to the end, or to the front once the list holds 10.
void gs_AddRecentlySearchedAddress(std::int32_t address, const std::string& protocol);

}  // namespace gdx

#pragma GCC visibility pop
