// The module every widgetpack control calls: unit captions and texts, conversions, display
// formats, the plain-number test and the device-type and version support checks. The unit
// table itself is the one of platform/forms/units.h, shared with gdx. Plain functions without
// state; called on the thread that hosts the controls.
//   shown value  = device value × factor(type, device → output) + offset(device → output)
//   stored value = entry × factor(type, output → device) + offset(output → device)
#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

#include "platform/forms/vb.h"

namespace hv::widgetpack {

// UNIT_TYPE; the unit codes (MEAS_TYPE) are those of platform/forms/units.h.
enum UNIT_TYPE : std::int32_t {
    Length = 0,
    VELOCITY = 1,
    TEMPERATURE = 2,
    VOLUMEE = 3,
    PRESSURE = 4,
    VOLUMETRICFLOW = 5,
    ELECTRICPOTENTIAL = 6,
    CURRENT = 7,
    TIMEUNITS = 8,
    FREQUENCY = 9,
    OTHERS = 10,
    None = 11,
    MASS = 12,
    MASSFLOW = 13,
};

// The decimal separator of the user's locale (QLocale's default).
forms::NumberFormat UserNumberFormat();

QString gfc_GetUnitCaptionID(std::int32_t unitCode);
QString gfc_GetUnitAbbreviation(std::int32_t unitCode);
double gfd_GetConversionFactor(std::int32_t unitType, std::int32_t fromUnit, std::int32_t toUnit);
double gfd_GetConversionOffset(std::int32_t fromUnit, std::int32_t toUnit);
// The value as text in its unit's pattern (unit 52: `decimals` decimals); an invalid QVariant
// (Empty) for a unit without a pattern. A value that is not a number comes back unchanged.
QVariant gfv_FormatValueByUnit(const QVariant& value, std::int32_t unitCode, std::int16_t decimals,
                               forms::NumberFormat format = UserNumberFormat());
bool gfv_IsNumericEntry(const QVariant& value, forms::NumberFormat format = UserNumberFormat());
// The value of a text or number that passed gfv_IsNumericEntry.
double NumericValue(const QVariant& value, forms::NumberFormat format = UserNumberFormat());
// A number in the general format: up to 15 significant digits, the user's decimal separator.
QString GeneralNumberText(double v);
std::int16_t gfi_GetDeviceTypeIndex(const QString& supportedTypes, const QString& deviceType);
bool gfb_IsVersionNotSupported(const QString& minVersions, const QString& maxVersions,
                               const QString& deviceVersion, std::int16_t typeIndex);
std::int32_t gfl_FixVersionFormat(QString& version);

}  // namespace hv::widgetpack
