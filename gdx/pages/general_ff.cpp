// The General page's fieldbus side: the node address and the modes of the transducer and the
// resource block, with the combos' states and their status images, and the release of the
// page's read groups.
#include <QLayout>
#include <QStyle>

#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/connect.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/general.h"
#include "gdx/pages/pagekit.h"

namespace gdx::pages {

namespace {

// Yes, No and Cancel with the exclamation icon.
constexpr std::int32_t kQuestionStyle = kStyleYesNoCancel + kStyleExclamation;
// The fieldbus default and visitor addresses.
constexpr std::int32_t kFirstVisitorAddress = 248;

}  // namespace

// Fills the calls through which the page reaches the fieldbus device and wires both block combos.
// Each call looks up o_ActiveDevice when it runs, so it follows a change of the active device.
// This has to run before a block mode or address change uses ff.
void Frm_General::BuildFieldbus() {
    ff.GetBlockMode = [this](std::int32_t& mode, const std::string& block) {
        return o_ActiveDevice->fl_GetFFBlockMode(mode, block);
    };
    ff.SetBlockMode = [this](std::int32_t& mode, const std::string& block) {
        return o_ActiveDevice->fl_SetFFBlockMode(mode, block);
    };
    ff.SetDeviceAddress = [this](std::int32_t& address) {
        return o_ActiveDevice->fl_SetFFDeviceAddress(address);
    };
    for (bool transducer : {true, false}) {
        const BlockCombo b = Block(transducer);
        b.image->setPixmap(style()->standardPixmap(QStyle::SP_MessageBoxWarning));
        b.image->hide();
        fm_FFMode->layout()->addWidget(b.image);
        // The activated signal comes only from a user's choice, so setting the index by code
        // doesn't run the click. The loop variable is captured by value because the handler
        // outlives the loop.
        connect(b.combo, &QComboBox::activated, this, [this, transducer] {
            transducer ? cbo_FFMode_Click() : cbo_FFResBlockMode_Click();
        });
        StatusPicture(b.image, [this, transducer] {
            transducer ? img_FFMode_Click() : img_FFResBlockMode_Click();
        });
    }
}

// Bundles what differs between the two blocks, so the state and change methods below exist once.
// The mode is a pointer to a member of cls_VIDevice, applied to the active device at each use; the
// message points into this form.
Frm_General::BlockCombo Frm_General::Block(bool transducer) {
    if (transducer)
        return {cbo_FFMode, img_FFMode,       &c_FFModeMsg,
                lbl_FFMode, kTransducerBlock, &cls_VIDevice::FFMode,
                "s_FFMode"};
    return {cbo_FFResBlockMode, img_FFResBlockMode, &c_FFResBlockModeMsg,
            lbl_ResBlockMode,   kResourceBlock,     &cls_VIDevice::FFResBlockMode,
            "s_FFResBlockMode"};
}

// ---- the combos' states ----

void Frm_General::SetModified(const BlockCombo& b, bool modified) {
    // Also ends an earlier failed or read-only state: the status image goes and the combo accepts
    // choices again.
    try {
        MarkPlain(b.combo, modified);
        b.image->hide();
        AttributesOf(b.combo).locked = false;
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, std::string(b.name) + "_SetModified", false);
    }
}

void Frm_General::SetReadOnly(const BlockCombo& b, bool readOnly) {
    try {
        b.image->hide();
        AttributesOf(b.combo).locked = readOnly;
        // Off line there is no mode to keep: the list would only open to snap back to a
        // mode nobody read.
        b.combo->setEnabled(!readOnly || o_ActiveDevice->DeviceState());
        if (!readOnly) return MarkPlain(b.combo, false);
        MarkLocked(b.combo);
        // Off line the image explains why there is no mode; its click shows the message set here.
        // On line a read-only combo shows no image.
        if (!o_ActiveDevice->DeviceState()) {
            AttributesOf(b.image).picture = "2";
            b.image->show();
            *b.message = AppText("MSG_COMMON_DATANOTAVAILABLE");
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, std::string(b.name) + "_SetReadOnly", false);
    }
}

// Shows that the device refused a mode. The combo is locked, so further picks snap back in
// BlockClick, until SetModified or SetReadOnly with false releases it.
void Frm_General::SetCFail(const BlockCombo& b) {
    try {
        AttributesOf(b.combo).locked = true;
        MarkPlain(b.combo, false, true);
        AttributesOf(b.image).picture = "1";
        b.image->show();
        *b.message = AppText("MSG_CFAIL");
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, std::string(b.name) + "_SetCFail", false);
    }
}

void Frm_General::BlockClick(const BlockCombo& b) {
    try {
        // A locked combo keeps the device's mode whatever the user picked.
        if (ReadAttributes(b.combo).locked) {
            // Moving the index emits currentIndexChanged; the blocker keeps the snap back from
            // being taken for a new choice.
            const QSignalBlocker block(b.combo);
            b.combo->setCurrentIndex(int((*o_ActiveDevice).*b.mode));
            return;
        }
        // Compares with the device's mode, so picking that mode again clears the mark: with mode 1
        // held, picking 0 marks the combo and picking 1 unmarks it.
        SetModified(b, b.combo->currentIndex() != (*o_ActiveDevice).*b.mode);
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, S(b.combo->objectName()) + "_Click", false);
    }
}

void Frm_General::s_FFMode_SetModified(bool modified) {
    SetModified(Block(true), modified);
}
void Frm_General::s_FFResBlockMode_SetModified(bool modified) {
    SetModified(Block(false), modified);
}
void Frm_General::s_FFMode_SetReadOnly(bool readOnly) {
    SetReadOnly(Block(true), readOnly);
}
void Frm_General::s_FFResBlockMode_SetReadOnly(bool readOnly) {
    SetReadOnly(Block(false), readOnly);
}
void Frm_General::s_FFMode_SetCFail() {
    SetCFail(Block(true));
}
void Frm_General::s_FFResBlockMode_SetCFail() {
    SetCFail(Block(false));
}
void Frm_General::cbo_FFMode_Click() {
    BlockClick(Block(true));
}
void Frm_General::cbo_FFResBlockMode_Click() {
    BlockClick(Block(false));
}
void Frm_General::img_FFMode_Click() {
    ExplainStatus(c_FFModeMsg, S(lbl_FFMode->text()));
}
void Frm_General::img_FFResBlockMode_Click() {
    ExplainStatus(c_FFResBlockModeMsg, S(lbl_ResBlockMode->text()));
}

// ---- the changes ----

bool Frm_General::AskBlockModeChange() {
    const std::string text = AppText("APPID_MSG_CHANGEBLOCKMODE_QUESTION1_3") + "\r\n\r\n" +
                             AppText("APPID_MSG_CHANGEBLOCKMODE_QUESTION2") + "\r\n\r\n" +
                             AppText("APPID_MSG_COMMON_AREYOUSURE");
    // No and Cancel both count as a refusal.
    return gfl_ShellMsgBox(text, kQuestionStyle, AppText("APPID_MSG_CHANGEBLOCKMODE")) ==
           kAnswerYes;
}

// Returns 0 when the mode is stored, -1 when the user declines, and otherwise the error number.
// StoreFieldbus relies on -1 meaning a refusal.
std::int32_t Frm_General::ChangeBlockMode(const BlockCombo& b, std::int32_t mode, bool ask,
                                          const char* procedure) {
    try {
        if (ask && !AskBlockModeChange()) return -1;
        // The store call takes its mode by reference, so it works on a copy and the requested mode
        // stays intact.
        std::int32_t m = mode;
        if (const std::int32_t r = ff.SetBlockMode(m, b.block); r != 0) {
            std::string description = "Failed to store Block Mode";
            gs_ReportError(r, description, m_frame.name, procedure, true);
            SetCFail(b);
            return r;
        }
        cls_VIDevice& d = *o_ActiveDevice;
        // Recorded only after the device took the mode, so after a failure the combo still snaps
        // back to the old one.
        d.*b.mode = mode;
        // Only the transducer block decides whether the device's configuration can be
        // written.
        if (b.block == std::string(kTransducerBlock)) {
            // The read-only state is worked out first, then applied to the controls; in reverse
            // order they would follow the state from before the change.
            d.s_CalculateDeviceReadOnly();
            d.s_SetControlReadOnly();
        }
        SetModified(b, false);
        return 0;
    } catch (const GdxError& e) {
        // Caught ahead of std::exception so that the error's own number reaches the caller instead
        // of kErrUnknown.
        gs_ReportException(e, m_frame.name, procedure, false);
        return e.Number();
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, procedure, false);
        return kErrUnknown;
    }
}

std::int32_t Frm_General::s_ChangeFFMode(std::int32_t mode) {
    return ChangeBlockMode(Block(true), mode, true, "s_ChangeFFMode");
}

std::int32_t Frm_General::s_ChangeFFResBlockMode(std::int32_t mode, bool skipConfirmation) {
    return ChangeBlockMode(Block(false), mode, !skipConfirmation, "s_ChangeFFResBlockMode");
}

// Moves the device to another node address, taking the resource block out of service for it when
// needed. Returns 0 for an ordinary address, 1 for a visitor address, -1 when the user declines,
// and otherwise the error number.
std::int32_t Frm_General::fl_ChangeFFAddress(std::int32_t newAddress) {
    bool restore = false;
    std::int32_t result = 0;
    // Mode 0 is automatic and mode 1 out of service in these calls.
    const auto backToAuto = [this] {
        std::int32_t automatic = 0;
        return ff.SetBlockMode(automatic, kResourceBlock);
    };
    try {
        std::int32_t resMode = 0;
        if (const std::int32_t r = ff.GetBlockMode(resMode, kResourceBlock); r != 0)
            throw GdxError(r, "");
        // Addresses from 248 up are visitor addresses: 247 gives result 0 and 248 gives 1.
        const bool visitor = newAddress >= kFirstVisitorAddress;
        result = visitor ? 1 : 0;
        std::string prompt = AppText(visitor ? "APPID_MSG_CHANGEADDRESS_QUESTION1_2"
                                             : "APPID_MSG_CHANGEADDRESS_QUESTION1") +
                             "\r\n\r\n" + AppText("APPID_MSG_CHANGEADDRESS_QUESTION2") + "\r\n\r\n";
        // The caution appears only when the block runs in automatic mode, since only then does the
        // change below take it out of service.
        if (resMode == 0) prompt += AppText("APPID_MSG_FF_CAUTION") + "\r\n\r\n";
        prompt += AppText("APPID_MSG_COMMON_AREYOUSURE");
        if (gfl_ShellMsgBox(prompt, kQuestionStyle, AppText("APPID_MSG_CHANGEADDRESS")) !=
            kAnswerYes) {
            gs_ProgressBarHide();
            return -1;
        }
        if (resMode == 0) {
            std::int32_t outOfService = 1;
            if (const std::int32_t r = ff.SetBlockMode(outOfService, kResourceBlock); r != 0)
                throw GdxError(r, "");
            // Set only once the block has really left automatic mode, so an earlier failure
            // doesn't trigger a needless switch back.
            restore = true;
        }
        gs_ProgressBarShow(120, AppText("APPID_MSG_CHANGINGADDRESS"));
        std::int32_t address = newAddress;
        const std::int32_t e = ff.SetDeviceAddress(address);
        gs_ProgressBarHide();
        cls_VIDevice& d = *o_ActiveDevice;
        // The device object gets the old address back, and while linked the kept address is taken
        // again from SMAddress. The throw then leads to the report and, if needed, to automatic
        // mode.
        if (e != 0) {
            binding::Set(ctx_txtDevAddress, "CFail", true);
            MarkPlain(txt_DevAddress, false, true);
            d.SetDeviceAddress(std::int16_t(l_DevAddress));
            if (d.fb_Linked()) l_DevAddress = Val(Q(d.SMAddress()));
            throw GdxError(e, "");
        }
        // Kept address, device object and text box are all brought to the new address;
        // StoreFieldbus compares the text with l_DevAddress, so a difference would start another
        // change at the next store.
        l_DevAddress = newAddress;
        d.s_ApplyDeviceAddress(std::int16_t(l_DevAddress));
        binding::Set(ctx_txtDevAddress, "CFail", false);
        MarkPlain(txt_DevAddress, false);
        txt_DevAddress->setText(QString::number(l_DevAddress));
        if (restore) {
            if (visitor) {
                // The resource block stays out of service at a visitor address.
                gs_AddInfoMessage("APPID_GENERAL_RESBLKINOOS");
            } else {
                // Cleared before the attempt, so if returning to automatic mode fails the catch
                // block doesn't try it a second time.
                restore = false;
                if (const std::int32_t r = backToAuto(); r != 0) throw GdxError(r, "");
            }
        }
    } catch (const GdxError& e) {
        result = e.Number();
        std::string description = AppText("APPID_FRMGEN_TABCOMM_ADDCHNG_FAILED");
        gs_ReportError(result, description, m_frame.name, "fl_ChangeFFAddress", false);
        // The outcome is ignored here: the caller gets the error that stopped the address change.
        if (restore) backToAuto();
    }
    gs_ProgressBarHide();
    return result;
}

// Stores changed block modes first, then the address. False tells the caller to stop, either
// because a mode change was declined or because the device was disconnected; a device that is off
// line or not fieldbus has nothing to do and gives true.
bool Frm_General::StoreFieldbus() {
    cls_VIDevice& d = *o_ActiveDevice;
    if (!d.DeviceState() || Lower(d.Protocol()) != "ff") return true;
    bool asked = false;
    const int mode = cbo_FFMode->currentIndex();
    if (mode >= 0 && mode != d.FFMode) {
        // Only a refusal by the user stops the store. A device error has been reported and marked
        // on the combo by then, and the remaining steps go on.
        if (s_ChangeFFMode(mode) == -1) return false;
        // One confirmation covers both blocks: when both modes changed, the resource block is
        // stored without asking again.
        asked = true;
    }
    const int resMode = cbo_FFResBlockMode->currentIndex();
    if (resMode >= 0 && resMode != d.FFResBlockMode && s_ChangeFFResBlockMode(resMode, asked) == -1)
        return false;
    if (Val(txt_DevAddress->text()) == l_DevAddress) return true;
    // Result 1 means the device now sits at a visitor address, and the page disconnects it. Other
    // results, a declined change included, go on to the end.
    if (fl_ChangeFFAddress(Val(txt_DevAddress->text())) == 1) {
        std::int16_t index = o_User().ActiveDevice();
        std::string name = d.LogicalDeviceName();
        s_DisconnectDevice(index, name);
        return false;
    }
    // The callback is optional, so it is tested before the call.
    if (Ctx().Shell.PresentingLiveValues) Ctx().Shell.PresentingLiveValues();
    return true;
}

void Frm_General::s_DestroyReadGroups() {
    // The list is fixed: a read group added to the page needs its number here to be released with
    // the others.
    for (int g : {kGnrl0, kGnrl1, kGnrl20, kGnrl21, kGnrl30, kGnrl31, kGnrl32}) Destroy(g);
}

}  // namespace gdx::pages
