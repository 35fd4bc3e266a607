// What the chart paints, sampled pixel by pixel: each element where it must be, in its colour,
// hidden where it must not show, and in black when printed.
#include <QPainter>
#include <QTest>
#include <cmath>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/tests/chart_fixture.h"
#include "platform/forms/olecolor.h"
#include "testing/qtest_main.h"

using namespace vv_test;

namespace {

// A position outside the image gives an invalid colour, which equals none of the colours the tests
// look for, so such pixels never count as a match.
QColor At(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

// Pixels of colour `color` in the column x between y0 and y1.
int CountInColumn(const QImage& img, int x, int y0, int y1, QColor color) {
    int n = 0;
    // Both ends are included, so a fully coloured column gives y1 - y0 + 1.
    for (int y = y0; y <= y1; ++y) n += At(img, x, y) == color;
    return n;
}

// Searches the square of side 2r + 1 around p, for shapes such as handles whose exact pixels the
// tests do not want to fix.
bool AnyNear(const QImage& img, QPoint p, int r, QColor color) {
    for (int y = p.y() - r; y <= p.y() + r; ++y)
        for (int x = p.x() - r; x <= p.x() + r; ++x)
            if (At(img, x, y) == color) return true;
    return false;
}

// Compared for exact equality, so a pixel blended by smoothing would match none of them.
const QColor kBlack(0, 0, 0), kWhite(255, 255, 255), kRed(255, 0, 0), kGrey(0xC0, 0xC0, 0xC0);

// Red pixels two rows below y between 4 and 8 m: the hatch ticks of a flat curve.
int RedBelow(const CVesselViewCtrl& c, const QImage& img, int y) {
    int n = 0;
    // The curve itself fills row y, so a row below it is sampled, which only the ticks can reach.
    for (int x = c.DistToX(4); x < c.DistToX(8); ++x) n += At(img, x, y + 2) == kRed;
    return n;
}

// The yellow label pixels of the chart showing `shown` as its peaks.
int LabelPixels(CVesselViewCtrl& c, const std::vector<CElemEchoPeaks::Peak>& shown) {
    CElemEchoPeaks& ep = *c.EchoPeaks();
    // Sizes the list before the copy, which writes through begin() and cannot make it grow. The
    // caller must already have turned the labels on and set their colour to yellow.
    ep.SetNumberPeaks(short(shown.size()));
    std::copy(shown.begin(), shown.end(), ep.Peaks.begin());
    const QImage img = Render(c);
    // Counts over the whole image and not only the plot, so the total does not depend on where a
    // label was placed.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += At(img, x, y) == QColor(255, 255, 0);
    return n;
}

}  // namespace

// The tests draw a chart into an image and look up pixels through DistToX and AmplToY. The
// expected places thus follow the chart's own geometry and hold for any widget size in which the
// shapes do not run into each other.
class PaintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RecordBoxes(); }

    void theEchoCurveIsDrawnWithItsEarlierCurveBehind() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.TankEcho(); });
        CElemTankEcho& e = *c->TankEcho();
        e.DistFirstPoint = c->MinDist();
        // Eleven points make ten steps, so the curve runs over the full distance range and surely
        // crosses the column sampled at 5 m.
        e.DistStep = (c->MaxDist() - c->MinDist()) / 10;
        e.SetNumberPoints(11);
        for (short i = 0; i < 11; ++i) e.SetAmpl(i, 300);
        // Turns the curve filled so far into the earlier one. The values written next belong to
        // the new curve, so 300 must be set before this call and 600 after it.
        e.NewEcho();
        for (short i = 0; i < 11; ++i) e.SetAmpl(i, 600);
        QImage img = Render(*c);
        const int x = c->DistToX(5.0);
        QCOMPARE(At(img, x, c->AmplToY(600)), kBlack);
        QCOMPARE(At(img, x, c->AmplToY(300)), kGrey);
        // The row between the two curves shows that only lines are drawn, without a filled or
        // connecting part.
        QCOMPARE(At(img, x, c->AmplToY(450)), kWhite);

        e.OldGraphsVisible = false;
        img = Render(*c);
        QCOMPARE(At(img, x, c->AmplToY(300)), kWhite);
        QCOMPARE(At(img, x, c->AmplToY(600)), kBlack);

        // Printing draws every curve in black.
        e.OldGraphsVisible = true;
        // OLE colours keep red in the lowest byte, so this is red. With the curve red on screen,
        // black in the printed image can only come from the printing path.
        e.Color = 0x0000FF;
        QImage printed(c->size(), QImage::Format_RGB32);
        printed.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read.
            QPainter p(&printed);
            c->PrintTo(p, c->rect());
        }
        QCOMPARE(At(printed, x, c->AmplToY(600)), kBlack);
        QCOMPARE(At(printed, x, c->AmplToY(300)), kBlack);

        // One point draws nothing.
        e.SetNumberPoints(1);
        img = Render(*c);
        QCOMPARE(CountInColumn(img, x, c->PlotBottom - c->PlotHeight + 1, c->PlotBottom, kBlack),
                 0);
    }

    void aVerticalLineIsHatchedOnItsSide() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.VertLine(0); });
        CElemVertLine& line = *c->VertLine(0);
        line.Value = 5.0;
        // Without a handle the line is all there is near the column.
        line.Editable = false;
        const QImage img = Render(*c);
        const int x = c->DistToX(5.0), top = c->PlotBottom - c->PlotHeight;
        // The inner rows from top + 1 to PlotBottom number PlotHeight; one of them may differ.
        QVERIFY(CountInColumn(img, x, top + 1, c->PlotBottom, kRed) >= c->PlotHeight - 1);
        // LINE_DIAG_DASHED1: strokes down to the left, every 4 pixels.
        QCOMPARE(At(img, x - 2, top + 4 + 2), kRed);
        // The same row on the other side of the line stays empty, so the hatch is on one side
        // only.
        QCOMPARE(At(img, x + 2, top + 4 + 2), kWhite);
    }

    void aHorizontalLineOutsideTheZoomIsNotDrawn() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.HorizLine(0); });
        CElemHorizLine& line = *c->HorizLine(0);
        // Within the full amplitude range, so the first image shows the line and proves that the
        // blue counted later is the right colour.
        line.Value = 500;
        QImage img = Render(*c);
        const QColor blue(0, 0, 255);
        QCOMPARE(At(img, c->DistToX(7.0), c->AmplToY(500)), blue);
        // Editable: its handle at the right end.
        QVERIFY(AnyNear(img, line.GetPointPos(0), c->CircleRadius(), blue));
        // The line at 500 is now above the visible range. It must vanish, not be drawn along the
        // plot's upper edge, so the whole column is searched.
        c->SetZoomMaxAmpl(400);
        img = Render(*c);
        int blues = 0;
        for (int y = 0; y < img.height(); ++y) blues += At(img, c->DistToX(7.0), y) == blue;
        QCOMPARE(blues, 0);
    }

    void falseEchoAreasAreCrossHatchedOverThePlotHeight() {
        auto c =
            ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.FalseEchoAreas(); });
        CElemFEA& fea = *c->FalseEchoAreas();
        fea.SetNumberAreas(1);
        fea.AreaDist[0] = 10.0;
        fea.AreaWidth[0] = 1.0;
        const QImage img = Render(*c);
        // The centre at 10.0 and the width of 1.0 give edges at 9.5 and 10.5.
        const int xl = c->DistToX(9.5), xr = c->DistToX(10.5);
        const int top = c->PlotBottom - c->PlotHeight;
        QVERIFY(CountInColumn(img, xl, top + 1, c->PlotBottom, kGrey) >= c->PlotHeight - 1);
        QVERIFY(CountInColumn(img, xr, top + 1, c->PlotBottom, kGrey) >= c->PlotHeight - 1);
        // Inside, the hatch crosses every column at least every 4 pixels.
        const int span = c->PlotBottom - top - 20;
        // A quarter of the way across is clear of both edge lines, and starting 20 rows down keeps
        // away from the upper edge.
        const int hatch = CountInColumn(img, xl + (xr - xl) / 4, top + 20, c->PlotBottom, kGrey);
        // With a span of 200 rows at least 48 must be grey, the 2 allowing for cut-off strokes at
        // the ends. Fewer than all of them shows that the area is hatched and not filled.
        QVERIFY2(hatch >= span / 4 - 2 && hatch < span, qPrintable(QString::number(hatch)));
        QCOMPARE(At(img, xl - 3, c->PlotBottom - 30), kWhite);
    }

    void echoPeaksHaveAStemInTheirTypeColour() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.EchoPeaks(); });
        CElemEchoPeaks& ep = *c->EchoPeaks();
        // Trails and labels could cover the sampled pixels, so only stems and handles are left on.
        ep.TrailVisible = false;
        ep.LabelsVisible = false;
        ep.SetNumberPeaks(2);
        ep.Peaks[0] = {2, 4.0, 4.0, 600.0, true, false, "A"};   // red
        ep.Peaks[1] = {2, 9.0, 9.0, 600.0, false, false, "B"};  // not valid
        const QImage img = Render(*c);
        // Amplitude 300 is half way up a stem that reaches 600, away from the marker at its top.
        QCOMPARE(At(img, c->DistToX(4.0), c->AmplToY(300)), kRed);
        QCOMPARE(At(img, c->DistToX(9.0), c->AmplToY(300)), kWhite);
        QString tip;
        // A peak that is not valid gives no tooltip either, even with the mouse exactly at its
        // position.
        QVERIFY(!ep.GetTooltipText(QPoint(c->DistToX(9.0), c->AmplToY(600)), tip));
        QVERIFY(ep.GetTooltipText(QPoint(c->DistToX(4.0), c->AmplToY(600)), tip));
        QCOMPARE(tip, QString("Echo A\nDistance: 4.000 m\nLevel: -4.000 m\nAmplitude: 600 mV"));
    }

    // Values a recorded frame can carry: a type past the table is drawn as the last type, and
    // distances or amplitudes no plot can hold land outside it instead of overflowing.
    void peaksOfValuesNoPlotHoldsStayOutOfThePlot() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.EchoPeaks(); });
        const double nan = std::nan("");
        for (double v : {nan, 3.8e162, -3.8e162, 1e300}) {
            // Converting a NaN or a number beyond the range of int straight to int is undefined in
            // C++, so DistToX and AmplToY have to deal with such values before the cast. The
            // result must also lie outside the plot, or a bogus peak would appear at its edge.
            const int x = c->DistToX(v), y = c->AmplToY(v);
            QVERIFY2(x < c->PlotLeft || x > c->PlotLeft + c->PlotWidth,
                     qPrintable(QString::number(v)));
            QVERIFY2(y > c->PlotBottom || y < c->PlotBottom - c->PlotHeight,
                     qPrintable(QString::number(v)));
        }
        CElemEchoPeaks& ep = *c->EchoPeaks();
        ep.TrailVisible = false;
        ep.LabelsVisible = false;
        ep.SetNumberPeaks(3);
        // Only this peak has a place in the plot. Its type 512 is beyond the table and must be
        // drawn like type kRecords - 1; the other two peaks combine impossible positions with
        // types 0 and -7.
        ep.Peaks[0] = {512, 4.0, 4.0, 600.0, true, false, "A"};
        ep.Peaks[1] = {0, 3.8e162, 3.8e162, nan, true, true, "B"};
        ep.Peaks[2] = {-7, nan, nan, 1e300, true, true, "C"};
        const QColor last = ep.TypeOf(CElemEchoPeaks::kRecords - 1).ShadeColor;
        const QImage img = Render(*c);
        QCOMPARE(At(img, c->DistToX(4.0), c->AmplToY(300)), last);
        // Nothing else in the plot: the other two peaks have no place in it.
        int marked = 0;
        // The columns around the good peak are left out, with two pixels to spare beside its
        // marker. In the others each of the PlotHeight - 1 rows looked at must be white, so a
        // single stray pixel marks the column.
        for (int x = c->PlotLeft + 1; x < c->PlotLeft + c->PlotWidth - 1; ++x)
            if (std::abs(x - c->DistToX(4.0)) > c->CircleRadius() + 2)
                marked += CountInColumn(img, x, c->PlotBottom - c->PlotHeight + 1,
                                        c->PlotBottom - 1, kWhite) != c->PlotHeight - 1;
        QCOMPARE(marked, 0);
    }

    void peakLabelsInASystemColourTakeItFromThePalette() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.EchoPeaks(); });
        CElemEchoPeaks& ep = *c->EchoPeaks();
        ep.TrailVisible = false;
        ep.LabelsVisible = true;
        // A system colour holds the index of a palette entry instead of red, green and blue parts,
        // so it has to be resolved before painting.
        ep.Color = hv::forms::OleSystemColour(hv::forms::kSysInfoBackground);
        ep.SetNumberPeaks(1);
        ep.Peaks[0] = {2, 4.0, 4.0, 600.0, true, false, "Surface"};
        const QImage img = Render(*c);
        const QColor tipBase = c->palette().color(QPalette::ToolTipBase);
        // tip counts the resolved colour. raw counts the colour that would appear if the index
        // were taken as a red value.
        int tip = 0, raw = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                tip += At(img, x, y) == tipBase;
                raw += At(img, x, y) == QColor(24, 0, 0);
            }
        // More than a few pixels are asked for, so that a box is proven and not a chance match.
        QVERIFY2(tip > 50, "the label box is painted in the tool-tip background");
        QCOMPARE(raw, 0);
    }

    // A label whose flag would run past the plot's right edge turns to the left of its peak and
    // shows whole: as many label pixels as the same label in the middle of the plot.
    void aPeakLabelAtThePlotsRightEdgeShowsWhole() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.EchoPeaks(); });
        CElemEchoPeaks& ep = *c->EchoPeaks();
        ep.TrailVisible = false;
        ep.LabelsVisible = true;
        ep.Color = 0xFFFF;  // yellow, which nothing else of the chart paints
        ep.SetNumberPeaks(1);
        const double span = c->MaxDist() - c->MinDist();
        // The middle of the plot is the reference, where the label has room on both sides. The
        // second place is one hundredth of the range from the right edge, too close for the text
        // to fit to the right.
        const double dists[] = {c->MinDist() + span / 2, c->MaxDist() - span / 100};
        int pixels[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            ep.Peaks[0] = {6, dists[k], dists[k], 600.0, true, false, "Tank bottom echo"};
            const QImage img = Render(*c);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    pixels[k] += At(img, x, y) == QColor(255, 255, 0);
        }
        // Without this check, no label at all in either image would pass the comparison below, as
        // 0 is not less than 0.
        QVERIFY(pixels[0] > 100);
        // The flag may meet lines of the chart in other pixels, so 5 % may be missing: of 400
        // pixels, 380 must be left.
        QVERIFY2(pixels[1] >= pixels[0] * 95 / 100,
                 qPrintable(QString("%1 of %2 label pixels").arg(pixels[1]).arg(pixels[0])));
    }

    // Two peaks at one place (the surface set where a false echo was): each label shows whole,
    // as many label pixels as the two drawn apart.
    void labelsOfPeaksAtOnePlaceDoNotCoverEachOther() {
        auto c = ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.EchoPeaks(); });
        CElemEchoPeaks& ep = *c->EchoPeaks();
        ep.TrailVisible = false;
        ep.LabelsVisible = true;
        ep.Color = 0xFFFF;  // yellow, which nothing else of the chart paints
        const double at = (c->MinDist() + c->MaxDist()) / 2;
        // The distances are equal and the amplitudes only 10 apart, so the labels would cover each
        // other if both were put at their usual place.
        const CElemEchoPeaks::Peak peaks[] = {
            {1, at, at, 600.0, true, false, "P1 Surface"},
            {6, at, at, 610.0, true, false, "P2 Registered false echo"}};
        // Each label is first drawn alone, where nothing can cover it. The sum is what both show
        // when they do not overlap: 300 and 500 alone ask for at least 760 together.
        const int apart = LabelPixels(*c, {peaks[0]}) + LabelPixels(*c, {peaks[1]});
        const int together = LabelPixels(*c, {peaks[0], peaks[1]});
        QVERIFY(apart > 200);
        QVERIFY2(together >= apart * 95 / 100,
                 qPrintable(QString("%1 of %2 label pixels").arg(together).arg(apart)));
    }

    void theFrameSurroundsThePlotInterior() {
        // Selecting no element leaves the frame and the empty interior.
        auto c = ChartWithOnly([](CVesselViewCtrl&) -> CGraphElement* { return nullptr; });
        const QImage img = Render(*c);
        const int mid = c->PlotBottom - c->PlotHeight / 2;
        // Across, the interior runs from PlotLeft to PlotLeft + PlotWidth - 1, with the frame one
        // column further out on either side.
        QCOMPARE(At(img, c->PlotLeft - 1, mid), kBlack);
        QCOMPARE(At(img, c->PlotLeft, mid), kWhite);
        QCOMPARE(At(img, c->PlotLeft + c->PlotWidth - 1, mid), kWhite);
        QCOMPARE(At(img, c->PlotLeft + c->PlotWidth, mid), kBlack);
        // Downwards PlotBottom is still inside, so the interior runs from PlotBottom - PlotHeight
        // + 1 to PlotBottom. Code that paints or limits a position in the plot has to keep to
        // these rows.
        QCOMPARE(At(img, c->DistToX(7.0), c->PlotBottom + 1), kBlack);
        QCOMPARE(At(img, c->DistToX(7.0), c->PlotBottom), kWhite);
        QCOMPARE(At(img, c->DistToX(7.0), c->PlotBottom - c->PlotHeight), kBlack);
        QCOMPARE(At(img, c->DistToX(7.0), c->PlotBottom - c->PlotHeight + 1), kWhite);
    }

    void trailShadesFadeTowardsTheBackground() {
        auto c = MakeChart();
        CElemEchoPeaks& ep = *c->EchoPeaks();
        ep.Types[2].TypeColor = 0x0000FF;
        c->SetGraphBkColor(0xFFFFFF);
        // The shades are stored per type and mixed from the type's colour and the background, so
        // they are worked out again after either has changed.
        ep.UpdateShades();
        QCOMPARE(ep.Types[2].TrailShades[0], kRed);
        // Green and blue are 255 * 0.85 = 216.75, cut to 216.
        QCOMPARE(ep.Types[2].TrailShades[19], QColor(255, 216, 216));  // 15 % red over white
        c->SetGraphBkColor(0x000000);
        ep.UpdateShades();
        // Red is 255 * 0.30 = 76.5, cut to 76. A dark background keeps twice the share of colour
        // that a light one does.
        QCOMPARE(ep.Types[2].TrailShades[19], QColor(76, 0, 0));  // 30 % red over black
    }

    void theActiveHandleIsHighlighted() {
        auto c =
            ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.ThreshPoints(); });
        CElemATP& atp = *c->ThreshPoints();
        atp.SetNumberPoints(2);
        atp.PointDist = {3.0, 9.0};
        atp.PointAmpl = {400.0, 400.0};
        // Index 1 is active, so the other point serves as the counter-check that a plain handle
        // has no highlight colour.
        QVERIFY(c->SetActiveObj(OT_THRESH_POINTS, 1));
        const QImage img = Render(*c);
        // 0xC08000 is red 0, green 128, blue 192. Taking 64 off gives 0, 64, 128, with red
        // stopping at 0.
        const QColor highlight(0, 64, 128);  // 0xC08000 moved 64 down on a light background
        QVERIFY(AnyNear(img, atp.GetPointPos(1), c->CircleRadius() + 1, highlight));
        QVERIFY(!AnyNear(img, atp.GetPointPos(0), c->CircleRadius() + 1, highlight));
        // The segment between the points, in the element colour.
        QCOMPARE(At(img, c->DistToX(6.0), c->AmplToY(400)), QColor(0, 128, 192));

        // On white the colour is darkened, and 50 - 64 stops at 0. On black it is lightened, to 50
        // + 64 = 114.
        const struct {
            OLE_COLOR bk;
            QColor expected;
        } cases[] = {{0xFFFFFF, QColor(0, 0, 0)}, {0x000000, QColor(114, 114, 114)}};
        for (const auto& k : cases) {
            c->SetGraphBkColor(static_cast<qint32>(k.bk));
            atp.Color = ToOleColor(50, 50, 50);
            QCOMPARE(atp.GetHighlightColor(), k.expected);
        }
    }

    void inLogModeAThresholdSegmentIsACurve() {
        auto c =
            ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.ThreshPoints(); });
        CElemATP& atp = *c->ThreshPoints();
        atp.SetNumberPoints(2);
        atp.PointDist = {3.0, 12.0};
        atp.PointAmpl = {10.0, 1000.0};
        // Handles would add pixels of the element's colour.
        atp.Editable = false;
        c->SetLogarithmMode(true);
        const QImage img = Render(*c);
        const QColor colour(0, 128, 192);
        // Half way the amplitude is 505: on the log axis far above the chord's middle.
        const int x = c->DistToX(7.5);
        // 7.5 is midway between 3 and 12, so the amplitude there is (10 + 1000) / 2 = 505. A
        // straight line on the log axis would pass through the square root of 10 * 1000, which is
        // 100, and that place must be empty.
        QVERIFY(AnyNear(img, QPoint(x, c->AmplToY(505)), 1, colour));
        QVERIFY(!AnyNear(img, QPoint(x, (c->AmplToY(10) + c->AmplToY(1000)) / 2), 2, colour));
    }

    void theThresholdCurveIsPlainOrHatchedByStyle() {
        auto c =
            ChartWithOnly([](CVesselViewCtrl& c) -> CGraphElement* { return c.ThreshCurve(); });
        CElemATC& atc = *c->ThreshCurve();
        SetFlatCurve(atc, 500);
        atc.Editable = false;
        const int y = c->AmplToY(500);
        QImage img = Render(*c);
        QCOMPARE(At(img, c->DistToX(6.0), y), kRed);
        // Ticks are counted over the stretch from 4 to 8 m rather than looked up at fixed pixels,
        // so their exact spacing does not matter.
        QVERIFY(RedBelow(*c, img, y) > 10);  // ticks down and to the right
        atc.Style = LINE_SOLID;
        img = Render(*c);
        QCOMPARE(At(img, c->DistToX(6.0), y), kRed);
        // The solid style keeps the line itself and drops every tick.
        QCOMPARE(RedBelow(*c, img, y), 0);
    }
};

HV_QTEST_MAIN(PaintTest)
#include "paint_test.moc"
