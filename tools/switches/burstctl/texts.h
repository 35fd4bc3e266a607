// Every text that burstctl shows of its own (its shared windows' texts are in common/texts.h).
#pragma once

namespace burstctl::texts {

// Shown in two cases: no frame was recognised in time after the burst-off frame, or the one that
// came was still a burst or had another address.
inline constexpr char kVerifyOffFailed[] = "Failed to verify that Burst Mode was switched off.";
inline constexpr char kSwitchingOff[] = "Switching Burst Mode Off...";
inline constexpr char kBurstingFound[] = "A Bursting Device has been found:";
// Quotes the button's caption, so it has to change together with kSwitchOff.
inline constexpr char kClickSwitchOff[] = "Click the \"Switch Off Burst Mode\" button!";
inline constexpr char kSwitchedOff[] = "Burst Mode has been successfully switched off!";
inline constexpr char kTitle[] = "Burst Mode Switch";
inline constexpr char kTraffic[] = "Burst Mode Traffic:";
inline constexpr char kSwitchOff[] = "Switch Off Burst Mode";
// The port's name goes between the two parts: "... does not apply to COM1: its buffers are ...".
inline constexpr char kNoFifoCheck[] = "The serial FIFO check does not apply to ";
inline constexpr char kNoFifoCheckWhy[] =
    ": its buffers are no setting of this system's serial driver.";
inline constexpr char kInformation[] = "Switches a HART transmitter out of burst mode.";
inline constexpr char kComPortSettings[] = "COM Port Settings";
// The address follows directly as hexadecimal digits, so the trailing space is needed.
inline constexpr char kGrellDevice[] = "Grell device with Long Address ";
inline constexpr char kKeltDevice[] = "Kelt device with Long Address ";
inline constexpr char kUnknownDevice[] = "Unknown device type with Long Address ";

}  // namespace burstctl::texts
