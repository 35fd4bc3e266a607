// The one table of measuring units of gdx and the widgets: unit codes 0 to 52 (MEAS_TYPE),
// their unit types (UNIT_TYPE), short texts, caption keys, display patterns, and exact
// conversion factors. Each unit is a linear map to the SI unit of its type (value × scale +
// offset), so a conversion and its inverse agree. Immutable; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hv::forms::units {

inline constexpr int kUnitCodeCount = 53;
inline constexpr int kNoneUnit = 52;
inline constexpr int kNoneType = 11;

struct UnitInfo {
    int code;
    int type;
    const char* text;        // short text; "" for none
    const char* captionKey;  // language key of the unit's caption
    int decimals;            // of the display pattern; -1: no pattern
    double scale;            // SI value of 1 unit
    double offset;           // SI value of 0 units (temperatures only)
};

// Nothing for a code outside 0 to 52.
const UnitInfo* Find(int code);
// The unit that a register's unit text names, as device descriptions and devices write them
// ("m", "C", "hours", ...): compared exactly, with case. Nothing for a text it does not know.
const UnitInfo* FromText(std::string_view text);

// The unit a register's value of unit `code` is shown and typed in where the user chooses
// none: the whole unit for a count of its parts (dB for dB*10), else `code` itself.
int ShownUnit(int code);
// The factor by which a value of `from` is multiplied to give `to`, for unit types with
// conversions (length, level rate, temperature, volume, pressure, volumetric flow, time,
// frequency) and between dB*10 and dB; 1 for everything else.
double Factor(int unitType, int from, int to);
// Added after the factor; not 0 only between two temperature codes.
double TemperatureOffset(int from, int to);

}  // namespace hv::forms::units
