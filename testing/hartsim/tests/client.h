// A small HART master for the simulator's tests. It frames requests and reads answers with
// its own few lines of code, so that a fault in the simulator's frame code is not mirrored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hartsim_test {

using Bytes = std::vector<uint8_t>;

uint8_t Xor(const Bytes& b, size_t from, size_t to);

// Request frames: preambles, 0x82 or 0x02, address, command, byte count, data, check byte.
Bytes LongRequest(uint8_t mfr, uint8_t type, uint32_t id, uint8_t cmd, const Bytes& data = {},
                  size_t preambles = 5, bool primary = true);
Bytes ShortRequest(uint8_t pollingAddress, uint8_t cmd, const Bytes& data = {},
                   size_t preambles = 5, bool primary = true);

// An answer as read off the line or out of a HART-IP body.
struct Rx {
    Bytes raw;  // from the first byte received
    size_t preambles = 0;
    uint8_t delimiter = 0;
    Bytes address;
    uint8_t command = 0;
    uint8_t byteCount = 0;
    uint8_t rc = 0;      // response code
    uint8_t status = 0;  // device status
    Bytes data;          // behind the two status bytes
    bool checkOk = false;
    bool complete = false;
};
// Parses one frame from bytes (leading 0xFF preambles skipped).
Rx ParseRx(const Bytes& bytes);

float F32(const uint8_t* p);
uint32_t U16(const uint8_t* p);
uint32_t U24(const uint8_t* p);
uint32_t U32(const uint8_t* p);

// The master's end of a pseudo-terminal.
class LineClient {
public:
    explicit LineClient(const std::string& path);
    // Takes an open descriptor (a pty master whose slave the simulator opened).
    explicit LineClient(int fd) : fd_(fd) {}
    ~LineClient();
    bool IsOpen() const { return fd_ >= 0; }
    void Send(const Bytes& b);
    // Reads one frame: waits up to timeoutMs for its first byte, then to the end of the frame
    // or until the line stays quiet for quietMs (long enough for a loaded machine's stall in
    // the middle of a frame; only a cut frame waits for it).
    Rx Read(int timeoutMs = 3000, int quietMs = 1500);
    Rx Exchange(const Bytes& request, int timeoutMs = 3000) {
        Send(request);
        return Read(timeoutMs);
    }
    // Everything that arrives within ms.
    Bytes Collect(int ms);
    void Drain() { Collect(50); }

private:
    int fd_ = -1;
};

// HART-IP client over TCP or UDP to 127.0.0.1.
struct HipMsg {
    uint8_t version = 0, type = 0, id = 0, status = 0;
    uint16_t sequence = 0;
    uint16_t byteCount = 0;
    Bytes body;
};
Bytes HipEncode(uint8_t type, uint8_t id, uint16_t seq, const Bytes& body, uint8_t version = 1);

class HipClient {
public:
    HipClient(int port, bool udp);
    ~HipClient();
    bool IsOpen() const { return fd_ >= 0; }
    bool SendRaw(const Bytes& b);
    bool Send(uint8_t id, uint16_t seq, const Bytes& body) {
        return SendRaw(HipEncode(0, id, seq, body));
    }
    std::optional<HipMsg> Receive(int timeoutMs = 3000);
    // Initiate a session as primary master with this inactivity time.
    bool Initiate(uint16_t seq, uint32_t inactivityMs = 60000);
    // One PDU exchange: the first answer with this sequence number (others are skipped).
    std::optional<HipMsg> Pdu(uint16_t seq, const Bytes& frame, int timeoutMs = 3000);
    // True when the peer closed the connection (TCP) within timeoutMs.
    bool ClosedByPeer(int timeoutMs);

private:
    int fd_ = -1;
    bool udp_ = false;
    Bytes in_;
};

}  // namespace hartsim_test
