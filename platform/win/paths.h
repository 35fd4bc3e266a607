// Paths, files and modules: the Parts' "\" paths, case-insensitive lookup in a folder, the
// program's and a module's own file name, loading modules, and the version block that each of
// our programs and modules carries.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

// ---- path helpers ----
namespace hv {

// "\" becomes "/" and runs of separators become one (a leading "//" too). Nothing else changes.
std::string ToPosixPath(std::string_view path);
// Joins with one "/" between (none when either side is empty); the result uses "/" only.
std::string JoinPath(std::string_view folder, std::string_view name);

// _splitpath: drive ("C:" or empty), folder with its trailing separator, name, extension with
// its point. Either separator is taken.
struct SplitPathResult {
    std::string drive, dir, fname, ext;
};
SplitPathResult SplitPath(std::string_view path);

// The entry of folder whose name equals name without regard to case (ASCII); an exact match
// wins. Empty when there is none.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder,
                                                    std::string_view name);
// What a folder's listing says of a name just found missing as written, without looking for
// that name again: whether the folder could be listed, and its entry that equals the name
// without regard to case (the name itself when it came meanwhile, or names a link to nothing).
struct ListedName {
    bool folderListed = false;
    std::optional<std::filesystem::path> entry;
};
ListedName FindListedNoCase(const std::filesystem::path& folder, std::string_view name);
// The path with "\" taken, resolved component by component without regard to case where the
// exact name does not exist. A path that does not exist comes back converted, with the
// components that did resolve.
std::filesystem::path ResolvePathNoCase(std::string_view path);

// The version of one of our binaries, as its VS_FIXEDFILEINFO would give it.
struct FileVersion {
    WORD major = 0, minor = 0, build = 0, revision = 0;
};
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& file);
// The running program's own version, from its headers as loaded (no file is read).
std::optional<FileVersion> RunningProgramVersion();

}  // namespace hv

// ---- Win32 files and folders ----
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Every path argument takes "\" or "/". Failures set GetLastError().
BOOL PathFileExistsA(LPCSTR pszPath);
DWORD GetFileAttributesA(LPCSTR lpFileName);
BOOL CreateDirectoryA(LPCSTR lpPathName, void* lpSecurityAttributes);  // ERROR_ALREADY_EXISTS
BOOL RemoveDirectoryA(LPCSTR lpPathName);
BOOL DeleteFileA(LPCSTR lpFileName);
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
// The temporary folder ($TMPDIR or /tmp) with a trailing "/"; the length, or the size needed
// (with the null) when nBufferLength is too small.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// Makes "<path>/<prefix up to 3 chars><hex>.tmp"; uUnique 0 makes a new unique empty file.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
// Absolute form of the path ("\" taken, "." and ".." folded, relative to the working folder);
// lpFilePart, when given, points at the last component in the buffer (null for a folder path
// ending in a separator). Returns the length, or the size needed (with the null).
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);

// ---- modules ----
// An HMODULE is the load address of a program or shared object, as on Windows.
//
// GetModuleFileNameA(null): the main program as <root>/bin/<executable name>, the program
// folder every program is started from; for a module, the path it was loaded from. A too
// small buffer is filled with nSize - 1 characters and a null, returns nSize and sets
// ERROR_INSUFFICIENT_BUFFER. An unknown module: 0, ERROR_MOD_NOT_FOUND.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// Null: the main program. A name: a loaded module with that file name (with or without
// ".so"/".dll", without regard to case), else null and ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// Loads a shared object ("\" paths taken; a trailing ".dll" means ".so"; a name without a
// folder is looked up in the program folder without regard to case). Null with
// ERROR_MOD_NOT_FOUND (and the loader's message in hv::LastLoaderError()) on failure.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
using FARPROC = void (*)();
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);  // ERROR_PROC_NOT_FOUND

namespace hv {
// The message of the last failed LoadLibraryA of this thread.
std::string LastLoaderError();
// The path of the running executable (/proc/self/exe), for the few that need the real one.
std::filesystem::path ExecutablePath();
}  // namespace hv

// The module that contains the caller's code (internal linkage, so each program and module
// gets its own answer), as AfxGetInstanceHandle / the DllMain instance would give it.
static inline HMODULE HvThisModule() {
    static const char marker = 0;
    Dl_info info{};
    return ::dladdr(&marker, &info) ? static_cast<HMODULE>(info.dli_fbase) : nullptr;
}

// ---- version information ----
// Each of our programs and modules carries its version (set by the build; see
// cmake/holvista.cmake: the target property HV_VERSION "a.b.c.d" and HV_DESCRIPTION); these
// read it from the file without loading it. Files without one fail with
// ERROR_RESOURCE_TYPE_NOT_FOUND.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;  // major << 16 | minor
    DWORD dwFileVersionLS;  // build << 16 | revision
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VFT_APP = 1;
inline constexpr DWORD VFT_DLL = 2;

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\" gives the VS_FIXEDFILEINFO; "\VarFileInfo\Translation" the language 0x0409 and code page
// 0x04B0; "\StringFileInfo\040904b0\<name>" the texts FileVersion ("a, b, c, d"),
// ProductVersion, FileDescription, ProductName, CompanyName, LegalCopyright, Comments,
// InternalName and OriginalFilename (puLen: characters with the null).
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
