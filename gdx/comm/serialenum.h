// The serial ports of the machine as the communication windows show them: cls_SerialEnum with
// its cls_SerialPort records (a snapshot taken at creation), the port-list entry texts and the
// comparison of two port names by the device they open. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gdx {

// Where the enumeration looks: the sysfs tree and the device folder. Tests point them at a
// tree of their own.
struct SerialRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
};
SerialRoots& MachineSerialRoots();

class cls_SerialPort {
public:
    const std::string& DeviceDescription() const { return m_description; }
    const std::string& FriendlyName() const { return m_friendly; }
    const std::string& HardwareID() const { return m_hardwareId; }
    const std::string& LocationInfo() const { return m_location; }
    const std::string& Name() const { return m_name; }
    const std::string& PhysicalObjectName() const { return m_physical; }
    // The device node, the driver and why the user may not open it ("" when they may).
    const std::string& DevicePath() const { return m_devicePath; }
    const std::string& Driver() const { return m_driver; }
    const std::string& AccessHint() const { return m_accessHint; }

private:
    friend class cls_SerialEnum;
    std::string m_friendly, m_description, m_hardwareId, m_location, m_physical, m_name;
    std::string m_devicePath, m_driver, m_accessHint;
};

class cls_SerialEnum {
public:
    cls_SerialEnum();
    std::int32_t Count() const { return std::int32_t(m_ports.size()); }
    // By 1-based position or by name (without case); GdxError 9 when not listed.
    const cls_SerialPort& Item(std::int32_t position) const;
    const cls_SerialPort& Item(const std::string& name) const;
    const std::vector<cls_SerialPort>& Items() const { return m_ports; }
    // Names that were listed twice; the later port of such a name is left out.
    const std::vector<std::string>& Duplicates() const { return m_duplicates; }
    void Refresh();

private:
    std::vector<cls_SerialPort> m_ports;
    std::vector<std::string> m_duplicates;
};

// The entry of a port list: the name, upper-cased, then the description, the device node
// when the name is another one, and the access hint, in parentheses.
std::string SerialPortEntryText(const cls_SerialPort& port);
// The entries of a port list; "COM1" to "COM16" when no port is found (logged as -112).
std::vector<std::string> AvailableSerialPortEntries();
// The port name of an entry: the text before the first "(", trimmed.
std::string fc_GetSerialPortName(const std::string& entry);
// Whether two port names open one device: both resolved (COMn, links), compared without case.
bool SameSerialPort(const std::string& a, const std::string& b);

}  // namespace gdx
