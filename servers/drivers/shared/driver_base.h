// Code that every device-family driver module shares: the family's identity and rules that the
// common exports (exports.cpp) work from, the tag grammar, the family-file lookup, the
// field-code table of the block-based families and small VARIANT helpers.
#pragma once

#include <initializer_list>
#include <span>

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/common/driver_interface.h"

// Every export of a module: C linkage, visible (the modules hide everything else).
#define HV_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace hv::drivers {

struct FamilyRules {
    const char* typeCode;  // three letters
    LONG blockCount;
    const char* version;  // "6.B1"
    LONG deviceTypeNumber;
    const char* familyFile;  // in the program folder
    LONG coilMaxCount;       // Modbus function 2
    LONG registerMaxCount;   // Modbus functions 3, 4 and 16
    bool (*supportsProtocol)(LONG protocol);
    // First part of the family fill: update period and family constant.
    void (*fillPeriod)(DataSourceDef& def);
    // The rest: VARIANT type, signed flag, word swap and data-type code by kind and number.
    HRESULT (*fillTypes)(DataSourceDef& def);
};

// Defined once in each module by its family's sources.
const FamilyRules& ThisFamily();

// ---- tags ----
// Splits the tag at "." and sets kind, class, access, number and sub-number (protocols 0, 3
// and 4); DRV_E_INVALID_TAG for anything the grammar does not take. Fields set before a
// failure stay set.
HRESULT ParseTag(LONG protocol, const WCHAR* tag, DataSourceDef& def);

// ---- family file ----
struct FamilyFileEntry {
    VARTYPE vt = VT_EMPTY;
    LONG wordSwap = 0;
    LONG isSigned = 0;
    LONG dataType = 0;
};
// The entry of the module's family file for a kind (kSourceDb: holding registers, else input
// registers) and number; false when there is none or it does not hold a valid word swap (0,
// 1) and data-type code (1-22). Safe from several threads.
bool LookupFamilyFile(LONG kind, LONG number, FamilyFileEntry& entry);

// ---- data-source helpers ----
inline bool InList(LONG n, std::initializer_list<LONG> list) {
    for (LONG v : list)
        if (v == n) return true;
    return false;
}
inline bool InRange(LONG n, LONG lo, LONG hi) {
    return n >= lo && n <= hi;
}
inline bool IsRegisterNumber(LONG n) {
    return n >= 0 && n <= 65535;
}

inline void SetTypes(DataSourceDef& def, VARTYPE vt, LONG isSigned, LONG wordSwap) {
    def.vt = vt;
    def.isSigned = isSigned;
    def.wordSwap = wordSwap;
}
inline void SetTypes(DataSourceDef& def, VARTYPE vt, LONG isSigned, LONG wordSwap, LONG dataType) {
    SetTypes(def, vt, isSigned, wordSwap);
    def.dataType = dataType;
}
inline void SetTypes(DataSourceDef& def, const FamilyFileEntry& e) {
    SetTypes(def, e.vt, e.isSigned, e.wordSwap, e.dataType);
}
// A 32-bit value of a register pair starts at an even number.
inline bool IsOdd32(const DataSourceDef& def, bool ui4Too) {
    const bool wide = def.vt == VT_I4 || def.vt == VT_R4 || (ui4Too && def.vt == VT_UI4);
    return wide && (def.number & 1);
}
// An input register no rule of the family names: typed by the family file outside the curve
// area (51020-56999), else a DWORD; refused when its 32-bit value would start odd.
HRESULT TypeOtherInput(DataSourceDef& def, bool ui4Too);

// ---- blocks and fields ----
struct FieldRow {
    LONG code;
    VARTYPE vt;
    LONG access;
};
// The shared field-code table, in its order; a generic block has its first n rows.
inline constexpr int kFieldCodeRows = 19;
extern const FieldRow kFieldCodes[kFieldCodeRows];
// The row of a field code; null for a code not in the table.
const FieldRow* FindFieldCode(LONG code);
// The VARIANT type the generic rules give a code: code 16 takes the block's value type, a
// code without a row its own number.
VARTYPE GenericFieldType(LONG code, VARTYPE valueType);

// A block's field list: an own list, or the first `count` rows of the field-code table.
struct BlockDef {
    const char* name;
    const FieldRow* own;  // null for a generic block
    int count;
    VARTYPE valueType;  // generic blocks: the type of field code 16
};
// One field of a block, or false when the position is outside its list.
bool BlockField(const BlockDef& block, LONG position, BlockFieldEntry& entry);

// The own-list blocks that Brask and Vorn share, with the same initial values.
enum class CommonBlock { Id, Alarm, Tp, Ds, Gt, Wi };
// tpText: the text of block TP, field code 17.
HRESULT InitCommonBlockField(CommonBlock block, LONG code, const char* tpText, VARIANT& value,
                             WORD& quality, LONG& flag);
// The InitDbBlockField export of a family whose blocks 0-5 are the common ones in
// CommonBlock's order: checks and clears the out values, starts those blocks and leaves the
// family's others to `own`.
using OwnBlockInit = HRESULT (*)(LONG block, LONG code, VARIANT& value, WORD& quality, LONG& flag);
HRESULT InitBlockField(LONG block, LONG code, const char* tpText, OwnBlockInit own, VARIANT* value,
                       WORD* quality, LONG* isConfiguration);

// How a field of a measured-value block (level, ranges, temperatures) starts.
enum class FieldStart {
    BadZero,  // 0 in the field's type, bad quality
    Zero,     // 0 in the field's type
    False,
    True,
    Unit,     // the block's unit code
    BadText,  // an empty text, bad quality
    Text,     // the row's text
    Number,   // the row's number in the field's type
};
struct FieldStartRow {
    LONG code;
    FieldStart start;
    double number = 0;
    const char* text = "";
};
// Starts field `code` of a measured-value block from the family's own rows first, then the
// rows both families share; DRV_E_NO_FIELD for a code in neither. vt: the field's type,
// unit: the block's unit code (field 12).
HRESULT InitMeasuredField(std::span<const FieldStartRow> own, LONG code, VARTYPE vt, double unit,
                          VARIANT& value, WORD& quality, LONG& flag);

// The block-table exports a family answers alike: a block's name (or, with no name buffer, the
// longest name's size) and a field of a block's list. beyondList: the answer for a position
// past the block's list.
HRESULT BlockNameEntry(std::span<const BlockDef> blocks, LONG longestName, LONG index, char* name,
                       LONG* maxNameLength);
HRESULT BlockFieldListEntry(std::span<const BlockDef> blocks, LONG index, LONG position,
                            BlockFieldEntry* entry, HRESULT beyondList = E_INVALIDARG);

// ---- VARIANT helpers (booleans are 1 and 0, as the servers expect them) ----
void SetBool(VARIANT& v, bool value);
// The number in a VARIANT of a numeric type (VT_I2, VT_UI2, VT_I4, VT_UI4, VT_R4, VT_R8,
// VT_DATE, VT_BOOL); other types are left empty.
void SetNumber(VARIANT& v, VARTYPE vt, double value);
void SetText(VARIANT& v, const char* ascii);

}  // namespace hv::drivers
