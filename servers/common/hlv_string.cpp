/*
 * Implements a byte string whose characters sit behind a small header with an owner count, a
 * length and a capacity, so that assignment can share one buffer between strings. A positive count
 * is the number of owners; -1 marks a locked buffer, whose text is copied instead of shared.
 * Methods that write first leave a shared buffer, then edit, then bring the stored length and the
 * closing zero byte back in step. Empty strings may point at one static buffer that must not be
 * written, hence the IsNil checks. Formatting and archive reading build their text in temporaries
 * and store it at the end.
 */
#include "servers/common/hlv_string.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/codepage.h"

namespace {

// The shared empty buffer: header {-1, 0, 0} and one zero byte. Never written, never freed.
alignas(CHLVStringData) LONG g_nil[4] = {-1, 0, 0, 0};
// Address just past the three header fields, so the header found in front of it is g_nil itself.
// Its capacity of 0 sends a write of one or more characters to AllocBuffer, and its count of -1
// keeps it out of the sharing path.
char* NilChars() {
    return reinterpret_cast<char*>(&g_nil[3]);
}
CHLVStringData* NilData() {
    return reinterpret_cast<CHLVStringData*>(g_nil);
}

// Null until a loader is set; LoadString then yields an empty string. It is atomic so that it can
// be set while other threads load strings.
std::atomic<hv::StringResourceLoader> g_loader{nullptr};

// Strings longer than this cannot be held (lengths are 32-bit signed).
constexpr ULONGLONG kMaxLength = 0x7FFFFFFE;

// Acquire read of a count that other strings may be changing from other threads; the field itself
// is a plain LONG.
LONG AtomicLoad(const LONG* p) {
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

// Gives up one reference. The test is <= 0, not == 0, because a locked buffer goes from -1 to -2
// and has a single owner, so it must be freed here as well. The acquire-release order lets the
// last owner see what the others did before it frees the block.
void ReleaseData(CHLVStringData* d) {
    if (d == NilData()) return;
    if (__atomic_sub_fetch(&d->nRefs, 1, __ATOMIC_ACQ_REL) <= 0) std::free(d);
}

// Fixed set: space and the bytes 9 to 13. The C locale has no influence, and a no-break space
// (0xA0) does not count.
bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Narrows a length computed in 64 bits. Callers add or multiply as ULONGLONG first, so an
// oversized sum arrives here intact and throws instead of wrapping to a negative int.
int CheckedLength(ULONGLONG n) {
    if (n > kMaxLength) AfxThrowMemoryException();
    return static_cast<int>(n);
}

}  // namespace

namespace hv {

// Strings constructed from a resource ID go through this loader too, so it has to be set before
// the first of them is built.
void SetStringResourceLoader(StringResourceLoader loader) {
    g_loader.store(loader);
}

// Upper-cases one byte by the Windows-1252 layout, whatever the C locale says. Most accented
// letters lie 0x20 apart, as in ASCII: 0xE9 becomes 0xC9. The byte 0xF7 sits in that range but is
// the division sign, so it is left out.
char AnsiToUpper(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
    // These pairs lie 0x10 apart, for example 0x9A and 0x8A; 0xFF pairs with 0x9F, far outside the
    // regular block.
    switch (u) {
        case 0x9A:
        case 0x9C:
        case 0x9E:
            return static_cast<char>(u - 0x10);
        case 0xFF:
            return static_cast<char>(0x9F);
        default:
            return c;
    }
}

// Mirror of AnsiToUpper. Here 0xD7, the multiplication sign, is the gap in the letter range; 0xDF
// is a lower-case letter already and falls through unchanged.
char AnsiToLower(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 0x20);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 0x20);
    switch (u) {
        case 0x8A:
        case 0x8C:
        case 0x8E:
            return static_cast<char>(u + 0x10);
        case 0x9F:
            return static_cast<char>(0xFF);
        default:
            return c;
    }
}

}  // namespace hv

// ---- buffer management ----

void CHLVString::Init() {
    // Drops the pointer without releasing what it pointed to. A caller that still owns a buffer
    // must have released it or kept its header pointer beforehand.
    m_pchData = NilChars();
}

bool CHLVString::IsNil() const {
    return m_pchData == NilChars();
}

// Gives the string a new buffer with one owner and leaves the old one alone: callers keep the old
// header, copy from it and release it afterwards. The characters are uninitialised except for the
// closing zero, yet nDataLength already says nLen, so the caller must fill them or correct the
// length. A length of 0 or less selects the static empty buffer. If malloc fails, the throw comes
// before m_pchData changes.
void CHLVString::AllocBuffer(int nLen) {
    if (nLen <= 0) {
        Init();
        return;
    }
    // Small sizes are rounded up so that short appends can stay in place: 5 gets 64, 65 gets 128,
    // 512 stays 512. From 513 on the capacity is exact.
    int alloc = nLen;
    if (nLen <= 64)
        alloc = 64;
    else if (nLen <= 128)
        alloc = 128;
    else if (nLen <= 256)
        alloc = 256;
    else if (nLen <= 512)
        alloc = 512;
    // The extra byte holds the closing zero, so index nAllocLength is still inside the block even
    // when the text fills the whole capacity.
    auto* d = static_cast<CHLVStringData*>(std::malloc(sizeof(CHLVStringData) + size_t(alloc) + 1));
    if (!d) AfxThrowMemoryException();
    d->nRefs = 1;
    d->nDataLength = nLen;
    d->nAllocLength = alloc;
    d->data()[nLen] = '\0';
    m_pchData = d->data();
}

void CHLVString::Release() {
    ReleaseData(GetData());
    Init();
}

// Called at the end of most constructors to lock the new buffer, so a later assignment from this
// string copies the text. The plain store is enough because the buffer has one owner at that
// point. The lock belongs to the buffer, not the string: once "abc" (capacity 64) grows past 64
// characters, the replacement from AllocBuffer has count 1 and can be shared.
void CHLVString::LockIfConstructed() {
    if (!IsNil()) GetData()->nRefs = -1;
}

// Replaces the text with a copy of nSrcLen bytes, embedded zeros included. It reuses the present
// buffer when this string is its sole owner and the text fits, which also keeps a lock in place.
// With a length of 0 or less pszSrc is not read and may be null.
void CHLVString::AssignCopy(int nSrcLen, const char* pszSrc) {
    CHLVStringData* d = GetData();
    if (nSrcLen <= 0) {
        // A shared buffer is let go, since the other owners still need its text; an own buffer
        // keeps its capacity and just becomes empty.
        if (AtomicLoad(&d->nRefs) > 1) {
            Release();
        } else if (!IsNil()) {
            d->nDataLength = 0;
            m_pchData[0] = '\0';
        }
        return;
    }
    if (AtomicLoad(&d->nRefs) > 1 || nSrcLen > d->nAllocLength) {
        // The source may lie in the old buffer: copy before letting it go.
        AllocBuffer(nSrcLen);
        std::memcpy(m_pchData, pszSrc, size_t(nSrcLen));
        ReleaseData(d);
    } else {
        // memmove, because the source can be a part of this very buffer, as when a string is
        // assigned a pointer into itself.
        std::memmove(m_pchData, pszSrc, size_t(nSrcLen));
        d->nDataLength = nSrcLen;
        m_pchData[nSrcLen] = '\0';
    }
}

// Appends nSrcLen bytes. When the buffer has to be replaced, the old one lives until both parts
// are copied, so appending a string to itself works: "ab" += itself reads "ab" from the old block
// while "abab" is built in the new one.
void CHLVString::ConcatInPlace(int nSrcLen, const char* pszSrc) {
    if (nSrcLen <= 0) return;
    CHLVStringData* d = GetData();
    const int newLen = CheckedLength(ULONGLONG(d->nDataLength) + ULONGLONG(nSrcLen));
    if (AtomicLoad(&d->nRefs) > 1 || newLen > d->nAllocLength) {
        const int oldLen = d->nDataLength;
        // AllocBuffer sets the length and the closing zero for newLen, so just the two text parts
        // remain to be copied.
        AllocBuffer(newLen);
        std::memcpy(m_pchData, d->data(), size_t(oldLen));
        std::memcpy(m_pchData + oldLen, pszSrc, size_t(nSrcLen));
        ReleaseData(d);
    } else {
        std::memmove(m_pchData + d->nDataLength, pszSrc, size_t(nSrcLen));
        d->nDataLength = newLen;
        m_pchData[newLen] = '\0';
    }
}

// Gives this string a buffer of its own when others share it. Counts of 1 and -1 return at once,
// and so does the static empty buffer, which is why writers need a separate IsNil check. Pointers
// into the old buffer taken before this call may be stale after it.
void CHLVString::CopyBeforeWrite() {
    CHLVStringData* d = GetData();
    if (AtomicLoad(&d->nRefs) <= 1) return;
    AllocBuffer(d->nDataLength);
    // A shared buffer may hold a text of length 0; AllocBuffer then selects the static empty
    // buffer, which must not be written.
    if (!IsNil()) std::memcpy(m_pchData, d->data(), size_t(d->nDataLength) + 1);
    ReleaseData(d);
}

// Makes room for nLen characters that will replace the whole text. Unlike CopyBeforeWrite it does
// not carry the old content over, so the caller must have read what it needs from it.
void CHLVString::AllocBeforeWrite(int nLen) {
    CHLVStringData* d = GetData();
    if (AtomicLoad(&d->nRefs) > 1 || nLen > d->nAllocLength) {
        Release();
        AllocBuffer(nLen);
    }
}

// ---- construction ----

CHLVString::CHLVString() {
    Init();
}

// Copies the text into a locked buffer of its own; sharing happens in operator=, not here. The
// length is measured with strlen, so a source holding "ab\0cd" yields "ab".
CHLVString::CHLVString(const CHLVString& src) {
    Init();
    const size_t n = std::strlen(src.m_pchData);
    if (n) {
        AllocBuffer(CheckedLength(n));
        std::memcpy(m_pchData, src.m_pchData, n);
    }
    LockIfConstructed();
}

// Takes over the buffer with its count unchanged and leaves src empty, so one reference is still
// matched by one release.
CHLVString::CHLVString(CHLVString&& src) noexcept : m_pchData(src.m_pchData) {
    src.Init();
}

CHLVString::CHLVString(const char* psz) {
    Init();
    // A pointer value below 0x10000 is no address but a resource ID in the manner of
    // MAKEINTRESOURCE: the value 101 loads string 101. Init must have run before, because
    // LoadString looks at the current buffer.
    if (psz && reinterpret_cast<uintptr_t>(psz) < 0x10000) {
        LoadString(LOWORD(static_cast<DWORD>(reinterpret_cast<uintptr_t>(psz))));
    } else if (psz) {
        const size_t n = std::strlen(psz);
        if (n) {
            AllocBuffer(CheckedLength(n));
            std::memcpy(m_pchData, psz, n);
        }
    }
    LockIfConstructed();
}

CHLVString::CHLVString(const unsigned char* psz) {
    Init();
    if (psz) {
        const size_t n = std::strlen(reinterpret_cast<const char*>(psz));
        if (n) {
            AllocBuffer(CheckedLength(n));
            std::memcpy(m_pchData, psz, n);
        }
    }
    LockIfConstructed();
}

// Takes nLength bytes as they are, zero bytes included, and does not require a closing zero in the
// source.
CHLVString::CHLVString(const char* pch, int nLength) {
    Init();
    if (pch && nLength > 0) {
        AllocBuffer(nLength);
        std::memcpy(m_pchData, pch, size_t(nLength));
    }
    LockIfConstructed();
}

CHLVString::CHLVString(char ch, int nRepeat) {
    Init();
    if (nRepeat > 0) {
        AllocBuffer(nRepeat);
        std::memset(m_pchData, ch, size_t(nRepeat));
    }
    LockIfConstructed();
}

// Converts zero-terminated wide text with the code page of the thread, while the overload with a
// length uses CP_ACP.
CHLVString::CHLVString(const WCHAR* pwsz) {
    Init();
    if (pwsz) {
        size_t wlen = 0;
        while (pwsz[wlen]) ++wlen;
        if (wlen) {
            // Reserves two bytes per UTF-16 unit, since a double-byte code page may need them. The
            // length set by AllocBuffer is an upper limit and is corrected after the conversion:
            // three plain letters reserve 6 but end with length 3. A conversion that returns 0
            // leaves an empty text.
            AllocBuffer(CheckedLength(ULONGLONG(wlen) * 2));
            const int n = ::WideCharToMultiByte(CP_THREAD_ACP, 0, pwsz, static_cast<int>(wlen),
                                                m_pchData, GetAllocLength(), nullptr, nullptr);
            const int len = n > 0 ? static_cast<int>(::strnlen(m_pchData, size_t(n))) : 0;
            GetData()->nDataLength = len;
            m_pchData[len] = '\0';
        }
    }
    LockIfConstructed();
}

CHLVString::CHLVString(const WCHAR* pwch, int nLength) {
    Init();
    if (pwch && nLength > 0) {
        AllocBuffer(CheckedLength(ULONGLONG(nLength) * 2));
        const int n = ::WideCharToMultiByte(CP_ACP, 0, pwch, nLength, m_pchData, GetAllocLength(),
                                            nullptr, nullptr);
        // Keeps the full converted count, so zero characters within nLength units stay in the
        // text; the zero-terminated overload stops at the first zero byte.
        const int len = n > 0 ? n : 0;
        GetData()->nDataLength = len;
        m_pchData[len] = '\0';
    }
    LockIfConstructed();
}

// Joins two parts in one allocation for the operator+ family. The buffer is not locked, so
// assigning the result to another string can share it instead of copying.
CHLVString::CHLVString(ConcatTag, const char* p1, int n1, const char* p2, int n2) {
    Init();
    const int n = CheckedLength(ULONGLONG(n1) + ULONGLONG(n2));
    if (n) {
        AllocBuffer(n);
        std::memcpy(m_pchData, p1, size_t(n1));
        std::memcpy(m_pchData + n1, p2, size_t(n2));
    }
}

CHLVString::~CHLVString() {
    ReleaseData(GetData());
}

// ---- assignment ----

const CHLVString& CHLVString::operator=(const CHLVString& src) {
    if (m_pchData == src.m_pchData) return *this;
    CHLVStringData* mine = GetData();
    CHLVStringData* theirs = src.GetData();
    // The static empty buffer also has count -1. On the left that is not a lock, hence the IsNil
    // test, and an empty string can join a shared buffer. On the right it leads to AssignCopy with
    // length 0. A locked left side must keep its own buffer, as callers may hold a pointer from
    // LockBuffer.
    if ((AtomicLoad(&mine->nRefs) < 0 && !IsNil()) || AtomicLoad(&theirs->nRefs) < 0) {
        AssignCopy(theirs->nDataLength, src.m_pchData);
    } else {
        __atomic_add_fetch(&theirs->nRefs, 1, __ATOMIC_ACQ_REL);
        ReleaseData(mine);
        m_pchData = src.m_pchData;
    }
    return *this;
}

// Null gives an empty string. Small pointer values are not taken as resource IDs here, unlike in
// the constructor.
const CHLVString& CHLVString::operator=(const char* psz) {
    AssignCopy(psz ? CheckedLength(std::strlen(psz)) : 0, psz);
    return *this;
}

const CHLVString& CHLVString::operator=(const unsigned char* psz) {
    return *this = reinterpret_cast<const char*>(psz);
}

const CHLVString& CHLVString::operator=(char ch) {
    AssignCopy(1, &ch);
    return *this;
}

// The conversion goes to a temporary first; AssignCopy can then reuse the present buffer when the
// result fits.
const CHLVString& CHLVString::operator=(const WCHAR* pwsz) {
    const CHLVString converted(pwsz);
    AssignCopy(converted.GetLength(), converted.m_pchData);
    return *this;
}

// ---- concatenation ----

const CHLVString& CHLVString::operator+=(const CHLVString& s) {
    ConcatInPlace(s.GetLength(), s.m_pchData);
    return *this;
}

// The character's own address serves as a source of length 1, so a zero byte is appended like any
// other.
const CHLVString& CHLVString::operator+=(char ch) {
    ConcatInPlace(1, &ch);
    return *this;
}

const CHLVString& CHLVString::operator+=(const char* psz) {
    if (psz) ConcatInPlace(CheckedLength(std::strlen(psz)), psz);
    return *this;
}

CHLVString operator+(const CHLVString& a, const CHLVString& b) {
    return CHLVString(CHLVString::ConcatTag{}, a.m_pchData, a.GetLength(), b.m_pchData,
                      b.GetLength());
}

CHLVString operator+(const CHLVString& a, char ch) {
    return CHLVString(CHLVString::ConcatTag{}, a.m_pchData, a.GetLength(), &ch, 1);
}

CHLVString operator+(char ch, const CHLVString& b) {
    return CHLVString(CHLVString::ConcatTag{}, &ch, 1, b.m_pchData, b.GetLength());
}

// A null psz counts as an empty text, so the result is a copy of a.
CHLVString operator+(const CHLVString& a, const char* psz) {
    const int n = psz ? CheckedLength(std::strlen(psz)) : 0;
    return CHLVString(CHLVString::ConcatTag{}, a.m_pchData, a.GetLength(), psz, n);
}

CHLVString operator+(const char* psz, const CHLVString& b) {
    const int n = psz ? CheckedLength(std::strlen(psz)) : 0;
    return CHLVString(CHLVString::ConcatTag{}, psz, n, b.m_pchData, b.GetLength());
}

// ---- access ----

char CHLVString::GetAt(int nIndex) const {
    // An index equal to the length is allowed and reads the closing zero. SetAt is stricter,
    // because overwriting that byte would leave the text without an end.
    if (nIndex < 0 || nIndex > GetLength()) return '\0';
    return m_pchData[nIndex];
}

void CHLVString::SetAt(int nIndex, char ch) {
    if (nIndex < 0 || nIndex >= GetLength()) return;
    // The index is checked first, so a rejected call does not detach a shared buffer for nothing.
    CopyBeforeWrite();
    m_pchData[nIndex] = ch;
}

void CHLVString::Empty() {
    if (GetLength() == 0) return;
    // A locked buffer is kept and emptied in place, so that a pointer obtained from LockBuffer
    // remains valid; an unlocked one is released together with its capacity.
    if (AtomicLoad(&GetData()->nRefs) >= 0)
        Release();
    else
        AssignCopy(0, nullptr);
}

// ---- comparison ----

int CHLVString::Compare(const char* psz) const {
    return std::strcmp(m_pchData, psz ? psz : "");
}

// Folds both sides to lower case byte by byte and returns the difference at the first mismatch.
// The choice of lower case matters for the signs between 'Z' and 'a': '_' (95) against 'A' gives
// 95 - 97 = -2, whereas folding to upper case would give 95 - 65 = 30.
int CHLVString::CompareNoCase(const char* psz) const {
    const auto* a = reinterpret_cast<const unsigned char*>(m_pchData);
    const auto* b = reinterpret_cast<const unsigned char*>(psz ? psz : "");
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(hv::AnsiToLower(static_cast<char>(*a)));
        const int cb = static_cast<unsigned char>(hv::AnsiToLower(static_cast<char>(*b)));
        // The zero test ends the loop when both texts end together; if one ends earlier, its 0
        // already differs from the other byte.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int CHLVString::Collate(const char* psz) const {
    return std::strcoll(m_pchData, psz ? psz : "");
}

// The order comes from strcoll and so from the C locale, but the folding uses the fixed
// Windows-1252 table. Both sides are folded in copies, so this string stays unchanged.
int CHLVString::CollateNoCase(const char* psz) const {
    std::string a(m_pchData), b(psz ? psz : "");
    for (auto& c : a) c = hv::AnsiToLower(c);
    for (auto& c : b) c = hv::AnsiToLower(c);
    return std::strcoll(a.c_str(), b.c_str());
}

// ---- extraction ----

CHLVString CHLVString::Left(int nCount) const {
    // A negative count is taken as 0, a count past the end gives the whole text.
    if (nCount < 0) nCount = 0;
    if (nCount >= GetLength()) return CHLVString(*this);
    // Built as by the copy constructor: the text ends at its first zero byte.
    return CHLVString(m_pchData, static_cast<int>(::strnlen(m_pchData, size_t(nCount))));
}

CHLVString CHLVString::Right(int nCount) const {
    if (nCount < 0) nCount = 0;
    const int len = GetLength();
    if (nCount >= len) return CHLVString(*this);
    // Start of the last nCount characters: for "abcdef" and 2 it is offset 4, giving "ef".
    const char* p = m_pchData + (len - nCount);
    return CHLVString(p, static_cast<int>(::strnlen(p, size_t(nCount))));
}

CHLVString CHLVString::Mid(int nFirst, int nCount) const {
    const int len = GetLength();
    if (nFirst < 0) nFirst = 0;
    if (nCount < 0) nCount = 0;
    // Clips the count to what is left: on "hello", Mid(3, 10) gets 5 - 3 = 2 and returns "lo". The
    // sum is taken in 64 bits because both values may be near the int maximum. A start past the
    // end makes the count negative here, and the next line turns that into 0.
    if (LONGLONG(nFirst) + nCount > len) nCount = len - nFirst;
    if (nFirst > len) nCount = 0;
    if (nFirst == 0 && nCount == len) return CHLVString(*this);
    if (nCount <= 0) return CHLVString();
    const char* p = m_pchData + nFirst;
    return CHLVString(p, static_cast<int>(::strnlen(p, size_t(nCount))));
}

CHLVString CHLVString::Mid(int nFirst) const {
    // Passes the rest of the text as the count. A start past the end gives a negative count, which
    // the other overload treats as 0.
    return Mid(nFirst, static_cast<int>(LONGLONG(GetLength()) - (nFirst < 0 ? 0 : nFirst)));
}

CHLVString CHLVString::SpanIncluding(const char* pszCharSet) const {
    // strspn returns the length of the leading run, which is just the count Left needs. A null set
    // acts as an empty one and gives an empty result.
    return Left(static_cast<int>(std::strspn(m_pchData, pszCharSet ? pszCharSet : "")));
}

CHLVString CHLVString::SpanExcluding(const char* pszCharSet) const {
    return Left(static_cast<int>(std::strcspn(m_pchData, pszCharSet ? pszCharSet : "")));
}

// ---- search ----

int CHLVString::Find(char ch, int nStart) const {
    // The returned index counts from the start of the text, not from nStart. The search stops at
    // the first zero byte after nStart.
    if (nStart < 0) nStart = 0;
    if (nStart >= GetLength()) return -1;
    const char* p = std::strchr(m_pchData + nStart, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CHLVString::Find(const char* pszSub, int nStart) const {
    if (nStart < 0) nStart = 0;
    // A start equal to the length is accepted, unlike in the character overload: an empty or null
    // pszSub matches right at nStart, even at the end of the text.
    if (nStart > GetLength()) return -1;
    const char* p = std::strstr(m_pchData + nStart, pszSub ? pszSub : "");
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CHLVString::ReverseFind(char ch) const {
    const char* p = std::strrchr(m_pchData, ch);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CHLVString::FindOneOf(const char* pszCharSet) const {
    if (!pszCharSet) return -1;
    const char* p = std::strpbrk(m_pchData, pszCharSet);
    return p ? static_cast<int>(p - m_pchData) : -1;
}

// ---- modification ----

void CHLVString::MakeUpper() {
    CopyBeforeWrite();
    // Runs up to the first zero byte. On the static empty buffer that is the first byte, so
    // nothing is written there.
    for (char* p = m_pchData; *p; ++p) *p = hv::AnsiToUpper(*p);
}

void CHLVString::MakeLower() {
    CopyBeforeWrite();
    for (char* p = m_pchData; *p; ++p) *p = hv::AnsiToLower(*p);
}

void CHLVString::MakeReverse() {
    CopyBeforeWrite();
    const size_t n = std::strlen(m_pchData);
    // Swaps from both ends inwards; for five characters it swaps 0 with 4 and 1 with 3 and leaves
    // the middle. Writing the condition without n - 1 keeps it false for n = 0, where the unsigned
    // subtraction would wrap.
    for (size_t i = 0; i + 1 < n - i; ++i) std::swap(m_pchData[i], m_pchData[n - 1 - i]);
}

// The OEM code page of this platform is the ANSI one: nothing to convert.
void CHLVString::AnsiToOem() {
    CopyBeforeWrite();
}
void CHLVString::OemToAnsi() {
    CopyBeforeWrite();
}

int CHLVString::Replace(char chOld, char chNew) {
    if (chOld == chNew) return 0;
    CopyBeforeWrite();
    int count = 0;
    // Goes by the stored length, so characters behind an embedded zero byte are replaced too.
    for (int i = 0; i < GetLength(); ++i) {
        if (m_pchData[i] == chOld) {
            m_pchData[i] = chNew;
            ++count;
        }
    }
    return count;
}

// Works in two passes: the first counts the matches, the second builds the result in a separate
// string. This buffer is not changed until the result is complete, so pszOld and pszNew may point
// into it. Matches do not overlap: replacing "aa" in "aaa" counts one. Without a match the string
// keeps its buffer, shared or not.
int CHLVString::Replace(const char* pszOld, const char* pszNew) {
    const size_t oldLen = pszOld ? std::strlen(pszOld) : 0;
    if (oldLen == 0) return 0;
    if (!pszNew) pszNew = "";
    const size_t newLen = std::strlen(pszNew);

    // Occurrences, segment by segment past embedded zero bytes.
    const char* const end = m_pchData + GetLength();
    int count = 0;
    for (const char* start = m_pchData; start < end; start += std::strlen(start) + 1) {
        for (const char* t; (t = std::strstr(start, pszOld)) != nullptr; start = t + oldLen)
            ++count;
    }
    if (count == 0) return 0;

    // Replacing "." by "--" in "a.b.c" gives 5 + (2 - 1) * 2 = 7. The difference must be signed,
    // as a shorter replacement makes it negative.
    const LONGLONG total = LONGLONG(GetLength()) + (LONGLONG(newLen) - LONGLONG(oldLen)) * count;
    const int newTotal = CheckedLength(ULONGLONG(total));
    std::string out;
    out.reserve(size_t(newTotal));
    for (const char* p = m_pchData; p < end;) {
        // The end of the segment is fixed before p moves through the matches, so the text after
        // the last match can be appended up to it.
        const char* segEnd = p + std::strlen(p);
        for (const char* t; (t = std::strstr(p, pszOld)) != nullptr; p = t + oldLen) {
            out.append(p, t);
            out.append(pszNew, newLen);
        }
        out.append(p, segEnd);
        // Restores the zero byte between two segments. At the last segment segEnd equals end, and
        // that zero is the terminator, not part of the text.
        if (segEnd < end) out.push_back('\0');
        p = segEnd + 1;
    }

    CopyBeforeWrite();
    // The old characters need not be carried into a larger buffer, because the temporary already
    // holds the complete new text.
    CHLVStringData* d = GetData();
    if (d->nAllocLength < newTotal) {
        AllocBuffer(newTotal);
        ReleaseData(d);
    }
    // Every character was replaced by nothing. The buffer may be the static empty one by now, for
    // instance after detaching, so it is checked before the write.
    if (newTotal == 0) {
        if (!IsNil()) {
            GetData()->nDataLength = 0;
            m_pchData[0] = '\0';
        }
        return count;
    }
    std::memcpy(m_pchData, out.data(), out.size());
    GetData()->nDataLength = newTotal;
    m_pchData[newTotal] = '\0';
    return count;
}

int CHLVString::Remove(char ch) {
    CopyBeforeWrite();
    const int len = GetLength();
    int dst = 0;
    // Compacts in place: dst never runs ahead of src, so an unread character is not overwritten.
    // Removing 'a' from "banana" leaves "bnn" and returns 3.
    for (int src = 0; src < len; ++src) {
        if (m_pchData[src] != ch) m_pchData[dst++] = m_pchData[src];
    }
    const int removed = len - dst;
    if (removed) {
        m_pchData[dst] = '\0';
        GetData()->nDataLength = dst;
    }
    return removed;
}

int CHLVString::Insert(int nIndex, char ch) {
    // Goes through a one-character string, whose length the other overload measures with strlen; a
    // zero character therefore inserts nothing.
    return Insert(nIndex, CHLVString(ch, 1));
}

int CHLVString::Insert(int nIndex, const char* psz) {
    const size_t n = psz ? std::strlen(psz) : 0;
    if (n == 0) return GetLength();
    // psz may point into this string: keep a copy.
    const std::string text(psz, n);
    CopyBeforeWrite();
    const int len = GetLength();
    // Positions outside the text are moved to its start or its end.
    if (nIndex < 0) nIndex = 0;
    if (nIndex > len) nIndex = len;
    const int newLen = CheckedLength(ULONGLONG(len) + n);
    CHLVStringData* d = GetData();
    if (d->nAllocLength < newLen) {
        AllocBuffer(newLen);
        std::memcpy(m_pchData, d->data(), size_t(len) + 1);
        ReleaseData(d);
    }
    // Shifts the tail together with its closing zero. Inserting "lo wor" at 3 into "held" moves
    // the two bytes "d" and zero from 3 to 9; the copy then fills 3 to 8, giving "hello word" with
    // length 10. The regions can overlap, hence memmove.
    std::memmove(m_pchData + nIndex + n, m_pchData + nIndex, size_t(len - nIndex) + 1);
    std::memcpy(m_pchData + nIndex, text.data(), n);
    GetData()->nDataLength = newLen;
    return newLen;
}

int CHLVString::Delete(int nIndex, int nCount) {
    if (nIndex < 0) nIndex = 0;
    const int len = GetLength();
    if (nCount > 0 && nIndex < len) {
        // Comparing with what is left avoids adding index and count, which could overflow for a
        // huge nCount: on a text of 5, deleting from 2 removes at most 3.
        if (nCount > len - nIndex) nCount = len - nIndex;
        CopyBeforeWrite();
        std::memmove(m_pchData + nIndex, m_pchData + nIndex + nCount,
                     size_t(len - (nIndex + nCount)) + 1);
        GetData()->nDataLength = len - nCount;
    }
    return len;
}

namespace {
// Index at which the trailing run of matching characters begins, or the length if there is none.
// Characters are passed as unsigned, so bytes from 0x80 up do not reach the predicate as negative
// values.
template <class Pred>
size_t TrailingRunStart(const char* s, Pred inRun) {
    const size_t n = std::strlen(s);
    size_t i = n;
    while (i > 0 && inRun(static_cast<unsigned char>(s[i - 1]))) --i;
    return i;
}
// Stops at the closing zero before asking the predicate, so a text made up entirely of matching
// characters ends the loop as well.
template <class Pred>
size_t LeadingRunLength(const char* s, Pred inRun) {
    size_t i = 0;
    while (s[i] && inRun(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}
}  // namespace

// Body shared by the TrimRight overloads; its return leaves the calling method. The IsNil test
// follows CopyBeforeWrite because detaching can itself end at the static empty buffer. The run is
// looked for before the first zero byte, and a cut there also drops what lies behind that byte.
#define HV_TRIM_RIGHT(pred)                                    \
    do {                                                       \
        CopyBeforeWrite();                                     \
        if (IsNil()) return;                                   \
        const size_t n = std::strlen(m_pchData);               \
        const size_t keep = TrailingRunStart(m_pchData, pred); \
        if (keep != n) {                                       \
            m_pchData[keep] = '\0';                            \
            GetData()->nDataLength = static_cast<LONG>(keep);  \
        }                                                      \
    } while (0)

// Counterpart for the left side. The rest is taken from the stored length, so text behind an
// embedded zero byte moves along: two blanks before "ab" give skip 2, rest 2, and three bytes are
// moved with the terminator.
#define HV_TRIM_LEFT(pred)                                       \
    do {                                                         \
        CopyBeforeWrite();                                       \
        if (IsNil()) return;                                     \
        const size_t skip = LeadingRunLength(m_pchData, pred);   \
        if (skip) {                                              \
            const size_t rest = size_t(GetLength()) - skip;      \
            std::memmove(m_pchData, m_pchData + skip, rest + 1); \
            GetData()->nDataLength = static_cast<LONG>(rest);    \
        }                                                        \
    } while (0)

void CHLVString::TrimRight() {
    HV_TRIM_RIGHT(IsSpace);
}

void CHLVString::TrimRight(char chTarget) {
    const auto t = static_cast<unsigned char>(chTarget);
    HV_TRIM_RIGHT([t](unsigned char c) { return c == t; });
}

void CHLVString::TrimRight(const char* pszTargets) {
    if (!pszTargets || !*pszTargets) return;
    // strchr would also find the terminator of pszTargets if c were 0, but TrailingRunStart passes
    // characters in front of the zero byte, so that case does not arise.
    HV_TRIM_RIGHT([pszTargets](unsigned char c) {
        return std::strchr(pszTargets, static_cast<char>(c)) != nullptr;
    });
}

void CHLVString::TrimLeft() {
    HV_TRIM_LEFT(IsSpace);
}

void CHLVString::TrimLeft(char chTarget) {
    const auto t = static_cast<unsigned char>(chTarget);
    HV_TRIM_LEFT([t](unsigned char c) { return c == t; });
}

void CHLVString::TrimLeft(const char* pszTargets) {
    if (!pszTargets || !*pszTargets) return;
    HV_TRIM_LEFT([pszTargets](unsigned char c) {
        return std::strchr(pszTargets, static_cast<char>(c)) != nullptr;
    });
}

#undef HV_TRIM_RIGHT
#undef HV_TRIM_LEFT

// ---- buffer access ----

char* CHLVString::GetBuffer(int nMinBufLength) {
    // Returns a buffer that no other string shares, with room for at least nMinBufLength
    // characters plus the closing zero. The text is kept, and so is the stored length: after
    // writing through the pointer the caller has to call ReleaseBuffer. For an empty string
    // without a buffer, a request of 0 returns the static empty buffer, which must not be written.
    if (nMinBufLength < 0) nMinBufLength = 0;
    CHLVStringData* d = GetData();
    if (AtomicLoad(&d->nRefs) > 1 || nMinBufLength > d->nAllocLength) {
        const int oldLen = d->nDataLength;
        // A small request on a shared buffer must still leave room for the whole present text.
        if (nMinBufLength < oldLen) nMinBufLength = oldLen;
        AllocBuffer(nMinBufLength);
        if (!IsNil()) {
            std::memcpy(m_pchData, d->data(), size_t(oldLen) + 1);
            // AllocBuffer recorded the requested capacity as the length; the text itself is still
            // oldLen long.
            GetData()->nDataLength = oldLen;
        }
        ReleaseData(d);
    }
    return m_pchData;
}

char* CHLVString::GetBufferSetLength(int nNewLength) {
    if (nNewLength < 0) nNewLength = 0;
    GetBuffer(nNewLength);
    if (!IsNil()) {
        // The length is raised at once, without clearing anything: if "ab" is set to 10, the bytes
        // behind the old text are undefined until the caller fills them.
        GetData()->nDataLength = nNewLength;
        m_pchData[nNewLength] = '\0';
    }
    return m_pchData;
}

void CHLVString::ReleaseBuffer(int nNewLength) {
    CopyBeforeWrite();
    if (IsNil()) return;
    const int alloc = GetAllocLength();
    // -1 means that the text was written with its own closing zero. The search is limited to the
    // capacity, so a missing zero yields the full capacity instead of reading past the block.
    if (nNewLength == -1) nNewLength = static_cast<int>(::strnlen(m_pchData, size_t(alloc)));
    if (nNewLength < 0) nNewLength = 0;
    if (nNewLength > alloc) nNewLength = alloc;
    GetData()->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
}

// Moves the text to a buffer sized for it. AllocBuffer still rounds up, so 10 characters in a
// buffer of 600 end up in one of 64. The new buffer has count 1, which also ends a lock.
void CHLVString::FreeExtra() {
    CHLVStringData* d = GetData();
    if (d->nDataLength == d->nAllocLength) return;
    AllocBuffer(d->nDataLength);
    if (!IsNil()) std::memcpy(m_pchData, d->data(), size_t(d->nDataLength));
    ReleaseData(d);
}

// GetBuffer(0) first leaves a shared buffer; locking a shared one would destroy the count its
// other owners rely on. While locked, assignment to other strings copies the text, so the returned
// pointer refers to a buffer of this string alone.
char* CHLVString::LockBuffer() {
    char* p = GetBuffer(0);
    if (!IsNil()) GetData()->nRefs = -1;
    return p;
}

void CHLVString::UnlockBuffer() {
    // Only a locked buffer has one owner; setting a shared buffer's count to 1 would let one of
    // its owners free it under the others.
    if (!IsNil() && AtomicLoad(&GetData()->nRefs) == -1) GetData()->nRefs = 1;
}

// ---- formatting ----

namespace {

// Size prefix of a conversion. kLong32 stands for a plain 'l', since long has 32 bits on Windows;
// with characters and strings it means wide text instead.
enum class Size {
    kDefault,
    kShort,
    kChar,
    kLong32,
    kLongLong,
    kSizeT,
    kIntMax,
    kPtrDiff,
    kWide,
    kLongDouble
};

// One parsed conversion. Flags, width and precision stay text so that Head can rebuild the start
// of a format for snprintf. The size prefix is left out there, because Render adds one that fits
// the fetched value. A '*' is recorded as a flag only, and FormatPrintfV fills in the number.
struct Spec {
    std::string flags, width, precision;  // precision with its point, or empty
    Size size = Size::kDefault;
    char conv = 0;
    bool widthArg = false, precisionArg = false;
    std::string Head() const { return "%" + flags + width + precision; }
};

// Parses a conversion after its '%'; p is advanced. Returns false for an incomplete one.
bool ParseSpec(const char*& p, Spec& spec, bool allowStars) {
    // From "-08.3I64d" this gets flags "-0"... width "8", precision ".3", size kLongLong and
    // conversion 'd'. The test of *p before strchr is needed, as strchr would also match the
    // terminating zero.
    spec = Spec{};
    while (*p && std::strchr("-+ #0", *p)) spec.flags += *p++;
    if (allowStars && *p == '*') {
        spec.widthArg = true;
        ++p;
    } else {
        while (*p >= '0' && *p <= '9') spec.width += *p++;
    }
    if (*p == '.') {
        ++p;
        if (allowStars && *p == '*') {
            spec.precisionArg = true;
            ++p;
        } else {
            spec.precision = ".";
            while (*p >= '0' && *p <= '9') spec.precision += *p++;
        }
    }
    // Longer prefixes are tested before the shorter ones they begin with: I64 and I32 before I, ll
    // before l, hh before h. The && chain stops at the terminating zero, so nothing behind the end
    // is read.
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        spec.size = Size::kLongLong;
        p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
        spec.size = Size::kLong32;
        p += 3;
    } else if (p[0] == 'I') {
        spec.size = Size::kSizeT;
        ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
        spec.size = Size::kLongLong;
        p += 2;
    } else if (p[0] == 'h' && p[1] == 'h') {
        spec.size = Size::kChar;
        p += 2;
    } else if (*p == 'l') {
        spec.size = Size::kLong32;
        ++p;
    } else if (*p == 'h') {
        spec.size = Size::kShort;
        ++p;
    } else if (*p == 'w') {
        spec.size = Size::kWide;
        ++p;
    } else if (*p == 'q') {
        spec.size = Size::kLongLong;
        ++p;
    } else if (*p == 'z') {
        spec.size = Size::kSizeT;
        ++p;
    } else if (*p == 'j') {
        spec.size = Size::kIntMax;
        ++p;
    } else if (*p == 't') {
        spec.size = Size::kPtrDiff;
        ++p;
    } else if (*p == 'L') {
        spec.size = Size::kLongDouble;
        ++p;
    }
    if (!*p) return false;
    spec.conv = *p++;
    return true;
}

enum class ArgKind {
    kNone,
    kSigned,
    kUnsigned,
    kDouble,
    kNarrowChar,
    kWideChar,
    kNarrowStr,
    kWideStr,
    kPointer,
    kSkip
};

// Decides by conversion letter and size what is fetched and how it is rendered. Following the
// Windows convention for narrow formats, %S and %C take wide text and an 'h' makes them narrow,
// while %s and %c are narrow unless 'l' or 'w' precedes. Unknown letters give kNone.
ArgKind KindOf(const Spec& s) {
    const bool wide = s.size == Size::kWide || s.size == Size::kLong32;
    switch (s.conv) {
        case 'd':
        case 'i':
            return ArgKind::kSigned;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            return ArgKind::kUnsigned;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return ArgKind::kDouble;
        case 'c':
            return wide ? ArgKind::kWideChar : ArgKind::kNarrowChar;
        case 'C':
            return s.size == Size::kShort ? ArgKind::kNarrowChar : ArgKind::kWideChar;
        case 's':
            return wide ? ArgKind::kWideStr : ArgKind::kNarrowStr;
        case 'S':
            return s.size == Size::kShort ? ArgKind::kNarrowStr : ArgKind::kWideStr;
        case 'p':
            return ArgKind::kPointer;
        case 'n':
            return ArgKind::kSkip;
        default:
            return ArgKind::kNone;
    }
}

// A fetched argument, widened to the largest type of its kind; kind tells which field holds the
// value.
struct Arg {
    ArgKind kind = ArgKind::kNone;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    const void* ptr = nullptr;
};

// Takes one argument from the list for a known conversion and none for kNone. The list is passed
// by reference so that the caller continues behind it. The type read must match what was passed,
// or the arguments after it shift.
Arg FetchArg(const Spec& s, va_list& ap) {
    Arg a;
    a.kind = KindOf(s);
    switch (a.kind) {
        case ArgKind::kSigned:
            switch (s.size) {
                case Size::kLongLong:
                case Size::kIntMax:
                    a.i = va_arg(ap, long long);
                    break;
                case Size::kSizeT:
                case Size::kPtrDiff:
                    a.i = static_cast<long long>(va_arg(ap, ptrdiff_t));
                    break;
                // Variadic calls promote short and char to int, so an int is read and then cut
                // down: %hd with 70000 gives 70000 - 65536 = 4464.
                case Size::kShort:
                    a.i = static_cast<short>(va_arg(ap, int));
                    break;
                case Size::kChar:
                    a.i = static_cast<signed char>(va_arg(ap, int));
                    break;
                default:  // int and the 32-bit long of the Windows C library
                    a.i = va_arg(ap, int);
                    break;
            }
            break;
        case ArgKind::kUnsigned:
            switch (s.size) {
                case Size::kLongLong:
                case Size::kIntMax:
                    a.u = va_arg(ap, unsigned long long);
                    break;
                case Size::kSizeT:
                case Size::kPtrDiff:
                    a.u = va_arg(ap, size_t);
                    break;
                case Size::kShort:
                    a.u = static_cast<unsigned short>(va_arg(ap, unsigned));
                    break;
                case Size::kChar:
                    a.u = static_cast<unsigned char>(va_arg(ap, unsigned));
                    break;
                default:
                    a.u = va_arg(ap, unsigned);
                    break;
            }
            break;
        case ArgKind::kDouble:
            a.d = va_arg(ap, double);
            break;
        case ArgKind::kNarrowChar:
        case ArgKind::kWideChar:
            a.i = va_arg(ap, int);
            break;
        case ArgKind::kNarrowStr:
        case ArgKind::kWideStr:
        case ArgKind::kPointer:
        // Nothing is written for %n, but its pointer is still taken so that the following
        // conversions get their own arguments.
        case ArgKind::kSkip:
            a.ptr = va_arg(ap, const void*);
            break;
        case ArgKind::kNone:
            break;
    }
    return a;
}

// Formats one value with snprintf. The type T must be the one the conversion in fmt expects. A
// negative result, an snprintf error, appends nothing.
template <class T>
void AppendOne(std::string& out, const std::string& fmt, T value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length without the zero, so 127 characters fit the small array and
    // 128 need the second call with a buffer of exact size.
    if (size_t(n) < sizeof small) {
        out.append(small, size_t(n));
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    out.append(big.data(), size_t(n));
}

// Rebuilds a format for the C library with a prefix that suits the widened value: "%5hd" is
// rendered as "%5lld", the cut to short having been made in FetchArg.
void Render(std::string& out, const Spec& spec, const Arg& a) {
    const std::string head = spec.Head();
    const char conv = spec.conv;
    switch (a.kind) {
        case ArgKind::kSigned:
            AppendOne(out, head + "ll" + conv, a.i);
            break;
        case ArgKind::kUnsigned:
            AppendOne(out, head + "ll" + conv, a.u);
            break;
        case ArgKind::kDouble:
            AppendOne(out, head + conv, a.d);
            break;
        case ArgKind::kNarrowChar:
            AppendOne(out, head + 'c', static_cast<int>(static_cast<unsigned char>(a.i)));
            break;
        case ArgKind::kWideChar: {
            // A negative result marks a character without an ANSI form, which is shown as '?'.
            const int c = hv::Utf16CharToAnsi(static_cast<char16_t>(a.i));
            AppendOne(out, head + 'c', c < 0 ? '?' : c);
            break;
        }
        case ArgKind::kNarrowStr:
            AppendOne(out, head + 's', a.ptr ? static_cast<const char*>(a.ptr) : "(null)");
            break;
        // Wide text is converted before it is formatted, so width and precision count converted
        // bytes, not UTF-16 units.
        case ArgKind::kWideStr: {
            std::string text = "(null)";
            if (a.ptr) {
                const auto* w = static_cast<const char16_t*>(a.ptr);
                size_t n = 0;
                while (w[n]) ++n;
                text = hv::FromUtf16(std::u16string_view(w, n));
            }
            AppendOne(out, head + 's', text.c_str());
            break;
        }
        case ArgKind::kPointer:
            AppendOne(out, head + 'p', a.ptr);
            break;
        case ArgKind::kSkip:  // %n writes nothing: a format must not write to memory
        case ArgKind::kNone:
            break;
    }
}

}  // namespace

std::string hv::FormatPrintfV(const char* pszFormat, va_list args) {
    std::string out;
    if (!pszFormat) return out;
    va_list ap;
    // Works on a copy, so the position in the caller's list is unchanged.
    va_copy(ap, args);
    for (const char* p = pszFormat; *p;) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        Spec spec;
        // The format ended within a conversion: the remainder, from its '%' on, is output as plain
        // text.
        if (!ParseSpec(p, spec, true)) {
            out.append(start);
            break;
        }
        // An unknown conversion is output as written and takes no argument, not even for a '*',
        // since this test comes before the stars are fetched.
        if (KindOf(spec) == ArgKind::kNone) {
            out.append(start, p);
            continue;
        }
        // A negative width given as argument means left alignment, as printf takes it; a
        // negative precision means none.
        if (spec.widthArg) spec.width = std::to_string(va_arg(ap, int));
        // The order is fixed by the calling convention of printf: width, precision, then the
        // value.
        if (spec.precisionArg) {
            const int prec = va_arg(ap, int);
            if (prec >= 0) spec.precision = "." + std::to_string(prec);
        }
        Render(out, spec, FetchArg(spec, ap));
    }
    va_end(ap);
    return out;
}

namespace {

// Expands numbered inserts such as "%2!d! of %1". A va_list can be read just once and forwards,
// whereas inserts come in free order and may repeat. So the format is first split into pieces,
// then the arguments are fetched by number, and then the pieces are rendered. In the example the
// string for 1 is fetched before the int for 2, though it is printed last.
std::string FormatMessageV(const char* fmt, va_list args) {
    struct Piece {
        std::string literal;
        int insert = 0;  // 1..99, 0 for a literal
        Spec spec;
    };
    std::vector<Piece> pieces;
    // Index 0 stays unused; two digits at most are read, so 99 is the highest index. The first
    // insert with a given number decides how its argument is fetched.
    Spec byIndex[100];
    bool used[100] = {};
    int maxIndex = 0;
    std::string lit;
    auto flush = [&] {
        if (!lit.empty()) pieces.push_back(Piece{lit, 0, {}});
        lit.clear();
    };
    for (const char* p = fmt; *p;) {
        if (*p != '%') {
            lit.push_back(*p++);
            continue;
        }
        ++p;
        if (*p >= '1' && *p <= '9') {
            int n = *p++ - '0';
            // A third digit is plain text: "%123" is insert 12 followed by "3".
            if (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
            Spec spec;
            // Without a format between exclamation marks, an insert is a string. The same holds if
            // that format is not understood; its text is skipped all the same. If the second '!'
            // is missing, the first one stays in the output as text.
            spec.conv = 's';
            if (*p == '!') {
                const char* close = std::strchr(p + 1, '!');
                if (close) {
                    const std::string inner(p + 1, close);
                    const char* q = inner.c_str();
                    Spec parsed;
                    // The format must be used up completely by one conversion. Stars are not
                    // accepted, and %n is turned down along with unknown letters.
                    if (ParseSpec(q, parsed, false) && !*q && KindOf(parsed) != ArgKind::kNone &&
                        KindOf(parsed) != ArgKind::kSkip)
                        spec = parsed;
                    p = close + 1;
                }
            }
            flush();
            pieces.push_back(Piece{{}, n, spec});
            if (!used[n]) {
                byIndex[n] = spec;
                used[n] = true;
            }
            if (n > maxIndex) maxIndex = n;
            continue;
        }
        switch (*p) {
            case '\0':
                lit.push_back('%');
                // Continues the loop without the ++p below, which would step over the terminating
                // zero.
                continue;
            // %0 ends the message; what follows it is dropped.
            case '0':
                flush();
                goto done;
            case 'n':
                lit += "\r\n";
                break;
            default:  // %% %. %! %space and anything else: the character itself
                lit.push_back(*p);
                break;
        }
        ++p;
    }
done:
    flush();

    // Arguments are taken in the order of their numbers; a number no insert names takes one
    // pointer-sized slot.
    Arg argsByIndex[100];
    va_list ap;
    va_copy(ap, args);
    for (int i = 1; i <= maxIndex; ++i) {
        if (used[i]) {
            argsByIndex[i] = FetchArg(byIndex[i], ap);
        } else {
            (void)va_arg(ap, const void*);
        }
    }
    va_end(ap);

    std::string out;
    for (const auto& piece : pieces) {
        if (piece.insert == 0) {
            out += piece.literal;
        } else {
            Arg a = argsByIndex[piece.insert];
            // The value was fetched by the first insert with this number, but this insert's own
            // flags, width and precision apply: %1!d! and %1!04d! can show the same 7 as "7" and
            // "0007".
            a.kind = KindOf(piece.spec);
            if (a.kind != KindOf(byIndex[piece.insert])) continue;  // conflicting specs
            Render(out, piece.spec, a);
        }
    }
    return out;
}

}  // namespace

void CHLVString::FormatV(const char* pszFormat, va_list args) {
    const std::string text = hv::FormatPrintfV(pszFormat, args);
    // As the buffer's length is measured after formatting, the text ends at its first zero.
    const int n = CheckedLength(::strnlen(text.c_str(), text.size()));
    // The text is complete at this point, so arguments that point into this string have been read
    // before its buffer is emptied or replaced.
    AllocBeforeWrite(n);
    if (IsNil()) return;
    std::memcpy(m_pchData, text.data(), size_t(n));
    GetData()->nDataLength = n;
    m_pchData[n] = '\0';
}

void CHLVString::Format(const char* pszFormat, ...) {
    va_list ap;
    va_start(ap, pszFormat);
    FormatV(pszFormat, ap);
    va_end(ap);
}

void CHLVString::Format(UINT nFormatID, ...) {
    CHLVString format;
    // If the resource is not found, the format is empty and so is the result.
    format.LoadString(nFormatID);
    va_list ap;
    va_start(ap, nFormatID);
    FormatV(format, ap);
    va_end(ap);
}

void CHLVString::FormatMessage(const char* pszFormat, ...) {
    va_list ap;
    va_start(ap, pszFormat);
    const std::string text = pszFormat ? FormatMessageV(pszFormat, ap) : std::string();
    va_end(ap);
    // An empty result is reported as an exception, also for a null format, and the string keeps
    // its old text.
    if (text.empty()) AfxThrowMemoryException();
    *this = CHLVString(text.data(), CheckedLength(text.size()));
}

void CHLVString::FormatMessage(UINT nFormatID, ...) {
    CHLVString format;
    format.LoadString(nFormatID);
    va_list ap;
    va_start(ap, nFormatID);
    const std::string text = FormatMessageV(format, ap);
    va_end(ap);
    if (text.empty()) AfxThrowMemoryException();
    *this = CHLVString(text.data(), CheckedLength(text.size()));
}

// Fills the string from the loader and returns whether any text came out. Without a loader, or
// when it reports failure, the string becomes empty; the assignment of "" discards what a failing
// loader may have left in text.
BOOL CHLVString::LoadString(UINT nID) {
    CHLVString text;
    const hv::StringResourceLoader loader = g_loader.load();
    if (!loader || !loader(nID, text)) text = "";
    AssignCopy(static_cast<int>(std::strlen(text)), text);
    return GetLength() > 0;
}

// ---- system strings ----

BSTR CHLVString::AllocSysString() const {
    // Converted by stored length, so embedded zero characters reach the BSTR. The caller owns the
    // result and frees it with SysFreeString.
    const std::u16string wide = hv::ToUtf16(std::string_view(m_pchData, size_t(GetLength())));
    BSTR b = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!b) AfxThrowMemoryException();
    return b;
}

BSTR CHLVString::SetSysString(BSTR* pbstr) const {
    const std::u16string wide = hv::ToUtf16(std::string_view(m_pchData, size_t(GetLength())));
    // SysReAllocStringLen replaces the string behind pbstr and frees the old one. A null pbstr
    // raises the same exception as a lack of memory.
    if (!pbstr || !::SysReAllocStringLen(pbstr, wide.data(), static_cast<UINT>(wide.size())))
        AfxThrowMemoryException();
    return *pbstr;
}

// ---- archive form ----

CArchive& operator<<(CArchive& ar, const CHLVString& s) {
    // Writes the length in the shortest form, then the bytes without a closing zero. 200 takes one
    // byte; 300 takes 0xFF and a WORD; from 0xFFFE on, 0xFF and 0xFFFF precede a DWORD. 0xFFFE
    // cannot be stored as a WORD because the reader takes it for the UTF-16 marker.
    const DWORD len = static_cast<DWORD>(s.GetLength());
    if (len < 0xFF) {
        ar << static_cast<BYTE>(len);
    } else if (len < 0xFFFE) {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(len);
    } else {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << len;
    }
    ar.Write(s.m_pchData, len);
    return ar;
}

namespace {

// The length prefix; sets wide when the 0xFFFE marker announces UTF-16 text.
ULONGLONG ReadStringLength(CArchive& ar, bool& wide) {
    wide = false;
    BYTE b = 0;
    ar >> b;
    if (b < 0xFF) return b;
    WORD w = 0;
    ar >> w;
    if (w == 0xFFFE) {
        wide = true;
        // Behind the marker the length starts anew in the same three forms, now counting UTF-16
        // units. A second 0xFFFE would be an ordinary length.
        ar >> b;
        if (b < 0xFF) return b;
        ar >> w;
    }
    if (w < 0xFFFF) return w;
    DWORD d = 0;
    ar >> d;
    return d;
}

// Up to this many bytes a string is sized at once, as announced; longer texts grow with the
// bytes that really arrive, so a forged length cannot make us allocate gigabytes.
constexpr ULONGLONG kDirectRead = 1u << 20;
// Size of the first buffer for longer texts and upper limit of a single read.
constexpr UINT kChunk = 1u << 16;

}  // namespace

// Reads nBytes of text into a temporary and stores it, converting from UTF-16 if wide is set. An
// announced length too large for a string is rejected before anything is allocated or read.
void CHLVString::ReadArchiveBytes(CArchive& ar, ULONGLONG nBytes, bool wide) {
    // The announced length, as the string is left with it after a short read.
    const ULONGLONG announced = wide ? nBytes + 1 : nBytes;
    if (announced > kMaxLength) AfxThrowArchiveException(CArchiveException::badIndex);

    std::vector<char> buf;
    ULONGLONG got = 0;
    try {
        buf.resize(size_t(nBytes <= kDirectRead ? nBytes : kChunk));
        while (got < nBytes) {
            // Doubles the buffer once it is full, without exceeding nBytes: for 1.5 MiB it grows
            // from 64 KiB by doubling to 1 MiB and then to 1.5 MiB.
            if (got == buf.size()) buf.resize(size_t(std::min<ULONGLONG>(nBytes, got * 2)));
            const UINT want = static_cast<UINT>(std::min<ULONGLONG>(buf.size() - got, kChunk));
            const UINT r = ar.Read(buf.data() + got, want);
            got += r;
            // Fewer bytes than requested means the end of the data; the check after the loop deals
            // with it.
            if (r < want) break;
        }
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }

    // The string is changed even though the call ends in an exception. With 10 bytes announced and
    // 4 received it holds those 4 and six zero bytes; above the direct limit it holds just what
    // arrived. Wide text is stored unconverted in this case.
    if (got < nBytes) {
        if (announced <= kDirectRead) {
            buf.resize(size_t(announced), '\0');
            AssignCopy(static_cast<int>(announced), buf.data());
        } else {
            AssignCopy(static_cast<int>(got), buf.data());
        }
        AfxThrowArchiveException(CArchiveException::endOfFile);
    }

    if (!wide) {
        AssignCopy(static_cast<int>(nBytes), buf.data());
        return;
    }
    // Joins each byte pair with the low byte first: 0x41, 0x00 becomes 'A'. The casts to unsigned
    // char keep bytes from 0x80 up from being sign-extended into the other half.
    std::u16string units(size_t(nBytes / 2), u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(buf[2 * i]) |
                                         (static_cast<unsigned char>(buf[2 * i + 1]) << 8));
    // The wide text ends at its first zero unit, as it is converted zero-terminated.
    const size_t end = units.find(u'\0');
    if (end != std::u16string::npos) units.resize(end);
    const std::string text = hv::FromUtf16(units);
    AssignCopy(CheckedLength(text.size()), text.data());
}

CArchive& operator>>(CArchive& ar, CHLVString& s) {
    bool wide = false;
    const ULONGLONG len = ReadStringLength(ar, wide);
    // No text follows a zero length, so the string is just emptied.
    if (len == 0) {
        s.Empty();
        return ar;
    }
    // A wide length counts units of two bytes; the product is formed in 64 bits, so even the
    // largest DWORD does not wrap before the limit is checked.
    s.ReadArchiveBytes(ar, wide ? len * 2 : len, wide);
    return ar;
}
