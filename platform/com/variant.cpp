// VARIANT: clear, copy and OLE's conversion rules (banker's rounding, DISP_E_OVERFLOW,
// DISP_E_TYPEMISMATCH, dates as days since 1899-12-30). Texts use the invariant "C" forms
// (en-US dates, "." decimals), never the process locale.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/com/com.h"
#include "platform/com/comptr.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

bool IsValidBase(VARTYPE base) {
    switch (base) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_VARIANT:
        case VT_UNKNOWN:
        case VT_DECIMAL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// A type a VARIANT may carry.
bool IsValidVariantType(VARTYPE vt) {
    if (vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    if (!IsValidBase(base)) return false;
    const bool modified = (vt & (VT_BYREF | VT_ARRAY)) != 0;
    // These two have no data to point at or to put in an array: VT_BYREF | VT_I4 passes, VT_BYREF
    // | VT_NULL doesn't.
    if ((base == VT_EMPTY || base == VT_NULL) && modified) return false;
    if (base == VT_VARIANT && !modified) return false;
    return true;
}

// A DECIMAL lies over the VARIANT from its first byte, its reserved word sharing the place of vt,
// so the VARIANT's own address is read as one. Valid when vt is VT_DECIMAL.
const DECIMAL& Dec(const VARIANT& v) {
    return *reinterpret_cast<const DECIMAL*>(&v);
}

// A by-value view of a by-reference VARIANT (no ownership: never cleared).
HRESULT Deref(const VARIANT* src, VARIANT* view, const VARIANT** out) {
    // Three outcomes: a by-value src is returned itself, a reference to a VARIANT gives that inner
    // VARIANT, and other references are loaded into view. Strings, arrays and interfaces still
    // belong to their holder, and *out is good only as long as src, its target and view are.
    if (!(src->vt & VT_BYREF)) {
        *out = src;
        return S_OK;
    }
    if (!src->byref) return E_INVALIDARG;
    const VARTYPE vt = src->vt & ~VT_BYREF;
    if (vt == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        if (inner->vt & VT_BYREF) return E_INVALIDARG;  // one level only, as in OLE
        *out = inner;
        return S_OK;
    }
    std::memset(view, 0, sizeof(*view));
    // The copied DECIMAL also overwrites view's vt, which is why vt is set after all the loads.
    if (vt == VT_DECIMAL) {
        std::memcpy(view, src->pdecVal, sizeof(DECIMAL));
    } else if (vt & VT_ARRAY) {
        view->parray = *src->pparray;
    } else {
        switch (vt) {
            case VT_I1:
            case VT_UI1:
                view->bVal = *src->pbVal;
                break;
            case VT_I2:
            case VT_UI2:
            case VT_BOOL:
                view->iVal = *src->piVal;
                break;
            case VT_I4:
            case VT_UI4:
            case VT_INT:
            case VT_UINT:
            case VT_ERROR:
            case VT_R4:
                std::memcpy(&view->lVal, src->plVal, 4);
                break;
            case VT_I8:
            case VT_UI8:
            case VT_R8:
            case VT_DATE:
            case VT_CY:
                std::memcpy(&view->llVal, src->pllVal, 8);
                break;
            case VT_BSTR:
                view->bstrVal = *src->pbstrVal;
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                view->punkVal = *src->ppunkVal;
                break;
            default:
                return DISP_E_BADVARTYPE;
        }
    }
    view->vt = vt;
    *out = view;
    return S_OK;
}

// Copies by byte length, so embedded zeros and an odd byte count survive. A null BSTR stays null,
// which VariantCopy must tell apart from a failed allocation.
BSTR CopyBstr(BSTR s) {
    return s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr;
}

// ---- numbers ----

// A number on its way between types: exact integers, reals, and currency (x 10000) kept
// exact.
struct Num {
    // kind tells which one of i, r and cy counts; the other two are not to be read. 1.5 as
    // currency is cy = 15000.
    enum Kind { Int, Real, Cy } kind = Int;
    i128 i = 0;
    double r = 0;
    LONGLONG cy = 0;
};

// Half to even.
double RoundHalfEven(double x) {
    // floor makes diff non-negative for negative values too. 2.5 gives f = 2, which is even, so 2;
    // 3.5 gives 4; -2.5 gives f = -3, which is odd, so -2.
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// Integer division by 10^k rounding half to even.
i128 DivRoundHalfEven(i128 v, i128 d) {
    // C++ division cuts toward zero, so q is moved away from zero when the remainder is over half
    // of d, or exactly half with q odd. 25000 / 10000 stays 2, 35000 / 10000 becomes 4. The step
    // takes its sign from v because q may be 0: -7000 / 10000 gives q = 0 and must end at -1.
    i128 q = v / d, r = v % d;
    const i128 twice = (r < 0 ? -r : r) * 2;
    if (twice > d || (twice == d && (q % 2 != 0))) q += (v < 0) ? -1 : 1;
    return q;
}

// The number as an integer rounded half to even; false when it does not fit in 128 bits.
bool ToInteger(const Num& n, i128* out) {
    switch (n.kind) {
        case Num::Int:
            *out = n.i;
            return true;
        case Num::Cy:
            *out = DivRoundHalfEven(n.cy, 10000);
            return true;
        case Num::Real: {
            if (!std::isfinite(n.r)) return false;
            const double r = RoundHalfEven(n.r);
            // 2^127 is about 1.7014e38, and casting a double beyond the range of i128 is
            // undefined, so the bound sits just below it.
            if (std::fabs(r) >= 1.7e38) return false;
            *out = static_cast<i128>(r);
            return true;
        }
    }
    return false;
}

double ToReal(const Num& n) {
    switch (n.kind) {
        case Num::Int:
            return static_cast<double>(n.i);
        case Num::Cy:
            return static_cast<double>(n.cy) / 10000.0;
        case Num::Real:
            return n.r;
    }
    return 0;
}

// A DECIMAL without a scale stays exact, as its 96 bits of magnitude fit i128. One with a scale
// becomes a double: 12345 with scale 2 gives 123.45, at a double's precision.
HRESULT FromDecimal(const DECIMAL& d, Num* n) {
    if (d.scale > 28) return DISP_E_OVERFLOW;
    const u128 mag = (u128(d.Hi32) << 64) | d.Lo64;
    const bool neg = (d.sign & 0x80) != 0;
    if (d.scale == 0) {
        n->kind = Num::Int;
        n->i = neg ? -i128(mag) : i128(mag);
    } else {
        n->kind = Num::Real;
        n->r = static_cast<double>(static_cast<long double>(mag) /
                                   std::pow(10.0L, static_cast<long double>(d.scale)));
        if (neg) n->r = -n->r;
    }
    return S_OK;
}

// Parses an OLE number text: blanks around, a sign or parentheses, "&H"/"&O" integers,
// digits with "," thousands separators, ".", an exponent.
HRESULT ParseNumber(std::u16string_view w, Num* n) {
    std::string s;
    for (char16_t c : w) {
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        s += static_cast<char>(c);
    }
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    std::string_view t(s.data() + b, e - b);
    if (t.empty()) return DISP_E_TYPEMISMATCH;
    bool neg = false;
    // Accounting form: (12) is -12. A sign inside the parentheses isn't taken, so (-12) is a
    // mismatch.
    if (t.front() == '(' && t.back() == ')') {
        neg = true;
        t = t.substr(1, t.size() - 2);
    } else if (t.front() == '-' || t.front() == '+') {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
        const int base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
        unsigned long long v = 0;
        // Read as an unsigned 64-bit value, so &HFFFFFFFF is 4294967295 and not -1. from_chars
        // must use up the whole text; leftovers or more than 64 bits are a mismatch.
        auto [p, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), v, base);
        if (ec != std::errc() || p != t.data() + t.size()) return DISP_E_TYPEMISMATCH;
        n->kind = Num::Int;
        n->i = neg ? -i128(v) : i128(v);
        return S_OK;
    }
    // Digits, separators, one point, an exponent; rebuilt without the separators.
    std::string clean;
    size_t i = 0;
    bool digits = false, point = false;
    // Commas are dropped wherever they follow a digit and precede the point, without counting
    // groups: 1,234 and 12,34 both give 1234. The first character that fits nothing ends the loop
    // and must then start an exponent, or the text is refused.
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            clean += c;
            digits = true;
        } else if (c == ',' && digits && !point) {
            // thousands separator
        } else if (c == '.' && !point) {
            point = true;
            clean += c;
        } else {
            break;
        }
    }
    bool digitsAfter = false;
    for (size_t k = 0; k < clean.size(); ++k)
        if (clean[k] >= '0' && clean[k] <= '9') digitsAfter = true;
    if (!digitsAfter) return DISP_E_TYPEMISMATCH;
    bool exponent = false;
    // D is accepted beside E, but the exponent is rebuilt with e, the letter from_chars knows: 1D3
    // becomes 1e3.
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        std::string ex = "e";
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ex += t[j++];
        const size_t start = j;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') ex += t[j++];
        if (j == start) return DISP_E_TYPEMISMATCH;
        clean += ex;
        exponent = true;
        i = j;
    }
    if (i != t.size()) return DISP_E_TYPEMISMATCH;
    // Up to 36 digits fit i128 with room to spare, so long whole numbers keep every digit. A point
    // or an exponent sends even 5.0 through double.
    if (!point && !exponent && clean.size() <= 36) {
        i128 v = 0;
        for (char c : clean) v = v * 10 + (c - '0');
        n->kind = Num::Int;
        n->i = neg ? -v : v;
        return S_OK;
    }
    double d = 0;
    auto [p, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), d);
    if (ec == std::errc::result_out_of_range) {
        // Too large overflows; too small is zero.
        bool large = clean.find("e-") == std::string::npos;
        if (large) return DISP_E_OVERFLOW;
        d = 0;
    } else if (ec != std::errc() || p != clean.data() + clean.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    n->kind = Num::Real;
    n->r = neg ? -d : d;
    return S_OK;
}

// ---- dates ----

constexpr double kMinDate = -657434.0;         // 0100-01-01
constexpr double kMaxDate = 2958465.99999999;  // 9999-12-31 23:59:59

std::string FormatDate(DATE d) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(d, &st)) return {};
    // Day zero, 1899-12-30, stands for no date, so 0.5 prints as 12:00:00 PM alone and 1.0 as
    // 12/31/1899 alone. Day zero at midnight has neither part and prints as 12:00:00 AM.
    const bool hasTime = st.wHour || st.wMinute || st.wSecond;
    const bool hasDate = !(st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30);
    std::string out;
    if (hasDate) {
        out = std::to_string(st.wMonth) + "/" + std::to_string(st.wDay) + "/" +
              std::to_string(st.wYear);
    }
    if (hasTime || !hasDate) {
        if (!out.empty()) out += ' ';
        const int h12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, st.wMinute, st.wSecond,
                      st.wHour < 12 ? "AM" : "PM");
        out += buf;
    }
    return out;
}

// Date texts: "M/D/Y", "Y-M-D" or "Y/M/D" (a two-digit year is 1930-2029), optionally
// followed by a time "H:MM[:SS][ AM|PM]", or a time alone (the day 12/30/1899).
HRESULT ParseDate(std::u16string_view w, DATE* out) {
    std::string s;
    for (char16_t c : w) {
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        s += static_cast<char>(c);
    }
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    // Up to 4 digits.
    auto number = [&](int* v, int* len) {
        const size_t start = i;
        int x = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 4)
            x = x * 10 + (s[i++] - '0');
        *len = static_cast<int>(i - start);
        *v = x;
        return *len > 0;
    };
    // Starts at day zero, so a time alone turns into a pure fraction of a day: 6:00 gives 0.25.
    SYSTEMTIME st{};
    st.wYear = 1899;
    st.wMonth = 12;
    st.wDay = 30;
    bool haveDate = false, haveTime = false;
    skipBlanks();
    const size_t begin = i;
    int a, la;
    // The first number may begin a date or a time. The character after it decides, and without a
    // date separator i goes back so that the time part reads the number again.
    if (number(&a, &la) && i < s.size() && (s[i] == '/' || s[i] == '-')) {
        const char sep = s[i++];
        int b, lb, c, lc;
        // Both separators must be the same, so 1/2-2020 is refused. The order of the tests
        // matters: i is checked against the end before s[i++] is read.
        if (!number(&b, &lb) || i >= s.size() || s[i++] != sep || !number(&c, &lc))
            return DISP_E_TYPEMISMATCH;
        int y, m, d;
        // Four digits in front mean year first; otherwise the order is month, day, year. 3/4/29 is
        // March 4, 2029 and 3/4/30 is March 4, 1930, while a year of three or four digits is taken
        // as it is.
        if (la == 4) {
            y = a, m = b, d = c;
        } else {
            m = a, d = b, y = c;
            if (lc <= 2) y += y < 30 ? 2000 : 1900;
        }
        if (y < 100 || m < 1 || m > 12 || d < 1 || d > 31) return DISP_E_TYPEMISMATCH;
        st.wYear = static_cast<WORD>(y);
        st.wMonth = static_cast<WORD>(m);
        st.wDay = static_cast<WORD>(d);
        haveDate = true;
        skipBlanks();
    } else {
        i = begin;
    }
    // Whatever remains must be a time. Minutes and seconds need exactly two digits, so 9:5 is
    // refused.
    if (i < s.size()) {
        int h, lh, mi, lm, se = 0, ls;
        if (!number(&h, &lh) || i >= s.size() || s[i++] != ':' || !number(&mi, &lm) || lm != 2)
            return DISP_E_TYPEMISMATCH;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!number(&se, &ls) || ls != 2) return DISP_E_TYPEMISMATCH;
        }
        skipBlanks();
        if (i < s.size()) {
            std::string ampm = s.substr(i, 2);
            for (char& ch : ampm)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // With a marker the hour runs from 1 to 12, so 13:00 PM is refused. 12 AM becomes hour
            // 0, 12 PM stays 12, and 1 PM becomes 13.
            if ((ampm != "AM" && ampm != "PM") || h < 1 || h > 12) return DISP_E_TYPEMISMATCH;
            if (ampm == "AM" && h == 12) h = 0;
            if (ampm == "PM" && h != 12) h += 12;
            i += 2;
            skipBlanks();
        }
        if (i != s.size() || h > 23 || mi > 59 || se > 59) return DISP_E_TYPEMISMATCH;
        st.wHour = static_cast<WORD>(h);
        st.wMinute = static_cast<WORD>(mi);
        st.wSecond = static_cast<WORD>(se);
        haveTime = true;
    }
    if (!haveDate && !haveTime) return DISP_E_TYPEMISMATCH;
    DOUBLE d = 0;
    if (!SystemTimeToVariantTime(&st, &d)) return DISP_E_TYPEMISMATCH;
    *out = d;
    return S_OK;
}

// ---- number texts ----

// OLE's form of a real: `digits` significant digits, trailing zeros dropped, exponent form
// ("1E+20", "1.5E-07") when the exponent is below -4 or at least `digits`.
std::string FormatReal(double d, int digits) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return "0";
    char buf[64];
    // to_chars does the rounding and gives the exponent after it, so a carry is already counted:
    // 9.99999999 at 7 digits comes as 1.000000e+01 and prints as 10. The layout below works from
    // the digits and the exponent alone.
    auto [p, ec] =
        std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, digits - 1);
    std::string_view sci(buf, ec == std::errc() ? static_cast<size_t>(p - buf) : 0);
    const size_t epos = sci.find('e');
    if (epos == std::string_view::npos) return "0";
    const bool neg = sci.front() == '-';
    std::string mant;
    for (char c : sci.substr(0, epos))
        if (c >= '0' && c <= '9') mant += c;
    int exp = 0;
    // from_chars takes a minus but no plus, so a plus is stepped over.
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+'), sci.data() + sci.size(), exp);
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
    std::string out = neg ? "-" : "";
    // With 15 digits, 100000000000000 is still written out while ten times as much becomes 1E+15;
    // 0.0001 is written out and 0.00001 becomes 1E-05.
    if (exp < -4 || exp >= digits) {
        out += mant[0];
        if (mant.size() > 1) out += "." + mant.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        out += e;
    } else if (exp < 0) {
        out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + mant;
    } else {
        const size_t intDigits = static_cast<size_t>(exp) + 1;
        // Digits 1 with exp 2 are filled up to 100; digits 12345 with exp 3 are split into 1234.5.
        if (mant.size() <= intDigits) {
            out += mant + std::string(intDigits - mant.size(), '0');
        } else {
            out += mant.substr(0, intDigits) + "." + mant.substr(intDigits);
        }
    }
    return out;
}

// Builds the digits from the last to the first. The magnitude is taken in unsigned arithmetic,
// where negating the smallest i128 doesn't overflow.
std::string FormatInt(i128 v) {
    if (v == 0) return "0";
    const bool neg = v < 0;
    u128 m = neg ? u128(0) - u128(v) : u128(v);
    std::string out;
    while (m) {
        out.insert(out.begin(), char('0' + int(m % 10)));
        m /= 10;
    }
    return neg ? "-" + out : out;
}

// A scaled integer (value / 10^scale) with trailing zeros dropped.
std::string FormatScaled(i128 v, int scale) {
    // Zeros are put in front until one digit stands before the point: 5 with scale 4 becomes
    // 00005, then 0.0005. Trimming stops at the point, so 20000 with scale 4 goes from 2.0000 to
    // 2, and with scale 0 a value such as 100 keeps its zeros.
    std::string digits = FormatInt(v < 0 ? -v : v);
    if (scale > 0) {
        if (digits.size() <= static_cast<size_t>(scale))
            digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(scale), ".");
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    return (v < 0 ? "-" : "") + digits;
}

// Widens each character by value, so the text must be ASCII. vt is set last, so a failed
// allocation doesn't leave out typed as a string.
HRESULT SetText(VARIANT* out, std::string_view ascii) {
    std::u16string w(ascii.begin(), ascii.end());
    out->bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (!out->bstrVal) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
}

bool EqualsNoCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 'a' + 'A');
        char d = b[i];
        if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
        if (c != static_cast<unsigned char>(d)) return false;
    }
    return true;
}

// The view leads into b and holds only while that BSTR lives; a null BSTR counts as an empty one.
std::u16string_view Trimmed(BSTR b) {
    std::u16string_view v(b ? b : u"", SysStringLen(b));
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// ---- the conversion ----

// The number a by-value source holds. DISP_E_TYPEMISMATCH for what holds none.
HRESULT NumberOf(const VARIANT& s, Num* n) {
    // Int is set up front for the integer cases; the others replace it. True gives -1, the value
    // VT_BOOL stores. An empty VARIANT is 0, but an empty text is a mismatch, as ParseNumber finds
    // no digits in it.
    n->kind = Num::Int;
    switch (s.vt) {
        case VT_EMPTY:
            n->i = 0;
            return S_OK;
        case VT_I1:
            n->i = static_cast<signed char>(s.cVal);
            return S_OK;
        case VT_UI1:
            n->i = s.bVal;
            return S_OK;
        case VT_I2:
        case VT_BOOL:
            n->i = s.iVal;
            return S_OK;
        case VT_UI2:
            n->i = s.uiVal;
            return S_OK;
        case VT_I4:
        case VT_INT:
            n->i = s.lVal;
            return S_OK;
        case VT_UI4:
        case VT_UINT:
            n->i = s.ulVal;
            return S_OK;
        case VT_I8:
            n->i = s.llVal;
            return S_OK;
        case VT_UI8:
            n->i = s.ullVal;
            return S_OK;
        case VT_R4:
            n->kind = Num::Real;
            n->r = s.fltVal;
            return S_OK;
        case VT_R8:
        case VT_DATE:
            n->kind = Num::Real;
            n->r = s.dblVal;
            return S_OK;
        case VT_CY:
            n->kind = Num::Cy;
            n->cy = s.cyVal.int64;
            return S_OK;
        case VT_DECIMAL:
            return FromDecimal(Dec(s), n);
        case VT_BSTR:
            return ParseNumber({s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal)}, n);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

template <class T>
HRESULT ToIntegerType(const Num& n, T* out) {
    // Compared in 128 bits, where the limits of signed and unsigned targets alike are exact.
    // Rounding comes before the range check: for a byte, 254.5 gives 254, while 255.5 rounds to
    // 256 and overflows.
    i128 v;
    if (!ToInteger(n, &v)) return DISP_E_OVERFLOW;
    if (v < i128(std::numeric_limits<T>::min()) || v > i128(std::numeric_limits<T>::max()))
        return DISP_E_OVERFLOW;
    *out = static_cast<T>(v);
    return S_OK;
}

HRESULT ToText(const VARIANT& s, USHORT flags, VARIANT* out) {
    switch (s.vt) {
        case VT_EMPTY:
            return SetText(out, "");
        case VT_BOOL:
            if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
                return SetText(out, s.boolVal ? "True" : "False");
            return SetText(out, s.boolVal ? "-1" : "0");
        case VT_R4:
            // Seven digits hide the widening to double: 0.1f is about 0.10000000149 as a double
            // and prints as 0.1.
            return SetText(out, FormatReal(s.fltVal, 7));
        case VT_R8:
            return SetText(out, FormatReal(s.dblVal, 15));
        case VT_DATE: {
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too.
            if (!(s.date >= kMinDate && s.date <= kMaxDate)) return DISP_E_OVERFLOW;
            return SetText(out, FormatDate(s.date));
        }
        case VT_CY:
            return SetText(out, FormatScaled(s.cyVal.int64, 4));
        case VT_DECIMAL: {
            const DECIMAL& d = Dec(s);
            if (d.scale > 28) return DISP_E_OVERFLOW;
            // Read directly, not through NumberOf, which would turn a scaled DECIMAL into a double
            // and lose digits.
            const i128 mag = i128((u128(d.Hi32) << 64) | d.Lo64);
            return SetText(out, FormatScaled((d.sign & 0x80) ? -mag : mag, d.scale));
        }
        default: {
            Num n;
            if (s.vt == VT_ERROR || s.vt == VT_NULL || (s.vt & VT_ARRAY))
                return DISP_E_TYPEMISMATCH;
            HRESULT hr = NumberOf(s, &n);
            if (FAILED(hr)) return hr;
            // The types left for this branch are the integers, for which NumberOf fills i; a text
            // was already copied by ConvertValue.
            return SetText(out, FormatInt(n.i));
        }
    }
}

HRESULT ValueProperty(const VARIANT& s, USHORT flags, VARIANT* value) {
    // Reads the object's default property by Invoke with no arguments. value must come in
    // initialised, since it is cleared when Invoke fails. Each failure becomes a plain type
    // mismatch, so the object's own error code isn't passed on.
    if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
    if (!s.punkVal) return DISP_E_TYPEMISMATCH;
    hv::ComPtr<IDispatch> disp;
    if (s.vt == VT_DISPATCH)
        disp = s.pdispVal;
    else if (FAILED(s.punkVal->QueryInterface(IID_IDispatch, disp.PutVoid())))
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                              &none, value, nullptr, nullptr);
    if (FAILED(hr)) {
        VariantClear(value);
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT ConvertValue(const VARIANT& s, VARTYPE vt, USHORT flags, VARIANT* out, int depth);

// To VT_UNKNOWN or VT_DISPATCH: only from an interface (or nothing), through QueryInterface.
HRESULT ToInterface(const VARIANT& s, VARTYPE vt, VARIANT* out) {
    if (s.vt == VT_EMPTY) {
        out->vt = vt;
        out->punkVal = nullptr;
        return S_OK;
    }
    if (s.vt != VT_UNKNOWN && s.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    if (!s.punkVal) {
        out->vt = vt;
        out->punkVal = nullptr;
        return S_OK;
    }
    void* p = nullptr;
    // The reference QueryInterface returns passes to out, so clearing out later releases it. A
    // null interface has been turned into a null one of the wanted type above, without a query.
    if (FAILED(s.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
        return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    out->punkVal = static_cast<IUnknown*>(p);
    return S_OK;
}

// From an object: its value property (DISPID_VALUE), converted once more.
HRESULT FromObject(const VARIANT& s, VARTYPE vt, USHORT flags, VARIANT* out, int depth) {
    // One step alone: a value property that itself yields an object is not asked again, which
    // bounds the recursion for objects that return themselves.
    if (depth > 0) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = ValueProperty(s, flags, &value);
    if (FAILED(hr)) return hr;
    hr = ConvertValue(value, vt, flags, out, depth + 1);
    // out holds its own copy by now, so the fetched value can go whether or not the conversion
    // worked.
    VariantClear(&value);
    return hr;
}

// To VT_BOOL: the texts True and False, or whether a number is not zero.
HRESULT ToBool(const VARIANT& s, VARIANT* out) {
    if (s.vt == VT_BSTR) {
        std::u16string_view t = Trimmed(s.bstrVal);
        if (EqualsNoCase(t, "True") || EqualsNoCase(t, "#TRUE#")) {
            out->vt = VT_BOOL;
            out->boolVal = VARIANT_TRUE;
            return S_OK;
        }
        if (EqualsNoCase(t, "False") || EqualsNoCase(t, "#FALSE#")) {
            out->vt = VT_BOOL;
            out->boolVal = VARIANT_FALSE;
            return S_OK;
        }
    }
    // Other texts must be numbers: 2 is True, yes is a mismatch. The test is on the unrounded
    // value, so 0.4 is True although it would become 0 as an integer.
    Num n;
    HRESULT hr = NumberOf(s, &n);
    if (FAILED(hr)) return hr;
    bool nonzero = n.kind == Num::Int ? n.i != 0 : n.kind == Num::Cy ? n.cy != 0 : n.r != 0;
    out->vt = VT_BOOL;
    out->boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ToCurrency(const Num& n, VARIANT* out) {
    i128 v;
    if (n.kind == Num::Cy) {
        v = n.cy;
    } else if (n.kind == Num::Int) {
        // Tested before multiplying: 922337203685477 is the largest whole amount that fits once
        // scaled by 10000.
        if (n.i > i128(std::numeric_limits<LONGLONG>::max()) / 10000 ||
            n.i < i128(std::numeric_limits<LONGLONG>::min()) / 10000)
            return DISP_E_OVERFLOW;
        v = n.i * 10000;
    } else {
        // Keeps the product within reach of the i128 cast; the common check further down still
        // catches a value that rounds up to 2^63. 1.23456 becomes 12345.6 and then 12346, that is
        // 1.2346.
        if (!std::isfinite(n.r) || std::fabs(n.r) >= 922337203685477.5808) return DISP_E_OVERFLOW;
        v = static_cast<i128>(RoundHalfEven(n.r * 10000.0));
    }
    if (v > i128(std::numeric_limits<LONGLONG>::max()) ||
        v < i128(std::numeric_limits<LONGLONG>::min()))
        return DISP_E_OVERFLOW;
    out->cyVal.int64 = static_cast<LONGLONG>(v);
    return S_OK;
}

HRESULT ToDecimal(const Num& n, VARIANT* out) {
    DECIMAL d{};
    i128 mag;
    int scale = 0;
    if (n.kind == Num::Int) {
        mag = n.i;
    } else if (n.kind == Num::Cy) {
        mag = n.cy;
        scale = 4;
    } else {
        if (!std::isfinite(n.r) || std::fabs(n.r) >= 7.9228162514264337593543950335e28)
            return DISP_E_OVERFLOW;
        // Fifteen significant digits, as OLE keeps of a double.
        std::string t = FormatReal(n.r, 15);
        std::u16string w(t.begin(), t.end());
        Num exact;
        const size_t e = t.find('E');
        if (e == std::string::npos) {
            // Plain form: the digits without their point are the magnitude, and the count after
            // the point is the scale. 1234.5 gives 12345 and scale 1; 0.1 gives 01, so 1 and scale
            // 1, free of the long binary expansion of 0.1.
            const size_t dot = t.find('.');
            scale = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
            std::string digits = t;
            if (dot != std::string::npos) digits.erase(dot, 1);
            w.assign(digits.begin(), digits.end());
            if (FAILED(ParseNumber(w, &exact)) || exact.kind != Num::Int) return DISP_E_OVERFLOW;
            mag = exact.i;
        } else {
            mag = static_cast<i128>(RoundHalfEven(n.r));
        }
        while (scale > 28) {
            mag = DivRoundHalfEven(mag, 10);
            --scale;
        }
    }
    const bool neg = mag < 0;
    const u128 m = neg ? u128(0) - u128(mag) : u128(mag);
    // A DECIMAL holds 96 bits of magnitude, Hi32 above Lo64; whole numbers from long texts can
    // exceed that.
    if (m >> 96) return DISP_E_OVERFLOW;
    d.scale = static_cast<BYTE>(scale);
    d.sign = neg ? 0x80 : 0;
    d.Hi32 = static_cast<ULONG>(m >> 64);
    d.Lo64 = static_cast<ULONGLONG>(m);
    // This also covers out's vt with the DECIMAL's zero reserved word, so ToNumber writes vt after
    // it.
    std::memcpy(out, &d, sizeof d);
    return S_OK;
}

// To a number type (or VT_DATE from a number), by way of the number s holds.
HRESULT ToNumber(const VARIANT& s, VARTYPE vt, VARIANT* out) {
    Num n;
    HRESULT hr = NumberOf(s, &n);
    if (FAILED(hr)) return hr;
    // Unsigned targets take a boolean's bits (True is all ones), as OLE does.
    if (s.vt == VT_BOOL && n.i != 0) {
        // -1 would fail the range check of an unsigned type. These values are the all-ones pattern
        // of each width; other targets keep -1.
        switch (vt) {
            case VT_UI1:
                n.i = 0xFF;
                break;
            case VT_UI2:
                n.i = 0xFFFF;
                break;
            case VT_UI4:
            case VT_UINT:
                n.i = 0xFFFFFFFFu;
                break;
            case VT_UI8:
                n.i = i128(~0ULL);
                break;
            default:
                break;
        }
    }
    switch (vt) {
        case VT_I1: {
            signed char v;
            if (FAILED(hr = ToIntegerType(n, &v))) return hr;
            out->cVal = static_cast<CHAR>(v);
            break;
        }
        case VT_UI1:
            if (FAILED(hr = ToIntegerType(n, &out->bVal))) return hr;
            break;
        case VT_I2:
            if (FAILED(hr = ToIntegerType(n, &out->iVal))) return hr;
            break;
        case VT_UI2:
            if (FAILED(hr = ToIntegerType(n, &out->uiVal))) return hr;
            break;
        case VT_I4:
        case VT_INT:
            if (FAILED(hr = ToIntegerType(n, &out->lVal))) return hr;
            break;
        case VT_UI4:
        case VT_UINT:
            if (FAILED(hr = ToIntegerType(n, &out->ulVal))) return hr;
            break;
        case VT_I8:
            if (FAILED(hr = ToIntegerType(n, &out->llVal))) return hr;
            break;
        case VT_UI8:
            if (FAILED(hr = ToIntegerType(n, &out->ullVal))) return hr;
            break;
        case VT_R4: {
            const double d = ToReal(n);
            // Infinities and NaN pass through to the float; a finite value beyond FLT_MAX is
            // refused instead of turning into an infinity.
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
            out->fltVal = static_cast<float>(d);
            break;
        }
        case VT_R8:
            out->dblVal = ToReal(n);
            break;
        case VT_DATE: {
            const double d = ToReal(n);
            if (!(d >= kMinDate && d <= kMaxDate)) return DISP_E_OVERFLOW;
            out->date = d;
            break;
        }
        case VT_CY:
            if (FAILED(hr = ToCurrency(n, out))) return hr;
            break;
        case VT_DECIMAL:
            if (FAILED(hr = ToDecimal(n, out))) return hr;
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    // Set last: a DECIMAL has just covered it, and on the error returns above out keeps the vt it
    // came with.
    out->vt = vt;
    return S_OK;
}

// The order of the tests carries the rules, and later branches rely on earlier ones. out must
// arrive as VT_EMPTY: VariantCopy clears it, and the VT_EMPTY target leaves it untouched.
// Interfaces come before VT_ERROR, so an object is asked for its value even for that target. depth
// counts the value properties already followed.
HRESULT ConvertValue(const VARIANT& s, VARTYPE vt, USHORT flags, VARIANT* out, int depth) {
    if (s.vt == vt) return VariantCopy(out, &s);
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        if (s.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out->vt = VT_NULL;
        return S_OK;
    }
    if (vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;  // arrays only to their own type
    if (s.vt == VT_NULL || (s.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;

    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(s, vt, out);
    if (s.vt == VT_DISPATCH || s.vt == VT_UNKNOWN) return FromObject(s, vt, flags, out, depth);
    if (s.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR) return ToText(s, flags, out);

    if (vt == VT_BOOL) return ToBool(s, out);
    // A text is read by ParseDate; other sources go through their number, so the real 2.5 is a
    // valid date while the text 2.5 is not.
    if (vt == VT_DATE && s.vt == VT_BSTR) {
        DATE d;
        HRESULT hr = ParseDate({s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal)}, &d);
        if (FAILED(hr)) return hr;
        out->vt = VT_DATE;
        out->date = d;
        return S_OK;
    }

    return ToNumber(s, vt, out);
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    // Frees nothing, so this is for fresh storage or for a VARIANT whose contents have moved
    // elsewhere.
    std::memset(pvarg, 0, sizeof(*pvarg));
    pvarg->vt = VT_EMPTY;
}

// Needs an initialised VARIANT, as vt decides what gets freed. An unknown type is refused and left
// as it is, and so is an array that SafeArrayDestroy fails on. With VT_BYREF the data belongs to
// someone else, so only the VARIANT itself is reset.
HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            if (HRESULT hr = SafeArrayDestroy(pvarg->parray); FAILED(hr)) return hr;
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (pvarg->punkVal) pvarg->punkVal->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

// The copy is completed before the destination is cleared, so a failure leaves the destination its
// old value. The order also matters when the destination holds the last reference to the source's
// object: AddRef comes before Release. A by-reference VARIANT is copied as the pointer alone and
// still leads to the same storage.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    const VARTYPE vt = pvargSrc->vt;
    if (!IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
    VARIANT copy;
    std::memcpy(&copy, pvargSrc, sizeof copy);
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            copy.parray = nullptr;
            if (HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray); FAILED(hr)) return hr;
        } else if (vt == VT_BSTR) {
            copy.bstrVal = CopyBstr(pvargSrc->bstrVal);
            // Null from a null source is a valid empty string; null from any other means no
            // memory.
            if (pvargSrc->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (copy.punkVal) copy.punkVal->AddRef();
        }
    }
    if (HRESULT hr = VariantClear(pvargDest); FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    std::memcpy(pvargDest, &copy, sizeof copy);
    return S_OK;
}

// Like VariantCopy, but a reference is followed and its data copied, so the result owns what it
// holds. view borrows from the source and must not be cleared.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc) return E_INVALIDARG;
    if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
    VARIANT view;
    const VARIANT* value;
    if (HRESULT hr = Deref(pvargSrc, &view, &value); FAILED(hr)) return hr;
    VARIANT copy;
    VariantInit(&copy);
    if (HRESULT hr = VariantCopy(&copy, value); FAILED(hr)) return hr;
    // pvarDest may be pvargSrc: it only held a reference, nothing to free then.
    if (pvarDest != pvargSrc) {
        if (HRESULT hr = VariantClear(pvarDest); FAILED(hr)) {
            VariantClear(&copy);
            return hr;
        }
    }
    std::memcpy(pvarDest, &copy, sizeof copy);
    return S_OK;
}

// The locale argument is ignored. The result is built in out before the destination is touched,
// which lets source and destination be the same VARIANT, as Variant::ChangeType needs. A
// by-reference source is read through, but a by-reference target type is refused.
HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags,
                            VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!IsValidVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
    if ((vt & VT_BYREF) || !IsValidVariantType(vt) || vt == VT_VARIANT) return DISP_E_BADVARTYPE;
    VARIANT view;
    const VARIANT* src;
    if (HRESULT hr = Deref(pvarSrc, &view, &src); FAILED(hr)) return hr;
    VARIANT out;
    VariantInit(&out);
    HRESULT hr = ConvertValue(*src, vt, wFlags, &out, 0);
    if (FAILED(hr)) return hr;  // the destination keeps what it held
    // A by-reference source that is also the destination owns nothing, so it is simply
    // overwritten. After this clear src must not be read, as it may be the destination itself.
    if (pvargDest != pvarSrc || !(pvarSrc->vt & VT_BYREF)) {
        if (HRESULT c = VariantClear(pvargDest); FAILED(c)) {
            VariantClear(&out);
            return c;
        }
    }
    std::memcpy(pvargDest, &out, sizeof out);
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

HRESULT VarRound(LPVARIANT pvarIn, int cDecimals, LPVARIANT pvarResult) {
    if (!pvarIn || !pvarResult) return E_INVALIDARG;
    if (cDecimals < 0) return E_INVALIDARG;
    VARIANT view;
    const VARIANT* in;
    if (!IsValidVariantType(pvarIn->vt)) return DISP_E_BADVARTYPE;
    if (HRESULT hr = Deref(pvarIn, &view, &in); FAILED(hr)) return hr;
    VARIANT out;
    VariantInit(&out);
    auto roundReal = [cDecimals](double x) {
        // 10^22 is the largest power of ten a double holds exactly; for more places x is returned
        // as it is, and likewise when scaling would overflow. With 0 places 2.5 gives 2, with 1
        // place 0.25 gives 0.2.
        if (!std::isfinite(x) || cDecimals > 22) return x;
        const double scale = std::pow(10.0, cDecimals);
        const double scaled = x * scale;
        if (!std::isfinite(scaled)) return x;
        return RoundHalfEven(scaled) / scale;
    };
    switch (in->vt) {
        case VT_EMPTY:
            out.vt = VT_I2;
            out.iVal = 0;
            break;
        case VT_NULL:
            out.vt = VT_NULL;
            break;
        case VT_BOOL:
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            // These own no memory, so a plain copy of the structure is enough.
            out = *in;
            break;
        case VT_R4:
            out.vt = VT_R4;
            out.fltVal = static_cast<float>(roundReal(in->fltVal));
            break;
        case VT_R8:
        case VT_DATE:
            out.vt = in->vt;
            out.dblVal = roundReal(in->dblVal);
            break;
        case VT_CY: {
            i128 unit = 1;
            // unit is the rounding step in ten-thousandths. With 2 places it is 100: 1.2350 is
            // stored as 12350, 123.5 rounds to the even 124, and 12400 is 1.24. From 4 places on
            // unit is 1 and nothing changes.
            for (int k = cDecimals; k < 4; ++k) unit *= 10;
            out.vt = VT_CY;
            out.cyVal.int64 = static_cast<LONGLONG>(DivRoundHalfEven(in->cyVal.int64, unit) * unit);
            break;
        }
        case VT_BSTR: {
            VARIANT r8;
            VariantInit(&r8);
            if (HRESULT hr = VariantChangeType(&r8, in, 0, VT_R8); FAILED(hr)) return hr;
            out.vt = VT_R8;
            out.dblVal = roundReal(r8.dblVal);
            break;
        }
        default:
            return DISP_E_BADVARTYPE;
    }
    // Late enough for pvarResult to be pvarIn, since out no longer depends on the input.
    // pvarResult must be an initialised VARIANT beforehand.
    VariantClear(pvarResult);
    *pvarResult = out;
    return S_OK;
}

// ---- hv::Variant ----
namespace hv {

Variant::Variant(std::string_view ansi) : Variant() {
    std::u16string w = ToUtf16(ansi);
    v_.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (v_.bstrVal) v_.vt = VT_BSTR;
}

// Stored by length, so embedded zeros are kept. vt becomes VT_BSTR once the string exists; if the
// allocation fails the type stays as Variant() set it.
Variant::Variant(std::u16string_view wide) : Variant() {
    v_.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (v_.bstrVal) v_.vt = VT_BSTR;
}

// Takes a reference of its own, so the caller keeps and releases theirs. A null pointer is stored
// as a null VT_UNKNOWN, not as VT_EMPTY.
Variant::Variant(IUnknown* unk) : Variant() {
    v_.vt = VT_UNKNOWN;
    v_.punkVal = unk;
    if (unk) unk->AddRef();
}

Variant::Variant(IDispatch* disp) : Variant() {
    v_.vt = VT_DISPATCH;
    v_.pdispVal = disp;
    if (disp) disp->AddRef();
}

Variant::Variant(const VARIANT& v) : Variant() {
    VariantCopy(&v_, &v);
}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) VariantCopy(&v_, &o.v_);
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
    // The bits change hands and o is reset, so one owner remains to free them. Without the self
    // test the value would be freed before being moved.
    if (this != &o) {
        VariantClear(&v_);
        v_ = o.v_;
        VariantInit(&o.v_);
    }
    return *this;
}

// Takes over v's contents without copying and leaves v VT_EMPTY, so the caller has nothing left to
// free. Null just empties this object.
void Variant::Attach(VARIANT* v) {
    VariantClear(&v_);
    if (!v) return;
    v_ = *v;
    VariantInit(v);
}

// The reverse of Attach: out is overwritten without being cleared, so it should hold nothing that
// needs freeing, and the caller must clear it later. With a null out the value stays here.
void Variant::Detach(VARIANT* out) {
    if (!out) return;
    *out = v_;
    VariantInit(&v_);
}

// Converts in place; v_ is replaced after the conversion has succeeded, so a failed one keeps the
// value.
HRESULT Variant::ChangeType(VARTYPE vt, USHORT flags) {
    return VariantChangeType(&v_, &v_, flags, vt);
}

std::string Variant::ToString(HRESULT* hr) const {
    VARIANT t;
    VariantInit(&t);
    // VARIANT_ALPHABOOL makes a boolean read True or False instead of -1 or 0.
    HRESULT r = VariantChangeType(&t, &v_, VARIANT_ALPHABOOL, VT_BSTR);
    if (hr) *hr = r;
    if (FAILED(r)) return {};
    std::string s = FromUtf16({t.bstrVal ? t.bstrVal : u"", SysStringLen(t.bstrVal)});
    VariantClear(&t);
    return s;
}

// Follows the conversion rules, so 2.5 gives 2 and True gives -1. A failure returns 0, which hr
// alone tells apart from a real zero.
LONG Variant::ToLong(HRESULT* hr) const {
    VARIANT t;
    VariantInit(&t);
    HRESULT r = VariantChangeType(&t, &v_, 0, VT_I4);
    if (hr) *hr = r;
    return SUCCEEDED(r) ? t.lVal : 0;
}

// A date gives its day count. As a VT_R8, t owns nothing and needs no clearing.
DOUBLE Variant::ToDouble(HRESULT* hr) const {
    VARIANT t;
    VariantInit(&t);
    HRESULT r = VariantChangeType(&t, &v_, 0, VT_R8);
    if (hr) *hr = r;
    return SUCCEEDED(r) ? t.dblVal : 0;
}

// A failed conversion counts as false; pass hr to tell it from a real False.
bool Variant::ToBool(HRESULT* hr) const {
    VARIANT t;
    VariantInit(&t);
    HRESULT r = VariantChangeType(&t, &v_, 0, VT_BOOL);
    if (hr) *hr = r;
    return SUCCEEDED(r) && t.boolVal != VARIANT_FALSE;
}

}  // namespace hv
