// frmMain, curvescope's main window: the chart of one frame of a recorded data set with its
// header, legend of layers and echo peak table, playback with smart fast forward, the stored
// settings, printing and the extraction to text files. Every procedure that the tools trap
// reports through HandleError and leaves the window as it was. UI thread only.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <memory>

#include "tools/common/twips.h"

namespace hv::vesselview {
class CVesselViewCtrl;
}

namespace curvescope {

class frmSettings;

using hv::tools::Px;
using hv::tools::Tw;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    // ---- the window's spine ----
    // The start: chart, colours, settings, peak table; the command line's file (may be empty).
    void Form_Load(const QString& commandLine);
    // False when the data set was refused: the window then shows what it showed.
    bool InitNewPlot();
    void LoadFrame(std::int32_t n);
    bool IsZoomed();
    void ExitApplication();

    // ---- layout ----
    void Form_Resize();
    void imgMaxLegend_Click();
    void imgMinLegend_Click();

    // ---- playback and commands ----
    void btnPlay_Click();
    void btnStop_Click();
    void tmrPlay_Timer();
    void btnOpenPlot_Click();
    void btnClose_Click();
    void mnuHelpAbout_Click();
    void SetSmartFastForward(bool value);
    void CheckForFastForward(bool found, std::int32_t index);
    void ExtractionFinished();
    void ClearEPEC();

    // ---- echo peak table, units, amplitude range ----
    void UpdateStatusBarSurface();
    // The peak table of the frame shown, in the display unit; whether it holds the surface
    // echo, and its index in `surface`.
    bool FillEchoPeakTable(std::int32_t& surface);
    QString ConvertToUnit(float value);
    QString GetUnitLabel() const;
    void SetPlotUnits();
    void SetAmplitudeRange();

    // ---- settings ----
    void GetRegistrySettings();
    void PutRegistrySettings();
    void btnSettings_Click();
    void mnuToolsAssociate_Click();

    // ---- printing and extraction ----
    void cmdPrint_Click();
    void mnuFilePrint_Click();
    void PrintPlot();
    // The printer the print commands use (tests point it at a PDF file).
    QPrinter& Printer() { return printer_; }
    void mnuFileExtract_Click();

    // The text of the status bar's first panel.
    QString StatusText() const { return StatusBarDesc1->text(); }
    // The peak table's cell, row 0 the header.
    QString Cell(int row, int column) const;

    // ---- controls ----
    hv::vesselview::CVesselViewCtrl* ctxPlot = nullptr;
    QWidget *picHeader = nullptr, *picPlot = nullptr;
    QLabel *lblDevice = nullptr, *lblTime = nullptr, *lblDescription = nullptr;
    QTableWidget* flxEPTable = nullptr;
    QToolButton *btnOpenPlot = nullptr, *btnPlay = nullptr, *chkFFPlay = nullptr,
                *btnStop = nullptr, *cmdPrint = nullptr, *imgMinLegend = nullptr,
                *imgMaxLegend = nullptr;
    QSlider* sliderPlot = nullptr;
    QPushButton *btnClose = nullptr, *btnSettings = nullptr;
    QGroupBox* frameLegend = nullptr;
    int m_legendExpandedPx = 0;  // wide enough for the widest legend caption
    QLabel* StatusBarDesc1 = nullptr;
    QTimer* tmrPlay = nullptr;
    QCheckBox *chkEC = nullptr, *chkEP = nullptr, *chkMO = nullptr, *chkGeneralThresh = nullptr,
              *chkATPCurve = nullptr, *chkInterfaceThresh = nullptr, *chkReferenceThresh = nullptr,
              *chkFEA = nullptr, *chkHoldOff = nullptr, *chkZeroRef = nullptr,
              *chkMaxMeas = nullptr, *chkEPTable = nullptr, *chkEPTrail = nullptr,
              *chkEPLabels = nullptr, *chkPrevEC = nullptr;
    QLabel *picEC = nullptr, *picEP = nullptr, *picMO = nullptr, *picGeneralThresh = nullptr,
           *picATPCurve = nullptr, *picInterfaceThresh = nullptr, *picReferenceThresh = nullptr,
           *picFEA = nullptr, *picHoldOff = nullptr, *picZeroRef = nullptr, *picMaxMeas = nullptr,
           *picEPTable = nullptr, *picEPTrail = nullptr, *picEPLabels = nullptr,
           *picPrevEC = nullptr;
    QAction *mnuFileOpen = nullptr, *mnuFilePrint = nullptr, *mnuFileExtract = nullptr,
            *mnuFileExit = nullptr, *mnuToolsPlay = nullptr, *mnuToolsStop = nullptr,
            *mnuToolsSettings = nullptr, *mnuToolsAssociate = nullptr, *mnuHelpAbout = nullptr;
    std::unique_ptr<frmSettings> m_frmSettings;

    // ---- the window's state ----
    QString m_strDatFile, m_strGauge, m_strIdString, m_strDeviceType;
    std::int32_t m_lDataSet = 0, m_lNofFrames = 0, m_lCurrentFrame = 0;
    bool m_bThreshCurve = false;
    std::int32_t m_lPlayRate = 100;
    bool m_bSmartFF = false;
    float m_sngFFStep = 1.0f;
    std::int32_t m_lSameCount = 0;
    bool m_bLastFound = false;
    float m_sngLastDist = -1.0f;
    std::int32_t m_lLastAmpl = -1;
    bool m_bExtracting = false;
    std::int32_t m_lUnit = 0;
    bool m_bExtendedEC = false;
    // What the settings window's change does: the play rate, display unit and extended curve.
    void ApplySettings(std::int32_t playRate, std::int32_t unit, bool extended);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildMenus();
    void BuildControls();
    void BuildLegend();
    void InitChart();
    void SetLayersFromMask(std::uint32_t mask);
    void ShowExtendedCurve();
    void LayerClicked(QCheckBox* box);
    void RunLayerHandler(QCheckBox* box);
    void sliderPlot_Change();
    // The data set's frame (0-based) read whole into the chart's ranges only: false, with
    // the chart unchanged, when the file cannot give it.
    bool FrameReadable(std::int32_t frame);
    void RefuseDataSet(const QString& what);

    QPrinter printer_;
    bool exited_ = false;
    bool printNoDialog_ = false;
};

}  // namespace curvescope
