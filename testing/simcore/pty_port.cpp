#include "testing/simcore/pty_port.h"

#include "testing/simcore/line_speed.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace hv::simcore {

namespace {

void MakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

PtyPort::~PtyPort() {
    for (int fd : {fd_, keepSlave_})
        if (fd >= 0) ::close(fd);
}

bool PtyPort::Open(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    if (path.empty()) {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return fail("posix_openpt");
        if (::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) return fail("unlockpt");
        char name[128];
        if (::ptsname_r(fd_, name, sizeof name) != 0) return fail("ptsname");
        path_ = name;
        keepSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keepSlave_ < 0) return fail("open " + path_);
        MakeRaw(keepSlave_);
    } else {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return fail("open " + path);
        MakeRaw(fd_);
        path_ = path;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return wake_.Open(error);
}

PtyPort::Event PtyPort::Wait(int timeoutMs) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_.ReadFd(), POLLIN, 0}};
    const int rc = ::poll(p, 2, timeoutMs < 0 ? 0 : timeoutMs);
    if (stop_) return Event::Woken;
    if (rc > 0 && (p[0].revents & POLLIN)) return Event::Readable;
    if (rc > 0 && (p[0].revents & (POLLHUP | POLLERR))) {
        // No slave is open on a tty path given to us: wait for the master to come.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Event::Hangup;
    }
    return Event::Timeout;
}

long PtyPort::Read(uint8_t* buf, size_t size) {
    const ssize_t n = ::read(fd_, buf, size);
    // EIO: the master side has no slave open just now; do not spin on it.
    if (n < 0 && errno == EIO) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return long(n);
}

void PtyPort::Send(const uint8_t* data, size_t len, unsigned paceUs) {
    using Clock = std::chrono::steady_clock;
    const std::chrono::microseconds pace{paceUs};
    // Each byte is due one byte time after the one before it, counted from the first: a sleep
    // that wakes late is made up by the next, so the answer takes its line time and no more.
    // After a longer stall the line goes on from the present rather than bursting.
    auto due = Clock::now();
    size_t done = 0;
    while (done < len && !stop_) {
        const size_t chunk = paceUs ? 1 : len - done;
        const ssize_t n = ::write(fd_, data + done, chunk);
        if (n > 0) {
            done += size_t(n);
            if (paceUs) {
                due += pace;
                const auto now = Clock::now();
                if (now > due + pace) due = now;
                std::this_thread::sleep_until(due);
            }
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, kSendTimeoutMs) <= 0) return;  // nobody reads the line: dropped
    }
}

unsigned PtyPort::LineBaud() const {
    // A pty master's termios calls reach the slave's settings, which the master program set.
    return LineSpeed(fd_);
}

void PtyPort::Stop() {
    stop_ = true;
    wake_.Wake();
}

}  // namespace hv::simcore
