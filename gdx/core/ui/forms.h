// The widget side of gdx/core: texts of a form from its controls' language keys, and the
// error boxes of the reporter shown as message boxes. UI thread only.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace gdx {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}

// The application text of a key as a QString.
QString AppQ(const std::string& key);

// Captions and tooltips of a form's controls from their "Tag" keys, and the form's caption
// from its own. A failure is reported silently and thrown on (GdxError).
void gs_LoadLanguageStrings(QWidget* form);

// Shows the reporter's boxes (error boxes, DbgBox, registry warnings) as message boxes owned by
// the active window.
void InstallMessageBoxes();

}  // namespace gdx
