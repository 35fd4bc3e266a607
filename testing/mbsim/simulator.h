// The simulated Modbus devices as a whole: the devices, the RTU line on a pseudo-terminal and
// the Modbus TCP endpoints, and the text commands that steer them (from the program's
// standard input, its control socket, or a test).
//
// Control commands, one a line; "dev N" anywhere picks the device (default 0). Each answer
// ends with a line "ok ..." or "error <reason>".
//   status                        address, identity, mode, fault, program, clock
//   fault <mode> [code N] [count N] [fc N] [after N]
//                                 mode: none silent busy code badcrc cut noise wrongaddr
//                                 wrongtid; count: answers it applies to; fc: only that
//                                 function; after: N requests (of fc) answered first, then
//                                 the fault applies to every function
//   get hreg|ireg|di <reg> [count]     raw 16-bit registers (di: 0 or 1)
//   set hreg|ireg|di <reg> <word>...
//   value hreg|ireg <reg|identifier>   the register in its data type
//   setvalue hreg|ireg <reg|identifier> <number>
//   freeze <seconds> | run        stop or restart the simulated clock
//   ramp <min m> <max m> <period s>
//   address <1-247>   unitid <n>   gpu on|off   password require|accept
//   restartsilence <seconds>      how long the device answers nothing after a restart
//   program [ack on|off | busy <ms> | error <code>]
//   history [n]                   the last requests: "<rtu|tcp|udp|gpu> <hex> [-]", where
//                                 "-" marks a request that got no answer
//   clearhistory   endpoints   quit
//   reset                         every device as it started (registers, identity, modes,
//                                 program, fault, clock, requests seen) and the line's count
//                                 of dropped bytes
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/mbsim/device.h"
#include "testing/mbsim/rtu_line.h"
#include "testing/mbsim/tcp_server.h"

namespace hv::mbsim {

struct SimOptions {
    std::vector<DeviceConfig> devices;  // empty: one default device
    bool pty = true;
    std::string ptyPath;  // empty: a new pseudo-terminal
    int tcpPort = 0;      // 0: any free one; -1: none
    int udpPort = 0;
    unsigned byteTimeUs = 0;
    unsigned gapMs = 50;
};

class Simulator {
public:
    static std::unique_ptr<Simulator> Start(const SimOptions& opt, std::string* error);
    ~Simulator();

    size_t DeviceCount() const { return devices_.size(); }
    SimDevice& Device(size_t i = 0) { return *devices_.at(i); }
    std::string PtyPath() const { return line_ ? line_->Path() : std::string(); }
    int TcpPort() const { return net_ ? net_->TcpPort() : -1; }
    int UdpPort() const { return net_ ? net_->UdpPort() : -1; }
    // "pty <path>", "tcp 127.0.0.1 <port>", "udp 127.0.0.1 <port>", one a line.
    std::string Endpoints() const;

    // Runs one control command; *quit is set by "quit".
    std::string Control(const std::string& line, bool* quit = nullptr);

private:
    Simulator() = default;
    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::unique_ptr<RtuLine> line_;
    std::unique_ptr<TcpServer> net_;
};

// Parses "key=value,key=value" into a device config: type, ini, address, unitid, slavetype,
// cfgcode, version ("2A0"), short (13-byte slave id), strict, gpu, password, pwreg,
// level-min, level-max, period.
bool ParseDeviceSpec(const std::string& spec, DeviceConfig* cfg, std::string* error);
// "2A0" into the three version bytes; false when malformed.
bool ParseVersion(const std::string& text, DeviceConfig* cfg);

}  // namespace hv::mbsim
