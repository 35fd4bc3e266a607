// The fixtures of the device model's tests: a staged root with loopgate registered, linkhub's
// classes served from the test process, a fresh gdx context; end to end, the real loopgate
// with the simulated HART transmitter on a pseudo-terminal.
#pragma once

#include <sstream>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/model/lookup.h"
#include "gdx/model/sink.h"
#include "gdx/model/tests/inproc_linkhub.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "linkhub/application.h"
#include "linkhub/cfg_file.h"
#include "linkhub/objects.h"
#include "linkhub/tests/app_setup.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/forms/wait.h"
#include "platform/rpc/rpc.h"
#include "platform/win/codepage.h"
#include "servers/common/registry_helper.h"
#include "testing/root.h"

// Hidden like the model's types the fixtures hold.
#pragma GCC visibility push(hidden)

namespace gdx_test {

namespace fs = std::filesystem;

// The simulated lines answer as fast as the pseudo-terminal takes bytes; the channels run at a
// fast rate so that their line waits (the listen before each request, the per-byte time-outs)
// stay short. Tests of line timing set their own rate (Model::baud).
inline constexpr LONG kFixtureBaud = 38400;
// The rate at which loopgate's listen for a bursting device (15 one-byte reads of 30 ms and
// a byte time each) outlasts the simulator's 500 ms burst interval.
inline constexpr LONG kBurstListenBaud = 1200;
using gdx::Ctx;
using hv::Variant;

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of one [section] of an INI text.
inline std::string Section(const std::string& text, const std::string& name) {
    const size_t start = text.find("[" + name + "]");
    if (start == std::string::npos) return {};
    const size_t body = text.find('\n', start);
    if (body == std::string::npos) return {};
    const size_t end = text.find("\n[", body);
    return text.substr(body + 1, end == std::string::npos ? std::string::npos : end - body);
}

class Model : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "gdx_model_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot("loopgate"));
        // linkhub's classes from this process, so that the test reaches its channels.
        linkhub.Register();
        gdx::ResetContext();
        Ctx().o_AppSettings = std::make_unique<gdx::cls_AppSettings>();
        Ctx().Shell.AddInfoText = [this](const std::string& t) { info.push_back(t); };
        Ctx().ShowBox = [this](const gdx::BoxRequest& b) { boxes.push_back(b.text); };
        cfg = hv::testing::Root() / "Config";
        ini = hv::testing::Root() / "Descriptions";
        fs::create_directories(cfg / "Plant");
        fs::create_directories(ini);
        fs::copy_file(hv::testing::SmallDescription("bsk2A0.ini"), ini / "ysl2A0.ini",
                      fs::copy_options::overwrite_existing);
        Ctx().o_AppSettings->ConfigFilePath(cfg.string());
        Ctx().o_AppSettings->IniFilePath(ini.string());
    }
    void TearDown() override {
        user.reset();
        gdx::ResetContext();
        linkhub.Revoke();
        CoUninitialize();
    }
    void Servers(const std::vector<gdx::t_Server>& servers) {
        auto& s = *Ctx().o_AppSettings;
        s.AllocateOPCServers(std::int16_t(servers.size()));
        for (size_t i = 0; i < servers.size(); ++i) s.s_SetServer(servers[i], std::int16_t(i + 1));
        s.ServerCount(std::int16_t(servers.size()));
    }
    void Device(const std::string& name, const std::string& address = "0",
                const fs::path& folder = {}) {
        hv::linkhub::CCfgFile::Identity id{
            u"HART", hv::ToUtf16(address), hv::ToUtf16(name), u"ysl", u"2A0", false, 0};
        const fs::path dir = folder.empty() ? cfg / "Plant" : folder;
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((dir / (name + ".cfg")).string(), id), S_OK);
    }
    // The session's servers started with the HART server alone, its channel on the simulated
    // transmitter's line `pty`.
    void StartHartServer(gdx::cls_User& session, const std::string& pty) {
        Servers({{"HART", "HART", "OrvikVessonic.loopgate", true, true}});
        ASSERT_EQ(session.fl_InitializeServerManager(), 0);
        hv::linkhub::testclient::ConfigureChannel(u"HART",
                                                  {{"CommDevice", Variant(std::string_view(pty))},
                                                   {"Baudrate", Variant(baud)},
                                                   {"Version", Variant(LONG(7))},
                                                   {"Enabled", Variant(true)}});
    }
    // The fixture's session becomes the program's, with its first device, `device`, active.
    void MakeActive(const std::shared_ptr<gdx::cls_VIDevice>& device) {
        gdx::SetSession(std::move(user));
        gdx::o_User().SetActiveDevice(1);
        gdx::o_ActiveDevice() = device;
    }
    // The session started without servers and its one device Tank1, description loaded.
    void LoadTank1(std::shared_ptr<gdx::cls_VIDevice>& d) {
        Device("Tank1");
        LoadOffline(d);
    }
    // The same for the one device of `id`, which then is the session's active device.
    void LoadActive(const hv::linkhub::CCfgFile::Identity& id,
                    std::shared_ptr<gdx::cls_VIDevice>& d) {
        const std::string name = hv::FromUtf16(id.tag);
        ASSERT_EQ(
            hv::linkhub::CCfgFile::WriteIdentity((cfg / "Plant" / (name + ".cfg")).string(), id),
            S_OK);
        ASSERT_NO_FATAL_FAILURE(LoadOffline(d));
        MakeActive(d);
    }
    void LoadOffline(std::shared_ptr<gdx::cls_VIDevice>& d) {
        Servers({});
        ASSERT_EQ(user->fl_InitializeServerManager(), 0);
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        d = user->fo_GetDeviceFromList(1);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->SMDevice()->LoadIniFile(), S_OK);
    }
    // busgate with its device catalogue, the simulated Modbus device at address 7 on a
    // pseudo-terminal, and the session started with the Modbus server on that channel.
    void StartModbus(std::unique_ptr<hv::linkhub::testclient::SimProgram>& modbus,
                     const std::string& device = "type=vrn,address=7") {
        StartModbus(modbus, std::vector<std::string>{device});
    }
    // The same with several devices on the line.
    void StartModbus(std::unique_ptr<hv::linkhub::testclient::SimProgram>& modbus,
                     const std::vector<std::string>& devices) {
        ASSERT_EQ(hv::testing::RunProgram("busgate", {"regserver"}), 0);
        ASSERT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
        bgtest::StageDeviceDbTemplate();
        std::vector<std::string> args{"--tcp", "-1", "--udp", "-1"};
        for (const std::string& d : devices) args.insert(args.end(), {"--device", d});
        modbus = std::make_unique<hv::linkhub::testclient::SimProgram>("mbsim", args);
        ASSERT_FALSE(modbus->Pty().empty());
        Servers({{"Modbus", "Modbus", "OrvikVessonic.busgate", true, true}});
        ASSERT_EQ(user->fl_InitializeServerManager(), 0);
        hv::linkhub::testclient::ConfigureChannel(
            u"Modbus", {{"CommDevice", Variant(std::string_view(modbus->Pty()))},
                        {"Baudrate", Variant(baud)},
                        {"Enabled", Variant(true)}});
    }
    // The simulated Modbus device identified at 7; the channel opens on its own time, so the
    // first answers may still be failures.
    gdx::DeviceIdentity IdentifyModbus() {
        gdx::DeviceIdentity id;
        hv::forms::WaitFor(
            [&] {
                id = user->ft_IdentifyDevice("Modbus", 1, 7);
                return id.Found || Ctx().gl_LastError != 0;
            },
            std::chrono::seconds(60), nullptr);
        return id;
    }
    std::string AppText(HRESULT (IApplication::*get)(BSTR*)) {
        hv::Bstr b;
        (user->SMApp()->*get)(b.Put());
        return b.ToString();
    }

    fs::path cfg, ini;
    LONG baud = kFixtureBaud;  // of the channels the fixture configures
    gdx_test::InProcLinkhub linkhub;
    std::vector<std::string> info, boxes;
    std::unique_ptr<gdx::cls_User> user = std::make_unique<gdx::cls_User>();
};

class ModelEndToEnd : public Model {
protected:
    void Start() {
        sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "hartsim",
            std::vector<std::string>{"--device", "type=ysl,ini=" + (ini / "ysl2A0.ini").string(),
                                     "--no-hartip"});
        ASSERT_FALSE(sim->Pty().empty());
        sim->Command("set hreg 5 42");
        Device("Tank1");
        ASSERT_NO_FATAL_FAILURE(StartHartServer(*user, sim->Pty()));
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        ASSERT_EQ(user->DeviceCount(), 1);
        d = user->fo_GetDeviceFromList(1);
        ASSERT_EQ(d->SMDevice()->LoadIniFile(), S_OK);
        ASSERT_NO_FATAL_FAILURE(ConnectWhenReady());
    }
    // The channel opens its line on its own time: the first presence checks may fail.
    void ConnectWhenReady() {
        HRESULT connected = E_FAIL;
        hv::forms::WaitFor([&] { return SUCCEEDED(connected = d->SMDevice()->Connect()); },
                           std::chrono::seconds(60), nullptr);
        ASSERT_EQ(connected, S_OK);
        d->SetDeviceState(true);
    }
    // Tank1 of `type` and `version` on the transmitter started as `sim`: listed, its
    // description loaded, connected when `online`, and the session's active device.
    void ConnectActive(const std::string& type, const std::string& version, bool online) {
        hv::linkhub::CCfgFile::Identity id{
            u"HART", u"0", u"Tank1", hv::ToUtf16(type), hv::ToUtf16(version), false, 0};
        ASSERT_EQ(hv::linkhub::CCfgFile::WriteIdentity((cfg / "Plant" / "Tank1.cfg").string(), id),
                  S_OK);
        ASSERT_NO_FATAL_FAILURE(StartHartServer(*user, sim->Pty()));
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        d = user->fo_GetDeviceFromList(1);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->SMDevice()->LoadIniFile(), S_OK);
        if (online) {
            ASSERT_NO_FATAL_FAILURE(ConnectWhenReady());
        }
        MakeActive(d);
    }
    // The transmitter of `family` with the description the suite ships for `version`, connected
    // (when `online`) and active, as the demonstration has it.
    void StartShipped(const std::string& family, const std::string& version, bool online = true) {
        const std::string file = family + version + ".ini";
        fs::copy_file(hv::testing::BuildDir() / "shared" / file, ini / file,
                      fs::copy_options::overwrite_existing);
        SharedDescriptions({file}, ReadAll(ini / file));
        sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "hartsim",
            std::vector<std::string>{"--device", "type=" + family + ",ini=" + (ini / file).string(),
                                     "--no-hartip"});
        ASSERT_FALSE(sim->Pty().empty());
        ASSERT_NO_FATAL_FAILURE(ConnectActive(family, version, online));
    }
    // loopgate's copies of a description in the suite's shared folder, under `names`.
    static void SharedDescriptions(const std::vector<std::string>& names, const std::string& text) {
        CHLVString shared;
        CRegistryHelper::GetSharedFolder(shared, TRUE);
        for (const std::string& name : names)
            std::ofstream(fs::path(static_cast<const char*>(shared)) / name, std::ios::binary)
                << text;
    }
    // The three 32-bit words of the transmitter's command registers, low word first.
    std::vector<LONG> CommandRegisters() {
        std::istringstream in(sim->Command("get hreg 65000 6"));
        std::string ok;
        in >> ok;
        std::vector<LONG> words;
        for (unsigned long lo = 0, hi = 0; in >> lo >> hi;)
            words.push_back(LONG(std::uint32_t((hi << 16) | lo)));
        return words;
    }
    // A named command's code, by the description.
    LONG Code(const char* command) {
        hv::SafeArray data, types;
        EXPECT_EQ(d->SMDevice()->GetDeviceCommand(hv::Bstr(std::string_view(command)).Get(),
                                                  data.Put(), types.Put()),
                  S_OK)
            << command;
        LONG k = 0;
        hv::Bstr code;
        if (data.Get()) SafeArrayGetElement(data.Get(), &k, code.Put());
        return code.Get() ? std::stol(code.ToString()) : -1;
    }
    // The mask of a named bit of a register (1 input, 0 holding), by the description.
    int Bit(const char* reg, const char* entry, std::int32_t kind = 0) {
        std::string name = entry;
        const int index = d->fi_GetBitIndex(reg, kind, name);
        EXPECT_GE(index, 0) << reg << "." << entry;
        return index >= 0 ? 1 << index : 0;
    }
    // A register's value as the simulated transmitter holds it, in its description's unit.
    double Value(const char* kind, const std::string& id) {
        const std::string answer = sim->Command(std::string("value ") + kind + " " + id);
        std::istringstream in(answer);
        std::string ok;
        double v = -1;
        in >> ok >> v;
        EXPECT_EQ(ok, "ok") << kind << " " << id << ": " << answer;
        return v;
    }
    // The shortest text that reads back as `value`, so that no digit is lost on the way.
    void SetValue(const char* kind, const std::string& id, double value) {
        char text[400];  // the longest fixed form of a double
        const auto end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
        const std::string c =
            std::string("setvalue ") + kind + " " + id + " " + std::string(text, end);
        ASSERT_EQ(sim->Command(c), "ok\n") << c;
    }
    std::unique_ptr<hv::linkhub::testclient::SimProgram> sim;
    std::shared_ptr<gdx::cls_VIDevice> d;
};

}  // namespace gdx_test

#pragma GCC visibility pop
