/*
 * Shows the configuration folder as a tree and lets the user activate, rename, move and delete
 * what it holds. A folder's node is keyed by its full path and a device's node by its logical
 * name; the image key stored on the node tells which kind it is. Clicks and the context menu go
 * from a node's key to a device's index in the user's device list. A label edit first sets
 * i_LabelEditMode, then opens the editor; the typed text comes back through a timer and is routed
 * by that mode. Folder changes reach the disk before the tree's keys follow.
 */
#include "gdx/shell/explorer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/activate.h"
#include "gdx/model/connect.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/movefolder.h"
#include "platform/forms/msgbox.h"

namespace gdx {

namespace fs = std::filesystem;
using model_detail::B;
using model_detail::Check;

namespace {

// Serves as the widget's object name and as the source named in this form's error reports.
constexpr const char* kForm = "Frm_DeviceExplorer";
// Image keys do double duty: they select the icon and they tell a node's kind. Device images are a
// prefix, Connected, Disconnected or NoAnswer, followed by three letters for the family.
const QString kDeviceList = "DeviceList";
const QString kClosedFolder = "ClosedFolder";
const QString kOpenFolder = "OpenFolder";
const QString kNoAnswer = "NoAnswer";

// The settings are created on first use when the context holds none yet, so callers can rely on
// getting an object.
cls_AppSettings& Settings() {
    if (!Ctx().o_AppSettings) Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
    return *Ctx().o_AppSettings;
}

// Adds a slash only where the folder lacks one: "/cfg" and "/cfg/" both give "/cfg/A" for "A".
// Node keys are compared as plain text, so a doubled slash would make one folder look like two.
std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Strips spaces only, not tabs or line ends. For a text of nothing but spaces the first erase
// empties the string, and the second then works from position 0, which is valid.
std::string Trim(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The bare name of a node text: the trimmed text before the first "[".
std::string BaseName(const std::string& text) {
    // Without a "[" the search gives npos and substr takes the whole text. "Tank1 [ KLT  1.0 ]"
    // gives "Tank1".
    return Trim(text.substr(0, text.find('[')));
}

// Works byte by byte. The lambda takes an unsigned char because tolower is undefined for negative
// values, which a plain char can hold.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Case aside, with runs of digits compared as numbers: Tank2 before Tank10. (The collator's
// numeric mode needs ICU, which not every Qt build has.)
bool NaturalLess(const QString& a, const QString& b) {
    // Walks both texts in step, one index for each, since runs of digits may differ in length:
    // "Tank007" and "Tank7" are level after both runs although the indexes are not.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros are dropped, but the last digit stays, so "000" becomes "0" and not an
            // empty run.
            QStringView x = QStringView(a).sliced(i, ei - i), y = QStringView(b).sliced(j, ej - j);
            while (x.size() > 1 && x.front() == '0') x = x.sliced(1);
            while (y.size() > 1 && y.front() == '0') y = y.sliced(1);
            // With the zeros gone the longer run is the larger number, and runs of equal length
            // compare digit by digit. Nothing is converted to an integer, so a long run cannot
            // overflow.
            if (x.size() != y.size()) return x.size() < y.size();
            if (const int c = x.compare(y); c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    // One text has run out: the one with less left comes first, so "Tank" precedes "Tank2". With
    // nothing left on either side the answer is false, which keeps equal names from each preceding
    // the other.
    return a.size() - i < b.size() - j;
}

// The root's image, kDeviceList, does not count as a folder here, so a caller that accepts only
// folders excludes the root as well.
bool IsFolder(const QString& image) {
    return image == kOpenFolder || image == kClosedFolder;
}

// The images of the tree, drawn once: a family's letters on green (connected) or grey.
QIcon NodeIcon(const QString& key) {
    // Icons are kept for the life of the program. The cache is filled on demand because a QPixmap
    // needs the application object to exist first.
    static std::map<QString, QIcon> icons;
    auto it = icons.find(key);
    if (it != icons.end()) return it->second;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (IsFolder(key)) {
        p.setBrush(key == kOpenFolder ? QColor(240, 200, 90) : QColor(210, 170, 60));
        p.drawRect(1, 4, 14, 10);
    } else if (key == kDeviceList) {
        p.setBrush(QColor(90, 120, 200));
        p.drawRect(2, 2, 12, 12);
    } else {
        // The order of the tests does not matter: "Disconnected..." does not start with
        // "Connected", so it falls through to grey.
        p.setBrush(key.startsWith("Connected") ? QColor(60, 170, 60)
                   : key.startsWith(kNoAnswer) ? QColor(230, 150, 40)
                                               : QColor(160, 160, 160));
        // A device that does not answer: orange, with a red ring.
        if (key.startsWith(kNoAnswer)) p.setPen(QPen(QColor(200, 30, 30), 2));
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(Qt::black);
        QFont f = p.font();
        f.setPixelSize(6);
        p.setFont(f);
        // The last three characters are the family's letters: "DisconnectedVRN" is drawn as "VRN".
        p.drawText(pm.rect(), Qt::AlignCenter, key.right(3));
    }
    // The painter has to let go of the pixmap before the icon takes its copy.
    p.end();
    return icons[key] = QIcon(pm);
}

// The label editor: its text is the one the edit was started with, and its end hands the
// typed text to the explorer after the editor has closed.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    // Keeps a pointer to the explorer's edit text, not a copy, because the delegate is built once
    // and each edit sets a new text.
    LabelEditDelegate(Frm_DeviceExplorer* explorer, QString* editText)
        : QStyledItemDelegate(explorer), m_explorer(explorer), m_editText(editText) {}
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A null edit text means that StartLabelEdit has not supplied one; the editor then gets
        // the item's own text. A device's editor shows the bare name, while its node shows type
        // and version too.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && !m_editText->isNull())
            line->setText(*m_editText);
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Works on a copy of the option, so the cut text goes no further than this drawing; the
        // model keeps the whole line, which the tip and the label comparisons read.
        QStyleOptionViewItem line = option;
        initStyleOption(&line, index);
        const QStyle* style = line.widget ? line.widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, line.widget);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &line, line.widget);
        // The style insets the text by the focus margin plus one pixel on both sides. With a
        // margin of 2 and a rectangle of 100 pixels, 94 are left for the text; fitting to the full
        // 100 could have the style cut the line a second time, at its end.
        line.text = gfc_FitNodeText(line.text, line.fontMetrics, text.width() - 2 * (margin + 1));
        style->drawControl(QStyle::CE_ItemViewItem, &line, painter, line.widget);
    }
    // A line cut to the explorer's width is shown whole at the pointer, above its own tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !view || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Compares the width the line needs with the part of its row inside the viewport, so a row
        // scrolled partly out sideways counts as cut too.
        const QRect shown = view->visualRect(index).intersected(view->viewport()->rect());
        const bool cut = sizeHint(option, index).width() > shown.width();
        const QString tip = index.data(Qt::ToolTipRole).toString();
        const QString text =
            cut ? index.data(Qt::DisplayRole).toString() + (tip.isEmpty() ? QString() : "\n" + tip)
                : tip;
        // Nothing to show: a tip left from another row is taken down, and the ignored event tells
        // Qt that it was not handled.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return false;
        }
        // Giving the row's rectangle makes the tip vanish once the pointer leaves that row.
        QToolTip::showText(event->globalPos(), text, view, view->visualRect(index));
        return true;
    }
    // Writes nothing to the model. The node keeps its old text until one of the rename handlers
    // decides on the new one.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return;
        const QString typed = line->text();
        // The typed text is captured by value because the editor may be gone when the timer fires.
        // With the explorer as the timer's context, the call is dropped if the explorer has been
        // destroyed by then.
        QTimer::singleShot(0, m_explorer, [e = m_explorer, typed] {
            QString text = typed;
            bool cancel = false;
            e->Tre_DeviceList_AfterLabelEdit(text, cancel);
        });
    }

private:
    Frm_DeviceExplorer* m_explorer;
    QString* m_editText;
};

// Gives 0 for an exception that is not a GdxError and so carries no number.
std::int32_t NumberOf(const std::exception& e) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    return g ? g->Number() : 0;
}

}  // namespace

// Surrounding spaces and letter case do not matter: " vrn" with true gives "ConnectedVRN". A type
// outside the five families takes the KLT letters, so an unknown type with false gives
// "DisconnectedKLT".
std::string gfc_GetDeviceExplorerIconName(const std::string& c_DeviceType, bool b_DeviceState) {
    const std::string prefix = b_DeviceState ? "Connected" : "Disconnected";
    std::string code = Trim(c_DeviceType);
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // Each code has three letters. NodeIcon and gfc_DeviceNodeImage cut the last three characters
    // off the result, so a code of another length would need changes there as well.
    for (const char* family : {"VRN", "KLT", "BSK", "YSL", "PRN"})
        if (code == family) return prefix + code;
    return prefix + "KLT";
}

// Not answering outranks the connection state: the family's letters are kept and the prefix is
// replaced, so "ConnectedBSK" becomes "NoAnswerBSK".
std::string gfc_DeviceNodeImage(const cls_VIDevice& device) {
    const std::string image =
        gfc_GetDeviceExplorerIconName(device.DeviceType(), device.DeviceState());
    if (!device.NotAnswering()) return image;
    return kNoAnswer.toStdString() + image.substr(image.size() - 3);
}

// Tells devices by the three image prefixes; the root's and the folders' images begin with none of
// them. A new device image needs its prefix added here.
bool Frm_DeviceExplorer::IsDeviceNode(const QTreeWidgetItem* n) {
    const QString image = Image(n);
    return image.startsWith("Connected") || image.startsWith("Disconnected") ||
           image.startsWith(kNoAnswer);
}

// Returns bare names in whatever order the file system gives them; AddNode does the sorting. Names
// that begin with a dot are left out.
std::vector<std::string> gs_ListSubFolders(const std::string& c_FolderPath) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(c_FolderPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.' && it->is_directory(ec)) names.push_back(name);
    }
    // A folder that cannot be opened or read to its end throws, so callers do not mistake it for
    // an empty one or act on half a list.
    if (ec) throw GdxError(52, "Bad file name or number");
    return names;
}

// Returns file names with their extension. Callers take the device's name by cutting the last four
// characters, which the ".cfg" test makes valid.
std::vector<std::string> gs_ListConfigFiles(const std::string& c_FolderPath) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(c_FolderPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The extension is matched with its letter case, so "Tank1.CFG" is not listed.
        if (name.size() > 4 && name[0] != '.' && name.ends_with(".cfg") && it->is_regular_file(ec))
            names.push_back(name);
    }
    if (ec) throw GdxError(52, "Bad file name or number");
    return names;
}

// The index counts from 1. The layout, " [ " after the name and two spaces before the version, is
// what BaseName, gfc_FitNodeText and the rename code take apart again, so these must change
// together.
std::string DeviceNodeText(std::int16_t index) {
    auto dev = o_User().fo_GetDeviceFromList(index);
    if (!dev) throw GdxError(Ctx().gl_LastError, "Subscript out of range");
    return dev->LogicalDeviceName() + " [ " + dev->DeviceTypeName() + "  " + dev->DeviceVersion() +
           " ]";
}

QString gfc_FitNodeText(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // "name [ type  version ]": the type gives way first.
    const qsizetype open = text.indexOf(" [ "), gap = text.lastIndexOf("  ");
    // The gap must lie beyond the bracket's three characters, or the type's length below would be
    // negative. In "Tank1 [ KLT  1.0 ]" open is 5 and gap is 11, so the head is "Tank1 [ ", the
    // type "KLT" and the tail "  1.0 ]".
    if (open > 0 && gap > open + 2 && text.endsWith(" ]")) {
        const QString head = text.left(open + 3), tail = text.mid(gap);
        // What is left for the type once name and version have their full width; it can be
        // negative. If not even the ellipsis fits, the whole line is cut at its right end instead.
        const int room = width - metrics.horizontalAdvance(head) - metrics.horizontalAdvance(tail);
        const QString type = text.mid(open + 3, gap - open - 3);
        if (room >= metrics.horizontalAdvance(QChar(0x2026)))
            return head + metrics.elidedText(type, Qt::ElideRight, room) + tail;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// True means the name may not be used. Names are compared without letter case, but the device's
// own entry is skipped, so "tank1" can become "Tank1". An ownIndex of 0 skips no entry, as the
// list counts from 1.
bool fb_DeviceNameRefused(const std::string& name, std::int16_t ownIndex) {
    if (!gfb_IsValidDeviceName(name)) return true;
    cls_User& user = o_User();
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (auto d = user.fo_GetDeviceFromList(i);
            i != ownIndex && d && Lower(d->LogicalDeviceName()) == Lower(name))
            return true;
    return false;
}

// An empty title is replaced by the application's name. The return value is the button pressed,
// which callers compare with kAnswerYes.
std::int32_t gfl_StyleMsgBox(const std::string& text, std::int32_t style,
                             const std::string& title) {
    return hv::forms::StyleMessageBox(Q(text), Q(title.empty() ? AppText("APPID_APPNAME") : title),
                                      static_cast<unsigned>(style), QApplication::activeWindow());
}

Frm_DeviceExplorer::Frm_DeviceExplorer(Mdi_GDX* main) : m_main(main) {
    setObjectName(kForm);
    binding::Set(this, "Tag", "APPID_COMMON_DEVICEEXPLORER");
    Tre_DeviceList = new QTreeWidget(this);
    Tre_DeviceList->setObjectName("Tre_DeviceList");
    Tre_DeviceList->setHeaderHidden(true);
    // A line longer than the explorer keeps its device's name and its version in view (the
    // delegate's cut); its tip shows it whole. The explorer's width stays the user's.
    Tre_DeviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tre_DeviceList->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* delegate = new LabelEditDelegate(this, &m_editText);
    Tre_DeviceList->setItemDelegate(delegate);
    // Runs when an edit is confirmed and when it is abandoned. For a confirmed edit it comes
    // before the posted AfterLabelEdit call, so the rename handlers find their node through
    // currentItem() and not through m_editNode.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        m_editNode = nullptr;
        m_editText = QString();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Tre_DeviceList);
    BuildMenu();

    connect(Tre_DeviceList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* n) { Tre_DeviceList_NodeClick(n); });
    // Only folders change their picture here; the root and the devices keep theirs.
    connect(Tre_DeviceList, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) {
        if (Image(n) != kDeviceList && IsFolder(Image(n))) SetImage(n, kOpenFolder);
    });
    connect(Tre_DeviceList, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* n) {
        // The root always stays open.
        if (Image(n) == kDeviceList)
            QTimer::singleShot(0, this, [this] {
                // Deferred so that the tree finishes collapsing before it is expanded again. The
                // root is looked up afresh because a reload in the meantime would have deleted the
                // old item.
                if (auto* root = Tre_DeviceList->topLevelItem(0)) root->setExpanded(true);
            });
    });
    connect(Tre_DeviceList, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QTreeWidgetItem* node = Tre_DeviceList->itemAt(p);
        // The menu is prepared for the node before it opens, and stays closed if that fails. The
        // position is in viewport coordinates, hence the mapping through the viewport.
        if (node && PrepareDeviceMenu(node))
            Mnu_Device->popup(Tre_DeviceList->viewport()->mapToGlobal(p));
    });
}

// Builds the menu once, with the items for all kinds of node; PrepareDeviceMenu later shows those
// that fit. An item with a command is passed to the main window, while the others get their
// handler from the second table below. Mnu_Cancel has neither, and choosing it just closes the
// menu.
void Frm_DeviceExplorer::BuildMenu() {
    Mnu_Device = new QMenu(this);
    Mnu_Device->setObjectName("Mnu_Device");
    Mnu_Device->setToolTipsVisible(true);
    struct Item {
        const char* name;
        const char* tag;
        const char* command;  // the main window's command it runs
    };
    static const Item items[] = {
        {"Mnu_SearchDevice", "APPID_COMMON_MNUSEARCHDEVICE", "Mnu_SearchDevice"},
        {"Mnu_NewDevice", "APPID_FRMDEVICEEXPLORER_MNUNEWDEVICE", "Mnu_NewDevice"},
        {"Mnu_ConnectDevice", "APPID_COMMON_CONNECT", "Mnu_ConnectDevice"},
        {"Mnu_DisconnectDevice", "APPID_COMMON_DISCONNECT", "Mnu_DisconnectDevice"},
        {"Mnu_RemoveDevice", "APPID_COMMON_MNUREMOVEDEVICE", "Mnu_RemoveDevice"},
        {"Mnu_Sep1", "-", nullptr},
        {"Mnu_UploadConfig", "APPID_COMMON_UPLOADCONFIG", "Mnu_UploadConfig"},
        {"Mnu_BackupConfig", "APPID_COMMON_BACKUP", "Mnu_BackupConfig"},
        {"Mnu_Archive", "APPID_COMMON_MNUARCHIVE", "Mnu_ArchiveDevice"},
        {"Mnu_Sep2", "-", nullptr},
        {"Mnu_Rename", "APPID_MDIGDX_MNURENAME", nullptr},
        {"Mnu_Sep3", "-", nullptr},
        {"Mnu_AddNewRootFolder", "APPID_FRMDEVICEEXPLORER_MNUADDNEWFOLDER", nullptr},
        {"Mnu_Sep4", "-", nullptr},
        {"Mnu_AddNewFolder", "APPID_FRMDEVICEEXPLORER_MNUADDNEWFOLDER", nullptr},
        {"Mnu_RenameFolder", "APPID_FRMDEVEXP_RENAMEFOLDER", nullptr},
        {"Mnu_DeleteFolder", "APPID_COMMON_DELETETOFOLDER", nullptr},
        {"Mnu_Sep5", "-", nullptr},
        {"Mnu_MoveToFolder", "APPID_FRMDEVICEEXPLORER_MNUMOVETOFOLDER", nullptr},
        {"Mnu_Sep6", "-", nullptr},
        {"Mnu_DeviceProperties", "APPID_MDIGDX_MNUDEVICEPROPERTIES", "Mnu_DeviceProperties"},
        {"Mnu_Sep7", "-", nullptr},
        {"Mnu_Cancel", "APPID_CMDCANCEL", nullptr},
    };
    for (const Item& item : items) {
        const bool sep = std::string_view(item.tag) == "-";
        QAction* a = sep ? Mnu_Device->addSeparator() : Mnu_Device->addAction(AppQ(item.tag));
        a->setObjectName(item.name);
        // The tag stays on the action so that changeEvent can look the text up again after a
        // change of language. On a separator it is "-", which marks it as having no text.
        binding::Set(a, "Tag", item.tag);
        m_items[item.name] = a;
        if (item.command) {
            const QString command = item.command;
            connect(a, &QAction::triggered, this,
                    [this, command] { m_main->MenuCommand(command); });
        }
    }
    // The names must match those in the item table: operator[] on m_items would add a null action
    // for an unknown name, and connecting to that fails.
    const std::pair<const char*, void (Frm_DeviceExplorer::*)()> own[] = {
        {"Mnu_Rename", &Frm_DeviceExplorer::Mnu_Rename_Click},
        {"Mnu_AddNewRootFolder", &Frm_DeviceExplorer::Mnu_AddNewRootFolder_Click},
        {"Mnu_AddNewFolder", &Frm_DeviceExplorer::Mnu_AddNewFolder_Click},
        {"Mnu_RenameFolder", &Frm_DeviceExplorer::Mnu_RenameFolder_Click},
        {"Mnu_DeleteFolder", &Frm_DeviceExplorer::Mnu_DeleteFolder_Click},
        {"Mnu_MoveToFolder", &Frm_DeviceExplorer::Mnu_MoveToFolder_Click},
    };
    for (const auto& [name, handler] : own)
        connect(m_items[name], &QAction::triggered, this, handler);
}

// Looks up without inserting, so an unknown name gives null and leaves the map as it was.
QAction* Frm_DeviceExplorer::MenuItem(const QString& name) const {
    auto it = m_items.find(name);
    return it == m_items.end() ? nullptr : it->second;
}

void Frm_DeviceExplorer::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange)
        for (auto& [name, a] : m_items)
            if (binding::Get(a, "Tag").toString() != "-")
                a->setText(AppQ(S(binding::Get(a, "Tag").toString())));
    QWidget::changeEvent(e);
}

// ---- the tree's nodes ----

std::vector<QTreeWidgetItem*> Frm_DeviceExplorer::AllNodes() const {
    // Lists parents before their children, starting with the root. Loops that begin at index 1
    // depend on this to pass over the root. The pointers are good only until a node is deleted or
    // the tree is reloaded.
    std::vector<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(Tre_DeviceList); *it; ++it) nodes.push_back(*it);
    return nodes;
}

// Compares keys with their letter case and gives null if none matches. Each call walks the tree.
QTreeWidgetItem* Frm_DeviceExplorer::NodeByKey(const QString& key) const {
    for (QTreeWidgetItem* n : AllNodes())
        if (Key(n) == key) return n;
    return nullptr;
}

int Frm_DeviceExplorer::SortedPlace(const QTreeWidgetItem* parent, const QString& text,
                                    bool folder) {
    // Folders first, then devices, each by name as a user reads it (Tank2 before Tank10).
    int at = 0;
    // With children "A" (a folder), Tank2 and Tank10, a device Tank3 passes the folder and Tank2
    // and stops before Tank10, at place 2. The node to be placed must not be among the children,
    // or it would be compared with itself.
    for (; at < parent->childCount(); ++at) {
        const QTreeWidgetItem* sibling = parent->child(at);
        const bool siblingFolder = IsFolder(Image(sibling));
        if (folder != siblingFolder) {
            // A new folder goes before the first device at the latest, while a device passes over
            // the folders.
            if (folder) break;
            continue;
        }
        if (NaturalLess(text, sibling->text(0))) break;
    }
    return at;
}

// Accepts null and the root, and does nothing for either, so the result of NodeByKey can be passed
// straight in.
void Frm_DeviceExplorer::PlaceInOrder(QTreeWidgetItem* node) {
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    if (!parent) return;
    // Taking the node out makes the tree choose another current item, and the menu handlers act on
    // the current one; so it is remembered here and restored after the insertion.
    const bool current = Tre_DeviceList->currentItem() == node;
    parent->takeChild(parent->indexOfChild(node));
    parent->insertChild(SortedPlace(parent, node->text(0), IsFolder(Image(node))), node);
    if (current) Tre_DeviceList->setCurrentItem(node);
}

QTreeWidgetItem* Frm_DeviceExplorer::AddNode(QTreeWidgetItem* parent, const QString& key,
                                             const QString& text, const QString& image) {
    // Keys are unique across the whole tree, not just among siblings. The test comes before the
    // item is created, so nothing is left behind by the throw; AddFolderNodes uses this error to
    // report a device found in two places.
    if (NodeByKey(key)) throw GdxError(kErrKeyNotUnique, "Key is not unique in collection");
    auto* n = new QTreeWidgetItem;
    n->setText(0, text);
    if (parent) {
        // The place is worked out from the image passed in, as the node has no stored image yet.
        parent->insertChild(SortedPlace(parent, text, IsFolder(image)), n);
    } else {
        Tre_DeviceList->addTopLevelItem(n);
    }
    n->setData(0, kNodeKey, key);
    // Without this flag the tree would refuse to open an editor on the node.
    n->setFlags(n->flags() | Qt::ItemIsEditable);
    SetImage(n, image);
    return n;
}

// The stored key and the icon are set together. Changing the icon alone would leave the node
// treated as its former kind.
void Frm_DeviceExplorer::SetImage(QTreeWidgetItem* node, const QString& image) {
    node->setData(0, kNodeImage, image);
    node->setIcon(0, NodeIcon(image));
}

void Frm_DeviceExplorer::SetBold(QTreeWidgetItem* node, bool bold) {
    QFont f = node->font(0);
    f.setBold(bold);
    node->setFont(0, f);
}

// Matches the name exactly, letter case included. Indexes count from 1, so 0 stands for no such
// device and callers test for it.
std::int16_t Frm_DeviceExplorer::DeviceIndexByName(const QString& name) const {
    cls_User& user = o_User();
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (auto d = user.fo_GetDeviceFromList(i); d && Q(d->LogicalDeviceName()) == name) return i;
    return 0;
}

void Frm_DeviceExplorer::gs_LoadDeviceTree() {
    // Deletes all items, so a node pointer taken before a reload must not be used after it.
    Tre_DeviceList->clear();
    const std::string root = Settings().ConfigFilePath();
    // The root's key is the configuration path itself, so new folders and paths below it are
    // joined from its key just as from a folder's.
    QTreeWidgetItem* node = AddNode(nullptr, Q(root), AppQ("APPID_COMMON_DEVICELIST"), kDeviceList);
    node->setExpanded(true);
    AddFolderNodes(root, node);
    cls_User& user = o_User();
    if (user.ActiveDevice() > 0)
        if (auto dev = user.fo_GetDeviceFromList(user.ActiveDevice()))
            for (QTreeWidgetItem* n : AllNodes()) SetBold(n, Key(n) == Q(dev->LogicalDeviceName()));
}

// Fills one folder's node and calls itself for the sub-folders. Both lists are read before the
// first node is added, so a folder that cannot be read gets a message and no children, while the
// walk goes on with its siblings.
void Frm_DeviceExplorer::AddFolderNodes(const std::string& path, QTreeWidgetItem* node) {
    std::vector<std::string> folders, files;
    try {
        folders = gs_ListSubFolders(path);
        files = gs_ListConfigFiles(path);
    } catch (const GdxError&) {
        gfl_StyleMsgBox(AppText("APPID_MSG_NOACCESSTOCONFIGFOLDER"), 16,
                        AppText("APPID_HDR_NOACCESSTOCONFIGFOLDER"));
        return;
    }
    // Sub-folders are filled before this folder's own files. If "A/Tank1.cfg" and "Tank1.cfg" both
    // exist, the node therefore lands under A and the outer file is reported as the duplicate.
    for (const std::string& name : folders) {
        const std::string key = Join(path, name);
        AddFolderNodes(key, AddNode(node, Q(key), Q(name), kClosedFolder));
    }
    cls_User& user = o_User();
    for (const std::string& file : files) {
        // The try is inside the loop, so one bad file costs a message and not the rest of the
        // folder.
        try {
            const std::string base = file.substr(0, file.size() - 4);
            bool added = false;
            for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
                auto dev = user.fo_GetDeviceFromList(i);
                if (!dev || dev->LogicalDeviceName() != base) continue;
                AddNode(node, Q(base), Q(DeviceNodeText(i)), Q(gfc_DeviceNodeImage(*dev)));
                added = true;
            }
            const auto& unreadable = user.UnreadableConfigFiles();
            // A file the device list could not read was named at start-up already.
            if (!added && std::find(unreadable.begin(), unreadable.end(), file) == unreadable.end())
                gfl_StyleMsgBox(cls_Language::fc_SubstituteValuesInString(
                                    AppText("APPID_FRMDEVEXPLORER_INVALIDTAG"), {file, path, ""}),
                                64, AppText("APPID_COMMON_DEVICEEXPLORER"));
        } catch (const GdxError& e) {
            // A device met earlier in the walk keeps its node; the walk goes on.
            if (e.Number() == kErrKeyNotUnique)
                gfl_StyleMsgBox(cls_Language::fc_SubstituteValuesInString(
                                    AppText("APPID_FRMDEVEXPLORER_DUPLICATEFILE"), {file, path}),
                                64, AppText("APPID_COMMON_DEVICEEXPLORER"));
            else if (e.Number() == 52)
                gfl_StyleMsgBox(AppText("APPID_MSG_NOACCESSTOCONFIGFOLDER"), 16,
                                AppText("APPID_HDR_NOACCESSTOCONFIGFOLDER"));
        }
    }
}

// Also points the shared active device at the entry with the active index. If there is no active
// device, it returns early and the present bold marks stay.
void Frm_DeviceExplorer::BoldPass(bool expandChain) {
    cls_User& user = o_User();
    if (user.ActiveDevice() < 1) return;
    o_ActiveDevice() = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (!o_ActiveDevice()) return;
    const QString name = Q(o_ActiveDevice()->LogicalDeviceName());
    for (QTreeWidgetItem* n : AllNodes()) {
        const bool bold = Key(n) == name;
        SetBold(n, bold);
        // Opens each ancestor up to the root, so the active node is not hidden in a closed folder.
        if (bold && expandChain)
            for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) p->setExpanded(true);
    }
}

void Frm_DeviceExplorer::gs_RefreshDeviceTree(std::int32_t action, const std::string& key,
                                              const std::string& deviceType, bool deviceState,
                                              std::int32_t index) {
    // Actions: 1 removes a node, 2 adds one under the root, 3 and 4 renew the image, 5 relabels
    // after a rename, and 7 marks the active device and opens the folders above it. Other numbers
    // do nothing.
    switch (action) {
        case 1:
            if (QTreeWidgetItem* n = NodeByKey(Q(Trim(key)))) {
                // The parent is collapsed while it still has its last child; once that is gone
                // there is nothing left to collapse. RemoveNode and the move to a folder follow
                // the same order.
                if (n->parent() && n->parent()->childCount() == 1) n->parent()->setExpanded(false);
                delete n;
            }
            break;
        case 2:
            if (QTreeWidgetItem* root = Tre_DeviceList->topLevelItem(0)) {
                // For this action the key parameter holds the whole node text: "Tank1 [ KLT  1.0
                // ]" is shown as it stands and keyed as "Tank1".
                AddNode(root, Q(BaseName(key)), Q(key),
                        Q(gfc_GetDeviceExplorerIconName(deviceType, deviceState)));
                BoldPass(false);
            }
            break;
        case 3:
        case 4:
            if (QTreeWidgetItem* n = NodeByKey(Q(Trim(key)))) {
                // With an index of 0 or less there is no device to ask, and the image comes from
                // the type and state passed in. A device that does not answer overrides both.
                auto dev = index > 0 ? o_User().fo_GetDeviceFromList(std::int16_t(index)) : nullptr;
                SetImage(n, Q(dev && dev->NotAnswering()
                                  ? gfc_DeviceNodeImage(*dev)
                                  : gfc_GetDeviceExplorerIconName(deviceType, deviceState)));
            }
            BoldPass(false);
            break;
        case 5:
            if (QTreeWidgetItem* n = NodeByKey(Q(key))) {
                auto dev = o_User().fo_GetDeviceFromList(std::int16_t(index));
                if (!dev) break;
                // Text and key are both taken from the device, so they cannot disagree. The key
                // parameter must be the old name, under which the node is still stored.
                n->setText(0, Q(DeviceNodeText(std::int16_t(index))));
                n->setData(0, kNodeKey, Q(dev->LogicalDeviceName()));
                // A device renamed through the Device menu takes its new name's place too.
                PlaceInOrder(n);
                SetBold(n, true);
            }
            break;
        case 7:
            BoldPass(true);
            break;
        default:
            break;
    }
}

void Frm_DeviceExplorer::gs_MarkActiveDeviceNode(std::int32_t index) {
    cls_User& user = o_User();
    // Bold marks are touched only when the index is the active device's; otherwise only the image
    // and the tip are renewed.
    const bool active = user.ActiveDevice() >= 1 && user.ActiveDevice() == index;
    auto dev = user.fo_GetDeviceFromList(std::int16_t(index));
    if (!dev) return;
    // The node is found by its label: one whose device changed version or type name keeps its
    // marks until it is relabelled.
    const QString label = Q(DeviceNodeText(std::int16_t(index)));
    const QString image = Q(gfc_DeviceNodeImage(*dev));
    // The words of the no-answer message explain the mark.
    const QString tip = dev->NotAnswering() ? Q(gfc_NoAnswerTip(user, *dev)) : QString();
    const std::vector<QTreeWidgetItem*> nodes = AllNodes();
    // Starts at 1 to leave out the root, which stands for no device.
    for (size_t i = 1; i < nodes.size(); ++i) {
        const bool match = nodes[i]->text(0) == label;
        if (match) {
            SetImage(nodes[i], image);
            nodes[i]->setToolTip(0, tip);
        }
        // Sets the matching node bold and clears the others in one pass, so the mark of the
        // previously active device goes too.
        if (active) SetBold(nodes[i], match);
    }
}

// ---- clicks and the context menu ----

void Frm_DeviceExplorer::Tre_DeviceList_NodeClick(QTreeWidgetItem* node) {
    // A click is ignored while the system is busy, so the active device does not change in the
    // middle of an operation.
    if (!node || m_main->gfb_IsSystemBusy()) return;
    const QString image = Image(node);
    if (image == kDeviceList || IsFolder(image)) return;
    try {
        // An index of 0 means that the node's device is no longer in the list; the click then has
        // no effect.
        if (const std::int16_t i = DeviceIndexByName(Key(node)))
            gs_SetAsActiveDevice(i, S(node->text(0)));
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Tre_DeviceList_NodeClick", false);
    }
}

bool Frm_DeviceExplorer::PrepareDeviceMenu(QTreeWidgetItem* node) {
    // The order matters: the value picks the column in the table of marks below.
    enum Kind { Root, Folder, Online, Offline };
    Kind kind = Root;
    try {
        const QString image = Image(node);
        if (image == kDeviceList) {
            kind = Root;
        } else if (IsFolder(image)) {
            kind = Folder;
        } else {
            const std::int16_t i = DeviceIndexByName(Key(node));
            if (i == 0) return false;
            // A device becomes the active one before its menu opens, as a left click would make
            // it.
            gs_SetAsActiveDevice(i, S(node->text(0)));
            // Activation can end without an exception and without taking effect. The menu then
            // stays closed, so that it is not shown for a device that is not active.
            if (o_User().ActiveDevice() != i) return false;
            kind = o_User().fo_GetDeviceFromList(i)->DeviceState() ? Online : Offline;
        }
        // The folder, rename and move handlers act on the current item, so it has to be the node
        // under the pointer. A node whose menu was given up does not become current.
        Tre_DeviceList->setCurrentItem(node);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Tre_DeviceList_MouseDown", true);
        return false;
    }
    // Per item: shown on root, folder, connected device, device not connected.
    static const std::pair<const char*, const char*> shown[] = {
        {"Mnu_SearchDevice", "1000"},     {"Mnu_NewDevice", "1000"},
        {"Mnu_ConnectDevice", "0001"},    {"Mnu_DisconnectDevice", "0010"},
        {"Mnu_RemoveDevice", "0011"},     {"Mnu_Sep1", "0011"},
        {"Mnu_UploadConfig", "0010"},     {"Mnu_BackupConfig", "0010"},
        {"Mnu_Archive", "0010"},          {"Mnu_Sep2", "0010"},
        {"Mnu_Rename", "0011"},           {"Mnu_Sep3", "0011"},
        {"Mnu_AddNewRootFolder", "1000"}, {"Mnu_Sep4", "0000"},
        {"Mnu_AddNewFolder", "0100"},     {"Mnu_RenameFolder", "0100"},
        {"Mnu_DeleteFolder", "0100"},     {"Mnu_Sep5", "0000"},
        {"Mnu_MoveToFolder", "0011"},     {"Mnu_Sep6", "1111"},
        {"Mnu_DeviceProperties", "0011"}, {"Mnu_Sep7", "0011"},
        {"Mnu_Cancel", "1111"},
    };
    // Mnu_Rename has "0011", so it shows for kinds 2 and 3, Online and Offline, and is hidden on
    // the root and on folders.
    for (const auto& [name, marks] : shown) m_items[name]->setVisible(marks[kind] == '1');
    // The device commands' enabling is the main window's.
    for (const auto& [item, command] : {std::pair{"Mnu_UploadConfig", "Mnu_UploadConfig"},
                                        {"Mnu_BackupConfig", "Mnu_BackupConfig"},
                                        {"Mnu_Archive", "Mnu_ArchiveDevice"},
                                        {"Mnu_DeviceProperties", "Mnu_DeviceProperties"}})
        if (QAction* a = m_main->Action(command)) {
            // The state is copied each time the menu is prepared. A disabled item takes over the
            // main window's tip, and an enabled one has its earlier tip cleared.
            m_items[item]->setEnabled(a->isEnabled());
            m_items[item]->setToolTip(a->isEnabled() ? QString() : a->toolTip());
        }
    return true;
}

// ---- names edited in place ----

void Frm_DeviceExplorer::StartLabelEdit(QTreeWidgetItem* node, const QString& editText) {
    if (!node) return;
    // What the edit's end compares with.
    if (IsFolder(Image(node)))
        c_OldFolderName = S(editText);
    else if (Image(node) != kDeviceList)
        c_OldDeviceName = S(editText);
    // Node and text must be set before editItem, which opens the editor and has the delegate read
    // the text at once. i_LabelEditMode is the caller's to set beforehand.
    m_editNode = node;
    m_editText = editText;
    Tre_DeviceList->setCurrentItem(node);
    Tre_DeviceList->editItem(node);
}

// Mode 1 ends a device rename and mode 2 a folder's; with another mode the typed text is dropped
// and only the display is refreshed.
void Frm_DeviceExplorer::Tre_DeviceList_AfterLabelEdit(QString& newString, bool& cancel) {
    cancel = false;
    if (i_LabelEditMode == 1)
        DeviceRenameEnded(newString);
    else if (i_LabelEditMode == 2)
        FolderNameEnded(newString, cancel);
    else
        RefreshDeviceDisplay1();
}

void Frm_DeviceExplorer::DeviceRenameEnded(QString& newString) {
    QTreeWidgetItem* node = Tre_DeviceList->currentItem();
    if (!node) return;
    std::string name = S(newString);
    // The rest includes the closing bracket: with "KLT  1.0 ]", the name "Tank2" gives the label
    // "Tank2 [ KLT  1.0 ]".
    const std::string rest = m_nodeTextRest;
    const auto label = [&](const std::string& n) { return Q(n + " [ " + rest); };
    // An empty text or the unchanged name leaves everything as it was.
    if (name.empty() || name == c_OldDeviceName) {
        node->setText(0, label(c_OldDeviceName));
        return;
    }
    // The underscore goes on before the test below, so the test judges the name that will really
    // be given.
    if (gfv_ContainsNoLettersOrHash(name) && !name.starts_with("_")) name = "_" + name;
    cls_User& user = o_User();
    // The key still holds the old name here, which is how the device is found. Its index also lets
    // it keep a name that differs from its own only in letter case.
    const std::int16_t index = DeviceIndexByName(Key(node));
    if (fb_DeviceNameRefused(name, index)) {
        node->setText(0, label(c_OldDeviceName));
        gfl_StyleMsgBox(AppText("APPID_FRMDEVEXP_RENAME_ERRMSG"), kStyleExclamation,
                        AppText("APPID_COMMON_RENAMEDEVICE"));
        RefreshDeviceDisplay1();
        return;
    }
    try {
        auto dev = user.fo_GetDeviceFromList(index);
        if (!dev) throw GdxError(91, "Object variable not set");
        dev->s_RenameDevice(BaseName(c_OldDeviceName), BaseName(name), name);
        // The key is read back from the device and not taken from the typed text, so later lookups
        // by name follow what the device now reports.
        node->setData(0, kNodeKey, Q(dev->LogicalDeviceName()));
        node->setText(0, label(name));
        // The new name takes its place in the order, once the label editor has let go.
        QTimer::singleShot(0, this, [this, key = node->data(0, kNodeKey).toString()] {
            // The node is found again by its key because a refresh may have replaced it before the
            // timer runs; if it is gone, PlaceInOrder gets null and does nothing.
            PlaceInOrder(NodeByKey(key));
        });
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Tre_DeviceList_AfterLabelEdit", true);
        // A throw from s_RenameDevice comes before the key is changed, so putting back the label
        // is enough to restore the node.
        node->setText(0, label(c_OldDeviceName));
        gfl_StyleMsgBox(AppText("APPID_FRMDEVEXP_RENAME_ERRMSG"), kStyleExclamation,
                        AppText("APPID_COMMON_RENAMEDEVICE"));
    }
    RefreshDeviceDisplay1();
}

void Frm_DeviceExplorer::FolderNameEnded(QString& newString, bool& cancel) {
    QTreeWidgetItem* node = Tre_DeviceList->currentItem();
    // The root has no parent, so it cannot be renamed here.
    if (!node || !node->parent()) return;
    const std::string name = S(newString);
    if (name.empty() || name == c_OldFolderName) {
        newString = Q(c_OldFolderName);
        node->setText(0, newString);
        return;
    }
    const std::string parent = S(Key(node->parent()));
    const auto reopen = [this, node] {
        // The node still has its old text at this point, so the new editor starts from the old
        // name and not from the rejected one. The timer lets the current handler finish first.
        QTimer::singleShot(0, this, [this, node] { StartLabelEdit(node, node->text(0)); });
    };
    if (!fb_ValidateFolderName(parent, name)) {
        cancel = true;
        gfl_StyleMsgBox(AppText("APPID_FRMDEVEXP_RENAMEFOLDER_ERRMSG"), kStyleInformation,
                        AppText("APPID_FRMDEVEXP_RENAMEFOLDER"));
        reopen();
        return;
    }
    const std::string newPath = Join(parent, name), oldPath = Join(parent, c_OldFolderName);
    try {
        // A rename: the files stay where they are on the disk, only the folder's name changes.
        std::error_code ec;
        // The disk comes first: if the rename fails, no key, label or device path has been changed
        // yet.
        fs::rename(oldPath, newPath, ec);
        if (ec) throw GdxError(75, "Path/File access error: " + ec.message());
        s_UpdateFolderPath(newPath, newPath, oldPath);
        // s_UpdateFolderPath changes only keys below the old path, so the folder's own key is set
        // here.
        node->setData(0, kNodeKey, Q(newPath));
        node->setText(0, newString);
        RefreshDeviceDisplay1();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Tre_DeviceList_AfterLabelEdit", true);
        cancel = true;
        gfl_StyleMsgBox(AppText("APPID_FRMDEVEXP_INVALIDFOLDERNAME_ERRMSG"), 16,
                        AppText("APPID_FRMDEVEXP_RENAMEFOLDER"));
        reopen();
    }
}

// True means the name is free. The folder being renamed is itself in the list, so a new name that
// differs from it only in letter case counts as taken. A parent that cannot be read also gives
// false.
bool Frm_DeviceExplorer::fb_ValidateFolderName(const std::string& parent, const std::string& name) {
    // Folder names compare without letter case, as the configuration folder always did.
    try {
        for (const std::string& f : gs_ListSubFolders(parent))
            if (Lower(f) == Lower(name)) return false;
        return true;
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fb_ValidateFolderName", true);
        return false;
    }
}

void Frm_DeviceExplorer::s_UpdateFolderPath(const std::string& folder, const std::string& newPath,
                                            const std::string& oldPath) {
    try {
        // The closing slash keeps a neighbour out: "/cfg/A/" does not match "/cfg/AB". With a new
        // path "/cfg/B", the key "/cfg/A/x" becomes "/cfg/B" plus "/x". Device nodes are keyed by
        // name and need no change.
        const QString oldPrefix = Q(oldPath + "/");
        for (QTreeWidgetItem* n : AllNodes())
            if (IsFolder(Image(n)) && Key(n).startsWith(oldPrefix))
                n->setData(0, kNodeKey, Q(newPath) + Key(n).mid(Q(oldPath).size()));
        // The outermost call has already changed all the keys; the deeper calls are there for the
        // configuration files, whose devices must learn their new path. The folder walked is the
        // renamed one, as the old path no longer exists.
        for (const std::string& sub : gs_ListSubFolders(folder))
            s_UpdateFolderPath(Join(folder, sub), newPath, oldPath);
        cls_User& user = o_User();
        for (const std::string& file : gs_ListConfigFiles(folder)) {
            const std::string base = file.substr(0, file.size() - 4);
            for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
                if (auto d = user.fo_GetDeviceFromList(i); d && d->LogicalDeviceName() == base)
                    d->SetCfgFileFullPath(Join(folder, base + ".cfg"));
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_UpdateFolderPath", true);
        // Passed on so that FolderNameEnded can tell the user and reopen the editor.
        throw;
    }
}

void Frm_DeviceExplorer::s_AddNewFolder(QTreeWidgetItem* parent) {
    if (!parent) return;
    try {
        const std::string parentPath = S(Key(parent));
        // A folder removed from the disk behind the explorer's back cannot take a new one.
        if (std::error_code gone; !fs::is_directory(parentPath, gone)) {
            gfl_StyleMsgBox(cls_Language::fc_SubstituteValuesInString(
                                AppText("APPID_FRMDEVICEEXPLORER_FOLDERGONE_ERRMSG"), {parentPath}),
                            kStyleInformation,
                            AppText("APPID_FRMDEVICEEXPLORER_ADDFOLDER_MSG_HDR"));
            return;
        }
        // The limit also ends the loop when the parent cannot be listed: fb_ValidateFolderName
        // then answers false for each name, and the search would never finish.
        constexpr int kMostNumberedNames = 1000;
        std::string name = "New Folder";
        // If "New Folder" is taken, "New Folder (2)" is tried, then "(3)" and so on up to
        // "(1000)".
        for (int i = 2; !fb_ValidateFolderName(parentPath, name); ++i) {
            if (i > kMostNumberedNames) throw GdxError(75, "No free folder name in " + parentPath);
            name = "New Folder (" + std::to_string(i) + ")";
        }
        const std::string path = Join(parentPath, name);
        std::error_code ec;
        // create_directory gives false without an error code if the folder already exists, so both
        // results are tested; a folder that was already there is not taken as the new one.
        if (!fs::create_directory(path, ec) || ec)
            throw GdxError(75, "Path/File access error: " + ec.message());
        QTreeWidgetItem* node = AddNode(parent, Q(path), Q(name), kClosedFolder);
        parent->setExpanded(true);
        i_LabelEditMode = 2;
        // The folder exists on the disk before the editor opens. Abandoning the edit leaves it
        // under the proposed name, and confirming another name goes through the ordinary folder
        // rename.
        StartLabelEdit(node, Q(name));
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Mnu_AddNewFolder_Click", true);
        const auto* g = dynamic_cast<const GdxError*>(&e);
        const std::int32_t number = g ? g->Number() : kErrUnknown;
        gfl_StyleMsgBox(gfc_ErrorBoxText(AppText("APPID_FRMDEVICEEXPLORER_CREATEFOLDER_ERRMSG"),
                                         number, e.what(), CurrentErrorContext()),
                        kStyleInformation, AppText("APPID_FRMDEVICEEXPLORER_ADDFOLDER_MSG_HDR"));
    }
}

void Frm_DeviceExplorer::Mnu_AddNewRootFolder_Click() {
    s_AddNewFolder(Tre_DeviceList->topLevelItem(0));
}

void Frm_DeviceExplorer::Mnu_AddNewFolder_Click() {
    // The current item is the folder that was right-clicked, since PrepareDeviceMenu set it and
    // shows this item on folders only.
    s_AddNewFolder(Tre_DeviceList->currentItem());
}

void Frm_DeviceExplorer::Mnu_RenameFolder_Click() {
    QTreeWidgetItem* node = Tre_DeviceList->currentItem();
    if (!node || !IsFolder(Image(node))) return;
    i_LabelEditMode = 2;
    StartLabelEdit(node, node->text(0));
}

void Frm_DeviceExplorer::Mnu_Rename_Click() {
    if (m_main->BusyRefuses(MenuItem("Mnu_Rename")->text())) return;
    try {
        QTreeWidgetItem* node = Tre_DeviceList->currentItem();
        if (!node || IsFolder(Image(node)) || Image(node) == kDeviceList) return;
        if (Settings().AutoRenameDependingOnTag()) {
            setFocus();
            // Automatic renaming is on, so the user must confirm a rename by hand; any answer but
            // Yes leaves the name alone.
            if (gfl_StyleMsgBox(AppText("APPID_MDIGDX_RENAME_AUTORENAMEINUSE_MSG"), 35,
                                AppText("APPID_COMMON_RENAMEDEVICE")) != kAnswerYes) {
                Tre_DeviceList->setFocus();
                return;
            }
            QApplication::processEvents();
            Tre_DeviceList->setFocus();
        }
        const std::string text = S(node->text(0));
        const size_t bracket = text.find('[');
        // Keeps what follows the bracket so that the label can be rebuilt after the edit: "Tank1 [
        // KLT  1.0 ]" leaves "KLT  1.0 ]", while the editor gets "Tank1".
        m_nodeTextRest = bracket == std::string::npos ? "" : Trim(text.substr(bracket + 1));
        i_LabelEditMode = 1;
        StartLabelEdit(node, Q(BaseName(text)));
        gs_UpdateMainCaption();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Mnu_Rename_Click", false);
    }
}

// ---- deleting a folder ----

void Frm_DeviceExplorer::RemoveNode(const QString& key) {
    const std::vector<QTreeWidgetItem*> nodes = AllNodes();
    // Starts at 1, so the root cannot be removed even if its key matches.
    for (size_t i = 1; i < nodes.size(); ++i)
        if (Key(nodes[i]) == key) {
            if (nodes[i]->parent() && nodes[i]->parent()->childCount() == 1)
                nodes[i]->parent()->setExpanded(false);
            delete nodes[i];
            // Returns at once, because the deletion leaves at least one pointer in the list
            // dangling.
            return;
        }
}

// Takes a device out of the tree, the bus and the list, in that order. The name is copied first,
// since the node and the connection are both addressed by it. False means that the list refused
// the removal; the node has already gone by then.
bool Frm_DeviceExplorer::RemoveListedDevice(std::int16_t index, bool active) {
    cls_User& user = o_User();
    auto dev = user.fo_GetDeviceFromList(index);
    if (!dev) throw GdxError(Ctx().gl_LastError, "Subscript out of range");
    std::string name = dev->LogicalDeviceName();
    if (active) gs_ReleaseActiveDescription(*dev);
    RemoveNode(Q(name));
    if (dev->SensorBusConnection) s_DisconnectDevice(index, name);
    // The client's removal disconnects the device and deletes its configuration file.
    if (const std::int32_t r = user.fl_RemoveDevice(index)) {
        std::string description = AppText("APPID_ERRSTR_REMOVE_DEVICE_FAILED");
        gs_ReportError(r, description, "", "", false);
        return false;
    }
    if (active) {
        user.SetActiveDevice(0);
        o_ActiveDevice() = nullptr;
    } else if (index < user.ActiveDevice()) {
        // Entries behind the removed one move up a place. With device 5 active, removing device 3
        // makes the active index 4, still the same device.
        user.SetActiveDevice(std::int16_t(user.ActiveDevice() - 1));
    }
    return true;
}

void Frm_DeviceExplorer::gs_DeleteDeviceFolder(const std::string& c_FolderPath,
                                               bool b_DeleteFolder) {
    // A sub-folder's call that ends early keeps its node, and so this folder's too.
    for (const std::string& sub : gs_ListSubFolders(c_FolderPath))
        gs_DeleteDeviceFolder(Join(c_FolderPath, sub), b_DeleteFolder);
    cls_User& user = o_User();
    cls_AppSettings& settings = Settings();
    // A configuration file whose device is not in the list is left on the disk, and it then keeps
    // the folder from being removed at the end.
    for (const std::string& file : gs_ListConfigFiles(c_FolderPath)) {
        const std::string base = file.substr(0, file.size() - 4);
        for (std::int16_t k = 1; k <= user.DeviceCount(); ++k) {
            auto dev = user.fo_GetDeviceFromList(k);
            if (!dev || dev->LogicalDeviceName() != base) continue;
            const bool active = k == user.ActiveDevice();
            if (active) {
                if (settings.FormCount() > 0) {
                    if (gfl_StyleMsgBox(AppText("APPID_GLBAS_SETACTDEV_CONF_MSGTEXT"), 292,
                                        AppText("APPID_GLBAS_SETACTDEV_CONF_MSGHEAD")) !=
                        kAnswerYes) {
                        // The device stays, and so must its folder. The flag is this call's own
                        // copy: an outer folder is held back by the sub-folder that remains in it.
                        b_DeleteFolder = false;
                        continue;
                    }
                    // The pages could not all be closed, so the whole call ends here; devices
                    // removed before this point stay removed.
                    if (!gfb_CloseDevicePages(*dev, "APPID_GLBAS_SETACTDEV_CONF_MSGHEAD")) return;
                }
                if (gfl_StyleMsgBox(AppText("APPID_FRMDEVLIST_REMDEV_CONF_MSGTEXT"), 292,
                                    AppText("APPID_FRMDEVLIST_REMDEV_CONF_MSGHEAD")) !=
                    kAnswerYes) {
                    b_DeleteFolder = false;
                    continue;
                }
            }
            if (!RemoveListedDevice(k, active)) return;
            // The removal has shifted the indexes and this file is dealt with, so the search
            // starts afresh from 1 for the next file.
            break;
        }
    }
    RefreshDeviceDisplay1();
    if (!b_DeleteFolder) return;
    QTreeWidgetItem* node = nullptr;
    const std::vector<QTreeWidgetItem*> nodes = AllNodes();
    for (size_t i = 1; i < nodes.size() && !node; ++i)
        if (Key(nodes[i]) == Q(c_FolderPath)) node = nodes[i];
    // A child still shown means that something below was kept.
    if (node && node->childCount() > 0) return;
    // Files the tree does not show are the user's own: the folder goes only once it is empty,
    // and one that still holds anything stays with its node.
    std::error_code ec;
    if (!fs::is_empty(c_FolderPath, ec) || ec) return;
    if (!fs::remove(c_FolderPath, ec) || ec)
        throw GdxError(75, "Path/File access error: " + ec.message());
    // The node goes last, so a folder that could not be removed from the disk stays visible.
    if (node) RemoveNode(Q(c_FolderPath));
}

void Frm_DeviceExplorer::Mnu_DeleteFolder_Click() {
    if (m_main->BusyRefuses(MenuItem("Mnu_DeleteFolder")->text())) return;
    QTreeWidgetItem* node = Tre_DeviceList->currentItem();
    if (!node || !IsFolder(Image(node))) return;
    try {
        // The empty title makes gfl_StyleMsgBox use the application's name.
        if (gfl_StyleMsgBox(AppText("APPID_FRMDEVEXP_DELETEFOLDER_MSG"), kStyleExclamation | 3,
                            "") != kAnswerYes)
            return;
        gs_DeleteDeviceFolder(S(Key(node)), true);
    } catch (const std::exception& e) {
        std::string text = AppText("APPID_FRMDEVICEEXPLORER_DELETEFOLDER_MSG_HDR");
        gfl_StyleMsgBox(text, kStyleInformation, AppText("APPID_COMMON_DELETETOFOLDER"));
        gs_ReportError(NumberOf(e), text, kForm, "Mnu_DeleteFolder_Click", true);
        // The deletion may have stopped halfway, with some devices already gone, so the display is
        // brought up to date.
        RefreshDeviceDisplay1();
    }
}

// ---- moving a device to another folder ----

void Frm_DeviceExplorer::Mnu_MoveToFolder_Click() {
    if (m_main->BusyRefuses(MenuItem("Mnu_MoveToFolder")->text())) return;
    QTreeWidgetItem* node = Tre_DeviceList->currentItem();
    if (!node || !node->parent()) return;
    try {
        // Parent's path plus device name, without the extension: "/cfg/A" and "Tank1" give
        // "/cfg/A/Tank1". The code below adds ".cfg" for the file and takes the name from after
        // the last slash.
        c_MoveSourcePath = Join(S(Key(node->parent())), S(Key(node)));
        {
            // The inner block destroys the dialog before any file is touched; its answer outlives
            // it in static members.
            Dlg_MoveFolder dialog(window());
            dialog.exec();
        }
        if (!Dlg_MoveFolder::b_MoveToFolderOK || Dlg_MoveFolder::c_MoveToFolderPath.empty()) return;
        const std::string target = Dlg_MoveFolder::c_MoveToFolderPath;
        const std::string name = c_MoveSourcePath.substr(c_MoveSourcePath.rfind('/') + 1);
        const std::string to = Join(target, name + ".cfg");
        std::error_code ec;
        // Never onto an existing file, the device's own included.
        if (fs::exists(to, ec)) throw GdxError(58, "File already exists");
        // The file moves first, and the tree follows only if that worked. A rename cannot cross
        // file systems, so a target on another volume ends in the error below.
        fs::rename(c_MoveSourcePath + ".cfg", to, ec);
        if (ec) throw GdxError(75, "Path/File access error: " + ec.message());
        // The old node has to go before the new one is added, as AddNode refuses a key that is
        // still in the tree.
        if (QTreeWidgetItem* old = NodeByKey(Q(name))) {
            if (old->parent() && old->parent()->childCount() == 1)
                old->parent()->setExpanded(false);
            delete old;
        }
        QTreeWidgetItem* folder = NodeByKey(Q(target));
        const std::int16_t i = DeviceIndexByName(Q(name));
        auto dev = o_User().fo_GetDeviceFromList(i);
        // By now the file has been moved and the old node is gone; if the target's node or the
        // device is missing, the error is reported without undoing either.
        if (!folder || !dev) throw GdxError(91, "Object variable not set");
        QTreeWidgetItem* moved =
            AddNode(folder, Q(name), Q(DeviceNodeText(i)), Q(gfc_DeviceNodeImage(*dev)));
        SetBold(moved, true);
        Tre_DeviceList->setCurrentItem(moved);
        // The device must know its new file, or it would go on naming a path that no longer
        // exists.
        dev->SetCfgFileFullPath(to);
        // Opens the target folder and each folder above it, so the moved device is in view.
        for (QTreeWidgetItem* p = folder; p; p = p->parent()) p->setExpanded(true);
    } catch (const std::exception& e) {
        std::string text = AppText("APPID_FRMDEVICEEXPLORER_MOVETOFOLDER_ERRMSG");
        gs_ReportError(NumberOf(e), text, kForm, "Mnu_MoveToFolder_Click", true);
        gfl_StyleMsgBox(text, kStyleInformation, AppText("APPID_COMMON_MOVEFOLDER"));
    }
}

}  // namespace gdx
