/*
 * Answers unit questions by looking up a code or text in the platform's unit table and turning a
 * failed lookup into each function's own fallback value. Two functions also involve the user's
 * display units in the shared context: gfv_ReaderUnit reads them to choose what a value is shown
 * in, and gs_AutoMatchUnits overwrites them with the device's unit.
 */
#include "gdx/core/units.h"

#include <utility>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "platform/forms/units.h"

namespace gdx {
namespace {

namespace u = hv::forms::units;

struct HartName {
    std::int32_t type;
    const char* name;
    std::int32_t code;
};

// Names must be in lower case, because gs_AutoMatchUnits compares them with the lowered device
// name. A row counts only if its type matches too.
constexpr HartName kHartNames[] = {
    {0, "feet", 6},
    {0, "meters", 1},
    {0, "inches", 5},
    {0, "centimeters", 7},
    {0, "millimeters", 0},
    {1, "feet_per_second", 12},
    {1, "meters_per_second", 8},
    {1, "inch_per_minute", 14},
    {1, "meters_per_hour", 11},
    {2, "deg_c", 15},
    {2, "deg_f", 16},
    {3, "us_gallons", 23},
    {3, "liter", 25},
    {3, "uk_gallons", 24},
    {3, "cubic_meters", 20},
    {3, "barrels", 22},
    {3, "cubic_yard", 26},
    {3, "cubic_feet", 21},
    {3, "cubic_inch", 27},
};

}  // namespace

std::string gfc_GetDeviceUnitText(std::int32_t code) {
    const u::UnitInfo* info = u::Find(code);
    return info ? info->text : "";
}

// Both outputs are overwritten even for an unknown text, which gives the "none" type and unit.
void gs_GetUnitFromText(const std::string& text, std::int32_t& type, std::int32_t& code) {
    const u::UnitInfo* info = u::FromText(text);
    type = info ? info->type : u::kNoneType;
    code = info ? info->code : u::kNoneUnit;
}

double gfd_GetUnitFactor(std::int32_t type, std::int32_t from, std::int32_t to) {
    return u::Factor(type, from, to);
}

// Added after the factor, so it counts in the target unit: 20 °C is 20 × 1.8 + 32 = 68 °F.
double gfd_GetTemperatureOffset(std::int32_t from, std::int32_t to) {
    return u::TemperatureOffset(from, to);
}

std::optional<std::string> gfv_FormatByUnit(double value, std::int32_t code,
                                            hv::forms::NumberFormat format) {
    const u::UnitInfo* info = u::Find(code);
    // Negative decimals mark a unit without a display pattern.
    if (!info || info->decimals < 0) return std::nullopt;
    return hv::forms::FormatFixed(value, info->decimals, format);
}

ReaderUnit gfv_ReaderUnit(const std::string& deviceUnitText) {
    const u::UnitInfo* from = u::FromText(deviceUnitText);
    // The defaults (code -1, factor 1, offset 0) leave the value as it is.
    if (!from) return {};
    ReaderUnit out;
    out.code = u::ShownUnit(from->code);
    out.factor = u::Factor(from->type, from->code, out.code);
    // The user's unit replaces both code and factor, and only here is an offset set. Without
    // loaded settings the unit from ShownUnit stands.
    if (from->type >= 0 && from->type <= 5 && Ctx().o_AppSettings) {
        out.code = Ctx().o_AppSettings->fl_GetUnits(from->type);
        out.factor = u::Factor(from->type, from->code, out.code);
        out.offset = u::TemperatureOffset(from->code, out.code);
    }
    // Looked up last, since the decimals belong to the unit finally chosen.
    const u::UnitInfo* to = u::Find(out.code);
    out.decimals = to ? to->decimals : -1;
    return out;
}

std::string fc_GetUnitCaptionID(std::int32_t code) {
    const u::UnitInfo* info = u::Find(code);
    return info ? info->captionKey : "ERROR_RETURNED";
}

void gs_AutoMatchUnits(std::int32_t type, const std::string& name, bool& unchanged) {
    auto& ctx = Ctx();
    // Off line, `unchanged` keeps the value the caller gave it.
    if (!ctx.ActiveDeviceOnline || !ctx.ActiveDeviceOnline()) return;
    try {
        unchanged = false;
        if (!ctx.o_AppSettings) throw GdxError(91, "The settings are not loaded.");
        const std::string lower = hv::forms::LCase(name);
        const auto take = [&](std::int32_t code) {
            // The comparison must come before the store, or the setting would always equal `code`.
            unchanged = ctx.o_AppSettings->fl_GetUnits(type) == code;
            ctx.o_AppSettings->s_SetUnits(type, code);
        };
        for (const auto& h : kHartNames) {
            if (h.type != type || lower != h.name) continue;
            take(h.code);
            return;
        }
        // The shipped descriptions name their unit entries by the units' short texts ("ft",
        // "m3", "US gal").
        std::string_view text = name;
        // "US gal" is looked up as "gal". This uses the name's original case, unlike the table
        // search above.
        if (text.starts_with("US ")) text.remove_prefix(3);
        if (const u::UnitInfo* info = u::FromText(text); info && info->type == type) {
            take(info->code);
            return;
        }
        // No unit of this type matched, so the setting was not touched.
        unchanged = true;
    } catch (const GdxError& e) {
        // `unchanged` may still be false here, as it was set before the settings were checked.
        ctx.Err = {e.Number(), e.what()};
        gs_ReportError(e.Number(), "bas_GlobalProcedures", "gs_AutoMatchUnits", false);
    }
}

}  // namespace gdx
