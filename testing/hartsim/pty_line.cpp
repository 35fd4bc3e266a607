#include "testing/hartsim/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "testing/hartsim/device.h"

namespace hv::hartsim {

namespace {

using Clock = std::chrono::steady_clock;

// A frame that stops arriving for this long is dropped; the master does not pause inside one.
constexpr auto kFrameGap = std::chrono::milliseconds(250);
// Bound of the wait for the line to take an answer; a master that reads nothing loses it.
constexpr int kWriteTimeoutMs = 1000;

void MakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

std::unique_ptr<PtyLine> PtyLine::Open(const std::string& path, std::vector<SimDevice*> devices,
                                       std::string* error) {
    std::unique_ptr<PtyLine> line(new PtyLine());
    line->devices_ = std::move(devices);
    auto fail = [&](const std::string& what) -> std::unique_ptr<PtyLine> {
        if (error) *error = what + ": " + std::strerror(errno);
        return nullptr;
    };
    if (path.empty()) {
        line->fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (line->fd_ < 0) return fail("posix_openpt");
        if (::grantpt(line->fd_) != 0 || ::unlockpt(line->fd_) != 0) return fail("unlockpt");
        char name[128];
        if (::ptsname_r(line->fd_, name, sizeof name) != 0) return fail("ptsname");
        line->path_ = name;
        line->keepSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (line->keepSlave_ < 0) return fail("open " + line->path_);
        MakeRaw(line->keepSlave_);
    } else {
        line->fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (line->fd_ < 0) return fail("open " + path);
        MakeRaw(line->fd_);
        line->path_ = path;
    }
    ::fcntl(line->fd_, F_SETFL, ::fcntl(line->fd_, F_GETFL) | O_NONBLOCK);
    if (::pipe2(line->wake_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
    line->thread_ = std::thread([l = line.get()] { l->Loop(); });
    return line;
}

PtyLine::~PtyLine() {
    stop_ = true;
    if (wake_[1] >= 0) {
        const char c = 0;
        (void)!::write(wake_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : {fd_, keepSlave_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void PtyLine::Send(const std::vector<uint8_t>& bytes) {
    const unsigned pace = byteTimeUs_;
    size_t done = 0;
    while (done < bytes.size() && !stop_) {
        const size_t chunk = pace ? 1 : bytes.size() - done;
        const ssize_t n = ::write(fd_, bytes.data() + done, chunk);
        if (n > 0) {
            done += size_t(n);
            if (pace) std::this_thread::sleep_for(std::chrono::microseconds(pace));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, kWriteTimeoutMs) <= 0) return;  // nobody reads the line: dropped
    }
}

void PtyLine::Loop() {
    FrameReader reader(true);
    Clock::time_point lastByte = Clock::now();
    std::vector<Clock::time_point> nextBurst(devices_.size(), Clock::now());
    uint8_t buf[512];
    while (!stop_) {
        const auto now = Clock::now();
        auto wakeAt = now + std::chrono::milliseconds(200);
        for (size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i]->BurstOn()) wakeAt = std::min(wakeAt, nextBurst[i]);
        if (reader.InFrame()) wakeAt = std::min(wakeAt, lastByte + kFrameGap);
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now);
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int rc = ::poll(p, 2, int(std::max<long long>(0, waitMs.count())));
        if (stop_) break;
        if (rc > 0 && (p[0].revents & POLLIN)) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) lastByte = Clock::now();
            for (ssize_t i = 0; i < n; ++i) {
                auto frame = reader.Feed(buf[i]);
                if (!frame) continue;
                for (auto* dev : devices_) {
                    if (!dev->IsAddressed(*frame)) continue;
                    if (auto reply = dev->Handle(*frame))
                        Send(EncodeReply(*reply, dev->AnswerPreambles()));
                    break;
                }
            }
            if (n < 0 && errno == EIO) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (rc > 0 && (p[0].revents & (POLLHUP | POLLERR))) {
            // No slave is open on a tty path given to us: wait for the master to come.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (reader.InFrame() && Clock::now() - lastByte >= kFrameGap) reader.Reset();
        if (reader.InFrame()) continue;  // a burst now would collide with the request
        for (size_t i = 0; i < devices_.size(); ++i) {
            if (!devices_[i]->BurstOn()) {
                nextBurst[i] = Clock::now();
                continue;
            }
            if (Clock::now() < nextBurst[i]) continue;
            if (auto burst = devices_[i]->NextBurst())
                Send(EncodeReply(*burst, devices_[i]->AnswerPreambles()));
            nextBurst[i] = Clock::now() + std::chrono::milliseconds(devices_[i]->BurstIntervalMs());
        }
    }
}

}  // namespace hv::hartsim
