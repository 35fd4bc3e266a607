// Single device commands: the record a device operation hands to a command builder and gets
// its results back in, and the helpers that read its arguments and shape its results.
#pragma once

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/win/types.h"
#include "servers/loopgate/hart_query.h"

// What a device operation gives a builder and gets back from the decoder. The channel fills
// the arguments from the client's command data and copies the results and the identity into
// its transaction afterwards.
struct DeviceRequest {
    // A single number (VT_UI4, or another integer type) or an array whose elements are read
    // as 32-bit numbers; commands 18, 104, 196 and 197 also take the second and third.
    hv::Variant vArgument;
    hv::Variant vArgument2;
    hv::Variant vArgument3;
    hv::Variant vResult[3];

    // Identity from a command 0 or 11 answer.
    DWORD dwUnitId = 0;
    LONG nProgramFunction = 0;
    LONG nProgramRevision = 0;
    LONG nProgramVersion = 0;
    LONG nConfigurationCode = 0;
    LONG nManufacturerId = 0;
    LONG nHartDeviceType = 0;
    DWORD dwAddressCopy = 0;

    // The decoder's device status (0 when the results are filled).
    LONG nDeviceStatus = 0;
};

namespace hart_command {

// A number from a VARIANT holding an integer type; false for anything else.
bool NumberOf(const VARIANT& v, DWORD* out);
// Element i (from the lower bound) of an array argument as a 32-bit number.
bool ElementOf(const VARIANT& v, LONG i, DWORD* out);
// The ANSI text of a VT_BSTR.
bool TextOf(const VARIANT& v, std::string* out);

// Result shapes: one-dimensional arrays with lower bound 0, or single values.
void SetUI4Array(VARIANT& out, const std::vector<DWORD>& values);
void SetR4Array(VARIANT& out, const std::vector<float>& values);
void SetBstrArray(VARIANT& out, const std::vector<std::string>& values);
void SetDateArray(VARIANT& out, const std::vector<DATE>& values);
// An array of VARIANTs; each element is a copy.
void SetVariantArray(VARIANT& out, const std::vector<const VARIANT*>& values);
void SetUI4(VARIANT& out, DWORD value);
void SetR4(VARIANT& out, float value);
void SetBstr(VARIANT& out, const std::string& value);
void SetDate(VARIANT& out, DATE value);

// Milliseconds since 1970-01-01 as a local OLE date; 0 when it is no date.
DATE DateFromUnixMs(ULONGLONG ms);

}  // namespace hart_command
