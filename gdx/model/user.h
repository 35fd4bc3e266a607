// The session of gdx: linkhub's Application, the list of configured devices (positions 1 to
// DeviceCount) and the position of the active device. UI thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdx/model/videvice.h"
#include "linkhub/linkhub_interfaces.h"
#include "platform/com/comptr.h"

// Hidden like the com object base that the sinks derive from.
#pragma GCC visibility push(hidden)

namespace gdx {

// What identifying a device yields, and what a new device is made from.
struct DeviceIdentity {
    bool Found = false;
    std::int32_t UnitID = 0;
    std::string DeviceType;
    std::int16_t Address = 0;  // -1 for a device found by its tag
    std::string Protocol;
    bool SensorBusConnection = false;
    std::string Version;
    std::string Tag;
    std::int32_t Status = 0;  // the server's status of the identification, 0 when it answered
};

class cls_User : public QObject {
    Q_OBJECT
public:
    cls_User();
    ~cls_User() override;

    void s_WizardComplete() { emit WizardComplete(); }
    void s_ConfigureThreshHolds() { emit ConfigureThreshHolds(); }
    void s_RestartSucceed() { emit RestartSucceed(); }
    void s_DeviceDisplayOpen() { emit DeviceDisplayOpen(); }
    void s_BackupComplete() { emit BackupComplete(); }
    void s_SpecificConfig() { emit SpecificConfig(); }
    void s_ChangeMaxDCWizardComplete() { emit ChangeMaxDCWizardComplete(); }
    void s_ArchiveComplete() { emit ArchiveComplete(); }
    void s_ModbusSetupComplete() { emit ModbusSetupComplete(); }
    void s_VerifyLevelComplete() { emit VerifyLevelComplete(); }

    // linkhub's Application, created on first use (null when it cannot be created).
    IApplication* SMApp();
    // The same when it is already made; never starts it.
    IApplication* SMAppIfMade() const { return m_app.Get(); }
    // Whether linkhub's Application can be reached.
    bool fb_ClientAvailable() { return SMApp() != nullptr; }
    // Ends linkhub's servers at program end (nothing without the Application).
    void s_TerminateClient();

    std::int32_t fl_InitializeServerManager();
    std::int32_t fl_LoadDevices();
    // The configuration files the last load left out, their address being no number.
    const std::vector<std::string>& UnreadableConfigFiles() const { return m_unreadable; }
    // Why the last fl_InitializeServerManager could not start a server, in the words of the
    // start's own log line; empty when it started them or gave no such words.
    const std::string& ServerStartFailure() const { return m_serverStartFailure; }
    // The device at a position (1 to DeviceCount), or null with gl_LastError set.
    std::shared_ptr<cls_VIDevice> fo_GetDeviceFromList(std::int16_t i_Index);
    void fl_SetActiveDevice(std::int16_t i_ActiveDevice) { m_activeDevice = i_ActiveDevice; }
    std::int32_t fl_RemoveDevice(std::int16_t i_Index);
    // ---- adding a device ----
    // Creates the device at the client under the name, configured from the identity (off
    // line), and appends it to the list; null with gl_LastError set on a failure.
    std::shared_ptr<cls_VIDevice> fo_AddDevice(DeviceIdentity& identity, std::string& name);
    std::int32_t fl_RemoveAllDevices();
    std::int32_t fl_DisableOPCServer(const std::string&) { return 0; }

    const std::string& AppPath() const { return m_appPath; }
    void SetAppPath(const std::string& path) { m_appPath = path; }
    std::int16_t ActiveDevice() const { return m_activeDevice; }
    void SetActiveDevice(std::int16_t i) { m_activeDevice = i; }
    std::int16_t DeviceCount() const { return std::int16_t(m_devices.size()); }
    // The list's active device, null while none is active; gl_LastError is left alone.
    std::shared_ptr<cls_VIDevice> ActiveDeviceEntry() const {
        return m_activeDevice >= 1 && m_activeDevice <= DeviceCount()
                   ? m_devices[std::size_t(m_activeDevice - 1)]
                   : nullptr;
    }

    // ---- identification, search and burst mode ----
    // Each waits for the device's answer at most kDeviceAnswerTimeout (then gl_LastError or
    // the result is kErrCommunicationFailure) and ends at once when the program ends (E_ABORT).
    // Identifies the device at the address ("<address>.YSL"); connection kind 1 only. Found
    // false with gl_LastError 0 when the device answers with a failure.
    DeviceIdentity ft_IdentifyDevice(const std::string& protocol, std::int32_t connectionKind,
                                     std::int16_t address);
    // Identifies a device about to be connected: by gc_SearchTag when one is set (Address -1),
    // else by address; "ff" sends the fieldbus node address negative.
    DeviceIdentity ft_IdentifyDeviceForConnect(const std::string& protocol, std::int16_t address,
                                               std::int32_t fieldbusAddress,
                                               const std::string& deviceType);
    // Identifies the HART device bearing the tag (Address -1).
    DeviceIdentity ft_IdentifyDeviceByTag(const std::string& tag);
    // Every device of the protocol's channel with its tag: the completion status or the error
    // number; identities is left as it was when none is found.
    std::int32_t fl_GetDeviceList(const std::string& protocol, std::int32_t& count,
                                  std::vector<DeviceIdentity>& identities);
    // Switches HART burst mode of the device: the completion status or the error number.
    std::int32_t fl_SetBurstMode(const std::string& c_DeviceID, bool b_BurstMode);
    // True when a device in burst mode is on the HART line.
    bool fb_CheckBurstMode(std::string& c_DeviceIDin, std::int32_t& l_HartIdin,
                           std::int32_t& l_ManufacturerIDin, std::int32_t& l_UnitIDin);
    // ---- the communication log and the configuration report's queries ----
    // Starts (b_Option true) or stops the servers' communication log of a protocol; its
    // lines go to the communication log window (the shell's WriteCommLog).
    std::int32_t fl_LogCommunication(const std::string& c_Protocol, bool b_Option);
    std::int32_t fl_GetDeviceInformation(const std::string& c_BackUpCfgReport,
                                         std::vector<std::string>& saInfoNames,
                                         std::vector<std::string>& saInfoValues);
    std::int32_t fl_CompareBackupnIni(const std::string& c_BackUpCfgReport,
                                      std::vector<std::string>& saPreFixes,
                                      std::vector<std::string>& saRegisterNames,
                                      std::vector<std::string>& saRegisterValues,
                                      std::vector<std::string>& saRegisterDataType,
                                      std::vector<std::string>& saRegisterUnit);
    // 0, or the error number.
    std::int32_t fl_LoadFilesForConfigRpt(const std::string& c_BakFilePath);
    // Releases the backup the report loaded (nothing without the linkhub application).
    void s_UnLoadFileForConfigRpt();
    // A channel property of the protocol's server; false when linkhub gives none.
    bool fb_GetChannelProperty(const std::string& protocol, const std::string& property,
                               hv::Variant& value);
    // The same with linkhub's result (E_POINTER without the linkhub application).
    HRESULT fl_GetChannelProperty(const std::string& protocol, const std::string& property,
                                  hv::Variant& value);
    // Sends the message to the device (id "<address>.<type>") and waits for the completion
    // within kDeviceAnswerTimeout; its arguments come back. A refused call throws GdxError
    // (REGDB_E_CLASSNOTREG without the linkhub application).
    std::vector<hv::Variant> fva_WriteMessage(const std::string& message,
                                              const std::string& deviceId,
                                              const std::string& protocol);
    // Sets one; linkhub's result (E_POINTER without the linkhub application).
    HRESULT fl_SetChannelProperty(const std::string& protocol, const std::string& property,
                                  const hv::Variant& value);
    // b_RegType 1 input, else holding.
    std::int32_t fl_GetEnumEntriesCfgRpt(std::int32_t b_RegType, const std::string& c_ItemTag,
                                         std::vector<std::string>& ca_EnumTags,
                                         std::vector<std::string>& ca_EnumValues);
    std::int32_t fl_GetBitFieldEntriesCfgRpt(std::int32_t b_RegType, const std::string& c_DeviceTag,
                                             std::vector<std::string>& ca_BitFieldEntries,
                                             std::vector<std::string>& ca_BitFieldValues);
    // l_RegType in linkhub's numbering (non-zero holding); a failure throws GdxError.
    std::vector<std::string> fc_GetDefaultValuesCfgRpt(std::int32_t l_RegType,
                                                       const std::string& c_ItemTag);
    bool fb_CheckBit(std::int32_t l_Value, std::int16_t i_Index);

    // ---- fieldbus node address ----
    // Moves a fieldbus device to another node address and waits for the answer (within
    // kDeviceAnswerTimeout); l_NewAddress then holds the address reported. 0 or the error
    // number (-1 for a protocol other than "ff" or an address outside -1, 17 to 255).
    std::int32_t fl_ChangeDeviceAddressFF(const std::string& c_Protocol, std::string c_DeviceID,
                                          std::int32_t& l_NewAddress);

    // ---- device files of the backup, upload and archive commands ----
    // One key of a ".cfg" or ".bak" file's [INFO] section: 0 or the client's error
    // (0x80040802 when it cannot be read).
    std::int32_t fl_GetDevicePropertyFromCfg(const std::string& c_File,
                                             const std::string& c_Property, std::string& c_Value);
    // Packs every file of the folder into a new ZIP file; c_SmallFiles: the names of the files
    // of 4095 bytes or less, run together. 0 or the error (0x80040509: not created).
    std::int32_t fl_AddFilesToZip(const std::string& c_ZipFile, const std::string& c_Folder,
                                  std::string& c_SmallFiles);

signals:
    void WizardComplete();
    void ConfigureThreshHolds();
    void RestartSucceed();
    void DeviceDisplayOpen();
    void BackupComplete();
    void SpecificConfig();
    void ChangeMaxDCWizardComplete();
    void ArchiveComplete();
    void ModbusSetupComplete();
    void VerifyLevelComplete();

private:
    hv::ComPtr<IApplication> m_app;
    std::vector<std::shared_ptr<cls_VIDevice>> m_devices;
    std::vector<std::string> m_unreadable;
    std::string m_serverStartFailure;
    std::int16_t m_activeDevice = 0;
    std::string m_appPath;
    // The last identification's answer, shared by all identifications.
    DeviceIdentity m_identity;
    DeviceIdentity Identify(const std::string& protocol, const std::string& id,
                            const std::string& tag, DISPID completion);
    std::unique_ptr<KvrOperation> m_commLogOp;  // st_CommLogKVRCallBack
};

// The program's session, made on first use and kept in the context, and the device the
// user works on.
cls_User& o_User();
std::shared_ptr<cls_VIDevice>& o_ActiveDevice();
// Makes the given session the program's (tests and the main window's start-up).
void SetSession(std::unique_ptr<cls_User> user);

// Makes the session's active device o_ActiveDevice and fills the context's register-name
// prefixes from it: kind 0 the input, kind 1 the holding registers.
void gs_GetRegisterPrefixes();

}  // namespace gdx

#pragma GCC visibility pop
