// The device database blocks and fields of the block-based families.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "servers/drivers/tests/driver_test_support.h"

namespace hv::drivers::testing {
namespace {

using BlockTest = DriverTest;

// Short names keep the case tables below narrow enough to read as rows.
constexpr HRESULT OK = S_OK;
constexpr HRESULT INV = E_INVALIDARG;
constexpr LONG RO = kAccessRead, RW = kAccessReadWrite;

std::string Text(const VARIANT& x) {
    // Returns a marker instead of following a pointer that is not a string, so a wrong type shows
    // up as a failed comparison and not as a crash.
    if (x.vt != VT_BSTR || !x.bstrVal) return "<not text>";
    std::string s;
    for (const OLECHAR* p = x.bstrVal; *p; ++p) s += static_cast<char>(*p);
    return s;
}

// A field's entry in a block's list: its code, type and access, or the call's error.
struct FieldCase {
    // The position comes first, in the export's argument order. In rows that expect an error the
    // last three values are fillers and are not compared.
    LONG position, block;
    HRESULT hr;
    LONG code, vt, access;
};

void ExpectFields(CDeviceInfo& m, std::span<const FieldCase> cases) {
    for (const auto& c : cases) {
        // Names the row in a failure message, as one loop runs all the cases.
        SCOPED_TRACE("position " + std::to_string(c.position) + " block " +
                     std::to_string(c.block));
        BlockFieldEntry e{};
        EXPECT_EQ(m.m_pfnGetDbBlockFieldEntry(c.position, c.block, &e), c.hr);
        if (c.hr != OK) continue;
        EXPECT_EQ(e.fieldCode, c.code);
        EXPECT_EQ(e.vt, c.vt);
        EXPECT_EQ(e.access, c.access);
    }
}

// A field's initial value (a number or a text), quality and flag, or the call's error.
struct InitCase {
    // When text is null, value is compared, unless the expected type is VT_EMPTY, in which case
    // neither is. Type, quality and flag are compared for failing calls too.
    LONG block, code;
    HRESULT hr;
    VARTYPE vt;
    double value;      // numbers
    const char* text;  // texts
    WORD quality;
    LONG flag;
};

void ExpectInitialValues(CDeviceInfo& m, std::span<const InitCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + " code " + std::to_string(c.code));
        VARIANT v = Make(VT_I4, 77);  // an out value: whatever it held is replaced
        // 99 is not an expected result in any row, so an output the call forgets to write is
        // noticed, also when the call fails.
        WORD q = 99;
        LONG flag = 99;
        EXPECT_EQ(m.m_pfnInitDbBlockField(c.block, c.code, &v, &q, &flag), c.hr);
        EXPECT_EQ(v.vt, c.vt);
        if (c.text) {
            EXPECT_EQ(Text(v), c.text);
        } else if (c.vt != VT_EMPTY) {
            EXPECT_EQ(Num(v), c.value);
        }
        EXPECT_EQ(q, c.quality);
        EXPECT_EQ(flag, c.flag);
        // Frees the string that a text field hands over to the caller.
        VariantClear(&v);
    }
}

// ---- Brask and Ysolde ----

TEST_F(BlockTest, BraskBlockNames) {
    // The TT entries count from index 16, so "TT[3]" is 19. The rows also fix the edges: an empty
    // index means 0, a missing closing bracket is accepted, 6 and -1 are out of range, and names
    // are case-sensitive, so "tp" is unknown. Error rows expect index to keep its preset -1.
    const struct {
        const char* name;
        HRESULT hr;
        LONG index;
    } cases[] = {
        {"ID", OK, 0},
        {"ALARM", OK, 1},
        {"TP", OK, 2},
        {"DS", OK, 3},
        {"GT", OK, 4},
        {"WI", OK, 5},
        {"ZUV", OK, 6},
        {"PM", OK, 7},
        {"LL32", OK, 8},
        {"LL16", OK, 9},
        {"STS", OK, 10},
        {"LR", OK, 11},
        {"ULL", OK, 12},
        {"AT", OK, 13},
        {"SS", OK, 14},
        {"WI_STS", OK, 15},
        {"TT[0]", OK, 16},
        {"TT[3]", OK, 19},
        {"TT[5]", OK, 21},
        {"WI_ACKSTS", OK, 22},
        {"TT[]", OK, 16},
        {"TT[2", OK, 18},
        {"TT[6]", DRV_E_TT_INDEX, -1},
        {"TT[-1]", DRV_E_TT_INDEX, -1},
        {"TT[", DRV_E_TT_INDEX, -1},
        {"TT", INV, -1},
        {"TTX", INV, -1},
        {"tp", DRV_E_NO_BLOCK, -1},
        {"ID ", DRV_E_NO_BLOCK, -1},
        {"", DRV_E_NO_BLOCK, -1},
        {"LL", DRV_E_NO_BLOCK, -1},
    };
    // Both families must give the same names and indexes, so one table serves for the two.
    for (const char* family : {"bsk", "ysl"}) {
        CDeviceInfo& m = Load(family);
        for (const auto& c : cases) {
            LONG index = -1;
            EXPECT_EQ(m.m_pfnDecodeBlockName(c.name, &index), c.hr) << family << " " << c.name;
            EXPECT_EQ(index, c.index) << family << " " << c.name;
        }
        LONG index;
        EXPECT_EQ(m.m_pfnDecodeBlockName(nullptr, &index), INV);
        EXPECT_EQ(m.m_pfnDecodeBlockName("ID", nullptr), INV);

        // Every name the module gives reads back as its index.
        for (LONG i = 0; i < 23; ++i) {
            char name[16] = {};
            ASSERT_EQ(m.m_pfnGetDbBlockEntry(i, name, nullptr), OK) << i;
            EXPECT_EQ(m.m_pfnDecodeBlockName(name, &index), OK) << name;
            EXPECT_EQ(index, i) << name;
        }
        LONG longest = 0;
        // Index 30 is out of range, yet the length must still arrive, because it is written before
        // the index is checked. 10 is "WI_ACKSTS", nine characters, plus the terminator.
        EXPECT_EQ(m.m_pfnGetDbBlockEntry(30, nullptr, &longest), INV);
        EXPECT_EQ(longest, 10);
        longest = 0;
        EXPECT_EQ(m.m_pfnGetDbBlockEntry(0, nullptr, &longest), OK);
        EXPECT_EQ(longest, 10);
        char name[16] = {};
        // 23 is the first index past the end, and -1 is the one just before the start.
        EXPECT_EQ(m.m_pfnGetDbBlockEntry(23, name, &longest), INV);
        EXPECT_EQ(m.m_pfnGetDbBlockEntry(-1, name, &longest), INV);
    }
}

TEST_F(BlockTest, BraskFieldLists) {
    // The first row reads: position 2 of block 10 is code 16 with type VT_UI4. The same position
    // in blocks 9 and 16 has VT_I2 and VT_R4, as the value type belongs to the block. A position
    // past the end gives INV in most of these rows but DRV_E_NO_FIELD for block 15, and an unknown
    // block gives DRV_E_NO_BLOCK.
    const FieldCase cases[] = {
        {2, 10, OK, 16, VT_UI4, RO},
        {13, 8, OK, 24, VT_I4, RW},
        {8, 9, INV, 0, 0, 0},
        {0, 0, OK, 17, VT_BSTR, RO},
        {2, 0, OK, 11, VT_BOOL, RW},
        {3, 0, INV, 0, 0, 0},
        {1, 3, OK, 6, VT_BOOL, RW},
        {1, 7, OK, 17, VT_BSTR, RW},
        {7, 15, OK, 26, VT_BSTR, RW},
        {8, 15, DRV_E_NO_FIELD, 0, 0, 0},
        {1, 22, OK, 6, VT_BOOL, RW},
        {2, 22, INV, 0, 0, 0},
        {2, 9, OK, 16, VT_I2, RO},
        {2, 16, OK, 16, VT_R4, RO},
        {9, 21, OK, 5, VT_BOOL, RO},
        {10, 21, INV, 0, 0, 0},
        {12, 13, OK, 65, VT_DATE, RW},
        {13, 13, INV, 0, 0, 0},
        {-1, 8, INV, 0, 0, 0},
        {0, 23, DRV_E_NO_BLOCK, 0, 0, 0},
        {0, -1, DRV_E_NO_BLOCK, 0, 0, 0},
    };
    CDeviceInfo& m = Load("bsk");
    ExpectFields(m, cases);
    EXPECT_EQ(m.m_pfnGetDbBlockFieldEntry(0, 0, nullptr), INV);
}

// Ties the two exports together: what the field list announces as a type, the start value must
// have. A field added to a list without a start rule fails here.
TEST_F(BlockTest, BraskEveryListedFieldHasAnInitialValueOfItsType) {
    for (const char* family : {"bsk", "ysl"}) {
        CDeviceInfo& m = Load(family);
        for (LONG block = 0; block < 23; ++block) {
            BlockFieldEntry e{};
            // The list has no count to ask for, so the loop goes on until a position is refused.
            for (LONG pos = 0; m.m_pfnGetDbBlockFieldEntry(pos, block, &e) == OK; ++pos) {
                // Left uninitialised on purpose of the contract: the call may only write to it,
                // and clearing it first would read a random type.
                VARIANT v;
                WORD q = 0;
                // -1 is neither of the two allowed flags, so a flag that was not written fails the
                // check below.
                LONG flag = -1;
                EXPECT_EQ(m.m_pfnInitDbBlockField(block, e.fieldCode, &v, &q, &flag), OK)
                    << family << " block " << block << " code " << e.fieldCode;
                EXPECT_EQ(v.vt, e.vt) << family << " block " << block << " code " << e.fieldCode;
                EXPECT_TRUE(flag == 0 || flag == 1);
                VariantClear(&v);
            }
        }
    }
}

TEST_F(BlockTest, BraskInitialValues) {
    // Columns are block, code, result, type, number, text, quality and flag; 192 is good quality
    // and 0 is bad. Block 2 with code 16 is refused and shows the cleared outputs, while block 0
    // with code 99 succeeds with an empty value. Code 80 is in the shared field table but has no
    // start row for block 8, so it is refused.
    const InitCase cases[] = {
        {13, 5, OK, VT_BOOL, 0, nullptr, 192, 0},
        {12, 5, OK, VT_BOOL, 0, nullptr, 0, 0},
        {14, 12, OK, VT_I4, 1007, nullptr, 192, 1},
        {2, 17, OK, VT_BSTR, 0, "YSL", 192, 0},
        {2, 16, DRV_E_NO_FIELD, VT_EMPTY, 0, nullptr, 0, 0},
        {0, 11, OK, VT_BOOL, 0, nullptr, 192, 0},
        {0, 17, OK, VT_BSTR, 0, "", 192, 1},
        {0, 30, OK, VT_I4, 0, nullptr, 192, 0},
        {0, 99, OK, VT_EMPTY, 0, nullptr, 192, 0},
        {1, 17, OK, VT_BSTR, 0, "", 192, 0},
        {3, 6, OK, VT_BOOL, 1, nullptr, 192, 1},
        {3, 17, OK, VT_BSTR, 0, "", 192, 1},
        {3, 5, DRV_E_NO_FIELD, VT_EMPTY, 0, nullptr, 0, 0},
        {4, 16, OK, VT_I4, 1000, nullptr, 192, 1},
        {5, 16, OK, VT_BOOL, 0, nullptr, 192, 1},
        {6, 17, OK, VT_BSTR, 0, "", 192, 1},
        {7, 16, OK, VT_I4, 1, nullptr, 192, 1},
        {7, 17, OK, VT_BSTR, 0, "", 192, 1},
        {15, 6, OK, VT_BOOL, 1, nullptr, 192, 1},
        {15, 10, OK, VT_BOOL, 0, nullptr, 0, 0},
        {15, 11, OK, VT_BOOL, 0, nullptr, 192, 0},
        {15, 12, OK, VT_I4, 1001, nullptr, 192, 1},
        {15, 16, OK, VT_UI4, 0, nullptr, 0, 0},
        {15, 26, OK, VT_BSTR, 0, "", 192, 1},
        {15, 30, OK, VT_I4, 9, nullptr, 192, 0},
        {15, 5, DRV_E_NO_FIELD, VT_EMPTY, 0, nullptr, 0, 0},
        {22, 16, OK, VT_UI4, 0, nullptr, 192, 0},
        {22, 6, OK, VT_BOOL, 0, nullptr, 192, 1},
        // Generic blocks.
        {8, 12, OK, VT_I4, 1, nullptr, 192, 1},
        {9, 12, OK, VT_I4, 2, nullptr, 192, 1},
        {10, 12, OK, VT_I4, 1001, nullptr, 192, 1},
        {11, 12, OK, VT_I4, 10, nullptr, 192, 1},
        {12, 12, OK, VT_I4, 2, nullptr, 192, 1},
        {13, 12, OK, VT_I4, 20, nullptr, 192, 1},
        {16, 12, OK, VT_I4, 20, nullptr, 192, 1},
        {21, 12, OK, VT_I4, 20, nullptr, 192, 1},
        {8, 16, OK, VT_R4, 0, nullptr, 0, 0},
        {9, 16, OK, VT_I2, 0, nullptr, 0, 0},
        {10, 16, OK, VT_UI4, 0, nullptr, 0, 0},
        {14, 6, OK, VT_BOOL, 1, nullptr, 192, 1},
        {8, 6, OK, VT_BOOL, 0, nullptr, 192, 1},
        {8, 11, OK, VT_BOOL, 0, nullptr, 192, 0},
        {8, 17, OK, VT_BSTR, 0, "", 0, 0},
        {8, 19, OK, VT_BSTR, 0, "", 192, 1},
        {8, 24, OK, VT_I4, 20000, nullptr, 192, 1},
        {8, 30, OK, VT_I4, 9, nullptr, 192, 0},
        {9, 31, OK, VT_BSTR, 0, "Closed", 192, 1},
        {9, 32, OK, VT_BSTR, 0, "Opened", 192, 1},
        {8, 65, OK, VT_DATE, 0, nullptr, 192, 1},
        {17, 2, OK, VT_BOOL, 0, nullptr, 0, 0},
        {8, 80, DRV_E_NO_FIELD, VT_EMPTY, 0, nullptr, 0, 0},
        {8, 7, DRV_E_NO_FIELD, VT_EMPTY, 0, nullptr, 0, 0},
        {23, 16, DRV_E_NO_BLOCK, VT_EMPTY, 0, nullptr, 0, 0},
    };
    // The table holds for both families as it stands, including the text "YSL" of block 2.
    for (const char* family : {"bsk", "ysl"}) {
        SCOPED_TRACE(family);
        CDeviceInfo& m = Load(family);
        ExpectInitialValues(m, cases);
        VARIANT v;
        WORD q;
        LONG flag;
        // The pointers are checked before anything is written, so the uninitialised variables are
        // not read in these three calls.
        EXPECT_EQ(m.m_pfnInitDbBlockField(0, 17, nullptr, &q, &flag), INV);
        EXPECT_EQ(m.m_pfnInitDbBlockField(0, 17, &v, nullptr, &flag), INV);
        EXPECT_EQ(m.m_pfnInitDbBlockField(0, 17, &v, &q, nullptr), INV);
    }
}

TEST_F(BlockTest, BraskDeviceTags) {
    // The tags start with a dot, which the tag parser skips as an empty word. Protocol 0 rows name
    // one number and most protocol 3 rows two: ".cmd3.1.2" parses to number 1 and sub-number 2.
    // Fields without a source on the device expect INV and an empty text.
    const struct {
        LONG protocol, block, code;
        HRESULT hr;
        const char* tag;
    } cases[] = {
        {0, 8, 16, OK, ".inp.0"},       {0, 8, 3, OK, ".inp.2"},
        {0, 9, 16, OK, ".inp.4"},       {0, 10, 10, OK, ".inp.2"},
        {0, 11, 16, OK, ".inp.3"},      {0, 12, 16, OK, ".inp.5"},
        {0, 13, 16, OK, ".inp.28"},     {0, 13, 2, OK, ".inp.26"},
        {0, 13, 10, OK, ".inp.27"},     {0, 16, 16, OK, ".inp.24"},
        {0, 18, 16, OK, ".inp.22"},     {0, 21, 16, OK, ".inp.19"},
        {0, 17, 5, OK, ".inp.26"},      {0, 17, 9, OK, ".inp.25"},
        {0, 17, 10, OK, ".inp.27"},     {0, 9, 2, INV, ""},
        {0, 14, 16, INV, ""},           {0, 0, 17, INV, ""},
        {3, 8, 16, OK, ".cmd3.1.2"},    {3, 8, 12, OK, ".cmd3.1.3"},
        {3, 8, 2, OK, ".cmd3.1.6"},     {3, 9, 2, INV, ""},
        {3, 10, 16, OK, ".cmd48.11.4"}, {3, 10, 12, INV, ""},
        {3, 11, 16, OK, ".cmd3.3.2"},   {3, 12, 12, OK, ".cmd3.2.3"},
        {3, 13, 3, OK, ".cmd3.2.2"},    {3, 14, 16, OK, ".cmd3.4.2"},
        {3, 19, 9, OK, ".cmd3.4.2"},    {3, 19, 10, OK, ".cmd3.1.6"},
        {3, 22, 16, OK, ".ids.0"},      {3, 22, 6, INV, ""},
        {3, 15, 16, INV, ""},
    };
    CDeviceInfo& m = Load("bsk");
    for (const auto& c : cases) {
        BlockFieldRef ref{c.protocol, c.block, c.code};
        // Twelve characters are just enough: ".cmd48.11.4" has eleven and needs its terminator.
        char tag[12] = {};
        EXPECT_EQ(m.m_pfnGetDeviceTag(&ref, tag), c.hr) << c.protocol << " " << c.block;
        EXPECT_STREQ(tag, c.tag) << c.protocol << " " << c.block << " " << c.code;
    }
    // The same block and code have a tag on protocol 0, but on protocol 4 the call succeeds
    // without writing, so the buffer must keep its text.
    BlockFieldRef fieldbus{4, 18, 16};
    char tag[12] = "untouched";
    EXPECT_EQ(m.m_pfnGetDeviceTag(&fieldbus, tag), OK);
    EXPECT_STREQ(tag, "untouched");
    EXPECT_EQ(m.m_pfnGetDeviceTag(nullptr, tag), INV);
    EXPECT_EQ(m.m_pfnGetDeviceTag(&fieldbus, nullptr), INV);
}

TEST_F(BlockTest, BraskDeviceTagsReadWhatTheirFieldsDecode) {
    // Every tag a field names is an item of the family, and its raw type is the one the
    // field's decoding takes.
    RemoveProgramFile("bsk.ini");
    // Loaded after the family file is removed, so that the types come from the built-in rules and
    // not from an installed file.
    CDeviceInfo& m = Load("bsk");
    int tags = 0;
    for (LONG protocol : {0L, 3L}) {
        for (LONG block = 0; block < 23; ++block) {
            BlockFieldEntry e{};
            for (LONG pos = 0; m.m_pfnGetDbBlockFieldEntry(pos, block, &e) == OK; ++pos) {
                BlockFieldRef ref{protocol, block, e.fieldCode};
                char tag[12] = {};
                // Fields without a tag are expected and are passed over; they are not failures.
                if (m.m_pfnGetDeviceTag(&ref, tag) != OK) continue;
                ++tags;
                SCOPED_TRACE(std::to_string(protocol) + " " + std::to_string(block) + " " + tag);
                DataSourceDef d = FreshDef();
                // An ASSERT, because the type read from the definition below has no meaning if the
                // tag was refused.
                ASSERT_EQ(Def(m, protocol, tag, d), OK);
                // A zero in the very type the tag's item delivers; the number does not matter,
                // since the test is about the type.
                VARIANT v = Make(d.vt, 0);
                WORD q = kQualityGood;
                FieldDecodeTarget target{{0, 0}, e.vt};
                // Only a type mismatch counts as a failure here; the decoded values are covered by
                // the decode tables.
                EXPECT_NE(m.m_pfnDecodeField(&ref, &v, &q, &target), DRV_E_BADTYPE);
                VariantClear(&v);
            }
        }
    }
    // Guards against an empty run: if no field produced a tag, the loops above would pass without
    // checking anything.
    EXPECT_GT(tags, 40);
}

// The first seven columns are the input: the field, the raw value with its type and quality, and
// the requested type. The rest is what the call must return and leave behind. Where a call fails,
// the expected value is the raw one, unchanged.
struct DecodeCase {
    LONG protocol, block, code;
    VARTYPE rawType;
    double raw;
    WORD quality;
    VARTYPE requested;
    HRESULT hr;
    VARTYPE vt;
    double value;
    WORD outQuality;
};

void RunDecodeCases(CDeviceInfo& m, const DecodeCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": block " + std::to_string(c.block) + " code " +
                     std::to_string(c.code));
        BlockFieldRef ref{c.protocol, c.block, c.code};
        VARIANT v = Make(c.rawType, c.raw);
        WORD q = c.quality;
        FieldDecodeTarget target{{0, 0}, c.requested};
        EXPECT_EQ(m.m_pfnDecodeField(&ref, &v, &q, &target), c.hr);
        EXPECT_EQ(v.vt, c.vt);
        // A decimal such as 1.235 has no exact binary form, and its float and double versions
        // differ. The expected number is narrowed first so that both sides are rounded alike.
        if (c.vt == VT_R4) {
            EXPECT_EQ(v.fltVal, static_cast<FLOAT>(c.value));
        } else {
            EXPECT_EQ(Num(v), c.value);
        }
        EXPECT_EQ(q, c.outQuality);
    }
}

// Block 8 rounds whole numbers to tens with halves away from zero: 1235 gives 1240, 1234 gives
// 1230 and -1235 gives -1240. Floats keep three decimals, so 1.23456 gives 1.235. Rounding needs
// good quality: with 24 or 16 the number stays 1235 and only the quality is changed, to 20 or 36.
TEST_F(BlockTest, BraskDecodeModbusFields) {
    // The smallest 16-bit value marks a missing reading only when the raw type is VT_I2, and the
    // quality then drops to 0. As a VT_I4 it is an ordinary number and is rounded to -32770.
    // Blocks 10 and 12 read 16 bits as unsigned, so -1 becomes 65535 and -2 becomes 65534.
    constexpr double NI16 = -32768;
    // clang-format off
    const DecodeCase cases[] = {
        // Value fields: the device's "no value" marks, rounding, the requested type.
        {0, 8, 16, VT_I4, -32768, 192, VT_I4, OK, VT_I4, -32770, 192},
        {0, 8, 16, VT_I2, NI16, 192, VT_R4, OK, VT_R4, NI16, 0},
        {0, 8, 16, VT_I4, -2147483648.0, 192, VT_I4, OK, VT_I4, -2147483648.0, 0},
        {0, 8, 16, VT_I4, 1235, 192, VT_I4, OK, VT_I4, 1240, 192},
        {0, 8, 16, VT_I4, 1234, 192, VT_I4, OK, VT_I4, 1230, 192},
        {0, 8, 16, VT_I4, -1235, 192, VT_I4, OK, VT_I4, -1240, 192},
        {0, 8, 16, VT_I4, 1235, 24, VT_I4, OK, VT_I4, 1235, 20},
        {0, 8, 16, VT_I4, 1235, 16, VT_I4, OK, VT_I4, 1235, 36},
        {0, 8, 16, VT_R4, 1.23456, 192, VT_R4, OK, VT_R4, 1.235, 192},
        {0, 8, 16, VT_R4, -1.23456, 192, VT_R4, OK, VT_R4, -1.235, 192},
        {0, 8, 16, VT_R4, 1e30, 192, VT_R4, OK, VT_R4, 1e30, 192},
        {0, 8, 16, VT_I4, 100000, 192, VT_I2, DISP_E_OVERFLOW, VT_I4, 100000, 192},
        {0, 9, 16, VT_I2, 500, 16, VT_I4, OK, VT_I4, 500, 36},
        {0, 11, 16, VT_R4, -FLT_MAX, 192, VT_R4, OK, VT_R4, -FLT_MAX, 0},
        {0, 10, 16, VT_I2, -1, 192, VT_UI4, OK, VT_UI4, 65535, 192},
        {0, 10, 16, VT_I2, -1, 0, VT_I2, OK, VT_I2, -1, 0},
        {0, 12, 16, VT_I2, -2, 192, VT_I4, OK, VT_I4, 65534, 192},
        {0, 12, 16, VT_I2, NI16, 192, VT_I2, OK, VT_I2, NI16, 0},
        {0, 13, 16, VT_R4, -FLT_MAX, 192, VT_R4, OK, VT_R4, -FLT_MAX, 0},
        {0, 18, 16, VT_R8, -DBL_MAX, 192, VT_R8, OK, VT_R8, -DBL_MAX, 0},
        {0, 18, 16, VT_R4, 21.5, 192, VT_R8, OK, VT_R8, 21.5, 192},
        // Status bits.
        {0, 8, 2, VT_I2, 0x1000, 192, 0, OK, VT_BOOL, 1, 192},
        {0, 8, 3, VT_I2, 0x2000, 192, 0, OK, VT_BOOL, 1, 192},
        {0, 8, 3, VT_I2, 0x1000, 192, 0, OK, VT_BOOL, 0, 192},
        {0, 8, 10, VT_I2, 0, 192, 0, OK, VT_BOOL, 1, 192},
        {0, 8, 10, VT_I2, NI16, 192, 0, OK, VT_BOOL, 0, 192},
        {0, 10, 10, VT_I2, 0, 192, 0, OK, VT_BOOL, 0, 192},
        {0, 8, 10, VT_I4, 0, 192, 0, DRV_E_BADTYPE, VT_I4, 0, 192},
        {0, 13, 2, VT_I2, NI16, 192, 0, OK, VT_BOOL, 1, 192},
        {0, 13, 3, VT_I2, 0x4000, 192, 0, OK, VT_BOOL, 1, 192},
        {0, 13, 10, VT_I2, 0x4000, 192, 0, OK, VT_BOOL, 0, 192},
        {0, 20, 9, VT_I2, 0x0010, 192, 0, OK, VT_BOOL, 1, 192},
        {0, 20, 5, VT_I2, 0x0008, 192, 0, OK, VT_BOOL, 0, 192},
        {0, 16, 10, VT_I2, 0x0001, 192, 0, OK, VT_BOOL, 1, 192},
        {0, 16, 9, VT_UI2, 1, 192, 0, DRV_E_BADTYPE, VT_UI2, 1, 192},
        // Fields without a rule, and blocks without Modbus fields.
        {0, 8, 12, VT_I2, 7, 192, 0, OK, VT_I2, 7, 192},
        {0, 14, 16, VT_R4, 1, 192, VT_R4, INV, VT_R4, 1, 192},
        {0, 0, 17, VT_I2, 1, 192, 0, INV, VT_I2, 1, 192},
        // Other protocols are left alone.
        {4, 8, 16, VT_I4, 1235, 192, VT_I4, OK, VT_I4, 1235, 192},
    };
    // clang-format on
    for (const char* family : {"bsk", "ysl"}) {
        SCOPED_TRACE(family);
        // The rows fix which bit each status field tests: on block 8, 0x1000 sets code 2 and
        // 0x2000 sets code 3. Code 10 there is inverted, as raw 0 gives 1 and the top bit gives 0.
        // A status word must be VT_I2; VT_I4 and VT_UI2 are refused.
        RunDecodeCases(Load(family), cases, std::size(cases));
    }
    // The value fields need the requested type; the status fields do not.
    CDeviceInfo& m = Load("bsk");
    BlockFieldRef value{0, 8, 16}, status{0, 8, 2};
    VARIANT v = Make(VT_I4, 1235);
    WORD q = 192;
    EXPECT_EQ(m.m_pfnDecodeField(&value, &v, &q, nullptr), INV);
    // The refused call must not have rounded the number: it would be 1240 by then.
    EXPECT_EQ(Num(v), 1235);
    // Can be overwritten without VariantClear, since a VT_I4 owns no memory.
    v = Make(VT_I2, 0x1000);
    EXPECT_EQ(m.m_pfnDecodeField(&status, &v, &q, nullptr), OK);
    // Field reference, value and quality are each required, even where the target is not.
    EXPECT_EQ(m.m_pfnDecodeField(nullptr, &v, &q, nullptr), INV);
    EXPECT_EQ(m.m_pfnDecodeField(&status, nullptr, &q, nullptr), INV);
    EXPECT_EQ(m.m_pfnDecodeField(&status, &v, nullptr, nullptr), INV);
}

// Over HART the value fields work without a requested type, so that column is 0. Block 8 still
// rounds to three decimals, but block 9 returns 1.23456 unchanged. Status words must be VT_UI2
// here, the reverse of Modbus, and VT_I2 gives DRV_E_BADTYPE.
TEST_F(BlockTest, BraskDecodeHartFields) {
    // Kept out of the table, because NaN is not equal to itself and the table's comparison would
    // fail on a correct result.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    const DecodeCase cases[] = {
        {3, 8, 16, VT_R4, 1.23456, 192, 0, OK, VT_R4, 1.235, 192},
        {3, 9, 16, VT_R4, 1.23456, 192, 0, OK, VT_R4, 1.23456, 192},
        {3, 8, 16, VT_R4, 2.0, 24, 0, OK, VT_R4, 2.0, 20},
        {3, 13, 16, VT_R4, -FLT_MAX, 192, 0, OK, VT_R4, -FLT_MAX, 0},
        {3, 10, 16, VT_UI4, double(0x8A800000u), 192, 0, OK, VT_UI4, 0x808A, 192},
        {3, 10, 16, VT_UI4, double(0x01230000u), 192, 0, OK, VT_UI4, 0x0000, 192},
        {3, 10, 10, VT_UI2, 5, 192, 0, OK, VT_UI2, 0, 192},
        {3, 8, 10, VT_UI2, 0x01, 192, 0, OK, VT_BOOL, 1, 192},
        {3, 8, 10, VT_UI2, 0x20, 192, 0, OK, VT_BOOL, 1, 192},
        {3, 8, 10, VT_UI2, 0x5E, 192, 0, OK, VT_BOOL, 0, 192},
        {3, 8, 10, VT_I2, 1, 192, 0, DRV_E_BADTYPE, VT_I2, 1, 192},
        {3, 8, 2, VT_UI2, 0xFFFF, 192, 0, OK, VT_BOOL, 0, 192},
        {3, 14, 3, VT_UI2, 0xFFFF, 192, 0, OK, VT_BOOL, 0, 192},
        {3, 17, 5, VT_R4, 3, 192, 0, OK, VT_BOOL, 0, 192},
        {3, 17, 2, VT_UI2, 7, 192, 0, OK, VT_UI2, 7, 192},
        {3, 8, 12, VT_UI2, 45, 192, 0, OK, VT_I4, 100, 192},
        {3, 8, 12, VT_UI2, 0, 192, 0, OK, VT_I4, 1005, 192},
        {3, 21, 12, VT_UI2, 247, 192, 0, OK, VT_I4, 111, 192},
        {3, 12, 12, VT_UI2, 250, 192, 0, OK, VT_I4, 1005, 192},
        {3, 8, 12, VT_I2, 45, 192, 0, DRV_E_BADTYPE, VT_I2, 45, 192},
        {3, 22, 16, VT_UI4, 1, 192, 0, INV, VT_UI4, 1, 192},
    };
    // clang-format on
    for (const char* family : {"bsk", "ysl"}) {
        SCOPED_TRACE(family);
        CDeviceInfo& m = Load(family);
        // Unit codes are translated on the way: 45 becomes 100 and 247 becomes 111, while 0 and
        // 250 both become 1005. For block 10 the upper bytes 8A and 80 of the raw word come out in
        // reverse order as 0x808A.
        RunDecodeCases(m, cases, std::size(cases));
        // A level the device could not measure is marked, not rounded.
        BlockFieldRef ref{3, 8, 16};
        VARIANT v = Make(VT_R4, nan);
        WORD q = 192;
        EXPECT_EQ(m.m_pfnDecodeField(&ref, &v, &q, nullptr), OK);
        // The quality changes from 192 to 16, and the value itself must still be NaN afterwards.
        EXPECT_EQ(q, 16);
        EXPECT_TRUE(std::isnan(v.fltVal));
    }
}

// ---- Vorn and Kelt ----

TEST_F(BlockTest, VornBlocksAndFields) {
    // In index order: the position of a name is the block number it must decode to, and the first
    // six follow the order of CommonBlock.
    const char* names[] = {"ID", "ALARM", "TP", "DS", "GT", "WI", "LL", "LR", "ULL", "SS", "STS"};
    for (const char* family : {"vrn", "klt"}) {
        SCOPED_TRACE(family);
        CDeviceInfo& m = Load(family);
        for (LONG i = 0; i < 11; ++i) {
            LONG index = -1;
            EXPECT_EQ(m.m_pfnDecodeBlockName(names[i], &index), OK) << names[i];
            EXPECT_EQ(index, i);
            char name[16] = {};
            EXPECT_EQ(m.m_pfnGetDbBlockEntry(i, name, nullptr), OK);
            EXPECT_STREQ(name, names[i]);
        }
        LONG index = -1;
        // Three of these are block names in the Brask family, so the test also shows that the two
        // name sets are kept apart; "ll" shows that case matters.
        for (const char* other : {"LL32", "TT[0]", "ll", "WI_STS"})
            EXPECT_EQ(m.m_pfnDecodeBlockName(other, &index), DRV_E_NO_BLOCK) << other;
        // Checked once after the loop, as none of the four refused names may write to the index.
        EXPECT_EQ(index, -1);
        EXPECT_EQ(m.m_pfnDecodeBlockName(nullptr, &index), INV);
        LONG longest = 0;
        // Index 11 is one past the end and still reports the size: "ALARM" has five characters,
        // plus the terminator makes 6.
        EXPECT_EQ(m.m_pfnGetDbBlockEntry(11, nullptr, &longest), INV);
        EXPECT_EQ(longest, 6);

        // Position first, then block. Blocks 6, 7, 8 and 10 are each tested at or near the end of
        // their lists, for instance position 13 of block 6 as its last field and 14 as refused.
        // Code 16 has type VT_UI2 in block 9 and VT_UI4 in block 10.
        const FieldCase fields[] = {
            {10, 6, OK, 24, VT_R4, RW},
            {13, 6, OK, 5, VT_BOOL, RO},
            {14, 6, INV, 0, 0, 0},
            {7, 7, OK, 19, VT_BSTR, RW},
            {8, 8, INV, 0, 0, 0},
            {2, 9, OK, 16, VT_UI2, RO},
            {2, 10, OK, 16, VT_UI4, RO},
            {8, 10, INV, 0, 0, 0},
            {0, 5, OK, 16, VT_BOOL, RW},
            {1, 0, OK, 30, VT_I4, RO},
            {0, 11, DRV_E_NO_BLOCK, 0, 0, 0},
        };
        ExpectFields(m, fields);

        // Quality and flag are independent: code 80 of block 6 starts with bad quality but still
        // counts as configuration. Its code 81 starts as true, while code 6 of block 8 starts as
        // false.
        const InitCase inits[] = {
            {9, 12, OK, VT_I4, 1007, nullptr, 192, 1},
            {6, 12, OK, VT_I4, 100, nullptr, 192, 1},
            {7, 12, OK, VT_I4, 110, nullptr, 192, 1},
            {10, 12, OK, VT_I4, 1001, nullptr, 192, 1},
            {6, 81, OK, VT_BOOL, 1, nullptr, 192, 1},
            {6, 80, OK, VT_I4, 0, nullptr, 0, 1},
            {6, 16, OK, VT_R4, 0, nullptr, 0, 0},
            {9, 16, OK, VT_UI2, 0, nullptr, 0, 0},
            {10, 16, OK, VT_UI4, 0, nullptr, 0, 0},
            {6, 24, OK, VT_I4, 20000, nullptr, 192, 1},
            {8, 5, OK, VT_BOOL, 0, nullptr, 0, 0},
            {8, 6, OK, VT_BOOL, 0, nullptr, 192, 1},
            {8, 31, OK, VT_BSTR, 0, "Closed", 192, 1},
            {6, 7, DRV_E_NO_FIELD, VT_EMPTY, 0, nullptr, 0, 0},
            {3, 6, OK, VT_BOOL, 1, nullptr, 192, 1},
            {4, 16, OK, VT_I4, 1000, nullptr, 192, 1},
            {11, 16, DRV_E_NO_BLOCK, VT_EMPTY, 0, nullptr, 0, 0},
        };
        ExpectInitialValues(m, inits);
        // TP names the library itself.
        VARIANT v;
        WORD q;
        LONG flag;
        // An ASSERT, since a failed call could leave the uninitialised value unfit to read.
        ASSERT_EQ(m.m_pfnInitDbBlockField(2, 17, &v, &q, &flag), OK);
        // The text differs between the two families, which is why it is checked here and not in
        // the shared table.
        EXPECT_EQ(Text(v), std::string(family) == "vrn" ? "VRN" : "KLT");
        VariantClear(&v);

        // No field decoding and no tags.
        BlockFieldRef ref{0, 6, 16};
        VARIANT raw = Make(VT_R4, 1.5);
        q = 192;
        FieldDecodeTarget target{{0, 0}, VT_R4};
        EXPECT_EQ(m.m_pfnDecodeField(&ref, &raw, &q, &target), INV);
        // The raw reading must come through a refused call unchanged.
        EXPECT_EQ(raw.fltVal, 1.5f);
        char tag[12] = "untouched";
        EXPECT_EQ(m.m_pfnGetDeviceTag(&ref, tag), INV);
        // The call is refused but still empties the buffer, so a caller cannot go on with an old
        // tag.
        EXPECT_STREQ(tag, "");
    }
}

// Each output is preset to a recognisable value, and the checks at the end prove that the refused
// calls wrote to none of them.
TEST_F(BlockTest, PrnHasNoDeviceDatabase) {
    CDeviceInfo& m = Load("prn");
    LONG index = -1, longest = -1;
    char name[16] = "untouched";
    BlockFieldEntry e{-1, -1, -1};
    VARIANT v = Make(VT_I4, 5);
    WORD q = 99;
    LONG flag = 99;
    BlockFieldRef ref{0, 0, 16};
    EXPECT_EQ(m.m_pfnDecodeBlockName("ID", &index), INV);
    EXPECT_EQ(m.m_pfnGetDbBlockEntry(0, name, &longest), INV);
    // The block-based families report the longest name's size when no buffer is given; this one
    // must refuse and leave the size alone.
    EXPECT_EQ(m.m_pfnGetDbBlockEntry(0, nullptr, &longest), INV);
    EXPECT_EQ(m.m_pfnGetDbBlockFieldEntry(0, 0, &e), INV);
    EXPECT_EQ(m.m_pfnInitDbBlockField(0, 17, &v, &q, &flag), INV);
    EXPECT_EQ(m.m_pfnDecodeField(&ref, &v, &q, nullptr), INV);
    EXPECT_EQ(m.m_pfnGetDeviceTag(&ref, name), INV);
    // Checked after the last call, so one set of comparisons covers all the calls above.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(longest, -1);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(e.fieldCode, -1);
    // The type is compared as well as the number, because clearing the value on refusal would also
    // break the rule.
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 5);
    EXPECT_EQ(q, 99);
    EXPECT_EQ(flag, 99);
}

}  // namespace
}  // namespace hv::drivers::testing
