/*
 * Feeds one fuzz input to the decoders: the first byte selects a reading, and the rest is decoded
 * as that kind of value or run through a method stub. Values that decode are encoded again, and
 * for the record types a second decoding must yield the same bytes, or the process aborts. The
 * stubs call small local objects that read their arguments and fill their out parameters, so both
 * directions of a call are exercised. Interface references go through a marshaler that writes
 * fixed bytes and hands out a fresh object for each reference read. Refused input ends quietly; a
 * broken expectation aborts, so that the fuzzer records it.
 */
#include "platform/rpc/fuzz/fuzz_decode.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/typeinfo.h"
#include "platform/opcda/opcda_wire.h"

namespace hv::rpc::fuzz {

namespace {

// An object that stands for any interface reference read from the input.
class Dummy final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because the object, refs_ included, may be gone by the
        // return.
        const ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }
    HRESULT GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Checks its pointers as every server method must: a null pointer crosses as null.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
        if (!names || !ids) return E_POINTER;
        // Ids follow position: for two names of which the second is null, ids becomes 1 and
        // DISPID_UNKNOWN.
        for (UINT i = 0; i < n; ++i) ids[i] = names && names[i] ? DISPID(i + 1) : DISPID_UNKNOWN;
        return S_OK;
    }
    // Writes every by-reference argument, as a callee with out parameters does.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* ei,
                   UINT* argErr) override {
        if (dp) {
            for (UINT i = 0; i < dp->cArgs; ++i) {
                VARIANT& a = dp->rgvarg[i];
                const VARTYPE base = a.vt & ~VT_BYREF;
                // Only by-reference arguments are written: VT_BYREF | VT_I4 has base VT_I4 and its
                // target goes up by one, while a plain VT_I4 stays as it came.
                if (!(a.vt & VT_BYREF)) continue;
                if (base == VT_I4) *a.plVal += 1;
                if (base == VT_BSTR) {
                    // The old string is freed before its pointer is overwritten, or it would leak;
                    // SysFreeString accepts null.
                    SysFreeString(*a.pbstrVal);
                    *a.pbstrVal = SysAllocString(u"out");
                }
                if (base == VT_VARIANT) {
                    // Clearing comes before the new tag: once vt says VT_I2, nothing would know of
                    // a string or reference held before.
                    VariantClear(a.pvarVal);
                    a.pvarVal->vt = VT_I2;
                    a.pvarVal->iVal = 5;
                }
            }
        }
        if (result) {
            // Initialised, not cleared: an out variant may hold garbage, which VariantClear would
            // try to free.
            VariantInit(result);
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(u"result");
        }
        if (ei) ei->bstrDescription = SysAllocString(u"described");
        if (argErr) *argErr = 0;
        return S_OK;
    }

private:
    ~Dummy() = default;
    // Starts at one, the creator's reference, so whoever calls new must also call Release.
    std::atomic<ULONG> refs_{1};
};

class FuzzMarshaler final : public ObjectMarshaler {
public:
    // Ignores which object it is given: every reference becomes the same nine bytes. RoundTrip
    // relies on this, since each decoding makes new objects whose addresses differ.
    HRESULT MarshalInterface(Encoder& enc, IUnknown*, REFIID) override {
        enc.U8(1);
        enc.U64(1);
        return S_OK;
    }
    HRESULT UnmarshalInterface(Decoder& dec, BYTE kind, REFIID iid, void** ppv) override {
        dec.U64();
        // Checked after the read, because a truncated input shows only in ok().
        if (!dec.ok() || (kind != 1 && kind != 2)) return RPC_E_INVALID_DATA;
        auto* d = new Dummy;
        const HRESULT hr = d->QueryInterface(iid, ppv);
        // Drops the creator's reference. After a successful query the count goes from 2 to 1,
        // which the caller owns; after a refused one it goes from 1 to 0 and the object is
        // deleted.
        d->Release();
        return hr;
    }
};

// A small interface whose generated stub reads arrays of records with their counts.
struct IFuzzSink : IUnknown {
    virtual HRESULT Take(DWORD n, OPCITEMDEF* defs, VARIANT* values, OPCHANDLE** out) = 0;
    virtual HRESULT Give(DWORD* n, OPCITEMATTRIBUTES** attrs, LPWSTR* name) = 0;

protected:
    ~IFuzzSink() = default;
};

class FuzzSink final : public IFuzzSink {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The count is fixed because FuzzSink lives on its caller's stack and must never delete
    // itself.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Take(DWORD n, OPCITEMDEF* defs, VARIANT* values, OPCHANDLE** out) override {
        // Null arrays are accepted only with a count of 0; even then one element is allocated, so
        // the array handed back does not depend on a zero-size allocation.
        if (!out || (n && (!defs || !values))) return E_POINTER;
        *out = static_cast<OPCHANDLE*>(CoTaskMemAlloc(sizeof(OPCHANDLE) * (n ? n : 1)));
        for (DWORD i = 0; i < n; ++i) {
            // Touch every element: a count that lies shows up under the sanitizers.
            (*out)[i] = defs[i].hClient + values[i].vt;
        }
        return S_OK;
    }
    HRESULT Give(DWORD* n, OPCITEMATTRIBUTES** attrs, LPWSTR* name) override {
        if (!n || !attrs) return E_POINTER;  // an array without its count cannot cross
        *n = 2;
        {
            *attrs = static_cast<OPCITEMATTRIBUTES*>(CoTaskMemAlloc(2 * sizeof(OPCITEMATTRIBUTES)));
            // Zeroing leaves the first record's pointers null, so the stub meets both a null item
            // id and, in the second record, a real one of one character and its terminator.
            std::memset(*attrs, 0, 2 * sizeof(OPCITEMATTRIBUTES));
            (*attrs)[1].szItemID = static_cast<LPWSTR>(CoTaskMemAlloc(4));
            (*attrs)[1].szItemID[0] = u'x';
            (*attrs)[1].szItemID[1] = 0;
        }
        if (name) *name = nullptr;
        return S_OK;
    }
};

using TakeMethod = Method<&IFuzzSink::Take, DirList<In, InArray<0>, InArray<0>, OutArray<0>>>;
using GiveMethod = Method<&IFuzzSink::Give, DirList<Out, OutArray<0>, Out>>;

// Decodes a value, encodes it again and checks that the second decoding encodes alike.
template <class T>
void RoundTrip(const BYTE* p, size_t n) {
    FuzzMarshaler m;
    Decoder d(p, n, &m);
    T v{};
    // Nothing is freed here, so a failing Decode has to release whatever it had already built.
    if (!ValueCodec<T>::Decode(d, &v)) return;
    Encoder e1(&m);
    ValueCodec<T>::Encode(e1, v);
    ValueCodec<T>::Free(&v);
    if (!e1.ok()) return;
    Decoder d2(e1.buffer().data(), e1.size(), &m);
    T w{};
    // The input may have bytes left over, but our own encoding must be read to its last byte.
    if (!ValueCodec<T>::Decode(d2, &w) || !d2.AtEnd()) std::abort();
    Encoder e2(&m);
    ValueCodec<T>::Encode(e2, w);
    ValueCodec<T>::Free(&w);
    // Compares the two encodings, not the input: a reference read with kind 2, for instance, is
    // written back as kind 1.
    if (e2.buffer() != e1.buffer()) std::abort();
}

void Variant(const BYTE* p, size_t n) {
    FuzzMarshaler m;
    ByrefStore store;
    Decoder d(p, n, &m);
    VARIANT v;
    if (!d.Variant(&v, &store)) return;
    Encoder e(&m);
    e.Variant(v);
    // A by-reference variant does not own its target, so the target is encoded and left alone; a
    // plain one owns its content and is cleared.
    if (v.vt & VT_BYREF)
        e.ByrefValue(v);
    else
        VariantClear(&v);
}

void Array(const BYTE* p, size_t n) {
    if (n < 1) return;
    static const VARTYPE kTypes[] = {VT_I1,       VT_UI2,  VT_I4,      VT_R8,
                                     VT_CY,       VT_BSTR, VT_VARIANT, VT_UNKNOWN,
                                     VT_DISPATCH, VT_BOOL, VT_RECORD};
    // The first byte picks the element type expected of the array: 13 % 11 = 2 gives VT_I4.
    const VARTYPE vt = kTypes[p[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    FuzzMarshaler m;
    Decoder d(p + 1, n - 1, &m);
    SAFEARRAY* psa = nullptr;
    if (!d.SafeArray(&psa, vt) || !psa) return;
    Encoder e(&m);
    e.SafeArray(psa, vt);
    SafeArrayDestroy(psa);
}

// Gives a free function the static Stub member that the template below calls.
struct TypeInfoStub {
    static HRESULT Stub(IUnknown* itf, Decoder& d, Encoder& e) {
        return DispGetTypeInfoStub(itf, d, e);
    }
};

// The address passes through void*, so no base adjustment takes place: obj must already be the
// interface M expects, which is why a Dummy is cast to IDispatch first.
template <class M, class Obj>
void Stub(Obj& obj, const BYTE* p, size_t n) {
    FuzzMarshaler m;
    Decoder d(p, n, &m);
    Encoder e(&m);
    M::Stub(reinterpret_cast<IUnknown*>(static_cast<void*>(&obj)), d, e);
}

}  // namespace

IDispatch* NewFuzzObject() {
    return new Dummy;
}

int FuzzOne(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const BYTE* p = data + 1;
    const size_t n = size - 1;
    // For example, 26 % 16 = 10 selects the Invoke stub.
    switch (data[0] % 16) {
        case 0:
            Variant(p, n);
            break;
        case 1:
            Array(p, n);
            break;
        case 2:
            RoundTrip<OPCITEMDEF>(p, n);
            break;
        case 3:
            RoundTrip<OPCITEMRESULT>(p, n);
            break;
        case 4:
            RoundTrip<OPCITEMSTATE>(p, n);
            break;
        case 5:
            RoundTrip<OPCITEMATTRIBUTES>(p, n);
            break;
        case 6:
            RoundTrip<OPCSERVERSTATUS*>(p, n);
            break;
        case 7:
            RoundTrip<FORMATETC>(p, n);
            break;
        case 8:
            RoundTrip<STGMEDIUM>(p, n);
            break;
        case 9:
            RoundTrip<STATDATA>(p, n);
            break;
        case 10: {
            auto* d = new Dummy;
            Stub<DispInvoke>(*static_cast<IDispatch*>(d), p, n);
            // The creator's reference goes only after the stub has returned, as the stub works on
            // a bare pointer.
            d->Release();
            break;
        }
        case 11: {
            auto* d = new Dummy;
            Stub<DispGetIDsOfNames>(*static_cast<IDispatch*>(d), p, n);
            d->Release();
            break;
        }
        case 12: {
            FuzzSink s;
            Stub<TakeMethod>(s, p, n);
            break;
        }
        case 13: {
            FuzzSink s;
            Stub<GiveMethod>(s, p, n);
            break;
        }
        case 14: {
            // A peer's type description: type information is made of it and read back whole.
            Decoder d(p, n);
            com::TypeDescription description;
            if (!DecodeTypeDescription(d, &description)) break;
            ComPtr<ITypeInfo> info;
            com::TypeDescription again;
            // A description the decoder accepts must be usable: failing to build or describe it
            // aborts, and so does a changed function count. Other differences are not checked.
            if (FAILED(com::MakeTypeInfo(description, info.Put())) ||
                FAILED(com::DescribeTypeInfo(info.Get(), &again)) ||
                again.funcs.size() != description.funcs.size())
                std::abort();
            Encoder e;
            EncodeTypeDescription(e, again);
            break;
        }
        case 15: {
            auto* d = new Dummy;
            Stub<TypeInfoStub>(*static_cast<IDispatch*>(d), p, n);
            d->Release();
            break;
        }
    }
    return 0;
}

}  // namespace hv::rpc::fuzz
