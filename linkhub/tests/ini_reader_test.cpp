// The device description lookups against the shipped description files, read through the
// real profilestore module.
#include "linkhub/ini_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "linkhub/linkhub_interfaces.h"
#include "platform/win/codepage.h"
#include "profilestore/errors.h"
#include "testing/root.h"

namespace {

using hv::linkhub::DeviceIniReader;

// Fields are counted from 1, and an empty field between two commas is still a field. A number
// below 1 or past the last field is an error, not an empty text.
TEST(EntryField, CountsCommaSeparatedFields) {
    struct Case {
        const char16_t* value;
        int n;
        HRESULT hr;
        // Null where the text is not compared: in the failing rows, and in the long row, whose
        // text is checked after the loop.
        const char* field;
    };
    // The head "0,Long-Entry,7," is 15 characters, so field 4 runs from offset 15 to 154 and field
    // 5 starts at 156. With only the first 150 characters considered, field 4 is cut short and
    // field 5 is never reached.
    const std::u16string longValue = u"0,Long-Entry,7," + std::u16string(140, u'x') + u",tail";
    const Case cases[] = {
        {u"0,Sip-TankHeight,8,FLOAT,20000,0,40000,mm,", 2, S_OK, "Sip-TankHeight"},
        {u"0,Sip-TankHeight,8,FLOAT,20000,0,40000,mm,", 8, S_OK, "mm"},
        {u"0,Sip-TankHeight,8,FLOAT,20000,0,40000,mm,", 1, S_OK, "0"},
        {u"1,,3", 2, S_OK, ""},                      // between two adjacent commas
        {u"1,2,", 3, E_SM_ITEM_NOT_FOUND, nullptr},  // would start at the very end
        {u"1,2", 5, E_SM_ITEM_NOT_FOUND, nullptr},
        {u"1,2", 2, S_OK, "2"},
        {u"", 1, E_SM_ITEM_NOT_FOUND, nullptr},
        {u"1,2", 0, E_SM_ITEM_NOT_FOUND, nullptr},
        {longValue.c_str(), 4, S_OK, nullptr},  // cut inside field 4
        {longValue.c_str(), 5, E_SM_ITEM_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        // A marker that no row expects as a result, so the check below can tell that a failing
        // call left the caller's string alone.
        std::string field = "untouched";
        EXPECT_EQ(DeviceIniReader::EntryField(c.value, c.n, &field), c.hr)
            << hv::FromUtf16(c.value) << " field " << c.n;
        if (c.field) {
            EXPECT_EQ(field, c.field) << hv::FromUtf16(c.value) << " field " << c.n;
        }
        if (FAILED(c.hr)) {
            EXPECT_EQ(field, "untouched");
        }
    }
    std::string cut;
    ASSERT_EQ(DeviceIniReader::EntryField(longValue, 4, &cut), S_OK);
    // 150 - 15 leaves 135 of the 140 x characters.
    EXPECT_EQ(cut.size(), 150u - std::string("0,Long-Entry,7,").size());
}

// Gives each test a staged root folder, the registered profilestore module and an initialized COM,
// with an empty reader on top. The tests load their own files.
class DescriptionFiles : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        // The reader is a member and is destroyed only after TearDown, so it has to let go of its
        // document here, while COM is still initialized.
        reader.Release();
        CoUninitialize();
    }
    static std::string Shared(const char* name) {
        return (hv::testing::Root() / "shared" / name).string();
    }
    DeviceIniReader reader;
};

// Looks up the same file by entry, by data type, by unit and by whole section. Section names are
// passed with their brackets.
TEST_F(DescriptionFiles, EntriesFieldsTypesAndUnitsOfTheVornFile) {
    ASSERT_EQ(reader.Load(Shared("vrn2A0.ini")), S_OK);

    std::u16string name, value;
    // The identifier is given in lower case, yet the name and value come back spelled as in the
    // file.
    ASSERT_EQ(reader.FindEntry(u"[HREG]", u"sip-tankheight", &name, &value), S_OK);
    EXPECT_EQ(name, u"HREG_Entry3");
    EXPECT_EQ(value, u"0,Sip-TankHeight,8,FLOAT,20000,0,40000,mm,");

    struct Case {
        const char16_t* section;
        const char16_t* id;
        HRESULT hr;
        // A null type or unit marks a row in which only the result code is checked.
        const char* type;
        const char* unit;
    };
    const Case cases[] = {
        {u"[HREG]", u"Sip-TankHeight", S_OK, "FLOAT", "mm"},
        {u"[HREG]", u"Modbus-UnitId", S_OK, "SWORD", ""},
        {u"[HREG]", u"HART-Message", S_OK, "PCKSTR24", ""},
        {u"[IREG]", u"Standard-Level", S_OK, "QBX2_LINT", "0.1 mm"},
        {u"[IREG]", u"STANDARD-TEMPERATURE", S_OK, "INT", "0.1 C"},
        {u"[HREG]", u"Standard-Level", E_SM_IDENTIFIER_NOT_FOUND, nullptr, nullptr},
        {u"[IREG]", u"No-Such-Register", E_SM_IDENTIFIER_NOT_FOUND, nullptr, nullptr},
        {u"[NOREG]", u"Sip-TankHeight", E_SM_TAG_NOT_FOUND, nullptr, nullptr},
    };
    // Type and unit lookups must fail alike: an unknown section gives E_SM_TAG_NOT_FOUND, a known
    // section without the identifier E_SM_IDENTIFIER_NOT_FOUND.
    for (const Case& c : cases) {
        std::string type, unit;
        EXPECT_EQ(reader.EntryDataType(c.section, c.id, &type), c.hr) << hv::FromUtf16(c.id);
        EXPECT_EQ(reader.EntryUnit(c.section, c.id, &unit), c.hr) << hv::FromUtf16(c.id);
        if (c.type) {
            EXPECT_EQ(type, c.type) << hv::FromUtf16(c.id);
        }
        if (c.unit) {
            EXPECT_EQ(unit, c.unit) << hv::FromUtf16(c.id);
        }
    }
    // A section that has no unit field answers success without a text.
    std::string unit = "x";
    EXPECT_EQ(reader.EntryUnit(u"[HREG_ENUM:Sip-Mode]", u"Level", &unit), S_OK);
    // The string held "x" before the call, so an empty one shows that success without a unit also
    // clears the output.
    EXPECT_EQ(unit, "");

    std::vector<std::u16string> names, values;
    ASSERT_EQ(reader.SectionEntries(u"[HREG_ENUM:Sip-Mode]", &names, &values), S_OK);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"ENUM_Entry0", u"ENUM_Entry1", u"ENUM_Entry2",
                                                  u"ENUM_Entry3"}));
    // Uses at() so that a list that is too short throws instead of reading past its end.
    EXPECT_EQ(values.at(3), u"Level and interface,3");
    EXPECT_EQ(reader.SectionEntries(u"[HREG_ENUM:Nothing]", &names, &values), E_SM_TAG_NOT_FOUND);
    EXPECT_EQ(names.size(), 4u);  // a failed call leaves the caller's lists
}

// The first entry whose name or identifier the text is, in file order and without regard
// to case; the lookups follow a file loaded in place of another of the same size.
TEST_F(DescriptionFiles, TheFirstEntryNamedOrIdentifiedWinsInEveryFileLoaded) {
    const std::string first = (hv::testing::Root() / "order-a.ini").string();
    const std::string second = (hv::testing::Root() / "order-b.ini").string();
    // The stream is a temporary that is closed at the end of this statement, so the whole text is
    // on disk before the first Load.
    std::ofstream(first) << "[HREG]\n"
                            "HREG_Entry0=0,Alpha,1,WORD,0,0,9,,\n"
                            "HREG_Entry1=0,HREG_Entry0,2,WORD,0,0,9,,\n"
                            "HREG_Entry2=0,Beta,3,WORD,0,0,9,,\n"
                            "HREG_Entry3=0,beta,4,WORD,0,0,9,,\n"
                            "HReg_Num=4\n";
    std::ofstream(second) << "[HREG]\n"
                             "HREG_Entry0=0,Beta,7,WORD,0,0,9,,\n"
                             "HREG_Entry1=0,Gamma,8,WORD,0,0,9,,\n"
                             "HREG_Entry2=0,Delta,9,WORD,0,0,9,,\n"
                             "HREG_Entry3=0,Alpha,10,WORD,0,0,9,,\n"
                             "HReg_Num=4\n";
    struct Case {
        const std::string* file;
        const char16_t* text;
        const char16_t* name;  // null: not found
    };
    // Row order matters: the rows go from the first file to the second and back, so an answer
    // remembered from the file loaded before would show. Beta, for example, is HREG_Entry2, then
    // HREG_Entry0, then HREG_Entry2 again.
    const Case cases[] = {
        {&first, u"alpha", u"HREG_Entry0"},
        {&first, u"HREG_ENTRY0", u"HREG_Entry0"},  // a name before a later identifier
        {&first, u"hreg_entry1", u"HREG_Entry1"},
        {&first, u"BETA", u"HREG_Entry2"},  // the first of two spellings
        {&first, u"Gamma", nullptr},
        {&second, u"Beta", u"HREG_Entry0"},
        {&second, u"alpha", u"HREG_Entry3"},
        {&second, u"Gamma", u"HREG_Entry1"},
        {&first, u"Beta", u"HREG_Entry2"},
    };
    const std::string* loaded = nullptr;
    for (const Case& c : cases) {
        // Compares addresses, not paths, and loads only when the file changes, so neighbouring
        // rows also run repeated lookups on one loaded document.
        if (loaded != c.file) {
            ASSERT_EQ(reader.Load(*c.file), S_OK);
        }
        loaded = c.file;
        std::u16string name;
        // The value is not wanted here; FindEntry takes null for an output the caller does not
        // need.
        const HRESULT hr = reader.FindEntry(u"[HREG]", c.text, &name, nullptr);
        if (c.name) {
            EXPECT_EQ(hr, S_OK) << hv::FromUtf16(c.text);
            EXPECT_EQ(name, c.name) << hv::FromUtf16(c.text);
        } else {
            EXPECT_EQ(hr, E_SM_IDENTIFIER_NOT_FOUND) << hv::FromUtf16(c.text);
        }
    }
}

// Kind 1 is a holding register and 0 an input register, matching the [HREG] and [IREG] sections
// used above. Unlike FindEntry, part of an identifier is enough, and a miss is reported as
// E_SM_TAG_NOT_FOUND.
TEST_F(DescriptionFiles, RegisterKindIsASubstringTestHoldingFirst) {
    struct Case {
        const char* file;
        const char16_t* id;
        HRESULT hr;
        LONG kind;
    };
    const Case cases[] = {
        {"vrn2A0.ini", u"Sip-TankHeight", S_OK, 1},
        {"vrn2A0.ini", u"standard-level", S_OK, 0},
        {"vrn2A0.ini", u"Point1", S_OK, 1},         // only part of AtcRawData-Point1
        {"vrn2A0.ini", u"Standard-Dist", S_OK, 0},  // part of the input Standard-Distance
        {"vrn2A0.ini", u"Nowhere", E_SM_TAG_NOT_FOUND, -1},
        // The other family's file keeps its input section in front of the holding one.
        {"bsk2A0.ini", u"Gauge-Damping", S_OK, 1},
        {"bsk2A0.ini", u"Gauge-Level16", S_OK, 0},
        {"bsk2A0.ini", u"Modbus-Address", S_OK, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(reader.Load(Shared(c.file)), S_OK) << c.file;
        // Neither of the two kinds, so the Nowhere row also proves that a failed call does not
        // write its output.
        LONG kind = -1;
        EXPECT_EQ(reader.RegisterKind(c.id, &kind), c.hr) << hv::FromUtf16(c.id);
        EXPECT_EQ(kind, c.kind) << hv::FromUtf16(c.id);
    }
}

// Follows one reader through its states: loaded, loaded again, saved and released.
TEST_F(DescriptionFiles, LoadReplacesReleaseEmptiesAndSaveWritesWhatWasRead) {
    ASSERT_EQ(reader.Load(Shared("vrn2A0.ini")), S_OK);
    ASSERT_EQ(reader.Load(Shared("bsk2A0.ini")), S_OK);
    // The second file replaced the first.
    std::u16string value;
    EXPECT_EQ(reader.FindEntry(u"[HREG]", u"Sip-TankHeight", nullptr, &value),
              E_SM_IDENTIFIER_NOT_FOUND);
    // This value stays in hand as the reference for the saved copy below.
    ASSERT_EQ(reader.FindEntry(u"[HREG]", u"Gauge-Span", nullptr, &value), S_OK);

    const std::string copy = (hv::testing::Root() / "copy.ini").string();
    ASSERT_EQ(reader.Save(copy), S_OK);
    // A second reader has to parse the copy from disk, so the comparison cannot be met by what the
    // first one still holds.
    DeviceIniReader again;
    ASSERT_EQ(again.Load(copy), S_OK);
    std::u16string copied;
    ASSERT_EQ(again.FindEntry(u"[HREG]", u"Gauge-Span", nullptr, &copied), S_OK);
    EXPECT_EQ(copied, value);

    // From here on, even Gauge-Span, found a moment ago, gives E_SM_INIDOC_NOT_FOUND: having no
    // document is reported ahead of any missing section or identifier.
    EXPECT_EQ(reader.Release(), S_OK);
    std::string type;
    LONG kind = 0;
    std::vector<std::u16string> names, values;
    EXPECT_EQ(reader.FindEntry(u"[HREG]", u"Gauge-Span", nullptr, &value), E_SM_INIDOC_NOT_FOUND);
    EXPECT_EQ(reader.EntryDataType(u"[HREG]", u"Gauge-Span", &type), E_SM_INIDOC_NOT_FOUND);
    EXPECT_EQ(reader.SectionEntries(u"[HREG]", &names, &values), E_SM_INIDOC_NOT_FOUND);
    EXPECT_EQ(reader.RegisterKind(u"Gauge-Span", &kind), E_SM_INIDOC_NOT_FOUND);
    EXPECT_EQ(reader.Save(copy), E_SM_INIDOC_NOT_FOUND);

    // A file that is not there: the library's own code.
    EXPECT_EQ(reader.Load(Shared("nothere2A0.ini")), E_LINI_FILE_ERROR);
}

}  // namespace
