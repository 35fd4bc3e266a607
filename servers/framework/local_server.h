// CLocalServerApp: the part of a protocol server's application object that makes it a local COM
// server: the class objects offered at the go event and revoked by the COM server thread, the
// module lock count that ends the process with its last client, the shutdown order (notice,
// disconnect, stop) and the server's self-registration. The protocol server supplies its names,
// channels and object map.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/types.h"
#include "servers/framework/app.h"
#include "servers/framework/crash_handler.h"

// What the COM server thread needs of the OPC server objects: the class objects to register
// and the live objects to notify and disconnect at shutdown. The objects count themselves
// (LockLocalServer from their construction to their destruction).
struct LocalServerObjectMap {
    struct Entry {
        CLSID clsid;
        std::function<hv::ComPtr<IUnknown>()> makeClassObject;
    };
    std::vector<Entry> entries;
    std::function<void()> notifyShutdown;  // ShutdownRequest to every sink
    std::function<void()> disconnectAll;   // CoDisconnectObject on every server object
    std::function<void()> deleteAll;       // what is left of the server objects; may be empty
};

// The server's reference count (the process's server count of the COM layer): the process
// ends when it drops to 0, and takes no new object from then on.
class CExeModule {
public:
    LONG Lock();
    // The new count; at 0 the server stops taking activations and ends.
    LONG Unlock();
    LONG GetLockCount() const;
};

// Counts a live server object, or a client's LockServer, against this process's module (no
// effect without a local server application).
void LockLocalServer(bool lock);

class CLocalServerApp : public CProtocolMasterApp {
public:
    // The pauses of the COM server thread's shutdown (the clients get time to let go).
    struct ShutdownPauses {
        DWORD notice;
        DWORD disconnect;
        DWORD stopChannels;
        DWORD uninit;
    };
    // Bound of the main thread's wait for the COM server thread's end.
    static constexpr DWORD kEndedWait = 60000;

    BOOL StartComServerThread() override;
    void OfferClassObjects() override;
    // The COM server thread runs from the offer on: a quit asked for before it runs is what
    // it finds first.
    void RequestServerEnd() override;

    void SetObjectMap(LocalServerObjectMap map) { m_objectMap = std::move(map); }
    CExeModule& Module() { return m_module; }
    BOOL IsEnding() const { return m_bServerEnding.load(); }
    // The pauses of the shutdown, shortened by tests.
    void SetShutdownPauses(DWORD notice, DWORD disconnect, DWORD stop, DWORD uninit);

protected:
    explicit CLocalServerApp(ShutdownPauses pauses)
        : CProtocolMasterApp(StartedByServer{}), m_pauses(pauses) {}

    // COM, the common start-up and, once the class is offered, the crash handler; true when
    // the server is to keep running.
    BOOL InitLocalServer(LPCSTR crashAppName, REFGUID appGuid, LPCSTR baseName, LPCSTR iniBaseName,
                         LPCSTR deviceTypeIniName, LPCSTR debugLogName, UINT vendorId,
                         UINT descriptionId);
    // Registers the server with its type libraries, or removes the registration.
    HRESULT RegisterLocalServer(BOOL reg, REFCLSID clsid, LPCSTR progId, LPCSTR viProgId);
    // Asks the COM server thread to end and waits for it, bounded; a timeout goes to log.
    void EndComServerThread(CDebug& log);

protected:
    bool ServedElsewhere() const override;
    bool AwaitPreviousServer() override;

private:
    static DWORD ComServerThreadProc(LPVOID param);
    DWORD ComServerThread();

    friend class CExeModule;
    std::atomic<BOOL> m_bServerEnding{FALSE};
    CExeModule m_module;
    LocalServerObjectMap m_objectMap;
    // Made by the offer before the COM server thread starts, then that thread's.
    std::vector<DWORD> m_registrations;
    std::vector<hv::ComPtr<IUnknown>> m_classObjects;
    ShutdownPauses m_pauses;  // set before the COM server thread starts
    CrashHandler m_crashHandler;
    CHLVString m_strCrashAppName;  // the main thread's
};

// The application object of this process as a local server; none before one is constructed.
CLocalServerApp* GetLocalServerApp();
