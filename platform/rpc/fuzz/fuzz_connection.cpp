// Messages into a live connection: after a proper greeting, the input goes down a real
// socket into a connection that serves an object, as a hostile or broken peer would send
// it. Whatever arrives, the connection answers or closes; it never crashes or hangs.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/rpc/connection.h"
#include "platform/rpc/fuzz/fuzz_decode.h"

using namespace hv::rpc;

namespace {

std::vector<BYTE> Hello() {
    Encoder e;
    e.U32(1 + 4 + 2 + 4);
    e.U8(static_cast<BYTE>(FrameKind::kHello));
    e.U32(kHelloMagic);
    e.U16(kProtocolVersion);
    e.U32(DWORD(::getpid()));
    return e.buffer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    UniqueFd peer(sv[1]);
    auto conn = Connection::Start(UniqueFd(sv[0]), "fuzz", [](REFCLSID, REFIID iid, IUnknown** pp) {
        IDispatch* obj = fuzz::NewFuzzObject();
        const HRESULT hr = obj->QueryInterface(iid, reinterpret_cast<void**>(pp));
        obj->Release();
        return hr;
    });
    // The connection's answers are read away meanwhile, so that its writes never block. Once
    // the input has ended it must close within 20 s (libFuzzer's -timeout, shorter, reports
    // the hang first; the replay in ctest aborts).
    std::atomic<bool> closed{false};
    std::thread drain([fd = peer.get(), &closed] {
        BYTE buf[4096];
        for (int i = 0; i < 400; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                closed = true;
                return;
            }
        }
    });
    std::vector<BYTE> bytes = Hello();
    bytes.insert(bytes.end(), data, data + size);
    SendAll(peer.get(), bytes.data(), bytes.size());
    ::shutdown(peer.get(), SHUT_WR);
    drain.join();
    if (!closed) {
        std::fprintf(stderr, "the connection did not close within 20 s of the input's end\n");
        std::abort();
    }
    conn->Close();
    return 0;
}
