// Code page conversion between the system's 8-bit texts and UTF-16. The ANSI code page of this
// platform is Windows-1252 (CP_ACP, CP_THREAD_ACP, CP_OEMCP and 1252 all mean it); CP_UTF8 is
// UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_WINDOWS_1252 = 1252;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

UINT GetACP();
UINT GetOEMCP();

// Win32 rules: a length of -1 means null-terminated (the terminator is converted and counted);
// an output size of 0 asks for the size needed; a too small output fails with
// ERROR_INSUFFICIENT_BUFFER; a length of 0 or a null input fails with ERROR_INVALID_PARAMETER;
// an unknown code page fails with ERROR_INVALID_PARAMETER.
// Windows-1252 bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to U+0081... as on Windows. Invalid
// UTF-8 becomes U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
// Characters that Windows-1252 lacks become lpDefaultChar's first byte (else '?') and set
// *lpUsedDefaultChar. No best-fit mapping is made. For CP_UTF8 lpDefaultChar and
// lpUsedDefaultChar must be null (else ERROR_INVALID_PARAMETER); a lone surrogate becomes
// U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under WC_ERR_INVALID_CHARS.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

namespace hv {

// Windows-1252 <-> UTF-16, the conversion at the COM boundary. Unmappable characters become
// '?'.
std::u16string ToUtf16(std::string_view ansi);
std::string FromUtf16(std::u16string_view wide);

// UTF-8 <-> UTF-16 and UTF-8 <-> Windows-1252 (for texts that meet Qt or the terminal).
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view wide);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// The UTF-16 code unit of one Windows-1252 byte, and the byte of one code unit (-1: none).
char16_t AnsiCharToUtf16(unsigned char c);
int Utf16CharToAnsi(char16_t c);

}  // namespace hv
