// Where a window of the program opens: centred on its owner (the window it belongs to, else
// the active one, else its screen) and whole on its screen, title bar included. A window the
// program placed itself (a kept place) keeps its place, moved only as far as it must to be
// whole; a dialog with a parent is Qt's to centre on it once the parent is on the screen (over
// a parent not yet mapped, the rule's). Menus, tool tips, tool windows and child windows are
// left alone. UI thread only.
#pragma once

class QWidget;

namespace hv::forms {

// Places every window the application opens from now on, once, as it is first shown.
// Installed at the program's start; a second call does nothing.
void PlaceNewWindows();

// The place rule itself, for a window about to be shown: centred on `owner` unless `keep`,
// then whole on the screen (made smaller where it is larger than the screen's room).
void PlaceWindow(QWidget* window, const QWidget* owner, bool keep);

// A shown window whose frame lies past an edge of its screen's free area moves back inside it
// (up and left first: its title bar stays within reach); never resized, a maximised, full-screen
// or minimised window left alone.
void KeepWholeOnScreen(QWidget* window);

}  // namespace hv::forms
