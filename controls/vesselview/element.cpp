/*
 * Does the work that chart elements share: passing repaint requests to the chart, filling the
 * point menu, drawing round handles and finding the handle under a position. A derived element
 * supplies its points through GetPointCount and GetPointPos. Selection and drag state live in the
 * chart and are read there at each painting.
 */
#include "controls/vesselview/element.h"

#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "controls/vesselview/vesselviewctrl.h"

namespace hv::vesselview {

int SampleRand() {
    return std::rand() & 0x7FFF;
}

void ExtendRectToPoint(PixelRect& rect, int x, int y) {
    if (rect.left > x) rect.left = x;
    if (rect.right < x) rect.right = x + 1;
    if (rect.top > y) rect.top = y;
    if (rect.bottom < y) rect.bottom = y + 1;
}

void LineCursor::LineTo(int x, int y) {
    const QPoint to(x, y);
    dc.drawLine(at, to);
    // The end becomes the next start, so successive calls draw a connected line.
    at = to;
}

CGraphElement::CGraphElement(CVesselViewCtrl* control, std::uint32_t type, short drawOrder)
    : Type(type), Control(control), DrawOrder(drawOrder) {}

void CGraphElement::InvalidatePlotArea() {
    Control->InvalidatePlotArea();
}

void CGraphElement::RequestResort() {
    Control->RequestResort();
}

bool CGraphElement::IsActive() const {
    return Control->ActiveElement == this;
}

void CGraphElement::AddPointMenuItems(QMenu* menu, bool onElement, int propertiesId,
                                      const QString& deleteText, int deleteId,
                                      const QString& newText, int newId) {
    if (!Visible || !Editable) return;
    if (onElement) {
        // The command id travels in the action's data, where the code that runs the menu can read
        // it.
        menu->addAction(Control->Texts().CTL_MENUITM_PROPERTIES)->setData(propertiesId);
        menu->addAction(deleteText)->setData(deleteId);
    } else {
        menu->addAction(newText)->setData(newId);
    }
}

QColor CGraphElement::GetHighlightColor() const {
    const QColor c = ToQColor(Color);
    // Green alone decides whether the background is light. Each channel then moves 64 away from
    // it, within 0 to 255: yellow (255, 255, 0) becomes (191, 191, 0) on white and (255, 255, 64)
    // on black.
    const bool lightBackground =
        ToQColor(static_cast<OLE_COLOR>(Control->GraphBkColor())).green() > 128;
    auto move = [&](int byte) {
        return lightBackground ? std::max(byte - 64, 0) : std::min(byte + 64, 255);
    };
    return QColor(move(c.red()), move(c.green()), move(c.blue()));
}

void CGraphElement::DrawPointHandle(QPainter& dc, short point, int x, int y) {
    const int r = Control->CircleRadius();
    const QColor background = ToQColor(static_cast<OLE_COLOR>(Control->GraphBkColor()));
    const QPen oldPen = dc.pen();
    const QBrush oldBrush = dc.brush();
    if (Control->ActiveElement == this && Control->ActivePoint == point) {
        const QColor high = GetHighlightColor();
        dc.setPen(QPen(high, 2));
        // The selected handle is filled only while a point is being dragged; otherwise it shows
        // the background inside a thicker ring.
        dc.setBrush(Control->DragState == DRAG_POINT ? high : background);
    } else {
        dc.setPen(QPen(ToQColor(Color), 1));
        dc.setBrush(background);
    }
    // GDI's ellipse bounds (x - r, y - r) to (x + r + 1, y + r + 1), right and bottom excluded.
    dc.drawEllipse(QRect(x - r, y - r, 2 * r + 1, 2 * r + 1).adjusted(0, 0, -1, -1));
    dc.setPen(oldPen);
    dc.setBrush(oldBrush);
}

bool CGraphElement::IsNearPoint(const QPoint& pt, const QPoint& handle) const {
    const double dx = pt.x() - handle.x();
    const double dy = pt.y() - handle.y();
    const double r = Control->CircleRadius();
    // Comparing squares avoids a root. The rim is outside: with r = 5, an offset of (3, 4) gives
    // 25 and misses.
    return dx * dx + dy * dy < r * r;
}

bool CGraphElement::HitTestPoints(QPoint& pt, short& point) {
    const short n = GetPointCount();
    if (n < 1) return false;
    // Where handles overlap, the lowest index wins. A hit moves pt to the handle's centre; a miss
    // leaves pt and point untouched.
    for (short i = 0; i < n; ++i) {
        const QPoint handle = GetPointPos(i);
        if (IsNearPoint(pt, handle)) {
            point = i;
            pt = handle;
            return true;
        }
    }
    return false;
}

}  // namespace hv::vesselview
