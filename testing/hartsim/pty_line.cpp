/*
 * Serves several simulated devices on one serial line from a single thread. Received bytes pass
 * through a frame reader, the first device that a complete frame addresses answers it, and due
 * burst frames go out only while no request is partly received. The port is opened before the
 * thread starts, and stopped before the thread is joined. The byte time is atomic because it can
 * be set while the thread is sending.
 */
#include "testing/hartsim/pty_line.h"

#include <algorithm>
#include <chrono>

#include "testing/hartsim/device.h"

namespace hv::hartsim {

namespace {

using Clock = std::chrono::steady_clock;

// A frame that stops arriving for this long is dropped; the master does not pause inside one.
constexpr auto kFrameGap = std::chrono::milliseconds(250);

}  // namespace

std::unique_ptr<PtyLine> PtyLine::Open(const std::string& path, std::vector<SimDevice*> devices,
                                       std::string* error) {
    std::unique_ptr<PtyLine> line(new PtyLine());
    line->devices_ = std::move(devices);
    if (!line->port_.Open(path, error)) return nullptr;
    // The thread keeps a raw pointer: the object stays at its heap address when the unique_ptr
    // moves to the caller, and the destructor joins the thread before the members go.
    line->thread_ = std::thread([l = line.get()] { l->Loop(); });
    return line;
}

PtyLine::~PtyLine() {
    port_.Stop();
    // After a failed Open there is no thread to join.
    if (thread_.joinable()) thread_.join();
}

void PtyLine::Send(const std::vector<uint8_t>& bytes) {
    port_.Send(bytes.data(), bytes.size(), byteTimeUs_);
}

void PtyLine::Loop() {
    FrameReader reader(true);
    Clock::time_point lastByte = Clock::now();
    std::vector<Clock::time_point> nextBurst(devices_.size(), Clock::now());
    uint8_t buf[512];
    while (!port_.Stopped()) {
        const auto now = Clock::now();
        // The cap lets the loop notice within 200 ms that a device's burst mode was switched on
        // during the wait.
        auto wakeAt = now + std::chrono::milliseconds(200);
        for (size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i]->BurstOn()) wakeAt = std::min(wakeAt, nextBurst[i]);
        if (reader.InFrame()) wakeAt = std::min(wakeAt, lastByte + kFrameGap);
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now);
        const auto ev = port_.Wait(int(std::max<long long>(0, waitMs.count())));
        if (ev == simcore::PtyPort::Event::Woken) break;
        if (ev == simcore::PtyPort::Event::Readable) {
            const long n = port_.Read(buf, sizeof buf);
            if (n > 0) lastByte = Clock::now();
            for (long i = 0; i < n; ++i) {
                auto frame = reader.Feed(buf[i]);
                if (!frame) continue;
                for (auto* dev : devices_) {
                    if (!dev->IsAddressed(*frame)) continue;
                    if (auto reply = dev->Handle(*frame))
                        Send(EncodeReply(*reply, dev->AnswerPreambles()));
                    break;
                }
            }
        }
        // Without the reset, the next request would be taken as the rest of the broken one.
        if (reader.InFrame() && Clock::now() - lastByte >= kFrameGap) reader.Reset();
        if (reader.InFrame()) continue;  // a burst now would collide with the request
        for (size_t i = 0; i < devices_.size(); ++i) {
            if (!devices_[i]->BurstOn()) {
                // While bursts are off the due time follows the clock, so the first burst goes out
                // without waiting an interval.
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
