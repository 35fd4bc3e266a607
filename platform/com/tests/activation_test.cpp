// Activation inside one process: class objects registered here, the hooks of the rpc layer,
// local-server command lines from HKCR, type library keys, GUID text.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/com/regread.h"
#include "platform/registry/registry.h"

using hv::ComPtr;

namespace {

// The test GUIDs differ only in their first field, so a single group tells them apart in the
// registry. The type library test spells some of them out by hand: this one as
// {2A6F0B01-5E5E-4F4F-9001-020304050607}, where 0x90, 0x01 become the fourth group and the other
// six bytes the fifth. Changing a value here means changing those strings as well.
constexpr CLSID CLSID_Thing = {
    0x2A6F0B01, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
// Never passed to CoRegisterClassObject in these tests: activation reaches this class through its
// HKCR entry and the installed activator.
constexpr CLSID CLSID_Remote = {
    0x2A6F0B02, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
constexpr IID IID_IThing = {
    0x2A6F0B03, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};

struct IThing : IUnknown {
    static const IID& iid() { return IID_IThing; }
    virtual LONG Value() = 0;

protected:
    // Protected and not virtual, so deleting through an IThing pointer does not compile; lifetime
    // goes through the reference count.
    ~IThing() = default;
};

// Serves both as the activated object and, through Unknown(), as the outer object in the
// aggregation cases. The constant 7 shows that a returned IThing pointer really leads to an
// instance of this class.
class Thing final : public hv::com::Object<Thing, IThing> {
public:
    LONG Value() override { return 7; }
};

// The events the hooks saw.
struct Seen {
    std::mutex lock;
    // In order of arrival; the flag is true when a class becomes available and false when it is
    // revoked.
    std::vector<std::pair<CLSID, bool>> classObjects;
    std::string commandLine;
    // Nothing sets this back to zero. The absolute counts 0 and 1 hold because a single test
    // installs the hook that increments it.
    int released = 0;
    // Kept for comparing addresses only; no reference is held, so it must not be called through
    // later.
    IUnknown* disconnected = nullptr;
};
// The hook lambdas capture nothing, so they reach the shared record through this function. The
// record is built on the first call and lives until the process ends.
Seen& seen() {
    static Seen s;
    return s;
}

TEST(Activation, RegisteredClassObjectIsUsedDirectly) {
    // Installed before the registration so that a premature announcement for the suspended class
    // would be recorded too.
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
    // Resuming makes the suspended registration visible and announces it: exactly one event,
    // {CLSID_Thing, true}.
    ASSERT_EQ(CoResumeClassObjects(), S_OK);
    ASSERT_EQ(seen().classObjects.size(), 1u);
    EXPECT_EQ(seen().classObjects[0].first, CLSID_Thing);
    EXPECT_TRUE(seen().classObjects[0].second);

    ComPtr<IThing> t;
    // CLSCTX_ALL includes the local-server bit the class was registered with, so the registered
    // class object answers and no HKCR entry or activator is needed.
    ASSERT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_ALL, IID_IThing, t.PutVoid()), S_OK);
    EXPECT_EQ(t->Value(), 7);
    ComPtr<IThing> inner;
    // A non-null outer object asks for an aggregate, which this factory turns down; the refusal
    // reaches the caller unchanged.
    EXPECT_EQ(CoCreateInstance(CLSID_Thing, t.Get(), CLSCTX_ALL, IID_IThing, inner.PutVoid()),
              CLASS_E_NOAGGREGATION);
    // Registered for local activation only: an in-process request does not see it.
    EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_INPROC_SERVER, IID_IThing, t.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // The class object itself is no IThing.
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IThing, t.PutVoid()),
              E_NOINTERFACE);

    // A cookie is good for one revocation. The second call fails and must not announce anything,
    // which is why the event count below is 2 (one on, one off) and not 3.
    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    ASSERT_EQ(seen().classObjects.size(), 2u);
    EXPECT_FALSE(seen().classObjects[1].second);
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IClassFactory, cf.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    // A null class object is refused at registration instead of failing later at activation.
    EXPECT_EQ(CoRegisterClassObject(CLSID_Thing, nullptr, CLSCTX_LOCAL_SERVER, 0, &cookie),
              E_INVALIDARG);
    // The listener is set for the whole process, so it is taken off before other tests register
    // classes.
    hv::com::SetClassObjectListener(nullptr);
}

TEST(Activation, SingleUseIsHandedOutOnce) {
    ComPtr<hv::com::ClassFactory<Thing>> f = hv::com::MakeObject<hv::com::ClassFactory<Thing>>();
    DWORD cookie = 0;
    // With REGCLS_SINGLEUSE the first successful lookup uses the registration up: the second
    // lookup below fails although nothing has been revoked yet.
    ASSERT_EQ(CoRegisterClassObject(CLSID_Thing, f->Unknown(), CLSCTX_LOCAL_SERVER,
                                    REGCLS_SINGLEUSE, &cookie),
              S_OK);
    ComPtr<IClassFactory> cf;
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IClassFactory, cf.PutVoid()),
              S_OK);
    EXPECT_EQ(hv::com::GetRegisteredClassObject(CLSID_Thing, IID_IClassFactory, cf.PutVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    // The cookie is still given back after the class object was handed out; the result is not
    // checked here.
    CoRevokeClassObject(cookie);
}

TEST(Activation, ServerProcessCountEndsTheServerOnce) {
    // The hook counts how often the server is told to end. It should run on the step from 1 to 0
    // and at no other time.
    hv::com::SetServerProcessReleasedHook([] { ++seen().released; });
    ComPtr<hv::com::ClassFactory<Thing>> f = hv::com::MakeObject<hv::com::ClassFactory<Thing>>();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Thing, f->Unknown(), CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    // The count goes 1, 2, 1, 0 and then stays at 0. The hook's counter reads 0 after the first
    // release and 1 after the second, and the surplus third release leaves it at 1.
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
    // Nor does a factory a client still holds make an object there.
    ComPtr<IThing> t;
    // The refusal comes from ClassFactory itself, not from the lookup: f is called directly, as by
    // a client that obtained it before the server began to end.
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IThing, t.PutVoid()), CO_E_SERVER_STOPPING);
    EXPECT_FALSE(t);
    CoRevokeClassObject(cookie);
    // Offering the class again: the process serves again.
    ASSERT_EQ(CoRegisterClassObject(CLSID_Thing, f->Unknown(), CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    // Registering a class again clears the ending state. Later tests depend on this, since
    // ClassFactory<Thing> would otherwise go on answering CO_E_SERVER_STOPPING in this process.
    EXPECT_FALSE(hv::com::ServerProcessEnding());
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IThing, t.PutVoid()), S_OK);
    CoRevokeClassObject(cookie);
    hv::com::SetServerProcessReleasedHook(nullptr);
}

// CoCreateInstance starts the activation anew when the instance step meets a local server on
// its way out, and gives up after a few such servers, whether the server makes the instance
// itself or the client does with the class object (an outer object).
TEST(Activation, InstanceStepMeetingAnEndingServerActivatesAgain) {
    // The HKCR entry is what leads CoCreateInstance to the activator. The command line is never
    // run, because the activator below makes its objects in this process.
    hv::com::ClassRegistration reg;
    reg.clsid = CLSID_Remote;
    reg.description = "Remote thing";
    ASSERT_EQ(hv::com::RegisterLocalServer(reg, "/opt/hv/bin/remote"), S_OK);
    // A factory of an ending process (the first `stopping` activations), then a running one.
    struct Factory final : hv::com::Object<Factory, IClassFactory> {
        // Affects CreateInstance only. QueryInterface still succeeds with a failing value here, so
        // an ending server can hand out its class object and refuse the instance afterwards.
        HRESULT hr = S_OK;
        // The outer object is ignored, so the runs with an outer object can end in S_OK: they test
        // the retry, not aggregation.
        HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
            if (FAILED(hr)) return hr;
            return hv::com::MakeObject<Thing>()->QueryInterface(riid, ppv);
        }
        HRESULT LockServer(BOOL) override { return S_OK; }
    };
    // Static so that the lambda can use them without a capture; they keep their values between
    // calls and must therefore be set anew for each case.
    static int activations, stopping;
    static HRESULT gone;
    hv::com::SetLocalServerActivator(
        [](REFCLSID, const std::string&, hv::com::LocalServerAsk ask, REFIID riid, void** ppv) {
            auto f = hv::com::MakeObject<Factory>();
            // The counter is compared before it is incremented. With stopping = 2, the first two
            // activations (0 < 2, 1 < 2) get the failing factory and the third (2 < 2 is false)
            // gets a working one.
            if (activations++ < stopping) f->hr = gone;
            // For kInstance the failure comes out of the activator itself. For kClassObject the
            // activator succeeds, and the failure appears only when CoCreateInstance calls the
            // returned factory. Both ways must lead to a new activation.
            return ask == hv::com::LocalServerAsk::kInstance ? f->CreateInstance(nullptr, riid, ppv)
                                                             : f->QueryInterface(riid, ppv);
        });
    // Each row gives the number of ending servers, their error, the expected result and the
    // expected activations. Nine ending servers are more than the limit, so that row stops after 3
    // activations and returns the server's own error. E_OUTOFMEMORY does not mean an ending
    // server, hence a single activation.
    const struct {
        int stopping;
        HRESULT gone;
        HRESULT want;
        int activations;
    } cases[] = {
        {0, CO_E_SERVER_STOPPING, S_OK, 1},     {1, CO_E_SERVER_STOPPING, S_OK, 2},
        {2, RPC_S_SERVER_UNAVAILABLE, S_OK, 3}, {9, RPC_E_DISCONNECTED, RPC_E_DISCONNECTED, 3},
        {9, E_OUTOFMEMORY, E_OUTOFMEMORY, 1},  // a plain failure is not tried again
    };
    ComPtr<Thing> outer = hv::com::MakeObject<Thing>();
    // The null pass has the server make the instance; the pass with an outer object makes the
    // client fetch the class object first. The whole table runs for both.
    for (IUnknown* o : {static_cast<IUnknown*>(nullptr), outer->Unknown()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.activations << (o ? " with outer" : ""));
            activations = 0;
            stopping = c.stopping;
            gone = c.gone;
            ComPtr<IThing> t;
            EXPECT_EQ(
                CoCreateInstance(CLSID_Remote, o, CLSCTX_LOCAL_SERVER, IID_IThing, t.PutVoid()),
                c.want);
            EXPECT_EQ(activations, c.activations);
            // The pointer must be set exactly when the call succeeds, so failed attempts leave
            // nothing behind.
            EXPECT_EQ(bool(t), c.want == S_OK);
        }
    }
    // Removed because the activator would otherwise go on answering for every local-server class
    // in later tests.
    hv::com::SetLocalServerActivator(nullptr);
    ASSERT_EQ(hv::com::UnregisterClass(reg), S_OK);
}

TEST(Activation, DisconnectGoesToTheHook) {
    ComPtr<Thing> t = hv::com::MakeObject<Thing>();
    EXPECT_EQ(CoDisconnectObject(t->Unknown(), 0), S_OK);  // no hook: nothing outside
    // With a hook installed, its return value becomes the result of CoDisconnectObject, so an
    // error is used here to tell it from the S_OK returned without a hook.
    hv::com::SetDisconnectHook([](IUnknown* o) {
        seen().disconnected = o;
        return RPC_E_DISCONNECTED;
    });
    EXPECT_EQ(CoDisconnectObject(t->Unknown(), 0), RPC_E_DISCONNECTED);
    EXPECT_EQ(seen().disconnected, t->Unknown());
    // Null is refused even while a hook is installed; the hook's RPC_E_DISCONNECTED does not come
    // back.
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
    // The path contains a space, so it needs the quotes to be split correctly: /opt/hv
    // test/bin/remote is the program and -Embedding its one argument.
    const std::string commandLine = "\"/opt/hv test/bin/remote\" -Embedding";
    ASSERT_EQ(hv::com::RegisterLocalServer(reg, commandLine), S_OK);

    ComPtr<IThing> t;
    // Without an activator (the rpc runtime's, which installs itself when the platform library
    // loads, taken away).
    hv::com::SetLocalServerActivator(nullptr);
    // The registry entry alone is not enough: with nothing to start the server, the class counts
    // as not registered.
    EXPECT_EQ(CoCreateInstance(CLSID_Remote, nullptr, CLSCTX_LOCAL_SERVER, IID_IThing, t.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // Records what each activation asked for, in order; static so that the lambda can reach it
    // without a capture.
    static std::vector<hv::com::LocalServerAsk> asks;
    hv::com::SetLocalServerActivator([](REFCLSID c, const std::string& cmd,
                                        hv::com::LocalServerAsk ask, REFIID riid, void** ppv) {
        // Kept as received, so the comparison below shows that the stored command line arrives
        // with its quotes and argument intact.
        seen().commandLine = cmd;
        asks.push_back(ask);
        if (c != CLSID_Remote) return E_UNEXPECTED;
        if (ask == hv::com::LocalServerAsk::kClassObject)
            return hv::com::GetClassFactory<Thing>(riid, ppv);
        // For kInstance the activator plays the server: it gets the factory, makes the object and
        // returns only the requested interface.
        ComPtr<IClassFactory> f;
        const HRESULT hr = hv::com::GetClassFactory<Thing>(IID_IClassFactory, f.PutVoid());
        return FAILED(hr) ? hr : f->CreateInstance(nullptr, riid, ppv);
    });
    // An in-process request does not start a local server.
    EXPECT_EQ(
        CoCreateInstance(CLSID_Remote, nullptr, CLSCTX_INPROC_SERVER, IID_IThing, t.PutVoid()),
        REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(asks.empty());
    // No class object is registered in the process for this CLSID, so CLSCTX_ALL ends up at the
    // local server. This is the first recorded request, kInstance.
    ASSERT_EQ(CoCreateInstance(CLSID_Remote, nullptr, CLSCTX_ALL, IID_IThing, t.PutVoid()), S_OK);
    EXPECT_EQ(t->Value(), 7);
    EXPECT_EQ(seen().commandLine, commandLine);
    // The server makes the instance unless the client needs the class object: asked for, or
    // to make an aggregate, which the factory refuses.
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(CLSID_Remote, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    ComPtr<Thing> outer = hv::com::MakeObject<Thing>();
    ComPtr<IThing> aggregate;
    // An outer object makes the client fetch the class object and call it itself. The refusal is a
    // plain failure, not an ending server, so it adds one request and is not repeated.
    EXPECT_EQ(CoCreateInstance(CLSID_Remote, outer->Unknown(), CLSCTX_LOCAL_SERVER, IID_IThing,
                               aggregate.PutVoid()),
              CLASS_E_NOAGGREGATION);
    using Ask = hv::com::LocalServerAsk;
    // Three entries for three successful arrivals at the activator: the instance, the explicit
    // class object and the aggregate. The in-process request added none.
    EXPECT_EQ(asks, (std::vector<Ask>{Ask::kInstance, Ask::kClassObject, Ask::kClassObject}));
    std::string path;
    std::vector<std::string> args;
    ASSERT_TRUE(hv::com::ParseLocalServer32(seen().commandLine, &path, &args));
    EXPECT_EQ(path, "/opt/hv test/bin/remote");
    EXPECT_EQ(args, std::vector<std::string>{"-Embedding"});
    // A command line of blanks names no program, so parsing fails instead of returning an empty
    // path.
    EXPECT_FALSE(hv::com::ParseLocalServer32("   ", &path, &args));

    // ProgIDs, directly and through CurVer.
    CLSID c{};
    // The version-independent name leads through CurVer to HvTest.Remote.1 and from there to the
    // CLSID.
    ASSERT_EQ(CLSIDFromProgID(u"HvTest.Remote", &c), S_OK);
    EXPECT_EQ(c, CLSID_Remote);
    // CLSIDFromString takes a ProgID as well as the braced form.
    ASSERT_EQ(CLSIDFromString(u"HvTest.Remote.1", &c), S_OK);
    EXPECT_EQ(c, CLSID_Remote);
    EXPECT_EQ(CLSIDFromProgID(u"HvTest.Nothing", &c), CO_E_CLASSSTRING);
    LPOLESTR progId = nullptr;
    // The reverse lookup gives the versioned name. The string is allocated for the caller, who
    // must release it with CoTaskMemFree.
    ASSERT_EQ(ProgIDFromCLSID(CLSID_Remote, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"HvTest.Remote.1");
    CoTaskMemFree(progId);

    ASSERT_EQ(hv::com::UnregisterClass(reg), S_OK);
    // The activator is still installed, so this failure can only come from the removed registry
    // entry.
    EXPECT_EQ(CoCreateInstance(CLSID_Remote, nullptr, CLSCTX_ALL, IID_IThing, t.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(u"HvTest.Remote", &c), CO_E_CLASSSTRING);
    EXPECT_EQ(hv::com::UnregisterClass(reg), S_OK);  // twice is no error
    hv::com::SetLocalServerActivator(nullptr);
}

// The strings activation reads (a server's command line, a module's path) come back as stored
// whatever their length, around the size of the first read; other types are refused.
TEST(Activation, RegistryStringsReadAsStoredAtEveryLength) {
    const std::string key = "CLSID\\{HvTest.Lengths}";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    struct Case {
        DWORD type;
        std::string stored;  // as written, its terminating zero included where it has one
        LONG rc;
        std::string read;
    };
    // With MAX_PATH at 260, path and its zero fill exactly 260 bytes, path + 'x' fills 260 with no
    // zero, and longer and its zero take 262. Together with huge they cover a value that just fits
    // the first read, one that fits without a terminator, and two that need a larger buffer.
    const std::string path(MAX_PATH - 1, 'p'), longer(MAX_PATH + 1, 'q'), huge(5000, 'r');
    const std::vector<Case> cases = {
        {REG_SZ, std::string("\0", 1), ERROR_SUCCESS, ""},
        {REG_SZ, std::string("/opt/hv/bin/loopgate -Embedding\0", 33), ERROR_SUCCESS,
         "/opt/hv/bin/loopgate -Embedding"},
        {REG_SZ, path + '\0', ERROR_SUCCESS, path},
        {REG_SZ, path + 'x', ERROR_SUCCESS, path + 'x'},  // no zero, exactly the first read
        {REG_EXPAND_SZ, longer + '\0', ERROR_SUCCESS, longer},
        {REG_SZ, huge + '\0', ERROR_SUCCESS, huge},
        {REG_DWORD, std::string(4, '\1'), ERROR_INVALID_DATA, "kept"},
        {REG_BINARY, huge, ERROR_INVALID_DATA, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.size());
        // The size comes from the string, so a terminating zero is stored only where the case
        // includes one.
        ASSERT_EQ(RegSetValueExA(k, "v", 0, c.type, reinterpret_cast<const BYTE*>(c.stored.data()),
                                 DWORD(c.stored.size())),
                  ERROR_SUCCESS);
        // A marker: a refused type has to leave the caller's string untouched, while a stored
        // empty string has to replace it.
        std::string v = "kept";
        EXPECT_EQ(hv::com::detail::ReadStringValue(HKEY_CLASSES_ROOT, key, "v", &v), c.rc);
        EXPECT_EQ(v, c.read);
    }
    std::string v = "kept";
    // A missing value is reported as such and, like a refused type, does not clear the output.
    EXPECT_EQ(hv::com::detail::ReadStringValue(HKEY_CLASSES_ROOT, key, "none", &v),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(v, "kept");
    RegCloseKey(k);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str()), ERROR_SUCCESS);
}

TEST(Activation, UnregisteringLeavesAnotherClassesProgId) {
    hv::com::ClassRegistration a, b;
    a.clsid = CLSID_Thing;
    a.progId = "HvTest.Shared.1";
    b.clsid = CLSID_Remote;
    b.progId = "HvTest.Shared.1";
    ASSERT_EQ(hv::com::RegisterLocalServer(a, "/bin/a"), S_OK);
    ASSERT_EQ(hv::com::RegisterLocalServer(b, "/bin/b"), S_OK);  // b takes the ProgID over
    // The ProgID key now names b's class. Unregistering a has to compare the CLSID stored there
    // with its own and leave the key alone when they differ.
    ASSERT_EQ(hv::com::UnregisterClass(a), S_OK);
    CLSID c{};
    ASSERT_EQ(CLSIDFromProgID(u"HvTest.Shared.1", &c), S_OK);
    EXPECT_EQ(c, CLSID_Remote);
}

// Every key of HKCR below path as "key" and every value as "key|name=text" ("@" the default).
void DumpClasses(const std::string& path, std::set<std::string>* out) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return;
    if (!path.empty()) out->insert(path);
    for (DWORD i = 0;; ++i) {
        char name[256], data[1024];
        // RegEnumValueA overwrites both lengths with the actual sizes, so they are set to the full
        // buffer sizes again for each value.
        DWORD nameLen = sizeof name, dataLen = sizeof data, type = 0;
        if (RegEnumValueA(h, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataLen) != ERROR_SUCCESS)
            break;
        // The stored zero is cut off the text. A value of another type or without its terminator
        // gets a marker instead, so that it cannot match an expected entry.
        const std::string text = type == REG_SZ && dataLen > 0 && data[dataLen - 1] == '\0'
                                     ? std::string(data, dataLen - 1)
                                     : "<not a terminated REG_SZ>";
        out->insert(path + "|" + (*name ? name : "@") + "=" + text);
    }
    // Names are collected first so that the key is closed before the descent; no handle stays open
    // across the recursive calls.
    std::vector<std::string> subKeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        if (RegEnumKeyA(h, i, name, sizeof name) != ERROR_SUCCESS) break;
        // Without the check for an empty path, top-level keys would begin with a backslash and
        // could not be found below HKCR.
        subKeys.push_back(path.empty() ? name : path + "\\" + name);
    }
    RegCloseKey(h);
    for (const std::string& k : subKeys) DumpClasses(k, out);
}

// A snapshot for comparing before and after. Tests compare against one instead of a fixed list
// because HKCR can already hold other keys, such as those earlier tests registered.
std::set<std::string> Classes() {
    std::set<std::string> all;
    DumpClasses("", &all);
    return all;
}

constexpr GUID LIBID_Thing = {
    0x2A6F0B10, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
constexpr GUID LIBID_Other = {
    0x2A6F0B11, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
constexpr IID IID_IOther = {
    0x2A6F0B12, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
// Belongs to the second library, whose keys must survive while the first is registered and
// removed.
constexpr IID IID_IBystander = {
    0x2A6F0B13, 0x5E5E, 0x4F4F, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};

// The keys the modules have always written, in both of their shapes: the locale subkey "0" with
// a Version on each interface's TypeLib link, and "409" without.
TEST(TypeLibRegistration, WritesExactlyTheModuleKeysAndRemovesThemAgain) {
    const std::string path = "/opt/hv test/bin/thing.so";
    const std::string L = "{2A6F0B10-5E5E-4F4F-9001-020304050607}";
    const std::string T = "TypeLib\\" + L;
    const std::string thing = "CLSID\\{2A6F0B01-5E5E-4F4F-9001-020304050607}";
    const std::string remote = "CLSID\\{2A6F0B02-5E5E-4F4F-9001-020304050607}";
    const std::string ithing = "Interface\\{2A6F0B03-5E5E-4F4F-9001-020304050607}";
    const std::string iother = "Interface\\{2A6F0B12-5E5E-4F4F-9001-020304050607}";
    const std::string marshaler = "|@={00020424-0000-0000-C000-000000000046}";
    struct Case {
        // The first case leaves version and lcid at their defaults, which show up in its keys as
        // 1.0 and 0; the second sets both.
        hv::com::TypeLibRegistration lib;
        // Holds just what registration adds. The class keys themselves are absent since they exist
        // beforehand, whereas the interface keys are new and so are listed along with their
        // values.
        std::set<std::string> added;
    };
    const Case cases[] = {
        {{.libid = LIBID_Thing,
          .name = "thing 1.0 Type Library",
          .classes = {CLSID_Thing, CLSID_Remote},
          .interfaces = {{IID_IThing, "IThing"}, {IID_IOther, "IOther"}},
          .interfaceVersion = true},
         {T,
          T + "\\1.0",
          T + "\\1.0|@=thing 1.0 Type Library",
          T + "\\1.0\\0",
          T + "\\1.0\\0\\win64",
          T + "\\1.0\\0\\win64|@=" + path,
          T + "\\1.0\\FLAGS",
          T + "\\1.0\\FLAGS|@=0",
          T + "\\1.0\\HELPDIR",
          T + "\\1.0\\HELPDIR|@=/opt/hv test/bin/",
          thing + "\\TypeLib",
          thing + "\\TypeLib|@=" + L,
          remote + "\\TypeLib",
          remote + "\\TypeLib|@=" + L,
          ithing,
          ithing + "|@=IThing",
          ithing + "\\ProxyStubClsid32",
          ithing + "\\ProxyStubClsid32" + marshaler,
          ithing + "\\TypeLib",
          ithing + "\\TypeLib|@=" + L,
          ithing + "\\TypeLib|Version=1.0",
          iother,
          iother + "|@=IOther",
          iother + "\\ProxyStubClsid32",
          iother + "\\ProxyStubClsid32" + marshaler,
          iother + "\\TypeLib",
          iother + "\\TypeLib|@=" + L,
          iother + "\\TypeLib|Version=1.0"}},
        {{.libid = LIBID_Thing,
          .name = "thing 2.1 Type Library",
          .version = "2.1",
          .lcid = "409",
          .classes = {CLSID_Thing},
          .interfaces = {{IID_IThing, "IThing"}}},
         {T, T + "\\2.1", T + "\\2.1|@=thing 2.1 Type Library", T + "\\2.1\\409",
          T + "\\2.1\\409\\win64", T + "\\2.1\\409\\win64|@=" + path, T + "\\2.1\\FLAGS",
          T + "\\2.1\\FLAGS|@=0", T + "\\2.1\\HELPDIR", T + "\\2.1\\HELPDIR|@=/opt/hv test/bin/",
          thing + "\\TypeLib", thing + "\\TypeLib|@=" + L, ithing, ithing + "|@=IThing",
          ithing + "\\ProxyStubClsid32", ithing + "\\ProxyStubClsid32" + marshaler,
          ithing + "\\TypeLib", ithing + "\\TypeLib|@=" + L}},
    };
    // A bystander library and the classes' own keys stay as they are throughout.
    const hv::com::TypeLibRegistration other = {
        .libid = LIBID_Other, .name = "other", .interfaces = {{IID_IBystander, "IBystander"}}};
    ASSERT_EQ(hv::com::RegisterTypeLib(other, "/opt/other.so"), S_OK);
    // Created before the first snapshot, so removing the library has to delete the TypeLib subkey
    // below each class and keep the class key.
    for (const CLSID& c : {CLSID_Thing, CLSID_Remote})
        ASSERT_EQ(hv::com::RegisterInprocServer({c, "a class", "", "", "", false}, path), S_OK);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.lib.name);
        const std::set<std::string> before = Classes();
        std::set<std::string> expected = before;
        expected.insert(c.added.begin(), c.added.end());
        // Registered twice with the same expected set: a repeat must neither add nor lose
        // anything.
        ASSERT_EQ(hv::com::RegisterTypeLib(c.lib, path), S_OK);
        EXPECT_EQ(Classes(), expected);
        ASSERT_EQ(hv::com::RegisterTypeLib(c.lib, path), S_OK);
        EXPECT_EQ(Classes(), expected);
        ASSERT_EQ(hv::com::UnregisterTypeLib(c.lib), S_OK);
        // Comparing whole snapshots catches leftover empty parent keys as well as keys removed by
        // mistake. It also returns the registry to the same starting point for the next case.
        EXPECT_EQ(Classes(), before);
        EXPECT_EQ(hv::com::UnregisterTypeLib(c.lib), S_OK);  // twice is no error
    }
}

TEST(TypeLibRegistration, BadInputAndAReadOnlyMachineLoseNothing) {
    const hv::com::TypeLibRegistration lib = {
        .libid = LIBID_Thing, .name = "thing", .interfaces = {{IID_IThing, "IThing"}}};
    // Two copies, each with one required field blanked. Version and locale become key names in the
    // library's path, so neither may be empty.
    hv::com::TypeLibRegistration noVersion = lib, noLocale = lib;
    noVersion.version.clear();
    noLocale.lcid.clear();
    // The state before the refused calls, not necessarily an empty registry; equality afterwards
    // shows that the input is checked before anything is written.
    const std::set<std::string> empty = Classes();
    EXPECT_EQ(hv::com::RegisterTypeLib(lib, ""), E_INVALIDARG);
    EXPECT_EQ(hv::com::RegisterTypeLib(noVersion, "/opt/thing.so"), E_INVALIDARG);
    EXPECT_EQ(hv::com::RegisterTypeLib(noLocale, "/opt/thing.so"), E_INVALIDARG);
    EXPECT_EQ(Classes(), empty);

    ASSERT_EQ(hv::com::RegisterTypeLib(lib, "/opt/thing.so"), S_OK);
    const std::set<std::string> registered = Classes();
    hv::registry::SetMachineReadOnly(true);
    // A different path is used on purpose: if part of the registration were written before the
    // refusal, the win64 or HELPDIR value would change and the final comparison would show it.
    EXPECT_EQ(hv::com::RegisterTypeLib(lib, "/opt/elsewhere/thing.so"), E_ACCESSDENIED);
    EXPECT_EQ(hv::com::UnregisterTypeLib(lib), E_ACCESSDENIED);
    // Writing is allowed again before the checks end, as the setting would otherwise block
    // registry writes in later tests.
    hv::registry::SetMachineReadOnly(false);
    EXPECT_EQ(Classes(), registered);
}

TEST(Guid, TextFormAndFreshGuids) {
    // No byte repeats, so a swapped or misplaced byte shows in the text. The last eight bytes are
    // split two and six: FEDC, then BA9876543210.
    const GUID g = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    const std::string text = "{0123ABCD-4567-89EF-FEDC-BA9876543210}";
    EXPECT_EQ(hv::com::GuidToString(g), text);
    OLECHAR w[39];
    // The text has 38 characters and the returned 39 counts the terminating zero. A buffer of 38
    // is one short and gives 0; the CLSIDFromString call below relies on that failed call leaving
    // the earlier text in w.
    EXPECT_EQ(StringFromGUID2(g, w, 39), 39);
    EXPECT_EQ(StringFromGUID2(g, w, 38), 0);
    CLSID back{};
    ASSERT_EQ(CLSIDFromString(w, &back), S_OK);
    EXPECT_EQ(back, g);
    // Hex digits are accepted in lower case, although GuidToString writes upper case.
    ASSERT_TRUE(hv::com::ParseGuid("{0123abcd-4567-89ef-fedc-ba9876543210}", &back));
    EXPECT_EQ(back, g);
    // In turn: no braces, the last hyphen missing, a G that is no hex digit, braces with nothing
    // inside, and no text at all.
    for (const char* bad :
         {"0123ABCD-4567-89EF-FEDC-BA9876543210", "{0123ABCD-4567-89EF-FEDCBA9876543210}",
          "{0123ABCD-4567-89EF-FEDC-BA987654321G}", "{}", ""}) {
        EXPECT_FALSE(hv::com::ParseGuid(bad, &back)) << bad;
    }
    // The last group has 10 digits instead of 12, and the text is no registered ProgID either.
    EXPECT_EQ(CLSIDFromString(u"{0123ABCD-4567-89EF-FEDC-BA98765432}", &back), CO_E_CLASSSTRING);

    std::set<std::string> seenGuids;
    for (int i = 0; i < 100; ++i) {
        GUID n{};
        ASSERT_EQ(CoCreateGuid(&n), S_OK);
        // The version is the top four bits of Data3: 0x4F4F >> 12 is 4.
        EXPECT_EQ(n.Data3 >> 12, 4) << "version 4";
        // The variant is the top two bits of the first Data4 byte: 0x90 & 0xC0 is 0x80, and so is
        // any value from 0x80 to 0xBF.
        EXPECT_EQ(n.Data4[0] & 0xC0, 0x80) << "variant 10";
        const std::string nText = hv::com::GuidToString(n);
        ASSERT_TRUE(hv::com::ParseGuid(nText, &back)) << nText;
        EXPECT_EQ(back, n) << nText;
        seenGuids.insert(nText);
    }
    // The set drops duplicates, so a size of 100 means that no two of the generated GUIDs were
    // equal.
    EXPECT_EQ(seenGuids.size(), 100u);
}

}  // namespace
