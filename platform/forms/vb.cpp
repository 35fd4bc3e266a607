#include "platform/forms/vb.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace hv::forms {
namespace {

// Numbers are read and written in the C form whatever locale the process runs in (the widget
// application takes the user's at start): "2.5" must never read as 2 where the decimal mark
// is a comma.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

double ToDouble(const char* text) {
    return strtod_l(text, nullptr, CLocale());
}

// snprintf in the C locale (this thread only, for the one call).
template <class... A>
void PrintC(char* buf, std::size_t size, const char* format, A... args) {
    const locale_t old = uselocale(CLocale());
    std::snprintf(buf, size, format, args...);
    uselocale(old);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "&H" and "&O" integers: up to 4 digits are a 16-bit value, up to 8 (hex) or 11 (octal) a
// 32-bit one, two's complement either way, as VB types the literal.
std::optional<double> RadixLiteral(std::string_view digits, int radix) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (radix == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        else
            return std::nullopt;
        if (d >= radix) return std::nullopt;
        v = v * radix + d;
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    if (v <= 0xFFFF && digits.size() <= 4) return static_cast<double>(static_cast<std::int16_t>(v));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

// Parses sign, mantissa with the given decimal separator and exponent from text[i...]; returns
// the normalised text for strtod and advances i past what was read.
std::string Mantissa(std::string_view text, std::size_t& i, char decimal, bool skipBlanks) {
    std::string out;
    auto skip = [&] {
        while (skipBlanks && i < text.size() && IsBlank(text[i])) ++i;
    };
    skip();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out += text[i++];
    skip();
    bool digits = false, point = false;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            out += c;
            digits = true;
        } else if (c == decimal && !point) {
            out += '.';
            point = true;
        } else if (!(skipBlanks && IsBlank(c))) {
            break;
        }
        ++i;
    }
    if (!digits) return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp += text[j++];
        const std::size_t start = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            exp += text[j++];
        if (j > start) {
            out += exp;
            i = j;
        }
    }
    return out;
}

}  // namespace

double Val(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i + 1 < text.size() && text[i] == '&') {
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        if (k == 'H' || k == 'O') {
            std::size_t j = i + 2;
            const int radix = k == 'H' ? 16 : 8;
            while (j < text.size() &&
                   (radix == 16 ? std::isxdigit(static_cast<unsigned char>(text[j]))
                                : (text[j] >= '0' && text[j] <= '7')))
                ++j;
            return RadixLiteral(text.substr(i + 2, j - i - 2), radix).value_or(0.0);
        }
    }
    const std::string m = Mantissa(text, i, '.', true);
    if (m.empty()) return 0.0;
    return ToDouble(m.c_str());
}

std::optional<double> CDbl(std::string_view text, NumberFormat format) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    text = text.substr(b, e - b);
    if (text.empty()) return std::nullopt;
    if (text.size() > 2 && text[0] == '&') {
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
        if (k == 'H') return RadixLiteral(text.substr(2), 16);
        if (k == 'O') return RadixLiteral(text.substr(2), 8);
    }
    std::size_t i = 0;
    const std::string m = Mantissa(text, i, format.decimal, false);
    if (m.empty() || i != text.size()) return std::nullopt;
    const double v = ToDouble(m.c_str());
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

double RoundHalfEven(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    const double x = value * scale;
    // Judged on the decimal text of x, so 2.675 * 100 = 267.49999... does not count as a half.
    char buf[64];
    PrintC(buf, sizeof buf, "%.9f", x);
    const double r = ToDouble(buf);
    const double fl = std::floor(r);
    const double diff = r - fl;
    double out;
    if (diff > 0.5)
        out = fl + 1;
    else if (diff < 0.5)
        out = fl;
    else
        out = std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1;
    return out / scale;
}

std::optional<std::int32_t> CLng(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = RoundHalfEven(value);
    if (r < std::numeric_limits<std::int32_t>::min() ||
        r > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}

std::string FormatFixed(double value, int decimals, NumberFormat format) {
    const double scale = std::pow(10.0, decimals);
    char probe[64];
    PrintC(probe, sizeof probe, "%.9f", std::fabs(value) * scale);
    const double rounded = std::floor(ToDouble(probe) + 0.5) / scale;
    char buf[64];
    PrintC(buf, sizeof buf, "%.*f", decimals, value < 0 ? -rounded : rounded);
    std::string s = buf;
    if (s == "-0" || (s.starts_with("-0.") && s.find_first_not_of("0.", 1) == std::string::npos))
        s.erase(0, 1);
    for (char& c : s)
        if (c == '.') c = format.decimal;
    return s;
}

std::string FormatDateTime(std::time_t when) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%s-%04d %02d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon],
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string LCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string UCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return std::string(text.substr(b, e - b));
}

}  // namespace hv::forms
