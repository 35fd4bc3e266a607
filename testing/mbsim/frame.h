// Frame rules shared by the transports: the RTU check sum, the length of a master's request
// from its first bytes, and the block check character of the ASCII gauge frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hv::mbsim {

using Bytes = std::vector<uint8_t>;

uint16_t Crc16(const uint8_t* data, size_t len);
// Appends the check sum, low byte first.
void AppendCrc(Bytes& frame);
// The last two of len bytes are the right check sum of the others.
bool CrcOk(const uint8_t* frame, size_t len);

// The lengths (with check sum) a request may have, judged from the bytes seen so far; empty
// when the function is unknown or too few bytes have come to tell.
std::vector<size_t> RequestLengths(const uint8_t* frame, size_t have);

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kAck = 0x06;
// 0x7F XOR the bytes after STX up to and including ETX; len is the frame without the check.
uint8_t GpuBlockCheck(const uint8_t* frame, size_t len);

// The fixed bytes of the telegram that moves a gauge to Modbus; byte 18 is the selector.
inline constexpr uint8_t kSwitchAddress = 60;
bool IsProtocolSwitch(const uint8_t* frame, size_t len, uint8_t* selector);

std::string HexText(const uint8_t* data, size_t len);
bool ParseHex(const std::string& text, Bytes* out);

}  // namespace hv::mbsim
