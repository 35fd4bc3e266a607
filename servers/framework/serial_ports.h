// The serial ports present on the machine, as the list a channel offers its clients.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "servers/common/hlv_string.h"

// The name a channel opens a port by: "COM<n+1>" for /dev/ttyS<n> (the name the port's
// resolver maps back), the device path for every other port.
CHLVString CommPortNameFromPath(std::string_view devicePath);

// One port and its facts.
struct CommPortInfo {
    CHLVString m_strFriendlyName;
    CHLVString m_strDeviceDesc;
    CHLVString m_strHardwareId;
    CHLVString m_strLocation;
    CHLVString m_strPhysicalName;
    CHLVString m_strPortName;
};

class CCommPortEnum {
public:
    // The system trees to read; tests pass their own.
    explicit CCommPortEnum(std::filesystem::path sysRoot = "/sys",
                           std::filesystem::path devRoot = "/dev");
    virtual ~CCommPortEnum();
    CCommPortEnum(const CCommPortEnum&) = delete;
    CCommPortEnum& operator=(const CCommPortEnum&) = delete;

    // Rebuilds the list: COM ports by their number (COM10 after COM9), then the other serial
    // ports (USB, ACM, Bluetooth links) in the order the system lists them.
    void Refresh();
    // "COM1;Communications Port;/dev/ttyUSB0;FT232R USB UART;" (port name and description per
    // port); enumerates first when the list is empty. No ports: "".
    CHLVString GetPortList();
    // Deletes every record; gives how many there were.
    int Clear();

    const std::vector<std::unique_ptr<CommPortInfo>>& Ports() const { return m_ports; }

private:
    std::filesystem::path m_sysRoot;
    std::filesystem::path m_devRoot;
    std::vector<std::unique_ptr<CommPortInfo>> m_ports;
};
