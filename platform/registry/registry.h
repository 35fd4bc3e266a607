// The registry: hives HKLM, HKCU, HKEY_USERS and HKCR (HKCR reads and writes
// HKLM\SOFTWARE\Classes), with the Win32 calls and result codes. Names of keys and values are
// compared without regard to case and keep the case they were created with. Subkeys enumerate
// sorted by name without regard to case, values in the order they were first set.
// The store is <root>/registry/registry.db (SQLite, WAL), shared by every process of the system
// root: each write is one transaction, so a process that dies loses no finished write. A write
// that waits more than 10 s for another process fails with ERROR_CANTWRITE.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD REG_NOTIFY_CHANGE_NAME = 0x1;
inline constexpr DWORD REG_NOTIFY_CHANGE_ATTRIBUTES = 0x2;
inline constexpr DWORD REG_NOTIFY_CHANGE_LAST_SET = 0x4;
inline constexpr DWORD REG_NOTIFY_CHANGE_SECURITY = 0x8;
inline constexpr DWORD REG_NOTIFY_THREAD_AGNOSTIC = 0x10000000;

// Win32 shapes. Results are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ERROR_INVALID_HANDLE ...).
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, void* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
// The unnamed (default) value of a subkey, as REG_SZ.
LONG RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, LONG* lpcbData);
LONG RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Deletes a key that has no subkeys (one with subkeys: ERROR_ACCESS_DENIED, as Windows); an
// empty lpSubKey deletes hKey's own key. Handles still open on a deleted key answer
// ERROR_KEY_DELETED.
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes a key with all its subkeys and values (lpSubKey null or empty: the key's contents).
LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
// The shell's form: deletes pszSubKey with all its subkeys and values.
LONG SHDeleteKeyA(HKEY hKey, LPCSTR pszSubKey);
LONG RegFlushKey(HKEY hKey);
// Remote registries are not reachable here: a computer name other than this machine's fails
// with ERROR_BAD_NETPATH.
LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult);
// Signals hEvent (a platform/win event) once when the key (or, with bWatchSubtree, its subtree)
// changes in any process of the system root, when it is deleted, or when hKey is closed.
// Asynchronous only: fAsynchronous FALSE fails with ERROR_INVALID_PARAMETER.
LONG RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                             BOOL fAsynchronous);

namespace hv::registry {
// Makes HKEY_LOCAL_MACHINE (and HKCR's writes, which land there) read-only for this process,
// as for a user without administrator rights: creates, writes, deletes and opens asking for
// write access fail with ERROR_ACCESS_DENIED; reads work.
void SetMachineReadOnly(bool readOnly);

// What a reader keeps beside what it read: while the version stays equal, no process has
// written to the store, and reading again would answer the same.
struct StoreVersion {
    std::uint64_t store = 0;  // which store this process has open (a new root's is another)
    std::int64_t writes = 0;  // the store's count of writes
    bool operator==(const StoreVersion&) const = default;
};

// A value as one read of the store found it, with the store's version at that read.
struct ValueRead {
    LONG rc = ERROR_SUCCESS;  // ERROR_FILE_NOT_FOUND for a missing key or value
    DWORD type = REG_NONE;
    std::string data;      // the bytes as stored
    StoreVersion version;  // store 0: not read, or the read failed
};

// Reads the value `name` (null: the default value) of root\subKey and the store's version in
// one read transaction. A *read of the same value whose version is still the store's is left
// as it is, at the cost of a read of the version alone. Returns read->rc; when the store could not
// be read (ERROR_CANTREAD and the like) or the handle or path is bad, that error with no version.
LONG ReadValue(HKEY root, LPCSTR subKey, LPCSTR name, ValueRead* read);
}  // namespace hv::registry
