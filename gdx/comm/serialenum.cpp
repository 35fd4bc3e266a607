/*
 * Lists the serial ports of the machine as texts for a selection box and turns a chosen text back
 * into a port name. cls_SerialEnum takes its ports from the platform enumeration and drops
 * repeated names; AvailableSerialPortEntries adds by-id links and pseudo-terminals which that list
 * lacks. Whether two names mean one port is decided by SameSerialPort, which compares resolved
 * paths. SerialPortEntryText and fc_GetSerialPortName belong together: the name stands before the
 * first "(", so a change of the format must be made in both.
 */
#include "gdx/comm/serialenum.h"

#include <strings.h>

#include <algorithm>

#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "platform/serial/enumerate.h"
#include "platform/serial/port.h"

namespace gdx {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kErrNoComPorts = -112;
constexpr int kFallbackPorts = 16;

// Removes blanks, not tabs: "  COM3 " gives a = 2 and a last position of 5, so 4 characters
// remain. A text of blanks alone returns early, because substr would throw for npos.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Upper(std::string s) {
    // The cast is needed because toupper is undefined for negative values, which a plain char
    // above 127 can have.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // Equal sizes are required first; otherwise "COM1" would match the start of "COM10".
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Hands out a reference to one shared object, so a change of the roots affects each later Refresh
// and AvailableSerialPortEntries.
SerialRoots& MachineSerialRoots() {
    static SerialRoots roots;
    return roots;
}

cls_SerialEnum::cls_SerialEnum() {
    Refresh();
}

void cls_SerialEnum::Refresh() {
    m_ports.clear();
    m_duplicates.clear();
    const SerialRoots& roots = MachineSerialRoots();
    for (const hv::serial::PortInfo& info : hv::serial::EnumeratePorts(roots.sys, roots.dev)) {
        cls_SerialPort p;
        p.m_name = info.userName;
        p.m_friendly = info.friendlyName;
        p.m_description = info.description;
        p.m_hardwareId = info.hardwareId;
        p.m_location = info.location;
        p.m_physical = info.physicalName;
        p.m_devicePath = info.portName;
        p.m_driver = info.driver;
        p.m_accessHint = info.accessHint;
        if (p.m_name.find("LPT") != std::string::npos) continue;
        // A name listed twice loses only its second port, not the whole list.
        const bool twice = std::any_of(m_ports.begin(), m_ports.end(), [&](const auto& q) {
            return EqualNoCase(q.m_name, p.m_name);
        });
        if (twice) {
            // The first port of a name stays. The name is kept so that AvailableSerialPortEntries
            // does not bring it back as a by-id link.
            m_duplicates.push_back(p.m_name);
            gs_ReportError(9, "cls_SerialEnum", "AddSerialPorts", true);
            continue;
        }
        m_ports.push_back(std::move(p));
    }
}

const cls_SerialPort& cls_SerialEnum::Item(std::int32_t position) const {
    // Positions count from 1 to Count(), so 0 is refused and position 1 reads element 0.
    if (position < 1 || position > Count()) throw GdxError(9, "Subscript out of range");
    return m_ports[size_t(position - 1)];
}

const cls_SerialPort& cls_SerialEnum::Item(const std::string& name) const {
    for (const auto& p : m_ports)
        if (EqualNoCase(p.Name(), name)) return p;
    throw GdxError(9, "Subscript out of range");
}

std::string SerialPortEntryText(const cls_SerialPort& port) {
    std::string inner = port.DeviceDescription();
    // The path is added when it tells something new. COM3 on /dev/ttyUSB0 shows no path; a port
    // named abc with description USB on that path becomes "ABC (USB, /dev/ttyUSB0)".
    if (!port.DevicePath().empty() && port.DevicePath() != port.Name() &&
        port.Name().rfind("COM", 0) != 0)
        inner += ", " + port.DevicePath();
    if (!port.AccessHint().empty()) inner += "; " + port.AccessHint();
    // A device path keeps its case: upper-cased it would name another file.
    const std::string name = Trim(port.Name());
    return (name.rfind('/', 0) == 0 ? name : Upper(name)) + " (" + inner + ")";
}

std::vector<std::string> AvailableSerialPortEntries() {
    std::vector<std::string> entries;
    cls_SerialEnum ports;
    for (const auto& p : ports.Items()) entries.push_back(SerialPortEntryText(p));
    // The lines that no sysfs entry shows: the pseudo-terminals of simulators and adapters'
    // by-id links whose port is not listed already.
    const SerialRoots& roots = MachineSerialRoots();
    const auto listed = [&](const std::string& path) {
        return std::any_of(ports.Items().begin(), ports.Items().end(), [&](const auto& p) {
            return SameSerialPort(p.Name(), path) || SameSerialPort(p.DevicePath(), path);
        });
    };
    std::error_code ec;
    std::vector<std::string> extra;
    // A name the enumeration left out as a second name of one port stays out here too.
    const auto refused = [&](const std::string& path) {
        return std::any_of(ports.Duplicates().begin(), ports.Duplicates().end(),
                           [&](const std::string& d) { return EqualNoCase(d, path); });
    };
    // With the error code passed, a directory that does not exist gives an empty loop instead of
    // an exception.
    for (const auto& e : fs::directory_iterator(roots.dev / "serial" / "by-id", ec))
        if (!listed(e.path().string()) && !refused(e.path().string()))
            extra.push_back(e.path().string());
    std::vector<std::string> ptys;
    for (const auto& e : fs::directory_iterator(roots.dev / "pts", ec)) {
        const std::string n = e.path().filename().string();
        // Names made of digits alone are taken, which leaves out the ptmx node in the same
        // directory.
        if (!n.empty() && std::all_of(n.begin(), n.end(), ::isdigit))
            ptys.push_back(e.path().string());
    }
    // In number order: /dev/pts/10 after /dev/pts/9.
    std::sort(ptys.begin(), ptys.end(), [](const std::string& a, const std::string& b) {
        // All paths share one directory, so the shorter path has the smaller number; paths of
        // equal length compare digit by digit.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::sort(extra.begin(), extra.end());
    for (const auto& path : extra)
        entries.push_back(path + " (" + AppText("APPID_ROAD_PORT_LINK") + ")");
    for (const auto& path : ptys)
        if (!listed(path))
            entries.push_back(path + " (" + AppText("APPID_ROAD_PORT_PSEUDOTERMINAL") + ")");
    if (entries.empty()) {
        gs_ReportError(kErrNoComPorts, "Frm_CommSettings", "s_GetAvailableSerialPorts", true);
        // With nothing found the error is reported and COM1 to COM16 are offered, so the caller
        // never gets an empty list.
        for (int n = 1; n <= kFallbackPorts; ++n) entries.push_back("COM" + std::to_string(n));
    }
    return entries;
}

std::string fc_GetSerialPortName(const std::string& entry) {
    // "COM3 (USB)" is cut at position 5 and trimmed to "COM3"; a text without a parenthesis is
    // taken whole.
    const size_t paren = entry.find('(');
    return Trim(paren == std::string::npos ? entry : entry.substr(0, paren));
}

bool SameSerialPort(const std::string& a, const std::string& b) {
    // Follows links, so a by-id link and the device it points to compare equal. A name that cannot
    // be resolved stands for itself, trimmed.
    auto resolve = [](const std::string& name) {
        DWORD error = 0;
        std::string path = hv::serial::ResolvePortName(Trim(name), &error);
        if (path.empty()) return Trim(name);
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(path, ec);
        return ec ? path : real.string();
    };
    // Two empty names would otherwise compare equal, and a port without a device path could pass
    // for another one.
    if (Trim(a).empty() || Trim(b).empty()) return false;
    return EqualNoCase(resolve(a), resolve(b));
}

}  // namespace gdx
