// The Visual Basic number and text rules that gdx's forms and modules rely on, in one place.
// Pure functions, no state: safe from any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace hv::forms {

// The separators of the user's number format. The decimal separator decides what the
// locale-aware conversions accept; thousands separators are never accepted inside a number, so
// "0,1" is not read as 1 in a "." locale.
struct NumberFormat {
    char decimal = '.';
};

// Val: the longest leading number, "." as the decimal point, blanks inside skipped, "&H" and
// "&O" integers; 0 when there is none.
double Val(std::string_view text);

// CDbl of a text: the whole text (blanks around it allowed) as a number by the format's
// decimal separator, with sign, exponent and "&H"/"&O" integers; nothing when it does not
// convert.
std::optional<double> CDbl(std::string_view text, NumberFormat format = {});
inline bool IsNumeric(std::string_view text, NumberFormat format = {}) {
    return CDbl(text, format).has_value();
}

// Rounding to `digits` decimals with halves to even (VB Round, CInt, CLng).
double RoundHalfEven(double value, int digits = 0);
// CLng: halves to even; nothing outside the signed 32-bit range.
std::optional<std::int32_t> CLng(double value);

// Format(value, "0.000")-style fixed decimals, rounded as Format does (halves away from
// zero), with the format's decimal separator.
std::string FormatFixed(double value, int decimals, NumberFormat format = {});

// Format(time, "dd-mmm-yyyy hh:mm:ss") with English month abbreviations.
std::string FormatDateTime(std::time_t when);

// Lower and upper case of the ASCII letters only, as gdx compares names.
std::string LCase(std::string_view text);
std::string UCase(std::string_view text);
std::string Trim(std::string_view text);

}  // namespace hv::forms
