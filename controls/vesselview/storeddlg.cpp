/*
 * Shows a gauge's stored echoes as a sortable list and lets the user load one or delete some. The
 * rows carry an index into the caller's entry vector, and sorting and deleting rearrange rows
 * only, so an index stays valid for the whole life of the dialog. Loading just records the index
 * and closes with accept, leaving the reading of the data to the caller. Deleting acts on the file
 * at once, so closing the dialog without loading does not bring a data set back.
 */
#include "controls/vesselview/storeddlg.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/vesselview/module.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/win/codepage.h"
#include "platform/win/time.h"
#include "textres/message.h"

namespace hv::vesselview {

namespace {

// -1 stands for no row, the same value that m_chosen starts with.
int EntryOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

}  // namespace

QString StoredEchoTimeText(const CChooseEchoEntry& e) {
    SYSTEMTIME st{};
    // The flag is tested first, so the conversion is tried only for entries already marked valid;
    // if it fails, the text is the same.
    if (!e.TimeValid || !VariantTimeToSystemTime(e.Time, &st)) return "Invalid DateTime";
    const QDateTime t(QDate(st.wYear, st.wMonth, st.wDay), QTime(st.wHour, st.wMinute, st.wSecond));
    return QLocale().toString(t, QLocale::ShortFormat);
}

CStoredEchoesDlg::CStoredEchoesDlg(QWidget* parent, const ControlTexts& texts,
                                   CTankDataStorage& file, QString gauge,
                                   const std::vector<CChooseEchoEntry>& entries, bool readOnly)
    : QDialog(parent), m_texts(texts), m_file(file), m_gauge(std::move(gauge)), m_entries(entries) {
    // The texts, the file and the entries are held by reference and must outlive the dialog; the
    // gauge name is its own copy.
    setWindowTitle(texts.FILE_LOAD_ECHO_DLG_TITLE);
    auto* layout = new QVBoxLayout(this);
    auto* listTitle = new QLabel(texts.FILE_STORED_ECHOES, this);
    listTitle->setObjectName("IDC_213");
    layout->addWidget(listTitle);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("IDC_12");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({texts.FILE_COL_HDR_NAME, texts.FILE_COL_HDR_SAVED_TIME});
    m_list->header()->setSectionsClickable(true);
    m_list->setMinimumWidth(360);
    m_list->setColumnWidth(0, 360 - 140);
    layout->addWidget(m_list);
    auto* commentTitle = new QLabel(texts.FILE_COMMENT, this);
    commentTitle->setObjectName("IDC_233");
    layout->addWidget(commentTitle);
    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName("IDC_232");
    m_comment->setReadOnly(true);
    m_comment->setMaximumHeight(60);
    layout->addWidget(m_comment);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* del = new QPushButton(texts.FILE_BTN_DELETE, this);
    del->setObjectName("IDC_3");
    del->setEnabled(!readOnly);
    // A QPushButton in a dialog is auto-default, so focus on it would make Enter press it. Turning
    // this off here and on Close leaves Enter to Load.
    del->setAutoDefault(false);
    auto* load = new QPushButton(texts.FILE_BTN_LOAD, this);
    load->setObjectName("IDOK");
    load->setDefault(true);
    auto* close = new QPushButton(texts.FILE_BTN_CLOSE, this);
    close->setObjectName("IDCANCEL");
    close->setAutoDefault(false);
    for (QPushButton* b : {del, load, close}) buttons->addWidget(b);
    layout->addLayout(buttons);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* item = new QTreeWidgetItem(
            m_list, QStringList{FromAnsi(entries[i].IdString), StoredEchoTimeText(entries[i])});
        // Ties the row to its entry independently of its position, which changes with each sort.
        item->setData(0, Qt::UserRole, int(i));
    }
    // Selects the entry that comes last in the file's order, before sorting. On an empty list the
    // index is -1, topLevelItem returns null and nothing is selected.
    if (QTreeWidgetItem* last = m_list->topLevelItem(m_list->topLevelItemCount() - 1)) {
        m_list->setCurrentItem(last);
        last->setSelected(true);
    }
    // Sorting keeps the selected entry but moves its row, so scrolling has to wait until
    // afterwards.
    SortBy(1);
    if (QTreeWidgetItem* current = m_list->currentItem()) m_list->scrollToItem(current);
    ShowComment();

    // Connected only after the list is filled and sorted, which is why the comment was shown by a
    // direct call above.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { ShowComment(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnLoad(); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortBy(c); });
    connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CStoredEchoesDlg::SortBy(int column) {
    // Remembered as an entry index before the rows are taken out, because emptying the list loses
    // the current item.
    const int current = EntryOf(m_list->currentItem());
    std::vector<QTreeWidgetItem*> rows;
    while (m_list->topLevelItemCount() > 0) rows.push_back(m_list->takeTopLevelItem(0));
    const auto less = column == 0 ? StoredEchoNameLess : StoredEchoTimeLess;
    // A stable sort keeps rows with equal keys in their previous order, so sorting by name and
    // then by time leaves equal times in name order.
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return less(m_entries[std::size_t(EntryOf(a))], m_entries[std::size_t(EntryOf(b))]);
    });
    for (QTreeWidgetItem* r : rows) m_list->addTopLevelItem(r);
    for (QTreeWidgetItem* r : rows)
        if (EntryOf(r) == current) {
            m_list->setCurrentItem(r);
            r->setSelected(true);
        }
}

// Without a selection the index is -1 and the comment box is emptied, as happens once the last row
// is deleted.
void CStoredEchoesDlg::ShowComment() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    const int entry = selected.isEmpty() ? -1 : EntryOf(selected.front());
    m_comment->setPlainText(entry >= 0 ? FromAnsi(m_entries[std::size_t(entry)].Comment)
                                       : QString());
}

void CStoredEchoesDlg::OnDelete() {
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row) return;
    const CChooseEchoEntry& e = m_entries[std::size_t(EntryOf(row))];
    // The resource text names the data set with one "%s"; nothing else in it is a format.
    QString text = m_texts.FILE_CONFIRM_ECHO_DELETE;
    // Only the first placeholder is replaced, by plain text substitution, so a percent sign in the
    // name does no harm. A text without the placeholder is shown unchanged.
    if (const qsizetype at = text.indexOf("%s"); at >= 0) text.replace(at, 2, FromAnsi(e.IdString));
    // Cancel is the default button, so a hasty Enter deletes nothing.
    if (ShowMessageText(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, text) != IDOK) return;
    DeleteStoredDataSet(m_file, ToAnsi(m_gauge).c_str(), e.DataSet);
    // Only the row goes; the entry stays in the vector. After deleting entry 1 of 0, 1 and 2, the
    // remaining rows still find 0 and 2.
    delete row;
    m_deleted = true;
}

// Also reached by a double click on a row. Without a current row the dialog stays open.
void CStoredEchoesDlg::OnLoad() {
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row) return;
    m_chosen = EntryOf(row);
    accept();
}

}  // namespace hv::vesselview
