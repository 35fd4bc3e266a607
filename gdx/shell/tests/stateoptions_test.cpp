// The enabling table by device state, and the information window's ring.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "gdx/shell/infowindow.h"
#include "gdx/shell/stateoptions.h"

namespace {

using gdx::DeviceStateInputs;

// Turns the returned option table into a map so that a case can look its items up by name. Should
// an item be listed twice, the later entry wins here.
std::map<std::string, bool> Table(const DeviceStateInputs& in) {
    std::map<std::string, bool> m;
    for (const auto& [k, v] : gdx::DeviceStateOptions(in)) m[k] = v;
    return m;
}

// Builds a device that is present, with everything not passed in left as DeviceStateInputs makes
// it, so a test sets service mode or a capability on the result itself. The type goes through in
// the case given: the tests pass both "vrn" and "VRN", "ff" and "FF".
DeviceStateInputs Dev(bool online, const char* type, const char* protocol = "hart") {
    DeviceStateInputs in;
    in.present = true;
    in.online = online;
    in.type = type;
    in.protocol = protocol;
    return in;
}

// `what` labels the failure messages. `expect` is a partial list: an item of the table that a case
// does not name is not checked by it.
struct Case {
    const char* what;
    DeviceStateInputs in;
    std::map<std::string, bool> expect;  // the items this case is about
};

TEST(DeviceStateOptions, FollowsDeviceStateFamilyProtocolCapabilitiesAndServiceMode) {
    DeviceStateInputs service = Dev(true, "vrn");
    service.serviceMode = true;
    DeviceStateInputs bskModbus = Dev(true, "bsk", "modbus");
    bskModbus.serviceMode = true;
    bskModbus.capUpload = true;
    // Copied only after service mode and the upload capability are set, so the two bsk devices
    // differ in protocol alone. Mnu_UploadCRYFile going from true on modbus to false on hart is
    // then due to the protocol and not to a flag left unset.
    DeviceStateInputs bskHart = bskModbus;
    bskHart.protocol = "hart";
    DeviceStateInputs serviceOffline = Dev(false, "vrn");
    serviceOffline.serviceMode = true;
    // Two capabilities only: the case also expects Mnu_SurfaceSearch and Mnu_FactorySettings off,
    // so these flags must not enable their neighbours.
    DeviceStateInputs caps = Dev(true, "ysl");
    caps.capLock = caps.capRestart = true;
    const std::vector<Case> cases = {
        {"offline vrn",
         Dev(false, "VRN"),
         {{"Mnu_ConnectDevice", true},
          {"Mnu_RemoveDevice", true},
          {"Mnu_RenameDevice", true},
          {"Mnu_DeviceProperties", true},
          {"Mnu_ConfigureDevice", true},
          {"Mnu_General", true},
          {"Mnu_Tank", true},
          {"Mnu_Output", true},
          {"Mnu_Advanced", true},
          {"Mnu_ConfigWizard", true},
          {"Mnu_OpenSpectra", true},
          {"Mnu_ConfigReport", true},
          {"Mnu_DisconnectDevice", false},
          {"Mnu_UploadConfig", false},
          {"Mnu_BackupConfig", false},
          {"Mnu_ArchiveDevice", false},
          {"Mnu_Calibration", false},
          {"Mnu_GuidedSetup", false},
          {"Mnu_TankDisplay", false},
          {"Mnu_Diagnostics", false},
          {"Mnu_LockFactoryArea", false},
          {"Mnu_LogDeviceRegisters", false}}},
        {"online klt on ff: no output page", Dev(true, "klt", "FF"), {{"Mnu_Output", false}}},
        {"online ysl on ff", Dev(true, "ysl", "ff"), {{"Mnu_Output", true}}},
        {"online bsk on ff", Dev(true, "BSK", "ff"), {{"Mnu_Output", true}}},
        {"online prn",
         Dev(true, "prn"),
         {{"Mnu_General", true},
          {"Mnu_LockFactoryArea", true},
          {"Mnu_Tank", false},
          {"Mnu_Output", false},
          {"Mnu_Advanced", false},
          {"Mnu_Calibration", false},
          {"Mnu_TankDisplay", false}}},
        {"empty type passes every family test",
         Dev(true, ""),
         {{"Mnu_ExpertSetup", false}, {"Mnu_Tank", true}, {"Mnu_VerifyLevel", true}}},
        {"capabilities online",
         caps,
         {{"Mnu_LockDevice", true},
          {"Mnu_RestartDevice", true},
          {"Mnu_SurfaceSearch", false},
          {"Mnu_FactorySettings", false}}},
        {"service mode online vrn",
         service,
         {{"Mnu_ExpertSetup", true},
          {"Mnu_UploadCRYFile", false},
          {"Mnu_ViewInputRegisters", true},
          {"Mnu_GenericCommand", true}}},
        {"service mode bsk on modbus with upload", bskModbus, {{"Mnu_UploadCRYFile", true}}},
        {"service mode bsk on hart", bskHart, {{"Mnu_UploadCRYFile", false}}},
        {"service mode off line",
         serviceOffline,
         {{"Mnu_ViewInputRegisters", false},
          {"Mnu_ViewHoldingRegisters", false},
          {"Mnu_GenericCommand", false},
          {"Mnu_ExpertSetup", false},
          {"Mnu_ChangePassword", true},
          {"Mnu_ExitServiceMode", true}}},
    };
    for (const Case& c : cases) {
        const auto t = Table(c.in);
        for (const auto& [item, enabled] : c.expect) {
            // Needed before at(), which throws for a missing key. A missing item ends the whole
            // test here, while a wrong state below is recorded and the loop goes on.
            ASSERT_TRUE(t.count(item)) << c.what << ": " << item;
            EXPECT_EQ(t.at(item), enabled) << c.what << ": " << item;
        }
    }
}

// Checks both directions: an item in the set must be enabled, and an item of the table outside it
// must be disabled.
TEST(DeviceStateOptions, WithoutDeviceOnlyTheAlwaysAvailableItemsAreEnabled) {
    const std::set<std::string> on = {
        "Mnu_CurrentDevice", "Mnu_SensorBus",      "Mnu_OpenSpectra",
        "Mnu_ConfigReport",  "Mnu_ChangePassword", "Mnu_ExitServiceMode",
        "Mnu_Settings",      "Mnu_Tools",          "Mnu_Service"};
    DeviceStateInputs none;
    none.serviceMode = true;  // counts only for a device on line
    // A family name left over without a device must not bring that family's items back.
    none.type = "vrn";
    // Walks the returned table itself, not the map from Table, so a repeated item would be checked
    // at each occurrence.
    for (const auto& [item, enabled] : gdx::DeviceStateOptions(none))
        EXPECT_EQ(enabled, on.count(item) == 1) << item;
    // Without a device the explorer's items get no entry at all, rather than entries set to false.
    EXPECT_TRUE(gdx::ExplorerStateOptions(none, true).empty());
}

// Compares whole tables, so an extra entry fails as a wrong state does. An item that is absent
// keeps its state: the offline klt has no entry for Mnu_Archive, the online prn none for
// Mnu_DeviceProperties.
TEST(DeviceStateOptions, ExplorerItemsKeepTheirStateWhereTheTableSaysSo) {
    const auto off = gdx::ExplorerStateOptions(Dev(false, "klt"), true);
    EXPECT_EQ(off, (gdx::EnabledTable{{"Mnu_BackupConfig", false},
                                      {"Mnu_UploadConfig", false},
                                      {"Mnu_DeviceProperties", true}}));
    const auto on = gdx::ExplorerStateOptions(Dev(true, "prn"), true);
    EXPECT_EQ(on,
              (gdx::EnabledTable{
                  {"Mnu_BackupConfig", true}, {"Mnu_UploadConfig", true}, {"Mnu_Archive", false}}));
}

// Both ends are included, and `to` below `from` gives an empty list: Numbered(1, 0) is what the
// case of no messages pushes.
std::vector<std::string> Numbered(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back("message " + std::to_string(i));
    return v;
}

TEST(InfoRing, KeepsTheNewestFiftyOldestFirst) {
    // The counts sit at the ring's edges: 50 just fills it, 51 drops only "message 1", and 120
    // goes round more than twice, leaving 120 - 50 + 1 = 71 as the oldest.
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {0, {}}, {50, Numbered(1, 50)}, {51, Numbered(2, 51)}, {120, Numbered(71, 120)}};
    for (const auto& [count, shown] : cases) {
        // A new ring for each count, so no messages carry over from the case before.
        gdx::InfoRing ring;
        ring.Reset();
        for (const auto& m : Numbered(1, count)) ring.gs_PushInfoMessage(m);
        EXPECT_EQ(ring.Messages(), shown) << count << " messages";
    }
    // Equal messages in a row are both kept. Reset is not called here, so a ring must also take
    // messages straight after construction.
    gdx::InfoRing twice;
    twice.gs_PushInfoMessage("same");
    twice.gs_PushInfoMessage("same");
    EXPECT_EQ(twice.Messages(), (std::vector<std::string>{"same", "same"}));
}

}  // namespace
