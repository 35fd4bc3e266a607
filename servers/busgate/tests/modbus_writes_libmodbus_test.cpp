// The channel against an independent Modbus implementation: a libmodbus slave takes the
// write-mode frames (function 6) and the register blocks (function 16) as it decodes them,
// and its registers are polled through its silences, over RTU on a pair of pseudo-terminals
// and over Modbus TCP on loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "servers/busgate/tests/bg_app_rig.h"

// libmodbus brings its own TRUE and FALSE macros; ours are the platform's constants.
// clang-format off
#include <modbus/modbus.h>
// clang-format on
#undef TRUE
#undef FALSE

namespace bgtest {
namespace {

constexpr int kRegisters = 51000;

// A raw pseudo-terminal: its master, and its slave kept open so that the line never hangs up
// while its user reopens it by name.
int RawPty(std::string* name, int* keep) {
    int master = -1, slave = -1;
    char path[128] = {};
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) return -1;
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    *keep = slave;
    *name = path;
    return master;
}

// A libmodbus slave at address 7 serving on its own thread, over RTU (a pair of
// pseudo-terminals joined by a relay: the channel opens one, libmodbus the other) or TCP.
class Peer {
public:
    explicit Peer(bool tcp) : tcp_(tcp) {
        map_ = modbus_mapping_new(0, 0, kRegisters, 0);
        if (tcp) {
            for (port_ = 15220; port_ < 15320 && listen_ < 0; ++port_) {
                if (ctx_) modbus_free(ctx_);
                ctx_ = modbus_new_tcp("127.0.0.1", port_);
                listen_ = modbus_tcp_listen(ctx_, 1);
                if (listen_ >= 0) break;
            }
        } else {
            a_ = RawPty(&channelSide_, &keepA_);
            b_ = RawPty(&slaveSide_, &keepB_);
            ctx_ = modbus_new_rtu(slaveSide_.c_str(), 19200, 'N', 8, 1);
            if (!ctx_ || modbus_set_slave(ctx_, 7) != 0 || modbus_connect(ctx_) != 0) return;
            relay_ = std::thread([this] { Relay(); });
        }
        modbus_set_indication_timeout(ctx_, 0, 100000);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Peer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (relay_.joinable()) relay_.join();
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
        if (listen_ >= 0) close(listen_);
        for (int fd : {a_, b_, keepA_, keepB_})
            if (fd >= 0) close(fd);
        modbus_mapping_free(map_);
    }
    const std::string& ChannelSide() const { return channelSide_; }
    int Port() const { return port_; }
    uint16_t Register(int r) const { return map_->tab_registers[r]; }
    void SetRegister(int r, uint16_t v) { map_->tab_registers[r] = v; }
    // Silent: requests are taken and none is answered.
    void SetSilent(bool silent) { silent_ = silent; }
    std::vector<int> Functions() {
        std::lock_guard<std::mutex> g(lock_);
        return functions_;
    }

private:
    void Relay() {
        BYTE buf[512];
        while (!stop_) {
            pollfd p[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i)
                if (p[i].revents & POLLIN) {
                    const ssize_t n = read(p[i].fd, buf, sizeof buf);
                    if (n > 0) (void)!write(i == 0 ? b_ : a_, buf, size_t(n));
                }
        }
    }
    void Serve() {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stop_) {
            if (tcp_ && client_ < 0) {
                pollfd p{listen_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                client_ = modbus_tcp_accept(ctx_, &listen_);
                continue;
            }
            const int n = modbus_receive(ctx_, query);
            if (n > 0) {
                const int header = tcp_ ? 6 : 0;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    functions_.push_back(query[header + 1]);
                }
                if (!silent_) modbus_reply(ctx_, query, n, map_);
            } else if (n < 0 && tcp_ && errno != ETIMEDOUT) {
                close(client_);
                client_ = -1;
            }
        }
        if (client_ >= 0) close(client_);
    }

    bool tcp_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int a_ = -1, b_ = -1, keepA_ = -1, keepB_ = -1, listen_ = -1, client_ = -1, port_ = 0;
    std::string channelSide_, slaveSide_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::thread thread_, relay_;
    std::mutex lock_;  // guards functions_
    std::vector<int> functions_;
};

class ModbusWritesLibmodbus : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        peer_ = std::make_unique<Peer>(GetParam());
        app_ = std::make_unique<CBusgateApp>();
        ch_ = new CModbusChannel;
        ASSERT_TRUE(app_->GetChannels().SetAt(0, ch_));
        ch_->InitChannel(0);
        ch_->BeginSettingsEdit();
        if (GetParam()) {
            SetBool(*ch_, "Ethernet", true);
            SetText(*ch_, "IPAddress", "127.0.0.1");
            SetLong(*ch_, "Port", peer_->Port());
        } else {
            SetText(*ch_, "CommDevice", peer_->ChannelSide());
            SetLong(*ch_, "Baudrate", 19200);
        }
        SetLong(*ch_, "ResponseTimeOut", 1000);
        SetLong(*ch_, "NumRetry", 2);
        SetBool(*ch_, "Enabled", true);
        ASSERT_EQ(ch_->ApplySettings(), S_OK);
        ch_->EndSettingsEdit();
    }
    void TearDown() override {
        items_.clear();
        app_.reset();
        peer_.reset();
    }
    CDevDef* Reg(LONG number) {
        const std::u16string wide = hv::ToUtf16("1.7.vrn.db." + std::to_string(number));
        WORD type = 0;
        DWORD address = 0;
        DataSourceDef def{};
        EXPECT_EQ(ch_->DecodeItem(wide.c_str(), &type, &address, &def, FALSE), S_OK);
        auto* d = new CDevDef();
        d->Init(wide.c_str(), DWORD(900 + number), ch_, type, address, &def);
        d->AddRef();
        items_.emplace_back(d);
        return d;
    }

    std::unique_ptr<Peer> peer_;
    std::unique_ptr<CBusgateApp> app_;
    CModbusChannel* ch_ = nullptr;
    std::vector<modbus_test::Item> items_;
};

TEST_P(ModbusWritesLibmodbus, TheSlaveTakesTheWriteModeAndTheBlock) {
    CDevDef* a = Reg(50020);
    CDevDef* b = Reg(50021);
    constexpr DWORD token = 77;
    const hv::Variant va = Short(1234), vb = Short(-2);
    ASSERT_EQ(a->SetWriteRequest(token, *va.Get()), S_OK);
    ASSERT_EQ(b->SetWriteRequest(token, *vb.Get()), S_OK);
    const WriteEntry entries[] = {{a, 0}, {b, 1}};
    ch_->WriteDevice(2, entries, token);
    EXPECT_EQ(a->GetWriteResult(), S_OK);
    EXPECT_EQ(b->GetWriteResult(), S_OK);
    EXPECT_EQ(peer_->Register(50020), 1234);
    EXPECT_EQ(peer_->Register(50021), 0xFFFE);
    EXPECT_EQ(peer_->Register(0), 0);  // switched back after the block
    std::vector<int> writes;
    for (int f : peer_->Functions())
        if (f == 6 || f == 16) writes.push_back(f);
    EXPECT_EQ(writes, (std::vector<int>{6, 16, 6}));
}

// A holding register polled once in ten minutes beside one polled often: the slave falls
// silent and the seldom one turns bad with the other, not at its own next poll; the slave
// answers again and it is read at once.
TEST_P(ModbusWritesLibmodbus, ASeldomPolledRegisterFollowsTheSlavesSilence) {
    peer_->SetRegister(50020, 5);
    peer_->SetRegister(50030, 6);
    CDevDef* often = PolledItem(ch_, items_, "1.7.vrn.db.50020", 200);
    CDevDef* seldom = PolledItem(ch_, items_, "1.7.vrn.db.50030", 600000);
    LONG value = 0;
    ASSERT_TRUE(WaitUntil([&] { return GoodWord(often, &value) && GoodWord(seldom, &value); }));
    peer_->SetSilent(true);
    EXPECT_TRUE(WaitUntil([&] { return QualityOf(often) == OPC_QUALITY_COMM_FAILURE; }));
    EXPECT_TRUE(WaitUntil([&] { return QualityOf(seldom) == OPC_QUALITY_COMM_FAILURE; }, 10000));
    peer_->SetRegister(50030, 7);
    peer_->SetSilent(false);
    EXPECT_TRUE(WaitUntil([&] { return GoodWord(seldom, &value) && value == 7; }))
        << "quality " << QualityOf(seldom);
    ch_->RemoveItem(often);
    ch_->RemoveItem(seldom);
}

INSTANTIATE_TEST_SUITE_P(Transport, ModbusWritesLibmodbus, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Tcp" : "Rtu"; });

}  // namespace
}  // namespace bgtest
