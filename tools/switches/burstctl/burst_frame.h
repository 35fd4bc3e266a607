// The HART frames burstctl reads and writes: the long address of a bursting transmitter in a
// received frame, the command 109 frame that switches its burst mode off, and the line that
// names the device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace burstctl {

// The low 6 bits of the first address byte, the device type, the three device-id bytes.
using DeviceAddress = std::array<std::uint8_t, 5>;

struct FrameAddress {
    bool found = false;  // the frame starts with 0xFF and holds delimiter and five address bytes
    bool burst = false;  // bit 6 of the first address byte
    DeviceAddress address{};  // first byte already masked to its low 6 bits
};

// The address of a received frame (preambles, delimiter, five address bytes, ...).
FrameAddress AnalyseFrame(const std::uint8_t* frame, std::size_t count);

inline constexpr std::size_t kBurstOffFrameSize = 27;
// 15 preambles, 0x82, the long address with the primary master bit, 109, 1, 0 (off), the
// longitudinal parity of the delimiter to the data, two zero bytes.
std::array<std::uint8_t, kBurstOffFrameSize> BurstOffFrame(const DeviceAddress& a);

// "Grell device with Long Address 262112..." or "Unknown device type with Long Address ...".
std::string DeviceLine(const DeviceAddress& a);

}  // namespace burstctl
