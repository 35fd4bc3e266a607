// What both switch tools do with their serial port: open it for listening at one line
// setting, take everything that has arrived, send one frame with RTS keyed around it, and the
// hexadecimal text of the traffic log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial/port.h"
#include "tools/switches/common/switch_view.h"

namespace switches {

using Bytes = std::vector<std::uint8_t>;

// The bound of the wait for a sent frame to leave the transmitter (RTS drops then at the
// latest); its error is the port's ERROR_TIMEOUT.
inline constexpr DWORD kSendDrainTimeoutMs = 2000;

// Opens the port (a path or "COMn") at baud with parity, 8 data bits, 1 stop bit, DTR on, RTS
// off, reads that return at once. 0 or the port's error, with *why the reason.
DWORD OpenLine(hv::serial::Port& port, const std::string& name, DWORD baud, BYTE parity,
               std::string* why);
// Moves an open port to another speed (the same framing) and empties its input, so that the
// bytes of the old speed are gone; a closed port is opened as OpenLine does. What was sent
// before keeps going out: the port is not closed under it.
DWORD ChangeLineSpeed(hv::serial::Port& port, const std::string& name, DWORD baud, BYTE parity,
                      std::string* why);
// Every byte waiting (none when the port is closed).
Bytes ReadWaiting(hv::serial::Port& port);
// RTS up, the bytes in one write, RTS down once they have left.
DWORD SendKeyed(hv::serial::Port& port, const Bytes& frame);
// Each byte as two upper-case hexadecimal digits and a space.
std::string HexBytes(const std::uint8_t* data, std::size_t count);
inline std::string HexBytes(const Bytes& b) {
    return HexBytes(b.data(), b.size());
}

// The detection loop of the Click of chkStartDetection: the two start lines, then poll steps
// until *stop is set or *endProgram becomes true, processing window messages between them.
// Listening has no bound of its own: the user ends it with Stop or Close.
void RunDetectionLoop(SwitchView& view, const bool* stop, const bool* endProgram,
                      const std::function<void()>& pollStep);

// The start-up failure text of both tools.
std::string StartupErrorText(DWORD error, const std::string& description);

}  // namespace switches
