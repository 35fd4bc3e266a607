// The register log window's trend: the chart with its time and value axes, the scale frame
// (axis choice, Auto Scale, typed ranges) and the graph-type frame (linear or logarithmic).
// The window stores the bounds here and hands each sample to fl_AddGraphPoint.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace gdx::logs {

class TrendChart;

// The latest sample as the window keeps it: its number, the values in display units, the
// register drawn, the sample at which the trace began and the update rate in seconds.
struct TrendSample {
    std::string c_SampleNumber;
    std::vector<std::string> ca_SampleValues;
    std::size_t i_ShownRegister = 0;
    std::int32_t l_FirstShownSample = 0;
    std::int32_t l_UpdateRate = 1;
};

class frm_LogTrend : public QWidget {
    Q_OBJECT
public:
    explicit frm_LogTrend(QWidget* parent = nullptr);

    // Stored bounds: the time axis in whole seconds, the value axis in display units.
    std::int32_t l_XAxisMin = 0, l_XAxisMax = 100;
    double d_YAxisMin = 0, d_YAxisMax = 100;
    double d_ManualYAxisMin = 0, d_ManualYAxisMax = 100;
    bool b_AutoScale = false, b_XScaleSet = false, b_GraphEnlarged = false;
    // The update rate text of the window (txt_Update), the chart's point interval.
    std::string c_UpdateRate = "1";

    void s_InitGraph();
    // Draws the sample's shown value and moves the axes; 0 or the number of the failure
    // (reported), in which case no point is added.
    std::int32_t fl_AddGraphPoint(bool& b_FirstPoint, const TrendSample& sample);
    void s_ApplyYScale();
    // The enlarged layout gives the chart the room of the two frames.
    void s_SetGraphEnlarged(bool b_Enlarge);

    void cbo_Axis_Click();
    void chk_ScaleAuto_Click();
    void cmd_ScaleSet_Click();
    void opt_LinearScale_Click();
    void opt_LogScale_Click();

    TrendChart* Chart() const { return ctx_srlRegLog; }

signals:
    // The right button over the chart: the window opens its register menu.
    void RegisterMenuRequested();

private:
    bool XAxisChosen() const;
    void ShowRangeControls(bool on);

    TrendChart* ctx_srlRegLog;
    QGroupBox *fm_Scale, *fm_LogType;
    QComboBox* cbo_Axis;
    QCheckBox* chk_ScaleAuto;
    QLabel *lbl_ScaleLR, *lbl_ScaleUR;
    QLineEdit *txt_ScaleLR, *txt_ScaleUR;
    QPushButton* cmd_ScaleSet;
    QRadioButton *opt_LinearScale, *opt_LogScale;
};

}  // namespace gdx::logs
