/*
 * Stateless helpers that look up units, convert and format numbers, and decide whether a device
 * type and version are supported. Number texts are read with a given format, by default the user's
 * decimal separator; gfv_IsNumericEntry is the test to pass before NumericValue, which turns
 * unreadable text into 0. For the support check, gfi_GetDeviceTypeIndex yields a position in a
 * comma-separated list, and gfb_IsVersionNotSupported uses that position to pick the limits from
 * two parallel lists.
 */
#include "controls/widgetpack/common.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

#include "platform/forms/units.h"
#include "platform/forms/version.h"

namespace hv::widgetpack {
namespace u = hv::forms::units;

forms::NumberFormat UserNumberFormat() {
    const QString point = QLocale().decimalPoint();
    // The format holds a single char, so a locale whose separator is longer than one character
    // falls back to a point.
    return {point.size() == 1 ? point.at(0).toLatin1() : '.'};
}

QString gfc_GetUnitCaptionID(std::int32_t code) {
    const u::UnitInfo* info = u::Find(code);
    return info ? QString::fromUtf8(info->captionKey) : QStringLiteral("UNIT_ERROR");
}

QString gfc_GetUnitAbbreviation(std::int32_t code) {
    const u::UnitInfo* info = u::Find(code);
    return info ? QString::fromUtf8(info->text) : QString();
}

double gfd_GetConversionFactor(std::int32_t type, std::int32_t from, std::int32_t to) {
    return u::Factor(type, from, to);
}

double gfd_GetConversionOffset(std::int32_t from, std::int32_t to) {
    return u::TemperatureOffset(from, to);
}

namespace {

// Booleans are not in the list, so gfv_IsNumericEntry refuses them, as they are not strings
// either.
bool IsNumberType(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return true;
        default:
            return false;
    }
}

bool IsNumericText(const std::string& text, forms::NumberFormat format) {
    if (!forms::IsNumeric(text, format)) return false;
    std::size_t e = text.find('e');
    if (e == std::string::npos) e = text.find('E');
    // The mantissa is checked alone because an exponent would magnify the difference measured
    // below: with a decimal comma, the lost half of 1,5e3 would count as far more than 1.
    if (e != std::string::npos) return IsNumericText(text.substr(0, e), format);
    // A digit-group separator read one way but not the other changes the value.
    return std::fabs(forms::Val(text) - *forms::CDbl(text, format)) <= 1;
}

QStringList SplitList(const QString& list) {
    return list.split(QLatin1Char(','));
}

}  // namespace

bool gfv_IsNumericEntry(const QVariant& value, forms::NumberFormat format) {
    // Infinity and NaN have a number type but are no usable entry.
    if (IsNumberType(value)) return std::isfinite(value.toDouble());
    if (value.typeId() != QMetaType::QString) return false;
    return IsNumericText(value.toString().toStdString(), format);
}

double NumericValue(const QVariant& value, forms::NumberFormat format) {
    if (IsNumberType(value)) return value.toDouble();
    return forms::CDbl(value.toString().toStdString(), format).value_or(0);
}

QString GeneralNumberText(double v) {
    // QString::number writes a point whatever the locale, so the separator is exchanged
    // afterwards. Fifteen digits hide binary rounding: 0.1 + 0.2 gives 0.3.
    QString s = QString::number(v, 'g', 15);
    return s.replace(QLatin1Char('.'), QLatin1Char(UserNumberFormat().decimal));
}

QVariant gfv_FormatValueByUnit(const QVariant& value, std::int32_t code, std::int16_t decimals,
                               forms::NumberFormat format) {
    const u::UnitInfo* info = u::Find(code);
    if (!info) return {};
    int places = info->decimals;
    // For this one unit the caller chooses the decimals, with negative counts taken as 0; for
    // other units the argument is ignored and the table decides.
    if (code == u::kNoneUnit) places = decimals > 0 ? decimals : 0;
    // This test precedes the number test, so a unit without a pattern gives Empty even for text
    // that is not a number.
    if (places < 0) return {};
    if (!IsNumberType(value) && !forms::IsNumeric(value.toString().toStdString(), format))
        return value;
    return QString::fromStdString(forms::FormatFixed(NumericValue(value, format), places, format));
}

// An empty list means no restriction and answers 0, which makes the version check use the first
// limits. Otherwise the position is found ignoring case and outer blanks: in "A1, B2" the type
// "b2" gives 1, and an unlisted type gives -1.
std::int16_t gfi_GetDeviceTypeIndex(const QString& supported, const QString& deviceType) {
    if (supported.trimmed().isEmpty()) return 0;
    const QString wanted = deviceType.trimmed().toUpper();
    const QStringList entries = SplitList(supported);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].trimmed().toUpper() == wanted) return static_cast<std::int16_t>(i);
    return -1;
}

// Rewrites the caller's string in place; the return value is always 0.
std::int32_t gfl_FixVersionFormat(QString& version) {
    std::string text = version.toStdString();
    hv::forms::NormaliseVersion(text);
    version = QString::fromStdString(text);
    return 0;
}

namespace {

// Whether one end of the range holds for the version; `isMinimum` picks the direction.
bool LimitHolds(const QString& list, const QString& deviceVersion, std::int16_t index,
                bool isMinimum) {
    // No list at all, or a blank entry at the position, means no limit. A list too short to reach
    // the position fails instead, so the version counts as unsupported.
    if (list.trimmed().isEmpty()) return true;
    const QStringList entries = SplitList(list);
    if (index >= entries.size()) return false;
    QString limit = entries[index].trimmed().toUpper();
    if (limit.isEmpty()) return true;
    const int c =
        hv::forms::CompareVersions(deviceVersion.trimmed().toStdString(), limit.toStdString());
    return isMinimum ? c >= 0 : c <= 0;
}

}  // namespace

bool gfb_IsVersionNotSupported(const QString& minVersions, const QString& maxVersions,
                               const QString& deviceVersion, std::int16_t index) {
    // A negative index, as gfi_GetDeviceTypeIndex returns for an unlisted type, is unsupported
    // whatever the version. Otherwise both limits must hold, and a version equal to a limit is
    // within the range.
    if (index < 0) return true;
    return !(LimitHolds(minVersions, deviceVersion, index, true) &&
             LimitHolds(maxVersions, deviceVersion, index, false));
}

}  // namespace hv::widgetpack
