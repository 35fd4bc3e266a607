// The line and socket plumbing, on a real pseudo-terminal and real loopback sockets.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "testing/simcore/fdio.h"
#include "testing/simcore/pty_port.h"

using namespace hv::simcore;

namespace {

// Reads what arrives on fd within 30 s until `want` bytes are there.
std::string ReadSome(int fd, size_t want) {
    // A terminal or a TCP stream may hand over the bytes in pieces, so one read is not enough. On
    // a time-out, an error or the end of the stream the part read so far is returned, and the
    // caller's comparison shows what is lacking.
    std::string got;
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

}  // namespace

TEST(SimcorePty, CarriesBytesBothWaysInRawMode) {
    PtyPort port;
    std::string error;
    ASSERT_TRUE(port.Open("", &error)) << error;
    ASSERT_EQ(port.Path().rfind("/dev/pts/", 0), 0u) << port.Path();

    // The test plays the master program, which opens the slave path like a serial port. O_NOCTTY
    // keeps that terminal from becoming the controlling terminal of the test process.
    const int master = ::open(port.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);

    // Raw mode: a CR, a NUL and a byte with the high bit come through unchanged.
    const std::string request("\x0d\x00\xff\x82", 4);
    ASSERT_EQ(::write(master, request.data(), request.size()), 4);
    std::string got;
    // The request may arrive in parts and a wait may time out, so up to 100 waits of 300 ms, about
    // 30 s, are allowed.
    for (int i = 0; i < 100 && got.size() < 4; ++i) {
        if (port.Wait(300) != PtyPort::Event::Readable) continue;
        uint8_t buf[16];
        const long n = port.Read(buf, sizeof buf);
        if (n > 0) got.append(reinterpret_cast<char*>(buf), size_t(n));
    }
    EXPECT_EQ(got, request);

    const uint8_t answer[] = {0x06, 0x00, 0x0a, 0x0d};
    // Send sleeps after the last byte as well, so four bytes at 100 us take at least 400 us. They
    // wait in the terminal's buffer until ReadSome fetches them, which is why one thread will do.
    port.Send(answer, sizeof answer, 100);  // paced, byte by byte
    EXPECT_EQ(ReadSome(master, 4), std::string(reinterpret_cast<const char*>(answer), 4));
    ::close(master);
}

TEST(SimcorePty, StopEndsAWaitOfAnotherThread) {
    PtyPort port;
    std::string error;
    ASSERT_TRUE(port.Open("", &error)) << error;
    auto waiting = std::async(std::launch::async, [&] { return port.Wait(60000); });
    // This may run before or after the other thread reaches poll(), and the wait must end either
    // way. The 30 s limit below is shorter than the 60 s wait, so a mere time-out cannot pass for
    // a wake-up.
    port.Stop();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), PtyPort::Event::Woken);
    EXPECT_TRUE(port.Stopped());
}

TEST(SimcorePty, ATtyThatCannotBeOpenedIsAnError) {
    PtyPort port;
    std::string error;
    EXPECT_FALSE(port.Open("/dev/no-such-tty", &error));
    // Only the start is compared, as the rest is the system's own error text.
    EXPECT_EQ(error.rfind("open /dev/no-such-tty: ", 0), 0u) << error;
}

TEST(SimcoreSockets, BindsLoopbackAndSendsToAPeer) {
    int port = 0;
    std::string error;
    const int listener = BindLoopback(SOCK_STREAM, 0, &port, &error);
    ASSERT_GE(listener, 0) << error;
    ASSERT_GT(port, 0);

    // The port is taken now: a second bind says which.
    int again = 0;
    EXPECT_LT(BindLoopback(SOCK_STREAM, port, &again, &error), 0);
    EXPECT_EQ(error.rfind("bind 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u) << error;

    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    pollfd p{listener, POLLIN, 0};
    // Polling first bounds the wait for the connection; accept() alone could block for good.
    ASSERT_EQ(::poll(&p, 1, 30000), 1);
    const int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);

    const uint8_t msg[] = {1, 2, 3};
    EXPECT_TRUE(SendAll(server, msg, sizeof msg));
    EXPECT_EQ(ReadSome(client, 3), "\x01\x02\x03");

    // A peer that is gone: an error, not SIGPIPE.
    ::close(client);
    bool sent = true;
    // The first sends after the close may still succeed, because the kernel accepts the bytes
    // before it learns that the peer is gone. Hence the repeats until one fails.
    for (int i = 0; i < 50 && sent; ++i) sent = SendAll(server, msg, sizeof msg);
    EXPECT_FALSE(sent);
    ::close(server);
    ::close(listener);
}
