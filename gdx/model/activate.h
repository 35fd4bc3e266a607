// The device life cycle's global procedures of activating a device, reconciling a found device
// with its listed entry, and the support checks of device families and versions. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "gdx/model/user.h"
#include "gdx/model/videvice.h"

#pragma GCC visibility push(hidden)

namespace gdx {

// Where a part of a form is available: comma lists of device-type codes ("VRN,KLT") and of
// lowest and highest versions by position; a blank list means every type or no bound.
struct FeatureSupport {
    std::string TypeList;
    std::string MinVersionList;
    std::string MaxVersionList;
    std::int32_t Member = 0;  // not read by the check
};

// True when the device's type and version are supported (type compared exactly). Errors are
// shown and give false.
bool gfb_CheckIfSupported(const FeatureSupport& support, const cls_VIDevice* device);
// The type-not-supported and version-not-supported flags of one multi-control record. Throws
// GdxError 9 when a version list has no entry at the matching type's position.
void gs_CheckMultiControlSupport(const std::string& typeList, const std::string& minList,
                                 const std::string& maxList, const cls_VIDevice& device,
                                 bool& typeNotSupported, bool& versionNotSupported);
// True when the HART device speaks HART revision 7.
bool gfv_IsHart7Supported(const cls_VIDevice* device);

// A found device against its listed entry: when version, protocol or (unless found by tag)
// address differ, the user compares them and may take the found values over, the description
// being reloaded. True when the device may be used as found; gb_ActivationFailed tells a
// description that could not be loaded.
bool gb_FindMatch(cls_VIDevice& device, const DeviceIdentity& identity, const std::string& name);
// The same for a device added off line (version and protocol compared; the unit identifier
// taken over too).
bool gb_FindMatchForOffline(cls_VIDevice& device, const DeviceIdentity& identity,
                            const std::string& name);

// Closes the device's configuration pages, then all its windows, waiting (within a bound)
// until each closed window is gone; `formsLeft` other windows may stay open. When some stay,
// a box under the title of `titleKey` says so and the answer is false.
bool gfb_CloseDevicePages(cls_VIDevice& device, const char* titleKey, std::int16_t formsLeft = 0);
// Closes the device's open pages: when any is open, after asking (style 292, the texts of the
// keys). True when none stays open.
bool gfb_ClosePagesAfterAsking(cls_VIDevice& device, const char* textKey, const char* titleKey);

// Stops the live values and gives up the active device's description and language files.
void gs_ReleaseActiveDescription(cls_VIDevice& device);

// Makes the listed device at the index the active one: the previous device's forms, live
// values, description and language files are released, the new one's taken up. When the new
// description cannot be loaded (and no copy is made), the previous device is active again and
// gb_ActivationFailed is set. Other failures are logged and thrown as GdxError.
void gs_SetAsActiveDevice(std::int16_t index, const std::string& deviceName);

}  // namespace gdx

#pragma GCC visibility pop
