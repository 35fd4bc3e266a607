// The close request and the unload of the main window. Each step of the close runs on after
// an earlier one failed; the failure is logged.
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "gdx/comm/fieldbus.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/activate.h"
#include "gdx/model/connect.h"
#include "gdx/model/user.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/vb.h"
#include "platform/win/root.h"

namespace gdx {

namespace {
namespace fs = std::filesystem;

// Runs one step of the close; a failure is logged and the close goes on.
void Step(const char* procedure, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        gs_ReportException(e, "Mdi_GDX", procedure, true);
    }
}

bool IsUntitled(const std::string& name) {
    const std::string n = hv::forms::LCase(name);
    return n.size() > 8 && n.rfind("untitled", 0) == 0 && hv::forms::IsNumeric(n.substr(8));
}

int AskYesNo(QWidget* owner, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setObjectName("QueryUnloadBox");
    return box.exec() == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
}

// Ends one running fieldbus server of this user started from the program folder; true only
// when one was found and could not be ended. Processes of other users or other programs of
// the same name are never touched.
bool fb_TerminateFFServer(const std::string& program) {
    try {
        std::error_code ec;
        const fs::path ours = fs::weakly_canonical(hv::SystemRoot() / "bin" / program, ec);
        if (ec) return false;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            struct stat st {};
            if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
            std::error_code e2;
            const fs::path exe = fs::read_symlink(entry.path() / "exe", e2);
            if (e2 || fs::weakly_canonical(exe, e2) != ours) continue;
            return ::kill(std::stoi(pid), SIGTERM) != 0;
        }
    } catch (const std::exception&) {
    }
    return false;
}
}  // namespace

bool Mdi_GDX::MDIForm_QueryUnload() {
    if (!CloseRefusal().isEmpty()) {
        AnswerRefusedClose();
        return true;
    }
    cls_User& user = o_User();
    cls_AppSettings& settings = *Ctx().o_AppSettings;
    // Register logs: each running one is stopped only when the user agrees.
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
        auto dev = user.fo_GetDeviceFromList(i);
        if (!dev || !dev->LogStatus) continue;
        if (AskYesNo(this, AppQ("APPID_MDIGDX_UNLOAD_LOGON_MSG"),
                     AppQ("APPID_MDIGDX_UNLOAD_LOGON_HEAD") + "-> " +
                         Q(dev->LogicalDeviceName())) != kAnswerYes)
            return true;
        // A refused stop is reported; the program ends either way.
        if (const std::int32_t rc = dev->fl_StopLogRegister(); rc != 0)
            gs_ReportError(rc, "Mdi_GDX", "MDIForm_QueryUnload", false);
        dev->LogStatus = false;
    }
    // Open forms.
    if (user.ActiveDevice() > 0 && (settings.FormCount() > 0 || settings.DeviceFormCount() > 0)) {
        if (auto dev = user.fo_GetDeviceFromList(user.ActiveDevice()))
            if (!gfb_CloseDevicePages(*dev, "APPID_PROGRAMTITLE")) return true;
    }
    Step("MDIForm_QueryUnload", [&] {
        s_RemoveLiveValGrp();
        for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
            auto dev = user.fo_GetDeviceFromList(i);
            if (!dev) continue;
            // As the Disconnect command does: a device reached through a gauge's sensor bus
            // gets its own protocol and address back and the gauge its communication.
            if (dev->DeviceState()) {
                std::int16_t index = i;
                std::string name = dev->LogicalDeviceName();
                s_DisconnectDevice(index, name);
            }
        }
        for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
            auto dev = user.fo_GetDeviceFromList(i);
            if (!dev) continue;
            Step("MDIForm_QueryUnload", [&] { dev->s_ClearSensorBusMark(); });
        }
    });
    // The NI-FBUS program gdx started is asked to close with it.
    if (gb_NIServerStarted) Step("MDIForm_QueryUnload", [] { gfl_CloseWindow("NI-FBUS"); });
    // Untitled devices: asked once; Yes removes every one of them.
    if (settings.CheckUntitledDevicesOnShutdown()) {
        std::int32_t answer = kAnswerCancel;
        bool asked = false;
        for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
            auto dev = user.fo_GetDeviceFromList(i);
            if (!dev || !IsUntitled(dev->LogicalDeviceName())) continue;
            if (!asked) {
                bool dontShow = false;
                answer =
                    gfl_UniversalMsgBox(AppText("APPID_MDIGDX_REMOVEUNTITLEDDEVICES_MSG"), 291,
                                        dontShow, AppText("APPID_MDIGDX_REMOVEUNTITLEDDEVICES_HDR"),
                                        AppText("APPID_COMMON_DONOTSHOWDIALOG"));
                settings.CheckUntitledDevicesOnShutdown(!dontShow);
                QCoreApplication::processEvents();
                asked = true;
                if (answer == kAnswerCancel) return true;
            }
            if (answer != kAnswerYes) break;
            Step("MDIForm_QueryUnload", [&] {
                if (const std::int32_t rc = user.fl_RemoveDevice(i); rc != 0)
                    throw GdxError(rc, "");
            });
            i = 0;  // the walk starts again over the shortened list
        }
    }
    Step("MDIForm_QueryUnload", [] { gfv_CloseHelp(); });
    Step("MDIForm_QueryUnload", [&] {
        const double tpp = TwipsPerPixel(this);
        if (!isMinimized() && height() * tpp > kMinMainTwips && width() * tpp > kMinMainTwips)
            SaveDockStates();
    });
    Step("MDIForm_QueryUnload", [&] { fl_SaveWindowState(this); });
    return false;
}

void Mdi_GDX::MDIForm_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    // A wizard still open goes first.
    if (auto* wizard = qobject_cast<pages::frm_Wizard*>(m_wizard.data());
        Ctx().gb_WizardOpen && wizard)
        wizard->CloseNow();
    Step("MDIForm_Unload", [] {
        if (Ctx().o_AppSettings) Ctx().o_AppSettings->fl_WriteAppSettings("");
    });
    QObject::disconnect(m_deviceEvents);
    o_ActiveDevice().reset();
    Step("MDIForm_Unload", [&] {
        for (int i = 0; i < 5; ++i)
            if (fb_TerminateFFServer(FieldbusServerName)) break;
    });
    Step("MDIForm_Unload", [] { o_User().s_TerminateClient(); });
    Ctx().gb_EndProgram = true;
    emit Unloaded();
}

void Mdi_GDX::closeEvent(QCloseEvent* e) {
    if (m_unloaded) {
        e->accept();
        return;
    }
    if (MDIForm_QueryUnload()) {
        e->ignore();
        return;
    }
    MDIForm_Unload();
    e->accept();
}

}  // namespace gdx
