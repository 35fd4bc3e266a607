// The port count that GetAvailablePorts answers.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

namespace hv::linkhub {

// The ports of a port list that are not printer ("LPT") or file ("FIL") ports; the prefixes
// are compared with their case.
LONG CountCommunicationPorts(const std::vector<std::string>& portNames);

// The machine's ports: on Linux the serial ports the platform finds (there is no printer
// spooler whose port list would hold printer and file ports).
std::vector<std::string> MachinePortNames();

}  // namespace hv::linkhub
