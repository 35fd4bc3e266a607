// The progress windows. Frm_ProgressBar follows a backup, upload or archive that the
// communication client runs on the active device; its bar creeps between progress events and
// holds at 69 %, 98 % and 100 %, and Cancel stops a backup or an archive. frm_ProgressBarTimebased
// is a waiting window for operations without progress events: its bar fills over the expected
// time and starts over until it is closed. The owner (the device model and the main window)
// sets the stop function and reacts to the signals.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace gdx {

// STOPCONTEXTS of the communication client.
enum StopContext : std::int16_t {
    CTX_Backup = 1,
    CTX_Upload = 2,
    CTX_UploadCfg = 3,
    CTX_Archive = 7
};

class Frm_ProgressBar : public QDialog {
    Q_OBJECT
public:
    explicit Frm_ProgressBar(QWidget* owner = nullptr);

    // Set before Load.
    std::int16_t i_stopcontext = 0;
    bool b_UploadSuccess = false;
    QString Protocol;                                         // of the active device
    std::function<std::int32_t()> QueryLength;                // "QueryLength" of the HART channel
    std::function<std::int32_t(std::int16_t)> StopOperation;  // 0 when stopped
    std::function<QString(std::int32_t)> ErrorText;           // the client's text of a result
    std::chrono::milliseconds ArchiveStopWait{2000};

    // Form_Load: bar, timer interval, Cancel and the captions.
    void Load();
    // A progress event: per cent for backup and uploads, +20 per backup event of an archive.
    void Progress(int percent);
    int Value() const;
    int Interval() const { return tmr_Progress.interval(); }
    bool TimerActive() const { return tmr_Progress.isActive(); }
    // The operation completed: the owner unloads the window.
    void Completed();
    // The owner's state of a running backup, read when the window closes otherwise.
    bool BackUpSuccess = false;
    bool BackUpCallback = false;

signals:
    void InfoMessage(const QString& text);
    void BackupCancelled();   // b_BackUpComplete true, b_BackUpSuccess false, b_BackUpCancelInvoked
    void ArchiveCancelled();  // b_ArchiveCancelInvoked, b_ArchiveSuccess and InProgress false
    void StopFailed();        // b_BackUpCancelInvoked false again

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void Tick();
    void Cancel();
    void ShowStopFailure(std::int32_t result);

    QLabel* lbl_OperationStatus;
    QProgressBar* prg_Status;
    QPushButton* cmd_Cancel;
    QTimer tmr_Progress;
    bool m_stopRequested = false;
    bool m_completed = false;
};

class frm_ProgressBarTimebased : public QDialog {
    Q_OBJECT
public:
    explicit frm_ProgressBarTimebased(QWidget* owner = nullptr);
    // l_DelaySeconds below 1 counts as 1.
    void s_InitProgress(std::int32_t l_DelaySeconds, const QString& c_Operation);
    void s_Done();
    int Value() const;
    int Maximum() const;

private:
    void Tick();
    QLabel* lbl_OperationStatus;
    QProgressBar* prg_Status;
    QTimer tmr_Progress;
};

}  // namespace gdx
