// The busgate application: the channel part of item ids.
#include <gtest/gtest.h>

#include <string>

#include "servers/busgate/busgate_app.h"

namespace {

TEST(BusgateAppChannelNames, NumbersAndBothInstanceNamesSelectTheChannel) {
    struct Case {
        const char* text;
        // With cut set, the text is a whole item id whose leading part names the channel, so
        // "BUSGATE2.12.qef.DB.100" gives 1.
        BOOL cut;
        LONG index;
    };
    // The index is the channel number less one, so "7" gives 6; -1 means no channel, as for 0, 33
    // or a number too long to fit.
    const Case cases[] = {
        {"bsgate7", FALSE, 6},
        {"BUSGATE7", FALSE, 6},
        {"7", FALSE, 6},
        {"BUSGATE33", FALSE, -1},
        {"0", FALSE, -1},
        {"33", FALSE, -1},
        {"BUSGATE2.12.qef.DB.100", TRUE, 1},
        {"1.7.vrn.DB.100", TRUE, 0},
        {"", TRUE, -1},
        {"BUSGATE", FALSE, -1},
        {"BUSGATE-1", FALSE, -1},
        {"LOOPGATE1", FALSE, -1},
        {"+5", FALSE, -1},
        {"99999999999999", FALSE, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBusgateApp::ChannelIndexOf(c.text, c.cut), c.index) << c.text;
}

}  // namespace
