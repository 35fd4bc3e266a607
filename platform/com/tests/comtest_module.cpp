// A test module: one class registered by its own DllRegisterServer, created by ProgID, with a
// dual interface served from a dispatch table and an event connection point.
#include <mutex>

#include "platform/com/connpoint.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/com/tests/calc.h"

namespace {

using hv::com::DispatchCall;
using hv::com::Member;

// A calculator that keeps a running total. Vtable callers reach Add directly, while late-bound
// callers come through the rows of DispatchTable, whose "Add" row ends in the same method, so both
// paths change the same total_. Notify sends the total out through events_.
class Calc final : public hv::com::DispatchObject<Calc, ICalc, IConnectionPointContainer> {
public:
    // ICalc
    HRESULT Add(LONG a, LONG b, LONG* sum) override {
        // Checked before the total is touched, so a refused call adds nothing.
        if (!sum) return E_POINTER;
        *sum = a + b;
        std::lock_guard g(lock_);
        total_ += *sum;
        return S_OK;
    }

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        return hv::com::EnumConnectionPointsOf(Points(), ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        return hv::com::FindConnectionPointIn(Points(), riid, ppCP);
    }

    // The table is built on the first call and shared by every Calc, so the handlers capture
    // nothing and get their object as self. "Total" has two rows with one name and one id; the
    // call's flags choose between get and put.
    static std::span<const Member<Calc>> DispatchTable() {
        static const Member<Calc> table[] = {
            // Add(a, b, out sum) -> sum
            {"Add", DISPID_CALC_ADD, DISPATCH_METHOD,
             [](Calc& self, DispatchCall& c) {
                 // The third argument is optional: a caller may take the sum from the result, from
                 // the out argument, or from both.
                 if (HRESULT hr = c.Expect(2, 3); FAILED(hr)) return hr;
                 LONG a, b, sum;
                 if (HRESULT hr = c.GetLong(0, &a); FAILED(hr)) return hr;
                 if (HRESULT hr = c.GetLong(1, &b); FAILED(hr)) return hr;
                 // The HRESULT can be ignored because Add fails only for a null pointer. Going
                 // through Add also updates the total: Add(2, 3) gives 5 and raises total_ by 5.
                 self.Add(a, b, &sum);
                 if (c.Count() == 3)
                     if (HRESULT hr = c.SetOutLong(2, sum); FAILED(hr)) return hr;
                 c.SetResult(hv::Variant(sum));
                 return S_OK;
             }},
            // Divide(a, b, out quotient, out text) -> S_OK, or an exception for b = 0
            {"Divide", DISPID_CALC_DIVIDE, DISPATCH_METHOD,
             [](Calc&, DispatchCall& c) {
                 if (HRESULT hr = c.Expect(4); FAILED(hr)) return hr;
                 double a, b;
                 if (HRESULT hr = c.GetDouble(0, &a); FAILED(hr)) return hr;
                 if (HRESULT hr = c.GetDouble(1, &b); FAILED(hr)) return hr;
                 // Tested before the division and before either out argument is written, so both
                 // keep their old values when the exception is raised.
                 if (b == 0) return c.Raise(DISP_E_OVERFLOW, "Calc", "division by zero");
                 hv::Variant q(a / b);
                 if (HRESULT hr = c.SetOut(2, *q.Get()); FAILED(hr)) return hr;
                 return c.SetOut(3, *q.Get());  // converted to the reference's type
             }},
            {"Total", DISPID_CALC_TOTAL, DISPATCH_PROPERTYGET,
             [](Calc& self, DispatchCall& c) {
                 if (HRESULT hr = c.Expect(0); FAILED(hr)) return hr;
                 std::lock_guard g(self.lock_);
                 c.SetResult(hv::Variant(self.total_));
                 return S_OK;
             }},
            {"Total", DISPID_CALC_TOTAL, DISPATCH_PROPERTYPUT,
             [](Calc& self, DispatchCall& c) {
                 // The value is converted to a long before the lock is taken, so a put that cannot
                 // be converted leaves total_ as it was.
                 hv::Variant v;
                 if (HRESULT hr = c.GetPutValue(VT_I4, v.Get()); FAILED(hr)) return hr;
                 std::lock_guard g(self.lock_);
                 self.total_ = v->lVal;
                 return S_OK;
             }},
            // Notify(text): raises OnEvent(text, total) on every sink.
            {"Notify", DISPID_CALC_NOTIFY, DISPATCH_METHOD,
             [](Calc& self, DispatchCall& c) {
                 hv::Bstr text;
                 if (HRESULT hr = c.GetBstr(0, &text); FAILED(hr)) return hr;
                 // The total is copied under the lock and the event is fired after the lock is
                 // released. A sink may call back into Add or Total, and lock_ is not recursive,
                 // so firing inside the block could deadlock.
                 LONG total;
                 {
                     std::lock_guard g(self.lock_);
                     total = self.total_;
                 }
                 hv::Variant args[2] = {hv::Variant(text.View()), hv::Variant(total)};
                 const size_t reached =
                     self.events_.FireByName("OnEvent", hv::com::AsVariants(args));
                 // The caller gets the number of sinks reached as the method's result.
                 c.SetResult(hv::Variant(static_cast<LONG>(reached)));
                 return S_OK;
             }},
        };
        return table;
    }

private:
    // points_ starts out null, so it has to be read through this function, which fills in the
    // address first.
    std::span<hv::com::ConnectionPoint* const> Points() {
        points_[0] = &events_;
        return points_;
    }

    std::mutex lock_;  // guards total_
    LONG total_ = 0;
    hv::com::ConnectionPoint events_{this, DIID_ICalcEvents};
    hv::com::ConnectionPoint* points_[1] = {nullptr};
};

// Registering and unregistering both use this one description, so the keys that are removed belong
// to the same class and ProgIDs that were written.
hv::com::ClassRegistration Registration() {
    hv::com::ClassRegistration r;
    r.clsid = CLSID_HvTestCalc;
    r.description = "HvTest Calc Class";
    r.progId = kCalcProgId;
    r.versionIndependentProgId = kCalcViProgId;
    r.threadingModel = "Both";
    return r;
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (rclsid == CLSID_HvTestCalc) return hv::com::GetClassFactory<Calc>(riid, ppv);
    // A failed request still clears the out pointer, so the caller is not left with a stale value.
    if (ppv) *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT DllCanUnloadNow() {
    return hv::com::ModuleCanUnloadNow();
}

extern "C" HRESULT DllRegisterServer() {
    // The address of a function in this module identifies which loaded file to register.
    const std::string path = hv::com::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return SELFREG_E_CLASS;
    return hv::com::RegisterInprocServer(Registration(), path);
}

extern "C" HRESULT DllUnregisterServer() {
    return hv::com::UnregisterClass(Registration());
}
