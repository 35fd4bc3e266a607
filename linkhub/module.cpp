// linkhub.so's entry points: class objects, unloading and self-registration.
#include <string>

#include "linkhub/application.h"
#include "linkhub/linkhub_interfaces.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"

namespace {

const hv::com::ClassRegistration kApplicationClass = {
    CLSID_Application, "Application Class", kProgIdApplication1, kProgIdApplication, "Free", true};

const hv::com::TypeLibRegistration kTypeLib = {
    .libid = LIBID_LINKHUBLib,
    .name = "linkhub 1.0 Type Library",
    .classes = {CLSID_Application},
    .interfaces = {{IID_IApplication, "IApplication"}},
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                 LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid == CLSID_Application) return hv::linkhub::GetApplicationClassObject(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return hv::com::ModuleCanUnloadNow();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = hv::com::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return E_UNEXPECTED;
    if (HRESULT hr = hv::com::RegisterInprocServer(kApplicationClass, path); FAILED(hr)) return hr;
    return hv::com::RegisterTypeLib(kTypeLib, path);
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    const HRESULT first = hv::com::UnregisterClass(kApplicationClass);
    const HRESULT lib = hv::com::UnregisterTypeLib(kTypeLib);
    return SUCCEEDED(first) ? lib : first;
}

}  // extern "C"
