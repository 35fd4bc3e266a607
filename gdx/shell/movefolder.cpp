/*
 * Lets the user pick a target folder from a tree of the configuration folder and its subfolders.
 * The constructor clears the result, fills the whole tree and connects the buttons; a click on a
 * node then stores its path, and OK confirms it. Path and flag outlive the dialog, so the path
 * counts only when the flag is true.
 */
#include "gdx/shell/movefolder.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/model/user.h"
#include "gdx/shell/explorer.h"

namespace gdx {

Dlg_MoveFolder::Dlg_MoveFolder(QWidget* owner)
    : TreeDialog("Dlg_MoveFolder", "APPID_COMMON_MOVEFOLDER", "Tre_FolderList", owner) {
    Tre_FolderList = m_tree;

    cls_User& user = o_User();
    // Sets the shared active device anew from the user's list; the caption goes without a name
    // when none is found.
    o_ActiveDevice() = user.fo_GetDeviceFromList(user.ActiveDevice());
    QString caption = AppQ("APPID_COMMON_MOVEFOLDER");
    if (o_ActiveDevice()) caption += " - [" + Q(o_ActiveDevice()->LogicalDeviceName()) + "]";
    setWindowTitle(caption);
    for (QPushButton* b : {cmd_OK, cmd_Cancel, cmd_Help})
        b->setText(AppQ(S(binding::Get(b, "Tag").toString())));
    // Clears an earlier run's choice, so closing the dialog without OK reads as no move.
    b_MoveToFolderOK = false;
    c_MoveToFolderPath.clear();

    const std::string root = Ctx().o_AppSettings ? Ctx().o_AppSettings->ConfigFilePath() : "";
    auto* node = new QTreeWidgetItem(Tre_FolderList, {"Root"});
    node->setData(0, kNodeKey, Q(root));
    node->setData(0, kNodeImage, "OpenFolder");
    node->setExpanded(true);
    s_AddFolderNodes(root, node);

    connect(Tre_FolderList, &QTreeWidget::itemClicked, this,
            [](QTreeWidgetItem* n) { c_MoveToFolderPath = S(n->data(0, kNodeKey).toString()); });
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] {
        b_MoveToFolderOK = false;
        reject();
    });
}

void Dlg_MoveFolder::s_AddFolderNodes(const std::string& path, QTreeWidgetItem* node) {
    for (const std::string& name : gs_ListSubFolders(path)) {
        // Adds a slash only where the path lacks one: "/cfg" and "/cfg/" with "A" both give
        // "/cfg/A".
        const std::string key = (path.ends_with('/') ? path : path + "/") + name;
        auto* child = new QTreeWidgetItem(node, {Q(name)});
        child->setData(0, kNodeKey, Q(key));
        child->setData(0, kNodeImage, "OpenFolder");
        // Goes down depth first and ends at folders without subfolders.
        s_AddFolderNodes(key, child);
        child->setExpanded(true);
    }
}

void Dlg_MoveFolder::cmd_OK_Click() {
    // With only the root there is nowhere to move to: the dialog closes as accepted, but the flag
    // stays false.
    if (Tre_FolderList->topLevelItem(0)->childCount() == 0) {
        accept();
    } else if (!c_MoveToFolderPath.empty()) {
        b_MoveToFolderOK = true;
        accept();
    } else {
        // Nothing was clicked yet, so the dialog stays open after the box.
        QMessageBox box(QMessageBox::Information, AppQ("APPID_COMMON_MOVEFOLDER"),
                        AppQ("APPID_DLGMOVEFOLDER_SELECT"), QMessageBox::Ok, this);
        box.exec();
    }
}

}  // namespace gdx
