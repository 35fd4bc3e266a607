#include "testing/mbsim/frame.h"

#include <cstring>

namespace hv::mbsim {

uint16_t Crc16(const uint8_t* data, size_t len) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

void AppendCrc(Bytes& frame) {
    const uint16_t c = Crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(c & 0xFF));
    frame.push_back(uint8_t(c >> 8));
}

bool CrcOk(const uint8_t* frame, size_t len) {
    if (len < 3) return false;
    const uint16_t c = Crc16(frame, len - 2);
    return frame[len - 2] == (c & 0xFF) && frame[len - 1] == (c >> 8);
}

std::vector<size_t> RequestLengths(const uint8_t* f, size_t have) {
    if (have < 2) return {};
    switch (f[1]) {
        case 2:
        case 3:
        case 6:
        case 8:
            return {8};
        case 4:
            return {8, 33};  // a read, or the protocol-switch telegram
        case 13:
            if (have < 3) return {};
            return {f[2] <= 1 ? size_t(6) : size_t(f[2]) + 5};
        case 14:
        case 17:
            return {4};
        case 16:
            if (have < 7) return {};
            return {size_t(f[6]) + 9};
        case 65:
            return {7};
        case 72:
            return {11};
        default:
            return {};
    }
}

uint8_t GpuBlockCheck(const uint8_t* frame, size_t len) {
    uint8_t x = 0xFF;
    for (size_t i = 1; i < len; ++i) x ^= frame[i];
    return x & 0x7F;
}

bool IsProtocolSwitch(const uint8_t* f, size_t len, uint8_t* selector) {
    static const uint8_t head[] = {0x1C, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 8, 0xFD, 0xE8, 0, 6, 0};
    if (len != 33 || f[0] != kSwitchAddress || f[1] != 4 || !CrcOk(f, len)) return false;
    if (std::memcmp(f + 2, head, sizeof head) != 0) return false;
    for (size_t i = 21; i < 31; ++i)
        if (f[i] != 0) return false;
    if (selector) *selector = f[20];
    return true;
}

std::string HexText(const uint8_t* data, size_t len) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < len; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

bool ParseHex(const std::string& text, Bytes* out) {
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2) return false;
    Bytes b;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int h = nibble(text[i]), l = nibble(text[i + 1]);
        if (h < 0 || l < 0) return false;
        b.push_back(uint8_t(h * 16 + l));
    }
    *out = std::move(b);
    return true;
}

}  // namespace hv::mbsim
