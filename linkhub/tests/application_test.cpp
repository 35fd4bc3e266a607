// linkhub.Application as the configuration program meets it: the module registered in a fresh
// root, created by ProgID, starting and stopping the real loopgate process.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "linkhub/linkhub_interfaces.h"
#include "linkhub/ports.h"
#include "linkhub/tests/app_setup.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/win/codepage.h"
#include "testing/read_only_root.h"
#include "testing/root.h"

namespace {

using hv::Bstr;
using hv::ComPtr;

constexpr const char* kLoopgate = "OrvikVessonic.loopgate";

// The loopgate processes started from this root.
std::vector<pid_t> LoopgateProcesses() {
    return lhtest::RootServerProcesses("loopgate");
}

bool LoopgateGone() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!LoopgateProcesses().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return LoopgateProcesses().empty();
}

// A BSTR array with lower bound 1, as the configuration program's arrays start.
hv::SafeArray Texts(const std::vector<const char*>& texts) {
    hv::SafeArray a(VT_BSTR, ULONG(texts.size()), 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        Bstr b;
        if (texts[i]) b = Bstr(std::string_view(texts[i]));
        EXPECT_EQ(a.PutAt({LONG(i + 1)}, b.Get()), S_OK);
    }
    return a;
}

class LinkhubApplication : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
        ASSERT_EQ(hv::testing::RegisterModule("linkhub.so"), 0);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(u"linkhub.Application", &clsid), S_OK);
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IApplication, app.PutVoid()),
            S_OK);
    }
    void TearDown() override {
        app = nullptr;
        CoUninitialize();
    }

    HRESULT Initialize(const std::vector<const char*>& progIds,
                       const std::vector<const char*>& names,
                       const std::vector<const char*>& channels) {
        hv::SafeArray a = Texts(progIds), b = Texts(names), c = Texts(channels);
        SAFEARRAY* pa = a.Get();
        SAFEARRAY* pb = b.Get();
        SAFEARRAY* pc = c.Get();
        return app->Initialize(&pa, &pb, &pc);
    }
    HRESULT ReleaseChannel(const char* protocol) {
        Bstr p{std::string_view(protocol)};
        return app->ReleaseChannel(p.Get());
    }

    ComPtr<IApplication> app;
};

TEST_F(LinkhubApplication, StartsFindsReleasesAndStopsTheServer) {
    ASSERT_EQ(Initialize({kLoopgate}, {"HART"}, {"1"}), S_OK);
    ASSERT_FALSE(LoopgateProcesses().empty());

    // The server's own error texts, found by its name; another letter case finds nothing.
    Bstr text;
    ASSERT_EQ(
        app->GetErrorString(Bstr(std::string_view("HART")).Get(), LONG(0xC004208F), text.Put()),
        S_OK);
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_NE(text.ToString().find("143"), std::string::npos) << text.ToString();
    Bstr none;
    EXPECT_EQ(app->GetErrorString(Bstr(std::string_view("hart")).Get(), 1, none.Put()), S_OK);
    EXPECT_EQ(none.Get(), nullptr);

    // A connection the channel never gave out cannot be dropped.
    Bstr hart{std::string_view("HART")};
    EXPECT_EQ(app->DropCallback(hart.Get(), 4711), E_SM_DROP_CALLBACK_FAILED);
    EXPECT_EQ(app->DropCallback(Bstr(std::string_view("modbus")).Get(), 1), E_SM_INVALID_PROTOCOL);

    EXPECT_EQ(ReleaseChannel("hart"), E_SM_INVALID_PROTOCOL);
    EXPECT_EQ(ReleaseChannel("HART"), S_OK);

    // Restart empties the table and the paths; the server goes.
    ASSERT_EQ(app->put_IniFilePath(Bstr(std::string_view("/opt/ini")).Get()), S_OK);
    ASSERT_EQ(app->Restart(), S_OK);
    EXPECT_EQ(ReleaseChannel("HART"), E_SM_INVALID_PROTOCOL);
    Bstr path;
    EXPECT_EQ(app->get_IniFilePath(path.Put()), E_SM_OUT_OF_MEMORY);
    EXPECT_TRUE(LoopgateGone());

    // A second Initialize first gives up the first table; Terminate ends the server.
    ASSERT_EQ(Initialize({kLoopgate}, {"HART"}, {"2"}), S_OK);
    ASSERT_EQ(Initialize({kLoopgate}, {"HART"}, {"1"}), S_OK);
    EXPECT_EQ(ReleaseChannel("HART"), S_OK);
    ASSERT_EQ(app->Terminate(), S_OK);
    EXPECT_EQ(ReleaseChannel("HART"), E_SM_INVALID_PROTOCOL);
    EXPECT_TRUE(LoopgateGone());
}

TEST_F(LinkhubApplication, InitializeFailuresKeepWhatWasStartedAndLoseNothingOnBadInput) {
    // The second of three servers cannot be created: the first stays reachable.
    EXPECT_EQ(
        Initialize({kLoopgate, "No.Such.Server", kLoopgate}, {"HART", "X", "Y"}, {"1", "1", "1"}),
        E_SM_INVALID_SERVER);
    EXPECT_EQ(ReleaseChannel("HART"), S_OK);
    EXPECT_EQ(ReleaseChannel("Y"), E_SM_INVALID_PROTOCOL);

    // More entries than slots are refused before the running table is touched.
    std::vector<const char*> eleven(11, kLoopgate);
    EXPECT_EQ(Initialize(eleven, eleven, eleven), E_INVALIDARG);
    EXPECT_EQ(ReleaseChannel("HART"), S_OK);

    // Arrays shorter than the ProgID list, and absent texts, are errors, not reads past them.
    struct Case {
        std::vector<const char*> names, channels;
        HRESULT hr;
    };
    const Case cases[] = {
        {{}, {"1"}, E_SM_INVALID_PROTOCOL},
        {{nullptr}, {"1"}, E_SM_INVALID_PROTOCOL},
        {{"HART"}, {}, E_SM_INVALID_CHANNEL},
        {{"HART"}, {nullptr}, E_SM_INVALID_CHANNEL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Initialize({kLoopgate}, c.names, c.channels), c.hr) << c.names.size();

    // A channel the server does not have is no error; that server is given up.
    EXPECT_EQ(Initialize({kLoopgate}, {"HART"}, {"0"}), S_OK);
    EXPECT_EQ(ReleaseChannel("HART"), E_SM_INVALID_PROTOCOL);
    EXPECT_TRUE(LoopgateGone());

    // Releasing the Application gives up its servers too.
    ASSERT_EQ(Initialize({kLoopgate}, {"HART"}, {"1"}), S_OK);
    ASSERT_FALSE(LoopgateProcesses().empty());
    app = nullptr;
    EXPECT_TRUE(LoopgateGone());
}

TEST_F(LinkhubApplication, PathsNumbersAndCallsWithoutServers) {
    // Empty lists (a null array too) give an empty table.
    SAFEARRAY* null = nullptr;
    EXPECT_EQ(app->Initialize(&null, &null, &null), S_OK);
    EXPECT_EQ(Initialize({}, {}, {}), S_OK);
    EXPECT_EQ(ReleaseChannel("HART"), E_SM_INVALID_PROTOCOL);
    EXPECT_EQ(app->Initialize(nullptr, &null, &null), E_POINTER);

    Bstr path;
    EXPECT_EQ(app->get_CfgFilePath(path.Put()), E_SM_OUT_OF_MEMORY);
    ASSERT_EQ(app->put_CfgFilePath(Bstr(std::string_view("/srv/cfg")).Get()), S_OK);
    ASSERT_EQ(app->get_CfgFilePath(path.Put()), S_OK);
    EXPECT_EQ(path.ToString(), "/srv/cfg");
    EXPECT_EQ(app->put_CfgFilePath(nullptr), E_SM_OUT_OF_MEMORY);
    EXPECT_EQ(app->get_CfgFilePath(path.Put()), E_SM_OUT_OF_MEMORY);

    LONG n = -1;
    ASSERT_EQ(app->get_ConnectionNumber(&n), S_OK);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(app->put_ConnectionNumber(17), S_OK);
    ASSERT_EQ(app->get_ConnectionNumber(&n), S_OK);
    EXPECT_EQ(n, 17);

    LONG ports = -1;
    EXPECT_EQ(app->GetAvailablePorts(&ports), S_OK);
    EXPECT_GE(ports, 0);
    LONG set = 9;
    EXPECT_EQ(app->CheckBit(4, 2, &set), S_OK);
    EXPECT_EQ(set, 1);
    EXPECT_EQ(app->CheckBit(4, 32, &set), E_SM_OUT_OF_LIMIT);

    // Late-bound clients reach the same members by name.
    hv::Variant ini{std::string_view("/srv/ini")};
    ASSERT_EQ(hv::com::PutProperty(app.Get(), "IniFilePath", *ini.Get()), S_OK);
    hv::Variant got;
    ASSERT_EQ(hv::com::GetProperty(app.Get(), "inifilepath", got.Put()), S_OK);
    EXPECT_EQ(got.ToString(), "/srv/ini");
    hv::Variant protocol{std::string_view("HART")};
    EXPECT_EQ(
        hv::com::CallMethod(app.Get(), "ReleaseChannel", std::span<VARIANT>(protocol.Get(), 1)),
        DISP_E_EXCEPTION);
}

TEST(AvailablePorts, PrinterAndFilePortsAreNotCounted) {
    struct Case {
        std::vector<std::string> names;
        LONG count;
    };
    const Case cases[] = {
        {{"COM1:", "COM2:", "LPT1:", "FILE:"}, 2},
        {{"lpt1:", "file:"}, 2},  // the prefixes are compared with their case
        {{"LPT", "FIL", "LP", "FI"}, 2},
        {{"/dev/ttyS0", "/dev/ttyUSB0"}, 2},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hv::linkhub::CountCommunicationPorts(c.names), c.count) << c.names.size();
}

}  // namespace

TEST_F(LinkhubApplication, AServerThatCannotStartIsToldByItsOwnCause) {
    hv::testing::ReadOnlyRootView view;
    if (!view.made()) GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    // The server cannot be started in a read-only root: the user learns that, not that the
    // server is invalid.
    EXPECT_EQ(Initialize({kLoopgate}, {"HART"}, {"1"}), HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT));
    EXPECT_TRUE(LoopgateProcesses().empty());
    // A ProgID that names no server is still an invalid server.
    EXPECT_EQ(Initialize({"No.Such.Server"}, {"HART"}, {"1"}), E_SM_INVALID_SERVER);
}
