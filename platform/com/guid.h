// GUIDs as registry text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace hv::com {

std::string GuidToString(REFGUID guid);
// Takes the braced form, hexadecimal in either case; false for anything else.
bool ParseGuid(std::string_view text, GUID* guid);

}  // namespace hv::com
