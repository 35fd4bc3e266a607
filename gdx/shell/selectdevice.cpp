/*
 * Joins the configuration folder on disk with the user's device list: a file gets a node only when
 * a listed device bears its base name. The constructor fills the tree with all such devices; a
 * caller who wants the filtered tree calls LoadSelectSensorDevices before exec, which builds it
 * anew. The preselection and the clicks write the same name, OK confirms it, and done() clears it
 * when it is unconfirmed.
 */
#include "gdx/shell/selectdevice.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/shell/explorer.h"

namespace gdx {

namespace {
// Told by exclusion: a device whose type has no image of its own carries an empty one and still
// counts as a device.
bool IsDeviceNode(const QTreeWidgetItem* n) {
    const QString image = n->data(0, kNodeImage).toString();
    return image != "DeviceList" && image != "OpenFolder" && image != "ClosedFolder";
}
void SetBold(QTreeWidgetItem* n, bool bold) {
    QFont f = n->font(0);
    f.setBold(bold);
    n->setFont(0, f);
}
}  // namespace

dlg_SelectTreeVw::dlg_SelectTreeVw(QWidget* owner)
    : TreeDialog("dlg_SelectTreeVw", "APPID_COMMON_SELECTDEVICE", "Tre_SelectDeviceList", owner) {
    Tre_SelectDeviceList = m_tree;

    gs_LoadLanguageStrings(this);
    fl_LoadWindowState(this);
    LoadSelectDevices();

    connect(Tre_SelectDeviceList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* n) { NodeClick(n); });
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] {
        c_SelectedDeviceName.clear();
        b_SelectionConfirmed = false;
        reject();
    });
}

void dlg_SelectTreeVw::LoadSelectDevices() {
    b_AllDevices = true;
    Fill();
}

void dlg_SelectTreeVw::LoadSelectSensorDevices() {
    b_AllDevices = false;
    Fill();
}

// Drops the earlier nodes and the earlier choice first, as it runs again when the filter changes.
void dlg_SelectTreeVw::Fill() {
    Tre_SelectDeviceList->clear();
    c_SelectedDeviceName.clear();
    const std::string root = Ctx().o_AppSettings ? Ctx().o_AppSettings->ConfigFilePath() : "";
    auto* node = new QTreeWidgetItem(Tre_SelectDeviceList, {AppQ("APPID_COMMON_DEVICELIST")});
    node->setData(0, kNodeKey, Q(root));
    node->setData(0, kNodeImage, "DeviceList");
    node->setExpanded(true);
    s_GetDirStructure(root, node);
    cls_User& user = o_User();
    auto active =
        user.ActiveDevice() > 0 ? user.fo_GetDeviceFromList(user.ActiveDevice()) : nullptr;
    // With no active device nothing is preselected, and OK on a tree with entries asks for a
    // choice.
    if (!active) return;
    QTreeWidgetItem* preselected = nullptr;
    for (QTreeWidgetItemIterator it(Tre_SelectDeviceList); *it; ++it) {
        // The key is compared because a device node's key is the logical name, while its text
        // comes from DeviceNodeText. If the filter left the active device out, nothing matches and
        // the name stays empty.
        const bool match = (*it)->data(0, kNodeKey).toString() == Q(active->LogicalDeviceName());
        SetBold(*it, match);
        if (match) {
            preselected = *it;
            c_SelectedDeviceName = active->LogicalDeviceName();
        }
    }
    if (preselected)
        for (QTreeWidgetItem* p = preselected->parent(); p && p->parent(); p = p->parent())
            p->setExpanded(true);
}

// Sub-folders are added, each with its own contents, before the devices, so they stand first at
// every level. A folder's key is its full path: "/cfg" and "A" give "/cfg/A", and a path ending in
// a slash gets no second one.
void dlg_SelectTreeVw::s_GetDirStructure(const std::string& path, QTreeWidgetItem* node) {
    for (const std::string& name : gs_ListSubFolders(path)) {
        const std::string key = (path.ends_with('/') ? path : path + "/") + name;
        auto* folder = new QTreeWidgetItem(node, {Q(name)});
        folder->setData(0, kNodeKey, Q(key));
        folder->setData(0, kNodeImage, "ClosedFolder");
        s_GetDirStructure(key, folder);
    }
    cls_User& user = o_User();
    for (const std::string& file : gs_ListConfigFiles(path)) {
        // Cuts a four-character ending, dot included: "Tank1.abc" becomes "Tank1".
        const std::string base = file.substr(0, file.size() - 4);
        for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
            auto d = user.fo_GetDeviceFromList(i);
            if (!d || d->LogicalDeviceName() != base) continue;
            std::string type = d->DeviceType();
            std::transform(type.begin(), type.end(), type.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            // With the filter on, only ysl and bsk devices stay, and only if their version does
            // not compare below 2A1; a klt device is skipped whatever its version.
            if (!b_AllDevices && (!(type == "ysl" || type == "bsk") ||
                                  gfl_VersionComp(d->DeviceVersion(), "2A1") < 0))
                continue;
            auto* n = new QTreeWidgetItem(node, {Q(DeviceNodeText(i))});
            n->setData(0, kNodeKey, Q(base));
            std::string image;
            // Type "ysl" gives the image "YSLDevice"; a type outside this list leaves it empty.
            for (const char* family : {"ysl", "bsk", "klt", "vrn", "prn"})
                if (type == family) image = QString(family).toUpper().toStdString() + "Device";
            n->setData(0, kNodeImage, Q(image));
        }
    }
}

// Clicking a folder or the root clears the choice but leaves the bold type where it was.
void dlg_SelectTreeVw::NodeClick(QTreeWidgetItem* node) {
    c_SelectedDeviceName.clear();
    if (!node || !IsDeviceNode(node)) return;
    c_SelectedDeviceName = S(node->text(0));
    for (QTreeWidgetItemIterator it(Tre_SelectDeviceList); *it; ++it)
        SetBold(*it, (*it)->text(0) == node->text(0));
}

void dlg_SelectTreeVw::done(int result) {
    if (!b_SelectionConfirmed) c_SelectedDeviceName.clear();
    TreeDialog::done(result);
}

void dlg_SelectTreeVw::cmd_OK_Click() {
    // Set before accept(), which runs done() at once and would otherwise find the choice
    // unconfirmed and clear it.
    b_SelectionConfirmed = true;
    // With nothing under the root there is nothing to choose: the dialog closes as accepted but
    // unconfirmed, with an empty name.
    if (Tre_SelectDeviceList->topLevelItem(0)->childCount() == 0) {
        b_SelectionConfirmed = false;
        accept();
    } else if (!c_SelectedDeviceName.empty()) {
        accept();
    } else {
        QMessageBox box(QMessageBox::Information, AppQ("APPID_COMMON_SELECTDEVICE"),
                        AppQ("APPID_DLGSELECTTREE_SELECT"), QMessageBox::Ok, this);
        box.exec();
    }
}

}  // namespace gdx
