// gdx's start as its user sees it: from the start of the program to its main window with the
// device list, in a staged root with the demonstration's world (scripts/demo-setup.sh: the
// simulated devices on both lines, both servers' channels on them, the devices in gdx's list),
// against a bare Qt program showing a main window with a tree of as many devices, in turns.
// gdx runs unattended (DEMO_SECONDS): at the first tick of its 100 ms timer after the main
// window shows, it takes the device list from the explorer and prints its first
// "demonstration:" line; the bare window, as large as gdx's, answers at a tick of the same timer
// once it has painted. Printed: gdx's time over the bare window's, and gdx's time over its goal,
// the specified pauses (one after each server's channel opens) plus half a second; and over the
// goal with every pause the servers must make on the way: the pause before the HART port that
// start-up switches on opens again, and for each HART exchange (counted in the simulated
// transmitters' histories) the line wait's quiet read and the pre-send delay. Exchanges made
// while gdx waits out the channels' pauses are counted as well, so that goal is a little
// generous.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "linkhub/server_table.h"
#include "testing/paired.h"
#include "testing/root.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kDevices = 6;  // the demonstration's list
constexpr int kServers = 2;  // loopgate and busgate, one channel each
constexpr double kGoalSlackSeconds = 0.5;
// The serial port's pause before it opens, and a HART exchange's pauses at 1200 baud: the quiet
// read of 7 bytes at 11000 / baud whole ms each plus 15 ms, and the pre-send delay.
constexpr double kPortOpenPauseSeconds = 0.5;
constexpr double kHartExchangePausesSeconds = (7 * (11000 / 1200) + 15 + 20) / 1000.0;
// Bounds: a start that shows nothing by then failed; the servers gdx started end a few
// seconds after it (loopgate's shutdown pauses are 5.5 s); the world's set-up stages the root
// and has both servers identify their devices once.
constexpr auto kReadyBound = std::chrono::seconds(60);
constexpr auto kServersEndBound = std::chrono::seconds(30);
constexpr auto kWorldBound = std::chrono::seconds(180);

// A child with its standard output on a pipe (and its input on another, when asked).
struct Child {
    pid_t pid = -1;
    int out = -1;
    int in = -1;
};

Child Spawn(const std::vector<std::string>& argv, bool withInput) {
    int o[2], i[2] = {-1, -1};
    if (::pipe2(o, O_CLOEXEC) != 0) return {};
    if (withInput && ::pipe2(i, O_CLOEXEC) != 0) {
        ::close(o[0]);
        ::close(o[1]);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(o[1], 1);
        if (withInput) ::dup2(i[0], 0);
        ::close_range(3, ~0U, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(o[1]);
    if (withInput) ::close(i[0]);
    if (pid < 0) {
        ::close(o[0]);
        if (withInput) ::close(i[1]);
        return {};
    }
    return {pid, o[0], withInput ? i[1] : -1};
}

// Reads the child's output until a line starts with one of the prefixes, within the bound;
// false at its end or the bound.
bool WaitForLine(const Child& c, const std::vector<std::string>& prefixes,
                 std::chrono::seconds bound, std::string* found) {
    const auto until = Clock::now() + bound;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{c.out, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) continue;
        char ch = 0;
        const ssize_t r = ::read(c.out, &ch, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        if (ch != '\n') {
            line += ch;
            continue;
        }
        for (const auto& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) {
                if (found) *found = line;
                return true;
            }
        line.clear();
    }
}

void End(Child& c, int sig) {
    if (c.in >= 0) ::close(c.in);
    if (c.pid > 0) {
        if (sig) ::kill(c.pid, sig);
        ::waitpid(c.pid, nullptr, 0);
    }
    if (c.out >= 0) ::close(c.out);
    c = Child{};
}

// True once no server of the root runs any more (within kServersEndBound).
bool ServersEnded() {
    // Started by the root's registration: from the root's program folder, or the build's
    // that it links to.
    const std::string bins[] = {(hv::testing::Root() / "bin").string() + "/",
                                (hv::testing::BuildDir() / "bin").string() + "/"};
    const auto until = Clock::now() + kServersEndBound;
    for (;;) {
        bool running = false;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            std::ifstream f(e.path() / "cmdline");
            std::string argv0;
            if (!std::getline(f, argv0, '\0')) continue;
            for (const auto& bin : bins)
                if (argv0 == bin + "loopgate" || argv0 == bin + "busgate") running = true;
        }
        if (!running) return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The simulated transmitters' control socket (the world's set-up names it).
std::string g_hartControl;

// One control command's answer, up to its "ok" or "error" line; empty when there is none.
std::string Control(const std::string& command) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (fd < 0 || g_hartControl.size() >= sizeof a.sun_path) {
        if (fd >= 0) ::close(fd);
        return {};
    }
    std::memcpy(a.sun_path, g_hartControl.c_str(), g_hartControl.size() + 1);
    std::string reply;
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string line = command + "\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            reply.append(buf, size_t(n));
            const size_t last = reply.rfind('\n', reply.size() - 2);
            const std::string tail = reply.substr(last == std::string::npos ? 0 : last + 1);
            if (reply.back() == '\n' && (tail.rfind("ok", 0) == 0 || tail.rfind("error", 0) == 0))
                break;
        }
    }
    ::close(fd);
    return reply;
}

// HART exchanges since the last call, over every simulated transmitter; -1 when unknown.
int HartExchanges() {
    int total = 0;
    for (int dev = 0;; ++dev) {
        const std::string prefix = "dev " + std::to_string(dev) + " ";
        const std::string reply = Control(prefix + "history 1");
        const size_t ok = reply.rfind("ok ");
        if (ok == std::string::npos) return dev == 0 ? -1 : total;
        total += std::atoi(reply.c_str() + ok + 3);
        Control(prefix + "clearhistory");
    }
}

std::vector<double> g_pausedGoals;  // each gdx run's goal with the servers' pauses
// Resident memory at ready of each gdx run and each bare window's, in kB.
std::vector<double> g_gdxRss, g_bareRss;

// The resident memory of a process in kB, 0 when unknown.
double RssKb(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string l; std::getline(status, l);)
        if (l.rfind("VmRSS:", 0) == 0) return std::atof(l.c_str() + 6);
    return 0;
}

double GdxReady() {
    HartExchanges();
    ::setenv("DEMO_SECONDS", "600", 1);
    const auto start = Clock::now();
    Child gdx = Spawn({(hv::testing::Root() / "bin" / "gdx").string()}, false);
    std::string line;
    const bool ready = gdx.pid > 0 && WaitForLine(gdx, {"demonstration:"}, kReadyBound, &line) &&
                       line.find("no device") == std::string::npos;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (ready) g_gdxRss.push_back(RssKb(std::to_string(gdx.pid)));
    const int exchanges = HartExchanges();
    End(gdx, SIGTERM);
    ::unsetenv("DEMO_SECONDS");
    if (ready && exchanges >= 0)
        g_pausedGoals.push_back(kServers * hv::linkhub::ServerTable::kChannelOpenDelayMs / 1000.0 +
                                kPortOpenPauseSeconds + exchanges * kHartExchangePausesSeconds +
                                kGoalSlackSeconds);
    if (!ready)
        std::fprintf(stderr, "gdx showed no device list within its bound: %s\n", line.c_str());
    return ready && ServersEnded() ? seconds : -1;
}

double BareReady() {
    const auto start = Clock::now();
    Child bare = Spawn({"/proc/self/exe", "--bare"}, false);
    std::string line;
    const bool ready = bare.pid > 0 && WaitForLine(bare, {"ready"}, kReadyBound, &line);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (ready) g_bareRss.push_back(std::atof(line.c_str() + sizeof("ready")));
    End(bare, 0);
    return ready ? seconds : -1;
}

double MedianOf(std::vector<double> v) {
    return v.empty() ? 0 : hv::testing::Summarize(std::move(v)).median;
}

// Notes the first paint of the widget it watches.
class PaintSeen : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(o, e);
    }
};

int Bare(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    auto* tree = new QTreeWidget;
    auto* top = new QTreeWidgetItem(tree, QStringList{"Devices"});
    for (int k = 1; k <= kDevices; ++k)
        new QTreeWidgetItem(top, QStringList{QString("Tank%1").arg(k)});
    tree->expandAll();
    w.setCentralWidget(tree);
    // As gdx's main window at ready: it fills the screen (maximised at the first start, at the
    // place that left later) and has painted.
    PaintSeen seen;
    tree->viewport()->installEventFilter(&seen);
    w.showMaximized();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!w.isVisible() || !seen.painted) return;
        // Its own resident memory: it is gone once its reader looks.
        std::printf("ready %.0f\n", RssKb("self"));
        std::fflush(stdout);
        app.quit();
    });
    tick.start(100);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return Bare(argc, argv);
    hv::testing::UseBuildDirOfProgram();
    if (!std::getenv("HV_SOURCE_DIR")) ::setenv("HV_SOURCE_DIR", HV_BENCH_SOURCE_DIR, 1);
    hv::testing::MakeRoot();
    // The world lives while its shell waits for its input to end.
    const std::string script =
        "set -euo pipefail; cd \"$0\"; source scripts/demo-setup.sh "
        "\"$1\" >&2; echo \"world-ready $DEMO_HART_CONTROL\"; read -r _ || true";
    Child world = Spawn({"/bin/bash", "-c", script, hv::testing::SourceDir().string(),
                         hv::testing::BuildDir().string()},
                        true);
    int rc = 0;
    std::string ready;
    if (world.pid <= 0 || !WaitForLine(world, {"world-ready"}, kWorldBound, &ready)) {
        std::printf("paired gdx_ready failed (the demonstration's world could not be set up)\n");
        rc = 1;
    } else {
        g_hartControl = ready.substr(std::min(ready.size(), sizeof("world-ready")));
        // Once each first, so that no side pays for cold files.
        const bool warm = GdxReady() > 0 && BareReady() > 0;
        g_pausedGoals.clear();
        g_gdxRss.clear();
        g_bareRss.clear();
        std::vector<double> gdxTimes;
        const auto gdx = [&] {
            const double s = warm ? GdxReady() : -1;
            if (s > 0) gdxTimes.push_back(s);
            return s;
        };
        const hv::testing::PairedRatio r = hv::testing::Pair(kRounds, gdx, BareReady);
        hv::testing::PrintPaired("gdx_ready", "gdx's start to its device list over a bare window's",
                                 r);
        const double goal =
            kServers * hv::linkhub::ServerTable::kChannelOpenDelayMs / 1000.0 + kGoalSlackSeconds;
        std::vector<double> overGoal;
        for (double s : gdxTimes) overGoal.push_back(s / goal);
        hv::testing::PairedRatio g = hv::testing::Summarize(std::move(overGoal));
        g.failed = r.failed;
        char over[200];
        std::snprintf(over, sizeof over,
                      "gdx's start (median %.2f s) over the servers' channel pauses plus 0.5 s "
                      "(%.2f s; goal <= 1)",
                      MedianOf(gdxTimes), goal);
        hv::testing::PrintPaired("gdx_ready_over_goal", over, g);
        std::vector<double> overPaused;
        double goals = 0;
        for (size_t k = 0; k < std::min(gdxTimes.size(), g_pausedGoals.size()); ++k) {
            overPaused.push_back(gdxTimes[k] / g_pausedGoals[k]);
            goals += g_pausedGoals[k];
        }
        hv::testing::PairedRatio p = hv::testing::Summarize(std::move(overPaused));
        p.failed = r.failed || p.ratios.empty();
        char what[200];
        std::snprintf(what, sizeof what,
                      "gdx's start (median %.2f s) over the goal with the servers' exchange "
                      "pauses (mean %.2f s; goal <= 1)",
                      MedianOf(gdxTimes), p.ratios.empty() ? 0.0 : goals / double(p.ratios.size()));
        hv::testing::PrintPaired("gdx_ready_vs_goal_with_pauses", what, p);
        std::vector<double> rss;
        for (size_t k = 0; k < std::min(g_gdxRss.size(), g_bareRss.size()); ++k)
            if (g_bareRss[k] > 0) rss.push_back(g_gdxRss[k] / g_bareRss[k]);
        hv::testing::PairedRatio m = hv::testing::Summarize(rss);
        m.failed = r.failed || rss.empty();
        char mem[200];
        std::snprintf(mem, sizeof mem,
                      "gdx's resident memory at ready (median %.1f MB) over a bare window's "
                      "(median %.1f MB)",
                      MedianOf(g_gdxRss) / 1024, MedianOf(g_bareRss) / 1024);
        hv::testing::PrintPaired("gdx_rss_at_ready", mem, m);
        rc = r.failed ? 1 : 0;
    }
    End(world, 0);
    hv::testing::RemoveRoot();
    return rc;
}
