// One simulated HART field device: its identity, its device variables (which change over
// time), its register image loaded from a device description file, burst mode, and the
// faults it can be told to show. Transports hand it master requests and send what it answers.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/hartsim/cmd196.h"
#include "testing/hartsim/regimage.h"
#include "testing/hartsim/wire.h"
#include "testing/simcore/living.h"

namespace hv::hartsim {

// Response codes (first status byte) the device gives.
inline constexpr uint8_t kRcOk = 0;
inline constexpr uint8_t kRcInvalidSelection = 2;
inline constexpr uint8_t kRcTooLarge = 3;
inline constexpr uint8_t kRcTooSmall = 4;
inline constexpr uint8_t kRcTooFewBytes = 5;
inline constexpr uint8_t kRcWriteProtected = 7;
inline constexpr uint8_t kRcUnknownSubDevice = 9;
inline constexpr uint8_t kRcBusy = 32;
inline constexpr uint8_t kRcNotImplemented = 64;
// A request whose check byte was wrong: communication error with the longitudinal parity bit.
inline constexpr uint8_t kRcParityError = 0x88;

// Device status (second status byte) bits.
inline constexpr uint8_t kStatusConfigChanged = 0x40;
inline constexpr uint8_t kStatusColdStart = 0x20;

enum class Fault {
    None,
    Silent,         // no answer at all (bursts stop too)
    Code,           // answer with the given response code and no data (32 busy, 33 delayed)
    BadCheck,       // the answer's check byte is wrong
    Cut,            // the answer stops in the middle of its data, without a check byte
    Noise,          // line noise before the answer (a HART-IP body then starts with it)
    WrongSequence,  // HART-IP: an answer with another sequence number comes first
    BadVersion,     // HART-IP: the answer's header carries version 2
    SameSequence,   // HART-IP: a publish message and a keep-alive reply of the request's
                    // sequence number come first
};

struct FaultSpec {
    Fault mode = Fault::None;
    uint8_t code = kRcBusy;  // for Fault::Code
    int count = -1;          // answers it applies to; -1 until cleared
    int command = -1;        // only requests of this command; -1 all
    int after = 0;           // requests (of that command) answered before the fault begins
};

// "silent", "busy", "code 33", "badcheck", "cut", "noise", "wrongseq", "sameseq", "badversion",
// "none".
std::optional<Fault> FaultFromName(const std::string& name);
const char* FaultName(Fault f);

// How a false-echo search ends: with the areas found, failed, or never.
enum class SearchOutcome { Found, Fail, Running };

// The first command register: a write that covers it runs the named command it holds.
inline constexpr uint32_t kCommandRegisterFirst = 65000;
// Time a false-echo search takes.
inline constexpr std::chrono::milliseconds kSearchTime{1500};
// Time a trim or a calibration of the device takes.
inline constexpr std::chrono::milliseconds kCommandTime{1200};

struct DeviceConfig {
    std::string typeName = "vrn";
    int typeIndex = 22;
    uint8_t manufacturerId = 38;
    uint8_t deviceTypeCode = 81;
    uint32_t deviceId = 0x0A1B2C;  // 24 bits
    uint8_t pollingAddress = 0;
    uint8_t hartRevision = 7;
    // Answer the revision the family speaks at the description's version (ysl and bsk 5, vrn
    // from 2E1 and klt from 2A0 7) rather than hartRevision; a given revision clears it.
    bool familyRevision = false;
    uint8_t deviceRevision = 2;
    uint8_t softwareRevision = 2;
    uint32_t version = 0x02410000;  // "2A0"; the version register holds it
    int versionRegister = 1110;     // input register; -1 when the type has none
    std::string tag = "TANK1";
    std::string longTag = "SIMULATED TANK 1";
    std::string descriptor = "LEVEL GAUGE";
    std::string message = "HART SIMULATOR";
    std::array<uint8_t, 3> date{15, 7, 121};  // day, month, year - 1900
    uint32_t finalAssembly = 0x00C0FFEE & 0xFFFFFF;
    std::string iniPath;  // device description file; empty: no registers
    size_t answerPreambles = 5;
    unsigned dynamicVariables = 4;  // how many variables command 3 reports
    bool wireless = true;           // answers the wireless commands 768-778
    // The level ramp (m): up from levelMin to levelMax and back in periodSeconds, at a plant's
    // pace.
    double levelMin = 2.0, levelMax = 8.0,
           periodSeconds = 2 * (levelMax - levelMin) / simcore::kPlantLevelRate;
    double tankHeight = 20.0;
    unsigned burstIntervalMs = 500;
};

// The universal revision a device of the family at a packed version answers from the factory;
// `otherwise` for a family without a rule of its own.
uint8_t FamilyRevision(const std::string& typeName, uint32_t version, uint8_t otherwise);

// Fills identity and version register from a device-type name ("bsk"): false when unknown.
bool ApplyTypeDefaults(const std::string& typeName, DeviceConfig* cfg);

struct Reply {
    Answer answer;
    Fault frameFault =
        Fault::None;  // BadCheck, Cut, Noise, WrongSequence, SameSequence, BadVersion
};
// The answer's bytes with its preambles and any frame fault applied (WrongSequence and
// BadVersion are the HART-IP transport's).
Bytes EncodeReply(const Reply& reply, size_t preambles);

struct LoggedRequest {
    uint32_t command = 0;
    Bytes payload;  // behind an expanded command number
    bool primary = false;
    bool answered = false;
};

// Everything a device holds that its commands change: copied whole, so that a reset gives
// the device back as it started.
struct DeviceState {
    struct Binding {
        RegisterDef def;
        int quantity;  // Quantity
        double scale;
    };

    DeviceConfig cfg_;
    std::optional<DeviceFile> file_;
    std::optional<uint16_t> messageRegister_;
    std::optional<uint16_t> descriptorRegister_;
    std::optional<uint16_t> longTagRegister_;
    std::array<std::optional<RegisterDef>, 4> assignmentRegisters_;  // PV, SV, TV, QV
    std::vector<Binding> bindings_;
    mutable RegisterImage image_;  // input registers follow the clock when read
    PageStore pages_;
    FaultSpec fault_;
    bool writeProtect_ = false;
    bool burst_ = false;
    uint16_t burstCommand_ = 1;
    std::array<uint8_t, 8> burstVars_{0, 1, 2, 3, 250, 250, 250, 250};
    bool burstMasterBit_ = false;
    std::array<uint8_t, 4> dynamic_{0, 1, 2, 3};  // PV, SV, TV, QV device variable codes
    std::array<uint8_t, 4> units_{45, 45, 32, 36};
    uint8_t loopCurrentMode_ = 1;
    uint8_t lockState_ = 0;
    bool coldStart_[2] = {true, true};  // [primary]
    bool configChanged_[2] = {false, false};
    uint16_t configCounter_ = 0;
    Bytes joinKey_ = Bytes(16, 0);
    uint16_t networkId_ = 1229;
    uint32_t advertisingPeriod_ = 0;
    std::chrono::steady_clock::time_point start_;
    double clockBase_ = 0;  // simulated seconds at start_
    std::optional<double> frozen_;
    std::chrono::steady_clock::time_point silentUntil_{};
    // How long the device stays silent after a restart (command 42).
    std::chrono::milliseconds restartSilence_{100};
    unsigned restarts_ = 0;  // commands 42 taken
    // The named commands carried out through the command registers, and the last one's name.
    unsigned commands_ = 0;
    std::string lastCommand_ = "none";
    std::deque<LoggedRequest> history_;
    // Echo tuning: the threshold curve in use, the level ramp a set surface replaced, and the
    // false-echo search that runs.
    std::vector<float> activeCurve_;
    std::optional<std::array<double, 2>> searchedRamp_;
    // The level ramp a simulation replaced, while the device simulates.
    std::optional<std::array<double, 2>> simulatedRamp_;
    // Per analog output: the constant current it holds (mA, below 0: none) and when its
    // points were last trimmed (simulated seconds, below 0: at the factory).
    std::array<double, 2> fixedCurrent_{-1, -1}, trimmedAt_{-1, -1};
    struct Search {
        std::chrono::steady_clock::time_point due;
        bool empty = true;
        double distance = 0;
    };
    mutable std::optional<Search> search_;
    SearchOutcome searchOutcome_ = SearchOutcome::Found;
    // The echo curve follows the level, taken anew at each trigger of a curve read, until a
    // spectrum register is written from outside.
    bool spectrumPinned_ = false;
    // The threshold curve is still the one the device started with: an echo curve written
    // from outside gives it that curve's bins.
    bool startCurve_ = false;
    // A device command that takes a while (a trim, a calibration): the device command status
    // says it runs, and its effect shows when it ends. A status set from outside is left to
    // whoever set it.
    struct Running {
        std::chrono::steady_clock::time_point due;
        std::string name;
        double args[2] = {0, 0};
    };
    mutable std::optional<Running> running_;
    bool commandStatusDriven_ = false;
    // Input registers set from outside: they stay as set, whatever a command does.
    std::set<uint16_t> inputsSet_;
    // The values in use ("SysInfo-UsedReferenceThresh") of the stored ones
    // ("Sip-ReferenceThresh"): the device takes a stored value into use at once.
    struct InUse {
        RegisterDef stored, used;
    };
    std::vector<InUse> inUse_;
};

class SimDevice : private DeviceState {
public:
    // Loads the device description file when the config names one; *error says why not.
    static std::unique_ptr<SimDevice> Create(const DeviceConfig& cfg, std::string* error);

    // Whether the frame is addressed to this device (polling address, long address, or the
    // broadcast address of command 11).
    bool IsAddressed(const Frame& f) const;
    // The answer to a request addressed to this device; nullopt when it stays silent.
    std::optional<Reply> Handle(const Frame& f);
    // The next burst frame when burst mode is on (the master bit alternates).
    std::optional<Reply> NextBurst();
    unsigned BurstIntervalMs() const;
    size_t AnswerPreambles() const;

    // Control.
    // Back to the state the device was created with: registers, curve, statuses, counters,
    // faults and the requests seen; its clock starts again.
    void Reset();
    void SetFault(const FaultSpec& spec);
    FaultSpec GetFault() const;
    void SetBurst(bool on);
    bool BurstOn() const;
    // The restarts (commands 42) the device took.
    unsigned Restarts() const;
    std::pair<unsigned, std::string> NamedCommands() const;
    void SetWriteProtect(bool on);
    void SetRestartSilence(std::chrono::milliseconds silence);
    void Freeze(double seconds);  // the simulated clock stands at this time
    void Run();                   // the clock runs again from where it stands
    double SimSeconds() const;
    void SetRamp(double lo, double hi, double periodSeconds);
    void SetPollingAddress(uint8_t a);
    void SetTag(const std::string& tag);
    // The device's message as a master reads it, its trailing blanks dropped.
    std::string Message() const;
    // How the next false-echo searches end; the threshold curve in use.
    void SetSearchOutcome(SearchOutcome o);
    std::vector<float> ActiveCurve() const;
    // The threshold curve kept from now on as normal floats (a register pair a point) or
    // packed (one register a point); the curve in use is kept.
    void SetCurveEncoding(bool normal);

    DeviceConfig Config() const;
    uint16_t GetRegister(RegKind kind, uint16_t reg) const;
    void SetRegister(RegKind kind, uint16_t reg, uint16_t value);
    // A register's value in its data type; by number or identifier.
    std::optional<double> GetRegisterValue(RegKind kind, const std::string& regOrIdentifier) const;
    bool SetRegisterValue(RegKind kind, const std::string& regOrIdentifier, double value);
    // Sets a register as the device's own state, which its commands and clock go on changing
    // (SetRegisterValue pins it as a test's).
    bool SetRegisterState(RegKind kind, const std::string& identifierOrNumber, double value);
    std::vector<LoggedRequest> History() const;
    void ClearHistory();
    bool HasDeviceFile() const;
    Bytes PageValue(uint8_t page, uint8_t index, uint8_t var) const;

    // The device variables now: level and distance (m), temperature (C), amplitude (mV).
    float Level() const;
    float VariableValue(uint8_t code) const;

private:
    explicit SimDevice(const DeviceConfig& cfg);

    double SimSecondsLocked() const;
    double MeasuredSecondsLocked() const;
    double TankHeightLocked() const;
    double LevelLocked(double t) const;
    std::optional<double> HoldingMetresLocked(const std::string& identifier) const;
    float VariableLocked(uint8_t code) const;
    float LoopCurrentLocked() const;
    void RefreshImageLocked() const;
    simcore::LiveState LiveStateLocked() const;
    void PinLocked(RegKind kind, uint16_t reg);
    uint32_t TimeStampLocked() const;
    bool FaultAppliesLocked(uint32_t command) const;
    void ConsumeFaultLocked();
    void CountTowardsFaultLocked(uint32_t command);
    Bytes IdentityLocked() const;
    void VariableBlock(Bytes& out, uint8_t code, bool withClass) const;
    // One command: response code and data; false when the device does not answer at all.
    bool ServeLocked(uint32_t command, const Bytes& payload, const Frame& f, uint8_t* rc,
                     Bytes* data);
    // The handlers of the commands ServeLocked answers itself, one a command.
    struct Served;
    bool Serve0(const Bytes& p, Served& x);
    bool Serve1(const Bytes& p, Served& x);
    bool Serve2(const Bytes& p, Served& x);
    bool Serve3(const Bytes& p, Served& x);
    bool Serve6(const Bytes& p, Served& x);
    bool Serve7(const Bytes& p, Served& x);
    bool Serve9(const Bytes& p, Served& x);
    bool Serve11(const Bytes& p, Served& x);
    bool Serve12(const Bytes& p, Served& x);
    bool Serve13(const Bytes& p, Served& x);
    bool Serve16(const Bytes& p, Served& x);
    bool Serve17(const Bytes& p, Served& x);
    bool Serve18(const Bytes& p, Served& x);
    bool Serve19(const Bytes& p, Served& x);
    bool Serve20(const Bytes& p, Served& x);
    bool Serve22(const Bytes& p, Served& x);
    bool Serve33(const Bytes& p, Served& x);
    bool Serve38(const Bytes& p, Served& x);
    bool Serve42(const Bytes& p, Served& x);
    bool Serve48(const Bytes& p, Served& x);
    bool Serve50(const Bytes& p, Served& x);
    bool Serve51(const Bytes& p, Served& x);
    bool Serve53(const Bytes& p, Served& x);
    bool Serve54(const Bytes& p, Served& x);
    bool Serve71(const Bytes& p, Served& x);
    bool Serve74(const Bytes& p, Served& x);
    bool Serve76(const Bytes& p, Served& x);
    bool Serve84(const Bytes& p, Served& x);
    bool Serve101(const Bytes& p, Served& x);
    bool Serve102(const Bytes& p, Served& x);
    bool Serve103(const Bytes& p, Served& x);
    bool Serve104(const Bytes& p, Served& x);
    bool Serve105(const Bytes& p, Served& x);
    bool Serve107(const Bytes& p, Served& x);
    bool Serve108(const Bytes& p, Served& x);
    bool Serve109(const Bytes& p, Served& x);
    bool Serve130(const Bytes& p, Served& x);
    bool ServePages(const Bytes& p, Served& x);
    bool ServeWireless(const Bytes& p, Served& x);
    bool ServeRegisterLocked(uint32_t command, const Bytes& p, uint8_t* rc, Bytes* data);
    bool ServeModelLocked(uint32_t command, const Bytes& p, uint8_t* rc, Bytes* data);
    uint8_t StatusByteLocked(bool primary);
    const RegisterDef* ResolveLocked(RegKind kind, const std::string& regOrIdentifier) const;

    // The echo-tuning commands (tuning.cpp): a write of the command registers runs the named
    // command whose code they hold.
    void RunNamedCommandLocked();
    void EnsureCurveLocked(bool normal = false);
    std::vector<float> CurveRegistersLocked() const;
    void SetCurveRegistersLocked(const std::vector<float>& curve);
    // The echo curve's amplitude at a distance, from the spectrum registers.
    std::optional<float> SpectrumAtLocked(double distance) const;
    // The threshold curve in use, where the device keeps one, into the state.
    void ThresholdInUseLocked(simcore::LiveState& live) const;
    // The spectrum registers (header and amplitudes) hold the echo curve of now, in the form
    // of the device's family.
    void TakeSpectrumLocked() const;
    // The echo curve of the start, and the threshold curve of a family that shows one.
    void StartEchoLocked();
    // A register set from outside: a spectrum register ends the simulated echo curve, a
    // threshold-curve header makes its registers the curve in use.
    void WrittenFromOutsideLocked(RegKind kind, uint16_t reg);
    // The pairs of stored and used registers of the description, each used one holding the
    // stored value; FollowStoredLocked brings those of a written register up to it.
    void FindValuesInUseLocked();
    void FollowStoredLocked(uint16_t reg);
    // A read of the registers from `start` on: one that covers the trigger or the header takes
    // a new curve.
    void BeforeReadLocked(RegKind kind, uint32_t start, uint32_t count) const;
    // The false-echo search ends once its time is over.
    void FinishSearchLocked() const;
    // A running device command ends once its time is over, with its effect.
    void FinishCommandLocked() const;
    // The command's effect on the registers that show it.
    void CommandEffectLocked(const std::string& name, const double (&args)[2]) const;
    // Gives the holding registers of the groups the mask names their description's defaults.
    void ResetToFactoryLocked(uint32_t mask);
    // A command's value for an input register, unless the register was set from outside.
    void EffectValueLocked(const std::string& identifier, double value) const;
    // Sets or clears the named bit of a bit-field register (unless it was set from outside);
    // false when the description has neither.
    bool SetBitLocked(RegKind kind, const std::string& identifier, const std::string& bit,
                      bool on) const;
    bool SetValueLocked(RegKind kind, const std::string& identifier, double value) const;
    // The device's packed texts, each held in its register when the description has one (two
    // bytes a register, the first in its low byte): the commands and the register writes see one
    // text.
    static constexpr size_t kMessageBytes = 24;
    static constexpr size_t kDescriptorBytes = 12;
    Bytes PackedLocked(const std::optional<uint16_t>& reg, const std::string& text,
                       size_t bytes) const;
    void SetPackedLocked(const std::optional<uint16_t>& reg, std::string& text, size_t bytes,
                         const Bytes& packed);
    Bytes MessageLocked() const {
        return PackedLocked(messageRegister_, cfg_.message, kMessageBytes);
    }
    void SetMessageLocked(const Bytes& packed) {
        SetPackedLocked(messageRegister_, cfg_.message, kMessageBytes, packed);
    }
    // The long tag (32 characters), held in its register when the description has one.
    static constexpr size_t kLongTagChars = 32;
    std::string LongTagLocked() const;
    void SetLongTagLocked(std::string text);
    // The variable assignments (PV, SV, TV, QV) in the registers the description keeps them
    // in, when it has them: commands 50 and 51 and the register writes see one assignment.
    void PutAssignmentsLocked();
    void TakeAssignmentsLocked();
    // A HART 7 device bursts while one of its burst message registers selects a message.
    void TakeBurstSelectLocked(uint32_t start, size_t count);

    mutable std::mutex mu_;  // guards the state
    // What the device started with, restored by Reset.
    DeviceState initial_;
};

}  // namespace hv::hartsim
