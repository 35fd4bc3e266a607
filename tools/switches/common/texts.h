// The texts that the switch tools' shared windows and port handling show.
#pragma once

namespace switches::texts {

inline constexpr char kChooseComPort[] = "Choose COM port";
inline constexpr char kCom1[] = "COM 1";
inline constexpr char kCom2[] = "COM 2";
inline constexpr char kOtherPort[] = "Other port:";
inline constexpr char kOk[] = "OK";
inline constexpr char kPortRefusesBaud[] = ": the port does not take ";
inline constexpr char kBaud[] = " baud";
inline constexpr char kStartingDetection[] = "Starting detection...";
inline constexpr char kCheckCabling[] = "(If nothing happens check cabling and COM port)";
inline constexpr char kAnErrorOccurred[] = "An error occured: ";
inline constexpr char kWillShutDown[] = "\nThe application will shut down";
// What follows the start's failure: the cause and what to do, by the system's error.
inline constexpr char kNoSuchPort[] =
    "\n\nThe port does not exist on this computer. Start the program again and choose a port "
    "that it lists.";
inline constexpr char kPortHeld[] =
    "\n\nAnother program holds the port, or this user may not use it. Close the other program, "
    "or choose another port, then start the program again.";
inline constexpr char kPortOther[] =
    "\n\nThe port could not be set up. Check the port and its cable, then start the program "
    "again.";
inline constexpr char kComLogTitle[] = "Communication Log";
inline constexpr char kComPortLabel[] = "COM Port:";
inline constexpr char kInformationWindow[] = "Information Window:";
inline constexpr char kClose[] = "Close";
inline constexpr char kPause[] = "Pause";
inline constexpr char kStop[] = "Stop";
inline constexpr char kStartDetection[] = "Start Detection";
inline constexpr char kSwitchToSensorBus[] = "Switch to SensorBus";
inline constexpr char kUpdateComLog[] = "Update Com Log ";
inline constexpr char kComPortNumber[] = "COM Port: ";
inline constexpr char kPortName[] = "Port: ";
// The window's information text, then the version.
inline constexpr char kInformationVersion[] = "%1\nVersion %2.%3";

}  // namespace switches::texts
