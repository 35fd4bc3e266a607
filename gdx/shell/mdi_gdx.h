// Mdi_GDX, gdx's main window: the pages in an MDI area, the menus and five toolbars over one
// action per command, the three dock panes, the status bar with its five panels and the live
// device status, the busy test and progress display, and the close request and unload. It
// installs the context's shell services when it is made. UI thread only.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdx/shell/devicefiles.h"
#include "gdx/shell/infowindow.h"
#include "gdx/shell/stateoptions.h"
#include "platform/com/comptr.h"

class QDockWidget;
class QLabel;
class QMdiArea;
class QToolBar;

// Hidden like the device model's types it holds.
#pragma GCC visibility push(hidden)

namespace gdx {

class cls_VIDevice;
class Frm_DeviceExplorer;
class frm_ProgressBarTimebased;
class Frm_ProgressBar;
class Frm_GDXSplash;
class MainCloseFilter;

// The main window's read groups: one id serves as transaction, cancel and group id.
inline constexpr std::int32_t kGroupMDI1 = 1100;
inline constexpr std::int32_t kGroupMDI2 = 1101;
inline constexpr std::int32_t kGroupRestart = 1102;
// The smallest size the main window keeps, in twips.
inline constexpr std::int32_t kMinMainTwips = 4000;
// The smallest place the main window comes back at, in twips: in a smaller one the child
// windows' buttons lie outside the main area (the size of a window the toolkit never sized).
inline constexpr std::int32_t kSmallestMainPlaceWidthTwips = 12000;
inline constexpr std::int32_t kSmallestMainPlaceHeightTwips = 9000;

class Mdi_GDX : public QMainWindow {
    Q_OBJECT
public:
    explicit Mdi_GDX(QWidget* parent = nullptr);
    ~Mdi_GDX() override;

    // The splash window that the load writes its progress lines on (may be null).
    void SetSplash(Frm_GDXSplash* splash) { m_splash = splash; }
    // MDIForm_Load: dock layout, window place, start-up of the session, caption and menus.
    void MDIForm_Load();
    // Shows the loaded window: filling the screen when no place of it is stored yet.
    void ShowAtStart();
    // Starts the servers, loads the device list, menus, toolbars and panes; a failure is
    // logged and thrown on (GdxError).
    void gs_InitializeApplication();

    // The one way to run a command, whoever starts it: nothing happens while the program is
    // busy or the command is disabled.
    void MenuCommand(const QString& name);
    QAction* Action(const QString& name) const;
    QToolBar* Toolbar(const QString& name) const;
    QDockWidget* Pane(const QString& name) const;
    QLabel* Panel(int i) const { return m_panels[static_cast<std::size_t>(i - 1)]; }
    QMdiArea* MdiArea() const { return m_mdi; }
    InfoRing& Info() { return m_info; }
    Frm_InfoWindow* InfoWindow() const { return m_infoWindow; }
    Frm_DeviceExplorer* DeviceExplorer() const { return m_explorer; }

    void gs_InitializeMenus();
    void gs_InitializeToolbars();
    void gs_UpdateMainCaption();
    void gs_CustomizeDeviceStateOptions();
    void gs_AddInfoText(const std::string& text);

    // Live values of the active device in status-bar panel 5.
    void s_PresentingLiveValues();
    void s_RemoveLiveValGrp();
    void o_ActiveDevEvents_Callback(const hv::Variant& va_Values, std::int32_t l_TransID,
                                    std::int32_t l_GroupID, std::int32_t l_Count,
                                    const hv::Variant& l_ItemIndex, const hv::Variant& l_Quality);
    void tmr_LiveVal_Timer();
    void tmr_StatusBarWarning_Timer();
    void sta_StatusBar_PanelClick(int panel);
    int WarningCount() const { return static_cast<int>(m_warnings.size()); }

    // Busy test, progress display and active-device checks.
    bool gfb_IsSystemBusy();
    // The busy test of a command the user started (a menu command's name, or the caption of
    // another window's command): true while busy, after a box that says why it does not start.
    bool BusyRefuses(const QString& command);
    void gs_ProgressBarShow(std::int32_t l_DelaySeconds, const std::string& c_Operation);
    void gs_ProgressBarHide();
    bool ProgressBarShown() const { return m_progressShown; }
    void EnableControls(bool b_Enable);
    bool fb_CheckActiveDevice(bool online);
    // Why a command that the device's state disables cannot run, in a box: no device, the
    // device is offline, or its family lacks the function.
    void ExplainDisabledCommand(const QString& name);
    // The same reason in words, empty for a command that is on or is off for a reason of its
    // own (a pane shows it as the tip of its disabled button).
    QString DisabledReason(const QString& name);
    // A command's menu caption without its access key and dots.
    QString CommandCaption(const QString& name);
    void s_ShowWriteProtectMsg(cls_VIDevice& device);
    bool s_ReadDeviceStatus();

    // The Window menu's list of the open child windows: a window is listed while it lives,
    // under its caption, the active one checked. Entries follow the windows themselves, so two
    // windows with one caption keep their own entries.
    void s_SetWindowStatus(QWidget* frm_Form, bool b_Status);
    void s_SetAsActive(QWidget* frm_Form);
    void s_ChangeFormCaptions(const std::string& c_NewDeviceName);
    int WindowCount() const { return static_cast<int>(m_windowForms.size()); }
    // Item i of the list (item 0 is the menu's own placeholder).
    QAction* OpenWinItem(int i) const;
    void Mnu_OpenWin_Click(int index);

    // Device service and service-mode commands of the Tools and Service menus.
    void Mnu_LockDevice_Click();
    void Mnu_LockFactoryArea_Click();
    void Mnu_RestartDevice_Click();
    void Mnu_SurfaceSearch_Click();
    void Mnu_FactorySettings_Click();
    void Mnu_ChangePassword_Click();
    void Mnu_ExitServiceMode_Click();
    // Reads the active device's status once through "MDI1" and sets its lock flags; 0 or the
    // error number (kErrCommunicationFailure when no answer comes within kDeviceAnswerTimeout).
    std::int32_t gfl_CheckDeviceLockAndOptions();
    // The diagnostics check after a connect with status messages, run when it is due.
    void ShowDiagnosticsCheck();
    // The guided set-up step list of the active device: opened, or brought to the front.
    void Mnu_GuidedSetup_Click();
    QWidget* GuidedSetup() const { return m_guidedSetup; }
    // The service-mode register tables, one of each, brought to the front when open.
    void Mnu_ViewInputRegisters_Click();
    void Mnu_ViewHoldingRegisters_Click();
    QWidget* RegisterTable(bool input) const { return input ? m_inputTable : m_holdingTable; }
    // The configuration pages of the active device, one of each, brought to the front when open.
    void Mnu_General_Click();
    QWidget* GeneralPage() const { return m_generalPage; }
    // ---- the advanced echo page and the generic device command window ----
    void Mnu_Advanced_Click();
    void Mnu_GenericCommand_Click();
    QWidget* AdvancedPage() const { return m_advancedPage; }
    QWidget* GenericCommandWindow() const { return m_genericCommand; }
    // The device-specific configuration window of the guided start-up steps.
    void ShowDevSpecificConfig();
    QWidget* DevSpecificConfig() const { return m_devSpecific; }
    // ---- the echo-curve window ----
    // "Open Spectra Plot" (the view/record tab) and "Calibration" (the configuration tab, on
    // line only) open the one echo-curve window, or bring it to the front.
    void Mnu_OpenSpectra_Click();
    void Mnu_Calibration_Click();
    QWidget* SpectraCurves() const { return m_spectraCurves; }
    bool b_FormSpectraLoadingMode = false;
    // ---- the tank page and the dielectric-constant chart ----
    // The tank page of the active device's family, brought to the front when open; the chart
    // for viewing only, kept loaded from its first opening.
    void Mnu_Tank_Click();
    void Mnu_ViewDCChart_Click();
    // The level verification of a KLT or VRN gauge (verifycommands.cpp).
    void Mnu_VerifyLevel_Click();
    QWidget* TankPage() const { return m_tankPage; }
    QWidget* DCChart() const { return m_dcChart; }
    QPointer<QWidget> m_tankPage;
    QPointer<QDialog> m_dcChart;
    // ---- the device display, the simulation mode and the guided-wave tank page
    // (guidedcommands.cpp, windows of gdx/pages/guided) ----
    void Mnu_TankDisplay_Click();
    void Mnu_SimulationMode_Click();
    // Opens the device display, or brings it to the front (also for the simulation dialog).
    void ShowTankDisplay();
    QWidget* TankDisplay() const { return m_tankDisplay; }
    QWidget* SimulationDialog() const { return m_simulationMode; }
    // Opens the guided-wave tank page of the active device, or brings it to the front.
    void ShowTankGuided();
    QWidget* TankGuided() const { return m_tankGuided; }
    QPointer<QWidget> m_tankDisplay, m_simulationMode, m_tankGuided;
    // ---- the configuration wizard ----
    // Runs the wizard of the active device modally; it deletes itself when it closes.
    void Mnu_ConfigWizard_Click();
    QWidget* Wizard() const { return m_wizard; }
    // ---- the guided-wave pages (guidedadvcommands.cpp) ----
    // The advanced page of a guided-wave ("VRN") device, for the Advanced command; and the
    // expert settings page of service mode. Each opens once and is brought to the front.
    void ShowAdvancedGuided();
    void Mnu_ExpertSetup_Click();
    QWidget* AdvancedGuidedPage() const { return m_advancedGuided; }
    QWidget* ExpertSetupPage() const { return m_expertSetup; }
    QPointer<QWidget> m_advancedGuided, m_expertSetup;
    // ---- the output page and the device program upload ----
    // The output page, one at a time, brought to the front when open; refused on a fieldbus
    // device of the families that have no output page there.
    void Mnu_Output_Click();
    QWidget* OutputPage() const { return m_outputPage; }
    // The device program upload, modal.
    void Mnu_UploadCRYFile_Click();
    // ---- the communication log window ----
    // Opens the window, or closes it when the menu item opened it; the session's log lines go
    // to it while it is open.
    void Mnu_CommLog_Click();
    QWidget* CommLog() const { return m_commLog; }
    void Mnu_LogDeviceRegisters_Click();
    QWidget* RegisterLog() const { return m_regLog; }
    // The General toolbar's clipboard commands on the focused control.
    void Tb_General_Copy();
    void Tb_General_Cut();
    void Tb_General_Paste();

    // The close request: true when the close is refused.
    bool MDIForm_QueryUnload();
    // Why the window may not close now (the operation that runs and what the user can do),
    // empty when nothing keeps it open.
    QString CloseRefusal() const;
    // Tells the user in a box why the window stays open, once per request.
    void AnswerRefusedClose();
    void MDIForm_Unload();
    // The dock layout under the user's DockState key.
    void SaveDockStates();
    void LoadDockStates();
    void FirstStartDockSizes();

    // ---- the device file commands on the active device: backup, configuration upload and
    // the timed archive (devicefiles.cpp); each reports its failures itself ----
    void Mnu_BackupConfig_Click();
    void Mnu_UploadConfig_Click();
    void Mnu_ArchiveDevice_Click();
    CommonDialog Dlg_GDXMDI;
    // The backup file the configuration report reads.
    std::string c_BackUpCfgReport;
    // The configuration report on c_BackUpCfgReport after a backup, where one is built.
    std::function<void()> ShowConfigReport;
    // The archive's echo-curve movie (false when the device's communication failed); it comes
    // with the echo-curve window. Without one the archive holds no curve file.
    std::function<bool(const std::string& base, const std::string& folder)> StartRecordArchiveMovie;
    // The progress window of a running backup, upload or archive, else null.
    Frm_ProgressBar* OperationProgress() const;

    // Public flags of the main window.
    bool b_DeviceToolbarOn = false, b_GeneralToolbarOn = false, b_ViewToolbarOn = false,
         b_ConfigToolbarOn = false, b_ServiceToolbarOn = false, b_DisableAllTools = false;
    bool b_ArchiveInProgress = false, b_ConfigReportOpen = false, b_GuidedSetupOpened = false;
    bool gb_CommLogOpen = false;
    // The fieldbus server's process name, ended at unload when it runs as this user.
    std::string FieldbusServerName = "fieldgate";

signals:
    // The diagnostics check is due: the live-value tick found the first warnings of a connect.
    void DiagnosticsCheckDue();
    // The main window has unloaded: the program ends.
    void Unloaded();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildMenus();
    void BuildToolbars();
    void BuildPanes();
    void BuildStatusBar();
    void InstallShell();
    void Splash(const std::string& line);
    void CloseSplash();
    void SetPanel(int i, const QString& text, const QString& tip, const QString& picture);
    void SetPanelPicture(int i, const QString& picture);
    void RunCommand(const QString& name);
    // The active device's state as the enabling table reads it.
    DeviceStateInputs ActiveStateInputs();
    // Runs a View, Tools, Service or General toolbar command; false for any other name.
    bool RunServiceCommand(const QString& name);
    // The pane and toolbar toggles of the View menu.
    void TogglePane(const QString& item);
    void ToggleToolbar(const QString& item);
    // Says that the command's window is not part of this build.
    void DecodeStatusWord(cls_VIDevice& dev);
    // The lock flags of the device from its status word.
    void ApplyLockBits(cls_VIDevice& dev, std::int32_t word);
    void ConnectDeviceEvents(const std::shared_ptr<cls_VIDevice>& dev);
    void ShowLiveValuesPanel();
    // The Device menu's commands on the device list and the active device (devicecommands.cpp):
    // true when the name is one of them.
    bool RunDeviceCommand(const QString& name);
    void Mnu_ConnectDevice_Click();
    void Mnu_DisconnectDevice_Click();
    void Mnu_RemoveDevice_Click();
    void Mnu_CurrentDevice_Click();
    void Mnu_RenameDevice_Click();
    void Mnu_NewDevice_Click();
    // ---- the connection through a gauge's sensor bus (sensorbuscommand.cpp) ----
    void Mnu_SensorBus_Click();

    QMdiArea* m_mdi = nullptr;
    std::map<QString, QAction*> m_actions;
    std::map<QString, QToolBar*> m_toolbars;
    std::map<QString, QDockWidget*> m_panes;
    std::vector<QLabel*> m_panels;
    Frm_DeviceExplorer* m_explorer = nullptr;
    InfoRing m_info;
    Frm_InfoWindow* m_infoWindow = nullptr;
    Frm_GDXSplash* m_splash = nullptr;

    // Live values.
    QTimer tmr_LiveVal, tmr_StatusBarWarning;
    bool m_mdi2Created = false;
    bool m_placed = false;  // a place of the window was stored by an earlier close
    double m_statusValue = 0;
    bool m_statusFailed = false, m_statusNotAvailable = false;
    std::int32_t m_statusWord = 0;
    std::vector<std::string> m_warnings;
    int m_shownWarning = 0;
    bool m_blink = false;
    bool m_optionsDelivered = false;
    QMetaObject::Connection m_deviceEvents;
    std::weak_ptr<cls_VIDevice> m_eventsDevice;

    // Restart read.
    bool m_restartDelivered = false;
    std::int32_t m_restartQuality = 192;
    std::int32_t m_restartStatusWord = 0;

    // Progress display.
    std::unique_ptr<frm_ProgressBarTimebased> m_progress;
    QPointer<QWidget> m_disabledDialog;
    bool m_dialogDisabled = false;
    bool m_progressShown = false;
    std::string m_progressOperation;  // what the shown progress display is for
    // The window manager's close while a modal window is up (closerequest.cpp).
    std::unique_ptr<MainCloseFilter> m_closeFilter;
    bool m_answeringClose = false;

    // The device file commands' progress window, following Ctx().Frm_ProgressBar.
    void InstallProgressWindow();
    void FollowProgressBar();
    // The active device when the command may run on it (each check answered as the commands
    // do), else null.
    std::shared_ptr<cls_VIDevice> fo_FileCommandDevice(const char* item);
    QPointer<Frm_ProgressBar> m_operationBar;

    bool m_unloaded = false;
    // The one guided set-up step list while it is open.
    QPointer<QWidget> m_guidedSetup;
    QPointer<QWidget> m_inputTable, m_holdingTable;
    // The configuration pages.
    QPointer<QWidget> m_generalPage;
    // The advanced echo page and the generic device command window.
    QPointer<QWidget> m_advancedPage, m_genericCommand, m_devSpecific;
    // The echo-curve window.
    QPointer<QWidget> m_spectraCurves;
    void OpenSpectraCurves(bool loadingMode, const char* procedure);
    // The archive's echo movie in an echo-curve window of its own, unloaded afterwards.
    bool RecordArchiveMovie(const std::string& base, const std::string& folder);
    QPointer<QWidget> m_wizard;  // the configuration wizard while it is open
    QPointer<QWidget> m_outputPage;
    // The communication log window while it is open.
    QPointer<QWidget> m_commLog, m_regLog;
    void InstallCommLog();
    // The listed child windows; entry i belongs to item i of the Window menu's list.
    std::vector<QWidget*> m_windowForms;   // each leaves the list when it is destroyed
    std::vector<QAction*> m_openWinItems;  // items from 1; item 0 is Action("Mnu_OpenWin")
    QString ListCaption(QWidget* form) const;
    // Shows the child window in `slot`, made first by `make` when none is open.
    void ShowChildWindow(QPointer<QWidget>& slot, const std::function<QWidget*()>& make);

    // The windows of gdx/reports: diagnostics, configuration report, device properties.
    bool RunReportCommand(const QString& name);
    void Mnu_Diagnostics_Click();
    void Mnu_DeviceProperties_Click();
    QPointer<QWidget> m_diagnostics, m_deviceProperties;
    // The configuration report: from its menu command (asks for a backup file) and, through
    // ShowConfigReport, after a backup.
    void Mnu_ConfigReport_Click();
    void s_ShowConfigReport();
    QPointer<QWidget> m_configReport;
};

}  // namespace gdx

#pragma GCC visibility pop
