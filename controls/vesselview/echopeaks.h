// CElemEchoPeaks: the echoes the gauge found, each with a type (its colour, pen width,
// visibility and tooltips), a peak distance and amplitude, a measured distance and a label;
// plus a trail of the peaks of earlier curves drawn as small crosses fading towards the
// background. Peaks can be selected but not moved; the element has no menu.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "controls/vesselview/element.h"

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

class CElemEchoPeaks final : public CGraphElement,
                             public hv::com::DispatchObject<CElemEchoPeaks, IDispatch> {
public:
    static constexpr int kRecords = 20;
    static constexpr short kMaxPeaks = 19;
    static constexpr short kMaxTrail = 4096;

    struct Peak {
        short PeakType = 0;
        double PeakDist = 0, MeasDist = 0, PeakAmpl = 0;
        bool PeakDistValid = false, MeasDistValid = false;
        QString PeakLabel;
    };
    struct TypeRecord {
        OLE_COLOR TypeColor = 0x00FF00;
        QColor ShadeColor;
        std::array<QColor, 20> TrailShades;
        short TypeWidth = 1;
        short TypeMeasBorderOffs = 5;
        bool TypePeakVisible = true, TypeMeasVisible = true;
        QString TypeMeasTooltip, TypePeakTooltip, TypeDescription;
    };
    struct TrailPoint {
        float dist, ampl;
        short type;
    };
    using TrailEntry = std::vector<TrailPoint>;

    explicit CElemEchoPeaks(CVesselViewCtrl* control);

    OLE_COLOR ShadesBkColor = 0xFFFFFFFF;
    // Newest entry first; TrailCount is its size.
    std::deque<TrailEntry> Trail;
    bool LabelsVisible = true, TrailVisible = true, PeaksVisible = true, MeasValuesVisible = false;
    short NumberPeaks = 0;
    short MaxTrailLength = 0;
    std::array<Peak, kRecords> Peaks;
    std::array<TypeRecord, kRecords> Types;

    short TrailCount() const { return static_cast<short>(Trail.size()); }
    short GetNumberPeaks() const { return NumberPeaks; }
    void SetNumberPeaks(short n);
    short GetMaxTrailLength() const { return MaxTrailLength; }
    void SetMaxTrailLength(short m);
    void NewPeaks();
    void UpdateShades();

    // Indexed entries: a bad type or index reads 0 (or empty) and is ignored on write.
    Peak* PeakAt(short index);
    TypeRecord* TypeAt(short type);
    // The record a peak of this type is drawn with: a type past the table (a file's 512) is
    // drawn as the last one.
    const TypeRecord& TypeOf(short type) const {
        return Types[static_cast<std::size_t>(std::clamp<int>(type, 0, kRecords - 1))];
    }

    bool LoadTexts(CKVRResources& res) override;
    void CreateSampleData() override;
    void Draw(QPainter& dc, bool offscreen) override;
    short GetPointCount() override { return NumberPeaks; }
    QPoint GetPointPos(short point) override;
    bool GetTooltipText(const QPoint& pt, QString& text) override;

    IDispatch* Dispatch() override { return static_cast<IDispatch*>(this); }
    static std::span<const hv::com::Member<CElemEchoPeaks>> DispatchTable();

private:
    void DrawMarker(QPainter& dc, const TypeRecord& t, int x);
    void DrawLink(QPainter& dc, const TypeRecord& t, int xM, int xP, int yP);
    // `taken`: the places of the labels drawn before, which this one keeps clear of.
    void DrawLabel(QPainter& dc, const Peak& p, int xP, int yP, std::vector<QRect>& taken);
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
