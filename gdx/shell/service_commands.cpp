// The Tools menu's commands on the device itself (lock, restart, surface search, factory
// settings) and the Service menu's service-mode commands.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <algorithm>
#include <optional>

#include "gdx/binding/holding.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/servicemode.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/pages/output/factorysettings.h"
#include "gdx/shell/commands.h"
#include "gdx/shell/diagnostics.h"
#include "gdx/shell/lockdialog.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/steplist.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";
constexpr const char* kStatusTag = "Standard-DeviceStatus";

void Inform(QWidget* owner, const QString& text, const QString& title,
            QMessageBox::Icon icon = QMessageBox::Information) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    box.setObjectName(icon == QMessageBox::Information ? "InfoBox" : "WarningBox");
    box.exec();
}

bool AskYesNo(QWidget* owner, QMessageBox::Icon icon, const QString& text, const QString& title) {
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName("QuestionBox");
    return box.exec() == QMessageBox::Yes;
}

// The hourglass for the life of a command, removed on every way out.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};
}  // namespace

std::int32_t Mdi_GDX::gfl_CheckDeviceLockAndOptions() {
    auto dev = o_ActiveDevice();
    if (!dev) return 91;
    ConnectDeviceEvents(dev);
    m_optionsDelivered = false;
    const std::int32_t rc = dev->fl_CreateGroup("MDI1", kGroupMDI1, kGroupMDI1, {"", kStatusTag},
                                                {0, 1}, kGroupMDI1, 1);
    if (rc != 0) return rc;
    const auto result = hv::forms::WaitFor([this] { return m_optionsDelivered; },
                                           kDeviceAnswerTimeout, &Ctx().gb_EndProgram);
    dev->s_DestroyGroup("MDI1", kGroupMDI1);
    if (result != hv::forms::WaitResult::Done) return kErrCommunicationFailure;
    return 0;
}

void Mdi_GDX::Mnu_LockDevice_Click() {
    try {
        if (BusyRefuses("Mnu_LockDevice") || !fb_CheckActiveDevice(true)) return;
        if (!Action("Mnu_LockDevice")->isEnabled()) return;
        auto dev = o_ActiveDevice();
        if (!dev) throw GdxError(91, "Object variable or With block variable not set");
        {
            Hourglass wait;
            if (const std::int32_t rc = gfl_CheckDeviceLockAndOptions(); rc != 0)
                throw GdxError(rc, "");
        }
        const std::string type = hv::forms::LCase(dev->DeviceType());
        if ((type == "klt" || type == "vrn") && dev->HWLockEnabled) {
            Inform(this, AppQ("APPID_FRMLOCKDEVICE_CANNOTLOCKUNLOCKDEVICE_MSGTEXT"),
                   AppQ("APPID_FRMLOCKDEVICE_CANNOTLOCKUNLOCKDEVICE_MSGHEAD"));
            return;
        }
        Frm_Lock lock(this);
        lock.s_Init(0);
        lock.exec();
    } catch (const GdxError& e) {
        gs_ReportError(e.Number(), kMdi, "Mnu_LockDevice_Click", false);
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_LockDevice_Click", false);
    }
}

void Mdi_GDX::Mnu_LockFactoryArea_Click() {
    try {
        if (BusyRefuses("Mnu_LockFactoryArea") || !fb_CheckActiveDevice(true)) return;
        if (!Action("Mnu_LockFactoryArea")->isEnabled()) return;
        auto dev = o_ActiveDevice();
        if (!dev) throw GdxError(91, "Object variable or With block variable not set");
        {
            Hourglass wait;
            if (const std::int32_t rc = gfl_CheckDeviceLockAndOptions(); rc != 0)
                throw GdxError(rc, "");
        }
        if (dev->HWLockEnabled || dev->LockState) {
            Inform(this,
                   AppQ(dev->HWLockEnabled ? "APPID_FRMLOCKDEVICE_CANNOTLOCKUNLOCKDEVICE_MSGTEXT"
                                           : "APPID_FRMLOCKDEVICE_MSG_CONFIGISLOCKED"),
                   AppQ("APPID_FRMLOCKKLT_UNLOCKDEVICE"));
            return;
        }
        Frm_Lock lock(this);
        lock.s_Init(1);
        lock.exec();
    } catch (const GdxError& e) {
        gs_ReportError(e.Number(), kMdi, "Mnu_LockFactoryArea_Click", false);
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_LockFactoryArea_Click", false);
    }
}

void Mdi_GDX::Mnu_RestartDevice_Click() {
    if (BusyRefuses("Mnu_RestartDevice") || !fb_CheckActiveDevice(true)) return;
    if (!Action("Mnu_RestartDevice")->isEnabled()) return;
    auto dev = o_ActiveDevice();
    if (!dev) return;
    const bool sensorBus = dev->SensorBusConnection;
    const QString title = AppQ("APPID_COMMON_RESTARTDEVICE");
    if (!AskYesNo(this, sensorBus ? QMessageBox::Warning : QMessageBox::Question,
                  AppQ(sensorBus ? "APPID_FRMRESTARTDEVICE_MSGCONFIRMSENSORBUS"
                                 : "APPID_FRMRESTARTDEVICE_MSGCONFIRM"),
                  title))
        return;
    std::unique_ptr<Hourglass> wait;
    try {
        if (!sensorBus) {
            gs_ProgressBarShow(hv::forms::UCase(dev->DeviceType()) == "VRN" ? 65 : 30,
                               AppText("APPID_FRMMAIN_RESTART"));
            wait = std::make_unique<Hourglass>();
        }
        if (const std::int32_t rc = dev->fl_Restart(); rc != 0) throw GdxError(rc, "");
        if (Ctx().l_RestartDeviceStatus != 0) throw GdxError(Ctx().l_RestartDeviceStatus, "");
        if (!sensorBus) {
            const bool answered = s_ReadDeviceStatus();
            wait.reset();
            gs_ProgressBarHide();
            // The device took the command but never answered again: that is no restart to
            // report as done.
            if (!answered && !Ctx().gb_EndProgram) {
                const std::string text = AppText("APPID_ERRSTR_RESTART_NOANSWER");
                gs_AddInfoMessage(text);
                Inform(this, Q(text), title, QMessageBox::Warning);
                return;
            }
        }
    } catch (const std::exception& e) {
        wait.reset();
        const auto* gdxError = dynamic_cast<const GdxError*>(&e);
        std::string text = AppText("APPID_ERRSTR_RESTART_DEV_FAILED");
        gs_ReportError(gdxError ? gdxError->Number() : kErrUnknown, text, kMdi,
                       "Mnu_RestartDevice_Click", false);
        if (!sensorBus) gs_ProgressBarHide();
        return;
    }
    o_User().s_RestartSucceed();
    gs_AddInfoMessage(AppText("APPID_COMMON_DEVICE_RESTARTED"));
    if (sensorBus) {
        dev->fl_Disconnect();
        gs_UpdateMainCaption();
        gs_CustomizeDeviceStateOptions();
    }
}

void Mdi_GDX::Mnu_SurfaceSearch_Click() {
    if (BusyRefuses("Mnu_SurfaceSearch") || !fb_CheckActiveDevice(true)) return;
    if (!Action("Mnu_SurfaceSearch")->isEnabled()) return;
    auto dev = o_ActiveDevice();
    if (!dev) return;
    if (!dev->CapabilitySurfaceSearch) {
        Inform(this, AppQ("APPID_FUNC_NOT_AVAILABLE"), Q(Ctx().ProgramTitle));
        return;
    }
    if (const std::int32_t rc = dev->fl_SurfaceSearch(); rc != 0) {
        std::string text = AppText("APPID_ERRSTR_SURFACE_SEARCH_FAILED");
        gs_ReportError(rc, text, kMdi, "Mnu_SurfaceSearch_Click", false);
        return;
    }
    Inform(this, AppQ("APPID_COMMON_SURFACE_SEARCH_COMPLETED"),
           AppQ("APPID_COMMON_SURFACE_SEARCH"));
    gs_AddInfoMessage(AppText("APPID_COMMON_SURFACE_SEARCH_COMPLETED"));
}

void Mdi_GDX::Mnu_FactorySettings_Click() {
    if (BusyRefuses("Mnu_FactorySettings") || !fb_CheckActiveDevice(true)) return;
    if (!Action("Mnu_FactorySettings")->isEnabled()) return;
    auto dev = o_ActiveDevice();
    if (!dev) return;
    if (dev->DeviceReadOnly) {
        s_ShowWriteProtectMsg(*dev);
        return;
    }
    try {
        pages::Frm_FactorySettings dialog(this);
        dialog.Form_Load();
        dialog.exec();
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_FactorySettings_Click", false);
    }
}

namespace {
// The window's least size holds its content's: a form's own minimum (a page keeps its design
// size) may stand below its layout's, which the rows of the device's family make larger.
QSize LeastSize(const QMdiSubWindow* sub) {
    QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
    if (const QWidget* form = sub->widget())
        least = least.expandedTo(form->minimumSizeHint().grownBy(sub->contentsMargins()));
    return least;
}

// Keeps the window's top left corner in view.
void MoveInsideArea(QMdiSubWindow* sub, QSize area) {
    sub->move(std::clamp(sub->x(), 0, std::max(0, area.width() - sub->width())),
              std::clamp(sub->y(), 0, std::max(0, area.height() - sub->height())));
}

// The area's placement may put a window wider than the free room past the left edge, where its
// title and controls cannot be reached: it shrinks to the area down to its least size, and its
// top left corner stays in view. The least size is its content's (the form's own minimum and
// its layout's): smaller, the window would cut the form's buttons off; where it does not fit,
// the area scrolls to the rest.
void KeepInsideArea(QMdiSubWindow* sub, QSize area) {
    if (sub->isMaximized() || sub->isMinimized()) return;
    const QSize least = LeastSize(sub);
    const QSize size(std::max(std::min(sub->width(), area.width()), least.width()),
                     std::max(std::min(sub->height(), area.height()), least.height()));
    if (size != sub->size()) sub->resize(size);
    MoveInsideArea(sub, area);
}

// A page shows the rows of the device's family after it was placed, and its least size grows
// with them; a child window is not a top-level one, which Qt would grow itself. The window
// grows to its content's least size whenever that changes, so that no row or button is cut.
class GrowToContent : public QObject {
public:
    explicit GrowToContent(QMdiSubWindow* sub, QWidget* form) : QObject(sub), m_sub(sub) {
        sub->installEventFilter(this);
        form->installEventFilter(this);
    }

private:
    bool eventFilter(QObject*, QEvent* event) override {
        // The layout's new least size is known once the request has been handled; a page that
        // fits itself to its tabs grows beyond the window.
        const bool changed =
            event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize;
        if (changed && !m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(
                this, [this] { Grow(); }, Qt::QueuedConnection);
        }
        return false;
    }
    void Grow() {
        m_queued = false;
        if (m_sub->isMaximized() || m_sub->isMinimized()) return;
        QSize size = m_sub->size().expandedTo(LeastSize(m_sub));
        if (QWidget* form = m_sub->widget())
            size = size.expandedTo(form->size().grownBy(m_sub->contentsMargins()));
        if (size == m_sub->size()) return;
        m_sub->resize(size);
        if (QMdiArea* area = m_sub->mdiArea()) MoveInsideArea(m_sub, area->viewport()->size());
    }
    QMdiSubWindow* m_sub;
    bool m_queued = false;
};
}  // namespace

void Mdi_GDX::ShowChildWindow(QPointer<QWidget>& slot, const std::function<QWidget*()>& make) {
    if (!slot) {
        QWidget* form = make();
        // A form that places its controls by hand has no size hint: the area would open its
        // child window at the title bar's least size. The window takes the size the form was
        // given instead.
        const QSize given = form->testAttribute(Qt::WA_Resized) ? form->size() : QSize();
        QMdiSubWindow* sub = MdiArea()->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        new GrowToContent(sub, form);
        if (given.isValid()) sub->resize(given.grownBy(sub->contentsMargins()));
        // A form that closes itself takes its child window with it.
        connect(form, &QObject::destroyed, sub, &QWidget::close);
        s_SetWindowStatus(form, true);
        connect(form, &QObject::destroyed, this, [this, form] { s_SetWindowStatus(form, false); });
        slot = form;
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(slot->parentWidget());
    sub->show();
    slot->show();
    KeepInsideArea(sub, MdiArea()->viewport()->size());
    sub->raise();
    MdiArea()->setActiveSubWindow(sub);
}

void Mdi_GDX::Mnu_GuidedSetup_Click() {
    if (BusyRefuses("Mnu_GuidedSetup") || !fb_CheckActiveDevice(true)) return;
    if (!Action("Mnu_GuidedSetup")->isEnabled()) return;
    try {
        ShowChildWindow(m_guidedSetup, [this] { return new Frm_StartupConnect(this); });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_GuidedSetup_Click", false);
    }
}

void Mdi_GDX::Mnu_ViewInputRegisters_Click() {
    if (BusyRefuses("Mnu_ViewInputRegisters") || !Action("Mnu_ViewInputRegisters")->isEnabled())
        return;
    try {
        ShowChildWindow(m_inputTable, [] { return new binding::Frm_InputReg; });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_ViewInputRegisters_Click", false);
    }
}

void Mdi_GDX::Mnu_ViewHoldingRegisters_Click() {
    if (BusyRefuses("Mnu_ViewHoldingRegisters") || !Action("Mnu_ViewHoldingRegisters")->isEnabled())
        return;
    try {
        ShowChildWindow(m_holdingTable, [] { return new binding::Frm_Holding; });
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_ViewHoldingRegisters_Click", false);
    }
}

void Mdi_GDX::ShowDiagnosticsCheck() {
    bool diagnostics = false;
    {
        dlg_CheckDiagnostics check(this);
        check.exec();
        diagnostics = check.DiagnosticsChosen();
    }
    // The dialog has gone before the page opens.
    if (diagnostics) MenuCommand("Mnu_Diagnostics");
}

void Mdi_GDX::Mnu_ChangePassword_Click() {
    if (BusyRefuses("Mnu_ChangePassword") || !Action("Mnu_ChangePassword")->isEnabled()) return;
    try {
        Frm_ChangePassword dialog(this);
        connect(&dialog, &Frm_ChangePassword::InfoMessage, this,
                [this](const QString& t) { gs_AddInfoText(S(t)); });
        dialog.exec();
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_ChangePassword_Click", false);
    }
}

void Mdi_GDX::Mnu_ExitServiceMode_Click() {
    if (BusyRefuses("Mnu_ExitServiceMode") || !Action("Mnu_ExitServiceMode")->isEnabled()) return;
    try {
        if (Ctx().gb_ServiceMode) {
            if (AskYesNo(this, QMessageBox::NoIcon, AppQ("APPID_MDIGDX_MSGSERVICEMODEEXITCONFIRM"),
                         AppQ("APPID_MDIGDX_SERVICEMODE"))) {
                Ctx().gb_ServiceMode = false;
                Action("Mnu_ExitServiceMode")->setText(AppQ("APPID_MDIGDX_ENTERSERVICEMODE"));
                if (Ctx().o_AppSettings) Ctx().o_AppSettings->s_RaiseExitServiceMode();
                gs_AddInfoText(AppText("APPID_INFOSTR_EXITING_SERVICE_MODE"));
            }
        } else {
            Frm_ServicePass dialog(this);
            connect(&dialog, &Frm_ServicePass::ServiceMenuCaption, this,
                    [this](const QString& c) { Action("Mnu_ExitServiceMode")->setText(c); });
            connect(&dialog, &Frm_ServicePass::InfoMessage, this,
                    [this](const QString& t) { gs_AddInfoText(S(t)); });
            dialog.exec();
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_ExitServiceMode_Click", false);
    }
    gs_CustomizeDeviceStateOptions();
    gs_UpdateMainCaption();
}

}  // namespace gdx
