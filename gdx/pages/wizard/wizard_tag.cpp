// The wizard's store of the device-tag frame: widget by widget, the message either written,
// sent as the message-write command on a modem channel, or taken as a HART-revision command.
#include <QApplication>

#include "controls/widgetpack/textbox.h"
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
#include "gdx/pages/hartmessage.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/wizard/wizard.h"

namespace gdx::pages {

using model_detail::B;
using model_detail::Check;

namespace {

// Yes, No and Cancel, the question icon, No the default.
constexpr std::int32_t kQuestionStyle = 291;
// OK, information icon.
constexpr std::int32_t kStyleInformation = 64;

// "HART5" or "HART7", alone or padded with blanks to the 32 characters of the message: the
// target revision, else 0.
std::int32_t RevisionCommand(const std::string& upper) {
    for (std::int32_t target : {5, 7})
        if (upper == (target == 5 ? "HART5" : "HART7") || upper == HartRevisionMessage(target))
            return target;
    return 0;
}

}  // namespace

void frm_Wizard::StoreOneWidget(QObject* c) {
    std::vector<binding::MultiControlTag> none;
    binding::gfla_StoreSmartControls({c}, {}, none);
    SleepDoEvents(100);
}

void frm_Wizard::StoreDeviceTag() {
    cls_VIDevice& d = *o_ActiveDevice;
    for (wp::ctx_GDXTextBox* c : {ctx_txtDeviceTag, ctx_txtDeviceMessage, ctx_txtDeviceDescriptor})
        if (c->property("DataModified").toBool())
            c->setProperty("ModifiedValue", c->property("OutputValue").toString().toUpper());
    if (ctx_txtDeviceTag->property("DataModified").toBool()) b_TagStored = true;
    StoreOneWidget(ctx_txtDeviceTag);
    b_ModemModification = fb_ModemModification(d);
    l_MsgWriteStatus = 0;
    const std::string message =
        Upper(S(ctx_txtDeviceMessage->property("ModifiedValue").toString()));
    const std::int32_t command = RevisionCommand(message);
    if (gfv_IsHart7Supported(&d) && Upper(d.Protocol()) == "HART" && command != 0)
        ChangeHartRevision(message);
    else if (b_ModemModification)
        WriteModemMessage();
    else
        StoreOneWidget(ctx_txtDeviceMessage);
    for (QObject* c : std::initializer_list<QObject*>{ctx_txtDeviceDescriptor, ctx_txtDeviceDate,
                                                      ctx_txtLongTag})
        StoreOneWidget(c);
}

void frm_Wizard::CallbackMsg_SendDeviceCommandComplete(const std::string&, std::int32_t lCommand,
                                                       std::int32_t lStatus) {
    if (lCommand == kCommandWriteMessage && b_ModemModification &&
        Upper(o_ActiveDevice->Protocol()) == "HART") {
        l_MsgWriteStatus = lStatus;
        lStatus = 0;
    }
    b_MsgWriteFailed = lStatus != 0;
    if (lStatus != 0) {
        QApplication::restoreOverrideCursor();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::string description = AppText("APPID_FRMGEN_WRITE_MESSAGE_FAILED");
        gs_ReportError(lStatus, description, "frm_Wizard", "CallbackMsg_SendDeviceCommandComplete",
                       false);
    }
    b_MsgWriteDone = true;
}

void frm_Wizard::ChangeHartRevision(const std::string& message) {
    cls_VIDevice& d = *o_ActiveDevice;
    // The message box goes back to the device's own message whatever happens.
    struct Restore {
        wp::ctx_GDXTextBox* box;
        ~Restore() { box->setProperty("ModifiedValue", box->property("DeviceValue")); }
    } restore{ctx_txtDeviceMessage};
    if (!d.DeviceState()) {
        gfl_ShellMsgBox(AppText("ADDID_FRMGENERAL_HARTREVINOFFLINE"), kStyleInformation,
                        AppText("APPID_FRMGENERAL_CMDHARTREV"));
        return;
    }
    const std::int32_t old = d.HartRevision();
    if (message.find(std::to_string(old)) != std::string::npos) {
        gs_AddInfoText(AppText("APPID_FRMGENERAL_HARTREVUNCHANGED"));
        return;
    }
    const std::int32_t target = old == 5 ? 7 : 5;
    const std::string value = std::to_string(target);
    if (gfl_ShellMsgBox(cls_Language::fc_SubstituteValuesInString(
                            AppText("APPID_FRMGENERAL_HARTREVQUESTION"), {value}),
                        kQuestionStyle, AppText("APPID_FRMGENERAL_HARTREVCONFIRM")) != kAnswerYes)
        return;
    b_MsgWriteDone = false;
    // A device that does not answer within the bound fails the change.
    WriteDeviceMessage(this, d, HartRevisionMessage(target),
                       [this](const std::string& id, std::int32_t c, std::int32_t s) {
                           CallbackMsg_SendDeviceCommandComplete(id, c, s);
                       });
    // A write refused outside the modem path was reported by its completion.
    if (b_MsgWriteFailed) return;
    if (l_MsgWriteStatus != 0) {
        const std::int16_t probe =
            old == 7 && d.DeviceAddress() > 15 ? std::int16_t(15) : d.DeviceAddress();
        if (!o_User().ft_IdentifyDevice("HART", 1, probe).Found)
            throw GdxError(l_MsgWriteStatus, "");
    }
    cls_User& user = o_User();
    if (!user.SMApp()) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
    // Up to 12 polls of half a second for the channel to follow; a channel that does not is
    // no failure.
    for (int i = 0; i < 12; ++i) {
        hv::Variant version;
        if (!user.fb_GetChannelProperty("HART", "Version", version) || version.ToLong() != old)
            break;
        SleepDoEvents(500);
        if (Ctx().gb_EndProgram) return;
    }
    const std::string changed = cls_Language::fc_SubstituteValuesInString(
        AppText("APPID_FRMGENERAL_HARTREVCHANGED"), {value});
    if (target == 5) {
        if (d.DeviceAddress() < 16) {
            gs_AddInfoText(changed);
        } else {
            d.SetDeviceAddress(15);
            if (IDevice* sm = d.SMDevice()) {
                sm->put_Address(B("15").Get());
                sm->Configure();
            }
            gs_AddInfoText(changed);
            gs_AddInfoText(AppText("APPID_COMMON_ADDRESSSETTO15"));
        }
        s_ShowLongTag(false);
        d.s_HartRevChanged(5);
        Check(user.fl_SetChannelProperty("HART", "Version", hv::Variant(LONG(5))));
    } else {
        gs_AddInfoText(changed);
        d.s_HartRevChanged(7);
        Check(user.fl_SetChannelProperty("HART", "Version", hv::Variant(LONG(7))));
        s_ShowLongTag(true);
    }
}

void frm_Wizard::WriteModemMessage() {
    cls_VIDevice& d = *o_ActiveDevice;
    l_MsgWriteStatus = 0;
    b_MsgWriteDone = false;
    WriteDeviceMessage(this, d, S(ctx_txtDeviceMessage->property("ModifiedValue").toString()),
                       [this](const std::string& id, std::int32_t c, std::int32_t s) {
                           CallbackMsg_SendDeviceCommandComplete(id, c, s);
                       });
    if (l_MsgWriteStatus == 0) return;
    if (o_User().ft_IdentifyDevice("HART", 1, d.DeviceAddress()).Found) return;
    ctx_txtDeviceMessage->setProperty("EnableControl", true);
    throw GdxError(l_MsgWriteStatus, "");
}

}  // namespace gdx::pages
