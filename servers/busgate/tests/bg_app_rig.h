// A busgate application with one Modbus channel on the simulated vrn device at address 7 over a
// pseudo-terminal, for tests of what goes to the device: channel items of the real drivers,
// writes through the framework's synchronous path, the device's registers and the frames it
// received, and the device database through devcatalog.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "servers/busgate/busgate_app.h"
#include "servers/busgate/tests/bg_channel_rig.h"
#include "servers/framework/device_db.h"
#include "testing/root.h"

namespace bgtest {

// A polled item of the channel's own, as an OPC group makes it, with the given update period.
inline CDevDef* PolledItem(CModbusChannel* ch, std::vector<modbus_test::Item>& keep, const char* id,
                           LONG period) {
    const std::u16string wide = hv::ToUtf16(id);
    WORD type = 0;
    DWORD address = 0;
    DataSourceDef def{};
    EXPECT_EQ(ch->DecodeItem(wide.c_str(), &type, &address, &def, TRUE), S_OK) << id;
    def.updatePeriod = period;
    auto* item = new CDevDef();
    static DWORD handle = 900;
    item->Init(wide.c_str(), ++handle, ch, type, address, &def);
    item->AddRef();
    keep.emplace_back(item);
    item->SetActive(TRUE);
    ch->AddItem(item);
    return item;
}

class AppChannelRig : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        sim_ = std::make_unique<Sim>(
            std::vector<std::string>{"--type", "vrn", "--no-ini", "--address", "7"});
        ASSERT_TRUE(sim_->Ready());
        app_ = std::make_unique<CBusgateApp>();
        ch_ = new CModbusChannel;
        ASSERT_TRUE(app_->GetChannels().SetAt(0, ch_));
        ch_->InitChannel(0);
        ch_->SetReopenPause(50);
        ch_->BeginSettingsEdit();
        SetText(*ch_, "CommDevice", sim_->Pty());
        SetLong(*ch_, "Baudrate", 19200);
        SetLong(*ch_, "ResponseTimeOut", 1500);  // a loaded machine answers late
        SetLong(*ch_, "NumRetry", 1);
        SetBool(*ch_, "Enabled", true);
        ASSERT_EQ(ch_->ApplySettings(), S_OK);
        ch_->EndSettingsEdit();
        ch_->WaitForOpenAttempt();
    }
    void TearDown() override {
        items_.clear();
        if (dbOpen_) {
            app_->GetDevices().Close();
            CoUninitialize();
        }
        app_.reset();
    }

    // The application's device database, an empty one through devcatalog.
    CDevices& OpenDeviceDb() {
        EXPECT_EQ(hv::testing::RegisterModule("devcatalog.so"), 0);
        EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        dbOpen_ = true;
        const std::filesystem::path templates = hv::testing::Root() / "templates";
        std::filesystem::create_directories(templates);
        std::ofstream(templates / "Devicedb_bg.mdb").flush();
        CDevices& devices = app_->GetDevices();
        EXPECT_EQ(devices.LoadAll("Devicedb_bg.mdb", templates.string().c_str(), "busgate"), 0);
        return devices;
    }

    // A channel item of the real drivers, as the groups make it.
    CDevDef* Decoded(const char* id) {
        const std::u16string wide = hv::ToUtf16(id);
        WORD type = 0;
        DWORD address = 0;
        DataSourceDef def{};
        EXPECT_EQ(ch_->DecodeItem(wide.c_str(), &type, &address, &def, FALSE), S_OK) << id;
        auto* d = new CDevDef();
        static DWORD handle = 500;
        d->Init(wide.c_str(), ++handle, ch_, type, address, &def);
        d->AddRef();
        items_.emplace_back(d);
        return d;
    }
    CDevDef* Reg(LONG number) { return Decoded(("1.7.vrn.db." + std::to_string(number)).c_str()); }

    // One client write through the framework's synchronous path; the items' results.
    std::vector<HRESULT> Write(const std::vector<CDevDef*>& items,
                               const std::vector<hv::Variant>& values) {
        static DWORD token = 1000;
        ++token;
        std::vector<WriteEntry> entries;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->SetWriteRequest(token, *values[i].Get()), S_OK);
            entries.push_back(WriteEntry{items[i], DWORD(i)});
        }
        ch_->WriteDevice(WORD(entries.size()), entries.data(), token);
        std::vector<HRESULT> out;
        for (CDevDef* item : items) out.push_back(item->GetWriteResult());
        return out;
    }

    LONG Holding(LONG reg) {
        unsigned v = 0;
        const std::string got = sim_->Command("get hreg " + std::to_string(reg));
        EXPECT_EQ(std::sscanf(got.c_str(), "ok %u", &v), 1) << got;
        return LONG(v);
    }

    // The frames of the given functions the device received, as hex, in order.
    std::vector<std::string> Frames(std::vector<std::string> functions) {
        std::istringstream lines(sim_->Command("history 256"));
        std::vector<std::string> out;
        std::string transport, hex;
        while (lines >> transport >> hex) {
            if (transport == "ok") break;
            std::string rest;
            std::getline(lines, rest);
            for (const std::string& f : functions)
                if (hex.size() >= 4 && hex.substr(2, 2) == f) out.push_back(hex);
        }
        return out;
    }
    std::vector<std::string> WriteFrames() { return Frames({"06", "10"}); }

    std::unique_ptr<Sim> sim_;
    std::unique_ptr<CBusgateApp> app_;
    CModbusChannel* ch_ = nullptr;  // the application's
    std::vector<modbus_test::Item> items_;
    bool dbOpen_ = false;
};

inline hv::Variant Short(SHORT v) {
    hv::Variant x;
    x->vt = VT_I2;
    x->iVal = v;
    return x;
}

}  // namespace bgtest
