// Register reads and writes per second over Modbus TCP on loopback against a libmodbus slave:
// busgate's client and libmodbus's own client in the same run, against the same slave, for
// reads of 1, 10 and 125 registers and writes of 1 and 123. At the end the two clients take
// turns on each case and the ratio of their times (busgate / libmodbus) is printed.
#include <benchmark/benchmark.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "servers/busgate/modbus_query.h"
#include "servers/busgate/modbus_tcp.h"
#include "testing/paired.h"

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
        // Only the two register tables get room, 512 each and no coils or discrete inputs. The
        // largest transfers here start at register 0 and span 125 registers, so they stay inside
        // the map.
        map_ = modbus_mapping_new(0, 0, 512, 512);
        for (int i = 0; i < 512; ++i) map_->tab_registers[i] = uint16_t(i);
        // Port 0 is not taken by libmodbus: find a free one.
        for (port_ = 15020; port_ < 15120; ++port_) {
            // A context is bound to its port when it is made, so every try needs a new one; the
            // first pass frees the one made for port 0. If all 100 ports fail, listen_ stays
            // negative, no thread starts and Port() gives -1.
            modbus_free(ctx_);
            ctx_ = modbus_new_tcp("127.0.0.1", port_);
            listen_ = modbus_tcp_listen(ctx_, 4);
            if (listen_ >= 0) break;
        }
        if (listen_ >= 0) thread_ = std::thread([this] { Serve(); });
    }
    ~Slave() {
        // The thread must have ended before the socket, map and context it uses are released. With
        // no requests coming in, the join waits at most about one select time-out.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
        modbus_mapping_free(map_);
        modbus_free(ctx_);
    }
    int Port() const { return listen_ >= 0 ? port_ : -1; }

private:
    // From the thread's start to its join only this loop touches ctx_ and map_, so they need no
    // lock; stop_ is the one member written from outside meanwhile, hence atomic.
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
            // The time-out bounds how long a stop goes unnoticed to 50 ms. It is set anew on each
            // pass, as is the descriptor set, because select may change both.
            timeval tv{0, 50000};
            if (::select(top + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
            if (FD_ISSET(listen_, &set)) {
                // The accept call overwrites the descriptor it is given, so it gets a copy and
                // listen_ keeps the listening socket.
                int s = listen_;
                const int c = modbus_tcp_accept(ctx_, &s);
                if (c >= 0) clients.push_back(c);
            }
            // A connection accepted just above is not in this pass's set, so its first request is
            // read on the next pass.
            for (auto it = clients.begin(); it != clients.end();) {
                if (!FD_ISSET(*it, &set)) {
                    ++it;
                    continue;
                }
                // One context serves all connections, so it is pointed at this client's socket
                // before the receive and the reply.
                modbus_set_socket(ctx_, *it);
                const int n = modbus_receive(ctx_, query);
                if (n > 0) modbus_reply(ctx_, query, n, map_);
                // A negative count means an error or a closed connection, and the client is
                // dropped. Zero is a request to be ignored, and the connection stays.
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

// Built at the first call and shared by all cases, so both clients always talk to the same
// register map.
Slave& TheSlave() {
    static Slave slave;
    return slave;
}

// Takes the unit, function and data bytes and appends the CRC low byte first, as Modbus RTU orders
// it. busgate's client is handed this RTU form even over TCP.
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
    // Counts and byte counts go into single bytes: 123 registers make 246 data bytes, which still
    // fits.
    std::vector<BYTE> pdu = {kUnit, 16, 0, 0, 0, BYTE(count), BYTE(2 * count)};
    for (int i = 0; i < count; ++i) pdu.insert(pdu.end(), {0, BYTE(i)});
    return RtuFrame(pdu);
}

template <class Body>
void Timed(benchmark::State& state, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    int64_t done = 0;
    for (auto _ : state) {
        if (!body()) {
            // The first failed exchange ends the case, so no rate is reported from a partly failed
            // run.
            state.SkipWithError("exchange failed");
            return;
        }
        ++done;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Wall time: the exchanges wait on the line, not on this thread's CPU.
    state.counters["requests_per_s"] = seconds > 0 ? double(done) / seconds : 0.0;
}

// One client of each kind, connected to the slave, doing one exchange per call.
class BusgateSide {
public:
    BusgateSide(bool write, int count)
        : request_(write ? WriteRequest(count) : ReadRequest(count)),
          expected_(write ? 8 : DWORD(5 + 2 * count)) {
        LONG error = 0;
        connected_ = TheSlave().Port() >= 0 &&
                     client_.Connect("127.0.0.1", TheSlave().Port(), kModbusTcp, 2000, &error);
    }
    ~BusgateSide() { client_.Close(); }
    bool Connected() const { return connected_; }
    bool Exchange() {
        DWORD sent = 0, read = 0, answer = 0, send = 0, receive = 0;
        LONG comm = 0, transport = 0;
        BOOL repeat = TRUE;
        // Success needs the full RTU-form length: a read of 10 registers expects 5 + 20 = 25 bytes
        // (unit, function, byte count, data, CRC), a write always 8. A shorter exception reply
        // therefore counts as a failure.
        return client_.SendModbusRequest(request_.data(), DWORD(request_.size()), &sent, reply_,
                                         expected_, &read, &answer, &send, &receive, &comm,
                                         &transport, &repeat, nullptr) == 0 &&
               read == expected_;
    }

private:
    CModbusTCPPortClient client_;
    std::vector<BYTE> request_;
    DWORD expected_;
    BYTE reply_[kModbusTcpReplyCapacity];
    bool connected_ = false;
};

class LibmodbusSide {
public:
    LibmodbusSide(bool write, int count)
        : write_(write), count_(count), regs_(static_cast<size_t>(count)) {
        // Register i gets the value i, the same as the slave's initial map and busgate's write
        // request, so writes leave the map unchanged for later cases.
        for (int i = 0; i < count; ++i) regs_[size_t(i)] = uint16_t(i);
        ctx_ = modbus_new_tcp("127.0.0.1", TheSlave().Port());
        connected_ = ctx_ && TheSlave().Port() >= 0 && modbus_connect(ctx_) == 0;
        if (connected_) modbus_set_slave(ctx_, kUnit);
    }
    ~LibmodbusSide() {
        if (!ctx_) return;
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
    bool Connected() const { return connected_; }
    bool Exchange() {
        // Both calls return the number of registers transferred, or -1 on error.
        return write_ ? modbus_write_registers(ctx_, 0, count_, regs_.data()) == count_
                      : modbus_read_registers(ctx_, 0, count_, regs_.data()) == count_;
    }

private:
    bool write_;
    int count_;
    std::vector<uint16_t> regs_;
    modbus_t* ctx_ = nullptr;
    bool connected_ = false;
};

template <class Side>
void Run(benchmark::State& state, bool write) {
    // Connecting happens here, before Timed starts its clock, so only exchanges are measured.
    Side side(write, int(state.range(0)));
    if (!side.Connected()) {
        state.SkipWithError("no connection");
        return;
    }
    Timed(state, [&] { return side.Exchange(); });
}

void Busgate(benchmark::State& state, bool write) {
    Run<BusgateSide>(state, write);
}

void Libmodbus(benchmark::State& state, bool write) {
    Run<LibmodbusSide>(state, write);
}

// The two clients in turns, in steady bursts of exchanges.
void PairCase(bool write, int count) {
    constexpr int kRounds = 9;
    BusgateSide busgate(write, count);
    LibmodbusSide libmodbus(write, count);
    const std::string name =
        std::string("modbus_tcp_") + (write ? "write_" : "read_") + std::to_string(count);
    if (!busgate.Connected() || !libmodbus.Connected()) {
        std::printf("paired %s failed (no connection)\n", name.c_str());
        return;
    }
    // The returned callable holds a reference to the client, so both clients must outlive the
    // paired run below.
    auto side = [](auto& client) {
        return hv::testing::Repeat([&client] { return client.Exchange(); });
    };
    hv::testing::PrintPaired(
        name, "time of busgate's client over libmodbus's",
        hv::testing::PairBursts({.rounds = kRounds}, side(busgate), side(libmodbus)));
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
// 125 registers for a read and 123 for a write are the most Modbus allows in one request.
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
    // These paired cases run after the benchmarks whatever filter was given on the command line.
    for (int n : {1, 10, 125}) PairCase(false, n);
    for (int n : {1, 123}) PairCase(true, n);
    return 0;
}
