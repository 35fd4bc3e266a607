// Small text helpers the simulators share: words of a control line, strict numbers, the fields
// of a description file entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hv::simcore {

std::string Lower(std::string s);
std::string Trim(const std::string& s);
// Whitespace-separated words.
std::vector<std::string> Words(const std::string& line);
// The whole text as a number (base by prefix: 0x, 0); false leaves *out alone.
bool ToLong(const std::string& s, long* out);
// The whole text as a finite number; false leaves *out alone.
bool ToDouble(const std::string& s, double* out);
// "%.9g": enough digits for a float to come back as it was.
std::string FormatNumber(double v);
// Comma-separated fields, trimmed; a trailing comma gives an empty last field.
std::vector<std::string> SplitFields(const std::string& value);
// A number field of a description file; "~" or empty is no value. whole: the field must be
// nothing but the number, else a number at its start is taken.
std::optional<double> FieldNumber(const std::string& field, bool whole);
// HART packed ASCII: four 6-bit characters in three bytes. Packing folds letters to upper
// case and pads with blanks to `chars` characters (a multiple of 4).
std::vector<uint8_t> PackAscii(const std::string& text, size_t chars);
std::string UnpackAscii(const uint8_t* bytes, size_t count);

}  // namespace hv::simcore
