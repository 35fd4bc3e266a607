// What the protocol servers' channel rigs share: a bounded wait, a pseudo-terminal the test
// plays a device (or a silent line) on, a simulator program of the build tree, and channel
// properties set the way a client sets them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/serial/tests/pty.h"
#include "platform/win/sync.h"
#include "servers/framework/channel.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"
#include "testing/wait.h"

namespace fwrig {

using hv::testing::WaitUntil;

// A simulator program of the build tree's bin folder.
class SimProgram : public hv::hartsim::SimProcess {
public:
    SimProgram(const char* program, std::vector<std::string> args)
        : SimProcess((hv::testing::BuildDir() / "bin" / program).string(), std::move(args)) {}
};

// A pseudo-terminal the test plays a device (or a silent line) on.
class PtyLine : public hv::serial::testing::Pty {
public:
    const std::string& Path() const { return SlavePath(); }
    // What arrives within ms.
    std::vector<BYTE> Collect(int ms) const { return Receive(SIZE_MAX, ms); }
};

// Every property the channel lists reads back by its name, with the type it lists; the count
// it gives is the length of both lists. The names listed go to *names when given.
inline void ExpectListedPropertiesRead(CChannel& ch,
                                       std::vector<std::string>* listedNames = nullptr) {
    LONG count = 0;
    hv::Variant names, types;
    ASSERT_EQ(ch.GetChannelProperties(&count, names.Get(), types.Get()), 0);
    std::vector<hv::Variant> listed, vts;
    ASSERT_EQ(hv::SafeArray::Variants(hv::SafeArray::Of(*names.Get()), &listed), S_OK);
    ASSERT_EQ(hv::SafeArray::Variants(hv::SafeArray::Of(*types.Get()), &vts), S_OK);
    ASSERT_GT(count, 0);
    ASSERT_EQ(listed.size(), size_t(count));
    ASSERT_EQ(vts.size(), size_t(count));
    for (LONG k = 0; k < count; ++k) {
        const std::string name = listed[size_t(k)].ToString();
        hv::Variant value;
        EXPECT_EQ(ch.GetChannelProperty(name.c_str(), value.Get()), 0) << name;
        EXPECT_EQ(value.Type(), VARTYPE(vts[size_t(k)].ToLong())) << name;
        if (listedNames) listedNames->push_back(name);
    }
}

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
