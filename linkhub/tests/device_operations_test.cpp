// The device's long operations without a server: the worker frame and its stop, and the
// failures that are decided before anything reaches the device.
#include <gtest/gtest.h>
#include <unzip.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/device_work.h"
#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using hv::linkhub::testclient::AdviseEvents;
using hv::linkhub::testclient::Events;

// Binary mode keeps line ends as they are on disk, so comparisons cover "\r\n" too. A file that
// cannot be opened reads as an empty text, so tests check existence separately where it matters.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The texts of an event's BSTR array.
std::vector<std::string> Texts(const Variant& array) {
    std::vector<std::string> out;
    // An event argument of another type yields an empty list, so a comparison with expected texts
    // fails instead of reading a wrong union member.
    if (array->vt != (VT_ARRAY | VT_BSTR)) return out;
    // An array without elements has the upper bound -1, and the loop then does not run. Indexes
    // are taken to start at 0.
    LONG ub = -1;
    SafeArrayGetUBound(array->parray, 1, &ub);
    for (LONG k = 0; k <= ub; ++k) {
        Bstr b;
        // SafeArrayGetElement hands out a copy of the string, which the Bstr of this round owns
        // and frees.
        SafeArrayGetElement(array->parray, &k, b.Put());
        out.push_back(b.ToString());
    }
    return out;
}

// Replaces the whole content. The temporary stream is closed at the end of the statement, so the
// file is complete on return. The folder must already exist, since a stream does not create one
// and no error is reported.
void WriteAll(const fs::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Sets up one device with its configuration file, a loaded description and a callback object whose
// events are recorded. Operations get the callback object as an argument; the tests then compare
// the returned code with what the completion event carried.
class Operations : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        folder = hv::testing::Root() / "cfg";
        fs::create_directories(folder);
        // The description is reached through a function and not through the device, so it is state
        // shared between tests. Tests that need another one, or none, load or release it
        // themselves.
        ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(
                      (hv::testing::SmallDescription("bsk2A0.ini")).string()),
                  S_OK);
        // The file has to exist under the path that the device is given below, because the
        // operations open it by that path.
        hv::linkhub::CCfgFile::Identity id{u"HART", u"0", u"Tank1", u"ysl", u"2A0", false, 0};
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity(Path("Tank1.cfg"), id), S_OK);
        ASSERT_EQ(hv::linkhub::CreateDevice(device.Put()), S_OK);
        // Path returns a temporary string that ends with this declaration. That is enough, because
        // the Bstr holds its own UTF-16 text.
        Bstr cfg{std::string_view(Path("Tank1.cfg"))}, type{std::string_view("ysl")};
        device->put_CfgFilePath(cfg.Get());
        device->put_Type(type.Get());
        ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
        // The connection is made before any operation starts, so no completion event can be
        // missed.
        events = AdviseEvents(sink.Get(), DIID__IKVRCallBacksEvents);
        ASSERT_TRUE(events);
    }
    void TearDown() override {
        // Interface pointers are released while COM is still initialised, and the shared
        // description is unloaded so that it does not carry over into the next test.
        device = nullptr;
        sink = nullptr;
        events = nullptr;
        hv::linkhub::LoadedDeviceDescription().Release();
        CoUninitialize();
    }
    std::string Path(const char* name) const { return (folder / name).string(); }

    fs::path folder;
    ComPtr<IDevice> device;
    ComPtr<IKVRCallBacks> sink;
    ComPtr<Events> events;
};

TEST_F(Operations, StopOfAKindWithoutWorkerOrOfNoKindChangesNothing) {
    struct Case {
        LONG type;
        HRESULT expected;
    };
    // Log is the one kind here that reports having nothing to stop. For the others, and for the
    // unknown kind 99, stopping an idle device counts as success.
    for (Case c : {Case{0, S_OK}, Case{CTX_Archive, S_OK}, Case{99, S_OK}, Case{CTX_Backup, S_OK},
                   Case{CTX_Log, E_SM_NO_LOGGING_IN_PROGRESS}})
        EXPECT_EQ(device->StopOperation(c.type), c.expected) << c.type;
}

TEST_F(Operations, StopWaitsForTheWorkerToWindDownAndThenReturns) {
    // Test and worker thread both use these flags, so they are atomic. The worker holds references
    // to them, and StopOperation must therefore have waited for its end before the test returns.
    std::atomic<bool> sawStop{false}, started{false};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> onOtherThread{false};
    // The worker is started directly under the kind that StopOperation(CTX_Spectrum) addresses
    // below; with another kind the stop would not reach it.
    ASSERT_EQ(
        hv::linkhub::StartWorker(
            hv::linkhub::WorkKind::Spectrum,
            [&] {
                onOtherThread = std::this_thread::get_id() != caller;
                started = true;
                // The deadline makes a lost stop request a failed check after 60 seconds rather
                // than a test that hangs.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!hv::linkhub::StopRequested() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // The extra 50 ms stand for winding down. If StopOperation returned as soon as it
                // had asked for the stop, sawStop would still be false at the check below.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // The request has to stay set until the worker ends, not just for the first query
                // that sees it.
                sawStop = hv::linkhub::StopRequested();
            }),
        S_OK);
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(hv::linkhub::StopRequested());  // the caller's thread is no worker
    EXPECT_EQ(device->StopOperation(CTX_Spectrum), S_OK);
    EXPECT_TRUE(sawStop);  // returned only after the worker had ended
    EXPECT_TRUE(onOtherThread);
    // The ended worker is not waited for again.
    EXPECT_EQ(device->StopOperation(CTX_Spectrum), S_OK);
}

TEST_F(Operations, AFailedBackupCompletesWithItsFailureAndLeavesTheEarlierFileWhole) {
    const std::string old = "[INFO]\nDeviceTag=Tank1\n[HREG]\nGauge-Damping=10\n";
    WriteAll(Path("Tank1.bak"), old);
    hv::linkhub::LoadedDeviceDescription().Release();  // no registers to back up
    Bstr path{std::string_view(Path("Tank1.bak"))};
    // The same code is returned and sent with the completion event, so callers that use either way
    // learn of the failure.
    const HRESULT hr = device->Backup(sink.Get(), path.Get(), 0);
    EXPECT_TRUE(FAILED(hr));
    // WaitFor is given a condition as well as the event's ID, so the event counts when its first
    // argument is the returned code.
    EXPECT_TRUE(events->WaitFor(DISPID_KVREV_BACKUPCOMPLETE,
                                [&](const Events::Event& e) { return e.args[0]->lVal == hr; }));
    // The earlier backup must be unchanged byte for byte: a failing run may not truncate it first.
    EXPECT_EQ(ReadAll(Path("Tank1.bak")), old);

    // Without the device's configuration file no backup file is made at all.
    Bstr missing{std::string_view(Path("Missing.cfg"))};
    device->put_CfgFilePath(missing.Get());
    Bstr other{std::string_view(Path("Other.bak"))};
    EXPECT_TRUE(FAILED(device->Backup(sink.Get(), other.Get(), 0)));
    EXPECT_FALSE(fs::exists(Path("Other.bak")));
}

TEST_F(Operations, AConfigurationUploadRefusesUnknownAndNonNumericValuesBeforeWriting) {
    // A value that is no number refuses the whole file, naming its line and why.
    WriteAll(Path("Other.cfg"),
             "[INFO]\nDeviceTag=Other\n[OPTION]\n[NEW]\nGauge-Damping=1x\n[UPLOADED]\n"
             "Nope=3\n");
    // The device's own file is compared with this copy after both refusals, to show that neither
    // has written to it.
    const std::string before = ReadAll(Path("Tank1.cfg"));
    Bstr path{std::string_view(Path("Other.cfg"))};
    EXPECT_EQ(device->UploadCfgFile(sink.Get(), path.Get()), E_SM_NO_ITEMS_TO_UPLOAD);
    EXPECT_TRUE(events->WaitFor(DISPID_KVREV_UPLOADCFGCOMPLETE, [](const Events::Event& e) {
        return e.args[0]->lVal == E_SM_NO_ITEMS_TO_UPLOAD &&
               Texts(e.args[1]) == std::vector<std::string>{"Gauge-Damping\t5\tNOTNUMBER\t1x\t\t"};
    }));
    EXPECT_EQ(ReadAll(Path("Tank1.cfg")), before);
    // Registers the device lacks are named and left out.
    WriteAll(Path("Other.cfg"), "[INFO]\nDeviceTag=Other\n[OPTION]\n[NEW]\n[UPLOADED]\nNope=3\n");
    // The number is fine this time, but Nope is the single entry, and nothing is left to upload
    // once it is dropped. The result code is the same as before; what differs is the report, which
    // now holds the bare tag.
    EXPECT_EQ(device->UploadCfgFile(sink.Get(), path.Get()), E_SM_NO_ITEMS_TO_UPLOAD);
    EXPECT_TRUE(events->WaitFor(DISPID_KVREV_UPLOADCFGCOMPLETE, [](const Events::Event& e) {
        return e.args[0]->lVal == E_SM_NO_ITEMS_TO_UPLOAD &&
               Texts(e.args[1]) == std::vector<std::string>{"Nope"};
    }));
    EXPECT_EQ(ReadAll(Path("Tank1.cfg")), before);
    LONG groups = -1;
    device->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0);  // the temporary group went again

    // A file that cannot be opened completes with the open failure.
    Bstr missing{std::string_view(Path("Missing.cfg"))};
    // The exact code is left open. What matters is that it is a failure and that the event carries
    // the same one.
    const HRESULT hr = device->UploadCfgFile(sink.Get(), missing.Get());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(events->WaitFor(DISPID_KVREV_UPLOADCFGCOMPLETE,
                                [&](const Events::Event& e) { return e.args[0]->lVal == hr; }));
}

TEST_F(Operations, ConfigurationFileQueriesAndEdits) {
    WriteAll(Path("Tank1.cfg"),
             "[INFO]\nDeviceTag=Tank1\n[OPTION]\nDisplay=1\n[NEW]\n[UPLOADED]\n"
             "Gauge-Damping=10\nGauge-Span=900\n");
    LONG hasNew = -1;
    EXPECT_EQ(device->CheckNewEntries(&hasNew), S_OK);
    // The [NEW] section is there but empty, which is a successful answer of 0. A file without the
    // section is a different case, checked at the end of this test.
    EXPECT_EQ(hasNew, 0);
    // Setting an option changes an existing entry; an unknown name is refused and not added.
    EXPECT_EQ(device->SetDeviceOption(Bstr(std::string_view("Nope")).Get(),
                                      Bstr(std::string_view("0")).Get()),
              E_SM_ITEM_NOT_FOUND);
    EXPECT_EQ(device->SetDeviceOption(Bstr(std::string_view("Display")).Get(),
                                      Bstr(std::string_view("0")).Get()),
              S_OK);
    Bstr prop;
    EXPECT_EQ(device->GetPropertyFromCfg(Bstr(std::string_view("DeviceTag")).Get(), prop.Put()),
              S_OK);
    EXPECT_EQ(prop.ToString(), "Tank1");
    EXPECT_EQ(device->GetPropertyFromCfg(Bstr(std::string_view("Nope")).Get(), prop.Put()),
              E_SM_ITEM_NOT_FOUND);

    hv::linkhub::CCfgFile file;
    // The file is opened separately, so the check sees what the device has stored on disk.
    ASSERT_EQ(file.Open(Path("Tank1.cfg")), S_OK);
    std::u16string text;
    EXPECT_EQ(file.GetOption(u"Display", &text), S_OK);
    EXPECT_EQ(text, u"0");
    // SetNew works on the opened file object, and Save is what brings the entry to disk. The
    // device then reports 1, so it reads the file again on each query.
    file.SetNew(u"Gauge-Span", u"1000");
    file.Save(Path("Tank1.cfg"));
    file.Close();
    EXPECT_EQ(device->CheckNewEntries(&hasNew), S_OK);
    EXPECT_EQ(hasNew, 1);

    // Stored values: [NEW] over [UPLOADED], and the texts that stand in for missing ones.
    hv::SafeArray tags(VT_BSTR, 3);
    const char* names[] = {"Gauge-Span", "Gauge-Damping", "Nope"};
    for (LONG k = 0; k < 3; ++k) {
        Bstr b{std::string_view(names[k])};
        // The array stores its own copy of the string, so the Bstr may end with this round.
        SafeArrayPutElement(tags.Get(), &k, b.Get());
    }
    // The call wants the address of an array pointer. Ownership of the array stays with tags.
    SAFEARRAY* tagArray = tags.Get();
    SAFEARRAY* raw = nullptr;
    Bstr self{std::string_view(Path("Tank1.cfg"))};
    ASSERT_EQ(device->UploadCfgParamsFromCfg(self.Get(), &tagArray, &raw), S_OK);
    hv::SafeArray values;
    // The returned array belongs to the caller; attaching it leaves its release to values. The raw
    // pointer below is used while values is alive.
    values.Attach(raw);
    std::vector<std::string> got;
    for (LONG k = 0; k < 3; ++k) {
        Variant v;
        SafeArrayGetElement(raw, &k, v.Put());
        got.push_back(Bstr(v->bstrVal).ToString());
    }
    // Gauge-Span is 1000 from [NEW] although [UPLOADED] still says 900, and Gauge-Damping is 10
    // from [UPLOADED]. The unknown tag gets the name of an error as its text while the call as a
    // whole succeeds, so callers must look at each value.
    EXPECT_EQ(got, (std::vector<std::string>{"1000", "10", "E_SM_DEVICE_TAG_NOT_FOUND"}));

    EXPECT_EQ(device->ClearNewSection(), S_OK);
    EXPECT_EQ(device->CheckNewEntries(&hasNew), S_OK);
    EXPECT_EQ(hasNew, 0);
    WriteAll(Path("NoNew.cfg"), "[INFO]\nDeviceTag=NoNew\n");
    device->put_CfgFilePath(Bstr(std::string_view(Path("NoNew.cfg"))).Get());
    // A missing [NEW] section is an error, unlike an empty one, which gave S_OK and 0.
    EXPECT_EQ(device->CheckNewEntries(&hasNew), E_SM_TAG_NOT_FOUND);
}

TEST_F(Operations, RenameNeverReplacesAnotherDevicesFile) {
    WriteAll(Path("Tank2.cfg"), "[INFO]\nDeviceTag=Tank2\n");
    const std::string mine = ReadAll(Path("Tank1.cfg"));
    // The arguments are device tags, not paths. Both files are looked for in the folder of the
    // device's configuration file.
    EXPECT_EQ(device->RenameCfgFile(Bstr(std::string_view("Tank1")).Get(),
                                    Bstr(std::string_view("Tank2")).Get()),
              E_SM_FILE_ALREADY_EXIST);
    EXPECT_EQ(ReadAll(Path("Tank2.cfg")), "[INFO]\nDeviceTag=Tank2\n");
    EXPECT_EQ(device->RenameCfgFile(Bstr(std::string_view("Tank1")).Get(),
                                    Bstr(std::string_view("Tank3")).Get()),
              S_OK);
    EXPECT_FALSE(fs::exists(Path("Tank1.cfg")));
    // The content moves over unchanged, so the DeviceTag entry inside still says Tank1 after the
    // rename.
    EXPECT_EQ(ReadAll(Path("Tank3.cfg")), mine);
}

TEST_F(Operations, BackupComparedWithTheDescriptionsDefaultsAsText) {
    WriteAll(Path("Tank1.bak"),
             "[INFO]\nDeviceTag=Tank1\nTime_Stamp=2024-03-07 09:05:00\n[HREG]\n"
             "Gauge-Damping=010\nGauge-Span=20000\nGauge-Offset=-5\n[IREG]\n[ATC]\n");
    Bstr path{std::string_view(Path("Tank1.bak"))};
    SAFEARRAY *prefixes = nullptr, *names = nullptr, *values = nullptr, *types = nullptr,
              *units = nullptr;
    ASSERT_EQ(device->CompareBackupnIni(path.Get(), &prefixes, &names, &values, &types, &units),
              S_OK);
    // Passes the array to a Variant, which owns it and frees it after the texts are copied. Each
    // array may therefore go through this once and must not be used afterwards.
    auto texts = [](SAFEARRAY* a) {
        Variant v;
        v->vt = VT_ARRAY | VT_BSTR;
        v->parray = a;
        return Texts(v);
    };
    // The prefix is the part of the tag before the hyphen. The five arrays run in parallel:
    // position 0 describes Gauge-Damping, position 1 Gauge-Offset.
    EXPECT_EQ(texts(prefixes), (std::vector<std::string>{"Gauge", "Gauge"}));
    EXPECT_EQ(texts(names), (std::vector<std::string>{"Gauge-Damping", "Gauge-Offset"}));
    // The comparison is of texts, so "010" is reported and keeps its leading zero, although it is
    // the number 10. Gauge-Span matches its default and is left out.
    EXPECT_EQ(texts(values), (std::vector<std::string>{"010", "-5"}));
    EXPECT_EQ(texts(types), (std::vector<std::string>{"WORD", "INT"}));
    EXPECT_EQ(texts(units), (std::vector<std::string>{"s", "mm"}));

    SAFEARRAY *infoNames = nullptr, *infoValues = nullptr;
    ASSERT_EQ(device->GetDeviceInformation(path.Get(), &infoNames, &infoValues), S_OK);
    // The entries of [INFO] come back in file order, with names and values at matching positions.
    EXPECT_EQ(texts(infoNames), (std::vector<std::string>{"DeviceTag", "Time_Stamp"}));
    EXPECT_EQ(texts(infoValues), (std::vector<std::string>{"Tank1", "2024-03-07 09:05:00"}));
}

// A float's text goes to the report with a decimal point in a German session too: the report
// reads it back as a number, and "18500,500000" would read as 18500.
TEST_F(Operations, BackupFloatsComparedWithTheDefaultsKeepTheirDecimalPointInGerman) {
    // Takes the place of the description loaded in SetUp, because this test needs a register of
    // type float.
    ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(
                  (hv::testing::SmallDescription("vrn2A0.ini")).string()),
              S_OK);
    WriteAll(Path("Tank1.bak"), "[INFO]\nDeviceTag=Tank1\n[HREG]\nSip-TankHeight=18500.5\n");
    // The locale applies to the whole process. setlocale returns null when the locale is not
    // installed, and the test then stops with a hint.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "run scripts/setup.sh (de_DE)";
    Bstr path{std::string_view(Path("Tank1.bak"))};
    SAFEARRAY *prefixes = nullptr, *names = nullptr, *values = nullptr, *types = nullptr,
              *units = nullptr;
    const HRESULT hr =
        device->CompareBackupnIni(path.Get(), &prefixes, &names, &values, &types, &units);
    // The locale is set back before the result is asserted: a failing ASSERT leaves the function,
    // and later tests would otherwise run with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(hr, S_OK);
    Variant v;
    v->vt = VT_ARRAY | VT_BSTR;
    v->parray = values;
    // The float is formatted anew with six decimals, so "18500.5" in the backup is reported as
    // "18500.500000".
    EXPECT_EQ(Texts(v), std::vector<std::string>{"18500.500000"});
    // The values array is owned by the Variant above; the other four are freed here by hand.
    for (SAFEARRAY* a : {prefixes, names, types, units}) SafeArrayDestroy(a);
}

TEST_F(Operations, ConfigurationReportOfTheValuePositions) {
    Bstr vrn{std::string_view("VRN")};
    device->put_Type(vrn.Get());
    auto arrays = [](LONG names, LONG values, hv::SafeArray* n, hv::SafeArray* v) {
        *n = hv::SafeArray(VT_BSTR, ULONG(names));
        *v = hv::SafeArray(VT_VARIANT, ULONG(values));
        // Most values equal their own position, so a number in the report shows which position it
        // was taken from. The names stay empty, as the report's labels do not come from them.
        for (LONG k = 0; k < values; ++k) {
            Variant value{LONG(k)};
            if (k == 6) value = Variant(LONG(1234));
            if (k == 13) value = Variant(2.5f);
            // A float is printed with six decimals: 2.5 becomes 2.500000.
            if (k == 9) value = Variant(std::u16string_view(u"100% ok"));
            // SafeArrayPutElement copies the variant together with any string in it, so value may
            // end here.
            SafeArrayPutElement(v->Get(), &k, value.Get());
        }
    };
    hv::SafeArray names, values;
    arrays(16, 16, &names, &values);
    SAFEARRAY *n = names.Get(), *v = values.Get();
    Bstr path{std::string_view(Path("Report.txt"))}, serial{std::string_view("S-42")};
    ASSERT_EQ(device->GenerateConfigurationReport(path.Get(), serial.Get(), &n, &v), S_OK);
    // Position 6 is the operation time, 7 and 8 the software, 9 and 10 the status, 11 and 12 the
    // configuration, 13 the antenna and 14 and 15 the unit IDs. Positions 0 to 5 are not printed.
    // The percent sign at position 9 must come out as plain text and not act as a format
    // directive.
    EXPECT_EQ(ReadAll(Path("Report.txt")),
              "Configuration Report\r\n\r\nVRN Summary\r\n\r\n"
              "Operation Time:\t1234\r\n"
              "Software:\r\nBoot:\t7\tApplication:\t8\r\n"
              "Status:\r\nError:\t100% ok\tWarning:\t10\r\n"
              "Configuration:\r\nHW:\t11\tSW:\t12\r\n"
              "\r\nAntena Type:\t2.500000\r\n"
              "Unit ID:\r\nMB:\t14\tRSU:\t15\r\n"
              "\r\n\r\n Serial Number:\tS-42");

    arrays(9, 9, &names, &values);
    // The helper has replaced both arrays, so the raw pointers have to be fetched again.
    n = names.Get();
    v = values.Get();
    ASSERT_EQ(device->GenerateConfigurationReport(path.Get(), serial.Get(), &n, &v), S_OK);
    // Nine values end at position 8. Sections that need later positions are left out together with
    // their headings, and the serial number still closes the report.
    EXPECT_EQ(ReadAll(Path("Report.txt")),
              "Configuration Report\r\n\r\nVRN Summary\r\n\r\n"
              "Operation Time:\t1234\r\n"
              "Software:\r\nBoot:\t7\tApplication:\t8\r\n"
              "\r\n\r\n Serial Number:\tS-42");

    // Fewer values than names: refused, the earlier report stays.
    const std::string before = ReadAll(Path("Report.txt"));
    arrays(16, 12, &names, &values);
    n = names.Get();
    v = values.Get();
    // The refusal has to come before the file is opened for writing, or the earlier report would
    // be lost.
    EXPECT_EQ(device->GenerateConfigurationReport(path.Get(), serial.Get(), &n, &v), E_INVALIDARG);
    EXPECT_EQ(ReadAll(Path("Report.txt")), before);
}

TEST_F(Operations, BackupAnalysisUsesTheReportDescriptionOfTheBackup) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(hv::linkhub::GetApplicationClassObject(IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IApplication> app;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IApplication, app.PutVoid()), S_OK);
    const fs::path inis = folder / "Descriptions";
    fs::create_directories(inis);
    // The copy keeps its name because the description is found by type and version: DeviceType=bsk
    // and Version=2A0 lead to bsk2A0.ini.
    fs::copy_file(hv::testing::SmallDescription("bsk2A0.ini"), inis / "bsk2A0.ini");
    app->put_IniFilePath(Bstr(std::string_view(inis.string())).Get());
    WriteAll(Path("Tank1.bak"),
             "[INFO]\nDeviceTag=Tank1\nDeviceType=bsk\nVersion=2A0\n[HREG]\n"
             "Modbus-Parity=00\nGauge-Damping=10\n[IREG]\n[ATC]\n");
    Bstr bak{std::string_view(Path("Tank1.bak"))};
    SAFEARRAY *prefixes = nullptr, *names = nullptr, *values = nullptr, *types = nullptr,
              *units = nullptr;
    // SetUp has loaded a description for the device, but the application does not use it here: it
    // needs one loaded through LoadFileForConfigReport.
    EXPECT_EQ(app->CompareBackupnIni(bak.Get(), &prefixes, &names, &values, &types, &units),
              E_SM_INIDOC_NOT_FOUND);
    EXPECT_EQ(names, nullptr);
    ASSERT_EQ(app->LoadFileForConfigReport(bak.Get()), S_OK);
    ASSERT_EQ(app->CompareBackupnIni(bak.Get(), &prefixes, &names, &values, &types, &units), S_OK);
    auto texts = [](SAFEARRAY* a) {
        Variant v;
        v->vt = VT_ARRAY | VT_BSTR;
        v->parray = a;
        return Texts(v);
    };
    // Gauge-Damping=10 equals its default as text and is left out, whereas Modbus-Parity is
    // reported because "00" is compared as text and not as a number.
    EXPECT_EQ(texts(names), (std::vector<std::string>{"Modbus-Parity"}));
    EXPECT_EQ(texts(values), (std::vector<std::string>{"00"}));
    // Called for their side effect: each call frees the array it is given.
    texts(prefixes), texts(types), texts(units);

    SAFEARRAY* defaults = nullptr;
    ASSERT_EQ(app->GetDefaultValues(0, Bstr(std::string_view("Gauge-Ratio")).Get(), &defaults),
              S_OK);
    EXPECT_EQ(texts(defaults), (std::vector<std::string>{"-999", "-999", "-999", "%"}));
    SAFEARRAY *enumTexts = nullptr, *enumValues = nullptr;
    ASSERT_EQ(app->GetEnumEntries(1, Bstr(std::string_view("Modbus-Parity")).Get(), &enumTexts,
                                  &enumValues),
              S_OK);
    EXPECT_EQ(texts(enumTexts), (std::vector<std::string>{"None", "Odd", "Even"}));
    texts(enumValues);

    // A backup whose description is not there: loaded empty, its lookups fail.
    WriteAll(Path("Other.bak"), "[INFO]\nDeviceType=xyz\nVersion=1\n[HREG]\n");
    // No xyz1.ini exists in the folder, yet the load succeeds. The earlier description is gone all
    // the same, since the lookup of Modbus-Parity that worked above now fails.
    ASSERT_EQ(app->LoadFileForConfigReport(Bstr(std::string_view(Path("Other.bak"))).Get()), S_OK);
    EXPECT_EQ(app->GetEnumEntries(1, Bstr(std::string_view("Modbus-Parity")).Get(), &enumTexts,
                                  &enumValues),
              E_SM_TAG_NOT_FOUND);
    EXPECT_EQ(app->UnLoadFileForConfigReport(), S_OK);
}

TEST_F(Operations, ARegisterLogWhoseFileCannotBeWrittenDoesNotStart) {
    hv::SafeArray tags(VT_BSTR, 1);
    LONG k = 0;
    Bstr tag{std::string_view("Gauge-Damping")};
    SafeArrayPutElement(tags.Get(), &k, tag.Get());
    SAFEARRAY* tagArray = tags.Get();
    // The folder None does not exist, so the log file cannot be created in it.
    Bstr path{std::string_view((folder / "None" / "Log").string())};
    EXPECT_EQ(device->LogRegisters(1, 1, path.Get(), &tagArray), E_SM_LOGFILE_NOACCESS);
    // A first argument of 0 stops logging. The answer shows that the failed start has left no
    // logging behind.
    EXPECT_EQ(device->LogRegisters(0, 1, path.Get(), &tagArray), E_SM_NO_LOGGING_IN_PROGRESS);
    // Also when the first sample would come long after the start's wait.
    EXPECT_EQ(device->LogRegisters(1, 60, path.Get(), &tagArray), E_SM_LOGFILE_NOACCESS);
    EXPECT_EQ(device->LogRegisters(0, 1, path.Get(), &tagArray), E_SM_NO_LOGGING_IN_PROGRESS);
    LONG groups = -1;
    device->get_GroupCount(&groups);
    // The failed starts must also have removed any group they set up on the device.
    EXPECT_EQ(groups, 0);
    // An identifier the description lacks: refused at once.
    Bstr nope{std::string_view("Nope")};
    // Replaces the tag in the same array, so tagArray remains valid for the next calls.
    SafeArrayPutElement(tags.Get(), &k, nope.Get());
    EXPECT_TRUE(FAILED(device->LogRegisters(1, 1, path.Get(), &tagArray)));
    EXPECT_EQ(device->LogRegisters(0, 1, path.Get(), &tagArray), E_SM_NO_LOGGING_IN_PROGRESS);
}

// The entries of a ZIP file with their sizes, read back through the unzip library; empty
// when the file is no valid archive (unzip tests every entry's CRC while reading).
std::vector<std::pair<std::string, std::string>> ZipEntries(const fs::path& zip) {
    std::vector<std::pair<std::string, std::string>> out;
    unzFile uf = unzOpen64(zip.c_str());
    if (!uf) return out;
    // Entries are returned in the order of the archive's directory, which the test below relies on
    // when it uses a position.
    for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
        char name[256];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string data(info.uncompressed_size, '\0');
        if (unzOpenCurrentFile(uf) != UNZ_OK) break;
        const int n = unzReadCurrentFile(uf, data.data(), unsigned(data.size()));
        // Closing an entry reports a CRC mismatch only after all of its data has been read, so the
        // full read above has to come first and its length is checked too.
        const bool crc = unzCloseCurrentFile(uf) == UNZ_OK;
        if (n != int(data.size()) || !crc) return {};
        out.emplace_back(name, data);
    }
    unzClose(uf);
    return out;
}

TEST_F(Operations, ArchiveOfAFolderListsItsSmallFilesWithASeparator) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(hv::linkhub::GetApplicationClassObject(IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IApplication> app;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IApplication, app.PutVoid()), S_OK);
    const fs::path dir = folder / "Archive";
    fs::create_directories(dir / "Sub");
    WriteAll(dir / "Comm.log", std::string(100, 'c'));
    WriteAll(dir / "Curve.dat", std::string(1 << 20, 'd'));
    // The files of 4095 and 4096 bytes lie on either side of the size limit for the returned
    // names.
    WriteAll(dir / "Small.log", std::string(4095, 's'));
    WriteAll(dir / "Edge.log", std::string(4096, 'e'));
    WriteAll(dir / "Sub" / "Inner.txt", "x");
    const fs::path zip = folder / "Tank1.zip";
    // A file that is no archive is already there, so the test also shows that the target is
    // replaced rather than extended.
    WriteAll(zip, "an earlier archive");
    Bstr names;
    ASSERT_EQ(app->AddFilesToZip(Bstr(std::string_view(zip.string())).Get(),
                                 Bstr(std::string_view(dir.string())).Get(), names.Put()),
              S_OK);
    // Names are listed for files below 4096 bytes. Edge.log with exactly 4096 and the large
    // Curve.dat are missing from the list but are archived all the same.
    EXPECT_EQ(names.ToString(), "Comm.log|Small.log");
    const auto entries = ZipEntries(zip);
    ASSERT_EQ(entries.size(), 4u);
    std::vector<std::string> entryNames;
    for (const auto& [name, data] : entries) entryNames.push_back(name);
    // The four files of the folder itself are stored in name order; the subfolder and its
    // Inner.txt are not.
    EXPECT_EQ(entryNames,
              (std::vector<std::string>{"Comm.log", "Curve.dat", "Edge.log", "Small.log"}));
    // Position 1 is Curve.dat. Its 1,048,576 bytes must come back unchanged, which covers a file
    // much larger than the others.
    EXPECT_EQ(entries[1].second, std::string(1 << 20, 'd'));
    // The separate unzip program tests the archive as well; exit code 0 means it found no error.
    EXPECT_EQ(std::system(("unzip -tqq " + zip.string()).c_str()), 0);

    // An empty folder: an archive without entries and no names.
    fs::create_directories(folder / "Empty");
    ASSERT_EQ(
        app->AddFilesToZip(Bstr(std::string_view(zip.string())).Get(),
                           Bstr(std::string_view((folder / "Empty").string())).Get(), names.Put()),
        S_OK);
    // No names means a null string, and the text from the call before has been cleared.
    EXPECT_EQ(names.Get(), nullptr);
    EXPECT_TRUE(ZipEntries(zip).empty());

    // A folder that is not there, or an archive that cannot be written: the failure, and
    // the earlier archive stays.
    const std::string before = ReadAll(zip);
    EXPECT_EQ(
        app->AddFilesToZip(Bstr(std::string_view(zip.string())).Get(),
                           Bstr(std::string_view((folder / "None").string())).Get(), names.Put()),
        E_SM_INVALID_HANDLE);
    EXPECT_EQ(app->AddFilesToZip(Bstr(std::string_view((folder / "No" / "a.zip").string())).Get(),
                                 Bstr(std::string_view(dir.string())).Get(), names.Put()),
              E_SM_INVALID_HANDLE);
    // The missing source folder has to be noticed before the target is replaced, or the earlier
    // archive would be gone.
    EXPECT_EQ(ReadAll(zip), before);
}

}  // namespace

#pragma GCC visibility pop
