// The Modbus channel against the simulated devices, for tests: the mbsim program, a
// pseudo-terminal the test plays a device (or a silent line) on, channels set up through their
// properties, and polled queries made the way item management makes them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "servers/busgate/modbus_channel.h"
#include "servers/busgate/tests/modbus_fixtures.h"
#include "servers/framework/tests/channel_rig_support.h"

namespace bgtest {

using fwrig::PtyLine;
using fwrig::SetBool;
using fwrig::SetLong;
using fwrig::SetText;
using fwrig::WaitUntil;

// The mbsim program of the build tree.
class Sim : public fwrig::SimProgram {
public:
    explicit Sim(std::vector<std::string> args) : SimProgram("mbsim", std::move(args)) {}
};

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
    // The poll thread opens the line or the TCP session.
    ch->WaitForOpenAttempt();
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

// A query polling holding register reg of the device at address every period ms, put into
// the channel's list (which owns it); the item is the test's.
struct PolledRegister {
    modbus_test::Item item;
    CModbusQuery* query = nullptr;
};

inline PolledRegister PollHolding(CModbusChannel& ch, DWORD address, LONG reg,
                                  const char16_t* id = u"1.7.vrn.item", LONG period = 100) {
    modbus_test::ItemSpec spec;
    spec.id = id;
    spec.kind = kSourceDb;
    spec.number = reg;
    spec.address = address;
    spec.period = period;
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
    if (s.wQuality != OPC_QUALITY_GOOD) return false;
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
