/*
 * Turns temperatures, pressures and layer thicknesses into dielectric constants and formats the
 * chart's cell texts. The steam functions read one constant table, built on first use, and
 * interpolate between its rows; fd_GetSWDC builds on the density they give. The cell formatters
 * first ask IsPlainNumber whether a text is a single number, and fd_ShownDCValue reads the
 * formatted text back. A failed calculation comes back as -1, or as 0 from NewLayerDC, so callers
 * must test the result before using it.
 */
#include "gdx/pages/tank/dcformulas.h"

#include <QLocale>

#include <cmath>

#include "gdx/core/units.h"
#include "platform/forms/vb.h"

namespace gdx::pages::dc {

double NewLayerDC(double A, double T, double D) {
    double x = 0;
    if (A > 0.01) x = std::pow(T * std::sqrt(D) / A, 2);
    // A negative D makes the square root NaN, which ends as 0 here. T = 100, D = 4 and A = 200
    // give (100 * 2 / 200)² = 1.
    return std::isfinite(x) && x > 0 ? x : 0;
}

const std::array<SteamRow, 38>& SteamTable() {
    static const std::array<SteamRow, 38> table = [] {
        static const double p[38] = {
            0.00611, 0.01227, 0.02337, 0.04242, 0.07375, 0.1234, 0.1992, 0.3116, 0.4736, 0.7014,
            1.013,   1.433,   1.985,   2.701,   3.614,   4.76,   6.18,   7.92,   10.03,  12.55,
            15.55,   19.08,   23.21,   27.98,   33.48,   39.78,  46.94,  55.05,  64.19,  74.45,
            85.92,   98.7,    112.9,   128.6,   146.1,   165.4,  186.7,  210.5};
        static const double rho[38] = {
            0.00485, 0.0094, 0.01729, 0.03037, 0.05116, 0.083, 0.1302, 0.1982, 0.2934, 0.4236,
            0.5977,  0.8264, 1.121,   1.496,   1.966,   2.547, 3.259,  4.122,  5.159,  6.396,
            7.862,   9.59,   11.62,   13.99,   16.76,   19.98, 23.72,  28.09,  33.19,  39.15,
            46.21,   54.59,  64.72,   77.1,    92.8,    113.6, 144.0,  202.8};
        std::array<SteamRow, 38> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = {10.0 * double(i), p[i], rho[i]};
        return t;
    }();
    return table;
}

namespace {

// Linear in the logarithm of a column over the 10 °C rows, from row 10 up.
double FromTemp(double T, double SteamRow::*column) {
    const auto& s = SteamTable();
    // The negated test also refuses NaN, which compares false with both limits.
    if (!(T >= 100 && T <= 370)) return -1;
    if (T == 370) return s[37].*column;
    for (std::size_t i = 10; i < s.size(); ++i)
        if (T <= s[i].t) {
            const double a = std::log(s[i - 1].*column), b = std::log(s[i].*column);
            // 105 °C lies halfway between the rows of 1.013 and 1.433 bar, so the pressure is
            // their geometric mean, about 1.205 bar.
            return std::exp(a + (T - s[i - 1].t) / 10 * (b - a));
        }
    return -1;
}

}  // namespace

double fd_GetSWPressFromTemp(double T) {
    return FromTemp(T, &SteamRow::p);
}

double fd_GetSWDensityFromTemp(double T) {
    return FromTemp(T, &SteamRow::rho);
}

double fd_GetSWTempFromPress(double P) {
    const auto& s = SteamTable();
    if (!(P >= 1 && P <= 210.5)) return -1;
    if (P == 210.5) return s[37].t;
    // A pressure from 1 to 1.013 bar falls between rows 9 and 10; 1 bar gives about 99.65 °C.
    for (std::size_t i = 10; i < s.size(); ++i)
        if (P <= s[i].p) {
            const double a = std::log(s[i - 1].p), b = std::log(s[i].p);
            return (std::log(P) - a) / (b - a) * 10 + s[i - 1].t;
        }
    return -1;
}

double fd_GetSWDC(double T) {
    double k = 3.6 / (T + 273.15) + 0.00048;
    // The floor takes over above roughly 232 °C, where 3.6 / (T + 273.15) drops below 0.00712.
    if (k < 0.0076) k = 0.0076;
    const double rho = fd_GetSWDensityFromTemp(T);
    return rho > 0 ? 1 + k * rho : -1;
}

double fd_CalcDC(double T, double P, const Gas& gas) {
    const double TK = T + 273.15;
    const double p = P * 101.325;
    const double R = 8.31451;
    const double D = TK * gas.b - 15.2;
    const double e = gas.M * 0.5 * TK / D;
    const double q = gas.M * gas.M * p / (D * R) + e * e;
    if (!(q >= 0) || !std::isfinite(q)) return -1;
    // x solves x² + 2ex = M²p / (DR). The sign follows D so that the root taken is the one that
    // goes to 0 with the pressure, which gives a constant of 1 at p = 0.
    const double x = D >= 0 ? -e + std::sqrt(q) : -e - std::sqrt(q);
    const double eps = 446.0 / 1000000.0 * x + 1;
    return std::isfinite(eps) ? eps : -1;
}

bool IsPlainNumber(const QString& text, double* value) {
    // Val reads a lone minus as 0, whose text is also one character long, so the length test below
    // would accept it.
    if (text == "-") return false;
    const double v = hv::forms::Val(text.toStdString());
    QString shortest = QString::number(v, 'g', 15);
    if (shortest.startsWith("0.")) shortest.remove(0, 1);
    if (shortest.startsWith("-0.")) shortest.remove(1, 1);
    if (value) *value = v;
    // Only lengths are compared: 1.50 becomes 1.5 and fails, and 1.7-2.2 fails because only 1.7
    // was read.
    return text.size() == shortest.size();
}

namespace {

QString TwoDecimals(double v) {
    return QString::number(v, 'f', 2).replace('.', QLocale().decimalPoint());
}

}  // namespace

QString fc_FormatConvertTempVal(const QString& text, std::int32_t unitCode) {
    double v = 0;
    if (!IsPlainNumber(text, &v)) return text;
    const float factor = float(gfd_GetUnitFactor(2, 15, unitCode));
    const float offset = float(gfd_GetTemperatureOffset(15, unitCode));
    if (!std::isfinite(factor) || !std::isfinite(offset)) return "<ERROR>";
    const float shown = float(v) * factor + offset;
    const char* suffix = unitCode == 15 ? "°C" : unitCode == 16 ? "°F" : unitCode == 17 ? "K" : "";
    return TwoDecimals(double(shown)) + QString::fromUtf8(suffix);
}

QString fc_FormatDCVal(const QString& text) {
    double v = 0;
    return IsPlainNumber(text, &v) ? TwoDecimals(v) : text;
}

double fd_ShownDCValue(const QString& shown) {
    const QString point = QLocale().decimalPoint();
    const hv::forms::NumberFormat format{point.size() == 1 ? char(point[0].toLatin1()) : '.'};
    if (const auto v = hv::forms::CDbl(shown.toStdString(), format)) return *v;
    return hv::forms::Val(shown.toStdString());
}

}  // namespace gdx::pages::dc
