// The HART-IP side: the simulated devices reached over TCP and UDP on loopback. A client
// initiates a session, sends HART PDUs (a request frame without preambles) and keep-alives,
// and closes the session; a session that stays idle longer than its inactivity time is
// closed by the device. With publishing on, devices in burst mode publish their burst frames
// to every session (a client that does not look at the message type could take one for the
// answer it waits for, so a device does this only when told to).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/hartsim/wire.h"
#include "testing/simcore/fdio.h"

namespace hv::hartsim {

class SimDevice;

// Status codes of the answers.
inline constexpr uint8_t kHipStatusOk = 0;
inline constexpr uint8_t kHipStatusInvalidSelection = 2;
inline constexpr uint8_t kHipStatusTooFewBytes = 5;
inline constexpr uint8_t kHipStatusSessionsInUse = 15;
// A keep-alive or PDU on a connection without an initiated session.
inline constexpr uint8_t kHipStatusNoSession = 16;

struct HipOptions {
    int tcpPort = 0;  // 0: ephemeral; -1: no TCP
    int udpPort = 0;  // 0: ephemeral; -1: no UDP
    size_t maxSessions = 8;
    bool publishBursts = false;
    // A request outside a session gets no answer at all (as some gateways do after a
    // restart) instead of the "no session" status.
    bool silentWithoutSession = false;
};

struct HipStats {
    size_t sessionsOpened = 0;
    size_t sessionsClosed = 0;    // by the client
    size_t sessionsTimedOut = 0;  // by the inactivity time
    size_t activeSessions = 0;
};

class HipServer {
public:
    static std::unique_ptr<HipServer> Open(const HipOptions& opt, std::vector<SimDevice*> devices,
                                           std::string* error);
    ~HipServer();
    HipServer(const HipServer&) = delete;
    HipServer& operator=(const HipServer&) = delete;

    int TcpPort() const { return tcpPort_; }
    int UdpPort() const { return udpPort_; }
    HipStats Stats() const;
    void SetPublish(bool on) { publish_ = on; }

private:
    using Clock = std::chrono::steady_clock;
    struct Session {
        bool active = false;
        uint32_t inactivityMs = 0;
        Clock::time_point lastActivity{};
    };
    struct Conn {
        int fd = -1;
        Bytes in;
        Session session;
    };

    HipServer() = default;
    void Loop();
    // The answers to one request message; *close when the session ends with it.
    std::vector<Bytes> Serve(const HipHeader& h, const Bytes& body, Session& s, bool* close);
    bool ServeTcp(Conn& c);  // false: drop the connection
    void ServeUdp();
    void Publish();
    size_t ActiveSessions() const;
    // Counts one event (none: nothing) and refreshes the active session count.
    void Note(size_t HipStats::*field = nullptr);

    int listen_ = -1, udp_ = -1;
    simcore::WakePipe wake_;
    int tcpPort_ = -1, udpPort_ = -1;
    size_t maxSessions_ = 8;
    std::vector<SimDevice*> devices_;
    std::vector<Clock::time_point> nextBurst_;
    uint16_t publishSequence_ = 0;

    // The loop thread's own.
    std::vector<Conn> conns_;
    std::map<std::pair<uint32_t, uint16_t>, Session> udpSessions_;  // by address and port

    mutable std::mutex mu_;  // guards stats_
    HipStats stats_;

    std::atomic<bool> publish_{false};
    bool silentWithoutSession_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace hv::hartsim
