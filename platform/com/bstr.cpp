// Task memory and BSTR.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/win/codepage.h"

LPVOID CoTaskMemAlloc(SIZE_T cb) {
    return std::malloc(cb ? cb : 1);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}

// A BSTR is [4-byte byte length][text][2-byte null]; the pointer points at the text.
namespace {

constexpr size_t kPrefix = sizeof(std::uint32_t);
// Longer texts are refused (the length prefix is 32 bits and must leave room to allocate).
constexpr size_t kMaxBytes = std::numeric_limits<std::uint32_t>::max() - 16;

BSTR AllocBytes(const void* data, size_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    // Room for the terminator, and one more byte when the length is odd so that the
    // terminator stays a whole null code unit.
    auto* raw = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + 3));
    if (!raw) return nullptr;
    const auto len = static_cast<std::uint32_t>(bytes);
    std::memcpy(raw, &len, kPrefix);
    unsigned char* text = raw + kPrefix;
    if (data)
        std::memcpy(text, data, bytes);
    else
        std::memset(text, 0, bytes);
    text[bytes] = text[bytes + 1] = text[bytes + 2] = 0;
    return reinterpret_cast<BSTR>(text);
}

size_t WideLen(const OLECHAR* p) {
    size_t n = 0;
    while (p[n]) ++n;
    return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return AllocBytes(psz, WideLen(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    return AllocBytes(strIn, size_t(ui) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return AllocBytes(psz, len);
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    return SysReAllocStringLen(pbstr, psz, psz ? static_cast<UINT>(WideLen(psz)) : 0);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr) return FALSE;
    // psz may point into *pbstr: copy before freeing.
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(reinterpret_cast<unsigned char*>(bstrString) - kPrefix);
}

UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    std::uint32_t len;
    std::memcpy(&len, reinterpret_cast<unsigned char*>(bstr) - kPrefix, kPrefix);
    return len;
}

UINT SysStringLen(BSTR pbstr) {
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}

// ---- hv::Bstr ----
namespace hv {

Bstr::Bstr(std::string_view ansi) {
    std::u16string w = ToUtf16(ansi);
    b_ = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

Bstr::Bstr(std::u16string_view wide)
    : b_(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()))) {}

Bstr::Bstr(const Bstr& o) : b_(o.Copy()) {}

Bstr& Bstr::operator=(const Bstr& o) {
    if (this != &o) Attach(o.Copy());
    return *this;
}

Bstr& Bstr::operator=(Bstr&& o) noexcept {
    if (this != &o) Attach(o.Detach());
    return *this;
}

BSTR Bstr::Copy() const {
    if (!b_) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b_), SysStringByteLen(b_));
}

std::string Bstr::ToString() const {
    return FromUtf16(View());
}

}  // namespace hv
