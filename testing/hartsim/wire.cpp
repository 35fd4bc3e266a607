/*
 * Turns HART request bytes into frames and answers into bytes, with multi-byte numbers sent high
 * byte first. FrameReader::Feed walks a state machine one byte at a time, gathering fields in
 * frame_ and the bytes under the check in raw_; ParseFrame runs it over a whole buffer.
 * BuildAnswer goes the other way with the same XOR check, and the HART-IP functions handle the
 * eight-byte header before a body.
 */
#include "testing/hartsim/wire.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace hv::hartsim {

uint8_t CheckByte(const uint8_t* bytes, size_t count) {
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) x ^= bytes[i];
    return x;
}

void PutU16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void PutU24(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 16));
    // PutU16 keeps only the low 16 bits, so 0x123456 goes out as 12, then 34 56.
    PutU16(out, v);
}
void PutU32(Bytes& out, uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v);
}
void PutFloat(Bytes& out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(out, u);
}
uint32_t GetU16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
uint32_t GetU24(const uint8_t* p) {
    return (uint32_t{p[0]} << 16) | GetU16(p + 1);
}
uint32_t GetU32(const uint8_t* p) {
    return (GetU16(p) << 16) | GetU16(p + 2);
}
float GetFloat(const uint8_t* p) {
    const uint32_t u = GetU32(p);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

uint32_t Frame::CommandNumber() const {
    // Data 02 01 under command 31 gives 513. With fewer than two data bytes the result is plain
    // 31, and Payload uses the same test so that both agree on where the payload starts.
    if (command == kExpandedCommand && data.size() >= 2) return GetU16(data.data());
    return command;
}

Bytes Frame::Payload() const {
    if (command == kExpandedCommand && data.size() >= 2) return Bytes(data.begin() + 2, data.end());
    return data;
}

void FrameReader::Reset() {
    state_ = State::Hunt;
    ffRun_ = 0;
    raw_.clear();
}

std::optional<Frame> FrameReader::Feed(uint8_t b) {
    switch (state_) {
        case State::Hunt:
            if (b == 0xFF) {
                ++ffRun_;
                return std::nullopt;
            }
            // One 0xFF is not enough on a serial line: after FF 41 the run is back at zero and the
            // hunt goes on.
            if (needPreambles_ && ffRun_ < 2) {
                ffRun_ = 0;  // noise
                return std::nullopt;
            }
            frame_ = Frame{};
            frame_.preambles = ffRun_;
            ffRun_ = 0;
            frame_.delimiter = b;
            frame_.longAddress = (b & kDelimLongAddress) != 0;
            // Bits 5 and 6 give the number of expansion bytes, 0 to 3: 0xA2 means a long address
            // and one such byte. They enter the check but are not kept in the frame.
            expansion_ = (b >> 5) & 0x03;
            raw_.assign(1, b);
            want_ = frame_.longAddress ? 5 : 1;
            state_ = State::Address;
            return std::nullopt;
        case State::Address:
            raw_.push_back(b);
            frame_.address.push_back(b);
            if (frame_.address.size() == want_)
                state_ = expansion_ ? State::Expansion : State::Command;
            return std::nullopt;
        case State::Expansion:
            raw_.push_back(b);
            if (--expansion_ == 0) state_ = State::Command;
            return std::nullopt;
        case State::Command:
            raw_.push_back(b);
            frame_.command = b;
            state_ = State::Count;
            return std::nullopt;
        case State::Count:
            raw_.push_back(b);
            want_ = b;
            // State::Data compares the size after adding a byte, so a count of zero must skip it
            // or the match would never come.
            state_ = want_ ? State::Data : State::Check;
            return std::nullopt;
        case State::Data:
            raw_.push_back(b);
            frame_.data.push_back(b);
            if (frame_.data.size() == want_) state_ = State::Check;
            return std::nullopt;
        case State::Check: {
            // A mismatch still yields the frame, with checkOk false. This must run before Reset,
            // which clears raw_.
            frame_.checkOk = CheckByte(raw_.data(), raw_.size()) == b;
            Frame done = std::move(frame_);
            Reset();
            return done;
        }
    }
    return std::nullopt;
}

std::optional<Frame> ParseFrame(const uint8_t* bytes, size_t count) {
    FrameReader reader(false);
    for (size_t i = 0; i < count; ++i) {
        if (auto f = reader.Feed(bytes[i])) return f;
    }
    return std::nullopt;
}

Bytes BuildAnswer(const Answer& a, size_t preambles) {
    Bytes out(preambles, 0xFF);
    const size_t start = out.size();
    const bool longAddr = a.address.size() == 5;
    out.push_back(static_cast<uint8_t>((longAddr ? kDelimLongAddress : 0) | a.frameType));
    out.insert(out.end(), a.address.begin(), a.address.end());
    out.push_back(a.command);
    // The count includes the two status bytes, so three data bytes give 5, and its single byte
    // leaves room for at most 253 data bytes.
    out.push_back(static_cast<uint8_t>(a.data.size() + 2));
    out.push_back(a.responseCode);
    out.push_back(a.deviceStatus);
    out.insert(out.end(), a.data.begin(), a.data.end());
    out.push_back(CheckByte(out.data() + start, out.size() - start));
    return out;
}

std::optional<HipHeader> ParseHipHeader(const uint8_t* p, size_t count) {
    if (count < kHipHeaderSize) return std::nullopt;
    HipHeader h;
    h.version = p[0];
    h.messageType = p[1];
    h.messageId = p[2];
    h.status = p[3];
    h.sequence = static_cast<uint16_t>(GetU16(p + 4));
    h.byteCount = static_cast<uint16_t>(GetU16(p + 6));
    return h;
}

Bytes BuildHipMessage(const HipHeader& h, const Bytes& body) {
    Bytes out{h.version, h.messageType, h.messageId, h.status};
    PutU16(out, h.sequence);
    // The length is worked out from the body, whatever h.byteCount holds: five body bytes give 13.
    PutU16(out, static_cast<uint32_t>(kHipHeaderSize + body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string HexText(const uint8_t* bytes, size_t count) {
    std::string out;
    // Room for a space, two digits and the closing zero.
    char buf[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", bytes[i]);
        out += buf;
    }
    return out;
}

}  // namespace hv::hartsim
