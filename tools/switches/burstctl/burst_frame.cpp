/*
 * Finds the address in a received HART frame, builds the frame that ends burst mode for that
 * address, and words the address for the user. The functions keep no state. The address passes
 * between them with its first byte cut to 6 bits, so one taken from a burst frame equals the one
 * in the same device's ordinary reply.
 */
#include "tools/switches/burstctl/burst_frame.h"
#include "tools/switches/burstctl/texts.h"

#include <cstdio>

namespace burstctl {

namespace {

constexpr std::uint8_t kPreamble = 0xFF;
constexpr std::uint8_t kBurstBit = 0x40;
constexpr std::uint8_t kOurManufacturer = 38;

}  // namespace

FrameAddress AnalyseFrame(const std::uint8_t* frame, std::size_t count) {
    FrameAddress r;
    if (count == 0 || frame[0] != kPreamble) return r;
    std::size_t i = 0;
    while (i < count && frame[i] == kPreamble) ++i;
    // i is now at the delimiter and i + 5 at the last address byte: after 5 preambles at least 11
    // bytes are needed. A chunk of nothing but preambles also ends here.
    if (count < i + 6) return r;
    r.found = true;
    r.burst = (frame[i + 1] & kBurstBit) != 0;
    r.address = {std::uint8_t(frame[i + 1] & 0x3F), frame[i + 2], frame[i + 3], frame[i + 4],
                 frame[i + 5]};
    return r;
}

std::array<std::uint8_t, kBurstOffFrameSize> BurstOffFrame(const DeviceAddress& a) {
    std::array<std::uint8_t, kBurstOffFrameSize> f{};
    for (std::size_t k = 0; k < 15; ++k) f[k] = kPreamble;
    f[15] = 0x82;
    // Sets the master bit and leaves the burst bit clear: 0x26 becomes 0xA6.
    f[16] = std::uint8_t(0x80 | (a[0] & 0x3F));
    f[17] = a[1];
    f[18] = a[2];
    f[19] = a[3];
    f[20] = a[4];
    f[21] = 109;
    f[22] = 1;
    f[23] = 0;
    std::uint8_t x = 0;
    for (std::size_t k = 15; k <= 23; ++k) x ^= f[k];
    f[24] = x;
    return f;  // 25 and 26 stay 0
}

std::string DeviceLine(const DeviceAddress& a) {
    std::string text;
    for (std::uint8_t b : a) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%X", b);
        text += piece;
    }
    if (a[0] == kOurManufacturer) {
        if (a[1] == 0x21) return texts::kGrellDevice + text;
        if (a[1] == 0x36) return texts::kKeltDevice + text;
    }
    return texts::kUnknownDevice + text;
}

}  // namespace burstctl
