#include "linkhub/upload_check.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "linkhub/linkhub_interfaces.h"
#include "linkhub/register_defs.h"
#include "linkhub/value_conv.h"
#include "platform/win/codepage.h"

namespace hv::linkhub {

namespace {

constexpr LONG kLeaveOutOfUpload = 32;

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// One line of an INI file as the document library reads it: trimmed of blanks, a header in
// square brackets, a comment after ";", else a name and the value after its first "=".
struct FileLine {
    int line = 0;
    std::u16string section;  // upper case
    std::u16string name, value;
    bool hasEquals = false;
};

struct FileText {
    std::vector<FileLine> entries;
    std::vector<std::u16string> sections;  // upper case, as they came
    int lastLine = 0;                      // the last line that is not empty
    std::u16string lastText;
};

void ReadText(std::string_view text, FileText* out) {
    std::u16string section;
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = next;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (line.empty()) continue;
        out->lastLine = number;
        out->lastText = ToUtf16(line);
        if (line.front() == '[' && line.back() == ']') {
            section = UpperAscii(ToUtf16(line));
            out->sections.push_back(section);
            continue;
        }
        if (line.front() == ';') continue;
        FileLine e;
        e.line = number;
        e.section = section;
        const size_t eq = line.find('=');
        e.hasEquals = eq != std::string_view::npos;
        e.name = ToUtf16(line.substr(0, eq));
        if (e.hasEquals) e.value = ToUtf16(line.substr(eq + 1));
        out->entries.push_back(std::move(e));
    }
}

bool HasSection(const FileText& f, std::u16string_view section) {
    const std::u16string s = UpperAscii(section);
    for (const std::u16string& have : f.sections)
        if (have == s) return true;
    return false;
}

const FileLine* Find(const FileText& f, std::u16string_view section, std::u16string_view key) {
    const std::u16string s = UpperAscii(section), k = UpperAscii(key);
    for (const FileLine& e : f.entries)
        if (e.section == s && UpperAscii(e.name) == k) return &e;
    return nullptr;
}

std::u16string Field(std::u16string_view entry, int n) {
    std::string f;
    if (FAILED(DeviceIniReader::EntryField(entry, n, &f))) return {};
    return ToUtf16(f);
}

bool ParseWhole(std::string_view text, double* v) {
    if (text.empty()) return false;
    const std::string s(text);
    char* end = nullptr;
    *v = strtod_l(s.c_str(), &end, CLocale());
    return end == s.c_str() + s.size();
}

// A decimal number as people write one: a sign, digits with one point, an exponent.
bool DecimalText(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        size_t exp = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == t.size();
}

bool WholeText(std::string_view t) {
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

struct IntegerType {
    std::string_view name;
    double lowest, highest;
    bool unsignedWord = false;  // a 16-bit register counted from 0
};

// The whole-number types and what their registers hold; a 16-bit register is read signed by
// some servers and unsigned by others, so both readings stand.
constexpr IntegerType kIntegerTypes[] = {
    {"WORD", -32768, 65535, true},
    {"SWORD", -32768, 32767},
    {"SBT", -32768, 65535, true},
    {"SENUM", -32768, 65535},
    {"INT", -32768, 32767},
    {"ENUM", -2147483648.0, 4294967295.0},
    {"Bitfield", -2147483648.0, 4294967295.0},
    {"DWORD", -2147483648.0, 4294967295.0},
};

struct TextType {
    std::string_view name;
    size_t length;
    bool packed;  // six-bit characters: upper case letters, digits and some signs
};

constexpr TextType kTextTypes[] = {
    {"PCKSTR6", 8, true},
    {"PCKSTR12", 16, true},
    {"PCKSTR24", 32, true},
    {"STR32", 32, false},
};

bool PackedCharacter(char16_t c) {
    if (c >= u'a' && c <= u'z') return true;  // the servers write them in upper case
    return c >= 0x20 && c <= 0x5F;
}

// Latin-1's printable characters, which the devices' long texts hold.
bool TextCharacter(char16_t c) {
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
}

std::u16string NumberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return ToUtf16(buf);
}

RefusedLine Refuse(std::u16string_view id, std::u16string_view value, Refusal why,
                   std::u16string first = {}, std::u16string second = {}) {
    RefusedLine r;
    r.identifier = id;
    r.value = value;
    r.why = why;
    r.first = std::move(first);
    r.second = std::move(second);
    return r;
}

// The description's minimum and maximum (fields 6 and 7) where they are numbers.
std::optional<RefusedLine> CheckRange(std::u16string_view id, std::u16string_view value, double v,
                                      std::u16string_view entry) {
    const std::u16string lo = Field(entry, 6), hi = Field(entry, 7);
    double min = 0, max = 0;
    const bool hasMin = ParseWhole(FromUtf16(lo), &min), hasMax = ParseWhole(FromUtf16(hi), &max);
    if ((hasMin && v < min) || (hasMax && v > max))
        return Refuse(id, value, Refusal::Range, hasMin ? lo : u"", hasMax ? hi : u"");
    return std::nullopt;
}

}  // namespace

std::optional<RefusedLine> CheckRegisterValue(const DeviceIniReader& description,
                                              std::u16string_view identifier,
                                              std::u16string_view value) {
    std::u16string entry;
    if (FAILED(description.FindEntry(u"[HREG]", identifier, nullptr, &entry))) return std::nullopt;
    const std::string type = FromUtf16(Field(entry, 4));
    const std::string text = FromUtf16(value);

    if (type == "FLOAT") {
        if (value.empty()) return Refuse(identifier, value, Refusal::Empty);
        if (std::optional<float> special = ParseSpecialFloat(text)) {
            if (std::isnan(*special)) return std::nullopt;  // no bound says anything of it
            return CheckRange(identifier, value, double(*special), entry);
        }
        if (!DecimalText(text)) return Refuse(identifier, value, Refusal::NotNumber);
        const float f = strtof_l(text.c_str(), nullptr, CLocale());
        if (std::isinf(f))
            return Refuse(identifier, value, Refusal::Range,
                          NumberText(-std::numeric_limits<float>::max()),
                          NumberText(std::numeric_limits<float>::max()));
        return CheckRange(identifier, value, double(f), entry);
    }
    for (const IntegerType& t : kIntegerTypes) {
        if (type != t.name) continue;
        if (value.empty()) return Refuse(identifier, value, Refusal::Empty);
        if (!WholeText(text)) return Refuse(identifier, value, Refusal::NotNumber);
        double v = std::strtod(text.c_str(), nullptr);
        if (v < t.lowest || v > t.highest)
            return Refuse(identifier, value, Refusal::Range, NumberText(t.lowest),
                          NumberText(t.highest));
        // A server that reads an unsigned 16-bit register signed gives its upper half as
        // negative numbers: the register holds the same bits, which the description counts
        // unsigned.
        if (t.unsignedWord && v < 0) v += 65536;
        if (auto r = CheckRange(identifier, value, v, entry)) return r;
        if (type == "ENUM" || type == "SENUM") {
            std::vector<std::u16string> names, items;
            const std::u16string section = RegisterSubSection(true, u"_ENUM:", Field(entry, 2));
            if (SUCCEEDED(description.SectionEntries(section, &names, &items)) && !items.empty()) {
                for (const std::u16string& item : items) {
                    double listed = 0;
                    if (ParseWhole(FromUtf16(Field(item, 2)), &listed) && listed == v)
                        return std::nullopt;
                }
                return Refuse(identifier, value, Refusal::Choice);
            }
        }
        return std::nullopt;
    }
    for (const TextType& t : kTextTypes) {
        if (type != t.name) continue;
        if (value.size() > t.length)
            return Refuse(identifier, value, Refusal::TooLong, ToUtf16(std::to_string(t.length)));
        for (char16_t c : value)
            if (!(t.packed ? PackedCharacter(c) : TextCharacter(c)))
                return Refuse(identifier, value, Refusal::Character, std::u16string(1, c));
        return std::nullopt;
    }
    if (type == "HARTDATE") {
        if (value.empty()) return Refuse(identifier, value, Refusal::Empty);
        if (TextToVariant(value, VT_DATE)->vt != VT_DATE)
            return Refuse(identifier, value, Refusal::NotDate);
    }
    return std::nullopt;
}

HRESULT CheckUploadFile(const std::string& path, UploadSource source,
                        std::u16string_view deviceType, const DeviceIniReader& description,
                        UploadCheck* check) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return E_SM_INIDOC_NOT_FOUND;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    CheckUploadText(text, source, deviceType, description, check);
    return S_OK;
}

void CheckUploadText(std::string_view text, UploadSource source, std::u16string_view deviceType,
                     const DeviceIniReader& description, UploadCheck* check) {
    FileText file;
    ReadText(text, &file);
    check->lines.clear();
    check->refused.clear();

    if (source == UploadSource::Backup) {
        // The end mark is the file's last section: a file cut anywhere lacks it.
        if (!HasSection(file, kBackupEndSection) || !Find(file, kBackupEndSection, kBackupEndKey)) {
            RefusedLine r;
            r.line = file.lastLine;
            r.why = Refusal::Incomplete;
            r.value = file.lastText.substr(0, 80);
            check->refused.push_back(std::move(r));
        }
    }
    // A file of another family describes other registers under the same names. A device not
    // yet identified has no family to hold against it.
    if (const FileLine* type = Find(file, u"[INFO]", u"DeviceType");
        !deviceType.empty() && ((type && UpperAscii(type->value) != UpperAscii(deviceType)) ||
                                (!type && source == UploadSource::Backup))) {
        RefusedLine r;
        r.line = type ? type->line : 0;
        r.why = Refusal::Family;
        r.value = type ? type->value : u"";
        r.first = deviceType;
        check->refused.push_back(std::move(r));
    }

    // The lines the upload takes, [NEW] over [UPLOADED] in a configuration file.
    std::vector<const FileLine*> taken;
    auto take = [&](std::u16string_view section, bool replace) {
        const std::u16string s = UpperAscii(section);
        for (const FileLine& e : file.entries) {
            if (e.section != s) continue;
            if (replace)
                std::erase_if(taken, [&](const FileLine* t) {
                    return UpperAscii(t->name) == UpperAscii(e.name);
                });
            taken.push_back(&e);
        }
    };
    if (source == UploadSource::Backup) take(u"[HREG]", false);
    if (source == UploadSource::Config) take(u"[UPLOADED]", false);
    if (source != UploadSource::Backup) take(u"[NEW]", source == UploadSource::Config);

    for (const FileLine* e : taken) {
        UploadLine u;
        u.line = e->line;
        u.identifier = e->name;
        u.value = e->value;
        if (!e->hasEquals || e->name.empty()) {
            RefusedLine r;
            r.line = e->line;
            r.why = Refusal::Syntax;
            r.value = e->name.substr(0, 80);
            check->refused.push_back(std::move(r));
            continue;
        }
        std::u16string entry;
        if (!IdentifierDefined(description, true, e->name) ||
            FAILED(description.FindEntry(u"[HREG]", e->name, nullptr, &entry))) {
            u.use = LineUse::Unknown;
        } else if (std::strtol(FromUtf16(Field(entry, 1)).c_str(), nullptr, 10) &
                   kLeaveOutOfUpload) {
            u.use = LineUse::Skip;
        } else if (e->value.empty() && Field(entry, 4) == u"HARTDATE") {
            // A date the device never had set: there is nothing to write.
            u.use = LineUse::Skip;
        } else if (std::optional<RefusedLine> r =
                       CheckRegisterValue(description, e->name, e->value)) {
            r->line = e->line;
            check->refused.push_back(std::move(*r));
            continue;
        }
        check->lines.push_back(std::move(u));
    }
    // A file cut short is refused as that: its last line, cut too, needs no word of its own.
    if (!check->refused.empty() && check->refused[0].why == Refusal::Incomplete) {
        const int end = check->refused[0].line;
        std::erase_if(check->refused, [end](const RefusedLine& r) {
            return r.why != Refusal::Incomplete && r.line == end;
        });
    }
}

std::u16string RefusalEntry(const RefusedLine& r) {
    static constexpr std::u16string_view kNames[] = {
        u"SYNTAX",  u"EMPTY",     u"NOTNUMBER", u"RANGE",      u"CHOICE",
        u"TOOLONG", u"CHARACTER", u"NOTDATE",   u"INCOMPLETE", u"FAMILY",
    };
    std::u16string out = r.identifier;
    const std::u16string line = ToUtf16(std::to_string(r.line));
    for (std::u16string_view part :
         {std::u16string_view(line), kNames[size_t(r.why)], std::u16string_view(r.value),
          std::u16string_view(r.first), std::u16string_view(r.second)}) {
        out += u'\t';
        out += part;
    }
    return out;
}

}  // namespace hv::linkhub
