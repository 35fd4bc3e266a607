/*
 * Carries a simulator process from its command line to its shutdown. Arguments are read through
 * one cursor that options and their values share, and the description file is then looked up by
 * type name and version, whatever the case of its name. BlockSignals turns the ending signals into
 * a descriptor, which ServeSimulator passes on to RunControlLoop after it has applied a starting
 * fault. That loop waits on signals, standard input and an optional local socket together, and
 * hands each non-blank line to the caller's command function.
 */
#include "testing/simcore/program.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "testing/simcore/text.h"

namespace hv::simcore {

namespace {

// A longer line is no command: its bytes are dropped rather than kept without end.
constexpr size_t kMaxCommandLine = 4096;

std::string ProgramDir() {
    // readlink adds no terminating zero, so the string is built from the returned length.
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.find_last_of('/'));
}

// The text goes to a sibling ".tmp" file that is then renamed over the target, so a process
// waiting for the file finds the old state or the whole text, not a part. The inner block closes
// the stream before the rename.
bool WriteFileAtomic(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!(out << text)) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// A write may take only part of the text, so the loop goes on from what is done until nothing is
// left.
bool WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Returns a listening descriptor, or -1 with nothing left open. A socket file from an earlier run
// is removed first, since bind fails on a path that exists.
int OpenControlSocket(const std::string& path) {
    sockaddr_un a{};
    // A path exactly as long as sun_path is refused too, because the copy below also needs room
    // for the terminating zero.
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

Args::Args(std::string program, int argc, char** argv)
    : program_(std::move(program)), args_(argv + 1, argv + argc) {}

// The first call stays where the cursor is; later ones step on. Callers therefore call it before
// they look at an option, as in "while (args.Next())".
bool Args::Next() {
    if (started_) ++i_;
    started_ = true;
    return i_ < args_.size();
}

// Moves the cursor onto the value, so the following Next reaches the next option: with "--type vrn
// --no-pty", Value returns "vrn" and Next then stops at "--no-pty".
std::string Args::Value() {
    if (i_ + 1 >= args_.size()) {
        std::fprintf(stderr, "%s: %s needs a value\n", program_.c_str(), Option().c_str());
        std::exit(2);
    }
    return args_[++i_];
}

long Args::Number(long lo, long hi) {
    // The option's name is taken before Value moves the cursor; afterwards Option would give the
    // value, and the message would name the wrong thing.
    const std::string option = Option(), v = Value();
    char* end = nullptr;
    // Base 0 takes the usual C prefixes: "0x10" is 16 and "010" is 8.
    const long n = std::strtol(v.c_str(), &end, 0);
    if (v.empty() || *end || n < lo || n > hi) {
        std::fprintf(stderr, "%s: bad value for %s: %s\n", program_.c_str(), option.c_str(),
                     v.c_str());
        std::exit(2);
    }
    return n;
}

void ReadCommandLine(Args& args, const char* usage, CommonOptions* common,
                     const std::function<bool(const std::string&)>& own) {
    while (args.Next()) {
        const std::string a = args.Option();
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        // Common options are tried first, so `own` sees only the words they leave and cannot
        // redefine one of them.
        if (TakeCommonOption(args, common) || own(a)) continue;
        std::fprintf(stderr, "%s: unknown option %s\n%s", args.Program().c_str(), a.c_str(), usage);
        std::exit(2);
    }
}

bool TakeCommonOption(Args& args, CommonOptions* o) {
    const std::string& a = args.Option();
    if (a == "--type")
        o->typeName = args.Value();
    else if (a == "--version") {
        o->version = args.Value();
        o->versionGiven = true;
    } else if (a == "--ini")
        o->ini = args.Value();
    else if (a == "--data")
        o->dataDir = args.Value();
    else if (a == "--no-ini")
        o->noIni = true;
    else if (a == "--device")
        o->specs.push_back(args.Value());
    else if (a == "--pty")
        o->ptyPath = args.Value();
    else if (a == "--no-pty")
        o->pty = false;
    else if (a == "--tcp")
        o->tcpPort = int(args.Number(-1, 65535));
    else if (a == "--udp")
        o->udpPort = int(args.Number(-1, 65535));
    else if (a == "--byte-us")
        o->byteTimeUs = unsigned(args.Number(0, 1000000));
    else if (a == "--fault")
        o->faultName = args.Value();
    else if (a == "--info")
        o->infoFile = args.Value();
    else if (a == "--control")
        o->controlPath = args.Value();
    else if (a == "--exit-on-eof")
        o->exitOnEof = true;
    else
        return false;
    return true;
}

// True does not mean that a path was found: with noIni and no path given, iniPath stays empty. A
// path already set is kept without a check that the file exists.
bool ResolveIni(const std::string& program, const CommonOptions& opt, const std::string& typeName,
                const std::string& version, std::string* iniPath) {
    if (!iniPath->empty() || opt.noIni) return true;
    const std::string dir = opt.dataDir.empty() ? DefaultDataDir() : opt.dataDir;
    *iniPath = FindNoCase(dir, typeName + version + ".ini");
    if (iniPath->empty()) {
        std::fprintf(stderr, "%s: no %s%s.ini in %s (give --ini or --no-ini)\n", program.c_str(),
                     typeName.c_str(), version.c_str(), dir.c_str());
        return false;
    }
    return true;
}

std::string DefaultDataDir() {
    const char* root = std::getenv("HOLVISTA_ROOT");
    // A variable that is set but empty counts as unset.
    return root && *root ? std::string(root) + "/shared" : ProgramDir() + "/../shared";
}

std::string FindNoCase(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    const std::string want = Lower(name);
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (Lower(e->d_name) == want) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The signals must be blocked for signalfd to receive them; otherwise their default action would
// end the process before the loop could remove its socket file. SIGPIPE is ignored so that a reply
// to a connection that has gone fails in write instead of killing the program.
int BlockSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return ::signalfd(-1, &mask, SFD_CLOEXEC);
}

int RunControlLoop(const LoopOptions& opt,
                   const std::function<std::string(const std::string&, bool*)>& command) {
    const char* prog = opt.program.c_str();
    int control = -1;
    // The socket is opened before the info file and the banner appear, so whoever waits for either
    // can connect at once.
    if (!opt.controlPath.empty() && (control = OpenControlSocket(opt.controlPath)) < 0) {
        std::fprintf(stderr, "%s: cannot open control socket %s\n", prog, opt.controlPath.c_str());
        return 1;
    }
    if (!opt.infoFile.empty() && !WriteFileAtomic(opt.infoFile, opt.banner)) {
        std::fprintf(stderr, "%s: cannot write %s\n", prog, opt.infoFile.c_str());
        if (control >= 0) {
            ::close(control);
            ::unlink(opt.controlPath.c_str());
        }
        return 1;
    }
    WriteAll(STDOUT_FILENO, opt.banner);

    std::map<int, std::string> pending;  // control connections and their unfinished line
    pending[STDIN_FILENO];
    bool quit = false, stdinOpen = true;
    while (!quit) {
        // Built anew each round, since connections come and go while the last list is walked. One
        // accepted in this round is polled from the next.
        std::vector<pollfd> fds{{opt.signalFd, POLLIN, 0}};
        if (control >= 0) fds.push_back({control, POLLIN, 0});
        for (const auto& [fd, _] : pending)
            if (fd != STDIN_FILENO || stdinOpen) fds.push_back({fd, POLLIN, 0});
        // The program idles here until a command, a connection or a signal comes; ending it is
        // the signal's or the "quit" command's job, so this wait has no bound of its own.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        for (const auto& p : fds) {
            if (!p.revents) continue;
            if (p.fd == opt.signalFd) {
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
                    // The entry in `pending` stays, and this flag keeps the closed input out of
                    // the poll, which would otherwise return at once every round.
                    stdinOpen = false;
                    if (opt.exitOnEof) quit = true;
                } else {
                    ::close(p.fd);
                    pending.erase(p.fd);
                }
                continue;
            }
            std::string& acc = pending[p.fd];
            acc.append(buf, size_t(n));
            // One read may hold several commands or part of one: "a\nb\nc" runs a and b and keeps
            // "c" for the next read. A command that sets quit does not stop this loop, so complete
            // lines behind it still run.
            for (size_t nl; (nl = acc.find('\n')) != std::string::npos;) {
                const std::string line = acc.substr(0, nl);
                acc.erase(0, nl + 1);
                if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
                const std::string reply = command(line, &quit);
                WriteAll(p.fd == STDIN_FILENO ? STDOUT_FILENO : p.fd, reply);
            }
            // Checked after the complete lines are taken out, so only an unfinished rest counts
            // towards the limit.
            if (acc.size() > kMaxCommandLine) acc.clear();
        }
    }
    for (const auto& [fd, _] : pending)
        if (fd != STDIN_FILENO) ::close(fd);
    if (control >= 0) {
        ::close(control);
        ::unlink(opt.controlPath.c_str());
    }
    return 0;
}

int ServeSimulator(const std::string& program, const CommonOptions& common, int signalFd,
                   const std::string& endpoints,
                   const std::function<std::string(const std::string&, bool*)>& command) {
    if (!common.faultName.empty()) {
        // The fault takes the same path as a typed command, but with no quit flag: `command` must
        // accept a null pointer here.
        const std::string reply = command("fault " + common.faultName, nullptr);
        if (reply.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "%s: --fault %s: %s", program.c_str(), common.faultName.c_str(),
                         reply.c_str());
            return 2;
        }
    }
    LoopOptions loop;
    loop.program = program;
    // `endpoints` has to end its own last line for "ready" to stand on a line by itself.
    loop.banner = endpoints + "ready\n";
    loop.infoFile = common.infoFile;
    loop.controlPath = common.controlPath;
    loop.exitOnEof = common.exitOnEof;
    loop.signalFd = signalFd;
    return RunControlLoop(loop, command);
}

}  // namespace hv::simcore
