// Selection, dragging, rubber-band zoom, the tooltip and the context menu of the chart.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>

#include "controls/vesselview/atp.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/vesselviewctrl.h"

namespace hv::vesselview {

// The list is walked from its back because PaintChart draws it front to back: where elements
// overlap, the one painted last and therefore on top takes the hit. Hidden and non-editable
// elements are passed over.
bool CVesselViewCtrl::HitTestElements(QPoint& pt, CGraphElement*& elem, short& point) {
    for (auto it = m_DrawList.rbegin(); it != m_DrawList.rend(); ++it) {
        CGraphElement* e = *it;
        if (!e->Visible || !e->Editable) continue;
        if (e->HitTestPoints(pt, point)) {
            elem = e;
            return true;
        }
    }
    return false;
}

// Repeats the hit test at the stored press position, so a custom menu command refers to the spot
// where the menu was opened. A type of 0 means nothing was hit, and point is then 0 as well.
void CVesselViewCtrl::HitAtDragStart(qint32& type, short& point) {
    QPoint pt = DragStart;
    CGraphElement* elem = nullptr;
    point = 0;
    type = HitTestElements(pt, elem, point) ? static_cast<qint32>(elem->Type) : 0;
    if (type == 0) point = 0;
}

void CVesselViewCtrl::InvalidateHandle(CGraphElement* elem, short point) {
    if (!elem) return;
    const QPoint h = elem->GetPointPos(point);
    const int grow = m_CircleRadius + 1;
    update(QRect(h.x() - grow, h.y() - grow, 2 * grow, 2 * grow));
}

// Null, an index past the last point, or an element that is hidden or not editable clears the
// selection. The result tells whether the selection changed; callers emit ActiveObjChanged only on
// true, so clicking the same point twice signals once.
bool CVesselViewCtrl::SetActiveElement(CGraphElement* elem, short point) {
    if (!elem || point >= elem->GetPointCount() || !elem->Visible || !elem->Editable) {
        elem = nullptr;
        point = 0;
    }
    if (elem == ActiveElement && point == ActivePoint) return false;
    // Both handles need a repaint, the old one before the members change and the new one after.
    InvalidateHandle(ActiveElement, ActivePoint);
    ActiveElement = elem;
    ActivePoint = point;
    InvalidateHandle(ActiveElement, ActivePoint);
    return true;
}

void CVesselViewCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(pt);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(pt, event->buttons() & ~Qt::RightButton, event->modifiers());
}

void CVesselViewCtrl::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint());
}

void CVesselViewCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonUp();
}

void CVesselViewCtrl::OnLButtonDown(const QPoint& at) {
    DragStart = DragCurrent = at;
    QPoint pt = at;
    CGraphElement* elem = nullptr;
    short point = 0;
    if (HitTestElements(pt, elem, point)) {
        if (SetActiveElement(elem, point))
            emit ActiveObjChanged(ActiveElement ? static_cast<qint32>(ActiveElement->Type) : 0,
                                  ActivePoint);
        // A press on a point only selects it. OnMouseMove turns the pending state into a drag once
        // the pointer has gone far enough, so a slightly shaky click moves nothing.
        DragState = DRAG_PENDING;
    } else {
        DragState = DRAG_ZOOM;
    }
}

void CVesselViewCtrl::UpdateTooltip(const QPoint& pt, double dist, double ampl) {
    QString text;
    for (auto it = m_DrawList.rbegin(); it != m_DrawList.rend(); ++it)
        if ((*it)->Visible && (*it)->GetTooltipText(pt, text)) break;
    // Without a text from an element the template m_Tooltip is filled in. With m_ZeroRef 20 and
    // dist 12.5, %lvl% stands for 7.5 before the unit factor is applied.
    if (text.isEmpty()) {
        text = m_Tooltip;
        text.replace("%dist%", FormatDistText(dist, true));
        text.replace("%lvl%", FormatDistText(m_ZeroRef - dist, true));
        text.replace("%ampl%", FormatAmplText(ampl, true));
    }
    m_ToolText = text;
    if (PlotRect().contains(pt)) {
        if (pt != LastTipPos) {
            LastTipPos = pt;
            if (isVisible()) QToolTip::showText(mapToGlobal(pt), text, this);
        }
    } else if (isVisible()) {
        QToolTip::hideText();
    }
}

void CVesselViewCtrl::OnMouseMove(const QPoint& pt) {
    // During a drag the pointer can leave the plot, so the values are taken at the nearest plot
    // pixel: with PlotLeft 50 and PlotWidth 400, x is held to 50..449.
    const int x = std::clamp(pt.x(), PlotLeft, PlotLeft + PlotWidth - 1);
    const int y = std::clamp(pt.y(), PlotBottom - PlotHeight + 1, PlotBottom);
    const double dist = XToDist(x);
    const double ampl = YToAmpl(y);
    UpdateTooltip(pt, dist, ampl);
    if (DragState == DRAG_PENDING) {
        const int dx = pt.x() - DragStart.x(), dy = pt.y() - DragStart.y();
        // Squared lengths are compared: with m_DragDelay 3, a move by (3, 0) gives 9, which is not
        // above 9 and stays pending, while (3, 1) gives 10. The drag then applies to this same
        // move.
        if (dx * dx + dy * dy > m_DragDelay * m_DragDelay) DragState = DRAG_POINT;
    }
    if (DragState == DRAG_POINT && ActiveElement) ActiveElement->DragActivePointTo(dist, ampl);
    if (DragState == DRAG_ZOOM) {
        PixelRect r{std::min(DragStart.x(), pt.x()), std::min(DragStart.y(), pt.y()),
                    std::max(DragStart.x(), pt.x()), std::max(DragStart.y(), pt.y())};
        // The previous corner is included so that the repaint also erases the band drawn for the
        // last move. DragCurrent must therefore keep its old value until the end of this method.
        ExtendRectToPoint(r, DragCurrent.x(), DragCurrent.y());
        update(r.ToQRect().adjusted(-1, -1, 1, 1));
    }
    DragCurrent = pt;
}

void CVesselViewCtrl::OnLButtonUp() {
    if (DragState == DRAG_POINT) {
        if (ActiveElement) ActiveElement->EndDrag();
        InvalidatePlotArea();
    }
    // PaintChart shows the band under the same 16 pixel condition, so a rectangle that was not
    // visible does not zoom either. Change both together.
    if (DragState == DRAG_ZOOM && std::abs(DragCurrent.x() - DragStart.x()) >= 16 &&
        std::abs(DragCurrent.y() - DragStart.y()) >= 16) {
        ZoomToDragRect();
        InvalidatePlotArea();
    }
    DragState = DRAG_IDLE;
}

void CVesselViewCtrl::OnRButtonDown(const QPoint& at, Qt::MouseButtons others,
                                    Qt::KeyboardModifiers mods) {
    if (!PlotRect().contains(at)) return;
    if (others & (Qt::LeftButton | Qt::MiddleButton)) return;
    if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) return;
    if (DragState != DRAG_IDLE) return;
    // DragStart doubles as the click position: ShowContextMenu opens the menu there and
    // HitAtDragStart tests it again.
    DragStart = at;
    QPoint pt = at;
    CGraphElement* elem = nullptr;
    short point = 0;
    const bool hit = HitTestElements(pt, elem, point);
    if (hit && SetActiveElement(elem, point))
        emit ActiveObjChanged(ActiveElement ? static_cast<qint32>(ActiveElement->Type) : 0,
                              ActivePoint);
    qint32 handled = 0;
    emit RightClick(hit ? static_cast<qint32>(elem->Type) : 0, hit ? point : 0, &handled);
    // A receiver suppresses the built-in menu by writing a nonzero value through the pointer. It
    // has to do so during the emit, because handled is a local variable.
    if (handled != 0) return;

    QMenu menu(this);
    if (hit) {
        if (ActiveElement) ActiveElement->AddMenuItems(&menu, true);
    } else {
        menu.addAction(m_Texts.CTL_MENUITM_ZOOM_OUT)->setData(ID_ZOOM_OUT);
        menu.addAction(m_Texts.CTL_MENUITM_LOG_MODE)->setData(ID_LOG_MODE);
        if (m_MinAmpl < 0)
            menu.addAction(m_Texts.CTL_MENUITM_SHOW_NEG_AMPL)->setData(ID_SHOW_NEG_AMPL);
        menu.addSeparator();
        for (CGraphElement* e : m_Elements) e->AddMenuItems(&menu, false);
    }
    const std::uint32_t activeType = hit && ActiveElement ? ActiveElement->Type : 0;
    for (const CCustomMenuItem& item : m_CustomItems) {
        // On an element, an item is offered if its mask shares a bit with the element's type: a
        // mask of 6 matches types 2 and 4 but not 1. On the background only items with a mask of 0
        // appear.
        const bool offered = hit ? (item.Elements & activeType) != 0 : item.Elements == 0;
        if (offered) menu.addAction(item.text)->setData(ID_CUSTOM_FIRST + item.MenuItemId);
    }
    ShowContextMenu(menu);
}

void CVesselViewCtrl::ShowContextMenu(QMenu& menu) {
    int items = 0;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        ++items;
        bool enabled = true, checked = false;
        if (UpdateCommand(a->data().toInt(), enabled, checked)) {
            // The two mode switches stay checkable even while off, so they read as toggles; other
            // items become checkable only when checked.
            a->setCheckable(checked || a->data().toInt() == ID_LOG_MODE ||
                            a->data().toInt() == ID_SHOW_NEG_AMPL);
            a->setChecked(checked);
        }
        a->setEnabled(enabled);
    }
    if (items == 0) return;
    QAction* chosen = menu.exec(mapToGlobal(DragStart));
    if (chosen && chosen->isEnabled()) ExecCommand(chosen->data().toInt());
}

bool CVesselViewCtrl::UpdateCommand(int id, bool& enabled, bool& checked) {
    // The two "new" commands go straight to their own elements, which need not be active.
    // Otherwise the active element is asked before the chart's own commands; ExecCommand uses the
    // same order, so state and action come from the same place.
    if (id == ID_ATP_NEW) return m_ThreshPoints->OnUpdateCommand(id, enabled);
    if (id == ID_FEA_NEW) return m_FalseEchoAreas->OnUpdateCommand(id, enabled);
    if (ActiveElement && ActiveElement->OnUpdateCommand(id, enabled)) return true;
    switch (id) {
        case ID_ZOOM_OUT:
            enabled = m_MinDist < m_ZoomMinDist || m_MaxDist > m_ZoomMaxDist ||
                      GetLowestAmpl() < m_ZoomMinAmpl || m_MaxAmpl > m_ZoomMaxAmpl;
            return true;
        case ID_LOG_MODE:
            checked = m_LogarithmMode;
            return true;
        case ID_SHOW_NEG_AMPL:
            checked = m_ShowNegAmpl;
            return true;
        default:
            break;
    }
    if (id >= ID_CUSTOM_FIRST && id <= ID_CUSTOM_LAST) {
        qint32 type = 0;
        short point = 0;
        HitAtDragStart(type, point);
        qint32 enable = 1, check = 0;
        emit UpdateCustomMenuItem(type, point, static_cast<short>(id - ID_CUSTOM_FIRST), &enable,
                                  &check);
        checked = check != 0;
        enabled = enable != 0;
        return true;
    }
    return false;
}

void CVesselViewCtrl::ExecCommand(int id) {
    if (id == ID_ATP_NEW) {
        m_ThreshPoints->OnCommand(id);
        return;
    }
    if (id == ID_FEA_NEW) {
        m_FalseEchoAreas->OnCommand(id);
        return;
    }
    if (ActiveElement && ActiveElement->OnCommand(id)) return;
    switch (id) {
        case ID_ZOOM_OUT:
            ZoomOut();
            return;
        case ID_LOG_MODE:
            m_LogarithmMode = !m_LogarithmMode;
            OnLogModeChanged();
            return;
        case ID_SHOW_NEG_AMPL:
            m_ShowNegAmpl = !m_ShowNegAmpl;
            // Negative amplitudes have no logarithm, so the two modes exclude each other. Log mode
            // must be off before ZoomOut, since GetLowestAmpl would otherwise still return the log
            // limit.
            if (m_ShowNegAmpl && m_LogarithmMode) {
                m_LogarithmMode = false;
                OnLogModeChanged();
            }
            // Switching on shows the whole range. Switching off lets the limits push the window
            // up: with a range of -50..1000 fully shown, the window becomes 0..1000.
            if (m_ShowNegAmpl)
                ZoomOut();
            else
                OnRangeChanged();
            return;
        default:
            break;
    }
    if (id >= ID_CUSTOM_FIRST && id <= ID_CUSTOM_LAST) {
        qint32 type = 0;
        short point = 0;
        HitAtDragStart(type, point);
        emit ExecCustomCommand(type, point, static_cast<short>(id - ID_CUSTOM_FIRST));
    }
}

}  // namespace hv::vesselview
