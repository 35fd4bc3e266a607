// Test support for the Modbus query tests: channel items made from data-source definitions as
// a driver gives them, a driver record with chosen block limits, and device replies built by
// hand from the frame rules.
#pragma once

#include <cstring>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/sync.h"
#include "servers/busgate/modbus_query.h"
#include "servers/common/driver_interface.h"
#include "servers/common/driver_loader.h"
#include "servers/framework/items.h"
#include "servers/framework/tests/item_ref.h"

namespace modbus_test {

using Bytes = std::vector<BYTE>;

inline constexpr DWORD kAddress = 7;   // Modbus address of the items' device
inline constexpr WORD kTypeIndex = 1;  // device-type index the fake driver table knows

using Item = framework_test::ItemRef;

struct ItemSpec {
    LONG kind = kSourceInp;  // kSourceInp, kSourceDb or kSourceInpSts
    LONG number = 0;
    VARTYPE vt = VT_UI2;
    LONG dataType = 1;
    LONG period = 2000;
    LONG wordSwap = 0;
    DWORD address = kAddress;
    WORD typeIndex = kTypeIndex;
    LONG writeEnable = -1;
    bool writable = false;
    const char16_t* id = u"1.7.vrn.item";  // names the device type the item is of
};

inline Item MakeItem(const ItemSpec& s) {
    DataSourceDef def{};
    def.protocol = kProtocolModbus;
    def.number = s.number;
    def.sourceClass = s.writable ? kSourceClassSlow : kSourceClassFast;
    def.kind = s.kind;
    def.updatePeriod = s.period;
    def.familyConstant = s.writeEnable;
    def.vt = s.vt;
    def.wordSwap = s.wordSwap;
    def.access = s.writable ? kAccessReadWrite : kAccessRead;
    def.dataType = s.dataType;
    auto* d = new CDevDef();
    static DWORD handle = 100;
    d->Init(s.id, ++handle, nullptr, s.typeIndex, s.address, &def);
    d->AddRef();
    return Item(d);
}

inline Item Input(LONG number, VARTYPE vt = VT_UI2, LONG dataType = 1) {
    ItemSpec s;
    s.number = number;
    s.vt = vt;
    s.dataType = dataType;
    return MakeItem(s);
}

inline Item Holding(LONG number, VARTYPE vt = VT_UI2, LONG dataType = 1, LONG swap = 0) {
    ItemSpec s;
    s.kind = kSourceDb;
    s.number = number;
    s.vt = vt;
    s.dataType = dataType;
    s.wordSwap = swap;
    return MakeItem(s);
}

inline Item Discrete(LONG number, VARTYPE vt = VT_UI2) {
    ItemSpec s;
    s.kind = kSourceInpSts;
    s.number = number;
    s.vt = vt;
    return MakeItem(s);
}

// A writable holding register with a pending write value.
inline Item Writable(LONG number, const VARIANT& value, VARTYPE vt, LONG dataType = 1,
                     LONG swap = 0, LONG writeEnable = -1) {
    ItemSpec s;
    s.kind = kSourceDb;
    s.number = number;
    s.vt = vt;
    s.dataType = dataType;
    s.wordSwap = swap;
    s.writable = true;
    s.writeEnable = writeEnable;
    Item item = MakeItem(s);
    if (item->SetWriteRequest(1, value) == S_OK) item.refs = 2;
    return item;
}

inline Item WritableWord(LONG number, WORD value) {
    hv::Variant v;
    v->vt = VT_UI2;
    v->uiVal = value;
    return Writable(number, *v.Get(), VT_UI2);
}

// A driver record that answers the block-limit calls as a family module would. The limits are
// process-wide, so each test sets the ones it needs.
struct DriverLimits {
    LONG maxBits = 2000;
    LONG maxRegisters = 125;
    LONG lower = LONG(0x80000000u);
    LONG upper = 0x7FFFFFFF;
    LONG extended = 0;
    bool boundariesFail = false;
};

inline DriverLimits& Limits() {
    static DriverLimits limits;
    return limits;
}

extern "C" inline HRESULT FakeBoundaries(LONG, LONG fc, LONG* lower, LONG* upper, LONG* max) {
    if (!lower || !upper || !max) return E_INVALIDARG;
    if (Limits().boundariesFail) return E_FAIL;
    *lower = Limits().lower;
    *upper = Limits().upper;
    if (fc == 2) *max = Limits().maxBits;
    if (fc == 3 || fc == 4 || fc == 16) *max = Limits().maxRegisters;
    return S_OK;
}

extern "C" inline HRESULT FakeExtendedFlag(LONG* flag) {
    if (!flag) return E_INVALIDARG;
    *flag = Limits().extended;
    return S_OK;
}

// The environment of a channel whose driver table holds one module at kTypeIndex.
struct FakeDriverEnv {
    CDeviceInfo driver;
    CModbusQueryEnv env;
    FakeDriverEnv() {
        Limits() = DriverLimits{};
        driver.m_bLoaded = TRUE;
        driver.m_pfnGetModbusBoundaries = &FakeBoundaries;
        driver.m_pfnIsModbusExRegMatchReq = &FakeExtendedFlag;
        env.driverOf = [this](WORD index) -> const CDeviceInfo* {
            return index == kTypeIndex ? &driver : nullptr;
        };
    }
    ~FakeDriverEnv() {
        driver.m_bLoaded = FALSE;
        driver.m_pfnGetModbusBoundaries = nullptr;
        driver.m_pfnIsModbusExRegMatchReq = nullptr;
    }
};

inline Bytes WithCrc(Bytes frame) {
    const WORD crc = CModbusQuery::ModbusCrc16(frame.data(), int(frame.size()));
    frame.push_back(BYTE(crc));
    frame.push_back(BYTE(crc >> 8));
    return frame;
}

// A normal reply: address, function, byte count, data, CRC.
inline Bytes ReadReply(BYTE address, BYTE fc, const Bytes& data) {
    Bytes f{address, fc, BYTE(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    return WithCrc(f);
}

inline Bytes ExceptionReply(BYTE address, BYTE fc, BYTE code) {
    return WithCrc({address, BYTE(fc | 0x80), code});
}

// Puts received bytes into the query's reply buffer as the channel does after a read.
inline void Receive(CModbusQuery& q, const Bytes& bytes, LONG commStatus = 0) {
    std::memset(q.GetResponseData(), 0xEE, CProtocolQuery::kBufferSize);
    if (!bytes.empty()) std::memcpy(q.GetResponseData(), bytes.data(), bytes.size());
    q.SetTransferResult(commStatus, q.GetQueryLength(), GetTickCount());
    q.RecordAnswer(0, DWORD(bytes.size()), GetTickCount());
}

// The frame the query sends, after BuildRequest.
inline Bytes Sent(CModbusQuery& q) {
    q.BuildRequest();
    return Bytes(q.GetRequestData(), q.GetRequestData() + q.GetQueryLength());
}

}  // namespace modbus_test
