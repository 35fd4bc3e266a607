#include "platform/forms/units.h"

namespace hv::forms::units {
namespace {

constexpr double kInch = 0.0254;  // m
constexpr double kFoot = 12 * kInch;
constexpr double kUsGallon = 231 * kInch * kInch * kInch;     // m3
constexpr double kImpGallon = 0.00454609;                     // m3
constexpr double kPound = 0.45359237;                         // kg
constexpr double kGravity = 9.80665;                          // m/s2
constexpr double kPsi = kPound * kGravity / (kInch * kInch);  // Pa
constexpr double kZeroCelsius = 273.15;                       // K
constexpr double kFahrenheit = 5.0 / 9.0;                     // K per °F
constexpr double kZeroFahrenheit = kZeroCelsius - 32 * kFahrenheit;

constexpr UnitInfo kUnits[kUnitCodeCount] = {
    {0, 0, "mm", "UNIT_LENGTH_MM", 0, 0.001, 0},
    {1, 0, "m", "UNIT_LENGTH_MTR", 3, 1, 0},
    {2, 0, "1/10mm", "UNIT_LENGTH_1/10_MM", 2, 0.0001, 0},
    {3, 0, "1/256in", "UNIT_LENGTH_1/256_INCH", 2, kInch / 256, 0},
    {4, 0, "1/16in", "UNIT_LENGTH_1/16_INCH", 1, kInch / 16, 0},
    {5, 0, "in", "UNIT_LENGTH_INCH", 1, kInch, 0},
    {6, 0, "ft", "UNIT_LENGTH_FEET", 3, kFoot, 0},
    {7, 0, "cm", "UNIT_LENGTH_CM", 1, 0.01, 0},
    {8, 1, "m/s", "UNIT_VEL_M/S", 3, 1, 0},
    {9, 1, "cm/h", "UNIT_VEL_CM/HR", 1, 0.01 / 3600, 0},
    {10, 1, "1/10 ft/h", "UNIT_VEL_1/10_FT/HR", 2, kFoot / 10 / 3600, 0},
    {11, 1, "m/h", "UNIT_VEL_M/HR", 3, 1.0 / 3600, 0},
    {12, 1, "ft/s", "UNIT_VEL_FT/S", 3, kFoot, 0},
    {13, 1, "ft/h", "UNIT_VEL_FT/HR", 3, kFoot / 3600, 0},
    {14, 1, "in/min", "UNIT_VEL_INCH/MIN", 3, kInch / 60, 0},
    {15, 2,
     "\xC2\xB0"
     "C",
     "UNIT_TEMP_DEGC", 1, 1, kZeroCelsius},
    {16, 2,
     "\xC2\xB0"
     "F",
     "UNIT_TEMP_DEGF", 1, kFahrenheit, kZeroFahrenheit},
    {17, 2,
     "\xC2\xB0"
     "K",
     "UNIT_TEMP_DEGK", 1, 1, 0},
    {18, 2,
     "1/10\xC2\xB0"
     "C",
     "UNIT_TEMP_1/10_DEGC", 1, 0.1, kZeroCelsius},
    {19, 2, "", "UNIT_TEMP_1/10_DEGF", -1, kFahrenheit / 10, kZeroFahrenheit},
    {20, 3,
     "m"
     "\xC2\xB3",
     "UNIT_VOL_M3", 3, 1, 0},
    {21, 3,
     "ft"
     "\xC2\xB3",
     "UNIT_VOL_FT3", 3, kFoot* kFoot* kFoot, 0},
    {22, 3, "bbl", "UNIT_VOL_BBL", 2, 42 * kUsGallon, 0},
    {23, 3, "gal", "UNIT_VOL_GAL", 0, kUsGallon, 0},
    {24, 3, "imp gal", "UNIT_VOL_IMPGAL", 0, kImpGallon, 0},
    {25, 3, "l", "UNIT_VOL_LITER", 0, 0.001, 0},
    {26, 3,
     "yd"
     "\xC2\xB3",
     "UNIT_VOL_YD3", 3, 27 * kFoot* kFoot* kFoot, 0},
    {27, 3,
     "in"
     "\xC2\xB3",
     "UNIT_VOL_INCH3", 0, kInch* kInch* kInch, 0},
    {28, 4, "Bar", "UNIT_PRES_BAR", 3, 100000, 0},
    {29, 4, "mBar", "UNIT_PRES_MBAR", 0, 100, 0},
    {30, 4, "Pa", "UNIT_PRES_PA", 0, 1, 0},
    {31, 4, "kPa", "UNIT_PRES_KPA", 1, 1000, 0},
    {32, 4, "psi", "UNIT_PRES_PSI", 1, kPsi, 0},
    {33, 5,
     "m"
     "\xC2\xB3"
     "/h",
     "UNIT_VOLFLOW_M3/HR", 3, 1.0 / 3600, 0},
    {34, 5, "gal/h", "UNIT_VOLFLOW_GAL/HR", 0, kUsGallon / 3600, 0},
    {35, 5, "bbl/h", "UNIT_VOLFLOW_BBL/HR", 2, 42 * kUsGallon / 3600, 0},
    {36, 6, "mV", "UNIT_ELECT_MV", 0, 1, 0},
    {37, 7, "mA", "UNIT_CRNT_MA", 2, 1, 0},
    {38, 8, "s", "UNIT_TIME_SEC", 0, 1, 0},
    {39, 8, "ms", "UNIT_TIME_MS", 0, 0.001, 0},
    {40, 8, "min", "UNIT_TIME_MIN", 0, 60, 0},
    {41, 8, "h", "UNIT_TIME_HR", 0, 3600, 0},
    {42, 9, "Hz", "UNIT_FREQ_HZ", 0, 1, 0},
    {43, 9, "MHz", "UNIT_FREQ_MHZ", 3, 1e6, 0},
    {44, 10, "dB*10", "UNIT_OTHER_10_DB", 1, 0.1, 0},
    {45, 10, "dB", "UNIT_OTHER_DB", 1, 1, 0},
    {46, 10, "%", "UNIT_OTHER_%", 1, 1, 0},
    {47, 10, "ppm", "UNIT_OTHER_PPM", 0, 1, 0},
    {48, 10, "debye", "UNIT_OTHER_DEBYE", 0, 1, 0},
    {49, 10,
     "cm"
     "\xC2\xB3"
     "/mol",
     "UNIT_OTHER_CM3/MOL", 1, 1, 0},
    {50, 10, "ohm", "UNIT_OTHER_OHM", 0, 1, 0},
    {51, 10, "Hz/m", "UNIT_OTHER_HZ/M", 0, 1, 0},
    {52, 11, "", "UNIT_NONE", 2, 1, 0},
};

struct TextCode {
    const char* text;
    int code;
};

// Compared in this order; the first match wins.
constexpr TextCode kTexts[] = {
    {"m", 1},
    {"mm", 0},
    {"0.1 mm", 2},
    {"1/10mm", 2},
    {"ft", 6},
    {"in", 5},
    {"cm", 7},
    {"m/s", 8},
    {"m/h", 11},
    {"ft/s", 12},
    {"ft/h", 13},
    {"in/min", 14},
    {"\xC2\xB0"
     "C",
     15},
    {"C", 15},
    {"0.1 C", 18},
    {"\xC2\xB0"
     "K",
     17},
    {"K", 17},
    {"\xC2\xB0"
     "F",
     16},
    {"F", 16},
    {"m3", 20},
    {"m"
     "\xC2\xB3",
     20},
    {"ft3", 21},
    {"ft"
     "\xC2\xB3",
     21},
    {"bbl", 22},
    {"gal", 23},
    {"imp gal", 24},
    {"l", 25},
    {"yd3", 26},
    {"yd"
     "\xC2\xB3",
     26},
    {"in3", 27},
    {"in"
     "\xC2\xB3",
     27},
    {"bar", 28},
    {"Bar", 28},
    {"mBar", 29},
    {"kPa", 31},
    {"psi", 32},
    {"m3/h", 33},
    {"m"
     "\xC2\xB3"
     "/h",
     33},
    {"gal/h", 34},
    {"bbl/h", 35},
    {"MHz", 43},
    {"Hz", 42},
    {"Hz/m", 51},
    {"mV", 36},
    {"mA", 37},
    {"ms", 39},
    {"s", 38},
    {"min", 40},
    {"hours", 41},
    {"ppm", 47},
    {"%", 46},
    {"cm3/mol", 49},
    {"cm"
     "\xC2\xB3"
     "/mol",
     49},
    {"debye", 48},
    {"Ohm", 50},
    // Signal strengths and amplitudes the descriptions give in decibels.
    {"dB", 45},
    {"dB*10", 44},
};

bool Converts(int type) {
    return (type >= 0 && type <= 5) || type == 8 || type == 9;
}

bool Decibels(int code) {
    return code == 44 || code == 45;
}

}  // namespace

const UnitInfo* Find(int code) {
    if (code < 0 || code >= kUnitCodeCount) return nullptr;
    return &kUnits[code];
}

const UnitInfo* FromText(std::string_view text) {
    for (const TextCode& t : kTexts)
        if (text == t.text) return &kUnits[t.code];
    return nullptr;
}

int ShownUnit(int code) {
    return code == 44 ? 45 : code;
}

double Factor(int unitType, int from, int to) {
    const UnitInfo* f = Find(from);
    const UnitInfo* t = Find(to);
    // Tenths of a decibel and decibels are one quantity, whatever else the category holds.
    if (Decibels(from) && Decibels(to)) return f->scale / t->scale;
    if (!Converts(unitType) || !f || !t || f->type != unitType || t->type != unitType || from == to)
        return 1;
    return f->scale / t->scale;
}

double TemperatureOffset(int from, int to) {
    if (from < 15 || from > 19 || to < 15 || to > 19 || from == to) return 0;
    const UnitInfo& f = kUnits[from];
    const UnitInfo& t = kUnits[to];
    return (f.offset - t.offset) / t.scale;
}

}  // namespace hv::forms::units
