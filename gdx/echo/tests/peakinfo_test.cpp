// The peak table: which rows it gives, how it labels them, its units and its hidden columns.
// No language is loaded, so a label shows its key.
#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/echo/peakinfo.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

using gdx::echo::grd_ctlPeakInfo;

// One peak as it is handed to s_AddPeak. The three trailing values default to kNoPeakValue, so a
// case that lists only four numbers describes a peak without level rate, match or update.
struct PeakIn {
    int type;
    double dist, level, ampl, rate = gdx::echo::kNoPeakValue, match = gdx::echo::kNoPeakValue,
                              rel = gdx::echo::kNoPeakValue;
};
// Distance comes before level here and in PeakIn, while the table shows level in column 1 and
// distance in column 2. So {0, 6, 12} in metres reads "12.000 m", "6.000 m".
struct MeasIn {
    int type;
    double dist, level;
};
// One table to build and the cells it must show. An empty string in rows means the cell exists but
// has no text.
struct Case {
    const char* name;
    std::vector<MeasIn> meas;
    std::vector<PeakIn> peaks;
    // Passed to SetDistOutputUnit: 0 gives millimetres, 1 gives metres. The inputs stay in metres
    // either way, so 11.9996 with unit 0 becomes 11999.6 and shows as "12000 mm".
    int distUnit;
    std::vector<std::vector<std::string>> rows;  // the cells of columns 0 to 6
    const char* shown;                           // columns 4 to 6: x shown, - hidden
};

// The P number is the peak's place among the added peaks, not its row: a skipped peak still uses
// up its number, and measured outputs don't count. Percent cells are the input times 100, rounded,
// so 0.955 gives "96 %".
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"a zero amplitude gives no row, the next keeps its position",
         {},
         {{2, 6, 12, 3000}, {3, 4, 14, 0}, {13, 9, 9, 800}},
         1,
         {{"P1 APPID_FRMSPECTRA_SURFACEECHO_SHORT", "12.000 m", "6.000 m", "3000 mV", "", "", ""},
          {"P3 APPID_FRMSPECTRA_PROBEENDECHO_SHORT", "9.000 m", "9.000 m", "800 mV", "", "", ""}},
         "---"},
        {"measured outputs first, then peaks; type 5 is unknown",
         {{0, 6, 12}, {1, 8, 10}, {5, 2, 16}},
         {{11, 8, 10, 500}},
         1,
         {{"APPID_FRMSPECTRA_SURFACEMEAS", "12.000 m", "6.000 m", "", "", "", ""},
          {"APPID_FRMSPECTRA_INTERFACEMEAS", "10.000 m", "8.000 m", "", "", "", ""},
          {"Unknown Measurement", "16.000 m", "2.000 m", "", "", "", ""},
          {"P1 APPID_FRMSPECTRA_INTERFACEECHO_SHORT", "10.000 m", "8.000 m", "500 mV", "", "", ""}},
         "---"},
        {"millimetres show no decimals",
         {{0, 6.0004, 11.9996}},
         {{0, 3.25, 14.75, 1200}},
         0,
         {{"APPID_FRMSPECTRA_SURFACEMEAS", "12000 mm", "6000 mm", "", "", "", ""},
          {"P1 APPID_FRMSPECTRA_UNKNOWNECHO_SHORT", "14750 mm", "3250 mm", "1200 mV", "", "", ""}},
         "---"},
        {"level rate, match and update shown when a peak gives them",
         {},
         {{1, 3, 15, 1200, 0.0125, 0.8, 0.955}, {9, 5, 13, 700}},
         1,
         {{"P1 APPID_FRMSPECTRA_IRRELEVANTECHO_SHORT", "15.000 m", "3.000 m", "1200 mV",
           "0.013 m/s", "80 %", "96 %"},
          {"P2 APPID_FRMSPECTRA_OTHERECHO_SHORT", "13.000 m", "5.000 m", "700 mV", "", "", ""}},
         "xxx"},
        {"a value at the no-value mark is empty, above it shown",
         {},
         {{10, 3, 15, 100, -99999, -99998.5, -100000}},
         1,
         {{"P1 APPID_FRMSPECTRA_OTHERECHO_SHORT", "15.000 m", "3.000 m", "100 mV", "", "-9999850 %",
           ""}},
         "-x-"},
    };
    return cases;
}

// Qt needs a QApplication before the first widget is built, so a test that creates a table calls
// this first.
QApplication& App() {
    gdx::test::MakeApplication();
    return *qApp;
}

TEST(PeakTable, RowsAsTheCasesGiveThem) {
    App();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new table for each case keeps rows and column visibility from carrying over.
        grd_ctlPeakInfo t;
        t.SetDistOutputUnit(c.distUnit);
        for (const auto& m : c.meas) t.s_AddMeasOutput(m.type, m.dist, m.level);
        for (const auto& p : c.peaks)
            t.s_AddPeak(p.type, p.dist, p.level, p.ampl, p.rate, p.match, p.rel);
        t.s_Update();
        // The cell loop below dereferences item(), which is null for a missing row. ASSERT
        // therefore ends the whole test on a wrong count, and the later cases don't run.
        ASSERT_EQ(t.rowCount(), int(c.rows.size()));
        for (int r = 0; r < t.rowCount(); ++r)
            for (int col = 0; col < 7; ++col)
                EXPECT_EQ(t.item(r, col)->text().toStdString(),
                          c.rows[std::size_t(r)][std::size_t(col)])
                    << r << "," << col;
        // One peak with a value is enough to show a column; peaks without it leave an empty cell.
        // A hidden column must also have an empty header text.
        for (int col = 4; col < 7; ++col) {
            const bool shown = c.shown[col - 4] == 'x';
            EXPECT_EQ(t.isColumnHidden(col), !shown) << col;
            EXPECT_EQ(t.horizontalHeaderItem(col)->text().isEmpty(), !shown) << col;
        }
        EXPECT_EQ(t.horizontalHeaderItem(1)->text().toStdString(), "APPID_COMMON_LEVEL");
        EXPECT_EQ(t.horizontalHeaderItem(2)->text().toStdString(), "APPID_COMMON_DISTANCE");
    }
}

// ClassText is static, so no table or application is needed. The values -1 and 15 lie just outside
// the named classes and get the same text as 9 and 10.
TEST(PeakTable, EveryClassHasItsText) {
    const std::vector<std::pair<int, const char*>> classes = {
        {0, "APPID_FRMSPECTRA_UNKNOWNECHO_SHORT"},
        {1, "APPID_FRMSPECTRA_IRRELEVANTECHO_SHORT"},
        {2, "APPID_FRMSPECTRA_SURFACEECHO_SHORT"},
        {3, "APPID_FRMSPECTRA_REGISTFALSEECHO_SHORT"},
        {4, "APPID_COMMON_DBLBOUNCE"},
        {5, "APPID_FRMSPECTRA_SECONDSURFACEECHO_SHORT"},
        {6, "APPID_FRMSPECTRA_TANKBOTTOMECHO_SHORT"},
        {7, "APPID_FRMSPECTRA_BEAMBELOWECHO_SHORT"},
        {8, "APPID_FRMSPECTRA_BEAMABOVEECHO_SHORT"},
        {9, "APPID_FRMSPECTRA_OTHERECHO_SHORT"},
        {10, "APPID_FRMSPECTRA_OTHERECHO_SHORT"},
        {11, "APPID_FRMSPECTRA_INTERFACEECHO_SHORT"},
        {12, "APPID_FRMSPECTRA_REFERENCEECHO_SHORT"},
        {13, "APPID_FRMSPECTRA_PROBEENDECHO_SHORT"},
        {14, "APPID_FRMSPECTRA_REFERENCEREFLECTORECHO_SHORT"},
        {15, "APPID_FRMSPECTRA_OTHERECHO_SHORT"},
        {-1, "APPID_FRMSPECTRA_OTHERECHO_SHORT"},
    };
    for (const auto& [type, key] : classes)
        EXPECT_EQ(grd_ctlPeakInfo::ClassText(type).toStdString(), key) << type;
}

// With the shipped texts, a row names its echo as a name, not as a label ending in a colon.
TEST(PeakTable, ClassTextsWithTheShippedTextsEndWithoutAColon) {
    // The current language is moved out first, because assigning the new one would destroy it. The
    // checks up to the restore are EXPECT, which carries on after a failure; an ASSERT would
    // return early and leave the shipped texts in place for later tests.
    auto keys = std::move(gdx::Ctx().o_Language);
    gdx::Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    for (int type = -1; type <= 15; ++type) {
        const QString text = grd_ctlPeakInfo::ClassText(type);
        // A key without a text comes back as the key itself, hence the check for the APPID_
        // prefix.
        EXPECT_FALSE(text.isEmpty() || text.startsWith("APPID_") || text.endsWith(':'))
            << type << ": " << text.toStdString();
    }
    EXPECT_EQ(grd_ctlPeakInfo::ClassText(2).toStdString(), "Surface");
    gdx::Ctx().o_Language = std::move(keys);
}

TEST(PeakTable, AUnitChangeRewritesTheRowsAndANarrowTableKeepsItsWidths) {
    App();
    grd_ctlPeakInfo t;
    t.s_AddMeasOutput(0, 1, 2);
    t.s_AddPeak(2, 1, 2, 900);
    t.s_Update();
    // The unit changes after s_Update, and no second update follows, so the setter itself must
    // rewrite the cells. Distance 1 m becomes 3.281 ft and level 2 m becomes 6.562 ft.
    t.SetDistOutputUnit(6);  // feet
    EXPECT_EQ(t.item(0, 2)->text().toStdString(), "3.281 ft");
    EXPECT_EQ(t.item(1, 1)->text().toStdString(), "6.562 ft");
    // 900 twips is 60 pixels: the base widths stay.
    std::vector<int> before;
    // Taken before the first resize, as the base for both width checks. A hidden column reports
    // width 0.
    for (int c = 0; c < 7; ++c) before.push_back(t.columnWidth(c));
    t.resize(60, 100);
    // Qt holds back the resize event of a hidden widget until it is shown, so the narrow width
    // takes effect only here.
    t.show();
    for (int c = 0; c < 7; ++c) EXPECT_EQ(t.columnWidth(c), before[std::size_t(c)]) << c;
    // Wider, the shown columns grow and the hidden ones stay hidden.
    t.resize(1200, 100);
    // Handles any events still queued by the resize before the widths are read.
    QCoreApplication::processEvents();
    EXPECT_GT(t.columnWidth(0), before[0]);
    // The only peak has no level rate, so growing must not bring column 4 back.
    EXPECT_TRUE(t.isColumnHidden(4));
}

}  // namespace

#pragma GCC visibility pop
