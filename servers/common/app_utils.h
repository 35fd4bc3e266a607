// Free utilities the servers, drivers and devcatalog share: date and time texts, packed
// versions, the program and data folders, tick arithmetic, server states, named-object names,
// the connection list of the current user, and the lock the framework's classes inherit.
#pragma once

#include "platform/win/sync.h"
#include "platform/win/types.h"
#include "servers/common/hlv_string.h"

// ---- dates and times ("%d-%02d-%02d %02d:%02d:%02d"; fields of an invalid date print -1) ----
void FormatCurrentDateTime(CHLVString& result);
void FormatCurrentTime(CHLVString& result);
void FormatDateTime(DATE value, CHLVString& result);
void FormatTime(DATE value, CHLVString& result);

// ---- packed versions: major in bits 31-24, minor (a letter code) 23-16, build 15-8 ----
void SplitVersion(DWORD version, int& major, int& minor, int& build);
DWORD MakeVersion(int major, int minor, int build);
// "2.A0" with withPoint, "2A0" without.
void FormatVersion(CHLVString& result, DWORD version, BOOL withPoint);

// ---- folders and names ----
// The running program's folder with its trailing separator, into a buffer of at least
// MAX_PATH bytes; false (buffer untouched) when the path has no separator.
BOOL GetModuleFolder(char* buffer);
BOOL GetModuleFolder(CHLVString& result);
// The program folder + "Data/" (withSlash) or "Data", created when missing; the program folder
// itself when it can be neither found nor made.
void GetDataFolder(CHLVString& result, BOOL withSlash);
// "Global\<computer>-VeltraneHolvista_<app>_App_Registred" (kind 0) or "..._App_Running"
// (kind 1); false, result untouched, when appName lacks "exe" or the kind is another number.
BOOL MakeAppObjectName(LPCSTR appName, int kind, CHLVString& result);

// ---- operating system ----
// This platform answers as the NT family (2); the numbers are the kernel's release.
DWORD GetOSMajorVersion();
DWORD GetOSPlatformId();
void GetOSVersion(DWORD& major, DWORD& minor);

// ---- tick arithmetic on 32-bit millisecond counts ----
// Elapsed ticks from start to now, also across the wrap of the counter.
inline DWORD TickDiff(DWORD now, DWORD start) {
    return now - start;
}
inline bool HasTimeElapsed(DWORD now, DWORD start, DWORD span) {
    return TickDiff(now, start) >= span;
}
// Sleeps span / 10 ms between checks until span ms have passed; always true.
BOOL WaitTicks(DWORD span);

// 2, 3, 4 and 5 stay; every other state becomes 1 (running).
LONG NormalizeServerState(LONG state);

// ---- connection list (HKCU suite key, Connections\Computer1..19) ----
// Always true; status starts as 0x800106BA and holds the matching entry's Status.
BOOL FindConnectionStatus(LPCSTR computer, DWORD& status);
BOOL SetConnectionStatus(LPCSTR computer, DWORD status);

// ---- lock ----
// One unnamed re-entrant mutex per object.
class CLockHelper {
public:
    CLockHelper();
    ~CLockHelper();
    CLockHelper(const CLockHelper&) = delete;
    CLockHelper& operator=(const CLockHelper&) = delete;

    // Waits without a bound: a hang here is a lock-order fault of the caller, which the
    // classes deriving from this avoid by their fixed order.
    BOOL Lock();
    // False on time-out, and also when the mutex was abandoned by a thread that ended holding
    // it (it is then owned all the same and must be unlocked).
    BOOL Lock(DWORD timeoutMs);
    BOOL Unlock();

private:
    HANDLE m_hMutex;
};
