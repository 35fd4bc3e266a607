/*
 * Runs two modal calculators for a dielectric constant. dlg_DCCalc reads the upper layer's DC and
 * thickness from the active device through a register group, and works out a new DC from the
 * thickness the user enters. dlg_DCCalcVapor uses no device: it is a short wizard that takes a
 * gas, then its temperature and pressure, and calculates the DC from them. In both, the
 * constructor builds the controls, Form_Load sets the starting state, and each change recalculates
 * a pending value that becomes the result when the user confirms. The dialogs hide instead of
 * closing, so the result can still be read from them.
 */
#include "gdx/pages/tank/dccalc.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/dcformulas.h"
#include "gdx/pages/tank/tankwidgets.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using namespace tank;

namespace {

// "Function not supported in offline mode."
constexpr std::int32_t kErrOffline = -114;
// The first two are unit categories and go into a box's UnitType. The other three are unit codes
// for its device and default unit, so the two groups are not interchangeable.
constexpr int kUnitTemperature = 2;
constexpr int kUnitPressure = 4;
constexpr int kNoUnit = 46;
constexpr int kBar = 28;
constexpr int kCelsius = 15;

double Number(w::ctx_GDXTextBox* box, const char* property) {
    return binding::Get(box, property).toDouble();
}

bool Invalid(w::ctx_GDXTextBox* box) {
    return binding::Get(box, "InvalidEntry").toBool();
}

QString Decimals3(double v) {
    return QString::number(v, 'f', 3).replace('.', QLocale().decimalPoint());
}

}  // namespace

// ---- the new DC from the layer thickness ----

dlg_DCCalc::dlg_DCCalc(QWidget* parent) : QDialog(parent) {
    setObjectName("dlg_DCCalc");
    binding::Set(this, "Tag", "APPID_DLGDCCALC");
    setModal(true);
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    top->addLayout(form);
    // The member is taken by reference because the row's Into keeps its address and writes through
    // it during BuildRows. Giving both label and caption makes the label a plain caption; without
    // the caption BuildRows would bind a label to the register.
    const auto dc = [](const char* name, const char* label, const char* caption,
                       w::ctx_GDXTextBox*& member) {
        return PageRow{.name = name,
                       .kind = Ctl::Number,
                       .tag = "Sip-UpperProductDC",
                       .label = label,
                       .caption = caption,
                       .unit = kNoUnit,
                       .into = member};
    };
    // Both thickness rows carry the same register tag, but just ctx_txtUpperProdThickness joins
    // the device group in Form_Load. The other box holds the user's own figure.
    const auto thickness = [](const char* name, const char* label, const char* caption,
                              w::ctx_GDXTextBox*& member) {
        return PageRow{.name = name,
                       .kind = Ctl::Number,
                       .tag = "Standard-UpperProductThickness",
                       .label = label,
                       .caption = caption,
                       .unitType = kUnitLength,
                       .flags = kRowInput,
                       .into = member};
    };
    BuildRows(
        this, form,
        {dc("ctx_txtUpperProdDC", "lbl_DeviceDC", "APPID_DLGDCCALC_DEVICEDC", ctx_txtUpperProdDC),
         thickness("ctx_txtUpperProdThickness", "lbl_DeviceThickness",
                   "APPID_DLGDCCALC_DEVICETHICKNESS", ctx_txtUpperProdThickness),
         thickness("ctx_txtActualThickness", "lbl_ActualThickness",
                   "APPID_DLGDCCALC_ACTUALTHICKNESS", ctx_txtActualThickness),
         dc("ctx_txtNewDC", "lbl_NewDC", "APPID_DLGDCCALC_NEWDC", ctx_txtNewDC)});
    for (w::ctx_GDXTextBox* b : {ctx_txtUpperProdDC, ctx_txtNewDC})
        binding::Set(b, "UnitEnable", false);
    BuildButtonLine(
        this, top,
        {{.name = "cmd_OK", .kind = Ctl::Button, .key = "APPID_CMDOK", .into = cmd_OK},
         {.name = "cmd_Cancel", .kind = Ctl::Button, .key = "APPID_CMDCANCEL", .into = cmd_Cancel},
         {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = cmd_Help}});
    ConnectClicks(this, {{cmd_OK, &dlg_DCCalc::cmd_OK_Click},
                         {cmd_Cancel, &dlg_DCCalc::cmd_Cancel_Click},
                         {cmd_Help, &dlg_DCCalc::cmd_Help_Click}});
    // The recalculation hangs on the output value, while typing changes the text. The second
    // connection makes the box bring its output value up to date at each edit.
    connect(ctx_txtActualThickness, &w::ctx_GDXTextBox::OutputValueChange, this,
            [this] { ctx_txtActualThickness_OutputValueChange(); });
    connect(ctx_txtActualThickness, &w::ctx_GDXTextBox::textChange, this,
            [this] { ctx_txtActualThickness->s_ForceOutputValueUpdate(); });
    // These ids go to the device with the group in Form_Load, are compared in Callback and name
    // the group again in Unload, so all three have to agree.
    m_group.GroupName = "dlg_DCCalc";
    m_group.TransID = m_group.CancelID = m_group.GroupID = kGroupId;
}

dlg_DCCalc::~dlg_DCCalc() {
    Unload();
}

// A failure is reported here and does not leave the function, so the dialog can stand without a
// device. OK is disabled first for that reason, and it stays so until a calculation gives a
// positive value.
void dlg_DCCalc::Form_Load() {
    Hourglass hourglass;
    try {
        sn_CalcDC = sn_ResultDC = 0;
        cmd_OK->setEnabled(false);
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        // The handler captures this dialog, so Unload must remove it before the dialog goes away.
        // It is registered ahead of the device checks and is therefore in place even when loading
        // stops at one of them. m_unitsHandler holds a single id, so a second load needs an Unload
        // before it.
        if (auto& s = Ctx().o_AppSettings)
            m_unitsHandler = s->OnOutputUnitsChange([this] {
                try {
                    binding::gs_UpdateUnitLabels(this);
                } catch (const std::exception& e) {
                    gs_ReportException(e, "dlg_DCCalc", "o_AppSettingsEvent_OutputUnitsChange",
                                       false);
                }
            });
        if (!o_ActiveDevice) throw GdxError(kErrUnknown, "No active device.");
        cls_VIDevice* d = o_ActiveDevice.get();
        // Connected before the group is created, so no delivery for the group can come ahead of
        // the connection.
        m_events.push_back(ConnectCallback(d, this, &dlg_DCCalc::Callback));
        if (!d->DeviceState()) throw GdxError(kErrOffline, "");
        // The property settings below come after this call so that they have the last word over
        // whatever it loads.
        binding::gs_LoadSmartControls(this);
        binding::Set(ctx_txtActualThickness, "RegisterType", 0);
        // The user's entry: limits of the measured register do not bound it.
        binding::Set(ctx_txtActualThickness, "ReadOnly", false);
        binding::Set(ctx_txtActualThickness, "InvalidEntryEnable", false);
        binding::Set(ctx_txtUpperProdDC, "ReadOnly", true);
        binding::Set(ctx_txtNewDC, "ReadOnly", true);
        binding::Set(ctx_txtNewDC, "TextFontBold", true);
        setWindowTitle(Q(gfc_GetFormCaption("APPID_DLGDCCALC")));
        // Just the two measured boxes are read from the device. The entry and the new DC share
        // their register tags but stay outside the group, so a reading cannot overwrite them
        // directly.
        m_group = binding::gft_CreateSmartControlGroup(
            {ctx_txtUpperProdDC, ctx_txtUpperProdThickness}, {}, m_group);
    } catch (const GdxError& e) {
        // The offline error is thrown without a text, so its number goes on alone; other errors
        // bring their own description.
        std::string description = e.Number() == kErrOffline ? std::string() : e.what();
        gs_ReportError(e.Number(), description, "dlg_DCCalc", "Form_Load", false);
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalc", "Form_Load", false);
    }
}

void dlg_DCCalc::Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                          const hv::Variant& items, const hv::Variant& qualities) {
    // The signal belongs to the device and not to this dialog, so deliveries for other groups are
    // dropped by id.
    if (count <= 0 || groupId != kGroupId) return;
    try {
        if (!binding::gs_ApplyCallback(m_group, values, groupId, count, items, qualities)) return;
        const BoundRegister& measured = binding::Reg(ctx_txtUpperProdThickness);
        // The measured thickness is offered as the starting entry until the user edits it. If the
        // device reports 12 and the user types 10, the next reading updates the measured box but
        // leaves the 10. A failed reading is not copied either.
        if (!measured.Failed() && !binding::Reg(ctx_txtActualThickness).Modified()) {
            binding::Set(ctx_txtActualThickness, "DeviceValue", measured.DeviceValue());
            // Moving the focus away and back makes the entry box go through a focus change after
            // its value was set. processEvents runs whatever is pending, so other handlers of this
            // dialog may run before the focus returns.
            cmd_Help->setFocus();
            QApplication::processEvents();
            ctx_txtActualThickness->setFocus();
        }
        // Recalculated even when the entry was left alone, because the measured DC or thickness
        // may have changed.
        ctx_txtActualThickness_OutputValueChange();
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalc", "o_ActiveDevEvents_Callback", false);
    }
}

void dlg_DCCalc::ctx_txtActualThickness_OutputValueChange() {
    // Stays 0 when the formula throws, so a failure ends in the "N/A" branch below and disables
    // OK. The test x > 0 is also false for a result that is not a number.
    double x = 0;
    try {
        x = dc::NewLayerDC(Number(ctx_txtActualThickness, "OutputValue"),
                           binding::Reg(ctx_txtUpperProdThickness).DeviceValue().toDouble(),
                           binding::Reg(ctx_txtUpperProdDC).DeviceValue().toDouble());
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalc", "ctx_txtActualThickness_OutputValueChange", true);
    }
    if (x > 0) {
        binding::Set(ctx_txtNewDC, "ModifiedValue", x);
        sn_CalcDC = float(x);
    } else {
        binding::Set(ctx_txtNewDC, "ModifiedValue", "N/A");
        sn_CalcDC = 0;
    }
    cmd_OK->setEnabled(x > 0);
}

void dlg_DCCalc::cmd_OK_Click() {
    // sn_CalcDC follows every recalculation, while sn_ResultDC changes on OK or Cancel after
    // Form_Load has cleared it. A result of 0 means that no new DC was accepted.
    sn_ResultDC = sn_CalcDC;
    hide();
}

void dlg_DCCalc::cmd_Cancel_Click() {
    sn_ResultDC = 0;
    hide();
}

void dlg_DCCalc::cmd_Help_Click() {
    try {
        gs_GetHelp("ScreenID_dlg_DCCalc");
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalc", "cmd_Help_Click", false);
    }
}

// May run more than once, as the destructor calls it too: each part clears its own mark, and a
// repeat finds nothing to do. Callbacks are disconnected first so that none arrives during the
// teardown, and the device is released last because destroying the group still needs it.
void dlg_DCCalc::Unload() {
    for (const auto& c : m_events) disconnect(c);
    m_events.clear();
    if (auto& s = Ctx().o_AppSettings; s && m_unitsHandler >= 0)
        s->RemoveOutputUnitsChange(m_unitsHandler);
    m_unitsHandler = -1;
    if (m_group.Created && o_ActiveDevice) {
        // Cleared before the call, so the group is not destroyed a second time even if
        // s_DestroyGroup throws.
        m_group.Created = false;
        o_ActiveDevice->s_DestroyGroup(m_group.GroupName, m_group.CancelID);
    }
    o_ActiveDevice.reset();
}

// ---- the vapour DC ----

dlg_DCCalcVapor::dlg_DCCalcVapor(QWidget* parent) : QDialog(parent) {
    setObjectName("dlg_DCCalcVapor");
    binding::Set(this, "Tag", "APPID_DLGVAPORDCCALC");
    setModal(true);
    auto* top = new QVBoxLayout(this);
    // One step shows at a time: the gas, then the conditions of saturated steam or of a gas.
    BuildRows(this, nullptr,
              {{.name = "lbl_Header", .kind = Ctl::Picture, .into = lbl_Header},
               {.name = "fm_Step", .kind = Ctl::Frame, .into = fm_Step[0]},
               {.name = "fm_Step", .kind = Ctl::Frame, .into = fm_Step[1]},
               {.name = "fm_Step", .kind = Ctl::Frame, .into = fm_Step[2]}});
    // BuildRows had no layout and placed nothing, so the header and the frames are added here,
    // header first to stand on top.
    top->addWidget(lbl_Header);
    for (int i = 0; i < 3; ++i) {
        // The three frames share one object name, and the Index property tells them apart.
        binding::Set(fm_Step[std::size_t(i)], "Index", i);
        top->addWidget(fm_Step[std::size_t(i)]);
    }
    // The cast relies on BuildRows giving a Frame row without layout flags a QFormLayout.
    auto* f0 = static_cast<QFormLayout*>(fm_Step[0]->layout());
    cbo_VaporGas = new QComboBox(fm_Step[0]);
    cbo_VaporGas->setObjectName("cbo_VaporGas");
    f0->addRow(Caption(fm_Step[0], "lbl_VaporGas", "APPID_DLGVAPORDCCALC_VAPORGAS"), cbo_VaporGas);
    // These boxes are made without a register tag. Their units and limits follow in s_FixTextBox,
    // called from Form_Load.
    const auto entry = [](QWidget* p, const char* name, int index, int unitType) {
        auto* b = new w::ctx_GDXTextBox(p);
        b->InitProperties();
        b->setObjectName(name);
        binding::Set(b, "Index", index);
        binding::Set(b, "UnitType", unitType);
        binding::Set(b, "EntryType", w::ctx_GDXTextBox::Numeric);
        return b;
    };
    // Frame 1 is for saturated steam and frame 2 for air or nitrogen. The arrays are indexed by
    // frame number, so slot 0 is not filled here and the handlers must be given 1 or 2.
    for (int i = 1; i <= 2; ++i) {
        QGroupBox* frame = fm_Step[std::size_t(i)];
        auto* f = static_cast<QFormLayout*>(frame->layout());
        txt_VaporGas[std::size_t(i)] = new QLineEdit(frame);
        txt_VaporGas[std::size_t(i)]->setObjectName("txt_VaporGas");
        txt_VaporGas[std::size_t(i)]->setReadOnly(true);
        f->addRow(Caption(frame, "lbl_VaporGas", "APPID_DLGVAPORDCCALC_VAPORGAS"),
                  txt_VaporGas[std::size_t(i)]);
        // For saturated steam temperature and pressure depend on each other, so the user picks
        // which one to enter and the other is calculated. The buttons exclude each other because
        // they share a parent.
        if (i == 1) {
            opt_VaporTemperature =
                new QRadioButton(AppQ("APPID_DLGVAPORDCCALC_VAPORTEMPERATURE"), frame);
            opt_VaporTemperature->setObjectName("opt_VaporTemperature");
            opt_VaporPressure = new QRadioButton(AppQ("APPID_DLGVAPORDCCALC_VAPORPRESSURE"), frame);
            opt_VaporPressure->setObjectName("opt_VaporPressure");
            opt_VaporTemperature->setChecked(true);
            f->addRow(opt_VaporTemperature, opt_VaporPressure);
        }
        ctx_txtVaporTemperature[std::size_t(i)] =
            entry(frame, "ctx_txtVaporTemperature", i, kUnitTemperature);
        ctx_txtVaporPressure[std::size_t(i)] =
            entry(frame, "ctx_txtVaporPressure", i, kUnitPressure);
        f->addRow(Caption(frame, "lbl_VaporTemperature", "APPID_DLGVAPORDCCALC_VAPORTEMPERATURE"),
                  ctx_txtVaporTemperature[std::size_t(i)]);
        f->addRow(Caption(frame, "lbl_VaporPressure", "APPID_DLGVAPORDCCALC_VAPORPRESSURE"),
                  ctx_txtVaporPressure[std::size_t(i)]);
        txt_CalcVaporDC[std::size_t(i)] = new QLineEdit(frame);
        txt_CalcVaporDC[std::size_t(i)]->setObjectName("txt_CalcVaporDC");
        txt_CalcVaporDC[std::size_t(i)]->setReadOnly(true);
        txt_CalcVaporDC[std::size_t(i)]->setFont(QFont("Arial"));
        f->addRow(Caption(frame, "lbl_CalcVaporDC", "APPID_DLGVAPORDCCALC_CALCVAPORDC"),
                  txt_CalcVaporDC[std::size_t(i)]);
        connect(ctx_txtVaporTemperature[std::size_t(i)], &w::ctx_GDXTextBox::textChange, this,
                [this, i] { ctx_txtVaporTemperature_textChange(i); });
        connect(ctx_txtVaporPressure[std::size_t(i)], &w::ctx_GDXTextBox::textChange, this,
                [this, i] { ctx_txtVaporPressure_textChange(i); });
    }
    BuildButtonLine(
        this, top,
        {{.name = "cmd_Prev",
          .kind = Ctl::Button,
          .key = "APPID_FRMWIZARD_CMDPREVIOUS",
          .into = cmd_Prev},
         {.name = "cmd_Next",
          .kind = Ctl::Button,
          .key = "APPID_FRMWIZARD_CMDNEXT",
          .into = cmd_Next},
         {.name = "cmd_Cancel", .kind = Ctl::Button, .key = "APPID_CMDCANCEL", .into = cmd_Cancel},
         {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = cmd_Help}});
    ConnectClicks(this, {{cmd_Prev, &dlg_DCCalcVapor::cmd_Prev_Click},
                         {cmd_Next, &dlg_DCCalcVapor::cmd_Next_Click},
                         {cmd_Cancel, &dlg_DCCalcVapor::cmd_Cancel_Click},
                         {cmd_Help, &dlg_DCCalcVapor::cmd_Help_Click},
                         {opt_VaporTemperature, &dlg_DCCalcVapor::opt_VaporTemperature_Click},
                         {opt_VaporPressure, &dlg_DCCalcVapor::opt_VaporPressure_Click}});
    // activated is sent for a choice by the user, not for changes made in code, so filling the
    // list in Form_Load does not set it off. s_SetStep calls the handler itself when it returns to
    // step 0.
    connect(cbo_VaporGas, &QComboBox::activated, this, [this] { cbo_VaporGas_Click(); });
}

void dlg_DCCalcVapor::Form_Load() {
    try {
        binding::gs_LoadSmartControls(this);
        setWindowTitle(Q(gfc_GetFormCaption("APPID_DLGVAPORDCCALC")));
        m_calculated = m_result = -1;
        cbo_VaporGas->clear();
        // The order is fixed, since the other methods test the index: 0 is the prompt, 1 air, 2
        // saturated water and 3 nitrogen.
        for (const char* key :
             {"APPID_DLGVAPORDCCALC_SELECTGAS", "APPID_DLGVAPORDCCALC_AIR",
              "APPID_DLGVAPORDCCALC_SATURATEDWATER", "APPID_DLGVAPORDCCALC_NITROGEN"})
            cbo_VaporGas->addItem(AppQ(key));
        cbo_VaporGas->setCurrentIndex(0);
        // Limits are set before the values they apply to. For a gas, -43.15 to 426.85 degrees
        // Celsius is 230 to 700 K.
        s_FixTextBox(ctx_txtVaporPressure[2], 1, 0.1, 400);
        s_FixTextBox(ctx_txtVaporTemperature[2], 2, -43.15, 426.85);
        binding::Set(ctx_txtVaporPressure[2], "ModifiedValue", 1);
        binding::Set(ctx_txtVaporTemperature[2], "ModifiedValue", 20);
        // The two ranges describe the same stretch of the saturation curve: water boils at 100
        // degrees near 1 bar and at 370 degrees near 210 bar.
        s_FixTextBox(ctx_txtVaporPressure[1], 1, 1, 210.5);
        s_FixTextBox(ctx_txtVaporTemperature[1], 2, 100, 370);
        // s_FixTextBox makes every box writable, so the pressure box can be locked just after it
        // has run.
        binding::Set(ctx_txtVaporTemperature[1], "ReadOnly", false);
        binding::Set(ctx_txtVaporPressure[1], "ReadOnly", true);
        binding::Set(ctx_txtVaporTemperature[1], "ModifiedValue", 100);
        m_step = 0;
        // Comes last because a calculation set off by the values above would switch cmd_Next, and
        // this call sets it for the first step.
        s_SetStep(m_step);
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalcVapor", "Form_Load", false);
    }
}

// kind 1 stands for pressure in bar, and any other value for temperature in degrees Celsius.
// Default and device unit are set alike.
void dlg_DCCalcVapor::s_FixTextBox(w::ctx_GDXTextBox* box, int kind, double minimum,
                                   double maximum) {
    binding::Set(box, "ReadOnly", false);
    binding::Set(box, "DeviceTagNotFound", false);
    const int unit = kind == 1 ? kBar : kCelsius;
    binding::Set(box, "DefaultUnit", unit);
    binding::Set(box, "DeviceUnit", unit);
    const QString header = AppQ(kind == 1 ? "APPID_DLGVAPORDCCALC_VAPORPRESSURE"
                                          : "APPID_DLGVAPORDCCALC_VAPORTEMPERATURE");
    binding::Set(box, "MessageHeader", header);
    binding::Set(box, "InvalidEntryEnable", true);
    binding::Set(box, "MinValue", minimum);
    binding::Set(box, "MaxValue", maximum);
    binding::Set(box, "MsgDefault", header);
}

void dlg_DCCalcVapor::s_SetStep(int step) {
    try {
        m_step = step;
        for (QGroupBox* f : fm_Step) f->hide();
        // Steps are 0, 1 and 10. Step 10 uses frame 2 but keeps its own number in the key of the
        // header text.
        const int frame = step == 0 ? 0 : step == 1 ? 1 : 2;
        fm_Step[std::size_t(frame)]->show();
        lbl_Header->setText(AppQ("APPID_DLGVAPORDCCALC_STEP" + std::to_string(step)));
        if (step == 0) {
            cmd_Prev->setEnabled(false);
            cmd_Next->setText(AppQ("APPID_FRMWIZARD_CMDNEXT"));
            // On the first step cmd_Next depends on the chosen gas; on the later ones Show
            // switches it with the result. Hence the early return.
            cbo_VaporGas_Click();
            return;
        }
        txt_VaporGas[std::size_t(frame)]->setText(cbo_VaporGas->currentText());
        cmd_Prev->setEnabled(true);
        cmd_Next->setText(AppQ("APPID_FRMWIZARD_CMDFINISH"));
        if (step == 1) {
            opt_VaporTemperature->setChecked(true);
            // setChecked does not send clicked, so the handler is called directly. It has to run
            // before the calculation, which returns at once while the temperature box is read
            // only.
            opt_VaporTemperature_Click();
            s_CalcPressureSaturatedWater();
            s_CalcDCSaturatedWater();
        } else {
            s_CalcDCAirNitrogen();
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalcVapor", "s_SetStep", false);
    }
}

void dlg_DCCalcVapor::cbo_VaporGas_Click() {
    // False for the prompt at index 0 and for an empty list, whose index is -1.
    cmd_Next->setEnabled(cbo_VaporGas->currentIndex() > 0);
}

void dlg_DCCalcVapor::cmd_Next_Click() {
    try {
        // Nitrogen at index 3 leads to step 10 and saturated water at index 2 to step 1; the
        // prompt leads nowhere. On a later step the same button finishes and turns the pending
        // value into the result.
        if (m_step == 0) {
            const int i = cbo_VaporGas->currentIndex();
            if (i == 1 || i == 3) s_SetStep(10);
            if (i == 2) s_SetStep(1);
            return;
        }
        m_result = m_calculated;
        hide();
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalcVapor", "cmd_Next_Click", false);
    }
}

void dlg_DCCalcVapor::cmd_Prev_Click() {
    s_SetStep(0);
}

void dlg_DCCalcVapor::cmd_Cancel_Click() {
    // m_result is written by finishing alone once Form_Load has set it to -1, so a cancelled
    // dialog leaves it at -1.
    hide();
}

void dlg_DCCalcVapor::cmd_Help_Click() {
    try {
        gs_GetHelp("ScreenID_dlg_DCCalcVapor");
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalcVapor", "cmd_Help_Click", false);
    }
}

// The read-only flags do more than lock a box: the two saturated steam calculations read them to
// decide which direction applies.
void dlg_DCCalcVapor::opt_VaporTemperature_Click() {
    binding::Set(ctx_txtVaporTemperature[1], "ReadOnly", false);
    binding::Set(ctx_txtVaporPressure[1], "ReadOnly", true);
    QApplication::processEvents();
    ctx_txtVaporTemperature[1]->setFocus();
}

void dlg_DCCalcVapor::opt_VaporPressure_Click() {
    binding::Set(ctx_txtVaporPressure[1], "ReadOnly", false);
    binding::Set(ctx_txtVaporTemperature[1], "ReadOnly", true);
    QApplication::processEvents();
    ctx_txtVaporPressure[1]->setFocus();
}

void dlg_DCCalcVapor::TextChange(w::ctx_GDXTextBox* box, int index, bool temperature) {
    // The calculations read OutputValue, which must match the typed text first. With index 2 both
    // boxes feed the same formula; with index 1 the box that changed decides which of the pair is
    // calculated.
    box->s_ForceOutputValueUpdate();
    binding::Set(box, "DataModified", false);
    if (index == 2)
        s_CalcDCAirNitrogen();
    else if (temperature)
        s_CalcPressureSaturatedWater();
    else
        s_CalcTemperatureSaturatedWater();
}

void dlg_DCCalcVapor::ctx_txtVaporTemperature_textChange(int index) {
    try {
        TextChange(ctx_txtVaporTemperature[std::size_t(index)], index, true);
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalcVapor", "ctx_txtVaporTemperature_textChange", false);
    }
}

void dlg_DCCalcVapor::ctx_txtVaporPressure_textChange(int index) {
    try {
        TextChange(ctx_txtVaporPressure[std::size_t(index)], index, false);
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_DCCalcVapor", "ctx_txtVaporPressure_textChange", false);
    }
}

void dlg_DCCalcVapor::s_CalcPressureSaturatedWater() {
    auto* t = ctx_txtVaporTemperature[1];
    auto* p = ctx_txtVaporPressure[1];
    // A read-only temperature is itself a result. Without this test, writing one box could trigger
    // the calculation of the other and send the two back and forth.
    if (binding::Get(t, "ReadOnly").toBool()) return;
    // -1 stands for no result, used for an invalid entry or another gas, and shows as "N/A".
    const double P = Invalid(t) || cbo_VaporGas->currentIndex() != 2
                         ? -1
                         : dc::fd_GetSWPressFromTemp(Number(t, "OutputValue"));
    binding::Set(p, "ModifiedValue", P > 0 ? QVariant(P) : QVariant("N/A"));
    s_CalcDCSaturatedWater();
}

void dlg_DCCalcVapor::s_CalcTemperatureSaturatedWater() {
    auto* t = ctx_txtVaporTemperature[1];
    auto* p = ctx_txtVaporPressure[1];
    // The mirror of the test in s_CalcPressureSaturatedWater: a read-only pressure was calculated
    // from the temperature and must not feed back into it.
    if (binding::Get(p, "ReadOnly").toBool()) return;
    const double T = Invalid(p) || cbo_VaporGas->currentIndex() != 2
                         ? -1
                         : dc::fd_GetSWTempFromPress(Number(p, "OutputValue"));
    binding::Set(t, "ModifiedValue", T > 0 ? QVariant(T) : QVariant("N/A"));
    s_CalcDCSaturatedWater();
}

// Text, pending value and cmd_Next change together here, so the wizard can finish just while a
// positive DC is showing. A value of 1.0006 is shown as 1.001, but m_calculated keeps it without
// that rounding.
void dlg_DCCalcVapor::Show(int index, double eps) {
    if (eps > 0) {
        txt_CalcVaporDC[std::size_t(index)]->setText(Decimals3(eps));
        m_calculated = float(eps);
    } else {
        txt_CalcVaporDC[std::size_t(index)]->setText("N/A");
        m_calculated = -1;
    }
    cmd_Next->setEnabled(eps > 0);
}

void dlg_DCCalcVapor::s_CalcDCSaturatedWater() {
    auto* t = ctx_txtVaporTemperature[1];
    const bool invalid =
        Invalid(t) || Invalid(ctx_txtVaporPressure[1]) || cbo_VaporGas->currentIndex() != 2;
    // Saturated steam is fixed by its temperature, so the formula takes that alone. An invalid
    // pressure still blocks the result, since the temperature may have been derived from it.
    Show(1, invalid ? -1 : dc::fd_GetSWDC(Number(t, "OutputValue")));
}

void dlg_DCCalcVapor::s_CalcDCAirNitrogen() {
    auto* t = ctx_txtVaporTemperature[2];
    auto* p = ctx_txtVaporPressure[2];
    const int i = cbo_VaporGas->currentIndex();
    // The gas test also protects the choice below, which would treat any index other than 1 as
    // nitrogen.
    const bool invalid = Invalid(t) || Invalid(p) || (i != 1 && i != 3);
    Show(2, invalid ? -1
                    : dc::fd_CalcDC(Number(t, "OutputValue"), Number(p, "OutputValue"),
                                    i == 1 ? dc::kAir : dc::kNitrogen));
}

}  // namespace gdx::pages
