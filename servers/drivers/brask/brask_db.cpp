// The Brask family's device database: blocks, their fields, initial field values, the item
// that reads a field and the decoding of that item's raw value.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "servers/common/device_types.h"
#include "servers/drivers/brask/brask.h"
#include "servers/drivers/shared/exports.h"

namespace hv::drivers {
namespace {

constexpr FieldRow kIdFields[] = {
    {17, VT_BSTR, kAccessRead}, {30, VT_I4, kAccessRead}, {11, VT_BOOL, kAccessReadWrite}};
constexpr FieldRow kTextFields[] = {{17, VT_BSTR, kAccessRead}};
constexpr FieldRow kDsFields[] = {{17, VT_BSTR, kAccessReadWrite}, {6, VT_BOOL, kAccessReadWrite}};
constexpr FieldRow kGtFields[] = {{16, VT_I4, kAccessReadWrite}};
constexpr FieldRow kWiFields[] = {{16, VT_BOOL, kAccessReadWrite}};
constexpr FieldRow kZuvFields[] = {{17, VT_BSTR, kAccessReadWrite}};
constexpr FieldRow kPmFields[] = {{16, VT_I4, kAccessReadWrite}, {17, VT_BSTR, kAccessReadWrite}};
constexpr FieldRow kWiStsFields[] = {
    {30, VT_I4, kAccessRead},      {11, VT_BOOL, kAccessReadWrite},
    {16, VT_UI4, kAccessRead},     {19, VT_BSTR, kAccessReadWrite},
    {10, VT_BOOL, kAccessRead},    {6, VT_BOOL, kAccessReadWrite},
    {12, VT_I4, kAccessReadWrite}, {26, VT_BSTR, kAccessReadWrite}};
constexpr FieldRow kWiAckStsFields[] = {{16, VT_UI4, kAccessRead}, {6, VT_BOOL, kAccessReadWrite}};

template <size_t N>
constexpr BlockDef Own(const char* name, const FieldRow (&rows)[N]) {
    return {name, rows, int(N), VT_EMPTY};
}
constexpr BlockDef Generic(const char* name, int count, VARTYPE valueType) {
    return {name, nullptr, count, valueType};
}

constexpr BlockDef kBlocks[kBraskBlockCount] = {
    Own("ID", kIdFields),
    Own("ALARM", kTextFields),
    Own("TP", kTextFields),
    Own("DS", kDsFields),
    Own("GT", kGtFields),
    Own("WI", kWiFields),
    Own("ZUV", kZuvFields),
    Own("PM", kPmFields),
    Generic("LL32", 14, VT_R4),
    Generic("LL16", 8, VT_I2),
    Generic("STS", 8, VT_UI4),
    Generic("LR", 8, VT_R4),
    Generic("ULL", 8, VT_R4),
    Generic("AT", 13, VT_R4),
    Generic("SS", 8, VT_R4),
    Own("WI_STS", kWiStsFields),
    Generic("TT[0]", 10, VT_R4),
    Generic("TT[1]", 10, VT_R4),
    Generic("TT[2]", 10, VT_R4),
    Generic("TT[3]", 10, VT_R4),
    Generic("TT[4]", 10, VT_R4),
    Generic("TT[5]", 10, VT_R4),
    Own("WI_ACKSTS", kWiAckStsFields),
};
constexpr LONG kLongestBlockName = 10;  // "WI_ACKSTS" and its terminator

bool IsTt(LONG block) {
    return block >= kBlockTt0 && block <= kBlockTt5;
}
bool IsGeneric(LONG block) {
    return (block >= kBlockLl32 && block <= kBlockSs) || IsTt(block);
}

HRESULT InitGenericField(LONG block, LONG code, VARIANT& value, WORD& quality, LONG& flag) {
    double unit = 20;  // AT and TT[n]
    switch (block) {
        case kBlockLl32:
            unit = 1;
            break;
        case kBlockLl16:
        case kBlockUll:
            unit = 2;
            break;
        case kBlockSts:
            unit = 1001;
            break;
        case kBlockLr:
            unit = 10;
            break;
        case kBlockSs:
            unit = 1007;
            break;
        default:
            break;
    }
    const FieldStartRow own[] = {
        {5, block == kBlockAt ? FieldStart::Zero : FieldStart::BadZero},
        {6, block == kBlockSs ? FieldStart::True : FieldStart::False},
    };
    return InitMeasuredField(own, code, GenericFieldType(code, kBlocks[block].valueType), unit,
                             value, quality, flag);
}

HRESULT InitWiStsField(LONG code, VARIANT& value, WORD& quality, LONG& flag) {
    quality = kQualityGood;
    switch (code) {
        case 6:
            SetBool(value, true);
            flag = 1;
            break;
        case 10:
            SetBool(value, false);
            quality = kQualityBad;
            break;
        case 11:
            SetBool(value, false);
            break;
        case 12:
            SetNumber(value, VT_I4, 1001);
            flag = 1;
            break;
        case 16:
            SetNumber(value, VT_UI4, 0);
            quality = kQualityBad;
            break;
        case 19:
        case 26:
            SetText(value, "");
            flag = 1;
            break;
        case 30:
            SetNumber(value, VT_I4, 9);
            break;
        default:
            quality = kQualityBad;
            return DRV_E_NO_FIELD;
    }
    return S_OK;
}

static_assert(kBlockId == LONG(CommonBlock::Id) && kBlockAlarm == LONG(CommonBlock::Alarm) &&
                  kBlockTp == LONG(CommonBlock::Tp) && kBlockDs == LONG(CommonBlock::Ds) &&
                  kBlockGt == LONG(CommonBlock::Gt) && kBlockWi == LONG(CommonBlock::Wi),
              "blocks 0-5 are the common ones");
HRESULT InitOwnBlockField(LONG block, LONG code, VARIANT& v, WORD& q, LONG& flag) {
    switch (block) {
        case kBlockZuv:
            q = kQualityGood;
            if (code == 17) {
                SetText(v, "");
                flag = 1;
            }
            return S_OK;
        case kBlockPm:
            q = kQualityGood;
            if (code == 16) {
                SetNumber(v, VT_I4, 1);
                flag = 1;
            } else if (code == 17) {
                SetText(v, "");
                flag = 1;
            }
            return S_OK;
        case kBlockWiSts:
            return InitWiStsField(code, v, q, flag);
        case kBlockWiAckSts:
            q = kQualityGood;
            if (code == 16) {
                SetNumber(v, VT_UI4, 0);
            } else if (code == 6) {
                SetBool(v, false);
                flag = 1;
            }
            return S_OK;
        default:
            break;
    }
    if (IsGeneric(block)) return InitGenericField(block, code, v, q, flag);
    return DRV_E_NO_BLOCK;
}

// ---- device tags ----
const char* ModbusTag(LONG block, LONG code) {
    switch (block) {
        case kBlockLl32:
            if (code == 16) return ".inp.0";
            if (code == 10 || code == 2 || code == 3) return ".inp.2";
            return nullptr;
        case kBlockLl16:
            return code == 16 ? ".inp.4" : code == 10 ? ".inp.2" : nullptr;
        case kBlockSts:
            return code == 16 || code == 10 ? ".inp.2" : nullptr;
        case kBlockLr:
            return code == 16 ? ".inp.3" : code == 10 ? ".inp.2" : nullptr;
        case kBlockUll:
            return code == 16 ? ".inp.5" : code == 10 ? ".inp.2" : nullptr;
        case kBlockAt:
            if (code == 16) return ".inp.28";
            if (code == 10) return ".inp.27";
            if (code == 2 || code == 3) return ".inp.26";
            return nullptr;
        default:
            break;
    }
    if (!IsTt(block)) return nullptr;
    switch (code) {
        case 16: {
            // Input register 40 minus the block index: TT[0] reads 24, TT[5] 19.
            static constexpr const char* kTtValues[] = {".inp.24", ".inp.23", ".inp.22",
                                                        ".inp.21", ".inp.20", ".inp.19"};
            return kTtValues[block - kBlockTt0];
        }
        case 10:
            return ".inp.27";
        case 5:
            return ".inp.26";
        case 9:
            return ".inp.25";
        default:
            return nullptr;
    }
}

const char* HartTag(LONG block, LONG code) {
    struct Row {
        LONG block;
        const char *value, *unit, *status, *extra;  // codes 16, 12, 10, and the block's others
        LONG extraA, extraB;
    };
    static constexpr Row kRows[] = {
        {kBlockLl32, ".cmd3.1.2", ".cmd3.1.3", ".cmd3.1.6", ".cmd3.1.6", 2, 3},
        {kBlockLl16, ".cmd3.1.2", ".cmd3.1.3", ".cmd3.1.6", nullptr, 0, 0},
        {kBlockSts, ".cmd48.11.4", nullptr, ".cmd48.11.4", nullptr, 0, 0},
        {kBlockLr, ".cmd3.3.2", ".cmd3.3.3", ".cmd3.1.6", nullptr, 0, 0},
        {kBlockUll, ".cmd3.2.2", ".cmd3.2.3", ".cmd3.1.6", nullptr, 0, 0},
        {kBlockAt, ".cmd3.2.2", ".cmd3.2.3", ".cmd3.1.6", ".cmd3.2.2", 2, 3},
        {kBlockSs, ".cmd3.4.2", ".cmd3.4.3", ".cmd3.1.6", nullptr, 0, 0},
        {kBlockWiAckSts, ".ids.0", nullptr, nullptr, nullptr, 0, 0},
    };
    static constexpr Row kTt = {0, ".cmd3.4.2", ".cmd3.4.3", ".cmd3.1.6", ".cmd3.4.2", 5, 9};
    const Row* row = IsTt(block) ? &kTt : nullptr;
    for (const auto& r : kRows)
        if (r.block == block) row = &r;
    if (!row) return nullptr;
    if (code == 16) return row->value;
    if (code == 12) return row->unit;
    if (code == 10) return row->status;
    if (row->extra && (code == row->extraA || code == row->extraB)) return row->extra;
    return nullptr;
}

// ---- decoding ----
struct UnitPair {
    USHORT hart;
    LONG db;
};
constexpr UnitPair kUnits[] = {
    {1, 47},    {2, 48},    {3, 49},   {4, 39},    {5, 50},    {6, 35},    {7, 34},    {8, 36},
    {11, 134},  {12, 135},  {14, 40},  {17, 63},   {19, 160},  {20, 500},  {21, 501},  {30, 73},
    {32, 120},  {33, 121},  {35, 24},  {36, 1007}, {39, 1008}, {40, 142},  {41, 143},  {42, 511},
    {43, 140},  {44, 101},  {45, 100}, {46, 141},  {47, 102},  {48, 3},    {49, 2},    {51, 1012},
    {57, 1002}, {58, 1017}, {92, 150}, {93, 153},  {104, 151}, {111, 513}, {112, 514}, {113, 515},
    {115, 503}, {120, 110}, {130, 78}, {134, 161}, {136, 162}, {238, 55},  {239, 56},  {241, 30},
    {242, 31},  {243, 32},  {244, 33}, {247, 111},
};
constexpr LONG kUnknownUnit = 1005;

LONG DatabaseUnit(USHORT hart) {
    for (const auto& u : kUnits)
        if (u.hart == hart) return u.db;
    return kUnknownUnit;
}

bool IsSentinel(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2:
            return v.iVal == SHRT_MIN;
        case VT_I4:
            return v.lVal == INT_MIN;
        case VT_R4:
            return v.fltVal == -FLT_MAX;
        case VT_R8:
            return v.dblVal == -DBL_MAX;
        default:
            return false;
    }
}

// A value field that holds the device's "no value" mark loses its good quality; the
// communication qualities are then told apart from the ones the device reports itself.
void SentinelCheck(const VARIANT& v, WORD& quality) {
    if (quality == kQualityGood && IsSentinel(v)) quality = kQualityBad;
    if (quality == kQualityCommFailure)
        quality = kQualityLastKnown;
    else if (quality == kQualitySensorFailure)
        quality = kQualitySensorFailureSeen;
}

// Halves away from zero: to tens for integers, to three decimals for floats.
void RoundLevel(VARIANT& v) {
    if (v.vt == VT_I4) {
        long long x = v.lVal;
        x = (x <= 0 ? x - 5 : x + 5) / 10 * 10;
        if (x >= INT_MIN && x <= INT_MAX) v.lVal = static_cast<LONG>(x);
    } else if (v.vt == VT_R4 && !std::isnan(v.fltVal)) {
        const double scaled = double(v.fltVal) * 10000.0;
        if (!(std::fabs(scaled) < 9.0e18)) return;  // no three decimals to keep
        long long x = static_cast<long long>(scaled);
        x = (v.fltVal <= 0 ? x - 5 : x + 5) / 10;
        v.fltVal = static_cast<FLOAT>(double(x) / 1000.0);
    }
}

HRESULT ConvertTo(VARIANT& v, const FieldDecodeTarget& target) {
    const VARTYPE vt = static_cast<VARTYPE>(target.requestedType);
    if (vt == VT_EMPTY || vt == v.vt) return S_OK;
    return VariantChangeType(&v, &v, 0, vt);
}

HRESULT BitOf(VARIANT& v, int bit, bool invert = false) {
    if (v.vt != VT_I2) return DRV_E_BADTYPE;
    const bool set = (USHORT(v.iVal) >> bit) & 1;
    SetBool(v, set != invert);
    return S_OK;
}

HRESULT DecodeModbus(LONG block, LONG code, VARIANT& v, WORD& quality,
                     const FieldDecodeTarget* target) {
    const bool level = block >= kBlockLl32 && block <= kBlockUll;
    if (!level && block != kBlockAt && !IsTt(block)) return E_INVALIDARG;
    if (code == 16) {
        // The value field comes back in the type the caller asked for.
        if (!target) return E_INVALIDARG;
        if (block == kBlockSts) {
            if (quality == kQualityGood && v.vt == VT_I2) SetNumber(v, VT_UI4, USHORT(v.iVal));
        } else {
            SentinelCheck(v, quality);
            if (quality == kQualityGood && block == kBlockLl32) RoundLevel(v);
            if (quality == kQualityGood && block == kBlockUll && v.vt == VT_I2)
                SetNumber(v, VT_I4, USHORT(v.iVal));
        }
        return ConvertTo(v, *target);
    }
    if (level) {
        switch (code) {
            case 2:
                return BitOf(v, 12);
            case 3:
                return BitOf(v, 13);
            case 10:
                if (v.vt != VT_I2) return DRV_E_BADTYPE;
                SetBool(v, !(USHORT(v.iVal) & 0x8000) && block != kBlockSts);
                return S_OK;
            default:
                return S_OK;
        }
    }
    if (block == kBlockAt) {
        switch (code) {
            case 2:
            case 10:
                return BitOf(v, 15);
            case 3:
                return BitOf(v, 14);
            default:
                return S_OK;
        }
    }
    if (code == 5 || code == 9 || code == 10) return BitOf(v, int(block - kBlockTt0));
    return S_OK;
}

void ZeroKeepingType(VARIANT& v) {
    switch (v.vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
        case VT_R4:
        case VT_R8:
        case VT_DATE:
        case VT_BOOL:
            v.llVal = 0;
            break;
        default:
            break;  // texts and references keep what they own
    }
}

HRESULT DecodeHart(LONG block, LONG code, VARIANT& v, WORD& quality) {
    const bool known = (block >= kBlockLl32 && block <= kBlockSs) || IsTt(block);
    if (!known) return E_INVALIDARG;
    switch (code) {
        case 2:
        case 3:
        case 5:
        case 9:
            // Not delivered over HART: always false.
            if (IsTt(block) ? (code == 5 || code == 9) : (code == 2 || code == 3)) {
                VariantClear(&v);
                SetBool(v, false);
            }
            return S_OK;
        case 10:
            if (block == kBlockSts) {
                ZeroKeepingType(v);
                return S_OK;
            }
            if (v.vt != VT_UI2) return DRV_E_BADTYPE;
            SetBool(v, (v.uiVal & 0xA1) != 0);
            return S_OK;
        case 16:
            if (block == kBlockSts) {
                if (v.vt == VT_UI4) {
                    const ULONG h = v.ulVal >> 16;
                    v.ulVal = ((h >> 8) & 0x8A) | ((h & 0x80) << 8);
                }
                return S_OK;
            }
            SentinelCheck(v, quality);
            if (block == kBlockLl32 && quality == kQualityGood && v.vt == VT_R4) {
                if (std::isnan(v.fltVal))
                    quality = kQualitySensorFailure;
                else
                    RoundLevel(v);
            }
            return S_OK;
        case 12:
            if (v.vt != VT_UI2) return DRV_E_BADTYPE;
            SetNumber(v, VT_I4, DatabaseUnit(v.uiVal));
            return S_OK;
        default:
            return S_OK;
    }
}

}  // namespace
}  // namespace hv::drivers

using namespace hv::drivers;

HV_DRIVER_EXPORT HRESULT DecodeBlockName(const char* name, LONG* blockIndex) {
    if (!name || !blockIndex) return E_INVALIDARG;
    for (LONG i = kBlockId; i <= kBlockAt; ++i) {
        if (std::strcmp(name, kBlocks[i].name) == 0) {
            *blockIndex = i;
            return S_OK;
        }
    }
    if (std::strncmp(name, "TT", 2) == 0) {
        const char* open = std::strchr(name, '[');
        if (!open) return E_INVALIDARG;
        if (open[1] == 0) return DRV_E_TT_INDEX;
        const int n = hv::DecimalPrefix(open + 1);
        if (n < 0 || n > 5) return DRV_E_TT_INDEX;
        *blockIndex = kBlockTt0 + n;
        return S_OK;
    }
    for (LONG i : {LONG(kBlockSs), LONG(kBlockWiSts), LONG(kBlockWiAckSts)}) {
        if (std::strcmp(name, kBlocks[i].name) == 0) {
            *blockIndex = i;
            return S_OK;
        }
    }
    return DRV_E_NO_BLOCK;
}

HV_DRIVER_EXPORT HRESULT GetDbBlockEntry(LONG blockIndex, char* name, LONG* maxNameLength) {
    return BlockNameEntry(kBlocks, kLongestBlockName, blockIndex, name, maxNameLength);
}

HV_DRIVER_EXPORT HRESULT GetDbBlockFieldEntry(LONG position, LONG blockIndex,
                                              BlockFieldEntry* entry) {
    return BlockFieldListEntry(kBlocks, blockIndex, position, entry,
                               blockIndex == kBlockWiSts ? DRV_E_NO_FIELD : E_INVALIDARG);
}

HV_DRIVER_EXPORT HRESULT InitDbBlockField(LONG blockIndex, LONG fieldCode, VARIANT* value,
                                          WORD* quality, LONG* isConfiguration) {
    return InitBlockField(blockIndex, fieldCode, "YSL", InitOwnBlockField, value, quality,
                          isConfiguration);
}

HV_DRIVER_EXPORT HRESULT GetDeviceTag(const BlockFieldRef* ref, char* tag) {
    if (!ref || !tag) return E_INVALIDARG;
    const char* text = nullptr;
    if (ref->protocol == kProtocolModbus)
        text = ModbusTag(ref->blockIndex, ref->fieldCode);
    else if (ref->protocol == kProtocolHart)
        text = HartTag(ref->blockIndex, ref->fieldCode);
    else
        return S_OK;
    if (!text) return E_INVALIDARG;
    std::strcpy(tag, text);
    return S_OK;
}

HV_DRIVER_EXPORT HRESULT DecodeField(const BlockFieldRef* ref, VARIANT* value, WORD* quality,
                                     const FieldDecodeTarget* target) {
    if (!ref || !value || !quality) return E_INVALIDARG;
    if (ref->protocol == kProtocolModbus)
        return DecodeModbus(ref->blockIndex, ref->fieldCode, *value, *quality, target);
    if (ref->protocol == kProtocolHart)
        return DecodeHart(ref->blockIndex, ref->fieldCode, *value, *quality);
    return S_OK;
}
