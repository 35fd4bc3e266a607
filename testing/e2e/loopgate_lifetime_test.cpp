// loopgate's life as a process: it ends after its last client however short the visit, makes
// no object once it decided to end, and a second run of the program leaves it serving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/opcda/opcda.h"
#include "platform/rpc/rpc.h"
#include "testing/e2e/e2e_support.h"
#include "testing/root.h"

namespace {

using hv::ComPtr;

// Polls pred until it holds or the bound (generous: loopgate's own shutdown takes seconds).
bool WaitFor(const std::function<bool()>& pred, int ms = 40000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<pid_t> Loopgates() {
    return e2etest::ServerProcesses("loopgate");
}

class LoopgateLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CLSIDFromProgID(u"OrvikVessonic.loopgate", &clsid_), S_OK);
    }
    void TearDown() override {
        EXPECT_TRUE(WaitFor([] { return Loopgates().empty(); }));
        CoUninitialize();
    }
    HRESULT Create(ComPtr<IOPCServer>* out) {
        return CoCreateInstance(clsid_, nullptr, CLSCTX_LOCAL_SERVER, IID_IOPCServer,
                                out->PutVoid());
    }
    CLSID clsid_{};
};

TEST_F(LoopgateLifetime, EndsAfterAClientThatStayedOnlyAMoment) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    ASSERT_EQ(Loopgates().size(), 1u);
    server = nullptr;
    EXPECT_TRUE(WaitFor([] { return Loopgates().empty(); }));
}

// A client's class object held across the last release: the ending server makes no new
// object, and the next activation gets a server that serves.
TEST_F(LoopgateLifetime, EndingServerMakesNoObjectAndActivationStartsAnother) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(clsid_, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    ComPtr<IOPCServer> server;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOPCServer, server.PutVoid()), S_OK);
    const std::vector<pid_t> first = Loopgates();
    ASSERT_EQ(first.size(), 1u);
    server = nullptr;
    const std::string link = hv::rpc::ClassSocketPath(clsid_);
    ASSERT_TRUE(WaitFor([&] { return ::access(link.c_str(), F_OK) != 0; }));
    ComPtr<IOPCServer> late;
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IOPCServer, late.PutVoid());
    EXPECT_TRUE(hr == CO_E_SERVER_STOPPING || hr == RPC_S_SERVER_UNAVAILABLE) << std::hex << hr;
    EXPECT_FALSE(late);
    factory = nullptr;

    ComPtr<IOPCServer> fresh;
    ASSERT_EQ(Create(&fresh), S_OK);
    OPCSERVERSTATUS* status = nullptr;
    ASSERT_EQ(fresh->GetStatus(&status), S_OK);
    CoTaskMemFree(status->szVendorInfo);
    CoTaskMemFree(status);
    // Served by a process of its own, whether the first one is still on its way out or not.
    const std::vector<pid_t> now = Loopgates();
    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](pid_t p) { return p != first[0]; }));
    fresh = nullptr;
}

// "loopgate regserver" (as a re-run of the staging does) while loopgate serves a client: the
// next client reaches the same process.
TEST_F(LoopgateLifetime, RegistrationRunLeavesTheRunningServer) {
    ComPtr<IOPCServer> server;
    ASSERT_EQ(Create(&server), S_OK);
    const std::vector<pid_t> running = Loopgates();
    ASSERT_EQ(running.size(), 1u);
    ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
    ComPtr<IOPCServer> second;
    ASSERT_EQ(Create(&second), S_OK);
    EXPECT_EQ(Loopgates(), running);
    second = nullptr;
    server = nullptr;
}

}  // namespace
