#include "platform/forms/placement.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>

namespace hv::forms {

namespace {

constexpr const char* kPlaced = "hv_placed";

// The room the window manager's frame takes around a window not yet framed: a title bar above,
// a border elsewhere.
QMargins FrameGuess(const QWidget* window) {
    if (!window->isHidden() && window->frameGeometry() != window->geometry())
        return {window->geometry().left() - window->frameGeometry().left(),
                window->geometry().top() - window->frameGeometry().top(),
                window->frameGeometry().right() - window->geometry().right(),
                window->frameGeometry().bottom() - window->geometry().bottom()};
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {4, std::max(title, 24) + 4, 4, 4};
}

const QWidget* OwnerOf(const QWidget* window) {
    if (const QWidget* parent = window->parentWidget()) return parent->window();
    const QWidget* active = QApplication::activeWindow();
    return active && active != window && active->isVisible() ? active : nullptr;
}

// A window whose frame lies past an edge of its screen's free area moves back inside it, up and
// left first: its title bar stays within reach.
void MoveWhole(QWidget* window, const QRect& frame) {
    if (!window->isVisible() || window->isMaximized() || window->isFullScreen() ||
        window->isMinimized())
        return;
    const QScreen* screen = window->screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    QPoint to = frame.topLeft();
    if (frame.bottom() > free.bottom()) to.ry() -= frame.bottom() - free.bottom();
    if (frame.right() > free.right()) to.rx() -= frame.right() - free.right();
    to.setX(std::max(to.x(), free.left()));
    to.setY(std::max(to.y(), free.top()));
    if (to != frame.topLeft()) window->move(window->pos() + (to - frame.topLeft()));
}

// The guess of the frame may fall short of the window manager's: once it has framed the window,
// a window that lies past its screen is moved back, never resized (a window the program or the
// window manager sized keeps its size), and a maximised one is the window manager's. Looks until
// the frame is known, for some seconds only: a window the user moves later is the user's.
void KeepWholeOnceFramed(QWidget* window, QDeadlineTimer until = QDeadlineTimer(10000)) {
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") return;
    QTimer::singleShot(std::chrono::milliseconds(50), window, [window, until] {
        const QWindow* handle = window->windowHandle();
        if (!handle || window->isHidden()) return;
        // The frame as the window manager reports it: the widget's copy of it may be older.
        if (!handle->frameMargins().isNull())
            MoveWhole(window, handle->frameGeometry());
        else if (!until.hasExpired())
            KeepWholeOnceFramed(window, until);
    });
}

class Placer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || window->property(kPlaced).toBool()) return false;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog) return false;
        window->setProperty(kPlaced, true);
        // Qt centres a dialog on its parent as its own show goes on, by the parent's place on
        // the screen; a parent shown a moment ago and not yet mapped has none there, and the
        // dialog would open at the screen's corner: it is centred on the parent's own place.
        if (qobject_cast<QDialog*>(window) && window->parentWidget()) {
            const QWidget* owner = window->parentWidget()->window();
            const QWindow* handle = owner->windowHandle();
            if (!owner->isVisible() || !handle || handle->isExposed()) return false;
            const bool kept = window->testAttribute(Qt::WA_Moved);
            QCoreApplication::sendEvent(window, event);
            PlaceWindow(window, owner, kept || window->testAttribute(Qt::WA_Moved));
            KeepWholeOnceFramed(window);
            return true;
        }
        // The window's own show first: a message box takes its size there.
        QCoreApplication::sendEvent(window, event);
        PlaceWindow(window, OwnerOf(window), window->testAttribute(Qt::WA_Moved));
        KeepWholeOnceFramed(window);
        return true;
    }
};

}  // namespace

void PlaceWindow(QWidget* window, const QWidget* owner, bool keep) {
    // The frame around the window's place (the program may have given the place of the window
    // or of its frame: taken as the window's, its title bar shows either way).
    const QMargins frame = FrameGuess(window);
    const QPoint framed = window->geometry().topLeft() - QPoint(frame.left(), frame.top());
    QRect outer(framed, window->size().grownBy(frame));
    if (!keep) {
        // An owner not yet framed has its frame guessed as well.
        const QRect around = owner              ? owner->geometry().marginsAdded(FrameGuess(owner))
                             : window->screen() ? window->screen()->availableGeometry()
                                                : outer;
        outer.moveCenter(around.center());
    }
    const QScreen* screen = QApplication::screenAt(outer.center());
    if (!screen) screen = owner && owner->screen() ? owner->screen() : window->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // Larger than the room: as large as the room, never below the window's least size.
    const QSize inner = room.size().shrunkBy(frame);
    if (window->width() > inner.width() || window->height() > inner.height()) {
        window->resize(window->size().boundedTo(inner).expandedTo(window->minimumSize()));
        outer.setSize(window->size().grownBy(frame));
    }
    if (outer.right() > room.right()) outer.moveRight(room.right());
    if (outer.bottom() > room.bottom()) outer.moveBottom(room.bottom());
    if (outer.left() < room.left()) outer.moveLeft(room.left());
    if (outer.top() < room.top()) outer.moveTop(room.top());
    // The window's own place, not its frame's: a window made before its frame is known would
    // take a frame's place as its own, its title bar above the screen. A window placed here is
    // placed by the program: the window manager leaves it there.
    if (!keep || outer.topLeft() != framed)
        window->setGeometry(
            QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), window->size()));
}

void KeepWholeOnScreen(QWidget* window) {
    if (window) MoveWhole(window, window->frameGeometry());
}

void PlaceNewWindows() {
    auto* app = QCoreApplication::instance();
    if (!app || app->property(kPlaced).toBool()) return;
    app->setProperty(kPlaced, true);
    app->installEventFilter(new Placer(app));
}

}  // namespace hv::forms
