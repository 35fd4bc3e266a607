// The common file dialog of gdx's commands: a save or an open dialog that keeps its last file
// name. UI thread only.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace gdx {

struct CommonDialog {
    QString InitDir, DialogTitle, Filter, FileName;
    // With CancelError a Cancel ends the command that opened the dialog quietly.
    bool CancelError = true;
    // The dialog's object name, by which the help and the tests find it.
    QString ObjectName = "Dlg_GDXMDI";
    // The dialog as a save or an open dialog over the owner: false on Cancel; FileName then
    // holds the chosen path. The filter is a bare pattern or description|pattern pairs.
    bool ShowSave(QWidget* owner);
    bool ShowOpen(QWidget* owner);

private:
    bool Show(QWidget* owner, bool save);
};

// gdx's own file dialog (not the desktop's): its list shows every size, type and date whole,
// which the column widths the dialog restores from the user's earlier dialogs cut. Call it
// before the dialog opens.
void FitFileDialogColumns(QFileDialog& dlg);

}  // namespace gdx
