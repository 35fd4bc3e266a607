// The dielectric-constant tools' arithmetic as tables of cases.
#include <gtest/gtest.h>

#include <QLocale>

#include "gdx/pages/tank/dcformulas.h"

namespace {

using namespace gdx::pages::dc;

// The corrected constant is the given one times the square of device thickness over actual
// thickness: 2.00 * (0.50 / 0.40)^2 = 3.125. An actual thickness of 0.01 or 0, a device thickness
// of 0 or a negative constant gives 0, while a result below 1, such as 0.50, is returned as it is.
TEST(LayerDC, NewDCFromTheActualThickness) {
    struct Case {
        double actual, device, dc, expected;
    } cases[] = {{0.40, 0.50, 2.00, 3.125}, {0.50, 0.50, 2.00, 2.00}, {1.00, 0.50, 2.00, 0.50},
                 {0.01, 0.50, 2.00, 0},     {0.005, 0.5, 2.0, 0},     {0, 0.5, 2, 0},
                 {0.40, 0.00, 2.00, 0},     {0.40, 0.50, -1, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(NewLayerDC(c.actual, c.device, c.dc), c.expected, 1e-12)
            << c.actual << " " << c.device << " " << c.dc;
}

TEST(SteamDC, TableLookupsInterpolateInTheLogarithm) {
    // Inputs outside a table give -1 rather than a value extrapolated from its ends. A tolerance
    // of 0 demands exact equality.
    struct Case {
        double in;
        double (*f)(double);
        double expected, tolerance;
    } cases[] = {
        {100, fd_GetSWPressFromTemp, 1.013, 1e-12},
        {370, fd_GetSWPressFromTemp, 210.5, 1e-12},
        {99.9, fd_GetSWPressFromTemp, -1, 0},
        {370.1, fd_GetSWPressFromTemp, -1, 0},
        {10, fd_GetSWTempFromPress, 179.87, 0.005},
        {1, fd_GetSWTempFromPress, 99.65, 0.005},  // below the first row searched
        {210.5, fd_GetSWTempFromPress, 370, 0},
        {0.99, fd_GetSWTempFromPress, -1, 0},
        {370, fd_GetSWDensityFromTemp, 202.8, 1e-12},
        {100, fd_GetSWDC, 1.006053, 5e-7},
        {200, fd_GetSWDC, 1.063592, 5e-7},
        {370, fd_GetSWDC, 2.54128, 5e-6},
        {50, fd_GetSWDC, -1, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.f(c.in), c.expected, c.tolerance) << c.in;
}

TEST(GasDC, VirialEquationOfAirAndNitrogen) {
    EXPECT_NEAR(fd_CalcDC(20, 1, kAir), 1.000537, 5e-7);
    EXPECT_NEAR(fd_CalcDC(20, 1, kNitrogen), 1.000519, 5e-7);
    // The rise is not proportional to the pressure: 400 times the 0.000537 found at 1 would give
    // only 1.215.
    EXPECT_NEAR(fd_CalcDC(20, 400, kAir), 1.254, 5e-4);
    // No real density at very high pressure and low temperature.
    EXPECT_EQ(fd_CalcDC(-43.15, 300, kAir), -1);
}

TEST(ChartTexts, PlainNumbersAreFormattedOthersStayAsWritten) {
    // The formatted texts depend on the process-wide default locale, so it is set here and not
    // left to whatever ran before.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Plain {
        const char* text;
        bool plain;
    } plain[] = {{"20", true},       {"-5", true},   {"2.5", true}, {".5", true},  {"a", true},
                 {"20.0", false},    {"0.5", false}, {"05", false}, {"+5", false}, {" 20", false},
                 {"1.7-2.2", false}, {"abc", false}, {"", false},   {"-", false}};
    for (const Plain& p : plain) EXPECT_EQ(IsPlainNumber(p.text), p.plain) << p.text;

    // "20.0" stays unconverted even in unit 16 because it is not plain, while "20" becomes 20 * 9
    // / 5 + 32 = 68.00.
    struct Temp {
        const char* text;
        int unit;
        const char* shown;
    } temps[] = {{"20", 15, "20.00°C"}, {"20", 16, "68.00°F"}, {"20", 17, "293.15K"},
                 {"20", 18, "200.00"},  {"20.0", 16, "20.0"},  {"-10", 15, "-10.00°C"}};
    for (const Temp& t : temps)
        EXPECT_EQ(fc_FormatConvertTempVal(t.text, t.unit), QString::fromUtf8(t.shown)) << t.text;

    EXPECT_EQ(fc_FormatDCVal("2.5"), "2.50");
    EXPECT_EQ(fc_FormatDCVal("80"), "80.00");
    EXPECT_EQ(fc_FormatDCVal("2.50"), "2.50");
    EXPECT_EQ(fc_FormatDCVal("1.7-2.2"), "1.7-2.2");
    // The input keeps its decimal point under any locale; only the formatted text takes the comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(fc_FormatDCVal("2.5"), "2,50");
    QLocale::setDefault(QLocale::c());
}

}  // namespace
