// Device software version texts ("2A0": major number, one letter, minor number) and the one
// rule by which gdx and its controls order them.
#pragma once

#include <string>

namespace hv::forms {

// Pads the major and the minor number to two characters each: "2A0" becomes "02A00". A text
// without a non-digit stays as it is.
void NormaliseVersion(std::string& version);

// -1, 0 or 1 as the first version sorts before, equals or sorts after the second, without
// regard to case: the major number decides before the letter, the letter before the minor
// number. `majorDiffers` tells whether the padded major numbers differ.
int CompareVersions(std::string a, std::string b, bool* majorDiffers = nullptr);

}  // namespace hv::forms
