// The frames trunkswitch writes and reads: the switch frame that moves a transmitter's service
// port from sensor bus to a Modbus or reprogramming mode, the Report Slave ID request at the
// sensor-bus address 246, and the identity its reply gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trunkswitch {

inline constexpr std::uint8_t kSensorBusStart = 0x3C;  // "<"
inline constexpr std::uint8_t kSlaveIdAddress = 246;

struct Mode {
    std::int16_t number;  // sent in the switch frame
    const char* text;
    unsigned baud;  // of the verification
};
// 14 "Reprogramming Mode (38400)", 15 "Modbus 4800 Mode", 16 "Modbus 38400 Mode"; null for
// another number.
const Mode* FindMode(std::int16_t number);

inline constexpr std::size_t kSwitchFrameSize = 35;
std::array<std::uint8_t, kSwitchFrameSize> SwitchFrame(std::int16_t mode);

inline constexpr std::size_t kSlaveIdRequestSize = 7;
// 246, 17, the CRC low byte first, three zero bytes.
std::array<std::uint8_t, kSlaveIdRequestSize> SlaveIdRequest();

struct SlaveIdentity {
    int slaveType = 0;
    std::string version;  // "2A0" (UTF-8)
    long unitId = 0;
};
// The identity in a reply of at least 13 bytes that starts with 246, or with one stray byte
// before it; nothing otherwise.
std::optional<SlaveIdentity> ParseSlaveIdReply(const std::uint8_t* reply, std::size_t count);

}  // namespace trunkswitch
