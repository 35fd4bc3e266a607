// The frame the two tree dialogs of the device explorer share: a tree over OK, Cancel and
// Help, Help opening the form's own help topic.
#pragma once

#include "platform/forms/dialog.h"

class QPushButton;
class QTreeWidget;

#pragma GCC visibility push(hidden)

namespace gdx {

class TreeDialog : public hv::forms::FormDialog {
protected:
    TreeDialog(const QString& formName, const QString& tag, const QString& treeName,
               QWidget* owner);

    QTreeWidget* m_tree;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;
};

}  // namespace gdx

#pragma GCC visibility pop
