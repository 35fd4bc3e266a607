// OPC interfaces through their generated proxies and stubs, over a real connection: records
// with strings and blobs, per-item arrays, VARIANT values, global-memory streams.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/connpoint.h"
#include "platform/com/object.h"
#include "platform/opcda/opcda.h"
#include "platform/rpc/rpc.h"
#include "platform/win/root.h"

using hv::ComPtr;

namespace {

// The two ids differ only in their last byte, 1 for the server and 2 for the callback sink. The
// listener's factory compares against them to decide which object to build.
const CLSID kServerClsid = {0x7a1c0b2e, 0x1d3f, 0x4e55, {0x8a, 0x10, 0, 0, 0, 0, 0, 1}};
const CLSID kSinkClsid = {0x7a1c0b2e, 0x1d3f, 0x4e55, {0x8a, 0x10, 0, 0, 0, 0, 0, 2}};

// A null pointer becomes the visible text "<null>", since building a u16string from null is
// undefined. A string lost on the way then shows up as a readable mismatch.
std::u16string Str(LPCWSTR s) {
    return s ? std::u16string(s) : u"<null>";
}

// Returns a copy that the receiver frees with CoTaskMemFree, the allocator COM uses for
// out-strings. The size counts the terminator and two bytes per UTF-16 unit, so "ok" takes (2 + 1)
// * 2 = 6 bytes.
LPWSTR CoStr(const std::u16string& s) {
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * 2));
    std::memcpy(p, s.c_str(), (s.size() + 1) * 2);
    return p;
}

// A group: items "a.x" (VT_R8, read-only) and "a.y" (VT_BSTR); other ids are unknown.
class FakeGroup final : public hv::com::Object<FakeGroup, IOPCItemMgt, IOPCSyncIO, IDataObject> {
public:
    // Fills two arrays parallel to defs, both allocated here and freed by the caller. An unknown
    // id does not stop the loop: it gets its own error code and turns the overall result into
    // S_FALSE, which still counts as success.
    HRESULT AddItems(DWORD n, OPCITEMDEF* defs, OPCITEMRESULT** results,
                     HRESULT** errors) override {
        if (!defs || !results || !errors) return E_POINTER;
        *results = static_cast<OPCITEMRESULT*>(CoTaskMemAlloc(n * sizeof(OPCITEMRESULT)));
        *errors = static_cast<HRESULT*>(CoTaskMemAlloc(n * sizeof(HRESULT)));
        // A rejected item's record is not touched again, so this is what gives it a null pBlob and
        // a zero size. The test frees pBlob for rejected items too and relies on that null.
        std::memset(*results, 0, n * sizeof(OPCITEMRESULT));
        HRESULT hr = S_OK;
        for (DWORD i = 0; i < n; ++i) {
            const std::u16string id = Str(defs[i].szItemID);
            // One entry is added per definition, known id or not, so within the first call the
            // index matches the request. A definition with a null blob and size 0 adds an empty
            // vector.
            blobs.emplace_back(defs[i].pBlob, defs[i].pBlob + defs[i].dwBlobSize);
            // Server handles follow the position in the request, not a running count. For "a.x",
            // "nope", "a.y" the accepted items get 100 and 102, and the second blob byte repeats
            // the index, 0 and 2.
            if (id == u"a.x" || id == u"a.y") {
                (*results)[i].hServer = 100 + i;
                (*results)[i].vtCanonicalDataType = id == u"a.x" ? VT_R8 : VT_BSTR;
                (*results)[i].dwAccessRights = id == u"a.x" ? OPC_READABLE : 3;
                (*results)[i].dwBlobSize = 2;
                (*results)[i].pBlob = static_cast<BYTE*>(CoTaskMemAlloc(2));
                (*results)[i].pBlob[0] = 0xAB;
                (*results)[i].pBlob[1] = BYTE(i);
                (*errors)[i] = S_OK;
            } else {
                (*errors)[i] = OPC_E_UNKNOWNITEMID;
                hr = S_FALSE;
            }
        }
        return hr;
    }
    HRESULT ValidateItems(DWORD, OPCITEMDEF*, BOOL, OPCITEMRESULT**, HRESULT**) override {
        return E_NOTIMPL;
    }
    HRESULT RemoveItems(DWORD, OPCHANDLE*, HRESULT**) override { return E_NOTIMPL; }
    HRESULT SetActiveState(DWORD, OPCHANDLE*, BOOL, HRESULT**) override { return E_NOTIMPL; }
    HRESULT SetClientHandles(DWORD, OPCHANDLE*, OPCHANDLE*, HRESULT**) override {
        return E_NOTIMPL;
    }
    HRESULT SetDatatypes(DWORD, OPCHANDLE*, VARTYPE*, HRESULT**) override { return E_NOTIMPL; }
    HRESULT CreateEnumerator(REFIID, LPUNKNOWN* pp) override {
        *pp = nullptr;
        return E_NOTIMPL;
    }

    // The value depends on the handle alone: 100 yields the double 3.5 and other handles yield a
    // string, so one call can carry both kinds of VARIANT. The caller clears the values and then
    // frees both arrays.
    HRESULT Read(OPCDATASOURCE src, DWORD n, OPCHANDLE* h, OPCITEMSTATE** states,
                 HRESULT** errors) override {
        if (!h || !states || !errors) return E_POINTER;
        lastSource = src;
        *states = static_cast<OPCITEMSTATE*>(CoTaskMemAlloc(n * sizeof(OPCITEMSTATE)));
        *errors = static_cast<HRESULT*>(CoTaskMemAlloc(n * sizeof(HRESULT)));
        for (DWORD i = 0; i < n; ++i) {
            OPCITEMSTATE& s = (*states)[i];
            // CoTaskMemAlloc does not clear its memory, so fields not set below would otherwise
            // hold leftovers.
            std::memset(&s, 0, sizeof(s));
            // Derived from the request so that a mixed-up order is noticed: handle 100 comes back
            // as 1000 and handle 102 as 1020.
            s.hClient = h[i] * 10;
            // The index goes into the high half, so entry 1 carries 0x01D00001 and can be told
            // from its neighbour.
            s.ftTimeStamp = {0x11223344, 0x01D00000u + i};
            s.wQuality = OPC_QUALITY_GOOD;
            VariantInit(&s.vDataValue);
            if (h[i] == 100) {
                s.vDataValue.vt = VT_R8;
                s.vDataValue.dblVal = 3.5;
            } else {
                s.vDataValue.vt = VT_BSTR;
                // The VARIANT owns this string, and VariantClear on the receiving side releases
                // it.
                s.vDataValue.bstrVal = SysAllocString(u"text value");
            }
            (*errors)[i] = S_OK;
        }
        return S_OK;
    }
    HRESULT Write(DWORD, OPCHANDLE*, VARIANT*, HRESULT**) override { return E_NOTIMPL; }

    // DA 1.0: a stream in global memory.
    HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
        if (!f || !m) return E_INVALIDARG;
        // The date-time stream is the one format on offer. The id is looked up by name rather than
        // written as a number, and other formats get DV_E_FORMATETC before the medium is touched.
        if (f->cfFormat != RegisterClipboardFormatA(OPCSTMFORMATDATATIME)) return DV_E_FORMATETC;
        m->tymed = TYMED_HGLOBAL;
        // With no release object, ReleaseStgMedium frees the global memory itself, so ownership
        // passes to the caller along with the medium.
        m->pUnkForRelease = nullptr;
        // Three bytes follow the header to show that the whole block is carried and not just the
        // fixed record. A moveable block is a handle and has to be locked before it can be
        // written.
        m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof(OPCGROUPHEADER) + 3);
        auto* p = static_cast<BYTE*>(GlobalLock(m->hGlobal));
        // The first field holds the full size including the three trailing bytes, and 77 is the
        // client group handle the test looks for.
        OPCGROUPHEADER g{DWORD(sizeof(OPCGROUPHEADER) + 3), 0, 77, 0, S_OK};
        std::memcpy(p, &g, sizeof(g));
        p[sizeof(g)] = 1;
        p[sizeof(g) + 1] = 2;
        p[sizeof(g) + 2] = 3;
        GlobalUnlock(m->hGlobal);
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** pp) override {
        *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA** pp) override {
        *pp = nullptr;
        return E_NOTIMPL;
    }

    // Blobs as they arrived on the server side, in the order of the item definitions. Later
    // AddItems calls append to them.
    std::vector<std::vector<BYTE>> blobs;
    OPCDATASOURCE lastSource{};
};

// Besides answering calls, the server records the arguments it received. The tests hold it through
// g_server and compare those records with what the client passed to its proxy.
class FakeServer final
    : public hv::com::Object<FakeServer, IOPCServer, IOPCCommon, IConnectionPointContainer> {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** pp) override {
        *pp = nullptr;
        return E_NOTIMPL;
    }
    // Clears the result before the interface check, so a refusal leaves null behind. The one point
    // is a member, and QueryInterface supplies the reference the caller must release.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (riid != IID_IOPCShutdown) return CONNECT_E_NOCONNECTION;
        return shutdown.QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(pp));
    }
    hv::com::ConnectionPoint shutdown{this, IID_IOPCShutdown};

    // Rates below 1000 are raised to 1000 and reported with a success code other than S_OK: 100
    // gives 1000 and OPC_S_UNSUPPORTEDRATE, while 1000 is kept and gives S_OK. A failed interface
    // query takes precedence over the rate code.
    HRESULT AddGroup(LPCWSTR name, BOOL, DWORD rate, OPCHANDLE, LONG* bias, FLOAT* deadband, DWORD,
                     OPCHANDLE* hServer, DWORD* revised, REFIID riid, LPUNKNOWN* ppUnk) override {
        if (!ppUnk) return E_POINTER;
        *ppUnk = nullptr;
        groupName = Str(name);
        sawBias = bias != nullptr;
        // -1 marks a null pointer, which keeps it apart from a real deadband such as 0 or 2.5.
        sawDeadband = deadband ? *deadband : -1.0f;
        const DWORD r = rate < 1000 ? 1000 : rate;
        if (hServer) *hServer = 0x1234;
        if (revised) *revised = r;
        // The server keeps its own reference next to the one returned through ppUnk, so tests can
        // inspect the group directly. A second AddGroup replaces it.
        group = hv::com::MakeObject<FakeGroup>();
        const HRESULT hr = group->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
        return SUCCEEDED(hr) && r != rate ? OPC_S_UNSUPPORTEDRATE : hr;
    }
    HRESULT GetErrorString(HRESULT code, LCID, LPWSTR* text) override {
        *text =
            CoStr(code == OPC_E_UNKNOWNITEMID ? u"The item ID is not defined" : u"Unknown error.");
        return S_OK;
    }
    HRESULT GetGroupByName(LPCWSTR, REFIID, LPUNKNOWN* pp) override {
        *pp = nullptr;
        return E_INVALIDARG;
    }
    // The record and its vendor string are two separate allocations. The caller frees the string
    // first, while the record still holds its address.
    HRESULT GetStatus(OPCSERVERSTATUS** pp) override {
        if (!pp) return E_POINTER;
        auto* s = static_cast<OPCSERVERSTATUS*>(CoTaskMemAlloc(sizeof(OPCSERVERSTATUS)));
        std::memset(s, 0, sizeof(*s));
        // The halves differ, so exchanging low and high in transit would be visible.
        s->ftStartTime = {1, 2};
        s->dwServerState = OPC_STATUS_RUNNING;
        s->dwGroupCount = group ? 1 : 0;
        s->wMajorVersion = 2;
        s->wMinorVersion = 105;
        s->wBuildNumber = 7;
        s->szVendorInfo = CoStr(u"Orvik loop server");
        *pp = s;
        return S_OK;
    }
    HRESULT RemoveGroup(OPCHANDLE, BOOL) override { return E_INVALIDARG; }
    HRESULT CreateGroupEnumerator(OPCENUMSCOPE, REFIID, LPUNKNOWN* pp) override {
        *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetLocaleID(LCID id) override { return id == 1033 ? S_OK : E_INVALIDARG; }
    HRESULT GetLocaleID(LCID* id) override {
        *id = 2048;
        return S_OK;
    }
    // Reports no locales but still returns a non-null allocation. This covers an array of length
    // zero whose pointer must not turn into null on the client side.
    HRESULT QueryAvailableLocaleIDs(DWORD* count, LCID** ids) override {
        if (!count || !ids) return E_POINTER;
        *count = 0;
        *ids = static_cast<LCID*>(CoTaskMemAlloc(1));
        return S_OK;
    }
    // IOPCServer and IOPCCommon both have a method of this name, differing in the locale argument.
    // This one forwards with locale 0, which the other overload ignores.
    HRESULT GetErrorString(HRESULT code, LPWSTR* text) override {
        return GetErrorString(code, 0, text);
    }
    HRESULT SetClientName(LPCWSTR name) override {
        if (!name) return E_POINTER;
        clientName = name;
        return S_OK;
    }

    ComPtr<FakeGroup> group;
    std::u16string groupName, clientName;
    // Starts as true so that a later false proves AddGroup ran and received a null bias.
    bool sawBias = true;
    float sawDeadband = 0;
};

class Sink final : public hv::com::Object<Sink, IOPCDataCallback> {
public:
    // The arrays are parallel, with n entries in each. They belong to the caller and may be gone
    // after the return, so everything is copied into the records under the lock.
    HRESULT OnDataChange(DWORD tid, OPCHANDLE group, HRESULT mq, HRESULT me, DWORD n,
                         OPCHANDLE* items, VARIANT* values, WORD* qualities, FILETIME* times,
                         HRESULT* errors) override {
        std::lock_guard lock(mu);
        transaction = tid;
        groupHandle = group;
        master = {mq, me};
        for (DWORD i = 0; i < n; ++i) {
            handles.push_back(items[i]);
            VARIANT v;
            // VariantCopy clears its destination first, so v must hold a valid empty value before
            // the call. The copy is deep: strings and arrays get storage of their own.
            VariantInit(&v);
            VariantCopy(&v, &values[i]);
            got.push_back(v);
            quals.push_back(qualities[i]);
            stamps.push_back(times[i].dwHighDateTime);
            errs.push_back(errors[i]);
        }
        return S_OK;
    }
    HRESULT OnReadComplete(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD, OPCHANDLE*, VARIANT*, WORD*,
                           FILETIME*, HRESULT*) override {
        return S_OK;
    }
    HRESULT OnWriteComplete(DWORD, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*, HRESULT*) override {
        return S_OK;
    }
    HRESULT OnCancelComplete(DWORD, OPCHANDLE) override { return S_OK; }
    // The vector stores plain VARIANT structs, which have no destructor, so the copies made in
    // OnDataChange must be cleared by hand.
    ~Sink() override {
        for (auto& v : got) VariantClear(&v);
    }

    std::mutex mu;  // guards the records below
    DWORD transaction = 0;
    OPCHANDLE groupHandle = 0;
    std::pair<HRESULT, HRESULT> master;
    std::vector<OPCHANDLE> handles;
    std::vector<VARIANT> got;
    std::vector<WORD> quals;
    // Holds just the high halves of the times, which are the parts the test varies.
    std::vector<DWORD> stamps;
    std::vector<HRESULT> errs;
};

// Made by the test itself on the client side, unlike Sink, which the listener's factory makes.
// Calls reach it in the opposite direction, from server to client.
class ShutdownSink final : public hv::com::Object<ShutdownSink, IOPCShutdown> {
public:
    HRESULT ShutdownRequest(LPCWSTR reason) override {
        std::lock_guard lock(mu);
        reasons.push_back(Str(reason));
        return S_OK;
    }
    std::mutex mu;  // guards reasons
    std::vector<std::u16string> reasons;
};

// The factory stores each new object here, replacing the one before. The reference lets a test
// look at the real object behind its proxy, and TearDown drops it.
ComPtr<FakeServer> g_server;
ComPtr<Sink> g_sink;

// Runs both ends in this process, joined by a socket in the run directory. Each test gets a fresh
// listener and connection, so no handles or recorded calls carry over.
class Opc : public ::testing::Test {
protected:
    void SetUp() override {
        // The socket file is created inside this directory, so it has to exist before the listener
        // starts.
        ASSERT_TRUE(hv::EnsureRunDir());
        path_ = (hv::RunDir() / "opc.sock").string();
        listener_ = std::make_unique<hv::rpc::Listener>(
            path_, [](REFCLSID clsid, REFIID iid, IUnknown** pp) -> HRESULT {
                if (clsid == kServerClsid) {
                    g_server = hv::com::MakeObject<FakeServer>();
                    // The global holds one reference and QueryInterface adds another for the
                    // connection. An interface the object lacks is reported through this result.
                    return g_server->QueryInterface(iid, reinterpret_cast<void**>(pp));
                }
                if (clsid == kSinkClsid) {
                    g_sink = hv::com::MakeObject<Sink>();
                    return g_sink->QueryInterface(iid, reinterpret_cast<void**>(pp));
                }
                return CLASS_E_CLASSNOTAVAILABLE;
            });
        ASSERT_TRUE(listener_->Start());
        HRESULT hr = S_OK;
        conn_ = hv::rpc::ConnectTo(path_, &hr);
        ASSERT_TRUE(conn_);
    }
    void TearDown() override {
        // The order matters: the connection closes first, then the listener goes, together with
        // the factory that writes the globals. Only then are the globals released, so nothing can
        // fill them again.
        conn_->Close();
        listener_.reset();
        g_server = nullptr;
        g_sink = nullptr;
    }
    std::string path_;
    std::unique_ptr<hv::rpc::Listener> listener_;
    std::shared_ptr<hv::rpc::Connection> conn_;
};

}  // namespace

// Follows a client's usual path: status, group, items, read, error text, then the common
// interface. Returned values are checked through the proxies and received arguments through
// g_server.
TEST_F(Opc, ServerGroupAndItemsRoundTrip) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(conn_->GetClassObject(kServerClsid, IID_IOPCServer, server.PutVoid()), S_OK);

    OPCSERVERSTATUS* status = nullptr;
    ASSERT_EQ(server->GetStatus(&status), S_OK);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dwServerState, OPC_STATUS_RUNNING);
    EXPECT_EQ(status->wMinorVersion, 105);
    EXPECT_EQ(status->ftStartTime.dwHighDateTime, 2u);
    EXPECT_EQ(Str(status->szVendorInfo), u"Orvik loop server");
    CoTaskMemFree(status->szVendorInfo);
    CoTaskMemFree(status);

    FLOAT deadband = 2.5f;
    OPCHANDLE hGroup = 0;
    DWORD revised = 0;
    ComPtr<IUnknown> unk;
    // The rate of 100 is under the server's floor, so this expects the revised 1000 and a success
    // code that is not S_OK, with the out-values still delivered.
    EXPECT_EQ(server->AddGroup(u"G1", TRUE, 100, 9, nullptr, &deadband, 1033, &hGroup, &revised,
                               IID_IOPCItemMgt, unk.Put()),
              OPC_S_UNSUPPORTEDRATE);
    EXPECT_EQ(hGroup, 0x1234u);
    EXPECT_EQ(revised, 1000u);
    EXPECT_EQ(g_server->groupName, u"G1");
    EXPECT_FALSE(g_server->sawBias);  // a null optional input stays null
    EXPECT_EQ(g_server->sawDeadband, 2.5f);
    ComPtr<IOPCItemMgt> items;
    ASSERT_EQ(unk->QueryInterface(IID_IOPCItemMgt, items.PutVoid()), S_OK);

    BYTE blob[3] = {9, 8, 7};
    // Zeroing leaves the second and third items with no blob, so one call mixes a three-byte blob
    // with null ones.
    OPCITEMDEF defs[3] = {};
    defs[0].szItemID = const_cast<LPWSTR>(u"a.x");
    defs[0].dwBlobSize = 3;
    defs[0].pBlob = blob;
    defs[1].szItemID = const_cast<LPWSTR>(u"nope");
    defs[2].szItemID = const_cast<LPWSTR>(u"a.y");
    OPCITEMRESULT* results = nullptr;
    HRESULT* errors = nullptr;
    ASSERT_EQ(items->AddItems(3, defs, &results, &errors), S_FALSE);
    ASSERT_TRUE(results && errors);
    EXPECT_EQ(errors[0], S_OK);
    EXPECT_EQ(errors[1], OPC_E_UNKNOWNITEMID);
    EXPECT_EQ(errors[2], S_OK);
    EXPECT_EQ(results[0].hServer, 100u);
    EXPECT_EQ(results[0].vtCanonicalDataType, VT_R8);
    EXPECT_EQ(results[2].dwAccessRights, 3u);
    ASSERT_EQ(results[2].dwBlobSize, 2u);
    EXPECT_EQ(results[2].pBlob[1], 2);
    EXPECT_EQ(g_server->group->blobs[0], (std::vector<BYTE>{9, 8, 7}));
    // The rejected item's pBlob is null, which CoTaskMemFree accepts. The blobs go before the
    // array that holds their addresses.
    for (int i = 0; i < 3; ++i) CoTaskMemFree(results[i].pBlob);
    CoTaskMemFree(results);
    CoTaskMemFree(errors);

    ComPtr<IOPCSyncIO> io;
    ASSERT_EQ(items->QueryInterface(IID_IOPCSyncIO, io.PutVoid()), S_OK);
    // These are the handles AddItems gave to positions 0 and 2.
    OPCHANDLE handles[2] = {100, 102};
    OPCITEMSTATE* states = nullptr;
    ASSERT_EQ(io->Read(OPC_DS_DEVICE, 2, handles, &states, &errors), S_OK);
    EXPECT_EQ(g_server->group->lastSource, OPC_DS_DEVICE);
    EXPECT_EQ(states[0].hClient, 1000u);
    EXPECT_EQ(states[0].vDataValue.vt, VT_R8);
    EXPECT_EQ(states[0].vDataValue.dblVal, 3.5);
    EXPECT_EQ(states[1].ftTimeStamp.dwHighDateTime, 0x01D00001u);
    ASSERT_EQ(states[1].vDataValue.vt, VT_BSTR);
    EXPECT_EQ(Str(states[1].vDataValue.bstrVal), u"text value");
    // Clearing comes before the array is freed, because the string in the second value is a
    // separate allocation.
    for (int i = 0; i < 2; ++i) VariantClear(&states[i].vDataValue);
    CoTaskMemFree(states);
    CoTaskMemFree(errors);

    LPWSTR text = nullptr;
    ASSERT_EQ(server->GetErrorString(OPC_E_UNKNOWNITEMID, 1033, &text), S_OK);
    EXPECT_EQ(Str(text), u"The item ID is not defined");
    CoTaskMemFree(text);

    ComPtr<IOPCCommon> common;
    ASSERT_EQ(server->QueryInterface(IID_IOPCCommon, common.PutVoid()), S_OK);
    // The server object itself returns E_POINTER for a null name, so this checks that the error
    // reaches the client.
    EXPECT_EQ(common->SetClientName(nullptr), E_POINTER);
    EXPECT_EQ(common->SetClientName(u"linkhub"), S_OK);
    EXPECT_EQ(g_server->clientName, u"linkhub");
    // Starts at a value the server never returns, so the 0 below shows that the count was really
    // written.
    DWORD count = 99;
    LCID* ids = nullptr;
    EXPECT_EQ(common->QueryAvailableLocaleIDs(&count, &ids), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(ids);  // an empty allocation, not null
    CoTaskMemFree(ids);
}

// Here the client calls the callback interface directly. The three values cover a plain number, a
// string and an array, each needing different treatment when copied across.
TEST_F(Opc, DataCallbackCarriesItemArrays) {
    ComPtr<IOPCDataCallback> cb;
    ASSERT_EQ(conn_->GetClassObject(kSinkClsid, IID_IOPCDataCallback, cb.PutVoid()), S_OK);
    OPCHANDLE h[3] = {1, 2, 3};
    VARIANT v[3];
    for (auto& x : v) VariantInit(&x);
    v[0].vt = VT_I2;
    v[0].iVal = -7;
    v[1].vt = VT_BSTR;
    v[1].bstrVal = SysAllocString(u"ok");
    v[2].vt = VT_ARRAY | VT_UI1;
    v[2].parray = SafeArrayCreateVector(VT_UI1, 0, 4);
    WORD q[3] = {192, 24, 28};
    // Each pair is low half, then high half, so the sink should record 1, 2, 3.
    FILETIME t[3] = {{0, 1}, {0, 2}, {0, 3}};
    HRESULT e[3] = {S_OK, OPC_E_BADRIGHTS, S_OK};
    ASSERT_EQ(cb->OnDataChange(0, 55, S_FALSE, S_FALSE, 3, h, v, q, t, e), S_OK);
    std::lock_guard lock(g_sink->mu);
    EXPECT_EQ(g_sink->groupHandle, 55u);
    EXPECT_EQ(g_sink->handles, (std::vector<OPCHANDLE>{1, 2, 3}));
    EXPECT_EQ(g_sink->quals, (std::vector<WORD>{192, 24, 28}));
    EXPECT_EQ(g_sink->stamps, (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(g_sink->errs[1], OPC_E_BADRIGHTS);
    ASSERT_EQ(g_sink->got.size(), 3u);
    EXPECT_EQ(g_sink->got[0].iVal, -7);
    EXPECT_EQ(Str(g_sink->got[1].bstrVal), u"ok");
    EXPECT_EQ(g_sink->got[2].vt, VT_ARRAY | VT_UI1);
    // The values were input arguments and still belong to this side. The sink cleans up its own
    // copies.
    for (auto& x : v) VariantClear(&x);
}

TEST_F(Opc, StreamsCrossAsGlobalMemory) {
    // The stream formats have the same ids in every process, whatever the case of the name.
    EXPECT_EQ(RegisterClipboardFormatA("OPCSTMFORMATDATA"), 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("opcstmformatdatatime"), 0xC001u);
    EXPECT_EQ(RegisterClipboardFormatA("OPCSTMFORMATWRITECOMPLETE"), 0xC002u);
    // A name outside the fixed stream formats also ignores case, without any particular id being
    // expected.
    EXPECT_EQ(RegisterClipboardFormatA("Other"), RegisterClipboardFormatA("OTHER"));

    ComPtr<IOPCServer> server;
    ASSERT_EQ(conn_->GetClassObject(kServerClsid, IID_IOPCServer, server.PutVoid()), S_OK);
    ComPtr<IUnknown> unk;
    // Passes null for the optional pointers and asks for the data interface straight away. The
    // rate equals the server's floor, so no revision takes place.
    server->AddGroup(u"", TRUE, 1000, 0, nullptr, nullptr, 0, nullptr, nullptr, IID_IDataObject,
                     unk.Put());
    ComPtr<IDataObject> data;
    ASSERT_EQ(unk->QueryInterface(IID_IDataObject, data.PutVoid()), S_OK);
    FORMATETC f{CLIPFORMAT(RegisterClipboardFormatA(OPCSTMFORMATDATATIME)), nullptr,
                DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    ASSERT_EQ(m.tymed, TYMED_HGLOBAL);
    // The size must match exactly, since a reader of the stream relies on it to know where the
    // trailing bytes end.
    ASSERT_EQ(GlobalSize(m.hGlobal), sizeof(OPCGROUPHEADER) + 3);
    auto* p = static_cast<BYTE*>(GlobalLock(m.hGlobal));
    OPCGROUPHEADER g;
    std::memcpy(&g, p, sizeof(g));
    EXPECT_EQ(g.hClientGroup, 77u);
    EXPECT_EQ(p[sizeof(g) + 2], 3);
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
    // This format is registered too, but the group does not offer it, so the error comes from
    // GetData and not from an unknown id.
    f.cfFormat = CLIPFORMAT(RegisterClipboardFormatA(OPCSTMFORMATDATA));
    EXPECT_EQ(data->GetData(&f, &m), DV_E_FORMATETC);
}

// A client's sink advised through a connection point crosses to the server, which asks it for
// the point's interface and calls it back.
TEST_F(Opc, ShutdownSinkThroughAConnectionPoint) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(conn_->GetClassObject(kServerClsid, IID_IOPCServer, server.PutVoid()), S_OK);
    ComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(server->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid()), S_OK);
    ComPtr<IConnectionPoint> cp;
    // A refusal leaves the pointer null, so the same cp can be filled by the next call.
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IOPCDataCallback, cp.Put()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(cpc->FindConnectionPoint(IID_IOPCShutdown, cp.Put()), S_OK);
    IID iid{};
    ASSERT_EQ(cp->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, IID_IOPCShutdown);

    auto sink = hv::com::MakeObject<ShutdownSink>();
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(sink->Unknown(), &cookie), S_OK);
    EXPECT_EQ(cookie, 1u);
    // Raised on the real server object, not through a proxy. The advised sink is the remote end
    // there, so the call travels back over the connection to the client.
    g_server->shutdown.ForEach<IOPCShutdown>(
        [](IOPCShutdown* s) { s->ShutdownRequest(u"Server Shutdown"); });
    {
        std::lock_guard lock(sink->mu);
        EXPECT_EQ(sink->reasons, (std::vector<std::u16string>{u"Server Shutdown"}));
    }

    // The enumerator hands the sink back: the client's own object, not a proxy of a proxy.
    ComPtr<IEnumConnections> en;
    ASSERT_EQ(cp->EnumConnections(en.Put()), S_OK);
    // Room for two with one sink advised: Next fills one slot, sets fetched to 1 and returns
    // S_FALSE because it fell short of the request.
    CONNECTDATA cd[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(en->Next(2, cd, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(cd[0].dwCookie, 1u);
    ComPtr<IUnknown> back;
    ASSERT_TRUE(cd[0].pUnk);
    // COM guarantees a stable pointer for IUnknown alone, so identity is compared after asking for
    // that interface.
    cd[0].pUnk->QueryInterface(IID_IUnknown, back.PutVoid());
    EXPECT_EQ(back.Get(), sink->Unknown());
    cd[0].pUnk->Release();

    EXPECT_EQ(cp->Unadvise(cookie), S_OK);
    // The second attempt with the same cookie fails, which shows that the first one removed the
    // connection.
    EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}
