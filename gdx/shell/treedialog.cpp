/*
 * Lays out a tree above a right-aligned row of buttons and gives the Help button its action. The
 * constructor connects nothing to OK or Cancel and puts no rows in the tree, which leaves both to
 * the code that uses the frame.
 */
#include "gdx/shell/treedialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"

namespace gdx {

TreeDialog::TreeDialog(const QString& formName, const QString& tag, const QString& treeName,
                       QWidget* owner)
    : FormDialog(formName, tag, owner) {
    m_tree = Control<QTreeWidget>(treeName);
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmd_OK = Control<QPushButton>("cmd_OK", "APPID_CMDOK");
    cmd_Cancel = Control<QPushButton>("cmd_Cancel", "APPID_CMDCANCEL");
    cmd_Help = Control<QPushButton>("cmd_Help", "APPID_COMMON_HELP");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmd_OK, cmd_Cancel, cmd_Help}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addLayout(buttons);
    resize(360, 320);
    // Captured by value, because formName is a reference that may be gone by the time Help is
    // clicked.
    const std::string screen = "ScreenID_" + S(formName);
    connect(cmd_Help, &QPushButton::clicked, this, [screen] {
        // Errors are caught inside the slot, since an exception must not travel through Qt's event
        // loop.
        try {
            gs_GetHelp(screen);
        } catch (const GdxError& e) {
            std::string text = AppText("APPID_HELP_LOAD_ERRMSG");
            gs_ReportError(e.Number(), text, "", "", false);
        }
    });
}

}  // namespace gdx
