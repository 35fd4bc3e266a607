/*
 * Shows, counts and records the lines that a protocol server logs. Starting asks the user object
 * to log one protocol; batches then reach s_WriteLog, which feeds the list, the quality display
 * and, when one is open, the record file, until stopping reverses this. Recording is the same
 * start with a file opened first, and the archive enters through the recording path with a preset
 * name instead of a dialog. b_LogRunning, b_RecordToFile and o_LogFile carry the state between
 * these steps, and unloading ends whatever still runs.
 */
#include "gdx/reports/logs/commlog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/commondialog.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/reports/logs/hartframe.h"
#include "platform/forms/vb.h"

namespace gdx::logs {

namespace {

constexpr const char* kForm = "frm_CommLog";
constexpr const char* kTitleKey = "APPID_COMMON_COMMUNICATION_LOG";
constexpr const char* kDialogKey = "APPID_FRMLOG_SELECTLOGFILEDLG_SELECTFILETOLOG";
constexpr const char* kSaveFailedKey = "APPID_MSG_SAVELOGFAILED";

void Box(const char* textKey, const char* titleKey, BoxIcon icon) {
    ShowPlainBox(AppText(textKey), AppText(titleKey), icon);
}

void Report(std::int32_t number, const std::string& textKey, const char* procedure) {
    std::string description = AppText(textKey);
    gs_ReportError(number, description, kForm, procedure, false);
}

// A file that could not be opened or written is reported with this number.
constexpr std::int32_t kErrFileWrite = 75;  // "Path/File access error"

// Throws instead of returning null, so a caller handles a failed open in its catch block. Binary
// mode keeps the CR LF line ends from being translated, and trunc discards the content of an
// existing file.
std::unique_ptr<std::ofstream> OpenLogFile(const std::string& path) {
    auto f = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*f) throw GdxError(kErrFileWrite, "Cannot open " + path);
    return f;
}

QToolButton* PictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                           const char* tooltipKey) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(AppQ(tooltipKey));
    return b;
}

}  // namespace

CommQualityIndicator::CommQualityIndicator(QWidget* parent) : QLabel(parent) {
    setObjectName("Cql_CommLog");
    setMinimumWidth(110);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
}

// The totals cover all responses since construction. Counting comes first, so the divisor is at
// least 1. The division truncates: 2 good and 1 bad give 200 / 3, shown as 66 %. The colour
// follows the latest response, not the share.
void CommQualityIndicator::Response(bool good) {
    ++(good ? m_good : m_bad);
    const std::int32_t total = m_good + m_bad;
    setText(QString("%1 %").arg(m_good * 100 / total));
    setStyleSheet(good ? "color: darkgreen" : "color: darkred");
}

// The search for the dot starts behind the last separator: in "/a.b/run.1.txt" the name starts at
// 5, the dot is found at 8, and the result is "/a.b/run.log". A name without a dot is kept whole
// before the suffix.
std::string gfc_CommLogFileName(const std::string& chosen) {
    const std::size_t slash = chosen.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = chosen.find('.', nameStart);
    return (dot == std::string::npos ? chosen : chosen.substr(0, dot)) + ".log";
}

frm_CommLog::frm_CommLog(QWidget* parent) : QWidget(parent) {
    setObjectName(kForm);
    binding::Set(this, "Tag", kTitleKey);
    // close() therefore also deletes the window, so a pointer to it must not be used once the
    // close has been processed.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* menuBar = new QMenuBar(this);
    QMenu* mnu_File = menuBar->addMenu(AppQ("APPID_FRMCOMMLOG_MNUFILE"));
    mnu_File->setObjectName("mnu_File");
    Mnu_saveas1 =
        mnu_File->addAction(AppQ("APPID_CMDSAVEAS"), this, [this] { mnu_SaveAs_Click(); });
    Mnu_saveas1->setObjectName("Mnu_saveas1");
    mnu_File->addAction(AppQ("APPID_FRMCOMMLOG_MNUCLEAR"), this, [this] { mnu_Clear_Click(); })
        ->setObjectName("mnu_Clear1");
    mnu_File->addSeparator();
    mnu_File->addAction(AppQ("APPID_COMMON_MNUEXIT"), this, [this] { close(); })
        ->setObjectName("mnu_Exit");
    QMenu* mnu_Help = menuBar->addMenu(AppQ("APPID_COMMON_HELP"));
    mnu_Help->setObjectName("mnu_Help");
    mnu_Help
        ->addAction(AppQ("APPID_FRMABOUT_ABOUT"), this,
                    [] { gs_GetHelp(std::string("ScreenID_") + kForm); })
        ->setObjectName("mnu_about");

    // The context menu repeats two entries of the menu bar. Its Save as action is a separate
    // object, so both must be switched together through SetSaveAsEnabled.
    mnu_Commnlog = new QMenu(this);
    mnu_Commnlog->setObjectName("mnu_Commnlog");
    mnu_Commnlog->addAction(AppQ("APPID_FRMCOMMLOG_MNUCLEAR"), this, [this] { mnu_Clear_Click(); })
        ->setObjectName("mnu_Clear");
    mnu_Commnlog->addSeparator();
    Mnu_saveas =
        mnu_Commnlog->addAction(AppQ("APPID_CMDSAVEAS"), this, [this] { mnu_SaveAs_Click(); });
    Mnu_saveas->setObjectName("Mnu_saveas");

    auto* lbl_ProtocolSelect = new QLabel(this);
    lbl_ProtocolSelect->setObjectName("lbl_ProtocolSelect");
    binding::Set(lbl_ProtocolSelect, "Tag", "APPID_FRMCOMMNLOG_LBLPROTOCOLS");
    lbl_ProtocolSelect->setText(AppQ("APPID_FRMCOMMNLOG_LBLPROTOCOLS"));
    cbo_Protocol = new QComboBox(this);
    cbo_Protocol->setObjectName("cbo_Protocol");
    Cmd_StartLog =
        PictureButton(this, "Cmd_StartLog", QStyle::SP_MediaPlay, "TOOLTIP_FRMCOMMLOG_CMDSTARTLOG");
    Cmd_StopLog =
        PictureButton(this, "Cmd_StopLog", QStyle::SP_MediaStop, "TOOLTIP_FRMCOMMLOG_CMDSTOPLOG");
    Cmd_RecordLog = PictureButton(this, "Cmd_RecordLog", QStyle::SP_DialogSaveButton,
                                  "TOOLTIP_FRMCOMMLOG_CMDRECORDLOG");
    Cql_CommLog = new CommQualityIndicator(this);
    lst_CommLog = new QListWidget(this);
    lst_CommLog->setObjectName("lst_CommLog");
    // Without this policy the list would not emit customContextMenuRequested, which opens the
    // menu.
    lst_CommLog->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* top = new QHBoxLayout;
    top->addWidget(lbl_ProtocolSelect);
    top->addWidget(cbo_Protocol, 1);
    top->addWidget(Cmd_StartLog);
    top->addWidget(Cmd_StopLog);
    top->addWidget(Cmd_RecordLog);
    top->addWidget(Cql_CommLog);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(top);
    layout->addWidget(lst_CommLog, 1);

    connect(Cmd_StartLog, &QToolButton::clicked, this, [this] { Cmd_StartLog_Click(); });
    connect(Cmd_StopLog, &QToolButton::clicked, this, [this] { Cmd_StopLog_Click(); });
    connect(Cmd_RecordLog, &QToolButton::clicked, this, [this] { Cmd_RecordLog_Click(); });
    connect(lst_CommLog, &QListWidget::itemDoubleClicked, this, [this] { lst_CommLog_DblClick(); });
    connect(lst_CommLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnu_Commnlog->popup(lst_CommLog->mapToGlobal(p)); });

    // Form_Load comes last because it fills the controls and may start logging at once. An
    // exception leaving the constructor would abort the window's creation and skip the destructor,
    // so it is reported here instead.
    try {
        Form_Load();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

// Covers a window destroyed without a close event; after a close this call returns at once. The
// child widgets still exist here, since the QWidget base class deletes them later.
frm_CommLog::~frm_CommLog() {
    Form_Unload();
}

void frm_CommLog::Form_Load() {
    b_RecordToFile = false;
    setWindowTitle(AppQ(kTitleKey));
    // The sizes are in twips: at 15 twips per pixel, 8415 by 5250 becomes 561 by 350 pixels.
    const double twips = TwipsPerPixel(this);
    resize(int(8415 / twips), int(5250 / twips));
    b_ArchiveMode = Ctx().b_ArchiveInProgress;
    if (b_ArchiveMode) hide();
    SetSaveAsEnabled(false);
    const cls_AppSettings& settings = *Ctx().o_AppSettings;
    // Servers are numbered from 1. Those not enabled for this run are left out, so the box may
    // stay empty.
    for (std::int16_t i = 1; i <= settings.ServerCount(); ++i) {
        const t_Server server = settings.ft_GetServer(i);
        if (server.EnabledThisRun) cbo_Protocol->addItem(Q(server.ServerName));
    }
    if (cbo_Protocol->count() > 0) cbo_Protocol->setCurrentIndex(0);
    // An archive records the active device, so that device's protocol is preselected. Without an
    // exact match, case included, the first entry stays selected.
    if (b_ArchiveMode && o_ActiveDevice()) {
        const int match = cbo_Protocol->findText(Q(o_ActiveDevice()->Protocol()),
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (match >= 0) cbo_Protocol->setCurrentIndex(match);
    }
    // With a single protocol there is nothing to choose, so logging starts by itself. In archive
    // mode it must wait for StartAcrhiveLog, which opens the file first.
    if (cbo_Protocol->count() == 1 && !b_ArchiveMode) Start();
    // Archive windows neither restore nor save their state, so the hidden window leaves the user's
    // stored placement alone.
    if (!b_ArchiveMode) fl_LoadWindowState(this);
}

// Runs its work once, whether reached from closeEvent or from the destructor. If the server
// refuses to stop, the refusal is reported and the list and window state are left as they are, but
// the window still goes away.
void frm_CommLog::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    try {
        bool stopped = true;
        if (b_LogRunning) {
            // A result of 0 means success; any other value is the error number to report.
            if (const std::int32_t r = o_User().fl_LogCommunication(c_Protocol, false); r != 0) {
                Report(r, "APPID_FRMCOMMLOG_STPLOG_ERRMSG", "Form_Unload");
                stopped = false;
            } else {
                CloseRecordFile();
                b_LogRunning = false;
            }
        }
        if (stopped) {
            lst_CommLog->clear();
            if (!b_ArchiveMode) fl_SaveWindowState(this);
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Unload", false);
    }
    // Reached after success, refusal and exception alike, so the record file is closed in each
    // case.
    o_LogFile.reset();
}

void frm_CommLog::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
}

void frm_CommLog::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The layout fills the window; only its minimum size is kept.
    std::int32_t w = 0, h = 0;
    if (isVisible()) gfb_CheckMinimumFormSize(this, 8415, 1680, w, h);
}

// An empty result means that nothing is selected; Start answers it with a message.
std::string frm_CommLog::SelectedProtocol() const {
    return cbo_Protocol->currentIndex() < 0 ? std::string() : S(cbo_Protocol->currentText());
}

void frm_CommLog::SetSaveAsEnabled(bool on) {
    Mnu_saveas->setEnabled(on);
    Mnu_saveas1->setEnabled(on);
}

void frm_CommLog::Cmd_StartLog_Click() {
    try {
        Start();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Cmd_StartLog_Click", false);
    }
}

// The flags and buttons change only after the server has accepted, so a refusal leaves the window
// ready for another attempt.
void frm_CommLog::Start() {
    if (b_LogRunning) {
        Box("APPID_FRMCOMMLOG_LOGALREAADYRUNNING_ERRMSG", kTitleKey, BoxIcon::Information);
        return;
    }
    // Set only after the running check, because Stop needs the name under which the current log
    // was started.
    c_Protocol = SelectedProtocol();
    if (c_Protocol.empty()) {
        Box("APPID_FRMCOMMLOG_CMDSTLOG_SELPROT_ERRMSG", "APPID_FRMCOMMLOG_CMDSTLOG_SELPROT_ERRHEAD",
            BoxIcon::Error);
        return;
    }
    if (const std::int32_t r = o_User().fl_LogCommunication(c_Protocol, true); r != 0) {
        Report(r, "APPID_FRMCOMMLOG_STLOG_ERRMSG", "Cmd_StartLog_Click");
        return;
    }
    // Locked while the log runs, so the box keeps showing the protocol being logged, which the
    // double-click decoder also consults.
    cbo_Protocol->setEnabled(false);
    b_LogRunning = true;
    // Save as stays off during a log; Stop turns it on again if there are lines to save.
    SetSaveAsEnabled(false);
    Cmd_RecordLog->setEnabled(false);
    Cmd_StartLog->setEnabled(false);
    Cmd_StopLog->setEnabled(true);
}

void frm_CommLog::Cmd_StopLog_Click() {
    try {
        Stop();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Cmd_StopLog_Click", false);
    }
}

// Returns true only when a running log was ended. After a refusal the log still counts as running
// and its record file stays open, so later batches are still recorded.
bool frm_CommLog::Stop() {
    if (!b_LogRunning) {
        Box("APPID_FRMCOMMLOG_CMDSTPLOG_LOGOFF_ERRMSG", "APPID_FRMCOMMLOG_CMDSTPLOG_LOGOFF_ERRHEAD",
            BoxIcon::Error);
        return false;
    }
    if (const std::int32_t r = o_User().fl_LogCommunication(c_Protocol, false); r != 0) {
        Report(r, "APPID_FRMCOMMLOG_STPLOG_ERRMSG", "Cmd_StopLog_Click");
        return false;
    }
    cbo_Protocol->setEnabled(true);
    b_LogRunning = false;
    if (lst_CommLog->count() > 0) SetSaveAsEnabled(true);
    CloseRecordFile();
    Cmd_StartLog->setEnabled(true);
    Cmd_RecordLog->setEnabled(true);
    Cmd_StopLog->setEnabled(false);
    return true;
}

void frm_CommLog::CloseRecordFile() {
    if (!b_RecordToFile) return;
    // Destroying the stream flushes and closes the file.
    o_LogFile.reset();
    b_RecordToFile = false;
}

// `saving` changes only the title. Both uses name a file to be written, so the dialog is in save
// mode and accepts names that do not exist yet.
std::string frm_CommLog::ChooseLogFile(bool saving) {
    QFileDialog dlg(this, AppQ(saving ? "APPID_FRMCOMMLOG_SAVEAS_DLG" : kDialogKey),
                    Q(Ctx().o_AppSettings->fc_GetFilePath(ftCommLog)), "*.log");
    dlg.setObjectName("cm_DlgLog");
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    FitFileDialogColumns(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return S(dlg.selectedFiles().front());
}

// Serves both the button and the archive. The button refuses while a log runs and asks for a file;
// the archive ends a running log and builds the path from the stored folder and name.
void frm_CommLog::Cmd_RecordLog_Click() {
    const bool archive = Ctx().b_ArchiveInProgress;
    if (!archive && b_LogRunning) {
        Box("APPID_FRMCOMMLOG_LOGALREAADYRUNNING_ERRMSG", kTitleKey, BoxIcon::Information);
        return;
    }
    try {
        // Start refuses to run twice, so the old log has to end first; if it cannot, the new
        // recording is given up.
        if (archive && b_LogRunning && !Stop()) return;
        c_Protocol = SelectedProtocol();
        if (c_Protocol.empty() && !archive) {
            Box("APPID_FRMCOMMLOG_CMDSTLOG_SELPROT_ERRMSG",
                "APPID_FRMCOMMLOG_CMDSTLOG_SELPROT_ERRHEAD", BoxIcon::Error);
            return;
        }
        std::string chosen =
            archive ? c_ArchiveFolder + "/" + c_ArchiveFileName + ".log" : ChooseLogFile(false);
        if (chosen.empty()) return;
        c_LogFileName = gfc_CommLogFileName(chosen);
        // The file is opened and the flag set before the log starts, so the first batch is already
        // recorded.
        o_LogFile = OpenLogFile(c_LogFileName);
        b_RecordToFile = true;
    } catch (const GdxError& e) {
        Report(e.Number(), kSaveFailedKey, "Cmd_RecordLog_Click");
        return;
    } catch (const std::exception&) {
        Report(kErrUnknown, kSaveFailedKey, "Cmd_RecordLog_Click");
        return;
    }
    // Clearing first makes the list and the file begin with the same line.
    mnu_Clear_Click();
    Cmd_StartLog_Click();
}

// Writes the lines now in the list, from which s_WriteLog may have dropped the oldest; a recording
// receives each batch in full.
void frm_CommLog::mnu_SaveAs_Click() {
    const std::string chosen = ChooseLogFile(true);
    if (chosen.empty()) return;
    c_LogFileName = gfc_CommLogFileName(chosen);
    try {
        auto f = OpenLogFile(c_LogFileName);
        for (int i = 0; i < lst_CommLog->count(); ++i)
            *f << S(lst_CommLog->item(i)->text()) << "\r\n";
        // Buffered output may fail only when it is flushed, so the stream is checked after the
        // close, not before it.
        f->close();
        if (!*f) throw GdxError(kErrFileWrite, "Cannot write " + c_LogFileName);
    } catch (const std::exception&) {
        Report(kErrFileWrite, kSaveFailedKey, "mnu_SaveAs_Click");
    }
}

void frm_CommLog::mnu_Clear_Click() {
    lst_CommLog->clear();
    SetSaveAsEnabled(false);
}

void frm_CommLog::s_WriteLog(const std::vector<std::string>& CommEvents) {
    // Taken once per batch, so trimming depends on the size before the batch. With 998 lines, a
    // batch of 5 drops nothing and leaves 1003; the next batch of 5 drops one line per added line
    // and stays at 1003.
    const int countBefore = lst_CommLog->count();
    std::string batch;
    for (const std::string& line : CommEvents) {
        // takeItem hands the item over to the caller, so it has to be deleted here.
        if (countBefore >= kMaxLines && lst_CommLog->count() > 0) delete lst_CommLog->takeItem(0);
        lst_CommLog->addItem(Q(line));
        const std::vector<std::string> fields = SplitLogLine(line);
        // Time and direction are separated by two blanks, so the direction is field 2 and the
        // status field 3. Only a response needs a status; a query with three fields passes and is
        // not counted.
        if (fields.size() < 3 || (hv::forms::UCase(fields[2]) == "R" && fields.size() < 4)) {
            // A line without its direction or status counts toward no quality, but it and the
            // rest of the batch are kept in the list and the record as the server sent them.
            std::string description = "Log line without direction or status: " + line;
            gs_ReportError(kErrUnknown, description, kForm, "s_WriteLog", true);
        } else if (hv::forms::UCase(fields[2]) == "R") {
            // Any status other than OK, in either letter case, counts as a bad response.
            Cql_CommLog->Response(hv::forms::UCase(fields[3]) == "OK");
        }
        batch += line + "\r\n";
    }
    if (b_RecordToFile && o_LogFile) {
        *o_LogFile << batch;
        // Flushing after each batch hands the lines to the system at once and brings a write error
        // to light in the check below.
        o_LogFile->flush();
        if (!*o_LogFile) {
            std::string description = "Cannot write " + c_LogFileName;
            gs_ReportError(kErrFileWrite, description, kForm, "s_WriteLog", true);
        }
    }
    // Making the last row current scrolls the newest line into view.
    if (lst_CommLog->count() > 0) lst_CommLog->setCurrentRow(lst_CommLog->count() - 1);
}

void frm_CommLog::lst_CommLog_DblClick() {
    try {
        // Only HART lines have the frame layout that the decoder expects.
        if (S(cbo_Protocol->currentText()) != "HART") return;
        QListWidgetItem* item = lst_CommLog->currentItem();
        if (!item || item->text().isEmpty()) return;
        QMessageBox box(QMessageBox::NoIcon, Q(Ctx().ProgramTitle + " - HART Parser"),
                        Q(fc_TranslateHART(S(item->text()))), QMessageBox::Ok, this);
        box.setObjectName("HartParser");
        box.exec();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "lst_CommLog_DblClick", false);
    }
}

// The names must be stored first, as Cmd_RecordLog_Click reads them. It takes the archive path
// only while Ctx().b_ArchiveInProgress is set, so the caller sets that beforehand; otherwise the
// file dialog opens.
void frm_CommLog::StartAcrhiveLog(const std::string& c_FileNameNoExt,
                                  const std::string& c_FolderName) {
    c_ArchiveFileName = c_FileNameNoExt;
    c_ArchiveFolder = c_FolderName;
    Cmd_RecordLog_Click();
}

// Stopping comes first so that the close finds no running log. If the server refuses, Form_Unload
// asks it once more during the close.
void frm_CommLog::StopArchiveLog() {
    Cmd_StopLog_Click();
    close();
}

}  // namespace gdx::logs
