/*
 * Lets the user pick a .dat file and one of the data sets in it, and hands the choice back to the
 * caller. Init has to run before the dialog is shown, and GetChoosenDataSet after it closes. In
 * between, a choice in the file list points the borrowed chart control at that file, and the
 * control reads the gauges and data sets for the second list. Clicks keep the current node of each
 * list, from which OK builds the result. Cancelling empties the result and points the chart back
 * at a non-empty initial file.
 */
#include "tools/curvescope/frmopenplot.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include "controls/vesselview/vesselviewctrl.h"
#include "platform/forms/placement.h"
#include "platform/forms/views.h"
#include "platform/win/paths.h"
#include "tools/common/errhandler.h"
#include "tools/common/registry.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

namespace {

// The role under which a node carries its key: "Directory" or "Node" with a number in the file
// list, the gauge or "gauge:number" in the data set list. Handlers go by the key, so the visible
// texts can change freely.
constexpr int kKeyRole = Qt::UserRole;
// The cast makes the value a negative qint32, the same type as the status it is compared with.
constexpr qint32 kAccessDenied = qint32(0x80030005u);

// Counts days from 30 December 1899, with the time of day as the fraction: 1.25 is 6:00 on 31
// December 1899. Adding 0.5 rounds to the nearest millisecond instead of cutting.
QString TimeText(double oleDate) {
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return QLocale().toString(zero.addMSecs(qint64(oleDate * 86400000.0 + 0.5)),
                              QLocale::ShortFormat);
}

// Accepts both kinds of separator and takes the later one; -1 means there is none.
int LastSeparator(const QString& path) {
    return std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
}

}  // namespace

// Keeps the trailing separator, so folder and file name can be joined by plain concatenation:
// "C:\data\a.dat" splits into "C:\data\" and "a.dat".
QString GetFolderName(const QString& path) {
    const int at = LastSeparator(path);
    return at < 0 ? QString() : path.left(at + 1);
}

QString GetFileName(const QString& path) {
    const int at = LastSeparator(path);
    return at < 0 ? QString() : path.mid(at + 1);
}

frmOpenPlot::frmOpenPlot(QWidget* owner) : QDialog(owner) {
    setObjectName("frmOpenPlot");
    setModal(true);
    Label1 = new QLabel(texts::kChooseFile, this);
    Label2 = new QLabel(texts::kChooseSnapshotMovie, this);
    treeFiles = new QTreeWidget(this);
    treeFiles->setObjectName("treeFiles");
    treeFiles->setHeaderHidden(true);
    treeDataset = new QTreeWidget(this);
    treeDataset->setObjectName("treeDataset");
    treeDataset->setHeaderHidden(true);
    for (QTreeWidget* tree : {treeFiles, treeDataset}) hv::forms::ShowLinesWhole(tree);
    btnBrowseFile = new QPushButton(texts::kBrowse, this);
    btnOK = new QPushButton(texts::kOK, this);
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(texts::kCancel, this);
    // Needs all the widgets above, since it places every one of them. The lists are still empty
    // here, so they get their least widths.
    FitLists();

    connect(btnBrowseFile, &QPushButton::clicked, this, [this] { btnBrowseFile_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(treeFiles, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { treeFiles_NodeClick(node); });
    connect(treeDataset, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { treeDataset_NodeClick(node); });
}

// The chart belongs to the caller; the dialog drops its pointer and deletes nothing.
frmOpenPlot::~frmOpenPlot() {
    plot_ = nullptr;
}

void frmOpenPlot::FitLists() {
    // Each list as wide as its longest line (a folder's path, a gauge's name, a data set's
    // time and comment), no narrower than its first size, the dialog within its screen: a
    // line is read whole without scrolling sideways.
    const auto needed = [](QTreeWidget* tree, int least) {
        if (tree->topLevelItemCount() == 0) return least;
        // The column must be fitted before its width is read below. Room for the scroll bar is
        // added even when none shows, so a longer list doesn't cover the text.
        tree->resizeColumnToContents(0);
        const int bar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
        return std::max(least, tree->header()->sectionSize(0) + 2 * tree->frameWidth() + bar + 4);
    };
    int files = needed(treeFiles, Px(2535));
    int sets = needed(treeDataset, Px(6615));
    const int air = Px(120) * 2 + Px(105);
    if (const QScreen* screen = this->screen()) {
        const int room = screen->availableGeometry().width() - 40 - air;
        if (files + sets > room) {
            // The folder's path gives way first: a data set names what is opened.
            sets = std::min(sets, std::max(Px(6615), room - Px(2535)));
            // In layout units with room for 12000: lists of 6000 and 8000 become 4000 and 8000,
            // while 6000 and 11000 become 2535 and 9465. The least widths hold even where the
            // screen is narrower still.
            files = std::max(Px(2535), room - sets);
        }
    }
    const int left = Px(120), top = Px(120), second = left + files + Px(105);
    const int width = second + sets + Px(60), lists = Px(5175);
    Label1->setGeometry(left, top, files, Px(255));  // as wide as the list below it
    Label2->setGeometry(second, top, sets, Px(255));
    treeFiles->setGeometry(left, Px(360), files, lists);
    treeDataset->setGeometry(second, Px(360), sets, lists);
    const int buttons = Px(5640), button = Px(1215), high = Px(375);
    btnBrowseFile->setGeometry(left, buttons, button, high);
    btnCancel->setGeometry(second + sets - button, buttons, button, high);
    // Measured from the cancel button, which therefore has to be placed first.
    btnOK->setGeometry(btnCancel->x() - Px(105) - button, buttons, button, high);
    // With the width unchanged the window stays where the user moved it; the height is the same
    // constant each time.
    if (width == this->width()) return;
    setFixedSize(width, Px(6135));
    // Wider, it stays centred over its owner.
    if (isVisible())
        hv::forms::PlaceWindow(this, parentWidget() ? parentWidget()->window() : nullptr, false);
}

// A null node gives an empty key, which matches neither "Directory" nor a data set.
QString frmOpenPlot::Key(const QTreeWidgetItem* node) {
    return node ? node->data(0, kKeyRole).toString() : QString();
}

// Clears any earlier choice and remembers the starting file, to which reject returns. The chart
// pointer must stay valid while the dialog is in use.
void frmOpenPlot::Init(hv::vesselview::CVesselViewCtrl* objPlot, const QString& strDatFile) {
    Trapped(objectName(), "Init", [&] {
        plot_ = objPlot;
        initFile_ = chosenFile_ = strDatFile;
        gaugeName_.clear();
        dataSet_ = "-1";
    });
}

// After a cancel the gauge is empty and the number -1; callers test the gauge.
void frmOpenPlot::GetChoosenDataSet(QString& strFile, QString& strGaugeName,
                                    std::int32_t& intDataSet) {
    Trapped(objectName(), "GetChoosenDataSet", [&] {
        strFile = chosenFile_;
        strGaugeName = gaugeName_;
        intDataSet = dataSet_.toInt();
    });
}

void frmOpenPlot::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog can be shown more than once; the listing is started just the first time.
    if (loaded_) return;
    loaded_ = true;
    // The listing (and a browse) runs once the dialog is up.
    QMetaObject::invokeMethod(
        this, [this] { Form_Load(); }, Qt::QueuedConnection);
}

void frmOpenPlot::Form_Load() {
    Trapped(objectName(), "Form_Load", [&] {
        setWindowTitle(AppTitle() + texts::kOpenSnapshotMovie);
        if (!chosenFile_.isEmpty()) {
            // The names are split before GetDatFiles, which lists folder_ and marks fileName_ in
            // it; GetDataSets then reads the two joined.
            folder_ = GetFolderName(chosenFile_);
            fileName_ = GetFileName(chosenFile_);
            GetDatFiles(fileName_);
            GetDataSets();
        } else {
            folder_ = GetFolderName(QString::fromStdString(hv::tools::ProgramPath()));
            // Without a starting file the user is asked for one straight away. If that is
            // cancelled, both lists stay empty and OK stays disabled.
            btnBrowseFile_Click();
        }
    });
}

void frmOpenPlot::btnBrowseFile_Click() {
    try {
        QFileDialog dialog(this, AppTitle(), QString(), texts::kPlotFilesDat);
        dialog.setObjectName("dlgBrowseFile");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Cancelling leaves the folder, the file and both lists as they were.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        const QString name = dialog.selectedFiles().first();
        folder_ = GetFolderName(name);
        fileName_ = GetFileName(name);
        GetDatFiles(fileName_);
        GetDataSets();
    } catch (...) {
        // Browse ends silently.
    }
}

void frmOpenPlot::SetBold(QTreeWidgetItem* node, bool bold) {
    // The click handlers pass their current node, which is null until something was marked.
    if (!node) return;
    QFont f = node->font(0);
    f.setBold(bold);
    node->setFont(0, f);
}

// Lists the .dat files of folder_ under one folder node and marks the one whose name equals mark
// exactly. If none matches, no file is current.
void frmOpenPlot::GetDatFiles(const QString& mark) {
    Trapped(objectName(), "GetDatFiles", [&] {
        treeFiles->clear();
        // Clearing the tree deletes its nodes, so the pointer to the old one must not outlive it.
        currentFile_ = nullptr;
        auto* root = new QTreeWidgetItem(treeFiles, QStringList(folder_));
        root->setData(0, kKeyRole, "Directory");
        root->setExpanded(true);
        // The path is converted just for the directory lookup; the node shows folder_ as it was
        // chosen, and the chart gets it in that form too.
        const QDir dir(QString::fromStdString(hv::ToPosixPath(folder_.toStdString())));
        const QStringList files =
            dir.entryList(QStringList("*.dat"), QDir::Files | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
        int position = 1;
        QTreeWidgetItem* marked = nullptr;
        for (const QString& name : files) {
            // The folder counts as 1, so the first file's key is "Node2".
            ++position;
            auto* node = new QTreeWidgetItem(root, QStringList(name));
            node->setData(0, kKeyRole, "Node" + QString::number(position));
            if (name == mark) marked = node;
        }
        root->setExpanded(true);
        if (marked) {
            treeFiles->setCurrentItem(marked);
            SetBold(marked, true);
            currentFile_ = marked;
        }
        // The data sets belonging to the new listing have yet to be chosen.
        btnOK->setEnabled(false);
        FitLists();
    });
}

void frmOpenPlot::treeFiles_NodeClick(QTreeWidgetItem* node) {
    Trapped(objectName(), "treeFiles_NodeClick", [&] {
        // A click on the folder counts as one on the current file, so the selection goes back to a
        // line that can be opened.
        if (Key(node) == "Directory") {
            node = currentFile_;
            if (node) treeFiles->setCurrentItem(node);
        }
        if (!node) return;
        // The old node loses its bold before the new one gets it; the other way round, a second
        // click on the same file would leave it plain.
        SetBold(currentFile_, false);
        SetBold(node, true);
        currentFile_ = node;
        // The data sets are read again just for another file, as this goes through the data file.
        if (node->text(0) != fileName_) {
            fileName_ = node->text(0);
            GetDataSets();
        }
    });
}

// Points the chart at the chosen file, has it converted if needed and lists its gauges with their
// data sets. On any failure before the listing, the right-hand list stays empty.
void frmOpenPlot::GetDataSets() {
    Trapped(objectName(), "GetDataSets", [&] {
        treeDataset->clear();
        // Its node was just deleted with the list.
        currentDataSet_ = nullptr;
        plot_->SetDataFileName(folder_ + fileName_);
        // Starts as a failure, so a call that succeeds without setting it is reported as a failed
        // conversion. 0 and 1 go on to the listing; other values leave it empty without a message.
        qint32 result = -1;
        const qint32 status = plot_->ConvertOldDataFile("SNAPSHOT", true, false, &result);
        if (status == kAccessDenied)
            throw hv::tools::RunTimeError(status, "curvescope",
                                          texts::kPermissionDeniedWhenTryingTo);
        if (status != 0)
            throw hv::tools::RunTimeError(
                status, "curvescope",
                texts::kTheFile + (folder_ + fileName_).toStdString() + texts::kCannotBeRead);
        if (result == -1) {
            QMessageBox::critical(this, AppTitle(), texts::kFailedToConvertTheDat);
            return;
        }
        if (result != 0 && result != 1) return;
        QString gauges;
        const qint32 listed = plot_->GetGauges(&gauges);
        if (listed != 0)
            throw hv::tools::RunTimeError(
                listed, "curvescope",
                texts::kTheFile + (folder_ + fileName_).toStdString() + texts::kCannotBeRead);
        const QStyle* s = style();
        // Names come separated by tabs. The empty text is handled apart because split would return
        // one empty name for it, and a gauge without a name would be listed.
        for (const QString& gauge : gauges.isEmpty() ? QStringList() : gauges.split('\t')) {
            auto* gaugeNode = new QTreeWidgetItem(treeDataset, QStringList(gauge));
            gaugeNode->setData(0, kKeyRole, gauge);
            gaugeNode->setIcon(0, s->standardIcon(QStyle::SP_DriveHDIcon));
            QString sets;
            plot_->GetDataSets(gauge, QString(), &sets);
            for (const QString& n : sets.isEmpty() ? QStringList() : sets.split('\t')) {
                // A data set whose information cannot be read lists with empty texts; it is
                // refused when chosen.
                QString tag, idString, comment;
                qint32 frames = 0;
                double stamp = 0;
                plot_->ReadDataSetInfo(gauge, n.toInt(), &tag, &idString, &comment, &frames,
                                       &stamp);
                // The line is the time, then ": " and the comment unless that is blank, then the
                // frame count in brackets for more than one frame.
                QString text = TimeText(stamp);
                if (!comment.trimmed().isEmpty()) text += ": " + comment;
                auto* node = new QTreeWidgetItem(gaugeNode);
                // Gauge and number joined, such as "G1:3". The colon tells a data set from a gauge
                // in treeDataset_NodeClick, and btnOK_Click splits the key there.
                node->setData(0, kKeyRole, gauge + ":" + n);
                // More than one frame is shown as a movie and marked 3 in the next role; a single
                // frame, or a count that could not be read, is marked 2.
                if (frames > 1) {
                    node->setIcon(0, s->standardIcon(QStyle::SP_MediaPlay));
                    node->setData(0, Qt::UserRole + 1, 3);
                    text += " (" + QString::number(frames) + texts::kFrames;
                } else {
                    node->setIcon(0, s->standardIcon(QStyle::SP_FileIcon));
                    node->setData(0, Qt::UserRole + 1, 2);
                }
                node->setText(0, text);
                // Ends up at the last data set listed, which is what a click on a gauge then falls
                // back to.
                currentDataSet_ = node;
                // Each data set overwrites the gauge's text, so the last one's id stands in the
                // brackets. The key keeps the bare name.
                gaugeNode->setText(0, gauge + " [" + idString + "]");
            }
            gaugeNode->setExpanded(true);
        }
        // Runs after the texts are complete, because the list's width is measured from them.
        FitLists();
    });
}

void frmOpenPlot::treeDataset_NodeClick(QTreeWidgetItem* node) {
    Trapped(objectName(), "treeDataset_NodeClick", [&] {
        // A gauge can't be opened by itself, so the click passes to the current data set, if there
        // is one, and OK becomes available for it.
        if (!Key(node).contains(':')) {
            node = currentDataSet_;
            if (node) treeDataset->setCurrentItem(node);
        }
        if (!node) return;
        SetBold(currentDataSet_, false);
        SetBold(node, true);
        currentDataSet_ = node;
        btnOK->setEnabled(true);
    });
}

void frmOpenPlot::btnOK_Click() {
    Trapped(objectName(), "btnOK_Click", [&] {
        if (!currentDataSet_) return;
        const QString key = Key(currentDataSet_);
        // Splits at the first colon: "G1:3" gives gauge "G1" and data set 3.
        const int colon = key.indexOf(':');
        chosenFile_ = folder_ + fileName_;
        gaugeName_ = key.left(colon);
        bool ok = false;
        const qint64 n = key.mid(colon + 1).trimmed().toLongLong(&ok);
        // The number is parsed with 64 bits and then checked against 32, since GetChoosenDataSet
        // hands it out as an int32. When it fails, accept is not reached and the dialog stays
        // open.
        if (!ok || n < INT32_MIN || n > INT32_MAX)
            throw hv::tools::RunTimeError(13, "curvescope", "Type mismatch");
        dataSet_ = QString::number(n);
        accept();
    });
}

void frmOpenPlot::btnCancel_Click() {
    reject();
}

// Overrides the dialog's own reject, so Escape and closing the window take the same way back as
// the cancel button.
void frmOpenPlot::reject() {
    Trapped(objectName(), "btnCancel_Click", [&] {
        // The listings pointed the chart at other files.
        chosenFile_ = initFile_;
        // Without a starting file there is nothing to return to, and the chart keeps the name it
        // was last given.
        if (!chosenFile_.isEmpty() && plot_) plot_->SetDataFileName(chosenFile_);
        gaugeName_.clear();
        dataSet_ = "-1";
    });
    QDialog::reject();
}

}  // namespace curvescope
