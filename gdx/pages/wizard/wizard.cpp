// The wizard's controls and its preparation for the active device.
#include "gdx/pages/wizard/wizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/rename.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/wizard/wizard_detail.h"

namespace gdx::pages {

using wizard_detail::TryPicture;

namespace {

constexpr int kUnitLength = 0;
constexpr int kUnitMm = 0;
constexpr int kUnitVelocity = 1;
constexpr int kUnitMs = 8;
constexpr int kUnitTemperature = 2;
constexpr int kUnitDegC = 15;
constexpr int kUnitVolumeType = 3;
constexpr int kUnitM3 = 20;
constexpr int kUnitPotential = 6;
constexpr int kUnitMv = 36;
constexpr int kUnitCurrent = 7;
constexpr int kUnitMa = 37;
constexpr int kUnitNoneCode = 52;

QLabel* Plain(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, bool locked = true) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(locked);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const char* key) {
    auto* b = new QPushButton(key ? AppQ(key) : QString(), parent);
    b->setObjectName(name);
    if (key) b->setProperty("Tag", key);
    return b;
}

QString Indexed(const char* stem, int i) {
    return QString("%1_%2").arg(stem).arg(i);
}

// The range registers of the Ysolde and Brask families by output source.
constexpr std::array<const char*, 13> kRangeStems{
    "Level", "Ullage", "LevelRate", "Amplitude", "Volume",  "Temp1",  "Temp2",
    "Temp3", "Temp4",  "Temp5",     "Temp6",     "UserDef", "AvgTemp"};

std::pair<int, int> RangeUnit(int source) {
    if (source <= 1) return {kUnitLength, kUnitMm};
    if (source == 2) return {kUnitVelocity, kUnitMs};
    if (source == 3) return {kUnitPotential, kUnitMv};
    if (source == 4) return {kUnitVolumeType, kUnitM3};
    if (source == 11) return {kUnitNone, kUnitNoneCode};
    return {kUnitTemperature, kUnitDegC};
}

}  // namespace

frm_Wizard::frm_Wizard(QWidget* parent) : QDialog(parent) {
    setObjectName("frm_Wizard");
    setProperty("Tag", "APPID_COMMON_CONFIGURATIONWIZARD");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    BuildControls();
    ConnectHandlers();
}

frm_Wizard::~frm_Wizard() {
    Form_Unload();
}

std::string frm_Wizard::DeviceType() const {
    return o_ActiveDevice ? Lower(o_ActiveDevice->DeviceType()) : std::string();
}

bool frm_Wizard::Online() const {
    return o_ActiveDevice && o_ActiveDevice->DeviceState();
}

void frm_Wizard::Report(const std::exception& e, const char* procedure, bool silent) {
    gs_ReportException(e, "frm_Wizard", procedure, silent);
}

// ---- controls ----

void frm_Wizard::BuildControls() {
    auto* top = new QVBoxLayout(this);
    lbl_Help = Plain(this, "lbl_Help");
    lbl_Help->setWordWrap(true);
    top->addWidget(lbl_Help);
    static constexpr std::array<const char*, kWizardFrames> kCaptions{
        "APPID_COMMON_DEVICEPROPERTIES",
        "APPID_COMMON_DEVICETAG",
        "APPID_COMMON_ANTENNA",
        "APPID_FRMTANKGUIDED_TAB_0",
        "APPID_FRMWIZARD_FMTANKGEOMETRY",
        "APPID_FRMTANKGUIDED_TAB_1",
        "APPID_FRMTANK_TAB_2",
        "APPID_FRMTANKGUIDED_TAB_2",
        "APPID_FRMWIZARD_FMVOLUME",
        "APPID_COMMON_ANALOGOUT1",
        "APPID_COMMON_ANALOGOUT2",
        "APPID_FRMWIZARD_UNITS",
        "APPID_FRMWIZARD_FMFINISH",
        "APPID_FRMWIZARD_OUTPUT"};
    for (int i = 0; i < kWizardFrames; ++i) {
        auto* f = new QGroupBox(AppQ(kCaptions[std::size_t(i)]), this);
        f->setObjectName(Indexed("fm_Frame", i));
        f->setProperty("Tag", kCaptions[std::size_t(i)]);
        f->setProperty("Index", i);
        f->hide();
        top->addWidget(f);
        fm_Frame[std::size_t(i)] = f;
    }
    BuildFrame0();
    BuildFrame1();
    BuildTankFrames();
    BuildVolumeFrame();
    BuildOutputFrame(0);
    BuildOutputFrame(1);
    BuildUnitAndFinishFrames();
    auto* buttons = new QHBoxLayout;
    cmd_Prev = Button(this, "cmd_Prev", "APPID_CMDPREV");
    cmd_Next = Button(this, "cmd_Next", "APPID_CMDNEXT");
    cmd_Finish = Button(this, "cmd_Finish", "APPID_CMDFINISH");
    cmd_Cancel = Button(this, "cmd_Cancel", "APPID_CMDCANCEL");
    cmd_Help = Button(this, "cmd_Help", "APPID_COMMON_HELP");
    for (QWidget* b : {cmd_Prev, cmd_Next, cmd_Finish, cmd_Cancel, cmd_Help}) buttons->addWidget(b);
    cmd_Finish->hide();
    top->addLayout(buttons);
}

void frm_Wizard::BuildFrame0() {
    QWidget* f = fm_Frame[0];
    auto* l = new QFormLayout(f);
    pic_devframe = Plain(f, "pic_devframe");
    l->addRow(pic_devframe);
    lbl_DeviceType = Caption(f, "lbl_DeviceType", "APPID_COMMON_DEVICETYPE");
    txt_DeviceType = Edit(f, "txt_DeviceType");
    l->addRow(lbl_DeviceType, txt_DeviceType);
    txt_Protocol = Edit(f, "txt_Protocol");
    l->addRow(Caption(f, "lbl_Protocol", "APPID_COMMON_PROTOCOL"), txt_Protocol);
    lbl_UnitID = Caption(f, "lbl_UnitID", "APPID_COMMON_UNITID");
    txt_UnitID = Edit(f, "txt_UnitID");
    l->addRow(lbl_UnitID, txt_UnitID);
    lbl_Address = Caption(f, "lbl_Address", "APPID_COMMON_DEVICEADDRESS");
    txt_Address = Edit(f, "txt_Address", false);
    UD_DevAddressUp = new QToolButton(f);
    UD_DevAddressUp->setObjectName("UD_DevAddressUp");
    UD_DevAddressUp->setArrowType(Qt::UpArrow);
    UD_DevAddressDown = new QToolButton(f);
    UD_DevAddressDown->setObjectName("UD_DevAddressDown");
    UD_DevAddressDown->setArrowType(Qt::DownArrow);
    auto* address = new QHBoxLayout;
    address->addWidget(txt_Address);
    address->addWidget(UD_DevAddressUp);
    address->addWidget(UD_DevAddressDown);
    l->addRow(lbl_Address, address);
    lbl_LockedHelp = Caption(f, "lbl_LockedHelp", "APPID_FRMWIZARD_LBLLOCKEDHELP");
    lbl_LockedHelp->hide();
    l->addRow(lbl_LockedHelp);
    ctx_txtDeviceModel = Text(f, "ctx_txtDeviceModel", "", "", "", kUnitNoneCode, 0, 0);
    l->addRow(Caption(f, "lbl_DeviceModel", "APPID_COMMON_MODEL"), ctx_txtDeviceModel);
    ctx_txtSerialNumber = Text(f, "ctx_txtSerialNumber", "DevInfo-SerialNo", "KLT,VRN", "",
                               kUnitNoneCode, 0, 0, kUnitNone, true);
    l->addRow(Caption(f, "lbl_SerialNumber", "APPID_COMMON_SERIALNUMBER"), ctx_txtSerialNumber);
    ctx_imgDeviceStatus = Widget<wp::ctx_GDXImage>(f, "ctx_imgDeviceStatus", "Status-DeviceStatus",
                                                   "YSL,BSK,KLT,VRN");
    ctx_imgDeviceError =
        Widget<wp::ctx_GDXImage>(f, "ctx_imgDeviceError", "Status-DeviceError", "YSL,BSK,KLT,VRN");
    ctx_imgDeviceWarn =
        Widget<wp::ctx_GDXImage>(f, "ctx_imgDeviceWarn", "Status-DeviceWarning", "YSL,BSK,KLT,VRN");
    auto* status = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{ctx_imgDeviceStatus, ctx_imgDeviceError,
                                                      ctx_imgDeviceWarn})
        status->addWidget(w);
    l->addRow(Caption(f, "lbl_DeviceStatus", "APPID_COMMON_STATUS"), status);
    for (int i = 0; i < 4; ++i) {
        auto* o = Plain(f, "lbl_DeviceOptions");
        o->setObjectName(Indexed("lbl_DeviceOptions", i));
        o->setProperty("Index", i);
        o->hide();
        l->addRow(o);
        lbl_DeviceOptions[std::size_t(i)] = o;
    }
    ctx_lblDevPropAntennaType =
        Widget<wp::ctx_GDXLabel>(f, "ctx_lblDevPropAntennaType", "Sip-AntennaType", "YSL,BSK,KLT");
    ctx_cboDevPropAntennaType = Widget<wp::ctx_GDXComboBox>(f, "ctx_cboDevPropAntennaType",
                                                            "Sip-AntennaType", "YSL,BSK,KLT");
    ctx_cboDevPropAntennaType->hide();  // shown as text in txt_DevPropAntennaType
    txt_DevPropAntennaType = Edit(f, "txt_DevPropAntennaType");
    l->addRow(ctx_lblDevPropAntennaType, txt_DevPropAntennaType);
    l->addRow(ctx_cboDevPropAntennaType);
    ctx_cboDevPropProbeType = Widget<wp::ctx_GDXComboBox>(f, "ctx_cboDevPropProbeType",
                                                          "DefaultProtected-ProbeType", "VRN");
    l->addRow(Caption(f, "lbl_DevPropProbeType", "APPID_COMMON_PROBETYPE"),
              ctx_cboDevPropProbeType);
    ctx_chkDevPropEnablePipeMeas = Widget<wp::ctx_GDXCheckBox>(
        f, "ctx_chkDevPropEnablePipeMeas", "Sip-Config.Pipe_Measurement", "KLT");
    l->addRow(ctx_chkDevPropEnablePipeMeas);
    ctx_lblPipeDiameter =
        Widget<wp::ctx_GDXLabel>(f, "ctx_lblPipeDiameter", "Sip-PipeDiameter", "YSL,BSK,KLT");
    ctx_txtPipeDiameter = Text(f, "ctx_txtPipeDiameter", "Sip-PipeDiameter", "YSL,BSK,KLT", "",
                               kUnitMm, 10, 0, kUnitLength);
    ctx_txtPipeDiameter->setProperty("UnitLabelCaption", "mm");
    l->addRow(ctx_lblPipeDiameter, ctx_txtPipeDiameter);
    cmd_ModbusSetup = Button(f, "cmd_ModbusSetup", nullptr);
    cmd_ModbusSetup->hide();
    l->addRow(cmd_ModbusSetup);
    lbl_FFDDVersion = Caption(f, "lbl_FFDDVersion", "APPID_COMMON_FFDDVERSION");
    ctx_txtFFDDVersion = Text(f, "ctx_txtFFDDVersion", "", "", "", kUnitNoneCode, 0, 0);
    l->addRow(lbl_FFDDVersion, ctx_txtFFDDVersion);
}

void frm_Wizard::BuildFrame1() {
    QWidget* f = fm_Frame[1];
    auto* l = new QFormLayout(f);
    const char* kTag = "YSL,BSK,KLT,VRN";
    const char* kTagMin = "2B0,2B0,,";
    struct Row {
        wp::ctx_GDXTextBox*& box;
        wp::ctx_GDXLabel*& label;
        QLabel*& example;
        const char* box_name;
        const char* label_name;
        const char* example_name;
        const char* example_key;
        const char* tag;
        const char* types;
        const char* min;
        int length;
    };
    const std::array<Row, 5> rows{{
        {ctx_txtDeviceTag, ctx_lblDeviceTag, lbl_DeviceTagEg, "ctx_txtDeviceTag",
         "ctx_lblDeviceTag", "lbl_DeviceTagEg", "APPID_FRMGENERAL_TABTAG_TAGEG", "HART-Tag", kTag,
         kTagMin, 8},
        {ctx_txtLongTag, ctx_lblLongTag, lbl_LongTagEg, "ctx_txtLongTag", "ctx_lblLongTag",
         "lbl_LongTagEg", "APPID_FRMGENERAL_TABTAG_LONGTAGEG", "HART-LongTag", "VRN,KLT", "2E0,2A0",
         32},
        {ctx_txtDeviceMessage, ctx_lblDeviceMessage, lbl_DeviceMsgEg, "ctx_txtDeviceMessage",
         "ctx_lblDeviceMessage", "lbl_DeviceMsgEg", "APPID_FRMGENERAL_TABTAG_MSGEG", "HART-Message",
         kTag, kTagMin, 100},
        {ctx_txtDeviceDescriptor, ctx_lblDeviceDescriptor, lbl_TagDescriptorEg,
         "ctx_txtDeviceDescriptor", "ctx_lblDeviceDescriptor", "lbl_TagDescriptorEg",
         "APPID_FRMGENERAL_TABTAG_DESCRIPTOREG", "HART-Descriptor", kTag, kTagMin, 100},
        {ctx_txtDeviceDate, ctx_lblDeviceDate, lbl_DateEg, "ctx_txtDeviceDate", "ctx_lblDeviceDate",
         "lbl_DateEg", "APPID_FRMGENERAL_TABTAG_DATEEG", "HART-Date", kTag, kTagMin, 25},
    }};
    for (const Row& r : rows) {
        r.label = Widget<wp::ctx_GDXLabel>(f, r.label_name, r.tag, r.types, r.min);
        r.box = Text(f, r.box_name, r.tag, r.types, r.min, kUnitNoneCode, 0, r.length);
        r.box->setProperty("UnitEnable", false);
        r.example = Caption(f, r.example_name, r.example_key);
        auto* row = new QHBoxLayout;
        row->addWidget(r.box);
        row->addWidget(r.example);
        l->addRow(r.label, row);
    }
    cmd_Today = Button(f, "cmd_Today", "APPID_CMDTODAY");
    pic_InvalidDateEntry = Button(f, "pic_InvalidDateEntry", nullptr);
    pic_InvalidDateEntry->setText("!");
    pic_InvalidDateEntry->setFlat(true);
    pic_InvalidDateEntry->hide();
    auto* date = new QHBoxLayout;
    date->addWidget(pic_InvalidDateEntry);
    date->addWidget(cmd_Today);
    l->addRow(date);
}

void frm_Wizard::BuildTankFrames() {
    // Frame 2, antenna.
    QWidget* f = fm_Frame[2];
    auto* l = new QFormLayout(f);
    ctx_cboAntennaType = Widget<wp::ctx_GDXComboBox>(f, "ctx_cboAntennaType", "Sip-AntennaType",
                                                     "YSL,BSK,KLT", "1A3,1A3,0C1");
    l->addRow(
        Widget<wp::ctx_GDXLabel>(f, "ctx_lblAntennaType", "Sip-AntennaType", "YSL,BSK", "1A3,1A3"),
        ctx_cboAntennaType);
    ctx_txtPipeInnerDia = Text(f, "ctx_txtPipeInnerDia", "Sip-PipeDiameter", "YSL,BSK", "", kUnitMm,
                               10, 0, kUnitLength);
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblPipeInnerDia", "Sip-PipeDiameter", "YSL,BSK"),
              ctx_txtPipeInnerDia);
    ctx_txtHoldOffDistance = Text(f, "ctx_txtHoldOffDistance", "Sip-HoldOffDist", "YSL,BSK", "",
                                  kUnitMm, 10, 0, kUnitLength);
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblHoldOffDistance", "Sip-HoldOffDist", "YSL,BSK"),
              ctx_txtHoldOffDistance);
    pic_Antenna = Plain(f, "pic_Antenna");
    lbl_PicHoldOff = Plain(pic_Antenna, "lbl_PicHoldOff");
    lbl_PicHoldOff->setProperty("PictureTag", "Sip-HoldOffDist");
    lbl_PicPipeDia = Plain(pic_Antenna, "lbl_PicPipeDia");
    lbl_PicPipeDia->setProperty("PictureTag", "Sip-PipeDiameter");
    l->addRow(pic_Antenna);

    // Frame 3, probe.
    f = fm_Frame[3];
    l = new QFormLayout(f);
    ctx_cboProbeType =
        Widget<wp::ctx_GDXComboBox>(f, "ctx_cboProbeType", "DefaultProtected-ProbeType", "VRN");
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblProbeType", "DefaultProtected-ProbeType", "VRN"),
              ctx_cboProbeType);
    ctx_txtProbeLength = Text(f, "ctx_txtProbeLength", "DefaultProtected-ProbeLength", "VRN", "",
                              kUnitMm, 10, 0, kUnitLength);
    l->addRow(
        Widget<wp::ctx_GDXLabel>(f, "ctx_lblProbeLength", "DefaultProtected-ProbeLength", "VRN"),
        ctx_txtProbeLength);
    pic_ProbeType = Plain(f, "pic_ProbeType");
    lbl_picGDProbeLength = Plain(pic_ProbeType, "lbl_picGDProbeLength");
    lbl_picGDProbeLength->setProperty("PictureTag", "Sip-ProbeLength");
    l->addRow(pic_ProbeType);

    // Frame 4, tank geometry.
    f = fm_Frame[4];
    l = new QFormLayout(f);
    const char* kGeo = "2B0,2B0,0C2";
    ctx_cboTankType =
        Widget<wp::ctx_GDXComboBox>(f, "ctx_cboTankType", "Sip-TankShape", "YSL,BSK,KLT", kGeo);
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblTankType", "Sip-TankShape", "YSL,BSK,KLT", kGeo),
              ctx_cboTankType);
    ctx_cboTankBottomType = Widget<wp::ctx_GDXComboBox>(f, "ctx_cboTankBottomType",
                                                        "Sip-TankBottomType", "YSL,BSK,KLT", kGeo);
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblTankBottomType", "Sip-TankBottomType",
                                       "YSL,BSK,KLT", kGeo),
              ctx_cboTankBottomType);
    ctx_txtTankHeight = Text(f, "ctx_txtTankHeight", "Sip-TankHeight_R", "YSL,BSK,KLT",
                             "1A3,1A3,0C2", kUnitMm, 10, 0, kUnitLength);
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblTankHeight", "Sip-TankHeight_R", "YSL,BSK,KLT",
                                       "1A3,1A3,0C2"),
              ctx_txtTankHeight);
    fm_Enablestillpipe = Box(f, "fm_Enablestillpipe", "APPID_FRMWIZARD_FMENABLESTILLPIPE");
    fm_Enablestillpipe->hide();
    ctx_chkEnableStillPipeDia =
        Widget<wp::ctx_GDXCheckBox>(fm_Enablestillpipe, "ctx_chkEnableStillPipeDia",
                                    "Sip-Config.Pipe_Measurement", "KLT", "0c2");
    ctx_txtPipeInnerDiaSentry = Text(fm_Enablestillpipe, "ctx_txtPipeInnerDiaSentry",
                                     "Sip-PipeDiameter", "KLT", "0c2", kUnitMm, 10, 0, kUnitLength);
    Add(fm_Enablestillpipe,
        {ctx_chkEnableStillPipeDia,
         Widget<wp::ctx_GDXLabel>(fm_Enablestillpipe, "ctx_lblPipeInnerDiaSentry",
                                  "Sip-PipeDiameter", "KLT", "0c2"),
         ctx_txtPipeInnerDiaSentry});
    l->addRow(fm_Enablestillpipe);
    pic_TankGeometry = Plain(f, "pic_TankGeometry");
    lbl_PicR = Plain(pic_TankGeometry, "lbl_PicR");
    lbl_PicR->setProperty("PictureTag", "Sip-TankHeight_R");
    lbl_PicG = Plain(pic_TankGeometry, "lbl_PicG");
    lbl_PicC = Plain(pic_TankGeometry, "lbl_PicC");
    l->addRow(pic_TankGeometry);

    // Frame 5, probe mounting.
    f = fm_Frame[5];
    l = new QFormLayout(f);
    ctx_txtTankHeight2 =
        Text(f, "ctx_txtTankHeight2", "Sip-TankHeight_R", "VRN", "", kUnitMm, 10, 0, kUnitLength);
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblTankHeight2", "Sip-TankHeight_R", "VRN"),
              ctx_txtTankHeight2);
    ctx_cboMountingType =
        Widget<wp::ctx_GDXComboBox>(f, "ctx_cboMountingType", "Sip-MountingType", "VRN", "1A4");
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblMountingType", "Sip-MountingType", "VRN", "1A4"),
              ctx_cboMountingType);
    ctx_cboInnerDiameter =
        Widget<wp::ctx_GDXComboBox>(f, "ctx_cboInnerDiameter", "Sip-PipeDiameter", "VRN", "1A4");
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblInnerDiameter", "Sip-PipeDiameter", "VRN", "1A4"),
              ctx_cboInnerDiameter);
    ctx_txtNozzleHeight = Text(f, "ctx_txtNozzleHeight", "Sip-NozzleHeight", "VRN", "1A4", kUnitMm,
                               10, 0, kUnitLength);
    ctx_txtNozzleHeight->setProperty("UnitLabelCaption", "mm");
    l->addRow(Widget<wp::ctx_GDXLabel>(f, "ctx_lblNozzleHeight", "Sip-NozzleHeight", "VRN", "1A4"),
              ctx_txtNozzleHeight);
    pic_Geometry = Plain(f, "pic_Geometry");
    l->addRow(pic_Geometry);

    // Frame 6, tank environment.
    f = fm_Frame[6];
    auto* v = new QVBoxLayout(f);
    const char* kEnv = "2B0,2B0,0C2";
    QGroupBox* misc = Box(f, "fm_Misc", "APPID_FRMTANK_TABENVIRONMENT_FMPRODUCT");
    ctx_cboDiElectricConstant = Widget<wp::ctx_GDXComboBox>(
        misc, "ctx_cboDiElectricConstant", "Sip-ProductDielecRange", "YSL,BSK,KLT", kEnv);
    Add(misc, {Widget<wp::ctx_GDXLabel>(misc, "ctx_lblDiElectricConstant", "Sip-ProductDielecRange",
                                        "YSL,BSK,KLT", kEnv),
               ctx_cboDiElectricConstant});
    QGroupBox* process = Box(f, "fm_ProcessCond", "APPID_FRMTANK_TABENVIRONMENT_FMPROCESSCONDN");
    const char* kProc = "1A3,1A3,0C2";
    ctx_chkFoam = Widget<wp::ctx_GDXCheckBox>(process, "ctx_chkFoam", "Sip-TankEnvironment.Foam",
                                              "YSL,BSK,KLT", kProc);
    ctx_chkRapidLevelChanges =
        Widget<wp::ctx_GDXCheckBox>(process, "ctx_chkRapidLevelChanges",
                                    "Sip-TankEnvironment.Rapid_Changes", "YSL,BSK,KLT", kProc);
    ctx_chkTurbulantSurface =
        Widget<wp::ctx_GDXCheckBox>(process, "ctx_chkTurbulantSurface",
                                    "Sip-TankEnvironment.Turbulent_Surface", "YSL,BSK,KLT", kProc);
    ctx_chkSolidProduct = Widget<wp::ctx_GDXCheckBox>(process, "ctx_chkSolidProduct",
                                                      "Sip-TankEnvironment.Solid_Product",
                                                      "YSL,BSK,KLT", "1B0,1B0,0C2");
    Add(process,
        {ctx_chkFoam, ctx_chkRapidLevelChanges, ctx_chkTurbulantSurface, ctx_chkSolidProduct});
    v->addWidget(misc);
    v->addWidget(process);

    // Frame 7, measurement mode.
    f = fm_Frame[7];
    v = new QVBoxLayout(f);
    QGroupBox* modes = Box(f, "fm_MeasMode", "APPID_FRMTANKGUIDED_MEASMODE");
    static constexpr std::array<const char*, 4> kModes{
        "Sip-MeasMode.LiquidLevel", "Sip-MeasMode.SolidLevel", "Sip-MeasMode.Submerged",
        "Sip-MeasMode.ProductAndInterface"};
    for (int i = 0; i < 4; ++i) {
        auto* o = Widget<wp::ctx_GDXOptionButton>(modes, "ctx_optMeasMode", kModes[std::size_t(i)],
                                                  "VRN");
        o->setObjectName(Indexed("ctx_optMeasMode", i));
        o->setProperty("Index", i);
        auto* marker = Button(modes, "img_MeasModeNotSupported", nullptr);
        marker->setObjectName(Indexed("img_MeasModeNotSupported", i));
        marker->setProperty("Index", i);
        marker->setText("x");
        marker->setFlat(true);
        auto* row = new QHBoxLayout;
        row->addWidget(o);
        row->addWidget(marker);
        static_cast<QVBoxLayout*>(modes->layout())->addLayout(row);
        ctx_optMeasMode[std::size_t(i)] = o;
        img_MeasModeNotSupported[std::size_t(i)] = marker;
    }
    v->addWidget(modes);
    static constexpr std::array<const char*, 4> kModePictures{
        "img_MeasModeLiquid", "img_MeasModeSolid", "img_MeasModeSubmerged",
        "img_MeasModeLevelInterface"};
    for (int i = 0; i < 4; ++i) {
        auto* s = new QGroupBox(f);
        s->setObjectName(Indexed("fm_MeasModeSelected", i));
        s->setProperty("Index", i);
        auto* sl = new QFormLayout(s);
        if (i < 2) {
            auto* c = Widget<wp::ctx_GDXComboBox>(s, "ctx_cboProdDCRange", "Sip-ProductDielecRange",
                                                  "VRN");
            c->setObjectName(Indexed("ctx_cboProdDCRange", i));
            c->setProperty("Index", i);
            ctx_cboProdDCRange[std::size_t(i)] = c;
            sl->addRow(Widget<wp::ctx_GDXLabel>(
                           s, i == 0 ? "ctx_lblProdDCRange_0" : "ctx_lblProdDCRange_1",
                           "Sip-ProductDielecRange", "VRN"),
                       c);
        } else {
            const int k = i - 2;
            auto* t = Text(s, "ctx_txtUpperDC", "Sip-UpperProductDC", "VRN", "", kUnitNoneCode, 10,
                           0, kUnitNone);
            t->setProperty("EntryType", wp::ctx_GDXTextBox::Numeric);
            t->setObjectName(Indexed("ctx_txtUpperDC", k));
            t->setProperty("Index", k);
            ctx_txtUpperDC[std::size_t(k)] = t;
            auto* get = Button(s, "cmd_GetUpperDC", nullptr);
            get->setObjectName(Indexed("cmd_GetUpperDC", k));
            get->setToolTip(AppQ("TOOLTIP_COMMON_DCCHART"));
            auto* calc = Button(s, "cmd_CalcUpperDC", nullptr);
            calc->setObjectName(Indexed("cmd_CalcUpperDC", k));
            calc->setToolTip(AppQ("TOOLTIP_COMMON_UPPERPRODDCCALC"));
            cmd_GetUpperDC[std::size_t(k)] = get;
            cmd_CalcUpperDC[std::size_t(k)] = calc;
            connect(get, &QPushButton::clicked, this, [this, k] { cmd_GetUpperDC_Click(k); });
            connect(calc, &QPushButton::clicked, this, [this, k] { cmd_CalcUpperDC_Click(k); });
            auto* row = new QHBoxLayout;
            row->addWidget(t);
            row->addWidget(get);
            row->addWidget(calc);
            sl->addRow(Widget<wp::ctx_GDXLabel>(
                           s, k == 0 ? "ctx_lblUpperDCImmersed" : "ctx_lblUpperDCLvlInterface",
                           "Sip-UpperProductDC", "VRN"),
                       row);
        }
        img_MeasModePicture[std::size_t(i)] = Plain(s, kModePictures[std::size_t(i)]);
        sl->addRow(img_MeasModePicture[std::size_t(i)]);
        s->hide();
        v->addWidget(s);
        fm_MeasModeSelected[std::size_t(i)] = s;
    }
}

void frm_Wizard::BuildVolumeFrame() {
    QWidget* f = fm_Frame[8];
    auto* v = new QVBoxLayout(f);
    QGroupBox* method = Box(f, "fm_VolumeCalcMethod", "APPID_FRMTANK_TABVOLUME_FMVCM");
    static constexpr std::array<const char*, 7> kMethods{"None",
                                                         "Use_Strapping_Table",
                                                         "Ideal_Sphere",
                                                         "Ideal_Vertical_Cylinder",
                                                         "Ideal_Horizontal_Cylinder",
                                                         "Ideal_Vertical_Bullet",
                                                         "Ideal_Horizontal_Bullet"};
    const char* kAll = "YSL,BSK,KLT,VRN";
    for (int i = 0; i < 7; ++i) {
        const std::string tag = std::string("Vol-TankGeometry.") + kMethods[std::size_t(i)];
        auto* o = Widget<wp::ctx_GDXOptionButton>(method, "ctx_optVolCalcMethod", tag.c_str(),
                                                  i < 5 ? kAll : "KLT,VRN");
        o->setObjectName(Indexed("ctx_optVolCalcMethod", i));
        o->setProperty("Index", i);
        method->layout()->addWidget(o);
        ctx_optVolCalcMethod[std::size_t(i)] = o;
    }
    img_StrapTableAvailable = Button(method, "img_StrapTableAvailable", nullptr);
    img_StrapTableAvailable->setText("x");
    img_StrapTableAvailable->setFlat(true);
    img_StrapTableAvailable->hide();
    method->layout()->addWidget(img_StrapTableAvailable);
    v->addWidget(method);
    fm_InterpolationMethod =
        Box(f, "fm_InterpolationMethod", "APPID_FRMTANK_TABVOLUME_FMSTRAPPINGTABLE_FMIPM");
    static constexpr std::array<const char*, 2> kInterpolation{
        "Vol-InterpolateMethod.Linear_interpolation",
        "Vol-InterpolateMethod.Quadratic_interpolation"};
    for (int i = 0; i < 2; ++i) {
        auto* o =
            Widget<wp::ctx_GDXOptionButton>(fm_InterpolationMethod, "ctx_optInterpolationMethod",
                                            kInterpolation[std::size_t(i)], "YSL,BSK");
        o->setObjectName(Indexed("ctx_optInterpolationMethod", i));
        o->setProperty("Index", i);
        fm_InterpolationMethod->layout()->addWidget(o);
        ctx_optInterpolationMethod[std::size_t(i)] = o;
    }
    fm_VolumeCalcMethod_StrapTable = new QGroupBox(f);
    fm_VolumeCalcMethod_StrapTable->setObjectName("fm_VolumeCalcMethod_StrapTable");
    auto* strap = new QFormLayout(fm_VolumeCalcMethod_StrapTable);
    strap->addRow(fm_InterpolationMethod);
    grd_StrapTable = new grd_ctlStrapTable(fm_VolumeCalcMethod_StrapTable);
    grd_StrapTable->setObjectName("grd_StrapTable");
    strap->addRow(grd_StrapTable);
    fm_VolumeCalcMethod_Ideal = new QGroupBox(f);
    fm_VolumeCalcMethod_Ideal->setObjectName("fm_VolumeCalcMethod_Ideal");
    auto* ideal = new QFormLayout(fm_VolumeCalcMethod_Ideal);
    QWidget* s = fm_VolumeCalcMethod_StrapTable;
    QWidget* i = fm_VolumeCalcMethod_Ideal;
    for (int k = 0; k < 2; ++k) {
        QWidget* parent = k == 0 ? s : i;
        auto* t = Text(parent, "ctx_txtVolOffset", "Vol-VolumeOffs", kAll, "", kUnitM3, 10, 0,
                       kUnitVolumeType);
        t->setObjectName(Indexed("ctx_txtVolOffset", k));
        t->setProperty("Index", k);
        t->setProperty("UnitLabelCaption", "m3");
        ctx_txtVolOffset[std::size_t(k)] = t;
        auto* label = Widget<wp::ctx_GDXLabel>(parent, "ctx_lblVolOffset", "Vol-VolumeOffs", kAll);
        label->setObjectName(Indexed("ctx_lblVolOffset", k));
        (k == 0 ? strap : ideal)->addRow(label, t);
    }
    ctx_txtLvlOffset =
        Text(s, "ctx_txtLvlOffset", "Vol-LevelOffs", "YSL,BSK", "", kUnitMm, 10, 0, kUnitLength);
    strap->addRow(Widget<wp::ctx_GDXLabel>(s, "ctx_lblLvlOffset", "Vol-LevelOffs", "YSL,BSK"),
                  ctx_txtLvlOffset);
    ctx_txtVolL1 = Text(i, "ctx_txtVolL1", "Vol-L1", kAll, "", kUnitMm, 10, 0, kUnitLength);
    ideal->addRow(Widget<wp::ctx_GDXLabel>(i, "ctx_lblVolL1", "Vol-L1", kAll), ctx_txtVolL1);
    ctx_txtVolL2 = Text(i, "ctx_txtVolL2", "Vol-L2", kAll, "", kUnitMm, 10, 0, kUnitLength);
    ctx_lblVolL2 = Widget<wp::ctx_GDXLabel>(i, "ctx_lblVolL2", "Vol-L2", kAll);
    ideal->addRow(ctx_lblVolL2, ctx_txtVolL2);
    img_VolIdealPic = Plain(i, "img_VolIdealPic");
    ideal->addRow(img_VolIdealPic);
    fm_VolumeCalcMethod_StrapTable->hide();
    fm_VolumeCalcMethod_Ideal->hide();
    v->addWidget(fm_VolumeCalcMethod_StrapTable);
    v->addWidget(fm_VolumeCalcMethod_Ideal);
}

void frm_Wizard::BuildOutputFrame(int n) {
    QWidget* f = fm_Frame[std::size_t(kFrAnalogOut1 + n)];
    WizardAnalogOut& a = AO[std::size_t(n)];
    const std::string ao = "AO" + std::to_string(n + 1);
    const std::string ch = std::to_string(n);
    const auto name = [&](const char* stem, const char* rest = "") {
        return std::string(stem) + ao + rest;
    };
    // Output 2's controls are offered from the versions that have a second output.
    const char* types2 = n == 0 ? "YSL,BSK,KLT,VRN" : "YSL,BSK,KLT";
    const char* min2 = n == 0 ? "" : "1A3,1A3,0C2";
    auto* l = new QFormLayout(f);
    a.cboOutputSource =
        Widget<wp::ctx_GDXComboBox>(f, name("ctx_cbo", "OutputSource").c_str(),
                                    ("Aout-VarNumberChannel" + ch).c_str(), types2, min2);
    a.lblOutputSource =
        Widget<wp::ctx_GDXLabel>(f, name("ctx_lbl", "OutputSource").c_str(),
                                 ("Aout-VarNumberChannel" + ch).c_str(), types2, min2);
    l->addRow(a.lblOutputSource, a.cboOutputSource);
    a.cboAlarmMode =
        Widget<wp::ctx_GDXComboBox>(f, name("ctx_cbo", "AlarmMode").c_str(),
                                    ("Aout-AlarmModeChannel" + ch).c_str(), types2, min2);
    a.lblAlarmMode = Widget<wp::ctx_GDXLabel>(f, name("ctx_lbl", "AlarmMode").c_str(),
                                              ("Aout-AlarmModeChannel" + ch).c_str(), types2, min2);
    l->addRow(a.lblAlarmMode, a.cboAlarmMode);
    a.chkAlarmDisable = Widget<wp::ctx_GDXCheckBox>(
        f, ("ctx_chkAlarmDisable" + ao).c_str(),
        ("Aout-AlarmConfig_CH" + ch + ".Disable_Limit_Alarm").c_str(), "YSL,BSK", "1C0,1C0");
    l->addRow(a.chkAlarmDisable);
    a.txtUpperRange =
        Text(f, name("ctx_txt", "UpperRange").c_str(), ("Aout-UpperRangeValue_CH" + ch).c_str(),
             "KLT,VRN", "", kUnitMm, 10, 0, kUnitLength);
    a.lblUpperRange = Widget<wp::ctx_GDXLabel>(f, name("ctx_lbl", "UpperRange").c_str(), "", "");
    l->addRow(a.lblUpperRange, a.txtUpperRange);
    a.txtLowerRange =
        Text(f, name("ctx_txt", "LowerRange").c_str(), ("Aout-LowerRangeValue_CH" + ch).c_str(),
             "KLT,VRN", "", kUnitMm, 10, 0, kUnitLength);
    a.lblLowerRange = Widget<wp::ctx_GDXLabel>(f, name("ctx_lbl", "LowerRange").c_str(), "", "");
    l->addRow(a.lblLowerRange, a.txtLowerRange);
    for (int k = 0; k < 13; ++k) {
        const auto [type, unit] = RangeUnit(k);
        const std::string stem = kRangeStems[std::size_t(k)];
        auto* u = Text(f, name("ctx_txt", "URVs").c_str(), ("Aout-" + stem + "_HiRange").c_str(),
                       "YSL,BSK", "", unit, 10, 0, type);
        u->setObjectName(QString::fromStdString(name("ctx_txt", "URVs")) + "_" +
                         QString::number(k));
        u->setProperty("Index", k);
        auto* lo = Text(f, name("ctx_txt", "LRVs").c_str(), ("Aout-" + stem + "_LoRange").c_str(),
                        "YSL,BSK", "", unit, 10, 0, type);
        lo->setObjectName(QString::fromStdString(name("ctx_txt", "LRVs")) + "_" +
                          QString::number(k));
        lo->setProperty("Index", k);
        if (type == kUnitNone) {
            u->setProperty("UnitEnable", false);
            lo->setProperty("UnitEnable", false);
        }
        u->hide();
        lo->hide();
        l->addRow(u);
        l->addRow(lo);
        a.txtURVs[std::size_t(k)] = u;
        a.txtLRVs[std::size_t(k)] = lo;
    }
    const char* kLimits = "YSL,BSK,KLT,VRN";
    const char* kLimitMin = "9A0,9A0,1C0,";
    a.txtUSL = Text(f, name("ctx_txt", "USL").c_str(), ("AOutInfo-USLAout" + ch).c_str(), kLimits,
                    kLimitMin, kUnitMm, 10, 0, kUnitLength, true);
    a.lblUSL = Widget<wp::ctx_GDXLabel>(f, name("ctx_lbl", "USL").c_str(),
                                        ("AOutInfo-USLAout" + ch).c_str(), kLimits, kLimitMin);
    a.txt_USLDummy = Edit(f, ("txt_" + ao + "USLDummy").c_str());
    l->addRow(a.lblUSL, a.txtUSL);
    l->addRow(a.txt_USLDummy);
    a.txtLSL = Text(f, name("ctx_txt", "LSL").c_str(), ("AOutInfo-LSLAout" + ch).c_str(), kLimits,
                    kLimitMin, kUnitMm, 10, 0, kUnitLength, true);
    a.lblLSL = Widget<wp::ctx_GDXLabel>(f, name("ctx_lbl", "LSL").c_str(),
                                        ("AOutInfo-LSLAout" + ch).c_str(), kLimits, kLimitMin);
    a.txt_LSLDummy = Edit(f, ("txt_" + ao + "LSLDummy").c_str());
    l->addRow(a.lblLSL, a.txtLSL);
    l->addRow(a.txt_LSLDummy);
    const char* alarmTypes = n == 0 ? "KLT,VRN" : "YSL,BSK,KLT";
    const char* alarmMin = n == 0 ? "" : "1A3,1A3,0C2";
    a.txtHighAlarmLimit = Text(f, name("ctx_txt", "HighAlarmLimit").c_str(),
                               ("FactoryAout-HiAlarmCurr_CH" + ch).c_str(), alarmTypes, alarmMin,
                               kUnitMa, 5, 0, kUnitCurrent);
    a.txtLowAlarmLimit = Text(f, name("ctx_txt", "LowAlarmLimit").c_str(),
                              ("FactoryAout-LoAlarmCurr_CH" + ch).c_str(), alarmTypes, alarmMin,
                              kUnitMa, 5, 0, kUnitCurrent);
    a.imgStatus = Widget<wp::ctx_GDXImage>(f, n == 0 ? "ctx_imgAO1PVStatus" : "ctx_imgAO2SVStatus",
                                           ("AOutInfo-StatusAout" + ch).c_str(), types2, min2);
    l->addRow(a.imgStatus);
    a.pic_AnalogOut = Plain(f, ("pic_AnalogOut" + std::to_string(n + 1)).c_str());
    a.lbl_HighAlarmLimit = Plain(a.pic_AnalogOut, ("lbl_HighAlarmLimit" + ao).c_str());
    a.lbl_LowAlarmLimit = Plain(a.pic_AnalogOut, ("lbl_LowAlarmLimit" + ao).c_str());
    l->addRow(a.pic_AnalogOut);
    l->addRow(a.txtHighAlarmLimit);
    l->addRow(a.txtLowAlarmLimit);
}

void frm_Wizard::BuildUnitAndFinishFrames() {
    QWidget* f = fm_Frame[11];
    auto* l = new QFormLayout(f);
    const char* kAll = "YSL,BSK,KLT,VRN";
    const char* kMin = "1A3,1A3,,";
    const auto unit = [&](const char* name, const char* label, const char* tag) {
        auto* c = Widget<wp::ctx_GDXComboBox>(f, name, tag, kAll, kMin);
        l->addRow(Widget<wp::ctx_GDXLabel>(f, label, tag, kAll, kMin), c);
        return c;
    };
    ctx_cboLength = unit("ctx_cboLength", "ctx_lblLength", "HART-LengthUnit");
    ctx_cboVelocity = unit("ctx_cboVelocity", "ctx_lblVelocity", "HART-VelocityUnit");
    ctx_cboVolume = unit("ctx_cboVolume", "ctx_lblVolume", "HART-VolumeUnit");
    ctx_cboTemperature = unit("ctx_cboTemperature", "ctx_lblTemperature", "HART-TempUnit");

    f = fm_Frame[12];
    auto* v = new QVBoxLayout(f);
    v->addWidget(Caption(f, "lbl_Finish01", "APPID_FMFINISH_LBLFINISH1"));
    static constexpr std::array<std::array<const char*, 5>, 5> kPairs{{
        {"img_General", "lbl_General", "APPID_FRMWIZARD_LBLGENERAL", "lbl_GeneralText",
         "APPID_FRMWIZARD_LBLGENERALTEXT"},
        {"img_Tank", "lbl_Tank", "APPID_FRMWIZARD_LBLTANK", "lbl_TankText",
         "APPID_FRMWIZARD_LBLTANKTEXT"},
        {"img_Output", "lbl_Output", "APPID_FRMWIZARD_LBLOUTPUT", "lbl_OutputText",
         "APPID_FRMWIZARD_LBLOUTPUTTEXT"},
        {"img_EchoCurve", "lbl_EchoTuning", "APPID_FRMWIZARD_LBLECHOTUNING", "lbl_EchoTuningText",
         "APPID_FRMWIZARD_LBLECHOTUNINGTEXT"},
        {"img_Advanced", "lbl_Advanced", "APPID_FRMWIZARD_LBLADVANCED", "lbl_AdvancedText",
         "APPID_FRMWIZARD_LBLADVANCEDTEXT"},
    }};
    for (std::size_t i = 0; i < kPairs.size(); ++i) {
        const auto& p = kPairs[i];
        img_Finish[i] = Plain(f, p[0]);
        auto* row = new QHBoxLayout;
        row->addWidget(img_Finish[i]);
        auto* texts = new QVBoxLayout;
        texts->addWidget(Caption(f, p[1], p[2]));
        texts->addWidget(Caption(f, p[3], p[4]));
        row->addLayout(texts);
        v->addLayout(row);
    }
    v->addWidget(Caption(f, "lbl_Finish02", "APPID_FMFINISH_LBLFINISH2"));

    f = fm_Frame[13];
    l = new QFormLayout(f);
    static constexpr std::array<std::array<const char*, 4>, 4> kVars{{
        {"ctx_cboPV", "ctx_lblPV", "HART-PV", "APPID_FRMOUTPUT_LBLPV"},
        {"ctx_cboSV", "ctx_lblSV", "HART-SV", "APPID_FRMOUTPUT_LBLSV"},
        {"ctx_cboTV", "ctx_lblTV", "HART-TV", "APPID_FRMOUTPUT_LBLTV"},
        {"ctx_cboQV", "ctx_lblQV", "HART-FV", "APPID_FRMOUTPUT_LBLFV"},
    }};
    std::array<wp::ctx_GDXComboBox*, 4> combos{};
    for (std::size_t i = 0; i < kVars.size(); ++i) {
        combos[i] = Widget<wp::ctx_GDXComboBox>(f, kVars[i][0], kVars[i][2], "KLT,VRN");
        ctx_lblHartVariables[i] = Widget<wp::ctx_GDXLabel>(f, kVars[i][1], "", "");
        ctx_lblHartVariables[i]->setProperty("Tag", kVars[i][3]);
        l->addRow(ctx_lblHartVariables[i], combos[i]);
    }
    ctx_cboPV = combos[0];
    ctx_cboSV = combos[1];
    ctx_cboTV = combos[2];
    ctx_cboQV = combos[3];
}

void frm_Wizard::ConnectHandlers() {
    connect(cmd_Next, &QPushButton::clicked, this, [this] { cmd_Next_Click(); });
    connect(cmd_Prev, &QPushButton::clicked, this, [this] { cmd_Prev_Click(); });
    connect(cmd_Finish, &QPushButton::clicked, this, [this] { cmd_Finish_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    connect(cmd_Today, &QPushButton::clicked, this, [this] { cmd_Today_Click(); });
    connect(cmd_ModbusSetup, &QPushButton::clicked, this, [this] { cmd_ModbusSetup_Click(); });
    connect(ctx_txtDeviceDate, &wp::ctx_GDXTextBox::textLostFocus, this,
            [this] { ctx_txtDeviceDate_LostFocus(); });
    connect(pic_InvalidDateEntry, &QPushButton::clicked, this,
            [this] { pic_InvalidDateEntry_Click(); });
    connect(txt_Address, &QLineEdit::textChanged, this, [this] { txt_Address_Change(); });
    connect(UD_DevAddressUp, &QToolButton::clicked, this, [this] { UD_DevAddress_UpClick(); });
    connect(UD_DevAddressDown, &QToolButton::clicked, this, [this] { UD_DevAddress_DownClick(); });
    connect(ctx_cboMountingType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboMountingType_OutputValueChange(); });
    connect(ctx_cboAntennaType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboAntennaType_OutputValueChange(); });
    connect(ctx_cboProbeType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboProbeType_OutputValueChange(); });
    connect(ctx_cboTankType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboTankType_OutputValueChange(); });
    connect(ctx_cboTankBottomType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { s_LoadTankPicture(); });
    connect(ctx_chkEnableStillPipeDia, &wp::ctx_GDXCheckBox::OutputValueChange, this,
            [this] { ctx_chkEnableStillPipeDia_OutputValueChange(); });
    connect(ctx_chkDevPropEnablePipeMeas, &wp::ctx_GDXCheckBox::OutputValueChange, this,
            [this] { ctx_chkDevPropEnablePipeMeas_OutputValueChange(); });
    connect(ctx_cboDevPropAntennaType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { s_ManageDevPropAntenna(); });
    for (int i = 0; i < 4; ++i) {
        connect(ctx_optMeasMode[std::size_t(i)], &wp::ctx_GDXOptionButton::OutputValueChange, this,
                [this, i] { ctx_optMeasMode_OutputValueChange(i); });
        connect(img_MeasModeNotSupported[std::size_t(i)], &QPushButton::clicked, this,
                [this] { img_MeasModeNotSupported_Click(); });
    }
    for (int i = 0; i < 7; ++i)
        connect(ctx_optVolCalcMethod[std::size_t(i)], &wp::ctx_GDXOptionButton::OutputValueChange,
                this, [this, i] { ctx_optVolCalcMethod_OutputValueChange(i); });
    connect(img_StrapTableAvailable, &QPushButton::clicked, this,
            [this] { img_StrapTableAvailable_Click(); });
    for (int i = 0; i < 2; ++i) {
        connect(ctx_optInterpolationMethod[std::size_t(i)],
                &wp::ctx_GDXOptionButton::OutputValueChange, this,
                [this, i] { ctx_optInterpolationMethod_OutputValueChange(i); });
        connect(ctx_txtVolOffset[std::size_t(i)], &wp::ctx_GDXTextBox::OutputValueChange, this,
                [this, i] { ctx_txtVolOffset_OutputValueChange(i); });
    }
    for (int i = 0; i < 2; ++i) {
        connect(ctx_txtUpperDC[std::size_t(i)], &wp::ctx_GDXTextBox::OutputValueChange, this,
                [this, i] { ctx_txtUpperDC_OutputValueChange(i); });
        connect(ctx_cboProdDCRange[std::size_t(i)], &wp::ctx_GDXComboBox::OutputValueChange, this,
                [this, i] { ctx_cboProdDCRange_OutputValueChange(i); });
    }
    for (int n = 0; n < 2; ++n) {
        WizardAnalogOut& a = AO[std::size_t(n)];
        connect(a.cboOutputSource, &wp::ctx_GDXComboBox::OutputValueChange, this,
                [this, n] { ctx_cboAOOutputSource_OutputValueChange(n); });
        connect(a.cboAlarmMode, &wp::ctx_GDXComboBox::OutputValueChange, this,
                [this, n] { s_LoadAlarmModePic(n); });
        for (int k = 0; k < 13; ++k) {
            connect(a.txtURVs[std::size_t(k)], &wp::ctx_GDXTextBox::OutputValueChange, this,
                    [this, n, k] { MirrorRange(n, true, k); });
            connect(a.txtLRVs[std::size_t(k)], &wp::ctx_GDXTextBox::OutputValueChange, this,
                    [this, n, k] { MirrorRange(n, false, k); });
        }
    }
}

// ---- preparation ----

void frm_Wizard::Form_Load() {
    b_NotFinished = true;
    b_UnitsVisited = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_loadBusy = true;
    ba_FrameDataArrived.fill(false);
    try {
        LoadSteps();
    } catch (const std::exception& e) {
        if (m_loadBusy) {
            QApplication::restoreOverrideCursor();
            m_loadBusy = false;
        }
        Report(e, "Form_Load");
    }
    if (m_loadBusy && !Online()) {
        QApplication::restoreOverrideCursor();
        m_loadBusy = false;
    }
}

void frm_Wizard::LoadSteps() {
    o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    if (!o_ActiveDevice) throw GdxError(kErrUnknown, "No active device.");
    cls_VIDevice& d = *o_ActiveDevice;
    m_events = {
        connect(&d, &cls_VIDevice::Callback, this,
                [this](const hv::Variant& v, std::int32_t, std::int32_t group, std::int32_t n,
                       const hv::Variant& items,
                       const hv::Variant& q) { Callback(v, group, n, items, q); }),
        connect(&d, &cls_VIDevice::CloseConfigForms, this, [this] { close(); }),
        connect(&d, &cls_VIDevice::DeviceLock, this,
                [this](bool state) { o_ActiveDevEvents_DeviceLock(state); }),
        connect(&o_User(), &cls_User::ModbusSetupComplete, this,
                [this] { o_UserEvents_ModbusSetupComplete(); }),
    };
    auto& settings = *Ctx().o_AppSettings;
    m_unitsHandler =
        settings.OnOutputUnitsChange([this] { o_AppSettingsEvent_OutputUnitsChange(); });
    settings.FormCount(std::int16_t(settings.FormCount() + 1));
    m_counted = true;
    c_WizProtocol = Lower(d.SensorBusConnection ? Ctx().gc_SensorBusProtocol : d.Protocol());
    Ctx().gb_WizardOpen = true;
    const std::string t = DeviceType();
    const bool kltVrn = t == "klt" || t == "vrn";
    if (kltVrn) {
        const std::array<std::pair<QObject*, const char*>, 12> rebind{{
            {AO[0].cboOutputSource, "HART-PV"},
            {AO[0].lblOutputSource, "HART-PV"},
            {AO[0].txtUpperRange, "Aout-UpperRangeValue_CH0"},
            {AO[0].txtLowerRange, "Aout-LowerRangeValue_CH0"},
            {AO[0].lblAlarmMode, "Aout-AlarmModeMeas_CH0"},
            {AO[0].cboAlarmMode, "Aout-AlarmModeMeas_CH0"},
            {AO[1].cboOutputSource, "HART-SV"},
            {AO[1].lblOutputSource, "HART-SV"},
            {AO[1].txtUpperRange, "Aout-UpperRangeValue_CH1"},
            {AO[1].txtLowerRange, "Aout-LowerRangeValue_CH1"},
            {AO[1].lblAlarmMode, "Aout-AlarmModeMeas_CH1"},
            {AO[1].cboAlarmMode, "Aout-AlarmModeMeas_CH1"},
        }};
        for (auto [c, tag] : rebind) c->setProperty("DeviceTag", tag);
    }
    if (t == "klt")
        for (QObject* c :
             std::initializer_list<QObject*>{ctx_lblDevPropAntennaType, ctx_cboDevPropAntennaType})
            c->setProperty("DeviceTag", "DefaultProtected-AntennaType");
    // Frame 0 by family.
    static constexpr std::array<const char*, 4> kFamilies{"bsk", "ysl", "klt", "vrn"};
    for (std::size_t i = 0; i < kFamilies.size(); ++i)
        if (t == kFamilies[i]) pic_devframe->setProperty("Picture", int(i + 1));
    if (kltVrn)
        for (QWidget* w : std::initializer_list<QWidget*>{txt_DeviceType, lbl_DeviceType,
                                                          txt_UnitID, lbl_UnitID})
            w->hide();
    if (t == "klt") fm_Enablestillpipe->show();
    if (t == "vrn") txt_DevPropAntennaType->hide();
    std::vector<const char*> options;
    if (t == "klt" && d.DiagnosticsSuiteAvailable())
        options.push_back("APPID_FRMDEVICEPROP_DIAGSUITE");
    if (t == "vrn") {
        if (d.DiagnosticsSuiteAvailable()) options.push_back("APPID_FRMDEVICEPROP_DIAGSUITE");
        if (d.QTCompliant())
            options.push_back("APPID_FRMDEVICEPROP_QT");
        else if (d.SFFCompliant())
            options.push_back("APPID_FRMDEVICEPROP_SFF");
        if (d.VaporCompensationAvailable()) options.push_back("APPID_FRMDEVICEPROP_VC");
        if (d.HighLevelSupervisionAvailable()) options.push_back("APPID_FRMDEVICEPROP_HLS");
    }
    for (std::size_t i = 0; i < options.size() && i < lbl_DeviceOptions.size(); ++i) {
        lbl_DeviceOptions[i]->setText(AppQ(options[i]));
        lbl_DeviceOptions[i]->show();
    }
    const std::string protocol = Lower(d.Protocol());
    cmd_ModbusSetup->setVisible(kltVrn && protocol == "hart");
    cmd_ModbusSetup->setText(AppQ("APPID_BUTTON_MODBUSSETUP"));
    const bool editable = protocol == "hart" && !d.LockState;
    txt_Address->setReadOnly(!editable);
    if (editable)
        MarkPlain(txt_Address, false);
    else
        MarkLocked(txt_Address);
    UD_DevAddressUp->setVisible(editable);
    UD_DevAddressDown->setVisible(editable);
    lbl_LockedHelp->setVisible(d.LockState);
    l_OrigAddress = d.DeviceAddress();
    txt_DeviceType->setText(Q(d.DeviceTypeName()));
    txt_Protocol->setText(Q(d.Protocol()));
    txt_UnitID->setText(QString::number(d.DeviceUnitID()));
    {
        const QSignalBlocker quiet(txt_Address);
        txt_Address->setText(QString::number(l_OrigAddress));
    }
    if (c_WizProtocol == "ff") {
        for (QObject* c :
             std::initializer_list<QObject*>{ctx_txtDeviceDate, ctx_txtDeviceDescriptor,
                                             ctx_txtDeviceMessage, ctx_txtDeviceTag})
            c->setProperty("DeviceTag", "");
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ctx_txtDeviceDate, ctx_txtDeviceDescriptor, ctx_txtDeviceMessage,
                 ctx_lblDeviceDate, ctx_lblDeviceDescriptor, ctx_lblDeviceMessage, lbl_DeviceMsgEg,
                 lbl_TagDescriptorEg, lbl_DateEg})
            w->hide();
    }
    b_TagStored = false;
    for (const WizardAnalogOut& a : AO)
        for (QWidget* w :
             std::initializer_list<QWidget*>{a.txtLowAlarmLimit, a.txtHighAlarmLimit,
                                             a.lbl_HighAlarmLimit, a.lbl_LowAlarmLimit})
            w->hide();
    gs_LoadLanguageStrings(this);
    binding::gs_LoadSmartControls(this);
    const bool ff = protocol == "ff";
    lbl_FFDDVersion->setVisible(ff);
    ctx_txtFFDDVersion->setVisible(ff);
    if (ff) {
        ctx_txtFFDDVersion->setProperty("MessageHeader", lbl_FFDDVersion->text());
        gs_ReadFFDDVersion(ctx_txtFFDDVersion, d);
    }
    ctx_txtDeviceModel->setProperty("DeviceType", Q(d.DeviceType()));
    ctx_txtDeviceModel->setProperty("DeviceVersion", Q(d.DeviceVersion()));
    ctx_txtDeviceModel->setProperty("DeviceValue", Q(d.DeviceModelName()));
    if (c_WizProtocol == "ff") ctx_txtDeviceTag->setProperty("DeviceTagNotFound", false);
    b_DateInvalid = true;
    pic_InvalidDateEntry->hide();
    if (gfl_VersionComp(d.DeviceVersion(), "1A4") < 0)
        TryPicture(pic_Geometry, "Vorn_Cubical-Flat-Direct_Basic.jpg", "Form_Load");
    s_LoadTankPicture();
    MeasModeAvailability();
    if (!Online())
        for (QPushButton* b : cmd_CalcUpperDC) b->setEnabled(false);
    for (const WizardAnalogOut& a : AO) {
        a.lblLowerRange->setProperty("DeviceValue", AppQ("APPID_FRMOUTPUT_LOWERRANGE"));
        a.lblUpperRange->setProperty("DeviceValue", AppQ("APPID_FRMOUTPUT_UPPERRANGE"));
        a.txt_USLDummy->setVisible(Supported(a.txtUSL));
        a.txt_LSLDummy->setVisible(Supported(a.txtLSL));
    }
    // The strapping table's records follow the device's largest number of points.
    i_StrapPoints = 0;
    if (IDevice* sm = d.SMDevice()) {
        hv::Bstr points;
        if (SUCCEEDED(sm->GetDeviceFeatureValue(hv::Bstr(std::string_view("StrapPoints")).Get(),
                                                points.Put())))
            i_StrapPoints = std::max(0, Val(Q(points.ToString())));
    }
    grd_StrapTable->setReadOnly(d.DeviceReadOnly);
    const std::string family = Lower(d.DeviceType());
    grd_StrapTable->setTableLengthMin(family == "klt" || family == "vrn" ? 2 : 0);
    grd_StrapTable->setTableLengthMax(i_StrapPoints);
    grd_StrapTable->setDeviceTagLevel("Vol-StrapTable.Level_0");
    grd_StrapTable->setDeviceTagVolume("Vol-StrapTable.Volume_0");
    if (!d.StrappingTableEnabled()) {
        ctx_optVolCalcMethod[1]->setProperty("EnableControl", false);
        img_StrapTableAvailable->show();
    }
    fm_InterpolationMethod->setVisible(Supported(ctx_optInterpolationMethod[0]));
    grd_StrapTable->setMinimumHeight(
        int((fm_InterpolationMethod->isVisibleTo(this) ? 3615 : 4935) / wp::kTwipsPerPixel));
    for (QLabel* p : {lbl_PicR, lbl_PicHoldOff, lbl_PicPipeDia, lbl_picGDProbeLength})
        p->setText(Q(binding::DeviceText(S(p->property("PictureTag").toString()), 1)));
    lbl_PicPipeDia->hide();
    if (Upper(d.Protocol()) == "HART") {
        l_SavedUnits = {settings.LengthUnit(), settings.LevelRateUnit(), settings.VolumeUnit(),
                        settings.TemperatureUnit()};
        b_SavedUnits = true;
    }
    s_InitFrames();
    s_InitDeviceFrameOrder();
    i_FramePos = 0;
    i_CurrentFrame = ia_FrameOrder.empty() ? 0 : ia_FrameOrder[0];
    cmd_Prev->setEnabled(false);
    if (Online())
        for (std::int16_t i = 0; i < kWizardFrames; ++i) s_ReadFrame(i);
    s_ChangeFrame(true);
    if (d.DeviceReadOnly) cmd_Finish->setEnabled(false);
    ctx_txtPipeDiameter->setProperty("ReadOnly", true);
    ctx_txtSerialNumber->setProperty("ReadOnly", true);
}

void frm_Wizard::MeasModeAvailability() {
    const cls_VIDevice& d = *o_ActiveDevice;
    const std::array<bool, 4> available{d.MMLiquidLevelEnabled(), d.MMSolidLevelEnabled(),
                                        d.MMSubmergedEnabled(), d.MMLvlAndInterfaceEnabled()};
    static constexpr std::array<const char*, 4> kPictures{
        "Vorn_MeasMode_LiquidLevel.jpg", "Vorn_MeasMode_SolidLevel.jpg",
        "Vorn_MeasMode_Submerged.jpg", "Vorn_MeasMode_LevelInterface.jpg"};
    for (std::size_t k = 0; k < 4; ++k) {
        ctx_optMeasMode[k]->setProperty("EnableControl", available[k]);
        img_MeasModeNotSupported[k]->setVisible(!available[k]);
        fm_MeasModeSelected[k]->setTitle(
            ctx_optMeasMode[k]->property("OptionButtonCaption").toString());
    }
    for (std::size_t k = 0; k < 4; ++k)
        TryPicture(img_MeasModePicture[k], kPictures[k], "Form_Load");
}

}  // namespace gdx::pages
