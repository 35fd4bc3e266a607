// Device register definition files: the registers (input IREG, holding HREG) of one device
// family at one software version, read from an INI-like text file in the shared folder
// ("vrn2A0.ini"), and the compact family files of the driver libraries. The files are input
// from outside: every field is read within the width its record gives it, and an entry that
// does not fit is left out (its register is then simply not found).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/win/types.h"
#include "servers/common/hlv_string.h"

// Register kinds of the files and of CDevRegFile::GetRegister.
inline constexpr int kRegKindInput = 1;    // [IREG]
inline constexpr int kRegKindHolding = 2;  // [HREG]

// Sub-table kinds.
inline constexpr int kSubTableNone = 0;
inline constexpr int kSubTableEnum = 1;
inline constexpr int kSubTableBitfield = 2;  // also SBT
inline constexpr int kSubTableDate = 3;

class CRegisterInfo {
public:
    static constexpr size_t kIdentifierSize = 100;  // 99 characters and the terminator
    static constexpr size_t kGroupSize = 52;
    static constexpr size_t kDataTypeSize = 16;
    static constexpr size_t kUnitSize = 20;

    // Low word first, unless the type is QBX2_LINT or QBX2_DWORD.
    bool IsWordSwapped() const;

    LONG m_nFlags = 0;
    char m_szIdentifier[kIdentifierSize] = {};
    char m_szEnumTable[kIdentifierSize] = {};
    char m_szBitfieldTable[kIdentifierSize] = {};
    char m_szSbtTable[kIdentifierSize] = {};
    char m_szGroup[kGroupSize] = {};
    LONG m_nRegister = -1;
    VARTYPE m_vt = VT_EMPTY;
    char m_szDataType[kDataTypeSize] = {};
    char m_szSubTablePrefix[kDataTypeSize] = {};  // "ENUM", "Bitfield", "SBT", "Date" or ""
    LONG m_bSigned = 0;
    LONG m_bHasDefault = 0;
    double m_dDefault = 0.0;
    double m_dMin = -1.0;
    double m_dMax = -1.0;
    char m_szUnit[kUnitSize] = {};
    LONG m_nSubTableKind = kSubTableNone;
    LONG m_nDataType = 0;
    LONG m_nRegisterKind = 0;
    LONG m_nEntryIndex = 0;
};

// Register number to record; the file owns the records.
using CDevRegMap = std::map<LONG, std::unique_ptr<CRegisterInfo>>;

// One item of an enumeration or bit-field table: its text and its value (or bit number).
struct CDevRegTableEntry {
    std::string text;
    LONG value = 0;
};

class CDevRegFile {
public:
    // Keeps the path in lower case (its identity) and recognises the device-type name in the
    // file name; nothing is read yet. The file itself is found without regard to case.
    explicit CDevRegFile(const char* fullPath);
    virtual ~CDevRegFile() = default;
    CDevRegFile(const CDevRegFile&) = delete;
    CDevRegFile& operator=(const CDevRegFile&) = delete;

    // Reads both maps; with addUnitId a holding register 1 "UNITID" is added when missing.
    // Always returns 1 (a missing file loads empty).
    virtual LONG Load(LONG addUnitId);

    // Kind 2 selects the holding registers, any other the input registers. Loads on first use.
    // 1 when found (the record stays the file's), else 0.
    LONG GetRegister(int kind, LONG number, CRegisterInfo** info);
    // The same by identifier ("Sip-MeasMode"), compared without regard to case.
    LONG GetRegister(int kind, const char* identifier, CRegisterInfo** info);

    // The items of a register's enumeration table ("[IREG_ENUM:<table>]"), in file order;
    // withReserved false leaves out the items whose text holds "Reserved". False when the
    // register has no enumeration table or the section is missing.
    bool GetEnumTable(const CRegisterInfo& reg, std::vector<CDevRegTableEntry>& items,
                      bool withReserved = false);
    // The bit-field table ("[HREG_Bitfield:<table>]", else "[HREG_SBT:<table>]").
    bool GetBitfieldTable(const CRegisterInfo& reg, std::vector<CDevRegTableEntry>& items);

    const std::string& GetPath() const { return m_strPath; }
    const std::string& GetDeviceType() const { return m_strDeviceType; }
    bool IsLoaded() const { return m_bLoaded; }
    const CDevRegMap& GetHoldingMap() const { return m_holding; }
    const CDevRegMap& GetInputMap() const { return m_input; }

protected:
    // The path to open: the given one, or the file of its folder whose name matches it without
    // regard to case.
    std::string ResolveOpenPath() const;
    void Insert(int kind, std::unique_ptr<CRegisterInfo> info);
    void ClearMaps();

    std::string m_strPath;      // lower case
    std::string m_strOpenPath;  // as given
    std::string m_strDeviceType;
    CDevRegMap m_holding;
    CDevRegMap m_input;
    bool m_bLoaded = false;

private:
    bool ReadTable(const CRegisterInfo& reg, const char* kindWord, const char* table,
                   std::vector<CDevRegTableEntry>& items, bool withReserved);
    std::map<std::string, CRegisterInfo*> m_byIdentifier[2];  // lower-case identifier
};

// The driver libraries' family file: "[HREG]", then "number=a,b,c,d" lines, then "[IREG]"
// and its lines. a, b, c, d go to flags, VARIANT type, sub-table kind and entry index.
class CDevRegFileCompact : public CDevRegFile {
public:
    using CDevRegFile::CDevRegFile;
    LONG Load(LONG addUnitId) override;
};

// The loaded files of a module, by lower-cased full path.
class CDevRegFiles {
public:
    CDevRegFile* Lookup(const char* fullPath) const;
    // Inserts (or replaces) the file under its path; returns it.
    CDevRegFile* SetAt(std::unique_ptr<CDevRegFile> file);
    // The file of the path, created (compact or not) when absent.
    CDevRegFile* FindOrCreate(const char* fullPath, bool compact);
    size_t GetCount() const { return m_files.size(); }

private:
    std::map<std::string, std::unique_ptr<CDevRegFile>> m_files;
};

// "<shared folder>/<type name><version without point>.ini", such as .../vrn2A0.ini.
CHLVString MakeDevRegFilePath(const char* typeName, DWORD version);

namespace hv {
// C's atof in the "C" locale, whatever the process locale is.
double ParseDecimal(const char* text);
}  // namespace hv
