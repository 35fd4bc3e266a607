#include "servers/common/device_types.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceTypes, NamesAndNumbers) {
    const struct {
        const char* name;
        int number;
    } names[] = {{"ZOV", 17},    {"jzov", 18},   {"YSL", 11},  {"bsk", 19},
                 {"Vrn", 22},    {"lodden", 25}, {"kzuv", 32}, {"ozuv", 32},
                 {"QUARNE", 27}, {"hoz", 6203},  {"prn", 129}, {"vf7", 242}};
    for (const auto& c : names) {
        int n = 0;
        EXPECT_TRUE(DeviceTypeFromName(c.name, n)) << c.name;
        EXPECT_EQ(n, c.number) << c.name;
    }
    int n = 0;
    EXPECT_FALSE(DeviceTypeFromName("nosuch", n));
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(DeviceTypeFromName("vrn ", n));

    const struct {
        int number;
        const char* name;
    } numbers[] = {{25, "mirel"}, {32, "zuv"}, {17, "zov"}, {160, "sundra"}, {858, "vyq"}};
    for (const auto& c : numbers) {
        CHLVString s;
        EXPECT_TRUE(DeviceTypeName(c.number, s));
        EXPECT_STREQ(s, c.name);
    }
    CHLVString s("untouched");
    for (int none : {6201, 6202, 6203, 0, -1, 21}) EXPECT_FALSE(DeviceTypeName(none, s)) << none;
    EXPECT_STREQ(s, "untouched");
}

TEST(DottedIds, Table) {
    enum Parser { kAny, kTwo, kThree };
    const struct {
        Parser parser;
        const char* text;
        BOOL ok;
        int first, second;
        const char* name;
    } cases[] = {
        // -7 and "-" mark outputs that must stay untouched.
        {kAny, "2.15.bsk", TRUE, 2, 15, "bsk"},
        {kAny, "15.bsk", TRUE, 15, -7, "bsk"},
        {kAny, "15", FALSE, 15, -7, "-"},
        {kAny, "1.2.3.4", TRUE, 1, -7, "2"},
        {kAny, "", FALSE, -7, -7, "-"},
        {kAny, "x.bsk", TRUE, 0, -7, "bsk"},
        {kAny, ".2..15.bsk.", TRUE, 2, 15, "bsk"},
        {kThree, "2.15", FALSE, 2, 15, "-"},
        {kThree, "2..15.bsk", TRUE, 2, 15, "bsk"},
        {kThree, "1.0.bsk.INP.1120", TRUE, 1, 0, "bsk"},
        {kThree, " -3.+4x.vrn", TRUE, -3, 4, "vrn"},
        {kThree, "99999999999.1.vrn", TRUE, 2147483647, 1, "vrn"},
        {kTwo, "7.vrn.extra", TRUE, 7, -7, "vrn"},
        {kTwo, "7", FALSE, 7, -7, "-"},
    };
    for (const auto& c : cases) {
        int first = -7, second = -7;
        CHLVString name("-");
        BOOL ok = FALSE;
        switch (c.parser) {
            case kAny:
                ok = ParseDottedId(c.text, first, second, name);
                break;
            case kTwo:
                ok = ParseDottedId2(c.text, first, name);
                break;
            case kThree:
                ok = ParseDottedId3(c.text, first, second, name);
                break;
        }
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
        EXPECT_STREQ(name, c.name) << c.text;
    }
}

TEST(ItemIds, SplitIntoThreePartsAndTheRegisterPart) {
    const struct {
        const char* id;
        const char* channel;
        const char* address;
        const char* type;
        const char* registerPart;
    } cases[] = {
        {"1.7.vrn.Standard-Level", "1", "7", "vrn", "Standard-Level"},
        // The register part keeps its dots and its empty parts.
        {"1.7.bsk.ID.17..x.", "1", "7", "bsk", "ID.17..x."},
        {"1.7.vrn.", "1", "7", "vrn", ""},
        {"1.7.vrn", "1", "7", "vrn", ""},
        {"..", "", "", "", ""},
        {"1.7", "1", "7", "", ""},
        {"hart", "hart", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const hv::ItemIdParts p = hv::SplitItemId(c.id);
        EXPECT_EQ(p.channel, c.channel) << c.id;
        EXPECT_EQ(p.address, c.address) << c.id;
        EXPECT_EQ(p.type, c.type) << c.id;
        EXPECT_EQ(p.registerPart, c.registerPart) << c.id;
    }
}

}  // namespace
