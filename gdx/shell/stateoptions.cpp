/*
 * Derives menu enablement from a snapshot of one device's state, as pairs of a menu item name and
 * a flag. Both functions take that state through their arguments and return a table for the caller
 * to apply. Type checks go through gfb_IsSupported with comma-separated lists.
 */
#include "gdx/shell/stateoptions.h"

#include "gdx/core/textchecks.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {
// PRN is not in this list; entries that admit it name it in a list of their own.
constexpr const char* kFour = "YSL,BSK,KLT,VRN";
}  // namespace

// Mnu_OpenSpectra is enabled without a device, but a present one must pass the type check.
// Mnu_General adds PRN only while online.
EnabledTable DeviceStateOptions(const DeviceStateInputs& in) {
    // Not complements: with no device both on and off are false, so connect and disconnect are
    // both disabled.
    const bool on = in.present && in.online;
    const bool off = in.present && !in.online;
    auto in_ = [&](const char* list) { return in.present && gfb_IsSupported(list, in.type); };
    const std::string type = hv::forms::LCase(in.type), protocol = hv::forms::LCase(in.protocol);
    // Over "ff" only BSK and YSL keep the output entry: KLT with "FF" gives false, KLT with
    // "modbus" is left to the type list.
    const bool output =
        in.present && !(protocol == "ff" && type != "bsk" && type != "ysl") && in_(kFour);
    const bool service = on && in.serviceMode;
    return {
        {"Mnu_ConnectDevice", off},
        {"Mnu_DisconnectDevice", on},
        {"Mnu_RemoveDevice", in.present},
        {"Mnu_CurrentDevice", true},
        {"Mnu_UploadConfig", on},
        {"Mnu_BackupConfig", on},
        {"Mnu_ArchiveDevice", on && in_(kFour)},
        {"Mnu_RenameDevice", in.present},
        {"Mnu_DeviceProperties", in_(kFour)},
        {"Mnu_ConfigureDevice", off},
        {"Mnu_SensorBus", true},
        {"Mnu_Settings", true},
        {"Mnu_General", on ? in_("YSL,BSK,KLT,VRN,PRN") : in_(kFour)},
        {"Mnu_Tank", in_(kFour)},
        {"Mnu_Output", output},
        {"Mnu_Calibration", on && in_(kFour)},
        {"Mnu_Advanced", in_(kFour)},
        {"Mnu_ConfigWizard", in_(kFour)},
        {"Mnu_GuidedSetup", on && in_(kFour)},
        {"Mnu_Tools", true},
        {"Mnu_TankDisplay", on && in_(kFour)},
        {"Mnu_VerifyLevel", on && in_("KLT,VRN")},
        {"Mnu_Diagnostics", on},
        {"Mnu_LockDevice", on && in.capLock},
        {"Mnu_LockFactoryArea", on && in_("KLT,VRN,PRN")},
        {"Mnu_RestartDevice", on && in.capRestart},
        {"Mnu_SurfaceSearch", on && in.capSurface},
        {"Mnu_FactorySettings", on && in.capFactory},
        {"Mnu_OpenSpectra", !in.present || in_(kFour)},
        {"Mnu_LogDeviceRegisters", on},
        {"Mnu_SimulationMode", on && in_("KLT,VRN")},
        {"Mnu_ConfigReport", true},
        {"Mnu_Service", true},
        {"Mnu_ViewInputRegisters", service},
        {"Mnu_ViewHoldingRegisters", service},
        {"Mnu_GenericCommand", service},
        {"Mnu_ExpertSetup", service && in_("VRN")},
        {"Mnu_UploadCRYFile",
         service && in_("YSL,BSK,PRN") && protocol == "modbus" && in.capUpload},
        {"Mnu_ChangePassword", true},
        {"Mnu_ExitServiceMode", true},
    };
}

// The set of names varies: no device gives an empty table, and an offline one has no Mnu_Archive
// entry at all, rather than a false one.
EnabledTable ExplorerStateOptions(const DeviceStateInputs& in, bool mainProperties) {
    if (!in.present) return {};
    if (!in.online)
        return {{"Mnu_BackupConfig", false},
                {"Mnu_UploadConfig", false},
                {"Mnu_DeviceProperties", mainProperties}};
    return {{"Mnu_BackupConfig", true},
            {"Mnu_UploadConfig", true},
            {"Mnu_Archive", gfb_IsSupported(kFour, in.type)}};
}

}  // namespace gdx
