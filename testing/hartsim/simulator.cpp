/*
 * Builds the simulated devices and their transports from the options, and carries out text
 * commands on them. ParseDeviceSpec fills one device's configuration from a key=value list; Start
 * creates the devices first, then hands raw pointers to them to the serial line and the HART-IP
 * server. Control splits a command line into words, picks the device it is meant for and answers
 * in text. The simulator owns the devices, so the transports must be gone before the devices are
 * destroyed.
 */
#include "testing/hartsim/simulator.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include "testing/simcore/control.h"
#include "testing/simcore/text.h"

namespace hv::hartsim {

namespace {

using simcore::ToDouble;
using simcore::ToLong;
using simcore::Words;

std::string Num(double v) {
    return simcore::FormatNumber(v);
}

std::optional<RegKind> Kind(const std::string& s) {
    if (s == "hreg") return RegKind::Holding;
    if (s == "ireg") return RegKind::Input;
    return std::nullopt;
}

}  // namespace

// Applies comma-separated items such as "type=vrn,address=3" from left to right. On an error the
// items before the bad one have already changed cfg. An empty spec is accepted and changes only
// familyRevision.
bool ParseDeviceSpec(const std::string& spec, DeviceConfig* cfg, std::string* error) {
    cfg->familyRevision = true;
    std::istringstream in(spec);
    for (std::string item; std::getline(in, item, ',');) {
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            *error = "no value in \"" + item + "\"";
            return false;
        }
        // The split is at the first '=', so a value may contain further ones, but not a comma.
        const std::string k = item.substr(0, eq), v = item.substr(eq + 1);
        long n = 0;
        double d = 0;
        // Worked out for every key; the keys that take text ignore it.
        const bool isNum = ToLong(v, &n);
        auto bad = [&] {
            *error = "bad value for " + k + ": " + v;
            return false;
        };
        if (k == "type") {
            if (!ApplyTypeDefaults(v, cfg)) return bad();
        } else if (k == "ini") {
            cfg->iniPath = v;
        } else if (k == "tag") {
            cfg->tag = v;
        } else if (k == "address") {
            // Zero is a valid polling address, whereas the id, manufacturer and type codes below
            // must be positive.
            if (!isNum || n < 0 || n > 63) return bad();
            cfg->pollingAddress = uint8_t(n);
        } else if (k == "id") {
            // The device id has to fit in 24 bits.
            if (!isNum || n <= 0 || n > 0xFFFFFF) return bad();
            cfg->deviceId = uint32_t(n);
        } else if (k == "mfr") {
            if (!isNum || n <= 0 || n > 255) return bad();
            cfg->manufacturerId = uint8_t(n);
        } else if (k == "code") {
            if (!isNum || n <= 0 || n > 255) return bad();
            cfg->deviceTypeCode = uint8_t(n);
        } else if (k == "revision") {
            if (!isNum || n < 5 || n > 7) return bad();
            cfg->hartRevision = uint8_t(n);
            // An explicit revision clears the flag set at the start of the function, which marks
            // the revision as not given in the spec.
            cfg->familyRevision = false;
        } else if (k == "preambles") {
            if (!isNum || n < 2 || n > 20) return bad();
            cfg->answerPreambles = size_t(n);
        } else if (k == "burst-ms") {
            if (!isNum || n < 10) return bad();
            cfg->burstIntervalMs = unsigned(n);
        } else if (k == "variables") {
            if (!isNum || n < 0 || n > 4) return bad();
            cfg->dynamicVariables = unsigned(n);
        } else if (k == "wireless") {
            if (!isNum) return bad();
            cfg->wireless = n != 0;
        } else if (k == "level-min" || k == "level-max" || k == "period") {
            // The nested conditional yields the field itself, so one assignment serves all three
            // keys.
            if (!ToDouble(v, &d)) return bad();
            (k == "level-min"   ? cfg->levelMin
             : k == "level-max" ? cfg->levelMax
                                : cfg->periodSeconds) = d;
        } else {
            *error = "unknown key " + k;
            return false;
        }
    }
    return true;
}

// Any failure returns nullptr with the reason in *error, and the half-built simulator is destroyed
// on the way out, which also stops a line that was already running.
std::unique_ptr<Simulator> Simulator::Start(const SimOptions& opt, std::string* error) {
    std::unique_ptr<Simulator> sim(new Simulator());
    std::vector<DeviceConfig> cfgs = opt.devices;
    // At least one device always exists, as Control needs one to act on when it picks index 0.
    if (cfgs.empty()) cfgs.emplace_back();
    std::vector<SimDevice*> raw;
    for (const auto& c : cfgs) {
        auto dev = SimDevice::Create(c, error);
        if (!dev) return nullptr;
        // The raw pointer stays good when devices_ grows, because the vector moves only the owning
        // pointers and not the devices.
        raw.push_back(dev.get());
        sim->devices_.push_back(std::move(dev));
    }
    if (opt.pty) {
        sim->line_ = PtyLine::Open(opt.ptyPath, raw, error);
        if (!sim->line_) return nullptr;
        // The line's thread is already running here, so requests may arrive before the pacing is
        // set.
        sim->line_->SetByteTimeUs(opt.byteTimeUs);
    }
    if (opt.hartip) {
        sim->hip_ = HipServer::Open(opt.hip, raw, error);
        if (!sim->hip_) return nullptr;
        // Kept so that the reset command can bring back the publish setting of the start.
        sim->publishAtStart_ = opt.hip.publishBursts;
    }
    return sim;
}

Simulator::~Simulator() {
    // The transports use the devices: they stop first.
    line_.reset();
    hip_.reset();
}

// One line for each open endpoint, in the form SimProcess takes apart: the kind, then the path, or
// the host and port. A negative port means that this transport is not open and gets no line.
std::string Simulator::Endpoints() const {
    std::string out;
    if (line_) out += "pty " + line_->Path() + "\n";
    if (hip_ && hip_->TcpPort() >= 0)
        out += "tcp 127.0.0.1 " + std::to_string(hip_->TcpPort()) + "\n";
    if (hip_ && hip_->UdpPort() >= 0)
        out += "udp 127.0.0.1 " + std::to_string(hip_->UdpPort()) + "\n";
    return out;
}

std::string Simulator::Control(const std::string& line, bool* quit) {
    auto w = Words(line);
    size_t devIndex = 0;
    std::string reply;
    // Sets devIndex, which stays 0 for the first device unless the line chooses another. On
    // failure the reply already holds the answer. The words can be used up here, hence the check
    // for an empty list that follows.
    if (!simcore::TakeDeviceWord(w, devices_.size(), &devIndex, &reply)) return reply;
    if (w.empty()) return "error empty command\n";
    SimDevice& dev = *devices_[devIndex];
    const std::string& cmd = w[0];
    const auto err = [](const std::string& why) { return "error " + why + "\n"; };
    long n = 0;
    double d = 0;

    if (cmd == "quit") {
        // The flag is only ever set, never cleared, so the caller must start it as false; it may
        // also pass null.
        if (quit) *quit = true;
        return "ok bye\n";
    }
    // The "ok" comes after the list because SimProcess::Command stops reading at the first line
    // that starts with "ok" or "error".
    if (cmd == "endpoints") return Endpoints() + "ok\n";
    // Resets all devices, whichever one the line chose, and puts publishing back to its state at
    // the start.
    if (cmd == "reset" && w.size() == 1) {
        for (auto& d : devices_) d->Reset();
        SetPublish(publishAtStart_);
        return "ok\n";
    }
    if (cmd == "status") {
        // The local copies keep the strings behind the c_str() pointers alive until snprintf has
        // used them.
        const auto c = dev.Config();
        const auto f = dev.GetFault();
        const auto [commands, last] = dev.NamedCommands();
        char buf[384];
        std::snprintf(buf, sizeof buf,
                      "ok type %s mfr %u code %u id 0x%06X address %u revision %u burst %s "
                      "fault %s clock %.3f restarts %u commands %u command %s\n",
                      c.typeName.c_str(), c.manufacturerId, c.deviceTypeCode, c.deviceId,
                      c.pollingAddress, c.hartRevision, dev.BurstOn() ? "on" : "off",
                      FaultName(f.mode), dev.SimSeconds(), dev.Restarts(), commands, last.c_str());
        return buf;
    }
    if (cmd == "fault") {
        if (w.size() < 2) return err("fault needs a mode");
        const auto mode = FaultFromName(w[1]);
        if (!mode) return err("unknown fault " + w[1]);
        FaultSpec spec;
        spec.mode = *mode;
        // Starts from the defaults of FaultSpec. The device gets the new fault only after all
        // words have parsed, so a bad word leaves the current fault in place.
        simcore::FaultWords fw{spec.code, spec.count, spec.command};
        const std::string why = simcore::ParseFaultWords(w, {0, "cmd", 65535}, &fw);
        if (!why.empty()) return err(why);
        spec.code = fw.code;
        spec.count = fw.count;
        spec.command = fw.filter;
        spec.after = fw.after;
        dev.SetFault(spec);
        return "ok\n";
    }
    // Burst and write protection belong to the chosen device, while publishing is a setting of the
    // whole simulator. A word other than on or off falls through to the unknown-command answer.
    if ((cmd == "burst" || cmd == "writeprotect" || cmd == "publish") && w.size() == 2 &&
        (w[1] == "on" || w[1] == "off")) {
        const bool on = w[1] == "on";
        if (cmd == "burst")
            dev.SetBurst(on);
        else if (cmd == "writeprotect")
            dev.SetWriteProtect(on);
        else
            SetPublish(on);
        return "ok\n";
    }
    // These five share the check of the register kind. The value and state commands pass the
    // register word to the device as text; get and set need a number from 0 to 65535.
    if (cmd == "get" || cmd == "set" || cmd == "value" || cmd == "setvalue" || cmd == "setstate") {
        if (w.size() < 3) return err(cmd + " needs a register kind and a register");
        const auto kind = Kind(w[1]);
        if (!kind) return err("register kind is hreg or ireg");
        if (cmd == "value") {
            const auto v = dev.GetRegisterValue(*kind, w[2]);
            return v ? "ok " + Num(*v) + "\n" : err("no such register " + w[2]);
        }
        if (cmd == "setvalue" || cmd == "setstate") {
            if (w.size() != 4 || !ToDouble(w[3], &d)) return err(cmd + " needs a number");
            const bool set = cmd == "setvalue" ? dev.SetRegisterValue(*kind, w[2], d)
                                               : dev.SetRegisterState(*kind, w[2], d);
            return set ? "ok\n" : err("no such register " + w[2]);
        }
        if (!ToLong(w[2], &n) || n < 0 || n > 65535) return err("bad register " + w[2]);
        const auto reg = uint16_t(n);
        if (cmd == "get") {
            long count = 1;
            if (w.size() > 3 && (!ToLong(w[3], &count) || count < 1 || count > 256))
                return err("bad count");
            std::string out = "ok";
            // The cast wraps the register number: a get of two registers from 65535 reads 65535
            // and then 0.
            for (long i = 0; i < count; ++i)
                out += " " + std::to_string(dev.GetRegister(*kind, uint16_t(reg + i)));
            return out + "\n";
        }
        if (w.size() < 4) return err("set needs values");
        // All values are checked before the first is written, so a bad one leaves the registers
        // unchanged. "set hreg 10 1 2 3" writes registers 10, 11 and 12.
        std::vector<uint16_t> values;
        for (size_t i = 3; i < w.size(); ++i) {
            if (!ToLong(w[i], &n) || n < 0 || n > 65535) return err("bad value " + w[i]);
            values.push_back(uint16_t(n));
        }
        for (size_t i = 0; i < values.size(); ++i)
            dev.SetRegister(*kind, uint16_t(reg + i), values[i]);
        return "ok\n";
    }
    // Here and in similar branches below the arguments are checked in the condition itself, so a
    // wrong count or range ends in the unknown-command answer, not in a message of its own.
    if (cmd == "variable" && w.size() == 2 && ToLong(w[1], &n) && n >= 0 && n < 256)
        return "ok " + Num(dev.VariableValue(uint8_t(n))) + "\n";
    if (cmd == "freeze" && w.size() == 2 && ToDouble(w[1], &d)) {
        dev.Freeze(d);
        return "ok\n";
    }
    if (cmd == "run") {
        dev.Run();
        return "ok\n";
    }
    if (cmd == "ramp" && w.size() == 4) {
        double lo, hi, period;
        // A period of zero or less is refused before the device sees the ramp.
        if (!ToDouble(w[1], &lo) || !ToDouble(w[2], &hi) || !ToDouble(w[3], &period) || period <= 0)
            return err("ramp needs min, max and a positive period");
        dev.SetRamp(lo, hi, period);
        return "ok\n";
    }
    if (cmd == "restartsilence" && w.size() == 2 && ToDouble(w[1], &d) && d >= 0) {
        // The command takes seconds and the device milliseconds: 1.5 becomes 1500.
        dev.SetRestartSilence(std::chrono::milliseconds(std::llround(d * 1000)));
        return "ok\n";
    }
    if (cmd == "address" && w.size() == 2 && ToLong(w[1], &n) && n >= 0 && n <= 63) {
        dev.SetPollingAddress(uint8_t(n));
        return "ok\n";
    }
    if (cmd == "message" && w.size() == 1) return "ok " + dev.Message() + "\n";
    if (cmd == "tag" && w.size() == 2) {
        dev.SetTag(w[1]);
        return "ok\n";
    }
    if (cmd == "history") {
        // Works on a copy, so the indexes keep their meaning while the reply is built. An entry is
        // the command number, then its payload in hex if there is one, and " -" at the end when it
        // was not answered: command 3 without payload or answer gives "3 -".
        const auto h = dev.History();
        return simcore::HistoryReply(w, h.size(), [&](size_t i) {
            std::string out = std::to_string(h[i].command);
            if (!h[i].payload.empty())
                out += " " + HexText(h[i].payload.data(), h[i].payload.size());
            return out + (h[i].answered ? "\n" : " -\n");
        });
    }
    if (cmd == "search" && w.size() == 2) {
        if (w[1] == "found")
            dev.SetSearchOutcome(SearchOutcome::Found);
        else if (w[1] == "fail")
            dev.SetSearchOutcome(SearchOutcome::Fail);
        else if (w[1] == "running")
            dev.SetSearchOutcome(SearchOutcome::Running);
        else
            return err("search ends found, fail or running");
        return "ok\n";
    }
    // Must come before the next branch, which takes any other number of words and lists the active
    // curve instead of setting its encoding.
    if (cmd == "atc" && w.size() == 2) {
        if (w[1] != "normal" && w[1] != "packed") return err("atc takes normal or packed");
        dev.SetCurveEncoding(w[1] == "normal");
        return "ok\n";
    }
    if (cmd == "atc") {
        std::string out = "ok";
        for (float a : dev.ActiveCurve()) out += " " + Num(a);
        return out + "\n";
    }
    if (cmd == "clearhistory") {
        dev.ClearHistory();
        return "ok\n";
    }
    // Also reached by known commands with the wrong number of words, so the whole line is quoted.
    return err("unknown command: " + line);
}

}  // namespace hv::hartsim
