// linkhub.so's entry points: class objects, unloading and self-registration.
#include <string>

#include "linkhub/application.h"
#include "linkhub/linkhub_interfaces.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/registry/registry.h"

namespace {

const hv::com::ClassRegistration kApplicationClass = {
    CLSID_Application, "Application Class", kProgIdApplication1, kProgIdApplication, "Free", true};

constexpr const char* kTypeLibName = "linkhub 1.0 Type Library";
constexpr const char* kTypeLibVersion = "1.0";
// Dual interfaces are marshalled from their type library.
constexpr GUID kUniversalMarshaler = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT FromWin32(LONG rc) {
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

LONG SetDefault(const std::string& key, const std::string& value) {
    return RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(),
                        static_cast<DWORD>(value.size()));
}

LONG RegisterTypeLib(const std::string& modulePath) {
    const std::string libid = hv::com::GuidToString(LIBID_LINKHUBLib);
    const std::string lib = std::string("TypeLib\\") + libid + "\\" + kTypeLibVersion;
    const std::string folder = modulePath.substr(0, modulePath.rfind('/') + 1);
    const std::string itf = "Interface\\" + hv::com::GuidToString(IID_IApplication);
    const std::pair<std::string, std::string> keys[] = {
        {lib, kTypeLibName},
        {lib + "\\0\\win64", modulePath},
        {lib + "\\FLAGS", "0"},
        {lib + "\\HELPDIR", folder},
        {"CLSID\\" + hv::com::GuidToString(CLSID_Application) + "\\TypeLib", libid},
        {itf, "IApplication"},
        {itf + "\\ProxyStubClsid32", hv::com::GuidToString(kUniversalMarshaler)},
        {itf + "\\TypeLib", libid},
    };
    for (const auto& [key, value] : keys)
        if (LONG rc = SetDefault(key, value); rc != ERROR_SUCCESS) return rc;
    return ERROR_SUCCESS;
}

LONG DeleteTree(const std::string& key) {
    const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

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
    return FromWin32(RegisterTypeLib(path));
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    HRESULT first = hv::com::UnregisterClass(kApplicationClass);
    const HRESULT itf =
        FromWin32(DeleteTree("Interface\\" + hv::com::GuidToString(IID_IApplication)));
    if (SUCCEEDED(first)) first = itf;
    const HRESULT lib =
        FromWin32(DeleteTree("TypeLib\\" + hv::com::GuidToString(LIBID_LINKHUBLib)));
    return SUCCEEDED(first) ? lib : first;
}

}  // extern "C"
