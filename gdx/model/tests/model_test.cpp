// The session and device objects over linkhub in this process: the device list from
// configuration files, groups, reads and stores off line, and end to end against the real
// loopgate process with the simulated HART transmitter.
#include "gdx/model/tests/model_fixture.h"

#include <signal.h>

#include <functional>
#include <set>
#include <thread>

#include "testing/read_only_root.h"
#include "testing/wait.h"

namespace {

using namespace gdx_test;

// ---- pure rules of the device object ----

TEST(OneShotBuffer, QualitiesDecideTheStatusAndMarkBadValues) {
    struct Case {
        std::vector<LONG> qualities;
        std::int32_t status;
        std::vector<bool> cfail;
    };
    const Case cases[] = {
        {{192, 216, 0xC3}, 1, {false, false, false}},  // low bits are masked off
        {{192, 0, 192}, -5, {false, true, false}},     // a good value after a bad one stays -5
        {{24, 192}, -5, {true, false}},
    };
    for (const Case& c : cases) {
        std::vector<Variant> values, qualities;
        for (size_t k = 0; k < c.qualities.size(); ++k) {
            values.emplace_back(LONG(10 + k));
            qualities.emplace_back(c.qualities[k]);
        }
        gdx::OneShotBuffer b;
        gdx::StoreOneShot(values, qualities, b);
        EXPECT_TRUE(b.arrived);
        EXPECT_EQ(b.status, c.status);
        ASSERT_EQ(b.values.size(), values.size());
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(b.values[k].ToString(), c.cfail[k] ? "CFAIL" : std::to_string(10 + k));
    }
}

TEST_F(Model, DefaultsNamesAndReadOnlyRule) {
    gdx::cls_VIDevice d;
    EXPECT_EQ(d.DeviceModel(), -1);
    EXPECT_EQ(d.HartRevision(), 5);
    EXPECT_EQ(d.FFMode, 1);
    EXPECT_TRUE(d.CheckDiagnosticsAfterConnect);
    EXPECT_TRUE(d.AOut2Available());
    EXPECT_FALSE(d.CapabilityLockDevice);

    for (auto [code, name] : std::vector<std::pair<const char*, const char*>>{
             {" klt ", "Kelt"}, {"bsk", "Brask"}, {"VRN", "Vorn"}, {"", "N/A"}, {"abc", "N/A"}}) {
        d.SetDeviceType(code);
        EXPECT_EQ(d.DeviceTypeName(), name) << code;
    }

    struct Case {
        bool lock, hw;
        const char* protocol;
        std::int32_t ffMode;
        bool readOnly;
    };
    for (const Case& c : {Case{false, false, "FF", 0, true}, Case{false, false, "ff", 1, false},
                          Case{true, false, "hart", 1, true}, Case{false, true, "hart", 0, true},
                          Case{false, false, "hart", 0, false}}) {
        d.LockState = c.lock;
        d.HWLockEnabled = c.hw;
        d.SetProtocol(c.protocol);
        d.FFMode = c.ffMode;
        d.s_CalculateDeviceReadOnly();
        EXPECT_EQ(d.DeviceReadOnly, c.readOnly) << c.protocol << c.ffMode;
    }

    std::vector<std::int32_t> raised;
    QObject::connect(&d, &gdx::cls_VIDevice::HartRevChanged,
                     [&](std::int32_t r) { raised.push_back(r); });
    d.s_HartRevChanged(6);
    EXPECT_EQ(d.HartRevision(), 5);
    EXPECT_EQ(raised, std::vector<std::int32_t>{6});

    d.SetCfgFileFullPath("C:\\Cfg\\Area\\Tank1.cfg");
    d.s_ChangeCfgFilePath("Tank 2");
    EXPECT_EQ(d.CfgFileFullPath(), "C:\\Cfg\\Area\\Tank 2.cfg");
    d.SetCfgFileFullPath("Tank1.cfg");
    d.s_ChangeCfgFilePath("Tank 2");
    EXPECT_EQ(d.CfgFileFullPath(), "Tank 2.cfg");
}

// ---- the session ----

TEST_F(Model, StartsWithEveryConfiguredServerAndSetsTheFolders) {
    Servers({});
    ASSERT_EQ(user->fl_InitializeServerManager(), 0);
    EXPECT_EQ(AppText(&IApplication::get_CfgFilePath), cfg.string());
    EXPECT_EQ(AppText(&IApplication::get_IniFilePath), ini.string());

    // A server that cannot be created: its error, and the folders stay as they were.
    Ctx().o_AppSettings->ConfigFilePath("/elsewhere");
    Servers({{"HART", "HART", "OrvikVessonic.loopgate", true, false},
             {"Modbus", "Modbus", "No.SuchServer", true, true}});
    EXPECT_EQ(user->fl_InitializeServerManager(), std::int32_t(E_SM_INVALID_SERVER));
    EXPECT_EQ(AppText(&IApplication::get_CfgFilePath), cfg.string());

    // A disabled server still goes to linkhub.
    Servers({{"HART", "HART", "OrvikVessonic.loopgate", false, false}});
    EXPECT_EQ(user->fl_InitializeServerManager(), 0);
    EXPECT_EQ(AppText(&IApplication::get_CfgFilePath), "/elsewhere");
}

// A server that cannot start in a read-only root: the session keeps the start's own words,
// which name the file it could not make, beside the system's code.
TEST_F(Model, AServerThatCannotStartLeavesTheStartsOwnWords) {
    Servers({{"HART", "HART", "OrvikVessonic.loopgate", true, true}});
    {
        hv::testing::ReadOnlyRootView view;
        if (!view.made()) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(user->fl_InitializeServerManager(),
                  std::int32_t(HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)));
        const std::string words = user->ServerStartFailure();
        EXPECT_NE(words.find((hv::testing::Root() / "run").string()), std::string::npos) << words;
        EXPECT_NE(words.find("Read-only file system"), std::string::npos) << words;
    }
    // Started: no words left of the failure.
    ASSERT_EQ(user->fl_InitializeServerManager(), 0);
    EXPECT_EQ(user->ServerStartFailure(), "");
}

TEST_F(Model, DeviceListFromConfigurationFiles) {
    Device("Tank1", "3");
    Device("Tank2", "x7");  // not a number: that device alone is left out, and named
    Device("Tank4", "4");
    Servers({});
    ASSERT_EQ(user->fl_InitializeServerManager(), 0);
    EXPECT_NE(user->fl_LoadDevices(), 0);
    ASSERT_EQ(user->DeviceCount(), 2);
    EXPECT_EQ(user->UnreadableConfigFiles(), std::vector<std::string>{"Tank2.cfg"});
    std::set<std::string> listed;
    for (std::int16_t i = 1; i <= 2; ++i)
        listed.insert(user->fo_GetDeviceFromList(i)->LogicalDeviceName());
    EXPECT_EQ(listed, (std::set<std::string>{"Tank1", "Tank4"}));
    fs::remove(cfg / "Plant" / "Tank4.cfg");

    fs::remove(cfg / "Plant" / "Tank2.cfg");
    Device("Tank2", "5");
    Device("Tank3", "6");
    user = std::make_unique<gdx::cls_User>();
    ASSERT_EQ(user->fl_InitializeServerManager(), 0);
    ASSERT_EQ(user->fl_LoadDevices(), 0);
    ASSERT_EQ(user->DeviceCount(), 3);
    std::vector<std::string> names;
    for (std::int16_t i = 1; i <= 3; ++i) {
        auto d = user->fo_GetDeviceFromList(i);
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->DeviceState());
        EXPECT_FALSE(d->SensorBusConnection);
        EXPECT_EQ(d->DeviceType(), "YSL");
        EXPECT_EQ(d->DeviceVersion(), "2A0");
        EXPECT_EQ(d->CfgFileFullPath(),
                  (cfg / "Plant" / (d->LogicalDeviceName() + ".cfg")).string());
        names.push_back(d->LogicalDeviceName());
    }
    for (std::int16_t bad : {std::int16_t(0), std::int16_t(4)}) {
        EXPECT_FALSE(user->fo_GetDeviceFromList(bad));
        EXPECT_NE(Ctx().gl_LastError, 0);
    }

    user->SetActiveDevice(3);
    ASSERT_EQ(user->fl_RemoveDevice(2), 0);
    EXPECT_EQ(user->DeviceCount(), 2);
    EXPECT_EQ(user->fo_GetDeviceFromList(2)->LogicalDeviceName(), names[2]);
    EXPECT_EQ(user->ActiveDevice(), 3);
    EXPECT_FALSE(fs::exists(cfg / "Plant" / (names[1] + ".cfg")));

    // Removing all: each device once, and only the devices' own files.
    std::ofstream(cfg / "Plant" / "notes.txt") << "keep";
    EXPECT_EQ(user->fl_RemoveAllDevices(), 0);
    EXPECT_EQ(user->DeviceCount(), 0);
    for (const std::string& n : names) EXPECT_FALSE(fs::exists(cfg / "Plant" / (n + ".cfg"))) << n;
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "notes.txt"));
}

TEST_F(Model, NamesTakenAndFreeAcrossTheWholeList) {
    for (const char* n : {"Untitled1", "untitled3", "Tank1", "tank1_0", "Probe"}) Device(n);
    Servers({});
    ASSERT_EQ(user->fl_InitializeServerManager(), 0);
    ASSERT_EQ(user->fl_LoadDevices(), 0);
    ASSERT_EQ(user->DeviceCount(), 5);

    EXPECT_EQ(gdx::GetUniqueDeviceTag(*user), "Untitled2");
    EXPECT_EQ(gdx::GetUniqueFFDeviceTag(*user, "New"), "New");
    EXPECT_EQ(gdx::GetUniqueFFDeviceTag(*user, "TANK1"), "TANK1_1");

    // The active device's name is taken too.
    const std::int16_t pos = gdx::gfi_FindDeviceByName(*user, "UNTITLED3");
    ASSERT_NE(pos, 0);
    EXPECT_EQ(user->fo_GetDeviceFromList(pos)->LogicalDeviceName(), "untitled3");
    user->SetActiveDevice(pos);
    EXPECT_EQ(gdx::gfi_FindDeviceByName(*user, "Untitled3"), pos);
    EXPECT_EQ(gdx::gfi_FindDeviceByName(*user, "Nobody"), 0);

    auto probe = user->fo_GetDeviceFromList(gdx::gfi_FindDeviceByName(*user, "Probe"));
    probe->SetProtocol("modbus");
    probe->SensorBusConnection = true;
    EXPECT_TRUE(gdx::gfb_IsOtherDeviceOnSensorBus(*user, "modbus", "Tank1"));
    EXPECT_FALSE(gdx::gfb_IsOtherDeviceOnSensorBus(*user, "modbus", "Probe"));
    EXPECT_FALSE(gdx::gfb_IsOtherDeviceOnSensorBus(*user, "Modbus", "Tank1"));
}

// The capabilities as the shipped descriptions give them to each family and version.
struct CapabilityCase {
    const char* type;
    const char* version;
    bool surface, setAsSurface, trimNearZone, hls;
    bool upload;  // the program upload of the families a Modbus master writes programs to
};
class ShippedCapabilities : public Model, public ::testing::WithParamInterface<CapabilityCase> {};

TEST_P(ShippedCapabilities, ComeFromTheDescription) {
    const CapabilityCase& c = GetParam();
    const std::string file = std::string(c.type) + c.version + ".ini";
    fs::copy_file(hv::testing::BuildDir() / "shared" / file, ini / file,
                  fs::copy_options::overwrite_existing);
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadActive(
        {u"HART", u"0", u"Tank1", hv::ToUtf16(c.type), hv::ToUtf16(c.version), false, 0}, d));
    d->s_InitialiseCapabilities();
    EXPECT_EQ(d->CapabilitySurfaceSearch, c.surface);
    EXPECT_EQ(d->CapabilitySetAsSurface, c.setAsSurface);
    EXPECT_EQ(d->CapabilityTrimNearZone, c.trimNearZone);
    EXPECT_EQ(d->CapabilityHLS, c.hls);  // asked of the description like the others
    EXPECT_TRUE(d->CapabilityLockDevice);
    EXPECT_TRUE(d->CapabilityRestartDevice);
    EXPECT_EQ(d->CapabilityUploadFirmware, c.upload);
    EXPECT_TRUE(d->CapabilityFactSettings);  // every family resets to its factory settings
    EXPECT_TRUE(d->fb_GetDeviceCapabilities("Unlock_Device"));
    EXPECT_FALSE(d->fb_GetDeviceCapabilities("surface_search"));
}

INSTANTIATE_TEST_SUITE_P(
    Families, ShippedCapabilities,
    ::testing::Values(CapabilityCase{"ysl", "2A0", true, true, false, false, true},
                      CapabilityCase{"klt", "2A0", true, true, false, false, false},
                      CapabilityCase{"vrn", "2A0", true, false, true, false, false},
                      CapabilityCase{"vrn", "2E0", true, false, true, true, false}),
    [](const auto& info) { return std::string(info.param.type) + info.param.version; });

TEST_F(Model, LinkhubsAddressUnitIdAndFloatImageAreReachedThroughTheDevice) {
    gdx::cls_VIDevice bare;  // without linkhub's device object
    EXPECT_FALSE(bare.fo_LinkAddress());
    EXPECT_FALSE(bare.fo_LinkUnitID());
    std::int32_t image = 0;
    EXPECT_EQ(bare.fl_ConvertFloatToDword(1.5f, image), E_POINTER);
    try {
        bare.ft_ChangeDeviceAddress("3");
        ADD_FAILURE() << "an address change without a device object";
    } catch (const gdx::GdxError& e) {
        EXPECT_EQ(e.Number(), std::int32_t(E_POINTER));
    }

    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    d->s_ApplyDeviceAddress(4);
    EXPECT_EQ(d->DeviceAddress(), 4);
    EXPECT_EQ(d->fo_LinkAddress(), "4");
    d->SetDeviceUnitID(23);
    EXPECT_EQ(d->fo_LinkUnitID(), 23);
    EXPECT_EQ(d->fl_ConvertFloatToDword(1.5f, image), S_OK);
    EXPECT_EQ(image, 0x3FC00000);
}

TEST_F(Model, RegisterDefinitionsFromTheDescription) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));

    EXPECT_TRUE(d->fb_GetDeviceTagStatus("", 0));
    EXPECT_FALSE(d->fb_GetDeviceTagStatus("Gauge-Damping", 0));
    EXPECT_TRUE(d->fb_GetDeviceTagStatus("Gauge-Damping", 1));
    EXPECT_EQ(d->fc_GetRegisterType("Undefined", 1), "FLOAT");
    EXPECT_EQ(d->fc_GetRegisterType("Gauge-Config", 0), "Bitfield");

    const gdx::RegisterDefaults damping = d->ft_GetDefaultValues("Gauge-Damping", 0);
    EXPECT_EQ(damping.unit, 38);
    EXPECT_EQ(damping.minimum, 0);
    EXPECT_EQ(damping.maximum, 600);
    EXPECT_EQ(damping.defaultValue, 10);
    const gdx::RegisterDefaults level = d->ft_GetDefaultValues("Gauge-Level16", 1);
    EXPECT_EQ(level.minimum, -999);
    EXPECT_EQ(level.maximum, -999);
    EXPECT_EQ(d->ft_GetDefaultValues("NoSuchTag", 0).unit, -999);

    // Bit fields leave out reserved bits; enumerations keep every named entry.
    const gdx::EntryTable bits = d->ft_GetBitFieldEntries("Gauge-Config", 0);
    ASSERT_EQ(bits.count, 2);
    EXPECT_EQ(bits.names[1], "Temperature on");
    EXPECT_EQ(bits.values[1], 1);
    const gdx::EntryTable parity = d->ft_GetEnumEntries("Modbus-Parity", 0);
    ASSERT_EQ(parity.count, 3);
    EXPECT_EQ(parity.names[2], "Even");
    EXPECT_EQ(parity.values[2], 2);

    // Entry references: an SENUM register's entries are a label's, not an option button's.
    EXPECT_EQ(d->fl_GetLabelEntryValue("Modbus-Parity.odd", 0).value, 1);
    EXPECT_EQ(d->fl_GetLabelEntryValue("Modbus-Parity.odd", 0).name, "odd");
    EXPECT_EQ(d->fl_GetEntryValue("Modbus-Parity.Odd", 0).value, -999);
    const gdx::EntryValue missing = d->fl_GetEntryValue("Gauge-Config.Nothing", 0);
    EXPECT_EQ(missing.name, "Nothing");
    EXPECT_EQ(missing.value, -999);
    EXPECT_EQ(d->fl_GetEntryValue("Gauge-Config.Temperature ON", 0).value, 1);
    EXPECT_EQ(d->fl_GetEntryValue("NoDot", 0).value, -999);
    EXPECT_NE(Ctx().gl_LastError, 0);

    std::string bit = "TEMPERATURE On";
    EXPECT_EQ(d->fi_GetBitIndex("Gauge-Config", 0, bit), 1);
    EXPECT_EQ(bit, "temperature on");
    EXPECT_TRUE(d->fb_CheckBit(5, 2));
    EXPECT_FALSE(d->fb_CheckBit(5, 1));
    EXPECT_FALSE(d->fb_CheckBit(5, -1));
    EXPECT_THROW(d->fb_CheckBit(5, 40), gdx::GdxError);

    // The active device's register-name prefixes.
    EXPECT_THROW(gdx::gs_GetRegisterPrefixes(), gdx::GdxError);  // no session device active
    gdx::SetSession(std::move(user));
    gdx::o_User().SetActiveDevice(1);
    gdx::gs_GetRegisterPrefixes();
    EXPECT_EQ(gdx::o_ActiveDevice(), d);
    EXPECT_NE(std::find(Ctx().ca_HoldingRegisterPrefixes.begin(),
                        Ctx().ca_HoldingRegisterPrefixes.end(), "Gauge"),
              Ctx().ca_HoldingRegisterPrefixes.end());
    EXPECT_NE(std::find(Ctx().ca_InputRegisterPrefixes.begin(),
                        Ctx().ca_InputRegisterPrefixes.end(), "Gauge"),
              Ctx().ca_InputRegisterPrefixes.end());
    EXPECT_EQ(std::find(Ctx().ca_InputRegisterPrefixes.begin(),
                        Ctx().ca_InputRegisterPrefixes.end(), "Modbus"),
              Ctx().ca_InputRegisterPrefixes.end());

    std::vector<std::string> names, addresses, units, types;
    ASSERT_EQ(d->fl_GetRegistersByTag(true, "Gauge", "2", names, addresses, units, types), 0);
    const auto at = std::find(names.begin(), names.end(), "Gauge-Damping");
    ASSERT_NE(at, names.end());
    EXPECT_EQ(addresses[size_t(at - names.begin())], "5");
    EXPECT_EQ(units[size_t(at - names.begin())], "s");
}

// ---- off line: groups, reads and stores go to the configuration file ----

TEST_F(Model, OfflineGroupsReadsAndStores) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));

    EXPECT_EQ(d->fl_CreateGroup("Page1", 0, 7, {"", "Gauge-Damping"}, {0, 0}, 0, 1), 0);
    d->s_DestroyGroup("Page1", 0);
    EXPECT_TRUE(boxes.empty());
    d->s_DestroyGroup("NoSuchGroup", 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("[NoSuchGroup]"), std::string::npos) << boxes[0];
    // A late delivery of the removed group switches its callbacks off: nothing to tell; switching
    // them on is a failure that is told.
    d->s_EnableCallBack("Page1", false);
    EXPECT_EQ(boxes.size(), 1u) << boxes.back();
    d->s_EnableCallBack("Page1", true);
    EXPECT_EQ(boxes.size(), 2u);

    std::vector<std::string> tags{"", "Gauge-Damping", "Modbus-Parity"};
    std::vector<std::int32_t> errors{99};
    Ctx().o_AppSettings->AutoSaveConfigMode(true);
    ASSERT_EQ(d->fl_StoreSmartControlValues(tags, {Variant(), Variant(LONG(120)), Variant(LONG(2))},
                                            2, {0, 0, 0}, errors),
              0);
    EXPECT_EQ(errors, std::vector<std::int32_t>{99});
    const std::string file = ReadAll(cfg / "Plant" / "Tank1.cfg");
    EXPECT_NE(Section(file, "NEW").find("Gauge-Damping=120"), std::string::npos) << file;
    EXPECT_EQ(Section(file, "UPLOADED").find("Gauge-Damping"), std::string::npos) << file;

    const auto values =
        d->fva_ReadSmartControlValues({"", "Gauge-Damping", "Gauge-Level16"}, 2, {0, 0, 1});
    EXPECT_EQ(Ctx().gl_LastError, 0);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].ToString(), "120");
    EXPECT_EQ(values[1].ToString(), "DATANOTAVAILABLE");
    EXPECT_FALSE(d->CFail);

    Variant v;
    EXPECT_EQ(d->fl_GetSingleRegValue("Gauge-Level16", 1, v), gdx::kErrFailedToReadParameter);
    EXPECT_EQ(v.ToString(), "DATANOTAVAILABLE");
    EXPECT_EQ(d->fl_GetSingleRegValue("Gauge-Damping", 0, v), 0);
    EXPECT_EQ(v.ToString(), "120");

    std::vector<std::int32_t> none;
    EXPECT_EQ(d->fl_StoreSmartControlValues(tags, {}, 0, {}, none), 0);

    // A configuration file that cannot be parsed is a failure, not a missing value.
    {
        const std::string text = ReadAll(cfg / "Plant" / "Tank1.cfg");
        std::ofstream(cfg / "Plant" / "Tank1.cfg", std::ios::binary) << "stray line\n" << text;
    }
    const auto broken = d->fva_ReadSmartControlValues({"", "Gauge-Damping"}, 1, {0, 0});
    EXPECT_EQ(Ctx().gl_LastError, gdx::kErrCfgParse);
    EXPECT_TRUE(d->CFail);
    for (const Variant& v : broken) EXPECT_NE(v.ToString(), "DATANOTAVAILABLE");
}

// ---- end to end with loopgate and the simulated transmitter ----

TEST_F(ModelEndToEnd, ReadGroupEventsOneShotReadsAndWritesReachTheTransmitter) {
    ASSERT_NO_FATAL_FAILURE(Start());

    // A presence check through the one asynchronous pattern.
    {
        QObject receiver;
        // Declared before the operation: its drop at the end reads it.
        LONG connection = 0;
        gdx::KvrOperation op(&receiver, DISPID_KVREV_ISDEVICECONNECTEDCOMPLETE);
        ASSERT_EQ(op.Created(), S_OK);
        ASSERT_EQ(d->SMDevice()->IsConnected(op.Sink(), &connection), S_OK);
        op.DropWith([&] { d->SMDevice()->DropCallback(connection); });
        std::vector<Variant> args;
        ASSERT_EQ(op.Wait(&args), S_OK);
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[1].ToLong(), 0);
    }

    // A page's read group: its data changes arrive as Callback on the UI thread.
    sim->Command("ramp 1 9 4");
    std::vector<std::string> levels;
    bool offThread = false;
    QObject::connect(d.get(), &gdx::cls_VIDevice::Callback,
                     [&](const Variant& values, std::int32_t, std::int32_t group, std::int32_t,
                         const Variant&, const Variant&) {
                         if (QThread::currentThread() != qApp->thread()) offThread = true;
                         if (group != 9) return;
                         const auto v = gdx::ArrayElements(*values.Get());
                         if (!v.empty() && (levels.empty() || levels.back() != v[0].ToString()))
                             levels.push_back(v[0].ToString());
                     });
    ASSERT_EQ(d->fl_CreateGroup("Live", 0, 9, {"", "Gauge-Level16"}, {0, 1}, 0, 1), 0);
    EXPECT_EQ(hv::forms::WaitFor([&] { return levels.size() >= 3; }, std::chrono::seconds(60),
                                 &Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);
    EXPECT_FALSE(offThread);

    // A one-shot read while the group runs, and one started while it waits: each gets its
    // own answer.
    std::vector<Variant> inner;
    bool innerRan = false;
    QTimer::singleShot(0, [&] {
        innerRan = true;
        inner = d->fva_ReadSmartControlValues({"", "Gauge-Damping"}, 1, {0, 0});
    });
    const auto values =
        d->fva_ReadSmartControlValues({"", "Modbus-Parity", "Gauge-Damping"}, 2, {0, 0, 0});
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(Ctx().gl_LastError, 0);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].ToString(), "42");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].ToString(), "42");
    EXPECT_FALSE(d->CFail);
    d->s_DestroyGroup("Live", 0);

    // A direct write reaches the transmitter.
    EXPECT_EQ(d->fl_StoreRegisterValues({"Gauge-Damping"}, {Variant(LONG(77))}, 1, 0), 0);
    EXPECT_FALSE(Ctx().gb_StoreFailed);
    EXPECT_NE(sim->Command("get hreg 5").find("77"), std::string::npos);

    // A refused item makes the direct write fail with its code.
    const std::int32_t refused = d->fl_StoreRegisterValues(
        {"Modbus-Parity", "Gauge-Damping"}, {Variant("no number"), Variant(LONG(78))}, 2, 0);
    EXPECT_NE(refused, 0);
    EXPECT_TRUE(Ctx().gb_StoreFailed);
    EXPECT_EQ(Ctx().gl_StoreError, refused);
    EXPECT_NE(sim->Command("get hreg 5").find("78"), std::string::npos);

    // A partial page store with automatic save: [UPLOADED] holds exactly the written item.
    Ctx().o_AppSettings->AutoSaveConfigMode(true);
    {
        std::vector<std::string> partTags{"", "Modbus-Parity", "Gauge-Damping"};
        std::vector<std::int32_t> partErrors;
        info.clear();
        EXPECT_EQ(d->fl_StoreSmartControlValues(
                      partTags, {Variant(), Variant("no number"), Variant(LONG(66))}, 2, {0, 0, 0},
                      partErrors),
                  0);
        ASSERT_EQ(partErrors.size(), 2u);
        EXPECT_NE(partErrors[0], 0);
        EXPECT_EQ(partErrors[1], 0);
        EXPECT_EQ(partTags, std::vector<std::string>{"Gauge-Damping"});
        const std::string uploaded = Section(ReadAll(cfg / "Plant" / "Tank1.cfg"), "UPLOADED");
        EXPECT_NE(uploaded.find("Gauge-Damping=66"), std::string::npos) << uploaded;
        EXPECT_EQ(uploaded.find("Modbus-Parity"), std::string::npos) << uploaded;
        ASSERT_EQ(info.size(), 2u);  // what was stored, and that the rest failed
    }

    // Without automatic save the store still tells what reached the device.
    Ctx().o_AppSettings->AutoSaveConfigMode(false);
    {
        std::vector<std::string> offTags{"", "Gauge-Damping"};
        std::vector<std::int32_t> offErrors;
        info.clear();
        EXPECT_EQ(d->fl_StoreSmartControlValues(offTags, {Variant(), Variant(LONG(44))}, 1, {0, 0},
                                                offErrors),
                  0);
        ASSERT_EQ(info.size(), 1u);
        EXPECT_NE(info[0].find("Gauge-Damping"), std::string::npos) << info[0];
        EXPECT_NE(sim->Command("get hreg 5").find("44"), std::string::npos);
    }
    Ctx().o_AppSettings->AutoSaveConfigMode(true);

    // A page's store, with automatic save: the written values also go to [UPLOADED].
    info.clear();
    std::vector<std::string> tags{"", "Gauge-Damping"};
    std::vector<std::int32_t> errors;
    EXPECT_EQ(
        d->fl_StoreSmartControlValues(tags, {Variant(), Variant(LONG(55))}, 1, {0, 0}, errors), 0);
    EXPECT_EQ(errors, std::vector<std::int32_t>{0});
    EXPECT_NE(sim->Command("get hreg 5").find("55"), std::string::npos);
    const std::string file = ReadAll(cfg / "Plant" / "Tank1.cfg");
    EXPECT_NE(Section(file, "UPLOADED").find("Gauge-Damping=55"), std::string::npos) << file;
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info[0].find("Gauge-Damping"), std::string::npos) << info[0];

    // Off line again: a locked device is no longer read-only, and a store goes to [NEW].
    d->LockState = true;
    d->s_CalculateDeviceReadOnly();
    std::vector<bool> readOnly;
    int disconnected = 0;
    QObject::connect(d.get(), &gdx::cls_VIDevice::DeviceLock,
                     [&](bool b) { readOnly.push_back(b); });
    QObject::connect(d.get(), &gdx::cls_VIDevice::DeviceDisconnectedEvent, [&] { ++disconnected; });
    ASSERT_EQ(d->fl_Disconnect(), 0);
    d->DeviceDisconnected();
    EXPECT_FALSE(d->DeviceState());
    LONG online = 1;
    d->SMDevice()->get_Online(&online);
    EXPECT_EQ(online, 0);
    EXPECT_FALSE(d->LockState);
    EXPECT_EQ(readOnly, std::vector<bool>{false});
    EXPECT_EQ(disconnected, 1);
    std::vector<std::string> newTags{"", "Gauge-Damping"};
    std::vector<std::int32_t> unchanged{5};
    EXPECT_EQ(d->fl_StoreSmartControlValues(newTags, {Variant(), Variant(LONG(33))}, 1, {0, 0},
                                            unchanged),
              0);
    EXPECT_EQ(unchanged, std::vector<std::int32_t>{5});
    EXPECT_NE(Section(ReadAll(cfg / "Plant" / "Tank1.cfg"), "NEW").find("Gauge-Damping=33"),
              std::string::npos);
    EXPECT_NE(sim->Command("get hreg 5").find("55"), std::string::npos);  // nothing was sent
}

TEST_F(ModelEndToEnd, RestartWaitsForTheDevicesAnswer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ctx().l_RestartDeviceStatus = -7;
    EXPECT_EQ(d->fl_Restart(), 0);
    EXPECT_NE(Ctx().l_RestartDeviceStatus, -7);
    // The device answers again once its restart is over (the simulated one is silent for
    // 100 ms after the command's answer).
    Variant v;
    hv::forms::WaitFor([&] { return d->fl_GetSingleRegValue("Gauge-Damping", 0, v) == 0; },
                       std::chrono::seconds(30), nullptr);
    EXPECT_EQ(v.ToString(), "42");
}

// The server dies while gdx waits for its answer from the silent transmitter (an
// identification, a one-shot read): the user is told that the server is gone, not that the
// device did not answer.
TEST_F(ModelEndToEnd, AWaitWhoseServerDiesSaysTheServerIsGone) {
    struct Case {
        const char* name;
        std::function<void()> run;  // leaves its failure in gl_LastError
    } cases[] = {
        {"identification",
         [&] { EXPECT_FALSE(gdx::o_User().ft_IdentifyDevice("HART", 1, 0).Found); }},
        {"one-shot read",
         [&] {
             EXPECT_TRUE(d->fva_ReadSmartControlValues({"", "Gauge-Damping"}, 1, {0, 0}).empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!user) user = std::make_unique<gdx::cls_User>();
        ASSERT_NO_FATAL_FAILURE(Start());
        gdx::SetSession(std::move(user));  // as the program's start has it
        sim->Command("fault silent");
        sim->Command("clearhistory");
        std::thread killer = lhtest::KillServerOnceUnanswered(*sim, "loopgate");
        Ctx().gl_LastError = 0;
        c.run();
        killer.join();
        const auto code = HRESULT(Ctx().gl_LastError);
        EXPECT_TRUE(code == RPC_S_SERVER_UNAVAILABLE || code == RPC_E_DISCONNECTED)
            << std::hex << code;
        ASSERT_TRUE(
            hv::testing::WaitUntil([] { return lhtest::RootServerProcesses("loopgate").empty(); }));
        d.reset();
        gdx::SetSession(nullptr);  // before the next session's servers start
    }
}

TEST_F(ModelEndToEnd, ProgramEndStopsTheWaitAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ctx().gb_EndProgram = true;
    const auto values = d->fva_ReadSmartControlValues({"", "Gauge-Damping"}, 1, {0, 0});
    EXPECT_TRUE(values.empty());
    EXPECT_NE(Ctx().gl_LastError, 0);
    EXPECT_TRUE(d->CFail);
}

}  // namespace

namespace {

// An event sink takes its events by id: a caller asking for names or type information is told
// there are none, with the answers late-bound callers expect.
TEST(EventSinkNames, NoNamesAndNoTypeInformation) {
    auto sink =
        hv::com::MakeObject<gdx::EventSink>(IID_IDispatch, nullptr, [](const gdx::SinkEvent&) {});
    std::u16string name = u"OnDataChange";
    LPOLESTR names[] = {name.data(), name.data()};
    DISPID ids[2] = {7, 7};
    EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(sink->GetTypeInfo(0, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
}

}  // namespace
