#include "servers/common/dev_reg_file.h"

#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "servers/common/app_utils.h"
#include "servers/common/device_types.h"
#include "servers/common/reg_types_map.h"
#include "servers/common/registry_helper.h"
#include "servers/common/text_utils.h"

namespace {

// Entry values must be shorter than this.
constexpr size_t kMaxEntryValue = 1000;
// Lines are read up to this length; a longer line is outside the format.
constexpr size_t kMaxLine = 4096;
// Sub-sections are read into a buffer that may grow to this size.
constexpr DWORD kMaxSectionBytes = 1u << 20;

// Searched in this order in the file name; the first that occurs is the file's device type.
constexpr const char* kFileTypeNames[] = {"ysl", "zov",   "jzov",  "qef",   "zuv",
                                          "xod", "drevo", "mirel", "thune", "sundra",
                                          "klt", "vrn",   "quarne"};
// Device types whose identifiers carry a group before their first "-".
constexpr const char* kGroupTypes[] = {"zov",   "jzov", "ysl", "thune",  "drevo",
                                       "mirel", "klt",  "vrn", "quarne", "sundra"};

std::string Lower(std::string s) {
    for (auto& c : s) c = hv::AnsiToLower(c);
    return s;
}

bool OneOf(const std::string& s, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (s == names[i]) return true;
    return false;
}

// Copies text into a field of the given size; false when it does not fit.
template <size_t N>
bool PutField(char (&field)[N], const std::string& text) {
    if (text.size() >= N) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

enum class ReadResult { kLine, kOverLong, kEnd };

ReadResult ReadLine(std::FILE* f, std::string& line) {
    line.clear();
    bool any = false, overLong = false;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < kMaxLine)
            line.push_back(static_cast<char>(c));
        else
            overLong = true;
    }
    if (!any) return ReadResult::kEnd;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return overLong ? ReadResult::kOverLong : ReadResult::kLine;
}

enum class Search { kFound, kRefused, kEnd };

// Reads forward to the first line whose key part contains the key (both lower-cased); the
// value is the text after the first "=" up to the next "=".
Search FindEntry(std::FILE* f, const std::string& lowerKey, std::string& value) {
    std::string line;
    for (;;) {
        const ReadResult r = ReadLine(f, line);
        if (r == ReadResult::kEnd) return Search::kEnd;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (Lower(line.substr(0, eq)).find(lowerKey) == std::string::npos) continue;
        if (r == ReadResult::kOverLong) return Search::kRefused;
        const size_t next = line.find('=', eq + 1);
        value = line.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
        return Search::kFound;
    }
}

// Adjacent commas get a "~" between them; then the fields between commas, empty ones (a
// leading or trailing comma) skipped.
std::vector<std::string> SplitFields(std::string value) {
    for (size_t p; (p = value.find(",,")) != std::string::npos;) value.insert(p + 1, "~");
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        if (comma > start) fields.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

bool NoValue(const std::string& field) {
    return field.empty() || field[0] == '~';
}

// A register number: blanks, an optional sign and at least one digit, within 32 bits.
bool ParseRegisterNumber(const std::string& field, LONG& number) {
    const char* p = field.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (*digits < '0' || *digits > '9') return false;
    errno = 0;
    const long long v = std::strtoll(p, nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    number = static_cast<LONG>(v);
    return true;
}

// Fills a record from the fields of one entry; false when the entry is outside the format.
bool FillRecord(const std::vector<std::string>& f, int kind, LONG entry,
                const std::string& deviceType, CRegisterInfo& r) {
    auto field = [&f](size_t i) { return i < f.size() ? f[i] : std::string(); };
    r.m_nEntryIndex = entry;
    r.m_nRegisterKind = kind;
    r.m_nFlags = hv::DecimalPrefix(field(0).c_str());

    const std::string id = field(1);
    if (!PutField(r.m_szIdentifier, id)) return false;
    const size_t dash = id.find('-');
    if (dash != std::string::npos && dash > 0 &&
        OneOf(deviceType, kGroupTypes, std::size(kGroupTypes))) {
        if (!PutField(r.m_szGroup, id.substr(0, dash))) return false;
    }

    if (f.size() > 2) {
        if (!ParseRegisterNumber(field(2), r.m_nRegister)) return false;
    } else {
        r.m_nRegister = 0;
    }

    const std::string type = field(3);
    if (!PutField(r.m_szDataType, type)) return false;
    const CKVRRegTypesMap& types = GetRegTypesMap();
    r.m_nDataType = types.Lookup(type.c_str());
    r.m_vt = types.GetVarType(r.m_nDataType, deviceType.c_str());
    r.m_bSigned = types.IsSignedType(r.m_nDataType);
    const char* prefix = "";
    switch (r.m_nDataType) {
        case kRegTypeBT:
        case kRegTypeSBT:
            r.m_nSubTableKind = kSubTableBitfield;
            prefix = "SBT";
            break;
        case kRegTypeSENUM:
        case kRegTypeENUM:
            r.m_nSubTableKind = kSubTableEnum;
            prefix = "ENUM";
            break;
        case kRegTypeBitfield:
            r.m_nSubTableKind = kSubTableBitfield;
            prefix = "Bitfield";
            break;
        case kRegTypeHARTDATE:
            r.m_nSubTableKind = kSubTableDate;
            prefix = "Date";
            break;
        default:
            r.m_nSubTableKind = kSubTableNone;
            break;
    }
    PutField(r.m_szSubTablePrefix, prefix);

    r.m_dDefault = 0.0;
    r.m_bHasDefault = 0;
    size_t next = 4;
    if (kind == kRegKindHolding) {
        const std::string def = field(4), lo = field(5), hi = field(6);
        if (!NoValue(def)) {
            r.m_dDefault = hv::ParseDecimal(def.c_str());
            r.m_bHasDefault = 1;
        }
        r.m_dMin = NoValue(lo) ? 0.0 : hv::ParseDecimal(lo.c_str());
        r.m_dMax = NoValue(hi) ? 0.0 : hv::ParseDecimal(hi.c_str());
        next = 7;
    }

    std::string unit = field(next);
    const std::string extra = field(next + 1);
    if (!extra.empty()) {
        switch (r.m_nSubTableKind) {
            case kSubTableEnum:
                if (!PutField(r.m_szEnumTable, extra)) return false;
                break;
            case kSubTableBitfield:
                if (!PutField(strcasecmp(prefix, "SBT") == 0 ? r.m_szSbtTable : r.m_szBitfieldTable,
                              extra))
                    return false;
                break;
            default:
                unit += " " + extra;
                break;
        }
    }
    return PutField(r.m_szUnit, unit);
}

}  // namespace

double hv::ParseDecimal(const char* text) {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!text) return 0.0;
    return c ? ::strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

// ---- CRegisterInfo ----

bool CRegisterInfo::IsWordSwapped() const {
    return m_nDataType != kRegTypeQBX2_LINT && m_nDataType != kRegTypeQBX2_DWORD;
}

// ---- CDevRegFile ----

CDevRegFile::CDevRegFile(const char* fullPath)
    : m_strPath(Lower(fullPath ? fullPath : "")), m_strOpenPath(fullPath ? fullPath : "") {
    std::string name = m_strPath;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    for (const char* t : kFileTypeNames) {
        if (name.find(t) != std::string::npos) {
            m_strDeviceType = t;
            break;
        }
    }
}

std::string CDevRegFile::ResolveOpenPath() const {
    std::error_code ec;
    if (std::filesystem::exists(m_strOpenPath, ec)) return m_strOpenPath;
    return hv::ResolvePathNoCase(m_strOpenPath).string();
}

void CDevRegFile::Insert(int kind, std::unique_ptr<CRegisterInfo> info) {
    CDevRegMap& map = kind == kRegKindHolding ? m_holding : m_input;
    const LONG number = info->m_nRegister;
    map[number] = std::move(info);
}

void CDevRegFile::ClearMaps() {
    m_holding.clear();
    m_input.clear();
    m_byIdentifier[0].clear();
    m_byIdentifier[1].clear();
}

LONG CDevRegFile::Load(LONG addUnitId) {
    ClearMaps();
    const std::string path = ResolveOpenPath();
    struct Part {
        const char* letter;
        const char* section;
        int kind;
    };
    for (const Part& part :
         {Part{"I", "IREG", kRegKindInput}, Part{"H", "HREG", kRegKindHolding}}) {
        char count[32] = {};
        ReadIniString(part.section, (std::string(part.letter) + "Reg_Num").c_str(), "", count,
                      sizeof count, path.c_str());
        if (!count[0]) break;  // without IReg_Num the holding registers are not read either
        const int n = hv::DecimalPrefix(count);
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) break;
        for (int i = 0; i < n; ++i) {
            const std::string key =
                Lower(std::string(part.letter) + "REG_Entry" + std::to_string(i));
            std::string value;
            const Search s = FindEntry(f, key, value);
            if (s == Search::kRefused || (s == Search::kFound && value.size() >= kMaxEntryValue))
                continue;
            if (s == Search::kEnd) {
                // The search stays at the end of the file: this entry and all later ones come
                // out empty and each replaces the one before at register 0. The last of them
                // is what remains.
                auto info = std::make_unique<CRegisterInfo>();
                FillRecord({}, part.kind, n - 1, m_strDeviceType, *info);
                Insert(part.kind, std::move(info));
                break;
            }
            auto info = std::make_unique<CRegisterInfo>();
            if (FillRecord(SplitFields(value), part.kind, i, m_strDeviceType, *info))
                Insert(part.kind, std::move(info));
        }
        std::fclose(f);
    }
    m_bLoaded = true;

    if (addUnitId && m_holding.find(1) == m_holding.end()) {
        auto unit = std::make_unique<CRegisterInfo>();
        unit->m_nFlags = 1;
        PutField(unit->m_szIdentifier, "UNITID");
        unit->m_nRegister = 1;
        unit->m_vt = VT_I2;
        PutField(unit->m_szDataType, "WORD");
        unit->m_nDataType = kRegTypeWORD;
        unit->m_nRegisterKind = kRegKindHolding;
        unit->m_dMin = unit->m_dMax = 0.0;
        unit->m_nEntryIndex = -1;
        Insert(kRegKindHolding, std::move(unit));
    }
    return 1;
}

LONG CDevRegFile::GetRegister(int kind, LONG number, CRegisterInfo** info) {
    if (!m_bLoaded) Load(1);
    const CDevRegMap& map = kind == kRegKindHolding ? m_holding : m_input;
    const auto it = map.find(number);
    if (it == map.end()) return 0;
    if (info) *info = it->second.get();
    return 1;
}

LONG CDevRegFile::GetRegister(int kind, const char* identifier, CRegisterInfo** info) {
    if (!identifier) return 0;
    if (!m_bLoaded) Load(1);
    const int side = kind == kRegKindHolding ? 1 : 0;
    auto& index = m_byIdentifier[side];
    const CDevRegMap& map = side ? m_holding : m_input;
    if (index.empty() && !map.empty()) {
        // In register order; of two registers with one identifier the lower number wins.
        for (const auto& [number, rec] : map) index.emplace(Lower(rec->m_szIdentifier), rec.get());
    }
    const auto it = index.find(Lower(identifier));
    if (it == index.end()) return 0;
    if (info) *info = it->second;
    return 1;
}

bool CDevRegFile::ReadTable(const CRegisterInfo& reg, const char* kindWord, const char* table,
                            std::vector<CDevRegTableEntry>& items, bool withReserved) {
    items.clear();
    const std::string section =
        std::string(reg.m_nRegisterKind == kRegKindHolding ? "HREG" : "IREG") + kindWord + table;
    const std::string path = ResolveOpenPath();
    std::vector<char> buf(4096);
    DWORD n = 0;
    for (;;) {
        n = GetPrivateProfileSectionA(section.c_str(), buf.data(), static_cast<DWORD>(buf.size()),
                                      path.c_str());
        if (n + 2 < buf.size() || buf.size() >= kMaxSectionBytes) break;
        buf.resize(buf.size() * 2);
    }
    if (n == 0) return false;
    for (const char* p = buf.data(); *p && p < buf.data() + n; p += std::strlen(p) + 1) {
        const char* eq = std::strchr(p, '=');
        if (!eq) continue;
        const std::string value(eq + 1);
        const size_t comma = value.rfind(',');
        if (comma == std::string::npos) continue;
        CDevRegTableEntry e;
        e.text = value.substr(0, comma);
        e.value = hv::DecimalPrefix(value.c_str() + comma + 1);
        if (!withReserved && e.text.find("Reserved") != std::string::npos) continue;
        items.push_back(std::move(e));
    }
    return true;
}

bool CDevRegFile::GetEnumTable(const CRegisterInfo& reg, std::vector<CDevRegTableEntry>& items,
                               bool withReserved) {
    items.clear();
    if (reg.m_nSubTableKind != kSubTableEnum || !reg.m_szEnumTable[0]) return false;
    return ReadTable(reg, "_ENUM:", reg.m_szEnumTable, items, withReserved);
}

bool CDevRegFile::GetBitfieldTable(const CRegisterInfo& reg,
                                   std::vector<CDevRegTableEntry>& items) {
    items.clear();
    const char* table = reg.m_szBitfieldTable[0] ? reg.m_szBitfieldTable : reg.m_szSbtTable;
    if (reg.m_nSubTableKind != kSubTableBitfield || !table[0]) return false;
    return ReadTable(reg, "_Bitfield:", table, items, true) ||
           ReadTable(reg, "_SBT:", table, items, true);
}

// ---- compact family file ----

namespace {

// One "%d" of scanf: blanks, a sign and digits; false without digits or beyond 32 bits.
bool ScanInt(const char*& p, int& v) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (*digits < '0' || *digits > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long long x = std::strtoll(p, &end, 10);
    if (errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
    v = static_cast<int>(x);
    p = end;
    return true;
}

bool ScanCompactLine(const std::string& line, int (&v)[5]) {
    const char* p = line.c_str();
    const char seps[] = {'=', ',', ',', ','};
    for (int i = 0; i < 5; ++i) {
        if (!ScanInt(p, v[i])) return false;
        if (i < 4 && *p++ != seps[i]) return false;
    }
    return true;
}

}  // namespace

LONG CDevRegFileCompact::Load(LONG /*addUnitId*/) {
    ClearMaps();
    const std::string path = ResolveOpenPath();
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f) {
        std::string line;
        ReadResult r;
        while ((r = ReadLine(f, line)) != ReadResult::kEnd)
            if (Lower(line).find("hreg") != std::string::npos) break;
        if (r != ReadResult::kEnd) {
            int kind = kRegKindHolding;
            while ((r = ReadLine(f, line)) != ReadResult::kEnd) {
                if (r == ReadResult::kOverLong) continue;
                if (Lower(line).find("ireg") != std::string::npos) {
                    if (kind == kRegKindInput) break;
                    kind = kRegKindInput;
                    continue;
                }
                int v[5];
                if (line.find('=') == std::string::npos || !ScanCompactLine(line, v)) continue;
                auto info = std::make_unique<CRegisterInfo>();
                info->m_nRegister = v[0];
                info->m_nFlags = v[1];
                info->m_vt = static_cast<VARTYPE>(v[2]);
                info->m_nSubTableKind = v[3];
                info->m_nEntryIndex = v[4];
                info->m_nRegisterKind = kind;
                Insert(kind, std::move(info));
            }
        }
        std::fclose(f);
    }
    m_bLoaded = true;
    return 1;
}

// ---- the set ----

CDevRegFile* CDevRegFiles::Lookup(const char* fullPath) const {
    const auto it = m_files.find(Lower(fullPath ? fullPath : ""));
    return it == m_files.end() ? nullptr : it->second.get();
}

CDevRegFile* CDevRegFiles::SetAt(std::unique_ptr<CDevRegFile> file) {
    CDevRegFile* p = file.get();
    m_files[file->GetPath()] = std::move(file);
    return p;
}

CDevRegFile* CDevRegFiles::FindOrCreate(const char* fullPath, bool compact) {
    if (CDevRegFile* f = Lookup(fullPath)) return f;
    if (compact) return SetAt(std::make_unique<CDevRegFileCompact>(fullPath));
    return SetAt(std::make_unique<CDevRegFile>(fullPath));
}

CHLVString MakeDevRegFilePath(const char* typeName, DWORD version) {
    CHLVString folder, ver;
    CRegistryHelper::GetSharedFolder(folder, TRUE);
    FormatVersion(ver, version, FALSE);
    CHLVString name(typeName ? typeName : "");
    name.MakeLower();
    return folder + name + ver + ".ini";
}
