// The external fieldbus servers that the FF channel needs. Neither the NI-FBUS communication
// manager nor the Dalmoor USB FF interface software exists for this system, so both count as
// not installed: the FF channel is never available here, and the user is told why.
#pragma once

#include <string>

namespace gdx {

// True once gdx started NI-FBUS in this run; never on this system.
inline bool gb_NIServerStarted = false;

// Whether the interface named by the FF channel's "CommDevice" can be used. b_SWInstalled is
// written for "DALMOOR_USB" only; b_ConfigToolRunning is False on return. An interface other
// than the two is logged silently as -105.
bool gfb_IsExternalFFServerRunning(const std::string& c_CommDevice, bool& b_SWInstalled,
                                   bool& b_ConfigToolRunning);

// Pins the first running process (in the system's order) whose executable file name, as the
// Windows build names it ("loopgate.exe") and lower-cased, begins with exeName to the first
// processor. exeName is taken as it is: a name with capitals never matches.
void gs_SetProcessAffinity(const std::string& exeName);
// Start-up's rule: on a system whose product name begins with "windows 8" (in any case) the
// communication servers run on the first processor.
bool gfb_PinsServers(const std::string& productName);
// The servers start-up pins, in this order.
inline constexpr const char* kPinnedServers[] = {"loopgate.exe", "busgate.exe", "fieldgate.exe"};

}  // namespace gdx
