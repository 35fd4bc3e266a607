/*
 * Gathers small helpers that stand alone: date and version texts, program paths, kernel release
 * numbers, a timed wait, connection status entries and a mutex wrapper. Date texts pass through
 * one field formatter, whether the time comes from the local clock or from a DATE value. The data
 * folder is built on the module folder, which is cut from the executable's path. Both connection
 * functions walk the same numbered keys under the current user's registry hive, so they must agree
 * on key names and range. Apart from the mutex in each lock object, nothing is kept between calls.
 */
#include "servers/common/app_utils.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/win/paths.h"
#include "platform/win/time.h"
#include "servers/common/registry_helper.h"

namespace {

constexpr DWORD kNoServer = 0x800106BA;  // the "RPC server unavailable" code
// Both scans include this number, so the keys tried run from Computer1 to Computer19.
constexpr int kMaxConnections = 19;

// A null st stands for a date that could not be converted. Each field then becomes -1, and the
// time alone reads "-1:-1:-1".
void FormatFields(const SYSTEMTIME* st, bool withDate, CHLVString& result) {
    const int y = st ? st->wYear : -1, mo = st ? st->wMonth : -1, d = st ? st->wDay : -1;
    const int h = st ? st->wHour : -1, mi = st ? st->wMinute : -1, s = st ? st->wSecond : -1;
    if (withDate)
        result.Format("%d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    else
        result.Format("%02d:%02d:%02d", h, mi, s);
}

void FormatDate(DATE value, bool withDate, CHLVString& result) {
    SYSTEMTIME st{};
    FormatFields(VariantTimeToSystemTime(value, &st) ? &st : nullptr, withDate, result);
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

CHLVString ComputerName() {
    // The zeroed buffer and the size less one keep a terminator in place even when a long host
    // name is cut off. On failure the name is empty.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return CHLVString(host);
}

CHLVString ConnectionKey(int n) {
    CHLVString key;
    key.Format("Connections\\Computer%d", n);
    return key;
}

}  // namespace

void FormatCurrentDateTime(CHLVString& result) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    FormatFields(&st, true, result);
}

void FormatCurrentTime(CHLVString& result) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    FormatFields(&st, false, result);
}

void FormatDateTime(DATE value, CHLVString& result) {
    FormatDate(value, true, result);
}
void FormatTime(DATE value, CHLVString& result) {
    FormatDate(value, false, result);
}

void SplitVersion(DWORD version, int& major, int& minor, int& build) {
    major = static_cast<int>((version >> 24) & 0xFF);
    minor = static_cast<int>((version >> 16) & 0xFF);
    build = static_cast<int>((version >> 8) & 0xFF);
}

DWORD MakeVersion(int major, int minor, int build) {
    // Nothing is masked here, so each part must lie within 0 to 255 or it carries into the part
    // above. For 2, 65 and 0 the result is 0x02410000, with the lowest byte left zero.
    return ((DWORD(major) * 256 + DWORD(minor)) * 256 + DWORD(build)) * 256;
}

void FormatVersion(CHLVString& result, DWORD version, BOOL withPoint) {
    int major = 0, minor = 0, build = 0;
    SplitVersion(version, major, minor, build);
    // The minor number is printed as a character: 0x02410500 splits into 2, 65 and 5, and gives
    // "2.A5" or "2A5".
    result.Format(withPoint ? "%d.%C%d" : "%d%C%d", major, minor, build);
}

BOOL GetModuleFolder(char* buffer) {
    if (!buffer) return FALSE;
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off, so it is refused like a failed call. This
    // also guarantees that the folder and its terminator fit in MAX_PATH bytes.
    if (n == 0 || n >= MAX_PATH) return FALSE;
    int cut = -1;
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
        if (IsSeparator(path[i])) {
            cut = i;
            break;
        }
    }
    if (cut < 0) return FALSE;
    // The copy includes the separator itself, because callers append names directly to the folder.
    std::memcpy(buffer, path, size_t(cut) + 1);
    buffer[cut + 1] = '\0';
    return TRUE;
}

BOOL GetModuleFolder(CHLVString& result) {
    char buf[MAX_PATH + 1];
    if (!GetModuleFolder(buf)) {
        result.Empty();
        return FALSE;
    }
    result = buf;
    return TRUE;
}

void GetDataFolder(CHLVString& result, BOOL withSlash) {
    CHLVString folder;
    GetModuleFolder(folder);
    const CHLVString data = folder + "Data";
    std::error_code ec;
    // The result of the creation is not used, since an existing folder is not an error. The
    // directory test below decides, and it also rejects a plain file called "Data".
    std::filesystem::create_directory(static_cast<const char*>(data), ec);
    if (std::filesystem::is_directory(static_cast<const char*>(data), ec))
        result = withSlash ? data + "/" : data;
    else
        result = folder;
}

BOOL MakeAppObjectName(LPCSTR appName, int kind, CHLVString& result) {
    // The match is case-sensitive and accepts "exe" anywhere in the name, not just at its end.
    if (!appName || !std::strstr(appName, "exe")) return FALSE;
    const char* word = nullptr;
    if (kind == 0)
        word = "App_Registred";
    else if (kind == 1)
        word = "App_Running";
    else
        return FALSE;
    result.Format("Global\\%s-VeltraneHolvista_%s_%s", static_cast<const char*>(ComputerName()),
                  appName, word);
    return TRUE;
}

namespace {
void KernelRelease(DWORD& major, DWORD& minor) {
    major = minor = 0;
    struct utsname u {};
    if (::uname(&u) != 0) return;
    unsigned long a = 0, b = 0;
    // One parsed number is enough: "5.15.0" gives 5 and 15, while a release of just "6" gives 6
    // and 0.
    if (std::sscanf(u.release, "%lu.%lu", &a, &b) >= 1) {
        major = static_cast<DWORD>(a);
        minor = static_cast<DWORD>(b);
    }
}
}  // namespace

DWORD GetOSMajorVersion() {
    DWORD major = 0, minor = 0;
    KernelRelease(major, minor);
    return major;
}

DWORD GetOSPlatformId() {
    return 2;
}

void GetOSVersion(DWORD& major, DWORD& minor) {
    KernelRelease(major, minor);
}

BOOL WaitTicks(DWORD span) {
    // Unsigned subtraction keeps the check right when the counter wraps: from 0xFFFFFFF0 to 0x10
    // counts as 32 ticks.
    const DWORD start = GetTickCount();
    while (!HasTimeElapsed(GetTickCount(), start, span)) Sleep(span / 10);
    return TRUE;
}

LONG NormalizeServerState(LONG state) {
    return (state >= 2 && state <= 5) ? state : 1;
}

BOOL FindConnectionStatus(LPCSTR computer, DWORD& status) {
    status = kNoServer;
    // A null or empty name asks for the entry whose Local value is "1". Any other name is compared
    // with Name, ignoring case.
    const bool wantLocal = !computer || !*computer;
    for (int n = 1; n <= kMaxConnections; ++n) {
        const CHLVString key = ConnectionKey(n);
        CHLVString local, name;
        const BOOL haveStatus =
            CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key), "Status", status);
        const BOOL haveLocal =
            CRegistryHelper::GetString(HKEY_CURRENT_USER, CSuiteSubkey(key), "Local", local);
        const BOOL haveName =
            CRegistryHelper::GetString(HKEY_CURRENT_USER, CSuiteSubkey(key), "Name", name);
        // An entry must have all three values to be considered, so one without Local is passed
        // over even when its name matches.
        if (!haveStatus || !haveLocal || !haveName) continue;
        if (wantLocal ? local == "1" : name.CompareNoCase(computer) == 0) break;
    }
    return TRUE;
}

BOOL SetConnectionStatus(LPCSTR computer, DWORD status) {
    BOOL written = FALSE;
    for (int n = 1; n <= kMaxConnections; ++n) {
        const CHLVString key = ConnectionKey(n);
        CHLVString name;
        if (!CRegistryHelper::GetString(HKEY_CURRENT_USER, CSuiteSubkey(key), "Name", name))
            continue;
        // Here a null computer is compared as an empty name; the Local value plays no part.
        if (name.CompareNoCase(computer ? computer : "") != 0) continue;
        written =
            CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key), "Status", status);
        // If a write fails, the scan goes on to a later entry with the same name. The first
        // successful write ends it, so further duplicates keep their old status.
        if (written) break;
    }
    return written;
}

// ---- lock ----

CLockHelper::CLockHelper() : m_hMutex(CreateMutexA(nullptr, FALSE, nullptr)) {}

CLockHelper::~CLockHelper() {
    if (m_hMutex) CloseHandle(m_hMutex);
}

BOOL CLockHelper::Lock() {
    return Lock(INFINITE);
}

BOOL CLockHelper::Lock(DWORD timeoutMs) {
    // If the mutex could not be created, this returns false at once without waiting. The owning
    // thread may lock again, but needs one Unlock for each successful Lock.
    return m_hMutex && WaitForSingleObject(m_hMutex, timeoutMs) == WAIT_OBJECT_0;
}

BOOL CLockHelper::Unlock() {
    // Only the thread that owns the mutex can release it; a call from another thread returns
    // false.
    return m_hMutex && ReleaseMutex(m_hMutex);
}
