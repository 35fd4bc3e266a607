// Registers typed by the device description end to end: the real server process with the
// simulated device on a pseudo-terminal, registers that only the description lists (not the
// family file of the driver), read with the description's types, saved in a backup, and a
// backup uploaded that leaves the device's registers exactly as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/comptr.h"
#include "platform/rpc/rpc.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"
#include "servers/common/registry_helper.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using namespace hv::linkhub::testclient;

// A backup or an upload takes a while on a loaded machine.
constexpr auto kOperationBound = std::chrono::seconds(300);
constexpr auto kReadBound = std::chrono::seconds(120);

// Registers that neither family file of the drivers lists: a float, a signed 16-bit value at
// an odd number, a packed text and a date.
const char kDescription[] =
    "[VERSION]\r\nfileversion=%TYPE%2a0\r\n\r\n"
    "[IREG]\r\nIReg_Num=0\r\n\r\n"
    "[HREG]\r\n"
    "HREG_Entry0=0,Test-Height,40,FLOAT,20000,0,40000,mm,\r\n"
    "HREG_Entry1=0,Test-Offset,43,SWORD,0,-5000,5000,mm,\r\n"
    "HREG_Entry2=0,Test-Tag,44,PCKSTR6,,,,,\r\n"
    "HREG_Entry3=0,Test-Date,48,HARTDATE,,,,,\r\n"
    "HREG_Entry4=0,AtcRawHeader-SignalLen,50010,WORD,0,0,980,,\r\n"
    "HReg_Num=5\r\n\r\n"
    "[Device_Capabilities]\r\n"
    "GetATC=1,6,DWORD,0,DWORD,0,DWORD\r\n"
    "SetATC=1,7,DWORD,2,DWORD,0,DWORD\r\n";

struct Road {
    const char* name;
    const char16_t* server;
    const char16_t* protocol;
    const char* sim;
    const char* type;
    const char* address;
    LONG baud;
};

const Road kRoads[] = {
    {"loopgate", u"OrvikVessonic.loopgate", u"HART", "hartsim", "vrn", "0",
     LONG(hv::hartsim::kTestLineBaud)},
    {"busgate", u"OrvikVessonic.busgate", u"Modbus", "mbsim", "bsk", "7", 19200},
};

void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        text.replace(at, from.size(), to);
    return text;
}

class DescribedTypes : public ::testing::TestWithParam<Road> {
protected:
    // The device of the road with the description: the test's own, or a shipped file.
    void Start(const std::string& type, const std::string* description) {
        const Road& road = GetParam();
        hv::testing::StageRoot();
        const std::string server = road.sim == std::string("hartsim") ? "loopgate" : "busgate";
        ASSERT_EQ(hv::testing::RunProgram(server, {"regserver"}), 0);
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        if (server == "busgate") {
            ASSERT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
            CHLVString templates;
            CRegistryHelper::GetTemplatesFolder(templates);
            const fs::path dir = fs::path(static_cast<const char*>(templates)) / "Server";
            fs::create_directories(dir);
            std::ofstream(dir / "Devicedb_bg.mdb").flush();
        }
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // The servers and the client read the description from the shared folder.
        shared = hv::testing::Root() / "shared";
        ini = shared / (type + "2A0.ini");
        if (description) std::ofstream(ini, std::ios::binary) << *description;
        cfg = hv::testing::Root() / "Config";
        fs::create_directories(cfg / "Plant");
        const std::u16string protocol(road.protocol);
        hv::linkhub::CCfgFile::Identity id{
            protocol, hv::ToUtf16(road.address), u"Tank1", hv::ToUtf16(type), u"2A0", false, 0};
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity(CfgFile(), id), S_OK);
        std::vector<std::string> args{"--device", "type=" + type + ",ini=" + ini.string()};
        if (server == "loopgate") {
            args.push_back("--no-hartip");
        } else {
            args.back() += std::string(",address=") + road.address;
            for (const char* a : {"--tcp", "-1", "--udp", "-1"}) args.push_back(a);
        }
        sim = std::make_unique<SimProgram>(road.sim, args);
        ASSERT_FALSE(sim->Pty().empty());

        ComPtr<IClassFactory> factory;
        ASSERT_EQ(hv::linkhub::GetApplicationClassObject(IID_IClassFactory, factory.PutVoid()),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, app.PutVoid()), S_OK);
        Put(app.Get(), "CfgFilePath", Text(cfg.string()));
        Put(app.Get(), "IniFilePath", Text(shared.string()));
        Call(app.Get(), "Initialize",
             {Strings({hv::FromUtf16(road.server)}), Strings({hv::FromUtf16(protocol)}),
              Strings({"1"})});
        Call(app.Get(), "LoadConfiguredDevices");
        ComPtr<IDispatch> d = Object(Call(app.Get(), "GetDeviceByIndex", {Variant(LONG(1))}));
        ASSERT_TRUE(d);
        ASSERT_EQ(d->QueryInterface(IID_IDevice, device.PutVoid()), S_OK);
        std::vector<std::pair<const char*, Variant>> channel{{"CommDevice", Text(sim->Pty())},
                                                             {"Baudrate", Variant(road.baud)},
                                                             {"Enabled", Variant(true)}};
        if (server == "loopgate") channel.push_back({"Version", Variant(LONG(7))});
        ConfigureChannel(protocol, channel);
        ASSERT_EQ(device->LoadIniFile(), S_OK);
        ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
        events = AdviseEvents(sink.Get(), DIID__IKVRCallBacksEvents);
        ASSERT_TRUE(events);
    }
    void TearDown() override {
        for (ComPtr<IGroup>& g : groups)
            if (device) device->RemoveGroup(g.Get());
        groups.clear();
        device = nullptr;
        sink = nullptr;
        if (app) Call(app.Get(), "Terminate");
        app = nullptr;
        CoUninitialize();
    }

    std::string CfgFile() const { return (cfg / "Plant" / "Tank1.cfg").string(); }

    // A group of holding registers by identifier, client handles 0, 1, ...
    IGroup* Group(const std::vector<std::string>& ids) {
        ComPtr<IGroup> g;
        const std::string name = "Test" + std::to_string(groups.size());
        EXPECT_EQ(
            device->AddGroup2(Bstr(std::string_view(name)).Get(), 1, 200, 3, 0, 0.0f, 0, g.Put()),
            S_OK);
        if (!g) return nullptr;
        for (size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(g->AddItem3(1, Bstr(std::string_view(ids[k])).Get(), LONG(k)), S_OK)
                << ids[k];
        EXPECT_EQ(g->RegisterItems(), S_OK);
        groups.push_back(std::move(g));
        return groups.back().Get();
    }

    // The group's values once the server has polled all of them with good quality.
    std::vector<Variant> Read(IGroup* g, size_t n) {
        std::vector<Variant> out;
        const auto until = std::chrono::steady_clock::now() + kReadBound;
        while (std::chrono::steady_clock::now() < until) {
            SAFEARRAY* values = nullptr;
            const HRESULT hr = g->SyncRead(0, &values);
            hv::SafeArray owned;
            owned.Attach(values);
            if (hr == S_OK && values) {
                for (LONG k = 0; k < LONG(n); ++k) {
                    Variant v;
                    SafeArrayGetElement(values, &k, v.Put());
                    out.push_back(std::move(v));
                }
                return out;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no good values within the bound";
        return out;
    }

    std::vector<LONG> Write(IGroup* g, std::vector<Variant> values) {
        hv::SafeArray array(VT_VARIANT, ULONG(values.size()));
        for (LONG k = 0; k < LONG(values.size()); ++k)
            SafeArrayPutElement(array.Get(), &k, values[size_t(k)].Get());
        Variant arg;
        arg->vt = VT_ARRAY | VT_VARIANT;
        arg->parray = array.Detach();
        SAFEARRAY* errors = nullptr;
        EXPECT_EQ(g->SyncWrite(*arg.Get(), &errors), S_OK);
        hv::SafeArray owned;
        owned.Attach(errors);
        std::vector<LONG> codes;
        for (LONG k = 0; errors && k < LONG(values.size()); ++k) {
            LONG code = -1;
            SafeArrayGetElement(errors, &k, &code);
            codes.push_back(code);
        }
        return codes;
    }

    bool Completion(DISPID id, Events::Event* out) {
        const auto until = std::chrono::steady_clock::now() + kOperationBound;
        while (std::chrono::steady_clock::now() < until) {
            for (const Events::Event& e : events->All())
                if (e.id == id) {
                    *out = e;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Backup of the holding registers into Tank1.bak; its completion code.
    LONG Backup(hv::linkhub::Entries* hreg) {
        events->Clear();
        const std::string path = (cfg / "Tank1.bak").string();
        EXPECT_EQ(device->StartBackup(sink.Get(), Bstr(std::string_view(path)).Get(), 0), S_OK);
        Events::Event done;
        if (!Completion(DISPID_KVREV_BACKUPCOMPLETE, &done)) return -1;
        hv::linkhub::CBakFile bak;
        if (bak.Open(path) == S_OK) bak.List(u"[HREG]", hreg);
        return done.args[0]->lVal;
    }

    LONG UploadBackup() {
        events->Clear();
        const std::string path = (cfg / "Tank1.bak").string();
        EXPECT_EQ(device->StartUploadCfgFile(sink.Get(), Bstr(std::string_view(path)).Get()), S_OK);
        Events::Event done;
        if (!Completion(DISPID_KVREV_UPLOADCFGCOMPLETE, &done)) return -1;
        return done.args[0]->lVal;
    }

    std::string Registers(int first, int count) {
        return sim->Command("get hreg " + std::to_string(first) + " " + std::to_string(count));
    }

    fs::path shared, ini, cfg;
    std::unique_ptr<SimProgram> sim;
    ComPtr<IDispatch> app;
    ComPtr<IDevice> device;
    ComPtr<IKVRCallBacks> sink;
    ComPtr<Events> events;
    std::vector<ComPtr<IGroup>> groups;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string BakValue(const hv::linkhub::Entries& e, const char16_t* name) {
    for (size_t k = 0; k < e.names.size(); ++k)
        if (e.names[k] == name) return hv::FromUtf16(e.values[k]);
    return "<missing>";
}

TEST_P(DescribedTypes, RegistersKeepTheirDescribedTypesThroughBackupAndUpload) {
    const std::string description = Replace(kDescription, "%TYPE%", GetParam().type);
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, &description));
    ASSERT_EQ(sim->Command("setvalue hreg 40 12345.5"), "ok\n");
    ASSERT_EQ(sim->Command("set hreg 43 64302"), "ok\n");  // -1234
    ASSERT_EQ(device->Connect(), S_OK);
    // The server learns the device's software version from its identification.
    ASSERT_EQ(device->SetIniFileName(), S_OK);

    // The text and the date written by the client, read back with the others.
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 7;
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &date));
    Variant dateValue;
    dateValue->vt = VT_DATE;
    dateValue->date = date;
    EXPECT_EQ(Write(Group({"Test-Tag", "Test-Date"}), {Text("TANK0001"), dateValue}),
              (std::vector<LONG>{0, 0}));
    const std::vector<Variant> v =
        Read(Group({"Test-Height", "Test-Offset", "Test-Tag", "Test-Date"}), 4);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0]->vt, VT_R4);
    EXPECT_EQ(v[0]->fltVal, 12345.5f);
    EXPECT_EQ(v[1]->vt, VT_I2);
    EXPECT_EQ(v[1]->iVal, -1234);
    EXPECT_EQ(v[2]->vt, VT_BSTR);
    if (v[2]->vt == VT_BSTR) {
        EXPECT_EQ(Bstr(v[2]->bstrVal).ToString(), "TANK0001");
    }
    EXPECT_EQ(v[3]->vt, VT_DATE);
    EXPECT_EQ(v[3]->date, date);
    for (ComPtr<IGroup>& g : groups) device->RemoveGroup(g.Get());
    groups.clear();

    const std::string before = Registers(40, 10);
    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    EXPECT_EQ(std::strtod(BakValue(hreg, u"Test-Height").c_str(), nullptr), 12345.5);
    EXPECT_EQ(BakValue(hreg, u"Test-Offset"), "-1234");
    EXPECT_EQ(BakValue(hreg, u"Test-Tag"), "TANK0001");

    // Cleared in the device, then the backup puts back exactly what was there.
    ASSERT_EQ(sim->Command("set hreg 40 0 0 0 0 0 0 0 0 0 0"), "ok\n");
    EXPECT_EQ(UploadBackup(), 0);
    EXPECT_EQ(Registers(40, 10), before);
}

INSTANTIATE_TEST_SUITE_P(Servers, DescribedTypes, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped Vorn description through busgate: the float tank height that the family file
// does not list, and a backup that completes and holds it.
class ShippedVorn : public DescribedTypes {};

TEST_P(ShippedVorn, TankHeightReadsAsAFloatAndTheBackupCompletes) {
    ASSERT_NO_FATAL_FAILURE(Start("vrn", nullptr));
    ASSERT_EQ(sim->Command("setvalue hreg Sip-TankHeight 12345.5"), "ok\n");
    ASSERT_EQ(device->Connect(), S_OK);
    // The server learns the device's software version from its identification.
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    const std::vector<Variant> v = Read(Group({"Sip-TankHeight"}), 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->vt, VT_R4);
    EXPECT_EQ(v[0]->fltVal, 12345.5f);
    for (ComPtr<IGroup>& g : groups) device->RemoveGroup(g.Get());
    groups.clear();

    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    EXPECT_EQ(std::strtod(BakValue(hreg, u"Sip-TankHeight").c_str(), nullptr), 12345.5);
}

INSTANTIATE_TEST_SUITE_P(Busgate, ShippedVorn, ::testing::Values(kRoads[1]),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped transmitters that keep a threshold curve: a backup completes and holds the curve
// the transmitter has, every point of it.
class ShippedCurve : public DescribedTypes {
protected:
    void BackupHoldsTheCurve(const std::string& type) {
        ASSERT_NO_FATAL_FAILURE(Start(type, nullptr));
        ASSERT_EQ(device->Connect(), S_OK);
        ASSERT_EQ(device->SetIniFileName(), S_OK);
        hv::linkhub::Entries hreg;
        ASSERT_EQ(Backup(&hreg), 0);
        hv::linkhub::CBakFile bak;
        ASSERT_EQ(bak.Open((cfg / "Tank1.bak").string()), S_OK);
        hv::linkhub::Entries atc;
        ASSERT_EQ(bak.GetAtcEntries(&atc), S_OK);
        ASSERT_EQ(atc.values.size(), 211u);  // the count and 210 points
        EXPECT_EQ(hv::FromUtf16(atc.values[0]), "210");
        EXPECT_EQ(std::strtod(hv::FromUtf16(atc.values[1]).c_str(), nullptr), 800);
    }
};

TEST_P(ShippedCurve, AKeltBackupHoldsItsThresholdCurve) {
    BackupHoldsTheCurve("klt");
}

TEST_P(ShippedCurve, AVornBackupHoldsItsThresholdCurve) {
    BackupHoldsTheCurve("vrn");
}

INSTANTIATE_TEST_SUITE_P(Loopgate, ShippedCurve, ::testing::Values(kRoads[0]),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped Ysolde description through loopgate, on a transmitter without block reads or
// writes: its HART message is longer than one register window and than any fixed register
// write.
class ShippedYsolde : public DescribedTypes {
protected:
    // The message as the transmitter holds it: 32 characters of six bits in 24 bytes, two
    // bytes a register, the first in its low byte.
    static std::string MessageRegisters(const std::string& message) {
        std::vector<BYTE> bytes;
        for (size_t i = 0; i + 4 <= message.size(); i += 4) {
            DWORD group = 0;
            for (size_t k = 0; k < 4; ++k) group = (group << 6) | (BYTE(message[i + k]) & 0x3F);
            bytes.insert(bytes.end(), {BYTE(group >> 16), BYTE(group >> 8), BYTE(group)});
        }
        std::string out;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out += " " + std::to_string(bytes[i] | (bytes[i + 1] << 8));
        return out;
    }
    // Every holding register the description lists, as the transmitter holds them.
    std::string Image() {
        std::string out;
        for (const auto& [first, count] : std::vector<std::pair<int, int>>{
                 {1, 70}, {7000, 256}, {7256, 256}, {7512, 10}, {32000, 16}})
            out += Registers(first, count);
        return out;
    }
};

TEST_P(ShippedYsolde, TheBackupCompletesWithTheHartMessage) {
    ASSERT_NO_FATAL_FAILURE(Start("ysl", nullptr));
    const std::string message = "TANK 1 RADAR ON THE NORTH ROOF 7";
    ASSERT_EQ(sim->Command("set hreg 7130" + MessageRegisters(message)), "ok\n");
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);

    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    EXPECT_EQ(BakValue(hreg, u"HART-Message"), message);
}

// A client's message reaches the transmitter and reads back; a backup that holds it, uploaded
// after the device was changed, leaves every register as it was.
TEST_P(ShippedYsolde, TheHartMessageIsWrittenAndABackupUploadRestoresTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Start("ysl", nullptr));
    ASSERT_EQ(sim->Command("freeze 10"), "ok\n");  // no register follows the level meanwhile
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);

    const std::string message = "NEW MESSAGE FROM THE LOOPGATE 01";
    EXPECT_EQ(Write(Group({"HART-Message"}), {Text(message)}), (std::vector<LONG>{0}));
    EXPECT_EQ(Registers(7130, 12), "ok" + MessageRegisters(message) + "\n");
    const std::vector<Variant> v = Read(Group({"HART-Message"}), 1);
    ASSERT_EQ(v.size(), 1u);
    ASSERT_EQ(v[0]->vt, VT_BSTR);
    EXPECT_EQ(Bstr(v[0]->bstrVal).ToString(), message);
    for (ComPtr<IGroup>& g : groups) device->RemoveGroup(g.Get());
    groups.clear();

    const std::string before = Image();
    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    EXPECT_EQ(BakValue(hreg, u"HART-Message"), message);

    // The message and a setting changed in the device; the upload puts back both.
    ASSERT_EQ(sim->Command("set hreg 7130" + MessageRegisters(std::string(32, 'X'))), "ok\n");
    ASSERT_EQ(sim->Command("set hreg 5 77"), "ok\n");
    EXPECT_EQ(UploadBackup(), 0);
    EXPECT_EQ(Image(), before);
}

// A long tag on the same transmitter: 16 registers, more than any fixed register write, go with
// the universal long-tag command and read back as the registers the transmitter keeps it in.
TEST_P(ShippedYsolde, TheLongTagIsWrittenWithTheUniversalLongTagCommand) {
    std::string text = ReadFile(hv::testing::SourceDir() / "data" / "ysl2A0.ini");
    const size_t count = text.find("HReg_Num=");
    ASSERT_NE(count, std::string::npos);
    const int n = std::stoi(text.substr(count + 9));
    text.replace(count, text.find('\n', count) - count,
                 "HREG_Entry" + std::to_string(n) +
                     "=0,HART-LongTag,7600,STR32,,,,,\r\nHReg_Num=" + std::to_string(n + 1) + "\r");
    ASSERT_NO_FATAL_FAILURE(Start("ysl", &text));
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);

    const std::string tag = "North roof radar, tank 12 of 40 ";
    EXPECT_EQ(Write(Group({"HART-LongTag"}), {Text(tag)}), (std::vector<LONG>{0}));
    std::string registers = "ok";
    for (size_t k = 0; k < tag.size(); k += 2)
        registers += " " + std::to_string(BYTE(tag[k]) | BYTE(tag[k + 1]) << 8);
    EXPECT_EQ(Registers(7600, 16), registers + "\n");
    const std::vector<Variant> v = Read(Group({"HART-LongTag"}), 1);
    ASSERT_EQ(v.size(), 1u);
    ASSERT_EQ(v[0]->vt, VT_BSTR);
    EXPECT_EQ(Bstr(v[0]->bstrVal).ToString(), tag);
}

const Road kYsoldeRoad{"loopgate", u"OrvikVessonic.loopgate", u"HART", "hartsim", "ysl", "0",
                       38400};
INSTANTIATE_TEST_SUITE_P(Loopgate, ShippedYsolde, ::testing::Values(kYsoldeRoad),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
