/*
 * Decides whether a device can be used as found or offers a feature, closes its windows, and hands
 * the role of active device from one list entry to another. A switch runs in a fixed order: ask
 * and close the old pages, release the old description and text files, select the new index, load
 * its description, then refresh caption and tree. Switching and matching both tell a failed load
 * through the shared flag gb_ActivationFailed, cleared at their start, since a plain return or a
 * false result can also mean that the user declined.
 */
#include "gdx/model/activate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <functional>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/model/versions.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

using model_detail::Check;

const char* const kObject = "bas_GlobalProcedures";

// A list without a comma is one entry; entries keep their blanks.
std::vector<std::string> Split(const std::string& list) {
    // Holds at least one entry on return: an empty list gives one empty string, and "2E1,,2A0"
    // gives three with an empty middle one, so positions stay in step with a parallel list.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        // For the last entry comma is npos, and the count is then so large that substr clips it to
        // the rest of the string.
        out.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

bool Blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// 0 when the description loaded, possibly after the user let it be created; else the error.
std::int32_t LoadDescription(cls_VIDevice& device) {
    std::int32_t r = device.fl_LoadIniFile();
    if (r == 0) return 0;
    // 0 keeps the first load's error, 1 leads to a second load whose result stands, and another
    // value is itself returned as the error.
    const std::int32_t asked = gfl_AskToCreateIniFile(device);
    if (asked == 0) return r;
    if (asked != 1) return asked;
    return device.fl_LoadIniFile();
}

void DescriptionFailed(std::int32_t number, const char* procedure) {
    Ctx().gb_ActivationFailed = true;
    std::string description = AppText("APPID_GLBLS_LOADINIFAILED_ERRMSG");
    gs_ReportError(number, description, kObject, procedure, true);
    gfl_ShellMsgBox(gfc_ErrorBoxText(AppText("APPID_GLBLS_LOADINIFAILED_ERRMSG"), number,
                                     gfc_GetErrorText(number), CurrentErrorContext()),
                    16, AppText("APPID_GLBLS_LOADINIFAILED_ERRHEAD"));
}

std::string Line(const char* key, const std::string& value) {
    return AppText(key) + "  " + value;
}

// The shared course of both matching procedures.
bool Match(cls_VIDevice& device, const DeviceIdentity& identity, bool offline,
           const char* procedure) {
    try {
        Ctx().gb_ActivationFailed = false;
        // Cleared to -1 so that an answer given for an earlier device cannot be read as this one's
        // when no comparison is shown.
        Ctx().DeviceCompareAnswer = -1;
        // Filled in pairs: the same row of both lists describes the same parameter.
        std::vector<std::string> stored, found;
        const bool versionDiffers =
            hv::forms::LCase(device.DeviceVersion()) != hv::forms::LCase(identity.Version);
        if (versionDiffers) {
            stored.push_back(Line("APPID_COMMON_DEVICEVERISION", device.DeviceVersion()));
            found.push_back(Line("APPID_COMMON_DEVICEVERISION", identity.Version));
        }
        if (hv::forms::LCase(device.Protocol()) != hv::forms::LCase(identity.Protocol)) {
            stored.push_back(Line("APPID_GLBLS_COMPDEVPARAM_PROTOCOL", device.Protocol()));
            found.push_back(Line("APPID_GLBLS_COMPDEVPARAM_PROTOCOL", identity.Protocol));
        }
        // A found address of -1 takes no part in the comparison. A listed 3 against a found 5 adds
        // a row to both lists; against -1 it adds none.
        if (!offline && identity.Address != -1 && device.DeviceAddress() != identity.Address) {
            stored.push_back(
                Line("APPID_COMMON_DEVICEADDRESS", std::to_string(device.DeviceAddress())));
            found.push_back(Line("APPID_COMMON_DEVICEADDRESS", std::to_string(identity.Address)));
        }
        // On line, no difference ends the matching here with nothing written to the device. Off
        // line it goes on to set the values and configure the device even when both lists are
        // empty.
        if (stored.empty() && !offline) return true;
        if (!stored.empty()) {
            Ctx().DeviceCompareAnswer = gfi_ShowDeviceCompare(stored, found);
            if (Ctx().DeviceCompareAnswer != 6) return false;
            IDevice* sm = device.SMDevice();
            if (!sm) throw GdxError(91, "Object variable or With block variable not set");
            // The old description is unloaded before the version is set, and the version is set
            // before LoadDescription, so that the load runs with the found version in place.
            Check(sm->UnLoadIniFile());
            // The client's device takes the version with it. Loading the configured devices
            // again would add a second client device for every configuration file.
            if (!offline && versionDiffers) device.SetDeviceVersion(identity.Version);
            if (const std::int32_t r = LoadDescription(device)) {
                DescriptionFailed(r, procedure);
                return false;
            }
        }
        device.SetDeviceAddress(identity.Address);
        device.SetDeviceVersion(identity.Version);
        device.SetProtocol(identity.Protocol);
        // The unit identifier is not among the compared values, and on line the device keeps the
        // one it has.
        if (offline) device.SetDeviceUnitID(identity.UnitID);
        if (!device.SMDevice())
            throw GdxError(91, "Object variable or With block variable not set");
        Check(device.SMDevice()->Configure());
        gs_LoadDeviceTree();
        return true;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kObject, procedure, false);
        return false;
    }
}

}  // namespace

bool gfb_CheckIfSupported(const FeatureSupport& support, const cls_VIDevice* device) {
    try {
        if (!device) throw GdxError(91, "Object variable or With block variable not set");
        const std::vector<std::string> types = Split(support.TypeList),
                                       mins = Split(support.MinVersionList),
                                       maxs = Split(support.MaxVersionList);
        // With a blank type list the position stays 0, so the first entries of the version lists
        // bound every type.
        size_t at = 0;
        if (!Blank(support.TypeList)) {
            // The list's size stands for "not found" and lets the loop stop at the first hit. With
            // types "VRN,KLT" and minimums "2E1,2A0", a KLT gets position 1 and is held against
            // 2A0.
            at = types.size();
            for (size_t k = 0; k < types.size() && at == types.size(); ++k)
                if (types[k] == device->DeviceType()) at = k;
            if (at == types.size()) return false;
        }
        // An empty entry at the position means no bound, but a list that is not blank and too
        // short for the position makes the feature unsupported. The size is tested first to keep
        // the index in range.
        const bool lowest =
            Blank(support.MinVersionList) ||
            (at < mins.size() &&
             (mins[at].empty() || gfl_VersionComp(device->DeviceVersion(), mins[at]) >= 0));
        const bool highest =
            Blank(support.MaxVersionList) ||
            (at < maxs.size() &&
             (maxs[at].empty() || gfl_VersionComp(maxs[at], device->DeviceVersion()) >= 0));
        return lowest && highest;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kObject, "gfb_CheckIfSupported", false);
        return false;
    }
}

// A blank type list is no wildcard here, unlike in gfb_CheckIfSupported: its single entry would
// have to equal the device type.
void gs_CheckMultiControlSupport(const std::string& typeList, const std::string& minList,
                                 const std::string& maxList, const cls_VIDevice& device,
                                 bool& typeNotSupported, bool& versionNotSupported) {
    const std::vector<std::string> types = Split(typeList);
    size_t at = types.size();
    // Split returns at least one entry, so the loop sets typeNotSupported whatever value the
    // caller passed in.
    for (size_t k = 0; k < types.size(); ++k) {
        if (types[k] == device.DeviceType()) {
            typeNotSupported = false;
            at = k;
            break;
        }
        typeNotSupported = true;
    }
    if (typeNotSupported) {
        versionNotSupported = true;
        return;
    }
    const std::vector<std::string> mins = Split(minList), maxs = Split(maxList);
    // When this throws, typeNotSupported is already false and versionNotSupported still holds the
    // caller's value.
    if (at >= mins.size() || at >= maxs.size()) throw GdxError(9, "Subscript out of range");
    const std::int32_t lowest = gfl_VersionComp(device.DeviceVersion(), mins[at]);
    const std::int32_t highest = gfl_VersionComp(maxs[at], device.DeviceVersion());
    versionNotSupported = lowest < 0 || (highest < 0 && !maxs[at].empty());
}

// Null, another protocol or another type gives false. Protocol and type are compared in upper
// case, so "vrn" counts here, though gfb_CheckIfSupported wants the exact spelling. Each type has
// its own lowest version.
bool gfv_IsHart7Supported(const cls_VIDevice* device) {
    if (!device || hv::forms::UCase(device->Protocol()) != "HART") return false;
    const std::string type = hv::forms::UCase(device->DeviceType());
    if (type == "VRN") return gfl_VersionComp(device->DeviceVersion(), "2E1") >= 0;
    if (type == "KLT") return gfl_VersionComp(device->DeviceVersion(), "2A0") >= 0;
    return false;
}

bool gb_FindMatch(cls_VIDevice& device, const DeviceIdentity& identity, const std::string&) {
    return Match(device, identity, false, "gb_FindMatch");
}

bool gb_FindMatchForOffline(cls_VIDevice& device, const DeviceIdentity& identity,
                            const std::string&) {
    return Match(device, identity, true, "gb_FindMatchForOffline");
}

namespace {

// A closed window leaves its count only when it is deleted, which the event loop does later:
// the count is read once those deletions ran, within a bound.
bool GoneInTime(const std::function<bool()>& gone) {
    if (!QCoreApplication::instance()) return gone();
    const QDeadlineTimer bound(5000);
    for (;;) {
        // processEvents does not deliver deferred deletions posted at the current loop level, so
        // without this call the count might not fall while waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Tested ahead of the deadline, so a deletion that finished in the last pass still counts.
        if (gone()) return true;
        if (bound.hasExpired()) return false;
        // Each pass runs pending events for at most 20 ms. User input is held back for later, so a
        // click cannot open another window while the old ones are closing.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
}

}  // namespace

bool gfb_CloseDevicePages(cls_VIDevice& device, const char* titleKey, std::int16_t formsLeft) {
    cls_AppSettings& settings = *Ctx().o_AppSettings;
    device.s_CloseFormsEvent();
    bool closed = GoneInTime([&] { return settings.FormCount() <= formsLeft; });
    // The second stage starts only when the first succeeded. formsLeft applies to FormCount alone;
    // the device forms have to come down to 0.
    if (closed) {
        device.s_CloseDeviceForms();
        closed = GoneInTime([&] { return settings.DeviceFormCount() <= 0; });
    }
    if (!closed)
        gfl_ShellMsgBox(AppText("APPID_GLBAS_PAGESSTAYOPEN_MSGTEXT"), 48, AppText(titleKey));
    return closed;
}

bool gfb_ClosePagesAfterAsking(cls_VIDevice& device, const char* textKey, const char* titleKey) {
    cls_AppSettings& settings = *Ctx().o_AppSettings;
    if (settings.FormCount() <= 0 && settings.DeviceFormCount() <= 0) return true;
    if (gfl_ShellMsgBox(AppText(textKey), 292, AppText(titleKey)) != 6) return false;
    return gfb_CloseDevicePages(device, titleKey);
}

void gs_ReleaseActiveDescription(cls_VIDevice& device) {
    if (Ctx().Shell.RemoveLiveValGrp) Ctx().Shell.RemoveLiveValGrp();
    if (device.SMDevice()) Check(device.SMDevice()->UnLoadIniFile());
    cls_Language::s_CloseDeviceCSRFile(
        {device.DevCSRRegFileHandle, device.DevCSREntriesFileHandle});
    // Zeroed so that the numbers of closed files are not used again.
    device.DevCSRRegFileHandle = device.DevCSREntriesFileHandle = 0;
}

void gs_SetAsActiveDevice(std::int16_t index, const std::string& deviceName) {
    const char* const procedure = "gs_SetAsActiveDevice";
    Ctx().gb_ActivationFailed = false;
    cls_User& user = o_User();
    const std::int16_t previous = user.ActiveDevice();
    if (index == previous) return;
    try {
        const auto openTexts = [](cls_VIDevice& d) {
            if (!Ctx().o_Language) return;
            const DeviceTextFiles f = Ctx().o_Language->s_OpenDeviceCSRFile(d.DeviceType());
            d.DevCSRRegFileHandle = f.Register;
            d.DevCSREntriesFileHandle = f.Entries;
        };
        if (previous >= 1) {
            const std::shared_ptr<cls_VIDevice> old = user.fo_GetDeviceFromList(previous);
            if (!old) throw GdxError(Ctx().gl_LastError, "Subscript out of range");
            // A refusal returns with gb_ActivationFailed false and the active index unchanged, so
            // gs_AddNewDevice has to compare the index afterwards.
            if (!gfb_ClosePagesAfterAsking(*old, "APPID_GLBAS_SETACTDEV_CONF_MSGTEXT",
                                           "APPID_GLBAS_SETACTDEV_CONF_MSGHEAD"))
                return;
            gs_ReleaseActiveDescription(*old);
        }
        const std::shared_ptr<cls_VIDevice> device = user.fo_GetDeviceFromList(index);
        if (!device) throw GdxError(Ctx().gl_LastError, "Subscript out of range");
        // The index moves before the load, while o_ActiveDevice() is replaced only after it
        // succeeds; the failure branch below therefore has to set the index back.
        user.fl_SetActiveDevice(index);
        if (const std::int32_t r = LoadDescription(*device)) {
            DescriptionFailed(r, procedure);
            if (previous < 1) {
                user.SetActiveDevice(0);
                o_ActiveDevice() = nullptr;
            } else {
                user.fl_SetActiveDevice(previous);
                const std::shared_ptr<cls_VIDevice> back = user.fo_GetDeviceFromList(previous);
                o_ActiveDevice() = back;
                // Releasing the previous device unloaded its description and zeroed its file
                // handles, so both are taken up again.
                if (back && back->SMDevice()) back->SMDevice()->LoadIniFile();
                if (back) openTexts(*back);
            }
            gs_UpdateMainCaption();
            gs_CustomizeDeviceStateOptions();
            return;
        }
        o_ActiveDevice() = device;
        openTexts(*device);
        gs_AddInfoMessage(AppText("APPID_INFOSTR_ACTIVE_DEV_CHG_TO") + " " + deviceName);
        if (!device->DeviceState()) device->s_GetDeviceOptions();
        gs_UpdateMainCaption();
        gs_MarkActiveDeviceNode(index);
        gs_CustomizeDeviceStateOptions();
        gs_RefreshDeviceTree(7, device->LogicalDeviceName(), device->DeviceType(),
                             device->DeviceState(), user.ActiveDevice());
        if (Ctx().Shell.PresentingLiveValues) Ctx().Shell.PresentingLiveValues();
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kObject, procedure, true);
        throw;
    }
}

}  // namespace gdx
