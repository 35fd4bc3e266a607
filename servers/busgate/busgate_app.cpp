/*
 * Starts the busgate application, finds channels by name and keeps track of whether the device
 * database is loaded. InitInstance passes the server's names to the framework; InitServer loads
 * the channels first and opens the database after them. The load runs on a thread of its own that
 * leaves its outcome in m_nDeviceDbState, and a negative state makes AreDeviceModesKnown false
 * until a later open succeeds. ChannelIndexOf turns the channel numbers clients use, 1 to 32, into
 * slots 0 to 31.
 */
#include "servers/busgate/busgate_app.h"

#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/com.h"
#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/common/com_registration.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/device_db.h"

namespace {

// The ids are the ones InitInstance passes on; false tells the loader that an id has no text here.
bool BusgateText(UINT id, CHLVString& text) {
    switch (id) {
        case 101:
            text = "Veltrane Holvista/busgate OPC Server";
            return true;
        case 102:
            text = "Veltrane Vessonic AB";
            return true;
        default:
            return false;
    }
}

// The channels without a status key below the server's key, one bit each (bit 0: channel 1);
// none when the keys cannot be listed, so that each channel looks for its own.
uint32_t AbsentStatusKeys() {
    const std::string parent = std::string(kSuiteKey) + "\\Communication\\" + kBusgateProgId;
    HKEY h = nullptr;
    const LONG e = RegOpenKeyExA(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_READ, &h);
    // Without the parent key no channel can have a key below it, so every bit is set. Other errors
    // prove nothing and give 0.
    if (e == ERROR_FILE_NOT_FOUND) return ~uint32_t(0);
    if (e != ERROR_SUCCESS) return 0;
    uint32_t absent = ~uint32_t(0);
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD size = sizeof name;
        const LONG r = RegEnumKeyExA(h, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        // The loop's own increment still runs, so the listing moves on to the next key.
        if (r == ERROR_MORE_DATA) continue;  // no channel's name is that long
        if (r != ERROR_SUCCESS) {
            // A listing broken off midway would leave channels not yet seen marked as absent, so
            // the whole result is dropped.
            absent = 0;
            break;
        }
        // Key "3" clears bit 2. A name that does not start with a number gives 0 and is passed
        // over.
        const long n = std::strtol(name, nullptr, 10);
        if (n >= 1 && n <= 32) absent &= ~(uint32_t(1) << (n - 1));
    }
    RegCloseKey(h);
    return absent;
}

// Digits only: no sign, no blanks, not empty.
bool IsDigits(const std::string& s) {
    // Nine digits at most, so the largest value, 999999999, fits a 32-bit LONG and strtol cannot
    // overflow.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

CBusgateApp* GetBusgateApp() {
    // Null when there is no application or it is of another type.
    return dynamic_cast<CBusgateApp*>(GetProtocolMasterApp());
}

// ---- start-up ----

CBusgateApp::CBusgateApp()
    : CLocalServerApp({kShutdownNoticePause, kDisconnectPause, kStopChannelsPause, kUninitPause}) {
    hv::SetStringResourceLoader(&BusgateText);
}

CBusgateApp::~CBusgateApp() {
    // The channels' threads call into this application: they stop before any part of it goes,
    // whatever way the application ends.
    StopChannelThreads();
}

BOOL CBusgateApp::InitInstance() {
    return InitLocalServer("Holvista/busgate", CLSID_Busgate, "BsGate", "busgate",
                           kBusgateDeviceIni, "bg_debug.log", 102, 101);
}

BOOL CBusgateApp::InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) {
    // Without the embedded flag neither channels nor database are started, and the call still
    // succeeds.
    if (m_bEmbedded) {
        // Read once for the start of every channel: each disabled channel looked its own key
        // up, with a read of the trace options each, 62 look-ups in a default start.
        m_absentStatusKeys = AbsentStatusKeys();
        m_channels.Init(moduleFolder, baseName, iniPath);
        // The mask is a snapshot for the load above. Once it is 0, MayHaveStatusKey answers true
        // for every channel, so keys created later are not missed.
        m_absentStatusKeys = 0;
        OpenDeviceDatabase();
    }
    return TRUE;
}

CHLVString CBusgateApp::DeviceDbTemplatePath() {
    CHLVString folder;
    CRegistryHelper::GetTemplatesFolder(folder);
    const std::string text = static_cast<const char*>(folder);
    // Adds a separator only where one is needed; an empty folder gives the relative path "Server".
    if (!text.empty() && text.back() != '/' && text.back() != '\\') folder += "/";
    return folder + "Server";
}

DWORD CBusgateApp::DeviceDbThreadProc(LPVOID param) {
    auto* app = static_cast<CBusgateApp*>(param);
    // COM is initialised per thread, so this thread needs its own call, paired with CoUninitialize
    // after the load.
    CoInitializeEx(nullptr, app->m_dwCoInitMode);
    const CHLVString templates = DeviceDbTemplatePath();
    // State 0 means that no open has finished or been given up yet, which calls for LoadAll; after
    // that, ReloadAll is used.
    const LONG result =
        app->m_nDeviceDbState.load() == 0
            ? app->GetDevices().LoadAll(kBusgateDeviceDb, templates, kBusgateProtocolName)
            : app->GetDevices().ReloadAll(kBusgateDeviceDb, templates, kBusgateProtocolName);
    CoUninitialize();
    // The tick is stored before the state, so a thread that sees this -1 also finds the time of
    // the failure.
    if (result < 0) app->m_dwDeviceDbFailed = GetTickCount();
    app->m_nDeviceDbState = result < 0 ? -1 : 1;
    return 0;
}

BOOL CBusgateApp::OpenDeviceDatabase() {
    // Held during the wait too, so a second caller can block here until the first open ends or
    // times out.
    std::lock_guard<std::mutex> one(m_deviceDbOpen);
    HANDLE thread = CreateThread(nullptr, 0, &CBusgateApp::DeviceDbThreadProc, this, 0, nullptr);
    if (!thread) {
        m_debugLog.Write("Could not start the device database thread", 1);
        m_dwDeviceDbFailed = GetTickCount();
        m_nDeviceDbState = -1;
        return FALSE;
    }
    // Bounded: a database server that never answers must not keep the server from starting.
    if (WaitForSingleObject(thread, kDeviceDbWait) != WAIT_OBJECT_0) {
        // The text repeats kDeviceDbWait (120000 ms); change both together.
        m_debugLog.Write("The device database did not open within 120 s", 1);
        if (m_nDeviceDbState.load() == 0) m_nDeviceDbState = -1;
        m_dwDeviceDbFailed = GetTickCount();
    }
    // Closing the handle does not end the thread: after a time-out it runs on and can still store
    // its own result.
    CloseHandle(thread);
    if (!AreDeviceModesKnown())
        m_debugLog.Write("The device database could not be loaded: no device is written", 1);
    return AreDeviceModesKnown();
}

bool CBusgateApp::MayHaveStatusKey(LONG index) const {
    // Slots outside the 32-bit mask answer true, which also avoids an undefined shift. Index 2
    // tests bit 2, channel 3.
    if (index < 0 || index >= 32) return true;
    return !(m_absentStatusKeys.load() & (uint32_t(1) << index));
}

BOOL CBusgateApp::RetryDeviceDatabase() {
    if (AreDeviceModesKnown()) return TRUE;
    // Too soon after the last failure, the caller gets FALSE at once instead of waiting on another
    // open.
    if (!HasTimeElapsed(GetTickCount(), m_dwDeviceDbFailed.load(), m_dwDeviceDbRetry.load()))
        return FALSE;
    return OpenDeviceDatabase();
}

// With cut, "BUSGATE3.Level" becomes "BUSGATE3" and gives slot 2; without it, the dot makes the
// name invalid. "1" gives 0, while "0" and "33" give -1.
LONG CBusgateApp::ChannelIndexOf(const std::string& name, BOOL cut) {
    std::string text = name;
    if (cut) {
        const size_t dot = text.find('.');
        if (dot != std::string::npos) text.resize(dot);
    }
    if (text.empty()) return -1;
    if (IsDigits(text)) {
        const long n = std::strtol(text.c_str(), nullptr, 10);
        return n >= 1 && n <= 32 ? LONG(n - 1) : -1;
    }
    for (const char* stem : {"BUSGATE", "BSGATE"}) {
        const size_t len = std::strlen(stem);
        // The stem is matched in any letter case and needs something after it: "BUSGATE" alone
        // ends at -1.
        if (text.size() <= len || strncasecmp(text.c_str(), stem, len) != 0) continue;
        const std::string number = text.substr(len);
        if (!IsDigits(number)) return -1;
        const long n = std::strtol(number.c_str(), nullptr, 10);
        return n >= 1 && n <= 32 ? LONG(n - 1) : -1;
    }
    return -1;
}

CChannel* CBusgateApp::GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) {
    // Set first, so a null or unknown name leaves -1 rather than the caller's old value.
    if (index) *index = -1;
    const std::string text = name ? hv::FromUtf16(std::u16string_view(name)) : std::string();
    const LONG slot = ChannelIndexOf(text, cut);
    if (slot < 0) return nullptr;
    if (index) *index = slot;
    return m_channels.GetAt(slot);
}

HRESULT CBusgateApp::RegisterBusgateServer(BOOL reg) {
    return RegisterLocalServer(reg, CLSID_Busgate, kBusgateVersionedProgId, kBusgateProgId);
}

HRESULT CBusgateApp::RegisterClassEntries(BOOL reg) {
    return RegisterBusgateServer(reg);
}

HRESULT CBusgateApp::SuspendClassObjects() {
    // The COM server thread revokes the class objects as it ends.
    return S_OK;
}

int CBusgateApp::ExitInstance() {
    // Ends the COM thread while the application still exists; the destructor stops the channel
    // threads afterwards.
    EndComServerThread(m_debugLog);
    m_debugLog.Write("CBusgateApp::ExitInstance()", 1);
    return 0;
}
