// Activation inside one process: class objects registered here, the hooks of the rpc layer,
// local-server command lines from HKCR, GUID text.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"

using hv::ComPtr;

namespace {

constexpr CLSID CLSID_Thing = {
    0x2A6F0B01, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
constexpr CLSID CLSID_Remote = {
    0x2A6F0B02, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
constexpr IID IID_IThing = {
    0x2A6F0B03, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};

struct IThing : IUnknown {
    static const IID& iid() { return IID_IThing; }
    virtual LONG Value() = 0;

protected:
    ~IThing() = default;
};

class Thing final : public hv::com::Object<Thing, IThing> {
public:
    LONG Value() override { return 7; }
};

// The events the hooks saw.
struct Seen {
    std::mutex lock;
    std::vector<std::pair<CLSID, bool>> classObjects;
    std::string commandLine;
    int released = 0;
    IUnknown* disconnected = nullptr;
};
Seen& seen() {
    static Seen s;
    return s;
}

TEST(Activation, RegisteredClassObjectIsUsedDirectly) {
    hv::com::SetClassObjectListener([](REFCLSID c, bool on) {
        std::lock_guard g(seen().lock);
        seen().classObjects.push_back({c, on});
    });
    ComPtr<hv::com::ClassFactory<Thing>> f = hv::com::MakeObject<hv::com::ClassFactory<Thing>>();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Thing, f->Unknown(), CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie),
              S_OK);
    EXPECT_NE(cookie, 0u);
    ComPtr<IClassFactory> cf;
    // Suspended: not offered yet, and no announcement.
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IClassFactory, cf.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_TRUE(seen().classObjects.empty());
    ASSERT_EQ(CoResumeClassObjects(), S_OK);
    ASSERT_EQ(seen().classObjects.size(), 1u);
    EXPECT_EQ(seen().classObjects[0].first, CLSID_Thing);
    EXPECT_TRUE(seen().classObjects[0].second);

    ComPtr<IThing> t;
    ASSERT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_ALL, IID_IThing, t.PutVoid()), S_OK);
    EXPECT_EQ(t->Value(), 7);
    ComPtr<IThing> inner;
    EXPECT_EQ(CoCreateInstance(CLSID_Thing, t.Get(), CLSCTX_ALL, IID_IThing, inner.PutVoid()),
              CLASS_E_NOAGGREGATION);
    // Registered for local activation only: an in-process request does not see it.
    EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_INPROC_SERVER, IID_IThing, t.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // The class object itself is no IThing.
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IThing, t.PutVoid()),
              E_NOINTERFACE);

    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    ASSERT_EQ(seen().classObjects.size(), 2u);
    EXPECT_FALSE(seen().classObjects[1].second);
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IClassFactory, cf.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(CoRegisterClassObject(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, 0, &cookie),
              E_INVALIDARG);
    hv::com::SetClassObjectListener(nullptr);
}

TEST(Activation, SingleUseIsHandedOutOnce) {
    ComPtr<hv::com::ClassFactory<Thing>> f = hv::com::MakeObject<hv::com::ClassFactory<Thing>>();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Thing, f->Unknown(), CLSCTX_LOCAL_SERVER,
                                    REGCLS_SINGLEUSE, &cookie),
              S_OK);
    ComPtr<IClassFactory> cf;
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IClassFactory, cf.PutVoid()),
              S_OK);
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IClassFactory, cf.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    CoRevokeClassObject(cookie);
}

TEST(Activation, ServerProcessCountEndsTheServerOnce) {
    hv::com::SetServerProcessReleasedHook([] { ++seen().released; });
    ComPtr<hv::com::ClassFactory<Thing>> f = hv::com::MakeObject<hv::com::ClassFactory<Thing>>();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Thing, f->Unknown(), CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EXPECT_EQ(CoAddRefServerProcess(), 1u);
    EXPECT_EQ(CoAddRefServerProcess(), 2u);
    EXPECT_EQ(CoReleaseServerProcess(), 1u);
    EXPECT_EQ(seen().released, 0);
    EXPECT_EQ(CoReleaseServerProcess(), 0u);
    EXPECT_EQ(seen().released, 1);
    EXPECT_EQ(CoReleaseServerProcess(), 0u);  // no underflow, no second end
    EXPECT_EQ(seen().released, 1);
    // The ending server takes no new activations.
    ComPtr<IClassFactory> cf;
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IClassFactory, cf.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    CoRevokeClassObject(cookie);
    hv::com::SetServerProcessReleasedHook(nullptr);
}

TEST(Activation, DisconnectGoesToTheHook) {
    ComPtr<Thing> t = hv::com::MakeObject<Thing>();
    EXPECT_EQ(CoDisconnectObject(t->Unknown(), 0), S_OK);  // no hook: nothing outside
    hv::com::SetDisconnectHook([](IUnknown* o) {
        seen().disconnected = o;
        return RPC_E_DISCONNECTED;
    });
    EXPECT_EQ(CoDisconnectObject(t->Unknown(), 0), RPC_E_DISCONNECTED);
    EXPECT_EQ(seen().disconnected, t->Unknown());
    EXPECT_EQ(CoDisconnectObject(nullptr, 0), E_INVALIDARG);
    hv::com::SetDisconnectHook(nullptr);
}

TEST(Activation, LocalServerComesFromHkcrThroughTheActivator) {
    hv::com::ClassRegistration reg;
    reg.clsid = CLSID_Remote;
    reg.description = "Remote thing";
    reg.progId = "HvTest.Remote.1";
    reg.versionIndependentProgId = "HvTest.Remote";
    reg.threadingModel = "Both";  // not written for a local server
    const std::string commandLine = "\"/opt/hv test/bin/remote\" -Embedding";
    ASSERT_EQ(hv::com::RegisterLocalServer(reg, commandLine), S_OK);

    ComPtr<IThing> t;
    // No activator installed yet.
    EXPECT_EQ(CoCreateInstance(CLSID_Remote, nullptr, CLSCTX_LOCAL_SERVER, IID_IThing, t.PutVoid()),
              REGDB_E_CLASSNOTREG);
    hv::com::SetLocalServerActivator(
        [](REFCLSID c, const std::string& cmd, REFIID riid, void** ppv) {
            seen().commandLine = cmd;
            if (c != CLSID_Remote) return E_UNEXPECTED;
            return hv::com::GetClassFactory<Thing>(riid, ppv);
        });
    // An in-process request does not start a local server.
    EXPECT_EQ(
        CoCreateInstance(CLSID_Remote, nullptr, CLSCTX_INPROC_SERVER, IID_IThing, t.PutVoid()),
        REGDB_E_CLASSNOTREG);
    ASSERT_EQ(CoCreateInstance(CLSID_Remote, nullptr, CLSCTX_ALL, IID_IThing, t.PutVoid()), S_OK);
    EXPECT_EQ(t->Value(), 7);
    EXPECT_EQ(seen().commandLine, commandLine);
    std::string path;
    std::vector<std::string> args;
    ASSERT_TRUE(hv::com::ParseLocalServer32(seen().commandLine, &path, &args));
    EXPECT_EQ(path, "/opt/hv test/bin/remote");
    EXPECT_EQ(args, std::vector<std::string>{"-Embedding"});
    EXPECT_FALSE(hv::com::ParseLocalServer32("   ", &path, &args));

    // ProgIDs, directly and through CurVer.
    CLSID c{};
    ASSERT_EQ(CLSIDFromProgID(u"HvTest.Remote", &c), S_OK);
    EXPECT_EQ(c, CLSID_Remote);
    ASSERT_EQ(CLSIDFromString(u"HvTest.Remote.1", &c), S_OK);
    EXPECT_EQ(c, CLSID_Remote);
    EXPECT_EQ(CLSIDFromProgID(u"HvTest.Nothing", &c), CO_E_CLASSSTRING);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_Remote, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"HvTest.Remote.1");
    CoTaskMemFree(progId);

    ASSERT_EQ(hv::com::UnregisterClass(reg), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_Remote, nullptr, CLSCTX_ALL, IID_IThing, t.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(u"HvTest.Remote", &c), CO_E_CLASSSTRING);
    EXPECT_EQ(hv::com::UnregisterClass(reg), S_OK);  // twice is no error
    hv::com::SetLocalServerActivator(nullptr);
}

TEST(Activation, UnregisteringLeavesAnotherClassesProgId) {
    hv::com::ClassRegistration a, b;
    a.clsid = CLSID_Thing;
    a.progId = "HvTest.Shared.1";
    b.clsid = CLSID_Remote;
    b.progId = "HvTest.Shared.1";
    ASSERT_EQ(hv::com::RegisterLocalServer(a, "/bin/a"), S_OK);
    ASSERT_EQ(hv::com::RegisterLocalServer(b, "/bin/b"), S_OK);  // b takes the ProgID over
    ASSERT_EQ(hv::com::UnregisterClass(a), S_OK);
    CLSID c{};
    ASSERT_EQ(CLSIDFromProgID(u"HvTest.Shared.1", &c), S_OK);
    EXPECT_EQ(c, CLSID_Remote);
}

TEST(Guid, TextFormAndFreshGuids) {
    const GUID g = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    const std::string text = "{0123ABCD-4567-89EF-FEDC-BA9876543210}";
    EXPECT_EQ(hv::com::GuidToString(g), text);
    OLECHAR w[39];
    EXPECT_EQ(StringFromGUID2(g, w, 39), 39);
    EXPECT_EQ(StringFromGUID2(g, w, 38), 0);
    CLSID back{};
    ASSERT_EQ(CLSIDFromString(w, &back), S_OK);
    EXPECT_EQ(back, g);
    ASSERT_TRUE(hv::com::ParseGuid("{0123abcd-4567-89ef-fedc-ba9876543210}", &back));
    EXPECT_EQ(back, g);
    for (const char* bad :
         {"0123ABCD-4567-89EF-FEDC-BA9876543210", "{0123ABCD-4567-89EF-FEDCBA9876543210}",
          "{0123ABCD-4567-89EF-FEDC-BA987654321G}", "{}", ""}) {
        EXPECT_FALSE(hv::com::ParseGuid(bad, &back)) << bad;
    }
    EXPECT_EQ(CLSIDFromString(u"{0123ABCD-4567-89EF-FEDC-BA98765432}", &back), CO_E_CLASSSTRING);

    std::set<std::string> seenGuids;
    for (int i = 0; i < 100; ++i) {
        GUID n{};
        ASSERT_EQ(CoCreateGuid(&n), S_OK);
        EXPECT_EQ(n.Data3 >> 12, 4) << "version 4";
        EXPECT_EQ(n.Data4[0] & 0xC0, 0x80) << "variant 10";
        seenGuids.insert(hv::com::GuidToString(n));
    }
    EXPECT_EQ(seenGuids.size(), 100u);
}

}  // namespace
