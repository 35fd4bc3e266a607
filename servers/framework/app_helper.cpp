/*
 * Gathers what a server process reports about itself, controls which processors it runs on, ends
 * it after a delay on request and copies its data files to a backup. Construction fills the path
 * fields, the events and the first state; dates, version, data folder and error texts are worked
 * out at first use and then kept, under mutexes or a once flag. The shutdown thread works on the
 * helper itself, so it has to be stopped before the helper's handles are closed. CLoopgateBackup
 * drives the general copy of CBackup with one folder and pattern at a time.
 */
#include "servers/framework/app_helper.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sched.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "platform/win/sync.h"
#include "platform/win/time.h"
#include "servers/common/app_utils.h"
#include "servers/common/registry_helper.h"

namespace {

constexpr const char* kRunningMutexName = "HolvistaRunning";
constexpr const char* kDefaultShutdownReason = "Server Shutdown";
constexpr const char* kErrorTextFile = "OpcError.csr";
constexpr const char* kUnknownCodeName = "ZQKS_UKNOWN_ERROR_CODE";

// The bit of each state and the order in which the set bits are reported.
struct StateBit {
    LONG state;
    DWORD bit;
};
constexpr StateBit kStateBits[] = {
    {1, 0x2},     {2, 0x4},     {3, 0x8},      {4, 0x10},     {5, 0x20},
    {1000, 0x40}, {1001, 0x80}, {1002, 0x100}, {1003, 0x200}, {1004, 0x400},
};
// State 1 comes last, so it is reported only when no other bit is set: bits 0x402 (states 1 and
// 1004) report 1004.
constexpr LONG kReportOrder[] = {1004, 1003, 1002, 2, 1001, 1000, 5, 4, 3, 1};

// An unlisted state gives 0, which makes setting or clearing it leave the state bits as they are.
DWORD BitOfState(LONG state) {
    for (const StateBit& s : kStateBits)
        if (s.state == state) return s.bit;
    return 0;
}

// The texts the system gives for the standard codes; this platform has no message tables.
struct SystemText {
    DWORD code;
    const char* text;
};
constexpr SystemText kSystemTexts[] = {
    {0x00000000, "The operation completed successfully."},
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000FFFF, "Catastrophic failure"},
    {0x80070005, "Access is denied."},
    {0x80070006, "The handle is invalid."},
    {0x8007000E, "Not enough memory resources are available to complete this operation."},
    {0x80070057, "The parameter is incorrect."},
    {0x80040154, "Class not registered"},
    {0x80080005, "Server execution failed"},
    {0x80010108, "The object invoked has disconnected from its clients."},
    {0x800706BA, "The RPC server is unavailable."},
    {0x80020003, "Member not found."},
    {0x80020005, "Type mismatch."},
    {0x80020006, "Unknown name."},
    {0x8002000A, "Out of present range."},
};

// An empty result means the code is not in the table; GetOpcErrorText then turns to the shared
// text file.
std::string SystemMessageText(DWORD code) {
    for (const SystemText& t : kSystemTexts)
        if (t.code == code) return t.text;
    return {};
}

ULONGLONG MaskOf(const cpu_set_t& set) {
    ULONGLONG mask = 0;
    for (int i = 0; i < 64; ++i)
        if (CPU_ISSET(i, &set)) mask |= 1ULL << i;
    return mask;
}

// The processors the process may run on when it started: the "system mask".
ULONGLONG SystemMask() {
    // Worked out once, at the first call. SetProcessAffinityMask gets here before it changes
    // anything, so narrowing the process later does not shrink this mask.
    static const ULONGLONG mask = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1ULL;
        const ULONGLONG m = MaskOf(set);
        // Never 0: a failed query, or a set with nothing among the first 64 processors, counts as
        // processor 0 alone.
        return m ? m : 1ULL;
    }();
    return mask;
}

int Popcount(ULONGLONG v) {
    return __builtin_popcountll(v);
}

// Splits "major, minor, third, build".
bool ParseFileVersion(const char* text, int part[4]) {
    return text && std::sscanf(text, "%d, %d, %d, %d", &part[0], &part[1], &part[2], &part[3]) == 4;
}

}  // namespace

// ---- processor affinity ----

BOOL GetProcessAffinityMask(ULONGLONG& processMask, ULONGLONG& systemMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return FALSE;
    processMask = MaskOf(set);
    systemMask = SystemMask();
    return TRUE;
}

BOOL SetProcessAffinityMask(ULONGLONG mask) {
    // A mask that shares no processor with the system mask is refused before any thread is
    // touched.
    if ((mask & SystemMask()) == 0) {
        SetLastError(87);  // ERROR_INVALID_PARAMETER
        return FALSE;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < 64; ++i)
        if (mask & (1ULL << i)) CPU_SET(i, &set);
    // Linux keeps the affinity per thread: set it on every thread of the process.
    BOOL ok = TRUE;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(dir)) {
            // Skips "." and ".."; the other entries are named by thread id.
            if (e->d_name[0] == '.') continue;
            const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
            // One refused thread turns the result to FALSE, but the loop still sets the remaining
            // ones.
            if (::sched_setaffinity(tid, sizeof(set), &set) != 0) ok = FALSE;
        }
        ::closedir(dir);
    } else if (::sched_setaffinity(0, sizeof(set), &set) != 0) {
        ok = FALSE;
    }
    return ok;
}

ULONGLONG MultiCpuMask(DWORD n) {
    if (n <= 1) return 1;
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for n of 64 and more.
    // With n = 3, 0x7 loses bit 0 and gives 0x6; with n = 4, 0xF loses two bits and gives 0xC.
    const ULONGLONG all = n >= 64 ? ~0ULL : (1ULL << n) - 1;
    return n <= 3 ? all & ~1ULL : all & ~3ULL;
}

// ---- CAppHelper ----

CAppHelper::CAppHelper() : CAppHelper(StartedByServer{}) {
    OpenRunningMutex();
}

CAppHelper::CAppHelper(StartedByServer) : m_pResources(std::make_unique<CKVRResources>()) {
    // The user's locale for what the servers take from it: character classes, collation,
    // dates and times, system messages. Numbers stay "C", so that what is written to files
    // reads back the same whatever the user's locale; the categories nothing reads are not
    // loaded (each is a few file look-ups of the start). Before any thread is made: a thread
    // keeps the character tables of the locale it was made in.
    for (const int category : {LC_CTYPE, LC_COLLATE, LC_TIME, LC_MESSAGES})
        std::setlocale(category, "");
    SetModule(FALSE, nullptr);
    for (HANDLE& h : m_hComEvents) h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    GetSystemTimeAsFileTime(&m_ftStartTime);
    // Bits and state are written directly: SetServerState returns at once when the state equals
    // the current one, and the member already starts as NOCONFIG, so its bit would stay unset.
    m_nStateBits = BitOfState(OPC_STATUS_NOCONFIG);
    m_nServerState = OPC_STATUS_NOCONFIG;
    m_strShutdownReason = kDefaultShutdownReason;
    // The stored processor affinity is the server start-up's to apply (SetMultiCpuAffinity
    // replaces it there): applied here it would hold a server's start, and the host of a
    // module, on the one processor it names.
}

// The mutex is created without being taken; its existence is the whole signal, so the handle stays
// open until the destructor.
void CAppHelper::OpenRunningMutex() {
    // Everybody may open it: it only marks that a suite server runs.
    if (!m_hRunningMutex) m_hRunningMutex = CreateMutexA(nullptr, FALSE, kRunningMutexName);
}

// The first caller converts the UTC start time to local time under the lock. A failed conversion
// is kept as well, as an invalid date, and is not tried again.
CLogDateTime CAppHelper::GetStartDate() const {
    std::lock_guard<std::mutex> guard(m_dateLock);
    if (!m_bStartDateMade) {
        FILETIME local{};
        SYSTEMTIME st{};
        if (FileTimeToLocalFileTime(&m_ftStartTime, &local) && FileTimeToSystemTime(&local, &st))
            m_dtStart = CLogDateTime::FromSystemTime(st);
        else
            m_dtStart.m_status = CLogDateTime::invalid;
        m_bStartDateMade = true;
    }
    return m_dtStart;
}

CLogDateTime CAppHelper::GetLastUpdateDate() const {
    {
        // The inner block gives up the lock before GetStartDate takes the same one; std::mutex is
        // not recursive, so calling it with the lock held would hang the thread.
        std::lock_guard<std::mutex> guard(m_dateLock);
        if (m_bLastUpdateSet) return m_dtLastUpdate;
    }
    return GetStartDate();
}

void CAppHelper::SetLastUpdateDate(const CLogDateTime& when) {
    std::lock_guard<std::mutex> guard(m_dateLock);
    m_dtLastUpdate = when;
    m_bLastUpdateSet = true;
}

CAppHelper::~CAppHelper() {
    // The thread reads this object and waits on the cancel event, so it is ended before any of the
    // handles below is closed.
    CancelShutdownThread();
    if (m_hShutdownThread) CloseHandle(m_hShutdownThread);
    for (HANDLE h : m_hComEvents)
        if (h) CloseHandle(h);
    if (m_hShutdownCancel) CloseHandle(m_hShutdownCancel);
    if (m_hRunningMutex) CloseHandle(m_hRunningMutex);
}

BOOL CAppHelper::SetModule(BOOL library, LPCSTR moduleName) {
    m_bLibrary = library;
    m_strLibraryName = moduleName ? moduleName : "";
    HMODULE module = nullptr;
    // Without the library flag or a name the handle stays null, for which GetModuleFileNameA gives
    // the program's own path.
    if (library && moduleName) module = GetModuleHandleA(moduleName);
    char path[256] = {};
    DWORD n = GetModuleFileNameA(module, path, sizeof(path));
    if (n == 0 && module) n = GetModuleFileNameA(nullptr, path, sizeof(path));
    m_strModulePath = n ? path : "";
    {
        std::lock_guard<std::mutex> guard(m_versionLock);
        // Makes the next version getter read again, since the kept numbers belong to the previous
        // path.
        m_bVersionRead = false;
    }
    // Both splits work on m_strModulePath, so they can run only once it is set.
    SplitModuleFolder();
    return SplitModuleName();
}

bool CAppHelper::ReadVersionOf(const CHLVString& path, ModuleVersion& version) {
    // Zeroed first, so each failure below leaves version 0 in all fields.
    version = {};
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path, handle, size, block.data())) return false;
    void* text = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", &text, &len))
        return false;
    int part[4] = {};
    if (!ParseFileVersion(static_cast<const char*>(text), part)) return false;
    version = VersionOfParts(DWORD(part[0]), DWORD(part[1]), DWORD(part[2]), DWORD(part[3]));
    return true;
}

// The third number is folded into the minor version: "5, 2, 3, 40" becomes major 5, minor 2 * 100
// + 3 = 203 and build 40.
CAppHelper::ModuleVersion CAppHelper::VersionOfParts(DWORD major, DWORD minor, DWORD build,
                                                     DWORD revision) {
    ModuleVersion version;
    version.major = major;
    version.minor = minor * 100 + build;
    version.build = revision;
    return version;
}

bool CAppHelper::ReadVersion(ModuleVersion& version) const {
    if (m_bLibrary) return ReadVersionOf(m_strModulePath, version);
    const auto v = hv::RunningProgramVersion();
    version = v ? VersionOfParts(v->major, v->minor, v->build, v->revision) : ModuleVersion{};
    return v.has_value();
}

BOOL CAppHelper::ReadModuleVersion() {
    ModuleVersion version;
    // The read is done before the lock is taken, so getters are not held up by it. The result
    // replaces the kept version even when nothing was found; it is then all zeros.
    const bool found = ReadVersion(version);
    std::lock_guard<std::mutex> guard(m_versionLock);
    m_version = version;
    m_bVersionRead = true;
    return found ? TRUE : FALSE;
}

CAppHelper::ModuleVersion CAppHelper::Version() const {
    std::lock_guard<std::mutex> guard(m_versionLock);
    // The lock is held during the read, so threads that ask at the same time wait for one read
    // instead of each doing their own. A failed read is kept as zeros until SetModule or
    // ReadModuleVersion replaces it.
    if (!m_bVersionRead) {
        ReadVersion(m_version);
        m_bVersionRead = true;
    }
    return m_version;
}

// Keeps the separator, so a file name can be appended directly: "/opt/suite/server" gives
// "/opt/suite/". A colon also ends the folder part, so "C:server" gives "C:". Without a separator
// the folder is empty and the result FALSE.
BOOL CAppHelper::SplitModuleFolder() {
    int last = -1;
    for (int i = 0; i < m_strModulePath.GetLength(); ++i) {
        const char c = m_strModulePath[i];
        if (c == ':' || c == '/' || c == '\\') last = i;
    }
    m_strModuleFolder = last < 0 ? CHLVString() : m_strModulePath.Left(last + 1);
    return last >= 0;
}

BOOL CAppHelper::SplitModuleName() {
    int last = -1;
    for (int i = 0; i < m_strModulePath.GetLength(); ++i) {
        const char c = m_strModulePath[i];
        if (c == '/' || c == '\\') last = i;
    }
    // With no separator last is -1 and the whole path is taken as the name.
    CHLVString name = m_strModulePath.Mid(last + 1);
    // Cuts at the first dot, not the last: "server.1.so" becomes "server". A name that begins with
    // a dot becomes empty, and the result is FALSE.
    const int dot = name.Find('.');
    if (dot >= 0) name = name.Left(dot);
    m_strModuleName = name;
    return !name.IsEmpty();
}

const CHLVString& CAppHelper::GetDataFolder() {
    // The leading :: picks the free function; the bare name would find this member. Since the
    // string is written once only, the reference handed out can be read without a lock.
    std::call_once(m_dataFolderOnce, [this] { ::GetDataFolder(m_strDataFolder, TRUE); });
    return m_strDataFolder;
}

CHLVString CAppHelper::GetLogFolder() const {
    CHLVString folder;
    CRegistryHelper::GetSuiteLogFolder(folder, TRUE);
    return folder;
}

CHLVString CAppHelper::GetCrashReporterPath() const {
    // The servers' folder of the suite is the program folder here, and programs have no
    // extension.
    return CHLVString(hv::JoinPath(hv::ProgramDir().string(), "crashcatch").c_str());
}

// States pile up as bits, and the one reported is the first set bit in kReportOrder. From state 3
// (0x8), setting 1 gives 0xA, then 0x2 once NOCONFIG is dropped, and reports 1. Setting 1004 gives
// 0x402 and reports 1004; setting 1 again changes nothing while that bit stands.
void CAppHelper::SetServerState(LONG state) {
    if (state == m_nServerState.load()) return;
    DWORD bits = m_nStateBits.load();
    bits |= BitOfState(state);
    if (state == OPC_STATUS_RUNNING) bits &= ~BitOfState(OPC_STATUS_NOCONFIG);
    m_nStateBits = bits;
    for (LONG s : kReportOrder) {
        if (bits & BitOfState(s)) {
            m_nServerState = s;
            return;
        }
    }
}

// Drops the bit only. The reported state is worked out anew by a later SetServerState with a state
// other than the one reported.
void CAppHelper::ClearServerState(LONG state) {
    m_nStateBits &= ~BitOfState(state);
}

BOOL CAppHelper::FindSwitch(CHLVString& commandLine, LPCSTR switchName) {
    const int len = commandLine.GetLength();
    std::vector<char> buf(static_cast<size_t>(len) + 1);
    // The size includes the terminator. The search cuts in this copy, and the caller's string is
    // replaced only when the switch was found.
    std::memcpy(buf.data(), static_cast<const char*>(commandLine), buf.size());
    if (!FindSwitch(buf.data(), switchName)) return FALSE;
    commandLine = buf.data();
    return TRUE;
}

// Only the first match is cut, and the name is compared as a prefix: looking for "reg" in
// "-register" matches and leaves "ister". Where one switch name begins another, look for the
// longer one first. Spaces around the switch stay in the text.
BOOL CAppHelper::FindSwitch(char* commandLine, LPCSTR switchName) {
    if (!commandLine || !switchName || !*switchName) return FALSE;
    const size_t nameLen = std::strlen(switchName);
    for (char* p = commandLine; *p; ++p) {
        if (*p != '-' && *p != '/') continue;
        if (::strncasecmp(p + 1, switchName, nameLen) != 0) continue;
        char* rest = p + 1 + nameLen;
        // The ranges overlap, so memmove is needed; the extra byte moves the terminator along.
        std::memmove(p, rest, std::strlen(rest) + 1);
        return TRUE;
    }
    return FALSE;
}

CHLVString CAppHelper::GetOpcErrorText(HRESULT code, LANGID languageId) {
    (void)languageId;  // the texts come in one language
    const DWORD u = static_cast<DWORD>(code);
    std::string text = SystemMessageText(u);
    std::lock_guard<std::mutex> guard(m_textLock);
    // Codes 0x40000 to 0x43FFF and 0xC0040000 to 0xC0043FFF. For these the file's text takes
    // precedence over the system's; for other codes the file serves only the unknown-code wording.
    const bool serverCode = (u > 0x3FFFF && u < 0x44000) || (u > 0xC003FFFF && u < 0xC0044000);
    if ((text.empty() || serverCode) && !m_bErrorTextsOpened) {
        // Opened once, even when it fails, so that a missing file is not searched on every call.
        m_bErrorTextsOpened = TRUE;
        m_pErrorTexts = std::make_unique<CKVRResources>();
        CHLVString shared;
        CRegistryHelper::GetSharedFolder(shared, TRUE);
        const CHLVString path = shared + kErrorTextFile;
        // A failed open drops the object, so from here on a non-null pointer means the texts can
        // be read.
        if (!m_pErrorTexts->OpenResources(path, FALSE, FALSE)) m_pErrorTexts.reset();
    }
    if (serverCode && m_pErrorTexts) {
        // The low 14 bits are the text's id, so success and error codes share one numbering:
        // 0x00040007 and 0xC0040007 both look up 7.
        const std::string own = m_pErrorTexts->GetString(static_cast<WORD>(u & 0x3FFF));
        if (!own.empty()) text = own;
    }
    // Without the file, 0x80041234 ends up as "Unknown error code (80041234)". The number takes at
    // most 10 characters and a terminator, which fits the buffer.
    if (text.empty()) {
        char number[16];
        std::snprintf(number, sizeof(number), "(%X)", u);
        if (m_pErrorTexts) text = m_pErrorTexts->GetString(kUnknownCodeName);
        if (text.empty()) text = "Unknown error code ";
        text += number;
    }
    return CHLVString(text.c_str());
}

void CAppHelper::SetShutdownReason(LPCSTR text) {
    std::string t = text ? text : "";
    // Cut to 259 characters, so that the text and its terminator fit a buffer of kAppTextSize.
    if (t.size() > kAppTextSize - 1) t.resize(kAppTextSize - 1);
    std::lock_guard<std::mutex> guard(m_textLock);
    m_strShutdownReason = t.c_str();
}

void CAppHelper::GetShutdownReason(char* buffer, DWORD size) const {
    if (!buffer || size == 0) return;
    std::lock_guard<std::mutex> guard(m_textLock);
    std::snprintf(buffer, size, "%s", static_cast<const char*>(m_strShutdownReason));
}

CHLVString CAppHelper::GetShutdownReason() const {
    // Copied under the lock, as SetShutdownReason may replace the string from another thread.
    std::lock_guard<std::mutex> guard(m_textLock);
    return CHLVString(static_cast<const char*>(m_strShutdownReason));
}

DWORD CAppHelper::ReadAffinityMask(LPCSTR moduleName) {
    CHLVString key;
    key.Format("Processes\\%s", moduleName ? moduleName : "");
    DWORD mask = 1;
    if (!CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key), "ProcessAffinityMask",
                                   mask))
        mask = 1;
    return mask;
}

void CAppHelper::ApplyAffinity(DWORD mask) {
    const ULONGLONG system = SystemMask();
    // A mask with no usable processor falls back to processor 0, and bits outside the system mask
    // are trimmed below. With system 0xF, 0x30 gives 1 and 0x36 gives 0x6.
    const ULONGLONG use = (mask & system) ? mask : 1;
    SetProcessAffinityMask(system & use);
}

void CAppHelper::SetMultiCpuAffinity(BOOL useMultiCpu) {
    if (!useMultiCpu) return;
    const DWORD n = static_cast<DWORD>(Popcount(SystemMask()));
    const ULONGLONG mask = MultiCpuMask(n);
    const ULONGLONG system = SystemMask();
    // The mask counts processors, not their numbers: map it onto the processors we may use.
    ULONGLONG onSystem = 0;
    int index = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (!(system & (1ULL << cpu))) continue;
        // index counts the usable processors only. With processors 4 to 7 (system 0xF0), n is 4
        // and the mask 0xC; indexes 2 and 3 are processors 6 and 7, so onSystem becomes 0xC0.
        if (mask & (1ULL << index)) onSystem |= 1ULL << cpu;
        ++index;
    }
    if (!SetProcessAffinityMask(onSystem ? onSystem : system)) return;
    CHLVString key;
    key.Format("Processes\\%s", static_cast<const char*>(m_strModuleName));
    // Reached only when the affinity was set. The stored value is 2 for two or more usable
    // processors and else 1, not the mask just applied; ReadAffinityMask reads it back under the
    // same key.
    CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey(key), "ProcessAffinityMask",
                                n >= 2 ? 2 : 1);
}

BOOL CAppHelper::StartShutdownThread(DWORD delayMs, LONG mode) {
    // The handle is kept after the thread has ended, so a helper runs one shutdown in its life;
    // only a failed CreateThread leaves the way open for another try.
    if (m_hShutdownThread) return FALSE;  // one shutdown is enough
    m_dwShutdownDelay = delayMs;
    m_nShutdownMode = mode;
    // The event, the delay and the mode must be in place before CreateThread, because the new
    // thread reads them straight away.
    if (!m_hShutdownCancel) m_hShutdownCancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hShutdownThread = CreateThread(nullptr, 0, &CAppHelper::ShutdownThreadProc, this, 0, nullptr);
    if (!m_hShutdownThread) return FALSE;
    SetThreadPriority(m_hShutdownThread, THREAD_PRIORITY_BELOW_NORMAL);  // a lowering holds
    return TRUE;
}

DWORD CAppHelper::ShutdownThreadProc(LPVOID param) {
    auto* self = static_cast<CAppHelper*>(param);
    // Set before the wait, so IsServerEnding is already true during the delay.
    self->m_bEnding = TRUE;
    // The delay ends early only when the helper itself goes; then nothing more is done.
    if (WaitForSingleObject(self->m_hShutdownCancel, self->m_dwShutdownDelay) == WAIT_OBJECT_0)
        return 0;
    self->RequestServerEnd();
    return 0;
}

void CAppHelper::CancelShutdownThread() {
    if (!m_hShutdownThread) return;
    // The event is manual-reset and stays set, so a thread that has not reached its wait yet still
    // sees it. A second call, from the base destructor after a derived one, finds the thread ended
    // and returns at once.
    if (m_hShutdownCancel) SetEvent(m_hShutdownCancel);
    // Bounded: RequestServerEnd only suspends class objects and posts a quit.
    if (!WaitForShutdownThread(10000)) std::fprintf(stderr, "shutdown thread did not end\n");
}

BOOL CAppHelper::WaitForShutdownThread(DWORD timeoutMs) {
    // No thread counts as one that has ended. The handle is not closed here, so the wait can be
    // repeated.
    if (!m_hShutdownThread) return TRUE;
    return WaitForSingleObject(m_hShutdownThread, timeoutMs) == WAIT_OBJECT_0;
}

// ---- model names ----

CHLVString GetModelName(LONG code, BOOL nameFlag) {
    struct Model {
        LONG code;
        const char* display;
        const char* type;
    };
    static constexpr Model kModels[] = {
        {6, "Ledrik PT", "hoz"},      {67, "Kelt RLT", "klt"},         {78, "Ambor", "ambor"},
        {79, "Corra KWIL", "corra"},  {81, "Vorn GWR", "vrn"},         {83, "Tressa WTT", "hoz"},
        {88, "Yalde WTT", "hoz"},     {89, "Morvia WPT", "hoz"},       {90, "Nadro WDT", "hoz"},
        {91, "ZOV", "zov"},           {93, "Wellin WLS", "hoz"},       {95, "Thune RLG", "thune"},
        {96, "Lodden MTT", "lodden"}, {97, "Drevo Tank Hub", "drevo"}, {101, "Ossan WTT", "hoz"},
        {110, "Osvel WGWR", "osvel"}, {122, "Sundra RLT", "sundra"},   {239, "YSL", "ysl"},
    };
    for (const Model& m : kModels)
        if (m.code == code) return CHLVString(nameFlag ? m.type : m.display);
    // An unlisted code gets the type name that many listed models share, while its display name is
    // the code in hexadecimal: 5 gives "0x05", 300 gives "0x12C".
    if (nameFlag) return CHLVString("hoz");
    CHLVString text;
    text.Format("0x%02X", static_cast<unsigned>(code));
    return text;
}

// ---- CBackup ----

HRESULT CBackup::CopyFiles(LPCSTR destinationFolder, LPCSTR pattern, LPCSTR namePrefix,
                           LPCSTR sourceSubFolder) {
    std::string dest = destinationFolder && *destinationFolder
                           ? destinationFolder
                           : static_cast<const char*>(m_strDefaultDestination);
    if (dest.empty()) return E_INVALIDARG;
    std::string source = static_cast<const char*>(m_strSourceFolder);
    if (sourceSubFolder && *sourceSubFolder) source = hv::JoinPath(source, sourceSubFolder);
    source = hv::ToPosixPath(source);
    dest = hv::ToPosixPath(dest);

    std::string prefix = namePrefix ? namePrefix : "";
    for (char& c : prefix) c = hv::AnsiToLower(c);
    const char* glob = pattern && *pattern ? pattern : "*";

    DIR* dir = ::opendir(source.c_str());
    if (!dir) return S_OK;  // nothing matches in a folder that is not there
    HRESULT result = S_OK;
    // The listing is complete before the first copy, so files the copies create cannot join it,
    // even when source and destination are the same folder.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        // Case is ignored, so "A.CFG" matches "*.cfg". Without FNM_PERIOD a leading dot is an
        // ordinary character, and "*" also takes names such as ".x.cfg".
        if (::fnmatch(glob, name.c_str(), FNM_CASEFOLD) != 0) continue;
        const std::string from = hv::JoinPath(source, name);
        const DWORD attrs = GetFileAttributesA(from.c_str());
        // A file that vanished after the listing is passed over and does not fail the backup.
        if (attrs == INVALID_FILE_ATTRIBUTES) continue;
        if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) continue;
        if (!prefix.empty()) {
            std::string lower = name;
            for (char& c : lower) c = hv::AnsiToLower(c);
            // A name shorter than the prefix compares unequal and is skipped.
            if (lower.compare(0, prefix.size(), prefix) != 0) continue;
        }
        // FALSE lets the copy replace an existing file, so a backup can be repeated into the same
        // folder. The first failure stops the loop; files copied before it stay.
        if (!CopyFileA(from.c_str(), hv::JoinPath(dest, name).c_str(), FALSE)) {
            result = HRESULT_FROM_WIN32(GetLastError());
            break;
        }
    }
    return result;
}

void CBackup::GetInfo(CLogDateTime& start, DWORD counters[3], CHLVString& defaultDestination,
                      CHLVString& sourceFolder, CLogDateTime& end) const {
    start = m_dtStart;
    // The caller's array must have room for three values.
    for (int i = 0; i < 3; ++i) counters[i] = m_counters[i];
    defaultDestination = m_strDefaultDestination;
    sourceFolder = m_strSourceFolder;
    end = m_dtEnd;
}

HRESULT CLoopgateBackup::Backup(LPCSTR destinationFolder) {
    const std::string dest = hv::ToPosixPath(destinationFolder ? destinationFolder : "");
    const std::string server = hv::JoinPath(dest, "Server");
    const std::string serverData = hv::JoinPath(server, "Data");
    // The order matters: CreateDirectoryA makes one level at a time, so Server has to exist before
    // Data, and the destination itself before both. A folder that is already there is no error.
    for (const std::string& folder : {server, serverData}) {
        if (!CreateDirectoryA(folder.c_str(), nullptr) &&
            GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS))
            return HRESULT_FROM_WIN32(GetLastError());
    }
    // The suite's server folder is the program folder here, its Data folder beside the
    // programs.
    const std::string program = hv::ProgramDir().string();
    SetSourceFolder(hv::JoinPath(program, "Data").c_str());
    HRESULT hr = CopyFiles((serverData + "/").c_str(), "*.cfg", nullptr, nullptr);
    // The INI files are copied only if the channel files went well. A missing Data folder counts
    // as success, since CopyFiles returns S_OK for it.
    if (SUCCEEDED(hr)) {
        // Stays set afterwards, so GetInfo then gives the program folder as the source.
        SetSourceFolder(program.c_str());
        hr = CopyFiles((server + "/").c_str(), "*.ini", nullptr, nullptr);
    }
    return hr;
}
