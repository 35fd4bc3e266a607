// Test support for the HART query tests: channel items made from data-source definitions as a
// driver would give them, and device answers built by hand from the frame rules.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/sync.h"
#include "servers/common/driver_interface.h"
#include "servers/framework/items.h"
#include "servers/framework/tests/item_ref.h"
#include "servers/loopgate/hart_frame.h"
#include "servers/loopgate/hart_query.h"

namespace hart_test {

using Bytes = std::vector<BYTE>;

inline constexpr DWORD kAddress = 5;   // polling address of the items' device
inline constexpr WORD kTypeIndex = 1;  // device-type index the driver list knows
inline constexpr DWORD kDeviceId = 0x0A0B0C;
inline constexpr LONG kMfr = 0x26;
inline constexpr LONG kDevType = 0x51;

using Item = framework_test::ItemRef;

struct ItemSpec {
    LONG kind = kSourceInp;
    LONG number = 0;
    LONG sub = 0;
    VARTYPE vt = VT_UI2;
    LONG dataType = 1;
    LONG period = 1000;
    LONG sourceClass = kSourceClassFast;  // 2: read only, 1: read and written
    DWORD address = kAddress;
    WORD typeIndex = kTypeIndex;
    LONG wordSwap = 0;
    LONG family = 0;
};

inline Item MakeItem(const ItemSpec& s) {
    DataSourceDef def{};
    def.protocol = kProtocolHart;
    def.number = s.number;
    def.subNumber = s.sub;
    def.sourceClass = s.sourceClass;
    def.kind = s.kind;
    def.updatePeriod = s.period;
    def.familyConstant = s.family;
    def.vt = s.vt;
    def.wordSwap = s.wordSwap;
    def.access = s.sourceClass == kSourceClassSlow ? kAccessReadWrite : kAccessRead;
    def.dataType = s.dataType;
    auto* d = new CDevDef();
    static DWORD handle = 100;
    d->Init(u"5.vrn.item", ++handle, nullptr, s.typeIndex, s.address, &def);
    d->AddRef();
    return Item(d);
}

// A register item: VT_UI2 for 2 bytes, VT_UI4 for 4 bytes.
inline Item Register(LONG kind, LONG number, int bytes, LONG period = 1000) {
    ItemSpec s;
    s.kind = kind;
    s.number = number;
    s.vt = bytes == 4 ? VT_UI4 : VT_UI2;
    s.dataType = bytes == 4 ? 8 : 1;
    s.period = period;
    s.sourceClass = kind == kSourceDb ? kSourceClassSlow : kSourceClassFast;
    return MakeItem(s);
}

// A writable holding register with a pending write value.
inline Item Writable(LONG number, int bytes, DWORD value, DWORD address = kAddress) {
    ItemSpec s;
    s.kind = kSourceDb;
    s.number = number;
    s.vt = bytes == 4 ? VT_UI4 : VT_UI2;
    s.dataType = bytes == 4 ? 8 : 1;
    s.sourceClass = kSourceClassSlow;
    s.address = address;
    Item item = MakeItem(s);
    hv::Variant v;
    v->vt = s.vt;
    v->ulVal = bytes == 4 ? value : (value & 0xFFFF);
    if (item->SetWriteRequest(1, *v.Get()) == S_OK) item.refs = 2;
    return item;
}

inline Item Variable(LONG kind, LONG number, LONG sub, VARTYPE vt = VT_R4, LONG period = 1000) {
    ItemSpec s;
    s.kind = kind;
    s.number = number;
    s.sub = sub;
    s.vt = vt;
    s.dataType = vt == VT_R4 ? 14 : vt == VT_UI4 ? 8 : 1;
    s.period = period;
    return MakeItem(s);
}

inline const CHartQueryEnv& Env() {
    static const CHartQueryEnv env = [] {
        CHartQueryEnv e;
        e.deviceTypeKnown = [](WORD index) { return index == kTypeIndex; };
        return e;
    }();
    return env;
}

// A device's long-frame answer to a request frame: delimiter 0x86, the request's address,
// the command, the byte count, response code, device status, data and the check byte.
inline Bytes Answer(const BYTE* request, BYTE command, BYTE code, BYTE status, const Bytes& data,
                    int byteCount = -1) {
    Bytes f;
    f.reserve(16 + data.size());
    f.push_back(0x86);
    for (int i = 1; i < 6; ++i) f.push_back(request[i]);
    f.push_back(command);
    f.push_back(static_cast<BYTE>(byteCount >= 0 ? byteCount : 2 + data.size()));
    f.push_back(code);
    f.push_back(status);
    for (BYTE b : data) f.push_back(b);
    BYTE x = 0;
    for (BYTE b : f) x ^= b;
    f.push_back(x);
    return f;
}

// Puts received bytes into the query's response buffer as the channel does after a read.
inline void Receive(CHartQuery& q, const Bytes& bytes) {
    std::memset(q.GetResponseData(), 0xEE, CProtocolQuery::kBufferSize);
    if (!bytes.empty()) std::memcpy(q.GetResponseData(), bytes.data(), bytes.size());
    q.SetResult(0, static_cast<DWORD>(bytes.size()), GetTickCount());
}

// The frame the query sends (without preambles), after BuildRequest.
inline Bytes Sent(CHartQuery& q) {
    q.BuildRequest();
    return Bytes(q.Frame(), q.Frame() + q.GetRequestLength());
}

inline Bytes Join(Bytes a, const Bytes& b) {
    for (BYTE x : b) a.push_back(x);
    return a;
}

inline Bytes F32(float f) {
    DWORD x;
    std::memcpy(&x, &f, 4);
    return {BYTE(x >> 24), BYTE(x >> 16), BYTE(x >> 8), BYTE(x)};
}

}  // namespace hart_test
