// Register reads and writes per second over Modbus TCP on loopback against a libmodbus slave:
// busgate's client and libmodbus's own client in the same run, against the same slave, for
// reads of 1, 10 and 125 registers and writes of 1 and 123; the ratio busgate / libmodbus is
// printed at the end.
#include <benchmark/benchmark.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "servers/busgate/modbus_query.h"
#include "servers/busgate/modbus_tcp.h"

// libmodbus brings its own TRUE and FALSE macros; ours are the platform's constants.
// clang-format off
#include <modbus/modbus.h>
// clang-format on
#undef TRUE
#undef FALSE

namespace {

constexpr int kUnit = 1;

// The slave: one thread serving every connection with select, until stopped.
class Slave {
public:
    Slave() {
        ctx_ = modbus_new_tcp("127.0.0.1", 0);
        map_ = modbus_mapping_new(0, 0, 512, 512);
        for (int i = 0; i < 512; ++i) map_->tab_registers[i] = uint16_t(i);
        // Port 0 is not taken by libmodbus: find a free one.
        for (port_ = 15020; port_ < 15120; ++port_) {
            modbus_free(ctx_);
            ctx_ = modbus_new_tcp("127.0.0.1", port_);
            listen_ = modbus_tcp_listen(ctx_, 4);
            if (listen_ >= 0) break;
        }
        if (listen_ >= 0) thread_ = std::thread([this] { Serve(); });
    }
    ~Slave() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
        modbus_mapping_free(map_);
        modbus_free(ctx_);
    }
    int Port() const { return listen_ >= 0 ? port_ : -1; }

private:
    void Serve() {
        std::vector<int> clients;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listen_, &set);
            int top = listen_;
            for (int c : clients) {
                FD_SET(c, &set);
                top = std::max(top, c);
            }
            timeval tv{0, 50000};
            if (::select(top + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
            if (FD_ISSET(listen_, &set)) {
                int s = listen_;
                const int c = modbus_tcp_accept(ctx_, &s);
                if (c >= 0) clients.push_back(c);
            }
            for (auto it = clients.begin(); it != clients.end();) {
                if (!FD_ISSET(*it, &set)) {
                    ++it;
                    continue;
                }
                modbus_set_socket(ctx_, *it);
                const int n = modbus_receive(ctx_, query);
                if (n > 0) modbus_reply(ctx_, query, n, map_);
                if (n < 0) {
                    ::close(*it);
                    it = clients.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (int c : clients) ::close(c);
    }

    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int port_ = 0, listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Slave& TheSlave() {
    static Slave slave;
    return slave;
}

// Requests per second of each benchmark, by name, for the ratios.
std::map<std::string, double>& Rates() {
    static std::map<std::string, double> rates;
    return rates;
}

std::vector<BYTE> RtuFrame(std::vector<BYTE> pdu) {
    const WORD crc = CModbusQuery::ModbusCrc16(pdu.data(), int(pdu.size()));
    pdu.push_back(BYTE(crc));
    pdu.push_back(BYTE(crc >> 8));
    return pdu;
}

std::vector<BYTE> ReadRequest(int count) {
    return RtuFrame({kUnit, 3, 0, 0, 0, BYTE(count)});
}

std::vector<BYTE> WriteRequest(int count) {
    std::vector<BYTE> pdu = {kUnit, 16, 0, 0, 0, BYTE(count), BYTE(2 * count)};
    for (int i = 0; i < count; ++i) pdu.insert(pdu.end(), {0, BYTE(i)});
    return RtuFrame(pdu);
}

template <class Body>
void Timed(benchmark::State& state, const std::string& name, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    int64_t done = 0;
    for (auto _ : state) {
        if (!body()) {
            state.SkipWithError("exchange failed");
            return;
        }
        ++done;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Wall time: the exchanges wait on the line, not on this thread's CPU.
    if (seconds > 0) Rates()[name] = double(done) / seconds;
    state.counters["requests_per_s"] = seconds > 0 ? double(done) / seconds : 0.0;
}

void Busgate(benchmark::State& state, bool write) {
    const int count = int(state.range(0));
    CModbusTCPPortClient client;
    LONG error = 0;
    if (TheSlave().Port() < 0 ||
        !client.Connect("127.0.0.1", TheSlave().Port(), kModbusTcp, 2000, &error)) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<BYTE> request = write ? WriteRequest(count) : ReadRequest(count);
    const DWORD expected = write ? 8 : DWORD(5 + 2 * count);
    BYTE reply[kModbusTcpReplyCapacity];
    Timed(state, std::string(write ? "write " : "read ") + std::to_string(count) + " busgate", [&] {
        DWORD sent = 0, read = 0, answer = 0, send = 0, receive = 0;
        LONG comm = 0, transport = 0;
        BOOL repeat = TRUE;
        return client.SendModbusRequest(request.data(), DWORD(request.size()), &sent, reply,
                                        expected, &read, &answer, &send, &receive, &comm,
                                        &transport, &repeat, nullptr) == 0 &&
               read == expected;
    });
    client.Close();
}

void Libmodbus(benchmark::State& state, bool write) {
    const int count = int(state.range(0));
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", TheSlave().Port());
    if (!ctx || TheSlave().Port() < 0 || modbus_connect(ctx) != 0) {
        if (ctx) modbus_free(ctx);
        state.SkipWithError("no connection");
        return;
    }
    modbus_set_slave(ctx, kUnit);
    std::vector<uint16_t> regs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) regs[size_t(i)] = uint16_t(i);
    Timed(state, std::string(write ? "write " : "read ") + std::to_string(count) + " libmodbus",
          [&] {
              return write ? modbus_write_registers(ctx, 0, count, regs.data()) == count
                           : modbus_read_registers(ctx, 0, count, regs.data()) == count;
          });
    modbus_close(ctx);
    modbus_free(ctx);
}

void BM_ReadBusgate(benchmark::State& s) {
    Busgate(s, false);
}
void BM_ReadLibmodbus(benchmark::State& s) {
    Libmodbus(s, false);
}
void BM_WriteBusgate(benchmark::State& s) {
    Busgate(s, true);
}
void BM_WriteLibmodbus(benchmark::State& s) {
    Libmodbus(s, true);
}
BENCHMARK(BM_ReadBusgate)->Arg(1)->Arg(10)->Arg(125);
BENCHMARK(BM_ReadLibmodbus)->Arg(1)->Arg(10)->Arg(125);
BENCHMARK(BM_WriteBusgate)->Arg(1)->Arg(123);
BENCHMARK(BM_WriteLibmodbus)->Arg(1)->Arg(123);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* kind : {"read", "write"})
        for (int n : {1, 10, 123, 125}) {
            const std::string base = std::string(kind) + " " + std::to_string(n);
            const auto b = Rates().find(base + " busgate");
            const auto l = Rates().find(base + " libmodbus");
            if (b == Rates().end() || l == Rates().end() || l->second <= 0) continue;
            std::printf("ratio busgate/libmodbus, %s registers: %.2f (%.0f/s against %.0f/s)\n",
                        base.c_str(), b->second / l->second, b->second, l->second);
        }
    return 0;
}
