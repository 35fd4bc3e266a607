// The readable breakdown of one logged HART frame, as the communication log window shows it
// when the user double-clicks a line of the HART server: address, command, byte count, status,
// register range of the commands 200 to 202, data bytes and checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdx::logs {

// The fields of a log line, split at every blank (two blanks give an empty field).
std::vector<std::string> SplitLogLine(const std::string& line);

// The value of a logged byte text: the first character fills the high digit, the second the
// low one, other characters count as 0. A hexadecimal digit past the second is refused:
// `refused` is set and the value is 0.
std::int32_t HexByteValue(const std::string& text, bool& refused);

struct FrameBreakdown {
    std::string text;
    // Empty when the whole frame was decoded; otherwise why it stopped, and `text` ends in
    // " ... Unable to parse!".
    std::string failure;
    // Byte texts with a hexadecimal digit past the second, each taken as 0.
    std::vector<std::string> refusedBytes;
};
// Decodes a log line (time, an empty field, "Q" or "R", the status word, the frame bytes, all
// separated by single blanks). Lines are separated by CR LF.
FrameBreakdown HartFrameBreakdown(const std::string& line);

// The window's functions: as above, each failure reported silently.
std::int32_t fl_HexToLong(const std::string& c_Hex);
std::string fc_TranslateHART(const std::string& c_LogLine);

}  // namespace gdx::logs
