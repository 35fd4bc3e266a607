// The checks on other programs the fieldbus channel rests on: the USB interface's
// configuration tool found by its process, and NI-FBUS's window found, read and asked to close
// by the beginning of its title on an X11 display of the test's own (Xvfb).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gdx/comm/fieldbus.h"
#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "testing/root.h"

namespace {

namespace fs = std::filesystem;

template <class F>
bool WaitFor(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(OtherPrograms, TheConfigurationToolIsFoundByItsProcess) {
    EXPECT_FALSE(gdx::gfb_IsConfigTarnRunning());
    const fs::path program = hv::testing::Root() / "ConfigTarn.exe";
    fs::copy_file("/bin/sleep", program);
    HANDLE child = hv::StartProcess(program.string(), {"30"});
    ASSERT_TRUE(child);
    EXPECT_TRUE(WaitFor([] { return gdx::gfb_IsConfigTarnRunning(); }));
    TerminateProcess(child, 1);
    WaitForSingleObject(child, 10000);
    CloseHandle(child);
    EXPECT_TRUE(WaitFor([] { return !gdx::gfb_IsConfigTarnRunning(); }));
}

// The USB interface counts as installed when its service is registered and its library lies in
// the communication servers' folder; with its configuration tool running it is not to be used.
TEST(OtherPrograms, TheUsbInterfaceIsInstalledWithItsServiceAndItsLibrary) {
    gdx::ResetContext();
    gdx::Ctx().o_AppSettings = std::make_unique<gdx::cls_AppSettings>();
    const fs::path suite = hv::testing::Root() / "suite";
    fs::create_directories(suite / "shared");
    fs::create_directories(suite / "Server");
    const auto put = [](const std::string& key, const std::string& name, const std::string& v) {
        gdx::cls_RegOp r;
        r.Root(HKEY_LOCAL_MACHINE);
        r.Key(key);
        ASSERT_TRUE(r.Value(name, gdx::RegValue(v)));
    };
    put("Software\\Orvik\\GDX", "SharedFilePath", (suite / "shared").string());
    const auto check = [](bool& installed, bool& tool) {
        installed = true;
        tool = true;
        return gdx::gfb_IsExternalFFServerRunning("dalmoor_usb:1", installed, tool);
    };
    bool installed = false, tool = false;
    // The library alone, without the service.
    std::ofstream(suite / "Server" / "FoundationFieldbus.dll") << "library";
    EXPECT_FALSE(check(installed, tool));
    EXPECT_FALSE(installed);
    EXPECT_FALSE(tool);
    // The service alone, without the library.
    put("System\\CurrentControlSet\\Services\\TarnFieldbusService", "ImagePath",
        (suite / "Service" / "tarnsvc").string());
    fs::remove(suite / "Server" / "FoundationFieldbus.dll");
    EXPECT_FALSE(check(installed, tool));
    EXPECT_FALSE(installed);
    // Both: installed and usable.
    std::ofstream(suite / "Server" / "FoundationFieldbus.dll") << "library";
    EXPECT_TRUE(check(installed, tool));
    EXPECT_TRUE(installed);
    EXPECT_FALSE(tool);
    // Its configuration tool holds the interface.
    const fs::path program = hv::testing::Root() / "ConfigTarn.exe";
    if (!fs::exists(program)) fs::copy_file("/bin/sleep", program);
    HANDLE child = hv::StartProcess(program.string(), {"30"});
    ASSERT_TRUE(child);
    EXPECT_TRUE(WaitFor([] { return gdx::gfb_IsConfigTarnRunning(); }));
    EXPECT_FALSE(check(installed, tool));
    EXPECT_TRUE(installed);
    EXPECT_TRUE(tool);
    TerminateProcess(child, 1);
    WaitForSingleObject(child, 10000);
    CloseHandle(child);
    gdx::ResetContext();
}

// An X server of the test's own, ended with the test. The server picks a free display and
// names it: a number of our choosing may be another test's server, which we would then talk to.
class OwnDisplay {
public:
    OwnDisplay() {
        const char* xvfb = "/usr/bin/Xvfb";
        if (::access(xvfb, X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                    "640x480x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // The number ends with a newline; the server writes it once it listens.
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 30000) == 1) {
            char buf[16];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) return;
        number.pop_back();
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ready_ = true;
    }
    ~OwnDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unsetenv("DISPLAY");
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

xcb_window_t Window(xcb_connection_t* c, xcb_window_t root, const std::string& title,
                    xcb_window_t owner = 0) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(title.size()), title.data());
    const xcb_atom_t del = Atom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                        &del);
    if (owner)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                            32, 1, &owner);
    xcb_flush(c);
    return w;
}

TEST(OtherPrograms, TopLevelWindowsAreFoundReadAndClosedByTheirTitle) {
    // Without a display no window is found, and the fieldbus check says so.
    ::unsetenv("DISPLAY");
    EXPECT_EQ(gdx::fl_GetWindowHandle("NI-FBUS"), 0u);
    EXPECT_EQ(gdx::gfl_CloseWindow("NI-FBUS"), 0);

    OwnDisplay display;
    if (!display.Ready()) GTEST_SKIP() << "no Xvfb to run an X display";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t other = Window(c, root, "Calculator");
    // A dialog owned by another window is no top-level window of its own.
    Window(c, root, "NI-FBUS Configurator dialog", other);
    const std::string title =
        "NI-FBUS Communications Manager 4.0 (running) " + std::string(200, 'x');
    const xcb_window_t manager = Window(c, root, title);

    EXPECT_EQ(gdx::fl_GetWindowHandle("ni-fbus"), manager);
    EXPECT_EQ(gdx::fc_GetWindowText(manager), title.substr(0, 127));
    EXPECT_TRUE(gdx::gfb_IsWindowOpen("NI-FBUS Comm"));
    EXPECT_FALSE(gdx::gfb_IsWindowOpen("NI-FBUSX"));
    EXPECT_FALSE(gdx::gfb_IsWindowOpen(title.substr(0, 128)));  // past what a title shows
    bool installed = true, toolRunning = true;
    EXPECT_TRUE(gdx::gfb_IsExternalFFServerRunning("ni_fbus:0", installed, toolRunning));
    EXPECT_FALSE(toolRunning);
    EXPECT_TRUE(installed);  // not written for NI-FBUS

    // Close is asked of the window as its title bar would ask it.
    EXPECT_EQ(gdx::gfl_CloseWindow("NI-FBUS"), 0);
    const xcb_atom_t del = Atom(c, "WM_DELETE_WINDOW");
    bool asked = false;
    ASSERT_TRUE(WaitFor([&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                asked = asked || (m->window == manager && m->data.data32[0] == del);
            }
            std::free(e);
        }
        return asked;
    }));
    xcb_disconnect(c);
}

// NI-FBUS not running: installed at its service's path, gdx asks to start it, starts it and
// waits for its window; not installed, or answered No, nothing starts.
TEST(OtherPrograms, NiFbusIsStartedWhenInstalledAndTheUserSaysSo) {
    OwnDisplay display;
    if (!display.Ready()) GTEST_SKIP() << "no Xvfb to run an X display";
    static int argc = 1;
    static char name[] = "gdx_comm_otherprograms_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gdx::ResetContext();
    gdx::Ctx().o_AppSettings = std::make_unique<gdx::cls_AppSettings>();
    std::vector<std::string> boxes, info;
    gdx::Ctx().ShowBox = [&](const gdx::BoxRequest& b) { boxes.push_back(b.text); };
    gdx::Ctx().Shell.AddInfoText = [&](const std::string& t) { info.push_back(t); };
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    int asked = 0;
    bool yes = false;
    gdx::Ctx().Shell.MsgBox = [&](const std::string& text, std::int32_t, const std::string&) {
        ++asked;
        EXPECT_EQ(text, gdx::AppText("APPID_MSG_NISTARTSERVER") +
                            gdx::AppText("APPID_MSG_NISTARTSERVER2"));
        if (!yes) return 7;
        Window(c, root, "NI-FBUS Communications Manager (running)");  // as the program opens
        return 6;
    };
    bool installed = true, tool = true;
    EXPECT_FALSE(gdx::gfb_IsExternalFFServerRunning("ni_fbus:1", installed, tool));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{gdx::AppText("APPID_MSG_NINOTINSTALLED")});

    const fs::path ni = hv::testing::Root() / "ni";
    fs::create_directories(ni / "Binaries");
    fs::copy_file("/bin/true", ni / "Binaries" / "nifb.exe");
    gdx::cls_RegOp reg;
    reg.Root(HKEY_LOCAL_MACHINE);
    reg.Key("System\\CurrentControlSet\\Services\\Nifb");
    ASSERT_TRUE(reg.Value("InstallPath", gdx::RegValue(ni.string())));
    boxes.clear();
    EXPECT_FALSE(gdx::gfb_IsExternalFFServerRunning("NI_FBUS:1", installed, tool));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(gdx::gb_NIServerStarted);

    yes = true;
    EXPECT_TRUE(gdx::gfb_IsExternalFFServerRunning("NI_FBUS:1", installed, tool));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(gdx::gb_NIServerStarted);
    EXPECT_EQ(info, std::vector<std::string>{gdx::AppText("APPID_MSG_NISERVERSTARTED")});
    // Running now: no question.
    EXPECT_TRUE(gdx::gfb_IsExternalFFServerRunning("NI_FBUS:1", installed, tool));
    EXPECT_EQ(asked, 2);
    gdx::gb_NIServerStarted = false;
    xcb_disconnect(c);
    gdx::ResetContext();
}

}  // namespace
