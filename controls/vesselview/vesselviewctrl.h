// CVesselViewCtrl: the echo curve chart. It draws a radar echo curve, amplitude over distance,
// with its 21 graph elements on top (the curve and its earlier curves, threshold points and
// curve, false echo areas, echo peaks, eight horizontal and eight vertical marker lines), lets
// the user select, drag, zoom and edit with the mouse, and reports every edit as a signal
// (its events). Properties carry the automation names; the elements are reached through
// TankEcho(), HorizLine(i) ... and hand out their own IDispatch. UI thread only.
//
// Construction reads "vesselview.csr" (beside the module, else in the suite's shared folder)
// and throws CreationError when the file or one of its texts is missing.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "controls/vesselview/element.h"
#include "controls/vesselview/vvtypes.h"
#include "platform/com/comptr.h"

class QMenu;
class QAction;

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

// A chart position as a pixel: values a file can carry (3.8e162, NaN, infinities) land far
// outside every plot instead of overflowing the int.
inline int ToPixel(double v) {
    constexpr double kLimit = 1 << 20;
    if (std::isnan(v)) return int(kLimit);
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

class CElemTankEcho;
class CElemHorizLine;
class CElemVertLine;
class CElemATP;
class CElemATC;
class CElemFEA;
class CElemEchoPeaks;
class CTankDataStorage;
struct FrameData;

// The chart could not be created: its resource file or one of its texts is missing.
class CreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One custom context-menu item of the host.
struct CCustomMenuItem {
    QString text;
    std::uint32_t Elements = 0;  // 0: offered when the click hits no element
    short MenuItemId = 0;        // menu command id 2000 + MenuItemId
};

// The chart's own texts from "vesselview.csr".
struct ControlTexts {
    QString CTL_AMPLITUDE, CTL_AMPL_UNITS, CTL_DISTANCE, CTL_DIST_UNITS;
    QString CTL_OK, CTL_CANCEL;
    QString CTL_MENUITM_ZOOM_OUT, CTL_MENUITM_LOG_MODE, CTL_MENUITM_SHOW_NEG_AMPL,
        CTL_MENUITM_PROPERTIES;
    QString CTL_TOOLTIP;
    QString FILE_NO_STORED_DATA, FILE_LOAD_ECHO_DLG_TITLE, FILE_STORED_ECHOES, FILE_COL_HDR_NAME,
        FILE_COL_HDR_SAVED_TIME, FILE_COMMENT, FILE_BTN_LOAD, FILE_BTN_DELETE, FILE_BTN_CLOSE,
        FILE_CONFIRM_ECHO_DELETE, FILE_CONFIRM_FILE_CONVERSION, FILE_ERROR_CANNOT_OPEN,
        FILE_CONVERSION_FAILED;
};

// The grid step for a span a (in displayed units) that one label covers, and its decimals:
// 0.2, 0.25, 0.5 or 1 times a power of ten.
void GridStep(double a, double& step, int& decimals);

class CVesselViewCtrl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint32 GraphBkColor READ GraphBkColor WRITE SetGraphBkColor)
    Q_PROPERTY(qint32 GraphBorderColor READ GraphBorderColor WRITE SetGraphBorderColor)
    Q_PROPERTY(bool GridLinesVisible READ GridLinesVisible WRITE SetGridLinesVisible)
    Q_PROPERTY(qint32 GridLinesColor READ GridLinesColor WRITE SetGridLinesColor)
    Q_PROPERTY(qint32 GridZeroLinesColor READ GridZeroLinesColor WRITE SetGridZeroLinesColor)
    Q_PROPERTY(short DragDelay READ DragDelay WRITE SetDragDelay)
    Q_PROPERTY(short CircleRadius READ CircleRadius WRITE SetCircleRadius)
    Q_PROPERTY(QString Tooltip READ Tooltip WRITE SetTooltip)
    Q_PROPERTY(qint32 hWnd READ hWnd)
    Q_PROPERTY(bool LogarithmMode READ LogarithmMode WRITE SetLogarithmMode)
    Q_PROPERTY(bool ShowNegAmpl READ ShowNegAmpl WRITE SetShowNegAmpl)
    Q_PROPERTY(double MinDist READ MinDist WRITE SetMinDist)
    Q_PROPERTY(double MaxDist READ MaxDist WRITE SetMaxDist)
    Q_PROPERTY(double MinAmpl READ MinAmpl WRITE SetMinAmpl)
    Q_PROPERTY(double MinAmplLogMode READ MinAmplLogMode WRITE SetMinAmplLogMode)
    Q_PROPERTY(double MaxAmpl READ MaxAmpl WRITE SetMaxAmpl)
    Q_PROPERTY(QString DistUnitText READ DistUnitText WRITE SetDistUnitText)
    Q_PROPERTY(double DistUnitFactor READ DistUnitFactor WRITE SetDistUnitFactor)
    Q_PROPERTY(
        short DistUnitNumberDecimals READ DistUnitNumberDecimals WRITE SetDistUnitNumberDecimals)
    Q_PROPERTY(double ZeroRef READ ZeroRef WRITE SetZeroRef)
    Q_PROPERTY(double MaxZoomFactorDist READ MaxZoomFactorDist WRITE SetMaxZoomFactorDist)
    Q_PROPERTY(double MaxZoomFactorAmpl READ MaxZoomFactorAmpl WRITE SetMaxZoomFactorAmpl)
    Q_PROPERTY(double ZoomMinDist READ ZoomMinDist WRITE SetZoomMinDist)
    Q_PROPERTY(double ZoomMinAmpl READ ZoomMinAmpl WRITE SetZoomMinAmpl)
    Q_PROPERTY(double ZoomMaxDist READ ZoomMaxDist WRITE SetZoomMaxDist)
    Q_PROPERTY(double ZoomMaxAmpl READ ZoomMaxAmpl WRITE SetZoomMaxAmpl)
    Q_PROPERTY(QString DataFileName READ DataFileName WRITE SetDataFileName)
    Q_PROPERTY(bool DataFileReadOnly READ DataFileReadOnly WRITE SetDataFileReadOnly)
    Q_PROPERTY(QString DataFileFullPath READ DataFileFullPath)

public:
    explicit CVesselViewCtrl(QWidget* parent = nullptr);
    ~CVesselViewCtrl() override;

    // ---- properties ----
    qint32 GraphBkColor() const { return static_cast<qint32>(m_GraphBkColor); }
    void SetGraphBkColor(qint32 c);
    qint32 GraphBorderColor() const { return static_cast<qint32>(m_GraphBorderColor); }
    void SetGraphBorderColor(qint32 c);
    bool GridLinesVisible() const { return m_GridLinesVisible; }
    void SetGridLinesVisible(bool v);
    qint32 GridLinesColor() const { return static_cast<qint32>(m_GridLinesColor); }
    void SetGridLinesColor(qint32 c);
    qint32 GridZeroLinesColor() const { return static_cast<qint32>(m_GridZeroLinesColor); }
    void SetGridZeroLinesColor(qint32 c);
    short DragDelay() const { return m_DragDelay; }
    void SetDragDelay(short v) { m_DragDelay = v; }
    short CircleRadius() const { return m_CircleRadius; }
    void SetCircleRadius(short v);
    QString Tooltip() const { return m_Tooltip; }
    void SetTooltip(const QString& v) { m_Tooltip = v; }
    bool LogarithmMode() const { return m_LogarithmMode; }
    void SetLogarithmMode(bool v);
    bool ShowNegAmpl() const { return m_ShowNegAmpl; }
    void SetShowNegAmpl(bool v);
    double MinDist() const { return m_MinDist; }
    void SetMinDist(double v);
    double MaxDist() const { return m_MaxDist; }
    void SetMaxDist(double v);
    double MinAmpl() const { return m_MinAmpl; }
    void SetMinAmpl(double v);
    double MinAmplLogMode() const { return m_MinAmplLogMode; }
    void SetMinAmplLogMode(double v);
    double MaxAmpl() const { return m_MaxAmpl; }
    void SetMaxAmpl(double v);
    QString DistUnitText() const { return m_DistUnitText; }
    void SetDistUnitText(const QString& v);
    double DistUnitFactor() const { return m_DistUnitFactor; }
    void SetDistUnitFactor(double v);
    short DistUnitNumberDecimals() const { return m_DistUnitNumberDecimals; }
    void SetDistUnitNumberDecimals(short v);
    double ZeroRef() const { return m_ZeroRef; }
    void SetZeroRef(double v) { m_ZeroRef = v; }
    double MaxZoomFactorDist() const { return m_MaxZoomFactorDist; }
    void SetMaxZoomFactorDist(double v);
    double MaxZoomFactorAmpl() const { return m_MaxZoomFactorAmpl; }
    void SetMaxZoomFactorAmpl(double v);
    double ZoomMinDist() const { return m_ZoomMinDist; }
    void SetZoomMinDist(double v);
    double ZoomMinAmpl() const { return m_ZoomMinAmpl; }
    void SetZoomMinAmpl(double v);
    double ZoomMaxDist() const { return m_ZoomMaxDist; }
    void SetZoomMaxDist(double v);
    double ZoomMaxAmpl() const { return m_ZoomMaxAmpl; }
    void SetZoomMaxAmpl(double v);

    // Persisted settings without an automation property.
    short GridLinesPerDecade = 2;
    short MaxStoredEchoes = 3;

    // ---- elements ----
    CElemTankEcho* TankEcho() const { return m_TankEcho.Get(); }
    // Index 0-7; any other index gives null.
    CElemHorizLine* HorizLine(short index) const;
    CElemVertLine* VertLine(short index) const;
    CElemATP* ThreshPoints() const { return m_ThreshPoints.Get(); }
    CElemATC* ThreshCurve() const { return m_ThreshCurve.Get(); }
    CElemFEA* FalseEchoAreas() const { return m_FalseEchoAreas.Get(); }
    CElemEchoPeaks* EchoPeaks() const { return m_EchoPeaks.Get(); }
    // The 21 elements in ascending type-bit order, and the same sorted by DrawOrder.
    const std::vector<CGraphElement*>& Elements() const { return m_Elements; }
    const std::vector<CGraphElement*>& DrawList() const { return m_DrawList; }

    // The control's window handle, truncated to 32 bits as the property carries it.
    qint32 hWnd() const { return static_cast<qint32>(winId()); }

    // ---- methods ----
    // The modal About box.
    void AboutBox();
    // The verb "Properties": the control's property pages, modal (also Alt+Enter on the
    // control, as a Windows user opens the properties of what has the focus).
    void Properties();
    void GetActiveObj(short* Type, short* No) const;
    bool SetActiveObj(short Type, short No);
    void AddCustomMenuItem(const QString& MenuItem, qint32 Elements, short MenuItemId);
    const std::vector<CCustomMenuItem>& CustomMenuItems() const { return m_CustomItems; }
    bool IsZoomed() const;

    // ---- persistence (property exchange, version 0x10000) ----
    static constexpr int kPropVersion = 0x10000;
    struct PersistedProps {
        bool GridLinesVisible = true;
        short CircleRadius = 4, DragDelay = 3, OldEchoGraphs = 2, ATPMaxPoints = 10,
              GridLinesPerDecade = 2;
        double MinAmplLogMode = 2.0;
        QString DataFileName = "vesselview.dat";
        short MaxStoredEchoes = 3;
    };
    PersistedProps SaveProps() const;
    // A set of another version is read and dropped: every value takes its default.
    void LoadProps(const PersistedProps& props, int version);
    QString DataFileName() const { return m_DataFileName; }

    // ---- the echo data file ----
    // Statuses are 0 or a failure code: the storage's error unchanged, 0x80041000 (file data),
    // 0x80041001 (file version), 0x80030000 + system error for a failed frame write. Strings
    // returned through pointers are set only on success.
    void SetDataFileName(const QString& name);
    bool DataFileReadOnly() const;
    void SetDataFileReadOnly(bool readOnly);
    QString DataFileFullPath() const;
    qint32 CreateDataSet(const QString& Gauge, const QString& Tag, const QString& IdString,
                         const QString& Comment, qint32* DataSet);
    qint32 WriteFrame(const QString& Gauge, qint32 DataSet, qint32 Elements);
    qint32 ReadDataSetInfo(const QString& Gauge, qint32 DataSet, QString* Tag, QString* IdString,
                           QString* Comment, qint32* Frames, double* TimeStamp);
    qint32 ReadFrameInfo(const QString& Gauge, qint32 DataSet, qint32 Frame, qint32* Elements,
                         double* TimeStamp);
    // A frame that cannot be read whole changes nothing in the chart.
    qint32 ReadFrame(const QString& Gauge, qint32 DataSet, qint32 Frame, qint32 Elements);
    qint32 GetGauges(QString* GaugeList);
    qint32 GetDataSets(const QString& Gauge, const QString& Tags, QString* DataSetList);
    qint32 DeleteDataSet(const QString& Gauge, qint32 DataSet);
    // The stored-echoes dialog over the gauge's data sets whose Tag is in Tags: 1 when the
    // user deleted a data set, 0 when not, or a failure code; DlgCloseCode 1 (Load, DataSet
    // set) or 2.
    qint32 SelectDataSetDlg(const QString& Gauge, const QString& Tags, qint32* DataSet,
                            short* DlgCloseCode);
    qint32 ConvertOldDataFile(const QString& Tag, bool ConfirmDlg, bool CheckFormatOnly,
                              qint32* Result);
    qint32 CheckDataFileFormat(const QString& OldFileName, const QString& Tag);
    void ReportFileError(const QString& Context, qint32 ErrorCode);
    // A text without a value (a missing or unconvertible variant) keeps the stored one.
    void UpdateDataSetId(const QString& Gauge, qint32 DataSet, const std::optional<QString>& Tag,
                         const std::optional<QString>& IdString,
                         const std::optional<QString>& Comment);

    // ---- for the elements: geometry, transforms and texts ----
    int DistToX(double dist) const;
    double XToDist(int x) const;
    int AmplToY(double ampl) const;
    double YToAmpl(int y) const;
    QString FormatDistText(double dist, bool withUnit) const;
    QString FormatAmplText(double ampl, bool withUnit) const;
    double GetLowestAmpl() const;
    void InvalidatePlotArea();
    void RequestResort();
    void SetModifiedFlag() { m_Modified = true; }
    bool IsModified() const { return m_Modified; }
    bool SetActiveElement(CGraphElement* elem, short point);
    bool HitTestElements(QPoint& pt, CGraphElement*& elem, short& point);
    const ControlTexts& Texts() const { return m_Texts; }
    // The distance unit text shown on the axis and in labels.
    QString ShownDistUnit() const { return m_Texts.CTL_DIST_UNITS; }

    // Paints into a device that is not the screen (printing): no off-screen bitmap, black
    // frame, the elements' printing colours.
    void PrintTo(QPainter& painter, const QRect& bounds);
    // Runs a menu command as a choice of the context menu would.
    void ExecCommand(int id);
    // The text of the tooltip's tool, as last set by a mouse move.
    QString ToolTipText() const { return m_ToolText; }

    void ZoomOut();

    // Geometry (pixels), valid from the first successful paint on.
    QRect ClientRect;
    int PlotLeft = 0, PlotWidth = 0, PlotBottom = 0, PlotHeight = 0;
    int TextHeight = 0, DistLabelWidth = 0;
    double DistScale = 1.0, AmplScale = 1.0, LogZoomMinAmpl = 0.0;
    double DistGridStep = 1.0, AmplGridStep = 1.0;
    int DistGridDecimals = 0, AmplGridDecimals = 0;
    bool LogGrid = false;
    std::vector<double> LogGridSteps{1.0};
    bool LayoutDirty = true;
    bool DrawOrderDirty = true;

    // Interaction state.
    CGraphElement* ActiveElement = nullptr;
    short ActivePoint = 0;
    int DragState = DRAG_IDLE;
    QPoint DragStart, DragCurrent;
    QPoint LastTipPos{-1, -1};

signals:
    void ObjPosChanged(qint32 Element, short Point, double Dist, double Ampl);
    void ActiveObjChanged(qint32 Element, short Point);
    void ObjAdded(qint32 Element, short Point, double Dist, double Ampl);
    void ObjDeleted(qint32 Element, short Point);
    void ObjOrderChanged(qint32 Element);
    void RightClick(qint32 Element, short Point, qint32* Handled);
    void UpdateCustomMenuItem(qint32 Element, short Point, short MenuItemId, qint32* Enable,
                              qint32* Check);
    void ExecCustomCommand(qint32 Element, short Point, short MenuItemId);

public:
    // The event-raising operations the elements use.
    void FireObjPosChanged(qint32 e, short p, double d, double a) {
        emit ObjPosChanged(e, p, d, a);
    }
    void FireActiveObjChanged(qint32 e, short p) { emit ActiveObjChanged(e, p); }
    void FireObjAdded(qint32 e, short p, double d, double a) { emit ObjAdded(e, p, d, a); }
    void FireObjDeleted(qint32 e, short p) { emit ObjDeleted(e, p); }
    void FireObjOrderChanged(qint32 e) { emit ObjOrderChanged(e); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadControlTexts(CKVRResources& res);
    void CreateElements();
    void Repaint();
    void LayoutChange();
    void OnRangeChanged();
    void OnLogModeChanged();
    void ApplyZoomLimits();
    void ZoomToDragRect();
    void OnColorChanged(OLE_COLOR& member, OLE_COLOR value);

    // The echo data file: the chart's ranges and elements as a frame, and back.
    void CollectFrame(FrameData& frame) const;
    void ApplyFrame(const FrameData& frame, std::uint32_t applyMask);
    qint32 ImportOldFile(const QString& OldFileName, const QString& Tag);
    // The last echo an import read, with the line roles the old layout implies.
    void ApplyOldEcho(const FrameData& last);

    // Painting.
    void PaintChart(QPainter& p, const QRect& bounds, const QRect& invalid, bool offscreen);
    void CalcLayout(bool frame);
    void RecalcScales();
    void DrawGridAndLabels(QPainter& p, bool frame);
    void DrawAmplLine(QPainter& p, double a, bool frame);
    void DrawTitles(QPainter& p);

    // Mouse.
    void OnLButtonDown(const QPoint& pt);
    void OnRButtonDown(const QPoint& pt, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
    void OnMouseMove(const QPoint& pt);
    void OnLButtonUp();
    void UpdateTooltip(const QPoint& pt, double dist, double ampl);
    void InvalidateHandle(CGraphElement* elem, short point);
    // The element type and point hit where the context menu was opened (0, 0: none).
    void HitAtDragStart(qint32& type, short& point);
    bool UpdateCommand(int id, bool& enabled, bool& checked);
    void ShowContextMenu(QMenu& menu);
    QRect PlotRect() const;

    OLE_COLOR m_GraphBkColor = 0xFFFFFF;
    OLE_COLOR m_GraphBorderColor = 0;
    bool m_GridLinesVisible = true;
    OLE_COLOR m_GridLinesColor = 0xDCDCDC;
    OLE_COLOR m_GridZeroLinesColor = 0x808080;
    short m_DragDelay = 3;
    short m_CircleRadius = 4;
    QString m_Tooltip;
    bool m_LogarithmMode = false;
    bool m_ShowNegAmpl = false;
    double m_MinDist = 0.3, m_MaxDist = 15.0, m_MinAmpl = 0.0, m_MinAmplLogMode = 2.0,
           m_MaxAmpl = 1000.0;
    QString m_DistUnitText = "m";
    double m_DistUnitFactor = 1.0;
    short m_DistUnitNumberDecimals = 3;
    double m_ZeroRef = 0.0;
    double m_MaxZoomFactorDist = 10.0, m_MaxZoomFactorAmpl = 10.0;
    double m_ZoomMinDist = 0.3, m_ZoomMinAmpl = 0.0, m_ZoomMaxDist = 15.0, m_ZoomMaxAmpl = 1000.0;
    QString m_DataFileName = "vesselview.dat";
    bool m_Modified = false;

    ControlTexts m_Texts;
    std::vector<CCustomMenuItem> m_CustomItems;
    QImage m_Bitmap;
    QString m_ToolText;

    // Declared before the elements, so that it is deleted after them.
    std::unique_ptr<CTankDataStorage> m_DataFile;
    hv::ComPtr<CElemTankEcho> m_TankEcho;
    std::array<hv::ComPtr<CElemHorizLine>, 8> m_HorizLine;
    std::array<hv::ComPtr<CElemVertLine>, 8> m_VertLine;
    hv::ComPtr<CElemATP> m_ThreshPoints;
    hv::ComPtr<CElemATC> m_ThreshCurve;
    hv::ComPtr<CElemFEA> m_FalseEchoAreas;
    hv::ComPtr<CElemEchoPeaks> m_EchoPeaks;
    std::vector<CGraphElement*> m_Elements;
    std::vector<CGraphElement*> m_DrawList;
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
