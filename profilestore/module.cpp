// profilestore.so's entry points: class objects, unloading and self-registration.
#include <string>

#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "profilestore/objects.h"
#include "profilestore/profilestore.h"

namespace {

using hv::com::ClassRegistration;

// Registration and unregistration both walk this table, so a class added here gets both.
// GetClassObject must know the same CLSID, or COM finds a registered class that the module cannot
// create.
const ClassRegistration kClasses[] = {
    {CLSID_LIniDocument, "LIniDocument Class", "profilestore.LIniDocument.1",
     "profilestore.LIniDocument", "Both", true},
    {CLSID_LIniTag, "LIniTag Class", "profilestore.LIniTag.1", "profilestore.LIniTag", "Both",
     true},
    {CLSID_LIniItem, "LIniItem Class", "profilestore.LIniItem.1", "profilestore.LIniItem", "Both",
     true},
};

const hv::com::TypeLibRegistration kTypeLib = {
    .libid = LIBID_PROFILESTORELib,
    .name = "profilestore 1.0 Type Library",
    .classes = {CLSID_LIniDocument, CLSID_LIniTag, CLSID_LIniItem},
    .interfaces = {{IID_ILIniDocument, "ILIniDocument"},
                   {IID_ILIniTag, "ILIniTag"},
                   {IID_ILIniItem, "ILIniItem"}},
    .interfaceVersion = true,
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                 LPVOID* ppv) {
    return hv::profilestore::GetClassObject(rclsid, riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return hv::com::ModuleCanUnloadNow();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // The address of a function inside this module tells ModulePath which loaded file to name, so
    // the registry gets the path the module was really loaded from.
    const std::string path = hv::com::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return E_UNEXPECTED;
    // The first failure ends the loop with its code, and the type library is registered only after
    // every class has succeeded.
    for (const auto& cls : kClasses)
        if (HRESULT hr = hv::com::RegisterInprocServer(cls, path); FAILED(hr)) return hr;
    return hv::com::RegisterTypeLib(kTypeLib, path);
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    // Unlike registration, removal goes on after a failure so that as much as possible is removed.
    // If the second of three classes fails, the third and the type library are still tried, and
    // the second's code is returned.
    HRESULT first = S_OK;
    for (const auto& cls : kClasses) {
        const HRESULT hr = hv::com::UnregisterClass(cls);
        if (SUCCEEDED(first)) first = hr;
    }
    const HRESULT hr = hv::com::UnregisterTypeLib(kTypeLib);
    return SUCCEEDED(first) ? hr : first;
}

}  // extern "C"
