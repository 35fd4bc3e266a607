// The vesselview module registers itself as the installer would run it: the chart control and
// its property page by ProgID and class id, the type library with its interfaces; and removes
// them again.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "testing/root.h"

namespace {

// The result "-" stands for a key that cannot be opened and for a default value that cannot be
// read, so one comparison covers both. No key checked here has "-" as its expected text.
std::string Default(const std::string& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "-";
    // The zeroed buffer ends the string even when the stored value comes back without a
    // terminator, as long as it is shorter than 512 bytes.
    char buffer[512] = {};
    DWORD size = sizeof(buffer), type = 0;
    const LONG rc =
        RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buffer) : "-";
}

constexpr const char* kControlClsid = "CLSID\\{1987718E-6381-448D-8D77-2CDFDAE1089A}";

TEST(VesselViewRegistration, RegistersTheControlThePageAndTheTypeLibrary) {
    hv::testing::StageRoot();
    ASSERT_EQ(hv::testing::RegisterModule("vesselview.so"), S_OK);
    EXPECT_EQ(Default("OrvikTankControl.VesselViewCtrl3.1\\CLSID"),
              "{1987718E-6381-448D-8D77-2CDFDAE1089A}");
    EXPECT_EQ(Default(kControlClsid), "Orvik Vessonic Vessel View 3 Control");
    // The value is searched for the file name, because the path in front of it depends on where
    // the staged root lies.
    EXPECT_NE(Default(std::string(kControlClsid) + "\\InprocServer32").find("vesselview.so"),
              std::string::npos);
    EXPECT_EQ(Default("vesselview.VesselView3PropPage.1\\CLSID"),
              "{084DE377-FC29-11D4-B806-00600864360F}");
    EXPECT_EQ(Default("TypeLib\\{AEF84CAC-3EE3-44CA-B34D-6BED23F886A0}\\1.0"), "vesselviewLib");
    EXPECT_EQ(Default("Interface\\{827EFC26-2EC9-43B7-9DC6-46788CC6FE32}"), "IVesselView3");
}

TEST(VesselViewRegistration, UnregisteringRemovesTheEntries) {
    hv::testing::StageRoot();
    // Registering first gives the "-" results below their meaning: the entries are gone because
    // they were removed, not because they never existed.
    ASSERT_EQ(hv::testing::RegisterModule("vesselview.so"), S_OK);
    const int rc = hv::testing::RunProgram(
        "regsvr", {"-u", "-q", (hv::testing::Root() / "bin" / "vesselview.so").string()});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Default(kControlClsid), "-");
    EXPECT_EQ(Default("OrvikTankControl.VesselViewCtrl3.1\\CLSID"), "-");
    EXPECT_EQ(Default("TypeLib\\{AEF84CAC-3EE3-44CA-B34D-6BED23F886A0}\\1.0"), "-");
}

}  // namespace
