// CElemTankEcho: the echo curve, sampled at equal distance steps, with a fixed number of
// earlier curves drawn behind it. Rows of Amplitudes: 0 the current curve, 1 the one before...
#pragma once

#include <vector>

#include "controls/vesselview/element.h"

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

class CElemTankEcho final : public CGraphElement,
                            public hv::com::DispatchObject<CElemTankEcho, IDispatch> {
public:
    static constexpr short kMaxPoints = 10000;
    static constexpr short kMaxOldGraphs = 20;

    explicit CElemTankEcho(CVesselViewCtrl* control);

    bool OldGraphsVisible = true;
    short OldEchoGraphs = 2;
    OLE_COLOR OldEchoColor = 0xC0C0C0;
    short NumberPoints = 0;
    double DistFirstPoint = 0.0;
    double DistStep = 0.0;
    // (OldEchoGraphs + 1) rows of NumberPoints values; a value never written is -1.0.
    std::vector<double> Amplitudes;
    short ValidCurves = 0;

    double GetAmpl(short index) const;
    void SetAmpl(short index, double value);
    // Row `row` point `index`; 0.0 outside.
    double Value(int row, int index) const;
    short GetNumberPoints() const { return NumberPoints; }
    void SetNumberPoints(short n);
    short GetOldEchoGraphs() const { return OldEchoGraphs; }
    void SetOldEchoGraphs(short n);
    void NewEcho();

    void CreateSampleData() override;
    void Draw(QPainter& dc, bool offscreen) override;
    IDispatch* Dispatch() override { return static_cast<IDispatch*>(this); }
    static std::span<const hv::com::Member<CElemTankEcho>> DispatchTable();
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
