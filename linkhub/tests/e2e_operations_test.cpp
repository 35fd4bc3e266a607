// The device's long operations end to end: the real loopgate process with the simulated HART
// transmitter on a pseudo-terminal; a backup compared with the transmitter's registers, a
// configuration file's and the offline changes' upload checked in the transmitter, and a
// stopped backup that leaves the earlier file whole.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/tests/app_setup.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"
#include "testing/file_size_limit.h"
#include "testing/root.h"
#include "testing/wait.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using hv::Bstr;
using hv::ComPtr;
using hv::Variant;
using namespace hv::linkhub::testclient;

// Binary mode keeps the CR LF pairs that the log tests compare. A file that cannot be opened gives
// an empty string, so the polling loops can call this before the file exists.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A backup of the description's registers takes a while on a loaded machine.
constexpr auto kOperationBound = std::chrono::seconds(300);

// The loopgate processes of this test's root, those still running.
std::vector<pid_t> RootLoopgates() {
    // The tests that kill a server take their process numbers from here and compare or wait on a
    // later list.
    return lhtest::RootServerProcesses("loopgate");
}

// Holds one simulator for the whole test and a client that Begin can start anew. The tests call
// the device through IDevice and learn the results of started operations from the events recorded
// by the sink.
class OperationsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot("loopgate"));
        cfg = hv::testing::Root() / "Config";
        // A folder of its own, because the description written there is a changed copy.
        ini = hv::testing::Root() / "Descriptions";
        fs::create_directories(cfg / "Plant");
        fs::create_directories(ini);
        // One register marked to be left out of backups.
        std::string description = ReadAll(hv::testing::SmallDescription("bsk2A0.ini"));
        // The comma is part of the search text, so only an entry whose first value is exactly 0
        // matches. If it is missing, the assertion stops the test before replace is given a
        // position outside the text.
        const size_t at = description.find("HREG_Entry13=0,");
        ASSERT_NE(at, std::string::npos);
        // 15 is the length of the text searched for, comma included. The new text is one character
        // longer, which replace allows for.
        description.replace(at, 15, "HREG_Entry13=16,");
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the simulator and the client read it. Its name matches the ysl and 2A0
        // of the identity below.
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary) << description;
        hv::linkhub::CCfgFile::Identity id{u"HART", u"0", u"Tank1", u"ysl", u"2A0", false, 0};
        // The identity has to be on disk before Begin, which expects the client to find a
        // configured device.
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity(CfgFile(), id), S_OK);
        // Started before Begin, which needs the pseudo-terminal's name. It is kept apart from the
        // client, so the transmitter's registers survive a new Begin.
        sim = std::make_unique<SimProgram>(
            "hartsim",
            std::vector<std::string>{"--device", "type=ysl,ini=" + (ini / "ysl2A0.ini").string(),
                                     "--no-hartip"});
        ASSERT_FALSE(sim->Pty().empty());
        // A fatal assertion inside Begin only leaves Begin. This wrapper makes it end SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
    // The client started, its device's description loaded, and a fresh sink.
    void Begin() {
        // SetUp calls this once, and the test that kills servers calls it again after each case.
        // The old device is released before its application is terminated; on the first call there
        // is neither.
        device = nullptr;
        if (app) Call(app.Get(), "Terminate");
        ComPtr<IDispatch> d =
            lhtest::StartLateBound(cfg, ini, "OrvikVessonic.loopgate", "HART", &app);
        ASSERT_TRUE(d);
        // The application is started by name, but the tests go on through the typed interface,
        // which gives them plain HRESULTs to compare.
        ASSERT_EQ(d->QueryInterface(IID_IDevice, device.PutVoid()), S_OK);
        PointHartChannelAt(sim->Pty());
        ASSERT_EQ(device->LoadIniFile(), S_OK);

        // A new sink with a new event list each time, so Completion cannot find an event left over
        // from an earlier client.
        ASSERT_EQ(hv::linkhub::CreateKVRCallBacks(sink.Put()), S_OK);
        events = AdviseEvents(sink.Get(), DIID__IKVRCallBacksEvents);
        ASSERT_TRUE(events);
    }
    void TearDown() override {
        // The device and the sink go before Terminate, and the application before CoUninitialize.
        // Left to the fixture's destructor, these releases would come after COM is shut down.
        device = nullptr;
        sink = nullptr;
        if (app) Call(app.Get(), "Terminate");
        app = nullptr;
        CoUninitialize();
    }

    std::string CfgFile() const { return (cfg / "Plant" / "Tank1.cfg").string(); }

    // The transmitter's value of a register by identifier.
    std::string SimValue(const std::string& id) {
        // A good reply starts with "ok ", and the value runs from position 3 to the last character
        // that is not a line end. For "ok 42\n" that last position is 4, so 4 - 2 = 2 characters
        // are taken: "42". Another reply is returned whole, so that a failed comparison shows it.
        const std::string reply = sim->Command("value hreg " + id);
        return reply.rfind("ok ", 0) == 0 ? reply.substr(3, reply.find_last_not_of("\r\n") - 2)
                                          : reply;
    }

    // Waits for the completion event of the operation; its arguments.
    bool Completion(DISPID id, Events::Event* out) {
        // Looks through the whole recorded list each time, so an event that came before this call
        // counts too. The first event with the identifier is copied out. After the bound the
        // result is false and out is left as it was.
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

    // Declared first and so destroyed last, after the pointers below it.
    std::unique_ptr<SimProgram> sim;
    fs::path cfg, ini;
    ComPtr<IDispatch> app;
    ComPtr<IDevice> device;
    ComPtr<IKVRCallBacks> sink;
    ComPtr<Events> events;
};

TEST_F(OperationsEndToEnd, BackupOnAWorkerHoldsTheTransmittersRegisters) {
    // Set before the backup, so that the file can be checked against a known value and not only
    // against whatever the simulator starts with.
    sim->Command("set hreg 5 42");
    ASSERT_EQ(device->Connect(), S_OK);
    const std::string bakPath = (cfg / "Tank1.bak").string();
    {
        Bstr path{std::string_view(bakPath)};
        // S_OK here tells only that the backup has started. Its result comes as the first argument
        // of the completion event.
        ASSERT_EQ(device->StartBackup(sink.Get(), path.Get(), 0), S_OK);
    }  // the caller's text is gone while the worker runs
    Events::Event done;
    ASSERT_TRUE(Completion(DISPID_KVREV_BACKUPCOMPLETE, &done));
    EXPECT_EQ(done.args[0]->lVal, 0);
    std::vector<LONG> progress;
    for (const Events::Event& e : events->All())
        if (e.id == DISPID_KVREV_BACKUPEVENT) progress.push_back(e.args[0]->lVal);
    // The whole list is compared, so a step that is missing, repeated or out of order fails.
    EXPECT_EQ(progress, (std::vector<LONG>{20, 70, 99}));

    hv::linkhub::CBakFile bak;
    ASSERT_EQ(bak.Open(bakPath), S_OK);
    std::u16string text;
    EXPECT_EQ(bak.GetInfo(u"DeviceTag", &text), S_OK);
    EXPECT_EQ(hv::FromUtf16(text), "Tank1");
    EXPECT_EQ(bak.GetInfo(u"Time_Stamp", &text), S_OK);
    // The time changes from run to run, so only the length of its text is checked.
    EXPECT_EQ(text.size(), 19u);
    hv::linkhub::Entries hreg, ireg;
    ASSERT_EQ(bak.List(u"[HREG]", &hreg), S_OK);
    // Every holding register of the description but Display-Text0 and the three command
    // registers, in description order.
    ASSERT_EQ(hreg.names.size(), 17u);
    EXPECT_EQ(hv::FromUtf16(hreg.names[0]), "Modbus-Address");
    // Display-Text0, marked with 16 in SetUp, is left out, so Display-Text1 stands at index 13.
    EXPECT_EQ(hv::FromUtf16(hreg.names[13]), "Display-Text1");
    for (size_t k = 0; k < hreg.names.size(); ++k) {
        const std::string id = hv::FromUtf16(hreg.names[k]);
        // Compared as numbers, so that 42 and 42.0 are equal. Text that does not start with a
        // number counts as 0 on both sides.
        EXPECT_EQ(std::strtod(hv::FromUtf16(hreg.values[k]).c_str(), nullptr),
                  std::strtod(SimValue(id).c_str(), nullptr))
            << id;
    }
    // Ties the comparison above to the value set at the start of the test.
    EXPECT_EQ(hv::FromUtf16(hreg.values[3]), "42");  // Gauge-Damping
    EXPECT_EQ(bak.List(u"[IREG]", &ireg), S_OK);
    // The section can be listed without an error but holds no entries.
    EXPECT_TRUE(ireg.names.empty());
    // Starts at -1, so a call that leaves it untouched cannot pass for zero groups. Zero shows
    // that the backup removed the group it worked with.
    LONG groups = -1;
    device->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0);
}

TEST_F(OperationsEndToEnd, AStoppedBackupLeavesTheEarlierFileWhole) {
    ASSERT_EQ(device->Connect(), S_OK);
    const fs::path bakPath = cfg / "Tank1.bak";
    const std::string old = "[INFO]\nDeviceTag=Tank1\n[HREG]\nGauge-Damping=10\n";
    // The temporary stream closes the file in this statement, so the earlier backup is complete on
    // disk before the new one starts.
    std::ofstream(bakPath, std::ios::binary) << old;
    Bstr path{std::string_view(bakPath.string())};
    ASSERT_EQ(device->StartBackup(sink.Get(), path.Get(), 1), S_OK);
    // The checks below follow without a wait, so they hold only if the worker has finished with
    // the file and the group by the time the stop returns.
    EXPECT_EQ(device->StopOperation(CTX_Backup), S_OK);
    EXPECT_EQ(ReadAll(bakPath), old);
    // A stopped backup reports through the stop's result and sends no completion event.
    for (const Events::Event& e : events->All()) EXPECT_NE(e.id, DISPID_KVREV_BACKUPCOMPLETE);
    LONG groups = -1;
    device->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0);
}

TEST_F(OperationsEndToEnd, ConfigurationFileAndOfflineChangesReachTheTransmitter) {
    ASSERT_EQ(device->Connect(), S_OK);
    const fs::path other = cfg / "Other.cfg";
    // Display-Contrast stands in both sections: the 7 under [NEW] has to win over the 3 under
    // [UPLOADED]. Gauge-Damping stands only under [UPLOADED] and is sent too. Nope is no register
    // of the description.
    std::ofstream(other, std::ios::binary)
        << "[INFO]\nDeviceTag=Other\n[OPTION]\n[NEW]\nDisplay-Contrast=7\n[UPLOADED]\n"
           "Gauge-Damping=77\nDisplay-Contrast=3\nNope=1\n";
    Bstr path{std::string_view(other.string())};
    ASSERT_EQ(device->StartUploadCfgFile(sink.Get(), path.Get()), S_OK);
    Events::Event done;
    ASSERT_TRUE(Completion(DISPID_KVREV_UPLOADCFGCOMPLETE, &done));
    // The unknown Nope does not make the upload fail.
    EXPECT_EQ(done.args[0]->lVal, 0);
    EXPECT_EQ(SimValue("Gauge-Damping"), "77");
    EXPECT_EQ(SimValue("Display-Contrast"), "7");
    hv::linkhub::CCfgFile file;
    // The values came from Other.cfg, but what was sent is recorded as uploaded in the device's
    // own file. Nope was not sent, so it has no entry there.
    ASSERT_EQ(file.Open(CfgFile()), S_OK);
    std::u16string text;
    EXPECT_EQ(file.GetUploaded(u"Gauge-Damping", &text), S_OK);
    EXPECT_EQ(hv::FromUtf16(text), "77");
    EXPECT_EQ(file.GetUploaded(u"Display-Contrast", &text), S_OK);
    EXPECT_EQ(hv::FromUtf16(text), "7");
    EXPECT_TRUE(FAILED(file.GetUploaded(u"Nope", &text)));

    // A change made offline waits in [NEW] and goes to the device with Upload.
    ASSERT_EQ(file.SetNew(u"Gauge-Damping", u"55"), S_OK);
    ASSERT_EQ(file.Save(CfgFile()), S_OK);
    // The test lets go of its copy before Upload and opens the file again afterwards, because
    // Upload changes it on disk.
    file.Close();
    events->Clear();
    // Unlike the started operations, the transmitter's value is checked as soon as this call
    // returns. The completion event is looked for only at the end.
    EXPECT_EQ(device->Upload(sink.Get()), S_OK);
    EXPECT_EQ(SimValue("Gauge-Damping"), "55");
    ASSERT_EQ(file.Open(CfgFile()), S_OK);
    EXPECT_EQ(file.GetUploaded(u"Gauge-Damping", &text), S_OK);
    EXPECT_EQ(hv::FromUtf16(text), "55");
    hv::linkhub::Entries fresh;
    file.GetNewEntries(&fresh);
    // The sent entry has moved: Gauge-Damping now reads 55 as uploaded, and nothing is left under
    // [NEW].
    EXPECT_TRUE(fresh.names.empty());
    ASSERT_TRUE(Completion(DISPID_KVREV_UPLOADCOMPLETE, &done));
    EXPECT_EQ(done.args[0]->lVal, 0);
}

TEST_F(OperationsEndToEnd, RegisterLogAppendsSampleLinesOfTheTransmittersValues) {
    sim->Command("set hreg 5 42");
    ASSERT_EQ(device->Connect(), S_OK);
    const fs::path base = cfg / "Tank1_Registers";
    // The log adds 0.log to the base path it is given. The file is filled beforehand to show that
    // a log appends and does not overwrite.
    const fs::path file = cfg / "Tank1_Registers0.log";
    std::ofstream(file, std::ios::binary) << "an earlier log\r\n";
    hv::SafeArray tags(VT_BSTR, 2);
    const char* names[] = {"Gauge-Damping", "Gauge-Span"};
    for (LONG k = 0; k < 2; ++k) {
        Bstr b{std::string_view(names[k])};
        // SafeArrayPutElement stores a copy of the string, so b may go at the end of each round.
        SafeArrayPutElement(tags.Get(), &k, b.Get());
    }
    // LogRegisters takes the address of an array pointer, so the pointer needs a variable of its
    // own. tags still owns the array.
    SAFEARRAY* tagArray = tags.Get();
    Bstr path{std::string_view(base.string())};
    // A first argument of 0 ends a log and 1 starts one. Ending without a running log and starting
    // a second one are each refused with a code of their own.
    EXPECT_EQ(device->LogRegisters(0, 1, path.Get(), &tagArray), E_SM_NO_LOGGING_IN_PROGRESS);
    ASSERT_EQ(device->LogRegisters(1, 1, path.Get(), &tagArray), S_OK);
    EXPECT_EQ(device->LogRegisters(1, 1, path.Get(), &tagArray), E_SM_LOGGING_IN_PROGRESS);
    // A sample taken before the server's first poll of the group reads as "CFAIL".
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Running out of time does not fail here. The count of good lines at the end of the test
    // catches it.
    while (ReadAll(file).find("\t42\t20000\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Bstr number, data;
    EXPECT_EQ(device->GetLogRegistersData(number.Put(), data.Put()), S_OK);
    EXPECT_FALSE(number.ToString().empty());
    EXPECT_EQ(device->StopOperation(CTX_Log), S_OK);
    // After the stop the call still succeeds, but the last sample's values are gone.
    EXPECT_EQ(device->GetLogRegistersData(number.Put(), data.Put()), S_OK);
    EXPECT_EQ(data.ToString(), "");
    LONG groups = -1;
    device->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0);

    const std::string text = ReadAll(file);
    // rfind from position 0 tests only the start of the text. The expected part ends at the tab
    // after "Time Stamp", because the time itself differs in each run. The second argument of
    // LogRegisters shows up as the interval of 1 second.
    ASSERT_EQ(text.rfind("an earlier log\r\n[LOG_INFO]\r\nTime_Interval\t1\tsecond(s)\r\n"
                         "Time Stamp\t",
                         0),
              0u)
        << text;
    // Without columns set by the caller, the heads are the tags and the line below gives the
    // units, s and mm.
    const std::string head = "\r\n\r\nSample No\tGauge-Damping\tGauge-Span\r\n#\ts\tmm\r\n";
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    // Consecutive sample lines from 1, each the registers' values or "CFAIL".
    std::istringstream lines(text.substr(at + head.size()));
    std::string line;
    int expected = 1, good = 0;
    while (std::getline(lines, line)) {
        // The number rises by one for each line, so a missing or repeated sample fails at the
        // first line that is out of step.
        const std::string prefix = std::to_string(expected++) + "\t";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << text;
        const std::string rest = line.substr(prefix.size());
        EXPECT_TRUE(rest == "42\t20000\r" || rest == "CFAIL\r") << line;
        // Adds 1 for a line with values and 0 for "CFAIL", so the check below asks for at least
        // one real sample.
        good += rest == "42\t20000\r";
    }
    EXPECT_GE(good, 1);
}

// Columns set for a reader: the file has their heads and units and the values scaled with the
// decimal sign given, while the last sample stays raw for the caller; columns that would break
// the file's layout are refused.
TEST_F(OperationsEndToEnd, RegisterLogColumnsNameAndScaleTheValuesOfTheFile) {
    sim->Command("set hreg 5 42");
    ASSERT_EQ(device->Connect(), S_OK);
    // Builds an array of strings in the order given. An empty list would give an array without
    // elements.
    const auto strings = [](std::vector<std::string> texts) {
        hv::SafeArray a(VT_BSTR, ULONG(texts.size()));
        for (LONG k = 0; k < LONG(texts.size()); ++k) {
            Bstr b{std::string_view(texts[size_t(k)])};
            SafeArrayPutElement(a.Get(), &k, b.Get());
        }
        return a;
    };
    struct Columns {
        std::vector<std::string> heads, units, factors, offsets, decimals;
        const char* sign;
    };
    // The arrays are named locals because the call needs the address of each pointer. They and the
    // temporary sign last until SetLogColumns has returned.
    const auto set = [&](const Columns& c) {
        hv::SafeArray h = strings(c.heads), u = strings(c.units), f = strings(c.factors),
                      o = strings(c.offsets), d = strings(c.decimals);
        SAFEARRAY *ph = h.Get(), *pu = u.Get(), *pf = f.Get(), *po = o.Get(), *pd = d.Get();
        return device->SetLogColumns(&ph, &pu, &pf, &po, &pd, Bstr{std::string_view(c.sign)}.Get());
    };
    // Each set is a valid single column but for one thing: two units for one head, a tab in the
    // head, a line end in the unit, a comma in the factor, a fraction as the number of decimals,
    // and a tab, a digit or nothing as the decimal sign. Factors are thus written with a point
    // even when the file's sign is a comma.
    const Columns refused[] = {
        {{"Damping"}, {"s", "m"}, {"1"}, {"0"}, {"1"}, ","},
        {{"Damp\ting"}, {"s"}, {"1"}, {"0"}, {"1"}, ","},
        {{"Damping"}, {"s\r\n"}, {"1"}, {"0"}, {"1"}, ","},
        {{"Damping"}, {"s"}, {"0,1"}, {"0"}, {"1"}, ","},
        {{"Damping"}, {"s"}, {"1"}, {"0"}, {"1.5"}, ","},
        {{"Damping"}, {"s"}, {"1"}, {"0"}, {"1"}, "\t"},
        {{"Damping"}, {"s"}, {"1"}, {"0"}, {"1"}, "5"},
        {{"Damping"}, {"s"}, {"1"}, {"0"}, {"1"}, ""},
    };
    for (const Columns& c : refused)
        EXPECT_EQ(set(c), E_INVALIDARG) << c.heads[0] << " " << c.units[0] << " " << c.sign;
    // The value is multiplied by the factor first and the offset is added after. 42 * 0.1 + 0 with
    // one decimal gives 4,2. 20000 * 0.001 - 20.0004 is -0.0004, which three decimals show as
    // 0,000.
    ASSERT_EQ(set({{"Damping time", "Span"},
                   {"s", "m"},
                   {"0.1", "0.001"},
                   {"0", "-20.0004"},
                   {"1", "3"},
                   ","}),
              S_OK);

    const fs::path base = cfg / "Tank1_Read";
    const fs::path file = cfg / "Tank1_Read0.log";
    hv::SafeArray tags = strings({"Gauge-Damping", "Gauge-Span"});
    SAFEARRAY* tagArray = tags.Get();
    Bstr path{std::string_view(base.string())};
    // The columns set above are matched to the tags by position: Damping time to Gauge-Damping and
    // Span to Gauge-Span.
    ASSERT_EQ(device->LogRegisters(1, 1, path.Get(), &tagArray), S_OK);
    // This set would be valid at another time. It is refused because the heads of the running log
    // are already in its file.
    EXPECT_EQ(set({{"Damping"}, {"s"}, {"1"}, {"0"}, {"1"}, ","}), E_SM_LOGGING_IN_PROGRESS);
    // 20000 mm less 20.0004 m rounds to a zero without its sign.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadAll(file).find("\t4,2\t0,000\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Bstr number, data;
    EXPECT_EQ(device->GetLogRegistersData(number.Put(), data.Put()), S_OK);
    // The caller gets the register values as they are, separated by a tab, not the scaled ones of
    // the file.
    EXPECT_EQ(data.ToString(), "42\t20000");
    EXPECT_EQ(device->StopOperation(CTX_Log), S_OK);
    const std::string text = ReadAll(file);
    EXPECT_NE(text.find("\r\n\r\nSample No\tDamping time\tSpan\r\n#\ts\tm\r\n"), std::string::npos)
        << text;
    // If the loop above ran out of time, the test fails here with the file's text.
    EXPECT_NE(text.find("\t4,2\t0,000\r\n"), std::string::npos) << text;
}

// A full disk (a file size limit) loses samples whole, says so at the next call and at the
// stop, and the log writes again once there is room.
TEST_F(OperationsEndToEnd, RegisterLogOnAFullDiskSaysSoAndWritesAgainWithRoom) {
    sim->Command("set hreg 5 42");
    ASSERT_EQ(device->Connect(), S_OK);
    const fs::path base = cfg / "Tank1_Full";
    const fs::path file = cfg / "Tank1_Full0.log";
    hv::SafeArray tags(VT_BSTR, 1);
    LONG first = 0;
    Bstr tag{std::string_view("Gauge-Damping")};
    SafeArrayPutElement(tags.Get(), &first, tag.Get());
    SAFEARRAY* tagArray = tags.Get();
    Bstr path{std::string_view(base.string())};
    ASSERT_EQ(device->LogRegisters(1, 1, path.Get(), &tagArray), S_OK);
    Bstr number, data;
    // Reads the number text again at each call, so it gives the sample last fetched by waitFor.
    auto sampleNumber = [&] { return std::atol(number.ToString().c_str()); };
    // Polls until the call gives the wanted result. For S_OK the sample must also be newer than
    // the given number, since a sample already seen would be returned again. number and data keep
    // what the last poll fetched.
    auto waitFor = [&](HRESULT wanted, long after) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (device->GetLogRegistersData(number.Put(), data.Put()) == wanted &&
                (wanted != S_OK || sampleNumber() > after))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(waitFor(S_OK, 0));

    long lastBefore = 0;
    {
        // The limit is the file's present size, so a further sample has no room. It is lifted when
        // the block ends.
        hv::testing::FileSizeLimit full(fs::file_size(file));
        ASSERT_TRUE(full.Ok());
        ASSERT_TRUE(waitFor(E_SM_LOGFILE_NOACCESS, 0));
        lastBefore = sampleNumber();  // the last sample written stays readable
        EXPECT_GE(lastBefore, 1);
    }
    // The sample after lastBefore was lost to the limit, so the wait is for one later still. With
    // lastBefore at 3, sample 4 is the lost one and 5 or higher ends the wait.
    ASSERT_TRUE(waitFor(S_OK, lastBefore + 1));
    // Kept now because the next waitFor overwrites number. The file is searched for this sample at
    // the end.
    const long resumed = sampleNumber();

    {
        hv::testing::FileSizeLimit full(fs::file_size(file));
        ASSERT_TRUE(waitFor(E_SM_LOGFILE_NOACCESS, 0));
        // The stop passes on that samples were lost but still ends the log: the group is gone and
        // ending it again finds no log running.
        EXPECT_EQ(device->StopOperation(CTX_Log), E_SM_LOGFILE_NOACCESS);
    }
    LONG groups = -1;
    device->get_GroupCount(&groups);
    EXPECT_EQ(groups, 0);
    EXPECT_EQ(device->LogRegisters(0, 1, path.Get(), &tagArray), E_SM_NO_LOGGING_IN_PROGRESS);

    // Whole lines only, rising numbers with the lost ones left out.
    const std::string text = ReadAll(file);
    const std::string head = "Sample No\tGauge-Damping\r\n#\ts\r\n";
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    // A sample cut off in the middle would leave the file without its final line end.
    ASSERT_TRUE(text.ends_with("\r\n")) << text;
    std::istringstream lines(text.substr(at + head.size()));
    std::string line;
    long previous = 0;
    bool sawGap = false, sawResumed = false;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(line.ends_with("\r")) << line;
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const long n = std::atol(line.substr(0, tab).c_str());
        ASSERT_GT(n, previous) << text;
        // A step of more than one, such as 3 to 5, is the place of a lost sample. Numbers need
        // only rise, so more than one gap is allowed.
        sawGap = sawGap || n > previous + 1;
        // The sample fetched after the limit was lifted has to stand in the file as well, not only
        // in the answer to the caller.
        sawResumed = sawResumed || n == resumed;
        previous = n;
        const std::string rest = line.substr(tab + 1);
        EXPECT_TRUE(rest == "42\r" || rest == "CFAIL\r") << line;
    }
    EXPECT_TRUE(sawGap) << text;
    EXPECT_TRUE(sawResumed) << text;
}

// A server killed under a running log: the next sample starts a new one and the samples are
// the transmitter's values again.
TEST_F(OperationsEndToEnd, RegisterLogGetsANewServerWhenItsServerDies) {
    sim->Command("set hreg 5 42");
    ASSERT_EQ(device->Connect(), S_OK);
    const fs::path base = cfg / "Tank1_Killed";
    hv::SafeArray tags(VT_BSTR, 1);
    LONG first = 0;
    Bstr tag{std::string_view("Gauge-Damping")};
    SafeArrayPutElement(tags.Get(), &first, tag.Get());
    SAFEARRAY* tagArray = tags.Get();
    Bstr path{std::string_view(base.string())};
    ASSERT_EQ(device->LogRegisters(1, 1, path.Get(), &tagArray), S_OK);
    Bstr number, data;
    // Waits for a sample with the transmitter's value and a number above the given one. "CFAIL"
    // samples are passed over because their data is not 42. The bound is longer than in the other
    // log tests, as a new server has to start within it.
    auto waitForValue = [&](long after) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            if (device->GetLogRegistersData(number.Put(), data.Put()) == S_OK &&
                data.ToString() == "42" && std::atol(number.ToString().c_str()) > after)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(waitForValue(0));
    const std::vector<pid_t> before = RootLoopgates();
    ASSERT_FALSE(before.empty());
    for (pid_t pid : before) ::kill(pid, SIGKILL);
    // The number of the last sample fetched before the kill.
    const long killedAt = std::atol(number.ToString().c_str());
    // One more sample may have been taken between that fetch and the kill, so the next number
    // alone would prove nothing. A value from killedAt + 2 on is asked for.
    ASSERT_TRUE(waitForValue(killedAt + 1)) << "the log never read the transmitter again";
    const std::vector<pid_t> after = RootLoopgates();
    ASSERT_FALSE(after.empty());
    // None of the killed processes is in the new list, so the values come from a server started
    // since.
    for (pid_t pid : after) EXPECT_EQ(std::count(before.begin(), before.end(), pid), 0);
    EXPECT_EQ(device->StopOperation(CTX_Log), S_OK);

    // The failed samples are those of the new server's start, not the rest of the log.
    const std::string text = ReadAll(cfg / "Tank1_Killed0.log");
    size_t failed = 0;
    // Each search starts one character after the last hit, so each failed sample is counted once.
    for (size_t at = text.find("\tCFAIL\r\n"); at != std::string::npos;
         at = text.find("\tCFAIL\r\n", at + 1))
        ++failed;
    // With one sample a second, this gives the new server about ten seconds to deliver values.
    EXPECT_LE(failed, 10u) << text;
}

// Each wait for what the server sends, with the server killed while it waits for the silent
// transmitter: the caller learns that the server is gone, not that the device did not answer.
TEST_F(OperationsEndToEnd, AServerKilledMidOperationIsToldAsGoneByEveryWait) {
    using Start = std::function<HRESULT()>;
    // connectFirst is false only for the case that tests Connect itself, which has to meet the
    // silent transmitter. The others need a connection made while it still answers.
    struct Case {
        const char* name;
        bool connectFirst;
        Start run;  // runs on a thread of its own until the operation ends; its result
    };
    const fs::path bakPath = cfg / "Killed.bak";
    const Case cases[] = {
        {"connect", false, [&] { return device->Connect(); }},
        {"read values", true,
         [&] {
             ComPtr<IGroup> group;
             Bstr name{std::string_view("Values")};
             // No RegisterItems follows in this case: ReadValues is called straight after the item
             // is added.
             HRESULT hr = device->AddGroup2(name.Get(), 1, 1000, 5, 0, 0.0f, 0, group.Put());
             if (FAILED(hr)) return hr;
             Bstr id{std::string_view("Gauge-Damping")};
             if (hr = group->AddItem3(1, id.Get(), 1); FAILED(hr)) return hr;
             SAFEARRAY* values = nullptr;
             hr = group->ReadValues(&values);
             // values stays null if the read fails, and SafeArrayDestroy accepts null.
             SafeArrayDestroy(values);
             return hr;
         }},
        {"backup", true,
         [&] {
             Bstr path{std::string_view(bakPath.string())};
             // A good start tells nothing of the result, so the case waits for the completion
             // event and returns its code. Without an event it returns E_FAIL, which the check
             // below does not accept.
             if (HRESULT hr = device->StartBackup(sink.Get(), path.Get(), 0); FAILED(hr)) return hr;
             Events::Event done;
             return Completion(DISPID_KVREV_BACKUPCOMPLETE, &done) ? HRESULT(done.args[0]->lVal)
                                                                   : E_FAIL;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.connectFirst) {
            ASSERT_TRUE(hv::testing::WaitUntil([&] { return device->Connect() == S_OK; }));
        }
        sim->Command("fault silent");
        // Cleared after the transmitter has gone silent, so that requests from the Connect above
        // are not taken for those of the operation.
        sim->Command("clearhistory");
        // The operation blocks until the server is lost, so it needs a thread of its own, with COM
        // initialised there. The case and the fixture's pointers are used by reference and are not
        // changed until the result has been fetched.
        auto during = std::async(std::launch::async, [&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            const HRESULT hr = c.run();
            CoUninitialize();
            return hr;
        });
        // Requests that go unanswered: the server waits for the transmitter.
        ASSERT_TRUE(hv::testing::WaitUntil(
            [&] { return sim->Command("history").find(" -\n") != std::string::npos; }));
        const std::vector<pid_t> servers = RootLoopgates();
        // One server only, so the kill is certain to hit the one the operation waits for.
        ASSERT_EQ(servers.size(), 1u);
        ASSERT_EQ(::kill(servers[0], SIGKILL), 0);
        ASSERT_EQ(during.wait_for(kOperationBound), std::future_status::ready);
        const HRESULT hr = during.get();
        EXPECT_TRUE(hr == RPC_S_SERVER_UNAVAILABLE || hr == RPC_E_DISCONNECTED) << std::hex << hr;
        // A backup that is cut short leaves no file behind. The other cases do not write one.
        EXPECT_FALSE(fs::exists(bakPath));
        // A new server for the next case, the transmitter answering again.
        ASSERT_TRUE(hv::testing::WaitUntil([&] { return RootLoopgates().empty(); }));
        // The fault is cleared before Begin, so that the next case's Connect gets its answers.
        // Begin then replaces the device, the sink and the event list.
        sim->Command("fault none");
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
}

}  // namespace

#pragma GCC visibility pop
