// GUID text, ProgIDs and fresh GUIDs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/com/com.h"
#include "platform/com/guid.h"
#include "platform/com/regread.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"

namespace hv::com {

// Written digit by digit: every activation names its class's key and socket with it, and a
// formatted print of eleven numbers costs some 5000 instructions.
std::string GuidToString(REFGUID g) {
    // put fills each field from its last digit backwards, taking the low four bits and shifting,
    // so short values get leading zeros: Data1 = 0x1A with 8 digits gives "0000001A".
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The string starts as 38 dashes, and the writes below skip positions 9, 14, 19 and 24, so the
    // separators need no code of their own.
    std::string out(38, '-');
    auto put = [&](size_t at, unsigned long long v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v >>= 4) out[at + size_t(i)] = kHex[v & 0xF];
    };
    out.front() = '{';
    out.back() = '}';
    put(1, g.Data1, 8);
    put(10, g.Data2, 4);
    put(15, g.Data3, 4);
    put(20, g.Data4[0], 2);
    put(22, g.Data4[1], 2);
    // The last six bytes start at 25, past the dash at 24: i = 2 lands at 25 and i = 7 at 35, just
    // before the closing brace at 37.
    for (int i = 2; i < 8; ++i) put(25 + size_t(i - 2) * 2, g.Data4[i], 2);
    return out;
}

bool ParseGuid(std::string_view t, GUID* guid) {
    // The fixed length of 38 is checked first, so every index used below is in range.
    if (!guid || t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    auto hex = [&](size_t pos, size_t n, unsigned long long* v) {
        *v = 0;
        // Each digit shifts the value by one hexadecimal place: "1F" gives 1, then 1 * 16 + 15 =
        // 31.
        for (size_t i = pos; i < pos + n; ++i) {
            const char c = t[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            *v = *v * 16 + static_cast<unsigned>(d);
        }
        return true;
    };
    if (t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-') return false;
    unsigned long long a, b, c, v;
    if (!hex(1, 8, &a) || !hex(10, 4, &b) || !hex(15, 4, &c)) return false;
    // The result is built in a local, so a bad digit later on leaves the caller's GUID as it was.
    GUID g{static_cast<DWORD>(a), static_cast<WORD>(b), static_cast<WORD>(c), {}};
    // Start of each Data4 byte's two digits; the step from 22 to 25 jumps over the dash at 24.
    static constexpr size_t kPos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!hex(kPos[i], 2, &v)) return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    *guid = g;
    return true;
}

}  // namespace hv::com

namespace {

// The text must be non-null and end with a zero, since its length is found by scanning. Callers
// test for null first.
std::string Narrow(LPCOLESTR s) {
    std::u16string_view v(s);
    return hv::FromUtf16(v);
}

// Copies text into a CoTaskMemAlloc block that the receiver frees with CoTaskMemFree. Null means
// the allocation failed, which callers turn into E_OUTOFMEMORY.
LPOLESTR TaskString(const std::string& ansi) {
    std::u16string w = hv::ToUtf16(ansi);
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
    if (!p) return nullptr;
    // copy writes no terminator, hence the extra unit allocated and the zero stored after it.
    w.copy(p, w.size());
    p[w.size()] = 0;
    return p;
}

}  // namespace

// The count includes the terminator: cchMax must be at least 39, and 39 is returned. A null or
// smaller buffer gets 0 and is not written to.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    const std::string s = hv::com::GuidToString(rguid);
    if (!lpsz || cchMax < static_cast<int>(s.size()) + 1) return 0;
    for (size_t i = 0; i < s.size(); ++i) lpsz[i] = static_cast<OLECHAR>(s[i]);
    lpsz[s.size()] = 0;
    return static_cast<int>(s.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = TaskString(hv::com::GuidToString(rclsid));
    return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) {
    return StringFromCLSID(rclsid, lplpsz);
}

// Null text means IID_NULL, but empty text fails in ParseGuid with E_INVALIDARG, unlike in
// CLSIDFromString. A failed parse leaves *lpiid unchanged.
HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) {
    if (!lpiid) return E_INVALIDARG;
    if (!lpsz) {
        *lpiid = IID_NULL;
        return S_OK;
    }
    return hv::com::ParseGuid(Narrow(lpsz), lpiid) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz || !*lpsz) {
        *pclsid = CLSID_NULL;
        return S_OK;
    }
    // An opening brace commits the text to being a GUID: if it is malformed, the answer is
    // CO_E_CLASSSTRING and no ProgID of that name is looked up.
    if (lpsz[0] == u'{') {
        if (hv::com::ParseGuid(Narrow(lpsz), pclsid)) return S_OK;
        *pclsid = CLSID_NULL;
        return CO_E_CLASSSTRING;
    }
    return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = CLSID_NULL;
    std::string progId = Narrow(lpszProgID);
    // A version-independent ProgID answers with its own CLSID, else through CurVer (a few
    // steps at most, so that a loop of CurVer keys ends).
    for (int step = 0; step < 4 && !progId.empty(); ++step) {
        std::string text;
        // For "App" without a CLSID key but with CurVer "App.2", the next round reads
        // "App.2\CLSID". A CLSID value that is found but malformed ends the search at once, with
        // *lpclsid still CLSID_NULL.
        if (hv::com::detail::ReadDefaultValue(HKEY_CLASSES_ROOT, progId + "\\CLSID", &text) ==
            ERROR_SUCCESS) {
            return hv::com::ParseGuid(text, lpclsid) ? S_OK : CO_E_CLASSSTRING;
        }
        std::string next;
        if (hv::com::detail::ReadDefaultValue(HKEY_CLASSES_ROOT, progId + "\\CurVer", &next) !=
                ERROR_SUCCESS ||
            next == progId)
            break;
        progId = next;
    }
    return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    std::string progId;
    const std::string key = "CLSID\\" + hv::com::GuidToString(clsid);
    // An empty ProgID value counts as none, so success always comes with non-empty registry text.
    if (hv::com::detail::ReadDefaultValue(HKEY_CLASSES_ROOT, key + "\\ProgID", &progId) !=
            ERROR_SUCCESS ||
        progId.empty())
        return REGDB_E_CLASSNOTREG;
    *lplpszProgID = TaskString(progId);
    return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}

HRESULT CoCreateGuid(GUID* pguid) {
    if (!pguid) return E_INVALIDARG;
    BYTE b[16];
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    size_t got = 0;
    // read may return fewer bytes than asked for or be interrupted by a signal, so the loop goes
    // on until all 16 are there. End of file or another error leaves it early.
    while (got < sizeof b) {
        const ssize_t n = ::read(fd, b + got, sizeof b - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // A partly filled buffer is refused before *pguid is touched.
    if (got != sizeof b) return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    // Version 4 (random), variant 10xx, in the byte order of the text form.
    b[6] = static_cast<BYTE>((b[6] & 0x0F) | 0x40);
    // Keeps the low six bits and forces the top two to 10: 0xFF becomes 0xBF.
    b[8] = static_cast<BYTE>((b[8] & 0x3F) | 0x80);
    // Bytes are joined high byte first, so b[6] leads Data3 and its 4 is the first digit of the
    // third group. The DWORD casts keep a top bit in b[0] from being shifted into the sign of an
    // int.
    pguid->Data1 = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
    pguid->Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
    pguid->Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
    std::memcpy(pguid->Data4, b + 8, 8);
    return S_OK;
}

HRESULT CoFileTimeNow(FILETIME* lpFileTime) {
    if (!lpFileTime) return E_INVALIDARG;
    GetSystemTimeAsFileTime(lpFileTime);
    return S_OK;
}
