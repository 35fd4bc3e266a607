/*
 * Checks the counted busy sections, the name and number tests, and the helpers for hex values and
 * family lists by calling them and comparing the results. The section calls pass no object between
 * them, so their counters live beyond a single call, and the cases on them run on the `CoreTest`
 * fixture. Its `boxes` shows whether a failure reached the user or went to the log alone. The text
 * checks run from tables without a fixture.
 */
#include "gdx/core/busy.h"
#include "gdx/core/errorlog.h"
#include "gdx/core/tests/support.h"
#include "gdx/core/textchecks.h"

namespace gdx {
namespace {

using test::CoreTest;

class Busy : public CoreTest {};

TEST_F(Busy, SectionsNestByCount) {
    gs_EnterCriticalSection(bsMeasureAndLearn);
    gs_EnterCriticalSection(bsMeasureAndLearn);
    gs_ExitCriticalSection(bsMeasureAndLearn);
    EXPECT_TRUE(gfb_IsSectionBusy(bsMeasureAndLearn));
    gs_ExitCriticalSection(bsMeasureAndLearn);
    EXPECT_FALSE(gfb_IsSectionBusy(bsMeasureAndLearn));
    gs_ExitCriticalSection(bsMeasureAndLearn);  // an extra exit does not go below free
    // After the surplus exit one entry must make the section busy again, which a count of -1 would
    // prevent. The section stays entered at the end, while a later case expects none busy, so the
    // cases depend on starting with free counters.
    gs_EnterCriticalSection(bsMeasureAndLearn);
    EXPECT_TRUE(gfb_IsAnySectionBusy());
}

TEST_F(Busy, AScopeLeavesItsSectionOnAFailure) {
    try {
        BusyScope connect(bsConnect);
        EXPECT_TRUE(gfb_IsSectionBusy(bsConnect));
        // The throw skips the rest of the block, so just the destructor of the scope can leave the
        // section.
        throw std::runtime_error("connect failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(gfb_IsSectionBusy(bsConnect));
}

TEST_F(Busy, ABadIndexChangesNothingAndIsReported) {
    gs_EnterCriticalSection(-1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(gfb_IsAnySectionBusy());
    const std::string log = test::ReadFile(Ctx().o_ErrorLog->Filename());
    EXPECT_NE(log.find("bas_Generic.gs_EnterCriticalSection: 9 "), std::string::npos);
    // Entering with a bad index is reported to the log without a box, but asking about one also
    // shows a box. The answer is then false, as for a free section.
    EXPECT_FALSE(gfb_IsSectionBusy(6));
    EXPECT_EQ(boxes.size(), 1u);
}

// A name needs a letter, an underscore or a hash: "123" fails but "12#3" passes. Space, dot, plus,
// apostrophe and the non-ASCII letter are refused, while a tab is accepted.
TEST(TextChecks, DeviceNames) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"", false},       {"123", false},    {"Tank 1", false}, {"_123", true},
                 {"12#3", true},    {"Tank.1", false}, {"Tank+1", false}, {"Tank_1", true},
                 {"Tank\t1", true}, {"a'b", false},    {"Ä1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gfb_IsValidDeviceName(c.name), c.valid);
    }
    // Empty text gives false here although it has no letters, so a false answer does not prove
    // that a letter is present.
    EXPECT_FALSE(gfv_ContainsNoLetters(""));
    EXPECT_TRUE(gfv_ContainsNoLetters("12.5"));
    EXPECT_FALSE(gfv_ContainsNoLettersOrHash("_12"));
}

TEST(TextChecks, NumbersTakeOnlyTheDecimalSeparatorOfTheFormat) {
    // The other separator is refused, not skipped as a thousands mark: "1,000" fails with a point
    // format and "1.5" fails with a comma format. Exponents and the &H prefix pass.
    const hv::forms::NumberFormat point{'.'}, comma{','};
    struct Case {
        std::optional<std::string> text;
        hv::forms::NumberFormat format;
        bool valid;
    } cases[] = {
        {"1E5", point, true},         {"&HE", point, true},   {"", point, false},
        {std::nullopt, point, false}, {"word", point, false}, {"1,000", point, false},
        {"0,1", point, false},        {"1,5", comma, true},   {"1.5", comma, false},
        {"12.5", point, true},        {"-3", point, true},    {"2.5e3", point, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<null>"));
        EXPECT_EQ(gfv_IsValidNumber(c.text, c.format), c.valid);
    }
}

class Hex : public CoreTest {};

TEST_F(Hex, RegisterValuesInGroupedHex) {
    EXPECT_EQ(gfv_MakeHex("31"), "0x00 00 00 1F");
    EXPECT_EQ(gfv_MakeHex("-1"), "0xFF FF FF FF");
    EXPECT_EQ(gfv_MakeHex("255"), "0x00 00 00 FF");
    // The fraction is dropped and does not round up to 3.
    EXPECT_EQ(gfv_MakeHex("2.5"), "0x00 00 00 02");
    EXPECT_EQ(gfv_MakeHex("abc"), "abc");
    // 5000000000 is above 4294967295, the largest value of 32 bits, so it comes back as passed,
    // just as "abc" does, and without a box.
    EXPECT_EQ(gfv_MakeHex("5000000000"), "5000000000");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(gfb_IsSupported("YSL,BSK,PRN", "bsk"));
    // An empty code counts as supported, whatever the list holds.
    EXPECT_TRUE(gfb_IsSupported("YSL", ""));
    EXPECT_FALSE(gfb_IsSupported("YSL", "VRN"));
}

}  // namespace
}  // namespace gdx
