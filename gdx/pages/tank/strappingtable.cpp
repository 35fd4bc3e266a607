/*
 * Shows and edits a table of level and volume pairs, and moves its values between the device
 * records and the screen. The cells in ta_Cells are the truth and hold device units; the table
 * widget only shows text converted to the output units. Row 0 of the level column holds the row
 * count and the points start at row 1, so the count has to be loaded before the points, whose
 * emptiness is judged by it. An edit runs from a key or double click through s_StartEdit and
 * s_EndEdit to fc_SetCellFromText, which updates the cell and has s_FormatGrid recount the table's
 * state. s_ValidateGrid tidies the rows, gs_GetGridValue hands the values back, and
 * gfb_ShowRefusedGridValues restores those the device did not take.
 */
#include "gdx/pages/tank/strappingtable.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

#include "controls/widgetpack/common.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/olecolor.h"

namespace gdx::pages {

namespace {

constexpr int kUnitLength = 0;
constexpr int kUnitVolume = 3;

// Differences below 0.0001 count as rounding from unit conversion: 5.00005 against 5 is unchanged,
// 5.001 is changed. A difference that is NaN or infinite counts as a change.
bool fb_IsValueChanged(double a, double b) {
    const double d = a - b;
    return !std::isfinite(d) || std::fabs(d) >= 0.0001;
}

// Digits after the decimal point for a unit code, 3 for a code not listed. They affect the shown
// text only; the cell keeps the number unrounded.
int DecimalsOf(int col, std::int32_t unit) {
    if (col == 0) {
        if (unit == 0) return 0;
        if (unit == 5 || unit == 7) return 1;
        return 3;
    }
    if (unit == 22) return 2;
    if (unit == 23 || unit == 24 || unit == 25 || unit == 27) return 0;
    return 3;
}

// Light enough for the table's red failure text to stay readable on it.
const QColor kRefusedRow(255, 214, 214);

QColor OleColor(std::uint32_t ole) {
    return hv::forms::OleToQColor(ole);
}

}  // namespace

// Builds the table, the one floating editor shared by its cells, the status icon and the menu. The
// widget filters the events of its children, so the keyboard and mouse rules are all in
// eventFilter.
grd_ctlStrapTable::grd_ctlStrapTable(QWidget* parent) : QWidget(parent) {
    setObjectName("grd_ctlStrapTable");
    grd_Table = new QTableWidget(0, 2, this);
    grd_Table->setObjectName("grd_Table");
    // The table's own editing is off because txt_Edit does the editing; with both active, typed
    // text could bypass ta_Cells.
    grd_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    grd_Table->setTabKeyNavigation(false);
    grd_Table->setHorizontalHeaderLabels({"Level", "Volume"});
    grd_Table->verticalHeader()->hide();
    for (int c = 0; c < 2; ++c) grd_Table->setColumnWidth(c, 100);
    grd_Table->installEventFilter(this);
    // Mouse events go to the viewport, keys and focus to the table itself, so both need the
    // filter.
    grd_Table->viewport()->installEventFilter(this);
    txt_Edit = new QLineEdit(this);
    txt_Edit->setObjectName("txt_Edit");
    txt_Edit->hide();
    txt_Edit->installEventFilter(this);
    img_Status = new QLabel(this);
    img_Status->setObjectName("img_Status");
    img_Status->hide();
    img_Status->installEventFilter(this);
    mnu_PopupMenu = new QMenu(this);
    mnu_PopupMenu->setObjectName("mnu_PopupMenu");
    // The entries start without text; ShowPopupMenu finds them by these object names and fills in
    // the captions, so the names must match its list.
    const auto item = [this](const char* name, void (grd_ctlStrapTable::*handler)()) {
        QAction* a = mnu_PopupMenu->addAction(QString());
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    item("mnu_AddRow", &grd_ctlStrapTable::mnu_AddRow_Click);
    item("mnu_DeleteRow", &grd_ctlStrapTable::mnu_DeleteRow_Click);
    mnu_PopupMenu->addSeparator();
    item("mnu_Cut", &grd_ctlStrapTable::mnu_Cut_Click);
    item("mnu_Copy", &grd_ctlStrapTable::mnu_Copy_Click);
    item("mnu_Paste", &grd_ctlStrapTable::mnu_Paste_Click);
    mnu_PopupMenu->addSeparator();
    item("mnu_Clear", &grd_ctlStrapTable::mnu_Clear_Click);
    mnu_PopupMenu->addSeparator();
    item("mnu_Undo", &grd_ctlStrapTable::mnu_Undo_Click);
    connect(grd_Table, &QTableWidget::cellDoubleClicked, this, [this] { grd_Table_DblClick(); });
    connect(grd_Table, &QTableWidget::currentCellChanged, this, [this] {
        // Redrawing can move the current cell, and without the guard that would count as the user
        // entering a row and append another one.
        if (!m_updating) grd_Table_EnterCell();
    });
    // Gives ta_Cells its rows at once, so that cell [0][0] exists before the real length is known.
    setTableLengthMax(2);
}

// ---- cells ----

void grd_ctlStrapTable::setTableLengthMax(std::int32_t l_Length) {
    l_MaxLength = std::max<std::int32_t>(0, l_Length);
    ta_Cells.assign(std::size_t(l_MaxLength) + 1, {});
}

// Loads one value from the device and drops the edit in that cell. Nothing is drawn; call
// s_UpdateGrid when the values are in.
void grd_ctlStrapTable::s_SetValue(std::int32_t ValueType, std::int32_t l_Index,
                                   double d_DeviceValue, bool b_CFail, bool b_ReadOnly,
                                   bool b_WaitingForData) {
    if (ValueType < 0 || ValueType > 1 || l_Index < 0 || l_Index > l_MaxLength) return;
    StrapCell& c = ta_Cells[std::size_t(l_Index)][ValueType];
    c.d_DeviceValue = c.d_Value = d_DeviceValue;
    c.b_CFail = b_CFail;
    c.b_ReadOnly = b_ReadOnly;
    c.b_WaitingForData = b_WaitingForData;
    c.b_DataModified = c.b_InvalidEntry = false;
    // Relies on the row count already loaded: with 10 device rows, point 11 is empty whatever
    // value it brings.
    c.b_Empty = l_Index > l_DeviceRowCount;
    if (ValueType == 0 && l_Index == 0) {
        // A length register beyond the table's rows shows the rows the table has.
        const double n = std::isfinite(d_DeviceValue) ? std::round(d_DeviceValue) : 0;
        l_DeviceRowCount = l_RowCount = std::int32_t(std::clamp(n, 0.0, double(l_MaxLength)));
        c.b_Empty = false;
    }
}

// Reads a cell in device units. An index out of range leaves the three outputs as the caller set
// them, so they need initial values.
void grd_ctlStrapTable::s_GetValue(std::int32_t ValueType, std::int32_t l_Index,
                                   double& d_OutputValue, bool& b_DataModified,
                                   bool& b_InvalidEntry) const {
    if (ValueType < 0 || ValueType > 1 || l_Index < 0 || l_Index > l_MaxLength) return;
    const StrapCell& c = ta_Cells[std::size_t(l_Index)][ValueType];
    d_OutputValue = c.d_Value;
    b_DataModified = c.b_DataModified;
    b_InvalidEntry = c.b_InvalidEntry;
}

// Puts the device's value back after a failed store and marks the cell as failed. For the row
// count this also brings back the number of rows the device has.
void grd_ctlStrapTable::s_RefuseValue(std::int32_t ValueType, std::int32_t l_Index) {
    if (ValueType < 0 || ValueType > 1 || l_Index < 0 || l_Index > l_MaxLength) return;
    StrapCell& c = ta_Cells[std::size_t(l_Index)][ValueType];
    c.d_Value = c.d_DeviceValue;
    c.b_CFail = true;
    c.b_WaitingForData = c.b_DataModified = c.b_InvalidEntry = false;
    if (ValueType == 0 && l_Index == 0) {
        l_RowCount = l_DeviceRowCount;
        c.b_Empty = false;
    } else {
        c.b_Empty = l_Index > l_DeviceRowCount;
    }
}

// Empties a cell but keeps d_DeviceValue, against which later changes are judged, and the waiting
// flag.
void grd_ctlStrapTable::ClearCell(StrapCell& c) {
    c.b_CFail = c.b_DataModified = c.b_InvalidEntry = c.b_ReadOnly = false;
    c.b_Empty = true;
    c.d_Value = 0;
}

// ---- units and looks ----

void grd_ctlStrapTable::BindColumn(int col, const std::string& tagIn) {
    // Trimmed into a copy first, since s_ChangeOutputUnits passes the column's own tag by
    // reference.
    const QString trimmed = QString::fromStdString(tagIn).trimmed();
    Column& c = m_columns[std::size_t(col)];
    c.tag = trimmed.toStdString();
    c.unitType = col == 0 ? kUnitLength : kUnitVolume;
    if (const auto& d = o_ActiveDevice()) c.deviceUnit = d->ft_GetDefaultValues(c.tag, 0).unit;
    if (const auto& s = Ctx().o_AppSettings) c.outputUnit = s->fl_GetUnits(c.unitType);
    c.unitCaption = AppQ(fc_GetUnitCaptionID(c.outputUnit));
    la_Decimals[std::size_t(col)] = DecimalsOf(col, c.outputUnit);
    grd_Table->setHorizontalHeaderItem(
        col, new QTableWidgetItem(AppQ(col == 0 ? "APPID_COMMON_LEVEL" : "APPID_COMMON_VOLUME") +
                                  " [" + c.unitCaption + "]"));
}

QString grd_ctlStrapTable::HeaderText(int col) const {
    const QTableWidgetItem* h = grd_Table->horizontalHeaderItem(col);
    return h ? h->text() : QString();
}

// Only the conversion and the texts change. The cells stay in device units, so switching units
// back and forth adds no rounding to them.
void grd_ctlStrapTable::s_ChangeOutputUnits() {
    for (int c = 0; c < 2; ++c) BindColumn(c, m_columns[std::size_t(c)].tag);
    s_UpdateGrid();
}

double grd_ctlStrapTable::fd_DeviceToOutput(double d_Value, int col) const {
    const Column& c = m_columns[std::size_t(col)];
    const double f =
        hv::widgetpack::gfd_GetConversionFactor(c.unitType, c.deviceUnit, c.outputUnit);
    // -999 is shown where no conversion between the two units exists.
    return std::isfinite(f) ? d_Value * f : -999;
}

QString grd_ctlStrapTable::fc_FormatValue(double d_Value, int col) const {
    if (!std::isfinite(d_Value)) return QString();
    return QLocale().toString(d_Value, 'f', std::max(0, la_Decimals[std::size_t(col)]));
}

// Rows count from 1 here and from 0 in the widget. Row 0, meaning no current row, finds no item
// and gives an empty text.
QString grd_ctlStrapTable::CellText(int col, int row) const {
    const QTableWidgetItem* i = grd_Table->item(row - 1, col);
    return i ? i->text() : QString();
}

// Writes the widget only, never ta_Cells, and creates a missing item on first use. s_UpdateGrid
// depends on that when it sets the background right after.
void grd_ctlStrapTable::SetTextAt(int row, int col, const QString& text) {
    if (row < 1 || row > grd_Table->rowCount()) return;
    QTableWidgetItem* i = grd_Table->item(row - 1, col);
    if (!i) {
        i = new QTableWidgetItem;
        i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grd_Table->setItem(row - 1, col, i);
    }
    i->setText(text);
}

// Redraws the rows in use from ta_Cells. Text that could not be read as a number is shown as
// typed, so the user can correct it.
void grd_ctlStrapTable::s_UpdateGrid() {
    m_updating = true;
    grd_Table->setUpdatesEnabled(false);
    grd_Table->setRowCount(l_RowCount);
    for (int col = 0; col < 2; ++col)
        for (int r = 1; r <= l_RowCount; ++r) {
            const StrapCell& c = ta_Cells[std::size_t(r)][col];
            SetTextAt(r, col,
                      c.b_InvalidEntry ? c.c_Typed
                      : c.b_Empty      ? QString()
                                       : fc_FormatValue(fd_DeviceToOutput(c.d_Value, col), col));
            // A row with a value the device refused stands out from the rest of the table.
            const auto& row = ta_Cells[std::size_t(r)];
            grd_Table->item(r - 1, col)
                ->setBackground(row[0].b_CFail || row[1].b_CFail ? QBrush(kRefusedRow) : QBrush());
        }
    s_FormatGrid();
    grd_Table->setUpdatesEnabled(true);
    // Set to false, not to its earlier value, so a caller that needs the guard after a redraw must
    // set it again.
    m_updating = false;
}

// Recounts the table's flags from the cells, then derives the status icon, colours and font. It
// does not touch the cell texts, so it can run after a single edit.
void grd_ctlStrapTable::s_FormatGrid() {
    // b_TableReadOnly is left out of the reset: what setReadOnly gave must survive the recount,
    // and a read-only cell can only raise it.
    b_TableCFail = b_TableWaiting = b_TableModified = b_TableInvalidEntry = b_InvalidOrder = false;
    img_Status->hide();
    const auto blank = [this](int r, int col) { return ta_Cells[std::size_t(r)][col].b_Empty; };
    for (int col = 0; col < 2; ++col)
        for (int r = 0; r <= l_RowCount; ++r) {
            const StrapCell& c = ta_Cells[std::size_t(r)][col];
            b_TableCFail |= c.b_CFail;
            b_TableModified |= c.b_DataModified;
            b_TableInvalidEntry |= c.b_InvalidEntry;
            b_TableReadOnly |= c.b_ReadOnly;
            b_TableWaiting |= c.b_WaitingForData;
            // Emptying a cell sets no modified flag of its own, so a blank within the device's
            // rows is counted as a change here.
            if (r >= 1 && r <= l_DeviceRowCount && c.b_Empty) b_TableModified = true;
        }
    // Only s_ValidateGrid raises this warning; here it is withdrawn once no row has just one of
    // its two values filled. The user is thus not warned in the middle of filling a row.
    if (b_EmptyFields) {
        bool half = false;
        for (int r = 1; r <= l_RowCount; ++r) half |= blank(r, 0) != blank(r, 1);
        b_EmptyFields = half;
    }
    if (b_TooFewRows && l_RowCount >= l_MinLength) b_TooFewRows = false;
    // An unreadable entry leaves the cell's previous number in d_Value, so comparing the order
    // would judge a value that is not on screen.
    if (!b_TableInvalidEntry) {
        double lastLevel = -99999999, lastVolume = -99999999;
        for (int r = 1; r <= l_RowCount; ++r) {
            if (blank(r, 0) || blank(r, 1)) continue;
            const double level = ta_Cells[std::size_t(r)][0].d_Value;
            const double volume = ta_Cells[std::size_t(r)][1].d_Value;
            // Equal neighbours pass. Levels 0, 100, 50 fail at the third row, and a row with a
            // blank is skipped without breaking the comparison.
            if (level < lastLevel || volume < lastVolume) {
                b_InvalidOrder = true;
                break;
            }
            lastLevel = level;
            lastVolume = volume;
        }
    }
    // A later call replaces the picture and text of an earlier one, so the order of the calls
    // below is the priority, with the device failure last and strongest.
    const auto status = [this](int picture, const std::string& text) {
        m_statusPicture = picture;
        c_StatusText = text;
        AttributesOf(img_Status).picture = QString::number(picture);
        img_Status->setToolTip(QString::fromStdString(text));
        // The standard picture of the box a click shows, not a lone letter.
        img_Status->setPixmap(style()
                                  ->standardIcon(picture == 1 ? QStyle::SP_MessageBoxCritical
                                                              : QStyle::SP_MessageBoxWarning)
                                  .pixmap(kStatusIcon, kStatusIcon));
        img_Status->show();
    };
    // While data is awaited no icon is shown, since it was hidden above, and the background keeps
    // its last colour.
    if (b_TableWaiting) {
        m_foreColor = kOleGreyText;
        m_bold = false;
    } else {
        if (b_TableReadOnly) {
            m_backColor = kOleButtonFace;
            m_foreColor = kOleWindowText;
            m_bold = false;
        }
        if (b_TooFewRows) status(2, AppText("APPID_STRAPTABLE_MINTWOROWS"));
        if (b_EmptyFields) status(2, AppText("APPID_STRAPTABLE_EMPTYFIELDS"));
        if (b_InvalidOrder) status(2, AppText("APPID_STRAPTABLE_INVALIDVALUEORDER"));
        if (b_TableInvalidEntry) status(2, AppText("APPID_STRAPTABLE_INVALIDENTRY"));
        if (b_TableCFail) {
            m_foreColor = kOleRed;
            m_bold = true;
            const auto& s = Ctx().o_AppSettings;
            status(1, s ? s->MsgCfail() : std::string());
        }
        if (!b_TableReadOnly && b_TableModified) {
            m_backColor = kOleYellow;
            // A failed table that is also modified keeps the red text on the yellow background.
            if (!b_TableCFail) m_foreColor = kOleBlack;
            m_bold = true;
        }
        if (!b_TableReadOnly && !b_TableModified && !b_TableCFail) {
            m_backColor = kOleWindow;
            m_foreColor = kOleWindowText;
            m_bold = false;
        }
    }
    QPalette p = grd_Table->palette();
    p.setColor(QPalette::Base, OleColor(m_backColor));
    p.setColor(QPalette::Text, OleColor(m_foreColor));
    grd_Table->setPalette(p);
    QFont f = grd_Table->font();
    f.setBold(m_bold);
    grd_Table->setFont(f);
}

// The flag is kept in the row count cell. s_FormatGrid combines it with those of the other cells,
// so the table still waits while one of them does.
void grd_ctlStrapTable::setWaitingForData(bool b_In) {
    ta_Cells[0][0].b_WaitingForData = b_In;
    s_FormatGrid();
}

void grd_ctlStrapTable::setReadOnly(bool b_In) {
    b_TableReadOnly = b_In;
    s_FormatGrid();
}

// ---- checks and rows ----

void grd_ctlStrapTable::s_ValidateGrid() {
    const std::int32_t start = l_RowCount;
    for (int r = 1; r <= start; ++r)
        if (r <= l_RowCount && ta_Cells[std::size_t(r)][0].b_Empty &&
            ta_Cells[std::size_t(r)][1].b_Empty) {
            DeleteRow(r);
            --r;  // the row moved up is examined next
        }
    b_TooFewRows = l_RowCount < l_MinLength;
    b_EmptyFields = false;
    for (int r = 1; r <= l_RowCount; ++r)
        b_EmptyFields |= ta_Cells[std::size_t(r)][0].b_Empty || ta_Cells[std::size_t(r)][1].b_Empty;
    s_UpdateGrid();
}

// Makes one more row visible and records the new count in the row count cell, so that it is stored
// like any value. A full table is left as it is.
void grd_ctlStrapTable::s_AddRowAtEnd() {
    if (l_RowCount >= l_MaxLength) return;
    ++l_RowCount;
    ta_Cells[0][0].d_Value = l_RowCount;
    // Compared with the device's count, so adding an eleventh row to 10 and deleting it again
    // leaves the count unmodified.
    ta_Cells[0][0].b_DataModified = l_RowCount != l_DeviceRowCount;
    s_UpdateGrid();
}

// Lowers the count only. DeleteRow must empty the last row's cells beforehand, or their values
// would reappear when a row is added.
void grd_ctlStrapTable::s_DeleteRowAtEnd() {
    if (l_RowCount <= 0) return;
    --l_RowCount;
    ta_Cells[0][0].d_Value = l_RowCount;
    ta_Cells[0][0].b_DataModified = l_RowCount != l_DeviceRowCount;
    s_UpdateGrid();
}

// Copies value and flags to another row, while the target keeps the device value of its own
// position. If row 2 holds 20 in the device and receives 30 from row 3, it becomes modified.
void grd_ctlStrapTable::s_CopyVal(int col, int from, int to) {
    StrapCell& t = ta_Cells[std::size_t(to)][col];
    const double own = t.d_DeviceValue;
    t = ta_Cells[std::size_t(from)][col];
    t.d_DeviceValue = own;
    StrapCell& f = ta_Cells[std::size_t(from)][col];
    f.b_DataModified = fb_IsValueChanged(f.d_DeviceValue, f.d_Value);
    t.b_DataModified = fb_IsValueChanged(t.d_DeviceValue, t.d_Value);
}

void grd_ctlStrapTable::DeleteRow(int r) {
    if (r <= 0 || r > l_MaxLength) return;
    // Only the rows in use move up: the points beyond them keep what the device holds, or a
    // store would rewrite every unused point one place up.
    const int last = std::max(r, std::min(l_RowCount, l_MaxLength));
    for (int i = r; i < last; ++i) {
        s_CopyVal(0, i + 1, i);
        s_CopyVal(1, i + 1, i);
    }
    // The row given up is unused again and holds the device's value, unchanged.
    for (int col = 0; col < 2; ++col) {
        StrapCell& c = ta_Cells[std::size_t(last)][col];
        ClearCell(c);
        // Has to follow ClearCell, which sets the value to 0.
        c.d_Value = c.d_DeviceValue;
    }
    s_DeleteRowAtEnd();
    s_UpdateGrid();
}

// Takes a text in output units into the cell at l_EditRow and l_EditCol, which the caller sets
// first, and returns the text to show. Callers write it with SetTextAt. A position outside the
// table returns the text unchanged.
QString grd_ctlStrapTable::fc_SetCellFromText(const QString& text) {
    if (l_EditRow < 1 || l_EditRow > l_MaxLength || l_EditCol < 0 || l_EditCol > 1) return text;
    StrapCell& c = ta_Cells[std::size_t(l_EditRow)][l_EditCol];
    QString shown;
    if (text.isEmpty()) {
        // An empty text marks the cell blank and leaves its number; s_FormatGrid decides whether
        // that is a change.
        c.b_Empty = true;
        c.b_InvalidEntry = false;
    } else {
        bool ok = false;
        const double v = QLocale().toDouble(text.trimmed(), &ok);
        const Column& col = m_columns[std::size_t(l_EditCol)];
        const double f =
            hv::widgetpack::gfd_GetConversionFactor(col.unitType, col.outputUnit, col.deviceUnit);
        if (ok && std::isfinite(v) && std::isfinite(f)) {
            shown = fc_FormatValue(v, l_EditCol);
            // The conversion runs from output to device unit, the reverse of fd_DeviceToOutput.
            // With a factor of 1000, an entry of 1.5 is stored as 1500.
            c.d_Value = v * f;
            c.b_DataModified = fb_IsValueChanged(c.d_Value, c.d_DeviceValue);
            c.b_InvalidEntry = c.b_Empty = false;
        } else {
            // The earlier number and modified flag stay, but gs_GetGridValue does not report an
            // invalid cell as modified.
            c.b_InvalidEntry = true;
            c.c_Typed = shown = text;
        }
    }
    s_FormatGrid();
    return shown;
}

// ---- editing ----

int grd_ctlStrapTable::CurrentRow() const {
    return grd_Table->currentRow() + 1;
}
int grd_ctlStrapTable::CurrentCol() const {
    return std::max(0, grd_Table->currentColumn());
}

void grd_ctlStrapTable::SetCurrentCell(int row, int col) {
    if (row >= 1 && row <= grd_Table->rowCount()) grd_Table->setCurrentCell(row - 1, col);
}

// Steps in reading order: volume leads to the level of the next row, and backwards the same way.
// At either end of the table it stays where it is.
void grd_ctlStrapTable::Move(bool forward) {
    const int r = CurrentRow(), c = CurrentCol();
    if (forward) {
        if (c == 1) {
            if (r < grd_Table->rowCount()) SetCurrentCell(r + 1, 0);
        } else {
            SetCurrentCell(r, 1);
        }
    } else if (c == 1) {
        SetCurrentCell(r, 0);
    } else if (r > 1) {
        SetCurrentCell(r - 1, 1);
    }
}

// Opens the editor over the current cell. An empty argument edits the present text with all of it
// selected, the word DELETE starts blank, and other text replaces the content as if just typed.
void grd_ctlStrapTable::s_StartEdit(const QString& first) {
    if (CurrentRow() < 1 || b_TableReadOnly || b_TableCFail || b_TableWaiting) return;
    l_EditRow = CurrentRow();
    l_EditCol = CurrentCol();
    const QRect cell = grd_Table->visualRect(grd_Table->model()->index(l_EditRow - 1, l_EditCol));
    // The cell's rectangle is relative to the viewport, but the editor is a child of this widget,
    // so the corner has to be mapped.
    txt_Edit->setGeometry(QRect(grd_Table->viewport()->mapTo(this, cell.topLeft()), cell.size()));
    if (first.isEmpty()) {
        txt_Edit->setText(CellText(l_EditCol, l_EditRow));
        txt_Edit->selectAll();
    } else if (first.compare("DELETE", Qt::CaseInsensitive) == 0) {
        txt_Edit->clear();
    } else {
        txt_Edit->setText(first);
        txt_Edit->setCursorPosition(int(first.size()));
    }
    b_Editing = true;
    txt_Edit->show();
    txt_Edit->raise();
    txt_Edit->setFocus();
}

// Closes the editor and, unless cancelled, stores its text. Calling it with no edit open does
// nothing.
void grd_ctlStrapTable::s_EndEdit(bool cancel) {
    if (!b_Editing) return;
    // Cleared before hiding, because the hidden editor loses focus and eventFilter then calls this
    // method again. With the flag still set, that nested call would store the text the user
    // cancelled with Escape.
    b_Editing = false;
    txt_Edit->hide();
    if (!cancel) SetTextAt(l_EditRow, l_EditCol, fc_SetCellFromText(txt_Edit->text()));
    grd_Table->setFocus();
}

void grd_ctlStrapTable::grd_Table_DblClick() {
    // An open edit is stored first, since s_StartEdit overwrites the edit position and the
    // editor's text.
    s_EndEdit(false);
    s_StartEdit("");
}

// Entering the last row appends a blank one, so the user can go on typing downwards. In an empty
// table the current row and the count are both 0, which creates the first row.
void grd_ctlStrapTable::grd_Table_EnterCell() {
    if (CurrentRow() == l_RowCount && !b_TableCFail && !b_TableReadOnly) {
        const int r = CurrentRow(), c = CurrentCol();
        s_AddRowAtEnd();
        // The redraw in s_AddRowAtEnd cleared the guard, so it is set again while the cell is
        // restored.
        m_updating = true;
        SetCurrentCell(r, c);
        m_updating = false;
    }
}

// Handles a key pressed in the table while no edit is open. True means the key is used up and does
// not reach the widget's own handling.
bool grd_ctlStrapTable::GridKey(QKeyEvent* e) {
    if (b_Editing) return false;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    // Enter on the keypad carries the keypad modifier; left in, it would look like a modified
    // Enter and move backwards.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Move(mods == Qt::NoModifier);
            return true;
        case Qt::Key_Tab:
            Move(true);
            return true;
        case Qt::Key_Backtab:
            Move(false);
            return true;
        case Qt::Key_F2:
            s_StartEdit("");
            return true;
        case Qt::Key_Minus:
            s_StartEdit("-");
            return true;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            // The keypad's separator key may send a comma or a period depending on the layout.
            // Either one starts the edit with the locale's decimal separator, while a comma from
            // the main keys is passed on.
            if (e->key() == Qt::Key_Comma && !keypad) return false;
            s_StartEdit(QString(QLocale().decimalPoint()));
            return true;
        case Qt::Key_Delete:
            s_StartEdit("DELETE");
            return true;
        case Qt::Key_V:
            if (!ctrl) return false;
            mnu_Paste_Click();
            return true;
        case Qt::Key_C:
            if (!ctrl) return false;
            mnu_Copy_Click();
            return true;
        case Qt::Key_X:
            if (!ctrl) return false;
            mnu_Cut_Click();
            return true;
        default:
            if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9 && !ctrl) {
                s_StartEdit(QString(QChar('0' + (e->key() - Qt::Key_0))));
                return true;
            }
            return false;
    }
}

// Keys while the editor is open. The table's current cell stays on the edited one, so Enter can
// store and then let Move step on from there.
bool grd_ctlStrapTable::EditorKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int r = l_EditRow;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            s_EndEdit(false);
            Move(mods == Qt::NoModifier);
            return true;
        case Qt::Key_Up:
            // The text is stored before the current cell changes. Moving down onto the last row
            // also appends a new one through grd_Table_EnterCell.
            s_EndEdit(false);
            if (r > 1) SetCurrentCell(r - 1, l_EditCol);
            return true;
        case Qt::Key_Down:
            s_EndEdit(false);
            if (r < grd_Table->rowCount()) SetCurrentCell(r + 1, l_EditCol);
            return true;
        case Qt::Key_Escape:
            s_EndEdit(true);
            return true;
        default:
            return false;
    }
}

// Does not open on a failed or read-only table or during an edit. The captions are fetched once,
// at the first opening.
void grd_ctlStrapTable::ShowPopupMenu(const QPoint& at) {
    if (b_TableCFail || b_Editing || b_TableReadOnly) return;
    if (!b_MenuLoaded) {
        static const std::pair<const char*, const char*> captions[] = {
            {"mnu_AddRow", "APPID_COMMON_ADDROW"}, {"mnu_DeleteRow", "APPID_COMMON_DELETEROW"},
            {"mnu_Cut", "APPID_COMMON_CUT"},       {"mnu_Copy", "APPID_COMMON_COPY"},
            {"mnu_Paste", "APPID_COMMON_PASTE"},   {"mnu_Clear", "APPID_COMMON_CLEARGRID"},
            {"mnu_Undo", "APPID_COMMON_UNDOEDIT"}};
        for (const auto& [name, key] : captions)
            if (QAction* a = mnu_PopupMenu->findChild<QAction*>(name)) a->setText(AppQ(key));
        b_MenuLoaded = true;
    }
    mnu_PopupMenu->popup(at);
}

bool grd_ctlStrapTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grd_Table && event->type() == QEvent::KeyPress)
        return GridKey(static_cast<QKeyEvent*>(event));
    // Gives an empty table its first row as soon as it gets the focus; without a row there would
    // be no cell to type in.
    if (watched == grd_Table && event->type() == QEvent::FocusIn && l_RowCount == 0)
        grd_Table_EnterCell();
    if (watched == txt_Edit && event->type() == QEvent::KeyPress)
        return EditorKey(static_cast<QKeyEvent*>(event));
    // Leaving the editor by a click elsewhere stores the text; only Escape discards it.
    if (watched == txt_Edit && event->type() == QEvent::FocusOut) s_EndEdit(false);
    if (watched == grd_Table->viewport() && event->type() == QEvent::MouseButtonRelease &&
        !b_Editing) {
        auto* m = static_cast<QMouseEvent*>(event);
        const QModelIndex i = grd_Table->indexAt(m->position().toPoint());
        // The cell under the pointer becomes current before the menu opens, so a right click acts
        // on the row it points at.
        if (i.isValid()) grd_Table->setCurrentCell(i.row(), i.column());
        if (m->button() == Qt::RightButton)
            ShowPopupMenu(grd_Table->viewport()->mapToGlobal(m->position().toPoint()));
    }
    if (watched == img_Status && event->type() == QEvent::MouseButtonRelease) img_Status_Click();
    return QWidget::eventFilter(watched, event);
}

void grd_ctlStrapTable::img_Status_Click() {
    gfl_ShellMsgBox(c_StatusText, b_TableCFail ? 16 : 48, AppText("APPID_PROGRAMTITLE"));
}

QSize grd_ctlStrapTable::minimumSizeHint() const {
    // Both columns whole beside the scroll bar and the status icon.
    const int columns = grd_Table->columnWidth(0) + grd_Table->columnWidth(1) +
                        grd_Table->verticalScrollBar()->sizeHint().width() +
                        2 * grd_Table->frameWidth();
    // The 4 is the gap between table and icon and must match the one in resizeEvent.
    return {columns + kStatusIcon + 4, 4 * grd_Table->verticalHeader()->defaultSectionSize()};
}

void grd_ctlStrapTable::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int icon = kStatusIcon;
    // The table keeps at least 50 pixels, and the icon is placed from the table's width, so in a
    // very narrow widget it moves out of view instead of covering cells.
    grd_Table->setGeometry(0, 0, std::max(50, width() - icon - 4), height());
    img_Status->setGeometry(grd_Table->width() + 4, 0, icon, icon);
}

// ---- the context menu ----

void grd_ctlStrapTable::mnu_AddRow_Click() {
    int r = CurrentRow();
    if (r >= l_MaxLength) return;
    if (r == 0) r = 1;
    // The rows in use move down by one, into the first unused point (the last one falls off a
    // full table); the unused points beyond are left as the device holds them.
    for (int i = std::min(l_RowCount + 1, l_MaxLength); i > r; --i) {
        s_CopyVal(0, i - 1, i);
        s_CopyVal(1, i - 1, i);
    }
    for (int col = 0; col < 2; ++col) ClearCell(ta_Cells[std::size_t(r)][col]);
    s_AddRowAtEnd();
    s_UpdateGrid();
}

void grd_ctlStrapTable::mnu_DeleteRow_Click() {
    DeleteRow(CurrentRow());
}

// Copies the text as shown, in output units and rounded. It also sets the edit position, which
// mnu_Cut_Click relies on.
void grd_ctlStrapTable::mnu_Copy_Click() {
    l_EditRow = CurrentRow();
    l_EditCol = CurrentCol();
    QApplication::clipboard()->setText(CellText(l_EditCol, l_EditRow));
}

void grd_ctlStrapTable::mnu_Cut_Click() {
    if (CurrentRow() < 1) return;
    mnu_Copy_Click();
    SetTextAt(l_EditRow, l_EditCol, fc_SetCellFromText(QString()));
}

// Fills cells from the current one on, with tabs between columns and CR LF between rows, as
// spreadsheets put them on the clipboard. Each field goes through fc_SetCellFromText like typed
// text, so an unreadable one is marked invalid.
void grd_ctlStrapTable::mnu_Paste_Click() {
    if (CurrentRow() < 1) return;
    l_EditRow = CurrentRow();
    l_EditCol = CurrentCol();
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty()) return;
    for (const QString& line : text.split("\r\n")) {
        // Appending already when the last row is reached keeps a blank row below the pasted ones,
        // up to the maximum length.
        if (l_EditRow >= l_RowCount) s_AddRowAtEnd();
        for (const QString& field : line.split('\t')) {
            // Fields past the volume column or the maximum length are dropped. Pasting two fields
            // onto a volume cell uses only the first.
            if (l_EditRow <= l_MaxLength && l_EditCol <= 1)
                SetTextAt(l_EditRow, l_EditCol, fc_SetCellFromText(field));
            ++l_EditCol;
        }
        ++l_EditRow;
        // Only the first line starts at the chosen column; the following ones start at the level.
        l_EditCol = 0;
    }
}

// Blanks the values but keeps the rows and what the device holds, so the change can be undone and
// s_FormatGrid reports the device's rows as modified.
void grd_ctlStrapTable::mnu_Clear_Click() {
    for (int r = 1; r <= l_RowCount; ++r)
        for (int col = 0; col < 2; ++col) {
            StrapCell& c = ta_Cells[std::size_t(r)][col];
            c.b_DataModified = c.b_InvalidEntry = false;
            c.b_Empty = true;
            c.d_Value = 0;
        }
    s_UpdateGrid();
}

void grd_ctlStrapTable::mnu_Undo_Click() {
    // The count is restored first because the emptiness of each row below is judged by it. Row 0
    // is part of the loop, so the count cell goes back as well.
    l_RowCount = l_DeviceRowCount;
    for (int r = 0; r <= l_MaxLength; ++r)
        for (int col = 0; col < 2; ++col) {
            StrapCell& c = ta_Cells[std::size_t(r)][col];
            c.b_DataModified = c.b_InvalidEntry = false;
            c.d_Value = c.d_DeviceValue;
            c.b_Empty = r > l_RowCount;
        }
    s_UpdateGrid();
}

// ---- the page's transfers ----

void gs_SetGridValue(grd_ctlStrapTable& grid, const binding::MultiControlTag& record,
                     std::int32_t col, std::int32_t row) {
    try {
        grid.s_SetValue(col, row, record.DeviceValue, record.CFail, record.ReadOnly, false);
    } catch (const std::exception& e) {
        gs_ReportException(e, "bas_GlobalProcedures", "gs_SetGridValue", true);
        throw;
    }
}

void gs_GetGridValue(grd_ctlStrapTable& grid, binding::MultiControlTag& record, std::int32_t col,
                     std::int32_t row) {
    try {
        // Starts from the record's own value, so a position outside the grid leaves it as it was
        // and unmodified.
        double v = record.OutputValue;
        bool modified = false, invalid = false;
        grid.s_GetValue(col, row, v, modified, invalid);
        record.OutputValue = v;
        record.Modified = modified && !invalid;
    } catch (const std::exception& e) {
        gs_ReportException(e, "bas_GlobalProcedures", "gs_GetGridValue", true);
        throw;
    }
}

// After a store, puts refused values back and tells the user which rows were affected. Returns
// false, with the grid untouched, if no record failed. Element k of both spans belongs to row k +
// 1.
bool gfb_ShowRefusedGridValues(grd_ctlStrapTable& grid, const binding::MultiControlTag& length,
                               std::span<const binding::MultiControlTag> levels,
                               std::span<const binding::MultiControlTag> volumes) {
    QStringList rows;
    std::string reason;
    const auto refused = [&](const binding::MultiControlTag& r, int col, int row) {
        if (!r.CFail) return false;
        grid.s_RefuseValue(col, row);
        // Only the first reason given is shown, even if later records failed for another one.
        if (reason.empty()) reason = r.MsgCfail;
        return true;
    };
    if (refused(length, 0, 0)) rows << AppQ("APPID_STRAPTABLE_ROWCOUNT");
    for (std::size_t k = 0; k < levels.size() && k < volumes.size(); ++k) {
        const int row = int(k) + 1;
        const bool level = refused(levels[k], 0, row);
        // The level was handled above and the volume comes first in the condition, so both are put
        // back even if both failed. The row is listed once either way.
        if (refused(volumes[k], 1, row) || level) rows << QString::number(row);
    }
    if (rows.isEmpty()) return false;
    grid.s_UpdateGrid();
    // The wait ends before the message box opens, so the failure colours and icon are already
    // visible behind it.
    grid.setWaitingForData(false);
    if (reason.empty()) reason = AppText("APPID_SMARTCONTROL_STORE_FAILED");
    gfl_ShellMsgBox(
        cls_Language::fc_SubstituteValuesInString(AppText("APPID_STRAPTABLE_STOREREFUSED"),
                                                  {rows.join(", ").toStdString(), reason}),
        48, AppText("APPID_STRAPTABLE_STOREREFUSED_HEAD"));
    return true;
}

}  // namespace gdx::pages
