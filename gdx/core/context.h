// The program-wide state of gdx in one object: the current error, the settings, language and
// diagnostic-log objects, the end-of-program and service-mode flags and the busy sections.
// main creates it; everything reaches it through Ctx(). UI thread only, like all of gdx.
// Tests make a fresh one per test with ResetContext().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "errortext/errorbox.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/shell.h"

namespace gdx {

class cls_AppSettings;
class cls_Language;
class cls_ErrorLog;
class cls_HTMLHelp;

// The failure being handled: a failing operation sets it, the reporter reads it and leaves the
// resolved text in it.
struct CurrentError {
    std::int32_t Number = 0;
    std::string Description;
    void Clear() { *this = {}; }
};

enum class BoxIcon { None, Error, Warning, Information, Question };

// A plain box with an OK button, shown by the parts of core that have no widgets of their own;
// gdx/core/ui installs the real one, tests a recorder. Without one nothing is shown.
struct BoxRequest {
    std::string text;
    std::string title;
    BoxIcon icon = BoxIcon::None;
};

// What an error box tells of a failure's circumstances; an empty field is not known.
// Register holds the register's identifier: the box shows its name.
using ErrorContext = hv::errortext::Context;

// A search range of the device search: ScanType 0, 1 (StartAddress to EndAddress) or 2.
struct SearchRange {
    std::int32_t ScanType = 0;
    std::int16_t StartAddress = 0;
    std::int16_t EndAddress = 0;
    // The tag of the last search by tag, which the next start searches for again.
    std::string Tag;
};

struct GdxContext {
    GdxContext();
    ~GdxContext();
    GdxContext(const GdxContext&) = delete;
    GdxContext& operator=(const GdxContext&) = delete;

    CurrentError Err;
    std::unique_ptr<cls_AppSettings> o_AppSettings;
    std::unique_ptr<cls_Language> o_Language;
    std::unique_ptr<cls_ErrorLog> o_ErrorLog;
    // The help windows' owner, made by gdx/core/ui, which also gives its deleter.
    std::unique_ptr<cls_HTMLHelp, void (*)(cls_HTMLHelp*)> o_HTMLHelp{nullptr, nullptr};
    bool gb_EndProgram = false;
    // ---- the set-up wizard ----
    // Set while the configuration wizard is loaded; the main window's unload closes it first.
    bool gb_WizardOpen = false;
    bool gb_ServiceMode = false;
    // False when the configuration folder was missing at start-up: closing the preferences
    // then ends the program.
    bool gb_ConfigFolderExists = true;
    // Wrong service passwords of this run, for the growing wait between attempts.
    PasswordThrottle ServicePasswordThrottle;

    // Busy sections 0 to 5 (connect, disconnect, remove, measure-and-learn, minimum threshold,
    // echo store), counted so that nested entries need as many exits.
    std::array<int, 6> BusySections{};

    // The device search's settings: entries 1 Modbus, 2 HART, 3 all protocols (index 0 unused).
    std::string SearchProtocol;
    std::array<SearchRange, 4> SearchRanges{};

    // The program title of boxes ("gdx").
    std::string ProgramTitle = "gdx";

    std::function<void(const BoxRequest&)> ShowBox;
    // The boxes asked for so far through ShowPlainBox and the shell's boxes, shown or not, so
    // that a caller can tell whether a step said anything.
    std::size_t BoxCount = 0;
    // The communication client's text of a result code (GetErrorString with the active
    // device's protocol, "HART" without one); empty while no client is running.
    std::function<std::string(std::int32_t)> CommErrorText;
    // Whether the active device is on line; none while there is no device model.
    std::function<bool()> ActiveDeviceOnline;
    // The logical name of the active device; empty while none is active.
    std::function<std::string()> ActiveDeviceName;
    // The active device's name, protocol and address for error boxes; none while there is no
    // device model.
    std::function<ErrorContext()> ActiveDeviceContext;
    // A register's name as the user knows it, from its identifier; empty when not known.
    std::function<std::string(const std::string&)> RegisterName;
    // The circumstances of the work under way, innermost last (ErrorScope).
    std::vector<ErrorContext> ErrorScopes;
    // The answer of the device comparison dialog: -1 none yet, 6 yes, 7 no.
    std::int16_t DeviceCompareAnswer = -1;
    // Set by the main window when an archive is cancelled; ends the cooperative waits.
    bool b_ArchiveCancelInvoked = false;
    // The type code of the active device; empty while none is active.
    std::function<std::string()> ActiveDeviceType;

    // The device model's last error of a member that returns no number (0 after success).
    std::int32_t gl_LastError = 0;
    // Set by a direct register write that failed or had an item refused; gl_StoreError
    // holds the first refused item's code.
    bool gb_StoreFailed = false;
    std::int32_t gl_StoreError = 0;
    // The device model's program-wide state (the session o_User and o_ActiveDevice), made
    // by gdx/model on first use; reached through its o_User() and o_ActiveDevice().
    std::shared_ptr<void> DeviceModel;
    // Register-name prefixes (group names) of the active device's input and holding registers.
    std::vector<std::string> ca_InputRegisterPrefixes;
    std::vector<std::string> ca_HoldingRegisterPrefixes;
    // The status of the last device restart, 0 while one is pending (the main window's).
    std::int32_t l_RestartDeviceStatus = 0;
    // What the main window and the device explorer offer the layers below them.
    ShellServices Shell;

    // ---- activation, matching, identification and the sensor bus ----
    // Set when activating or matching a device could not load its description.
    bool gb_ActivationFailed = false;
    // The HART tag of the last search by tag; empty when the last search was not by tag.
    std::string gc_SearchTag;
    // The last protocol-mode change's completion status (0 before one and on success).
    std::int32_t gl_ProtocolModeStatus = 0;
    // The own address and protocol of a device connected through another's sensor bus.
    std::int32_t gl_SensorBusAddress = 0;
    std::string gc_SensorBusProtocol;
    // ---- long device operations: the shared progress dialog and the backup's flags ----
    // The progress dialog (Frm_ProgressBar) as the device model drives it; the main window's
    // dialog follows it through ProgressBarChanged and stops the operation of i_stopcontext
    // on its Cancel (the device's fl_StopOperation, then unloaded).
    struct ProgressDialog {
        bool Shown = false;
        std::int16_t i_stopcontext = 0;
        bool b_UploadSuccess = false;
        bool tmr_Progress = false;
        std::int32_t Min = 0, Max = 100, Value = 0;
    } Frm_ProgressBar;
    std::function<void(const ProgressDialog&)> ProgressBarChanged;
    bool b_BackUpCallback = false;
    bool b_BackUpCancelInvoked = false;
    bool b_BackUpSuccess = false;
    bool b_BackUpComplete = false;
    bool b_ArchiveInProgress = false;
    // The result code of the last backup completion.
    std::int32_t gl_BackupStatus = 0;
};

GdxContext& Ctx();
// Replaces the context by a fresh one.
void ResetContext();

// Shows a box through the installed function, if any.
void ShowPlainBox(const std::string& text, const std::string& title, BoxIcon icon);

}  // namespace gdx
