/*
 * Reads single INI keys, splits text into tokens, copies files found in a folder list, and does
 * bounded edits of C strings and CHLVString texts. The INI reader leaves the work to the system on
 * platform 2 and otherwise scans the file itself. The tokenizer carries its state from call to
 * call: NextToken reads from the cursor, fills the one token buffer and moves the cursor on, so a
 * returned pointer keeps its text only until the next call. CopyFileFromSearchPath walks its list
 * with that tokenizer.
 */
#include "servers/common/text_utils.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "servers/common/app_utils.h"

namespace {

bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int CompareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int ca = static_cast<unsigned char>(hv::AnsiToLower(a[i]));
        const int cb = static_cast<unsigned char>(hv::AnsiToLower(b[i]));
        // When both texts end together this returns 0, so neither is read past its terminator even
        // if n is larger.
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

DWORD CopyOut(const char* text, LPSTR out, DWORD size) {
    if (!out || size == 0) return 0;
    size_t n = text ? std::strlen(text) : 0;
    // size counts the terminator: with size 4, "hello" is cut to "hel" and 3 is returned.
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Reads one line of at most maxLen characters (without its line end) into line; a longer line
// is read to its end and reported as over-long. False at the end of the file.
bool ReadLine(std::FILE* f, std::string& line, size_t maxLen, bool& overLong) {
    line.clear();
    overLong = false;
    int c;
    // An empty line still returns true through this flag; only the end of the file returns false.
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < maxLen)
            line.push_back(static_cast<char>(c));
        else
            overLong = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

}  // namespace

DWORD ReadIniString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR out, DWORD size,
                    LPCSTR path) {
    if (GetOSPlatformId() == 2)
        return GetPrivateProfileStringA(section, key, defaultText ? defaultText : "", out, size,
                                        path);
    return ReadIniStringDirect(section, key, defaultText, out, size, path);
}

DWORD ReadIniStringDirect(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR out, DWORD size,
                          LPCSTR path) {
    constexpr size_t kMaxLine = 499;
    if (!section || !key || !path) return CopyOut(defaultText, out, size);
    std::FILE* f = std::fopen(static_cast<const char*>(hv::ResolvePathNoCase(path).c_str()), "r");
    if (!f) return CopyOut(defaultText, out, size);

    const std::string header = "[" + std::string(section) + "]";
    const size_t keyLen = std::strlen(key);
    std::string line;
    bool overLong = false, inSection = false;
    while (ReadLine(f, line, kMaxLine, overLong)) {
        if (overLong) continue;  // outside the format: it matches nothing
        if (!line.empty() && line[0] == '[') {
            // Comparing just the header's length lets text follow the bracket: "[Main] x" opens
            // section Main, while "[Main2]" does not, because the "]" is compared too.
            inSection = line.size() >= header.size() &&
                        CompareNoCaseN(line.c_str(), header.c_str(), header.size()) == 0;
            continue;
        }
        if (!inSection || line.empty() || line[0] == ';') continue;
        if (line.size() <= keyLen || CompareNoCaseN(line.c_str(), key, keyLen) != 0) continue;
        // The key must end here, or key "Port" would also take the line "PortName=5".
        if (line[keyLen] != ' ' && line[keyLen] != '=') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // For "Port = =5" this steps over the blank and the second "=" and leaves "5"; blanks at
        // the end of the value are kept.
        size_t v = eq + 1;
        while (v < line.size() && (line[v] == '=' || line[v] == ' ')) ++v;
        std::fclose(f);
        return CopyOut(line.c_str() + v, out, size);
    }
    std::fclose(f);
    return CopyOut(defaultText, out, size);
}

// ---- tokenizer ----

char* CTextTokenizer::NextToken() {
    m_pTokenStart = m_pCursor;
    int n = 0;
    const char* p = m_pCursor ? m_pCursor : "";
    while (IsSpace(static_cast<unsigned char>(*p))) ++p;

    if (*p == '"') {
        // Quoted: escapes \t, \n and \<char>; ends after a closing quote that is not escaped.
        m_szToken[n++] = *p++;
        // The quotes stay in the token, so a quoted empty text differs from the empty token at the
        // end of the text. A quoted text too long for the buffer is cut here, and its rest is read
        // as the next token.
        while (*p && n < kTokenSize - 2) {
            if (*p == '\\' && p[1]) {
                const char e = p[1];
                m_szToken[n++] = e == 't' ? '\t' : e == 'n' ? '\n' : e;
                p += 2;
                continue;
            }
            if (*p == '\\') {  // a backslash at the very end is dropped
                ++p;
                continue;
            }
            const char c = *p++;
            m_szToken[n++] = c;
            if (c == '"') break;
        }
    } else if (*p) {
        const bool number = (*p >= '0' && *p <= '9') || *p == '.';
        const bool delimiter = m_pszDelimiters && std::strchr(m_pszDelimiters, *p);
        m_szToken[n++] = *p++;
        if (!delimiter) {
            while (*p && n < kTokenSize - 1) {
                if (m_bBlankEndsToken && IsSpace(static_cast<unsigned char>(*p))) break;
                // A sign after the exponent letter belongs to a number: with "-" as a delimiter,
                // "1e-5" stays one token, while "a-5" gives "a", "-" and "5".
                const bool exponentSign =
                    number && (*p == '+' || *p == '-') && (p[-1] == 'e' || p[-1] == 'E');
                if (!exponentSign && m_pszDelimiters && std::strchr(m_pszDelimiters, *p)) break;
                m_szToken[n++] = *p++;
            }
        }
    }
    m_szToken[n] = '\0';
    while (IsSpace(static_cast<unsigned char>(*p))) ++p;
    if (m_pCursor) m_pCursor = p;
    return m_szToken;
}

void CTextTokenizer::NextTokenCopy(char* out) {
    const char* t = NextToken();
    if (out) SafeStrCopy(out, t, kTokenSize);
}

char* CTextTokenizer::NextTokenUnquoted(BOOL* pEmpty) {
    char* t = NextToken();
    const size_t n = std::strlen(t);
    // A lone quote is a single character and stays as it is. An empty quoted text sets *pEmpty
    // just as the end of the text does.
    if (n >= 2 && (t[0] == '"' || t[0] == '\'') && t[n - 1] == t[0]) {
        std::memmove(t, t + 1, n - 2);
        t[n - 2] = '\0';
    }
    if (pEmpty) *pEmpty = t[0] == '\0';
    return t;
}

void CTextTokenizer::NextTokenUnquotedCopy(char* out, BOOL* pEmpty) {
    const char* t = NextTokenUnquoted(pEmpty);
    if (out) SafeStrCopy(out, t, kTokenSize);
}

// ---- files ----

BOOL CopyFileFromSearchPath(LPCSTR folders, LPCSTR fileName, LPCSTR dest, BOOL failIfExists) {
    if (!folders || !fileName || !dest || !*fileName) return FALSE;
    CTextTokenizer tok;
    tok.m_pCursor = folders;
    tok.m_pszDelimiters = ";";
    tok.m_bBlankEndsToken = FALSE;
    for (;;) {
        const char* folder = tok.NextToken();
        // Each ";" comes back as a token of its own, so an empty token can only mean the end of
        // the list.
        if (!*folder) return FALSE;
        if (std::strcmp(folder, ";") == 0) continue;
        const auto dir = hv::ResolvePathNoCase(folder);
        const auto found = hv::FindFileNoCase(dir, fileName);
        if (found && CopyFileA(found->c_str(), dest, failIfExists)) return TRUE;
    }
}

// ---- texts ----

CHLVString AddBackslash(const CHLVString& text) {
    CHLVString s(text);
    const int n = s.GetLength();
    // An empty text stays empty, so it does not turn into the root "/".
    if (n > 0 && s[n - 1] != '/' && s[n - 1] != '\\') s += '/';
    return s;
}

CHLVString RemoveBackslash(const CHLVString& text) {
    const int n = text.GetLength();
    if (n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\')) return text.Left(n - 1);
    return CHLVString(text);
}

BOOL FirstWord(const CHLVString& text, CHLVString& result) {
    CHLVString s(text);
    s.TrimLeft();
    if (s.IsEmpty()) return FALSE;
    const int blank = s.Find(' ');
    result = blank < 0 ? s : s.Left(blank);
    return TRUE;
}

BOOL CharGap(const char* text, char first, char second, int& gap) {
    if (!text) return FALSE;
    const char* a = std::strchr(text, first);
    const char* b = std::strchr(text, second);
    if (!a || !b || !first || !second) return FALSE;
    // In "a(bc)d" the brackets stand at 1 and 4, which gives a gap of 2. With the second character
    // in front of the first, gap is set to a negative number and the result is FALSE.
    gap = static_cast<int>(b - a) - 1;
    return gap >= 0;
}

void LowerCaseInPlace(char* text) {
    if (!text) return;
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + ('a' - 'A'));
}

void UpperCaseInPlace(char* text) {
    if (!text) return;
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - ('a' - 'A'));
}

char* SafeStrCopy(char* dest, const char* src, size_t size) {
    if (!dest || !src || size == 0) return nullptr;
    // At most size bytes of src are looked at; n equal to size means that no terminator was found
    // there and the text has to be cut.
    const size_t n = ::strnlen(src, size);
    if (n < size) {
        std::memcpy(dest, src, n + 1);
    } else {
        std::memcpy(dest, src, size - 1);
        dest[size - 1] = '\0';
    }
    return dest;
}

char* CopyTextGrow(char** pDest, const char* src, size_t size, BOOL grow) {
    if (!pDest || !src) return nullptr;
    const size_t n = std::strlen(src);
    if (*pDest && (n < size || !grow)) return SafeStrCopy(*pDest, src, size);
    if (!grow) return nullptr;
    // The new buffer is filled before the old one is deleted, so src may point into the old
    // buffer, and a throwing new leaves *pDest as it was. The caller's own size is not updated:
    // the new capacity is the length of src plus 1.
    char* fresh = new char[n + 1];
    std::memcpy(fresh, src, n + 1);
    delete[] * pDest;
    *pDest = fresh;
    return fresh;
}

HRESULT GetSafeArrayCount(SAFEARRAY* psa, UINT dim, LONG* pCount) {
    if (!psa || !pCount) return E_INVALIDARG;
    LONG lb = 0, ub = 0;
    // dim counts from 1 and both bounds are inclusive: 0 and 4 give 5, and an empty dimension with
    // 0 and -1 gives 0.
    HRESULT hr = SafeArrayGetLBound(psa, dim, &lb);
    if (FAILED(hr)) return hr;
    hr = SafeArrayGetUBound(psa, dim, &ub);
    if (FAILED(hr)) return hr;
    *pCount = ub - lb + 1;
    return S_OK;
}

BOOL IsCodeInList(WORD code) {
    return code == 20 || code == 36 || code == 68 || code == 192 || code == 216;
}

BOOL IsCodeInRanges(LONG code) {
    return code == 9 || code == 10 || code == 11 || code > 13;
}
