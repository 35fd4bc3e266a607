/*
 * Checks how window places, grid columns and extra settings travel through the registry, and the
 * twips measures of title bar and border. Most tests save through one function and load through
 * its partner; some write or read the raw registry text in between to pin the stored form.
 */
#include "gdx/core/windowplace.h"

#include <clocale>

#include "gdx/core/errorlog.h"
#include "gdx/core/language.h"
#include "gdx/core/tests/support.h"

namespace gdx {
namespace {

using test::CoreTest;
using namespace std::string_literals;

class WindowPlaces : public CoreTest {};

// WindowSubkey drops the prefix and keeps the case, ExtraSettingsSubkey keeps the prefix in lower
// case. Some forms have a subkey of their own, such as "HoldingReg".
TEST_F(WindowPlaces, SubkeysFollowTheFormName) {
    EXPECT_EQ(WindowSubkey("frm_Tank"), "Tank");
    EXPECT_EQ(ExtraSettingsSubkey("frm_Tank"), "frm_tank");
    EXPECT_EQ(WindowSubkey("Frm_Holding"), "HoldingReg");
    EXPECT_EQ(ExtraSettingsSubkey("Frm_CommSettings"), "CommSettings");
    EXPECT_EQ(WindowSubkey("Frm_Other"), "frm_other");
}

TEST_F(WindowPlaces, AFirstOpenHasNoPlaceAndAMaximisedCloseKeepsTheNormalBounds) {
    EXPECT_FALSE(LoadWindowPlace("frm_General").Left.has_value());
    HKEY k = nullptr;
    EXPECT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, WindowPositionsKey("General").c_str(), 0, KEY_READ, &k),
        ERROR_SUCCESS);
    RegCloseKey(k);

    SaveWindowPlace("frm_General", {kWindowNormal, 150.5f, 300, 6000, 4500});
    // The bounds of 1 must not replace the stored ones: only the state is taken from a maximised
    // close.
    SaveWindowPlace("frm_General", {kWindowMaximised, 1, 1, 1, 1});
    WindowPlace p = LoadWindowPlace("frm_General");
    EXPECT_EQ(p.WindowState, kWindowMaximised);
    EXPECT_FLOAT_EQ(*p.Left, 150.5f);
    EXPECT_FLOAT_EQ(*p.Height, 4500);
    SaveWindowPlace("frm_General", {kWindowMinimised, 1, 1, 1, 1});
    EXPECT_EQ(LoadWindowPlace("frm_General").WindowState, kWindowNormal);
}

// A place saved in a German session is written with a point and reads back exactly in a C
// session; one that an older build wrote with a decimal comma still reads.
TEST_F(WindowPlaces, APlaceReadsBackTheSameInEveryLocale) {
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "run scripts/setup.sh (de_DE.UTF-8)";
    SaveWindowPlace("frm_General", {kWindowNormal, 150.25f, 0.1f, 6000, 4512.5f});
    std::setlocale(LC_ALL, "C");
    cls_RegOp r;
    r.Key(WindowPositionsKey("General"));
    EXPECT_EQ(TextOf(r.Value("Left")), "150.25");
    EXPECT_EQ(TextOf(r.Value("Top")), "0.1");
    WindowPlace p = LoadWindowPlace("frm_General");
    // Exact comparison is meant: 0.1 has no exact binary form, so it shows that the text "0.1"
    // leads back to the same float.
    EXPECT_EQ(*p.Left, 150.25f);
    EXPECT_EQ(*p.Top, 0.1f);
    EXPECT_EQ(*p.Height, 4512.5f);

    r.Value("Left", "1500,75"s);
    EXPECT_EQ(*LoadWindowPlace("frm_General").Left, 1500.75f);
}

TEST_F(WindowPlaces, AHandEditedPlaceFailsTheLoad) {
    cls_RegOp r;
    r.Key(WindowPositionsKey("General"));
    r.Value("Left", "left edge"s);
    // A text that is no number is an error, not a missing value that would leave Left empty.
    EXPECT_THROW(LoadWindowPlace("frm_General"), GdxError);
}

TEST_F(WindowPlaces, GridColumnsAndExtraSettings) {
    // With nothing stored, the widths passed in come back as the defaults.
    EXPECT_EQ(LoadGridColumns("Frm_Holding", {100, 200}), (std::vector<std::int32_t>{100, 200}));
    SaveGridColumns("Frm_Holding", {300, 400});
    // A grid that now has more columns gets the stored count.
    EXPECT_EQ(LoadGridColumns("Frm_Holding", {1, 2, 3}), (std::vector<std::int32_t>{300, 400}));

    EXPECT_EQ(TextOf(s_LoadExtraWindowSetting("frm_Tank", "AdvStateGeometry", true)), "True");
    s_SaveExtraWindowSetting("frm_Tank", "AdvStateGeometry", false);
    EXPECT_EQ(TextOf(s_LoadExtraWindowSetting("frm_Tank", "AdvStateGeometry", true)), "False");
}

// At 15 twips a pixel, 22 pixels are 4 above the 18 that give 0, so 60. A frame of 4 gives 90,
// which is 6 pixels: twice its 3 above the frame of 1 that gives 0.
TEST(WindowStyle, MeasuresInTwips) {
    EXPECT_EQ(TitlebarHeightDifference(18, 15), 0);
    EXPECT_EQ(TitlebarHeightDifference(22, 15), 60);
    EXPECT_EQ(PaddedBorderWidth(4, 15), 90);
    EXPECT_EQ(PaddedBorderWidth(1, 15), 0);
}

}  // namespace
}  // namespace gdx
