/*
 * Shows two progress windows driven by timers. The first creeps forward on its own between calls
 * to Progress, and can stop a running backup or archive. Its caller sets the context and callbacks
 * before Load, which starts the timer; Completed, Cancel or a plain close then end in done(),
 * where two flags tell a regular end from an abandoned one. The second merely fills over an
 * estimated time and starts again when full, until s_Done closes it.
 */
#include "gdx/core/ui/progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <thread>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "platform/forms/vb.h"

namespace gdx {
namespace {

// A hundred steps per percent, so the bar can move smoothly between two reports.
constexpr int kBarMax = 10000;
constexpr int kTick = 10;            // ms
constexpr int kMinArchiveTick = 10;  // a computed interval never goes to 0 or below

// Shared by both windows; the returned label belongs to parent, which deletes it.
QLabel* Hourglass(QWidget* parent) {
    auto* img = new QLabel(parent);
    img->setObjectName("img_Hourglass");
    img->setPixmap(parent->style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    return img;
}

}  // namespace

Frm_ProgressBar::Frm_ProgressBar(QWidget* owner) : QDialog(owner) {
    setObjectName("Frm_ProgressBar");
    // With these hints the title bar has no close button, though closeEvent still handles a close
    // request arriving another way.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Status");
    lbl_OperationStatus = new QLabel(this);
    lbl_OperationStatus->setObjectName("lbl_OperationStatus");
    prg_Status = new QProgressBar(this);
    prg_Status->setObjectName("prg_Status");
    prg_Status->setTextVisible(false);
    cmd_Cancel = new QPushButton(this);
    cmd_Cancel->setObjectName("cmd_Cancel");
    auto* top = new QHBoxLayout;
    top->addWidget(Hourglass(this));
    top->addWidget(lbl_OperationStatus, 1);
    top->addWidget(cmd_Cancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(prg_Status);
    tmr_Progress.setObjectName("tmr_Progress");
    connect(&tmr_Progress, &QTimer::timeout, this, [this] { Tick(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

// Prepares the window for a new run, so i_stopcontext, Protocol and QueryLength must be set
// before. The flags are cleared here, which lets one object serve several runs.
void Frm_ProgressBar::Load() {
    prg_Status->setRange(0, kBarMax);
    prg_Status->setValue(0);
    int interval = kTick;
    if (Protocol == "HART" && i_stopcontext == CTX_Archive && QueryLength) {
        const std::int32_t q = QueryLength();
        // Longer queries give a shorter interval. For a length of 50 it is 75 - 25 = 50 ms, and
        // with 3 frames 8 / 16 of that, 25 ms. A length of 200 gives -25, raised to 10, then
        // scaled to 5 and raised to 10 again.
        interval = 75 - static_cast<int>(hv::forms::RoundHalfEven(q * 0.5));
        interval = std::max(interval, kMinArchiveTick);
        const auto frames = Ctx().o_AppSettings ? Ctx().o_AppSettings->NumberOfFrames() : 3;
        interval = static_cast<int>(hv::forms::RoundHalfEven((frames + 5) / 16.0 * interval));
        interval = std::max(interval, kMinArchiveTick);
    }
    tmr_Progress.setInterval(interval);
    tmr_Progress.start();
    m_stopRequested = false;
    m_completed = false;
    b_UploadSuccess = false;
    cmd_Cancel->setEnabled(true);
    // Only backups and archives can be stopped, so other contexts show no button.
    cmd_Cancel->setVisible(i_stopcontext == CTX_Backup || i_stopcontext == CTX_Archive);
    switch (i_stopcontext) {
        case CTX_Backup:
            setWindowTitle(AppQ("APPID_COMMON_BACKUP1"));
            break;
        case CTX_Upload:
        case CTX_UploadCfg:
            setWindowTitle(AppQ("APPID_COMMON_UPLOAD"));
            break;
        case CTX_Archive:
            setWindowTitle(AppQ("APPID_COMMON_ARCHIVE"));
            break;
        default:
            break;
    }
    cmd_Cancel->setText(AppQ("APPID_COMMON_CANCEL"));
    lbl_OperationStatus->setText(AppQ("APPID_FRMPROGRESSBAR_LBLOP_OPERATIONINPROGRESS"));
}

int Frm_ProgressBar::Value() const {
    return prg_Status->value();
}

// Takes a reported percentage, 42 becoming 4200, and limits it to the bar. Archives ignore the
// number and move on 20 steps per call.
void Frm_ProgressBar::Progress(int percent) {
    if (i_stopcontext == CTX_Archive) {
        prg_Status->setValue(std::min(prg_Status->value() + 20, kBarMax));
    } else {
        prg_Status->setRange(0, kBarMax);
        prg_Status->setValue(std::clamp(percent * 100, 0, kBarMax));
    }
    // Wakes a timer that Tick stopped at a waiting point, and restarts the current interval if it
    // is still running.
    tmr_Progress.start();
}

void Frm_ProgressBar::Tick() {
    const int v = prg_Status->value();
    if (i_stopcontext != CTX_Archive) {
        // Without new reports the bar waits at 6900 and 9800 instead of pretending to finish. The
        // exact comparison works because ticks add 1 at a time; from 0 the first stop comes after
        // about 69 seconds.
        if (v == 6900 || v == 9800 || v >= kBarMax) {
            tmr_Progress.stop();
            return;
        }
        prg_Status->setValue(v + 1);
        return;
    }
    // The archive bar slows as it fills and stops at its maximum.
    const int next = std::min(v + 1, kBarMax);
    prg_Status->setValue(next);
    if (next >= kBarMax) {
        tmr_Progress.stop();
        return;
    }
    if (next > 9700)
        tmr_Progress.setInterval(60000);
    else if (next > 9000)
        tmr_Progress.setInterval(200);
    else if (next > 8200)
        tmr_Progress.setInterval(100);
}

// Stops the operation, closes the window and only then reports a failure. Both flags are set
// before accept(), so done() doesn't send a second stop.
void Frm_ProgressBar::Cancel() {
    std::int32_t r = 0;
    try {
        cmd_Cancel->setEnabled(false);
        // Lets the disabled button be painted before the stop call holds up the event loop.
        QApplication::processEvents();
        if (i_stopcontext == CTX_Backup) {
            m_stopRequested = true;
            emit InfoMessage(AppQ("APPID_BACKUP_CANCEL"));
            emit BackupCancelled();
            lbl_OperationStatus->setText(AppQ("APPID_FRMPROGRESSBAR_LBLOP_STOPPINGBACKUP"));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            r = StopOperation ? StopOperation(CTX_Backup) : 0;
            QApplication::restoreOverrideCursor();
            if (r != 0) emit StopFailed();
        } else if (i_stopcontext == CTX_Archive) {
            m_stopRequested = true;
            emit InfoMessage(AppQ("APPID_ARCHIVE_CANCEL"));
            // An archive is stopped through its backup.
            r = StopOperation ? StopOperation(CTX_Backup) : 0;
            emit ArchiveCancelled();
            lbl_OperationStatus->setText(AppQ("APPID_FRMPROGRESSBAR_LBLOP_STOPPINGARCHIVE"));
            std::this_thread::sleep_for(ArchiveStopWait);
        }
    } catch (const std::exception&) {
        // An exception without an error code still has to count as a failure, or no message would
        // follow.
        if (r == 0) r = kErrUnknown;
    }
    tmr_Progress.stop();
    m_completed = true;
    accept();
    if (r != 0) ShowStopFailure(r);
}

// Uses the parent widget as owner, since this window is already closed when the message appears.
void Frm_ProgressBar::ShowStopFailure(std::int32_t r) {
    const QString text =
        AppQ("APPID_STOPOPERATION_FAILED") + "\r\n" + (ErrorText ? ErrorText(r) : QString());
    QMessageBox box(QMessageBox::Information, Q(Ctx().ProgramTitle), text, QMessageBox::Ok,
                    parentWidget());
    box.setObjectName("StopFailedBox");
    box.exec();
}

// The flag must be set before accept(), or done() could take the regular end for an abandoned
// backup.
void Frm_ProgressBar::Completed() {
    tmr_Progress.stop();
    m_completed = true;
    accept();
}

void Frm_ProgressBar::closeEvent(QCloseEvent* e) {
    e->accept();
    done(QDialog::Rejected);
}

void Frm_ProgressBar::done(int r) {
    tmr_Progress.stop();
    // Read before m_completed is set, and that in turn before the base call, so a second pass
    // through done() can't cancel again.
    const bool closedOtherwise = !m_completed && !m_stopRequested;
    m_completed = true;
    QDialog::done(r);
    // A backup window closed neither by Cancel nor after the backup's end still stops it.
    if (closedOtherwise && i_stopcontext == CTX_Backup && !BackUpSuccess) {
        emit BackupCancelled();
        emit InfoMessage(AppQ("APPID_BACKUP_CANCEL"));
        // With BackUpCallback set, only the signals go out and no stop is requested here.
        if (!BackUpCallback && StopOperation) {
            const std::int32_t res = StopOperation(CTX_Backup);
            if (res != 0) ShowStopFailure(res);
        }
    }
}

frm_ProgressBarTimebased::frm_ProgressBarTimebased(QWidget* owner) : QDialog(owner) {
    setObjectName("frm_ProgressBarTimebased");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(Q(Ctx().ProgramTitle));
    setCursor(Qt::WaitCursor);
    lbl_OperationStatus = new QLabel(this);
    lbl_OperationStatus->setObjectName("lbl_OperationStatus");
    prg_Status = new QProgressBar(this);
    prg_Status->setObjectName("prg_Status");
    prg_Status->setTextVisible(false);
    auto* top = new QHBoxLayout;
    top->addWidget(Hourglass(this));
    top->addWidget(lbl_OperationStatus, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(prg_Status);
    connect(&tmr_Progress, &QTimer::timeout, this, [this] { Tick(); });
    tmr_Progress.setInterval(1000);
    tmr_Progress.start();
}

void frm_ProgressBarTimebased::s_InitProgress(std::int32_t seconds, const QString& operation) {
    // Ten steps per second match the 100 ms timer: 30 seconds make 300 steps. Zero or negative
    // times count as one second.
    prg_Status->setRange(0, std::max<std::int32_t>(seconds, 1) * 1000 / 100);
    prg_Status->setValue(0);
    tmr_Progress.setInterval(100);
    const QString wait = AppQ("APPID_MDIFRM_PLEASEWAIT");
    lbl_OperationStatus->setText(
        operation.isEmpty() ? AppQ("APPID_FRMPROGRESSBAR_LBLOP_OPERATIONINPROGRESS") + " " + wait
                            : operation + "... " + wait);
}

// A full bar goes back to 1 and runs on when the estimate was too short. The end-of-program flag
// is checked on each tick, and the window is closed before the application quits.
void frm_ProgressBarTimebased::Tick() {
    if (prg_Status->maximum() > prg_Status->value())
        prg_Status->setValue(prg_Status->value() + 1);
    else
        prg_Status->setValue(1);
    if (Ctx().gb_EndProgram) {
        s_Done();
        QApplication::quit();
    }
}

void frm_ProgressBarTimebased::s_Done() {
    tmr_Progress.stop();
    accept();
}

int frm_ProgressBarTimebased::Value() const {
    return prg_Status->value();
}
int frm_ProgressBarTimebased::Maximum() const {
    return prg_Status->maximum();
}

}  // namespace gdx
