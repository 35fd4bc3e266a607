// Every text that trunkswitch shows of its own (its shared windows' texts are in common/texts.h).
#pragma once

namespace trunkswitch::texts {

inline constexpr char kMode14[] = "Reprogramming Mode (38400)";
inline constexpr char kMode15[] = "Modbus 4800 Mode";
inline constexpr char kMode16[] = "Modbus 38400 Mode";
inline constexpr char kDetected[] = "Sensor Bus communication detected";
inline constexpr char kClickSwitch[] = "Click \"Switch to Sensor Bus Mode\" button!";
inline constexpr char kSwitching[] = "Switching to Sensor Bus Mode...";
inline constexpr char kVerifyAttempt[] = "Trying to verify communication (";
inline constexpr char kVerifyOfTen[] = " of 10)...";
inline constexpr char kSwitchFailed[] = "Swithing to Sensor Bus Mode failed";
inline constexpr char kVerifying[] = "Trying to verify communication...";
inline constexpr char kNoAnswer[] =
    "No device answered the Report Slave ID request. Check that the transmitter is connected and "
    "switched to the chosen mode, then verify again.";
inline constexpr char kNotSent[] = " the request could not be sent";
inline constexpr char kSwitched[] = "Successfully swicthed to Sensor Bus Mode";
inline constexpr char kDetectedDevice[] = "Detected Device:";
inline constexpr char kSlaveType[] = "- Slave Type: ";
inline constexpr char kUnitId[] = "- Unit ID: ";
inline constexpr char kSoftwareVersion[] = "- Software Version: ";
inline constexpr char kChooseMode[] = "Choose Sensor Bus Mode (Advanced)";
inline constexpr char kSettings[] = "Sensor Bus Settings";
inline constexpr char kTitle[] = "Sensor Bus Switch";
inline constexpr char kTraffic[] = "Sensor Bus Traffic:";
inline constexpr char kSwitch[] = "Switch to Sensor Bus Mode";
inline constexpr char kModeLabel[] = "Sensor Bus Mode:";
inline constexpr char kVerifyCom[] = "Verify Com";
inline constexpr char kInformation[] = "Switches a transmitter's service port from its sensor bus.";

}  // namespace trunkswitch::texts
