// INI files read and written with the Windows private-profile rules.
//
// Reading: sections and keys compare without regard to case; the first section of a name and
// the first key of a name in it count; white space around names and values is dropped; a value
// enclosed in a matching pair of ' or " loses them; lines whose first non-blank character is
// ';' are comments; a line without '=' is a key without value (listed, but reads as the
// default). The file name takes "\" or "/"; its last component is matched without regard to
// case; a name without a folder means the program folder (<root>/bin). A missing file reads
// as empty (GetLastError() ERROR_FILE_NOT_FOUND). A parsed file is kept for further reads while
// it stays the same on disk.
//
// Writing keeps every other byte of the file as it was and is atomic: the new text goes to a
// temporary file in the same folder, which then replaces the old one. Writers of one folder
// are serialised across threads and processes. New lines use the file's line end (CRLF for a
// new file).
#pragma once

#include <memory>

#include "platform/win/types.h"

// lpAppName null: all section names; lpKeyName null: all key names of the section. Lists are
// each-null-terminated with a final extra null; a list that does not fit is cut, ends in two
// nulls and returns nSize - 2. A single value that does not fit is cut, null-terminated and
// returns nSize - 1. Otherwise returns the characters copied (without the null). Trailing
// blanks of lpDefault are dropped; a null lpDefault is "".
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// The value read as a signed decimal number (leading blanks and a sign allowed, reading stops
// at the first non-digit, no digits gives 0); a missing key or empty value gives nDefault.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// The "key=value" lines of a section (comments left out), each null-terminated, then a null.
// Cut lists return nSize - 2.
DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                LPCSTR lpFileName);
DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);

// lpString null deletes the key; lpKeyName null deletes the whole section. A new key goes after
// the last key of its section, a new section at the end of the file. All three null: nothing
// to do (TRUE).
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName);
// Replaces the body of the section by the given "key=value" list (each null-terminated, then a
// null); lpString null deletes the section. The section is made when missing.
BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);

namespace hv {

// One file as it stood when read, for a run of reads that is to see one version of it and to
// look for it once (a missing file too): each read answers as GetPrivateProfileIntA would
// have at that moment.
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(LPCSTR fileName);
    UINT GetInt(LPCSTR appName, LPCSTR keyName, INT nDefault) const;

private:
    std::shared_ptr<const void> text_;
};

}  // namespace hv
