/*
 * Lets the user pick a program file and sends it to the active device in blocks, between a stop
 * and a start of the device's program. The calls to the device only begin the work; its signals
 * set members, and nested event loops wait for these, so other handlers of the dialog can run in
 * the middle of an upload. Two flags, b_UploadInProgress and m_busy, keep those handlers from
 * starting a second upload or closing the dialog. b_ProgramStopped outlives a failed or aborted
 * upload, and unloading the dialog uses it to start the program again. Form_Load must run before
 * anything else, as it fetches the device and connects its signals.
 */
#include "gdx/pages/output/uploadcry.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/connect.h"
#include "gdx/model/programfile.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/output/keyed.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"
#include "platform/win/root.h"

namespace gdx::pages {

namespace {

const char* const kName = "Frm_UpLoadCRY";

void Report(std::int32_t number, std::string description, const char* procedure, bool silent) {
    gs_ReportError(number, description, kName, procedure, silent);
}

// Marks the form busy for a scope, as it was before afterwards.
class Busy {
public:
    // Scopes can nest: an abort runs inside the upload's wait, so it finds the flag already true
    // and puts back true. The form then stays busy until Cmd_Upload_Click itself returns.
    explicit Busy(bool& flag) : m_flag(flag), m_was(flag) { flag = true; }
    ~Busy() { m_flag = m_was; }
    // A copy would put the old value back a second time, at the wrong moment.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// Only a GdxError carries a number; any other exception is reported as kErrUnknown.
std::int32_t NumberOf(const std::exception& e) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    return g ? g->Number() : kErrUnknown;
}

}  // namespace

Frm_UpLoadCRY::Frm_UpLoadCRY(QWidget* owner) : QDialog(owner) {
    setObjectName(kName);
    SetLanguageKey(this, "APPID_FRMUPLOADCRY");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Fm_Upload = new QGroupBox(AppQ("APPID_FRMUPLOADCRY_FMUPLOAD"), this);
    Fm_Upload->setObjectName("Fm_Upload");
    auto* upload = new QVBoxLayout(Fm_Upload);
    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(AppQ("APPID_FRMUPLOADCRY_LBLFILENAME"), Fm_Upload);
    fileLabel->setObjectName("Lbl_FileName");
    Txt_FileName = new QLineEdit(Fm_Upload);
    Txt_FileName->setObjectName("Txt_FileName");
    // Typing is noticed through the event filter, which enables the upload button.
    Txt_FileName->installEventFilter(this);
    Cmd_Browse = KeyedButton(Fm_Upload, "Cmd_Browse", "APPID_COMMON_CMDBROWSE");
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(Txt_FileName);
    fileRow->addWidget(Cmd_Browse);
    upload->addLayout(fileRow);
    auto* triesRow = new QHBoxLayout;
    auto* triesLabel = new QLabel(AppQ("APPID_COMMON_RETRIES"), Fm_Upload);
    triesLabel->setObjectName("Lbl_Retries");
    Txt_Retries = new QLineEdit(Fm_Upload);
    Txt_Retries->setObjectName("Txt_Retries");
    triesRow->addWidget(triesLabel);
    triesRow->addWidget(Txt_Retries);
    upload->addLayout(triesRow);
    layout->addWidget(Fm_Upload);
    Prg_Upload = new QProgressBar(this);
    Prg_Upload->setObjectName("Prg_Upload");
    layout->addWidget(Prg_Upload);
    lbl_status = new QLabel(this);
    lbl_status->setObjectName("lbl_status");
    layout->addWidget(lbl_status);
    auto* warning = new QLabel(AppQ("APPID_FRMUPLOADCRY_WARNINGMSG"), this);
    warning->setObjectName("lbl_WarningMsg");
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* buttons = new QHBoxLayout;
    Cmd_Upload = KeyedButton(this, "Cmd_Upload", "APPID_FRMUPLOADCRY_CMDUPLOAD");
    Cmd_Abort = KeyedButton(this, "Cmd_Abort", "APPID_FRMUPLOADCRY_ABORT");
    Cmd_Help = KeyedButton(this, "Cmd_Help", "APPID_COMMON_HELP");
    Cmd_Close = KeyedButton(this, "Cmd_Close", "APPID_CMDCLOSE");
    for (QPushButton* b : {Cmd_Upload, Cmd_Abort, Cmd_Help, Cmd_Close}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(Cmd_Browse, &QPushButton::clicked, this, [this] { Cmd_Browse_Click(); });
    connect(Cmd_Upload, &QPushButton::clicked, this, [this] { Cmd_Upload_Click(); });
    connect(Cmd_Abort, &QPushButton::clicked, this, [this] { Cmd_Abort_Click(); });
    connect(Cmd_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(Cmd_Help, &QPushButton::clicked, this, [] {
        // The exception is caught here because it must not leave a slot and pass through Qt's
        // event loop.
        try {
            gs_GetHelp("ScreenID_Frm_UpLoadCRY");
        } catch (const std::exception& e) {
            gs_ReportException(e, kName, "Cmd_Help_Click", false);
        }
    });
}

Frm_UpLoadCRY::~Frm_UpLoadCRY() {
    // With both flags cleared Form_Unload cannot refuse, so a dialog destroyed without having been
    // closed still starts a stopped program and lets go of the device.
    b_UploadInProgress = m_busy = false;
    Form_Unload();
}

void Frm_UpLoadCRY::Form_Load() {
    try {
        setWindowTitle(Q(gfc_GetFormCaption("APPID_FRMUPLOADCRY")));
        Txt_Retries->setText("3");
        l_Tries = 3;
        lbl_status->clear();
        Prg_Upload->setRange(0, 100);
        Prg_Upload->setValue(0);
        Cmd_Abort->setEnabled(false);
        // Stays off until a file is browsed for or a key is pressed in the name box.
        Cmd_Upload->setEnabled(false);
        o_Device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        // The error is caught below and reported. The device pointer stays null, and the upload
        // and abort handlers then return at once.
        if (!o_Device) throw GdxError(91, "Object variable or With block variable not set");
        b_UploadInProgress = b_AbortRequested = b_ProgramStopped = m_stepOK = false;
        // The answers to stop and start land in the same members, which works because ProgramStep
        // waits for one of them at a time.
        connect(o_Device.get(), &cls_VIDevice::StopProgramblockComplete, this,
                [this](const std::string&, std::int32_t status) {
                    m_stepOK = status == 0;
                    m_stepStatus = status;
                    m_eventReceived = true;
                });
        connect(o_Device.get(), &cls_VIDevice::StartProgramBlockComplete, this,
                [this](const std::string&, std::int32_t status) {
                    m_stepOK = status == 0;
                    m_stepStatus = status;
                    m_eventReceived = true;
                });
        connect(o_Device.get(), &cls_VIDevice::WriteBlockComplete, this,
                [this](const std::string&, std::int32_t block, std::int32_t status) {
                    WriteBlockComplete(block, status);
                });
        o_Device->s_IntializeUploadCRY();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "Form_Load", false);
    }
}

void Frm_UpLoadCRY::Cmd_Browse_Click() {
    if (b_UploadInProgress) return;
    const QString file =
        QFileDialog::getOpenFileName(this, AppQ("APPID_FRMUPLOADCRY_SELECTCRYFILE"),
                                     Q(hv::ProgramDir().string()), "CRY Files (*.cry)");
    if (file.isEmpty()) return;
    Txt_FileName->setText(file);
    // Setting the text from code sends no key press, so the event filter does not enable the
    // button in this case.
    Cmd_Upload->setEnabled(true);
}

bool Frm_UpLoadCRY::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Txt_FileName && e->type() == QEvent::KeyPress) Cmd_Upload->setEnabled(true);
    return QDialog::eventFilter(watched, e);
}

// Tells the user what is wrong with the file and returns false, before anything is sent. The cheap
// checks of name, existence and suffix come first, then the content is read.
bool Frm_UpLoadCRY::FileAccepted() {
    const std::string name = S(Txt_FileName->text());
    const QFileInfo info(Txt_FileName->text());
    const std::string title = AppText("APPID_FRMUPLOADCRY_INVALIDFILENAME_ERRHEAD");
    // The suffix is what follows the last dot, in any case: a.b.CRY passes, a.cry.txt does not.
    if (name.empty() || !info.isFile() || info.suffix().toLower() != "cry") {
        gfl_ShellMsgBox(AppText("APPID_FRMUPLOADCRY_INVALIDFILENAME_ERRMSG"), kStyleInformation,
                        title);
        return false;
    }
    // The device's program is stopped only for a file that can be sent whole.
    if (const std::optional<std::string> fault = CheckProgramFile(name)) {
        gfl_ShellMsgBox(AppText("APPID_FRMUPLOADCRY_INVALIDFILENAME_ERRMSG") + "\n" + *fault,
                        kStyleInformation, title);
        return false;
    }
    return true;
}

// Runs the whole upload and returns when it has finished, failed or been aborted. Bad input ends
// with a box and Reset(); failures from the device or the server are thrown and reported in one
// place at the end.
void Frm_UpLoadCRY::Cmd_Upload_Click() {
    // m_busy is needed besides b_UploadInProgress, which is still false while the program is being
    // stopped.
    if (!o_Device || b_UploadInProgress || m_busy) return;
    const Busy busy(m_busy);
    // Remembers the phase for the error text: 1 for the checks and the finish, 2 for the stop, 3
    // for the blocks.
    int handler = 1;
    try {
        for (QWidget* w : std::initializer_list<QWidget*>{Cmd_Browse, Cmd_Upload, Cmd_Close,
                                                          Txt_Retries, Txt_FileName})
            w->setEnabled(false);
        Cmd_Abort->setEnabled(true);
        if (!FileAccepted()) return Reset();
        const std::string tries = S(Txt_Retries->text());
        const std::string title = AppText("APPID_MSG_UPLOAD_CRY");
        if (!gfv_ContainsNoLetters(tries)) {
            gfl_ShellMsgBox(AppText("APPID_FRMUPLOADCRY_INVALIDRETRIESNO_ERRMSG"),
                            kStyleInformation, title);
            return Reset();
        }
        const std::optional<double> number = hv::forms::CDbl(tries);
        if (!number || *number <= 0) {
            gfl_ShellMsgBox(AppText("APPID_FRMCRYFILES_MSGVALUEPOSITIVE"), kStyleInformation,
                            title);
            return Reset();
        }
        // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
        const std::optional<std::int32_t> rounded =
            hv::forms::CLng(hv::forms::RoundHalfEven(*number));
        // The client takes the tries as a 16-bit number.
        if (!rounded || *rounded > 32767) throw GdxError(6, "Overflow");
        l_Tries = *rounded;
        // After an aborted or failed upload the program is still stopped, and a new try goes
        // straight to the blocks.
        if (!b_ProgramStopped) {
            handler = 2;
            if (const std::int32_t r = fl_StopProgramExecution(); r != 0) throw GdxError(r, "");
            // Both checks are needed: the stop step returns 0 even when the device answered with a
            // bad status, and only m_stepOK tells that.
            if (!m_stepOK) throw GdxError(m_stepStatus, "");
        }
        handler = 3;
        // Set before the first block is sent, so that a failure from here on still leads to a
        // start of the program when the dialog closes.
        b_ProgramStopped = true;
        b_UploadComplete = b_AbortRequested = false;
        l_Blocks = o_Device->fl_UploadCRYfile(S(Txt_FileName->text()), std::int16_t(l_Tries),
                                              l_Connection);
        // The result is the number of blocks; anything below 1 is taken as an error number.
        if (l_Blocks < 1) throw GdxError(l_Blocks, "");
        // In half steps, as the blocks are counted.
        Prg_Upload->setRange(0, l_Blocks);
        Prg_Upload->setValue(std::min(2, l_Blocks));
        b_UploadInProgress = true;
        hv::forms::WaitResult waited = hv::forms::WaitResult::Done;
        ServerWatch server = o_Device->WatchServer();
        // Each block has kDeviceAnswerTimeout to arrive.
        for (;;) {
            // The event count is noted before each wait, and a change ends the wait and begins a
            // new one with a fresh timeout. The limit thus applies to the gap between two blocks,
            // not to the whole upload: three blocks may take up to three timeouts.
            const std::int32_t seen = m_blockEvents;
            waited = hv::forms::WaitFor(
                [&] {
                    return b_UploadComplete || b_AbortRequested || m_blockEvents != seen ||
                           server.Ended();
                },
                kDeviceAnswerTimeout, &Ctx().gb_EndProgram);
            if (waited != hv::forms::WaitResult::Done || b_UploadComplete || b_AbortRequested ||
                server.Code() != S_OK)
                break;
        }
        b_UploadInProgress = false;
        // The program is ending, so neither a report nor Reset() follows; the Busy object still
        // restores its flag.
        if (waited == hv::forms::WaitResult::EndProgram) return;
        // Checked before the timeout, so that a server that has gone is reported with its own code
        // and not as a device that failed to answer.
        if (server.Code() != S_OK) throw GdxError(server.Code(), "");
        if (waited == hv::forms::WaitResult::TimedOut) {
            o_Device->fl_DropCallbackReference(l_Connection);
            throw GdxError(kErrCommunicationFailure, "");
        }
        handler = 1;
        // After an abort this is false: Cmd_Abort_Click has already dropped the reference, and the
        // program stays stopped.
        if (b_UploadComplete) {
            o_Device->fl_DropCallbackReference(l_Connection);
            s_StartDevice(true);
            gs_AddInfoMessage("APPID_INFOSTR_CRY_UPLOADED");
        }
    } catch (const std::exception& e) {
        b_UploadInProgress = false;
        // In phase 1 the exception's own text is shown; for the stop and the blocks a text naming
        // the failed step replaces it.
        std::string description = handler == 1   ? std::string(e.what())
                                  : handler == 2 ? AppText("APPID_ERRSTR_STOP_PE_FAILED")
                                                 : AppText("APPID_ERRSTR_WRITE_PB_FAILED");
        Report(NumberOf(e), description, "Cmd_Upload_Click", false);
    }
    Reset();
}

// Brings the controls and the upload flags back to rest. b_ProgramStopped is left alone, because
// the device's program may still have to be started.
void Frm_UpLoadCRY::Reset() {
    b_UploadInProgress = b_AbortRequested = b_UploadComplete = false;
    for (QWidget* w : std::initializer_list<QWidget*>{Cmd_Browse, Cmd_Upload, Cmd_Close,
                                                      Txt_Retries, Txt_FileName})
        w->setEnabled(true);
    Cmd_Abort->setEnabled(false);
    lbl_status->clear();
    Prg_Upload->setValue(0);
}

void Frm_UpLoadCRY::WriteBlockComplete(std::int32_t lProgramBlock, std::int32_t lStatus) {
    // Counted before the status is looked at, so a block with an error also ends the current wait
    // in Cmd_Upload_Click and gives the next one a full timeout.
    ++m_blockEvents;
    if (lStatus != 0) {
        std::string protocol = o_Device ? o_Device->Protocol() : std::string();
        std::int32_t status = lStatus;
        gs_AddInfoMessage(gfc_GetErrorString(protocol, status));
        return;
    }
    lbl_status->setText(AppQ("APPID_FRMUPLOADCRY_WRITING") + " " + QString::number(lProgramBlock) +
                        " " + AppQ("APPID_FRMUPLOADCRY_OF") + " " + QString::number(l_Blocks) +
                        "...");
    // With three blocks the bar goes to 1 and 2, and the third sets it back to 0 and marks the
    // upload complete, which ends the wait. A pending abort request is cleared too, as nothing is
    // left to abort.
    if (lProgramBlock == l_Blocks) {
        Prg_Upload->setValue(Prg_Upload->minimum());
        b_UploadInProgress = b_AbortRequested = false;
        b_UploadComplete = true;
    } else {
        Prg_Upload->setValue(std::clamp(lProgramBlock, 0, l_Blocks));
    }
}

// Stops or starts the program and waits for the answer, with a second attempt if the device
// answers with a bad status. Errors come back as numbers and are never thrown. A start that fails
// twice returns its status, but a stop returns 0 then, so its caller must also look at m_stepOK.
std::int32_t Frm_UpLoadCRY::ProgramStep(bool start) {
    const char* procedure = start ? "fl_StartProgramExecution" : "fl_StopProgramExecution";
    Hourglass hourglass;
    try {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Cleared before the call, or the answer to the previous step would end the wait at
            // once.
            m_eventReceived = m_stepOK = false;
            std::int32_t connection = 0;
            const std::int32_t r = start ? o_Device->fl_StartProgramExecution(l_Tries, connection)
                                         : o_Device->fl_StopProgramExecution(l_Tries, connection);
            if (r != 0) throw GdxError(r, "");
            ServerWatch server = o_Device->WatchServer();
            const hv::forms::WaitResult waited =
                hv::forms::WaitFor([&] { return m_eventReceived || server.Ended(); },
                                   kDeviceAnswerTimeout, &Ctx().gb_EndProgram);
            // An answer that has arrived counts even if the server ended right after it.
            if (!m_eventReceived && server.Code() != S_OK) throw GdxError(server.Code(), "");
            if (waited != hv::forms::WaitResult::Done) {
                o_Device->fl_DropCallbackReference(connection);
                throw GdxError(kErrCommunicationFailure, "");
            }
            // Reported silently, since a second attempt may still succeed.
            if (m_stepStatus != 0)
                Report(m_stepStatus,
                       start ? "In Start Program Execution Status<>0 in Callback"
                             : "In Stop Program Execution Status<>0 in Callback",
                       procedure, true);
            o_Device->fl_DropCallbackReference(connection);
            if (m_stepOK) break;
        }
        if (start && !m_stepOK) return m_stepStatus != 0 ? m_stepStatus : -1;
        return 0;
    } catch (const std::exception& e) {
        Report(NumberOf(e),
               AppText(start ? "APPID_ERRSTR_START_PE_FAILED" : "APPID_ERRSTR_STOP_PE_FAILED"),
               procedure, true);
        // The number is handed on so that the caller can decide whether to show a box.
        return NumberOf(e);
    }
}

std::int32_t Frm_UpLoadCRY::fl_StopProgramExecution() {
    return ProgramStep(false);
}

std::int32_t Frm_UpLoadCRY::fl_StartProgramExecution() {
    return ProgramStep(true);
}

// Starts the program again if this dialog stopped it, and otherwise does nothing. The argument
// tells whether a new program was uploaded: if so the user is told, if not the device is restarted
// as well.
void Frm_UpLoadCRY::s_StartDevice(bool b_Uploaded) {
    if (!b_ProgramStopped || !o_Device) return;
    try {
        // Cleared first, so that closing the dialog from here, or a later unload, does not start
        // the program a second time.
        b_ProgramStopped = false;
        const std::string title = AppText("APPID_MSG_UPLOAD_CRY");
        if (o_Device->SensorBusConnection) {
            // On a sensor bus connection the message comes before the start and the dialog is
            // asked to close afterwards; otherwise the success message follows the start.
            gfl_ShellMsgBox(
                (b_Uploaded ? AppText("APPID_FRMUPLOADCRY_CRYFILEUPLOADED") + " " : "") +
                    AppText("APPID_FRMUPLOADCRY_PESTARTSENSORBUS_MSG"),
                kStyleExclamation, title);
            fl_StartProgramExecution();
            if (isVisible()) reject();
            return;
        }
        fl_StartProgramExecution();
        if (!b_Uploaded) o_Device->fl_Restart();
        if (b_Uploaded)
            gfl_ShellMsgBox(AppText("APPID_FRMUPLOADCRY_CRYFILEUPLOADED"), kStyleInformation,
                            title);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "s_StartDevice", false);
    }
}

// Runs from the event loop inside Cmd_Upload_Click, which goes on only after this has returned. It
// then sees b_AbortRequested, leaves its loop and calls Reset().
void Frm_UpLoadCRY::Cmd_Abort_Click() {
    if (!b_UploadInProgress || !o_Device) return;
    Hourglass hourglass;
    const Busy busy(m_busy);
    try {
        b_AbortRequested = true;
        SleepDoEvents(100);
        o_Device->fl_DropCallbackReference(l_Connection);
        // The device is given the stop sequence twice; the second answer counts.
        fl_StopProgramExecution();
        if (const std::int32_t r = fl_StopProgramExecution(); r != 0) throw GdxError(r, "");
        // The two text boxes are not in this list; Reset() enables them when the upload handler
        // ends.
        for (QWidget* w : std::initializer_list<QWidget*>{Cmd_Browse, Cmd_Upload, Cmd_Close})
            w->setEnabled(true);
        Cmd_Abort->setEnabled(false);
        lbl_status->clear();
        gs_AddInfoMessage("APPID_INFOSTR_CRY_UPLOADABORTED");
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "Cmd_Abort_Click", false);
    }
}

// Returns false while work is going on, which keeps the dialog open. Otherwise it starts a stopped
// program, lets go of the device and returns true; later calls return true without doing anything.
bool Frm_UpLoadCRY::Form_Unload() {
    if (b_UploadInProgress || m_busy) return false;
    if (m_unloaded) return true;
    // Set before the start below, because s_StartDevice may call reject(), which comes back here
    // through done().
    m_unloaded = true;
    try {
        if (b_ProgramStopped) s_StartDevice(false);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "Form_Unload", true);
    }
    // The device is shared and can outlive the dialog's use of it, so its signals are cut before
    // the pointer is dropped.
    if (o_Device) disconnect(o_Device.get(), nullptr, this, nullptr);
    o_Device.reset();
    return true;
}

// accept() and reject() both end in done(), so this one check covers the close button and the
// Escape key too.
void Frm_UpLoadCRY::done(int r) {
    if (!Form_Unload()) return;
    QDialog::done(r);
}

void Frm_UpLoadCRY::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the window open. Otherwise QDialog turns it into reject(), and so
    // the unloading happens in done().
    if (b_UploadInProgress || m_busy) return e->ignore();
    QDialog::closeEvent(e);
}

}  // namespace gdx::pages
