#include "gdx/pages/output/output.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "controls/widgetpack/updown.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/units.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/pages/output/calibrateaout.h"
#include "gdx/pages/output/keyed.h"
#include "gdx/pages/output/looptest.h"

namespace gdx::pages {

namespace w = hv::widgetpack;

namespace {

constexpr int kUnitNone = 11;
constexpr int kUnitTime = 8;
constexpr int kUnitCurrent = 7;
constexpr int kNoUnit = 52;
constexpr int kUnitMA = 37;

std::string Lower(std::string s) {
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

bool SettingsDriven(int unitType) {
    return unitType >= 0 && unitType <= 5;
}

// A value as a whole number; one outside the 32-bit range, or none, counts as -1.
std::int32_t Whole(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) && d >= -2147483648.0 && d <= 2147483647.0
               ? std::int32_t(std::llround(d))
               : -1;
}

bool Flag(const QObject* c, const char* name) {
    return c->property(name).toBool();
}

void Bind(QObject* c, const QString& name, const std::string& tag, const char* types,
          const char* min, bool input = false) {
    c->setObjectName(name);
    c->setProperty("DeviceTag", Q(tag));
    c->setProperty("DeviceTypeSupported", types);
    c->setProperty("DeviceMinVersionSupported", min);
    c->setProperty("DeviceMaxVersionSupported", "");
    c->setProperty("RegisterType", input ? 1 : 0);
}

template <class C>
C* Make(QWidget* parent, const QString& name, const std::string& tag, const char* types,
        const char* min = "", bool input = false) {
    auto* c = new C(parent);
    c->InitProperties();
    Bind(c, name, tag, types, min, input);
    return c;
}

w::ctx_GDXTextBox* Text(QWidget* parent, const QString& name, const std::string& tag,
                        const char* types, const char* min, int unitType, int digits, bool input) {
    auto* c = Make<w::ctx_GDXTextBox>(parent, name, tag, types, min, input);
    c->setProperty("UnitType", unitType);
    c->setProperty("EntryType", w::ctx_GDXTextBox::Numeric);
    if (digits > 0) c->setProperty("NumberOfDigits", digits);
    if (unitType == kUnitCurrent)
        for (const char* p : {"DeviceUnit", "OutputUnit", "DefaultUnit"})
            c->setProperty(p, kUnitMA);
    return c;
}

QLabel* Caption(QWidget* parent, const QString& name, const char* key) {
    auto* l = new QLabel(AppQ(key), parent);
    l->setObjectName(name);
    l->setProperty("Tag", key);
    return l;
}

QGroupBox* Box(QWidget* parent, const QString& name, const char* key) {
    auto* f = new QGroupBox(AppQ(key), parent);
    f->setObjectName(name);
    f->setProperty("Tag", key);
    return f;
}

constexpr std::array<const char*, 13> kSourceStems{
    "Level", "Ullage", "LevelRate", "Amplitude", "Volume",  "Temp1",  "Temp2",
    "Temp3", "Temp4",  "Temp5",     "Temp6",     "UserDef", "AvgTemp"};
constexpr std::array<std::int32_t, 13> kSourceUnitTypes{0, 0, 1, 6, 3, 2, 2, 2, 2, 2, 2, 11, 2};

}  // namespace

frm_Output::frm_Output(QWidget* parent)
    : DevicePage({"frm_Output", "APPID_COMMON_OUTPUT", "APPID_FRMOP_TABOUTPUT_", 4, 9375, 6840,
                  9375, 6840, "APPID_STORE_FAILED", "APPID_READFAILED_ERRMSG", false},
                 parent) {
    tab_Form->setObjectName("tab_Output");
    Tabs[0] = {"APPID_COMMON_GENERAL", {"KLT,VRN", "", ""}, {kVarAssign}};
    Tabs[1] = {"APPID_COMMON_ANALOGOUT1", {"", "", ""}, {kAO1Group, kAO1RangeGroup}};
    Tabs[2] = {"APPID_COMMON_ANALOGOUT2", {"YSL,BSK", "", ""}, {kAO2Group, kAO2RangeGroup}};
    Tabs[3] = {"APPID_COMMON_LBLTEMPER", {"YSL,BSK", "", ""}, {kTempGroup}};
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
    AO[0].Channel = 0;
    AO[1].Channel = 1;
    AO[1].Group = kAO2Group;
    AO[1].RangeGroup = kAO2RangeGroup;
    BuildControls();
}

frm_Output::~frm_Output() = default;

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

std::array<w::ctx_GDXTextBox*, 4> frm_Output::FourBoxes(const Output& o) const {
    return {o.txtUpperRange, o.txtLowerRange, o.txtUSL, o.txtLSL};
}

// ---- layout ----

void frm_Output::BuildControls() {
    // Tab 0.
    QWidget* t0 = TabPage(0);
    auto* v0 = new QVBoxLayout(t0);
    auto* fm_VariableAssignment = new QWidget(t0);
    fm_VariableAssignment->setObjectName("fm_VariableAssignment");
    auto* fm_VarAssign =
        Box(fm_VariableAssignment, "fm_VarAssign", "APPID_FRMOP_TABOUTPUT_VARASSGN");
    auto* vars = new QFormLayout(fm_VarAssign);
    const auto variable = [&](w::ctx_GDXLabel*& l, w::ctx_GDXComboBox*& c, const char* ln,
                              const char* cn, const char* tag, const char* key) {
        l = Make<w::ctx_GDXLabel>(fm_VarAssign, ln, tag, "KLT,VRN");
        l->setProperty("Tag", key);
        c = Make<w::ctx_GDXComboBox>(fm_VarAssign, cn, tag, "KLT,VRN");
        vars->addRow(l, c);
    };
    variable(ctx_lblPV, ctx_cboPV, "ctx_lblPV", "ctx_cboPV", "HART-PV", "APPID_FRMOUTPUT_LBLPV");
    variable(ctx_lblSV, ctx_cboSV, "ctx_lblSV", "ctx_cboSV", "HART-SV", "APPID_FRMOUTPUT_LBLSV");
    variable(ctx_lblTV, ctx_cboTV, "ctx_lblTV", "ctx_cboTV", "HART-TV", "APPID_FRMOUTPUT_LBLTV");
    variable(ctx_lbl4V, ctx_cbo4V, "ctx_lbl4V", "ctx_cbo4V", "HART-FV", "APPID_FRMOUTPUT_LBLFV");
    auto* rest = new QFormLayout(fm_VariableAssignment);
    rest->addRow(fm_VarAssign);
    lbl_VarAssgnInfo =
        Caption(fm_VariableAssignment, "lbl_VarAssgnInfo", "APPID_FRMOP_VARASSGNINFO");
    rest->addRow(lbl_VarAssgnInfo);
    ctx_lblDampingValue = Make<w::ctx_GDXLabel>(fm_VariableAssignment, "ctx_lblDampingValue",
                                                "Sip-DampingValue", "KLT,VRN");
    ctx_txtDampingValue = Text(fm_VariableAssignment, "ctx_txtDampingValue", "Sip-DampingValue",
                               "KLT,VRN", "", kUnitTime, 6, false);
    rest->addRow(ctx_lblDampingValue, ctx_txtDampingValue);
    ctx_lblStartupOperationMode =
        Make<w::ctx_GDXLabel>(fm_VariableAssignment, "ctx_lblStartupOperationMode",
                              "SipAux-StartupOperationMode", "VRN", "2J0");
    ctx_cboStartupOperationMode =
        Make<w::ctx_GDXComboBox>(fm_VariableAssignment, "ctx_cboStartupOperationMode",
                                 "SipAux-StartupOperationMode", "VRN", "2J0");
    rest->addRow(ctx_lblStartupOperationMode, ctx_cboStartupOperationMode);
    lbl_StartupOperationModeInfo = Caption(fm_VariableAssignment, "lbl_StartupOperationModeInfo",
                                           "APPID_FRMOP_STARTUPOPERATIONMODEINFO");
    rest->addRow(lbl_StartupOperationModeInfo);
    v0->addWidget(fm_VariableAssignment);
    lbl_SuppressLabel = Caption(t0, "lbl_SuppressLabel", "APPID_FRMOP_SUPPRESS_LABEL");
    ctx_chkSuppressAlarm = Make<w::ctx_GDXCheckBox>(
        t0, "ctx_chkSuppressAlarm", "Aout-AlarmConfig_CH0.Delay_Meas_Alarm_During_Startup", "KLT",
        "2C0");
    v0->addWidget(lbl_SuppressLabel);
    v0->addWidget(ctx_chkSuppressAlarm);
    v0->addStretch();

    for (Output& o : AO) BuildOutput(o);

    // Tab 3.
    QWidget* t3 = TabPage(3);
    auto* fm_Temperature = new QWidget(t3);
    fm_Temperature->setObjectName("fm_Temperature");
    (new QVBoxLayout(t3))->addWidget(fm_Temperature);
    auto* temp = new QFormLayout(fm_Temperature);
    auto* count = Make<w::ctx_GDXLabel>(fm_Temperature, "ctx_lblTempNumberOfSensors",
                                        "Temperature-NumSensors", "YSL,BSK", "1B7,1B7");
    ctx_updTempNumberOfSensors =
        Make<w::ctx_GDXUpDown>(fm_Temperature, "ctx_updTempNumberOfSensors",
                               "Temperature-NumSensors", "YSL,BSK", "1B7,1B7");
    ctx_updTempNumberOfSensors->setProperty("UnitType", kUnitNone);
    temp->addRow(count, ctx_updTempNumberOfSensors);
    auto* type = Make<w::ctx_GDXLabel>(fm_Temperature, "ctx_lblTempSensorType",
                                       "Temperature-ConvMethod", "YSL,BSK", "1B7,1B7");
    ctx_cboTempSensorType = Make<w::ctx_GDXComboBox>(
        fm_Temperature, "ctx_cboTempSensorType", "Temperature-ConvMethod", "YSL,BSK", "1B7,1B7");
    temp->addRow(type, ctx_cboTempSensorType);
    auto* fm_SensorMountLevel =
        Box(fm_Temperature, "fm_SensorMountLevel", "APPID_FRMOP_TABTEMP_FMSENSORMOUNTINGLEVEL");
    auto* mount = new QFormLayout(fm_SensorMountLevel);
    mount->addRow(Make<w::ctx_GDXLabel>(fm_SensorMountLevel, "ctx_lblTempSensorLevel", "",
                                        "YSL,BSK", "1A3,1A3"));
    for (int n = 0; n < 6; ++n) {
        const std::string pos = "Temperature-T" + std::to_string(n + 1) + "_Position";
        ctx_lblTempSensor[std::size_t(n)] =
            Make<w::ctx_GDXLabel>(fm_SensorMountLevel, QString("ctx_lblTempSensor%1").arg(n + 1),
                                  pos, "YSL,BSK", "1C4,1C4");
        ctx_txtTempSensor[std::size_t(n)] =
            Text(fm_SensorMountLevel, QString("ctx_txtTempSensor%1").arg(n + 1), pos, "YSL,BSK",
                 "1C4,1C4", 0, n == 0 ? 4 : 5, false);
        ctx_imgTempSensor[std::size_t(n)] = Make<w::ctx_GDXImage>(
            fm_SensorMountLevel, QString("ctx_imgTempSensor%1").arg(n + 1),
            "Temp_Info-Status_" + std::to_string(n + 1), "YSL,BSK", "1B7,1B7", true);
        auto* row = new QHBoxLayout;
        row->addWidget(ctx_txtTempSensor[std::size_t(n)]);
        row->addWidget(ctx_imgTempSensor[std::size_t(n)]);
        mount->addRow(ctx_lblTempSensor[std::size_t(n)], row);
    }
    temp->addRow(fm_SensorMountLevel);
    auto* pic_TankTempSensors = new QLabel(fm_Temperature);
    pic_TankTempSensors->setObjectName("pic_TankTempSensors");
    temp->addRow(pic_TankTempSensors);

    connect(ctx_updTempNumberOfSensors, &w::ctx_GDXUpDown::OutputValueChange, this, [this] {
        try {
            SensorCountRule(Whole(ctx_updTempNumberOfSensors->property("OutputValue")));
            s_SetTabOrder();
        } catch (const std::exception& e) {
            gs_ReportException(e, m_frame.name, "ctx_updTempNumberOfSensors_OutputValueChange",
                               false);
        }
    });
}

void frm_Output::BuildOutput(Output& o) {
    const int n = o.Channel + 1;
    const QString ao = QString("AO%1").arg(n);
    const auto name = [&](const char* stem) { return QString(stem).replace("AO#", ao); };
    const std::string ch = std::to_string(o.Channel);
    QWidget* tab = TabPage(o.Tab());
    auto* frame = new QWidget(tab);
    frame->setObjectName(QString("fm_AnalogOut%1").arg(n));
    (new QVBoxLayout(tab))->addWidget(frame);
    auto* form = new QFormLayout(frame);
    const char* all = "YSL,BSK,KLT,VRN";
    const char* kv = "KLT,VRN";
    const std::string source = "Aout-VarNumberChannel" + ch;
    o.lblOutputSource = Make<w::ctx_GDXLabel>(frame, name("ctx_lblAO#OutputSource"), source, all);
    o.cboOutputSource =
        Make<w::ctx_GDXComboBox>(frame, name("ctx_cboAO#OutputSource"), source, all);
    form->addRow(o.lblOutputSource, o.cboOutputSource);
    o.txtUpperRange = Text(frame, name("ctx_txtAO#UpperRange"), "", all, "", kUnitNone, 5, false);
    form->addRow(Caption(frame, name("lbl_AOUT#UpperRange"), "APPID_FRMOUTPUT_LBLAOUTUPPERRANGE"),
                 o.txtUpperRange);
    o.txtLowerRange = Text(frame, name("ctx_txtAO#LowerRange"), "", all, "", kUnitNone, 5, false);
    form->addRow(Caption(frame, name("lbl_AOUT#LowerRange"), "APPID_FRMOUTPUT_LBLAOUTLOWERRANGE"),
                 o.txtLowerRange);
    const std::string alarm = "Aout-AlarmModeChannel" + ch;
    o.lblAlarmMode = Make<w::ctx_GDXLabel>(frame, name("ctx_lblAO#AlarmMode"), alarm, all);
    o.cboAlarmMode = Make<w::ctx_GDXComboBox>(frame, name("ctx_cboAO#AlarmMode"), alarm, all);
    o.picAnalogOut = new QLabel(frame);
    o.picAnalogOut->setObjectName(QString("pic_AnalogOut%1").arg(n));
    auto* alarmRow = new QHBoxLayout;
    alarmRow->addWidget(o.cboAlarmMode);
    alarmRow->addWidget(o.picAnalogOut);
    form->addRow(o.lblAlarmMode, alarmRow);
    o.chkAlarmDisable = Make<w::ctx_GDXCheckBox>(
        frame, QString("ctx_chkAlarmDisableAO%1").arg(n),
        "Aout-AlarmConfig_CH" + ch + ".Disable_Limit_Alarm", all, "1C0,1C0,,");
    form->addRow(o.chkAlarmDisable);
    const std::string fail = "Aout-AlarmModeFail_CH" + ch;
    auto* failLabel = Make<w::ctx_GDXLabel>(frame, name("ctx_lblAO#AlarmModeFailure"), fail, kv);
    o.cboAlarmModeFailure =
        Make<w::ctx_GDXComboBox>(frame, name("ctx_cboAO#AlarmModeFailure"), fail, kv);
    form->addRow(failLabel, o.cboAlarmModeFailure);
    const auto input = [&](w::ctx_GDXTextBox*& box, const char* label, const char* field,
                           const std::string& tag, const char* types, const char* min,
                           int unitType) {
        auto* l = Make<w::ctx_GDXLabel>(frame, name(label), tag, types, min, true);
        box = Text(frame, name(field), tag, types, min, unitType, 5, true);
        form->addRow(l, box);
    };
    input(o.txtOutputCurrent, "ctx_lblAO#OutputCurrent", "ctx_txtAO#OutputCurrent",
          o.Channel == 0 ? "AOutInfo-Current" : "AOutInfo-CurrentAout1", all, "", kUnitCurrent);
    o.imgStatus = Make<w::ctx_GDXImage>(
        frame, o.Channel == 0 ? QString("ctx_imgAO1PVStatus") : QString("ctx_imgAO2SVStatus"),
        "AOutInfo-StatusAout" + ch, all, "", true);
    form->addRow(o.imgStatus);
    // The high saturation current shows the lower saturation register, as the device has it.
    input(o.txtHighSatCurrent, "ctx_lblAO#HighSatCurrent", "ctx_txtAO#HighSatCurrent",
          "AOutInfo-SaturationLowerAout" + ch, kv, "", kUnitCurrent);
    input(o.txtLowSatCurrent, "ctx_lblAO#LowSatCurrent", "ctx_txtAO#LowSatCurrent",
          "AOutInfo-SaturationUpperAout" + ch, kv, "", kUnitCurrent);
    input(o.txtElapsedTime, o.Channel == 0 ? "ctx_lblAO1ElapsedTime" : "ctx_lblAO2ElapseTime",
          "ctx_txtAO#ElapsedTime", "DevInfo-ElapsedTimeAout" + ch + "Calib", kv, "", kUnitTime);
    o.txtHighSatLimit = Text(frame, name("ctx_txtAO#HighSatLimit"),
                             "FactoryAout-HiAlarmCurr_CH" + ch, kv, "", kUnitCurrent, 5, false);
    o.txtLowSatLimit = Text(frame, name("ctx_txtAO#LowSatLimit"), "FactoryAout-LoAlarmCurr_CH" + ch,
                            kv, "", kUnitCurrent, 5, false);
    o.lblHighSatLimit = new QLabel(frame);
    o.lblHighSatLimit->setObjectName(QString("lbl_HighSatLimitAO%1").arg(n));
    o.lblLowSatLimit = new QLabel(frame);
    o.lblLowSatLimit->setObjectName(QString("lbl_LowSatLimitAO%1").arg(n));
    auto* limits = new QHBoxLayout;
    for (QWidget* x : std::initializer_list<QWidget*>{o.txtHighSatLimit, o.txtLowSatLimit,
                                                      o.lblHighSatLimit, o.lblLowSatLimit})
        limits->addWidget(x);
    form->addRow(limits);
    const char* slMin = "9A0,9A0,1C0,";
    input(o.txtUSL, "ctx_lblAO#USL", "ctx_txtAO#USL", "AOutInfo-USLAout" + ch, all, slMin, 0);
    input(o.txtLSL, "ctx_lblAO#LSL", "ctx_txtAO#LSL", "AOutInfo-LSLAout" + ch, all, slMin, 0);
    o.txtUSLDummy = new QLineEdit(frame);
    o.txtUSLDummy->setObjectName(name("txt_AO#USLDummy"));
    o.txtLSLDummy = new QLineEdit(frame);
    o.txtLSLDummy->setObjectName(name("txt_AO#LSLDummy"));
    o.imgNotAvailable = new QPushButton(frame);
    o.imgNotAvailable->setObjectName(name("img_AO#NotAvailable"));
    o.imgNotAvailable->setFlat(true);
    o.imgNotAvailable->hide();
    form->addRow(o.imgNotAvailable);
    o.cmdAoutAdvanced =
        KeyedButton(frame, QString("cmd_AoutAdvanced%1").arg(n), "APPID_CMDADVANCED");
    form->addRow(o.cmdAoutAdvanced);
    o.fmCalibrateAout =
        Box(frame, QString("fm_CalibrateAout%1").arg(n), "APPID_FRMCOMMON_CMDADVNCD");
    auto* service = new QHBoxLayout(o.fmCalibrateAout);
    o.cmdLoopTest =
        KeyedButton(o.fmCalibrateAout, name("cmd_AO#LoopTest"), "APPID_COMMON_CMDLOOPTEST");
    o.cmdCalibrateDAC = KeyedButton(o.fmCalibrateAout, QString("cmd_CalibrateDAC%1").arg(n),
                                    "APPID_COMMON_CMDCALIBRATEDAC");
    service->addWidget(o.cmdLoopTest);
    service->addWidget(o.cmdCalibrateDAC);
    o.fmCalibrateAout->hide();
    form->addRow(o.fmCalibrateAout);

    const QString procedure = name("ctx_cboAO#OutputSource_OutputValueChange");
    connect(o.cboOutputSource, &w::ctx_GDXComboBox::OutputValueChange, this, [this, &o, procedure] {
        try {
            OutputSourceChange(o);
        } catch (const std::exception& e) {
            gs_ReportException(e, m_frame.name, S(procedure), false);
        }
    });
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

void frm_Output::BeforeBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    for (Output& o : AO) {
        o.Advanced = o.RangeSaved = false;
        o.txtLowSatLimit->setVisible(false);
        o.txtHighSatLimit->setVisible(false);
    }
    b_ReadDone = b_FormLoaded = false;
    const std::string t = DeviceType();
    const std::string v = d.DeviceVersion();
    const bool startup = (t == "vrn" && gfl_VersionComp(v, "2J0") >= 0) ||
                         (t == "klt" && gfl_VersionComp(v, "2C0") >= 0);
    if (startup) {
        lbl_StartupOperationModeInfo->setVisible(true);
        lbl_SuppressLabel->setVisible(t != "vrn");
    } else {
        lbl_StartupOperationModeInfo->setVisible(false);
    }
    for (Output& o : AO) {
        if (YsoldeOrBrask()) {
            o.lblHighSatLimit->hide();
            o.lblLowSatLimit->hide();
        } else if (KeltOrVorn()) {
            o.lblHighSatLimit->setVisible(d.DeviceState());
            o.lblLowSatLimit->setVisible(d.DeviceState());
        }
    }
    if (KeltOrVorn()) {
        // These families choose the PV and SV on the output tabs and keep one range pair each.
        for (Output& o : AO) {
            const std::string ch = std::to_string(o.Channel);
            for (QObject* c : std::initializer_list<QObject*>{o.cboOutputSource, o.lblOutputSource})
                c->setProperty("DeviceTag", o.Channel == 0 ? "HART-PV" : "HART-SV");
            o.txtUpperRange->setProperty("DeviceTag", Q("Aout-UpperRangeValue_CH" + ch));
            o.txtLowerRange->setProperty("DeviceTag", Q("Aout-LowerRangeValue_CH" + ch));
            for (QObject* c : std::initializer_list<QObject*>{o.lblAlarmMode, o.cboAlarmMode})
                c->setProperty("DeviceTag", Q("Aout-AlarmModeMeas_CH" + ch));
        }
    }
}

void frm_Output::AfterBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    const auto supported = [](const QObject* c) {
        return !Flag(c, "DeviceTypeNotSupported") && !Flag(c, "DeviceVerNotSupported");
    };
    for (Output& o : AO) {
        o.txtUSLDummy->setVisible(supported(o.txtUSL));
        o.txtLSLDummy->setVisible(supported(o.txtLSL));
    }
    b_FormLoaded = true;
    ctx_updTempNumberOfSensors->setProperty("DeviceValue", 0);
    for (int n = 0; n < 6; ++n)
        ctx_lblTempSensor[std::size_t(n)]->setProperty("DeviceValue", QString::number(n + 1));
    for (auto* l : {ctx_lblPV, ctx_lblSV, ctx_lblTV, ctx_lbl4V})
        l->setProperty("LabelCaption", AppQ(S(l->property("Tag").toString())));
    ctx_chkSuppressAlarm->setProperty("CheckBoxCaption", AppQ("APPID_FRMOP_SUPPRESS_CHK_LABEL"));
    if (DeviceType() == "vrn") {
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
    for (int n = 0; n < 6; ++n) {
        ctx_txtTempSensor[std::size_t(n)]->setProperty("EnableControl", false);
        ctx_imgTempSensor[std::size_t(n)]->setProperty("EnableControl", false);
    }
    s_CheckHardware();
    const auto record = [](binding::MultiControlTag& r, const char* tag, w::ctx_GDXCheckBox* box) {
        r.DeviceTag = tag;
        r.RegisterType = 0;
        r.DeviceTagNotFound = Flag(box, "DeviceTagNotFound");
        r.DeviceTypeNotSupported = Flag(box, "DeviceTypeNotSupported");
        r.DeviceVerNotSupported = Flag(box, "DeviceVerNotSupported");
        r.Controls = {box};
    };
    record(AO[0].AlarmTag, "Aout-AlarmConfig_CH0", AO[0].chkAlarmDisable);
    record(AO[1].AlarmTag, "Aout-AlarmConfig_CH1", AO[1].chkAlarmDisable);
    record(SuppressAlarmTag, "Aout-AlarmConfig_CH0", ctx_chkSuppressAlarm);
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
            r.HiDefaults = d.ft_GetDefaultValues(r.HiRangeTag, 0);
            r.LoDefaults = d.ft_GetDefaultValues(r.LoRangeTag, 0);
        }
    }
    for (QObject* c : std::initializer_list<QObject*>{
             ctx_cboPV, ctx_cboSV, ctx_cboTV, ctx_cbo4V, ctx_txtDampingValue,
             ctx_cboStartupOperationMode, AO[0].cboOutputSource, AO[1].cboOutputSource,
             AO[0].cboAlarmMode, AO[1].cboAlarmMode, AO[0].txtLowerRange, AO[0].txtUpperRange,
             AO[1].txtLowerRange, AO[1].txtUpperRange, AO[0].cboAlarmModeFailure,
             AO[1].cboAlarmModeFailure})
        c->setProperty("WaitingForData", false);
}

void frm_Output::s_CheckHardware() {
    try {
        m_hardwareTab.fill(std::nullopt);
        std::shared_ptr<cls_VIDevice> d = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (!d) return;
        const std::string protocol =
            Lower(d->SensorBusConnection ? Ctx().gc_SensorBusProtocol : d->Protocol());
        const auto missing = [&](Output& o) {
            o.imgNotAvailable->setVisible(true);
            for (QObject* c :
                 std::initializer_list<QObject*>{o.txtUpperRange, o.txtLowerRange, o.cboAlarmMode,
                                                 o.chkAlarmDisable, o.cboAlarmModeFailure})
                c->setProperty("EnableControl", false);
        };
        if (protocol == "modbus" || protocol == "ff") {
            m_hardwareTab[1] = false;
        } else if (protocol == "hart" && !d->AOut1Available()) {
            missing(AO[0]);
        }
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

bool frm_Output::TabVisible(int tab, bool supported) {
    if (tab >= 0 && tab < 4 && m_hardwareTab[std::size_t(tab)])
        return *m_hardwareTab[std::size_t(tab)];
    return supported;
}

// ---- tabs ----

PageLists frm_Output::TabLists(int tab, bool forStore) {
    PageLists l;
    switch (tab) {
        case 0:
            l.Controls = {ctx_cboPV, ctx_cboSV,           ctx_cboTV,
                          ctx_cbo4V, ctx_txtDampingValue, ctx_cboStartupOperationMode};
            l.Linked = {ctx_chkSuppressAlarm};
            if (forStore) MergeCheckBox(SuppressAlarmTag, ctx_chkSuppressAlarm);
            l.Tags = {SuppressAlarmTag};
            break;
        case 1:
        case 2: {
            Output& o = AO[std::size_t(tab - 1)];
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
                if (!forStore) l.Controls.push_back(ctx_imgTempSensor[std::size_t(n)]);
            }
            break;
        default:
            break;
    }
    return l;
}

void frm_Output::MergeCheckBox(binding::MultiControlTag& tag, w::ctx_GDXCheckBox* box) {
    tag.OutputValue = tag.DeviceValue;
    tag.Modified = false;
    if (!Flag(box, "DataModified")) return;
    const std::uint32_t bit =
        1u << (std::uint32_t(box->property("BitFieldEntryIndex").toInt()) & 31u);
    std::uint32_t value = std::uint32_t(Whole(QVariant(tag.OutputValue)));
    value = Flag(box, "CheckBoxValue") ? (value | bit) : (value & ~bit);
    tag.OutputValue = double(std::int32_t(value));
    tag.Modified = true;
}

std::vector<QWidget*> frm_Output::TabOrder(int tab) {
    switch (tab) {
        case 0:
            return {ctx_cboPV,           ctx_cboSV,           ctx_cboTV,
                    ctx_cbo4V,           ctx_txtDampingValue, ctx_cboStartupOperationMode,
                    ctx_chkSuppressAlarm};
        case 1:
        case 2: {
            const Output& o = AO[std::size_t(tab - 1)];
            return {o.cboOutputSource,     o.txtUpperRange,   o.txtLowerRange,
                    o.cboAlarmMode,        o.chkAlarmDisable, o.cmdAoutAdvanced,
                    o.cboAlarmModeFailure, o.cmdLoopTest,     o.cmdCalibrateDAC};
        }
        case 3: {
            std::vector<QWidget*> v{ctx_updTempNumberOfSensors, ctx_cboTempSensorType};
            for (auto* t : ctx_txtTempSensor) v.push_back(t);
            return v;
        }
        default:
            return {};
    }
}

void frm_Output::EnableVariableChoice() {
    // Where an analog output exists, its variable is chosen on that output's tab.
    ctx_cboPV->setProperty("EnableControl", !o_ActiveDevice->AOut1Available());
    ctx_cboSV->setProperty("EnableControl", !o_ActiveDevice->AOut2Available());
}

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
                else if (!Flag(o.cboOutputSource, "WaitingForData"))
                    s_CreateRangeGroup(o);
            } else {
                PageLists l;
                l.Controls = {o.cboOutputSource,  o.imgStatus,         o.txtHighSatLimit,
                              o.txtLowSatLimit,   o.cboAlarmMode,      o.cboAlarmModeFailure,
                              o.txtOutputCurrent, o.txtHighSatCurrent, o.txtLowSatCurrent,
                              o.txtElapsedTime};
                l.Tags = {o.AlarmTag};
                s_LoadAlarmModePic(o);
                SwitchOff(o.RangeGroup);
                Create(o.Group, l);
                for (QObject* c : FourBoxes(o)) c->setProperty("WaitingForData", true);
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
    auto& group = Groups[std::size_t(g)];
    switch (g) {
        case kAO1Group:
        case kAO2Group: {
            Output& o = AO[g == kAO1Group ? 0 : 1];
            if (!group.MultiTags.empty()) o.AlarmTag = group.MultiTags[0];
            const bool sourceDelivered =
                std::find(CallbackItems.begin(), CallbackItems.end(), 1) != CallbackItems.end();
            const QObject* s = o.cboOutputSource;
            if (sourceDelivered && !RangeBoundToSource(o) && !Flag(s, "CFail") &&
                !Flag(s, "DeviceTagNotFound") && !Flag(s, "DeviceTypeNotSupported") &&
                !Flag(s, "DeviceVerNotSupported")) {
                if (Groups[std::size_t(o.RangeGroup)].Created)
                    Recreate(o.RangeGroup);
                else
                    s_CreateRangeGroup(o);
            }
            s_LoadAlarmModePic(o);
            o.lblLowSatLimit->setText(o.txtLowSatLimit->property("DeviceValue").toString());
            o.lblHighSatLimit->setText(o.txtHighSatLimit->property("DeviceValue").toString());
            break;
        }
        case kAO1RangeGroup:
        case kAO2RangeGroup: {
            Output& o = AO[g == kAO1RangeGroup ? 0 : 1];
            if (KeltOrVorn()) {
                o.RangeSaved = true;
                const auto boxes = FourBoxes(o);
                for (std::size_t i = 0; i < 4; ++i)
                    o.SavedRange[i] = boxes[i]->property("DeviceValue");
            }
            break;
        }
        case kTempGroup:
            SensorCountRule(Whole(ctx_updTempNumberOfSensors->property("DeviceValue")));
            break;
        case kVarAssign:
            if (!group.MultiTags.empty()) SuppressAlarmTag = group.MultiTags[0];
            break;
        default:
            break;
    }
}

void frm_Output::SensorCountRule(std::int32_t n) {
    const bool known = n >= 1 && n <= 6;
    for (int k = 0; k < 6; ++k) {
        const bool on = known && k < n;
        ctx_txtTempSensor[std::size_t(k)]->setProperty("EnableControl", on);
        ctx_imgTempSensor[std::size_t(k)]->setProperty("EnableControl", on);
    }
}

// ---- read and store ----

void frm_Output::ReadOnline(int t) {
    switch (t) {
        case 1:
        case 2: {
            Output& o = AO[std::size_t(t - 1)];
            if (!Groups[std::size_t(o.Group)].Created) return TabChange(t);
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

void frm_Output::ReadAlarmRecord(binding::MultiControlTag& page,
                                 const binding::MultiControlTag& read, w::ctx_GDXCheckBox* box) {
    if (!page.Supported()) return;
    page.DataNotAvailable = read.DataNotAvailable;
    if (!read.DataNotAvailable) page.DeviceValue = read.DeviceValue;
    box->setProperty("DataNotAvailable", page.DataNotAvailable);
    if (!page.DataNotAvailable) box->setProperty("DeviceValue", Whole(QVariant(page.DeviceValue)));
}

void frm_Output::ReadOffline(int t) {
    PageLists l = TabLists(t, false);
    b_ReadDone = false;
    binding::gs_ReadSmartControls(l.Controls, l.Linked, l.Tags);
    b_ReadDone = true;
    if (o_ActiveDevice->CFail) return;
    switch (t) {
        case 1:
        case 2: {
            Output& o = AO[std::size_t(t - 1)];
            if (!l.Tags.empty()) ReadAlarmRecord(o.AlarmTag, l.Tags[0], o.chkAlarmDisable);
            if (!Flag(o.cboOutputSource, "DataNotAvailable")) {
                if (KeltOrVorn()) {
                    o.lblLowSatLimit->setText(o.txtLowSatLimit->property("DeviceValue").toString());
                    o.lblHighSatLimit->setText(
                        o.txtHighSatLimit->property("DeviceValue").toString());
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
            SensorCountRule(Whole(ctx_updTempNumberOfSensors->property("DeviceValue")));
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
    std::vector<binding::MultiControlTag> tags{o.AlarmTag};
    binding::gs_ReadSmartControls({o.txtUpperRange, o.txtLowerRange}, {}, tags);
}

void frm_Output::StoreTab(int t) {
    cls_VIDevice& d = *o_ActiveDevice;
    if (!Online()) {
        if (Flag(ctx_cboPV, "DataModified")) Tabs[1].Read = false;
        if (Flag(ctx_cboSV, "DataModified")) Tabs[2].Read = false;
        if (Flag(AO[0].cboOutputSource, "DataModified") ||
            Flag(AO[1].cboOutputSource, "DataModified"))
            Tabs[0].Read = false;
    }
    if (t == 1 || t == 2) {
        // The range goes first and on its own: the other values may depend on it.
        Output& o = AO[std::size_t(t - 1)];
        std::vector<w::ctx_GDXTextBox*> changed;
        for (auto* box : {o.txtLowerRange, o.txtUpperRange})
            if (Flag(box, "DataModified")) changed.push_back(box);
        if (!changed.empty()) {
            // The device object's lists start at 1.
            std::vector<std::string> tags{""};
            std::vector<hv::Variant> values{hv::Variant()};
            std::vector<std::int32_t> kinds{0}, errors;
            for (auto* box : changed) {
                tags.push_back(S(box->property("DeviceTag").toString()));
                values.push_back(binding::ToComVariant(box->property("OutputValue")));
                kinds.push_back(0);
                box->setProperty("WaitingForData", true);
            }
            d.fl_StoreSmartControlValues(tags, values, std::int16_t(changed.size()), kinds, errors);
            for (auto* box : changed) box->setProperty("WaitingForData", false);
        }
        for (auto* box : {o.txtLowerRange, o.txtUpperRange}) box->setProperty("CFail", d.CFail);
    }
    PageLists l = TabLists(t, true);
    binding::gfla_StoreSmartControls(l.Controls, l.Linked, l.Tags);
    if (!Online()) cmd_Read_Click();
}

// ---- output source, units and alarm mode ----

void frm_Output::OutputSourceChange(Output& o) {
    if (KeltOrVorn() && b_FormLoaded) s_GetOutputSourceUnit(o);
    if (Online()) {
        if (b_FormLoaded && !o.RangeSaved && !RangeBoundToSource(o)) s_CreateRangeGroup(o);
        return;
    }
    if (KeltOrVorn()) {
        if (b_ReadDone) {
            ReadRangeBoxes(o);
            s_GetUnitsForUserDefined();
        }
    } else if (YsoldeOrBrask() && b_ReadDone && b_FormLoaded) {
        BindToSource(o.txtUpperRange, true, o);
        BindToSource(o.txtLowerRange, false, o);
        ReadRangeBoxes(o);
        s_GetUnitsForUserDefined();
    }
}

bool frm_Output::RangeBoundToSource(const Output& o) const {
    return Groups[std::size_t(o.RangeGroup)].Created &&
           Whole(o.cboOutputSource->property("OutputValue")) == o.RangeSource;
}

void frm_Output::s_CreateRangeGroup(Output& o) {
    Destroy(o.RangeGroup);
    PageLists l;
    if (KeltOrVorn()) {
        if (o.RangeSaved) return;
        s_GetOutputSourceUnit(o);
        const auto boxes = FourBoxes(o);
        l.Controls.assign(boxes.begin(), boxes.end());
    } else if (YsoldeOrBrask()) {
        BindToSource(o.txtUpperRange, true, o);
        BindToSource(o.txtLowerRange, false, o);
        l.Controls = {o.txtUpperRange, o.txtLowerRange};
    } else {
        return;
    }
    Create(o.RangeGroup, l);
    o.RangeSource = Whole(o.cboOutputSource->property("OutputValue"));
    if (YsoldeOrBrask()) s_GetUnitsForUserDefined();
}

void frm_Output::BindToSource(w::ctx_GDXTextBox* box, bool upper, Output& o) {
    const std::int32_t i = Whole(o.cboOutputSource->property("OutputValue"));
    if (i < 0 || std::size_t(i) >= OutputSourceTable.size()) {
        // A source the table does not know has no range registers to show.
        box->setProperty("DeviceTag", "");
        box->setProperty("DeviceTagNotFound", true);
        return;
    }
    const OutputSourceRow& row = OutputSourceTable[std::size_t(i)];
    const std::string& tag = upper ? row.HiRangeTag : row.LoRangeTag;
    const RegisterDefaults& def = upper ? row.HiDefaults : row.LoDefaults;
    box->setProperty("UnitType", row.UnitType);
    box->setProperty("DeviceTag", Q(tag));
    box->setProperty("MessageHeader", Q(binding::DeviceText(tag, kCsrRegister)));
    box->setProperty("MsgDefault", box->property("MessageHeader"));
    box->setProperty("OutputUnit", SettingsDriven(row.UnitType)
                                       ? Ctx().o_AppSettings->fl_GetUnits(row.UnitType)
                                       : def.unit);
    QString caption;
    QMetaObject::invokeMethod(box, "fc_GetCaptionID", Q_RETURN_ARG(QString, caption));
    box->setProperty("UnitLabelCaption", AppQ(S(caption)));
    if (def.unit == -999) {
        box->setProperty("DeviceTagNotFound", true);
        return;
    }
    box->setProperty("DeviceTagNotFound", false);
    box->setProperty("DefaultUnit", def.unit);
    box->setProperty("DeviceUnit", box->property("DefaultUnit"));
    if (!def.hasMinimum || !def.hasMaximum) {
        box->setProperty("InvalidEntryEnable", false);
    } else {
        box->setProperty("InvalidEntryEnable", true);
        box->setProperty("MinValue", def.minimum);
        box->setProperty("MaxValue", def.maximum);
    }
}

void frm_Output::s_GetOutputSourceUnit(Output& o) {
    const auto boxes = FourBoxes(o);
    const std::int32_t n = Whole(o.cboOutputSource->property("OutputValue"));
    Ctx().gl_LastError = 0;
    const std::string unit = o_ActiveDevice->fc_GetOutputSourceUnits(std::to_string(n));
    if (Ctx().gl_LastError != 0) {
        gs_AddInfoMessage("APPID_FRMOUTPUT_INI_ITEMNOTFOUND");
        for (auto* b : boxes) {
            b->setProperty("DeviceUnit", kNoUnit);
            b->setProperty("OutputUnit", kNoUnit);
        }
        return;
    }
    std::int32_t type = kUnitNone, code = kNoUnit;
    gs_GetUnitFromText(unit, type, code);
    for (const char* p : {"UnitType", "OutputUnit", "DeviceUnit", "DefaultUnit"})
        for (auto* b : boxes) b->setProperty(p, std::strcmp(p, "UnitType") == 0 ? type : code);
    if (Online() && o.RangeSaved) {
        for (std::size_t i = 0; i < 4; ++i) boxes[i]->setProperty("DeviceValue", o.SavedRange[i]);
        // The sensor limits belong to the stored source.
        const bool shown = !Flag(o.cboOutputSource, "DataModified");
        o.txtUSL->setVisible(shown);
        o.txtLSL->setVisible(shown);
    }
    const int u = o.txtUpperRange->property("UnitType").toInt();
    if (SettingsDriven(u))
        for (auto* b : boxes) b->setProperty("OutputUnit", Ctx().o_AppSettings->fl_GetUnits(u));
}

void frm_Output::s_GetUnitsForUserDefined() {
    for (auto* b : {AO[0].txtUpperRange, AO[0].txtLowerRange, AO[1].txtUpperRange,
                    AO[1].txtLowerRange, AO[0].txtUSL, AO[0].txtLSL, AO[1].txtUSL, AO[1].txtLSL})
        if (b->property("UnitType").toInt() == kUnitNone) {
            b->setProperty("DeviceUnit", kNoUnit);
            b->setProperty("OutputUnit", kNoUnit);
        }
}

void frm_Output::s_LoadAlarmModePic(Output& o) {
    try {
        const std::string folder = Ctx().o_AppSettings->InstallDirPath() + "/images/";
        if (Flag(o.cboAlarmMode, "CFail") || Flag(o.cboAlarmMode, "WaitingForData")) return;
        const auto fallback = [&] {
            o.picAnalogOut->setPixmap(QPixmap());
            o.picAnalogOut->setProperty("Picture", "Default");
        };
        const std::string ch = std::to_string(o.Channel);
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
        if (o_ActiveDevice->fl_GetEnumEntries(1, tag, names, values) != 0) return fallback();
        const std::int32_t v = Whole(o.cboAlarmMode->property("OutputValue"));
        for (std::size_t k = 0; k < values.size() && k < names.size(); ++k) {
            bool number = false;
            const double value = QString::fromStdString(values[k]).trimmed().toDouble(&number);
            if (!number) return fallback();
            if (std::llround(value) != v) continue;
            const QString file = Q(folder + "AlarmMode_" + names[k] + suffix + ".jpg");
            QPixmap picture;
            if (!QFile::exists(file) || !picture.load(file)) return fallback();
            o.picAnalogOut->setPixmap(picture);
            o.picAnalogOut->setProperty("Picture", file);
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
    o.cmdAoutAdvanced->setText(AppQ(o.Advanced ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    const bool available = Online() && (o.Channel == 0 ? o_ActiveDevice->AOut1Available()
                                                       : o_ActiveDevice->AOut2Available());
    o.cmdCalibrateDAC->setEnabled(available);
    o.cmdLoopTest->setEnabled(available);
    s_SetTabOrder();
}

void frm_Output::cmd_CalibrateDAC_Click(Output& o) {
    if (o_ActiveDevice->DeviceAddress() != 0) {
        gfl_ShellMsgBox(AppText("APPID_FRMOUTPUT_LOOPTEST_NOT_AVAILABLE_IN_MULTIDROP"),
                        kStyleInformation, "");
        return;
    }
    frm_CalibrateAOut trim(this);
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
