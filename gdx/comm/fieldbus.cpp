#include "gdx/comm/fieldbus.h"

#include <QApplication>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"

#ifdef HV_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace gdx {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Titles are seen as the Windows build's 128-character buffer shows them.
constexpr std::size_t kTitleChars = 127;

#ifdef HV_HAVE_XCB
// One connection per question: these are rare calls on the UI thread.
class XDisplay {
public:
    XDisplay() {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return;
        int screen = 0;
        c_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c_)) {
            Drop();
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(c_);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int k = 0; k < screen && it.rem; ++k) xcb_screen_next(&it);
        if (!it.rem) {
            Drop();
            return;
        }
        root_ = it.data->root;
    }
    ~XDisplay() { Drop(); }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    explicit operator bool() const { return c_ != nullptr; }

    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    }
    // A window property as bytes; empty when missing.
    std::string Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, property, type, 0, 1024), nullptr);
        std::string out;
        if (r && xcb_get_property_value_length(r) > 0)
            out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                       std::size_t(xcb_get_property_value_length(r)));
        std::free(r);
        return out;
    }
    std::string Title(xcb_window_t w) {
        std::string title = Property(w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
        if (title.empty()) title = Property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        return title.substr(0, kTitleChars);
    }
    // The top-level windows: the window manager's client list, or without one the root's
    // children; those with an owner are left out.
    std::vector<xcb_window_t> TopLevels() {
        std::vector<xcb_window_t> out;
        const std::string list = Property(root_, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        if (!list.empty()) {
            out.resize(list.size() / sizeof(xcb_window_t));
            std::memcpy(out.data(), list.data(), out.size() * sizeof(xcb_window_t));
        } else if (xcb_query_tree_reply_t* tree =
                       xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr)) {
            const xcb_window_t* kids = xcb_query_tree_children(tree);
            out.assign(kids, kids + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        std::erase_if(out, [&](xcb_window_t w) {
            return !Property(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).empty();
        });
        return out;
    }
    bool Viewable(xcb_window_t w) {
        xcb_get_window_attributes_reply_t* r =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return viewable;
    }
    void AskToClose(xcb_window_t w) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = Atom("WM_PROTOCOLS");
        e.data.data32[0] = Atom("WM_DELETE_WINDOW");
        e.data.data32[1] = XCB_CURRENT_TIME;
        // Waited for: a connection closed at once may lose what it had just sent.
        std::free(xcb_request_check(c_, xcb_send_event_checked(c_, 0, w, XCB_EVENT_MASK_NO_EVENT,
                                                               reinterpret_cast<const char*>(&e))));
    }

private:
    void Drop() {
        if (c_) xcb_disconnect(c_);
        c_ = nullptr;
    }
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};
#endif

constexpr std::int32_t kErrCommDeviceNotSupported = -105;

std::string InterfacePiece(const std::string& commDevice) {
    std::string piece = commDevice.substr(0, commDevice.find(':'));
    for (char& c : piece) c = char(std::toupper(static_cast<unsigned char>(c)));
    return piece;
}

}  // namespace

bool gfb_IsConfigTarnRunning() {
    const std::string tool = "configtarn.exe";
    for (const hv::ProcessEntry& e : hv::ListProcesses()) {
        std::string file = Lower(e.exeName);
        if (file.find('.') == std::string::npos) file += ".exe";
        if (file.compare(0, tool.size(), tool) == 0) return true;
    }
    return false;
}

std::uint32_t fl_GetWindowHandle(const std::string& c_WindowTitle) {
#ifdef HV_HAVE_XCB
    XDisplay x;
    if (!x) return 0;
    const std::string wanted = Lower(c_WindowTitle);
    for (xcb_window_t w : x.TopLevels()) {
        const std::string title = Lower(x.Title(w));
        if (title.size() >= wanted.size() && title.compare(0, wanted.size(), wanted) == 0) return w;
    }
#else
    (void)c_WindowTitle;
#endif
    return 0;
}

std::string fc_GetWindowText(std::uint32_t l_hWnd) {
#ifdef HV_HAVE_XCB
    XDisplay x;
    if (x && l_hWnd) return x.Title(l_hWnd);
#else
    (void)l_hWnd;
#endif
    return {};
}

namespace {

bool IsWindowShown(std::uint32_t l_hWnd) {
#ifdef HV_HAVE_XCB
    XDisplay x;
    return x && l_hWnd && x.Viewable(l_hWnd);
#else
    (void)l_hWnd;
    return false;
#endif
}

// The hourglass over the program while NI-FBUS starts, the default pointer on every way out.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

// NI-FBUS started from its path and watched until its window says it runs: at most 3 s and 42
// passes of a second (the 4.0 manager, hidden, 4 s more).
bool StartNiFbus(const std::string& program) {
    Hourglass pointer;
    if (HANDLE child = hv::StartProcess(program, {})) CloseHandle(child);  // not waited for
    SleepDoEvents(3000);
    for (int pass = 0; pass < 42 && !Ctx().gb_EndProgram; ++pass) {
        const std::uint32_t w = fl_GetWindowHandle("NI-FBUS");
        if (!w) break;
        const std::string title = Lower(fc_GetWindowText(w));
        if (title.find("running") != std::string::npos) break;
        if (title.find("4.0") != std::string::npos && !IsWindowShown(w)) {
            SleepDoEvents(4000);
            break;
        }
        SleepDoEvents(1000);
    }
    return gfb_IsWindowOpen("NI-FBUS");
}

}  // namespace

bool gfb_IsWindowOpen(const std::string& c_WindowTitle) {
    return fl_GetWindowHandle(c_WindowTitle) != 0;
}

std::int32_t gfl_CloseWindow(const std::string& c_WindowTitle) {
#ifdef HV_HAVE_XCB
    if (const std::uint32_t w = fl_GetWindowHandle(c_WindowTitle)) {
        XDisplay x;
        if (x) x.AskToClose(w);
    }
#else
    (void)c_WindowTitle;
#endif
    return 0;
}

void gs_SetProcessAffinity(const std::string& exeName) {
    for (const hv::ProcessEntry& e : hv::ListProcesses()) {
        std::string file = e.exeName;
        for (char& c : file) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (file.find('.') == std::string::npos) file += ".exe";
        if (file.compare(0, exeName.size(), exeName) != 0) continue;
        if (HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, TRUE, e.pid)) {
            SetProcessAffinityMask(h, 1);
            CloseHandle(h);
        }
        return;
    }
}

bool gfb_PinsServers(const std::string& productName) {
    std::string name = productName;
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.rfind("windows 8", 0) == 0;
}

bool gfb_IsExternalFFServerRunning(const std::string& c_CommDevice, bool& b_SWInstalled,
                                   bool& b_ConfigToolRunning) {
    b_ConfigToolRunning = false;
    const std::string piece = InterfacePiece(c_CommDevice);
    if (piece == "NI_FBUS") {
        if (gfb_IsWindowOpen("NI-FBUS")) return true;
        const std::string program = Ctx().o_AppSettings->NIServerPath();
        std::error_code ec;
        if (program.empty() || !std::filesystem::is_regular_file(program, ec)) {
            ShowPlainBox(AppText("APPID_MSG_NINOTINSTALLED"), Ctx().ProgramTitle, BoxIcon::Error);
            return false;
        }
        constexpr std::int32_t kYesNoCancel = 3, kWarning = 48, kYes = 6;
        if (gfl_ShellMsgBox(
                AppText("APPID_MSG_NISTARTSERVER") + AppText("APPID_MSG_NISTARTSERVER2"),
                kYesNoCancel | kWarning, Ctx().ProgramTitle) != kYes)
            return false;
        if (StartNiFbus(program)) {
            gs_AddInfoMessage(AppText("APPID_MSG_NISERVERSTARTED"));
            gb_NIServerStarted = true;
            return true;
        }
        ShowPlainBox(AppText("APPID_MSG_NIFAILEDTOSTARTSERVER"), Ctx().ProgramTitle,
                     BoxIcon::Error);
        return false;
    }
    if (piece == "DALMOOR_USB") {
        // The interface is installed when its service is registered and its library lies in
        // the communication servers' folder.
        cls_AppSettings& settings = *Ctx().o_AppSettings;
        const std::string servers = settings.ServerPath();
        const char sep = servers.find('\\') != std::string::npos ? '\\' : '/';
        std::error_code ec;
        b_SWInstalled =
            !settings.VkdTarnPath().empty() && !servers.empty() &&
            std::filesystem::is_regular_file(servers + sep + "FoundationFieldbus.dll", ec);
        if (!b_SWInstalled) return false;
        b_ConfigToolRunning = gfb_IsConfigTarnRunning();
        return !b_ConfigToolRunning;
    }
    std::string description = "CommDevice not supported. c_CommDevice=" + piece;
    gs_ReportError(kErrCommDeviceNotSupported, description, "bas_GlobalProcedures",
                   "gfb_IsExternalFFServerRunning", true);
    return false;
}

}  // namespace gdx
