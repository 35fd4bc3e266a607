// The main window's commands on the active device's files: the configuration backup, the
// upload of a saved configuration and the timed diagnostic archive, with the file dialog they
// share and the progress window of the device's long operations.
#include "gdx/shell/devicefiles.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "controls/widgetpack/common.h"
#include "gdx/comm/channel.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/progress.h"
#include "gdx/model/activate.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/reports/formsupport.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"

namespace gdx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMdi = "Mdi_GDX";
constexpr std::int32_t kStyleInfo = 64;
constexpr std::int32_t kStyleExclamationOk = 48;
constexpr std::int32_t kStyleAskYesNo = 292;        // question, Yes and No, No the default
constexpr std::int32_t kStyleAskYesNoCancel = 291;  // question, Yes, No and Cancel, No the default
// Compared with gl_BackupStatus in the archive's report to choose the text for a partial backup.
// The value does not fit a positive 32-bit integer, so the cast turns it into the negative number
// with the same bits.
constexpr std::int32_t kPartialBackup = std::int32_t(0x80040519);

cls_AppSettings& Settings() {
    // Created on first use, so the callers below need no null test.
    if (!Ctx().o_AppSettings) Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
    return *Ctx().o_AppSettings;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    // The text must be longer than the tail: "a.zip" ends with ".zip", but ".zip" alone does not
    // count. Case is ignored, so "A.ZIP" passes too.
    return s.size() > tail.size() &&
           hv::forms::LCase(s.substr(s.size() - tail.size())) == hv::forms::LCase(tail);
}

// The folder the chosen file lies in, remembered as the dialog's next start when it exists.
void RememberFolder(const std::string& path, void (cls_AppSettings::*set)(const std::string&)) {
    const fs::path p(path);
    std::error_code ec;
    // A bare file name such as "x.bak" has an empty parent path, which is no directory, so the
    // remembered folder stays. The error code form keeps an unreadable path from throwing.
    if (!p.filename().empty() && fs::is_directory(p.parent_path(), ec))
        (Settings().*set)(p.parent_path().string());
}

void RemoveFolder(const std::string& folder) {
    std::error_code ec;
    // An empty name does nothing, which lets ArchiveRun::CleanUp call this before a file was
    // chosen. A folder that cannot be removed is passed over without a report.
    if (!folder.empty() && fs::is_directory(folder, ec)) fs::remove_all(folder, ec);
}

void NotifyProgressBar() {
    if (Ctx().ProgressBarChanged) Ctx().ProgressBarChanged(Ctx().Frm_ProgressBar);
}

void ShowProgressBar(std::int16_t kind) {
    auto& dlg = Ctx().Frm_ProgressBar;
    // The state is filled in before the notification, because FollowProgressBar reads Shown and
    // i_stopcontext during that call to decide whether and how to open a window.
    dlg.i_stopcontext = kind;
    dlg.Value = 0;
    dlg.Shown = true;
    NotifyProgressBar();
}

// The hourglass over the main window while a command works.
struct Hourglass {
    explicit Hourglass(QWidget* w) : w(w) { w->setCursor(Qt::WaitCursor); }
    // Restores the pointer on every return and every exception of the command.
    ~Hourglass() { w->unsetCursor(); }
    QWidget* w;
};

// The archive's communication log: the session's log of the device's protocol, written into
// the archive folder while it runs, the log window's lines still passed on.
class ArchiveCommLog {
public:
    ArchiveCommLog(const std::string& path, const std::string& protocol)
        : m_file(path, std::ios::binary), m_protocol(protocol) {
        // The earlier receiver of the log lines is kept, so it can be called for each batch and
        // put back by Stop. The new one captures this object and must be taken out before the
        // object goes; the destructor sees to that.
        m_previous = Ctx().Shell.WriteCommLog;
        Ctx().Shell.WriteCommLog = [this](const std::vector<std::string>& lines) {
            // Written with CR LF; the stream is binary, so the line ends reach the file as they
            // are. The flush puts each batch on disk at once.
            for (const std::string& l : lines) m_file << l << "\r\n";
            m_file.flush();
            if (m_previous) m_previous(lines);
        };
        // Switched on only after the receiver is in place, so the first lines are not missed. Only
        // a return of 0 counts as started, and Stop switches off nothing else.
        m_started = o_User().fl_LogCommunication(m_protocol, true) == 0;
    }
    ~ArchiveCommLog() { Stop(); }
    void Stop() {
        // Record, CleanUp and the destructor may all come here; only the first call has an effect.
        if (m_stopped) return;
        m_stopped = true;
        // Logging ends first, then the receiver is put back, then the file is closed, so lines
        // that arrive during the switch-off still find an open file.
        if (m_started) o_User().fl_LogCommunication(m_protocol, false);
        Ctx().Shell.WriteCommLog = m_previous;
        m_file.close();
    }

private:
    std::ofstream m_file;
    std::string m_protocol;
    std::function<void(const std::vector<std::string>&)> m_previous;
    bool m_started = false, m_stopped = false;
};

}  // namespace

// ---- names ----

ArchiveNames gft_ArchiveNames(std::string chosenPath) {
    while (!chosenPath.empty() && chosenPath.back() == '.') chosenPath.pop_back();
    // Example: "/d/tank.." loses its dots, becomes "/d/tank.zip" and gives the base "tank" and the
    // folder "/d/tank" beside the ZIP file.
    if (!EndsWithNoCase(chosenPath, ".zip")) chosenPath += ".zip";
    ArchiveNames n;
    n.zip = chosenPath;
    const fs::path p(chosenPath);
    const std::string file = p.filename().string();
    // The 4 is the length of ".zip", which the path is sure to end with by now.
    n.base = file.substr(0, file.size() - 4);
    n.folder = (p.parent_path() / n.base).string();
    return n;
}

std::string gfc_DefaultArchiveName(const std::string& name, const std::string& deviceType,
                                   const std::string& version, std::int32_t unitID,
                                   const std::tm& now) {
    // A type without a known model name goes into the file name as it is.
    const std::string model = gfc_FindDeviceTypeName(deviceType).value_or(deviceType);
    char when[32];
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 is written as 03; 9:07 in the
    // morning becomes 0907. The usual text has 15 characters, well within the buffer.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d_%02d%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min);
    // Without an extension: gft_ArchiveNames adds ".zip" to whatever name the user accepts.
    return name + "_" + model + "_" + version + "_#" + std::to_string(unitID) + "_" + when;
}

std::string gfc_BackupPath(std::string chosenPath) {
    // "x" becomes "x.bak" and "x.BAK" stays, while another extension is kept and extended: "x.cfg"
    // becomes "x.cfg.bak".
    if (!EndsWithNoCase(chosenPath, ".bak")) chosenPath += ".bak";
    return chosenPath;
}

// ---- the progress window ----

Frm_ProgressBar* Mdi_GDX::OperationProgress() const {
    // Null while no operation window is open; the handler of the window's finished signal clears
    // it.
    return m_operationBar;
}

void Mdi_GDX::InstallProgressWindow() {
    // The argument is ignored, since FollowProgressBar reads the same state from the context. The
    // callback holds this window's address and must not be called after the window is gone.
    Ctx().ProgressBarChanged = [this](const GdxContext::ProgressDialog&) { FollowProgressBar(); };
}

void Mdi_GDX::FollowProgressBar() {
    // Called at each change of the shared state, with three outcomes: Shown is off and an open
    // window is told to finish, a window is open and moves on, or none is open yet and one is
    // created.
    auto& state = Ctx().Frm_ProgressBar;
    if (!state.Shown) {
        // The window goes once it has finished.
        if (m_operationBar) m_operationBar->Completed();
        return;
    }
    if (m_operationBar) {
        // Value runs in hundredths of what the window takes: 4200 is passed on as 42.
        if (state.tmr_Progress) m_operationBar->Progress(state.Value / 100);
        return;
    }
    // A window of its own: the archive disables the main window while it records; a backup
    // or an upload holds every other window until it ends.
    auto* bar = new Frm_ProgressBar(nullptr);
    if (state.i_stopcontext != CTX_Archive) bar->setWindowModality(Qt::ApplicationModal);
    bar->i_stopcontext = state.i_stopcontext;
    if (auto dev = o_ActiveDevice()) bar->Protocol = Q(hv::forms::UCase(dev->Protocol()));
    // The device is looked up when the user stops the operation, not captured when the window
    // opens. Without one the answer is 0.
    bar->StopOperation = [](std::int16_t kind) -> std::int32_t {
        auto dev = o_ActiveDevice();
        return dev ? dev->fl_StopOperation(kind) : 0;
    };
    bar->ErrorText = [](std::int32_t r) { return Q(gfc_GetErrorText(r)); };
    bar->QueryLength = [] {
        return static_cast<std::int32_t>(ChannelGet("HART", "QueryLength").ToLong());
    };
    connect(bar, &Frm_ProgressBar::InfoMessage, this,
            [this](const QString& t) { gs_AddInfoText(S(t)); });
    connect(bar, &Frm_ProgressBar::BackupCancelled, this, [] {
        auto& ctx = Ctx();
        // Marking the backup complete, though without success, is what ends the waits in
        // Mnu_BackupConfig_Click and RecordBackup.
        ctx.b_BackUpCancelInvoked = true;
        ctx.b_BackUpComplete = true;
        ctx.b_BackUpSuccess = false;
        ctx.Frm_ProgressBar.Shown = false;
    });
    // The stop did not go through, so the backup no longer counts as cancelled.
    connect(bar, &Frm_ProgressBar::StopFailed, this, [] { Ctx().b_BackUpCancelInvoked = false; });
    connect(bar, &Frm_ProgressBar::ArchiveCancelled, this, [this] {
        auto& ctx = Ctx();
        // Only sets the flag; the run finds it at its next call of Cancelled and then cleans up
        // after itself.
        ctx.b_ArchiveCancelInvoked = true;
        ctx.b_ArchiveInProgress = b_ArchiveInProgress = false;
        ctx.Frm_ProgressBar.Shown = false;
    });
    connect(bar, &QDialog::finished, this, [this, bar] {
        bar->BackUpSuccess = Ctx().b_BackUpSuccess;
        // Cleared only if it still points to this window, so that a later one is not lost from
        // view.
        if (m_operationBar == bar) m_operationBar = nullptr;
        // Also covers a window closed in another way than by the state. Set without a
        // notification, which would lead back into FollowProgressBar.
        Ctx().Frm_ProgressBar.Shown = false;
        // The signal comes from the dialog itself, so it may only be deleted after its own code
        // has returned.
        bar->deleteLater();
    });
    bar->BackUpSuccess = Ctx().b_BackUpSuccess;
    bar->BackUpCallback = Ctx().b_BackUpCallback;
    bar->Load();
    // Remembered before it is shown: a progress change that arrives during the showing then
    // updates this window and does not open a second one.
    m_operationBar = bar;
    bar->show();
    bar->raise();
    bar->activateWindow();
}

// ---- the checks the three commands share ----

std::shared_ptr<cls_VIDevice> Mdi_GDX::fo_FileCommandDevice(const char* item) {
    // The tests run from the general to the particular: no active device and an offline device
    // each get a message, an active index without a device throws, so callers need a try around
    // this. The program's device reference is set only when all tests have passed.
    cls_User& user = o_User();
    if (user.ActiveDevice() == 0) {
        gfl_StyleMsgBox(AppText("APPID_MDIGDX_SELECTDEVICE"), kStyleInfo,
                        AppText("APPID_COMMON_SELECTDEVICE"));
        return nullptr;
    }
    auto dev = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (!dev) throw GdxError(91, "Object variable or With block variable not set");
    if (!dev->DeviceState()) {
        gfl_StyleMsgBox(AppText("APPID_MDIGDX_CANTOPERATEINOFFLINEMODE"), kStyleInfo,
                        AppText("APPID_MSG_OFFLINE_MODE"));
        return nullptr;
    }
    QAction* a = Action(item);
    // Ends without a message: the caller sees the same null as after the messages above.
    if (!a || !a->isEnabled()) return nullptr;
    o_ActiveDevice() = dev;
    return dev;
}

// ---- backup ----

void Mdi_GDX::Mnu_BackupConfig_Click() {
    if (BusyRefuses("Mnu_BackupConfig")) return;
    auto& ctx = Ctx();
    // Cleared before the start, or the wait further down would take the completion of an earlier
    // backup for this one.
    ctx.b_BackUpComplete = false;
    std::shared_ptr<cls_VIDevice> dev;
    try {
        dev = fo_FileCommandDevice("Mnu_BackupConfig");
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_BackupConfig_Click", false);
        return;
    }
    if (!dev) return;
    cls_AppSettings& settings = Settings();
    std::string path;
    for (;;) {
        Dlg_GDXMDI.InitDir = Q(settings.BackupFilePath());
        Dlg_GDXMDI.CancelError = true;
        Dlg_GDXMDI.DialogTitle = AppQ("APPID_MDIGDX_SELBACKUPFILE");
        Dlg_GDXMDI.Filter = AppQ("APPID_COMMON_BACKUPFILES") + "|*.bak";
        // The dialog object is shared by the three file commands, so the name left by the last one
        // is removed.
        Dlg_GDXMDI.FileName.clear();
        if (!Dlg_GDXMDI.ShowSave(this) || Dlg_GDXMDI.FileName.isEmpty()) return;
        // The extension is added before the existence test, so that the file asked about is the
        // file that will be written.
        path = gfc_BackupPath(S(Dlg_GDXMDI.FileName));
        std::error_code ec;
        // The backup overwrites an accepted file itself.
        if (fs::exists(path, ec) &&
            gfl_StyleMsgBox(AppText("APPID_GDXMDI_BAKEXISTS_ERRMSG"), kStyleAskYesNo,
                            AppText("APPID_GDXMDI_BAKEXISTS_ERRHEAD")) != kAnswerYes)
            continue;
        break;
    }
    Hourglass hourglass(this);
    try {
        RememberFolder(path, &cls_AppSettings::BackupFilePath);
        // The exception carries only the number; the handler below supplies the text.
        if (const std::int32_t r = dev->fl_Backup(path, settings.SaveInputRegs()))
            throw GdxError(r, "");
        // The completion has normally arrived when the progress window closed.
        if (hv::forms::WaitFor([&ctx] { return ctx.b_BackUpComplete; }, kDeviceAnswerTimeout,
                               &ctx.gb_EndProgram) == hv::forms::WaitResult::TimedOut)
            throw GdxError(kErrCommunicationFailure, "");
        // A cancelled backup is complete without success and leaves here without an error box. The
        // end of the program also ends the wait, and a backup not finished by then takes the same
        // way.
        if (!ctx.b_BackUpSuccess) return;
        if (settings.CfgReportAfterBackUp()) {
            // The path is stored first, for the report to find; without a ShowConfigReport
            // function the setting has no effect.
            c_BackUpCfgReport = path;
            if (ShowConfigReport) ShowConfigReport();
        }
        o_User().s_BackupComplete();
    } catch (const GdxError& e) {
        // The progress window of a backup is modal to the whole application, so it is taken down
        // before the error box opens.
        gs_UnloadProgressBar();
        std::string description = AppText("APPID_ERRSTR_BACKUP_FAILED");
        gs_ReportError(e.Number(), description, "", "", false);
    }
}

// ---- configuration upload ----

void Mdi_GDX::Mnu_UploadConfig_Click() {
    if (BusyRefuses("Mnu_UploadConfig")) return;
    std::shared_ptr<cls_VIDevice> dev;
    try {
        dev = fo_FileCommandDevice("Mnu_UploadConfig");
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_UploadConfig_Click", false);
        return;
    }
    if (!dev) return;
    // The HART channel answers synchronously during the upload; every way out of the
    // command switches it back.
    const bool hart = hv::forms::LCase(dev->Protocol()) == "hart";
    // Declared outside the try further down, so the channel goes back only after a failed upload
    // has been reported. It also runs on the early returns, where Async was not yet switched off
    // and is simply set to true again.
    struct AsyncBack {
        bool hart;
        ~AsyncBack() {
            if (!hart) return;
            // An exception that left a destructor would end the program, so it is caught and
            // reported here.
            try {
                ChannelSet("HART", "Async", hv::Variant(true));
            } catch (const std::exception& e) {
                gs_ReportException(e, kMdi, "Mnu_UploadConfig_Click", true);
            }
        }
    } asyncBack{hart};
    // Tested before the file dialog, to spare the user a choice that could not be used.
    if (dev->DeviceReadOnly) {
        s_ShowWriteProtectMsg(*dev);
        return;
    }
    cls_AppSettings& settings = Settings();
    std::string path;
    // A missing file or a wrong extension brings the dialog up again after the message; only
    // cancelling it leaves the command.
    for (;;) {
        Dlg_GDXMDI.InitDir = Q(settings.BackupFilePath());
        Dlg_GDXMDI.DialogTitle = AppQ("APPID_MDIGDX_SELECTCFGFILE");
        Dlg_GDXMDI.Filter = "Config Files (*.cfg; *.bak)|*.cfg;*.bak";
        Dlg_GDXMDI.CancelError = true;
        if (!Dlg_GDXMDI.ShowOpen(this)) return;
        path = S(Dlg_GDXMDI.FileName);
        if (path.find('.') == std::string::npos) path += ".bak";
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            gfl_StyleMsgBox(AppText("APPID_MDIFRM_FILE_DOESNT_EXIST"), kStyleExclamationOk,
                            AppText("APPID_COMMON_UPLOAD"));
            continue;
        }
        // There is a dot to find, since a path without one has been given ".bak" above: "x"
        // arrives here as "x.bak" and yields "bak".
        const std::string ext = path.substr(path.rfind('.') + 1);
        if (ext != "bak" && ext != "cfg") {
            gfl_StyleMsgBox(AppText("APPID_MDIFRM_FILE_WRONG_EXT"), kStyleExclamationOk,
                            AppText("APPID_COMMON_UPLOAD"));
            continue;
        }
        break;
    }
    try {
        std::string unitWarning, versionWarning, identityWarning;
        std::string version, type, unitID, tag;
        cls_User& user = o_User();
        RememberFolder(path, &cls_AppSettings::BackupFilePath);
        // A file whose keys cannot be read is only confirmed.
        if (user.fl_GetDevicePropertyFromCfg(path, "Version", version) == 0 &&
            user.fl_GetDevicePropertyFromCfg(path, "DeviceType", type) == 0 &&
            user.fl_GetDevicePropertyFromCfg(path, "UnitID", unitID) == 0) {
            // A different device type is refused outright, whereas a different version, tag or
            // unit ID only leads to a question.
            if (hv::forms::LCase(type) != hv::forms::LCase(dev->DeviceType())) {
                gfl_StyleMsgBox(AppText("APPID_MDIFRM_DEVICETYPEMISMATCH"), kStyleInfo,
                                AppText("APPID_COMMON_SELECTDEVICE"));
                return;
            }
            if (dev->DeviceVersion() != version)
                versionWarning = AppText("APPID_MDIFRM_VERSIONMISMATCH");
            // Another device's file would give this one that device's identity.
            if (user.fl_GetDevicePropertyFromCfg(path, "DeviceTag", tag) == 0 && !tag.empty() &&
                hv::forms::UCase(tag) != hv::forms::UCase(dev->LogicalDeviceName()))
                identityWarning = cls_Language::fc_SubstituteValuesInString(
                    AppText("APPID_MDIFRM_OTHERDEVICE"), {tag, dev->LogicalDeviceName()});
            // An empty unit ID is not compared. Text that is no number and a number too large for
            // a 32-bit integer both throw, and the handler below reports the upload as failed.
            if (!unitID.empty()) {
                if (!hv::forms::IsNumeric(unitID)) throw GdxError(13, "Type mismatch");
                const auto id = hv::forms::CLng(hv::forms::Val(unitID));
                if (!id) throw GdxError(6, "Overflow");
                if (*id != dev->DeviceUnitID())
                    unitWarning = AppText("APPID_MDIFRM_UNITIDMISMATCH");
            }
        }
        const std::string verify = AppText("APPID_MDIFRM_UPLOADVERIFICATION");
        const std::string title = AppText("APPID_MDIFRM_CONFIRMUPLOADTITLE");
        // Each warning is a question of its own, and anything but Yes ends the command. With a
        // differing unit ID and tag the user answers two questions; with no difference the plain
        // confirmation is asked once.
        std::vector<std::string> questions;
        if (!unitWarning.empty()) questions.push_back(unitWarning + verify);
        if (!versionWarning.empty()) questions.push_back(versionWarning + verify);
        if (!identityWarning.empty()) questions.push_back(identityWarning);
        if (questions.empty()) questions.push_back(verify);
        for (const std::string& q : questions)
            if (gfl_StyleMsgBox(q, kStyleAskYesNoCancel, title) != kAnswerYes) return;
        // Switched off only after the last question, so no answer the user takes time over holds
        // the channel in this mode.
        if (hart) ChannelSet("HART", "Async", hv::Variant(false));
        if (const std::int32_t r = dev->fl_UploadConfiguration(path)) throw GdxError(r, "");
    } catch (const std::exception& e) {
        // Only a GdxError carries a number; any other exception is reported as unknown, with the
        // same text.
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string description = AppText("APPID_ERRSTR_UPLOAD_CONFIG_FAILED");
        gs_ReportError(g ? g->Number() : kErrUnknown, description, kMdi, "Mnu_UploadConfig_Click",
                       false);
    }
}

// ---- device archive ----

namespace {

// One run of the timed archive: the recordings go into a folder beside the ZIP file, are
// packed into it and reported part by part. A run that ends early keeps nothing it recorded.
class ArchiveRun {
public:
    // The register setting is read once, so the announced time, the recordings and the report
    // agree even if it is changed during the run.
    explicit ArchiveRun(Mdi_GDX& mdi)
        : m_mdi(mdi), m_ctx(Ctx()), m_withRegisters(Settings().IncludeRegisterLog()) {}

    // The questions before the run: false when it ends there.
    bool Confirm(std::shared_ptr<cls_VIDevice> dev);
    // The ZIP file, an existing one replaced only when the user says so: false without one.
    bool ChooseFile();
    // The recordings, one after the other: false when the run was cancelled. From here a step
    // that fails is passed over; the progress lines and the report tell.
    bool Record();
    // The parts packed and told; the main window works again.
    void PackAndReport();
    // The clean-up of every early end.
    void CleanUp();

private:
    void Start();
    // The three recording steps share one rule: false only when the run was cancelled or the
    // program is ending, true also when the recording failed, so that the next step still runs.
    bool RecordRegisters();
    bool RecordEcho();
    bool RecordBackup();
    void Report(std::int32_t zipped);
    void StopRegisterLog();
    bool Cancelled() const { return m_ctx.b_ArchiveCancelInvoked || m_ctx.gb_EndProgram; }
    void Progress(const char* key) const { gs_AddInfoText(AppText(key)); }
    // A small file is a short recording, not a failed one: a part fails when its file is
    // missing or empty.
    bool Written(const char* suffix) const {
        // A missing file sets the error code and so counts as not written, without an exception.
        std::error_code e;
        const auto size = fs::file_size(m_prefix + suffix, e);
        return !e && size > 0;
    }

    Mdi_GDX& m_mdi;
    GdxContext& m_ctx;
    const bool m_withRegisters;
    std::shared_ptr<cls_VIDevice> m_dev;
    ArchiveNames m_names;
    std::string m_prefix;  // the folder and the base name, before each part's suffix
    std::unique_ptr<ArchiveCommLog> m_commLog;
    // These two tell what has been set up so far, so that CleanUp undoes only that.
    bool m_registerLogRunning = false, m_controlsDisabled = false;
    bool m_registerLogFailed = false, m_backupStartFailed = false, m_echoFailed = false;
    // Set only when the backup's completion arrived. After a timeout it stays false although the
    // start succeeded, and the report then counts the backup as failed.
    bool m_backupAnswered = false;
    // Which parts recorded anything, taken before the folder goes.
    bool m_commWritten = false, m_registersWritten = false, m_curveWritten = false,
         m_backupWritten = false;
};

bool ArchiveRun::Confirm(std::shared_ptr<cls_VIDevice> dev) {
    m_dev = std::move(dev);
    cls_AppSettings& settings = Settings();
    // The family has no echo curves to record.
    if (hv::forms::UCase(m_dev->DeviceType()) == "PRN") {
        gfl_StyleMsgBox(AppText("APPID_FUNC_NOT_AVAILABLE"), 0, "");
        return false;
    }
    // One minute per frame plus 5, and one more for the register log, the 60 seconds
    // RecordRegisters waits. With 10 frames that makes 16 minutes, or 15 without the register log.
    const std::int32_t minutes = settings.NumberOfFrames() + 5 + (m_withRegisters ? 1 : 0);
    if (gfl_StyleMsgBox(cls_Language::fc_SubstituteValuesInString(
                            AppText("APPID_COMMON_ARCHIVEDEVICEXXMIN"), {std::to_string(minutes)}),
                        kStyleAskYesNo, AppText("APPID_COMMON_ARCHIVE")) != kAnswerYes)
        return false;
    // When the only form open is the guided setup, the question about closing windows is left out.
    // With a second form open, FormCount is 2 and the user is asked.
    const bool guidedSetupOnly = settings.FormCount() == 1 && m_mdi.b_GuidedSetupOpened;
    if ((settings.FormCount() <= 0 && settings.DeviceFormCount() <= 0) || guidedSetupOnly)
        return true;
    if (gfl_StyleMsgBox(AppText("APPID_GLBAS_SETACTDEV_CONF_MSGTEXT"), kStyleAskYesNo,
                        AppText("APPID_COMMON_ARCHIVE")) != kAnswerYes)
        return false;
    // Getting Started may stay open beside the archive.
    return gfb_CloseDevicePages(*m_dev, "APPID_COMMON_ARCHIVE", 1);
}

bool ArchiveRun::ChooseFile() {
    cls_AppSettings& settings = Settings();
    // Taken once before the loop, so the dialog offers the same name again after a refused
    // overwrite.
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    const std::string offered =
        gfc_DefaultArchiveName(m_dev->LogicalDeviceName(), m_dev->DeviceType(),
                               m_dev->DeviceVersion(), m_dev->DeviceUnitID(), now);
    CommonDialog& dlg = m_mdi.Dlg_GDXMDI;
    for (;;) {
        dlg.InitDir = Q(settings.ArchiveFilePath());
        dlg.CancelError = true;
        dlg.DialogTitle = AppQ("APPID_MDIGDX_SELARCHIVEFILE");
        dlg.Filter = "*.zip";
        dlg.FileName = Q(offered);
        if (!dlg.ShowSave(&m_mdi) || dlg.FileName.isEmpty()) return false;
        m_names = gft_ArchiveNames(S(dlg.FileName));
        std::error_code ec;
        if (!fs::exists(m_names.zip, ec)) return true;
        if (gfl_StyleMsgBox(AppText("APPID_GDXMDI_ARCHIVEEXISTS_ERRMSG"), kStyleAskYesNo,
                            AppText("APPID_GDXMDI_ARCHIVEXISTS_ERRHEAD")) != kAnswerYes) {
            // Forgotten at once: if the user now cancels the dialog, CleanUp would otherwise
            // delete the folder beside an archive that was to be kept.
            m_names = {};
            continue;
        }
        // Recordings left from an earlier run would otherwise be packed into the new archive.
        RemoveFolder(m_names.folder);
        fs::remove(m_names.zip, ec);  // a file that cannot go stays; packing then fails
        return true;
    }
}

void ArchiveRun::Start() {
    // For the base "tank" in "/d/tank" this is "/d/tank/tank", and the communication log becomes
    // "/d/tank/tank_Comm.log".
    m_prefix = (fs::path(m_names.folder) / m_names.base).string();
    RememberFolder(m_names.zip, &cls_AppSettings::ArchiveFilePath);
    Progress("APPID_ARCHIVE_STARTED");
    m_mdi.setCursor(Qt::WaitCursor);
    std::error_code ec;
    // The folder has to exist before the communication log opens its file in it. An error is
    // passed over here and shows later as parts that were not written.
    fs::create_directories(m_names.folder, ec);
    ShowProgressBar(CTX_Archive);
    // The archive's progress window is not modal, so the main window's controls are switched off
    // by hand; the flag makes CleanUp switch them on again.
    m_mdi.EnableControls(false);
    m_controlsDisabled = true;
    // Started ahead of the other recordings, so that their traffic with the device is in the log.
    m_commLog = std::make_unique<ArchiveCommLog>(m_prefix + "_Comm.log", m_dev->Protocol());
    Progress("APPID_ARCHIVE_COMMSTARTED");
}

bool ArchiveRun::Record() {
    Start();
    if (m_withRegisters && !RecordRegisters()) return false;
    if (Cancelled() || !RecordEcho() || !RecordBackup()) return false;
    // Stopped before the packing, which closes the file with all its lines written.
    m_commLog->Stop();
    Progress("APPID_ARCHIVE_COMPLETED");
    return true;
}

bool ArchiveRun::RecordRegisters() {
    std::vector<std::string> ids, units;
    // Without a list of registers there is nothing to log: the part is marked as failed and the
    // run goes on to the echo curves.
    if (m_dev->fl_GetLogRegisters(1, ids, units) != 0) {
        Progress("APPID_ARCHIVE_LOGREGSFAILED");
        m_registerLogFailed = true;
        return true;
    }
    if (Cancelled()) return false;
    // The same file as the register log window writes: registers by name, values in the
    // user's units and decimal sign.
    const std::int32_t r = m_dev->fl_LogRegister(ids, "1", m_prefix + "_Registers",
                                                 gfv_ReaderLogColumns(*m_dev, ids, units),
                                                 hv::widgetpack::UserNumberFormat().decimal);
    // Set before the wait, so that a run cancelled during it still has its log stopped by CleanUp.
    m_registerLogRunning = r == 0;
    // The client's first samples before anything else asks the device.
    hv::forms::SleepDoEvents(std::chrono::milliseconds(2000), &m_ctx.gb_EndProgram);
    if (r != 0) {
        Progress("APPID_ARCHIVE_LOGREGSFAILED");
        m_registerLogFailed = true;
        return true;
    }
    Progress("APPID_ARCHIVE_LOGREGSSTARTED");
    if (Cancelled()) return false;
    // A minute for the registers alone. Their log is not stopped afterwards but runs on through
    // the echo recording.
    SleepDoEvents(60000);
    return true;
}

bool ArchiveRun::RecordEcho() {
    Progress("APPID_ARCHIVE_ECHOSTARTED");
    // The echo-curve window records the movie where it is built; without it there is none.
    const auto& record = m_mdi.StartRecordArchiveMovie;
    // A missing recorder and one that returns false both count as a failed recording.
    m_echoFailed = !record || !record(m_names.base, m_names.folder);
    // The register log ends here, after the echo curves and before the backup begins.
    if (m_withRegisters && !m_registerLogFailed) StopRegisterLog();
    if (m_echoFailed)
        gs_AddInfoText("Echo Curve recording failed");
    else if (Cancelled())
        return false;
    SleepDoEvents(4000);
    // Asked once more after the pause, which also covers a cancel during a recording that failed.
    return !Cancelled();
}

bool ArchiveRun::RecordBackup() {
    Progress("APPID_ARCHIVE_BACKUPSTARTED");
    // Writes into the archive folder under the common prefix. b_BackUpComplete was cleared when
    // the command began.
    if (m_dev->fl_Backup(m_prefix + ".bak", Settings().SaveInputRegs()) != 0) {
        Progress("APPID_ARCHIVE_BACKUPFAILED");
        m_backupStartFailed = true;
        return true;
    }
    // Bounded by the backup's silence: each of its events starts the bound again.
    for (;;) {
        // Taken anew in each round: when the progress moves from this value, the wait ends without
        // completion or timeout, and the loop starts the next wait with the full bound.
        const std::int32_t seen = m_ctx.Frm_ProgressBar.Value;
        const auto r = hv::forms::WaitFor(
            [&] {
                return m_ctx.b_BackUpComplete || Cancelled() || m_ctx.Frm_ProgressBar.Value != seen;
            },
            kOperationSilenceTimeout, &m_ctx.gb_EndProgram);
        // Tested before the completion, because a cancelled backup is marked complete too and must
        // not count as an answer.
        if (r == hv::forms::WaitResult::EndProgram || Cancelled()) return false;
        if (m_ctx.b_BackUpComplete) {
            m_backupAnswered = true;
            return true;
        }
        if (r == hv::forms::WaitResult::TimedOut) {
            // The device is told to stop, since the backup may still be going on there. True is
            // returned all the same, so the parts already recorded are packed.
            m_dev->fl_StopOperation(CTX_Backup);
            gs_ReportError(kErrCommunicationFailure, kMdi, "Mnu_ArchiveDevice_Click", true);
            Progress("APPID_ARCHIVE_BACKUPFAILED");
            return true;
        }
    }
}

void ArchiveRun::PackAndReport() {
    gs_UnloadProgressBar();
    // The names match those the recordings were started with; the register log's file carries an
    // added "0.log".
    m_commWritten = Written("_Comm.log");
    m_registersWritten = Written("_Registers0.log");
    m_curveWritten = Written("_Curve.dat");
    m_backupWritten = Written(".bak");
    std::string small;  // the packer's list of small files: no measure of a part
    const std::int32_t zipped = o_User().fl_AddFilesToZip(m_names.zip, m_names.folder, small);
    // Without a ZIP file the recordings stay in their folder for the user.
    if (zipped == 0) RemoveFolder(m_names.folder);
    // The report comes up while the controls are still off; the main window works again once the
    // user has closed it.
    Report(zipped);

    m_mdi.EnableControls(true);
    m_controlsDisabled = false;
    m_ctx.b_ArchiveInProgress = m_mdi.b_ArchiveInProgress = false;
    m_mdi.unsetCursor();
    o_User().s_ArchiveComplete();
}

void ArchiveRun::Report(std::int32_t zipped) {
    bool warn = false;
    std::string text = AppText("APPID_ARCHIVEDEVICECOMPLETED") + "\r\n\r\n";
    // Adds one line for one part and remembers a failure, so that a single failed part is enough
    // to turn the final box into a warning.
    const auto line = [&](bool failed, const char* ok, const char* fail, bool lineBreak = true) {
        text += AppText(failed ? fail : ok);
        if (lineBreak) text += "\r\n";
        warn = warn || failed;
    };
    if (m_withRegisters)
        line(m_registerLogFailed || !m_registersWritten, "APPID_ARCHIVE_REGISTER_OK",
             "APPID_ARCHIVE_REGISTER_FAIL");
    // All five conditions are needed: a backup can be refused at the start, stay unanswered, end
    // without success, end with an error status or leave no file.
    const bool backupOk = !m_backupStartFailed && m_backupAnswered && m_ctx.b_BackUpSuccess &&
                          m_ctx.gl_BackupStatus == 0 && m_backupWritten;
    if (backupOk) {
        text += AppText("APPID_ARCHIVE_BACKUP_OK") + "\r\n";
    } else {
        // The partial text requires an answer, because without one the status does not describe
        // this backup.
        line(true, "",
             m_backupAnswered && m_ctx.gl_BackupStatus == kPartialBackup
                 ? "APPID_ERRSTR_BACKUP_FILE_PARTIAL_HREGERR"
                 : "APPID_ARCHIVE_BACKUP_FAIL");
    }
    line(m_echoFailed || !m_curveWritten, "APPID_ARCHIVE_ECHO_OK", "APPID_ARCHIVE_ECHO_FAIL");
    // The last part's line gets a line break only if the packing error follows it.
    line(!m_commWritten, "APPID_ARCHIVE_COMMLOG_OK", "APPID_ARCHIVE_COMMLOG_FAIL", zipped != 0);
    if (zipped != 0) {
        text +=
            "\r\n" + gfc_ErrorCauseText(zipped, gfc_GetErrorText(zipped), CurrentErrorContext());
        warn = true;
    }
    gfl_StyleMsgBox(text, warn ? kStyleExclamationOk : kStyleInfo, "");
}

void ArchiveRun::StopRegisterLog() {
    // The flag is cleared afterwards, so RecordEcho and CleanUp can both call this and the device
    // is asked to stop only once.
    if (m_registerLogRunning && m_dev) m_dev->fl_StopLogRegister();
    m_registerLogRunning = false;
}

void ArchiveRun::CleanUp() {
    // May run at any stage, even before a device or a file was chosen, so each step copes with
    // having nothing to undo. Both logs are stopped before the folder they write into is removed.
    if (m_commLog) m_commLog->Stop();
    StopRegisterLog();
    gs_UnloadProgressBar();
    RemoveFolder(m_names.folder);
    if (m_controlsDisabled) m_mdi.EnableControls(true);
    m_ctx.b_ArchiveInProgress = m_mdi.b_ArchiveInProgress = false;
    // Reset so that this cancel is not still set after the run has ended.
    m_ctx.b_ArchiveCancelInvoked = false;
    m_mdi.unsetCursor();
}

}  // namespace

void Mdi_GDX::Mnu_ArchiveDevice_Click() {
    // Comes before the flags are touched, so a refused command leaves the state of the operation
    // in progress alone.
    if (BusyRefuses("Mnu_ArchiveDevice")) return;
    auto& ctx = Ctx();
    ctx.b_ArchiveInProgress = b_ArchiveInProgress = true;
    ctx.b_ArchiveCancelInvoked = false;
    ctx.b_BackUpComplete = false;
    ArchiveRun run(*this);
    try {
        std::shared_ptr<cls_VIDevice> dev = fo_FileCommandDevice("Mnu_ArchiveDevice");
        // The device is tested before it is moved into Confirm. Each way out goes through CleanUp,
        // because the flags set above already say that an archive is in progress.
        if (!dev || !run.Confirm(std::move(dev)) || !run.ChooseFile()) return run.CleanUp();
    } catch (const std::exception& e) {
        gs_ReportException(e, kMdi, "Mnu_ArchiveDevice_Click", false);
        return run.CleanUp();
    }
    // A cancelled run keeps nothing, whereas one with failed parts returns true and is still
    // packed and reported.
    if (!run.Record()) return run.CleanUp();
    run.PackAndReport();
}

}  // namespace gdx
