/*
 * Implements marker lines that stand at one value, either an amplitude across the plot or a
 * distance down it. One class serves both directions: m_horizontal picks the axis, the texts and
 * the units, and Pixel turns a value into a screen position. A line starts from a row of the
 * default tables. Drags and the properties dialog both end in MoveTo, which repaints, stores the
 * value and fires the position event. The dispatch tables at the end expose the same fields under
 * names that suit the direction.
 */
#include "controls/vesselview/lines.h"

#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/vesselview/elemdialog.h"
#include "controls/vesselview/module.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/vesselview/vvdispatch.h"

namespace hv::vesselview {

namespace {

// The starting state of one line. The value is an amplitude in kHoriz and a distance in kVert.
struct LineDefaults {
    std::uint32_t type;
    OLE_COLOR color;
    short style;
    bool visible, editable;
    double value;
};

constexpr LineDefaults kHoriz[8] = {
    {OT_HORIZ_LINE1, 0xFF0000, LINE_DIAG_DASHED1, true, true, 200.0},
    {OT_HORIZ_LINE2, 0x0000FF, LINE_DIAG_DASHED1, true, true, 100.0},
    {OT_HORIZ_LINE3, 0x0080C0, LINE_DIAG_DASHED2, true, true, -100.0},
    {OT_HORIZ_LINE4, 0xC0C0C0, LINE_SOLID, false, false, 0.0},
    {OT_HORIZ_LINE5, 0xC0C0C0, LINE_SOLID, false, false, 0.0},
    {OT_HORIZ_LINE6, 0xC0C0C0, LINE_SOLID, false, false, 0.0},
    {OT_HORIZ_LINE7, 0xC0C0C0, LINE_SOLID, false, false, 0.0},
    {OT_HORIZ_LINE8, 0xC0C0C0, LINE_SOLID, false, false, 0.0},
};

constexpr LineDefaults kVert[8] = {
    {OT_VERT_LINE1, 0x0000FF, LINE_DIAG_DASHED1, true, true, 0.3},
    {OT_VERT_LINE2, 0x0000FF, LINE_DIAG_DASHED2, true, false, 12.0},
    {OT_VERT_LINE3, 0x0080C0, LINE_DASHED, true, false, 10.0},
    {OT_VERT_LINE4, 0x00A0A0, LINE_DASHED, true, false, 0.1},
    {OT_VERT_LINE5, 0xC0C0C0, LINE_DOTTED, false, false, 14.0},
    {OT_VERT_LINE6, 0xC0C0C0, LINE_SOLID, false, false, 0.0},
    {OT_VERT_LINE7, 0xC0C0C0, LINE_SOLID, false, false, 0.0},
    {OT_VERT_LINE8, 0xC0C0C0, LINE_SOLID, false, false, 0.0},
};

// Indexes outside the table are pulled to its ends: -1 gives row 0 and 9 gives row 7. It is a free
// function because the constructor needs a row for its base class, before its own members exist.
const LineDefaults& DefaultsOf(int index, bool horizontal) {
    const int i = index < 0 ? 0 : index > 7 ? 7 : index;
    return (horizontal ? kHoriz : kVert)[i];
}

}  // namespace

// For indexes 0 to 7 the number passed to the base runs from 30 to 100 for horizontal lines and
// from 110 to 180 for vertical ones, so no two lines share one.
CElemLine::CElemLine(CVesselViewCtrl* control, int index, bool horizontal)
    : CGraphElement(control, DefaultsOf(index, horizontal).type,
                    static_cast<short>((horizontal ? 30 : 110) + 10 * index)),
      Index(index),
      m_horizontal(horizontal) {
    const LineDefaults& d = DefaultsOf(index, horizontal);
    Color = d.color;
    Style = d.style;
    Visible = d.visible;
    Editable = d.editable;
    Value = d.value;
}

// The tooltip and title are shared by the lines of one direction, while the description belongs to
// a single line. The later loads run even if an earlier one failed, and the result is true only if
// the three succeed.
bool CElemLine::LoadTexts(CKVRResources& res) {
    const char* kind = m_horizontal ? "HLINE" : "VLINE";
    char key[64];
    std::snprintf(key, sizeof(key), "ZQKS_%s_TOOLTIP", kind);
    bool ok = LoadResText(res, Tooltip, key);
    std::snprintf(key, sizeof(key), "ZQKS_%s_PROPDLG_TITLE", kind);
    ok = LoadResText(res, PropDlgTitle, key) && ok;
    // Keys count from 1, so the horizontal line with Index 0 reads ZQKS_HLINE1_DESCRIPTION.
    std::snprintf(key, sizeof(key), "ZQKS_%s%i_DESCRIPTION", kind, Index + 1);
    ok = LoadResText(res, Description, key) && ok;
    return ok;
}

int CElemLine::Pixel(double value) const {
    return m_horizontal ? Control->AmplToY(value) : Control->DistToX(value);
}

// The handle sits one circle radius inside the plot, at the right end of a horizontal line or the
// top of a vertical one.
QPoint CElemLine::GetPointPos(short) {
    const CVesselViewCtrl& c = *Control;
    if (m_horizontal) return {c.PlotLeft + c.PlotWidth - c.CircleRadius(), c.AmplToY(Value)};
    return {c.DistToX(Value), c.PlotBottom - c.PlotHeight + c.CircleRadius()};
}

// One stroke along the line from `from` to `to` (end excluded, as GDI draws) at `at`.
void CElemLine::DrawStroke(QPainter& dc, int from, int to, int at) {
    // Qt draws the end point too, hence the to - 1 below: from 10 to 20 covers pixels 10 to 19.
    // Without this test an empty stroke would still leave pixels, drawn backwards.
    if (to <= from) return;
    if (m_horizontal)
        dc.drawLine(from, at, to - 1, at);
    else
        dc.drawLine(at, from, at, to - 1);
}

void CElemLine::Draw(QPainter& dc, bool) {
    const CVesselViewCtrl& c = *Control;
    // Written as a negated range test so that a NaN value, which fails both comparisons, is left
    // out as well.
    if (m_horizontal && !(c.ZoomMinAmpl() <= Value && Value <= c.ZoomMaxAmpl())) return;
    const QPen oldPen = dc.pen();
    dc.setPen(QPen(ToQColor(Color), std::max<int>(Width, 1)));
    const int at = Pixel(Value);
    const int start = m_horizontal ? c.PlotLeft : c.PlotBottom - c.PlotHeight;
    const int end = m_horizontal ? c.PlotLeft + c.PlotWidth : c.PlotBottom;
    // Dashed means 10 pixels on and 4 off, dotted 2 on and 3 off. For other styles period stays 0
    // and the line is solid; the two diagonal styles then add their strokes to it.
    int dash = 0, period = 0;
    if (Style == LINE_DASHED) dash = 10, period = 14;
    if (Style == LINE_DOTTED) dash = 2, period = 5;
    if (period > 0) {
        // The last dash is cut at the end of the plot. On a line from 0 to 100 it starts at 98 and
        // is 2 pixels long instead of 10.
        for (int p = start; p < end; p += period) DrawStroke(dc, p, std::min(p + dash, end), at);
    } else {
        DrawStroke(dc, start, end, at);
    }
    if (Style == LINE_DIAG_DASHED1 || Style == LINE_DIAG_DASHED2) {
        // The first diagonal style points down from a horizontal line and left from a vertical
        // one; the second points up or right. GetTooltipText must use the same sides.
        const bool first = Style == LINE_DIAG_DASHED1;
        for (int p = start; p < end; p += 4) {
            // Strokes of 5 x 5 pixels; GDI leaves out the last pixel.
            if (m_horizontal)
                dc.drawLine(p, at, p + 4, first ? at + 4 : at - 4);
            else
                dc.drawLine(at, p, first ? at - 4 : at + 4, p + 4);
        }
    }
    if (Editable) {
        const QPoint h = GetPointPos(0);
        DrawPointHandle(dc, 0, h.x(), h.y());
    }
    dc.setPen(oldPen);
}

bool CElemLine::GetTooltipText(const QPoint& pt, QString& text) {
    const QPoint handle = GetPointPos(0);
    // d is positive when the pointer is above a horizontal line or left of a vertical one. Only
    // this distance across the line is tested, not the position along it.
    const int d = m_horizontal ? handle.y() - pt.y() : handle.x() - pt.x();
    bool on = (Editable && IsNearPoint(pt, handle)) || std::abs(d) <= 1;
    // For a vertical line, below stands for the right side and above for the left. The side with
    // the diagonal strokes responds up to 5 pixels away, the other side only 1.
    const bool below = m_horizontal ? Style == LINE_DIAG_DASHED1 : Style == LINE_DIAG_DASHED2;
    const bool above = m_horizontal ? Style == LINE_DIAG_DASHED2 : Style == LINE_DIAG_DASHED1;
    if (below && -5 <= d && d < 1) on = true;
    if (above && 0 <= d && d < 6) on = true;
    if (!on) return false;
    text = Tooltip;
    text.replace("%dsc%", Description);
    if (m_horizontal) {
        text.replace("%ampl%", Control->FormatAmplText(Value, true));
    } else {
        text.replace("%dist%", Control->FormatDistText(Value, true));
        text.replace("%lvl%", Control->FormatDistText(Control->ZeroRef() - Value, true));
    }
    return true;
}

// Stores the value as given; keeping it within limits is up to the callers.
void CElemLine::MoveTo(double value) {
    const int oldPixel = Pixel(Value);
    const int newPixel = Pixel(value);
    const CVesselViewCtrl& c = *Control;
    const int grow = c.CircleRadius() + 1;
    QRect band;
    if (m_horizontal)
        band = QRect(QPoint(c.PlotLeft, std::min(oldPixel, newPixel)),
                     QPoint(c.PlotLeft + c.PlotWidth, std::max(oldPixel, newPixel)));
    else
        band = QRect(QPoint(std::min(oldPixel, newPixel), c.PlotBottom - c.PlotHeight),
                     QPoint(std::max(oldPixel, newPixel), c.PlotBottom));
    // The band spans the old and the new position and is widened to take in the handle. It has to
    // be computed before Value changes, or the old line would stay on the screen.
    Control->update(band.adjusted(-grow, -grow, grow, grow));
    Value = value;
    if (m_horizontal)
        Control->FireObjPosChanged(static_cast<qint32>(Type), 0, 0.0, Value);
    else
        Control->FireObjPosChanged(static_cast<qint32>(Type), 0, Value, 0.0);
}

void CElemLine::DragActivePointTo(double dist, double ampl) {
    double v = m_horizontal ? ampl : dist;
    // Limits apply only when MaxLimit is above MinLimit. This also keeps to the rule of std::clamp
    // that the lower bound must not exceed the upper.
    if (MaxLimit > MinLimit) v = std::clamp(v, MinLimit, MaxLimit);
    MoveTo(v);
}

void CElemLine::AddMenuItems(QMenu* menu, bool onElement) {
    if (!Visible || !Editable || !onElement) return;
    menu->addAction(Control->Texts().CTL_MENUITM_PROPERTIES)->setData(ID_ELEM_PROPERTIES);
}

bool CElemLine::OnCommand(int id) {
    if (id != ID_ELEM_PROPERTIES) return false;
    OnProperties();
    return true;
}

void CElemLine::OnProperties() {
    CVesselViewCtrl& c = *Control;
    double lo = MinLimit, hi = MaxLimit;
    // Without usable limits of its own, the line offers the control's full range in the dialog.
    if (!(hi > lo)) {
        lo = m_horizontal ? c.MinAmpl() : c.MinDist();
        hi = m_horizontal ? c.MaxAmpl() : c.MaxDist();
    }
    // Distances are edited in the shown unit and divided back before MoveTo; amplitudes need no
    // conversion.
    const double factor = m_horizontal ? 1.0 : c.DistUnitFactor();
    const ControlTexts& t = c.Texts();
    QString title = PropDlgTitle;
    title.replace("%dsc%", Description);
    DialogRow row{m_horizontal ? 226 : 229,
                  (m_horizontal ? t.CTL_AMPLITUDE : t.CTL_DISTANCE) + ":",
                  m_horizontal ? 227 : 230,
                  m_horizontal ? c.FormatAmplText(Value, false) : c.FormatDistText(Value, false),
                  m_horizontal ? 228 : 231,
                  m_horizontal ? t.CTL_AMPL_UNITS : c.ShownDistUnit(),
                  lo * factor,
                  hi * factor};
    CElemDialog dialog(&c, title, {row}, t);
    if (dialog.exec() != QDialog::Accepted) return;
    MoveTo(dialog.Values()[0] / factor);
    InvalidatePlotArea();
}

CElemHorizLine::CElemHorizLine(CVesselViewCtrl* control, int index)
    : CElemLine(control, index, true) {}

CElemVertLine::CElemVertLine(CVesselViewCtrl* control, int index)
    : CElemLine(control, index, false) {}

namespace {

// The twelve rows of both line interfaces; only the names of the value and its limits differ.
template <class T>
std::span<const hv::com::Member<T>> LineTable(const char* value, const char* min, const char* max) {
    // There is one static table per line class, filled on the first call. Names passed in later
    // calls for the same class have no effect, and the strings must outlive the table, as the
    // literals below do.
    static const hv::com::Member<T> table[] = {
        VV_ELEMENT_ROWS(T),
        VV_EDITABLE_ROWS(T),
        VV_PROP(T, "Style", 6, &T::Style, &T::InvalidatePlotArea),
        VV_PROP(T, "Width", 7, &T::Width, &T::InvalidatePlotArea),
        VV_PROP(T, value, 8, &T::Value, &T::InvalidatePlotArea),
        VV_PROP(T, min, 9, &T::MinLimit),
        VV_PROP(T, max, 10, &T::MaxLimit),
        VV_PROP(T, "Tooltip", 11, &T::Tooltip),
        VV_PROP(T, "PropDlgTitle", 12, &T::PropDlgTitle),
    };
    return table;
}

}  // namespace

// Value, MinLimit and MaxLimit appear here under amplitude names; the vertical class gives the
// same fields distance names at the same ids, 8 to 10.
std::span<const hv::com::Member<CElemHorizLine>> CElemHorizLine::DispatchTable() {
    return LineTable<CElemHorizLine>("Ampl", "MinAmpl", "MaxAmpl");
}

std::span<const hv::com::Member<CElemVertLine>> CElemVertLine::DispatchTable() {
    return LineTable<CElemVertLine>("Dist", "MinDist", "MaxDist");
}

}  // namespace hv::vesselview
