// The arithmetic of the dielectric-constant tools: the new DC of an upper product layer from
// its thickness, the DC of saturated steam from the steam table, the DC of air or nitrogen
// from a virial equation of state, and the texts of the DC chart's temperature and DC cells.
// Plain functions without state.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

#pragma GCC visibility push(hidden)

namespace gdx::pages::dc {

// (device thickness × √(device DC) ÷ actual thickness)²; 0 for an actual thickness of 0.01 or
// less (device unit) or a result that is not above 0.
double NewLayerDC(double actualThickness, double deviceThickness, double deviceDC);

// The steam table: T(i) = 10 i °C, saturation pressure in bar and steam density in kg/m³.
struct SteamRow {
    double t, p, rho;
};
const std::array<SteamRow, 38>& SteamTable();
// -1 outside 100 to 370 °C (or 1 to 210.5 bar).
double fd_GetSWPressFromTemp(double T);
double fd_GetSWTempFromPress(double P);
double fd_GetSWDensityFromTemp(double T);
double fd_GetSWDC(double T);

struct Gas {
    double b;  // co-volume, litre per mole
    double M;  // molar mass, gram per mole
};
inline constexpr Gas kAir{0.044, 28.93};
inline constexpr Gas kNitrogen{0.046, 28.01};
// T in °C, P in bar; -1 where the equation has no real density.
double fd_CalcDC(double T, double P, const Gas& gas);

// The plain-number test of the chart's cells and its value.
bool IsPlainNumber(const QString& text, double* value = nullptr);
// A point's temperature (°C text) in a temperature unit code, with the unit's suffix; any other
// text unchanged.
QString fc_FormatConvertTempVal(const QString& text, std::int32_t unitCode);
QString fc_FormatDCVal(const QString& text);
// The number of a DC as fc_FormatDCVal shows it (with the locale's decimal separator); a
// range such as "1.7-2.2" counts by its leading number.
double fd_ShownDCValue(const QString& shown);

}  // namespace gdx::pages::dc

#pragma GCC visibility pop
