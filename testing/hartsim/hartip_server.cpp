/*
 * Answers HART-IP requests for a set of simulated devices from one background thread. Loop ends
 * idle sessions, sends due bursts and then polls the sockets. Readable ones go to ServeTcp or
 * ServeUdp, which cut out whole messages and pass them to Serve for the answers. Sessions live
 * inside TCP connections or in a map keyed by UDP sender, and that thread alone touches them, so
 * they need no lock. The counters are also read from other threads and are guarded by a mutex.
 */
#include "testing/hartsim/hartip_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "testing/hartsim/device.h"
#include "testing/simcore/fdio.h"

namespace hv::hartsim {

using simcore::SendAll;

namespace {

constexpr uint32_t kDefaultInactivityMs = 60000;
constexpr uint8_t kMasterSecondary = 0, kMasterPrimary = 1;

}  // namespace

// Returns null with the reason in error when a socket or the wake pipe cannot be opened. The
// device pointers are borrowed, so the devices must outlive the server.
std::unique_ptr<HipServer> HipServer::Open(const HipOptions& opt, std::vector<SimDevice*> devices,
                                           std::string* error) {
    std::unique_ptr<HipServer> s(new HipServer());
    std::string err;
    s->devices_ = std::move(devices);
    // Runs parallel to devices_, one due time per device. Starting at the current time makes the
    // first burst due at once.
    s->nextBurst_.assign(s->devices_.size(), Clock::now());
    s->maxSessions_ = opt.maxSessions;
    s->publish_ = opt.publishBursts;
    s->silentWithoutSession_ = opt.silentWithoutSession;
    if (opt.tcpPort >= 0 &&
        (s->listen_ = simcore::BindLoopback(SOCK_STREAM, opt.tcpPort, &s->tcpPort_, &err)) < 0) {
        if (error) *error = err;
        return nullptr;
    }
    if (opt.udpPort >= 0 &&
        (s->udp_ = simcore::BindLoopback(SOCK_DGRAM, opt.udpPort, &s->udpPort_, &err)) < 0) {
        if (error) *error = err;
        return nullptr;
    }
    if (!s->wake_.Open(error)) return nullptr;
    // Started last, because the loop reads the fields set above without a lock. The raw pointer
    // stays valid when the unique_ptr is moved, and the destructor joins the thread before the
    // object goes away.
    s->thread_ = std::thread([p = s.get()] { p->Loop(); });
    return s;
}

HipServer::~HipServer() {
    // Set before the wake-up so that the woken loop sees it. The descriptors are closed only after
    // the join, since the loop may still be using them.
    stop_ = true;
    wake_.Wake();
    if (thread_.joinable()) thread_.join();
    for (auto& c : conns_) ::close(c.fd);
    for (int fd : {listen_, udp_})
        if (fd >= 0) ::close(fd);
}

HipStats HipServer::Stats() const {
    std::lock_guard lock(mu_);
    return stats_;
}

// Call this on the loop thread: ActiveSessions reads the session containers, which mu_ does not
// cover. Call it after changing them, or the stored count stays behind until the next call.
void HipServer::Note(size_t HipStats::*field) {
    std::lock_guard lock(mu_);
    if (field) ++(stats_.*field);
    stats_.activeSessions = ActiveSessions();
}

size_t HipServer::ActiveSessions() const {
    // The UDP map holds active sessions only, so its size is the count. A TCP connection may exist
    // before its session does, hence the test below.
    size_t n = udpSessions_.size();
    for (const auto& c : conns_) n += c.session.active ? 1 : 0;
    return n;
}

// Builds the answers without sending them. An empty result means silence, and several messages are
// to be sent in the order given. The session is changed in place; for UDP it is a copy that the
// caller stores back.
std::vector<Bytes> HipServer::Serve(const HipHeader& h, const Bytes& body, Session& s,
                                    bool* close) {
    HipHeader out;
    out.messageType = kHipResponse;
    out.messageId = h.messageId;
    out.sequence = h.sequence;
    auto answer = [&](uint8_t status, const Bytes& b) {
        out.status = status;
        return std::vector<Bytes>{BuildHipMessage(out, b)};
    };
    // Any request in an active session restarts its idle time, even one that is then refused.
    if (s.active) s.lastActivity = Clock::now();
    switch (h.messageId) {
        case kHipSessionInitiate: {
            if (body.size() < 5) return answer(kHipStatusTooFewBytes, {});
            if (body[0] != kMasterSecondary && body[0] != kMasterPrimary)
                return answer(kHipStatusInvalidSelection, {});
            // Initiating again on an active session takes no new slot, so it passes even when the
            // limit is reached, and it is not counted as opened twice.
            if (!s.active && ActiveSessions() >= maxSessions_)
                return answer(kHipStatusSessionsInUse, {});
            const bool opened = !s.active;
            s.active = true;
            // Byte 0 is the master type and the next four are the inactivity time in milliseconds.
            // A request for 0 gets 60000.
            s.inactivityMs = GetU32(body.data() + 1);
            if (s.inactivityMs == 0) s.inactivityMs = kDefaultInactivityMs;
            s.lastActivity = Clock::now();
            if (opened) Note(&HipStats::sessionsOpened);
            return answer(kHipStatusOk, Bytes(body.begin(), body.begin() + 5));
        }
        case kHipSessionClose:
            if (s.active) {
                s.active = false;
                Note(&HipStats::sessionsClosed);
            }
            *close = true;
            return answer(kHipStatusOk, {});
        case kHipKeepAlive:
            if (!s.active && silentWithoutSession_) return {};
            return answer(s.active ? kHipStatusOk : kHipStatusNoSession, {});
        case kHipPdu: {
            if (!s.active && silentWithoutSession_) return {};
            if (!s.active) return answer(kHipStatusNoSession, {});
            const auto frame = ParseFrame(body.data(), body.size());
            if (!frame) return {};
            // The first device that the frame addresses decides the outcome; later ones are not
            // asked, even if it stays silent.
            for (auto* dev : devices_) {
                if (!dev->IsAddressed(*frame)) continue;
                const auto reply = dev->Handle(*frame);
                if (!reply) return {};
                const Bytes pdu = EncodeReply(*reply, 0);
                if (reply->frameFault == Fault::BadVersion) {
                    // The answer lambda holds the header by reference, so this change reaches the
                    // message it builds.
                    out.version = 2;
                    return answer(kHipStatusOk, pdu);
                }
                if (reply->frameFault == Fault::SameSequence) {
                    // The publish message and the keep-alive carry the same sequence number as the
                    // true answer, which comes last. A client matching on sequence alone would
                    // take the wrong one.
                    HipHeader publish = out, keepAlive = out;
                    publish.messageType = kHipPublish;
                    keepAlive.messageId = kHipKeepAlive;
                    return {BuildHipMessage(publish, pdu), BuildHipMessage(keepAlive, {}),
                            answer(kHipStatusOk, pdu)[0]};
                }
                if (reply->frameFault == Fault::WrongSequence) {
                    HipHeader stale = out;
                    // The same PDU goes out first under the previous number, then under the right
                    // one. The cast wraps, so request 0 gives 65535.
                    stale.sequence = static_cast<uint16_t>(h.sequence - 1);
                    return {BuildHipMessage(stale, pdu), answer(kHipStatusOk, pdu)[0]};
                }
                return answer(kHipStatusOk, pdu);
            }
            return {};  // no such device: nothing answers
        }
        default:
            return answer(kHipStatusInvalidSelection, {});
    }
}

bool HipServer::ServeTcp(Conn& c) {
    uint8_t buf[2048];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    c.in.insert(c.in.end(), buf, buf + n);
    // TCP keeps no message borders: one read may bring several messages or part of one. An
    // incomplete rest stays in c.in for the next read.
    while (c.in.size() >= kHipHeaderSize) {
        const auto h = ParseHipHeader(c.in.data(), c.in.size());
        // A byte count that cannot be a message leaves no way to find the next one.
        if (!h || h->byteCount < kHipHeaderSize || h->byteCount > kHipHeaderSize + kHipMaxBody)
            return false;
        if (c.in.size() < h->byteCount) break;
        const Bytes body(c.in.begin() + kHipHeaderSize, c.in.begin() + h->byteCount);
        c.in.erase(c.in.begin(), c.in.begin() + h->byteCount);
        // The message has already been taken out of the buffer, so skipping it leaves the stream
        // at the next header.
        if (h->version != kHipVersion || h->messageType != kHipRequest) continue;
        bool close = false;
        for (const auto& m : Serve(*h, body, c.session, &close))
            if (!SendAll(c.fd, m.data(), m.size())) return false;
        if (close) return false;
    }
    return true;
}

void HipServer::ServeUdp() {
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) return;
    const auto h = ParseHipHeader(buf, size_t(n));
    if (!h || h->version != kHipVersion || h->messageType != kHipRequest) return;
    if (h->byteCount < kHipHeaderSize || h->byteCount > size_t(n)) return;
    const Bytes body(buf + kHipHeaderSize, buf + h->byteCount);
    const auto key = std::make_pair(from.sin_addr.s_addr, from.sin_port);
    // Starts inactive for an unknown sender. Serve works on this copy, and the map is updated
    // afterwards, keeping the entry only while the session is active.
    Session s;
    if (auto it = udpSessions_.find(key); it != udpSessions_.end()) s = it->second;
    bool close = false;
    const auto out = Serve(*h, body, s, &close);
    if (s.active && !close)
        udpSessions_[key] = s;
    else
        udpSessions_.erase(key);
    for (const auto& m : out)
        ::sendto(udp_, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    // Needed because Serve counted its event before the map was changed; this brings the active
    // count up to date.
    Note();
}

void HipServer::Publish() {
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (!publish_ || !devices_[i]->BurstOn() || Clock::now() < nextBurst_[i]) continue;
        // Set before asking for the burst, so a device with nothing to send also waits a full
        // interval. Counting from now means missed bursts are not made up: with 1000 ms and a pass
        // 40 ms late, the next is due 1040 ms after the earlier due time.
        nextBurst_[i] = Clock::now() + std::chrono::milliseconds(devices_[i]->BurstIntervalMs());
        const auto burst = devices_[i]->NextBurst();
        if (!burst) continue;
        HipHeader h;
        h.messageType = kHipPublish;
        h.messageId = kHipPdu;
        // One number per burst, shared by all sessions that receive it.
        h.sequence = publishSequence_++;
        const Bytes m = BuildHipMessage(h, EncodeReply(*burst, 0));
        for (auto& c : conns_)
            if (c.session.active) SendAll(c.fd, m.data(), m.size());
        for (const auto& [key, s] : udpSessions_) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            // Address and port were stored in network byte order as received, so they go back
            // unconverted.
            to.sin_addr.s_addr = key.first;
            to.sin_port = key.second;
            ::sendto(udp_, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
}

void HipServer::Loop() {
    while (!stop_) {
        // Sessions idle past their inactivity time end.
        const auto now = Clock::now();
        auto expired = [&](const Session& s) {
            // A connection without an initiated session is not active and so does not expire here.
            return s.active && now - s.lastActivity > std::chrono::milliseconds(s.inactivityMs);
        };
        for (auto it = conns_.begin(); it != conns_.end();) {
            if (!expired(it->session)) {
                ++it;
                continue;
            }
            ::close(it->fd);
            it = conns_.erase(it);
            Note(&HipStats::sessionsTimedOut);
        }
        for (auto it = udpSessions_.begin(); it != udpSessions_.end();) {
            if (!expired(it->second)) {
                ++it;
                continue;
            }
            it = udpSessions_.erase(it);
            Note(&HipStats::sessionsTimedOut);
        }
        Publish();

        std::vector<pollfd> fds;
        fds.push_back({wake_.ReadFd(), POLLIN, 0});
        if (listen_ >= 0) fds.push_back({listen_, POLLIN, 0});
        if (udp_ >= 0) fds.push_back({udp_, POLLIN, 0});
        const size_t firstConn = fds.size();
        for (const auto& c : conns_) fds.push_back({c.fd, POLLIN, 0});
        // The 50 ms limit makes the loop come round for expiry and bursts even when no traffic
        // arrives. The wake pipe at index 0 only ends the wait, so the scan below starts at 1.
        if (::poll(fds.data(), fds.size(), 50) <= 0 || stop_) continue;
        for (size_t i = 1; i < firstConn; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            if (fds[i].fd == listen_) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) conns_.push_back(Conn{fd, {}, {}});
            } else {
                ServeUdp();
            }
        }
        // Connections accepted in this pass have no poll entry yet; they are served next time.
        std::vector<int> drop;
        for (size_t i = firstConn; i < fds.size(); ++i) {
            // Hang-ups and errors count too, not just data: the recv in ServeTcp then tells
            // whether the connection is finished.
            if (!fds[i].revents) continue;
            auto it = std::find_if(conns_.begin(), conns_.end(),
                                   [&](const Conn& c) { return c.fd == fds[i].fd; });
            if (it != conns_.end() && !ServeTcp(*it)) drop.push_back(it->fd);
        }
        // Removal waits until the scan is over and looks each connection up by descriptor, because
        // erasing shifts the positions in conns_.
        for (int fd : drop) {
            auto it = std::find_if(conns_.begin(), conns_.end(),
                                   [&](const Conn& c) { return c.fd == fd; });
            if (it == conns_.end()) continue;
            ::close(fd);
            conns_.erase(it);
            Note();
        }
    }
}

}  // namespace hv::hartsim
