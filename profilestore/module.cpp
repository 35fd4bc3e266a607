// profilestore.so's entry points: class objects, unloading and self-registration.
#include <string>

#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/registry/registry.h"
#include "profilestore/objects.h"
#include "profilestore/profilestore.h"

namespace {

using hv::com::ClassRegistration;

const ClassRegistration kClasses[] = {
    {CLSID_LIniDocument, "LIniDocument Class", "profilestore.LIniDocument.1",
     "profilestore.LIniDocument", "Both", true},
    {CLSID_LIniTag, "LIniTag Class", "profilestore.LIniTag.1", "profilestore.LIniTag", "Both",
     true},
    {CLSID_LIniItem, "LIniItem Class", "profilestore.LIniItem.1", "profilestore.LIniItem", "Both",
     true},
};

struct InterfaceEntry {
    IID iid;
    const char* name;
};
const InterfaceEntry kInterfaces[] = {
    {IID_ILIniDocument, "ILIniDocument"},
    {IID_ILIniTag, "ILIniTag"},
    {IID_ILIniItem, "ILIniItem"},
};

constexpr const char* kTypeLibName = "profilestore 1.0 Type Library";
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

LONG SetNamed(const std::string& key, const char* name, const std::string& value) {
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
    return rc;
}

// The type library's keys: its name and module, each class's TypeLib value, and the dual
// interfaces with their marshaler.
LONG RegisterTypeLib(const std::string& modulePath) {
    const std::string libid = hv::com::GuidToString(LIBID_PROFILESTORELib);
    const std::string lib = std::string("TypeLib\\") + libid + "\\" + kTypeLibVersion;
    const std::string folder = modulePath.substr(0, modulePath.rfind('/') + 1);
    LONG rc;
    if ((rc = SetDefault(lib, kTypeLibName)) != ERROR_SUCCESS) return rc;
    if ((rc = SetDefault(lib + "\\0\\win64", modulePath)) != ERROR_SUCCESS) return rc;
    if ((rc = SetDefault(lib + "\\FLAGS", "0")) != ERROR_SUCCESS) return rc;
    if ((rc = SetDefault(lib + "\\HELPDIR", folder)) != ERROR_SUCCESS) return rc;
    for (const auto& cls : kClasses) {
        const std::string key = "CLSID\\" + hv::com::GuidToString(cls.clsid) + "\\TypeLib";
        if ((rc = SetDefault(key, libid)) != ERROR_SUCCESS) return rc;
    }
    for (const auto& itf : kInterfaces) {
        const std::string key = "Interface\\" + hv::com::GuidToString(itf.iid);
        if ((rc = SetDefault(key, itf.name)) != ERROR_SUCCESS) return rc;
        const std::string marshaler = hv::com::GuidToString(kUniversalMarshaler);
        if ((rc = SetDefault(key + "\\ProxyStubClsid32", marshaler)) != ERROR_SUCCESS) return rc;
        if ((rc = SetDefault(key + "\\TypeLib", libid)) != ERROR_SUCCESS) return rc;
        if ((rc = SetNamed(key + "\\TypeLib", "Version", kTypeLibVersion)) != ERROR_SUCCESS)
            return rc;
    }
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
    return hv::profilestore::GetClassObject(rclsid, riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return hv::com::ModuleCanUnloadNow();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = hv::com::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return E_UNEXPECTED;
    for (const auto& cls : kClasses)
        if (HRESULT hr = hv::com::RegisterInprocServer(cls, path); FAILED(hr)) return hr;
    return FromWin32(RegisterTypeLib(path));
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    HRESULT first = S_OK;
    for (const auto& cls : kClasses) {
        const HRESULT hr = hv::com::UnregisterClass(cls);
        if (SUCCEEDED(first)) first = hr;
    }
    for (const auto& itf : kInterfaces) {
        const HRESULT hr = FromWin32(DeleteTree("Interface\\" + hv::com::GuidToString(itf.iid)));
        if (SUCCEEDED(first)) first = hr;
    }
    const HRESULT hr =
        FromWin32(DeleteTree("TypeLib\\" + hv::com::GuidToString(LIBID_PROFILESTORELib)));
    return SUCCEEDED(first) ? hr : first;
}

}  // extern "C"
