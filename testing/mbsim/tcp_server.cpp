#include "testing/mbsim/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "testing/mbsim/device.h"
#include "testing/simcore/fdio.h"

namespace hv::mbsim {

namespace {

constexpr size_t kMaxConns = 32;
// Unit id and PDU of one frame: at most 254 bytes, the RTU frame without address and CRC
// plus the unit id.
constexpr size_t kMaxBody = 254;
// Peer keys of UDP senders have this bit set, TCP connections count from 1.
constexpr uint64_t kUdpPeer = uint64_t(1) << 63;

// A peer that takes nothing for a while loses the answer.
void SendAll(int fd, const Bytes& b) {
    simcore::SendAll(fd, b.data(), b.size());
}

Bytes Mbap(uint16_t tid, const Bytes& body, size_t claimed) {
    Bytes f(6 + body.size());
    f[0] = uint8_t(tid >> 8);
    f[1] = uint8_t(tid);
    f[4] = uint8_t(claimed >> 8);
    f[5] = uint8_t(claimed);
    std::copy(body.begin(), body.end(), f.begin() + 6);
    return f;
}

}  // namespace

std::unique_ptr<TcpServer> TcpServer::Open(int tcpPort, int udpPort,
                                           std::vector<SimDevice*> devices, std::string* error) {
    std::unique_ptr<TcpServer> s(new TcpServer());
    s->devices_ = std::move(devices);
    std::string why;
    if (tcpPort >= 0 &&
        (s->listen_ = simcore::BindLoopback(SOCK_STREAM, tcpPort, &s->tcpPort_, &why)) < 0) {
        if (error) *error = why;
        return nullptr;
    }
    if (udpPort >= 0 &&
        (s->udp_ = simcore::BindLoopback(SOCK_DGRAM, udpPort, &s->udpPort_, &why)) < 0) {
        if (error) *error = why;
        return nullptr;
    }
    if (!s->wake_.Open(error)) return nullptr;
    s->thread_ = std::thread([p = s.get()] { p->Loop(); });
    return s;
}

TcpServer::~TcpServer() {
    stop_ = true;
    wake_.Wake();
    if (thread_.joinable()) thread_.join();
    for (auto& c : conns_) ::close(c.fd);
    for (int fd : {listen_, udp_})
        if (fd >= 0) ::close(fd);
}

bool TcpServer::Serve(const uint8_t* f, size_t len, uint64_t peer, std::vector<Bytes>* out) {
    if (len < 8) return false;
    const uint16_t tid = uint16_t(f[0] << 8 | f[1]);
    const size_t claimed = size_t(f[4] << 8 | f[5]);
    if (f[2] != 0 || f[3] != 0 || claimed < 2 || claimed > kMaxBody || claimed + 6 != len)
        return false;
    const Bytes body(f + 6, f + len);
    const Transport t = peer & kUdpPeer ? Transport::Udp : Transport::Tcp;
    const uint8_t unit = body[0];
    if (unit == 0) {
        for (auto* d : devices_) d->Handle(body, t, false, peer);
        return true;
    }
    SimDevice* dev = nullptr;
    if (unit == 255 && !devices_.empty()) dev = devices_[0];
    for (auto* d : devices_)
        if (!dev && d->Address() == unit) dev = d;
    std::optional<Answer> a;
    if (dev)
        a = dev->Handle(body, t, unit == 255, peer);
    else
        a = Answer{{unit, uint8_t(body[1] | 0x80), 10}};
    if (!a) return true;
    switch (a->shape) {
        case Fault::WrongTid:
            out->push_back(Mbap(uint16_t(tid + 1), a->frame, a->frame.size()));
            break;
        case Fault::Cut:
            // The header claims the whole answer; only half of it follows.
            out->push_back(
                Mbap(tid, Bytes(a->frame.begin(), a->frame.begin() + long(a->frame.size() / 2)),
                     a->frame.size()));
            return true;
        case Fault::Noise:
            out->push_back({0xFF, 0x00, 0x55});
            break;
        default:
            break;
    }
    out->push_back(Mbap(tid, a->frame, a->frame.size()));
    return true;
}

bool TcpServer::ServeConn(Conn& c) {
    uint8_t buf[1024];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (n > 0) c.in.insert(c.in.end(), buf, buf + n);
    while (c.in.size() >= 6) {
        const size_t claimed = size_t(c.in[4] << 8 | c.in[5]);
        if (c.in[2] != 0 || c.in[3] != 0 || claimed < 2 || claimed > kMaxBody) {
            ++badFrames_;
            return false;  // the stream cannot be resynchronised
        }
        if (c.in.size() < claimed + 6) break;
        std::vector<Bytes> out;
        Serve(c.in.data(), claimed + 6, c.id, &out);
        c.in.erase(c.in.begin(), c.in.begin() + long(claimed) + 6);
        Bytes all;
        for (auto& o : out) all.insert(all.end(), o.begin(), o.end());
        // The stale answer goes out on its own so that a reader sees two frames.
        if (out.size() > 1) {
            SendAll(c.fd, out[0]);
            for (size_t i = 1; i < out.size(); ++i) SendAll(c.fd, out[i]);
        } else if (!all.empty()) {
            SendAll(c.fd, all);
        }
    }
    return true;
}

void TcpServer::Loop() {
    while (!stop_) {
        std::vector<pollfd> fds{{wake_.ReadFd(), POLLIN, 0}};
        if (listen_ >= 0) fds.push_back({listen_, POLLIN, 0});
        if (udp_ >= 0) fds.push_back({udp_, POLLIN, 0});
        const size_t firstConn = fds.size();
        for (const auto& c : conns_) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 500) < 0) continue;
        if (stop_) break;
        for (size_t i = 1; i < firstConn; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            if (fds[i].fd == listen_) {
                const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c < 0) continue;
                if (conns_.size() >= kMaxConns) {
                    ::close(c);
                    continue;
                }
                const int one = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                conns_.push_back({c, nextId_++, {}});
            } else {
                uint8_t buf[600];
                sockaddr_in from{};
                socklen_t fl = sizeof from;
                const ssize_t n =
                    ::recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n <= 0) continue;
                const uint64_t peer =
                    kUdpPeer | uint64_t(ntohl(from.sin_addr.s_addr)) << 16 | ntohs(from.sin_port);
                std::vector<Bytes> out;
                if (!Serve(buf, size_t(n), peer, &out)) {
                    ++badFrames_;
                    continue;
                }
                for (const auto& o : out)
                    ::sendto(udp_, o.data(), o.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
            }
        }
        std::vector<uint64_t> gone;
        for (size_t i = firstConn; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            auto it = std::find_if(conns_.begin(), conns_.end(),
                                   [&](const Conn& c) { return c.fd == fds[i].fd; });
            if (it == conns_.end() || ServeConn(*it)) continue;
            ::close(it->fd);
            gone.push_back(it->id);
            conns_.erase(it);
        }
        for (uint64_t id : gone)
            for (auto* d : devices_) d->PeerGone(id);
    }
}

}  // namespace hv::mbsim
