// Small text and file utilities: reading one INI key, a tokenizer, copying a file found in a
// list of folders, separators, first words, bounded copies, SAFEARRAY counts.
#pragma once

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/common/hlv_string.h"

// The value of key in section of an INI file, else the default, into out (size bytes with
// the terminator); returns the characters copied. On this platform (the NT family) the
// system's profile reader does the work.
DWORD ReadIniString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR out, DWORD size,
                    LPCSTR path);
// The same by a direct scan of the file, the way a system without a profile reader reads it:
// lines of up to 499 characters, the first matching key of a matching section wins, the value
// starts after the "=" and the blanks and further "=" that follow it.
DWORD ReadIniStringDirect(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR out, DWORD size,
                          LPCSTR path);

// Set up by its user field by field: cursor, delimiters, blank flag; the token starts empty.
struct CTextTokenizer {
    static constexpr int kTokenSize = 256;

    const char* m_pCursor = nullptr;      // where the next scan starts
    const char* m_pTokenStart = nullptr;  // where the last scan started
    const char* m_pszDelimiters = "";     // characters that are tokens of their own
    char m_szToken[kTokenSize] = {};      // the last token
    BOOL m_bBlankEndsToken = FALSE;       // white space also ends an unquoted token

    // The next token; an empty one at the end of the text.
    char* NextToken();
    void NextTokenCopy(char* out /* kTokenSize bytes */);
    // A token of at least 2 characters that starts and ends with the same quote (" or ') comes
    // without them; *pEmpty (may be null) tells whether it is empty.
    char* NextTokenUnquoted(BOOL* pEmpty);
    void NextTokenUnquotedCopy(char* out /* kTokenSize bytes */, BOOL* pEmpty);
};

// Copies name from the first folder of the ";"-separated list that holds it (the name found
// without regard to case) to dest; true when a copy succeeded.
BOOL CopyFileFromSearchPath(LPCSTR folders, LPCSTR fileName, LPCSTR dest, BOOL failIfExists);

// Paths here use "/": a separator is appended to (removed from) a folder text that does not
// end (ends) in "/" or "\".
CHLVString AddBackslash(const CHLVString& text);
CHLVString RemoveBackslash(const CHLVString& text);
// After leading white space, the text up to its first blank; false, result untouched, when
// nothing is left.
BOOL FirstWord(const CHLVString& text, CHLVString& result);
// Position of the first `second` minus that of the first `first`, minus 1; true when that is
// not negative. False, gap untouched, when either is missing.
BOOL CharGap(const char* text, char first, char second, int& gap);
// ASCII case mapping in place (the C library's single-byte mapping).
void LowerCaseInPlace(char* text);
void UpperCaseInPlace(char* text);
// Copies at most size - 1 bytes and a zero; null when either text is missing (or size is 0).
char* SafeStrCopy(char* dest, const char* src, size_t size);
// As SafeStrCopy into *pDest; when src does not fit and grow is set, *pDest (allocated with
// new[]) is replaced by a new[] buffer of src's length + 1 and src is copied whole.
char* CopyTextGrow(char** pDest, const char* src, size_t size, BOOL grow);
HRESULT GetSafeArrayCount(SAFEARRAY* psa, UINT dim, LONG* pCount);
// 20, 36, 68, 192, 216.
BOOL IsCodeInList(WORD code);
// 9, 10, 11 and every value above 13.
BOOL IsCodeInRanges(LONG code);
