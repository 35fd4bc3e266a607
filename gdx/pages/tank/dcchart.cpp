/*
 * Reads a product list from XML into a table, lets the user find a row or type a dielectric
 * constant, and hands the accepted value back through sn_SelectedDC. ParseList builds a node tree,
 * ReadDCList flattens it into rows, and Fill puts these into the table once, from Form_Load. After
 * that, selecting a row fills the two entries, while typing in the product entry selects a row.
 * Two flags keep these directions from triggering each other: m_selecting for selections made by
 * code, b_FillingProduct for text set by code. Row numbers are 1-based in the dialog's own methods
 * and 0-based in the table widget.
 */
#include "gdx/pages/tank/dcchart.h"
#include "gdx/binding/controlprops.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <QStyle>

#include <algorithm>
#include <array>
#include <optional>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/dcformulas.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

constexpr const char* kForm = "dlg_DCChart";
// Column widths are given in twips and divided by this: 4000 becomes 266 pixels after truncation.
constexpr double kTwipsPerPixel = 15;

// One node of the list file: an element with its attributes, or anything else (a comment, a
// text), which carries no attribute.
struct Node {
    // False for comments, processing instructions and text. They are kept as children so that the
    // reader of the tree meets them in document order.
    bool element = false;
    QXmlStreamAttributes attributes;
    std::vector<Node> children;
};

// The whole text, or nothing when it is not well-formed.
std::optional<Node> ParseList(const QByteArray& text) {
    QXmlStreamReader xml(text);
    Node root;
    // The path from the root to the innermost open element. The raw pointers stay valid although
    // the vectors grow: a node gets new children only while it is on top, and by then its earlier
    // children have been popped.
    std::vector<Node*> open{&root};
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                Node n;
                n.element = true;
                n.attributes = xml.attributes();
                open.back()->children.push_back(std::move(n));
                open.push_back(&open.back()->children.back());
                break;
            }
            case QXmlStreamReader::EndElement:
                open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Indentation between elements is dropped, since a text node would end the list.
                // The size test skips whatever stands outside the document element, so the root's
                // first child is that element.
                if (!xml.isWhitespace() && open.size() > 1) open.back()->children.push_back({});
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                if (open.size() > 1) open.back()->children.push_back({});
                break;
            default:
                break;
        }
    }
    // A syntax error ends the loop through atEnd, so a half-built tree is discarded here and not
    // shown as a shorter list.
    if (xml.hasError() || root.children.empty()) return std::nullopt;
    return std::move(root.children.front());
}

// A node without the attribute of its level ends the list.
struct Stop {};

// Throws Stop to leave all the nested loops of ReadDCList at once. A comment between two products
// has this effect too, as it carries no attribute.
QString Attribute(const Node& n, const char* name) {
    if (!n.element || !n.attributes.hasAttribute(name)) throw Stop{};
    return n.attributes.value(name).toString();
}

}  // namespace

std::optional<std::vector<DCListRow>> ReadDCList(const QByteArray& text,
                                                 std::int32_t temperatureUnit,
                                                 const DCStateTexts& states, bool* stopped) {
    if (stopped) *stopped = false;
    const std::optional<Node> list = ParseList(text);
    if (!list) return std::nullopt;
    const auto stateText = [&](const QString& type) {
        const QString t = type.toUpper();
        // An unknown type is shown as its upper-case code.
        return t == "L" ? states.liquid : t == "S" ? states.solid : t == "G" ? states.gas : t;
    };
    std::vector<DCListRow> rows;
    try {
        for (const Node& product : list->children) {
            const QString name = Attribute(product, "name");
            // Each product starts with one row that its first state and that state's first point
            // then complete; later states and points add rows of their own. A product with two
            // points under L and none under S gives three rows: two for L, and one for S with
            // temperature and constant empty. A product without states keeps a row with just its
            // name.
            rows.push_back({name, {}, {}, {}});
            bool firstState = true;
            for (const Node& state : product.children) {
                const QString shown = stateText(Attribute(state, "type"));
                if (!firstState) rows.push_back({name, {}, {}, {}});
                firstState = false;
                rows.back().state = shown;
                bool firstPoint = true;
                for (const Node& point : state.children) {
                    // Both attributes are read before a row is added, so a point that lacks one
                    // leaves no partly filled row of its own.
                    const QString temp = Attribute(point, "tempC"), val = Attribute(point, "val");
                    if (!firstPoint) rows.push_back({name, shown, {}, {}});
                    firstPoint = false;
                    rows.back().temperature = dc::fc_FormatConvertTempVal(temp, temperatureUnit);
                    rows.back().dc = dc::fc_FormatDCVal(val);
                }
            }
        }
    } catch (const Stop&) {
        // The rows gathered so far are still returned; the flag is what tells the caller that the
        // list is cut short.
        if (stopped) *stopped = true;
    }
    return rows;
}

dlg_DCChart::dlg_DCChart(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    binding::Set(this, "Tag", "APPID_DLGDCCHART");
    auto* top = new QVBoxLayout(this);
    // The entries first: they come first in the keyboard order.
    txt_Product = new QLineEdit(this);
    txt_Product->setObjectName("txt_Product");
    txt_DC = new QLineEdit(this);
    txt_DC->setObjectName("txt_DC");
    QLabel* lbl_ProdName = nullptr;
    QLabel* lbl_DC = nullptr;
    BuildRows(this, nullptr,
              {{.name = "lbl_ProdName",
                .kind = Ctl::Caption,
                .key = "APPID_DLGDCCHART_PRODNAME",
                .into = lbl_ProdName},
               {.name = "lbl_DC", .kind = Ctl::Caption, .key = "APPID_COMMON_DC", .into = lbl_DC},
               {.name = "cmd_Find", .kind = Ctl::Button, .into = cmd_Find}});
    cmd_Find->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    auto* find = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbl_ProdName, txt_Product, cmd_Find, lbl_DC, txt_DC})
        find->addWidget(w);
    top->addLayout(find);
    flx_Chart = new QTableWidget(0, 4, this);
    flx_Chart->setObjectName("flx_Chart");
    flx_Chart->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flx_Chart->setSelectionBehavior(QAbstractItemView::SelectRows);
    flx_Chart->setSelectionMode(QAbstractItemView::SingleSelection);
    flx_Chart->verticalHeader()->hide();
    top->addWidget(flx_Chart);
    BuildButtonLine(
        this, top,
        {{.name = "cmd_OK", .kind = Ctl::Button, .key = "APPID_CMDOK", .into = cmd_OK},
         {.name = "cmd_Cancel", .kind = Ctl::Button, .key = "APPID_CMDCANCEL", .into = cmd_Cancel},
         {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = cmd_Help}});
    ConnectClicks(this, {{cmd_OK, &dlg_DCChart::cmd_OK_Click},
                         {cmd_Cancel, &dlg_DCChart::cmd_Cancel_Click},
                         {cmd_Help, &dlg_DCChart::cmd_Help_Click},
                         {cmd_Find, &dlg_DCChart::cmd_Find_Click}});
    // Both signals are needed. Clicking the row that is already selected changes no selection, yet
    // must bring its values back into the entries; moving by keyboard changes the selection
    // without a click.
    connect(flx_Chart, &QTableWidget::cellClicked, this, [this] { flx_Chart_Click(); });
    connect(flx_Chart, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!m_selecting) flx_Chart_Click();
    });
    connect(flx_Chart->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { flx_Chart_HeaderClick(c); });
    connect(txt_Product, &QLineEdit::textChanged, this, [this] { txt_Product_Change(); });
    flx_Chart->installEventFilter(this);
    txt_Product->installEventFilter(this);
    // Kept as a replaceable function so that a caller can supply the search text without the input
    // box. Cancelling the box gives an empty string, which cmd_Find_Click takes as no search.
    AskSearchText = [this] {
        return QInputDialog::getText(this, windowTitle(), AppQ("APPID_DLGDCCHART_FIND"));
    };
}

// Takes a 1-based row but a 0-based column. A cell without an item reads as empty text.
QString dlg_DCChart::Text(int row, int col) const {
    const QTableWidgetItem* i = flx_Chart->item(row - 1, col);
    return i ? i->text() : QString();
}

// ---- filling ----

void dlg_DCChart::Form_Load() {
    if (m_loaded) return;
    // Set before the filling, so a failed load is not repeated at the next call. Rows and their
    // sort order last as long as the dialog object.
    m_loaded = true;
    Hourglass hourglass;
    for (QWidget* w : findChildren<QWidget*>())
        if (const QString key = binding::Get(w, "Tag").toString(); !key.isEmpty()) {
            if (auto* l = qobject_cast<QLabel*>(w)) l->setText(AppQ(key.toStdString()));
            if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(AppQ(key.toStdString()));
        }
    setWindowTitle(AppQ("APPID_DLGDCCHART"));
    sn_SelectedDC = 0;
    b_FillingProduct = false;
    flx_Chart->setUpdatesEnabled(false);
    static const std::pair<const char*, int> columns[] = {{"APPID_DLGDCCHART_PRODNAME", 4000},
                                                          {"APPID_DLGDCCHART_STATE", 1000},
                                                          {"APPID_DLGDCCHART_TEMPERATURE", 1600},
                                                          {"APPID_COMMON_DC", 1300}};
    int columnsWidth = 0;
    for (int c = 0; c < 4; ++c) {
        auto* h = new QTableWidgetItem(AppHeadingQ(columns[c].first));
        h->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        flx_Chart->setHorizontalHeaderItem(c, h);
        flx_Chart->setColumnWidth(c, int(columns[c].second / kTwipsPerPixel));
        // Adds the width read back from the table, because the header can enforce a minimum above
        // the requested one.
        columnsWidth += flx_Chart->columnWidth(c);
    }
    // Room for every column beside the scroll bar, so no column hides under it.
    flx_Chart->setMinimumWidth(columnsWidth + 2 * flx_Chart->frameWidth() +
                               flx_Chart->verticalScrollBar()->sizeHint().width());
    // Changes to the rows must not run flx_Chart_Click while the table is being filled. Fill's
    // exceptions are caught below, so the flag and the screen updates are restored after a failure
    // too.
    m_selecting = true;
    flx_Chart->setRowCount(0);
    try {
        Fill();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
    m_selecting = false;
    flx_Chart->setUpdatesEnabled(true);
    b_Activated = false;
}

void dlg_DCChart::Fill() {
    const auto& settings = Ctx().o_AppSettings;
    const std::string folder = settings ? settings->IniFilePath() : std::string();
    QFile f(Q(folder + "/DCList.xml"));
    bool stopped = false;
    const std::optional<std::vector<DCListRow>> rows =
        f.open(QIODevice::ReadOnly)
            ? ReadDCList(f.readAll(), settings ? settings->TemperatureUnit() : 15,
                         {AppQ("APPID_COMMON_LIQUID"), AppQ("APPID_COMMON_SOLID"),
                          AppQ("APPID_COMMON_GAS")},
                         &stopped)
            : std::nullopt;
    // Reached both when the file can't be opened and when its text is not well-formed; the table
    // then stays empty.
    if (!rows) {
        std::string none;
        gs_ReportError(kErrFileNotFound, none, kForm, "Form_Load", false);
        return;
    }
    flx_Chart->setRowCount(int(rows->size()));
    for (std::size_t r = 0; r < rows->size(); ++r) {
        const DCListRow& row = (*rows)[r];
        const QString cells[] = {row.name, row.state, row.temperature, row.dc};
        for (int c = 0; c < 4; ++c) flx_Chart->setItem(int(r), c, new QTableWidgetItem(cells[c]));
    }
    // Thrown only after the rows are in the table, so the user keeps the part before the bad node
    // while Form_Load reports the error.
    if (stopped)
        throw GdxError(kErrUnknown, "A node of DCList.xml lacks the attribute of its level.");
}

// ---- openings ----

void dlg_DCChart::s_Init(bool b_NoGet, float) {
    // Clears the value of the previous opening. Cancel and closing don't touch it, so without this
    // call before each opening a cancelled dialog would return the last accepted value.
    sn_SelectedDC = 0;
    cmd_OK->setVisible(!b_NoGet);
    cmd_Cancel->setText(AppQ(b_NoGet ? "APPID_CMDCLOSE" : "APPID_CMDCANCEL"));
}

void dlg_DCChart::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Form_Activate();
}

void dlg_DCChart::Form_Activate() {
    try {
        // Runs once per opening: a further show event, such as restoring a minimised window, must
        // not wipe what the user has entered. Row 1 is selected with both entries left empty,
        // because Select suppresses the handler that would fill them.
        if (!b_Activated && flx_Chart->rowCount() > 0) {
            Select(1);
            flx_Chart->scrollToTop();
            b_FillingProduct = true;
            txt_Product->clear();
            b_FillingProduct = false;
            txt_DC->clear();
            b_Activated = true;
        }
        const auto& d = o_ActiveDevice();
        // Checked at each show, outside the block above, since the active device can change while
        // the dialog is hidden.
        cmd_OK->setEnabled(o_User().ActiveDevice() >= 1 && d && !d->DeviceReadOnly);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Activate", false);
    }
}

void dlg_DCChart::Close() {
    b_Activated = false;
    // Hiding ends a modal exec without accepting, so the dialog's result code doesn't tell OK from
    // Cancel; the value from fsn_GetDC does.
    hide();
}

void dlg_DCChart::closeEvent(QCloseEvent* e) {
    // The dialog stays loaded: closing only hides it, with no value taken.
    e->ignore();
    Close();
}

void dlg_DCChart::cmd_OK_Click() {
    try {
        bool ok = false;
        // Parsed by the default locale, so the decimal sign follows it: "2,5" is 2.5 under a
        // German one.
        const double v = QLocale().toDouble(txt_DC->text().trimmed(), &ok);
        // The parse result is tested first, because a failed conversion yields 0 and would
        // otherwise get the range message. 0.95 is refused, 1 is accepted. A refusal leaves the
        // dialog open and the stored value unchanged.
        const char* refusal = !ok     ? "APPID_DLGDCCHART_DCNOTNUMERIC"
                              : v < 1 ? "APPID_DLGDCCHART_MSGEQUALORMORETHANONE"
                                      : nullptr;
        if (refusal) {
            gfl_ShellMsgBox(AppText(refusal), kStyleExclamation, AppText("APPID_DLGDCCHART"));
            txt_DC->setFocus();
            txt_DC->selectAll();
            return;
        }
        sn_SelectedDC = float(v);
        Close();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_OK_Click", false);
    }
}

void dlg_DCChart::cmd_Cancel_Click() {
    Close();
}

void dlg_DCChart::cmd_Help_Click() {
    try {
        gs_GetHelp(std::string("ScreenID_") + kForm);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Help_Click", false);
    }
}

// ---- finding ----

void dlg_DCChart::Select(int row) {
    if (row < 1 || row > flx_Chart->rowCount()) return;
    // Both calls below can emit itemSelectionChanged. The flag keeps that from filling the
    // entries, so callers that want them filled call flx_Chart_Click themselves. It ends as false
    // whatever it was before, so an outer use of the flag doesn't survive this call.
    m_selecting = true;
    flx_Chart->setCurrentCell(row - 1, 0);
    flx_Chart->selectRow(row - 1);
    m_selecting = false;
    flx_Chart->scrollToItem(flx_Chart->item(row - 1, 0), QAbstractItemView::PositionAtTop);
}

void dlg_DCChart::flx_Chart_Click() {
    try {
        const int r = CurrentRow();
        if (r < 1) return;
        // Without the flag, setText would run txt_Product_Change, which selects the first row
        // starting with that name. Clicking a product's third row would then throw the selection
        // back to its first.
        b_FillingProduct = true;
        txt_Product->setText(Text(r, 0));
        if (!txt_Product->text().isEmpty()) txt_Product->selectAll();
        txt_DC->setText(dc::fc_FormatDCVal(Text(r, 3)));
        b_FillingProduct = false;
    } catch (const std::exception& e) {
        b_FillingProduct = false;
        gs_ReportException(e, kForm, "flx_Chart_Click", false);
    }
}

void dlg_DCChart::txt_Product_Change() {
    const QString typed = txt_Product->text();
    if (typed.isEmpty() || b_FillingProduct) return;
    const QString lower = typed.toLower();
    for (int r = 1; r <= flx_Chart->rowCount(); ++r)
        if (Text(r, 0).toLower().startsWith(lower)) {
            Select(r);
            // Sets just the constant. Going through flx_Chart_Click would replace the half-typed
            // name with the full one under the user's cursor. When no row matches, selection and
            // constant stay as they were.
            txt_DC->setText(Text(r, 3));
            return;
        }
}

void dlg_DCChart::cmd_Find_Click() {
    try {
        c_SearchText = AskSearchText ? AskSearchText() : QString();
        if (!c_SearchText.isEmpty()) s_SearchProduct(1);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Find_Click", false);
    }
}

void dlg_DCChart::FindNext() {
    try {
        // Starts below the current row and doesn't wrap: on row 10 of 10 the search starts at 11,
        // finds nothing and shows the not-found message. With no current row it starts at 1.
        if (!c_SearchText.isEmpty()) s_SearchProduct(CurrentRow() + 1);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "flx_Chart_KeyDown", false);
    }
}

void dlg_DCChart::s_SearchProduct(int startRow) {
    // The event filter accepts F3 only from the table, so the focus has to be there for the user
    // to continue the search.
    flx_Chart->setFocus();
    c_SearchText = c_SearchText.toLower();
    for (int r = std::max(1, startRow); r <= flx_Chart->rowCount(); ++r)
        if (Text(r, 0).toLower().contains(c_SearchText)) {
            Select(r);
            flx_Chart_Click();
            return;
        }
    gfl_ShellMsgBox(AppText("APPID_DLGDCCHART_PRODNOTFOUND"), kStyleInformation,
                    AppText("APPID_DLGDCCHART"));
}

void dlg_DCChart::s_FindProduct(const QString& name) {
    // Exact, case-sensitive match, unlike the two searches above, and silent when nothing is
    // found. It lands on the product's first row in the present order, whichever state was
    // selected before.
    for (int r = 1; r <= flx_Chart->rowCount(); ++r)
        if (Text(r, 0) == name) {
            Select(r);
            flx_Chart_Click();
            return;
        }
}

void dlg_DCChart::flx_Chart_HeaderClick(int column) {
    try {
        // Remembered because sorting moves the texts and leaves the selection at its row number,
        // which may then show another product.
        c_ProductAtMouseDown = txt_Product->text();
        flx_Chart->setUpdatesEnabled(false);
        m_selecting = true;
        std::vector<std::array<QString, 4>> rows;
        for (int r = 1; r <= flx_Chart->rowCount(); ++r)
            rows.push_back({Text(r, 0), Text(r, 1), Text(r, 2), Text(r, 3)});
        const auto c = std::size_t(column);
        // Stable, so rows with equal keys keep their order: sorting by constant and then by name
        // lists each product's rows by rising constant. The order is ascending each time; a second
        // click doesn't reverse it.
        std::stable_sort(rows.begin(), rows.end(), [c](const auto& a, const auto& b) {
            // Compared by value because as text "10" would come before "2".
            if (c == 3) return dc::fd_ShownDCValue(a[3]) < dc::fd_ShownDCValue(b[3]);
            return a[c].compare(b[c], Qt::CaseInsensitive) < 0;
        });
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int k = 0; k < 4; ++k)
                flx_Chart->item(int(r), k)->setText(rows[r][std::size_t(k)]);
        m_selecting = false;
        // Row 1 is the fallback when the remembered name matches no row, for example after a
        // partly typed one.
        Select(1);
        flx_Chart->setUpdatesEnabled(true);
        s_FindProduct(c_ProductAtMouseDown);
    } catch (const std::exception& e) {
        m_selecting = false;
        flx_Chart->setUpdatesEnabled(true);
        gs_ReportException(e, kForm, "flx_Chart_MouseUp", false);
    }
}

bool dlg_DCChart::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (watched == flx_Chart && k->key() == Qt::Key_F3) {
            FindNext();
            return true;
        }
        if (watched == flx_Chart && k->key() == Qt::Key_F &&
            (k->modifiers() & Qt::ControlModifier)) {
            cmd_Find_Click();
            return true;
        }
        if (watched == txt_Product && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // Completes a typed beginning to the full name and constant of the selected row.
            // Returning true consumes the key, which would otherwise reach the dialog and could
            // press its default button.
            flx_Chart_Click();
            return true;
        }
    }
    // Selects the old name so that typing replaces it. The event is then passed on, since the
    // entry still has to handle its own focus change.
    if (watched == txt_Product && event->type() == QEvent::FocusIn &&
        !txt_Product->text().isEmpty())
        txt_Product->selectAll();
    return QDialog::eventFilter(watched, event);
}

}  // namespace gdx::pages
