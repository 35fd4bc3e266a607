// Device description versions: the one comparison of version texts that gdx's pages, dialogs
// and procedures use, and the description files that gdx creates by copying the nearest lower
// version when a device's own is missing.
#pragma once

#include <cstdint>
#include <string>

#pragma GCC visibility push(hidden)

namespace gdx {

class cls_VIDevice;

// Error numbers of the description copies.
inline constexpr std::int32_t kErrIniMajorVersionDiffers = -100;
inline constexpr std::int32_t kErrIniUnknownDeviceType = -101;
inline constexpr std::int32_t kErrIniSourceMissing = -102;
inline constexpr std::int32_t kErrIniTargetExists = -103;

// Pads the major and minor numbers to two characters ("2A0" becomes "02A00"). 0.
std::int32_t fl_FixVersionFormat(std::string& version);
// -1, 0 or 1 as version 1 sorts before, equals or sorts after version 2 (case ignored);
// b_MajorDiffers tells whether the major numbers differ.
std::int32_t gfl_VersionComp(const std::string& c_Version1, const std::string& c_Version2,
                             bool& b_MajorDiffers);
inline std::int32_t gfl_VersionComp(const std::string& c_Version1, const std::string& c_Version2) {
    bool majorDiffers = false;
    return gfl_VersionComp(c_Version1, c_Version2, majorDiffers);
}

// ---- description copies ----
// Offers to create the device's missing description: 0 the user declined, 1 the file was
// created (and the settings' version lists refreshed), otherwise the error number (shown).
std::int32_t gfl_AskToCreateIniFile(cls_VIDevice& device);
// Creates the description of the type and version from the highest existing version below it
// of the same major version, and marks the description package; 0 or the error number.
std::int32_t fl_CreateIniFile(const std::string& c_DeviceType, const std::string& c_Version);
// Copies <IniFilePath>\<source stem>.ini to <new stem>.ini with a generated header and the new
// stem as its file version; 0 or the error number.
std::int32_t fl_CopyIniFile(const std::string& c_SourceStem, const std::string& c_NewStem);
// True when descriptions were created by copying since the installed package was installed
// (DirtyIniFileVersion equals IniFileVersion).
bool gfb_IsIniFilesDirty();

}  // namespace gdx

#pragma GCC visibility pop
