/*
 * Decides whether a text can be a device program before it is sent. CheckProgramFile reads the
 * file within a size limit and hands the text to ProgramFileFault, which scans it character by
 * character and finally tries the block split. The first fault found ends the check and is
 * returned as a sentence for the user.
 */
#include "gdx/model/programfile.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "servers/common/program_file.h"

namespace gdx {

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::optional<std::string> ProgramFileFault(std::string_view text) {
    std::size_t line = 1, run = 0, bytes = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // One line end is added past the text, so a last digit run without a line end is closed
        // and counted as well. "0A1" leaves run at 3, which is odd, and is reported as cut short.
        const char c = i < text.size() ? text[i] : '\n';
        if (IsHex(c)) {
            ++run;
            continue;
        }
        if (!IsSeparator(c))
            return "Line " + std::to_string(line) +
                   " holds a character that is no hexadecimal digit.";
        if (run % 2 != 0)
            return "Line " + std::to_string(line) + " ends inside a byte: the file is cut short.";
        bytes += run / 2;
        run = 0;
        if (c == '\n') ++line;
    }
    if (bytes == 0) return std::string("The file holds no program bytes.");
    // The communication client splits the file by this rule; a file it would refuse is refused
    // here, before the device's program is stopped.
    std::vector<std::vector<std::uint8_t>> blocks;
    if (!hv::SplitProgramBlocks(text, &blocks))
        return "The file holds more than " + std::to_string(hv::kProgramMaxBlocks) +
               " program blocks: no device program is that long.";
    return std::nullopt;
}

std::optional<std::string> CheckProgramFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string("The file cannot be read.");
    std::string text;
    // Room for one byte above the limit lets the size test below tell a file of exactly the limit
    // from a larger one without reading the rest.
    text.resize(kProgramFileMaxSize + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kProgramFileMaxSize)
        return std::string("The file is larger than a device program can be.");
    return ProgramFileFault(std::string_view(text));
}

}  // namespace gdx
