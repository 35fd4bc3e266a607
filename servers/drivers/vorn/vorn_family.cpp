// The Vorn family: identity, data-source rules and device database. Built twice: VRN, and KLT
// with HV_FAMILY_KLT, which differs in its type code, version text, device-type number and
// family file.
#include <cstring>

#include "servers/common/reg_types_map.h"
#include "servers/drivers/shared/exports.h"

namespace hv::drivers {
namespace {

#if defined(HV_FAMILY_KLT)
// Gives the shared driver code two static tables: a rules record for typing and pacing data
// sources, and a block table for the device database. ThisFamily hands out the rules, whose
// function pointers lead back to FillPeriod and FillTypes, and FillTypes splits input from holding
// registers. The exported block functions mostly pass kBlocks or InitOwnBlockField to shared
// helpers. Everything is constant, so the calls share no mutable state and need no set order.
constexpr const char* kTypeCode = "KLT";
constexpr const char* kVersion = "5.A0";
constexpr LONG kDeviceTypeNumber = 20;
constexpr const char* kFamilyFile = "klt.ini";
#else
constexpr const char* kTypeCode = "VRN";
constexpr const char* kVersion = "6.B1";
constexpr LONG kDeviceTypeNumber = 22;
constexpr const char* kFamilyFile = "vrn.ini";
#endif

// Written to the device around block writes over Modbus.
constexpr LONG kVornWriteKey = 0x3E71;

// Sizes kBlocks and bounds the name search. Raising it without adding a row would leave a last
// entry with no name for DecodeBlockName to compare.
constexpr LONG kBlockCount = 11;
// Each value is the position of that block's row in kBlocks and the index DecodeBlockName returns,
// so the enum and the table must be reordered together.
enum VornBlock : LONG {
    kId = 0,
    kAlarm = 1,
    kTp = 2,
    kDs = 3,
    kGt = 4,
    kWi = 5,
    kLl = 6,
    kLr = 7,
    kUll = 8,
    kSs = 9,
    kSts = 10,
};

bool SupportsProtocol(LONG protocol) {
    return protocol == kProtocolModbus || protocol == kProtocolHart ||
           protocol == kProtocolFieldbus;
}

// Reads kind, number, protocol, source class and the ethernet flag, so those must be set
// beforehand. Over HART, a fast input with ethernet 0 gets 3000, other fast sources 60000 and the
// rest 120000.
void FillPeriod(DataSourceDef& d) {
    const bool fast = d.sourceClass == kSourceClassFast;
    if (d.protocol == kProtocolHart) {
        d.updatePeriod = fast ? (d.kind == kSourceInp && d.ethernet == 0 ? 3000 : 60000) : 120000;
    } else {
        d.updatePeriod = fast ? 5000 : 60000;
        // Overrides the class-based period: input 3 over Modbus gets 1000 even when its class is
        // not fast, while input 20 keeps 5000 or 60000.
        if (d.kind == kSourceInp && InRange(d.number, 0, 9)) d.updatePeriod = 1000;
    }
    // The write key applies to Modbus alone; -1 marks the other protocols as having none.
    d.familyConstant = d.protocol == kProtocolModbus ? kVornWriteKey : -1;
}

HRESULT FillInput(DataSourceDef& d) {
    const LONG n = d.number;
    if (!IsRegisterNumber(n)) return DRV_E_INVALID_TAG;
    if (n == 0) {
        SetTypes(d, VT_I4, 1, 0);
        return S_OK;
    }
    // Register 1 passes the general number check, so it needs its own refusal here; otherwise it
    // would reach TypeOtherInput.
    if (n == 1) return DRV_E_INVALID_TAG;
    if (n == 2 || n == 5) {
        SetTypes(d, VT_I2, 0, 1);
        return S_OK;
    }
    if (InList(n, {3, 4, 6, 7, 8})) {
        SetTypes(d, VT_I2, 1, 1);
        return S_OK;
    }
    if (n == 1110) {
        SetTypes(d, VT_I4, 0, 1, kRegTypeDWORD);
        return S_OK;
    }
    return TypeOtherInput(d, true);
}

// Tries the most specific rule first: fixed registers, then the curve range, then the family file,
// then a VT_I4 default. A number missing from the file is therefore still typed, not refused.
HRESULT FillHolding(DataSourceDef& d) {
    const LONG n = d.number;
    if (!IsRegisterNumber(n)) return DRV_E_INVALID_TAG;
    if (n == 1 || n == 7) {
        SetTypes(d, VT_I2, 0, 1, kRegTypeSWORD);
        return S_OK;
    }
    if (InList(n, {65000, 65002, 65004})) {
        SetTypes(d, VT_I4, 0, 1);
        return S_OK;
    }
    // The curve range is tested before the file, so an entry for 50100 in the family file would
    // have no effect: that register stays VT_I2.
    FamilyFileEntry e;
    if (InRange(n, 50020, 50999))  // the threshold-curve points
        SetTypes(d, VT_I2, 0, 1);
    else if (LookupFamilyFile(kSourceDb, n, e))
        SetTypes(d, e);
    else
        SetTypes(d, VT_I4, 0, 1);
    // Runs after typing because it judges the finished definition, whichever of the three branches
    // filled it. The fixed registers above have already returned and skip it.
    return IsOdd32(d, true) ? DRV_E_INVALID_TAG : S_OK;
}

HRESULT FillTypes(DataSourceDef& d) {
    if (d.kind == kSourceInp) return FillInput(d);
    if (d.kind == kSourceDb) return FillHolding(d);
    return DRV_E_INVALID_TAG;
}

// Filled by position, so the order must follow the members of FamilyRules.
constexpr FamilyRules kRules = {
    kTypeCode, kBlockCount, kVersion,         kDeviceTypeNumber, kFamilyFile,
    800,       50,          SupportsProtocol, FillPeriod,        FillTypes,
};

// ---- device database ----
constexpr FieldRow kIdFields[] = {
    {17, VT_BSTR, kAccessRead}, {30, VT_I4, kAccessRead}, {11, VT_BOOL, kAccessReadWrite}};
constexpr FieldRow kTextFields[] = {{17, VT_BSTR, kAccessRead}};
constexpr FieldRow kDsFields[] = {{17, VT_BSTR, kAccessReadWrite}, {6, VT_BOOL, kAccessReadWrite}};
constexpr FieldRow kGtFields[] = {{16, VT_I4, kAccessReadWrite}};
constexpr FieldRow kWiFields[] = {{16, VT_BOOL, kAccessReadWrite}};
// Holds all the codes of kLevelFields plus 2, 3, 5, 9, 24 and 65, which is why LL cannot share the
// list used by LR and ULL.
constexpr FieldRow kLlFields[] = {{30, VT_I4, kAccessRead},        {11, VT_BOOL, kAccessReadWrite},
                                  {16, VT_R4, kAccessRead},        {10, VT_BOOL, kAccessRead},
                                  {6, VT_BOOL, kAccessReadWrite},  {2, VT_BOOL, kAccessRead},
                                  {3, VT_BOOL, kAccessRead},       {12, VT_I4, kAccessReadWrite},
                                  {26, VT_BSTR, kAccessReadWrite}, {19, VT_BSTR, kAccessReadWrite},
                                  {24, VT_R4, kAccessReadWrite},   {65, VT_DATE, kAccessReadWrite},
                                  {9, VT_BOOL, kAccessRead},       {5, VT_BOOL, kAccessRead}};
constexpr FieldRow kLevelFields[] = {
    {30, VT_I4, kAccessRead},        {11, VT_BOOL, kAccessReadWrite}, {16, VT_R4, kAccessRead},
    {10, VT_BOOL, kAccessRead},      {6, VT_BOOL, kAccessReadWrite},  {12, VT_I4, kAccessReadWrite},
    {26, VT_BSTR, kAccessReadWrite}, {19, VT_BSTR, kAccessReadWrite}};

// Takes the array by reference so that the row count comes from its type: kIdFields gives 3, and
// adding a row updates the count by itself.
template <size_t N>
constexpr BlockDef Own(const char* name, const FieldRow (&rows)[N], VARTYPE valueType) {
    return {name, rows, int(N), valueType};
}

// The value type of an own-list block is the type its field code 16 takes when initialised.
constexpr BlockDef kBlocks[kBlockCount] = {
    Own("ID", kIdFields, VT_EMPTY),   Own("ALARM", kTextFields, VT_EMPTY),
    Own("TP", kTextFields, VT_EMPTY), Own("DS", kDsFields, VT_EMPTY),
    Own("GT", kGtFields, VT_EMPTY),   Own("WI", kWiFields, VT_EMPTY),
    Own("LL", kLlFields, VT_R4),      Own("LR", kLevelFields, VT_R4),
    Own("ULL", kLevelFields, VT_R4),  {"SS", nullptr, 8, VT_UI2},
    {"STS", nullptr, 8, VT_UI4},
};
// Must grow with any longer block name, counting the terminator: five letters plus one gives 6.
constexpr LONG kLongestBlockName = 6;  // "ALARM" and its terminator

constexpr FieldStartRow kLevelStarts[] = {
    {5, FieldStart::BadZero},
    {80, FieldStart::BadZero},
    {6, FieldStart::False},
    {81, FieldStart::True},
};

// Indexes kBlocks without a range check and relies on InitOwnBlockField to pass only blocks 6 to
// 10. For LR the unit is 110 and the value type VT_R4; for SS they are 1007 and VT_UI2.
HRESULT InitLevelField(LONG block, LONG code, VARIANT& value, WORD& quality, LONG& flag) {
    double unit = 100;  // LL and ULL
    if (block == kLr) unit = 110;
    if (block == kSs) unit = 1007;
    if (block == kSts) unit = 1001;
    return InitMeasuredField(kLevelStarts, code, GenericFieldType(code, kBlocks[block].valueType),
                             unit, value, quality, flag);
}

// InitOwnBlockField has no cases for blocks 0 to 5, so renumbering one of them must stop the build
// rather than shift it into the family's own range.
static_assert(kId == LONG(CommonBlock::Id) && kAlarm == LONG(CommonBlock::Alarm) &&
                  kTp == LONG(CommonBlock::Tp) && kDs == LONG(CommonBlock::Ds) &&
                  kGt == LONG(CommonBlock::Gt) && kWi == LONG(CommonBlock::Wi),
              "blocks 0-5 are the common ones");
// Passed as a callback to InitBlockField. A new family block needs a case here as well as a row in
// kBlocks, or its fields are answered with DRV_E_NO_BLOCK.
HRESULT InitOwnBlockField(LONG block, LONG code, VARIANT& value, WORD& quality, LONG& flag) {
    switch (block) {
        case kLl:
        case kLr:
        case kUll:
        case kSs:
        case kSts:
            return InitLevelField(block, code, value, quality, flag);
        default:
            return DRV_E_NO_BLOCK;
    }
}

}  // namespace

const FamilyRules& ThisFamily() {
    return kRules;
}

}  // namespace hv::drivers

using namespace hv::drivers;

// The match is exact and case-sensitive: "LL" gives 6, while "ll" gives DRV_E_NO_BLOCK. On failure
// *blockIndex is left untouched, so callers must check the result before using it.
HV_DRIVER_EXPORT HRESULT DecodeBlockName(const char* name, LONG* blockIndex) {
    if (!name || !blockIndex) return E_INVALIDARG;
    for (LONG i = 0; i < kBlockCount; ++i) {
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
    return BlockFieldListEntry(kBlocks, blockIndex, position, entry);
}

HV_DRIVER_EXPORT HRESULT InitDbBlockField(LONG blockIndex, LONG fieldCode, VARIANT* value,
                                          WORD* quality, LONG* isConfiguration) {
    return InitBlockField(blockIndex, fieldCode, kTypeCode, InitOwnBlockField, value, quality,
                          isConfiguration);
}

// The family's values are read through its registers, not through block fields.
HV_DRIVER_EXPORT HRESULT DecodeField(const BlockFieldRef*, VARIANT*, WORD*,
                                     const FieldDecodeTarget*) {
    return E_INVALIDARG;
}

// Clears the tag before failing, so a caller that ignores the result reads an empty string instead
// of leftover bytes.
HV_DRIVER_EXPORT HRESULT GetDeviceTag(const BlockFieldRef*, char* tag) {
    if (tag) *tag = 0;
    return E_INVALIDARG;
}

// Reports success without touching the VARIANT, which keeps whatever the caller put there.
HV_DRIVER_EXPORT HRESULT SimIO(const SimIORequest*, VARIANT*, DWORD) {
    return S_OK;
}
