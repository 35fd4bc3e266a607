// The busy test, the time-based progress display, locking the window, the active-device
// checks and the wait for a restarted device.
#include <QApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QScreen>
#include <QTreeWidget>

#include <chrono>
#include <optional>

#include "gdx/core/busy.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/progress.h"
#include "gdx/model/user.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"

namespace gdx {

namespace {
constexpr const char* kMdi = "Mdi_GDX";

// Returns only after the user has dismissed the box; exec runs its own event loop, so timers and
// device events go on meanwhile.
void Box(QWidget* owner, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, owner);
    box.setObjectName("InfoBox");
    box.exec();
}
}  // namespace

bool Mdi_GDX::gfb_IsSystemBusy() {
    return m_progressShown || gfb_IsAnySectionBusy();
}

bool Mdi_GDX::BusyRefuses(const QString& command) {
    // The operation's name is passed only while the display is up, because gs_ProgressBarHide
    // leaves the last name in m_progressOperation.
    return gfb_RefusedWhileBusy(S(CommandCaption(command)),
                                m_progressShown ? &m_progressOperation : nullptr);
}

void Mdi_GDX::gs_ProgressBarShow(std::int32_t l_DelaySeconds, const std::string& c_Operation) {
    try {
        // Ends an earlier display first, so that the dialog it disabled is enabled again before
        // m_disabledDialog is overwritten.
        if (m_progress) gs_ProgressBarHide();
        m_progressShown = m_dialogDisabled = false;
        QWidget* active = QApplication::activeModalWidget();
        if (!active) active = QApplication::activeWindow();
        // Only a visible dialog of its own is disabled and becomes the owner. The main window, a
        // hidden window or a child in the MDI area counts as none, and the main window then owns
        // the display.
        if (active == this || (active && !active->isVisible()) ||
            (active && active->parentWidget() && qobject_cast<QMdiArea*>(active->parentWidget())))
            active = nullptr;
        m_progress = std::make_unique<frm_ProgressBarTimebased>(active ? active : this);
        m_progress->s_InitProgress(l_DelaySeconds, Q(c_Operation));
        m_progressOperation = c_Operation;
        m_disabledDialog = active;
        if (active) {
            active->setEnabled(false);
            m_dialogDisabled = true;
            m_progress->setWindowFlag(Qt::WindowStaysOnTopHint);
            // Qt passes the disabling of the dialog on to its children, this window included. As a
            // window it can be enabled on its own, but only after the dialog was disabled.
            m_progress->setEnabled(true);
            m_progress->show();
            // Centred on the primary screen: at 1920 x 1080 the centre is (959, 539), and a 400 x
            // 100 window, whose own centre is (199, 49), goes to (760, 490).
            if (QScreen* s = QApplication::primaryScreen())
                m_progress->move(s->geometry().center() - m_progress->rect().center());
        } else {
            m_progress->show();
        }
        // Disables the pane's content rather than the dock widget, which EnableControls switches,
        // so that neither method undoes the other's lock.
        if (QDockWidget* d = Pane("FDPane_DevList"))
            if (d->widget()) d->widget()->setEnabled(false);
        m_progressShown = true;
        m_progressOperation = c_Operation;
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "gs_ProgressBarShow", false);
        m_progressShown = false;
    }
}

// May be called with nothing shown, since each step tests for what it undoes.
void Mdi_GDX::gs_ProgressBarHide() {
    try {
        if (m_progress) m_progress->s_Done();
        if (m_dialogDisabled) {
            if (m_disabledDialog) m_disabledDialog->setEnabled(true);
            m_dialogDisabled = false;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "gs_ProgressBarHide", false);
    }
    // Placed after the try block so that the device list is released and the state cleared even
    // when closing the display fails.
    if (QDockWidget* d = Pane("FDPane_DevList"))
        if (d->widget()) d->widget()->setEnabled(true);
    m_progressShown = false;
    m_progress.reset();
    m_disabledDialog = nullptr;
}

// The panes are disabled explicitly, so enabling the main window alone would not bring them back;
// locking and unlocking should both go through here.
void Mdi_GDX::EnableControls(bool b_Enable) {
    for (const char* pane : {"FDPane_DevConfig", "FDPane_DevList"})
        if (QDockWidget* d = Pane(pane)) d->setEnabled(b_Enable);
    setEnabled(b_Enable);
}

// Returns true for a usable device and false once a box has told the user why not. With online
// false, a selected device is enough.
bool Mdi_GDX::fb_CheckActiveDevice(bool online) {
    try {
        cls_User& user = o_User();
        if (user.ActiveDevice() == 0) {
            Box(this, AppQ("APPID_MDIGDX_SELECTDEVICE"), AppQ("APPID_COMMON_SELECTDEVICE"));
            return false;
        }
        if (!online) return true;
        auto dev = user.fo_GetDeviceFromList(user.ActiveDevice());
        // A number that is set but has no device in the list is no user mistake: it is reported
        // and thrown on, so callers that pass true must expect a GdxError.
        if (!dev) throw GdxError(91, "Object variable or With block variable not set");
        if (dev->DeviceState()) return true;
        Box(this, AppQ("APPID_MDIGDX_CANTOPERATEINOFFLINEMODE"), AppQ("APPID_MSG_OFFLINE_MODE"));
        return false;
    } catch (const GdxError& e) {
        gs_ReportError(e.Number(), kMdi, "fb_CheckActiveDevice", true);
        throw;
    }
}

namespace {

enum class Off { Not, NoDevice, Offline, Family };

// Why the device's state keeps a command off; Not for one that is on, that its state does not
// govern, or that only service mode turns on (the service menu says so itself).
Off WhyOff(const QString& name, const DeviceStateInputs& in) {
    // Asks the option table what a command's state would be for the given inputs; a command the
    // table does not list gives no value and ends as Off::Not.
    const auto enabled = [&](const DeviceStateInputs& state) -> std::optional<bool> {
        for (const auto& [command, on] : DeviceStateOptions(state))
            if (Q(command) == name) return on;
        return std::nullopt;
    };
    const std::optional<bool> now = enabled(in);
    if (!now || *now) return Off::Not;
    if (!in.present) return Off::NoDevice;
    DeviceStateInputs online = in;
    online.online = true;
    // Tries the same inputs with only the connection changed. A command that this turns on was off
    // just for being offline.
    if (!in.online && enabled(online).value_or(false)) return Off::Offline;
    // The connection stays assumed here, so a command that needs both connection and service mode
    // ends as Not rather than Offline.
    if (online.serviceMode = true; !in.serviceMode && enabled(online).value_or(false))
        return Off::Not;
    // Still off with connection and service mode both granted, which leaves the device's type as
    // the reason.
    return Off::Family;
}

}  // namespace

// "&Open..." gives "Open". A name without an action is used as the caption itself.
QString Mdi_GDX::CommandCaption(const QString& name) {
    QString caption = Action(name) ? Action(name)->text() : name;
    caption.remove('&');
    if (caption.endsWith("...")) caption.chop(3);
    return caption;
}

// Gives the reason as text without showing anything; empty means there is nothing to explain or
// the lookup failed.
QString Mdi_GDX::DisabledReason(const QString& name) {
    try {
        const DeviceStateInputs in = ActiveStateInputs();
        switch (WhyOff(name, in)) {
            case Off::Not:
                return {};
            case Off::NoDevice:
                return AppQ("APPID_MDIGDX_SELECTDEVICE");
            case Off::Offline:
                return AppQ("APPID_MDIGDX_CANTOPERATEINOFFLINEMODE");
            case Off::Family:
                break;
        }
        return Q(cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_MDIGDX_NOTFORFAMILY_MSG"),
            {S(CommandCaption(name)), gfc_GetDeviceTypeName(hv::forms::UCase(in.type))}));
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "DisabledReason", false);
        return {};
    }
}

void Mdi_GDX::ExplainDisabledCommand(const QString& name) {
    try {
        switch (WhyOff(name, ActiveStateInputs())) {
            case Off::Not:
                return;
            case Off::NoDevice:
                // fb_CheckActiveDevice shows the box for this case itself, and its argument
                // selects the text: false for no device, true for offline. Only the family case
                // needs a box from here.
                fb_CheckActiveDevice(false);
                return;
            case Off::Offline:
                fb_CheckActiveDevice(true);
                return;
            case Off::Family:
                Box(this, DisabledReason(name), Q(Ctx().ProgramTitle));
                return;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "ExplainDisabledCommand", false);
    }
}

void Mdi_GDX::s_ShowWriteProtectMsg(cls_VIDevice& device) {
    QString text = AppQ("APPID_MDIGDX_CANTOPERATEWRITEPROTECTED");
    // The conditions are independent, so the box may list several causes, or just the general
    // text.
    if (device.HWLockEnabled)
        text += "\r\n" + AppQ("APPID_DEVICEHWLOCKENABLED") + ": " + AppQ("APPID_CMDYES");
    if (device.LockState)
        text += "\r\n" + AppQ("APPID_DEVICESWLOCKENABLED") + ": " + AppQ("APPID_CMDYES");
    if (Q(device.Protocol()).toLower() == "ff" && device.FFMode == 0)
        text += "\r\nTransducer Block Mode: Auto";
    Box(this, text, AppQ("APPID_COMMON_LOCKED"));
}

// Waits for a restarted device by reading one status tag in rounds: create the group, wait for its
// delivery, destroy it. True means a delivery with quality 192 and, for VRN, a status word without
// bit 4.
bool Mdi_GDX::s_ReadDeviceStatus() {
    using namespace std::chrono;
    auto dev = o_ActiveDevice();
    if (!dev) return false;
    // Comes before any group is created: the loop only resets m_restartDelivered, so the delivery
    // must arrive through event handling during the wait.
    ConnectDeviceEvents(dev);
    const std::string protocol = hv::forms::UCase(dev->Protocol());
    const std::string type = hv::forms::UCase(dev->DeviceType());
    int limit = protocol == "MODBUS" ? 20 : 25;
    // The whole wait is bounded on the monotonic clock: the family's limit, and never more
    // than a minute from the start.
    const auto start = steady_clock::now();
    const auto hardEnd = start + seconds(60);
    std::string tag = "Status-DeviceStatus";
    if (type == "VRN") {
        tag = "DevWarn-SW_Warning";
        hv::forms::SleepDoEvents(milliseconds(20000), &Ctx().gb_EndProgram);
        limit = 27;
    }
    // Taken after the VRN pause, so a VRN has 20 + 27 = 47 seconds from the start and others have
    // 20 or 25. The 60 second end takes effect only if the pause overran by more than 13 seconds.
    const auto deadline = std::min(hardEnd, steady_clock::now() + seconds(limit));
    const bool notFound = dev->fb_GetDeviceTagStatus(tag, 1);
    bool answered = false;
    while (!Ctx().gb_EndProgram) {
        m_restartQuality = 192;
        m_restartDelivered = false;
        bool created = false;
        try {
            // Handled like a failed read: the error is reported once, nothing is delivered, and
            // the loop ends after this round with false.
            if (notFound) throw GdxError(kErrUnknown, "");
            const std::int32_t rc = dev->fl_CreateGroup("RESTART", kGroupRestart, kGroupRestart,
                                                        {"", tag}, {0, 1}, kGroupRestart, 1);
            if (rc != 0) throw GdxError(rc, "");
            created = true;
            // Starts with the bit set, so that a VRN counts as not ready until a status word
            // without it arrives.
            if (type == "VRN") m_restartStatusWord = 4;
            // Can be negative, for instance when 0.4 seconds were left before a one second pause;
            // the wait then gets zero.
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
            hv::forms::WaitFor([this] { return m_restartDelivered; },
                               std::max(left, milliseconds(0)), &Ctx().gb_EndProgram);
        } catch (const std::exception& e) {
            gs_ReportException(e, kMdi, "s_ReadDeviceStatus", false);
        }
        // Outside the try block, so the group also goes after a failed wait and the next round can
        // use its name again.
        if (created) dev->s_DestroyGroup("RESTART", kGroupRestart);
        const bool timeLeft = steady_clock::now() < deadline;
        // Last round: nothing came, or it came too late for another try. A delivery at the
        // deadline still counts if it passes the same tests.
        if (!m_restartDelivered || !timeLeft) {
            answered = m_restartDelivered && m_restartQuality == 192 &&
                       !(type == "VRN" && (m_restartStatusWord & 4));
            break;
        }
        if (m_restartQuality != 192) {
            hv::forms::SleepDoEvents(milliseconds(1000), &Ctx().gb_EndProgram);
            continue;
        }
        // Only this bit matters: a word of 5 (binary 101) means another round, while 3 (binary
        // 011) passes.
        if (type == "VRN" && (m_restartStatusWord & 4)) {
            hv::forms::SleepDoEvents(milliseconds(1000), &Ctx().gb_EndProgram);
            continue;
        }
        if (type == "VRN") hv::forms::SleepDoEvents(milliseconds(5000), &Ctx().gb_EndProgram);
        answered = true;
        break;
    }
    // Applies whether or not the device answered.
    if (type == "KLT") hv::forms::SleepDoEvents(milliseconds(10000), &Ctx().gb_EndProgram);
    return answered;
}

}  // namespace gdx
