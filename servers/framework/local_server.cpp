#include "servers/framework/local_server.h"

#include <cstdio>

#include "platform/com/activation.h"
#include "platform/com/com.h"
#include "platform/rpc/rpc.h"
#include "platform/win/sync.h"
#include "servers/common/com_registration.h"

CLocalServerApp* GetLocalServerApp() {
    return dynamic_cast<CLocalServerApp*>(GetProtocolMasterApp());
}

// ---- the module's reference count ----

LONG CExeModule::Lock() {
    return LONG(CoAddRefServerProcess());
}

LONG CExeModule::GetLockCount() const {
    return LONG(hv::com::ServerProcessCount());
}

// One count with the COM layer's, so that the decision to end and the refusal of new objects
// are one step.
LONG CExeModule::Unlock() {
    const LONG left = LONG(CoReleaseServerProcess());
    if (left == 0 && hv::com::ServerProcessEnding()) {
        if (CLocalServerApp* app = GetLocalServerApp()) {
            app->m_bServerEnding = TRUE;
            // The COM server thread ends the server, not the main thread.
            if (SUCCEEDED(app->SuspendClassObjects())) app->QuitComServerThread();
        }
    }
    return left;
}

void LockLocalServer(bool lock) {
    if (CLocalServerApp* app = GetLocalServerApp()) {
        if (lock)
            app->Module().Lock();
        else
            app->Module().Unlock();
    }
}

// ---- start-up and registration ----

bool CLocalServerApp::ServedElsewhere() const {
    for (const auto& entry : m_objectMap.entries)
        if (hv::rpc::ServedElsewhere(entry.clsid)) return true;
    return false;
}

bool CLocalServerApp::AwaitPreviousServer() {
    return m_objectMap.entries.empty() ||
           hv::rpc::TakeOverFromPrevious(m_objectMap.entries.front().clsid);
}

void CLocalServerApp::SetShutdownPauses(DWORD notice, DWORD disconnect, DWORD stop, DWORD uninit) {
    m_pauses = {notice, disconnect, stop, uninit};
}

BOOL CLocalServerApp::InitLocalServer(LPCSTR crashAppName, REFGUID appGuid, LPCSTR baseName,
                                      LPCSTR iniBaseName, LPCSTR deviceTypeIniName,
                                      LPCSTR debugLogName, UINT vendorId, UINT descriptionId) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "OLE Initialization Failed!\n");
        return FALSE;
    }
    m_strCrashAppName = crashAppName ? crashAppName : "";
    if (!InitInstanceCommon(appGuid, baseName, iniBaseName, deviceTypeIniName, debugLogName,
                            vendorId, descriptionId))
        return FALSE;
    return m_bEmbedded;
}

HRESULT CLocalServerApp::RegisterLocalServer(BOOL reg, REFCLSID clsid, LPCSTR progId,
                                             LPCSTR viProgId) {
    HRESULT hr = S_OK;
    if (reg) {
        hr = RegisterComServer(nullptr, clsid, progId, viProgId, GetDescriptionText(),
                               GetVendorText(), 0);
        if (SUCCEEDED(hr)) {
            for (const char* lib : {"opcauto.tlb", "kvrprot.tlb", "kvradmin.tlb"})
                (void)RegisterTypeLibFromSystemDir(lib);
        }
    } else {
        hr = UnregisterComServer(clsid, progId, viProgId);
    }
    CHLVString line;
    line.Format("Register err=0x%x\n", unsigned(hr));
    m_debugLog.Write(line, 1);
    return hr;
}

// ---- the COM server thread ----

BOOL CLocalServerApp::StartComServerThread() {
    if (m_hComThread) return TRUE;
    // The thread tells its id itself: the start does not wait for it to be scheduled.
    m_hComThread =
        CreateThread(nullptr, 0, &CLocalServerApp::ComServerThreadProc, this, 0, nullptr);
    return m_hComThread != nullptr;
}

void CLocalServerApp::OfferClassObjects() {
    // Offered by this thread, so that the answer to the client that started the process waits
    // for no other thread to be woken. A registration run offers nothing: it must not take the
    // place of a running server.
    const bool offer = !m_bRegister && !m_bUnregister;
    for (size_t i = 0; offer && i < m_objectMap.entries.size(); ++i) {
        const auto& entry = m_objectMap.entries[i];
        hv::ComPtr<IUnknown> object = entry.makeClassObject ? entry.makeClassObject() : nullptr;
        DWORD cookie = 0;
        if (!object || FAILED(CoRegisterClassObject(entry.clsid, object.Get(), CLSCTX_LOCAL_SERVER,
                                                    REGCLS_MULTIPLEUSE, &cookie)))
            break;
        m_registrations.push_back(cookie);
        m_classObjects.push_back(object);
    }
    // Before the channels run, so that a crash of a poll thread is reported; after the offer,
    // which the first call waits for.
    m_crashHandler.Install(m_strCrashAppName, 1, GetCrashReporterPath());
}

void CLocalServerApp::RequestServerEnd() {
    if (SUCCEEDED(SuspendClassObjects())) QuitComServerThread();
}

DWORD CLocalServerApp::ComServerThreadProc(LPVOID param) {
    return static_cast<CLocalServerApp*>(param)->ComServerThread();
}

DWORD CLocalServerApp::ComServerThread() {
    m_dwComThreadId = GetCurrentThreadId();
    // The process's own apartment (InitLocalServer's), not m_dwCoInitMode.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    // Until asked to quit: the last object's release (CExeModule::Unlock) or a shutdown.
    WaitForSingleObject(GetComQuitEvent(), INFINITE);

    for (DWORD cookie : m_registrations)
        if (FAILED(CoRevokeClassObject(cookie))) break;
    m_registrations.clear();
    m_classObjects.clear();

    if (m_bEmbedded) {
        Sleep(m_pauses.notice);
        try {
            if (m_objectMap.notifyShutdown) m_objectMap.notifyShutdown();
        } catch (...) {
        }
        Sleep(m_pauses.disconnect);
        try {
            if (m_objectMap.disconnectAll) m_objectMap.disconnectAll();
        } catch (...) {
        }
        Sleep(m_pauses.stopChannels);
    }
    StopAll();
    // The lines are closed: a server started for a new client may open them now.
    hv::rpc::HandOver();
    CoUninitialize();
    Sleep(m_pauses.uninit);
    if (GetShutdownMode() == 0 && m_objectMap.deleteAll) m_objectMap.deleteAll();
    SetEvent(GetComThreadEvent(evEnded));
    return 0;
}

void CLocalServerApp::EndComServerThread(CDebug& log) {
    if (!m_bServerEnding.load()) QuitComServerThread();
    // A start that gave up before its offer ends the way every other one does.
    StartComServerThread();
    if (m_hComThread) {
        // Bounded: a COM server thread that hangs in its shutdown is reported, not waited for
        // for ever.
        if (WaitForSingleObject(GetComThreadEvent(evEnded), kEndedWait) != WAIT_OBJECT_0)
            log.Write("COM server thread did not end within 60 s", 1);
        else
            WaitForSingleObject(m_hComThread, kEndedWait);
        CloseHandle(m_hComThread);
        m_hComThread = nullptr;
    }
}
