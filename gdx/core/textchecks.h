// Checks of names and numbers that the user types, the hexadecimal form of register values,
// and list membership. No state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/forms/vb.h"

namespace gdx {

bool gfv_ContainsNoLetters(const std::string& text);
bool gfv_ContainsNoLettersOrHash(const std::string& text);
bool gfb_IsValidDeviceName(const std::string& name);
// A number by the user's decimal separator: the locale reading and the "." reading of the
// leading number must differ by at most 1, so thousands separators are refused.
bool gfv_IsValidNumber(const std::optional<std::string>& text, hv::forms::NumberFormat format = {});
// "0x00 00 00 1F"; a text that is no valid number, or one outside 32 bits, comes back as it is.
std::string gfv_MakeHex(const std::string& value, hv::forms::NumberFormat format = {});
// Case-insensitive substring test.
bool gfb_IsSupported(const std::string& list, const std::string& value);

}  // namespace gdx
