// The server table, the device types with their description versions and the recently
// searched addresses of cls_AppSettings.
#include <algorithm>
#include <filesystem>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "platform/forms/vb.h"

namespace gdx {
namespace {

constexpr std::int32_t kErrSubscript = 9;
constexpr std::int32_t kErrIniPathNotFound = -110;
constexpr const char* kServersKey = "Software\\Orvik\\GDX\\Servers\\";

[[noreturn]] void OutOfRange() {
    throw GdxError(kErrSubscript, "Subscript out of range");
}

std::int32_t EntryOf(const std::vector<std::int32_t>& list, std::int16_t count, std::int16_t i) {
    if (i > count) return 0;
    if (i < 0 || i >= static_cast<std::int16_t>(list.size())) OutOfRange();
    return list[static_cast<std::size_t>(i)];
}

// Brings the list to exactly `count` entries keeping its last ones, then sets the entry
// count-1-i from the head.
void SetFromEnd(std::vector<std::int32_t>& list, std::int16_t count, std::int16_t i,
                std::int32_t value) {
    if (i > count) return;
    if (i < 0 || count < 1) OutOfRange();
    std::vector<std::int32_t> reversed(list.rbegin(), list.rend());
    reversed.resize(static_cast<std::size_t>(count), 0);
    list.assign(reversed.rbegin(), reversed.rend());
    list[static_cast<std::size_t>(count - 1 - i)] = value;
}

void AddAndShift(std::vector<std::int32_t>& list, std::int16_t count, std::int32_t address) {
    if (count < 1 || count > static_cast<std::int16_t>(list.size())) OutOfRange();
    for (int k = count - 1; k > 0; --k) list[k] = list[k - 1];
    list[0] = address;
}

void MoveToHead(std::vector<std::int32_t>& list, std::int16_t count, std::int32_t address) {
    const int n = std::min<int>(count, static_cast<int>(list.size()));
    if (n < 1) OutOfRange();
    int at = -1;
    for (int k = 0; k < n; ++k)
        if (list[k] == address) {
            at = k;
            break;
        }
    if (at > 0)
        for (int k = at; k > 0; --k) list[k] = list[k - 1];
    list[0] = address;
}

}  // namespace

void cls_AppSettings::AllocateOPCServers(std::int16_t count) {
    if (count <= 0) return;
    m_servers.assign(static_cast<std::size_t>(count), t_Server{});
}

void cls_AppSettings::s_SetServer(const t_Server& server, std::int16_t slot) {
    if (slot < 1 || slot > static_cast<std::int16_t>(m_servers.size())) OutOfRange();
    m_servers[static_cast<std::size_t>(slot - 1)] = server;
}

t_Server cls_AppSettings::ft_GetServer(std::int16_t slot) const {
    if (slot < 1 || slot > static_cast<std::int16_t>(m_servers.size())) OutOfRange();
    return m_servers[static_cast<std::size_t>(slot - 1)];
}

void cls_AppSettings::s_EnableServer(const std::string& name, bool value) {
    if (ServerCount() > static_cast<std::int16_t>(m_servers.size())) OutOfRange();
    for (std::int16_t i = 0; i < ServerCount(); ++i)
        if (hv::forms::LCase(m_servers[i].ServerName) == hv::forms::LCase(name))
            m_servers[i].EnabledThisRun = value;
}

void cls_AppSettings::s_EnableServerRegistry(const std::string& name, bool value) {
    if (ServerCount() > static_cast<std::int16_t>(m_servers.size())) OutOfRange();
    for (std::int16_t i = 0; i < ServerCount(); ++i) {
        if (hv::forms::LCase(m_servers[i].ServerName) != hv::forms::LCase(name)) continue;
        m_servers[i].ServerEnable = value;
        cls_RegOp reg;
        reg.Root(HKEY_LOCAL_MACHINE);
        reg.Key(kServersKey + std::to_string(i + 1));
        if (!reg.Value("ServerEnable", std::int32_t{value ? 1 : 0}))
            throw GdxError(ERROR_ACCESS_DENIED,
                           "The server choice could not be stored in the machine settings.");
    }
}

void cls_AppSettings::s_UpdateDeviceVersions() {
    try {
        if (IniFilePath().empty()) throw GdxError(kErrIniPathNotFound, "");
        cls_RegOp types;
        types.Root(HKEY_LOCAL_MACHINE);
        types.Key("Software\\Orvik\\GDX\\DeviceTypes");
        const RegValue count = types.Value("DeviceTypeCount");
        const auto* n = std::get_if<std::int32_t>(&count);
        m_deviceTypeCount = static_cast<std::int16_t>(
            std::clamp<std::int32_t>(n ? *n : std::atoi(TextOf(count).c_str()), 0, INT16_MAX));
        for (int t = 1; t <= m_deviceTypeCount; ++t) {
            if (t > kMaxDeviceTypes) OutOfRange();
            cls_RegOp one;
            one.Root(HKEY_LOCAL_MACHINE);
            one.Key("Software\\Orvik\\GDX\\DeviceTypes\\" + std::to_string(t));
            m_deviceTypes[t] = hv::forms::UCase(TextOf(one.Value("DeviceType")));
        }
        for (int t = 1; t <= m_deviceTypeCount; ++t) {
            const std::string code = m_deviceTypes[t];
            int found = 0;
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(IniFilePath(), ec)) {
                const std::string name = entry.path().filename().string();
                // The pattern <code>*.ini, compared without regard to case as the file system
                // of the program's origin does.
                if (hv::forms::UCase(name).rfind(code, 0) != 0) continue;
                if (name.size() < 4 || hv::forms::LCase(name.substr(name.size() - 4)) != ".ini")
                    continue;
                if (name.size() <= 9) continue;
                const std::string stem = name.substr(0, name.find('.'));
                if (++found > kMaxVersions) {
                    m_versionCounts[t] = kMaxVersions;
                    OutOfRange();
                }
                m_versions[t][found] =
                    hv::forms::UCase(stem.substr(std::min<std::size_t>(3, stem.size())));
            }
            m_versionCounts[t] = static_cast<std::int16_t>(found);
        }
    } catch (const GdxError& e) {
        std::int32_t number = e.Number();
        std::string desc = e.what();
        gs_ReportError(number, desc, "cls_AppSettings", "s_UpdateDeviceVersions", true);
    }
}

const std::string& cls_AppSettings::DeviceType(std::int16_t i) const {
    if (i < 0 || i > kMaxDeviceTypes) OutOfRange();
    return m_deviceTypes[static_cast<std::size_t>(i)];
}

std::int16_t cls_AppSettings::VersionCount(std::int16_t i) const {
    if (i < 0 || i > kMaxVersions) OutOfRange();
    return i <= kMaxDeviceTypes ? m_versionCounts[static_cast<std::size_t>(i)] : 0;
}

const std::string& cls_AppSettings::Version(std::int16_t d, std::int16_t v) const {
    if (d < 0 || d > kMaxDeviceTypes || v < 0 || v > kMaxVersions) OutOfRange();
    return m_versions[static_cast<std::size_t>(d)][static_cast<std::size_t>(v)];
}

std::int32_t cls_AppSettings::fl_SetLastSearchedHARTAddress(const std::vector<std::int32_t>& v) {
    m_hart = v;
    return 0;
}
std::int32_t cls_AppSettings::fl_SetLastSearchedModbusAddress(const std::vector<std::int32_t>& v) {
    m_modbus = v;
    return 0;
}
std::int32_t cls_AppSettings::fl_LastSearchedHARTAddress(std::int16_t i) const {
    return EntryOf(m_hart, LastSearchedHARTAddCount(), i);
}
std::int32_t cls_AppSettings::fl_LastSearchedModbusAddress(std::int16_t i) const {
    return EntryOf(m_modbus, LastSearchedModbusAddCount(), i);
}
void cls_AppSettings::s_LastSearchedHARTAddress(std::int16_t i, std::int32_t v) {
    SetFromEnd(m_hart, LastSearchedHARTAddCount(), i, v);
}
void cls_AppSettings::s_LastSearchedModbusAddress(std::int16_t i, std::int32_t v) {
    SetFromEnd(m_modbus, LastSearchedModbusAddCount(), i, v);
}
void cls_AppSettings::s_AddAndShiftHART(std::int32_t a) {
    AddAndShift(m_hart, LastSearchedHARTAddCount(), a);
}
void cls_AppSettings::s_AddAndShiftModbus(std::int32_t a) {
    try {
        AddAndShift(m_modbus, LastSearchedModbusAddCount(), a);
        if (m_modbus.size() < 10) OutOfRange();
        m_modbus[9] = kSensorBusAddress;
    } catch (const GdxError&) {
        // Ends silently; what was moved stays moved.
    }
}
void cls_AppSettings::s_MoveToHeadHART(std::int32_t a) {
    MoveToHead(m_hart, LastSearchedHARTAddCount(), a);
}
void cls_AppSettings::s_MoveToHeadModbus(std::int32_t a) {
    MoveToHead(m_modbus, LastSearchedModbusAddCount(), a);
}

void cls_AppSettings::RecordSearchedAddress(const std::string& protocol, std::int32_t address) {
    const bool hart = protocol == "HART";
    if (!hart && protocol != "Modbus") return;
    auto& list = hart ? m_hart : m_modbus;
    std::int16_t& count = hart ? m_LastSearchedHARTAddCount : m_LastSearchedModbusAddCount;
    const int n = std::min<int>(count, static_cast<int>(list.size()));
    if (std::find(list.begin(), list.begin() + n, address) != list.begin() + n) {
        hart ? s_MoveToHeadHART(address) : s_MoveToHeadModbus(address);
    } else if (count > 9) {
        hart ? s_AddAndShiftHART(address) : s_AddAndShiftModbus(address);
    } else {
        ++count;
        hart ? s_LastSearchedHARTAddress(count - 1, address)
             : s_LastSearchedModbusAddress(count - 1, address);
    }
}

}  // namespace gdx
