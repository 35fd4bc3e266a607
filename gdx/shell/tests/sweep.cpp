// The window sweep: gdx as a user runs it, on the demonstration's root and devices
// (scripts/demo-setup.sh, started by sweep.sh). The program starts as gdx starts, connects one
// device through the explorer's Connect, runs every command of every menu of the main window
// and reads each window it opens: it fits the screen and is not zero-size, no text is cut off
// or a language key, no error box comes up that the step does not expect. Each window is
// grabbed into the output folder. Then the windows close, gdx closes, and every .cfg must be as
// it was. Prints one line a fault; exits 1 when a fault was not expected, 2 when the run did not
// get through.
// Usage: gdx_sweep --device NAME --out FOLDER
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/vesselview/vvtypes.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/frame.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/holding.h"
#include "gdx/core/context.h"
#include "gdx/core/servicepw.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/unattended.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/filedialogs.h"
#include "gdx/echo/learndialogs.h"
#include "gdx/model/user.h"
#include "gdx/pages/calib/verifylevel.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/general.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
#include "gdx/shell/splash.h"
#include "platform/com/com.h"
#include "platform/forms/units.h"
#include "platform/forms/wait.h"
#include "platform/rpc/rpc.h"
#include "testing/described_registers.h"
#include "testing/file_dialog.h"
#include "testing/layout_check.h"
#include "testing/screen_texts.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The screen a service engineer's laptop has.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// The main window fills it, its title bar above it.
constexpr int kTitleBarHeight = 30;
// What one menu command may take until the program is no longer busy.
constexpr auto kStepBound = 90s;
// What the connect of the device may take, its tries together.
constexpr int kConnectTries = 10;
constexpr auto kConnectRetry = 2s;
// What a window may take to read the device before it is grabbed, and the time the layout
// then has to follow its values.
constexpr auto kSettle = 2s;
constexpr auto kLayoutSettle = 300ms;
// What closed windows may take to go and be counted closed (each unloads first).
constexpr auto kClosedBound = 10s;
// What gdx may take to end after its Exit (a disconnect waits for the device).
constexpr auto kCloseBound = 60s;
// What a window's bound controls may take to read the device.
constexpr auto kReadBound = 60s;
// What one button press may take, and the time its effect has to show.
constexpr auto kPressBound = 60s;
constexpr auto kPressSettle = 300ms;
// What a tuning command of the echo window may take with its reads after it.
constexpr auto kTuneBound = 120s;
// The transmitter's word of automatic echo functions, the surface threshold's among them.
constexpr const char* kAutoConfWord = "Sip-AutoConfMeasFunc";
// A picked entry's effect shows within its handler: a shorter look after it. Lists up to this
// long have each entry picked.
constexpr auto kPickSettle = 100ms;
constexpr int kAllEntriesUpTo = 6;

// Commands the sweep leaves alone: they end the run or change the device or the device list
// beyond what the closing check can tell apart; each has its own tests.
const std::set<QString> kNotRun = {
    "Mnu_Exit",              // the end of the run, done last
    "Mnu_DisconnectDevice",  // the device stays connected for the commands after it
    "Mnu_RemoveDevice",      // deletes the device's .cfg
    "Mnu_RenameDevice",      // renames the device's .cfg
    "Mnu_UploadConfig",      // writes a stored configuration into the device
    "Mnu_FactorySettings",   // resets the device
    "Mnu_RestartDevice",     // restarts the device
    "Mnu_LockDevice",        // locks the device
    "Mnu_LockFactoryArea",   // locks the factory area
    "Mnu_UploadCRYFile",     // writes a device program
    "Mnu_ExitServiceMode",   // leaves service mode, hiding the Service menu's commands
    "Mnu_Contents",          // opens the help browser outside the program
    "Mnu_Index",             // likewise
};

// Commands each family offers on the demonstration's device (its description names the device
// command they send): a command disabled there is a function the user lost.
struct Offered {
    const char* command;
    std::set<std::string> families;
};
const std::vector<Offered> kOffered = {
    {"Mnu_SurfaceSearch", {"YSL", "BSK", "VRN", "KLT", "PRN"}},
    {"Mnu_SimulationMode", {"VRN", "KLT"}},
    // The echo window's tuning commands, its peak menu and Record.
    {"cmd_Learn", {"KLT", "VRN"}},
    {"cmd_MinThresh", {"KLT", "VRN"}},
    {"cmd_TankIsEmpty", {"YSL", "BSK", "KLT"}},
    {"cmd_SurfaceSearch", {"YSL", "BSK", "KLT"}},
    {"Mnu_SetAsSurface", {"YSL", "BSK", "KLT"}},
    // The guided-wave Vorn keeps no false echo areas.
    {"Mnu_RegisterAsFalseEcho", {"YSL", "BSK", "KLT"}},
};

bool OfferedOn(const QString& command, const std::string& family) {
    return std::any_of(kOffered.begin(), kOffered.end(), [&](const Offered& o) {
        return command == o.command && o.families.count(family);
    });
}

// Buttons the sweep does not press, for the reasons of kNotRun: they change the device, its
// protocol or the files beyond what the closing check can tell apart, or they start work that
// outlives the window. Each has its own tests.
const std::set<QString> kNotPressed = {
    // Getting Started's step backs the whole device up into an archive, minutes on the line;
    // the backup road tests run it (and Preferences' folder chooser of the same name).
    "cmd_Archive",
    // The sensor bus window opens the serial line in the bus's own protocol, which no device
    // of the demonstration speaks: the sensor bus tests run it against their own peer.
    "cmd_Connect",
    // The configuration report's Print needs a printer; the report tests print to a file.
    "cmd_Print",
};
// Buttons that send a device command, and what the simulated device shows once it ran: the
// input register (the first of `registers` that the device's description has, by the names
// of either family) holding `after` (its bit `bit`, where one is named), which it did not hold
// before. Their questions are answered Yes.
struct CommandEffect {
    const char* button;
    std::vector<const char*> registers = {};
    double after;
    int bit = -1;
    // The window the press opens and the user's choice and button there, if any.
    const char* dialog = nullptr;
    std::vector<const char*> dialogClicks = {};
    // Where the simulator's status line shows the effect instead of a register: the word
    // before the value ("on" reads 1, "off" 0).
    const char* status = nullptr;
    // The value grew by `after` (a count) rather than holding it.
    bool counts = false;
    // A second press takes the effect back, as a user ends what he tried: the value it had.
    bool undoes = false;
};
const std::vector<CommandEffect> kCommandEffects = {
    // The extremes start again from the signal quality of now.
    {"cmd_ResetSQM", {"DevInfo-SQM_MaxSignalQuality", "DevInfo-MaxSignalQuality"}, 7.5},
    // The configuration done: the near zone trimmed, the vapor compensation calibrated.
    // From 2A2 on the trim has its own window: a trim, not a reset, with OK.
    {"cmd_TrimNearZone", {"SysInfo-CfgDone"}, 1, 1, "frm_TrimNearZone", {"opt_TNZType0", "cmd_OK"}},
    {"cmd_CalibrateVC", {"SysInfo-CfgDone"}, 1, 2},
    {"cmd_CalibrateVaporCompensation", {"SysInfo-CfgDone"}, 1, 2},
    // The device restarts and answers again.
    {.button = "cmd_RestartDevice", .after = 1, .status = "restarts", .counts = true},
    // The latest Vorn and Kelt speak HART 7: changed to 5, then back.
    {.button = "cmd_ChangeHARTRev", .after = 5, .status = "revision", .undoes = true},
    {.button = "cmd_BurstMode", .after = 1, .status = "burst", .undoes = true},
    // The level supervision's test, started and ended; its reference reflector searched.
    {.button = "cmd_TestMode",
     .registers = {"HLSInfo-TestModeStatus"},
     .after = 1,
     .bit = 0,
     .undoes = true},
    {.button = "cmd_CalibrateLevelSupervision",
     .registers = {"HLSInfo-Status"},
     .after = 1,
     .bit = 0,
     .dialog = "frm_CalibrateHLS",
     .dialogClicks = {"cmd_CalibrateHLS"}},
    // The probe-end projection's raw estimate of the product's dielectric constant dropped.
    {.button = "cmd_ResetDCEstimation", .registers = {"PEP_Info-PEP_Status"}, .after = 0, .bit = 8},
    // The device command picked in the generic command window is carried out by the device.
    {.button = "cmd_SendCommand", .after = 1, .status = "commands", .counts = true},
};

// A device state set at the simulator before a command, as a device in service has it, so that
// the command's window offers what the state brings: the register's bits set on the family's
// devices from the version on.
struct DeviceState {
    const char* command;
    const char* family;
    const char* from;
    const char* kind;  // "hreg" or "ireg"
    const char* reg;
    std::vector<int> bits;
};
const std::vector<DeviceState> kDeviceStates = {
    // The Vorn projects its probe end, has estimated the product's dielectric constant, and
    // supervises the high level: the Advanced page's commands of both are in use.
    {"Mnu_Advanced", "VRN", "2A2", "hreg", "Sip-TankPresentation", {2, 4}},
    {"Mnu_Advanced", "VRN", "2A2", "ireg", "PEP_Info-PEP_Status", {8}},
};

// Buttons that write a file the user names in a file dialog, answered with a file of that name
// in a folder under the sweep's root: the file is there afterwards, readable and not empty.
// `first` is a button whose dialog names the file before this one writes it.
struct FileEffect {
    const char* button;
    const char* dialog;
    const char* file;
    const char* first = nullptr;
    // A button pressed once the file is there, to end what the press started.
    const char* then = nullptr;
};
const std::vector<FileEffect> kFileEffects = {
    // Device Properties' Save As writes the shown properties as text.
    {"cmd_SaveAs", "dlg_SaveAs", "properties.txt"},
    // The register log starts into the file chosen with the button beside its name, and
    // writes its first samples at the update rate.
    {"cmd_StartLog", "cm_DlgLog", "registers.log", "cmd_SelectLogFile", "cmd_StopLog"},
};

QString BitName(const CommandEffect& e) {
    return e.bit < 0 ? QString() : QString(" (its bit %1)").arg(e.bit);
}

// The value after the word `word` of a simulator's status line ("burst on" reads 1).
std::optional<double> StatusValue(const std::string& status, const std::string& word) {
    std::istringstream in(status);
    for (std::string w, v; in >> w;)
        if (w == word && in >> v) {
            if (v == "on" || v == "off") return v == "on" ? 1 : 0;
            double d = 0;
            if (std::from_chars(v.data(), v.data() + v.size(), d).ec == std::errc()) return d;
            return std::nullopt;
        }
    return std::nullopt;
}

// What `e` reads of a register's value: the value or its bit.
double EffectOf(const CommandEffect& e, double v) {
    return e.bit < 0 ? v : double(std::llround(v) >> e.bit & 1);
}

// Buttons whose window the sweep goes through as it does a menu's, in the step named, before
// closing it: the device-specific setup opens from Getting Started alone.
const std::map<QString, QString> kSweptFrom = {{"cmd_Device_Specific", "Mnu_GuidedSetup"}};

// Buttons whose window takes the user's entries and stores them in the device: the window, the
// entries typed as a user types them (line edit, text) and its store button; and what the
// simulated device answers to a control command once it holds them. `entry` is the register
// stored, whose upload record the device's file then keeps.
struct DialogStore {
    const char* button;
    const char* dialog;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* store;
    const char* query;
    const char* answer;
    const char* entry;
};
const std::vector<DialogStore> kDialogStores = {
    // The Modbus output's settings, kept in the transmitter's message.
    {"cmd_ModbusSetup",
     "Frm_Modbus",
     {{"txt_Address", "7"}},
     "cmd_Store",
     "message",
     "ok PRN A7 B9600 PN S1",
     "HART-Message"},
};

// Lists whose store the sweep leaves to others: they change how the device talks to gdx or
// are stored by their own step.
const std::set<QString> kComboNotStored = {"HART-LengthUnit", "HART-PollingAddress"};

// Dialogs the sweep takes with OK, as a user does, rather than closing them: what they start is
// what the window is for (the echo curve's read of the range it offers).
const std::set<QString> kAccepted = {"Frm_Spectra"};

// Buttons that end their window: pressed after the others.
bool ClosesItsWindow(const QAbstractButton* b) {
    // The register tables write their buttons' names with a capital.
    static const std::set<QString> kClosing = {"cmd_close", "cmd_cancel", "cmd_ok",
                                               "cmd_yes",   "cmd_no",     "cmd_finish"};
    return kClosing.count(b->objectName().toLower()) != 0;
}

// Faults the sweep meets on the user's road that are being mended elsewhere: a fault of the
// step whose text holds `holds` is listed as expected and does not fail the run. Remove a line once
// its mend has landed.
struct Expected {
    const char* step;
    const char* holds;
    const char* why;
};
const std::vector<Expected> kExpected = {};

// A step "*/cmd_Help" stands for that button of every window.
const char* ExpectedWhy(const QString& step, const QString& fault) {
    for (const Expected& e : kExpected) {
        const QString s = QString::fromUtf8(e.step);
        const bool stepMatches = s.startsWith('*') ? step.endsWith(s.mid(1)) : step == s;
        if (stepMatches && fault.contains(QString::fromUtf8(e.holds))) return e.why;
    }
    return nullptr;
}

// The menus a case runs: each case connects its device and runs one group, so that the cases
// run side by side within CI's time. "all" runs every menu.
// A group may take only some commands of its menus (`only`), or leave some to another
// group (`without`).
struct Group {
    const char* name;
    std::vector<const char*> menus;
    std::set<QString> only = {};
    std::set<QString> without = {};
    // The echo window's passes it takes: "tuning" (the configuration mode's commands and
    // edits), "recording" (the view mode's Record and the file mode); both when empty.
    std::set<QString> echo = {};
    // The group enters service mode first, as a user does, for the windows only it offers.
    bool serviceMode = false;
};
const std::vector<Group> kGroups = {
    {"device", {"Mnu_Device", "Mnu_View", "Mnu_Window", "Mnu_Help"}},
    {"settings", {"Mnu_Settings"}, {}, {"Mnu_Tank", "Mnu_GuidedSetup", "Mnu_ConfigWizard"}},
    {"tank", {"Mnu_Settings"}, {"Mnu_Tank", "Mnu_GuidedSetup", "Mnu_ConfigWizard"}},
    {"tools", {"Mnu_Tools", "Mnu_Service"}, {}, {"Mnu_OpenSpectra"}, {}, true},
    {"echo", {"Mnu_Tools"}, {"Mnu_OpenSpectra"}, {}, {"tuning"}},
    {"recording", {"Mnu_Tools"}, {"Mnu_OpenSpectra"}, {}, {"recording"}},
};

// One value changed on a tab of a page, stored, and read back from the simulator in the
// register the entry is bound to on the device's family: the page's menu command, its tab (-1:
// the one holding the entry), the entry and the value in the register's own (SI) unit. A row
// applies where its entry shows, enabled, on the device.
struct StoreRow {
    const char* command;
    int tab;
    const char* control;
    double value;
};
const std::vector<StoreRow> kStoreRows = {
    {"Mnu_Tank", 0, "ctx_txtHoldOffDistance", 0.45},
    {"Mnu_Tank", 1, "ctx_txtTankHeight", 18.5},
    {"Mnu_Output", 1, "ctx_txtAO1UpperRange", 17.5},
    {"Mnu_Advanced", 0, "ctx_txtHRegEchoMinAmp", 650},
    {"Mnu_Advanced", 2, "ctx_txtDblBounceOffset", 0.25},
    {"Mnu_Advanced", 3, "ctx_txtMinProjAmplitude", 700},
    {"Mnu_Advanced", 5, "ctx_txtHRegEchoTimeOut", 90},
    {"Mnu_Advanced", 6, "ctx_txtHRegDisFilFactor", 0.75},
    {"Mnu_General", 3, "ctx_txtToggleTime", 7},
    // The Vorn's Advanced page, on whichever tab holds the entry.
    {"Mnu_Advanced", -1, "ctx_txtDampingValue", 3},
    {"Mnu_Advanced", -1, "ctx_txtSignalQualityLimit", 4},
};

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::string> ConfigFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".cfg") files[e.path().filename().string()] = ReadAll(e.path());
    return files;
}

// One command to a simulator's control socket and its one-line answer ("" when none came
// within 10 s).
std::string SimulatorCommand(const char* socketPath, const std::string& command) {
    if (!socketPath) return "";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string line = command + "\n";
        if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            pollfd p{fd, POLLIN, 0};
            char c = 0;
            while (::poll(&p, 1, 10000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') answer += c;
        }
    }
    ::close(fd);
    return answer;
}

// A .cfg's entries as "[SECTION] key" and value; blank lines and line ends aside.
std::map<QString, QString> Entries(const std::string& text) {
    std::map<QString, QString> out;
    QString section;
    for (QString line : QString::fromStdString(text).split('\n')) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith('[')) {
            section = line;
            out[section + " (section)"] = "";
            continue;
        }
        const auto eq = line.indexOf('=');
        out[section + " " + line.left(eq)] = eq < 0 ? QString() : line.mid(eq + 1);
    }
    return out;
}

bool IsDeviceNode(const QTreeWidgetItem* n) {
    return gdx::Frm_DeviceExplorer::IsDeviceNode(n);
}

// A box that asks Yes or No is a question, whatever its icon: a warning before a step the user
// takes (a test that makes the device signal an alarm) is no failure.
bool IsErrorBox(const QWidget* w) {
    if (auto* box = qobject_cast<const QMessageBox*>(w))
        return (box->icon() == QMessageBox::Critical || box->icon() == QMessageBox::Warning) &&
               !box->button(QMessageBox::Yes);
    if (auto* own = dynamic_cast<const gdx::MsgBoxBase*>(w))
        return own->Icon() == gdx::MsgIcon::Warning && !own->IsYesNo();
    return false;
}

// What a bound control shows as its value: the text of its entry, list or label; nothing
// for the controls whose value is a state (check box, option, slider, image).
std::optional<QString> ShownValue(const hv::widgetpack::ctx_BoundFrame* c) {
    if (auto* e = c->findChild<QLineEdit*>()) return e->text();
    if (auto* b = c->findChild<QComboBox*>()) return b->currentText();
    if (c->inherits("hv::widgetpack::ctx_GDXLabel"))
        if (auto* l = c->findChild<QLabel*>("lbl_Label")) return l->text();
    return std::nullopt;
}

// Whether a text on screen is a register identifier, whole or cut, rather than its name.
bool IsRegisterId(const QString& text, const std::set<QString>& tags) {
    const QString t = text.trimmed();
    if (t.size() < 6 || !t.contains('-')) return false;
    for (const QString& tag : tags)
        if (tag == t || (t.size() >= 8 && tag.startsWith(t))) return true;
    return false;
}

// A window's state as a user sees it: what each visible control shows and whether it is
// enabled. A button press that leaves it, the windows and the bound controls as they were
// did nothing.
QString Signature(const QWidget* root) {
    QString s;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        s += w->objectName() + (w->isEnabled() ? "+" : "-");
        if (auto* e = qobject_cast<const QLineEdit*>(w))
            s += e->text();
        else if (auto* l = qobject_cast<const QLabel*>(w))
            s += l->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            s += b->text() + (b->isChecked() ? "1" : "0");
        else if (auto* c = qobject_cast<const QComboBox*>(w))
            s += QString::number(c->currentIndex()) + c->currentText();
        else if (auto* t = qobject_cast<const QTabWidget*>(w))
            s += QString::number(t->currentIndex());
        else if (auto* v = qobject_cast<const QAbstractSlider*>(w))
            s += QString::number(v->value());
        else if (auto* g = qobject_cast<const QTableWidget*>(w)) {
            // The rows a table lists (their values may follow the device on their own).
            s += QString::number(g->rowCount());
            for (int r = 0; r < g->rowCount(); ++r)
                s += ' ' + (g->item(r, 0) ? g->item(r, 0)->text() : QString());
        }
        s += '\n';
    }
    return s;
}

// What a user cannot read or use though the window shows it: a button with neither a text nor
// a picture, a caption's colon doubled by the value's, a status bar message wider than its bar, a
// list whose rows run past its right edge (a text read by scrolling sideways is a text cut off).
bool InScrollArea(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// The width of a widget its parents leave in view, up to its window.
int ShownWidth(const QWidget* v) {
    QRect shown(QPoint(0, 0), v->size());
    for (const QWidget* p = v->parentWidget(); p; p = p->parentWidget()) {
        shown &= QRect(v->mapTo(p, QPoint(0, 0)) * -1, p->size());
        if (p->isWindow()) break;
    }
    return shown.width();
}

QStringList ScreenFaults(QWidget* w) {
    QStringList faults;
    for (const QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(w) || !b->text().trimmed().isEmpty() || !b->icon().isNull()) continue;
        if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) continue;
        if (auto* t = qobject_cast<const QToolButton*>(b); t && t->arrowType() != Qt::NoArrow)
            continue;
        // The item views' and tab bars' own buttons draw their mark themselves.
        if (!qobject_cast<const QPushButton*>(b)) continue;
        faults << QString("%1 is a button with no text and no picture").arg(b->objectName());
    }
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w) && l->text().contains("::"))
            faults << QString("%1 shows a doubled colon: %2").arg(l->objectName(), l->text());
    for (const QStatusBar* bar : w->findChildren<QStatusBar*>()) {
        const QString message = bar->currentMessage();
        if (!bar->isVisibleTo(w) || message.isEmpty()) continue;
        int room = bar->width() - 12;
        for (const QWidget* p : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (p->isVisibleTo(bar) && !qobject_cast<const QLayout*>(p)) room -= p->width();
        if (QFontMetrics(bar->font()).horizontalAdvance(message) > room)
            faults << QString("%1: message \"%2\" cut").arg(bar->objectName(), message);
    }
    for (const QAbstractItemView* v : w->findChildren<QAbstractItemView*>()) {
        if (!v->isVisibleTo(w) || !v->horizontalScrollBar()) continue;
        // Cut by the window that holds it, as a list wider than its child window.
        const int shown = ShownWidth(v);
        // A list in a pane its splitter has closed is not in view at all.
        if (shown <= 0) continue;
        if (shown > 0 && shown + 2 < v->width() && !InScrollArea(v))
            faults << QString("%1: cut by its window (%2 of %3 px shown)")
                          .arg(v->objectName())
                          .arg(shown)
                          .arg(v->width());
        if (v->horizontalScrollBar()->maximum() > 0)
            faults << QString("%1: its rows run past its right edge (%2 px more)")
                          .arg(v->objectName())
                          .arg(v->horizontalScrollBar()->maximum());
    }
    return faults;
}

// Texts that name an output or channel by the device's count from 0, where a user counts them
// from 1 ("Analog Output 1" on the tabs and in the diagnostics tree): labels and the rows of
// lists and trees.
// A child window opens whole inside the main window's child area, as the docks leave it at
// first start: the area shows no scroll bars and no part of the window lies outside it.
QStringList ChildAreaFaults(QMdiArea* area) {
    QStringList faults;
    const QSize room = area->maximumViewportSize();
    for (const QMdiSubWindow* s : area->subWindowList()) {
        if (!s->isVisible() || s->isMinimized() || s->isMaximized()) continue;
        const QWidget* form = s->widget();
        const QString name =
            form && !form->objectName().isEmpty() ? form->objectName() : s->windowTitle();
        if (!QRect(QPoint(0, 0), room).contains(s->geometry()))
            faults << QString("%1 (%2x%3 at %4,%5) does not fit the child area %6x%7")
                          .arg(name)
                          .arg(s->width())
                          .arg(s->height())
                          .arg(s->x())
                          .arg(s->y())
                          .arg(room.width())
                          .arg(room.height());
    }
    if (area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible())
        faults << QString("the child area %1x%2 shows scroll bars")
                      .arg(room.width())
                      .arg(room.height());
    return faults;
}

QStringList CountedFromZero(const QWidget* w) {
    static const QRegularExpression zero("\\b(output|channel) 0\\b",
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList faults;
    const auto check = [&](const QString& where, const QString& text) {
        if (text.contains(zero))
            faults << QString("%1 counts from 0: \"%2\"").arg(where, text.simplified());
    };
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) check(l->objectName(), l->text());
    for (const QListWidget* v : w->findChildren<QListWidget*>())
        if (v->isVisibleTo(w))
            for (int i = 0; i < v->count(); ++i) check(v->objectName(), v->item(i)->text());
    for (const QTreeWidget* v : w->findChildren<QTreeWidget*>())
        if (v->isVisibleTo(w))
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(v)); *it; ++it)
                check(v->objectName(), (*it)->text(0));
    return faults;
}

// Column headings that end in a colon, as a caption does: a heading names its column.
QStringList HeadingColons(const QWidget* w) {
    QStringList faults;
    for (const QHeaderView* h : w->findChildren<QHeaderView*>()) {
        if (!h->isVisibleTo(w) || !h->model()) continue;
        for (int i = 0; i < h->count(); ++i) {
            const QString text =
                h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString().trimmed();
            if (!h->isSectionHidden(i) && text.endsWith(':'))
                faults << QString("%1: the heading \"%2\" ends in a colon")
                              .arg(h->parentWidget() ? h->parentWidget()->objectName() : QString(),
                                   text);
        }
    }
    return faults;
}

// A step's answer to a modal window: whether the step takes it, and what it does there
// (nothing yet: it waits until the window is ready).
struct Answer {
    bool take = false;
    std::function<void()> act = {};
};

class Sweep : public QObject {
public:
    Sweep(gdx::GdxProgram& program, QString device, const Group* group, fs::path out)
        : m_program(program), m_device(std::move(device)), m_group(group), m_out(std::move(out)) {
        m_config = fs::path(std::getenv("HOLVISTA_ROOT")) / "bin" / "Config";
        m_before = ConfigFiles(m_config);
        connect(&m_start, &QTimer::timeout, this, [this] { StartWhenShown(); });
        m_start.start(100);
        // Modal windows are read and answered from every event loop, theirs included.
        connect(&m_modal, &QTimer::timeout, this, [this] { AnswerModal(); });
        m_modal.start(50);
    }
    int Unexpected() const { return m_unexpected; }
    bool Finished() const { return m_finished; }

    // After the program ended: every .cfg as it was, but for the value stored.
    void CheckConfigFiles() {
        const auto after = ConfigFiles(m_config);
        for (const auto& [name, text] : m_before) {
            const QString file = QString::fromStdString(name);
            const auto it = after.find(name);
            if (it == after.end()) {
                Fault("close", file + " is gone");
                continue;
            }
            auto was = Entries(text);
            auto now = Entries(it->second);
            // A value stored and stored back may leave its upload record behind.
            if (file == m_stored + ".cfg")
                for (const QString& entry : m_storedEntries) {
                    if (!was.count(entry)) now.erase(entry);
                    if (was.count(entry) && now.count(entry)) was[entry] = now.at(entry);
                }
            for (const auto& [key, value] : now)
                if (!was.count(key) || was.at(key) != value)
                    Fault("close", QString("%1 changed: %2=%3").arg(file, key, value));
            for (const auto& [key, value] : was)
                if (!now.count(key)) Fault("close", QString("%1 lost %2").arg(file, key));
        }
        for (const auto& [name, _] : after)
            if (!m_before.count(name))
                Fault("close", QString("%1 was made").arg(QString::fromStdString(name)));
    }

private:
    void Fault(const QString& step, const QString& what) {
        if (const char* why = ExpectedWhy(step, what)) {
            Print(QString("expected fault [%1] (%2): %3").arg(step, why, what));
            return;
        }
        ++m_unexpected;
        Print(QString("FAULT [%1]: %2").arg(step, what));
    }

    // A picture of the window as it shows now, numbered in the order taken.
    void Grab(QWidget* w, QString name) {
        name.replace('/', '_').remove('&');
        w->grab().save(QString("%1/%2-%3.png")
                           .arg(QString::fromStdString(m_out.string()))
                           .arg(++m_grabs, 3, 10, QChar('0'))
                           .arg(name));
    }

    // The window read as a user sees it, and grabbed.
    void Inspect(QWidget* w, const QString& step) {
        if (!w || m_inspected.count(w)) return;
        m_inspected.insert(w);
        // A dialog made on the stack may come again at the same address: read it again then.
        connect(w, &QObject::destroyed, this, [this, w] { m_inspected.erase(w); });
        const QString name =
            w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
        Grab(w, step + "-" + name);
        for (const QTabWidget* t : w->findChildren<QTabWidget*>())
            if (t->isVisibleTo(w)) m_tabsPictured.insert({t, t->currentIndex()});
        // The main window fills the screen (its frame lies outside); a dialog's frame counts.
        const QSize size =
            w->isWindow() && w != m_program.MainWindow() ? w->frameGeometry().size() : w->size();
        if (size.width() <= 0 || size.height() <= 0 || w->width() < 40 || w->height() < 40)
            Fault(step, QString("%1 opens at %2x%3").arg(name).arg(w->width()).arg(w->height()));
        if (size.width() > kScreenWidth || size.height() > kScreenHeight)
            Fault(step, QString("%1 does not fit %2x%3: %4x%5")
                            .arg(name)
                            .arg(kScreenWidth)
                            .arg(kScreenHeight)
                            .arg(size.width())
                            .arg(size.height()));
        // Qt's own file dialog shows a long folder's end in its look-in list by design.
        const bool own = qobject_cast<QFileDialog*>(w) == nullptr;
        for (const QString& cut : hv::testing::CutOffTexts(w) + hv::testing::ClippedControls(w) +
                                      (own ? hv::testing::SqueezedControls(w) : QStringList()))
            Fault(step, QString("%1: %2").arg(name, cut));
        // A label without a buddy shows its "&" as it stands.
        for (const QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisibleTo(w) && !l->buddy() && l->textFormat() != Qt::RichText &&
                !Qt::mightBeRichText(l->text()) && l->text().contains(QRegularExpression("&\\w")))
                Fault(step, QString("%1: %2 shows an accelerator mark: %3")
                                .arg(name, l->objectName(), l->text()));
        for (const std::string& key : hv::testing::KeyLikeTexts(w))
            Fault(step, QString("%1: key shown: %2").arg(name, QString::fromStdString(key)));
        CheckCounts(w, step);
        for (const QString& f : HeadingColons(w)) Fault(step, QString("%1: %2").arg(name, f));
        for (const QString& f : ScreenFaults(w)) Fault(step, QString("%1: %2").arg(name, f));
    }

    // On an X server the window manager frames a new window after its show, and a busy
    // machine may deliver a configure event from before the window's layout first: a modal
    // window is read once it is exposed, framed and its frame has held for a tick, or as it
    // stands after a bound.
    bool Settled(QWidget* w) {
        if (QGuiApplication::platformName() != "xcb") return true;
        if (m_settling.window != w) m_settling = {w, QRect(), 0};
        if (++m_settling.ticks > kSettleTicks) return true;
        const QWindow* handle = w->windowHandle();
        if (!handle || !handle->isExposed()) return false;
        const bool framed =
            !handle->frameMargins().isNull() || w->windowFlags().testFlag(Qt::FramelessWindowHint);
        const QRect frame = handle->frameGeometry();
        const bool held = framed && frame == m_settling.frame;
        m_settling.frame = frame;
        return held;
    }

    // Once a fault, though the window is read again before each of its buttons: its lists
    // fill as the device answers.
    void CheckCounts(const QWidget* w, const QString& step) {
        const QString name =
            w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
        for (const QString& f : CountedFromZero(w))
            if (m_counted.insert(name + f).second) Fault(step, QString("%1: %2").arg(name, f));
    }

    void AnswerModal() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !Settled(w)) return;
        // A step that fills its dialogs as a user does answers them first; an error box is
        // the sweep's to read.
        // Its action runs from the event loop, not this timer's slot: a box it opens in turn
        // is answered by the timer again. A window still there once its action ran is
        // answered as the others are.
        if (m_answer && !IsErrorBox(w) && !m_waited.count(w))
            // A dialog made on the stack may come again at the same address.
            connect(w, &QObject::destroyed, this, [this, w] {
                m_waited.erase(w);
                m_acted.erase(w);
            });
        if (m_answer && !IsErrorBox(w) && m_acted[w] != kActed) {
            if (m_acted[w] == kQueued) return;
            Inspect(w, m_step);
            if (++m_waited[w] < kAnswerTries)
                if (Answer a = m_answer(w); a.take) {
                    if (!a.act) return;  // not ready for its answer yet
                    m_acted[w] = kQueued;
                    QPointer<QWidget> alive(w);
                    QTimer::singleShot(0, this, [this, alive, w, act = std::move(a.act)] {
                        if (alive) act();
                        m_acted[w] = kActed;
                    });
                    return;
                }
        }
        if (w == m_lastModal) {
            // Still there after its answer: closed as Escape closes it.
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
            return;
        }
        m_lastModal = w;
        ++m_modals;
        // The start-up's search and communication settings come over the main window, not
        // beside a splash left up (its questions before them come over the splash).
        if (QWidget* splash = m_program.Splash();
            splash && splash->isVisible() &&
            (w->objectName() == "Frm_SearchDevice" || w->objectName() == "Frm_CommSettings"))
            Fault(m_step, QString("the splash stays up behind %1").arg(w->objectName()));
        Inspect(w, m_step);
        const bool error = IsErrorBox(w);
        // The windows the sweep closes drop the values its clicks tried: Yes to the question
        // whether to lose them.
        QAbstractButton* yes = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(w))
            yes = box->button(QMessageBox::Yes);
        else if (auto* own = dynamic_cast<gdx::MsgBoxBase*>(w); own && own->IsYesNo())
            yes = own->findChild<QPushButton*>("cmd_YesOK");
        if ((m_dropChanges || m_sayYes) && !error && yes && yes->isVisible()) {
            Print((m_sayYes ? "the sweep says Yes: " : "the sweep drops its changes: ") +
                  w->windowTitle());
            return yes->click();
        }
        if (kAccepted.count(w->objectName()))
            if (auto* ok = w->findChild<QPushButton*>("cmd_OK"); ok && ok->isEnabled()) {
                Print("the sweep takes " + w->objectName() + " with OK");
                return ok->click();
            }
        const QString line = gdx::AnswerUnattended(w);
        // The wrong-input pass expects the store's refusal and reads it itself.
        if (error && m_refusalExpected)
            m_refusals << line;
        else if (error)
            Fault(m_step, "error box: " + line);
    }

    void StartWhenShown() {
        gdx::Mdi_GDX* main = m_program.MainWindow();
        if (!main || !main->isVisible() || QApplication::activeModalWidget()) return;
        m_start.stop();
        // From the event loop, not the timer: the commands run nested loops of their own.
        QTimer::singleShot(0, this, [this] { Run(); });
    }

    QTreeWidgetItem* DeviceNode() const {
        auto* ex = m_program.MainWindow()->DeviceExplorer();
        for (QTreeWidgetItemIterator it(ex->Tree()); *it; ++it)
            // Listed as "Tank1 [ YSL  2A0 ]".
            if (IsDeviceNode(*it) &&
                ((*it)->text(0) == m_device || (*it)->text(0).startsWith(m_device + " [")))
                return *it;
        return nullptr;
    }

    bool Connected() const {
        const auto d = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        return d && d->DeviceState() && DeviceNode() &&
               gdx::Frm_DeviceExplorer::Image(DeviceNode()).startsWith("Connected");
    }

    // The explorer's Connect, as the user does it: the right click, then the item.
    bool ConnectDevice() {
        m_step = "Mnu_ConnectDevice";
        for (int i = 0; i < kConnectTries; ++i) {
            auto* ex = m_program.MainWindow()->DeviceExplorer();
            QTreeWidgetItem* node = DeviceNode();
            if (!node) {
                Fault(m_step, m_device + " is not in the explorer");
                return false;
            }
            if (ex->PrepareDeviceMenu(node))
                if (QAction* a = ex->MenuItem("Mnu_ConnectDevice"); a && a->isEnabled())
                    a->trigger();
            WaitIdle();
            if (Connected()) return true;
            hv::forms::SleepDoEvents(kConnectRetry, nullptr);
        }
        Fault(m_step, m_device + " did not come on line");
        return false;
    }

    void WaitIdle() {
        gdx::Mdi_GDX* main = m_program.MainWindow();
        const bool idle =
            hv::forms::WaitFor(
                [&] { return !main->gfb_IsSystemBusy() && !QApplication::activeModalWidget(); },
                kStepBound, nullptr) == hv::forms::WaitResult::Done;
        if (!idle) Fault(m_step, QString("still busy after %1 s").arg(kStepBound.count()));
        // Once every window's bound controls have their data (those that never get it are
        // told apart later), a moment more for the layout to follow.
        hv::forms::WaitFor(
            [&] {
                for (QWidget* w : OpenWindows())
                    for (auto* c : BoundControls(w))
                        if (c->WaitingForData()) return false;
                return true;
            },
            kSettle, nullptr);
        hv::forms::SleepDoEvents(kLayoutSettle, nullptr);
    }

    // The windows open now: top-level ones and the main window's child windows.
    std::vector<QWidget*> OpenWindows() const {
        std::vector<QWidget*> out;
        gdx::Mdi_GDX* main = m_program.MainWindow();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != main && !qobject_cast<QMenu*>(w)) out.push_back(w);
        for (QMdiSubWindow* s : main->MdiArea()->subWindowList())
            if (s->isVisible()) out.push_back(s);
        return out;
    }

    // Each window closed as its title bar's close button does; then their deferred deletes.
    void CloseWindows() {
        std::vector<QPointer<QWidget>> closed;
        m_dropChanges = true;
        for (QWidget* w : OpenWindows()) {
            closed.emplace_back(w);
            w->close();
            hv::forms::WaitFor([&] { return !QApplication::activeModalWidget(); }, 30s, nullptr);
        }
        m_dropChanges = false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hv::forms::WaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // A window deleted on close counts as open until it is gone, and gdx counts
                // its windows closed when their unload has run.
                const auto& settings = *gdx::Ctx().o_AppSettings;
                if (settings.FormCount() != m_forms || settings.DeviceFormCount() != m_deviceForms)
                    return false;
                return std::all_of(closed.begin(), closed.end(), [](const QPointer<QWidget>& w) {
                    return !w || (!w->isVisible() && !w->testAttribute(Qt::WA_DeleteOnClose));
                });
            },
            kClosedBound, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The simulator's control socket of the device's protocol.
    static const char* SimulatorOf(const gdx::cls_VIDevice& device) {
        return std::getenv(device.Protocol() == "HART" ? "DEMO_HART_CONTROL"
                                                       : "DEMO_MODBUS_CONTROL");
    }
    // The control commands' prefix of the simulated device at the device's address ("dev 1 "),
    // "" when there is none.
    static std::string SimulatedDevice(const gdx::cls_VIDevice& device) {
        for (int i = 0; i < 8; ++i) {
            const std::string dev = "dev " + std::to_string(i) + " ";
            const std::string status = SimulatorCommand(SimulatorOf(device), dev + "status");
            if (status.find(" address " + std::to_string(device.DeviceAddress()) + " ") !=
                std::string::npos)
                return dev;
        }
        return "";
    }

    // The device display's level against the simulator's, held at a known height: the box's
    // value in the user's unit, within the box's resolution, on every family that shows it.
    void CheckDisplayLevel() {
        const QString step = "level";
        QWidget* display = m_program.MainWindow()->TankDisplay();
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!display || !device) return;
        auto* box = display->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtLevel");
        if (!box || !box->isVisibleTo(display))
            return Print("level: the device display shows no level");
        const std::string sim = SimulatedDevice(*device);
        if (sim.empty()) return Fault(step, "no simulated device at the device's address");
        constexpr double kHeld = 6.25;  // m
        if (SimulatorCommand(SimulatorOf(*device), sim + "ramp 6.25 6.25 60").rfind("ok", 0) != 0)
            return Fault(step, "the simulator did not hold the level");
        // What the box shows, read as the user reads it in the unit beside it (its
        // OutputValue stays in the register's own unit).
        const auto text = [&] {
            auto* e = box->findChild<QLineEdit*>("txt_TextBox");
            return e ? e->text().trimmed() : QString();
        };
        const auto shown = [&]() -> std::optional<double> {
            const hv::forms::units::UnitInfo* unit = hv::forms::units::Find(box->OutputUnit());
            bool ok = false;
            double v = QLocale().toDouble(text(), &ok);
            if (!ok) v = text().toDouble(&ok);
            if (!unit || unit->type != 0 || !ok) return std::nullopt;
            return v * unit->scale;
        };
        const auto resolution = [&] {
            const hv::forms::units::UnitInfo* unit = hv::forms::units::Find(box->OutputUnit());
            const int decimals = box->NumberOfDecimals() > 0   ? box->NumberOfDecimals()
                                 : unit && unit->decimals >= 0 ? unit->decimals
                                                               : 3;
            return std::pow(10.0, -decimals) * (unit ? unit->scale : 1);
        };
        const bool agrees = hv::forms::WaitFor(
                                [&] {
                                    const auto v = shown();
                                    return v && std::fabs(*v - kHeld) <= resolution();
                                },
                                60s, nullptr) == hv::forms::WaitResult::Done;
        const auto v = shown();
        if (!agrees)
            Fault(step, QString("the device display shows the level %1 m (%2 in unit %3), the "
                                "simulator holds %4 m")
                            .arg(v ? QString::number(*v) : QString("nothing"))
                            .arg(text())
                            .arg(box->OutputUnit())
                            .arg(kHeld));
        else
            Print(QString("level: the device display shows %1 m, the simulator holds %2 m")
                      .arg(*v)
                      .arg(kHeld));
        // A level held still has no rate: a rate of metres an hour is a level read as a rate
        // or a rate in the wrong unit.
        if (auto* rate = display->findChild<hv::widgetpack::ctx_GDXTextBox*>("ctx_txtLevelRate");
            rate && rate->isVisibleTo(display)) {
            auto* e = rate->findChild<QLineEdit*>("txt_TextBox");
            const hv::forms::units::UnitInfo* unit = hv::forms::units::Find(rate->OutputUnit());
            constexpr double kStill = 0.01;  // m/s: what a held level may show of its ramp
            // The rate follows at the display's next reads of its group.
            const auto still = [&] {
                bool ok = false;
                const double r = e ? QLocale().toDouble(e->text().trimmed(), &ok) : 0;
                return ok && unit && std::fabs(r * unit->scale) <= kStill;
            };
            if (hv::forms::WaitFor(still, 30s, nullptr) != hv::forms::WaitResult::Done)
                Fault(step, QString("the level held still shows the level rate \"%1\" (unit %2)")
                                .arg(e ? e->text() : QString())
                                .arg(rate->OutputUnit()));
        }
        display->window()->grab().save(QString("%1/%2-level-display.png")
                                           .arg(QString::fromStdString(m_out.string()))
                                           .arg(++m_grabs, 3, 10, QChar('0')));
    }

    // One change stored on the General page, seen in the simulator: the length unit of the
    // digital communication (metres and feet) of a transmitter whose description has one.
    void StoreOnGeneralPage() {
        const QString step = "store";
        auto* page = qobject_cast<gdx::pages::Frm_General*>(m_program.MainWindow()->GeneralPage());
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!page || !device || device->Protocol() != "HART") return;
        auto* unit = page->ctx_cboDCULengthUnit;
        if (!unit || !unit->isEnabled()) return Print("store: the device has no length unit");
        const std::string sim = SimulatedDevice(*device);
        if (sim.empty()) return Fault(step, "no simulated transmitter at the device's address");
        page->tab_Form->setCurrentIndex(2);
        if (hv::forms::WaitFor([&] { return page->Group(gdx::pages::kGnrl21).DataReceived; }, 60s,
                               nullptr) != hv::forms::WaitResult::Done)
            return Fault(step, "the units tab read nothing within 60 s");
        const std::string before =
            SimulatorCommand(std::getenv("DEMO_HART_CONTROL"), sim + "value hreg HART-LengthUnit");
        const int want = before == "ok 45" ? 44 : 45;
        unit->setProperty("ModifiedValue", want);
        m_stored = QString::fromStdString(device->LogicalDeviceName());
        m_storedEntries.insert("[UPLOADED] HART-LengthUnit");
        PressStore(page);
        WaitIdle();
        const std::string after =
            SimulatorCommand(std::getenv("DEMO_HART_CONTROL"), sim + "value hreg HART-LengthUnit");
        if (after != "ok " + std::to_string(want))
            Fault(step,
                  QString("the length unit stored as %1 reads \"%2\" in the simulator (was \"%3\")")
                      .arg(want)
                      .arg(QString::fromStdString(after), QString::fromStdString(before)));
        else
            Print(QString("store: the length unit %1 reached the simulator").arg(want));
        Inspect(page->window(), step);
    }

    // The bound controls of a window that the device's family and version support and that
    // show on it.
    static std::vector<hv::widgetpack::ctx_BoundFrame*> BoundControls(QWidget* w) {
        std::vector<hv::widgetpack::ctx_BoundFrame*> out;
        for (auto* c : w->findChildren<hv::widgetpack::ctx_BoundFrame*>())
            if (!c->DeviceTag().isEmpty() && c->isVisibleTo(w) && !c->DeviceTypeNotSupported() &&
                !c->DeviceVerNotSupported())
                out.push_back(c);
        return out;
    }

    // Every bound control the device supports shows a device value once its window has read:
    // not empty, not "no data", not its register's identifier.
    void CheckBoundValues(QWidget* w, const QString& step) {
        if (!w || m_device == "none") return;
        const QString name =
            w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
        QPointer<QWidget> alive(w);
        hv::forms::WaitFor(
            [&] {
                if (!alive) return true;
                for (auto* c : BoundControls(w))
                    if (c->WaitingForData()) return false;
                return true;
            },
            kReadBound, nullptr);
        if (!alive) return;
        std::set<QString> tags;
        for (auto* c : w->findChildren<hv::widgetpack::ctx_BoundFrame*>())
            if (!c->DeviceTag().isEmpty()) tags.insert(c->DeviceTag());
        for (auto* c : BoundControls(w)) {
            const QString tag = c->DeviceTag();
            const std::optional<QString> shown = ShownValue(c);
            QString what;
            if (c->CFail())
                what = "a communication failure";
            else if (c->DataNotAvailable())
                what = "no data";
            else if (c->DeviceTagNotFound())
                what = "a register its description lacks";
            else if (c->WaitingForData())
                what = QString("no value after %1 s").arg(kReadBound.count());
            else if (shown && shown->trimmed().isEmpty())
                what = "nothing";
            else if (shown && IsRegisterId(*shown, tags))
                what = "its register identifier \"" + *shown + "\"";
            if (!what.isEmpty() &&
                (!m_once || m_once->insert(name + c->objectName() + what).second))
                Fault(step, QString("%1: %2 (%3) shows %4").arg(name, c->objectName(), tag, what));
        }
        for (const QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisibleTo(w) && IsRegisterId(l->text(), tags) &&
                !qobject_cast<hv::widgetpack::ctx_BoundFrame*>(l->parentWidget()))
                Fault(step, QString("%1: %2 shows the register identifier \"%3\"")
                                .arg(name, l->objectName(), l->text()));
    }

    // Every enabled control of the window is used as a user uses it: each tab shown (its bound
    // controls must read), each check box and option button clicked and clicked back, and each
    // button pressed, those that close the window last. A button must do something: open a
    // window or a message, change what the window or the main window shows, make a bound
    // control read or store, or close its window. The windows it opened are closed again.
    void PressControls(QWidget* w, const QString& step) {
        if (!w) return;
        QPointer<QWidget> alive(w);
        WaitWindowRead(w, step);
        if (!alive) return;
        std::set<const QObject*> used;
        VisitTabs(w, w, step, used);
        if (!alive || !alive->isVisible()) return;
        // What the clicks left marked as changed is read back from the device, as a user
        // drops changes before closing.
        if (auto* page = w->findChild<gdx::pages::DevicePage*>();
            page && page->cmd_Read->isVisible() && page->cmd_Read->isEnabled()) {
            page->cmd_Read->click();
            WaitIdle();
            WaitTabRead(page, page->CurrentTab());
        }
        // Store once the Read dropped what the clicks left (a rule may have filled entries from
        // a box clicked and set back): a Store with nothing changed.
        for (QPushButton* b : w->findChildren<QPushButton*>("cmd_Store"))
            if (alive && alive->isVisible() && b->isVisibleTo(w) && b->isEnabled())
                Press(w, b, step);
        if (!alive || !alive->isVisible()) return;
        std::vector<QPointer<QPushButton>> closing;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (ClosesItsWindow(b) && !kNotPressed.count(b->objectName())) closing.emplace_back(b);
        for (const QPointer<QPushButton>& b : closing) {
            if (!alive || !alive->isVisible()) return;
            if (b && b->isVisibleTo(w) && b->isEnabled()) Press(w, b, step);
        }
        m_step = step;
    }

    // A window still reading what it shows (the echo curve's reads) keeps its buttons
    // locked: they are pressed once it is done, as a user waits for it.
    void WaitWindowRead(QWidget* w, const QString& step) {
        QPointer<QWidget> alive(w);
        QPointer<QPushButton> read = w->findChild<QPushButton*>("cmd_Read");
        // Playing reads on until Stop: the buttons are pressed while it plays.
        if (m_playing || !read || !read->isVisibleTo(w) || read->isEnabled()) return;
        if (hv::forms::WaitFor([&] { return !alive || !read || read->isEnabled(); }, kReadBound,
                               nullptr) != hv::forms::WaitResult::Done)
            Fault(step, QString("%1 is still reading after %2 s")
                            .arg(WindowName(w))
                            .arg(kReadBound.count()));
    }

    // The controls in view within `scope`, then each tab of its tab controls in turn, theirs
    // within it included; each tab control is left at the tab it had.
    void VisitTabs(QWidget* w, QWidget* scope, const QString& step,
                   std::set<const QObject*>& used) {
        QPointer<QWidget> alive(w);
        QPointer<QWidget> within(scope);
        UseShown(w, step, used);
        if (!alive || !within) return;
        std::vector<QPointer<QTabWidget>> tabs;
        for (QTabWidget* t : scope->findChildren<QTabWidget*>()) {
            // Only the outermost ones here: the inner ones are visited with their tab.
            const QWidget* p = t->parentWidget();
            while (p && p != scope && !qobject_cast<const QTabWidget*>(p)) p = p->parentWidget();
            if (p == scope && t->isVisibleTo(w)) tabs.emplace_back(t);
        }
        for (const QPointer<QTabWidget>& t : tabs) {
            if (!alive || !alive->isVisible() || !t) return;
            const int was = t->currentIndex();
            for (int i = 0; i < t->count() && alive && t; ++i) {
                if (!t->isTabEnabled(i) || !t->isTabVisible(i)) continue;
                if (i != was) {
                    m_step = step + "/tab" + QString::number(i);
                    t->setCurrentIndex(i);
                    WaitIdle();
                    if (!alive || !t) return;
                    CheckBoundValuesOnce(w, m_step);
                }
                // The tab a window was left at by an earlier step (a store's) is pictured too.
                if (i != was || !m_tabsPictured.count({t.data(), i})) {
                    Grab(w, step + "/tab" + QString::number(i) + "-" + t->tabText(i));
                    m_tabsPictured.insert({t.data(), i});
                }
                if (QWidget* page = t->widget(i)) VisitTabs(w, page, step, used);
            }
            if (alive && t && t->currentIndex() != was) {
                t->setCurrentIndex(was);
                WaitIdle();
            }
        }
    }

    // The buttons, check boxes and option buttons in view that are not used yet; the buttons
    // that close the window wait for the end.
    void UseShown(QWidget* w, const QString& step, std::set<const QObject*>& used) {
        QPointer<QWidget> alive(w);
        std::vector<QPointer<QAbstractButton>> controls;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            const bool toggle = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
            if (!toggle && !qobject_cast<QPushButton*>(b)) continue;
            if (!b->isVisibleTo(w) || !b->isEnabled() || used.count(b) || m_checked.count(b))
                continue;
            if (kNotPressed.count(b->objectName()) || ClosesItsWindow(b) ||
                b->objectName() == "cmd_Store")
                continue;
            const QString bound = BoundName(b);
            if (!bound.isEmpty() && kNotPressed.count(bound)) continue;
            controls.emplace_back(b);
        }
        for (const QPointer<QAbstractButton>& b : controls) {
            if (!alive || !alive->isVisible()) return;
            if (!b || !b->isVisibleTo(w) || !b->isEnabled()) continue;
            used.insert(b.data());
            if (qobject_cast<QCheckBox*>(b.data()) || qobject_cast<QRadioButton*>(b.data()))
                Toggle(w, b, step);
            else
                Press(w, b, step);
        }
        std::vector<QPointer<QComboBox>> combos;
        for (QComboBox* c : w->findChildren<QComboBox*>())
            if (c->isVisibleTo(w) && c->isEnabled() && !c->isEditable() && !used.count(c) &&
                !kNotPressed.count(BoundName(c)))
                combos.emplace_back(c);
        for (const QPointer<QComboBox>& c : combos) {
            if (!alive || !alive->isVisible()) return;
            if (!c || !c->isVisibleTo(w) || !c->isEnabled()) continue;
            used.insert(c.data());
            TryEntries(w, c, step);
        }
    }

    // An entry picked as a user picks it from the open list.
    void Pick(QComboBox* c, int i) {
        c->setCurrentIndex(i);
        emit c->activated(i);
        WaitPress(kPickSettle);
    }

    // Each other entry of a list picked (of a long list the first, the middle and the last),
    // then the entry it had: no error box, no failure line in a status bar.
    void TryEntries(QWidget* w, QComboBox* c, const QString& step) {
        QPointer<QWidget> alive(w);
        QPointer<QComboBox> box(c);
        const QString name = BoundName(c).isEmpty() ? c->objectName() : BoundName(c);
        const int was = c->currentIndex();
        const QString had = c->currentText();
        const int n = c->count();
        std::vector<int> picks;
        if (n <= kAllEntriesUpTo)
            for (int i = 0; i < n; ++i) picks.push_back(i);
        else
            picks = {0, n / 2, n - 1};
        std::erase(picks, was);
        for (int i : picks) {
            if (!alive || !alive->isVisible() || !box || !box->isVisibleTo(w) ||
                !box->isEnabled() || i >= box->count())
                break;
            m_step = step + "/" + name;
            const QString entry = box->itemText(i);
            Print(QString("pick %1 %2 \"%3\"").arg(WindowName(w), name, entry));
            const QStringList failed = FailureTexts(w);
            Pick(box, i);
            if (!alive) break;
            for (const QString& f : FailureTexts(w))
                if (!failed.contains(f))
                    Fault(m_step, QString("%1: \"%2\" picked, the window says: %3")
                                      .arg(WindowName(w), entry, f));
        }
        // A list may be filled anew by a pick: the entry it had is found by its text.
        if (alive && box && box->isVisibleTo(w) && box->isEnabled() && was >= 0) {
            const int back = box->findText(had);
            if (back >= 0 && box->currentIndex() != back) Pick(box, back);
        }
        m_step = step;
    }

    // The failure lines the window's status bars show: a text that ends in an error's
    // number in brackets.
    static QStringList FailureTexts(const QWidget* w) {
        static const QRegularExpression number("\\[-?\\d+\\]\\s*$");
        QStringList out;
        for (const QStatusBar* bar : w->findChildren<QStatusBar*>()) {
            if (!bar->isVisibleTo(w)) continue;
            if (bar->currentMessage().contains(number)) out << bar->currentMessage();
            for (const QLabel* l : bar->findChildren<QLabel*>())
                if (l->isVisibleTo(w) && l->text().contains(number)) out << l->text();
        }
        return out;
    }

    // The name of the bound control a check box or option button belongs to.
    static QString BoundName(const QWidget* b) {
        for (const QWidget* p = b->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<const hv::widgetpack::ctx_BoundFrame*>(p)) return p->objectName();
        return QString();
    }

    // A check box or option button clicked, then every check box and option button of the
    // window that it changed set back: what the user tried is not stored.
    void Toggle(QWidget* w, QAbstractButton* b, const QString& step) {
        const QString name = BoundName(b).isEmpty() ? b->objectName() : BoundName(b);
        m_step = step + "/" + name;
        Print("click " + WindowName(w) + " " + name + " \"" + b->text() + "\"");
        std::vector<std::pair<QPointer<QAbstractButton>, bool>> states;
        for (QAbstractButton* o : w->findChildren<QAbstractButton*>())
            if (o->isCheckable()) states.emplace_back(o, o->isChecked());
        b->click();
        WaitPress();
        // An option button is set back by clicking the one that was on.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& [o, checked] : states)
                if (o && o->isEnabled() && o->isVisible() && o->isChecked() != checked &&
                    (pass == 0) == checked) {
                    o->click();
                    WaitPress();
                }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What a press may take until the program is no longer busy and its effect shows.
    void WaitPress(std::chrono::milliseconds settle = kPressSettle) {
        gdx::Mdi_GDX* main = m_program.MainWindow();
        hv::forms::WaitFor(
            [&] { return !main->gfb_IsSystemBusy() && !QApplication::activeModalWidget(); },
            kPressBound, nullptr);
        // A window that closes itself goes at the event loop's next turn, as it would
        // for a user.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hv::forms::SleepDoEvents(settle, nullptr);
    }

    static QString WindowName(const QWidget* w) {
        return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    }

    void Press(QWidget* w, QAbstractButton* b, const QString& step) {
        QPointer<QWidget> alive(w);
        const QString name = WindowName(w);
        gdx::Mdi_GDX* main = m_program.MainWindow();
        CheckCounts(w, step);
        const QString label = b->objectName() + " \"" + b->text() + "\"";
        m_step = step + "/" + b->objectName();
        Print("press " + name + " " + label);
        // A command whose window is open already brings that window to the front. A user's
        // click puts the button's own window in front first.
        auto* mdi = main->findChild<QMdiArea*>();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && mdi) mdi->setActiveSubWindow(sub);
        const std::vector<QWidget*> before = OpenWindows();
        const QString shown = Signature(main) + Signature(w);
        const QPointer<QMdiSubWindow> frontBefore = mdi ? mdi->activeSubWindow() : nullptr;
        const int modals = m_modals;
        bool announced = false;
        std::vector<QMetaObject::Connection> watch;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (auto* c : top->findChildren<hv::widgetpack::ctx_BoundFrame*>())
                watch.push_back(connect(c, &hv::widgetpack::ctx_BoundFrame::PropertyChanged, this,
                                        [&announced] { announced = true; }));
        static const std::set<QString> kPlays = {"cmd_PlayOnline", "cmd_PlayFromFile"};
        static const std::set<QString> kStops = {"cmd_StopRead", "cmd_StopPlayFromFile"};
        if (kPlays.count(b->objectName())) m_playing = true;
        if (kStops.count(b->objectName())) m_playing = false;
        const auto effect =
            std::find_if(kCommandEffects.begin(), kCommandEffects.end(),
                         [&](const CommandEffect& e) { return b->objectName() == e.button; });
        const bool effects = effect != kCommandEffects.end();
        EffectSite site;
        if (effects) site = PrepareEffect(*effect);
        const auto dialogStore =
            std::find_if(kDialogStores.begin(), kDialogStores.end(),
                         [&](const DialogStore& d) { return b->objectName() == d.button; });
        const bool fills = dialogStore != kDialogStores.end() && PrepareDialogStore(*dialogStore);
        std::optional<HoldingWatch> holding;
        if (b->objectName() == "cmd_Store") holding = WatchHolding();
        const auto fileEffect =
            std::find_if(kFileEffects.begin(), kFileEffects.end(),
                         [&](const FileEffect& e) { return b->objectName() == e.button; });
        const fs::path written =
            fileEffect == kFileEffects.end() ? fs::path() : NameFile(w, *fileEffect);
        const QPointer<QAbstractButton> button(b);
        const auto click = [&] {
            m_sayYes = effects;
            if (effects && effect->dialog)
                m_answer = [&](QWidget* d) -> Answer {
                    if (d->objectName() != effect->dialog) return {};
                    return {true, [d, effect] {
                                for (const char* c : effect->dialogClicks)
                                    if (auto* x = d->findChild<QAbstractButton*>(c)) x->click();
                            }};
                };
            button->click();
            WaitPress();
            m_sayYes = false;
            if (effects && effect->dialog) m_answer = nullptr;
        };
        click();
        bool wrote = false;
        if (!written.empty()) {
            m_answer = nullptr;
            wrote = CheckFile(written, label);
            // A log that goes on would be asked about at the end: it is stopped as a user does.
            if (const char* then = fileEffect->then; wrote && then && alive)
                if (auto* stop = alive->findChild<QAbstractButton*>(then);
                    stop && stop->isVisible() && stop->isEnabled()) {
                    Print(QString("press %1 %2").arg(name, then));
                    stop->click();
                    WaitPress();
                }
        }
        // A device command's window may show nothing of it: the device shows its effect.
        const bool carried = effects && CheckEffect(*effect, site, label);
        if (fills) {
            m_answer = nullptr;
            CheckDialogStore(*dialogStore, label);
        }
        // A Store with nothing to store has done its work when the device holds what it held.
        const bool kept = holding && CheckHoldingKept(*holding, label);
        // What the user tried is taken back with the same button, once it is there again.
        if (effects && effect->undoes) {
            if (!button || !alive ||
                hv::forms::WaitFor(
                    [&] { return !button || (button->isVisible() && button->isEnabled()); },
                    kPressBound, nullptr) != hv::forms::WaitResult::Done ||
                !button) {
                Fault(m_step,
                      QString("%1 cannot be pressed again to take its effect back").arg(label));
            } else {
                Print("press again " + name + " " + button->objectName() + " \"" + button->text() +
                      "\"");
                click();
                CheckEffect(*effect, site, label, true);
            }
        }
        if (alive) WaitWindowRead(w, m_step);
        if (!alive) m_playing = false;
        for (const auto& c : watch) disconnect(c);
        const std::vector<QWidget*> after = OpenWindows();
        const bool acted = carried || wrote || announced || kept || m_modals != modals ||
                           after != before || !alive || !alive->isVisible() ||
                           Signature(main) + Signature(w) != shown ||
                           (mdi && mdi->activeSubWindow() != frontBefore);
        if (!acted) Fault(step, QString("%1: the button %2 does nothing").arg(name, label));
        const auto swept = kSweptFrom.find(label.section(' ', 0, 0));
        const bool through = swept != kSweptFrom.end() && step == swept->second;
        std::vector<QPointer<QWidget>> opened;
        for (QWidget* o : after)
            if (std::find(before.begin(), before.end(), o) == before.end()) opened.emplace_back(o);
        for (const QPointer<QWidget>& o : opened) {
            if (through && o) PressControls(o, m_step);
            if (o) o->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The file `e` is to write, its dialog answered with it (through `e.first` where the window
    // names its file with another button): a fresh name in the sweep's own folder.
    fs::path NameFile(QWidget* w, const FileEffect& e) {
        const fs::path folder = fs::path(std::getenv("HOLVISTA_ROOT")) / "sweep-files";
        std::error_code ec;
        fs::create_directories(folder, ec);
        const fs::path file = folder / (std::to_string(++m_files) + "-" + e.file);
        const QString path = QString::fromStdString(file.string());
        m_answer = [dialog = QString(e.dialog), path](QWidget* d) -> Answer {
            auto* f = qobject_cast<QFileDialog*>(d);
            if (!f || d->objectName() != dialog) return {};
            return {true, [f, path] { hv::testing::AnswerFileDialog(f, path); }};
        };
        if (e.first) {
            auto* first = w->findChild<QAbstractButton*>(e.first);
            if (!first || !first->isVisible() || !first->isEnabled()) {
                Fault(m_step, QString("%1 is not offered to name the file").arg(e.first));
                return file;
            }
            Print(QString("press %1 %2 (names %3)")
                      .arg(WindowName(w), e.first, QString::fromStdString(file.string())));
            first->click();
            WaitPress();
            m_answer = nullptr;
        }
        return file;
    }

    // A file of `file`'s name (a log numbers its parts after its stem) written and readable.
    bool CheckFile(const fs::path& file, const QString& label) {
        const std::string stem = file.stem().string();
        std::string found;
        const auto written = [&] {
            std::error_code ec;
            for (const auto& f : fs::directory_iterator(file.parent_path(), ec)) {
                if (!f.is_regular_file() || f.path().filename().string().rfind(stem, 0) != 0 ||
                    f.file_size(ec) == 0)
                    continue;
                std::ifstream in(f.path());
                std::string line;
                if (std::getline(in, line) && !line.empty()) {
                    found = f.path().filename().string();
                    return true;
                }
            }
            return false;
        };
        if (hv::forms::WaitFor(written, kReadBound, nullptr) != hv::forms::WaitResult::Done) {
            Fault(m_step,
                  QString("after %1 no readable file %2* was written")
                      .arg(label, QString::fromStdString((file.parent_path() / stem).string())));
            return false;
        }
        Print(QString("file: %1 wrote %2").arg(label, QString::fromStdString(found)));
        return true;
    }

    // The window a dialog-store button opens filled in as a user does, once it has read the
    // device, and stored; false (and a fault) when the simulated device cannot tell the store.
    bool PrepareDialogStore(const DialogStore& d) {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        const std::string sim = device ? SimulatedDevice(*device) : "";
        if (sim.empty()) {
            Fault(m_step, "no simulated device at the device's address");
            return false;
        }
        if (SimulatorCommand(SimulatorOf(*device), sim + d.query) == d.answer) {
            Fault(m_step, QString("the simulated device answers \"%1\" to \"%2\" before the "
                                  "press: the store cannot be told")
                              .arg(d.answer, d.query));
            return false;
        }
        m_stored = QString::fromStdString(device->LogicalDeviceName());
        m_storedEntries.insert(QString("[UPLOADED] %1").arg(d.entry));
        m_answer = [this, &d](QWidget* w) -> Answer {
            if (w->objectName() != d.dialog) return {};
            // Its bound controls read first: the device's values would come over the entries.
            for (auto* c : BoundControls(w))
                if (c->property("DeviceValue").toString().isEmpty()) return {true};
            return {
                true, [this, w, &d] {
                    for (const auto& [name, text] : d.typed) {
                        auto* e = w->findChild<QLineEdit*>(name);
                        if (!e || !e->isEnabled())
                            return Fault(
                                m_step,
                                QString("%1 has no entry %2 to type into").arg(d.dialog, name));
                        e->setFocus();
                        e->selectAll();
                        QTest::keyClick(e, Qt::Key_Delete);
                        QTest::keyClicks(e, text);
                        Print(QString("type %1 %2 \"%3\"").arg(d.dialog, name, text));
                    }
                    if (auto* store = w->findChild<QPushButton*>(d.store);
                        store && store->isVisible() && store->isEnabled()) {
                        Print(QString("press %1 %2 \"%3\"").arg(d.dialog, d.store, store->text()));
                        store->click();
                    } else {
                        Fault(m_step, QString("%1 offers no %2").arg(d.dialog, d.store));
                    }
                }};
        };
        return true;
    }

    void CheckDialogStore(const DialogStore& d, const QString& label) {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!device) return;
        const std::string sim = SimulatedDevice(*device);
        std::string now;
        if (hv::forms::WaitFor(
                [&] {
                    return (now = SimulatorCommand(SimulatorOf(*device), sim + d.query)) ==
                           d.answer;
                },
                kReadBound, nullptr) != hv::forms::WaitResult::Done)
            Fault(m_step, QString("after %1 the simulated device answers \"%2\" to \"%3\", not "
                                  "\"%4\"")
                              .arg(label, QString::fromStdString(now), d.query, d.answer));
        else
            Print(QString("store: %1 reached the simulator (%2)").arg(label, d.answer));
    }

    // The simulated device's holding registers, as its description lists them, around a Store
    // pressed with nothing left changed (the sweep's clicks were set back): the device holds
    // what it held. Registers that change by themselves while they are read are left out.
    struct HoldingWatch {
        std::string sim;
        std::vector<hv::testing::DescribedRegister> holding;
        hv::testing::RegisterImage before;
        std::set<std::string> live;
    };
    std::optional<HoldingWatch> WatchHolding() {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!device || m_device == "none") return std::nullopt;
        HoldingWatch h;
        h.sim = SimulatedDevice(*device);
        if (h.sim.empty()) return std::nullopt;
        h.holding = hv::testing::DescribedHolding(DescriptionOf(*device));
        // What a store writes with the value the device holds leaves its upload record.
        m_stored = QString::fromStdString(device->LogicalDeviceName());
        for (const auto& r : h.holding)
            m_storedEntries.insert(QString("[UPLOADED] %1").arg(QString::fromStdString(r.id)));
        const auto first = HoldingNow(*device, h);
        h.before = HoldingNow(*device, h);
        for (const std::string& id : hv::testing::ChangedRegisters(first, h.before))
            h.live.insert(id);
        return h;
    }
    hv::testing::RegisterImage HoldingNow(const gdx::cls_VIDevice& device, const HoldingWatch& h) {
        return hv::testing::HoldingImage(h.holding, [&](const std::string& c) {
            return SimulatorCommand(SimulatorOf(device), h.sim + c);
        });
    }
    bool CheckHoldingKept(const HoldingWatch& h, const QString& label) {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!device) return false;
        const hv::testing::RegisterImage after = HoldingNow(*device, h);
        QStringList wrote;
        for (const std::string& id : hv::testing::ChangedRegisters(h.before, after))
            if (!h.live.count(id))
                wrote << QString("%1 (%2, was %3)")
                             .arg(
                                 QString::fromStdString(id), QString::fromStdString(after.at(id)),
                                 QString::fromStdString(h.before.count(id) ? h.before.at(id) : ""));
        if (!wrote.isEmpty()) {
            Fault(m_step, QString("%1 with nothing changed wrote into the device: %2")
                              .arg(label, wrote.mid(0, 5).join("; ")));
            return false;
        }
        Print(QString("store: %1 with nothing changed left the device's %2 holding "
                      "registers as they were")
                  .arg(label)
                  .arg(h.holding.size()));
        return true;
    }

    // The configuration wizard walked to its end as a user walks it, a new hold-off typed on
    // its antenna step, and finished: the device holds that hold-off; it is put back after.
    struct WizardWalk {
        std::string tag;
        std::optional<double> before;
        double typed = 0;
        bool finished = false;
        // Without a hold-off to type, Finish stores nothing.
        std::optional<HoldingWatch> holding;
        // The name the hold-off's row shows, and Finish's question of what it stores.
        QString name, question;
    };
    static constexpr int kWizardSteps = 16;
    void PrepareWizardWalk() {
        auto walk = std::make_shared<WizardWalk>();
        walk->holding = WatchHolding();
        m_walk = walk;
        m_answer = [this, walk](QWidget* w) -> Answer {
            // Finish asks before it stores: Yes, on the program's own box.
            if (auto* box = qobject_cast<QMessageBox*>(w); box && walk->finished) {
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                if (!yes || !box->text().startsWith(gdx::AppQ("APPID_FRMWIZARD_FINISH_LIST")))
                    return {};
                return {true, [walk, box, yes] {
                            walk->question = box->text();
                            Print("the wizard's Finish asks: " + box->text());
                            yes->click();
                        }};
            }
            auto* wizard = qobject_cast<gdx::pages::frm_Wizard*>(w);
            if (!wizard) return {};
            return {
                true, [this, wizard, walk] {
                    QPointer<gdx::pages::frm_Wizard> alive(wizard);
                    for (int step = 0;
                         step < kWizardSteps && alive && wizard->cmd_Next->isVisible(); ++step) {
                        if (wizard->CurrentFrame() == gdx::pages::kFrAntenna && walk->tag.empty())
                            TypeWizardHoldOff(wizard, *walk);
                        wizard->cmd_Next->click();
                    }
                    if (!alive) return;
                    if (!wizard->cmd_Finish->isVisible() || !wizard->cmd_Finish->isEnabled())
                        return Fault(m_step, QString("the wizard offers no Finish after %1 "
                                                     "steps")
                                                 .arg(kWizardSteps));
                    walk->finished = true;
                    Print("press frm_Wizard cmd_Finish \"" + wizard->cmd_Finish->text() + "\"");
                    wizard->cmd_Finish->click();
                }};
        };
    }
    void TypeWizardHoldOff(gdx::pages::frm_Wizard* wizard, WizardWalk& walk) {
        auto* box = wizard->ctx_txtHoldOffDistance;
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        const QLineEdit* entry = box ? box->findChild<QLineEdit*>("txt_TextBox") : nullptr;
        if (!device || !box || !box->isVisibleTo(wizard) || !box->isEnabled() || box->ReadOnly() ||
            !entry || !entry->isEnabled() || entry->isReadOnly())
            return Print("wizard: the antenna step shows no hold-off to type");
        const std::string sim = SimulatedDevice(*device);
        walk.tag = box->DeviceTag().toStdString();
        if (const auto* label = box->property("FieldLabel").value<QObject*>()) {
            const QVariant caption = label->property("LabelCaption");
            walk.name = (caption.isValid() ? caption : label->property("text"))
                            .toString()
                            .remove('&')
                            .trimmed();
        }
        while (walk.name.endsWith(':')) walk.name.chop(1);
        walk.before = sim.empty() ? std::nullopt : SimValue(*device, sim, walk.tag);
        walk.typed = walk.before && std::fabs(*walk.before - 0.55) < 0.05 ? 0.65 : 0.55;
        TypeInto(box, Typed(walk.typed, box));
        Print(QString("wizard: the hold-off typed as %1").arg(Typed(walk.typed, box)));
        m_stored = QString::fromStdString(device->LogicalDeviceName());
        m_storedEntries.insert(QString("[UPLOADED] %1").arg(QString::fromStdString(walk.tag)));
    }
    void CheckWizardWalk() {
        m_answer = nullptr;
        const std::shared_ptr<WizardWalk> walk = std::move(m_walk);
        if (!walk || !walk->finished) return Fault(m_step, "the wizard was not walked to Finish");
        if (walk->tag.empty()) {
            if (walk->holding) CheckHoldingKept(*walk->holding, "the wizard's Finish");
            return;
        }
        // The question names the hold-off the user typed before anything is written.
        if (walk->question.isEmpty())
            Fault(m_step, "the wizard's Finish stored without saying what it stores");
        else if (!walk->name.isEmpty() && !walk->question.contains(walk->name + ": "))
            Fault(m_step, "the wizard's Finish does not name the typed " + walk->name + ": " +
                              walk->question);
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!device) return;
        const std::string sim = SimulatedDevice(*device);
        if (!walk->before)
            return Fault(m_step,
                         "the simulator has no register " + QString::fromStdString(walk->tag));
        std::optional<double> now;
        if (hv::forms::WaitFor(
                [&] {
                    now = SimValue(*device, sim, walk->tag);
                    return now && std::fabs(*now - walk->typed) < 1e-3;
                },
                kReadBound, nullptr) != hv::forms::WaitResult::Done)
            Fault(m_step, QString("the hold-off typed in the wizard as %1 m reads %2 in the "
                                  "simulator after Finish, was %3")
                              .arg(walk->typed)
                              .arg(now ? QString::number(*now) : QString("nothing"))
                              .arg(*walk->before));
        else
            Print(
                QString("store: the wizard's hold-off %1 reached the simulator").arg(walk->typed));
        SimulatorCommand(SimulatorOf(*device),
                         sim + "setvalue hreg " + walk->tag + " " +
                             QString::number(*walk->before, 'g', 10).toStdString());
    }

    // Verify Level walked as a user walks it on a held level: the actual level typed 0.1 m
    // above the one shown, Next, the adjustment chosen and Finish. The device's calibration
    // distance takes the difference and its reported level moves by it; both are put back
    // after.
    struct VerifyWalk {
        std::optional<double> calibration, level;
        bool opened = false, finished = false;
    };
    static constexpr double kVerifyOffset = 0.1;  // m
    static constexpr double kHeldLevel = 6.25;    // m: the level the walk holds
    void PrepareVerifyWalk() {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        const std::string sim = device ? SimulatedDevice(*device) : "";
        auto walk = std::make_shared<VerifyWalk>();
        m_verify = walk;
        if (sim.empty()) return;
        SimulatorCommand(SimulatorOf(*device), sim + "ramp 6.25 6.25 60");  // kHeldLevel
        walk->calibration = SimValue(*device, sim, "Sip-CalibrationDist");
        walk->level = SimValue(*device, sim, "Standard-Level", "ireg");
        m_stored = QString::fromStdString(device->LogicalDeviceName());
        m_storedEntries.insert("[UPLOADED] Sip-CalibrationDist");
        m_answer = [this, walk](QWidget* w) -> Answer {
            auto* dialog = qobject_cast<gdx::pages::calib::frm_VerifyLevel*>(w);
            if (!dialog || walk->opened) return {};
            auto* level = dialog->ctx_txtProductLevel;
            const QLineEdit* shown = level->findChild<QLineEdit*>("txt_TextBox");
            bool number = false;
            const double value = shown ? QLocale().toDouble(shown->text(), &number) : 0;
            if (!dialog->Group().DataReceived || !number) return {true};  // still reading
            walk->opened = true;
            return {
                true, [this, dialog, walk, value, level] {
                    const hv::forms::units::UnitInfo* unit =
                        hv::forms::units::Find(level->OutputUnit());
                    const double step =
                        kVerifyOffset / (unit && unit->scale != 0 ? unit->scale : 1);
                    const int decimals =
                        level->NumberOfDecimals() >= 0 ? level->NumberOfDecimals() : 3;
                    const QString typed = Typed(value + step, decimals);
                    QLineEdit* actual = dialog->txt_ActualLevel;
                    actual->setFocus();
                    actual->selectAll();
                    QTest::keyClick(actual, Qt::Key_Delete);
                    QTest::keyClicks(actual, typed);
                    Print("verify: the actual level typed as " + typed);
                    dialog->cmd_Next->click();
                    if (dialog->opt_Method[0]->isVisible() && dialog->opt_Method[0]->isEnabled())
                        dialog->opt_Method[0]->click();
                    if (!dialog->cmd_Finish->isVisible() || !dialog->cmd_Finish->isEnabled())
                        return Fault(m_step, "Verify Level offers no Finish after Next");
                    walk->finished = true;
                    Print("press frm_VerifyLevel cmd_Finish \"" + dialog->cmd_Finish->text() +
                          "\"");
                    dialog->cmd_Finish->click();
                }};
        };
    }
    void CheckVerifyWalk() {
        m_answer = nullptr;
        const std::shared_ptr<VerifyWalk> walk = std::move(m_verify);
        if (!walk || !walk->opened) return Print("verify: no Verify Level window opened");
        if (!walk->finished) return Fault(m_step, "Verify Level was not walked to Finish");
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!device || !walk->calibration || !walk->level)
            return Fault(m_step, "the simulator has no calibration distance or level");
        const std::string sim = SimulatedDevice(*device);
        // The level register's own unit (0.1 mm on the Vorn) from the level it held.
        const double perMetre = *walk->level / kHeldLevel;
        std::optional<double> calibration, level;
        if (hv::forms::WaitFor(
                [&] {
                    calibration = SimValue(*device, sim, "Sip-CalibrationDist");
                    level = SimValue(*device, sim, "Standard-Level", "ireg");
                    return calibration && level &&
                           std::fabs(*calibration - *walk->calibration - kVerifyOffset) < 2e-3 &&
                           std::fabs(*level / perMetre - kHeldLevel - kVerifyOffset) < 2e-3;
                },
                kReadBound, nullptr) != hv::forms::WaitResult::Done)
            Fault(m_step,
                  QString("after Verify Level's adjustment by %1 m the device's calibration "
                          "distance is %2 m (was %3) and its level %4 m (was %5)")
                      .arg(kVerifyOffset)
                      .arg(calibration.value_or(-1))
                      .arg(*walk->calibration)
                      .arg(level.value_or(-1) / perMetre)
                      .arg(kHeldLevel));
        else
            Print(QString("store: Verify Level's adjustment moved the device's level to %1 m")
                      .arg(*level / perMetre));
        SimulatorCommand(SimulatorOf(*device),
                         sim + "setvalue hreg Sip-CalibrationDist " +
                             QString::number(*walk->calibration, 'g', 10).toStdString());
    }

    // The page's Store pressed as the user presses it: a store step that finds it hidden or
    // locked is a store the user cannot make.
    void PressStore(gdx::pages::DevicePage* page) {
        if (page->cmd_Store->isVisibleTo(page) && page->cmd_Store->isEnabled())
            return page->cmd_Store->click();
        Fault(m_step, "the page's Store is not offered where the step stores");
        page->cmd_Store_Click();
    }

    // Where a press's effect shows at the simulator, and what it showed before the press.
    struct EffectSite {
        std::string where;  // the register, or the status line's word
        std::optional<double> before;
    };

    // What the active device's simulator shows of `e` at `where` now.
    std::optional<double> EffectValue(const CommandEffect& e, const std::string& where) {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!device) return std::nullopt;
        const std::string sim = SimulatedDevice(*device);
        if (sim.empty()) return std::nullopt;
        if (e.status)
            return StatusValue(SimulatorCommand(SimulatorOf(*device), sim + "status"), where);
        const auto v = SimValue(*device, sim, where, "ireg");
        return v ? std::optional<double>(EffectOf(e, *v)) : std::nullopt;
    }

    // The register of `e` that the active device's simulator has (or its status word), which
    // must not show the value after yet; none (and a fault) when there is none.
    EffectSite PrepareEffect(const CommandEffect& e) {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        const std::string sim = device ? SimulatedDevice(*device) : "";
        if (sim.empty()) {
            Fault(m_step, "no simulated device at the device's address");
            return {};
        }
        std::vector<const char*> sites = e.registers;
        if (e.status) sites = {e.status};
        for (const char* r : sites)
            if (const auto v = EffectValue(e, r)) {
                if (!e.counts && std::fabs(*v - e.after) < 1e-6)
                    Fault(m_step, QString("the simulated device's %1 holds %2 before the press: "
                                          "its effect cannot be told")
                                      .arg(QString::fromUtf8(r) + BitName(e))
                                      .arg(*v));
                return {r, v};
            }
        Fault(m_step, QString("the simulated device has no %1 %2 that shows the effect")
                          .arg(e.status ? "status word" : "register")
                          .arg(QString::fromUtf8(sites.empty() ? "" : sites.front())));
        return {};
    }

    // The press's command ran at the device: it shows the value after (or, pressed again to
    // take it back, the value before).
    // True when the effect showed.
    bool CheckEffect(const CommandEffect& e, const EffectSite& site, const QString& label,
                     bool takenBack = false) {
        if (site.where.empty() || !site.before) return false;
        const double want = takenBack ? *site.before : e.counts ? *site.before + e.after : e.after;
        std::optional<double> v;
        const auto ran = [&] {
            v = EffectValue(e, site.where);
            return v && std::fabs(*v - want) < 1e-6;
        };
        if (hv::forms::WaitFor(ran, kReadBound, nullptr) != hv::forms::WaitResult::Done)
            Fault(m_step, QString("after %1%2 the simulated device's %3 is %4, not %5")
                              .arg(label, takenBack ? " pressed again" : "",
                                   QString::fromStdString(site.where) + BitName(e))
                              .arg(v ? QString::number(*v) : QString("unread"))
                              .arg(want));
        else
            return Print(QString("effect: %1 shows %2 at the simulator")
                             .arg(QString::fromStdString(site.where))
                             .arg(want)),
                   true;
        return false;
    }

    // The bound values of a tab just shown, each fault once however often the tab is shown.
    void CheckBoundValuesOnce(QWidget* w, const QString& step) {
        m_once = &m_reported;
        CheckBoundValues(w, step);
        m_once = nullptr;
    }

    // The page of an open window, with its Store.
    gdx::pages::DevicePage* OpenPage() const {
        for (QWidget* w : OpenWindows())
            if (auto* page = w->findChild<gdx::pages::DevicePage*>()) return page;
        return nullptr;
    }

    // A text as the user types it into a box that shows `unit`, for a value in the SI unit.
    static QString Typed(double si, const hv::widgetpack::ctx_GDXTextBox* box) {
        const hv::forms::units::UnitInfo* unit = hv::forms::units::Find(box->OutputUnit());
        const double shown = unit && unit->scale != 0 ? (si - unit->offset) / unit->scale : si;
        const int decimals = box->NumberOfDecimals() >= 0 ? box->NumberOfDecimals() : 3;
        return Typed(shown, decimals);
    }
    // A number as a user types it: the locale's decimal sign, no group separators.
    static QString Typed(double shown, int decimals) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(shown, 'f', decimals);
    }

    static void TypeInto(hv::widgetpack::ctx_GDXTextBox* box, const QString& text) {
        QLineEdit* e = box->findChild<QLineEdit*>("txt_TextBox");
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        box->s_ForceOutputValueUpdate();
    }

    std::optional<double> SimValue(const gdx::cls_VIDevice& device, const std::string& sim,
                                   const std::string& tag, const char* kind = "hreg") {
        const std::string a =
            SimulatorCommand(SimulatorOf(device), sim + "value " + kind + " " + tag);
        if (a.rfind("ok ", 0) != 0) return std::nullopt;
        // The simulator writes a decimal point; strtod would read "18.5" as 18 in German.
        double v = 0;
        if (std::from_chars(a.data() + 3, a.data() + a.size(), v).ec != std::errc())
            return std::nullopt;
        return v;
    }

    // A tab's entries are in use or locked by what the device answers: whether one is in use
    // is told once the tab's reads have come (on a busy machine later than the settle). A
    // group's first answer may carry only some of its items: the records that rule other
    // entries (the display mode over the toggle time) must each have come too.
    void WaitTabRead(gdx::pages::DevicePage* page, int tab) {
        QPointer<gdx::pages::DevicePage> alive(page);
        const auto read = [&] {
            if (!alive) return true;
            for (int g : page->Tab(tab).Groups) {
                const auto& group = page->Group(g);
                if (!group.Created) continue;
                if (!group.DataReceived) return false;
                for (const auto& record : group.MultiTags)
                    if (record.Supported() && !record.Received) return false;
            }
            return true;
        };
        if (hv::forms::WaitFor(read, kReadBound, nullptr) != hv::forms::WaitResult::Done)
            Fault(m_step,
                  QString("tab %1 read nothing within %2 s").arg(tab).arg(kReadBound.count()));
        WaitIdle();
    }

    // Another entry of the tab that a user can type a number into, bound to a register of its
    // own that the simulator holds: the one given a refused value beside a good one.
    hv::widgetpack::ctx_GDXTextBox* RefusedPartner(gdx::pages::DevicePage* page, int tab,
                                                   const hv::widgetpack::ctx_GDXTextBox* box,
                                                   const gdx::cls_VIDevice& device,
                                                   const std::string& sim) {
        QWidget* shown = page->tab_Form->widget(tab);
        if (!shown) return nullptr;
        for (auto* other : shown->findChildren<hv::widgetpack::ctx_GDXTextBox*>()) {
            const QString tag = other->DeviceTag();
            const QLineEdit* entry = other->findChild<QLineEdit*>("txt_TextBox");
            if (other == box || tag.isEmpty() || tag.contains('.') || tag == box->DeviceTag() ||
                !other->isVisibleTo(page) || !other->isEnabled() || other->ReadOnly() ||
                other->DeviceTypeNotSupported() || other->DeviceVerNotSupported() ||
                other->DeviceTagNotFound() || !entry || !entry->isEnabled() ||
                entry->isReadOnly() || other->MaxParamValue() <= other->MinParamValue() ||
                FieldCaption(other).isEmpty())
                continue;
            bool number = false;
            QLocale().toDouble(entry->text(), &number);
            if (number && SimValue(device, sim, tag.toStdString())) return other;
        }
        return nullptr;
    }

    // The rows of the page the command opened: each value typed, stored and found in the
    // simulator's register, then wrong input typed and refused in words with the register
    // unchanged, and the value stored back.
    void StoreRows(const QString& command) {
        gdx::pages::DevicePage* page = OpenPage();
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!page || !device || m_device == "none") return;
        QPointer<gdx::pages::DevicePage> alive(page);
        const int shownTab = page->CurrentTab();
        std::string sim;
        for (const StoreRow& row : kStoreRows) {
            if (command != row.command || !alive) continue;
            int tab = row.tab;
            for (int t = 0; tab < 0 && t < page->tab_Form->count(); ++t)
                if (const QWidget* w = page->tab_Form->widget(t);
                    w && w->findChild<hv::widgetpack::ctx_GDXTextBox*>(row.control))
                    tab = t;
            if (tab < 0 || !page->TabShown(tab)) continue;
            page->SelectTab(tab);
            WaitIdle();
            WaitTabRead(page, tab);
            auto* box = page->findChild<hv::widgetpack::ctx_GDXTextBox*>(row.control);
            // The entry itself may be locked while its function is off (double bounce,
            // bottom projection): then the user cannot type into it either.
            const QLineEdit* entry = box ? box->findChild<QLineEdit*>("txt_TextBox") : nullptr;
            if (!box || !box->isVisibleTo(page) || !box->isEnabled() || box->ReadOnly() ||
                box->DeviceTypeNotSupported() || box->DeviceVerNotSupported() || !entry ||
                !entry->isEnabled() || entry->isReadOnly()) {
                Print(QString("store: %1 is not in use on the device").arg(row.control));
                continue;
            }
            const QString step = QString("store/%1/%2").arg(command, row.control);
            m_step = step;
            if (sim.empty()) sim = SimulatedDevice(*device);
            if (sim.empty()) return Fault(step, "no simulated device at the device's address");
            const std::string tagName = box->DeviceTag().toStdString();
            const char* tag = tagName.c_str();
            const auto before = SimValue(*device, sim, tag);
            if (!before) {
                Fault(step, QString("the simulator has no register %1").arg(tag));
                continue;
            }
            const auto resolution = [&] {
                const hv::forms::units::UnitInfo* unit = hv::forms::units::Find(box->OutputUnit());
                const int decimals = box->NumberOfDecimals() > 0 ? box->NumberOfDecimals() : 3;
                return std::pow(10.0, -decimals) * (unit ? unit->scale : 1) * 1.01;
            };
            m_stored = QString::fromStdString(device->LogicalDeviceName());
            m_storedEntries.insert(QString("[UPLOADED] %1").arg(tag));
            const auto store = [&](const QString& text) {
                TypeInto(box, text);
                PressStore(page);
                WaitIdle();
                return SimValue(*device, sim, tag);
            };
            const auto stored = store(Typed(row.value, box));
            if (!stored || std::fabs(*stored - row.value) > resolution())
                Fault(step, QString("%1 stored as %2 (typed \"%3\") reads %4 in the simulator, "
                                    "was %5")
                                .arg(tag)
                                .arg(row.value)
                                .arg(Typed(row.value, box))
                                .arg(stored ? QString::number(*stored) : QString("nothing"))
                                .arg(*before));
            else
                Print(QString("store: %1 %2 reached the simulator").arg(tag).arg(*stored));
            // An entry its store locked takes no more typing: that is the fault to tell, not
            // the values typed after it that do not arrive.
            if (!alive) return;
            if (!entry->isEnabled() || entry->isReadOnly()) {
                Fault(step, QString("%1 takes no input after its store").arg(row.control));
                continue;
            }
            // Wrong input: letters, then a value far outside the box's limits.
            for (const QString& wrong :
                 {QString("abc"), Typed(box->MaxParamValue() * 10 + 100, box)}) {
                m_step = step + "/wrong";
                const double held = stored.value_or(*before);
                m_refusalExpected = true;
                m_refusals.clear();
                const auto after = store(wrong);
                m_refusalExpected = false;
                if (!after || std::fabs(*after - held) > resolution())
                    Fault(m_step, QString("\"%1\" typed into %2 reached the device as %3")
                                      .arg(wrong, row.control)
                                      .arg(after ? QString::number(*after) : QString("nothing")));
                const QString field = FieldCaption(box);
                const QString entry = box->findChild<QLineEdit*>("txt_TextBox")->text();
                // A box that does not take letters at all refuses them as they are typed.
                const bool keptOut = wrong == "abc" && !entry.contains("abc");
                if (!keptOut && (m_refusals.isEmpty() || field.isEmpty() ||
                                 !m_refusals.join("\n").contains(field)))
                    Fault(m_step, QString("\"%1\" typed into %2 (%3) was not refused in words "
                                          "naming it: %4")
                                      .arg(wrong, row.control, field,
                                           m_refusals.isEmpty() ? QString("no message")
                                                                : m_refusals.join(" | ")));
            }
            // One refused entry among changed ones: the store takes the other and names the
            // refused one, whose register keeps its value.
            auto* other = RefusedPartner(page, tab, box, *device, sim);
            if (!other)
                Print(QString("store: no other entry in use beside %1 to refuse").arg(row.control));
            if (other) {
                m_step = step + "/beside-refused";
                const std::string otherTag = other->DeviceTag().toStdString();
                const auto otherBefore = SimValue(*device, sim, otherTag);
                QLineEdit* otherEntry = other->findChild<QLineEdit*>("txt_TextBox");
                const QString otherText = otherEntry->text();
                const QString wrong = Typed(other->MaxParamValue() * 10 + 100, other);
                TypeInto(other, wrong);
                m_refusalExpected = true;
                m_refusals.clear();
                const auto mixed = store(Typed(*before, box));
                m_refusalExpected = false;
                if (!mixed || std::fabs(*mixed - *before) > resolution())
                    Fault(m_step, QString("%1 stored beside a refused %2 reads %3, not %4")
                                      .arg(tag, other->objectName())
                                      .arg(mixed ? QString::number(*mixed) : QString("nothing"))
                                      .arg(*before));
                const auto otherAfter = SimValue(*device, sim, otherTag);
                if (!otherAfter || !otherBefore || *otherAfter != *otherBefore)
                    Fault(m_step,
                          QString("\"%1\" typed into %2 reached the device as %3")
                              .arg(wrong, other->objectName())
                              .arg(otherAfter ? QString::number(*otherAfter) : QString("nothing")));
                const QString field = FieldCaption(other);
                if (field.isEmpty() || !m_refusals.join("\n").contains(field))
                    Fault(m_step, QString("the store beside \"%1\" in %2 (%3) did not name it: %4")
                                      .arg(wrong, other->objectName(), field,
                                           m_refusals.isEmpty() ? QString("no message")
                                                                : m_refusals.join(" | ")));
                else
                    Print(QString("store: %1 stored beside a refused %2, which was named")
                              .arg(tag, other->objectName()));
                if (!alive) return;
                TypeInto(other, otherText);
            }
            m_step = step;
            const auto back = store(Typed(*before, box));
            if (!back || std::fabs(*back - *before) > resolution())
                Fault(step, QString("%1 stored back as %2 reads %3")
                                .arg(tag)
                                .arg(*before)
                                .arg(back ? QString::number(*back) : QString("nothing")));
        }
        if (alive && page->CurrentTab() != shownTab) page->SelectTab(shownTab);
    }

    // The holding-register table as a service engineer uses it: Read lists the tank height's
    // group with the device's value, a value typed into its row is stored into the device,
    // and the value it had is stored back.
    void StoreHoldingRegister() {
        constexpr const char* kTag = "Sip-TankHeight_R";
        m_step = "Mnu_ViewHoldingRegisters/store";
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        auto* table =
            qobject_cast<gdx::binding::Frm_Holding*>(m_program.MainWindow()->RegisterTable(false));
        if (!device || m_device == "none") return;
        if (!table) return Fault(m_step, "no holding-register table");
        const std::string sim = SimulatedDevice(*device);
        const auto before = SimValue(*device, sim, kTag);
        if (!before) return Fault(m_step, QString("the simulator has no register %1").arg(kTag));
        QPointer<gdx::binding::Frm_Holding> alive(table);
        const int group = table->Ctx_RegStartPrefix->findData("Sip");
        if (!table->Opt_Name->isChecked() || group < 0)
            return Fault(m_step, "the table does not offer the group Sip by name");
        table->Ctx_RegStartPrefix->setCurrentIndex(group);
        QTableWidget* grid = table->ctx_MSFlexHolding;
        const auto row = [&] {
            for (int r = 0; alive && r < grid->rowCount(); ++r)
                if (grid->item(r, 1) && grid->item(r, 1)->text() == kTag) return r;
            return -1;
        };
        const auto shown = [&]() -> std::optional<double> {
            const int r = row();
            if (r < 0 || !grid->item(r, 2)) return std::nullopt;
            bool ok = false;
            const double v = grid->item(r, 2)->text().toDouble(&ok);
            return ok ? std::optional<double>(v) : std::nullopt;
        };
        const auto showsDevice = [&](double want) {
            return hv::forms::WaitFor(
                       [&] {
                           const auto v = shown();
                           return !alive || (v && std::fabs(*v - want) < 1e-3);
                       },
                       kReadBound, nullptr) == hv::forms::WaitResult::Done &&
                   alive;
        };
        Print("press Frm_Holding Cmd_Read (the group Sip)");
        table->Cmd_Read->click();
        if (!showsDevice(*before))
            return Fault(m_step,
                         QString("Read does not show the device's %1 %2 (shows \"%3\")")
                             .arg(kTag)
                             .arg(*before)
                             .arg(row() >= 0 && grid->item(row(), 2) ? grid->item(row(), 2)->text()
                                                                     : QString("no row")));
        m_checked.insert(table->Cmd_Read);
        m_stored = QString::fromStdString(device->LogicalDeviceName());
        m_storedEntries.insert(QString("[UPLOADED] %1").arg(kTag));
        // Typed as a user types into the row's value: F2, the text, Enter; then Store.
        const auto store = [&](double value) -> std::optional<double> {
            const int r = row();
            if (r < 0) return std::nullopt;
            grid->setFocus();
            grid->setCurrentCell(r, 2);
            QTest::keyClick(grid, Qt::Key_F2);
            table->Txt_EditHReg->setText(QString::number(value));
            QTest::keyClick(table->Txt_EditHReg, Qt::Key_Return);
            table->Cmd_Store->click();
            WaitIdle();
            std::optional<double> now;
            hv::forms::WaitFor(
                [&] {
                    now = SimValue(*device, sim, kTag);
                    return now && std::fabs(*now - value) < 1e-3;
                },
                kPressBound, nullptr);
            return now;
        };
        const double value = *before > 30 ? 18 : *before + 3;
        Print(QString("press Frm_Holding Cmd_Store (%1 typed as %2)").arg(kTag).arg(value));
        const auto stored = store(value);
        if (!stored || std::fabs(*stored - value) > 1e-3)
            return Fault(m_step, QString("%1 typed as %2 and stored reads %3 in the simulator")
                                     .arg(kTag)
                                     .arg(value)
                                     .arg(stored ? QString::number(*stored) : "nothing"));
        Print(QString("effect: %1 %2 reached the simulator").arg(kTag).arg(value));
        m_checked.insert(table->Cmd_Store);
        if (!showsDevice(value)) Fault(m_step, "the table does not show the stored value");
        const auto back = store(*before);
        if (!back || std::fabs(*back - *before) > 1e-3)
            Fault(m_step, QString("%1 stored back as %2 reads %3")
                              .arg(kTag)
                              .arg(*before)
                              .arg(back ? QString::number(*back) : "nothing"));
    }

    // One list of the page changed, stored and found in the simulator's register as the
    // entry's value, then the entry it had stored back: the first list, tab by tab, that is
    // in use on the device and bound to a register of its own (not a bit of one).
    void StoreCombo(const QString& command) {
        gdx::pages::DevicePage* page = OpenPage();
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!page || !device || m_device == "none" || !page->cmd_Store->isVisible()) return;
        QPointer<gdx::pages::DevicePage> alive(page);
        const int shownTab = page->CurrentTab();
        const std::string sim = SimulatedDevice(*device);
        if (sim.empty()) return Fault("store", "no simulated device at the device's address");
        for (int tab = 0; tab < page->tab_Form->count() && alive; ++tab) {
            if (!page->TabShown(tab) || !page->tab_Form->isTabEnabled(tab)) continue;
            page->SelectTab(tab);
            WaitIdle();
            WaitTabRead(page, tab);
            if (!alive) return;
            for (auto* box : page->findChildren<hv::widgetpack::ctx_GDXComboBox*>()) {
                auto* list = box->findChild<QComboBox*>();
                const QString tag = box->DeviceTag();
                if (!list || !box->isVisibleTo(page) || !box->isEnabled() || !list->isEnabled() ||
                    box->ReadOnly() || box->DeviceTypeNotSupported() ||
                    box->DeviceVerNotSupported() || box->DeviceTagNotFound() || tag.isEmpty() ||
                    tag.contains('.') || kComboNotStored.count(tag) || list->count() < 2)
                    continue;
                const std::string tagName = tag.toStdString();
                const auto before = SimValue(*device, sim, tagName.c_str());
                if (!before) continue;
                const int was = list->currentIndex();
                int other = -1;
                for (int i = 0; i < list->count() && other < 0; ++i)
                    if (i != was && list->itemData(i).toInt() != std::lround(*before)) other = i;
                if (other < 0 || was < 0) continue;
                const QString step = QString("store/%1/%2").arg(command, box->objectName());
                m_step = step;
                m_stored = QString::fromStdString(device->LogicalDeviceName());
                m_storedEntries.insert(QString("[UPLOADED] %1").arg(tag));
                const auto store = [&](int i) {
                    Pick(list, i);
                    PressStore(page);
                    WaitIdle();
                    return SimValue(*device, sim, tagName.c_str());
                };
                const int want = list->itemData(other).toInt();
                const QString entry = list->itemText(other);
                const auto stored = store(other);
                if (!stored || std::lround(*stored) != want)
                    Fault(step,
                          QString("\"%1\" (%2) stored in %3 reads %4 in the simulator, was %5")
                              .arg(entry)
                              .arg(want)
                              .arg(tag)
                              .arg(stored ? QString::number(*stored) : QString("nothing"))
                              .arg(*before));
                else
                    Print(QString("store: %1 \"%2\" (%3) reached the simulator")
                              .arg(tag, entry)
                              .arg(want));
                if (!alive) return;
                // A user picks the entry back once the list shows the stored one as the
                // device's (its reads after the store have come).
                if (hv::forms::WaitFor([&] { return !alive || box->DeviceValue() == want; },
                                       kReadBound, nullptr) != hv::forms::WaitResult::Done)
                    Fault(step, QString("the list shows %1 as the device's value %2 s after "
                                        "%3 was stored")
                                    .arg(box->DeviceValue())
                                    .arg(kReadBound.count())
                                    .arg(want));
                if (!alive) return;
                WaitIdle();
                // By the entry's value: a store may fill the list anew.
                int back = was;
                for (int i = 0; i < list->count(); ++i)
                    if (list->itemData(i).toInt() == std::lround(*before)) back = i;
                const auto restored = store(back);
                if (!restored || std::lround(*restored) != std::lround(*before))
                    Fault(step,
                          QString("%1 stored back as %2 (\"%3\") reads %4")
                              .arg(tag)
                              .arg(*before)
                              .arg(list->itemText(back))
                              .arg(restored ? QString::number(*restored) : QString("nothing")));
                if (alive && page->CurrentTab() != shownTab) page->SelectTab(shownTab);
                m_step = command;
                return;
            }
        }
        Print("store: " + command + " has no list of its own register in use on the device");
        if (alive && page->CurrentTab() != shownTab) page->SelectTab(shownTab);
    }

    // The echo window as a service engineer tunes with it, on the families that offer each
    // command: the tuning commands of its configuration mode, Record (a snapshot and a short
    // movie, then Stop), and the file mode (open, play, delete). No error box, and where the
    // simulator shows it, the command's effect in its registers.
    void EchoPass() {
        auto* win = gdx::echo::frm_SpectraCurves::Instance();
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!win || !device || m_device == "none") return;
        QPointer<QWidget> alive(win);
        m_step = "echo";
        // A user's click puts the window in front: its peak menu opens only there.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(win->parentWidget()); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        if (!WaitEchoIdle(win, kReadBound)) return;
        const std::string sim = SimulatedDevice(*device);
        // The HART simulator shows the tuning commands' effects; the gauges' simulator
        // takes them without one.
        const bool shows = device->Protocol() == "HART" && !sim.empty();
        if (shows) SimulatorCommand(SimulatorOf(*device), sim + "ramp 6.25 6.25 60");
        const auto ullage = [&] {
            return shows ? SimValue(*device, sim, "Standard-Ullage", "ireg") : std::nullopt;
        };
        const auto curve = [&] { return shows ? SimCurve(*device, sim) : std::vector<double>{}; };
        if (!TakesEcho("tuning")) {
            if (TakesEcho("recording")) EchoRecord(win);
            m_step = "Mnu_OpenSpectra";
            return;
        }
        win->SelectTab(0);
        WaitIdle();
        if (auto* adv = win->findChild<QPushButton*>("cmd_CVModeBasicAdv");
            adv && !win->m_bAdvStateCVMode && adv->isVisible() && adv->isEnabled()) {
            adv->click();
            WaitPress();
        }
        EchoDragThreshold(win, *device, sim);
        if (!alive) return;
        EchoDragReference(win, *device, sim);
        if (!alive) return;
        const auto press = [&](const char* name, const QString& what) -> bool {
            if (!alive) return false;
            auto* b = win->findChild<QPushButton*>(name);
            if (!b || !b->isVisibleTo(win)) {
                const QString line = QString("%1 is not offered on the %2")
                                         .arg(what, QString::fromStdString(device->DeviceType()));
                if (OfferedOn(name, device->DeviceType()))
                    Fault("echo/" + QString(name), line + ", whose family offers it");
                else
                    Print("echo: " + line);
                return false;
            }
            m_step = "echo/" + QString(name);
            if (!b->isEnabled()) {
                Fault(m_step, what + " is offered but disabled after the window read");
                return false;
            }
            Print("press echo " + what);
            b->click();
            WaitPress();
            return alive && WaitEchoIdle(win, kTuneBound);
        };

        // Measure and learn: the threshold curve learned from the echo curve and the false
        // echo areas it suggests.
        std::vector<double> was = curve();
        // A dialog still there after its OK refused what was typed: it is closed as the
        // other windows are, and the step fails.
        m_answer = [&](QWidget* w) -> Answer {
            auto* d = qobject_cast<gdx::echo::dlg_MeasureAndLearn*>(w);
            if (!d) return {};
            if (!d->cmd_Ok->isEnabled()) return {true};  // still reading the device's state
            return {true, [d] {
                        Print("echo: learn with the distance to the surface " +
                              d->ctx_txtDistToSurface->findChild<QLineEdit*>()->text());
                        d->opt_DistanceToSurface->click();
                        d->chk_SuggestATPCurve->setChecked(true);
                        d->chk_FalseEchoAreas->setChecked(true);
                        d->cmd_Ok->click();
                    }};
        };
        NoteEchoStore(*device);  // the learn stores the areas it suggests
        if (press("cmd_Learn", "Measure and Learn") && shows && curve() == was)
            Fault(m_step, "the threshold curve in use is as before the learn");
        // The minimum threshold: every point of the curve in use at least that high, below the
        // simulated surface's echo (1400-1700 mV), which a curve above it would lose.
        constexpr double kMinThreshold = 1000;  // mV
        m_answer = [&](QWidget* w) -> Answer {
            auto* d = qobject_cast<gdx::echo::Dlg_MinAmplThresh*>(w);
            if (!d) return {};
            return {true, [d] {
                        TypeInto(d->ctx_txtMinAmplitudeThreshold,
                                 Typed(kMinThreshold, d->ctx_txtMinAmplitudeThreshold));
                        Print("echo: the minimum threshold typed as " +
                              d->ctx_txtMinAmplitudeThreshold->findChild<QLineEdit*>()->text());
                        d->cmd_OK->click();
                    }};
        };
        if (press("cmd_MinThresh", "Min. Threshold") && shows) {
            const std::vector<double> now = curve();
            if (now.empty() || std::any_of(now.begin(), now.end(),
                                           [&](double a) { return a < kMinThreshold - 1; }))
                Fault(m_step,
                      QString("the curve in use is not raised to %1 mV").arg(kMinThreshold));
        }
        m_answer = nullptr;
        // Tank empty moves the surface to the tank's bottom, the surface search finds it again.
        const auto surface = ullage();
        if (press("cmd_TankIsEmpty", "Tank Is Empty") && surface) {
            const auto empty = ullage();
            if (!empty || *empty < *surface + 1)
                Fault(m_step, QString("the surface distance reads %1 m after the tank was said "
                                      "empty, %2 m before")
                                  .arg(empty ? *empty : -1)
                                  .arg(*surface));
        }
        const auto searched = [&] {
            const auto now = ullage();
            if (surface && (!now || std::fabs(*now - *surface) > 0.05))
                Fault(m_step, QString("the surface distance reads %1 m after the surface "
                                      "search, %2 m before")
                                  .arg(now ? *now : -1)
                                  .arg(*surface));
        };
        if (press("cmd_SurfaceSearch", "Surface Search")) searched();
        EchoPeakCommands(win, *device, sim, shows);
        if (shows && alive) {
            SimulatorCommand(SimulatorOf(*device), sim + "ramp 6.25 6.25 60");
            WaitEchoIdle(win, kTuneBound);
        }
        if (alive && TakesEcho("recording")) EchoRecord(win);
        m_answer = nullptr;
        m_step = "Mnu_OpenSpectra";
    }

    // The echo window charts the reference threshold of the guided-wave Vorn alone.
    static bool ChartsReference(const gdx::cls_VIDevice& device) {
        return QString::fromStdString(device.DeviceType()).trimmed().toUpper() == "VRN";
    }

    // The reference threshold line dragged on the configuration chart of a transmitter that
    // sets that threshold itself: Store asks to switch it to manual, and after Yes the device
    // keeps it manual with the dragged value stored and in use, and the line stays where it was
    // let go once the window has read the device again.
    void EchoDragReference(gdx::echo::frm_SpectraCurves* win, const gdx::cls_VIDevice& device,
                           const std::string& sim) {
        QPointer<QWidget> alive(win);
        m_step = "echo/reference";
        const QString family = QString::fromStdString(device.DeviceType()).trimmed();
        const ThresholdOffer offer = DescribedThreshold(device);
        const auto stored = [&] { return SimValue(device, sim, "Sip-ReferenceThresh"); };
        if (!ChartsReference(device) || offer.autoReferenceBit < 0 || !stored())
            return Print("echo: the " + family +
                         "'s chart has no reference threshold it sets "
                         "by itself");
        auto* chart = win->ctxKvr_ConfigViewSpectra;
        if (QCheckBox* box = win->chk_CVMode[std::size_t(gdx::EchoViewFlag::ReferenceThresh)];
            box && box->isVisibleTo(win) && box->isEnabled() && !box->isChecked()) {
            box->click();
            WaitPress();
            if (!WaitEchoIdle(win, kTuneBound)) return;
        }
        auto* line = chart->HorizLine(2);
        if (!line->Visible || !line->Editable)
            return Fault(m_step, "the configuration chart of the " + family +
                                     " shows no reference threshold to drag");
        const auto word = [&] { return SimValue(device, sim, kAutoConfWord); };
        const auto automatic = [&] {
            const auto w = word();
            return w && (std::lround(*w) >> offer.autoReferenceBit & 1);
        };
        if (!automatic())
            return Fault(m_step, QString("the reference threshold is not automatic at the device "
                                         "(%1 = %2)")
                                     .arg(kAutoConfWord)
                                     .arg(word().value_or(-1)));
        const QRect plot(chart->PlotLeft, chart->PlotBottom - chart->PlotHeight + 1,
                         chart->PlotWidth, chart->PlotHeight);
        const QPoint from = line->GetPointPos(0);
        constexpr int kMove = 30;  // pixels
        const QPoint to = from + QPoint(0, from.y() - kMove > plot.top() + 10 ? -kMove : kMove);
        const double was = line->Value;
        Print(QString("echo: drag the reference threshold at %1 mV by %2 px").arg(was).arg(kMove));
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(chart, from + (to - from) * i / 4);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
        if (!alive) return;
        const double shown = line->Value;
        const double perPixel = std::fabs(chart->YToAmpl(to.y()) - chart->YToAmpl(to.y() + 1));
        if (std::fabs(shown - chart->YToAmpl(to.y())) > 2 * perPixel + 1e-6 || shown == was)
            return Fault(m_step, QString("the reference threshold let go at %1 mV shows %2 mV")
                                     .arg(chart->YToAmpl(to.y()))
                                     .arg(shown));
        if (!win->cmd_Store->isVisible() || !win->cmd_Store->isEnabled())
            return Fault(m_step, "Store is not offered after the reference threshold was dragged");
        m_step = "echo/reference/cmd_Store";
        Print(QString("press echo Store (the reference threshold at %1 mV)").arg(shown));
        m_stored = QString::fromStdString(device.LogicalDeviceName());
        for (const char* r : {"Sip-ReferenceThresh", kAutoConfWord})
            m_storedEntries.insert(QString("[UPLOADED] %1").arg(r));
        m_sayYes = true;
        const int modals = m_modals;
        win->cmd_Store->click();
        WaitPress();
        const bool idle = WaitEchoIdle(win, kTuneBound);
        m_sayYes = false;
        if (!idle) return;
        if (m_modals == modals)
            Fault(m_step,
                  "Store did not ask to switch the automatic reference threshold to manual");
        if (automatic())
            Fault(m_step, QString("the reference threshold is still automatic (%1 = %2) after "
                                  "Store's question was answered Yes")
                              .arg(kAutoConfWord)
                              .arg(word().value_or(-1)));
        // The device keeps the value in its float; the threshold in use follows it.
        const double kept = double(float(shown));
        std::optional<double> now, used;
        if (hv::forms::WaitFor(
                [&] {
                    now = stored();
                    used = SimValue(device, sim, "SysInfo-UsedReferenceThresh", "ireg");
                    return now && used && std::fabs(*now - kept) < 1e-2 &&
                           std::fabs(*used - kept) < 1e-2;
                },
                kReadBound, nullptr) != hv::forms::WaitResult::Done)
            Fault(m_step, QString("the reference threshold stored at %1 mV is %2 mV at the device "
                                  "and %3 mV in use")
                              .arg(kept)
                              .arg(now.value_or(-1))
                              .arg(used.value_or(-1)));
        // Read again, the chart shows it where it was stored.
        if (alive && win->cmd_Read->isEnabled()) {
            win->cmd_Read->click();
            WaitPress();
            WaitEchoIdle(win, kTuneBound);
        }
        if (alive && std::fabs(line->Value - kept) > 2 * perPixel + 1e-6)
            Fault(m_step, QString("after Store and a Read the chart shows the reference threshold "
                                  "at %1 mV, stored at %2 mV")
                              .arg(line->Value)
                              .arg(kept));
        else if (alive)
            Print(QString("echo: the reference threshold stays at %1 mV, manual at the device")
                      .arg(line->Value));
        m_step = "echo";
    }

    // The false echo areas the echo window stores (all nine at once) leave their upload
    // record in the device's file.
    void NoteEchoStore(const gdx::cls_VIDevice& device) {
        m_stored = QString::fromStdString(device.LogicalDeviceName());
        for (int k = 0; k < 9; ++k)
            for (const char* reg : {"Echo-DisturbDist_", "Echo-DisturbWidth_"})
                m_storedEntries.insert(QString("[UPLOADED] %1%2").arg(reg).arg(k));
    }

    // The simulated transmitter's threshold curve in use, one amplitude (mV) a point.
    static std::vector<double> SimCurve(const gdx::cls_VIDevice& device, const std::string& sim) {
        std::vector<double> v;
        std::istringstream in(SimulatorCommand(SimulatorOf(device), sim + "atc"));
        std::string ok;
        in >> ok;
        for (double a; in >> a;) v.push_back(a);
        return v;
    }

    // What the device's description offers of a threshold the user bends: the command that
    // puts a stored threshold curve into use, or the registers of threshold points; and how
    // the device keeps a curve point (its raw register's type).
    struct ThresholdOffer {
        fs::path description;
        std::vector<hv::testing::DescribedRegister> holding;
        bool curve = false, points = false, wholeMillivolts = false;
        // The bits of the automatic surface and reference thresholds in their function word;
        // -1 without one.
        int autoSurfaceBit = -1, autoReferenceBit = -1;
    };
    // The shipped description of the device's family and version.
    static fs::path DescriptionOf(const gdx::cls_VIDevice& device) {
        const QString file = QString::fromStdString(device.DeviceType()).toLower().trimmed() +
                             QString::fromStdString(device.DeviceVersion()) + ".ini";
        return fs::path(std::getenv("HOLVISTA_ROOT")) / "shared" / file.toStdString();
    }
    static ThresholdOffer DescribedThreshold(const gdx::cls_VIDevice& device) {
        ThresholdOffer o;
        o.description = DescriptionOf(device);
        o.holding = hv::testing::DescribedHolding(o.description);
        std::istringstream lines(ReadAll(o.description));
        std::string section;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind('[', 0) == 0) section = line;
            o.curve = o.curve || line.rfind("SetATC=", 0) == 0;
            for (auto [name, bit] :
                 {std::pair<std::string_view, int*>{"=Auto_Surface_Thresh,", &o.autoSurfaceBit},
                  {"=Auto_Reference_Thresh,", &o.autoReferenceBit}}) {
                const auto entry = line.find(name);
                if (section == "[HREG_Bitfield:" + std::string(kAutoConfWord) + "]" &&
                    entry != std::string::npos)
                    *bit = std::atoi(line.c_str() + entry + name.size());
            }
        }
        bool dist = false, ampl = false;
        for (const auto& r : o.holding) {
            dist = dist || r.id == "Sip-ATP_Dist_0";
            ampl = ampl || r.id == "Sip-ATP_Ampl_0";
            if (r.id == "AtcRawData-Point0") o.wholeMillivolts = r.type == "WORD";
        }
        o.points = dist && ampl;
        return o;
    }

    // Whether the case's group takes that pass of the echo window (it may leave the tuning or
    // the recording to another case).
    bool TakesEcho(const char* pass) const {
        return !m_group || m_group->echo.empty() || m_group->echo.count(pass);
    }

    // A transmitter whose surface and reference thresholds follow its echo curve by
    // themselves, as one in the field may: before the echo window opens, those bits are set
    // where the description has them.
    void SetSurfaceThresholdAutomatic() {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!device || m_device == "none" || device->Protocol() != "HART" || !TakesEcho("tuning"))
            return;
        const ThresholdOffer offer = DescribedThreshold(*device);
        const int bit = offer.autoSurfaceBit;
        const std::string sim = SimulatedDevice(*device);
        const auto word =
            sim.empty() || bit < 0 ? std::nullopt : SimValue(*device, sim, kAutoConfWord);
        if (!word) return;
        long set = std::lround(*word) | (1L << bit);
        if (offer.autoReferenceBit >= 0 && ChartsReference(*device))
            set |= 1L << offer.autoReferenceBit;
        SimulatorCommand(SimulatorOf(*device),
                         sim + "setvalue hreg " + kAutoConfWord + " " + std::to_string(set));
        Print(QString("echo: the device's surface threshold is automatic (%1 = %2)")
                  .arg(kAutoConfWord)
                  .arg(set));
    }

    // A threshold point dragged with the mouse on the configuration chart, as a service
    // engineer bends the threshold: pressed on its handle, moved, released. The chart must
    // show it where it was let go, Store must put exactly that into the device (the curve in
    // use, or the point's registers) and nothing else, and nothing may be left to ask about
    // when the window closes. A point family without a point gets one from the chart's menu.
    void EchoDragThreshold(gdx::echo::frm_SpectraCurves* win, const gdx::cls_VIDevice& device,
                           const std::string& sim) {
        QPointer<QWidget> alive(win);
        m_step = "echo/drag";
        const QString family = QString::fromStdString(device.DeviceType()).trimmed();
        auto* chart = win->ctxKvr_ConfigViewSpectra;
        // The threshold shown as a user shows it: its legend box ticked.
        if (QCheckBox* box = win->chk_CVModeATPCurve();
            box && box->isVisibleTo(win) && box->isEnabled() && !box->isChecked()) {
            box->click();
            WaitPress();
            if (!WaitEchoIdle(win, kTuneBound)) return;
        }
        auto* tc = chart->ThreshCurve();
        auto* tp = chart->ThreshPoints();
        const bool curve = tc->Visible && tc->Editable && tc->GetPointCount() > 0;
        const bool points = !curve && tp->Visible && tp->Editable;
        const ThresholdOffer offer = DescribedThreshold(device);
        if (!curve && !points) {
            if (offer.curve || offer.points)
                Fault(m_step, QString("the configuration chart of the %1 offers no threshold to "
                                      "drag, while its description names %2")
                                  .arg(family, offer.curve ? "the curve's SetATC command"
                                                           : "threshold point registers"));
            else
                Print("echo: the " + family + "'s description names no threshold to drag");
            return;
        }
        const char* control = SimulatorOf(device);
        const auto command = [&](const std::string& c) {
            return SimulatorCommand(control, sim + c);
        };
        const QRect plot(chart->PlotLeft, chart->PlotBottom - chart->PlotHeight + 1,
                         chart->PlotWidth, chart->PlotHeight);
        // Pressed on the handle, moved in steps past the drag delay, released.
        const auto drag = [&](QPoint from, QPoint to) {
            QTest::mousePress(chart, Qt::LeftButton, {}, from);
            for (int i = 1; i <= 4; ++i) QTest::mouseMove(chart, from + (to - from) * i / 4);
            QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
            // Resting there, the pointer's tooltip tells the point's place.
            QTest::mouseMove(chart, to);
            QCoreApplication::processEvents();
        };
        constexpr int kRise = 40;  // pixels up: a higher threshold
        if (points && tp->GetNumberPoints() == 0) {
            // A new point from the chart's menu, where the right click was, with OK.
            const QPoint at(plot.left() + plot.width() / 3, plot.top() + plot.height() / 2);
            m_step = "echo/drag/new point";
            m_answer = [](QWidget* w) -> Answer {
                auto* ok = w->findChild<QPushButton*>("IDOK");
                if (!ok || !w->findChild<QLineEdit*>("IDC_215")) return {};
                return {true, [ok] { ok->click(); }};
            };
            const auto offered = std::make_shared<bool>(false);
            QTimer::singleShot(200, this, [offered] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) return;
                for (QAction* a : menu->actions())
                    if (a->data().toInt() == hv::vesselview::ID_ATP_NEW && a->isEnabled()) {
                        *offered = true;
                        Print("echo: the chart's menu: " + a->text());
                        QTest::mouseClick(menu, Qt::LeftButton, {},
                                          menu->actionGeometry(a).center());
                        return;
                    }
                menu->close();
            });
            QTest::mouseClick(chart, Qt::RightButton, {}, at);
            WaitPress();
            m_answer = nullptr;
            if (!alive) return;
            if (!*offered || tp->GetNumberPoints() != 1)
                return Fault(m_step, QString("the chart's menu %1 on the %2 (it shows %3)")
                                         .arg(*offered ? "added no threshold point"
                                                       : "offers no new threshold point")
                                         .arg(family)
                                         .arg(tp->GetNumberPoints()));
        }
        m_step = "echo/drag";
        // The handle in the middle of the view that has room above it.
        short k = -1;
        const short handles = curve ? tc->GetPointCount() : tp->GetNumberPoints();
        for (short d = 0; d < handles && k < 0; ++d)
            for (short c : {short(handles / 2 + d), short(handles / 2 - d)}) {
                const QPoint p = curve ? tc->GetPointPos(c) : tp->GetPointPos(c);
                if (c >= 0 && c < handles && plot.adjusted(10, kRise + 10, -10, -10).contains(p)) {
                    k = c;
                    break;
                }
            }
        if (k < 0)
            return Fault(m_step, QString("none of the %1 threshold handles of the %2 lies in the "
                                         "chart with room above it")
                                     .arg(handles)
                                     .arg(family));
        const auto registers = [&] { return hv::testing::HoldingImage(offer.holding, command); };
        const hv::testing::RegisterImage regsBefore = registers();
        const std::vector<double> curveBefore =
            curve ? SimCurve(device, sim) : std::vector<double>{};
        std::vector<double> shownBefore;
        for (short i = 0; curve && i < tc->GetNumberPoints(); ++i)
            shownBefore.push_back(tc->GetAmpl(i));
        const QPoint from = curve ? tc->GetPointPos(k) : tp->GetPointPos(k);
        // A point moves in distance too, within its neighbours.
        const QPoint to = from + QPoint(curve ? 0 : 6, -kRise);
        const int sample = curve ? tc->FirstHandle + k * tc->HandleStep : k;
        Print(QString("echo: drag the threshold %1 %2 at %3 m, %4 mV, %5 px up")
                  .arg(curve ? "curve's handle" : "point")
                  .arg(k)
                  .arg(curve ? sample * tc->DistStep + tc->DistFirstPoint : tp->GetDist(k))
                  .arg(curve ? tc->GetAmpl(short(sample)) : tp->GetAmpl(k))
                  .arg(kRise));
        drag(from, to);
        if (!alive) return;
        // Shown where it was let go: at the amplitude (and distance) of that pixel.
        const QPoint now = curve ? tc->GetPointPos(k) : tp->GetPointPos(k);
        const double ampl = curve ? tc->GetAmpl(short(sample)) : tp->GetAmpl(k);
        const double dist = curve ? sample * tc->DistStep + tc->DistFirstPoint : tp->GetDist(k);
        const double perPixel = std::fabs(chart->YToAmpl(to.y()) - chart->YToAmpl(to.y() + 1));
        if ((now - to).manhattanLength() > 2 ||
            std::fabs(ampl - chart->YToAmpl(to.y())) > 2 * perPixel + 1e-6)
            return Fault(m_step,
                         QString("the threshold point let go at (%1, %2) shows at (%3, %4), "
                                 "%5 mV; that place is %6 mV")
                             .arg(to.x())
                             .arg(to.y())
                             .arg(now.x())
                             .arg(now.y())
                             .arg(ampl)
                             .arg(chart->YToAmpl(to.y())));
        if (const QString tip = chart->ToolTipText();
            !tip.contains(chart->FormatAmplText(ampl, true)))
            Fault(m_step, QString("the tooltip over the dragged point says \"%1\", not its %2")
                              .arg(tip, chart->FormatAmplText(ampl, true)));
        if (chart->GraphBkColor() != gdx::echo::kUnstoredEditColor)
            Fault(m_step, "the chart does not show the dragged threshold as not stored");
        Print(QString("echo: the threshold point shows at %1 m, %2 mV").arg(dist).arg(ampl));
        std::vector<double> shown;
        for (short i = 0; curve && i < tc->GetNumberPoints(); ++i) shown.push_back(tc->GetAmpl(i));
        Inspect(win->window(), "echo/drag");
        if (!win->cmd_Store->isVisible() || !win->cmd_Store->isEnabled())
            return Fault(m_step, "Store is not offered after the threshold was dragged");

        // Store; its questions (an automatic threshold to switch to manual) answered Yes.
        m_step = "echo/drag/cmd_Store";
        Print("press echo Store");
        m_stored = QString::fromStdString(device.LogicalDeviceName());
        for (const auto& r : offer.holding)
            if (r.id.rfind("Sip-ATP_", 0) == 0 || r.id == kAutoConfWord)
                m_storedEntries.insert(QString("[UPLOADED] %1").arg(QString::fromStdString(r.id)));
        m_sayYes = true;
        const int modals = m_modals;
        win->cmd_Store->click();
        WaitPress();
        const bool idle = WaitEchoIdle(win, kTuneBound);
        m_sayYes = false;
        if (!idle) return;
        if (chart->GraphBkColor() != gdx::echo::kWhite)
            Fault(m_step, QString("the window still holds the dragged threshold as not stored "
                                  "after Store, so its close would ask; it says \"%1\"")
                              .arg(win->sta_Pane2->text()));
        // What the device keeps of a shown amplitude: a curve point packed into a word is whole
        // millivolts, a register a float.
        const auto kept = [&](double shownValue) {
            const float f = float(shownValue);
            return curve && offer.wholeMillivolts
                       ? double(std::lround(std::clamp(f, 0.0f, 65535.0f)))
                       : double(f);
        };
        // Asked whether to switch the automatic surface threshold off and answered Yes: off.
        if (const auto word = SimValue(device, sim, kAutoConfWord);
            offer.autoSurfaceBit >= 0 && m_modals != modals && word &&
            (std::lround(*word) >> offer.autoSurfaceBit & 1))
            Fault(m_step, QString("the surface threshold is still automatic (%1 = %2) after the "
                                  "question before Store was answered Yes")
                              .arg(kAutoConfWord)
                              .arg(*word));
        // Read again after the store, the chart shows the point as the device now has it.
        const double reread = curve ? tc->GetAmpl(short(sample)) : tp->GetAmpl(k);
        if (std::fabs(reread - kept(ampl)) > 1e-3 * std::max(1.0, std::fabs(ampl)))
            Fault(m_step, QString("after Store the chart shows the dragged point at %1 mV, "
                                  "stored as %2 mV")
                              .arg(reread)
                              .arg(kept(ampl)));

        // At the device: the dragged point (and the curve's ramps to its neighbours) as shown,
        // in the device's encoding, and nothing else.
        const auto changed = hv::testing::ChangedRegisters(regsBefore, registers());
        std::set<std::string> allowed;
        if (m_modals != modals) allowed.insert(kAutoConfWord);
        QStringList other;
        if (curve) {
            // The curve's transfer registers carry what a store or a read of it moves.
            for (const auto& r : offer.holding)
                if (r.id.rfind("AtcRaw", 0) == 0) allowed.insert(r.id);
            const std::vector<double> after = SimCurve(device, sim);
            QStringList wrong;
            int moved = 0;
            if (after.size() != curveBefore.size() || shown.size() > after.size())
                wrong << QString("the device's curve has %1 points, %2 before, the chart %3")
                             .arg(after.size())
                             .arg(curveBefore.size())
                             .arg(shown.size());
            for (std::size_t j = 0; wrong.isEmpty() && j < after.size(); ++j) {
                const bool edited =
                    j < shown.size() && j < shownBefore.size() && shown[j] != shownBefore[j];
                const double want = edited ? kept(shown[j]) : curveBefore[j];
                moved += edited;
                if (std::fabs(after[j] - want) > 1e-3 * std::max(1.0, std::fabs(want)) &&
                    wrong.size() < 5)
                    wrong << QString("point %1 is %2 mV, %3 %4 mV")
                                 .arg(j)
                                 .arg(after[j])
                                 .arg(edited ? "shown" : "before the drag")
                                 .arg(want);
            }
            if (!wrong.isEmpty())
                Fault(m_step, "the curve in use after Store: " + wrong.join("; "));
            else
                Print(QString("echo: the curve in use holds the %1 dragged points as shown")
                          .arg(moved));
        } else {
            const std::string n = std::to_string(k);
            for (const std::string& id :
                 {"Sip-ATP_Dist_" + n, "Sip-ATP_Ampl_" + n, std::string("Sip-ATP_Len")})
                allowed.insert(id);
            bool held = true;
            for (const auto& [id, want] :
                 {std::pair{"Sip-ATP_Dist_" + n, dist}, std::pair{"Sip-ATP_Ampl_" + n, ampl}}) {
                const auto v = SimValue(device, sim, id);
                const bool same =
                    v && std::fabs(*v - kept(want)) <= 1e-4 * std::max(1.0, std::fabs(want));
                held = held && same;
                if (!same)
                    Fault(m_step,
                          QString("%1 reads %2 in the device after Store, the chart showed %3")
                              .arg(QString::fromStdString(id))
                              .arg(v ? QString::number(*v) : QString("nothing"))
                              .arg(want));
            }
            if (held)
                Print(QString("echo: the device holds the threshold point %1 at %2 m, %3 mV")
                          .arg(k)
                          .arg(dist)
                          .arg(ampl));
        }
        for (const std::string& id : changed)
            if (!allowed.count(id)) other << QString::fromStdString(id);
        if (!other.isEmpty())
            Fault(m_step, "the threshold's Store changed other registers too: " + other.join(", "));
        m_step = "echo";
    }

    // The echo window with nothing under way: its reads, a learn and its tasks done.
    bool WaitEchoIdle(gdx::echo::frm_SpectraCurves* win, std::chrono::seconds bound) {
        QPointer<QWidget> alive(win);
        const auto idle = [&] {
            return !alive ||
                   (win->m_bLoadComplete && win->cmd_Read->isEnabled() && win->m_lMLState == 0 &&
                    !win->m_bSuggFEARun && win->m_iProgress == 0 && win->m_laTasks.size() == 1 &&
                    win->m_iReadsToFinish == 0 && !m_program.MainWindow()->gfb_IsSystemBusy() &&
                    !QApplication::activeModalWidget());
        };
        if (hv::forms::WaitFor(idle, bound, nullptr) != hv::forms::WaitResult::Done) {
            Fault(m_step, QString("the echo window is still busy after %1 s").arg(bound.count()));
            return false;
        }
        // Its read controls back on say its reads are over: a curve still coming would land
        // under the user's next command.
        if (alive && (win->m_bATPReadBusy || win->m_bSpectrumReadBusy))
            Fault(m_step, QString("the echo window offers Read while its %1 curve is still read")
                              .arg(win->m_bATPReadBusy ? "threshold" : "echo"));
        return alive;
    }

    // The peak menu: a peak away from the surface set as the surface (the device measures
    // there; a surface search gives the real one back), then registered as a false echo and
    // stored (the device keeps an area there).
    void EchoPeakCommands(gdx::echo::frm_SpectraCurves* win, const gdx::cls_VIDevice& device,
                          const std::string& sim, bool shows) {
        QPointer<QWidget> alive(win);
        auto* chart = win->ctxKvr_ConfigViewSpectra;
        auto* peaks = chart ? chart->EchoPeaks() : nullptr;
        if (!peaks || peaks->GetNumberPeaks() < 2) {
            // The simulated tank shows its surface and a disturbance at 7 m.
            if (OfferedOn("Mnu_RegisterAsFalseEcho", device.DeviceType()))
                Fault("echo/peaks", "the chart shows fewer than two echo peaks");
            return;
        }
        const auto surfaceNow =
            shows ? SimValue(device, sim, "Standard-Ullage", "ireg") : std::optional<double>{};
        short peak = 0;
        float far = -1;
        for (short i = 0; i < peaks->GetNumberPeaks(); ++i) {
            const float d = peaks->PeakAt(i)->PeakDist;
            const float off = surfaceNow ? std::fabs(d - float(*surfaceNow)) : float(i);
            if (d > 0.5f && off > far) far = off, peak = i;
        }
        const float at = peaks->PeakAt(peak)->PeakDist;
        const auto menu = [&](QAction* item, const QString& what) {
            if (!alive) return false;
            qint32 handled = 0;
            emit chart->RightClick(hv::vesselview::OT_ECHO_PEAKS, peak, &handled);
            win->mnu_Spectra->hide();
            m_step = "echo/" + item->objectName();
            if (!item->isVisible() || !item->isEnabled()) {
                const QString line = QString("%1 is not offered on the %2")
                                         .arg(what, QString::fromStdString(device.DeviceType()));
                if (OfferedOn(item->objectName(), device.DeviceType()))
                    Fault(m_step, line + ", whose family offers it");
                else
                    Print("echo: " + line);
                return false;
            }
            Print(QString("echo: %1 on the peak at %2 m").arg(what).arg(at));
            item->trigger();
            WaitPress();
            return alive && WaitEchoIdle(win, kTuneBound);
        };
        if (menu(win->Mnu_SetAsSurface, "Set As Surface") && shows) {
            const auto now = SimValue(device, sim, "Standard-Ullage", "ireg");
            if (!now || std::fabs(*now - at) > 0.05)
                Fault(m_step, QString("the surface distance reads %1 m after the peak at %2 m "
                                      "was set as the surface")
                                  .arg(now ? *now : -1)
                                  .arg(at));
            if (auto* search = win->cmd_SurfaceSearch; search->isVisible() && search->isEnabled()) {
                search->click();
                WaitPress();
                WaitEchoIdle(win, kTuneBound);
            }
        }
        const short areas = chart->FalseEchoAreas()->GetNumberAreas();
        // Its question whether to add the area: Yes.
        m_sayYes = true;
        const bool registered = menu(win->Mnu_RegisterAsFalseEcho, "Register As False Echo");
        m_sayYes = false;
        if (!registered || !alive) return;
        // A new area, or one there already that now covers the peak.
        auto* fea = chart->FalseEchoAreas();
        bool covered = false;
        for (short i = 0; i < fea->GetNumberAreas(); ++i)
            covered = covered || std::fabs(fea->GetDist(i) - at) <= fea->GetWidth(i) / 2 + 0.05;
        if (!covered)
            Fault(m_step, QString("no false echo area of the chart's %1 (%2 before) covers the "
                                  "peak at %3 m")
                              .arg(fea->GetNumberAreas())
                              .arg(areas)
                              .arg(at));
        if (!win->cmd_Store->isVisible() || !win->cmd_Store->isEnabled())
            return Fault(m_step, "Store is not offered after a false echo area was added");
        m_step = "echo/cmd_Store";
        Print("press echo Store");
        NoteEchoStore(device);
        win->cmd_Store->click();
        WaitPress();
        if (!WaitEchoIdle(win, kTuneBound) || !shows) return;
        if (!SimValue(device, sim, "Echo-DisturbDist_0"))
            return Fault(m_step,
                         "the device has no false echo area register "
                         "(Echo-DisturbDist_0) to keep the stored area");
        bool kept = false;
        for (int k = 0; k < 9 && !kept; ++k)
            if (const auto d = SimValue(device, sim, "Echo-DisturbDist_" + std::to_string(k)))
                kept = std::fabs(*d - at) < 0.15;
        if (!kept)
            Fault(m_step, QString("no false echo area at %1 m in the device after Store").arg(at));
    }

    // Record: a snapshot, then a movie of a few frames stopped by Stop; then the file mode
    // opens the file, shows and plays the movie, and deletes both data sets again.
    void EchoRecord(gdx::echo::frm_SpectraCurves* win) {
        QPointer<QWidget> alive(win);
        win->SelectTab(1);
        WaitIdle();
        const auto record = [&](bool movie) {
            m_answer = [movie](QWidget* w) -> Answer {
                auto* d = dynamic_cast<gdx::echo::frm_RecordSpectrum*>(w);
                if (!d) return {};
                return {true, [d, movie] {
                            (movie ? d->opt_StartRecordSave : d->opt_SaveToFile)->click();
                            if (movie) d->opt_MaxRecordRate->click();
                            d->cmd_OK->click();
                        }};
            };
            m_step = QString("echo/cmd_Record/") + (movie ? "movie" : "snapshot");
            if (!win->cmd_Record->isVisible() || !win->cmd_Record->isEnabled()) {
                Fault(m_step, "Record is not offered after the window read");
                return false;
            }
            Print(QString("press echo Record (%1)").arg(movie ? "movie" : "snapshot"));
            win->cmd_Record->click();
            WaitPress();
            m_answer = nullptr;
            return alive.data() != nullptr;
        };
        if (!record(false) || !WaitEchoIdle(win, kTuneBound)) return;
        if (!record(true)) return;
        constexpr int kFrames = 3;
        if (hv::forms::WaitFor([&] { return !alive || win->m_lRecordFrame >= kFrames; }, kTuneBound,
                               nullptr) != hv::forms::WaitResult::Done)
            Fault(m_step, QString("the movie recorded %1 frame(s) in %2 s; the window says \"%3\"")
                              .arg(win->m_lRecordFrame)
                              .arg(kTuneBound.count())
                              .arg(win->sta_Pane1->text()));
        if (!alive) return;
        m_step = "echo/cmd_StopRead";
        win->cmd_StopRead->click();
        WaitPress();
        if (!WaitEchoIdle(win, kTuneBound)) return;
        const QString file = QDir(QString::fromStdString(win->m_cPlotFilePath))
                                 .filePath(QString::fromStdString(win->m_cPlotFileName));
        EchoFileMode(win, file);
    }

    // The file mode on the data file just recorded: its two data sets listed, the movie shown
    // and played, then each data set deleted (the one shown first) and Play tried on the
    // deleted one.
    void EchoFileMode(gdx::echo::frm_SpectraCurves* win, const QString& file) {
        QPointer<QWidget> alive(win);
        win->SelectTab(2);
        WaitIdle();
        // The open dialog takes the file; the tree then does what `inTree` says.
        std::function<void(gdx::echo::frm_OpenSpectrumFromFile&)> inTree;
        QStringList listed;
        m_answer = [&](QWidget* w) -> Answer {
            if (auto* f = qobject_cast<QFileDialog*>(w))
                return {true, [f, file] { hv::testing::AnswerFileDialog(f, file); }};
            auto* d = dynamic_cast<gdx::echo::frm_OpenSpectrumFromFile*>(w);
            if (!d) return {};
            return {true, [&, d] {
                        listed.clear();
                        for (QTreeWidgetItemIterator it(d->tre_Devices); *it; ++it) {
                            const QString kind = (*it)->data(0, Qt::UserRole + 1).toString();
                            if (kind == "SNAPSHOT" || kind == "MOVIE") listed << kind;
                        }
                        inTree(*d);
                    }};
        };
        const auto node = [](gdx::echo::frm_OpenSpectrumFromFile& d, const QString& kind) {
            for (QTreeWidgetItemIterator it(d.tre_Devices); *it; ++it)
                if ((*it)->data(0, Qt::UserRole + 1).toString() == kind) {
                    d.tre_Devices->setCurrentItem(*it);
                    d.tre_Devices_NodeClick(*it);
                    return true;
                }
            return false;
        };
        const auto open = [&](const QString& what) {
            m_step = "echo/cmd_OpenFile/" + what;
            if (!alive || !win->cmd_OpenFile->isVisible() || !win->cmd_OpenFile->isEnabled()) {
                Fault(m_step, "Open is not offered in the file mode");
                return false;
            }
            Print("press echo Open (" + what + ")");
            win->cmd_OpenFile->click();
            WaitPress();
            return alive.data() != nullptr;
        };
        inTree = [&](gdx::echo::frm_OpenSpectrumFromFile& d) {
            if (node(d, "MOVIE") && d.cmd_OK->isEnabled())
                d.cmd_OK->click();
            else
                d.reject();
        };
        if (!open("show")) return m_answer = nullptr, void();
        if (listed != QStringList{"SNAPSHOT", "MOVIE"} &&
            listed != QStringList{"MOVIE", "SNAPSHOT"})
            Fault(m_step, QString("the file %1 lists the data sets %2 after a snapshot and a movie")
                              .arg(file, listed.join(", ")));
        if (win->m_iDataSet < 0 || win->ctxKvr_FileSpectra->TankEcho()->GetNumberPoints() == 0)
            Fault(m_step, "the movie chosen shows no echo curve");
        m_step = "echo/cmd_PlayFromFile";
        if (win->cmd_PlayFromFile->isEnabled()) {
            Print("press echo Play (file)");
            win->cmd_PlayFromFile->click();
            const int first = win->sld_FrameSelector->value();
            if (hv::forms::WaitFor(
                    [&] { return !alive || win->sld_FrameSelector->value() != first; }, 30s,
                    nullptr) != hv::forms::WaitResult::Done)
                Fault(m_step, "the movie's frames do not advance while it plays");
            if (alive && win->cmd_StopPlayFromFile->isEnabled()) {
                m_step = "echo/cmd_StopPlayFromFile";
                win->cmd_StopPlayFromFile->click();
                WaitPress();
            }
        } else {
            Fault(m_step, "Play is not offered for the movie shown");
        }
        // Delete, with Yes to its question: the shown movie first, then the snapshot.
        for (const QString& kind : {QString("MOVIE"), QString("SNAPSHOT")}) {
            inTree = [&](gdx::echo::frm_OpenSpectrumFromFile& d) {
                if (node(d, kind) && d.cmd_Delete->isEnabled()) {
                    m_sayYes = true;
                    d.cmd_Delete->click();
                    m_sayYes = false;
                } else {
                    Fault(m_step, "Delete is not offered for the " + kind.toLower());
                }
                d.reject();
            };
            if (!open("delete " + kind.toLower())) break;
            if (!listed.contains(kind))
                Fault(m_step, "the file does not list the " + kind.toLower());
            // Play on a data set just deleted: nothing to play, and no box.
            m_step = "echo/cmd_PlayFromFile/deleted";
            if (alive && win->cmd_PlayFromFile->isVisible() && win->cmd_PlayFromFile->isEnabled()) {
                win->cmd_PlayFromFile->click();
                WaitPress();
                if (alive && win->cmd_StopPlayFromFile->isEnabled())
                    win->cmd_StopPlayFromFile->click();
            }
        }
        inTree = [&](gdx::echo::frm_OpenSpectrumFromFile& d) { d.reject(); };
        if (open("after delete") && !listed.isEmpty())
            Fault(m_step, "the file still lists " + listed.join(", ") + " after both were deleted");
        m_answer = nullptr;
        if (alive) win->SelectTab(0);
        WaitIdle();
    }

    // The strapping table of the page the command opened, where the device offers "Use
    // Strapping Table": the method chosen, a whole table typed row by row as a user types it
    // (Enter after each value, the last one included), stored and read back point by point
    // from the simulator; then the method stored back and the points the device had put back.
    void StrappingTable(const QString& command) {
        gdx::pages::DevicePage* page = OpenPage();
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!page || !device || m_device == "none") return;
        auto* grid = page->findChild<gdx::pages::grd_ctlStrapTable*>();
        if (!grid) return;
        QPointer<gdx::pages::DevicePage> alive(page);
        int tab = -1;
        for (int i = 0; i < page->tab_Form->count(); ++i)
            if (page->tab_Form->widget(i)->isAncestorOf(grid)) tab = i;
        if (tab < 0 || !page->TabShown(tab)) return;
        const int shownTab = page->CurrentTab();
        page->SelectTab(tab);
        WaitIdle();
        if (!alive) return;
        std::map<int, hv::widgetpack::ctx_GDXOptionButton*> methods;
        // The methods the device's family has (a button of another family's method has no
        // entry value of its own).
        for (auto* o : page->findChildren<hv::widgetpack::ctx_GDXOptionButton*>())
            if (o->DeviceTag().startsWith("Vol-TankGeometry") && !o->DeviceTagNotFound() &&
                !o->DeviceTypeNotSupported() && !o->DeviceVerNotSupported())
                methods[o->EnumEntryValue()] = o;
        constexpr int kUseTable = 1;
        auto* use = methods.count(kUseTable) ? methods.at(kUseTable) : nullptr;
        const QString step = "strapping/" + command;
        m_step = step;
        if (!use || !use->isVisibleTo(page) || !use->isEnabled() || use->DeviceTagNotFound() ||
            use->DeviceTypeNotSupported() || use->DeviceVerNotSupported()) {
            Print("strapping: Use Strapping Table is not offered on " + command);
            return;
        }
        const std::string sim = SimulatedDevice(*device);
        if (sim.empty()) return Fault(step, "no simulated device at the device's address");
        const auto value = [&](const std::string& tag) { return SimValue(*device, sim, tag); };
        const auto pointTag = [](int col, int i) {
            return std::string(col == 0 ? "Vol-StrapTable.Level_" : "Vol-StrapTable.Volume_") +
                   std::to_string(i);
        };
        const int points = grid->TableLengthMax();
        std::map<std::string, double> before;
        for (const std::string& tag :
             {std::string("Vol-TankGeometry"), std::string("Vol-StrapTableLength")})
            if (const auto v = value(tag)) before[tag] = *v;
        for (int col = 0; col < 2; ++col)
            for (int i = 0; i < points; ++i)
                if (const auto v = value(pointTag(col, i))) before[pointTag(col, i)] = *v;
        if (before.size() != std::size_t(2 + 2 * points))
            return Fault(
                step, QString("the simulator lacks registers of the %1-point table").arg(points));
        m_stored = QString::fromStdString(device->LogicalDeviceName());
        for (const auto& [tag, _] : before)
            m_storedEntries.insert("[UPLOADED] " + QString::fromStdString(tag));
        if (auto* option = use->findChild<QRadioButton*>(); option && !option->isChecked()) {
            option->click();
            WaitPress();
        }
        if (hv::forms::WaitFor(
                [&] { return !alive || (grid->isVisibleTo(page) && !grid->WaitingForData()); },
                kReadBound, nullptr) != hv::forms::WaitResult::Done ||
            !alive)
            return Fault(step, "the strapping table does not show after Use Strapping Table");
        // Rows of rising levels and volumes in the units shown.
        Print(QString("strapping: typing %1 points").arg(points));
        // A click into the empty grid gives it its first row.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(page->window()->parentWidget());
            sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        grid->grd_Table->setFocus(Qt::MouseFocusReason);
        if (!grid->grd_Table->hasFocus()) {
            QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
            QCoreApplication::sendEvent(grid->grd_Table, &in);
        }
        grid->SetCurrentCell(1, 0);
        for (int r = 1; r <= points && alive; ++r)
            for (int col = 0; col < 2; ++col) {
                const double shown = col == 0 ? 0.5 * r : 2.5 * r;
                const QString text = Typed(shown, std::max(1, grid->Decimals(col)));
                if (grid->CurrentRow() != r || grid->CurrentCol() != col) {
                    Fault(step, QString("Enter after row %1 moved to row %2, column %3")
                                    .arg(col == 0 ? r - 1 : r)
                                    .arg(grid->CurrentRow())
                                    .arg(grid->CurrentCol()));
                    grid->SetCurrentCell(r, col);
                }
                QTest::keyClick(grid->grd_Table, text.at(0).toLatin1());
                QTest::keyClicks(grid->txt_Edit, text.mid(1));
                QTest::keyClick(grid->txt_Edit, Qt::Key_Return);
            }
        if (!alive) return;
        if (grid->RowCount() != points || grid->InvalidEntry())
            Fault(step, QString("the grid holds %1 rows after %2 were typed%3: %4")
                            .arg(grid->RowCount())
                            .arg(points)
                            .arg(grid->InvalidEntry() ? " and calls them not valid" : "")
                            .arg(QString::fromStdString(grid->StatusText())));
        std::map<std::string, double> want = before;
        want["Vol-TankGeometry"] = kUseTable;
        want["Vol-StrapTableLength"] = points;
        for (int col = 0; col < 2; ++col)
            for (int i = 0; i < points; ++i)
                want[pointTag(col, i)] = grid->Cell(col, i + 1).d_Value;
        PressStore(page);
        WaitIdle();
        int wrong = 0;
        for (const auto& [tag, v] : want) {
            const auto now = value(tag);
            if (now && std::fabs(*now - v) <= 1e-3 * std::max(1.0, std::fabs(v))) continue;
            if (++wrong <= 5)
                Fault(
                    step,
                    QString("%1 reads %2 in the simulator after Store, the grid showed %3 (was %4)")
                        .arg(QString::fromStdString(tag))
                        .arg(now ? QString::number(*now) : QString("nothing"))
                        .arg(v)
                        .arg(before.at(tag)));
        }
        if (wrong == 0)
            Print(QString("strapping: the %1 points reached the simulator").arg(points));
        else if (wrong > 5)
            Fault(step, QString("and %1 more registers of the table").arg(wrong - 5));
        // Back: the method as a user chooses it, the points as the device had them.
        if (!alive) return;
        const int method = int(std::lround(before.at("Vol-TankGeometry")));
        if (methods.count(method))
            if (auto* option = methods.at(method)->findChild<QRadioButton*>()) {
                option->click();
                WaitPress();
                PressStore(page);
                WaitIdle();
            }
        for (const auto& [tag, v] : before)
            if (tag != "Vol-TankGeometry")
                SimulatorCommand(
                    SimulatorOf(*device),
                    sim + "setvalue hreg " + tag + " " + QString::number(v, 'g', 10).toStdString());
        for (const auto& [tag, v] : before) {
            const auto now = value(tag);
            if (!now || std::fabs(*now - v) > 1e-3 * std::max(1.0, std::fabs(v)))
                Fault(step, QString("%1 reads %2 after the table was put back, was %3")
                                .arg(QString::fromStdString(tag))
                                .arg(now ? QString::number(*now) : QString("nothing"))
                                .arg(v));
        }
        if (alive && page->cmd_Read->isEnabled()) {
            page->cmd_Read->click();
            WaitIdle();
        }
        if (alive && page->CurrentTab() != shownTab) page->SelectTab(shownTab);
        m_step = command;
    }

    // The caption a user knows an entry by, as its label shows it.
    static QString FieldCaption(const QWidget* box) {
        const auto* label = box->property("FieldLabel").value<QObject*>();
        QString name;
        if (label) {
            const QVariant caption = label->property("LabelCaption");
            name = caption.isValid() ? caption.toString() : label->property("text").toString();
        }
        name = name.remove('&').trimmed();
        while (name.endsWith(':')) name.chop(1);
        return name;
    }

    void RunCommand(QAction* a) {
        const QString name = a->objectName();
        m_step = name;
        const bool busyBefore = m_program.MainWindow()->gfb_IsSystemBusy();
        Print("step " + name + (a->isEnabled() ? "" : " (disabled)"));
        if (const auto d = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
            d && m_device != "none" && !a->isEnabled())
            if (OfferedOn(name, d->DeviceType()))
                Fault(name, QString("disabled on the %1, whose family offers it")
                                .arg(QString::fromStdString(d->DeviceType())));
        if (!a->isEnabled() || busyBefore) return;
        if (name == "Mnu_OpenSpectra") SetSurfaceThresholdAutomatic();
        SetDeviceStates(name);
        // The wizards a user finishes: walked to Finish, their store found at the device.
        const bool wizard = name == "Mnu_ConfigWizard", verify = name == "Mnu_VerifyLevel";
        const bool walks = (wizard || verify) && m_device != "none";
        if (walks) wizard ? PrepareWizardWalk() : PrepareVerifyWalk();
        a->trigger();
        WaitIdle();
        if (walks) wizard ? CheckWizardWalk() : CheckVerifyWalk();
        for (QWidget* w : OpenWindows()) Inspect(w, name);
        for (const QString& f : ChildAreaFaults(m_program.MainWindow()->MdiArea())) Fault(name, f);
        for (QWidget* w : OpenWindows()) CheckBoundValues(w, name);
        if (name == "Mnu_General") StoreOnGeneralPage();
        StoreRows(name);
        StoreCombo(name);
        if (name == "Mnu_ViewHoldingRegisters") StoreHoldingRegister();
        StrappingTable(name);
        if (name == "Mnu_TankDisplay") CheckDisplayLevel();
        if (name == "Mnu_OpenSpectra") EchoPass();
        // A window's buttons may close another of the step's windows: each is taken while it is
        // still there.
        std::vector<QPointer<QWidget>> open;
        for (QWidget* w : OpenWindows()) open.emplace_back(w);
        for (const QPointer<QWidget>& w : open)
            if (w) PressControls(w, name);
        CloseWindows();
        // A pane or toolbar switched by the View menu is switched back for the steps after it.
        if (a->isCheckable()) {
            a->trigger();
            QCoreApplication::processEvents();
        }
        m_inspected.clear();
        // A window that closed but still counts as open keeps gdx from closing. A window open
        // before the step may close with it (the Getting Started window closes when the device
        // forms do): fewer is no leak, below zero is.
        const auto& settings = *gdx::Ctx().o_AppSettings;
        if (settings.FormCount() > m_forms || settings.DeviceFormCount() > m_deviceForms ||
            settings.FormCount() < 0 || settings.DeviceFormCount() < 0)
            Fault(name, QString("its windows closed, gdx still counts %1 window(s) and %2 device "
                                "window(s) open (%3 and %4 before)")
                            .arg(settings.FormCount())
                            .arg(settings.DeviceFormCount())
                            .arg(m_forms)
                            .arg(m_deviceForms));
        m_forms = settings.FormCount();
        m_deviceForms = settings.DeviceFormCount();
    }

    void SetDeviceStates(const QString& command) {
        const auto device = gdx::o_User().fo_GetDeviceFromList(gdx::o_User().ActiveDevice());
        if (!device || m_device == "none") return;
        for (const DeviceState& st : kDeviceStates) {
            if (command != st.command || device->DeviceType() != st.family ||
                device->DeviceVersion() < st.from)
                continue;
            const std::string sim = SimulatedDevice(*device);
            const auto was = SimValue(*device, sim, st.reg, st.kind);
            if (!was) {
                Fault(command, QString("the simulator has no register %1").arg(st.reg));
                continue;
            }
            long long v = std::llround(*was);
            for (int bit : st.bits) v |= 1LL << bit;
            const std::string set =
                sim + "setstate " + st.kind + " " + st.reg + " " + std::to_string(v);
            if (SimulatorCommand(SimulatorOf(*device), set).rfind("ok", 0) != 0)
                Fault(command,
                      QString("the simulator did not take: %1").arg(QString::fromStdString(set)));
            else
                Print(QString("state: %1 %2 at the simulator").arg(st.reg).arg(v));
        }
    }

    // The Service menu's command and its password box, answered with the setting's default.
    void EnterServiceMode() {
        m_step = "Mnu_ExitServiceMode";
        Print("step Mnu_ExitServiceMode (entering service mode)");
        m_answer = [](QWidget* w) -> Answer {
            if (w->objectName() != "Frm_ServicePass") return {};
            return {true, [w] {
                        w->findChild<QLineEdit*>("Txt_Password")
                            ->setText(QString::fromStdString(gdx::DefaultServicePassword()));
                        w->findChild<QAbstractButton*>("Cmd_Submit")->click();
                    }};
        };
        QAction* a = m_program.MainWindow()->Action("Mnu_ExitServiceMode");
        if (a && a->isEnabled()) a->trigger();
        WaitIdle();
        m_answer = nullptr;
        if (!gdx::Ctx().gb_ServiceMode)
            Fault(m_step, "service mode was not entered with the password's default");
    }

    void Commands(QMenu* menu, std::vector<QAction*>& out) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            if (a->menu()) {
                Commands(a->menu(), out);
                continue;
            }
            // The Window menu's list of open windows follows the windows.
            if (a->objectName().isEmpty() || a->objectName().startsWith("Mnu_OpenWin")) continue;
            if (!kNotRun.count(a->objectName())) out.push_back(a);
        }
    }

    void Run() {
        gdx::Mdi_GDX* main = m_program.MainWindow();
        m_step = "start";
        // The whole screen, as a user has it.
        main->resize(kScreenWidth, kScreenHeight - kTitleBarHeight);
        QCoreApplication::processEvents();
        Print(QString("the child area is %1x%2")
                  .arg(main->MdiArea()->maximumViewportSize().width())
                  .arg(main->MdiArea()->maximumViewportSize().height()));
        Inspect(main, m_step);
        m_inspected.clear();
        if (m_device != "none" && !ConnectDevice())
            return End(ExpectedWhy("Mnu_ConnectDevice", m_device) != nullptr);
        m_step = "statusbar";
        Inspect(main, "connected");
        m_inspected.clear();
        if (m_group && m_group->serviceMode) EnterServiceMode();
        m_forms = gdx::Ctx().o_AppSettings->FormCount();
        m_deviceForms = gdx::Ctx().o_AppSettings->DeviceFormCount();
        std::vector<QAction*> commands;
        for (QAction* top : main->menuBar()->actions()) {
            const auto in = [&](const char* menu) { return top->objectName() == menu; };
            if (top->menu() &&
                (!m_group || std::any_of(m_group->menus.begin(), m_group->menus.end(), in)))
                Commands(top->menu(), commands);
        }
        if (m_group)
            std::erase_if(commands, [&](const QAction* a) {
                return (!m_group->only.empty() && !m_group->only.count(a->objectName())) ||
                       m_group->without.count(a->objectName());
            });
        // The search adds and activates the device it finds first: run before the others, it
        // would leave every later command on that device instead of the one under test.
        std::stable_partition(commands.begin(), commands.end(),
                              [](QAction* a) { return a->objectName() != "Mnu_SearchDevice"; });
        for (QAction* a : commands) RunCommand(a);
        End(true);
    }

    // Device, Exit, as the user ends gdx; it must end within the bound.
    void End(bool through) {
        m_step = "close";
        CloseWindows();
        m_finished = through;
        QTimer::singleShot(kCloseBound, this, [this] {
            Fault("close",
                  QString("gdx did not end within %1 s of its Exit").arg(kCloseBound.count()));
            QCoreApplication::exit(1);
        });
        m_program.MainWindow()->MenuCommand("Mnu_Exit");
    }

    gdx::GdxProgram& m_program;
    QString m_device;
    const Group* m_group = nullptr;  // the menus run; all when null
    fs::path m_out, m_config;
    std::map<std::string, std::string> m_before;
    QTimer m_start, m_modal;
    QPointer<QWidget> m_lastModal;
    struct Settling {
        QPointer<QWidget> window;
        QRect frame;
        int ticks = 0;
    } m_settling;
    std::set<const QObject*> m_checked;  // buttons a step pressed and found the effect of
    std::set<QWidget*> m_inspected;
    std::set<std::pair<const QTabWidget*, int>> m_tabsPictured;  // the tabs whose picture is kept
    std::set<QString> m_counted;                                 // the count faults reported
    QString m_step = "start";
    int m_grabs = 0;
    QString m_stored;                   // the device whose .cfg the stores touch
    std::set<QString> m_storedEntries;  // its entries the stores may leave
    bool m_refusalExpected = false;     // the wrong-input pass is storing
    bool m_playing = false;             // the window's Play reads on until its Stop
    bool m_dropChanges = false;         // the sweep is closing its windows
    QStringList m_refusals;             // the error boxes it met
    std::int16_t m_forms = 0, m_deviceForms = 0;
    int m_modals = 0;              // modal windows met so far
    std::set<QString> m_reported;  // faults of the tabs' reads reported once
    std::set<QString>* m_once = nullptr;
    int m_unexpected = 0;
    bool m_finished = false;
    // The step's own answer to a modal window: true when it took it (or waits on it).
    std::function<Answer(QWidget*)> m_answer;
    std::shared_ptr<WizardWalk> m_walk;    // the configuration wizard's walk under way
    std::shared_ptr<VerifyWalk> m_verify;  // Verify Level's walk under way
    bool m_sayYes = false;                 // the step answers its questions Yes
    int m_files = 0;                       // the files the presses wrote
    // How often the step's answer was asked for each window: one not ready past its tries
    // (a minute) is answered as the others are.
    static constexpr int kAnswerTries = 1200;
    // Ticks of the modal timer a new window has to settle: 10 s.
    static constexpr int kSettleTicks = 200;
    static constexpr int kQueued = 1, kActed = 2;
    std::map<const QWidget*, int> m_waited, m_acted;
};

}  // namespace

int main(int argc, char** argv) {
    QString device;
    fs::path out;
    std::string groupName = "all";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--device") == 0) device = argv[i + 1];
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        if (std::strcmp(argv[i], "--group") == 0) groupName = argv[i + 1];
    }
    const auto group = std::find_if(kGroups.begin(), kGroups.end(),
                                    [&](const Group& g) { return groupName == g.name; });
    if (device.isEmpty() || out.empty() || !std::getenv("HOLVISTA_ROOT") ||
        (group == kGroups.end() && groupName != "all")) {
        std::fprintf(stderr,
                     "usage: HOLVISTA_ROOT=ROOT gdx_sweep --device NAME|none --out FOLDER "
                     "[--group all|device|settings|tank|tools|echo]\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    hv::rpc::Install();
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
    int unexpected = 0;
    bool through = false;
    {
        gdx::InstallMessageBoxes();
        gdx::GdxProgram program;
        QObject::connect(&program, &gdx::GdxProgram::Ended, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        Sweep sweep(program, device, group == kGroups.end() ? nullptr : &*group, out);
        if (program.Main()) app.exec();
        sweep.CheckConfigFiles();
        unexpected = sweep.Unexpected();
        through = sweep.Finished();
    }
    gdx::ResetContext();
    CoUninitialize();
    if (!through) {
        Print("the sweep did not get through");
        return 2;
    }
    Print(QString("%1 unexpected fault(s)").arg(unexpected));
    return unexpected ? 1 : 0;
}

#pragma GCC visibility pop
