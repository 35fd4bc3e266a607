// Small procedures that gdx's forms share: captions with the active device's name, device-family
// names, the device comparison answer, the cooperative wait, and the merging of one register
// shown by several check boxes or option buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gdx {

// The text of a key, followed by " - [<device>]" while a device is active.
std::string gfc_GetFormCaption(const std::string& key);
// A family's name by its code in any case; an unknown code comes back trimmed, in capitals.
std::string gfc_GetDeviceTypeName(const std::string& code);
// A family's name by its code in any case; nothing for a code that names no family.
std::optional<std::string> gfc_FindDeviceTypeName(const std::string& code);
// A family's code by its name in any case; an unknown name comes back as it is.
std::string gfc_GetDeviceTypeCode(const std::string& name);
// The codes of the device families gdx knows (without "UNKNOWN"), in their order.
std::vector<std::string> DeviceTypeCodes();
void gs_SetDeviceCompareAnswer(std::int16_t answer);

// Waits in slices of 10 ms (ms / 10 halves to even, at least one) processing window messages;
// ends early when the program ends or an archive is cancelled. Needs a QCoreApplication.
void SleepDoEvents(std::int32_t milliseconds);

// One control of a register shown by several check boxes (one per bit) or option buttons.
struct MultiControl {
    std::int32_t BitFieldEntryIndex = 0;
    bool DataModified = false;
    bool CheckBoxValue = false;
    bool DataNotAvailable = false;
    double DeviceValue = 0;
    // An option button's value, which it offers when the user picked it (DataModified).
    double OutputValue = 0;
};

struct MultiControlTag {
    bool Modified = false;
    double DeviceValue = 0;
    double OutputValue = 0;
    bool NotAvailable = false;
    std::vector<MultiControl> Controls;
};

// Storing joins the modified boxes' bits into OutputValue (32-bit; a bit beyond that range is
// an overflow, shown, leaving the value as before that box); loading hands the device value and
// the not-available flag to every control.
void gs_MergeCheckboxVals(MultiControlTag& tag, bool storing);
void gs_MergeOptionButtonVals(MultiControlTag& tag, bool storing);

}  // namespace gdx
