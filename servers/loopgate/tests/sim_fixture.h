// Test support of the HART channel's tests: the simulated transmitter as a real program (its
// endpoints read from its output, control commands on its standard input), an application
// object with HART channels in its slots, and channel items made the way item management
// makes them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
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
#include "servers/loopgate/hart_channel.h"
#include "servers/loopgate/loopgate_app.h"
#include "testing/root.h"

namespace lgtest {

// Waits up to timeoutMs (generous: machines are loaded) for pred.
inline bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs = 30000) {
    const DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
    return true;
}

inline std::string SharedFile(const std::string& name) {
    return (hv::testing::BuildDir() / "shared" / name).string();
}

// The hartsim program.
class Sim {
public:
    explicit Sim(std::vector<std::string> args) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        const std::string exe = (hv::testing::BuildDir() / "bin" / "hartsim").string();
        args.insert(args.begin(), exe);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        for (;;) {
            const std::string l = Line();
            if (l == "ready" || l == "<eof>" || l == "<timeout>") {
                ready_ = l == "ready";
                break;
            }
            std::istringstream words(l);
            std::string kind, host;
            words >> kind;
            if (kind == "pty") words >> pty_;
            if (kind == "tcp") words >> host >> tcp_;
            if (kind == "udp") words >> host >> udp_;
        }
    }
    ~Sim() {
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    bool Ready() const { return ready_; }
    const std::string& Pty() const { return pty_; }
    int TcpPort() const { return tcp_; }
    int UdpPort() const { return udp_; }

    // Runs a control command; the lines of its answer up to and with the "ok"/"error" one.
    std::string Command(const std::string& cmd) {
        const std::string l = cmd + "\n";
        (void)!::write(in_, l.data(), l.size());
        std::string all;
        for (;;) {
            const std::string line = Line();
            all += line + "\n";
            if (line.rfind("ok", 0) == 0 || line.rfind("error", 0) == 0 || line[0] == '<')
                return all;
        }
    }

private:
    std::string Line(int timeoutMs = 20000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return "<timeout>";
            char c[512];
            const ssize_t n = ::read(out_, c, sizeof c);
            if (n <= 0) return "<eof>";
            buf_.append(c, size_t(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool ready_ = false;
    std::string pty_;
    int tcp_ = -1, udp_ = -1;
    std::string buf_;
};

// A pseudo-terminal whose master end the test plays the device on.
class FakeLine {
public:
    FakeLine() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        path_ = name;
    }
    ~FakeLine() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& Path() const { return path_; }
    void Send(const std::vector<BYTE>& bytes) {
        (void)!::write(master_, bytes.data(), bytes.size());
    }
    // What arrives within ms.
    std::vector<BYTE> Collect(int ms) {
        std::vector<BYTE> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) break;
            BYTE b[256];
            const ssize_t n = ::read(master_, b, sizeof b);
            if (n <= 0) break;
            got.insert(got.end(), b, b + n);
        }
        return got;
    }
    int Master() const { return master_; }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// An application with HART channels put into its slots by the tests.
class TestApp : public CLoopgateApp {
public:
    TestApp() { m_strDeviceTypeIniPath = (hv::testing::Root() / "Hartdev.ini").string().c_str(); }
};

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        app_ = std::make_unique<TestApp>();
    }
    void TearDown() override { Shutdown(); }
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
        EXPECT_TRUE(app_->GetChannels().SetAt(index, ch));
        ch->InitChannel(index);
        EXPECT_EQ(ch->BeginSettingsEdit(), 0);
        SetBool(*ch, "Enabled", false);
        ch->ApplySettings();
        if (settings) settings(*ch);
        last_start_ = ch->ApplySettings();
        ch->EndSettingsEdit();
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
        VARIANT x;
        x.vt = VT_I4;
        x.lVal = v;
        return ch.SetChannelProperty(name, x);
    }
    static LONG SetBool(CHartChannel& ch, const char* name, bool v) {
        VARIANT x;
        x.vt = VT_BOOL;
        x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        return ch.SetChannelProperty(name, x);
    }
    static LONG SetText(CHartChannel& ch, const char* name, const std::string& v) {
        hv::Variant x{std::string_view(v)};
        return ch.SetChannelProperty(name, *x.Get());
    }

    // An active channel item, as AddItems makes one; null with the decode result in *hr.
    CDevDef* Item(CHartChannel* ch, const std::string& id, HRESULT* hr = nullptr) {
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
};

}  // namespace lgtest
