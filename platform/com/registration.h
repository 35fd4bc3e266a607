// What a module's DllRegisterServer / DllUnregisterServer (or a server's "regserver") writes
// to and removes from HKEY_CLASSES_ROOT, in the layout activation reads:
//
//   <ProgID>                      (default) description
//   <ProgID>\CLSID                (default) {CLSID}
//   <VersionIndependentProgID>    (default) description
//   <VersionIndependentProgID>\CLSID   (default) {CLSID}
//   <VersionIndependentProgID>\CurVer  (default) <ProgID>
//   CLSID\{CLSID}                 (default) description
//   CLSID\{CLSID}\ProgID          (default) <ProgID>
//   CLSID\{CLSID}\VersionIndependentProgID  (default) <VersionIndependentProgID>
//   CLSID\{CLSID}\Programmable    (when asked for)
//   CLSID\{CLSID}\InprocServer32  (default) module path, ThreadingModel (when given)
//   CLSID\{CLSID}\LocalServer32   (default) command line (executables)
#pragma once

#include <string>

#include "platform/win/types.h"

namespace hv::com {

struct ClassRegistration {
    CLSID clsid;
    std::string description;
    std::string progId;                    // empty: none
    std::string versionIndependentProgId;  // empty: none
    std::string threadingModel;  // InprocServer32's ("Both", "Apartment", "Free"); empty: none
    bool programmable = false;
};

// Results are S_OK or the first registry failure as HRESULT_FROM_WIN32 (a read-only HKLM gives
// E_ACCESSDENIED). Registering twice leaves the same keys.
HRESULT RegisterInprocServer(const ClassRegistration& cls, const std::string& modulePath);
HRESULT RegisterLocalServer(const ClassRegistration& cls, const std::string& commandLine);

// Removes CLSID\{clsid} with everything below it, and each ProgID key only when its CLSID
// names this class (another class's key of the same name stays). A missing key is no error.
HRESULT UnregisterClass(const ClassRegistration& cls);

// The full path of the module (shared object or program) that holds the given address, e.g.
// ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)). Empty when unknown.
std::string ModulePath(const void* addressInModule);

}  // namespace hv::com
