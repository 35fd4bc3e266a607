// Self-registration: HKCR keys for in-process modules, local servers and type libraries.
#include "platform/com/registration.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/com/guid.h"
#include "platform/com/regread.h"
#include "platform/registry/registry.h"
#include "platform/win/paths.h"

namespace hv::com {
namespace {

// Owns one registry handle and closes it on leaving scope, so WriteKey can return after any step.
// Create must succeed before Set is called, and is called once per object, because another call
// would overwrite the handle held.
class Key {
public:
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    // RegCreateKeyExA opens a key that exists and creates missing parents, so callers can write a
    // deep path directly and register again over existing keys.
    LONG Create(HKEY root, const std::string& path) {
        return RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE, nullptr, &h_, nullptr);
    }
    // A null name sets the key's default value. The size passed counts the terminating zero, as
    // REG_SZ data does: "1.0" is stored as 4 bytes.
    LONG Set(const char* name, const std::string& value) {
        return RegSetValueExA(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1));
    }

private:
    HKEY h_ = nullptr;
};

// Turns a Win32 code into an HRESULT: ERROR_ACCESS_DENIED (5) becomes 0x80070005.
HRESULT Failure(LONG rc) {
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

// Creates root\path and sets its default value (and a named one when given).
LONG WriteKey(const std::string& path, const std::string& value, const char* name = nullptr,
              const std::string* named = nullptr) {
    Key k;
    LONG rc = k.Create(HKEY_CLASSES_ROOT, path);
    if (rc != ERROR_SUCCESS) return rc;
    rc = k.Set(nullptr, value);
    if (rc == ERROR_SUCCESS && name && named) rc = k.Set(name, *named);
    return rc;
}

// Shared by both server kinds. It stops at the first failing write and leaves the keys already
// written in place; unregistering or registering again deals with them. The server key is written
// last, so an earlier failure means this call stored no server path.
HRESULT Register(const ClassRegistration& cls, const char* serverKey, const std::string& server,
                 bool inproc) {
    const std::string clsid = GuidToString(cls.clsid);
    const std::string classKey = "CLSID\\" + clsid;
    LONG rc;
    if (!cls.progId.empty()) {
        if ((rc = WriteKey(cls.progId, cls.description)) != ERROR_SUCCESS) return Failure(rc);
        if ((rc = WriteKey(cls.progId + "\\CLSID", clsid)) != ERROR_SUCCESS) return Failure(rc);
    }
    if (!cls.versionIndependentProgId.empty()) {
        const std::string& vi = cls.versionIndependentProgId;
        if ((rc = WriteKey(vi, cls.description)) != ERROR_SUCCESS) return Failure(rc);
        if ((rc = WriteKey(vi + "\\CLSID", clsid)) != ERROR_SUCCESS) return Failure(rc);
        // CurVer needs both names, as it points from the version-independent one to the versioned
        // one. CLSIDFromProgID reads it only when the CLSID subkey gives no value.
        if (!cls.progId.empty() && (rc = WriteKey(vi + "\\CurVer", cls.progId)) != ERROR_SUCCESS)
            return Failure(rc);
    }
    if ((rc = WriteKey(classKey, cls.description)) != ERROR_SUCCESS) return Failure(rc);
    if (!cls.progId.empty() && (rc = WriteKey(classKey + "\\ProgID", cls.progId)) != ERROR_SUCCESS)
        return Failure(rc);
    if (!cls.versionIndependentProgId.empty() &&
        (rc = WriteKey(classKey + "\\VersionIndependentProgID", cls.versionIndependentProgId)) !=
            ERROR_SUCCESS)
        return Failure(rc);
    // The key's presence is the information, so its value stays empty.
    if (cls.programmable && (rc = WriteKey(classKey + "\\Programmable", "")) != ERROR_SUCCESS)
        return Failure(rc);
    const std::string serverPath = classKey + "\\" + serverKey;
    // A threading model applies to in-process servers only; one set for a local server is not
    // written.
    if (inproc && !cls.threadingModel.empty())
        rc = WriteKey(serverPath, server, "ThreadingModel", &cls.threadingModel);
    else
        rc = WriteKey(serverPath, server);
    return Failure(rc);
}

// Deletes a ProgID key when it belongs to clsid.
LONG RemoveProgId(const std::string& progId, REFCLSID clsid) {
    if (progId.empty()) return ERROR_SUCCESS;
    std::string text;
    GUID owner;
    // The key stays only if its CLSID can be read, parses and names another class. With a missing
    // or malformed CLSID there is no other owner to protect, and the deletion goes ahead.
    if (detail::ReadDefaultValue(HKEY_CLASSES_ROOT, progId + "\\CLSID", &text) == ERROR_SUCCESS &&
        ParseGuid(text, &owner) && owner != clsid)
        return ERROR_SUCCESS;
    const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, progId.c_str());
    // A key that is already gone counts as removed, so unregistering twice succeeds.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG DeleteTree(const std::string& path) {
    const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

HRESULT RegisterInprocServer(const ClassRegistration& cls, const std::string& modulePath) {
    if (modulePath.empty()) return E_INVALIDARG;
    return Register(cls, "InprocServer32", modulePath, true);
}

HRESULT RegisterLocalServer(const ClassRegistration& cls, const std::string& commandLine) {
    if (commandLine.empty()) return E_INVALIDARG;
    return Register(cls, "LocalServer32", commandLine, false);
}

// Each removal is tried even after one fails, and the first real failure is the one returned.
HRESULT UnregisterClass(const ClassRegistration& cls) {
    LONG first = ERROR_SUCCESS;
    auto keep = [&](LONG rc) {
        // The class key below is deleted by a direct registry call, so a missing key has to be
        // turned into success here.
        if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
        if (first == ERROR_SUCCESS) first = rc;
    };
    keep(RemoveProgId(cls.progId, cls.clsid));
    keep(RemoveProgId(cls.versionIndependentProgId, cls.clsid));
    const std::string classKey = "CLSID\\" + GuidToString(cls.clsid);
    keep(RegDeleteTreeA(HKEY_CLASSES_ROOT, classKey.c_str()));
    return Failure(first);
}

// Writes the library's own keys first, then the class links, then the interfaces. It stops at the
// first failure without undoing earlier writes.
HRESULT RegisterTypeLib(const TypeLibRegistration& lib, const std::string& modulePath) {
    if (modulePath.empty() || lib.version.empty() || lib.lcid.empty()) return E_INVALIDARG;
    const std::string libid = GuidToString(lib.libid);
    const std::string versionKey = "TypeLib\\" + libid + "\\" + lib.version;
    // Keeps everything up to and including the last '/': "/opt/app/libx.so" gives "/opt/app/".
    // Without a '/', rfind returns npos, adding 1 wraps to 0, and the folder is empty.
    const std::string folder = modulePath.substr(0, modulePath.rfind('/') + 1);
    LONG rc;
    if ((rc = WriteKey(versionKey, lib.name)) != ERROR_SUCCESS) return Failure(rc);
    if ((rc = WriteKey(versionKey + "\\" + lib.lcid + "\\win64", modulePath)) != ERROR_SUCCESS)
        return Failure(rc);
    if ((rc = WriteKey(versionKey + "\\FLAGS", "0")) != ERROR_SUCCESS) return Failure(rc);
    if ((rc = WriteKey(versionKey + "\\HELPDIR", folder)) != ERROR_SUCCESS) return Failure(rc);
    // Only the TypeLib subkey's value is set here; the class's description and server come from
    // Register.
    for (const CLSID& clsid : lib.classes)
        if ((rc = WriteKey("CLSID\\" + GuidToString(clsid) + "\\TypeLib", libid)) != ERROR_SUCCESS)
            return Failure(rc);
    const std::string marshaler = GuidToString(CLSID_UniversalMarshaler);
    for (const InterfaceRegistration& itf : lib.interfaces) {
        const std::string key = "Interface\\" + GuidToString(itf.iid);
        if ((rc = WriteKey(key, itf.name)) != ERROR_SUCCESS) return Failure(rc);
        if ((rc = WriteKey(key + "\\ProxyStubClsid32", marshaler)) != ERROR_SUCCESS)
            return Failure(rc);
        // The interface links to the library by LIBID alone unless a version is asked for, in
        // which case both values go into the same key.
        rc = lib.interfaceVersion ? WriteKey(key + "\\TypeLib", libid, "Version", &lib.version)
                                  : WriteKey(key + "\\TypeLib", libid);
        if (rc != ERROR_SUCCESS) return Failure(rc);
    }
    return S_OK;
}

// Runs through all the keys despite failures and returns the first one. The version is not
// consulted: the whole LIBID key goes, including versions that other modules registered.
HRESULT UnregisterTypeLib(const TypeLibRegistration& lib) {
    LONG first = ERROR_SUCCESS;
    // Needs no test for a missing key, since DeleteTree already reports that as success.
    auto keep = [&](LONG rc) {
        if (first == ERROR_SUCCESS) first = rc;
    };
    for (const CLSID& clsid : lib.classes)
        keep(DeleteTree("CLSID\\" + GuidToString(clsid) + "\\TypeLib"));
    for (const InterfaceRegistration& itf : lib.interfaces)
        keep(DeleteTree("Interface\\" + GuidToString(itf.iid)));
    keep(DeleteTree("TypeLib\\" + GuidToString(lib.libid)));
    return Failure(first);
}

std::string ModulePath(const void* addressInModule) {
    Dl_info info{};
    // dladdr returns 0 when no loaded module contains the address.
    if (!addressInModule || !::dladdr(addressInModule, &info) || !info.dli_fname ||
        !*info.dli_fname)
        return {};
    char buf[4096];
    // The main program is known by its place in the program folder.
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(info.dli_fbase), buf, sizeof buf);
    // A result that fills the buffer may have been cut short, so it is not used and the loader's
    // name serves instead.
    if (n > 0 && n < sizeof buf) return std::string(buf, n);
    std::error_code ec;
    // The loader may hold a relative name, which is resolved against the current directory.
    // Normalizing works on the text alone: "/opt/app/../lib/x.so" becomes "/opt/lib/x.so".
    std::filesystem::path p = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : p.lexically_normal().string();
}

}  // namespace hv::com
