// The window manager's close request for the main window while a progress window holds every
// other window: the toolkit drops it unseen, so the user's X would do nothing without a word.
// This filter catches it under X11 and has the main window say why it stays open.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <memory>

#pragma GCC visibility push(hidden)

namespace gdx {

class Mdi_GDX;

class MainCloseFilter : public QAbstractNativeEventFilter {
public:
    // The atoms WM_PROTOCOLS and WM_DELETE_WINDOW of the display.
    MainCloseFilter(Mdi_GDX& main, std::uint32_t protocolsAtom, std::uint32_t deleteAtom);
    // One for the X11 display gdx runs on, installed in the application; null elsewhere.
    static std::unique_ptr<MainCloseFilter> Install(Mdi_GDX& main);
    ~MainCloseFilter() override;

    // Consumes a close request for the main window that a modal window would drop while the
    // main window refuses to close, and has it answered once the event has been handled.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Mdi_GDX& m_main;
    std::uint32_t m_protocols, m_delete;
    bool m_installed = false;
};

}  // namespace gdx

#pragma GCC visibility pop
