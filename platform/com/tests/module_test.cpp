// The test module comtest.so, staged into the system root and registered by its own
// DllRegisterServer through regsvr: created by ProgID, late-bound by name, raising events,
// unloaded when nothing of it is alive.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/connpoint.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/com/regread.h"
#include "platform/com/tests/calc.h"
#include "testing/root.h"

using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using hv::com::DispatchCall;
using hv::com::Member;

namespace {

// Adds nothing to IDispatch except a static iid() that returns DIID_ICalcEvents, so the sink below
// can be an ordinary dispatch object and still carry the event interface's identity.
struct ICalcEventsDisp : IDispatch {
    static const IID& iid() { return DIID_ICalcEvents; }

protected:
    // Protected and non-virtual: deleting through a pointer to this interface does not compile, so
    // an object's life can only end through its reference count.
    ~ICalcEventsDisp() = default;
};

// The client's sink: OnEvent(text, total).
class Events final : public hv::com::DispatchObject<Events, ICalcEventsDisp> {
public:
    // The table is a function-local static, so the span handed back stays valid after the call
    // returns.
    static std::span<const Member<Events>> DispatchTable() {
        static const Member<Events> table[] = {
            {"OnEvent", 1, DISPATCH_METHOD,
             [](Events& self, DispatchCall& c) {
                 // The argument count is checked first, then both arguments are read into locals
                 // before the lock is taken. An event with a wrong count or an unreadable argument
                 // therefore returns its error and adds nothing to got.
                 if (HRESULT hr = c.Expect(2); FAILED(hr)) return hr;
                 std::string text;
                 LONG total;
                 if (HRESULT hr = c.GetString(0, &text); FAILED(hr)) return hr;
                 if (HRESULT hr = c.GetLong(1, &total); FAILED(hr)) return hr;
                 std::lock_guard g(self.lock);
                 // An event with text "hello" and total 9 is recorded as "hello=9", so one string
                 // comparison checks both arguments and their order.
                 self.got.push_back(text + "=" + std::to_string(total));
                 return S_OK;
             }},
        };
        return table;
    }
    std::mutex lock;
    std::vector<std::string> got;
};

// The registration test compares this exact text with the InprocServer32 value, so the path must
// be spelled the way registration writes it.
std::string ModuleFile() {
    return (hv::testing::Root() / "bin" / "comtest.so").string();
}

bool ModuleLoaded() {
    // RTLD_NOLOAD makes dlopen answer without loading anything: it returns a handle only if the
    // module is already in the process. That handle still counts as a reference, so it is closed
    // at once; otherwise the probe itself would keep the module loaded and the unload test could
    // not pass.
    void* h = ::dlopen(ModuleFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

// Runs before each test here, so a test that unregisters the class or writes broken registrations
// does not depend on what ran before it.
class ComModule : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // module that did not register.
        ASSERT_EQ(hv::testing::RegisterModule("comtest.so"), 0);
    }
};

TEST_F(ComModule, RegistrationWritesTheKeysActivationReads) {
    // The class key is built from the CLSID's text form; the server path, threading model, class
    // name and ProgID are all read from below it.
    const std::string key = "CLSID\\" + hv::com::GuidToString(CLSID_HvTestCalc);
    std::string v;
    ASSERT_EQ(hv::com::detail::ReadDefaultValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", &v),
              ERROR_SUCCESS);
    EXPECT_EQ(v, ModuleFile());
    ASSERT_EQ(hv::com::detail::ReadStringValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32",
                                               "ThreadingModel", &v),
              ERROR_SUCCESS);
    EXPECT_EQ(v, "Both");
    ASSERT_EQ(hv::com::detail::ReadDefaultValue(HKEY_CLASSES_ROOT, key, &v), ERROR_SUCCESS);
    EXPECT_EQ(v, "HvTest Calc Class");
    // The ProgID without a version holds no class of its own here; its CurVer names the versioned
    // one, which the next test relies on when it looks up "HvTest.Calc".
    ASSERT_EQ(hv::com::detail::ReadDefaultValue(HKEY_CLASSES_ROOT, "HvTest.Calc\\CurVer", &v),
              ERROR_SUCCESS);
    EXPECT_EQ(v, kCalcProgId);
    // HKCR keeps what it was given in HKLM\Software\Classes, as on Windows.
    ASSERT_EQ(hv::com::detail::ReadDefaultValue(HKEY_LOCAL_MACHINE,
                                                "Software\\Classes\\HvTest.Calc.1\\CLSID", &v),
              ERROR_SUCCESS);
    EXPECT_EQ(v, hv::com::GuidToString(CLSID_HvTestCalc));
    // Registering twice changes nothing.
    EXPECT_EQ(hv::testing::RegisterModule("comtest.so"), 0);
    // Read only after the second registration, so it also shows that repeating the registration
    // left the class key in place.
    ASSERT_EQ(hv::com::detail::ReadDefaultValue(HKEY_CLASSES_ROOT, key + "\\ProgID", &v),
              ERROR_SUCCESS);
    EXPECT_EQ(v, kCalcProgId);
}

TEST_F(ComModule, CreatedByProgIdAndLateBoundByName) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"HvTest.Calc", &clsid), S_OK);  // through CurVer
    EXPECT_EQ(clsid, CLSID_HvTestCalc);
    ComPtr<IUnknown> unk;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unk.PutVoid()),
              S_OK);
    ComPtr<ICalc> calc = unk.As<ICalc>();
    ASSERT_TRUE(calc);
    ComPtr<IDispatch> disp = unk.As<IDispatch>();
    ASSERT_TRUE(disp);
    ComPtr<IClassFactory> notThere;
    // The object and its class factory are separate: asking the object for IClassFactory must
    // fail.
    EXPECT_EQ(unk.As(&notThere), E_NOINTERFACE);

    // Early bound through the vtable...
    LONG sum = 0;
    // This sum also goes into the object's running total, which is checked further down.
    ASSERT_EQ(calc->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
    // ...and late bound by name, with an out argument by reference.
    LONG out = 0;
    // The lower-case "add" must find Add, and the text "2" must be converted to a number: 40 + 2
    // gives 42. Arguments are listed in declared order, with the out parameter last.
    Variant args[3] = {Variant(LONG(40)), Variant("2"), Variant()};
    args[2]->vt = VT_BYREF | VT_I4;
    // A by-reference Variant only points at the local, which must outlive the call and is not
    // freed when the Variant is cleared.
    args[2]->plVal = &out;
    Variant result;
    ASSERT_EQ(hv::com::CallMethod(disp.Get(), "add", hv::com::AsVariants(args), result.Get()),
              S_OK);
    EXPECT_EQ(out, 42);
    // The sum arrives twice, through the reference and as the call's return value.
    EXPECT_EQ(result.ToLong(), 42);

    double q = 0;
    BSTR qText = nullptr;
    // Two out parameters of different types: 7.0 / 2 comes back as the double 3.5 and as the text
    // "3.5".
    Variant div[4] = {Variant(7.0), Variant(LONG(2)), Variant(), Variant()};
    div[2]->vt = VT_BYREF | VT_R8;
    div[2]->pdblVal = &q;
    div[3]->vt = VT_BYREF | VT_BSTR;
    div[3]->pbstrVal = &qText;
    ASSERT_EQ(hv::com::CallMethod(disp.Get(), "Divide", hv::com::AsVariants(div)), S_OK);
    EXPECT_EQ(q, 3.5);
    EXPECT_EQ(Bstr(qText).ToString(), "3.5");
    // The string written through the reference belongs to the test, because clearing div[3] does
    // not free what it points at. The pointer is then set to null, since the same div array goes
    // into the next call and would otherwise offer it a freed string.
    SysFreeString(qText);
    qText = nullptr;

    // Only the divisor changes; the two out references from the previous call are still in place.
    div[1] = Variant(LONG(0));
    EXCEPINFO ei{};
    // InvokeByName is used here because it takes an EXCEPINFO. A failure inside the method comes
    // back as DISP_E_EXCEPTION, with the reason in the description and not in the return code.
    EXPECT_EQ(hv::com::InvokeByName(disp.Get(), "Divide", DISPATCH_METHOD, hv::com::AsVariants(div),
                                    nullptr, &ei),
              DISP_E_EXCEPTION);
    EXPECT_EQ(Bstr(ei.bstrDescription).ToString(), "division by zero");
    // After a failed Invoke the strings in the EXCEPINFO belong to the caller.
    hv::com::ClearExcepInfo(&ei);

    ASSERT_EQ(hv::com::GetProperty(disp.Get(), "Total", result.Get()), S_OK);
    // The vtable call and the late-bound call added to the same total, so both interfaces reach
    // one object, and neither division changed it.
    EXPECT_EQ(result.ToLong(), 47);  // 5 + 42
    ASSERT_EQ(hv::com::PutProperty(disp.Get(), "Total", *Variant(LONG(100)).Get()), S_OK);
    ASSERT_EQ(hv::com::GetProperty(disp.Get(), "TOTAL", result.Get()), S_OK);
    EXPECT_EQ(result.ToLong(), 100);

    DISPID id;
    // An unknown name already fails at the lookup, before anything is invoked.
    EXPECT_EQ(hv::com::GetDispId(disp.Get(), "Multiply", &id), DISP_E_UNKNOWNNAME);
}

TEST_F(ComModule, SendsEventsThroughAConnectionPoint) {
    ComPtr<IDispatch> calc;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"HvTest.Calc.1", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, calc.PutVoid()), S_OK);
    ComPtr<IConnectionPointContainer> cpc = calc.As<IConnectionPointContainer>();
    ASSERT_TRUE(cpc);
    ComPtr<IConnectionPoint> cp;
    // The connection point is found by the event interface's IID, and the same IID is what it must
    // report back.
    ASSERT_EQ(cpc->FindConnectionPoint(DIID_ICalcEvents, cp.Put()), S_OK);
    IID iid{};
    ASSERT_EQ(cp->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID_ICalcEvents);

    ComPtr<Events> sink = hv::com::MakeObject<Events>();
    DWORD cookie = 0;
    // The connection point holds a reference to the sink until Unadvise. The cookie is the only
    // handle for ending that connection; the first one given out is 1.
    ASSERT_EQ(cp->Advise(sink->Unknown(), &cookie), S_OK);
    EXPECT_EQ(cookie, 1u);

    Variant put[1] = {Variant(LONG(9))};
    // Sets a known total first, so the event's second argument can be predicted.
    ASSERT_EQ(hv::com::PutProperty(calc.Get(), "Total", *put[0].Get()), S_OK);
    Variant text[1] = {Variant("hello")};
    Variant reached;
    ASSERT_EQ(hv::com::CallMethod(calc.Get(), "Notify", hv::com::AsVariants(text), reached.Get()),
              S_OK);
    // Notify returns how many sinks it reached. The event has already been recorded when the call
    // returns, so got can be checked without waiting.
    EXPECT_EQ(reached.ToLong(), 1);
    EXPECT_EQ(sink->got, std::vector<std::string>{"hello=9"});

    ASSERT_EQ(cp->Unadvise(cookie), S_OK);
    ASSERT_EQ(hv::com::CallMethod(calc.Get(), "Notify", hv::com::AsVariants(text), reached.Get()),
              S_OK);
    // With the sink disconnected Notify still succeeds but reaches nobody, and the list keeps its
    // single earlier entry.
    EXPECT_EQ(reached.ToLong(), 0);
    EXPECT_EQ(sink->got.size(), 1u);
}

TEST_F(ComModule, UnloadsWhenItsLockCountReachesZero) {
    ComPtr<ICalc> calc;
    ASSERT_EQ(CoCreateInstance(CLSID_HvTestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc,
                               calc.PutVoid()),
              S_OK);
    ASSERT_TRUE(ModuleLoaded());
    CoFreeUnusedLibraries();  // a live object keeps it
    EXPECT_TRUE(ModuleLoaded());
    LONG sum = 0;
    // A real call into the module shows that its code is still mapped, beyond what the probe
    // reports.
    ASSERT_EQ(calc->Add(1, 1, &sum), S_OK);

    // A locked class factory keeps it too.
    ComPtr<IClassFactory> cf;
    ASSERT_EQ(CoGetClassObject(CLSID_HvTestCalc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               cf.PutVoid()),
              S_OK);
    // Once both pointers are released below, this lock is all that keeps the module loaded.
    ASSERT_EQ(cf->LockServer(TRUE), S_OK);
    cf.Reset();
    calc.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleLoaded());
    // The factory that took the lock is gone, so a new one is fetched to undo it: the lock count
    // belongs to the module and not to one factory object.
    ASSERT_EQ(CoGetClassObject(CLSID_HvTestCalc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               cf.PutVoid()),
              S_OK);
    ASSERT_EQ(cf->LockServer(FALSE), S_OK);
    // The last pointer into the module must go before the unload, because a later Release would
    // call code that is no longer mapped.
    cf.Reset();

    // Nothing alive: it goes.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleLoaded());

    // And comes back on the next creation.
    ASSERT_EQ(CoCreateInstance(CLSID_HvTestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc,
                               calc.PutVoid()),
              S_OK);
    EXPECT_TRUE(ModuleLoaded());
    ASSERT_EQ(calc->Add(2, 2, &sum), S_OK);
    EXPECT_EQ(sum, 4);
}

// Another process's unregistering and registering are seen by the next activation, however
// often this process activated the class before.
TEST_F(ComModule, UnregisteredClassIsGoneAndComesBackRegistered) {
    ComPtr<IUnknown> unk;
    // The second pass activates a class this process has already used, so anything remembered from
    // the first pass would show up as a stale success after the unregistering below.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            CoCreateInstance(CLSID_HvTestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, unk.PutVoid()),
            S_OK);
    unk.Reset();
    // regsvr runs as a separate program, so the change reaches this process only through the
    // registry.
    EXPECT_EQ(hv::testing::RunProgram("regsvr", {"-u", "-q", ModuleFile()}), 0);
    EXPECT_EQ(CoCreateInstance(CLSID_HvTestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, unk.PutVoid()),
              REGDB_E_CLASSNOTREG);
    CLSID c{};
    // Unregistering removes the ProgID as well as the class, so the lookup by name fails too, with
    // its own error code.
    EXPECT_EQ(CLSIDFromProgID(u"HvTest.Calc", &c), CO_E_CLASSSTRING);
    ASSERT_EQ(hv::testing::RegisterModule("comtest.so"), 0);
    EXPECT_EQ(CoCreateInstance(CLSID_HvTestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, unk.PutVoid()),
              S_OK);
}

TEST_F(ComModule, BrokenRegistrationsFailClearly) {
    // regsvr: usage, a missing file, a library without the entry point.
    EXPECT_EQ(hv::testing::RunProgram("regsvr", {}), 2);
    EXPECT_EQ(hv::testing::RunProgram("regsvr", {"-q", "/nonexistent/x.so"}), 3);
    EXPECT_EQ(hv::testing::RunProgram(
                  "regsvr", {"-q", (hv::testing::Root() / "bin" / "libhv_platform.so").string()}),
              4);

    // The same creation call must tell three causes apart: a file that is not there, a library
    // that is not a COM server, and a server that does not know the class.
    struct {
        GUID clsid;
        std::string path;
        HRESULT hr;
    } cases[] = {
        {{0x7C000001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
         "/nonexistent/missing.so",
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {{0x7C000002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
         (hv::testing::Root() / "bin" / "libhv_platform.so").string(),
         CO_E_ERRORINDLL},
        // A module that is not the class's: its DllGetClassObject refuses the class.
        {{0x7C000003, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, ModuleFile(), CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        hv::com::ClassRegistration reg;
        reg.clsid = c.clsid;
        // Registration succeeds even for a path that does not exist; the error appears only when
        // an object is created.
        ASSERT_EQ(hv::com::RegisterInprocServer(reg, c.path), S_OK);
        ComPtr<IUnknown> unk;
        EXPECT_EQ(
            CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unk.PutVoid()),
            c.hr);
    }
}

}  // namespace
