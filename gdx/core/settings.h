// cls_AppSettings: gdx's settings model, one instance (o_AppSettings) for the whole program.
// Most members are plain stored values; the settings store fills and writes them. UI thread
// only; OutputUnitsChange runs its handlers synchronously.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gdx {

// A property with a getter Name() and a setter Name(value), as the forms use them.
#define GDX_PROPERTY(Type, Name) \
public:                          \
    const Type& Name() const {   \
        return m_##Name;         \
    }                            \
    void Name(const Type& v) {   \
        m_##Name = v;            \
    }                            \
                                 \
private:                         \
    Type m_##Name{};

// Unit types with a display unit (UNIT_TYPE 0 to 10).
inline constexpr int kUnitTypesWithDisplayUnit = 11;

// File types of fc_GetFilePath.
enum en_FileType : std::int32_t {
    ftConfig = 1,
    ftRegLog = 2,
    ftSpectraPlot = 3,
    ftCommLog = 4,
    ftBackup = 5,
    ftArchive = 6
};

enum en_RegisterSet : std::int32_t { rsStandard = 0, rsService = 1, rsCustom = 2 };

// The flags of the echo-curve view, the same fourteen for the live view and the file view.
enum class EchoViewFlag {
    EchoCurve,
    EchoPeaks,
    MeasOutput,
    AmplThresh,
    ATPCurve,
    InterfaceThresh,
    ReferenceThresh,
    FalseEchoAreas,
    HoldOffDist,
    ZeroReference,
    MaxMeasDist,
    PreviousEchoCurves,
    EchoPeakTrail,
    EchoPeakLabels,
};
inline constexpr int kEchoViewFlagCount = 14;

// One configured communication server.
struct t_Server {
    std::string ServerName;
    std::string ProtocolName;
    std::string ProgID;
    bool EnabledThisRun = false;
    bool ServerEnable = false;
};

// Fixed bounds of the device types and their description versions.
inline constexpr int kMaxDeviceTypes = 10;
inline constexpr int kMaxVersions = 50;
// The sensor-bus address that ends a full Modbus list.
inline constexpr std::int32_t kSensorBusAddress = 246;

class cls_AppSettings {
public:
    // Folders
    GDX_PROPERTY(std::string, ConfigFilePath)
    GDX_PROPERTY(std::string, ConfigFilePathWork)
    GDX_PROPERTY(std::string, RegLogFilePath)
    GDX_PROPERTY(std::string, SpectraPlotFilePath)
    GDX_PROPERTY(std::string, BackupFilePath)
    GDX_PROPERTY(std::string, CommLogFilePath)
    GDX_PROPERTY(std::string, ArchiveFilePath)
    GDX_PROPERTY(std::string, InstallDirPath)
    GDX_PROPERTY(std::string, LanguageFilePath)
    GDX_PROPERTY(std::string, IniFilePath)
    GDX_PROPERTY(std::string, VersionQVLProduct)
    GDX_PROPERTY(std::string, VersionIniFilePackage)
    GDX_PROPERTY(std::string, UnitSystem)
    GDX_PROPERTY(std::string, Language)
    GDX_PROPERTY(std::string, ServicePassword)
    GDX_PROPERTY(std::string, SelectedRegisterSet)
    GDX_PROPERTY(std::string, SearchWindowMode)
    GDX_PROPERTY(std::int16_t, MDIWindowPosition)
    GDX_PROPERTY(std::int16_t, FormCount)
    GDX_PROPERTY(std::int16_t, DeviceFormCount)
    GDX_PROPERTY(std::int16_t, NumberOfFrames)
    // Options
    GDX_PROPERTY(bool, AutoSaveConfigMode)
    GDX_PROPERTY(bool, IncludeRegisterLog)
    GDX_PROPERTY(bool, AutoMatchUnits)
    GDX_PROPERTY(bool, SelectCommProtOnStartup)
    GDX_PROPERTY(bool, AutoSearchOnStartup)
    GDX_PROPERTY(bool, CommLogOnStartup)
    GDX_PROPERTY(bool, MessageAfterSearch)
    GDX_PROPERTY(bool, CheckFFModeOnConnectDisconnect)
    GDX_PROPERTY(bool, ShowGuidedSetupAfterConnect)
    GDX_PROPERTY(bool, PresentLiveValues)
    GDX_PROPERTY(bool, CheckDiagnosticsAfterConnect)
    GDX_PROPERTY(bool, CfgReportAfterBackUp)
    GDX_PROPERTY(bool, InvokelearnDialog)
    GDX_PROPERTY(bool, AutoRenameDependingOnTag)
    GDX_PROPERTY(bool, CheckUntitledDevicesOnShutdown)
    // Panes
    GDX_PROPERTY(bool, ConfigTabVisible)
    GDX_PROPERTY(bool, InfoWindowVisible)
    GDX_PROPERTY(bool, DeviceExplorerVisible)
    GDX_PROPERTY(float, FilePlayRate)
    // The texts the input widgets show for their states, filled at program start.
    GDX_PROPERTY(std::string, MsgBit)
    GDX_PROPERTY(std::string, MsgCfail)
    GDX_PROPERTY(std::string, MsgDataChanged)
    GDX_PROPERTY(std::string, MsgDataNotAvailable)
    GDX_PROPERTY(std::string, MsgDefault)
    GDX_PROPERTY(std::string, MsgDeviceTagNotFound)
    GDX_PROPERTY(std::string, MsgInvalidEntry)
    GDX_PROPERTY(std::string, MsgInvalidEntryForText)
    GDX_PROPERTY(std::string, MsgInvalidEntryNAN)
    GDX_PROPERTY(std::string, MsgInvalidEntryDecimal)
    GDX_PROPERTY(std::string, MsgInvalidEntryNANRange)
    GDX_PROPERTY(std::string, MsgInvalidEntryTo)
    GDX_PROPERTY(std::string, MsgInvalidValue)
    GDX_PROPERTY(std::string, MsgStatusNotOK)
    GDX_PROPERTY(std::string, MsgUndefined)
    GDX_PROPERTY(std::string, MsgGDXImageStatusOK)
    GDX_PROPERTY(std::string, MsgGDXImageStatusText)
    GDX_PROPERTY(std::string, MsgGdxImageDefaultHeader)

public:
    // Always true: backups keep the input registers.
    bool SaveInputRegs() const { return true; }
    void SaveInputRegs(bool) {}

    // Folders by file type; an unknown type gives "" and stores nothing.
    std::string fc_GetFilePath(std::int32_t en_FileType) const;
    std::int32_t fl_SetFilePath(std::int32_t en_FileType, const std::string& c_Path);

    // Display units by unit type; types outside 0 to 10 give 0 and store nothing.
    std::int32_t fl_GetUnits(std::int32_t en_UnitType) const;
    void s_SetUnits(std::int32_t en_UnitType, std::int32_t l_Unit);
    std::int32_t LengthUnit() const { return fl_GetUnits(0); }
    void LengthUnit(std::int32_t v) { s_SetUnits(0, v); }
    std::int32_t LevelRateUnit() const { return fl_GetUnits(1); }
    void LevelRateUnit(std::int32_t v) { s_SetUnits(1, v); }
    std::int32_t TemperatureUnit() const { return fl_GetUnits(2); }
    void TemperatureUnit(std::int32_t v) { s_SetUnits(2, v); }
    std::int32_t VolumeUnit() const { return fl_GetUnits(3); }
    void VolumeUnit(std::int32_t v) { s_SetUnits(3, v); }
    std::int32_t PressureUnit() const { return fl_GetUnits(4); }
    void PressureUnit(std::int32_t v) { s_SetUnits(4, v); }
    std::int32_t VolumetricFlowUnit() const { return fl_GetUnits(5); }
    void VolumetricFlowUnit(std::int32_t v) { s_SetUnits(5, v); }
    std::int32_t ElectricPotentialUnit() const { return fl_GetUnits(6); }
    void ElectricPotentialUnit(std::int32_t v) { s_SetUnits(6, v); }
    std::int32_t CurrentUnit() const { return fl_GetUnits(7); }
    void CurrentUnit(std::int32_t v) { s_SetUnits(7, v); }
    std::int32_t TimeUnit() const { return fl_GetUnits(8); }
    void TimeUnit(std::int32_t v) { s_SetUnits(8, v); }
    std::int32_t FrequencyUnit() const { return fl_GetUnits(9); }
    void FrequencyUnit(std::int32_t v) { s_SetUnits(9, v); }
    std::int32_t OtherUnit() const { return fl_GetUnits(10); }
    void OtherUnit(std::int32_t v) { s_SetUnits(10, v); }

    // Languages: names and extensions indexed from 1.
    std::int16_t LanguageCount() const { return static_cast<std::int16_t>(m_languages.size()); }
    // Throws std::out_of_range outside 1 to LanguageCount.
    const std::string& Languages(std::int16_t i_Index) const;
    void SetLanguages(std::vector<std::string> names, std::vector<std::string> extensions);
    std::string fc_GetLanguageExtension(const std::string& c_LanguageName) const;

    // Register sets.
    en_RegisterSet fen_GetSelectedRegisterSet() const;
    void s_SetSelectedRegisterSet(std::int32_t en_RegisterSet);

    // Change of display units: handlers run synchronously, in the order they were added.
    using Handler = std::function<void()>;
    int OnOutputUnitsChange(Handler h);
    void RemoveOutputUnitsChange(int id);
    void s_RaiseEventOutputUnitChange();
    int OnExitServiceMode(Handler h);
    void RemoveExitServiceMode(int id);
    void s_RaiseExitServiceMode();

    // Echo-curve view flags and toolbar flags ("device", "view", "settings", "service",
    // "general").
    bool SpectrumCVMode(EchoViewFlag f) const { return m_cvFlags[static_cast<int>(f)]; }
    void SpectrumCVMode(EchoViewFlag f, bool v) { m_cvFlags[static_cast<int>(f)] = v; }
    bool SpectrumFileMode(EchoViewFlag f) const { return m_fileFlags[static_cast<int>(f)]; }
    void SpectrumFileMode(EchoViewFlag f, bool v) { m_fileFlags[static_cast<int>(f)] = v; }
    bool fb_GetToolbarStatus(const std::string& name) const;
    // The main window's toolbar state, written with the settings.
    void SetToolbarStatus(const std::string& name, bool on);

    // Custom register list.
    void s_GetCustomRegisters(std::vector<std::string>& ca_RegNames,
                              std::vector<std::string>& ca_RegUnits) const;
    // Stores the lists and writes every setting at once.
    void s_SetCustomRegisters(const std::vector<std::string>& ca_RegNames,
                              const std::vector<std::string>& ca_RegUnits);

    // The settings store: the whole tree to and from the registry. 0 for success; a failure
    // is reported silently and thrown as GdxError.
    std::int32_t fl_ReadAppSettings(const std::string& c_RegistryPath);
    std::int32_t fl_WriteAppSettings(const std::string& c_RegistryPath);
    // Gives a user without a dock layout the installation's one; 0 or the error number.
    std::int32_t fl_ReadXDockFloatSettings(const std::string& c_RegistryPath);
    static std::string fc_GetZQKVersion(const std::string& version);
    // The program file's version text: its major, minor and revision numbers and build 2,
    // formatted as fc_GetZQKVersion does (2.1.3 reads "2.B3 build 2").
    std::string VersionQVLExe() const;
    // The communication servers' folder "Server" beside the suite's shared folder (the
    // machine setting "SharedFilePath"), read at every call; empty when the setting is empty
    // or names no shared folder.
    std::string ServerPath() const;
    // The outside fieldbus programs' paths, from their service entries and read at every call:
    // the NI-FBUS program, and the USB interface's library beside its service's folder; empty
    // when the service is not registered.
    std::string NIServerPath() const;
    std::string VkdTarnPath() const;

    // Server table, slots 1 to the allocated size. Out-of-range slots throw GdxError 9.
    void AllocateOPCServers(std::int16_t i_Count);
    void s_SetServer(const t_Server& server, std::int16_t slot);
    t_Server ft_GetServer(std::int16_t slot) const;
    GDX_PROPERTY(std::int16_t, ServerCount)
public:
    void s_EnableServer(const std::string& c_ServerName, bool b_Value);
    void s_EnableServerRegistry(const std::string& c_ServerName, bool b_Value);

    // Device types (1 to DeviceTypeCount) and their description versions (1 to VersionCount).
    void s_UpdateDeviceVersions();
    std::int16_t DeviceTypeCount() const { return m_deviceTypeCount; }
    const std::string& DeviceType(std::int16_t i_Index) const;
    std::int16_t VersionCount(std::int16_t i_DeviceCountIndex) const;
    const std::string& Version(std::int16_t i_DeviceIndex, std::int16_t i_VersionIndex) const;

    // Recently searched addresses, most recent first.
    std::vector<std::int32_t> fla_GetLastSearchedHARTAddress() const { return m_hart; }
    std::vector<std::int32_t> fla_GetLastSearchedModbusAddress() const { return m_modbus; }
    std::int32_t fl_SetLastSearchedHARTAddress(const std::vector<std::int32_t>& v);
    std::int32_t fl_SetLastSearchedModbusAddress(const std::vector<std::int32_t>& v);
    std::int32_t fl_LastSearchedHARTAddress(std::int16_t i_Index) const;
    std::int32_t fl_LastSearchedModbusAddress(std::int16_t i_Index) const;
    void s_LastSearchedHARTAddress(std::int16_t i_Index, std::int32_t vNewValue);
    void s_LastSearchedModbusAddress(std::int16_t i_Index, std::int32_t vNewValue);
    void s_AddAndShiftHART(std::int32_t l_Address);
    void s_AddAndShiftModbus(std::int32_t l_Address);
    void s_MoveToHeadHART(std::int32_t l_Address);
    void s_MoveToHeadModbus(std::int32_t l_Address);
    GDX_PROPERTY(std::int16_t, LastSearchedHARTAddCount)
    GDX_PROPERTY(std::int16_t, LastSearchedModbusAddCount)
public:
    // Records an identified device's address in the list of its protocol ("HART", "Modbus").
    void RecordSearchedAddress(const std::string& protocol, std::int32_t address);

private:
    void ReadMachinePart();
    void ReadUserPart();
    void ReadAddresses(const char* key, bool modbus);
    void ReadCustomRegisters();
    void WriteAddresses(const char* key, const std::vector<std::int32_t>& list, std::int16_t count);
    void WriteCustomRegisters();
    void s_UpdateUnits();

    // Until the settings are read, each category shows a unit of its own (millimetres, m/s,
    // degrees Celsius, cubic metres, ...), never another category's.
    std::array<std::int32_t, kUnitTypesWithDisplayUnit> m_units{0,  11, 15, 20, 28, 33,
                                                                36, 37, 38, 42, 46};
    std::array<bool, kEchoViewFlagCount> m_cvFlags{}, m_fileFlags{};
    std::array<bool, 5> m_toolbars{};
    std::vector<std::string> m_customNames, m_customUnits;
    std::vector<t_Server> m_servers;  // slot n at index n-1
    std::int16_t m_deviceTypeCount = 0;
    std::array<std::string, kMaxDeviceTypes + 1> m_deviceTypes{};
    std::array<std::int16_t, kMaxVersions + 1> m_versionCounts{};
    std::array<std::array<std::string, kMaxVersions + 1>, kMaxDeviceTypes + 1> m_versions{};
    std::vector<std::int32_t> m_hart, m_modbus;
    std::vector<std::string> m_languages, m_languageExtensions;
    std::vector<std::pair<int, Handler>> m_unitsChange, m_exitService;
    int m_nextHandler = 1;
};

}  // namespace gdx
