/*
 * Turns item tags into data-source fields, reads register types from the module's family file, and
 * lists and starts the fields of device database blocks. ParseTag fills the kind, class and
 * numbers; a family's rules then choose the types, through LookupFamilyFile or TypeOtherInput
 * where they need them. For blocks, BlockFieldListEntry describes a field, while InitBlockField
 * clears the outputs and passes the call to InitCommonBlockField or to the family's own function,
 * which can build on InitMeasuredField. The field and start tables are constant; the loaded family
 * files are the shared state that changes, and a mutex guards them.
 */
#include "servers/drivers/shared/driver_base.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "servers/common/app_utils.h"
#include "servers/common/dev_reg_file.h"
#include "servers/common/hlv_string.h"
#include "servers/common/reg_types_map.h"

namespace hv::drivers {

namespace {

// Leading decimal digits; none read as 0. Large numbers saturate, so that they fail the
// range checks instead of wrapping into range.
LONG ReadNumber(const std::string& word) {
    // The sum is 64 bits wide and checked after each digit, so it cannot overflow itself.
    // "4294967297" passes the limit at its tenth digit and gives INT_MAX; cut to 32 bits it would
    // have become 1. "12ab" gives 12.
    long long v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<LONG>(v);
}

std::vector<std::string> SplitTag(const WCHAR* tag) {
    std::vector<std::string> words;
    std::string word;
    // The loop has no end condition because the terminator also counts as a separator: the last
    // word must be stored before the loop stops. The tag must not be null, which the exports
    // check.
    for (const WCHAR* p = tag;; ++p) {
        if (*p == u'.' || *p == 0) {
            // Empty words are dropped, so ".inp.5", "inp..5" and "inp.5." all give "inp" and "5".
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == 0) break;
            continue;
        }
        // Only ASCII takes part in the grammar; anything else can match no word or digit.
        const WCHAR c = *p;
        // Upper case is folded by hand because the tag table is in lower case and is compared
        // exactly. The 0x7F filler keeps a foreign character in the word, so "inp" with an
        // accented letter after it does not turn into "inp".
        word += c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '\x7f';
    }
    return words;
}

// One word of the grammar with what it sets. The field numbers is how many numeric words must
// follow it, no fewer and no more; the two flags hide the row from some protocols.
struct TagWord {
    const char* word;
    LONG kind;
    LONG sourceClass;
    int numbers;
    bool hartOnly;
    bool notOnFieldbus;
};

// Each word occurs once, so the order of the rows does not matter. Words must be in lower case to
// match what SplitTag returns.
constexpr TagWord kTagWords[] = {
    {"inp", kSourceInp, kSourceClassFast, 1, false, false},
    {"db", kSourceDb, kSourceClassSlow, 1, false, false},
    {"cmd3", kSourceCmd3, kSourceClassFast, 2, true, false},
    {"cmd9", kSourceCmd9, kSourceClassFast, 2, true, false},
    {"cmd33", kSourceCmd33, kSourceClassFast, 2, true, false},
    {"cmd48", kSourceCmd48, kSourceClassFast, 2, true, false},
    {"inpsts", kSourceInpSts, kSourceClassFast, 1, false, true},
    {"ids", kSourceIds, kSourceClassFast, 1, true, false},
};

// The module's family files: the path is made once, the set and its files are loaded on
// first use. Channel threads make their first data-source calls at the same time, so the set
// is guarded.
struct FamilyFiles {
    FamilyFiles() {
        CHLVString folder;
        GetModuleFolder(folder);
        // The two parts are joined as they are, so the folder text has to end with its own
        // separator.
        path = std::string(static_cast<const char*>(folder)) + ThisFamily().familyFile;
    }
    // Guards the file set. The path needs no lock, as it is written in the constructor and only
    // read afterwards.
    std::mutex lock;
    CDevRegFiles files;
    std::string path;
};

FamilyFiles& Files() {
    // The language runs the initialisation of a local static once, even when several threads get
    // here together, so the path is complete before the lock is first taken.
    static FamilyFiles files;  // until the module is unloaded
    return files;
}

}  // namespace

HRESULT ParseTag(LONG protocol, const WCHAR* tag, DataSourceDef& def) {
    const auto words = SplitTag(tag);
    if (words.empty()) return DRV_E_INVALID_TAG;
    const TagWord* found = nullptr;
    for (const auto& w : kTagWords) {
        if (words[0] != w.word) continue;
        // A row the protocol may not use is passed over as if it were absent, so "cmd3.1.2" over
        // Modbus ends as an unknown word.
        if (w.hartOnly && protocol != kProtocolHart) continue;
        if (w.notOnFieldbus && protocol == kProtocolFieldbus) continue;
        found = &w;
        break;
    }
    // A word the grammar does not know: no family takes further words.
    if (!found) return DRV_E_INVALID_TAG;
    def.kind = found->kind;
    def.sourceClass = found->sourceClass;
    def.access = found->kind == kSourceDb ? kAccessReadWrite : kAccessRead;
    // Checked after the first fields are set: a bare "inp" fails but leaves its kind, class and
    // access in the definition.
    if (words.size() < 2) return DRV_E_INVALID_TAG;
    def.number = ReadNumber(words[1]);
    if (found->numbers == 2) {
        if (words.size() < 3) return DRV_E_INVALID_TAG;
        // "cmd3.1.2" gives number 1 and sub-number 2. Words with one number leave the sub-number
        // as the caller had it.
        def.subNumber = ReadNumber(words[2]);
    }
    // Together with the checks above this demands the exact word count: "inp.5.1" has three words
    // where inp takes two, and is refused.
    if (words.size() > size_t(1 + found->numbers)) return DRV_E_INVALID_TAG;
    return S_OK;
}

bool LookupFamilyFile(LONG kind, LONG number, FamilyFileEntry& entry) {
    FamilyFiles& f = Files();
    // Held until the values are copied into entry, so no pointer into the file set is used outside
    // the lock.
    std::lock_guard g(f.lock);
    CDevRegFile* file = f.files.FindOrCreate(f.path.c_str(), true);
    CRegisterInfo* info = nullptr;
    if (!file ||
        !file->GetRegister(kind == kSourceDb ? kRegKindHolding : kRegKindInput, number, &info) ||
        !info)
        return false;
    // The compact numbers a, b, c, d sit in the record's flags, VARIANT type, sub-table kind
    // and entry index.
    const LONG wordSwap = info->m_vt;
    const LONG dataType = info->m_nEntryIndex;
    // Checked before the first write to entry, so a refused record leaves the caller's entry as it
    // was.
    if ((wordSwap != 0 && wordSwap != 1) || dataType < 1 || dataType > 22) return false;
    entry.vt = static_cast<VARTYPE>(info->m_nFlags);
    entry.wordSwap = wordSwap;
    entry.isSigned = info->m_nSubTableKind != 0 ? 1 : 0;
    entry.dataType = dataType;
    return true;
}

// The order is part of the contract, since a generic block's field position is an index into this
// table: position 2 is code 16 and position 13 is code 24. VT_EMPTY for code 16 is filled in from
// the block's value type.
const FieldRow kFieldCodes[kFieldCodeRows] = {
    {30, VT_I4, kAccessRead},        {11, VT_BOOL, kAccessReadWrite}, {16, VT_EMPTY, kAccessRead},
    {10, VT_BOOL, kAccessRead},      {6, VT_BOOL, kAccessReadWrite},  {12, VT_I4, kAccessReadWrite},
    {26, VT_BSTR, kAccessReadWrite}, {19, VT_BSTR, kAccessReadWrite}, {9, VT_BOOL, kAccessRead},
    {5, VT_BOOL, kAccessRead},       {2, VT_BOOL, kAccessRead},       {3, VT_BOOL, kAccessRead},
    {65, VT_DATE, kAccessReadWrite}, {24, VT_I4, kAccessReadWrite},   {17, VT_BSTR, kAccessRead},
    {31, VT_BSTR, kAccessReadWrite}, {32, VT_BSTR, kAccessReadWrite}, {80, VT_I4, kAccessReadWrite},
    {81, VT_BOOL, kAccessReadWrite},
};

const FieldRow* FindFieldCode(LONG code) {
    for (const auto& row : kFieldCodes)
        if (row.code == code) return &row;
    return nullptr;
}

VARTYPE GenericFieldType(LONG code, VARTYPE valueType) {
    // Must come before the table lookup, whose row for code 16 holds VT_EMPTY.
    if (code == 16) return valueType;
    const FieldRow* row = FindFieldCode(code);
    return row ? row->vt : static_cast<VARTYPE>(code);
}

bool BlockField(const BlockDef& block, LONG position, BlockFieldEntry& entry) {
    if (position < 0 || position >= block.count) return false;
    // The position was checked against count alone, so count must not exceed the length of the own
    // list, or kFieldCodeRows for a generic block.
    const FieldRow& row = block.own ? block.own[position] : kFieldCodes[position];
    entry.fieldCode = row.code;
    entry.vt = block.own ? row.vt : GenericFieldType(row.code, block.valueType);
    entry.access = row.access;
    return true;
}

HRESULT InitBlockField(LONG block, LONG code, const char* tpText, OwnBlockInit own, VARIANT* value,
                       WORD* quality, LONG* isConfiguration) {
    if (!value || !quality || !isConfiguration) return E_INVALIDARG;
    VariantInit(value);  // an out value: whatever it held is not ours to free
    *quality = kQualityBad;
    *isConfiguration = 0;
    // Relies on Wi being the last enumerator, with the blocks numbered 0 to 5. Whichever branch
    // runs, a refused code returns with the empty value, bad quality and zero flag set above.
    if (block >= 0 && block <= LONG(CommonBlock::Wi))
        return InitCommonBlockField(CommonBlock(block), code,
                                    block == LONG(CommonBlock::Tp) ? tpText : "", *value, *quality,
                                    *isConfiguration);
    return own(block, code, *value, *quality, *isConfiguration);
}

HRESULT TypeOtherInput(DataSourceDef& def, bool ui4Too) {
    FamilyFileEntry e;
    // The range is tested first, so the file is not asked about the curve area. Input 51021
    // therefore becomes a VT_I4 at an odd number and is refused; 51020 is accepted.
    if (!InRange(def.number, 51020, 56999) && LookupFamilyFile(kSourceInp, def.number, e))
        SetTypes(def, e);
    else
        SetTypes(def, VT_I4, 0, 1, kRegTypeDWORD);
    return IsOdd32(def, ui4Too) ? DRV_E_INVALID_TAG : S_OK;
}

HRESULT BlockNameEntry(std::span<const BlockDef> blocks, LONG longestName, LONG index, char* name,
                       LONG* maxNameLength) {
    // Written before the index is checked, so a caller can learn the buffer size even with an
    // index past the end, although the call then returns an error.
    if (!name && maxNameLength) *maxNameLength = longestName;
    if (index < 0 || size_t(index) >= blocks.size()) return E_INVALIDARG;
    // No length is checked here: the caller's buffer must hold the longest name and its
    // terminator.
    if (name) std::strcpy(name, blocks[size_t(index)].name);
    return S_OK;
}

HRESULT BlockFieldListEntry(std::span<const BlockDef> blocks, LONG index, LONG position,
                            BlockFieldEntry* entry, HRESULT beyondList) {
    if (!entry) return E_INVALIDARG;
    if (index < 0 || size_t(index) >= blocks.size()) return DRV_E_NO_BLOCK;
    return BlockField(blocks[size_t(index)], position, *entry) ? S_OK : beyondList;
}

HRESULT InitCommonBlockField(CommonBlock block, LONG code, const char* tpText, VARIANT& value,
                             WORD& quality, LONG& flag) {
    flag = 0;
    switch (block) {
        case CommonBlock::Id:
            // In this block a code without a rule still succeeds, with good quality and the value
            // left as it came in, which is empty when called through InitBlockField.
            quality = kQualityGood;
            if (code == 11) {
                SetBool(value, false);
            } else if (code == 17) {
                SetText(value, "");
                flag = 1;
            } else if (code == 30) {
                SetNumber(value, VT_I4, 0);
            }
            return S_OK;
        case CommonBlock::Alarm:
            quality = kQualityGood;
            if (code == 17) SetText(value, "");
            return S_OK;
        case CommonBlock::Tp:
            // Refused before the quality is touched, so a failed call does not report good
            // quality.
            if (code != 17) return DRV_E_NO_FIELD;
            quality = kQualityGood;
            SetText(value, tpText);
            return S_OK;
        case CommonBlock::Ds:
            if (code != 17 && code != 6) return DRV_E_NO_FIELD;
            quality = kQualityGood;
            if (code == 17)
                SetText(value, "");
            else
                SetBool(value, true);
            flag = 1;
            return S_OK;
        case CommonBlock::Gt:
            quality = kQualityGood;
            if (code == 16) {
                SetNumber(value, VT_I4, 1000);
                flag = 1;
            }
            return S_OK;
        case CommonBlock::Wi:
            quality = kQualityGood;
            if (code == 16) {
                SetBool(value, false);
                flag = 1;
            }
            return S_OK;
    }
    return DRV_E_NO_BLOCK;
}

namespace {
// Start values for the codes the families have in common. Codes 5, 6, 80 and 81 have no row here,
// so a block has them only when the family's own rows name them.
constexpr FieldStartRow kSharedMeasuredFields[] = {
    {2, FieldStart::BadZero},
    {3, FieldStart::BadZero},
    {9, FieldStart::BadZero},
    {10, FieldStart::BadZero},
    {16, FieldStart::BadZero},
    {11, FieldStart::False},
    {12, FieldStart::Unit},
    {17, FieldStart::BadText},
    {19, FieldStart::Text},
    {26, FieldStart::Text},
    {24, FieldStart::Number, 20000},
    {30, FieldStart::Number, 9},
    {31, FieldStart::Text, 0, "Closed"},
    {32, FieldStart::Text, 0, "Opened"},
    {65, FieldStart::Number, 0},
};

const FieldStartRow* FindStartRow(std::span<const FieldStartRow> rows, LONG code) {
    for (const auto& r : rows)
        if (r.code == code) return &r;
    return nullptr;
}
}  // namespace

HRESULT InitMeasuredField(std::span<const FieldStartRow> own, LONG code, VARTYPE vt, double unit,
                          VARIANT& value, WORD& quality, LONG& flag) {
    // The family's rows are searched first, so one of them replaces a shared row with the same
    // code.
    const FieldStartRow* start = FindStartRow(own, code);
    if (!start) start = FindStartRow(kSharedMeasuredFields, code);
    if (!start) {
        flag = 0;
        return DRV_E_NO_FIELD;
    }
    const FieldRow* row = FindFieldCode(code);
    // A writable field counts as configuration, except code 11: code 24 gives 1, the read-only
    // code 30 gives 0. A code outside the field table also gives 0.
    flag = row && row->access == kAccessReadWrite && code != 11 ? 1 : 0;
    // Set before the switch, because the two bad-quality starts overwrite it and then fall through
    // to share the value step.
    quality = kQualityGood;
    switch (start->start) {
        case FieldStart::BadZero:
            quality = kQualityBad;
            [[fallthrough]];
        case FieldStart::Zero:
            SetNumber(value, vt, 0);
            break;
        case FieldStart::False:
        case FieldStart::True:
            SetBool(value, start->start == FieldStart::True);
            break;
        case FieldStart::Unit:
            SetNumber(value, vt, unit);
            break;
        case FieldStart::BadText:
            quality = kQualityBad;
            [[fallthrough]];
        case FieldStart::Text:
            SetText(value, start->text);
            break;
        case FieldStart::Number:
            SetNumber(value, vt, start->number);
            break;
    }
    return S_OK;
}

void SetBool(VARIANT& v, bool value) {
    // Changes the type and the value without freeing anything, so the VARIANT must not own a
    // string at this point.
    v.vt = VT_BOOL;
    v.boolVal = value ? 1 : 0;
}

void SetNumber(VARIANT& v, VARTYPE vt, double value) {
    // Empties the VARIANT without freeing it. The type is written last, so an unsupported type
    // returns with VT_EMPTY instead of a type without a value.
    VariantInit(&v);
    switch (vt) {
        case VT_I2:
            v.iVal = static_cast<SHORT>(value);
            break;
        case VT_UI2:
            v.uiVal = static_cast<USHORT>(value);
            break;
        case VT_I4:
            // The cast drops the fraction and does not round: 2.9 would be stored as 2.
            v.lVal = static_cast<LONG>(value);
            break;
        case VT_UI4:
            v.ulVal = static_cast<ULONG>(value);
            break;
        case VT_R4:
            v.fltVal = static_cast<FLOAT>(value);
            break;
        case VT_R8:
            v.dblVal = value;
            break;
        case VT_DATE:
            v.date = value;
            break;
        case VT_BOOL:
            v.boolVal = value != 0 ? 1 : 0;
            break;
        default:
            return;
    }
    v.vt = vt;
}

void SetText(VARIANT& v, const char* ascii) {
    std::u16string wide;
    // A null pointer gives an empty text. Widening one char at a time is right for ASCII but would
    // not decode UTF-8.
    for (const char* p = ascii; p && *p; ++p) wide += static_cast<char16_t>(*p);
    VariantInit(&v);
    v.bstrVal = SysAllocString(wide.c_str());
    // If the allocation fails the VARIANT stays empty, so VT_BSTR is not paired with a null
    // string. On success the caller owns the string and frees it with VariantClear.
    if (v.bstrVal) v.vt = VT_BSTR;
}

}  // namespace hv::drivers
