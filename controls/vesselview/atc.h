// CElemATC: the amplitude threshold as a densely sampled curve, drawn hatched. A thinned-out
// set of handles about IdealStepInPixels apart lets the user bend it: dragging a handle
// rewrites the samples up to the neighbouring handles as two straight ramps.
#pragma once

#include <vector>

#include "controls/vesselview/element.h"

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

class CElemATC final : public CGraphElement, public hv::com::DispatchObject<CElemATC, IDispatch> {
public:
    static constexpr short kMaxPoints = 10000;

    explicit CElemATC(CVesselViewCtrl* control);

    std::vector<double> Ampl;
    short NumberPoints = 0;
    double DistFirstPoint = 0.2;
    double DistStep = 0.01;
    int FirstHandle = 0;
    int HandleStep = 1;
    int HandleCount = 0;
    short IdealStepInPixels = 20;
    double MinAmpl = 0.0, MaxAmpl = 0.0;
    QString Tooltip;
    short Style = LINE_DIAG_DASHED1;

    double LimitAmpl(double a) const;
    short GetNumberPoints() const { return NumberPoints; }
    void SetNumberPoints(short n);
    double GetAmpl(short i) const;
    void SetAmpl(short i, double v);
    // After a change of DistFirstPoint, DistStep or IdealStepInPixels.
    void OnGeometryChanged();

    bool LoadTexts(CKVRResources& res) override;
    void CreateSampleData() override;
    void Draw(QPainter& dc, bool offscreen) override;
    short GetPointCount() override { return static_cast<short>(HandleCount); }
    QPoint GetPointPos(short point) override;
    void DragActivePointTo(double dist, double ampl) override;
    void OnScalesChanged() override;
    bool GetTooltipText(const QPoint& pt, QString& text) override;

    IDispatch* Dispatch() override { return static_cast<IDispatch*>(this); }
    static std::span<const hv::com::Member<CElemATC>> DispatchTable();
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
