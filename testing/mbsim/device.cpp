/*
 * Simulates a Modbus level gauge for tests: requests arrive without their check bytes, work on a
 * register image, and leave as an answer frame plus the fault still to be applied to it. Handle
 * checks faults and silence, then Serve picks a method by function code; HandleGpu serves the
 * ASCII protocol instead while gpu_ is set. Measured values have no timer: Refresh computes them
 * from the simulated clock when registers are read, leaving pinned ones alone. Control runs text
 * commands on the same state. The entry points lock mu_ once and their helpers expect it held, so
 * a helper must not call a locking method.
 */
#include "testing/mbsim/device.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include "testing/mbsim/simulator.h"
#include "testing/simcore/control.h"
#include "testing/simcore/living.h"
#include "testing/simcore/options.h"
#include "testing/simcore/text.h"

namespace hv::mbsim {

namespace {

// Record drops the oldest entries beyond this number, so a long test run cannot grow the history
// without bound.
constexpr size_t kHistoryMax = 256;
// The first of the three command registers (code, first and second argument, 32 bits each).
constexpr uint16_t kCommandRegister = 65000;

// The size test comes first because the subtraction would wrap around for a string shorter than
// its ending.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

using simcore::Lower;
using simcore::ToDouble;
using simcore::ToLong;

std::string Num(double v) {
    return simcore::FormatNumber(v);
}

// Modbus sends the high byte first: 0x12 0x34 gives 0x1234. Two bytes are read without a check, so
// callers test the length beforehand.
uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

void PutWord(Bytes& b, uint16_t w) {
    b.push_back(uint8_t(w >> 8));
    b.push_back(uint8_t(w));
}

// Scale from metres to a register's unit; 0 when the unit is not a length.
double LengthScale(const std::string& unit) {
    // The factor multiplies metres and divides register values: 1.5 m is 15000 in a "0.1 mm"
    // register. Callers test for a result above 0 before they divide by it or use it.
    if (unit == "0.1 mm") return 10000;
    if (unit == "mm") return 1000;
    if (unit == "cm") return 100;
    if (unit == "m") return 1;
    return 0;
}

std::optional<Bank> BankFromName(const std::string& s) {
    if (s == "hreg") return Bank::Holding;
    if (s == "ireg") return Bank::Input;
    if (s == "di") return Bank::Discrete;
    return std::nullopt;
}

const char* TransportName(Transport t) {
    switch (t) {
        case Transport::Rtu:
            return "rtu";
        case Transport::Tcp:
            return "tcp";
        case Transport::Udp:
            return "udp";
        case Transport::Gpu:
            return "gpu";
    }
    return "?";
}

}  // namespace

std::optional<Fault> FaultFromName(const std::string& n) {
    // "busy" and "code" are the same fault; the exception code itself travels in the FaultSpec.
    // The names match in lower case only.
    static const std::map<std::string, Fault> names = {
        {"none", Fault::None},        {"silent", Fault::Silent},
        {"busy", Fault::Exception},   {"code", Fault::Exception},
        {"badcrc", Fault::BadCrc},    {"cut", Fault::Cut},
        {"noise", Fault::Noise},      {"wrongaddr", Fault::WrongAddress},
        {"wrongtid", Fault::WrongTid}};
    const auto it = names.find(n);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// The reverse of FaultFromName, except that a fault set as "busy" is reported as "code".
const char* FaultName(Fault f) {
    switch (f) {
        case Fault::None:
            return "none";
        case Fault::Silent:
            return "silent";
        case Fault::Exception:
            return "code";
        case Fault::BadCrc:
            return "badcrc";
        case Fault::Cut:
            return "cut";
        case Fault::Noise:
            return "noise";
        case Fault::WrongAddress:
            return "wrongaddr";
        case Fault::WrongTid:
            return "wrongtid";
    }
    return "?";
}

uint32_t PasswordAnswer(uint32_t challenge, uint32_t base, uint32_t count, uint32_t unitId,
                        uint32_t versionWord) {
    // This is the 32-bit FNV-1a hash over the five words in the order given, each fed low byte
    // first whatever the host's byte order. The multiplication is meant to wrap at 32 bits. Both
    // the order of the words and the order of the bytes belong to the answer, so a client must
    // hash in exactly the same way.
    uint32_t h = 2166136261u;
    for (uint32_t v : {challenge, base, count, unitId, versionWord})
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
    return h;
}

// Fills in the type name in lower case, the slave type and whether the type has a password. An
// unknown name returns false and leaves cfg untouched. The password flag is overwritten on
// success, so a caller's own choice has to be applied afterwards.
bool ApplyTypeDefaults(const std::string& typeName, DeviceConfig* cfg) {
    static const std::map<std::string, uint8_t> types = {
        {"ysl", 11}, {"qef", 16},       {"zov", 17},   {"jzov", 18},   {"bsk", 19},  {"klt", 20},
        {"vrn", 22}, {"thune", 23},     {"drevo", 24}, {"quarne", 27}, {"ozuv", 32}, {"kzuv", 32},
        {"xod", 48}, {"xodtobbel", 49}, {"prn", 129},  {"sundra", 160}};
    const auto it = types.find(Lower(typeName));
    if (it == types.end()) return false;
    cfg->typeName = it->first;
    cfg->slaveType = it->second;
    cfg->password = it->second == 27;
    return true;
}

// The image is filled in layers, and a later layer overwrites an earlier one: described defaults,
// packed texts, option words, software versions. Without a description file the image gets none of
// these.
SimDevice::SimDevice(const DeviceConfig& cfg, std::optional<RegFile> file) {
    cfg_ = cfg;
    file_ = std::move(file);
    gpu_ = cfg.gpu;
    // This has to come before the version registers are filled further down, as they are built
    // from the parsed fields. A version given in the configuration wins over the file's text.
    if (file_ && !cfg_.versionGiven) ParseVersion(file_->versionText, &cfg_);
    if (file_) {
        for (const auto& d : file_->regs)
            if (d.defaultValue) image_.SetValue(d, *d.defaultValue);
        // The gauge's packed HART texts hold a descriptor and a message as the transmitters'
        // do, and blanks (a tag never set): zeros would read as "@@@@". A Modbus master reads a
        // text's first byte in a register's high byte.
        for (const auto& d : file_->regs) {
            if (d.bank != Bank::Holding || d.type.rfind("PCKSTR", 0) != 0) continue;
            const unsigned width = TypeWidth(d.type);
            const std::string id = Lower(d.identifier);
            // Packed text takes six bits a character, so a type of width registers holds width *
            // 16 / 6 characters. A text three registers wide has 48 bits, which is 8 characters in
            // 6 bytes.
            const auto packed = hv::simcore::PackAscii(id == "hart-descriptor" ? "LEVEL GAUGE"
                                                       : id == "hart-message"  ? "GAUGE SIMULATOR"
                                                                               : "",
                                                       width * 8 / 3);
            for (unsigned k = 0; k < width && 2 * k + 1 < packed.size(); ++k)
                image_.Set(Bank::Holding, uint16_t(d.number + k),
                           uint16_t(packed[2 * k] << 8 | packed[2 * k + 1]));
        }
        // Option words go to input registers whose lower-case identifier matches; options without
        // a described register are ignored.
        const auto options = hv::simcore::OptionWords(file_->path);
        for (const auto& d : file_->regs)
            if (const auto o = options.find(Lower(d.identifier));
                d.bank == Bank::Input && o != options.end())
                image_.SetValue(d, o->second);
        // The software versions the gauge reports of itself, packed as a version register:
        // the application's is the gauge's own version.
        const uint32_t application = uint32_t(cfg_.programVersion) << 24 |
                                     uint32_t(cfg_.programFunction) << 16 |
                                     uint32_t(cfg_.programRevision) << 8;
        for (const auto& d : file_->regs) {
            if (d.bank != Bank::Input) continue;
            if (const std::string id = Lower(d.identifier); id == "devinfo-applswvernum")
                image_.SetValue(d, application);
            else if (id == "devinfo-bootswvernum")
                image_.SetValue(d, hv::simcore::kBootSoftwareVersion);
        }
    }
    // Keeps the finished state for Reset to return to. It must stay the last step, or whatever is
    // set after it would be lost at the first reset.
    initial_ = *this;
}

// Puts back the state saved at the end of construction and starts the clock again from now.
// Password authorisations and sessions are carried across, because the connections they belong to
// outlive the reset and their clients go on counting blocks.
void SimDevice::Reset() {
    std::lock_guard<std::mutex> l(mu_);
    const auto authorised = std::move(authorised_);
    const auto sessions = std::move(passwordSessions_);
    static_cast<DeviceState&>(*this) = initial_;
    authorised_ = authorised;
    passwordSessions_ = sessions;
    start_ = Clock::now();
}

bool SimDevice::Takes(uint8_t address) const {
    std::lock_guard<std::mutex> l(mu_);
    // Address 0 is the Modbus broadcast, which a device takes but does not answer.
    return address == 0 || address == cfg_.address;
}

bool SimDevice::GpuMode() const {
    std::lock_guard<std::mutex> l(mu_);
    return gpu_;
}

uint8_t SimDevice::Address() const {
    std::lock_guard<std::mutex> l(mu_);
    return cfg_.address;
}

DeviceConfig SimDevice::Config() const {
    std::lock_guard<std::mutex> l(mu_);
    return cfg_;
}

std::vector<Request> SimDevice::History() const {
    std::lock_guard<std::mutex> l(mu_);
    // Copies the entries while the lock is held, so the caller can go through them while further
    // requests are recorded.
    return {history_.begin(), history_.end()};
}

void SimDevice::Freeze(double seconds) {
    std::lock_guard<std::mutex> l(mu_);
    frozen_ = true;
    frozenAt_ = seconds;
}

double SimDevice::Level() {
    std::lock_guard<std::mutex> l(mu_);
    return LevelAt(SimSeconds());
}

// The clock all simulated values are computed from. While frozen it stands at frozenAt_; otherwise
// it is the real time since start_ plus offset_, which ControlClock sets so that the clock carries
// on from where it was frozen. It takes no lock itself.
double SimDevice::SimSeconds() const {
    if (frozen_) return frozenAt_;
    return offset_ + std::chrono::duration<double>(Clock::now() - start_).count();
}

// A holding register's value in metres where it is a length (as it stands where it has no
// unit); nullopt where the description lacks it.
std::optional<double> SimDevice::HoldingMetres(const std::string& identifier) const {
    const RegDef* d = file_ ? file_->Find(Bank::Holding, identifier) : nullptr;
    if (!d) return std::nullopt;
    // A unit that is present but not a length gives scale 0 and so no value, instead of passing a
    // number in a foreign unit off as metres. A register of 15000 in "0.1 mm" gives 1.5.
    const double scale = d->unit.empty() ? 1 : LengthScale(d->unit);
    const auto v = image_.Value(*d);
    if (!v || scale <= 0) return std::nullopt;
    return *v / scale;
}

// The level where the device can measure it: inside the tank, and for a guided-wave device not
// below the end of its probe.
double SimDevice::LevelAt(double t) const {
    // A period of zero or less would divide by zero below, so 1 second stands in for it.
    const double p = cfg_.period > 0 ? cfg_.period : 1;
    // Times before 0 count as 0. Refresh asks for half a second before now, which is negative just
    // after the start, and fmod would then give a negative phase.
    const double phase = std::fmod(std::max(0.0, t), p) / p;
    // A triangle wave: up in the first half of the period, down in the second. With a period of
    // 100 s and levels from 2 to 10 m, t = 25 gives f = 0.5 and 6 m, t = 50 gives 10 m, and t = 75
    // gives 6 m again.
    const double f = phase < 0.5 ? 2 * phase : 2 - 2 * phase;
    return hv::simcore::MeasurableLevel(cfg_.levelMin + (cfg_.levelMax - cfg_.levelMin) * f,
                                        cfg_.tankHeight,
                                        HoldingMetres("DefaultProtected-ProbeLength").value_or(0),
                                        HoldingMetres("Sip-CalibrationDist").value_or(0));
}

void SimDevice::TakeSpectrum(uint16_t start, uint16_t qty) {
    // A read of the trigger or of the header takes the echo curve of now, unless its registers
    // were set from outside.
    const auto covers = [&](unsigned reg) { return start <= reg && reg < unsigned(start) + qty; };
    // The curve is taken when one of these two registers is read. Reads of other registers do not
    // retake it, so a master that fetches the curve in several blocks gets the parts of one
    // moment.
    constexpr unsigned kTrigger = 59998, kHeader = hv::simcore::kSpectrumFirstRegister;
    if (!file_ || !(covers(kTrigger) || covers(kHeader))) return;
    // One pinned register from the header up to, but not including, the trigger is enough to keep
    // the whole curve as it was set; mixing it with fresh words would give a curve that belongs to
    // no level.
    if (std::any_of(pinned_.begin(), pinned_.end(), [](const auto& p) {
            return p.first == Bank::Input && p.second >= kHeader && p.second < kTrigger;
        }))
        return;
    const double t = SimSeconds(), level = LevelAt(t);
    const std::vector<uint16_t> words =
        hv::simcore::SpectrumWords(cfg_.typeName, {level, 0, cfg_.tankHeight, cfg_.tankHeight, t});
    for (size_t i = 0; i < words.size(); ++i)
        image_.Set(Bank::Input, uint16_t(kHeader + i), words[i]);
}

// Brings the measured values in the image up to the present simulated time. Callers run it before
// they read input or holding registers; discrete inputs are not touched by it. Without a
// description nothing says what a register means, so the image stays as it is.
void SimDevice::Refresh() {
    if (!file_) return;
    const double t = SimSeconds(), level = LevelAt(t);
    const hv::simcore::OutputRange range = hv::simcore::ReadOutputRange(
        file_->typeName, [this](const std::string& id) { return HoldingMetres(id); });
    // The second value is the level's rate in metres per second, taken as the difference over one
    // second around now. A level rising 8 m in 50 s gives 0.16; across a turning point of the wave
    // the two slopes partly cancel out.
    hv::simcore::LiveState live{level,
                                LevelAt(t + 0.5) - LevelAt(t - 0.5),
                                cfg_.tankHeight,
                                range.upper,
                                t,
                                range.lower,
                                range.ullage};
    if (const RegDef* r = file_->Find(Bank::Holding, "Sip-HoldOffDist"))
        if (const auto v = image_.Value(*r); v && LengthScale(r->unit) > 0)
            live.holdOff = *v / LengthScale(r->unit);
    live.falseEchoAreas = hv::simcore::ReadFalseEchoAreas(
        [this](const std::string& id) { return HoldingMetres(id); });
    live.probeLength = HoldingMetres("DefaultProtected-ProbeLength").value_or(0);
    for (int out = 0; out < 2; ++out) {
        live.fixedCurrent[out] = fixedCurrent_[out];
        live.trimmedAt[out] = trimmedAt_[out];
    }
    for (const auto& d : file_->regs) {
        // Values set from outside stay until their pin is removed. The pin is looked up by the
        // first register of a value, whatever its width.
        if (pinned_.count({d.bank, d.number})) continue;
        // Holding registers are settings and keep what was written, apart from those that
        // FollowsLevel names.
        if (d.bank != Bank::Input &&
            !(d.bank == Bank::Holding && hv::simcore::FollowsLevel(d.identifier)))
            continue;
        const std::string id = Lower(d.identifier);
        // The first matching rule decides. A "-level" register whose unit is not a length has
        // scale 0 and falls through to LiveValue, while "-level16" is in millimetres whatever its
        // unit says. With a tank of 12 m and a level of 4.5 m, a "-distance" in mm becomes 7500.
        const double scale = LengthScale(d.unit);
        if (EndsWith(id, "-level") && scale > 0)
            image_.SetValue(d, level * scale);
        else if (EndsWith(id, "-level16"))
            image_.SetValue(d, level * 1000);
        else if (EndsWith(id, "-distance") && scale > 0)
            image_.SetValue(d, (cfg_.tankHeight - level) * scale);
        else if (id.find("operatingtime") != std::string::npos)
            image_.SetValue(d, std::floor(t));
        else if (auto v = hv::simcore::LiveValue(d.identifier, d.unit, live))
            image_.SetValue(d, *v);
    }
}

// Decides whether the pending fault hits this request and uses up one of its counts. A fault bound
// to a function code ignores requests of other codes, also while it is counting down; a negative
// function matches any code.
bool SimDevice::TakeFault(uint8_t fc, FaultSpec* applied) {
    if (fault_.mode == Fault::None) return false;
    if (fault_.function >= 0 && fc != fault_.function) return false;
    // With after = 2 and function 3, two requests of function 3 pass unharmed. The second of them
    // clears the filter, so the next request is hit whatever its function.
    if (fault_.after > 0) {
        // Held back: from the last request it waits for, it applies to every function.
        if (--fault_.after == 0) fault_.function = -1;
        return false;
    }
    *applied = fault_;
    // The spec was copied out first, since the last use resets it. A count of 0 is not counted
    // down, so that fault lasts until another one replaces it.
    if (fault_.count > 0 && --fault_.count == 0) fault_ = FaultSpec{};
    return true;
}

void SimDevice::Record(Transport t, const Bytes& f, bool answered) {
    // The line's baud rate means nothing for TCP and UDP, so 0 is stored for them.
    history_.push_back(
        {t, f, answered, t == Transport::Tcp || t == Transport::Udp ? 0 : lineBaud_});
    while (history_.size() > kHistoryMax) history_.pop_front();
}

Bytes SimDevice::Exception(uint8_t fc, uint8_t code) const {
    // A Modbus exception is the function code with its top bit set, followed by the code: function
    // 3 refused with code 2 is answered as 0x83 0x02.
    return {cfg_.address, uint8_t(fc | 0x80), code};
}

// Takes address, function code and data, and returns nothing when the device stays silent. The
// methods below compare data lengths exactly, so a checksum left on the frame would get requests
// refused. A routed request has been assigned to this device already, so its address is not
// compared.
std::optional<Answer> SimDevice::Handle(const Bytes& f, Transport t, bool routed, uint64_t peer) {
    std::lock_guard<std::mutex> l(mu_);
    if (f.size() < 2) return std::nullopt;
    const uint8_t addr = f[0], fc = f[1];
    if (!routed && addr != 0 && addr != cfg_.address) return std::nullopt;
    const bool broadcast = addr == 0;
    if (gpu_) {  // speaks the ASCII protocol now
        Record(t, f, false);
        return std::nullopt;
    }
    FaultSpec applied;
    // Broadcasts leave the fault alone, since they get no answer it could spoil. A fault is used
    // up here even when the silence after a restart then hides the answer.
    const bool faulted = !broadcast && TakeFault(fc, &applied);
    if ((faulted && applied.mode == Fault::Silent) || Clock::now() < silentUntil_) {
        Record(t, f, false);
        return std::nullopt;
    }
    std::optional<Answer> a;
    // An exception fault stands in for Serve, so the request has no effect on the registers, and
    // neither has one met with silence. Under the other faults the request is carried out and its
    // answer alone is damaged.
    if (faulted && applied.mode == Fault::Exception)
        a = Answer{Exception(fc, applied.code)};
    else
        a = Serve(f, t, peer, broadcast);
    Record(t, f, a.has_value());
    // No answer is normal here: Serve still carries out a broadcast write but returns nothing for
    // it. The frame must not be touched before this test.
    if (!a) return a;
    a->frame[0] = addr;  // the address it was asked by (unit 255 over Modbus TCP)
    if (faulted && applied.mode != Fault::Exception) a->shape = applied.mode;
    // Picks a neighbouring address that is still a legal one: 5 becomes 6, while 247 and the TCP
    // unit 255 become 1.
    if (a->shape == Fault::WrongAddress) a->frame[0] = uint8_t(addr >= 247 ? 1 : addr + 1);
    return a;
}

// Tells a password block from a plain write by function 16 and a quantity of 8 registers. The
// address decides the rest: a configured register number has to match the start, and a negative
// one means that the block is recognised by unit 255. The size test covers the bytes looked at
// here; the full layout is checked in WriteBlockShapeOk.
bool SimDevice::IsPasswordBlock(const Bytes& f) const {
    if (!cfg_.password || f.size() < 7 || f[1] != 16 || Word(&f[4]) != 8) return false;
    return cfg_.passwordRegister < 0 ? f[0] == 255 : Word(&f[2]) == cfg_.passwordRegister;
}

std::optional<Answer> SimDevice::Serve(const Bytes& f, Transport t, uint64_t peer, bool broadcast) {
    const Pdu p{f[1], f.data() + 2, f.size() - 2, broadcast};
    const bool viaTcp = t == Transport::Tcp || t == Transport::Udp;
    // Until a peer has authenticated over TCP or UDP, it gets exception 1 for everything but
    // Report Slave ID and the password block itself. Serial requests are not held to this.
    if (requirePassword_ && cfg_.password && viaTcp && !authorised_.count(peer) && p.fc != 17 &&
        !IsPasswordBlock(f))
        return Refuse(p, 1);

    switch (p.fc) {
        case 2:
        case 3:
        case 4:
            return ServeRead(p);
        case 6: {
            if (p.n != 4) return Refuse(p, 3);
            if (const uint8_t code = WriteHolding(Word(p.d), {Word(p.d + 2)}))
                return Refuse(p, code);
            // A write of one register is confirmed by echoing its number and value.
            return Reply(p, Bytes(p.d, p.d + 4));
        }
        case 8:
            return ServeDiagnostics(p);
        case 13:
            return ServeProgramCommand(p);
        case 14:
            return ServeProgramPoll(p);
        case 16:
            return IsPasswordBlock(f) ? ServePasswordBlock(p, peer) : ServeWriteMultiple(p);
        case 17:
            return ServeSlaveId(p);
        case 65:
        case 72:
            return ServeAddressChange(p);
        default:
            return Refuse(p, 1);
    }
}

std::optional<Answer> SimDevice::Refuse(const Pdu& p, uint8_t code) const {
    // Refuse and Reply drop the answer to a broadcast in one place, so the methods that use them
    // can carry out the request without a test of their own.
    if (p.broadcast) return std::nullopt;
    return Answer{Exception(p.fc, code)};
}

std::optional<Answer> SimDevice::Reply(const Pdu& p, Bytes b) const {
    if (p.broadcast) return std::nullopt;
    b.insert(b.begin(), {cfg_.address, p.fc});
    return Answer{std::move(b)};
}

std::optional<Answer> SimDevice::ServeRead(const Pdu& p) {
    if (p.n != 4) return Refuse(p, 3);
    const uint16_t start = Word(p.d), qty = Word(p.d + 2);
    // The limits keep the byte count of the answer within one byte: 2000 bits and 125 registers
    // both take 250 bytes.
    if (qty < 1 || qty > (p.fc == 2 ? 2000 : 125)) return Refuse(p, 3);
    if (p.broadcast) return std::nullopt;
    Bytes out;
    const Bank bank = p.fc == 2 ? Bank::Discrete : p.fc == 3 ? Bank::Holding : Bank::Input;
    if (const uint8_t code = ReadBank(bank, start, qty, &out)) return Refuse(p, code);
    // The byte count goes in front of the data. The size is taken before the insertion, so it does
    // not count itself.
    out.insert(out.begin(), uint8_t(out.size()));
    return Reply(p, out);
}

std::optional<Answer> SimDevice::ServeDiagnostics(const Pdu& p) {
    if (p.n != 4) return Refuse(p, 3);
    const uint16_t sub = Word(p.d);
    // The accepted subfunctions are all answered by echoing the request; just subfunction 1 has an
    // effect.
    if (sub != 0 && sub != 1 && sub != 80 && sub != 81) return Refuse(p, 1);
    if (sub == 1) {
        ++restarts_;
        program_.running = true;
        // The restart request itself is still answered, because Handle tests silentUntil_ before
        // it gets here; the requests after it meet the silence.
        silentUntil_ = Clock::now() + restartSilence_;
    }
    return Reply(p, Bytes(p.d, p.d + 4));
}

// Takes stop (1), run (2) and program blocks (4). With acknowledge on, a command gets exception 5
// and is finished by ServeProgramPoll; with it off, it is answered at once.
std::optional<Answer> SimDevice::ServeProgramCommand(const Pdu& p) {
    const uint8_t* d = p.d;
    if (p.n == 2 && d[0] == 1 && (d[1] == 1 || d[1] == 2)) {
        if (program_.acknowledge) {
            // The change of running waits for the poll. A new command replaces a pending one that
            // was never polled.
            program_.pendingKind = d[1];
            program_.busyUntil = Clock::now() + std::chrono::milliseconds(program_.busyMs);
            return Refuse(p, 5);
        }
        program_.running = d[1] == 2;
        return Reply(p, {2, d[1], 0});
    }
    // The first byte counts those after it, and the third is the number of data words less one.
    // For 8 data bytes it is 11: the block is 12 bytes long, len is 8, and d[2] must be 3. Testing
    // p.n >= 5 first keeps d[0] at 4 or more, so the subtraction cannot go below zero.
    if (p.n >= 5 && d[1] == 4 && p.n == size_t(d[0]) + 1) {
        const size_t len = d[0] - 3u;
        if (len % 2 || d[2] != len / 2 - 1 || d[3] != 0) return Refuse(p, 3);
        // A block counts as received when it is accepted, whatever the later poll reports. The
        // byte sum lets a test check the content without storing it.
        ++program_.blocks;
        program_.bytes += len;
        for (size_t i = 0; i < len; ++i) program_.sum += d[4 + i];
        if (program_.acknowledge) {
            program_.pendingKind = 4;
            program_.busyUntil = Clock::now() + std::chrono::milliseconds(program_.busyMs);
            return Refuse(p, 5);
        }
        return Reply(p, {2, 4, 0});
    }
    return Refuse(p, 3);
}

// Answers exception 6 until the busy time has passed, then takes the pending command off and
// reports the outcome. With an error configured, a pending stop or run is dropped without changing
// running. A poll with nothing pending gets the same answer as a finished one.
std::optional<Answer> SimDevice::ServeProgramPoll(const Pdu& p) {
    if (p.n != 0) return Refuse(p, 3);
    if (program_.pendingKind && Clock::now() < program_.busyUntil) return Refuse(p, 6);
    const int kind = program_.pendingKind;
    program_.pendingKind = 0;
    if (program_.error) return Reply(p, {2, 0x80, program_.error});
    if (kind == 1 || kind == 2) program_.running = kind == 2;
    return Reply(p, {2, 0, 0});
}

// The block layout is checked before a password block is told apart from a plain write.
bool SimDevice::WriteBlockShapeOk(const Pdu& p) {
    if (p.n < 5) return false;
    const uint16_t qty = Word(p.d + 2);
    const uint8_t bc = p.d[4];
    // 123 registers are 246 bytes, so the one-byte count cannot overflow. The exact total length
    // is what allows callers to read the data without further tests.
    return qty >= 1 && qty <= 123 && bc == 2 * qty && p.n == 5u + bc;
}

std::optional<Answer> SimDevice::ServeWriteMultiple(const Pdu& p) {
    if (!WriteBlockShapeOk(p)) return Refuse(p, 3);
    const uint16_t start = Word(p.d), qty = Word(p.d + 2);
    std::vector<uint16_t> values;
    for (size_t i = 0; i < qty; ++i) values.push_back(Word(p.d + 5 + 2 * i));
    if (const uint8_t code = WriteHolding(start, values)) return Refuse(p, code);
    return Reply(p, Bytes(p.d, p.d + 4));
}

std::optional<Answer> SimDevice::ServePasswordBlock(const Pdu& p, uint64_t peer) {
    if (!WriteBlockShapeOk(p)) return Refuse(p, 3);
    // Challenge, answer and scaled count; the first challenge of a connection is its base. A
    // block whose answer or count is wrong is refused and closes the device.
    const auto be32 = [&](size_t at) {
        return uint32_t(Word(p.d + at)) << 16 | Word(p.d + at + 2);
    };
    // Offset 5 skips start, quantity and byte count. A password block has 8 registers, so 16 data
    // bytes follow and these three reads stay inside them.
    const uint32_t challenge = be32(5), answer = be32(9), scaled = be32(13);
    auto session = passwordSessions_.find(peer);
    if (session == passwordSessions_.end())
        session = passwordSessions_.emplace(peer, PasswordSession{challenge, 0}).first;
    PasswordSession& ps = session->second;
    const uint32_t version = uint32_t(cfg_.programVersion) * 256 + cfg_.programFunction;
    // The count starts at 0 and grows by one with each accepted block, so the first block must
    // carry 0, the second kPasswordCountScale, the third twice that. A repeated block is refused,
    // as its count is behind.
    if (scaled != ps.count * kPasswordCountScale ||
        answer != PasswordAnswer(challenge, ps.base, ps.count, cfg_.unitId, version)) {
        ++passwordRefusals_;
        // A refusal takes away an authorisation gained earlier but keeps the session's base and
        // count. A later block with the right count and answer opens the device again.
        authorised_.erase(peer);
        return Refuse(p, 1);
    }
    ++ps.count;
    ++passwordBlocks_;
    authorised_.insert(peer);
    return Reply(p, Bytes(p.d, p.d + 4));
}

std::optional<Answer> SimDevice::ServeSlaveId(const Pdu& p) {
    if (p.n != 0) return Refuse(p, 3);
    // The byte count leaves itself out: type 1, configuration 2, version 3 and unit id 4 make 10,
    // or 8 with the short form's 2-byte id.
    Bytes b{uint8_t(cfg_.shortSlaveId ? 8 : 10), cfg_.slaveType};
    PutWord(b, cfg_.configCode);
    b.insert(b.end(), {cfg_.programVersion, cfg_.programFunction, cfg_.programRevision});
    if (cfg_.shortSlaveId) {
        PutWord(b, uint16_t(cfg_.unitId));
    } else {
        // The low word goes first, with the high byte first inside each word: 0x00012345 is sent
        // as 23 45 00 01.
        PutWord(b, uint16_t(cfg_.unitId));
        PutWord(b, uint16_t(cfg_.unitId >> 16));
    }
    return Reply(p, b);
}

// Changes the address of the device whose unit number matches, so it works as a broadcast too: the
// address changes and no answer is sent. Function 65 carries the low 16 bits of the number;
// function 72 carries the slave type and the whole number, low word first.
std::optional<Answer> SimDevice::ServeAddressChange(const Pdu& p) {
    if (p.n != (p.fc == 65 ? 3u : 7u)) return Refuse(p, 3);
    bool ours;
    uint8_t to;
    if (p.fc == 65) {
        ours = Word(p.d) == uint16_t(cfg_.unitId);
        to = p.d[2];
    } else {
        const uint32_t number = uint32_t(Word(p.d + 4)) << 16 | Word(p.d + 2);
        ours = Word(p.d) == cfg_.slaveType && number == cfg_.unitId;
        to = p.d[6];
    }
    if (!ours || to < 1 || to > 247) return Refuse(p, 3);
    // Built before the address changes, so that the reply does not take on the new one.
    auto a = Reply(p, {to});
    cfg_.address = to;
    // The register of the address is the same setting, as on the device.
    if (const RegDef* r = file_ ? file_->Find(Bank::Holding, "Modbus-Address") : nullptr)
        image_.SetValue(*r, to);
    return a;
}

// Returns 0 or a Modbus exception code; the data in out counts only with 0. In strict mode a
// single register outside the description refuses the whole read with code 2. Discrete inputs are
// exempt from that test.
uint8_t SimDevice::ReadBank(Bank bank, uint16_t start, uint16_t qty, Bytes* out) {
    // The sum is taken as size_t so that it cannot wrap: 65535 with one register is just allowed,
    // with two it is not.
    if (size_t(start) + qty > 65536) return 2;
    if (cfg_.strict && bank != Bank::Discrete)
        for (size_t r = start; r < size_t(start) + qty; ++r)
            if (!file_ || !file_->Covers(bank, uint16_t(r))) return 2;
    if (bank != Bank::Discrete) Refresh();
    if (bank == Bank::Input) TakeSpectrum(start, qty);
    out->clear();
    if (bank == Bank::Discrete) {
        // Bits are packed from the lowest upward and the rest of the last byte stays 0. Ten inputs
        // take 2 bytes, and the tenth is bit 1 of the second.
        out->assign((qty + 7) / 8, 0);
        for (unsigned i = 0; i < qty; ++i)
            if (image_.Get(bank, uint16_t(start + i))) (*out)[i / 8] |= uint8_t(1u << (i % 8));
        return 0;
    }
    for (unsigned i = 0; i < qty; ++i) PutWord(*out, image_.Get(bank, uint16_t(start + i)));
    return 0;
}

// Needs file_ to be set; its caller is reached only with a description. Names match without regard
// to case. The register is pinned after the change, otherwise the next Refresh could compute the
// bit away. It returns false when the register or the bit is unknown or the bit lies outside 0 to
// 31.
bool SimDevice::SetBit(const std::string& identifier, const std::string& bit, bool on) {
    const RegDef* def = file_->Find(Bank::Input, identifier);
    const auto table = file_->bits.find(Lower(identifier));
    if (!def || table == file_->bits.end()) return false;
    const auto b = table->second.find(Lower(bit));
    if (b == table->second.end() || b->second < 0 || b->second > 31) return false;
    const auto word = uint32_t(image_.Value(*def).value_or(0));
    const uint32_t mask = 1u << b->second;
    image_.SetValue(*def, double(on ? word | mask : word & ~mask));
    pinned_.insert({Bank::Input, def->number});
    return true;
}

// Runs the command whose code now stands in the command registers, after WriteHolding has stored
// them. An unknown code does nothing and the write still succeeds. A known name without a branch
// here is still counted and shown by status.
void SimDevice::RunNamedCommand() {
    // 32-bit values lie low word first: the code is in 65000 (low) and 65001 (high).
    const auto dword = [&](uint16_t reg) {
        return uint32_t(image_.Get(Bank::Holding, reg)) |
               uint32_t(image_.Get(Bank::Holding, uint16_t(reg + 1))) << 16;
    };
    const auto it = file_->commands.find(dword(kCommandRegister));
    if (it == file_->commands.end()) return;
    const std::string& name = it->second.name;
    ++commands_;
    lastCommand_ = name;
    const auto arg = [&](int i) {
        // Arguments are signed and start at 65002, two registers apart, so arg(1) is read from
        // 65004 and 65005.
        return double(int32_t(dword(uint16_t(kCommandRegister + 2 + 2 * i))));
    };
    // For the output commands this is an index into two-element arrays, so their branches check it
    // for 0 or 1 before use.
    const int out = int(arg(0));
    if (name == "RestartDevice") {
        // As the diagnostics' restart: the gauge starts again and may keep silent a while.
        ++restarts_;
        program_.running = true;
        silentUntil_ = Clock::now() + restartSilence_;
    } else if (name == "EnterConstantCurrentMode_2" && out >= 0 && out < 2) {
        // The argument is in thousandths: 4000 sets 4.0. The exit command stores -1, which marks
        // the output as not fixed.
        fixedCurrent_[out] = arg(1) / 1000.0;
    } else if (name == "ExitConstantCurrentMode" && out >= 0 && out < 2) {
        fixedCurrent_[out] = -1;
    } else if ((name == "CalibrateZero_2" || name == "CalibrateGain_2") && out >= 0 && out < 2) {
        trimmedAt_[out] = SimSeconds();
    } else if (name == "ResetToFactorySettings") {
        const auto entries = file_->bits.find("fd-factorydefaultsettings");
        if (entries == file_->bits.end()) return;
        // Each set bit of the argument selects one group of settings by the described bit number.
        // Shifting by 32 or more would be undefined, hence the range test in the loop. Registers
        // without a described default keep their value.
        const auto mask = uint32_t(int32_t(arg(0)));
        for (const auto& [entry, bit] : entries->second) {
            if (bit < 0 || bit > 31 || !(mask >> bit & 1)) continue;
            for (const RegDef& d : file_->regs)
                if (d.bank == Bank::Holding && d.defaultValue &&
                    hv::simcore::TakenBackByFactoryReset(entry, d.identifier))
                    image_.SetValue(d, *d.defaultValue);
        }
    } else if (name == "LockFactoryArea") {
        SetBit("DevInfo-DeviceSWConfig", "Write_Protected_Factory", arg(1) != 0);
    }
}

// Returns 0 or a Modbus exception code, and a refused write leaves the image as it was. The new
// words are stored first and checked afterwards, because a value of two registers can be judged
// only as a whole, even when the write covers one half of it.
uint8_t SimDevice::WriteHolding(uint16_t start, const std::vector<uint16_t>& values) {
    const size_t end = size_t(start) + values.size();
    if (end > 65536) return 2;
    if (cfg_.strict)
        for (size_t r = start; r < end; ++r)
            if (!file_ || !file_->Covers(Bank::Holding, uint16_t(r))) return 2;
    std::vector<uint16_t> old;
    for (size_t i = 0; i < values.size(); ++i) {
        old.push_back(image_.Get(Bank::Holding, uint16_t(start + i)));
        image_.Set(Bank::Holding, uint16_t(start + i), values[i]);
    }
    // A curve stored into the device stays: its registers no longer follow the level.
    const auto pin = [&] {
        for (size_t r = start; r < end; ++r) pinned_.insert({Bank::Holding, uint16_t(r)});
        return uint8_t(0);
    };
    if (!file_) return pin();
    // A write that covers the first command register triggers the command. Arguments may come in
    // the same block or earlier, since they stay in the image. This path skips the range checks
    // and pins nothing.
    if (start <= kCommandRegister && end > kCommandRegister) {
        RunNamedCommand();
        return 0;
    }
    for (const auto& d : file_->regs) {
        if (d.bank != Bank::Holding || !IsNumeric(d.type) || (!d.minimum && !d.maximum)) continue;
        const size_t w = TypeWidth(d.type);
        // Picks the values that overlap the written block. A value at 100 that is two registers
        // wide is checked for a write starting at 101, but not for one starting at 102.
        if (d.number + w <= start || d.number >= end) continue;
        const auto v = image_.Value(d);
        if (v && ((d.minimum && *v < *d.minimum) || (d.maximum && *v > *d.maximum))) {
            // One value out of range takes back the whole block, so a master never leaves half of
            // it behind.
            for (size_t i = 0; i < old.size(); ++i)
                image_.Set(Bank::Holding, uint16_t(start + i), old[i]);
            return 3;
        }
    }
    return pin();
}

// Answers a record request of the ASCII protocol by echoing it. Frames that are malformed or meant
// for another gauge are passed over without a record; those for this gauge with an unknown record
// or a wrong check are recorded as unanswered.
std::optional<Answer> SimDevice::HandleGpu(const Bytes& f) {
    std::lock_guard<std::mutex> l(mu_);
    if (!gpu_ || f.size() < 10 || f[0] != kStx || f[f.size() - 2] != kEtx) return std::nullopt;
    // Nine bytes surround the address field, so the minimum size of 10 guarantees at least one
    // character in it.
    const size_t fieldLen = f.size() - 9;  // STX, six record bytes, ETX, check
    if (fieldLen > 3) return std::nullopt;
    unsigned address = 0;
    for (size_t i = 1; i <= fieldLen; ++i) {
        if (!std::isdigit(f[i])) return std::nullopt;
        address = address * 10 + unsigned(f[i] - '0');
    }
    // "112" is unit 1, gauge 12; the remainder leaves 12 to compare with the address.
    if (fieldLen == 3) address %= 100;       // unit digit in front
    if (fieldLen == 1) return std::nullopt;  // a unit alone: not addressed to one gauge
    if (fieldLen >= 2 && address != cfg_.address) return std::nullopt;
    const uint8_t* rec = &f[1 + fieldLen];
    const bool known = rec[0] == '=' && rec[1] == '=' &&
                       std::all_of(rec + 2, rec + 6, [](uint8_t c) { return c == '?'; });
    if (!known || GpuBlockCheck(f.data(), f.size() - 1) != f.back()) {
        Record(Transport::Gpu, f, false);
        return std::nullopt;
    }
    FaultSpec applied;
    // The ASCII protocol has no function codes, so '=' stands in for one. A fault filtered to
    // another code does not apply here.
    const bool faulted = TakeFault('=', &applied);
    Answer a{f};  // the gauge echoes the record request
    if (faulted) {
        // The damage is done to the frame right here, while Handle just marks it in shape for its
        // caller. WrongTid has no meaning without a transaction number and leaves the echo
        // unchanged.
        switch (applied.mode) {
            case Fault::Silent:
                Record(Transport::Gpu, f, false);
                return std::nullopt;
            case Fault::Exception:
                a.frame = {kAck};
                break;
            case Fault::BadCrc:
                a.frame.back() ^= 0x01;
                break;
            case Fault::Cut:
                a.frame.resize(a.frame.size() / 2);
                break;
            case Fault::Noise:
                a.frame.insert(a.frame.begin(), {0x7E, 0x00, 0x55});
                break;
            case Fault::WrongAddress:
                if (fieldLen >= 2) {
                    // Index fieldLen is the last address digit, as the field starts at 1. The
                    // check is computed again so that the address is the one thing wrong: gauge 12
                    // answers as 13, and 19 as 10.
                    a.frame[fieldLen] = a.frame[fieldLen] == '9' ? '0' : a.frame[fieldLen] + 1;
                    a.frame.back() = GpuBlockCheck(a.frame.data(), a.frame.size() - 1);
                }
                break;
            default:
                break;
        }
    }
    Record(Transport::Gpu, f, true);
    return a;
}

void SimDevice::ProtocolSwitch(uint8_t selector) {
    std::lock_guard<std::mutex> l(mu_);
    // The switch is put in the history before its selector is judged, so a test can also see one
    // that has no effect.
    Bytes note{kSwitchAddress, 4, selector};
    Record(Transport::Rtu, note, false);
    // 15 and 16: Modbus at 4800 or 38400 baud; 14: the reprogramming mode at 38400, which
    // answers Report Slave ID as well.
    if (selector < 14 || selector > 16) return;
    // A baud rate other than 0 marks the device as switched, which stops the interval that
    // SensorBusIntervalMs reports.
    baud_ = selector == 15 ? 4800 : 38400;
    gpu_ = false;
    ++switches_;
}

void SimDevice::SetLineBaud(unsigned baud) {
    std::lock_guard<std::mutex> l(mu_);
    lineBaud_ = baud;
}

unsigned SimDevice::SensorBusIntervalMs() const {
    std::lock_guard<std::mutex> l(mu_);
    return baud_ == 0 ? cfg_.sensorBusMs : 0;
}

void SimDevice::PeerGone(uint64_t peer) {
    std::lock_guard<std::mutex> l(mu_);
    // A later connection under the same peer number then starts without authorisation and with a
    // new base and a count of 0.
    authorised_.erase(peer);
    passwordSessions_.erase(peer);
}

const RegDef* SimDevice::Lookup(Bank bank, const std::string& what) const {
    if (!file_) return nullptr;
    long n = 0;
    // Text that reads as a number is always taken as a register number, never as an identifier;
    // out of range it finds nothing.
    if (ToLong(what, &n)) return n >= 0 && n <= 65535 ? file_->Find(bank, uint16_t(n)) : nullptr;
    return file_->Find(bank, what);
}

namespace {

std::string Err(const std::string& why) {
    return "error " + why + "\n";
}

// Returns the reply text and writes the flag only when the word is valid, so a refused command
// changes nothing.
std::string OnOff(const std::vector<std::string>& w, bool* flag) {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Err(w[0] + " needs on or off");
    *flag = w[1] == "on";
    return "ok\n";
}

}  // namespace

std::string SimDevice::Control(const std::vector<std::string>& w) {
    using Handler = std::optional<std::string> (SimDevice::*)(const std::vector<std::string>&);
    // A handler that answers nothing leaves the command unknown (a word count it does not take).
    static const std::map<std::string, Handler> kCommands = {
        {"status", &SimDevice::ControlStatus},
        {"fault", &SimDevice::ControlFault},
        {"get", &SimDevice::ControlRegister},
        {"set", &SimDevice::ControlRegister},
        {"value", &SimDevice::ControlValue},
        {"setvalue", &SimDevice::ControlValue},
        {"freeze", &SimDevice::ControlClock},
        {"run", &SimDevice::ControlClock},
        {"ramp", &SimDevice::ControlClock},
        {"address", &SimDevice::ControlIdentity},
        {"unitid", &SimDevice::ControlIdentity},
        {"gpu", &SimDevice::ControlModes},
        {"password", &SimDevice::ControlModes},
        {"program", &SimDevice::ControlProgram},
        {"history", &SimDevice::ControlHistory},
        {"clearhistory", &SimDevice::ControlHistory},
        {"restartsilence", &SimDevice::ControlRestartSilence},
    };
    // Held through the handler, so status and the other replies see one consistent state. A
    // handler must not call the public methods that lock mu_. The word list needs at least the
    // command itself.
    std::lock_guard<std::mutex> l(mu_);
    const std::string& cmd = w[0];
    if (auto found = kCommands.find(cmd); found != kCommands.end())
        if (auto answer = (this->*found->second)(w)) return *answer;
    return Err("unknown command: " + cmd);
}

std::optional<std::string> SimDevice::ControlStatus(const std::vector<std::string>&) {
    char b[512];
    std::snprintf(b, sizeof b,
                  "ok address %u type %s slavetype %u unitid %u version %u%c%u mode %s "
                  "baud %u switches %u fault %s program %s blocks %u restarts %u "
                  "passwords %u refused %u commands %u command %s clock %.3f\n",
                  cfg_.address, cfg_.typeName.c_str(), cfg_.slaveType, cfg_.unitId,
                  cfg_.programVersion, cfg_.programFunction, cfg_.programRevision,
                  gpu_ ? "gpu" : "modbus", baud_, switches_, FaultName(fault_.mode),
                  program_.running ? "running" : "stopped", program_.blocks, restarts_,
                  passwordBlocks_, passwordRefusals_, commands_, lastCommand_.c_str(),
                  SimSeconds());
    return b;
}

std::optional<std::string> SimDevice::ControlFault(const std::vector<std::string>& w) {
    if (w.size() < 2) return Err("fault needs a mode");
    const auto mode = FaultFromName(w[1]);
    if (!mode) return Err("unknown fault " + w[1]);
    // A fault command replaces the whole fault, including counts left over from the previous one;
    // words that are not given keep the defaults of a new FaultSpec.
    FaultSpec spec;
    spec.mode = *mode;
    simcore::FaultWords fw{spec.code, spec.count, spec.function};
    const std::string why = simcore::ParseFaultWords(w, {1, "fc", 255}, &fw);
    if (!why.empty()) return Err(why);
    spec.code = fw.code;
    spec.count = fw.count;
    spec.function = fw.filter;
    spec.after = fw.after;
    fault_ = spec;
    return "ok\n";
}

// value and setvalue: a register the description names, in its engineering unit.
std::optional<std::string> SimDevice::ControlValue(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    if (w.size() < 3) return Err(cmd + " needs a register kind and a register");
    const auto bank = BankFromName(w[1]);
    if (!bank) return Err("register kind is hreg, ireg or di");
    const RegDef* def = Lookup(*bank, w[2]);
    if (!def) return Err("no such register " + w[2]);
    if (cmd == "value") {
        // Without this, a read over the control channel would show the values of the last Modbus
        // read instead of those of now.
        if (def->bank != Bank::Discrete) Refresh();
        const auto v = image_.Value(*def);
        return v ? "ok " + Num(*v) + "\n" : Err("not a number register " + w[2]);
    }
    double x = 0;
    if (w.size() != 4 || !ToDouble(w[3], &x)) return Err("setvalue needs a number");
    if (!image_.SetValue(*def, x)) return Err("not a number register " + w[2]);
    // Pinned so that the next Refresh leaves it; the first register is enough, as that is the one
    // Refresh looks up.
    pinned_.insert({def->bank, def->number});
    return "ok\n";
}

// get and set: raw register words by number.
std::optional<std::string> SimDevice::ControlRegister(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    if (w.size() < 3) return Err(cmd + " needs a register kind and a register");
    const auto bank = BankFromName(w[1]);
    if (!bank) return Err("register kind is hreg, ireg or di");
    long n = 0;
    if (!ToLong(w[2], &n) || n < 0 || n > 65535) return Err("bad register " + w[2]);
    const auto reg = uint16_t(n);
    if (cmd == "get") {
        long count = 1;
        if (w.size() > 3 && (!ToLong(w[3], &count) || count < 1 || reg + count > 65536))
            return Err("bad count");
        if (*bank != Bank::Discrete) Refresh();
        std::string out = "ok";
        for (long i = 0; i < count; ++i)
            out += " " + std::to_string(image_.Get(*bank, uint16_t(reg + i)));
        return out + "\n";
    }
    if (w.size() < 4 || reg + (w.size() - 3) > 65536) return Err("set needs values");
    // All values are parsed before the first is stored, so a bad one leaves the image unchanged.
    std::vector<uint16_t> values;
    for (size_t i = 3; i < w.size(); ++i) {
        if (!ToLong(w[i], &n) || n < 0 || n > 65535) return Err("bad value " + w[i]);
        values.push_back(uint16_t(n));
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // Writes straight to the image: the strict mode, the range checks and the named commands
        // of WriteHolding do not apply here, and any bank can be set.
        image_.Set(*bank, uint16_t(reg + i), values[i]);
        pinned_.insert({*bank, uint16_t(reg + i)});
    }
    return "ok\n";
}

// freeze, run and ramp: the simulated clock and the level's course.
std::optional<std::string> SimDevice::ControlClock(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    double x = 0;
    if (cmd == "freeze") {
        if (w.size() != 2 || !ToDouble(w[1], &x)) return std::nullopt;
        // The fields are set directly because Freeze would lock mu_ a second time.
        frozen_ = true;
        frozenAt_ = x;
        return "ok\n";
    }
    if (cmd == "run") {
        if (w.size() != 1) return std::nullopt;
        // Chooses the offset so that time runs on from the frozen value: frozen at 100 with 30 s
        // since start_ gives 70, and 70 + 30 is 100 again. Without the freeze there is nothing to
        // adjust.
        if (frozen_)
            offset_ = frozenAt_ - std::chrono::duration<double>(Clock::now() - start_).count();
        frozen_ = false;
        return "ok\n";
    }
    double lo, hi, period;
    if (w.size() != 4 || !ToDouble(w[1], &lo) || !ToDouble(w[2], &hi) || !ToDouble(w[3], &period) ||
        period <= 0)
        return Err("ramp needs min, max and a positive period");
    cfg_.levelMin = lo;
    cfg_.levelMax = hi;
    cfg_.period = period;
    // Input registers set by hand follow the new ramp again. Pins on holding registers and
    // discrete inputs stay.
    std::erase_if(pinned_, [](const auto& p) { return p.first == Bank::Input; });
    return "ok\n";
}

// address and unitid.
std::optional<std::string> SimDevice::ControlIdentity(const std::vector<std::string>& w) {
    if (w.size() != 2) return std::nullopt;
    long n = 0;
    if (w[0] == "address") {
        if (!ToLong(w[1], &n) || n < 1 || n > 247) return Err("address needs 1-247");
        cfg_.address = uint8_t(n);
        return "ok\n";
    }
    if (!ToLong(w[1], &n) || n < 0 || n > 0xFFFFFFFFL) return Err("bad unit id");
    cfg_.unitId = uint32_t(n);
    return "ok\n";
}

// gpu on|off and password require|accept.
std::optional<std::string> SimDevice::ControlModes(const std::vector<std::string>& w) {
    if (w[0] == "gpu") return OnOff(w, &gpu_);
    if (w.size() != 2 || (w[1] != "require" && w[1] != "accept"))
        return Err("password needs require or accept");
    // This has an effect only for a type with a password, and only over TCP and UDP. Peers that
    // are authorised already stay so.
    requirePassword_ = w[1] == "require";
    return "ok\n";
}

std::optional<std::string> SimDevice::ControlRestartSilence(const std::vector<std::string>& w) {
    double seconds = -1;
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    if (w.size() != 2 || !ToDouble(w[1], &seconds) || !(seconds >= 0 && seconds <= 3600))
        return Err("restartsilence needs seconds (0-3600)");
    restartSilence_ =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    return "ok\n";
}

std::optional<std::string> SimDevice::ControlProgram(const std::vector<std::string>& w) {
    if (w.size() == 1) {
        char b[200];
        std::snprintf(b, sizeof b, "ok %s blocks %u bytes %zu sum %u error %u\n",
                      program_.running ? "running" : "stopped", program_.blocks, program_.bytes,
                      program_.sum, program_.error);
        return b;
    }
    // Past this point there is at least one word after "program". The busy time matters only with
    // ack on, as nothing is pending otherwise, and error 0 turns the poll's error off again.
    long n = 0;
    if (w[1] == "ack") {
        const std::vector<std::string> sub(w.begin() + 1, w.end());
        if (sub.size() != 2 || (sub[1] != "on" && sub[1] != "off"))
            return Err("program ack needs on or off");
        program_.acknowledge = sub[1] == "on";
        return "ok\n";
    }
    if (w.size() == 3 && ToLong(w[2], &n) && n >= 0) {
        if (w[1] == "busy" && n <= 3600000) {
            program_.busyMs = unsigned(n);
            return "ok\n";
        }
        if (w[1] == "error" && n <= 255) {
            program_.error = uint8_t(n);
            return "ok\n";
        }
    }
    return Err("program [ack on|off | busy <ms> | error <code>]");
}

std::optional<std::string> SimDevice::ControlHistory(const std::vector<std::string>& w) {
    if (w[0] == "clearhistory") {
        history_.clear();
        return "ok\n";
    }
    // The callback renders one entry by its index; HistoryReply chooses which ones. A line ending
    // in " -" is a request that got no answer.
    return simcore::HistoryReply(w, history_.size(), [&](size_t i) {
        const auto& h = history_[i];
        return std::string(TransportName(h.transport)) + " " +
               HexText(h.frame.data(), h.frame.size()) + (h.answered ? "\n" : " -\n");
    });
}

}  // namespace hv::mbsim
