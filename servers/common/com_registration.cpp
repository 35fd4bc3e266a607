#include "servers/common/com_registration.h"

#include <cstring>
#include <string>

#include "platform/registry/registry.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "platform/win/sync.h"
#include "servers/common/registry_helper.h"

namespace {

std::string ClsidText(REFCLSID clsid) {
    OLECHAR wide[64] = {};
    const int n = StringFromGUID2(clsid, wide, 64);
    if (n <= 1) return std::string();
    return hv::FromUtf16(std::u16string_view(wide, size_t(n - 1)));
}

LONG CreateKey(HKEY parent, LPCSTR sub, HKEY* out) {
    char cls[] = "";
    return RegCreateKeyExA(parent, sub, 0, cls, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                           nullptr, out, nullptr);
}

void SetText(HKEY key, LPCSTR name, LPCSTR text) {
    const char* t = text ? text : "";
    SetValueUnlessEqual(key, name, REG_SZ, reinterpret_cast<const BYTE*>(t),
                        static_cast<DWORD>(std::strlen(t) + 1));
}

void SetNumber(HKEY key, LPCSTR name, DWORD value) {
    SetValueUnlessEqual(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The default value of parent\sub (created when missing); failures are passed over.
void SetSubkeyDefault(HKEY parent, LPCSTR sub, LPCSTR text) {
    HKEY h = nullptr;
    if (CreateKey(parent, sub, &h) != ERROR_SUCCESS) return;
    SetText(h, "", text);
    RegCloseKey(h);
}

// The keys of one program id: description, CLSID, OPC\Vendor and (for the version-independent
// one) CurVer.
LONG WriteProgIdKeys(LPCSTR progId, LPCSTR description, const std::string& clsid, LPCSTR vendor,
                     LPCSTR curVer) {
    HKEY h = nullptr;
    const LONG e = CreateKey(HKEY_CLASSES_ROOT, progId, &h);
    if (e != ERROR_SUCCESS) return e;
    SetText(h, "", description);
    SetSubkeyDefault(h, "CLSID", clsid.c_str());
    HKEY opc = nullptr;
    if (CreateKey(h, "OPC", &opc) == ERROR_SUCCESS) {
        SetSubkeyDefault(opc, "Vendor", vendor);
        RegCloseKey(opc);
    }
    if (curVer) SetSubkeyDefault(h, "CurVer", curVer);
    RegCloseKey(h);
    return ERROR_SUCCESS;
}

bool HasBlank(const char* s) {
    for (; *s; ++s)
        if (*s == ' ' || *s == '\t') return true;
    return false;
}

}  // namespace

LONG SetValueUnlessEqual(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size) {
    // One byte more than the value needs, so that a longer stored value does not match.
    std::string stored(size_t(size) + 1, '\0');
    DWORD storedType = 0;
    DWORD storedSize = size + 1;
    if (RegQueryValueExA(key, name, nullptr, &storedType, reinterpret_cast<BYTE*>(stored.data()),
                         &storedSize) == ERROR_SUCCESS &&
        storedType == type && storedSize == size &&
        (size == 0 || std::memcmp(stored.data(), data, size) == 0))
        return ERROR_SUCCESS;
    return RegSetValueExA(key, name, 0, type, data, size);
}

LONG SetDcomAppSettings(LPCSTR clsidText, LPCSTR description) {
    // Windows always has Software\Microsoft\OLE, HKCR\CLSID and HKCR\AppID; a fresh store
    // here does not, so they are created where Windows would find them.
    HKEY h = nullptr;
    if (CreateKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\OLE", &h) == ERROR_SUCCESS) {
        SetText(h, "EnableDCOM", "Y");
        SetNumber(h, "LegacyImpersonationLevel", 2);
        RegCloseKey(h);
    }
    const std::string machineClass = std::string("Software\\Classes\\CLSID\\") + clsidText;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, machineClass.c_str(), 0, KEY_READ | KEY_WRITE, &h) ==
        ERROR_SUCCESS) {
        SetText(h, "AppID", clsidText);
        RegCloseKey(h);
    }
    const std::string classKey = std::string("CLSID\\") + clsidText;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, classKey.c_str(), 0, KEY_READ | KEY_WRITE, &h) ==
        ERROR_SUCCESS) {
        SetText(h, "AppID", clsidText);
        SetText(h, "", description);
        RegCloseKey(h);
    }
    HKEY appIds = nullptr;
    LONG e = CreateKey(HKEY_CLASSES_ROOT, "AppID", &appIds);
    if (e != ERROR_SUCCESS) return e;
    HKEY app = nullptr;
    e = RegOpenKeyExA(appIds, clsidText, 0, KEY_READ | KEY_WRITE, &app);
    if (e != ERROR_SUCCESS) e = CreateKey(appIds, clsidText, &app);
    RegCloseKey(appIds);
    if (e != ERROR_SUCCESS) return e;
    SetText(app, "", description);
    SetNumber(app, "AuthenticationLevel", 2);
    SetText(app, "RunAs", "Interactive User");
    for (const char* gone : {"_LocalService", "ActivateAtStorage", "RemoteServerName"})
        if (RegQueryValueExA(app, gone, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            RegDeleteValueA(app, gone);
    RegCloseKey(app);
    return ERROR_SUCCESS;
}

HRESULT RegisterComServerPath(LPCSTR modulePath, BOOL executable, REFCLSID clsid, LPCSTR progId,
                              LPCSTR verIndProgId, LPCSTR description, LPCSTR vendor, DWORD flags) {
    if (!modulePath || !progId || !*progId) return E_INVALIDARG;
    const std::string clsidText = ClsidText(clsid);
    if (clsidText.empty()) return E_INVALIDARG;
    const bool haveVerInd = verIndProgId && *verIndProgId;

    LONG e = WriteProgIdKeys(progId, description, clsidText, vendor, nullptr);
    if (e != ERROR_SUCCESS) return HRESULT_FROM_WIN32(DWORD(e));
    if (haveVerInd) {
        e = WriteProgIdKeys(verIndProgId, description, clsidText, vendor, progId);
        if (e != ERROR_SUCCESS) return HRESULT_FROM_WIN32(DWORD(e));
    }

    HKEY classes = nullptr, cls = nullptr;
    e = CreateKey(HKEY_CLASSES_ROOT, "CLSID", &classes);
    if (e != ERROR_SUCCESS) return HRESULT_FROM_WIN32(DWORD(e));
    e = CreateKey(classes, clsidText.c_str(), &cls);
    RegCloseKey(classes);
    if (e != ERROR_SUCCESS) return HRESULT_FROM_WIN32(DWORD(e));
    SetText(cls, "", description);
    SetSubkeyDefault(cls, "ProgID", progId);
    if (haveVerInd) SetSubkeyDefault(cls, "VersionIndependentProgID", verIndProgId);
    if (executable) {
        // A path with blanks is quoted, or its tail would be taken for arguments.
        const std::string path =
            HasBlank(modulePath) ? std::string("\"") + modulePath + "\"" : std::string(modulePath);
        SetSubkeyDefault(cls, "LocalServer32", path.c_str());
    } else {
        HKEY inproc = nullptr;
        if (CreateKey(cls, "InprocServer32", &inproc) == ERROR_SUCCESS) {
            SetText(inproc, "", (flags & kComRegAutomationProxy) ? "AUTPRX32.DLL" : modulePath);
            if (flags & kComRegBoth)
                SetText(inproc, "ThreadingModel", "both");
            else if (flags & kComRegApartment)
                SetText(inproc, "ThreadingModel", "Apartment");
            RegCloseKey(inproc);
        }
    }
    RegCloseKey(cls);

    e = SetDcomAppSettings(clsidText.c_str(), description);
    return e == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(e));
}

HRESULT RegisterComServer(HMODULE module, REFCLSID clsid, LPCSTR progId, LPCSTR verIndProgId,
                          LPCSTR description, LPCSTR vendor, DWORD flags) {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        const DWORD err = GetLastError();
        return err ? HRESULT_FROM_WIN32(err) : E_FAIL;
    }
    const BOOL executable = !module || module == GetModuleHandleA(nullptr);
    return RegisterComServerPath(path, executable, clsid, progId, verIndProgId, description, vendor,
                                 flags);
}

HRESULT UnregisterComServer(REFCLSID clsid, LPCSTR progId, LPCSTR verIndProgId) {
    if (progId && *progId) CRegistryHelper::DeleteKey(HKEY_CLASSES_ROOT, progId);
    if (verIndProgId && *verIndProgId) CRegistryHelper::DeleteKey(HKEY_CLASSES_ROOT, verIndProgId);
    const std::string clsidText = ClsidText(clsid);
    if (!clsidText.empty())
        CRegistryHelper::DeleteKey(HKEY_CLASSES_ROOT, ("CLSID\\" + clsidText).c_str());
    return S_OK;
}

HRESULT RegisterTypeLibFromSystemDir(LPCSTR fileName) {
    if (!fileName || !*fileName || std::strpbrk(fileName, "/\\") ||
        std::strcmp(fileName, ".") == 0 || std::strcmp(fileName, "..") == 0)
        return TYPE_E_CANTLOADLIBRARY;
    return hv::FindFileNoCase(hv::ProgramDir(), fileName) ? S_OK : TYPE_E_CANTLOADLIBRARY;
}
