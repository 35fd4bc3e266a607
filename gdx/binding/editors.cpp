/*
 * Lets the user edit the current row of a register table as a set of bits or as one entry of an
 * enumeration. s_SetSource remembers the row and its value and fills the list from the active
 * device's description, so it has to run before the user can choose. Clicked colours the list by
 * comparing the choice with the remembered value, and Ok writes the new value back into the same
 * row. ValueText and ParseValueText define the cell text in both directions, decimal or
 * hexadecimal.
 */
#include "gdx/binding/editors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <limits>

#include "controls/widgetpack/controlkit.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/holding.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"

namespace gdx::binding {

namespace {

const QColor kYellow(255, 255, 0);

void ReportHere(const std::exception& e, const std::string& description, const QObject* form,
                const std::string& procedure) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    std::string text = description.empty() ? e.what() : description;
    gs_ReportError(g ? g->Number() : kErrUnknown, text, S(form->objectName()), procedure, false);
}

// Fetches the device again on every call and stores it in the global that ReadOnly reads, so
// s_SetSource calls this before asking ReadOnly.
cls_VIDevice& ActiveDevice() {
    o_ActiveDevice() = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    if (!o_ActiveDevice()) throw GdxError(91, "Object variable or With block variable not set");
    return *o_ActiveDevice();
}

void SetBack(QWidget* w, const QColor& c) {
    hv::widgetpack::PaintLook(w, c, w->palette().color(QPalette::Text), w->font().bold());
}

// The row and value that an editor opens on.
void ReadRow(const RegisterTable& t, int& row, std::string& tag, std::int32_t& value) {
    // row is set before the checks, so a table without a current row leaves -1 in it, which both
    // Ok methods test before writing.
    row = t.grid->currentRow();
    if (row < 0 || !t.grid->item(row, 1) || !t.grid->item(row, 2))
        throw GdxError(9, "Subscript out of range");
    tag = S(t.grid->item(row, 1)->text());
    if (!ParseValueText(S(t.grid->item(row, 2)->text()), t.hex && t.hex->isChecked(), value))
        throw GdxError(13, "Type mismatch");
}

// The new value into the holding table's row, in the base it shows.
void WriteRow(const RegisterTable& t, int row, std::int32_t value) {
    const bool dec = !t.dec || t.dec->isChecked();
    t.grid->item(row, 2)->setText(Q(ValueText(value, !dec)));
    const std::string text = ValueText(value, !dec);
    // The grid counts rows from 0, s_SetModified gets them from 1. In hexadecimal it gets the bare
    // digits: the 10 characters of the prefix are cut, so 255 goes out as FF.
    t.holding->s_SetModified(row + 1, dec ? text : text.substr(10));
}

QHBoxLayout* Buttons(QPushButton* ok, QPushButton* cancel, QPushButton* help) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

// The frame's icon and buttons beside a window's title.
constexpr int kTitleFrame = 140;

}  // namespace

std::string ValueText(std::int32_t value, bool hex) {
    if (!hex) return std::to_string(value);
    char buf[16];
    // The unsigned cast gives negative values their 32-bit pattern, so -1 becomes FFFFFFFF. The
    // prefix added below is exactly 10 characters long, which ParseValueText and WriteRow count
    // on.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::uint32_t(value), 16);
    std::string digits(buf, r.ptr);
    for (char& ch : digits) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return " (Hex)  0x" + digits;
}

// Reverses ValueText. The whole trimmed number must parse, and value stays untouched on failure.
bool ParseValueText(const std::string& text, bool hex, std::int32_t& value) {
    if (hex) {
        if (text.size() <= 10) return false;
        const std::string digits = hv::forms::Trim(text.substr(10, 20));
        std::uint32_t u = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), u, 16);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
        // Digits with the top bit set come back negative, FFFFFFFF as -1; more than 32 bits has
        // already failed in from_chars.
        value = std::int32_t(u);
        return true;
    }
    const std::string t = hv::forms::Trim(text);
    long long v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() ||
        v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    value = std::int32_t(v);
    return true;
}

dlg_BitFieldEdit::dlg_BitFieldEdit(const RegisterTable& table, QWidget* parent)
    : RowEditor(table, parent, "ScreenID_dlg_BitFieldEdit") {
    setObjectName("dlg_BitFieldEdit");
    setWindowTitle(AppQ("APPID_DLGBITFIELD"));
    lst_BitField = new QListWidget(this);
    lst_BitField->setObjectName("lst_BitField");
    lst_BitField->setSelectionMode(QAbstractItemView::MultiSelection);
    Cmd_Ok = new QPushButton(AppQ("APPID_CMDOK"), this);
    Cmd_Cancel = new QPushButton(AppQ("APPID_CMDCANCEL"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lst_BitField);
    layout->addLayout(Buttons(Cmd_Ok, Cmd_Cancel, Cmd_Help));
    // The least size of its design (5000 twips square).
    setMinimumSize(333, 333);
    connect(lst_BitField, &QListWidget::itemClicked, this, &dlg_BitFieldEdit::Clicked);
    connect(Cmd_Ok, &QPushButton::clicked, this, &dlg_BitFieldEdit::Ok);
    connect(Cmd_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

RowEditor::RowEditor(const RegisterTable& table, QWidget* parent, const char* helpScreen)
    : QDialog(parent), m_table(table) {
    Cmd_Help = new QPushButton(AppQ("APPID_COMMON_HELP"), this);
    Cmd_Help->setObjectName("Cmd_Help");
    // The lambda keeps only the pointer, so helpScreen must outlive the dialog; both editors pass
    // string literals. The catch is needed because an exception must not leave a slot called by
    // Qt.
    connect(Cmd_Help, &QPushButton::clicked, this, [this, helpScreen] {
        try {
            gs_GetHelp(helpScreen);
        } catch (const std::exception& e) {
            ReportHere(e, AppText("APPID_HELP_LOAD_ERRMSG"), this, "Cmd_Help_Click");
        }
    });
}

void RowEditor::SetTitle(const QString& title) {
    setWindowTitle(title);
    const int whole = QFontMetrics(QApplication::font()).horizontalAdvance(title) + kTitleFrame;
    // The minimum width only grows: a title 150 pixels wide asks for 290 and leaves the bit
    // editor's 333, one of 260 raises it to 400.
    setMinimumWidth(std::max(minimumWidth(), whole));
}

void RowEditor::showEvent(QShowEvent* e) {
    if (!m_placed) {
        m_placed = true;
        fl_LoadWindowState(this);
    }
    QDialog::showEvent(e);
}

// accept and reject both end here, so the window state is saved whichever of them closes the
// dialog.
void RowEditor::done(int result) {
    fl_SaveWindowState(this);
    QDialog::done(result);
}

bool RowEditor::ReadOnly() const {
    return !m_source || !o_ActiveDevice() || o_ActiveDevice()->DeviceReadOnly;
}

void dlg_BitFieldEdit::s_SetSource(bool b_Source, const std::string& c_Datatype) {
    m_source = b_Source;
    try {
        cls_VIDevice& d = ActiveDevice();
        SetBack(lst_BitField,
                ReadOnly() ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
        const int bits = hv::forms::LCase(c_Datatype) == "sbt" ? 16 : 32;
        std::string tag;
        ReadRow(m_table, m_row, tag, m_value);
        Cmd_Ok->setVisible(b_Source);
        Cmd_Cancel->setText(AppQ(b_Source ? "APPID_CMDCANCEL" : "APPID_CMDCLOSE"));
        SetTitle(AppQ("APPID_DLGBITFIELD") + " - " + Q(tag));
        std::vector<std::string> names, values;
        const std::int32_t r = d.fl_GetBitFieldEntries(b_Source ? 0 : 1, tag, names, values);
        if (r != 0) throw GdxError(r, "");
        // List row b stands for bit b, which SelectedValue and Clicked depend on, so a bit that
        // the description lacks still gets its Undefined line. A value of 5 selects rows 0 and 2.
        for (int b = 0; b < bits; ++b) {
            // The description may list its bits in any order.
            std::string line = std::to_string(b) + ", Undefined";
            for (size_t k = 0; k < names.size() && k < values.size(); ++k)
                if (hv::forms::IsNumeric(values[k]) && hv::forms::Val(values[k]) == b) {
                    line = std::to_string(b) + ", " + DeviceText(names[k], kCsrEntries);
                    break;
                }
            auto* item = new QListWidgetItem(Q(line), lst_BitField);
            item->setSelected((std::uint32_t(m_value) >> b) & 1u);
        }
    } catch (const std::exception& e) {
        ReportHere(e, AppText("APPID_DLGBITFIELD_BITFIELDVIEWFAILURE_ERRMSG"), this, "s_SetSource");
    }
}

std::int32_t dlg_BitFieldEdit::SelectedValue() const {
    // Reverses the selection made in s_SetSource: rows 0 and 3 give 9. Unsigned arithmetic keeps
    // bit 31 well defined, and the limit of 32 keeps the shift in range.
    std::uint32_t v = 0;
    for (int i = 0; i < lst_BitField->count() && i < 32; ++i)
        if (lst_BitField->item(i)->isSelected()) v |= 1u << i;
    return std::int32_t(v);
}

void dlg_BitFieldEdit::Clicked() {
    if (ReadOnly()) {
        SetBack(lst_BitField, palette().color(QPalette::Button));
        // The click has already toggled the row by now, so the selection is rebuilt from the value
        // the editor opened on.
        for (int i = 0; i < lst_BitField->count(); ++i)
            lst_BitField->item(i)->setSelected((std::uint32_t(m_value) >> i) & 1u);
        return;
    }
    // Compares with the opening value, so taking a change back also takes the yellow away.
    SetBack(lst_BitField, SelectedValue() == m_value ? palette().color(QPalette::Base) : kYellow);
}

void dlg_BitFieldEdit::Ok() {
    try {
        // If WriteRow throws, accept is skipped and the dialog stays open with the selection as it
        // was.
        if (m_source && m_table.holding && m_row >= 0) WriteRow(m_table, m_row, SelectedValue());
        accept();
    } catch (const std::exception& e) {
        ReportHere(e, AppText("APPID_DLGBITFIELDEDIT_UPDATEVAL_FRMHOLD_ERRMSG"), this,
                   "Cmd_Ok_Click");
    }
}

dlg_EnumFieldEdit::dlg_EnumFieldEdit(const RegisterTable& table, QWidget* parent)
    : RowEditor(table, parent, "ScreenID_dlg_EnumFieldEdit") {
    setObjectName("dlg_EnumFieldEdit");
    setWindowTitle(AppQ("APPID_DLGENUMFIELDEDIT"));
    lbl_Enum = new QLabel("ENUM Register", this);
    cmb_Enum = new QComboBox(this);
    cmb_Enum->setObjectName("cmb_Enum");
    Cmd_Ok = new QPushButton(AppQ("APPID_CMDOK"), this);
    Cmd_Cancel = new QPushButton(AppQ("APPID_CMDCANCEL"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_Enum);
    layout->addWidget(cmb_Enum);
    layout->addLayout(Buttons(Cmd_Ok, Cmd_Cancel, Cmd_Help));
    // activated is sent for the user's choices only, so filling the box in s_SetSource does not
    // run Clicked.
    connect(cmb_Enum, &QComboBox::activated, this, &dlg_EnumFieldEdit::Clicked);
    connect(Cmd_Ok, &QPushButton::clicked, this, &dlg_EnumFieldEdit::Ok);
    connect(Cmd_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void dlg_EnumFieldEdit::s_SetSource(bool b_Source, const std::string&) {
    m_source = b_Source;
    try {
        cls_VIDevice& d = ActiveDevice();
        std::string tag;
        ReadRow(m_table, m_row, tag, m_value);
        Cmd_Ok->setVisible(b_Source);
        Cmd_Cancel->setText(AppQ(b_Source ? "APPID_CMDCANCEL" : "APPID_CMDCLOSE"));
        SetTitle(AppQ("APPID_DLGENUMFIELDEDIT") + " - " + Q(tag));
        cmb_Enum->setEnabled(!ReadOnly());
        SetBack(cmb_Enum,
                ReadOnly() ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
        lbl_Enum->setText(Q(DeviceText(tag, kCsrRegister)));
        std::vector<std::string> names, values;
        const std::int32_t r = d.fl_GetEnumEntries(b_Source ? 0 : 1, tag, names, values);
        if (r != 0) throw GdxError(r, "");
        cmb_Enum->setCurrentIndex(-1);
        for (size_t k = 0; k < names.size() && k < values.size(); ++k) {
            if (values[k].empty()) continue;
            const int v = int(hv::forms::Val(values[k]));
            cmb_Enum->addItem(Q(DeviceText(names[k], kCsrEntries)), v);
            // The number travels as item data, which Clicked and Ok read back. Where two entries
            // share the value, the later one ends up selected.
            if (v == m_value) cmb_Enum->setCurrentIndex(cmb_Enum->count() - 1);
        }
        // Qt selects the first item added to an empty box by itself. With a value of 7 and entries
        // 1 and 2 that would show 1, so a selection that does not match is cleared.
        if (cmb_Enum->currentIndex() >= 0 && m_value != cmb_Enum->currentData().toInt())
            cmb_Enum->setCurrentIndex(-1);
    } catch (const std::exception& e) {
        ReportHere(e, "", this, "s_SetSource");
    }
}

void dlg_EnumFieldEdit::Clicked() {
    if (ReadOnly()) return;
    SetBack(cmb_Enum,
            cmb_Enum->currentData().toInt() == m_value ? palette().color(QPalette::Base) : kYellow);
}

void dlg_EnumFieldEdit::Ok() {
    try {
        // The box has no selection when, for instance, the value matched no entry and the user
        // chose none. The empty item data would convert to 0, so this stops a 0 from being
        // written.
        if (cmb_Enum->currentIndex() < 0) throw GdxError(94, "Invalid use of Null");
        if (m_source && m_table.holding && m_row >= 0)
            WriteRow(m_table, m_row, cmb_Enum->currentData().toInt());
        accept();
    } catch (const std::exception& e) {
        ReportHere(e, "", this, "Cmd_Ok_Click");
    }
}

}  // namespace gdx::binding
