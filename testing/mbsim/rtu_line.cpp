#include "testing/mbsim/rtu_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "testing/mbsim/device.h"

namespace hv::mbsim {

namespace {

using Clock = std::chrono::steady_clock;

// Bound of the wait for the line to take an answer; a master that reads nothing loses it.
constexpr int kWriteTimeoutMs = 1000;

void MakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

std::unique_ptr<RtuLine> RtuLine::Open(const std::string& path, std::vector<SimDevice*> devices,
                                       std::string* error) {
    std::unique_ptr<RtuLine> line(new RtuLine());
    line->devices_ = std::move(devices);
    auto fail = [&](const std::string& what) -> std::unique_ptr<RtuLine> {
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

RtuLine::~RtuLine() {
    stop_ = true;
    if (wake_[1] >= 0) {
        const char c = 0;
        (void)!::write(wake_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : {fd_, keepSlave_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void RtuLine::Send(Bytes bytes) {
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

void RtuLine::Dispatch(const Bytes& frame) {
    uint8_t selector = 0;
    if (IsProtocolSwitch(frame.data(), frame.size(), &selector)) {
        for (auto* d : devices_) d->ProtocolSwitch(selector);
        return;
    }
    const Bytes body(frame.begin(), frame.end() - 2);
    if (body[0] == 0) {  // a broadcast reaches every device and is not answered
        for (auto* d : devices_) d->Handle(body, Transport::Rtu);
        return;
    }
    for (auto* d : devices_) {
        if (!d->Takes(body[0])) continue;
        auto a = d->Handle(body, Transport::Rtu);
        if (!a) return;
        Bytes out = a->frame;
        AppendCrc(out);
        switch (a->shape) {
            case Fault::BadCrc:
                out[out.size() - 2] ^= 0x5A;
                break;
            case Fault::Cut:
                out.resize(std::max<size_t>(1, out.size() / 2));
                break;
            case Fault::Noise:
                out.insert(out.begin(), {0xFF, 0x00, 0x55});
                break;
            default:
                break;
        }
        Send(std::move(out));
        return;
    }
}

void RtuLine::DispatchGpu(const Bytes& frame) {
    for (auto* d : devices_)
        if (auto a = d->HandleGpu(frame)) {
            Send(a->frame);
            return;
        }
}

void RtuLine::Take(Bytes& buf, bool flush) {
    bool gpu = false;
    for (auto* d : devices_) gpu = gpu || d->GpuMode();
    while (!buf.empty()) {
        bool taken = false;
        for (size_t len : RequestLengths(buf.data(), buf.size())) {
            if (len <= buf.size() && CrcOk(buf.data(), len)) {
                const Bytes frame(buf.begin(), buf.begin() + long(len));
                buf.erase(buf.begin(), buf.begin() + long(len));
                Dispatch(frame);
                taken = true;
                break;
            }
        }
        if (taken) continue;
        if (gpu && buf[0] == kStx) {
            // STX, up to three address digits, six record bytes, ETX and its check.
            for (size_t k = 7; k <= 10 && k + 1 < buf.size(); ++k) {
                if (buf[k] != kEtx || GpuBlockCheck(buf.data(), k + 1) != buf[k + 1]) continue;
                const Bytes frame(buf.begin(), buf.begin() + long(k) + 2);
                buf.erase(buf.begin(), buf.begin() + long(k) + 2);
                DispatchGpu(frame);
                taken = true;
                break;
            }
            if (taken) continue;
        }
        if (!flush) return;  // more may come, or the silent interval ends the frame
        // The silence ended it: an unknown function still gets its exception, anything else
        // is noise.
        if (RequestLengths(buf.data(), buf.size()).empty() && buf.size() >= 4 &&
            CrcOk(buf.data(), buf.size())) {
            const Bytes frame = buf;
            buf.clear();
            Dispatch(frame);
            return;
        }
        dropped_ += buf.size();
        buf.clear();
    }
}

void RtuLine::Loop() {
    Bytes buf;
    Clock::time_point lastByte = Clock::now();
    uint8_t chunk[512];
    while (!stop_) {
        const auto gap = std::chrono::milliseconds(gapMs_.load());
        int waitMs = 200;
        if (!buf.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastByte + gap -
                                                                                    Clock::now());
            waitMs = int(std::clamp<long long>(left.count(), 0, 200));
        }
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int rc = ::poll(p, 2, waitMs);
        if (stop_) break;
        if (rc > 0 && (p[0].revents & POLLIN)) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                lastByte = Clock::now();
                buf.insert(buf.end(), chunk, chunk + n);
                if (buf.size() > 4096) {  // not a master talking Modbus
                    dropped_ += buf.size();
                    buf.clear();
                }
                Take(buf, false);
            }
            if (n < 0 && errno == EIO) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (rc > 0 && (p[0].revents & (POLLHUP | POLLERR))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!buf.empty() && Clock::now() - lastByte >= gap) Take(buf, true);
    }
}

}  // namespace hv::mbsim
