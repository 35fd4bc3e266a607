// frm_AdvancedGuided: its controls, groups and records, the load, the tab change, Read and
// Store.
#include "gdx/pages/guidedadv/advancedguided.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/guidedadv/pagetools.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using namespace guided;

namespace {

constexpr const char* kName = "frm_AdvancedGuided";

QString ToUpper(const std::string& s) {
    return QString::fromStdString(s).toUpper();
}

// Icon of a status line.
QLabel* Icon(QWidget* parent, const char* name, QStyle::StandardPixmap which) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setPixmap(QApplication::style()->standardIcon(which).pixmap(16, 16));
    return l;
}

// A status line: its icon and its label side by side.
QWidget* StatusLine(QWidget* parent, QLabel* icon, QLabel* label) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    icon->setParent(row);
    label->setParent(row);
    l->addWidget(icon);
    l->addWidget(label, 1);
    return row;
}

}  // namespace

Frm_AdvancedGuided::Frm_AdvancedGuided(QWidget* parent)
    : DevicePage(
          {kName, "APPID_FRMADVANCED", "APPID_FRMADVGUIDED_TAB_", 8, 10000, 7515, 10000, 7515},
          parent) {
    // Tabs 4, 5 and 6 show by the device's options instead of their versions (TabAllowed).
    const FeatureSupport any{"VRN", "", ""};
    const std::array<FeatureSupport, 8> support{
        any, any, FeatureSupport{"VRN", "", "2A1"}, FeatureSupport{"VRN", "2A2", ""}, any, any,
        any, any};
    for (int i = 0; i < 8; ++i) Tabs[std::size_t(i)] = {"", support[std::size_t(i)], {i}};
    Groups.resize(10);
    for (int i = 0; i < 8; ++i) {
        auto& g = Groups[std::size_t(i)];
        g.GroupName = kName + std::to_string(i * 10);
        g.TransID = g.CancelID = g.GroupID = 2700 + i;
    }
    Groups[kCommandStatusGroup].GroupName = "VC2";
    Groups[kTestStatusGroup].GroupName = "HLSTest1";
    for (int g : {kCommandStatusGroup, kTestStatusGroup}) {
        auto& x = Groups[std::size_t(g)];
        x.TransID = x.CancelID = x.GroupID = g == kCommandStatusGroup ? 3201 : 3204;
    }
    BuildControls();
    ConnectRules();
}

Frm_AdvancedGuided::~Frm_AdvancedGuided() {
    if (auto& settings = Ctx().o_AppSettings; settings && m_unitsHandler >= 0)
        settings->RemoveOutputUnitsChange(m_unitsHandler);
}

void Frm_AdvancedGuided::BuildControls() {
    const auto pair = [](QGridLayout* grid, int row, QWidget* label, QWidget* holding,
                         QWidget* input) {
        if (label) grid->addWidget(label, row, 0);
        // The value in use lies over the setting: one cell, one of them visible.
        grid->addWidget(holding, row, 1);
        if (input) grid->addWidget(input, row, 1);
    };
    const auto grid = [](QWidget* box) {
        delete box->layout();
        return new QGridLayout(box);
    };

    // Tab 0, thresholds.
    QWidget* t0 = TabPage(0);
    auto* l0 = new QVBoxLayout(t0);
    ctx_chkUseAutoSurfaceThresh =
        CheckBox(t0, "ctx_chkUseAutoSurfaceThresh", "Sip-AutoConfMeasFunc.Auto_Surface_Thresh");
    l0->addWidget(ctx_chkUseAutoSurfaceThresh);
    const auto threshold = [&](const char* frame, const char* chk, const char* chkTag,
                               const char* label, const char* hreg, const char* hregTag,
                               const char* ireg, const char* iregTag, w::ctx_GDXCheckBox*& c,
                               w::ctx_GDXTextBox*& h, w::ctx_GDXTextBox*& in) {
        QGroupBox* f = KeyFrame(t0, frame, nullptr);
        QGridLayout* g = grid(f);
        c = CheckBox(f, chk, chkTag);
        g->addWidget(c, 0, 0, 1, 2);
        h = TextBox(f, hreg, hregTag, w::ELECTRICPOTENTIAL, "mV");
        in = TextBox(f, ireg, iregTag, w::ELECTRICPOTENTIAL, "mV", {}, true);
        pair(g, 1, BoundLabel(f, label, hregTag), h, in);
        l0->addWidget(f);
        return f;
    };
    fm_ThreshInterfaceThresh =
        threshold("fm_ThreshInterfaceThresh", "ctx_chkUseAutoInterfaceThresh",
                  "Sip-AutoConfMeasFunc.Auto_Interface_Thresh", "ctx_lblInterfaceThresh",
                  "ctx_txtInterfaceThreshHREG", "Sip-InterfaceThresh", "ctx_txtInterfaceThreshIREG",
                  "SysInfo-UsedInterfaceThresh", ctx_chkUseAutoInterfaceThresh,
                  ctx_txtInterfaceThreshHREG, ctx_txtInterfaceThreshIREG);
    fm_ThreshReferenceThresh =
        threshold("fm_ThreshReferenceThresh", "ctx_chkUseAutoReferenceThresh",
                  "Sip-AutoConfMeasFunc.Auto_Reference_Thresh", "ctx_lblReferenceThresh",
                  "ctx_txtReferenceThreshHREG", "Sip-ReferenceThresh", "ctx_txtReferenceThreshIREG",
                  "SysInfo-UsedReferenceThresh", ctx_chkUseAutoReferenceThresh,
                  ctx_txtReferenceThreshHREG, ctx_txtReferenceThreshIREG);
    fm_ThreshProbeEndThresh =
        threshold("fm_ThreshProbeEndThresh", "ctx_chkUseAutoProbeEndThresh",
                  "Sip-AutoConfMeasFunc.Auto_Probe_End_Thresh", "ctx_lblProbeEndThresh",
                  "ctx_txtProbeEndThreshHREG", "Sip-ProbeEndThresh", "ctx_txtProbeEndThreshIREG",
                  "SysInfo-UsedProbeEndThresh", ctx_chkUseAutoProbeEndThresh,
                  ctx_txtProbeEndThreshHREG, ctx_txtProbeEndThreshIREG);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(BoundLabel(t0, "ctx_lblFullTankThreshOffset", "Sip-FullTankThreshOffset"));
        ctx_txtFullTankThreshOffset =
            TextBox(t0, "ctx_txtFullTankThreshOffset", "Sip-FullTankThreshOffset",
                    w::ELECTRICPOTENTIAL, "mV");
        row->addWidget(ctx_txtFullTankThreshOffset);
        l0->addLayout(row);
    }
    pic_ThreshExplanation = new QLabel(t0);
    pic_ThreshExplanation->setObjectName("pic_ThreshExplanation");
    lbl_ThreshInfoText = InfoText(t0, "lbl_ThreshInfoText", "APPID_FRMADVGUIDED_LBLTHRESHINFO");
    l0->addWidget(pic_ThreshExplanation);
    l0->addWidget(lbl_ThreshInfoText);

    // Tab 1, near zone.
    QWidget* t1 = TabPage(1);
    auto* l1 = new QVBoxLayout(t1);
    ctx_cboFidElimActive = ComboBox(t1, "ctx_cboFidElimActive", "FidElim-FidElimActive");
    ctx_chkTNZDone = CheckBox(t1, "ctx_chkTNZDone", "SysInfo-CfgDone.TNZConfigDone", {"2A2"}, true);
    cmd_TrimNearZone = KeyButton(t1, "cmd_TrimNearZone", "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE");
    lbl_NearZoneInfoText =
        InfoText(t1, "lbl_NearZoneInfoText", "APPID_FRMADVGUIDED_LBLNEARZONEINFO");
    img_info[2] = Icon(t1, "img_info2", QStyle::SP_MessageBoxInformation);
    lbl_TNZDone = KeyLabel(t1, "lbl_TNZDone", "APPID_FRMDEVSPECCONF_TNZDONE");
    AddTo(t1, {ctx_cboFidElimActive, ctx_chkTNZDone, cmd_TrimNearZone, lbl_NearZoneInfoText,
               StatusLine(t1, img_info[2], lbl_TNZDone)});
    l1->addStretch();

    // Tab 2, probe end projection, older variant.
    QWidget* t2 = TabPage(2);
    auto* l2 = new QVBoxLayout(t2);
    fm_PEPUseAuto = KeyFrame(t2, "fm_PEPUseAuto", nullptr);
    ctx_chkUseAutoPEP = CheckBox(fm_PEPUseAuto, "ctx_chkUseAutoPEP",
                                 "Sip-AutoConfMeasFunc.Auto_Probe_End_Projection");
    fm_PEPActivate = KeyFrame(fm_PEPUseAuto, "fm_PEPActivate", nullptr);
    {
        QGridLayout* g = grid(fm_PEPActivate);
        ctx_chkPEPActivateHREG = CheckBox(fm_PEPActivate, "ctx_chkPEPActivateHREG",
                                          "Sip-TankPresentation.Probe_End_Projection");
        ctx_chkPEPActivateIREG =
            CheckBox(fm_PEPActivate, "ctx_chkPEPActivateIREG",
                     "SysInfo-UsedTankPresentation.Probe_End_Projection", {}, true);
        pair(g, 0, nullptr, ctx_chkPEPActivateHREG, ctx_chkPEPActivateIREG);
        ctx_txtPEPProductDCHREG =
            TextBox(fm_PEPActivate, "ctx_txtPEPProductDCHREG", "Sip-PEP_ProductDC", w::None, "");
        ctx_txtPEPProductDCIREG = TextBox(fm_PEPActivate, "ctx_txtPEPProductDCIREG",
                                          "SysInfo-UsedPEP_ProductDC", w::None, "", {}, true);
        pair(g, 1, BoundLabel(fm_PEPActivate, "ctx_lblPEPProductDC", "Sip-PEP_ProductDC"),
             ctx_txtPEPProductDCHREG, ctx_txtPEPProductDCIREG);
        cmd_PEPGetDC = new QPushButton("...", fm_PEPActivate);
        cmd_PEPGetDC->setObjectName("cmd_PEPGetDC");
        cmd_PEPGetDC->setToolTip(AppQ("TOOLTIP_COMMON_DCCHART"));
        g->addWidget(cmd_PEPGetDC, 1, 2);
        ctx_txtPEPProbeEndOffsetHREG = TextBox(fm_PEPActivate, "ctx_txtPEPProbeEndOffsetHREG",
                                               "Sip-PEP_ProbeEndOffset", w::Length, "mm", {"0A5"});
        ctx_txtPEPProbeEndOffsetIREG =
            TextBox(fm_PEPActivate, "ctx_txtPEPProbeEndOffsetIREG",
                    "SysInfo-UsedPEP_ProbeEndOffset", w::Length, "mm", {"0A5"}, true);
        pair(g, 2,
             BoundLabel(fm_PEPActivate, "ctx_lblPEPProbeEndOffset", "Sip-PEP_ProbeEndOffset",
                        {"0A5"}),
             ctx_txtPEPProbeEndOffsetHREG, ctx_txtPEPProbeEndOffsetIREG);
    }
    AddTo(fm_PEPUseAuto, {ctx_chkUseAutoPEP, fm_PEPActivate});
    ctx_cboProbeEndAnchoring =
        ComboBox(t2, "ctx_cboProbeEndAnchoring", "Sip-ProbeEndAnchoring", {"0A6"});
    lbl_PEPInfoText = InfoText(t2, "lbl_PEPInfoText", "APPID_FRMADVGUIDED_LBLPEPINFO");
    l2->addWidget(fm_PEPUseAuto);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(
            BoundLabel(t2, "ctx_lblProbeEndAnchoring", "Sip-ProbeEndAnchoring", {"0A6"}));
        row->addWidget(ctx_cboProbeEndAnchoring);
        l2->addLayout(row);
    }
    l2->addWidget(lbl_PEPInfoText);

    // Tab 3, probe end projection, newer variant.
    QWidget* t3 = TabPage(3);
    auto* l3 = new QVBoxLayout(t3);
    const Limits v2A2{"2A2"};
    ctx_chkPEPUse =
        CheckBox(t3, "ctx_chkPEPUse", "Sip-TankPresentation.Probe_End_Projection", v2A2);
    ctx_chkPEPUse->setProperty("Tag", "APPID_FRMADVGUIDED_PEPUSE");
    ctx_chkPEPDone =
        CheckBox(t3, "ctx_chkPEPDone", "PEP_Info-PEP_Status.TrimPEPEmptyDone", v2A2, true);
    ctx_chkPEPSupported =
        CheckBox(t3, "ctx_chkPEPSupported", "PEP_Info-PEP_Status.PEPPossible", v2A2, true);
    cmd_PEPSetup = KeyButton(t3, "cmd_PEPSetup", "APPID_FRMADVGUIDED_CMDPEPGUIDED");
    fm_PEPManual = KeyFrame(t3, "fm_PEPManual", "APPID_FRMADVGUIDED_FMMANUALPEP");
    {
        QGridLayout* g = grid(fm_PEPManual);
        QWidget* f = fm_PEPManual;
        ctx_txtProductDC = TextBox(f, "ctx_txtProductDC", "Sip-PEP_ProductDC", w::None, "", v2A2);
        ctx_txtProductDC->setProperty("UnitEnable", false);
        ctx_txtDCEstimation =
            TextBox(f, "ctx_txtDCEstimation", "Sip-PEP_ProductDC_Lim", w::OTHERS, "%", v2A2);
        ctx_txtDCEstimation->setProperty("NumberOfDigits", 0);
        ctx_txtDCEstimation->setProperty("MaxLength", 3);
        ctx_txtDCEstimation->setProperty("MaxValue", 100);
        ctx_txtDCEstimation->setProperty("InvalidEntryEnable", false);
        ctx_txtUsedDC =
            TextBox(f, "ctx_txtUsedDC", "SysInfo-UsedPEP_ProductDC", w::None, "", v2A2, true);
        ctx_txtUsedDC->setProperty("UnitEnable", false);
        ctx_txtProbeEndOffset =
            TextBox(f, "ctx_txtProbeEndOffset", "Sip-PEP_ProbeEndOffset", w::Length, "mm", v2A2);
        ctx_cboProbeEndPulsePolarity =
            ComboBox(f, "ctx_cboProbeEndPulsePolarity", "Sip-PEP_ProbeEndPulsePolarity", v2A2);
        ctx_lblProductDC = BoundLabel(f, "ctx_lblProductDC", "Sip-PEP_ProductDC", v2A2);
        ctx_lblDCEstimation = BoundLabel(f, "ctx_lblDCEstimation", "Sip-PEP_ProductDC_Lim", v2A2);
        ctx_lblUsedDC = BoundLabel(f, "ctx_lblUsedDC", "SysInfo-UsedPEP_ProductDC", v2A2);
        ctx_lblUsedDC->setProperty("RegisterType", 1);
        ctx_lblProbeEndOffset =
            BoundLabel(f, "ctx_lblProbeEndOffset", "Sip-PEP_ProbeEndOffset", v2A2);
        ctx_lblProbeEndPulse =
            BoundLabel(f, "ctx_lblProbeEndPulse", "Sip-PEP_ProbeEndPulsePolarity", v2A2);
        cmd_ResetDCEstimation =
            KeyButton(f, "cmd_ResetDCEstimation", "APPID_FRMADVGUIDED_CMDRESETDC");
        ctx_chkUseStaticDC =
            CheckBox(f, "ctx_chkUseStaticDC",
                     "Sip-TankPresentation.Dont_Use_Automatic_PEP_DC_Estimation", v2A2);
        ctx_chkUseStaticDC->setProperty("Tag", "APPID_FRMADVGUIDED_CHKUSESTATICDC");
        g->addWidget(ctx_lblProductDC, 0, 0);
        g->addWidget(ctx_txtProductDC, 0, 1);
        g->addWidget(ctx_lblUsedDC, 1, 0);
        g->addWidget(ctx_txtUsedDC, 1, 1);
        g->addWidget(ctx_lblDCEstimation, 2, 0);
        g->addWidget(ctx_txtDCEstimation, 2, 1);
        g->addWidget(cmd_ResetDCEstimation, 2, 2);
        g->addWidget(ctx_chkUseStaticDC, 3, 0, 1, 3);
        g->addWidget(ctx_lblProbeEndOffset, 4, 0);
        g->addWidget(ctx_txtProbeEndOffset, 4, 1);
        g->addWidget(ctx_lblProbeEndPulse, 5, 0);
        g->addWidget(ctx_cboProbeEndPulsePolarity, 5, 1);
    }
    lbl_PEPInfo = InfoText(t3, "lbl_PEPInfo", "APPID_FRMADVGUIDED_LBLPEP2INFO");
    img_info[1] = Icon(t3, "img_info1", QStyle::SP_MessageBoxInformation);
    lbl_PEPDone = KeyLabel(t3, "lbl_PEPDone", "APPID_FRMADVGUIDED_PEPDONE");
    img_info[3] = Icon(t3, "img_info3", QStyle::SP_MessageBoxInformation);
    lbl_PEPNotSupported =
        KeyLabel(t3, "lbl_PEPNotSupported", "APPID_FRMADVGUIDED_LBLPEPNOTSUPPORTED");
    AddTo(t3, {ctx_chkPEPUse, ctx_chkPEPDone, ctx_chkPEPSupported, cmd_PEPSetup, fm_PEPManual,
               lbl_PEPInfo, StatusLine(t3, img_info[1], lbl_PEPDone),
               StatusLine(t3, img_info[3], lbl_PEPNotSupported)});
    l3->addStretch();

    // Tab 4, vapour compensation.
    QWidget* t4 = TabPage(4);
    auto* l4 = new QVBoxLayout(t4);
    ctx_chkUseVC =
        CheckBox(t4, "ctx_chkUseVC", "Sip-TankPresentation.Use_Vapor_Compensation", v2A2);
    ctx_chkVCDone = CheckBox(t4, "ctx_chkVCDone", "SysInfo-CfgDone.VCConfigDone", v2A2, true);
    ctx_chkVCSupported =
        CheckBox(t4, "ctx_chkVCSupported", "VaporCompInfo-VaporCompStatus.Configuration_Supported",
                 v2A2, true);
    ctx_txtMaxDC = TextBox(t4, "ctx_txtMaxDC", "SysInfo-Used_MaxVaporDC", w::None, "", v2A2, true);
    ctx_lblMaxDC = BoundLabel(t4, "ctx_lblMaxDC", "SysInfo-Used_MaxVaporDC", v2A2);
    ctx_lblMaxDC->setProperty("RegisterType", 1);
    cmd_CalibrateVC = KeyButton(t4, "cmd_CalibrateVC", "APPID_FRMDEVSPECCONF_VCCALIBRATE");
    cmd_ChangeMaxVaporDC = KeyButton(t4, "cmd_ChangeMaxVaporDC", "APPID_FRMDEVSPECCONF_VCCHANGEDC");
    fm_AdvancedVC = KeyFrame(t4, "fm_AdvancedVC", "APPID_FRMADVANCED_FMADVANCED");
    {
        QGridLayout* g = grid(fm_AdvancedVC);
        ctx_cboRRType = ComboBox(fm_AdvancedVC, "ctx_cboRRType", "DefaultProtected-RRType", v2A2);
        ctx_lblRRType = BoundLabel(fm_AdvancedVC, "ctx_lblRRType", "DefaultProtected-RRType", v2A2);
        ctx_txtVaporDCFF = TextBox(fm_AdvancedVC, "ctx_txtVaporDCFF", "Sip-VaporDC_FilterFactor",
                                   w::None, "", v2A2);
        ctx_lblVaporDCFF =
            BoundLabel(fm_AdvancedVC, "ctx_lblVaporDCFF", "Sip-VaporDC_FilterFactor", v2A2);
        g->addWidget(ctx_lblRRType, 0, 0);
        g->addWidget(ctx_cboRRType, 0, 1);
        g->addWidget(ctx_lblVaporDCFF, 1, 0);
        g->addWidget(ctx_txtVaporDCFF, 1, 1);
    }
    lbl_VCInfoText = InfoText(t4, "lbl_VCInfoText", "APPID_FRMADVGUIDED_LBLVCINFO");
    img_info[0] = Icon(t4, "img_info0", QStyle::SP_MessageBoxInformation);
    lbl_VCDone = KeyLabel(t4, "lbl_VCDone", "APPID_FRMDEVSPECCONF_VCDONE");
    img_info[4] = Icon(t4, "img_info4", QStyle::SP_MessageBoxInformation);
    lbl_VCNotSupported = KeyLabel(t4, "lbl_VCNotSupported", "APPID_FRMDEVSPECCONF_VCNOTSUPPORTED");
    {
        auto* row = new QHBoxLayout;
        row->addWidget(ctx_lblMaxDC);
        row->addWidget(ctx_txtMaxDC);
        row->addWidget(cmd_ChangeMaxVaporDC);
        l4->addWidget(ctx_chkUseVC);
        l4->addWidget(ctx_chkVCDone);
        l4->addWidget(ctx_chkVCSupported);
        l4->addWidget(cmd_CalibrateVC);
        l4->addLayout(row);
    }
    AddTo(t4, {fm_AdvancedVC, lbl_VCInfoText, StatusLine(t4, img_info[0], lbl_VCDone),
               StatusLine(t4, img_info[4], lbl_VCNotSupported)});
    l4->addStretch();

    // Tab 5, signal quality metrics.
    QWidget* t5 = TabPage(5);
    auto* l5 = new QVBoxLayout(t5);
    const Limits v2E0{"2E0"};
    ctx_chkSQM =
        CheckBox(t5, "ctx_chkSQM", "Sip-TankPresentation.Calculate_Signal_Quality_Metrics");
    fm_SQMAlerts = KeyFrame(t5, "fm_SQMAlerts", "APPID_FRMADVGUIDED_SQMALERTS_FRAME");
    {
        QGridLayout* g = grid(fm_SQMAlerts);
        QWidget* f = fm_SQMAlerts;
        lbl_SQMAlerts = InfoText(f, "lbl_SQMAlerts", "APPID_FRMADVGUIDED_SQMALERTSINFO");
        ctx_chkSQMAlert = CheckBox(f, "ctx_chkSQMAlert",
                                   "SipAux-SQM_AlertCtrl.Enable_Signal_Quality_Alert", v2E0);
        lbl_SignalQualityAlert =
            KeyLabel(f, "lbl_SignalQualityAlert", "APPID_FRMADVGUIDED_SIGNALQUALITY_LBL");
        ctx_txtSignalQualityLimit =
            TextBox(f, "ctx_txtSignalQualityLimit", "SipAux-SQM_SignalQualityAlertLimit", w::None,
                    "", v2E0);
        ctx_txtSignalQualityLimit->setProperty("NumberOfDigits", 1);
        ctx_chkSQMSignoise = CheckBox(
            f, "ctx_chkSQMSignoise", "SipAux-SQM_AlertCtrl.Enable_Signal_Noise_Margin_Alert", v2E0);
        lbl_SignalNoiseAlert =
            KeyLabel(f, "lbl_SignalNoiseAlert", "APPID_FRMADVGUIDED_SURFMARG_LBL");
        ctx_txtSurfMargLimit =
            TextBox(f, "ctx_txtSurfMargLimit", "SipAux-SQM_SNMarginAlertLimit", w::None, "", v2E0);
        ctx_txtSurfMargLimit->setProperty("NumberOfDigits", 1);
        g->addWidget(lbl_SQMAlerts, 0, 0, 1, 2);
        g->addWidget(ctx_chkSQMAlert, 1, 0, 1, 2);
        g->addWidget(lbl_SignalQualityAlert, 2, 0);
        g->addWidget(ctx_txtSignalQualityLimit, 2, 1);
        g->addWidget(ctx_chkSQMSignoise, 3, 0, 1, 2);
        g->addWidget(lbl_SignalNoiseAlert, 4, 0);
        g->addWidget(ctx_txtSurfMargLimit, 4, 1);
    }
    l5->addWidget(ctx_chkSQM);
    l5->addWidget(fm_SQMAlerts);
    l5->addStretch();

    // Tab 6, level supervision.
    QWidget* t6 = TabPage(6);
    auto* l6 = new QVBoxLayout(t6);
    ctx_chkLevelSupervision = CheckBox(t6, "ctx_chkLevelSupervision",
                                       "Sip-TankPresentation.Use_High_Level_Supervision", v2E0);
    ctx_chkLevelSupervision->setProperty("Tag", "APPID_FRMADVGUIDED_HLSUSE");
    ctx_chkCalibratedActive =
        CheckBox(t6, "ctx_chkCalibratedActive", "HLSInfo-Status.Calibrated_OK", v2E0, true);
    ctx_chkTestModeActive =
        CheckBox(t6, "ctx_chkTestModeActive", "HLSInfo-TestModeStatus.Test_Active", v2E0, true);
    cmd_CalibrateLevelSupervision =
        KeyButton(t6, "cmd_CalibrateLevelSupervision", "APPID_FRMADVGUIDED_HLSCALIBRATE");
    cmd_TestMode = KeyButton(t6, "cmd_TestMode", "APPID_FRMADVGUIDED_STARTSTOPTEST");
    fm_LSOptions = KeyFrame(t6, "fm_LSOptions", "APPID_FRMADVANCED_HLSOPTIONS");
    {
        QGridLayout* g = grid(fm_LSOptions);
        QWidget* f = fm_LSOptions;
        lbl_HLSInfo = InfoText(f, "lbl_HLSInfo", "APPID_FRMADVANCED_HLSINFOTEXT");
        ctx_lblAlarmBehavior = BoundLabel(f, "ctx_lblAlarmBehavior", "SipAux-HLS_AlarmCtrl", v2E0);
        ctx_lblAlarmBehavior->setProperty("Tag", "APPID_FRMADVANCED_ALARMBEH");
        ctx_cboAlarmBehavior = ComboBox(f, "ctx_cboAlarmBehavior", "SipAux-HLS_AlarmCtrl", v2E0);
        ctx_lblTestModeTimeout =
            BoundLabel(f, "ctx_lblTestModeTimeout", "SipAux-HLS_TestModeTimeout", v2E0);
        ctx_lblTestModeTimeout->setProperty("Tag", "APPID_FRMADVANCED_TESTMODETIMEOUT");
        ctx_txtTestModeTimeout =
            TextBox(f, "ctx_txtTestModeTimeout", "SipAux-HLS_TestModeTimeout", w::None, "", v2E0);
        ctx_txtTestModeTimeout->setProperty("NumberOfDigits", 0);
        ctx_txtTestModeTimeout->setProperty("MaxLength", 8);
        ctx_txtTestModeTimeout->setProperty("UnitEnable", false);
        auto* minutes = new QLabel("min", f);
        minutes->setObjectName("min");
        ctx_chkExitTestMode = CheckBox(f, "ctx_chkExitTestMode",
                                       "SipAux-HLS_Ctrl.Use_Test_Mode_Auto_Exit", {"", "0A0"});
        ctx_chkExitTestMode->setProperty("Tag", "APPID_FRMADVANCED_EXITTESTMODE");
        g->addWidget(lbl_HLSInfo, 0, 0, 1, 3);
        g->addWidget(ctx_lblAlarmBehavior, 1, 0);
        g->addWidget(ctx_cboAlarmBehavior, 1, 1, 1, 2);
        g->addWidget(ctx_lblTestModeTimeout, 2, 0);
        g->addWidget(ctx_txtTestModeTimeout, 2, 1);
        g->addWidget(minutes, 2, 2);
        g->addWidget(ctx_chkExitTestMode, 3, 0, 1, 3);
    }
    fm_ReflectorMeasDetails =
        KeyFrame(t6, "fm_ReflectorMeasDetails", "APPID_FRMADVANCED_HLSREFMEASDET");
    {
        QGridLayout* g = grid(fm_ReflectorMeasDetails);
        QWidget* f = fm_ReflectorMeasDetails;
        const auto row = [&](int r, const char* lbl, const char* key, w::ctx_GDXTextBox* box) {
            w::ctx_GDXLabel* l = BoundLabel(
                f, lbl, box->property("DeviceTag").toString().toUtf8().constData(), v2E0);
            l->setProperty("RegisterType", 1);
            l->setProperty("Tag", key);
            g->addWidget(l, r, 0);
            g->addWidget(box, r, 1);
        };
        ctx_txtRefEchoDist =
            TextBox(f, "ctx_txtRefEchoDist", "HLSInfo-RRDist", w::Length, "mm", v2E0, true);
        ctx_txtRefEchoAmpl = TextBox(f, "ctx_txtRefEchoAmpl", "HLSInfo-RRAmp", w::ELECTRICPOTENTIAL,
                                     "mV", v2E0, true);
        ctx_txtCalibRefEchoDist = TextBox(f, "ctx_txtCalibRefEchoDist", "HLSInfo-RRCalibDist",
                                          w::Length, "mm", v2E0, true);
        ctx_txtCalibRefEchoAmpl = TextBox(f, "ctx_txtCalibRefEchoAmpl", "HLSInfo-RRCalibAmp",
                                          w::ELECTRICPOTENTIAL, "mV", v2E0, true);
        row(0, "ctx_lblRefEchoDist", "APPID_FRMADVANCEDGUIDED_HLSRRDIST", ctx_txtRefEchoDist);
        row(1, "ctx_lblCalibRefEchoDist", "APPID_FRMADVANCEDGUIDED_HLSRRCALIBDIST",
            ctx_txtCalibRefEchoDist);
        lbl_DiffCalibActual =
            KeyLabel(f, "lbl_DiffCalibActual", "APPID_FRMADVANCEDGUIDED_HLSDIFFRR");
        txt_diff = new QLineEdit(f);
        txt_diff->setObjectName("txt_diff");
        lbl_DiffUnits = new QLabel(f);
        lbl_DiffUnits->setObjectName("lbl_DiffUnits");
        g->addWidget(lbl_DiffCalibActual, 2, 0);
        g->addWidget(txt_diff, 2, 1);
        g->addWidget(lbl_DiffUnits, 2, 2);
        row(3, "ctx_lblRefEchoAmpl", "APPID_FRMADVANCEDGUIDED_HLSRRAMPL", ctx_txtRefEchoAmpl);
        row(4, "ctx_lblCalibRefEchoAmpl", "APPID_FRMADVANCEDGUIDED_HLSRRCALIBAMPL",
            ctx_txtCalibRefEchoAmpl);
    }
    img_info[5] = Icon(t6, "img_info5", QStyle::SP_MessageBoxInformation);
    lbl_LSDone = KeyLabel(t6, "lbl_LSDone", "APPID_FRMADVGUIDED_HLSCALIBANDACTIVE");
    img_Warning = Icon(t6, "img_Warning", QStyle::SP_MessageBoxWarning);
    lbl_TestModeActive = KeyLabel(t6, "lbl_TestModeActive", "APPID_FRMADVGUIDED_TESTMODEACTIVE");
    img_info[6] = Icon(t6, "img_info6", QStyle::SP_MessageBoxInformation);
    lbl_InfoTestDisabled =
        KeyLabel(t6, "lbl_InfoTestDisabled", "APPID_FRMADVGUIDED_INFOTESTDISABLED");
    {
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(cmd_CalibrateLevelSupervision);
        buttons->addWidget(cmd_TestMode);
        l6->addWidget(ctx_chkLevelSupervision);
        l6->addWidget(ctx_chkCalibratedActive);
        l6->addWidget(ctx_chkTestModeActive);
        l6->addLayout(buttons);
    }
    AddTo(t6, {fm_LSOptions, fm_ReflectorMeasDetails, StatusLine(t6, img_info[5], lbl_LSDone),
               StatusLine(t6, img_Warning, lbl_TestModeActive),
               StatusLine(t6, img_info[6], lbl_InfoTestDisabled)});

    // Tab 7, echo tracking.
    QWidget* t7 = TabPage(7);
    auto* l7 = new QVBoxLayout(t7);
    auto* fm_EchoTrackingUseAuto = KeyFrame(t7, "fm_EchoTrackingUseAuto", nullptr);
    {
        QGridLayout* g = grid(fm_EchoTrackingUseAuto);
        QWidget* f = fm_EchoTrackingUseAuto;
        ctx_chkUseAutoEchoTracking =
            CheckBox(f, "ctx_chkUseAutoEchoTracking", "Sip-AutoConfMeasFunc.Auto_Echo_Tracking");
        g->addWidget(ctx_chkUseAutoEchoTracking, 0, 0, 1, 2);
        ctx_txtEchoTimeoutHREG =
            TextBox(f, "ctx_txtEchoTimeoutHREG", "Sip-EchoTimeOut", w::TIMEUNITS, "s");
        ctx_txtEchoTimeoutIREG = TextBox(f, "ctx_txtEchoTimeoutIREG", "SysInfo-UsedEchoTimeout",
                                         w::TIMEUNITS, "s", {}, true);
        pair(g, 1, BoundLabel(f, "ctx_lblEchoTimeout", "Sip-EchoTimeOut"), ctx_txtEchoTimeoutHREG,
             ctx_txtEchoTimeoutIREG);
        ctx_txtCloseDistHREG = TextBox(f, "ctx_txtCloseDistHREG", "Sip-CloseDist", w::Length, "mm");
        ctx_txtCloseDistIREG =
            TextBox(f, "ctx_txtCloseDistIREG", "SysInfo-UsedCloseDist", w::Length, "mm", {}, true);
        pair(g, 2, BoundLabel(f, "ctx_lblCloseDist", "Sip-CloseDist"), ctx_txtCloseDistHREG,
             ctx_txtCloseDistIREG);
    }
    ctx_txtDampingValue = TextBox(t7, "ctx_txtDampingValue", "Sip-DampingValue", w::TIMEUNITS, "s");
    ctx_txtDampingValue->setProperty("NumberOfDigits", 6);
    ctx_cboLostMeasurementBehavior =
        ComboBox(t7, "ctx_cboLostMeasurementBehavior", "SipAux-LostMeasLogic", {"2G0"});
    l7->addWidget(fm_EchoTrackingUseAuto);
    auto* g7 = new QGridLayout;
    g7->addWidget(BoundLabel(t7, "ctx_lblDampingValue", "Sip-DampingValue"), 0, 0);
    g7->addWidget(ctx_txtDampingValue, 0, 1);
    g7->addWidget(BoundLabel(t7, "ctx_lblLostMeasurementBehavior", "SipAux-LostMeasLogic", {"2G0"}),
                  1, 0);
    g7->addWidget(ctx_cboLostMeasurementBehavior, 1, 1);
    l7->addLayout(g7);
    l7->addStretch();
}

// ---- load ----

void Frm_AdvancedGuided::BeforeBinding() {
    for (int g : {kCommandStatusGroup, kTestStatusGroup}) Groups[std::size_t(g)].Created = false;
}

void Frm_AdvancedGuided::AfterBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    ctx_chkSQMSignoise->setProperty("CheckBoxCaption", AppQ("APPID_FRMADVGUIDED_SURFMARG_CHK"));
    txt_diff->setReadOnly(true);
    MarkLocked(txt_diff);
    txt_diff->setText("N/A");
    const std::int32_t unit = Ctx().o_AppSettings ? Ctx().o_AppSettings->LengthUnit() : 1;
    lbl_DiffUnits->setText(Q(gfc_GetDeviceUnitText(unit)));
    const std::array<std::pair<QWidget*, QWidget*>, 8> pairs{{
        {ctx_txtInterfaceThreshHREG, ctx_txtInterfaceThreshIREG},
        {ctx_txtReferenceThreshHREG, ctx_txtReferenceThreshIREG},
        {ctx_txtProbeEndThreshHREG, ctx_txtProbeEndThreshIREG},
        {ctx_chkPEPActivateHREG, ctx_chkPEPActivateIREG},
        {ctx_txtPEPProductDCHREG, ctx_txtPEPProductDCIREG},
        {ctx_txtPEPProbeEndOffsetHREG, ctx_txtPEPProbeEndOffsetIREG},
        {ctx_txtEchoTimeoutHREG, ctx_txtEchoTimeoutIREG},
        {ctx_txtCloseDistHREG, ctx_txtCloseDistIREG},
    }};
    for (const auto& [holding, input] : pairs) s_PositionControlled(holding, input);
    cmd_TrimNearZone->setEnabled(false);
    const bool writable = Online() && Writable();
    cmd_PEPSetup->setEnabled(writable);
    cmd_ResetDCEstimation->setEnabled(writable);
    for (QPushButton* b :
         {cmd_ChangeMaxVaporDC, cmd_CalibrateVC, cmd_CalibrateLevelSupervision, cmd_TestMode})
        b->setEnabled(false);
    b_TNZAllowed = b_PEPSetupAllowed = b_ResetDCAllowed = b_CalibrateVCAllowed =
        b_ChangeMaxVaporDCAllowed = true;
    for (QWidget* s : {img_info[0], img_info[1], img_info[2], img_info[3], img_info[4], img_info[5],
                       img_info[6], img_Warning})
        s->hide();
    for (QWidget* s : {lbl_VCDone, lbl_PEPDone, lbl_TNZDone, lbl_PEPNotSupported,
                       lbl_VCNotSupported, lbl_LSDone, lbl_TestModeActive, lbl_InfoTestDisabled})
        s->hide();

    // The records of the bit-field registers, in the order of each tab's lists.
    const auto r = [&](const char* tag, std::int32_t kind, binding::ControlList boxes) {
        return BoxRecord(d, tag, kind, std::move(boxes));
    };
    TabTags[0] = {r("Sip-AutoConfMeasFunc", 0,
                    {ctx_chkUseAutoSurfaceThresh, ctx_chkUseAutoInterfaceThresh,
                     ctx_chkUseAutoReferenceThresh, ctx_chkUseAutoProbeEndThresh})};
    TabTags[1] = {r("SysInfo-CfgDone", 1, {ctx_chkTNZDone})};
    TabTags[2] = {r("Sip-AutoConfMeasFunc", 0, {ctx_chkUseAutoPEP}),
                  r("Sip-TankPresentation", 0, {ctx_chkPEPActivateHREG}),
                  r("SysInfo-UsedTankPresentation", 1, {ctx_chkPEPActivateIREG})};
    TabTags[3] = {r("Sip-TankPresentation", 0, {ctx_chkPEPUse, ctx_chkUseStaticDC}),
                  r("PEP_Info-PEP_Status", 1, {ctx_chkPEPDone, ctx_chkPEPSupported})};
    TabTags[4] = {r("Sip-TankPresentation", 0, {ctx_chkUseVC}),
                  r("SysInfo-CfgDone", 1, {ctx_chkVCDone}),
                  r("VaporCompInfo-VaporCompStatus", 1, {ctx_chkVCSupported})};
    TabTags[5] = {r("Sip-TankPresentation", 0, {ctx_chkSQM}),
                  r("SipAux-SQM_AlertCtrl", 0, {ctx_chkSQMAlert, ctx_chkSQMSignoise})};
    TabTags[6] = {r("Sip-TankPresentation", 0, {ctx_chkLevelSupervision}),
                  r("SipAux-HLS_Ctrl", 0, {ctx_chkExitTestMode}),
                  r("HLSInfo-Status", 1, {ctx_chkCalibratedActive}),
                  r("HLSInfo-TestModeStatus", 1, {ctx_chkTestModeActive})};
    TabTags[7] = {r("Sip-AutoConfMeasFunc", 0, {ctx_chkUseAutoEchoTracking})};

    // The alert frame of the signal-quality tab.
    if (ToUpper(d.Protocol()) != "HART") {
        fm_SQMAlerts->hide();
    } else if (Online()) {
        try {
            o_ActiveDevEvents_HartRevChanged(d.HartRevision());
        } catch (const std::exception&) {
            // From here an on-line HART load skips a failing step and goes on.
        }
    } else {
        fm_SQMAlerts->setVisible(AtLeast(d.DeviceVersion(), "2E0"));
    }

    if (auto& settings = Ctx().o_AppSettings; settings && m_unitsHandler < 0)
        m_unitsHandler =
            settings->OnOutputUnitsChange([this] { o_AppSettingsEvent_OutputUnitsChange(); });
    connect(&d, &cls_VIDevice::HartRevChanged, this,
            [this](std::int32_t revision) { o_ActiveDevEvents_HartRevChanged(revision); });
}

bool Frm_AdvancedGuided::TabAllowed(int tab) {
    const cls_VIDevice& d = *o_ActiveDevice;
    switch (tab) {
        case 4:
            return d.VaporCompensationAvailable();
        case 5:
            return d.DiagnosticsSuiteAvailable();
        case 6:
            return d.HighLevelSupervisionAvailable();
        default:
            return true;
    }
}

void Frm_AdvancedGuided::AfterFirstVisit() {
    int shown = 0;
    for (int i = 0; i < 8; ++i) shown += TabShown(i) ? 1 : 0;
    // All visible tabs in one row.
    tab_Form->setProperty("TabsPerRow", shown);
    tab_Form->setUsesScrollButtons(false);
    ctx_txtDCEstimation->setProperty("UnitLabelCaption", "%");
    ctx_txtDCEstimation->setProperty("MinValue", 0);
    ctx_txtDCEstimation->setProperty("MaxValue", 100);
}

bool Frm_AdvancedGuided::Writable() const {
    return o_ActiveDevice && !o_ActiveDevice->LockState && !o_ActiveDevice->DeviceReadOnly;
}

// ---- lists ----

PageLists Frm_AdvancedGuided::TabLists(int tab, bool forStore) {
    PageLists l;
    switch (tab) {
        case 0:
            l.Controls = {ctx_txtInterfaceThreshHREG, ctx_txtInterfaceThreshIREG,
                          ctx_txtReferenceThreshHREG, ctx_txtReferenceThreshIREG,
                          ctx_txtProbeEndThreshHREG,  ctx_txtProbeEndThreshIREG,
                          ctx_txtFullTankThreshOffset};
            break;
        case 1:
            l.Controls = {ctx_cboFidElimActive};
            break;
        case 2:
            l.Controls = {ctx_txtPEPProductDCHREG, ctx_txtPEPProductDCIREG,
                          ctx_txtPEPProbeEndOffsetHREG, ctx_txtPEPProbeEndOffsetIREG,
                          ctx_cboProbeEndAnchoring};
            break;
        case 3: {
            l.Controls = {ctx_txtProductDC, ctx_txtDCEstimation, ctx_txtUsedDC,
                          ctx_txtProbeEndOffset, ctx_cboProbeEndPulsePolarity};
            // The entry is in per cent, the register holds the fraction. Only a store
            // converts, so that a tab change or a Read does not shrink a pending entry.
            QObject* c = ctx_txtDCEstimation;
            if (forStore && c->property("DataModified").toBool() &&
                !c->property("InvalidEntry").toBool() &&
                c->property("DeviceValue").toDouble() != c->property("OutputValue").toDouble()) {
                c->setProperty("ModifiedValue", c->property("OutputValue").toDouble() / 100);
                c->setProperty("DataModified", true);
            }
            break;
        }
        case 4:
            l.Controls = {ctx_txtMaxDC, ctx_cboRRType, ctx_txtVaporDCFF};
            break;
        case 5:
            l.Controls = {ctx_txtSignalQualityLimit, ctx_txtSurfMargLimit};
            break;
        case 6:
            l.Controls = {ctx_cboAlarmBehavior, ctx_txtTestModeTimeout,  ctx_txtRefEchoDist,
                          ctx_txtRefEchoAmpl,   ctx_txtCalibRefEchoDist, ctx_txtCalibRefEchoAmpl};
            break;
        case 7:
            l.Controls = {ctx_txtEchoTimeoutHREG, ctx_txtEchoTimeoutIREG,
                          ctx_txtCloseDistHREG,   ctx_txtCloseDistIREG,
                          ctx_txtDampingValue,    ctx_cboLostMeasurementBehavior};
            break;
        default:
            return l;
    }
    l.Tags = TabTags[std::size_t(tab)];
    return l;
}

PageLists Frm_AdvancedGuided::GroupLists(int group) {
    if (group < 8) return TabLists(group, false);
    PageLists l;
    l.Tags = StatusTags;
    return l;
}

std::vector<QWidget*> Frm_AdvancedGuided::TabOrder(int tab) {
    switch (tab) {
        case 0:
            return {ctx_chkUseAutoSurfaceThresh,   ctx_chkUseAutoInterfaceThresh,
                    ctx_txtInterfaceThreshHREG,    ctx_txtInterfaceThreshIREG,
                    ctx_chkUseAutoReferenceThresh, ctx_txtReferenceThreshHREG,
                    ctx_txtReferenceThreshIREG,    ctx_chkUseAutoProbeEndThresh,
                    ctx_txtProbeEndThreshHREG,     ctx_txtProbeEndThreshIREG,
                    ctx_txtFullTankThreshOffset};
        case 1:
            return {cmd_TrimNearZone};
        case 2:
            return {ctx_chkUseAutoPEP,
                    ctx_chkPEPActivateHREG,
                    ctx_chkPEPActivateIREG,
                    ctx_txtPEPProductDCHREG,
                    ctx_txtPEPProductDCIREG,
                    cmd_PEPGetDC,
                    ctx_txtPEPProbeEndOffsetHREG,
                    ctx_txtPEPProbeEndOffsetIREG,
                    ctx_cboProbeEndAnchoring};
        case 3:
            return {ctx_chkPEPUse,      cmd_PEPSetup,          ctx_txtProductDC,
                    ctx_txtUsedDC,      ctx_txtDCEstimation,   cmd_ResetDCEstimation,
                    ctx_chkUseStaticDC, ctx_txtProbeEndOffset, ctx_cboProbeEndPulsePolarity};
        case 4:
            return {ctx_chkUseVC,         cmd_CalibrateVC, ctx_txtMaxDC,
                    cmd_ChangeMaxVaporDC, ctx_cboRRType,   ctx_txtVaporDCFF};
        case 5:
            return {ctx_chkSQM, ctx_chkSQMAlert, ctx_txtSignalQualityLimit, ctx_chkSQMSignoise,
                    ctx_txtSurfMargLimit};
        case 6:
            return {ctx_chkLevelSupervision, cmd_CalibrateLevelSupervision, cmd_TestMode,
                    ctx_cboAlarmBehavior,    ctx_txtTestModeTimeout,        ctx_chkExitTestMode,
                    ctx_txtRefEchoDist,      ctx_txtCalibRefEchoDist,       txt_diff,
                    ctx_txtRefEchoAmpl,      ctx_txtCalibRefEchoAmpl};
        case 7:
            return {ctx_chkUseAutoEchoTracking,    ctx_txtEchoTimeoutHREG, ctx_txtEchoTimeoutIREG,
                    ctx_txtCloseDistHREG,          ctx_txtCloseDistIREG,   ctx_txtDampingValue,
                    ctx_cboLostMeasurementBehavior};
        default:
            return {};
    }
}

// ---- tab change, Read and Store ----

void Frm_AdvancedGuided::RunSqmHandlers() {
    ctx_chkSQM_OutputValueChange();
    ctx_chkSQMAlert_OutputValueChange();
    ctx_chkSQMSignoise_OutputValueChange();
}

void Frm_AdvancedGuided::TabChange(int tab) {
    Hourglass hourglass;
    DevicePage::TabChange(tab);
    if (Online()) return;
    if (tab == 3) ctx_chkPEPUse_OutputValueChange();
    if (tab == 5) RunSqmHandlers();
}

void Frm_AdvancedGuided::AfterOfflineRead(int tab, PageLists& lists) {
    auto& records = TabTags[std::size_t(tab)];
    for (std::size_t k = 0; k < records.size() && k < lists.Tags.size(); ++k) {
        records[k] = lists.Tags[k];
        MergeBoxes(records[k], false);
    }
    switch (tab) {
        case 0:
            for (int i = 0; i < 3; ++i) s_ManageControlledCtls(0, i, false);
            break;
        case 1: {
            const bool done = ctx_chkTNZDone->CheckBoxValue();
            img_info[2]->setVisible(done);
            lbl_TNZDone->setText(AppQ("APPID_FRMDEVSPECCONF_TNZDONE"));
            lbl_TNZDone->setVisible(done);
            break;
        }
        case 2:
            s_ManageControlledCtls(2, 0, false);
            break;
        case 3:
            s_PEPSupported(true);
            img_info[1]->setVisible(ctx_chkPEPDone->CheckBoxValue());
            lbl_PEPDone->setVisible(ctx_chkPEPDone->CheckBoxValue());
            break;
        case 4:
            s_VCSupported(true);
            img_info[0]->setVisible(ctx_chkVCDone->CheckBoxValue());
            lbl_VCDone->setVisible(ctx_chkVCDone->CheckBoxValue());
            break;
        case 6:
            cmd_CalibrateLevelSupervision->setEnabled(false);
            cmd_TestMode->setEnabled(false);
            break;
        case 7:
            s_ManageControlledCtls(7, 0, false);
            break;
        default:
            break;
    }
}

void Frm_AdvancedGuided::StoreTab(int tab) {
    auto& records = TabTags[std::size_t(tab)];
    for (std::size_t k = 0; k < records.size(); ++k)
        if (!(tab == 2 && k == 2)) MergeBoxes(records[k], true);
    PageLists lists = TabLists(tab, true);
    binding::gfla_StoreSmartControls(lists.Controls, lists.Linked, lists.Tags);
    if (Online()) return;
    cmd_Read_Click();
    if (tab == 0 || tab == 2 || tab == 7) {
        const double stored = records[0].DeviceValue;
        for (int other : {0, 2, 7})
            if (other != tab) TabTags[std::size_t(other)][0].DeviceValue = stored;
    }
    if (tab == 3) ctx_chkPEPUse_OutputValueChange();
    if (tab == 5) RunSqmHandlers();
}

}  // namespace gdx::pages
