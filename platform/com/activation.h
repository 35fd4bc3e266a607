// Hooks through which the cross-process layer (platform/rpc) plugs into activation without com
// depending on it. Every setter may be called at any time from any thread (the hooks are kept
// in atomics); passing nullptr removes a hook. Hooks are called without any com lock held.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com.h"

namespace hv::com {

// What an activation asks a local server for: its class object, or an instance that the
// server makes with its class object (IClassFactory::CreateInstance without an outer object)
// and lets go of again, so that the client has the instance in one exchange.
enum class LocalServerAsk { kClassObject, kInstance };

// Reaches (or starts) the local server of a class and returns what ask names, asked for with
// riid: the class object (CoGetClassObject, and CoCreateInstance with an outer object, asks
// for IID_IClassFactory and then calls CreateInstance on it) or the new instance
// (CoCreateInstance without an outer object, which then answers what the activator answers).
// localServer32 is the default value of HKCR\CLSID\{clsid}\LocalServer32 as registered: a path,
// possibly quoted, possibly followed by arguments (ParseLocalServer32 splits it).
// Called by CoGetClassObject/CoCreateInstance for CLSCTX_LOCAL_SERVER when this process has no
// class object of its own registered for the class. Without an activator, local activation
// answers REGDB_E_CLASSNOTREG.
using LocalServerActivator = HRESULT (*)(REFCLSID rclsid, const std::string& localServer32,
                                         LocalServerAsk ask, REFIID riid, void** ppv);
void SetLocalServerActivator(LocalServerActivator activator);

// The class objects registered with CoRegisterClassObject in this process and not suspended
// (REGCLS_SUSPENDED until CoResumeClassObjects) nor revoked. A REGCLS_SINGLEUSE object is
// handed out once and then hidden. CLASS_E_CLASSNOTAVAILABLE if none; E_NOINTERFACE if the
// class object lacks riid. CoCreateInstance/CoGetClassObject in this process use these first.
HRESULT GetRegisteredClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

// Told when a class object becomes available to other processes (registered without
// REGCLS_SUSPENDED, or resumed: registered = true) and when it is revoked (false). The rpc
// layer answers its ready handshake on the first "true".
using ClassObjectListener = void (*)(REFCLSID rclsid, bool registered);
void SetClassObjectListener(ClassObjectListener listener);

// CoAddRefServerProcess/CoReleaseServerProcess keep a process-wide count; the hook runs (on
// the thread that released) each time the count drops to 0. A local server ends then.
using ServerProcessReleasedHook = void (*)();
void SetServerProcessReleasedHook(ServerProcessReleasedHook hook);
ULONG ServerProcessCount();
// True from the moment the count dropped to 0 until the process offers a class again
// (CoRegisterClassObject, CoResumeClassObjects): class factories then refuse new objects with
// CO_E_SERVER_STOPPING, and CoCreateInstance of a client starts the activation anew.
bool ServerProcessEnding();

// CoDisconnectObject forwards here: the rpc layer cuts every outside reference to the object.
// Without a hook CoDisconnectObject answers S_OK (nothing outside holds the object).
using DisconnectHook = HRESULT (*)(IUnknown* object);
void SetDisconnectHook(DisconnectHook hook);

// Splits a LocalServer32 command line into the program path and its arguments by the Windows
// command-line rules (hv::SplitCommandLine): the path may be in double quotes (and then hold
// blanks); an unquoted path ends at the first blank. A blank text: false.
bool ParseLocalServer32(const std::string& commandLine, std::string* path,
                        std::vector<std::string>* args);

// What this thread's last local activation that failed said of its cause, as its log line
// has it ("cannot start ...: the lock file ... cannot be made: Read-only file system"); empty
// when the last one succeeded or said nothing. The activator sets it; a caller that reports
// the failure shows it beside the code, which alone cannot name the file or the program.
std::string LastActivationFailure();
void SetLastActivationFailure(std::string cause);

// Codes by which a call to a local server tells that its process ended or is ending.
inline bool ServerGone(HRESULT hr) {
    return hr == CO_E_SERVER_STOPPING || hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE;
}

}  // namespace hv::com
