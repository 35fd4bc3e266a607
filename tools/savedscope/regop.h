// modRegOp: the two lookup tables that reading a backup fills, the row table (which grid row
// shows which information key, register or ATC entry) and the sub-table entry table (the
// bit-field and enumeration texts of the device description), with their searches. Also the
// text of the pop-up that explains a bit-field or enumeration value. UI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace savedscope {

// Row kinds of the row table, and the register kinds of the sub-table entries.
inline constexpr std::int16_t kRowInfo = 1;
inline constexpr std::int16_t kRowHolding = 2;
inline constexpr std::int16_t kRowInput = 3;
inline constexpr std::int16_t kRowAtc = 4;
inline constexpr std::int16_t kSubBitField = 1;
inline constexpr std::int16_t kSubEnum = 2;

struct RowInfo {
    std::int16_t kind;
    QString name;  // lower case
    std::int32_t row;
};

struct TableEntry {
    std::int16_t kind, subkind;
    QString section;  // lower case
    std::int32_t value;
    QString text;
};

class RegOp {
public:
    void ResetTables();
    void AddRowInfo(std::int16_t kind, const QString& name, std::int32_t row);
    // Name and kind of the row's record; an empty name and kind -1 when there is none.
    void GetRowInfo(std::int32_t row, QString& name, std::int16_t& kind) const;
    void SetCurrentSection(std::int16_t kind, std::int16_t subkind, const QString& name);
    // Drops an entry whose section, kind, subkind and text repeat an earlier one.
    void AddTableEntry(const QString& text, std::int32_t value);
    // "(Not defined)" when no entry matches.
    QString GetBitText(std::int16_t kind, const QString& section, std::int32_t bit) const;
    // Empty when no entry matches.
    QString GetEnumText(std::int16_t kind, const QString& section, std::int32_t value) const;

    void ResetRowSearch() { searchPos_ = 0; }
    // The grid row of the next record of that kind and name after the last one found; -1
    // when there is none. The search goes on from the top when the rest has no match, so a
    // compare file in another order than the backup still finds its rows.
    std::int32_t FindRow(std::int16_t kind, const QString& name);

    const std::vector<RowInfo>& Rows() const { return rows_; }
    const std::vector<TableEntry>& Entries() const { return entries_; }

private:
    const TableEntry* Find(std::int16_t kind, const QString& section, std::int32_t value) const;

    std::vector<RowInfo> rows_;
    std::unordered_map<std::int32_t, size_t> byRow_;  // grid row -> first record
    std::vector<TableEntry> entries_;
    std::int16_t currentKind_ = 0, currentSubkind_ = 0;
    QString currentSection_;
    size_t searchPos_ = 0;  // number (from 1) of the record found last; 0 before any
};

// The pop-up's text and its line count for a cell of a bit-field ("bitfield", "sbt") or
// enumeration ("enum", "senum") register; false when the cell has no pop-up.
struct PopupText {
    QString text;
    int lines = 0;
};
bool BuildPopup(const RegOp& tables, const QString& dataType, const QString& cellText,
                std::int16_t kind, const QString& registerId, const QString& registerName,
                PopupText& out);

// The cell's text up to the first "/", trimmed, as a number; 0 when it is not one.
std::int32_t CellNumber(const QString& text);

}  // namespace savedscope
