// The chart's ranges, zoom window and scales as a host sets them and the plot shows them.
#include <QTest>
#include <cmath>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/tests/chart_fixture.h"
#include "testing/qtest_main.h"

using namespace vv_test;

class ScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RecordBoxes(); }

    void gridStepsAreRoundNumbers() {
        const struct {
            double a, step;
            int decimals;
        } cases[] = {{1.47, 2, 0},  {83.3, 100, 0}, {0.15, 0.2, 1},    {0.22, 0.25, 2},
                     {0.4, 0.5, 1}, {0.7, 1, 0},    {16, 20, 0},       {0.012, 0.02, 2},
                     {24, 25, 0},   {2.0, 2, 0},    {0.0049, 0.005, 3}};
        // The step is the smallest round number not below a. 1.47 gives 2, while 2.0 is already
        // round and stays 2. 0.22 gives 0.25, which needs two decimals, and 24 gives 25, which
        // needs none.
        for (const auto& k : cases) {
            double step = 0;
            int decimals = -1;
            GridStep(k.a, step, decimals);
            QVERIFY2(std::fabs(step - k.step) < 1e-12 && decimals == k.decimals,
                     qPrintable(QString("a=%1 step=%2 dec=%3").arg(k.a).arg(step).arg(decimals)));
        }
    }

    void theZoomWindowStaysInsideItsLimits() {
        auto c = MakeChart();
        // The window starts as 0.3 to 15 and becomes 10 to 15. Setting the upper end to 5 then
        // puts it below the lower end, and the two are swapped to 5 and 10.
        c->SetZoomMinDist(10);
        c->SetZoomMaxDist(5);
        QCOMPARE(c->ZoomMinDist(), 5.0);
        QCOMPARE(c->ZoomMaxDist(), 10.0);
        // Narrower than the full range over the zoom factor: widened around its midpoint.
        c->SetZoomMaxDist(5.1);
        // The full range of 15 - 0.3 = 14.7 over the zoom factor 10 gives 1.47 as the narrowest
        // window. Around the midpoint 5.05 that is 4.315 to 5.785.
        QVERIFY(std::fabs(c->ZoomMaxDist() - c->ZoomMinDist() - 1.47) < 1e-9);
        QVERIFY(std::fabs((c->ZoomMaxDist() + c->ZoomMinDist()) / 2 - 5.05) < 1e-9);
        // Beyond the full range: shifted back inside.
        c->SetZoomMinDist(-3);
        QCOMPARE(c->ZoomMinDist(), c->MinDist());
        // Both zoom factors are held between 1 and 100, so 0.5 becomes 1 and 1000 becomes 100.
        c->SetMaxZoomFactorDist(0.5);
        QCOMPARE(c->MaxZoomFactorDist(), 1.0);
        c->SetMaxZoomFactorAmpl(1000);
        QCOMPARE(c->MaxZoomFactorAmpl(), 100.0);
        // A minimum at or above the maximum pushes the maximum up: by 0.001 for distances (20
        // gives 20.001) and by 1 for amplitudes (1000 gives 1001).
        c->SetMinDist(20);
        QCOMPARE(c->MaxDist(), 20.001);
        c->SetMinAmpl(1000);
        QCOMPARE(c->MaxAmpl(), 1001.0);
        c->SetMinAmplLogMode(0.001);
        QCOMPARE(c->MinAmplLogMode(), 0.01);
    }

    void zoomOutAndIsZoomed() {
        auto c = MakeChart();
        QVERIFY(!c->IsZoomed());
        c->SetZoomMinDist(4);
        QVERIFY(c->IsZoomed());
        c->ZoomOut();
        QVERIFY(!c->IsZoomed());
        QCOMPARE(c->ZoomMinDist(), c->MinDist());
        QCOMPARE(c->ZoomMaxAmpl(), c->MaxAmpl());
        // Negative amplitudes are hidden unless asked for: the lowest amplitude is 0.
        c->SetMinAmpl(-200);
        c->ZoomOut();
        QCOMPARE(c->ZoomMinAmpl(), 0.0);
        c->SetShowNegAmpl(true);
        c->ZoomOut();
        QCOMPARE(c->ZoomMinAmpl(), -200.0);
        QVERIFY(!c->IsZoomed());
    }

    void logarithmicModeRaisesTheLowerAmplitude() {
        auto c = MakeChart();
        c->SetShowNegAmpl(true);
        // Logarithmic mode switches negative amplitudes off again and lifts the lower window end
        // from 0 to MinAmplLogMode, here 2.
        c->SetLogarithmMode(true);
        QVERIFY(!c->ShowNegAmpl());
        QCOMPARE(c->ZoomMinAmpl(), 2.0);
        Render(*c);
        QVERIFY(c->LogGrid);
        // Zero has no logarithm, so it is placed a fixed 100 pixels below the plot.
        QCOMPARE(c->AmplToY(0.0), c->PlotBottom + 100);
        QCOMPARE(c->AmplToY(2.0), c->PlotBottom);
        QCOMPARE(c->AmplToY(1000.0), c->PlotBottom - c->PlotHeight + 1);
        // On a logarithmic axis a pixel stands for a ratio and not for a difference, so the round
        // trip through a whole pixel is checked with a relative tolerance of 5 percent.
        QVERIFY(std::fabs(c->YToAmpl(c->AmplToY(50.0)) - 50.0) < 50.0 * 0.05);
        c->SetLogarithmMode(false);
        QCOMPARE(c->ZoomMinAmpl(), 0.0);
        // A window of ratio 2.5 has the linear grid.
        c->SetMaxAmpl(5);
        // The mode is left and entered again so that the lower end is raised to 2 under the new
        // maximum: 5 / 2 = 2.5.
        c->SetLogarithmMode(true);
        Render(*c);
        QVERIFY(!c->LogGrid);
    }

    void transformsSpanThePlot() {
        auto c = MakeChart(500, 300);
        QVERIFY(!c->LayoutDirty);
        QCOMPARE(c->DistToX(c->ZoomMinDist()), c->PlotLeft);
        // A plot of n pixels has n - 1 steps between its first and last pixel, hence the - 1 here
        // and the + 1 for the height, where y grows downwards.
        QCOMPARE(c->DistToX(c->ZoomMaxDist()), c->PlotLeft + c->PlotWidth - 1);
        QCOMPARE(c->AmplToY(c->ZoomMinAmpl()), c->PlotBottom);
        QCOMPARE(c->AmplToY(c->ZoomMaxAmpl()), c->PlotBottom - c->PlotHeight + 1);
        QCOMPARE(c->XToDist(c->PlotLeft), c->ZoomMinDist());
        // The layout follows a resize.
        c->resize(700, 300);
        Render(*c);
        QCOMPARE(c->DistToX(c->ZoomMaxDist()), c->PlotLeft + c->PlotWidth - 1);
        QCOMPARE(c->ClientRect.width(), 700);
    }

    void theFrameTakesOnePixelOnEachSide() {
        auto c = MakeChart();
        const int width = c->PlotWidth, height = c->PlotHeight, left = c->PlotLeft;
        // Equal border and background colours mean that no frame is drawn, and its pixel on the
        // left, right, top and bottom goes to the plot: width and height grow by 2, the left edge
        // moves by 1.
        c->SetGraphBorderColor(c->GraphBkColor());
        Render(*c);
        QCOMPARE(c->PlotWidth, width + 2);
        QCOMPARE(c->PlotHeight, height + 2);
        QCOMPARE(c->PlotLeft, left - 1);
    }

    void aChartTooSmallForAPlotPaintsNothing() {
        auto c = MakeChart(30, 20);
        // The layout stays dirty when there is no room for a plot, so the first paint after the
        // widget has grown calculates it.
        QVERIFY(c->LayoutDirty);
        c->resize(400, 300);
        Render(*c);
        QVERIFY(!c->LayoutDirty);
    }

    void thresholdCurveHandlesFollowTheScale() {
        auto c = MakeChart(320, 300);
        c->SetMinDist(0.0);
        CElemATC& atc = *c->ThreshCurve();
        atc.DistFirstPoint = 0.0;
        atc.DistStep = 0.01;
        atc.SetNumberPoints(1501);
        // A zoom window of 33.33 pixels a metre, starting at 5 m.
        c->SetZoomMinDist(5.0);
        c->SetZoomMaxDist(5.0 + (c->PlotWidth - 1) / 33.33);
        Render(*c);
        QVERIFY(std::fabs(c->DistScale - 33.33) < 1e-6);
        // Points lie 0.01 m apart, which is 0.3333 pixels at this scale, so 60 points make a
        // handle spacing of about 20 pixels. The first handle is the point at the window's start:
        // 5.0 / 0.01 = 500.
        QCOMPARE(atc.HandleStep, 60);
        QCOMPARE(atc.FirstHandle, 500);
        const int last = atc.FirstHandle + (atc.HandleCount - 1) * atc.HandleStep;
        QVERIFY(last <= atc.NumberPoints - 1);
        // One more handle would lie past the window's end or the curve's last point, whichever
        // comes first. The factor 100 turns metres into points.
        QVERIFY(last + atc.HandleStep >
                std::min<int>(atc.NumberPoints - 1, 500 + (c->PlotWidth - 1) / 33.33 * 100));
    }

    void textFormatsUseTheUnitAndDecimals() {
        auto c = MakeChart();
        QCOMPARE(c->FormatDistText(2.5, true), QString("2.500 m"));
        QCOMPARE(c->FormatAmplText(412.6, true), QString("413 mV"));
        // Distances stay in metres inside the chart, and the factor applies to the shown text: 2.5
        // * 1000 gives "2500".
        c->SetDistUnitFactor(1000);
        c->SetDistUnitNumberDecimals(0);
        c->SetDistUnitText("mm");
        QCOMPARE(c->FormatDistText(2.5, true), QString("2500 mm"));
        QCOMPARE(c->FormatDistText(2.5, false), QString("2500"));
    }
};

HV_QTEST_MAIN(ScaleTest)
#include "scale_test.moc"
