// frm_AdvancedGuided's service commands: level-supervision calibration and test mode,
// vapour-compensation calibration, the reset of the DC estimation and the near-zone trim,
// with the one-tag status reads they poll and the support verdicts of their tabs.
#include <QLocale>

#include <chrono>
#include <optional>
#include <thread>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/units.h"
#include "gdx/model/sink.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/calib/calibratehls.h"
#include "gdx/pages/calib/dctools.h"
#include "gdx/pages/calib/maxdcwizard.h"
#include "gdx/pages/calib/pepwizard.h"
#include "gdx/pages/calib/trimnearzone.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/pagetools.h"
#include "platform/forms/wait.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using gdx::pages::AtLeast;
using gdx::pages::Whole;

namespace {

constexpr const char* kName = "frm_AdvancedGuided";
constexpr std::int32_t kStyleOkCancel = 1;
constexpr std::int32_t kStyleCritical = 16;
constexpr std::int32_t kStyleQuestion = 32;
constexpr std::int32_t kErrVcFailed = -122;
constexpr std::int32_t kErrTestModeDisabled = -127;
const char* const kCrLf = "\r\n";

// titleKey is a text key that is looked up here, while text has to be finished already. The return
// value is the user's answer; callers that ask a question compare it with kAnswerYes and take
// another answer as a refusal.
std::int32_t Box(const std::string& text, std::int32_t style, const char* titleKey = nullptr) {
    return gfl_ShellMsgBox(text, style, titleKey ? AppText(titleKey) : std::string());
}

// A completion: shown and added to the information window.
void Completed(const char* key, const char* titleKey) {
    Box(AppText(key), kStyleInformation, titleKey);
    gs_AddInfoMessage(key);
}

// Turns a result code into an exception, so the command handlers can run straight on and leave
// failures to their catch blocks. 0 is success; another value becomes the GdxError's number.
void Check(std::int32_t result) {
    if (result != 0) throw GdxError(result, gfc_GetErrorText(result));
}

// Without settings the unit is 1, which has no case of its own in DistanceText and so is shown in
// metres with three decimals.
std::int32_t LengthUnit() {
    return Ctx().o_AppSettings ? Ctx().o_AppSettings->LengthUnit() : 1;
}

// Whether the named entry of a bit-field register is set; a failed read counts as 0.
bool BitSet(cls_VIDevice& d, const char* tag, std::int32_t kind, const char* entry) {
    hv::Variant value;
    d.fl_GetSingleRegValue(tag, kind, value);
    // The conversion's hr decides whether v may be used, and a negative index means that the
    // register has no such entry. Both are tested before fb_CheckBit, so neither case leads to a
    // test on a meaningless bit.
    HRESULT hr = S_OK;
    const double v = value.ToDouble(&hr);
    std::string name = entry;
    const std::int16_t bit = d.fi_GetBitIndex(tag, kind, name);
    return SUCCEEDED(hr) && bit >= 0 && d.fb_CheckBit(Whole(v), bit);
}

}  // namespace

// Converts a length in metres to the given unit and adds the unit's text. With unit 0, 0.5 becomes
// "500 mm"; with unit 1 it becomes "0.5 m".
std::string Frm_AdvancedGuided::DistanceText(double metres, std::int32_t lengthUnit) {
    int decimals = 3;
    const char* unit = " m";
    switch (lengthUnit) {
        case 0:
            decimals = 0, unit = " mm";
            break;
        case 5:
            decimals = 1, unit = " in";
            break;
        case 6:
            unit = " ft";
            break;
        case 7:
            decimals = 1, unit = " cm";
            break;
        default:
            break;
    }
    const double shown = metres * gfd_GetUnitFactor(0, 1, lengthUnit);
    const QLocale locale;
    // Writing with fixed decimals and reading back rounds the number; the second text in 'g'
    // format then drops trailing zeros. 0.5 m is first written as 0.500 and ends as 0.5. Both
    // directions use one locale, since a decimal comma would not be read back under a locale that
    // expects a point.
    const double rounded = locale.toDouble(locale.toString(shown, 'f', decimals));
    return locale.toString(rounded, 'g', 15).toStdString() + unit;
}

// With a key, the looked-up text replaces the exception's own message, so of a GdxError thrown in
// a handler just the number reaches the report. An exception that is no GdxError is reported as
// kErrUnknown.
void Frm_AdvancedGuided::CommandFailed(const std::exception& e, const char* procedure,
                                       const char* key) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    std::string description = key ? AppText(key) : std::string(e.what());
    gs_ReportError(g ? g->Number() : kErrUnknown, description, kName, procedure, false);
}

// ---- status reads ----

void Frm_AdvancedGuided::ReadStatusRegister(int g, const char* tag, bool& flag) {
    // Reads one register through a group made for this read alone. The answer does not come back
    // from a call here: GroupValues receives it, stores the value and sets the flag that belongs
    // to group g, and the wait below ends on that flag. So g and flag have to match; with the
    // wrong flag the wait would run into its time-out.
    cls_VIDevice& d = *o_ActiveDevice;
    // Both status groups share StatusTags, and GroupValues writes to its first record, so the
    // record has to be there before the group can deliver.
    StatusTags.assign(1, TagRecord(d, tag, 1, {}));
    // The guard stands before Create, so the group is destroyed on each way out, including the
    // throws below, and does not outlive its read.
    struct Remove {
        Frm_AdvancedGuided* page;
        int group;
        ~Remove() { page->Destroy(group); }
    } remove{this, g};
    // A failure of Create is seen through gl_LastError. An error left there by earlier work is
    // cleared first, or it would be taken for one of this group.
    Ctx().gl_LastError = 0;
    Create(g, GroupLists(g));
    if (Ctx().gl_LastError != 0) throw GdxError(Ctx().gl_LastError, "");
    // A register the device does not define gives no group and would never answer.
    if (!Groups[std::size_t(g)].Created) throw GdxError(kErrCommunicationFailure, "");
    flag = false;
    // Bounded by the one-shot read's time-out: a device that does not answer is a failure.
    const auto result =
        hv::forms::WaitFor([&flag] { return flag; }, kDeviceAnswerTimeout, &Ctx().gb_EndProgram);
    if (result != hv::forms::WaitResult::Done)
        throw GdxError(kErrCommunicationFailure, gfc_GetErrorText(kErrCommunicationFailure));
}

void Frm_AdvancedGuided::s_ReadStatus() {
    ReadStatusRegister(kCommandStatusGroup, "SysInfo-DeviceCommandStatus", b_CommandStatusRead);
}

void Frm_AdvancedGuided::s_ReadHLSTestError() {
    ReadStatusRegister(kTestStatusGroup, "HLSInfo-TestModeStatus", b_HLSTestStatusRead);
}

// ---- support verdicts ----

void Frm_AdvancedGuided::s_PEPSupported(bool supported) {
    const bool writable = Writable();
    binding::Set(ctx_chkPEPUse, "EnableControl", supported);
    cmd_PEPSetup->setEnabled(supported && writable);
    // The verdict is remembered without the writable part. DeviceLock uses it to give the button
    // back after an unlock, when this method has not run again.
    b_PEPSetupAllowed = supported;
    fm_PEPManual->setEnabled(supported);
    for (QObject* c : std::initializer_list<QObject*>{ctx_txtProductDC, ctx_lblProductDC,
                                                      ctx_txtDCEstimation, ctx_lblDCEstimation})
        binding::Set(c, "EnableControl", supported);
    cmd_ResetDCEstimation->setEnabled(supported && writable);
    b_ResetDCAllowed = supported;
    for (QObject* c : std::initializer_list<QObject*>{
             ctx_chkUseStaticDC, ctx_txtProbeEndOffset, ctx_lblProbeEndOffset,
             ctx_cboProbeEndPulsePolarity, ctx_lblProbeEndPulse, ctx_txtUsedDC, ctx_lblUsedDC})
        binding::Set(c, "EnableControl", supported);
    img_info[3]->setVisible(!supported);
    lbl_PEPNotSupported->setVisible(!supported);
    if (!Online()) {
        cmd_PEPSetup->setEnabled(false);
        cmd_ResetDCEstimation->setEnabled(false);
    }
}

void Frm_AdvancedGuided::s_VCSupported(bool supported) {
    // A device whose software predates the tab's registers has the option but neither the
    // support bit nor the calibration: the tab and its commands say so, naming the version.
    const bool inSoftware = TabTags[4].size() < 3 || TabTags[4][2].Supported();
    supported = supported && inSoftware;
    const QString why =
        inSoftware ? AppQ("APPID_FRMDEVSPECCONF_VCNOTSUPPORTED")
                   : Q(cls_Language::fc_SubstituteValuesInString(
                         AppText("APPID_FRMADVGUIDED_VCNOTINSOFTWARE"),
                         {o_ActiveDevice ? o_ActiveDevice->DeviceVersion() : "", kVaporVersion}));
    lbl_VCNotSupported->setText(why);
    for (QPushButton* command : {cmd_CalibrateVC, cmd_ChangeMaxVaporDC})
        command->setToolTip(supported ? QString() : why);
    const bool writable = Writable();
    binding::Set(ctx_chkUseVC, "EnableControl", supported);
    cmd_CalibrateVC->setEnabled(supported && writable);
    b_CalibrateVCAllowed = supported;
    binding::Set(ctx_lblMaxDC, "EnableControl", supported);
    binding::Set(ctx_txtMaxDC, "EnableControl", supported);
    cmd_ChangeMaxVaporDC->setEnabled(supported && writable);
    b_ChangeMaxVaporDCAllowed = supported;
    binding::Set(ctx_lblVaporDCFF, "EnableControl", supported);
    binding::Set(ctx_txtVaporDCFF, "EnableControl", supported);
    img_info[4]->setVisible(!supported);
    lbl_VCNotSupported->setVisible(!supported);
    if (!Online()) {
        cmd_CalibrateVC->setEnabled(false);
        cmd_ChangeMaxVaporDC->setEnabled(false);
    }
}

// ---- commands ----

void Frm_AdvancedGuided::cmd_CalibrateVC_Click() {
    // Stays null when the page is its own top-level window, so that the page does not disable
    // itself during the read.
    QWidget* main = window() != this ? window() : nullptr;
    struct Enable {
        QWidget* w;
        ~Enable() {
            if (w) w->setEnabled(true);
        }
    };
    try {
        if (!Online()) return;
        cls_VIDevice& d = *o_ActiveDevice;
        bool tooClose = false;
        {
            Hourglass busy;
            Enable enable{main};
            if (main) main->setEnabled(false);
            tooClose =
                BitSet(d, "VaporCompInfo-Status_RR0", 1, "RE_Distance_Close_To_Search_Limit");
        }
        // A surface too close ends the command here whatever the answer is, unlike in
        // cmd_CalibrateLevelSupervision_Click, where Yes goes on. The 0.5 is a fixed length in
        // metres, shown in the user's unit.
        if (tooClose) {
            Box(cls_Language::fc_SubstituteValuesInString(AppText("APPID_MSG_VC_SURF_TOO_CLOSE"),
                                                          {DistanceText(0.5, LengthUnit())}),
                kStyleOkCancel | kStyleExclamation);
            return;
        }
        // Taken from the device's value and not from a choice in the combo box that is still
        // unwritten, so the question names what the device holds.
        const int rrType = binding::Reg(ctx_cboRRType).DeviceValue().toInt();
        const std::string question = AppText("APPID_FRMSPECIFICCONFIG_VC_QUESTIONPART1") +
                                     ctx_cboRRType->GetEnumEntryText(rrType).toStdString() +
                                     AppText("APPID_FRMSPECIFICCONFIG_VC_QUESTIONPART2");
        if (Box(question, kStyleYesNoCancel | kStyleQuestion, "APPID_FRMDEVSPECCONF_VCCALIBRATE") !=
            kAnswerYes)
            return;
        bool failed = false;
        {
            Hourglass busy;
            // The result is kept and tested after the pause. This sleep blocks the thread, so no
            // events are handled during it, whereas SleepDoEvents further down lets them run.
            const std::int32_t sent = d.fl_CalibrateVC();
            // The device takes the command before it reports its status.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            Check(sent);
            gs_ProgressBarShow(60, AppText("APPID_FRMDEVSPECIFICCONFIG_VCCALIB"));
            struct Hide {
                ~Hide() { gs_ProgressBarHide(); }
            } hide;
            s_ReadStatus();
            SleepDoEvents(4000);
            s_ReadStatus();
            // A calibration still running after kCalibrationBound counts as failed.
            const auto until = std::chrono::steady_clock::now() + kCalibrationBound;
            // Mask 1 means still running and mask 4 means failed. A status of 5 keeps the loop
            // polling; when it turns to 4 the loop ends and the calibration has failed, and with 0
            // it has succeeded unless CFail is set. If the program ends meanwhile, the running bit
            // is still set and the result is a failure as well.
            while ((l_CommandStatus & 1) != 0 && std::chrono::steady_clock::now() < until &&
                   !Ctx().gb_EndProgram)
                s_ReadStatus();
            failed = (l_CommandStatus & 1) != 0 || (l_CommandStatus & 4) != 0 || d.CFail;
        }
        if (failed) {
            gs_AddInfoMessage("APPID_FRMSPECIFICCONFIG_VC_FAILED");
            // Caught by this method's own catch block, which reports the number -122 under the
            // text of its key.
            throw GdxError(kErrVcFailed, gfc_GetErrorText(kErrVcFailed));
        }
        Completed("APPID_FRMSPECIFICCONFIG_VC_COMPLETED", "APPID_FRMADVGUIDED_TAB_4");
        Hourglass busy;
        ReRead();
        SleepDoEvents(2000);
    } catch (const std::exception& e) {
        CommandFailed(e, "cmd_CalibrateVC_Click", "APPID_FRMSPECIFICCONFIG_VC_FAILED");
    }
}

void Frm_AdvancedGuided::cmd_CalibrateLevelSupervision_Click() {
    try {
        if (!Online() || !o_ActiveDevice->CapabilityHLS) return;
        cls_VIDevice& d = *o_ActiveDevice;
        std::optional<std::string> warning;
        {
            Hourglass busy;
            if (BitSet(d, "HLSInfo-Status", 1, "Surface_Close_Below_RR")) {
                hv::Variant v;
                d.fl_GetSingleRegValue("SipAux-HLS_AutoExitDistance", 0, v);
                HRESULT hr = S_OK;
                const double metres = v.ToDouble(&hr);
                warning = cls_Language::fc_SubstituteValuesInString(
                    AppText("APPID_MSG_HLS_SURF_TOO_CLOSE"),
                    {DistanceText(SUCCEEDED(hr) ? metres : 0, LengthUnit())});
            }
        }
        if (warning && Box(*warning, kStyleYesNoCancel | kStyleExclamation) != kAnswerYes) return;
        using Outcome = calib::frm_CalibrateHLS::Outcome;
        const Outcome outcome = calib::frm_CalibrateHLS::Run(window() != this ? window() : this);
        // With None the notes stay as they are. An outcome other than None and Completed hides
        // them, so that an earlier calibration is not shown as done after a failed one.
        if (outcome != Outcome::None) {
            img_info[5]->setVisible(outcome == Outcome::Completed);
            lbl_LSDone->setVisible(outcome == Outcome::Completed);
        }
    } catch (const std::exception& e) {
        CommandFailed(e, "cmd_CalibrateLevelSupervision_Click",
                      "APPID_FRMADVANCEDGUIDED_HLS_FAILED");
    }
}

void Frm_AdvancedGuided::cmd_TestMode_Click() {
    // Declared outside the try block, so the button is enabled again on each way out, and after an
    // exception once the catch block has reported it.
    struct EnableAfter {
        QPushButton* b;
        ~EnableAfter() { b->setEnabled(true); }
    } enableAfter{cmd_TestMode};
    const auto waitForTab = [this] {
        // Waits at most 20 times 500 ms, ten seconds in all, for GroupValues to set b_LSTabUpdated
        // when the values of tab 6 arrive. Running out of time is no error: the handler goes on
        // and reads the status itself.
        for (int pass = 0; pass < 20 && !b_LSTabUpdated; ++pass) {
            if (Ctx().gb_EndProgram) return;
            SleepDoEvents(500);
        }
    };
    const auto hideWarning = [this] {
        img_Warning->hide();
        lbl_TestModeActive->hide();
    };
    try {
        if (!Online()) return;
        cls_VIDevice& d = *o_ActiveDevice;
        // The state is taken once, before the command. The tab's update during the wait can change
        // the check box, while the branches below have to follow what was asked for.
        const bool active = ctx_chkTestModeActive->CheckBoxValue();
        if (!active &&
            Box(AppText("APPID_FRMADVANCEDGUIDED_HLSTESTQUESTION"),
                kStyleYesNoCancel | kStyleExclamation, "APPID_FRMADVGUIDED_HLS") != kAnswerYes)
            return;
        {
            Hourglass busy;
            cmd_TestMode->setEnabled(false);
            // Cleared before the command, so that an update from before it does not end the wait.
            b_LSTabUpdated = false;
            Check(active ? d.fl_TestModeOff() : d.fl_TestModeOn());
            waitForTab();
            s_ReadHLSTestError();
            SleepDoEvents(500);
        }
        if (active) {
            Completed("APPID_FRMADVGUIDED_TESTMODETURNEDFF", "APPID_FRMADVGUIDED_HLS");
            hideWarning();
            return;
        }
        if ((l_HLSTestStatus & 1) == 0)
            throw GdxError(kErrTestModeDisabled, gfc_GetErrorText(kErrTestModeDisabled));
        img_Warning->show();
        lbl_TestModeActive->show();
        if ((l_HLSTestStatus & 4) != 0)
            Completed("APPID_FRMADVGUIDED_TESTMODETURNEDON", "APPID_FRMADVGUIDED_HLS");
        // A later test overrides an earlier one, so with several bits set the last match names the
        // alarm: a status with 16 and 32 gives -128, and one with 64 gives -130 whatever the
        // others are.
        std::int32_t alarm = 0;
        if ((l_HLSTestStatus & 16) != 0) alarm = -129;
        if ((l_HLSTestStatus & 32) != 0) alarm = -128;
        if ((l_HLSTestStatus & 64) != 0) alarm = -130;
        if (alarm == 0) return;
        const std::string text = AppText("APPID_FRMADVGUIDED_TESTACTIVE_INALARM") + kCrLf + kCrLf +
                                 AppText("APPID_ERRDESC") + ":" + kCrLf + gfc_GetErrorText(alarm) +
                                 kCrLf + kCrLf + AppText("APPID_FRMADVGUIDED_EXITTEST");
        // Yes switches test mode off again. With another answer it stays on, and so does the
        // warning on the page.
        if (Box(text, kStyleYesNoCancel | kStyleCritical, "APPID_FRMADVGUIDED_HLS") != kAnswerYes)
            return;
        Hourglass busy;
        cmd_TestMode->setEnabled(false);
        // Still true from the first update; without the reset waitForTab would return at once.
        b_LSTabUpdated = false;
        Check(d.fl_TestModeOff());
        waitForTab();
        hideWarning();
    } catch (const std::exception& e) {
        CommandFailed(e, "cmd_TestMode_Click", "APPID_FRMADVGUIDED_TESTMODEFAILED");
    }
}

void Frm_AdvancedGuided::cmd_ResetDCEstimation_Click() {
    try {
        if (!Online()) return;
        {
            Hourglass busy;
            Check(o_ActiveDevice->fl_ResetPEPDCEst());
        }
        Completed("APPID_FRMADVGUIDED_RESET_DC_COMPLETED", "APPID_FRMADVGUIDED_TAB_2");
    } catch (const std::exception& e) {
        CommandFailed(e, "cmd_ResetDCEstimation_Click", "APPID_FRMADVGUIDED_RESET_DC_FAILED");
    }
}

void Frm_AdvancedGuided::cmd_ChangeMaxVaporDC_Click() {
    try {
        if (!o_ActiveDevice) return;
        calib::frm_ChangeMaxDCWizard::Run(window() != this ? window() : this);
        Hourglass busy;
        SleepDoEvents(100);
        cmd_Read_Click();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "cmd_ChangeMaxVaporDC_Click", false);
    }
}

void Frm_AdvancedGuided::cmd_PEPSetup_Click() {
    try {
        if (!Online()) return;
        cls_VIDevice& d = *o_ActiveDevice;
        // The page's groups stay quiet while the wizard reads and commands.
        const auto callbacks = [&](bool on) {
            for (const auto& g : Groups)
                if (g.Created) d.s_EnableCallBack(g.GroupName, on);
        };
        callbacks(false);
        calib::frm_PEPWizard::Run(window() != this ? window() : this);
        callbacks(true);
        // With its callbacks off the page has not followed the wizard's changes, so it is read
        // again as a whole.
        cmd_Read_Click();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "cmd_PEPSetup_Click", false);
    }
}

void Frm_AdvancedGuided::cmd_PEPGetDC_Click() {
    try {
        calib::GetDCFromChart(this, ctx_txtPEPProductDCHREG);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "cmd_PEPGetDC_Click", false);
    }
}

void Frm_AdvancedGuided::cmd_TrimNearZone_Click() {
    try {
        cls_VIDevice& d = *o_ActiveDevice;
        if (!Online() || !d.CapabilityTrimNearZone) return;
        // From 2A2 on the device reports the trim's progress: the trim dialog follows it.
        if (AtLeast(d.DeviceVersion(), "2A2")) {
            calib::frm_TrimNearZone::Run(window() != this ? window() : this);
            Hourglass busy;
            cmd_Read_Click();
            SleepDoEvents(1500);
            return;
        }
        if (Box(AppText("APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_QUESTION"),
                kStyleYesNoCancel | kStyleQuestion,
                "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE") != kAnswerYes)
            return;
        {
            Hourglass busy;
            Check(d.fl_TrimNearZone(false));
            gs_ProgressBarShow(30, "Trimming near zone");
            struct Hide {
                ~Hide() { gs_ProgressBarHide(); }
            } hide;
            // The trim is given a fixed time; the device reports no status for it.
            SleepDoEvents(30000);
        }
        // Completion here means that the command was accepted and the fixed time has passed.
        Completed("APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED",
                  "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE");
    } catch (const std::exception& e) {
        CommandFailed(e, "cmd_TrimNearZone_Click", "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_FAILED");
    }
}

}  // namespace gdx::pages
