// The plot header's and the line label's layout, in twips as the header computes them.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFrame>
#include <QVBoxLayout>

#include "gdx/core/ui/tests/support.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/echo/plotheader.h"

#pragma GCC visibility push(hidden)

namespace {

using gdx::echo::lbl_ctlLineLabel;
using gdx::echo::lbl_ctlPlotHeader;

TEST(PlotHeader, ShortensADescriptionThatDoesNotFitAndKeepsItInTheTooltip) {
    gdx::test::MakeApplication();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* header = new lbl_ctlPlotHeader;
    auto* below = new QWidget;
    layout->addWidget(header);
    layout->addWidget(below, 1);
    host.resize(600, 400);
    host.show();
    header->SetCaptionDevice("Tank1 [YSL 2B8 #0]");
    header->SetCaptionTime("28 Dec 2026 04:38");
    const QFontMetrics fm(header->font());
    // Read once the host is shown and laid out, because the long case below is sized from this
    // width.
    const int space = header->lblDescription->width();
    const QString unit = "abcdefghij";

    struct Case {
        QString text;
        bool shortened;
    };
    // The long text is about twice what fits. With a label 560 pixels wide and ten letters
    // measuring 70, 560 / 70 = 8 units are doubled to 160 characters, so the shown text must have
    // 69 to 79. The minimum of one unit keeps this case from being empty on a very narrow label.
    const Case cases[] = {
        {QString(), false},
        {"x", false},
        {unit.repeated(std::max(1, space / fm.horizontalAdvance(unit)) * 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        header->SetCaptionDescription(c.text);
        const int deviceBottom = header->lblDevice->y() + header->lblDevice->height();
        if (c.text.isEmpty()) {
            // isHidden tells whether the label itself was hidden, whatever its parents show.
            EXPECT_TRUE(header->lblDescription->isHidden());
            // At 96 dots per inch a pixel is 15 twips, so 5 twips are a third of a pixel; the
            // bound of 2 leaves room for rounding.
            EXPECT_LE(header->height() - deviceBottom, 2) << "5 twips below the device";
        } else {
            EXPECT_GT(header->height(), header->lblDescription->y() + fm.height() - 1);
        }
        // What follows the header moves down with it at once.
        EXPECT_GE(below->y(), header->y() + header->height());
        if (c.shortened) {
            const QString shown = header->lblDescription->text();
            EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
            EXPECT_LT(shown.size(), c.text.size() / 2);
            EXPECT_GT(shown.size(), c.text.size() / 2 - 12);
            EXPECT_EQ(header->lblDescription->toolTip(), c.text);
        } else if (!c.text.isEmpty()) {
            EXPECT_EQ(header->lblDescription->text(), c.text);
            EXPECT_TRUE(header->lblDescription->toolTip().isEmpty());
        }
    }
    // The time sits at the right edge, the device at the left.
    EXPECT_LT(header->lblDevice->x(), 10);
    EXPECT_GT(header->lblTime->x() + header->lblTime->width(), header->width() - 15);

    // A header too narrow for any text leaves the description as it is.
    const QString longText = unit.repeated(30);
    lbl_ctlPlotHeader narrow;
    // 100 twips at 15 to the pixel come to 6 pixels, the fraction being dropped.
    narrow.resize(int(100 / gdx::TwipsPerPixel(&narrow)), 40);
    narrow.SetCaptionDescription(longText);
    EXPECT_EQ(narrow.lblDescription->text(), longText);
}

// On a narrow plot the time stands under the device, never over it, and the header grows.
TEST(PlotHeader, ANarrowHeaderPutsTheTimeUnderTheDevice) {
    gdx::test::MakeApplication();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* header = new lbl_ctlPlotHeader;
    layout->addWidget(header);
    // The stretch takes the spare height, so that the header is only as high as its captions need.
    layout->addStretch(1);
    host.resize(600, 300);
    host.show();
    header->SetCaptionDevice("Tank1 [YSL 2B8 #0]");
    header->SetCaptionTime("28 Dec 2026 04:38");
    const int wide = header->height();
    EXPECT_EQ(header->lblTime->y(), header->lblDevice->y());
    // Side by side the captions lack half the time's width: 130 and 100 pixels would need 230, but
    // the host gets 180.
    host.resize(header->lblDevice->width() + header->lblTime->width() / 2, 300);
    // The new width reaches the captions through events, so these must run before the geometry is
    // read.
    QCoreApplication::processEvents();
    const QRect device = header->lblDevice->geometry(), time = header->lblTime->geometry();
    EXPECT_FALSE(device.intersects(time)) << "the two captions overlap";
    // bottom() is y + height - 1, so this check alone would let the captions share a pixel row;
    // the intersection check rules that out.
    EXPECT_GE(time.y(), device.bottom());
    EXPECT_GT(header->height(), wide);
    EXPECT_GE(header->height(), time.bottom());
}

TEST(LineLabel, AnEmptyCaptionLeavesOnlyTheLines) {
    gdx::test::MakeApplication();
    lbl_ctlLineLabel label;
    label.resize(300, 20);
    label.show();
    label.SetCaption("Advanced");
    EXPECT_FALSE(label.lblText->isHidden());
    // The label adds one blank after the caption.
    EXPECT_EQ(label.lblText->text(), "Advanced ");
    EXPECT_EQ(label.LineUpper->width(), 300);
    EXPECT_GT(label.LineLower->y(), label.LineUpper->y());
    // The text was visible just before, so this shows that an empty caption hides it again, not
    // that it starts hidden.
    label.SetCaption(QString());
    EXPECT_TRUE(label.lblText->isHidden());
}

}  // namespace

#pragma GCC visibility pop
