// The Brask family's identity and data-source rules. Built twice: BSK, and YSL with
// HV_FAMILY_YSL, which differs only in its type code, device-type number and family file.
#include "servers/common/reg_types_map.h"
#include "servers/drivers/brask/brask.h"
#include "servers/drivers/shared/exports.h"

namespace hv::drivers {

namespace {

#if defined(HV_FAMILY_YSL)
constexpr const char* kTypeCode = "YSL";
constexpr LONG kDeviceTypeNumber = 11;
constexpr const char* kFamilyFile = "Ysolde.ini";
#else
constexpr const char* kTypeCode = "BSK";
constexpr LONG kDeviceTypeNumber = 19;
constexpr const char* kFamilyFile = "bsk.ini";
#endif

bool SupportsProtocol(LONG protocol) {
    return protocol == kProtocolModbus || protocol == kProtocolHart;
}

void FillPeriod(DataSourceDef& d) {
    const bool fast = d.sourceClass == kSourceClassFast;
    LONG period;
    if (d.protocol == kProtocolHart)
        period = fast ? (d.kind == kSourceInp && d.ethernet == 0 ? 3000 : 60000) : 120000;
    else
        period = fast ? 2000 : 60000;
    switch (d.kind) {
        case kSourceInp:
            if (d.protocol == kProtocolModbus && InRange(d.number, 0, 9)) period = 1000;
            break;
        case kSourceCmd3:
            period = 4000;
            break;
        case kSourceCmd9:
        case kSourceCmd33:
            period = InList(d.number, {0, 1, 2, 3, 12}) ? 8000 : 30000;
            break;
        case kSourceCmd48:
            period = d.number <= 12 ? 8000 : 60000;
            break;
        case kSourceIds:
            period = d.number == 0 ? 30000 : 60000;
            break;
        default:
            break;
    }
    d.updatePeriod = period;
    d.familyConstant = kBraskWriteKey;
}

HRESULT FillInput(DataSourceDef& d) {
    const LONG n = d.number;
    if (!IsRegisterNumber(n)) return DRV_E_INVALID_TAG;
    if (InList(n, {0, 50})) {
        SetTypes(d, VT_I4, 1, 0, kRegTypeQBX2_LINT);
        return S_OK;
    }
    if (InList(n, {1, 31, 33, 35, 37, 39, 41, 51})) return DRV_E_INVALID_TAG;
    if (InList(n, {2, 25, 26, 27, 29, 42, 43, 52})) {
        SetTypes(d, VT_I2, 0, 1, kRegTypeSBT);
        return S_OK;
    }
    if (InRange(n, 3, 8) || InRange(n, 19, 24) || InList(n, {28, 53, 54, 55})) {
        SetTypes(d, VT_I2, 1, 1, kRegTypeINT);
        return S_OK;
    }
    if (InList(n, {30, 32, 34, 36, 38, 40})) {
        SetTypes(d, VT_R4, 0, 1, kRegTypeFLOAT);
        return S_OK;
    }
    if (n == 1120) {
        SetTypes(d, VT_I4, 0, 1, kRegTypeDWORD);
        return S_OK;
    }
    return TypeOtherInput(d, false);
}

HRESULT FillHolding(DataSourceDef& d) {
    const LONG n = d.number;
    if (!IsRegisterNumber(n)) return DRV_E_INVALID_TAG;
    if (InList(n, {1, 2, 3, 5, 6, 7, 9, 50, 51, 52, 63, 64, 65})) {
        SetTypes(d, VT_I2, 0, 1);
        return S_OK;
    }
    if (InList(n, {65000, 65002, 65004})) {
        SetTypes(d, VT_I4, 0, 1);
        return S_OK;
    }
    FamilyFileEntry e;
    if (LookupFamilyFile(kSourceDb, n, e))
        SetTypes(d, e);
    else if (InRange(n, 32000, 32013) || InRange(n, 32016, 32249))
        SetTypes(d, VT_I2, 0, 1, kRegTypeWORD);
    else
        SetTypes(d, VT_I4, 0, 1, kRegTypeDWORD);
    return IsOdd32(d, false) ? DRV_E_INVALID_TAG : S_OK;
}

HRESULT FillTypes(DataSourceDef& d) {
    switch (d.kind) {
        case kSourceInp:
            return FillInput(d);
        case kSourceDb:
            return FillHolding(d);
        case kSourceCmd3:
        case kSourceCmd9:
        case kSourceCmd33:
            SetTypes(d, VT_UI4, 0, 0, kRegTypeDWORD);
            if (!InRange(d.number, 0, 255)) return DRV_E_INVALID_TAG;
            if (d.subNumber == 2) {
                d.vt = VT_R4;
                d.dataType = kRegTypeFLOAT;
                return S_OK;
            }
            if (InRange(d.subNumber, 3, 6)) {
                d.vt = VT_UI2;
                d.dataType = kRegTypeWORD;
                return S_OK;
            }
            return DRV_E_INVALID_TAG;
        case kSourceCmd48:
            if (!InRange(d.number, 0, 12)) return DRV_E_INVALID_TAG;
            SetTypes(d, VT_UI4, 0, 0, kRegTypeDWORD);
            return S_OK;
        case kSourceIds:
            if (d.number != 0) return DRV_E_INVALID_TAG;
            SetTypes(d, VT_UI4, 0, 0, kRegTypeDWORD);
            return S_OK;
        default:
            return DRV_E_INVALID_TAG;
    }
}

constexpr FamilyRules kRules = {
    kTypeCode, kBraskBlockCount, "6.B1",     kDeviceTypeNumber, kFamilyFile, 2000,
    125,       SupportsProtocol, FillPeriod, FillTypes,
};

}  // namespace

const FamilyRules& ThisFamily() {
    return kRules;
}

}  // namespace hv::drivers
