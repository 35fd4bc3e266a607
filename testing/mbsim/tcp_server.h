// The Modbus TCP side: the simulated devices reached over TCP and UDP on 127.0.0.1. Each
// frame is the MBAP header (transaction id, protocol 0, length, unit id) and the PDU; the
// answer echoes the transaction id. Unit 255 reaches the first device, unit 0 is a broadcast
// to all, a unit that no device has gets exception 10 (gateway path unavailable).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/mbsim/frame.h"
#include "testing/simcore/fdio.h"

namespace hv::mbsim {

class SimDevice;

class TcpServer {
public:
    // Port 0: any free one; -1: none.
    static std::unique_ptr<TcpServer> Open(int tcpPort, int udpPort,
                                           std::vector<SimDevice*> devices, std::string* error);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    int TcpPort() const { return tcpPort_; }
    int UdpPort() const { return udpPort_; }
    // Frames refused for a bad header (the TCP connection is closed with them).
    size_t BadFrames() const { return badFrames_; }

private:
    struct Conn {
        int fd = -1;
        uint64_t id = 0;
        Bytes in;
    };
    TcpServer() = default;
    void Loop();
    // The frames to send back for one request frame; false: the header is not Modbus TCP.
    bool Serve(const uint8_t* frame, size_t len, uint64_t peer, std::vector<Bytes>* out);
    bool ServeConn(Conn& c);  // false: drop the connection

    int listen_ = -1, udp_ = -1;
    simcore::WakePipe wake_;
    int tcpPort_ = -1, udpPort_ = -1;
    std::vector<SimDevice*> devices_;
    std::vector<Conn> conns_;  // the loop thread's own
    uint64_t nextId_ = 1;      // the loop thread's own
    std::atomic<size_t> badFrames_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace hv::mbsim
