#include "servers/framework/local_server.h"

#include <cstdio>

#include "platform/com/com.h"
#include "platform/win/sync.h"
#include "servers/common/com_registration.h"

CLocalServerApp* GetLocalServerApp() {
    return dynamic_cast<CLocalServerApp*>(GetProtocolMasterApp());
}

// ---- the module's reference count ----

LONG CExeModule::Lock() {
    CoAddRefServerProcess();
    return m_nLocks.fetch_add(1) + 1;
}

LONG CExeModule::Unlock() {
    const LONG left = m_nLocks.fetch_sub(1) - 1;
    CoReleaseServerProcess();
    if (left == 0) {
        if (CLocalServerApp* app = GetLocalServerApp()) {
            app->m_bServerEnding = TRUE;
            // The COM server thread ends the server, not the main thread.
            if (SUCCEEDED(app->SuspendClassObjects())) app->QuitComServerThread();
        }
    }
    return left;
}

// ---- start-up and registration ----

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
    m_crashHandler.Install(crashAppName, 1, GetCrashReporterPath());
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
    DWORD id = 0;
    m_hComThread = CreateThread(nullptr, 0, &CLocalServerApp::ComServerThreadProc, this, 0, &id);
    m_dwComThreadId = id;
    return m_hComThread != nullptr;
}

DWORD CLocalServerApp::ComServerThreadProc(LPVOID param) {
    return static_cast<CLocalServerApp*>(param)->ComServerThread();
}

DWORD CLocalServerApp::ComServerThread() {
    CoInitializeEx(nullptr, m_dwCoInitMode);
    SetEvent(GetComThreadEvent(evInitialized));
    // Start-up sets go once the channels exist; a start-up that gives up quits instead.
    const HANDLE startWaits[2] = {GetComThreadEvent(evGo), GetComQuitEvent()};
    WaitForMultipleObjects(2, startWaits, FALSE, INFINITE);

    for (const auto& entry : m_objectMap.entries) {
        hv::ComPtr<IUnknown> object = entry.makeClassObject ? entry.makeClassObject() : nullptr;
        DWORD cookie = 0;
        if (!object || FAILED(CoRegisterClassObject(entry.clsid, object.Get(), CLSCTX_LOCAL_SERVER,
                                                    REGCLS_MULTIPLEUSE, &cookie)))
            break;
        m_registrations.push_back(cookie);
        m_classObjects.push_back(object);
    }
    SetEvent(GetComThreadEvent(evRegistered));

    // The message loop: until asked to quit. The live server objects are counted here, so
    // that the last client's release ends the server (CExeModule::Unlock).
    size_t counted = 0;
    while (WaitForSingleObject(GetComQuitEvent(), kLivePollMs) != WAIT_OBJECT_0) {
        const size_t live = m_objectMap.liveObjects ? m_objectMap.liveObjects() : 0;
        while (counted < live) {
            m_module.Lock();
            ++counted;
        }
        while (counted > live && !m_bServerEnding.load()) {
            --counted;
            m_module.Unlock();
        }
    }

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
    CoUninitialize();
    Sleep(m_pauses.uninit);
    if (GetShutdownMode() == 0 && m_objectMap.deleteAll) m_objectMap.deleteAll();
    SetEvent(GetComThreadEvent(evEnded));
    return 0;
}

void CLocalServerApp::EndComServerThread(CDebug& log) {
    if (!m_bServerEnding.load()) QuitComServerThread();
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
