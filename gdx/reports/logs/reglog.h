// frm_Log: the register log window. The user picks a register set, a log file and an update
// rate and starts a log that the device object's communication client samples and writes on its
// own thread; the window polls the latest sample and draws one register as a trend. A log
// outlives the window: a window opened later re-attaches to it. One instance, UI thread only.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::logs {

class frm_LogTrend;

// The register set as the selection dialog and the log windows share it; it keeps its values
// after the window is closed, so that a window re-attaching to a log knows what it logs.
struct RegisterLogSet {
    std::vector<std::string> ca_LogRegNames, ca_LogRegUnits;
    std::int32_t l_LogRegisterSet = 0;  // 0 standard, 1 service, 2 custom
    std::int16_t i_LogUpdateRate = 1;
};
RegisterLogSet& gs_LogSet();

// The text of a register set number in txt_RegisterSet.
std::string fc_RegisterSetText(std::int32_t set);
// The log file name as shown: a name whose file part ends in ".log" (any case) stays; any other
// extension of the file part is replaced by ".log", and a name without one gets ".log".
std::string fc_LogFileName(const std::string& name);
// The base path handed to the device: the name without the extension of its file part; a "."
// in a folder name is never taken for one.
std::string fc_LogBasePath(const std::string& name);

class frm_Log : public QWidget {
    Q_OBJECT
public:
    explicit frm_Log(QWidget* parent = nullptr);
    ~frm_Log() override;

    // Waiting for the first sample of a start: the poll looks this often, and gives the log up
    // when no usable sample came within the update rate plus this bound.
    static constexpr int kFirstPollMs = 200;
    static constexpr int kFirstSampleBoundMs = 30000;
    // A re-attached window polls every second and gives up after this many unusable reads in a
    // row.
    static constexpr int kReattachPollMs = 1000;
    static constexpr int kReattachEmptyReads = 30;

    void cmd_StartLog_Click();
    void cmd_StopLog_Click();
    void cmd_SelectLogFile_Click();
    void cmd_SelectRegisters_Click();
    void s_Register_Click(int index);
    // The output unit of a unit type (0 to 5) as it was at load or at the last start; 0 for
    // any other type.
    std::int32_t s_GetPreviousUnits(std::int32_t en_UnitType) const;
    void txt_Update_Change();
    void UpdUpdateRate_UpClick();
    void UpdUpdateRate_DownClick();
    // The register set chosen in the selection dialog.
    void s_SetRegisterSetText(const std::string& text);

    // What the tests and the main window read.
    QPushButton *cmd_StartLog, *cmd_StopLog, *cmd_Help, *cmd_Cancel;
    // Shown while the log cannot write its samples (a full disk); hidden when it writes again.
    QLabel* lbl_WriteFailed = nullptr;
    void s_ShowWriteState(bool failed);
    QPushButton *cmd_SelectLogFile, *cmd_SelectRegisters;
    QLineEdit *txt_FileName, *txt_RegisterSet, *txt_Update;
    QToolButton *UpdUpdateRate_Up, *UpdUpdateRate_Down;
    frm_LogTrend* fm_Trend;
    QMenu* mnu_SelectLogRegister;
    std::vector<QAction*> Mnu_Register;
    QTimer tmr_UpDRate, tmr_MasterTimer;
    std::shared_ptr<cls_VIDevice> LogDevice() const { return o_LogDevice; }
    std::int32_t ShownRegister() const { return i_ShownRegister; }
    std::int32_t LastSampleNumber() const { return l_SampleNumber; }
    bool WaitingForFirstSample() const { return b_FirstSample; }

signals:
    // The log's state changed (started, first sample, stopped): the main window follows it.
    void LogStateChanged();

private:
    void Form_Load();
    void s_Unload();
    void s_FreshSetUp();
    bool s_ReAttach(const std::shared_ptr<cls_VIDevice>& device);
    void s_FillRegisterMenu();
    void s_ClearRegisterMenu();
    void s_BackToIdle();
    void s_StartFailed(std::int32_t number);
    void s_UnitSetUp();
    std::vector<std::string> fca_Convert(const std::vector<std::string>& raw) const;
    void s_ArmTimers();
    void s_SetTraceCaption();
    void tmr_UpDRate_Timer();
    void tmr_MasterTimer_Timer();
    void s_FirstPoll();
    void s_Poll();
    bool fb_DrawSample(const std::vector<std::string>& values, bool first);
    std::string fc_DeviceText(const std::string& key) const;
    void s_AxesStartOver();

    std::shared_ptr<cls_VIDevice> o_LogDevice;
    std::vector<QMetaObject::Connection> m_events;
    std::string v_LogFileName, c_SampleNumber, c_SampleLine, c_DisplayUnitText;
    std::vector<std::string> ca_SampleValues, ca_PrevSampleValues;
    std::vector<double> da_RegisterValues;
    std::int32_t l_UpdateRate = 1;
    std::int32_t i_ShownRegister = 0;
    std::int32_t l_SampleNumber = 1;
    std::int32_t l_FirstShownSample = 1;
    std::int32_t i_EmptySampleCount = 0;
    std::int32_t i_StartCount = 0;
    std::int32_t i_MinutesLeft = 0;
    std::int32_t l_UnitType = 0, l_DeviceUnit = 0, l_DisplayUnit = 0;
    double v_UnitFactor = 1, d_UnitOffset = 0;
    std::int32_t l_Result = 0;
    bool b_FirstSample = false;
    bool b_FileDialogCancelled = false;
    bool b_RateStepping = false;
    bool b_Reattached = false;
    bool m_unloaded = false;
    std::int64_t m_firstPollDeadline = 0;  // ms since epoch of the steady clock
    std::int32_t l_PrevUnits[6] = {};
};

}  // namespace gdx::logs

#pragma GCC visibility pop
