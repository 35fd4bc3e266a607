/*
 * Converts text between Windows-1252, UTF-8 and UTF-16 for the Win32 calls and the hv helpers. The
 * two Win32 calls check their arguments, build the whole converted text in a string of their own
 * and leave it to CopyResult to measure or copy it, so a failed call writes nothing to the
 * caller's text buffer. The hv functions use the same character mapping and UTF-8 coders without
 * flags or error codes and put a replacement where a character cannot be converted. UTF-16 is the
 * hub: Windows-1252 to UTF-8 and back takes two steps through it.
 */
#include "platform/win/codepage.h"

#include <cstring>

#include "platform/win/sync.h"

namespace {

// Windows-1252 0x80-0x9F. The five bytes that the code page leaves undefined map to the C1
// controls of the same number, as Windows maps them.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool IsAnsiPage(UINT cp) {
    return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_WINDOWS_1252;
}

// Decodes UTF-8; false when an invalid sequence was met (it became U+FFFD).
bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out) {
    bool ok = true;
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out += char16_t(c);
            ++i;
            continue;
        }
        // len stays 0 for a byte that cannot start a sequence (a stray continuation byte, or
        // F8-FF). min is the smallest code point that needs this length; the check below uses it
        // to refuse overlong forms.
        int len = 0;
        char32_t cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        // The length is tested before the loop reads ahead, so a sequence cut off by the end of
        // the input is invalid and nothing past n is read. E2 82 AC builds 0x2, 0x82 and then
        // 0x20AC.
        bool good = len > 0 && i + size_t(len) <= n;
        for (int k = 1; good && k < len; ++k) {
            if ((s[i + size_t(k)] & 0xC0) != 0x80)
                good = false;
            else
                cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF and
        // surrogates coded as UTF-8.
        if (good && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
        if (!good) {
            // One replacement per bad lead byte; continuation bytes that follow go one by one.
            out += char16_t(0xFFFD);
            ok = false;
            ++i;
            continue;
        }
        // U+1F600 less 0x10000 is 0xF600: the upper ten bits give D83D, the lower ten DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += size_t(len);
    }
    return ok;
}

// Appends the UTF-8 form of s to out; false when a lone surrogate was replaced. Encoding goes on
// after it, so out is complete either way and the caller decides whether that is a failure.
bool EncodeUtf8(const char16_t* s, size_t n, std::string& out) {
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of i keeps the low
        // half from being read again as a lone surrogate.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate
            ok = false;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return ok;
}

// The units to convert. "AB" gives 3 with n = -1 but 2 with n = 2: a counted text gets no
// terminator added.
template <class C>
size_t Length(const C* s, int n) {
    if (n >= 0) return size_t(n);
    size_t len = 0;
    while (s[len]) ++len;
    return len + 1;  // the terminator is converted too
}

// Sizes here count units of C (bytes or UTF-16 units), not bytes; only the memcpy multiplies by
// sizeof(C).
template <class C, class S>
int CopyResult(const S& text, C* out, int outSize) {
    // The result is an int, so a longer text is refused before the cast could change its length.
    if (text.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int n = static_cast<int>(text.size());
    if (outSize == 0) return n;
    // All or nothing: a buffer one unit short gets no partial text.
    if (!out || outSize < n) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.data(), text.size() * sizeof(C));
    return n;
}

}  // namespace

UINT GetACP() {
    return CP_WINDOWS_1252;
}
UINT GetOEMCP() {
    return CP_WINDOWS_1252;
}

// Outside 80-9F byte and code unit have the same number, so only that block needs the table.
char16_t hv::AnsiCharToUtf16(unsigned char c) {
    return c >= 0x80 && c <= 0x9F ? kHigh[c - 0x80] : char16_t(c);
}

// The inverse of AnsiCharToUtf16: U+20AC at index 0 gives 0x80, U+0178 at index 31 gives 0x9F.
// Units 0080-009F pass only where the table holds them, so U+0081 gives 0x81 but U+0080 gives -1.
int hv::Utf16CharToAnsi(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    const size_t n = Length(s, cbMultiByte);
    std::u16string out;
    // Enough for both branches: no input byte yields more than one UTF-16 unit (four UTF-8 bytes
    // give two).
    out.reserve(n);
    if (IsAnsiPage(CodePage)) {
        for (size_t i = 0; i < n; ++i) out += hv::AnsiCharToUtf16(s[i]);
    } else if (CodePage == CP_UTF8) {
        if (dwFlags & ~MB_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (!DecodeUtf8(s, n, out) && (dwFlags & MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyResult(out, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t n = Length(lpWideCharStr, cchWideChar);
    std::string out;
    out.reserve(n);
    if (IsAnsiPage(CodePage)) {
        const char def = lpDefaultChar ? lpDefaultChar[0] : '?';
        bool used = false;
        for (size_t i = 0; i < n; ++i) {
            const char16_t c = lpWideCharStr[i];
            const int b = hv::Utf16CharToAnsi(c);
            if (b >= 0) {
                out += static_cast<char>(b);
                continue;
            }
            used = true;
            out += def;
            // A surrogate pair is one character and gets one default.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                lpWideCharStr[i + 1] <= 0xDFFF)
                ++i;
        }
        // Set before CopyResult, so a size query and a too small buffer report it as well.
        if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
    } else if (CodePage == CP_UTF8) {
        if (lpDefaultChar || lpUsedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (dwFlags & ~WC_ERR_INVALID_CHARS) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (!EncodeUtf8(lpWideCharStr, n, out) && (dwFlags & WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyResult(out, lpMultiByteStr, cbMultiByte);
}

std::u16string hv::ToUtf16(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    for (unsigned char c : ansi) out += AnsiCharToUtf16(c);
    return out;
}

std::string hv::FromUtf16(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size());
    // A surrogate pair gives one '?', not two: 'A' D83D DE00 'B' becomes "A?B".
    for (size_t i = 0; i < wide.size(); ++i) {
        const int b = Utf16CharToAnsi(wide[i]);
        out += b >= 0 ? static_cast<char>(b) : '?';
        if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
            wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            ++i;
    }
    return out;
}

std::u16string hv::Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out);
    return out;
}

std::string hv::Utf16ToUtf8(std::u16string_view wide) {
    std::string out;
    EncodeUtf8(wide.data(), wide.size(), out);
    return out;
}

std::string hv::AnsiToUtf8(std::string_view ansi) {
    return Utf16ToUtf8(ToUtf16(ansi));
}
// Invalid UTF-8 ends up as '?', since Windows-1252 has no byte for the U+FFFD it decodes to.
std::string hv::Utf8ToAnsi(std::string_view utf8) {
    return FromUtf16(Utf8ToUtf16(utf8));
}
