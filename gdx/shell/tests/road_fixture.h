// The user's road: a root staged by scripts/stage-root.sh (which also runs "gdx regserver"),
// the demonstration's simulated transmitter and Modbus gauge, the HART channel set up by the
// demonstration's own client (lgdemo), the demonstration's device files, and gdx started
// in this process as its main() starts it, with real message boxes. Every modal window that
// opens is handed to the test's answer and its text kept.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/tests/inproc_linkhub.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/splash.h"
#include "linkhub/application.h"
#include "linkhub/objects.h"
#include "linkhub/tests/late_bound_client.h"
#include "platform/com/com.h"
#include "platform/forms/wait.h"
#include "platform/rpc/rpc.h"
#include "platform/win/root.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace gdx_test {

namespace road_fs = std::filesystem;

inline std::string RoadRead(const road_fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A transmitter of a simulated HART line, by its tag, its simulator row and its description.
struct Transmitter {
    const char *name, *type, *address, *unit, *version, *file;
};
// The Ysolde, the Vorn and the Kelt on one line.
inline constexpr Transmitter kThreeFamilies[] = {
    {"Tank1", "ysl", "0", "662316", "2A0", "ysl2A0.ini"},
    {"Tank3", "vrn", "1", "662317", "2L0", "vrn2L0.ini"},
    {"Tank4", "klt", "2", "662318", "2D0", "klt2D0.ini"}};
// The Vorns of both software lines beside the Kelt ("dev 0" is Tank3).
inline constexpr Transmitter kTwoVorns[] = {{"Tank3", "vrn", "1", "662317", "2L0", "vrn2L0.ini"},
                                            {"Tank4", "klt", "2", "662318", "2D0", "klt2D0.ini"},
                                            {"Tank6", "vrn", "3", "662319", "2A0", "vrn2A0.ini"}};
// The demonstration's HART line: the Ysolde, both Vorns and the Kelt.
inline constexpr Transmitter kHartLine[] = {{"Tank1", "ysl", "0", "662316", "2A0", "ysl2A0.ini"},
                                            {"Tank3", "vrn", "1", "662317", "2L0", "vrn2L0.ini"},
                                            {"Tank4", "klt", "2", "662318", "2D0", "klt2D0.ini"},
                                            {"Tank6", "vrn", "3", "662319", "2A0", "vrn2A0.ini"}};

class Road : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "gdx";
        static char* argv[] = {name, nullptr};
        // Offscreen unless a run on a window system asks for its platform (scripts/xcb-run.sh).
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        qApp->setQuitOnLastWindowClosed(false);
        root = hv::testing::Root();
        const std::string stage =
            "bash '" + (hv::testing::SourceDir() / "scripts" / "stage-root.sh").string() + "' '" +
            hv::testing::BuildDir().string() + "' '" + root.string() + "' >/dev/null";
        ASSERT_EQ(std::system(stage.c_str()), 0);
        hv::rpc::Install();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // linkhub is the program's in-process module; the tests take it from this process.
        linkhub.Register();
        StartDemonstrationDevices();
    }
    void TearDown() override {
        Quit();
        answerer.reset();
        gdx::ResetContext();
        hart.reset();
        modbus.reset();
        linkhub.Revoke();
        CoUninitialize();
    }
    // As scripts/demo-run.sh: the simulators with the shipped descriptions, the HART channel
    // through lgdemo, and the two device files.
    void StartDemonstrationDevices() {
        const road_fs::path shared = root / "shared";
        hart =
            std::make_unique<hv::linkhub::testclient::SimProgram>("hartsim", HartSimulator(shared));
        ASSERT_FALSE(hart->Pty().empty());
        modbus = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "mbsim", std::vector<std::string>{"--type", "bsk", "--address", "1", "--unitid", "1001",
                                              "--tcp", "-1", "--udp", "-1"});
        ASSERT_FALSE(modbus->Pty().empty());
        ASSERT_EQ(hv::testing::RunProgram("lgdemo", {"--pty", hart->Pty(), "--seconds", "1"}), 0);
        // The loopgate that lgdemo started would hold the line for its shutdown delay after
        // lgdemo let go of it, and gdx's own would find the port taken. The channel set-up is
        // stored by then: the fixture ends that server rather than waiting the delay out.
        hv::testing::StopRootPrograms();
        // ("[l]" keeps the pattern from matching this shell's own command line.)
        const std::string gone = "pgrep -f '" + (root / "bin" / "[l]oopgate").string() +
                                 "' > /dev/null && exit 1; exit 0";
        ASSERT_EQ(std::system(gone.c_str()), 0) << "lgdemo's loopgate did not end";
        config = root / "bin" / "Config";
        road_fs::create_directories(config);
        Cfg("Tank1", "HART", "0", "ysl", "662316");
        Cfg("Tank2", "Modbus", "1", "bsk", "1001");
    }
    // The simulated Modbus line of the given gauges ("type=bsk,address=1,..." each) in place of
    // the demonstration's, on busgate's channel as demo-setup.sh sets it up, each gauge
    // identified by its "address.type".
    void StartModbusGauges(const std::vector<std::string>& gauges,
                           const std::vector<std::string>& identified) {
        std::vector<std::string> args;
        for (const std::string& g : gauges) args.insert(args.end(), {"--device", g});
        args.insert(args.end(), {"--tcp", "-1", "--udp", "-1"});
        modbus = std::make_unique<hv::linkhub::testclient::SimProgram>("mbsim", args);
        ASSERT_FALSE(modbus->Pty().empty());
        std::vector<std::string> demo{"--server", "busgate", "--pty",     modbus->Pty(),
                                      "--baud",   "19200",   "--seconds", "0"};
        for (const std::string& i : identified) demo.insert(demo.end(), {"--identify", i});
        ASSERT_EQ(hv::testing::RunProgram("lgdemo", demo), 0);
        hv::testing::StopRootPrograms();
    }
    // The simulated HART line: the transmitter Tank1 alone unless a test needs more.
    virtual std::vector<std::string> HartSimulator(const road_fs::path& shared) {
        return {"--type",     "ysl", "--id", "662316", "--ini", (shared / "ysl2A0.ini").string(),
                "--no-hartip"};
    }
    // The simulated HART line of several transmitters, one row each (type, address, unit and
    // description file), without HART-IP.
    template <class Rows>
    static std::vector<std::string> HartLine(const road_fs::path& shared, const Rows& rows) {
        std::vector<std::string> args;
        for (const auto& t : rows)
            args.insert(args.end(),
                        {"--device", std::string("type=") + t.type + ",address=" + t.address +
                                         ",id=" + t.unit + ",ini=" + (shared / t.file).string()});
        args.push_back("--no-hartip");
        return args;
    }
    void Cfg(const std::string& name, const std::string& protocol, const std::string& address,
             const std::string& type, const std::string& unit, const std::string& version = "2A0") {
        std::ofstream(config / (name + ".cfg"), std::ios::binary)
            << "[INFO]\r\nProtocol=" << protocol << "\r\nAddress=" << address
            << "\r\nDeviceTag=" << name << "\r\nDeviceType=" << type << "\r\nVersion=" << version
            << "\r\nSensorBusConnection=0\r\nUnitID=" << unit
            << "\r\n[OPTION]\r\n[NEW]\r\n[UPLOADED]\r\n";
    }
    // gdx as its main() starts it, up to its main window; `answer` gets every modal window
    // (boxes are answered with their default button, other windows closed, when it leaves
    // one open).
    void StartGdx(std::function<void(QWidget*)> answer = {}) {
        gdx::ResetContext();
        gdx::InstallMessageBoxes();
        act = std::move(answer);
        answerer = std::make_unique<gdx::test::ModalAnswerer>([this](QWidget* w) {
            opened.push_back(w->objectName());
            if (act) act(w);
            if (QApplication::activeModalWidget() != w) return;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                QAbstractButton* b =
                    box->defaultButton() ? box->defaultButton() : box->button(QMessageBox::Ok);
                b ? b->click() : box->reject();
            } else if (w->objectName() != "Frm_ProgressBar") {
                // Another window is left as Escape leaves it; a progress window closes itself
                // when its operation ends (Escape would cancel the operation).
                QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
            }
        });
        program = std::make_unique<gdx::GdxProgram>();
        ASSERT_TRUE(program->Main());
        ASSERT_EQ(Wait([&] { return program->MainWindow() && !program->Splash(); }),
                  hv::forms::WaitResult::Done);
        window = program->MainWindow();
    }
    // The main window closed as the user closes it, and the program ended.
    void Quit() {
        // A close that finds windows which will not close (an operation holds them) leaves
        // gdx running, as the user sees it; the next one ends it.
        const std::function<bool()> ended = [&] {
            return !program->MainWindow() || !program->MainWindow()->isVisible();
        };
        const auto formsClosed = [] {
            const auto& settings = gdx::Ctx().o_AppSettings;
            return !settings || (settings->FormCount() == 0 && settings->DeviceFormCount() == 0);
        };
        for (int i = 0; i < 2 && program && !ended(); ++i) {
            program->MainWindow()->close();
            Wait([&] { return ended() || formsClosed(); });
            if (!ended()) Wait(ended, std::chrono::seconds(1));
        }
        if (program) {
            EXPECT_TRUE(ended()) << "gdx did not end on its second close";
        }
        program.reset();
        window = nullptr;
    }
    static hv::forms::WaitResult Wait(const std::function<bool()>& done,
                                      std::chrono::seconds bound = std::chrono::seconds(60)) {
        return hv::forms::WaitFor(done, bound, nullptr);
    }
    // The texts of the message boxes so far.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> t;
        if (answerer)
            for (const auto& b : answerer->texts) t.push_back(b.toStdString());
        return t;
    }
    // Clicks a window's button after the answer returns: a click that opens a further modal
    // window must not run inside the answer's own timer.
    static void Click(QWidget* w, const char* button) {
        auto* b = w->findChild<QAbstractButton*>(button);
        if (!b) {
            ADD_FAILURE() << "no button " << button << " in " << w->objectName().toStdString();
            return;
        }
        QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    }
    void Menu(const char* name) {
        QAction* a = window->Action(name);
        ASSERT_TRUE(a) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        ASSERT_NO_FATAL_FAILURE(UntilIdle(name));
        a->trigger();
    }
    // gdx at a size that shows a page whole, without the guided set-up after a connect.
    void StartAtPageSize() {
        StartGdx();
        window->resize(1280, 800);
        gdx::Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    }
    // The window a menu command opens in the main window's area, once gdx is idle again.
    QWidget* OpenedBy(const char* menu) {
        Menu(menu);
        UntilIdle(menu);
        QMdiSubWindow* sub = window->MdiArea()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    // A picture of the window that holds `w`, for a person to judge, where ROAD_SHOTS names a
    // folder.
    static void Shot(QWidget* w, const QString& name) {
        if (const char* shots = std::getenv("ROAD_SHOTS"))
            w->window()->grab().save(QString("%1/%2.png").arg(shots, name));
    }
    // As the user waits for the hourglass to go before a command: a command started while the
    // program is busy does not start (its box says so).
    void UntilIdle(const std::string& before) {
        ASSERT_EQ(Wait([&] { return !window->gfb_IsSystemBusy(); }), hv::forms::WaitResult::Done)
            << "gdx still busy before " << before << " (progress shown "
            << window->ProgressBarShown() << ")";
    }

    // The explorer's node of a device (its text: the name, then type and version).
    QTreeWidgetItem* Node(const QString& name) const {
        for (QTreeWidgetItemIterator it(window->DeviceExplorer()->Tree()); *it; ++it) {
            const QString text = (*it)->text(0);
            if ((text == name || text.startsWith(name + " [")) &&
                gdx::Frm_DeviceExplorer::IsDeviceNode(*it))
                return *it;
        }
        return nullptr;
    }
    // As the user connects: the right click that makes the device active, then Connect.
    // True when it came on line.
    bool Connect(const QString& name) {
        QTreeWidgetItem* node = nullptr;
        Wait([&] { return (node = Node(name)) != nullptr; }, std::chrono::seconds(30));
        if (!node) {
            std::string tree;
            for (QTreeWidgetItemIterator it(window->DeviceExplorer()->Tree()); *it; ++it)
                tree += " " + (*it)->text(0).toStdString() + "[" +
                        gdx::Frm_DeviceExplorer::Image(*it).toStdString() + "]";
            ADD_FAILURE() << "no node " << name.toStdString() << " in" << tree;
            return false;
        }
        UntilIdle("connecting " + name.toStdString());
        if (::testing::Test::HasFatalFailure()) return false;
        if (!window->DeviceExplorer()->PrepareDeviceMenu(node)) return false;
        window->DeviceExplorer()->MenuItem("Mnu_ConnectDevice")->trigger();
        const auto d = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        return d && d->DeviceState();
    }

    road_fs::path root, config;
    std::unique_ptr<hv::linkhub::testclient::SimProgram> hart, modbus;
    std::unique_ptr<gdx::GdxProgram> program;
    QPointer<gdx::Mdi_GDX> window;
    std::unique_ptr<gdx::test::ModalAnswerer> answerer;
    std::function<void(QWidget*)> act;
    std::vector<QString> opened;
    gdx_test::InProcLinkhub linkhub;
};

}  // namespace gdx_test

#pragma GCC visibility pop
