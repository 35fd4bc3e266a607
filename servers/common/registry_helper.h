// CRegistryHelper: the common library's registry access (through platform/registry), the
// suite's folders, and the optional trace of every registry operation, switched on by
// HKCU\SOFTWARE\ORVIK\HOLVISTA RegistryLogOptions (bit 2) and filtered by RegistryLogFilter.
// The trace file is <root>/logs/RegistryHelper.log.
#pragma once

#include <filesystem>

#include "platform/registry/registry.h"
#include "servers/common/hlv_string.h"

inline constexpr const char* kSuiteKey = "SOFTWARE\\ORVIK\\HOLVISTA";

// A subkey relative to the suite key (empty: the suite key itself). The below-suite forms of
// CRegistryHelper take it, so that they cannot be mistaken for the forms with a full subkey.
struct CSuiteSubkey {
    explicit CSuiteSubkey(const char* sub) : subkey(sub ? sub : "") {}
    const char* subkey;
};

class CRegistryHelper {
public:
    virtual ~CRegistryHelper() = default;

    // ---- values ----
    static BOOL GetString(HKEY root, LPCSTR subkey, LPCSTR valueName, LPCSTR defaultText,
                          CHLVString& result);
    static BOOL GetDWORD(HKEY root, LPCSTR subkey, LPCSTR valueName, DWORD defaultValue,
                         DWORD& result);
    static BOOL GetRemoteString(LPCSTR computer, HKEY root, LPCSTR subkey, LPCSTR valueName,
                                LPCSTR defaultText, CHLVString& result);
    static BOOL GetRemoteDWORD(LPCSTR computer, HKEY root, LPCSTR subkey, LPCSTR valueName,
                               DWORD defaultValue, DWORD& result);
    static BOOL WriteString(HKEY root, LPCSTR subkey, LPCSTR valueName, LPCSTR text);
    static BOOL WriteDWORD(HKEY root, LPCSTR subkey, LPCSTR valueName, DWORD value);
    // True when the key could be opened (the deletion's own result does not count).
    static BOOL DeleteValue(HKEY root, LPCSTR subkey, LPCSTR valueName);
    static BOOL CheckKey(HKEY root, LPCSTR subkey);
    // Deletes the key with everything below it; a missing key counts as deleted. An empty or
    // null subkey (the hive itself) is refused.
    static BOOL DeleteKey(HKEY root, LPCSTR subkey);
    // "HKEY_LOCAL_MACHINE\SOFTWARE\...\(value)"; valueName null: without the value part.
    static CHLVString KeyText(HKEY root, LPCSTR subkey, LPCSTR valueName);

    // ---- below the suite key ----
    static BOOL GetString(HKEY root, CSuiteSubkey subkey, LPCSTR valueName, CHLVString& result);
    static BOOL GetDWORD(HKEY root, CSuiteSubkey subkey, LPCSTR valueName, DWORD& result);
    static BOOL WriteString(HKEY root, CSuiteSubkey subkey, LPCSTR valueName, LPCSTR text);
    static BOOL WriteDWORD(HKEY root, CSuiteSubkey subkey, LPCSTR valueName, DWORD value);
    static BOOL DeleteValue(HKEY root, CSuiteSubkey subkey, LPCSTR valueName);
    static BOOL CheckKey(HKEY root, CSuiteSubkey subkey);
    static BOOL DeleteKey(HKEY root, CSuiteSubkey subkey);

    // ---- suite folders ----
    // The default values of HKLM\SOFTWARE\ORVIK\HOLVISTA (and its Doc, Log, Shared keys). Where
    // the value is missing the system root's folder stands in (the root itself, <root>/doc,
    // <root>/logs, <root>/shared), as the root is where this build keeps them. addSlash
    // appends "/" to a folder that does not end in a separator.
    static BOOL GetSuiteFolder(CHLVString& result, BOOL addSlash);
    static CHLVString GetSuiteFolder();
    static BOOL GetDocFolder(CHLVString& result, BOOL addSlash);
    static BOOL GetSuiteLogFolder(CHLVString& result, BOOL addSlash);
    static BOOL GetSharedFolder(CHLVString& result, BOOL addSlash);
    // Templates as stored, else the suite folder + "Templates".
    static BOOL GetTemplatesFolder(CHLVString& result);
    // The suite folder + "Server/Data/", created when missing.
    static BOOL GetServerDataFolder(CHLVString& result);

    // ---- trace ----
    static DWORD GetLogOptions();
    static LONG SetLogOptions(DWORD options);
    static CHLVString GetLogFilter();
    static BOOL SetLogFilter(LPCSTR filter);
    static BOOL PassesLogFilter(LPCSTR line);
    static void WriteLog(LPCSTR line);
    static std::filesystem::path LogFilePath();

private:
    static BOOL TracedRead(LPCSTR computer, HKEY root, LPCSTR subkey, LPCSTR valueName,
                           bool wantString, CHLVString* text, DWORD* number);
    static BOOL DeleteKeyAt(HKEY root, LPCSTR subkey, int depth);
};
