// Device-type names and numbers, and the parsers of dotted ids ("2.15.bsk", "15.bsk").
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "servers/common/hlv_string.h"

// The number of a device-type name (compared in lower case); -1 and false when unknown.
BOOL DeviceTypeFromName(CHLVString name, int& number);
// The name of a number; false, result untouched, for a number without a name.
BOOL DeviceTypeName(int number, CHLVString& result);

// Parts are split at dots, empty parts skipped; numbers read as C's decimal conversion does.
// The outputs of the parts present are written even when the result is false.
// Three parts: number, number, name. Otherwise number and name (second number untouched).
BOOL ParseDottedId(CHLVString text, int& first, int& second, CHLVString& name);
// Number, name; further parts ignored.
BOOL ParseDottedId2(CHLVString text, int& first, CHLVString& name);
// Number, number, name; further parts ignored.
BOOL ParseDottedId3(CHLVString text, int& first, int& second, CHLVString& name);

namespace hv {
// C's atoi on a part, without its undefined overflow: the value is clamped to int.
int DecimalPrefix(const char* text);

// A server's item id "<channel>.<address>.<type>.<register>": the three leading parts and
// the rest, dots and all; a part the id does not reach is empty.
struct ItemIdParts {
    std::string channel, address, type, registerPart;
};
ItemIdParts SplitItemId(std::string_view id);
}  // namespace hv
