/*
 * Shows a message box built from a VB style number and gives the VB number of the button pressed.
 */
#include "gdx/comm/commbox.h"

#include <QMessageBox>

#include "gdx/core/context.h"
#include "gdx/core/ui/forms.h"

namespace gdx {

std::int32_t gfl_CommBox(QWidget* owner, const std::string& text, const std::string& title,
                         int style) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The masks split the style: 0x70 holds the icon and 7 the buttons, so 51 is 48 + 3, a warning
    // with Yes, No and Cancel.
    if ((style & 0x70) == 16) icon = QMessageBox::Critical;
    if ((style & 0x70) == 32) icon = QMessageBox::Question;
    if ((style & 0x70) == 48) icon = QMessageBox::Warning;
    if ((style & 0x70) == 64) icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if ((style & 7) == 1) buttons = QMessageBox::Ok | QMessageBox::Cancel;
    if ((style & 7) == 3) buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    if ((style & 7) == 4) buttons = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(icon, Q(title.empty() ? Ctx().ProgramTitle : title), Q(text), buttons, owner);
    // 256: the second button is the default one.
    if (style & 256) box.setDefaultButton((style & 7) == 1 ? QMessageBox::Cancel : QMessageBox::No);
    const int r = box.exec();
    // Any result other than Yes, No or OK is given as 2, Cancel.
    return r == QMessageBox::Yes ? 6 : r == QMessageBox::No ? 7 : r == QMessageBox::Ok ? 1 : 2;
}

}  // namespace gdx
