// Late binding: a table-driven IDispatch for our objects, and calls by name for clients.
//
// A table row gives a member's name, dispatch id, the DISPATCH_ kinds it answers and its
// handler. GetIDsOfNames matches names without regard to case; Invoke finds the row by id and
// kind and hands the handler a DispatchCall, which shows the arguments in the order of the
// member's parameter list (DISPPARAMS holds them reversed), coerces them with
// VariantChangeType, writes by-reference out arguments and sets puArgErr on a bad argument.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/com/typeinfo.h"

namespace hv::com {

// One call being served.
class DispatchCall {
public:
    DispatchCall(WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr);

    WORD Flags() const { return flags_; }
    bool IsPut() const { return (flags_ & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

    // Positional arguments (for a property put: without the value put).
    UINT Count() const { return count_; }
    // DISP_E_BADPARAMCOUNT unless min <= Count() <= max.
    HRESULT Expect(UINT min, UINT max) const;
    HRESULT Expect(UINT n) const { return Expect(n, n); }
    // Argument i (0 = the first parameter) as passed; by-reference arguments are not resolved.
    // Null when i is beyond Count().
    VARIANT* Raw(UINT i) const;
    // True when argument i was given (not beyond Count() and not a VT_ERROR
    // DISP_E_PARAMNOTFOUND placeholder for an omitted optional argument).
    bool Has(UINT i) const;

    // Argument i converted to vt (by-reference arguments read through), into *out. A missing
    // argument: DISP_E_PARAMNOTFOUND; a failed conversion: its code (DISP_E_TYPEMISMATCH,
    // DISP_E_OVERFLOW). Either sets puArgErr to the argument's position in rgvarg.
    HRESULT Get(UINT i, VARTYPE vt, VARIANT* out);
    HRESULT GetLong(UINT i, LONG* out);
    HRESULT GetShort(UINT i, SHORT* out);
    HRESULT GetDouble(UINT i, DOUBLE* out);
    HRESULT GetFloat(UINT i, FLOAT* out);
    HRESULT GetBool(UINT i, bool* out);
    HRESULT GetString(UINT i, std::string* out);  // Windows-1252
    HRESULT GetBstr(UINT i, Bstr* out);
    // Argument i as a VARIANT (by-reference arguments read through, VT_VARIANT refs too).
    HRESULT GetVariant(UINT i, Variant* out);

    // Writes an out argument: argument i must be passed by reference. The value is converted
    // to the referenced type (for VT_BYREF|VT_VARIANT it is copied as it is) and what the
    // reference held before is freed. An argument passed by value cannot take the result:
    // S_FALSE, nothing written (as when a client passes a constant for an out parameter).
    // A failed conversion sets puArgErr and returns its code.
    HRESULT SetOut(UINT i, const VARIANT& value);
    HRESULT SetOutLong(UINT i, LONG value);
    HRESULT SetOutString(UINT i, std::string_view ansi);
    HRESULT SetOutBool(UINT i, bool value);

    // The value of a property put (the DISPID_PROPERTYPUT argument), coerced like Get.
    HRESULT GetPutValue(VARTYPE vt, VARIANT* out);
    const VARIANT* PutValue() const { return put_; }

    // The result (pVarResult). Without one the value is dropped.
    void SetResult(const VARIANT& v);
    void SetResult(Variant&& v);
    VARIANT* Result() const { return result_; }

    // Fills EXCEPINFO (when given) and answers DISP_E_EXCEPTION.
    HRESULT Raise(HRESULT scode, std::string_view source, std::string_view description);

    // Marks argument i as the bad one.
    void SetArgError(UINT i);

    // Checks the named arguments: a put takes exactly the one DISPID_PROPERTYPUT (a put
    // without it takes rgvarg[0] as the value); other calls take none (DISP_E_NONAMEDARGS).
    HRESULT Check() const { return check_; }

private:
    WORD flags_;
    DISPPARAMS* params_;
    VARIANT* result_;
    EXCEPINFO* excep_;
    UINT* argErr_;
    UINT count_ = 0;
    const VARIANT* put_ = nullptr;
    HRESULT check_ = S_OK;
};

// A table row over T: the member's name, dispatch id, the DISPATCH_ kinds it answers and its
// handler. A property with a get and a put may have two rows with one id.
template <class T>
struct Member {
    std::string_view name;
    DISPID id;
    WORD kinds;  // DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT ...
    HRESULT (*handler)(T& self, DispatchCall& call);
    // The arguments as Invoke takes them, for the table's type information; null when the
    // row does not tell them.
    std::span<const ParamInfo> (*params)() = nullptr;
};

// The type description of a table: one function a row, with the arguments the row tells.
template <class T>
TypeDescription DescribeTable(std::span<const Member<T>> table, const IID& iid,
                              std::string_view name = {}) {
    TypeDescription d;
    d.name = std::string(name);
    d.iid = iid;
    for (const Member<T>& m : table) {
        FuncInfo f;
        f.name = std::string(m.name);
        f.id = m.id;
        f.kinds = m.kinds;
        if (m.params)
            for (const ParamInfo& p : m.params()) f.params.push_back(p);
        d.funcs.push_back(std::move(f));
    }
    return d;
}

namespace detail {
// Checks GetIDsOfNames' arguments (IID_NULL, pointers, count >= 1).
HRESULT CheckNamesCall(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
// Answers for the parameter names (names[1..]): they are not known, DISP_E_UNKNOWNNAME.
HRESULT FinishNamesCall(UINT count, DISPID* ids);
// Case-insensitive comparison of a UTF-16 name with a table name.
bool NameEquals(LPCOLESTR name, std::string_view tableName);
}  // namespace detail

// GetIDsOfNames over a table: the first name is the member's; parameter names are not
// known (DISPID_UNKNOWN, DISP_E_UNKNOWNNAME).
template <class T>
HRESULT TableGetIDsOfNames(std::span<const Member<T>> table, REFIID riid, LPOLESTR* names,
                           UINT count, DISPID* ids) {
    if (HRESULT hr = detail::CheckNamesCall(riid, names, count, ids); FAILED(hr)) return hr;
    ids[0] = DISPID_UNKNOWN;
    for (const Member<T>& m : table) {
        if (detail::NameEquals(names[0], m.name)) {
            ids[0] = m.id;
            break;
        }
    }
    HRESULT rest = detail::FinishNamesCall(count, ids);
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : rest;
}

// Invoke over a table: DISP_E_UNKNOWNINTERFACE unless riid is IID_NULL; DISP_E_MEMBERNOTFOUND
// when no row has the id with one of the asked kinds; argument errors from DispatchCall.
template <class T>
HRESULT TableInvoke(std::span<const Member<T>> table, T& self, DISPID id, REFIID riid, WORD flags,
                    DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    for (const Member<T>& m : table) {
        if (m.id != id || !(m.kinds & flags)) continue;
        DispatchCall call(flags, params, result, excep, argErr);
        if (HRESULT hr = call.Check(); FAILED(hr)) return hr;
        return m.handler(self, call);
    }
    return DISP_E_MEMBERNOTFOUND;
}

#pragma GCC visibility push(hidden)

// An object whose dispatch (or dual) interfaces are served from Derived's table:
//   static std::span<const Member<Derived>> DispatchTable();
// Derived lists its interfaces as for Object; at least one derives from IDispatch, and all of
// them share the one table. GetTypeInfoCount answers 0 and GetTypeInfo E_NOTIMPL.
template <class Derived, class... Interfaces>
class DispatchObject : public Object<Derived, Interfaces...> {
    static_assert((std::is_base_of_v<IDispatch, Interfaces> || ...),
                  "a dispatch object implements an interface derived from IDispatch");

public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
        return TableGetIDsOfNames<Derived>(Derived::DispatchTable(), riid, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) {
        return TableInvoke<Derived>(Derived::DispatchTable(), *static_cast<Derived*>(this), id,
                                    riid, flags, params, result, excep, argErr);
    }
};

#pragma GCC visibility pop

// ---- client side ----
// The dispatch id of a member name (GetIDsOfNames with IID_NULL, LOCALE_USER_DEFAULT).
HRESULT GetDispId(IDispatch* disp, std::string_view name, DISPID* id);
// Invoke by id with the arguments in parameter-list order (they are passed reversed). A
// property put passes the last of args as the named DISPID_PROPERTYPUT argument. To receive
// an out argument pass a by-reference VARIANT (vt = VT_BYREF | type, pointing at the
// caller's storage). args stay owned by the caller; *result is cleared first.
HRESULT InvokeById(IDispatch* disp, DISPID id, WORD flags, std::span<VARIANT> args,
                   VARIANT* result = nullptr, EXCEPINFO* excep = nullptr, UINT* argErr = nullptr);
// GetDispId + InvokeById.
HRESULT InvokeByName(IDispatch* disp, std::string_view name, WORD flags, std::span<VARIANT> args,
                     VARIANT* result = nullptr, EXCEPINFO* excep = nullptr, UINT* argErr = nullptr);
inline HRESULT CallMethod(IDispatch* disp, std::string_view name, std::span<VARIANT> args,
                          VARIANT* result = nullptr) {
    return InvokeByName(disp, name, DISPATCH_METHOD, args, result);
}
HRESULT GetProperty(IDispatch* disp, std::string_view name, VARIANT* result);
HRESULT PutProperty(IDispatch* disp, std::string_view name, const VARIANT& value);

// Variant arrays serve as VARIANT arrays (one layout).
inline std::span<VARIANT> AsVariants(std::span<Variant> v) {
    return {reinterpret_cast<VARIANT*>(v.data()), v.size()};
}

// Frees the texts of an EXCEPINFO that Invoke filled.
void ClearExcepInfo(EXCEPINFO* excep);

}  // namespace hv::com
