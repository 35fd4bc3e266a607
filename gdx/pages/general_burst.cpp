// Burst mode of the General page: whether the active device or another one on the HART line
// bursts, switching the active device's burst mode, and the burst command list of HART 7.
#include <cmath>

#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/general.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

// The caption names what the next click does, not the present state: a bursting device shows the
// disable text.
constexpr const char* kEnableCaption = "Enable Burst Mode";
constexpr const char* kDisableCaption = "Disable Burst Mode";

// Visual Basic's "Type mismatch", for an address text that is no number.
constexpr std::int32_t kErrTypeMismatch = 13;
// Yes and No, the question icon, No the default.
constexpr std::int32_t kBurstSaveQuestionStyle = 292;

// Joins address and type with a dot, the form in which fl_SetBurstMode is given the device:
// address 3 and type "vrn" make "3.vrn".
std::string DeviceId(const cls_VIDevice& d) {
    return std::to_string(d.DeviceAddress()) + "." + d.DeviceType();
}

}  // namespace

// An index outside the table, including the -1 Qt reports for a combo without a selection, gives
// -1, which callers must test before using the result as a command number.
int Frm_General::BurstCommandOfIndex(int index) {
    return index >= 0 && index < int(kBurstCommands.size()) ? kBurstCommands[std::size_t(index)]
                                                            : -1;
}

// Works out the two burst flags afresh and sets the button from them. On a sensor bus connection
// it returns first, so flags and caption keep their last state; for a device that is off line both
// flags end false.
void Frm_General::s_ApplyBurstState() {
    cls_VIDevice& d = *o_ActiveDevice;
    if (d.SensorBusConnection) return;
    b_BurstModeOn = b_OtherDeviceBursting = false;
    if (d.DeviceState()) {
        std::string id;
        std::int32_t hartId = 0, manufacturer = 0;
        if (o_User().fb_CheckBurstMode(id, hartId, manufacturer, l_BurstUnitID)) {
            // When some device bursts, exactly one flag becomes true. With unit 2 active and unit
            // 5 bursting, b_OtherDeviceBursting is set, the caption still offers enabling, and the
            // click refuses with unit 5 in its message.
            b_BurstModeOn = l_BurstUnitID == d.DeviceUnitID();
            b_OtherDeviceBursting = !b_BurstModeOn;
        }
    }
    cmd_BurstMode->setText(b_BurstModeOn ? kDisableCaption : kEnableCaption);
}

// Toggles by b_BurstModeOn as last set, without asking the line again. HART 5 goes through the
// user object, HART 7 writes the burst select registers directly. Errors thrown on the way are
// reported in the catch block and leave the flag as it was.
void Frm_General::cmd_BurstMode_Click() {
    cls_VIDevice& d = *o_ActiveDevice;
    try {
        const std::int32_t rev = d.HartRevision();
        if (b_BurstModeOn) {
            Hourglass busy;
            if (rev == 5) {
                const std::int32_t result = o_User().fl_SetBurstMode(DeviceId(d), false);
                if (result != 0) {
                    Ctx().gl_LastError = result;
                    ShowPlainBox(AppText("APPID_BURSTMODE_TURNOFFFAILED_ERRMSG"),
                                 AppText("APPID_COMMON_BURSTMODE"), BoxIcon::Warning);
                    // Leaves before the flag and the caption change, so the button still offers
                    // disabling and the next click tries again.
                    return;
                }
            } else if (rev == 7) {
                SleepDoEvents(300);
                // Disabling clears all three burst selects in one store, while enabling below sets
                // only the first. The count of 3 has to match the lengths of the name and value
                // lists.
                const std::int32_t result = d.fl_StoreRegisterValues(
                    {"HartAux-BurstModeSelect1", "HartAux-BurstModeSelect2",
                     "HartAux-BurstModeSelect3"},
                    {hv::Variant(std::int16_t(0)), hv::Variant(std::int16_t(0)),
                     hv::Variant(std::int16_t(0))},
                    3, KindCode(RegisterKind::Holding));
                if (result != 0) throw GdxError(result, "Failed to store Burst Mode Select");
                gs_AddInfoMessage(AppText("APPID_BURSTMODE_DISABLED") + " " +
                                  d.LogicalDeviceName());
            }
            b_BurstModeOn = false;
            cmd_BurstMode->setText(kEnableCaption);
            return;
        }
        // Refused before the address is checked or anything is stored: this page can't switch off
        // the other device's bursting.
        if (b_OtherDeviceBursting) {
            ShowPlainBox(cls_Language::fc_SubstituteValuesInString(
                             AppText("APPID_COMMON_BURSTDEVICEONTHELINK_CANTTURNON"),
                             {std::to_string(l_BurstUnitID)}),
                         "", BoxIcon::Information);
            return;
        }
        const std::string address = S(txt_DevAddress->text());
        if (!gfv_IsValidNumber(address))
            throw GdxError(kErrTypeMismatch, "Type mismatch");  // nothing is switched
        // Three things count as unsaved: an address text that differs from l_DevAddress, a marked
        // command list, and a modified command register. With 5 typed and 3 kept, the first alone
        // raises the question.
        const bool unsaved = std::lround(hv::forms::Val(address)) != l_DevAddress ||
                             IsMarkedModified(cbo_BurstCmdNum1H7) ||
                             binding::Reg(ctx_cboBurstModeCmdNo).Modified();
        // Without unsaved input no question appears. An answer other than Yes does not cancel: the
        // input stays unstored and enabling goes on.
        if (unsaved && gfl_ShellMsgBox(AppText("APPID_FRMGENERAL_BURSTMODE_SAVECHANGES_MSGTEXT"),
                                       kBurstSaveQuestionStyle,
                                       AppText("APPID_COMMON_ENABLEBURSTMODE")) == kAnswerYes)
            cmd_Store_Click();
        // Created only after the question, so the busy state doesn't cover the time the user takes
        // to answer.
        Hourglass busy;
        if (rev == 5) {
            const std::int32_t result = o_User().fl_SetBurstMode(DeviceId(d), true);
            if (result != 0) {
                Ctx().gl_LastError = result;
                throw GdxError(result, AppText("APPID_BURSTMODE_TURNOFFFAILED_ERRMSG"));
            }
        } else if (rev == 7) {
            SleepDoEvents(200);
            const std::int32_t result = d.fl_StoreRegisterValues({"HartAux-BurstModeSelect1"},
                                                                 {hv::Variant(std::int16_t(1))}, 1,
                                                                 KindCode(RegisterKind::Holding));
            if (result != 0) throw GdxError(result, "Failed to store Busrt Mode Select");
            SleepDoEvents(800);
            gs_AddInfoMessage(AppText("APPID_BURSTMODE_ENABLED") + " " + d.LogicalDeviceName());
        }
        gs_UpdateMainCaption();
        gs_CustomizeDeviceStateOptions();
        cmd_BurstMode->setText(kDisableCaption);
        // Set last, so a failed store above, which throws, leaves the flag off and the next click
        // tries to enable again.
        b_BurstModeOn = true;
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, "cmd_BurstMode_Click", false);
    }
}

// Marks the list by comparing the chosen command with the device's value, so going back to the
// device's command removes the mark. Without a valid choice the present mark stays.
void Frm_General::cbo_BurstCmdNum1H7_Click() {
    const int command = BurstCommandOfIndex(cbo_BurstCmdNum1H7->currentIndex());
    if (command < 0) return;
    const int device = int(
        hv::forms::Val(binding::Reg(ctx_txtBurstCmdNum1H7).DeviceValue().toString().toStdString()));
    MarkPlain(cbo_BurstCmdNum1H7, command != device);
}

// Settles the list's mark from the result in the bound text register: a failed register turns it
// into the refused mark, anything else clears it.
void Frm_General::s_BurstCommandStored() {
    // A refused burst command stays marked until the device takes one.
    const QColor look = PlainMark(cbo_BurstCmdNum1H7);
    // Only a pending or refused change is settled here; a list with another look, such as a locked
    // one, must keep it.
    if (look != kColorModified && look != kColorRefused) return;
    const bool refused = binding::Reg(ctx_txtBurstCmdNum1H7).Failed();
    MarkPlain(cbo_BurstCmdNum1H7, false, refused);
}

}  // namespace gdx::pages
