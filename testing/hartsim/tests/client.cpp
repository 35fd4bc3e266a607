/*
 * Builds HART request frames byte by byte, sends them over a serial line or wrapped in HART-IP
 * messages, and takes the answers apart again. LineClient feeds ParseRx one received byte at a
 * time until a frame is whole. HipClient cuts its input into messages by their length field and
 * leaves the HART frame in a message's body unparsed. Waits run on a steady clock and end in an
 * incomplete or empty result, not an exception.
 */
#include "testing/hartsim/tests/client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace hartsim_test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero, because poll takes a negative timeout as "wait forever".
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// False on a timeout, an error or the end of input alike; callers can't tell them apart.
bool ReadByte(int fd, int timeoutMs, uint8_t* b) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    return ::read(fd, b, 1) == 1;
}

}  // namespace

uint8_t Xor(const Bytes& b, size_t from, size_t to) {
    uint8_t x = 0;
    for (size_t i = from; i < to; ++i) x = uint8_t(x ^ b[i]);
    return x;
}

Bytes LongRequest(uint8_t mfr, uint8_t type, uint32_t id, uint8_t cmd, const Bytes& data,
                  size_t preambles, bool primary) {
    Bytes f(preambles, 0xFF);
    const size_t start = f.size();
    f.push_back(0x82);
    f.push_back(uint8_t((primary ? 0x80 : 0) | (mfr & 0x3F)));
    f.push_back(type);
    f.push_back(uint8_t(id >> 16));
    f.push_back(uint8_t(id >> 8));
    f.push_back(uint8_t(id));
    f.push_back(cmd);
    f.push_back(uint8_t(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    // The sum runs from the delimiter to the last data byte. The preambles stay out, and the
    // argument is computed before the push, so the check byte doesn't cover itself.
    f.push_back(Xor(f, start, f.size()));
    return f;
}

Bytes ShortRequest(uint8_t addr, uint8_t cmd, const Bytes& data, size_t preambles, bool primary) {
    Bytes f(preambles, 0xFF);
    const size_t start = f.size();
    f.push_back(0x02);
    f.push_back(uint8_t((primary ? 0x80 : 0) | (addr & 0x3F)));
    f.push_back(cmd);
    f.push_back(uint8_t(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(Xor(f, start, f.size()));
    return f;
}

// A cut frame keeps whatever fields were reached and has complete false. A whole frame with a
// wrong check byte is complete with checkOk false, so tests need to look at both.
Rx ParseRx(const Bytes& bytes) {
    Rx r;
    r.raw = bytes;
    size_t i = 0;
    while (i < bytes.size() && bytes[i] == 0xFF) ++i;
    r.preambles = i;
    if (i >= bytes.size()) return r;
    const size_t start = i;
    r.delimiter = bytes[i++];
    // Bit 7 of the delimiter selects the long form: 0x82 has five address bytes, 0x02 has one.
    const size_t addrLen = (r.delimiter & 0x80) ? 5 : 1;
    if (bytes.size() < i + addrLen + 2) return r;
    r.address.assign(bytes.begin() + long(i), bytes.begin() + long(i + addrLen));
    i += addrLen;
    r.command = bytes[i++];
    r.byteCount = bytes[i++];
    // The extra one is the check byte, which the byte count leaves out.
    if (bytes.size() < i + r.byteCount + 1) {
        if (bytes.size() >= i + 2) {
            r.rc = bytes[i];
            r.status = bytes[i + 1];
        }
        return r;
    }
    // The byte count includes the two status bytes: 26 leaves 24 bytes of data.
    if (r.byteCount >= 2) {
        r.rc = bytes[i];
        r.status = bytes[i + 1];
        r.data.assign(bytes.begin() + long(i + 2), bytes.begin() + long(i + r.byteCount));
    }
    i += r.byteCount;
    r.checkOk = Xor(bytes, start, i) == bytes[i];
    r.complete = true;
    return r;
}

float F32(const uint8_t* p) {
    const uint32_t u = U32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
// Returns 32 bits so that U32 can shift the upper half by 16 without losing it. Bytes 0x12 0x34
// give 0x1234.
uint32_t U16(const uint8_t* p) {
    return (uint32_t(p[0]) << 8) | p[1];
}
uint32_t U24(const uint8_t* p) {
    return (uint32_t(p[0]) << 16) | U16(p + 1);
}
uint32_t U32(const uint8_t* p) {
    return (U16(p) << 16) | U16(p + 2);
}

LineClient::LineClient(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Raw mode stops the terminal from echoing or translating bytes of the binary frames; the
    // flush drops what was queued before.
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
    ::tcflush(fd_, TCIOFLUSH);
}

LineClient::~LineClient() {
    if (fd_ >= 0) ::close(fd_);
}

// Continues after partial writes. A failed write ends it silently, and the caller notices only by
// the missing answer.
void LineClient::Send(const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd_, b.data() + done, b.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Takes single bytes so that it never reads past the frame's end; a frame that follows stays in
// the line for the next call.
Rx LineClient::Read(int timeoutMs, int quietMs) {
    Bytes got;
    uint8_t b = 0;
    if (!ReadByte(fd_, timeoutMs, &b)) return ParseRx(got);
    got.push_back(b);
    // Read until the frame is whole (by its byte count) or the line goes quiet.
    for (;;) {
        const Rx r = ParseRx(got);
        if (r.complete) return r;
        if (!ReadByte(fd_, quietMs, &b)) return r;
        got.push_back(b);
    }
}

Bytes LineClient::Collect(int ms) {
    Bytes got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    uint8_t buf[256];
    for (int left; (left = RemainingMs(deadline)) > 0;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) break;
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

Bytes HipEncode(uint8_t type, uint8_t id, uint16_t seq, const Bytes& body, uint8_t version) {
    // The length counts the 8-byte header too: a 5-byte body gives 13.
    const size_t count = 8 + body.size();
    Bytes m{version,       type, id, 0, uint8_t(seq >> 8), uint8_t(seq), uint8_t(count >> 8),
            uint8_t(count)};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

HipClient::HipClient(int port, bool udp) : udp_(udp) {
    fd_ = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    // For UDP, connect only fixes the peer address, so an open client doesn't prove that a server
    // is listening.
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

HipClient::~HipClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool HipClient::SendRaw(const Bytes& b) {
    // With MSG_NOSIGNAL a closed peer makes this return false instead of killing the test process
    // with SIGPIPE.
    return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
}

// TCP may deliver part of a message or several at once, so in_ keeps the remainder between calls.
// A message already buffered is returned without waiting.
std::optional<HipMsg> HipClient::Receive(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (in_.size() >= 8) {
            const size_t count = U16(&in_[6]);
            if (count >= 8 && in_.size() >= count) {
                HipMsg m{in_[0],
                         in_[1],
                         in_[2],
                         in_[3],
                         uint16_t(U16(&in_[4])),
                         uint16_t(count),
                         Bytes(in_.begin() + 8, in_.begin() + long(count))};
                in_.erase(in_.begin(), in_.begin() + long(count));
                return m;
            }
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
        uint8_t buf[2048];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        if (udp_) in_.clear();  // a datagram is one message
        in_.insert(in_.end(), buf, buf + n);
    }
}

// The body is master type 1 and the time, high byte first: 60000 goes out as 00 00 EA 60. Only the
// next message is examined, so anything else arriving first yields false.
bool HipClient::Initiate(uint16_t seq, uint32_t inactivityMs) {
    if (!Send(0, seq,
              {1, uint8_t(inactivityMs >> 24), uint8_t(inactivityMs >> 16),
               uint8_t(inactivityMs >> 8), uint8_t(inactivityMs)}))
        return false;
    const auto m = Receive();
    return m && m->type == 1 && m->id == 0 && m->status == 0 && m->sequence == seq;
}

std::optional<HipMsg> HipClient::Pdu(uint16_t seq, const Bytes& frame, int timeoutMs) {
    if (!Send(3, seq, frame)) return std::nullopt;
    // One deadline covers the skipped messages as well, so a stream of burst messages can't extend
    // the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto m = Receive(RemainingMs(deadline));
        if (!m || (m->type == 1 && m->sequence == seq)) return m;
    }
}

// Data arriving before the close is read and thrown away, not added to in_, so fetch expected
// answers first. A receive error counts as closed.
bool HipClient::ClosedByPeer(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
        uint8_t buf[256];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
}

}  // namespace hartsim_test
