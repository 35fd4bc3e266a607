#include "testing/mbsim/simulator.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include "testing/simcore/control.h"
#include "testing/simcore/text.h"

namespace hv::mbsim {

namespace {

using simcore::ToDouble;
using simcore::ToLong;

}  // namespace

bool ParseVersion(const std::string& t, DeviceConfig* cfg) {
    size_t i = 0;
    unsigned major = 0, build = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
        major = major * 10 + unsigned(t[i++] - '0');
    if (i == 0 || i >= t.size() || !std::isalpha(static_cast<unsigned char>(t[i]))) return false;
    const char letter = char(std::toupper(static_cast<unsigned char>(t[i++])));
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        build = build * 10 + unsigned(t[i] - '0');
    }
    if (major > 255 || build > 255) return false;
    cfg->programVersion = uint8_t(major);
    cfg->programFunction = uint8_t(letter);
    cfg->programRevision = uint8_t(build);
    return true;
}

bool ParseDeviceSpec(const std::string& spec, DeviceConfig* cfg, std::string* error) {
    std::istringstream in(spec);
    std::string item;
    std::vector<std::pair<std::string, std::string>> kv;
    while (std::getline(in, item, ',')) {
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            *error = "not key=value: " + item;
            return false;
        }
        kv.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    // The type first: its defaults are what the other keys change.
    for (const auto& [k, v] : kv)
        if (k == "type" && !ApplyTypeDefaults(v, cfg)) {
            *error = "unknown device type " + v;
            return false;
        }
    for (const auto& entry : kv) {
        // Named references: a lambda below uses them (clang does not capture bindings).
        const auto& k = entry.first;
        const auto& v = entry.second;
        long n = 0;
        double d = 0;
        const bool isNum = ToLong(v, &n), isReal = ToDouble(v, &d);
        auto bad = [&] {
            *error = "bad value for " + k + ": " + v;
            return false;
        };
        if (k == "type") continue;
        if (k == "ini")
            cfg->iniPath = v;
        else if (k == "address") {
            if (!isNum || n < 1 || n > 247) return bad();
            cfg->address = uint8_t(n);
        } else if (k == "unitid") {
            if (!isNum || n < 0 || n > 0xFFFFFFFFL) return bad();
            cfg->unitId = uint32_t(n);
        } else if (k == "slavetype") {
            if (!isNum || n < 0 || n > 255) return bad();
            cfg->slaveType = uint8_t(n);
        } else if (k == "cfgcode") {
            if (!isNum || n < 0 || n > 65535) return bad();
            cfg->configCode = uint16_t(n);
        } else if (k == "version") {
            if (!ParseVersion(v, cfg)) return bad();
            cfg->versionGiven = true;
        } else if (k == "short" || k == "strict" || k == "gpu" || k == "password") {
            if (!isNum || (n != 0 && n != 1)) return bad();
            (k == "short"    ? cfg->shortSlaveId
             : k == "strict" ? cfg->strict
             : k == "gpu"    ? cfg->gpu
                             : cfg->password) = n == 1;
        } else if (k == "pwreg") {
            if (!isNum || n < -1 || n > 65535) return bad();
            cfg->passwordRegister = int(n);
        } else if (k == "level-min" || k == "level-max" || k == "period") {
            if (!isReal || (k == "period" && d <= 0)) return bad();
            (k == "level-min" ? cfg->levelMin : k == "level-max" ? cfg->levelMax : cfg->period) = d;
        } else {
            *error = "unknown key " + k;
            return false;
        }
    }
    return true;
}

std::unique_ptr<Simulator> Simulator::Start(const SimOptions& opt, std::string* error) {
    std::unique_ptr<Simulator> sim(new Simulator());
    auto configs = opt.devices;
    if (configs.empty()) configs.emplace_back();
    for (const auto& c : configs) {
        std::optional<RegFile> file;
        if (!c.iniPath.empty()) {
            std::string why;
            file = LoadRegFile(c.iniPath, &why);
            if (!file) {
                if (error) *error = why;
                return nullptr;
            }
        }
        sim->devices_.push_back(std::make_unique<SimDevice>(c, std::move(file)));
    }
    std::vector<SimDevice*> raw;
    for (auto& d : sim->devices_) raw.push_back(d.get());
    if (opt.pty) {
        sim->line_ = RtuLine::Open(opt.ptyPath, raw, error);
        if (!sim->line_) return nullptr;
        sim->line_->SetByteTimeUs(opt.byteTimeUs);
        sim->line_->SetGapMs(opt.gapMs);
    }
    if (opt.tcpPort >= 0 || opt.udpPort >= 0) {
        sim->net_ = TcpServer::Open(opt.tcpPort, opt.udpPort, raw, error);
        if (!sim->net_) return nullptr;
    }
    return sim;
}

Simulator::~Simulator() {
    // The transports hold pointers to the devices: they stop first.
    line_.reset();
    net_.reset();
}

std::string Simulator::Endpoints() const {
    std::string s;
    if (line_) s += "pty " + line_->Path() + "\n";
    if (TcpPort() >= 0) s += "tcp 127.0.0.1 " + std::to_string(TcpPort()) + "\n";
    if (UdpPort() >= 0) s += "udp 127.0.0.1 " + std::to_string(UdpPort()) + "\n";
    return s;
}

std::string Simulator::Control(const std::string& line, bool* quit) {
    auto w = simcore::Words(line);
    size_t devIndex = 0;
    std::string reply;
    if (!simcore::TakeDeviceWord(w, devices_.size(), &devIndex, &reply)) return reply;
    if (w.empty()) return "error empty command\n";
    if (w[0] == "quit") {
        if (quit) *quit = true;
        return "ok bye\n";
    }
    if (w[0] == "endpoints") return Endpoints() + "ok\n";
    if (w[0] == "reset" && w.size() == 1) {
        for (auto& d : devices_) d->Reset();
        if (line_) line_->ClearDropped();
        return "ok\n";
    }
    if (w[0] == "status" && line_) {
        std::string s = devices_[devIndex]->Control(w);
        return s.substr(0, s.size() - 1) + " dropped " + std::to_string(line_->Dropped()) + "\n";
    }
    return devices_[devIndex]->Control(w);
}

}  // namespace hv::mbsim
