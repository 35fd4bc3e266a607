// The serial side: the simulated devices on a HART line reached through a pseudo-terminal
// (or any tty path). One thread reads the master's requests, answers them, and sends the
// burst frames of devices in burst mode in the gaps.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "testing/simcore/pty_port.h"

namespace hv::hartsim {

class SimDevice;

class PtyLine {
public:
    // Empty path: a new pseudo-terminal whose slave path Path() gives to the master. Else the
    // tty at that path is opened and used as the line. Nullptr with *error when it fails.
    static std::unique_ptr<PtyLine> Open(const std::string& path, std::vector<SimDevice*> devices,
                                         std::string* error);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& Path() const { return port_.Path(); }
    // Pacing of the answers: microseconds per byte (0: as fast as the pty takes them; 1200
    // baud with 11 bits per byte is about 9167).
    void SetByteTimeUs(unsigned us) { byteTimeUs_ = us; }

private:
    PtyLine() = default;
    void Loop();
    void Send(const std::vector<uint8_t>& bytes);

    simcore::PtyPort port_;
    std::vector<SimDevice*> devices_;  // owned by the simulator, outlive the line
    std::atomic<unsigned> byteTimeUs_{0};
    std::thread thread_;
};

}  // namespace hv::hartsim
