// What one client process may hold of a server process: with one process holding every other
// connection greeted and idle, another client still reaches the server and is served. Both
// servers, over their real sockets.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/opcda/opcda.h"
#include "platform/rpc/rpc.h"
#include "testing/e2e/e2e_support.h"
#include "testing/forked_peer.h"
#include "testing/root.h"
#include "testing/wait.h"

namespace {

using hv::ComPtr;

void Put32(std::vector<BYTE>& v, DWORD x) {
    for (int i = 0; i < 4; ++i) v.push_back(BYTE(x >> (8 * i)));
}

// A client's greeting as it goes on the wire, from this process.
std::vector<BYTE> Hello() {
    std::vector<BYTE> body{BYTE(hv::rpc::FrameKind::kHello)};
    Put32(body, hv::rpc::kHelloMagic);
    body.push_back(BYTE(hv::rpc::kProtocolVersion));
    body.push_back(0);
    Put32(body, DWORD(::getpid()));
    std::vector<BYTE> frame;
    Put32(frame, DWORD(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// A connection to the socket, greeted; true once the server greeted back. Only system calls:
// it runs in a forked child.
bool GreetedConnection(const std::string& path, int* fd) {
    *fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (*fd < 0 || ::connect(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return false;
    const std::vector<BYTE> hello = Hello();
    if (::send(*fd, hello.data(), hello.size(), MSG_NOSIGNAL) != ssize_t(hello.size()))
        return false;
    BYTE b[5] = {};
    pollfd p{*fd, POLLIN, 0};
    return ::poll(&p, 1, 20000) > 0 && ::recv(*fd, b, 5, MSG_PEEK) == 5 &&
           b[4] == BYTE(hv::rpc::FrameKind::kHello);
}

using Child = hv::testing::ForkedPeer;
// What a child may take to tell its number.
constexpr int kChildBoundMs = 120000;

struct Server {
    const char* program;
    const char16_t* progId;
};
void PrintTo(const Server& s, std::ostream* os) {
    *os << s.program;
}

class PeerRoom : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram(GetParam().program, {"regserver"}), 0);
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CLSIDFromProgID(GetParam().progId, &clsid_), S_OK);
    }
    void TearDown() override {
        EXPECT_TRUE(hv::testing::WaitUntil(
            [&] { return e2etest::ServerProcesses(GetParam().program).empty(); }, 60000));
        CoUninitialize();
    }
    CLSID clsid_{};
};

TEST_P(PeerRoom, AClientIsServedWhileAnotherProcessHoldsEveryOtherConnectionIdle) {
    ComPtr<IOPCServer> server;  // this process: one connection, which keeps the server running
    ASSERT_EQ(
        CoCreateInstance(clsid_, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer, server.PutVoid()),
        S_OK);
    const std::vector<pid_t> running = e2etest::ServerProcesses(GetParam().program);
    ASSERT_EQ(running.size(), 1u);
    const std::string link = hv::rpc::ClassSocketPath(clsid_);
    Child hog([&] {
        long greeted = 0;
        for (int i = 0; i < hv::rpc::kMaxConnections - 1; ++i) {
            int fd = -1;
            if (GreetedConnection(link, &fd)) ++greeted;
        }
        return greeted;
    });
    ASSERT_EQ(hog.Result(kChildBoundMs), hv::rpc::kMaxConnections - 1);
    const auto held = std::chrono::steady_clock::now();
    // Once they were quiet as long as a client takes to call after its greeting.
    ASSERT_TRUE(hv::testing::WaitUntil([&] {
        return std::chrono::steady_clock::now() - held >=
               std::chrono::milliseconds(hv::rpc::kQuietBeforeEvictMs);
    }));
    Child client([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ComPtr<IOPCServer> other;
        HRESULT hr =
            CoCreateInstance(clsid_, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer, other.PutVoid());
        if (SUCCEEDED(hr)) {
            OPCSERVERSTATUS* status = nullptr;
            hr = other->GetStatus(&status);
            if (status) {
                CoTaskMemFree(status->szVendorInfo);
                CoTaskMemFree(status);
            }
        }
        return long(hr);
    });
    EXPECT_EQ(HRESULT(client.Result(kChildBoundMs)), S_OK);
    EXPECT_EQ(e2etest::ServerProcesses(GetParam().program), running);
    // The server that served the test still answers it.
    OPCSERVERSTATUS* status = nullptr;
    EXPECT_EQ(server->GetStatus(&status), S_OK);
    if (status) {
        CoTaskMemFree(status->szVendorInfo);
        CoTaskMemFree(status);
    }
    server = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Servers, PeerRoom,
                         ::testing::Values(Server{"loopgate", u"OrvikVessonic.loopgate"},
                                           Server{"busgate", u"OrvikVessonic.busgate"}),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
