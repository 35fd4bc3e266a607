/*
 * Counts port names by testing their first three letters, and collects names from the platform's
 * serial port enumeration; of COM1, LPT1 and FILE: one counts.
 */
#include "linkhub/ports.h"

#include "platform/serial/enumerate.h"

namespace hv::linkhub {

LONG CountCommunicationPorts(const std::vector<std::string>& portNames) {
    LONG count = 0;
    for (const std::string& name : portNames)
        if (name.compare(0, 3, "LPT") != 0 && name.compare(0, 3, "FIL") != 0) ++count;
    return count;
}

std::vector<std::string> MachinePortNames() {
    std::vector<std::string> names;
    for (const auto& port : serial::EnumeratePorts()) names.push_back(port.portName);
    return names;
}

}  // namespace hv::linkhub
