// frm_SpectraCurves: gdx's echo-curve window. The configuration chart (tabs "Configuration
// Mode" and "View/Record Mode") shows the active device's echo curve, echo peaks, threshold
// lines and points and false echo areas; the file chart (tab "File Mode") shows recorded
// curves. The window reads through six cyclic read groups "SPECTRA00" to "SPECTRA05" and the
// device's echo-curve read, and finishes the actions that must not run inside a group's own
// Callback through a deferred task list. At most one instance per program run (Instance()).
// UI thread only; it has no thread of its own, its timers are used one-shot.
#pragma once

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"
#include "gdx/model/sink.h"

#pragma GCC visibility push(hidden)

namespace hv::vesselview {
class CVesselViewCtrl;
}
namespace hv::splitbar {
class Splitter;
}

namespace gdx {
class cls_VIDevice;
}

namespace gdx::echo {

class grd_ctlPeakInfo;
class lbl_ctlPlotHeader;
class frm_OpenSpectrumFromFile;
using binding::MultiControlTag;
using binding::SmartControlGroup;

// The light yellow background of the configuration chart while chart edits are not stored.
inline constexpr std::int32_t kUnstoredEditColor = 255 + 256 * 255 + 65536 * 150;
inline constexpr std::int32_t kWhite = 0xFFFFFF;
// The read guard of a group read or an echo-curve read.
inline constexpr int kReadGuardMs = 60000;
// Longest wait of the unload for the removal of the read groups; the unload goes on after it.
inline constexpr int kGroupRemovalWaitMs = 10000;

class frm_SpectraCurves : public QWidget {
    Q_OBJECT
public:
    explicit frm_SpectraCurves(QWidget* parent = nullptr);
    ~frm_SpectraCurves() override;

    // The program-wide form reference: null when no window is loaded.
    static frm_SpectraCurves* Instance();

    // ---- life cycle ----
    // loadingMode: the main window's b_FormSpectraLoadingMode (True: "Calibration").
    void Form_Load(bool loadingMode);
    void Form_Activate();
    // True when the close may go on.
    bool Form_QueryUnload();
    void cmd_Close_Click();
    void cmd_Help_Click();
    void s_FormLoadComplete();
    // The question after the load whether to run measure-and-learn now.
    void s_OfferLearn();
    void o_ActiveDevEvents_Callback(const hv::Variant& va_Values, std::int32_t l_TransID,
                                    std::int32_t l_GroupID, std::int32_t l_Count,
                                    const hv::Variant& l_ItemIndex, const hv::Variant& l_Quality);
    void o_ActiveDevEvents_DeviceLock(bool b_State);
    void o_AppSettingsEvent_OutputUnitsChange();
    void s_DestroyGroup(SmartControlGroup& group);

    // ---- deferred tasks and the read guard ----
    void s_THAddTask(std::int32_t l_Task);
    void s_THClearPendingTasks();
    // Waits, processing messages, until the list has been run, at most kGroupRemovalWaitMs.
    void s_THWaitForPendingTaskToFinish();
    void tmr_TaskHandler_Timer();
    // The guard of the read just started (m_lCallbackType): it ends the read as failed when
    // the device has not answered within kReadGuardMs, or at once when its server died.
    void StartReadGuard();
    void tmr_Callback_Timer();
    void tmr_ServerLook_Timer();

    // ---- register groups ----
    void s_CreateATPPointTags();
    void s_CreateFEATags();
    void s_CreateEchoTags();
    void s_CreateSuggFEATags();
    void s_CreateSyncEchoTags();

    // ---- echo curve read ----
    void cmd_Read_Click();
    void cmd_PlayOnline_Click();
    void cmd_StopRead_Click();
    // The device archive's echo movie into <folder>/<name>_Curve.dat; returns when it is over.
    // False when the device's communication failed (or the movie could not be made).
    bool StartRecordArchiveMovie(const std::string& c_FileNameNoExt,
                                 const std::string& c_FolderName);
    void s_ConfigModeRead();
    void s_StartEchoReads();
    void s_StartEchoCurveRead();
    void s_ScheduleNextOnlineFrame();
    void tmr_PlayTimer_Timer();
    void o_ActiveDevEvents_SpectraEvent(std::int32_t NumEvents);
    void o_ActiveDevEvents_ReadSpectrumComplete(const std::vector<float>& psaAmplitudes,
                                                float fBinToDist, float fFirstDistancePoint,
                                                float fLastDistancePoint,
                                                std::int32_t lTrueNumberSamples, float fTrueMinDist,
                                                std::int32_t lStatus, std::int32_t lSpectraType);
    void s_SetReadMode();

    // ---- threshold curve read ----
    void s_ReadATPCurve();
    void o_ActiveDevEvents_ATPEvent(std::int32_t NumEvents);
    void o_ActiveDevEvents_ReadATPCurveComplete(const std::vector<float>& psaAmplitudes,
                                                float fBinToDist, float fFirstDistancePoint,
                                                float fLastDistancePoint,
                                                std::int32_t lTrueNumberSamples, float fTrueMinDist,
                                                std::int32_t lStatus);
    // Starts the threshold curve of a read sequence (fl_GetATPCurve, then the transfer);
    // a failure counts it as done.
    void StartATPCurveStep(bool endSequence);
    // Whether a read of the configuration would take the threshold curve after it: a klt's or
    // vrn's, ticked and in view.
    bool ThresholdCurveInView() const;

    // ---- recording frames ----
    // The recording step after a complete frame: the next frame armed, this one written.
    void s_RecordFrame();
    void s_CheckFrameComplete();
    // Writes the chart's elements of this frame into the echo data file; the mask written
    // (0: nothing).
    std::int32_t s_WriteRecordedFrame();
    void tmr_MasterRecordTimer_Timer();

    // ---- chart set-up and scaling ----
    void s_InitSpectrumPlot(hv::vesselview::CVesselViewCtrl* o_Plot);
    void s_ClearFileSpectrumPlot(hv::vesselview::CVesselViewCtrl* o_Plot);
    void s_SetPlotEditable();
    void s_RestorePlotBackground();
    std::int16_t fi_SetSpectrumDistScale(std::int32_t l_Reason);
    // The zoom window after a change of the distance range (reasons as above).
    void s_UpdateDistRange(std::int32_t l_Reason);
    void s_SetSpectrumScale(hv::vesselview::CVesselViewCtrl* o_Plot);
    void s_SetFileSpectrumScale(std::int32_t l_Elements, std::int32_t l_FrameNo);

    // ---- echo peaks ----
    void s_StartEchoPeaksRead();
    void s_StartSyncEchoPeaksRead();
    void s_ProcessEchoPeaksCallback(const hv::Variant& values, std::int32_t count,
                                    const hv::Variant& items, const hv::Variant& qualities);
    void s_ProcessSyncEchoPeaksCallback(const hv::Variant& values, std::int32_t count,
                                        const hv::Variant& items, const hv::Variant& qualities);
    void s_PopulatePeakInfo();
    static bool fb_EPSurfaceApplicable(const std::string& type, std::int32_t measMode);
    static bool fb_EPInterfaceApplicable(const std::string& type, std::int32_t measMode);
    void s_UpdatePeakUnits();
    void s_SetChartDistUnit(hv::vesselview::CVesselViewCtrl* chart);

    // ---- configuration parameters ----
    void s_ReadConfigParams();
    void s_ReadDynamicConfigParams();
    // A failed read's line of the status bar: the text, the error in words and its number.
    static std::string StatusErrorLine(const std::string& text, std::int32_t number);
    // The configuration parameters' read ended, with their values or failed.
    void s_ConfigParamsRead(bool failed);
    void s_ProcessConfigParamsCallback(const hv::Variant& values, std::int32_t count,
                                       const hv::Variant& items, const hv::Variant& qualities);
    void s_ProcessDynamicConfigParamsCallback(const hv::Variant& values, std::int32_t count,
                                              const hv::Variant& items,
                                              const hv::Variant& qualities);
    void s_ApplyConfigParams();

    // ---- status bar and progress ----
    void s_InitReadProgress();
    void s_SetProgress(std::int32_t v);
    void s_CheckProgressTimer();
    void s_WaitForProgressBarToFinish(std::int32_t seconds);
    void s_ClearStatusBar(std::int32_t which);
    std::string fc_AddReadElementToStatusBar(const std::string& e);
    std::string fc_RemoveReadElementFromStatusBar(const std::string& e);
    void s_PopulateStatusBarPane2(std::int32_t kind, bool failed, std::int32_t number,
                                  const std::string& text);
    void tmr_ProgressBarTimer_Timer();
    void s_RefreshStatusBar();

    // ---- tabs, options and enabling ----
    void tab_SpectraCurves_Click(int previousTab);
    void SelectTab(int tab);
    void s_EnableReadControls(bool b_State);
    // The configuration legend during continuous reading, and back after it.
    void s_SetCVLegendForPlay();
    void s_EnableCVLegend();
    void s_ApplyViewOption(QCheckBox* box);
    std::int32_t fl_SplitFittingPeakTable(bool cv) const;
    // The least share of the view the plot keeps beside the peak table, in per cent.
    std::int32_t PlotFloorBeside(bool cv) const;
    // True when the peak table's least width does not fit beside the plot's least share.
    bool fb_PeakTableBelowPlot(bool cv) const;
    // A shown peak table moves below the plot, or back beside it, when its columns ask for it.
    void s_PlacePeakTable(bool cv);
    // The table beside or below the plot, at the stored split or less where the table needs it.
    void s_SplitForPeakTable(bool cv, bool below);
    bool m_placingPeakTable = false;
    // A splitter moved its panes: a split of 96 % or more counts as the peak table hidden,
    // any smaller one as shown and becomes the split to return to.
    void pic_PeakInfo_Resize(bool cv);
    void s_LoadViewOptions();

    // ---- echo tuning: chart edits, Store and the automatic thresholds ----
    void ctxKvr_ConfigViewSpectra_ObjPosChanged(std::int32_t Element, std::int16_t Point);
    void ctxKvr_ConfigViewSpectra_ObjAdded(std::int32_t Element, std::int16_t Point);
    void ctxKvr_ConfigViewSpectra_ObjDeleted(std::int32_t Element, std::int16_t Point);
    void cmd_Store_Click();
    // Writes the chart's false echo areas (all nine slots) when any slot is marked; true when
    // a write failed.
    bool s_StoreFEAs();
    // Modes of the automatic thresholds (0 surface, 1 reference, 2 interface): 0 manual,
    // 1 automatic, 255 undetermined.
    std::int32_t fl_ThreshIsInAutoMode(std::int16_t index);
    void s_GetNewAutoConfVal(std::int32_t& word, std::int16_t index, bool automatic);
    bool fb_StoreAutoConf(std::int32_t word);
    bool fb_IsThreshAutoSettingOK(std::int16_t index);
    bool fb_AreThreshAutoSettingsOK(bool& curveBitCleared);
    // The pause after the automatic-threshold word was written, and after the user's word.
    std::chrono::milliseconds m_autoConfSettle{4000}, m_autoConfPause{2000};
    QPushButton* cmd_Store = nullptr;
    // The echo peak menu: set the peak as the surface, or register it as a false echo.
    void ctxKvr_ConfigViewSpectra_RightClick(std::int32_t Element, std::int16_t Point,
                                             std::int32_t* Handled);
    void s_SetAsSurface();
    void s_RegisterAsFalseEcho();
    QMenu* mnu_Spectra = nullptr;
    QAction* Mnu_SetAsSurface = nullptr;
    QAction* Mnu_RegisterAsFalseEcho = nullptr;
    float m_snSelectedPeakDist = 0;
    std::int16_t m_iSelectedPeak = -1;

    // ---- recording, and the recorded data on the file tab ----
    void cmd_Record_Click();
    void cmd_Description_Click();
    void cmd_OpenFile_Click();
    // The gauges and data sets of the file chart's data file into the dialog's tree; the
    // failure flag is set when the file cannot be opened, converted or read.
    void s_InitialiseDeviceTreeView(frm_OpenSpectrumFromFile* dialog);
    void s_ReadDataSetFromFile(std::int32_t entry);
    void s_DeleteDataset(std::int32_t entry);
    // Empties the file view after its data set was deleted.
    void s_CloseShownDataSet();
    // The recording made here is gone from its file: the live chart's header no longer
    // describes it.
    void s_ForgetRecording();
    // False when the frame could not be read (the user was told).
    bool s_LoadFrameFromFile(std::int32_t l_Frame, bool b_NewDataSet);
    void s_PlayFromFile();
    void cmd_PlayFromFile_Click();
    void cmd_StopPlayFromFile_Click();
    void sld_FrameSelector_Change();
    void tmr_FilePlayTimer_Timer();
    void cmd_FileModeSettings_Click();
    void cmd_FileModeDescription_Click();
    void s_SetFileLegendFromElements(std::int32_t l_Elements);

    // ---- legends, layout and keyboard order ----
    // mode 0 by the current tab, 1 the configuration view, 2 the file view.
    void s_ArrangeLegend(std::int32_t mode);
    void s_ArrangeCVLegend();
    void s_ShowFileModeView();
    // The legend swatches of a chart in the colours of its elements.
    void s_SetLegendColours(hv::vesselview::CVesselViewCtrl* chart);
    // The Basic/Advanced button of the configuration legend (cv) or of the file legend.
    void cmd_BasicAdv_Click(bool cv);
    void s_SetTabOrder();
    // Each legend row's swatch is shown with its check box.
    void s_ShowSwatchesOfRows();
    void s_DrawLegendPictures(hv::vesselview::CVesselViewCtrl* chart);
    // One data set of the open file, as the tree lists it.
    struct DataSetEntry {
        std::string gauge;
        std::int32_t dataSet = 0;
        std::string tag, idString, comment;
        std::int32_t frames = 0;
        double timeStamp = 0;
    };
    std::vector<DataSetEntry> m_taDataSets;
    std::int32_t m_iDataSet = -1;
    // The frame shown; -1 before the first frame of a new play.
    std::int32_t m_lCurrentFrame = -1;
    // The family of the data set shown: "KLT", "VRN", "BSK" or "YSL".
    std::string m_cFileFamily = "KLT";
    bool m_bTreeFailed = false, m_bTreeInitialised = false;
    // The open dialog's file was chosen read-only.
    bool m_bFileReadOnly = false;
    lbl_ctlPlotHeader* lbl_ctlPlotHeaderCV;
    lbl_ctlPlotHeader* lbl_ctlPlotHeaderFile;
    QPushButton* cmd_OpenFile;
    QPushButton* cmd_PlayFromFile;
    QPushButton* cmd_StopPlayFromFile;
    QPushButton* cmd_FileModeSettings;
    QPushButton* cmd_FileModeDescription;
    QSlider* sld_FrameSelector;
    QTimer* tmr_FilePlayTimer;

    // ---- echo tuning: measure and learn, the suggested false echoes, threshold and surface ----
    void cmd_Learn_Click();
    void s_MeasureAndLearnATPCurve();
    void s_MeasureAndLearnFEA();
    void s_ResetLearnProgress();
    // The seconds a fieldbus device is given beyond the learn's own wait before its suggested
    // curve is taken: by family, and for the others by the number of waveforms it averages
    // (read: whether that register could be read).
    static std::int32_t fl_FieldbusCurveWait(const std::string& type, bool read, double waveforms);
    void s_ProcessSuggestFEAHeaderCallback(const hv::Variant& values, std::int32_t count,
                                           const hv::Variant& items, const hv::Variant& qualities);
    void s_StartSuggestFEARead();
    void s_ProcessSuggestFEACallback(const hv::Variant& values, std::int32_t count,
                                     const hv::Variant& items, const hv::Variant& qualities);
    void tmr_FeaHeader_Timer();
    void tmr_FeaGuard_Timer();
    // The suggestions (positions, classes, the count found) put on the chart and stored.
    void s_ApplySuggestedFEAs(const std::vector<MultiControlTag>& tags);
    void cmd_MinThresh_Click();
    // A command that puts a new threshold curve into use waits for a curve read under way
    // (such as one of the first reads) to end, at most m_curveReadBound, in its busy section;
    // false, reported, when it does not end.
    bool fb_WaitForCurveRead(const char* procedure, std::int32_t section);
    std::chrono::milliseconds m_curveReadBound{kReadGuardMs};
    void cmd_SurfaceSearch_Click();
    void cmd_TankIsEmpty_Click();
    void s_LayoutTuningButtons();
    QPushButton* cmd_Learn = nullptr;
    QPushButton* cmd_MinThresh = nullptr;
    QPushButton* cmd_SurfaceSearch = nullptr;
    QPushButton* cmd_TankIsEmpty = nullptr;
    QTimer* tmr_FeaHeader = nullptr;
    // Bounds the false echo search from its command to the suggested areas: a device that
    // keeps searching, or stops answering, ends the run with a failure after it.
    QTimer* tmr_FeaGuard = nullptr;
    static constexpr std::chrono::minutes kSuggestFEABound{3};
    // The search's status reads without an answer are read again for this long after the
    // last answer (kDeviceAnswerTimeout, set at build) before the search fails.
    std::chrono::steady_clock::time_point m_feaLastAnswer;
    std::chrono::milliseconds m_feaSilenceBound{0};
    std::chrono::milliseconds m_suggestFEABound{kSuggestFEABound};
    // The device's working time after a suggested curve and a minimum threshold, and the
    // pause after a surface command.
    std::chrono::milliseconds m_learnSettle{5000}, m_minThreshSettle{2000}, m_surfacePause{1000};
    bool m_bTankIsEmpty = false;
    float m_snDistToSurface = 0;
    bool m_bSuggFEARun = false;

    // The range dialog of a Read (the plot dialogs' Frm_Spectra): true when confirmed, with
    // whether the whole set is read and the range. Without one the Read button does nothing.
    std::function<bool(bool& updateAll, float& start, float& end)> GetReadSpectrumParams;

    // ---- controls (names as the window's) ----
    QTabWidget* tab_SpectraCurves;
    hv::vesselview::CVesselViewCtrl* ctxKvr_ConfigViewSpectra = nullptr;
    hv::vesselview::CVesselViewCtrl* ctxKvr_FileSpectra = nullptr;
    hv::splitbar::Splitter* splitter_CVMode;
    hv::splitbar::Splitter* splitter_FileMode;
    QWidget* pic_CVPlot;
    QWidget* pic_CVPeakInfo;
    QWidget* pic_FilePlot;
    QWidget* pic_FilePeakInfo;
    grd_ctlPeakInfo* grd_CVPeakInfo;
    grd_ctlPeakInfo* grd_FilePeakInfo;
    QPushButton* cmd_Read;
    QPushButton* cmd_PlayOnline;
    QPushButton* cmd_Record;
    QPushButton* cmd_Description;
    QPushButton* cmd_StopRead;
    QPushButton* cmd_Close;
    QPushButton* cmd_Help;
    QProgressBar* pg_ReadCurve;
    QStatusBar* sta_SpecraCurves;
    QLabel* sta_Pane1;
    QLabel* sta_Pane2;
    QLabel* shp_CVModeATPCurve;
    // The view options: configuration view and file view, in the order of EchoViewFlag, then
    // the echo-peak table option.
    std::array<QCheckBox*, 14> chk_CVMode{};
    std::array<QCheckBox*, 14> chk_FileMode{};
    QCheckBox* chk_CVModeEchoPeakTable;
    QCheckBox* chk_FileModeEchoPeakTable;
    QCheckBox* chk_CVModeEchoCurve() const { return chk_CVMode[0]; }
    QCheckBox* chk_CVModeATPCurve() const { return chk_CVMode[4]; }

    QTimer* tmr_TaskHandler;
    QTimer* tmr_Callback;
    QTimer* tmr_ServerLook;
    std::optional<ServerWatch> m_guardServer;  // the server of the guarded read
    QTimer* tmr_ProgressBarTimer;
    QTimer* tmr_PlayTimer;
    QTimer* tmr_MasterRecordTimer;

    // ---- window state ----
    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::string m_cType;  // the device type in lower case
    bool m_bNoDevice = true;
    bool m_bLoadComplete = false;
    std::int32_t m_iFirstReadsLeft = 0;
    bool m_bReadRunning = true;
    bool m_bFirstRead = true;
    bool m_bConfigParamsRead = false;
    // Whether the read of the configuration under way takes the threshold curve after it:
    // decided once as it starts, so that its count, its progress and its start agree.
    bool m_bSequenceATPCurve = false;
    bool m_bSpectrumReadBusy = false, m_bATPReadBusy = false;
    bool m_bInCallback = false, m_bTaskPending = false;
    std::vector<std::int32_t> m_laTasks{0};
    std::int32_t m_lPlayCount = 1, m_lFilePlayFrame = 1, m_lRecordFrame = 1;
    static constexpr std::int16_t m_iEchoCount = 5, m_iFEACount = 9, m_iSuggFEACount = 10,
                                  m_iATPPointCount = 10, m_iEchoRegCount = 9;
    float m_snOffsetDist = 0;
    std::string m_cPlotFilePath, m_cFileModePath, m_cPlotFileName, m_cFileModeFileName;
    std::string m_cMsgReadEchoCurveFail, m_cMsgReadNonSyncEchoFail, m_cMsgReadSyncEchoFail,
        m_cMsgReadATPCurveFail, m_cMsgReadConfigFail, m_cMsgSuggestFEAFail;
    std::int32_t m_lMeasMode = 0;
    std::int16_t m_iMaxTrailLength = 100;
    bool m_bAdvStateCVMode = false, m_bAdvStateFileMode = false;
    std::int32_t m_lCVSplitter = 100, m_lFileSplitter = 100;
    bool m_bShowProgress = false;
    bool m_bPlayOnline = false;
    double m_dUsedTCL = -1.0;
    std::int32_t m_lErr = 0;
    std::string m_cErr;
    std::array<SmartControlGroup, 6> m_taGroups;

    // Register records prepared at load.
    MultiControlTag m_tAmplThresh, m_tHoldOffDist, m_tUsedHoldOffDist, m_tTankHeight,
        m_tBottomOffsetDist, m_tOffsetDist, m_tInterfaceThresh, m_tUsedInterfaceThresh,
        m_tReferenceThresh, m_tUsedReferenceThresh, m_tProbeLength, m_tUpperProductDC,
        m_tAutoConfMeasFunc, m_tMinHoldOffDist, m_tNoOfFalseEchoes, m_tSurfaceDistance, m_tATPLen,
        m_tSurfaceAmplitude, m_tAutoConfigStatus, m_tFENumFound;
    // The register arrays of the read groups.
    std::vector<MultiControlTag> m_taATPAmpl, m_taATPDist, m_taFEADist, m_taFEAWidth,
        m_taSuggFEAPos, m_taSuggFEACls;
    std::vector<MultiControlTag> m_taEchoDist, m_taEchoAmpl, m_taEchoLevelRate, m_taEchoClass,
        m_taEchoMatch, m_taEchoUpdateRel;
    // For each peak of the chart, the index of the device's echo it shows (the chart leaves out
    // echoes without a distance or an amplitude); npos for a measured value alone.
    std::vector<std::size_t> m_vPeakEcho;
    std::vector<MultiControlTag> m_taSyncEchoDist, m_taSyncEchoAmpl, m_taSyncEchoLevelRate,
        m_taSyncEchoClass, m_taSyncEchoMatch, m_taSyncEchoUpdateRel;
    MultiControlTag m_tEchoUllage, m_tEchoInterfaceDist, m_tSyncUllage, m_tSyncInterfaceDist;
    bool m_bEchoGroupBuilt = false, m_bSyncEchoGroupBuilt = false, m_bSuggFEAGroupBuilt = false;

    // Reads.
    float m_snStartUllage = 0, m_snEndUllage = 0;
    float m_snLastStartUllage = -1000, m_snLastEndUllage = -1000;
    std::int32_t m_lReadMode = 3;
    bool m_bReadSync = false;
    bool m_bFirstReadSequence = false;
    std::int32_t m_iReadsToFinish = 0;
    bool m_bEchoCurveRead = false, m_bEchoCurveOK = false;
    std::int32_t m_iSpectraEvents = 0;
    bool m_bFramePending = false, m_bRecordToFile = false;
    bool m_bEchoCurveNew = false, m_bPeaksNew = false;
    QDateTime m_vRecordStart;
    std::int32_t m_lCallbackType = 4;
    std::int32_t m_iReadFailMask = 0;
    // Pane 2 holds the outcome of a command the user gave: a read that succeeds leaves it.
    bool m_bPane2Notice = false;
    bool m_bATPCurveRead = false, m_bATPCurveChanged = false, m_bSuggFEABusy = false;
    bool m_bThreshEdited = false;
    std::int32_t m_iATPEvents = 0;
    std::int32_t m_lMLState = 0;
    std::vector<float> m_snaATPCurve;

    // Recording (started by the recorder).
    bool m_bRecordMovie = false, m_bFrameComplete = false, m_bRecordMaxRate = false,
         m_bArchiveFramesDone = false;
    std::int32_t m_lRecordDataSet = 0, m_lRecordRate = 0, m_lRecordWait = 0;
    std::int32_t m_iMasterRecordMinutes = 0;
    // A recording whose frames keep failing stops after this many in a row and says why.
    static constexpr std::int32_t kFramesFailedBeforeStop = 5;
    std::int32_t m_iFramesFailedInARow = 0;
    void s_StopFailedRecording();
    std::string m_cRecordDescription;
    // CreateDataSet's status; the data set's number in m_lRecordDataSet.
    std::int32_t fl_CreateRecordDataSet(const std::string& tag);
    std::string RecordGaugeName() const;

    // Peaks.
    bool m_bPeaksRead = false, m_bSyncPeaksRead = false, m_bPeaksOK = false, m_bSyncPeaksOK = false;
    float m_snPeakDistMax = 0, m_snPeakDistMin = 0;

    // Configuration parameters.
    float m_snScaleMaxDist = 0, m_snATPEndDist = 0;
    bool m_bFEAUpdating = false;

    // Status bar and progress.
    std::int32_t m_iProgress = 0, m_iProgressTicks = 0;
    std::vector<std::string> m_caStatusElements;
    std::string m_cStatusText;
    std::array<std::string, 8> m_cStatusPane{};  // 1 to 7 used
    int m_iCurrentTab = -1;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The window's controls, built from the tables of echowindow.cpp in these steps.
    void BuildControls();
    void BuildTabs(QVBoxLayout* top);
    void BuildChartViews();
    QWidget* BuildLegend(bool cv);
    void BuildButtons(QBoxLayout* fileRow, QVBoxLayout* fileLegend, QHBoxLayout* bottom);
    void BuildFrameSelector(QBoxLayout* fileRow);
    void BuildStatusBar(QVBoxLayout* top);
    void BuildTimers();
    // The steps of Form_Load.
    void AttachDevice();
    void FitFirstOpen();
    void GrowToShowLegend();
    void GrowTo(QSize hint);
    void NameDataFile();
    void PrepareReadGroups();
    void HideFamilyOptions(bool archive);
    void InitCharts();
    void LoadTexts();
    void LoadLegendStates();
    void SelectStartTab(bool loadingMode);
    void StartFirstReads();
    void BuildTuning();
    void BuildLearn();
    void AdvanceProgress(std::int32_t by);
    void s_AreasEditableAgain();
    // Ends a false echo search that failed: controls back, the failure in the status bar.
    void EndSuggestion(std::int32_t number, const std::string& text);
    void SurfaceCommand(bool search);
    void MarkEdit();
    void MarkFEA(std::int16_t point);
    void s_ApplyWidthRule();
    void ConnectDevice();
    void Form_Unload();
    // A frame of data-set list entry `entry`; a new data set becomes the one shown.
    bool s_LoadFrameFromFile(std::int32_t F, bool N, std::int32_t entry);
    void Report(const std::exception& e, const char* procedure, bool silent);
    std::string Text(const std::string& key) const;
    bool Online() const;
    bool IsFamily(const char* a, const char* b) const { return m_cType == a || m_cType == b; }
    // A check box counts as set in every state but unchecked.
    static bool IsSet(const QCheckBox* box);
    // The support check of a record without maximum versions.
    void CheckSupport(MultiControlTag& t, const char* types, const char* minVersions) const;
    void PrepareRecord(MultiControlTag& t, const std::string& tag, const char* types,
                       const char* minVersions, std::int32_t kind);
    // The per-record step of the builders; false when the support check failed (reported).
    bool BuildRecord(MultiControlTag& t, const std::string& tag, const char* types,
                     const char* minVersions, std::int32_t kind);
    void BuildEchoSingles(MultiControlTag& ullage, MultiControlTag& interface, bool sync);
    void CreateGroup(int index, const std::vector<MultiControlTag>& tags);
    // The peak read's common completion; sync for group 1.
    void ProcessPeaks(bool sync, const hv::Variant& values, std::int32_t count,
                      const hv::Variant& items, const hv::Variant& qualities);
    void UpdateGroup(int index, const hv::Variant& values, std::int32_t count,
                     const hv::Variant& items, const hv::Variant& qualities);
    void FirstReadDone();
    void SequenceReadDone();
    void FrameDone();

    std::vector<QMetaObject::Connection> m_deviceEvents;
    int m_unitsHandler = -1;
    bool m_counted = false;
    bool m_unloaded = false;
    bool m_inTaskRun = false;
};

}  // namespace gdx::echo

#pragma GCC visibility pop
