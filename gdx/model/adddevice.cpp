/*
 * Adds devices to the user's list and takes them out again, keeping the list, the device tree and
 * the active index in step. Adding creates the device object, appends it, makes it active and then
 * connects it if asked; when its description cannot be loaded, the new entry is removed again.
 * Removing goes the other way: close pages, release the description, disconnect, then drop the
 * entry. Failures travel as GdxError inside a procedure and end in gs_ReportError, with
 * gl_LastError carrying the number out of fo_AddDevice.
 */
#include "gdx/core/busy.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/model/activate.h"
#include "gdx/model/connect.h"
#include "gdx/model/lookup.h"
#include "platform/forms/vb.h"
#include "platform/win/paths.h"

namespace gdx {

namespace {

using model_detail::B;
using model_detail::Check;

const char* const kGlobal = "bas_GlobalProcedures";

}  // namespace

// The entry joins m_devices only after Configure has passed, so a failure on the way leaves the
// list as it was and returns null with the error's number in gl_LastError.
std::shared_ptr<cls_VIDevice> cls_User::fo_AddDevice(DeviceIdentity& identity, std::string& name) {
    try {
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(REGDB_E_CLASSNOTREG), "");
        hv::ComPtr<IDevice> sm;
        Check(app->AddDevice2(B(identity.DeviceType).Get(), B(name).Get(),
                              B(identity.Version).Get(), sm.Put()));
        // A call that reports success without delivering an object is treated as a failure too.
        if (!sm) throw GdxError(std::int32_t(E_POINTER), "");
        Check(sm->put_Protocol(B(identity.Protocol).Get()));
        Check(sm->put_UnitID(identity.UnitID));
        Check(sm->put_Type(B(identity.DeviceType).Get()));
        Check(sm->put_Address(B(std::to_string(identity.Address)).Get()));
        Check(sm->put_Version(B(identity.Version).Get()));
        auto device = std::make_shared<cls_VIDevice>();
        device->SetSMDevice(sm.Get());
        device->LockState = false;
        device->SetConfigFileName(name + ".cfg");
        // The identifier is read back from the device object, so the entry holds what that object
        // reports and not simply what was put.
        LONG unit = 0;
        Check(sm->get_UnitID(&unit));
        device->SetDeviceUnitID(unit);
        device->SetDeviceType(identity.DeviceType);
        device->SetDeviceVersion(identity.Version);
        device->SetProtocol(identity.Protocol);
        device->SetDeviceAddress(identity.Address);
        device->SetLogicalDeviceName(name);
        const std::string folder = Ctx().o_AppSettings ? Ctx().o_AppSettings->ConfigFilePath() : "";
        device->SetCfgFileFullPath(hv::JoinPath(folder, name + ".cfg"));
        Check(sm->Configure());
        const std::string type = hv::forms::LCase(identity.DeviceType);
        if (type == "klt" || type == "vrn") device->SetAOut2Available(false);
        device->SetDeviceState(false);
        device->SensorBusConnection = identity.SensorBusConnection;
        m_devices.push_back(device);
        // gs_AddNewDevice tests this number as well as the pointer, so one left by an earlier
        // failure would make a good add look failed.
        Ctx().gl_LastError = 0;
        return device;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        std::string description = e.what();
        gs_ReportError(e.Number(), description, "cls_User", "fo_AddDevice", true);
        return nullptr;
    }
}

void gs_AddNewDevice(std::int16_t& online, DeviceIdentity& identity, std::string& name) {
    try {
        cls_User& user = o_User();
        // The active device counts too: two devices never share a name or a .cfg file.
        std::int16_t index = gfi_FindDeviceByName(user, name);
        bool added = false;
        if (index <= 0) {
            const std::shared_ptr<cls_VIDevice> device = user.fo_AddDevice(identity, name);
            if (Ctx().gl_LastError != 0 || !device)
                throw GdxError(Ctx().gl_LastError ? Ctx().gl_LastError : kErrUnknown, "");
            // Indexes count from 1 and the new entry was appended, so the count is its index:
            // after three listed devices it is 4.
            index = user.DeviceCount();
            gs_AddInfoMessage(online != 0
                                  ? AppText("APPID_INFOSTR_NEW_ONLINE_DEV_ADDED") + " " + name
                                  : AppText("APPID_INFOSTR_OFFLINE_DEV_ADDED") + name);
            gs_RefreshDeviceTree(
                2, name + " [ " + device->DeviceTypeName() + "  " + device->DeviceVersion() + " ]",
                device->DeviceType(), device->DeviceState(), index);
            added = true;
        }
        // A name already listed skips the adding, and the existing entry is activated without
        // taking over the passed identity.
        gs_SetAsActiveDevice(index, name);
        if (Ctx().gb_ActivationFailed) {
            // Only an entry added by this call is taken back; one listed before stays. Being the
            // last entry, its removal shifts no other index. The logical name is read first
            // because the tree needs it after the removal.
            if (added) {
                const std::shared_ptr<cls_VIDevice> device = user.fo_GetDeviceFromList(index);
                const std::string logical = device ? device->LogicalDeviceName() : name;
                user.fl_RemoveDevice(index);
                gs_RefreshDeviceTree(1, logical);
            }
            return;
        }
        // The active index differs when the user declined to close the previous device's pages;
        // the new device then stays listed but is not connected. Only an online value of 1
        // connects, though any nonzero value selects the online message.
        if (user.ActiveDevice() == index && online == 1) {
            std::string connectName = name;
            s_ConnectToDevice(index, connectName);
        }
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kGlobal, "gs_AddNewDevice", false);
    }
}

void s_RemoveDevice(std::int16_t& index, std::string& name) {
    const BusyScope busy(bsRemove);
    try {
        cls_User& user = o_User();
        const std::shared_ptr<cls_VIDevice> device = user.fo_GetDeviceFromList(index);
        if (!device) throw GdxError(Ctx().gl_LastError, "Subscript out of range");
        const std::int16_t active = user.ActiveDevice();
        if (index == active) {
            if (!gfb_ClosePagesAfterAsking(*device, "APPID_GLBAS_SETACTDEV_CONF_MSGTEXT",
                                           "APPID_GLBAS_SETACTDEV_CONF_MSGHEAD"))
                return;
            gs_ReleaseActiveDescription(*device);
        }
        if (device->DeviceState()) {
            std::string logical = device->LogicalDeviceName();
            // Kept connected (its register log runs on): it stays in the list with its file.
            if (!s_DisconnectDevice(index, logical)) return;
        }
        // Done while the entry is still listed, so that name, type, state and index all belong to
        // the device being removed.
        gs_RefreshDeviceTree(1, device->LogicalDeviceName(), device->DeviceType(),
                             device->DeviceState(), index);
        if (const std::int32_t r = user.fl_RemoveDevice(index)) throw GdxError(r, "");
        // Entries behind the removed one move up by one. With device 4 active, removing 2 makes
        // the active index 3, removing 5 leaves it at 4, and removing 4 itself leaves no active
        // device.
        if (index == active) {
            user.SetActiveDevice(0);
            o_ActiveDevice() = nullptr;
        } else if (index < active) {
            user.SetActiveDevice(std::int16_t(active - 1));
        }
        gs_AddInfoMessage(AppText("APPID_INFOSTR_DEV_REMOVED") + " " + name);
        RefreshDeviceDisplay1();
    } catch (const GdxError& e) {
        std::string description = AppText("APPID_ERRSTR_REMOVE_DEVICE_FAILED");
        gs_ReportError(e.Number(), description, kGlobal, "s_RemoveDevice", false);
    }
}

// Gives an empty string when there is no application object or the lookup fails, so callers get no
// error from here.
std::string gfc_GetErrorString(std::string& protocol, std::int32_t& number) {
    IApplication* app = o_User().SMApp();
    if (!app) return {};
    hv::Bstr text;
    if (FAILED(app->GetErrorString(B(protocol).Get(), number, text.Put()))) return {};
    return text.ToString();
}

}  // namespace gdx
