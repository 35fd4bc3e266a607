/*
 * Sends a HART message to a device and judges the result, either for an ordinary message or for a
 * text that asks for another HART revision. RevisionRequest tells the two apart, and its non-zero
 * result is what StoreRevisionRequest takes as the target. Both store functions write through
 * WriteHeld, which either reports a failure at once or, under a modified modem, hands the status
 * back. The store function then lets an identification of the device decide whether that status
 * counts.
 */
#include "gdx/pages/hartmessage.h"

#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/activate.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/pagekit.h"

namespace gdx::pages {

using model_detail::Check;

bool fb_ModemModification(const cls_VIDevice& d) {
    if (Upper(d.Protocol()) != "HART") return false;
    hv::Variant modem;
    // A property that cannot be read counts as an unmodified modem, so failures are then reported
    // directly.
    return o_User().fb_GetChannelProperty("HART", "ModemModification", modem) &&
           modem.ToLong() >= 2;
}

std::string HartRevisionMessage(std::int32_t target) {
    std::string message = target == 7 ? "HART7" : "HART5";
    message.resize(32, ' ');
    return message;
}

void WriteDeviceMessage(
    cls_VIDevice& d, const std::string& message,
    const std::function<void(const std::string&, std::int32_t, std::int32_t)>& complete) {
    const std::vector<hv::Variant> args = o_User().fva_WriteMessage(
        message, std::to_string(d.DeviceAddress()) + "." + d.DeviceType(), d.Protocol());
    // The callback runs before this function returns, so callers may capture their locals by
    // reference.
    if (args.size() >= 3)
        complete(args[0].ToString(), std::int32_t(args[1].ToLong()),
                 std::int32_t(args[2].ToLong()));
}

namespace {

// Yes, No and Cancel, the question icon, No the default.
constexpr std::int32_t kQuestionStyle = 291;

// The write of a message whose completion status is held back under a modified modem: the
// held status, or 0. A refusal outside the modem path is reported under `form` and gives
// false.
bool WriteHeld(cls_VIDevice& d, const std::string& message, const std::string& form,
               std::int32_t& held) {
    const bool modem = fb_ModemModification(d);
    held = 0;
    bool refused = false;
    WriteDeviceMessage(d, message,
                       [&](const std::string&, std::int32_t command, std::int32_t status) {
                           // This return comes before the status test, so a failure under a
                           // modified modem is neither reported nor counted as refused. The caller
                           // must look at the held status even when the result is true.
                           if (command == kCommandWriteMessage && modem) {
                               held = status;
                               return;
                           }
                           if (status == 0) return;
                           refused = true;
                           std::string description = AppText("APPID_FRMGEN_WRITE_MESSAGE_FAILED");
                           gs_ReportError(status, description, form,
                                          "CallbackMsg_SendDeviceCommandComplete", false);
                       });
    return !refused;
}

}  // namespace

std::int32_t RevisionRequest(const cls_VIDevice& d, const std::string& message) {
    if (!gfv_IsHart7Supported(&d) || Upper(d.Protocol()) != "HART") return 0;
    const std::string upper = Upper(message);
    // Only the bare five characters or the full 32 match: "hart7" gives 7, while "HART7" followed
    // by a single blank gives 0 and stays an ordinary message.
    for (std::int32_t target : {5, 7})
        if (upper == HartRevisionMessage(target).substr(0, 5) ||
            upper == HartRevisionMessage(target))
            return target;
    return 0;
}

void StoreRevisionRequest(cls_VIDevice& d, hv::widgetpack::ctx_GDXTextBox* entry,
                          std::int32_t requested, const RevisionSteps& steps) {
    if (!d.DeviceState()) {
        gfl_ShellMsgBox(AppText("ADDID_FRMGENERAL_HARTREVINOFFLINE"), kStyleInformation,
                        AppText("APPID_FRMGENERAL_CMDHARTREV"));
        return;
    }
    // The entry goes back to the device's own message whatever happens.
    const struct Reset {
        // The destructor covers the early returns and the exceptions below. It is set up after the
        // off-line check, so off line the entry keeps what was typed.
        hv::widgetpack::ctx_GDXTextBox* box;
        ~Reset() { box->setModifiedValue(binding::Reg(box).DeviceValue()); }
    } reset{entry};
    // Read before the write, because the choice of the probe address below depends on the revision
    // the device had.
    const std::int32_t old = d.HartRevision();
    if (old == requested) {
        gs_AddInfoText(AppText("APPID_FRMGENERAL_HARTREVUNCHANGED"));
        return;
    }
    // A device at neither revision has no revision to switch to.
    if (old != 5 && old != 7) {
        ShowPlainBox("Wrong HART Revision!", "", BoxIcon::None);
        return;
    }
    const std::string value = std::to_string(requested);
    // No and Cancel both end here, with nothing written and the entry reset.
    if (gfl_ShellMsgBox(cls_Language::fc_SubstituteValuesInString(
                            AppText("APPID_FRMGENERAL_HARTREVQUESTION"), {value}),
                        kQuestionStyle, AppText("APPID_FRMGENERAL_HARTREVCONFIRM")) != kAnswerYes)
        return;
    if (!o_User().fb_ClientAvailable()) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
    std::int32_t held = 0;
    {
        // The inner block ends the busy state before the later steps run, and also when the write
        // is refused or throws.
        if (steps.busy) steps.busy(true);
        const struct Idle {
            const RevisionSteps& s;
            ~Idle() {
                if (s.busy) s.busy(false);
            }
        } idle{steps};
        // A device that does not answer within the bound fails the change.
        if (!WriteHeld(d, HartRevisionMessage(requested), steps.form, held)) return;
        if (held != 0) {
            // A HART 5 polling address ends at 15, so a device leaving revision 7 at address 20,
            // say, is looked for at 15; one at address 3 is looked for at 3. If it answers there,
            // the held failure is dropped and the change goes on.
            const std::int16_t probe =
                old == 7 && d.DeviceAddress() > 15 ? std::int16_t(15) : d.DeviceAddress();
            if (!o_User().ft_IdentifyDevice("HART", 1, probe).Found) throw GdxError(held, "");
        }
    }
    if (steps.written) steps.written();
    // Checked after the write and the page's own step; when the program is ending, neither the
    // device object nor the channel is updated.
    if (Ctx().gb_EndProgram) return;
    gs_AddInfoText(cls_Language::fc_SubstituteValuesInString(
        AppText("APPID_FRMGENERAL_HARTREVCHANGED"), {value}));
    // Brings the device object in line with the range of revision 5, before the revision event is
    // raised: address 20 becomes 15, while 15 and below stay.
    if (requested == 5 && d.DeviceAddress() >= 16) {
        d.s_ApplyDeviceAddress(15);
        gs_AddInfoText(AppText("APPID_COMMON_ADDRESSSETTO15"));
    }
    d.s_HartRevChanged(requested);
    Check(o_User().fl_SetChannelProperty("HART", "Version", hv::Variant(LONG(requested))));
    if (steps.changed) steps.changed(requested);
}

void StoreModemMessage(cls_VIDevice& d, hv::widgetpack::ctx_GDXTextBox* entry,
                       const std::string& form) {
    binding::Set(entry, "EnableControl", false);
    const struct Enable {
        // Enables the entry on every way out, including a refused write and the throw below.
        hv::widgetpack::ctx_GDXTextBox* box;
        ~Enable() { box->setEnableControl(true); }
    } enable{entry};
    std::int32_t held = 0;
    // A refused write has already been reported. Returning here skips the flag changes at the end,
    // so the entry is not marked as stored.
    if (!WriteHeld(d, S(binding::Reg(entry).Value().toString()), form, held)) return;
    if (held != 0 && !o_User().ft_IdentifyDevice("HART", 1, d.DeviceAddress()).Found)
        throw GdxError(held, "");
    // Reached only when the write was accepted or the device still answers at its address; both
    // marks are cleared so that the entry counts as stored.
    binding::Set(entry, "CFail", false);
    binding::Set(entry, "DataModified", false);
}

}  // namespace gdx::pages
