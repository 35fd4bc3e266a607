// A child process for tests of what another process does to a server: it runs a body, hands
// its number to the parent and keeps what it opened (sockets, connections) until it is killed.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace hv::testing {

class ForkedPeer {
public:
    explicit ForkedPeer(const std::function<long()>& body) {
        int p[2];
        if (::pipe(p) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(p[0]);
            const long n = body();
            (void)!::write(p[1], &n, sizeof n);
            ::pause();
            ::_exit(0);
        }
        ::close(p[1]);
        out_ = p[0];
    }
    ~ForkedPeer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    ForkedPeer(const ForkedPeer&) = delete;
    ForkedPeer& operator=(const ForkedPeer&) = delete;

    pid_t pid() const { return pid_; }
    // The body's number, within the bound; -1 without one.
    long Result(int ms) {
        long n = -1;
        pollfd p{out_, POLLIN, 0};
        if (out_ < 0 || ::poll(&p, 1, ms) <= 0 || ::read(out_, &n, sizeof n) != sizeof n) return -1;
        return n;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace hv::testing
