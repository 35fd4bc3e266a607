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
//
// and for a module's type library:
//
//   TypeLib\{LIBID}\<version>               (default) name
//   TypeLib\{LIBID}\<version>\<lcid>\win64   (default) module path
//   TypeLib\{LIBID}\<version>\FLAGS         (default) "0"
//   TypeLib\{LIBID}\<version>\HELPDIR       (default) the module's folder, with its '/'
//   CLSID\{CLSID}\TypeLib                   (default) {LIBID}, for each class it describes
//   Interface\{IID}                         (default) interface name
//   Interface\{IID}\ProxyStubClsid32        (default) the universal marshaler's CLSID
//   Interface\{IID}\TypeLib                 (default) {LIBID}, Version <version> (when asked for)
#pragma once

#include <string>
#include <vector>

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

// A dual interface, marshalled from its type library.
struct InterfaceRegistration {
    IID iid;
    std::string name;
};

struct TypeLibRegistration {
    GUID libid;
    std::string name;
    std::string version = "1.0";
    std::string lcid = "0";           // the locale subkey that holds the module path
    std::vector<CLSID> classes = {};  // classes whose CLSID key links back to the library
    std::vector<InterfaceRegistration> interfaces = {};
    bool interfaceVersion = false;  // Interface\{IID}\TypeLib also carries "Version"
};

// The universal marshaler, ProxyStubClsid32 of every interface registered here.
inline constexpr CLSID CLSID_UniversalMarshaler = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Results are S_OK or the first registry failure as HRESULT_FROM_WIN32 (a read-only HKLM gives
// E_ACCESSDENIED). Registering twice leaves the same keys.
HRESULT RegisterInprocServer(const ClassRegistration& cls, const std::string& modulePath);
HRESULT RegisterLocalServer(const ClassRegistration& cls, const std::string& commandLine);

// Removes CLSID\{clsid} with everything below it, and each ProgID key only when its CLSID
// names this class (another class's key of the same name stays). A missing key is no error.
HRESULT UnregisterClass(const ClassRegistration& cls);

// Writes the type library's keys for the module at modulePath (E_INVALIDARG when it, the
// version or the locale is empty). Registering twice leaves the same keys.
HRESULT RegisterTypeLib(const TypeLibRegistration& lib, const std::string& modulePath);

// Removes TypeLib\{libid} with all its versions, each Interface\{iid} and each class's TypeLib
// link. A missing key is no error; the first failure is reported, the rest are still removed.
HRESULT UnregisterTypeLib(const TypeLibRegistration& lib);

// The full path of the module (shared object or program) that holds the given address, e.g.
// ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)). Empty when unknown.
std::string ModulePath(const void* addressInModule);

}  // namespace hv::com
