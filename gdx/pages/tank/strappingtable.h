// grd_ctlStrapTable: the strapping table of a tank (up to TableLengthMax points, each a level
// and the volume at that level) as a grid that a page embeds. It keeps one record per cell in
// device units, shows the values in the user's display units, checks the table (numbers, no
// decreasing levels or volumes, no half-filled rows, a minimum number of rows) and shows its
// state through the grid's colours and a status icon. It never talks to the device: the page
// loads cells with s_SetValue (or gs_SetGridValue), collects them with s_GetValue and writes
// them itself. Row 0 of the level column is the table length. No procedure reports a failure.
// UI thread only.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"

#pragma GCC visibility push(hidden)

namespace gdx::pages {

struct StrapCell {
    bool b_CFail = false;
    bool b_ReadOnly = false;
    bool b_DataModified = false;
    bool b_WaitingForData = false;
    bool b_InvalidEntry = false;
    bool b_Empty = true;
    double d_DeviceValue = 0;
    double d_Value = 0;
    // The text of an invalid entry, shown as typed until the cell is entered again.
    QString c_Typed;
};

// OLE colours of the grid's looks (0x800000nn: system colour nn).
inline constexpr std::uint32_t kOleGreyText = 0x80000011;
inline constexpr std::uint32_t kOleButtonFace = 0x8000000F;
inline constexpr std::uint32_t kOleWindowText = 0x80000008;
inline constexpr std::uint32_t kOleWindow = 0x80000005;
inline constexpr std::uint32_t kOleRed = 255;
inline constexpr std::uint32_t kOleYellow = 0xFFFF;
inline constexpr std::uint32_t kOleBlack = 0;

class grd_ctlStrapTable : public QWidget {
    Q_OBJECT
    // Read by the close question of the page that holds the table.
    Q_PROPERTY(bool DataModified READ DataModified)
    static constexpr int kStatusIcon = 20;

public:
    explicit grd_ctlStrapTable(QWidget* parent = nullptr);

    // ---- the host's interface; ValueType 0 levels, 1 volumes; l_Index the grid row ----
    void s_SetValue(std::int32_t ValueType, std::int32_t l_Index, double d_DeviceValue,
                    bool b_CFail, bool b_ReadOnly, bool b_WaitingForData);
    void s_GetValue(std::int32_t ValueType, std::int32_t l_Index, double& d_OutputValue,
                    bool& b_DataModified, bool& b_InvalidEntry) const;
    void s_UpdateGrid();
    void s_ValidateGrid();
    void s_ChangeOutputUnits();
    // A value the device refused to store: the cell shows the device's value again and its
    // row is marked (row 0 of the level column: the row count goes back to the device's).
    void s_RefuseValue(std::int32_t ValueType, std::int32_t l_Index);
    bool WaitingForData() const { return b_TableWaiting; }
    void setWaitingForData(bool b_In);
    bool InvalidEntry() const {
        return b_TableInvalidEntry || b_InvalidOrder || b_EmptyFields || b_TooFewRows;
    }
    bool DataModified() const { return b_TableModified; }
    bool ReadOnly() const { return b_TableReadOnly; }
    void setReadOnly(bool b_In);
    std::string DeviceTagLevel() const { return m_columns[0].tag; }
    void setDeviceTagLevel(const std::string& c_In) { BindColumn(0, c_In); }
    std::string DeviceTagVolume() const { return m_columns[1].tag; }
    void setDeviceTagVolume(const std::string& c_In) { BindColumn(1, c_In); }
    std::int32_t TableLengthMax() const { return l_MaxLength; }
    void setTableLengthMax(std::int32_t l_Length);
    std::int32_t TableLengthMin() const { return l_MinLength; }
    void setTableLengthMin(std::int32_t l_Length) { l_MinLength = l_Length; }

    // ---- what the user sees, for the page and for tests ----
    std::int32_t RowCount() const { return l_RowCount; }
    const StrapCell& Cell(int col, int row) const { return ta_Cells[std::size_t(row)][col]; }
    // The text shown in a data cell (row 1..RowCount).
    QString CellText(int col, int row) const;
    QString HeaderText(int col) const;
    std::uint32_t BackColor() const { return m_backColor; }
    std::uint32_t ForeColor() const { return m_foreColor; }
    bool FontBold() const { return m_bold; }
    // The status icon (1 error, 2 warning; 0 hidden) and the text a click on it shows.
    int StatusPicture() const { return img_Status->isHidden() ? 0 : m_statusPicture; }
    const std::string& StatusText() const { return c_StatusText; }
    int Decimals(int col) const { return la_Decimals[std::size_t(col)]; }

    // The value shown for a device value of a column, and its text.
    double fd_DeviceToOutput(double d_Value, int col) const;
    QString fc_FormatValue(double d_Value, int col) const;

    // ---- editing (grid row r, column c; row 0 is the header) ----
    void SetCurrentCell(int row, int col);
    int CurrentRow() const;
    int CurrentCol() const;
    bool Editing() const { return b_Editing; }
    void s_StartEdit(const QString& first);
    void s_EndEdit(bool cancel);
    void grd_Table_DblClick();
    void grd_Table_EnterCell();
    void img_Status_Click();
    void mnu_AddRow_Click();
    void mnu_DeleteRow_Click();
    void mnu_Cut_Click();
    void mnu_Copy_Click();
    void mnu_Paste_Click();
    void mnu_Clear_Click();
    void mnu_Undo_Click();
    // Opens the context menu at a point of the grid (right mouse button).
    void ShowPopupMenu(const QPoint& at);

    QTableWidget* grd_Table;
    QLineEdit* txt_Edit;
    QLabel* img_Status;
    QMenu* mnu_PopupMenu;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint().expandedTo(QWidget::sizeHint()); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Column {
        std::string tag;
        std::int32_t unitType = 0;
        std::int32_t deviceUnit = -999;
        std::int32_t outputUnit = 0;
        QString unitCaption;
    };
    void BindColumn(int col, const std::string& tag);
    void s_FormatGrid();
    QString fc_SetCellFromText(const QString& text);
    void s_AddRowAtEnd();
    void s_DeleteRowAtEnd();
    void DeleteRow(int r);
    void s_CopyVal(int col, int from, int to);
    void ClearCell(StrapCell& c);
    void Move(bool forward);
    bool GridKey(QKeyEvent* e);
    bool EditorKey(QKeyEvent* e);
    void SetTextAt(int row, int col, const QString& text);

    std::vector<std::array<StrapCell, 2>> ta_Cells;
    std::int32_t l_MaxLength = 2, l_MinLength = 0, l_RowCount = 0, l_DeviceRowCount = 0;
    std::array<Column, 2> m_columns;
    std::array<std::int32_t, 2> la_Decimals{3, 3};
    bool b_TableReadOnly = false, b_TableCFail = false, b_TableWaiting = false,
         b_TableModified = false, b_TableInvalidEntry = false, b_InvalidOrder = false,
         b_EmptyFields = false, b_TooFewRows = false;
    std::string c_StatusText;
    int m_statusPicture = 0;
    std::uint32_t m_backColor = kOleWindow, m_foreColor = kOleWindowText;
    bool m_bold = false;
    bool b_Editing = false, b_MenuLoaded = false, m_updating = false;
    int l_EditRow = 0, l_EditCol = 0;
};

// The page's transfers between a register record and a grid cell. A failure is logged
// silently and thrown on.
void gs_SetGridValue(grd_ctlStrapTable& grid, const binding::MultiControlTag& record,
                     std::int32_t col, std::int32_t row);
void gs_GetGridValue(grd_ctlStrapTable& grid, binding::MultiControlTag& record, std::int32_t col,
                     std::int32_t row);

// After a store of the table's records (the length, then the levels and the volumes of rows 1
// to N): each value the device refused goes back to the device's value with its row marked,
// the table stops waiting, and one message says which rows. False when nothing was refused.
bool gfb_ShowRefusedGridValues(grd_ctlStrapTable& grid, const binding::MultiControlTag& length,
                               std::span<const binding::MultiControlTag> levels,
                               std::span<const binding::MultiControlTag> volumes);

}  // namespace gdx::pages

#pragma GCC visibility pop
