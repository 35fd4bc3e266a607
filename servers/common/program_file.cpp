#include "servers/common/program_file.h"

namespace hv {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool SplitProgramBlocks(std::string_view text, std::vector<std::vector<std::uint8_t>>* blocks) {
    blocks->clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::vector<std::uint8_t> block;
        while (pos < text.size() && block.size() < kProgramBlockMax) {
            const int hi = HexValue(text[pos]);
            const int lo = pos + 1 < text.size() ? HexValue(text[pos + 1]) : -1;
            if (hi >= 0 && lo >= 0) {
                block.push_back(std::uint8_t(hi * 16 + lo));
                pos += 2;
                continue;
            }
            ++pos;
            if (block.size() >= kProgramBlockEndsFrom && hi < 0) break;
        }
        if (block.empty()) break;
        if (blocks->size() == kProgramMaxBlocks) return false;
        blocks->push_back(std::move(block));
    }
    return true;
}

}  // namespace hv
