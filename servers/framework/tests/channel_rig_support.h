// What the protocol servers' channel rigs share: a bounded wait, a pseudo-terminal the test
// plays a device (or a silent line) on, a simulator program of the build tree, and channel
// properties set the way a client sets them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/sync.h"
#include "servers/framework/channel.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace fwrig {

// Waits up to timeoutMs (generous: machines are loaded) for pred.
inline bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs = 30000) {
    const DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
    return true;
}

// A simulator program of the build tree's bin folder.
class SimProgram : public hv::hartsim::SimProcess {
public:
    SimProgram(const char* program, std::vector<std::string> args)
        : SimProcess((hv::testing::BuildDir() / "bin" / program).string(), std::move(args)) {}
};

// A pseudo-terminal whose master end the test reads and writes.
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
    FakeLine(const FakeLine&) = delete;
    FakeLine& operator=(const FakeLine&) = delete;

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

inline LONG SetLong(CChannel& ch, const char* name, LONG v) {
    VARIANT x;
    x.vt = VT_I4;
    x.lVal = v;
    return ch.SetChannelProperty(name, x);
}
inline LONG SetBool(CChannel& ch, const char* name, bool v) {
    VARIANT x;
    x.vt = VT_BOOL;
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return ch.SetChannelProperty(name, x);
}
inline LONG SetText(CChannel& ch, const char* name, const std::string& v) {
    hv::Variant x{std::string_view(v)};
    return ch.SetChannelProperty(name, *x.Get());
}

}  // namespace fwrig
