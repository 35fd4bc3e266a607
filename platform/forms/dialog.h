// The widget side of the VB form rules: the dialog base of gdx's dialogs (load, s_Init…, modal
// exec, result functions), and the Click notification that forms rely on when their own code
// changes a check box, option button, list or combo index. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QWidget;

namespace hv::forms {

// A form: object name = the form's name, the dynamic property "Tag" = its language key.
class FormDialog : public QDialog {
public:
    FormDialog(const QString& formName, const QString& tag, QWidget* owner = nullptr);

    // A child control named as the form names it, with its language key.
    template <class W>
    W* Control(const QString& name, const QString& tag = {}) {
        auto* w = new W(this);
        Name(w, name, tag);
        return w;
    }
    static void Name(QWidget* w, const QString& name, const QString& tag);
};

// Calls `click` whenever the control's check state, selection or index changes, by the user
// or by code, as a VB Click does. Check boxes, option buttons, combo boxes and list widgets.
void OnClick(QWidget* control, std::function<void()> click);

// Gives a window sized by its layout the least width at which its title shows whole beside
// the frame's buttons (kTitleBarButtonsWidth).
void FitWindowTitle(QWidget* window);

}  // namespace hv::forms
