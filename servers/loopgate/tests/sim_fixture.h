// The HART channel's tests: each runs in a staged root with a fresh application.
#pragma once

#include <gtest/gtest.h>

#include "servers/loopgate/tests/channel_rig.h"

namespace lgtest {

class ChannelTest : public ::testing::Test, public ChannelRig {
protected:
    void SetUp() override { Start(); }
    void TearDown() override {
        Shutdown();
        EXPECT_FALSE(setup_failed_) << "a channel could not be put into its slot or edited";
    }
};

}  // namespace lgtest
