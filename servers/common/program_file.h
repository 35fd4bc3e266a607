// The blocks of a device program file (".cry"): the one rule by which the communication client
// splits a file and by which the configuration program judges it before the device's program
// is stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hv {

inline constexpr std::size_t kProgramBlockEndsFrom = 233;  // a block may end from this size on
inline constexpr std::size_t kProgramBlockMax = 252;
inline constexpr std::size_t kProgramMaxBlocks = 2000;

// The program blocks of a file's text, in file order: byte pairs are taken, anything else is
// skipped while a block is short, and ends a block of kProgramBlockEndsFrom bytes or more.
// False when the text holds more blocks than a device program can have.
bool SplitProgramBlocks(std::string_view text, std::vector<std::vector<std::uint8_t>>* blocks);

}  // namespace hv
