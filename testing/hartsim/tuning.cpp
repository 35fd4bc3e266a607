// The simulated transmitter's echo tuning: the named commands that a write of its command
// registers starts. It keeps a threshold curve (header and points, as the curve read takes
// them) that a suggestion and a minimum threshold change and that "SetATC" puts into use,
// searches false echoes in its echo curve, takes a surface the user names, and holds a
// simulated level while simulation mode is on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "testing/hartsim/device.h"

namespace hv::hartsim {

namespace {

constexpr uint16_t kCommandRegister = uint16_t(kCommandRegisterFirst);
constexpr uint16_t kCurveHeader = 58200;
constexpr uint16_t kCurveBase = 50020;
// Where "GetATC" leaves the number of points it put into the curve registers.
constexpr uint16_t kCurveLength = 50010;
constexpr uint16_t kSpectrumHeader = 51000;
constexpr uint16_t kSpectrumBase = 51018;  // bin s (from 1) at kSpectrumBase + 2 s
// The curve comes packed (one register a point, the amplitude in mV: scale 1, offset 0) or
// normal (a float in a register pair a point, the low word first).
constexpr uint32_t kPackedEncoding = 4, kNormalEncoding = 5;
// A curve the device starts with: 200 points 0.1 m apart at 800 mV.
constexpr uint32_t kDefaultPoints = 200;
constexpr float kDefaultStep = 0.1f, kDefaultAmplitude = 800.0f;
// A learned curve lies this far above the echo curve, and stops short of the surface by this
// much, so the surface echo is not learned away.
constexpr float kLearnMargin = 200.0f;
constexpr double kSurfaceClearance = 0.5;
constexpr int kSuggestionRegisters = 10;
// An echo peak this strong in front of the surface is a false echo.
constexpr float kFalseEchoLevel = 1000.0f;

uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
float BitsFloat(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

uint32_t Dword(const RegisterImage& image, RegKind kind, uint16_t reg) {
    return uint32_t(image.Get(kind, reg)) | uint32_t(image.Get(kind, uint16_t(reg + 1))) << 16;
}
void SetDword(RegisterImage& image, RegKind kind, uint16_t reg, uint32_t v) {
    image.Set(kind, reg, uint16_t(v & 0xFFFF));
    image.Set(kind, uint16_t(reg + 1), uint16_t(v >> 16));
}

}  // namespace

void SimDevice::SetSearchOutcome(SearchOutcome o) {
    std::lock_guard lock(mu_);
    searchOutcome_ = o;
}

std::vector<float> SimDevice::ActiveCurve() const {
    std::lock_guard lock(mu_);
    return activeCurve_;
}

bool SimDevice::SetValueLocked(RegKind kind, const std::string& identifier, double value) const {
    const RegisterDef* def = ResolveLocked(kind, identifier);
    if (!def) return false;
    image_.SetValue(*def, value);
    return true;
}

void SimDevice::SetCurveEncoding(bool normal) {
    std::lock_guard lock(mu_);
    EnsureCurveLocked(normal);
    SetDword(image_, RegKind::Input, kCurveHeader, normal ? kNormalEncoding : kPackedEncoding);
    SetCurveRegistersLocked(activeCurve_);
}

void SimDevice::EnsureCurveLocked(bool normal) {
    if (Dword(image_, RegKind::Input, kCurveHeader) != 0) {
        // A header written from outside: its registers are the curve in use.
        if (activeCurve_.empty()) activeCurve_ = CurveRegistersLocked();
        return;
    }
    // The curve covers the echo curve's bins where the spectrum header describes them.
    uint32_t points = Dword(image_, RegKind::Input, kSpectrumHeader + 2);
    float step = BitsFloat(Dword(image_, RegKind::Input, kSpectrumHeader + 6));
    if (points == 0 || points > 4000 || !(step > 0)) points = kDefaultPoints, step = kDefaultStep;
    const uint32_t header[9] = {normal ? kNormalEncoding : kPackedEncoding,
                                points,
                                1,
                                FloatBits(step),
                                FloatBits(0.0f),
                                0,
                                0,
                                FloatBits(1.0f),
                                FloatBits(0.0f)};
    for (int i = 0; i < 9; ++i)
        SetDword(image_, RegKind::Input, uint16_t(kCurveHeader + 2 * i), header[i]);
    activeCurve_.assign(points, kDefaultAmplitude);
    SetCurveRegistersLocked(activeCurve_);
}

std::vector<float> SimDevice::CurveRegistersLocked() const {
    const bool normal = Dword(image_, RegKind::Input, kCurveHeader) == kNormalEncoding;
    const uint32_t points = Dword(image_, RegKind::Input, kCurveHeader + 2);
    const uint32_t width = normal ? 2 : 1;
    std::vector<float> curve;
    for (uint32_t j = 0; j < points && kCurveBase + width * j + width - 1 <= 65535; ++j) {
        const auto reg = uint16_t(kCurveBase + width * j);
        curve.push_back(normal ? BitsFloat(Dword(image_, RegKind::Holding, reg))
                               : float(image_.Get(RegKind::Holding, reg)));
    }
    return curve;
}

void SimDevice::SetCurveRegistersLocked(const std::vector<float>& curve) {
    const bool normal = Dword(image_, RegKind::Input, kCurveHeader) == kNormalEncoding;
    const size_t width = normal ? 2 : 1;
    for (size_t j = 0; j < curve.size() && kCurveBase + width * j + width - 1 <= 65535; ++j) {
        const auto reg = uint16_t(kCurveBase + width * j);
        if (normal)
            SetDword(image_, RegKind::Holding, reg, FloatBits(curve[j]));
        else
            image_.Set(RegKind::Holding, reg,
                       uint16_t(std::lround(std::clamp(curve[j], 0.0f, 65535.0f))));
    }
}

std::optional<float> SimDevice::SpectrumAtLocked(double distance) const {
    const uint32_t bins = Dword(image_, RegKind::Input, kSpectrumHeader + 2);
    const float step = BitsFloat(Dword(image_, RegKind::Input, kSpectrumHeader + 6));
    if (bins == 0 || !(step > 0) || distance < 0) return std::nullopt;
    const long s = std::lround(distance / step) + 1;
    if (s < 1 || uint32_t(s) > bins || kSpectrumBase + 2 * s > 65534) return std::nullopt;
    return BitsFloat(Dword(image_, RegKind::Input, uint16_t(kSpectrumBase + 2 * s)));
}

void SimDevice::FinishSearchLocked() const {
    if (!search_ || searchOutcome_ == SearchOutcome::Running ||
        std::chrono::steady_clock::now() < search_->due)
        return;
    const Search s = *search_;
    search_.reset();
    if (searchOutcome_ == SearchOutcome::Fail) {
        SetValueLocked(RegKind::Input, "AutoConfig-Status", 5);
        return;
    }
    // The strong echo peaks in front of the surface.
    const float step = BitsFloat(Dword(image_, RegKind::Input, kCurveHeader + 6));
    int found = 0;
    for (size_t j = 1; j + 1 < activeCurve_.size() && found < kSuggestionRegisters; ++j) {
        const double x = double(j) * step;
        if (!s.empty && x >= s.distance - kSurfaceClearance) break;
        const auto a = SpectrumAtLocked(x), before = SpectrumAtLocked(x - step),
                   after = SpectrumAtLocked(x + step);
        if (!a || !before || !after || *a < kFalseEchoLevel || *a < *before || *a <= *after)
            continue;
        SetValueLocked(RegKind::Input, "AutoConfig-FE_Pos_" + std::to_string(found), x);
        SetValueLocked(RegKind::Input, "AutoConfig-FE_Cls_" + std::to_string(found), 1);
        ++found;
    }
    SetValueLocked(RegKind::Input, "AutoConfig-FE_NumFound", found);
    SetValueLocked(RegKind::Input, "AutoConfig-Status", 4);
}

void SimDevice::RunNamedCommandLocked() {
    if (!file_) return;
    const auto it = file_->commands.find(Dword(image_, RegKind::Holding, kCommandRegister));
    if (it == file_->commands.end()) return;
    const std::string& name = it->second.name;
    const auto arg = [&](int i) {
        const uint32_t w = Dword(image_, RegKind::Holding, uint16_t(kCommandRegister + 2 + 2 * i));
        return it->second.floatArg[i] ? double(BitsFloat(w)) : double(int32_t(w));
    };
    if (name == "GetATC") {
        EnsureCurveLocked();
        SetCurveRegistersLocked(activeCurve_);
        image_.Set(RegKind::Holding, kCurveLength,
                   uint16_t(std::min<size_t>(activeCurve_.size(), 65535)));
    } else if (name == "SetATC") {
        EnsureCurveLocked();
        activeCurve_ = CurveRegistersLocked();
    } else if (name == "SuggestATC") {
        EnsureCurveLocked();
        const bool empty = arg(0) != 0;
        const double surface = arg(1);
        const float step = BitsFloat(Dword(image_, RegKind::Input, kCurveHeader + 6));
        std::vector<float> curve = CurveRegistersLocked();
        for (size_t j = 0; j < curve.size(); ++j) {
            const double x = double(j) * step;
            if (!empty && x >= surface - kSurfaceClearance) break;
            if (const auto a = SpectrumAtLocked(x)) curve[j] = *a + kLearnMargin;
        }
        SetCurveRegistersLocked(curve);
    } else if (name == "SetMinThresh") {
        EnsureCurveLocked();
        std::vector<float> curve = CurveRegistersLocked();
        for (float& a : curve) a = std::max(a, float(arg(1)));
        SetCurveRegistersLocked(curve);
    } else if (name == "RunAutoConfig") {
        EnsureCurveLocked();
        search_ = Search{std::chrono::steady_clock::now() + kSearchTime, arg(0) != 0, arg(1)};
        SetValueLocked(RegKind::Input, "AutoConfig-Status", 2);
    } else if (name == "SetSurfaceEcho") {
        // The echo at that distance is the surface from now on; one beyond the tank: empty.
        if (!searchedRamp_) searchedRamp_ = std::array{cfg_.levelMin, cfg_.levelMax};
        const double d = arg(0);
        const double height = TankHeightLocked();
        const double level = d >= height || d < 0 ? 0.0 : height - d;
        cfg_.levelMin = cfg_.levelMax = level;
    } else if (name == "EnableSimulation") {
        // Bit 0 of the mode word starts or updates the simulation: the level follows the
        // simulated distance, given in the unit of the tank height register, until a mode
        // word of 0 gives the measured level back.
        if (int32_t(arg(0)) & 1) {
            if (!simulatedRamp_) simulatedRamp_ = std::array{cfg_.levelMin, cfg_.levelMax};
            const RegisterDef* height = file_->Find(RegKind::Holding, "Sip-TankHeight_R");
            const double scale = simcore::LengthScale(height ? height->unit : "m");
            const double tank = TankHeightLocked();
            const double level = std::clamp(tank - arg(1) / (scale > 0 ? scale : 1), 0.0, tank);
            cfg_.levelMin = cfg_.levelMax = level;
        } else if (simulatedRamp_) {
            cfg_.levelMin = (*simulatedRamp_)[0];
            cfg_.levelMax = (*simulatedRamp_)[1];
            simulatedRamp_.reset();
        }
    } else if (name == "SurfaceSearch") {
        // The device finds the real surface again.
        if (searchedRamp_) {
            cfg_.levelMin = (*searchedRamp_)[0];
            cfg_.levelMax = (*searchedRamp_)[1];
            searchedRamp_.reset();
        }
    }
}

}  // namespace hv::hartsim
