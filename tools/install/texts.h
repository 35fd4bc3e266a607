// Every text that Install shows. "%s" marks a value filled in where the text is used.
#pragma once

namespace hv::install::texts {

inline constexpr char kDisplayName[] = "Install";
inline constexpr char kTitle[] = "Veltrane Configuration Software Installation";
inline constexpr char kTitleVardun[] = "Vardun Configuration Software Installation";
inline constexpr char kLogo[] = "VELTRANE";
inline constexpr char kHeading[] = "Configuration Software Installation";

// The families' captions beside their pictures.
inline constexpr char kKeltSeries[] = "Kelt Series";
inline constexpr char kBraskSeries[] = "Brask Series";
inline constexpr char kYsl[] = "YSL";
inline constexpr char kGrellSeries[] = "Grell Series";
inline constexpr char kIvra[] = "IVRA";
inline constexpr char kVornSeries[] = "Vorn Series";

inline constexpr char kInstallQuorvel[] = "Install gdx";
inline constexpr char kQuorvelVorn[] =
    "- Veltrane Vorn Series Guided Wave Radar Level and Interface Transmitter";
inline constexpr char kQuorvelKelt[] = "- Veltrane Kelt Series Radar Level Transmitter";
inline constexpr char kQuorvelBrask[] = "- Veltrane Brask Series Radar Level Transmitter";
inline constexpr char kQuorvelYsl[] = "- Vessonic YSL";
inline constexpr char kInstallKezmor[] = "Install Kezmor";
inline constexpr char kKezmorGrell[] =
    "- Grell Series Guided Wave Radar Level and Interface Transmitter";
inline constexpr char kKezmorIvra[] = "- Veltrane IVRA Radar Level Transmitter";
inline constexpr char kOptionalUtilities[] = "Optional Utilities";
inline constexpr char kOptionalLater[] = "(These options can be installed later if required)";
inline constexpr char kInstallBurst[] = "Install Burst Mode Switch Application";
inline constexpr char kUpgradeIniFiles[] =
    "Upgrade Device Ini Files for gdx (not required if installing gdx)";
inline constexpr char kInstallSensorBus[] = "Install Veltrane Sensor Bus Switch Application";
inline constexpr char kExit[] = "Exit";

// A button whose set-up program is not on the disc.
inline constexpr char kSetupMissingTip[] =
    "The set-up program %s is not there. Insert the software CD, or copy its files there, and "
    "start Install again.";
// A button whose set-up program is there but cannot run on this system.
inline constexpr char kSetupNotHereTip[] =
    "The set-up program %s is a Windows program (or may not be run), which this computer does "
    "not start. Here the programs are installed from the build into the system root.";
// A set-up program that could not be started: what failed, then the cause where the code has
// no words of its own.
inline constexpr char kSetupNotStarted[] =
    "The set-up program %s could not be started. It is looked for in %s: insert the software CD, "
    "or copy its files there.";
inline constexpr char kSetupNotAProgram[] = "The file %s is not a program that this computer runs.";
inline constexpr char kSetupOtherCause[] = "The system refused to start it (system error %s).";

}  // namespace hv::install::texts
