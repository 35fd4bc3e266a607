// Frm_SelectDir: picks one of the five working folders for the preferences dialog. It starts in
// the folder of the preferences text box of the kind, else the stored folder, else the program
// folder, and on OK writes the chosen folder into that text box; it stores nothing itself.
// Drv_Select lists the mounted volumes (the drives of this platform), Dir_Select their folders.
#pragma once

#include <QString>

#include "platform/forms/dialog.h"

class QComboBox;
class QFileSystemModel;
class QTreeView;

namespace gdx {

class Frm_SelectDir : public hv::forms::FormDialog {
public:
    // `preferences` is the form whose folder text boxes the dialog reads and writes.
    explicit Frm_SelectDir(QWidget* preferences);
    void Init(const QString& c_FileType, const QString& c_FormCaption);
    QString SelectedFolder() const;
    // Moves the folder list to a folder (used by the drive list and by tests).
    void SetFolder(const QString& folder);

private:
    void DriveChanged();
    void Cmd_OK_Click();

    QWidget* m_preferences;
    QString m_kind;
    QComboBox* Drv_Select;
    QTreeView* Dir_Select;
    QFileSystemModel* m_model;
};

}  // namespace gdx
