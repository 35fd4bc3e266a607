// Starting simulated devices for a test and talking to them as a master does: raw RTU frames
// over the pseudo-terminal, MBAP frames over TCP and UDP.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/mbsim/simulator.h"
#include "testing/root.h"

namespace mbsim_test {

using hv::mbsim::Bytes;

inline std::string DataFile(const std::string& name) {
    return (hv::testing::SourceDir() / "data" / name).string();
}

inline hv::mbsim::DeviceConfig Device(const std::string& type = "vrn", uint8_t address = 1) {
    hv::mbsim::DeviceConfig c;
    hv::mbsim::ApplyTypeDefaults(type, &c);
    c.address = address;
    if (type == "vrn" || type == "bsk") c.iniPath = DataFile(type + "2A0.ini");
    return c;
}

inline std::unique_ptr<hv::mbsim::Simulator> StartSim(std::vector<hv::mbsim::DeviceConfig> devs,
                                                      bool pty = true, bool net = true) {
    hv::mbsim::SimOptions o;
    o.devices = std::move(devs);
    o.pty = pty;
    if (!net) o.tcpPort = o.udpPort = -1;
    std::string error;
    auto sim = hv::mbsim::Simulator::Start(o, &error);
    EXPECT_TRUE(sim) << error;
    return sim;
}

// An RTU request: address, function, data, check sum.
inline Bytes Rtu(Bytes body) {
    hv::mbsim::AppendCrc(body);
    return body;
}

inline Bytes Words(std::initializer_list<uint16_t> w) {
    Bytes b;
    for (uint16_t v : w) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    return b;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads up to want bytes, waiting at most waitMs for each next byte.
inline Bytes ReadSome(int fd, size_t want, int waitMs) {
    Bytes got;
    uint8_t buf[600];
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) break;
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

// The master's end of the pseudo-terminal.
class Line {
public:
    explicit Line(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(fd_, 0) << path;
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~Line() {
        if (fd_ >= 0) ::close(fd_);
    }
    void Write(const Bytes& b) { ASSERT_EQ(::write(fd_, b.data(), b.size()), ssize_t(b.size())); }
    // Sends a request and reads an answer of the expected length (generous bound).
    Bytes Ask(const Bytes& req, size_t want) {
        Write(req);
        return ReadSome(fd_, want, 5000);
    }
    // True when the request gets no answer at all.
    bool Quiet(const Bytes& req) {
        Write(req);
        return Drain().empty();
    }
    // Whatever arrives until the line stays quiet for quietMs (used to show silence).
    Bytes Drain(int quietMs = 400) { return ReadSome(fd_, 600, quietMs); }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A Modbus TCP master over TCP or UDP on loopback.
class Net {
public:
    Net(int port, bool udp) : udp_(udp) {
        fd_ = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~Net() { ::close(fd_); }
    void SendRaw(const Bytes& b) {
        ASSERT_EQ(::send(fd_, b.data(), b.size(), 0), ssize_t(b.size()));
    }
    // A request with the transaction id; body is unit id and PDU.
    void Send(uint16_t tid, const Bytes& body) {
        Bytes f{uint8_t(tid >> 8),         uint8_t(tid),        0, 0,
                uint8_t(body.size() >> 8), uint8_t(body.size())};
        SendRaw(Cat(f, body));
    }
    // One answer frame: header and body, or what came of it.
    Bytes Receive(int waitMs = 5000) {
        if (udp_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) return {};
            uint8_t buf[600];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            return n > 0 ? Bytes(buf, buf + n) : Bytes{};
        }
        Bytes h = ReadSome(fd_, 6, waitMs);
        if (h.size() < 6) return h;
        return Cat(h, ReadSome(fd_, size_t(h[4] << 8 | h[5]), waitMs));
    }
    Bytes Ask(uint16_t tid, const Bytes& body) {
        Send(tid, body);
        return Receive();
    }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    bool udp_;
};

}  // namespace mbsim_test
