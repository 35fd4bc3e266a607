// The device's long operations in linkhub's worker threads: backup, configuration upload and
// the upload of off-line changes on the shared progress dialog, the register log and the
// device program upload.
#include <charconv>
#include <string>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"
#include "platform/win/profile.h"

namespace gdx {

namespace {

using model_detail::B;
using model_detail::Check;

const char* const kObject = "cls_VIDevice";

// The kind of a running operation. ShowProgressModal keeps it in the dialog's i_stopcontext, a
// cancel hands it from there to fl_StopOperation, and backup events read it to choose how the bar
// moves.
constexpr std::int16_t kStopBackup = 1;
constexpr std::int16_t kStopUpload = 2;
constexpr std::int16_t kStopUploadCfg = 3;
constexpr std::int16_t kStopRegisterLog = 6;
constexpr std::int16_t kStopArchive = 7;

// Completion codes that st_KvrBakCallback tells apart; other nonzero codes get the general failure
// text.
constexpr std::int32_t kPartialBackup = std::int32_t(0x80040519);
constexpr std::int32_t kBackupIncomplete = std::int32_t(0x80040802);
constexpr std::int32_t kBackupOutsideDescription = std::int32_t(0x8004050B);
// The register whose value gives the threshold curve's number of points, and the families
// whose backup keeps the curve.
constexpr const char* kCurveLength[] = {"AtcRawHeader-SignalLen", "KLT,VRN"};

// How many registers a message names before the rest shrinks to a number. PartialUploadText tests
// the same limit to know whether UploadFailedTagList cut its list, so both must use this constant.
constexpr size_t kListedFailedTags = 15;

// The dialog is plain state in the context. A change to it is announced through this hook, which
// may be unset.
void ProgressChanged() {
    if (Ctx().ProgressBarChanged) Ctx().ProgressBarChanged(Ctx().Frm_ProgressBar);
}

// The scale runs from 0 to 10000. Handlers multiply the event's first argument by 100, so 37
// arrives here as 3700. The value is stored as given, without a clamp.
void SetProgress(std::int32_t value) {
    auto& dlg = Ctx().Frm_ProgressBar;
    dlg.Min = 0;
    dlg.Max = 10000;
    dlg.Value = value;
    dlg.tmr_Progress = true;
    ProgressChanged();
}

// An argument the event does not carry reads as 0, so handlers need no length check of their own.
std::int32_t Arg(const SinkEvent& e, size_t k) {
    return k < e.args.size() ? std::int32_t(e.args[k].ToLong()) : 0;
}

// A missing argument gives an empty list, which the completion handlers read as no register named.
std::vector<std::string> TagsOf(const SinkEvent& e, size_t k) {
    std::vector<std::string> tags;
    if (k < e.args.size())
        for (const hv::Variant& t : ArrayElements(*e.args[k].Get())) tags.push_back(t.ToString());
    return tags;
}

// The message of a failed upload: the failure and the registers it left unwritten, the error's
// text where it has one (an empty "Error description:" reads as if something was lost), then
// why and what the user can do. The information window keeps the failure and its cause.
// The list of the registers an upload that stopped partway left unwritten, and what that
// means for the others. A list cut short names no register the box could call written: the
// information window then keeps every name.
std::string PartialUploadText(const std::vector<std::string>& tags) {
    std::string text = UploadFailedTagList(tags) + "\r\n\r\n";
    // With 15 tags or fewer the box names them all. With 16 it names 15 and says that 1 more
    // follows, and the information window gets all 16, separated by commas.
    if (tags.size() <= kListedFailedTags) return text + AppText("APPID_UPLOAD_PARTIAL");
    std::string all;
    for (const std::string& tag : tags) all += (all.empty() ? "" : ", ") + tag;
    gs_AddInfoMessage(AppText("APPID_INFOSTR_UPLOAD_NOTWRITTEN") + " " + all);
    return text + AppText("APPID_UPLOAD_PARTIAL_LISTED");
}

void ShowUploadFailure(const std::string& titleKey, const std::string& failureKey,
                       std::int32_t number, const std::string& tagList) {
    const std::string detail = gfc_GetErrorText(number);
    const std::string cause = gfc_ErrorCauseText(number, detail, CurrentErrorContext());
    std::string text = AppText(failureKey);
    // The list is appended straight after the label, so it has to bring its own leading line
    // break, as UploadFailedTagList and the "N/A" text do. An empty list drops the whole section.
    if (!tagList.empty()) text += " " + AppText("APPID_UPLOAD_NOTWRITTEN") + tagList;
    if (!detail.empty()) text += "\r\n\r\n" + AppText("APPID_ERRDESC") + ":\r\n" + detail;
    text += "\r\n\r\n" + cause;
    // The information window gets only the first line of the cause. Without a line break find
    // gives npos, and substr then takes the whole text.
    gs_AddInfoMessage(AppText(failureKey) + " " + cause.substr(0, cause.find("\r\n")));
    ShowPlainBox(text, AppText(titleKey), BoxIcon::Error);
}

// The lines of a file that linkhub refused before it wrote anything, in words, one a line;
// empty when it refused none. linkhub names each as the register, the line, the reason and
// the reason's texts, separated by tabs.
std::string RefusedLinesText(const std::vector<std::string>& tags) {
    static const std::pair<const char*, const char*> kReasons[] = {
        {"SYNTAX", "APPID_UPLOAD_REFUSED_SYNTAX"},
        {"EMPTY", "APPID_UPLOAD_REFUSED_EMPTY"},
        {"NOTNUMBER", "APPID_UPLOAD_REFUSED_NOTNUMBER"},
        {"RANGE", "APPID_UPLOAD_REFUSED_RANGE"},
        {"CHOICE", "APPID_UPLOAD_REFUSED_CHOICE"},
        {"TOOLONG", "APPID_UPLOAD_REFUSED_TOOLONG"},
        {"CHARACTER", "APPID_UPLOAD_REFUSED_CHARACTER"},
        {"NOTDATE", "APPID_UPLOAD_REFUSED_NOTDATE"},
        {"INCOMPLETE", "APPID_UPLOAD_REFUSED_INCOMPLETE"},
        {"FAMILY", "APPID_UPLOAD_REFUSED_FAMILY"},
    };
    std::string text;
    for (const std::string& tag : tags) {
        std::vector<std::string> f;
        // Splits at tabs and keeps empty fields, so "A\t\tB" gives "A", "" and "B". The positions
        // must hold, because an empty field has a meaning of its own below.
        for (size_t at = 0;;) {
            const size_t tab = tag.find('\t', at);
            f.push_back(tag.substr(at, tab == std::string::npos ? tab : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        // An ordinary failed tag is a bare register name and has too few fields, so it is passed
        // over here. That is how one tag list can serve both the refused lines and the unwritten
        // registers.
        if (f.size() < 6) continue;
        const std::string& id = f[0];
        const std::string name = Ctx().RegisterName ? Ctx().RegisterName(id) : "";
        // Shows "name (id)" when the device's texts know the register, and the bare id when they
        // have no name or merely repeat the id.
        const std::string reg = name.empty() || name == id ? id : name + " (" + id + ")";
        const std::string none = AppText("APPID_UPLOAD_LIMIT_NONE");
        std::string line;
        // These three reasons are handled ahead of the table because their texts take other values
        // than the rest: they name no register. FAMILY with an empty first text has a message of
        // its own, which takes only the second.
        if (f[2] == "FAMILY" && f[3].empty()) {
            line = cls_Language::fc_SubstituteValuesInString(
                AppText("APPID_UPLOAD_REFUSED_NOFAMILY"), {f[4]});
        } else if (f[2] == "FAMILY") {
            line = cls_Language::fc_SubstituteValuesInString(AppText("APPID_UPLOAD_REFUSED_FAMILY"),
                                                             {f[1], f[3], f[4]});
        } else if (f[2] == "INCOMPLETE" || f[2] == "SYNTAX") {
            line = cls_Language::fc_SubstituteValuesInString(
                AppText(f[2] == "SYNTAX" ? "APPID_UPLOAD_REFUSED_SYNTAX"
                                         : "APPID_UPLOAD_REFUSED_INCOMPLETE"),
                {f[1], f[3]});
        } else {
            // The remaining reasons share one set of values: line, register, and three texts, of
            // which an empty second or third is shown as "none". A reason the table does not know
            // leaves the line empty, and it is then left out of the result.
            for (const auto& [why, key] : kReasons)
                if (f[2] == why)
                    line = cls_Language::fc_SubstituteValuesInString(
                        AppText(key),
                        {f[1], reg, f[3], f[4].empty() ? none : f[4], f[5].empty() ? none : f[5]});
        }
        // Every line starts with its own break, so callers append the result directly to a
        // heading.
        if (!line.empty()) text += "\r\n" + line;
    }
    return text;
}

// The box of an upload that linkhub refused whole: what it refused and why, and that the
// device is as it was. False when it refused nothing so.
bool ShowRefusedFile(const std::string& titleKey, const std::vector<std::string>& tags) {
    const std::string lines = RefusedLinesText(tags);
    // False sends the completion handlers on to their ordinary failure messages, so nothing may be
    // shown before this test.
    if (lines.empty()) return false;
    gs_AddInfoMessage(AppText("APPID_UPLOAD_REFUSED") + lines);
    ShowPlainBox(
        AppText("APPID_UPLOAD_REFUSED") + lines + "\r\n\r\n" + AppText("APPID_UPLOAD_REFUSED_TODO"),
        AppText(titleKey), BoxIcon::Error);
    return true;
}

// Folds all success codes, S_FALSE included, into 0, so that callers can test for nonzero.
// Failures keep their HRESULT, which is negative as a 32-bit number.
std::int32_t Failed(HRESULT hr) {
    return FAILED(hr) ? std::int32_t(hr) : 0;
}

// A fresh sink of one kind of long operation replaces the kind's earlier one; its events go
// to the handler. The sink to pass to the client.
hv::ComPtr<IKVRCallBacks> NewOperationSink(std::unique_ptr<KvrOperation>& op, QObject* receiver,
                                           DISPID completion, EventSink::Handler handler) {
    // The new operation is built before the assignment destroys the earlier one of its kind. The
    // member that op refers to keeps it alive after the start call has returned, while events are
    // still to come.
    op = std::make_unique<KvrOperation>(receiver, completion);
    Check(op->Created());
    // The handler is attached before the sink leaves this function, so no event can arrive without
    // one.
    op->OnEvent(std::move(handler));
    hv::ComPtr<IKVRCallBacks> sink;
    // QueryInterface adds a reference, which the returned pointer owns and releases.
    Check(op->Sink()->QueryInterface(IID_IKVRCallBacks, sink.PutVoid()));
    return sink;
}

}  // namespace

// Clearing Shown is what ends the wait in ShowProgressModal, so a completion handler must have
// stored its outcome before it calls this. The timer flag is cleared even when the dialog is
// already hidden; the hook is told only when Shown really changes, which makes a second call
// harmless.
void gs_UnloadProgressBar() {
    auto& dlg = Ctx().Frm_ProgressBar;
    dlg.tmr_Progress = false;
    if (!dlg.Shown) return;
    dlg.Shown = false;
    ProgressChanged();
}

std::string UploadFailedTagList(const std::vector<std::string>& tags) {
    std::string list;
    // With 20 tags the list holds 15 names and a last line that gives the other 5 as a number. An
    // empty vector gives an empty text, which callers use as "nothing named".
    for (size_t k = 0; k < tags.size(); ++k) {
        if (k == kListedFailedTags) {
            // How many more: the list alone hides that most registers may be unwritten.
            list += "\r\n" + cls_Language::fc_SubstituteValuesInString(
                                 AppText("APPID_UPLOAD_MOREFAILED"),
                                 {std::to_string(tags.size() - kListedFailedTags)});
            break;
        }
        // The name the user knows the register by, when the device's texts have one.
        const std::string name = Ctx().RegisterName ? Ctx().RegisterName(tags[k]) : "";
        list += "\r\n" + (name.empty() || name == tags[k] ? tags[k] : name + " (" + tags[k] + ")");
    }
    return list;
}

// ---- the progress dialog's modal show ----

void gs_ProgressBarCancel(cls_VIDevice& device) {
    const std::int16_t kind = Ctx().Frm_ProgressBar.i_stopcontext;
    // Set before the stop request, because the completion may follow from it and reads this flag
    // to leave out the error report.
    if (kind == kStopBackup) Ctx().b_BackUpCancelInvoked = true;
    // The result is dropped: the dialog closes whether or not the stop was accepted.
    device.fl_StopOperation(kind);
    gs_UnloadProgressBar();
}

// Shows the dialog and waits until something hides it. A return of 0 says only that the dialog was
// closed, by a completion or by a cancel; whether the operation succeeded stands in
// b_UploadSuccess or gl_BackupStatus. Silence from the operation and the end of the program give
// error codes instead.
std::int32_t cls_VIDevice::ShowProgressModal(std::int16_t kind) {
    auto& dlg = Ctx().Frm_ProgressBar;
    // Set before the dialog is shown, since gs_ProgressBarCancel takes the kind to stop from here.
    dlg.i_stopcontext = kind;
    dlg.Shown = true;
    ProgressChanged();
    for (;;) {
        // The timeout measures silence, not the whole run. Each event raises m_operationEvents,
        // which ends this wait and starts a new one with the full time, so an operation may last
        // far longer than kOperationSilenceTimeout as long as events keep coming. Only inequality
        // is tested, so a wrap of the unsigned counter does no harm.
        const unsigned seen = m_operationEvents;
        const auto result = hv::forms::WaitFor(
            [&] { return !Ctx().Frm_ProgressBar.Shown || m_operationEvents != seen; },
            kOperationSilenceTimeout, &Ctx().gb_EndProgram);
        if (result == hv::forms::WaitResult::Done) {
            // Done has two causes: the dialog was hidden, which finishes the wait, or an event
            // came in, which only restarts it.
            if (!Ctx().Frm_ProgressBar.Shown) return 0;
            continue;
        }
        // Reached on silence or on the end of the program. Both stop the operation and close the
        // dialog; only silence is reported, as a communication failure.
        fl_StopOperation(kind);
        gs_UnloadProgressBar();
        if (result == hv::forms::WaitResult::EndProgram) return std::int32_t(E_ABORT);
        gs_ReportError(kErrCommunicationFailure, kObject, "ShowProgressModal", true);
        return kErrCommunicationFailure;
    }
}

// ---- backup ----

std::int32_t cls_VIDevice::fl_Backup(const std::string& c_FileName, bool b_InputRegs) {
    try {
        // Thrown rather than returned, so that a missing device leaves through the same catch as a
        // failed start and the caller gets a number either way.
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        const hv::ComPtr<IKVRCallBacks> sink =
            NewOperationSink(m_bakOp, this, DISPID_KVREV_BACKUPCOMPLETE,
                             [this](const SinkEvent& e) { st_KvrBakCallback(e); });
        // The flags of the previous backup are cleared before StartBackup, since the completion
        // handler sets them again and may run as soon as the backup has started.
        Ctx().b_BackUpCallback = false;
        Ctx().b_BackUpCancelInvoked = false;
        Ctx().b_BackUpSuccess = false;
        Ctx().b_BackUpComplete = false;
        // Kept for st_KvrBakCallback, which reads the names of the missing registers back from
        // this file.
        m_backupFile = c_FileName;
        Check(m_smDevice->StartBackup(sink.Get(), B(c_FileName).Get(), b_InputRegs ? 1 : 0));
        // Within an archive run the call returns as soon as the backup has started. The outcome
        // then has to be taken from the context, where b_BackUpComplete marks the end and
        // gl_BackupStatus holds the code.
        if (Ctx().b_ArchiveInProgress) return 0;
        return ShowProgressModal(kStopBackup);
    } catch (const GdxError& e) {
        return e.Number();
    }
}

void cls_VIDevice::st_KvrBakCallback(const SinkEvent& e) {
    // Counted before the event is looked at, so an event of any kind proves to ShowProgressModal
    // that the operation is alive.
    ++m_operationEvents;
    auto& ctx = Ctx();
    if (e.id == DISPID_KVREV_BACKUPEVENT) {
        auto& dlg = ctx.Frm_ProgressBar;
        // A plain backup sets the bar from the event's own figure. In an archive run each event
        // moves it 20 steps on from where it stands, for instance from 500 to 520. With other
        // kinds the bar stays put.
        if (dlg.i_stopcontext == kStopBackup) {
            SetProgress(Arg(e, 0) * 100);
        } else if (dlg.i_stopcontext == kStopArchive) {
            SetProgress(dlg.Value + 20);
        }
        return;
    }
    if (e.id != DISPID_KVREV_BACKUPCOMPLETE) return;
    const std::int32_t lSuccess = Arg(e, 0);
    ctx.b_BackUpCallback = true;
    ctx.gl_BackupStatus = lSuccess;
    ctx.b_BackUpSuccess = true;
    // An archive run keeps its dialog open, as this backup is only a part of it.
    if (!ctx.b_ArchiveInProgress) gs_UnloadProgressBar();
    if (lSuccess == 0) {
        gs_AddInfoMessage(AppText("APPID_INFOSTR_DEV_BACKUP_SUCCESSFUL"));
    } else {
        // The curve's length is the one register the curve backup looks up by name; the
        // registers are saved by then.
        // Registers the device gave no valid value of are named in the file itself.
        char named[2048] = {};
        // The file is read only for the two codes that promise such a list. The call cuts a longer
        // list to the buffer and ends it with a zero; a missing key gives an empty text.
        if (lSuccess == kBackupIncomplete)
            GetPrivateProfileStringA("INFO", "Registers_Not_Read", "", named, sizeof named,
                                     m_backupFile.c_str());
        else if (lSuccess == kBackupOutsideDescription)
            GetPrivateProfileStringA("INFO", "Registers_Outside_Description", "", named,
                                     sizeof named, m_backupFile.c_str());
        // At most one of these two is filled, because each belongs to a different code.
        const std::string notRead = lSuccess == kBackupIncomplete ? named : "";
        const std::string outside = lSuccess == kBackupOutsideDescription ? named : "";
        // The curve length is considered only when the backup is incomplete and the file names no
        // unread register; named registers explain the failure better.
        const bool noCurveLength = lSuccess == kBackupIncomplete && notRead.empty() &&
                                   fb_GetDeviceTagStatus(kCurveLength[0], 0);
        const std::string notReadText =
            !outside.empty() ? cls_Language::fc_SubstituteValuesInString(
                                   AppText("APPID_ERRSTR_BACKUP_OUTSIDE_DESCRIPTION"), {outside})
            : notRead.empty() ? std::string()
                              : cls_Language::fc_SubstituteValuesInString(
                                    AppText("APPID_ERRSTR_BACKUP_REGISTERS_NOT_READ"), {notRead});
        // The most specific text wins: named registers, then the curve length, then the partial
        // file, then the general failure.
        gs_AddInfoMessage(!notReadText.empty()
                              ? notReadText
                              : AppText(noCurveLength ? "APPID_ERRSTR_BACKUP_NO_CURVE_LENGTH"
                                        : lSuccess == kPartialBackup
                                            ? "APPID_ERRSTR_BACKUP_FILE_PARTIAL_HREGERR"
                                            : "APPID_ERRSTR_BACKUP_FAILED"));
        // After a cancel the line in the information window is enough, and no error is reported.
        // The description chosen here differs from that line in one case: an incomplete backup
        // without further detail gets its own text instead of the general one.
        if (!ctx.b_BackUpCancelInvoked) {
            std::string description =
                !notReadText.empty() ? notReadText
                                     : AppText(noCurveLength ? "APPID_ERRSTR_BACKUP_NO_CURVE_LENGTH"
                                               : lSuccess == kPartialBackup
                                                   ? "APPID_ERRSTR_BACKUP_FILE_PARTIAL_HREGERR"
                                               : lSuccess == kBackupIncomplete
                                                   ? "APPID_ERRSTR_BACKUP_FILE_INCOMPLETE"
                                                   : "APPID_ERRSTR_BACKUP_FAILED");
            gs_ReportError(lSuccess, description, kObject, "st_KvrBakCallback_BackupComplete",
                           ctx.b_ArchiveInProgress);
        }
    }
    // Set last, so that code which finds it set also finds the status stored and the messages
    // given.
    ctx.b_BackUpComplete = true;
}

// ---- configuration upload and the upload of off-line changes ----

std::int32_t cls_VIDevice::fl_UploadConfiguration(const std::string& c_CfgFile) {
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        const hv::ComPtr<IKVRCallBacks> sink =
            NewOperationSink(m_uploadCfgOp, this, DISPID_KVREV_UPLOADCFGCOMPLETE,
                             [this](const SinkEvent& e) { st_KvrUploadCfgCallback(e); });
        // Cleared before the start, so a cancel, a timeout or a failed start leaves it false.
        // Since 0 is also returned after a failed or cancelled upload, callers need this flag to
        // learn the outcome.
        Ctx().Frm_ProgressBar.b_UploadSuccess = false;
        Check(m_smDevice->StartUploadCfgFile(sink.Get(), B(c_CfgFile).Get()));
        return ShowProgressModal(kStopUploadCfg);
    } catch (const GdxError& e) {
        return e.Number();
    }
}

void cls_VIDevice::st_KvrUploadCfgCallback(const SinkEvent& e) {
    ++m_operationEvents;
    if (e.id == DISPID_KVREV_UPLOADCFGEVENT) {
        SetProgress(Arg(e, 0) * 100);
        return;
    }
    if (e.id != DISPID_KVREV_UPLOADCFGCOMPLETE) return;
    auto& dlg = Ctx().Frm_ProgressBar;
    const std::int32_t lSuccess = Arg(e, 0);
    const std::string tags = UploadFailedTagList(TagsOf(e, 1));
    // Tested first, because a refused file changed nothing in the device, while the next branch
    // speaks of registers that were written. RefusedLinesText finds nothing in a list of bare
    // register names, so an upload that stopped partway falls through.
    if (lSuccess != 0 && ShowRefusedFile("APPID_UPLOADCFG", TagsOf(e, 1))) {
        dlg.b_UploadSuccess = false;
    } else if (lSuccess != 0) {
        dlg.b_UploadSuccess = false;
        // The write went register by register: the ones not named are in the device.
        ShowUploadFailure("APPID_UPLOADCFG", "APPID_UPLOADCFG_FAILED", lSuccess,
                          tags.empty() ? "\r\nN/A" : PartialUploadText(TagsOf(e, 1)));
    } else if (!tags.empty()) {
        // The operation reports success yet names registers. As the status is 0 and has no error
        // text to offer, kErrUploadIdentifierNotFound stands in for it.
        dlg.b_UploadSuccess = false;
        ShowUploadFailure("APPID_UPLOADCFG", "APPID_UPLOAD_FAILED", kErrUploadIdentifierNotFound,
                          tags);
    } else {
        dlg.b_UploadSuccess = true;
        ShowPlainBox(AppText("APPID_UPLOADCFG_SUCCESS"), AppText("APPID_UPLOADCFG"),
                     BoxIcon::Information);
        gs_AddInfoMessage(AppText("APPID_INFOSTR_CONFIGURATION_UPLOADED"));
    }
    // Comes after b_UploadSuccess is set in every branch, since hiding the dialog releases
    // fl_UploadConfiguration, whose caller may read the flag at once.
    gs_UnloadProgressBar();
}

// Takes the same path as fl_UploadConfiguration, with its own sink and stop kind. No registers are
// passed: StartUpload gets only the sink.
std::int32_t cls_VIDevice::fl_UploadModifiedRegisters() {
    try {
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        const hv::ComPtr<IKVRCallBacks> sink =
            NewOperationSink(m_uploadOp, this, DISPID_KVREV_UPLOADCOMPLETE,
                             [this](const SinkEvent& e) { st_KvrUploadCallback(e); });
        Ctx().Frm_ProgressBar.b_UploadSuccess = false;
        Check(m_smDevice->StartUpload(sink.Get()));
        return ShowProgressModal(kStopUpload);
    } catch (const GdxError& e) {
        return e.Number();
    }
}

void cls_VIDevice::st_KvrUploadCallback(const SinkEvent& e) {
    ++m_operationEvents;
    if (e.id == DISPID_KVREV_UPLOADEVENT) {
        SetProgress(Arg(e, 0) * 100);
        return;
    }
    if (e.id != DISPID_KVREV_UPLOADCOMPLETE) return;
    auto& dlg = Ctx().Frm_ProgressBar;
    const std::int32_t lSuccess = Arg(e, 0);
    const std::string tags = UploadFailedTagList(TagsOf(e, 1));
    // Tags listed with a success were left out: that is a failure of theirs too.
    if (lSuccess != 0 && ShowRefusedFile("APPID_UPLOAD", TagsOf(e, 1))) {
        dlg.b_UploadSuccess = false;
    } else if (lSuccess != 0 || !tags.empty()) {
        dlg.b_UploadSuccess = false;
        // One branch serves both failures. With a nonzero status PartialUploadText adds what the
        // list means for the other registers; with status 0 the plain list is enough. When no
        // register is named, the empty list leaves that section out of the box.
        ShowUploadFailure("APPID_UPLOAD", "APPID_UPLOAD_FAILED",
                          lSuccess != 0 ? lSuccess : kErrUploadIdentifierNotFound,
                          tags.empty() || lSuccess == 0 ? tags : PartialUploadText(TagsOf(e, 1)));
    } else {
        dlg.b_UploadSuccess = true;
        ShowPlainBox(AppText("APPID_UPLOAD_SUCCESS"), AppText("APPID_UPLOAD"),
                     BoxIcon::Information);
    }
    gs_UnloadProgressBar();
}

// Returns codes and does not throw on a missing device, so the cancel and timeout paths can call
// it without a catch.
std::int32_t cls_VIDevice::fl_StopOperation(std::int32_t l_Type) {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    return Failed(m_smDevice->StopOperation(l_Type));
}

std::int32_t cls_VIDevice::fl_SaveConfigReport(const std::vector<std::string>& ca_Identifier,
                                               const std::vector<std::string>& va_Values,
                                               const std::string& c_FileName,
                                               const hv::Variant& v_SerialNumber) {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    // Both arrays must outlive the call, because n and v merely point to what they hold. The
    // values are expected in the order of the identifiers.
    hv::SafeArray names = model_detail::StringArray(ca_Identifier);
    hv::SafeArray values = model_detail::StringArray(va_Values);
    SAFEARRAY* n = names.Get();
    SAFEARRAY* v = values.Get();
    return Failed(m_smDevice->GenerateConfigurationReport(
        B(c_FileName).Get(), B(v_SerialNumber.ToString()).Get(), &n, &v));
}

// ---- register logging ----

std::int32_t cls_VIDevice::fl_GetLogRegisters(std::int32_t en_section,
                                              std::vector<std::string>& ca_Identifiers,
                                              std::vector<std::string>& ca_Units) {
    // Any other section counts as having no registers: it returns 0 and leaves both lists as they
    // were. A failed call leaves them untouched too, as they are assigned only after the check.
    if (en_section != 0 && en_section != 1) return 0;
    if (!m_smDevice) return std::int32_t(E_POINTER);
    hv::SafeArray ids, units;
    const HRESULT hr = m_smDevice->GetLogRegisters(
        B(en_section == 0 ? "[LogArea1]" : "[LogArea2]").Get(), ids.Put(), units.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    ca_Identifiers = model_detail::ArrayTexts(ids);
    ca_Units = model_detail::ArrayTexts(units);
    return 0;
}

std::int32_t cls_VIDevice::fl_LogRegister(const std::vector<std::string>& ca_RegNames,
                                          const std::string& c_UpdateRate,
                                          const std::string& c_LogFileName,
                                          const std::vector<LogColumn>& ca_Columns,
                                          char c_DecimalSign) {
    // Three kinds of result leave this method: 0 for success, the positive codes 13 and 6 for a
    // bad interval, and negative HRESULTs for a missing device or a failed call.
    if (!m_smDevice) return std::int32_t(E_POINTER);
    // Visual Basic's CLng of the interval: type mismatch (13) for no number, overflow (6).
    if (!hv::forms::IsNumeric(c_UpdateRate)) return 13;
    const auto interval = hv::forms::CLng(hv::forms::Val(c_UpdateRate));
    if (!interval) return 6;
    // Columns are optional; without them SetLogColumns is not called at all.
    if (!ca_Columns.empty()) {
        std::vector<std::string> heads, units, factors, offsets, decimals;
        // Shortest texts that read back as the same double, "." as their point.
        const auto plain = [](double v) {
            // The shortest form of a double needs at most 24 characters, so the buffer cannot run
            // out and the error code needs no test. to_chars ignores the locale, which keeps the
            // point a "." whatever c_DecimalSign says.
            char buffer[64];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
            return std::string(buffer, end);
        };
        // Builds five parallel lists in which entry k describes column k, so each column must add
        // exactly one entry to each.
        for (const LogColumn& c : ca_Columns) {
            heads.push_back(c.c_Head);
            units.push_back(c.c_Unit);
            factors.push_back(plain(c.d_Factor));
            offsets.push_back(plain(c.d_Offset));
            decimals.push_back(std::to_string(c.i_Decimals));
        }
        hv::SafeArray h = model_detail::StringArray(heads), u = model_detail::StringArray(units),
                      f = model_detail::StringArray(factors),
                      o = model_detail::StringArray(offsets),
                      d = model_detail::StringArray(decimals);
        SAFEARRAY *ph = h.Get(), *pu = u.Get(), *pf = f.Get(), *po = o.Get(), *pd = d.Get();
        // The columns are handed over before logging starts, and a failure here returns without
        // starting it.
        if (const std::int32_t rc = Failed(m_smDevice->SetLogColumns(
                &ph, &pu, &pf, &po, &pd, B(std::string(1, c_DecimalSign)).Get()));
            rc != 0)
            return rc;
    }
    hv::SafeArray tags = model_detail::StringArray(ca_RegNames);
    SAFEARRAY* t = tags.Get();
    return Failed(m_smDevice->LogRegisters(1, LONG(*interval), B(c_LogFileName).Get(), &t));
}

std::int32_t cls_VIDevice::fl_StopLogRegister() {
    return fl_StopOperation(kStopRegisterLog);
}

std::int32_t cls_VIDevice::fl_GetLogSample(std::string& c_SampleNumber, std::string& c_Values) {
    // Cleared first, so that after a failure the caller cannot take the previous sample for a new
    // one.
    c_SampleNumber.clear();
    c_Values.clear();
    if (!m_smDevice) return std::int32_t(E_POINTER);
    hv::Bstr number, values;
    const HRESULT hr = m_smDevice->GetLogRegistersData(number.Put(), values.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    c_SampleNumber = number.ToString();
    c_Values = values.ToString();
    return 0;
}

// ---- device program upload ----

void cls_VIDevice::s_IntializeUploadCRY() {
    // Has to run before the stop, store and start calls below, which return E_POINTER without
    // m_cryOp. All three share this one sink, so calling it again replaces the sink for all of
    // them.
    m_cryOp = std::make_unique<KvrOperation>(this, DISPID(0));
    Check(m_cryOp->Created());
    m_cryOp->OnEvent([this](const SinkEvent& e) { st_KVRCallBackProgram(e); });
}

// Turns the sink's events into signals, with the first argument passed on as text. It does not
// raise m_operationEvents, because these steps return at once to their caller and do not wait in
// ShowProgressModal.
void cls_VIDevice::st_KVRCallBackProgram(const SinkEvent& e) {
    const std::string id = e.args.empty() ? std::string() : e.args[0].ToString();
    switch (e.id) {
        case DISPID_KVREV_STOPDEVICEPROGRAMEXECUTIONCOMPLETE:
            emit StopProgramblockComplete(id, Arg(e, 1));
            break;
        case DISPID_KVREV_WRITEDEVICEPROGRAMBLOCKCOMPLETE:
            emit WriteBlockComplete(id, Arg(e, 1), Arg(e, 2));
            break;
        case DISPID_KVREV_STARTDEVICEPROGRAMEXECUTIONCOMPLETE:
            emit StartProgramBlockComplete(id, Arg(e, 1));
            break;
        default:
            break;
    }
}

// A return of 0 means that the request was accepted; the result follows in
// StopProgramblockComplete. The connection number is written only on success, and l_NoOfTries is
// only read.
std::int32_t cls_VIDevice::fl_StopProgramExecution(std::int32_t& l_NoOfTries,
                                                   std::int32_t& l_ConnectionNumber) {
    if (!m_smDevice || !m_cryOp) return std::int32_t(E_POINTER);
    LONG connection = 0;
    const HRESULT hr =
        m_smDevice->StopDeviceProgram(m_cryOp->Sink(), l_NoOfTries, 2000, &connection);
    if (FAILED(hr)) return std::int32_t(hr);
    l_ConnectionNumber = connection;
    return 0;
}

std::int32_t cls_VIDevice::fl_UploadCRYfile(const std::string& c_File, std::int16_t i_NoOfTries,
                                            std::int32_t& l_ConnectionNumber) {
    if (!m_smDevice || !m_cryOp) return std::int32_t(E_POINTER);
    LONG blocks = 0, connection = 0;
    const HRESULT hr = m_smDevice->StoreCryFile(m_cryOp->Sink(), B(c_File).Get(), i_NoOfTries, 120,
                                                &blocks, &connection);
    if (FAILED(hr)) return std::int32_t(hr);
    l_ConnectionNumber = connection;
    // Unlike its neighbours, this returns the block count on success. Callers must test for a
    // negative value, not for nonzero: 12 means 12 blocks, while a failed HRESULT is below zero.
    return blocks;
}

// Mirrors fl_StopProgramExecution; its result arrives in StartProgramBlockComplete.
std::int32_t cls_VIDevice::fl_StartProgramExecution(std::int32_t& l_NoOfTries,
                                                    std::int32_t& l_ConnectionNumber) {
    if (!m_smDevice || !m_cryOp) return std::int32_t(E_POINTER);
    LONG connection = 0;
    const HRESULT hr =
        m_smDevice->StartDeviceProgram(m_cryOp->Sink(), l_NoOfTries, 2000, &connection);
    if (FAILED(hr)) return std::int32_t(hr);
    l_ConnectionNumber = connection;
    return 0;
}

// Watches under the device's own protocol; the overload below lets the caller name another.
ServerWatch cls_VIDevice::WatchServer() const {
    return WatchServer(m_protocol);
}

ServerWatch cls_VIDevice::WatchServer(const std::string& protocol) const {
    return ServerWatch(o_User().SMAppIfMade(), protocol);
}

// Takes a connection number as the program calls above hand it out. It needs the device but not
// m_cryOp.
std::int32_t cls_VIDevice::fl_DropCallbackReference(std::int32_t& l_ConnectionNumber) {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    return Failed(m_smDevice->DropCallback(l_ConnectionNumber));
}

}  // namespace gdx
