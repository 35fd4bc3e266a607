#include "servers/common/reg_types_map.h"

#include <cstring>

namespace {

struct TypeRow {
    const char* name;
    VARTYPE vt;
};

// Index = code.
constexpr TypeRow kTypes[] = {
    {nullptr, VT_I2},      {"WORD", VT_I2},       {"SWORD", VT_I2},      {"SBT", VT_I2},
    {"SENUM", VT_I2},      {"INT", VT_I2},        {"Bitfield", VT_I4},   {"BT", VT_I4},
    {"DWORD", VT_I4},      {"ENUM", VT_I4},       {"LINT", VT_I4},       {"QBX_DINT", VT_I4},
    {"QBX2_LINT", VT_I4},  {"QBX2_DWORD", VT_I4}, {"FLOAT", VT_R4},      {"PCKSTR6", VT_BSTR},
    {"PCKSTR12", VT_BSTR}, {"PCKSTR24", VT_BSTR}, {"HARTDATE", VT_DATE}, {"QBX2_FLOAT", VT_R4},
    {"STR16", VT_BSTR},    {"STR32", VT_BSTR},    {"DOUBLE", VT_R8},
};
constexpr int kMaxCode = 22;
static_assert(sizeof kTypes / sizeof kTypes[0] == kMaxCode + 1);

bool HasUnsignedWords(const char* deviceType) {
    if (!deviceType) return false;
    for (const char* n : {"drevo", "mirel", "thune", "quarne"})
        if (std::strcmp(deviceType, n) == 0) return true;
    return false;
}

}  // namespace

CKVRRegTypesMap::CKVRRegTypesMap() {
    for (int code = 1; code <= kMaxCode; ++code) m_codes[kTypes[code].name] = code;
    m_codes["N/A"] = kRegTypeWORD;
}

int CKVRRegTypesMap::Lookup(const char* name) const {
    if (!name) return 0;
    const auto it = m_codes.find(name);
    return it == m_codes.end() ? 0 : it->second;
}

VARTYPE CKVRRegTypesMap::GetVarType(int code, const char* deviceType) const {
    if (code < 1 || code > kMaxCode) return VT_I2;
    if (code == kRegTypeWORD && HasUnsignedWords(deviceType)) return VT_UI2;
    if (code == kRegTypeDWORD && HasUnsignedWords(deviceType)) return VT_UI4;
    return kTypes[code].vt;
}

BOOL CKVRRegTypesMap::IsSignedType(int code) const {
    return code == kRegTypeSWORD || code == kRegTypeINT || code == kRegTypeLINT ||
           code == kRegTypeQBX2_LINT;
}

const CKVRRegTypesMap& GetRegTypesMap() {
    static const CKVRRegTypesMap map;
    return map;
}
