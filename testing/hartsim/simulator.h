// The simulated transmitter as a whole: its devices, the pseudo-terminal line and the
// HART-IP endpoints, and the text commands that steer it (from the program's standard input,
// its control socket, or a test).
//
// Control commands, one a line; "dev N" anywhere picks the device (default 0). Each answer
// ends with a line "ok ..." or "error <reason>".
//   status                         identity, address, burst, fault, clock
//   fault <mode> [code N] [count N] [cmd N] [after N]
//                                  mode: none silent busy code badcheck cut noise wrongseq
//                                  sameseq badversion; count: answers it applies to; cmd: only that
//                                  command; after: N requests (of cmd) answered first, then the
//                                  fault applies to every command
//   burst on|off                   writeprotect on|off
//   publish on|off                 HART-IP: send burst frames to the sessions
//   get hreg|ireg <reg> [count]    raw 16-bit registers
//   set hreg|ireg <reg> <word>...
//   value hreg|ireg <reg|identifier>           the register in its data type
//   setvalue hreg|ireg <reg|identifier> <number>
//   variable <code>                a device variable now (0 level, 1 distance, 2 temperature,
//                                  3 amplitude)
//   freeze <seconds> | run         stop or restart the simulated clock
//   ramp <min m> <max m> <period s>
//   address <polling address>      tag <text>
//   history [n]                    the last requests: "<command> <hex payload> [-]", where
//                                  "-" marks a request that got no answer
//   clearhistory                   endpoints                 quit
//   reset                          every device as it started (registers, curve, statuses,
//                                  fault, clock, requests seen) and publishing as started
//   search found|fail|running      how the next false-echo searches end
//   atc                            the threshold curve in use
//   atc normal|packed              the curve registers' encoding from now on
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/hartsim/device.h"
#include "testing/hartsim/hartip_server.h"
#include "testing/hartsim/pty_line.h"

namespace hv::hartsim {

struct SimOptions {
    std::vector<DeviceConfig> devices;  // empty: one default device
    bool pty = true;
    std::string ptyPath;  // empty: a new pseudo-terminal
    bool hartip = true;
    HipOptions hip;
    unsigned byteTimeUs = 0;
};

class Simulator {
public:
    static std::unique_ptr<Simulator> Start(const SimOptions& opt, std::string* error);
    ~Simulator();

    size_t DeviceCount() const { return devices_.size(); }
    SimDevice& Device(size_t i = 0) { return *devices_.at(i); }
    std::string PtyPath() const { return line_ ? line_->Path() : std::string(); }
    int TcpPort() const { return hip_ ? hip_->TcpPort() : -1; }
    int UdpPort() const { return hip_ ? hip_->UdpPort() : -1; }
    HipStats HartIpStats() const { return hip_ ? hip_->Stats() : HipStats{}; }
    void SetPublish(bool on) {
        if (hip_) hip_->SetPublish(on);
    }
    // "pty <path>", "tcp 127.0.0.1 <port>", "udp 127.0.0.1 <port>", one a line.
    std::string Endpoints() const;

    // Runs one control command; *quit is set by "quit".
    std::string Control(const std::string& line, bool* quit = nullptr);

private:
    Simulator() = default;
    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::unique_ptr<PtyLine> line_;
    std::unique_ptr<HipServer> hip_;
    bool publishAtStart_ = false;
};

// Parses "key=value,key=value" into a device config: type, ini, address, id, mfr, code,
// revision, tag, preambles, burst-ms, variables, level-min, level-max, period, wireless. Without
// a revision a device answers its family's at its description's version.
bool ParseDeviceSpec(const std::string& spec, DeviceConfig* cfg, std::string* error);

}  // namespace hv::hartsim
