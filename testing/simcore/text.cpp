#include "testing/simcore/text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace hv::simcore {

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

bool ToLong(const std::string& s, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: "0x1F" is 31 and "010" is 8. strtol reports overflow only
    // through errno and never clears it, hence the reset above.
    const long v = std::strtol(s.c_str(), &end, 0);
    if (*end || errno) return false;
    *out = v;
    return true;
}

bool ToDouble(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Overflow comes back from strtod as infinity, so the finite test refuses it together with a
    // literal "inf" or "nan".
    if (*end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

std::string FormatNumber(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

std::vector<std::string> SplitFields(const std::string& value) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(value);
    while (std::getline(in, field, ',')) out.push_back(Trim(field));
    // getline yields nothing after a final comma, so that field is added here: "a,b," gives "a",
    // "b" and "". An empty value gives no fields.
    if (!value.empty() && value.back() == ',') out.emplace_back();
    return out;
}

std::optional<double> FieldNumber(const std::string& field, bool whole) {
    if (field.empty() || field[0] == '~') return std::nullopt;
    std::istringstream in(field);
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    double v = 0;
    // Reaching eof shows that the number ran to the field's end. "12 mA" gives 12 normally and no
    // value with whole set.
    if (!(in >> v) || (whole && !in.eof())) return std::nullopt;
    return v;
}

std::vector<uint8_t> PackAscii(const std::string& text, size_t chars) {
    std::string t = text.substr(0, chars);
    t.resize(chars, ' ');
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 4 <= chars; i += 4) {
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const auto c = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(t[i + k])));
            // Only the low six bits survive: "ABCD" has codes 1, 2, 3, 4 and packs to 04 20 C4.
            group = (group << 6) | (c & 0x3F);
        }
        for (int shift : {16, 8, 0}) out.push_back(uint8_t(group >> shift));
    }
    return out;
}

std::string UnpackAscii(const uint8_t* bytes, size_t count) {
    std::string out;
    for (size_t i = 0; i + 3 <= count; i += 3) {
        const uint32_t group =
            uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int k = 3; k >= 0; --k) {
            const uint8_t c = (group >> (6 * k)) & 0x3F;
            // Codes below 32 regain the dropped bit, so 1 becomes 'A' (65); 32 to 63 already are
            // their ASCII values.
            out.push_back(static_cast<char>(c < 32 ? c + 64 : c));
        }
    }
    return out;
}

}  // namespace hv::simcore
