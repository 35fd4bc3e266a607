/*
 * Tests the trend window and the chart inside it. Samples go in through fl_AddGraphPoint and
 * ranges through the window's own controls; the results are read from the chart's axes and points.
 * The window keeps its own axis bounds, and s_InitGraph carries them to the chart, so tests that
 * set the bounds directly call it afterwards. The chart is also tested alone: it must draw over
 * extreme axes, label its grid readably and place points by time.
 */
#include "gdx/reports/logs/logtrend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "gdx/core/context.h"
#include "gdx/reports/logs/tests/support.h"
#include "gdx/reports/logs/trendchart.h"

namespace gdx::logs {
namespace {

// Each test starts with a fresh window whose axes both run from 0 to 100 and whose Auto Scale is
// on. Box texts are collected instead of shown.
class LogTrend : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeApplication();
        ResetContext();
        Ctx().ShowBox = [this](const BoxRequest& b) { boxes.push_back(b.text); };
        trend = std::make_unique<frm_LogTrend>();
        trend->s_InitGraph();
    }
    void TearDown() override {
        // The window goes before the context is reset, and the reset drops the box handler that
        // refers to this fixture.
        trend.reset();
        ResetContext();
    }
    template <class W>
    W* Child(const char* name) {
        W* w = trend->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Builds a sample of two registers and shows the one at index 1, so the value passed here is
    // the one drawn and the "1" before it is not. A result of 0 means the sample was taken.
    std::int32_t Add(const std::string& sampleNumber, const std::string& value,
                     std::int32_t firstShown = 0, bool first = false) {
        TrendSample s;
        s.c_SampleNumber = sampleNumber;
        s.ca_SampleValues = {"1", value};
        s.i_ShownRegister = 1;
        s.l_FirstShownSample = firstShown;
        s.l_UpdateRate = 1;
        return trend->fl_AddGraphPoint(first, s);
    }
    // Types a range for an axis (0 time, 1 value) and presses Set.
    void SetRange(int axis, const char* lower, const char* upper) {
        // The axis is chosen first because Set applies the typed texts to the axis selected at
        // that moment.
        Child<QComboBox>("cbo_Axis")->setCurrentIndex(axis);
        Child<QLineEdit>("txt_ScaleLR")->setText(lower);
        Child<QLineEdit>("txt_ScaleUR")->setText(upper);
        Child<QPushButton>("cmd_ScaleSet")->click();
    }
    std::unique_ptr<frm_LogTrend> trend;
    std::vector<std::string> boxes;
};

TEST_F(LogTrend, TheTimeAxisScrollsPastItsEndOrAfterFiveHundredPoints) {
    TrendChart& c = *trend->Chart();
    // A sample right at the end of the axis does not scroll it; the next one, at 101, shifts both
    // ends by 1 and keeps the width of 100.
    EXPECT_EQ(Add("100", "50"), 0);
    EXPECT_EQ(c.AxisMin(0), 0);
    EXPECT_EQ(c.AxisMax(0), 100);
    EXPECT_EQ(Add("101", "50"), 0);
    EXPECT_EQ(c.AxisMin(0), 1);
    EXPECT_EQ(c.AxisMax(0), 101);
    EXPECT_EQ(c.Points().size(), 2u);

    // An axis this wide keeps the samples far from its end, so only the count of points can scroll
    // it.
    SetRange(0, "0", "100000");
    EXPECT_TRUE(trend->b_XScaleSet);
    // With sample 1 as the first shown, 502 leaves the axis alone and 503 moves it by one second,
    // from 0..100000 to 1..100001.
    EXPECT_EQ(Add("502", "50", 1), 0);
    EXPECT_EQ(c.AxisMin(0), 0);
    EXPECT_EQ(Add("503", "50", 1), 0);
    EXPECT_EQ(c.AxisMin(0), 1);
    EXPECT_EQ(c.AxisMax(0), 100001);
}

TEST_F(LogTrend, ASampleWithoutAValueLeavesAGapNotAZero) {
    TrendChart& c = *trend->Chart();
    Child<QCheckBox>("chk_ScaleAuto")->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand.
    trend->chk_ScaleAuto_Click();
    EXPECT_EQ(Add("100", "50"), 0);
    const double lower = c.AxisMin(1);
    // A failed read: the time axis moves on, the value axis stays, the point has no value.
    EXPECT_EQ(Add("101", ""), 0);
    EXPECT_EQ(c.AxisMax(0), 101);
    EXPECT_EQ(c.AxisMin(1), lower);
    ASSERT_EQ(c.Points().size(), 2u);
    // The gap is stored as NaN, which is unequal even to itself, so it needs isnan rather than a
    // comparison.
    EXPECT_TRUE(std::isnan(c.Points()[1]));
    EXPECT_EQ(Add("102", "52"), 0);
    EXPECT_EQ(c.Points().back(), 52);
    EXPECT_TRUE(boxes.empty());
}

// A bound moves only when the value comes closer to it than 5. At 95 the top stays at 100; at 96
// it becomes 96 + 5 = 101. Bounds land on whole numbers, outward: 95.5 asks for 100.5 and gets
// 101, and 4.5 asks for -0.5 and gets -1.
TEST_F(LogTrend, AutoScaleWidensTheValueAxisByTheMargin) {
    struct Case {
        const char* value;
        double min, max;
    } cases[] = {
        {"95", 0, 100}, {"96", 0, 101},   {"95.5", 0, 101},    {"94.5", 0, 100},  {"5", 0, 100},
        {"3", -2, 100}, {"4.5", -1, 100}, {"-300", -305, 100}, {"1000", 0, 1005},
    };
    ASSERT_TRUE(trend->b_AutoScale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Auto Scale changes the stored bounds too, so each case puts them back before s_InitGraph
        // hands them to the chart.
        trend->d_YAxisMin = 0;
        trend->d_YAxisMax = 100;
        trend->s_InitGraph();
        ASSERT_EQ(Add("1", c.value), 0);
        EXPECT_EQ(trend->Chart()->AxisMin(1), c.min);
        EXPECT_EQ(trend->Chart()->AxisMax(1), c.max);
        EXPECT_EQ(trend->d_YAxisMax, c.max);
    }

    // Without Auto Scale the stored bounds stay whatever the values.
    Child<QCheckBox>("chk_ScaleAuto")->click();
    ASSERT_FALSE(trend->b_AutoScale);
    ASSERT_EQ(Add("2", "5000"), 0);
    EXPECT_EQ(trend->Chart()->AxisMax(1), 100);
    EXPECT_EQ(trend->Chart()->AxisMin(1), 0);
}

// The limits themselves are allowed: 0 to 100000 for time, -100000 to 100000 for values. The lower
// end must be below the upper, so equal ends are refused. Each axis has its own message.
TEST_F(LogTrend, TypedRangesWithinTheLimitsAreApplied) {
    struct Case {
        int axis;
        const char* lower;
        const char* upper;
        bool accepted;
        const char* box;
    } cases[] = {
        {0, "0", "100000", true, nullptr},
        {0, "-1", "10", false, "APPID_FRMLOG_SETSCALE_XAXISINVALID_ERRMSG"},
        {0, "0", "100001", false, "APPID_FRMLOG_SETSCALE_XAXISINVALID_ERRMSG"},
        {0, "10", "10", false, "APPID_FRMLOG_SETSCALE_XAXISINVALID_ERRMSG"},
        {0, "2.5", "60.5", true, nullptr},
        {1, "-100000", "100000", true, nullptr},
        {1, "5", "5", false, "APPID_FRMLOG_SETSCALE_YAXISINVALID_ERRMSG"},
        {1, "-100001", "0", false, "APPID_FRMLOG_SETSCALE_YAXISINVALID_ERRMSG"},
        {1, "0.5", "2", true, nullptr},
    };
    // Turns Auto Scale off, so that the value axis follows the typed range.
    Child<QCheckBox>("chk_ScaleAuto")->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lower) + " to " + c.upper);
        boxes.clear();
        // Every case begins at 0 to 100, which lets the refused ones show that the chart was left
        // as it was.
        trend->l_XAxisMin = 0;
        trend->l_XAxisMax = 100;
        trend->d_YAxisMin = 0;
        trend->d_YAxisMax = 100;
        trend->s_InitGraph();
        SetRange(c.axis, c.lower, c.upper);
        const TrendChart& chart = *trend->Chart();
        if (c.accepted) {
            EXPECT_TRUE(boxes.empty());
            // The time axis takes whole seconds, halves to even.
            const double lower = std::stod(c.lower), upper = std::stod(c.upper);
            // nearbyint rounds halves to even by default: 2.5 becomes 2 and 60.5 becomes 60.
            EXPECT_EQ(chart.AxisMin(c.axis), c.axis == 0 ? std::nearbyint(lower) : lower);
            EXPECT_EQ(chart.AxisMax(c.axis), c.axis == 0 ? std::nearbyint(upper) : upper);
            const double span = chart.AxisMax(c.axis) - chart.AxisMin(c.axis);
            // The time axis is cut into ten parts, so 2 to 60 gives 5.8. The value axis is cut
            // into five when it spans more than 10 and otherwise steps by 1: 200000 gives 40000,
            // while 0.5 to 2 gives 1.
            EXPECT_EQ(chart.AxisDivision(c.axis),
                      c.axis == 0 ? span / 10 : (span > 10 ? span / 5 : 1));
        } else {
            ASSERT_EQ(boxes, std::vector<std::string>{c.box});
            EXPECT_EQ(chart.AxisMin(c.axis), 0);
            EXPECT_EQ(chart.AxisMax(c.axis), 100);
        }
    }
    // The value range set by the user comes back when Auto Scale is cleared.
    SetRange(1, "-20", "20");
    // Auto Scale is off at this point, so the first click turns it on and the second clears it
    // again.
    Child<QCheckBox>("chk_ScaleAuto")->click();
    Child<QCheckBox>("chk_ScaleAuto")->click();
    EXPECT_EQ(trend->d_YAxisMin, -20);
    EXPECT_EQ(trend->d_YAxisMax, 20);
}

// Text that is no number is dropped without a box, unlike a number outside the limits. The range
// controls switch to the value axis and show its stored bounds, and the time axis keeps its range.
TEST_F(LogTrend, AnUnusableRangePutsTheValueBoundsBack) {
    for (const char* text : {"1e", "", "abc"}) {
        SCOPED_TRACE(text);
        SetRange(0, "0", text);
        EXPECT_EQ(Child<QComboBox>("cbo_Axis")->currentText(), "Y Axis");
        EXPECT_EQ(Child<QLineEdit>("txt_ScaleLR")->text(), "0");
        EXPECT_EQ(Child<QLineEdit>("txt_ScaleUR")->text(), "100");
        EXPECT_EQ(trend->Chart()->AxisMax(0), 100);
        EXPECT_FALSE(trend->b_XScaleSet);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LogTrend, RangeControlsFollowTheAxisAndAutoScale) {
    // Needed for the checks below: isVisible is false for any child of a window that is not shown.
    trend->show();
    auto* auto_ = Child<QCheckBox>("chk_ScaleAuto");
    auto* lr = Child<QLineEdit>("txt_ScaleLR");
    ASSERT_TRUE(auto_->isChecked());
    Child<QComboBox>("cbo_Axis")->setCurrentIndex(0);
    EXPECT_TRUE(lr->isVisible());
    Child<QComboBox>("cbo_Axis")->setCurrentIndex(1);
    // The value range cannot be typed while Auto Scale governs it, so its fields are hidden until
    // the box is cleared.
    EXPECT_FALSE(lr->isVisible());
    auto_->click();
    EXPECT_TRUE(lr->isVisible());
    EXPECT_EQ(lr->text(), "0");
    EXPECT_EQ(Child<QLineEdit>("txt_ScaleUR")->text(), "100");

    Child<QRadioButton>("opt_LogScale")->click();
    EXPECT_EQ(trend->Chart()->ValueScale(), 1);
    Child<QRadioButton>("opt_LinearScale")->click();
    EXPECT_EQ(trend->Chart()->ValueScale(), 0);

    // A sample value that is no number is reported and not drawn.
    EXPECT_NE(Add("1", "CFAIL?"), 0);
    EXPECT_TRUE(trend->Chart()->Points().empty());
}

}  // namespace
}  // namespace gdx::logs

namespace gdx::logs {
namespace {

// Passing means that drawing ends and yields a picture. At 1e17 a step of 1e-9 is lost in
// rounding, so a grid loop that adds the step would never advance, and 100 / 1e-9 would ask for
// 1e11 lines. Other cases have a reversed axis, an empty value range, a zero or negative step, and
// a logarithmic scale starting at 0.
TEST(TrendChartDrawing, DrawsItsTraceOverAnyAxes) {
    test::MakeApplication();
    struct Case {
        double tMin, tMax, tDiv, vMin, vMax, vDiv;
        int scale;
    } cases[] = {
        {0, 100, 10, 0, 100, 20, 0},         {1e17, 1e17 + 100, 1e-9, -5, 5, 1, 0},
        {0, 100, 1e-9, 0, 1e300, 1e-300, 0}, {0, 100, 10, 0, 100, 20, 1},
        {0, 100, 10, 1, 1e6, 1, 1},          {100, 0, -1, 100, 100, 0, 0},
    };
    TrendChart chart;
    chart.resize(400, 300);
    double t = 0;
    // -1 and 0 have no logarithm and 1e6 lies far outside most of the ranges, so the trace itself
    // is an edge case as well.
    for (double v : {50.0, -1.0, 0.0, 1e6, 42.0}) chart.AppendPoint(v, t++);
    for (const Case& c : cases) {
        chart.SetAxisMin(0, c.tMin);
        chart.SetAxisMax(0, c.tMax);
        chart.SetAxisDivision(0, c.tDiv);
        chart.SetAxisMin(1, c.vMin);
        chart.SetAxisMax(1, c.vMax);
        chart.SetAxisDivision(1, c.vDiv);
        chart.SetValueScale(c.scale);
        EXPECT_FALSE(chart.grab().isNull());
    }
    chart.ClearTrace(0);
    EXPECT_TRUE(chart.Points().empty());
}

// A trace begun after a register switch stands at its samples' times, not at the axis's end.
// A grid line's label is a number a user reads: in the locale's decimal sign, with the decimals
// that tell its neighbours apart, not the raw value of an auto-scaled axis.
TEST(TrendChartDrawing, GridLabelsReadAsNumbersInTheUsersDecimalSign) {
    // Both locales must outlive the table, since its rows hold references to them.
    const QLocale german(QLocale::German, QLocale::Germany), c(QLocale::C);
    struct Case {
        double value, step;
        const QLocale& locale;
        const char* shown;
    } cases[] = {{17.7208, 4.4302, german, "17,7"},
                 {22.151, 4.4302, german, "22,2"},
                 {0, 4.4302, german, "0,0"},
                 {40, 20, german, "40"},
                 {142, 10, c, "142"},
                 {0.35, 0.05, c, "0.35"},
                 {-2, 2, german, "-2"},
                 {1e-17, 0.2, c, "0.0"}};
    // The step decides the decimals: 4.4302 gives one, 0.05 two, 20 none. A value of 1e-17, the
    // rounding residue of a line meant for zero, reads "0.0".
    for (const Case& k : cases)
        EXPECT_EQ(gdx::logs::AxisLabel(k.value, k.step, k.locale), k.shown) << k.value;
}

TEST(TrendChartDrawing, PointsStandAtTheirSampleTimes) {
    test::MakeApplication();
    TrendChart chart;
    chart.resize(400, 300);
    chart.SetAxisMin(0, 75);
    chart.SetAxisMax(0, 175);
    chart.SetAxisMin(1, 0);
    chart.SetAxisMax(1, 100);
    // Samples 75 to 82 on an axis from 75 to 175 cover 7 of 100 seconds at its left end. A trace
    // placed at the axis's end would show up in the right half.
    for (int s = 75; s <= 82; ++s) chart.AppendPoint(50, s);
    const QImage image = chart.grab().toImage();
    // These starting values lie outside the picture, so right stays -1 when no trace pixel is
    // found and the check after the scan fails.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The trace is recognised by its strong blue, so a change of its colour, or another
            // element in such a blue, would upset the measurement.
            if (c.blue() > 200 && c.red() < 80 && c.green() < 80) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(right, 0) << "the trace is drawn";
    // Eight seconds of a hundred: the first tenth of the plot, which starts left of the middle.
    EXPECT_LT(right, image.width() / 2) << "from " << left << " to " << right;
    // Seven hundredths of the plot is less than an eighth of the picture's width, which leaves
    // room for the thickness of the line.
    EXPECT_LT(right - left, image.width() / 8);
}

}  // namespace
}  // namespace gdx::logs
