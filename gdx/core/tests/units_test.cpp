/*
 * Pins the unit texts, conversion factors, display patterns and caption keys, and the matching of
 * a device's unit names to the display units. The plain tests call the table functions directly.
 * The fixture tests run gs_AutoMatchUnits against the settings object in the context and read the
 * result back from it; their calls build on each other's state, so the order counts.
 */
#include "gdx/core/units.h"

#include "gdx/core/settings.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

using test::CoreTest;

// Case and spaces count for "m": "M" and " m" decode to the pair 11 and 52, while "bar" and "Bar"
// decode alike.
TEST(Units, TextsAndDecoding) {
    EXPECT_EQ(gfc_GetDeviceUnitText(5), "in");
    EXPECT_EQ(gfc_GetDeviceUnitText(4), "1/16in");
    EXPECT_EQ(gfc_GetDeviceUnitText(19), "");
    EXPECT_EQ(gfc_GetDeviceUnitText(52), "");
    EXPECT_EQ(gfc_GetDeviceUnitText(53), "");
    struct Case {
        const char* text;
        std::int32_t type, code;
    } cases[] = {{"m", 0, 1},
                 {"M", 11, 52},
                 {" m", 11, 52},
                 {"bar", 4, 28},
                 {"Bar", 4, 28},
                 {"hours", 8, 41},
                 {"h", 11, 52},
                 {"Ohm", 10, 50},
                 {"\xC2\xB0"
                  "C",
                  2, 15},
                 {"na", 11, 52},
                 {"#", 11, 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a call that leaves an output unwritten fails.
        std::int32_t type = -1, code = -1;
        gs_GetUnitFromText(c.text, type, code);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(code, c.code);
    }
}

TEST(Units, ShownValuesInTheDisplayPatterns) {
    // The offset is added after the factor, so it is in the target unit: 212 times 5/9 is 117.78,
    // and less 17.78 that gives 100.0.
    auto shown = [](int type, int from, int to, double v) {
        return gfv_FormatByUnit(
            v * gfd_GetUnitFactor(type, from, to) + gfd_GetTemperatureOffset(from, to), to);
    };
    EXPECT_EQ(shown(2, 16, 15, 212), "100.0");
    EXPECT_EQ(shown(3, 20, 25, 1), "1000");
    EXPECT_EQ(shown(3, 25, 20, 1000), "1.000");
    EXPECT_EQ(shown(0, 1, 6, 1), "3.281");
    // Code 19 has no pattern at all, while 52, whose text is also empty, still formats with two
    // decimals.
    EXPECT_EQ(gfv_FormatByUnit(1.5, 19), std::nullopt);
    EXPECT_EQ(gfv_FormatByUnit(1.5, 52), "1.50");
    EXPECT_EQ(gfv_FormatByUnit(1.5, 46, {','}), "1,5");
    EXPECT_EQ(fc_GetUnitCaptionID(46), "UNIT_OTHER_%");
    EXPECT_EQ(fc_GetUnitCaptionID(53), "ERROR_RETURNED");
    EXPECT_EQ(fc_GetUnitCaptionID(-1), "ERROR_RETURNED");
}

class AutoMatch : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
        // The lambda reads the member at each call, so a test can take the device offline halfway.
        Ctx().ActiveDeviceOnline = [this] { return online; };
    }
    bool online = true;
};

TEST_F(AutoMatch, SetsTheDisplayUnitOfTheDevicesHartUnit) {
    auto& s = *Ctx().o_AppSettings;
    s.LengthUnit(6);
    bool unchanged = true;
    gs_AutoMatchUnits(0, "Meters", unchanged);
    EXPECT_EQ(s.LengthUnit(), 1);
    EXPECT_FALSE(unchanged);
    gs_AutoMatchUnits(0, "meters", unchanged);
    EXPECT_TRUE(unchanged);
    // Set to false first, so the true that follows must come from the call: an unknown name counts
    // as no change.
    unchanged = false;
    gs_AutoMatchUnits(0, "furlongs", unchanged);
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(s.LengthUnit(), 1);
    gs_AutoMatchUnits(5, "meters", unchanged);
    EXPECT_TRUE(unchanged);

    online = false;
    unchanged = false;
    gs_AutoMatchUnits(0, "feet", unchanged);
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(s.LengthUnit(), 1);
}

// The unit entries of the shipped descriptions, by their short texts, each of its own kind.
TEST_F(AutoMatch, TakesTheShortUnitNamesOfTheShippedDescriptions) {
    auto& s = *Ctx().o_AppSettings;
    struct Case {
        std::int32_t type;
        const char* name;
        std::int32_t code;
    };
    // The last length case is "m", which leaves code 1 for the final check of LengthUnit.
    for (const Case& c :
         {Case{0, "ft", 6}, Case{0, "in", 5}, Case{0, "cm", 7}, Case{0, "mm", 0}, Case{0, "m", 1},
          Case{1, "ft/s", 12}, Case{1, "m/h", 11}, Case{1, "m/s", 8}, Case{2, "F", 16},
          Case{2, "C", 15}, Case{3, "US gal", 23}, Case{3, "ft3", 21}, Case{3, "l", 25},
          Case{3, "m3", 20}}) {
        SCOPED_TRACE(c.name);
        bool unchanged = true;
        gs_AutoMatchUnits(c.type, c.name, unchanged);
        EXPECT_EQ(s.fl_GetUnits(c.type), c.code);
    }
    // A unit of another kind changes nothing.
    bool unchanged = false;
    gs_AutoMatchUnits(0, "m3", unchanged);
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(s.LengthUnit(), 1);
}

}  // namespace
}  // namespace gdx
