/*
 * Turns a device backup, an ini-style text file, into grid rows, into values to set beside the
 * rows of a backup already read, and into a .cfg file. The first two go through ReadIniSections()
 * and choose their handling by SectionState(); the third walks the raw bytes to keep the lines
 * unchanged. BackupReader records each data row's number in the RegOp tables, and
 * ReadCompareValues() looks its keys up there, so the grid has to be read first. Failures leave as
 * RunTimeError through Fail(), but a value that cannot be formatted goes to the report callback
 * and reading continues.
 */
#include "tools/savedscope/backup.h"

#include <QFile>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/forms/vb.h"
#include "platform/win/codepage.h"
#include "platform/win/file_save.h"
#include "platform/win/paths.h"
#include "profilestore/inimodel.h"
#include "tools/savedscope/texts.h"

namespace savedscope {

namespace {

using hv::profilestore::IniDocument;
using hv::profilestore::IniItem;
using hv::profilestore::IniTag;
using hv::profilestore::Ref;

// Never returns, so callers use what they have just tested without an else or a return after the
// call.
[[noreturn]] void Fail(std::int32_t number, const QString& description) {
    throw RunTimeError(number, "savedscope", description.toStdString());
}

QByteArray ReadWhole(const QString& path) {
    QFile file(path);
    // A missing file is not one the user may not open: the box says which it is.
    if (!file.open(QIODevice::ReadOnly))
        Fail(file.exists() ? kErrFileAccess : kErrFileNotFound,
             texts::kTheFile + path + texts::kCannotOpen + file.errorString());
    // The size is tested before anything is read, so that a huge file is refused without being
    // loaded. A file of exactly kMaxFileBytes is still accepted.
    if (file.size() > kMaxFileBytes)
        Fail(kErrBadFile, texts::kTheFile + path + texts::kLargerThan +
                              QString::number(kMaxFileBytes / (1024 * 1024)) + texts::kMiBNotRead);
    // On a read error readAll() simply returns the bytes it got, so only error() tells a short
    // read from a complete one.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Fail(kErrFileAccess, texts::kTheFile + path + texts::kCannotRead + file.errorString());
    return bytes;
}

QString Text(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// Data types compared lower-cased.
bool IsBitField(const QString& type) {
    return type == "bitfield" || type == "sbt";
}
bool IsEnumeration(const QString& type) {
    return type == "enum" || type == "senum";
}

// The kind and subkind of a description sub-section header, with the register it explains.
bool SubSection(const QString& header, std::int16_t& kind, std::int16_t& subkind,
                QString& identifier) {
    // Matching uses the lower-cased header, while the identifier is cut from the original to keep
    // its case. "[HREG_ENUM:Mode]" gives kRowHolding, kSubEnum and "Mode". Both prefixes are 6
    // characters long, which is why mid(6) serves either kind.
    const QString lower = header.toLower();
    if (lower.startsWith("[hreg_"))
        kind = kRowHolding;
    else if (lower.startsWith("[ireg_"))
        kind = kRowInput;
    else
        return false;
    const QString rest = lower.mid(6);
    if (rest.startsWith("enum:"))
        subkind = kSubEnum;
    else if (rest.startsWith("bitfield:") || rest.startsWith("sbt:"))
        subkind = kSubBitField;
    else
        return false;
    // Trimmed before the chop, so that blanks after the header do not take the place of the
    // bracket that has to go.
    identifier = header.mid(header.indexOf(':') + 1).trimmed();
    identifier.chop(1);  // the closing bracket
    return true;
}

void AddCellStyle(GridRow& row, int column, int style) {
    row[column].style |= style;
}

// The style is put on all cells, the blank ones too, so that the whole row is marked as a header.
GridRow HeaderRow(const QString& column0, const QString& column1, int style) {
    GridRow row;
    row[kColRegNo].text = column0;
    row[kColIdentifier].text = column1;
    for (Cell& c : row) c.style = style;
    return row;
}

}  // namespace

// Gives the sections and their lines in file order, which the callers depend on. Tags and items
// are counted from 1, as the loops show. A tag whose header cannot be fetched and an item that
// cannot be fetched are passed over without an error; only text that does not load as a whole
// makes the call fail.
std::vector<IniSection> ReadIniSections(const QString& path) {
    const QByteArray bytes = ReadWhole(path);
    auto doc = Ref<IniDocument>::Adopt(new IniDocument);
    const HRESULT hr = doc->LoadText(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (hr == E_LINI_PARSE_ERROR) Fail(kErrBadFile, texts::kTheFile + path + texts::kNotSectioned);
    if (FAILED(hr))
        Fail(kErrBadFile, texts::kTheFile + path + texts::kNotReadable +
                              QString::number(std::uint32_t(hr), 16).toUpper() + ")");
    std::vector<IniSection> out;
    for (LONG t = 1; t <= doc->TagCount(); ++t) {
        Ref<IniTag> tag;
        std::u16string header;
        if (FAILED(doc->GetTagByIndex(t, &tag)) || FAILED(tag->GetText(&header))) continue;
        IniSection section{Text(header), {}};
        for (LONG i = 1; i <= tag->ItemCount(); ++i) {
            Ref<IniItem> item;
            std::u16string name, value;
            if (FAILED(tag->GetItemByIndex(i, &item))) continue;
            item->GetName(&name);
            item->GetValue(&value);
            section.lines.emplace_back(Text(name), Text(value));
        }
        out.push_back(std::move(section));
    }
    return out;
}

// The section a complete backup ends with (its end mark).
constexpr int kEndSection = 9;

// The closing bracket is part of each prefix, so "[HREG_ENUM:Mode]" yields 0 and not 2. The
// numbers matter elsewhere: BackupReader::Section() uses them as an index for its headings, and
// CreateCfgFile() keeps a state with the same values for the sections it recognises. 0 stands for
// a section that is not part of a backup.
int SectionState(const QString& header) {
    const QString lower = header.toLower();
    if (lower.startsWith("[info]")) return 1;
    if (lower.startsWith("[hreg]")) return 2;
    if (lower.startsWith("[ireg]")) return 5;
    if (lower.startsWith("[atc]")) return 8;
    if (lower.startsWith("[end]")) return kEndSection;
    return 0;
}

// False means that there is no description to read; the maps are then empty, Entry() finds nothing
// and the registers are shown as not described. A file that exists but cannot be read or parsed
// throws instead. Enumeration and bit field sub-sections go into `tables`, the register entries
// stay in this object.
bool DeviceDescription::Load(const QString& path, RegOp& tables) {
    holding_.clear();
    input_.clear();
    if (path.isEmpty() || !QFile::exists(path)) return false;
    for (const IniSection& section : ReadIniSections(path)) {
        const QString header = section.header.toLower();
        std::int16_t kind = 0, subkind = 0;
        QString identifier;
        if (header.startsWith("[hreg]") || header.startsWith("[ireg]")) {
            const bool holding = header.startsWith("[hreg]");
            auto& entries = holding ? holding_ : input_;
            const QString prefix = holding ? "hreg_e" : "ireg_e";
            for (const auto& [name, value] : section.lines) {
                if (!name.toLower().startsWith(prefix)) continue;  // the count key
                // The key of the map is the second comma-separated field, lower-cased because
                // Entry() looks it up that way; the whole value is kept and split later, in
                // Register().
                const QString id = value.section(',', 1, 1).toLower();
                entries.emplace(id, value);  // the first entry of an identifier holds
            }
        } else if (SubSection(section.header, kind, subkind, identifier)) {
            // AddTableEntry() is given no section, so the entries below rely on the one selected
            // here.
            tables.SetCurrentSection(kind, subkind, identifier);
            for (const auto& line : section.lines) {
                const QString& value = line.second;
                // The fields are text, then number: "Open,1" is entered as "Open" with 1. Both
                // conversions can come back empty, and either one skips the line without ending
                // the load.
                const auto number = hv::forms::CDbl(value.section(',', 1, 1).toStdString());
                const auto n = number ? hv::forms::CLng(*number) : std::nullopt;
                if (!n) continue;  // not an entry of text and number
                tables.AddTableEntry(value.section(',', 0, 0), *n);
            }
        }
    }
    return true;
}

// An empty string means not described. Any kind other than kRowHolding is looked up among the
// input registers.
QString DeviceDescription::Entry(std::int16_t kind, const QString& identifier) const {
    const auto& entries = kind == kRowHolding ? holding_ : input_;
    const auto it = entries.find(identifier.toLower());
    return it == entries.end() ? QString() : it->second;
}

// Gives the text shown for a raw value; types and units are compared without regard to case, so
// the upper-cased type of a grid row works as well. An empty value stays empty, and a type that is
// neither float nor bit field passes through unchanged. A bit field that is no number, or too
// large, throws, so callers have to be ready for RunTimeError.
QString FormatValue(const QString& value, const QString& dataType, const QString& unit) {
    if (value.isEmpty()) return {};
    const QString type = dataType.toLower();
    if (type == "float") {
        const double v = hv::forms::Val(value.toStdString());
        const QString u = unit.toLower();
        if (u == "mm") return QString::number(v, 'g', 15);
        // The fallback is 3 decimals: 12.5 in "m" becomes 12.500, in "mA" 12.50 and in "m/s"
        // 12.5000. Millimetres were handled above, with up to 15 significant digits and no
        // padding.
        const int decimals = u == "mv" ? 0 : u == "ma" ? 2 : u == "m/s" ? 4 : 3;
        return QString::fromStdString(hv::forms::FormatFixed(v, decimals));
    }
    if (IsBitField(type)) {
        const auto number = hv::forms::CDbl(value.toStdString());
        if (!number) Fail(13, texts::kBitsNoNumber1 + value + texts::kBitsNoNumber2);
        const auto n = hv::forms::CLng(*number);
        if (!n) Fail(6, texts::kBitsTooLarge1 + value + texts::kBitsTooLarge2);
        // The decimal text is kept and the hexadecimal form added: "10" becomes "10 / 0xA". The
        // unsigned cast makes -1 appear as 0xFFFFFFFF.
        return value + " / 0x" + QString::number(static_cast<std::uint32_t>(*n), 16).toUpper();
    }
    return value;
}

// Also serves as the lookup key of information rows: Information() records a row under this text
// and ReadCompareValues() searches for the same text. A change on one side only would leave those
// rows unmatched.
QString DisplayKey(const QString& key) {
    const QString k = key.toLower();
    if (k == "devicetype") return texts::kDeviceType;
    if (k == "version") return texts::kApplSwVersion;
    if (k == "devicetag") return texts::kDeviceName;
    if (k == "unitid") return texts::kUnitId;
    return key;
}

QString DisplayValue(const QString& key, const QString& value) {
    if (key.toLower() != "devicetype") return value;
    const QString v = value.toLower();
    if (v == "klt") return texts::kKelt;
    if (v == "bsk") return texts::kBrask;
    if (v == "ysl") return "YSL";
    return value;
}

namespace {

// Good for one Read() only: the grid is moved out at the end, and the group, the device type and
// the loaded description are not reset. The sections are handled in file order, with later ones
// using what earlier ones stored in the members.
class BackupReader {
public:
    BackupReader(const QString& path, const QString& iniFolder, const std::function<void()>& step,
                 const Report& report)
        : path_(path), iniFolder_(iniFolder), step_(step), report_(report) {}

    BackupGrid Read() {
        const std::vector<IniSection> sections = ReadIniSections(path_);
        bool known = false;
        for (const IniSection& section : sections) {
            step_();
            const int state = SectionState(section.header);
            if (state == 0) {
                // Lines before the first backup section are not the backup's; a section of
                // its own that savedscope does not know means the file is not what it reads.
                if (known)
                    Fail(kErrBadFile, texts::kTheBackup + path_ + texts::kHasSection +
                                          section.header + texts::kNotABackupSection);
                // Skipped lines are stepped as well, so a completed read calls step_ once for each
                // section and once for each line. ReadCompareValues() keeps the same count.
                for (size_t k = 0; k < section.lines.size(); ++k) step_();
                continue;
            }
            known = true;
            // The mark a complete backup ends with holds nothing to show.
            if (state == kEndSection) {
                for (size_t k = 0; k < section.lines.size(); ++k) step_();
                continue;
            }
            Section(state, section);
        }
        if (!known) Fail(kErrBadFile, texts::kTheFile + path_ + texts::kNotABackup);
        // A member is not moved implicitly on return; without std::move the whole grid would be
        // copied.
        return std::move(grid_);
    }

private:
    // Returns the row's number counted from 1, because the size is taken after the append: the
    // first row is 1. This number goes into the tables, and ReadCompareValues() subtracts 1 before
    // it uses it as an index.
    std::int32_t Add(GridRow row) {
        grid_.rows.push_back(std::move(row));
        return std::int32_t(grid_.rows.size());
    }

    void Section(int state, const IniSection& section) {
        // Indexed by the value of SectionState(), with empty strings for numbers that it does not
        // return. The last index is 8, so the end section, 9, has to be dealt with in Read()
        // before this method is called.
        static const char* const kTags[] = {"", "INFO", "HREG", "", "", "IREG", "", "", "ATC"};
        Add(HeaderRow(kTags[state], {}, kStyleSection));
        if (state == 2 || state == 5) {
            // Forgets the last group, so that a group of the same name in the next register
            // section gets its own header row.
            group_.clear();
            // Loaded once, at the first register section, and then used for both kinds. The file
            // name comes from the INFO section, which therefore has to stand before the registers;
            // with no name set, Load() returns false and the rows are marked as not described.
            if (!descriptionRead_) {
                descriptionRead_ = true;
                description_.Load(iniFile_, grid_.tables);
            }
        }
        for (const auto& [key, value] : section.lines) {
            step_();
            switch (state) {
                case 1:
                    Information(key, value);
                    break;
                case 2:
                    Register(kRowHolding, key, value);
                    break;
                case 5:
                    Register(kRowInput, key, value);
                    break;
                default:
                    Atc(key, value);
                    break;
            }
        }
    }

    void Information(const QString& key, const QString& value) {
        const QString k = key.toLower();
        // This key gets no row; ReadCompareValues() leaves it out as well.
        if (k == "sensorbusconnection") return;
        // Remembered for the version line, which joins both into the name of the description file:
        // type "KLT" and version "2.1" look for KLT2.1.ini. The type therefore has to come first
        // in the section.
        if (k == "devicetype") deviceType_ = value;
        if (k == "version") {
            // The description file of the type and version, found without regard to case.
            const auto found =
                iniFolder_.isEmpty()
                    ? std::nullopt
                    : hv::FindFileNoCase(hv::ResolvePathNoCase(iniFolder_.toStdString()),
                                         (deviceType_ + value + ".ini").toStdString());
            iniFile_ = found ? QString::fromStdString(found->string()) : QString();
        }
        GridRow row;
        row[kColIdentifier].text = DisplayKey(key);
        row[kColValue].text = DisplayValue(key, value);
        const std::int32_t n = Add(std::move(row));
        grid_.tables.AddRowInfo(kRowInfo, DisplayKey(key), n);
    }

    // Keeps a bad value local: the error is reported, the cell stays empty and the rest of the
    // backup is still read. Exceptions of other types pass through.
    QString Formatted(const QString& value, const QString& type, const QString& unit) {
        try {
            return FormatValue(value, type, unit);
        } catch (const RunTimeError& e) {
            report_("FormatValue", e);
            return {};
        }
    }

    // An identifier such as "Basic-Height" is split into the group "Basic" and the shown name
    // "Height". A group header is added whenever the group differs from that of the last grouped
    // row, so a group that returns after another gets a second header. The description and the row
    // table still use the whole identifier, since the short name need not be unique.
    void Register(std::int16_t kind, const QString& identifier, const QString& value) {
        const int dash = identifier.indexOf('-');
        QString name = identifier;
        if (dash >= 0) {
            const QString group = identifier.left(dash);
            name = identifier.section('-', 1, 1);
            if (group != group_) {
                group_ = group;
                Add(HeaderRow({}, group, kStyleGroup));
            }
        }
        GridRow row;
        row[kColIdentifier].text = name;
        QString type, unit;
        const QString entry = description_.Entry(kind, identifier);
        if (entry.isEmpty()) {
            row[kColRegNo] = {texts::kNotAvailable, kStyleNotDescribed};
        } else {
            const QStringList fields = entry.split(',');
            // The counts follow from the highest field used: the unit is field 7 for a holding
            // register, after default, minimum and maximum, and field 4 for an input register.
            // split() keeps empty fields, so an entry that leaves its default blank still has
            // enough.
            const int needed = kind == kRowHolding ? 8 : 5;
            if (fields.size() < needed)
                Fail(kErrSubscript, texts::kRegisterDescription + identifier + texts::kIn +
                                        iniFile_ + texts::kHas + QString::number(fields.size()) +
                                        texts::kFieldsWhere + QString::number(needed) +
                                        texts::kAreNeeded);
            type = fields[3];
            row[kColDatatype].text = type.toUpper();
            if (IsBitField(type.toLower()) || IsEnumeration(type.toLower()))
                AddCellStyle(row, kColDatatype, kStyleTableType);
            unit = kind == kRowHolding ? fields[7] : fields[4];
            row[kColUnit].text = unit;
            row[kColRegNo].text = fields[2];
            if (kind == kRowHolding) {
                row[kColDefault].text = Formatted(fields[4], type, unit);
                row[kColMin].text = Formatted(fields[5], type, unit);
                row[kColMax].text = Formatted(fields[6], type, unit);
            }
        }
        // Without a description, type and unit are empty and the raw value is shown as it stands.
        row[kColValue].text = Formatted(value, type, unit);
        // Compares the formatted texts, not the raw ones: for a float in "m", "1" and "1.0" both
        // read 1.000 and are not marked. A register without a default is never marked.
        if (kind == kRowHolding && !row[kColDefault].text.isEmpty() &&
            row[kColDefault].text != row[kColValue].text) {
            AddCellStyle(row, kColValue, kStyleDefaultDiffers);
            AddCellStyle(row, kColDefault, kStyleDefaultDiffers);
        }
        const std::int32_t n = Add(std::move(row));
        grid_.tables.AddRowInfo(kind, identifier, n);
    }

    void Atc(const QString& key, const QString& value) {
        GridRow row;
        row[kColIdentifier].text = key;
        row[kColValue].text = value;
        if (key.toLower().startsWith("atc_entry")) row[kColUnit].text = "mV";
        const std::int32_t n = Add(std::move(row));
        grid_.tables.AddRowInfo(kRowAtc, key, n);
    }

    const QString path_, iniFolder_;
    // Held by reference, so both callbacks have to outlive the reader; ReadBackupGrid() ensures
    // this by using the reader within a single expression.
    const std::function<void()>& step_;
    const Report& report_;
    BackupGrid grid_;
    DeviceDescription description_;
    bool descriptionRead_ = false;
    QString deviceType_, iniFile_, group_;
};

}  // namespace

BackupGrid ReadBackupGrid(const QString& path, const QString& iniFolder,
                          const std::function<void()>& step, const Report& report) {
    return BackupReader(path, iniFolder, step, report).Read();
}

// `tables` and `rows` have to belong together: the row numbers found in the one are positions in
// the other. The result holds only values whose key has a row there; a key without one is dropped,
// and so are lines of unknown sections, which do not raise an error here as they do in
// BackupReader.
std::vector<CompareValue> ReadCompareValues(const QString& path, RegOp& tables,
                                            const std::vector<GridRow>& rows,
                                            const std::function<void()>& step,
                                            const Report& report) {
    const std::vector<IniSection> sections = ReadIniSections(path);
    std::vector<CompareValue> out;
    tables.ResetRowSearch();
    for (const IniSection& section : sections) {
        step();
        const int state = SectionState(section.header);
        for (const auto& [key, value] : section.lines) {
            step();
            std::int32_t row = -1;
            QString text = value;
            if (state == 1) {
                if (key.toLower() == "sensorbusconnection") continue;
                row = tables.FindRow(kRowInfo, DisplayKey(key));
                text = DisplayValue(key, value);
            } else if (state == 2 || state == 5) {
                row = tables.FindRow(state == 2 ? kRowHolding : kRowInput, key);
                // Row numbers count from 1, and the upper limit is tested before the index is
                // used. Type and unit are taken from the row found, so that the value is formatted
                // like the one it is set beside.
                if (row >= 1 && size_t(row) <= rows.size()) {
                    const GridRow& r = rows[size_t(row) - 1];
                    try {
                        text = FormatValue(value, r[kColDatatype].text, r[kColUnit].text);
                    } catch (const RunTimeError& e) {
                        report("FormatValue", e);
                        // The row is still reported, with an empty value, because the push below
                        // is not skipped.
                        text.clear();
                    }
                }
            } else if (state == 8) {
                row = tables.FindRow(kRowAtc, key);
            }
            if (row < 1 || size_t(row) > rows.size()) continue;
            out.push_back({row, text});
        }
    }
    return out;
}

void CreateCfgFile(const QString& backupPath, const QString& cfgFolder, const QString& name,
                   const std::function<void()>& step) {
    // The name is a file name in the configuration folder, never a path out of it.
    if (name.contains('/') || name.contains('\\') || name == "." || name == "..")
        Fail(52, texts::kBadFileName + name + texts::kNoSlashes);
    const std::filesystem::path file =
        std::filesystem::path(cfgFolder.toStdString()) / (name + ".cfg").toStdString();
    // The backup's lines go out byte for byte: the configuration program reads them as they
    // were uploaded.
    const QByteArray bytes = ReadWhole(backupPath);
    std::string text;
    // Ends each line with CR LF, whatever the backup used; the loop removes a CR of its own from
    // the line first, so none is doubled.
    auto line = [&](std::string_view l) {
        text.append(l);
        text.append("\r\n");
    };
    // The text is collected in memory and written in one go, at the end or just before the error
    // for a device type line without an equals sign.
    auto save = [&] {
        if (const hv::FileSaveResult r = hv::SaveFileReplacing(file, text); !r)
            Fail(kErrFileAccess, texts::kTheFile + QString::fromStdString(file.string()) +
                                     texts::kCannotWrite +
                                     QString::fromLocal8Bit(std::strerror(r.error)));
    };
    // Lowers only A to Z, so that bytes beyond ASCII stay as they are. A line shorter than n is
    // compared at its full length and simply does not match.
    auto lower = [](std::string_view l, std::size_t n) {
        std::string out(l.substr(0, n));
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    };
    int state = 0;
    std::string deviceType;
    std::size_t pos = 0;
    // Ends at the input register or ATC section, since their states are 5 and 8: only the INFO and
    // HREG parts reach the file. The header that ends the loop is not written, as neither writing
    // branch takes its state.
    while (pos < std::size_t(bytes.size()) && state < 5) {
        const std::string_view all(bytes.constData(), std::size_t(bytes.size()));
        std::size_t end = all.find('\n', pos);
        // A last line without a line feed ends at the end of the data; `pos` then passes the size
        // and the loop stops.
        if (end == std::string_view::npos) end = all.size();
        std::string_view l = all.substr(pos, end - pos);
        pos = end + 1;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        step();
        if (l.empty()) continue;
        if (lower(l, 6) == "[info]") {
            state = 1;
        } else if (lower(l, 6) == "[hreg]") {
            state = 2;
            line("");
            line("[OPTION]");
            // Depends on the device type line having been read already, in the INFO section. For
            // "klt" the options contain AO2=0 and an additional DeviceModel=0; any other type, or
            // none, gets AO2=1.
            const bool kelt = deviceType == "klt";
            for (const char* option : {"Display=1", "AO1=1", kelt ? "AO2=0" : "AO2=1",
                                       "Temperature=1", "StrappingTable=1", "EchoFixer=1"})
                line(option);
            if (kelt) line("DeviceModel=0");
            line("");
            line("[NEW]");
            line("");
            line("[UPLOADED]");
            continue;  // the header itself is not written
        } else if (lower(l, 6) == "[ireg]") {
            state = 5;
        } else if (lower(l, 5) == "[atc]") {
            state = 8;
        }
        if (state == 1) {
            if (lower(l, 10) == "devicetype") {
                const std::size_t eq = l.find('=');
                if (eq == std::string_view::npos) {
                    save();  // what was made so far stays, as with a file written line by line
                    Fail(5, texts::kDeviceTypeLine +
                                QString::fromLatin1(l.data(), qsizetype(l.size())) +
                                texts::kNoEquals);
                }
                const std::string_view rest = l.substr(eq + 1);
                // Takes what stands between the first and a possible second equals sign:
                // "DeviceType=KLT" gives "klt". The line itself goes out unchanged.
                deviceType = lower(rest.substr(0, rest.find('=')), std::string_view::npos);
                line(l);
            } else if (lower(l, 9) == "devicetag") {
                // The device's own tag is replaced by the name chosen for the file, so that the
                // two agree. It is converted from UTF-8 to the ANSI code page, whereas the other
                // lines are copied as raw bytes.
                line("DeviceTag=" + hv::Utf8ToAnsi(name.toStdString()));
            } else {
                line(l);
            }
        } else if (state == 2) {
            line(l);
        }
    }
    save();
}

}  // namespace savedscope
