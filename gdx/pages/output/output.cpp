/*
 * Builds and runs the output page: a tab for the variable assignment, one for each of two analog
 * outputs and one for temperature sensors. The constructor turns lists of rows into controls;
 * BeforeBinding then picks the registers that suit the device family, and AfterBinding fills in
 * texts, hardware limits and the table of output sources. Online, TabChange creates or switches on
 * groups whose values arrive in GroupValues; offline, ReadOffline fetches the values directly. An
 * output's range depends on its source, so the source must be known before the range boxes are
 * bound. KLT and VRN keep one pair of range registers per output and change its unit, while YSL
 * and BSK change to another pair of registers.
 */
#include "gdx/pages/output/output.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "controls/widgetpack/updown.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/binding/registerlink.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/units.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/pages/output/calibrateaout.h"
#include "gdx/pages/output/looptest.h"
#include "gdx/pages/rows.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using binding::Get;
using binding::Reg;
using binding::Set;

namespace {

// Two kinds of number stand here: kUnitTime and kUnitCurrent are unit types, passed as unitType,
// while kNoUnit and kUnitMA are unit codes, passed as unit or set as DeviceUnit and OutputUnit.
// They must not be swapped.
constexpr int kUnitTime = 8;
constexpr int kUnitCurrent = 7;
constexpr int kNoUnit = 52;
constexpr int kUnitMA = 37;

// Tells whether the display unit comes from the application settings. Among the source types
// below, 0 to 3 do so; 6 and 11 keep the unit that came with the register.
bool SettingsDriven(int unitType) {
    return unitType >= 0 && unitType <= 5;
}

// A value as a whole number; one outside the 32-bit range, or none, counts as -1.
std::int32_t Whole(const QVariant& v) {
    // The range is checked before rounding, and as both bounds are whole numbers the rounded value
    // still fits the cast: 2147483646.6 becomes 2147483647. Text that is not a number leaves ok
    // false. Halves round away from zero, so 2.5 gives 3.
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) && d >= -2147483648.0 && d <= 2147483647.0
               ? std::int32_t(std::llround(d))
               : -1;
}

// The names of one table's rows that carry a number: "#" becomes `number`, "@" `channel`.
// They live as long as the table.
class Names {
public:
    // The two numbers differ by one in this page's use: controls count outputs and sensors from 1,
    // channels count from 0. The second output is Names(2, 1).
    Names(int number, int channel)
        : m_number(std::to_string(number)), m_channel(std::to_string(channel)) {}
    // Replaces placeholders until none is left; the digits put in contain neither sign, so the
    // loop ends. With Names(2, 1), "ctx_cboAO#OutputSource" gives "ctx_cboAO2OutputSource" and
    // "Aout-AlarmModeChannel@" gives "Aout-AlarmModeChannel1".
    const char* operator()(std::string s) {
        for (std::size_t p; (p = s.find_first_of("#@")) != std::string::npos;)
            s.replace(p, 1, s[p] == '#' ? m_number : m_channel);
        // The rows keep this bare pointer, so the string must not move. Adding at the end of a
        // deque leaves its elements in place; a vector would move them as it grows, and short
        // strings, stored inside the object, would leave dangling pointers.
        return m_names.emplace_back(std::move(s)).c_str();
    }

private:
    std::string m_number, m_channel;
    std::deque<std::string> m_names;
};

// A tab's rows in a column that scrolls up and down, asking for the rows' own size: the page
// stands as tall as its rows where the main window's child area has the room, and the rows of
// an output with its Advanced frame open scroll where it has not.
class RowsColumn : public QScrollArea {
public:
    explicit RowsColumn(QWidget* parent) : QScrollArea(parent) {
        setObjectName("scr_Rows");
        setFrameShape(QFrame::NoFrame);
        // The rows' frame follows the width of the viewport, which is why the horizontal bar can
        // stay off.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The size asked for is that of the rows and not QScrollArea's own hint, which is capped and
    // would not let the page grow with its rows. Before a widget is set there is only an empty
    // size to start from.
    QSize sizeHint() const override { return Around(widget() ? widget()->sizeHint() : QSize()); }
    QSize minimumSizeHint() const override {
        return Around(widget() ? widget()->minimumSizeHint() : QSize());
    }

protected:
    // The rows' new height (rows built, Advanced opened or closed) reaches the page's fit: their
    // layout asks the rows themselves, standing in a viewport without one.
    bool eventFilter(QObject* watched, QEvent* e) override {
        // QScrollArea installs itself as event filter on the widget given to setWidget, so no
        // further registration is needed. The event goes on to the base class, which does its own
        // work on the widget's events.
        if (watched == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, e);
    }

private:
    QSize Around(QSize content) const {
        // The bar's width is added while the bar shows, so that it does not cover the rows' right
        // edge. Without a frame, rows of 400 by 300 beside a bar 16 wide ask for 416 by 300.
        const int bar =
            verticalScrollBar()->isVisible() ? verticalScrollBar()->sizeHint().width() : 0;
        return content + QSize(bar + 2 * frameWidth(), 2 * frameWidth());
    }
};

// A plain container of a tab's rows, filling the tab.
QFormLayout* TabForm(QWidget* tab, const char* name) {
    // The scroll area takes ownership of the frame in setWidget, and the tab owns the scroll area
    // through its layout. The form returned belongs to the inner frame, so parentWidget() on it
    // gives that frame and not the tab; BuildOutput relies on this.
    auto* frame = new QWidget(tab);
    frame->setObjectName(name);
    auto* column = new RowsColumn(tab);
    column->setWidget(frame);
    (new QVBoxLayout(tab))->addWidget(column);
    return new QFormLayout(frame);
}

// The position in this list is the value of the output source on YSL and BSK, so the order is
// fixed by the device. AfterBinding makes two register names from each stem: source 4 gives
// "Aout-Volume_HiRange" and "Aout-Volume_LoRange".
constexpr std::array<const char*, 13> kSourceStems{
    "Level", "Ullage", "LevelRate", "Amplitude", "Volume",  "Temp1",  "Temp2",
    "Temp3", "Temp4",  "Temp5",     "Temp6",     "UserDef", "AvgTemp"};
// Runs in step with kSourceStems: position 4, "Volume", has unit type 3, and position 11,
// "UserDef", has type 11. An entry added to one list needs its partner here at the same position.
constexpr std::array<std::int32_t, 13> kSourceUnitTypes{0, 0, 1, 6, 3, 2, 2, 2, 2, 2, 2, 11, 2};

}  // namespace

frm_Output::frm_Output(QWidget* parent)
    : DevicePage({"frm_Output", "APPID_COMMON_OUTPUT", "APPID_FRMOP_TABOUTPUT_", 4, 9375, 6840,
                  9375, 6840, "APPID_STORE_FAILED", "APPID_READFAILED_ERRMSG", false},
                 parent) {
    tab_Form->setObjectName("tab_Output");
    // A tab's index is the number that TabChange, TabLists, ReadOnline and ReadOffline switch on,
    // and the last member lists the groups that serve it. The output tabs have two groups each, so
    // that the range can be created later than the rest.
    Tabs[0] = {"APPID_COMMON_GENERAL", {"KLT,VRN", "", ""}, {kVarAssign}};
    Tabs[1] = {"APPID_COMMON_ANALOGOUT1", {"", "", ""}, {kAO1Group, kAO1RangeGroup}};
    Tabs[2] = {"APPID_COMMON_ANALOGOUT2", {"YSL,BSK", "", ""}, {kAO2Group, kAO2RangeGroup}};
    Tabs[3] = {"APPID_COMMON_LBLTEMPER", {"YSL,BSK", "", ""}, {kTempGroup}};
    // The position in this list is the group's index in Groups, which the k...Group constants
    // address, so the order must agree with them. One number serves as all three ids of a group.
    const std::array<std::pair<const char*, int>, 6> groups{{{"OUTPUT1", 31},
                                                             {"OUTPUT2", 32},
                                                             {"OUTPUT5", 34},
                                                             {"OUTPUT4", 35},
                                                             {"OUTPUT7", 37},
                                                             {"OUTPUT8", 38}}};
    Groups.resize(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Groups[i].GroupName = groups[i].first;
        Groups[i].TransID = Groups[i].CancelID = Groups[i].GroupID = groups[i].second;
    }
    // The channel, 0 or 1, goes into control names and register tags, so it must be set before
    // BuildControls. AO[0] keeps the groups its type gives it; AO[1] needs its own, or both
    // outputs would work on the same groups.
    AO[0].Channel = 0;
    AO[1].Channel = 1;
    AO[1].Group = kAO2Group;
    AO[1].RangeGroup = kAO2RangeGroup;
    BuildControls();
}

frm_Output::~frm_Output() = default;

// The family code in lower case, or an empty string without an active device, in which case both
// family tests below answer no. A device of neither family is possible, so code that branches on
// them must cope with two negative answers.
std::string frm_Output::DeviceType() const {
    return o_ActiveDevice ? Lower(o_ActiveDevice->DeviceType()) : std::string();
}
bool frm_Output::KeltOrVorn() const {
    const std::string t = DeviceType();
    return t == "klt" || t == "vrn";
}
bool frm_Output::YsoldeOrBrask() const {
    const std::string t = DeviceType();
    return t == "ysl" || t == "bsk";
}

// The order is a contract: GroupValues saves the four values by position in SavedRange and
// s_GetOutputSourceUnit puts them back by the same position.
std::array<w::ctx_GDXTextBox*, 4> frm_Output::FourBoxes(const Output& o) const {
    return {o.txtUpperRange, o.txtLowerRange, o.txtUSL, o.txtLSL};
}

namespace {

// An output's source, range and alarm modes.
std::vector<PageRow> SourceRows(frm_Output::Output& o, Names& name) {
    const char* all = "YSL,BSK,KLT,VRN";
    const char* kv = "KLT,VRN";
    // The two range rows carry no tag, as their registers depend on the family or the source:
    // BeforeBinding sets them for KLT and VRN, BindToSource for YSL and BSK. The tags of source
    // and alarm mode given here hold for YSL and BSK; BeforeBinding replaces them for the others.
    return {{.name = name("ctx_cboAO#OutputSource"),
             .kind = Ctl::Combo,
             .tag = name("Aout-VarNumberChannel@"),
             .families = all,
             .label = name("ctx_lblAO#OutputSource"),
             .into = o.cboOutputSource,
             .labelInto = o.lblOutputSource},
            {.name = name("ctx_txtAO#UpperRange"),
             .kind = Ctl::Number,
             .families = all,
             .label = name("lbl_AOUT#UpperRange"),
             .caption = "APPID_FRMOUTPUT_LBLAOUTUPPERRANGE",
             .digits = 5,
             .into = o.txtUpperRange},
            {.name = name("ctx_txtAO#LowerRange"),
             .kind = Ctl::Number,
             .families = all,
             .label = name("lbl_AOUT#LowerRange"),
             .caption = "APPID_FRMOUTPUT_LBLAOUTLOWERRANGE",
             .digits = 5,
             .into = o.txtLowerRange},
            {.name = name("ctx_cboAO#AlarmMode"),
             .kind = Ctl::Combo,
             .tag = name("Aout-AlarmModeChannel@"),
             .families = all,
             .label = name("ctx_lblAO#AlarmMode"),
             .into = o.cboAlarmMode,
             .labelInto = o.lblAlarmMode},
            {.name = name("pic_AnalogOut#"),
             .kind = Ctl::Picture,
             .flags = kRowBeside,
             .into = o.picAnalogOut},
            {.name = name("ctx_chkAlarmDisableAO#"),
             .kind = Ctl::Check,
             .tag = name("Aout-AlarmConfig_CH@.Disable_Limit_Alarm"),
             .families = all,
             .versions = "1C0,1C0,,",
             .into = o.chkAlarmDisable},
            {.name = name("ctx_cboAO#AlarmModeFailure"),
             .kind = Ctl::Combo,
             .tag = name("Aout-AlarmModeFail_CH@"),
             .families = kv,
             .label = name("ctx_lblAO#AlarmModeFailure"),
             .into = o.cboAlarmModeFailure}};
}

// An output's readings and limits, then its service buttons.
std::vector<PageRow> ReadingRows(frm_Output::Output& o, Names& name) {
    // A few names and tags of the two outputs do not follow the "#" and "@" pattern and are chosen
    // by this flag: the first output's current is "AOutInfo-Current", the second's
    // "AOutInfo-CurrentAout1".
    const bool first = o.Channel == 0;
    const char* all = "YSL,BSK,KLT,VRN";
    const char* kv = "KLT,VRN";
    // Minimum versions run in step with the families: with the list above, 9A0 belongs to YSL and
    // to BSK, 1C0 to KLT.
    const char* slMin = "9A0,9A0,1C0,";
    const char* service = name("fm_CalibrateAout#");
    // The common shape of the current readings. The last parameter is a reference to the output's
    // own pointer, so that the row leads to the member the finished control goes into; a pointer
    // taken by value would leave that member unset.
    const auto current = [&](const char* field, const char* label, const char* tag,
                             const char* families, w::ctx_GDXTextBox*& into) {
        return PageRow{.name = name(field),
                       .kind = Ctl::Number,
                       .tag = name(tag),
                       .families = families,
                       .label = name(label),
                       .unit = kUnitMA,
                       .unitType = kUnitCurrent,
                       .digits = 5,
                       .flags = kRowInput,
                       .into = into};
    };
    // The order of the rows is their order on the form, and a row with kRowBeside stands on the
    // line of the row before it. Moving such a row, or putting another in front of it, changes its
    // neighbour.
    return {current("ctx_txtAO#OutputCurrent", "ctx_lblAO#OutputCurrent",
                    first ? "AOutInfo-Current" : "AOutInfo-CurrentAout1", all, o.txtOutputCurrent),
            // The output's state beside its current.
            {.name = first ? "ctx_imgAO1PVStatus" : "ctx_imgAO2SVStatus",
             .kind = Ctl::Image,
             .tag = name("AOutInfo-StatusAout@"),
             .families = all,
             .flags = kRowInput | kRowBeside,
             .into = o.imgStatus},
            // Each saturation current from the register of its own end: bound crosswise, the
            // high one would show the device's 3.8 mA and the low one its 20.5 mA.
            current("ctx_txtAO#HighSatCurrent", "ctx_lblAO#HighSatCurrent",
                    "AOutInfo-SaturationUpperAout@", kv, o.txtHighSatCurrent),
            current("ctx_txtAO#LowSatCurrent", "ctx_lblAO#LowSatCurrent",
                    "AOutInfo-SaturationLowerAout@", kv, o.txtLowSatCurrent),
            {.name = name("ctx_txtAO#ElapsedTime"),
             .kind = Ctl::Number,
             .tag = name("DevInfo-ElapsedTimeAout@Calib"),
             .families = kv,
             .label = first ? "ctx_lblAO1ElapsedTime" : "ctx_lblAO2ElapseTime",
             .unitType = kUnitTime,
             .flags = kRowInput,
             .into = o.txtElapsedTime},
            // The hidden factory alarm currents show through the labels beside, on a line of
            // their own caption.
            {.name = name("ctx_txtAO#HighSatLimit"),
             .kind = Ctl::Number,
             .tag = name("FactoryAout-HiAlarmCurr_CH@"),
             .families = kv,
             .label = name("lbl_AO#AlarmCurrents"),
             .caption = "APPID_FRMOUTPUT_LBLALARMCURRENTS",
             .unit = kUnitMA,
             .unitType = kUnitCurrent,
             .digits = 5,
             .into = o.txtHighSatLimit,
             .labelInto = o.lblAlarmCurrents},
            {.name = name("ctx_txtAO#LowSatLimit"),
             .kind = Ctl::Number,
             .tag = name("FactoryAout-LoAlarmCurr_CH@"),
             .families = kv,
             .unit = kUnitMA,
             .unitType = kUnitCurrent,
             .digits = 5,
             .flags = kRowBeside,
             .into = o.txtLowSatLimit},
            {.name = name("lbl_HighSatLimitAO#"),
             .kind = Ctl::Picture,
             .flags = kRowBeside,
             .into = o.lblHighSatLimit},
            {.name = name("lbl_LowSatLimitAO#"),
             .kind = Ctl::Picture,
             .flags = kRowBeside,
             .into = o.lblLowSatLimit},
            {.name = name("ctx_txtAO#USL"),
             .kind = Ctl::Number,
             .tag = name("AOutInfo-USLAout@"),
             .families = all,
             .versions = slMin,
             .label = name("ctx_lblAO#USL"),
             .unitType = 0,
             .digits = 5,
             .flags = kRowInput,
             .into = o.txtUSL},
            {.name = name("ctx_txtAO#LSL"),
             .kind = Ctl::Number,
             .tag = name("AOutInfo-LSLAout@"),
             .families = all,
             .versions = slMin,
             .label = name("ctx_lblAO#LSL"),
             .unitType = 0,
             .digits = 5,
             .flags = kRowInput,
             .into = o.txtLSL},
            {.name = name("img_AO#NotAvailable"), .kind = Ctl::Button, .into = o.imgNotAvailable},
            {.name = name("cmd_AoutAdvanced#"),
             .kind = Ctl::Button,
             .key = "APPID_CMDADVANCED",
             .into = o.cmdAoutAdvanced},
            {.name = service,
             .kind = Ctl::Frame,
             .key = "APPID_FRMCOMMON_CMDADVNCD",
             .into = o.fmCalibrateAout},
            {.name = name("cmd_AO#LoopTest"),
             .kind = Ctl::Button,
             .key = "APPID_COMMON_CMDLOOPTEST",
             .in = service,
             .into = o.cmdLoopTest},
            {.name = name("cmd_CalibrateDAC#"),
             .kind = Ctl::Button,
             .key = "APPID_COMMON_CMDCALIBRATEDAC",
             .in = service,
             .flags = kRowBeside,
             .into = o.cmdCalibrateDAC}};
}

}  // namespace

// ---- layout ----

void frm_Output::BuildControls() {
    // Tab 0: the variables with damping and start-up behaviour, then the alarm suppression.
    QWidget* t0 = TabPage(0);
    // The tab is a column of the form and, below it, the start-up text. That text is built with
    // the rows but marked kRowUnplaced, so it shows up in the layout only because it is added by
    // hand further down.
    auto* v0 = new QVBoxLayout(t0);
    auto* fm_VariableAssignment = new QWidget(t0);
    fm_VariableAssignment->setObjectName("fm_VariableAssignment");
    const char* kv = "KLT,VRN";
    const char* vars = "fm_VarAssign";
    // The versions 2J0 for the start-up mode and 2C0 for the alarm suppression appear again in
    // BeforeBinding, which shows the explaining text by them. Change both places together.
    BuildTab(0, new QFormLayout(fm_VariableAssignment),
             {{.name = vars, .kind = Ctl::Frame, .key = "APPID_FRMOP_TABOUTPUT_VARASSGN"},
              {.name = "ctx_cboPV",
               .kind = Ctl::Combo,
               .tag = "HART-PV",
               .families = kv,
               .label = "ctx_lblPV",
               .in = vars,
               .into = ctx_cboPV,
               .labelInto = ctx_lblPV},
              {.name = "ctx_cboSV",
               .kind = Ctl::Combo,
               .tag = "HART-SV",
               .families = kv,
               .label = "ctx_lblSV",
               .in = vars,
               .into = ctx_cboSV,
               .labelInto = ctx_lblSV},
              {.name = "ctx_cboTV",
               .kind = Ctl::Combo,
               .tag = "HART-TV",
               .families = kv,
               .label = "ctx_lblTV",
               .in = vars,
               .into = ctx_cboTV,
               .labelInto = ctx_lblTV},
              {.name = "ctx_cbo4V",
               .kind = Ctl::Combo,
               .tag = "HART-FV",
               .families = kv,
               .label = "ctx_lbl4V",
               .in = vars,
               .into = ctx_cbo4V,
               .labelInto = ctx_lbl4V},
              {.name = "lbl_VarAssgnInfo",
               .kind = Ctl::Caption,
               .key = "APPID_FRMOP_VARASSGNINFO",
               .into = lbl_VarAssgnInfo},
              {.name = "ctx_txtDampingValue",
               .kind = Ctl::Number,
               .tag = "Sip-DampingValue",
               .families = kv,
               .label = "ctx_lblDampingValue",
               .unitType = kUnitTime,
               .digits = 6,
               .into = ctx_txtDampingValue,
               .labelInto = ctx_lblDampingValue},
              {.name = "ctx_cboStartupOperationMode",
               .kind = Ctl::Combo,
               .tag = "SipAux-StartupOperationMode",
               .families = "VRN",
               .versions = "2J0",
               .label = "ctx_lblStartupOperationMode",
               .into = ctx_cboStartupOperationMode,
               .labelInto = ctx_lblStartupOperationMode},
              {.name = "lbl_StartupOperationModeInfo",
               .kind = Ctl::Caption,
               .key = "APPID_FRMOP_STARTUPOPERATIONMODEINFO",
               .flags = kRowUnplaced,
               .into = lbl_StartupOperationModeInfo},
              // A setting as the damping is one: its caption beside it, on a row of the form.
              {.name = "ctx_chkSuppressAlarm",
               .kind = Ctl::Check,
               .tag = "Aout-AlarmConfig_CH0.Delay_Meas_Alarm_During_Startup",
               .families = "KLT",
               .versions = "2C0",
               .label = "lbl_SuppressLabel",
               .caption = "APPID_FRMOP_SUPPRESS_LABEL",
               .into = ctx_chkSuppressAlarm,
               .labelInto = lbl_SuppressLabel}});
    // The variables' captions are the page's own.
    const std::pair<QObject*, const char*> captions[] = {{ctx_lblPV, "APPID_FRMOUTPUT_LBLPV"},
                                                         {ctx_lblSV, "APPID_FRMOUTPUT_LBLSV"},
                                                         {ctx_lblTV, "APPID_FRMOUTPUT_LBLTV"},
                                                         {ctx_lbl4V, "APPID_FRMOUTPUT_LBLFV"}};
    // The label keeps the key and not the text; AfterBinding reads "Tag" back and sets the caption
    // in the language then in use.
    for (const auto& [label, key] : captions) Set(label, "Tag", key);
    // The hint is a sentence or two: it wraps within the frame rather than widening the tab.
    lbl_VarAssgnInfo->setWordWrap(true);
    lbl_StartupOperationModeInfo->setWordWrap(true);
    // The start-up text explains the form's last row: the Vorn's start-up mode, the Kelt's
    // alarm suppression at start-up.
    v0->addWidget(fm_VariableAssignment);
    v0->addWidget(lbl_StartupOperationModeInfo);
    v0->addStretch();

    // The loop must go by reference: BuildOutput fills the members of AO and connects signals to
    // these very elements, which live as long as the page.
    for (Output& o : AO) BuildOutput(o);
    BuildTemperature();
}

void frm_Output::BuildTemperature() {
    // Only the gauges have temperature sensors.
    constexpr const char* kGauges = "YSL,BSK";
    const char* mount = "fm_SensorMountLevel";
    std::vector<PageRow> rows{
        {.name = "ctx_updTempNumberOfSensors",
         .kind = Ctl::UpDown,
         .tag = "Temperature-NumSensors",
         .families = kGauges,
         .versions = "1B7,1B7",
         .label = "ctx_lblTempNumberOfSensors",
         .into = ctx_updTempNumberOfSensors},
        {.name = "ctx_cboTempSensorType",
         .kind = Ctl::Combo,
         .tag = "Temperature-ConvMethod",
         .families = kGauges,
         .versions = "1B7,1B7",
         .label = "ctx_lblTempSensorType",
         .into = ctx_cboTempSensorType},
        {.name = mount, .kind = Ctl::Frame, .key = "APPID_FRMOP_TABTEMP_FMSENSORMOUNTINGLEVEL"},
        {.name = "ctx_lblTempSensorLevel",
         .kind = Ctl::Label,
         .families = kGauges,
         .versions = "1A3,1A3",
         .key = "APPID_FRMOP_TABTEMP_LBLSENSORLEVEL",
         .in = mount}};
    // One set of names per sensor, kept until BuildTab has run, since the rows point into them.
    // The deque also keeps the reference taken in the loop valid while further sets are added.
    std::deque<Names> names;
    for (int n = 0; n < 6; ++n) {
        // Sensors are numbered from 1 in names and tags and from 0 in the arrays: n = 0 gives
        // "Temperature-T1_Position" and fills ctx_txtTempSensor[0].
        Names& name = names.emplace_back(n + 1, n);
        const std::size_t i = std::size_t(n);
        rows.push_back({.name = name("ctx_txtTempSensor#"),
                        .kind = Ctl::Number,
                        .tag = name("Temperature-T#_Position"),
                        .families = kGauges,
                        .versions = "1C4,1C4",
                        .label = name("ctx_lblTempSensor#"),
                        .in = mount,
                        .unitType = 0,
                        .digits = n == 0 ? 4 : 5,
                        .into = ctx_txtTempSensor[i],
                        .labelInto = ctx_lblTempSensor[i]});
        // The sensor's state stands on the line of its position box, so this row must directly
        // follow the one above.
        rows.push_back({.name = name("ctx_imgTempSensor#"),
                        .kind = Ctl::Image,
                        .tag = name("Temp_Info-Status_#"),
                        .families = kGauges,
                        .versions = "1B7,1B7",
                        .in = mount,
                        .flags = kRowInput | kRowBeside,
                        .into = ctx_imgTempSensor[i]});
    }
    rows.push_back({.name = "pic_TankTempSensors", .kind = Ctl::Picture});
    BuildTab(3, TabForm(TabPage(3), "fm_Temperature"), rows);
    // A count of sensors: no unit beside it.
    Set(ctx_updTempNumberOfSensors, "UnitType", kUnitNone);
    Set(ctx_updTempNumberOfSensors, "UnitEnable", false);

    // An edit of the count works on OutputValue, the value in the control, so the sensor boxes
    // follow before anything is stored; GroupValues and ReadOffline use DeviceValue instead. The
    // tab order is renewed because boxes have been enabled or disabled. Exceptions are caught here
    // since Qt does not support throwing through a signal.
    connect(ctx_updTempNumberOfSensors, &w::ctx_GDXUpDown::OutputValueChange, this, [this] {
        try {
            SensorCountRule(Whole(Get(ctx_updTempNumberOfSensors, "OutputValue")));
            s_SetTabOrder();
        } catch (const std::exception& e) {
            gs_ReportException(e, m_frame.name, "ctx_updTempNumberOfSensors_OutputValueChange",
                               false);
        }
    });
}

void frm_Output::BuildOutput(Output& o) {
    // Both lists of rows take their strings from this object, so it must live until the second
    // BuildTab has returned.
    Names name(o.Channel + 1, o.Channel);
    QFormLayout* form = TabForm(TabPage(o.Tab()), name("fm_AnalogOut#"));
    // Two calls fill the same form, the second adding its rows below those of the first.
    BuildTab(o.Tab(), form, SourceRows(o, name));
    BuildTab(o.Tab(), form, ReadingRows(o, name));
    // The state mark keeps its own size beside the current's field.
    o.imgStatus->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    o.imgNotAvailable->setFlat(true);
    // The mark the user clicks for the missing hardware's explanation.
    o.imgNotAvailable->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    // Hidden until s_CheckHardware finds a HART device without this output. The service frame
    // stays closed until the Advanced button is clicked.
    o.imgNotAvailable->hide();
    o.fmCalibrateAout->hide();
    // Stand-ins of the sensor limits, unplaced: they hold nothing a user could read or type,
    // so they take no room and no focus.
    QWidget* frame = form->parentWidget();
    // The frame owns both boxes though no layout holds them; AfterBinding sets their visibility by
    // whether the device supports the real limits.
    o.txtUSLDummy = new QLineEdit(frame);
    o.txtUSLDummy->setObjectName(name("txt_AO#USLDummy"));
    o.txtLSLDummy = new QLineEdit(frame);
    o.txtLSLDummy->setObjectName(name("txt_AO#LSLDummy"));
    for (QLineEdit* dummy : {o.txtUSLDummy, o.txtLSLDummy}) {
        dummy->setFixedSize(0, 0);
        dummy->setReadOnly(true);
        dummy->setFocusPolicy(Qt::NoFocus);
    }
    // The connections come last because they need the controls that the calls to BuildTab have put
    // into the output's members.
    ConnectOutput(o);
}

void frm_Output::ConnectOutput(Output& o) {
    const QString procedure =
        QString("ctx_cboAO%1OutputSource_OutputValueChange").arg(o.Channel + 1);
    // The lambda holds a reference to an element of AO, a member of the page. With the page as
    // context object, Qt drops the connection when the page is destroyed, so the reference cannot
    // outlive its output.
    connect(o.cboOutputSource, &w::ctx_GDXComboBox::OutputValueChange, this, [this, &o, procedure] {
        try {
            OutputSourceChange(o);
        } catch (const std::exception& e) {
            gs_ReportException(e, m_frame.name, S(procedure), false);
        }
    });
    // No try block is needed here, as s_LoadAlarmModePic reports standard exceptions itself.
    connect(o.cboAlarmMode, &w::ctx_GDXComboBox::OutputValueChange, this,
            [this, &o] { s_LoadAlarmModePic(o); });
    connect(o.cmdAoutAdvanced, &QPushButton::clicked, this,
            [this, &o] { cmd_AoutAdvanced_Click(o); });
    connect(o.cmdCalibrateDAC, &QPushButton::clicked, this,
            [this, &o] { cmd_CalibrateDAC_Click(o); });
    connect(o.cmdLoopTest, &QPushButton::clicked, this, [this, &o] { cmd_LoopTest_Click(o); });
    connect(o.imgNotAvailable, &QPushButton::clicked, this,
            [] { gfl_ShellMsgBox(AppText("APPID_COMMON_HWINFO"), kStyleInformation, ""); });
}

// ---- load ----

void frm_Output::ShowAlarmCurrents(Output& o) {
    // Copies the two hidden boxes into the labels that show them, so it has to run after new
    // values arrive; GroupValues and ReadOffline call it. A value "21" with the unit "mA" gives
    // "21 mA", without a unit it stays "21", and an empty value empties the label.
    for (const auto& [label, entry] : {std::pair{o.lblHighSatLimit, o.txtHighSatLimit},
                                       std::pair{o.lblLowSatLimit, o.txtLowSatLimit}}) {
        const QString value = entry->ShownText(), unit = entry->UnitLabelCaption();
        label->setText(value.isEmpty() || unit.isEmpty() ? value : value + ' ' + unit);
    }
}

// Needs an active device. Runs ahead of the binding because it changes the tags the controls are
// bound by.
void frm_Output::BeforeBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    for (Output& o : AO) {
        // A range saved from the device shown before must not be put into the boxes of the next
        // one, so the flag falls here.
        o.Advanced = o.RangeSaved = false;
        o.txtLowSatLimit->setVisible(false);
        o.txtHighSatLimit->setVisible(false);
    }
    // Both flags hold back OutputSourceChange: while controls are being bound, a change of the
    // source must neither read nor create a range group.
    b_ReadDone = b_FormLoaded = false;
    const std::string t = DeviceType();
    const std::string v = d.DeviceVersion();
    const bool startup = (t == "vrn" && gfl_VersionComp(v, "2J0") >= 0) ||
                         (t == "klt" && gfl_VersionComp(v, "2C0") >= 0);
    lbl_StartupOperationModeInfo->setVisible(startup);
    for (Output& o : AO) {
        // YSL and BSK have no alarm current registers on this page, so their labels go. KLT and
        // VRN show them depending on DeviceState.
        if (YsoldeOrBrask()) {
            o.lblHighSatLimit->hide();
            o.lblLowSatLimit->hide();
        } else if (KeltOrVorn()) {
            o.lblHighSatLimit->setVisible(d.DeviceState());
            o.lblLowSatLimit->setVisible(d.DeviceState());
        }
        // isHidden tells whether the label itself was hidden. isVisible would also be false while
        // the page or its tab is not on screen, and the caption would then be hidden without
        // reason.
        o.lblAlarmCurrents->setVisible(!o.lblHighSatLimit->isHidden());
    }
    if (KeltOrVorn()) {
        // These families choose the PV and SV on the output tabs and keep one range pair each.
        for (Output& o : AO) {
            // The source box of output 1 is bound to "HART-PV" and that of output 2 to "HART-SV",
            // the same registers as the first two boxes of tab 0. EnableVariableChoice and
            // StoreTab take care of this double access. For channel 1 the range tags are
            // "Aout-UpperRangeValue_CH1" and "Aout-LowerRangeValue_CH1".
            const std::string ch = std::to_string(o.Channel);
            for (QObject* c : std::initializer_list<QObject*>{o.cboOutputSource, o.lblOutputSource})
                Set(c, "DeviceTag", o.Channel == 0 ? "HART-PV" : "HART-SV");
            Set(o.txtUpperRange, "DeviceTag", Q("Aout-UpperRangeValue_CH" + ch));
            Set(o.txtLowerRange, "DeviceTag", Q("Aout-LowerRangeValue_CH" + ch));
            for (QObject* c : std::initializer_list<QObject*>{o.lblAlarmMode, o.cboAlarmMode})
                Set(c, "DeviceTag", Q("Aout-AlarmModeMeas_CH" + ch));
        }
    }
}

void frm_Output::AfterBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    for (Output& o : AO) {
        o.txtUSLDummy->setVisible(Supported(o.txtUSL));
        o.txtLSLDummy->setVisible(Supported(o.txtLSL));
    }
    b_FormLoaded = true;
    // Zero is outside the valid count of 1 to 6, so no sensor counts as present until the device's
    // own number has arrived.
    Set(ctx_updTempNumberOfSensors, "DeviceValue", 0);
    for (int n = 0; n < 6; ++n)
        Set(ctx_lblTempSensor[std::size_t(n)], "DeviceValue", QString::number(n + 1));
    for (auto* l : {ctx_lblPV, ctx_lblSV, ctx_lblTV, ctx_lbl4V})
        Set(l, "LabelCaption", AppQ(S(Get(l, "Tag").toString())));
    Set(ctx_chkSuppressAlarm, "CheckBoxCaption", AppQ("APPID_FRMOP_SUPPRESS_CHK_LABEL"));
    // The caption stands over the check box; where the device has none it would caption nothing.
    lbl_SuppressLabel->setVisible(!ctx_chkSuppressAlarm->DeviceTypeNotSupported() &&
                                  !ctx_chkSuppressAlarm->DeviceVerNotSupported());
    if (DeviceType() == "vrn") {
        // The list is emptied first, otherwise loading the page again would add the same three
        // entries once more. The numbers 0, 1 and 2 are the values behind the texts.
        QMetaObject::invokeMethod(ctx_cboStartupOperationMode, "ClearEnumList");
        ctx_cboStartupOperationMode->AddEnumEntry(AppQ("APPID_FRMOP_STARTUPOPERATIONMODE_DEFAULT"),
                                                  0);
        ctx_cboStartupOperationMode->AddEnumEntry(
            Q(binding::DeviceText("Suppress_Analog_High_Alarms_and_Set_Low_Alarm", kCsrEntries)),
            1);
        ctx_cboStartupOperationMode->AddEnumEntry(
            Q(binding::DeviceText("Suppress_Analog_and_Digital_Alarms_Disp_Conf_Level",
                                  kCsrEntries)),
            2);
    }
    // The sensor controls start disabled; SensorCountRule enables those that the count covers.
    for (int n = 0; n < 6; ++n) {
        Set(ctx_txtTempSensor[std::size_t(n)], "EnableControl", false);
        Set(ctx_imgTempSensor[std::size_t(n)], "EnableControl", false);
    }
    s_CheckHardware();
    // The alarm configuration of channel 0 has two records here: one for the check box on the
    // first output's tab and one for the suppression box on tab 0. The boxes belong to different
    // bits of one register, which is why a store changes a single bit and keeps the others.
    AO[0].AlarmTag = TagRecord(d, "Aout-AlarmConfig_CH0", 0, {AO[0].chkAlarmDisable});
    AO[1].AlarmTag = TagRecord(d, "Aout-AlarmConfig_CH1", 0, {AO[1].chkAlarmDisable});
    SuppressAlarmTag = TagRecord(d, "Aout-AlarmConfig_CH0", 0, {ctx_chkSuppressAlarm});
    // For families other than YSL and BSK the table stays empty, so a lookup cannot find registers
    // left from a device shown before.
    OutputSourceTable.clear();
    if (YsoldeOrBrask()) {
        OutputSourceTable.resize(kSourceStems.size());
        for (std::size_t i = 0; i < kSourceStems.size(); ++i) {
            OutputSourceRow& r = OutputSourceTable[i];
            r.HiRangeTag = std::string("Aout-") + kSourceStems[i] + "_HiRange";
            r.LoRangeTag = std::string("Aout-") + kSourceStems[i] + "_LoRange";
            r.UnitType = kSourceUnitTypes[i];
        }
        for (OutputSourceRow& r : OutputSourceTable) {
            // The defaults hold the unit and limits of each range register. Fetched once here,
            // they spare BindToSource a lookup at each change of the source.
            r.HiDefaults = d.ft_GetDefaultValues(r.HiRangeTag, 0);
            r.LoDefaults = d.ft_GetDefaultValues(r.LoRangeTag, 0);
        }
    }
    // These controls must not start out as waiting: TabChange creates a range group only when the
    // source is not waiting, and s_LoadAlarmModePic leaves the picture alone while the mode is.
    for (QObject* c : std::initializer_list<QObject*>{
             ctx_cboPV, ctx_cboSV, ctx_cboTV, ctx_cbo4V, ctx_txtDampingValue,
             ctx_cboStartupOperationMode, AO[0].cboOutputSource, AO[1].cboOutputSource,
             AO[0].cboAlarmMode, AO[1].cboAlarmMode, AO[0].txtLowerRange, AO[0].txtUpperRange,
             AO[1].txtLowerRange, AO[1].txtUpperRange, AO[0].cboAlarmModeFailure,
             AO[1].cboAlarmModeFailure})
        Set(c, "WaitingForData", false);
}

void frm_Output::s_CheckHardware() {
    try {
        // An empty entry means that the hardware has no say and TabVisible goes by the device's
        // support. Clearing first removes the verdicts on an earlier device, even if no device is
        // found below.
        m_hardwareTab.fill(std::nullopt);
        std::shared_ptr<cls_VIDevice> d = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (!d) return;
        // Behind a sensor bus connection the protocol of that bus counts, not the one the device
        // object reports.
        const std::string protocol =
            Lower(d->SensorBusConnection ? Ctx().gc_SensorBusProtocol : d->Protocol());
        // Under HART a missing output keeps its tab: the mark that explains the missing hardware
        // appears, and range and alarm settings are disabled. Under the other protocols the tab
        // itself is shown or hidden.
        const auto missing = [&](Output& o) {
            o.imgNotAvailable->setVisible(true);
            for (QObject* c :
                 std::initializer_list<QObject*>{o.txtUpperRange, o.txtLowerRange, o.cboAlarmMode,
                                                 o.chkAlarmDisable, o.cboAlarmModeFailure})
                Set(c, "EnableControl", false);
        };
        if (protocol == "modbus" || protocol == "ff") {
            m_hardwareTab[1] = false;
        } else if (protocol == "hart" && !d->AOut1Available()) {
            missing(AO[0]);
        }
        // The second output is judged apart from the first, since under Modbus its tab depends on
        // the hardware while FF hides it outright. For YSL and BSK the step after this one decides
        // about tab 1, whatever the protocol set above.
        if (protocol == "modbus")
            m_hardwareTab[2] = d->AOut2Available();
        else if (protocol == "ff")
            m_hardwareTab[2] = false;
        else if (protocol == "hart" && !d->AOut2Available())
            missing(AO[1]);
        // A wireless gauge of these families has no loop output.
        if (YsoldeOrBrask()) m_hardwareTab[1] = !d->Wireless();
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, "s_CheckHardware", false);
    }
}

// A hardware verdict, true or false, outranks the support found by family and version; without
// one, or for a tab outside 0 to 3, that support decides. Under FF, tab 2 is hidden even if its
// controls are supported.
bool frm_Output::TabVisible(int tab, bool supported) {
    if (tab >= 0 && tab < 4 && m_hardwareTab[std::size_t(tab)])
        return *m_hardwareTab[std::size_t(tab)];
    return supported;
}

// ---- tabs ----

PageLists frm_Output::TabLists(int tab, bool forStore) {
    // Gives the controls of a tab for reading or for storing; an unknown tab gets empty lists. The
    // range boxes are left out of the output tabs on purpose: ReadRangeBoxes and StoreTab handle
    // them separately.
    PageLists l;
    switch (tab) {
        case 0:
            l.Controls = {ctx_cboPV, ctx_cboSV,           ctx_cboTV,
                          ctx_cbo4V, ctx_txtDampingValue, ctx_cboStartupOperationMode};
            l.Linked = {ctx_chkSuppressAlarm};
            // The merge must come before the next line, which copies the record into the list;
            // done later, the edit would not reach the store. Asking for the store list therefore
            // changes the page's record as well.
            if (forStore) MergeCheckBox(SuppressAlarmTag, ctx_chkSuppressAlarm);
            l.Tags = {SuppressAlarmTag};
            break;
        case 1:
        case 2: {
            Output& o = AO[std::size_t(tab - 1)];
            // The two lists differ: the status image and the hidden alarm currents are read but
            // not stored, while the output current appears in the store list.
            if (forStore)
                l.Controls = {o.cboAlarmMode, o.cboAlarmModeFailure, o.txtOutputCurrent,
                              o.cboOutputSource};
            else
                l.Controls = {o.imgStatus,    o.txtHighSatLimit,     o.txtLowSatLimit,
                              o.cboAlarmMode, o.cboAlarmModeFailure, o.cboOutputSource};
            l.Linked = {o.chkAlarmDisable};
            if (forStore) MergeCheckBox(o.AlarmTag, o.chkAlarmDisable);
            l.Tags = {o.AlarmTag};
            break;
        }
        case 3:
            l.Controls = {ctx_updTempNumberOfSensors, ctx_cboTempSensorType};
            for (int n = 0; n < 6; ++n) {
                l.Controls.push_back(ctx_txtTempSensor[std::size_t(n)]);
                // The status images are readings, so the store list leaves them out.
                if (!forStore) l.Controls.push_back(ctx_imgTempSensor[std::size_t(n)]);
            }
            break;
        default:
            break;
    }
    return l;
}

// Puts the edit of one check box into the whole register value. With a device value of 5 and bit
// index 1, checking gives 7; with bit index 2, clearing gives 1. The other bits keep what the
// device last reported.
void frm_Output::MergeCheckBox(binding::MultiControlTag& tag, w::ctx_GDXCheckBox* box) {
    tag.OutputValue = tag.DeviceValue;
    tag.Modified = false;
    // With an unchanged box the record stays equal to the device's value and unmodified, which
    // also drops the result of an earlier merge.
    if (!Reg(box).Modified()) return;
    // The mask keeps the shift between 0 and 31; shifting a 32-bit value by 32 or more is
    // undefined in C++.
    const std::uint32_t bit = 1u << (std::uint32_t(box->BitFieldEntryIndex()) & 31u);
    std::uint32_t value = std::uint32_t(Whole(QVariant(tag.OutputValue)));
    value = box->CheckBoxValue() ? (value | bit) : (value & ~bit);
    // The way back goes through the signed type because Whole accepts the signed 32-bit range:
    // with bit 31 alone set, the value is -2147483648 and can be read again, whereas 2147483648
    // would be out of range.
    tag.OutputValue = double(std::int32_t(value));
    tag.Modified = true;
}

// On the output tabs the Advanced button comes before the failure mode, unlike the order of the
// rows, and the readings are left out. The other tabs use the base class's order.
std::vector<QWidget*> frm_Output::TabOrder(int tab) {
    if (tab != 1 && tab != 2) return DevicePage::TabOrder(tab);
    const Output& o = AO[std::size_t(tab - 1)];
    return {o.cboOutputSource,     o.txtUpperRange,   o.txtLowerRange,
            o.cboAlarmMode,        o.chkAlarmDisable, o.cmdAoutAdvanced,
            o.cboAlarmModeFailure, o.cmdLoopTest,     o.cmdCalibrateDAC};
}

// On KLT and VRN both places write the same register, so just one of them may be open for editing.
// With the first output present, the PV box on tab 0 is locked and the source box on tab 1 is the
// one to use.
void frm_Output::EnableVariableChoice() {
    // Where an analog output exists, its variable is chosen on that output's tab.
    Set(ctx_cboPV, "EnableControl", !o_ActiveDevice->AOut1Available());
    Set(ctx_cboSV, "EnableControl", !o_ActiveDevice->AOut2Available());
}

// Offline, a tab is read on its first visit and the Read flag spares later visits the traffic;
// StoreTab clears the flag where a store on one tab outdates another. Online, the tab's groups are
// created on the first visit and switched on again afterwards.
void frm_Output::TabChange(int t) {
    if (!Online()) {
        if (!Tabs[std::size_t(t)].Read) {
            cmd_Read_Click();
            Tabs[std::size_t(t)].Read = true;
        }
        return;
    }
    switch (t) {
        case 1:
        case 2: {
            Output& o = AO[std::size_t(t - 1)];
            // The index 2 - t picks the opposite output: tab 1 gives AO[1] and tab 2 gives AO[0].
            const Output& other = AO[std::size_t(2 - t)];
            SwitchOff(other.Group);
            SwitchOff(other.RangeGroup);
            SwitchOff(kTempGroup);
            if (Groups[std::size_t(o.Group)].Created) {
                SwitchOn(o.Group);
                // Before the source has arrived the range waits for it (GroupValues makes it):
                // bound now, it would show another source's registers.
                if (Groups[std::size_t(o.RangeGroup)].Created)
                    SwitchOn(o.RangeGroup);
                else if (!Reg(o.cboOutputSource).Waiting())
                    s_CreateRangeGroup(o);
            } else {
                PageLists l;
                // The source must stay first in this list: GroupValues recognises its arrival by
                // item number 1.
                l.Controls = {o.cboOutputSource,  o.imgStatus,         o.txtHighSatLimit,
                              o.txtLowSatLimit,   o.cboAlarmMode,      o.cboAlarmModeFailure,
                              o.txtOutputCurrent, o.txtHighSatCurrent, o.txtLowSatCurrent,
                              o.txtElapsedTime};
                l.Tags = {o.AlarmTag};
                s_LoadAlarmModePic(o);
                SwitchOff(o.RangeGroup);
                Create(o.Group, l);
                // The range boxes are not part of this group. They are marked as waiting until the
                // source arrives and GroupValues creates their own group.
                for (QObject* c : FourBoxes(o)) Set(c, "WaitingForData", true);
                SwitchOn(o.Group);
            }
            break;
        }
        case 3:
            for (int g : {kAO1Group, kAO1RangeGroup, kAO2Group, kAO2RangeGroup}) SwitchOff(g);
            if (Groups[kTempGroup].Created)
                SwitchOn(kTempGroup);
            else
                Create(kTempGroup, TabLists(3, false));
            break;
        case 0:
            for (int g : {kAO1Group, kAO1RangeGroup, kAO2Group, kAO2RangeGroup, kTempGroup})
                SwitchOff(g);
            if (Groups[kVarAssign].Created) {
                SwitchOn(kVarAssign);
            } else {
                PageLists l = TabLists(0, false);
                // The group gets the alarm register's record but not the check box linked to it,
                // in the same way as the groups of the output tabs.
                l.Linked.clear();
                Create(kVarAssign, l);
            }
            EnableVariableChoice();
            break;
        default:
            break;
    }
}

// ---- values ----

void frm_Output::GroupValues(int g) {
    // Takes over what has just arrived for one group. For an output this is the point where the
    // source becomes known and the range can follow, so the main group's values lead to the
    // creation of the range group.
    auto& group = Groups[std::size_t(g)];
    switch (g) {
        case kAO1Group:
        case kAO2Group: {
            Output& o = AO[g == kAO1Group ? 0 : 1];
            // The group works on its own copy of the record. Taking it back gives MergeCheckBox
            // the latest register value to change a bit in.
            if (!group.MultiTags.empty()) o.AlarmTag = group.MultiTags[0];
            // CallbackItems lists the items of this delivery by number, counted from 1. A delivery
            // without the source must not touch the range.
            const bool sourceDelivered =
                std::find(CallbackItems.begin(), CallbackItems.end(), 1) != CallbackItems.end();
            QObject* s = o.cboOutputSource;
            // The test against the bound source prevents a loop of work: without it, each repeated
            // delivery of an unchanged source would make the range group anew. A source that
            // failed, was not found or is not supported gives nothing to bind a range to.
            if (sourceDelivered && !RangeBoundToSource(o) && !Reg(s).Failed() &&
                !Get(s, "DeviceTagNotFound").toBool() && Supported(s)) {
                if (Groups[std::size_t(o.RangeGroup)].Created)
                    Recreate(o.RangeGroup);
                else
                    s_CreateRangeGroup(o);
            }
            s_LoadAlarmModePic(o);
            ShowAlarmCurrents(o);
            break;
        }
        case kAO1RangeGroup:
        case kAO2RangeGroup: {
            Output& o = AO[g == kAO1RangeGroup ? 0 : 1];
            // These families keep the same range registers whatever the source, so the values are
            // saved and shown again when a new source changes the unit. RangeSaved also keeps
            // OutputSourceChange from creating the group again.
            if (KeltOrVorn()) {
                o.RangeSaved = true;
                const auto boxes = FourBoxes(o);
                for (std::size_t i = 0; i < 4; ++i) o.SavedRange[i] = Reg(boxes[i]).DeviceValue();
            }
            break;
        }
        case kTempGroup:
            // The count from the device decides here, and an edit in the control takes effect
            // through its own signal.
            SensorCountRule(Whole(Reg(ctx_updTempNumberOfSensors).DeviceValue()));
            break;
        case kVarAssign:
            if (!group.MultiTags.empty()) SuppressAlarmTag = group.MultiTags[0];
            break;
        default:
            break;
    }
}

// A count of 3 enables sensors 1 to 3 and disables 4 to 6. A count outside 1 to 6, including the
// -1 that Whole gives for a missing value, disables all six.
void frm_Output::SensorCountRule(std::int32_t n) {
    const bool known = n >= 1 && n <= 6;
    for (int k = 0; k < 6; ++k) {
        const bool on = known && k < n;
        Set(ctx_txtTempSensor[std::size_t(k)], "EnableControl", on);
        Set(ctx_imgTempSensor[std::size_t(k)], "EnableControl", on);
    }
}

// ---- read and store ----

void frm_Output::ReadOnline(int t) {
    // Reading online means creating the tab's groups anew, so that their values are delivered
    // again. If the tab's main group does not exist yet, TabChange creates it, which fetches the
    // values as well.
    switch (t) {
        case 1:
        case 2: {
            Output& o = AO[std::size_t(t - 1)];
            if (!Groups[std::size_t(o.Group)].Created) return TabChange(t);
            // The range group may be missing although the main group exists, namely when the
            // source had not arrived, so both cases need handling.
            if (Groups[std::size_t(o.RangeGroup)].Created)
                Recreate(o.RangeGroup);
            else
                s_CreateRangeGroup(o);
            s_LoadAlarmModePic(o);
            Recreate(o.Group);
            break;
        }
        case 3:
            if (!Groups[kTempGroup].Created) return TabChange(t);
            Recreate(kTempGroup);
            break;
        case 0:
            if (!Groups[kVarAssign].Created) return TabChange(t);
            Recreate(kVarAssign);
            EnableVariableChoice();
            break;
        default:
            break;
    }
}

// Carries the result of a read from the list's copy into the page's record and on to the check
// box. If no data came, the record keeps its former value and only the mark is passed on. The box
// receives the whole register value, not its single bit.
void frm_Output::ReadAlarmRecord(binding::MultiControlTag& page,
                                 const binding::MultiControlTag& read, w::ctx_GDXCheckBox* box) {
    if (!page.Supported()) return;
    page.DataNotAvailable = read.DataNotAvailable;
    if (!read.DataNotAvailable) page.DeviceValue = read.DeviceValue;
    Set(box, "DataNotAvailable", page.DataNotAvailable);
    if (!page.DataNotAvailable) Set(box, "DeviceValue", Whole(QVariant(page.DeviceValue)));
}

void frm_Output::ReadOffline(int t) {
    PageLists l = TabLists(t, false);
    // While the flag is down, a change of the source box during this read does not start a range
    // read of its own from OutputSourceChange; the range follows below, once the source is
    // complete.
    b_ReadDone = false;
    binding::gs_ReadSmartControls(l.Controls, l.Linked, l.Tags);
    b_ReadDone = true;
    // After a failed connection the steps below would work on values that did not arrive, so they
    // are left out.
    if (o_ActiveDevice->CFail) return;
    switch (t) {
        case 1:
        case 2: {
            Output& o = AO[std::size_t(t - 1)];
            if (!l.Tags.empty()) ReadAlarmRecord(o.AlarmTag, l.Tags[0], o.chkAlarmDisable);
            // The order matters for YSL and BSK: the source just read selects the registers, then
            // the boxes are bound to them, and only then can ReadRangeBoxes fetch the right
            // values.
            if (!Reg(o.cboOutputSource).DataNotAvailable()) {
                if (KeltOrVorn()) {
                    ShowAlarmCurrents(o);
                } else if (YsoldeOrBrask()) {
                    BindToSource(o.txtUpperRange, true, o);
                    BindToSource(o.txtLowerRange, false, o);
                }
            }
            ReadRangeBoxes(o);
            s_GetUnitsForUserDefined();
            break;
        }
        case 3:
            SensorCountRule(Whole(Reg(ctx_updTempNumberOfSensors).DeviceValue()));
            break;
        case 0:
            EnableVariableChoice();
            if (!l.Tags.empty()) ReadAlarmRecord(SuppressAlarmTag, l.Tags[0], ctx_chkSuppressAlarm);
            break;
        default:
            break;
    }
}

void frm_Output::ReadRangeBoxes(Output& o) {
    // The list is a local copy, so whatever the read puts into it is dropped and o.AlarmTag keeps
    // the value from ReadOffline.
    std::vector<binding::MultiControlTag> tags{o.AlarmTag};
    binding::gs_ReadSmartControls({o.txtUpperRange, o.txtLowerRange}, {}, tags);
}

void frm_Output::StoreTab(int t) {
    cls_VIDevice& d = *o_ActiveDevice;
    if (!Online()) {
        // PV and SV appear both on tab 0 and as the sources of the outputs, so an edit on one side
        // outdates the other. Clearing Read makes TabChange read that tab again on its next visit.
        // This is needed offline, where tabs are read once.
        if (Reg(ctx_cboPV).Modified()) Tabs[1].Read = false;
        if (Reg(ctx_cboSV).Modified()) Tabs[2].Read = false;
        if (Reg(AO[0].cboOutputSource).Modified() || Reg(AO[1].cboOutputSource).Modified())
            Tabs[0].Read = false;
    }
    bool rangeFailed = false;
    std::vector<w::ctx_GDXTextBox*> refused, wrong;
    if (t == 1 || t == 2) {
        // The range goes first and on its own: the other values may depend on it. A wrong
        // entry goes to the common store, which refuses it in words.
        Output& o = AO[std::size_t(t - 1)];
        std::vector<w::ctx_GDXTextBox*> changed;
        // Splits the boxes in two: valid edits go to the device at once, invalid entries are held
        // for the common store. An unchanged valid box is in neither list.
        for (auto* box : {o.txtLowerRange, o.txtUpperRange})
            if (box->InvalidEntry())
                wrong.push_back(box);
            else if (Reg(box).Modified())
                changed.push_back(box);
        if (!changed.empty()) {
            // The device object's lists start at 1.
            std::vector<std::string> tags{""};
            // The three lists carry an unused first entry, and the count passed does not include
            // it: two changed boxes make lists of three and a count of 2. The errors are used from
            // index 0, so errors[0] belongs to changed[0].
            std::vector<hv::Variant> values{hv::Variant()};
            std::vector<std::int32_t> kinds{0}, errors;
            for (auto* box : changed) {
                tags.push_back(Reg(box).Tag());
                values.push_back(binding::ToComVariant(Reg(box).ModifiedValue()));
                kinds.push_back(0);
                Set(box, "WaitingForData", true);
            }
            const std::int32_t rc = d.fl_StoreSmartControlValues(
                tags, values, std::int16_t(changed.size()), kinds, errors);
            // The mark is taken off before the outcome is looked at, so that a failed store does
            // not leave a box waiting.
            for (auto* box : changed) Set(box, "WaitingForData", false);
            rangeFailed = rc != 0 || binding::StoreFailed(errors);
            // Both sizes limit the loop, as the list of errors may be shorter than the list of
            // boxes. A box counts as stored only if it has no error of its own, the call as a
            // whole succeeded and the connection held.
            for (std::size_t k = 0; k < changed.size() && k < errors.size(); ++k)
                if (errors[k] != 0)
                    refused.push_back(changed[k]);
                else if (rc == 0 && !d.CFail)
                    // What the device took is its value now, shown as the box shows values.
                    binding::ShowStored(changed[k]);
        }
        // A range the device refused shows so on its own box.
        for (auto* box : {o.txtLowerRange, o.txtUpperRange})
            Set(box, "CFail", d.CFail || std::ranges::find(refused, box) != refused.end());
    }
    // The remaining values are stored even if the range failed. Asking for the list here also
    // merges the check box into its register, so the list must be fetched anew for each store.
    PageLists l = TabLists(t, true);
    l.Controls.insert(l.Controls.end(), wrong.begin(), wrong.end());
    // A store that failed keeps its edits: no re-read over them.
    if (binding::StoreFailed(binding::gfla_StoreSmartControls(l.Controls, l.Linked, l.Tags)) ||
        rangeFailed)
        return;
    // Offline, the tab is read again so that it shows what the device really holds after the
    // store.
    if (!Online()) cmd_Read_Click();
}

// ---- output source, units and alarm mode ----

void frm_Output::OutputSourceChange(Output& o) {
    // The unit follows a new source at once on KLT and VRN, even before it is stored.
    if (KeltOrVorn() && b_FormLoaded) s_GetOutputSourceUnit(o);
    if (Online()) {
        // On YSL and BSK RangeSaved stays false, so their range moves to other registers with each
        // new source. On KLT and VRN this happens until the first range has arrived; after that
        // the saved values are shown in the new unit.
        if (b_FormLoaded && !o.RangeSaved && !RangeBoundToSource(o)) s_CreateRangeGroup(o);
        return;
    }
    if (KeltOrVorn()) {
        if (b_ReadDone) {
            ReadRangeBoxes(o);
            s_GetUnitsForUserDefined();
        }
    } else if (YsoldeOrBrask() && b_ReadDone && b_FormLoaded) {
        // Both boxes must point to the registers of the new source before the read, otherwise it
        // would fetch the range of the former one.
        BindToSource(o.txtUpperRange, true, o);
        BindToSource(o.txtLowerRange, false, o);
        ReadRangeBoxes(o);
        s_GetUnitsForUserDefined();
    }
}

// Tells whether the range group stands and was made for the source now chosen. A group made for
// source 4 no longer counts once the box shows 11, and a destroyed group does not count at all.
bool frm_Output::RangeBoundToSource(const Output& o) const {
    return Groups[std::size_t(o.RangeGroup)].Created &&
           Whole(Get(o.cboOutputSource, "OutputValue")) == o.RangeSource;
}

void frm_Output::s_CreateRangeGroup(Output& o) {
    // The group is bound to its registers when created, so the old one goes before the boxes get
    // new tags.
    Destroy(o.RangeGroup);
    PageLists l;
    if (KeltOrVorn()) {
        if (o.RangeSaved) return;
        // The units are set before the group exists, so that the first values arrive in boxes that
        // already know their unit.
        s_GetOutputSourceUnit(o);
        const auto boxes = FourBoxes(o);
        l.Controls.assign(boxes.begin(), boxes.end());
    } else if (YsoldeOrBrask()) {
        BindToSource(o.txtUpperRange, true, o);
        BindToSource(o.txtLowerRange, false, o);
        // On these families only the range depends on the source table, so the two limit boxes
        // stay out of the group.
        l.Controls = {o.txtUpperRange, o.txtLowerRange};
    } else {
        return;
    }
    Create(o.RangeGroup, l);
    // Remembered for RangeBoundToSource. Without it, the next delivery of the same source would
    // build the group again.
    o.RangeSource = Whole(Get(o.cboOutputSource, "OutputValue"));
    if (YsoldeOrBrask()) s_GetUnitsForUserDefined();
}

// Points a range box at the registers of the chosen source. Source 4 binds the upper box to
// "Aout-Volume_HiRange" with unit type 3, shown in the unit from the settings; source 11 has type
// 11 and is shown in the register's own default unit. The table must have been filled by
// AfterBinding.
void frm_Output::BindToSource(w::ctx_GDXTextBox* box, bool upper, Output& o) {
    const std::int32_t i = Whole(Get(o.cboOutputSource, "OutputValue"));
    // The sign is tested before the cast: -1, which stands for a missing value, would otherwise
    // turn into a huge index.
    if (i < 0 || std::size_t(i) >= OutputSourceTable.size()) {
        // A source the table does not know has no range registers to show.
        Set(box, "DeviceTag", "");
        Set(box, "DeviceTagNotFound", true);
        return;
    }
    const OutputSourceRow& row = OutputSourceTable[std::size_t(i)];
    const std::string& tag = upper ? row.HiRangeTag : row.LoRangeTag;
    const RegisterDefaults& def = upper ? row.HiDefaults : row.LoDefaults;
    Set(box, "UnitType", row.UnitType);
    Set(box, "DeviceTag", Q(tag));
    Set(box, "MessageHeader", Q(binding::DeviceText(tag, kCsrRegister)));
    Set(box, "MsgDefault", Get(box, "MessageHeader"));
    Set(box, "OutputUnit",
        SettingsDriven(row.UnitType) ? Ctx().o_AppSettings->fl_GetUnits(row.UnitType) : def.unit);
    QString caption;
    // The caption is asked from the box itself, so this must stay after the lines that set its
    // type and unit.
    QMetaObject::invokeMethod(box, "fc_GetCaptionID", Q_RETURN_ARG(QString, caption));
    Set(box, "UnitLabelCaption", AppQ(S(caption)));
    // A default unit of -999 marks a register the device does not have. The box is then flagged as
    // not found, and its limits are left alone.
    if (def.unit == -999) {
        Set(box, "DeviceTagNotFound", true);
        return;
    }
    // Takes back the mark that an earlier source without registers may have left on the box.
    Set(box, "DeviceTagNotFound", false);
    Set(box, "DefaultUnit", def.unit);
    Set(box, "DeviceUnit", Get(box, "DefaultUnit"));
    // Entries are checked against limits only if both are known. With one missing, the check is
    // switched off, since the other limit in the box may still belong to the source before.
    if (!def.hasMinimum || !def.hasMaximum) {
        Set(box, "InvalidEntryEnable", false);
    } else {
        Set(box, "InvalidEntryEnable", true);
        Set(box, "MinValue", def.minimum);
        Set(box, "MaxValue", def.maximum);
    }
}

void frm_Output::s_GetOutputSourceUnit(Output& o) {
    const auto boxes = FourBoxes(o);
    const std::int32_t n = Whole(Get(o.cboOutputSource, "OutputValue"));
    // Cleared first because the result is judged by this shared variable; an error left by earlier
    // work would otherwise be taken for a failure of this call.
    Ctx().gl_LastError = 0;
    const std::string unit = o_ActiveDevice->fc_GetOutputSourceUnits(std::to_string(n));
    if (Ctx().gl_LastError != 0) {
        gs_AddInfoText(cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_FRMOUTPUT_INI_SOURCEUNITNOTFOUND"), {std::to_string(n)}));
        // Without a known unit the boxes show none, rather than keep the unit of the source
        // before, which would give the numbers a wrong meaning.
        for (auto* b : boxes) {
            Set(b, "DeviceUnit", kNoUnit);
            Set(b, "OutputUnit", kNoUnit);
        }
        return;
    }
    // These starting values mean no unit and stand if the text leads to nothing else.
    std::int32_t type = kUnitNone, code = kNoUnit;
    gs_GetUnitFromText(unit, type, code);
    // Sets four properties on four boxes: "UnitType" gets the type, the other three get the unit
    // code.
    for (const char* p : {"UnitType", "OutputUnit", "DeviceUnit", "DefaultUnit"})
        for (auto* b : boxes) Set(b, p, std::strcmp(p, "UnitType") == 0 ? type : code);
    // The saved device values are set again under the new unit. This needs a delivered range,
    // hence the flag, and applies online, as offline OutputSourceChange reads the boxes anew.
    if (Online() && o.RangeSaved) {
        for (std::size_t i = 0; i < 4; ++i) Set(boxes[i], "DeviceValue", o.SavedRange[i]);
        // The sensor limits belong to the stored source.
        const bool shown = !Reg(o.cboOutputSource).Modified();
        o.txtUSL->setVisible(shown);
        o.txtLSL->setVisible(shown);
    }
    // Comes last because it overrides the OutputUnit set above: the device's unit stays as it is,
    // and the display changes to the unit from the settings. Types outside 0 to 5 keep the same
    // code for both.
    const int u = Get(o.txtUpperRange, "UnitType").toInt();
    if (SettingsDriven(u))
        for (auto* b : boxes) Set(b, "OutputUnit", Ctx().o_AppSettings->fl_GetUnits(u));
}

// Takes the unit off the range and limit boxes of both outputs whose type is kUnitNone. It runs
// after binding or reading, when the boxes' types are settled; boxes with another type are left
// alone, so calling it again does no harm.
void frm_Output::s_GetUnitsForUserDefined() {
    for (auto* b : {AO[0].txtUpperRange, AO[0].txtLowerRange, AO[1].txtUpperRange,
                    AO[1].txtLowerRange, AO[0].txtUSL, AO[0].txtLSL, AO[1].txtUSL, AO[1].txtLSL})
        if (Get(b, "UnitType").toInt() == kUnitNone) {
            Set(b, "DeviceUnit", kNoUnit);
            Set(b, "OutputUnit", kNoUnit);
        }
}

void frm_Output::s_LoadAlarmModePic(Output& o) {
    try {
        const std::string folder = Ctx().o_AppSettings->InstallDirPath() + "/images/";
        // While the mode is unknown the present picture stays. This matters in TabChange, which
        // calls this method before the group that delivers the mode exists.
        if (Reg(o.cboAlarmMode).Failed() || Reg(o.cboAlarmMode).Waiting()) return;
        // The drawing beside the mode's list, at the height of the rows it stands beside.
        const auto fitted = [](const QPixmap& p) {
            // Pictures are only made smaller: one 200 high shrinks to 80 with its width in
            // proportion, one 60 high stays as it is. An empty picture has height 0 and passes
            // unchanged.
            constexpr int kHeight = 80;
            return p.height() > kHeight ? p.scaledToHeight(kHeight, Qt::SmoothTransformation) : p;
        };
        // The page's own picture of an output whose mode it cannot picture.
        const auto fallback = [&] {
            QPixmap picture;
            // If the default picture cannot be loaded either, an empty one is set, so the picture
            // of another mode does not remain.
            if (!picture.load(Q(folder + "AlarmMode_Default.jpg"))) picture = QPixmap();
            o.picAnalogOut->setPixmap(fitted(picture));
            AttributesOf(o.picAnalogOut).picture = "Default";
        };
        const std::string ch = std::to_string(o.Channel);
        // The tag must be the one the mode box is bound to: that of SourceRows for YSL and BSK,
        // that of BeforeBinding for KLT and VRN. Otherwise the entries would not match the box's
        // value. KLT and VRN share the pictures with the suffix.
        std::string tag, suffix;
        if (YsoldeOrBrask()) {
            tag = "Aout-AlarmModeChannel" + ch;
        } else if (KeltOrVorn()) {
            tag = "Aout-AlarmModeMeas_CH" + ch;
            suffix = "_Kelt";
        } else {
            return fallback();
        }
        std::vector<std::string> names, values;
        // The alarm mode is a holding register.
        if (o_ActiveDevice->fl_GetEnumEntries(0, tag, names, values) != 0) return fallback();
        // The value in the box is used, so the picture follows a choice that is not stored yet.
        const std::int32_t v = Whole(Get(o.cboAlarmMode, "OutputValue"));
        // Names and values run in step, and the shorter list ends the search. The values are text
        // and are compared as rounded numbers, so " 2 " matches mode 2; an entry that is not a
        // number ends the search with the default picture.
        for (std::size_t k = 0; k < values.size() && k < names.size(); ++k) {
            bool number = false;
            const double value = QString::fromStdString(values[k]).trimmed().toDouble(&number);
            if (!number) return fallback();
            if (std::llround(value) != v) continue;
            // The file name contains the device's name of the entry, so renaming a picture breaks
            // the link. For KLT and VRN an entry X leads to "AlarmMode_X_Kelt.jpg".
            const QString file = Q(folder + "AlarmMode_" + names[k] + suffix + ".jpg");
            QPixmap picture;
            if (!QFile::exists(file) || !picture.load(file)) return fallback();
            o.picAnalogOut->setPixmap(fitted(picture));
            AttributesOf(o.picAnalogOut).picture = file;
            return;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, "s_LoadAlarmModePicAO" + std::to_string(o.Channel + 1),
                           true);
    }
}

// ---- service buttons ----

void frm_Output::cmd_AoutAdvanced_Click(Output& o) {
    o.Advanced = !o.Advanced;
    o.fmCalibrateAout->setVisible(o.Advanced);
    // The caption names what the next click does: with the frame open it offers the basic view.
    o.cmdAoutAdvanced->setText(AppQ(o.Advanced ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    // Both service functions need a live connection and the output's hardware, so the buttons are
    // judged anew at each click on Advanced.
    const bool available = Online() && (o.Channel == 0 ? o_ActiveDevice->AOut1Available()
                                                       : o_ActiveDevice->AOut2Available());
    o.cmdCalibrateDAC->setEnabled(available);
    o.cmdLoopTest->setEnabled(available);
    s_SetTabOrder();
    // The frame's buttons need the room below the button: the window grows to hold them.
    FitToTabs();
}

void frm_Output::cmd_CalibrateDAC_Click(Output& o) {
    // A device address other than 0 means multidrop operation, where the function is refused with
    // a message that the loop test uses too.
    if (o_ActiveDevice->DeviceAddress() != 0) {
        gfl_ShellMsgBox(AppText("APPID_FRMOUTPUT_LOOPTEST_NOT_AVAILABLE_IN_MULTIDROP"),
                        kStyleInformation, "");
        return;
    }
    frm_CalibrateAOut trim(this);
    // The channel is set after Form_Load and before exec. As exec returns only when the dialog
    // closes, the dialog can live on the stack.
    trim.Form_Load();
    trim.l_Aout = o.Channel;
    trim.setWindowTitle(QString("Calibrate Analog Out%1").arg(o.Channel + 1));
    trim.exec();
}

void frm_Output::cmd_LoopTest_Click(Output& o) {
    const std::string procedure = "cmd_AO" + std::to_string(o.Channel + 1) + "LoopTest_Click";
    try {
        if (o_ActiveDevice->DeviceAddress() != 0) {
            gfl_ShellMsgBox(AppText("APPID_FRMOUTPUT_LOOPTEST_NOT_AVAILABLE_IN_MULTIDROP"),
                            kStyleInformation, "");
            return;
        }
        // The loop test window is a shared one that stays open beside the page. s_Init sets it to
        // this output's channel, and raise and activateWindow bring it forward if it was already
        // open behind other windows.
        frm_LoopTest* test = frm_LoopTest::Instance();
        test->s_Init(o.Channel);
        test->show();
        test->raise();
        test->activateWindow();
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, procedure, false);
    }
}

}  // namespace gdx::pages
