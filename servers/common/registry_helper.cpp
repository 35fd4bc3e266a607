#include "servers/common/registry_helper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

#include "platform/win/root.h"
#include "servers/common/com_registration.h"

namespace {

constexpr DWORD kTraceOn = 2;
constexpr DWORD kTextBuffer = 260;
// Keys nest no deeper than this in a store that Windows could hold; a deeper tree (or a cycle
// in a broken store) ends the recursive delete with a failure instead of the stack.
constexpr int kMaxDeleteDepth = 512;

const char* RootName(HKEY root) {
    switch (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(root))) {
        case 0x80000000u:
            return "HKEY_CLASSES_ROOT";
        case 0x80000001u:
            return "HKEY_CURRENT_USER";
        case 0x80000002u:
            return "HKEY_LOCAL_MACHINE";
        case 0x80000003u:
            return "HKEY_USERS";
        case 0x80000005u:
            return "HKEY_CURRENT_CONFIG";
        case 0x80000006u:
            return "HKEY_DYN_DATA";
        default:
            return "";
    }
}

std::string SuitePath(const CSuiteSubkey& sub) {
    std::string path = kSuiteKey;
    if (*sub.subkey) {
        path += '\\';
        path += sub.subkey;
    }
    return path;
}

CHLVString Printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    CHLVString s;
    s.FormatV(fmt, ap);
    va_end(ap);
    return s;
}

bool EndsInSeparator(const CHLVString& s) {
    const int n = s.GetLength();
    return n > 0 && (s[n - 1] == '/' || s[n - 1] == '\\');
}

void AppendSlash(CHLVString& s) {
    if (!s.IsEmpty() && !EndsInSeparator(s)) s += '/';
}

// Reads a string value without tracing (the trace settings themselves).
bool ReadUntraced(HKEY root, LPCSTR subkey, LPCSTR value, DWORD wantType, BYTE* buf, DWORD& cb) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    const LONG e = RegQueryValueExA(h, value, nullptr, &type, buf, &cb);
    RegCloseKey(h);
    return e == ERROR_SUCCESS && type == wantType;
}

// The folder of a suite key's default value, or the system root's folder for it.
BOOL SuiteFolder(LPCSTR sub, const std::filesystem::path& fallback, CHLVString& result,
                 BOOL addSlash) {
    CHLVString text;
    const std::string key = sub ? std::string(kSuiteKey) + "\\" + sub : std::string(kSuiteKey);
    if (!CRegistryHelper::GetString(HKEY_LOCAL_MACHINE, key.c_str(), "", "", text) ||
        text.IsEmpty())
        text = fallback.string().c_str();
    if (addSlash) AppendSlash(text);
    result = text;
    return TRUE;
}

}  // namespace

// ---- key text and trace ----

CHLVString CRegistryHelper::KeyText(HKEY root, LPCSTR subkey, LPCSTR valueName) {
    if (valueName) return Printf("%s\\%s\\(%s)", RootName(root), subkey ? subkey : "", valueName);
    return Printf("%s\\%s", RootName(root), subkey ? subkey : "");
}

DWORD CRegistryHelper::GetLogOptions() {
    DWORD value = 0, cb = sizeof value;
    if (!ReadUntraced(HKEY_CURRENT_USER, kSuiteKey, "RegistryLogOptions", REG_DWORD,
                      reinterpret_cast<BYTE*>(&value), cb))
        return 0;
    return value;
}

LONG CRegistryHelper::SetLogOptions(DWORD options) {
    HKEY h = nullptr;
    char cls[] = "";
    LONG e = RegCreateKeyExA(HKEY_CURRENT_USER, kSuiteKey, 0, cls, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (e != ERROR_SUCCESS) return e;
    e = RegSetValueExA(h, "RegistryLogOptions", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&options), sizeof options);
    RegCloseKey(h);
    return e;
}

CHLVString CRegistryHelper::GetLogFilter() {
    char buf[kTextBuffer + 1] = {};
    DWORD cb = kTextBuffer;
    if (!ReadUntraced(HKEY_CURRENT_USER, kSuiteKey, "RegistryLogFilter", REG_SZ,
                      reinterpret_cast<BYTE*>(buf), cb))
        return CHLVString();
    buf[cb < kTextBuffer ? cb : kTextBuffer - 1] = '\0';
    return CHLVString(buf);
}

BOOL CRegistryHelper::SetLogFilter(LPCSTR filter) {
    HKEY h = nullptr;
    char cls[] = "";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSuiteKey, 0, cls, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return FALSE;
    const char* text = filter ? filter : "";
    const LONG e =
        RegSetValueExA(h, "RegistryLogFilter", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(h);
    return e == ERROR_SUCCESS;
}

BOOL CRegistryHelper::PassesLogFilter(LPCSTR line) {
    const CHLVString filter = GetLogFilter();
    CHLVString upper(line ? line : "");
    upper.MakeUpper();
    int start = 0;
    while (start <= filter.GetLength()) {
        int bar = filter.Find('|', start);
        if (bar < 0) bar = filter.GetLength();
        CHLVString word = filter.Mid(start, bar - start);
        start = bar + 1;
        if (word.IsEmpty()) continue;
        word.MakeUpper();
        if (upper.Find(word) >= 0) return FALSE;
    }
    return TRUE;
}

std::filesystem::path CRegistryHelper::LogFilePath() {
    return hv::LogsDir() / "RegistryHelper.log";
}

void CRegistryHelper::WriteLog(LPCSTR line) {
    if (!line || !(GetLogOptions() & kTraceOn) || !PassesLogFilter(line)) return;
    const auto path = LogFilePath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // One open, append and close per line: lines of concurrent writers follow one another.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const size_t n = std::strlen(line);
    const ssize_t w = ::write(fd, line, n);
    (void)w;  // a failing trace never changes the traced operation
    ::close(fd);
}

// ---- reads ----

BOOL CRegistryHelper::TracedRead(LPCSTR computer, HKEY root, LPCSTR subkey, LPCSTR valueName,
                                 bool wantString, CHLVString* text, DWORD* number) {
    const CHLVString key = KeyText(root, subkey, valueName ? valueName : "");
    CHLVString line;
    if (computer)
        line = Printf(wantString ? "GETREMOTESTRING %s %s " : "GETREMOTEDWORD %s %s ", computer,
                      static_cast<const char*>(key));
    else
        line = Printf(wantString ? "GETSTRING %s " : "GETDWORD %s ", static_cast<const char*>(key));

    BOOL ok = FALSE;
    HKEY base = root, remote = nullptr;
    LONG e = ERROR_SUCCESS;
    if (computer) {
        e = RegConnectRegistryA(computer, root, &remote);
        if (e != ERROR_SUCCESS) {
            line += Printf(" FAILED (CONNECT %d) \n", e);
            WriteLog(line);
            return FALSE;
        }
        base = remote;
    }
    HKEY h = nullptr;
    e = RegOpenKeyExA(base, subkey, 0, KEY_READ, &h);
    if (e != ERROR_SUCCESS) {
        line += Printf(" FAILED (OPEN %d) \n", e);
    } else {
        BYTE buf[kTextBuffer + 1] = {};
        DWORD cb = wantString ? kTextBuffer : 4;
        DWORD type = REG_NONE;
        e = RegQueryValueExA(h, valueName, nullptr, &type, buf, &cb);
        RegCloseKey(h);
        if (e != ERROR_SUCCESS) {
            line += Printf(" FAILED (QUERY %d) \n", e);
        } else if (wantString && type != REG_SZ) {
            line += Printf(" FAILED (TYPE %d) \n", static_cast<int>(type));
        } else if (!wantString && type != REG_DWORD) {
            // The local number read has no blank before the type; the others do.
            line += Printf(computer ? " FAILED (TYPE %d) \n" : " FAILED (TYPE%d) \n",
                           static_cast<int>(type));
        } else if (wantString) {
            buf[cb < kTextBuffer ? cb : kTextBuffer - 1] = '\0';
            *text = reinterpret_cast<const char*>(buf);
            line += Printf(" SUCCESS '%s' \n", static_cast<const char*>(*text));
            ok = TRUE;
        } else {
            DWORD v = 0;
            std::memcpy(&v, buf, sizeof v);
            *number = v;
            line += Printf(" SUCCESS '%d' \n", static_cast<int>(v));
            ok = TRUE;
        }
    }
    if (remote) RegCloseKey(remote);
    WriteLog(line);
    return ok;
}

BOOL CRegistryHelper::GetString(HKEY root, LPCSTR subkey, LPCSTR valueName, LPCSTR defaultText,
                                CHLVString& result) {
    result = defaultText ? defaultText : "";
    return TracedRead(nullptr, root, subkey, valueName, true, &result, nullptr);
}

BOOL CRegistryHelper::GetDWORD(HKEY root, LPCSTR subkey, LPCSTR valueName, DWORD defaultValue,
                               DWORD& result) {
    result = defaultValue;
    return TracedRead(nullptr, root, subkey, valueName, false, nullptr, &result);
}

BOOL CRegistryHelper::GetRemoteString(LPCSTR computer, HKEY root, LPCSTR subkey, LPCSTR valueName,
                                      LPCSTR defaultText, CHLVString& result) {
    result = defaultText ? defaultText : "";
    return TracedRead(computer ? computer : "", root, subkey, valueName, true, &result, nullptr);
}

BOOL CRegistryHelper::GetRemoteDWORD(LPCSTR computer, HKEY root, LPCSTR subkey, LPCSTR valueName,
                                     DWORD defaultValue, DWORD& result) {
    result = defaultValue;
    return TracedRead(computer ? computer : "", root, subkey, valueName, false, nullptr, &result);
}

// ---- writes ----

namespace {

BOOL TracedWrite(HKEY root, LPCSTR subkey, LPCSTR valueName, DWORD type, const BYTE* data, DWORD cb,
                 const CHLVString& shown, const char* op) {
    const CHLVString key = CRegistryHelper::KeyText(root, subkey, valueName ? valueName : "");
    CHLVString line = Printf("%s %s ", op, static_cast<const char*>(key));
    HKEY h = nullptr;
    char cls[] = "";
    BOOL ok = FALSE;
    LONG e = RegCreateKeyExA(root, subkey, 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &h, nullptr);
    if (e != ERROR_SUCCESS) {
        line += Printf(" FAILED (CREATE %d) \n", e);
    } else {
        // Servers write their state at every start (a channel's status, the affinity): a
        // value stored already is left alone, so that such a start takes no write lock.
        e = SetValueUnlessEqual(h, valueName, type, data, cb);
        RegCloseKey(h);
        if (e != ERROR_SUCCESS) {
            line += Printf(" FAILED (SETVALUE %d) \n", e);
        } else {
            line += Printf(" SUCCESS '%s' \n", static_cast<const char*>(shown));
            ok = TRUE;
        }
    }
    CRegistryHelper::WriteLog(line);
    return ok;
}

}  // namespace

BOOL CRegistryHelper::WriteString(HKEY root, LPCSTR subkey, LPCSTR valueName, LPCSTR text) {
    const char* t = text ? text : "";
    return TracedWrite(root, subkey, valueName, REG_SZ, reinterpret_cast<const BYTE*>(t),
                       static_cast<DWORD>(std::strlen(t) + 1), CHLVString(t), "WRITESTRING");
}

BOOL CRegistryHelper::WriteDWORD(HKEY root, LPCSTR subkey, LPCSTR valueName, DWORD value) {
    return TracedWrite(root, subkey, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value, Printf("%d", static_cast<int>(value)), "WRITEDWORD");
}

BOOL CRegistryHelper::DeleteValue(HKEY root, LPCSTR subkey, LPCSTR valueName) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return FALSE;
    RegDeleteValueA(h, valueName);
    RegCloseKey(h);
    return TRUE;
}

BOOL CRegistryHelper::CheckKey(HKEY root, LPCSTR subkey) {
    CHLVString line = Printf("CHECK %s ", static_cast<const char*>(KeyText(root, subkey, nullptr)));
    HKEY h = nullptr;
    const BOOL ok = RegOpenKeyExA(root, subkey, 0, KEY_READ, &h) == ERROR_SUCCESS;
    if (ok) RegCloseKey(h);
    line += ok ? " SUCCESS \n" : " FAILED \n";
    WriteLog(line);
    return ok;
}

BOOL CRegistryHelper::DeleteKey(HKEY root, LPCSTR subkey) {
    return DeleteKeyAt(root, subkey ? subkey : "", 0);
}

BOOL CRegistryHelper::DeleteKeyAt(HKEY root, LPCSTR subkey, int depth) {
    CHLVString line =
        Printf("DELETE %s ", static_cast<const char*>(KeyText(root, subkey, nullptr)));
    auto finish = [&](BOOL ok) {
        line += ok ? " SUCCESS \n" : " FAILED \n";
        WriteLog(line);
        return ok;
    };
    // An empty path names the hive itself: deleting it would take every key of the hive.
    if (subkey[std::strspn(subkey, "\\")] == '\0') return finish(FALSE);
    if (RegDeleteKeyA(root, subkey) == ERROR_SUCCESS) return finish(TRUE);

    HKEY h = nullptr;
    const LONG e = RegOpenKeyExA(root, subkey, 0, KEY_READ, &h);
    if (e == ERROR_FILE_NOT_FOUND) return finish(TRUE);
    if (e != ERROR_SUCCESS || depth >= kMaxDeleteDepth) {
        if (h) RegCloseKey(h);
        return finish(FALSE);
    }

    std::string prefix = subkey;
    if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
    std::string previous;
    bool ok = true;
    for (;;) {
        char name[kTextBuffer + 1] = {};
        DWORD cch = kTextBuffer;
        if (RegEnumKeyExA(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // A subkey that is still first after it was deleted would loop for ever.
        if (name == previous || !DeleteKeyAt(root, (prefix + name).c_str(), depth + 1)) {
            ok = false;
            break;
        }
        previous = name;
    }
    RegCloseKey(h);
    return finish(ok && RegDeleteKeyA(root, subkey) == ERROR_SUCCESS);
}

// ---- below the suite key ----

BOOL CRegistryHelper::GetString(HKEY root, CSuiteSubkey subkey, LPCSTR valueName,
                                CHLVString& result) {
    return GetString(root, SuitePath(subkey).c_str(), valueName, "", result);
}

BOOL CRegistryHelper::GetDWORD(HKEY root, CSuiteSubkey subkey, LPCSTR valueName, DWORD& result) {
    return GetDWORD(root, SuitePath(subkey).c_str(), valueName, 0, result);
}

BOOL CRegistryHelper::WriteString(HKEY root, CSuiteSubkey subkey, LPCSTR valueName, LPCSTR text) {
    return WriteString(root, SuitePath(subkey).c_str(), valueName, text);
}

BOOL CRegistryHelper::WriteDWORD(HKEY root, CSuiteSubkey subkey, LPCSTR valueName, DWORD value) {
    return WriteDWORD(root, SuitePath(subkey).c_str(), valueName, value);
}

BOOL CRegistryHelper::DeleteValue(HKEY root, CSuiteSubkey subkey, LPCSTR valueName) {
    return DeleteValue(root, SuitePath(subkey).c_str(), valueName);
}

BOOL CRegistryHelper::CheckKey(HKEY root, CSuiteSubkey subkey) {
    return CheckKey(root, SuitePath(subkey).c_str());
}

BOOL CRegistryHelper::DeleteKey(HKEY root, CSuiteSubkey subkey) {
    return DeleteKey(root, SuitePath(subkey).c_str());
}

// ---- folders ----

BOOL CRegistryHelper::GetSuiteFolder(CHLVString& result, BOOL addSlash) {
    return SuiteFolder(nullptr, hv::SystemRoot(), result, addSlash);
}

CHLVString CRegistryHelper::GetSuiteFolder() {
    CHLVString s;
    GetSuiteFolder(s, FALSE);
    return s;
}

BOOL CRegistryHelper::GetDocFolder(CHLVString& result, BOOL addSlash) {
    return SuiteFolder("Doc", hv::SystemRoot() / "doc", result, addSlash);
}

BOOL CRegistryHelper::GetSuiteLogFolder(CHLVString& result, BOOL addSlash) {
    return SuiteFolder("Log", hv::LogsDir(), result, addSlash);
}

BOOL CRegistryHelper::GetSharedFolder(CHLVString& result, BOOL addSlash) {
    return SuiteFolder("Shared", hv::SharedDir(), result, addSlash);
}

BOOL CRegistryHelper::GetTemplatesFolder(CHLVString& result) {
    CHLVString text;
    const std::string key = std::string(kSuiteKey) + "\\Templates";
    if (GetString(HKEY_LOCAL_MACHINE, key.c_str(), "", "", text) && !text.IsEmpty()) {
        result = text;
        return TRUE;
    }
    GetSuiteFolder(text, TRUE);
    result = text + "Templates";
    return TRUE;
}

BOOL CRegistryHelper::GetServerDataFolder(CHLVString& result) {
    CHLVString suite;
    if (!GetSuiteFolder(suite, TRUE)) return FALSE;
    const CHLVString path = suite + "Server/Data/";
    std::error_code ec;
    std::filesystem::create_directories(static_cast<const char*>(path), ec);
    if (std::filesystem::is_directory(static_cast<const char*>(path), ec)) {
        result = path;
        return TRUE;
    }
    result = suite;
    return FALSE;
}
