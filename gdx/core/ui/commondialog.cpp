/*
 * Runs Qt's own file dialog from the fields of CommonDialog. ShowSave and ShowOpen both go through
 * Show, which builds a fresh dialog each time and writes the chosen path back to FileName, where
 * the next call finds it as the preselected file.
 */
#include "gdx/core/ui/commondialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QStringList>
#include <QTreeView>

namespace gdx {

void FitFileDialogColumns(QFileDialog& dlg) {
    auto* view = dlg.findChild<QTreeView*>("treeView");
    // A native dialog has no such view, so there is nothing to fit.
    if (!view) return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < header->count(); ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

bool CommonDialog::ShowSave(QWidget* owner) {
    return Show(owner, true);
}

bool CommonDialog::ShowOpen(QWidget* owner) {
    return Show(owner, false);
}

bool CommonDialog::Show(QWidget* owner, bool save) {
    QFileDialog dlg(owner, DialogTitle, InitDir);
    dlg.setObjectName(ObjectName);
    // Must come before FitFileDialogColumns, which needs the widgets of Qt's own dialog.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    FitFileDialogColumns(dlg);
    // The commands ask their own questions about existing and missing files.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    const QStringList parts = Filter.split('|');
    if (parts.size() < 2) {
        filters << Filter;
    } else {
        // "Text (*.txt)|*.txt;*.log" becomes "Text (*.txt *.log)": the description is cut at its
        // first bracket. A last part without a partner is dropped.
        for (int i = 0; i + 1 < parts.size(); i += 2)
            filters << parts[i].section('(', 0, 0).trimmed() + " (" +
                           QString(parts[i + 1]).replace(';', ' ') + ")";
    }
    dlg.setNameFilters(filters);
    if (!FileName.isEmpty()) dlg.selectFile(FileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        // With CancelError set, the earlier name survives a Cancel.
        if (!CancelError) FileName.clear();
        return false;
    }
    FileName = dlg.selectedFiles().front();
    return true;
}

}  // namespace gdx
