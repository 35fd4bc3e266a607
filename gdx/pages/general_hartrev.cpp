// The HART revision change of the General page: the revision message "HART5" or "HART7" written
// to the device, the channel told the new revision, and the page following the device
// object's HartRevChanged.
#include <QApplication>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/general.h"
#include "gdx/pages/hartmessage.h"
#include "gdx/pages/pagekit.h"

namespace gdx::pages {

using model_detail::Check;

namespace {

// Yes, No and Cancel, the question icon, No the default.
constexpr std::int32_t kHartRevQuestionStyle = 291;

}  // namespace

std::string Frm_General::RevisionMessage(std::int32_t target) {
    return HartRevisionMessage(target);
}

// Switches the device between revisions 5 and 7. The steps depend on their order: the user
// confirms, the message is written, its completion leaves the outcome in l_MsgStatus and
// b_MsgWriteDone, then the channel, the address and the device object follow. An answer other than
// Yes returns before anything is disabled, so that path needs no exitSteps.
void Frm_General::cmd_ChangeHARTRev_Click() {
    cls_VIDevice& d = *o_ActiveDevice;
    const std::int32_t rev = d.HartRevision();
    // The page and the button come back after every start of a change.
    const auto exitSteps = [this] {
        SleepDoEvents(1000);
        setEnabled(true);
        cmd_ChangeHARTRev->setEnabled(true);
    };
    if (rev != 5 && rev != 7) {
        ShowPlainBox("Wrong HART Revision!", "", BoxIcon::None);
        exitSteps();
        return;
    }
    // The target is the other of the two revisions: 7 gives 5, and 5 gives 7.
    const std::int32_t target = rev == 5 ? 7 : 5;
    const std::string value = std::to_string(target);
    if (gfl_ShellMsgBox(cls_Language::fc_SubstituteValuesInString(
                            AppText("APPID_FRMGENERAL_HARTREVQUESTION"), {value}),
                        kHartRevQuestionStyle,
                        AppText("APPID_FRMGENERAL_HARTREVCONFIRM")) != kAnswerYes)
        return;
    try {
        setEnabled(false);
        Hourglass busy;
        cmd_ChangeHARTRev->setEnabled(false);
        if (!o_User().fb_ClientAvailable()) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        // Set before the write because the completion reads it to decide whether a bad status is
        // final or only noted.
        b_ModemModified = fb_ModemModification(d);
        // Both results are cleared first, so that an earlier change cannot decide this one. They
        // are read right after WriteDeviceMessage, so the completion has to have run by then.
        l_MsgStatus = 0;
        b_MsgWriteDone = false;
        // A device that does not answer within the bound fails the change.
        WriteDeviceMessage(
            d, RevisionMessage(target),
            [this](const std::string& id, std::int32_t command, std::int32_t status) {
                CallbackMsg_SendDeviceCommandComplete(id, command, status);
            });
        // Neither flag set means the write failed outright. A noted status also sets
        // b_MsgWriteDone, and goes on to the search below.
        if (!b_MsgWriteDone && l_MsgStatus == 0) {
            exitSteps();  // the failed write was reported by the completion
            return;
        }
        if (l_MsgStatus != 0) {
            // A noted status fails the change only if the device can't be found either. The search
            // uses the address expected after the change: with target 5, address 20 is looked for
            // at 15, while address 9 stays 9.
            const std::int16_t probe =
                target == 5 && d.DeviceAddress() > 15 ? std::int16_t(15) : d.DeviceAddress();
            if (!o_User().ft_IdentifyDevice("HART", 1, probe).Found)
                throw GdxError(l_MsgStatus, "");
        }
        SleepDoEvents(700);
        Check(o_User().fl_SetChannelProperty("HART", "Version", hv::Variant(LONG(target))));
        SleepDoEvents(3000);
        const std::string changed = cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_FRMGENERAL_HARTREVCHANGED"), {value});
        // Polling addresses under HART 5 end at 15, so a higher one is brought down to 15 in the
        // device object, the page's copy and the text box alike.
        if (target == 5 && d.DeviceAddress() >= 16) {
            d.s_ApplyDeviceAddress(15);
            l_DevAddress = 15;
            gs_AddInfoText(changed);
            gs_AddInfoMessage("APPID_COMMON_ADDRESSSETTO15");
            txt_DevAddress->setText("15");
            MarkPlain(txt_DevAddress, false);
        } else {
            gs_AddInfoText(changed);
            txt_Protocol->setText(QString("HART (rev %1)").arg(target));
        }
        // Comes last, when the channel and the address already fit the new revision.
        d.s_HartRevChanged(target);
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, "cmd_ChangeHARTRev_Click", false);
    }
    // Reached after success and after a caught exception, so the page is enabled again either way.
    exitSteps();
}

// Completion of the message write. With b_ModemModified set on a HART device, the status is kept
// in l_MsgStatus and the write counts as done, which leaves the verdict to
// cmd_ChangeHARTRev_Click. In other cases a status other than 0 is reported here and
// b_MsgWriteDone stays false.
void Frm_General::CallbackMsg_SendDeviceCommandComplete(const std::string&, std::int32_t lCommand,
                                                        std::int32_t lStatus) {
    if (lCommand == kCommandWriteMessage && Upper(o_ActiveDevice->Protocol()) == "HART" &&
        b_ModemModified) {
        l_MsgStatus = lStatus;
        lStatus = 0;
    }
    if (lStatus == 0) {
        b_MsgWriteDone = true;
        return;
    }
    QApplication::restoreOverrideCursor();
    std::string description = AppText("APPID_FRMGEN_WRITE_MESSAGE_FAILED");
    gs_ReportError(lStatus, description, m_frame.name, "CallbackMsg_SendDeviceCommandComplete",
                   false);
}

// Brings the page in line with the new revision. An exception ends the refresh silently, and what
// was updated before it stays.
void Frm_General::o_ActiveDevEvents_HartRevChanged(std::int32_t l_HartRevision) {
    try {
        // Another revision leaves the protocol text and the layout as they are, but the address
        // and burst state are still refreshed.
        if (l_HartRevision == 5 || l_HartRevision == 7) {
            txt_Protocol->setText(QString("HART (rev %1)").arg(l_HartRevision));
            SetHartRevLayout(l_HartRevision == 7);
        }
        // The active device is looked up in the list again before its address and state are read.
        gdx::o_ActiveDevice() = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        cls_VIDevice& d = *o_ActiveDevice;
        l_DevAddress = d.DeviceAddress();
        txt_DevAddress->setText(QString::number(l_DevAddress));
        MarkPlain(txt_DevAddress, false);
        Hourglass busy;
        if (!d.SensorBusConnection) {
            if (d.DeviceState())
                s_ApplyBurstState();
            else
                b_BurstModeOn = b_OtherDeviceBursting = false;
        }
    } catch (const std::exception&) {
    }
}

}  // namespace gdx::pages
