// Description copies, support checks, off-line changes, activating and matching devices, and
// identification against loopgate with the simulated HART transmitter and busgate with the
// simulated Modbus device.
#include <signal.h>

#include <filesystem>
#include <map>
#include <thread>

#include "gdx/core/regop.h"
#include "gdx/model/activate.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/model/versions.h"
#include "platform/forms/vb.h"
#include "testing/wait.h"

namespace gdx_test {
namespace {

using gdx::cls_RegOp;
using gdx::RegValue;

// ASSERT_TRUE leaves only this helper when it fails. The calling test is marked as failed but runs
// on with the value unwritten.
void Registry(const std::string& key, const std::string& name, const RegValue& value) {
    cls_RegOp reg;
    reg.Root(HKEY_LOCAL_MACHINE);
    reg.Key(key);
    ASSERT_TRUE(reg.Value(name, value)) << key << " " << name;
}

// The description folder knows type YSL with the given description files.
class Descriptions : public Model {
protected:
    // Makes YSL the one registered type and adds a description file for each given version. With
    // an empty list it only registers the type, which the tests use when the fixture's own 2A0 is
    // to be the sole description.
    void Known(const std::vector<std::string>& versions) {
        Registry("Software\\Orvik\\GDX\\DeviceTypes", "DeviceTypeCount", RegValue(std::int32_t(1)));
        Registry("Software\\Orvik\\GDX\\DeviceTypes\\1", "DeviceType",
                 RegValue(std::string("YSL")));
        // A file that exists keeps its content. The blanks around the first and last lines are
        // deliberate: the copy test uses them to tell a trimmed line from one taken over
        // unchanged.
        for (const std::string& v : versions)
            if (!fs::exists(ini / ("ysl" + v + ".ini")))
                std::ofstream(ini / ("ysl" + v + ".ini")) << "  ;source " << v << "\r\n"
                                                          << "[VERSION]\r\nfileversion=old\r\n"
                                                          << "  kept = 1  \r\n";
        // Comes last, so that the registry entries and the files are in place when the settings
        // update their list of versions.
        Ctx().o_AppSettings->s_UpdateDeviceVersions();
    }
    // Sets the installed package version. The mark for changed description files holds only as
    // long as it agrees with this value.
    void Package(const std::string& installed) {
        Registry("Software\\Orvik\\IniFiles", "IniFileVersion", RegValue(installed));
    }
};

// With 2A0, 2B3 and 3A0 present, a new 2C1 must come from 2B3: 2A0 is lower still, and 3A0 has
// another major version.
TEST_F(Descriptions, CopyComesFromTheNearestLowerVersionOfTheSameMajor) {
    Known({"2B3", "3A0"});  // 2A0 is there already
    Package("3.1.0.2");
    EXPECT_FALSE(gdx::gfb_IsIniFilesDirty());

    // The program folder holds this program's file as an installation holds gdx: a file of the
    // suite that carries its version.
    namespace fs = std::filesystem;
    // On Linux this link names the running test program. Only its file name is used, to give the
    // installed file the name the program would have there.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path installed = hv::testing::Root() / "bin" / self.filename();
    fs::create_directories(installed.parent_path());
    // create_symlink throws if the name is taken, so a link left by an earlier run is kept.
    if (!fs::exists(installed))
        fs::create_symlink(hv::testing::BuildDir() / "bin" / "libhv_platform.so", installed);
    ASSERT_EQ(gdx::fl_CreateIniFile("ysl", "2C1"), 0);
    const std::string copy = ReadAll(ini / "ysl2C1.ini");
    // The second header line is a semicolon and 74 equals signs, and both lines end in CR LF.
    EXPECT_NE(copy.find(";Based on ysl2B3\r\n;" + std::string(74, '=') + "\r\n"),
              std::string::npos);
    // The program's version as the suite writes versions ("1.A0 build 2"), not its raw numbers.
    const std::string version = Ctx().o_AppSettings->VersionQVLExe();
    // Shows first that the version text has the suite's form. Without this, the next check could
    // pass with raw numbers on both sides.
    EXPECT_NE(version.find(" build 2"), std::string::npos) << version;
    // Position 0 means that the copy begins with this line, where the other searches accept a
    // match further down.
    EXPECT_EQ(copy.find(";Ini file created by QUORVEL version " + version + ", "), 0u);
    // Lines before the version section trimmed, the file version replaced, later lines kept.
    EXPECT_NE(copy.find("\r\n;source 2B3\r\n[VERSION]\r\nfileversion=ysl2c1\r\n  kept = 1  \r\n"),
              std::string::npos);
    EXPECT_EQ(copy.find("fileversion=old"), std::string::npos);
    // The answer was false before the copy, so making the copy set the mark, for package 3.1.0.2.
    EXPECT_TRUE(gdx::gfb_IsIniFilesDirty());

    // 2C1 now exists as well, but 3B0 needs a source of major version 3, and 3A0 is the only one.
    ASSERT_EQ(gdx::fl_CreateIniFile("ysl", "3B0"), 0);
    EXPECT_NE(ReadAll(ini / "ysl3B0.ini").find(";Based on ysl3A0"), std::string::npos);

    // A newer package ends the mark.
    Package("3.1.0.3");
    EXPECT_FALSE(gdx::gfb_IsIniFilesDirty());
    // Values that are no package version are never taken as marked, even when both agree.
    for (const char* bad : {"3.1.0", "3.x.0.3", "3000.0.0.0", "99999999999999999999.0.0.0"}) {
        Package(bad);
        // Writes the mark directly with the same text as the package, so that a plain comparison
        // would answer true. The values have three parts, a letter, a part of 3000, and a part too
        // large for 64 bits.
        Registry("Software\\Orvik\\IniFiles", "DirtyIniFileVersion", RegValue(std::string(bad)));
        EXPECT_FALSE(gdx::gfb_IsIniFilesDirty()) << bad;
    }
}

TEST_F(Descriptions, CopyRefusals) {
    Known({});
    // The only description, 2A0, is above 1B0, so there is no lower version to copy from. The
    // message then names 0A0 as the source version.
    EXPECT_EQ(gdx::fl_CreateIniFile("ysl", "1B0"), gdx::kErrIniMajorVersionDiffers);
    EXPECT_EQ(Ctx().Err.Description,
              "Major version between 0A0 and 1B0 are different. Not allowed to copy ini file.");
    // KLT is not among the registered types, which Known limited to YSL, so this is refused for
    // the type and not for the version.
    EXPECT_EQ(gdx::fl_CreateIniFile("klt", "2B0"), gdx::kErrIniUnknownDeviceType);
    EXPECT_EQ(gdx::fl_CopyIniFile("ysl9Z9", "ysl2B0"), gdx::kErrIniSourceMissing);
    // The target differs from the existing file in case only and still counts as present, even
    // where the file system tells the two names apart.
    EXPECT_EQ(gdx::fl_CopyIniFile("ysl2A0", "YSL2A0"), gdx::kErrIniTargetExists);
    EXPECT_FALSE(fs::exists(ini / "ysl1B0.ini"));
    EXPECT_TRUE(boxes.empty());  // all silent
}

// Fills the caller's device and returns the same object, so that a call can stand as an argument.
// All three properties are set each time, so nothing of the case before is left, and the protocol
// falls back to HART unless given.
gdx::cls_VIDevice& Dev(gdx::cls_VIDevice& d, const std::string& type, const std::string& version,
                       const std::string& protocol = "HART") {
    d.SetDeviceType(type);
    d.SetDeviceVersion(version);
    d.SetProtocol(protocol);
    return d;
}

TEST_F(Model, SupportChecks) {
    // The three lists are matched by position. With types "VRN,KLT" and highest versions ",2B0",
    // VRN has no upper limit and 9Z9 passes, while KLT ends at 2B0 and 2B1 is refused. A blank
    // type stands for any type, but the lowest version still counts: PRN passes at 2A0 and fails
    // at 1A0.
    struct Case {
        const char *types, *mins, *maxs, *type, *version;
        bool supported;
    } cases[] = {
        {"VRN,KLT", "2A2,1C6", "", "VRN", "2A1", false},
        {"VRN,KLT", "2A2,1C6", "", "KLT", "1C6", true},
        {"VRN,KLT", "2A2,1C6", "", "BSK", "2A0", false},
        {"VRN,KLT", "2A2,1C6", ",2B0", "KLT", "2B1", false},
        {"VRN,KLT", "2A2,1C6", ",2B0", "VRN", "9Z9", true},
        {"VRN,KLT", "2A2", "", "KLT", "2A0", false},  // no lowest version at its position
        {" ", "2A0", "", "PRN", "2A0", true},
        {" ", "2A0", "", "PRN", "1A0", false},
        {"vrn", "", "", "VRN", "2A0", false},
    };
    gdx::cls_VIDevice d;
    for (const Case& c : cases)
        EXPECT_EQ(
            gdx::gfb_CheckIfSupported({c.types, c.mins, c.maxs, 0}, &Dev(d, c.type, c.version)),
            c.supported)
            << c.types << " " << c.mins << " " << c.maxs << " " << c.type << c.version;
    EXPECT_FALSE(gdx::gfb_CheckIfSupported({"", "", "", 0}, nullptr));
    // Six of the cases and the call without a device answer false, yet there is one box in all: a
    // refusal does not in itself tell the user anything.
    EXPECT_EQ(boxes.size(), 1u);

    // The range 2A0 to 3A0 is passed below by 1A9 and above by 3A1. A wrong type sets both flags:
    // KLT 2B0 lies within the range and is still reported as a wrong version.
    struct Multi {
        const char *type, *version;
        bool typeNot, versionNot;
    } multi[] = {{"VRN", "2B0", false, false},
                 {"VRN", "1A9", false, true},
                 {"VRN", "3A1", false, true},
                 {"KLT", "2B0", true, true}};
    for (const Multi& m : multi) {
        // Both flags start as false in each round, so a true one was set by this call.
        bool typeNot = false, versionNot = false;
        gdx::gs_CheckMultiControlSupport("VRN", "2A0", "3A0", Dev(d, m.type, m.version), typeNot,
                                         versionNot);
        EXPECT_EQ(typeNot, m.typeNot) << m.type << m.version;
        EXPECT_EQ(versionNot, m.versionNot) << m.type << m.version;
    }
    // This function takes a single type. A list is an error even when the device's type is in it
    // and its version fits.
    bool t = false, v = false;
    EXPECT_THROW(
        gdx::gs_CheckMultiControlSupport("KLT,VRN", "2A0", "3A0", Dev(d, "VRN", "2B0"), t, v),
        gdx::GdxError);

    // The lowest version depends on the type: KLT passes at 2A0 but not at 1Z9, VRN at 2E1 but not
    // at 2E0. Type and protocol are compared without regard to case, and another protocol gives
    // false whatever the version.
    EXPECT_TRUE(gdx::gfv_IsHart7Supported(&Dev(d, "KLT", "2A0", "hart")));
    EXPECT_FALSE(gdx::gfv_IsHart7Supported(&Dev(d, "KLT", "1Z9")));
    EXPECT_FALSE(gdx::gfv_IsHart7Supported(&Dev(d, "VRN", "2E0")));
    EXPECT_TRUE(gdx::gfv_IsHart7Supported(&Dev(d, "vrn", "2E1")));
    EXPECT_FALSE(gdx::gfv_IsHart7Supported(&Dev(d, "KLT", "2A0", "Modbus")));
}

TEST_F(Model, OfflineChangesFoundAndCleared) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    LoadTank1(d);
    EXPECT_FALSE(d->fb_CheckNewEntries());
    // The zero matters: fb_CheckNewEntries also answers false when it cannot read the file, and
    // only gl_LastError tells the two apart.
    EXPECT_EQ(Ctx().gl_LastError, 0);
    // A value stored while off line goes to [NEW].
    std::vector<std::string> tags{"", "HREG5"};
    std::vector<std::int32_t> errors;
    // The arrays count from 1. Element 0 is a filler in each of them, and the count of 1 covers
    // HREG5 with the value 7.
    d->fl_StoreSmartControlValues(tags, {Variant(), Variant(LONG(7))}, 1, {0, 0}, errors);
    EXPECT_TRUE(d->fb_CheckNewEntries());
    d->s_ClearNewSection();
    EXPECT_EQ(Ctx().gl_LastError, 0);
    EXPECT_FALSE(d->fb_CheckNewEntries());
    // The section may keep its heading; what must be gone is every key, hence the search for an
    // equals sign.
    EXPECT_TRUE(Section(ReadAll(cfg / "Plant" / "Tank1.cfg"), "NEW").find("=") ==
                std::string::npos);

    std::string protocol;
    EXPECT_EQ(d->fl_GetProtocolFromCfg(protocol), 0);
    EXPECT_EQ(protocol, "HART");

    // Without its configuration file.
    fs::remove(cfg / "Plant" / "Tank1.cfg");
    // The same answer as for a file without new entries, but with an error set this time.
    EXPECT_FALSE(d->fb_CheckNewEntries());
    EXPECT_NE(Ctx().gl_LastError, 0);

    // Without a client device the state stays.
    gdx::cls_VIDevice bare;
    EXPECT_NE(bare.fl_SetDeviceOnline(true), 0);
    EXPECT_FALSE(bare.DeviceState());
    ASSERT_EQ(d->fl_SetDeviceOnline(true), 0);
    LONG online = 0;
    d->SMDevice()->get_Online(&online);
    // The device object's own state and the client device's Online property have to change
    // together.
    EXPECT_TRUE(d->DeviceState() && online != 0);
}

TEST_F(Model, DisconnectedTellsTheLockOnlyWhenLocked) {
    gdx::cls_VIDevice d;
    std::vector<std::string> events;
    QObject::connect(&d, &gdx::cls_VIDevice::DeviceLock,
                     [&](bool b) { events.push_back(b ? "lock" : "unlock"); });
    QObject::connect(&d, &gdx::cls_VIDevice::DeviceDisconnectedEvent,
                     [&] { events.push_back("disconnected"); });
    // A new device is not locked, so there is no unlock to tell.
    d.DeviceDisconnected();
    EXPECT_EQ(events, std::vector<std::string>{"disconnected"});
    events.clear();
    d.LockState = d.HWLockEnabled = d.DeviceReadOnly = true;
    d.DeviceDisconnected();
    // The comparison covers the order too: listeners hear of the unlock before the disconnection.
    EXPECT_EQ(events, (std::vector<std::string>{"unlock", "disconnected"}));
    EXPECT_FALSE(d.LockState);
}

// Tank1 (description ysl2A0 there) and Tank2 (ysl2B0 missing), in the program's session.
class Activation : public Descriptions {
protected:
    // The order counts. The registry, the package version and both configuration files are written
    // before the devices are loaded, and the user object goes to the session last. After that the
    // fixture's own pointer is empty, and tests reach the user through o_User().
    void SetUp() override {
        Descriptions::SetUp();
        Known({});
        Package("1.0.0.0");
        Device("Tank1");
        hv::linkhub::CCfgFile::Identity id{u"HART", u"1", u"Tank2", u"ysl", u"2B0", false, 0};
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((cfg / "Plant" / "Tank2.cfg").string(), id),
                  S_OK);
        Servers({});
        ASSERT_EQ(user->fl_InitializeServerManager(), 0);
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        ASSERT_EQ(user->DeviceCount(), 2);
        gdx::SetSession(std::move(user));
        // The list counts from 1. Positions are looked up by name, so the tests do not depend on
        // the order in which the devices were loaded.
        for (std::int16_t i = 1; i <= 2; ++i)
            position[gdx::o_User().fo_GetDeviceFromList(i)->LogicalDeviceName()] = i;
        // Both kinds of box are answered by the test: each call is recorded as its style, a blank
        // and its text, in one common list, so the order across the two kinds can be checked. The
        // answers are read at the time of the call, so a test can change them between steps.
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t style,
                                    const std::string&) {
            asked.push_back(std::to_string(style) + " " + text);
            return answer;
        };
        Ctx().Shell.MsgBoxWithLink = [this](const std::string& text, const std::string&,
                                            std::int32_t style, const std::string&) {
            asked.push_back(std::to_string(style) + " " + text);
            return createAnswer;
        };
    }
    void TearDown() override {
        // The session holds the user built on the fixture, so it is ended before the fixture is
        // taken down.
        gdx::SetSession(nullptr);
        Descriptions::TearDown();
    }
    // Whether the client holds a description loaded (through the active device).
    bool DescriptionLoaded(gdx::cls_VIDevice& d) {
        // Only the success of the call counts. Whether the register was found is not looked at.
        LONG found = 0;
        return SUCCEEDED(
            d.SMDevice()->CheckIdentifier(1, hv::Bstr(std::string_view("HREG5")).Get(), &found));
    }
    std::map<std::string, std::int16_t> position;
    std::vector<std::string> asked;
    // 6 is Yes and 7 is No. Unless a test changes them, questions are agreed to, but the offer to
    // create a missing description is declined.
    std::int32_t answer = 6, createAnswer = 7;
};

TEST_F(Activation, HandsOverAndBackWhenTheDescriptionIsMissing) {
    gdx::cls_User& u = gdx::o_User();
    const std::int16_t one = position["Tank1"], two = position["Tank2"];
    gdx::gs_SetAsActiveDevice(one, "Tank1");
    EXPECT_EQ(u.ActiveDevice(), one);
    EXPECT_EQ(gdx::o_ActiveDevice(), u.fo_GetDeviceFromList(one));
    ASSERT_EQ(info.size(), 1u);
    // The message ends with the device's name; " Tank1" with its blank is six characters.
    EXPECT_EQ(info[0].substr(info[0].size() - 6), " Tank1");
    EXPECT_TRUE(DescriptionLoaded(*u.fo_GetDeviceFromList(one)));
    gdx::gs_SetAsActiveDevice(one, "Tank1");  // already active: nothing
    EXPECT_EQ(info.size(), 1u);

    // Open forms: No keeps everything.
    Ctx().o_AppSettings->FormCount(1);
    answer = 7;
    gdx::gs_SetAsActiveDevice(two, "Tank2");
    EXPECT_EQ(u.ActiveDevice(), one);
    EXPECT_TRUE(DescriptionLoaded(*u.fo_GetDeviceFromList(one)));
    Ctx().o_AppSettings->FormCount(0);

    // The missing description declined: the load-failure box, and Tank1 is back.
    answer = 1;
    gdx::gs_SetAsActiveDevice(two, "Tank2");
    // The failed attempt must undo its own hand-over: the flag is set, but position, active device
    // and loaded description are all Tank1's again.
    EXPECT_TRUE(Ctx().gb_ActivationFailed);
    EXPECT_EQ(u.ActiveDevice(), one);
    EXPECT_EQ(gdx::o_ActiveDevice(), u.fo_GetDeviceFromList(one));
    EXPECT_TRUE(DescriptionLoaded(*u.fo_GetDeviceFromList(one)));
    // The question about open forms came first, then the offer to create the description, then the
    // failure. The two successful calls for Tank1 asked nothing.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].substr(0, 3), "51 ");
    EXPECT_EQ(asked[2].substr(0, 3), "16 ");
    // The name has the type in upper case, as activation writes it. The same path is checked again
    // below, once the offer is accepted.
    EXPECT_FALSE(fs::exists(ini / "YSL2B0.ini"));

    // Accepted: the copy is made and Tank2 becomes active with it.
    createAnswer = 6;
    gdx::gs_SetAsActiveDevice(two, "Tank2");
    EXPECT_FALSE(Ctx().gb_ActivationFailed);
    EXPECT_EQ(u.ActiveDevice(), two);
    EXPECT_TRUE(fs::exists(ini / "YSL2B0.ini"));
    EXPECT_TRUE(DescriptionLoaded(*u.fo_GetDeviceFromList(two)));
    // A copy made on activation sets the same mark as one made directly. SetUp gave the package a
    // full four-part version, without which no mark would count.
    EXPECT_TRUE(gdx::gfb_IsIniFilesDirty());
}

TEST_F(Activation, NoPreviousDeviceLeavesNoneActive) {
    // The offer is declined by default, and there is no earlier device to return to, so position 0
    // and an empty pointer remain.
    gdx::gs_SetAsActiveDevice(position["Tank2"], "Tank2");
    EXPECT_TRUE(Ctx().gb_ActivationFailed);
    EXPECT_EQ(gdx::o_User().ActiveDevice(), 0);
    EXPECT_FALSE(gdx::o_ActiveDevice());
}

TEST_F(Activation, AnOfflineDeviceTakesItsStoredOptions) {
    gdx::cls_User& u = gdx::o_User();
    const std::shared_ptr<gdx::cls_VIDevice> tank = u.fo_GetDeviceFromList(position["Tank1"]);
    // Turns two options off in the client only. The device object's flags are still on, and the
    // test watches when they follow.
    for (const char* name : {"Display", "EchoFixer"})
        ASSERT_EQ(tank->SMDevice()->SetDeviceOption(hv::Bstr(std::string_view(name)).Get(),
                                                    hv::Bstr(std::string_view("0")).Get()),
                  S_OK);
    tank->SetDeviceState(true);  // on line: the flags it has stand
    gdx::gs_SetAsActiveDevice(position["Tank1"], "Tank1");
    EXPECT_TRUE(tank->DisplayConnected());
    EXPECT_TRUE(tank->EchoFixerEnabled());

    createAnswer = 6;
    // Activating a device that is active already does nothing, so Tank2 has to take over before
    // Tank1 can be activated afresh.
    gdx::gs_SetAsActiveDevice(position["Tank2"], "Tank2");
    ASSERT_EQ(u.ActiveDevice(), position["Tank2"]);
    tank->SetDeviceState(false);
    gdx::gs_SetAsActiveDevice(position["Tank1"], "Tank1");
    EXPECT_FALSE(tank->DisplayConnected());
    EXPECT_FALSE(tank->EchoFixerEnabled());
    // No option was stored for the strapping table, so its flag stays on. Only the two stored
    // zeros were taken.
    EXPECT_TRUE(tank->StrappingTableEnabled());
}

TEST_F(Activation, MatchingAFoundDeviceWithItsEntry) {
    gdx::cls_VIDevice& d = *gdx::o_User().fo_GetDeviceFromList(position["Tank1"]);
    std::vector<std::vector<std::string>> compared;
    // -1 stands for a dialog closed without an answer; 6 accepts the found values.
    std::int16_t compareAnswer = -1;
    Ctx().Shell.DeviceCompare = [&](const std::vector<std::string>& old,
                                    const std::vector<std::string>& found) {
        // Each dialog adds two entries, the listed device's lines and then the found one's. An
        // empty list means that no dialog was shown.
        compared.push_back(old);
        compared.push_back(found);
        return compareAnswer;
    };
    // Differs from the entry in case only ("hart", "2a0"), which is no difference.
    gdx::DeviceIdentity same{true, 0, "ysl", 0, "hart", false, "2a0", ""};
    EXPECT_TRUE(gdx::gb_FindMatch(d, same, ""));
    EXPECT_TRUE(compared.empty());
    EXPECT_EQ(d.DeviceAddress(), 0);
    EXPECT_EQ(d.Protocol(), "HART");  // nothing taken over

    gdx::DeviceIdentity moved = same;
    moved.Address = 3;
    EXPECT_FALSE(gdx::gb_FindMatch(d, moved, ""));  // dialog closed
    ASSERT_EQ(compared.size(), 2u);
    // Only properties that differ are listed, so there is a single line: address 0 against 3.
    EXPECT_EQ(compared[0],
              std::vector<std::string>{gdx::AppText("APPID_COMMON_DEVICEADDRESS") + "  0"});
    EXPECT_EQ(compared[1],
              std::vector<std::string>{gdx::AppText("APPID_COMMON_DEVICEADDRESS") + "  3"});
    EXPECT_EQ(d.DeviceAddress(), 0);

    compareAnswer = 6;
    EXPECT_TRUE(gdx::gb_FindMatch(d, moved, ""));
    EXPECT_EQ(d.DeviceAddress(), 3);
    // Accepting changes the configuration file as well as the object in memory.
    EXPECT_NE(Section(ReadAll(cfg / "Plant" / "Tank1.cfg"), "INFO").find("Address=3"),
              std::string::npos);

    // Found by its tag: the address is not compared, and taken over as -1 with the rest.
    gdx::DeviceIdentity byTag{true, 0, "ysl", -1, "HART", false, "2A1", "TANK1"};
    compared.clear();
    createAnswer = 7;
    // The dialog is accepted (compareAnswer is still 6), but the match fails because the offer to
    // create the description is declined. The version already taken over stays, as the check of
    // 2A1 below shows.
    EXPECT_FALSE(gdx::gb_FindMatch(d, byTag, ""));  // 2A1 has no description
    EXPECT_TRUE(Ctx().gb_ActivationFailed);
    ASSERT_EQ(compared.size(), 2u);
    EXPECT_EQ(compared[0].size(), 1u);  // the version only
    EXPECT_EQ(d.DeviceVersion(), "2A1");
    LONG clientDevices = 0;
    gdx::o_User().SMApp()->get_DeviceCount(&clientDevices);
    EXPECT_EQ(clientDevices, 2);  // no second client device for a configuration file

    // Added off line: the unit identifier is taken over without a dialog when nothing differs.
    gdx::DeviceIdentity offline{true, 1234, "ysl", 5, "HART", false, "2A1", ""};
    compared.clear();
    // The entry has version 2A1 and address -1 from the step before. The new address 5 raises no
    // dialog either and is taken over with the unit identifier.
    EXPECT_TRUE(gdx::gb_FindMatchForOffline(d, offline, ""));
    EXPECT_TRUE(compared.empty());
    EXPECT_EQ(d.DeviceUnitID(), 1234);
    EXPECT_EQ(d.DeviceAddress(), 5);
}

TEST_F(ModelEndToEnd, IdentifyByAddressAndTagAndSearchTheAddresses) {
    baud = kBurstListenBaud;
    Start();
    std::vector<std::int16_t> found;
    for (std::int16_t a = 0; a <= 3; ++a) {
        const gdx::DeviceIdentity id = user->ft_IdentifyDevice("HART", 1, a);
        // An address where nothing answers is a normal result: Found is false and no error is set.
        EXPECT_EQ(Ctx().gl_LastError, 0) << a;
        if (!id.Found) continue;
        found.push_back(a);
        EXPECT_EQ(hv::forms::UCase(id.DeviceType), "YSL");
        EXPECT_EQ(id.Version, "2A0");
        EXPECT_EQ(id.Protocol, "HART");
        EXPECT_EQ(id.Address, a);
    }
    EXPECT_EQ(found, std::vector<std::int16_t>{0});
    // Four addresses were asked, but only the one that answered is remembered.
    EXPECT_EQ(Ctx().o_AppSettings->LastSearchedHARTAddCount(), 1);
    EXPECT_EQ(Ctx().o_AppSettings->fl_LastSearchedHARTAddress(0), 0);

    const gdx::DeviceIdentity byTag = user->ft_IdentifyDeviceByTag("TANK1");
    EXPECT_TRUE(byTag.Found);
    EXPECT_EQ(byTag.Address, -1);
    EXPECT_EQ(byTag.Protocol, "HART");
    // An unknown tag, too, is just not found, without an error.
    EXPECT_FALSE(user->ft_IdentifyDeviceByTag("NOSUCH").Found);
    EXPECT_EQ(Ctx().gl_LastError, 0);

    // A connect by the last search's tag.
    Ctx().gc_SearchTag = "TANK1";
    // Address 0 is passed, but the stored search tag decides: the result has -1, as for any device
    // found by its tag.
    const gdx::DeviceIdentity connect = user->ft_IdentifyDeviceForConnect("HART", 0, 0, "");
    EXPECT_TRUE(connect.Found);
    EXPECT_EQ(connect.Address, -1);

    // The found device matches its listed entry at once.
    gdx::DeviceIdentity listed = user->ft_IdentifyDevice("HART", 1, 0);
    EXPECT_TRUE(gdx::gb_FindMatch(*d, listed, ""));

    // loopgate has no search of the whole line with tags: an error, the list as it was.
    std::int32_t count = 5;
    // The count of 5 and the tag "KEPT" are marks that show whether a failed call touched its
    // output parameters.
    std::vector<gdx::DeviceIdentity> list(2);
    list[0].Tag = "KEPT";
    EXPECT_NE(user->fl_GetDeviceList("HART", count, list), 0);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Tag, "KEPT");
    EXPECT_TRUE(boxes.empty());

    // Burst mode on and off, told with the active device's name.
    gdx::o_ActiveDevice() = d;
    info.clear();
    EXPECT_EQ(user->fl_SetBurstMode("0.YSL", true), 0);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0], gdx::AppText("APPID_BURSTMODE_ENABLED") + " Tank1");
    std::string burstId;
    std::int32_t hartId = 0, manufacturer = 0, unit = 0;
    // Burst mode is not seen at once after it is switched on, so the check is repeated for up to
    // 30 seconds.
    EXPECT_TRUE(hv::forms::WaitFor(
                    [&] { return user->fb_CheckBurstMode(burstId, hartId, manufacturer, unit); },
                    std::chrono::seconds(30), nullptr) == hv::forms::WaitResult::Done);
    EXPECT_EQ(Ctx().gl_LastError, 0);
    EXPECT_EQ(user->fl_SetBurstMode("0.YSL", false), 0);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[1], gdx::AppText("APPID_BURSTMODE_DISABLED") + " Tank1");

    // The program ending stops a wait at once.
    Ctx().gb_EndProgram = true;
    EXPECT_FALSE(user->ft_IdentifyDevice("HART", 1, 0).Found);
    EXPECT_EQ(Ctx().gl_LastError, std::int32_t(E_ABORT));
}

TEST_F(Model, ModbusIdentificationThroughBusgate) {
    std::unique_ptr<hv::linkhub::testclient::SimProgram> sim;
    // A fatal failure inside the helper returns from the helper only. The macro ends the test here
    // instead of letting it go on without a simulated device.
    ASSERT_NO_FATAL_FAILURE(StartModbus(sim));
    Device("Tank1");
    ASSERT_EQ(user->fl_LoadDevices(), 0);
    const std::shared_ptr<gdx::cls_VIDevice> tank = user->fo_GetDeviceFromList(1);
    ASSERT_TRUE(tank);

    const gdx::DeviceIdentity id = IdentifyModbus();
    EXPECT_EQ(Ctx().gl_LastError, 0);
    ASSERT_TRUE(id.Found);
    EXPECT_EQ(hv::forms::UCase(id.DeviceType), "VRN");
    EXPECT_EQ(id.Address, 7);
    // Each protocol has its own list of last searched addresses: 7 is in the Modbus list and the
    // HART list stays empty.
    EXPECT_EQ(Ctx().o_AppSettings->fl_LastSearchedModbusAddress(0), 7);
    EXPECT_EQ(Ctx().o_AppSettings->LastSearchedHARTAddCount(), 0);

    // Through the sensor bus of the device at 7: the Modbus server answers, and the client
    // device has its own protocol again while the device object's is untouched.
    Ctx().gc_SensorBusProtocol = "HART";
    // A mark that the connection must overwrite, which proves that the status was written by this
    // call.
    Ctx().gl_ProtocolModeStatus = -1;
    EXPECT_EQ(tank->fl_ConnectToSensorBus("", "246.VRN", 19200), 0);
    EXPECT_NE(Ctx().gl_ProtocolModeStatus, -1);
    hv::Bstr protocol;
    tank->SMDevice()->get_Protocol(protocol.Put());
    EXPECT_EQ(protocol.ToString(), "HART");
    EXPECT_EQ(tank->Protocol(), "HART");
    const std::int32_t back = tank->fl_DisconnectSensorBus("", "246.VRN", 19200);
    // The result of disconnecting is also left in the global status, so callers may read either.
    EXPECT_EQ(back, Ctx().gl_ProtocolModeStatus);
}

// The Modbus server dies while it contacts the gauge behind a silent device's sensor bus: the
// change says that the server is gone, not that the device did not answer.
TEST_F(Model, ASensorBusChangeWhoseServerDiesSaysTheServerIsGone) {
    std::unique_ptr<hv::linkhub::testclient::SimProgram> sim;
    ASSERT_NO_FATAL_FAILURE(StartModbus(sim));
    Device("Tank1");
    ASSERT_EQ(user->fl_LoadDevices(), 0);
    const std::shared_ptr<gdx::cls_VIDevice> tank = user->fo_GetDeviceFromList(1);
    ASSERT_TRUE(tank);
    ASSERT_TRUE(IdentifyModbus().Found);
    gdx::SetSession(std::move(user));  // as the program's start has it
    sim->Command("fault silent");
    // Done before the thread starts, so that frames of the identification above are not taken for
    // those of the contact.
    sim->Command("clearhistory");
    // The server's first frame of the contact goes unanswered.
    std::thread killer = lhtest::KillServerOnceUnanswered(*sim, "busgate");
    Ctx().gc_SensorBusProtocol = "HART";
    const auto code = HRESULT(tank->fl_ConnectToSensorBus("", "246.VRN", baud));
    // Joined before anything can leave the test: destroying a thread that is still joinable ends
    // the whole program.
    killer.join();
    // Which of the two codes comes depends on how the call learnt of the server's end.
    // kErrCommunicationFailure would mean that the wait had blamed the silent device.
    EXPECT_TRUE(code == RPC_S_SERVER_UNAVAILABLE || code == RPC_E_DISCONNECTED) << std::hex << code;
}

}  // namespace
}  // namespace gdx_test
