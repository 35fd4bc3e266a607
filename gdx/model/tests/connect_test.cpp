// Connecting and disconnecting configured devices, their lock state and options read from the
// device, and adding and removing devices, end to end against loopgate with the simulated HART
// transmitter and busgate with the simulated Modbus device.
#include <deque>
#include <map>
#include <sstream>

#include "gdx/core/busy.h"
#include "gdx/core/shell.h"
#include "gdx/model/connect.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/forms/vb.h"

namespace gdx_test {
namespace {

using gdx::cls_User;

// The transmitter's description with the identification, status and unit registers that the
// lock check reads (and, unless left out, the short address).
void WriteLockDescription(const fs::path& file, bool shortAddress) {
    std::string text = ReadAll(hv::testing::SmallDescription("bsk2A0.ini"));
    const auto insert = [&](const std::string& before, const std::string& lines) {
        const size_t at = text.find(before);
        ASSERT_NE(at, std::string::npos) << before;
        text.insert(at, lines);
    };
    insert("IReg_Num=29",
           "IREG_Entry29=0,DevInfo-DeviceHWConfig,100,SBT,,DevInfo-DeviceHWConfig\n"
           "IREG_Entry30=0,DevInfo-DeviceSWConfig2,104,SBT,,DevInfo-DeviceSWConfig2\n"
           "IREG_Entry31=0,DevInfo-DeviceSWSupport2,102,SBT,,DevInfo-DeviceSWSupport2\n"
           "IREG_Entry32=0,Standard-DeviceStatus,106,SBT,,Standard-DeviceStatus\n");
    text.replace(text.find("IReg_Num=29"), 11, "IReg_Num=33");
    insert("HReg_Num=21",
           std::string("HREG_Entry21=0,HART-LengthUnit,12,SENUM,0,0,255,,"
                       "HART-LengthUnit\n") +
               (shortAddress ? "HREG_Entry22=0,HART-ShortAddr,14,WORD,0,0,63,,\n" : ""));
    text.replace(text.find("HReg_Num=21"), 11, shortAddress ? "HReg_Num=23" : "HReg_Num=22");
    text +=
        "\n[IREG_SBT:DevInfo-DeviceHWConfig]\nSBT_Entry0=Display,0\n"
        "SBT_Entry1=Primary_Analog_Output,1\nSBT_Entry2=Secondary_Analog_Output,2\n"
        "SBT_Entry3=PriorUseSafetyDevice,3\nSBT_Entry4=Temperature,4\n"
        "\n[IREG_SBT:DevInfo-DeviceSWConfig2]\nSBT_Entry0=EchoFixer,0\nSBT_Entry1=Wireless,1\n"
        "\n[IREG_SBT:DevInfo-DeviceSWSupport2]\nSBT_Entry0=StrapTable,0\n"
        "\n[IREG_SBT:Standard-DeviceStatus]\nSBT_Entry0=Write_Protected,5\n"
        "\n[HREG_ENUM:HART-LengthUnit]\nENUM_Entry0=meters,45\nENUM_Entry1=feet,44\n";
    std::ofstream(file, std::ios::binary) << text;
}

// The session of Tank1 (off line) with the boxes, the search dialog and the guided set-up
// answered and recorded.
class Connecting : public ModelEndToEnd {
protected:
    void SetUp() override {
        ModelEndToEnd::SetUp();
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t style,
                                    const std::string&) {
            asked.push_back(std::to_string(style) + " " + text);
            // A question after what it is about: answered by its last line.
            auto at = answers.find(text);
            if (const auto cut = text.rfind('\n'); at == answers.end() && cut != std::string::npos)
                at = answers.find(text.substr(cut + 1));
            return at == answers.end() ? 2 : at->second;
        };
        Ctx().Shell.SearchDevice = [this](std::int16_t index, const std::string& protocol) {
            searched.push_back(std::to_string(index) + " " + protocol);
        };
        Ctx().Shell.GuidedSetup = [this] { ++guided; };
        Ctx().Shell.RefreshDeviceTree = [this](std::int32_t action, const std::string& text,
                                               const std::string&, bool, std::int32_t) {
            tree.push_back(std::to_string(action) + " " + text);
        };
    }
    void TearDown() override {
        gdx::SetSession(nullptr);
        ModelEndToEnd::TearDown();
    }
    // Tank1 configured with the transmitter's unit identifier, off line, and the session the
    // program's.
    void Begin(bool shortAddress = true) {
        ASSERT_NO_FATAL_FAILURE(WriteLockDescription(ini / "ysl2A0.ini", shortAddress));
        ASSERT_NO_FATAL_FAILURE(Start());
        found = user->ft_IdentifyDevice("HART", 1, 0);
        ASSERT_TRUE(found.Found);
        d->SetDeviceUnitID(found.UnitID);
        ASSERT_EQ(d->SMDevice()->Configure(), S_OK);
        ASSERT_EQ(d->fl_Disconnect(), 0);
        ASSERT_EQ(d->SMDevice()->UnLoadIniFile(), S_OK);
        gdx::SetSession(std::move(user));
        Ctx().o_AppSettings->AutoMatchUnits(true);
        Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(true);
        Ctx().o_AppSettings->LengthUnit(1);
    }
    void Connect(std::int16_t index = 1) {
        std::string name = gdx::o_User().fo_GetDeviceFromList(index)->LogicalDeviceName();
        gdx::s_ConnectToDevice(index, name);
        EXPECT_FALSE(gdx::gfb_IsAnySectionBusy());
    }
    void Disconnect(std::int16_t index = 1) {
        std::string name = gdx::o_User().fo_GetDeviceFromList(index)->LogicalDeviceName();
        gdx::s_DisconnectDevice(index, name);
        EXPECT_FALSE(gdx::gfb_IsAnySectionBusy());
    }
    bool Told(const std::string& line) const {
        return std::find(info.begin(), info.end(), line) != info.end();
    }
    bool Asked(const std::string& line) const {
        return std::find(asked.begin(), asked.end(), line) != asked.end();
    }
    std::string Cfg() { return ReadAll(cfg / "Plant" / "Tank1.cfg"); }
    bool HasGroup(const char* name) {
        hv::ComPtr<IGroup> g;
        return SUCCEEDED(d->SMDevice()->GetGroupByName(hv::Bstr(std::string_view(name)).Get(),
                                                       g.Put())) &&
               g;
    }

    gdx::DeviceIdentity found;
    std::map<std::string, std::int32_t> answers;
    std::vector<std::string> asked, searched, tree;
    int guided = 0;
};

TEST_F(Connecting, ConnectReadsLockStateAndOptionsFromTheDeviceThenDisconnects) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    EXPECT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);  // nothing active: nothing read
    // Display, second output and temperature fitted; wireless; write protected; feet.
    sim->Command("set ireg 100 21");
    sim->Command("set ireg 104 2");
    sim->Command("set ireg 102 0");
    sim->Command("set ireg 106 32");
    sim->Command("set hreg 12 44");
    d->SetHartRevision(7);
    ASSERT_NO_FATAL_FAILURE(Connect());

    EXPECT_EQ(gdx::o_User().ActiveDevice(), 1);
    EXPECT_TRUE(d->DeviceState());
    LONG online = 0;
    d->SMDevice()->get_Online(&online);
    EXPECT_NE(online, 0);
    EXPECT_TRUE(d->LockState);
    EXPECT_FALSE(d->HWLockEnabled);
    EXPECT_TRUE(d->DeviceReadOnly);
    EXPECT_TRUE(d->DisplayConnected());
    EXPECT_FALSE(d->AOut1Available());
    EXPECT_TRUE(d->AOut2Available());
    EXPECT_FALSE(d->SFFCompliant());
    EXPECT_TRUE(d->TempSensorsAvailable());
    EXPECT_FALSE(d->EchoFixerEnabled());
    EXPECT_TRUE(d->Wireless());
    EXPECT_FALSE(d->StrappingTableEnabled());
    EXPECT_EQ(d->HartRevision(), 5);  // the transmitter speaks no HART 7
    const std::string options = Section(Cfg(), "OPTION");
    EXPECT_NE(options.find("AO1=0"), std::string::npos) << options;
    EXPECT_NE(options.find("Wireless=1"), std::string::npos) << options;
    EXPECT_EQ(Ctx().o_AppSettings->LengthUnit(), 6);
    EXPECT_TRUE(Told("APPID_MDIRSX_PRESENTATIONUNITSCHANGED"));
    EXPECT_TRUE(Told("APPID_INFOSTR_DEVICE_CONNECTEDTank1"));
    EXPECT_TRUE(Told("APPID_COMMON_DEVICE_LOCKED Tank1"));
    EXPECT_FALSE(Told("APPID_COMMON_DEVICE_HWLOCKED Tank1"));
    EXPECT_FALSE(HasGroup("MDI1"));
    EXPECT_EQ(guided, 1);
    std::string protocol = "HART";
    std::int32_t number = std::int32_t(0x80040300);
    EXPECT_FALSE(gdx::gfc_GetErrorString(protocol, number).empty());
    EXPECT_TRUE(boxes.empty());

    // Connecting the active device again with no page open asks nothing and reads again.
    sim->Command("set ireg 106 0");
    asked.clear();
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(d->LockState);
    EXPECT_FALSE(d->DeviceReadOnly);

    info.clear();
    ASSERT_NO_FATAL_FAILURE(Disconnect());
    EXPECT_FALSE(d->DeviceState());
    d->SMDevice()->get_Online(&online);
    EXPECT_EQ(online, 0);
    EXPECT_TRUE(Told("APPID_INFOSTR_DEVICE_DISCONNECTED Tank1"));
    EXPECT_TRUE(Told("APPID_INFOSTR_DISCONNECTMSG"));
    EXPECT_EQ(tree.back(), "4 Tank1");
    EXPECT_EQ(gdx::o_User().ActiveDevice(), 1);
}

// The connect identifies the transmitter once: its lock check does not ask again what the
// connect's identification just answered.
TEST_F(Connecting, AConnectIdentifiesTheTransmitterOnce) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    // Another address asked last: the connect's own identification is the one that counts.
    EXPECT_FALSE(gdx::o_User().ft_IdentifyDevice("HART", 1, 5).Found);
    // loopgate's own confirmation of a known device on an idle line is no identification of
    // gdx's; on a slow machine it would fall within the connect.
    ASSERT_NO_FATAL_FAILURE(hv::linkhub::testclient::ConfigureChannel(
        u"HART", {{"ScanShortAddress", hv::Variant(false)}}));
    ASSERT_EQ(sim->Command("clearhistory"), "ok\n");
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(d->DeviceState());
    std::istringstream history(sim->Command("history 1000"));
    int identifications = 0;
    for (std::string line; std::getline(history, line);)
        if (line == "0" || line.rfind("0 ", 0) == 0) ++identifications;
    EXPECT_EQ(identifications, 1) << sim->Command("history 1000");
    ASSERT_NO_FATAL_FAILURE(Disconnect());
}

TEST_F(Connecting, AFailedLockReadKeepsTheLockAndIsReported) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    sim->Command("set ireg 106 32");
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(d->LockState);
    sim->Command("set ireg 106 0");
    sim->Command("fault silent");
    info.clear();
    boxes.clear();
    EXPECT_NE(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    EXPECT_TRUE(d->LockState);
    EXPECT_TRUE(Told("APPID_MDIRSX_FAILEDTOGETLOCKDEVDATA"));
    EXPECT_FALSE(boxes.empty());  // for a HART device too
    EXPECT_FALSE(HasGroup("MDI1"));

    // The program ending ends the wait at once.
    Ctx().gb_EndProgram = true;
    EXPECT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), std::int32_t(E_ABORT));
    EXPECT_TRUE(d->LockState);
    EXPECT_FALSE(HasGroup("MDI1"));
}

// A Vorn transmitter's lock check on the shipped description reads what its family keeps
// apart: the four measuring modes, the diagnostics suite, vapour compensation and level
// supervision of its support word, as the demonstration's device has them; then the model,
// both write protections of the status and the factory lock, set at the device.
TEST_F(Connecting, AVornTransmittersLockCheckReadsItsFamilysOptionsAndLocks) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("vrn", "2L0"));
    EXPECT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    EXPECT_TRUE(d->MMLiquidLevelEnabled());
    EXPECT_TRUE(d->MMSolidLevelEnabled());
    EXPECT_TRUE(d->MMSubmergedEnabled());
    EXPECT_TRUE(d->MMLvlAndInterfaceEnabled());
    EXPECT_TRUE(d->DiagnosticsSuiteAvailable());
    EXPECT_TRUE(d->VaporCompensationAvailable());
    EXPECT_TRUE(d->HighLevelSupervisionAvailable());
    EXPECT_FALSE(d->DeviceReadOnly);

    const auto bit = [&](const char* tag, const char* name) {
        std::string n = name;
        const std::int16_t index = d->fi_GetBitIndex(tag, 1, n);
        EXPECT_GE(index, 0) << tag << "." << name;
        return std::to_string(1L << index);
    };
    for (const std::string& set :
         {std::string("setvalue ireg DevInfo-DeviceModel 3"),
          "setvalue ireg DevInfo-DeviceSWConfig2 " + bit("DevInfo-DeviceSWConfig2", "MMSubmerged"),
          "setvalue ireg DevInfo-DeviceSWSupport2 " +
              bit("DevInfo-DeviceSWSupport2", "VaporCompensation"),
          "setvalue ireg Standard-DeviceStatus " +
              bit("Standard-DeviceStatus", "Write_Protected_Jumper"),
          "setvalue ireg DevInfo-DeviceSWConfig " +
              bit("DevInfo-DeviceSWConfig", "Write_Protected_Factory")})
        ASSERT_EQ(sim->Command(set).rfind("ok", 0), 0u) << set;

    EXPECT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    EXPECT_EQ(d->DeviceModel(), 3);
    EXPECT_FALSE(d->MMLiquidLevelEnabled());
    EXPECT_TRUE(d->MMSubmergedEnabled());
    EXPECT_FALSE(d->DiagnosticsSuiteAvailable());
    EXPECT_TRUE(d->VaporCompensationAvailable());
    EXPECT_FALSE(d->HighLevelSupervisionAvailable());
    EXPECT_FALSE(d->LockState);
    EXPECT_TRUE(d->HWLockEnabled);
    EXPECT_TRUE(d->FactoryAreaLocked);
    EXPECT_TRUE(d->DeviceReadOnly);
}

// A Ysolde's strapping table and echo fixer are options of its support and configuration
// words: the shipped description names their bits, and the demonstration's device has both.
TEST_F(Connecting, AYsoldesStrappingTableIsAnOptionOfItsSupportWord) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2B8"));
    d->SetStrappingTableEnabled(false);
    EXPECT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    EXPECT_TRUE(d->StrappingTableEnabled());
    EXPECT_TRUE(d->EchoFixerEnabled());
    EXPECT_FALSE(d->Wireless());
    ASSERT_EQ(sim->Command("setvalue ireg DevInfo-DeviceSWSupport2 0").rfind("ok", 0), 0u);
    EXPECT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    EXPECT_FALSE(d->StrappingTableEnabled());
}

TEST_F(Connecting, OnlyAnExactMatchOfAnEnabledServersDeviceGoesOnLine) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    // The protocol's server is not enabled: refused before anything else.
    Ctx().o_AppSettings->s_EnableServer("HART", false);
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(Asked("64 APPID_GLBLS_CONNECTTO_PROTNOTENABLE_MSG"));
    EXPECT_EQ(gdx::o_User().ActiveDevice(), 0);
    EXPECT_FALSE(d->DeviceState());
    Ctx().o_AppSettings->s_EnableServer("HART", true);

    // Another unit identifier: off line, the tail still runs; Yes opens the search.
    d->SetDeviceUnitID(found.UnitID + 1);
    d->CheckDiagnosticsAfterConnect = false;
    answers["APPID_GLBLS_DEVPARAMNOTOK_ERRMSG"] = 7;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(),
              "292 APPID_CONNECT_DIFFERS\r\nAPPID_CONNECT_DIFFERS_UNITID\r\n\r\n"
              "APPID_GLBLS_DEVPARAMNOTOK_ERRMSG");
    EXPECT_FALSE(d->DeviceState());
    EXPECT_TRUE(d->CheckDiagnosticsAfterConnect);
    EXPECT_EQ(guided, 0);
    answers["APPID_GLBLS_DEVPARAMNOTOK_ERRMSG"] = 6;
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(searched, std::vector<std::string>{"-1 HART"});
    EXPECT_FALSE(d->DeviceState());

    // A device created off line has no address to connect at.
    d->SetDeviceUnitID(found.UnitID);
    d->SetDeviceAddress(-1);
    answers["APPID_GLBLS_CONNECTTOOFFLINE_MSG"] = 1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(searched.back(), "1 HART");
    EXPECT_FALSE(d->DeviceState());

    d->SetDeviceAddress(0);
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(d->DeviceState());
}

TEST_F(Connecting, OfflineChangesOfferedAtTheNextConnect) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    std::vector<std::string> tags{"", "Gauge-Damping"};
    std::vector<std::int32_t> errors;
    d->fl_StoreSmartControlValues(tags, {Variant(), Variant(LONG(61))}, 1, {0, 0}, errors);
    ASSERT_NE(Section(Cfg(), "NEW").find("Gauge-Damping=61"), std::string::npos) << Cfg();

    // Write protected: only told; the change stays for later.
    sim->Command("set ireg 106 32");
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(Asked("65 APPID_GLBAS_UPLOADNEWNOTPOSSIBLEWRITEPROT_MSG"));
    EXPECT_NE(Section(Cfg(), "NEW").find("Gauge-Damping=61"), std::string::npos) << Cfg();
    ASSERT_NO_FATAL_FAILURE(Disconnect());

    // A box that could not be asked forgets nothing.
    sim->Command("set ireg 106 0");
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(Asked("292 APPID_GLBAS_UPLOADNEWMSG"));
    EXPECT_NE(Section(Cfg(), "NEW").find("Gauge-Damping=61"), std::string::npos) << Cfg();
    ASSERT_NO_FATAL_FAILURE(Disconnect());

    answers["APPID_GLBAS_UPLOADNEWMSG"] = 6;
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_NE(sim->Command("get hreg 5").find("61"), std::string::npos);
    EXPECT_EQ(Section(Cfg(), "NEW").find("Gauge-Damping"), std::string::npos) << Cfg();
    EXPECT_TRUE(Told("APPID_INFOSTR_DEVICE_CONNECTEDTank1"));
    ASSERT_NO_FATAL_FAILURE(Disconnect());

    // No forgets the changes.
    d->fl_StoreSmartControlValues(tags, {Variant(), Variant(LONG(62))}, 1, {0, 0}, errors);
    answers["APPID_GLBAS_UPLOADNEWMSG"] = 7;
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(Section(Cfg(), "NEW").find("Gauge-Damping"), std::string::npos) << Cfg();
    EXPECT_NE(sim->Command("get hreg 5").find("61"), std::string::npos);
}

TEST_F(Connecting, AConnectByTagTakesTheShortAddressFromTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    sim->Command("set hreg 14 0");
    d->SetDeviceAddress(9);
    Ctx().gc_SearchTag = "TANK1";
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(d->DeviceState());
    EXPECT_EQ(d->DeviceAddress(), 0);
}

// The tag of a search serves the connect it led to, also when that connect is refused: the
// next connect goes by the device's address (no device bears the tag here, so a connect by
// it would fail).
TEST_F(Connecting, ASearchTagIsSpentByARefusedConnect) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    Ctx().gc_SearchTag = "NOSUCH";
    Ctx().o_AppSettings->s_EnableServer("HART", false);
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(Asked("64 APPID_GLBLS_CONNECTTO_PROTNOTENABLE_MSG"));
    EXPECT_EQ(Ctx().gc_SearchTag, "");
    Ctx().o_AppSettings->s_EnableServer("HART", true);
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(d->DeviceState());
    EXPECT_EQ(d->DeviceAddress(), 0);
}

TEST_F(Connecting, AShortAddressThatCannotBeReadLeavesTheDeviceOffLine) {
    ASSERT_NO_FATAL_FAILURE(Begin(false));
    Ctx().gc_SearchTag = "TANK1";
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_FALSE(d->DeviceState());
    EXPECT_FALSE(boxes.empty());
    EXPECT_FALSE(Told("APPID_INFOSTR_DEVICE_CONNECTEDTank1"));
}

TEST_F(Connecting, AFoundDeviceAddedConnectedAndRemovedWithItsFile) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    std::int16_t online = 1;
    std::string name = "Found1";
    gdx::gs_AddNewDevice(online, found, name);
    cls_User& session = gdx::o_User();
    ASSERT_EQ(session.DeviceCount(), 2);
    EXPECT_EQ(session.ActiveDevice(), 2);
    const std::shared_ptr<gdx::cls_VIDevice> added = session.fo_GetDeviceFromList(2);
    EXPECT_TRUE(added->DeviceState());
    EXPECT_TRUE(Told("APPID_INFOSTR_NEW_ONLINE_DEV_ADDED Found1"));
    EXPECT_NE(std::find(tree.begin(), tree.end(), "2 Found1 [ YSL  2A0 ]"), tree.end());
    const fs::path file = cfg / "Found1.cfg";
    EXPECT_TRUE(fs::exists(file));

    // A register log the user keeps running keeps the device too, connected, with its file.
    added->LogStatus = true;
    answers["APPID_GLBAS_DISCON_LOGCONF_MSGTEXT"] = 7;
    std::int16_t index = 2;
    gdx::s_RemoveDevice(index, name);
    EXPECT_TRUE(Asked("292 APPID_GLBAS_DISCON_LOGCONF_MSGTEXT"));
    EXPECT_EQ(session.DeviceCount(), 2);
    EXPECT_TRUE(added->DeviceState());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(Told("APPID_INFOSTR_DEV_REMOVED Found1"));
    added->LogStatus = false;

    gdx::s_RemoveDevice(index, name);
    EXPECT_EQ(session.DeviceCount(), 1);
    EXPECT_EQ(session.ActiveDevice(), 0);
    EXPECT_FALSE(gdx::o_ActiveDevice());
    EXPECT_FALSE(added->DeviceState());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    EXPECT_TRUE(Told("APPID_INFOSTR_DEV_REMOVED Found1"));
    EXPECT_FALSE(gdx::gfb_IsAnySectionBusy());
}

// Devices added off line and removed, without a transmitter.
class Devices : public Model {
protected:
    void SetUp() override {
        Model::SetUp();
        Device("Tank1");
        Servers({});
        ASSERT_EQ(user->fl_InitializeServerManager(), 0);
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        gdx::SetSession(std::move(user));
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t style,
                                    const std::string&) {
            asked.push_back(std::to_string(style) + " " + text);
            return answer;
        };
        Ctx().Shell.RefreshDeviceTree = [this](std::int32_t action, const std::string& text,
                                               const std::string&, bool, std::int32_t) {
            tree.push_back(std::to_string(action) + " " + text);
        };
    }
    void TearDown() override {
        gdx::SetSession(nullptr);
        Model::TearDown();
    }
    void Add(const std::string& deviceName, const std::string& version = "2A0") {
        gdx::DeviceIdentity id;
        id.DeviceType = "ysl";
        id.Version = version;
        id.Protocol = "HART";
        id.Address = -1;
        std::int16_t online = 0;
        std::string name = deviceName;
        gdx::gs_AddNewDevice(online, id, name);
    }
    std::string Name(std::int16_t i) {
        return gdx::o_User().fo_GetDeviceFromList(i)->LogicalDeviceName();
    }
    std::vector<std::string> asked, tree;
    std::int32_t answer = 6;
};

TEST_F(Devices, AddedOffLineUnderOneNameOnlyAndRemovedWithTheActiveIndexKept) {
    cls_User& session = gdx::o_User();
    Add("Tank2");
    ASSERT_EQ(session.DeviceCount(), 2);
    EXPECT_EQ(session.ActiveDevice(), 2);
    EXPECT_FALSE(session.fo_GetDeviceFromList(2)->DeviceState());
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_INFOSTR_OFFLINE_DEV_ADDEDTank2"),
              info.end());
    EXPECT_TRUE(fs::exists(cfg / "Tank2.cfg"));

    // The active device's name is taken too, in any letter case.
    Add("TANK2");
    EXPECT_EQ(session.DeviceCount(), 2);
    Add("tank1");
    EXPECT_EQ(session.DeviceCount(), 2);
    EXPECT_EQ(session.ActiveDevice(), 1);

    // A description that cannot be loaded: the device goes again, from the tree too.
    tree.clear();
    Add("Tank3", "9Z9");
    EXPECT_EQ(session.DeviceCount(), 2);
    EXPECT_EQ(session.ActiveDevice(), 1);
    EXPECT_EQ(tree, (std::vector<std::string>{"2 Tank3 [ YSL  9Z9 ]", "1 Tank3"}));

    Add("Tank3");
    ASSERT_EQ(session.DeviceCount(), 3);
    Add("Tank2");
    ASSERT_EQ(session.ActiveDevice(), 2);

    // Removing an earlier device keeps the same device active.
    std::int16_t index = 1;
    std::string name = "Tank1";
    gdx::s_RemoveDevice(index, name);
    ASSERT_EQ(session.DeviceCount(), 2);
    EXPECT_EQ(session.ActiveDevice(), 1);
    EXPECT_EQ(Name(1), "Tank2");
    EXPECT_FALSE(fs::exists(cfg / "Plant" / "Tank1.cfg"));
    EXPECT_TRUE(fs::exists(cfg / "Tank2.cfg"));
    EXPECT_TRUE(fs::exists(cfg / "Tank3.cfg"));

    // With a page open the user is asked; No removes nothing.
    Ctx().o_AppSettings->FormCount(1);
    answer = 7;
    index = 1;
    name = "Tank2";
    gdx::s_RemoveDevice(index, name);
    EXPECT_EQ(session.DeviceCount(), 2);
    EXPECT_EQ(session.ActiveDevice(), 1);
    EXPECT_EQ(asked.back(), "292 APPID_GLBAS_SETACTDEV_CONF_MSGTEXT");
    EXPECT_FALSE(gdx::gfb_IsAnySectionBusy());

    Ctx().o_AppSettings->FormCount(0);
    gdx::s_RemoveDevice(index, name);
    EXPECT_EQ(session.DeviceCount(), 1);
    EXPECT_EQ(session.ActiveDevice(), 0);
    EXPECT_FALSE(gdx::o_ActiveDevice());
    EXPECT_FALSE(fs::exists(cfg / "Tank2.cfg"));
    EXPECT_EQ(Name(1), "Tank3");

    // Another device of the Modbus line holds the sensor bus: nothing is connected.
    Add("Tank4");
    ASSERT_EQ(session.ActiveDevice(), 2);
    const std::shared_ptr<gdx::cls_VIDevice> tank3 = session.fo_GetDeviceFromList(1);
    const std::shared_ptr<gdx::cls_VIDevice> tank4 = session.fo_GetDeviceFromList(2);
    tank3->SetProtocol("Modbus");
    tank4->SetProtocol("Modbus");
    tank4->SensorBusConnection = true;
    asked.clear();
    index = 1;
    name = "Tank3";
    gdx::s_ConnectToDevice(index, name);
    EXPECT_EQ(asked, std::vector<std::string>{"65 APPID_COMMON_CONNECTDEVICEFAILEDASSENSORBUS"});
    EXPECT_EQ(session.ActiveDevice(), 2);
    EXPECT_FALSE(tank3->DeviceState());

    // No server of the protocol to tell the text.
    std::string protocol = "HART";
    std::int32_t number = std::int32_t(0x80040300);
    EXPECT_EQ(gdx::gfc_GetErrorString(protocol, number), "");
}

TEST_F(Model, ModbusDeviceFoundThroughBusgateConnectsAndDisconnects) {
    fs::copy_file(hv::testing::SmallDescription("vrn2A0.ini"), ini / "vrn2A0.ini",
                  fs::copy_options::overwrite_existing);
    std::unique_ptr<hv::linkhub::testclient::SimProgram> sim;
    ASSERT_NO_FATAL_FAILURE(StartModbus(sim));
    ASSERT_EQ(user->fl_LoadDevices(), 0);
    gdx::DeviceIdentity id = IdentifyModbus();
    ASSERT_TRUE(id.Found);
    ASSERT_EQ(id.Version, "2A0");
    gdx::SetSession(std::move(user));

    std::int16_t online = 1;
    std::string name = "Vorn7";
    gdx::gs_AddNewDevice(online, id, name);
    cls_User& session = gdx::o_User();
    ASSERT_EQ(session.DeviceCount(), 1);
    const std::shared_ptr<gdx::cls_VIDevice> vorn = session.fo_GetDeviceFromList(1);
    EXPECT_TRUE(vorn->DeviceState());
    EXPECT_EQ(vorn->DeviceAddress(), 7);
    EXPECT_FALSE(vorn->AOut2Available());
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_INFOSTR_DEVICE_CONNECTEDVorn7"),
              info.end());

    std::int16_t index = 1;
    gdx::s_DisconnectDevice(index, name);
    EXPECT_FALSE(vorn->DeviceState());
    EXPECT_FALSE(gdx::gfb_IsAnySectionBusy());

    // Reached through another device's sensor bus, which the device does not switch back
    // from: the device's status is the error, and the device stays on line as it was.
    ASSERT_EQ(vorn->fl_SetDeviceOnline(true), 0);
    vorn->SensorBusConnection = true;
    Ctx().gl_SensorBusAddress = 3;
    Ctx().gc_SensorBusProtocol = "HART";
    boxes.clear();
    gdx::s_DisconnectDevice(index, name);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_ERRSTR_DISCONNECT_DEVICE_FAILED"), std::string::npos);
    EXPECT_EQ(Ctx().gl_ProtocolModeStatus, 0);
    EXPECT_TRUE(vorn->DeviceState());
    EXPECT_TRUE(vorn->SensorBusConnection);
    EXPECT_EQ(vorn->DeviceAddress(), 7);
    EXPECT_EQ(vorn->Protocol(), "Modbus");
    gdx::SetSession(nullptr);
}

}  // namespace
}  // namespace gdx_test
