#include "testing/mbsim/rtu_line.h"

#include <algorithm>
#include <chrono>

#include "testing/mbsim/device.h"

namespace hv::mbsim {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::unique_ptr<RtuLine> RtuLine::Open(const std::string& path, std::vector<SimDevice*> devices,
                                       std::string* error) {
    std::unique_ptr<RtuLine> line(new RtuLine());
    line->devices_ = std::move(devices);
    if (!line->port_.Open(path, error)) return nullptr;
    line->thread_ = std::thread([l = line.get()] { l->Loop(); });
    return line;
}

RtuLine::~RtuLine() {
    port_.Stop();
    if (thread_.joinable()) thread_.join();
}

void RtuLine::Send(Bytes bytes) {
    port_.Send(bytes.data(), bytes.size(), byteTimeUs_);
}

void RtuLine::Dispatch(const Bytes& frame) {
    const unsigned baud = port_.LineBaud();
    for (auto* d : devices_) d->SetLineBaud(baud);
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

// Sends the sensor-bus frame of a device that talks sensor bus when its interval has come;
// gives the milliseconds until the next one is due (200 when none is).
int RtuLine::SensorBusTraffic(Clock::time_point& next) {
    unsigned interval = 0;
    for (auto* d : devices_) interval = std::max(interval, d->SensorBusIntervalMs());
    if (interval == 0) return 200;
    const auto now = Clock::now();
    if (now >= next) {
        static const uint8_t kFrame[] = {0x3C, 0x03, 0x06, 0x00, 0x01, 0x00, 0x2A, 0x00, 0x07};
        Bytes f(std::begin(kFrame), std::end(kFrame));
        AppendCrc(f);
        Send(std::move(f));
        next = now + std::chrono::milliseconds(interval);
    }
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
}

void RtuLine::Loop() {
    Bytes buf;
    Clock::time_point lastByte = Clock::now();
    Clock::time_point nextSensorBus = Clock::now();
    uint8_t chunk[512];
    while (!port_.Stopped()) {
        const auto gap = std::chrono::milliseconds(gapMs_.load());
        int waitMs = 200;
        if (buf.empty()) waitMs = std::clamp(SensorBusTraffic(nextSensorBus), 0, 200);
        if (!buf.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastByte + gap -
                                                                                    Clock::now());
            waitMs = int(std::clamp<long long>(left.count(), 0, 200));
        }
        const auto ev = port_.Wait(waitMs);
        if (ev == simcore::PtyPort::Event::Woken) break;
        if (ev == simcore::PtyPort::Event::Readable) {
            const long n = port_.Read(chunk, sizeof chunk);
            if (n > 0) {
                lastByte = Clock::now();
                buf.insert(buf.end(), chunk, chunk + n);
                if (buf.size() > 4096) {  // not a master talking Modbus
                    dropped_ += buf.size();
                    buf.clear();
                }
                Take(buf, false);
            }
        }
        if (!buf.empty() && Clock::now() - lastByte >= gap) Take(buf, true);
    }
}

}  // namespace hv::mbsim
