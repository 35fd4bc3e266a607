/*
 * Runs cls_AppSettings against registry contents: a test plants values with Put, loads them
 * through Read, and checks the object, the registry and the error log. SetUp supplies the machine
 * entries that a successful start relies on. Loading is not passive, since it also stores
 * defaults, repairs bad values and converts old unit codes, so many tests look at the registry
 * after a read. Stored and Put use a new registry object per call, which keeps cached values out
 * of the comparisons. The search ranges live in the shared context, not in the settings object.
 */
#include <filesystem>
#include <fstream>
#include <regex>

#include "gdx/core/errorlog.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/settings.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

using namespace std::string_literals;
const char* const kGdx = "Software\\Orvik\\GDX";

// An absent value comes back empty, which callers test with IsEmpty. With std::get the stored type
// must match too, or it throws.
RegValue Stored(HKEY root, const std::string& key, const std::string& name) {
    cls_RegOp r;
    r.Root(root);
    r.Key(key);
    return r.Value(name);
}
// The assertion ends this helper on failure, not the test that called it.
void Put(HKEY root, const std::string& key, const std::string& name, const RegValue& v) {
    cls_RegOp r;
    r.Root(root);
    r.Key(key);
    ASSERT_TRUE(r.Value(name, v)) << name;
}
// Joins a path and picks no root; tests use it for the machine part as well as the user part.
std::string User(const char* sub) {
    return std::string(kGdx) + "\\" + sub;
}

class SettingsStore : public test::CoreTest {
protected:
    void SetUp() override {
        // The base must run first, because it resets the context and installs the recorder for
        // boxes.
        CoreTest::SetUp();
        // Without this value a read throws error -110.
        Put(HKEY_LOCAL_MACHINE, kGdx, "SharedFilePath", (hv::testing::Root() / "ini").string());
        Put(HKEY_LOCAL_MACHINE, User("Languages"), "LanguageCount", std::int32_t{1});
        Put(HKEY_LOCAL_MACHINE, User("Languages\\1"), "LanguageName", "English"s);
        Put(HKEY_LOCAL_MACHINE, User("Languages\\1"), "LocalExt", ""s);
    }
    // Loads a new settings object and destroys the previous one. A reference from an earlier call
    // dangles after the next call, so a test must finish with the old object before it reads
    // again.
    cls_AppSettings& Read() {
        s = std::make_unique<cls_AppSettings>();
        EXPECT_EQ(s->fl_ReadAppSettings(""), 0);
        return *s;
    }
    std::string Log() {
        // No log object gives an empty text, so a search for a message fails as a test failure and
        // not as a crash.
        return Ctx().o_ErrorLog ? test::ReadFile(Ctx().o_ErrorLog->Filename()) : "";
    }
    std::unique_ptr<cls_AppSettings> s;
};

TEST_F(SettingsStore, AFirstStartTakesEveryDefaultAndStoresIt) {
    auto& a = Read();
    EXPECT_EQ(a.IniFilePath(), (hv::testing::Root() / "ini").string());
    // The read also copies the shared folder to this second machine key, which SetUp does not
    // fill.
    EXPECT_EQ(TextOf(Stored(HKEY_LOCAL_MACHINE, "Software\\Orvik\\Holvista\\Shared", "")),
              a.IniFilePath());
    EXPECT_EQ(a.UnitSystem(), "Metric");
    EXPECT_EQ(a.LengthUnit(), 1);
    EXPECT_EQ(a.VolumetricFlowUnit(), 33);
    EXPECT_EQ(a.Language(), "English");
    EXPECT_TRUE(a.AutoSearchOnStartup());
    EXPECT_FALSE(a.CommLogOnStartup());
    EXPECT_TRUE(a.SaveInputRegs());
    EXPECT_EQ(a.NumberOfFrames(), 3);
    EXPECT_FALSE(a.SpectrumCVMode(EchoViewFlag::PreviousEchoCurves));
    EXPECT_TRUE(a.SpectrumFileMode(EchoViewFlag::EchoPeakLabels));
    EXPECT_FLOAT_EQ(a.FilePlayRate(), 200);
    EXPECT_TRUE(a.fb_GetToolbarStatus("Device"));
    EXPECT_FALSE(a.fb_GetToolbarStatus("settings"));
    // The Modbus list starts with one address, 246, while the HART list starts empty with a stored
    // count of 0.
    EXPECT_EQ(a.fla_GetLastSearchedModbusAddress(), std::vector<std::int32_t>{246});
    EXPECT_EQ(a.LastSearchedHARTAddCount(), 0);
    EXPECT_EQ(Ctx().SearchRanges[1].EndAddress, 247);
    EXPECT_EQ(Ctx().SearchProtocol, "HART");

    // The user part now holds the defaults.
    EXPECT_EQ(std::get<std::int32_t>(
                  Stored(HKEY_CURRENT_USER, User("RecentlySearchedDevices\\Modbus"), "Address1")),
              246);
    EXPECT_EQ(std::get<std::int32_t>(
                  Stored(HKEY_CURRENT_USER, User("RecentlySearchedDevices\\HART"), "AddressCount")),
              0);
    EXPECT_EQ(std::get<std::int32_t>(
                  Stored(HKEY_CURRENT_USER, User("ConfigFileOptions"), "AutoSearchOnStartup")),
              1);
    EXPECT_EQ(std::get<std::string>(Stored(HKEY_CURRENT_USER, kGdx, "Language")), "English");

    // The service password is the default one, stored as a hash only.
    const std::string stored = TextOf(Stored(HKEY_LOCAL_MACHINE, kGdx, "ServiceModePassword"));
    // Three checks belong together: the value has the hashed form, it matches the default
    // password, and the plain text appears nowhere in it.
    EXPECT_TRUE(IsStoredPasswordForm(stored));
    EXPECT_TRUE(CheckStoredPassword(stored, "tovek"));
    EXPECT_EQ(stored.find("tovek"), std::string::npos);
}

// The system name is matched without regard to case. Metric gives length code 1 and flow code 33;
// Imperial gives 6 and 34.
TEST_F(SettingsStore, TheUnitSystemChoosesTheUnitDefaults) {
    struct Case {
        const char* system;
        std::int32_t length, flow;
    } cases[] = {{"METRIC", 1, 33}, {"metric", 1, 33}, {"Imperial", 6, 34}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        cls_RegOp units;
        units.Key(User("MeasurementUnits"));
        // The previous row's read stored its defaults for the user. They would take precedence
        // over the new unit system, so the key has to go first.
        units.DeleteKey();
        Put(HKEY_LOCAL_MACHINE, kGdx, "UnitSystem", std::string(c.system));
        auto& a = Read();
        EXPECT_EQ(a.LengthUnit(), c.length);
        EXPECT_EQ(a.VolumetricFlowUnit(), c.flow);
    }
}

TEST_F(SettingsStore, WithoutASharedFolderTheReadFailsWith110AndLogsIt) {
    cls_RegOp r;
    r.Root(HKEY_LOCAL_MACHINE);
    r.Key(kGdx);
    r.DeleteValue("SharedFilePath");
    // Read() would expect a result of 0, so this test uses an object of its own.
    cls_AppSettings a;
    try {
        a.fl_ReadAppSettings("");
        // Reached when no exception came; the test must not pass just because the call returned.
        FAIL();
    } catch (const GdxError& e) {
        EXPECT_EQ(e.Number(), -110);
    }
    EXPECT_NE(Log().find("Ini file path not found in Registry!"), std::string::npos);
    // The failure goes to the caller and the log; no box is shown at this level.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsStore, ABadStoredValueTakesItsDefaultIsLoggedAndDoesNotStopTheStart) {
    Put(HKEY_CURRENT_USER, User("ConfigFileOptions"), "AutoSearchOnStartup", std::int32_t{0});
    Put(HKEY_CURRENT_USER, User("ConfigFileOptions"), "CommLogOnStartup", "garbage"s);
    // A readable number can still be refused: 70000 is out of range for this setting, which falls
    // back to 3.
    Put(HKEY_CURRENT_USER, User("ConfigFileOptions"), "NumberOfFrames", std::int32_t{70000});
    // An empty language counts as missing, and the default is written back.
    Put(HKEY_CURRENT_USER, kGdx, "Language", ""s);
    Put(HKEY_CURRENT_USER, User("MeasurementUnits"), "LengthUnits", "x"s);
    auto& a = Read();
    EXPECT_FALSE(a.AutoSearchOnStartup());  // a stored 0 is a value
    EXPECT_FALSE(a.CommLogOnStartup());
    EXPECT_EQ(a.NumberOfFrames(), 3);
    EXPECT_EQ(a.LengthUnit(), 1);
    EXPECT_EQ(a.Language(), "English");
    EXPECT_EQ(TextOf(Stored(HKEY_CURRENT_USER, kGdx, "Language")), "English");
    EXPECT_NE(Log().find("[CommLogOnStartup]"), std::string::npos);
    EXPECT_NE(Log().find("[NumberOfFrames]"), std::string::npos);
    // The repair changes the type too. By the rules of cls_RegOp an integer written over text
    // stays text, and std::get would then throw, so the old text value must not survive
    // underneath.
    EXPECT_EQ(std::get<std::int32_t>(
                  Stored(HKEY_CURRENT_USER, User("ConfigFileOptions"), "CommLogOnStartup")),
              0);
}

TEST_F(SettingsStore, VersionTexts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"2.1.0.12", "2.B0 build 12"},
                 {"3.0", "3.A"},
                 {"5", "5"},
                 {"", "Unknown version"},
                 {"   ", "Unknown version"},
                 {"2.x.0", "Unknown version"},
                 {" 1.2.3.4.5 ", "1.C3 build 4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cls_AppSettings::fc_GetZQKVersion(c.in), c.out);
    }
}

// The program file's version reads as the suite writes versions, with build 2.
TEST_F(SettingsStore, TheProgramFilesVersionReadsAsTheSuiteWritesVersions) {
    // The program folder holds this program's file as an installation holds gdx: a file of the
    // suite that carries its version.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path installed = hv::testing::Root() / "bin" / self.filename();
    std::filesystem::create_directories(installed.parent_path());
    // create_symlink throws when the name already exists, so a link left in the folder is reused.
    if (!std::filesystem::exists(installed))
        std::filesystem::create_symlink(hv::testing::BuildDir() / "bin" / "libhv_platform.so",
                                        installed);
    const std::string v = Read().VersionQVLExe();
    // Only the build number is fixed here; the other parts may change with the library's version.
    EXPECT_TRUE(std::regex_match(v, std::regex(R"(\d+\.[A-Z]\d+ build 2)"))) << v;
}

// The server folder lies beside the shared folder; it is read again at every call.
TEST_F(SettingsStore, TheServerFolderLiesBesideTheSharedFolder) {
    // One object serves all rows, which shows that the path is not kept from the first read.
    auto& a = Read();
    const struct {
        // The last folder is replaced when it is named Shared in either case; a trailing separator
        // makes no difference, and the path's own kind of separator is kept. Another folder name
        // or an empty path gives an empty result.
        std::string shared, server;
    } cases[] = {{"D:\\Suite\\Shared", "D:\\Suite\\Server"},
                 {"D:\\Suite\\Shared\\", "D:\\Suite\\Server"},
                 {"/opt/suite/shared", "/opt/suite/Server"},
                 {"/opt/suite/other", ""},
                 {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shared);
        Put(HKEY_LOCAL_MACHINE, kGdx, "SharedFilePath", c.shared);
        EXPECT_EQ(a.ServerPath(), c.server);
    }
}

// The outside fieldbus programs' paths come from their service entries, whatever the case of
// the service's name; without the entry they are empty.
TEST_F(SettingsStore, TheFieldbusProgramsPathsComeFromTheirServiceEntries) {
    auto& a = Read();
    const std::string services = "System\\CurrentControlSet\\Services";
    // Checked before the loop plants the first service entry.
    EXPECT_EQ(a.NIServerPath(), "");
    EXPECT_EQ(a.VkdTarnPath(), "");
    // InstallPath gets the program's place appended, with no doubled separator when it already
    // ends in one. For ImagePath the quotes, the file name and the Service folder are dropped
    // before the Utils part is added. A path without a Service folder yields the Utils part with
    // nothing in front.
    const struct {
        const char *service, *value, *text;
        // A pointer to the getter lets one loop check both programs.
        std::string (cls_AppSettings::*path)() const;
        const char* want;
    } cases[] = {
        {"Nifb", "InstallPath", "C:\\NI", &cls_AppSettings::NIServerPath,
         "C:\\NI\\Binaries\\nifb.exe"},
        {"Nifb", "InstallPath", "C:\\NI\\", &cls_AppSettings::NIServerPath,
         "C:\\NI\\Binaries\\nifb.exe"},
        {"Nifb", "InstallPath", "/opt/ni", &cls_AppSettings::NIServerPath,
         "/opt/ni/Binaries/nifb.exe"},
        {"TarnFieldbusService", "ImagePath", "\"C:\\FF\\Service\\svc.exe\"",
         &cls_AppSettings::VkdTarnPath, "C:\\FF\\Utils\\FoundationFieldbus.dll"},
        {"TARNFIELDBUSSERVICE", "ImagePath", "C:\\FF\\svc.exe", &cls_AppSettings::VkdTarnPath,
         "\\Utils\\FoundationFieldbus.dll"},
        {"TarnFieldbusService", "ImagePath", "/opt/ff/Service/svc", &cls_AppSettings::VkdTarnPath,
         "/opt/ff/Utils/FoundationFieldbus.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Put(HKEY_LOCAL_MACHINE, services + "\\" + c.service, c.value, std::string(c.text));
        EXPECT_EQ((a.*c.path)(), c.want);
        cls_RegOp r;
        r.Root(HKEY_LOCAL_MACHINE);
        r.Key(services + "\\" + c.service);
        // Removes the entry so that the next row cannot pass on a value left by this one.
        ASSERT_TRUE(r.DeleteKey());
    }
}

TEST_F(SettingsStore, AWriteAndAReadGiveTheSameSettingsBack) {
    auto& a = Read();
    // In memory this order is kept, but the registry holds it reversed: Address1 becomes 1 and
    // Address3 becomes 5. The read turns it round again.
    a.fl_SetLastSearchedModbusAddress({5, 3, 1});
    // Setting the list does not set its count, so the count is given separately.
    a.LastSearchedModbusAddCount(3);
    // The rate is stored as an integer with halves going to the even neighbour: 2.5 becomes 2, and
    // 3.5 further down becomes 4.
    a.FilePlayRate(2.5f);
    a.LengthUnit(6);
    a.Language("German");
    a.CommLogOnStartup(true);
    a.SpectrumCVMode(EchoViewFlag::EchoPeakTrail, true);
    a.SetToolbarStatus("general", true);
    Ctx().SearchRanges[1] = {1, 10, 20, {}};
    Ctx().SearchRanges[2] = {2, 0, 0, "TANK3"};
    a.fl_WriteAppSettings("");
    // Between the two writes just the scan type changes; the start address of 10 must still be
    // stored afterwards.
    Ctx().SearchRanges[1].ScanType = 2;
    a.fl_WriteAppSettings("");
    // The reversal for storage must not leak into the list in memory.
    EXPECT_EQ(a.fla_GetLastSearchedModbusAddress(), (std::vector<std::int32_t>{5, 3, 1}));

    const std::string modbus = User("RecentlySearchedDevices\\Modbus");
    EXPECT_EQ(std::get<std::int32_t>(Stored(HKEY_CURRENT_USER, modbus, "Address1")), 1);
    EXPECT_EQ(std::get<std::int32_t>(Stored(HKEY_CURRENT_USER, modbus, "Address3")), 5);
    EXPECT_EQ(std::get<std::int32_t>(Stored(
                  HKEY_CURRENT_USER, User("AppSettings\\FileSpectraLegends"), "FilePlayRate")),
              2);
    const std::string range = User("SearchSettings\\Modbus");
    EXPECT_EQ(std::get<std::int32_t>(Stored(HKEY_CURRENT_USER, range, "ScanType")), 2);
    EXPECT_EQ(std::get<std::int32_t>(Stored(HKEY_CURRENT_USER, range, "StartAddress")), 10);

    // This destroys the object behind a, so only b may be used from here on.
    auto& b = Read();
    EXPECT_EQ(b.fla_GetLastSearchedModbusAddress(), (std::vector<std::int32_t>{5, 3, 1}));
    EXPECT_FLOAT_EQ(b.FilePlayRate(), 2);
    EXPECT_EQ(b.LengthUnit(), 6);
    EXPECT_EQ(b.Language(), "German");
    EXPECT_TRUE(b.CommLogOnStartup());
    EXPECT_TRUE(b.SpectrumCVMode(EchoViewFlag::EchoPeakTrail));
    // Set above as "general"; toolbar names ignore case.
    EXPECT_TRUE(b.fb_GetToolbarStatus("General"));
    EXPECT_EQ(Ctx().SearchRanges[2].ScanType, 2);
    EXPECT_EQ(Ctx().SearchRanges[2].Tag, "TANK3");
    b.FilePlayRate(3.5f);
    b.fl_WriteAppSettings("");
    EXPECT_EQ(std::get<std::int32_t>(Stored(
                  HKEY_CURRENT_USER, User("AppSettings\\FileSpectraLegends"), "FilePlayRate")),
              4);
}

TEST_F(SettingsStore, AShrinkingCustomListLeavesNoStaleEntries) {
    auto& a = Read();
    // Names and units are parallel lists, stored under numbers from 1. The setter writes to the
    // registry itself, so no fl_WriteAppSettings call is needed here.
    a.s_SetCustomRegisters({"r1", "r2", "r3", "r4", "r5"}, {"u1", "u2", "u3", "u4", "u5"});
    a.s_SetCustomRegisters({"a", "b", "c"}, {"x", "y", "z"});
    const std::string key = User("CustomRegisterList");
    // Going from five entries to three must delete numbers 4 and 5 from both lists.
    EXPECT_TRUE(IsEmpty(Stored(HKEY_CURRENT_USER, key, "Register4")));
    EXPECT_TRUE(IsEmpty(Stored(HKEY_CURRENT_USER, key, "RegisterUnit5")));
    auto& b = Read();
    std::vector<std::string> names, units;
    b.s_GetCustomRegisters(names, units);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(units, (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(SettingsStore, APlainStoredPasswordIsAcceptedAndReplacedByItsHash) {
    Put(HKEY_LOCAL_MACHINE, kGdx, "ServiceModePassword", "OldSecret"s);
    auto& a = Read();
    // CheckStoredPassword refuses plain text, so this passes only if the object already holds the
    // hashed form after the read.
    EXPECT_TRUE(CheckStoredPassword(a.ServicePassword(), "OldSecret"));
    EXPECT_FALSE(CheckStoredPassword(a.ServicePassword(), "oldsecret"));
    a.fl_WriteAppSettings("");
    const std::string stored = TextOf(Stored(HKEY_LOCAL_MACHINE, kGdx, "ServiceModePassword"));
    EXPECT_TRUE(IsStoredPasswordForm(stored));
    EXPECT_EQ(stored.find("OldSecret"), std::string::npos);
}

TEST_F(SettingsStore, AnInstallationDefaultPasswordSettingIsUsed) {
    // Applies here because no service password has been stored yet.
    Put(HKEY_LOCAL_MACHINE, kGdx, "DefaultServicePassword", "site-pass"s);
    EXPECT_TRUE(CheckStoredPassword(Read().ServicePassword(), "site-pass"));
}

TEST_F(SettingsStore, APasswordWriteTheMachineRefusesIsReportedAfterTheUserPart) {
    auto& a = Read();
    a.Language("French");
    // Switched on only after the read, since the first read itself writes to the machine part.
    hv::registry::SetMachineReadOnly(true);
    EXPECT_THROW(a.fl_WriteAppSettings(""), GdxError);
    hv::registry::SetMachineReadOnly(false);
    // The user part is saved before the machine part is tried, so a refused password does not cost
    // the user's other changes.
    EXPECT_EQ(TextOf(Stored(HKEY_CURRENT_USER, kGdx, "Language")), "French");
    EXPECT_NE(Log().find("fl_WriteAppSettings"), std::string::npos);
}

// Old codes are shifted by an amount that depends on where they lay: 1 stays 1, 18 becomes 20 and
// 31 becomes 37.
TEST_F(SettingsStore, UnitCodesOfTheEarlierNumberingAreConverted) {
    const std::string key = User("MeasurementUnits");
    const std::pair<const char*, std::int32_t> old[] = {{"LevelRateUnits", 10},
                                                        {"LengthUnits", 1},
                                                        {"TemperatureUnits", 13},
                                                        {"PressureUnits", 22},
                                                        {"VolumetricFlowUnits", 27},
                                                        {"VolumeUnits", 18},
                                                        {"CurrentUnits", 31},
                                                        {"ElectricPotentialUnits", 30},
                                                        {"FrequencyUnits", 36},
                                                        {"OtherUnits", 40},
                                                        {"TimeUnits", 32}};
    for (const auto& [n, v] : old) Put(HKEY_CURRENT_USER, key, n, v);
    auto& a = Read();
    // Indexed by unit type, not in the order of the table above; entry 7, for example, is the
    // current unit.
    const std::int32_t want[] = {1, 11, 15, 20, 28, 33, 36, 37, 38, 42, 46};
    for (int t = 0; t < 11; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(a.fl_GetUnits(t), want[t]);
    }
    // The new code is written back. Otherwise the next read would convert the old one again.
    EXPECT_EQ(std::get<std::int32_t>(Stored(HKEY_CURRENT_USER, key, "CurrentUnits")), 37);
    // Read again: the codes are current now and stay.
    EXPECT_EQ(Read().fl_GetUnits(7), 37);
}

TEST_F(SettingsStore, TheDockLayoutIsCopiedOnceFromTheMachine) {
    Put(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvik\\Gdx\\DockState", "Top", "layout"s);
    // A subkey with a number is included to show that the copy goes down the tree and keeps value
    // types.
    Put(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvik\\Gdx\\DockState\\Pane1", "Width", std::int32_t{300});
    cls_AppSettings a;
    EXPECT_EQ(a.fl_ReadXDockFloatSettings(""), 0);
    EXPECT_EQ(TextOf(Stored(HKEY_CURRENT_USER, User("DockState"), "Top")), "layout");
    EXPECT_EQ(std::get<std::int32_t>(Stored(HKEY_CURRENT_USER, User("DockState\\Pane1"), "Width")),
              300);
    // With a user copy in place a later machine change is ignored, so the user's own layout is not
    // overwritten.
    Put(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvik\\Gdx\\DockState", "Top", "changed"s);
    a.fl_ReadXDockFloatSettings("");
    EXPECT_EQ(TextOf(Stored(HKEY_CURRENT_USER, User("DockState"), "Top")), "layout");
}

TEST_F(SettingsStore, TheUsersServersKeyIsDeletedAtEveryRead) {
    Put(HKEY_CURRENT_USER, User("Servers\\1"), "ServerName", "x"s);
    Read();
    HKEY k = nullptr;
    // The whole key must be gone, not just the numbered entry below it.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, User("Servers").c_str(), 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace gdx
