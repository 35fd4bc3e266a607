// The graph element base: what every element of the chart has (type bit, visibility, draw
// order, colour) and the operations through which the chart paints, hit-tests, drags,
// decorates its menu, shows tooltips and rescales its elements. Elements are owned by their
// chart (CVesselViewCtrl) for its whole life and are used on its UI thread only. Each element
// is also an automation object: hosts reach its properties late-bound by DISPID through its
// IDispatch (element Parts' tables); a reference a host holds is valid only while the chart
// lives.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

#include "controls/vesselview/vvtypes.h"
#include "platform/com/dispatch.h"

class CKVRResources;
class QMenu;
class QPainter;

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

class CVesselViewCtrl;

// A Windows RECT: right and bottom exclusive.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    QRect ToQRect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
};

// The sample data's random numbers, 0 to 32767 as the sample formulas expect (the C library's
// rand() of this platform reaches 2^31 - 1).
int SampleRand();

// Grows rect so that it covers the pixel (x, y).
void ExtendRectToPoint(PixelRect& rect, int x, int y);

// GDI's MoveTo/LineTo over a painter: a current position, lines drawn from it.
struct LineCursor {
    QPainter& dc;
    QPoint at{0, 0};
    void MoveTo(int x, int y) { at = QPoint(x, y); }
    void LineTo(int x, int y);
};

class CGraphElement {
public:
    CGraphElement(CVesselViewCtrl* control, std::uint32_t type, short drawOrder);
    virtual ~CGraphElement() = default;
    CGraphElement(const CGraphElement&) = delete;
    CGraphElement& operator=(const CGraphElement&) = delete;

    std::uint32_t Type;
    CVesselViewCtrl* Control;
    bool Visible = true;
    bool Editable = true;
    short DrawOrder;
    QString Description;
    OLE_COLOR Color = 0;

    virtual bool LoadTexts(CKVRResources&) { return true; }
    virtual void CreateSampleData() {}
    // offscreen: painted for the screen (false when printed).
    virtual void Draw(QPainter& dc, bool offscreen) = 0;
    virtual short GetPointCount() { return 0; }
    virtual QPoint GetPointPos(short) { return {0, 0}; }
    virtual void DragActivePointTo(double, double) {}
    virtual void EndDrag() {}
    virtual void AddMenuItems(QMenu*, bool) {}
    virtual void OnScalesChanged() {}
    virtual bool GetTooltipText(const QPoint&, QString&) { return false; }
    // The element's command map: true when it handles id (and then ran it).
    virtual bool OnCommand(int) { return false; }
    // The update handler of a command: true when the element has one (and set enabled).
    virtual bool OnUpdateCommand(int, bool&) { return false; }

    // The element's automation interface, without a reference added.
    virtual IDispatch* Dispatch() = 0;

    void InvalidatePlotArea();
    void RequestResort();
    void DrawPointHandle(QPainter& dc, short point, int x, int y);
    QColor GetHighlightColor() const;
    bool IsNearPoint(const QPoint& pt, const QPoint& handle) const;
    bool HitTestPoints(QPoint& pt, short& point);

protected:
    // Whether this element holds the chart's selection.
    bool IsActive() const;
    // The menu items of an element whose points the user adds, edits and deletes: on one of
    // its points "properties" and delete, elsewhere new; nothing unless Visible and Editable.
    void AddPointMenuItems(QMenu* menu, bool onElement, int propertiesId, const QString& deleteText,
                           int deleteId, const QString& newText, int newId);
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
