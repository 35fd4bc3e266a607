// frm_AdvancedGuided: the advanced page of the guided-wave family (VRN) on the page frame:
// echo thresholds with their automatic modes, near-zone trim, probe end projection (an older
// and a newer variant), vapour compensation, signal-quality alerts, high-level supervision
// with its test mode, and echo tracking. Eight tabs, read groups "frm_AdvancedGuided0" to
// "frm_AdvancedGuided70" (ids 2700-2707), and two one-tag status groups "VC2" (3201) and
// "HLSTest1" (3204) that the service commands poll. UI thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <chrono>
#include <vector>

#include "gdx/pages/devicepage.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXComboBox;
class ctx_GDXCheckBox;
class ctx_GDXLabel;
}  // namespace hv::widgetpack

namespace gdx::pages {

class Frm_AdvancedGuided : public DevicePage {
    Q_OBJECT
public:
    // Groups beyond the eight tab groups (index = tab).
    static constexpr int kCommandStatusGroup = 8;
    static constexpr int kTestStatusGroup = 9;
    // How long a vapour-compensation calibration may report itself running before it counts
    // as failed (-122). One status read waits at most kDeviceAnswerTimeout.
    static constexpr std::chrono::minutes kCalibrationBound{15};

    explicit Frm_AdvancedGuided(QWidget* parent = nullptr);
    ~Frm_AdvancedGuided() override;

    // ---- dependent controls ----
    // The pairs of one row; b_SetBack when the user set its box back to the device's value.
    void s_ManageControlledCtls(int l_Tab, int l_Index, bool b_CopyUsedValue,
                                bool b_SetBack = false);
    void ctx_chkLevelSupervision_OutputValueChange();
    void ctx_chkPEPActivateHREG_OutputValueChange();
    void ctx_chkPEPUse_OutputValueChange();
    void ctx_chkSQM_OutputValueChange();
    void ctx_chkSQMAlert_OutputValueChange();
    void ctx_chkSQMSignoise_OutputValueChange();
    void o_ActiveDevEvents_HartRevChanged(std::int32_t l_HartRevision);
    void o_AppSettingsEvent_OutputUnitsChange();
    // The difference of the actual and the calibrated reflector distance in the display unit.
    static QString DistanceDifference(double actual, double calibrated, std::int32_t lengthUnit);

    // ---- service commands ----
    void cmd_CalibrateLevelSupervision_Click();
    void cmd_PEPGetDC_Click();
    void cmd_PEPSetup_Click();
    void cmd_ChangeMaxVaporDC_Click();
    void cmd_TestMode_Click();
    void cmd_CalibrateVC_Click();
    void cmd_ResetDCEstimation_Click();
    void cmd_TrimNearZone_Click();
    void s_PEPSupported(bool supported);
    void s_VCSupported(bool supported);
    // The first software version with the vapour compensation's registers.
    static constexpr const char* kVaporVersion = "2A2";
    // The first software version with the level supervision's settings and commands.
    static constexpr const char* kSupervisionVersion = "2E0";
    void s_ReadStatus();
    void s_ReadHLSTestError();
    // A distance in metres as the warnings show it: "500 mm", "0.5 m", "1.64 ft".
    static std::string DistanceText(double metres, std::int32_t lengthUnit);

    // ---- page state ----
    bool b_TNZAllowed = true, b_PEPSetupAllowed = true, b_ResetDCAllowed = true;
    bool b_CalibrateVCAllowed = true, b_ChangeMaxVaporDCAllowed = true;
    bool b_LSTabUpdated = false, b_CommandStatusRead = false, b_HLSTestStatusRead = false;
    std::int32_t l_CommandStatus = 0, l_HLSTestStatus = 0;
    // The page's multi-tag records by tab, in the order of the tab's lists.
    std::array<std::vector<binding::MultiControlTag>, 8> TabTags;
    std::vector<binding::MultiControlTag> StatusTags{1};

    // ---- controls (names as the page's) ----
    // Tab 0, thresholds.
    hv::widgetpack::ctx_GDXCheckBox *ctx_chkUseAutoSurfaceThresh, *ctx_chkUseAutoInterfaceThresh,
        *ctx_chkUseAutoReferenceThresh, *ctx_chkUseAutoProbeEndThresh;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtInterfaceThreshHREG, *ctx_txtInterfaceThreshIREG,
        *ctx_txtReferenceThreshHREG, *ctx_txtReferenceThreshIREG, *ctx_txtProbeEndThreshHREG,
        *ctx_txtProbeEndThreshIREG, *ctx_txtFullTankThreshOffset;
    QGroupBox *fm_ThreshInterfaceThresh, *fm_ThreshReferenceThresh, *fm_ThreshProbeEndThresh;
    QLabel *pic_ThreshExplanation, *lbl_ThreshInfoText;
    // Tab 1, near zone.
    hv::widgetpack::ctx_GDXComboBox* ctx_cboFidElimActive;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkTNZDone;
    QPushButton* cmd_TrimNearZone;
    QLabel *lbl_NearZoneInfoText, *lbl_TNZDone;
    // Tab 2, probe end projection (older variant).
    QGroupBox *fm_PEPUseAuto, *fm_PEPActivate;
    hv::widgetpack::ctx_GDXCheckBox *ctx_chkUseAutoPEP, *ctx_chkPEPActivateHREG,
        *ctx_chkPEPActivateIREG;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtPEPProductDCHREG, *ctx_txtPEPProductDCIREG,
        *ctx_txtPEPProbeEndOffsetHREG, *ctx_txtPEPProbeEndOffsetIREG;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboProbeEndAnchoring;
    QPushButton* cmd_PEPGetDC;
    QLabel* lbl_PEPInfoText;
    // Tab 3, probe end projection (newer variant).
    hv::widgetpack::ctx_GDXCheckBox *ctx_chkPEPUse, *ctx_chkPEPDone, *ctx_chkPEPSupported,
        *ctx_chkUseStaticDC;
    QGroupBox* fm_PEPManual;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtProductDC, *ctx_txtDCEstimation, *ctx_txtUsedDC,
        *ctx_txtProbeEndOffset;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboProbeEndPulsePolarity;
    hv::widgetpack::ctx_GDXLabel *ctx_lblProductDC, *ctx_lblDCEstimation, *ctx_lblUsedDC,
        *ctx_lblProbeEndOffset, *ctx_lblProbeEndPulse;
    QPushButton *cmd_PEPSetup, *cmd_ResetDCEstimation;
    QLabel *lbl_PEPInfo, *lbl_PEPDone, *lbl_PEPNotSupported;
    // Tab 4, vapour compensation.
    hv::widgetpack::ctx_GDXCheckBox *ctx_chkUseVC, *ctx_chkVCDone, *ctx_chkVCSupported;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtMaxDC, *ctx_txtVaporDCFF;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboRRType;
    hv::widgetpack::ctx_GDXLabel *ctx_lblMaxDC, *ctx_lblRRType, *ctx_lblVaporDCFF;
    QGroupBox* fm_AdvancedVC;
    QPushButton *cmd_CalibrateVC, *cmd_ChangeMaxVaporDC;
    QLabel *lbl_VCInfoText, *lbl_VCDone, *lbl_VCNotSupported;
    // Tab 5, signal quality metrics.
    hv::widgetpack::ctx_GDXCheckBox *ctx_chkSQM, *ctx_chkSQMAlert, *ctx_chkSQMSignoise;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtSignalQualityLimit, *ctx_txtSurfMargLimit;
    QGroupBox* fm_SQMAlerts;
    QLabel *lbl_SQMAlerts, *lbl_SignalQualityAlert, *lbl_SignalNoiseAlert;
    // Tab 6, level supervision.
    hv::widgetpack::ctx_GDXCheckBox *ctx_chkLevelSupervision, *ctx_chkCalibratedActive,
        *ctx_chkTestModeActive, *ctx_chkExitTestMode;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboAlarmBehavior;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtTestModeTimeout, *ctx_txtRefEchoDist,
        *ctx_txtRefEchoAmpl, *ctx_txtCalibRefEchoDist, *ctx_txtCalibRefEchoAmpl;
    hv::widgetpack::ctx_GDXLabel *ctx_lblAlarmBehavior, *ctx_lblTestModeTimeout;
    QGroupBox *fm_LSOptions, *fm_ReflectorMeasDetails;
    QPushButton *cmd_CalibrateLevelSupervision, *cmd_TestMode;
    QLineEdit* txt_diff;
    QLabel *lbl_DiffUnits, *lbl_DiffCalibActual, *lbl_HLSInfo, *lbl_LSDone, *lbl_TestModeActive,
        *lbl_InfoTestDisabled;
    // Tab 7, echo tracking.
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkUseAutoEchoTracking;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtEchoTimeoutHREG, *ctx_txtEchoTimeoutIREG,
        *ctx_txtCloseDistHREG, *ctx_txtCloseDistIREG, *ctx_txtDampingValue;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboLostMeasurementBehavior;
    // The status icons beside their labels (0 to 6) and the test-mode warning.
    std::array<QLabel*, 7> img_info;
    QLabel* img_Warning;
    // A Vorn whose software predates the level supervision, though its option is set.
    QLabel *img_HLSNotInSoftware, *lbl_HLSNotInSoftware;

protected:
    PageLists TabLists(int tab, bool forStore) override;
    PageLists GroupLists(int group) override;
    std::vector<QWidget*> TabOrder(int tab) override;
    void BeforeBinding() override;
    void AfterBinding() override;
    void AfterFirstVisit() override;
    bool TabAllowed(int tab) override;
    void GroupValues(int group) override;
    void TabChange(int tab) override;
    void AfterOfflineRead(int tab, PageLists& lists) override;
    void StoreTab(int tab) override;
    void DeviceLock(bool state) override;

private:
    void BuildControls();
    void BuildThresholdTab();
    void BuildNearZoneTab();
    void BuildOlderPepTab();
    void BuildPepTab();
    void BuildVaporTab();
    void BuildSqmTab();
    void BuildSupervisionTab();
    void BuildSupervisionOptions();
    void BuildReflectorDetails();
    void BuildEchoTrackingTab();
    void ConnectRules();
    void s_ManageSingleCtl(QWidget* o_UseAuto, QWidget* o_Holding, QWidget* o_Input,
                           bool b_CopyUsedValue, bool b_SetBack);
    void s_PositionControlled(QWidget* o_Holding, QWidget* o_Input);
    void ShowDifference(bool testZero);
    // The difference's text and its unit; empty for a difference not available.
    void ShowDifferenceText(const QString& difference);
    static std::int32_t ShownLengthUnit();
    void RunSqmHandlers();
    // The frame's Read of the current tab.
    void ReRead() { cmd_Read_Click(); }
    // One value of a status register through a one-tag group; false when none arrived.
    void ReadStatusRegister(int group, const char* tag, bool& flag);
    void CommandFailed(const std::exception& e, const char* procedure, const char* key);
    bool Writable() const;

    int m_unitsHandler = -1;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
