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

// The same three lookups with their results as new string arrays, as the device and the
// application answer them.
HRESULT OutDefaultValues(const DeviceIniReader& r, LONG regType, BSTR tag, SAFEARRAY** values);
HRESULT OutEnumEntries(const DeviceIniReader& r, LONG regType, BSTR tag, SAFEARRAY** texts,
                       SAFEARRAY** values);
HRESULT OutBitFieldEntries(const DeviceIniReader& r, LONG regType, BSTR tag, SAFEARRAY** texts,
                           SAFEARRAY** bits);

// Strings as a new one-dimensional BSTR array (lower bound 0) in *out, replacing what *out
// held.
HRESULT OutStrings(const std::vector<std::u16string>& texts, SAFEARRAY** out);

}  // namespace hv::linkhub

namespace hv::linkhub {

// Features, named device commands and output-source units of the loaded description.
bool FeatureSupported(const DeviceIniReader& r, std::u16string_view feature);
HRESULT FeatureValue(const DeviceIniReader& r, std::u16string_view feature, std::u16string* value);
// Fields 2, 4, 6 (data) and 3, 5, 7 (types) of the command; what was read stays in the
// columns when a field is missing.
HRESULT DeviceCommand(const DeviceIniReader& r, std::u16string_view command,
                      std::vector<std::u16string>* data, std::vector<std::u16string>* types);
HRESULT OutputSourceUnit(const DeviceIniReader& r, std::u16string_view source,
                         std::u16string* unit);
// The properties report as its file holds it.
std::string DevicePropertiesReport(std::u16string_view type,
                                   const std::vector<std::u16string>& names,
                                   const std::vector<std::u16string>& values);

}  // namespace hv::linkhub
