#include "tools/savedscope/regop.h"

#include <cmath>

#include "platform/forms/vb.h"
#include "tools/savedscope/texts.h"

namespace savedscope {

void RegOp::ResetTables() {
    rows_.clear();
    byRow_.clear();
    entries_.clear();
    currentKind_ = currentSubkind_ = 0;
    currentSection_.clear();
    searchPos_ = 0;
}

void RegOp::AddRowInfo(std::int16_t kind, const QString& name, std::int32_t row) {
    byRow_.emplace(row, rows_.size());
    rows_.push_back({kind, name.toLower(), row});
}

void RegOp::GetRowInfo(std::int32_t row, QString& name, std::int16_t& kind) const {
    const auto it = byRow_.find(row);
    if (it == byRow_.end()) {
        name.clear();
        kind = -1;
        return;
    }
    name = rows_[it->second].name;
    kind = rows_[it->second].kind;
}

void RegOp::SetCurrentSection(std::int16_t kind, std::int16_t subkind, const QString& name) {
    currentKind_ = kind;
    currentSubkind_ = subkind;
    currentSection_ = name.toLower();
}

void RegOp::AddTableEntry(const QString& text, std::int32_t value) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->section == currentSection_ && it->kind == currentKind_ &&
            it->subkind == currentSubkind_ && it->text == text)
            return;
    entries_.push_back({currentKind_, currentSubkind_, currentSection_, value, text});
}

const TableEntry* RegOp::Find(std::int16_t kind, const QString& section, std::int32_t value) const {
    for (const TableEntry& e : entries_)
        if (e.kind == kind && e.value == value &&
            e.section.compare(section, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QString RegOp::GetBitText(std::int16_t kind, const QString& section, std::int32_t bit) const {
    const TableEntry* e = Find(kind, section, bit);
    return e ? e->text : QString::fromUtf8(texts::kNotDefined);
}

QString RegOp::GetEnumText(std::int16_t kind, const QString& section, std::int32_t value) const {
    const TableEntry* e = Find(kind, section, value);
    return e ? e->text : QString();
}

std::int32_t RegOp::FindRow(std::int16_t kind, const QString& name) {
    const QString lower = name.toLower();
    auto match = [&](size_t k) { return rows_[k].kind == kind && rows_[k].name == lower; };
    for (size_t k = searchPos_; k < rows_.size(); ++k)
        if (match(k)) {
            searchPos_ = k + 1;
            return rows_[k].row;
        }
    for (size_t k = 0; k < searchPos_ && k < rows_.size(); ++k)
        if (match(k)) {
            searchPos_ = k + 1;
            return rows_[k].row;
        }
    return -1;
}

std::int32_t CellNumber(const QString& text) {
    const std::string part = text.section('/', 0, 0).trimmed().toStdString();
    const auto number = hv::forms::CDbl(part);
    if (!number) return 0;
    const auto n = hv::forms::CLng(*number);
    return n ? *n : 0;
}

bool BuildPopup(const RegOp& tables, const QString& dataType, const QString& cellText,
                std::int16_t kind, const QString& registerId, const QString& registerName,
                PopupText& out) {
    const QString type = dataType.toLower();
    const bool bits = type == "bitfield" || type == "sbt";
    const bool enumeration = type == "enum" || type == "senum";
    if ((!bits && !enumeration) || cellText.isEmpty() || registerId.isEmpty()) return false;
    if (enumeration) {
        const auto number = hv::forms::CDbl(cellText.toStdString());
        if (!number) return false;
        const auto value = hv::forms::CLng(*number);
        if (!value) return false;
        const QString text = tables.GetEnumText(kind, registerId, *value);
        out.text = texts::kEnumHeading + registerName + ":\r\n" +
                   (text.isEmpty() ? QString::fromUtf8(texts::kNotDefined) : text);
        out.lines = 2;
        return true;
    }
    const std::uint32_t number = static_cast<std::uint32_t>(CellNumber(cellText));
    out.text = texts::kBitfieldHeading + registerName + ":\r\n";
    out.lines = 1;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(number & (std::uint32_t(1) << bit))) continue;
        out.text += texts::kBit + QString::number(bit) + ": " +
                    tables.GetBitText(kind, registerId, bit) + "\r\n";
        ++out.lines;
    }
    if (out.lines == 1) {
        out.text += texts::kNoBitSet;
        out.lines = 2;
    }
    return true;
}

}  // namespace savedscope
