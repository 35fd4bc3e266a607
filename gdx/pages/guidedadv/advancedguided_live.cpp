// frm_AdvancedGuided while it is open: the tabs' live values, the automatic/manual pairs, the
// check boxes' dependent controls and the device and settings events.
#include <QLocale>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/pagetools.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using gdx::pages::Whole;

namespace {

constexpr const char* kName = "frm_AdvancedGuided";

bool Value(const w::ctx_GDXCheckBox* c) {
    return c->CheckBoxValue();
}
void Ec(QObject* c, bool v) {
    binding::Set(c, "EnableControl", v);
}
// The device's value of a control's register as a number.
double DeviceNumber(QObject* c) {
    return binding::Reg(c).DeviceValue().toDouble();
}

}  // namespace

void Frm_AdvancedGuided::ConnectRules() {
    const auto on = [this](w::ctx_GDXCheckBox* c, void (Frm_AdvancedGuided::*handler)()) {
        connect(c, &w::ctx_GDXCheckBox::OutputValueChange, this,
                [this, handler] { (this->*handler)(); });
    };
    on(ctx_chkLevelSupervision, &Frm_AdvancedGuided::ctx_chkLevelSupervision_OutputValueChange);
    on(ctx_chkPEPActivateHREG, &Frm_AdvancedGuided::ctx_chkPEPActivateHREG_OutputValueChange);
    on(ctx_chkPEPUse, &Frm_AdvancedGuided::ctx_chkPEPUse_OutputValueChange);
    on(ctx_chkSQM, &Frm_AdvancedGuided::ctx_chkSQM_OutputValueChange);
    on(ctx_chkSQMAlert, &Frm_AdvancedGuided::ctx_chkSQMAlert_OutputValueChange);
    on(ctx_chkSQMSignoise, &Frm_AdvancedGuided::ctx_chkSQMSignoise_OutputValueChange);
    // A change of an automatic check box offers the value in use as the manual setting; the
    // box set back to what the device holds puts the settings back as the device holds them.
    const auto pairRow = [this](w::ctx_GDXCheckBox* c, int tab, int index) {
        connect(c, &w::ctx_GDXCheckBox::DataModifiedSetTrue, this,
                [this, tab, index] { s_ManageControlledCtls(tab, index, true); });
        connect(c, &w::ctx_GDXCheckBox::DataModifiedReset, this,
                [this, tab, index] { s_ManageControlledCtls(tab, index, false, true); });
    };
    // The tab and index numbers pick the row in s_ManageControlledCtls and have to match its
    // branches; a pair without a branch is ignored silently.
    pairRow(ctx_chkUseAutoInterfaceThresh, 0, 0);
    pairRow(ctx_chkUseAutoReferenceThresh, 0, 1);
    pairRow(ctx_chkUseAutoProbeEndThresh, 0, 2);
    pairRow(ctx_chkUseAutoPEP, 2, 0);
    pairRow(ctx_chkUseAutoEchoTracking, 7, 0);
    connect(cmd_CalibrateLevelSupervision, &QPushButton::clicked, this,
            [this] { cmd_CalibrateLevelSupervision_Click(); });
    connect(cmd_TestMode, &QPushButton::clicked, this, [this] { cmd_TestMode_Click(); });
    connect(cmd_CalibrateVC, &QPushButton::clicked, this, [this] { cmd_CalibrateVC_Click(); });
    connect(cmd_ResetDCEstimation, &QPushButton::clicked, this,
            [this] { cmd_ResetDCEstimation_Click(); });
    connect(cmd_TrimNearZone, &QPushButton::clicked, this, [this] { cmd_TrimNearZone_Click(); });
    connect(cmd_PEPGetDC, &QPushButton::clicked, this, [this] { cmd_PEPGetDC_Click(); });
    connect(cmd_ChangeMaxVaporDC, &QPushButton::clicked, this,
            [this] { cmd_ChangeMaxVaporDC_Click(); });
    connect(cmd_PEPSetup, &QPushButton::clicked, this, [this] { cmd_PEPSetup_Click(); });
}

// ---- live values ----

void Frm_AdvancedGuided::GroupValues(int g) {
    // Spreads the values of an arrived group over the page. For the tabs, g is the index into both
    // Groups and TabTags; the two status groups have no tab and are dealt with first, so their
    // numbers never reach the switch below.
    cls_VIDevice& d = *o_ActiveDevice;
    auto& group = Groups[std::size_t(g)];
    if (g == kCommandStatusGroup || g == kTestStatusGroup) {
        // Without a tag the flag stays false, and ReadStatusRegister goes on waiting for a real
        // answer.
        if (group.MultiTags.empty()) return;
        StatusTags[0].DeviceValue = StatusTags[0].OutputValue = group.MultiTags[0].DeviceValue;
        // A value that cannot be converted counts as 0, that is no bit set, but the flag is raised
        // all the same, since an answer did come. The value is stored before the flag, which lets
        // the waiting command go on.
        const auto value = hv::forms::CLng(group.MultiTags[0].DeviceValue);
        (g == kCommandStatusGroup ? l_CommandStatus : l_HLSTestStatus) = value ? *value : 0;
        (g == kCommandStatusGroup ? b_CommandStatusRead : b_HLSTestStatusRead) = true;
        return;
    }
    auto& records = TabTags[std::size_t(g)];
    for (std::size_t k = 0; k < records.size() && k < group.MultiTags.size(); ++k)
        records[k] = group.MultiTags[k];
    switch (g) {
        case 0:
            for (int i = 0; i < 3; ++i) s_ManageControlledCtls(0, i, false);
            break;
        case 1:
            // With the value 0 the trim is not offered: the note says that it is disabled, whether
            // or not one was done before. b_TNZAllowed keeps this verdict for DeviceLock, which
            // needs it to set the button after an unlock.
            if (binding::Get(ctx_cboFidElimActive, "OutputValue").toInt() == 0) {
                img_info[2]->show();
                lbl_TNZDone->setText(AppQ("APPID_FRMDEVSPECCONF_TNZDISABLED"));
                lbl_TNZDone->show();
                b_TNZAllowed = false;
            } else {
                img_info[2]->setVisible(Value(ctx_chkTNZDone));
                lbl_TNZDone->setText(AppQ("APPID_FRMDEVSPECCONF_TNZDONE"));
                lbl_TNZDone->setVisible(Value(ctx_chkTNZDone));
                b_TNZAllowed = true;
            }
            cmd_TrimNearZone->setEnabled(Online() && Writable() && b_TNZAllowed);
            break;
        case 2:
            s_ManageControlledCtls(2, 0, false);
            break;
        case 3: {
            img_info[1]->setVisible(Value(ctx_chkPEPDone));
            lbl_PEPDone->setVisible(Value(ctx_chkPEPDone));
            // A value up to 1 is taken as a fraction and turned into percent: 0.85 becomes 85. A
            // value above 1 is taken as percent already and left alone, so that 85 does not become
            // 8500.
            const double fraction = DeviceNumber(ctx_txtDCEstimation);
            if (fraction <= 1) binding::Set(ctx_txtDCEstimation, "DeviceValue", fraction * 100);
            // The order matters: s_PEPSupported enables the dependent controls together, and the
            // handler of ctx_chkPEPUse then closes them again if the function is switched off. The
            // other way round they would stay open.
            s_PEPSupported(Value(ctx_chkPEPSupported));
            if (Value(ctx_chkPEPSupported)) ctx_chkPEPUse_OutputValueChange();
            break;
        }
        case 4:
            img_info[0]->setVisible(Value(ctx_chkVCDone));
            lbl_VCDone->setVisible(Value(ctx_chkVCDone));
            if (d.VaporCompensationAvailable())
                s_VCSupported(Value(ctx_chkVCSupported));
            else
                ShowTab(tab_Form, 4, false);
            // Comes after s_VCSupported, which has just closed the check box. If the function is
            // on without being supported, the box is opened again so that it can be switched off.
            if (!Value(ctx_chkVCSupported) && Value(ctx_chkUseVC)) Ec(ctx_chkUseVC, true);
            break;
        case 6: {
            img_info[5]->setVisible(Value(ctx_chkCalibratedActive));
            lbl_LSDone->setVisible(Value(ctx_chkCalibratedActive));
            img_Warning->setVisible(Value(ctx_chkTestModeActive));
            lbl_TestModeActive->setVisible(Value(ctx_chkTestModeActive));
            // While the check box holds a change that is still pending, the buttons keep their
            // state; they follow the setting on the device.
            if (!binding::Reg(ctx_chkLevelSupervision).Modified()) {
                const bool on = Value(ctx_chkLevelSupervision) && Writable();
                cmd_CalibrateLevelSupervision->setEnabled(on);
                cmd_TestMode->setEnabled(on);
            }
            // The bit's position is looked up by the entry's name and then turned into a mask:
            // index 3 gives 8. An index of 31 or more would not fit the signed 32-bit value and
            // gives 0 like a missing entry, so the note stays hidden.
            std::string entry = "Test_Disabled_Surface_Too_Close";
            const int bit =
                d.fi_GetBitIndex("HLSInfo-TestModeStatus",
                                 KindCode(binding::Reg(ctx_chkTestModeActive).Kind()), entry);
            // No such entry (-1) gives the mask 0.5, which is no bit.
            const std::int32_t mask = bit >= 0 && bit < 31 ? std::int32_t(1) << bit : 0;
            const bool disabled = (Whole(DeviceNumber(ctx_chkTestModeActive)) & mask) != 0;
            img_info[6]->setVisible(disabled);
            lbl_InfoTestDisabled->setVisible(disabled);
            ShowDifference(true);
            // Set last, when the controls of the tab show the new state, because
            // cmd_TestMode_Click goes on as soon as it sees this flag.
            b_LSTabUpdated = true;
            break;
        }
        case 7:
            s_ManageControlledCtls(7, 0, false);
            break;
        default:
            break;
    }
}

// ---- the difference of the reflector distances ----

QString Frm_AdvancedGuided::DistanceDifference(double actual, double calibrated,
                                               std::int32_t lengthUnit) {
    // A positive result means that the actual distance is longer than the calibrated one. 1.2346 m
    // against 1 m gives 0.235 m after the rounding and 235 in millimetres, so the units agree on
    // one rounded length.
    const QLocale locale;
    // Rounded to millimetres in metres first, then converted.
    const double metres = locale.toDouble(locale.toString(actual - calibrated, 'f', 3));
    const double shown = metres * gfd_GetUnitFactor(0, 1, lengthUnit);
    int decimals = 3;
    switch (lengthUnit) {
        case 0:
            decimals = 0;
            break;
        case 5:
        case 7:
            decimals = 1;
            break;
        default:
            break;
    }
    return locale.toString(shown, 'f', decimals);
}

// With testZero a distance of 0, which is also what a value that is no number gives, counts as not
// available and leads to N/A. GroupValues asks for this test; a change of units does not, as it
// has already told N/A apart by the text.
void Frm_AdvancedGuided::ShowDifference(bool testZero) {
    const double actual = DeviceNumber(ctx_txtRefEchoDist);
    const double calibrated = DeviceNumber(ctx_txtCalibRefEchoDist);
    ShowDifferenceText(testZero && (actual == 0 || calibrated == 0)
                           ? QString()
                           : DistanceDifference(actual, calibrated, ShownLengthUnit()));
}

void Frm_AdvancedGuided::ShowDifferenceText(const QString& difference) {
    // A value that is not available has no length: its unit would read as a measured one.
    txt_diff->setText(difference.isEmpty() ? QStringLiteral("N/A") : difference);
    lbl_DiffUnits->setText(difference.isEmpty() ? QString()
                                                : Q(gfc_GetDeviceUnitText(ShownLengthUnit())));
}

std::int32_t Frm_AdvancedGuided::ShownLengthUnit() {
    return Ctx().o_AppSettings ? Ctx().o_AppSettings->LengthUnit() : 1;
}

void Frm_AdvancedGuided::o_AppSettingsEvent_OutputUnitsChange() {
    try {
        binding::gs_UpdateUnitLabels(this);
        // The shown text is the memory of the last state, so this literal has to stay the same as
        // the one in ShowDifferenceText. Otherwise the difference is worked out again from the
        // distances the controls hold, in the new unit.
        if (txt_diff->text() == "N/A")
            ShowDifferenceText({});
        else
            ShowDifference(false);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "o_AppSettingsEvent_OutputUnitsChange", false);
    }
}

// ---- automatic/manual pairs ----

void Frm_AdvancedGuided::s_PositionControlled(QWidget* o_Holding, QWidget* o_Input) {
    try {
        // Both lie in one layout cell; the geometry follows for a page shown before layout.
        o_Input->setGeometry(o_Holding->geometry());
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "s_PositionControlled", false);
    }
}

// Each automatic check box governs one or more pairs: the first control holds the manual setting,
// the second shows the value in use. This finds the pairs for a tab and row and has
// s_ManageSingleCtl switch them. b_CopyUsedValue offers the value in use as the manual setting,
// b_SetBack returns to the one on the device.
void Frm_AdvancedGuided::s_ManageControlledCtls(int l_Tab, int l_Index, bool b_CopyUsedValue,
                                                bool b_SetBack) {
    try {
        using Row = std::vector<std::pair<QWidget*, QWidget*>>;
        QWidget* useAuto = nullptr;
        Row pairs;
        if (l_Tab == 0 && l_Index == 0) {
            useAuto = ctx_chkUseAutoInterfaceThresh;
            pairs = {{ctx_txtInterfaceThreshHREG, ctx_txtInterfaceThreshIREG}};
        } else if (l_Tab == 0 && l_Index == 1) {
            useAuto = ctx_chkUseAutoReferenceThresh;
            pairs = {{ctx_txtReferenceThreshHREG, ctx_txtReferenceThreshIREG}};
        } else if (l_Tab == 0 && l_Index == 2) {
            useAuto = ctx_chkUseAutoProbeEndThresh;
            pairs = {{ctx_txtProbeEndThreshHREG, ctx_txtProbeEndThreshIREG}};
        } else if (l_Tab == 2 && l_Index == 0) {
            useAuto = ctx_chkUseAutoPEP;
            pairs = {{ctx_chkPEPActivateHREG, ctx_chkPEPActivateIREG},
                     {ctx_txtPEPProductDCHREG, ctx_txtPEPProductDCIREG},
                     {ctx_txtPEPProbeEndOffsetHREG, ctx_txtPEPProbeEndOffsetIREG}};
        } else if (l_Tab == 7 && l_Index == 0) {
            useAuto = ctx_chkUseAutoEchoTracking;
            pairs = {{ctx_txtEchoTimeoutHREG, ctx_txtEchoTimeoutIREG},
                     {ctx_txtCloseDistHREG, ctx_txtCloseDistIREG}};
        } else {
            return;
        }
        for (const auto& [holding, input] : pairs)
            s_ManageSingleCtl(useAuto, holding, input, b_CopyUsedValue, b_SetBack);
        if (l_Tab == 2) {
            QObject* h = ctx_txtPEPProductDCHREG;
            // isHidden tells whether the control itself was hidden. isVisible would also be false
            // while another tab is in front, and the button would then be disabled for no reason.
            cmd_PEPGetDC->setEnabled(!ctx_txtPEPProductDCHREG->isHidden() &&
                                     !binding::Get(h, "ReadOnly").toBool() &&
                                     binding::Get(h, "EnableControl").toBool());
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "s_ManageControlledCtls", false);
    }
}

// Online the two controls take turns: o_Input is shown for automatic, o_Holding for manual.
// Offline o_Holding is shown in both cases, read-only for automatic.
void Frm_AdvancedGuided::s_ManageSingleCtl(QWidget* o_UseAuto, QWidget* o_Holding, QWidget* o_Input,
                                           bool b_CopyUsedValue, bool b_SetBack) {
    // If the device does not offer the check box, its value says nothing about the mode, and the
    // pair is left as it stands.
    if (binding::Get(o_UseAuto, "DeviceTagNotFound").toBool() ||
        binding::Get(o_UseAuto, "DeviceTypeNotSupported").toBool() ||
        binding::Get(o_UseAuto, "DeviceVerNotSupported").toBool())
        return;
    // The manual setting is put back when the box no longer counts as modified, that is when it is
    // at the device's value again. This stands before the automatic branches return, so it holds
    // for both modes.
    if (b_SetBack && !binding::Reg(o_UseAuto).Modified())
        PutBack(o_Holding, binding::Reg(o_Holding).DeviceValue());
    const bool automatic = binding::Get(o_UseAuto, "CheckBoxValue").toBool();
    const bool readOnly = o_ActiveDevice->DeviceReadOnly;
    const auto differs = [](const QVariant& a, const QVariant& b) {
        return a.toDouble() != b.toDouble();
    };
    if (Online()) {
        if (automatic) {
            o_Holding->hide();
            o_Input->show();
            return;
        }
        o_Holding->show();
        o_Input->hide();
        binding::Set(o_Holding, "ReadOnly", readOnly);
        // The value in use is offered if it was read properly, the manual control may be written
        // and the two differ. With 42 in use and 35 as the manual setting, 42 is entered; with 42
        // in both, nothing is written.
        if (b_CopyUsedValue && !binding::Reg(o_Input).Failed() &&
            !binding::Reg(o_Input).DataNotAvailable() &&
            !binding::Get(o_Holding, "ReadOnly").toBool() &&
            differs(binding::Reg(o_Input).DeviceValue(), binding::Get(o_Holding, "OutputValue")))
            binding::Set(o_Holding, "ModifiedValue", binding::Reg(o_Input).DeviceValue());
        return;
    }
    o_Input->hide();
    o_Holding->show();
    if (automatic) {
        binding::Set(o_Holding, "ReadOnly", true);
        binding::Set(o_Holding, "ModifiedValue", binding::Reg(o_Holding).DeviceValue());
        // Cleared after ModifiedValue is set, so that putting the device's value back does not
        // count as a change by the user.
        binding::Set(o_Holding, "DataModified", false);
        return;
    }
    binding::Set(o_Holding, "ReadOnly", readOnly);
    if (b_CopyUsedValue && !binding::Get(o_Holding, "ReadOnly").toBool() &&
        differs(binding::Reg(o_Holding).DeviceValue(), binding::Get(o_Holding, "OutputValue")))
        binding::Set(o_Holding, "ModifiedValue", binding::Reg(o_Input).DeviceValue());
}

// ---- check boxes' dependent controls ----

void Frm_AdvancedGuided::ctx_chkLevelSupervision_OutputValueChange() {
    try {
        // The calibration and test mode buttons are not touched here. GroupValues sets them once
        // the change is no longer pending.
        const bool v = Value(ctx_chkLevelSupervision);
        fm_LSOptions->setEnabled(v);
        for (QObject* c : std::initializer_list<QObject*>{
                 ctx_lblAlarmBehavior, ctx_cboAlarmBehavior, ctx_lblTestModeTimeout,
                 ctx_txtTestModeTimeout, ctx_chkExitTestMode})
            Ec(c, v);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "ctx_chkLevelSupervision_OutputValueChange", false);
    }
}

void Frm_AdvancedGuided::ctx_chkPEPActivateHREG_OutputValueChange() {
    const bool v = Value(ctx_chkPEPActivateHREG);
    Ec(ctx_txtPEPProductDCHREG, v);
    Ec(ctx_txtPEPProbeEndOffsetHREG, v);
    cmd_PEPGetDC->setEnabled(v);
}

void Frm_AdvancedGuided::ctx_chkPEPUse_OutputValueChange() {
    try {
        const bool v = Value(ctx_chkPEPUse);
        for (QObject* c :
             std::initializer_list<QObject*>{ctx_txtProductDC, ctx_txtUsedDC, ctx_txtDCEstimation})
            Ec(c, v);
        // The reset is a command to the device and so needs it online and unlocked besides the
        // check box. cmd_PEPSetup is left out of this method, so the setup stays open with the
        // function switched off.
        cmd_ResetDCEstimation->setEnabled(v && Online() && !o_ActiveDevice->LockState);
        for (QObject* c : std::initializer_list<QObject*>{ctx_chkUseStaticDC, ctx_txtProbeEndOffset,
                                                          ctx_cboProbeEndPulsePolarity})
            Ec(c, v);
        fm_PEPManual->setEnabled(v);
        for (QObject* c :
             std::initializer_list<QObject*>{ctx_lblProductDC, ctx_lblUsedDC, ctx_lblProbeEndOffset,
                                             ctx_lblProbeEndPulse, ctx_lblDCEstimation})
            Ec(c, v);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "ctx_chkPEPUse_OutputValueChange", false);
    }
}

void Frm_AdvancedGuided::ctx_chkSQM_OutputValueChange() {
    const bool v = Value(ctx_chkSQM);
    fm_SQMAlerts->setEnabled(v);
    Ec(ctx_chkSQMAlert, v);
    Ec(ctx_chkSQMSignoise, v);
    // A limit needs both boxes: with ctx_chkSQM on and ctx_chkSQMAlert off, the alert box can be
    // operated but its limit stays closed. The two handlers below use the same conditions and have
    // to be changed together with this one.
    Ec(ctx_txtSignalQualityLimit, v && Value(ctx_chkSQMAlert));
    lbl_SignalQualityAlert->setEnabled(v && Value(ctx_chkSQMAlert));
    Ec(ctx_txtSurfMargLimit, v && Value(ctx_chkSQMSignoise));
    lbl_SignalNoiseAlert->setEnabled(v && Value(ctx_chkSQMSignoise));
}

void Frm_AdvancedGuided::ctx_chkSQMAlert_OutputValueChange() {
    const bool v = Value(ctx_chkSQMAlert) && Value(ctx_chkSQM);
    Ec(ctx_txtSignalQualityLimit, v);
    lbl_SignalQualityAlert->setEnabled(v);
}

void Frm_AdvancedGuided::ctx_chkSQMSignoise_OutputValueChange() {
    const bool v = Value(ctx_chkSQMSignoise) && Value(ctx_chkSQM);
    Ec(ctx_txtSurfMargLimit, v);
    lbl_SignalNoiseAlert->setEnabled(v);
}

// ---- device events ----

void Frm_AdvancedGuided::o_ActiveDevEvents_HartRevChanged(std::int32_t l_HartRevision) {
    // Hidden rather than disabled, since the handler of ctx_chkSQM enables this frame and would
    // otherwise bring it back.
    fm_SQMAlerts->setVisible(l_HartRevision != 5);
}

void Frm_AdvancedGuided::DeviceLock(bool state) {
    DevicePage::DeviceLock(state);
    // The rows are gone through again because the read-only state of the manual controls is set
    // there. The copy flag is false, so a lock or unlock does not enter the value in use as a
    // manual setting.
    s_ManageControlledCtls(0, 0, false);
    s_ManageControlledCtls(0, 1, false);
    s_ManageControlledCtls(0, 2, false);
    s_ManageControlledCtls(2, 0, false);
    s_ManageControlledCtls(7, 0, false);
    if (state) {
        // The remembered verdicts are left alone here, as the unlock below restores the buttons
        // from them.
        for (QPushButton* b :
             {cmd_TrimNearZone, cmd_PEPSetup, cmd_ResetDCEstimation, cmd_CalibrateVC,
              cmd_ChangeMaxVaporDC, cmd_CalibrateLevelSupervision, cmd_TestMode})
            b->setEnabled(false);
        return;
    }
    cmd_TrimNearZone->setEnabled(Online() && Writable() && b_TNZAllowed);
    cmd_PEPSetup->setEnabled(b_PEPSetupAllowed);
    cmd_ResetDCEstimation->setEnabled(b_ResetDCAllowed);
    cmd_CalibrateVC->setEnabled(b_CalibrateVCAllowed);
    cmd_ChangeMaxVaporDC->setEnabled(b_ChangeMaxVaporDCAllowed);
    // These two buttons have no remembered verdict, so their state is worked out from the check
    // box again.
    const bool ls = Value(ctx_chkLevelSupervision) && Online() && !o_ActiveDevice->LockState;
    cmd_CalibrateLevelSupervision->setEnabled(ls);
    cmd_TestMode->setEnabled(ls);
}

}  // namespace gdx::pages
