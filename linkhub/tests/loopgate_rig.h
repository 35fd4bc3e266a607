// Test rig of the tests that drive a device object against the real loopgate process and the
// simulated transmitter on a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "linkhub/application.h"
#include "linkhub/ini_reader.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/objects.h"
#include "linkhub/server_table.h"
#include "linkhub/tests/app_setup.h"
#include "platform/com/comptr.h"
#include "platform/rpc/rpc.h"
#include "servers/kvrapi/interfaces.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace lhtest {

class LoopgateRig : public ::testing::Test {
protected:
    // A transmitter of the type with the description of the shared folder's file (or of the
    // file at an absolute path).
    LoopgateRig(std::string type, const std::string& description)
        : type_(std::move(type)),
          ini_((hv::testing::BuildDir() / "shared" / description).string()),
          sim_((hv::testing::BuildDir() / "bin" / "hartsim").string(),
               {"--device", "type=" + type_ + ",ini=" + ini_, "--no-hartip"}) {}

    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RunProgram("loopgate", {"regserver"}), 0);
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(hv::linkhub::LoadedDeviceDescription().Load(ini_), S_OK);
        ASSERT_EQ(NewApplicationWithServer(u"OrvikVessonic.loopgate", u"HART", u"1", &app_), S_OK);

        ASSERT_FALSE(sim_.Pty().empty());
        hv::ComPtr<IUnknown> unk =
            hv::linkhub::ServerTable::Instance().LookupServerChannel(u"HART");
        ASSERT_TRUE(unk);
        hv::ComPtr<IKVRChannelMgtDisp> channel;
        ASSERT_EQ(unk->QueryInterface(IID_IKVRChannelMgtDisp, channel.PutVoid()), S_OK);
        LONG error = 0;
        ASSERT_EQ(channel->LockChannel(&error), S_OK);
        auto set = [&](const char* name, hv::Variant v) {
            EXPECT_EQ(channel->SetChannelProperty(hv::Bstr(std::string_view(name)).Get(), *v.Get(),
                                                  &error),
                      S_OK)
                << name;
        };
        set("CommDevice", hv::Variant(std::string_view(sim_.Pty())));
        set("Baudrate", hv::Variant(LONG(hv::hartsim::kTestLineBaud)));
        set("Version", hv::Variant(LONG(7)));
        set("Enabled", hv::Variant(true));
        LONG applied = 0;
        EXPECT_EQ(channel->ApplyChanges(&applied), S_OK);
        channel->UnlockChannel(&error);
    }
    void TearDown() override {
        if (app_) app_->Terminate();
        app_ = nullptr;
        hv::linkhub::ServerTable::Instance().Clear();
        hv::linkhub::LoadedDeviceDescription().Release();
        CoUninitialize();
    }

    hv::ComPtr<IDevice> NewDevice(const char* protocol, const char* address) const {
        hv::ComPtr<IDevice> d;
        EXPECT_EQ(hv::linkhub::CreateDevice(d.Put()), S_OK);
        d->put_Protocol(hv::Bstr(std::string_view(protocol)).Get());
        d->put_Address(hv::Bstr(std::string_view(address)).Get());
        d->put_Type(hv::Bstr(std::string_view(type_)).Get());
        return d;
    }

    const std::string type_;
    const std::string ini_;
    hv::hartsim::SimProcess sim_;
    hv::ComPtr<IApplication> app_;
};

}  // namespace lhtest
