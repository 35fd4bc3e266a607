// Dlg_MoveFolder: the configuration folder and all its sub-folders, fully expanded, for
// choosing the folder a device moves to. It moves nothing: its answer is left in the two
// results below, which every opening resets. UI thread only.
#pragma once

#include <string>

#include "gdx/shell/treedialog.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

#pragma GCC visibility push(hidden)

namespace gdx {

class Dlg_MoveFolder : public TreeDialog {
    Q_OBJECT
public:
    explicit Dlg_MoveFolder(QWidget* owner = nullptr);

    // True only when OK closed the dialog with a folder chosen; the chosen folder's path.
    static inline bool b_MoveToFolderOK = false;
    static inline std::string c_MoveToFolderPath;

    QTreeWidget* Tree() const { return Tre_FolderList; }
    void cmd_OK_Click();

private:
    void s_AddFolderNodes(const std::string& path, QTreeWidgetItem* node);

    QTreeWidget* Tre_FolderList;
};

}  // namespace gdx

#pragma GCC visibility pop
