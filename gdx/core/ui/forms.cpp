/*
 * Holds the behaviour that gdx's forms share: captions from the language files, least sizes, place
 * on the screen, keyboard order, icons, message boxes and tab strips. Most functions are called
 * with a form or widget and act on it at once. gs_KeepRowsInView and ShowTab also leave event
 * filters behind, which belong to the widget they serve. InstallMessageBoxes puts handlers into
 * the context and the resource library, through which later messages are shown.
 */
#include "gdx/core/ui/forms.h"

#include <QKeyEvent>
#include <QMetaProperty>
#include <QTabBar>
#include <QTabWidget>

#include "gdx/core/ui/windowstate.h"
#include "gdx/core/windowplace.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/registerkind.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/latebound.h"
#include "platform/forms/msgbox.h"
#include "platform/forms/vb.h"
#include "platform/win/codepage.h"
#include "textres/message.h"

namespace gdx {
namespace {

// Expects the name in lower case; gs_LoadLanguageStrings folds it before the call.
bool TakesCaption(const std::string& name) {
    for (const char* p : {"mnu_", "lbl_", "cmd_", "opt_", "chk_", "fm_"})
        if (name.starts_with(p)) return true;
    return false;
}

// The text of a key; a missing key longer than 50 characters is looked up by its first 50.
std::string CaptionOf(const std::string& key) {
    std::string text = AppText(key);
    // A text equal to its key counts as missing. A missing key of 50 characters or fewer is shown
    // as it is.
    if (text == key && key.size() > 50) text = AppText(key.substr(0, 50));
    return text;
}

// The first matching kind wins; an object of no listed kind and without a Caption property is left
// as it is.
void SetCaption(QObject* o, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(text);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setText(text);
    // A user control takes it through its Caption (the warning and information labels).
    else if (const int i = o->metaObject()->indexOfProperty("Caption"); i >= 0)
        o->metaObject()->property(i).write(o, text);
}

void SetToolTip(QObject* o, const QString& text) {
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setToolTip(text);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setToolTip(text);
}

}  // namespace

QString LanguageKey(const QObject* o) {
    return o ? latebound::Get(o, "Tag").toString() : QString();
}

// Stores the key only: the shown text changes when gs_LoadLanguageStrings next runs over the form.
void SetLanguageKey(QObject* o, const QString& key) {
    latebound::Set(o, "Tag", key);
}

QString AppQ(const std::string& key) {
    return Q(AppText(key));
}

QString AppHeadingQ(const std::string& key) {
    // The trim comes first, so that a colon followed by spaces is still the last character:
    // "Length: " becomes "Length".
    QString heading = AppQ(key).trimmed();
    if (heading.endsWith(':')) heading.chop(1);
    return heading;
}

// Skips each mark and keeps the character after it: "&File && Co" becomes "File & Co". A lone
// ampersand at the very end has nothing to mark and stays.
QString WithoutAccelerator(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}

namespace {
// The caption's accelerator letter in lower case, or a null character for none.
QChar AcceleratorOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return caption[i + 1].toLower();
        ++i;  // "&&" is an ampersand shown
    }
    return QChar();
}
}  // namespace

// Marks a free letter in each caption that has none. The first pass collects the letters already
// given, so that an earlier caption cannot take the letter of a later one: for "Save" and "&Stop",
// S is taken and the first becomes "S&ave". Separators ("-") and captions with no free letter come
// back unmarked.
QStringList WithAccelerators(const QStringList& captions) {
    QString used;
    for (const QString& c : captions)
        if (const QChar a = AcceleratorOf(c); !a.isNull()) used += a;
    QStringList out;
    for (const QString& c : captions) {
        QString marked = c;
        if (AcceleratorOf(c).isNull() && c != "-") {
            for (qsizetype i = 0; i < c.size(); ++i) {
                if (c[i] == '&') {
                    ++i;  // an ampersand shown is no letter to take
                    continue;
                }
                if (!c[i].isLetterOrNumber() || used.contains(c[i].toLower())) continue;
                used += c[i].toLower();
                // The marked text still equals the caption here, so the index fits both; the loop
                // ends before they can drift apart.
                marked.insert(i, '&');
                break;
            }
        }
        out << marked;
    }
    return out;
}

// Uses each child's Tag as the text key, but only for names with a caption prefix. A "TOOLTIP_"
// key sets the tooltip on a "cmd_" control; on the other kinds it is an ordinary caption key. A
// GdxError is reported and then thrown on, so the caller must expect it, with the children before
// the failing one already translated.
void gs_LoadLanguageStrings(QWidget* form) {
    try {
        for (QObject* o : form->findChildren<QObject*>()) {
            const std::string key = hv::forms::UCase(hv::forms::Trim(S(LanguageKey(o))));
            if (key.empty()) continue;
            const std::string name = hv::forms::LCase(S(o->objectName()));
            if (!TakesCaption(name)) continue;
            if (key.starts_with("TOOLTIP_") && name.starts_with("cmd_"))
                SetToolTip(o, Q(CaptionOf(key)));
            else
                SetCaption(o, Q(CaptionOf(key)));
        }
        // findChildren does not return the form itself, so its title is set apart.
        const std::string formKey = hv::forms::UCase(hv::forms::Trim(S(LanguageKey(form))));
        if (!formKey.empty()) form->setWindowTitle(AppQ(formKey));
    } catch (const GdxError& e) {
        std::int32_t n = e.Number();
        std::string desc = AppText("APPID_ERRSTR_LOAD_LANGUAGE_STRINGS_FAILED");
        // The context keeps the error's own message, while the report carries the translated
        // description.
        Ctx().Err = {n, e.what()};
        gs_ReportError(n, desc, "bas_GlobalProcedures", "gs_LoadLanguageStrings", true);
        throw;
    }
}

// Raises a form to its least size and gives back, in twips, the room left without title and
// border. At 15 twips a pixel, with a least width of 3000 and a border of 90, a form 150 pixels
// wide (2250) is raised to 3090, resized to 206 pixels, and width returns 3000. False means
// minimised or failed, and the outputs are then not to be used as room.
bool gfb_CheckMinimumFormSize(QWidget* form, std::int32_t minWidth, std::int32_t minHeight,
                              std::int32_t& width, std::int32_t& height) {
    try {
        const double tpp = TwipsPerPixel(form);
        const int caption = form->style()->pixelMetric(QStyle::PM_TitleBarButtonSize);
        const int frame = form->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const std::int32_t border = PaddedBorderWidth(frame, tpp);
        const std::int32_t title = TitlebarHeightDifference(caption, tpp);
        width = static_cast<std::int32_t>(form->width() * tpp + 0.5);
        height = static_cast<std::int32_t>(form->height() * tpp + 0.5);
        if (form->windowState() & Qt::WindowMinimized) return false;
        // Held as the widget's own least size too: a form inside a child window grows the
        // child window with it instead of being cut off at the child window's edge.
        const QSize least(static_cast<int>((minWidth + border) / tpp + 0.5),
                          static_cast<int>((minHeight + title + border) / tpp + 0.5));
        if (form->minimumSize() != least) form->setMinimumSize(least);
        bool raised = false;
        if (width < minWidth + border) width = minWidth + border, raised = true;
        if (height < minHeight + title + border) height = minHeight + title + border, raised = true;
        // A maximised form is not resized, though the outputs are raised all the same.
        if (raised && !(form->windowState() & Qt::WindowMaximized))
            form->resize(static_cast<int>(width / tpp + 0.5), static_cast<int>(height / tpp + 0.5));
        height -= title + border;
        width -= border;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// Runs its action when the watched widget is shown.
class OnShow : public QObject {
public:
    OnShow(QObject* parent, std::function<void()> act) : QObject(parent), m_act(std::move(act)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // The zero timer runs the action after the show event has been handled, and with this
        // object as its context it is dropped if the object goes first.
        if (e->type() == QEvent::Show) QTimer::singleShot(0, this, m_act);
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_act;
};
}  // namespace

// Widens a list to its longest row, now and after each change of its rows; it never narrows it.
// The model must be set before the call, because the connections go to the model of that moment,
// and a second call for the same list would connect everything twice.
void gs_KeepRowsInView(QAbstractItemView* list) {
    const auto fit = [list] {
        // A list not on screen has no width of its own yet.
        if (!list->isVisible()) return;
        const QScreen* screen = list->screen();
        const int most = screen ? screen->availableGeometry().width() * 3 / 4 : 960;
        // Only the first column is measured. Room for the vertical scroll bar is included even
        // while none is shown, so its appearance hides no text.
        const int rows = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                         list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
        const int wanted = std::min(rows, most);
        if (wanted <= list->width()) return;
        const int grow = wanted - list->width();
        list->setMinimumWidth(wanted);
        // The window that holds the list grows by as much: a child window of the main window
        // does not follow its content's least size itself.
        for (QWidget* w = list->parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<QMdiSubWindow*>(w) || w->isWindow()) {
                // A list of 300 pixels that wants 500 makes a window of 800 grow to 1000, or to
                // the screen's width if that is less. The walk stops at the first child window or
                // top-level window, so the main window around a child window keeps its size.
                int width = w->width() + grow;
                if (screen) width = std::min(width, screen->availableGeometry().width());
                w->resize(width, w->height());
                break;
            }
    };
    // After the event loop's turn: the rows' size hints follow their texts once laid out.
    const auto later = [list, fit] { QTimer::singleShot(0, list, fit); };
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, later);
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged, list, later);
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, later);
    list->installEventFilter(new OnShow(list, fit));
}

void gs_KeepOnScreen(QWidget* window) {
    if (!window || !window->isVisible()) return;
    // The parts just shown ask for room on the event loop's turn, and a window manager grows the
    // window later still: settle the layouts now and grow it to what they need at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = window->layout()) layout->activate();
    const QSize least = window->minimumSizeHint();
    if (least.height() > window->height() || least.width() > window->width())
        window->resize(window->size().expandedTo(least));
    const QScreen* screen = window->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    // Right and bottom are corrected first, so that top and left win for a window larger than the
    // screen. With 1080 rows and a frame of 1200, the bottom rule puts the top at -120 and the top
    // rule brings it back to 0, which keeps the title bar in reach.
    if (frame.bottom() > room.bottom()) frame.moveBottom(room.bottom());
    if (frame.right() > room.right()) frame.moveRight(room.right());
    if (frame.top() < room.top()) frame.moveTop(room.top());
    if (frame.left() < room.left()) frame.moveLeft(room.left());
    if (frame.topLeft() != window->frameGeometry().topLeft()) window->move(frame.topLeft());
}

// Sets the focus policy by the first three letters of the object name. A "cbo" control is set both
// ways, so another call follows a changed lock; a "ctx" control is only ever turned off here, and
// one that becomes usable again does not get its focus back from this function.
void gs_SetTabStops(QWidget* form) {
    // Controls of several classes pass here: one without the property has none to read.
    auto value = [](QWidget* w, const char* name) {
        return latebound::Takes(w, name) ? latebound::Get(w, name) : QVariant();
    };
    auto flag = [&](QWidget* w, const char* name) { return value(w, name).toBool(); };
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QString name = w->objectName().toLower();
        const QString prefix = name.left(3);
        if (prefix == "cql" || prefix == "pic") {
            w->setFocusPolicy(Qt::NoFocus);
        } else if (prefix == "cbo") {
            w->setFocusPolicy(ReadAttributes(w).locked ? Qt::NoFocus : Qt::StrongFocus);
        } else if (prefix == "ctx") {
            // Without a RegisterType property the value is an empty QVariant, which is judged as
            // 0.
            bool off = name.startsWith("ctx_lbl") || flag(w, "ReadOnly") ||
                       ToRegisterKind(value(w, "RegisterType").toInt()) == RegisterKind::Input;
            if (!name.startsWith("ctx_txt"))
                off = off || flag(w, "DeviceTagNotFound") || flag(w, "DeviceTypeNotSupported") ||
                      flag(w, "DeviceVerNotSupported");
            if (off) w->setFocusPolicy(Qt::NoFocus);
        }
    }
}

QIcon gfo_GetDeviceTypeIconPic(const std::string& code) {
    // Trimmed before it is cut, so " tank1" gives "TAN"; an empty code gives the plain disc.
    const QString family = QString::fromStdString(code).trimmed().toUpper().left(3);
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(160, 160, 160));
    p.drawEllipse(1, 1, 14, 14);
    QFont f = p.font();
    f.setPixelSize(6);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, family);
    p.end();
    return QIcon(pm);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing is laid out on a grid of 16 units, so each size is drawn afresh instead of
        // scaled: at 32 pixels a unit is 2, and the tank starts at 6 and is 20 wide.
        const qreal u = size / 16.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(32, 74, 135));
        p.drawRoundedRect(QRectF(0, 0, size, size), 3 * u, 3 * u);
        // A tank, half full, with the gauge on its roof.
        const QRectF tank(3 * u, 5 * u, 10 * u, 9.5 * u);
        p.setBrush(QColor(114, 159, 207));
        p.drawRect(QRectF(tank.left(), 10 * u, tank.width(), tank.bottom() - 10 * u));
        // Drawn after the filling, so the outline lies over its edges.
        p.setPen(QPen(Qt::white, std::max<qreal>(1, u)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(tank);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(
            QPolygonF({QPointF(6 * u, 1.5 * u), QPointF(10 * u, 1.5 * u), QPointF(8 * u, 5 * u)}));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// Call it once the context holds the program's title: the resource library gets the title as it is
// now, while the handler below reads it anew for each box.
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
        // A title bar shows ampersands as they are, so the marks of a menu caption are taken out
        // first.
        QMessageBox box(icon, WithoutAccelerator(Q(b.title)), Q(b.text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.setObjectName("ErrorBox");
        hv::forms::FitToTitle(&box);
        box.exec();
    };
    // The libraries' boxes (the echo chart's, the resource files'): their texts are in the
    // Windows code page, and a box without a caption carries the program's title.
    hv::textres::SetApplicationName(hv::Utf8ToAnsi(Ctx().ProgramTitle));
    hv::textres::SetMessageHandler([](const hv::textres::MessageBoxRequest& r) {
        const std::string title =
            r.caption.empty() ? Ctx().ProgramTitle : hv::AnsiToUtf8(r.caption);
        // The answer goes back to the library that asked, so the box must be closed before its
        // call can go on.
        return hv::forms::StyleMessageBox(Q(hv::AnsiToUtf8(r.text)), Q(title), r.type,
                                          QApplication::activeWindow());
    });
}

namespace {
// The tab bar's Left and Right keys, moving to the next tab that is shown.
class ShownTabKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* bar = qobject_cast<QTabBar*>(watched);
        // Returning false lets the tab bar handle the event itself, as for keys pressed with a
        // modifier.
        if (!bar || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::NoModifier ||
            (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right))
            return false;
        // In a right-to-left layout the directions swap: Right gives +1 normally, but true against
        // true gives -1 there.
        const int step = (key->key() == Qt::Key_Right) != bar->isRightToLeft() ? 1 : -1;
        for (int i = bar->currentIndex() + step; i >= 0 && i < bar->count(); i += step)
            if (bar->isTabVisible(i) && bar->isTabEnabled(i)) {
                bar->setCurrentIndex(i);
                break;
            }
        // The key is used up even when no further tab can be chosen; otherwise the tab bar's own
        // handling would follow.
        return true;
    }
};
}  // namespace

// Shows or hides a tab and, on the first call for a strip, adds the key filter. The property on
// the bar marks that as done: without it each call would add another filter, and one key press
// could be handled more than once.
void ShowTab(QTabWidget* tabs, int index, bool shown) {
    tabs->setTabVisible(index, shown);
    QTabBar* bar = tabs->tabBar();
    if (!bar->property("hv_ShownTabKeys").toBool()) {
        bar->setProperty("hv_ShownTabKeys", true);
        bar->installEventFilter(new ShownTabKeys(bar));
    }
}

}  // namespace gdx
