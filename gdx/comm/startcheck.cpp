/*
 * Brings the communication channels in line with the server list in four steps: an optional
 * protocol choice that rewrites the enabled flags, a pass that switches disabled servers off, a
 * pass that settles shared ports and switches enabled servers on, and a note about HART's port.
 * The passes read each server again from the settings, so the choice made first governs them.
 * Switching off comes before any switching on. An error during the choice is reported and thrown
 * on, while channel errors are reported and the loops continue with the next server.
 */
#include "gdx/comm/startcheck.h"

#include <QMessageBox>
#include <set>
#include <vector>

#include "gdx/comm/channel.h"
#include "gdx/comm/fieldbus.h"
#include "gdx/comm/protsel.h"
#include "gdx/comm/serialenum.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"

namespace gdx {

namespace {

constexpr const char* kModule = "bas_GlobalProcedures";
constexpr const char* kProc = "s_CheckServerSettings";
constexpr std::int32_t kErrDalmoorNotInstalled = -131;

// The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips spaces and tabs only, so " HART " gives "HART". A string of nothing else returns early,
// since substr from npos would throw.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Exceptions other than GdxError carry no number and are reported as kErrUnknown.
std::int32_t NumberOf(const std::exception& e) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    return g ? g->Number() : kErrUnknown;
}

int AskYesNoCancel(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Warning, Q(title), Q(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return box.exec();
}

}  // namespace

std::string gs_CheckSerialFifoSettings(const std::string& port) {
    return "The serial FIFO check does not apply to " + port +
           ": its buffers are no setting of this system's serial driver.";
}

void s_CheckServerSettings(bool& b_OpenCommPref, bool& b_MayAutoSearch,
                           const std::function<void(const std::string&)>& loadEvent) {
    // Set before anything can throw, so the caller never reads its own starting values back.
    b_OpenCommPref = false;
    b_MayAutoSearch = false;
    auto& settings = *Ctx().o_AppSettings;
    std::int16_t n = 0;
    try {
        n = settings.ServerCount();
        if (settings.SelectCommProtOnStartup()) {
            Dlg_CommProtSelection dlg;
            for (std::int16_t i = 1; i <= n; ++i) {
                const t_Server s = settings.ft_GetServer(i);
                dlg.s_SetProtocol(s.ProtocolName, s.ServerEnable);
            }
            dlg.exec();
            bool doNotShow = false;
            const std::string chosen = dlg.fc_GetSelectedProtocol(doNotShow);
            // An empty choice leaves the flags untouched. Otherwise every server is written: with
            // "hart" chosen, " HART " is enabled and "Modbus" disabled.
            if (!chosen.empty())
                for (std::int16_t i = 1; i <= n; ++i) {
                    const t_Server s = settings.ft_GetServer(i);
                    settings.s_EnableServerRegistry(s.ServerName,
                                                    Lower(Trimmed(s.ProtocolName)) == chosen);
                }
            // Honoured apart from the choice, so it also counts when no protocol was chosen.
            if (doNotShow) settings.SelectCommProtOnStartup(false);
        }
    } catch (const std::exception& e) {
        std::string d = std::string(e.what()) + " (ErrorHandle)";
        gs_ReportError(NumberOf(e), d, kModule, kProc, true);
        throw GdxError(NumberOf(e), e.what());
    }

    std::string current;  // the server being processed, for the lines of failures
    // Captures by reference, so it names the server that current holds when the failure happens.
    auto commError = [&](const std::exception& e) {
        std::string d = std::string(e.what()) + " (ErrorCommWithServer)";
        gs_ReportError(NumberOf(e), d, kModule, kProc, true);
        gs_AddInfoMessage(AppText("APPID_MSG_ERRORINCOMMUNICATINGTO") + current + " " +
                          AppText("APPID_MSG_SERVER") + ": " + gfc_GetErrorText(NumberOf(e)));
    };
    for (std::int16_t i = 1; i <= n; ++i) {
        const t_Server s = settings.ft_GetServer(i);
        if (s.ServerEnable) continue;
        current = s.ServerName;
        try {
            ChannelSet(s.ProtocolName, "Enabled", hv::Variant(false));
        } catch (const std::exception& e) {
            commError(e);
        }
        // Outside the try, so the server is marked off even when its channel could not be reached.
        settings.s_EnableServer(s.ServerName, false);
    }

    // One box per run at most; later failures add just their information line.
    bool boxShown = false;
    // Servers that would take a port an earlier server is switched on with.
    std::set<std::int16_t> sharing;
    for (std::int16_t i = 1; i <= n; ++i) {
        const t_Server s = settings.ft_GetServer(i);
        current = s.ServerName;
        if (loadEvent) loadEvent("Configuring " + s.ProtocolName + " communication settings");
        std::string dev;
        try {
            dev = ChannelCommDevice(s.ProtocolName);
            // Looks at later servers only, so a pair is compared once and the earlier one keeps
            // the port. If 1 and 2 share a device, i=1 marks 2, and i=2 then reports nothing.
            for (std::int16_t j = i + 1; j <= n; ++j) {
                const t_Server o = settings.ft_GetServer(j);
                if (!s.ServerEnable || !o.ServerEnable || sharing.count(i)) continue;
                if (!SameSerialPort(ChannelCommDevice(o.ProtocolName), dev)) continue;
                gs_AddInfoMessage(AppText("APPID_MSG_CONFLICTINGPORTSETTINGSFOUNDBETWEEN") +
                                  s.ServerName + " & " + o.ServerName);
                sharing.insert(j);
            }
        } catch (const std::exception& e) {
            commError(e);
        }
        bool allowed = !sharing.count(i);
        try {
            if (!allowed) {
                // Off, so that the port stays with the server listed first.
                settings.s_EnableServer(s.ServerName, false);
                ChannelSet(s.ProtocolName, "Enabled", hv::Variant(false));
            }
            if (Lower(s.ServerName) == "ff" && s.ServerEnable) {
                if (loadEvent) loadEvent("Checking external FF server");
                // Preset to true because the check does not write it for every interface; a false
                // here turns into the not-installed error.
                bool installed = true, toolRunning = false;
                if (!gfb_IsExternalFFServerRunning(dev, installed, toolRunning)) {
                    settings.s_EnableServer(s.ServerName, false);
                    allowed = false;
                    // Thrown to reach the handler below, which picks the detailed text. An
                    // interface that is installed but not usable stays off without a box from
                    // here.
                    if (!installed) throw GdxError(kErrDalmoorNotInstalled, "");
                }
            }
            if (s.ServerEnable && allowed) {
                settings.s_EnableServer(s.ServerName, true);
                ChannelSet(s.ProtocolName, "Enabled", hv::Variant(true));
            }
        } catch (const std::exception& e) {
            const std::int32_t err = NumberOf(e);
            if (!boxShown) {
                // FF with -131 gets the not-installed text, FF with another number the FF text,
                // and the other protocols share one.
                const char* key = "APPID_MSG_ENABLESERVERFAILED_HARTMODBUS";
                if (Lower(s.ProtocolName) == "ff")
                    key = err == kErrDalmoorNotInstalled ? "APPID_DALMOOR_SW_NOT_INSTALLED_DETAILED"
                                                         : "APPID_MSG_ENABLESERVERFAILED_FF";
                const std::string text =
                    cls_Language::fc_SubstituteValuesInString(AppText(key), {s.ProtocolName});
                // No and Cancel have the same effect: start-up goes on without the preferences.
                if (AskYesNoCancel(text, AppText("APPID_MSG_ENABLESERVERFAILED_HDR")) ==
                    QMessageBox::Yes)
                    b_OpenCommPref = true;
                boxShown = true;
            }
            settings.s_EnableServer(s.ServerName, false);
            gs_AddInfoMessage(cls_Language::fc_SubstituteValuesInString(
                                  AppText("APPID_MSG_ENABLESERVERFAILED"), {s.ProtocolName}) +
                              ": " + gfc_GetErrorText(err));
        }
        // Read again because s is a copy taken before the switching. One server that is on is
        // enough.
        if (settings.ft_GetServer(i).EnabledThisRun) b_MayAutoSearch = true;
    }

    try {
        if (ChannelEnabled("HART")) {
            const std::string dev = ChannelCommDevice("HART");
            const cls_SerialEnum ports;
            // A port must both open HART's device and be described as a communications port, in
            // any case, to get the note.
            for (const auto& p : ports.Items())
                if (SameSerialPort(p.Name(), dev) &&
                    Lower(p.DeviceDescription()).find("communications port") != std::string::npos) {
                    gs_AddInfoMessage(gs_CheckSerialFifoSettings(p.Name()));
                }
        }
    } catch (const std::exception& e) {
        commError(e);
    }
}

}  // namespace gdx
