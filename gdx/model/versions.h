// Device description versions: the one comparison of version texts that gdx's pages, dialogs
// and procedures use.
#pragma once

#include <cstdint>
#include <string>

namespace gdx {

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

}  // namespace gdx
