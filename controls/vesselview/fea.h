// CElemFEA: the false echo areas, distance ranges (centre and width) drawn as cross-hatched
// columns over the plot height. The user drags an area sideways, adds, edits and deletes
// areas; AdjustAdd registers a false echo at a distance by moving the area that holds it or
// adding one, never letting areas overlap. Events carry Element 256.
#pragma once

#include <vector>

#include "controls/vesselview/element.h"

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

class CElemFEA final : public CGraphElement, public hv::com::DispatchObject<CElemFEA, IDispatch> {
public:
    static constexpr short kMaxArray = 100;

    explicit CElemFEA(CVesselViewCtrl* control);

    QString FEA_MENUITM_NEW, FEA_MENUITM_DEL, FEA_PROPDLG_TITLE, FEA_WIDTH, FEA_ERROR_OVERLAP,
        FEA_ERROR_CANNOT_MOVE, FEA_ERROR_CANNOT_ADD1, FEA_ERROR_CANNOT_ADD2;
    double MinWidth = 0.1, MaxWidth = 3.0;
    double MinDist = 0.0, MaxDist = 0.0;
    std::vector<double> AreaDist, AreaWidth;
    double DefaultWidth = 0.2;
    short NumberAreas = 0;
    short MaxAreas = 10;
    QString Tooltip;
    QString PropDlgTitle;

    short GetNumberAreas() const { return NumberAreas; }
    void SetNumberAreas(short n);
    double GetDist(short i) const;
    void SetDist(short i, double v);
    double GetWidth(short i) const;
    void SetWidth(short i, double v);
    short AdjustAdd(double Distance, bool JustTest);
    // A centre for an area of width that overlaps no area but exclude (-1: none); true when pos
    // was moved off an area (and not only pulled inside the limits).
    bool FindFreePosition(double& pos, double width, int exclude) const;
    bool SortAreas();
    // The effective distance limits.
    double MinD() const;
    double MaxD() const;

    bool LoadTexts(CKVRResources& res) override;
    void CreateSampleData() override;
    void Draw(QPainter& dc, bool offscreen) override;
    short GetPointCount() override { return NumberAreas; }
    QPoint GetPointPos(short point) override;
    void DragActivePointTo(double dist, double ampl) override;
    void EndDrag() override;
    void AddMenuItems(QMenu* menu, bool onElement) override;
    bool GetTooltipText(const QPoint& pt, QString& text) override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, bool& enabled) override;

    void OnNewArea();
    void OnDeleteArea();
    void OnAreaProperties();

    IDispatch* Dispatch() override { return static_cast<IDispatch*>(this); }
    static std::span<const hv::com::Member<CElemFEA>> DispatchTable();

private:
    bool RunDialog(double& centre, double& width, int index);
    void AddArea(double centre, double width);
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
