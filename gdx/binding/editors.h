// The register tables' editors of one row: dlg_BitFieldEdit lists every bit of the value with
// its name and marks the set bits; dlg_EnumFieldEdit offers the named values. Opened from the
// holding table on a writable device, OK puts the new value into the row and marks it
// modified; otherwise they only show the value. UI thread only.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(hidden)

namespace gdx::binding {

class Frm_Holding;

// What an editor reads of its table: the grid (current row, column 1 the tag, column 2 the
// value text), the number base, and for the holding table the table itself.
struct RegisterTable {
    QTableWidget* grid = nullptr;
    QRadioButton* hex = nullptr;
    QRadioButton* dec = nullptr;
    Frm_Holding* holding = nullptr;  // null for the input table
};

// The value text of a row: decimal, or " (Hex)  0x" and hexadecimal digits.
std::string ValueText(std::int32_t value, bool hex);
// Reads a row's value text back; false when it holds no value.
bool ParseValueText(const std::string& text, bool hex, std::int32_t& value);

// What both editors keep of the row they opened on, and share: the Help button, the window's
// place kept between openings, a title shown whole.
class RowEditor : public QDialog {
    Q_OBJECT
public:
    QPushButton* Cmd_Help;

protected:
    RowEditor(const RegisterTable& table, QWidget* parent, const char* helpScreen);
    // Opened from the input table, or the device is write-protected.
    bool ReadOnly() const;
    // The title "<form's text> - <tag>", wide enough to be read whole.
    void SetTitle(const QString& title);
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

    RegisterTable m_table;
    bool m_placed = false;
    bool m_source = false;
    std::int32_t m_value = 0;
    int m_row = -1;
};

class dlg_BitFieldEdit : public RowEditor {
    Q_OBJECT
public:
    explicit dlg_BitFieldEdit(const RegisterTable& table, QWidget* parent = nullptr);
    void s_SetSource(bool b_Source, const std::string& c_Datatype);
    // The value of the selected lines (line 31 is the sign bit).
    std::int32_t SelectedValue() const;

    QListWidget* lst_BitField;
    QPushButton* Cmd_Ok;
    QPushButton* Cmd_Cancel;

private:
    void Clicked();
    void Ok();
};

class dlg_EnumFieldEdit : public RowEditor {
    Q_OBJECT
public:
    explicit dlg_EnumFieldEdit(const RegisterTable& table, QWidget* parent = nullptr);
    void s_SetSource(bool b_Source, const std::string& c_Datatype);

    QLabel* lbl_Enum;
    QComboBox* cmb_Enum;
    QPushButton* Cmd_Ok;
    QPushButton* Cmd_Cancel;

private:
    void Clicked();
    void Ok();
};

}  // namespace gdx::binding

#pragma GCC visibility pop
