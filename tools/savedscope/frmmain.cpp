/*
 * Shows a backup in a grid, marks where a second backup differs and hides the rows that a view
 * filter leaves out. The reading is done elsewhere: ReadBakFile takes rows and register tables
 * from ReadBackupGrid, keeps them in rows_ and tables_, and fills the grid through ShowRows and
 * FormatGridCell. ReadCompareBakFile then adds to that same grid, so it needs a backup read first.
 * The filters and the popup work from what the cells hold, and grid rows are counted from 1, with
 * 0 for the titles. Both reads process events while they run, and loading_ keeps a second one from
 * starting meanwhile.
 */
#include "tools/savedscope/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/forms/vb.h"
#include "platform/win/paths.h"
#include "tools/common/errhandler.h"
#include "tools/savedscope/frmabout.h"
#include "tools/savedscope/texts.h"

namespace savedscope {

namespace {

// The readers step once per line, so a file of more than 2000 lines leaves the bar full until the
// read ends.
constexpr int kProgressMax = 2000;
constexpr int kRowHeightTwips = 240;
// Indexed by Column, so the order must follow that enumeration.
const char* const kColumnHeaders[kColumns] = {
    texts::kColRegNo, texts::kColIdentifier, texts::kColValue,
    texts::kColUnit,  texts::kColDefault,    texts::kColMin,
    texts::kColMax,   texts::kColDatatype,   texts::kColCompareValue};
const char* const kBackupFilter = texts::kBackupFilter;

// The bits of a style that set a background, with their colours.
struct StyleColours {
    int bit;
    QColor background, text;
};

// An invalid text colour, as for the button face, leaves the cell's text colour alone.
// FormatGridCell recognises a mark by comparing the cell's background with these colours, so the
// colour used for setting and for removing must be the same. Where a style has several of these
// bits, the last one listed wins.
std::vector<StyleColours> Colours(const QPalette& p) {
    return {{kStyleInactiveTitle, p.color(QPalette::Inactive, QPalette::Highlight),
             p.color(QPalette::Inactive, QPalette::HighlightedText)},
            {kStyleTooltip, p.color(QPalette::ToolTipBase), p.color(QPalette::ToolTipText)},
            {kStyleButtonFace, p.color(QPalette::Button), QColor()},
            {kStyleOrange, QColor(255, 192, 128), Qt::black},
            {kStylePeach, QColor(255, 224, 192), Qt::black}};
}

Qt::Alignment ColumnAlignment(int column) {
    switch (column) {
        case kColValue:
        case kColDefault:
        case kColMin:
        case kColMax:
        case kColCompare:
            return Qt::AlignRight | Qt::AlignVCenter;
        case kColUnit:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case kColDatatype:
            return Qt::AlignCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The value columns of an enumeration show the entry's name beside its code; the cells keep the
// code, which the export, the comparison and the printout take as the file has it.
class EnumNames : public QStyledItemDelegate {
public:
    // Made without a parent; BuildControls hands it to the grid afterwards.
    explicit EnumNames(const frmMain& window) : QStyledItemDelegate(nullptr), m_window(window) {}
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Model rows start at 0, the window's grid rows at 1. Only the painted text changes here,
        // not the item.
        option->text = m_window.ShownText(index.row() + 1, index.column());
    }

private:
    const frmMain& m_window;
};

// Runs a procedure that traps its errors: a failure is reported for the procedure and the
// procedure leaves; its caller sees nothing.
template <class F>
void Trapped(QObject* form, const char* procedure, F&& f) {
    // Swallowing the exception lets the lines after a Trapped call run on failure too; the read
    // procedures rely on that to clear loading_. Something thrown that is not a std::exception
    // still passes through.
    try {
        f();
    } catch (const std::exception& e) {
        ReportTrapped(form->objectName(), procedure, e);
    }
}

}  // namespace

void ReportTrapped(const QString& objectName, const char* procedure, const std::exception& e) {
    hv::tools::ReportTrapped(objectName.toStdString(), procedure, e);
}

QString AppTitle() {
    return QStringLiteral("savedscope");
}

frmMain::frmMain() {
    setObjectName("frmMain");
    BuildMenus();
    BuildControls();
    // The height of the design covers the client area only, so the menu bar's height is added to
    // it.
    resize(Px(10425), Px(7665) + menuBar()->sizeHint().height());
}

// The members go before the base class deletes its child widgets, so about_ deletes its window
// first and that window then leaves the list of children; it is not deleted twice.
frmMain::~frmMain() = default;

void frmMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(texts::kMenuFile);
    mnuFileOpen = file->addAction(texts::kMenuOpen);
    mnuFileCompare = file->addAction(texts::kMenuOpenCompare);
    mnuPrint = file->addAction(texts::kMenuPrint);
    file->addSeparator();
    mnuFileExit = file->addAction(texts::kMenuExit);
    QMenu* view = menuBar()->addMenu(texts::kMenuView);
    mnuViewShowAll = view->addAction(texts::kMenuShowAll);
    view->addSeparator();
    mnuViewShowDiffDefault = view->addAction(texts::kMenuShowDiffDefault);
    mnuViewShowDiffCompare = view->addAction(texts::kMenuShowDiffCompare);
    for (QAction* a : {mnuViewShowAll, mnuViewShowDiffDefault, mnuViewShowDiffCompare})
        a->setCheckable(true);
    QMenu* tools = menuBar()->addMenu(texts::kMenuTools);
    mnuToolsExportCfg = tools->addAction(texts::kMenuExportCfg);
    tools->addSeparator();
    mnuToolsAssociate = tools->addAction(texts::kMenuAssociate);
    QMenu* help = menuBar()->addMenu(texts::kMenuHelp);
    mnuHelpAbout = help->addAction(texts::kMenuAbout);

    connect(mnuFileOpen, &QAction::triggered, this, [this] { mnuFileOpen_Click(); });
    connect(mnuFileCompare, &QAction::triggered, this, [this] { mnuFileCompare_Click(); });
    connect(mnuPrint, &QAction::triggered, this, [this] { mnuPrint_Click(); });
    connect(mnuFileExit, &QAction::triggered, this, [this] { ExitProgram(); });
    // The menu has inverted the item's mark when these run.
    connect(mnuViewShowAll, &QAction::triggered, this, [this] {
        // Qt emits triggered for a click or trigger(), not for setChecked, so clearing the two
        // filter marks here does not start their handlers. The rows are worked out once, after
        // both marks are settled.
        Trapped(this, "mnuViewShowAll_Click", [&] {
            if (mnuViewShowAll->isChecked()) {
                mnuViewShowDiffDefault->setChecked(false);
                mnuViewShowDiffCompare->setChecked(false);
            }
            ShowDiffRows(GetViewMode());
        });
    });
    // The two filters do not exclude each other; with both ticked, a row that meets either one is
    // shown.
    for (QAction* filter : {mnuViewShowDiffDefault, mnuViewShowDiffCompare})
        connect(filter, &QAction::triggered, this, [this] { ShowDiffRows(GetViewMode()); });
    connect(mnuToolsExportCfg, &QAction::triggered, this, [this] { mnuToolsExportCfg_Click(); });
    connect(mnuToolsAssociate, &QAction::triggered, this, [this] { mnuToolsAssociate_Click(); });
    connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(); });
}

void frmMain::BuildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // Resizing the central widget reaches Form_Resize through this filter. Events can arrive while
    // the controls below do not exist yet, which is why eventFilter looks at ProgressBar1 first.
    client->installEventFilter(this);
    auto place = [](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    };
    lblFilename = new QLabel(client);
    place(lblFilename, 120, 120, 10215, 255);
    lblCompareFileName = new QLabel(client);
    place(lblCompareFileName, 120, 360, 10215, 255);
    gridBakFile = new QTableWidget(client);
    gridBakFile->setItemDelegate(new EnumNames(*this));
    // setItemDelegate does not take ownership, so the grid is made the parent and deletes the
    // delegate with itself.
    gridBakFile->itemDelegate()->setParent(gridBakFile);
    gridBakFile->setObjectName("gridBakFile");
    place(gridBakFile, 120, 720, 7935, 5055);
    gridBakFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridBakFile->verticalHeader()->hide();
    gridBakFile->setMouseTracking(true);
    // Without tracking, Qt sends move events only while a button is held, and the popup would not
    // follow the bare pointer.
    gridBakFile->viewport()->setMouseTracking(true);
    gridBakFile->viewport()->installEventFilter(this);
    // The popup is an ordinary child of the client area, placed in its coordinates. It takes no
    // focus, so keyboard input stays with the grid.
    txtTooltip = new QPlainTextEdit(client);
    txtTooltip->setObjectName("txtTooltip");
    txtTooltip->setReadOnly(true);
    txtTooltip->setFocusPolicy(Qt::NoFocus);
    txtTooltip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtTooltip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette tip = txtTooltip->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, tip.color(QPalette::ToolTipText));
    txtTooltip->setPalette(tip);
    place(txtTooltip, 3840, 5880, 4215, 285);
    txtTooltip->hide();
    cmdOpen = new QToolButton(client);
    cmdOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    place(cmdOpen, 120, 6240, 375, 375);
    cmdPrint = new QToolButton(client);
    cmdPrint->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    place(cmdPrint, 600, 6240, 375, 375);
    lblRowsHidden = new QLabel(client);
    place(lblRowsHidden, 1440, 6240, 3255, 255);
    cmdClose = new QPushButton(texts::kClose, client);
    place(cmdClose, 4200, 6840, 1095, 375);
    // Created last on purpose: a non-null ProgressBar1 tells eventFilter that the other controls
    // exist.
    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setRange(0, kProgressMax);
    ProgressBar1->setTextVisible(false);
    place(ProgressBar1, 0, 7410, 10425, 255);

    connect(cmdOpen, &QToolButton::clicked, this, [this] { mnuFileOpen_Click(); });
    connect(cmdPrint, &QToolButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { ExitProgram(); });
}

void frmMain::Form_Load(const QString& commandLine) {
    Trapped(this, "Form_Load", [&] {
        setWindowTitle(AppTitle());
        lblFilename->setText(texts::kFilename);
        lblCompareFileName->setText(texts::kCompareFile);
        lblRowsHidden->clear();
        m_bCompareLoaded = false;
        // Kept in twips, as gridBakFile_MouseMove works out the popup's height in twips.
        m_lLineHeight = Tw(QFontMetrics(txtTooltip->font()).height());
        m_lTipRow = m_lTipCol = -1;
        InitGrid();
        GetRegistrySettings();
        // The commands that need a backup stay disabled until ReadBakFile has succeeded.
        SetCommandsEnabled(false);
        QString path = commandLine.trimmed();
        if (path.isEmpty()) return;
        // A path with blanks may come in quotes; one quote is taken off each end where there is
        // one. A failed read is trapped in ReadBakFile, so the window still opens, with an empty
        // grid.
        if (path.startsWith('"')) path.remove(0, 1);
        if (path.endsWith('"')) path.chop(1);
        ReadBakFile(path);
    });
}

void frmMain::SetCommandsEnabled(bool enabled) {
    for (QAction* a : {mnuFileCompare, mnuPrint, mnuToolsExportCfg}) a->setEnabled(enabled);
    cmdPrint->setEnabled(enabled);
}

void frmMain::InitGrid() {
    // clear() also deletes the header items, hence the titles and their alignment are set again on
    // each call.
    gridBakFile->clear();
    gridBakFile->setRowCount(0);
    gridBakFile->setColumnCount(kColumns);
    QStringList headers;
    for (const char* h : kColumnHeaders) headers << h;
    gridBakFile->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < kColumns; ++c)
        gridBakFile->horizontalHeaderItem(c)->setTextAlignment(ColumnAlignment(c));
    gridBakFile->verticalHeader()->setDefaultSectionSize(Px(kRowHeightTwips));
}

// Takes a grid row counted from 1, so grid row 1 is the widget's row 0. The result is null where
// no item has been set, and callers that may meet such a cell have to test it.
QTableWidgetItem* frmMain::Item(int row, int column) const {
    return gridBakFile->item(row - 1, column);
}

// For an enumeration whose code 2 is named Auto, the cell holds "2" and the grid shows "Auto (2)".
// Minimum and maximum keep the bare code. A data type missing from the name table is shown as the
// file has it.
QString frmMain::ShownText(int row, int column) const {
    const QString text = CellText(row, column);
    if (column == kColDatatype && row > 0) {
        for (const texts::DataTypeName& t : texts::kDataTypeNames)
            if (text.compare(QLatin1String(t.type), Qt::CaseInsensitive) == 0) return t.name;
        return text;
    }
    if (column != kColValue && column != kColDefault && column != kColCompare) return text;
    const QString name = EnumName(row, column);
    return name.isEmpty() ? text : name + " (" + text + ")";
}

QString frmMain::EnumName(int row, int column) const {
    const QString type = CellText(row, kColDatatype).toLower();
    if (type != "enum" && type != "senum") return {};
    // Text that is not a number, or a number that does not convert to a Long, has no name, and
    // ShownText falls back to the plain text.
    const auto number = hv::forms::CDbl(CellText(row, column).toStdString());
    const auto value = number ? hv::forms::CLng(*number) : std::nullopt;
    if (!value) return {};
    QString id;
    std::int16_t kind = -1;
    // Rows are looked up in tables_ by grid row, so tables_ and the displayed rows must come from
    // the same read. An id left empty means that the row has no register to look up.
    tables_.GetRowInfo(row, id, kind);
    return id.isEmpty() ? QString() : tables_.GetEnumText(kind, id, *value);
}

// Gives the stored text, not the name painted for an enumeration; row 0 gives the column title.
QString frmMain::CellText(int row, int column) const {
    if (row == 0) return kColumnHeaders[column];
    const QTableWidgetItem* item = Item(row, column);
    return item ? item->text() : QString();
}

// The style bits are kept as a number in the item's user data, because they cannot all be read
// back from its font and colours.
int frmMain::CellStyle(int row, int column) const {
    const QTableWidgetItem* item = Item(row, column);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// A background of any colour counts, whichever style set it. Bold or right alignment alone does
// not.
bool frmMain::CellMarked(int row, int column) const {
    const QTableWidgetItem* item = Item(row, column);
    return item && item->data(Qt::BackgroundRole).isValid();
}

// Adds a style to a cell or, with remove, takes it off again; column -1 stands for the whole row.
// A cell without an item is passed over.
void frmMain::FormatGridCell(int row, int column, int style, bool remove) {
    if (column == -1) {
        for (int c = 0; c < kColumns; ++c) FormatGridCell(row, c, style, false);
        return;
    }
    QTableWidgetItem* item = Item(row, column);
    if (!item) return;
    QFont font = item->font();
    if (remove) {
        for (const StyleColours& s : Colours(gridBakFile->palette())) {
            // A colour is removed only if the cell shows it now. Taking off kStyleCompareDiffers
            // therefore leaves a cell with an orange background as it is, bold included.
            if (!(style & s.bit) || !item->data(Qt::BackgroundRole).isValid() ||
                item->background().color() != s.background)
                continue;
            // An empty QVariant unsets the role, so the cell returns to the grid's own colours and
            // CellMarked turns false for it.
            item->setData(Qt::BackgroundRole, QVariant());
            item->setData(Qt::ForegroundRole, QVariant());
            font.setBold(false);
            item->setFont(font);
            item->setData(Qt::UserRole, item->data(Qt::UserRole).toInt() & ~(style | kStyleBold));
        }
        return;
    }
    if (style & kStyleBold) font.setBold(true);
    item->setFont(font);
    for (const StyleColours& s : Colours(gridBakFile->palette())) {
        if (!(style & s.bit)) continue;
        item->setBackground(s.background);
        if (s.text.isValid()) item->setForeground(s.text);
    }
    if (style & kStyleRight) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Bits add up over several calls: a cell stored as 5 (bold and tooltip) that is given 33 (bold
    // and peach) then holds 37.
    item->setData(Qt::UserRole, item->data(Qt::UserRole).toInt() | style);
}

void frmMain::ShowRows(const std::vector<GridRow>& rows) {
    // Repainting is held back while the grid is refilled, as each new item would otherwise ask for
    // an update.
    gridBakFile->setUpdatesEnabled(false);
    InitGrid();
    gridBakFile->setRowCount(int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(rows[r][size_t(c)].text);
            // The column's alignment goes first, so that a style with kStyleRight can override it
            // in the next step.
            item->setTextAlignment(ColumnAlignment(c));
            gridBakFile->setItem(int(r), c, item);
            if (rows[r][size_t(c)].style)
                FormatGridCell(int(r) + 1, c, rows[r][size_t(c)].style, false);
        }
    gridBakFile->setUpdatesEnabled(true);
}

void frmMain::FitValueColumns() {
    // Only ever wider: a width the user gave a column stays when its values fit.
    const QAbstractItemView* view = gridBakFile;
    // The width is asked for through the base class because QTableView redeclares
    // sizeHintForColumn as protected. It is measured through the delegate, so enumeration names
    // count towards it and tables_ must already be the new one.
    for (int c : {kColValue, kColDefault, kColCompare})
        gridBakFile->setColumnWidth(
            c, std::max(gridBakFile->columnWidth(c), view->sizeHintForColumn(c)));
}

void frmMain::ResetProgress() {
    ProgressBar1->setValue(0);
}

void frmMain::StepProgress() {
    if (ProgressBar1->value() < ProgressBar1->maximum())
        ProgressBar1->setValue(ProgressBar1->value() + 1);
    // Keeps the window painting during a long read. It also delivers clicks, so an Open command
    // can arrive in the middle of a read; loading_ turns it away.
    QCoreApplication::processEvents();
}

QString frmMain::ChooseBackup() {
    QFileDialog dialog(this, AppTitle(),
                       QString::fromStdString(hv::ToPosixPath(m_strBakPath.toStdString())),
                       kBackupFilter);
    dialog.setObjectName("dlgOpenFile");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("bak");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString frmMain::ChooseExistingBackup() {
    const QString file = ChooseBackup();
    // A name typed into the dialog may not exist. After the warning it is treated like a cancelled
    // dialog, so callers test only for an empty result.
    if (file.isEmpty() || QFileInfo::exists(file)) return file;
    QMessageBox::warning(this, AppTitle(), texts::kNoFile);
    return {};
}

// Both Open commands end silently on an error.
void frmMain::mnuFileOpen_Click() {
    try {
        const QString file = ChooseExistingBackup();
        if (file.isEmpty()) return;
        // Remembered before the read, so the next dialog starts from this file even if reading it
        // fails.
        m_strBakPath = QFileInfo(file).absoluteFilePath();
        ReadBakFile(file);
    } catch (...) {
    }
}

void frmMain::mnuFileCompare_Click() {
    try {
        const QString file = ChooseExistingBackup();
        if (!file.isEmpty()) ReadCompareBakFile(file);
    } catch (...) {
    }
}

Report frmMain::ReportHere() {
    return [this](const char* procedure, const RunTimeError& e) {
        ReportTrapped(objectName(), procedure, e);
    };
}

void frmMain::ReadBakFile(const QString& path) {
    // A call made from within a running read, through the events StepProgress processes, is
    // dropped and not queued.
    if (loading_) return;
    loading_ = true;
    ResetProgress();
    QCoreApplication::processEvents();
    // The new file is read whole before the grid changes: a file that cannot be read leaves
    // the window showing what it showed.
    Trapped(this, "ReadBakFile", [&] {
        BackupGrid grid = ReadBackupGrid(
            path, m_strIniFolder, [this] { StepProgress(); }, ReportHere());
        // The tables go in before the rows are shown, since measuring and painting the cells look
        // names up in them.
        tables_ = std::move(grid.tables);
        rows_ = std::move(grid.rows);
        // Forgetting the popup's cell forces a rebuild; otherwise the same position in the new
        // backup would keep the old text.
        m_lTipRow = m_lTipCol = -1;
        txtTooltip->hide();
        ShowRows(rows_);
        FitValueColumns();
        lblFilename->setText(texts::kFilename + path);
        lblCompareFileName->setText(texts::kCompareFile);
        SetCommandsEnabled(true);
        m_strCurrBakFile = path;
        // The refilled grid no longer has the earlier comparison, and the flag must say so before
        // ShowDiffRows reads it.
        m_bCompareLoaded = false;
        ShowDiffRows(GetViewMode());
    });
    // Reached after success and after a trapped failure alike, so the next Open command is
    // accepted.
    ResetProgress();
    loading_ = false;
}

void frmMain::ReadCompareBakFile(const QString& path) {
    if (loading_) return;
    loading_ = true;
    ResetProgress();
    QCoreApplication::processEvents();
    Trapped(this, "ReadCompareBakFile", [&] {
        const std::vector<CompareValue> values = ReadCompareValues(
            path, tables_, rows_, [this] { StepProgress(); }, ReportHere());
        gridBakFile->setUpdatesEnabled(false);
        lblCompareFileName->setText(texts::kCompareFile + path);
        for (const CompareValue& v : values) {
            Item(v.row, kColCompare)->setText(v.text);
            // The texts are compared as written, so "1" and "1.0" differ. An empty compare value
            // never counts as a difference.
            const bool differs = !v.text.isEmpty() && v.text != CellText(v.row, kColValue);
            // Both cells are set or cleared together. With value 5 and compare value 7 both turn
            // peach; a later compare file with 5 takes the mark off both.
            FormatGridCell(v.row, kColCompare, kStyleCompareDiffers, !differs);
            FormatGridCell(v.row, kColValue, kStyleCompareDiffers, !differs);
        }
        gridBakFile->setUpdatesEnabled(true);
        FitValueColumns();
        m_bCompareLoaded = true;
        ShowDiffRows(GetViewMode());
    });
    // Repeated outside the trap: an error after updates were switched off would otherwise leave
    // the grid frozen.
    gridBakFile->setUpdatesEnabled(true);
    ResetProgress();
    loading_ = false;
}

void frmMain::mnuViewShowAll_Click() {
    // Going through trigger() inverts the mark first, as a click does, and then runs the handler
    // connected in BuildMenus.
    mnuViewShowAll->trigger();
}
void frmMain::mnuViewShowDiffDefault_Click() {
    mnuViewShowDiffDefault->trigger();
}
void frmMain::mnuViewShowDiffCompare_Click() {
    mnuViewShowDiffCompare->trigger();
}

// Returns 1 for the default filter, 2 for the compare filter, 3 for both and 0 for neither. It
// also brings the Show All item in line: ticked and disabled at 0, so the user cannot untick it
// without choosing a filter.
std::int32_t frmMain::GetViewMode() {
    std::int32_t mode = 0;
    if (mnuViewShowDiffDefault->isChecked()) mode |= 1;
    if (mnuViewShowDiffCompare->isChecked()) mode |= 2;
    mnuViewShowAll->setChecked(mode == 0);
    mnuViewShowAll->setEnabled(mode != 0);
    return mode;
}

void frmMain::ShowDiffRows(std::int32_t mode) {
    Trapped(this, "ShowDiffRows", [&] {
        gridBakFile->setUpdatesEnabled(false);
        int hidden = 0;
        const bool byDefault = mode & 1;
        // The compare filter has no effect until a compare file is loaded. Mode 2 without one
        // shows every row instead of hiding them all.
        const bool byCompare = (mode & 2) && m_bCompareLoaded;
        for (int r = 1; r <= DataRows(); ++r) {
            bool show = !byDefault && !byCompare;
            // Decided by the cell's background, not by comparing values again, so the marks must
            // be in place before this runs. A title row coloured in that column stays visible as
            // well.
            if (byDefault && CellMarked(r, kColDefault)) show = true;
            if (byCompare && CellMarked(r, kColCompare)) show = true;
            gridBakFile->setRowHidden(r - 1, !show);
            if (!show) ++hidden;
        }
        gridBakFile->setUpdatesEnabled(true);
        lblRowsHidden->setText("(" + QString::number(hidden) + texts::kRowsHidden);
        lblRowsHidden->setVisible(hidden > 0);
    });
    gridBakFile->setUpdatesEnabled(true);
}

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
    if (!ProgressBar1) return QMainWindow::eventFilter(watched, e);  // still being built
    if (watched == centralWidget() && e->type() == QEvent::Resize) {
        Form_Resize();
    } else if (watched == gridBakFile->viewport() && e->type() == QEvent::MouseMove) {
        // The event's position is relative to the viewport; adding the viewport's offset makes it
        // relative to the grid, which the handler expects and takes off again.
        const QPoint p =
            static_cast<QMouseEvent*>(e)->position().toPoint() + gridBakFile->viewport()->pos();
        gridBakFile_MouseMove(Tw(p.x()), Tw(p.y()));
    }
    return QMainWindow::eventFilter(watched, e);
}

void frmMain::gridBakFile_MouseMove(int xTwips, int yTwips) {
    Trapped(this, "gridBakFile_MouseMove", [&] {
        auto hide = [this] {
            txtTooltip->hide();
            m_lTipRow = m_lTipCol = -1;
        };
        const QPoint inViewport = QPoint(Px(xTwips), Px(yTwips)) - gridBakFile->viewport()->pos();
        // rowAt gives -1 below the last row, which becomes 0 here and hides the popup like any
        // other place outside the value columns.
        const int row = gridBakFile->rowAt(inViewport.y()) + 1;
        const int col = gridBakFile->columnAt(inViewport.x());
        if (row < 1 || row > DataRows() ||
            (col != kColValue && col != kColDefault && col != kColCompare))
            return hide();
        QString id;
        std::int16_t kind = -1;
        tables_.GetRowInfo(row, id, kind);
        PopupText popup;
        if (!BuildPopup(tables_, CellText(row, kColDatatype), CellText(row, col), kind, id,
                        CellText(row, kColIdentifier), popup))
            return hide();
        const QPoint at = gridBakFile->pos() + QPoint(Px(xTwips + 300), Px(yTwips + 750));
        txtTooltip->move(at);
        // Within the same cell the popup only follows the pointer; its text and size are set when
        // the cell changes.
        if (row == m_lTipRow && col == m_lTipCol) return;
        txtTooltip->setPlainText(popup.text.replace("\r\n", "\n"));
        // With a line height of 195 twips, three lines give (195 + 30) * 3 + 50 = 725 twips.
        txtTooltip->resize(txtTooltip->width(), Px((m_lLineHeight + 30) * popup.lines + 50));
        txtTooltip->show();
        txtTooltip->raise();
        m_lTipRow = row;
        m_lTipCol = col;
    });
}

void frmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (isMinimized()) return;
    const int least = Px(3000);
    // Enlarging the window here brings a second resize event, which passes this test, so it does
    // not go on repeating.
    if (width() < least || height() < least)
        resize(std::max(width(), least), std::max(height(), least));
}

void frmMain::Form_Resize() {
    if (isMinimized()) return;
    Trapped(this, "Form_Resize", [&] {
        const int w = Tw(centralWidget()->width()), h = Tw(centralWidget()->height());
        // The 1590 twips are the 720 above the grid and 870 below it. In a client area 7665 high
        // the grid ends at 6795, the buttons start at 6915 and the progress bar at 7410.
        gridBakFile->setGeometry(0, Px(720), Px(w), Px(h - 1590));
        // Placed before the other controls of the bottom row, which take their height from it.
        cmdClose->move(Px(w) - cmdClose->width() - Px(100), Px(h - 750));
        cmdOpen->move(Px(100), cmdClose->y());
        cmdPrint->move(Px(540), cmdClose->y());
        lblRowsHidden->move(cmdPrint->x() + cmdPrint->width() + Px(100), cmdClose->y() + Px(70));
        // The progress bar keeps to the bottom edge.
        ProgressBar1->setGeometry(0, Px(h - 255), Px(w), Px(255));
    });
}

void frmMain::mnuHelpAbout_Click() {
    // Created on first use and kept; later calls refill and raise the same window.
    if (!about_) about_ = std::make_unique<frmAbout>(this);
    about_->Form_Load();
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void frmMain::closeEvent(QCloseEvent* e) {
    ExitProgram();
    e->accept();
}

void frmMain::ExitProgram() {
    // Exit, Close and the window's close event all lead here. The flag makes the first one count,
    // so the settings are written once.
    if (exited_) return;
    exited_ = true;
    PutRegistrySettings();
    // Only asks the event loop to end; the running handler still finishes.
    QCoreApplication::exit(0);
}

}  // namespace savedscope
