// The hartsim program as a child process: its endpoints read from its standard output up to
// "ready", control commands written to its standard input. Used by tests and benchmarks of the
// programs that talk to the simulated transmitter.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hv::hartsim {

// The rate of the channels that tests point at the simulator: it answers as fast as the
// pseudo-terminal takes bytes, and a fast rate keeps the channel's line waits (the listen
// before each request, the per-byte time-outs) short. Tests of line timing set their own.
inline constexpr long kTestLineBaud = 38400;

class SimProcess {
public:
    // Starts program with args; with waitReady, reads the endpoints up to "ready".
    SimProcess(const std::string& program, std::vector<std::string> args, bool waitReady = true) {
        int in[2], out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        args.insert(args.begin(), program);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that dies (a sanitizer's abort) takes its simulator along: left running,
            // it would hold the test's output open and ctest would wait for its time-out.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // Neither the test's terminals nor another simulator's pipes: a simulator whose
            // input another one holds open would never see its end.
            ::close_range(3, ~0U, 0);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (!waitReady) return;
        for (;;) {
            const std::string l = Line(20000);
            if (l == "ready" || l.empty() || l[0] == '<') {
                ready_ = l == "ready";
                break;
            }
            std::istringstream words(l);
            std::string kind, host;
            words >> kind;
            if (kind == "pty") words >> pty_;
            if (kind == "tcp") words >> host >> tcp_;
            if (kind == "udp") words >> host >> udp_;
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { Stop(); }

    bool Ready() const { return ready_; }
    const std::string& Pty() const { return pty_; }
    int TcpPort() const { return tcp_; }
    int UdpPort() const { return udp_; }

    // Ends the program (SIGTERM) and waits for it at most 10 s, then kills it.
    void Stop() {
        CloseInput();
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            if (Wait(10000) < 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                exited_ = true;
            }
        }
    }
    void CloseInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    void Send(const std::string& cmd) {
        const std::string l = cmd + "\n";
        if (in_ >= 0) (void)!::write(in_, l.data(), l.size());
    }
    // Runs a control command; the lines of its answer up to and with the "ok"/"error" one.
    std::string Command(const std::string& cmd) {
        Send(cmd);
        std::string all;
        for (;;) {
            const std::string line = Line(20000);
            all += line + "\n";
            if (line.rfind("ok", 0) == 0 || line.rfind("error", 0) == 0 || line.empty() ||
                line[0] == '<')
                return all;
        }
    }
    // The next line of standard output; "<timeout>" or "<eof>" when there is none.
    std::string Line(int timeoutMs = 10000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (out_ < 0 || left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return "<timeout>";
            char c[512];
            const ssize_t n = ::read(out_, c, sizeof c);
            if (n <= 0) return "<eof>";
            buf_.append(c, size_t(n));
        }
    }
    // Exit status (128 + signal when killed), or -1 when it did not end within timeoutMs.
    int Wait(int timeoutMs) {
        if (pid_ <= 0) return -1;
        for (int waited = 0;; waited += 20) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            if (exited_) return status_;
            if (waited >= timeoutMs) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool ready_ = false, exited_ = false;
    int status_ = -1;
    std::string pty_;
    int tcp_ = -1, udp_ = -1;
    std::string buf_;
};

}  // namespace hv::hartsim
