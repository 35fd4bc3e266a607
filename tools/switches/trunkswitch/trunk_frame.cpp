#include "tools/switches/trunkswitch/trunk_frame.h"

#include "tools/switches/serialcomm/serialcomm.h"
#include "tools/switches/trunkswitch/texts.h"

namespace trunkswitch {

namespace {

constexpr Mode kModes[] = {
    {14, texts::kMode14, 38400},
    {15, texts::kMode15, 4800},
    {16, texts::kMode16, 38400},
};

// The Modbus CRC-16 of the bytes, low byte first as on the line.
void PutCrc(std::uint8_t* at, const std::uint8_t* data, std::size_t count) {
    std::uint8_t highFirst[2];
    COMM_CalcCRC(data, highFirst, std::int32_t(count));
    at[0] = highFirst[1];
    at[1] = highFirst[0];
}

// A character code as UTF-8 (the codes above 127 as Latin-1).
std::string Char(std::uint8_t c) {
    if (c < 0x80) return std::string(1, char(c));
    return {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
}

}  // namespace

const Mode* FindMode(std::int16_t number) {
    for (const Mode& m : kModes)
        if (m.number == number) return &m;
    return nullptr;
}

std::array<std::uint8_t, kSwitchFrameSize> SwitchFrame(std::int16_t mode) {
    std::array<std::uint8_t, kSwitchFrameSize> f{};
    f[0] = kSensorBusStart;
    f[1] = 0x04;
    f[2] = 0x1C;
    f[9] = 0x01;
    f[10] = 0x02;
    f[14] = 0x08;
    f[15] = 0xFD;
    f[16] = 0xE8;
    f[18] = 0x06;
    f[20] = std::uint8_t(mode);
    PutCrc(&f[31], f.data(), 31);
    return f;  // 33 and 34 stay 0
}

std::array<std::uint8_t, kSlaveIdRequestSize> SlaveIdRequest() {
    std::array<std::uint8_t, kSlaveIdRequestSize> r{kSlaveIdAddress, 0x11};
    PutCrc(&r[2], r.data(), 2);
    return r;
}

std::optional<SlaveIdentity> ParseSlaveIdReply(const std::uint8_t* b, std::size_t count) {
    if (count < 13) return std::nullopt;
    const std::size_t c = b[0] == kSlaveIdAddress ? 0 : 1;
    if (b[c] != kSlaveIdAddress) return std::nullopt;
    SlaveIdentity id;
    id.slaveType = b[c + 3];
    id.version = std::to_string(b[c + 6]) + Char(b[c + 7]) + std::to_string(b[c + 8]);
    id.unitId = long(b[c + 9]) * 256 + b[c + 10];
    return id;
}

}  // namespace trunkswitch
