// CElemATP: the amplitude threshold as a short list of (distance, amplitude) points joined by
// hatched segments. The user drags points, adds one in a dialog, edits or deletes one; every
// edit is reported through the chart's events with Element 16.
#pragma once

#include <vector>

#include "controls/vesselview/element.h"

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

// The amplitude limit of the threshold elements: the element's own limits when max > min,
// then the chart's MinAmpl, MinAmplLogMode (in linear mode too) and MaxAmpl.
double LimitThresholdAmpl(const CVesselViewCtrl& c, double minAmpl, double maxAmpl, double a);

class CElemATP final : public CGraphElement, public hv::com::DispatchObject<CElemATP, IDispatch> {
public:
    static constexpr short kMaxArray = 100;

    explicit CElemATP(CVesselViewCtrl* control);

    QString ATP_MENUITM_NEW, ATP_MENUITM_DEL, ATP_PROPDLG_TITLE;
    short MaxPoints = 10;
    std::vector<double> PointDist, PointAmpl;
    short NumberPoints = 0;
    double MinAmpl = 0.0, MaxAmpl = 0.0, MinDist = 0.0, MaxDist = 0.0;
    QString Tooltip;
    QString PropDlgTitle;

    double LimitAmpl(double a) const;
    double LimitDist(double d) const;

    short GetNumberPoints() const { return NumberPoints; }
    void SetNumberPoints(short n);
    double GetDist(short i) const;
    void SetDist(short i, double v);
    double GetAmpl(short i) const;
    void SetAmpl(short i, double v);
    bool SortPoints();

    bool LoadTexts(CKVRResources& res) override;
    void CreateSampleData() override;
    void Draw(QPainter& dc, bool offscreen) override;
    short GetPointCount() override { return NumberPoints; }
    QPoint GetPointPos(short point) override;
    void DragActivePointTo(double dist, double ampl) override;
    void EndDrag() override;
    void AddMenuItems(QMenu* menu, bool onElement) override;
    bool GetTooltipText(const QPoint& pt, QString& text) override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, bool& enabled) override;

    void OnNewPoint();
    void OnDeletePoint();
    void OnPointProperties();

    IDispatch* Dispatch() override { return static_cast<IDispatch*>(this); }
    static std::span<const hv::com::Member<CElemATP>> DispatchTable();

private:
    // The point dialog; false on Cancel.
    bool RunDialog(double& dist, double& ampl);
    void DrawLogSegment(QPainter& dc, double x0, double a0, double x1, double a1, int ix1, int y1,
                        double& r);
    void DrawStraightSegment(QPainter& dc, double x0, double x1, int ix0, int y0, int ix1, int y1,
                             double& r);
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
