// The check of a device program file (".cry") before anything of it reaches the device: a text
// of hexadecimal byte pairs, separated by line ends or blanks. The file itself is outside input
// chosen by the user; the communication client splits it into blocks once it passed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#pragma GCC visibility push(hidden)

namespace gdx {

// The most a device program file may hold: 2000 blocks of 252 bytes, written as byte pairs
// with a line end each.
inline constexpr std::size_t kProgramFileMaxSize = 2000 * (252 * 2 + 2);

// Why the text is no device program (in words for the user), or nothing when it is one: it
// holds a byte, only hexadecimal digits and blanks or line ends, and no digit run of odd
// length (a byte cut short).
std::optional<std::string> ProgramFileFault(std::string_view text);

// The same for a file, and also a file that cannot be read or is larger than kProgramFileMaxSize.
std::optional<std::string> CheckProgramFile(const std::string& path);

}  // namespace gdx

#pragma GCC visibility pop
