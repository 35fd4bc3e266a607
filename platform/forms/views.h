// A tree or list of names that a user reads whole: a line longer than the view scrolls sideways
// rather than losing its end to an ellipsis.
#pragma once

#include <QHeaderView>
#include <QTreeView>

namespace hv::forms {

inline void ShowLinesWhole(QTreeView* view) {
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

}  // namespace hv::forms
