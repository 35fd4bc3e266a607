/*
 * Simulates a HART field instrument that answers master frames from a moving tank level, a
 * register image loaded from a device description, and a set of stored settings. Create fills the
 * image and decides which input registers follow the level; Handle then takes a request frame,
 * runs it through ServeLocked and wraps the result in a Reply, which EncodeReply turns into bytes.
 * NextBurst sends unasked answers through the same ServeLocked path. Measured values are computed
 * from the simulated clock when asked for, and RefreshImageLocked copies them into the image
 * before registers are read. The state is shared under mu_: public methods take the lock, and
 * helpers ending in Locked expect it to be held.
 */
#include "testing/hartsim/device.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <numbers>
#include <unordered_map>
#include "testing/simcore/living.h"
#include "testing/simcore/options.h"
#include "testing/simcore/text.h"

namespace hv::hartsim {

namespace {

// Handle drops the oldest entry once the log grows past this, so a long run keeps the latest 1000
// requests.
constexpr size_t kHistoryLimit = 1000;
constexpr uint8_t kUnitsMilliamps = 39;
constexpr uint8_t kUnitsPercent = 57;
constexpr uint8_t kUnitsNone = 250;
constexpr uint8_t kClassLength = 69;
constexpr uint8_t kClassTemperature = 64;
constexpr uint8_t kVarStatusGood = 0xC0;
constexpr uint8_t kVarStatusBadConstant = 0x30;
// Marks a free slot in the burst variable list. It has the same value as kUnitsNone but is
// compared with variable codes, not with units.
constexpr uint8_t kCodeUnused = 250;
// Device-family codes that stand for the percent of range, the loop current and the dynamic
// variables in commands 9 and 33.
constexpr uint8_t kCodePercent = 244, kCodeLoopCurrent = 245, kCodePV = 246;
// Device type codes of the two models with commands of their own, and of the device with
// the page commands 196/197.
constexpr uint8_t kTypeAmbor = 78, kTypeCorra = 79, kTypePaged = 110;
// Keeps the largest register block within one frame: 124 registers are 248 bytes, with start and
// count 252, with the two status bytes 254. One more register would make 256, which the one-byte
// count of a frame cannot hold.
constexpr unsigned kMaxBlockRegisters = 124;
constexpr double kMeasurementCycle = 1.0;  // s

// What a bound input register follows. The first five are computed here from the device variables
// and the clock; kLive stands for values simcore::LiveValue gives by identifier and unit.
// PinLocked releases bindings of kind kLive only.
enum Quantity { kLevel, kDistance, kTemperature, kAmplitude, kOperatingTime, kLive };
// A state in which every living register gives a value: which registers live is asked of it.
const simcore::LiveState kProbeState{.holdOff = 0};

// Settings that a device type name brings along. A versionRegister of -1 means the type has none,
// and Create then writes no version into the image.
struct TypeDefaults {
    const char* name;
    int index;
    uint8_t manufacturer;
    uint8_t code;
    int versionRegister;
};
// Names are in lower case because ApplyTypeDefaults lowers its argument before comparing.
const TypeDefaults kTypes[] = {
    {"ysl", 11, 79, 239, 1120},     {"zov", 17, 38, 91, 1120},   {"bsk", 19, 79, 237, 1120},
    {"klt", 20, 38, 67, 1110},      {"vrn", 22, 38, 81, 1110},   {"thune", 23, 38, 95, 1120},
    {"drevo", 24, 38, 97, 1114},    {"mirel", 25, 38, 96, 1114}, {"osvel", 38, 38, 110, -1},
    {"sundra", 160, 38, 122, 1118}, {"ambor", 6201, 38, 78, -1}, {"corra", 6202, 38, 79, -1},
    {"hoz", 6203, 12, 200, -1},
};

using simcore::Lower;

// From which version on a family speaks HART revision 7; the others speak 5 at every version.
struct Hart7Family {
    // In lower case, as FamilyRevision compares it with the lowered type name.
    const char* name;
    std::optional<uint32_t> from;  // packed as the version register; none: never
};
// A family listed with nullopt speaks revision 5 at every version, while a family missing here
// gets the caller's fallback. For "klt", version 0x02410000 gives 7 and 0x0240FFFF gives 5.
const Hart7Family kHart7Families[] = {
    {"ysl", std::nullopt}, {"bsk", std::nullopt}, {"vrn", 0x02450001}, {"klt", 0x02410000}};

// A wave from 0 up to 1 and back within one period. With a period of 60 s, t = 15 gives 0.5, t =
// 30 gives 1 and t = 45 gives 0.5 again. A period of zero or less gives a constant 0, so the level
// stays at its minimum instead of dividing by zero.
double Triangle(double t, double period) {
    if (period <= 0) return 0;
    const double x = std::fmod(t / period, 1.0);
    return x < 0.5 ? 2 * x : 2 * (1 - x);
}

// Which input registers follow the device variables: by the identifier's words and the unit.
std::optional<std::pair<int, double>> BindRegister(const RegisterDef& def) {
    const std::string id = Lower(def.identifier);
    const std::string unit = Lower(def.unit);
    const auto has = [&](const char* w) { return id.find(w) != std::string::npos; };
    // Register counts per metre, so a level of 2.5 m becomes 25000 in a register of unit "0.1 mm"
    // and 250 in one of "cm".
    double lengthScale = 1.0;
    if (unit == "0.1 mm")
        lengthScale = 10000;
    else if (unit == "mm")
        lengthScale = 1000;
    else if (unit == "cm")
        lengthScale = 100;
    // Tested before the quantities, since a name such as a level alarm also contains "level" but
    // holds a state, not a length.
    if (has("status") || has("alarm") || has("error") || has("warning")) return std::nullopt;
    // A rate is no length, nor is a signal level ("Echo-NoiseLevel", dB): the living values
    // give those their own course.
    const bool length =
        unit.empty() || unit == "m" || unit == "mm" || unit == "cm" || unit == "0.1 mm";
    if (length && !has("rate")) {
        if (has("level")) return std::make_pair(int(kLevel), lengthScale);
        if (has("distance") || has("ullage")) return std::make_pair(int(kDistance), lengthScale);
    }
    // A temperature in tenths of a degree is scaled by 10: 20.0 degrees are stored as 200.
    if (has("temperature") || has("temp-element") || has("temp-average"))
        return std::make_pair(int(kTemperature), unit == "0.1 c" ? 10.0 : 1.0);
    if (has("amplitude") && unit == "mv") return std::make_pair(int(kAmplitude), 1.0);
    if (has("operatingtime")) return std::make_pair(int(kOperatingTime), 1.0);
    // No device variable fits; Create then asks simcore::LiveValue whether the register has a
    // living value of its own.
    return std::nullopt;
}

// The dynamic variable (0 PV to 3 QV) whose assignment the register holds, or -1.
int AssignmentIndex(const std::string& identifier) {
    // The position in the list is the index into dynamic_ and assignmentRegisters_. The whole
    // identifier must match, not just a part of it.
    static const char* const kNames[] = {"hart-pv", "hart-sv", "hart-tv", "hart-fv"};
    const std::string id = Lower(identifier);
    for (int i = 0; i < 4; ++i)
        if (id == kNames[i]) return i;
    return -1;
}

}  // namespace

// Reads a fault name in any letter case; nullopt for an unknown one. "busy" and "code" both give
// Fault::Code, so FaultName turns a fault set as "busy" back into "code".
std::optional<Fault> FaultFromName(const std::string& n) {
    static const std::map<std::string, Fault> names = {{"none", Fault::None},
                                                       {"silent", Fault::Silent},
                                                       {"busy", Fault::Code},
                                                       {"code", Fault::Code},
                                                       {"badcheck", Fault::BadCheck},
                                                       {"cut", Fault::Cut},
                                                       {"noise", Fault::Noise},
                                                       {"wrongseq", Fault::WrongSequence},
                                                       {"sameseq", Fault::SameSequence},
                                                       {"badversion", Fault::BadVersion}};
    const auto it = names.find(Lower(n));
    if (it == names.end()) return std::nullopt;
    return it->second;
}

const char* FaultName(Fault f) {
    switch (f) {
        case Fault::None:
            return "none";
        case Fault::Silent:
            return "silent";
        case Fault::Code:
            return "code";
        case Fault::BadCheck:
            return "badcheck";
        case Fault::Cut:
            return "cut";
        case Fault::Noise:
            return "noise";
        case Fault::WrongSequence:
            return "wrongseq";
        case Fault::SameSequence:
            return "sameseq";
        case Fault::BadVersion:
            return "badversion";
    }
    return "?";
}

// Gives the HART revision a device type speaks at a version. The fallback counts only for types
// outside kHart7Families. Create passes the configured revision as the fallback; Serve17 passes 5,
// so that a result of 7 means the device can switch revisions.
uint8_t FamilyRevision(const std::string& typeName, uint32_t version, uint8_t otherwise) {
    for (const Hart7Family& f : kHart7Families)
        if (Lower(typeName) == f.name) return f.from && version >= *f.from ? 7 : 5;
    return otherwise;
}

// Fills in the five settings that belong to a known type and leaves the rest of cfg alone. For an
// unknown name it returns false and changes nothing.
bool ApplyTypeDefaults(const std::string& typeName, DeviceConfig* cfg) {
    const std::string n = Lower(typeName);
    for (const auto& t : kTypes) {
        if (n != t.name) continue;
        cfg->typeName = t.name;
        cfg->typeIndex = t.index;
        cfg->manufacturerId = t.manufacturer;
        cfg->deviceTypeCode = t.code;
        cfg->versionRegister = t.versionRegister;
        return true;
    }
    return false;
}

// Turns a reply into the bytes for the line and applies the faults that damage the frame itself.
// They work on the finished frame, so the content was correct before the damage.
Bytes EncodeReply(const Reply& r, size_t preambles) {
    Bytes out = BuildAnswer(r.answer, preambles);
    switch (r.frameFault) {
        case Fault::BadCheck:
            // The last byte is the check byte. Inverting all its bits makes it wrong whatever its
            // value was.
            out.back() ^= 0xFF;
            break;
        case Fault::Cut: {
            // Delimiter, address, command, byte count, the status bytes and half the data.
            const size_t header = 1 + r.answer.address.size() + 2;
            // The check byte is lost in every case, even with no data. With 5 preambles, a 5-byte
            // address and 10 data bytes, 5 + 8 + 2 + 5 = 20 bytes remain of 26.
            out.resize(preambles + header + 2 + r.answer.data.size() / 2);
            break;
        }
        case Fault::Noise: {
            const Bytes noise{0x00, 0x5A, 0x13};
            // The stray bytes go ahead of the preambles, so the frame behind them stays intact and
            // a master can still find it.
            out.insert(out.begin(), noise.begin(), noise.end());
            break;
        }
        // The remaining modes leave these bytes as they are.
        default:
            break;
    }
    return out;
}

SimDevice::SimDevice(const DeviceConfig& cfg) {
    cfg_ = cfg;
    start_ = std::chrono::steady_clock::now();
}

// Builds a device ready to answer. The order matters: the description sets the version, the
// version decides the revision and the options, the registers are filled next, and the steps that
// read the filled image follow the loop. Returns null when the description cannot be loaded; with
// an empty iniPath the device runs without register descriptions.
std::unique_ptr<SimDevice> SimDevice::Create(const DeviceConfig& cfg, std::string* error) {
    std::unique_ptr<SimDevice> dev(new SimDevice(cfg));
    if (!cfg.iniPath.empty()) {
        dev->file_ = LoadDeviceFile(cfg.iniPath, error);
        if (!dev->file_) return nullptr;
        // The version of the description replaces the configured one, and must do so before
        // FamilyRevision and OptionWords use it below.
        dev->cfg_.version = dev->file_->version;
        if (cfg.familyRevision)
            dev->cfg_.hartRevision =
                FamilyRevision(cfg.typeName, dev->cfg_.version, cfg.hartRevision);
        const auto options =
            simcore::OptionWords(cfg.iniPath, dev->file_->typeName, dev->cfg_.version);
        for (const auto& def : dev->file_->registers) {
            if (def.kind == RegKind::Holding) {
                // Only noted here. The assignment itself is read from the image by
                // TakeAssignmentsLocked after the loop, when the register's default has been
                // stored.
                if (const int v = AssignmentIndex(def.identifier); v >= 0)
                    dev->assignmentRegisters_[size_t(v)] = def;
                // The threshold curve's registers hold the curve the header describes
                // (tuning.cpp), not raw echo samples.
                if (def.defaultValue && !simcore::FollowsLevel(def.identifier)) {
                    dev->image_.SetValue(def, *def.defaultValue);
                } else if (def.dataType == "STR32" && Lower(def.identifier) == "hart-longtag") {
                    // The long tag commands read and write this register.
                    dev->longTagRegister_ = def.number;
                    // The register number has to be set first, because SetLongTagLocked writes to
                    // the image only when it knows the register.
                    dev->SetLongTagLocked(dev->cfg_.longTag);
                } else if (def.dataType == "PCKSTR24") {
                    // The device's message is this register: the message commands read and
                    // write it.
                    dev->messageRegister_ = def.number;
                    // 32 characters of 6 bits pack into 24 bytes, which fill 12 registers.
                    dev->SetMessageLocked(PackAscii(dev->cfg_.message, 32));
                } else if (def.dataType == "PCKSTR12" &&
                           Lower(def.identifier) == "hart-descriptor") {
                    dev->descriptorRegister_ = def.number;
                    dev->SetPackedLocked(dev->descriptorRegister_, dev->cfg_.descriptor,
                                         kDescriptorBytes, PackAscii(dev->cfg_.descriptor, 16));
                } else if (def.dataType == "HARTDATE") {
                    // A date a device would hold (15 January 2026: month and day, then the
                    // year after 1900); all zeros is no date, and a master refuses it.
                    dev->image_.Set(RegKind::Holding, def.number, uint16_t(1 << 8 | 15));
                    dev->image_.Set(RegKind::Holding, uint16_t(def.number + 1), uint16_t(126));
                }
                continue;
            }
            // Left out here because the whole 32-bit version is written after the loop, also for a
            // device without a description.
            if (int(def.number) == dev->cfg_.versionRegister) continue;
            // An option word is a fixed value, so it is taken before any binding is tried; a bound
            // register would be overwritten at the next refresh.
            if (const auto o = options.find(Lower(def.identifier)); o != options.end()) {
                dev->image_.SetValue(def, o->second);
                continue;
            }
            // The software version numbers the device reports of itself, packed as its
            // version register is: the application's is the device's version.
            if (const std::string id = Lower(def.identifier); id == "devinfo-applswvernum") {
                dev->image_.SetValue(def, dev->cfg_.version);
                continue;
            } else if (id == "devinfo-bootswvernum") {
                dev->image_.SetValue(def, simcore::kBootSoftwareVersion);
                continue;
            }
            // The device variables come first, and only registers they do not claim are tried as
            // living values. kProbeState serves to learn whether a name gives a value at all; the
            // value itself is thrown away.
            if (auto b = BindRegister(def))
                dev->bindings_.push_back({def, b->first, b->second});
            else if (simcore::LiveValue(def.identifier, def.unit, kProbeState))
                dev->bindings_.push_back({def, kLive, 1.0});
        }
    }
    // Runs when all defaults are in the image: valid defaults become the dynamic variables, and
    // the registers are written back so that both agree.
    dev->TakeAssignmentsLocked();
    // Must follow the loop, because it removes bindings that the loop has made for the registers
    // showing a value in use.
    dev->FindValuesInUseLocked();
    if (dev->cfg_.versionRegister >= 0) {
        // The version register is read as a 32-bit value, low word first.
        RegisterDef v{RegKind::Input,
                      static_cast<uint16_t>(dev->cfg_.versionRegister),
                      "version",
                      "DWORD",
                      "",
                      std::nullopt};
        dev->image_.SetValue(v, dev->cfg_.version);
    }
    // A device holds its echo curve and threshold curve from its start.
    dev->StartEchoLocked();
    // Taken last, so that Reset comes back to a fully prepared device without loading the
    // description again. Anything set up after this line would be lost at a reset.
    dev->initial_ = *dev;
    return dev;
}

void SimDevice::Reset() {
    std::lock_guard<std::mutex> l(mu_);
    // Copies back just the DeviceState part. The mutex, which is held here and cannot be copied,
    // is not touched.
    static_cast<DeviceState&>(*this) = initial_;
    start_ = std::chrono::steady_clock::now();
}

// --- time and variables ---------------------------------------------------------------

double SimDevice::SimSecondsLocked() const {
    // A frozen clock gives its fixed time; a running one adds the real time since start_ to
    // clockBase_. Frozen at 120 s and then released by Run, the clock reads 123 three seconds
    // later.
    if (frozen_) return *frozen_;
    return clockBase_ +
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// The device measures once a cycle: every value of one cycle comes from the same level, so a
// master reading the level and the ullage in turn finds that they make up the tank height.
double SimDevice::MeasuredSecondsLocked() const {
    // At 7.8 s this gives 7.0, and it keeps giving 7.0 until the clock reaches 8.
    return std::floor(SimSecondsLocked() / kMeasurementCycle) * kMeasurementCycle;
}

// The tank height the device measures in (m): its tank height register in that register's
// unit, as the master last wrote it; the configured height where it has none.
double SimDevice::TankHeightLocked() const {
    if (file_) {
        // The first of the two names with a usable value wins. A register holding zero, or one
        // whose unit is no length, is passed over. A value of 12000 in mm is divided by 1000 and
        // gives 12 m.
        for (const char* id : {"Sip-TankHeight_R", "Sip-TankHeight"}) {
            const RegisterDef* r = file_->Find(RegKind::Holding, id);
            if (!r) continue;
            const double scale = simcore::LengthScale(r->unit);
            const auto v = image_.GetValue(*r);
            if (scale > 0 && v && *v > 0) return *v / scale;
        }
    }
    return cfg_.tankHeight;
}

// A holding register's value in metres where it is a length (as it stands where it has no
// unit); nullopt where the description lacks it.
std::optional<double> SimDevice::HoldingMetresLocked(const std::string& identifier) const {
    const RegisterDef* r = file_ ? file_->Find(RegKind::Holding, identifier) : nullptr;
    if (!r) return std::nullopt;
    const double scale = simcore::LengthScale(r->unit);
    const auto v = image_.GetValue(*r);
    if (!v || scale <= 0) return std::nullopt;
    return *v / scale;
}

// The level at simulated time t (m), where the device can measure it: inside the tank, and for
// a guided-wave device not below the end of its probe.
double SimDevice::LevelLocked(double t) const {
    // The ramp runs from levelMin to levelMax and back. With 1 m, 9 m and a period of 60 s, t = 15
    // gives 1 + 8 * 0.5 = 5 m. The result is then limited by the tank height, the probe length and
    // the calibration distance, where 0 stands for a value the description lacks.
    const double level =
        cfg_.levelMin + (cfg_.levelMax - cfg_.levelMin) * Triangle(t, cfg_.periodSeconds);
    return simcore::MeasurableLevel(level, TankHeightLocked(),
                                    HoldingMetresLocked("DefaultProtected-ProbeLength").value_or(0),
                                    HoldingMetresLocked("Sip-CalibrationDist").value_or(0));
}

// Gives the present value of a variable code: 0 level, 1 ullage, 2 temperature, 3 amplitude, then
// percent, loop current and the four dynamic variables. All of them use the time of the measuring
// cycle, so several calls in one cycle agree. An unknown code gives NaN.
float SimDevice::VariableLocked(uint8_t code) const {
    const double t = MeasuredSecondsLocked();
    const double level = LevelLocked(t);
    switch (code) {
        case 0:
            return static_cast<float>(level);
        case 1:
            return static_cast<float>(TankHeightLocked() - level);
        case 2:
            // Swings between 15 and 25 within 300 s; the peak of 25 comes at t = 75.
            return static_cast<float>(20.0 + 5.0 * std::sin(2 * std::numbers::pi * t / 300.0));
        case 3:
            // Swings between 1400 and 1600 within 45 s.
            return static_cast<float>(1500.0 + 100.0 * std::sin(2 * std::numbers::pi * t / 45.0));
        case kCodePercent:
            return static_cast<float>(100.0 * simcore::RangeFraction(LiveStateLocked()));
        case kCodeLoopCurrent:
            return LoopCurrentLocked();
        default:
            // Code 247 with dynamic_[1] = 2 gives the temperature. The call goes one step deep,
            // because dynamic_ takes only the codes 0 to 3: Serve51 and TakeAssignmentsLocked both
            // refuse others.
            if (code >= kCodePV && code < kCodePV + 4)
                return VariableLocked(dynamic_[code - kCodePV]);
            return std::nanf("");
    }
}

float SimDevice::LoopCurrentLocked() const {
    if (loopCurrentMode_ == 0) return 4.0f;  // fixed in multidrop
    return static_cast<float>(simcore::LoopCurrent(LiveStateLocked()));
}

// Noon gives 43200 * 32000 = 1382400000. The largest value, just under 86400 * 32000 = 2764800000,
// fits an unsigned 32-bit number but not a signed one.
uint32_t SimDevice::TimeStampLocked() const {
    // 1/32 ms since midnight, the simulated clock starting at the wall clock's time of day.
    static const double startOfDay = [] {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        return double(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    }();
    const double s = std::fmod(startOfDay + SimSecondsLocked(), 86400.0);
    return static_cast<uint32_t>(s * 32000.0);
}

// The state with the output's range: where the description has no output variable register,
// the output carries the primary variable (the level or the ullage).
simcore::LiveState SimDevice::LiveStateLocked() const {
    // Gathers in one record what the simcore functions need to compute the current, the percentage
    // and the living registers. It must not use VariableLocked for the percentage or the current,
    // since those call this method.
    const double t = MeasuredSecondsLocked();
    const simcore::OutputRange range =
        simcore::ReadOutputRange(file_ ? file_->typeName : cfg_.typeName,
                                 [this](const std::string& id) { return HoldingMetresLocked(id); });
    const bool variable = file_ && file_->Find(RegKind::Holding, "Aout-VarNumberChannel0");
    // The second value is the rate of change in m/s: the difference of the levels half a second
    // after and half a second before t. It is 0 while the level is held at a limit.
    simcore::LiveState live{LevelLocked(t),
                            LevelLocked(t + 0.5) - LevelLocked(t - 0.5),
                            TankHeightLocked(),
                            range.upper,
                            t,
                            range.lower,
                            variable ? range.ullage : dynamic_[0] == 1};
    for (int out = 0; out < 2; ++out) {
        live.fixedCurrent[out] = fixedCurrent_[out];
        live.trimmedAt[out] = trimmedAt_[out];
    }
    // Without the register, or with a unit that is no length, holdOff keeps the default of
    // LiveState, and living values that depend on it may give nothing.
    if (const RegisterDef* r = file_ ? file_->Find(RegKind::Holding, "Sip-HoldOffDist") : nullptr)
        if (const auto v = image_.GetValue(*r); v && simcore::LengthScale(r->unit) > 0)
            live.holdOff = *v / simcore::LengthScale(r->unit);
    live.falseEchoAreas = simcore::ReadFalseEchoAreas(
        [this](const std::string& id) { return HoldingMetresLocked(id); });
    live.probeLength = HoldingMetresLocked("DefaultProtected-ProbeLength").value_or(0);
    ThresholdInUseLocked(live);
    return live;
}

// Brings the bound registers up to date. It has to run before image_ is read for a master or a
// test, since the image does not follow the clock by itself. It is const for the sake of reading
// methods but does write to the image.
void SimDevice::RefreshImageLocked() const {
    // Both calls come before the live state is taken, so that whatever they change shows in this
    // refresh.
    FinishSearchLocked();
    FinishCommandLocked();
    const double t = SimSecondsLocked();
    const simcore::LiveState live = LiveStateLocked();
    for (const auto& b : bindings_) {
        double v = 0;
        switch (b.quantity) {
            case kLevel:
                v = VariableLocked(0) * b.scale;
                break;
            case kDistance:
                v = VariableLocked(1) * b.scale;
                break;
            case kTemperature:
                v = VariableLocked(2) * b.scale;
                break;
            case kAmplitude:
                v = VariableLocked(3);
                break;
            case kOperatingTime:
                // Uses the clock itself and not the measuring cycle; the register counts whole
                // seconds, so 61.9 s is stored as 61.
                v = std::floor(t);
                break;
            case kLive:
                // A value the state does not give (no hold-off stored) stays as it is.
                if (const auto lv = simcore::LiveValue(b.def.identifier, b.def.unit, live))
                    v = *lv;
                else
                    continue;
                break;
        }
        image_.SetValue(b.def, v);
    }
}

// For callers outside the class. Code that already holds mu_ must call VariableLocked, because a
// std::mutex must not be locked twice by the same thread.
float SimDevice::Level() const {
    std::lock_guard lock(mu_);
    return VariableLocked(0);
}

float SimDevice::VariableValue(uint8_t code) const {
    std::lock_guard lock(mu_);
    return VariableLocked(code);
}

// --- addressing and answers -----------------------------------------------------------

bool SimDevice::IsAddressed(const Frame& f) const {
    std::lock_guard lock(mu_);
    // Accepts frames from a master only, so burst frames and answers of other devices on the line
    // are ignored.
    if (f.FrameType() != kFrameMaster) return false;
    // The low six bits hold the polling address; the two above them carry the master and burst
    // bits and are left out of the comparison.
    if (!f.longAddress)
        return f.address.size() == 1 && (f.address[0] & 0x3F) == cfg_.pollingAddress;
    if (f.address.size() != 5) return false;
    const uint8_t* a = f.address.data();
    const bool broadcast = (a[0] & 0x3F) == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0 && a[4] == 0;
    // A broadcast reaches every device, so it is taken for command 11 alone, where Serve11 keeps
    // silent unless the tag is its own.
    if (broadcast) return f.command == 11;
    // The address has room for six bits of the manufacturer and 24 bits of the device id, so both
    // sides are cut to that size before they are compared.
    return (a[0] & 0x3F) == (cfg_.manufacturerId & 0x3F) && a[1] == cfg_.deviceTypeCode &&
           GetU24(a + 2) == (cfg_.deviceId & 0xFFFFFF);
}

// Tells whether the set fault hits this command now. A fault waits while "after" is above zero, is
// spent when "count" is zero, and with a negative command hits any command.
bool SimDevice::FaultAppliesLocked(uint32_t command) const {
    if (fault_.mode == Fault::None || fault_.count == 0 || fault_.after > 0) return false;
    return fault_.command < 0 || uint32_t(fault_.command) == command;
}

// Counts down the requests a fault lets pass first. With after = 2 and command = 3, the first
// command 3 lowers it to 1 and the second to 0; from the next request on the fault hits whatever
// command comes. Handle tests the fault before counting, so the request that ends the wait is
// still answered normally.
void SimDevice::CountTowardsFaultLocked(uint32_t command) {
    if (fault_.mode == Fault::None || fault_.after == 0) return;
    if (fault_.command >= 0 && uint32_t(fault_.command) != command) return;
    // From the last request it waits for, the fault applies to every command.
    if (--fault_.after == 0) fault_.command = -1;
}

void SimDevice::ConsumeFaultLocked() {
    // Uses up one hit. At the last one the whole specification goes back to its default, so no old
    // command or code remains for later.
    if (fault_.count > 0 && --fault_.count == 0) fault_ = FaultSpec{};
}

// Builds the status byte for one master; index 1 of the flags is the primary master and 0 the
// other. Reading clears the cold start flag, so call it once for each answer sent. The
// configuration flag stays until Serve38 clears it.
uint8_t SimDevice::StatusByteLocked(bool primary) {
    uint8_t s = 0;
    if (configChanged_[primary]) s |= kStatusConfigChanged;
    if (coldStart_[primary]) s |= kStatusColdStart;
    coldStart_[primary] = false;  // reported once to each master
    return s;
}

// Serves one request that IsAddressed has accepted; nullopt means the device stays silent. The
// checks run from the restart silence over the faults to the frame form, then the command is
// served, and the status byte is built last. Each way out writes one log entry, so the history
// also shows what was left unanswered.
std::optional<Reply> SimDevice::Handle(const Frame& f) {
    std::lock_guard lock(mu_);
    const uint32_t command = f.CommandNumber();
    const bool primary = f.PrimaryMaster();
    LoggedRequest logged{command, f.Payload(), primary, false};
    auto log = [&](bool answered) {
        logged.answered = answered;
        history_.push_back(logged);
        if (history_.size() > kHistoryLimit) history_.pop_front();
    };
    // Comes before the fault handling, so requests sent during a restart neither count towards a
    // fault nor use one up.
    if (std::chrono::steady_clock::now() < silentUntil_) {
        log(false);
        return std::nullopt;  // restarting after command 42
    }
    const bool faulted = FaultAppliesLocked(command);
    if (!faulted) CountTowardsFaultLocked(command);
    // A silent fault ends the request before ServeLocked, so a write lost this way changes nothing
    // in the device.
    if (faulted && fault_.mode == Fault::Silent) {
        ConsumeFaultLocked();
        log(false);
        return std::nullopt;
    }
    // Revision 6 and later answer only command 0 in a short frame.
    if (!f.longAddress && command != 0 && cfg_.hartRevision >= 6) {
        log(false);
        return std::nullopt;
    }
    Reply r;
    r.answer.address = f.address;
    r.answer.command = f.command;
    uint8_t rc = kRcOk;
    Bytes data;
    // A frame with a wrong check byte is never served. A false result means the command itself
    // calls for silence, as with a tag that is not this device's.
    if (f.checkOk && !ServeLocked(command, f.Payload(), f, &rc, &data)) {
        log(false);
        return std::nullopt;
    }
    // The burst bit shows the mode as it is after this request.
    r.answer.address[0] =
        static_cast<uint8_t>((f.address[0] & ~kAddrBurstMode) | (burst_ ? kAddrBurstMode : 0));
    // Only the error code is sent. StatusByteLocked is not called, so a cold start is still
    // reported in the next proper answer.
    if (!f.checkOk) {
        r.answer.responseCode = kRcParityError;
        log(true);
        return r;
    }
    // The command has been carried out by now. With Fault::Code a write has taken effect although
    // the master is told of an error; the other modes keep the answer and hand the fault on to the
    // sender.
    if (faulted) {
        if (fault_.mode == Fault::Code) {
            rc = fault_.code;
            data.clear();
        } else {
            r.frameFault = fault_.mode;
        }
        ConsumeFaultLocked();
    }
    // An expanded command repeats its 16-bit number ahead of the data, also when an error has left
    // the data empty.
    if (f.command == kExpandedCommand) {
        Bytes withNumber;
        PutU16(withNumber, command);
        withNumber.insert(withNumber.end(), data.begin(), data.end());
        data = std::move(withNumber);
    }
    r.answer.responseCode = rc;
    // Read after serving, so the answer to a write already shows the configuration flag and the
    // answer to command 38 shows it cleared.
    r.answer.deviceStatus = StatusByteLocked(primary);
    r.answer.data = std::move(data);
    log(true);
    return r;
}

// Makes the next burst message, or nothing while burst is off, the device restarts or a silent
// fault is set. It invents a request frame and serves it like a master's, so bursts and polled
// answers carry the same data. Nothing is logged and no fault is used up.
std::optional<Reply> SimDevice::NextBurst() {
    std::lock_guard lock(mu_);
    if (!burst_ || std::chrono::steady_clock::now() < silentUntil_) return std::nullopt;
    if (FaultAppliesLocked(burstCommand_) && fault_.mode == Fault::Silent) return std::nullopt;
    Frame f;
    f.delimiter = kDelimLongAddress | kFrameMaster;
    f.longAddress = true;
    f.checkOk = true;
    f.command = static_cast<uint8_t>(burstCommand_);
    // The slots in use of the burst variables (250 marks a free one).
    Bytes payload;
    // Commands 33 and 9 take at most 4 and 8 codes; more would make the handler refuse the
    // request.
    for (size_t i = 0; i < (burstCommand_ == 33 ? 4u : 8u); ++i)
        if (burstVars_[i] != kCodeUnused) payload.push_back(burstVars_[i]);
    // With no slot in use the level is sent, since commands 9 and 33 refuse an empty request.
    if (payload.empty()) payload.push_back(0);
    uint8_t rc = kRcOk;
    Bytes data;
    if (!ServeLocked(burstCommand_, payload, f, &rc, &data)) return std::nullopt;
    // Successive bursts carry the addresses of the two masters in turn.
    burstMasterBit_ = !burstMasterBit_;
    Reply r;
    r.answer.frameType = kFrameBurst;
    r.answer.address = {static_cast<uint8_t>((burstMasterBit_ ? kAddrPrimaryMaster : 0) |
                                             kAddrBurstMode | (cfg_.manufacturerId & 0x3F)),
                        cfg_.deviceTypeCode};
    PutU24(r.answer.address, cfg_.deviceId);
    r.answer.command = static_cast<uint8_t>(burstCommand_);
    r.answer.responseCode = rc;
    // Built by hand instead of through StatusByteLocked, which would clear the cold start flag
    // before the master has polled the device.
    r.answer.deviceStatus = (configChanged_[1] ? kStatusConfigChanged : 0);
    r.answer.data = std::move(data);
    return r;
}

// --- commands -------------------------------------------------------------------------

Bytes SimDevice::IdentityLocked() const {
    // The answer of commands 0 and 11, which grows with the revision: 12 bytes for revision 5, 17
    // for revision 6 and 22 for revision 7.
    Bytes d{254,
            cfg_.manufacturerId,
            cfg_.deviceTypeCode,
            5,
            cfg_.hartRevision,
            cfg_.deviceRevision,
            cfg_.softwareRevision,
            static_cast<uint8_t>((1 << 3) | 0),
            0};
    PutU24(d, cfg_.deviceId);
    if (cfg_.hartRevision >= 6) {
        d.push_back(5);  // preambles from slave to master
        d.push_back(4);  // device variables
        PutU16(d, configCounter_);
        d.push_back(0);  // extended device status
    }
    if (cfg_.hartRevision >= 7) {
        PutU16(d, cfg_.manufacturerId);
        PutU16(d, cfg_.manufacturerId);  // private label
        d.push_back(1);                  // device profile: process automation
    }
    return d;
}

// Appends one variable in the form of command 9 (code, class, unit, value and status, 8 bytes) or
// of command 33 (code, unit and value, 6 bytes). An unknown code does not fail the request: it
// gets no unit, NaN and, for command 9, a bad status.
void SimDevice::VariableBlock(Bytes& out, uint8_t code, bool withClass) const {
    const bool known = code < 4 || code == kCodePercent || code == kCodeLoopCurrent ||
                       (code >= kCodePV && code < kCodePV + 4);
    // A dynamic variable takes class and unit from the device variable behind it: code 246 with
    // dynamic_[0] = 1 is reported as an ullage. The code sent back is still the 246 that was asked
    // for.
    const uint8_t base = code >= kCodePV && code < kCodePV + 4 ? dynamic_[code - kCodePV] : code;
    out.push_back(code);
    if (withClass) out.push_back(base == 2 ? kClassTemperature : base < 2 ? kClassLength : 0);
    uint8_t units = kUnitsNone;
    if (base < 4)
        units = units_[base];
    else if (code == kCodePercent)
        units = kUnitsPercent;
    else if (code == kCodeLoopCurrent)
        units = kUnitsMilliamps;
    out.push_back(known ? units : kUnitsNone);
    PutFloat(out, known ? VariableLocked(code) : std::nanf(""));
    if (withClass) out.push_back(known ? kVarStatusGood : kVarStatusBadConstant);
}

// One command being served: what its handler answers with and the checks handlers share.
struct SimDevice::Served {
    SimDevice& dev;
    const Bytes& p;
    uint32_t cmd;
    bool primary;
    // A copy taken when the request arrives, so a revision switched by Serve17 does not affect the
    // command being served.
    uint8_t rev;
    uint8_t* rc;
    Bytes* d;

    // Sets the response code itself when bytes are missing. The handler then returns true, so the
    // master gets the error as an answer.
    bool Need(size_t n) const {
        if (p.size() >= n) return true;
        *rc = kRcTooFewBytes;
        return false;
    }
    // Every accepted change has to come through here: it raises the flag for both masters, each of
    // which clears its own with command 38, and moves the counter that revision 6 and later
    // report.
    void Changed() const {
        dev.configChanged_[0] = dev.configChanged_[1] = true;
        ++dev.configCounter_;
    }
    // The first n bytes of the request back, when there are so many.
    bool Echo(size_t n) const {
        // Returns true even when bytes are missing, because the result means "send an answer", not
        // "it worked". Handlers can therefore end with it directly.
        if (Need(n)) d->assign(p.begin(), p.begin() + long(n));
        return true;
    }
    bool RevAtLeast(uint8_t r) const {
        if (rev >= r) return true;
        *rc = kRcNotImplemented;
        return false;
    }
};

// Handlers share one convention: the result tells whether to answer at all, and errors go into the
// response code. Of the handlers here only Serve11 returns false.
bool SimDevice::Serve0(const Bytes&, Served& x) {
    *x.d = IdentityLocked();
    return true;
}

bool SimDevice::Serve1(const Bytes&, Served& x) {
    x.d->push_back(units_[dynamic_[0]]);
    PutFloat(*x.d, VariableLocked(dynamic_[0]));
    return true;
}

bool SimDevice::Serve2(const Bytes&, Served& x) {
    PutFloat(*x.d, LoopCurrentLocked());
    PutFloat(*x.d, VariableLocked(kCodePercent));
    return true;
}

bool SimDevice::Serve3(const Bytes&, Served& x) {
    PutFloat(*x.d, LoopCurrentLocked());
    // Each dynamic variable adds a unit and a float, 5 bytes. A device with two of them answers 4
    // + 10 = 14 bytes.
    for (unsigned i = 0; i < cfg_.dynamicVariables && i < 4; ++i) {
        x.d->push_back(units_[dynamic_[i]]);
        PutFloat(*x.d, VariableLocked(dynamic_[i]));
    }
    return true;
}

// Sets the polling address and, from revision 6 on, the loop current mode as well. An older
// revision leaves the mode alone.
bool SimDevice::Serve6(const Bytes& p, Served& x) {
    if (!x.Need(1)) return true;
    // The address field of a short frame has six bits, so 63 is the highest address it can carry.
    if (p[0] > 63) {
        *x.rc = kRcInvalidSelection;
        return true;
    }
    cfg_.pollingAddress = p[0];
    // The register of the polling address is the same setting, as on the device.
    SetValueLocked(RegKind::Holding, "HART-ShortAddr", p[0]);
    x.d->push_back(p[0]);
    if (x.rev >= 6) {
        if (p.size() >= 2)
            loopCurrentMode_ = p[1] ? 1 : 0;
        else
            loopCurrentMode_ = p[0] == 0 ? 1 : 0;
        x.d->push_back(loopCurrentMode_);
    }
    x.Changed();
    return true;
}

bool SimDevice::Serve7(const Bytes&, Served& x) {
    if (!x.RevAtLeast(7)) return true;
    *x.d = {cfg_.pollingAddress, loopCurrentMode_};
    return true;
}

// Serves one to eight variables. The answer has a status byte, 8 bytes for each variable and a
// 4-byte time stamp, so eight codes give 69 bytes.
bool SimDevice::Serve9(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(7) || !x.Need(1)) return true;
    if (p.size() > 8) {
        *x.rc = kRcTooLarge;
        return true;
    }
    x.d->push_back(0);  // extended device status
    for (uint8_t code : p) VariableBlock(*x.d, code, true);
    PutU32(*x.d, TimeStampLocked());
    return true;
}

bool SimDevice::Serve11(const Bytes& p, Served& x) {
    if (!x.Need(6)) return true;
    // Compares the packed form, 8 characters in 6 bytes. Answering for another tag would collide
    // with the device that was meant, so a mismatch gives silence and not an error code.
    if (PackAscii(cfg_.tag, 8) != Bytes(p.begin(), p.begin() + 6)) return false;
    *x.d = IdentityLocked();
    return true;
}

bool SimDevice::Serve12(const Bytes&, Served& x) {
    *x.d = MessageLocked();
    return true;
}

// Two bytes a register, the first in its low byte, as the masters read a packed text.
Bytes SimDevice::PackedLocked(const std::optional<uint16_t>& reg, const std::string& text,
                              size_t bytes) const {
    // When the description has the register, the image is what counts, so a text changed by
    // register writes shows here too. Otherwise the text is packed from the setting: 12 bytes hold
    // 12 * 4 / 3 = 16 characters.
    if (!reg) return PackAscii(text, bytes * 4 / 3);
    Bytes out;
    for (uint16_t k = 0; k < bytes / 2; ++k) {
        const uint16_t v = image_.Get(RegKind::Holding, uint16_t(*reg + k));
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

void SimDevice::SetPackedLocked(const std::optional<uint16_t>& reg, std::string& text, size_t bytes,
                                const Bytes& packed) {
    // Keeps the setting and the registers in step: the text is always updated, the image only when
    // the register exists. A short input ends at its last full pair of bytes, and the registers
    // after it keep their content.
    text = UnpackAscii(packed.data(), std::min(packed.size(), bytes));
    if (!reg) return;
    for (uint16_t k = 0; k < bytes / 2 && size_t(2 * k + 1) < packed.size(); ++k)
        image_.Set(RegKind::Holding, uint16_t(*reg + k),
                   uint16_t(packed[2 * k] | packed[2 * k + 1] << 8));
}

// Tag (6 bytes), descriptor (12) and date (3), the same layout as Serve18 takes.
bool SimDevice::Serve13(const Bytes&, Served& x) {
    *x.d = PackAscii(cfg_.tag, 8);
    for (uint8_t b : PackedLocked(descriptorRegister_, cfg_.descriptor, kDescriptorBytes))
        x.d->push_back(b);
    x.d->insert(x.d->end(), cfg_.date.begin(), cfg_.date.end());
    return true;
}

bool SimDevice::Serve16(const Bytes&, Served& x) {
    PutU24(*x.d, cfg_.finalAssembly);
    return true;
}

bool SimDevice::Serve17(const Bytes& p, Served& x) {
    if (!x.Need(kMessageBytes)) return true;
    if (writeProtect_) {
        *x.rc = kRcWriteProtected;
        return true;
    }
    SetMessageLocked(Bytes(p.begin(), p.begin() + kMessageBytes));
    // A device that knows revision 7 switches revisions on the message "HART5" or "HART7"; it
    // answers this command in the revision it had.
    if (FamilyRevision(cfg_.typeName, cfg_.version, 5) == 7) {
        std::string text = cfg_.message;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text == "HART5" || text == "HART7") cfg_.hartRevision = uint8_t(text[4] - '0');
    }
    x.Changed();
    return x.Echo(24);
}

bool SimDevice::Serve18(const Bytes& p, Served& x) {
    if (!x.Need(21)) return true;
    cfg_.tag = UnpackAscii(p.data(), 6);
    // The request is cut at fixed places: bytes 0 to 5 tag, 6 to 17 descriptor, 18 to 20 date.
    SetPackedLocked(descriptorRegister_, cfg_.descriptor, kDescriptorBytes,
                    Bytes(p.begin() + 6, p.begin() + 18));
    std::copy(p.begin() + 18, p.begin() + 21, cfg_.date.begin());
    x.Changed();
    return x.Echo(21);
}

bool SimDevice::Serve19(const Bytes& p, Served& x) {
    if (!x.Need(3)) return true;
    cfg_.finalAssembly = GetU24(p.data());
    x.Changed();
    return x.Echo(3);
}

bool SimDevice::Serve20(const Bytes&, Served& x) {
    if (!x.RevAtLeast(6)) return true;
    const std::string t = LongTagLocked();
    x.d->assign(t.begin(), t.end());
    return true;
}

bool SimDevice::Serve22(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(6) || !x.Need(32)) return true;
    if (writeProtect_) {
        *x.rc = kRcWriteProtected;
        return true;
    }
    SetLongTagLocked(std::string(p.begin(), p.begin() + 32));
    x.Changed();
    return x.Echo(32);
}

// Two characters a register, the first in its low byte, as the masters write a text.
std::string SimDevice::LongTagLocked() const {
    std::string t = cfg_.longTag;
    // The register, where there is one, overrides the setting, so a tag written register by
    // register is found here as well.
    if (longTagRegister_) {
        t.clear();
        for (uint16_t k = 0; k < kLongTagChars / 2; ++k) {
            const uint16_t v = image_.Get(RegKind::Holding, uint16_t(*longTagRegister_ + k));
            t += char(v & 0xFF);
            t += char(v >> 8);
        }
    }
    t.resize(kLongTagChars, ' ');
    return t;
}

void SimDevice::SetLongTagLocked(std::string text) {
    // Padding with blanks to the full length clears what an earlier, longer tag left in the last
    // registers.
    text.resize(kLongTagChars, ' ');
    cfg_.longTag = text;
    if (!longTagRegister_) return;
    for (uint16_t k = 0; k < kLongTagChars / 2; ++k)
        image_.Set(RegKind::Holding, uint16_t(*longTagRegister_ + k),
                   uint16_t(uint8_t(text[2 * k]) | uint8_t(text[2 * k + 1]) << 8));
}

bool SimDevice::Serve33(const Bytes& p, Served& x) {
    if (!x.Need(1)) return true;
    if (p.size() > 4) {
        *x.rc = kRcTooLarge;
        return true;
    }
    for (uint8_t code : p) VariableBlock(*x.d, code, false);
    return true;
}

bool SimDevice::Serve38(const Bytes& p, Served& x) {
    // Clears the flag for the asking master only; the other one still sees that something changed.
    // The counter is never set back here.
    configChanged_[x.primary] = false;
    if (x.rev >= 7 && p.size() >= 2) PutU16(*x.d, configCounter_);
    return true;
}

bool SimDevice::Serve42(const Bytes&, Served&) {
    // The silence starts now, but this request is still answered, because Handle tested
    // silentUntil_ before serving it. Settings and registers stay as they are.
    silentUntil_ = std::chrono::steady_clock::now() + restartSilence_;
    ++restarts_;
    coldStart_[0] = coldStart_[1] = true;
    return true;
}

bool SimDevice::Serve48(const Bytes&, Served& x) {
    // Device-specific status 0-5, extended status, operating mode, standard status 0-3,
    // and for the longer form analog channel flags and more standard status.
    const size_t n = (cfg_.deviceTypeCode == kTypeAmbor || cfg_.deviceTypeCode == kTypeCorra ||
                      cfg_.deviceTypeCode == kTypePaged)
                         ? 13
                         : 25;
    x.d->assign(n, 0);
    // With levelMax = 10 the alarm bit is set above 9 m.
    if (VariableLocked(0) > 0.9 * cfg_.levelMax) (*x.d)[0] |= 0x01;  // high level alarm
    return true;
}

void SimDevice::PutAssignmentsLocked() {
    for (size_t i = 0; i < 4; ++i)
        if (assignmentRegisters_[i]) image_.SetValue(*assignmentRegisters_[i], dynamic_[i]);
}

// Moves the assignments from their registers into dynamic_. Only 0 to 3 are accepted, since
// dynamic_ is used as an index into units_. Writing the registers back afterwards replaces a
// refused 7 with the assignment in force.
void SimDevice::TakeAssignmentsLocked() {
    // A code that names no device variable is refused: the register keeps the assignment.
    for (size_t i = 0; i < 4; ++i)
        if (assignmentRegisters_[i])
            if (const auto v = image_.GetValue(*assignmentRegisters_[i]); v && *v >= 0 && *v <= 3)
                dynamic_[i] = uint8_t(*v);
    PutAssignmentsLocked();
}

// Derives burst mode from its select registers after a write: it is on when at least one of them
// is not zero.
void SimDevice::TakeBurstSelectLocked(uint32_t start, size_t count) {
    static const char* const kSelects[] = {"HartAux-BurstModeSelect1", "HartAux-BurstModeSelect2",
                                           "HartAux-BurstModeSelect3"};
    bool written = false, on = false;
    for (const char* id : kSelects)
        if (const RegisterDef* def = ResolveLocked(RegKind::Holding, id)) {
            written = written || (def->number >= start && def->number < start + count);
            const auto v = image_.GetValue(*def);
            on = on || (v && *v != 0);
        }
    // Only a write that touched a select register counts. Otherwise any register write would undo
    // a burst mode set by command 109 or SetBurst.
    if (written) burst_ = on;
}

bool SimDevice::Serve50(const Bytes&, Served& x) {
    x.d->assign(dynamic_.begin(), dynamic_.end());
    return true;
}

bool SimDevice::Serve51(const Bytes& p, Served& x) {
    if (!x.Need(4)) return true;
    // All four codes are tested before the first is stored, so a refused request leaves the
    // assignment whole.
    for (int i = 0; i < 4; ++i) {
        if (p[i] > 3) {
            *x.rc = kRcInvalidSelection;
            return true;
        }
    }
    std::copy(p.begin(), p.begin() + 4, dynamic_.begin());
    PutAssignmentsLocked();
    x.Changed();
    return x.Echo(4);
}

bool SimDevice::Serve53(const Bytes& p, Served& x) {
    if (!x.Need(2)) return true;
    if (p[0] > 3) {
        *x.rc = kRcInvalidSelection;
        return true;
    }
    units_[p[0]] = p[1];
    x.Changed();
    return x.Echo(2);
}

bool SimDevice::Serve54(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(7) || !x.Need(1)) return true;
    const uint8_t code = p[0];
    if (code > 3) {
        *x.rc = kRcInvalidSelection;
        return true;
    }
    x.d->push_back(code);
    PutU24(*x.d, cfg_.deviceId);
    x.d->push_back(units_[code]);
    // The upper limit is the tank height for level and ullage and 100 for the others; the lower
    // limit is 0.
    PutFloat(*x.d, code < 2 ? float(TankHeightLocked()) : 100.0f);
    PutFloat(*x.d, 0.0f);
    PutFloat(*x.d, 1.0f);  // damping, s
    PutFloat(*x.d, 0.1f);  // minimum span
    x.d->push_back(code == 2 ? kClassTemperature : code < 2 ? kClassLength : 0);
    x.d->push_back(250);      // family: not used
    PutU32(*x.d, 32 * 1000);  // update period: 1 s in 1/32 ms
    return true;
}

bool SimDevice::Serve71(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(6) || !x.Need(1)) return true;
    lockState_ = p[0];
    return x.Echo(1);
}

bool SimDevice::Serve74(const Bytes&, Served& x) {
    if (!x.RevAtLeast(7)) return true;
    *x.d = {1, 1, 0};
    PutU16(*x.d, 1);    // devices detected: itself
    x.d->push_back(1);  // delayed responses
    x.d->push_back(1);  // master mode: x.primary
    x.d->push_back(3);  // retries
    return true;
}

bool SimDevice::Serve76(const Bytes&, Served& x) {
    if (!x.RevAtLeast(6)) return true;
    x.d->push_back(lockState_);
    return true;
}

bool SimDevice::Serve84(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(7) || !x.Need(2)) return true;
    // Index 0, the device itself, is the only entry, in line with the single device that Serve74
    // reports.
    if (GetU16(p.data()) != 0) {
        *x.rc = kRcInvalidSelection;
        return true;
    }
    PutU16(*x.d, 0);
    x.d->push_back(0);  // I/O card
    x.d->push_back(0);  // channel
    PutU16(*x.d, cfg_.manufacturerId);
    PutU16(*x.d, cfg_.deviceTypeCode);
    PutU24(*x.d, cfg_.deviceId);
    x.d->push_back(cfg_.hartRevision);
    const std::string t = LongTagLocked();
    x.d->insert(x.d->end(), t.begin(), t.end());
    return true;
}

bool SimDevice::Serve101(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(7) || !x.Need(1)) return true;
    x.d->push_back(p[0]);
    PutU16(*x.d, 0);
    return true;
}

bool SimDevice::Serve102(const Bytes&, Served& x) {
    return x.RevAtLeast(7) ? x.Echo(3) : true;
}

bool SimDevice::Serve103(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(7) || !x.Need(9)) return true;
    // The request gives the period in 1/32 ms after a message number. 32000 becomes 1000 ms; 320
    // would be 10 ms and is raised to 50. Serve105 multiplies by 32 again when it reports the
    // period.
    cfg_.burstIntervalMs = std::max(50u, GetU32(p.data() + 1) / 32);
    x.Changed();
    return x.Echo(9);
}

bool SimDevice::Serve104(const Bytes&, Served& x) {
    return x.RevAtLeast(7) ? x.Echo(8) : true;
}

bool SimDevice::Serve105(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(7)) return true;
    x.d->push_back(burst_ ? 1 : 0);
    x.d->push_back(kExpandedCommand);
    x.d->insert(x.d->end(), burstVars_.begin(), burstVars_.end());
    x.d->push_back(p.empty() ? 0 : p[0]);  // burst message
    x.d->push_back(1);                     // burst messages supported
    PutU16(*x.d, burstCommand_);
    PutU32(*x.d, cfg_.burstIntervalMs * 32);
    PutU32(*x.d, cfg_.burstIntervalMs * 32 * 4);
    x.d->push_back(0);  // trigger mode: continuous
    x.d->push_back(0);
    x.d->push_back(units_[0]);
    PutFloat(*x.d, 0.0f);
    return true;
}

bool SimDevice::Serve107(const Bytes& p, Served& x) {
    if (!x.RevAtLeast(7) || !x.Need(8)) return true;
    std::copy(p.begin(), p.begin() + 8, burstVars_.begin());
    x.Changed();
    return x.Echo(p.size() >= 9 ? 9 : 8);
}

bool SimDevice::Serve108(const Bytes& p, Served& x) {
    if (!x.Need(1)) return true;
    // Takes the one-byte and the two-byte form of the command number. The echo below has the
    // length of the form used.
    const uint16_t c = p.size() >= 2 ? uint16_t(GetU16(p.data())) : p[0];
    // Only commands that NextBurst can serve and that fit the one-byte command field are let
    // through.
    if (c != 1 && c != 2 && c != 3 && c != 9 && c != 33 && c != 48) {
        *x.rc = kRcInvalidSelection;
        return true;
    }
    burstCommand_ = c;
    x.Changed();
    return x.Echo(p.size() >= 3 ? 3 : p.size() >= 2 ? 2 : 1);
}

bool SimDevice::Serve109(const Bytes& p, Served& x) {
    if (!x.Need(1)) return true;
    if (p[0] > 4) {
        *x.rc = kRcInvalidSelection;
        return true;
    }
    burst_ = p[0] != 0;
    x.d->push_back(p[0]);
    if (x.rev >= 7) x.d->push_back(p.size() >= 2 ? p[1] : 0);
    x.Changed();
    return true;
}

bool SimDevice::Serve130(const Bytes&, Served& x) {
    // Brackets a series of register writes: mode 2 before, 1 after.
    return x.Echo(3);
}

bool SimDevice::ServePages(const Bytes& p, Served& x) {
    if (cfg_.deviceTypeCode != kTypePaged || !x.RevAtLeast(7)) {
        *x.rc = kRcNotImplemented;
        return true;
    }
    // The store gets the present level, time stamp and echo state ahead of every request, so a
    // page never shows values of an earlier one.
    pages_.SetLive(VariableLocked(0), TimeStampLocked(), LiveStateLocked());
    *x.d = x.cmd == 196 ? pages_.Read196(p, x.rc) : pages_.Write197(p, x.rc);
    // Only a write that succeeded counts as a configuration change. After an error the data is
    // dropped, so a half-built answer cannot go out with the code.
    if (*x.rc == 0 && x.cmd == 197) x.Changed();
    if (*x.rc != 0) x.d->clear();
    return true;
}

bool SimDevice::ServeWireless(const Bytes& p, Served& x) {
    if (!cfg_.wireless || !x.RevAtLeast(7)) {
        *x.rc = kRcNotImplemented;
        return true;
    }
    if (x.cmd == 768) {
        if (!x.Need(16)) return true;
        joinKey_.assign(p.begin(), p.begin() + 16);
        x.Changed();
        return x.Echo(16);
    }
    if (x.cmd == 770) {
        if (!x.Need(4)) return true;
        advertisingPeriod_ = GetU32(p.data());
        // The period goes out twice, both times as it was just stored.
        PutU32(*x.d, advertisingPeriod_);
        PutU32(*x.d, advertisingPeriod_);
        x.d->push_back(0);
        return true;
    }
    if (x.cmd == 773) {
        if (!x.Need(2)) return true;
        networkId_ = static_cast<uint16_t>(GetU16(p.data()));
        x.Changed();
        return x.Echo(2);
    }
    // Commands 774 and 778 are the ones of the table that get this far.
    PutU16(*x.d, x.cmd == 774 ? networkId_ : 3650);  // network id; battery life, days
    return true;
}

// Finds who serves a command. The special models come first because they use 200, 201 and 202 for
// other things than the register blocks; then come the table, the register commands and at last
// "not implemented". False makes the device stay silent.
bool SimDevice::ServeLocked(uint32_t cmd, const Bytes& p, const Frame& f, uint8_t* rc, Bytes* d) {
    if (cfg_.deviceTypeCode == kTypeAmbor || cfg_.deviceTypeCode == kTypeCorra) {
        if (ServeModelLocked(cmd, p, rc, d)) return true;
    }
    using Handler = bool (SimDevice::*)(const Bytes&, Served&);
    static const std::unordered_map<uint32_t, Handler> kHandlers = {
        {0, &SimDevice::Serve0},          {1, &SimDevice::Serve1},
        {2, &SimDevice::Serve2},          {3, &SimDevice::Serve3},
        {6, &SimDevice::Serve6},          {7, &SimDevice::Serve7},
        {9, &SimDevice::Serve9},          {11, &SimDevice::Serve11},
        {12, &SimDevice::Serve12},        {13, &SimDevice::Serve13},
        {16, &SimDevice::Serve16},        {17, &SimDevice::Serve17},
        {18, &SimDevice::Serve18},        {19, &SimDevice::Serve19},
        {20, &SimDevice::Serve20},        {22, &SimDevice::Serve22},
        {33, &SimDevice::Serve33},        {38, &SimDevice::Serve38},
        {42, &SimDevice::Serve42},        {48, &SimDevice::Serve48},
        {50, &SimDevice::Serve50},        {51, &SimDevice::Serve51},
        {53, &SimDevice::Serve53},        {54, &SimDevice::Serve54},
        {71, &SimDevice::Serve71},        {74, &SimDevice::Serve74},
        {76, &SimDevice::Serve76},        {84, &SimDevice::Serve84},
        {101, &SimDevice::Serve101},      {102, &SimDevice::Serve102},
        {103, &SimDevice::Serve103},      {104, &SimDevice::Serve104},
        {105, &SimDevice::Serve105},      {107, &SimDevice::Serve107},
        {108, &SimDevice::Serve108},      {109, &SimDevice::Serve109},
        {130, &SimDevice::Serve130},      {196, &SimDevice::ServePages},
        {197, &SimDevice::ServePages},    {768, &SimDevice::ServeWireless},
        {770, &SimDevice::ServeWireless}, {773, &SimDevice::ServeWireless},
        {774, &SimDevice::ServeWireless}, {778, &SimDevice::ServeWireless},
    };
    if (const auto it = kHandlers.find(cmd); it != kHandlers.end()) {
        Served x{*this, p, cmd, f.PrimaryMaster(), cfg_.hartRevision, rc, d};
        return (this->*it->second)(p, x);
    }
    if (ServeRegisterLocked(cmd, p, rc, d)) {
        // These four are the register writes; the reads do not count as a change. Handlers of the
        // table call Changed themselves.
        if (*rc == 0 && (cmd == 135 || cmd == 136 || cmd == 137 || cmd == 202))
            Served{*this, p, cmd, f.PrimaryMaster(), cfg_.hartRevision, rc, d}.Changed();
        return true;
    }
    *rc = kRcNotImplemented;
    return true;
}

// Reads and writes blocks of registers. False means the number is no register command; an error
// within one still returns true, with the code in rc.
bool SimDevice::ServeRegisterLocked(uint32_t cmd, const Bytes& p, uint8_t* rc, Bytes* d) {
    auto need = [&](size_t n) {
        if (p.size() >= n) return true;
        *rc = kRcTooFewBytes;
        return false;
    };
    // Shared by all register writes. Protection and range are tested before anything is stored, so
    // a refused block changes no register.
    auto write = [&](uint32_t start, size_t count, const uint8_t* values) {
        if (writeProtect_) {
            *rc = kRcWriteProtected;
            return false;
        }
        // The last register may be 65535: start 65535 with one register gives exactly 65536 and
        // passes.
        if (start + count > 65536) {
            *rc = kRcInvalidSelection;
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            // The binding has to go, or the next refresh would replace the written value with the
            // living one.
            PinLocked(RegKind::Holding, static_cast<uint16_t>(start + i));
            image_.Set(RegKind::Holding, static_cast<uint16_t>(start + i),
                       static_cast<uint16_t>(GetU16(values + 2 * i)));
            WrittenFromOutsideLocked(RegKind::Holding, static_cast<uint16_t>(start + i));
        }
        // These steps wait until the whole block is stored, so that they see all its values and
        // not a half-written multi-register value.
        TakeAssignmentsLocked();
        TakeBurstSelectLocked(start, count);
        // Runs when the block covers the command register, wherever in the block it lies.
        // Parameters sent in the same block are in the image by then.
        if (start <= kCommandRegisterFirst && start + count > kCommandRegisterFirst)
            RunNamedCommandLocked();
        return true;
    };
    switch (cmd) {
        case 133:
        case 134: {
            if (!need(2)) return true;
            const uint32_t start = GetU16(p.data());
            if (start + 10 > 65536) {
                *rc = kRcInvalidSelection;
                return true;
            }
            // The refresh must come first, since the loop below copies the image as it stands. The
            // answer is the start and ten registers, 22 bytes.
            RefreshImageLocked();
            const RegKind kind = cmd == 134 ? RegKind::Input : RegKind::Holding;
            BeforeReadLocked(kind, start, 10);
            PutU16(*d, start);
            for (uint32_t r = start; r < start + 10; ++r)
                PutU16(*d, image_.Get(kind, static_cast<uint16_t>(r)));
            return true;
        }
        case 200:
        case 201: {
            if (!need(4)) return true;
            const uint32_t start = GetU16(p.data()), count = GetU16(p.data() + 2);
            if (count == 0 || count > kMaxBlockRegisters) {
                *rc = count == 0 ? kRcTooSmall : kRcTooLarge;
                return true;
            }
            if (start + count > 65536) {
                *rc = kRcInvalidSelection;
                return true;
            }
            RefreshImageLocked();
            const RegKind kind = cmd == 200 ? RegKind::Input : RegKind::Holding;
            BeforeReadLocked(kind, start, count);
            PutU16(*d, start);
            PutU16(*d, count);
            for (uint32_t r = start; r < start + count; ++r)
                PutU16(*d, image_.Get(kind, static_cast<uint16_t>(r)));
            return true;
        }
        case 135:
        case 136:
        case 137: {
            // The count follows from the command and is not sent. The request therefore needs 4, 6
            // or 22 bytes.
            const size_t count = cmd == 135 ? 1 : cmd == 136 ? 2 : 10;
            if (!need(2 + 2 * count)) return true;
            const uint32_t start = GetU16(p.data());
            if (write(start, count, p.data() + 2)) PutU16(*d, start);
            return true;
        }
        case 202: {
            if (!need(4)) return true;
            const uint32_t start = GetU16(p.data()), count = GetU16(p.data() + 2);
            if (count == 0 || count > kMaxBlockRegisters) {
                *rc = count == 0 ? kRcTooSmall : kRcTooLarge;
                return true;
            }
            // The length can be tested only once the count is known and within its limit: three
            // registers need 4 + 6 = 10 bytes.
            if (!need(4 + 2 * count)) return true;
            if (write(start, count, p.data() + 4)) {
                PutU16(*d, start);
                PutU16(*d, count);
            }
            return true;
        }
        default:
            return false;
    }
}

// Commands of the two models with commands of their own; false for the common ones.
bool SimDevice::ServeModelLocked(uint32_t cmd, const Bytes& p, uint8_t* rc, Bytes* d) {
    // Leaving with false hands the command on to the common table, so a model needs cases only for
    // what it does differently. The helpers set the response code themselves, and the cases then
    // return true to have it sent.
    auto need = [&](size_t n) {
        if (p.size() >= n) return true;
        *rc = kRcTooFewBytes;
        return false;
    };
    auto echo = [&](size_t n) {
        if (need(n)) d->assign(p.begin(), p.begin() + long(n));
        return true;
    };
    if (cfg_.deviceTypeCode == kTypeCorra) {
        switch (cmd) {
            case 164:
                return echo(1);
            case 165:
                if (!need(1)) return true;
                *d = {p[0], static_cast<uint8_t>(p[0] + 1)};
                return true;
            case 166:
                return echo(2);
            case 181:
                if (!need(1)) return true;
                // The complement is computed as an int; the cast keeps the low byte, so 0x0F gives
                // 0xF0.
                d->push_back(static_cast<uint8_t>(~p[0]));
                return true;
            case 184:
                *d = {1, 2, 3, 4};
                return true;
            case 185:
                return echo(4);
            default:
                return false;
        }
    }
    // The gateway has one device behind it: manufacturer 38, type 81, id 0x123456.
    const Bytes sub{38, 81, 0x12, 0x34, 0x56};
    // Checks that the request starts with the address of the device behind the gateway, and sets a
    // different code for a short request than for an unknown device.
    auto subOk = [&] {
        if (!need(5)) return false;
        if (Bytes(p.begin(), p.begin() + 5) == sub) return true;
        *rc = kRcUnknownSubDevice;
        return false;
    };
    // Milliseconds with a resolution of one second. They need more than 32 bits, so the answers
    // send the high half and then the low half.
    const auto nowMs = static_cast<uint64_t>(std::time(nullptr)) * 1000;
    switch (cmd) {
        case 199:
            if (!subOk()) return true;
            return echo(10);
        case 200:
            if (!subOk()) return true;
            *d = sub;
            d->push_back(1);  // device answering
            return true;
        case 201:
            d->push_back(1);
            return true;  // devices behind the gateway
        case 202: {
            if (!subOk()) return true;
            *d = sub;
            PutU32(*d, 11);
            PutU32(*d, 22);
            PutU32(*d, 33);
            d->push_back(7);
            PutFloat(*d, VariableLocked(0));
            PutFloat(*d, -61.5f);
            PutU16(*d, 2);
            PutU32(*d, static_cast<uint32_t>(nowMs >> 32));
            PutU32(*d, static_cast<uint32_t>(nowMs));
            d->push_back(3);
            PutU16(*d, 2);  // entries
            for (uint8_t k = 1; k <= 2; ++k) {
                PutU16(*d, 0x2600 + k);
                PutU24(*d, 0x100000 + k);
                // A negative number in one byte: k = 1 gives -10, sent as 0xF6.
                d->push_back(static_cast<uint8_t>(-10 * k));
                d->push_back(static_cast<uint8_t>(5 * k));
                PutFloat(*d, 0.5f * k);
            }
            return true;
        }
        case 203: {
            if (!subOk()) return true;
            *d = sub;
            d->push_back(4);
            for (uint32_t v : {100u, 200u, 300u, 400u}) PutU32(*d, v);
            d->push_back(1);  // entries
            d->push_back(9);
            PutU16(*d, 0x0102);
            d->push_back(3);
            for (uint32_t v : {10u, 20u, 30u, 40u, 50u}) PutU32(*d, v);
            PutU32(*d, static_cast<uint32_t>(nowMs >> 32));
            PutU32(*d, static_cast<uint32_t>(nowMs));
            return true;
        }
        case 213: {
            if (!need(1)) return true;
            *d = {p[0], 1};
            std::string a = "GATEWAY PORT A";
            // Texts have a fixed width of 16, filled up with blanks. With the two leading bytes
            // and the five zeros the answer is 39 bytes long.
            a.resize(16, ' ');
            d->insert(d->end(), a.begin(), a.end());
            d->insert(d->end(), 5, 0);
            std::string b = "SUBDEVICE 1";
            b.resize(16, ' ');
            d->insert(d->end(), b.begin(), b.end());
            return true;
        }
        default:
            return false;
    }
}

// --- control --------------------------------------------------------------------------

unsigned SimDevice::BurstIntervalMs() const {
    std::lock_guard lock(mu_);
    return cfg_.burstIntervalMs;
}
size_t SimDevice::AnswerPreambles() const {
    std::lock_guard lock(mu_);
    return cfg_.answerPreambles;
}
// Replaces the fault that was set before, together with what was left of its counts.
void SimDevice::SetFault(const FaultSpec& spec) {
    std::lock_guard lock(mu_);
    fault_ = spec;
}
FaultSpec SimDevice::GetFault() const {
    std::lock_guard lock(mu_);
    return fault_;
}
void SimDevice::SetBurst(bool on) {
    std::lock_guard lock(mu_);
    burst_ = on;
}
bool SimDevice::BurstOn() const {
    std::lock_guard lock(mu_);
    return burst_;
}
unsigned SimDevice::Restarts() const {
    std::lock_guard lock(mu_);
    return restarts_;
}

std::pair<unsigned, std::string> SimDevice::NamedCommands() const {
    // Count and name are read under one lock, so they belong to the same moment.
    std::lock_guard lock(mu_);
    return {commands_, lastCommand_};
}
void SimDevice::SetRestartSilence(std::chrono::milliseconds silence) {
    std::lock_guard lock(mu_);
    restartSilence_ = silence;
}
void SimDevice::SetWriteProtect(bool on) {
    std::lock_guard lock(mu_);
    writeProtect_ = on;
}
void SimDevice::Freeze(double seconds) {
    std::lock_guard lock(mu_);
    // Stops the simulated time at this value; a further call moves it. With the clock fixed, the
    // ramp and the variables give the same values at every read.
    frozen_ = seconds;
}
void SimDevice::Run() {
    std::lock_guard lock(mu_);
    // Continues from the frozen time without a jump. On a running clock the call does nothing, so
    // it cannot set the time back.
    if (!frozen_) return;
    clockBase_ = *frozen_;
    start_ = std::chrono::steady_clock::now();
    frozen_.reset();
}
double SimDevice::SimSeconds() const {
    std::lock_guard lock(mu_);
    return SimSecondsLocked();
}
void SimDevice::SetRamp(double lo, double hi, double period) {
    std::lock_guard lock(mu_);
    // The clock runs on, so the level may jump at once to where the new ramp stands at the present
    // time.
    cfg_.levelMin = lo;
    cfg_.levelMax = hi;
    cfg_.periodSeconds = period;
}
void SimDevice::SetPollingAddress(uint8_t a) {
    std::lock_guard lock(mu_);
    // Cuts the address to six bits where Serve6 would refuse it: 70 becomes 6.
    cfg_.pollingAddress = a & 0x3F;
}
void SimDevice::SetTag(const std::string& tag) {
    std::lock_guard lock(mu_);
    cfg_.tag = tag;
}
std::string SimDevice::Message() const {
    std::lock_guard lock(mu_);
    const Bytes packed = MessageLocked();
    std::string text = UnpackAscii(packed.data(), packed.size());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
DeviceConfig SimDevice::Config() const {
    // Returns a copy that includes what masters have changed since the start, such as tag, address
    // or revision.
    std::lock_guard lock(mu_);
    return cfg_;
}
uint16_t SimDevice::GetRegister(RegKind kind, uint16_t reg) const {
    std::lock_guard lock(mu_);
    // The same order as in the register commands, so a test sees what a master would read.
    RefreshImageLocked();
    BeforeReadLocked(kind, reg, 1);
    return image_.Get(kind, reg);
}
void SimDevice::SetRegister(RegKind kind, uint16_t reg, uint16_t value) {
    std::lock_guard lock(mu_);
    PinLocked(kind, reg);
    image_.Set(kind, reg, value);
    WrittenFromOutsideLocked(kind, reg);
}

// Pairs input registers that show a value in use with the holding register that stores it. An
// input "SysInfo-UsedTankHeight" or "SysInfo-Used_TankHeight" belongs to a holding
// "Sip-TankHeight", since both names come down to "tankheight".
void SimDevice::FindValuesInUseLocked() {
    if (!file_) return;
    std::map<std::string, const RegisterDef*> stored;  // by name after the group, lower case
    for (const RegisterDef& def : file_->registers) {
        const std::string id = Lower(def.identifier);
        // Names without a dash are left out. Where two groups hold the same name, emplace keeps
        // the first one.
        if (const auto dash = id.find('-'); def.kind == RegKind::Holding && dash != id.npos)
            stored.emplace(id.substr(dash + 1), &def);
    }
    for (const RegisterDef& def : file_->registers) {
        std::string name = Lower(def.identifier);
        if (def.kind != RegKind::Input || !name.starts_with("sysinfo-used")) continue;
        name.erase(0, std::strlen("sysinfo-used"));
        if (name.starts_with('_')) name.erase(0, 1);
        const auto s = stored.find(name);
        if (s == stored.end()) continue;
        inUse_.push_back({*s->second, def});
        // The input takes its value from the stored register from now on, so a living binding must
        // not overwrite it. The call after this one gives it its first value.
        PinLocked(RegKind::Input, def.number);
        FollowStoredLocked(s->second->number);
    }
}

void SimDevice::FollowStoredLocked(uint16_t reg) {
    // The changed register may be any of those the stored value occupies. Inputs listed in
    // inputsSet_ keep the value they have.
    for (const InUse& p : inUse_) {
        if (reg < p.stored.number || reg >= p.stored.number + RegisterWidth(p.stored.dataType) ||
            inputsSet_.count(p.used.number))
            continue;
        const auto v = image_.GetValue(p.stored);
        if (!v) continue;
        // A length in the unit of each register; any other value as it stands.
        const double from = simcore::LengthScale(p.stored.unit),
                     to = simcore::LengthScale(p.used.unit);
        // The value goes over metres: 12000 in mm becomes 12000 / 1000 * 1 = 12 for a register in
        // m.
        image_.SetValue(p.used, from > 0 && to > 0 ? *v / from * to : *v);
    }
}

void SimDevice::PinLocked(RegKind kind, uint16_t reg) {
    // A value written from outside stays: the register no longer follows the level.
    std::erase_if(bindings_, [&](const Binding& b) {
        return b.quantity == kLive && b.def.kind == kind && reg >= b.def.number &&
               reg < b.def.number + RegisterWidth(b.def.dataType);
    });
}

// Finds a register by number or by name. A key made up wholly of a number is taken as one, so
// "1120" is a number and "12ab" a name. Null without a description, for a number outside 0 to
// 65535, or when nothing matches.
const RegisterDef* SimDevice::ResolveLocked(RegKind kind, const std::string& key) const {
    if (!file_) return nullptr;
    char* end = nullptr;
    const long n = std::strtol(key.c_str(), &end, 10);
    if (!key.empty() && end && *end == '\0')
        return n >= 0 && n <= 65535 ? file_->Find(kind, uint16_t(n)) : nullptr;
    return file_->Find(kind, key);
}

std::optional<double> SimDevice::GetRegisterValue(RegKind kind, const std::string& key) const {
    std::lock_guard lock(mu_);
    const RegisterDef* def = ResolveLocked(kind, key);
    if (!def) return std::nullopt;
    RefreshImageLocked();
    return image_.GetValue(*def);
}

bool SimDevice::SetRegisterValue(RegKind kind, const std::string& key, double value) {
    std::lock_guard lock(mu_);
    const RegisterDef* def = ResolveLocked(kind, key);
    // A type without a width takes up no register, so there is nothing to store the value in.
    if (!def || RegisterWidth(def->dataType) == 0) return false;
    PinLocked(kind, def->number);
    image_.SetValue(*def, value);
    WrittenFromOutsideLocked(kind, def->number);
    return true;
}

// Sets the value as if the device had come to it by itself: unlike SetRegisterValue it keeps the
// binding and does not report a write from outside. A bound register therefore returns to its own
// value at the next refresh.
bool SimDevice::SetRegisterState(RegKind kind, const std::string& key, double value) {
    std::lock_guard lock(mu_);
    const RegisterDef* def = ResolveLocked(kind, key);
    if (!def || RegisterWidth(def->dataType) == 0) return false;
    image_.SetValue(*def, value);
    return true;
}

std::vector<LoggedRequest> SimDevice::History() const {
    std::lock_guard lock(mu_);
    // A copy, oldest request first, so the caller can read it while the device goes on serving.
    return {history_.begin(), history_.end()};
}
void SimDevice::ClearHistory() {
    std::lock_guard lock(mu_);
    history_.clear();
}
bool SimDevice::HasDeviceFile() const {
    std::lock_guard lock(mu_);
    return file_.has_value();
}
Bytes SimDevice::PageValue(uint8_t page, uint8_t index, uint8_t var) const {
    std::lock_guard lock(mu_);
    return pages_.Get(page, index, var);
}

}  // namespace hv::hartsim
