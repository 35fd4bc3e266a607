// Frm_Holding: the service window that lists the active device's holding registers of one
// name prefix or an address range, shows their live values through the read group "HOLDR" and
// writes the values the user changed in place. UI thread only.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"

// Hidden like the device model it holds.
#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::binding {

// The read groups of the tables: name and its transaction, group and cancel id.
inline constexpr const char* kHoldingGroup = "HOLDR";
inline constexpr std::int32_t kHoldingGroupId = 80;
inline constexpr const char* kInputGroup = "INPUT";
inline constexpr std::int32_t kInputGroupId = 70;

class Frm_Holding : public QWidget {
    Q_OBJECT
public:
    // Closes the table and its child window, asking first about unstored changes; false
    // when it stays open.
    bool CloseWindow();
    explicit Frm_Holding(QWidget* parent = nullptr) : Frm_Holding(parent, false) {}
    ~Frm_Holding() override;

    // The row takes a new value text (from an editor): marked modified, validated and kept.
    void s_SetModified(std::int32_t l_Row, const std::string& ca_Val);
    // Marks the rows whose value differs from the device's and paints them.
    void s_CheckDataModified();
    // Gives or takes the tab stops of the window's controls; the grid stays first in the
    // order and the edit box keeps its stop, so that Tab steps through the grid's cells.
    void s_SetTabStop(bool b_TabStop);
    // Whether a row (1..n) holds a change not yet stored.
    bool RowModified(int row) const;

    // The editor of a bit-field or enumeration row (0-based), set up on it; null for other rows.
    std::unique_ptr<QDialog> EditorFor(int row);

    void Cmd_Read_Click();
    void Cmd_Store_Click();

    // The unstored-changes question on closing; true for Yes. Replaceable for tests.
    std::function<bool()> AskUnstoredChanges;

    // Fm_Holding (Fm_Input in the input twin): the view and its start inputs.
    QGroupBox* Fm_Holding;
    QRadioButton* Opt_Name;
    QRadioButton* Opt_Num;
    // The register groups by a readable name; each item's data is the group's prefix.
    QComboBox* Ctx_RegStartPrefix;
    QLineEdit* Txt_RegStart;
    QLabel* Lbl_StartReg;
    QLabel* Lbl_NumVal;
    QLineEdit* Txt_RegCount;
    // Steps the count by one within 1..1000, beside it.
    QWidget* Upd_NumVal;
    QGroupBox* Fm_ShowVal;
    QRadioButton* Opt_Dec;
    QRadioButton* Opt_Hex;
    QTableWidget* ctx_MSFlexHolding;
    QLineEdit* Txt_EditHReg;
    QPushButton* Cmd_Read;
    QPushButton* Cmd_Store;
    QPushButton* Cmd_Close;
    QPushButton* Cmd_Help;

protected:
    // The input-register twin: read only, its own group, no store.
    Frm_Holding(QWidget* parent, bool input);
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCallback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                    const hv::Variant& items, const hv::Variant& qualities);
    void NameView();
    void NumberView();
    // 0 accepted and kept, -1 refused, else an error number.
    std::int32_t fl_ValidateAndStoreValue(int index, std::string text, bool showMessage);
    std::string CellText(int index) const;
    void RedrawValues();
    // The values column as wide as its widest value.
    void FitValues();
    void OpenEdit(const QString& text);
    // Ends the edit: the typed value is validated and, when accepted, written into its cell.
    // False while a refused or failed value keeps the box open.
    bool CommitEdit(bool showMessage);
    void MoveAfterCommit();
    // Shift+Tab, Up and Down out of the edit box: the move once the value is accepted.
    void MoveFromEdit(int key);
    void DestroyGroup();
    void ViewMessage();

    const char* GroupName() const { return m_input ? kInputGroup : kHoldingGroup; }
    std::int32_t GroupId() const { return m_input ? kInputGroupId : kHoldingGroupId; }

    bool m_input = false;
    std::shared_ptr<cls_VIDevice> m_device;
    std::vector<std::string> m_names, m_addresses, m_units, m_types;
    int m_count = 0;
    // By slot 0..n-1: the value shown and the device's last good value.
    std::vector<hv::Variant> m_current, m_baseline;
    std::vector<bool> m_hasValue;  // the slot has shown a device value
    std::vector<bool> m_modified;  // by row 1..n
    bool m_groupCreated = false;
    bool m_dataReady = false;
    bool m_committing = false;  // CommitEdit is running
    bool m_readOnly = false;
    int m_editRow = 0;
    QMetaObject::Connection m_callback, m_lock;
    std::vector<QMetaObject::Connection> m_closers;
    int m_exitServiceMode = -1;
};

// Frm_InputReg: the input registers of the active device, shown through the read group
// "INPUT"; bit-field and enumeration rows open their editors for viewing only.
class Frm_InputReg : public Frm_Holding {
    Q_OBJECT
public:
    explicit Frm_InputReg(QWidget* parent = nullptr) : Frm_Holding(parent, true) {}
};

}  // namespace gdx::binding

#pragma GCC visibility pop
