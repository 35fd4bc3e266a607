// frmMain's layout: header, chart, peak table and button row placed from the window's size,
// and the legend panel collapsed or expanded.
#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include "controls/vesselview/vesselviewctrl.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

namespace {

constexpr int kLeastWidth = 6000, kLeastHeight = 6500;
constexpr int kLegendCollapsed = 360;

// Sizes are clamped at zero because callers subtract margins: the slider's width comes out
// negative once the window is narrower than 3420 layout units. Px turns layout units into pixels,
// and Tw turns them back.
void Place(QWidget* w, float left, float top, float width, float height) {
    w->setGeometry(Px(left), Px(top), std::max(0, Px(width)), std::max(0, Px(height)));
}

}  // namespace

// The layout follows the central widget's own resize, because Form_Resize measures that widget and
// not the window. The event is passed on afterwards, so the filter doesn't swallow it.
bool frmMain::eventFilter(QObject* watched, QEvent* e) {
    if (frameLegend && watched == centralWidget() && e->type() == QEvent::Resize) Form_Resize();
    return QMainWindow::eventFilter(watched, e);
}

void frmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (isMinimized()) return;
    // Each axis is raised on its own, so 5000 by 8000 becomes 6000 by 8000. The resize event this
    // causes fails the test, which ends the recursion.
    if (width() < Px(kLeastWidth) || height() < Px(kLeastHeight))
        resize(std::max(width(), Px(kLeastWidth)), std::max(height(), Px(kLeastHeight)));
}

// The order matters: rowTop and legendLeft are fixed first, the header and table hang on them, and
// the chart takes what is left.
void frmMain::Form_Resize() {
    if (isMinimized() || !frameLegend) return;
    Trapped(objectName(), "Form_Resize", [&] {
        const float scaleWidth = float(Tw(centralWidget()->width()));
        const float scaleHeight = float(Tw(centralWidget()->height()));
        const float rowTop = scaleHeight - 700;
        for (QWidget* w : {static_cast<QWidget*>(btnOpenPlot), static_cast<QWidget*>(btnPlay),
                           static_cast<QWidget*>(chkFFPlay), static_cast<QWidget*>(btnStop)})
            w->move(w->x(), Px(rowTop));
        const float closeLeft = scaleWidth - 1285;
        btnClose->move(Px(closeLeft), Px(rowTop));
        // The slider fills the gap between the stop and close buttons with 100 units of air on
        // both sides. At a width of 10000 it runs from 2035 to 8615, and the close button starts
        // at 8715.
        const float stopRight = 1560 + 375;
        Place(sliderPlot, stopRight + 100, rowTop, closeLeft - stopRight - 200, 375);

        // The width is read back from the frame, which is how the legend's collapse and expand
        // handlers reach the layout: they resize the frame and then call Form_Resize.
        const float legendWidth = float(Tw(frameLegend->width()));
        const float legendLeft = scaleWidth - legendWidth - 200;
        Place(frameLegend, legendLeft, 120, legendWidth, rowTop - 200);

        const float headerWidth = legendLeft - 200;
        const QFontMetrics metrics(font());
        const float deviceWidth = float(Tw(metrics.horizontalAdvance(lblDevice->text())));
        Place(lblDevice, 50, 20, deviceWidth, 255);
        const float timeWidth = float(Tw(metrics.horizontalAdvance(lblTime->text())));
        Place(lblTime, headerWidth - timeWidth - 100, 20, timeWidth, 255);
        Place(lblDescription, 20, 20 + 255 + 20, headerWidth - 20, 255);
        // The header is 560 high with a description, 285 with just a device text and 0 with
        // neither.
        float headerHeight = 0;
        if (lblDescription->isVisibleTo(picHeader))
            headerHeight = 20 + 255 + 20 + 255 + 10;
        else if (!lblDevice->text().isEmpty())
            headerHeight = 20 + 255 + 10;
        Place(picHeader, 100, 100, headerWidth, headerHeight);

        const float tableHeight = 1575;
        const float tableTop = rowTop - tableHeight - 100;
        Place(flxEPTable, 100, tableTop, legendLeft - 200, tableHeight);

        const float plotTop = 100 + headerHeight + 50;
        // With rowTop at 6300 and a 285 header, the chart is 4090 high above the table and 5765
        // high without it.
        const float plotBottom = chkEPTable->isChecked() ? tableTop : rowTop;
        Place(picPlot, 0, plotTop, legendLeft - 100, plotBottom - plotTop - 100);
        ctxPlot->setGeometry(0, 0, picPlot->width(), picPlot->height());
    });
}

void frmMain::imgMaxLegend_Click() {
    Trapped(objectName(), "imgMaxLegend_Click", [&] {
        // m_legendExpandedPx already holds pixels, so it doesn't go through Px as the collapsed
        // width does.
        frameLegend->resize(m_legendExpandedPx, frameLegend->height());
        frameLegend->setTitle(texts::kLegend);
        imgMaxLegend->hide();
        Form_Resize();
    });
}

void frmMain::imgMinLegend_Click() {
    Trapped(objectName(), "imgMinLegend_Click", [&] {
        frameLegend->resize(Px(kLegendCollapsed), frameLegend->height());
        frameLegend->setTitle(QString());
        imgMaxLegend->show();
        imgMaxLegend->raise();
        Form_Resize();
    });
}

}  // namespace curvescope
