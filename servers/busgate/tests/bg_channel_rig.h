// The Modbus channel against the simulated devices, for tests: the mbsim program, a
// pseudo-terminal the test plays a device (or a silent line) on, channels set up through their
// properties, and polled queries made the way item management makes them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/sync.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/busgate/tests/modbus_fixtures.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace bgtest {

// Waits up to timeoutMs (generous: machines are loaded) for pred.
inline bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs = 30000) {
    const DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
    return true;
}

// The mbsim program of the build tree.
class Sim : public hv::hartsim::SimProcess {
public:
    explicit Sim(std::vector<std::string> args)
        : SimProcess((hv::testing::BuildDir() / "bin" / "mbsim").string(), std::move(args)) {}
};

// A pseudo-terminal whose master end the test reads (a device that never answers).
class FakeLine {
public:
    FakeLine() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        path_ = name;
    }
    ~FakeLine() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& Path() const { return path_; }
    // What arrives within ms.
    std::vector<BYTE> Collect(int ms) {
        std::vector<BYTE> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) break;
            BYTE b[256];
            const ssize_t n = ::read(master_, b, sizeof b);
            if (n <= 0) break;
            got.insert(got.end(), b, b + n);
        }
        return got;
    }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

inline LONG SetLong(CModbusChannel& ch, const char* name, LONG v) {
    VARIANT x;
    x.vt = VT_I4;
    x.lVal = v;
    return ch.SetChannelProperty(name, x);
}
inline LONG SetBool(CModbusChannel& ch, const char* name, bool v) {
    VARIANT x;
    x.vt = VT_BOOL;
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return ch.SetChannelProperty(name, x);
}
inline LONG SetText(CModbusChannel& ch, const char* name, const std::string& v) {
    hv::Variant x{std::string_view(v)};
    return ch.SetChannelProperty(name, *x.Get());
}

// A channel in slot index with its defaults, disabled until the settings the test gives are
// applied; the start result in *started.
template <class Channel = CModbusChannel>
std::unique_ptr<Channel> MakeChannel(LONG index, const std::function<void(Channel&)>& settings,
                                     HRESULT* started = nullptr) {
    auto ch = std::make_unique<Channel>();
    ch->InitChannel(index);
    ch->SetReopenPause(50);
    ch->BeginSettingsEdit();
    SetBool(*ch, "Enabled", false);
    ch->ApplySettings();
    if (settings) settings(*ch);
    const HRESULT hr = ch->ApplySettings();
    ch->EndSettingsEdit();
    if (started) *started = hr;
    return ch;
}

inline std::unique_ptr<CModbusChannel> SerialChannel(const std::string& path,
                                                     const std::string& second = "",
                                                     HRESULT* started = nullptr) {
    return MakeChannel<CModbusChannel>(
        0,
        [&](CModbusChannel& ch) {
            SetText(ch, "CommDevice", path);
            SetText(ch, "CommDevice2", second);
            SetLong(ch, "Baudrate", 19200);
            SetLong(ch, "ResponseTimeOut", 300);
            SetBool(ch, "Enabled", true);
        },
        started);
}

inline std::unique_ptr<CModbusChannel> TcpChannel(const std::string& host, LONG port,
                                                  HRESULT* started = nullptr) {
    return MakeChannel<CModbusChannel>(
        0,
        [&](CModbusChannel& ch) {
            SetBool(ch, "Ethernet", true);
            SetText(ch, "IPAddress", host);
            SetLong(ch, "Port", port);
            SetLong(ch, "ResponseTimeOut", 500);
            SetBool(ch, "Enabled", true);
        },
        started);
}

// A query polling holding register reg of the device at address, put into the channel's
// list (which owns it); the item is the test's.
struct PolledRegister {
    modbus_test::Item item;
    CModbusQuery* query = nullptr;
};

inline PolledRegister PollHolding(CModbusChannel& ch, DWORD address, LONG reg) {
    modbus_test::ItemSpec spec;
    spec.kind = kSourceDb;
    spec.number = reg;
    spec.address = address;
    spec.period = 100;
    PolledRegister p;
    p.item = modbus_test::MakeItem(spec);
    auto* q = new CModbusQuery(ch.QueryEnv());
    q->InitRegisterRead(p.item);
    q->SetMaxTries(1);
    p.query = q;
    ch.GetQueryList().AddToFreeSlot(q);
    return p;
}

// The item's value when its quality is good.
inline bool GoodWord(CDevDef* item, LONG* value) {
    CItemState s;
    item->GetState(s);
    if (s.wQuality != kModbusQualityGood) return false;
    hv::Variant d;
    if (FAILED(VariantChangeType(d.Get(), &s.vValue, 0, VT_I4))) return false;
    *value = d->lVal;
    return true;
}

inline WORD QualityOf(CDevDef* item) {
    CItemState s;
    item->GetState(s);
    return s.wQuality;
}

}  // namespace bgtest
