/*
 * An event filter owned by the button switches it off again whenever a change leaves it enabled,
 * so one call to KeepDisabled lasts.
 */
#include "gdx/pages/calib/notbuilt.h"

#include <QEvent>

#include "gdx/core/ui/forms.h"

namespace gdx::pages::calib {

namespace {

class StayDisabled : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange) {
            auto* b = static_cast<QPushButton*>(o);
            // Disabling raises EnabledChange once more; isEnabled() is false by then, which ends
            // the recursion.
            if (b->isEnabled()) b->setEnabled(false);
        }
        return false;
    }
};

}  // namespace

void KeepDisabled(QPushButton* button) {
    button->setEnabled(false);
    button->setToolTip(AppQ("APPID_CALIB_NOTAVAILABLE"));
    button->installEventFilter(new StayDisabled(button));
}

}  // namespace gdx::pages::calib
