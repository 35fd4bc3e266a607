/*
 * Checks the unit table: the factors and offsets between units, the unit a register is shown in,
 * and the texts that name a unit. A conversion is split between Factor, which needs the category
 * and both codes, and TemperatureOffset, which needs the codes alone; Convert joins the two as a
 * caller must. The last test reads the device descriptions in the data directory and looks up
 * their unit texts with FromText.
 */
#include "platform/forms/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "testing/root.h"

namespace hv::forms::units {
namespace {

// The offset is in the target unit, so it is added after scaling: 212 °F times 5/9 is 117.78, and
// the offset of -17.78 gives 100 °C. For units that are not temperatures the offset is 0, so one
// formula serves every category.
double Convert(int type, int from, int to, double v) {
    return v * Factor(type, from, to) + TemperatureOffset(from, to);
}

// Every unit with a conversion, checked against GNU units 2.22 ("units -t -d 15 FROM TO").
TEST(Units, FactorsAgreeWithGnuUnits) {
    struct Case {
        // Serves as the label of a failure; the expected values are stored here, so the test runs
        // no outside program.
        const char* gnu;  // the GNU units question
        int type, from, to;
        double value, expected;
    } cases[] = {
        {"mm -> m", 0, 0, 1, 1, 0.001},
        {"m -> ft", 0, 1, 6, 1, 3.28083989501312},
        {"0.1 mm -> in", 0, 2, 5, 1, 0.00393700787401575},
        {"1|256 in -> mm", 0, 3, 0, 1, 0.09921875},
        {"1|16 in -> mm", 0, 4, 0, 1, 1.5875},
        {"ft -> in", 0, 6, 5, 1, 12},
        {"cm -> in", 0, 7, 5, 1, 0.393700787401575},
        {"ft/hr -> m/s", 1, 13, 8, 1, 8.46666666666667e-05},
        {"cm/hr -> m/s", 1, 9, 8, 1, 2.77777777777778e-06},
        {"0.1 ft/hr -> m/hr", 1, 10, 11, 1, 0.03048},
        {"in/min -> m/s", 1, 14, 8, 1, 0.000423333333333333},
        {"ft/s -> m/hr", 1, 12, 11, 1, 1097.28},
        {"ft^3 -> m^3", 3, 21, 20, 1, 0.028316846592},
        {"bbl -> m^3", 3, 22, 20, 1, 0.158987294928},
        {"usgallon -> liter", 3, 23, 25, 1, 3.785411784},
        {"brgallon -> liter", 3, 24, 25, 1, 4.54609},
        {"yd^3 -> m^3", 3, 26, 20, 1, 0.764554857984},
        {"in^3 -> liter", 3, 27, 25, 1, 0.016387064},
        {"brgallon -> usgallon", 3, 24, 23, 1, 1.20094992550486},
        {"psi -> bar", 4, 32, 28, 1, 0.0689475729316836},
        {"kPa -> mbar", 4, 31, 29, 1, 10},
        {"Pa -> psi", 4, 30, 32, 1, 0.000145037737730209},
        {"usgallon/hr -> m^3/hr", 5, 34, 33, 1, 0.003785411784},
        {"bbl/hr -> usgallon/hr", 5, 35, 34, 1, 42},
        {"min -> ms", 8, 40, 39, 1, 60000},
        {"hr -> s", 8, 41, 38, 1, 3600},
        {"MHz -> Hz", 9, 43, 42, 1, 1000000},
        {"tempF(212) -> tempC", 2, 16, 15, 212, 100},
        {"tempC(0) -> tempF", 2, 15, 16, 0, 32},
        {"tempK(0) -> tempF", 2, 17, 16, 0, -459.67},
        {"tempF(32) -> tempK", 2, 16, 17, 32, 273.15},
        {"tempF(32) -> tempC, in tenths of °F", 2, 19, 15, 320, 0},
        {"tempC(10) -> tempF, in tenths of °C", 2, 18, 16, 100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gnu);
        const double got = Convert(c.type, c.from, c.to, c.value);
        // The tolerance is relative above 1 and absolute below: 60000 may be off by 6e-8, 0.001 by
        // 1e-12. The way back starts from the unrounded result, so it also checks that the two
        // factors are each other's inverse.
        EXPECT_NEAR(got, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
        // And back again.
        EXPECT_NEAR(Convert(c.type, c.to, c.from, got), c.value,
                    1e-12 * std::max(1.0, std::fabs(c.value)));
    }
}

TEST(Units, FactorIsOneOutsideItsTypeAndForTypesWithoutConversions) {
    // A pair that does not belong to the category leaves the value as it is, with no error to the
    // caller.
    EXPECT_EQ(Factor(0, 1, 20), 1);    // length against volume
    EXPECT_EQ(Factor(3, 1, 6), 1);     // codes not of the type
    EXPECT_EQ(Factor(6, 36, 36), 1);   // mV
    // Percent to ppm would be 10000 by arithmetic, but this category has no such conversion, so
    // the number stays unscaled.
    EXPECT_EQ(Factor(10, 46, 47), 1);  // % against ppm
    EXPECT_EQ(Factor(2, 19, 19), 1);
    EXPECT_EQ(TemperatureOffset(19, 19), 0);
    EXPECT_EQ(TemperatureOffset(1, 16), 0);
    // An unknown code gives null, so a caller has to check before it reads the text.
    EXPECT_EQ(Find(53), nullptr);
    EXPECT_STREQ(Find(4)->text, "1/16in");
}

// A register kept in tenths of a decibel is shown in decibels, whichever category the control
// that shows it names.
TEST(Units, TenthsOfADecibelAreShownInDecibels) {
    // Code 44 is the one shown as another unit here; 45 and 36 stand for themselves.
    EXPECT_EQ(ShownUnit(44), 45);
    EXPECT_EQ(ShownUnit(45), 45);
    EXPECT_EQ(ShownUnit(36), 36);
    // Both categories must know the pair: 500 tenths are 50 dB, and an entry of 50 dB goes back as
    // 500.
    for (int type : {10, 11}) {
        EXPECT_DOUBLE_EQ(500 * Factor(type, 44, 45), 50);
        EXPECT_DOUBLE_EQ(50 * Factor(type, 45, 44), 500);
    }
}

TEST(Units, UnitTextsNameTheirCodes) {
    // Texts match exactly, case and spaces included: "mA" is a unit and "MA" is not, "0.1 mm" is
    // and "0.1mm" is not. Two texts may share a code, as "0.1 mm" and "1/10mm" do. The degree sign
    // is split from its F because a hex escape would take the F as one more digit.
    const struct {
        const char* text;
        int code;  // -1: not a unit text
    } cases[] = {{"m", 1},
                 {"mm", 0},
                 {"C", 15},
                 {"\xC2\xB0"
                  "F",
                  16},
                 {"hours", 41},
                 {"h", -1},
                 {"s", 38},
                 {"mA", 37},
                 {"MA", -1},
                 {"na", -1},
                 {"#", -1},
                 {"", -1},
                 {"Ohm", 50},
                 {"ohm", -1},
                 {"m3/h", 33},
                 {"0.1 mm", 2},
                 {"1/10mm", 2},
                 {"0.1 C", 18},
                 {"0.1mm", -1},
                 {"dB", 45},
                 {"dB*10", 44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const UnitInfo* u = FromText(c.text);
        EXPECT_EQ(u ? u->code : -1, c.code);
    }
}

// Every unit a shipped device description gives a register is a unit of the table, so that each
// place that converts a device value (the wizards, the device display, the trend, the peak
// table, the register log) knows it.
TEST(Units, EveryUnitOfTheShippedDescriptionsIsInTheTable) {
    // The whole file name must match, as abc1A2.ini would; other files in the directory are passed
    // over.
    const std::regex name("[a-z]{3}[0-9][A-Z][0-9]+\\.ini");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(hv::testing::SourceDir() / "data")) {
        if (!std::regex_match(e.path().filename().string(), name)) continue;
        ++files;
        std::ifstream in(e.path());
        std::string line, section;
        while (std::getline(in, line)) {
            // A file with CRLF line ends leaves a carriage return here, and "[IREG]" would then
            // not be recognised below.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[') section = line;
            const bool input = section == "[IREG]";
            if ((!input && section != "[HREG]") || line.find("_Entry") == std::string::npos)
                continue;
            std::vector<std::string> f;
            std::stringstream fields(line.substr(line.find('=') + 1));
            for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
            // The unit is the fifth field of an input register and the eighth of a holding
            // register, counted after the equals sign.
            const std::size_t at = input ? 4 : 7;
            // A short line or an empty field means a register without a unit. Past this check
            // there are at least five fields, so f[1] in the message exists.
            if (f.size() <= at || f[at].empty()) continue;
            EXPECT_NE(FromText(f[at]), nullptr)
                << e.path().filename().string() << ": " << f[1] << " in \"" << f[at] << "\"";
        }
    }
    // With no matching file the loop would check nothing and the test would pass.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace hv::forms::units
