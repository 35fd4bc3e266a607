// Frm_UpLoadCRY: writes a device program file (".cry") into the active device: the device's
// program is stopped, the file goes to the device block by block with the progress shown, and
// the program is started again. The file is checked whole before the device is touched; every
// wait for the device ends after kDeviceAnswerTimeout without an answer. Modal. UI thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

class Frm_UpLoadCRY : public QDialog {
    Q_OBJECT
public:
    explicit Frm_UpLoadCRY(QWidget* owner = nullptr);
    ~Frm_UpLoadCRY() override;

    void Form_Load();
    void Cmd_Browse_Click();
    void Cmd_Upload_Click();
    void Cmd_Abort_Click();

    std::int32_t l_Tries = 3;
    std::int32_t l_Blocks = 0;
    std::int32_t l_Connection = 0;
    bool b_UploadInProgress = false;
    bool b_AbortRequested = false;
    bool b_UploadComplete = false;
    bool b_ProgramStopped = false;

    QGroupBox* Fm_Upload;
    QLineEdit* Txt_FileName;
    QPushButton* Cmd_Browse;
    QLineEdit* Txt_Retries;
    QPushButton* Cmd_Upload;
    QPushButton* Cmd_Abort;
    QPushButton* Cmd_Help;
    QPushButton* Cmd_Close;
    QProgressBar* Prg_Upload;
    QLabel* lbl_status;

protected:
    void done(int r) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The device's program stopped or started, with its tries; 0 or the error number. The
    // outcome of the last completion is in m_stepOK and m_stepStatus.
    std::int32_t fl_StopProgramExecution();
    std::int32_t fl_StartProgramExecution();
    std::int32_t ProgramStep(bool start);
    void s_StartDevice(bool b_Uploaded);
    void WriteBlockComplete(std::int32_t lProgramBlock, std::int32_t lStatus);
    // The controls of an idle form.
    void Reset();
    // Why the file name or the file is refused; empty when it may be sent.
    bool FileAccepted();
    bool Form_Unload();

    std::shared_ptr<cls_VIDevice> o_Device;
    bool m_eventReceived = false;
    bool m_stepOK = false;
    std::int32_t m_stepStatus = 0;
    std::int32_t m_blockEvents = 0;
    bool m_unloaded = false;
    // An upload or an abort runs: the form does not close under it.
    bool m_busy = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
