// Registers typed by the device description end to end: the real server process with the
// simulated device on a pseudo-terminal, registers that only the description lists (not the
// family file of the driver), read with the description's types, saved in a backup, and a
// backup uploaded that leaves the device's registers exactly as they were.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "linkhub/tests/described_device.h"
#include "platform/win/time.h"

#pragma GCC visibility push(hidden)

namespace {

using namespace hv::linkhub::described;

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

class DescribedTypes : public DescribedDevice {};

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

// A device at a version the server has no description of: the server types its registers
// by its own table, which has the description's float as an integer of its bits. Read,
// written, backed up and uploaded, the float keeps every bit, its low ones too.
class UntypedFloat : public DescribedTypes {
protected:
    // The device with the float held, connected.
    void StartUntyped() {
        // A transmitter without a threshold curve: the curve's registers are no part of this.
        const std::string type = GetParam().sim == std::string("hartsim") ? "ysl" : GetParam().type;
        const std::string description = Replace(
            "[VERSION]\r\nfileversion=%TYPE%2a0\r\n\r\n[IREG]\r\nIReg_Num=0\r\n\r\n"
            "[HREG]\r\nHREG_Entry0=0,Test-Height,40,FLOAT,20000,0,40000,mm,\r\n"
            "HReg_Num=1\r\n",
            "%TYPE%", type);
        // The Modbus gauge is told its version; a transmitter runs the version its
        // description's file name carries, a copy that the server does not find in the shared
        // folder.
        std::string version = "version=2Z9";
        if (GetParam().sim == std::string("hartsim")) {
            const fs::path own = hv::testing::Root() / "device" / (type + "2Z9.ini");
            fs::create_directories(own.parent_path());
            std::ofstream(own, std::ios::binary) << description;
            version = "ini=" + own.string();
        }
        ASSERT_NO_FATAL_FAILURE(Start(type, &description, version));
        ASSERT_EQ(sim->Command("freeze 10"), "ok\n");
        // The family's word order of a float.
        ASSERT_EQ(sim->Command("setvalue hreg 40 1"), "ok\n");
        highFirst = Registers(40, 2) == "ok 16256 0\n";
        ASSERT_EQ(sim->Command("set hreg 40 " + words(held)), "ok\n");
        ASSERT_EQ(device->Connect(), S_OK);
    }
    std::string words(uint32_t bits) const {
        const std::string hi = std::to_string(bits >> 16), lo = std::to_string(bits & 0xFFFF);
        return highFirst ? hi + " " + lo : lo + " " + hi;
    }
    bool highFirst = true;
    const uint32_t held = 0x4640E47Fu, written = 0x461C407Fu;
};

TEST_P(UntypedFloat, AFloatTheServersTableTypesOtherwiseKeepsEveryBit) {
    ASSERT_NO_FATAL_FAILURE(StartUntyped());
    const std::vector<Variant> v = Read(Group({"Test-Height"}), 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->vt, VT_R4);
    EXPECT_EQ(std::bit_cast<uint32_t>(v[0]->fltVal), held);
    EXPECT_EQ(Write(Group({"Test-Height"}), {Variant(std::bit_cast<float>(written))}),
              std::vector<LONG>{0});
    EXPECT_EQ(Registers(40, 2), "ok " + words(written) + "\n");
    for (ComPtr<IGroup>& g : groups) device->RemoveGroup(g.Get());
    groups.clear();

    ASSERT_EQ(sim->Command("set hreg 40 " + words(held)), "ok\n");
    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    ASSERT_EQ(sim->Command("set hreg 40 0 0"), "ok\n");
    EXPECT_EQ(UploadBackup(), 0);
    EXPECT_EQ(Registers(40, 2), "ok " + words(held) + "\n");
}

// The same float through an item registered on its own and through the direct access by
// handles, whose reads come through the group's data callback.
TEST_P(UntypedFloat, EveryPathToTheServerKeepsTheFloatsBits) {
    ASSERT_NO_FATAL_FAILURE(StartUntyped());
    {
        SCOPED_TRACE("an item registered on its own");
        ComPtr<IGroup> g;
        ASSERT_EQ(device->AddGroup2(Bstr(std::string_view("Single")).Get(), 1, 200, 3, 0, 0.0f, 0,
                                    g.Put()),
                  S_OK);
        groups.push_back(g);
        ComPtr<IItem> item;
        ASSERT_EQ(hv::linkhub::CreateItem(item.Put()), S_OK);
        ASSERT_EQ(item->put_Tag(Bstr(std::string_view("Test-Height")).Get()), S_OK);
        item->put_Type(1);
        item->put_Active(1);
        ASSERT_EQ(g->AddItem(item.Get()), S_OK);
        const std::vector<Variant> v = Read(g.Get(), 1);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0]->vt, VT_R4);
        EXPECT_EQ(std::bit_cast<uint32_t>(v[0]->fltVal), held);
        EXPECT_EQ(Write(g.Get(), {Variant(std::bit_cast<float>(written))}), std::vector<LONG>{0});
        EXPECT_EQ(Registers(40, 2), "ok " + words(written) + "\n");
    }
    {
        // The device holds what the item wrote; the direct write puts back the first value.
        SCOPED_TRACE("direct access");
        ComPtr<IGroup> g;
        const Bstr name{std::string_view("Direct")};
        ASSERT_EQ(device->AddGroup2(name.Get(), 1, 200, 4, 0, 0.0f, 0, g.Put()), S_OK);
        groups.push_back(g);
        Bstr info;
        ASSERT_EQ(g->get_DeviceInfo(info.Put()), S_OK);
        hv::SafeArray clients(VT_I4, 1), ids(VT_BSTR, 1), handles;
        clients.PutAt({0}, LONG(7));
        ids.PutAt({0}, Bstr(std::string_view(info.ToString() + ".DB.40")).Get());
        SAFEARRAY* c = clients.Get();
        SAFEARRAY* i = ids.Get();
        ASSERT_EQ(device->AddItemsToServer(1, name.Get(), &c, &i, handles.Put()), S_OK);
        ULONG wanted[] = {7};
        hv::SafeArray values;
        ASSERT_EQ(device->ReadRegisters(1, wanted, name.Get(), values.Put()), S_OK);
        Variant v;
        LONG at = 0;
        SafeArrayGetElement(values.Get(), &at, v.Put());
        EXPECT_EQ(v->vt, VT_R4);
        EXPECT_EQ(std::bit_cast<uint32_t>(v->fltVal), written);

        LONG h = 0;
        SafeArrayGetElement(handles.Get(), &at, &h);
        ULONG server[] = {ULONG(h)};
        hv::SafeArray writes(VT_VARIANT, 1);
        writes.PutAt({0}, Variant(std::bit_cast<float>(held)).Get());
        VARIANT arg;
        arg.vt = VT_ARRAY | VT_VARIANT;
        arg.parray = writes.Get();
        hv::SafeArray errors;
        ASSERT_EQ(device->WriteToDevice(1, server, name.Get(), arg, errors.Put()), S_OK);
        EXPECT_EQ(Registers(40, 2), "ok " + words(held) + "\n");
    }
}

// Floats whose registers have no range: the infinities and the largest floats, which no
// shipped range allows, come back from a backup bit for bit.
TEST_P(DescribedTypes, FloatsWithoutARangeKeepTheirInfinitiesAndLargestValues) {
    const std::string type = GetParam().sim == std::string("hartsim") ? "ysl" : GetParam().type;
    const std::string description = Replace(
        "[VERSION]\r\nfileversion=%TYPE%2a0\r\n\r\n[IREG]\r\nIReg_Num=0\r\n\r\n[HREG]\r\n"
        "HREG_Entry0=0,Test-A,40,FLOAT,0,,,,\r\nHREG_Entry1=0,Test-B,42,FLOAT,0,,,,\r\n"
        "HREG_Entry2=0,Test-C,44,FLOAT,0,,,,\r\nHREG_Entry3=0,Test-D,46,FLOAT,0,,,,\r\n"
        "HReg_Num=4\r\n",
        "%TYPE%", type);
    ASSERT_NO_FATAL_FAILURE(Start(type, &description));
    ASSERT_EQ(sim->Command("freeze 10"), "ok\n");
    ASSERT_EQ(sim->Command("setvalue hreg 40 1"), "ok\n");
    const bool highFirst = Registers(40, 2) == "ok 16256 0\n";
    std::string words;
    for (uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0xFF7FFFFFu}) {
        const std::string hi = std::to_string(bits >> 16), lo = std::to_string(bits & 0xFFFF);
        words += " " + (highFirst ? hi + " " + lo : lo + " " + hi);
    }
    ASSERT_EQ(sim->Command("set hreg 40" + words), "ok\n");
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    ASSERT_EQ(sim->Command("set hreg 40 0 0 0 0 0 0 0 0"), "ok\n");
    EXPECT_EQ(UploadBackup(), 0);
    EXPECT_EQ(Registers(40, 8), "ok" + words + "\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, DescribedTypes, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Servers, UntypedFloat, ::testing::ValuesIn(kRoads),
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

// A long tag on the same transmitter, made one that speaks HART 7 as the long-tag commands need:
// 16 registers, more than any fixed register write, go with the universal long-tag command and
// read back as the registers the transmitter keeps it in.
TEST_P(ShippedYsolde, TheLongTagIsWrittenWithTheUniversalLongTagCommand) {
    std::string text = ReadFile(hv::testing::SourceDir() / "data" / "ysl2A0.ini");
    const size_t count = text.find("HReg_Num=");
    ASSERT_NE(count, std::string::npos);
    const int n = std::stoi(text.substr(count + 9));
    text.replace(count, text.find('\n', count) - count,
                 "HREG_Entry" + std::to_string(n) +
                     "=0,HART-LongTag,7600,STR32,,,,,\r\nHReg_Num=" + std::to_string(n + 1) + "\r");
    ASSERT_NO_FATAL_FAILURE(Start("ysl", &text, "revision=7"));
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

// Each device of the demonstration on its shipped description, at the version it has there:
// a backup completes, and a transmitter's threshold curve is in it.
class ShippedDemonstration : public DescribedTypes {};

TEST_P(ShippedDemonstration, TheBackupCompletes) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    EXPECT_FALSE(hreg.names.empty());
    const std::string type = GetParam().type;
    if (type == "klt" || type == "vrn") {
        hv::linkhub::CBakFile bak;
        hv::linkhub::Entries atc;
        ASSERT_EQ(bak.Open((cfg / "Tank1.bak").string()), S_OK);
        bak.List(u"[ATC]", &atc);
        EXPECT_NE(BakValue(atc, u"ATC_SignalLen"), "<missing>");
    }
}

const Road kDemonstration[] = {
    {"Tank1_ysl", u"OrvikVessonic.loopgate", u"HART", "hartsim", "ysl", "0",
     LONG(hv::hartsim::kTestLineBaud), "2B8"},
    {"Tank2_bsk", u"OrvikVessonic.busgate", u"Modbus", "mbsim", "bsk", "1", 19200, "2B8"},
    {"Tank3_vrn", u"OrvikVessonic.loopgate", u"HART", "hartsim", "vrn", "0",
     LONG(hv::hartsim::kTestLineBaud), "2L0"},
    {"Tank4_klt", u"OrvikVessonic.loopgate", u"HART", "hartsim", "klt", "0",
     LONG(hv::hartsim::kTestLineBaud), "2D0"},
    {"Tank5_prn", u"OrvikVessonic.busgate", u"Modbus", "mbsim", "prn", "2", 19200, "2A0"},
};
INSTANTIATE_TEST_SUITE_P(Demonstration, ShippedDemonstration, ::testing::ValuesIn(kDemonstration),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
