/*
 * Turns a reported level and a hand-measured one into a new calibration distance. Run loads the
 * dialog and blocks in exec; the first report that reaches Callback opens either the entry step or
 * the empty-tank note. cmd_Next_Click works out the offset in metres and judges it, and
 * cmd_Finish_Click writes it and reads the group again. The current step is kept in no variable:
 * Callback tells it from which widgets are hidden, so showing or hiding one also decides whether a
 * new level is applied. Lengths are calculated in metres and converted at the edges, to device
 * units and to the user's unit.
 */
#include "gdx/pages/calib/verifylevel.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

#include "controls/widgetpack/textbox.h"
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
#include "gdx/core/units.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/tankwidgets.h"
#include "platform/forms/units.h"
#include "platform/forms/wait.h"

namespace gdx::pages::calib {

namespace w = hv::widgetpack;

namespace {

// One string serves as object name, source of error reports, start of the group name and middle
// part of the help screen ids, so a change here reaches all four.
constexpr const char* kForm = "frm_VerifyLevel";
constexpr std::int32_t kMetre = 1;
// The kind of quantity, used both as the rows' unitType and to tell a length unit from others in
// the unit table.
constexpr int kLength = 0;
// A tank counts as empty this close to the probe end or the tank bottom, in metres.
constexpr double kEmptyMargin = 0.15;
// The calibration distance a correction may leave, both signs, in metres.
constexpr double kMaxCalibration = 0.1;
// The measurement mode in which no comparison is possible. Form_Load then shows a note instead of
// the steps, and cmd_Close_Click reports the check as complete.
constexpr int kImmersedProbe = 3;

// How many decimals a length unit is shown and rounded with, looked up by the unit's code in the
// settings.
struct UnitFormat {
    std::int32_t code;
    int decimals;
};
constexpr UnitFormat kFormats[] = {{0, 0}, {1, 3}, {5, 1}, {6, 3}, {7, 1}};

// The decimals also set the precision of the comparison, because cmd_Next_Click calculates with
// the rounded entry. Without settings the unit is the metre, and a unit that the table lacks gets
// three decimals.
int Decimals() {
    const std::int32_t unit = Ctx().o_AppSettings ? Ctx().o_AppSettings->LengthUnit() : kMetre;
    for (const UnitFormat& f : kFormats)
        if (f.code == unit) return f.decimals;
    return 3;
}

// The unit the user types and reads in. It falls back to metres as Decimals does, so that the
// number and its decimals belong to the same unit.
std::int32_t LengthUnit() {
    return Ctx().o_AppSettings ? Ctx().o_AppSettings->LengthUnit() : kMetre;
}

// Format, the key filter and the check in cmd_Next_Click share this one separator; text written by
// one must be readable by the others through QLocale.
QChar Separator() {
    return QLocale().decimalPoint().at(0);
}

// QString::number writes a point and no group separators in any locale, so replacing the point is
// enough for QLocale to read the text back.
QString Format(double v, int decimals) {
    return QString::number(v, 'f', decimals).replace('.', Separator());
}

// Rounded to millimetres, as "0.000" shows it.
double Millimetres(double v) {
    // Rounding comes before the comparisons with zero and with the limit: 0.0004 becomes 0 and
    // counts as no calibration, while 0.1004 becomes 0.1 and is still within the limit.
    return std::round(v * 1000.0) / 1000.0;
}

// Metres per device unit of the box's register, for every length unit of the unit table (a
// Vorn keeps its level in 0.1 mm); a register without a length unit is in metres.
double ToMetre(QObject* box) {
    // Find may return null for a unit it does not know, and a known unit may measure something
    // other than length. Both cases give the factor 1.
    const hv::forms::units::UnitInfo* unit =
        hv::forms::units::Find(binding::Get(box, "DeviceUnit").toInt());
    return unit && unit->type == kLength ? gfd_GetUnitFactor(kLength, unit->code, kMetre) : 1.0;
}

// Starts from the register's device value, not from the text of the box, so neither the display
// unit nor its rounding gets in. A raw 23456 in steps of 0.1 mm gives 2.3456 m.
double Metres(QObject* box) {
    return binding::Reg(box).DeviceValue().toDouble() * ToMetre(box);
}

// A length of the level frame; the wizard shows none but the product level.
PageRow Length(const char* name, const char* tag, const char* families, bool input,
               w::ctx_GDXTextBox*& member, unsigned flags = kRowHidden) {
    // The row is hidden unless the caller passes other flags, since most of these lengths serve
    // the calculation alone. The input argument adds kRowInput, and BuildRows fills the member
    // named by into.
    return {.name = name,
            .kind = Ctl::Number,
            .tag = tag,
            .families = families,
            .in = "fm_Frame0",
            .unitType = kLength,
            .flags = flags | (input ? kRowInput : 0u),
            .into = member};
}

// Unplaced, because the caller puts the label into a layout itself. The member is a reference that
// BuildRows fills, so it may be used only after that call.
PageRow Text(const char* name, const char* key, QLabel*& member) {
    return {.name = name, .kind = Ctl::Caption, .key = key, .flags = kRowUnplaced, .into = member};
}

PageRow Icon(const char* name, QLabel*& member) {
    return {.name = name, .kind = Ctl::Picture, .flags = kRowUnplaced, .into = member};
}

}  // namespace

// Creates the controls of all steps once; the steps later just show and hide them. Nothing here
// touches the device, which waits for Form_Load.
frm_VerifyLevel::frm_VerifyLevel(QWidget* owner) : QDialog(owner) {
    setObjectName(kForm);
    binding::Set(this, "Tag", "APPID_COMMON_VERIFYLEVEL");
    setWindowTitle(AppQ("APPID_COMMON_VERIFYLEVEL"));
    setModal(true);
    auto* outer = new QHBoxLayout(this);
    BuildRows(this, nullptr,
              {Icon("pic_Tank", pic_Tank), Text("lbl_Help", "APPID_FRMVERIFY_READING", lbl_Help)});
    pic_Tank->setFixedSize(200, 300);
    // The picture is stretched to the fixed size, so the layout does not move when a step loads
    // another file.
    pic_Tank->setScaledContents(true);
    outer->addWidget(pic_Tank, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    outer->addLayout(v, 1);
    lbl_Help->setWordWrap(true);
    lbl_Help->setMinimumWidth(380);
    v->addWidget(lbl_Help);
    BuildLevelFrame();
    v->addWidget(fm_Frame0);
    BuildRows(this, nullptr,
              {{.name = "fm_SelectMethod",
                .kind = Ctl::Frame,
                .flags = kRowColumn | kRowUnplaced,
                .into = fm_SelectMethod},
               {.name = "lbl_SelectMethod",
                .kind = Ctl::Caption,
                .key = "APPID_FRMVERIFY_SELECTMETHOD",
                .in = "fm_SelectMethod",
                .into = lbl_SelectMethod}});
    // Both buttons get the same parent, which makes Qt treat them as exclusive: checking one
    // clears the other. The index matters, as 0 writes a correction and 1 finishes without one.
    const char* methods[2] = {"APPID_FRMVERIFY_OPT_0", "APPID_FRMVERIFY_OPT_1"};
    for (int i = 0; i < 2; ++i) {
        opt_Method[std::size_t(i)] = new QRadioButton(AppQ(methods[i]), fm_SelectMethod);
        opt_Method[std::size_t(i)]->setObjectName(QString("opt_Method%1").arg(i));
        fm_SelectMethod->layout()->addWidget(opt_Method[std::size_t(i)]);
    }
    v->addWidget(fm_SelectMethod);
    BuildNotes(v);
    fm_buttons = new QWidget(this);
    fm_buttons->setObjectName("fm_buttons");
    BuildButtonLine(
        fm_buttons, new QVBoxLayout(fm_buttons),
        {{.name = "cmd_Previous",
          .kind = Ctl::Button,
          .key = "APPID_FRMWIZARD_CMDPREVIOUS",
          .into = cmd_Previous},
         {.name = "cmd_Next",
          .kind = Ctl::Button,
          .key = "APPID_FRMWIZARD_CMDNEXT",
          .into = cmd_Next},
         {.name = "cmd_Finish",
          .kind = Ctl::Button,
          .key = "APPID_FRMWIZARD_CMDFINISH",
          .into = cmd_Finish},
         {.name = "cmd_Close", .kind = Ctl::Button, .key = "APPID_CMDCLOSE", .into = cmd_Close},
         {.name = "cmd_Cancel", .kind = Ctl::Button, .key = "APPID_CMDCANCEL", .into = cmd_Cancel},
         {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = cmd_Help}});
    v->addWidget(fm_buttons);
    ConnectClicks(this, {{cmd_Previous, &frm_VerifyLevel::cmd_Previous_Click},
                         {cmd_Next, &frm_VerifyLevel::cmd_Next_Click},
                         {cmd_Finish, &frm_VerifyLevel::cmd_Finish_Click},
                         {cmd_Close, &frm_VerifyLevel::cmd_Close_Click},
                         {cmd_Cancel, &frm_VerifyLevel::cmd_Cancel_Click},
                         {cmd_Help, &frm_VerifyLevel::cmd_Help_Click}});
    // The clicked signal comes from the user's action and not from setChecked, so code may set the
    // box without filling or clearing the entry.
    connect(chk_Same, &QCheckBox::clicked, this, [this] { chk_Same_Click(); });

    // Design state: what later steps show is hidden.
    for (QWidget* x : std::initializer_list<QWidget*>{
             lbl_Offset, txt_Offset, lbl_UnitsOffset, fm_SelectMethod, img_Warning, lbl_Warning,
             lbl_Warning2, img_info[0], img_info[1], lbl_Adjusted, lbl_TankEmpty, lbl_EmptyInfo,
             lbl_SubmergedInfo})
        x->hide();
}

// The reported level, the user's actual level and the offset between them, over the lengths
// the correction needs.
void frm_VerifyLevel::BuildLevelFrame() {
    BuildRows(
        this, nullptr,
        {{.name = "fm_Frame0",
          .kind = Ctl::Frame,
          .key = "APPID_FRMVERIFY_LEVELFRAME",
          .flags = kRowColumn | kRowUnplaced,
          .into = fm_Frame0},
         {.name = "lbl_Level",
          .kind = Ctl::Caption,
          .key = "APPID_FRMVERIFY_REPORTEDLEVEL",
          .in = "fm_Frame0",
          .flags = kRowUnplaced,
          .into = lbl_Level},
         Length("ctx_txtProductLevel", "Standard-Level", "VRN, KLT", true, ctx_txtProductLevel,
                kRowUnplaced | kRowReadOnly),
         Length("ctx_txtUllage", "Standard-Ullage", "VRN, KLT", true, ctx_txtUllage),
         Length("ctx_txtProbeLength", "DefaultProtected-ProbeLength", "VRN", false,
                ctx_txtProbeLength),
         Length("ctx_txtTankHeight", "Sip-TankHeight_R", "KLT", false, ctx_txtTankHeight),
         Length("ctx_txtCalibDist", "Sip-CalibrationDist", "VRN, KLT", false, ctx_txtCalibDist),
         {.name = "lbl_ActualProductLevel",
          .kind = Ctl::Caption,
          .key = "APPID_FRMVERIFY_ACTUALLEVEL",
          .in = "fm_Frame0",
          .flags = kRowUnplaced,
          .into = lbl_ActualProductLevel}});
    // The remaining controls are made by hand because they belong to no register; the binding
    // neither fills nor stores them.
    QWidget* f = fm_Frame0;
    ctx_txtProductLevel->setMinimumSize(140, 24);
    ctx_txtProductLevel->setMaximumHeight(24);
    txt_ActualLevel = new QLineEdit(f);
    txt_ActualLevel->setObjectName("txt_ActualLevel");
    // Sends the key presses of this box through eventFilter, which holds back characters that
    // cannot be part of a level.
    txt_ActualLevel->installEventFilter(this);
    lbl_Units = new QLabel(f);
    lbl_Units->setObjectName("lbl_Units");
    chk_Same = new QCheckBox(AppQ("APPID_FRMVERIFY_SAMEASREPORTED"), f);
    chk_Same->setObjectName("chk_Same");
    lbl_Offset = Caption(f, "lbl_Offset", "APPID_FRMVERIFY_OFFSET");
    txt_Offset = new QLineEdit(f);
    txt_Offset->setObjectName("txt_Offset");
    txt_Offset->setReadOnly(true);
    lbl_UnitsOffset = new QLabel(f);
    lbl_UnitsOffset->setObjectName("lbl_UnitsOffset");
    auto* g = new QGridLayout;
    // The cast relies on kRowColumn having given the frame a box layout. The grid goes below the
    // rows already there and takes over the controls that were left unplaced.
    static_cast<QBoxLayout*>(f->layout())->addLayout(g);
    g->addWidget(lbl_Level, 0, 0);
    g->addWidget(ctx_txtProductLevel, 0, 1, 1, 2);
    g->addWidget(lbl_ActualProductLevel, 1, 0);
    g->addWidget(txt_ActualLevel, 1, 1);
    g->addWidget(lbl_Units, 1, 2);
    g->addWidget(chk_Same, 2, 1, 1, 2);
    g->addWidget(lbl_Offset, 3, 0);
    g->addWidget(txt_Offset, 3, 1);
    g->addWidget(lbl_UnitsOffset, 3, 2);
}

// The warnings and notes of the steps, each beside its icon where it has one.
void frm_VerifyLevel::BuildNotes(QVBoxLayout* v) {
    BuildRows(this, nullptr,
              {Icon("img_Warning", img_Warning),
               Text("lbl_Warning", "APPID_FRMVERIFY_TOOBIG", lbl_Warning),
               Text("lbl_Warning2", "APPID_FRMVERIFY_TOOBIG2", lbl_Warning2),
               Icon("img_info0", img_info[0]), Icon("img_info1", img_info[1]),
               Text("lbl_TankEmpty", "APPID_FRMVERIFY_TANKEMPTY", lbl_TankEmpty),
               Text("lbl_EmptyInfo", "APPID_FRMVERIFY_TANKEMPTYINFO", lbl_EmptyInfo),
               Text("lbl_SubmergedInfo", "APPID_FRMVERIFY_SUBMERGED", lbl_SubmergedInfo),
               Text("lbl_Adjusted", "APPID_FRMVERIFY_ADJUSTED_INFO", lbl_Adjusted)});
    img_Warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    for (QLabel* i : img_info)
        i->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    for (QLabel* t :
         {lbl_Warning, lbl_Warning2, lbl_TankEmpty, lbl_EmptyInfo, lbl_SubmergedInfo, lbl_Adjusted})
        t->setWordWrap(true);
    // Keeps the icon level with the first line of a wrapped text and gives the text the rest of
    // the width.
    const auto row = [&](QLabel* icon, QLabel* label) {
        auto* h = new QHBoxLayout;
        h->addWidget(icon, 0, Qt::AlignTop);
        h->addWidget(label, 1);
        v->addLayout(h);
    };
    row(img_Warning, lbl_Warning);
    v->addWidget(lbl_Warning2);
    row(img_info[0], lbl_TankEmpty);
    v->addWidget(lbl_EmptyInfo);
    v->addWidget(lbl_SubmergedInfo);
    row(img_info[1], lbl_Adjusted);
    // Takes up the spare height at the bottom, so that the notes stay together at the top however
    // many are hidden.
    v->addStretch();
}

frm_VerifyLevel::~frm_VerifyLevel() {
    Unload();
}

// The dialog lives on the stack, so its destructor unloads it as soon as exec returns. Form_Load
// catches its own exceptions, and the window therefore opens even when loading failed.
void frm_VerifyLevel::Run(QWidget* owner) {
    frm_VerifyLevel wizard(owner);
    wizard.Form_Load();
    wizard.exec();
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The flag lets
// Callback, the error paths and Unload all switch the pointer off without taking away a cursor set
// elsewhere.
void frm_VerifyLevel::WaitPointer(bool on) {
    if (on == m_waitPointer) return;
    m_waitPointer = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frm_VerifyLevel::SetHelp(const char* key) {
    lbl_Help->setText(AppQ(key));
}

// A picture that cannot be loaded is reported and the step goes on, because the image is no more
// than an illustration.
void frm_VerifyLevel::Picture(const char* file) {
    try {
        tank::LoadPicture(pic_Tank, file);
        pic_Tank->show();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "LoadPicture", false);
    }
}

// Read-only rather than disabled, so the text can still be selected. An empty style sheet gives
// the box its normal look back.
void frm_VerifyLevel::Lock(QLineEdit* box, bool locked) {
    box->setReadOnly(locked);
    box->setBackgroundRole(locked ? QPalette::Button : QPalette::Base);
    box->setStyleSheet(locked ? "QLineEdit { background-color: palette(button); }" : "");
}

// Sets up the device, the events and the group, then leaves the page in its reading state until
// values arrive. The wait pointer stays on past the end of this method; Callback takes it off.
void frm_VerifyLevel::Form_Load() {
    try {
        WaitPointer(true);
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (auto& s = Ctx().o_AppSettings) {
            s->FormCount(std::int16_t(s->FormCount() + 1));
            // Set after the count was raised, so that Unload lowers it only if this form was
            // counted.
            m_counted = true;
        }
        b_Adjusting = false;
        m_helpScreenId = std::string("ScreenID_") + kForm + "_Start";
        // Keeps the buttons out of reach until Callback has values, or until the immersed case
        // below shows them with Close.
        fm_buttons->hide();
        gs_LoadLanguageStrings(this);
        binding::gs_LoadSmartControls(this);
        cls_VIDevice& d = *o_ActiveDevice;
        // Connected before s_ReadFrame creates the group, so that its first report finds a
        // receiver. The connections are kept for Unload to cut.
        m_events = {
            ConnectCallback(&d, this, &frm_VerifyLevel::Callback),
            connect(&d, &cls_VIDevice::CloseConfigForms, this, [this] { cmd_Cancel_Click(); }),
            connect(&d, &cls_VIDevice::DeviceLock, this,
                    [this](bool locked) { binding::gs_SetSmartControlsReadOnly(this, locked); }),
        };
        // Devices of other types keep mode 0 and go on to the normal steps.
        l_MeasMode = 0;
        if (Upper(d.DeviceType()) == "VRN") d.fl_GetMeasurementMode(l_MeasMode);
        if (l_MeasMode == kImmersedProbe) {
            fm_buttons->show();
            fm_Frame0->hide();
            img_info[0]->show();
            lbl_SubmergedInfo->show();
            pic_Tank->hide();
            SetHelp("APPID_FRMVERIFY_HLP_SUBMERGED");
            cmd_Next->hide();
            cmd_Finish->hide();
            cmd_Close->show();
            cmd_Previous->setEnabled(false);
            WaitPointer(false);
            // Leaves before any group is created: this case needs no values, and with no report to
            // come the wait pointer had to be taken off here.
            return;
        }
        SetHelp("APPID_FRMVERIFY_READING");
        s_InitFrames();
        s_ReadFrame();
        fl_LoadWindowState(this);
        s_SetTabOrder();
        lbl_Units->setText(binding::Get(ctx_txtProductLevel, "UnitLabelCaption").toString());
        // The hidden frame is the sign for Callback that the page still has to be opened. If it
        // were visible, Callback would return before choosing a step.
        fm_Frame0->hide();
        pic_Tank->hide();
        cmd_Previous->setEnabled(false);
        cmd_Finish->hide();
        cmd_Close->hide();
        cmd_Cancel->show();
        // Off line no Callback comes: the values read are the page's.
        if (!d.DeviceState()) Callback({}, m_group.GroupID, 0, {}, {});
    } catch (const std::exception& e) {
        WaitPointer(false);
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

void frm_VerifyLevel::s_InitFrames() {
    // Describes the group before it exists. Callback compares reports with this GroupID, and the
    // direct call for an offline device passes the same one.
    m_group = {};
    m_group.GroupName = std::string(kForm) + "0";
    m_group.TransID = m_group.CancelID = m_group.GroupID = kGroupId;
    m_readOffline = false;
}

// Online, the first call creates the group and later calls recreate it, which makes the device
// report its values again. Offline, the registers are read once and m_readOffline blocks a second
// read.
void frm_VerifyLevel::s_ReadFrame() {
    try {
        cls_VIDevice& d = *o_ActiveDevice;
        if (d.DeviceState()) {
            if (m_group.Created) {
                binding::gs_RecreateSmartControlGroup(m_group);
            } else {
                m_controls = {ctx_txtUllage, ctx_txtProbeLength, ctx_txtTankHeight,
                              ctx_txtCalibDist, ctx_txtProductLevel};
                m_group = binding::gft_CreateSmartControlGroup(m_controls, {}, m_group);
            }
        } else if (!m_readOffline) {
            std::vector<binding::MultiControlTag> none;
            binding::gs_ReadSmartControls({ctx_txtUllage, ctx_txtProbeLength, ctx_txtTankHeight,
                                           ctx_txtCalibDist, ctx_txtProductLevel},
                                          {}, none);
            m_readOffline = true;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_ReadFrame", false);
    }
}

void frm_VerifyLevel::s_SetTabOrder() {
    SetFormTabOrder(
        this, {txt_ActualLevel, chk_Same, txt_Offset, opt_Method[0], opt_Method[1], cmd_Previous,
               cmd_Next, cmd_Finish, cmd_Close, cmd_Cancel, cmd_Help, ctx_txtProductLevel});
}

// Applies a report to the boxes if the level is not being held, then opens the page on the first
// one. While the empty-tank note is shown the frame stays hidden, so later reports are judged
// again and the entry step opens once the tank has enough in it.
void frm_VerifyLevel::Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                               const hv::Variant& items, const hv::Variant& qualities) {
    if (groupId != m_group.GroupID) return;
    try {
        // The reported level stays as it was while the user compares against it.
        const bool live = (fm_SelectMethod->isHidden() || !img_info[1]->isHidden()) &&
                          !chk_Same->isChecked() && img_Warning->isHidden();
        if (live && m_group.Created)
            binding::gs_ApplyCallback(m_group, values, groupId, count, items, qualities);
        else if (m_group.Created)
            m_heldUpdate = true;
        // Set for a held report too, because cmd_Finish_Click waits for this flag while the method
        // choice is still on screen and the level is held.
        b_NewValues = true;
        // During a store a report may only signal its arrival; the steps must not be rearranged
        // before ShowAdjusted does so.
        if (b_Adjusting) return;
        WaitPointer(false);
        // A visible frame means a step is already open. Going further would move the focus and
        // reload the picture on each report.
        if (!fm_Frame0->isHidden()) return;
        fm_buttons->show();
        SetHelp("APPID_FRMVERIFY_START");
        const double ullage = Metres(ctx_txtUllage), level = Metres(ctx_txtProductLevel);
        // The distance at which the tank ends for the sensor: the probe length for one device
        // type, tank height plus calibration distance for the others. With a 3 m probe, an ullage
        // of 2.9 m exceeds 3 - 0.15 = 2.85 and counts as empty.
        const double bottom = Lower(o_ActiveDevice->DeviceType()) == "vrn"
                                  ? Metres(ctx_txtProbeLength)
                                  : Metres(ctx_txtTankHeight) + Metres(ctx_txtCalibDist);
        if (ullage > bottom - kEmptyMargin || level > 200) {
            fm_Frame0->hide();
            pic_Tank->hide();
            img_info[0]->show();
            lbl_EmptyInfo->show();
            lbl_TankEmpty->show();
            SetHelp("APPID_FRMVERIFY_TANK_EMPTY");
            cmd_Next->hide();
            cmd_Close->show();
            cmd_Close->setFocus();
            return;
        }
        // Also undoes what an earlier report may have set for an empty tank: Next returns, Close
        // goes and the notes are hidden.
        fm_Frame0->show();
        txt_ActualLevel->setFocus();
        img_info[0]->hide();
        lbl_EmptyInfo->hide();
        lbl_TankEmpty->hide();
        cmd_Next->show();
        cmd_Close->hide();
        Picture("Vorn_Reported_Actual.jpg");
    } catch (const std::exception& e) {
        WaitPointer(false);
        gs_ReportException(e, kForm, "o_ActiveDevEvents_Callback", false);
    }
}

// Returning true swallows the key, returning false lets the box handle it. Pasted text does not
// pass through here character by character, so cmd_Next_Click checks the whole entry again.
bool frm_VerifyLevel::eventFilter(QObject* watched, QEvent* e) {
    if (watched != txt_ActualLevel || e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    // Keys that move or edit without typing pass.
    if (t.isEmpty() || k->key() == Qt::Key_Backspace || !t.at(0).isPrint()) return false;
    const QChar c = t.at(0);
    if (c.isDigit()) return false;
    // Letters, signs and blanks are dropped. This includes the minus, as a level is never
    // negative.
    if (c != ',' && c != '.') return true;
    const QChar sep = Separator();
    // Either key stands for the locale's separator, but not as the first character and not twice:
    // with a decimal comma, typing 1.5 gives 1,5.
    if (txt_ActualLevel->text().isEmpty() || txt_ActualLevel->text().contains(sep)) return true;
    txt_ActualLevel->insert(sep);
    return true;
}

// The server tells a value once, when it changes: one that came while the level was held is
// asked for again, or the window would go on showing the old level.
void frm_VerifyLevel::s_ReadHeldUpdate() {
    // While the box is ticked Callback would hold the new report as well, so the request stays
    // pending. The flag is cleared before the read, so a report held later can set it again.
    if (!m_heldUpdate || chk_Same->isChecked()) return;
    m_heldUpdate = false;
    s_ReadFrame();
}

// Ticking copies the reported level in the user's unit and locks the entry. It also stops Callback
// from changing the reported level, which keeps the two equal. Unticking clears the entry and
// fetches what was held back.
void frm_VerifyLevel::chk_Same_Click() {
    try {
        if (chk_Same->isChecked()) {
            const double v =
                Metres(ctx_txtProductLevel) * gfd_GetUnitFactor(kLength, kMetre, LengthUnit());
            txt_ActualLevel->setText(Format(v, Decimals()));
            Lock(txt_ActualLevel, true);
        } else {
            txt_ActualLevel->clear();
            Lock(txt_ActualLevel, false);
            s_ReadHeldUpdate();
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "chk_Same_Click", false);
    }
}

// Checks the entry, works out the offset and opens either the method choice or the warning. An
// entry that cannot be used returns before anything has changed, so the user stays on the same
// step.
void frm_VerifyLevel::cmd_Next_Click() {
    try {
        const QChar sep = Separator();
        QString text = txt_ActualLevel->text().trimmed();
        // QLocale would take the other character as a group separator: with a decimal comma, 1.234
        // would be read as 1234. Such an entry is refused instead.
        if ((text.contains(',') || text.contains('.')) && !text.contains(sep)) return;
        bool ok = false;
        const double entered = QLocale().toDouble(text, &ok);
        if (!ok || entered < 0) return;
        const int decimals = Decimals();
        // Written back rounded and then read again, so that the calculation uses exactly the
        // number the user sees: 2.3456 m becomes 2.346.
        txt_ActualLevel->setText(Format(entered, decimals));
        const double a = QLocale().toDouble(txt_ActualLevel->text());
        // Positive when the actual level is above the reported one. An entry of 2.346 m against a
        // reported 2.300 m gives 0.046 m.
        d_LevelOffset =
            a * gfd_GetUnitFactor(kLength, LengthUnit(), kMetre) - Metres(ctx_txtProductLevel);
        d_LevelOffsetShown = gfd_GetUnitFactor(kLength, kMetre, LengthUnit()) * d_LevelOffset;
        // Shown without its sign; d_LevelOffset keeps the sign for the correction.
        txt_Offset->setText(Format(std::fabs(d_LevelOffsetShown), decimals));
        txt_Offset->show();
        lbl_Offset->show();
        lbl_UnitsOffset->setText(binding::Get(ctx_txtProductLevel, "UnitLabelCaption").toString());
        lbl_UnitsOffset->show();
        chk_Same->hide();
        Lock(txt_ActualLevel, true);
        // Judged by the displayed text, so a difference too small to show counts as none: 0.0003 m
        // appears as 0.000. Nothing is left to correct, and the choice that writes is disabled.
        if (QLocale().toDouble(txt_Offset->text()) == 0) {
            fm_SelectMethod->show();
            opt_Method[0]->setEnabled(false);
            opt_Method[1]->setChecked(true);
            cmd_Finish->show();
            cmd_Close->hide();
            SetHelp("APPID_FRMVERIFY_CANBE_ADJUSTED");
            cmd_Finish->setFocus();
        } else {
            const double calibration = Millimetres(Metres(ctx_txtCalibDist));
            const bool first = calibration == 0;
            // The limit applies to the calibration distance that would result, not to the offset
            // alone. An offset of 0.046 passes with no calibration yet, but on top of 0.080 it
            // makes 0.126, which is over 0.1.
            const double result =
                first ? Millimetres(d_LevelOffset) : Millimetres(calibration + d_LevelOffset);
            if (std::fabs(result) > kMaxCalibration) {
                // The text depends on whether the offset alone or its sum with an earlier
                // calibration is too large.
                lbl_Warning2->setText(
                    AppQ(first ? "APPID_FRMVERIFY_TOOBIG2" : "APPID_FRMVERIFY_TOTAL_TOOBIG2"));
                img_Warning->show();
                lbl_Warning->show();
                lbl_Warning2->show();
                cmd_Finish->hide();
                cmd_Close->show();
                cmd_Close->setFocus();
                SetHelp("APPID_FRMVERIFY_OFFSET_BIG");
            } else {
                // Correcting is the preselected choice here, but the user may still finish without
                // writing.
                fm_SelectMethod->show();
                opt_Method[0]->setEnabled(true);
                opt_Method[0]->setChecked(true);
                cmd_Finish->show();
                cmd_Close->hide();
                SetHelp("APPID_FRMVERIFY_CANBE_ADJUSTED");
                cmd_Finish->setFocus();
            }
        }
        m_helpScreenId = std::string("ScreenID_") + kForm + "_Offset";
        cmd_Previous->setEnabled(true);
        cmd_Next->hide();
        Picture("Vorn_Offset.jpg");
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Next_Click", false);
    }
}

// Takes back what cmd_Next_Click showed and keeps the entered number, so it can be edited.
void frm_VerifyLevel::cmd_Previous_Click() {
    try {
        cmd_Previous->setEnabled(false);
        cmd_Next->show();
        cmd_Close->hide();
        cmd_Finish->hide();
        chk_Same->show();
        for (QWidget* x : std::initializer_list<QWidget*>{txt_Offset, lbl_Offset, lbl_UnitsOffset,
                                                          fm_SelectMethod, img_Warning, lbl_Warning,
                                                          lbl_Warning2})
            x->hide();
        // A ticked box means the entry is a copy of the reported level, and that must stay locked.
        if (!chk_Same->isChecked()) Lock(txt_ActualLevel, false);
        // Has to follow the hiding above: Callback holds a level back while the method choice or
        // the warning is visible, and the repeated report would be held again.
        s_ReadHeldUpdate();
        SetHelp("APPID_FRMVERIFY_START");
        Picture("Vorn_Reported_Actual.jpg");
        m_helpScreenId = std::string("ScreenID_") + kForm + "_Start";
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Previous_Click", false);
    }
}

// Finishes without writing, or stores the new calibration distance and waits for the device to
// report. A store that fails leaves the page on this step, with the choice still open.
void frm_VerifyLevel::cmd_Finish_Click() {
    if (opt_Method[1]->isChecked()) {
        done(QDialog::Accepted);
        o_User().s_VerifyLevelComplete();
        return;
    }
    bool stored = false;
    try {
        Hourglass busy;
        cls_VIDevice& d = *o_ActiveDevice;
        // The offset is in metres and the register in its own unit, hence the division. In steps
        // of 0.1 mm, 0.046 m adds 460 to the device value.
        ctx_txtCalibDist->setModifiedValue(binding::Reg(ctx_txtCalibDist).DeviceValue().toDouble() +
                                           d_LevelOffset / ToMetre(ctx_txtCalibDist));
        // Both flags are set before the store, because a report may arrive while it runs. Cleared
        // afterwards, b_NewValues could lose that report and the wait would run to its timeout.
        b_Adjusting = true;
        b_NewValues = false;
        std::vector<binding::MultiControlTag> none;
        const auto codes = binding::gfla_StoreSmartControls({ctx_txtCalibDist}, {}, none);
        // Nothing written (a write-protected device) or a refused item is no adjustment.
        stored = !codes.empty() && !d.CFail &&
                 std::all_of(codes.begin(), codes.end(), [](std::int32_t c) { return c == 0; });
        if (!stored) {
            b_Adjusting = false;
            gfl_ShellMsgBox(AppText("APPID_FRMVERIFY_STOREFAILED"), kStyleExclamation,
                            AppText("APPID_COMMON_VERIFYLEVEL"));
            return;
        }
        // The next report of the group, within the device's answer time; the re-read below
        // shows the corrected level in any case.
        if (d.DeviceState()) {
            // A timeout is no failure, since the value has been stored; only the end of the
            // program stops the sequence here.
            const auto r = hv::forms::WaitFor([this] { return b_NewValues; }, kDeviceAnswerTimeout,
                                              &Ctx().gb_EndProgram);
            if (r == hv::forms::WaitResult::EndProgram) return;
        }
        SleepDoEvents(700);
        s_ReadFrame();
    } catch (const std::exception& e) {
        b_Adjusting = false;
        gs_ReportException(e, kForm, "cmd_Finish_Click", false);
        return;
    }
    ShowAdjusted();
    o_User().s_VerifyLevelComplete();
}

void frm_VerifyLevel::ShowAdjusted() {
    // Hiding the method choice also releases the reported level: Callback applies new values
    // again, and the corrected level can appear.
    for (QWidget* x :
         std::initializer_list<QWidget*>{fm_SelectMethod, lbl_ActualProductLevel, txt_ActualLevel,
                                         lbl_Offset, txt_Offset, lbl_UnitsOffset, lbl_Units})
        x->hide();
    img_info[1]->show();
    lbl_Adjusted->show();
    Picture("Vorn_Reported.jpg");
    m_helpScreenId = std::string("ScreenID_") + kForm + "_Finish";
    // The correction is written and there is no step back, so Close is the one way on.
    cmd_Previous->hide();
    cmd_Finish->hide();
    cmd_Cancel->hide();
    cmd_Close->show();
    SetHelp("APPID_FRMVERIFY_ADJUSTED");
    cmd_Close->setFocus();
    // From now on the reported level follows the device again.
    b_Adjusting = false;
}

// In the immersed case no Finish step runs, so completion is reported here. Closing on an empty
// tank or a too large offset reports nothing, and after a correction cmd_Finish_Click has already
// done it.
void frm_VerifyLevel::cmd_Close_Click() {
    if (l_MeasMode == kImmersedProbe) o_User().s_VerifyLevelComplete();
    done(QDialog::Accepted);
}

// Also runs when the device asks its configuration forms to close. It writes nothing.
void frm_VerifyLevel::cmd_Cancel_Click() {
    done(QDialog::Rejected);
}

// The id follows the step: the load and Previous set the start screen, Next the offset screen and
// ShowAdjusted the finish screen.
void frm_VerifyLevel::cmd_Help_Click() {
    gs_GetHelp(m_helpScreenId);
}

// Cuts the events first, so that no report reaches a form that is being taken down. The form count
// and the pointer are handled after the try block, so they are put right even if removing the
// group fails.
void frm_VerifyLevel::Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    for (const auto& c : m_events) disconnect(c);
    try {
        // The group is removed under the name and CancelID it was created with. A form that never
        // got as far as creating one, or that worked offline, has nothing to remove.
        if (m_group.Created && o_ActiveDevice) {
            o_ActiveDevice->s_DestroyGroup(m_group.GroupName, m_group.CancelID);
            m_group.Created = false;
        }
        fl_SaveWindowState(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Unload", false);
    }
    if (m_counted && Ctx().o_AppSettings)
        Ctx().o_AppSettings->FormCount(std::int16_t(Ctx().o_AppSettings->FormCount() - 1));
    m_counted = false;
    // Matters when the form closes before the first values came, while its wait pointer is still
    // set; otherwise the call does nothing.
    WaitPointer(false);
}

}  // namespace gdx::pages::calib
