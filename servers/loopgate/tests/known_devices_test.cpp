// The known-device table, the identity tables, the [KNOWN_DEVICES] lines and the acknowledge
// statistics.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win/profile.h"
#include "servers/loopgate/known_devices.h"
#include "testing/root.h"

// Checks device bookkeeping with no channel or device behind it: identities kept by address,
// lookups between manufacturer/code pairs and an index, an ini writer, and a tracker of
// acknowledging addresses. The stateful tests start from a fresh object and let later steps depend
// on earlier ones, so their order matters. Statistics updates carry explicit times, which lets
// minutes pass without waiting.
TEST(KnownDevices, AcceptsOnlyCompleteIdentitiesAndDropsTheVersionWhenTheIdentityChanges) {
    CKnownDevices known;
    EXPECT_FALSE(known.Update(3, 0, 38, 81));  // no unit id
    EXPECT_FALSE(known.Update(3, 0x1234, 0, 81));
    EXPECT_FALSE(known.Update(256, 0x1234, 38, 81));
    EXPECT_FALSE(known.IsValid(3));

    EXPECT_TRUE(known.Update(3, 0x1234, 38, 81));
    EXPECT_TRUE(known.UpdateVersion(3, 0x02410000));
    // FALSE covers an unchanged identity as well as a refused one; the version check below tells
    // them apart, since the stored version has to survive this call.
    EXPECT_FALSE(known.Update(3, 0x1234, 38, 81));  // the same device again
    DWORD version = 0;
    EXPECT_TRUE(known.GetVersion(3, &version));
    EXPECT_EQ(version, 0x02410000u);

    EXPECT_TRUE(known.Update(3, 0x9999, 38, 81));  // another device at the address
    EXPECT_FALSE(known.GetVersion(3, &version));
    EXPECT_EQ(known.LowestValid(64), 3);
    known.Clear(3);
    EXPECT_EQ(known.LowestValid(64), -1);
}

TEST(KnownDevices, IdentityTablesMapBothWays) {
    struct Case {
        LONG manufacturer, code, index;
    };
    const Case cases[] = {{38, 81, 22}, {38, 97, 24},  {79, 239, 11},  {79, 237, 19},
                          {79, 100, 0}, {12, 5, 6203}, {38, 200, 6203}};
    for (const Case& c : cases) {
        EXPECT_EQ(MapHartIdentity(c.manufacturer, c.code), c.index)
            << c.manufacturer << "/" << c.code;
        // Only rows with an index of their own map back: 6203 stands for both 12/5 and 38/200, so
        // it can return neither, while 22 must give 81 and 38 again.
        if (c.index != 0 && c.index != 6203 && c.code != 200) {
            EXPECT_EQ(HartDeviceTypeOf(c.index), c.code);
            EXPECT_EQ(HartManufacturerOf(c.index), c.manufacturer);
        }
    }
    EXPECT_EQ(HartDeviceTypeOf(6203), 6204);
    EXPECT_EQ(HartDeviceTypeOf(5), 0);
}

TEST(KnownDevices, KnownDeviceLinesNameTheTypeAndTheVersion) {
    const std::string ini = (hv::testing::Root() / "Hartdev.ini").string();
    EXPECT_EQ(WriteKnownDeviceLine(ini.c_str(), 1, 2, 22, 0x02410000), 0);
    // A type without a name still returns 0, so success does not mean that a line was written.
    EXPECT_EQ(WriteKnownDeviceLine(ini.c_str(), 1, 3, 6203, 0x02410000), 0);  // no type name
    char value[64] = {};
    GetPrivateProfileStringA("KNOWN_DEVICES", "1.2.vrn", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "2.A0");
    std::ifstream in(ini);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("1.3."), std::string::npos);
}

TEST(AckStatistics, ReportsAfterTheSpanAndWithdrawsAfterTheResetSpan) {
    CHartACKStatistics stats;
    const LONGLONG t0 = 1700000000;
    // Acknowledging on every exchange for 16 minutes.
    for (LONGLONG s = 0; s <= 16 * 60; s += 30) stats.Update(4, TRUE, t0 + s);
    EXPECT_TRUE(stats.IsAcknowledging(4, t0 + 16 * 60));
    // Then no acknowledge for 6 minutes.
    for (LONGLONG s = 16 * 60; s <= 22 * 60 + 30; s += 30) stats.Update(4, FALSE, t0 + s);
    // The last acknowledge came at minute 16, so seven minutes have passed without one.
    EXPECT_FALSE(stats.IsAcknowledging(4, t0 + 23 * 60));
    // Ten minutes of acknowledges are not enough.
    for (LONGLONG s = 0; s <= 10 * 60; s += 30) stats.Update(5, TRUE, t0 + s);
    EXPECT_FALSE(stats.IsAcknowledging(5, t0 + 10 * 60));
}

TEST(AckStatistics, TextListsWatchedAcknowledgingAddresses) {
    CHartACKStatistics stats;
    CHLVString text;
    EXPECT_TRUE(stats.BuildText(text));  // the first text always differs from " "
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(stats.BuildText(text));
    // BuildText takes no time argument, so the samples are placed by the real clock, 1000 seconds
    // apart: more than the 16 minutes that sufficed above.
    const LONGLONG now = std::time(nullptr);
    stats.Update(7, TRUE, now - 1000);
    stats.Update(7, TRUE, now);
    EXPECT_FALSE(stats.BuildText(text));  // not watched
    stats.WatchAddress(7, 81);
    EXPECT_TRUE(stats.BuildText(text));
    EXPECT_EQ(std::string(text).rfind("7 : ", 0), 0u) << text;
    stats.UnwatchAddress(7);
    // Dropping the watch alone changes the text; no update is needed.
    EXPECT_TRUE(stats.BuildText(text));
    EXPECT_TRUE(text.IsEmpty());
}
