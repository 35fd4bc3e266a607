// The window tests' answer to a file dialog.
#pragma once

#include <QAbstractItemView>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

namespace hv::testing {

// Chooses `path` in a file dialog and accepts it, in one step: a row still selected in the
// views, or a folder still loading, would otherwise win over the chosen name.
inline void AnswerFileDialog(QFileDialog* dlg, const QString& path) {
    for (auto* view : dlg->findChildren<QAbstractItemView*>()) view->clearSelection();
    if (auto* name = dlg->findChild<QLineEdit*>("fileNameEdit"))
        name->setText(path);
    else
        dlg->selectFile(path);
    static_cast<QDialog*>(dlg)->accept();
}

}  // namespace hv::testing
