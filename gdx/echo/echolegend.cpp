// The echo-curve window's legends by tab, device family and Basic/Advanced state, their
// colour swatches, the window's least size and its keyboard order.
#include <QCheckBox>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimer>

#include <functional>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/plotheader.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"

namespace gdx::echo {

using hv::vesselview::CVesselViewCtrl;
using hv::vesselview::OLE_COLOR;

namespace {

// The window's least outer size in twips.
constexpr std::int32_t kMinWidth = 10350, kMinHeight = 8100;

// The legend rows shown only in the Advanced state, by the name's ending.
constexpr const char* kAdvancedRows[] = {"ZeroReference", "MaxMeasDist",    "EchoPeakTable",
                                         "EchoPeakTrail", "EchoPeakLabels", "PreviousEchoCurves"};

// The lowest byte is red, then green, then blue: 0x0000FF gives pure red, and 0xFF8000 gives red
// 0, green 128, blue 255.
QColor ColourOf(OLE_COLOR c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

}  // namespace

void frm_SpectraCurves::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    std::int32_t w = 0, h = 0;
    // The call needs w and h for its results; they are not used further here.
    gfb_CheckMinimumFormSize(this, kMinWidth, kMinHeight, w, h);
    // A peak table shown since the window opened is placed by the rule for the size it opens
    // at (a kept place may be smaller than the one the split was left in); once, when the
    // layout has given the panes their sizes.
    if (property("hv_peakTablePlaced").toBool()) return;
    // A dynamic property serves as the one-time flag: until it is set it reads as an invalid
    // value, which converts to false. It is set before the timer starts, so a burst of resize
    // events queues the placement once.
    setProperty("hv_peakTablePlaced", true);
    // A zero timeout runs once control is back in the event loop. Passing this as the context
    // drops the call if the window is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        for (bool cv : {true, false})
            if ((cv ? chk_CVModeEchoPeakTable : chk_FileModeEchoPeakTable)->isChecked())
                s_SplitForPeakTable(cv, fb_PeakTableBelowPlot(cv));
    });
}

// Modes 1 and 2 force the curve or the file legend; any other value goes by the current tab and
// also sets the frame slider.
void frm_SpectraCurves::s_ArrangeLegend(std::int32_t mode) {
    const int tab = tab_SpectraCurves->currentIndex();
    if (mode == 1) {
        s_ArrangeCVLegend();
    } else if (mode == 2) {
        s_ShowFileModeView();
    } else if (tab == 0 || tab == 1) {
        sld_FrameSelector->setVisible(false);
        s_ArrangeCVLegend();
    } else if (tab == 2) {
        sld_FrameSelector->setVisible(true);
        s_ShowFileModeView();
    }
    // Play, record and stop belong to the view tab.
    for (QWidget* w : std::initializer_list<QWidget*>{cmd_PlayOnline, cmd_Record, cmd_StopRead})
        w->setVisible(tab == 1);
    // Must come last, because it copies the visibility that the rows have just been given.
    s_ShowSwatchesOfRows();
}

// Gives each row's colour swatch or picture the visibility of its check box, finding it by name:
// chk_CVModeEchoCurve leads to shp_CVModeEchoCurve and pic_CVModeEchoCurve. A name without a label
// is passed over.
void frm_SpectraCurves::s_ShowSwatchesOfRows() {
    std::vector<QCheckBox*> boxes(chk_CVMode.begin(), chk_CVMode.end());
    boxes.insert(boxes.end(), chk_FileMode.begin(), chk_FileMode.end());
    boxes.push_back(chk_CVModeEchoPeakTable);
    boxes.push_back(chk_FileModeEchoPeakTable);
    for (QCheckBox* box : boxes) {
        for (const char* kind : {"shp_", "pic_"}) {
            QString name = box->objectName();
            name.replace("chk_", kind);
            // isHidden() tells whether the box itself was hidden. isVisible() would also be false
            // while a parent is not shown, and the swatches would then be hidden for good.
            if (auto* swatch = findChild<QLabel*>(name)) swatch->setVisible(!box->isHidden());
        }
    }
}

// Shows the read button and progress bar again, since s_ShowFileModeView hides them. Every call
// works out the rows from the tab, the family and the Advanced flag, so it can be repeated at any
// time.
void frm_SpectraCurves::s_ArrangeCVLegend() {
    const int tab = tab_SpectraCurves->currentIndex();
    cmd_Read->setVisible(true);
    pg_ReadCurve->setVisible(true);
    const auto show = [this](const QString& name, bool on) {
        if (auto* w = findChild<QWidget*>(name)) w->setVisible(on);
    };
    // The tuning buttons belong to the configuration tab of the families that have them.
    for (const char* name : {"lbl_CVLegendConfiguration", "cmd_MinThresh", "cmd_Learn"}) {
        // On the configuration tab a family outside both lists changes nothing: the widgets keep
        // the state they had.
        if (tab != 0)
            show(name, false);
        else if (IsFamily("klt", "vrn"))
            show(name, true);
        else if (IsFamily("ysl", "bsk"))
            show(name, false);
    }
    // The row needs an active device as well as a tag that both its type and its version support;
    // without a device the tag's flags say nothing about it.
    const bool amplThresh = o_ActiveDevice && !m_tAmplThresh.DeviceTypeNotSupported &&
                            !m_tAmplThresh.DeviceVerNotSupported;
    chk_CVMode[std::size_t(EchoViewFlag::AmplThresh)]->setVisible(amplThresh);
    show("shp_CVAmplThresh", amplThresh);
    const bool adv = m_bAdvStateCVMode;
    show("lbl_CVLegendAdvanced", adv);
    // Builds the names from prefix and ending, such as chk_CVMode + ZeroReference. A row has a
    // colour swatch or a picture but need not have both; show() skips names it does not find.
    for (const char* row : kAdvancedRows)
        for (const char* kind : {"chk_CVMode", "shp_CVMode", "pic_CVMode"})
            show(QString(kind) + row, adv);
    for (const char* name : {"cmd_SurfaceSearch", "cmd_TankIsEmpty"}) {
        // Basic hides both buttons whatever the family. In the Advanced state a family named in
        // neither branch leaves them as they were.
        if (!adv)
            show(name, false);
        else if (IsFamily("ysl", "bsk") || m_cType == "klt")
            show(name, true);
        else if (m_cType == "vrn")
            show(name, false);
    }
    cmd_Description->setVisible(adv);
}

void frm_SpectraCurves::s_ShowFileModeView() {
    // The description of the configuration view belongs to its legend: the file view has its
    // own for the selected data set.
    for (QWidget* w : std::initializer_list<QWidget*>{cmd_Read, pg_ReadCurve, cmd_Description})
        w->setVisible(false);
    // The file view has its own Advanced flag, so switching one view does not alter the other.
    const bool adv = m_bAdvStateFileMode;
    const auto show = [this](const QString& name, bool on) {
        if (auto* w = findChild<QWidget*>(name)) w->setVisible(on);
    };
    show("lbl_FileLegendAdvanced", adv);
    for (const char* row : kAdvancedRows)
        for (const char* kind : {"chk_FileMode", "shp_FileMode", "pic_FileMode"})
            show(QString(kind) + row, adv);
    cmd_FileModeDescription->setVisible(adv);
    cmd_FileModeSettings->setVisible(adv);
    show("lbl_FileLegendFileModeSettings", adv);
}

// The chart decides which legend is painted; a chart that is neither of the window's two is
// ignored.
void frm_SpectraCurves::s_SetLegendColours(CVesselViewCtrl* chart) {
    const bool cv = chart == ctxKvr_ConfigViewSpectra;
    if (!cv && chart != ctxKvr_FileSpectra) return;
    const QString prefix = cv ? "shp_CVMode" : "shp_FileMode";
    const auto paint = [&](const QString& ending, OLE_COLOR colour) {
        // The threshold's swatch in the curve legend is the one name that does not follow the
        // prefix rule.
        const QString name = cv && ending == "AmplThresh" ? "shp_CVAmplThresh" : prefix + ending;
        auto* swatch = findChild<QLabel*>(name);
        if (!swatch) return;
        // Works on a copy of the palette, so the change takes effect only with setPalette.
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, ColourOf(colour));
        swatch->setPalette(pal);
    };
    paint("EchoCurve", chart->TankEcho()->Color);
    // The lines are told apart by index. Horizontal: 0 amplitude, 1 interface, 2 reference
    // threshold. Vertical: 2 is the zero reference, while 0 and 1 are the distance lines drawn as
    // pictures below.
    paint("AmplThresh", chart->HorizLine(0)->Color);
    // The row takes its colour from the element that stands for the threshold: the points for
    // "ysl", "bsk" or no active device, the curve for "klt" and "vrn". For another family the
    // swatch keeps its colour.
    if (o_User().ActiveDevice() < 1 || IsFamily("ysl", "bsk"))
        paint("ATPCurve", chart->ThreshPoints()->Color);
    else if (IsFamily("klt", "vrn"))
        paint("ATPCurve", chart->ThreshCurve()->Color);
    paint("InterfaceThresh", chart->HorizLine(1)->Color);
    paint("ReferenceThresh", chart->HorizLine(2)->Color);
    paint("FalseEchoAreas", chart->FalseEchoAreas()->Color);
    paint("ZeroReference", chart->VertLine(2)->Color);
    paint("PreviousEchoCurves", chart->TankEcho()->OldEchoColor);
    paint("EchoPeakLabels", chart->EchoPeaks()->Color);
    s_DrawLegendPictures(chart);
}

// The rows whose element has no colour of its own show the mark the chart draws for it.
void frm_SpectraCurves::s_DrawLegendPictures(CVesselViewCtrl* chart) {
    const QString prefix = chart == ctxKvr_ConfigViewSpectra ? "pic_CVMode" : "pic_FileMode";
    // Gives each drawing a transparent pixmap of the label's size and passes width and height in
    // logical pixels. Rows without such a label are skipped.
    const auto picture = [&](const char* ending,
                             const std::function<void(QPainter&, int, int)>& draw) {
        auto* label = findChild<QLabel*>(prefix + ending);
        if (!label) return;
        const qreal ratio = label->devicePixelRatioF();
        // The pixmap is made in device pixels, but the painter works in logical ones once the
        // ratio is set: a label of 16 by 12 at ratio 2 gets 32 by 24 pixels, and the drawings stay
        // sharp without changing their numbers.
        QPixmap pixmap(label->size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        draw(p, label->width(), label->height());
        // The painter has to let go of the pixmap before the label takes it.
        p.end();
        label->setPixmap(pixmap);
    };
    // The colour of peak type 2 is shared by the peak, the measured output and, in a lighter
    // shade, the trail.
    const QColor surface = ColourOf(chart->EchoPeaks()->TypeAt(2)->TypeColor);
    const QColor ink = palette().color(QPalette::WindowText);
    // A peak: its line up to the square that marks its top.
    picture("EchoPeaks", [&](QPainter& p, int w, int h) {
        p.setPen(surface);
        p.drawLine(w / 2, h - 1, w / 2, 6);
        p.drawRect(w / 2 - 3, 1, 6, 6);
    });
    // The measured output: the wide line from the top with its arrow, dotted below.
    picture("MeasOutput", [&](QPainter& p, int w, int h) {
        const int x = w / 2;
        p.setPen(QPen(surface, 3));
        p.drawLine(x, 0, x, 2);
        p.setPen(surface);
        p.setBrush(surface);
        p.drawPolygon(QPolygon({QPoint(x - 3, 3), QPoint(x + 3, 3), QPoint(x, 6)}));
        // One dot in every third row below the arrow: a height of 16 gives dots at 8, 11 and 14.
        for (int y = 8; y < h; y += 3) p.drawPoint(x, y);
    });
    // The trail: the small crosses where the peaks were.
    picture("EchoPeakTrail", [&](QPainter& p, int w, int h) {
        p.setPen(surface.lighter(150));
        for (const QPoint c : {QPoint(3, h - 3), QPoint(w / 2, h / 2), QPoint(w - 4, 2)}) {
            p.drawLine(c + QPoint(-1, -1), c + QPoint(1, 1));
            p.drawLine(c + QPoint(1, -1), c + QPoint(-1, 1));
        }
    });
    picture("EchoPeakTable", [&](QPainter& p, int w, int h) {
        p.setPen(ink);
        p.drawRect(0, 0, w - 1, h - 1);
        for (const int y : {4, 8}) p.drawLine(0, y, w - 1, y);
        p.drawLine(6, 0, 6, h - 1);
    });
    // The two distance lines in their colours, hatched as the chart draws them.
    for (const auto& [ending, index] : {std::pair{"HoldOffDist", 0}, std::pair{"MaxMeasDist", 1}}) {
        const auto* line = chart->VertLine(short(index));
        const QColor colour = ColourOf(line->Color);
        // The sign gives the side the hatching lies on, and 0 means a plain line. With x at 8 and
        // a side of 4, the strokes run from (8,0) to (12,4), then from (8,4) to (12,8), and so on.
        const int side = line->Style == hv::vesselview::LINE_DIAG_DASHED1   ? -4
                         : line->Style == hv::vesselview::LINE_DIAG_DASHED2 ? 4
                                                                            : 0;
        picture(ending, [&](QPainter& p, int w, int h) {
            const int x = w / 2;
            p.setPen(colour);
            p.drawLine(x, 0, x, h - 1);
            if (side != 0)
                for (int y = 0; y < h; y += 4) p.drawLine(x, y, x + side, y + 4);
        });
    }
}

// Flips the state of one view. The flag has to change before the three calls at the end, since the
// legend and the tab order are worked out from it.
void frm_SpectraCurves::cmd_BasicAdv_Click(bool cv) {
    bool& flag = cv ? m_bAdvStateCVMode : m_bAdvStateFileMode;
    auto* button = findChild<QPushButton*>(cv ? "cmd_CVModeBasicAdv" : "cmd_FileModeBasicAdv");
    // Set from the old value, so the button names the state the next click leads to: leaving
    // Advanced makes it offer Advanced again.
    button->setText(AppQ(flag ? "APPID_CMDADVANCED" : "APPID_CMDBASIC"));
    flag = !flag;
    // The curve legend is forced with 1, while 0 lets the current tab choose, which on the file
    // tab also keeps the slider shown.
    s_ArrangeLegend(cv ? 1 : 0);
    s_SetTabOrder();
    GrowToShowLegend();
}

// Works in two passes: the first takes all widgets with a known name prefix out of the Tab
// sequence, the second puts the wanted ones back in order. Call it again when the tab or a
// Basic/Advanced flag changes.
void frm_SpectraCurves::s_SetTabOrder() {
    static constexpr const char* kPrefixes[] = {"txt", "cbo", "ctx", "opt", "chk",
                                                "cmd", "pic", "grd", "lst"};
    for (QWidget* w : findChildren<QWidget*>()) {
        const QString name = w->objectName().toLower();
        for (const char* p : kPrefixes)
            if (name.startsWith(p)) {
                // Click focus keeps the widget usable with the mouse while the Tab key passes it
                // by. Without this pass, widgets from the previous list would remain in the
                // sequence.
                w->setFocusPolicy(Qt::ClickFocus);
                break;
            }
    }
    std::vector<QString> order;
    const auto add = [&order](std::initializer_list<const char*> names) {
        for (const char* n : names) order.emplace_back(n);
    };
    const int tab = tab_SpectraCurves->currentIndex();
    if (tab == 0 || tab == 1) {
        add({"cmd_CVModeBasicAdv", "chk_CVModeEchoCurve", "chk_CVModeEchoPeaks",
             "chk_CVModeMeasOutput"});
        if (!m_tAmplThresh.DeviceTypeNotSupported && !m_tAmplThresh.DeviceVerNotSupported)
            add({"chk_CVAmplThresh"});
        add({"chk_CVModeATPCurve", "chk_CVModeInterfaceThresh", "chk_CVModeReferenceThresh",
             "chk_CVModeFalseEchoAreas", "chk_CVModeHoldOffDist"});
        // Left out in the Basic state, when these rows are hidden.
        if (m_bAdvStateCVMode)
            add({"chk_CVModeZeroReference", "chk_CVModeMaxMeasDist", "chk_CVModeEchoPeakTable",
                 "chk_CVModeEchoPeakTrail", "chk_CVModeEchoPeakLabels",
                 "chk_CVModePreviousEchoCurves", "cmd_SurfaceSearch", "cmd_TankIsEmpty",
                 "cmd_Description"});
        if (tab == 0 && IsFamily("klt", "vrn")) add({"cmd_Learn", "cmd_MinThresh"});
        add({"cmd_Read"});
        if (tab == 1)
            add({"cmd_PlayOnline", "cmd_Record", "cmd_StopRead"});
        else
            add({"cmd_Store"});
    } else {
        add({"cmd_FileModeBasicAdv", "chk_FileModeEchoCurve", "chk_FileModeEchoPeaks",
             "chk_FileModeMeasOutput", "chk_FileModeAmplThresh", "chk_FileModeATPCurve",
             "chk_FileModeInterfaceThresh", "chk_FileModeFalseEchoAreas",
             "chk_FileModeHoldOffDist"});
        if (m_bAdvStateFileMode)
            add({"chk_FileModeZeroReference", "chk_FileModeMaxMeasDist",
                 "chk_FileModeEchoPeakTable", "chk_FileModeEchoPeakTrail",
                 "chk_FileModeEchoPeakLabels", "chk_FileModePreviousEchoCurves",
                 "cmd_FileModeDescription", "cmd_FileModeSettings"});
        add({"cmd_OpenFile", "cmd_PlayFromFile", "cmd_StopPlayFromFile", "sld_FrameSelector"});
    }
    add({"cmd_Close", "cmd_Help"});
    // The chain starts at the tab bar. Each call places one widget directly after the previous
    // one, so the calls must follow the order of the list.
    QWidget* previous = tab_SpectraCurves;
    tab_SpectraCurves->setFocusPolicy(Qt::StrongFocus);
    for (const QString& name : order) {
        QWidget* w = findChild<QWidget*>(name);
        // A missing name does not break the chain, because previous stays where it was: if the
        // second of three is missing, the third follows the first.
        if (!w) continue;
        w->setFocusPolicy(Qt::StrongFocus);
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

}  // namespace gdx::echo
