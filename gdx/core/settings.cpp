/*
 * Implements the in-memory side of the settings: folders and display units looked up by number,
 * the language list, the selected register set and two lists of event handlers. Nothing here
 * touches the registry; changes stay in the object until the settings store writes them. Lookups
 * with an unknown number or name mostly fall back to an empty text, 0 or the standard set, while a
 * language index out of range throws. Raising an event calls its handlers directly, before the
 * raising call returns.
 */
#include "gdx/core/settings.h"

#include <algorithm>
#include <stdexcept>

#include "platform/forms/vb.h"

namespace gdx {
namespace {
using hv::forms::LCase;
using hv::forms::Trim;
}  // namespace

std::string cls_AppSettings::fc_GetFilePath(std::int32_t type) const {
    switch (type) {
        case ftConfig:
            return ConfigFilePath();
        case ftRegLog:
            return RegLogFilePath();
        case ftSpectraPlot:
            return SpectraPlotFilePath();
        case ftCommLog:
            return CommLogFilePath();
        case ftBackup:
            return BackupFilePath();
        case ftArchive:
            return ArchiveFilePath();
        default:
            return {};
    }
}

std::int32_t cls_AppSettings::fl_SetFilePath(std::int32_t type, const std::string& path) {
    switch (type) {
        case ftConfig:
            // The working folder follows the configuration folder here. The plain setter
            // ConfigFilePath(value) changes only the one member.
            ConfigFilePath(path);
            ConfigFilePathWork(path);
            break;
        case ftRegLog:
            RegLogFilePath(path);
            break;
        case ftSpectraPlot:
            SpectraPlotFilePath(path);
            break;
        case ftCommLog:
            CommLogFilePath(path);
            break;
        case ftBackup:
            BackupFilePath(path);
            break;
        case ftArchive:
            ArchiveFilePath(path);
            break;
        default:
            break;
    }
    return 0;
}

std::int32_t cls_AppSettings::fl_GetUnits(std::int32_t type) const {
    if (type < 0 || type >= kUnitTypesWithDisplayUnit) return 0;
    return m_units[static_cast<std::size_t>(type)];
}

void cls_AppSettings::s_SetUnits(std::int32_t type, std::int32_t unit) {
    if (type < 0 || type >= kUnitTypesWithDisplayUnit) return;
    m_units[static_cast<std::size_t>(type)] = unit;
}

const std::string& cls_AppSettings::Languages(std::int16_t index) const {
    if (index < 1 || index > LanguageCount()) throw std::out_of_range("Subscript out of range");
    return m_languages[static_cast<std::size_t>(index - 1)];
}

void cls_AppSettings::SetLanguages(std::vector<std::string> names,
                                   std::vector<std::string> extensions) {
    // Keeps both lists the same length, with "" for a missing extension, because
    // fc_GetLanguageExtension uses a name's position as the index into the extensions.
    extensions.resize(names.size());
    m_languages = std::move(names);
    m_languageExtensions = std::move(extensions);
}

std::string cls_AppSettings::fc_GetLanguageExtension(const std::string& name) const {
    const std::string wanted = LCase(Trim(name));
    for (std::size_t i = 0; i < m_languages.size(); ++i)
        if (LCase(m_languages[i]) == wanted) return m_languageExtensions[i];
    return {};
}

// Any text other than "service" or "custom", in any letter case, counts as the standard set, an
// empty one included.
en_RegisterSet cls_AppSettings::fen_GetSelectedRegisterSet() const {
    const std::string s = LCase(SelectedRegisterSet());
    if (s == "service") return rsService;
    if (s == "custom") return rsCustom;
    return rsStandard;
}

void cls_AppSettings::s_SetSelectedRegisterSet(std::int32_t set) {
    // The order has to match en_RegisterSet, whose values are the indexes.
    static const char* const kNames[] = {"Standard", "Service", "Custom"};
    if (set >= 0 && set <= 2) SelectedRegisterSet(kNames[set]);
}

namespace {
// Both lists draw their ids from the same counter, so an id belongs to one handler in one list,
// and passing it to the other event's remove method does nothing.
int Add(std::vector<std::pair<int, cls_AppSettings::Handler>>& list, int& next,
        cls_AppSettings::Handler h) {
    list.emplace_back(next, std::move(h));
    return next++;
}
void Remove(std::vector<std::pair<int, cls_AppSettings::Handler>>& list, int id) {
    std::erase_if(list, [id](const auto& e) { return e.first == id; });
}
void Raise(const std::vector<std::pair<int, cls_AppSettings::Handler>>& list) {
    // A copy: a handler may remove itself or another one.
    const auto handlers = list;
    // Because of the copy, a handler removed during the round still runs in it, and one added
    // during the round waits for the next.
    for (const auto& [id, h] : handlers) h();
}
}  // namespace

int cls_AppSettings::OnOutputUnitsChange(Handler h) {
    return Add(m_unitsChange, m_nextHandler, std::move(h));
}
void cls_AppSettings::RemoveOutputUnitsChange(int id) {
    Remove(m_unitsChange, id);
}
void cls_AppSettings::s_RaiseEventOutputUnitChange() {
    Raise(m_unitsChange);
}
int cls_AppSettings::OnExitServiceMode(Handler h) {
    return Add(m_exitService, m_nextHandler, std::move(h));
}
void cls_AppSettings::RemoveExitServiceMode(int id) {
    Remove(m_exitService, id);
}
void cls_AppSettings::s_RaiseExitServiceMode() {
    Raise(m_exitService);
}

}  // namespace gdx
