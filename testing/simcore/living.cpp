#include "testing/simcore/living.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
// The factory's codes of the device's four electronics units, as its unit-code registers hold
// them.
constexpr double kUnitCodes[] = {0x10C4A201, 0x20B80304, 0x30110A07, 0x40023311};
constexpr double kSaturationHigh = 20.5, kSaturationLow = 3.8;  // mA
// The echo classes of the echo list: the disturbance, a registered false echo where an area the
// device keeps covers it and an irrelevant echo elsewhere (a family without areas registers
// none); the surface; the tank bottom, or the probe end of a guided-wave device.
constexpr double kClassIrrelevant = 1, kClassSurface = 2, kClassFalseEcho = 3, kClassBottom = 6,
                 kClassProbeEnd = 13;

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

// The surface echo's amplitude (mV), as the device reports its signal strength.
double SurfaceAmplitude(const LiveState& s) {
    return 1500.0 + 100.0 * std::sin(2 * std::numbers::pi * s.seconds / 45.0);
}

bool AboveThreshold(const LiveState& s, double distance) {
    if (s.threshold.empty() || !(s.thresholdStep > 0) || distance < 0) return true;
    const auto i = std::size_t(std::lround(distance / s.thresholdStep));
    return i >= s.threshold.size() || EchoAmplitude(s, distance) > s.threshold[i];
}

// Where the last echo lies (m): a guided-wave device's probe end, else the tank bottom.
double EndDistance(const LiveState& s, double tankHeight) {
    return s.probeLength > 0 ? std::min(s.probeLength, tankHeight) : tankHeight;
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
    const double amplitude = SurfaceAmplitude(s);
    const double temperature = 20.0 + 5.0 * std::sin(2 * std::numbers::pi * s.seconds / 300.0);
    const double percent = 100.0 * RangeFraction(s);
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
    if (p == "current" || p == "currentaout0") return LoopCurrent(s, 0);
    if (p == "currentaout1") return LoopCurrent(s, 1);
    // The currents an output holds at the ends of its range, short of the alarm currents.
    if (p == "saturationupperaout0" || p == "saturationupperaout1") return kSaturationHigh;
    if (p == "saturationloweraout0" || p == "saturationloweraout1") return kSaturationLow;
    // The level the antenna can measure: from the tank bottom up to the tank's top.
    if ((p == "uslaout0" || p == "uslaout1") && len > 0) return s.tankHeight * len;
    if ((p == "lslaout0" || p == "lslaout1") && len > 0) return 0.0;
    // Hours since the output's points were trimmed; never by the user: since the factory.
    for (int out = 0; out < 2; ++out)
        if (p == "elapsedtimeaout" + std::to_string(out) + "calib")
            return std::floor(s.trimmedAt[out] < 0 ? kOperationHours + s.seconds / 3600.0
                                                   : (s.seconds - s.trimmedAt[out]) / 3600.0);
    if (p == "percentofrangeaout0" || p == "percentofrangeaout1") return percent;
    if (p == "upperrangeaout0" || p == "upperrangeaout1") return s.rangeUpper;
    if (p == "lowerrangeaout0" || p == "lowerrangeaout1") return s.rangeLower;
    // Hours in service: a device some years in the field, counting on while it runs.
    if (p == "operationtime") return std::floor(kOperationHours + s.seconds / 3600.0);
    // What a device keeps of itself: its serial number, its model and the extremes of its
    // electronics' temperature.
    if (p == "serialno") return kSerialNumber;
    if (p == "devicemodel") return kDeviceModel;
    if (IndexedName(p, "unitcode", &k) && k >= 0 && k <= 3) return kUnitCodes[k];
    if (p == "mininternaltemp") return -8.5;
    if (p == "maxinternaltemp") return 41.0;
    // A gauge's six temperature sensors, 3 m apart from 0.5 m up (where the shipped
    // descriptions place them): those in the product read its steady 15 degrees, a little
    // warmer upwards, those above it the air's; the average is the submerged ones' (-300, not
    // applicable, while none is).
    const auto sensorIn = [&](int n) { return 0.5 + 3.0 * (n - 1) < s.level; };
    const auto sensor = [&](int n) { return sensorIn(n) ? 15.0 + 0.2 * n : temperature; };
    if (IndexedName(p, "temp_", &k) && k >= 1 && k <= 6) return sensor(k);
    if (p == "average_liq_temp") {
        double sum = 0;
        int in = 0;
        for (int n = 1; n <= 6; ++n) {
            if (!sensorIn(n)) continue;
            sum += sensor(n);
            ++in;
        }
        return in ? sum / in : -300.0;
    }
    // The echo list, nearest first: the disturbance, the surface and the bottom (or probe end),
    // each as strong as the echo curve shows it. A YSL or BSK counts the first one as its
    // false echo.
    const double disturbance = kDisturbance * s.tankHeight;
    const bool registered = std::any_of(
        s.falseEchoAreas.begin(), s.falseEchoAreas.end(),
        [&](const FalseEchoArea& a) { return std::fabs(a.centre - disturbance) <= a.halfWidth; });
    const double echoes[] = {disturbance, distance, EndDistance(s, s.tankHeight)};
    const double classes[] = {registered ? kClassFalseEcho : kClassIrrelevant, kClassSurface,
                              s.probeLength > 0 ? kClassProbeEnd : kClassBottom};
    if (IndexedName(p, "echodist_", &k) && len > 0) return k < 3 ? echoes[k] * len : 0.0;
    if (IndexedName(p, "echoampl_", &k)) {
        const double a = k < 3 ? EchoAmplitude(s, echoes[k]) : 0.0;
        return dB && a > 0 ? 20 * std::log10(a) : a;
    }
    if (IndexedName(p, "echoclass_", &k)) {
        if (k >= 3) return 0;
        // An echo the threshold curve in use stands over is the surface no longer: the device
        // has lost it and lists it as irrelevant.
        if (k == 1 && !AboveThreshold(s, echoes[k])) return kClassIrrelevant;
        return classes[k];
    }
    if (IndexedName(p, "echolevelrate_", &k)) return k == 1 ? s.levelRate : 0.0;
    if (IndexedName(p, "echoupdaterel_", &k)) return k < 3 ? 0.9 : 0.0;
    return std::nullopt;
}

OutputRange ReadOutputRange(const std::string& family,
                            const std::function<std::optional<double>(const std::string&)>& value) {
    OutputRange r;
    // The variable codes of the outputs: 0 the level, 1 the ullage; others show the level.
    r.ullage = value("Aout-VarNumberChannel0").value_or(0) == 1;
    const bool rangeValues = family == "klt" || family == "vrn";
    const std::string stem = r.ullage ? "Aout-Ullage" : "Aout-Level";
    const std::string upper = rangeValues ? "Aout-UpperRangeValue_CH0" : stem + "_HiRange";
    const std::string lower = rangeValues ? "Aout-LowerRangeValue_CH0" : stem + "_LoRange";
    if (const auto u = value(upper)) {
        r.upper = *u;
        r.lower = value(lower).value_or(0);
    }
    return r;
}

std::vector<FalseEchoArea> ReadFalseEchoAreas(
    const std::function<std::optional<double>(const std::string&)>& value) {
    std::vector<FalseEchoArea> areas;
    for (int i = 0; i < 9; ++i) {
        const auto centre = value("Echo-DisturbDist_" + std::to_string(i));
        if (!centre || !(*centre > 0)) continue;
        areas.push_back({*centre, value("Echo-DisturbWidth_" + std::to_string(i)).value_or(0)});
    }
    return areas;
}

double RangeFraction(const LiveState& s) {
    const double v = s.rangeOnUllage ? s.tankHeight - s.level : s.level;
    const double span = s.rangeUpper - s.rangeLower;
    if (!(std::fabs(span) > 1e-9)) return 0;  // no range: the output stays at its low end
    return std::clamp((v - s.rangeLower) / span, 0.0, 1.0);
}

double LoopCurrent(const LiveState& s, int output) {
    if (output >= 0 && output < 2 && s.fixedCurrent[output] >= 0) return s.fixedCurrent[output];
    return 4.0 + 16.0 * RangeFraction(s);
}

bool TakenBackByFactoryReset(const std::string& entry, const std::string& identifier) {
    struct Group {
        const char* entry;
        const char* prefixes[2];
    };
    static constexpr Group kGroups[] = {
        {"level", {"Gauge-", "Vol-"}},         {"echo", {"Echo-", "swp-"}},
        {"tank", {"Sip-", "SipAux-"}},         {"display", {"RDU-"}},
        {"output", {"Aout-", "FactoryAout-"}}, {"communication", {"HartAux-"}},
    };
    const std::string e = Lower(entry);
    for (const Group& g : kGroups)
        if (e == g.entry)
            for (const char* prefix : g.prefixes)
                if (prefix && identifier.starts_with(prefix)) return true;
    return false;
}

double MeasurableLevel(double level, double tankHeight, double probeLength, double calibration) {
    const double bottom = probeLength > 0 ? std::max(0.0, tankHeight - probeLength) : 0.0;
    return std::clamp(level, std::min(bottom, tankHeight), std::max(0.0, tankHeight)) + calibration;
}

bool FollowsLevel(const std::string& identifier) {
    int k = 0;
    return IndexedName(Lower(identifier), kCurvePoint, &k);
}

double EchoAmplitude(const LiveState& s, double x) {
    const double h = s.tankHeight > 0 ? s.tankHeight : 1;
    const auto peak = [&](double at, double height, double width) {
        const double d = (x - at) / width;
        return height * std::exp(-d * d);
    };
    // The floor's ripple repeats with the sample spacing of the 256-sample curve.
    double v = 30 + 8 * std::sin(x / h * 255 * 1.7) + 60 * std::exp(-x / (0.04 * h));
    v += peak(kDisturbance * h, 90, 0.01 * h);
    v += peak(h - s.level, SurfaceAmplitude(s) / 10 - 30, 0.012 * h);  // over the floor
    v += peak(EndDistance(s, h), 70, 0.01 * h);
    return 10 * std::fmax(0.0, v);
}

namespace {

// The echo curve a family keeps: its encoding (4 packed, 5 floats) and the millivolts of one
// raw sample. A YSL or BSK packs two bins a register and counts registers in its header; a KLT
// counts bins and scales its samples; a Vorn gives floats.
struct SpectrumForm {
    const char* family;
    uint32_t encoding;
    float millivoltsPerSample;
    bool pairsCounted;
};
constexpr SpectrumForm kSpectrumForms[] = {
    {"ysl", 4, 1.0f, true},
    {"bsk", 4, 1.0f, true},
    {"klt", 4, 0.5f, false},
    {"vrn", 5, 1.0f, false},
};
// The curve covers the tank and a metre beyond its bottom, a bin every 10 cm; its registers
// end before 57000.
constexpr double kSpectrumBin = 0.1, kSpectrumBeyond = 1.0;
constexpr unsigned kSpectrumEnd = 57000;

uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

std::vector<uint16_t> SpectrumWords(const std::string& family, const LiveState& s) {
    const SpectrumForm* form = nullptr;
    for (const SpectrumForm& f : kSpectrumForms)
        if (family == f.family) form = &f;
    if (!form) return {};
    const auto bins = uint32_t(std::ceil((s.tankHeight + kSpectrumBeyond) / kSpectrumBin));
    const bool packed = form->encoding != 5;
    const uint32_t registers = packed ? (bins + 1) / 2 : bins;
    if (kSpectrumFirstRegister + 20 + 2 * registers > kSpectrumEnd) return {};
    const float scale = packed ? form->millivoltsPerSample : 1.0f;
    std::vector<uint32_t> dwords = {form->encoding,
                                    form->pairsCounted ? registers : bins,
                                    1,
                                    FloatBits(float(kSpectrumBin)),
                                    FloatBits(0.0f),
                                    0,
                                    0,
                                    FloatBits(scale),
                                    FloatBits(0.0f),
                                    0};  // 51018: register s = 0, never read
    const auto sample = [&](uint32_t bin) {
        const double mv = EchoAmplitude(s, bin * kSpectrumBin);
        return uint32_t(std::clamp(std::lround(mv / scale), 0L, 65535L));
    };
    for (uint32_t r = 0; r < registers; ++r)
        dwords.push_back(packed ? sample(2 * r) | sample(2 * r + 1) << 16
                                : FloatBits(float(EchoAmplitude(s, r * kSpectrumBin))));
    std::vector<uint16_t> words;
    for (uint32_t d : dwords) {
        words.push_back(uint16_t(d & 0xFFFF));
        words.push_back(uint16_t(d >> 16));
    }
    return words;
}

void EchoCurve(const LiveState& s, unsigned char (&samples)[256]) {
    const double h = s.tankHeight > 0 ? s.tankHeight : 1;
    for (int i = 0; i < 256; ++i)
        samples[i] = static_cast<unsigned char>(
            std::fmin(255.0, EchoAmplitude(s, h * i / 255.0) / 10 + 1e-9));
}

}  // namespace hv::simcore
