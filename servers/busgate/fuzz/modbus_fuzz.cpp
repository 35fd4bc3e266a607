// Modbus replies as busgate receives them: an RTU reply on a line (any bytes as the answer to
// one of the queries) and an MBAP frame from a gateway, taken in over a real UDP socket on the
// loopback and then decoded as the RTU reply it stands for. The first byte chooses the way in
// and the query; with its top bit an MBAP frame gets the request's transaction number.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/com/comptr.h"
#include "servers/busgate/modbus_tcp.h"
#include "servers/busgate/tests/modbus_fixtures.h"
#include "servers/framework/transaction.h"

using namespace modbus_test;

namespace {

// The reply to each request: the gateway's side of the socket, on a thread of its own.
class Gateway {
public:
    Gateway() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();  // lives as long as the process
    }
    int Port() const { return port_; }
    void SetReply(const BYTE* p, size_t n, bool matchTransaction) {
        std::lock_guard lock(mu_);
        reply_.assign(p, p + n);
        match_ = matchTransaction;
    }

private:
    void Serve() {
        for (;;) {
            BYTE request[1024];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, request, sizeof request, 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 2) continue;
            Bytes reply;
            {
                std::lock_guard lock(mu_);
                reply = reply_;
                if (match_ && reply.size() >= 2) {
                    reply[0] = request[0];
                    reply[1] = request[1];
                }
            }
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::mutex mu_;
    Bytes reply_;
    bool match_ = false;
};

// A query of the kind the choice names, built and waiting for its reply.
void Decode(BYTE choice, const BYTE* p, size_t n, LONG transport) {
    if (n > size_t(CProtocolQuery::kBufferSize)) n = CProtocolQuery::kBufferSize;
    FakeDriverEnv drv;
    Item in100 = Input(100), in101 = Input(101, VT_I2), real = Holding(200, VT_R4, 14, 1),
         bit = Discrete(5), bit2 = Discrete(9);
    CModbusQuery q{&drv.env};
    bool ready = false;
    switch (choice % 6) {
        case 0:
            ready = q.InitRegisterRead(in100) && q.MergeRegisterItem(in101, 0);
            break;
        case 1:
            ready = q.InitRegisterRead(real);
            break;
        case 2:
            ready = q.InitBitRead(bit) && q.MergeBitItem(bit2, 0);
            break;
        case 3:
            ready = q.InitWriteSingle(kAddress, 10, 0x1234, kTypeIndex);
            break;
        case 4:
            ready = q.InitReportSlaveId(kAddress, 22);
            break;
        case 5:
            ready = q.InitProgramPoll(kAddress);
            break;
    }
    if (!ready) return;
    q.BuildRequest();
    Receive(q, Bytes(p, p + n), transport);
    BOOL repeat = FALSE;
    WORD quality = 0;
    CIdentityRecord record;
    switch (choice % 6) {
        case 0:
        case 1:
            q.EvaluateRegisters(transport, &repeat, &quality);
            break;
        case 2:
            q.EvaluateBits(transport, &repeat, &quality);
            break;
        case 3:
            q.EvaluateWriteSingle(transport, &repeat, &quality);
            break;
        case 4:
            q.EvaluateReportSlaveId(transport, &repeat, &record, choice & 0x40);
            break;
        case 5:
            q.EvaluateProgramPoll(transport, &repeat);
            break;
    }
}

void Mbap(BYTE choice, const BYTE* p, size_t n) {
    static Gateway gateway;
    static CModbusTCPPortClient client;
    static const bool connected = [] {
        LONG error = 0;
        // A frame of another transaction waits out the time-out: kept short.
        return client.Connect("127.0.0.1", gateway.Port(), kModbusUdp, 20, &error) != FALSE;
    }();
    if (!connected || n > 1024) return;
    gateway.SetReply(p, n, choice & 0x80);
    const Bytes request = WithCrc({BYTE(kAddress), 4, 0, 100, 0, 2});
    BYTE reply[kModbusTcpReplyCapacity];
    DWORD bytesRead = 0;
    LONG commStatus = 0, transportStatus = 0;
    if (client.SendModbusRequest(request.data(), DWORD(request.size()), nullptr, reply, 9,
                                 &bytesRead, nullptr, nullptr, nullptr, &commStatus,
                                 &transportStatus, nullptr, nullptr) == 0)
        Decode(choice, reply, bytesRead, transportStatus);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] & 0x20)
        Mbap(data[0], data + 1, size - 1);
    else
        Decode(data[0], data + 1, size - 1, 0);
    return 0;
}
