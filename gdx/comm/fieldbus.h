// The external fieldbus servers that the FF channel needs, and the checks on other programs
// they rest on: processes by their executable's name (/proc) and, under X11, top-level windows
// by the beginning of their title. Neither the NI-FBUS communication manager nor the Dalmoor
// USB FF interface software exists for this system: an NI-FBUS window that is open counts, and
// otherwise both count as not installed and the user is told why.
#pragma once

#include <cstdint>
#include <string>

namespace gdx {

// True once gdx started NI-FBUS in this run and found its window open; the main window
// closes that window when it closes.
inline bool gb_NIServerStarted = false;

// Whether the interface named by the FF channel's "CommDevice" can be used. b_SWInstalled is
// written for "DALMOOR_USB" only; b_ConfigToolRunning is False on return. An interface other
// than the two is logged silently as -105.
bool gfb_IsExternalFFServerRunning(const std::string& c_CommDevice, bool& b_SWInstalled,
                                   bool& b_ConfigToolRunning);

// Whether the USB interface's configuration tool runs: a process whose executable file name,
// lower-cased and with ".exe" where the Windows build has it, begins with "configtarn.exe".
bool gfb_IsConfigTarnRunning();

// Top-level windows of the X11 display ($DISPLAY) by the beginning of their title, compared
// without regard to case on the first 127 characters; windows with an owner (transient ones)
// are skipped, hidden ones count. Without a display there are none: 0, "" and false.
std::uint32_t fl_GetWindowHandle(const std::string& c_WindowTitle);
std::string fc_GetWindowText(std::uint32_t l_hWnd);
bool gfb_IsWindowOpen(const std::string& c_WindowTitle);
// Asks the first such window to close, as its title bar's close does (WM_DELETE_WINDOW);
// always 0.
std::int32_t gfl_CloseWindow(const std::string& c_WindowTitle);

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
