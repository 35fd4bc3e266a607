#include "servers/framework/serial_ports.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/serial/enumerate.h"

namespace {

constexpr std::string_view kComDevicePrefix = "/dev/ttyS";
constexpr int kMaxComNumber = 256;  // the port's resolver maps COM1..COM256

bool IsComName(const char* name) {
    return std::strncmp(name, "COM", 3) == 0;
}

// COM ports sort by their number; every other port after them.
long SortKey(const CommPortInfo& p) {
    const char* name = p.m_strPortName;
    if (!IsComName(name)) return LONG_MAX;
    return std::atol(name + 3);
}

}  // namespace

CHLVString CommPortNameFromPath(std::string_view path) {
    if (path.size() > kComDevicePrefix.size() && path.size() <= kComDevicePrefix.size() + 3 &&
        path.substr(0, kComDevicePrefix.size()) == kComDevicePrefix) {
        int n = 0;
        bool digits = true;
        for (char c : path.substr(kComDevicePrefix.size())) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (digits && n < kMaxComNumber) return CHLVString(("COM" + std::to_string(n + 1)).c_str());
    }
    return CHLVString(std::string(path).c_str());
}

CCommPortEnum::CCommPortEnum(std::filesystem::path sysRoot, std::filesystem::path devRoot)
    : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot)) {}

CCommPortEnum::~CCommPortEnum() {
    Clear();
}

int CCommPortEnum::Clear() {
    const int n = int(m_ports.size());
    m_ports.clear();
    return n;
}

void CCommPortEnum::Refresh() {
    Clear();
    for (const hv::serial::PortInfo& info : hv::serial::EnumeratePorts(m_sysRoot, m_devRoot)) {
        auto rec = std::make_unique<CommPortInfo>();
        rec->m_strFriendlyName = info.friendlyName.c_str();
        rec->m_strDeviceDesc = info.description.c_str();
        rec->m_strHardwareId = info.hardwareId.c_str();
        rec->m_strLocation = info.location.c_str();
        rec->m_strPhysicalName = info.physicalName.c_str();
        rec->m_strPortName = CommPortNameFromPath(info.portName);
        // Only communication ports: a COM name, or a serial device of a kind the port opens.
        if (!IsComName(rec->m_strPortName) && !hv::serial::IsSerialPortName(info.kernelName))
            continue;
        m_ports.push_back(std::move(rec));
    }
    std::stable_sort(
        m_ports.begin(), m_ports.end(),
        [](const std::unique_ptr<CommPortInfo>& a, const std::unique_ptr<CommPortInfo>& b) {
            return SortKey(*a) < SortKey(*b);
        });
}

CHLVString CCommPortEnum::GetPortList() {
    if (m_ports.empty()) Refresh();
    CHLVString list;
    for (const auto& p : m_ports) {
        list += p->m_strPortName;
        list += ';';
        list += p->m_strDeviceDesc;
        list += ';';
    }
    return list;
}
