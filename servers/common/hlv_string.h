// CHLVString: the 8-bit text type of the common library (Windows-1252 here). Buffers are
// reference-counted and copied on write; a buffer that a constructor leaves behind is locked
// (count -1) and never shared, so a string copied for another thread never shares with its
// source. Text is always zero-terminated; it may hold zero bytes (after an archive read).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/common/archive.h"

// The header in front of the characters.
struct CHLVStringData {
    LONG nRefs;         // 1 and up: strings sharing it; -1: locked
    LONG nDataLength;   // bytes of text, without the terminator
    LONG nAllocLength;  // bytes of text the buffer holds, without the terminator
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

class CHLVString {
public:
    CHLVString();
    CHLVString(const CHLVString& src);
    // Takes the source's buffer as it is (locked or not); the source is left empty.
    CHLVString(CHLVString&& src) noexcept;
    // A non-null pointer below 0x10000 is a string-resource id (see LoadString).
    CHLVString(const char* psz);
    CHLVString(const unsigned char* psz);
    CHLVString(const char* pch, int nLength);
    CHLVString(char ch, int nRepeat = 1);
    CHLVString(const WCHAR* pwsz);
    CHLVString(const WCHAR* pwch, int nLength);
    ~CHLVString();

    const CHLVString& operator=(const CHLVString& src);
    const CHLVString& operator=(const char* psz);
    const CHLVString& operator=(const unsigned char* psz);
    const CHLVString& operator=(char ch);
    const CHLVString& operator=(const WCHAR* pwsz);

    const CHLVString& operator+=(const CHLVString& s);
    const CHLVString& operator+=(char ch);
    const CHLVString& operator+=(const char* psz);

    friend CHLVString operator+(const CHLVString& a, const CHLVString& b);
    friend CHLVString operator+(const CHLVString& a, char ch);
    friend CHLVString operator+(char ch, const CHLVString& b);
    friend CHLVString operator+(const CHLVString& a, const char* psz);
    friend CHLVString operator+(const char* psz, const CHLVString& b);

    int GetLength() const { return GetData()->nDataLength; }
    int GetAllocLength() const { return GetData()->nAllocLength; }
    bool IsEmpty() const { return GetData()->nDataLength == 0; }
    operator const char*() const { return m_pchData; }
    // Out-of-range indexes read as 0 and SetAt ignores them.
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);
    void Empty();

    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;
    int Collate(const char* psz) const;
    int CollateNoCase(const char* psz) const;

    CHLVString Left(int nCount) const;
    CHLVString Right(int nCount) const;
    CHLVString Mid(int nFirst, int nCount) const;
    CHLVString Mid(int nFirst) const;
    CHLVString SpanIncluding(const char* pszCharSet) const;
    CHLVString SpanExcluding(const char* pszCharSet) const;

    int Find(char ch) const { return Find(ch, 0); }
    int Find(char ch, int nStart) const;
    int Find(const char* pszSub) const { return Find(pszSub, 0); }
    int Find(const char* pszSub, int nStart) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* pszCharSet) const;

    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    void AnsiToOem();
    void OemToAnsi();
    int Replace(char chOld, char chNew);
    int Replace(const char* pszOld, const char* pszNew);
    int Remove(char ch);
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, const char* psz);
    int Delete(int nIndex, int nCount = 1);
    void TrimLeft();
    void TrimLeft(char chTarget);
    void TrimLeft(const char* pszTargets);
    void TrimRight();
    void TrimRight(char chTarget);
    void TrimRight(const char* pszTargets);

    char* GetBuffer(int nMinBufLength);
    char* GetBufferSetLength(int nNewLength);
    // Lengths above the allocated length are cut to it.
    void ReleaseBuffer(int nNewLength = -1);
    void FreeExtra();
    char* LockBuffer();
    // Unlocks a locked buffer (count -1 becomes 1); a shared buffer keeps its count.
    void UnlockBuffer();

    // printf rules of the Windows C library: %C and %S take wide (UTF-16) arguments, the size
    // prefixes I64, I32, I, l (32 bits), ll, h, hh, z are known, %n writes nothing.
    void Format(const char* pszFormat, ...);
    void Format(UINT nFormatID, ...);
    void FormatV(const char* pszFormat, va_list args);
    // Message-formatter rules: %1..%99 with an optional !printf spec! (default !s!), %n line
    // feed, %0 end, %% %. %! %space literal. Throws CMemoryException when nothing comes out.
    void FormatMessage(const char* pszFormat, ...);
    void FormatMessage(UINT nFormatID, ...);

    BOOL LoadString(UINT nID);

    BSTR AllocSysString() const;
    BSTR SetSysString(BSTR* pbstr) const;

    // Comparisons, all through Compare.
    friend bool operator==(const CHLVString& a, const CHLVString& b) { return a.Compare(b) == 0; }
    friend bool operator==(const CHLVString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const char* a, const CHLVString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CHLVString& a, const CHLVString& b) { return a.Compare(b) != 0; }
    friend bool operator!=(const CHLVString& a, const char* b) { return a.Compare(b) != 0; }
    friend bool operator!=(const char* a, const CHLVString& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CHLVString& a, const CHLVString& b) { return a.Compare(b) < 0; }
    friend bool operator<(const CHLVString& a, const char* b) { return a.Compare(b) < 0; }
    friend bool operator<(const char* a, const CHLVString& b) { return b.Compare(a) > 0; }
    friend bool operator>(const CHLVString& a, const CHLVString& b) { return a.Compare(b) > 0; }
    friend bool operator>(const CHLVString& a, const char* b) { return a.Compare(b) > 0; }
    friend bool operator>(const char* a, const CHLVString& b) { return b.Compare(a) < 0; }
    friend bool operator<=(const CHLVString& a, const CHLVString& b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const CHLVString& a, const char* b) { return a.Compare(b) <= 0; }
    friend bool operator<=(const char* a, const CHLVString& b) { return b.Compare(a) >= 0; }
    friend bool operator>=(const CHLVString& a, const CHLVString& b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const CHLVString& a, const char* b) { return a.Compare(b) >= 0; }
    friend bool operator>=(const char* a, const CHLVString& b) { return b.Compare(a) <= 0; }

    // The header, for callers that check sharing (tests, diagnostics).
    CHLVStringData* GetData() const { return reinterpret_cast<CHLVStringData*>(m_pchData) - 1; }

    friend CArchive& operator<<(CArchive& ar, const CHLVString& s);
    friend CArchive& operator>>(CArchive& ar, CHLVString& s);

private:
    struct ConcatTag {};
    // The one constructor that leaves its buffer unlocked: the result of operator+.
    CHLVString(ConcatTag, const char* p1, int n1, const char* p2, int n2);

    void Init();
    bool IsNil() const;
    void AllocBuffer(int nLen);
    void Release();
    void LockIfConstructed();
    void AssignCopy(int nSrcLen, const char* pszSrc);
    void ConcatInPlace(int nSrcLen, const char* pszSrc);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int nLen);
    void ReadArchiveBytes(CArchive& ar, ULONGLONG nBytes, bool wide);

    char* m_pchData;
};

namespace hv {

// The string resources of the running program: "LoadString" asks this function. A program
// that has string resources installs one at start-up; without one every resource is missing.
using StringResourceLoader = bool (*)(UINT id, CHLVString& text);
void SetStringResourceLoader(StringResourceLoader loader);

// Windows-1252 case mapping of one byte (letters of the upper half included).
char AnsiToUpper(char c);
char AnsiToLower(char c);

// Formats with the rules of CHLVString::Format into a std::string.
std::string FormatPrintfV(const char* pszFormat, va_list args);

}  // namespace hv
