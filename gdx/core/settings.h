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

private:
    std::array<std::int32_t, kUnitTypesWithDisplayUnit> m_units{};
    std::vector<std::string> m_languages, m_languageExtensions;
    std::vector<std::pair<int, Handler>> m_unitsChange, m_exitService;
    int m_nextHandler = 1;
};

}  // namespace gdx
