/*
 * Judges typed names and numbers and writes register values in hexadecimal. gfb_IsValidDeviceName
 * builds on the letter checks, and gfv_MakeHex converts only what gfv_IsValidNumber has accepted.
 */
#include "gdx/core/textchecks.h"

#include <cmath>
#include <cstdio>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"

namespace gdx {
namespace {

// ASCII letters only: the bytes of an accented letter in UTF-8 count as no letter.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool gfv_ContainsNoLetters(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (IsLetter(c)) return false;
    return true;
}

bool gfv_ContainsNoLettersOrHash(const std::string& text) {
    if (text.empty() || text[0] == '_') return false;
    for (char c : text)
        if (IsLetter(c) || c == '#') return false;
    return true;
}

// A name needs a letter, a "#" or a leading underscore: "123" is refused, "T1" and "_12" pass.
bool gfb_IsValidDeviceName(const std::string& name) {
    if (name.empty()) return false;
    if (gfv_ContainsNoLettersOrHash(name)) return false;
    if (name.find_first_of("![]*?/\\,;:'<>+.") != std::string::npos) return false;
    return name.find(' ') == std::string::npos;
}

bool gfv_IsValidNumber(const std::optional<std::string>& text, hv::forms::NumberFormat format) {
    if (!text || text->empty()) return false;
    const auto localeValue = hv::forms::CDbl(*text, format);
    if (!localeValue) return false;
    const std::size_t lower = text->find('e');
    const std::size_t e = lower != std::string::npos ? lower : text->find('E');
    // Only the part before the exponent is compared: "1e3" is judged by "1". Each recursion gets a
    // shorter text, so it ends.
    if (e != std::string::npos) {
        const std::string first = text->substr(0, e);
        // In "&HE5" the E is a hexadecimal digit, and the whole text has already converted above.
        if (first == "&H") return true;
        return gfv_IsValidNumber(first, format);
    }
    // With a decimal comma "1,75" reads as 1.75 and by Val as 1, which passes; "1,234" read as
    // 1234 against 1 is refused.
    return std::fabs(hv::forms::Val(*text) - *localeValue) <= 1.0;
}

std::string gfv_MakeHex(const std::string& value, hv::forms::NumberFormat format) {
    if (!gfv_IsValidNumber(value, format)) return value;
    const auto n = hv::forms::CLng(*hv::forms::CDbl(value, format));
    if (!n) {
        Ctx().Err = {6, "Overflow"};
        gs_ReportError(6, "bas_GlobalProcedures", "gfv_MakeHex", true);
        return value;
    }
    char digits[9];
    // The cast gives negative numbers in two's complement: -1 becomes "0xFF FF FF FF".
    std::snprintf(digits, sizeof digits, "%08X", static_cast<std::uint32_t>(*n));
    std::string out = "0x";
    for (int i = 0; i < 8; i += 2) {
        if (i) out += ' ';
        out += digits[i];
        out += digits[i + 1];
    }
    return out;
}

bool gfb_IsSupported(const std::string& list, const std::string& value) {
    // An empty value is found in every list, and "1" is found in "10".
    return hv::forms::LCase(list).find(hv::forms::LCase(value)) != std::string::npos;
}

}  // namespace gdx
