/*
 * Builds a window with a category tree and a message list and keeps both in step with the active
 * device. The constructor ends in Form_Load, which connects the device's signals and then starts
 * the status read. Device callbacks go to m_status, and once it reports complete data s_Refresh
 * sets the pictures and replays a click on the selected node. The click handler picks the summary
 * or one category by the picture number stored in the node. Node index, picture number and
 * category number are separate counts, tied together by m_nodeCategory and the offsets in the
 * header.
 */
#include "gdx/reports/diagnostics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/reports/formsupport.h"

namespace gdx {

namespace {

constexpr const char* kName = "Frm_Diagnostics";
constexpr int kPictureRole = Qt::UserRole;
constexpr int kTreeWidth = 209;  // 3135 twips

struct NodeDef {
    const char* Key;
    const char* TextKey;
};
// Entry k names category k, so the order must be that of kDiagCategoryTable. A missing row would
// still compile and leave null pointers for the last category.
constexpr std::array<NodeDef, kDiagCategories> kNodes = {{
    {"DeviceStat", "APPID_COMMON_DEVICESTATUS"},
    {"Errors", "APPID_FRMDIAGNOSTICS_TREENODEDEVICEERRORS"},
    {"Warnings", "APPID_FRMDIAGNOSTICS_TREENODEDEVICEWARNINGS"},
    {"MeasureStat", "APPID_FRMDIAGNOSTICS_TREENODEMEASUREMENTSTATUS"},
    {"InterfaceStat", "APPID_FRMDIAGNOSTICS_TREENODEINTERFACESTATUS"},
    {"VolumeStat", "APPID_FRMDIAGNOSTICS_TREENODEVOLSTATUS"},
    {"AO1Stat", "APPID_FRMDIAGNOSTICS_TREENODEAO1STATUS"},
    {"AO2Stat", "APPID_FRMDIAGNOSTICS_TREENODEAO2STATUS"},
}};

}  // namespace

Frm_Diagnostics::Frm_Diagnostics(QWidget* parent) : QWidget(parent) {
    setObjectName(kName);
    binding::Set(this, "Tag", "APPID_COMMON_DIAGNOSTICS");
    Tre_DiagList = new QTreeWidget(this);
    Tre_DiagList->setObjectName("Tre_DiagList");
    Tre_DiagList->setHeaderHidden(true);
    Tre_DiagList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tre_DiagList->setFixedWidth(kTreeWidth);
    Lst_DiagMsgs = new QListWidget(this);
    Lst_DiagMsgs->setObjectName("Lst_DiagMsgs");
    gs_KeepRowsInView(Lst_DiagMsgs);
    cmd_Close = gfo_Button(this, "cmd_Close", "APPID_CMDCLOSE");
    cmd_Help = gfo_Button(this, "cmd_Help", "APPID_COMMON_HELP");
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(Tre_DiagList);
    top->addWidget(Lst_DiagMsgs, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmd_Close);
    buttons->addWidget(cmd_Help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    setMinimumSize(480, 261);  // 7200 x 3915 twips

    connect(cmd_Close, &QPushButton::clicked, this, &QObject::deleteLater);
    connect(cmd_Help, &QPushButton::clicked, this,
            [] { gs_GetHelp(std::string("ScreenID_") + kName); });
    // Only a real click raises itemClicked; setCurrentItem in fv_InitDiagnostics does not, so the
    // waiting lines stay in the list.
    connect(Tre_DiagList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node, int) { Tre_DiagList_NodeClick(node); });
    // The tree never collapses.
    connect(Tre_DiagList, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem* node) { node->setExpanded(true); });
    Form_Load();
}

Frm_Diagnostics::~Frm_Diagnostics() {
    s_Unload();
}

void Frm_Diagnostics::Form_Load() {
    resize(480, 288);  // 7200 x 4320 twips
    cls_User& user = o_User();
    // The shared pointer keeps the device object alive while the window uses it. It may be null:
    // the load then goes on, and fv_InitDiagnostics turns it into error 91.
    m_device = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (auto& s = Ctx().o_AppSettings) {
        s->FormCount(std::int16_t(s->FormCount() + 1));
        s->DeviceFormCount(std::int16_t(s->DeviceFormCount() + 1));
    }
    setWindowTitle(AppQ("APPID_COMMON_DIAGNOSTICS"));
    cmd_Close->setText(AppQ("APPID_CMDCLOSE"));
    cmd_Help->setText(AppQ("APPID_COMMON_HELP"));
    // The root must exist before fv_InitDiagnostics, which hangs the categories under Node(1).
    auto* root = new QTreeWidgetItem(Tre_DiagList, QStringList{AppQ("APPID_COMMON_DIAGNOSTICS")});
    root->setData(0, Qt::UserRole + 1, "Diagnostics");
    s_SetPicture(root, kDiagPictureRoot);
    root->setExpanded(true);
    Lst_DiagMsgs->clear();
    Lst_DiagMsgs->addItem(AppQ("APPID_FRMDIAGNOSTICS_LSTITEM_DIAGNOSTIC_SUMMARY") + ":");
    Lst_DiagMsgs->addItem(AppQ("APPID_FRMDIAGNOSTICS_LSTITEM_WAITING") + "...");
    fl_LoadWindowState(this);
    if (m_device) {
        cls_VIDevice* dev = m_device.get();
        // The handles are kept so that s_Unload can cut them itself: Qt would drop them only in
        // the QObject destructor, after m_status is gone. Connecting before the group is created
        // also means that an early update is not missed.
        m_events.push_back(
            connect(dev, &cls_VIDevice::Callback, this,
                    [this](const hv::Variant& v, std::int32_t, std::int32_t group,
                           std::int32_t count, const hv::Variant& items, const hv::Variant& q) {
                        o_ActiveDevEvents_Callback(v, group, count, items, q);
                    }));
        m_events.push_back(
            connect(dev, &cls_VIDevice::CloseConfigForms, this, &QObject::deleteLater));
        m_events.push_back(
            connect(dev, &cls_VIDevice::CloseDeviceForms, this, &QObject::deleteLater));
    }
    m_selectedNode = 1;
    if (const std::int32_t rc = fv_InitDiagnostics(); rc != 0) {
        std::string text = AppText("APPID_ERRSTR_LOAD_DIAGNOSTIC_MSG_FAILED");
        gs_ReportError(rc, text, "", "", false);
    }
}

std::int32_t Frm_Diagnostics::fv_InitDiagnostics() {
    try {
        if (!m_device) throw GdxError(91, "Object variable or With block variable not set");
        m_status.s_PrepareStatusTags(*m_device);
        m_nodeCategory.clear();
        for (int k = 0; k < kDiagCategories; ++k) {
            if (!m_status.Supported(k)) continue;
            auto* node = new QTreeWidgetItem(Node(1), QStringList{AppQ(kNodes[size_t(k)].TextKey)});
            node->setData(0, Qt::UserRole + 1, kNodes[size_t(k)].Key);
            s_SetPicture(node, DiagDisabledPicture(k), false);
            // Unsupported categories leave no gap in the tree, so position and category drift
            // apart. With 0, 1 and 3 supported the vector is {0, 1, 3}, and node 4 is category 3.
            m_nodeCategory.push_back(k);
        }
        // The window does not block its load for the first data: the waiting line stays until
        // the first complete update arrives, which lists the node then selected.
        if (!m_status.s_StartStatusRead()) {
            if (Ctx().gl_LastError != 0) return Ctx().gl_LastError;
            s_ListSummary();  // no status register to wait for
        }
        s_FitTreeToItsRows();
        Tre_DiagList->setCurrentItem(Node(1));
        return 0;
    } catch (const GdxError& e) {
        Ctx().gl_LastError = e.Number();
        return e.Number();
    }
}

// The tree keeps its width unless a category's name needs more: names are not cut.
void Frm_Diagnostics::s_FitTreeToItsRows() {
    QHeaderView* header = Tre_DiagList->header();
    // While the last section stretches, the only column fills the viewport and its width says
    // nothing about the text, so stretching is off for the measurement. The frame counts on both
    // sides: a column of 230 with a frame of 1 asks for 232, one of 180 keeps 209.
    header->setStretchLastSection(false);
    Tre_DiagList->resizeColumnToContents(0);
    const int rows = Tre_DiagList->columnWidth(0) + 2 * Tre_DiagList->frameWidth();
    header->setStretchLastSection(true);
    Tre_DiagList->setFixedWidth(std::max(kTreeWidth, rows));
}

// Index 1 is the root and index 2 its first child, hence the offset of 2. The result is null for
// an empty tree or an index past the last child.
QTreeWidgetItem* Frm_Diagnostics::Node(int index) const {
    QTreeWidgetItem* root = Tre_DiagList->topLevelItem(0);
    if (index == 1 || !root) return root;
    return root->child(index - 2);
}

int Frm_Diagnostics::NodePicture(int index) const {
    QTreeWidgetItem* n = Node(index);
    return n ? n->data(0, kPictureRole).toInt() : 0;
}

void Frm_Diagnostics::s_SetPicture(QTreeWidgetItem* node, int picture, bool known) {
    // The number is stored even when the icon is then left blank, since Tre_DiagList_NodeClick
    // decides by it what to list.
    node->setData(0, kPictureRole, picture);
    // A category without indications shows a tick, not a warning (greyed, a warning triangle
    // still reads as a warning); one not read yet, or whose read failed, shows neither.
    if (picture != kDiagPictureRoot && picture > 9 && !known) {
        node->setIcon(0, QIcon());
        return;
    }
    // The root's number 1 is also below 10, so it is tested first. Category 3 gets the warning
    // icon with 5 and the tick with 13.
    node->setIcon(0, style()->standardIcon(picture == kDiagPictureRoot ? QStyle::SP_ComputerIcon
                                           : picture <= 9 ? QStyle::SP_MessageBoxWarning
                                                          : QStyle::SP_DialogApplyButton));
    // A row is the wider by its icon once its category is read: the tree widens with it.
    if (node != Tre_DiagList->topLevelItem(0)) s_FitTreeToItsRows();
}

void Frm_Diagnostics::o_ActiveDevEvents_Callback(const hv::Variant& va_Values,
                                                 std::int32_t l_GroupID, std::int32_t l_Count,
                                                 const hv::Variant& l_ItemIndex,
                                                 const hv::Variant& l_Quality) {
    if (m_unloaded) return;
    try {
        if (!m_status.fb_HandleCallback(va_Values, l_GroupID, l_Count, l_ItemIndex, l_Quality))
            return;
    } catch (const std::exception& e) {
        // The device object logs a failure of its event handlers silently.
        gs_ReportException(e, kName, "o_ActiveDevEvents_Callback", true);
        return;
    }
    // A handled callback need not complete the data: when status bits call for detail registers,
    // DataReady stays false until the second group has answered, and the old display is left
    // standing.
    if (m_status.DataReady()) s_Refresh();
}

void Frm_Diagnostics::s_Refresh() {
    for (size_t i = 0; i < m_nodeCategory.size(); ++i) {
        const int k = m_nodeCategory[i];
        const int index = int(i) + 2;
        // The listed category too: its picture says whether it holds indications.
        s_SetPicture(Node(index),
                     m_status.Count(k) >= 1 ? DiagEnabledPicture(k) : DiagDisabledPicture(k));
    }
    // The click handler is reused to redraw the list, so new data appears without moving the
    // user's selection. The pictures must be set first because the handler reads them.
    Tre_DiagList_NodeClick(Node(m_selectedNode));
}

void Frm_Diagnostics::Tre_DiagList_NodeClick(QTreeWidgetItem* node) {
    if (!node || !m_status.DataReady()) return;
    QTreeWidgetItem* root = Tre_DiagList->topLevelItem(0);
    m_selectedNode = node == root ? 1 : root->indexOfChild(node) + 2;
    const int picture = node->data(0, kPictureRole).toInt();
    try {
        if (picture == kDiagPictureRoot) {
            s_ListSummary();
        } else if (picture >= 2 && picture <= 9) {
            // Pictures 2 to 9 carry the category in themselves: 5 means category 3. Pictures from
            // 10 up take the next branch, which finds the category by node position.
            s_ListCategory(node, picture - 2);
        } else if (m_selectedNode >= 2 && size_t(m_selectedNode - 2) < m_nodeCategory.size()) {
            // A category without indications says so rather than leaving the click unanswered.
            s_ListCategory(node, m_nodeCategory[size_t(m_selectedNode - 2)]);
        }
    } catch (const std::exception& e) {
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string text = AppText("APPID_ERRSTR_GET_DIAFNOSTIC_MSG_FAILED");
        gs_ReportError(g ? g->Number() : kErrUnknown, text, kName, "Tre_DiagList_NodeClick", false);
    }
}

void Frm_Diagnostics::s_ListSummary() {
    Lst_DiagMsgs->clear();
    Lst_DiagMsgs->addItem(AppQ("APPID_FRMDIAGNOSTICS_LSTITEM_DIAGNOSTIC_SUMMARY") + ":");
    Lst_DiagMsgs->addItem(" ");
    // Names are padded by measured pixels, because in a proportional font equal character counts
    // would not line up.
    const QFontMetrics metrics(Lst_DiagMsgs->font());
    std::vector<std::pair<int, QString>> names;
    int widest = 0;
    for (int k = 0; k < kDiagCategories; ++k) {
        if (!m_status.Supported(k)) continue;
        const QString name =
            Q(gfc_DeviceText(*m_device, m_status.StatusTag(k), kCsrRegister)) + ":";
        widest = std::max(widest, metrics.horizontalAdvance(name));
        names.emplace_back(k, name);
    }
    for (auto& [k, name] : names) {
        // The loop adds at least one space, so even the widest name ends beyond `widest`. The
        // names then end within about one space's width of each other, and the tabs start from
        // nearly the same place.
        do name += ' ';
        while (metrics.horizontalAdvance(name) <= widest);
        Lst_DiagMsgs->addItem(name + "\t\t" +
                              (m_status.CFail(k) ? QString(kDiagCFail) : Q(m_status.Summary(k))));
    }
    Lst_DiagMsgs->addItem(" ");
    Lst_DiagMsgs->addItem(AppQ("APPID_FRMDIAGNOSTICS_CLICK_NODE"));
}

void Frm_Diagnostics::s_ListCategory(QTreeWidgetItem* node, int k) {
    Lst_DiagMsgs->clear();
    Lst_DiagMsgs->addItem(node->text(0) + ":");
    Lst_DiagMsgs->addItem(" ");
    const auto& msgs = m_status.Messages(k);
    if (msgs.empty()) Lst_DiagMsgs->addItem(AppQ("APPID_FRMDIAGNOSTICS_NOINDICATIONS"));
    for (size_t i = 0; i < msgs.size(); ++i) {
        const std::string& entry = msgs[i];
        // A failed category counts its marker as one message, so s_Refresh gave it the enabled
        // picture. That is taken back here: category 1 goes from 3 to 11, without an icon.
        // Node(m_selectedNode) is the listed node because the click handler sets the index first.
        if (entry == kDiagCFail) s_SetPicture(Node(m_selectedNode), DiagDisabledPicture(k), false);
        if (k == 1 || k == 2) {
            Lst_DiagMsgs->addItem(Q("- " + entry));
            if (!m_status.ReadDetails()) continue;
            for (const std::string& detail : m_status.Details(k, i)) {
                // The text before the first '%' must match the message, ignoring case. For the
                // message "Sensor", the detail "Sensor%Open circuit" adds the indented line "Open
                // circuit"; a detail without '%' is passed over.
                const size_t cut = detail.find('%');
                if (cut == std::string::npos) continue;
                if (gfc_Lower(detail.substr(0, cut)) == gfc_Lower(entry))
                    Lst_DiagMsgs->addItem(Q("\t- " + detail.substr(cut + 1)));
            }
        } else {
            Lst_DiagMsgs->addItem(Q("- " + gfc_DeviceText(*m_device, entry, kCsrEntries)));
        }
    }
}

void Frm_Diagnostics::s_Unload() {
    if (m_unloaded) return;
    // Set before the teardown steps, so that a callback or a second call arriving during them
    // returns at once.
    m_unloaded = true;
    for (const auto& c : m_events) QObject::disconnect(c);
    if (auto& s = Ctx().o_AppSettings) {
        s->FormCount(std::int16_t(s->FormCount() - 1));
        s->DeviceFormCount(std::int16_t(s->DeviceFormCount() - 1));
    }
    // The destructor calls this, and an exception leaving a destructor would end the program, so a
    // failure becomes a message instead.
    try {
        m_status.s_Stop();
        fl_SaveWindowState(this);
    } catch (const std::exception&) {
        gs_AddInfoMessage("APPID_COMMON_REMGRPFAILED");
    }
}

}  // namespace gdx
