// The HART channel against the simulated transmitter, for tests and benchmarks: the
// simulator as a real program, a pseudo-terminal the caller plays the device on, an
// application object with HART channels in its slots, and channel items made the way item
// management makes them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/sync.h"
#include "servers/framework/items.h"
#include "servers/framework/tests/channel_rig_support.h"
#include "servers/loopgate/hart_channel.h"
#include "servers/loopgate/loopgate_app.h"
#include "testing/root.h"

namespace lgtest {

using fwrig::PtyLine;
using fwrig::WaitUntil;

inline std::string SharedFile(const std::string& name) {
    return (hv::testing::BuildDir() / "shared" / name).string();
}

// The hartsim program of the build tree.
class Sim : public fwrig::SimProgram {
public:
    explicit Sim(std::vector<std::string> args) : SimProgram("hartsim", std::move(args)) {}
};

// An application with HART channels put into its slots by the tests.
class TestApp : public CLoopgateApp {
public:
    TestApp() { m_strDeviceTypeIniPath = (hv::testing::Root() / "Hartdev.ini").string().c_str(); }
};

// Staged root, application and channels; Start() makes the application, Shutdown() ends it.
class ChannelRig {
public:
    void Start() {
        hv::testing::StageRoot();
        app_ = std::make_unique<TestApp>();
    }

    // The items go, then the channels with the application; a test whose simulator is a
    // local calls this before the simulator ends, so no channel waits on a dead device.
    void Shutdown() {
        for (CDevDef* item : items_) {
            item->SetActive(FALSE);
            item->Release();
        }
        items_.clear();
        app_.reset();
    }

    // A channel in slot index with its defaults, then the settings the test gives, applied.
    CHartChannel* MakeChannel(LONG index, const std::function<void(CHartChannel&)>& settings) {
        auto* ch = new CHartChannel();
        if (!app_->GetChannels().SetAt(index, ch)) {
            delete ch;
            last_start_ = E_FAIL;
            setup_failed_ = true;
            return nullptr;
        }
        ch->InitChannel(index);
        if (ch->BeginSettingsEdit() != 0) {
            last_start_ = E_FAIL;
            setup_failed_ = true;
            return ch;
        }
        SetBool(*ch, "Enabled", false);
        ch->ApplySettings();
        if (settings) settings(*ch);
        last_start_ = ch->ApplySettings();
        ch->EndSettingsEdit();
        // The poll thread opens the line or the gateway session.
        if (wait_open_ && last_start_ == 0 && ch->IsStarted())
            WaitUntil([&] { return ch->IsDeviceOpen() != FALSE; });
        return ch;
    }
    // A serial channel on path at 19200 baud, scanning for devices.
    CHartChannel* SerialChannel(const std::string& path, LONG index = 0) {
        return MakeChannel(index, [&](CHartChannel& ch) {
            SetText(ch, "CommDevice", path);
            SetLong(ch, "Baudrate", 19200);
            SetBool(ch, "Enabled", true);
        });
    }
    CHartChannel* HartIpChannel(int port, LONG transport, LONG index = 0) {
        return MakeChannel(index, [&](CHartChannel& ch) {
            SetBool(ch, "Ethernet", true);
            SetText(ch, "IPAddress", "127.0.0.1");
            SetLong(ch, "Port", port);
            SetLong(ch, "Transport", transport);
            SetBool(ch, "Enabled", true);
        });
    }

    static LONG SetLong(CHartChannel& ch, const char* name, LONG v) {
        return fwrig::SetLong(ch, name, v);
    }
    static LONG SetBool(CHartChannel& ch, const char* name, bool v) {
        return fwrig::SetBool(ch, name, v);
    }
    static LONG SetText(CHartChannel& ch, const char* name, const std::string& v) {
        return fwrig::SetText(ch, name, v);
    }

    // A channel item decoded from its id, not yet known to the channel; the caller's
    // reference. Null with the decode result in *hr.
    static CDevDef* DecodedItem(CHartChannel* ch, const std::string& id, HRESULT* hr = nullptr) {
        const std::u16string wide = hv::ToUtf16(id);
        DataSourceDef def{};
        WORD type = 0;
        DWORD address = 0;
        const HRESULT decoded = ch->DecodeItem(wide.c_str(), &type, &address, &def, TRUE);
        if (hr) *hr = decoded;
        if (FAILED(decoded)) return nullptr;
        auto* item = new CDevDef();
        item->AddRef();
        if (!item->Init(wide.c_str(), 0, ch, type, address, &def)) {
            item->Release();
            return nullptr;
        }
        return item;
    }
    // An active channel item, as AddItems makes one; null with the decode result in *hr.
    CDevDef* Item(CHartChannel* ch, const std::string& id, HRESULT* hr = nullptr) {
        CDevDef* item = DecodedItem(ch, id, hr);
        if (!item) return nullptr;
        DWORD handle = 0;
        ch->RegisterItem(id.c_str(), handle, item);
        item->SetActive(TRUE);
        items_.push_back(item);
        return item;
    }

    static bool GoodValue(CDevDef* item, double* value = nullptr) {
        CItemState s;
        item->GetState(s);
        if (s.wQuality != OPC_QUALITY_GOOD) return false;
        if (value) {
            hv::Variant d;
            if (FAILED(VariantChangeType(d.Get(), &s.vValue, 0, VT_R8))) return false;
            *value = d->dblVal;
        }
        return true;
    }

    std::unique_ptr<TestApp> app_;
    std::vector<CDevDef*> items_;
    HRESULT last_start_ = 0;
    bool setup_failed_ = false;  // a slot or the settings edit was refused
    bool wait_open_ = true;      // MakeChannel waits until a started channel's device is open
};

}  // namespace lgtest
