/*
 * Sets up the loopgate server on top of the shared local-server framework and resolves channel
 * names to channel slots. InitInstance stores default settings before it calls InitLocalServer,
 * and ReadServerSettings then uses the current members as fallbacks for missing INI keys.
 * InitServer opens the error log and starts the channels only in embedded mode. GetHartSettings
 * hands out the resulting values as a copy, and the destructor stops the channel threads.
 */
#include "servers/loopgate/loopgate_app.h"

#include <strings.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/com.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/sync.h"
#include "servers/common/com_registration.h"
#include "servers/common/registry_helper.h"

namespace {

bool LoopgateText(UINT id, CHLVString& text) {
    switch (id) {
        case 100:
            text = "Veltrane Holvista/loopgate";
            return true;
        case 101:
            text = "Veltrane Holvista/loopgate OPC Server";
            return true;
        case 102:
            text = "Veltrane Vessonic AB";
            return true;
        default:
            return false;
    }
}

// Accepts an optional sign followed by digits alone; an empty text or a lone sign is refused.
bool IsDecimal(const std::string& s) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

// Returns null when the running master application is of another class.
CLoopgateApp* GetLoopgateApp() {
    return dynamic_cast<CLoopgateApp*>(GetProtocolMasterApp());
}

// ---- start-up ----

CLoopgateApp::CLoopgateApp()
    : CLocalServerApp({kShutdownNoticePause, kDisconnectPause, kStopChannelsPause, kUninitPause}) {
    hv::SetStringResourceLoader(&LoopgateText);
}

CLoopgateApp::~CLoopgateApp() {
    // The channels' threads call into this application: they stop before any part of it goes,
    // whatever way the application ends.
    StopChannelThreads();
}

HartServerSettings CLoopgateApp::GetHartSettings() const {
    HartServerSettings s;
    s.nLostHLVUpdates = m_nLostHLVUpdates;
    s.nOldCmd9Value = m_nOldCmd9Value;
    s.nTryTimeForConfigQuery = m_nTryTimeForConfigQuery;
    s.nWaitTimeBeforeConfigQueryRetry = m_nWaitTimeBeforeConfigQueryRetry;
    s.nMinNoOfPollsBeforeConfigQuery = m_nMinNoOfPollsBeforeConfigQuery;
    s.nMaxUpdateRateForPrioQuery = m_nMaxUpdateRateForPrioQuery;
    return s;
}

// The defaults must be in place before InitLocalServer, because ReadServerSettings falls back on
// whatever the members hold.
BOOL CLoopgateApp::InitInstance() {
    m_nLostHLVUpdates = 10;
    m_nOldCmd9Value = 120;
    m_nTryTimeForConfigQuery = 100;
    m_nWaitTimeBeforeConfigQueryRetry = 2000;
    m_nMinNoOfPollsBeforeConfigQuery = 1;
    m_nMaxUpdateRateForPrioQuery = 30000;
    return InitLocalServer("Holvista/loopgate", CLSID_Loopgate, "loopgate", "loopgate",
                           "Hartdev.ini", "lg_debug.log", 102, 101);
}

void CLoopgateApp::ReadServerSettings(LPCSTR iniPath) {
    SetSyncWriteTimeout(kMaxSyncWriteTimeout);
    const hv::ProfileSnapshot ini(iniPath);
    ReadCommonSettings(iniPath, ini);
    // Passing the current member as the default means a missing key leaves the setting alone. If
    // the settings are read again after a key was deleted, the last value stays, not the one from
    // InitInstance.
    auto read = [&ini](LPCSTR section, LPCSTR key, LONG def) {
        return static_cast<LONG>(ini.GetInt(section, key, def));
    };
    m_nLostHLVUpdates = read("ALARM_LIMIT", "LostHLVUpdates", m_nLostHLVUpdates);
    m_nOldCmd9Value = read("ALARM_LIMIT", "OldCmd9Value", m_nOldCmd9Value);
    m_nTryTimeForConfigQuery =
        read("PERFORMANCE", "TryTimeForConfigQuery", m_nTryTimeForConfigQuery);
    m_nWaitTimeBeforeConfigQueryRetry =
        read("PERFORMANCE", "WaitTimeBeforeConfigQueryRetry", m_nWaitTimeBeforeConfigQueryRetry);
    m_nMinNoOfPollsBeforeConfigQuery =
        read("PERFORMANCE", "MinNoOfPollsBeforeConfigQuery", m_nMinNoOfPollsBeforeConfigQuery);
    m_nMaxUpdateRateForPrioQuery =
        read("PERFORMANCE", "MaxUpdateRateForPrioQuery", m_nMaxUpdateRateForPrioQuery);
}

BOOL CLoopgateApp::InitServer(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) {
    CHLVString logFolder;
    CRegistryHelper::GetSuiteLogFolder(logFolder, TRUE);
    CHLVString folder = logFolder + (baseName ? baseName : "") + "/";
    // An existing folder is the normal case after the first start. With any other error the log
    // goes straight into the suite's log folder.
    if (!CreateDirectoryA(folder, nullptr) && GetLastError() != DWORD(ERROR_ALREADY_EXISTS))
        folder = logFolder;
    m_errorLog.Open(folder + "loopgateError.log", 1, true, 1000000);
    if (m_bEmbedded) m_channels.Init(moduleFolder, baseName, iniPath);
    return TRUE;
}

// Channel numbers 1 to 32 map to slots 0 to 31. "7.Temp" gives slot 6 with or without cut, and
// "LPGATE3" gives slot 2 in upper or lower case. For a name that cannot be resolved, *index is -1
// and the result null.
CChannel* CLoopgateApp::GetChannelByName(const WCHAR* name, LONG* index, BOOL cut) {
    if (index) *index = -1;
    std::string text = name ? hv::FromUtf16(std::u16string_view(name)) : std::string();
    if (cut) {
        const size_t dot = text.find('.');
        if (dot != std::string::npos) text.resize(dot);
    }
    if (text.empty()) return nullptr;
    LONG slot = -1;
    // A text that starts as a number reads as that number (C's decimal reading), so the
    // number of an item id selects its channel even when the caller did not cut the id.
    const size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (sign < text.size() && std::isdigit(static_cast<unsigned char>(text[sign]))) {
        const long n = std::strtol(text.c_str(), nullptr, 10);
        // strtol saturates on overlong digit strings, so they fail this range test as well, as do
        // negative numbers.
        if (n < 1 || n > 32) return nullptr;
        slot = LONG(n - 1);
    } else {
        for (const char* stem : {"LOOPGATE", "LPGATE"}) {
            const size_t len = std::strlen(stem);
            // A stem without a number behind it is skipped.
            if (text.size() <= len || strncasecmp(text.c_str(), stem, len) != 0) continue;
            const std::string number = text.substr(len);
            // IsDecimal lets a sign pass, so it is excluded separately: "LOOPGATE+3" is no channel
            // name. IsDecimal also comes first because it rules out an empty text.
            if (!IsDecimal(number) || number[0] == '-' || number[0] == '+') continue;
            const long n = std::strtol(number.c_str(), nullptr, 10);
            // A number out of range leaves slot at -1, so "LOOPGATE40" ends in null below.
            if (n >= 1 && n <= 32) slot = LONG(n - 1);
            break;
        }
        if (slot < 0) return nullptr;
    }
    // The slot is reported before the lookup, so *index is set whatever GetAt returns.
    if (index) *index = slot;
    return m_channels.GetAt(slot);
}

// ---- registration ----

HRESULT CLoopgateApp::RegisterLoopgateServer(BOOL reg) {
    return RegisterLocalServer(reg, CLSID_Loopgate, kLoopgateProgId,
                               kLoopgateVersionIndependentProgId);
}

// Both registration entry points take this one path, so they cannot use different ids.
HRESULT CLoopgateApp::RegisterClassEntries(BOOL reg) {
    return RegisterLoopgateServer(reg);
}

HRESULT CLoopgateApp::SuspendClassObjects() {
    // Revoking stops new activations at once; the COM server thread revokes what is left.
    return S_OK;
}

void CLoopgateApp::QuitComServerThread() {
    CProtocolMasterApp::QuitComServerThread();
}

// The channel threads are not stopped by a call here but by the destructor. The exit code is 0 in
// every case.
int CLoopgateApp::ExitInstance() {
    EndComServerThread(m_errorLog);
    m_debugLog.Write("CLoopgateApp::ExitInstance()", 1);
    return 0;
}
