// Register values between their VARIANT form (as the servers deliver them) and their text form
// (as the configuration, backup and log files keep them), and the small bit and number
// conversions the device object offers its client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/comptr.h"

namespace hv::linkhub {

// The file text of a value; empty for types the files do not carry (currency, objects,
// errors, arrays, references).
std::u16string VariantToText(const VARIANT& value);

// "%f" of v with a decimal point, whatever the host's locale is.
std::string Fixed6(double v);

// The value of a file text as the requested type. Numbers are parsed leniently (no number
// gives 0, trailing characters are ignored) from at most 50 bytes of the text. A type the
// files do not carry gives VT_ERROR DISP_E_PARAMNOTFOUND; a date text that does not convert
// gives VT_ERROR with the conversion's code.
Variant TextToVariant(std::u16string_view text, VARTYPE type);

// The text of a float as the files keep it when it is no number or an infinity ("nan",
// "-nan", "inf", "-inf"; another NaN as "nan(0x" and its bit image ")"); empty for a number.
std::string SpecialFloatText(float value);
// The float of such a text, letter case aside; nothing for any other text.
std::optional<float> ParseSpecialFloat(std::string_view text);

// The servers read a date register pair whose year byte is 0, a date the device never set,
// as 1 January 2010. Written back, that reading would become a date.
bool IsUnsetDateReading(const VARIANT& value);

// Digits after the first "." of a number text; an exponent form is first written out with
// six decimals.
LONG DecimalPlaces(std::string_view text);

// *set becomes bit index (0 the least significant) of value; E_SM_OUT_OF_LIMIT, *set
// untouched, for an index outside 0 to 31.
HRESULT CheckBit(LONG value, LONG index, LONG* set);

// Lower-case hexadecimal without prefix or leading zeros; a negative value as its 32-bit
// two's complement.
std::string ConvertLongToHex(LONG value);

// The IEEE single-precision bit image of value.
LONG ConvertFloatToDword(float value);

}  // namespace hv::linkhub
