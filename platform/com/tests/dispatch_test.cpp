// The table-driven IDispatch, objects and connection points, inside one process.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/connpoint.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"

using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using hv::com::DispatchCall;
using hv::com::Member;

namespace {

constexpr IID IID_IProbe = {
    0x1D0C4E01, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
constexpr IID DIID_IProbeEvents = {
    0x1D0C4E02, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};

// Adds one vtable method to IDispatch. The destructor is protected and not virtual, so an object
// cannot be deleted through an interface pointer; its lifetime goes by reference count.
struct IProbe : IDispatch {
    static const IID& iid() { return IID_IProbe; }
    virtual HRESULT Fire(const char* text) = 0;

protected:
    ~IProbe() = default;
};

// A dual object with a few members that show the calling rules, and one event point.
class Probe final : public hv::com::DispatchObject<Probe, IProbe, IConnectionPointContainer> {
public:
    // Delivers "OnFired"(text) to the advised sinks and keeps the count in reached_ for the tests.
    // The answer is S_OK even when no sink was reached.
    HRESULT Fire(const char* text) override {
        Variant args[1] = {Variant(text)};
        reached_ = events_.FireByName("OnFired", hv::com::AsVariants(args));
        return S_OK;
    }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override {
        return hv::com::EnumConnectionPointsOf(points_, e);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return hv::com::FindConnectionPointIn(points_, riid, cp);
    }

    // Handlers index their arguments from zero in parameter order, although IDispatch passes them
    // reversed. "Label" has one row for get and one for put under the same id.
    static std::span<const Member<Probe>> DispatchTable() {
        static const Member<Probe> table[] = {
            // Concat(a, b [, times]) -> a & b, repeated
            {"Concat", 1, DISPATCH_METHOD,
             [](Probe&, DispatchCall& c) {
                 if (HRESULT hr = c.Expect(2, 3); FAILED(hr)) return hr;
                 std::string a, b;
                 LONG times = 1;
                 if (HRESULT hr = c.GetString(0, &a); FAILED(hr)) return hr;
                 if (HRESULT hr = c.GetString(1, &b); FAILED(hr)) return hr;
                 // False both when the argument is absent and when it is passed as
                 // DISP_E_PARAMNOTFOUND, so times stays 1 in either case.
                 if (c.Has(2))
                     if (HRESULT hr = c.GetLong(2, &times); FAILED(hr)) return hr;
                 std::string out;
                 // A count of zero or less skips the loop and gives an empty string.
                 for (LONG i = 0; i < times; ++i) out += a + b;
                 c.SetResult(Variant(out.c_str()));
                 return S_OK;
             }},
            // Scale(value, factor as short) -> value * factor
            {"Scale", 2, DISPATCH_METHOD,
             [](Probe&, DispatchCall& c) {
                 if (HRESULT hr = c.Expect(2); FAILED(hr)) return hr;
                 double v;
                 SHORT f;
                 if (HRESULT hr = c.GetDouble(0, &v); FAILED(hr)) return hr;
                 // The factor must fit a short: 70000 is above 32767 and fails with
                 // DISP_E_OVERFLOW before the result is set.
                 if (HRESULT hr = c.GetShort(1, &f); FAILED(hr)) return hr;
                 c.SetResult(Variant(v * f));
                 return S_OK;
             }},
            // Outs(out long, out text, out variant)
            {"Outs", 3, DISPATCH_METHOD,
             [](Probe&, DispatchCall& c) {
                 if (HRESULT hr = c.Expect(3); FAILED(hr)) return hr;
                 // The arguments are written one after the other, so when a later one fails, those
                 // before it already have their new values.
                 if (HRESULT hr = c.SetOutLong(0, 42); FAILED(hr)) return hr;
                 if (HRESULT hr = c.SetOutString(1, "forty-two"); FAILED(hr)) return hr;
                 if (HRESULT hr = c.SetOut(2, *Variant(4.2).Get()); FAILED(hr)) return hr;
                 return S_OK;
             }},
            {"Label", 4, DISPATCH_PROPERTYGET,
             [](Probe& self, DispatchCall& c) {
                 std::lock_guard g(self.lock_);
                 c.SetResult(Variant(self.label_.c_str()));
                 return S_OK;
             }},
            {"Label", 4, DISPATCH_PROPERTYPUT,
             [](Probe& self, DispatchCall& c) {
                 Variant v;
                 // Asking for VT_BSTR makes the put accept other types that convert to text: a
                 // long 12 is stored as "12".
                 if (HRESULT hr = c.GetPutValue(VT_BSTR, v.Get()); FAILED(hr)) return hr;
                 std::lock_guard g(self.lock_);
                 self.label_ = v.ToString();
                 return S_OK;
             }},
            {"Boom", 5, DISPATCH_METHOD,
             [](Probe&, DispatchCall& c) { return c.Raise(E_FAIL, "Probe", "it went boom"); }},
        };
        return table;
    }

    // The number of sinks reached by the last Fire; public so that the tests can read it.
    size_t reached_ = 0;
    hv::com::ConnectionPoint events_{this, DIID_IProbeEvents};

private:
    std::mutex lock_;
    std::string label_ = "start";
    hv::com::ConnectionPoint* points_[1] = {&events_};
};

// A late-bound event sink: "OnFired"(text) is found by name.
struct IProbeEventsDisp : IDispatch {
    static const IID& iid() { return DIID_IProbeEvents; }

protected:
    ~IProbeEventsDisp() = default;
};

// Records each text it receives in got, then runs onCall if one is set. Tests use onCall to act on
// the connection point from inside an event.
class Sink final : public hv::com::DispatchObject<Sink, IProbeEventsDisp> {
public:
    static std::span<const Member<Sink>> DispatchTable() {
        static const Member<Sink> table[] = {
            {"OnFired", 7, DISPATCH_METHOD,
             [](Sink& self, DispatchCall& c) {
                 std::string t;
                 if (HRESULT hr = c.GetString(0, &t); FAILED(hr)) return hr;
                 {
                     // The lock covers only the list. It is released before onCall runs, so the
                     // callback is free to fire further events at this sink.
                     std::lock_guard g(self.lock);
                     self.got.push_back(t);
                 }
                 // One-shot: taken out before it runs, so it may set a new one.
                 std::function<void()> f = std::move(self.onCall);
                 // A moved-from std::function has an unspecified state, so it is emptied
                 // explicitly; otherwise the callback might run again on the next event.
                 self.onCall = nullptr;
                 if (f) f();
                 return S_OK;
             }},
        };
        return table;
    }
    std::mutex lock;
    std::vector<std::string> got;
    std::function<void()> onCall;  // runs once, on the next event
};

// A sink without the event interface.
class Stranger final : public hv::com::Object<Stranger, IClassFactory> {
public:
    // These two methods exist only to make the class complete. What matters to the test is that
    // the object answers QueryInterface but does not offer DIID_IProbeEvents.
    HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// Each living object counts as one lock on the module. The inner block makes every ComPtr let go
// before the count is checked again, and the test relies on starting at zero, so other tests must
// not leave objects behind.
TEST(Object, InterfacesIdentityAndModuleLock) {
    EXPECT_EQ(hv::com::ModuleLockCount(), 0);
    {
        ComPtr<Probe> p = hv::com::MakeObject<Probe>();
        EXPECT_EQ(hv::com::ModuleLockCount(), 1);
        EXPECT_EQ(hv::com::ModuleCanUnloadNow(), S_FALSE);
        ComPtr<IUnknown> a, b;
        ASSERT_EQ(p->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);
        ComPtr<IConnectionPointContainer> cpc = p.As<IConnectionPointContainer>();
        ASSERT_TRUE(cpc);
        ASSERT_EQ(cpc->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);
        EXPECT_EQ(a, b);                          // one identity whichever interface asks
        ComPtr<IDispatch> d = p.As<IDispatch>();  // the dual interface answers IDispatch
        ASSERT_TRUE(d);
        // IProbe derives from IDispatch, so the pointer handed out for IDispatch must be the
        // IProbe part of the object. The cast to IProbe comes first because a void pointer taken
        // straight from Probe need not be the same address.
        EXPECT_EQ(static_cast<void*>(d.Get()), static_cast<void*>(static_cast<IProbe*>(p.Get())));
        ComPtr<IClassFactory> none;
        EXPECT_EQ(p.As(&none), E_NOINTERFACE);
        EXPECT_FALSE(none);
        // A null out pointer is refused with E_POINTER instead of being written through.
        EXPECT_EQ(p->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    }
    EXPECT_EQ(hv::com::ModuleLockCount(), 0);
    EXPECT_EQ(hv::com::ModuleCanUnloadNow(), S_OK);
}

// Lookup ignores case but compares whole names: both the longer "Concatenate" and the shorter
// "Conca" are unknown.
TEST(Dispatch, NamesAreFoundWithoutRegardToCase) {
    ComPtr<Probe> p = hv::com::MakeObject<Probe>();
    DISPID id = 0;
    for (const char* name : {"Concat", "concat", "CONCAT"}) {
        EXPECT_EQ(hv::com::GetDispId(p.Get(), name, &id), S_OK) << name;
        EXPECT_EQ(id, 1);
    }
    EXPECT_EQ(hv::com::GetDispId(p.Get(), "Concatenate", &id), DISP_E_UNKNOWNNAME);
    // The failed lookup overwrites the 1 left by the loop, so a caller cannot go on with an old
    // id.
    EXPECT_EQ(id, DISPID_UNKNOWN);
    EXPECT_EQ(hv::com::GetDispId(p.Get(), "Conca", &id), DISP_E_UNKNOWNNAME);

    // Parameter names are not known; the member still gets its id.
    std::u16string m = u"scale", a = u"factor";
    // LPOLESTR points to writable characters, so the names live in local strings instead of being
    // passed as literals.
    LPOLESTR names[2] = {m.data(), a.data()};
    DISPID ids[2] = {0, 0};
    // The call as a whole fails because of the second name, yet ids[0] is filled in, so the two
    // ids are checked separately.
    EXPECT_EQ(p->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    // The interface id argument is reserved and must be IID_NULL; the object's own IID is refused
    // too.
    EXPECT_EQ(p->GetIDsOfNames(IID_IProbe, names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, ArgumentsArriveInParameterOrder) {
    ComPtr<Probe> p = hv::com::MakeObject<Probe>();
    // CallMethod takes arguments in parameter order. "ab" and "cd" are joined to "abcd" and
    // repeated twice, which would come out differently if the order were reversed on the way.
    Variant args[3] = {Variant("ab"), Variant("cd"), Variant("2")};  // "2" coerces to long
    Variant result;
    ASSERT_EQ(hv::com::CallMethod(p.Get(), "Concat", hv::com::AsVariants(args), result.Get()),
              S_OK);
    EXPECT_EQ(result.ToString(), "abcdabcd");

    // An omitted optional argument (VT_ERROR DISP_E_PARAMNOTFOUND).
    args[2] = Variant();
    args[2]->vt = VT_ERROR;
    args[2]->scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(hv::com::CallMethod(p.Get(), "Concat", hv::com::AsVariants(args), result.Get()),
              S_OK);
    EXPECT_EQ(result.ToString(), "abcd");
}

// Runs each faulty call straight through Invoke and checks both the HRESULT and the reported
// argument. 99 is the starting value of argErr, so expecting 99 means that the call must leave it
// alone.
TEST(Dispatch, BadCallsAnswerWithTheArgumentAtFault) {
    ComPtr<Probe> p = hv::com::MakeObject<Probe>();
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<Variant> args;  // parameter order
        HRESULT hr;
        UINT argErr;  // index in rgvarg (reversed), when the fault is an argument's
    };
    const std::vector<Case> cases = {
        {"too few", 2, DISPATCH_METHOD, {Variant(1.0)}, DISP_E_BADPARAMCOUNT, 99},
        {"too many",
         2,
         DISPATCH_METHOD,
         {Variant(1.0), Variant(LONG(2)), Variant(LONG(3))},
         DISP_E_BADPARAMCOUNT,
         99},
        {"first not a number",
         2,
         DISPATCH_METHOD,
         {Variant("x"), Variant(LONG(2))},
         DISP_E_TYPEMISMATCH,
         1},
        {"second overflows a short",
         2,
         DISPATCH_METHOD,
         {Variant(1.0), Variant(LONG(70000))},
         DISP_E_OVERFLOW,
         0},
        {"unknown id", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 99},
        {"put on a method", 2, DISPATCH_PROPERTYPUT, {Variant(1.0)}, DISP_E_MEMBERNOTFOUND, 99},
        {"method call of a property get", 4, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<VARIANT> reversed;
        // Invoke wants the last argument first. The VARIANTs are copied bit by bit, so any strings
        // still belong to c.args and the copies must not be cleared. For {"x", 2}, rgvarg[0] is 2
        // and rgvarg[1] is "x", hence the fault in the first parameter is reported as 1.
        for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) reversed.push_back(*it->Get());
        DISPPARAMS dp{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        UINT argErr = 99;
        Variant result;
        EXPECT_EQ(p->Invoke(c.id, IID_NULL, 0, c.flags, &dp, result.Get(), nullptr, &argErr), c.hr);
        EXPECT_EQ(argErr, c.argErr);
    }

    // Named arguments only for the value of a put.
    Variant arg(1.0);
    // Some id other than DISPID_PROPERTYPUT, which makes the single argument a named one.
    DISPID named = 5;
    DISPPARAMS dp{arg.Get(), &named, 1, 1};
    EXPECT_EQ(p->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // dp still carries the named argument, so this also shows that the interface id is checked
    // first.
    EXPECT_EQ(p->Invoke(2, IID_IProbe, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    // An exception fills EXCEPINFO.
    EXCEPINFO ei{};
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The handler's E_FAIL does not come back as the return value: Invoke answers
    // DISP_E_EXCEPTION, and the code and text travel in EXCEPINFO.
    EXPECT_EQ(p->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &ei, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(ei.scode, E_FAIL);
    EXPECT_EQ(Bstr(ei.bstrDescription).ToString(), "it went boom");
    // The strings in EXCEPINFO belong to the caller, who has to free them.
    hv::com::ClearExcepInfo(&ei);
}

// Passes references of several types to "Outs" and checks what is written through them, including
// what happens to the values that were there before.
TEST(Dispatch, OutArgumentsByReference) {
    ComPtr<Probe> p = hv::com::MakeObject<Probe>();
    LONG number = 0;
    BSTR text = SysAllocString(u"old");  // replaced, and freed by the callee
    VARIANT any;
    VariantInit(&any);
    any.vt = VT_BSTR;
    any.bstrVal = SysAllocString(u"also old");
    VARIANT args[3];
    VariantInit(&args[0]);
    args[0].vt = VT_BYREF | VT_I4;
    args[0].plVal = &number;
    VariantInit(&args[1]);
    args[1].vt = VT_BYREF | VT_BSTR;
    args[1].pbstrVal = &text;
    VariantInit(&args[2]);
    // A reference to a VARIANT takes the value with its own type, so any changes from a string to
    // VT_R8 with no conversion.
    args[2].vt = VT_BYREF | VT_VARIANT;
    args[2].pvarVal = &any;
    ASSERT_EQ(hv::com::CallMethod(p.Get(), "Outs", args), S_OK);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(Bstr(text).ToString(), "forty-two");
    EXPECT_EQ(any.vt, VT_R8);
    EXPECT_EQ(any.dblVal, 4.2);
    SysFreeString(text);

    // A reference of another type gets the value converted; a value that cannot be
    // converted names its argument.
    SHORT small = 0;
    args[0].vt = VT_BYREF | VT_I2;
    args[0].piVal = &small;
    // The string was freed just above. The callee frees what it finds in the reference, so the
    // pointer must be cleared before the next call.
    text = nullptr;
    ASSERT_EQ(hv::com::CallMethod(p.Get(), "Outs", args), S_OK);
    EXPECT_EQ(small, 42);
    SysFreeString(text);
    LONG ignored = 0;
    args[1].vt = VT_BYREF | VT_I4;
    args[1].plVal = &ignored;
    UINT argErr = 99;
    // "forty-two" cannot become a long, so the second parameter fails. InvokeByName is used here
    // because it also hands back the argument index.
    EXPECT_EQ(
        hv::com::InvokeByName(p.Get(), "Outs", DISPATCH_METHOD, args, nullptr, nullptr, &argErr),
        DISP_E_TYPEMISMATCH);
    // With three arguments the index is 3 - 1 - 1 = 1, so the middle one has the same number from
    // either end.
    EXPECT_EQ(argErr, 1u);  // "Outs" parameter 2 is rgvarg[1]

    // By value: the call works, the caller's variable is not reached.
    Variant byValue[3] = {Variant(LONG(1)), Variant("x"), Variant()};
    EXPECT_EQ(hv::com::CallMethod(p.Get(), "Outs", hv::com::AsVariants(byValue)), S_OK);
    EXPECT_EQ(byValue[0]->lVal, 1);
}

// Puts and gets "Label" by name and then with hand-built parameters, to cover both forms of a put.
TEST(Dispatch, PropertyPutAndGet) {
    ComPtr<Probe> p = hv::com::MakeObject<Probe>();
    Variant v;
    ASSERT_EQ(hv::com::GetProperty(p.Get(), "label", v.Get()), S_OK);
    EXPECT_EQ(v.ToString(), "start");
    ASSERT_EQ(hv::com::PutProperty(p.Get(), "Label", *Variant(LONG(12)).Get()), S_OK);
    ASSERT_EQ(hv::com::GetProperty(p.Get(), "Label", v.Get()), S_OK);
    EXPECT_EQ(v.ToString(), "12");
    // A put without the named DISPID_PROPERTYPUT still takes rgvarg[0] as the value.
    Variant val("plain");
    DISPPARAMS dp{val.Get(), nullptr, 1, 0};
    ASSERT_EQ(p->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(hv::com::GetProperty(p.Get(), "Label", v.Get()), S_OK);
    EXPECT_EQ(v.ToString(), "plain");
    // With no argument at all there is no value to store, and the put fails on the parameter
    // count.
    DISPPARAMS empty{nullptr, nullptr, 0, 0};
    EXPECT_EQ(p->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYPUT, &empty, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
}

// A cookie is the sink's position in the list plus one, so 0 is not a valid cookie. A freed
// position is given out again, which means an old cookie can later stand for a different
// connection.
TEST(ConnectionPoint, CookiesAreListPositions) {
    ComPtr<Probe> p = hv::com::MakeObject<Probe>();
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(p->FindConnectionPoint(DIID_IProbeEvents, cp.Put()), S_OK);
    EXPECT_EQ(p->FindConnectionPoint(IID_IProbe, cp.Put()), CONNECT_E_NOCONNECTION);
    // The failed lookup used the same pointer, so the point is fetched again before it is needed.
    ASSERT_EQ(p->FindConnectionPoint(DIID_IProbeEvents, cp.Put()), S_OK);

    ComPtr<Stranger> stranger = hv::com::MakeObject<Stranger>();
    // A nonzero start shows that a refused Advise sets the cookie to 0.
    DWORD cookie = 77;
    EXPECT_EQ(cp->Advise(stranger->Unknown(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);

    ComPtr<Sink> s[3] = {hv::com::MakeObject<Sink>(), hv::com::MakeObject<Sink>(),
                         hv::com::MakeObject<Sink>()};
    DWORD c[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(cp->Advise(s[i]->Unknown(), &c[i]), S_OK);
        EXPECT_EQ(c[i], DWORD(i + 1));
    }
    ASSERT_EQ(cp->Unadvise(2), S_OK);
    // Withdrawing a cookie twice, the value 0 and a position past the end all get the same answer.
    EXPECT_EQ(cp->Unadvise(2), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(9), CONNECT_E_NOCONNECTION);
    DWORD again = 0;
    ASSERT_EQ(cp->Advise(s[1]->Unknown(), &again), S_OK);
    EXPECT_EQ(again, 2u);  // the lowest free position

    ComPtr<IEnumConnections> e;
    ASSERT_EQ(cp->EnumConnections(e.Put()), S_OK);
    CONNECTDATA cd[4];
    ULONG fetched = 0;
    // Four are asked for and three exist: S_FALSE means fewer than requested, and fetched says how
    // many entries of cd are valid.
    EXPECT_EQ(e->Next(4, cd, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(cd[i].dwCookie, i + 1);
        // Each entry comes with its own reference, which the caller must release or the sink stays
        // alive.
        cd[i].pUnk->Release();
    }
    ComPtr<IEnumConnections> clone;
    // Reset goes back to the start and Skip(2) passes cookies 1 and 2. The clone takes over that
    // position, so its first entry is cookie 3 and nothing follows it.
    ASSERT_EQ(e->Reset(), S_OK);
    ASSERT_EQ(e->Skip(2), S_OK);
    ASSERT_EQ(e->Clone(clone.Put()), S_OK);
    // The count pointer may be null because just one element is requested.
    ASSERT_EQ(clone->Next(1, cd, nullptr), S_OK);
    EXPECT_EQ(cd[0].dwCookie, 3u);
    cd[0].pUnk->Release();
    EXPECT_EQ(clone->Skip(1), S_FALSE);

    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(cp->GetConnectionPointContainer(back.Put()), S_OK);
    // Both sides are cast to the container interface first, since the object's interfaces can lie
    // at different addresses.
    EXPECT_EQ(static_cast<void*>(back.Get()),
              static_cast<void*>(static_cast<IConnectionPointContainer*>(p.Get())));
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(p->EnumConnectionPoints(points.Put()), S_OK);
    IConnectionPoint* first = nullptr;
    ASSERT_EQ(points->Next(1, &first, nullptr), S_OK);
    EXPECT_EQ(first, cp.Get());
    first->Release();
    // The container has a single point, so the second request finds nothing and there is no
    // reference to release.
    EXPECT_EQ(points->Next(1, &first, nullptr), S_FALSE);
}

TEST(ConnectionPoint, EventsReachSinksByNameOutsideTheLock) {
    ComPtr<Probe> p = hv::com::MakeObject<Probe>();
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(p->FindConnectionPoint(DIID_IProbeEvents, cp.Put()), S_OK);
    ComPtr<Sink> a = hv::com::MakeObject<Sink>(), b = hv::com::MakeObject<Sink>();
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(cp->Advise(a->Unknown(), &ca), S_OK);
    ASSERT_EQ(cp->Advise(b->Unknown(), &cb), S_OK);
    // a leaves from inside its own event, and advises a newcomer: both take the point's lock.
    ComPtr<Sink> late = hv::com::MakeObject<Sink>();
    // The callback captures by reference, so cp, ca and late must outlive the event; Fire runs it
    // before returning. If the point held its lock while calling sinks, Unadvise and Advise would
    // block here.
    a->onCall = [&] {
        EXPECT_EQ(cp->Unadvise(ca), S_OK);
        DWORD cl = 0;
        EXPECT_EQ(cp->Advise(late->Unknown(), &cl), S_OK);
    };
    ASSERT_EQ(p->Fire("one"), S_OK);
    // Event "one" goes to the sinks that were connected when it was fired, a and b. late joins
    // during the delivery and must not receive it, which the last check confirms.
    EXPECT_EQ(p->reached_, 2u);
    ASSERT_EQ(p->Fire("two"), S_OK);
    EXPECT_EQ(p->reached_, 2u);  // b and late
    EXPECT_EQ(a->got, std::vector<std::string>{"one"});
    EXPECT_EQ(b->got, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(late->got, std::vector<std::string>{"two"});
}

// One thread keeps connecting and withdrawing short-lived sinks while this thread fires. The sink
// that stays connected must get each event exactly once, however the list changes around it.
TEST(ConnectionPoint, ConcurrentAdviseAndFire) {
    ComPtr<Probe> p = hv::com::MakeObject<Probe>();
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(p->FindConnectionPoint(DIID_IProbeEvents, cp.Put()), S_OK);
    ComPtr<Sink> steady = hv::com::MakeObject<Sink>();
    DWORD cs = 0;
    ASSERT_EQ(cp->Advise(steady->Unknown(), &cs), S_OK);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            ComPtr<Sink> s = hv::com::MakeObject<Sink>();
            DWORD c = 0;
            // Only a connection that was made is withdrawn. The sink may be leaving while an event
            // is on its way to it, which is the overlap this test is after.
            if (SUCCEEDED(cp->Advise(s->Unknown(), &c))) cp->Unadvise(c);
        }
    });
    for (int i = 0; i < 2000; ++i) p->Fire("x");
    // Must be set before join, because the loop in the other thread ends on nothing else.
    stop = true;
    churn.join();
    // Read without the sink's lock: its events were delivered by the calls to Fire on this thread,
    // and those have returned.
    EXPECT_EQ(steady->got.size(), 2000u);
}

}  // namespace
