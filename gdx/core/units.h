// gdx's unit procedures over the one unit table of platform/forms/units.h: short texts,
// decoding of a register's unit text, conversion factors and offsets, display formats, and the
// matching of display units to a HART device's units.
//   shown value = device value × gfd_GetUnitFactor + gfd_GetTemperatureOffset
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/forms/vb.h"

namespace gdx {

std::string gfc_GetDeviceUnitText(std::int32_t unitCode);
void gs_GetUnitFromText(const std::string& unitText, std::int32_t& unitType,
                        std::int32_t& unitCode);
double gfd_GetUnitFactor(std::int32_t unitType, std::int32_t fromCode, std::int32_t toCode);
double gfd_GetTemperatureOffset(std::int32_t fromCode, std::int32_t toCode);
// Nothing for a code without a display pattern.
std::optional<std::string> gfv_FormatByUnit(double value, std::int32_t unitCode,
                                            hv::forms::NumberFormat format = {});
// The unit a reader is shown a register's value in: for lengths, velocities, temperatures,
// volumes and the two kinds after them the user's unit of that kind, else the register's own.
// code -1 for a unit text that names no unit; decimals -1 where the unit has no pattern.
struct ReaderUnit {
    std::int32_t code = -1;
    double factor = 1, offset = 0;
    std::int32_t decimals = -1;
};
ReaderUnit gfv_ReaderUnit(const std::string& deviceUnitText);
// The language key of a unit's caption; "ERROR_RETURNED" outside 0 to 52.
std::string fc_GetUnitCaptionID(std::int32_t unitCode);
// Sets the display unit of types 0 to 3 to the device's HART unit; `unchanged` becomes false
// when a display unit changed. Does nothing while the active device is not on line.
void gs_AutoMatchUnits(std::int32_t unitType, const std::string& unitName, bool& unchanged);

}  // namespace gdx
