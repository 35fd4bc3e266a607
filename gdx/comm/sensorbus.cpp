/*
 * Puts a listed gauge on line through its sensor bus, driven by one dialog. A click on Connect
 * runs Connect(), whose steps hand on the list index and the entry, and may exchange both when the
 * gauge turns out to belong to another entry. A step ends the run by returning false or by
 * throwing; cmd_Connect_Click reports what was thrown, and Finish restores the buttons on either
 * path. The steps share m_Identity, filled by IdentifyGauge and read by those after it, and
 * m_cancel, set by the Close button while the connect runs. Once the gauge has been switched, a
 * step that gives up disconnects it first.
 */
#include "gdx/comm/sensorbus.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdlib>
#include <tuple>
#include <utility>

#include "gdx/comm/channel.h"
#include "gdx/comm/commbox.h"
#include "gdx/comm/commsettings.h"
#include "gdx/core/busy.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/activate.h"
#include "gdx/model/connect.h"
#include "gdx/model/lookup.h"
#include "gdx/model/versions.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

using hv::forms::LCase;

constexpr const char* kForm = "frm_SensorBus";
constexpr const char* kProcedure = "cmd_Connect_Click";
constexpr std::int16_t kSensorBusAddress16 = std::int16_t(kSensorBusAddress);
constexpr std::int32_t kProgressSeconds = 15;
constexpr std::int32_t kHartUnitMask = 0xFFFF;
constexpr std::int32_t kMinWidth = 8280, kMinHeight = 6675;
// The styles are sums of message box flags: 65 is 64 (information) + 1 (OK and Cancel), and 321
// adds 256, which makes the second button, Cancel, the default. An answer of 1 means OK.
constexpr int kStyleInfo = 64, kStyleInfoOkCancel = 65, kStyleInfoOkCancelDefault2 = 321,
              kStyleCritical = 16;

// The entry as the messages name it: name, " [", type name, " ", version, "]".
std::string EntryText(const cls_VIDevice& d) {
    return d.LogicalDeviceName() + " [" + d.DeviceTypeName() + " " + d.DeviceVersion() + "]";
}

// The type code is lower-cased before it is compared, so "YSL" and "ysl" both belong to the
// family. MatchEntry uses this to pass over entries of other types, whose unit identifiers could
// coincide.
bool IsSensorBusFamily(const cls_VIDevice& d) {
    const std::string type = LCase(d.DeviceType());
    return type == "ysl" || type == "bsk";
}

}  // namespace

frm_SensorBus::frm_SensorBus(QWidget* owner)
    : FormDialog(kForm, "APPID_COMMON_CONNECTSENSORBUS", owner) {
    setWindowTitle("Connect via Sensor Bus");
    auto* outer = Control<QGroupBox>("fm_SensorBus");
    // Each frame is a child of the outer box and gets an object name but an empty tag, so it
    // carries no language key of its own.
    auto step = [outer](const char* name) {
        auto* frame = new QGroupBox(outer);
        Name(frame, name, "");
        return frame;
    };
    QGroupBox* fm_Settings = step("fm_Settings");
    QGroupBox* fm_Connect = step("fm_Connect");
    QGroupBox* fm_ConfigurationNote = step("fm_ConfigurationNote");
    auto label = [](QGroupBox* frame, const char* name, const char* tag, const char* text) {
        auto* l = new QLabel(text, frame);
        Name(l, name, tag);
        l->setWordWrap(true);
        return l;
    };
    auto button = [](QWidget* parent, const char* name, const char* tag, const char* text) {
        auto* b = new QPushButton(text, parent);
        Name(b, name, tag);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them. Turning it off keeps a stray Enter from starting a connect.
        b->setAutoDefault(false);
        return b;
    };
    lbl_Settings = label(fm_Settings, "lbl_Settings", "APPID_FRMSENSORBUS_LBLSETTINGS",
                         "Change Modbus settings depending on your available modem. As default "
                         "try these settings:");
    cmd_Settings = button(fm_Settings, "cmd_Settings", "APPID_COMMON_CMDSETTINGS", "Settings...");
    lbl_Connect = label(fm_Connect, "lbl_Connect", "APPID_FRMSENSORBUS_LBLCONNECT",
                        "Connect the modem to terminals 6 and 7 of the X2 terminal block, where "
                        "the display normally is connected, then press Connect.");
    cmd_Connect = button(fm_Connect, "cmd_Connect", "APPID_COMMON_CONNECT", "Connect");
    lbl_Complete = label(fm_ConfigurationNote, "lbl_Complete", "APPID_FRMSENSORBUS_LBLCOMPLETE",
                         "Configure the device as usual. Disconnecting makes the device talk to "
                         "its display again and restores normal bus communication.");
    Cmd_Close = button(this, "Cmd_Close", "APPID_CMDCLOSE", "Close");
    cmd_Help = button(this, "cmd_Help", "APPID_COMMON_HELP", "Help");

    // The third row has no button, hence the null pointer. It needs the cast because all tuples of
    // the list must have one and the same type.
    for (auto [frame, text, b] :
         {std::tuple{fm_Settings, lbl_Settings, cmd_Settings},
          std::tuple{fm_Connect, lbl_Connect, cmd_Connect},
          std::tuple{fm_ConfigurationNote, lbl_Complete, static_cast<QPushButton*>(nullptr)}}) {
        auto* row = new QHBoxLayout(frame);
        row->addWidget(text, 1);
        if (b) row->addWidget(b, 0, Qt::AlignTop);
    }
    auto* steps = new QVBoxLayout(outer);
    for (QGroupBox* f : {fm_Settings, fm_Connect, fm_ConfigurationNote}) steps->addWidget(f);
    auto* v = new QVBoxLayout(this);
    v->addWidget(outer, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cmd_Close);
    buttons->addWidget(cmd_Help);
    v->addLayout(buttons);

    connect(cmd_Settings, &QPushButton::clicked, this, [this] {
        // The communication settings, unless the program is busy.
        if (gfb_RefusedWhileBusy(S(cmd_Settings->text()))) return;
        Frm_CommSettings settings(this);
        settings.exec();
    });
    connect(cmd_Connect, &QPushButton::clicked, this, [this] { cmd_Connect_Click(); });
    connect(Cmd_Close, &QPushButton::clicked, this, [this] { Cmd_Close_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this,
            [] { gs_GetHelp(std::string("ScreenID_") + kForm); });

    // Load: the texts of the keys, the nine suggested settings under the introduction.
    try {
        gs_LoadLanguageStrings(this);
        QString settings = AppQ("APPID_FRMSENSORBUS_LBLSETTINGS") + "\n";
        // The keys run from APPID_FRMSENSORBUS_LBL1 to APPID_FRMSENSORBUS_LBL9, one line of the
        // label each. This comes after gs_LoadLanguageStrings because the label is tagged with the
        // introduction's key alone, and loading later could replace the joined text.
        for (int n = 1; n <= 9; ++n)
            settings += AppQ("APPID_FRMSENSORBUS_LBL" + std::to_string(n)) + "\n";
        lbl_Settings->setText(settings);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", true);
    }
}

frm_SensorBus::~frm_SensorBus() {
    Unload();
}

// Has to be called before a connect: m_DevTag is what ActivateChosenEntry searches the device list
// with. The window state is loaded here and not in the constructor, so a window that never gets a
// tag keeps its initial geometry.
void frm_SensorBus::s_SetTag(const std::string& c_DevTag) {
    m_DevTag = c_DevTag;
    setWindowTitle(AppQ("APPID_COMMON_CONNECTSENSORBUS") + " - " + Q(c_DevTag));
    fl_LoadWindowState(this);
}

void frm_SensorBus::resizeEvent(QResizeEvent* e) {
    FormDialog::resizeEvent(e);
    std::int32_t w = 0, h = 0;
    gfb_CheckMinimumFormSize(this, kMinWidth, kMinHeight, w, h);
}

void frm_SensorBus::Unload() {
    // Close, the close event and the destructor all lead here, so one window can arrive more than
    // once. The flag lets the first call alone save the window state.
    if (m_unloaded) return;
    m_unloaded = true;
    fl_SaveWindowState(this);
}

// Has two meanings, chosen by m_connecting. During a connect it just sets m_cancel, which
// SwitchGauge and IdentifyGauge look at, and leaves the window open, because the connect is still
// running on this object. The button is disabled after the first press and comes back in Finish.
void frm_SensorBus::Cmd_Close_Click() {
    if (m_connecting) {
        // Cancel: the switch's wait ends at once; the rest of the connect is left out.
        m_cancel = true;
        Cmd_Close->setEnabled(false);
        return;
    }
    Unload();
    // The base class is named on purpose: a plain reject() would reach the override below, which
    // calls this method again without end.
    QDialog::reject();
}

// QDialog calls this for the Escape key, so Escape follows the same path as the button and cancels
// a running connect instead of closing the window under it.
void frm_SensorBus::reject() {
    Cmd_Close_Click();
}

void frm_SensorBus::closeEvent(QCloseEvent* e) {
    if (m_connecting) {
        // Closing by the window frame is refused while the connect runs and turned into Cancel.
        // The user can close the window once Finish has cleared m_connecting.
        e->ignore();
        Cmd_Close_Click();
        return;
    }
    Unload();
    FormDialog::closeEvent(e);
}

void frm_SensorBus::ClearMarks(cls_VIDevice& device) {
    device.s_MarkSensorBus(false);
}

void frm_SensorBus::SetMarks(cls_VIDevice& device) {
    device.s_MarkSensorBus(true);
}

void frm_SensorBus::Disconnect(std::int16_t index, const cls_VIDevice& device) {
    std::string name = device.LogicalDeviceName();
    s_DisconnectDevice(index, name);
}

void frm_SensorBus::cmd_Connect_Click() {
    // Cancel works because events are still handled during the connect, so a second call could
    // arrive as well. This test keeps two runs from sharing m_cancel and m_Identity.
    if (m_connecting) return;
    cmd_Settings->setEnabled(false);
    cmd_Connect->setEnabled(false);
    m_connecting = true;
    m_cancel = false;
    Cmd_Close->setText(AppQ("APPID_CMDCANCEL"));
    // SwitchGauge counts any value other than 0 as a failed switch, so a status left by an earlier
    // run has to be cleared before the steps begin.
    Ctx().gl_ProtocolModeStatus = 0;
    bool connected = false;
    try {
        connected = Connect();
    } catch (const std::exception& e) {
        gs_ProgressBarHide();
        // A GdxError carries its own number; any other exception is reported under kErrUnknown.
        // The user sees the general failure text, while the exception's own text is kept in
        // Ctx().Err.
        const auto* g = dynamic_cast<const GdxError*>(&e);
        const std::int32_t number = g ? g->Number() : kErrUnknown;
        std::string description = AppText("APPID_FRMSENSORBUS_CONNFAIL_ERRMSG");
        Ctx().Err = {number, e.what()};
        gs_ReportError(number, description, kForm, kProcedure, false);
    }
    Finish(connected);
}

// Runs after success, refusal, cancel and exception alike, and undoes what cmd_Connect_Click and
// the steps changed in the window: progress bar, cursor, flags and buttons. A new step that
// changes the window must have its change undone here too.
void frm_SensorBus::Finish(bool connected) {
    gs_ProgressBarHide();
    Ctx().gl_ProtocolModeStatus = 0;
    unsetCursor();
    m_connecting = false;
    m_cancel = false;
    if (Ctx().gb_EndProgram) {
        // The main window is gone: the window closes with it.
        Unload();
        QDialog::reject();
        return;
    }
    Cmd_Close->setText(AppQ("APPID_CMDCLOSE"));
    // After a success Connect stays disabled, since the entry is already on line; after a failure
    // it can be pressed for another try.
    cmd_Connect->setEnabled(!connected);
    cmd_Settings->setEnabled(true);
    Cmd_Close->setEnabled(true);
}

// The order matters. The line is freed before the gauge is switched, the entry's own link is
// remembered before GoOnline overwrites it, and the gauge is identified before its unit identifier
// and version are compared. The || chain stops at the first step that returns false, so later
// steps can rely on the earlier ones.
bool frm_SensorBus::Connect() {
    if (!ModbusServerReady()) return false;
    setCursor(Qt::WaitCursor);
    FreeModbusLine();
    std::int16_t index = 0;
    std::shared_ptr<cls_VIDevice> device = ActivateChosenEntry(index);
    if (!device) return false;
    RememberEntryLink(*device);
    if (!SwitchGauge(index, *device) || !IdentifyGauge(index, *device) ||
        !MatchEntry(index, device) || !TakeGaugeVersion(index, *device))
        return false;
    GoOnline(index, *device);
    return true;
}

bool frm_SensorBus::ModbusServerReady() {
    // A Modbus server that is configured but not in use stops the connect before anything.
    cls_AppSettings& settings = *Ctx().o_AppSettings;
    // Servers are numbered from 1. The connect is refused for a Modbus server that is listed but
    // not enabled in this run; a list without a Modbus server passes.
    for (std::int16_t n = 1; n <= settings.ServerCount(); ++n) {
        const t_Server server = settings.ft_GetServer(n);
        if (LCase(server.ProtocolName) == "modbus" && !server.EnabledThisRun) {
            gfl_CommBox(this, AppText("APPID_FRMSENSORBUS_MODBUSNOTENABLE_ERRMSG"),
                        AppText("APPID_FRMSENSORBUS_MODBUSNOTENABLE_ERRHEAD"), kStyleInfo);
            return false;
        }
    }
    return true;
}

void frm_SensorBus::FreeModbusLine() {
    // The Modbus line is the gauge's alone while it speaks through its sensor bus.
    cls_User& user = o_User();
    // The chosen entry is not exempt: if it is on line over Modbus itself, it is disconnected here
    // as well. Entries using other protocols stay as they are.
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (const auto d = user.fo_GetDeviceFromList(i);
            d && d->DeviceState() && LCase(d->Protocol()) == "modbus")
            Disconnect(i, *d);
}

std::shared_ptr<cls_VIDevice> frm_SensorBus::ActivateChosenEntry(std::int16_t& index) {
    cls_User& user = o_User();
    // The tag starts as the text of a tree node and is reduced to the bare name, the form
    // LogicalDeviceName() can be compared with. The first entry of that name wins, and its list
    // position goes back through index.
    m_DevTag = DeviceNameOfNodeText(m_DevTag);
    std::shared_ptr<cls_VIDevice> device;
    for (std::int16_t i = 1; i <= user.DeviceCount() && !device; ++i)
        if (const auto d = user.fo_GetDeviceFromList(i); d && d->LogicalDeviceName() == m_DevTag)
            device = d, index = i;
    if (!device) return nullptr;
    gs_SetAsActiveDevice(index, m_DevTag);
    // The call above returns nothing that is checked here, so its success is read from the active
    // index. An entry that did not become active, or is not linked, ends the connect without a
    // message from this method.
    if (user.ActiveDevice() != index || !device->fb_Linked()) return nullptr;
    if (!gfb_ClosePagesAfterAsking(*device, "APPID_GLBAS_SETACTDEV_CONF_MSGTEXT",
                                   "APPID_GLBAS_SETACTDEV_CONF_MSGHEAD"))
        return nullptr;
    return device;
}

void frm_SensorBus::RememberEntryLink(const cls_VIDevice& device) {
    // The entry's own address and protocol, put back when it is disconnected.
    std::string address, protocol;
    // Must run while the entry still has its own link, because GoOnline sets the sensor-bus
    // address and Modbus on it. There is one pair of globals, so a later call replaces what was
    // stored; an address that is not a number is stored as 0.
    device.ReadLinkAddress(address, protocol);
    Ctx().gl_SensorBusAddress = std::atoi(address.c_str());
    Ctx().gc_SensorBusProtocol = protocol;
}

bool frm_SensorBus::SwitchGauge(std::int16_t index, cls_VIDevice& device) {
    // The identifier joins the address and the type code: an entry of type "YSL" gives "246.YSL".
    const std::string deviceId = "246." + device.DeviceType();
    const std::int32_t baud = ChannelGet("Modbus", "Baudrate").ToLong();
    gs_ProgressBarShow(kProgressSeconds, AppText("APPID_MSG_CONNECTINGTODEVICE"));
    const std::int32_t rc =
        device.fl_ConnectToSensorBus(device.LogicalDeviceName(), deviceId, baud, &m_cancel);
    const std::int32_t status = Ctx().gl_ProtocolModeStatus;
    // Both results must be 0: the call's own return code and the status left in the context. For
    // the error thrown below the status takes precedence, so status 5 with rc 2 throws 5.
    const bool switched = rc == 0 && status == 0;
    if (switched)
        SetMarks(device);
    else
        ClearMarks(device);
    // Tested before the failure, so a switch that failed because the user cancelled throws no
    // error.
    if (m_cancel) {
        // The user's own choice, told in the information window; a gauge that was switched
        // all the same is switched back.
        if (switched) Disconnect(index, device);
        gs_AddInfoMessage(AppText("APPID_FRMSENSORBUS_CONNFAIL_ERRMSG"));
        return false;
    }
    if (!switched) throw GdxError(status != 0 ? status : rc, "");
    return true;
}

bool frm_SensorBus::IdentifyGauge(std::int16_t index, const cls_VIDevice& device) {
    // The gauge at the sensor-bus address, by address whatever the last search was.
    const std::string searchTag = std::exchange(Ctx().gc_SearchTag, std::string());
    m_Identity = o_User().ft_IdentifyDeviceForConnect("Modbus", kSensorBusAddress16, 0, "");
    Ctx().gc_SearchTag = searchTag;
    if (const std::int32_t error = Ctx().gl_LastError) {
        // The gauge has been switched by now, so both ways out of this step, error and cancel,
        // disconnect it before leaving.
        Disconnect(index, device);
        throw GdxError(error, "");
    }
    if (m_cancel) {
        Disconnect(index, device);
        return false;
    }
    gs_ProgressBarHide();
    return true;
}

// Four outcomes. The gauge's unit belongs to the chosen entry: go on. It belongs to another entry:
// ask, then move the connection there. No entry has it and the chosen one has no unit identifier
// yet: accept it if type and version agree. No entry has it though the chosen one has an
// identifier: refuse.
bool frm_SensorBus::MatchEntry(std::int16_t& index, std::shared_ptr<cls_VIDevice>& device) {
    cls_User& user = o_User();
    const std::string expected = EntryText(*device);
    std::shared_ptr<cls_VIDevice> match;
    std::int16_t matchIndex = 0;
    for (std::int16_t i = 1; i <= user.DeviceCount() && !match; ++i) {
        const auto d = user.fo_GetDeviceFromList(i);
        if (!d || !IsSensorBusFamily(*d) || d->DeviceUnitID() <= 0) continue;
        // For HART entries just the low 16 bits are compared: 0x12345 & 0xFFFF gives 0x2345, which
        // matches a gauge reporting 0x2345. Entries with an identifier of 0 or less were skipped
        // above, as they hold nothing to compare.
        const std::int32_t unit = LCase(d->Protocol()) == "hart"
                                      ? (d->DeviceUnitID() & kHartUnitMask)
                                      : d->DeviceUnitID();
        if (unit == m_Identity.UnitID) match = d, matchIndex = i;
    }
    const auto notFound = [&](const char* first, const char* second) {
        const std::string found = "Untitled [" + gfc_GetDeviceTypeName(m_Identity.DeviceType) +
                                  " " + m_Identity.Version + "]";
        gfl_CommBox(this,
                    AppText(first) + " " + found + "\n" + AppText(second) + " " + expected +
                        "\n\n" + AppText("APPID_FRMSENSORBUS_MSGNOTFOUNDOFFLINE3"),
                    AppText("APPID_FRMSENSORBUS_HDRDIFFERENTDEVICE"), kStyleInfoOkCancel);
        Disconnect(index, *device);
        return false;
    };
    if (match && match != device) {
        const std::string found = EntryText(*match);
        const std::int32_t answer = gfl_CommBox(
            this,
            AppText("APPID_FRMSENSORBUS_MSGDIFFERENTDEVICE1") + " " + found + "\n" +
                AppText("APPID_FRMSENSORBUS_MSGDIFFERENTDEVICE2") + " " + expected + "\n\n" +
                AppText("APPID_FRMSENSORBUS_MSGDIFFERENTDEVICE3"),
            AppText("APPID_FRMSENSORBUS_HDRDIFFERENTDEVICE"), kStyleInfoOkCancelDefault2);
        if (answer != 1) {
            Disconnect(index, *device);
            return false;
        }
        // The gauge already speaks Modbus: the connection moves to the entry it belongs to.
        ClearMarks(*device);
        device = match;
        index = matchIndex;
        RememberEntryLink(*device);
        SetMarks(*device);
    } else if (!match && device->DeviceUnitID() <= 0) {
        // Type codes are kept in capitals by the entry; the gauge may give them in either case.
        const bool same = gfl_VersionComp(device->DeviceVersion(), m_Identity.Version) == 0 &&
                          LCase(device->DeviceType()) == LCase(m_Identity.DeviceType);
        if (!same)
            return notFound("APPID_FRMSENSORBUS_MSGNOTFOUNDOFFLINE1",
                            "APPID_FRMSENSORBUS_MSGNOTFOUNDOFFLINE2");
    } else if (!match) {
        return notFound("APPID_FRMSENSORBUS_MSGNOTFOUNDONLINE1",
                        "APPID_FRMSENSORBUS_MSGNOTFOUNDONLINE2");
    }
    return true;
}

bool frm_SensorBus::TakeGaugeVersion(std::int16_t index, cls_VIDevice& device) {
    // A gauge of another version takes its own description.
    if (gfl_VersionComp(device.DeviceVersion(), m_Identity.Version) == 0) return true;
    const std::string oldVersion = device.DeviceVersion();
    // The old description is unloaded before the version changes, and s_Configure runs before the
    // file is loaded, so that loading works on the new version. The way back below repeats the
    // last steps with the old version.
    device.s_UnloadDescription();
    device.SetDeviceVersion(m_Identity.Version);
    device.s_Configure();
    std::int32_t loaded = device.fl_LoadIniFile();
    // The user is asked when the first load fails. Answer 1 leads to a second load, whose failure
    // throws; any other answer falls through to the message and the return to the old version.
    if (loaded != 0 && gfl_AskToCreateIniFile(device) == 1) {
        loaded = device.fl_LoadIniFile();
        if (loaded != 0) throw GdxError(loaded, "");
    }
    if (loaded == 0) return true;
    gfl_CommBox(this, AppText("APPID_GLBLS_LOADINIFAILED_ERRMSG"),
                m_Identity.Version + " - " + AppText("APPID_GLBLS_LOADINIFAILED_ERRHEAD"),
                kStyleCritical);
    device.SetDeviceVersion(oldVersion);
    device.s_Configure();
    device.fl_LoadIniFile();
    Disconnect(index, device);
    return false;
}

void frm_SensorBus::GoOnline(std::int16_t index, cls_VIDevice& device) {
    m_DevTag = device.LogicalDeviceName();
    gs_SetAsActiveDevice(index, m_DevTag);
    gs_RefreshDeviceTree(5, device.LogicalDeviceName(), device.DeviceType(), device.DeviceState(),
                         index);
    setWindowTitle(AppQ("APPID_COMMON_CONNECTSENSORBUS") + " - " +
                   Q(device.LogicalDeviceName() + " [ " + device.DeviceTypeName() + " " +
                     m_Identity.Version + " ]"));
    // Address and protocol are set before s_Configure, and the entry goes on line after it, so
    // configuration already sees the sensor-bus link.
    device.SetDeviceAddress(kSensorBusAddress16);
    device.SetProtocol("Modbus");
    device.s_Configure();
    device.fl_SetDeviceOnline(true);
    device.s_InitialiseCapabilities();
    // A failure here is reported but does not undo the connection: the entry is on line and the
    // remaining steps still run.
    if (const std::int32_t r = gfl_CheckDeviceLockAndOptions()) {
        std::string description = "gfl_CheckDeviceLockAndOptions failed";
        gs_ReportError(r, description, kForm, kProcedure, true);
    }
    gs_UpdateMainCaption();
    gs_CustomizeDeviceStateOptions();
    // The tree is refreshed a second time because DeviceState() is read anew, now that the entry
    // has been set on line.
    gs_RefreshDeviceTree(3, device.LogicalDeviceName(), device.DeviceType(), device.DeviceState(),
                         index);
    if (Ctx().Shell.PresentingLiveValues) Ctx().Shell.PresentingLiveValues();
    gs_AddInfoMessage(AppText("APPID_FRMSENSORBUS_CONNECTSENSORBUSOK_MSG"));
    gs_TellDeviceConnected(device);
    gfl_CommBox(this, AppText("APPID_FRMSENSORBUS_CONNECTSENSORBUSOK_MSG"),
                AppText("APPID_COMMON_CONNECTSENSORBUS"), kStyleInfo);
}

}  // namespace gdx
