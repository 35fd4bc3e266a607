// The wire format of calls between processes: little-endian fixed-width numbers, counted
// UTF-16 strings, GUIDs, FILETIMEs and the OLE Automation types (BSTR, VARIANT, SAFEARRAY).
// Nothing read from the wire is trusted: every count is checked against the bytes that remain
// and against hard limits before anything is allocated, and nesting is bounded.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/rpc/export.h"

namespace hv::rpc {

// Hard limits of one frame. A frame beyond them closes the connection that sent it.
inline constexpr size_t kMaxFrameBytes = 32u * 1024u * 1024u;
inline constexpr int kMaxNesting = 16;    // VARIANTs inside arrays inside VARIANTs ...
inline constexpr UINT kMaxArrayDims = 8;  // SAFEARRAY dimensions
inline constexpr ULONG kMaxArrayElements = 1u << 22;
static_assert(sizeof(GUID) == 16, "a GUID crosses as its 16 bytes");

// Interface pointers cross as object references; the connection that carries the frame does
// the marshaling. Without one, an interface pointer cannot be encoded (DISP_E_BADVARTYPE).
class HV_RPC_EXPORT ObjectMarshaler {
public:
    // Writes a reference to p (which is an interface of type iid, or null).
    virtual HRESULT MarshalInterface(class Encoder& enc, IUnknown* p, REFIID iid) = 0;
    // Reads the rest of a non-null reference (kind is its first byte, already read) and
    // returns an AddRef'ed pointer of type iid in *ppv.
    virtual HRESULT UnmarshalInterface(class Decoder& dec, BYTE kind, REFIID iid, void** ppv) = 0;

protected:
    ~ObjectMarshaler() = default;
};

class HV_RPC_EXPORT Encoder {
public:
    explicit Encoder(ObjectMarshaler* m = nullptr) : marshaler_(m) {}

    void U8(BYTE v) { buf_.push_back(v); }
    void U16(WORD v) { Raw(&v, 2); }
    void U32(DWORD v) { Raw(&v, 4); }
    void U64(ULONGLONG v) { Raw(&v, 8); }
    void I16(SHORT v) { Raw(&v, 2); }
    void I32(LONG v) { Raw(&v, 4); }
    void I64(LONGLONG v) { Raw(&v, 8); }
    void F32(FLOAT v) { Raw(&v, 4); }
    void F64(DOUBLE v) { Raw(&v, 8); }
    // Data1, Data2, Data3, Data4 in turn: the struct's own bytes, as it has no padding.
    void Guid(const GUID& g) { Raw(&g, sizeof g); }
    void FileTime(const FILETIME& ft) {
        U32(ft.dwLowDateTime);
        U32(ft.dwHighDateTime);
    }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const BYTE*>(p);
        if (borrow_ && n >= kBorrowMin && spans_.size() < kMaxBorrowed) {
            spans_.push_back({buf_.size(), b, n});
            borrowed_ += n;
            return;
        }
        buf_.insert(buf_.end(), b, b + n);
    }
    // A nullable counted string: UINT32 count of UTF-16 units (kNullString for null), units.
    void WStr(const OLECHAR* s);
    void WStr(const OLECHAR* s, size_t n);
    void Bstr(BSTR s);
    void Variant(const VARIANT& v);
    void SafeArray(const SAFEARRAY* psa, VARTYPE vt);
    void Interface(IUnknown* p, REFIID iid);
    // Writes the value a VT_BYREF VARIANT points at, typed by its vt (without the BYREF bit).
    void ByrefValue(const VARIANT& v);

    // The first failure sticks; encoding goes on harmlessly and the frame is not sent.
    void Fail(HRESULT hr) {
        if (SUCCEEDED(hr_)) hr_ = hr;
    }
    HRESULT status() const { return hr_; }
    bool ok() const { return SUCCEEDED(hr_); }

    // Large spans (strings, arrays of numbers) may stay where they are instead of being
    // copied in: the frame then points at them and goes out in a gathered send. What they
    // point at must live until the frame is sent or Settle() runs.
    void AllowBorrowing(bool on) { borrow_ = on; }
    // What borrowed spans point at is about to go: the hook given to OnSettle runs (it sends
    // the frame, which is gone afterwards); without one the spans are copied in.
    void OnSettle(std::function<void(Encoder&)> hook) { settle_ = std::move(hook); }
    void Settle();
    // Copies borrowed spans in, so that buffer() holds the whole encoding.
    void Flatten();
    // Cuts the encoding back to its first n bytes.
    void Truncate(size_t n);
    bool borrows() const { return !spans_.empty(); }
    // The encoding in order, as (pointer, bytes) pieces for a gathered send.
    template <class F>
    void ForEachPiece(F&& f) const {
        size_t at = 0;
        for (const Span& s : spans_) {
            if (s.at > at) f(buf_.data() + at, s.at - at);
            f(s.p, s.n);
            at = s.at;
        }
        if (buf_.size() > at) f(buf_.data() + at, buf_.size() - at);
    }
    // Spans shorter than this are copied (a piece of a send costs about as much); more than
    // kMaxBorrowed spans in one encoding are copied too.
    static constexpr size_t kBorrowMin = 2048;
    static constexpr size_t kMaxBorrowed = 32;

    // The encoded bytes (all of them unless borrows()).
    std::vector<BYTE>& buffer() { return buf_; }
    size_t size() const { return buf_.size() + borrowed_; }
    // at lies in the head written before any borrowed span.
    void Patch32(size_t at, DWORD v) { std::memcpy(buf_.data() + at, &v, 4); }
    ObjectMarshaler* marshaler() const { return marshaler_; }
    // Objects whose reference this encoding handed out (undone when the frame is not sent).
    std::vector<ULONGLONG> marshaled;

private:
    void Scalar(VARTYPE vt, const void* p);
    void VariantAt(const VARIANT& v, int depth);
    void SafeArrayAt(const SAFEARRAY* psa, VARTYPE vt, int depth);

    struct Span {
        size_t at;  // where in buf_ the span's bytes belong
        const BYTE* p;
        size_t n;
    };

    std::vector<BYTE> buf_;
    ObjectMarshaler* marshaler_;
    HRESULT hr_ = S_OK;
    bool borrow_ = false;
    std::vector<Span> spans_;
    size_t borrowed_ = 0;  // bytes of spans_
    std::function<void(Encoder&)> settle_;
};

inline constexpr DWORD kNullString = 0xFFFFFFFFu;

// Keeps the values that VT_BYREF arguments point at while a call runs on the receiving side.
class HV_RPC_EXPORT ByrefStore {
public:
    ByrefStore() = default;
    ByrefStore(const ByrefStore&) = delete;
    ByrefStore& operator=(const ByrefStore&) = delete;
    ~ByrefStore();
    VARIANT* New();
    size_t size() const { return slots_.size(); }

private:
    std::deque<VARIANT> slots_;
};

class HV_RPC_EXPORT Decoder {
public:
    Decoder(const BYTE* p, size_t n, ObjectMarshaler* m = nullptr)
        : p_(p), end_(p + n), marshaler_(m) {}

    // Every call reads these several times: inline, so a read of known size is a move.
    BYTE U8() { return Fixed<BYTE>(); }
    WORD U16() { return Fixed<WORD>(); }
    DWORD U32() { return Fixed<DWORD>(); }
    ULONGLONG U64() { return Fixed<ULONGLONG>(); }
    SHORT I16() { return static_cast<SHORT>(U16()); }
    LONG I32() { return static_cast<LONG>(U32()); }
    LONGLONG I64() { return static_cast<LONGLONG>(U64()); }
    FLOAT F32() { return Fixed<FLOAT>(); }
    DOUBLE F64() { return Fixed<DOUBLE>(); }
    // Written as Encoder::Guid writes it; a short read gives GUID_NULL.
    GUID Guid() { return Fixed<GUID>(); }
    FILETIME FileTime();
    bool Raw(void* out, size_t n) {
        if (!Need(n)) {
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }

    // A nullable string. *isNull tells null from empty.
    bool WStr(std::u16string* out, bool* isNull);
    // A string into CoTaskMemAlloc memory (the caller frees), null stays null.
    bool CoTaskWStr(LPWSTR* out);
    bool Bstr(BSTR* out);
    // Reads a VARIANT. A VT_BYREF value needs a store for what it points at; without one it
    // is refused. On failure *out is VT_EMPTY and nothing leaks.
    bool Variant(VARIANT* out, ByrefStore* byref = nullptr);
    bool SafeArray(SAFEARRAY** out, VARTYPE vt);
    bool Interface(REFIID iid, void** ppv);
    // Reads a value for an existing VT_BYREF VARIANT written by Encoder::ByrefValue and
    // stores it where the VARIANT points, freeing what was there.
    bool ByrefValueInto(const VARIANT& target);

    // Marks the frame malformed; every later read fails.
    void Fail(HRESULT hr = RPC_E_INVALID_DATA) {
        if (SUCCEEDED(hr_)) hr_ = hr;
        p_ = end_;
    }
    bool ok() const { return SUCCEEDED(hr_); }
    HRESULT status() const { return hr_; }
    size_t remaining() const { return static_cast<size_t>(end_ - p_); }
    bool AtEnd() const { return p_ == end_; }
    // A count of elements of at least minBytes each, checked against what remains.
    bool Count(DWORD* n, size_t minBytes, DWORD limit = kMaxArrayElements);
    ObjectMarshaler* marshaler() const { return marshaler_; }

private:
    bool Need(size_t n) {
        if (remaining() >= n) return true;
        Fail();
        return false;
    }
    template <class T>
    T Fixed() {
        T v;
        Raw(&v, sizeof v);
        return v;
    }
    bool Scalar(VARTYPE vt, void* p);
    bool VariantAt(VARIANT* out, ByrefStore* byref, int depth);
    bool SafeArrayAt(SAFEARRAY** out, VARTYPE vt, int depth);

    const BYTE* p_;
    const BYTE* end_;
    ObjectMarshaler* marshaler_;
    HRESULT hr_ = S_OK;
};

// Size in bytes of one element of a SAFEARRAY of type vt on this platform, 0 when the type
// cannot cross.
HV_RPC_EXPORT size_t ElementSize(VARTYPE vt);

}  // namespace hv::rpc
