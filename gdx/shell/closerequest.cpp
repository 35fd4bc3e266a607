/*
 * Answers a click on the main window's X while a modal window blocks it during a running
 * operation. MainCloseFilter watches the X11 events for the window manager's close request, and if
 * CloseRefusal gives a reason it swallows the event and queues AnswerRefusedClose, which shows
 * that reason in a box. The filter keeps a reference to the main window, so the window must
 * outlive it.
 */
#include "gdx/shell/closerequest.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef HV_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "gdx/core/busy.h"
#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/progress.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

MainCloseFilter::MainCloseFilter(Mdi_GDX& main, std::uint32_t protocolsAtom,
                                 std::uint32_t deleteAtom)
    : m_main(main), m_protocols(protocolsAtom), m_delete(deleteAtom) {}

MainCloseFilter::~MainCloseFilter() {
    // Only a filter that Install registered is removed, and only while the application object
    // still exists.
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The caller owns the result. Null means that there is no X11 connection, that an atom could not
// be had, or that the build has no XCB.
std::unique_ptr<MainCloseFilter> MainCloseFilter::Install([[maybe_unused]] Mdi_GDX& main) {
#ifdef HV_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return nullptr;
    const auto atom = [c](const char* name) -> std::uint32_t {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const std::uint32_t a = r ? r->atom : std::uint32_t(XCB_ATOM_NONE);
        // xcb hands the reply over to the caller, and freeing a null one does nothing.
        std::free(r);
        return a;
    };
    const std::uint32_t protocols = atom("WM_PROTOCOLS"), del = atom("WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || del == XCB_ATOM_NONE) return nullptr;
    auto filter = std::make_unique<MainCloseFilter>(main, protocols, del);
    QCoreApplication::instance()->installNativeEventFilter(filter.get());
    filter->m_installed = true;
    return filter;
#else
    return nullptr;
#endif
}

bool MainCloseFilter::nativeEventFilter([[maybe_unused]] const QByteArray& eventType,
                                        [[maybe_unused]] void* message, qintptr*) {
#ifdef HV_HAVE_XCB
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask drops the top bit, which X sets on events sent by another client: 161 & 127 = 33,
    // the client message type.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    // WM_PROTOCOLS messages carry other requests too; the first data word tells which one it is.
    if (request->format != 32 || request->type != m_protocols ||
        request->data.data32[0] != m_delete)
        return false;
    const QWindow* own = m_main.windowHandle();
    if (!own || request->window != own->winId()) return false;
    // Without a modal window the close reaches the main window, which answers it itself.
    if (!QGuiApplication::modalWindow() || m_main.CloseRefusal().isEmpty()) return false;
    // Queued because the box runs its own event loop, which should not start inside event
    // dispatch. With the main window as context the call lapses if that window goes first.
    QTimer::singleShot(0, &m_main, [main = &m_main] { main->AnswerRefusedClose(); });
    return true;
#else
    return false;
#endif
}

// An empty text means that closing is not refused. A running operation bar takes precedence over
// the timed wait.
QString Mdi_GDX::CloseRefusal() const {
    if (m_operationBar) {
        switch (m_operationBar->i_stopcontext) {
            case CTX_Backup:
                return AppQ("APPID_MDIGDX_CLOSE_BACKUPRUNS");
            case CTX_Archive:
                return AppQ("APPID_MDIGDX_CLOSE_ARCHIVERUNS");
            default:
                return AppQ("APPID_MDIGDX_CLOSE_UPLOADRUNS");
        }
    }
    if (!m_progressShown) return {};
    return Q(cls_Language::fc_SubstituteValuesInString(AppText("APPID_MDIGDX_CLOSE_WAITRUNS"),
                                                       {gfs_BusyWords(&m_progressOperation)}));
}

void Mdi_GDX::AnswerRefusedClose() {
    // A second X while the box is up adds no second box.
    if (m_answeringClose) return;
    // Asked again, since the operation may have ended between the request and this queued call.
    const QString why = CloseRefusal();
    if (why.isEmpty()) return;
    m_answeringClose = true;
    // Over the progress window, whose Cancel the text names, so that the window manager keeps
    // that window in sight; the box goes with it when the operation ends.
    QPointer<QWidget> bar = m_operationBar.data();
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, Q(Ctx().ProgramTitle),
                                                why, QMessageBox::Ok, bar ? bar.data() : this);
    box->setObjectName("CloseRefusedBox");
    // Beneath it rather than on it.
    QTimer::singleShot(0, box, [box, bar] {
        // Runs once the box's event loop has started. If the progress window is gone or hidden by
        // then, the box stays where it is.
        if (!box || !bar || !bar->isVisible()) return;
        const QRect under = bar->frameGeometry();
        // For a frame from x 100 to 499 with its bottom at 299, a box 200 wide goes to 299 - 100 =
        // 199 and 299 + 8 = 307.
        QPoint at(under.center().x() - box->frameGeometry().width() / 2, under.bottom() + 8);
        if (const QScreen* s = bar->screen()) {
            const QRect room = s->availableGeometry();
            at.setY(std::min(at.y(), room.bottom() - box->frameGeometry().height()));
        }
        box->move(at);
    });
    box->exec();
    // The box may have been destroyed with its parent during exec; the QPointer is null then and
    // the delete does nothing.
    delete box.data();
    m_answeringClose = false;
}

}  // namespace gdx
