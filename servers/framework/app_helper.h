// CAppHelper: what a server process knows about itself (module path, folder, name and
// version), the OPC server state and times, the events that order start-up and shutdown, the
// running mutex, processor affinity, command-line switches, the texts of the servers' error
// codes and the shutdown on request. Beside it the model-name table of device types and the
// backup of a server's data files.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/opcda/opcda.h"
#include "platform/win/types.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/comm_log.h"
#include "textres/resources.h"

// The servers' own state beside the OPC server states (OPC_STATUS_RUNNING ..., from the OPC
// declarations).
inline constexpr LONG KVR_STATUS_SHUTDOWN_REQUESTED = 1004;

inline constexpr DWORD kAppTextSize = 260;  // texts of at most 259 characters

// The processor affinity of the whole process (every thread), as the Windows calls give it.
BOOL GetProcessAffinityMask(ULONGLONG& processMask, ULONGLONG& systemMask);
BOOL SetProcessAffinityMask(ULONGLONG mask);
// The mask UseMultiCPU gives with n processors: 1 for one, all but the first for 2 or 3, all
// but the first two for 4 and more.
ULONGLONG MultiCpuMask(DWORD processorCount);

class CAppHelper {
public:
    // The manual-reset events of start-up (the offer) and shutdown.
    enum ComThreadEvent { evGo = 0, evEnded = 1, evCount = 2 };

    CAppHelper();
    virtual ~CAppHelper();
    CAppHelper(const CAppHelper&) = delete;
    CAppHelper& operator=(const CAppHelper&) = delete;

    virtual LONG Reserved() { return 0; }

    // Points the module fields at a loaded module (library flag set) or at the program; a
    // module that is not loaded falls back to the program. Returns the name split's result.
    BOOL SetModule(BOOL library, LPCSTR moduleName);
    // Reads the module's version block now; the version getters read it at their first use.
    BOOL ReadModuleVersion();
    BOOL SplitModuleFolder();
    BOOL SplitModuleName();

    const CHLVString& GetModuleFolder() const { return m_strModuleFolder; }
    const CHLVString& GetModulePath() const { return m_strModulePath; }
    const CHLVString& GetModuleName() const { return m_strModuleName; }
    // The program's Data folder (with its trailing separator), computed once.
    const CHLVString& GetDataFolder();
    // The suite log folder with a trailing separator.
    CHLVString GetLogFolder() const;
    // The crash reporter beside the servers in the program folder.
    CHLVString GetCrashReporterPath() const;

    // ---- OPC status ----
    FILETIME GetStartTime() const { return m_ftStartTime; }
    // The start time in local time, to the second.
    CLogDateTime GetStartDate() const;
    CLogDateTime GetLastUpdateDate() const;
    void SetLastUpdateDate(const CLogDateTime& when);
    LONG GetServerState() const { return m_nServerState.load(); }
    DWORD GetStateBits() const { return m_nStateBits.load(); }
    void SetServerState(LONG state);
    void ClearServerState(LONG state);
    DWORD GetBandWidth() const { return m_dwBandWidth; }
    DWORD GetMajorVersion() const { return Version().major; }
    DWORD GetMinorVersion() const { return Version().minor; }
    DWORD GetBuildNumber() const { return Version().build; }

    // ---- command line ----
    // A "-" or "/" followed by the switch name (case ignored over the name's length); a found
    // switch is cut out of the text.
    static BOOL FindSwitch(CHLVString& commandLine, LPCSTR switchName);
    static BOOL FindSwitch(char* commandLine, LPCSTR switchName);

    // ---- texts ----
    CHLVString GetOpcErrorText(HRESULT code, LANGID languageId);
    void SetShutdownReason(LPCSTR text);
    // Copies at most size - 1 characters and a terminator.
    void GetShutdownReason(char* buffer, DWORD size) const;
    CHLVString GetShutdownReason() const;
    const CHLVString& GetVendorText() const { return m_strVendor; }
    const CHLVString& GetDescriptionText() const { return m_strDescription; }

    // ---- processor affinity ----
    static DWORD ReadAffinityMask(LPCSTR moduleName);
    void SetMultiCpuAffinity(BOOL useMultiCpu);

    // ---- shutdown on request ----
    // Sets the ending flag, waits delayMs and then asks the server to end (RequestServerEnd).
    // False when the thread could not be started.
    BOOL StartShutdownThread(DWORD delayMs, LONG mode);
    BOOL IsServerEnding() const { return m_bEnding.load(); }
    LONG GetShutdownMode() const { return m_nShutdownMode.load(); }
    // What ends the server once a shutdown was asked for: the application suspends its class
    // objects and quits its COM server thread. Called on the shutdown thread.
    virtual void RequestServerEnd() {}
    // Waits (bounded) for a shutdown thread that is still running; false when it did not end.
    BOOL WaitForShutdownThread(DWORD timeoutMs);
    // Ends a shutdown thread still in its delay without ending the server (the object goes).
    // A derived application whose RequestServerEnd uses its own members calls it first in its
    // destructor.
    void CancelShutdownThread();

    HANDLE GetComThreadEvent(ComThreadEvent which) const { return m_hComEvents[which]; }
    CKVRResources& GetResources() { return *m_pResources; }

    // Start-up fields, written by the main thread before other threads exist.
    DWORD m_dwMainThreadId = 0;
    BOOL m_bEmbedded = FALSE;
    BOOL m_bRegister = FALSE;
    BOOL m_bUnregister = FALSE;
    DWORD m_dwClassContext = 4;  // CLSCTX_LOCAL_SERVER
    DWORD m_dwCoInitMode = 2;    // COINIT_APARTMENTTHREADED until the server sets 0

protected:
    // A local server's helper: its start opens the running mutex as its classes are offered
    // (OpenRunningMutex), not before.
    struct StartedByServer {};
    explicit CAppHelper(StartedByServer);

    void ApplyAffinity(DWORD mask);
    // Opens or makes the running mutex unless the helper has it already.
    void OpenRunningMutex();

    FILETIME m_ftStartTime{};
    std::atomic<DWORD> m_nStateBits{0};
    std::atomic<LONG> m_nServerState{OPC_STATUS_NOCONFIG};
    DWORD m_dwBandWidth = 0;
    BOOL m_bLibrary = FALSE;
    CHLVString m_strLibraryName;
    CHLVString m_strModuleFolder;
    CHLVString m_strModulePath;
    CHLVString m_strModuleName;
    CHLVString m_strVendor;
    CHLVString m_strDescription;
    HANDLE m_hRunningMutex = nullptr;
    HANDLE m_hComEvents[evCount] = {};

private:
    static DWORD ShutdownThreadProc(LPVOID param);

    struct ModuleVersion {
        DWORD major = 0;
        DWORD minor = 0;
        DWORD build = 0;
    };
    // The version of the module SetModule chose, read once (a start does not wait for it).
    ModuleVersion Version() const;
    // The program's own from its loaded headers, a module's from its file.
    bool ReadVersion(ModuleVersion& version) const;
    static bool ReadVersionOf(const CHLVString& path, ModuleVersion& version);
    static ModuleVersion VersionOfParts(DWORD major, DWORD minor, DWORD build, DWORD revision);

    // The local times are worked out at their first use: the time zone is not read for them
    // before the classes are offered.
    mutable std::mutex m_dateLock;  // guards the four below
    mutable bool m_bStartDateMade = false;
    mutable CLogDateTime m_dtStart;
    bool m_bLastUpdateSet = false;  // else the last update is the start
    CLogDateTime m_dtLastUpdate;

    mutable std::mutex m_versionLock;  // guards the two below
    mutable bool m_bVersionRead = false;
    mutable ModuleVersion m_version;

    std::once_flag m_dataFolderOnce;
    CHLVString m_strDataFolder;

    mutable std::mutex m_textLock;  // guards the shutdown reason and the error texts
    CHLVString m_strShutdownReason;
    std::unique_ptr<CKVRResources> m_pErrorTexts;
    BOOL m_bErrorTextsOpened = FALSE;

    std::unique_ptr<CKVRResources> m_pResources;

    std::atomic<BOOL> m_bEnding{FALSE};
    std::atomic<LONG> m_nShutdownMode{0};
    DWORD m_dwShutdownDelay = 0;
    HANDLE m_hShutdownThread = nullptr;  // owned by the thread that started it
    HANDLE m_hShutdownCancel = nullptr;  // cuts the delay short when the helper goes
};

// The display name (nameFlag 0) or the device-type name (nameFlag set) of a HART device type
// code.
CHLVString GetModelName(LONG deviceTypeCode, BOOL nameFlag);

// Copies a server's data files to a backup folder.
class CBackup {
public:
    CBackup() = default;
    virtual ~CBackup() = default;
    virtual HRESULT Backup(LPCSTR destinationFolder) {
        (void)destinationFolder;
        return 1;
    }
    virtual HRESULT Restore(LPCSTR sourceFolder) {
        (void)sourceFolder;
        return 1;
    }

    // Copies the files of the source folder (plus subFolder) that match pattern and, when a
    // prefix is given, whose lower-cased name starts with it, into the destination (else the
    // default destination). Read-only files and folders are skipped. E_INVALIDARG without a
    // destination; the first failed copy as HRESULT_FROM_WIN32.
    HRESULT CopyFiles(LPCSTR destinationFolder, LPCSTR pattern, LPCSTR namePrefix,
                      LPCSTR sourceSubFolder);
    void SetSourceFolder(LPCSTR folder) { m_strSourceFolder = folder ? folder : ""; }
    void SetDefaultDestination(LPCSTR folder) { m_strDefaultDestination = folder ? folder : ""; }
    void GetInfo(CLogDateTime& start, DWORD counters[3], CHLVString& defaultDestination,
                 CHLVString& sourceFolder, CLogDateTime& end) const;
    HRESULT GetState() const { return E_NOTIMPL; }

protected:
    CLogDateTime m_dtStart{0, CLogDateTime::valid};
    DWORD m_counters[3] = {};
    CHLVString m_strDefaultDestination;
    CHLVString m_strSourceFolder;
    CLogDateTime m_dtEnd{0, CLogDateTime::valid};
};

// loopgate's backup: the channel files of the server's Data folder and the server INI files.
class CLoopgateBackup : public CBackup {
public:
    HRESULT Backup(LPCSTR destinationFolder) override;
};
