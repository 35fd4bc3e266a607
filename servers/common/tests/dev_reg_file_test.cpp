#include "servers/common/dev_reg_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/root.h"
#include "servers/common/app_utils.h"
#include "servers/common/reg_types_map.h"
#include "servers/common/text_utils.h"
#include "testing/root.h"

namespace {

std::string Shared(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(hv::SharedDir());
    const auto path = hv::SharedDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

CRegisterInfo* Get(CDevRegFile& f, int kind, LONG number) {
    CRegisterInfo* info = nullptr;
    return f.GetRegister(kind, number, &info) ? info : nullptr;
}

TEST(RegTypesMap, NamesCodesAndTypes) {
    const CKVRRegTypesMap& m = GetRegTypesMap();
    EXPECT_EQ(m.Lookup("N/A"), 1);
    EXPECT_EQ(m.Lookup("WORD"), 1);
    EXPECT_EQ(m.Lookup("Float"), 0);
    EXPECT_EQ(m.Lookup("DOUBLE"), 22);
    const struct {
        int code;
        const char* device;
        VARTYPE vt;
        BOOL isSigned;
    } cases[] = {
        {1, "thune", VT_UI2, 0}, {1, "zov", VT_I2, 0}, {8, "drevo", VT_UI4, 0}, {8, "", VT_I4, 0},
        {8, "Drevo", VT_I4, 0},  {0, "", VT_I2, 0},    {23, "", VT_I2, 0},      {19, "", VT_R4, 0},
        {2, "", VT_I2, 1},       {5, "", VT_I2, 1},    {10, "", VT_I4, 1},      {12, "", VT_I4, 1},
        {13, "", VT_I4, 0},      {15, "", VT_BSTR, 0}, {18, "", VT_DATE, 0},    {22, "", VT_R8, 0},
        {6, "", VT_I4, 0},       {4, "", VT_I2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.GetVarType(c.code, c.device), c.vt) << c.code << " " << c.device;
        EXPECT_EQ(m.IsSignedType(c.code), c.isSigned) << c.code;
    }
}

TEST(DevRegFile, EntryFieldsAndGroups) {
    const std::string text =
        "[VERSION]\nfileversion=vrn2a0\n"
        "[IREG]\nIReg_Num=2\n"
        "IREG_Entry0=0,Sip-MeasMode,2,FLOAT,m,\n"
        "IREG_Entry1=3,Sip-Raw,4,float,,x\n"
        "[HREG]\nHReg_Num=3\n"
        "HREG_Entry0=0,Sip-Mode,5,ENUM,~,0,3,,Modes\n"
        "HREG_Entry1=0,Sip-Date,6,HARTDATE,1,,,d,x\n"
        "HREG_Entry2=0,Sip-Pair,8,QBX2_DWORD,2.5,-1e3,7.25,mm,Ignored\n";
    CDevRegFile vrn(Shared("vrn2A0.ini", text).c_str());
    EXPECT_EQ(vrn.GetDeviceType(), "vrn");
    EXPECT_FALSE(vrn.IsLoaded());

    const CRegisterInfo* r = Get(vrn, kRegKindInput, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(vrn.IsLoaded());
    EXPECT_STREQ(r->m_szIdentifier, "Sip-MeasMode");
    EXPECT_STREQ(r->m_szGroup, "Sip");
    EXPECT_EQ(r->m_vt, VT_R4);
    EXPECT_EQ(r->m_nDataType, 14);
    EXPECT_STREQ(r->m_szUnit, "m");
    EXPECT_EQ(r->m_nSubTableKind, kSubTableNone);
    EXPECT_EQ(r->m_nRegisterKind, kRegKindInput);
    EXPECT_EQ(r->m_nEntryIndex, 0);
    EXPECT_EQ(r->m_dMin, -1.0) << "input registers keep the fresh limits";
    EXPECT_TRUE(r->IsWordSwapped());

    r = Get(vrn, kRegKindInput, 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_nFlags, 3);
    EXPECT_EQ(r->m_nDataType, 0) << "type names are case-sensitive";
    EXPECT_EQ(r->m_vt, VT_I2);
    EXPECT_STREQ(r->m_szUnit, "~ x") << "the empty unit became ~, the extra is appended";

    r = Get(vrn, kRegKindHolding, 5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_bHasDefault, 0);
    EXPECT_EQ(r->m_dMin, 0.0);
    EXPECT_EQ(r->m_dMax, 3.0);
    EXPECT_STREQ(r->m_szUnit, "~");
    EXPECT_STREQ(r->m_szEnumTable, "Modes");
    EXPECT_STREQ(r->m_szSubTablePrefix, "ENUM");
    EXPECT_EQ(r->m_nSubTableKind, kSubTableEnum);

    r = Get(vrn, kRegKindHolding, 6);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_dDefault, 1.0);
    EXPECT_EQ(r->m_bHasDefault, 1);
    EXPECT_EQ(r->m_dMin, 0.0);
    EXPECT_EQ(r->m_dMax, 0.0);
    EXPECT_EQ(r->m_nSubTableKind, kSubTableDate);
    EXPECT_STREQ(r->m_szUnit, "d x");
    EXPECT_EQ(r->m_vt, VT_DATE);

    r = Get(vrn, kRegKindHolding, 8);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_dDefault, 2.5);
    EXPECT_EQ(r->m_dMin, -1000.0);
    EXPECT_EQ(r->m_dMax, 7.25);
    EXPECT_FALSE(r->IsWordSwapped());
    EXPECT_STREQ(r->m_szUnit, "mm Ignored");

    // Kind 2 selects holding registers; every other kind the input registers.
    EXPECT_NE(Get(vrn, 0, 2), nullptr);
    EXPECT_EQ(Get(vrn, kRegKindHolding, 2), nullptr);

    // By identifier, without regard to case.
    CRegisterInfo* byName = nullptr;
    EXPECT_TRUE(vrn.GetRegister(kRegKindHolding, "sip-DATE", &byName));
    EXPECT_EQ(byName, Get(vrn, kRegKindHolding, 6));
    EXPECT_FALSE(vrn.GetRegister(kRegKindInput, "Sip-Date", &byName));

    // The same entry in a file whose name has no grouped device type: no group.
    CDevRegFile other(Shared("dev2A0.ini", text).c_str());
    r = Get(other, kRegKindInput, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->m_szGroup, "");
    EXPECT_EQ(other.GetDeviceType(), "");
}

TEST(DevRegFile, DeviceTypeFromTheFileName) {
    const struct {
        const char* name;
        const char* type;
    } cases[] = {{"jzov2A0.ini", "zov"},
                 {"bsk6B1.ini", ""},
                 {"KLT5A0.INI", "klt"},
                 {"quarne1A0.ini", "quarne"},
                 {"x/vrn/ysl.ini", "ysl"}};
    for (const auto& c : cases) EXPECT_EQ(CDevRegFile(c.name).GetDeviceType(), c.type) << c.name;

    // Unsigned words only for the device types that have them.
    const std::string text = "[IREG]\nIReg_Num=1\nIREG_Entry0=0,G-W,3,WORD,,\n";
    CDevRegFile thune(Shared("thune1A0.ini", text).c_str());
    EXPECT_EQ(Get(thune, kRegKindInput, 3)->m_vt, VT_UI2);
    CDevRegFile bsk(Shared("bsk6B1.ini", text).c_str());
    EXPECT_EQ(Get(bsk, kRegKindInput, 3)->m_vt, VT_I2);
    EXPECT_STREQ(Get(bsk, kRegKindInput, 3)->m_szGroup, "");
}

TEST(DevRegFile, CountsMissingKeysAndDuplicates) {
    // Without IReg_Num nothing is read, not even the holding registers.
    CDevRegFile noCount(
        Shared("vrn1A0.ini", "[HREG]\nHReg_Num=1\nHREG_Entry0=0,A-B,9,WORD,,,,,\n").c_str());
    EXPECT_EQ(Get(noCount, kRegKindHolding, 9), nullptr);
    const CRegisterInfo* unit = Get(noCount, kRegKindHolding, 1);
    ASSERT_NE(unit, nullptr) << "the implicit unit id register";
    EXPECT_STREQ(unit->m_szIdentifier, "UNITID");
    EXPECT_EQ(unit->m_vt, VT_I2);
    EXPECT_STREQ(unit->m_szDataType, "WORD");
    EXPECT_EQ(unit->m_nFlags, 1);
    EXPECT_EQ(noCount.GetHoldingMap().size(), 1u);
    EXPECT_TRUE(noCount.GetInputMap().empty());

    // A missing entry runs the search to the end: it and the later ones end at register 0.
    CDevRegFile gap(Shared("vrn1A1.ini",
                           "[IREG]\nIReg_Num=3\n"
                           "IREG_Entry0=0,A-First,10,WORD,,\n"
                           "IREG_Entry2=0,A-Third,12,WORD,,\n"
                           "[HREG]\nHReg_Num=2\n"
                           "HREG_Entry0=0,A-Seven,7,WORD,,,,,\n"
                           "HREG_Entry1=0,A-SevenAgain,7,DWORD,,,,,\n")
                        .c_str());
    EXPECT_NE(Get(gap, kRegKindInput, 10), nullptr);
    EXPECT_EQ(Get(gap, kRegKindInput, 12), nullptr);
    const CRegisterInfo* empty = Get(gap, kRegKindInput, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->m_szIdentifier, "");
    EXPECT_EQ(empty->m_nDataType, 0);
    EXPECT_EQ(empty->m_nEntryIndex, 2);
    // The holding entries are searched from the top of the file again; a later duplicate wins.
    ASSERT_NE(Get(gap, kRegKindHolding, 7), nullptr);
    EXPECT_STREQ(Get(gap, kRegKindHolding, 7)->m_szIdentifier, "A-SevenAgain");

    // A missing file counts as loaded and empty.
    CDevRegFile missing((hv::SharedDir() / "vrn9Z9.ini").c_str());
    EXPECT_EQ(Get(missing, kRegKindInput, 0), nullptr);
    EXPECT_TRUE(missing.IsLoaded());
    EXPECT_NE(Get(missing, kRegKindHolding, 1), nullptr);
}

TEST(DevRegFile, UntrustedLinesAreRefusedAndNeverOverrun) {
    const std::string longId(120, 'i');
    const std::string longValue = "0,A-Long,21,WORD,," + std::string(1100, 'v');
    const std::string text =
        "[IREG]\nIReg_Num=2000000000\n"
        "IREG_Entry0=0,A-Ok,20,WORD,,\n"
        "IREG_Entry1=" +
        longValue +
        "\n"
        "IREG_Entry2=0," +
        longId +
        ",22,WORD,,\n"
        "IREG_Entry3=0,A-Unit,23,WORD,a unit of many words,and more\n"
        "IREG_Entry4=0,A-NotANumber,x24,WORD,,\n"
        "IREG_Entry5=0,A-TooBig,99999999999,WORD,,\n"
        "IREG_Entry6=0,A-TypeName,26,WORDWORDWORDWORDWORD,,\n"
        "IREG_Entry7=" +
        std::string(20000, ',') +
        "\n"
        "IREG_Entry8=0,A-Last,28,WORD,,\n";
    CDevRegFile f(Shared("vrn3A0.ini", text).c_str());
    EXPECT_NE(Get(f, kRegKindInput, 20), nullptr);
    for (LONG refused : {21, 22, 23, 24, 26})
        EXPECT_EQ(Get(f, kRegKindInput, refused), nullptr) << refused;
    EXPECT_NE(Get(f, kRegKindInput, 28), nullptr) << "later entries still load";
    for (const auto& [number, rec] : f.GetInputMap()) {
        EXPECT_LT(std::strlen(rec->m_szIdentifier), CRegisterInfo::kIdentifierSize);
        EXPECT_LT(std::strlen(rec->m_szUnit), CRegisterInfo::kUnitSize);
    }
}

TEST(DevRegFile, EnumerationAndBitfieldSections) {
    const std::string text =
        "[IREG]\nIReg_Num=3\n"
        "IREG_Entry0=0,Standard-Status,2,SBT,,Standard-Status\n"
        "IREG_Entry1=0,Standard-Flags,4,Bitfield,,Flags\n"
        "IREG_Entry2=0,Standard-Level,6,FLOAT,mm,\n"
        "[HREG]\nHReg_Num=1\n"
        "HREG_Entry0=0,Sip-Mode,5,ENUM,0,0,3,,Modes\n"
        "[HREG_ENUM:Modes]\nENUM_Entry1=Interface,1\nENUM_Entry0=Level, and more,0\n"
        "ENUM_Entry2=Reserved,2\nENUM_Entry3=Both,3\n"
        "[IREG_SBT:Standard-Status]\nSBT_Entry0=Failure,0\nSBT_Entry1=Warning,5\n"
        "[IREG_Bitfield:Flags]\nBitfield_Entry0=Hold,3\n"
        "[IREG_SBT:Flags]\nSBT_Entry0=Not this one,9\n";
    CDevRegFile f(Shared("vrn4A0.ini", text).c_str());
    std::vector<CDevRegTableEntry> items;

    const CRegisterInfo* mode = Get(f, kRegKindHolding, 5);
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(f.GetEnumTable(*mode, items));
    ASSERT_EQ(items.size(), 3u) << "Reserved is not offered";
    EXPECT_EQ(items[0].text, "Interface");  // file order, not key order
    EXPECT_EQ(items[1].text, "Level, and more");
    EXPECT_EQ(items[1].value, 0);
    EXPECT_EQ(items[2].value, 3);
    ASSERT_TRUE(f.GetEnumTable(*mode, items, true));
    EXPECT_EQ(items.size(), 4u);

    // A register without a bit-field section falls back to its SBT section.
    const CRegisterInfo* status = Get(f, kRegKindInput, 2);
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status->m_szSbtTable, "Standard-Status");
    ASSERT_TRUE(f.GetBitfieldTable(*status, items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].text, "Warning");
    EXPECT_EQ(items[1].value, 5);

    const CRegisterInfo* flags = Get(f, kRegKindInput, 4);
    ASSERT_NE(flags, nullptr);
    EXPECT_STREQ(flags->m_szBitfieldTable, "Flags");
    ASSERT_TRUE(f.GetBitfieldTable(*flags, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value, 3);

    EXPECT_FALSE(f.GetEnumTable(*Get(f, kRegKindInput, 6), items));
    EXPECT_FALSE(f.GetBitfieldTable(*mode, items));
}

TEST(DevRegFile, CompactFamilyFile) {
    CDevRegFileCompact f(Shared("vrn.ini",
                                "; lines before the holding part are passed over: 1=1,1,1,1\n"
                                "[HREG]\n12=3,1,0,8\n13=3,1,0\nnot an entry\n 14 = 1,2,3,4\n"
                                "15=2147483648,1,0,1\n"
                                "[IREG]\n4=5,0,1,9\n[IREG]\n6=1,1,1,1\n")
                             .c_str());
    const CRegisterInfo* r = Get(f, kRegKindHolding, 12);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_nFlags, 3);
    EXPECT_EQ(r->m_vt, 1);
    EXPECT_EQ(r->m_nSubTableKind, 0);
    EXPECT_EQ(r->m_nEntryIndex, 8);
    EXPECT_EQ(Get(f, kRegKindHolding, 13), nullptr);
    EXPECT_EQ(Get(f, kRegKindHolding, 14), nullptr) << "a blank before = does not match %d=";
    EXPECT_EQ(Get(f, kRegKindHolding, 15), nullptr) << "beyond 32 bits";
    ASSERT_NE(Get(f, kRegKindInput, 4), nullptr);
    EXPECT_EQ(Get(f, kRegKindInput, 6), nullptr) << "a second [IREG] ends reading";
    EXPECT_EQ(Get(f, kRegKindHolding, 1), nullptr) << "no implicit unit id in a family file";
}

TEST(DevRegFiles, SetFindsFilesByPathAndIgnoresCaseOnDisk) {
    Shared("VRN5A0.INI", "[IREG]\nIReg_Num=1\nIREG_Entry0=0,Sip-X,2,WORD,,\n");
    CDevRegFiles files;
    const CHLVString path = MakeDevRegFilePath("VRN", MakeVersion(5, 'A', 0));
    EXPECT_EQ(std::string(path), (hv::SharedDir() / "vrn5A0.ini").string());
    EXPECT_EQ(files.Lookup(path), nullptr);
    CDevRegFile* f = files.FindOrCreate(path, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(files.FindOrCreate(path, false), f);
    CHLVString upper(path);
    upper.MakeUpper();
    EXPECT_EQ(files.Lookup(upper), f) << "paths are kept in lower case";
    EXPECT_NE(Get(*f, kRegKindInput, 2), nullptr) << "found on disk as VRN5A0.INI";
    EXPECT_NE(dynamic_cast<CDevRegFileCompact*>(files.FindOrCreate("/x/vrn.ini", true)), nullptr);
    EXPECT_EQ(files.GetCount(), 2u);
}

// The description files the system installs: every entry loads and the registers the servers
// and drivers name are there.
TEST(DataFiles, InstalledDeviceDescriptionFilesLoadWhole) {
    hv::testing::StageRoot();
    for (const char* type : {"vrn", "bsk"}) {
        const CHLVString path = MakeDevRegFilePath(type, MakeVersion(2, 'A', 0));
        ASSERT_TRUE(std::filesystem::exists(static_cast<const char*>(path))) << path;
        CDevRegFile f(path);
        f.Load(0);
        char count[32];
        ReadIniString("IREG", "IReg_Num", "", count, sizeof count, path);
        EXPECT_EQ(f.GetInputMap().size(), size_t(atoi(count))) << type;
        ReadIniString("HREG", "HReg_Num", "", count, sizeof count, path);
        EXPECT_EQ(f.GetHoldingMap().size(), size_t(atoi(count))) << type;
        for (const auto* map : {&f.GetInputMap(), &f.GetHoldingMap()}) {
            for (const auto& [number, rec] : *map) {
                EXPECT_NE(rec->m_nDataType, 0) << type << " " << rec->m_szIdentifier;
                std::vector<CDevRegTableEntry> items;
                if (rec->m_nSubTableKind == kSubTableEnum) {
                    EXPECT_TRUE(f.GetEnumTable(*rec, items, true)) << rec->m_szIdentifier;
                }
                if (rec->m_nSubTableKind == kSubTableBitfield) {
                    EXPECT_TRUE(f.GetBitfieldTable(*rec, items)) << rec->m_szIdentifier;
                }
            }
        }
    }

    CDevRegFile vrn(MakeDevRegFilePath("vrn", MakeVersion(2, 'A', 0)));
    CRegisterInfo* r = nullptr;
    ASSERT_TRUE(vrn.GetRegister(kRegKindInput, 22, &r));
    EXPECT_STREQ(r->m_szIdentifier, "Echo-FirstAmplitude");
    EXPECT_EQ(r->m_vt, VT_R4);
    ASSERT_TRUE(vrn.GetRegister(kRegKindHolding, "AtcRawHeader-SignalLen", &r));
    for (LONG n : {50020, 65000, 65002, 65004})
        EXPECT_TRUE(vrn.GetRegister(kRegKindHolding, n, &r)) << n;
    EXPECT_TRUE(vrn.GetRegister(kRegKindInput, 1110, &r));

    CDevRegFile bsk(MakeDevRegFilePath("BSK", MakeVersion(2, 'A', 0)));
    ASSERT_TRUE(bsk.GetRegister(kRegKindInput, 1120, &r));
    EXPECT_EQ(r->m_vt, VT_I4);
    EXPECT_EQ(r->m_nDataType, kRegTypeDWORD);
    ASSERT_TRUE(bsk.GetRegister(kRegKindInput, 0, &r));
    EXPECT_FALSE(r->IsWordSwapped());
    EXPECT_STREQ(r->m_szGroup, "") << "bsk files carry no groups";
}

}  // namespace
