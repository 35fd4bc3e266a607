/*
 * Tests the settings object mostly in memory: units, folders, register sets, the server table,
 * device versions, recent addresses and the service password. Tests built on plain TEST have no
 * fixture, so those that depend on the shared context reset it themselves. Registry access appears
 * where a method reads or writes the machine part directly, as with server enabling and device
 * types. Out-of-range input is a recurring subject, because methods differ: some ignore it, some
 * return an empty value and others throw.
 */
#include "gdx/core/settings.h"

#include <filesystem>
#include <fstream>

#include "gdx/core/errorlog.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

using test::CoreTest;
using namespace std::string_literals;

TEST(SettingsObject, UnitsAndFoldersByType) {
    cls_AppSettings s;
    // Unit types run from 0 to 10. Reading beyond them gives 0, and setting beyond them has no
    // effect.
    EXPECT_EQ(s.fl_GetUnits(11), 0);
    s.s_SetUnits(12, 5);
    s.s_SetUnits(7, 37);
    EXPECT_EQ(s.fl_GetUnits(7), 37);
    EXPECT_EQ(s.CurrentUnit(), 37);
    s.OtherUnit(46);
    EXPECT_EQ(s.fl_GetUnits(10), 46);

    EXPECT_EQ(s.fc_GetFilePath(0), "");
    EXPECT_EQ(s.fl_SetFilePath(9, "x"), 0);
    s.fl_SetFilePath(ftConfig, "/cfg");
    EXPECT_EQ(s.ConfigFilePathWork(), "/cfg");
    // The working folder stays at what fl_SetFilePath gave it; this setter does not move it.
    s.ConfigFilePath("/other");
    EXPECT_EQ(s.ConfigFilePathWork(), "/cfg");
    s.fl_SetFilePath(ftArchive, "/arch");
    EXPECT_EQ(s.fc_GetFilePath(ftArchive), "/arch");
    s.SaveInputRegs(false);
    // The setting is fixed at true, so switching it off is ignored.
    EXPECT_TRUE(s.SaveInputRegs());
}

TEST(SettingsObject, RegisterSetsLanguagesAndEvents) {
    cls_AppSettings s;
    // Names are matched without regard to case, and an empty name selects the standard set.
    s.SelectedRegisterSet("SERVICE");
    EXPECT_EQ(s.fen_GetSelectedRegisterSet(), rsService);
    s.SelectedRegisterSet("");
    EXPECT_EQ(s.fen_GetSelectedRegisterSet(), rsStandard);
    s.s_SetSelectedRegisterSet(2);
    EXPECT_EQ(s.SelectedRegisterSet(), "Custom");
    // No set has the number 3, so the previous choice stays.
    s.s_SetSelectedRegisterSet(3);
    EXPECT_EQ(s.SelectedRegisterSet(), "Custom");

    s.SetLanguages({"english", "German "}, {"", "DEU"});
    // The name asked for is trimmed and compared without case; the stored name is not trimmed.
    EXPECT_EQ(s.fc_GetLanguageExtension("  English "), "");
    EXPECT_EQ(s.fc_GetLanguageExtension("german"), "");  // a stored name with a blank never matches
    EXPECT_THROW(s.Languages(3), std::out_of_range);

    std::vector<std::string> names, units;
    s.s_GetCustomRegisters(names, units);
    // With no registers set, the list holds one empty name and is not empty itself.
    EXPECT_EQ(names, std::vector<std::string>{""});

    // -1 marks that the callback has not run. Setting a unit does not fire the event; it must be
    // raised explicitly, so several units can change before one notice.
    std::int32_t seen = -1;
    s.OnOutputUnitsChange([&] { seen = s.fl_GetUnits(0); });
    s.LengthUnit(6);
    EXPECT_EQ(seen, -1);
    s.s_RaiseEventOutputUnitChange();
    EXPECT_EQ(seen, 6);
}

TEST(ServerTable, SlotsMatchingAndRegistry) {
    ResetContext();
    cls_AppSettings s;
    // No slots are allocated yet, so even slot 1 is refused.
    EXPECT_THROW(s.ft_GetServer(1), GdxError);
    s.AllocateOPCServers(3);
    s.ServerCount(3);
    s.s_SetServer({"HART", "HART", "Loopgate.Server", false, false}, 1);
    s.s_SetServer({"Modbus", "Modbus", "Busgate.Server", false, false}, 2);
    s.s_SetServer({"hart", "HART", "Other", false, false}, 3);
    EXPECT_THROW(s.ft_GetServer(0), GdxError);
    EXPECT_EQ(s.ft_GetServer(3).ProgID, "Other");
    // Asking for 0 slots leaves the existing table as it was.
    s.AllocateOPCServers(0);
    EXPECT_EQ(s.ft_GetServer(3).ProgID, "Other");

    // Matches without case and does not stop at the first hit: slots 1 and 3 are both enabled,
    // slot 2 is not.
    s.s_EnableServer("hart", true);
    EXPECT_TRUE(s.ft_GetServer(1).EnabledThisRun);
    EXPECT_TRUE(s.ft_GetServer(3).EnabledThisRun);
    EXPECT_FALSE(s.ft_GetServer(2).EnabledThisRun);

    s.s_EnableServerRegistry("HART", true);
    for (const char* key :
         {"Software\\Orvik\\GDX\\Servers\\1", "Software\\Orvik\\GDX\\Servers\\3"}) {
        cls_RegOp r;
        r.Root(HKEY_LOCAL_MACHINE);
        r.Key(key);
        EXPECT_EQ(std::get<std::int32_t>(r.Value("ServerEnable")), 1) << key;
    }
    hv::registry::SetMachineReadOnly(true);
    // A refused machine write is reported by an exception here, so the caller cannot take the
    // server as enabled.
    EXPECT_THROW(s.s_EnableServerRegistry("Modbus", true), GdxError);
    hv::registry::SetMachineReadOnly(false);
}

class DeviceVersions : public CoreTest {};

TEST_F(DeviceVersions, ListsTheDescriptionFilesOfEachType) {
    const auto ini = hv::testing::Root() / "ini";
    std::filesystem::create_directories(ini);
    // The version is what stands between the type and .ini, whatever the case: VRN2A0 gives 2A0
    // and vrn2b1 gives 2B1. VRN.ini has no version, and the .txt file has the wrong ending.
    for (const char* f : {"VRN2A0.ini", "vrn2b1.ini", "VRN.ini", "BSK1A0.ini", "VRN2A0.txt"})
        std::ofstream(ini / f) << "";
    auto put = [](const std::string& key, const std::string& name, const RegValue& v) {
        cls_RegOp r;
        r.Root(HKEY_LOCAL_MACHINE);
        r.Key(key);
        r.Value(name, v);
    };
    put("Software\\Orvik\\GDX\\DeviceTypes", "DeviceTypeCount", std::int32_t{2});
    put("Software\\Orvik\\GDX\\DeviceTypes\\1", "DeviceType", "vrn"s);
    put("Software\\Orvik\\GDX\\DeviceTypes\\2", "DeviceType", "BSK"s);
    Ctx().o_Language = std::make_unique<cls_Language>(test::BuiltLanguageFolder().string(), "");
    cls_AppSettings s;
    // The missing folder is logged and the call returns without throwing.
    s.s_UpdateDeviceVersions();  // no INI folder yet
    EXPECT_EQ(s.DeviceTypeCount(), 0);
    EXPECT_NE(test::ReadFile(Ctx().o_ErrorLog->Filename()).find(": -110 Ini file path not found."),
              std::string::npos);

    s.IniFilePath(ini.string());
    s.s_UpdateDeviceVersions();
    EXPECT_EQ(s.DeviceTypeCount(), 2);
    EXPECT_EQ(s.DeviceType(1), "VRN");
    ASSERT_EQ(s.VersionCount(1), 2);
    std::vector<std::string> versions{s.Version(1, 1), s.Version(1, 2)};
    // The order in which a directory is listed is not specified, so the versions are sorted before
    // comparing.
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::string>{"2A0", "2B1"}));
    EXPECT_EQ(s.VersionCount(2), 1);

    // The count is taken over although just two numbered keys exist; the absent ones cause no box.
    put("Software\\Orvik\\GDX\\DeviceTypes", "DeviceTypeCount", std::int32_t{11});
    s.s_UpdateDeviceVersions();
    EXPECT_EQ(s.DeviceTypeCount(), 11);
    EXPECT_TRUE(boxes.empty());
}

TEST(RecentAddresses, KeepTheMostRecentFirstAndAtMostTen) {
    ResetContext();
    cls_AppSettings s;
    s.fl_SetLastSearchedHARTAddress({5, 3, 1});
    s.LastSearchedHARTAddCount(3);
    // A known address moves to the front and the count stays 3: 5, 3, 1 becomes 3, 5, 1.
    s.RecordSearchedAddress("HART", 3);
    EXPECT_EQ(s.fla_GetLastSearchedHARTAddress(), (std::vector<std::int32_t>{3, 5, 1}));
    s.RecordSearchedAddress("HART", 7);
    EXPECT_EQ(s.LastSearchedHARTAddCount(), 4);
    EXPECT_EQ(s.fla_GetLastSearchedHARTAddress(), (std::vector<std::int32_t>{7, 3, 5, 1}));
    // With four addresses recorded, a position past them gives 0.
    EXPECT_EQ(s.fl_LastSearchedHARTAddress(5), 0);
    s.RecordSearchedAddress("hart", 9);  // only the exact protocol texts are recorded
    EXPECT_EQ(s.LastSearchedHARTAddCount(), 4);
    // Six new addresses bring the four to the limit of ten, with 15 in front and 1 at the end.
    for (std::int32_t a = 10; a < 16; ++a) s.RecordSearchedAddress("HART", a);
    EXPECT_EQ(s.LastSearchedHARTAddCount(), 10);
    s.RecordSearchedAddress("HART", 99);
    const auto list = s.fla_GetLastSearchedHARTAddress();
    EXPECT_EQ(s.LastSearchedHARTAddCount(), 10);
    EXPECT_EQ(list.front(), 99);
    EXPECT_EQ(list[9], 5);  // the tenth, 1, was dropped

    // An address not in the list takes the place of the head: 99 is gone and 15 stays second.
    s.s_MoveToHeadHART(1234);
    EXPECT_EQ(s.fla_GetLastSearchedHARTAddress()[0], 1234);
    EXPECT_EQ(s.fla_GetLastSearchedHARTAddress()[1], 15);

    std::vector<std::int32_t> full(10);
    for (int i = 0; i < 10; ++i) full[i] = i + 1;
    s.fl_SetLastSearchedModbusAddress(full);
    EXPECT_EQ(s.LastSearchedModbusAddCount(), 0);
    s.LastSearchedModbusAddCount(10);
    // The full list shifts down by one, but its last place must hold kSensorBusAddress.
    s.s_AddAndShiftModbus(77);
    EXPECT_EQ(s.fla_GetLastSearchedModbusAddress()[0], 77);
    EXPECT_EQ(s.fla_GetLastSearchedModbusAddress()[9], kSensorBusAddress);
}

TEST(ServicePassword, HashesWithANewSaltAndChecksCase) {
    ResetContext();
    const std::string a = MakeStoredPassword("Secret");
    const std::string b = MakeStoredPassword("Secret");
    // The salt differs per call, so two stored forms cannot be compared with each other; use
    // CheckStoredPassword.
    EXPECT_NE(a, b);
    EXPECT_TRUE(CheckStoredPassword(a, "Secret"));
    EXPECT_TRUE(CheckStoredPassword(b, "Secret"));
    EXPECT_FALSE(CheckStoredPassword(a, "secret"));
    EXPECT_FALSE(CheckStoredPassword("Secret", "Secret"));  // a plain value is no stored form
    // Covers missing fields, an iteration count that is no number or too large, bad hex and an
    // empty hash. They are tried with an empty password so that nothing can match by both sides
    // being empty.
    for (const char* bad : {"pbkdf2-sha256$", "pbkdf2-sha256$x$00$00", "pbkdf2-sha256$1$zz$00",
                            "pbkdf2-sha256$99999999$00$00", "pbkdf2-sha256$1$00$"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CheckStoredPassword(bad, ""));
    }

    gs_SetServicePassword("New");
    EXPECT_TRUE(gfb_CheckServicePassword("New"));
    EXPECT_FALSE(gfb_CheckServicePassword("Old"));

    PasswordThrottle t;
    std::vector<long> waits;
    for (int i = 0; i < 10; ++i) {
        // The delay is read before the failure is counted, so entry i is the wait after i
        // failures. The first three are free, then 1000 ms doubles up to 16000, and the next step
        // of 32000 is cut to 30000.
        waits.push_back(static_cast<long>(t.DelayBeforeNextAttempt().count()));
        t.Failed();
    }
    EXPECT_EQ(waits, (std::vector<long>{0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000}));
}

}  // namespace
}  // namespace gdx
