// The check of a file before an upload writes anything of it: every line a value the
// register's description allows, a backup whole and of the device's family. What is refused
// goes to the client as one text per line, which it words for the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linkhub/ini_reader.h"

namespace hv::linkhub {

enum class Refusal {
    Syntax,      // no "name=value" line
    Empty,       // no value for a register that needs one
    NotNumber,   // not a number of the register's type
    Range,       // a number outside the description's minimum to maximum (or the type's)
    Choice,      // none of the enumeration's values
    TooLong,     // more characters than the register holds
    Character,   // a character the register cannot hold
    NotDate,     // no date
    Incomplete,  // a backup without its end mark: cut short
    Family,      // a backup of another device family
};

struct RefusedLine {
    int line = 0;  // from 1; 0 for the file as a whole
    std::u16string identifier;
    Refusal why = Refusal::Syntax;
    std::u16string value, first, second;  // the value, then what the reason names
};

// What an upload does with one register's line.
enum class LineUse { Write, Skip, Unknown };

// One line of the file that the upload takes, where it stands and what it holds.
struct UploadLine {
    int line = 0;
    std::u16string identifier, value;
    LineUse use = LineUse::Write;
};

struct UploadCheck {
    std::vector<UploadLine> lines;     // in the order to write, one per register
    std::vector<RefusedLine> refused;  // any of them: nothing is written
};

enum class UploadSource {
    Backup,  // its [HREG], which must end in its end mark
    Config,  // [UPLOADED] with [NEW] over it
    New,     // [NEW] alone (the device's own changes)
};

// The section and key that close a complete backup; an older or cut file lacks them.
inline constexpr std::u16string_view kBackupEndSection = u"[END]";
inline constexpr std::u16string_view kBackupEndKey = u"Complete";

// The file read and checked against the loaded description; deviceType is the family that
// a backup must be of. Fails only when the file cannot be read.
HRESULT CheckUploadFile(const std::string& path, UploadSource source,
                        std::u16string_view deviceType, const DeviceIniReader& description,
                        UploadCheck* check);
// The same of a file's text as it was read (the ANSI code page).
void CheckUploadText(std::string_view text, UploadSource source, std::u16string_view deviceType,
                     const DeviceIniReader& description, UploadCheck* check);

// The check of one value against the register's entry; nothing when the description allows
// it. Empty dates and registers left out of uploads are the caller's to skip.
std::optional<RefusedLine> CheckRegisterValue(const DeviceIniReader& description,
                                              std::u16string_view identifier,
                                              std::u16string_view value);

// The form in which a refusal reaches the client among the failed identifiers: the
// identifier, the line, the reason's name and its texts, separated by tabs.
std::u16string RefusalEntry(const RefusedLine& refused);

}  // namespace hv::linkhub
