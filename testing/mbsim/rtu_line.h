// The serial side: the simulated devices on a Modbus RTU line reached through a
// pseudo-terminal (or any tty path). One thread collects the master's bytes into frames,
// by the request's length where the function tells it and by the silent interval otherwise,
// and sends the addressed device's answer. Gauge frames (STX ... ETX check) are taken while a
// device is in the ASCII gauge mode. A device that talks sensor bus sends its frames on the
// line until it is switched.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/mbsim/frame.h"
#include "testing/simcore/pty_port.h"

namespace hv::mbsim {

class SimDevice;

class RtuLine {
public:
    // Empty path: a new pseudo-terminal whose slave path Path() gives to the master.
    static std::unique_ptr<RtuLine> Open(const std::string& path, std::vector<SimDevice*> devices,
                                         std::string* error);
    ~RtuLine();
    RtuLine(const RtuLine&) = delete;
    RtuLine& operator=(const RtuLine&) = delete;

    const std::string& Path() const { return port_.Path(); }
    void SetByteTimeUs(unsigned us) { byteTimeUs_ = us; }
    // Bytes without a silence this long belong to one frame (default 50 ms).
    void SetGapMs(unsigned ms) { gapMs_ = ms; }
    // Bytes dropped as noise or broken frames.
    size_t Dropped() const { return dropped_; }
    void ClearDropped() { dropped_ = 0; }

private:
    RtuLine() = default;
    void Loop();
    // Takes complete frames from the front of buf; flush: the silent interval has passed.
    void Take(Bytes& buf, bool flush);
    void Dispatch(const Bytes& frame);
    void DispatchGpu(const Bytes& frame);
    void Send(Bytes bytes);
    int SensorBusTraffic(std::chrono::steady_clock::time_point& next);

    simcore::PtyPort port_;
    std::vector<SimDevice*> devices_;  // owned by the simulator, outlive the line
    std::atomic<unsigned> byteTimeUs_{0}, gapMs_{50};
    std::atomic<size_t> dropped_{0};
    std::thread thread_;
};

}  // namespace hv::mbsim
