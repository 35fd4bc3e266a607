// Which of the main window's commands can be used, from the active device's state: one table
// from the device's presence, connection, family, protocol, capabilities and service mode to
// the enabled state of each command. The main window applies it to its actions, which menu
// items and toolbar buttons share.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gdx {

struct DeviceStateInputs {
    bool present = false;  // a device is active
    bool online = false;
    std::string type;      // family code, any letter case
    std::string protocol;  // "hart", "modbus", "ff"
    bool capLock = false, capRestart = false, capSurface = false, capFactory = false,
         capUpload = false;
    bool serviceMode = false;
};

using EnabledTable = std::vector<std::pair<std::string, bool>>;

// The main window's commands and their enabled state; commands not listed stay as they are.
EnabledTable DeviceStateOptions(const DeviceStateInputs& in);
// The device explorer's context-menu items; without an active device nothing changes, and
// on line its device properties item keeps its state. `mainProperties` is the state just given
// to the main window's device properties.
EnabledTable ExplorerStateOptions(const DeviceStateInputs& in, bool mainProperties);

}  // namespace gdx
