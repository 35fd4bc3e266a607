// The register lists and queries a device answers from the loaded device description.
#pragma once

#include <string>
#include <vector>

#include "linkhub/ini_reader.h"

namespace hv::linkhub {

// Four columns of equal length; rows past the filled ones are empty.
struct RegisterRows {
    std::vector<std::u16string> name, address, unit, type;
    void Resize(size_t n) {
        name.resize(n);
        address.resize(n);
        unit.resize(n);
        type.resize(n);
    }
};

// "[HREG]" for a holding register kind (non-zero), "[IREG]" for 0; with a suffix such as
// "_ENUM:" and an identifier, the name of that register's own section.
std::u16string RegisterSection(bool holding);
std::u16string RegisterSubSection(bool holding, std::u16string_view kind,
                                  std::u16string_view identifier);

HRESULT RegistersByTag(const DeviceIniReader& r, bool holding, std::u16string_view group,
                       RegisterRows* rows);
HRESULT RegistersByAddress(const DeviceIniReader& r, bool holding, std::u16string_view start,
                           LONG count, RegisterRows* rows);
HRESULT RegistersIncludingUndefined(const DeviceIniReader& r, bool holding,
                                    std::u16string_view start, LONG count, RegisterRows* rows);
HRESULT DefaultValues(const DeviceIniReader& r, bool holding, std::u16string_view tag,
                      std::vector<std::u16string>* values);
HRESULT EnumEntries(const DeviceIniReader& r, bool holding, std::u16string_view tag,
                    std::vector<std::u16string>* texts, std::vector<std::u16string>* values);
HRESULT BitFieldEntries(const DeviceIniReader& r, bool holding, std::u16string_view tag,
                        std::vector<std::u16string>* texts, std::vector<std::u16string>* bits);
bool IdentifierDefined(const DeviceIniReader& r, bool holding, std::u16string_view tag);
bool EnumOrBitFieldEntry(const DeviceIniReader& r, bool holding, std::u16string_view main,
                         std::u16string_view sub);
HRESULT RegisterPrefixes(const DeviceIniReader& r, bool holding,
                         std::vector<std::u16string>* prefixes);

// Strings as a new one-dimensional BSTR array (lower bound 0) in *out, replacing what *out
// held.
HRESULT OutStrings(const std::vector<std::u16string>& texts, SAFEARRAY** out);

}  // namespace hv::linkhub
