// What savedscope reads and writes, without widgets: a backup (.bak) and a device description
// read through profilestore's INI documents, the grid rows of a backup with their cell
// styles, the compare values of a second backup, the value formatting, and the export of a
// backup as a device configuration file (.cfg). Failures are RunTimeErrors whose description
// says what was wrong with which file.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "tools/common/registry.h"
#include "tools/savedscope/regop.h"

namespace savedscope {

using hv::tools::RunTimeError;

inline constexpr int kColumns = 9;
enum Column {
    kColRegNo,
    kColIdentifier,
    kColValue,
    kColUnit,
    kColDefault,
    kColMin,
    kColMax,
    kColDatatype,
    kColCompare
};

// Cell style bits.
inline constexpr int kStyleBold = 1;
inline constexpr int kStyleInactiveTitle = 2;
inline constexpr int kStyleTooltip = 4;
inline constexpr int kStyleButtonFace = 8;
inline constexpr int kStyleOrange = 16;
inline constexpr int kStylePeach = 32;
inline constexpr int kStyleRight = 64;
// The styles in use.
inline constexpr int kStyleSection = kStyleBold | kStyleInactiveTitle;
inline constexpr int kStyleGroup = kStyleBold | kStyleButtonFace;
inline constexpr int kStyleNotDescribed = kStyleOrange | kStyleRight;
inline constexpr int kStyleTableType = kStyleInactiveTitle;
inline constexpr int kStyleDefaultDiffers = kStyleBold | kStyleTooltip;
inline constexpr int kStyleCompareDiffers = kStyleBold | kStylePeach;

// A backup or description file is read whole; larger files are refused.
inline constexpr std::int64_t kMaxFileBytes = 16 * 1024 * 1024;
// Error numbers: the file cannot be read, its content is not what it must be.
inline constexpr std::int32_t kErrFileAccess = 75;
inline constexpr std::int32_t kErrFileNotFound = 53;
inline constexpr std::int32_t kErrBadFile = 321;  // "Invalid file format"
inline constexpr std::int32_t kErrSubscript = 9;

struct Cell {
    QString text;
    int style = 0;
};
using GridRow = std::array<Cell, kColumns>;

// One section of an INI file: its header as written and its name=value lines in order.
struct IniSection {
    QString header;
    std::vector<std::pair<QString, QString>> lines;
};
std::vector<IniSection> ReadIniSections(const QString& path);

// Section state of a backup's header: 1 info, 2 holding, 5 input, 8 ATC, 9 its end mark, 0
// none of them.
int SectionState(const QString& header);

// The register entries and sub-tables of one device description file.
class DeviceDescription {
public:
    // False (and nothing described) when there is no such file.
    bool Load(const QString& path, RegOp& tables);
    // The entry's comma list, or an empty text when the register is not described.
    QString Entry(std::int16_t kind, const QString& identifier) const;

private:
    std::map<QString, QString> holding_, input_;  // lower-cased identifier -> entry
};

// The display text of a value by its data type and unit; empty for an empty value. Throws
// for a bit-field value that is not a 32-bit number.
QString FormatValue(const QString& value, const QString& dataType, const QString& unit);

// Which information keys and values the grid shows under another name.
QString DisplayKey(const QString& key);
QString DisplayValue(const QString& key, const QString& value);

// A reported but not fatal failure during a read: the procedure and the error.
using Report = std::function<void(const char* procedure, const RunTimeError& e)>;

struct BackupGrid {
    std::vector<GridRow> rows;  // data rows; grid row n is rows[n - 1]
    RegOp tables;
};
// Reads the backup into rows, with the registers described from the description file of
// its type and version in iniFolder. step runs once per line read.
BackupGrid ReadBackupGrid(const QString& path, const QString& iniFolder,
                          const std::function<void()>& step, const Report& report);

// The compare file's values for the rows of the grid it matches: grid row -> column 8.
struct CompareValue {
    std::int32_t row;
    QString text;
};
std::vector<CompareValue> ReadCompareValues(const QString& path, RegOp& tables,
                                            const std::vector<GridRow>& rows,
                                            const std::function<void()>& step,
                                            const Report& report);

// The configuration file cfgFolder/<name>.cfg made from the backup: its [INFO] with the new
// device tag, the options of its device family, empty [NEW] and its holding registers as
// [UPLOADED]. Replaces an existing file only once the new one is written whole.
void CreateCfgFile(const QString& backupPath, const QString& cfgFolder, const QString& name,
                   const std::function<void()>& step);

}  // namespace savedscope
