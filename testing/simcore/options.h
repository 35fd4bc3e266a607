// The options a simulated gauge was built and licensed with, in its option words (hardware
// configuration, software configuration and support) by the bit names its description gives:
// the demonstration's device has every option a description names but the wireless link, so
// that every function it offers can be reached.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace hv::simcore {

// The description's option words, by identifier in lower case: each the bits of the options
// the device has, among those the word's bit table names. Empty when the file cannot be read.
// Given the device's type name ("vrn") and packed version, it also holds the status words whose
// bits say that the device's configuration supports an option it has, from the version whose
// software does.
std::map<std::string, uint32_t> OptionWords(const std::string& path, const std::string& family = {},
                                            uint32_t version = 0);

// The boot software's version a simulated device reports of itself ("1B0", packed as a
// version register: number, letter and build in the upper three bytes).
inline constexpr uint32_t kBootSoftwareVersion = 0x01420000;

}  // namespace hv::simcore
