/*
 * Helpers for forms that work on plain values and on the shared state in Ctx(). Captions and the
 * wait read that state, while the family names come from one table searched in both directions.
 * The two merge procedures share a tag: loading copies the device's value to its controls, and
 * storing gathers the user's changes into OutputValue and tells through Modified whether there
 * were any.
 */
#include "gdx/core/formutils.h"

#include <chrono>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"

namespace gdx {
namespace {

constexpr std::int32_t kErrOverflow = 6;

// Leaves each control's DataModified and its own OutputValue as they are.
void Load(MultiControlTag& tag) {
    for (auto& c : tag.Controls) {
        c.DataNotAvailable = tag.NotAvailable;
        c.DeviceValue = tag.DeviceValue;
    }
}

}  // namespace

// A caption is no reason to fail: a standard exception from the text or device lookup gives the
// program's title instead.
std::string gfc_GetFormCaption(const std::string& key) {
    try {
        const std::string text = AppText(key);
        const std::string device = Ctx().ActiveDeviceName ? Ctx().ActiveDeviceName() : "";
        return device.empty() ? text : text + " - [" + device + "]";
    } catch (const std::exception&) {
        return Ctx().ProgramTitle;
    }
}

namespace {
// "UNKNOWN" is in the table for the way from name to code; the searches by code and the list of
// codes have to leave it out.
const std::pair<const char*, const char*> kDeviceTypeNames[] = {
    {"KLT", "Kelt"}, {"BSK", "Brask"}, {"YSL", "YSL"},
    {"VRN", "Vorn"}, {"PRN", "PRN"},   {"UNKNOWN", "Unknown"}};
}  // namespace

std::optional<std::string> gfc_FindDeviceTypeName(const std::string& code) {
    const std::string c = hv::forms::UCase(hv::forms::Trim(code));
    for (const auto& [k, name] : kDeviceTypeNames)
        if (c == k && c != "UNKNOWN") return name;
    return std::nullopt;
}

std::string gfc_GetDeviceTypeName(const std::string& code) {
    const std::string c = hv::forms::UCase(hv::forms::Trim(code));
    // Needed because gfc_FindDeviceTypeName finds nothing for this code, and the fallback would
    // return it in capitals.
    if (c == "UNKNOWN") return "Unknown";
    return gfc_FindDeviceTypeName(c).value_or(c);
}

// Comparison ignores case and outer blanks, but an unknown name is returned with both intact.
std::string gfc_GetDeviceTypeCode(const std::string& name) {
    const std::string n = hv::forms::LCase(hv::forms::Trim(name));
    for (const auto& [k, text] : kDeviceTypeNames)
        if (n == hv::forms::LCase(text)) return k;
    return name;
}

std::vector<std::string> DeviceTypeCodes() {
    std::vector<std::string> codes;
    for (const auto& [k, name] : kDeviceTypeNames)
        if (std::string_view(k) != "UNKNOWN") codes.push_back(k);
    return codes;
}

void gs_SetDeviceCompareAnswer(std::int16_t answer) {
    Ctx().DeviceCompareAnswer = answer;
}

void SleepDoEvents(std::int32_t milliseconds) {
    // Examples: 25 ms gives 2.5, rounded to 2 slices or 20 ms; 35 ms gives 3.5, rounded to 4
    // slices or 40 ms; 0 gives the minimum of 10 ms.
    const auto slices = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(hv::forms::RoundHalfEven(milliseconds / 10.0)));
    auto& ctx = Ctx();
    hv::forms::WaitFor([&ctx] { return ctx.b_ArchiveCancelInvoked; },
                       std::chrono::milliseconds(slices * 10), &ctx.gb_EndProgram);
}

// Starts from the device's value, so bits without a modified box keep their state. With a device
// value of 5, ticking bit 1 gives 7, and clearing bit 0 then gives 6.
void gs_MergeCheckboxVals(MultiControlTag& tag, bool storing) {
    if (!storing) return Load(tag);
    tag.Modified = false;
    tag.OutputValue = tag.DeviceValue;
    for (const auto& c : tag.Controls) {
        if (!c.DataModified) continue;
        const auto value = hv::forms::CLng(tag.OutputValue);
        // Bit 31 is the sign bit, hence the limit of 30. On failure the boxes already merged stay
        // in OutputValue, and Modified stays true if there were any.
        if (!value || c.BitFieldEntryIndex < 0 || c.BitFieldEntryIndex > 30) {
            // Set first so that the report finds the same number and uses this text; Resolve's
            // tables have no entry for 6.
            Ctx().Err = {kErrOverflow, "Overflow"};
            gs_ReportError(kErrOverflow, "bas_GlobalProcedures", "gs_MergeCheckboxVals", false);
            return;
        }
        const std::int32_t bit = std::int32_t{1} << c.BitFieldEntryIndex;
        tag.OutputValue = c.CheckBoxValue ? (*value | bit) : (*value & ~bit);
        tag.Modified = true;
    }
}

// The value goes with the button picked: a page's record is replaced by its read group's copy
// on every report, and a report may come between the pick and the store.
void gs_MergeOptionButtonVals(MultiControlTag& tag, bool storing) {
    // If several buttons are marked, the last one wins. If none is, OutputValue keeps its earlier
    // content, so Modified must be checked before it is used.
    if (!storing) return Load(tag);
    tag.Modified = false;
    for (const auto& c : tag.Controls)
        if (c.DataModified) {
            tag.Modified = true;
            tag.OutputValue = c.OutputValue;
        }
}

}  // namespace gdx
