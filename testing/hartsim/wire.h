// The HART wire as a slave device sees it: byte helpers, the check byte, packed ASCII, a
// frame reader for master requests and the builder of the device's answers, and the HART-IP
// message header. Written from the frame rules alone; nothing here is shared with the master.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/simcore/text.h"

namespace hv::hartsim {

using Bytes = std::vector<uint8_t>;

// Delimiter bits.
inline constexpr uint8_t kDelimLongAddress = 0x80;
inline constexpr uint8_t kFrameTypeMask = 0x07;
inline constexpr uint8_t kFrameBurst = 1;   // BACK: burst frame of a slave
inline constexpr uint8_t kFrameMaster = 2;  // STX: master to slave
inline constexpr uint8_t kFrameSlave = 6;   // ACK: slave to master
// Address byte 0 bits.
inline constexpr uint8_t kAddrPrimaryMaster = 0x80;
inline constexpr uint8_t kAddrBurstMode = 0x40;
// Command 31 carries a 16-bit expanded command number in its first two data bytes.
inline constexpr uint8_t kExpandedCommand = 31;

uint8_t CheckByte(const uint8_t* bytes, size_t count);

void PutU16(Bytes& out, uint32_t v);
void PutU24(Bytes& out, uint32_t v);
void PutU32(Bytes& out, uint32_t v);
void PutFloat(Bytes& out, float v);
uint32_t GetU16(const uint8_t* p);
uint32_t GetU24(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
float GetFloat(const uint8_t* p);

using simcore::PackAscii;
using simcore::UnpackAscii;

// One master request as read from the line or from a HART-IP body.
struct Frame {
    uint8_t delimiter = 0;
    bool longAddress = false;
    Bytes address;  // 1 or 5 bytes
    uint8_t command = 0;
    Bytes data;
    bool checkOk = false;
    size_t preambles = 0;

    uint8_t FrameType() const { return delimiter & kFrameTypeMask; }
    bool PrimaryMaster() const { return !address.empty() && (address[0] & kAddrPrimaryMaster); }
    // The command number, with command 31's expanded number taken from its data.
    uint32_t CommandNumber() const;
    // The data behind an expanded command number.
    Bytes Payload() const;
};

// Reads frames from a byte stream. On a serial line a frame needs at least two preambles
// before its delimiter; a HART-IP body has none. Bytes that fit no frame are skipped.
class FrameReader {
public:
    explicit FrameReader(bool needPreambles) : needPreambles_(needPreambles) {}
    // One byte in; a frame out when this byte completed one.
    std::optional<Frame> Feed(uint8_t byte);
    // Drops a half-read frame (the line went quiet in the middle of it).
    void Reset();
    bool InFrame() const { return state_ != State::Hunt; }

private:
    enum class State { Hunt, Address, Expansion, Command, Count, Data, Check };
    bool needPreambles_;
    State state_ = State::Hunt;
    size_t ffRun_ = 0;
    size_t expansion_ = 0;
    size_t want_ = 0;
    Frame frame_;
    Bytes raw_;  // delimiter up to the last data byte, for the check byte
};

// A whole body parsed at once (HART-IP); leading 0xFF bytes are allowed.
std::optional<Frame> ParseFrame(const uint8_t* bytes, size_t count);

// An answer frame: preambles, delimiter (ACK or BACK, long or short like the address), the
// address, command, byte count, response code, device status, data and the check byte.
struct Answer {
    uint8_t frameType = kFrameSlave;
    Bytes address;
    uint8_t command = 0;
    uint8_t responseCode = 0;
    uint8_t deviceStatus = 0;
    Bytes data;  // behind the two status bytes; an expanded command number comes first
};
Bytes BuildAnswer(const Answer& answer, size_t preambles);

// HART-IP.
inline constexpr uint8_t kHipVersion = 1;
inline constexpr size_t kHipHeaderSize = 8;
inline constexpr size_t kHipMaxBody = 1024;
enum HipMessageType : uint8_t { kHipRequest = 0, kHipResponse = 1, kHipPublish = 2 };
enum HipMessageId : uint8_t {
    kHipSessionInitiate = 0,
    kHipSessionClose = 1,
    kHipKeepAlive = 2,
    kHipPdu = 3
};

struct HipHeader {
    uint8_t version = kHipVersion;
    uint8_t messageType = kHipRequest;
    uint8_t messageId = 0;
    uint8_t status = 0;
    uint16_t sequence = 0;
    uint16_t byteCount = kHipHeaderSize;  // header included
};
std::optional<HipHeader> ParseHipHeader(const uint8_t* bytes, size_t count);
Bytes BuildHipMessage(const HipHeader& header, const Bytes& body);

std::string HexText(const uint8_t* bytes, size_t count);

}  // namespace hv::hartsim
