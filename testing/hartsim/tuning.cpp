// The simulated transmitter's echo tuning: the named commands that a write of its command
// registers starts. It keeps a threshold curve (header and points, as the curve read takes
// them) that a suggestion and a minimum threshold change and that "SetATC" puts into use,
// searches false echoes in its echo curve, takes a surface the user names, and holds a
// simulated level while simulation mode is on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "testing/hartsim/device.h"
#include "testing/simcore/text.h"

namespace hv::hartsim {

namespace {

constexpr uint16_t kCommandRegister = uint16_t(kCommandRegisterFirst);
constexpr uint16_t kCurveHeader = 58200;
constexpr uint16_t kCurveBase = 50020;
// Where "GetATC" leaves the number of points it put into the curve registers.
constexpr uint16_t kCurveLength = 50010;
constexpr uint16_t kSpectrumHeader = 51000;
constexpr uint16_t kSpectrumBase = 51018;  // register s (from 1) at kSpectrumBase + 2 s
constexpr uint16_t kSpectrumEnd = 57000;   // the amplitude registers end before it
constexpr uint16_t kSpectrumTrigger = 59998;
// The curve comes packed (one register a point, the amplitude in mV: scale 1, offset 0) or
// normal (a float in a register pair a point, the low word first).
constexpr uint32_t kPackedEncoding = 4, kNormalEncoding = 5, kSignedPackedEncoding = 10;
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

// The commands that run a while, and how long: a reflector search takes the longest.
struct RunningCommand {
    const char* name;
    std::chrono::milliseconds time;
};
constexpr RunningCommand kRunningCommands[] = {
    {"TrimNearZone", kCommandTime},      {"TrimPEPEmptyTank", kCommandTime},
    {"TrimPEPFilledTank", kCommandTime}, {"ResetPEPDCEst", kCommandTime},
    {"EstimateRawDC", kCommandTime},     {"CalibrateHLSReferenceReflector", 4 * kCommandTime},
    {"VCUserCalib", kCommandTime}};
// The register bits that show what each command did once done.
struct BitEffect {
    const char* command;
    const char* reg;  // input register
    const char* bit;
    bool on;
};
constexpr BitEffect kBitEffects[] = {
    {"TrimNearZone", "SysInfo-CfgDone", "TNZConfigDone", true},
    {"TrimPEPEmptyTank", "PEP_Info-PEP_Status", "TrimPEPEmptyDone", true},
    {"TrimPEPEmptyTank", "PEP_Info-PEP_Status", "TrimPEPEmptyFailed", false},
    {"TrimPEPEmptyTank", "SysInfo-CfgDone", "PEPTrimEmptyDone", true},
    {"TrimPEPFilledTank", "PEP_Info-PEP_Status", "TrimPEPFilledFailed", false},
    {"ResetPEPDCEst", "PEP_Info-PEP_Status", "RawDCEstimationReady", false},
    {"EstimateRawDC", "PEP_Info-PEP_Status", "RawDCEstimationReady", true},
    {"CalibrateHLSReferenceReflector", "HLSInfo-Status", "Calibrated_OK", true},
    {"VCUserCalib", "SysInfo-CfgDone", "VCConfigDone", true},
    {"HLSActivateTestMode", "HLSInfo-TestModeStatus", "Test_Active", true},
    {"HLSDeactivateTestMode", "HLSInfo-TestModeStatus", "Test_Active", false},
};
constexpr char kCommandStatus[] = "SysInfo-DeviceCommandStatus";
constexpr double kCommandRunningBit = 1;
// The high-level supervision's reference reflector (m from the flange), found a millimetre
// off a distance it already holds, as a new search finds it; its echo (mV).
constexpr double kReferenceReflector = 0.35, kReflectorAmplitude = 1800;
// The product's dielectric constant the raw estimate gives.
constexpr double kRawProductDC = 2.2;
// The signal quality and surface noise margin the transmitter measures now.
constexpr double kSignalQuality = 7.5, kNoiseMargin = 4.2;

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

// Bins, bin length and the encoding of the spectrum the registers hold; no bins without a
// header.
struct SpectrumShape {
    uint32_t encoding = 0, bins = 0;
    float step = 0, scale = 1, offset = 0;
    bool pairsCounted = false;  // the header counts registers of two bins
};

SpectrumShape ShapeOf(const RegisterImage& image, const std::string& family) {
    SpectrumShape sh;
    sh.encoding = Dword(image, RegKind::Input, kSpectrumHeader);
    const uint32_t n = Dword(image, RegKind::Input, kSpectrumHeader + 2);
    sh.step = BitsFloat(Dword(image, RegKind::Input, kSpectrumHeader + 6));
    sh.scale = BitsFloat(Dword(image, RegKind::Input, kSpectrumHeader + 14));
    sh.offset = BitsFloat(Dword(image, RegKind::Input, kSpectrumHeader + 16));
    sh.pairsCounted = sh.encoding == kPackedEncoding && (family == "ysl" || family == "bsk");
    const bool known = sh.encoding == kPackedEncoding || sh.encoding == kNormalEncoding ||
                       sh.encoding == kSignedPackedEncoding;
    if (known && sh.step > 0 && n > 0 && n <= 8000) sh.bins = sh.pairsCounted ? 2 * n : n;
    return sh;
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
    startCurve_ = false;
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
    const SpectrumShape sh = ShapeOf(image_, file_ ? file_->typeName : "");
    uint32_t points = sh.bins;
    float step = sh.step;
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
    // The point count a backup of the curve reads.
    SetValueLocked(RegKind::Holding, "AtcRawHeader-SignalLen", points);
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

void SimDevice::StartEchoLocked() {
    TakeSpectrumLocked();
    const std::string family = file_ ? file_->typeName : "";
    if (Dword(image_, RegKind::Input, kSpectrumHeader) != 0 &&
        (family == "klt" || family == "vrn")) {
        EnsureCurveLocked();
        startCurve_ = true;
    }
}

void SimDevice::WrittenFromOutsideLocked(RegKind kind, uint16_t reg) {
    if (kind == RegKind::Input) inputsSet_.insert(reg);
    if (kind == RegKind::Holding) FollowStoredLocked(reg);
    if (const RegisterDef* status = ResolveLocked(RegKind::Input, kCommandStatus);
        status && kind == RegKind::Input && reg >= status->number &&
        reg < status->number + RegisterWidth(status->dataType))
        commandStatusDriven_ = true;
    if (kind == RegKind::Holding && reg >= kCurveBase && reg < kSpectrumHeader) startCurve_ = false;
    if (kind != RegKind::Input) return;
    if (reg >= kSpectrumHeader && reg < kSpectrumEnd) spectrumPinned_ = true;
    if (reg >= kCurveHeader && reg < kCurveHeader + 18) {
        activeCurve_.clear();
        startCurve_ = false;
    }
    if (startCurve_ && reg >= kSpectrumHeader && reg < kSpectrumHeader + 18) {
        const bool normal = Dword(image_, RegKind::Input, kCurveHeader) == kNormalEncoding;
        SetDword(image_, RegKind::Input, kCurveHeader, 0);
        EnsureCurveLocked(normal);
    }
}

void SimDevice::BeforeReadLocked(RegKind kind, uint32_t start, uint32_t count) const {
    // The header is read again after each trigger: a curve read that missed the trigger (a
    // master that had its value already) still gets the curve of now.
    const auto covers = [&](uint32_t reg) { return start <= reg && reg < start + count; };
    if (kind == RegKind::Input && (covers(kSpectrumTrigger) || covers(kSpectrumHeader)))
        TakeSpectrumLocked();
}

void SimDevice::TakeSpectrumLocked() const {
    if (spectrumPinned_ || !file_) return;
    const std::vector<uint16_t> words = simcore::SpectrumWords(file_->typeName, LiveStateLocked());
    for (size_t i = 0; i < words.size(); ++i)
        image_.Set(RegKind::Input, uint16_t(kSpectrumHeader + i), words[i]);
}

std::optional<float> SimDevice::SpectrumAtLocked(double distance) const {
    const SpectrumShape sh = ShapeOf(image_, file_ ? file_->typeName : "");
    if (sh.bins == 0 || distance < 0) return std::nullopt;
    const long bin = std::lround(distance / sh.step);
    if (bin < 0 || uint32_t(bin) >= sh.bins) return std::nullopt;
    if (sh.encoding == kNormalEncoding) {
        if (kSpectrumBase + 2 * (bin + 1) > 65534) return std::nullopt;
        return BitsFloat(Dword(image_, RegKind::Input, uint16_t(kSpectrumBase + 2 * (bin + 1))));
    }
    const long reg = kSpectrumBase + 2 * (bin / 2 + 1);
    if (reg > 65534) return std::nullopt;
    const uint32_t word = Dword(image_, RegKind::Input, uint16_t(reg));
    const auto half = uint16_t(bin % 2 ? word >> 16 : word & 0xFFFF);
    const float raw = sh.encoding == kSignedPackedEncoding ? float(int16_t(half)) : float(half);
    // Only a KLT or VRN scales its samples; the others give millivolts.
    const std::string family = file_ ? file_->typeName : "";
    if (family != "klt" && family != "vrn") return raw;
    return (raw + sh.offset) * sh.scale;
}

void SimDevice::ThresholdInUseLocked(simcore::LiveState& live) const {
    if (activeCurve_.empty() || Dword(image_, RegKind::Input, kCurveHeader) == 0) return;
    live.threshold = activeCurve_;
    live.thresholdStep = BitsFloat(Dword(image_, RegKind::Input, kCurveHeader + 6));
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

bool SimDevice::SetBitLocked(RegKind kind, const std::string& identifier, const std::string& bit,
                             bool on) const {
    const RegisterDef* def = ResolveLocked(kind, identifier);
    if (!def || !file_ || (kind == RegKind::Input && inputsSet_.count(def->number))) return false;
    const auto table = file_->bits.find(simcore::Lower(identifier));
    if (table == file_->bits.end()) return false;
    const auto b = table->second.find(simcore::Lower(bit));
    if (b == table->second.end()) return false;
    const auto word = uint32_t(image_.GetValue(*def).value_or(0));
    const uint32_t mask = 1u << b->second;
    image_.SetValue(*def, double(on ? word | mask : word & ~mask));
    return true;
}

void SimDevice::EffectValueLocked(const std::string& identifier, double value) const {
    const RegisterDef* def = ResolveLocked(RegKind::Input, identifier);
    if (def && !inputsSet_.count(def->number)) image_.SetValue(*def, value);
}

void SimDevice::CommandEffectLocked(const std::string& name, const double (&args)[2]) const {
    for (const BitEffect& e : kBitEffects)
        if (name == e.command) SetBitLocked(RegKind::Input, e.reg, e.bit, e.on);
    const auto length = [&](const char* id, double metres) {
        if (const RegisterDef* def = ResolveLocked(RegKind::Input, id)) {
            const double scale = simcore::LengthScale(def->unit);
            EffectValueLocked(id, metres * (scale > 0 ? scale : 1));
        }
    };
    if (name == "TrimNearZone" && int(args[0]) == 2) {
        // A reset gives back the factory near zone: the trim is undone.
        SetBitLocked(RegKind::Input, "SysInfo-CfgDone", "TNZConfigDone", false);
    } else if (name == "EstimateRawDC") {
        EffectValueLocked("SysInfo-PEP_RawProductDCEstimation", kRawProductDC);
        length("SysInfo-PEP_RawDCEstUsedDistance",
               TankHeightLocked() - LevelLocked(MeasuredSecondsLocked()));
    } else if (name == "CalibrateHLSReferenceReflector") {
        // From the start distance given, else where the search finds the reflector.
        const RegisterDef* def = ResolveLocked(RegKind::Input, "HLSInfo-RRCalibDist");
        const double scale = def ? simcore::LengthScale(def->unit) : 1;
        const double held = def ? image_.GetValue(*def).value_or(0) / (scale > 0 ? scale : 1) : 0;
        double found = args[0] > 0 ? args[0] : kReferenceReflector;
        if (std::abs(found - held) < 0.0005) found += 0.001;
        length("HLSInfo-RRCalibDist", found);
        length("HLSInfo-RRDist", found);
        EffectValueLocked("HLSInfo-RRCalibAmp", kReflectorAmplitude);
    } else if (name == "ResetSQMHistory") {
        // The extremes start again from the values of now, under the names of either family.
        for (const char* id : {"DevInfo-SQM_MaxSignalQuality", "DevInfo-SQM_MinSignalQuality",
                               "DevInfo-MaxSignalQuality", "DevInfo-MinSignalQuality"})
            EffectValueLocked(id, kSignalQuality);
        for (const char* id :
             {"DevInfo-SQM_MaxSurfaceNoiseMargin", "DevInfo-SQM_MinSurfaceNoiseMargin",
              "DevInfo-MaxSurfaceNoiseMargin", "DevInfo-MinSurfaceNoiseMargin"})
            EffectValueLocked(id, kNoiseMargin);
        for (const char* id : {"DevInfo-SQM_ElapsedOpTimeReset", "DevInfo-ElapsedOpTimeSQMReset"})
            EffectValueLocked(id, 0);
    }
}

void SimDevice::ResetToFactoryLocked(uint32_t mask) {
    const auto entries = file_->bits.find("fd-factorydefaultsettings");
    if (entries == file_->bits.end()) return;
    for (const auto& [entry, bit] : entries->second) {
        if (bit < 0 || bit > 31 || !(mask >> bit & 1)) continue;
        for (const RegisterDef& r : file_->registers)
            if (r.kind == RegKind::Holding && r.defaultValue &&
                simcore::TakenBackByFactoryReset(entry, r.identifier))
                image_.SetValue(r, *r.defaultValue);
    }
}

void SimDevice::FinishCommandLocked() const {
    if (!running_ || std::chrono::steady_clock::now() < running_->due) return;
    const Running r = *running_;
    running_.reset();
    CommandEffectLocked(r.name, r.args);
    if (!commandStatusDriven_) SetValueLocked(RegKind::Input, kCommandStatus, 0);
}

void SimDevice::RunNamedCommandLocked() {
    if (!file_) return;
    startCurve_ = false;
    const auto it = file_->commands.find(Dword(image_, RegKind::Holding, kCommandRegister));
    if (it == file_->commands.end()) return;
    const std::string& name = it->second.name;
    ++commands_;
    lastCommand_ = name;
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
    } else if (const auto* run =
                   std::find_if(std::begin(kRunningCommands), std::end(kRunningCommands),
                                [&](const RunningCommand& c) { return name == c.name; });
               run != std::end(kRunningCommands)) {
        running_ = Running{std::chrono::steady_clock::now() + run->time, name, {arg(0), arg(1)}};
        if (!commandStatusDriven_)
            SetValueLocked(RegKind::Input, kCommandStatus, kCommandRunningBit);
    } else if (name == "HLSActivateTestMode" || name == "HLSDeactivateTestMode" ||
               name == "ResetSQMHistory") {
        CommandEffectLocked(name, {arg(0), arg(1)});
    } else if (name == "EnterConstantCurrentMode_2" || name == "ExitConstantCurrentMode" ||
               name == "CalibrateZero_2" || name == "CalibrateGain_2") {
        // The output's number, then the current in microamperes (a trim: the meter's reading,
        // which the device's own trim makes good).
        const int out = int(arg(0));
        if (out < 0 || out > 1) return;
        if (name == "EnterConstantCurrentMode_2")
            fixedCurrent_[out] = arg(1) / 1000.0;
        else if (name == "ExitConstantCurrentMode")
            fixedCurrent_[out] = -1;
        else
            trimmedAt_[out] = MeasuredSecondsLocked();
    } else if (name == "ResetToFactorySettings") {
        ResetToFactoryLocked(uint32_t(int32_t(arg(0))));
    } else if (name == "LockDevice") {
        // The configuration's write protection shows in the status word, under the bit's name
        // of the family.
        for (const char* bit : {"Write_Protected", "Write_Protected_Config"})
            SetBitLocked(RegKind::Input, "Standard-DeviceStatus", bit, arg(1) != 0);
    } else if (name == "LockFactoryArea") {
        SetBitLocked(RegKind::Input, "DevInfo-DeviceSWConfig", "Write_Protected_Factory",
                     arg(1) != 0);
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
