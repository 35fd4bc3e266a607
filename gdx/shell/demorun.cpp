#include "gdx/shell/demorun.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gdx/core/context.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/splash.h"
#include "platform/com/comptr.h"

namespace gdx {

namespace {

constexpr int kPanels = 5;
constexpr int kConnectTries = 10;
constexpr std::chrono::seconds kConnectRetry{2};
// How long a connected device's turn waits for the status bar's live status.
constexpr int kStatusBarTries = 60;
constexpr std::chrono::milliseconds kStatusBarRetry{250};

// The input registers the demonstration reads as a device's live value, the first one its
// description has: the measured level of each family.
constexpr const char* kLiveValueTags[] = {"Standard-Level", "Gauge-Level"};
constexpr std::int32_t kInputRegister = 1;  // the register kind of the device model's reads

bool IsDeviceNode(const QTreeWidgetItem* n) {
    return Frm_DeviceExplorer::IsDeviceNode(n);
}

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString ValueText(const hv::Variant& v) {
    hv::Variant number;
    if (SUCCEEDED(VariantChangeType(number.Get(), v.Get(), 0, VT_R8)))
        return QString::number(number->dblVal, 'g', 10);
    hv::Variant text;
    if (SUCCEEDED(VariantChangeType(text.Get(), v.Get(), 0, VT_BSTR)))
        return QString::fromStdString(hv::Bstr(text->bstrVal).ToString());
    return "?";
}

}  // namespace

DemoRun::DemoRun(GdxProgram& program, int seconds) : m_program(program) {
    connect(&m_tick, &QTimer::timeout, this, [this] { Tick(); });
    m_tick.start(100);
    QTimer::singleShot(std::chrono::seconds(seconds), this, [this] { TimeUp(); });
}

void DemoRun::Tick() {
    Mdi_GDX* w = m_program.MainWindow();
    if (!w || !w->isVisible()) return;
    PrintStatusBar();
    if (m_started || m_ending) return;
    m_started = true;
    // The information window's lines go to the output as well.
    if (auto shown = Ctx().Shell.AddInfoText)
        Ctx().Shell.AddInfoText = [shown](const std::string& text) {
            Print("information: " + Q(text));
            shown(text);
        };
    Frm_DeviceExplorer* ex = w->DeviceExplorer();
    // By name: the tree lists the folder in the order the file system gives.
    if (ex)
        for (QTreeWidgetItemIterator it(ex->Tree()); *it; ++it)
            if (IsDeviceNode(*it)) m_devices << (*it)->text(0);
    m_devices.sort();
    if (m_devices.isEmpty()) Print("demonstration: no device to connect");
    // After this tick: the connect waits for the device in a loop of its own.
    QTimer::singleShot(0, this, [this] { NextTurn(); });
}

QTreeWidgetItem* DemoRun::DeviceNode(const QString& name) const {
    Mdi_GDX* w = m_program.MainWindow();
    Frm_DeviceExplorer* ex = w ? w->DeviceExplorer() : nullptr;
    if (!ex) return nullptr;
    for (QTreeWidgetItemIterator it(ex->Tree()); *it; ++it)
        if (IsDeviceNode(*it) && (*it)->text(0) == name) return *it;
    return nullptr;
}

bool DemoRun::RunMenuItem(QTreeWidgetItem* node, const char* item) {
    Mdi_GDX* w = m_program.MainWindow();
    Frm_DeviceExplorer* ex = w ? w->DeviceExplorer() : nullptr;
    // As the user does it: the right click that makes it active, then the menu's item.
    if (!ex || !node || !ex->PrepareDeviceMenu(node)) return false;
    QAction* action = ex->MenuItem(item);
    if (!action || !action->isVisible() || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

void DemoRun::NextTurn() {
    if (m_ending) return;
    // What the status bar shows now is printed before a disconnect clears it.
    PrintStatusBar();
    // As a user closes what a connect opened (Getting Started) before turning to the next
    // device: an open device window would make the next one's connect ask first.
    if (Mdi_GDX* w = m_program.MainWindow()) w->MdiArea()->closeAllSubWindows();
    // The device of the turn before stays connected only when it was the last one.
    if (m_turn >= 0 && m_turn + 1 < m_devices.size()) {
        const auto device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (device && device->DeviceState())
            RunMenuItem(DeviceNode(m_devices[m_turn]), "Mnu_DisconnectDevice");
    }
    if (++m_turn >= m_devices.size()) {
        m_roundDone = true;
        if (m_timeUp) End();
        return;
    }
    m_connectTries = 0;
    Print("demonstration: connecting " + m_devices[m_turn]);
    ConnectTurnDevice();
}

void DemoRun::ConnectTurnDevice() {
    if (m_ending) return;
    RunMenuItem(DeviceNode(m_devices[m_turn]), "Mnu_ConnectDevice");
    const auto device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    if (device && device->DeviceState()) return ReadLiveValue();
    // A channel just switched on may not answer yet: the connect is tried again a while.
    if (++m_connectTries >= kConnectTries) {
        Print("demonstration: " + m_devices[m_turn] + " did not come on line");
        return NextTurn();
    }
    QTimer::singleShot(kConnectRetry, this, [this] { ConnectTurnDevice(); });
}

void DemoRun::ReadLiveValue() {
    const auto device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    QString line = "live value: " + m_devices[m_turn] + " ";
    bool read = false;
    for (const char* tag : kLiveValueTags) {
        hv::Variant value;
        if (!device || device->fl_GetSingleRegValue(tag, kInputRegister, value) != 0) continue;
        line += QString(tag) + "=" + ValueText(value);
        read = true;
        break;
    }
    Print(read ? line : line + "(none read)");
    WaitForStatusBar(kStatusBarTries);
}

void DemoRun::WaitForStatusBar(int triesLeft) {
    Mdi_GDX* w = m_program.MainWindow();
    if (m_ending || !w || triesLeft <= 0 || !w->Panel(kPanels)->text().isEmpty()) return NextTurn();
    QTimer::singleShot(kStatusBarRetry, this,
                       [this, triesLeft] { WaitForStatusBar(triesLeft - 1); });
}

void DemoRun::TimeUp() {
    m_timeUp = true;
    // The cut-off runs in whatever wait the program is in: a timer fires in nested loops too.
    const auto turnsLeft = std::max<qsizetype>(0, m_devices.size() - std::max(m_turn, 0));
    QTimer::singleShot(kDemoEndBound + kDemoTurnBound * turnsLeft, this, [] {
        std::fprintf(stderr, "gdx: the demonstration did not end within %lld s of its time\n",
                     static_cast<long long>(kDemoEndBound.count()));
        std::fflush(stderr);
        std::_Exit(kDemoHung);
    });
    // Every device has its turn first.
    if (m_roundDone || !m_started) End();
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
