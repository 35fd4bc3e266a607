// The main window's Device menu commands that work on the device list and the active device.
// MenuCommand has made the busy and enabled tests before any of them runs.
#include <QApplication>
#include <QInputDialog>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/activate.h"
#include "gdx/model/connect.h"
#include "gdx/model/lookup.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/newdevice.h"
#include "gdx/shell/selectdevice.h"

namespace gdx {

namespace {

constexpr const char* kObject = "Mdi_GDX";
// The styles are the Windows message box values added up: 4 (Yes and No) + 32 (question mark) +
// 256 (second button the default) = 292. The 35 below is 3 (Yes, No and Cancel) + 32, so there the
// first button, Yes, is the default.
constexpr std::int32_t kStyleQuestionYesNoDefaultNo = 292;
constexpr std::int32_t kStyleQuestionYesNoCancel = 35;

// The active device, made the program's device reference; throws without one.
std::shared_ptr<cls_VIDevice> PointAtActive() {
    cls_User& user = o_User();
    // The reference is overwritten before the test, so after a failed lookup it is null and no
    // longer names the device used before. The throw ends up in the catch of RunDeviceCommand.
    o_ActiveDevice() = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (!o_ActiveDevice()) throw GdxError(91, "Object variable or With block variable not set");
    return o_ActiveDevice();
}

}  // namespace

bool Mdi_GDX::RunDeviceCommand(const QString& name) {
    // The command's name selects the handler, so a new Device menu command that belongs here needs
    // a row in this table.
    const std::pair<const char*, void (Mdi_GDX::*)()> commands[] = {
        {"Mnu_ConnectDevice", &Mdi_GDX::Mnu_ConnectDevice_Click},
        {"Mnu_DisconnectDevice", &Mdi_GDX::Mnu_DisconnectDevice_Click},
        {"Mnu_RemoveDevice", &Mdi_GDX::Mnu_RemoveDevice_Click},
        {"Mnu_CurrentDevice", &Mdi_GDX::Mnu_CurrentDevice_Click},
        {"Mnu_RenameDevice", &Mdi_GDX::Mnu_RenameDevice_Click},
        {"Mnu_NewDevice", &Mdi_GDX::Mnu_NewDevice_Click},
        {"Mnu_SensorBus", &Mdi_GDX::Mnu_SensorBus_Click},
        {"Mnu_BackupConfig", &Mdi_GDX::Mnu_BackupConfig_Click},
        {"Mnu_UploadConfig", &Mdi_GDX::Mnu_UploadConfig_Click},
        {"Mnu_ArchiveDevice", &Mdi_GDX::Mnu_ArchiveDevice_Click},
    };
    for (const auto& [command, handler] : commands)
        if (name == command) {
            // The handlers may throw, as PointAtActive does without an active device; the error is
            // reported here under the handler's name, for example "Mnu_RenameDevice_Click".
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                gs_ReportException(e, kObject, S(name) + "_Click", false);
            }
            // True means the name was found, also when its handler failed; false is kept for names
            // that are not in the table.
            return true;
        }
    return false;
}

void Mdi_GDX::Mnu_ConnectDevice_Click() {
    // The destructor gives the pointer back on every way out, also when there is no active device
    // or the connect throws.
    struct Pointer {
        explicit Pointer(QWidget* w) : w(w) { w->setCursor(Qt::WaitCursor); }
        ~Pointer() { w->unsetCursor(); }
        QWidget* w;
    } hourglass(this);
    auto dev = PointAtActive();
    std::int16_t index = o_User().ActiveDevice();
    std::string name = dev->LogicalDeviceName();
    s_ConnectToDevice(index, name);
}

void Mdi_GDX::Mnu_DisconnectDevice_Click() {
    auto dev = PointAtActive();
    std::int16_t index = o_User().ActiveDevice();
    std::string name = dev->LogicalDeviceName();
    s_DisconnectDevice(index, name);
}

void Mdi_GDX::Mnu_RemoveDevice_Click() {
    auto dev = PointAtActive();
    // A device whose register log is running gets its own question, because a Yes also stops that
    // log.
    const char* text = dev->LogStatus ? "APPID_FRMDEVLIST_REMDEV_CONFLOG_MSGTEXT"
                                      : "APPID_FRMDEVLIST_REMDEV_CONF_MSGTEXT";
    if (gfl_StyleMsgBox(AppText(text), kStyleQuestionYesNoDefaultNo,
                        AppText("APPID_FRMDEVLIST_REMDEV_CONF_MSGHEAD")) != kAnswerYes)
        return;
    if (o_ActiveDevice() && o_ActiveDevice()->LogStatus) gs_StopRegisterLog();
    // Looked up afresh after the question and the stopping of the log, so that index and name both
    // belong to the device that is active now.
    dev = PointAtActive();
    std::int16_t index = o_User().ActiveDevice();
    std::string name = dev->LogicalDeviceName();
    s_RemoveDevice(index, name);
}

void Mdi_GDX::Mnu_NewDevice_Click() {
    {
        // The block destroys the dialog before the display is refreshed. Its result is not looked
        // at, so the refresh also follows a cancelled dialog.
        Frm_NewDevice dialog(this);
        dialog.exec();
    }
    RefreshDeviceDisplay1();
}

void Mdi_GDX::Mnu_CurrentDevice_Click() {
    // Set without the throw of PointAtActive: a device can be chosen here while none is active.
    o_ActiveDevice() = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    std::string chosen;
    {
        dlg_SelectTreeVw dialog(this);
        dialog.exec();
        // Read while the dialog still exists; an empty name means nothing was chosen and leaves
        // the active device as it is.
        chosen = dialog.fc_GetSelectedDeviceName();
    }
    if (chosen.empty()) return;
    const std::string name = DeviceNameOfNodeText(chosen);
    cls_User& user = o_User();
    // The device list counts from 1 to DeviceCount inclusive. Empty entries are skipped, the first
    // device with the name wins, and without a match nothing changes.
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (auto d = user.fo_GetDeviceFromList(i); d && d->LogicalDeviceName() == name) {
            gs_SetAsActiveDevice(i, name);
            return;
        }
}

void Mdi_GDX::Mnu_RenameDevice_Click() {
    // Only Yes goes on to the rename; No and Cancel both leave here.
    if (Ctx().o_AppSettings && Ctx().o_AppSettings->AutoRenameDependingOnTag() &&
        gfl_StyleMsgBox(AppText("APPID_MDIGDX_RENAME_AUTORENAMEINUSE_MSG"),
                        kStyleQuestionYesNoCancel,
                        AppText("APPID_COMMON_RENAMEDEVICE")) != kAnswerYes)
        return;
    auto dev = PointAtActive();
    const std::string oldName = dev->LogicalDeviceName();
    QInputDialog input(this);
    input.setObjectName("InputBox");
    input.setWindowTitle(AppQ("APPID_COMMON_RENAMEDEVICE"));
    input.setLabelText(AppQ("APPID_MDIGDX_RENAME_NEWNAME_MSG"));
    input.setTextValue(Q(oldName));
    if (input.exec() != QDialog::Accepted) return;
    std::string newName = S(input.textValue());
    if (newName.empty() || newName == oldName) return;
    // A name the check flags gets one leading underscore, unless it already starts with one. This
    // comes before the refusal test, so that the name tested is the name stored.
    if (gfv_ContainsNoLettersOrHash(newName) && !newName.starts_with("_")) newName = "_" + newName;
    cls_User& user = o_User();
    if (fb_DeviceNameRefused(newName, user.ActiveDevice())) {
        gfl_StyleMsgBox(AppText("APPID_FRMDEVEXP_RENAME_ERRMSG"), kStyleExclamation,
                        AppText("APPID_COMMON_RENAMEDEVICE"));
    } else {
        dev->s_RenameDevice(oldName, newName, newName);
    }
    // Runs after a refused name as well as after a rename, so tree and display show the name the
    // device really has.
    gs_RefreshDeviceTree(5, oldName, dev->DeviceType(), dev->DeviceState(), user.ActiveDevice());
    RefreshDeviceDisplay1();
}

}  // namespace gdx
