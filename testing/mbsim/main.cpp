// mbsim: simulated Modbus devices on a pseudo-terminal (Modbus RTU) and on Modbus TCP (TCP
// and UDP on loopback). It prints its endpoints and "ready", then takes control commands (see
// simulator.h) on standard input and on an optional Unix control socket.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/mbsim/simulator.h"

using namespace hv::mbsim;

namespace {

const char kUsage[] =
    "usage: mbsim [options]\n"
    "  --type NAME          device type (vrn, bsk, qef, zov, drevo, quarne ...)\n"
    "  --version TEXT       program version, also naming the description file (2A0)\n"
    "  --ini PATH           device description file (default <data>/<type><version>.ini)\n"
    "  --data DIR           folder of the description files ($HOLVISTA_ROOT/shared,\n"
    "                       else <program folder>/../shared)\n"
    "  --no-ini             no register image\n"
    "  --address N  --unitid N\n"
    "  --device SPEC        a device as key=value,... (type, ini, address, unitid, slavetype,\n"
    "                       cfgcode, version, short, strict, gpu, password, pwreg,\n"
    "                       level-min, level-max, period); repeat for several devices\n"
    "  --pty PATH           use this tty instead of a new pseudo-terminal\n"
    "  --no-pty\n"
    "  --tcp PORT  --udp PORT   Modbus TCP ports on 127.0.0.1 (0: any free one, -1: none)\n"
    "  --byte-us N          microseconds per answer byte on the line (0)\n"
    "  --gap-ms N           silent interval that ends a frame on the line (50)\n"
    "  --gpu                start the first device in the ASCII gauge mode\n"
    "  --fault MODE         start with a fault (silent, busy, badcrc, cut, noise ...)\n"
    "  --info FILE          also write the endpoints and \"ready\" into FILE\n"
    "  --control PATH       Unix socket for control commands\n"
    "  --exit-on-eof        end when standard input closes\n";

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ProgramDir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.find_last_of('/'));
}

// The file of the folder whose name equals `name` without regard to case.
std::string FindNoCase(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (Lower(e->d_name) == Lower(name)) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool WriteFileAtomic(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!(out << text)) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

int OpenControlSocket(const std::string& path) {
    sockaddr_un a{};
    if (path.size() >= sizeof a.sun_path) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions opt;
    DeviceConfig single;
    std::string typeName = "vrn", version = "2A0", ini, dataDir, infoFile, controlPath;
    bool noIni = false, exitOnEof = false, gpu = false;
    long address = -1, unitId = -1;
    std::string faultName;
    std::vector<std::string> specs;
    std::string error;

    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "mbsim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return args[++i];
        };
        auto number = [&](long lo, long hi) {
            const std::string v = value();
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 0);
            if (v.empty() || *end || n < lo || n > hi) {
                std::fprintf(stderr, "mbsim: bad value for %s: %s\n", a.c_str(), v.c_str());
                std::exit(2);
            }
            return n;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--type")
            typeName = value();
        else if (a == "--version")
            version = value();
        else if (a == "--ini")
            ini = value();
        else if (a == "--data")
            dataDir = value();
        else if (a == "--no-ini")
            noIni = true;
        else if (a == "--address")
            address = number(1, 247);
        else if (a == "--unitid")
            unitId = number(0, 0xFFFFFFFFL);
        else if (a == "--device")
            specs.push_back(value());
        else if (a == "--pty")
            opt.ptyPath = value();
        else if (a == "--no-pty")
            opt.pty = false;
        else if (a == "--tcp")
            opt.tcpPort = int(number(-1, 65535));
        else if (a == "--udp")
            opt.udpPort = int(number(-1, 65535));
        else if (a == "--byte-us")
            opt.byteTimeUs = unsigned(number(0, 1000000));
        else if (a == "--gap-ms")
            opt.gapMs = unsigned(number(1, 10000));
        else if (a == "--gpu")
            gpu = true;
        else if (a == "--fault")
            faultName = value();
        else if (a == "--info")
            infoFile = value();
        else if (a == "--control")
            controlPath = value();
        else if (a == "--exit-on-eof")
            exitOnEof = true;
        else {
            std::fprintf(stderr, "mbsim: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }

    if (dataDir.empty()) {
        const char* root = std::getenv("HOLVISTA_ROOT");
        dataDir = root && *root ? std::string(root) + "/shared" : ProgramDir() + "/../shared";
    }
    auto resolveIni = [&](DeviceConfig& cfg, const std::string& ver) {
        if (!cfg.iniPath.empty() || noIni) return true;
        cfg.iniPath = FindNoCase(dataDir, cfg.typeName + ver + ".ini");
        if (cfg.iniPath.empty()) {
            std::fprintf(stderr, "mbsim: no %s%s.ini in %s (give --ini or --no-ini)\n",
                         cfg.typeName.c_str(), ver.c_str(), dataDir.c_str());
            return false;
        }
        return true;
    };
    if (specs.empty()) {
        if (!ApplyTypeDefaults(typeName, &single)) {
            std::fprintf(stderr, "mbsim: unknown device type %s\n", typeName.c_str());
            return 2;
        }
        if (!ParseVersion(version, &single)) {
            std::fprintf(stderr, "mbsim: bad version %s\n", version.c_str());
            return 2;
        }
        if (address >= 0) single.address = uint8_t(address);
        if (unitId >= 0) single.unitId = uint32_t(unitId);
        single.gpu = gpu;
        single.iniPath = ini;
        if (!resolveIni(single, version)) return 2;
        opt.devices.push_back(single);
    } else {
        for (const auto& s : specs) {
            DeviceConfig cfg;
            if (!ParseDeviceSpec(s, &cfg, &error)) {
                std::fprintf(stderr, "mbsim: --device %s: %s\n", s.c_str(), error.c_str());
                return 2;
            }
            char ver[16];
            std::snprintf(ver, sizeof ver, "%u%c%u", cfg.programVersion, cfg.programFunction,
                          cfg.programRevision);
            if (!resolveIni(cfg, ver)) return 2;
            opt.devices.push_back(cfg);
        }
        if (gpu) opt.devices[0].gpu = true;
    }

    // Signals arrive as readable events of the main loop.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const int sigFd = ::signalfd(-1, &mask, SFD_CLOEXEC);

    auto sim = Simulator::Start(opt, &error);
    if (!sim) {
        std::fprintf(stderr, "mbsim: %s\n", error.c_str());
        return 1;
    }
    if (!faultName.empty()) {
        const std::string reply = sim->Control("fault " + faultName);
        if (reply.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "mbsim: --fault %s: %s", faultName.c_str(), reply.c_str());
            return 2;
        }
    }
    int control = -1;
    if (!controlPath.empty() && (control = OpenControlSocket(controlPath)) < 0) {
        std::fprintf(stderr, "mbsim: cannot open control socket %s\n", controlPath.c_str());
        return 1;
    }
    const std::string banner = sim->Endpoints() + "ready\n";
    if (!infoFile.empty() && !WriteFileAtomic(infoFile, banner)) {
        std::fprintf(stderr, "mbsim: cannot write %s\n", infoFile.c_str());
        return 1;
    }
    WriteAll(STDOUT_FILENO, banner);

    std::map<int, std::string> pending;  // control connections and their unfinished line
    pending[STDIN_FILENO];
    bool quit = false, stdinOpen = true;
    while (!quit) {
        std::vector<pollfd> fds{{sigFd, POLLIN, 0}};
        if (control >= 0) fds.push_back({control, POLLIN, 0});
        for (const auto& [fd, _] : pending)
            if (fd != STDIN_FILENO || stdinOpen) fds.push_back({fd, POLLIN, 0});
        // The program idles here until a command, a connection or a signal comes; ending it is
        // the signal's or the "quit" command's job, so this wait has no bound of its own.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        for (const auto& p : fds) {
            if (!p.revents) continue;
            if (p.fd == sigFd) {
                quit = true;
                break;
            }
            if (p.fd == control) {
                const int c = ::accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) pending[c];
                continue;
            }
            char buf[1024];
            const ssize_t n = ::read(p.fd, buf, sizeof buf);
            if (n <= 0) {
                if (p.fd == STDIN_FILENO) {
                    stdinOpen = false;
                    if (exitOnEof) quit = true;
                } else {
                    ::close(p.fd);
                    pending.erase(p.fd);
                }
                continue;
            }
            std::string& acc = pending[p.fd];
            acc.append(buf, size_t(n));
            for (size_t nl; (nl = acc.find('\n')) != std::string::npos;) {
                const std::string line = acc.substr(0, nl);
                acc.erase(0, nl + 1);
                if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
                const std::string reply = sim->Control(line, &quit);
                WriteAll(p.fd == STDIN_FILENO ? STDOUT_FILENO : p.fd, reply);
            }
            if (acc.size() > 4096) acc.clear();  // not a command line
        }
    }
    for (const auto& [fd, _] : pending)
        if (fd != STDIN_FILENO) ::close(fd);
    if (control >= 0) {
        ::close(control);
        ::unlink(controlPath.c_str());
    }
    return 0;
}
