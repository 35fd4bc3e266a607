/*
 * Pairs two directions of conversion so that what VariantToText writes for a finite number,
 * TextToVariant reads back as the same value. Floats and doubles go through ExactText, which tests
 * its own output with the parser that will later read it; single-precision NaNs and infinities
 * take a separate pair of functions first. Number formatting and parsing share one "C" locale
 * object. The remaining functions are small, stateless helpers on bits, dates and digits.
 */
#include "linkhub/value_conv.h"

#include <locale.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "linkhub/linkhub_interfaces.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"

namespace hv::linkhub {

namespace {

// Only this bit pattern and its negative have short names; SpecialFloatText writes other NaNs with
// their bits in hexadecimal.
constexpr std::uint32_t kQuietNan = 0x7FC00000u;
constexpr std::uint32_t kSignBit = 0x80000000u;

// Files carry a decimal point whatever the host's locale is.
locale_t CLocale() {
    // Made once, on first use, and kept for the life of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Six decimals where they give the value back, as the files have always held them; else the
// fewest digits that do, without an exponent (an upload takes digits, "." and "-" only) while
// that fits the 50 bytes the parsers read.
template <typename T>
std::string ExactText(T v, T (*parse)(const std::string&)) {
    // 0.5 stays "0.500000", but 0.0000001 would come out as "0.000000" and read back as 0, so it
    // is written as "0.0000001" instead.
    std::string six = Fixed6(double(v));
    const T back = parse(six);
    // Bits are compared, not values: == would take 0 and -0 as equal and never let a NaN match
    // itself.
    if (six.size() <= 50 && std::memcmp(&back, &v, sizeof v) == 0) return six;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    // Without a format, to_chars may choose an exponent: 1e60 needs 61 digits written out, which
    // NumberText would cut at 50 and so change the value, but "1e+60" fits.
    if (r.ec != std::errc() || r.ptr - buf > 50) r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The numeric parsers read the text as the ANSI code page gives it, at most 50 bytes.
std::string NumberText(std::u16string_view text) {
    std::string ansi = FromUtf16(text);
    if (ansi.size() > 50) ansi.resize(50);
    return ansi;
}

// strtol on a 32-bit long: out of range saturates.
LONG ParseLong(const std::string& s) {
    // strtoll saturates at 64 bits itself, so even a far longer number ends at the right limit
    // here: "3000000000" gives 2147483647.
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return LONG(v);
}

double ParseDouble(const std::string& s) {
    return strtod_l(s.c_str(), nullptr, CLocale());
}

// Straight to single precision: through a double, a text could round twice.
float ParseFloat(const std::string& s) {
    return strtof_l(s.c_str(), nullptr, CLocale());
}

// A failed conversion gives an empty text, just as VariantToText gives for a type it does not
// handle.
std::u16string Converted(const VARIANT& value, VARTYPE to) {
    Variant out;
    if (FAILED(VariantChangeTypeEx(out.Get(), &value, 0, 0, to))) return {};
    return std::u16string(out->bstrVal ? out->bstrVal : u"", SysStringLen(out->bstrVal));
}

}  // namespace

std::string Fixed6(double v) {
    // snprintf takes no locale argument, so the calling thread's locale is switched and must be
    // put back before returning; other threads are unaffected.
    const locale_t old = uselocale(CLocale());
    // The largest double needs 309 digits, a point, six decimals and perhaps a sign, which fits.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", v);
    uselocale(old);
    return buf;
}

std::u16string VariantToText(const VARIANT& value) {
    switch (value.vt) {
        case VT_I2:
            return ToUtf16(std::to_string(value.iVal));
        case VT_I4:
            return ToUtf16(std::to_string(value.lVal));
        // The servers hand some registers over unsigned or as bytes; they are numbers too.
        case VT_UI2:
            return ToUtf16(std::to_string(value.uiVal));
        case VT_UI4:
            return ToUtf16(std::to_string(value.ulVal));
        case VT_UI1:
            return ToUtf16(std::to_string(unsigned(value.bVal)));
        case VT_I1:
            return ToUtf16(std::to_string(int(value.cVal)));
        case VT_R4:
            // Must come before ExactText, whose plain number form would lose the bits of an
            // unusual NaN.
            if (std::string special = SpecialFloatText(value.fltVal); !special.empty())
                return ToUtf16(special);
            return ToUtf16(ExactText(value.fltVal, ParseFloat));
        case VT_R8:
            return ToUtf16(ExactText(value.dblVal, ParseDouble));
        case VT_DATE:
            return Converted(value, VT_BSTR);
        case VT_BSTR:
            return std::u16string(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal));
        case VT_BOOL:
            // Any non-zero value counts, so both VARIANT_TRUE (-1) and the 1 that TextToVariant
            // stores give "True".
            return value.boolVal != 0 ? u"True" : u"False";
        default:
            return {};
    }
}

Variant TextToVariant(std::u16string_view text, VARTYPE type) {
    Variant out;
    VARIANT& v = *out.Get();
    switch (type) {
        case VT_I2:
            v.vt = VT_I2;
            v.iVal = SHORT(ParseLong(NumberText(text)));
            break;
        case VT_I4:
            v.vt = VT_I4;
            v.lVal = ParseLong(NumberText(text));
            break;
        case VT_R4:
            v.vt = VT_R4;
            // Tried on the whole text first, so that a NaN's bit image is restored exactly;
            // whatever does not match in full goes to the ordinary parser.
            if (std::optional<float> special = ParseSpecialFloat(FromUtf16(text)))
                v.fltVal = *special;
            else
                v.fltVal = ParseFloat(NumberText(text));
            break;
        case VT_R8:
            v.vt = VT_R8;
            v.dblVal = ParseDouble(NumberText(text));
            break;
        case VT_DATE: {
            Variant source{text};
            // VARIANT_NOUSEROVERRIDE makes the locale's standard date settings apply, not the
            // user's own changes to them.
            const HRESULT hr =
                VariantChangeTypeEx(out.Get(), source.Get(), 0, VARIANT_NOUSEROVERRIDE, VT_DATE);
            if (FAILED(hr)) {
                // Emptied before the error is set, so that nothing from the conversion remains
                // under the new type.
                out.Clear();
                v.vt = VT_ERROR;
                v.scode = hr;
            }
            break;
        }
        case VT_BSTR:
            out = Variant{text};
            break;
        case VT_BOOL:
            // 1, not VARIANT_TRUE: the stored files and their readers expect it.
            v.vt = VT_BOOL;
            // The comparison is exact: "true" or "1" gives 0.
            v.boolVal = text == u"True" ? 1 : 0;
            break;
        default:
            v.vt = VT_ERROR;
            v.scode = DISP_E_PARAMNOTFOUND;
            break;
    }
    return out;
}

std::string SpecialFloatText(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (!std::isnan(value)) return {};
    // From here on the value is a NaN, which only its bits can tell apart.
    if (bits == kQuietNan) return "nan";
    if (bits == (kQuietNan | kSignBit)) return "-nan";
    char buf[24];
    // Padded to eight digits because ParseSpecialFloat accepts no other length.
    std::snprintf(buf, sizeof buf, "nan(0x%08X)", unsigned(bits));
    return buf;
}

std::optional<float> ParseSpecialFloat(std::string_view text) {
    std::string t(text);
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (t == "nan") return std::bit_cast<float>(kQuietNan);
    if (t == "-nan") return std::bit_cast<float>(kQuietNan | kSignBit);
    if (t == "inf") return std::numeric_limits<float>::infinity();
    if (t == "-inf") return -std::numeric_limits<float>::infinity();
    constexpr std::string_view open = "nan(0x";
    // The 9 is eight hexadecimal digits and the closing bracket. The length is tested first, so
    // the eight characters read below are sure to exist.
    if (t.size() != open.size() + 9 || t.compare(0, open.size(), open) != 0 || t.back() != ')')
        return std::nullopt;
    std::uint32_t bits = 0;
    const char* first = t.data() + open.size();
    const auto r = std::from_chars(first, first + 8, bits, 16);
    // from_chars stops quietly at the first character that is no hexadecimal digit, so the end
    // position must be checked as well.
    if (r.ec != std::errc() || r.ptr != first + 8) return std::nullopt;
    const float f = std::bit_cast<float>(bits);
    // The bits of an ordinary number or an infinity are refused: "nan(0x3F800000)" would otherwise
    // yield 1.0.
    if (!std::isnan(f)) return std::nullopt;
    return f;
}

bool IsUnsetDateReading(const VARIANT& value) {
    SYSTEMTIME st{};
    st.wYear = 2010;
    st.wMonth = 1;
    st.wDay = 1;
    DATE unset = 0;
    // Only midnight exactly matches; a reading later on the same day counts as a date that was
    // set.
    return value.vt == VT_DATE && SystemTimeToVariantTime(&st, &unset) && value.date == unset;
}

LONG DecimalPlaces(std::string_view text) {
    std::string s(text);
    // "1.5e-3" becomes "0.001500" and so gives 6, while "1.250" is counted as it stands, trailing
    // zero included, and gives 3.
    if (s.find_first_of("eE") != std::string::npos) s = Fixed6(ParseDouble(s));
    const size_t point = s.find('.');
    if (point == std::string::npos) return 0;
    return LONG(s.size() - point - 1);
}

HRESULT CheckBit(LONG value, LONG index, LONG* set) {
    // Tested before the pointer, so a bad index gives this code even when set is null. The shift
    // below works on an unsigned copy, so bit 31 of -1 comes out as 1.
    if (index < 0 || index > 31) return E_SM_OUT_OF_LIMIT;
    if (!set) return E_POINTER;
    *set = (std::uint32_t(value) >> index) & 1u;
    return S_OK;
}

std::string ConvertLongToHex(LONG value) {
    char buf[16];
    // 255 gives "ff", 0 gives "0" and -1 gives "ffffffff".
    std::snprintf(buf, sizeof buf, "%x", unsigned(value));
    return buf;
}

LONG ConvertFloatToDword(float value) {
    // The bits are copied, not the number converted: 1.0 gives 0x3F800000, which is 1065353216,
    // and a value with its sign bit set gives a negative result.
    return std::bit_cast<LONG>(value);
}

}  // namespace hv::linkhub
