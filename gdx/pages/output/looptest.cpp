/*
 * Reads an output current live, then lets the user fix it at a chosen value and release it again.
 * Instance builds the form and runs Form_Load, which connects it to the device; s_Init then binds
 * the box to the channel and creates the group whose data arrive in Callback. The first good value
 * ends the live reading and turns the box into an entry. b_FixedCurrentActive decides between
 * start and update, the question on closing and the stop in Form_Unload, which also undoes what
 * Form_Load and s_Init registered.
 */
#include "gdx/pages/output/looptest.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/rows.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using binding::Get;
using binding::Reg;
using binding::Set;

namespace {

const char* const kName = "frm_LoopTest";
constexpr int kUnitCurrent = 7;
constexpr int kUnitMA = 37;

// A QPointer becomes null by itself when the form is deleted, which happens on closing because of
// WA_DeleteOnClose. Instance can then make a new form without the pointer being cleared by hand.
QPointer<frm_LoopTest>& TheForm() {
    static QPointer<frm_LoopTest> form;
    return form;
}

}  // namespace

frm_LoopTest* frm_LoopTest::Instance() {
    if (!TheForm()) {
        TheForm() = new frm_LoopTest;
        TheForm()->Form_Load();
    }
    return TheForm();
}

frm_LoopTest* frm_LoopTest::Open() {
    return TheForm();
}

frm_LoopTest::frm_LoopTest() {
    setObjectName(kName);
    Set(this, "Tag", "APPID_FRMLOOPTEST");
    setAttribute(Qt::WA_DeleteOnClose);
    const char* fixed = "fm_FixedCurrent";
    BuildRows(this, nullptr,
              {{.name = fixed,
                .kind = Ctl::Frame,
                .key = "APPID_FRMLOOPTEST_FMFIXEDCURRENT",
                .flags = kRowUnplaced,
                .into = fm_FixedCurrent},
               {.name = "ctx_lblAOutCurrent",
                .kind = Ctl::Label,
                .in = fixed,
                .flags = kRowInput,
                .into = ctx_lblAOutCurrent},
               {.name = "ctx_txtAOutCurrent",
                .kind = Ctl::Number,
                .in = fixed,
                .unit = kUnitMA,
                .unitType = kUnitCurrent,
                .flags = kRowInput | kRowBeside,
                .into = ctx_txtAOutCurrent},
               {.name = "cmd_Start",
                .kind = Ctl::Button,
                .key = "APPID_CMDSTART",
                .in = fixed,
                .flags = kRowBeside,
                .into = cmd_Start},
               {.name = "cmd_Stop",
                .kind = Ctl::Button,
                .key = "APPID_CMDSTOP",
                .in = fixed,
                .flags = kRowBeside,
                .into = cmd_Stop}});
    Set(ctx_txtAOutCurrent, "WidthDifference", 1305);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fm_FixedCurrent);
    auto* warning = Caption(this, "lbl_ctlWarning1", "APPID_FRMLOOPTEST_WARNINGMSG");
    warning->setWordWrap(true);
    layout->addWidget(warning);
    lbl_Status = new QLabel(this);
    lbl_Status->setObjectName("lbl_Status");
    Set(lbl_Status, "Tag", "APPID_FRMSIMULATIONMODE_LBLSTATUS");
    layout->addWidget(lbl_Status);
    BuildButtonLine(
        this, layout,
        {{.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = cmd_Help},
         {.name = "cmd_Close", .kind = Ctl::Button, .key = "APPID_CMDCLOSE", .into = cmd_Close}});
    connect(cmd_Start, &QPushButton::clicked, this, [this] { cmd_Start_Click(); });
    connect(cmd_Stop, &QPushButton::clicked, this, [this] { cmd_Stop_Click(); });
    connect(cmd_Close, &QPushButton::clicked, this, [this] { cmd_Close_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [] {
        try {
            gs_GetHelp("ScreenID_frm_LoopTest");
        } catch (const std::exception& e) {
            gs_ReportException(e, kName, "cmd_Help_Click", false);
        }
    });
}

frm_LoopTest::~frm_LoopTest() {
    Form_Unload();
}

void frm_LoopTest::Form_Load() {
    Hourglass hourglass;
    try {
        // o_ActiveDevEvents is the form's own reference: the device lives at least until
        // Form_Unload lets go of it, even if o_ActiveDevice() is pointed elsewhere.
        o_ActiveDevice() = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        o_ActiveDevEvents = o_ActiveDevice();
        b_FixedCurrentActive = b_Initialised = false;
        if (cls_VIDevice* d = o_ActiveDevEvents.get()) {
            // The connections are kept so that Form_Unload can cut them. A lock switches off Start
            // only; Stop is left alone, so a held current can still be released.
            m_events = {
                ConnectCallback(d, this, &frm_LoopTest::Callback),
                connect(d, &cls_VIDevice::CloseConfigForms, this, [this] { close(); }),
                connect(d, &cls_VIDevice::CloseDeviceForms, this, [this] { close(); }),
                connect(d, &cls_VIDevice::DeviceLock, this,
                        [this](bool state) { cmd_Start->setEnabled(!state); }),
            };
            if (d->DeviceReadOnly) cmd_Start->setEnabled(false);
        }
        if (auto& settings = Ctx().o_AppSettings)
            m_unitsHandler = settings->OnOutputUnitsChange([this] {
                try {
                    binding::gs_UpdateUnitLabels(this);
                } catch (const std::exception& e) {
                    gs_ReportException(e, kName, "o_AppSettingsEvent_OutputUnitsChange", false);
                }
            });
        cmd_Stop->setEnabled(false);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "Form_Load", false);
    }
}

// Both the pattern and the state put into it are looked up by key, the pattern's key coming from
// the label's Tag.
void frm_LoopTest::ShowStatus(const char* key) {
    lbl_Status->setText(Q(cls_Language::fc_SubstituteValuesInString(
        AppText(S(Get(lbl_Status, "Tag").toString())), {AppText(key)})));
}

void frm_LoopTest::s_Init(std::int32_t l_AOutChannel) {
    if (b_Initialised) return;
    try {
        // Set before the work, so an attempt that fails is not repeated: later calls return at
        // once, whatever channel they bring.
        b_Initialised = true;
        l_Channel = l_AOutChannel;
        // The exception is caught at the end of this method, so a wrong channel is reported and no
        // device tags, counters or group are set up. l_Channel keeps the refused number.
        if (l_Channel != 0 && l_Channel != 1)
            throw GdxError(-1, "Only Analog Out channel 0 or 1 allowed!");
        const char* tag = l_Channel == 0 ? "AOutInfo-Current" : "AOutInfo-CurrentAout1";
        Set(ctx_txtAOutCurrent, "DeviceTag", tag);
        Set(ctx_lblAOutCurrent, "DeviceTag", tag);
        binding::gs_LoadSmartControls(this);
        const std::string caption = "APPID_FRMLOOPTEST_AOUT" + std::to_string(l_Channel);
        Set(this, "Tag", Q(caption));
        setWindowTitle(Q(gfc_GetFormCaption(caption)));
        ShowStatus("APPID_FRMLOOPTEST_LIVEVAL");
        // m_counted makes Form_Unload take back only what was added here.
        if (auto& settings = Ctx().o_AppSettings) {
            settings->FormCount(std::int16_t(settings->FormCount() + 1));
            settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() + 1));
            m_counted = true;
        }
        LoopTestGroup = {};
        LoopTestGroup.GroupName = kName + std::to_string(l_Channel);
        // Name and numbers follow the channel: channel 1 gives "frm_LoopTest1" and 2101 for all
        // three. Form_Unload needs the name and CancelID to destroy the group.
        LoopTestGroup.TransID = LoopTestGroup.CancelID = LoopTestGroup.GroupID = 2100 + l_Channel;
        LoopTestGroup =
            binding::gft_CreateSmartControlGroup({ctx_txtAOutCurrent}, {}, LoopTestGroup);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "s_Init", false);
    }
}

// Handles live values until a good one has arrived. It then switches the callbacks off, since a
// further value would overwrite what the user types, and prepares the box for entry.
void frm_LoopTest::Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                            const hv::Variant& items, const hv::Variant& qualities) {
    try {
        if (!binding::gs_ApplyCallback(LoopTestGroup, values, groupId, count, items, qualities))
            return;
        // A failed value leaves the group enabled, so a later callback can still bring the first
        // good one.
        if (Reg(ctx_txtAOutCurrent).Failed()) return;
        // The first good value turns the live reading into the entry of the current to set.
        o_ActiveDevEvents->s_EnableCallBack(LoopTestGroup.GroupName, false);
        Set(ctx_txtAOutCurrent, "RegisterType", 0);
        // As a holding entry it follows the device's write protection like the page's boxes.
        Set(ctx_txtAOutCurrent, "ReadOnly", o_ActiveDevEvents->DeviceReadOnly);
        // The box now checks what is typed against 3.6 and 22.5 mA; cmd_Start_Click reads the
        // outcome as InvalidEntry.
        Set(ctx_txtAOutCurrent, "InvalidEntryEnable", true);
        Set(ctx_txtAOutCurrent, "MinValue", 3.6);
        Set(ctx_txtAOutCurrent, "MaxValue", 22.5);
        ctx_txtAOutCurrent->setFocus();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "o_ActiveDevEvents_Callback", false);
    }
}

std::int32_t frm_LoopTest::fl_SetFixedCurrent(std::int32_t channel, double current) {
    try {
        // Milliamperes to microamperes: 12.5 becomes 12500. An empty result means that the number
        // does not fit; the error thrown for it is caught below and returned as number 6.
        const std::optional<std::int32_t> microamperes =
            hv::forms::CLng(hv::forms::RoundHalfEven(current * 1000));
        if (!microamperes) throw GdxError(6, "Overflow");
        return o_ActiveDevEvents->fl_EnterConstantCurrentMode(channel, *microamperes);
    } catch (const GdxError& e) {
        gs_ReportException(e, kName, "fl_SetFixedCurrent", true);
        return e.Number();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "fl_SetFixedCurrent", true);
        return kErrUnknown;
    }
}

std::int32_t frm_LoopTest::fl_ExitFixedCurrentMode(std::int32_t channel) {
    try {
        return o_ActiveDevEvents->fl_ExitConstantCurrentMode(channel);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "fl_ExitFixedCurrentMode", true);
        return kErrUnknown;
    }
}

void frm_LoopTest::Failed(std::int32_t number, const char* key, const char* procedure) {
    std::string description = AppText(key);
    gs_ReportError(number, description, kName, procedure, false);
}

void frm_LoopTest::cmd_Start_Click() {
    if (!o_ActiveDevEvents) return;
    w::ctx_GDXTextBox* box = ctx_txtAOutCurrent;
    // Refuses an invalid entry before anything is asked or sent. The message takes its limits and
    // unit from the box itself and writes the numbers in the user's locale.
    if (Get(box, "InvalidEntry").toBool()) {
        QString unitKey;
        QMetaObject::invokeMethod(box, "fc_GetCaptionID", Q_RETURN_ARG(QString, unitKey));
        const QLocale locale;
        const QString text = Get(box, "MsgInvalidEntry").toString() + " " +
                             locale.toString(Get(box, "MinParamValue").toDouble()) + " " +
                             Get(box, "MsgInvalidEntryTo").toString() + " " +
                             locale.toString(Get(box, "MaxParamValue").toDouble()) + " " +
                             AppQ(S(unitKey));
        gfl_ShellMsgBox(S(text), kStyleExclamation,
                        S(Get(ctx_lblAOutCurrent, "LabelCaption").toString()));
        box->setFocus();
        return;
    }
    // A change of a current that is already fixed goes ahead without a question; only a start from
    // the live state needs a yes.
    if (b_FixedCurrentActive) {
        ShowStatus("APPID_FRMLOOPTEST_UPDATING");
    } else {
        if (gfl_ShellMsgBox(AppText("APPID_FRMLOOPTEST_START_CONFIRM"), kStyleYesNoCancel | 32,
                            "") != kAnswerYes)
            return;
        ShowStatus("APPID_FRMLOOPTEST_STARTING");
    }
    Hourglass hourglass;
    const std::int32_t r = fl_SetFixedCurrent(l_Channel, Get(box, "OutputValue").toDouble());
    if (r != 0) {
        // A failure leaves b_FixedCurrentActive untouched, so it still tells which text to go back
        // to: fixed after a failed update, live after a failed start.
        ShowStatus(b_FixedCurrentActive ? "APPID_FRMLOOPTEST_FIXEDCURRENTMODE"
                                        : "APPID_FRMLOOPTEST_LIVEVAL");
        return Failed(r, "APPID_FRMLOOPTEST_SETTINGFIXEDCURRENT_FAILED", "cmd_Start_Click");
    }
    b_FixedCurrentActive = true;
    ShowStatus("APPID_FRMLOOPTEST_FIXEDCURRENTMODE");
    cmd_Start->setText(AppQ("APPID_COMMON_UPDATE"));
    cmd_Stop->setEnabled(true);
    // The value sent becomes the box's DeviceValue here, as Callback switched the live updates off
    // after the first good value.
    Set(box, "DataModified", false);
    Set(box, "DeviceValue", Get(box, "OutputValue"));
}

void frm_LoopTest::cmd_Stop_Click() {
    if (!o_ActiveDevEvents) return;
    Hourglass hourglass;
    ShowStatus("APPID_FRMLOOPTEST_STOPPING");
    const std::int32_t r = fl_ExitFixedCurrentMode(l_Channel);
    if (r != 0) {
        // The flag and the Stop button stay as they were, so the user can try again.
        ShowStatus("APPID_FRMLOOPTEST_FIXEDCURRENTMODE");
        return Failed(r, "APPID_FRMLOOPTEST_EXITFIXEDCURRENTMODE_FAILED", "cmd_Stop_Click");
    }
    b_FixedCurrentActive = false;
    ShowStatus("APPID_FRMLOOPTEST_LIVEVAL");
    // The Tag still holds the button's first key, which undoes the update caption set by
    // cmd_Start_Click.
    cmd_Start->setText(AppQ(S(Get(cmd_Start, "Tag").toString())));
    cmd_Stop->setEnabled(false);
    Set(ctx_txtAOutCurrent, "DataModified", false);
}

void frm_LoopTest::cmd_Close_Click() {
    // Asks only while a current is fixed. The stop itself is left to Form_Unload, which close
    // reaches through closeEvent; a close from the device's signals or the window frame comes
    // without this question.
    if (b_FixedCurrentActive &&
        gfl_ShellMsgBox(AppText("APPID_FRMLOOPTEST_CLOSE_CONFIRM"),
                        kStyleYesNoCancel | kStyleExclamation, "") != kAnswerYes)
        return;
    close();
}

// Unloads while the form is still whole. The deletion that follows calls Form_Unload again from
// the destructor, where m_unloaded ends it at once.
void frm_LoopTest::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
}

void frm_LoopTest::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    try {
        // Stopping comes first, as cmd_Stop_Click needs the device pointer that is released at the
        // end.
        if (b_FixedCurrentActive) cmd_Stop_Click();
        if (LoopTestGroup.Created && o_ActiveDevEvents) {
            LoopTestGroup.Created = false;
            o_ActiveDevEvents->s_DestroyGroup(LoopTestGroup.GroupName, LoopTestGroup.CancelID);
        }
        LoopTestGroup.Controls.clear();
        LoopTestGroup.MultiTags.clear();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "Form_Unload", false);
    }
    // Placed after the try block, so the connections, the handler and the counters are undone even
    // when stopping or destroying the group has thrown.
    for (const auto& c : m_events) disconnect(c);
    auto& settings = Ctx().o_AppSettings;
    if (settings && m_unitsHandler >= 0) settings->RemoveOutputUnitsChange(m_unitsHandler);
    if (settings && m_counted) {
        settings->FormCount(std::int16_t(settings->FormCount() - 1));
        settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() - 1));
        m_counted = false;
    }
    o_ActiveDevEvents.reset();
}

}  // namespace gdx::pages
