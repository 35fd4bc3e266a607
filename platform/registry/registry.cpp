#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/registry/notify.h"
#include "platform/registry/store.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/sync.h"

using hv::registry::detail::KeyId;
using hv::registry::detail::Store;

enum class Hive { Machine, User, Users };

// What an HKEY points at. Handles are only ever looked up in the live set, never followed
// blindly, so a stale or foreign pointer is refused.
struct HKEY__ {
    KeyId id;
    Hive hive;
    REGSAM access;
};

namespace {

// Generic and standard access rights as Windows numbers them.
constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kWriteAccess =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;
constexpr DWORD kMaxKeyNameLen = 255;
constexpr DWORD kMaxValueNameLen = 16383;
constexpr DWORD kNotifyFilters = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES |
                                 REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

std::atomic<bool> g_machineReadOnly{false};

// Counts the stores opened in this process, so that a store of another root never has the
// version of the one before.
std::uint64_t g_storesOpened = 0;  // guarded by Registry::mu

bool MachineReadOnly(Hive h) {
    return h == Hive::Machine && g_machineReadOnly.load(std::memory_order_relaxed);
}

REGSAM Normalize(REGSAM sam, bool readOnly) {
    REGSAM a = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    // What a user without write rights gets from a "maximum allowed" open is read access.
    if (a & kMaximumAllowed) a = (a & ~kMaximumAllowed) | (readOnly ? KEY_READ : KEY_ALL_ACCESS);
    if (a & kGenericAll) a = (a & ~kGenericAll) | KEY_ALL_ACCESS;
    if (a & kGenericRead) a = (a & ~kGenericRead) | KEY_READ;
    if (a & kGenericWrite) a = (a & ~kGenericWrite) | KEY_WRITE;
    if (a & kGenericExecute) a = (a & ~kGenericExecute) | KEY_EXECUTE;
    return a;
}

// "A\B\C" -> {"A", "B", "C"}. A trailing backslash is allowed; a leading one or an empty level
// is not.
LONG SplitKeyPath(LPCSTR sub, std::vector<std::string>* out) {
    out->clear();
    if (!sub || !*sub) return ERROR_SUCCESS;
    if (*sub == '\\') return ERROR_BAD_PATHNAME;
    const std::string_view s(sub);
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\\', start);
        if (end == std::string_view::npos) end = s.size();
        if (end == start) return ERROR_BAD_PATHNAME;
        if (end - start > kMaxKeyNameLen) return ERROR_INVALID_PARAMETER;
        out->emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

bool IsPredefined(HKEY h) {
    return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE ||
           h == HKEY_USERS;
}

struct KeyRef {
    KeyId id = 0;
    Hive hive = Hive::User;
    REGSAM access = 0;
};

// The process's registry connection and its handles.
class Registry {
public:
    static Registry& Get() {
        // Never destroyed: other modules may close keys from their static destructors.
        static Registry* r = new Registry;
        return *r;
    }

    std::mutex mu;  // guards every field below and every use of store

    // Opens the store on first use, and again when the root in the environment changed (a
    // test runner gives each test a fresh root): a store of a removed root would send
    // activations to its programs. A forked child must not use its parent's connection: it
    // opens its own.
    LONG Ensure() {
        const pid_t self = hv::ThisProcessId();
        std::filesystem::path root = hv::SystemRoot();
        if (store && pid == self && root.native() == rootText) return ERROR_SUCCESS;
        if (store && pid != self)
            (void)store.release();  // the parent's; closing it here would harm the parent
        store.reset();
        const std::filesystem::path dir = hv::RegistryDir();
        hv::SecureSystemRoot();
        std::error_code ec;
        // A folder that is not this user's own (a link, another owner) is used as it is.
        if (!hv::EnsurePrivateDir(dir) && !std::filesystem::is_directory(dir, ec))
            return ERROR_REGISTRY_IO_FAILED;
        file = dir / "registry.db";
        // The store is the user's alone; SQLite gives its log files the store's mode.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) ::close(fd);
        for (const char* suffix : {"", "-wal", "-shm"}) hv::MakePrivateFile(file.string() + suffix);
        const LONG e = Store::Open(file, &store);
        if (e == ERROR_SUCCESS) {
            pid = self;
            rootText = std::move(root).native();
            storeNumber = ++g_storesOpened;
        }
        return e;
    }

    LONG Resolve(HKEY h, KeyRef* out) {
        if (h == HKEY_LOCAL_MACHINE) {
            *out = {hv::registry::detail::kMachineRoot, Hive::Machine, KEY_ALL_ACCESS};
        } else if (h == HKEY_CURRENT_USER) {
            *out = {hv::registry::detail::kUserRoot, Hive::User, KEY_ALL_ACCESS};
        } else if (h == HKEY_USERS) {
            *out = {hv::registry::detail::kUsersRoot, Hive::Users, KEY_ALL_ACCESS};
        } else if (h == HKEY_CLASSES_ROOT) {
            // The machine-wide classes, as for a machine-wide installation.
            *out = {store->ClassesRoot(), Hive::Machine, KEY_ALL_ACCESS};
        } else {
            if (!h || !handles.count(h)) return ERROR_INVALID_HANDLE;
            *out = {h->id, h->hive, h->access};
        }
        return ERROR_SUCCESS;
    }

    HKEY NewHandle(KeyId id, Hive hive, REGSAM access) {
        HKEY h = new HKEY__{id, hive, access};
        handles.insert(h);
        return h;
    }

    std::unique_ptr<Store> store;
    pid_t pid = 0;
    std::string rootText;           // the system root the store belongs to
    std::uint64_t storeNumber = 0;  // which of the stores this process opened
    std::filesystem::path file;
    std::unordered_set<HKEY> handles;
};

// Runs f(ref, store) under the registry lock with the handle resolved.
template <class F>
LONG WithKey(HKEY h, F&& f) {
    Registry& r = Registry::Get();
    std::lock_guard lk(r.mu);
    if (LONG e = r.Ensure(); e != ERROR_SUCCESS) return e;
    KeyRef ref;
    if (LONG e = r.Resolve(h, &ref); e != ERROR_SUCCESS) return e;
    return f(ref, *r.store);
}

LONG OpenOrCreate(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, bool create, PHKEY phkResult,
                  LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::string> path;
    if (LONG e = SplitKeyPath(lpSubKey, &path); e != ERROR_SUCCESS) return e;
    Registry& r = Registry::Get();
    std::lock_guard lk(r.mu);
    if (LONG e = r.Ensure(); e != ERROR_SUCCESS) return e;
    KeyRef base;
    if (LONG e = r.Resolve(hKey, &base); e != ERROR_SUCCESS) return e;
    const bool readOnly = MachineReadOnly(base.hive);
    const REGSAM access = Normalize(samDesired, readOnly);
    KeyId id = 0;
    bool created = false;
    if (!create || readOnly) {
        const LONG e = r.store->Find(base.id, path, &id);
        // Without write rights a missing key cannot be made.
        if (e == ERROR_FILE_NOT_FOUND && create) return ERROR_ACCESS_DENIED;
        if (e != ERROR_SUCCESS) return e;
        if (readOnly && (access & kWriteAccess)) return ERROR_ACCESS_DENIED;
    } else {
        if (LONG e = r.store->Create(base.id, path, &id, &created); e != ERROR_SUCCESS) return e;
    }
    *phkResult = r.NewHandle(id, base.hive, access);
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Copies bytes to a caller's buffer by the Win32 rules: no buffer asks for the size; a too
// small one gets ERROR_MORE_DATA and the size needed.
LONG CopyOut(const std::string& data, LPBYTE lpData, LPDWORD lpcbData) {
    const DWORD size = static_cast<DWORD>(data.size());
    if (lpData) {
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (size) std::memcpy(lpData, data.data(), size);
    }
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
}

// Copies a name with its NUL; *lpcch is the buffer size in characters on entry and the name's
// length without the NUL on success.
LONG CopyName(const std::string& name, LPSTR lpName, LPDWORD lpcch) {
    if (name.size() + 1 > *lpcch) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.data(), name.size());
    lpName[name.size()] = '\0';
    *lpcch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

void EmptyClass(LPSTR lpClass, LPDWORD lpcchClass) {
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = '\0';
    if (lpcchClass) *lpcchClass = 0;
}

FILETIME ToFileTime(std::uint64_t v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return s;
}

bool IsThisMachine(LPCSTR name) {
    if (!name) return true;
    std::string n(name);
    if (n.rfind("\\\\", 0) == 0) n.erase(0, 2);
    n = Lower(n);
    if (n.empty() || n == "." || n == "localhost") return true;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return false;
    const std::string h = Lower(host);
    return n == h || n == h.substr(0, h.find('.'));
}

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    if (!lpSubKey || !*lpSubKey) {
        // The same handle comes back, as on Windows.
        const LONG e = WithKey(hKey, [](const KeyRef&, Store&) { return ERROR_SUCCESS; });
        *phkResult = e == ERROR_SUCCESS ? hKey : nullptr;
        return e;
    }
    return OpenOrCreate(hKey, lpSubKey, kMaximumAllowed, false, phkResult, nullptr);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, void*,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
    // REG_OPTION_VOLATILE keys are kept like the others: nothing here outlives a reboot that
    // would have dropped them, and no Part depends on it.
    return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    if (!lpSubKey || !*lpSubKey) return RegOpenKeyA(hKey, lpSubKey, phkResult);
    return OpenOrCreate(hKey, lpSubKey, kMaximumAllowed, true, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) {
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    {
        Registry& r = Registry::Get();
        std::lock_guard lk(r.mu);
        if (!hKey || !r.handles.erase(hKey)) return ERROR_INVALID_HANDLE;
    }
    // Outside the lock: a closed key's pending notifications are signalled, as on Windows.
    for (HANDLE ev : hv::registry::detail::DropWatches(hKey)) ::SetEvent(ev);
    delete hKey;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        hv::registry::detail::Value v;
        if (LONG e = s.GetValue(k.id, lpValueName ? lpValueName : "", &v); e != ERROR_SUCCESS)
            return e;
        if (lpType) *lpType = v.type;
        return CopyOut(v.data, lpData, lpcbData);
    });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
    if (!lpData && cbData) return ERROR_NOACCESS;
    const std::string_view name = lpValueName ? lpValueName : "";
    if (name.size() > kMaxValueNameLen) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_SET_VALUE) || MachineReadOnly(k.hive)) return ERROR_ACCESS_DENIED;
        return s.SetValue(k.id, name, dwType,
                          std::string_view(reinterpret_cast<const char*>(lpData), cbData));
    });
}

LONG RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, LONG* lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    HKEY key = hKey;
    if (lpSubKey && *lpSubKey) {
        if (LONG e = RegOpenKeyExA(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &key); e != ERROR_SUCCESS)
            return e;
    }
    hv::registry::detail::Value v;
    LONG e = WithKey(key, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        return s.GetValue(k.id, "", &v);
    });
    if (key != hKey) RegCloseKey(key);
    if (e == ERROR_FILE_NOT_FOUND) {  // the key is there, its default value is not: ""
        v.type = REG_SZ;
        e = ERROR_SUCCESS;
    }
    if (e != ERROR_SUCCESS) return e;
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // Always a terminated text, also for a value stored without its NUL.
    std::string text = v.data.substr(0, v.data.find('\0'));
    text.push_back('\0');
    DWORD cb = lpcbData ? static_cast<DWORD>(*lpcbData) : 0;
    e = CopyOut(text, reinterpret_cast<LPBYTE>(lpData), lpcbData ? &cb : nullptr);
    if (lpcbData) *lpcbData = static_cast<LONG>(cb);
    return e;
}

LONG RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
    if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
    HKEY key = hKey;
    if (lpSubKey && *lpSubKey) {
        if (LONG e = RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                     nullptr);
            e != ERROR_SUCCESS)
            return e;
    }
    const LONG e = RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                                  static_cast<DWORD>(std::strlen(lpData) + 1));
    if (key != hKey) RegCloseKey(key);
    return e;
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
        std::string name;
        std::uint64_t written = 0;
        if (LONG e = s.EnumKey(k.id, dwIndex, &name, &written); e != ERROR_SUCCESS) return e;
        if (LONG e = CopyName(name, lpName, lpcchName); e != ERROR_SUCCESS) return e;
        EmptyClass(lpClass, lpcchClass);
        if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(written);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    DWORD cch = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        hv::registry::detail::Value v;
        if (LONG e = s.EnumValue(k.id, dwIndex, &v); e != ERROR_SUCCESS) return e;
        if (LONG e = CopyName(v.name, lpValueName, lpcchValueName); e != ERROR_SUCCESS) return e;
        if (lpType) *lpType = v.type;
        return CopyOut(v.data, lpData, lpcbData);
    });
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
    if (lpReserved) return ERROR_INVALID_PARAMETER;
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        hv::registry::detail::KeyInfo info;
        if (LONG e = s.Info(k.id, &info); e != ERROR_SUCCESS) return e;
        EmptyClass(lpClass, lpcchClass);
        if (lpcSubKeys) *lpcSubKeys = info.subKeys;
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubKeyLen;
        if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
        if (lpcValues) *lpcValues = info.values;
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueNameLen;
        if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueLen;
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(info.written);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_SET_VALUE) || MachineReadOnly(k.hive)) return ERROR_ACCESS_DENIED;
        return s.DeleteValue(k.id, lpValueName ? lpValueName : "");
    });
}

namespace {

// Deletes the key at lpSubKey ("" is hKey itself); tree also takes its subkeys.
LONG DeleteKeyAt(HKEY hKey, LPCSTR lpSubKey, bool tree) {
    std::vector<std::string> path;
    if (LONG e = SplitKeyPath(lpSubKey, &path); e != ERROR_SUCCESS) return e;
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (path.empty() && !(k.access & kDelete)) return ERROR_ACCESS_DENIED;
        if (MachineReadOnly(k.hive)) {
            KeyId id = 0;
            const LONG e = s.Find(k.id, path, &id);
            return e != ERROR_SUCCESS ? e : ERROR_ACCESS_DENIED;
        }
        return s.DeleteKey(k.id, path, !tree);
    });
}

}  // namespace

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKeyAt(hKey, lpSubKey, false);
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    if (lpSubKey && *lpSubKey) return DeleteKeyAt(hKey, lpSubKey, true);
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_SET_VALUE) || MachineReadOnly(k.hive)) return ERROR_ACCESS_DENIED;
        return s.DeleteContents(k.id);
    });
}

LONG SHDeleteKeyA(HKEY hKey, LPCSTR pszSubKey) {
    if (!pszSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKeyAt(hKey, pszSubKey, true);
}

LONG RegFlushKey(HKEY hKey) {
    return WithKey(hKey, [](const KeyRef&, Store& s) { return s.Flush(); });
}

LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (!IsThisMachine(lpMachineName)) return ERROR_BAD_NETPATH;
    if (!IsPredefined(hKey)) return ERROR_INVALID_HANDLE;
    *phkResult = hKey;
    return ERROR_SUCCESS;
}

LONG RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                             BOOL fAsynchronous) {
    const DWORD filter = dwNotifyFilter & ~REG_NOTIFY_THREAD_AGNOSTIC;
    // A synchronous watch would block without a bound; no caller needs one.
    if (!fAsynchronous || filter == 0 || (filter & ~kNotifyFilters)) return ERROR_INVALID_PARAMETER;
    if (!hEvent) return ERROR_INVALID_HANDLE;
    return WithKey(hKey, [&](const KeyRef& k, Store& s) {
        if (!(k.access & KEY_NOTIFY)) return ERROR_ACCESS_DENIED;
        hv::registry::detail::Watch w{hKey, k.id, bWatchSubtree != FALSE, filter, hEvent, {}};
        if (LONG x = s.GetStamps(k.id, &w.base); x != ERROR_SUCCESS) return x;
        // Under the registry lock, so that the handle cannot be closed in between.
        hv::registry::detail::AddWatch(Registry::Get().file, w);
        return ERROR_SUCCESS;
    });
}

namespace hv::registry {

void SetMachineReadOnly(bool readOnly) {
    g_machineReadOnly.store(readOnly, std::memory_order_relaxed);
}

LONG ReadValue(HKEY root, LPCSTR subKey, LPCSTR name, ValueRead* read) {
    if (!read) return ERROR_INVALID_PARAMETER;
    auto failed = [read](LONG e) {
        *read = ValueRead{e, REG_NONE, {}, {}};
        return e;
    };
    std::vector<std::string> path;
    if (LONG e = SplitKeyPath(subKey, &path); e != ERROR_SUCCESS) return failed(e);
    Registry& r = Registry::Get();
    std::lock_guard lk(r.mu);
    if (LONG e = r.Ensure(); e != ERROR_SUCCESS) return failed(e);
    KeyRef base;
    if (LONG e = r.Resolve(root, &base); e != ERROR_SUCCESS) return failed(e);
    const std::int64_t known = read->version.store == r.storeNumber ? read->version.writes : 0;
    std::int64_t writes = 0;
    LONG found = ERROR_SUCCESS;
    detail::Value v;
    if (LONG e =
            r.store->ReadValueSince(known, base.id, path, name ? name : "", &writes, &found, &v);
        e != ERROR_SUCCESS)
        return failed(e);
    if (writes != known) {
        *read = ValueRead{found, found == ERROR_SUCCESS ? v.type : REG_NONE,
                          found == ERROR_SUCCESS ? std::move(v.data) : std::string(),
                          StoreVersion{r.storeNumber, writes}};
    }
    return read->rc;
}

}  // namespace hv::registry
