// The register data types 1-22 of the device description files: name to code, code to the
// VARIANT type of the value, and signedness.
#pragma once

#include <map>
#include <string>

#include "platform/com/com.h"
#include "platform/win/types.h"

// Data-type codes shared by the whole system.
enum : int {
    kRegTypeWORD = 1,
    kRegTypeSWORD = 2,
    kRegTypeSBT = 3,
    kRegTypeSENUM = 4,
    kRegTypeINT = 5,
    kRegTypeBitfield = 6,
    kRegTypeBT = 7,
    kRegTypeDWORD = 8,
    kRegTypeENUM = 9,
    kRegTypeLINT = 10,
    kRegTypeQBX_DINT = 11,
    kRegTypeQBX2_LINT = 12,
    kRegTypeQBX2_DWORD = 13,
    kRegTypeFLOAT = 14,
    kRegTypePCKSTR6 = 15,
    kRegTypePCKSTR12 = 16,
    kRegTypePCKSTR24 = 17,
    kRegTypeHARTDATE = 18,
    kRegTypeQBX2_FLOAT = 19,
    kRegTypeSTR16 = 20,
    kRegTypeSTR32 = 21,
    kRegTypeDOUBLE = 22,
};

class CKVRRegTypesMap {
public:
    CKVRRegTypesMap();

    // The code of a type name (compared with regard to case); 0 when unknown.
    int Lookup(const char* name) const;
    // VT_I2 for codes outside 1-22; WORD and DWORD are unsigned for drevo, mirel, thune and
    // quarne (the name compared exactly).
    VARTYPE GetVarType(int code, const char* deviceType) const;
    BOOL IsSignedType(int code) const;

private:
    std::map<std::string, int> m_codes;
};

// The module's one map, built on first use and read-only afterwards.
const CKVRRegTypesMap& GetRegTypesMap();
