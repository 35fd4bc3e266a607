// The message box of a Win32 style word (buttons in the low four bits, the icon in the next
// four, the default button above them) as QMessageBox shows it. The boxes of the libraries
// and of the programs all come here, so a box has the same buttons, default and answer
// whichever layer asked for it. UI thread only.
#pragma once

#include <QString>

class QWidget;

namespace hv::forms {

// The room a window manager's frame takes beside a window's title (its icon and buttons: some 150
// px under openbox, which cuts a title in its middle): a box is that much wider than its title.
inline constexpr int kTitleBarButtonsWidth = 160;

// The width at which the window's title shows whole beside the frame's buttons.
int TitleWidth(const QWidget* window);

// Widens the laid-out `box` to its whole title beside the frame's buttons, to at most 640 px (a
// longer title is cut, not the screen filled). Call it again after the title changes.
void FitToTitle(QWidget* box);

// Shows the box modal over `owner` (centred on it; on the screen without one) and returns
// the Win32 answer of the button pressed: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes,
// 7 No. Escape, and closing the box, answer Cancel where it has one, else No, else Abort, else
// OK.
int StyleMessageBox(const QString& text, const QString& title, unsigned style, QWidget* owner,
                    const QString& objectName = QStringLiteral("StyleMsgBox"));

}  // namespace hv::forms
