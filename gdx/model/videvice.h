// gdx's model of one configured device: the linkhub device it wraps, a cached copy of its
// identity, its state and options, its read groups with their data changes, and the one-shot
// reads and writes of its registers. UI thread only; linkhub's data changes are queued to it.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gdx/core/registerkind.h"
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
    // Whether linkhub's device object is there.
    bool fb_Linked() const { return m_smDevice.Get() != nullptr; }
    bool DeviceState() const { return m_deviceState; }
    void SetDeviceState(bool b) { m_deviceState = b; }
    // Set while the user has been told that the device does not answer, until it answers
    // again or is taken off line; the explorer marks its node meanwhile (gs_NoteDeviceAnswer).
    bool NotAnswering() const { return m_notAnswering; }
    void SetNotAnswering(bool b) { m_notAnswering = b; }
    const std::string& LogicalDeviceName() const { return m_logicalDeviceName; }
    void SetLogicalDeviceName(const std::string& name);
    // Read from the linkhub device on every get.
    std::string ConfigFileName();
    // linkhub's Address and Protocol texts of the device, read on every call; "" without a
    // device object or when linkhub gives none.
    std::string SMAddress() const;
    std::string SMProtocol() const;
    // The same address, and linkhub's unit id; nothing without a device object or when
    // linkhub refuses.
    std::optional<std::string> fo_LinkAddress() const;
    std::optional<std::int32_t> fo_LinkUnitID() const;
    // Renames the device: linkhub's configuration file from oldBase to newBase, then the
    // model's file path and logical name, then linkhub takes the configuration again. A
    // refused linkhub call throws GdxError; without a device object, error 91.
    void s_RenameDevice(const std::string& oldBase, const std::string& newBase,
                        const std::string& name);
    // The same without linkhub taking the configuration again.
    void s_RenameCfgFile(const std::string& oldBase, const std::string& newBase,
                         const std::string& name);
    void SetConfigFileName(const std::string& name) { m_configFileName = name; }
    const std::string& Protocol() const { return m_protocol; }
    void SetProtocol(const std::string& protocol);
    std::int16_t DeviceAddress() const { return m_deviceAddress; }
    void SetDeviceAddress(std::int16_t address);
    // The outcome of an address change: the wait's result, and the completion's status (the
    // wait's error when it ended without one).
    struct AddressChange {
        HRESULT waited = S_OK;
        std::int32_t status = 0;
    };
    // Asks the device to move to the address and waits for its answer within
    // kDeviceAnswerTimeout. A refused request throws GdxError (E_POINTER without a device
    // object).
    AddressChange ft_ChangeDeviceAddress(const std::string& address);
    // The device took the address: the model and linkhub hold it, and linkhub takes the
    // configuration again (its refusal is not reported: the device already answers there).
    void s_ApplyDeviceAddress(std::int16_t address);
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
    // The description's feature value ("" without a device object) and its capability names
    // and values; a refused linkhub call throws GdxError.
    std::string fc_GetDeviceFeatureValue(const std::string& feature) const;
    // The single-precision bit image of the value, as the device's description converts it;
    // linkhub's result (E_POINTER without a device object).
    HRESULT fl_ConvertFloatToDword(float value, std::int32_t& image) const;
    void s_GetCapabilityLists(std::vector<std::string>& names,
                              std::vector<std::string>& values) const;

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
                                                   std::int16_t i_MaxCount, std::int32_t i_RegType,
                                                   const std::vector<std::string>& names = {});
    // How many writes, commands and changes gdx has asked of its devices (or their
    // configuration files) so far: a Store that moved it asked nothing.
    static std::uint64_t WritesAsked() { return s_writesAsked; }

    // ---- the further device options, mirrored into the configuration file, and reading the
    // stored options back ----
    bool StrappingTableEnabled() const { return m_optionStrappingTableEnabled; }
    void SetStrappingTableEnabled(bool b);
    bool EchoFixerEnabled() const { return m_optionEchoFixerEnabled; }
    void SetEchoFixerEnabled(bool b);
    bool MMLiquidLevelEnabled() const { return m_optionMMLiquidLevelEnabled; }
    void SetMMLiquidLevelEnabled(bool b);
    bool MMSolidLevelEnabled() const { return m_optionMMSolidLevelEnabled; }
    void SetMMSolidLevelEnabled(bool b);
    bool MMSubmergedEnabled() const { return m_optionMMSubmergedEnabled; }
    void SetMMSubmergedEnabled(bool b);
    bool MMLvlAndInterfaceEnabled() const { return m_optionMMLvlAndInterfaceEnabled; }
    void SetMMLvlAndInterfaceEnabled(bool b);
    bool DiagnosticsSuiteAvailable() const { return m_optionDiagnosticsSuiteAvailable; }
    void SetDiagnosticsSuiteAvailable(bool b);
    bool VaporCompensationAvailable() const { return m_optionVaporCompensationAvailable; }
    void SetVaporCompensationAvailable(bool b);
    bool SFFCompliant() const { return m_optionSFFCompliant; }
    void SetSFFCompliant(bool b);
    bool QTCompliant() const { return m_optionQTCompliant; }
    void SetQTCompliant(bool b);
    bool Wireless() const { return m_optionWireless; }
    void SetWireless(bool b);
    bool HighLevelSupervisionAvailable() const { return m_optionHighLevelSupervisionAvailable; }
    void SetHighLevelSupervisionAvailable(bool b);
    // The option flags from the [OPTION] section, set directly (nothing written back); stops
    // quietly at the first failure.
    void s_GetDeviceOptions();

    // ---- connection state into the client, the sensor bus and off-line changes ----
    // Sets the client's on-line flag (talks to no device), then DeviceState. 0 or the error.
    std::int32_t fl_SetDeviceOnline(bool b_DeviceState);
    // Switches the device reached through another device's sensor bus (c_DeviceID as the
    // Modbus server knows it, "246.<type>") to protocol mode 4 and waits for the answer, whose
    // status goes to gl_ProtocolModeStatus. 0 or the error number (kErrCommunicationFailure when
    // no answer comes within kDeviceAnswerTimeout, E_ABORT once *cancel is set).
    std::int32_t fl_ConnectToSensorBus(const std::string& c_DeviceName,
                                       const std::string& c_DeviceID, std::int32_t l_BaudRate,
                                       const bool* cancel = nullptr);
    // Marks linkhub's device as reached through a gauge's sensor bus (or not) and has it take
    // its configuration again; a refused call throws GdxError.
    void s_MarkSensorBus(bool connected);
    // At program end: a device still marked as on a sensor bus loses the mark (failures are
    // ignored, the program is ending).
    void s_ClearSensorBusMark();
    // linkhub takes the device's configuration again; a refused call throws GdxError.
    void s_Configure();
    // linkhub releases the device's description; a refused call throws GdxError.
    void s_UnloadDescription();
    // linkhub's Address and Protocol texts of the device; a refused call throws GdxError.
    void ReadLinkAddress(std::string& address, std::string& protocol) const;
    // Writes the device properties report of the names and values to the file.
    bool fb_WritePropertiesReport(const std::string& path, const std::vector<std::string>& names,
                                  const std::vector<std::string>& values);
    // Switches it back (mode 5): the completion status, or the error number.
    std::int32_t fl_DisconnectSensorBus(const std::string& c_DeviceName,
                                        const std::string& c_DeviceID, std::int32_t l_BaudRate);
    // True when the configuration file holds values changed off line ([NEW]); gl_LastError
    // takes 0 or the error number.
    bool fb_CheckNewEntries();
    // Discards the values changed off line; gl_LastError takes 0 or the error number.
    void s_ClearNewSection();
    // The "Protocol" of the configuration file. 0 or the error number.
    std::int32_t fl_GetProtocolFromCfg(std::string& c_PropVal);
    // Loads the description of the device's type and version into the client. 0 or the error.
    std::int32_t fl_LoadIniFile();
    // ---- named device commands: three words to holding registers 65000, 65002, 65004 ----
    // Builds the command data of a named command; gl_LastError 0 or the error number.
    void s_Get65000CommandValues(const std::string& c_Command, hv::Variant& v_Value1,
                                 hv::Variant& v_Value2);
    // Sends the three values as they are, without a description lookup.
    std::int32_t fl_SendDeviceCommand(std::int32_t c_Command, std::int32_t v_Value1,
                                      std::int32_t v_Value2);
    std::int32_t fl_DeviceLock(bool b_Option, const std::string& c_Password);
    std::int32_t fl_DeviceFactoryAreaLock(bool b_Option, const std::string& c_Password);
    std::int32_t fl_SurfaceSearch();
    std::int32_t fl_TrimNearZone(bool b_Reset);
    std::int32_t fl_EstimateRawDC();
    std::int32_t fl_ResetPEPDCEst();
    std::int32_t fl_TrimPEPFilledTank();
    std::int32_t fl_TrimPEPEmptyTank();
    std::int32_t fl_CalibrateVC();
    std::int32_t fl_ResetSQMHistory();
    std::int32_t fl_CalibrateHLS(const hv::Variant& StartDist, const hv::Variant& EndDist);
    // Uses la_Value[1] and la_Value[2].
    std::int32_t fl_SetFactorySettings(const std::vector<std::int32_t>& la_Value);
    std::int32_t fl_EnterConstantCurrentMode(std::int32_t l_Aout, std::int32_t l_Current);
    std::int32_t fl_ExitConstantCurrentMode(std::int32_t l_Aout);
    std::int32_t fl_CalibrateZero(std::int32_t l_Aout, std::int32_t l_Value);
    std::int32_t fl_CalibrateGain(std::int32_t l_Aout, std::int32_t l_Value);
    std::int32_t fl_SetSurfaceEcho(double d_Distance);
    std::int32_t fl_AddFalseEcho(double d_Distance);
    std::int32_t fl_RemoveFalseEcho(double d_Distance);
    std::int32_t fl_RemoveFalseEchoList();
    std::int32_t fl_EnableSimulation(std::int32_t l_SimModeAlarm, double d_DistSimulated);
    std::int32_t fl_TestModeOn();
    std::int32_t fl_TestModeOff();
    // The entries of "FD-FactoryDefaultSettings" and their bit numbers; gl_LastError.
    void s_LoadFactorySettingsParams(std::vector<std::string>& c_FactorySettingsParams,
                                     std::vector<std::string>& c_Indexes);
    std::int32_t fl_CheckSignalID();
    std::int32_t fl_GetMeasurementMode(std::int32_t& l_MeasMode);

    // ---- echo curves and thresholds ----
    // The results arrive as ReadSpectrumComplete / ReadATPCurveComplete.
    std::int32_t fl_StartSpectrumRead(float sn_StartUllage, float sn_EndUllage);
    std::int32_t fl_StartATPRead(float sn_StartUllage, float sn_EndUllage);
    std::int32_t fl_GetATPCurve();
    std::int32_t fl_SetATPCurve();
    std::int32_t fl_SuggestATPCurve(bool b_Empty, float sn_Distance);
    std::int32_t fl_SuggestFEA(bool b_Empty, float sn_Distance);
    std::int32_t fl_SetMinThresh(float sn_Ampl);
    std::int32_t fl_StoreATPCurve(const std::vector<float>& sna_Amplitudes,
                                  const std::vector<std::int32_t>& la_Index,
                                  std::vector<std::int32_t>& la_ErrorCodes);
    // ---- backup, configuration upload and the upload of off-line changes (long operations
    // in linkhub's worker threads, followed on the shared progress dialog) ----
    // Each returns 0, the error number of the start, kErrCommunicationFailure when the
    // operation fell silent for kOperationSilenceTimeout, or E_ABORT at program end.
    std::int32_t fl_Backup(const std::string& c_FileName, bool b_InputRegs);
    std::int32_t fl_UploadConfiguration(const std::string& c_CfgFile);
    std::int32_t fl_UploadModifiedRegisters();
    // Kinds: 1 backup, 2 upload of changed registers, 3 configuration upload, 4 echo curve,
    // 5 threshold curve, 6 register log, 7 archive.
    std::int32_t fl_StopOperation(std::int32_t l_Type);
    std::int32_t fl_SaveConfigReport(const std::vector<std::string>& ca_Identifier,
                                     const std::vector<std::string>& va_Values,
                                     const std::string& c_FileName,
                                     const hv::Variant& v_SerialNumber);
    std::int32_t fl_SaveConfiguration() { return 0; }

    // ---- register logging (areas 0 "[LogArea1]", 1 "[LogArea2]") ----
    std::int32_t fl_GetLogRegisters(std::int32_t en_section,
                                    std::vector<std::string>& ca_Identifiers,
                                    std::vector<std::string>& ca_Units);
    // How a log file shows one register to its reader: value = raw x d_Factor + d_Offset with
    // i_Decimals (below 0: the raw text).
    struct LogColumn {
        std::string c_Head, c_Unit;
        double d_Factor = 1, d_Offset = 0;
        std::int32_t i_Decimals = -1;
    };
    // Columns empty: the file names the registers by id and writes their raw values.
    std::int32_t fl_LogRegister(const std::vector<std::string>& ca_RegNames,
                                const std::string& c_UpdateRate, const std::string& c_LogFileName,
                                const std::vector<LogColumn>& ca_Columns = {},
                                char c_DecimalSign = '.');
    std::int32_t fl_StopLogRegister();
    std::int32_t fl_GetLogSample(std::string& c_SampleNumber, std::string& c_Values);

    // ---- device program upload: stop, write block by block, start; the completions arrive
    // as StopProgramblockComplete, WriteBlockComplete and StartProgramBlockComplete ----
    void s_IntializeUploadCRY();
    std::int32_t fl_StopProgramExecution(std::int32_t& l_NoOfTries,
                                         std::int32_t& l_ConnectionNumber);
    // The number of blocks the client will write (1 or more), or the error number.
    std::int32_t fl_UploadCRYfile(const std::string& c_File, std::int16_t i_NoOfTries,
                                  std::int32_t& l_ConnectionNumber);
    std::int32_t fl_StartProgramExecution(std::int32_t& l_NoOfTries,
                                          std::int32_t& l_ConnectionNumber);
    std::int32_t fl_DropCallbackReference(std::int32_t& l_ConnectionNumber);
    // The device's server, for a wait for what it sends (see ServerWatch); with a protocol,
    // that protocol's server, which carries out some requests of the device.
    ServerWatch WatchServer() const;
    ServerWatch WatchServer(const std::string& protocol) const;

    // ---- fieldbus requests (protocol "ff"), each waiting for its completion within
    // kDeviceAnswerTimeout; 0 or the error number, reported silently ----
    std::int32_t fl_GetFFTag(std::string& c_Tag);
    std::int32_t fl_SetFFTag(std::string& c_NewTag);
    std::int32_t fl_GetFFBlockMode(std::int32_t& l_BlockMode, const std::string& c_Block);
    std::int32_t fl_SetFFBlockMode(std::int32_t& l_BlockMode, const std::string& c_Block);
    std::int32_t fl_SetFFDeviceAddress(std::int32_t& l_NewAddress);
    std::int32_t fl_ReadFFParameter(const std::string& c_FFParameter, hv::Variant& v_Val);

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
    // Echo curves and thresholds; the amplitudes live only as long as the event.
    void SpectraEvent(std::int32_t NumEvents);
    void ReadSpectrumComplete(const std::vector<float>& psaAmplitudes, float fBinToDist,
                              float fFirstDistancePoint, float fLastDistancePoint,
                              std::int32_t lTrueNumberSamples, float fTrueMinDist,
                              std::int32_t lStatus, std::int32_t lSpectraType);
    void ATPEvent(std::int32_t NumEvents);
    void ReadATPCurveComplete(const std::vector<float>& psaAmplitudes, float fBinToDist,
                              float fFirstDistancePoint, float fLastDistancePoint,
                              std::int32_t lTrueNumberSamples, float fTrueMinDist,
                              std::int32_t lStatus);
    // Device program upload.
    void StopProgramblockComplete(const std::string& szDeviceID, std::int32_t lStatus);
    void WriteBlockComplete(const std::string& szDeviceID, std::int32_t lProgramBlock,
                            std::int32_t lStatus);
    void StartProgramBlockComplete(const std::string& szDeviceID, std::int32_t lStatus);

private:
    static void NoteWrite() { ++s_writesAsked; }
    static inline std::uint64_t s_writesAsked = 0;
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
                             std::int32_t kind, bool byAddress,
                             const std::vector<std::string>& names = {});
    // A register table's store as a page's: the written items into [UPLOADED] (with automatic
    // save on) and their names into the information window.
    void KeepTableStore(IGroup& group, const std::vector<std::string>& names,
                        const std::vector<hv::Variant>& values,
                        const std::vector<std::int32_t>& codes);

    // Backup, uploads and program upload: each start replaces its kind's sink.
    std::int32_t ShowProgressModal(std::int16_t kind);
    void st_KvrBakCallback(const SinkEvent& e);
    void st_KvrUploadCfgCallback(const SinkEvent& e);
    void st_KvrUploadCallback(const SinkEvent& e);
    void st_KVRCallBackProgram(const SinkEvent& e);
    std::unique_ptr<KvrOperation> m_bakOp, m_uploadCfgOp, m_uploadOp, m_cryOp;
    std::string m_backupFile;  // of the running backup
    // One fieldbus request: the checks, a fresh sink, the wait, the drop; args of the
    // completion, whose last one is its status.
    std::int32_t FFRequest(const char* procedure, DISPID completion, std::int32_t check,
                           const std::function<HRESULT(IUnknown*, LONG*)>& start,
                           std::vector<hv::Variant>& args);
    unsigned m_operationEvents = 0;  // events of the running long operation, for its bound

    hv::ComPtr<IDevice> m_smDevice;
    hv::ComPtr<IOPCCallBacks> m_opcSink;  // st_opccallback: serves every read group
    std::unique_ptr<SinkConnection> m_opcEvents;
    int m_oneShotDepth = 0;  // one-shot reads running (nested ones wait inside an outer one)

    bool m_deviceState = false;
    bool m_notAnswering = false;
    std::string m_logicalDeviceName, m_configFileName, m_protocol, m_deviceVersion, m_deviceType,
        m_cfgFileFullPath;
    std::int16_t m_deviceAddress = 0;
    std::int32_t m_deviceUnitID = 0;
    bool m_AOut1Available = true, m_AOut2Available = true, m_TempSensorsAvailable = true,
         m_DisplayConnected = true;
    std::int32_t m_deviceModel = -1;
    std::int32_t m_hartRevision = 5;
    // The further device options (see their accessors).
    bool m_optionStrappingTableEnabled = true;
    bool m_optionEchoFixerEnabled = true;
    bool m_optionMMLiquidLevelEnabled = true;
    bool m_optionMMSolidLevelEnabled = true;
    bool m_optionMMSubmergedEnabled = true;
    bool m_optionMMLvlAndInterfaceEnabled = true;
    bool m_optionDiagnosticsSuiteAvailable = false;
    bool m_optionVaporCompensationAvailable = false;
    bool m_optionSFFCompliant = false;
    bool m_optionQTCompliant = false;
    bool m_optionWireless = false;
    bool m_optionHighLevelSupervisionAvailable = false;

    // ---- named device commands and curve reads ----
    std::int32_t SendCommand(const std::string& procedure, const std::string& c_Command,
                             hv::Variant v_Value1, hv::Variant v_Value2, bool logged);
    struct CurveRead {
        bool echo = true;
        hv::ComPtr<IKVRCallBacks> sink;
        std::unique_ptr<SinkConnection> events;
    };
    std::int32_t StartCurveRead(bool echo, float start, float end);
    void CurveEvent(CurveRead* read, const SinkEvent& e);
    std::array<hv::Variant, 3> m_commandData;
    std::int32_t m_signalID = -1;
    // Every curve read whose completion is still due keeps its sink, so that a second read
    // does not lose the first one's completion.
    std::vector<std::unique_ptr<CurveRead>> m_curveReads;
};

// Longest silence of a running backup or upload shown on the progress dialog: with no
// progress or completion for this long it is stopped and ends with kErrCommunicationFailure.
inline constexpr std::chrono::seconds kOperationSilenceTimeout{120};
// "APPID_UPLOAD_IDENTIFIERNOTFOUND": a successful upload that left tags out.
inline constexpr std::int32_t kErrUploadIdentifierNotFound = -125;

// The progress dialog's Cancel and close: stops the device's operation of i_stopcontext (a
// cancelled backup reports no failure) and unloads the dialog, which ends its modal show.
void gs_ProgressBarCancel(cls_VIDevice& device);
// ---- for the main window's device file commands ----
// Unloads the progress dialog when it is shown.
void gs_UnloadProgressBar();

// Fieldbus argument errors: -106 "Function not supported.", -107 "Zero length Tag not
// allowed.", -108 "Invalid Block Mode passed.", -109 "Invalid address passed.".
inline constexpr std::int32_t kErrFFNotSupported = -106;
inline constexpr std::int32_t kErrFFZeroLengthTag = -107;
inline constexpr std::int32_t kErrFFInvalidBlockMode = -108;
inline constexpr std::int32_t kErrFFInvalidAddress = -109;
// A fieldbus node address: -1, or 17 to 255.
inline bool ValidFFAddress(std::int32_t a) {
    return a == -1 || (a >= 17 && a <= 255);
}

// The failed-tag list of an upload's completion: one line per tag, at most 15, then the
// more-failed text when further tags follow.
std::string UploadFailedTagList(const std::vector<std::string>& tags);

// The register-kind flag of linkhub (non-zero holding) for gdx's kind (1 input, else holding).
inline LONG RegTypeFlag(std::int32_t kind) {
    return ClientFlag(ToRegisterKind(kind));
}

}  // namespace gdx

#pragma GCC visibility pop
