// One simulated Modbus slave: its identity (address, slave type, configuration code, program
// version, unit id), its register image from a device description file with a level that
// changes over time, the device program it can be loaded with, the ASCII gauge mode it can be
// put into, and the faults it can be told to show. Transports hand it requests and send what
// it answers. Every field is guarded by the device's own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/mbsim/frame.h"
#include "testing/mbsim/regfile.h"
#include "testing/simcore/living.h"

namespace hv::mbsim {

enum class Fault {
    None,
    Silent,     // no answer
    Exception,  // an exception reply with the given code (busy: 6) instead of the answer
    BadCrc,     // RTU: the check sum is wrong; gauge mode: the block check
    Cut,        // the answer stops halfway (Modbus TCP: the header still claims it all)
    Noise,      // junk bytes before the answer
    WrongAddress,
    WrongTid,  // Modbus TCP: an answer with another transaction id comes first
};

struct FaultSpec {
    Fault mode = Fault::None;
    uint8_t code = 6;
    int count = -1;     // answers it applies to; -1 until cleared
    int function = -1;  // only requests of this function; -1 all
    int after = 0;      // requests (of that function) answered before the fault begins
};

std::optional<Fault> FaultFromName(const std::string& name);
const char* FaultName(Fault f);

enum class Transport { Rtu, Tcp, Udp, Gpu };

struct DeviceConfig {
    std::string typeName = "vrn";
    uint8_t address = 1;
    uint8_t slaveType = 22;
    uint16_t configCode = 0x0102;
    uint8_t programVersion = 2;
    uint8_t programFunction = 'A';  // the version letter, as its character code
    uint8_t programRevision = 0;
    // Unless given, the version is the one the description's file name carries ("bsk2B8.ini"),
    // as a device runs the software its description was written for.
    bool versionGiven = false;
    uint32_t unitId = 1001;
    bool shortSlaveId = false;  // the 13-byte report slave id with a 16-bit unit id
    std::string iniPath;        // empty: no description file, every register reads 0
    bool strict = false;        // registers the file does not describe are exception 2
    bool gpu = false;           // starts in the ASCII gauge mode
    bool password = false;      // the kind that takes a password block over Modbus TCP
    int passwordRegister = -1;  // start of the block; -1 any eight-register block to unit 255
    // metres, seconds: up and down again at a plant's pace
    double levelMin = 2.0, levelMax = 18.0,
           period = 2 * (levelMax - levelMin) / hv::simcore::kPlantLevelRate;
    double tankHeight = 20.0;
    // Until a protocol switch, a sensor-bus frame ("<" ...) goes out on the RTU line every
    // this many milliseconds; 0 none.
    unsigned sensorBusMs = 0;
};

// The answer the device expects in a password block: a function of the block's challenge, the
// first challenge of the connection (the base), the count of blocks taken since, and the
// device's unit id and version word (program version x 256 + letter).
uint32_t PasswordAnswer(uint32_t challenge, uint32_t base, uint32_t count, uint32_t unitId,
                        uint32_t versionWord);
// The password count travels scaled by this factor.
inline constexpr uint32_t kPasswordCountScale = 100;

// The slave type of a device-type name; false for an unknown name.
bool ApplyTypeDefaults(const std::string& typeName, DeviceConfig* cfg);

struct Answer {
    Bytes frame;  // address and PDU, without check sum (gauge mode: the whole frame)
    Fault shape = Fault::None;
};

struct Request {
    Transport transport = Transport::Rtu;
    Bytes frame;  // address and PDU (gauge mode: the whole frame)
    bool answered = false;
    unsigned lineBaud = 0;  // RTU: the speed the master's line ran at; 0 unknown
};

// Everything a device holds that its requests and commands change: copied whole, so that a
// reset gives the device back as it started.
struct DeviceState {
    using Clock = std::chrono::steady_clock;
    struct Program {
        bool running = true;
        int pendingKind = 0;  // acknowledged function 13 kind that a poll completes
        Clock::time_point busyUntil{};
        unsigned blocks = 0;
        size_t bytes = 0;
        uint32_t sum = 0;  // sum of the loaded bytes
        int lastBlock = -1;
        uint8_t error = 0;  // sticky poll error code; 0 none
        bool acknowledge = true;
        unsigned busyMs = 0;
    };

    DeviceConfig cfg_;
    std::optional<RegFile> file_;
    RegImage image_;
    std::set<std::pair<Bank, uint16_t>> pinned_;  // set by a command: the clock leaves them
    FaultSpec fault_;
    bool gpu_ = false;
    unsigned baud_ = 0;  // set by the protocol switch; 0 never switched
    unsigned switches_ = 0;
    unsigned lineBaud_ = 0;
    Program program_;
    unsigned restarts_ = 0, passwordBlocks_ = 0;
    // The named commands carried out through the command registers, and the last one's name.
    unsigned commands_ = 0;
    std::string lastCommand_ = "none";
    // After a restart (diagnostics 1) the device answers nothing for this long, as a gauge
    // that boots.
    Clock::duration restartSilence_{};
    Clock::time_point silentUntil_{};
    bool requirePassword_ = false;
    std::set<uint64_t> authorised_;
    struct PasswordSession {
        uint32_t base = 0;
        uint32_t count = 0;
    };
    std::map<uint64_t, PasswordSession> passwordSessions_;  // by connection
    unsigned passwordRefusals_ = 0;
    std::deque<Request> history_;
    Clock::time_point start_ = Clock::now();
    bool frozen_ = false;
    double frozenAt_ = 0, offset_ = 0;
    // Per analog output: the constant current it holds (mA, below 0: none) and when its
    // points were last trimmed (simulated seconds, below 0: at the factory).
    double fixedCurrent_[2] = {-1, -1}, trimmedAt_[2] = {-1, -1};
};

class SimDevice : private DeviceState {
public:
    // file may be empty; the image then starts all zero.
    SimDevice(const DeviceConfig& cfg, std::optional<RegFile> file);

    // A Modbus request (address byte and PDU). routed: the transport chose this device
    // whatever the address byte says (Modbus TCP unit 255). peer names the connection.
    // Nullopt: no answer.
    std::optional<Answer> Handle(const Bytes& frame, Transport t, bool routed = false,
                                 uint64_t peer = 0);
    // An ASCII gauge frame (STX ... ETX check); nullopt when not in that mode or not ours.
    std::optional<Answer> HandleGpu(const Bytes& frame);
    // The protocol-switch telegram: back to Modbus (or the reprogramming mode) at the selected
    // rate.
    void ProtocolSwitch(uint8_t selector);
    // The RTU line's speed for the requests that follow (their history records it).
    void SetLineBaud(unsigned baud);
    // The interval of the sensor-bus frames while the device has not been switched; else 0.
    unsigned SensorBusIntervalMs() const;
    // A TCP connection ended: its password no longer counts.
    void PeerGone(uint64_t peer);

    bool Takes(uint8_t address) const;  // address is ours or the broadcast
    bool GpuMode() const;
    uint8_t Address() const;

    // Back to the state the device was made with: registers, identity, modes, program,
    // fault, counters and the requests seen; its clock starts again. The passwords taken on
    // connections still open stay taken.
    void Reset();
    // Control commands for this device; the answer lines, last "ok ..." or "error ...".
    std::string Control(const std::vector<std::string>& words);

    // For tests.
    DeviceConfig Config() const;
    void Freeze(double seconds);
    double Level();  // metres, now
    std::vector<Request> History() const;

private:
    // A request's function code and data; a broadcast gets no answer.
    struct Pdu {
        uint8_t fc;
        const uint8_t* d;
        size_t n;
        bool broadcast;
    };
    std::optional<Answer> Serve(const Bytes& f, Transport t, uint64_t peer, bool broadcast);
    std::optional<Answer> Refuse(const Pdu& p, uint8_t code) const;
    std::optional<Answer> Reply(const Pdu& p, Bytes b) const;
    std::optional<Answer> ServeRead(const Pdu& p);
    std::optional<Answer> ServeDiagnostics(const Pdu& p);
    std::optional<Answer> ServeProgramCommand(const Pdu& p);
    std::optional<Answer> ServeProgramPoll(const Pdu& p);
    static bool WriteBlockShapeOk(const Pdu& p);
    std::optional<Answer> ServeWriteMultiple(const Pdu& p);
    std::optional<Answer> ServePasswordBlock(const Pdu& p, uint64_t peer);
    std::optional<Answer> ServeSlaveId(const Pdu& p);
    std::optional<Answer> ServeAddressChange(const Pdu& p);
    // A write of the command registers (65000 on) runs the named command they then hold:
    // the output's constant current and trims, a reset to factory settings, the factory-area
    // lock.
    void RunNamedCommand();
    bool SetBit(const std::string& identifier, const std::string& bit, bool on);
    // The control commands' handlers, run under the lock; nullopt: a form they do not take.
    std::optional<std::string> ControlStatus(const std::vector<std::string>& w);
    std::optional<std::string> ControlFault(const std::vector<std::string>& w);
    std::optional<std::string> ControlValue(const std::vector<std::string>& w);
    std::optional<std::string> ControlRegister(const std::vector<std::string>& w);
    std::optional<std::string> ControlClock(const std::vector<std::string>& w);
    std::optional<std::string> ControlIdentity(const std::vector<std::string>& w);
    std::optional<std::string> ControlModes(const std::vector<std::string>& w);
    std::optional<std::string> ControlRestartSilence(const std::vector<std::string>& w);
    std::optional<std::string> ControlProgram(const std::vector<std::string>& w);
    std::optional<std::string> ControlHistory(const std::vector<std::string>& w);
    Bytes Exception(uint8_t fc, uint8_t code) const;
    uint8_t ReadBank(Bank bank, uint16_t start, uint16_t qty, Bytes* out);
    uint8_t WriteHolding(uint16_t start, const std::vector<uint16_t>& values);
    bool IsPasswordBlock(const Bytes& f) const;
    void Refresh();
    // The echo curve's registers, when a read of them starts.
    void TakeSpectrum(uint16_t start, uint16_t qty);
    double SimSeconds() const;
    double LevelAt(double t) const;
    std::optional<double> HoldingMetres(const std::string& identifier) const;
    bool TakeFault(uint8_t fc, FaultSpec* applied);
    void Record(Transport t, const Bytes& f, bool answered);
    const RegDef* Lookup(Bank bank, const std::string& what) const;

    mutable std::mutex mu_;  // guards the state
    // What the device started with, restored by Reset.
    DeviceState initial_;
};

}  // namespace hv::mbsim
