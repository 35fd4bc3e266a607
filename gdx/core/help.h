// cls_GDXHelp: the help lookup. "Lookup.txt" in the installation's Help folder maps a screen
// id and a device type to a help file and a topic id (tab-separated rows after a heading line;
// field 1 screen id, 3 device type or "*", 4 help file, 5 topic). Read afresh on every lookup;
// never created when missing.
#pragma once

#include <string>

namespace gdx {

// The device type of lookups while no device is active.
inline constexpr const char* kNoDeviceType = "YSL";

class cls_GDXHelp {
public:
    // "file,topic" of the first matching row; empty (and logged) when none matches or the
    // table cannot be read.
    std::string f_GetHelp(const std::string& screenId, const std::string& language,
                          const std::string& deviceType) const;
    // <InstallDirPath>/Help
    static std::string HelpFolder();
};

}  // namespace gdx
