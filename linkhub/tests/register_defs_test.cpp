// Register definitions and queries of a device, answered from the loaded device description.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/win/codepage.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

using hv::Bstr;
using hv::ComPtr;
using hv::linkhub::ServerTable;
using Strings = std::vector<std::string>;

// A description whose first entry contains the identifier of a later one, groups that come
// back, a short entry and an entry as the second to last item.
constexpr const char* kDescription =
    "[IREG]\r\n"
    "IREG_Entry0=0,Temp-Value,1,FLOAT,degC\r\n"
    "IREG_Entries=1\r\n"
    "\r\n"
    "[HREG]\r\n"
    "HREG_Entry0=0,Tank-SIP-Level,8,FLOAT,9,0,1,m,\r\n"
    "HREG_Entry1=0,SIP-Level,10,FLOAT,1.5,0,20,m,\r\n"
    "HREG_Entry2=0,sip-Offset,14,FLOAT,0,-5,5,mm,\r\n"
    "HREG_Entry3=0,Gauge-Mode,20,ENUM,0,0,2,,Gauge-Mode\r\n"
    "HREG_Entry4=0,SIP-Late,21,WORD,1,0,9,,\r\n"
    "HREG_Entry5=0,Gauge-Short,30,WORD\r\n"
    "HREG_Entries=6\r\n"
    "\r\n"
    "[HREG_ENUM:Gauge-Mode]\r\n"
    "E0=Off,0\r\n"
    "E1=Reserved,1\r\n"
    "E2=On,2\r\n"
    "\r\n"
    "[HREG_Bitfield:Gauge-Flags]\r\n"
    "F0=Locked,1\r\n"
    "\r\n"
    "[IREG_SBT:Temp-Status]\r\n"
    "B0=Alarm,0\r\n"
    "B1=Fail,3\r\n"
    "\r\n"
    "[Device_Features]\r\n"
    "Spectra=True\r\n"
    "Echo=True\r\n"
    "Wireless=true\r\n"
    "\r\n"
    "[Device_Capabilities]\r\n"
    "Restart=1,Code,WORD,Delay,FLOAT,Mask,Dw32\r\n"
    "Short=1,Code,WORD\r\n"
    "\r\n"
    "[OUTPUT_SOURCE_UNITS]\r\n"
    "10=Distance,mm\r\n"
    "1=Level,m\r\n"
    "\r\n";

// Defines one register that kDescription lacks, so a test that finds Other-Only knows that this
// description is the one loaded last.
constexpr const char* kOtherDescription =
    "[HREG]\r\n"
    "HREG_Entry0=0,Other-Only,1,WORD,4,0,9,,\r\n"
    "HREG_Entries=1\r\n"
    "\r\n";

Bstr B(const char* s) {
    return Bstr(std::string_view(s));
}

// Copies a one-dimensional array of strings into a vector, lowest index first. A null array gives
// an empty vector, so a query that hands back no array compares the same as one with no elements.
Strings Texts(SAFEARRAY* a) {
    Strings out;
    LONG lo = 0, hi = -1;
    if (!a) return out;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    for (LONG k = lo; k <= hi; ++k) {
        BSTR b = nullptr;
        // SafeArrayGetElement hands out a copy of the string, which the caller owns; without the
        // SysFreeString below, each element would leak.
        SafeArrayGetElement(a, &k, &b);
        out.push_back(hv::FromUtf16(std::u16string_view(b ? b : u"", SysStringLen(b))));
        SysFreeString(b);
    }
    return out;
}

// Each test gets a staged root with two description files and a device that has loaded the first.
// The folder of the descriptions and the loaded description are kept outside the device,
// process-wide, so TearDown has to reset them or the next test would start with this one's.
class RegisterDefs : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        // S_OK, not S_FALSE, is demanded: COM must not be initialized on this thread yet, which
        // holds as long as each TearDown balances its SetUp with CoUninitialize.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        const auto folder = hv::testing::Root() / "descriptions";
        std::filesystem::create_directories(folder);
        // The file name is type, version and .ini, so tst and 1A0 from NewDevice lead to
        // tst1A0.ini. Each stream is a temporary that closes at the end of its statement, so the
        // text is written out before LoadIniFile reads it.
        std::ofstream(folder / "tst1A0.ini", std::ios::binary) << kDescription;
        std::ofstream(folder / "tst1A1.ini", std::ios::binary) << kOtherDescription;
        ServerTable::Instance().SetIniFilePath(hv::ToUtf16(folder.string()));
        device = NewDevice("1A0");
        ASSERT_EQ(device->LoadIniFile(), S_OK);
    }
    void TearDown() override {
        hv::linkhub::LoadedDeviceDescription().Release();
        ServerTable::Instance().Clear();
        ServerTable::Instance().SetIniFilePath(std::nullopt);
        // Released here and not by the fixture's destructor, which runs only after CoUninitialize.
        device = nullptr;
        CoUninitialize();
    }
    static ComPtr<IDevice> NewDevice(const char* version) {
        ComPtr<IDevice> d;
        EXPECT_EQ(hv::linkhub::CreateDevice(d.Put()), S_OK);
        d->put_Type(B("tst").Get());
        d->put_Version(B(version).Get());
        return d;
    }

    struct Rows {
        hv::SafeArray name, address, unit, type;
    };

    ComPtr<IDevice> device;
};

// The group is the part of the identifier before the dash, compared without case: Sip finds
// SIP-Level and sip-Offset but not Tank-SIP-Level. The answer stops at the end of the first run,
// so SIP-Late, which follows Gauge-Mode, is missing. Seven elements come back for the six entries
// and the HREG_Entries line.
TEST_F(RegisterDefs, RegistersOfAGroupAndFromAnAddress) {
    Rows r;
    ASSERT_EQ(device->GetRegistersByTag(1, B("Sip").Get(), 0, r.name.Put(), r.address.Put(),
                                        r.unit.Put(), r.type.Put()),
              S_OK);
    // As many elements as the section has items; the group's run first, then empty ones.
    EXPECT_EQ(Texts(r.name.Get()), (Strings{"SIP-Level", "sip-Offset", "", "", "", "", ""}));
    EXPECT_EQ(Texts(r.address.Get()), (Strings{"10", "14", "", "", "", "", ""}));
    EXPECT_EQ(Texts(r.unit.Get())[1], "mm");
    EXPECT_EQ(Texts(r.type.Get())[0], "FLOAT");

    Rows a;
    ASSERT_EQ(device->GetRegisterByAddress(1, B("30").Get(), 5, a.name.Put(), a.address.Put(),
                                           a.unit.Put(), a.type.Put()),
              E_SM_ITEM_NOT_FOUND);  // the short entry has no unit field
    ASSERT_EQ(device->GetRegisterByAddress(1, B("20").Get(), 2, a.name.Put(), a.address.Put(),
                                           a.unit.Put(), a.type.Put()),
              S_OK);
    EXPECT_EQ(Texts(a.name.Get()), (Strings{"Gauge-Mode", "SIP-Late"}));
    // "0010" is not the register 10.
    Rows none;
    ASSERT_EQ(device->GetRegisterByAddress(1, B("0010").Get(), 2, none.name.Put(),
                                           none.address.Put(), none.unit.Put(), none.type.Put()),
              S_OK);
    EXPECT_TRUE(Texts(none.name.Get()).empty());
}

// The table walks even addresses in steps of two, and an odd start moves up to the next even one:
// 11 gives 12 and 14, 15 gives 16, 18 and 20. Addresses without an entry are filled in as
// Undefined. After 65534 the next step would be 65536, beyond a 16-bit address, so the remaining
// elements are empty strings.
TEST_F(RegisterDefs, TableWithUndefinedRegisters) {
    struct Case {
        const char* start;
        LONG count;
        Strings names, addresses;
    } cases[] = {
        {"10", 4, {"SIP-Level", "Undefined", "sip-Offset", "Undefined"}, {"10", "12", "14", "16"}},
        {"11", 2, {"Undefined", "sip-Offset"}, {"12", "14"}},
        {"15", 3, {"Undefined", "Undefined", "Gauge-Mode"}, {"16", "18", "20"}},
        {"65534", 3, {"Undefined", "", ""}, {"65534", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Rows r;
        ASSERT_EQ(device->GetRegisterByAddressIncludingUndefined(1, B(c.start).Get(), c.count,
                                                                 r.name.Put(), r.address.Put(),
                                                                 r.unit.Put(), r.type.Put()),
                  S_OK);
        EXPECT_EQ(Texts(r.name.Get()), c.names);
        EXPECT_EQ(Texts(r.address.Get()), c.addresses);
        if (c.names[0] == "Undefined") {
            EXPECT_EQ(Texts(r.unit.Get())[0], "na");
        }
    }
}

// The values come back in the order default, minimum, maximum, unit; -999 stands for a number the
// entry doesn't have. Gauge-Short ends after its type, so its unit is empty too. The input
// register has its unit right after the type and no limits, hence degC behind three times -999.
TEST_F(RegisterDefs, DefaultsEnumerationsAndBitFields) {
    struct Case {
        LONG holding;
        const char* tag;
        Strings want;
    } defaults[] = {
        // The exact identifier wins over the earlier entry that contains it.
        {1, "SIP-Level", {"1.5", "0", "20", "m"}},
        {1, "Gauge-Short", {"-999", "-999", "-999", ""}},
        {0, "Temp-Value", {"-999", "-999", "-999", "degC"}},
    };
    for (const Case& c : defaults) {
        SCOPED_TRACE(c.tag);
        hv::SafeArray values;
        ASSERT_EQ(device->GetDefaultValues(c.holding, B(c.tag).Get(), values.Put()), S_OK);
        EXPECT_EQ(Texts(values.Get()), c.want);
    }
    hv::SafeArray values;
    EXPECT_EQ(device->GetDefaultValues(1, B("No-Such").Get(), values.Put()),
              E_SM_IDENTIFIER_NOT_FOUND);

    hv::SafeArray texts, numbers;
    ASSERT_EQ(device->GetEnumEntries(1, B("Gauge-Mode").Get(), texts.Put(), numbers.Put()), S_OK);
    // The Reserved entry is dropped and the others close up: three items in the section give three
    // elements, with On moved to index 1 and the last left empty. Both arrays are packed alike, so
    // On still pairs with 2.
    EXPECT_EQ(Texts(texts.Get()), (Strings{"Off", "On", ""}));
    EXPECT_EQ(Texts(numbers.Get()), (Strings{"0", "2", ""}));
    EXPECT_EQ(device->GetEnumEntries(1, B("SIP-Level").Get(), texts.Put(), numbers.Put()),
              E_SM_TAG_NOT_FOUND);
    ASSERT_EQ(device->GetBitFieldEntries(0, B("Temp-Status").Get(), texts.Put(), numbers.Put()),
              S_OK);
    EXPECT_EQ(Texts(texts.Get()), (Strings{"Alarm", "Fail"}));
    EXPECT_EQ(Texts(numbers.Get()), (Strings{"0", "3"}));
    EXPECT_EQ(device->GetBitFieldEntries(0, B("Temp-Value").Get(), texts.Put(), numbers.Put()),
              E_SM_TAG_NOT_FOUND);
}

// The whole identifier must match, without regard to case, and in the right section: SIP is only a
// part, and SIP-Level is no input register. A miss is still S_OK; the answer is in the out value.
TEST_F(RegisterDefs, IdentifierTypeAndPrefixQueries) {
    struct Case {
        LONG holding;
        const char* tag;
        LONG found;
    } ids[] = {{1, "SIP-Level", 1}, {1, "sip-level", 1}, {1, "SIP", 0}, {0, "SIP-Level", 0}};
    for (const Case& c : ids) {
        LONG found = -1;
        EXPECT_EQ(device->CheckIdentifier(c.holding, B(c.tag).Get(), &found), S_OK);
        EXPECT_EQ(found, c.found) << c.tag;
    }
    LONG found = -1;
    EXPECT_EQ(device->CheckEnumBitfieldEntry(1, B("Gauge-Mode").Get(), B("On").Get(), &found),
              S_OK);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(device->CheckEnumBitfieldEntry(1, B("Gauge-Flags").Get(), B("Locked").Get(), &found),
              S_OK);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(device->CheckEnumBitfieldEntry(1, B("Gauge-Flags").Get(), B("Nope").Get(), &found),
              S_OK);
    EXPECT_EQ(found, 0);

    Bstr type;
    EXPECT_EQ(device->GetRegisterType(1, B("Gauge-Mode").Get(), type.Put()), S_OK);
    EXPECT_EQ(type.ToString(), "ENUM");

    hv::SafeArray prefixes;
    ASSERT_EQ(device->GetRegisterPrefixes(1, prefixes.Put()), S_OK);
    // Only neighbours with the same prefix are merged, without regard to case: Tank, SIP, sip,
    // Gauge, SIP, Gauge becomes five elements, with SIP and Gauge each appearing twice.
    EXPECT_EQ(Texts(prefixes.Get()), (Strings{"Tank", "SIP", "Gauge", "SIP", "Gauge"}));
}

TEST_F(RegisterDefs, OneDescriptionForAllDevicesUntilUnloaded) {
    ComPtr<IDevice> other = NewDevice("1A1");
    ASSERT_EQ(other->LoadIniFile(), S_OK);
    LONG found = -1;
    device->CheckIdentifier(1, B("Other-Only").Get(), &found);
    EXPECT_EQ(found, 1);  // the first device answers from the description loaded last

    ComPtr<IDevice> missing = NewDevice("9Z9");
    EXPECT_EQ(missing->LoadIniFile(), E_SM_INIDOC_NOT_FOUND);
    // The description was last loaded through the other device, yet this one unloads it. The query
    // below then fails for the missing description, not for an unknown identifier.
    ASSERT_EQ(device->UnLoadIniFile(), S_OK);
    hv::SafeArray values;
    EXPECT_EQ(device->GetDefaultValues(1, B("SIP-Level").Get(), values.Put()),
              E_SM_INIDOC_NOT_FOUND);
}

TEST_F(RegisterDefs, LateBoundQueriesAndConversions) {
    ComPtr<IDispatch> disp;
    ASSERT_EQ(device->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
    hv::Variant result;
    std::vector<hv::Variant> hex{hv::Variant(LONG(-1))};
    ASSERT_EQ(
        hv::com::CallMethod(disp.Get(), "ConvertLongToHex", hv::com::AsVariants(hex), result.Get()),
        S_OK);
    EXPECT_EQ(Bstr(result->bstrVal).ToString(), "ffffffff");
    hv::Variant one;
    one->vt = VT_R4;
    one->fltVal = 1.0f;
    std::vector<hv::Variant> f{one};
    // The method is found whatever the case of its name. The float is reinterpreted, not
    // converted: 1.0f has the image 0x3F800000, which is 1065353216.
    ASSERT_EQ(hv::com::CallMethod(disp.Get(), "convertfloattodword", hv::com::AsVariants(f),
                                  result.Get()),
              S_OK);
    EXPECT_EQ(result->lVal, 1065353216);

    // In/out arrays by reference are filled in place.
    SAFEARRAY* texts = nullptr;
    SAFEARRAY* numbers = nullptr;
    hv::Variant t, n;
    // The variants carry the addresses of the null array pointers, so the call can store new
    // arrays there.
    t->vt = VT_BYREF | VT_ARRAY | VT_BSTR;
    t->pparray = &texts;
    n->vt = VT_BYREF | VT_ARRAY | VT_BSTR;
    n->pparray = &numbers;
    std::vector<hv::Variant> args{hv::Variant(LONG(1)), hv::Variant(std::string_view("Gauge-Mode")),
                                  t, n};
    ASSERT_EQ(hv::com::CallMethod(disp.Get(), "GetEnumEntries", hv::com::AsVariants(args)), S_OK);
    EXPECT_EQ(Texts(texts), (Strings{"Off", "On", ""}));
    SafeArrayDestroy(texts);
    SafeArrayDestroy(numbers);
    t->vt = VT_EMPTY;  // the arrays are gone; the variants must not free them
    n->vt = VT_EMPTY;
    args.clear();

    // Properties, and a failure that travels as an exception with its code.
    ASSERT_EQ(hv::com::PutProperty(disp.Get(), "Tag", *hv::Variant(std::string_view("T1")).Get()),
              S_OK);
    ASSERT_EQ(hv::com::GetProperty(disp.Get(), "ConfigFileName", result.Get()), S_OK);
    EXPECT_EQ(Bstr(result->bstrVal).ToString(), "T1.cfg");
    EXCEPINFO info{};
    std::vector<hv::Variant> bad{hv::Variant(LONG(1)), hv::Variant(std::string_view("No-Such")),
                                 hv::Variant()};
    // Over IDispatch a failing method returns DISP_E_EXCEPTION, and its own HRESULT is found in
    // scode. The empty third variant takes the place of the out string.
    EXPECT_EQ(hv::com::InvokeByName(disp.Get(), "GetRegisterType", DISPATCH_METHOD,
                                    hv::com::AsVariants(bad), nullptr, &info),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, E_SM_IDENTIFIER_NOT_FOUND);
    // The strings in the EXCEPINFO belong to the caller, so they have to be freed after the check.
    hv::com::ClearExcepInfo(&info);
}

// Echo=True gives 1 but Wireless=true gives 0: the case of the value matters. Spectra gives 0 even
// with True, and a feature that isn't listed gives 0 without an error. GetDeviceFeatureValue
// differs: it returns the raw text and fails for a missing name.
TEST_F(RegisterDefs, FeaturesCommandsUnitsAndTheReport) {
    struct Case {
        const char* feature;
        LONG supported;
    } features[] = {{"Spectra", 0}, {"Echo", 1}, {"Wireless", 0}, {"Absent", 0}};
    for (const Case& c : features) {
        LONG on = -1;
        EXPECT_EQ(device->GetDeviceFeatures(B(c.feature).Get(), &on), S_OK);
        EXPECT_EQ(on, c.supported) << c.feature;
    }
    Bstr value;
    EXPECT_EQ(device->GetDeviceFeatureValue(B("Wireless").Get(), value.Put()), S_OK);
    EXPECT_EQ(value.ToString(), "true");
    EXPECT_EQ(device->GetDeviceFeatureValue(B("Absent").Get(), value.Put()),
              E_SM_IDENTIFIER_NOT_FOUND);

    hv::SafeArray data(VT_BSTR, 3), types(VT_BSTR, 3);
    SAFEARRAY* pd = data.Get();
    SAFEARRAY* pt = types.Get();
    // After the first field the entry holds pairs of name and type, split over the two arrays;
    // Dw32 comes back as DWORD. Arrays of three elements fit the three pairs of Restart, while
    // Short has a single pair and fails with them.
    ASSERT_EQ(device->GetDeviceCommand(B("Restart").Get(), &pd, &pt), S_OK);
    EXPECT_EQ(Texts(pd), (Strings{"Code", "Delay", "Mask"}));
    EXPECT_EQ(Texts(pt), (Strings{"WORD", "FLOAT", "DWORD"}));
    EXPECT_EQ(device->GetDeviceCommand(B("Short").Get(), &pd, &pt), E_SM_ITEM_NOT_FOUND);

    hv::SafeArray names, values;
    ASSERT_EQ(device->GetDeviceCapabilities(names.Put(), values.Put()), S_OK);
    EXPECT_EQ(Texts(names.Get()), (Strings{"Restart", "Short"}));

    // The source named 1 exactly, not the first name that contains a 1.
    ASSERT_EQ(device->GetOutputSourceUnits(B("1").Get(), value.Put()), S_OK);
    EXPECT_EQ(value.ToString(), "m");
    ASSERT_EQ(device->GetOutputSourceUnits(B("10").Get(), value.Put()), S_OK);
    EXPECT_EQ(value.ToString(), "mm");

    device->put_Type(B("BSK").Get());
    hv::SafeArray n(VT_BSTR, 2), v(VT_BSTR, 2);
    for (LONG k = 0; k < 2; ++k) {
        n.PutAt({k}, B(k ? "Serial" : "Model").Get());
        v.PutAt({k}, B(k ? "1234" : "B1").Get());
    }
    const auto report = hv::testing::Root() / "props.txt";
    ASSERT_EQ(
        device->GenerateDevicePropertiesReport(B(report.string().c_str()).Get(), n.Get(), v.Get()),
        S_OK);
    std::ifstream in(report, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "Device Properties Report\r\n\r\nBrask Summary\r\n\r\n\r\nModel=B1\r\nSerial=1234");
    // The report's folder is not created on demand: a path through missing folders fails with the
    // log file error.
    EXPECT_EQ(device->GenerateDevicePropertiesReport(
                  B((hv::testing::Root() / "no" / "such" / "r.txt").string().c_str()).Get(),
                  n.Get(), v.Get()),
              E_SM_LOGFILE_NOACCESS);
}

}  // namespace

#pragma GCC visibility pop
