// CElemHorizLine and CElemVertLine: the eight horizontal marker lines (an amplitude across the
// plot) and the eight vertical ones (a distance over the plot height). Twins that differ in
// axis; the shared part is CElemLine, whose Value is Ampl or Dist.
#pragma once

#include "controls/vesselview/element.h"

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

class CElemLine : public CGraphElement {
public:
    CElemLine(CVesselViewCtrl* control, int index, bool horizontal);

    int Index;
    QString PropDlgTitle;
    double Value = 0.0;
    short Style = LINE_SOLID;
    short Width = 1;
    double MinLimit = 0.0;
    double MaxLimit = 0.0;
    QString Tooltip;

    bool LoadTexts(CKVRResources& res) override;
    void Draw(QPainter& dc, bool offscreen) override;
    short GetPointCount() override { return 1; }
    QPoint GetPointPos(short point) override;
    void DragActivePointTo(double dist, double ampl) override;
    void AddMenuItems(QMenu* menu, bool onElement) override;
    bool GetTooltipText(const QPoint& pt, QString& text) override;
    bool OnCommand(int id) override;

    // The properties dialog; true when the user pressed OK.
    void OnProperties();
    // Stores a new value the user chose and reports it.
    void MoveTo(double value);

private:
    int Pixel(double value) const;
    void DrawStroke(QPainter& dc, int from, int to, int at);
    bool m_horizontal;
};

class CElemHorizLine final : public CElemLine,
                             public hv::com::DispatchObject<CElemHorizLine, IDispatch> {
public:
    CElemHorizLine(CVesselViewCtrl* control, int index);
    IDispatch* Dispatch() override { return static_cast<IDispatch*>(this); }
    static std::span<const hv::com::Member<CElemHorizLine>> DispatchTable();
};

class CElemVertLine final : public CElemLine,
                            public hv::com::DispatchObject<CElemVertLine, IDispatch> {
public:
    CElemVertLine(CVesselViewCtrl* control, int index);
    IDispatch* Dispatch() override { return static_cast<IDispatch*>(this); }
    static std::span<const hv::com::Member<CElemVertLine>> DispatchTable();
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
