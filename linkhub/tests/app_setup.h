// Test set-up shared by the tests that drive linkhub against a real server: linkhub's
// application, created and initialised with one server.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "linkhub/application.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/comptr.h"
#include "platform/rpc/rpc.h"
#include "servers/busgate/tests/bg_device_db_template.h"
#include "testing/root.h"
#include "testing/wait.h"

namespace lhtest {

// A staged root with `server` ("loopgate" or "busgate", with its device catalogue and an empty
// device database) and the profile store registered, calls to other processes going through the
// rpc transport, and this thread in the multithreaded apartment (the test leaves it).
inline void StageServerRoot(const std::string& server) {
    hv::testing::StageRoot();
    ASSERT_EQ(hv::testing::RunProgram(server, {"regserver"}), 0);
    ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
    if (server == "busgate") {
        ASSERT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
        bgtest::StageDeviceDbTemplate();
    }
    hv::rpc::Install();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
}

// The running processes (zombies left out) of `program` in this root's program folder.
inline std::vector<pid_t> RootServerProcesses(const std::string& program) {
    const std::string bin = (hv::testing::Root() / "bin").string();
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const pid_t pid = pid_t(std::atoi(e.path().filename().c_str()));
        if (pid <= 0) continue;
        std::ifstream cmd(e.path() / "cmdline");
        std::string arg0;
        std::getline(cmd, arg0, '\0');
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t paren = line.rfind(')');
        const bool zombie =
            paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
        if (!zombie && arg0.rfind(bin, 0) == 0 && std::filesystem::path(arg0).filename() == program)
            found.push_back(pid);
    }
    return found;
}

// Ends every process of `program` in this root as a crash would.
inline void KillRootServer(const std::string& program) {
    for (pid_t pid : RootServerProcesses(program)) ::kill(pid, SIGKILL);
}

// A thread that kills `program` once the simulator logs a request it left unanswered: the
// server is then waiting for the device. The caller joins it.
template <class Sim>
std::thread KillServerOnceUnanswered(Sim& sim, std::string program) {
    return std::thread([&sim, program = std::move(program)] {
        if (hv::testing::WaitUntil(
                [&] { return sim.Command("history").find(" -\n") != std::string::npos; }))
            KillRootServer(program);
    });
}

// linkhub's application as a late-bound client starts it: its folders set, serving `protocol`
// through the server of `progId` on channel 1, the configured devices loaded; the first device.
inline hv::ComPtr<IDispatch> StartLateBound(const std::filesystem::path& cfg,
                                            const std::filesystem::path& ini,
                                            const std::string& progId, const std::string& protocol,
                                            hv::ComPtr<IDispatch>* app) {
    using namespace hv::linkhub::testclient;
    hv::ComPtr<IClassFactory> factory;
    EXPECT_EQ(hv::linkhub::GetApplicationClassObject(IID_IClassFactory, factory.PutVoid()), S_OK);
    *app = nullptr;
    if (!factory) return nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, app->PutVoid()), S_OK);
    if (!*app) return nullptr;
    Put(app->Get(), "CfgFilePath", Text(cfg.string()));
    Put(app->Get(), "IniFilePath", Text(ini.string()));
    Call(app->Get(), "Initialize", {Strings({progId}), Strings({protocol}), Strings({"1"})});
    Call(app->Get(), "LoadConfiguredDevices");
    return Object(Call(app->Get(), "GetDeviceByIndex", {hv::Variant(LONG(1))}));
}

// A new application serving one protocol name through the server of progId on channel.
inline HRESULT NewApplicationWithServer(std::u16string_view progId, std::u16string_view name,
                                        std::u16string_view channel,
                                        hv::ComPtr<IApplication>* app) {
    hv::ComPtr<IClassFactory> factory;
    if (HRESULT hr = hv::linkhub::GetApplicationClassObject(IID_IClassFactory, factory.PutVoid());
        FAILED(hr))
        return hr;
    if (HRESULT hr = factory->CreateInstance(nullptr, IID_IApplication, app->PutVoid()); FAILED(hr))
        return hr;
    hv::SafeArray progIds(VT_BSTR, 1), names(VT_BSTR, 1), channels(VT_BSTR, 1);
    LONG k = 0;
    progIds.PutAt({k}, hv::Bstr{progId}.Get());
    names.PutAt({k}, hv::Bstr{name}.Get());
    channels.PutAt({k}, hv::Bstr{channel}.Get());
    SAFEARRAY* a = progIds.Get();
    SAFEARRAY* b = names.Get();
    SAFEARRAY* c = channels.Get();
    return (*app)->Initialize(&a, &b, &c);
}

}  // namespace lhtest
