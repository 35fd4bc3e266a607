// The widget side of gdx/core: texts of a form from its controls' language keys, and the
// error boxes of the reporter shown as message boxes. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

class QAbstractItemView;
class QTabWidget;
class QObject;
class QWidget;

namespace gdx {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}

// Each button's click calls the form's member function beside it.
template <class Form>
void ConnectClicks(Form* form,
                   std::initializer_list<std::pair<QAbstractButton*, void (Form::*)()>> clicks) {
    for (const auto& click : clicks)
        QObject::connect(click.first, &QAbstractButton::clicked, form,
                         [form, f = click.second] { (form->*f)(); });
}

// The application text of a key as a QString.
QString AppQ(const std::string& key);
// The application text of a caption's key as a list's column heading: without the colon the
// caption ends in.
QString AppHeadingQ(const std::string& key);
// A caption as plain text: its accelerator marks gone, "&&" kept as one "&".
QString WithoutAccelerator(const QString& caption);
// The captions of one menu, each that has no accelerator mark given one on the first letter or
// digit no other caption of the menu takes; those with a mark keep it. A caption with no free
// letter stays as it is.
QStringList WithAccelerators(const QStringList& captions);

// A control's language key, its "Tag" (empty for none).
QString LanguageKey(const QObject* o);
void SetLanguageKey(QObject* o, const QString& key);

// Captions and tooltips of a form's controls from their "Tag" keys, and the form's caption
// from its own. A failure is reported silently and thrown on (GdxError).
void gs_LoadLanguageStrings(QWidget* form);

// Keeps a form at least at its minimum size (twips, plus the border and title-bar allowances);
// gives its usable inner size in twips. False while minimised or after a failure.
bool gfb_CheckMinimumFormSize(QWidget* form, std::int32_t minWidth, std::int32_t minHeight,
                              std::int32_t& width, std::int32_t& height);

// Tab stops by control name: "cql" and "pic" controls lose theirs, a "cbo" takes the opposite
// of its locked attribute, and a bound widget ("ctx") loses its stop when it is a label, read
// only, an input register or (but for "ctx_txt") not found or not supported on the device.
void gs_SetTabStops(QWidget* form);

// The picture of a device family for a window's icon: the family's code (trimmed, upper case)
// in a circle, as the device list draws a device that is not connected.
QIcon gfo_GetDeviceTypeIconPic(const std::string& code);

// The program's own icon, for its windows' title bars (the main window, its child windows,
// its boxes): a tank with its gauge.
QIcon ProgramIcon();

// Keeps a list's rows whole as they change: the list is held at the width of its widest row
// (within three quarters of the screen), and the window that holds it grows with it.
void gs_KeepRowsInView(QAbstractItemView* list);

// Keeps a window that has just grown (an Advanced >> part shown) whole on its screen: it moves
// up or left by as much as it ran past the screen's edge, its title bar never above the top.
void gs_KeepOnScreen(QWidget* window);

// Shows or hides a tab. The tab bar's arrow keys then skip hidden tabs, which the tab bar of
// Qt 6.4 walks (it skips disabled ones only).
void ShowTab(QTabWidget* tabs, int index, bool shown);

// Shows the reporter's boxes (error boxes, DbgBox, registry warnings) and the libraries' boxes
// (the echo chart's questions and refusals) as message boxes owned by the active window.
void InstallMessageBoxes();

}  // namespace gdx
