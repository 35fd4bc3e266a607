#include "gdx/core/ui/forms.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "platform/forms/vb.h"

namespace gdx {
namespace {

bool TakesCaption(const std::string& name) {
    for (const char* p : {"mnu_", "lbl_", "cmd_", "opt_", "chk_", "fm_"})
        if (name.starts_with(p)) return true;
    return false;
}

// The text of a key; a missing key longer than 50 characters is looked up by its first 50.
std::string CaptionOf(const std::string& key) {
    std::string text = AppText(key);
    if (text == key && key.size() > 50) text = AppText(key.substr(0, 50));
    return text;
}

void SetCaption(QObject* o, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(text);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setText(text);
}

void SetToolTip(QObject* o, const QString& text) {
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setToolTip(text);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setToolTip(text);
}

}  // namespace

QString AppQ(const std::string& key) {
    return Q(AppText(key));
}

void gs_LoadLanguageStrings(QWidget* form) {
    try {
        for (QObject* o : form->findChildren<QObject*>()) {
            const std::string key =
                hv::forms::UCase(hv::forms::Trim(S(o->property("Tag").toString())));
            if (key.empty()) continue;
            const std::string name = hv::forms::LCase(S(o->objectName()));
            if (!TakesCaption(name)) continue;
            if (key.starts_with("TOOLTIP_") && name.starts_with("cmd_"))
                SetToolTip(o, Q(CaptionOf(key)));
            else
                SetCaption(o, Q(CaptionOf(key)));
        }
        const std::string formKey =
            hv::forms::UCase(hv::forms::Trim(S(form->property("Tag").toString())));
        if (!formKey.empty()) form->setWindowTitle(AppQ(formKey));
    } catch (const GdxError& e) {
        std::int32_t n = e.Number();
        std::string desc = AppText("APPID_ERRSTR_LOAD_LANGUAGE_STRINGS_FAILED");
        Ctx().Err = {n, e.what()};
        gs_ReportError(n, desc, "bas_GlobalProcedures", "gs_LoadLanguageStrings", true);
        throw;
    }
}

void InstallMessageBoxes() {
    Ctx().ShowBox = [](const BoxRequest& b) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (b.icon) {
            case BoxIcon::Error:
                icon = QMessageBox::Critical;
                break;
            case BoxIcon::Warning:
                icon = QMessageBox::Warning;
                break;
            case BoxIcon::Information:
                icon = QMessageBox::Information;
                break;
            case BoxIcon::Question:
                icon = QMessageBox::Question;
                break;
            case BoxIcon::None:
                break;
        }
        QMessageBox box(icon, Q(b.title), Q(b.text), QMessageBox::Ok, QApplication::activeWindow());
        box.setObjectName("ErrorBox");
        box.exec();
    };
}

}  // namespace gdx
