#include "gdx/shell/demorun.h"

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

#include "gdx/core/context.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/splash.h"

namespace gdx {

namespace {

constexpr int kPanels = 5;
constexpr int kConnectTries = 10;
constexpr std::chrono::seconds kConnectRetry{2};

bool IsDeviceNode(const QTreeWidgetItem* n) {
    const QString image = Frm_DeviceExplorer::Image(n);
    return image.startsWith("Connected") || image.startsWith("Disconnected");
}

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

DemoRun::DemoRun(GdxProgram& program, int seconds) : m_program(program) {
    connect(&m_tick, &QTimer::timeout, this, [this] { Tick(); });
    m_tick.start(100);
    QTimer::singleShot(std::chrono::seconds(seconds), this, [this] { End(); });
    // The cut-off runs in whatever wait the program is in: a timer fires in nested loops too.
    QTimer::singleShot(std::chrono::seconds(seconds) + kDemoEndBound, this, [] {
        std::fprintf(stderr, "gdx: the demonstration did not end within %lld s of its time\n",
                     static_cast<long long>(kDemoEndBound.count()));
        std::fflush(stderr);
        std::_Exit(kDemoHung);
    });
}

void DemoRun::Tick() {
    Mdi_GDX* w = m_program.MainWindow();
    if (!w || !w->isVisible()) return;
    PrintStatusBar();
    if (!m_connectAsked && !m_ending) {
        m_connectAsked = true;
        // The information window's lines go to the output as well.
        if (auto shown = Ctx().Shell.AddInfoText)
            Ctx().Shell.AddInfoText = [shown](const std::string& text) {
                Print("information: " + Q(text));
                shown(text);
            };
        // After this tick: the connect waits for the device in a loop of its own.
        QTimer::singleShot(0, this, [this] { ConnectFirstDevice(); });
    }
}

void DemoRun::ConnectFirstDevice() {
    Mdi_GDX* w = m_program.MainWindow();
    Frm_DeviceExplorer* ex = w ? w->DeviceExplorer() : nullptr;
    if (!ex) return;
    // The first by name: the tree lists the folder in the order the file system gives.
    QTreeWidgetItem* first = nullptr;
    for (QTreeWidgetItemIterator it(ex->Tree()); *it; ++it)
        if (IsDeviceNode(*it) && (!first || (*it)->text(0) < first->text(0))) first = *it;
    if (!first) return Print("demonstration: no device to connect");
    Print("demonstration: connecting " + first->text(0));
    // As the user does it: the right click that makes it active, then Connect.
    if (ex->PrepareDeviceMenu(first)) ex->MenuItem("Mnu_ConnectDevice")->trigger();
    // A channel just switched on may not answer yet: the connect is tried again a while.
    const auto device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    if (m_ending || (device && device->DeviceState())) return;
    if (++m_connectTries >= kConnectTries)
        return Print("demonstration: the device did not come on line");
    QTimer::singleShot(kConnectRetry, this, [this] { ConnectFirstDevice(); });
}

void DemoRun::PrintStatusBar() {
    Mdi_GDX* w = m_program.MainWindow();
    if (!w) return;
    while (m_panels.size() < kPanels) m_panels << QString();
    for (int i = 1; i <= kPanels; ++i) {
        const QString text = w->Panel(i)->text();
        if (text == m_panels[i - 1]) continue;
        m_panels[i - 1] = text;
        Print(QString("status bar %1: %2").arg(i).arg(text));
    }
}

void DemoRun::End() {
    m_ending = true;
    Mdi_GDX* w = m_program.MainWindow();
    if (!w) {
        std::fprintf(stderr, "gdx: the main window did not open\n");
        QCoreApplication::exit(1);
        return;
    }
    // A connect still waiting for its device, or a window still closing, ends first; the
    // cut-off bounds that.
    if (w->gfb_IsSystemBusy() || QApplication::activeModalWidget()) {
        QTimer::singleShot(250, this, [this] { End(); });
        return;
    }
    PrintStatusBar();
    // Every device node, in whichever folder it lies.
    for (QTreeWidgetItemIterator it(w->DeviceExplorer()->Tree()); *it; ++it)
        if (IsDeviceNode(*it)) Print("device list: " + (*it)->text(0));
    w->close();
}

}  // namespace gdx
