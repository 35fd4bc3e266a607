// The exports that every family answers from its rules (driver_base.h). The block, field and
// simulation exports are each family's own.
#include <strings.h>

#include <climits>
#include <cstring>
#include <iterator>

#include "servers/drivers/shared/exports.h"

using hv::drivers::ThisFamily;

HV_DRIVER_EXPORT HRESULT GetDeviceInfo(char* typeCode, LONG* blockCount, LONG* reserved1,
                                       LONG* reserved2, char* version, LONG* deviceTypeNumber) {
    // The device type number is missing from this check because it is optional; it is tested on
    // its own below.
    if (!typeCode || !blockCount || !reserved1 || !reserved2 || !version) return E_INVALIDARG;
    const auto& f = ThisFamily();
    // Copies the three letters and their terminator, so a family's type code must be exactly three
    // letters long.
    std::memcpy(typeCode, f.typeCode, 4);
    *blockCount = f.blockCount;
    *reserved1 = 1;
    *reserved2 = 1;
    std::memcpy(version, f.version, std::strlen(f.version) + 1);
    if (deviceTypeNumber) *deviceTypeNumber = f.deviceTypeNumber;
    return S_OK;
}

HV_DRIVER_EXPORT HRESULT IsProtocolSupported(LONG protocol) {
    return ThisFamily().supportsProtocol(protocol) ? S_OK : DRV_E_PROTOCOL;
}

HV_DRIVER_EXPORT HRESULT DecodeProtocol(const char* serverName, LONG* protocol) {
    if (!serverName || !protocol) return E_INVALIDARG;
    // The position of a name is its protocol number, so the order must not change: "loopgate" is
    // 3. Case is ignored.
    static constexpr const char* kNames[] = {"busgate",  "gpugate",   "iotgate",
                                             "loopgate", "fieldgate", "OpcServer"};
    for (LONG i = 0; i < LONG(std::size(kNames)); ++i) {
        if (::strcasecmp(serverName, kNames[i]) == 0) {
            *protocol = i;
            // The number is already stored at this point, so a known server name whose protocol
            // the family lacks returns an error together with a valid number.
            return IsProtocolSupported(i);
        }
    }
    return DRV_E_PROTOCOL;
}

namespace {
HRESULT ParseAndFill(LONG protocol, const WCHAR* tag, DataSourceDef* def, bool full) {
    if (!tag || !def) return E_INVALIDARG;
    if (HRESULT hr = IsProtocolSupported(protocol); FAILED(hr)) return hr;
    def->protocol = protocol;
    if (HRESULT hr = hv::drivers::ParseTag(protocol, tag, *def); FAILED(hr)) return hr;
    // Must follow ParseTag, since the period rule reads the class, kind and number that the tag
    // has just set.
    ThisFamily().fillPeriod(*def);
    return full ? ThisFamily().fillTypes(*def) : S_OK;
}
}  // namespace

HV_DRIVER_EXPORT HRESULT GetDataSourceDef(LONG protocol, const WCHAR* tag, DataSourceDef* def) {
    return ParseAndFill(protocol, tag, def, true);
}

HV_DRIVER_EXPORT HRESULT GetDataSourceDef3(LONG protocol, const WCHAR* tag, DataSourceDef* def) {
    // Without the type step a tag can pass here and still fail in GetDataSourceDef: for PRN,
    // "inpsts.0" gets its period and S_OK.
    return ParseAndFill(protocol, tag, def, false);
}

HV_DRIVER_EXPORT HRESULT GetDataSourceDef2(DataSourceDef* def) {
    if (!def) return E_INVALIDARG;
    // No tag is parsed and no protocol is checked: the caller must have filled in kind, class and
    // number.
    ThisFamily().fillPeriod(*def);
    return ThisFamily().fillTypes(*def);
}

HV_DRIVER_EXPORT HRESULT GetModbusBoundaries(LONG, LONG functionCode, LONG* lowest, LONG* highest,
                                             LONG* maxCount) {
    if (!lowest || !highest || !maxCount) return E_INVALIDARG;
    *lowest = INT_MIN;
    *highest = INT_MAX;
    // Any other function code leaves maxCount unwritten and still returns S_OK, so the caller
    // should set it beforehand.
    if (functionCode == 2)
        *maxCount = ThisFamily().coilMaxCount;
    else if (functionCode == 3 || functionCode == 4 || functionCode == 16)
        *maxCount = ThisFamily().registerMaxCount;
    return S_OK;
}

HV_DRIVER_EXPORT HRESULT IsModbusExRegMatchReq(LONG* flag) {
    if (!flag) return E_INVALIDARG;
    *flag = 0;
    return S_OK;
}

HV_DRIVER_EXPORT HRESULT IsDirectScanSupported(LONG* flag) {
    if (!flag) return E_INVALIDARG;
    *flag = 1;
    return S_OK;
}

HV_DRIVER_EXPORT HRESULT ReadDb(void*, void*) {
    return S_OK;
}
HV_DRIVER_EXPORT HRESULT WriteDb(void*, void*) {
    return S_OK;
}
