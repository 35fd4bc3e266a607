// Configuration and backup files, and a group's values in the configuration file while its
// device is offline: what reaches the files on disk.
#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linkhub/cfg_file.h"
#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/comptr.h"
#include "platform/win/codepage.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using hv::linkhub::CBakFile;
using hv::linkhub::CCfgFile;
using hv::linkhub::Entries;
using hv::linkhub::testclient::Values;

// Returns the bytes as they stand on disk, so tests can look for "\r\n" line ends and compare a
// file before and after a call. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Names(const Entries& e) {
    std::vector<std::string> out;
    for (const auto& n : e.names) out.push_back(hv::FromUtf16(n));
    return out;
}
// Shares its name with the imported testclient::Values, which builds the array passed to the
// group's save calls. The argument type picks the overload: an Entries lands here, a braced list
// of Variants there.
std::vector<std::string> Values(const Entries& e) {
    std::vector<std::string> out;
    for (const auto& v : e.values) out.push_back(hv::FromUtf16(v));
    return out;
}

// Gives each test a fresh staged root with an empty cfg folder. The loaded device description is
// shared by the whole process, so TearDown has to release it or the next test would start with it
// still loaded.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        folder = hv::testing::Root() / "cfg";
        fs::create_directories(folder);
        ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(
                      (hv::testing::BuildDir() / "shared" / "bsk2A0.ini").string()),
                  S_OK);
    }
    void TearDown() override {
        hv::linkhub::LoadedDeviceDescription().Release();
        CoUninitialize();
    }
    std::string Path(const char* name) const { return (folder / name).string(); }

    fs::path folder;
};

TEST_F(Files, IdentityMakesANewFileOrUpdatesTheKeysItHas) {
    // The fields follow the order of the [INFO] keys checked below, from Protocol to UnitID.
    CCfgFile::Identity id{u"HART", u"0", u"Tank1", u"KLT", u"2A0", false, 0};
    ASSERT_EQ(CCfgFile::WriteIdentity(Path("Tank1.cfg"), id), S_OK);
    CCfgFile f;
    ASSERT_EQ(f.Open(Path("Tank1.cfg")), S_OK);
    Entries info, options;
    ASSERT_EQ(f.List(u"[INFO]", &info), S_OK);
    EXPECT_EQ(Names(info),
              (std::vector<std::string>{"Protocol", "Address", "DeviceTag", "DeviceType", "Version",
                                        "SensorBusConnection", "UnitID"}));
    EXPECT_EQ(Values(info).back(), "");  // unit id 0 in a new file
    ASSERT_EQ(f.GetOptionEntries(&options), S_OK);
    EXPECT_EQ(Names(options), (std::vector<std::string>{
                                  "Display", "AO1", "AO2", "Temperature", "StrappingTable",
                                  "EchoFixer", "DeviceModel", "HartRevision", "DiagnosticsSuite"}));
    EXPECT_EQ(Values(options),
              (std::vector<std::string>{"1", "1", "1", "0", "1", "1", "0", "5", "0"}));
    // Both sections must exist in a new file even though nothing is in them yet: List succeeds on
    // an empty section.
    for (const char* s : {"[NEW]", "[UPLOADED]"}) {
        Entries e;
        EXPECT_EQ(f.List(hv::ToUtf16(s), &e), S_OK) << s;
    }

    // An update writes the keys the file has, and adds none.
    f.Close();
    // Cuts [INFO] down to the single line Address=0. The next WriteIdentity carries seven values
    // but may change just that line, to Address=4; Protocol, DeviceTag and the rest must not come
    // back.
    CCfgFile edit;
    ASSERT_EQ(edit.Open(Path("Tank1.cfg")), S_OK);
    ASSERT_EQ(edit.Clear(u"[INFO]"), S_OK);
    ASSERT_EQ(edit.AddInfo(u"Address", u"0"), S_OK);
    ASSERT_EQ(edit.Save(Path("Tank1.cfg")), S_OK);
    id.address.assign(1, u'4');
    ASSERT_EQ(CCfgFile::WriteIdentity(Path("Tank1.cfg"), id), S_OK);
    // Opened again because f was closed before the edit and has to load what WriteIdentity left on
    // disk.
    ASSERT_EQ(f.Open(Path("Tank1.cfg")), S_OK);
    ASSERT_EQ(f.List(u"[INFO]", &info), S_OK);
    EXPECT_EQ(Names(info), std::vector<std::string>{"Address"});
    EXPECT_EQ(Values(info), std::vector<std::string>{"4"});

    // A file that exists but does not load is not replaced.
    const fs::path broken = folder / "Broken.cfg";
    // The section header lacks its closing bracket, which makes the load fail. The temporary
    // stream closes at the end of this statement, so the text is on disk before ReadAll runs.
    std::ofstream(broken, std::ios::binary) << "[INFO\r\nno section\r\n";
    const std::string before = ReadAll(broken);
    EXPECT_TRUE(FAILED(CCfgFile::WriteIdentity(broken.string(), id)));
    EXPECT_EQ(ReadAll(broken), before);
}

// Follows keys through the [NEW] and [UPLOADED] lists of one open document, where setting a key
// ignores letter case but removing one does not.
TEST_F(Files, NewAndUploadedLines) {
    CCfgFile f;
    ASSERT_EQ(f.Create(Path("T.cfg")), S_OK);
    ASSERT_EQ(f.SetUploaded(u"A-One", u"1"), S_OK);
    ASSERT_EQ(f.SetUploaded(u"A-Two", u"2"), S_OK);
    ASSERT_EQ(f.SetNew(u"A-One", u"5"), S_OK);
    ASSERT_EQ(f.SetNew(u"A-Three", u"3"), S_OK);
    // Replaces A-One=5 although the case differs, and the line moves behind A-Three with the new
    // spelling. The uploaded A-One=1 is untouched until the move below.
    ASSERT_EQ(f.SetNew(u"a-one", u"6"), S_OK);  // one line per key, at the end
    Entries fresh;
    ASSERT_EQ(f.GetNewEntries(&fresh), S_OK);
    EXPECT_EQ(Names(fresh), (std::vector<std::string>{"A-Three", "a-one"}));
    bool found = false;
    // A-Two was set as uploaded and never as new, so a hit here shows that the uploaded list is
    // searched too.
    EXPECT_EQ(f.IsNewOrUploaded(u"A-Two", &found), S_OK);
    EXPECT_TRUE(found);
    // A missing key is reported twice, by the code and by the flag. The flag is still true from
    // the call before, so the false checked next was written by this call.
    EXPECT_EQ(f.IsNewOrUploaded(u"B-None", &found), E_SM_ITEM_NOT_FOUND);
    EXPECT_FALSE(found);

    // Moving follows the same rule as setting: a-one=6 takes the place of the uploaded A-One=1 and
    // goes to the end, which leaves A-Two=2, A-Three=3, a-one=6 and an empty [NEW].
    ASSERT_EQ(f.MoveNewToUploaded(), S_OK);
    Entries up;
    ASSERT_EQ(f.GetUploadedEntries(&up), S_OK);
    EXPECT_EQ(Names(up), (std::vector<std::string>{"A-Two", "A-Three", "a-one"}));
    EXPECT_EQ(Values(up), (std::vector<std::string>{"2", "3", "6"}));
    ASSERT_EQ(f.GetNewEntries(&fresh), S_OK);
    EXPECT_TRUE(fresh.names.empty());

    // A-THREE matches nothing and A-Three stays, while A-Two goes. A name without a match does not
    // make the call fail.
    ASSERT_EQ(f.RemoveFromUploaded({u"A-THREE", u"A-Two"}), S_OK);  // same letter case only
    ASSERT_EQ(f.GetUploadedEntries(&up), S_OK);
    EXPECT_EQ(Names(up), (std::vector<std::string>{"A-Three", "a-one"}));
    // SetInfo changes a line that exists and does not add one; AddInfo is the call that adds.
    EXPECT_EQ(f.SetInfo(u"Protocol", u"HART"), E_SM_ITEM_NOT_FOUND);
    f.Close();
    std::u16string v;
    // After Close there is no document to search, and that has its own code, distinct from the one
    // for a missing key.
    EXPECT_EQ(f.GetNew(u"A-One", &v), E_SM_INIDOC_NOT_FOUND);
}

TEST_F(Files, BackupFromTheConfigurationFile) {
    CCfgFile::Identity id{u"HART", u"0", u"Tank1", u"BSK", u"2A0", true, 3};
    ASSERT_EQ(CCfgFile::WriteIdentity(Path("Tank1.cfg"), id), S_OK);
    CBakFile bak;
    // A missing configuration file must leave no backup behind and no open document in bak, which
    // is why AddHreg fails afterwards. The same object is then used for the successful attempt.
    EXPECT_TRUE(FAILED(bak.CreateFromConfig(Path("none.bak"), Path("Missing.cfg"))));
    EXPECT_FALSE(fs::exists(folder / "none.bak"));
    EXPECT_EQ(bak.AddHreg(u"X", u"1"), E_FAIL);

    ASSERT_EQ(bak.CreateFromConfig(Path("Tank1.bak"), Path("Tank1.cfg")), S_OK);
    // Month, day and time parts are padded to two digits: 3, 7, 9, 5, 3 become 03-07 09:05:03.
    ASSERT_EQ(bak.AddInfo(u"Time_Stamp", hv::linkhub::TimeStampText(2012, 3, 7, 9, 5, 3)), S_OK);
    ASSERT_EQ(bak.AddHreg(u"Gauge-Damping", u"12"), S_OK);
    ASSERT_EQ(bak.AddHreg(u"Modbus-Address", u"7"), S_OK);  // flags 32
    ASSERT_EQ(bak.Save(Path("Tank1.bak")), S_OK);
    const std::string text = ReadAll(folder / "Tank1.bak");
    EXPECT_NE(text.find("Time_Stamp=2012-03-07 09:05:03\r\n"), std::string::npos);
    // The unit id was never added to the backup by hand; it comes from the configuration file's
    // identity, where it is 3.
    EXPECT_NE(text.find("UnitID=3\r\n"), std::string::npos);
    EXPECT_LT(text.find("[HREG]"), text.find("[IREG]"));
    EXPECT_LT(text.find("[IREG]"), text.find("[ATC]"));

    Entries atc;
    ASSERT_EQ(bak.GetAtcEntries(&atc), S_OK);
    EXPECT_TRUE(atc.names.empty());

    // Imported into the configuration file: registers with the flag 32 stay out.
    CCfgFile cfg;
    ASSERT_EQ(cfg.Open(Path("Tank1.cfg")), S_OK);
    ASSERT_EQ(cfg.ImportHregFromBackup(Path("Tank1.bak")), S_OK);
    Entries up;
    ASSERT_EQ(cfg.GetUploadedEntries(&up), S_OK);
    EXPECT_EQ(Names(up), std::vector<std::string>{"Gauge-Damping"});
    // A configuration file is refused as the source of an import.
    EXPECT_EQ(cfg.ImportHregFromBackup(Path("Tank1.cfg")), E_FAIL);
}

// ---- group values while the device is offline ----

class OfflineGroup : public Files {
protected:
    void SetUp() override {
        Files::SetUp();
        // The server table is shared by the process. Slot 0 gets a name and a channel text but no
        // server, and TearDown clears it again.
        hv::linkhub::ServerTable::Instance().SetName(0, u"HART");
        hv::linkhub::ServerTable::Instance().SetChannelText(0, u"1");
        hv::linkhub::ServerTable::Instance().SetCount(1);
        ASSERT_EQ(hv::linkhub::CreateDevice(device.Put()), S_OK);
        device->put_Protocol(Bstr(std::string_view("HART")).Get());
        device->put_Type(Bstr(std::string_view("ysl")).Get());
        device->put_Tag(Bstr(std::string_view("Tank1")).Get());
        // The file does not exist yet; a test writes it with WriteIdentity before it reads or
        // saves values.
        device->put_CfgFilePath(Bstr(std::string_view(Path("Tank1.cfg"))).Get());
        ASSERT_EQ(device->AddGroup2(Bstr(std::string_view("Page")).Get(), 1, 100, 1, 0, 0, 0,
                                    group.Put()),
                  S_OK);
        // Kind 1 is a holding register and kind 0 an input register. This order is also the index
        // order of the value arrays in the tests. No-Such is unknown to the description, yet
        // adding it succeeds; the error shows up when it is read.
        for (auto [kind, tag] : {std::pair{1, "Gauge-Damping"}, std::pair{1, "Modbus-Parity"},
                                 std::pair{0, "Gauge-Aux0"}, std::pair{1, "No-Such"}})
            ASSERT_EQ(group->AddItem2(kind, Bstr(std::string_view(tag)).Get(), 1), S_OK);
    }
    // The fixture's members outlive TearDown, so the pointers are dropped by hand here, before the
    // table is cleared and Files::TearDown leaves the apartment.
    void TearDown() override {
        group = nullptr;
        device = nullptr;
        hv::linkhub::ServerTable::Instance().Clear();
        Files::TearDown();
    }
    // Reads the four items as texts. An item without a value carries the name of its error as
    // text; anything that is not a string becomes "?" and fails the comparison.
    std::vector<std::string> Read() {
        hv::SafeArray values;
        EXPECT_EQ(group->SyncRead(0, values.Put()), S_OK);
        std::vector<std::string> out;
        for (LONG k = 0; k < 4; ++k) {
            Variant v;
            SafeArrayGetElement(values.Get(), &k, v.Put());
            out.push_back(v->vt == VT_BSTR ? Bstr(v->bstrVal).ToString() : "?");
        }
        return out;
    }
    ComPtr<IDevice> device;
    ComPtr<IGroup> group;
};

TEST_F(OfflineGroup, ReadsNewOverUploadedWithoutTouchingTheFile) {
    CCfgFile::Identity id{u"HART", u"0", u"Tank1", u"YSL", u"2A0", false, 0};
    ASSERT_EQ(CCfgFile::WriteIdentity(Path("Tank1.cfg"), id), S_OK);
    CCfgFile f;
    ASSERT_EQ(f.Open(Path("Tank1.cfg")), S_OK);
    f.SetUploaded(u"Gauge-Damping", u"5");
    f.SetNew(u"Gauge-Damping", u"7");
    f.SetUploaded(u"Gauge-Aux0", u"3");
    ASSERT_EQ(f.Save(Path("Tank1.cfg")), S_OK);
    const std::string before = ReadAll(folder / "Tank1.cfg");

    // Gauge-Damping has both 5 uploaded and 7 new, and the new one wins. Modbus-Parity has no line
    // and takes the description's default 0, and Gauge-Aux0 takes its uploaded 3.
    EXPECT_EQ(Read(), (std::vector<std::string>{"7", "0", "3", "E_SM_DATA_NOT_AVAILABLE"}));
    EXPECT_EQ(ReadAll(folder / "Tank1.cfg"), before);
    // One entry in the folder means that reading left no temporary or second file beside
    // Tank1.cfg.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    f.Open(Path("Tank1.cfg"));
    // Gauge-Damping keeps 7 from [NEW], while Gauge-Aux0 loses its one source.
    f.ClearUploaded();
    f.Save(Path("Tank1.cfg"));
    // Without a line: the description's default for a holding register, none for an input.
    EXPECT_EQ(Read(), (std::vector<std::string>{"7", "0", "E_SM_DATA_NOT_AVAILABLE",
                                                "E_SM_DATA_NOT_AVAILABLE"}));
}

TEST_F(OfflineGroup, StoresValueTextsAndUploadsThem) {
    ASSERT_EQ(CCfgFile::WriteIdentity(Path("Tank1.cfg"),
                                      {u"HART", u"0", u"Tank1", u"YSL", u"2A0", false, 0}),
              S_OK);
    Variant f;
    f->vt = VT_R4;
    f->fltVal = 1.5f;
    Variant yes;
    yes->vt = VT_BOOL;
    yes->boolVal = VARIANT_TRUE;
    // One value per item, in item order; the empty Variant stands in the place of No-Such. Saving
    // twice shows that -6 replaces the -5 line instead of adding a second one.
    ASSERT_EQ(group->SaveToCfgFile(*Values({Variant(SHORT(-5)), f, yes, Variant()}).Get()), S_OK);
    ASSERT_EQ(group->SaveToCfgFile(*Values({Variant(SHORT(-6)), f, yes, Variant()}).Get()), S_OK);
    std::string text = ReadAll(folder / "Tank1.cfg");
    EXPECT_EQ(text.find("Gauge-Damping=-5"), std::string::npos);
    EXPECT_NE(text.find("Gauge-Damping=-6\r\n"), std::string::npos);
    // A float is written with six decimals, so 1.5 becomes 1.500000, and a true VARIANT_BOOL
    // becomes the word True.
    EXPECT_NE(text.find("Modbus-Parity=1.500000\r\n"), std::string::npos);
    EXPECT_NE(text.find("Gauge-Aux0=True\r\n"), std::string::npos);

    ASSERT_EQ(group->SaveUploadedValues(*Values({Variant(LONG(9)), f, yes, Variant()}).Get()),
              S_OK);
    hv::SafeArray up;
    ASSERT_EQ(group->Upload(Bstr(std::string_view(Path("Tank1.cfg"))).Get(), up.Put()), S_OK);
    LONG k = 0;
    Variant first;
    SafeArrayGetElement(up.Get(), &k, first.Put());
    // Upload returns the 9 from SaveUploadedValues, not the -6 that SaveToCfgFile stored earlier.
    EXPECT_EQ(Bstr(first->bstrVal).ToString(), "9");
    // A file that does not load gives empty texts.
    ASSERT_EQ(group->Upload(Bstr(std::string_view(Path("None.cfg"))).Get(), up.Put()), S_OK);
    SafeArrayGetElement(up.Get(), &k, first.Put());
    EXPECT_EQ(Bstr(first->bstrVal).ToString(), "");

    // Too few values, or a file that is not there: nothing is written or made.
    EXPECT_EQ(group->SaveToCfgFile(*Values({Variant(LONG(1))}).Get()), E_INVALIDARG);
    // The group was created while the device pointed at Tank1.cfg. The failure shows that saving
    // uses the device's present path, and that a missing file is not created.
    device->put_CfgFilePath(Bstr(std::string_view(Path("Gone.cfg"))).Get());
    EXPECT_TRUE(FAILED(group->SaveToCfgFile(*Values({f, f, f, f}).Get())));
    EXPECT_FALSE(fs::exists(folder / "Gone.cfg"));
}

TEST_F(OfflineGroup, NumbersKeepTheirDecimalPointUnderAnyLocale) {
    // A locale with a decimal comma, made for this test.
    const fs::path locales = hv::testing::Root() / "locales";
    fs::create_directories(locales);
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // localedef can end with a non-zero status for mere warnings and still write the locale, so
    // the test is skipped just when the output is absent too.
    if (std::system(make.c_str()) != 0 && !fs::exists(locales / "de_DE.UTF-8"))
        GTEST_SKIP() << "localedef cannot make de_DE";
    // LOCPATH has to be set before setlocale, which looks there for the compiled locale.
    setenv("LOCPATH", locales.c_str(), 1);
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE not loadable";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");  // the process formats with a comma now

    ASSERT_EQ(CCfgFile::WriteIdentity(Path("Tank1.cfg"),
                                      {u"HART", u"0", u"Tank1", u"YSL", u"2A0", false, 0}),
              S_OK);
    Variant d{2.25};
    const HRESULT hr = group->SaveToCfgFile(*Values({d, d, d, d}).Get());
    // The C locale is restored before the result is checked, because a failing ASSERT leaves the
    // function and later tests would then format with a comma.
    setlocale(LC_ALL, "C");
    ASSERT_EQ(hr, S_OK);
    // The text must be 2.250000; formatting by the process locale would have given 2,250000.
    EXPECT_NE(ReadAll(folder / "Tank1.cfg").find("Gauge-Damping=2.250000\r\n"), std::string::npos);
}

}  // namespace

#pragma GCC visibility pop
