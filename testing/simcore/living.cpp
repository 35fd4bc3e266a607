#include "testing/simcore/living.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "testing/simcore/text.h"

namespace hv::simcore {

namespace {

// A fixed disturbance echo (a beam or an agitator) at this fraction of the tank height.
constexpr double kDisturbance = 0.35;
constexpr double kTankArea = 12.5;  // m2, a vertical cylinder of 4 m diameter
constexpr double kSerialNumber = 2614077;
constexpr double kDeviceModel = 1;  // the first model of the families' model lists
constexpr double kOperationHours = 21436;

// The raw threshold curve's points, spread evenly over the tank height, as the descriptions
// list them; each holds the strongest echo of its stretch, in 16-bit raw units.
constexpr int kCurvePoints = 10;
constexpr char kCurvePoint[] = "atcrawdata-point";

double CurvePoint(const LiveState& s, int k) {
    if (k < 0 || k >= kCurvePoints) return 0;
    unsigned char samples[256];
    EchoCurve(s, samples);
    int strongest = 0;
    for (int i = k * 256 / kCurvePoints; i < (k + 1) * 256 / kCurvePoints; ++i)
        strongest = std::max(strongest, int(samples[i]));
    return strongest * 256.0;
}

bool IndexedName(const std::string& p, const char* stem, int* index) {
    const std::string s(stem);
    if (p.compare(0, s.size(), s) != 0 || p.size() == s.size()) return false;
    char* end = nullptr;
    const long n = std::strtol(p.c_str() + s.size(), &end, 10);
    if (*end != '\0') return false;
    *index = int(n);
    return true;
}

}  // namespace

double LengthScale(const std::string& unit) {
    if (unit == "0.1 mm") return 10000;
    if (unit == "mm") return 1000;
    if (unit == "cm") return 100;
    if (unit == "m" || unit.empty()) return 1;
    return 0;
}

std::optional<double> LiveValue(const std::string& identifier, const std::string& unit,
                                const LiveState& s) {
    const std::string id = Lower(identifier);
    int k = 0;
    if (IndexedName(id, kCurvePoint, &k)) return CurvePoint(s, k);
    const size_t dash = id.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string group = id.substr(0, dash), p = id.substr(dash + 1);
    const double len = LengthScale(unit);
    const double distance = s.tankHeight - s.level;
    const double amplitude = 1500.0 + 100.0 * std::sin(2 * std::numbers::pi * s.seconds / 45.0);
    const double temperature = 20.0 + 5.0 * std::sin(2 * std::numbers::pi * s.seconds / 300.0);
    const double percent = 100.0 * s.level / s.rangeUpper;
    const bool dB = Lower(unit) == "db";
    if (group == "hart") {
        if (p == "pv") return s.level;
        if (p == "sv") return distance;
        if (p == "tv") return temperature;
        if (p == "fv") return s.level * kTankArea;
        return std::nullopt;
    }
    // The device measures with the hold-off it was given.
    if (p == "usedholdoffdist" && s.holdOff >= 0 && len > 0) return s.holdOff * len;
    if (p == "level" && len > 0) return s.level * len;
    if ((p == "ullage" || p == "surfacedistance") && len > 0) return distance * len;
    if (p == "levelrate") return s.levelRate;
    if (p == "volume") return s.level * kTankArea;
    if (p == "signalstrength" || p == "surfaceamplitude") return dB ? 40.0 : amplitude;
    if (p == "internaltemperature") return temperature;
    if (p == "signalquality" || p == "sqm_signalquality") return 7.5;
    if (p == "surfacenoisemargin" || p == "sqm_surfacenoisemargin") return 4.2;
    if (p == "nooffalseechoes") return 1;
    if (p == "current" || p == "currentaout0" || p == "currentaout1")
        return 4.0 + 16.0 * std::fmin(1.0, std::fmax(0.0, s.level / s.rangeUpper));
    if (p == "percentofrangeaout0" || p == "percentofrangeaout1") return percent;
    if (p == "upperrangeaout0" || p == "upperrangeaout1") return s.rangeUpper;
    // Hours in service: a device some years in the field, counting on while it runs.
    if (p == "operationtime") return std::floor(kOperationHours + s.seconds / 3600.0);
    // The options it was built with: output 1 and the display; volume and strapping table.
    if (p == "devicehwconfig") return 0b0101;
    if (p == "deviceswconfig2" || p == "deviceswsupport") return 0b0011;
    // What a device keeps of itself: its serial number, its model and the extremes of its
    // electronics' temperature.
    if (p == "serialno") return kSerialNumber;
    if (p == "devicemodel") return kDeviceModel;
    if (p == "mininternaltemp") return -8.5;
    if (p == "maxinternaltemp") return 41.0;
    // The echo list: the surface first, then the disturbance and the bottom.
    if (IndexedName(p, "echodist_", &k) && len > 0) {
        const double d[] = {distance, kDisturbance * s.tankHeight, s.tankHeight};
        return k < 3 ? d[k] * len : 0.0;
    }
    if (IndexedName(p, "echoampl_", &k)) {
        const double a[] = {amplitude, 420.0, 250.0};
        return k < 3 ? (dB ? 20 * std::log10(a[k]) : a[k]) : 0.0;
    }
    if (IndexedName(p, "echoclass_", &k)) return k == 0 ? 1 : k < 3 ? 2 + k : 0;
    if (IndexedName(p, "echolevelrate_", &k)) return k == 0 ? s.levelRate : 0.0;
    if (IndexedName(p, "echoupdaterel_", &k)) return k < 3 ? 0.9 : 0.0;
    return std::nullopt;
}

bool FollowsLevel(const std::string& identifier) {
    int k = 0;
    return IndexedName(Lower(identifier), kCurvePoint, &k);
}

void EchoCurve(const LiveState& s, unsigned char (&samples)[256]) {
    const double h = s.tankHeight > 0 ? s.tankHeight : 1;
    const auto peak = [&](double x, double at, double height, double width) {
        const double d = (x - at) / width;
        return height * std::exp(-d * d);
    };
    for (int i = 0; i < 256; ++i) {
        const double x = h * i / 255.0;  // distance from the antenna
        double v = 30 + 8 * std::sin(i * 1.7) + 60 * std::exp(-x / (0.04 * h));  // floor, ring
        v += peak(x, kDisturbance * h, 90, 0.01 * h);
        v += peak(x, h - s.level, 200, 0.012 * h);
        v += peak(x, h, 70, 0.01 * h);
        samples[i] = static_cast<unsigned char>(std::fmin(255.0, std::fmax(0.0, v)));
    }
}

}  // namespace hv::simcore
