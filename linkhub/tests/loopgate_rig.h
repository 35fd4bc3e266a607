// Test rig of the tests that drive a device object against the real loopgate process and the
// simulated transmitter on a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "linkhub/application.h"
#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/app_setup.h"
#include "platform/com/comptr.h"
#include "servers/kvrapi/interfaces.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace lhtest {

// The real loopgate serving one channel on the simulated transmitter: the root staged, the
// servers registered, the application started with the channel pointed at the simulator's line.
struct LoopgateWorld {
    // A transmitter of the type with the description of the shared folder's file (or of the
    // file at an absolute path).
    LoopgateWorld(std::string type, const std::string& description)
        : type(std::move(type)),
          ini((hv::testing::BuildDir() / "shared" / description).string()),
          sim((hv::testing::BuildDir() / "bin" / "hartsim").string(),
              {"--device", "type=" + this->type + ",ini=" + ini, "--no-hartip"}) {}

    void Start() {
        ASSERT_NO_FATAL_FAILURE(lhtest::StageServerRoot("loopgate"));
        ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(ini), S_OK);
        ASSERT_EQ(NewApplicationWithServer(u"OrvikVessonic.loopgate", u"HART", u"1", &app), S_OK);

        ASSERT_FALSE(sim.Pty().empty());
        ASSERT_NO_FATAL_FAILURE(hv::linkhub::testclient::PointHartChannelAt(sim.Pty()));
        started = true;
    }
    void Stop() {
        if (app) app->Terminate();
        app = nullptr;
        hv::linkhub::ServerTable::Instance().Clear();
        hv::linkhub::LoadedDeviceDescription().Release();
        CoUninitialize();
    }

    const std::string type;
    const std::string ini;
    hv::hartsim::SimProcess sim;
    hv::ComPtr<IApplication> app;
    bool started = false;
};

// A test's world of its own, or the one its suite shares: a suite whose tests need no fresh
// server starts it once (ShareWorld in SetUpTestSuite, EndSharedWorld in TearDownTestSuite)
// and each test then finds the transmitter reset to its first image.
class LoopgateRig : public ::testing::Test {
protected:
    LoopgateRig(std::string type, const std::string& description)
        : own_(shared_ ? nullptr : std::make_unique<LoopgateWorld>(std::move(type), description)),
          world_(shared_ ? *shared_ : *own_),
          type_(world_.type),
          ini_(world_.ini),
          sim_(world_.sim),
          app_(world_.app) {}

    void SetUp() override {
        if (own_) {
            own_->Start();
            return;
        }
        ASSERT_TRUE(world_.started) << "the suite's loopgate did not start";
        ASSERT_EQ(sim_.Command("reset"), "ok\n");
    }
    void TearDown() override {
        if (own_) own_->Stop();
    }

    static void ShareWorld(std::string type, const std::string& description) {
        hv::testing::ShareRootInSuite();
        shared_ = std::make_unique<LoopgateWorld>(std::move(type), description);
        shared_->Start();
    }
    static void EndSharedWorld() {
        if (shared_) shared_->Stop();
        shared_.reset();
    }

    hv::ComPtr<IDevice> NewDevice(const char* protocol, const char* address) const {
        hv::ComPtr<IDevice> d;
        EXPECT_EQ(hv::linkhub::CreateDevice(d.Put()), S_OK);
        d->put_Protocol(hv::Bstr(std::string_view(protocol)).Get());
        d->put_Address(hv::Bstr(std::string_view(address)).Get());
        d->put_Type(hv::Bstr(std::string_view(type_)).Get());
        return d;
    }

private:
    static inline std::unique_ptr<LoopgateWorld> shared_;
    std::unique_ptr<LoopgateWorld> own_;
    LoopgateWorld& world_;

protected:
    const std::string& type_;
    const std::string& ini_;
    hv::hartsim::SimProcess& sim_;
    hv::ComPtr<IApplication>& app_;
};

}  // namespace lhtest
