// Table-driven IDispatch (the call side) and late-bound calls by name.
#include "platform/com/dispatch.h"

#include <vector>

#include "platform/win/codepage.h"

namespace hv::com {

// ---- serving a call ----

DispatchCall::DispatchCall(WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                           UINT* argErr)
    : flags_(flags), params_(params), result_(result), excep_(excep), argErr_(argErr) {
    // Runs before the argument checks, so a call that fails them still leaves an empty result.
    // What the caller's variant held is not freed here; InvokeById clears it before the call.
    if (result_) VariantInit(result_);
    const UINT args = params_ ? params_->cArgs : 0;
    const UINT named = params_ ? params_->cNamedArgs : 0;
    // Each early return leaves count_ at 0, so Raw answers null for every index and never reaches
    // into rgvarg. TableInvoke reads the code through Check() before it runs a handler.
    if (args && !params_->rgvarg) {
        check_ = E_INVALIDARG;
        return;
    }
    if (named > args || (named && !params_->rgdispidNamedArgs)) {
        check_ = E_INVALIDARG;
        return;
    }
    if (IsPut()) {
        if (named > 1 || (named == 1 && params_->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)) {
            check_ = DISP_E_NONAMEDARGS;
            return;
        }
        // A put needs at least its value; this must come before rgvarg[0] is taken and before args
        // - 1, which would wrap around at 0.
        if (args == 0) {
            check_ = DISP_E_BADPARAMCOUNT;
            return;
        }
        // The value is rgvarg[0], named or (from a careless caller) not.
        put_ = &params_->rgvarg[0];
        // The value is left out of the count. With rgvarg = {value, index}, cArgs is 2 and count_
        // is 1, so Raw(0) gives rgvarg[2 - 1 - 0], the index.
        count_ = args - 1;
    } else {
        if (named) {
            check_ = DISP_E_NONAMEDARGS;
            return;
        }
        count_ = args;
    }
}

HRESULT DispatchCall::Expect(UINT min, UINT max) const {
    return count_ >= min && count_ <= max ? S_OK : DISP_E_BADPARAMCOUNT;
}

// Turns a parameter position into a place in the reversed array: of three arguments, parameter 0
// is rgvarg[2] and parameter 2 is rgvarg[0]. The bound is count_, not cArgs, which keeps a put's
// value out of reach.
VARIANT* DispatchCall::Raw(UINT i) const {
    if (i >= count_) return nullptr;
    return &params_->rgvarg[params_->cArgs - 1 - i];
}

bool DispatchCall::Has(UINT i) const {
    const VARIANT* v = Raw(i);
    return v && !(v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// Reports the rgvarg index, not the parameter position. An index beyond count_ has no place in
// rgvarg, so *argErr_ then stays as it was; an omitted-argument placeholder does have one and is
// reported.
void DispatchCall::SetArgError(UINT i) {
    if (argErr_ && params_ && i < count_) *argErr_ = params_->cArgs - 1 - i;
}

HRESULT DispatchCall::Get(UINT i, VARTYPE vt, VARIANT* out) {
    if (!out) return E_POINTER;
    if (!Has(i)) {
        SetArgError(i);
        return DISP_E_PARAMNOTFOUND;
    }
    // Converts into a temporary so that *out keeps its old value when the conversion fails. On
    // success the bitwise copy hands tmp's contents over, so tmp must not be cleared. *out must be
    // an initialised VARIANT, because it is cleared first.
    VARIANT tmp;
    VariantInit(&tmp);
    HRESULT hr = VariantChangeType(&tmp, Raw(i), 0, vt);
    if (FAILED(hr)) {
        SetArgError(i);
        return hr;
    }
    VariantClear(out);
    *out = tmp;
    return S_OK;
}

HRESULT DispatchCall::GetLong(UINT i, LONG* out) {
    Variant v;
    HRESULT hr = Get(i, VT_I4, v.Get());
    if (SUCCEEDED(hr)) *out = v->lVal;
    return hr;
}

HRESULT DispatchCall::GetShort(UINT i, SHORT* out) {
    Variant v;
    HRESULT hr = Get(i, VT_I2, v.Get());
    if (SUCCEEDED(hr)) *out = v->iVal;
    return hr;
}

HRESULT DispatchCall::GetDouble(UINT i, DOUBLE* out) {
    Variant v;
    HRESULT hr = Get(i, VT_R8, v.Get());
    if (SUCCEEDED(hr)) *out = v->dblVal;
    return hr;
}

HRESULT DispatchCall::GetFloat(UINT i, FLOAT* out) {
    Variant v;
    HRESULT hr = Get(i, VT_R4, v.Get());
    if (SUCCEEDED(hr)) *out = v->fltVal;
    return hr;
}

HRESULT DispatchCall::GetBool(UINT i, bool* out) {
    Variant v;
    HRESULT hr = Get(i, VT_BOOL, v.Get());
    // Compared with VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
    if (SUCCEEDED(hr)) *out = v->boolVal != VARIANT_FALSE;
    return hr;
}

HRESULT DispatchCall::GetBstr(UINT i, Bstr* out) {
    Variant v;
    HRESULT hr = Get(i, VT_BSTR, v.Get());
    if (SUCCEEDED(hr)) {
        out->Attach(v->bstrVal);
        // The string now belongs to *out; marking v empty keeps its destructor from freeing it a
        // second time.
        v->vt = VT_EMPTY;
    }
    return hr;
}

HRESULT DispatchCall::GetString(UINT i, std::string* out) {
    Bstr b;
    HRESULT hr = GetBstr(i, &b);
    if (SUCCEEDED(hr)) *out = b.ToString();
    return hr;
}

HRESULT DispatchCall::GetVariant(UINT i, Variant* out) {
    if (!Has(i)) {
        SetArgError(i);
        return DISP_E_PARAMNOTFOUND;
    }
    HRESULT hr = VariantCopyInd(out->Put(), Raw(i));
    if (FAILED(hr)) SetArgError(i);
    return hr;
}

HRESULT DispatchCall::SetOut(UINT i, const VARIANT& value) {
    VARIANT* arg = Raw(i);
    if (!arg) {
        SetArgError(i);
        return DISP_E_PARAMNOTFOUND;
    }
    if (!(arg->vt & VT_BYREF)) return S_FALSE;
    if (!arg->byref) {
        SetArgError(i);
        return E_POINTER;
    }
    const VARTYPE target = arg->vt & ~VT_BYREF;
    if (target == VT_VARIANT) {
        HRESULT hr = VariantCopyInd(arg->pvarVal, &value);
        if (FAILED(hr)) SetArgError(i);
        return hr;
    }
    // The conversion comes before anything is freed, so a value that does not convert leaves the
    // caller's storage untouched. On success conv's contents move into that storage, which is why
    // conv is cleared only on the default path.
    VARIANT conv;
    VariantInit(&conv);
    HRESULT hr = VariantChangeType(&conv, &value, 0, target);
    if (FAILED(hr)) {
        SetArgError(i);
        return hr;
    }
    // Store into the caller's storage, freeing what it held.
    if (target & VT_ARRAY) {
        SafeArrayDestroy(*arg->pparray);
        *arg->pparray = conv.parray;
        return S_OK;
    }
    switch (target) {
        case VT_BSTR:
            SysFreeString(*arg->pbstrVal);
            *arg->pbstrVal = conv.bstrVal;
            break;
        // Both kinds are one interface pointer in the union. The reference conv holds passes to
        // the caller's slot, so there is no AddRef.
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (*arg->ppunkVal) (*arg->ppunkVal)->Release();
            *arg->ppunkVal = conv.punkVal;
            break;
        case VT_I1:
        case VT_UI1:
            *arg->pbVal = conv.bVal;
            break;
        // VT_BOOL is 16 bits wide, so it is stored like a short.
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            *arg->piVal = conv.iVal;
            break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            *arg->plVal = conv.lVal;
            break;
        case VT_R4:
            *arg->pfltVal = conv.fltVal;
            break;
        case VT_I8:
        case VT_UI8:
        case VT_CY:
            *arg->pllVal = conv.llVal;
            break;
        case VT_R8:
        case VT_DATE:
            *arg->pdblVal = conv.dblVal;
            break;
        case VT_DECIMAL:
            *arg->pdecVal = *reinterpret_cast<DECIMAL*>(&conv);
            // A DECIMAL overlays the whole VARIANT, and its wReserved lies where vt is; the copy
            // brought the type tag along, and this wipes it.
            arg->pdecVal->wReserved = 0;
            break;
        default:
            VariantClear(&conv);
            SetArgError(i);
            return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

HRESULT DispatchCall::SetOutLong(UINT i, LONG value) {
    return SetOut(i, *Variant(value).Get());
}

HRESULT DispatchCall::SetOutString(UINT i, std::string_view ansi) {
    return SetOut(i, *Variant(ansi).Get());
}

HRESULT DispatchCall::SetOutBool(UINT i, bool value) {
    return SetOut(i, *Variant(value).Get());
}

// *out is replaced only after a successful conversion, as in Get. The bad-argument index is
// written directly as 0, the value's place in rgvarg, since SetArgError reaches positional
// arguments only.
HRESULT DispatchCall::GetPutValue(VARTYPE vt, VARIANT* out) {
    if (!put_ || !out) return DISP_E_PARAMNOTFOUND;
    VARIANT tmp;
    VariantInit(&tmp);
    HRESULT hr = VariantChangeType(&tmp, put_, 0, vt);
    if (FAILED(hr)) {
        if (argErr_) *argErr_ = 0;
        return hr;
    }
    VariantClear(out);
    *out = tmp;
    return S_OK;
}

// Copies, reading a by-reference value through, and frees an earlier result, so a handler may set
// the result more than once.
void DispatchCall::SetResult(const VARIANT& v) {
    if (result_) VariantCopyInd(result_, &v);
}

// Moves the contents instead of copying them. Without a result variant v keeps its value, and its
// owner frees it.
void DispatchCall::SetResult(Variant&& v) {
    if (!result_) return;
    VariantClear(result_);
    v.Detach(result_);
}

// The return code is the same with or without an EXCEPINFO; scode reaches the caller only through
// the structure. The detached strings become the caller's, to be freed with ClearExcepInfo.
HRESULT DispatchCall::Raise(HRESULT scode, std::string_view source, std::string_view description) {
    if (excep_) {
        ClearExcepInfo(excep_);
        excep_->scode = scode;
        excep_->bstrSource = Bstr(source).Detach();
        excep_->bstrDescription = Bstr(description).Detach();
    }
    return DISP_E_EXCEPTION;
}

namespace detail {

HRESULT CheckNamesCall(REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0 || !names[0]) return E_INVALIDARG;
    return S_OK;
}

// Leaves ids[0] to the caller, which fills it from the table. For count 3 it sets ids[1] and
// ids[2] and fails, though ids[0] may hold a valid id.
HRESULT FinishNamesCall(UINT count, DISPID* ids) {
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

// Compares one UTF-16 unit with one table byte at a time. Only a to z are folded, so accented
// letters must match exactly, and a character without an ANSI form never matches. The final length
// test rejects prefixes: "Foo" against "FooBar" stops at 3, not 6.
bool NameEquals(LPCOLESTR name, std::string_view tableName) {
    size_t i = 0;
    for (; name[i]; ++i) {
        if (i >= tableName.size()) return false;
        const int c = Utf16CharToAnsi(name[i]);
        if (c < 0) return false;
        auto fold = [](int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; };
        if (fold(c) != fold(static_cast<unsigned char>(tableName[i]))) return false;
    }
    return i == tableName.size();
}

}  // namespace detail

// ---- client side ----

HRESULT GetDispId(IDispatch* disp, std::string_view name, DISPID* id) {
    if (!disp || !id) return E_POINTER;
    std::u16string w = ToUtf16(name);
    LPOLESTR names[1] = {w.data()};
    return disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT InvokeById(IDispatch* disp, DISPID id, WORD flags, std::span<VARIANT> args, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) {
    if (!disp) return E_POINTER;
    // The callee writes the result over whatever it finds: free what the caller held.
    if (result) VariantClear(result);
    // Reversed shallow copies: the caller keeps owning the values, by-reference arguments
    // still point at the caller's storage.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // Lives on this frame because params points to it during Invoke. For args {index, value} the
    // reversed array starts with value, and the single named id refers to that first entry.
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params{reversed.data(), isPut && !args.empty() ? &put : nullptr,
                      static_cast<UINT>(reversed.size()), isPut && !args.empty() ? 1u : 0u};
    UINT err = 0;
    return disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excep,
                        argErr ? argErr : &err);
}

HRESULT InvokeByName(IDispatch* disp, std::string_view name, WORD flags, std::span<VARIANT> args,
                     VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    DISPID id;
    HRESULT hr = GetDispId(disp, name, &id);
    if (FAILED(hr)) return hr;
    return InvokeById(disp, id, flags, args, result, excep, argErr);
}

HRESULT GetProperty(IDispatch* disp, std::string_view name, VARIANT* result) {
    // Asks for both kinds, so TableInvoke also accepts a row that is only a method; the first row
    // with the id and either kind answers.
    return InvokeByName(disp, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, result);
}

HRESULT PutProperty(IDispatch* disp, std::string_view name, const VARIANT& value) {
    VARIANT v = value;  // shallow: Invoke does not take it over
    return InvokeByName(disp, name, DISPATCH_PROPERTYPUT, std::span<VARIANT>(&v, 1));
}

// The three string pointers must be null or valid, so zero the structure before its first use. It
// is reset afterwards, which makes a second call harmless.
void ClearExcepInfo(EXCEPINFO* excep) {
    if (!excep) return;
    SysFreeString(excep->bstrSource);
    SysFreeString(excep->bstrDescription);
    SysFreeString(excep->bstrHelpFile);
    *excep = EXCEPINFO{};
}

}  // namespace hv::com
