// gdx's model of one configured device: the linkhub device it wraps, a cached copy of its
// identity, its state and options, its read groups with their data changes, and the one-shot
// reads and writes of its registers. UI thread only; linkhub's data changes are queued to it.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdx/model/sink.h"
#include "linkhub/linkhub_interfaces.h"
#include "platform/com/comptr.h"

// Hidden like the com object base that the sinks derive from.
#pragma GCC visibility push(hidden)

namespace gdx {

// Client handle of the one-shot read group "DeviceConfigParams2".
inline constexpr LONG kOneShotGroupHandle = 777;
// "Failed to read parameter value."
inline constexpr std::int32_t kErrFailedToReadParameter = -116;
// The INI document library's parse error of a configuration file.
inline constexpr std::int32_t kErrCfgParse = std::int32_t(0x80040103);
// The value marker of a tag that the device description does not define.
inline constexpr SHORT kTagNotDefined = -999;

// The one-shot read's result of one data change: values by position, "CFAIL" for bad quality.
struct OneShotBuffer {
    std::vector<hv::Variant> values;
    // -1 nothing stored yet, 1 all values good, -5 at least one bad value.
    std::int32_t status = -1;
    bool arrived = false;
};

// A register's limits and unit from its description (-999 where it gives none).
struct RegisterDefaults {
    std::int32_t unit = -999;
    double minimum = 0;
    double maximum = 0;
    double defaultValue = 0;
    // Whether the description gives a limit: a real limit of -999 is not "none".
    bool hasMinimum = false;
    bool hasMaximum = false;
};
// The named entries of an enumeration or bit field, at most 32.
struct EntryTable {
    std::int16_t count = 0;
    std::array<std::string, 32> names;
    std::array<std::int16_t, 32> values{};
};
// One entry of a "tag.entry" reference: its name as written and its value (-999 not found).
struct EntryValue {
    std::string name;
    std::int16_t value = -999;
    // Whether the entry was found: a signed enumeration may really hold -999.
    bool found = false;
};

// True when a quality, masked with 0xFC, is neither 192 nor 216.
bool gfb_IsBadQuality(std::int32_t& quality);
// Stores one data change into the buffer: position k takes value and quality k.
void StoreOneShot(const std::vector<hv::Variant>& values, const std::vector<hv::Variant>& qualities,
                  OneShotBuffer& buffer);

class cls_VIDevice : public QObject {
    Q_OBJECT
public:
    cls_VIDevice();
    ~cls_VIDevice() override;

    // ---- identity and state ----
    void SetSMDevice(IDevice* device) { m_smDevice = device; }
    IDevice* SMDevice() const { return m_smDevice.Get(); }
    bool DeviceState() const { return m_deviceState; }
    void SetDeviceState(bool b) { m_deviceState = b; }
    const std::string& LogicalDeviceName() const { return m_logicalDeviceName; }
    void SetLogicalDeviceName(const std::string& name);
    // Read from the linkhub device on every get.
    std::string ConfigFileName();
    void SetConfigFileName(const std::string& name) { m_configFileName = name; }
    const std::string& Protocol() const { return m_protocol; }
    void SetProtocol(const std::string& protocol);
    std::int16_t DeviceAddress() const { return m_deviceAddress; }
    void SetDeviceAddress(std::int16_t address);
    const std::string& DeviceVersion() const { return m_deviceVersion; }
    void SetDeviceVersion(const std::string& version);
    const std::string& DeviceType() const { return m_deviceType; }
    void SetDeviceType(const std::string& type);
    std::int32_t DeviceUnitID() const { return m_deviceUnitID; }
    void SetDeviceUnitID(std::int32_t id);
    const std::string& CfgFileFullPath() const { return m_cfgFileFullPath; }
    void SetCfgFileFullPath(const std::string& path);

    bool CFail = false;
    bool DeviceReadOnly = false;
    bool SensorBusConnection = false;
    bool LockState = false;
    bool FactoryAreaLocked = false;
    bool HWLockEnabled = false;
    std::int32_t FFMode = 1;
    std::int32_t FFResBlockMode = 1;
    bool SimulationMode = false;
    bool CheckDiagnosticsAfterConnect = true;
    std::string LogFilePathName;
    bool LogStatus = false;
    std::int32_t DevCSRRegFileHandle = 0;
    std::int32_t DevCSREntriesFileHandle = 0;

    bool CapabilityFactSettings = false;
    bool CapabilitySurfaceSearch = false;
    bool CapabilitySetAsSurface = false;
    bool CapabilityTrimNearZone = false;
    bool CapabilityHLS = false;
    bool CapabilityLockDevice = false;
    bool CapabilityRestartDevice = false;
    bool CapabilityUploadFirmware = false;

    // ---- device options, mirrored into the configuration file ----
    bool AOut1Available() const { return m_AOut1Available; }
    void SetAOut1Available(bool b);
    bool AOut2Available() const { return m_AOut2Available; }
    void SetAOut2Available(bool b);
    bool TempSensorsAvailable() const { return m_TempSensorsAvailable; }
    void SetTempSensorsAvailable(bool b);
    bool DisplayConnected() const { return m_DisplayConnected; }
    void SetDisplayConnected(bool b);
    std::int32_t DeviceModel() const { return m_deviceModel; }
    void SetDeviceModel(std::int32_t model);
    std::int32_t HartRevision() const { return m_hartRevision; }
    void SetHartRevision(std::int32_t revision);

    // Takes the linkhub device off line; DeviceState stays as it was on a failure.
    std::int32_t fl_Disconnect();
    // The device went off line: a set lock no longer holds, and the pages learn of it.
    void DeviceDisconnected();

    // Restarts the device and waits for the restart's completion; its status goes to
    // l_RestartDeviceStatus. 0 or the error number.
    std::int32_t fl_Restart();

    // ---- register definitions (kind 0 holding, 1 input) ----
    bool fb_GetDeviceTagStatus(const std::string& c_Identifier, std::int32_t i_RegisterType);
    std::string fc_GetRegisterType(const std::string& ca_RegName, std::int32_t en_RegType);
    std::int32_t fl_GetRegistersByTag(bool b_RegType, const std::string& c_StartTag,
                                      const std::string& i_RegCount,
                                      std::vector<std::string>& ca_RegNames,
                                      std::vector<std::string>& ia_RegAddresses,
                                      std::vector<std::string>& ca_RegUnits,
                                      std::vector<std::string>& ca_RegTypes);
    // ---- the register tables' number view ----
    // Up to l_RegCount registers from the start address upwards, with "Undefined" entries in
    // the gaps; 0 or the error number.
    std::int32_t fl_GetRegistersByAddressIncludingUndefined(
        bool b_RegType, std::int32_t l_StartAddress, std::int32_t l_RegCount,
        std::vector<std::string>& ca_RegNames, std::vector<std::string>& ia_Addresses,
        std::vector<std::string>& ca_RegUnits, std::vector<std::string>& ca_RegTypes);
    bool fb_CheckBit(std::int32_t l_Value, std::int16_t i_Index);
    std::int16_t fi_GetBitIndex(const std::string& c_RegName, std::int32_t i_RegType,
                                std::string& c_BitField);
    std::string fc_GetOutputSourceUnits(const std::string& SourceNo);
    RegisterDefaults ft_GetDefaultValues(const std::string& tag, std::int32_t kind);
    EntryTable ft_GetEnumEntries(const std::string& tag, std::int32_t kind);
    EntryTable ft_GetBitFieldEntries(const std::string& tag, std::int32_t kind);
    EntryValue fl_GetEntryValue(const std::string& reference, std::int32_t kind);
    EntryValue fl_GetLabelEntryValue(const std::string& reference, std::int32_t kind);

    // ---- capabilities, from the device description ----
    bool fb_GetDeviceCapabilities(const std::string& c_DevCapability);
    void s_InitialiseCapabilities();

    std::string DeviceTypeName() const;
    std::string DeviceModelName();

    // ---- event procedures and derived state ----
    void s_CloseFormsEvent() { emit CloseConfigForms(); }
    void s_CloseDeviceForms() { emit CloseDeviceForms(); }
    void s_CloseIntroDlg() { emit CloseIntroDlg(); }
    void s_StartRead() { emit StartRead(); }
    void s_SetControlReadOnly() { emit DeviceLock(DeviceReadOnly); }
    void s_CalculateDeviceReadOnly();
    void s_HartRevChanged(std::int32_t l_HartRevision);
    void s_ChangeCfgFilePath(const std::string& c_CfgFileNewName);

    std::int32_t fl_GetEnumEntries(std::int32_t b_RegType, const std::string& c_ItemTag,
                                   std::vector<std::string>& ca_EnumTags,
                                   std::vector<std::string>& ca_EnumValues);
    std::int32_t fl_GetBitFieldEntries(std::int32_t b_RegType, const std::string& c_DeviceTag,
                                       std::vector<std::string>& ca_BitFieldEntries,
                                       std::vector<std::string>& ca_BitFieldValues);

    // ---- read groups (lists indexed from 1; element 0 unused) ----
    std::int32_t fl_CreateGroup(const std::string& c_GName, std::int32_t l_TransID,
                                std::int32_t l_GroupID,
                                const std::vector<std::string>& ca_Identifiers,
                                const std::vector<std::int32_t>& ia_RegType,
                                std::int32_t lf_CancelID, std::int16_t i_MaxCount);
    std::int32_t fl_CreateGroupByAddress(const std::string& c_GName, std::int32_t l_TransID,
                                         std::int32_t l_GroupID,
                                         const std::vector<std::string>& ca_Addresses,
                                         const std::vector<std::int32_t>& ia_RegType,
                                         std::int32_t lf_CancelID, std::int16_t i_MaxCount);
    void s_DestroyGroup(const std::string& c_GName, std::int32_t l_CancelID);
    void s_EnableCallBack(const std::string& c_GName, bool b_State);
    bool fb_GetCallBackStatus(const std::string& c_GName);
    std::int32_t fl_GroupItemsReAdd(const std::string& c_GroupName, std::int32_t l_GroupTransID,
                                    const std::vector<std::string>& ca_Identifiers,
                                    const std::vector<std::int32_t>& ia_RegType,
                                    std::int16_t i_MaxCount);
    // The data-change handler of the device's sink (arrays 0-based, lCount elements).
    void st_opccallback_DataChange(const hv::Variant& pvValues, std::int32_t TransactionID,
                                   std::int32_t hGroup, std::int32_t lCount,
                                   const hv::Variant& phItemIndexes,
                                   const hv::Variant& plQualities);

    // ---- one-shot reads and writes (caller lists indexed from 1 unless said otherwise) ----
    std::vector<hv::Variant> fva_ReadSmartControlValues(
        const std::vector<std::string>& ca_Identifier, std::int16_t i_MaxCount,
        const std::vector<std::int32_t>& i_RegType);
    std::int32_t fl_GetSingleRegValue(const std::string& c_Identifier, std::int32_t i_RegType,
                                      hv::Variant& v_value);
    // l_Errors comes back 0-based. With AutoSaveConfigMode on, ca_Identifier can come back
    // as the 0-based list of the written tags.
    std::int32_t fl_StoreSmartControlValues(std::vector<std::string>& ca_Identifier,
                                            const std::vector<hv::Variant>& va_DeviceValue,
                                            std::int16_t i_MaxCount,
                                            const std::vector<std::int32_t>& i_RegType,
                                            std::vector<std::int32_t>& l_Errors);
    // Lists indexed from 0.
    std::int32_t fl_StoreRegisterValues(const std::vector<std::string>& ca_Identifier,
                                        const std::vector<hv::Variant>& va_DeviceValue,
                                        std::int16_t i_MaxCount, std::int32_t i_RegType);
    std::int32_t fl_StoreRegisterValuesByAddresses(const std::vector<std::string>& ca_Addresses,
                                                   const std::vector<hv::Variant>& va_DeviceValue,
                                                   std::int16_t i_MaxCount, std::int32_t i_RegType);

signals:
    void CloseConfigForms();
    void CloseDeviceForms();
    void StartRead();
    void DeviceLock(bool b_State);
    void Callback(const hv::Variant& va_Values, std::int32_t l_TransID, std::int32_t l_GroupID,
                  std::int32_t l_Count, const hv::Variant& l_ItemIndex,
                  const hv::Variant& l_Quality);
    void CloseIntroDlg();
    void HartRevChanged(std::int32_t l_HartRevision);
    void DeviceDisconnectedEvent();

private:
    void StoreOption(const char* name, const std::string& value);
    hv::ComPtr<IGroup> AddGroup(const std::string& name, LONG handle);
    void RemoveGroup(hv::ComPtr<IGroup>& group);
    std::int32_t CreateGroup(const std::string& procedure, const std::string& c_GName,
                             std::int32_t l_GroupID, const std::vector<std::string>& ids,
                             const std::vector<std::int32_t>& kinds, std::int16_t count,
                             bool byAddress);
    EntryTable Entries(const std::string& tag, std::int32_t kind, bool bitField);
    EntryValue EntryOf(const std::string& reference, std::int32_t kind, bool label);
    std::int32_t GroupFailed(const std::string& procedure, const std::string& c_GName,
                             std::int32_t l_GroupID, hv::ComPtr<IGroup>& group,
                             std::int32_t number);
    std::int32_t StoreDirect(const std::string& procedure, const std::vector<std::string>& ids,
                             const std::vector<hv::Variant>& values, std::int16_t count,
                             std::int32_t kind, bool byAddress);

    hv::ComPtr<IDevice> m_smDevice;
    hv::ComPtr<IOPCCallBacks> m_opcSink;  // st_opccallback: serves every read group
    std::unique_ptr<SinkConnection> m_opcEvents;
    int m_oneShotDepth = 0;  // one-shot reads running (nested ones wait inside an outer one)

    bool m_deviceState = false;
    std::string m_logicalDeviceName, m_configFileName, m_protocol, m_deviceVersion, m_deviceType,
        m_cfgFileFullPath;
    std::int16_t m_deviceAddress = 0;
    std::int32_t m_deviceUnitID = 0;
    bool m_AOut1Available = true, m_AOut2Available = true, m_TempSensorsAvailable = true,
         m_DisplayConnected = true;
    std::int32_t m_deviceModel = -1;
    std::int32_t m_hartRevision = 5;
};

// The register-kind flag of linkhub (non-zero holding) for gdx's kind (1 input, else holding).
inline LONG RegTypeFlag(std::int32_t kind) {
    return kind == 1 ? 0 : 1;
}

}  // namespace gdx

#pragma GCC visibility pop
