/*
 * Puts the active device into simulation and keeps the dialog in step with the device's
 * SimulationMode flag. The constructor lays out the controls, and Form_Load must run before Start
 * or Stop does anything, because it fetches o_ActiveDevice. Start, update and stop go through
 * fl_EnableSimulation, where zero means success, and the flag and the main window's marks change
 * after that success. Leaving goes through closeEvent, Form_Unload and Release, or starts in
 * DeviceFormsClosed when the device's own signals ask for it. Release does its work once,
 * whichever path reaches it first.
 */
#include "gdx/pages/guided/simmode.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QStyle>

#include <tuple>

#include "controls/widgetpack/common.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/user.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/guided/formparts.h"
#include "gdx/pages/guided/infocontrols.h"
#include "gdx/pages/rows.h"

namespace gdx::pages {

using namespace guided;

namespace {
constexpr const char* kForm = "Frm_SimulationMode";
// Serves three purposes: the window title, the heading of the message boxes, and the status word
// shown while a simulation runs.
constexpr const char* kTitleKey = "APPID_COMMON_SIMULATIONMODE";
constexpr std::int32_t kCritical = 16;
constexpr std::int32_t kQuestion = 32;
}  // namespace

Frm_SimulationMode::Frm_SimulationMode(QWidget* parent) : QWidget(parent) {
    setObjectName(kForm);
    binding::Set(this, "Tag", kTitleKey);
    // Closing also deletes the form, so an opener must not go on using a plain pointer to it after
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* warning = new lbl_ctlWarning(this);
    warning->setObjectName("lbl_WarningMsg");
    binding::Set(warning, "Tag", "APPID_FRMSIMULATIONMODE_WARNINGMSG");
    warning->setGeometry(8, 8, 6000 / kTwipsPerPixel, 1215 / kTwipsPerPixel);
    constexpr const char* kFamilies = "KLT,VRN";
    // The two frame names are constants because rows further down name their frame through .in;
    // the text there has to equal the frame row's own .name.
    constexpr const char* v = "fm_SimulationValues";
    constexpr const char* shown = "fm_ViewValues";
    QGroupBox *values = nullptr, *view = nullptr;
    QLabel* open = nullptr;
    QPushButton *display = nullptr, *help = nullptr, *close = nullptr;
    // BuildRows creates the controls in table order and fills the pointers given as .into. The
    // local pointers are null until it returns, so the placing and connecting must come after it.
    BuildRows(this, nullptr,
              {{.name = v,
                .kind = Ctl::Frame,
                .key = "APPID_FRMSIMULATIONMODE_FMSIMVALS",
                .flags = kRowOwnLayout,
                .into = values},
               {.name = "ctx_lblDistance",
                .kind = Ctl::Label,
                .tag = "Sip-TankHeight_R",
                .families = kFamilies,
                .key = "APPID_FRMSIMULATIONMODE_LBLDISTANCE",
                .in = v,
                .into = ctx_lblDistance},
               {.name = "ctx_txtDistSimulated",
                .kind = Ctl::Number,
                .tag = "Sip-TankHeight_R",
                .families = kFamilies,
                .in = v,
                .unitType = w::Length,
                .unitCaption = "mm",
                .into = ctx_txtDistSimulated},
               {.name = "ctx_chkEnableMeasAlarm",
                .kind = Ctl::Check,
                .families = kFamilies,
                .key = "APPID_FRMSIMULATIONMODE_CHKENMEASALARM",
                .in = v,
                .into = ctx_chkEnableMeasAlarm},
               {.name = "ctx_chkEnableDevFailAlarm",
                .kind = Ctl::Check,
                .families = kFamilies,
                .key = "APPID_FRMSIMULATIONMODE_CHKENDEVFAILALARM",
                .in = v,
                .into = ctx_chkEnableDevFailAlarm},
               {.name = "cmd_Start",
                .kind = Ctl::Button,
                .key = "APPID_CMDSTART",
                .in = v,
                .into = cmd_Start},
               {.name = "cmd_Stop",
                .kind = Ctl::Button,
                .key = "APPID_CMDSTOP",
                .in = v,
                .into = cmd_Stop},
               {.name = "lbl_Status",
                .kind = Ctl::Caption,
                .key = "APPID_FRMSIMULATIONMODE_LBLSTATUS",
                .into = lbl_Status},
               {.name = shown,
                .kind = Ctl::Frame,
                .key = "APPID_FRMSIMULATIONMODE_FMVIEWVAL",
                .flags = kRowOwnLayout,
                .into = view},
               {.name = "lbl_OpenDeviceDisp",
                .kind = Ctl::Caption,
                .key = "APPID_FRMSIMULATIONMODE_LBLDEVDISP",
                .in = shown,
                .into = open},
               {.name = "cmd_DevDisp", .kind = Ctl::Button, .in = shown, .into = display},
               {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = help},
               {.name = "cmd_Close", .kind = Ctl::Button, .key = "APPID_CMDCLOSE", .into = close}});
    // The two frames are built with kRowOwnLayout, so the controls inside them are placed by hand
    // here. Sizes are written in twips and divided down: 6000 twips at 15 to a pixel give 400
    // pixels.
    values->setGeometry(8, 100, 6000 / kTwipsPerPixel, 2400 / kTwipsPerPixel);
    binding::Set(ctx_lblDistance, "IconEnable", false);
    MoveTwips(ctx_lblDistance, 120, 360);
    binding::Set(ctx_txtDistSimulated, "IconEnable", false);
    MoveTwips(ctx_txtDistSimulated, 2400, 360);
    for (const auto& [c, key, top] :
         {std::tuple{ctx_chkEnableMeasAlarm, "APPID_FRMSIMULATIONMODE_CHKENMEASALARM", 960},
          std::tuple{ctx_chkEnableDevFailAlarm, "APPID_FRMSIMULATIONMODE_CHKENDEVFAILALARM",
                     1440}}) {
        c->setCheckBoxCaption(AppQ(key));
        // The move must come before the resize, which reads x(). With x at 8 and the frame 400
        // wide, the check box becomes 400 - 16 = 384 pixels wide.
        MoveTwips(c, 120, top);
        // The captions run wider than the designed boxes: each takes the frame's width.
        c->resize(values->width() - 2 * c->x(), c->height());
    }
    MoveTwips(cmd_Start, 3600, 1920);
    MoveTwips(cmd_Stop, 4800, 1920);
    // The status and the display's caption take the whole line: their words change.
    lbl_Status->setGeometry(8, 270, values->width(), lbl_Status->sizeHint().height());
    view->setGeometry(8, 300, 6000 / kTwipsPerPixel, 900 / kTwipsPerPixel);
    open->setGeometry(8, 24, 320, open->sizeHint().height());
    display->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    display->setGeometry(340, 16, 36, 36);
    help->move(8, 370);
    close->move(120, 370);
    resize(6300 / kTwipsPerPixel, 6200 / kTwipsPerPixel);
    connect(cmd_Start, &QPushButton::clicked, this, [this] { cmd_Start_Click(); });
    connect(cmd_Stop, &QPushButton::clicked, this, [this] { cmd_Stop_Click(); });
    connect(display, &QPushButton::clicked, this, [this] { cmd_DevDisp_Click(); });
    connect(help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
}

// Covers a form destroyed without having been closed. After a normal close m_released is already
// set and the call does nothing.
Frm_SimulationMode::~Frm_SimulationMode() {
    Release();
}

// Connects to the active device, loads the controls and brings the dialog to its "live values"
// state. An exception on the way ends in a message box, and the steps after it are left undone.
void Frm_SimulationMode::Form_Load() {
    Hourglass hourglass;
    try {
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (!o_ActiveDevice) throw GdxError(91, "Object variable or With block variable not set");
        cls_VIDevice* d = o_ActiveDevice.get();
        // The connections are kept so that Release can cut them while the form object still
        // exists.
        m_deviceEvents = {
            connect(d, &cls_VIDevice::CloseConfigForms, this, [this] { DeviceFormsClosed(); }),
            connect(d, &cls_VIDevice::CloseDeviceForms, this, [this] { DeviceFormsClosed(); }),
            connect(d, &cls_VIDevice::DeviceLock, this,
                    [this](bool state) {
                        // Only Start follows the lock. Stop is left as it is, so a running
                        // simulation can still be ended on a locked device.
                        cmd_Start->setEnabled(!state);
                        // The entries follow the protection too, or an unlocked device could
                        // only simulate the distance shown at the load.
                        try {
                            binding::gs_SetSmartControlsReadOnly(this, state);
                        } catch (const std::exception& e) {
                            gs_ReportException(e, kForm, "o_ActiveDevEvents_DeviceLock", false);
                        }
                    }),
        };
        // The returned handler number is kept for Release, where -1 means that none was
        // registered.
        if (auto& settings = Ctx().o_AppSettings)
            m_unitsHandler = settings->OnOutputUnitsChange([this] {
                try {
                    binding::gs_UpdateUnitLabels(this);
                } catch (const std::exception& e) {
                    gs_ReportException(e, kForm, "o_AppSettingsEvents_OutputUnitsChange", false);
                }
            });
        binding::gs_LoadSmartControls(this);
        for (QObject* c : {static_cast<QObject*>(ctx_chkEnableMeasAlarm),
                           static_cast<QObject*>(ctx_chkEnableDevFailAlarm)})
            binding::Set(c, "DeviceTagNotFound", false);
        ctx_lblDistance->setLabelCaption(AppQ("APPID_FRMSIMULATIONMODE_LBLDISTANCE"));
        binding::Set(ctx_txtDistSimulated, "MsgDefault", "");
        // A distance outside the register's limits is refused before anything is sent.
        binding::Set(ctx_txtDistSimulated, "InvalidEntryEnable", true);
        gs_LoadLanguageStrings(this);
        setWindowTitle(Q(gfc_GetFormCaption(kTitleKey)));
        CountDeviceForm(m_counted, true);
        // The dialog begins from "not simulating" without asking the device; from here on this
        // flag decides whether Start means start or update and whether closing has to stop
        // something.
        d->SimulationMode = false;
        m_StatusValues.assign(1, std::string());
        SetStatus("APPID_FRMSIMMODE_LIVEVAL");
        cmd_Start->setEnabled(!d->DeviceReadOnly);
        cmd_Stop->setEnabled(false);
        // The entries begin at zero instead of a value read from the device. ClearModified
        // follows, so that these assignments do not count as edits by the user.
        binding::Set(ctx_txtDistSimulated, "DeviceValue", 0);
        binding::Set(ctx_chkEnableMeasAlarm, "DeviceValue", 0);
        binding::Set(ctx_chkEnableDevFailAlarm, "DeviceValue", 0);
        ClearModified();
        fl_LoadWindowState(this);
    } catch (const std::exception& e) {
        // A GdxError carries its own number for the message; any other exception is shown with
        // kErrUnknown.
        const auto* g = dynamic_cast<const GdxError*>(&e);
        gfl_ShellMsgBox(
            gfc_ErrorBoxText(AppText("APPID_FRMSIMMODE_LOAD_FAILED"), g ? g->Number() : kErrUnknown,
                             e.what(), CurrentErrorContext()),
            kCritical, AppText(kTitleKey));
    }
}

// Looks up the word for the key and sets it into the status sentence as its first substitute. The
// key itself is kept too, so that StatusKey tells the state without depending on the language.
void Frm_SimulationMode::SetStatus(const char* key) {
    m_statusKey = key;
    // Release empties the list, so the one place needed is made again before it is written.
    if (m_StatusValues.empty()) m_StatusValues.resize(1);
    m_StatusValues[0] = AppText(key);
    lbl_Status->setText(Q(cls_Language::fc_SubstituteValuesInString(
        AppText("APPID_FRMSIMULATIONMODE_LBLSTATUS"), m_StatusValues)));
}

void Frm_SimulationMode::Critical(const char* key) {
    gfl_ShellMsgBox(AppText(key), kCritical, AppText(kTitleKey));
}

// The callback is set by the opener and may be empty; without it the simulation runs with no
// marks.
void Frm_SimulationMode::Marks(bool simulating) {
    if (MarkMainWindow) MarkMainWindow(simulating);
}

// The device no longer simulates: its flag first, for the marks read it.
void Frm_SimulationMode::Stopped() {
    if (o_ActiveDevice) o_ActiveDevice->SimulationMode = false;
    Marks(false);
}

// Run after a load, a successful start or update, and a stop, so that the entries count as stored
// and not as pending edits.
void Frm_SimulationMode::ClearModified() {
    for (QObject* c : {static_cast<QObject*>(ctx_txtDistSimulated),
                       static_cast<QObject*>(ctx_chkEnableMeasAlarm),
                       static_cast<QObject*>(ctx_chkEnableDevFailAlarm)})
        binding::Set(c, "DataModified", false);
}

// Sends the current entries for both the first start and an update. Returns 0 on success;
// exceptions become an error number here, so the caller has one test for every kind of failure.
std::int32_t Frm_SimulationMode::fl_StartSimulation() {
    Hourglass hourglass;
    try {
        // The mode is a set of bits: 1 turns the simulation on, 2 adds the measurement alarm and 4
        // the device-failure alarm. Measurement alarm alone gives 1 | 2 = 3, both alarms give 7.
        std::int32_t mode = 1;
        if (ctx_chkEnableMeasAlarm->CheckBoxValue()) mode |= 2;
        if (ctx_chkEnableDevFailAlarm->CheckBoxValue()) mode |= 4;
        // The box's output value is already in the register's own unit.
        return o_ActiveDevice->fl_EnableSimulation(mode,
                                                   ctx_txtDistSimulated->OutputValue().toDouble());
    } catch (const GdxError& e) {
        return e.Number();
    } catch (const std::exception&) {
        return kErrUnknown;
    }
}

std::int32_t Frm_SimulationMode::fl_StopSimulation() {
    Hourglass hourglass;
    try {
        // Mode 0 has the "on" bit clear, which ends the simulation; the distance is then sent as
        // 0.
        return o_ActiveDevice->fl_EnableSimulation(0, 0.0);
    } catch (const GdxError& e) {
        return e.Number();
    } catch (const std::exception&) {
        return kErrUnknown;
    }
}

// One button both starts and updates. The entry is checked first, then SimulationMode picks the
// wording and whether to ask; the device is written next, and only its success changes the
// buttons, the flag and the marks.
void Frm_SimulationMode::cmd_Start_Click() {
    if (!o_ActiveDevice) return;
    try {
        if (ctx_txtDistSimulated->InvalidEntry()) {
            const auto number = [](double v) { return w::GeneralNumberText(v).toStdString(); };
            // Puts the refusal together from the box's own texts and limits, in the order message,
            // minimum, "to" word, maximum, caption.
            const std::string text = ctx_txtDistSimulated->MsgInvalidEntry().toStdString() + " " +
                                     number(ctx_txtDistSimulated->MinParamValue()) + " " +
                                     ctx_txtDistSimulated->MsgInvalidEntryTo().toStdString() + " " +
                                     number(ctx_txtDistSimulated->MaxParamValue()) + " " +
                                     AppText(ctx_txtDistSimulated->fc_GetCaptionID().toStdString());
            gfl_ShellMsgBox(text, kStyleExclamation, ctx_lblDistance->LabelCaption().toStdString());
            ctx_txtDistSimulated->setFocus();
            return;
        }
        // Taken before the command because the flag is set to true further down, while the later
        // steps still need to know which case this was.
        const bool update = o_ActiveDevice->SimulationMode;
        if (update) {
            SetStatus("APPID_FRMSIMMODE_UPDATINGINGSIM");
        } else {
            // Only the first start asks for confirmation. Any answer but Yes leaves before the
            // status or the device has been touched.
            if (gfl_ShellMsgBox(AppText("APPID_FRMSIMMODE_STARTSIM_CONFIRM"),
                                kStyleYesNoCancel | kQuestion, AppText(kTitleKey)) != kAnswerYes)
                return;
            SetStatus("APPID_FRMSIMMODE_STARTINGSIM");
        }
        if (fl_StartSimulation() != 0) {
            Critical(update ? "APPID_FRMSIMMODE_UPDATESIM_FAILED"
                            : "APPID_FRMSIMMODE_STARTSIM_FAILED");
            // A failed update leaves the earlier simulation running, so the status goes back to
            // the simulating word; a failed start goes back to live values.
            SetStatus(update ? kTitleKey : "APPID_FRMSIMMODE_LIVEVAL");
            return;
        }
        SetStatus(kTitleKey);
        if (!update) {
            cmd_Start->setText(AppQ("APPID_COMMON_UPDATE"));
            cmd_Stop->setEnabled(true);
        }
        ClearModified();
        // The values just sent become the device values of the boxes, so the dialog shows what the
        // device was told.
        binding::Set(ctx_txtDistSimulated, "DeviceValue", ctx_txtDistSimulated->OutputValue());
        for (w::ctx_GDXCheckBox* c : {ctx_chkEnableMeasAlarm, ctx_chkEnableDevFailAlarm})
            binding::Set(c, "DeviceValue", binding::Get(c, "OutputValue").toInt());
        // The flag comes before the marks, since the marks read it. An update skips the marks,
        // which are already on.
        o_ActiveDevice->SimulationMode = true;
        if (!update) Marks(true);
    } catch (const std::exception&) {
        const bool simulating = o_ActiveDevice->SimulationMode;
        Critical(simulating ? "APPID_FRMSIMMODE_UPDATESIM_FAILED"
                            : "APPID_FRMSIMMODE_STARTSIM_FAILED");
        if (!simulating) SetStatus("APPID_FRMSIMMODE_LIVEVAL");
    }
}

// Ends the simulation without a question. On failure the status returns to the simulating word,
// and the flag, the marks and both buttons stay as they were, so Stop can be pressed again.
void Frm_SimulationMode::cmd_Stop_Click() {
    if (!o_ActiveDevice) return;
    try {
        SetStatus("APPID_FRMSIMMODE_STOPPINGSIM");
        if (fl_StopSimulation() != 0) {
            Critical("APPID_FRMSIMMODE_STOPSIM_FAILED");
            SetStatus(kTitleKey);
            return;
        }
        SetStatus("APPID_FRMSIMMODE_LIVEVAL");
        cmd_Start->setText(AppQ("APPID_CMDSTART"));
        cmd_Stop->setEnabled(false);
        ClearModified();
        Stopped();
    } catch (const std::exception&) {
        Critical("APPID_FRMSIMMODE_STOPSIM_FAILED");
        SetStatus(kTitleKey);
    }
}

// Answers both close signals of the device. A running simulation is stopped without asking, and a
// failed stop is reported but does not keep the dialog open.
void Frm_SimulationMode::DeviceFormsClosed() {
    if (o_ActiveDevice && o_ActiveDevice->SimulationMode) {
        if (fl_StopSimulation() != 0)
            Critical("APPID_FRMSIMMODE_CLOSEFORM_STOPSIM_FAILED");
        else
            Stopped();
    }
    if (o_ActiveDevice) o_ActiveDevice->SimulationMode = false;
    // Makes Form_Unload, reached through close(), skip its question and its own stop.
    m_closingForDevice = true;
    close();
}

// Asks, stops the simulation and releases the form. False means the user chose to stay; an
// exception is reported and the form still closes, so an error cannot trap the user in the dialog.
bool Frm_SimulationMode::Form_Unload() {
    try {
        if (o_ActiveDevice && o_ActiveDevice->SimulationMode && !m_closingForDevice) {
            if (gfl_ShellMsgBox(AppText("APPID_FRMSIMMODE_STOPSIMUNLOAD_CONFIRM"),
                                kStyleYesNoCancel, AppText(kTitleKey)) != kAnswerYes)
                return false;
            if (fl_StopSimulation() != 0) {
                // The stop failed, so the device may still be simulating: the user decides whether
                // to close all the same, and any answer but Yes keeps the dialog open for another
                // try.
                if (gfl_ShellMsgBox(AppText("APPID_FRMSIMMODE_STOPUNLOAD_FAILED"),
                                    kStyleYesNoCancel | kQuestion,
                                    AppText(kTitleKey)) != kAnswerYes)
                    return false;
            } else {
                Stopped();
            }
        }
        Release();
    } catch (const std::exception&) {
        Critical("APPID_FRMSIMMODE_UNLOAD_FAILED");
        Release();
    }
    return true;
}

// Undoes what Form_Load set up. The guard is set first, so the destructor's call after a close
// does nothing.
void Frm_SimulationMode::Release() {
    if (m_released) return;
    m_released = true;
    if (o_ActiveDevice) o_ActiveDevice->SimulationMode = false;
    for (const auto& c : m_deviceEvents) disconnect(c);
    auto& settings = Ctx().o_AppSettings;
    if (settings && m_unitsHandler >= 0) settings->RemoveOutputUnitsChange(m_unitsHandler);
    CountDeviceForm(m_counted, false);
    fl_SaveWindowState(this);
    m_StatusValues.clear();
    // Dropped last, because the steps above still use the device through this pointer.
    o_ActiveDevice.reset();
}

void Frm_SimulationMode::closeEvent(QCloseEvent* e) {
    // An already released form closes without a question. Otherwise a false from Form_Unload turns
    // the close down and the dialog stays.
    if (!m_released && !Form_Unload()) return e->ignore();
    e->accept();
}

void Frm_SimulationMode::cmd_DevDisp_Click() {
    try {
        // The opener supplies this callback; while it is empty the button does nothing.
        if (ShowDeviceDisplay) ShowDeviceDisplay();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_DevDisp_Click", false);
    }
}

void Frm_SimulationMode::cmd_Help_Click() {
    try {
        gs_GetHelp("ScreenID_" + std::string(kForm));
    } catch (const std::exception&) {
        std::string description = AppText("APPID_HELP_LOAD_ERRMSG");
        gs_ReportError(kErrUnknown, description, kForm, "cmd_Help_Click", false);
    }
}

}  // namespace gdx::pages
