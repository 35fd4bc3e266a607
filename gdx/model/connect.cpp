/*
 * Takes a device on line and off line and tells the user how it went. A connect passes through
 * fixed stages: checks that ask nothing of the device, identification at its address, the exact
 * match that allows it on line, the reads that need it on line, and the offer to upload changes
 * made off line. Stages that return false have already told the user where needed, while a thrown
 * GdxError is reported once by the outermost function. The stages share the program context, above
 * all its last error and search tag. A disconnect asks its questions first and changes the device
 * afterwards.
 */
#include "gdx/model/connect.h"

#include <functional>

#include "gdx/core/busy.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/model/activate.h"
#include "gdx/model/lookup.h"
#include "gdx/model/rename.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

using hv::forms::LCase;
using hv::forms::UCase;
using model_detail::B;
using model_detail::Check;

// The object name under which this file's errors are reported.
const char* const kGlobal = "bas_GlobalProcedures";
const char* const kTransducerBlock = "TRANSDUCER 1100";
const char* const kResourceBlock = "RESOURCE 1000";
const char* const kTwoLines = "\r\n\r\n";

std::string Substitute(const char* key, const std::vector<std::string>& values) {
    return cls_Language::fc_SubstituteValuesInString(AppText(key), values);
}

// A read value as an address: empty is 0, anything else must be a number of 16 bits.
std::int16_t AddressOf(const hv::Variant& value) {
    // An address that was never set therefore reads as 0 and does not fail the conversion.
    if (value->vt == VT_EMPTY) return 0;
    HRESULT hr = S_OK;
    const double v = value.ToDouble(&hr);
    const std::optional<std::int32_t> n = hv::forms::CLng(v);
    // The range is tested before the cast: 32768 is refused here, where the cast would turn it
    // into -32768.
    if (FAILED(hr) || !n || *n < -32768 || *n > 32767) throw GdxError(13, "Type mismatch");
    return std::int16_t(*n);
}

// The steps after the device went on line that may fail: such a failure takes it off line
// again, so that it is never on line with a block mode or address nobody read.
void ReadAfterOnline(cls_VIDevice& device, const std::function<void()>& read) {
    try {
        read();
    } catch (const GdxError&) {
        // The result is ignored on purpose of the rethrow: the caller gets the error of the failed
        // read, not one from going off line.
        device.fl_SetDeviceOnline(false);
        throw;
    }
}

// The common tail of a connect that reached the device.
constexpr std::int32_t kStyleRetryCancelWarning = 5 + 48;
// The message box's answer for Retry; closing or cancelling the box gives another number.
constexpr std::int32_t kRetryAnswer = 4;

}  // namespace

// Gives an empty text when there is no application object or the channel does not tell its port,
// so callers must allow for an unknown port.
std::string fc_DevicePort(IApplication* app, const cls_VIDevice& device) {
    hv::Variant v;
    if (app && SUCCEEDED(app->GetChannelProperty(B(device.Protocol()).Get(), B("CommDevice").Get(),
                                                 v.Put())))
        return v.ToString();
    return {};
}

namespace {

std::string NoAnswer(const char* key, cls_User& user, const cls_VIDevice& device) {
    // The order of the values is part of the contract with the language texts: name, port,
    // protocol, address. An unknown port is shown as "?" so that the sentence keeps its shape.
    const std::string port = fc_DevicePort(user.SMApp(), device);
    return Substitute(key, {device.LogicalDeviceName(), port.empty() ? "?" : port,
                            device.Protocol(), std::to_string(device.DeviceAddress())});
}

}  // namespace

std::string gfc_NoAnswerText(cls_User& user, const cls_VIDevice& device) {
    return NoAnswer("APPID_ROAD_DEVICE_NOANSWER", user, device);
}

std::string gfc_NoAnswerTip(cls_User& user, const cls_VIDevice& device) {
    return NoAnswer("APPID_ROAD_DEVICE_NOANSWER_TIP", user, device);
}

void gs_NoteDeviceAnswer(cls_VIDevice& device, bool answering) {
    // NotAnswering is the opposite of answering, so the two being opposed means that nothing
    // changed and the tree is left alone.
    if (device.NotAnswering() == !answering) return;
    device.SetNotAnswering(!answering);
    cls_User& user = o_User();
    // The device list counts from 1. The entry is found by comparing object pointers, as the node
    // is marked by its index.
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (user.fo_GetDeviceFromList(i).get() == &device) gs_MarkActiveDeviceNode(i);
}

bool gfb_AskRetryNoAnswer(cls_User& user, cls_VIDevice& device, const std::string& title) {
    // The mark is set before the box opens, so the tree already tells of the silence while the
    // user decides.
    gs_NoteDeviceAnswer(device, false);
    return gfl_ShellMsgBox(gfc_NoAnswerText(user, device), kStyleRetryCancelWarning, title) ==
           kRetryAnswer;
}

namespace {

// Brings the window up to date after an attempt that got as far as identification, successful or
// not. It therefore works from the active device's present state and must not assume that the
// device is on line.
void ConnectTail(cls_User& user) {
    gs_MarkActiveDeviceNode(user.ActiveDevice());
    gs_UpdateMainCaption();
    gs_CustomizeDeviceStateOptions();
    // The shared pointer keeps the device alive during the calls below.
    const std::shared_ptr<cls_VIDevice> active = o_ActiveDevice();
    if (active) {
        active->s_StartRead();
        active->CheckDiagnosticsAfterConnect = true;
    }
    if (Ctx().Shell.PresentingLiveValues) Ctx().Shell.PresentingLiveValues();
    // The device state is part of the test because this tail also runs after a failed connect,
    // where guided setup must not open.
    if (Ctx().o_AppSettings->ShowGuidedSetupAfterConnect() && user.ActiveDevice() > 0 && active &&
        active->DeviceState() && gfb_IsSupported("YSL,BSK,KLT,VRN", active->DeviceType()))
        gs_ShowGuidedSetup();
}

// Values changed off line offered for upload; false when the upload failed (reported).
bool OfferOfflineChanges(cls_VIDevice& device) {
    try {
        if (!device.fb_CheckNewEntries()) return true;
        gs_ProgressBarHide();
        // A write-protected device cannot take the changes; they are kept, and the connect still
        // counts as good.
        if (device.DeviceReadOnly) {
            gfl_ShellMsgBox(AppText("APPID_GLBAS_UPLOADNEWNOTPOSSIBLEWRITEPROT_MSG"), 65,
                            AppText("APPID_GLBAS_UPLOADNEWNOTPOSSIBLEWRITEPROT_HDR"));
            return true;
        }
        const std::int32_t answer = gfl_ShellMsgBox(AppText("APPID_GLBAS_UPLOADNEWMSG"), 292,
                                                    AppText("APPID_GLBAS_CONFIRMUPLOAD"));
        if (answer == 6) {
            // A nonzero result becomes an exception so that it shares the report below with a
            // failed clearing.
            if (const std::int32_t r = device.fl_UploadModifiedRegisters()) throw GdxError(r, "");
        } else if (answer == 7) {
            // Only a No forgets the changes: a box that could not be asked keeps them.
            device.s_ClearNewSection();
            // s_ClearNewSection returns nothing; its failure shows only in the last error.
            if (Ctx().gl_LastError) throw GdxError(Ctx().gl_LastError, "");
        }
        return true;
    } catch (const GdxError& e) {
        std::string description = AppText("APPID_GLBAS_UPLOADMODIFIEDREGSFAILED");
        gs_ReportError(e.Number(), description, kGlobal, "s_ConnectToDevice", false);
        // The caller then leaves out the message that the device is connected but still runs
        // ConnectTail.
        return false;
    }
}

// Only 0 is Auto; every other mode is shown as out of service.
std::string BlockModeText(std::int32_t mode) {
    return mode != 0 ? "OOS" : "Auto";
}

// The checks before anything is asked of the device: its protocol's server in use, the
// Modbus line not held by a sensor-bus connection, the device made the active one with its
// pages closed. False when the connect ends there (told to the user).
bool MayConnect(cls_User& user, std::int16_t index, cls_VIDevice& device) {
    cls_AppSettings& settings = *Ctx().o_AppSettings;
    const std::string protocol = LCase(device.Protocol());
    // The first server with the protocol's name decides. If none has it, the loop ends without an
    // objection and the connect goes on.
    for (std::int16_t i = 1; i <= settings.ServerCount(); ++i) {
        const t_Server server = settings.ft_GetServer(i);
        if (LCase(server.ProtocolName) != protocol) continue;
        if (server.EnabledThisRun) break;
        gfl_ShellMsgBox(
            Substitute("APPID_GLBLS_CONNECTTO_PROTNOTENABLE_MSG", {server.ProtocolName}), 64,
            AppText("APPID_COMMON_CONNECT_TO_DEVICE"));
        return false;
    }

    if (protocol == "modbus" &&
        gfb_IsOtherDeviceOnSensorBus(user, device.Protocol(), device.LogicalDeviceName())) {
        gfl_ShellMsgBox(AppText("APPID_COMMON_CONNECTDEVICEFAILEDASSENSORBUS"), 65,
                        AppText("APPID_COMMON_CONNECT_TO_DEVICE"));
        return false;
    }

    // The device is already active, so no activation is needed, but its open pages must be closed
    // before it is identified again.
    if (index == user.ActiveDevice()) {
        // Counted before the pages are closed, since afterwards the counts no longer tell whether
        // any were open.
        const bool pagesOpen = settings.FormCount() > 0 || settings.DeviceFormCount() > 0;
        if (!gfb_ClosePagesAfterAsking(device, "APPID_GLBAS_CONNECTACTDEV_CONF_MSGTEXT",
                                       "APPID_COMMON_CONNECTDEVICE"))
            return false;
        if (pagesOpen && Ctx().Shell.RemoveLiveValGrp) Ctx().Shell.RemoveLiveValGrp();
        return true;
    }
    gs_SetAsActiveDevice(index, device.LogicalDeviceName());
    // Both tests are needed: activation can fail with its flag set, or end with another device
    // still active.
    return !Ctx().gb_ActivationFailed && user.ActiveDevice() == index;
}

// A HART device in burst mode on the line is told in the information window.
void NoteBurstDevice(cls_User& user, const cls_VIDevice& device) {
    // Cleared so that an error left by earlier work is not taken for one of this connect.
    Ctx().gl_LastError = 0;
    std::string id;
    std::int32_t hartId = 0, manufacturer = 0, unit = 0;
    if (!user.fb_CheckBurstMode(id, hartId, manufacturer, unit)) return;
    // The same unit ID means that the bursting device is the one being connected; otherwise the
    // text names the other unit, so the user knows who else is on the line.
    if (unit == device.DeviceUnitID())
        gs_AddInfoText(AppText("APPID_COMMON_CONNECTTOBURSTDEVICE"));
    else
        gs_AddInfoText(Substitute("APPID_COMMON_BURSTDEVICEONTHELINK", {std::to_string(unit)}));
}

// The device's identity at its address, asked again while the user chooses Retry after
// silence. False when the connect ends there.
bool IdentifyAnswering(cls_User& user, cls_VIDevice& device, DeviceIdentity& found) {
    for (;;) {
        found = user.ft_IdentifyDeviceForConnect(device.Protocol(), device.DeviceAddress(),
                                                 device.DeviceUnitID(), device.DeviceType());
        // An aborted identification ends the connect without a message or ConnectTail. It is
        // tested first, because the identity found is then of no use.
        if (Ctx().gl_LastError == std::int32_t(E_ABORT)) return false;
        // Silence is not a wrong device: the user is told so in words and may try again
        // (each try is bounded by the channel's own time-out and retries).
        if (found.Found) gs_NoteDeviceAnswer(device, true);
        // Only silence is worth a retry. Another failure also returns true, with Found still
        // false, and GoOnlineIfSame turns it down with its own message.
        if (found.Found || found.Status != kStatusNoResponse) return true;
        // The progress bar is taken away before the question and shown again only if there is
        // another try.
        gs_ProgressBarHide();
        if (!gfb_AskRetryNoAnswer(user, device, AppText("APPID_COMMON_CONNECTFAILED"))) {
            ConnectTail(user);
            return false;
        }
        gs_ProgressBarShow(10, AppText("APPID_MSG_CONNECTINGTODEVICE"));
    }
}

// On line only after an exact match of the identity found; false when the connect ends there.
bool GoOnlineIfSame(cls_User& user, cls_VIDevice& device, const DeviceIdentity& found) {
    // The type and the version in either letter case: a device may report its program
    // function in lower case, the device object keeps it upper-cased.
    struct Field {
        // The text is filled with the listed value first and the found one second.
        const char* key;  // "%s listed, %s found"
        std::string listed, seen;
        bool same;
    };
    // The comparisons are made here, while the texts serve only the message. An address of -1
    // counts as a match: a device listed at 5 passes with 5 or -1, but not with 7.
    const Field fields[] = {
        {"APPID_CONNECT_DIFFERS_TYPE", device.DeviceType(), found.DeviceType,
         LCase(found.DeviceType) == LCase(device.DeviceType())},
        {"APPID_CONNECT_DIFFERS_VERSION", device.DeviceVersion(), found.Version,
         UCase(found.Version) == UCase(device.DeviceVersion())},
        {"APPID_CONNECT_DIFFERS_UNITID", std::to_string(device.DeviceUnitID()),
         std::to_string(found.UnitID), found.UnitID == device.DeviceUnitID()},
        {"APPID_CONNECT_DIFFERS_ADDRESS", std::to_string(device.DeviceAddress()),
         std::to_string(found.Address),
         found.Address == device.DeviceAddress() || found.Address == -1},
    };
    // Gathers one line for each mismatch, so the user sees them all at once. With unit ID 12
    // listed and 34 found, and the rest equal, it holds a single line.
    std::string differs;
    for (const Field& f : fields)
        if (found.Found && !f.same) differs += "\r\n" + Substitute(f.key, {f.listed, f.seen});
    if (!found.Found || !differs.empty()) {
        gs_ProgressBarHide();
        // If no device was identified there is nothing to compare, so only the general text is
        // shown; otherwise the differences come before it.
        const std::string text = differs.empty()
                                     ? AppText("APPID_GLBLS_DEVPARAMNOTOK_ERRMSG")
                                     : AppText("APPID_CONNECT_DIFFERS") + differs + kTwoLines +
                                           AppText("APPID_GLBLS_DEVPARAMNOTOK_ERRMSG");
        // A Yes leads to the search, which takes over from here, so ConnectTail runs only for the
        // other answers.
        if (gfl_ShellMsgBox(text, 292, AppText("APPID_COMMON_CONNECTFAILED")) == 6) {
            gs_ShowSearchDevice(-1, device.Protocol());
            return false;
        }
        ConnectTail(user);
        return false;
    }
    if (device.fl_SetDeviceOnline(true) != 0) {
        gs_ProgressBarHide();
        gfl_ShellMsgBox(AppText("APPID_GLBLS_CONNECTFAILED_ERRMSG"), 16,
                        AppText("APPID_COMMON_CONNECTFAILED"));
        ConnectTail(user);
        return false;
    }
    return true;
}

// The polling address of a device found by its tag, read from the device itself.
void ReadShortAddress(cls_VIDevice& device) {
    const std::string family = LCase(device.DeviceType());
    // The register that holds the address depends on the device family. For a family that is not
    // listed the address stays as the connect set it.
    const char* tag = family == "vrn" || family == "klt"   ? "DefaultProtected-ShortAddr"
                      : family == "bsk" || family == "ysl" ? "HART-ShortAddr"
                                                           : nullptr;
    if (!tag) return;
    ReadAfterOnline(device, [&] {
        // A failed read leaves the address unknown, never 0.
        hv::Variant value;
        if (const std::int32_t r = device.fl_GetSingleRegValue(tag, 0, value))
            throw GdxError(r, "");
        device.SetDeviceAddress(AddressOf(value));
    });
}

// The fieldbus blocks' modes, and the offer to take a transducer block in Auto out of service.
void ReadBlockModes(cls_AppSettings& settings, cls_VIDevice& device) {
    // Both reads share one guard: if the second fails, the device goes off line even though the
    // transducer block's mode is already known.
    ReadAfterOnline(device, [&] {
        std::int32_t mode = 0;
        if (const std::int32_t r = device.fl_GetFFBlockMode(mode, kTransducerBlock))
            throw GdxError(r, "");
        device.FFMode = mode;
        if (const std::int32_t r = device.fl_GetFFBlockMode(mode, kResourceBlock))
            throw GdxError(r, "");
        device.FFResBlockMode = mode;
    });
    // Mode 0 is Auto, so a block that is already out of service is not asked about.
    if (!settings.CheckFFModeOnConnectDisconnect() || device.FFMode != 0) return;
    gs_ProgressBarHide();
    bool dontShow = false;
    const std::int32_t answer =
        gfl_ShellUniversalMsgBox(AppText("APPID_MSG_CHANGEBLOCKMODE_QUESTION1") + kTwoLines +
                                     AppText("APPID_MSG_CHANGEBLOCKMODE_QUESTION2") + kTwoLines +
                                     AppText("APPID_MSG_CHANGEBLOCKMODE_QUESTION3"),
                                 51, dontShow, AppText("APPID_MSG_CHANGEBLOCKMODE"),
                                 AppText("APPID_COMMON_DONOTSHOWDIALOG"));
    // The same setting governs the question on disconnecting, so ticking the box here silences
    // both. It is stored whatever the answer was.
    settings.CheckFFModeOnConnectDisconnect(!dontShow);
    if (answer != 6) return;
    std::int32_t mode = 1;
    if (const std::int32_t r = device.fl_SetFFBlockMode(mode, kTransducerBlock)) {
        // This write is outside ReadAfterOnline, so the device is taken off line here before the
        // error goes up.
        device.fl_SetDeviceOnline(false);
        throw GdxError(r, "");
    }
    // Set only after the device accepted the mode; s_DisconnectDevice relies on it to offer the
    // way back to Auto.
    device.FFMode = 1;
}

// The device on line: renamed to its tag where the user wants that, and told.
void TellOnline(cls_AppSettings& settings, std::int16_t index, const cls_VIDevice& device) {
    // Renaming comes first, so that the messages below already carry the new name.
    if (settings.AutoRenameDependingOnTag()) gfl_RenameDeviceToTag(index);
    gs_TellDeviceConnected(device);
    if (LCase(device.Protocol()) != "ff") return;
    const std::string& name = device.LogicalDeviceName();
    gs_AddInfoMessage(AppText("APPID_MSG_TRANSDUCERBLOCKMODEIS") + " " +
                      BlockModeText(device.FFMode) + " " + name);
    gs_AddInfoMessage(AppText("APPID_MSG_RESOURCEBLOCKMODEIS") + " " +
                      BlockModeText(device.FFResBlockMode) + " " + name);
}

}  // namespace

void gs_TellDeviceConnected(const cls_VIDevice& device) {
    const std::string& name = device.LogicalDeviceName();
    gs_AddInfoText(AppText("APPID_INFOSTR_DEVICE_CONNECTED") + name);
    // The two locks are independent, and a device with both gets both lines.
    if (device.LockState) gs_AddInfoText(AppText("APPID_COMMON_DEVICE_LOCKED") + " " + name);
    if (device.HWLockEnabled) gs_AddInfoText(AppText("APPID_COMMON_DEVICE_HWLOCKED") + " " + name);
}

// Runs the stages of a connect in order and reports what they throw. The second parameter is not
// used; the device is found by its index alone.
void s_ConnectToDevice(std::int16_t& index, std::string&) {
    const BusyScope busy(bsConnect);
    cls_User& user = o_User();
    // The tag of a search is spent by the connect it led to, whatever becomes of it (refused,
    // failed, of a device of another protocol): a later connect of any device identifies by
    // its address again.
    struct SpendTag {
        ~SpendTag() { Ctx().gc_SearchTag.clear(); }
    } spendTag;
    try {
        cls_AppSettings& settings = *Ctx().o_AppSettings;
        const std::shared_ptr<cls_VIDevice> device = user.fo_GetDeviceFromList(index);
        if (!device) throw GdxError(Ctx().gl_LastError, "Subscript out of range");
        // Comes before the address and the progress bar are touched, so a refused connect leaves
        // both as they were.
        if (!MayConnect(user, index, *device)) return;
        const std::string protocol = LCase(device->Protocol());

        const bool byTag = protocol == "hart" && !Ctx().gc_SearchTag.empty();
        // The tag search gives no address to trust, so the device is identified at 0 and its real
        // address is read once it is on line. The 0 also gets it past the test for a negative
        // address.
        if (byTag) device->SetDeviceAddress(0);

        // A negative address marks a device that exists only off line; the user is offered a
        // search instead of a connect.
        if (device->DeviceAddress() < 0) {
            if (gfl_ShellMsgBox(AppText("APPID_GLBLS_CONNECTTOOFFLINE_MSG"), 65,
                                AppText("APPID_GLBLS_CONNECTTOOFFLINE_HDR")) == 1)
                gs_ShowSearchDevice(index, device->Protocol());
            return;
        }

        // Hides the bar on every way out from here, exceptions included. It is declared after the
        // early returns because no bar is shown before this point.
        struct ProgressScope {
            ~ProgressScope() { gs_ProgressBarHide(); }
        } progress;
        gs_ProgressBarShow(10, AppText("APPID_MSG_CONNECTINGTODEVICE"));
        if (protocol == "hart") NoteBurstDevice(user, *device);
        DeviceIdentity found;
        // The order of the two calls matters: the second compares what the first found, and it
        // alone puts the device on line.
        if (!IdentifyAnswering(user, *device, found) || !GoOnlineIfSame(user, *device, found))
            return;

        if (byTag) ReadShortAddress(*device);
        device->s_InitialiseCapabilities();
        if (protocol == "ff") ReadBlockModes(settings, *device);
        // A failure here is reported silently and does not end the connect, since the device is
        // already on line.
        if (const std::int32_t r = gfl_CheckDeviceLockAndOptions()) {
            std::string description = "gfl_CheckDeviceLockAndOptions failed";
            gs_ReportError(r, description, kGlobal, "s_ConnectToDevice", true);
        }
        if (OfferOfflineChanges(*device)) TellOnline(settings, index, *device);
        ConnectTail(user);
    } catch (const GdxError& e) {
        std::string description = AppText("APPID_ERRSTR_CONNECT_DEVICE_FAILED");
        gs_ReportError(e.Number(), description, kGlobal, "s_ConnectToDevice", false);
    }
}

void gs_StopRegisterLog() {
    const std::shared_ptr<cls_VIDevice> active = o_ActiveDevice();
    if (!active) return;
    const std::int32_t r = active->fl_StopLogRegister();
    // Cleared even when stopping failed, so the program no longer counts the device as logging;
    // the failure is still reported.
    active->LogStatus = false;
    if (r != 0) {
        std::string description = AppText("APPID_COMMON_CMDCANCEL_STPLOG_ERRMSG");
        gs_ReportError(r, description, kGlobal, "gs_StopRegisterLog", false);
    }
}

// Returns false only when the user declines one of the questions. A disconnect that failed is
// reported and returns true as well, so callers that need the outcome must look at the device's
// state.
bool s_DisconnectDevice(std::int16_t& index, std::string& name) {
    const BusyScope busy(bsDisconnect);
    cls_User& user = o_User();
    try {
        cls_AppSettings& settings = *Ctx().o_AppSettings;
        // Cleared so that the handler below sees only a status set during this disconnect.
        Ctx().gl_ProtocolModeStatus = 0;
        const std::shared_ptr<cls_VIDevice> device = user.fo_GetDeviceFromList(index);
        if (!device) throw GdxError(Ctx().gl_LastError, "Subscript out of range");

        // Logging, open pages and the block mode question concern the active device only; another
        // device goes straight to the disconnect.
        if (index == user.ActiveDevice()) {
            if (device->LogStatus) {
                if (gfl_ShellMsgBox(AppText("APPID_GLBAS_DISCON_LOGCONF_MSGTEXT"), 292,
                                    AppText("APPID_COMMON_DISCONNECTDEVICE")) != 6)
                    return false;
                gs_StopRegisterLog();
            }
            if (!gfb_ClosePagesAfterAsking(*device, "APPID_GLBAS_SETACTDEV_CONF_MSGTEXT",
                                           "APPID_COMMON_DISCONNECTDEVICE"))
                return false;
            // The counterpart of the question in ReadBlockModes: it is asked only when the
            // transducer block is out of service, and a Yes returns it to Auto while the device
            // can still be reached.
            if (LCase(device->Protocol()) == "ff" && !device->SensorBusConnection &&
                settings.CheckFFModeOnConnectDisconnect() && device->FFMode == 1 &&
                device->DeviceAddress() <= 247) {
                bool dontShow = false;
                const std::int32_t answer = gfl_ShellUniversalMsgBox(
                    Substitute("APPID_MSG_CHANGEBLOCKMODE_QUESTION1_2",
                               {device->LogicalDeviceName(), "Out of Service"}) +
                        kTwoLines + AppText("APPID_MSG_CHANGEBLOCKMODE_QUESTION2") + kTwoLines +
                        AppText("APPID_MSG_CHANGEBLOCKMODE_QUESTION3_2"),
                    51, dontShow, AppText("APPID_MSG_CHANGEBLOCKMODE"),
                    AppText("APPID_COMMON_DONOTSHOWDIALOG"));
                settings.CheckFFModeOnConnectDisconnect(!dontShow);
                if (answer == 6) {
                    std::int32_t mode = 0;
                    // A failure leaves here before the disconnect, so the device stays on line and
                    // the user learns that its block is still out of service.
                    if (const std::int32_t r = device->fl_SetFFBlockMode(mode, kTransducerBlock))
                        throw GdxError(r, "");
                    device->FFMode = 0;
                }
            }
            if (Ctx().Shell.RemoveLiveValGrp) Ctx().Shell.RemoveLiveValGrp();
        }

        // A sensor-bus connection is undone in steps: end the bridge with the Modbus channel's
        // baud rate, go off line, then restore the address and protocol kept in the context.
        if (device->SensorBusConnection) {
            IApplication* app = user.SMApp();
            if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
            hv::Variant baud;
            Check(app->GetChannelProperty(B("Modbus").Get(), B("Baudrate").Get(), baud.Put()));
            const std::int32_t r = device->fl_DisconnectSensorBus(
                device->LogicalDeviceName(), "246." + device->DeviceType(), baud.ToLong());
            if (r != 0) throw GdxError(r, "");
            if (const std::int32_t off = device->fl_SetDeviceOnline(false)) throw GdxError(off, "");
            device->DeviceDisconnected();
            device->SetDeviceAddress(std::int16_t(Ctx().gl_SensorBusAddress));
            device->SetProtocol(Ctx().gc_SensorBusProtocol);
            if (!device->SMDevice()) throw GdxError(std::int32_t(E_POINTER), "");
            Check(device->SMDevice()->put_SensorBusConnected(0));
            // Configure comes after the address, protocol and connection flag are set, so that it
            // works with the restored values.
            Check(device->SMDevice()->Configure());
            // Cleared last; if an earlier step throws, the device still counts as connected
            // through the sensor bus and a new attempt takes this branch again.
            device->SensorBusConnection = false;
        } else if (const std::int32_t r = device->fl_Disconnect()) {
            throw GdxError(r, "");
        }

        device->SetNotAnswering(false);  // off line: no longer a question of answering
        gs_RefreshDeviceTree(4, device->LogicalDeviceName(), device->DeviceType(),
                             device->DeviceState(), index);
        gs_AddInfoMessage(AppText("APPID_INFOSTR_DEVICE_DISCONNECTED") + " " + name);
        gs_AddInfoMessage("APPID_INFOSTR_DISCONNECTMSG");
        gs_UpdateMainCaption();
        gs_CustomizeDeviceStateOptions();
        device->DeviceDisconnected();
    } catch (const GdxError& e) {
        std::int32_t number = e.Number();
        // A protocol mode status says more about the cause than the error it led to, so it
        // replaces the number and is then spent.
        if (Ctx().gl_ProtocolModeStatus != 0) {
            number = Ctx().gl_ProtocolModeStatus;
            Ctx().gl_ProtocolModeStatus = 0;
        }
        std::string description = AppText("APPID_ERRSTR_DISCONNECT_DEVICE_FAILED");
        gs_ReportError(number, description, kGlobal, "s_DisconnectDevice", false);
    }
    return true;
}

}  // namespace gdx
