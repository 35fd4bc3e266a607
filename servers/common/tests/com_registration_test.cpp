#include "servers/common/com_registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/registry/registry.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "servers/common/tests/test_server.h"
#include "testing/root.h"

namespace {

constexpr CLSID kClsid = {
    0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}};
const std::string kClsidText = "{11223344-5566-7788-99AA-BBCCDDEEFF01}";

std::optional<std::string> Value(HKEY root, const std::string& sub, const char* name = "") {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    BYTE buf[1024] = {};
    DWORD cb = sizeof buf - 1, type = 0;
    const LONG e = RegQueryValueExA(h, name, nullptr, &type, buf, &cb);
    RegCloseKey(h);
    if (e != ERROR_SUCCESS) return std::nullopt;
    if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(buf));
    return std::string(reinterpret_cast<const char*>(buf));
}

bool KeyExists(HKEY root, const std::string& sub) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

const std::string kClassKey = "CLSID\\" + kClsidText;

TEST(ComRegistration, LibraryServerKeys) {
    ASSERT_EQ(RegisterComServerPath("/opt/mods/a.so", FALSE, kClsid, "Orvik.Test.1", "Orvik.Test",
                                    "Test server", "Orvik", kComRegApartment | kComRegBoth),
              S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Orvik.Test.1"), "Test server");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Orvik.Test.1\\CLSID"), kClsidText);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Orvik.Test.1\\OPC\\Vendor"), "Orvik");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Orvik.Test\\CLSID"), kClsidText);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Orvik.Test\\CurVer"), "Orvik.Test.1");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Orvik.Test\\OPC\\Vendor"), "Orvik");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Orvik.Test.1\\CurVer"));

    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey), "Test server");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\ProgID"), "Orvik.Test.1");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\VersionIndependentProgID"), "Orvik.Test");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32"), "/opt/mods/a.so");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", "ThreadingModel"), "both");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + "\\LocalServer32"));
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey, "AppID"), kClsidText);
    // HKCR lands in HKLM\Software\Classes.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + kClassKey, "AppID"), kClsidText);

    const std::string app = "AppID\\" + kClsidText;
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, app), "Test server");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, app, "AuthenticationLevel"), "2");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, app, "RunAs"), "Interactive User");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\OLE", "EnableDCOM"), "Y");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\OLE", "LegacyImpersonationLevel"),
              "2");
}

TEST(ComRegistration, FlagsChooseTheInprocServerAndThreading) {
    const struct {
        DWORD flags;
        const char* server;
        std::optional<std::string> threading;
    } cases[] = {
        {0, "/m.so", std::nullopt},
        {kComRegApartment, "/m.so", "Apartment"},
        {kComRegBoth, "/m.so", "both"},
        {kComRegAutomationProxy, "AUTPRX32.DLL", std::nullopt},
        {kComRegAutomationProxy | kComRegBoth, "AUTPRX32.DLL", "both"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(UnregisterComServer(kClsid, "P.1", ""), S_OK);
        ASSERT_EQ(RegisterComServerPath("/m.so", FALSE, kClsid, "P.1", nullptr, "d", "v", c.flags),
                  S_OK);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32"), c.server) << c.flags;
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", "ThreadingModel"),
                  c.threading)
            << c.flags;
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + "\\VersionIndependentProgID"));
    }
}

TEST(ComRegistration, ExecutableServerAndRepeatedRegistration) {
    // A stale DCOM value that registration must remove.
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ("AppID\\" + kClsidText).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, "RemoteServerName", 0, REG_SZ, reinterpret_cast<const BYTE*>("far"), 4);
    RegCloseKey(h);

    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            RegisterComServer(nullptr, kClsid, "Orvik.Exe.1", nullptr, "Exe", "Orvik", kComRegBoth),
            S_OK);
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\LocalServer32"), self);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32"));
    EXPECT_FALSE(Value(HKEY_CLASSES_ROOT, "AppID\\" + kClsidText, "RemoteServerName"));

    // A path with a blank is quoted so that it is not split into program and arguments.
    ASSERT_EQ(RegisterComServerPath("/opt/my root/bin/srv", TRUE, kClsid, "Orvik.Exe.1", nullptr,
                                    "Exe", "Orvik", 0),
              S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\LocalServer32"), "\"/opt/my root/bin/srv\"");

    // Unregistering without a program id keeps the program-id keys and AppID.
    EXPECT_EQ(UnregisterComServer(kClsid, "", nullptr), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Orvik.Exe.1"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\" + kClsidText));
    EXPECT_EQ(UnregisterComServer(kClsid, "Orvik.Exe.1", nullptr), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Orvik.Exe.1"));
}

// When each key last had a value written (a server registers itself at every start).
std::optional<FILETIME> Written(HKEY root, const std::string& sub) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    FILETIME t{};
    const LONG e = RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, &t);
    RegCloseKey(h);
    if (e != ERROR_SUCCESS) return std::nullopt;
    return t;
}

TEST(ComRegistration, AnUnchangedRegistrationWritesNothingAndAChangedValueIsMended) {
    const auto reg = [] {
        return RegisterComServerPath("/opt/bin/srv", TRUE, kClsid, "Orvik.Exe.1", "Orvik.Exe",
                                     "Exe", "Orvik", 0);
    };
    ASSERT_EQ(reg(), S_OK);
    const std::string keys[] = {"Orvik.Exe.1", "Orvik.Exe\\CurVer", kClassKey,
                                kClassKey + "\\LocalServer32", "AppID\\" + kClsidText};
    std::vector<std::optional<FILETIME>> before;
    for (const auto& k : keys) before.push_back(Written(HKEY_CLASSES_ROOT, k));

    // A value that differs in data, one in type, and a stale one to remove.
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (kClassKey + "\\LocalServer32").c_str(), 0,
                            KEY_ALL_ACCESS, &h),
              ERROR_SUCCESS);
    RegSetValueExA(h, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("/old/srv"), 9);
    RegCloseKey(h);
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CLASSES_ROOT, ("AppID\\" + kClsidText).c_str(), 0, KEY_ALL_ACCESS, &h),
        ERROR_SUCCESS);
    RegSetValueExA(h, "AuthenticationLevel", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2);
    RegSetValueExA(h, "RemoteServerName", 0, REG_SZ, reinterpret_cast<const BYTE*>("far"), 4);
    RegCloseKey(h);
    const auto changedClass = Written(HKEY_CLASSES_ROOT, keys[3]);
    const auto changedApp = Written(HKEY_CLASSES_ROOT, keys[4]);

    ASSERT_EQ(reg(), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClassKey + "\\LocalServer32"), "/opt/bin/srv");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\" + kClsidText, "AuthenticationLevel"), "2");
    DWORD type = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ("AppID\\" + kClsidText).c_str(), 0, KEY_READ, &h),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(h, "AuthenticationLevel", nullptr, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_FALSE(Value(HKEY_CLASSES_ROOT, "AppID\\" + kClsidText, "RemoteServerName"));
    // The keys whose values were mended were written; the others were left alone.
    const auto same = [](const std::optional<FILETIME>& a, const std::optional<FILETIME>& b) {
        return a && b && a->dwLowDateTime == b->dwLowDateTime &&
               a->dwHighDateTime == b->dwHighDateTime;
    };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(same(Written(HKEY_CLASSES_ROOT, keys[i]), before[i])) << keys[i];
    EXPECT_FALSE(same(Written(HKEY_CLASSES_ROOT, keys[3]), changedClass));
    EXPECT_FALSE(same(Written(HKEY_CLASSES_ROOT, keys[4]), changedApp));
}

TEST(ComRegistration, ReadOnlyMachineFailsWithAccessDenied) {
    hv::registry::SetMachineReadOnly(true);
    EXPECT_EQ(RegisterComServerPath("/m.so", FALSE, kClsid, "P.1", "P", "d", "v", 0),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    hv::registry::SetMachineReadOnly(false);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "P.1"));
}

TEST(ComRegistration, TypeLibrariesComeFromTheProgramFolderOnly) {
    std::filesystem::create_directories(hv::ProgramDir());
    std::ofstream(hv::ProgramDir() / "OpcAuto.TLB") << "x";
    EXPECT_EQ(RegisterTypeLibFromSystemDir("opcauto.tlb"), S_OK);
    EXPECT_EQ(RegisterTypeLibFromSystemDir("kvrprot.tlb"), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(RegisterTypeLibFromSystemDir("../bin/OpcAuto.TLB"), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(RegisterTypeLibFromSystemDir(""), TYPE_E_CANTLOADLIBRARY);
}

// The keys written here are the ones activation reads: a module that registers itself with
// this code is then created by its program id.
TEST(ComRegistration, RegisteredServerIsCreatedByProgId) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    const auto module = hv::testing::BuildDir() / "tests" / "common_test_server.so";
    HMODULE h = LoadLibraryA(module.c_str());
    ASSERT_NE(h, nullptr) << hv::LastLoaderError();
    auto reg = reinterpret_cast<PFN_DllRegisterServer>(GetProcAddress(h, "DllRegisterServer"));
    auto unreg =
        reinterpret_cast<PFN_DllUnregisterServer>(GetProcAddress(h, "DllUnregisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(unreg, nullptr);
    ASSERT_EQ(reg(), S_OK);

    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(h, path, MAX_PATH), 0u);
    EXPECT_EQ(
        Value(HKEY_CLASSES_ROOT, "CLSID\\{5E1A7C02-3B7D-4C21-9A10-6F2B4481D017}\\InprocServer32"),
        path);

    for (const char16_t* progId : {u"HolvistaTest.CommonServer.1", u"HolvistaTest.CommonServer"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == CLSID_CommonTestServer);
        hv::ComPtr<ICommonTestValue> value;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICommonTestValue,
                                   value.PutVoid()),
                  S_OK);
        EXPECT_EQ(value->GetValue(), 42);
    }

    ASSERT_EQ(unreg(), S_OK);
    CLSID clsid{};
    EXPECT_TRUE(FAILED(CLSIDFromProgID(u"HolvistaTest.CommonServer.1", &clsid)));
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_CommonTestServer, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ICommonTestValue, &p),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

}  // namespace
