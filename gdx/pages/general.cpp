#include "gdx/pages/general.h"

#include "gdx/core/ui/attributes.h"
#include "gdx/pages/hartmessage.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/wizard/modbus.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/controlkit.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/units.h"
#include "gdx/model/activate.h"
#include "gdx/model/connect.h"
#include "gdx/model/rename.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace w = hv::widgetpack;

namespace {

constexpr int kUnitTime = 8;
constexpr int kUnitVolume = 3;

// The bit mask of an item number.
std::int32_t Mask(double item) {
    return std::int32_t(1u << (std::uint32_t(Whole(item)) & 31u));
}

}  // namespace

Frm_General::Frm_General(QWidget* parent)
    : DevicePage({"Frm_General", "APPID_COMMON_GENERAL", "APPID_FRMGENERAL_TABGENERAL_", 5, 8055,
                  6090, 8100, 6090, "APPID_FRMGEN_STORE_FAILED"},
                 parent) {
    tab_Form->setObjectName("tab_General");
    Tabs[0] = {"APPID_COMMON_COMMUNICATION", {"YSL,BSK,KLT,VRN,PRN", "1A3,1A3,,,", ""}, {kGnrl0}};
    Tabs[1] = {"APPID_COMMON_DEVICETAG", {"YSL,BSK,KLT,VRN", "2B0,2B0,,", ""}, {kGnrl1}};
    Tabs[2] = {"APPID_COMMON_UNITS", {"YSL,BSK,KLT,VRN", "1A3,1A3,,", ""}, {kGnrl20, kGnrl21}};
    Tabs[3] = {"APPID_FRMGENERAL_TABGENERAL_3", {"YSL,BSK", "2B0,2B0", ","}, {kGnrl30, kGnrl31}};
    Tabs[4] = {"APPID_COMMON_LCD", {"KLT,VRN", "", ""}, {kGnrl32}};
    const std::array<std::pair<const char*, int>, 7> groups{{{"GNRL0", 11},
                                                             {"GNRL1", 12},
                                                             {"GNRL20", 13},
                                                             {"GNRL21", 14},
                                                             {"GNRL30", 15},
                                                             {"GNRL31", 16},
                                                             {"GNRL32", 18}}};
    Groups.resize(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Groups[i].GroupName = groups[i].first;
        Groups[i].TransID = Groups[i].CancelID = Groups[i].GroupID = groups[i].second;
    }
    BuildControls();
    ConnectDisplayRules();
}

Frm_General::~Frm_General() = default;

void Frm_General::BuildControls() {
    BuildCommunicationTab();
    BuildIdentityTab();
    BuildUnitsTab();
    BuildDisplayTab();
    BuildLcdTab();
}

void Frm_General::BuildCommunicationTab() {
    QWidget* t0 = TabPage(0);
    auto* l0 = new QFormLayout(t0);
    // Placed below with the plain controls of the tab.
    BuildTab(0, nullptr,
             {{.name = "ctx_txtDevAddress",
               .kind = Ctl::Text,
               .families = "BSK,YSL,KLT",
               .versions = "1A3,1A3,0C2",
               .maxVersions = ",,",
               .unit = 46,
               .length = 100,
               .flags = kRowInput | kRowHidden,
               .into = ctx_txtDevAddress},
              {.name = "cmd_Settings",
               .kind = Ctl::Button,
               .key = "APPID_COMMON_CMDSETTINGS",
               .into = cmd_Settings},
              {.name = "cmd_ChangeHARTRev",
               .kind = Ctl::Button,
               .key = "APPID_FRMGENERAL_CMDHARTREV",
               .into = cmd_ChangeHARTRev},
              {.name = "cmd_ModbusSetup", .kind = Ctl::Button, .into = cmd_ModbusSetup},
              {.name = "fm_FFMode",
               .kind = Ctl::Frame,
               .key = "APPID_GENERAL_BLKMODE",
               .flags = kRowStacked,
               .into = fm_FFMode},
              {.name = "lbl_FFMode",
               .kind = Ctl::Caption,
               .key = "APPID_COMMON_TRABSDUCERBLOCKMODE",
               .in = "fm_FFMode",
               .into = lbl_FFMode},
              {.name = "lbl_ResBlockMode",
               .kind = Ctl::Caption,
               .key = "APPID_COMMON_RESOURCEBLOCKMODE",
               .in = "fm_FFMode",
               .into = lbl_ResBlockMode},
              {.name = "fm_BurstMode",
               .kind = Ctl::Frame,
               .key = "APPID_COMMON_BURSTMODE",
               .flags = kRowStacked,
               .into = fm_BurstMode},
              {.name = "cmd_BurstMode",
               .kind = Ctl::Button,
               .key = "APPID_COMMON_ENABLEBURSTMODE",
               .in = "fm_BurstMode",
               .into = cmd_BurstMode},
              {.name = "ctx_txtBurstCmdNum1H7",
               .kind = Ctl::Text,
               .tag = "HartAux-BurstCmdNumber1",
               .families = "VRN,KLT",
               .versions = "2E0,2A0",
               .in = "fm_BurstMode",
               .unit = 52,
               .length = 2,
               .flags = kRowHidden,
               .into = ctx_txtBurstCmdNum1H7},
              {.name = "ctx_cboBurstModeCmdNo",
               .kind = Ctl::Combo,
               .tag = "HART-BurstCmdNumber",
               .families = "KLT,VRN",
               .label = "ctx_lblBurstModeCmdNo",
               .in = "fm_BurstMode",
               .into = ctx_cboBurstModeCmdNo}});
    ctx_lblBurstModeCmdNo = Child<w::ctx_GDXLabel>(this, "ctx_lblBurstModeCmdNo");
    lbl_DevAddress = Caption(t0, "lbl_DevAddress", "APPID_COMMON_DEVICEADDRESS");
    txt_DevAddress = new QLineEdit(t0);
    txt_DevAddress->setObjectName("txt_DevAddress");
    UD_DevAddressUp = new QToolButton(t0);
    UD_DevAddressUp->setObjectName("UD_DevAddressUp");
    UD_DevAddressUp->setArrowType(Qt::UpArrow);
    UD_DevAddressDown = new QToolButton(t0);
    UD_DevAddressDown->setObjectName("UD_DevAddressDown");
    UD_DevAddressDown->setArrowType(Qt::DownArrow);
    auto* address = new QHBoxLayout;
    address->addWidget(txt_DevAddress);
    address->addWidget(UD_DevAddressUp);
    address->addWidget(UD_DevAddressDown);
    l0->addRow(lbl_DevAddress, address);
    lbl_UnitID = Caption(t0, "lbl_UnitID", "APPID_COMMON_UNITID");
    txt_UnitID = new QLineEdit(t0);
    txt_UnitID->setObjectName("txt_UnitID");
    l0->addRow(lbl_UnitID, txt_UnitID);
    txt_Protocol = new QLineEdit(t0);
    txt_Protocol->setObjectName("txt_Protocol");
    l0->addRow(Caption(t0, "lbl_Protocol", "APPID_PROTOCOL"), txt_Protocol);
    txt_Port = new QLineEdit(t0);
    txt_Port->setObjectName("txt_Port");
    l0->addRow(Caption(t0, "lbl_Port", "APPID_FRMGENERAL_PORT"), txt_Port);
    for (QLineEdit* e : {txt_UnitID, txt_Protocol, txt_Port}) e->setReadOnly(true);
    auto* buttons = new QHBoxLayout;
    for (QWidget* b : {cmd_Settings, cmd_ChangeHARTRev, cmd_ModbusSetup}) buttons->addWidget(b);
    l0->addRow(buttons);
    // The block mode lists, each under its caption.
    cbo_FFMode = new QComboBox(fm_FFMode);
    cbo_FFMode->setObjectName("cbo_FFMode");
    cbo_FFResBlockMode = new QComboBox(fm_FFMode);
    cbo_FFResBlockMode->setObjectName("cbo_FFResBlockMode");
    auto* modes = static_cast<QVBoxLayout*>(fm_FFMode->layout());
    modes->insertWidget(1, cbo_FFMode);
    modes->addWidget(cbo_FFResBlockMode);
    img_FFMode = new QLabel(fm_FFMode);
    img_FFMode->setObjectName("img_FFMode");
    img_FFResBlockMode = new QLabel(fm_FFMode);
    img_FFResBlockMode->setObjectName("img_FFResBlockMode");
    BuildFieldbus();
    l0->addRow(fm_FFMode);
    cbo_BurstCmdNum1H7 = new QComboBox(fm_BurstMode);
    cbo_BurstCmdNum1H7->setObjectName("cbo_BurstCmdNum1H7");
    cbo_BurstCmdNum1H7->addItems({"PV", "%Range/Current", "Process Variables/Current",
                                  "Device Variables/Status", "Device Variables",
                                  "Additional Device Status"});
    // Where the older revision's list stands, under the caption both lists share.
    auto* burst = static_cast<QVBoxLayout*>(fm_BurstMode->layout());
    burst->insertWidget(burst->indexOf(ctx_cboBurstModeCmdNo), cbo_BurstCmdNum1H7);
    l0->addRow(fm_BurstMode);
    connect(txt_DevAddress, &QLineEdit::textChanged, this, [this] { txt_DevAddress_Change(); });
    connect(UD_DevAddressUp, &QToolButton::clicked, this, [this] { UD_DevAddress_UpClick(); });
    connect(UD_DevAddressDown, &QToolButton::clicked, this, [this] { UD_DevAddress_DownClick(); });
    connect(cbo_BurstCmdNum1H7, &QComboBox::activated, this,
            [this] { cbo_BurstCmdNum1H7_Click(); });
    connect(cmd_BurstMode, &QPushButton::clicked, this, [this] { cmd_BurstMode_Click(); });
    connect(cmd_ChangeHARTRev, &QPushButton::clicked, this, [this] { cmd_ChangeHARTRev_Click(); });
    connect(cmd_ModbusSetup, &QPushButton::clicked, this, [this] {
        Frm_Modbus modbus(this);
        modbus.Form_Load();
        modbus.exec();
    });
    connect(cmd_Settings, &QPushButton::clicked, this, [this] {
        if (RunMainCommand) RunMainCommand("Mnu_CommPref");
    });
}

namespace {

// A text of the device's identity with its bound label, in the families of the HART tag.
PageRow IdentityText(const char* name, const char* tag, const char* families, const char* versions,
                     const char* label, const char* labelVersions, int unit, int length,
                     w::ctx_GDXTextBox*& into) {
    return {.name = name,
            .kind = Ctl::Text,
            .tag = tag,
            .families = families,
            .versions = versions,
            .label = label,
            .labelVersions = labelVersions,
            .unit = unit,
            .digits = length,
            .length = length,
            .into = into};
}

}  // namespace

void Frm_General::BuildIdentityTab() {
    QWidget* t1 = TabPage(1);
    auto* l1 = new QFormLayout(t1);
    constexpr const char* kFamilies = "YSL,BSK,KLT,VRN";
    BuildTab(1, l1,
             {IdentityText("ctx_txtDeviceTag", "HART-Tag", kFamilies, "2B0,2B0,,",
                           "ctx_lblDeviceTag", "2B0,2B0,0C2,", 52, 8, ctx_txtDeviceTag),
              {.name = "lbl_DeviceTagEg",
               .kind = Ctl::Caption,
               .key = "APPID_FRMGENERAL_TABTAG_TAGEG",
               .flags = kRowUnplaced},
              IdentityText("ctx_txtLongTag", "HART-LongTag", "VRN,KLT", "2E0,2A0", "ctx_lblLongTag",
                           "2E0,2A0", 52, 32, ctx_txtLongTag),
              {.name = "lbl_LongTagEg",
               .kind = Ctl::Caption,
               .key = "APPID_FRMGENERAL_TABTAG_LONGTAGEG",
               .flags = kRowUnplaced},
              IdentityText("ctx_txtDeviceMessage", "HART-Message", kFamilies, "2B0,2B0,,",
                           "ctx_lblDeviceMessage", "2B0,2B0,,", 46, 32, ctx_txtDeviceMessage),
              {.name = "lbl_DeviceMsgEg",
               .kind = Ctl::Caption,
               .key = "APPID_FRMGENERAL_TABTAG_MSGEG",
               .flags = kRowUnplaced},
              IdentityText("ctx_txtDeviceDescriptor", "HART-Descriptor", kFamilies, "2B0,2B0,,",
                           "ctx_lblDeviceDescriptor", "2B0,2B0,,", 46, 16, ctx_txtDeviceDescriptor),
              {.name = "lbl_TagDescriptorEg",
               .kind = Ctl::Caption,
               .key = "APPID_FRMGENERAL_TABTAG_DESCRIPTOREG",
               .flags = kRowUnplaced},
              IdentityText("ctx_txtDeviceDate", "HART-Date", kFamilies, "2B0,2B0,,",
                           "ctx_lblDeviceDate", "2B0,2B0,,", 46, 25, ctx_txtDeviceDate),
              {.name = "lbl_DateEg",
               .kind = Ctl::Caption,
               .key = "APPID_FRMGENERAL_TABTAG_DATEEG",
               .flags = kRowUnplaced},
              {.name = "cmd_Today",
               .kind = Ctl::Button,
               .key = "APPID_CMDTODAY",
               .flags = kRowUnplaced,
               .into = cmd_Today},
              {.name = "pic_InvalidDateEntry",
               .kind = Ctl::Picture,
               .flags = kRowUnplaced,
               .into = pic_InvalidDateEntry},
              {.name = "img_DeviceTag",
               .kind = Ctl::Picture,
               .flags = kRowUnplaced,
               .into = img_DeviceTag}});
    l1->addRow(cmd_Today, pic_InvalidDateEntry);
    l1->addRow(img_DeviceTag);
    const auto note = [this](const char* name) { return findChild<QLabel*>(name); };
    PlaceNotesBelow(l1, {{ctx_txtDeviceTag, note("lbl_DeviceTagEg")},
                         {ctx_txtLongTag, note("lbl_LongTagEg")},
                         {ctx_txtDeviceMessage, note("lbl_DeviceMsgEg")},
                         {ctx_txtDeviceDescriptor, note("lbl_TagDescriptorEg")},
                         {ctx_txtDeviceDate, note("lbl_DateEg")}});
    ShowDateExample(note("lbl_DateEg"));
    // Shown only for a tag the device cannot give (a fieldbus device off line).
    img_DeviceTag->hide();
    pic_InvalidDateEntry->setPixmap(style()->standardPixmap(QStyle::SP_MessageBoxWarning));
    pic_InvalidDateEntry->setToolTip(AppQ("APPID_GENERAL_DATE_INVALID_TIP"));
    connect(cmd_Today, &QPushButton::clicked, this, [this] { cmd_Today_Click(); });
    StatusPicture(pic_InvalidDateEntry, [this] { pic_InvalidDateEntry_Click(); });
    connect(ctx_txtDeviceDate, &w::ctx_GDXTextBox::textLostFocus, this,
            [this] { ctx_txtDeviceDate_LostFocus(); });
    connect(ctx_txtDeviceMessage, &w::ctx_GDXTextBox::InvalidEntrySetTrue, this,
            [this] { ctx_txtDeviceMessage_Event9(); });
}

namespace {

// A unit list of a frame of the units tab, with its bound label.
PageRow UnitList(const char* name, const char* tag, const char* families, const char* versions,
                 const char* label, const char* in, w::ctx_GDXComboBox*& into) {
    return {.name = name,
            .kind = Ctl::Combo,
            .tag = tag,
            .families = families,
            .versions = versions,
            .label = label,
            .in = in,
            .into = into};
}

// The device's hardware configuration as a read-only text of a frame, with its label: a
// caption of that language key, else the register's own.
PageRow HardwareText(const char* name, const char* families, const char* versions,
                     const char* maxVersions, const char* in, w::ctx_GDXTextBox*& into,
                     const char* label = nullptr, const char* caption = nullptr) {
    return {.name = name,
            .kind = Ctl::Text,
            .tag = "DevInfo-DeviceHWConfig",
            .families = families,
            .versions = versions,
            .maxVersions = maxVersions,
            .label = label,
            .caption = caption,
            .in = in,
            .unit = 46,
            .length = 100,
            .flags = kRowInput,
            .into = into};
}

PageRow StackedFrame(const char* name, const char* key, QGroupBox*& into) {
    return {.name = name, .kind = Ctl::Frame, .key = key, .flags = kRowStacked, .into = into};
}

}  // namespace

void Frm_General::BuildUnitsTab() {
    auto* l2 = new QVBoxLayout(TabPage(2));
    constexpr const char* kAll = "YSL,BSK,KLT,VRN";
    constexpr const char* kRdu = "fm_DisplayUnit";
    constexpr const char* kHart = "fm_DigitalCommUnits";
    constexpr const char* kModbus = "fm_ModBusDCU";
    constexpr const char* kFf = "fm_FFDigitalCommUnits";
    BuildTab(2, l2,
             {{.name = "cmd_AppPref",
               .kind = Ctl::Button,
               .key = "APPID_COMMON_CMDSETTINGS",
               .label = "lbl_AppPrefClarification",
               .caption = "APPID_FRMGENERAL_TABUNITS_LBLAPPPREF",
               .into = cmd_AppPref},
              StackedFrame(kRdu, "APPID_FRMGENERAL_TABUNITS_FMDISPLAYUNIT", fm_DisplayUnit),
              UnitList("ctx_cboRDULengthUnit", "RDU-LenUnit", kAll, "2B0,2B0,,",
                       "ctx_lblRDULengthUnit", kRdu, ctx_cboRDULengthUnit),
              UnitList("ctx_cboRDUVelocityUnit", "RDU-VelUnit", kAll, "2B0,2B0,,",
                       "ctx_lblRDUVelocityUnit", kRdu, ctx_cboRDUVelocityUnit),
              UnitList("ctx_cboRDUVolumeUnit", "RDU-VolUnit", kAll, "2B0,2B0,,",
                       "ctx_lblRDUVolumeUnit", kRdu, ctx_cboRDUVolumeUnit),
              UnitList("ctx_cboRDUTemperatureUnit", "RDU-TempUnit", kAll, "2B0,2B0,,",
                       "ctx_lblRDUTemperatureUnit", kRdu, ctx_cboRDUTemperatureUnit),
              HardwareText("ctx_txtRDUStatus", kAll, "1A3,1A3,,", "", kRdu, ctx_txtRDUStatus,
                           "lbl_RDUStatus", "APPID_FRMGENERAL_LBLRDUSTATUS"),
              StackedFrame(kHart, "APPID_FRMGENERAL_TABUNITS_FMDCU_HART", fm_DigitalCommUnits),
              UnitList("ctx_cboDCULengthUnit", "HART-LengthUnit", kAll, "1A3,1A3,,",
                       "ctx_lblDCULengthUnit", kHart, ctx_cboDCULengthUnit),
              UnitList("ctx_cboDCUVelocityUnit", "HART-VelocityUnit", kAll, "1A3,1A3,,",
                       "ctx_lblDCUVelocityUnit", kHart, ctx_cboDCUVelocityUnit),
              UnitList("ctx_cboDCUVolumeUnit", "HART-VolumeUnit", kAll, "1A3,1A3,,",
                       "ctx_lblDCUVolumeUnit", kHart, ctx_cboDCUVolumeUnit),
              UnitList("ctx_cboDCUTemperatureUnit", "HART-TempUnit", kAll, "1B7,1B7,,",
                       "ctx_lblDCUTemperatureUnit", kHart, ctx_cboDCUTemperatureUnit),
              HardwareText("ctx_txtDCUHardwareModem", "YSL,BSK,KLT", ",,", ",,", kHart,
                           ctx_txtDCUHardwareModem, "ctx_lblDCUHardwareModem"),
              StackedFrame(kModbus, "APPID_FRMGENERAL_TABUNITS_FMDCU_MODBUS", fm_ModBusDCU),
              UnitList("ctx_cboDCUUnits", "QBX2-PresControl", "YSL,BSK", "1A3,1A3",
                       "ctx_lblDCUUnits", kModbus, ctx_cboDCUUnits),
              HardwareText("ctx_txtHWModemModBus", "YSL,BSK,KLT", ",,0C2", ",,", kModbus,
                           ctx_txtHWModemModBus, "ctx_lblHWModemModbus"),
              StackedFrame(kFf, "APPID_FRMGENERAL_TABUNITS_FMDCU_FF", fm_FFDigitalCommUnits),
              UnitList("ctx_cboDCU_FFLengthUnit", "FF-LevelRange_UnitsIndex", kAll, "2B5,2B5,,",
                       "ctx_lblDCU_FFLengthUnit", kFf, ctx_cboDCU_FFLengthUnit),
              UnitList("ctx_cboDCU_FFVelocityUnit", "FF-LevelRateRange_UnitsIndex", kAll,
                       "2B5,2B5,,", "ctx_lblDCU_FFVelocityUnit", kFf, ctx_cboDCU_FFVelocityUnit),
              UnitList("ctx_cboDCU_FFVolumeUnit", "FF-VolumeRange_UnitsIndex", kAll, "2B5,2B5,,",
                       "ctx_lblDCU_FFVolumeUnit", kFf, ctx_cboDCU_FFVolumeUnit),
              UnitList("ctx_cboDCU_FFTempUnit", "FF-TempRange_UnitsIndex", kAll, "2B5,2B5,,",
                       "ctx_lblDCU_FFTempUnit", kFf, ctx_cboDCU_FFTempUnit)});
    // The display's units beside the communication's: one above the other, with a label over
    // each list, they stand taller than the page.
    auto* frames = new QHBoxLayout;
    for (QGroupBox* f :
         {fm_DisplayUnit, fm_DigitalCommUnits, fm_ModBusDCU, fm_FFDigitalCommUnits}) {
        l2->removeWidget(f);
        frames->addWidget(f, 1, Qt::AlignTop);
    }
    l2->addLayout(frames);
    l2->addStretch();
    connect(cmd_AppPref, &QPushButton::clicked, this, [this] {
        try {
            if (RunMainCommand) RunMainCommand("Mnu_AppPref");
        } catch (const std::exception& e) {
            gs_ReportException(e, "Frm_General", "cmd_AppPref_Click", false);
        }
    });
    // The frame's status pictures, shown by the display rules where the control's own icon
    // stands, which the rules take away.
    const auto picture = [](const char* name, QWidget* control) {
        auto* l = new QLabel(control);
        l->setObjectName(name);
        l->hide();
        return l;
    };
    img_RDULengthUnit = picture("img_RDULengthUnit", ctx_cboRDULengthUnit);
    img_RDUVelocityUnit = picture("img_RDUVelocityUnit", ctx_cboRDUVelocityUnit);
    img_RDUVolumeUnit = picture("img_RDUVolumeUnit", ctx_cboRDUVolumeUnit);
    img_RDUTempUnit = picture("img_RDUTempUnit", ctx_cboRDUTemperatureUnit);
    img_RDUStatus = picture("img_RDUStatus", ctx_txtRDUStatus);
    for (QLabel* p : {img_DeviceTag, img_RDULengthUnit, img_RDUVelocityUnit, img_RDUVolumeUnit,
                      img_RDUTempUnit, img_RDUStatus})
        StatusPicture(p, [this, p] { s_StatusPictureClick(p); });
}

void Frm_General::BuildDisplayTab() {
    auto* l3 = new QVBoxLayout(TabPage(3));
    constexpr const char* kFrame = "fm_CustomizeDispParam";
    BuildTab(3, l3,
             {StackedFrame(kFrame, "APPID_FRMGENERAL_TABREMOTEDISPLAY_FMDISPLAYPARMS",
                           fm_CustomizeDispParam),
              {.name = "ctx_chkCustomizeDisplayParameters",
               .kind = Ctl::Check,
               .families = "YSL,BSK",
               .versions = "2B0,2B0",
               .maxVersions = ",",
               .key = "APPID_COMMON_CUSTOMIZEDISPLAYPARAMETERS",
               .in = kFrame,
               .into = ctx_chkCustomizeDisplayParameters},
              {.name = "ctx_lstChooseParameters",
               .kind = Ctl::List,
               .tag = "RDU-UserWinItems",
               .families = "YSL,BSK",
               .versions = "2B0,2B0",
               .maxVersions = ",",
               .label = "ctx_lblChooseParameters",
               .in = kFrame,
               .into = ctx_lstChooseParameters},
              {.name = "ctx_txtToggleTime",
               .kind = Ctl::Number,
               .tag = "RDU-ToggleTime",
               .families = "YSL,BSK",
               .versions = "2B0,2B0",
               .maxVersions = ",",
               .label = "ctx_lblToggleTime",
               .in = kFrame,
               .unit = 32,
               .unitType = kUnitTime,
               .digits = 10,
               .into = ctx_txtToggleTime},
              {.name = "lbl_DisplayStatus",
               .kind = Ctl::Caption,
               .key = "APPID_FRMGENERAL_LBLRDUSTATUS"},
              HardwareText("ctx_txtDisplayStatus", "YSL,BSK,KLT", "1A3,1A3,0C2", ",,", nullptr,
                           ctx_txtDisplayStatus)});
    // The one-line status keeps its height; the room left stays below it.
    l3->addStretch();
}

void Frm_General::BuildLcdTab() {
    auto* l4 = new QVBoxLayout(TabPage(4));
    constexpr const char* kFrame = "fm_Percentage";
    BuildTab(4, l4,
             {StackedFrame(kFrame, "APPID_GENERAL_PERCENTAGE", fm_Percentage),
              {.name = "lbl_InputVar",
               .kind = Ctl::Caption,
               .key = "APPID_FRMGENERAL_INPUTVAR",
               .in = kFrame},
              {.name = "ctx_cboInputVariable",
               .kind = Ctl::Combo,
               .tag = "SipAux-FFPercVariable",
               .families = "VRN,KLT",
               .versions = "2K0,2D0",
               .in = kFrame,
               .flags = kRowHidden,
               .into = ctx_cboInputVariable},
              {.name = "ctx_txtUpper",
               .kind = Ctl::Number,
               .tag = "SipAux-UpperFFPercRange",
               .families = "VRN,KLT",
               .versions = "2K0,2D0",
               .label = "lbl_Upper",
               .caption = "APPID_FRMGENERAL_LBL100",
               .in = kFrame,
               .unit = 20,
               .unitType = kUnitVolume,
               .into = ctx_txtUpper},
              {.name = "ctx_txtLower",
               .kind = Ctl::Number,
               .tag = "SipAux-LowerFFPercRange",
               .families = "VRN,KLT",
               .versions = "2K0,2D0",
               .label = "lbl_Lower",
               .caption = "APPID_FRMGENERAL_LBL0",
               .in = kFrame,
               .unit = 20,
               .unitType = kUnitVolume,
               .into = ctx_txtLower},
              {.name = "ctx_chkQuickStartupMode",
               .kind = Ctl::Check,
               .tag = "RDU-LcdSettings.QuickStartupMode",
               .families = "VRN",
               .into = ctx_chkQuickStartupMode},
              {.name = "ctx_cboLCDlanguage",
               .kind = Ctl::Combo,
               .tag = "RDU-Language",
               .families = "KLT,VRN",
               .label = "ctx_lblLCDLanguage",
               .into = ctx_cboLCDlanguage},
              {.name = "ctx_lstLCDItems",
               .kind = Ctl::List,
               .tag = "RDU-LcdToggleVar",
               .families = "KLT,VRN",
               .label = "ctx_lblLCDItems",
               .into = ctx_lstLCDItems},
              {.name = "ctx_txtLCDStatus",
               .kind = Ctl::Text,
               .tag = "DevInfo-DeviceHWConfig",
               .families = "KLT,VRN",
               .label = "lbl_LCDStatus",
               .caption = "APPID_FRMGENERAL_LBLLCDSTATUS",
               .unit = 46,
               .length = 100,
               .flags = kRowInput,
               .into = ctx_txtLCDStatus}});
    // The input variable's list, under its caption.
    cbo_InputVar = new QComboBox(fm_Percentage);
    cbo_InputVar->setObjectName("cbo_InputVar");
    static_cast<QVBoxLayout*>(fm_Percentage->layout())->insertWidget(1, cbo_InputVar);
    txt_LCDStatus = new QLineEdit(TabPage(4));
    txt_LCDStatus->setObjectName("txt_LCDStatus");
    txt_LCDStatus->setReadOnly(true);
    l4->addWidget(txt_LCDStatus);
    l4->addStretch();
}

std::string Frm_General::DeviceType() const {
    return Lower(o_ActiveDevice->DeviceType());
}

bool Frm_General::PercentOfRange() const {
    const auto& d = *o_ActiveDevice;
    if (Lower(d.Protocol()) != "ff") return false;
    const std::string t = DeviceType();
    return (t == "vrn" && AtLeast(d.DeviceVersion(), "2K0")) ||
           (t == "klt" && AtLeast(d.DeviceVersion(), "2D0"));
}

std::string Frm_General::StatusText(bool ok) const {
    return AppText(ok ? "APPID_FRMGENERAL_STATUSOK" : "APPID_FRMGENERAL_STATUSNOTOK");
}

void Frm_General::SetHartRevLayout(bool hart7) {
    // The burst command number of HART 7 is entered through the list beside the widget.
    cbo_BurstCmdNum1H7->setVisible(hart7);
    ctx_cboBurstModeCmdNo->setVisible(!hart7);
    binding::Set(ctx_lblBurstModeCmdNo, "LabelCaption",
                 AppQ("APPID_FRMGENERAL_BURSTCMDNUM") + (hart7 ? " 1" : ""));
}

// ---- load ----

void Frm_General::BeforeBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    connect(&d, &cls_VIDevice::HartRevChanged, this,
            [this](std::int32_t rev) { o_ActiveDevEvents_HartRevChanged(rev); });
    const bool online = d.DeviceState();
    b_InTabRead = b_InputVarByCode = false;
    KeepPresentationUnits();
    d_UpperDeviceValue = d_LowerDeviceValue = 0;
    AttributesOf(tab_Form).tabsPerRow = 4;
    c_Protocol = d.SensorBusConnection ? Ctx().gc_SensorBusProtocol : d.Protocol();
    const std::string ownProtocol = Lower(d.Protocol());
    if (ownProtocol == "hart" || ownProtocol == "modbus" || ownProtocol == "ff") {
        hv::Variant port;
        const char* property = ownProtocol == "ff" ? "CommDeviceName" : "CommDevice";
        if (o_User().fb_GetChannelProperty(d.Protocol(), property, port))
            txt_Port->setText(Q(port.ToString()));
    }
    b_BurstModeOn = b_OtherDeviceBursting = false;
    const std::string p = Lower(c_Protocol);
    if (p == "hart") {
        for (QWidget* x : std::initializer_list<QWidget*>{txt_UnitID, lbl_UnitID, fm_ModBusDCU,
                                                          fm_FFDigitalCommUnits, fm_FFMode})
            x->hide();
        fm_DigitalCommUnits->show();
        cmd_ChangeHARTRev->show();
        binding::Set(ctx_txtDeviceTag, "MaxLength", 8);
        binding::Set(ctx_txtLongTag, "MaxLength", 32);
        cbo_BurstCmdNum1H7->setCurrentIndex(0);
        cbo_BurstCmdNum1H7->setEnabled(false);
        MarkPlain(cbo_BurstCmdNum1H7, false);
        b_Hart = true;
        s_ApplyBurstState();
    } else if (p == "modbus") {
        for (QWidget* x : std::initializer_list<QWidget*>{txt_UnitID, lbl_UnitID, fm_ModBusDCU})
            x->show();
        for (QWidget* x : std::initializer_list<QWidget*>{
                 fm_DigitalCommUnits, fm_FFDigitalCommUnits, fm_FFMode, cmd_ChangeHARTRev})
            x->hide();
        b_Modbus = true;
    } else if (p == "ff") {
        for (QWidget* x : std::initializer_list<QWidget*>{
                 txt_UnitID, lbl_UnitID, fm_DigitalCommUnits, fm_ModBusDCU, cmd_ChangeHARTRev})
            x->hide();
        fm_FFDigitalCommUnits->show();
        fm_FFMode->show();
        b_FF = true;
        for (QComboBox* c : {cbo_FFMode, cbo_FFResBlockMode}) {
            c->clear();
            c->addItems({"Auto", "Out of Service"});
        }
        for (QObject* c : std::initializer_list<QObject*>{
                 ctx_txtDeviceDate, ctx_txtDeviceDescriptor, ctx_txtDeviceMessage})
            binding::Set(c, "DeviceTag", "");
        for (const char* name :
             {"ctx_txtDeviceDate", "ctx_txtDeviceDescriptor", "ctx_txtDeviceMessage",
              "ctx_txtLongTag", "cmd_Today", "ctx_lblDeviceDate", "ctx_lblDeviceDescriptor",
              "ctx_lblDeviceMessage", "ctx_lblLongTag"})
            if (auto* x = findChild<QWidget*>(name)) x->hide();
        binding::Set(ctx_txtDeviceTag, "DeviceTag", "");
        binding::Set(ctx_txtDeviceTag, "MaxLength", 32);
    }
    // The protocol and the HART revision; a failure reading the revision of an on-line HART
    // device leaves the plain protocol.
    txt_Protocol->setText(Q(d.Protocol()));
    std::int32_t rev = 0;
    const bool hart = Upper(d.Protocol()) == "HART";
    if (hart && online) {
        try {
            rev = d.HartRevision();
            if (rev != 0) txt_Protocol->setText(QString("HART (rev %1)").arg(rev));
        } catch (const std::exception&) {
        }
    }
    if (hart) {
        const std::string t = DeviceType();
        const std::string v = d.DeviceVersion();
        if (t == "vrn" || t == "klt") {
            const bool shows = AtLeast(v, t == "vrn" ? "2E1" : "2A0");
            cmd_ChangeHARTRev->setVisible(shows);
            SetHartRevLayout(online ? rev == 7 : shows);
        } else {
            cmd_ChangeHARTRev->hide();
            SetHartRevLayout(false);
        }
        cmd_ChangeHARTRev->setEnabled(online);
    }
    txt_UnitID->setText(QString::number(d.DeviceUnitID()));
    if (const auto address = d.fo_LinkAddress()) l_DevAddress = Val(Q(*address));
    if (const auto unit = d.fo_LinkUnitID()) txt_UnitID->setText(QString::number(*unit));
    txt_DevAddress->setText(QString::number(l_DevAddress));
    txt_DevAddress->setReadOnly(!online || d.SensorBusConnection);
    if (txt_DevAddress->isReadOnly())
        MarkLocked(txt_DevAddress);
    else
        MarkPlain(txt_DevAddress, false);
    cmd_BurstMode->setEnabled(online);
    fm_Percentage->hide();
    if (PercentOfRange()) {
        fm_Percentage->show();
        const bool vrn = DeviceType() == "vrn";
        binding::Set(ctx_cboInputVariable, "DeviceTag",
                     vrn ? "SipAux-FFPercVariable" : "RDU-FFPercVariable");
        binding::Set(ctx_txtUpper, "DeviceTag",
                     vrn ? "SipAux-UpperFFPercRange" : "RDU-UpperFFPercRange");
        binding::Set(ctx_txtLower, "DeviceTag",
                     vrn ? "SipAux-LowerFFPercRange" : "RDU-LowerFFPercRange");
    }
}

void Frm_General::AfterBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    const bool online = d.DeviceState();
    if (PercentOfRange()) {
        m_fillingInputVar = true;
        cbo_InputVar->clear();
        std::vector<const char*> keys{"APPID_COMMON_LEVEL", "APPID_COMMON_DISTANCE",
                                      "APPID_COMMON_VOLUME"};
        if (DeviceType() == "vrn")
            keys.insert(keys.end(),
                        {"APPID_COMMON_INTERFACE_LEVEL", "APPID_COMMON_INTERFACE_DISTANCE"});
        keys.push_back("APPID_COMMON_UNKNOWN");
        for (const char* k : keys) cbo_InputVar->addItem(AppQ(k));
        cbo_InputVar->setCurrentIndex(0);
        m_fillingInputVar = false;
        cbo_InputVar->setEnabled(false);
    }
    cmd_BurstMode->setText(b_BurstModeOn ? "Disable Burst Mode" : "Enable Burst Mode");
    binding::Set(ctx_txtDevAddress, "DeviceTagNotFound", false);
    if (Lower(c_Protocol) == "ff") {
        binding::Set(ctx_txtDeviceTag, "DeviceTagNotFound", false);
        if (!(Lower(d.Protocol()) == "ff" && online)) {
            binding::Set(ctx_txtDeviceTag, "ReadOnly", true);
            img_DeviceTag->show();
            s_FFMode_SetReadOnly(true);
            s_FFResBlockMode_SetReadOnly(true);
        }
    }
    if (d.DeviceReadOnly) {
        txt_DevAddress->setReadOnly(true);
        MarkLocked(txt_DevAddress);
        cmd_BurstMode->setEnabled(false);
        cmd_ChangeHARTRev->setEnabled(false);
        for (QObject* c : std::initializer_list<QObject*>{ctx_cboLCDlanguage, ctx_lstLCDItems})
            binding::Set(c, "ReadOnly", true);
        if (PercentOfRange())
            for (QObject* c :
                 std::initializer_list<QObject*>{ctx_cboInputVariable, ctx_txtUpper, ctx_txtLower})
                binding::Set(c, "ReadOnly", true);
    }
    const std::string t = DeviceType();
    fm_BurstMode->setVisible((t == "klt" || t == "vrn") && Lower(d.Protocol()) == "hart");
    ctx_txtLCDStatus->hide();
    pic_InvalidDateEntry->hide();
    binding::Set(ctx_chkCustomizeDisplayParameters, "CheckBoxCaption",
                 AppQ("APPID_COMMON_CUSTOMIZEDISPLAYPARAMETERS"));
    // The multi-control records of the display and the LCD settings.
    const auto record = [&](binding::MultiControlTag& r, const char* tag, QObject* support,
                            binding::ControlList controls) {
        r.DeviceTag = tag;
        r.DeviceTagNotFound = d.fb_GetDeviceTagStatus(tag, 0);
        r.DeviceTypeNotSupported = binding::Get(support, "DeviceTypeNotSupported").toBool();
        r.DeviceVerNotSupported = binding::Get(support, "DeviceVerNotSupported").toBool();
        r.RegisterType = 0;
        r.Controls = std::move(controls);
    };
    // The parameter list and the toggle time have registers of their own: they wait and fail
    // with the display mode, but do not show it as their value (the check box shows it, by
    // the mode rule).
    record(t_DefaultWinTag, "RDU-DefaultWin", ctx_chkCustomizeDisplayParameters,
           {ctx_chkCustomizeDisplayParameters});
    t_DefaultWinTag.StateControls = {ctx_lstChooseParameters, ctx_txtToggleTime};
    binding::Set(ctx_chkCustomizeDisplayParameters, "DeviceTagNotFound",
                 t_DefaultWinTag.DeviceTagNotFound);
    record(t_LcdSettingsTag, "RDU-LcdSettings", ctx_chkQuickStartupMode, {ctx_chkQuickStartupMode});
    binding::Set(ctx_chkQuickStartupMode, "DeviceTagNotFound", t_LcdSettingsTag.DeviceTagNotFound);
    record(t_SingleValItemTag, "RDU-SingleValItem", ctx_lstChooseParameters,
           {ctx_lstChooseParameters});
    t_SingleValItemTag.StateControls = {ctx_txtToggleTime};
    // The check box shows whether the mode customizes the display, and the list the single
    // item as its bit: neither takes the register's number as it stands.
    const int customized =
        1 << binding::Get(ctx_chkCustomizeDisplayParameters, "BitFieldEntryIndex").toInt();
    t_DefaultWinTag.Shown = [customized](double mode) {
        const int m = Whole(mode);
        return double(m == 0 || m == 2 || m == 3 ? customized : ~customized);
    };
    t_SingleValItemTag.Shown = [](double item) { return double(Mask(item)); };
    s_SetDisplayNotConnected();
    s_InputVar_SetReadOnly(d.LockState || d.DeviceReadOnly);
    // A list the device rules out keeps its fixed height in the frame's column: out of the
    // layout, it leaves no gap above the lists the device has.
    for (auto* c : TabPage(2)->findChildren<w::ctx_BoundFrame*>())
        if (!Supported(c)) c->hide();
    if (auto* caption = findChild<QLabel*>("lbl_RDUStatus"))
        caption->setVisible(!ctx_txtRDUStatus->isHidden());
    // An entry's example stands and goes with its entry.
    static constexpr std::pair<const char*, w::ctx_GDXTextBox * Frm_General::*> kExamples[] = {
        {"lbl_DeviceTagEg", &Frm_General::ctx_txtDeviceTag},
        {"lbl_LongTagEg", &Frm_General::ctx_txtLongTag},
        {"lbl_DeviceMsgEg", &Frm_General::ctx_txtDeviceMessage},
        {"lbl_TagDescriptorEg", &Frm_General::ctx_txtDeviceDescriptor},
        {"lbl_DateEg", &Frm_General::ctx_txtDeviceDate},
    };
    for (const auto& [name, member] : kExamples) {
        w::ctx_GDXTextBox* entry = this->*member;
        if (auto* example = findChild<QLabel*>(name))
            example->setVisible(!entry->isHidden() && Supported(entry));
    }
}

bool Frm_General::TabAllowed(int tab) {
    const cls_VIDevice& d = *o_ActiveDevice;
    const std::string t = DeviceType();
    if (tab == 3 && (t == "ysl" || t == "bsk")) return d.DeviceState() && !d.SensorBusConnection;
    return true;
}

void Frm_General::AfterFirstVisit() {
    cls_VIDevice& d = *o_ActiveDevice;
    const std::string t = DeviceType();
    cmd_ModbusSetup->setVisible((t == "vrn" || t == "klt") && Lower(d.Protocol()) == "hart");
    const bool rev7 = txt_Protocol->text().contains("rev 7");
    binding::Set(ctx_lblBurstModeCmdNo, "LabelCaption",
                 AppQ("APPID_FRMGENERAL_BURSTCMDNUM") + (rev7 ? " 1" : ""));
    cmd_ModbusSetup->setText(AppQ("APPID_BUTTON_MODBUSSETUP"));
    cbo_InputVar->setEnabled(cbo_InputVar->isEnabled() && !(d.LockState || d.DeviceReadOnly));
    // The units and display tabs stand taller than the window's first size; the family's
    // rows show once their registers are read.
    FitToTabs();
}

// ---- tabs ----

PageLists Frm_General::GroupLists(int g) {
    PageLists l;
    switch (g) {
        case kGnrl0:
            l.Controls = {ctx_cboBurstModeCmdNo, ctx_txtBurstCmdNum1H7};
            break;
        case kGnrl1:
            l.Controls = {ctx_txtDeviceTag, ctx_txtDeviceMessage, ctx_txtDeviceDescriptor,
                          ctx_txtDeviceDate, ctx_txtLongTag};
            break;
        case kGnrl20:
            l.Controls = {ctx_cboRDULengthUnit, ctx_cboRDUVelocityUnit, ctx_cboRDUVolumeUnit,
                          ctx_cboRDUTemperatureUnit};
            break;
        case kGnrl21:
            if (b_Hart)
                l.Controls = {ctx_cboDCULengthUnit, ctx_cboDCUVelocityUnit, ctx_cboDCUVolumeUnit,
                              ctx_cboDCUTemperatureUnit};
            else if (b_Modbus)
                l.Controls = {ctx_cboDCUUnits};
            else if (b_FF)
                l.Controls = {ctx_cboDCU_FFLengthUnit, ctx_cboDCU_FFVelocityUnit,
                              ctx_cboDCU_FFVolumeUnit, ctx_cboDCU_FFTempUnit};
            break;
        case kGnrl30:
            l.Tags = {t_DefaultWinTag};
            break;
        case kGnrl32:
            l.Controls = {ctx_cboLCDlanguage, ctx_lstLCDItems, ctx_cboInputVariable, ctx_txtUpper,
                          ctx_txtLower};
            l.Tags = {t_LcdSettingsTag};
            break;
        default:
            break;
    }
    return l;
}

PageLists Frm_General::TabLists(int tab, bool) {
    PageLists l;
    switch (tab) {
        case 0:
            l = GroupLists(kGnrl0);
            break;
        case 1:
            if (Lower(c_Protocol) != "ff") l = GroupLists(kGnrl1);
            break;
        case 2: {
            l = GroupLists(kGnrl20);
            const PageLists dcu = GroupLists(kGnrl21);
            l.Controls.insert(l.Controls.end(), dcu.Controls.begin(), dcu.Controls.end());
            break;
        }
        case 3:
            l.Linked = {ctx_chkCustomizeDisplayParameters, ctx_txtDisplayStatus};
            l.Tags = {t_DefaultWinTag};
            break;
        case 4:
            l = GroupLists(kGnrl32);
            break;
        default:
            break;
    }
    return l;
}

PageLists Frm_General::s_CreateReadControlArray() {
    return TabLists(CurrentTab(), false);
}

std::vector<QWidget*> Frm_General::TabOrder(int tab) {
    const auto supported = [](QObject* c) {
        return !binding::Get(c, "DeviceTypeNotSupported").toBool() &&
               !binding::Get(c, "DeviceVerNotSupported").toBool();
    };
    std::vector<QWidget*> order;
    switch (tab) {
        case 0:
            order = {cmd_Settings, cmd_ModbusSetup, cmd_ChangeHARTRev, txt_DevAddress,
                     cbo_BurstCmdNum1H7};
            if (supported(ctx_cboBurstModeCmdNo))
                order.insert(order.end(), {ctx_cboBurstModeCmdNo, cmd_BurstMode});
            break;
        case 1:
            if (Lower(o_ActiveDevice->Protocol()) == "ff") {
                // The fieldbus tag box is in the order whatever its support.
                AttributesOf(ctx_txtDeviceTag).tabIndex = 1;
                order = {};
            } else {
                order = {ctx_txtDeviceTag,        ctx_txtLongTag,    ctx_txtDeviceMessage,
                         ctx_txtDeviceDescriptor, ctx_txtDeviceDate, cmd_Today};
            }
            break;
        case 2:
            if (fm_DigitalCommUnits->isVisibleTo(this))
                order.insert(order.end(), {ctx_cboDCULengthUnit, ctx_cboDCUVelocityUnit,
                                           ctx_cboDCUVolumeUnit, ctx_cboDCUTemperatureUnit});
            if (fm_ModBusDCU->isVisibleTo(this)) order.push_back(ctx_cboDCUUnits);
            if (fm_FFDigitalCommUnits->isVisibleTo(this))
                order.insert(order.end(), {ctx_cboDCU_FFLengthUnit, ctx_cboDCU_FFVelocityUnit,
                                           ctx_cboDCU_FFVolumeUnit, ctx_cboDCU_FFTempUnit});
            if (fm_DisplayUnit->isVisibleTo(this))
                order.insert(order.end(), {ctx_cboRDULengthUnit, ctx_cboRDUVelocityUnit,
                                           ctx_cboRDUVolumeUnit, ctx_cboRDUTemperatureUnit});
            order.push_back(cmd_AppPref);
            break;
        case 3:
            order = {ctx_chkCustomizeDisplayParameters, ctx_lstChooseParameters, ctx_txtToggleTime};
            break;
        case 4:
            order = {ctx_lstLCDItems, ctx_cboLCDlanguage, ctx_chkQuickStartupMode};
            if (fm_Percentage->isVisibleTo(this))
                order.insert(order.end(), {cbo_InputVar, ctx_txtUpper, ctx_txtLower});
            break;
        default:
            break;
    }
    return order;
}

void Frm_General::RemoteDisplayMarking() {
    const auto mark = [](QWidget* c, QObject* label, QLabel* picture) {
        if (binding::Get(c, "DeviceTagNotFound").toBool() ||
            binding::Get(c, "DeviceVerNotSupported").toBool() ||
            binding::Get(c, "DeviceTypeNotSupported").toBool())
            return;
        binding::Set(c, "IconEnable", false);
        binding::Set(c, "DeviceTagNotFound", true);
        if (label) {
            // The picture explains the row: the label's own icon would say the register is
            // unknown, which it is not.
            binding::Set(label, "IconEnable", false);
            binding::Set(label, "DeviceTagNotFound", true);
        }
        // No value is read: what the control showed last is none of the device's.
        if (auto* list = c->findChild<QComboBox*>("cbo_ComboBox")) {
            const QSignalBlocker quiet(list);
            list->setCurrentIndex(-1);
        }
        if (auto* entry = c->findChild<QLineEdit*>("txt_TextBox")) {
            const QSignalBlocker quiet(entry);
            entry->clear();
        }
        picture->setPixmap(hv::widgetpack::StatePicture(2));
        if (const auto* icon = c->findChild<QLabel*>("img_State"))
            picture->setGeometry(icon->geometry());
        picture->show();
        picture->raise();
    };
    mark(ctx_txtRDUStatus, nullptr, img_RDUStatus);
    for (auto [c, label, picture] :
         std::initializer_list<std::tuple<QWidget*, const char*, QLabel*>>{
             {ctx_cboRDULengthUnit, "ctx_lblRDULengthUnit", img_RDULengthUnit},
             {ctx_cboRDUVelocityUnit, "ctx_lblRDUVelocityUnit", img_RDUVelocityUnit},
             {ctx_cboRDUVolumeUnit, "ctx_lblRDUVolumeUnit", img_RDUVolumeUnit},
             {ctx_cboRDUTemperatureUnit, "ctx_lblRDUTemperatureUnit", img_RDUTempUnit}})
        mark(c, findChild<QObject*>(label), picture);
}

void Frm_General::TabChange(int t) {
    cls_VIDevice& d = *o_ActiveDevice;
    const std::string type = DeviceType();
    const bool displayFamily = type == "ysl" || type == "bsk";
    if (!d.DeviceState()) {
        if (displayFamily) RemoteDisplayMarking();
        if (!binding::gfb_IsFormDataModified(this)) {
            b_InTabRead = true;
            cmd_Read_Click();
            b_InTabRead = false;
        }
        if (Tabs[std::size_t(t)].Read) return;
        cmd_Read_Click();
        Tabs[std::size_t(t)].Read = true;
        if (displayFamily && d.SensorBusConnection) RemoteDisplayMarking();
        return;
    }
    const auto offExcept = [this](std::initializer_list<int> keep) {
        for (int g = 0; g < int(Groups.size()); ++g)
            if (std::find(keep.begin(), keep.end(), g) == keep.end()) SwitchOff(g);
    };
    const bool ffPage = Lower(c_Protocol) == "ff";
    switch (t) {
        case 0:
            offExcept({kGnrl0});
            if (!ffPage) EnableOrCreate(kGnrl0);
            // The two block modes are read once per visit of a fieldbus device.
            if (ffPage && Lower(d.Protocol()) == "ff" && !Tabs[0].Read) {
                for (bool transducer : {true, false}) {
                    const BlockCombo b = Block(transducer);
                    std::int32_t mode = 0;
                    if (ff.GetBlockMode(mode, b.block) != 0 || (mode != 0 && mode != 1)) {
                        SetCFail(b);
                        continue;
                    }
                    d.*b.mode = mode;
                    const QSignalBlocker block(b.combo);
                    b.combo->setCurrentIndex(mode);
                    SetModified(b, false);
                }
                Tabs[0].Read = true;
            }
            break;
        case 1:
            offExcept({kGnrl1});
            if (ffPage) {
                if (Lower(d.Protocol()) == "ff" && !Tabs[1].Read) {
                    std::string tag;
                    if (const std::int32_t rc = d.fl_GetFFTag(tag); rc != 0) {
                        std::string description = "Failed to read FF tag";
                        gs_ReportError(rc, description, m_frame.name, "tab_General_Click", true);
                        binding::Set(ctx_txtDeviceTag, "CFail", true);
                    } else {
                        binding::Set(ctx_txtDeviceTag, "CFail", false);
                        binding::Set(ctx_txtDeviceTag, "DeviceValue", Q(tag));
                        binding::Set(ctx_txtDeviceTag, "DataModified", false);
                        Tabs[1].Read = true;
                    }
                }
            } else {
                EnableOrCreate(kGnrl1);
            }
            break;
        case 2:
            offExcept({kGnrl20, kGnrl21});
            binding::Set(ctx_txtRDUStatus, "DeviceValue", Q(StatusText(d.DisplayConnected())));
            EnableOrCreate(kGnrl20);
            if (b_Hart || b_Modbus || b_FF)
                EnableOrCreate(kGnrl21);
            else
                SwitchOff(kGnrl21);
            break;
        case 3: {
            offExcept({kGnrl30});
            const bool connected = d.DisplayConnected();
            binding::Set(ctx_txtDisplayStatus, "DeviceValue", Q(StatusText(connected)));
            fm_CustomizeDispParam->setEnabled(connected);
            // A group made anew reads the display mode anew; until then the controls wait.
            if (!Groups[kGnrl30].Created) m_displayModeRead = false;
            s_EnableDisplayControls();
            if (!connected) return;
            if (Groups[kGnrl30].Created) {
                SwitchOn(kGnrl30);
                if (Groups[kGnrl31].Created) {
                    SwitchOn(kGnrl31);
                    // Shown again, the list and the toggle time follow the check box and the
                    // parameters chosen, as when the mode was read: a single parameter keeps
                    // the toggle time locked.
                    if (m_displayModeRead) ctx_chkCustomizeDisplayParameters_Change();
                } else {
                    DisplayModeRule(true, nullptr);
                }
            } else {
                Create(kGnrl30, GroupLists(kGnrl30));
            }
            break;
        }
        case 4:
            ctx_txtLCDStatus->hide();
            LcdStatus(true);
            s_EnablePercentOfRange();
            offExcept({kGnrl32});
            EnableOrCreate(kGnrl32);
            SleepDoEvents(100);
            if (!binding::gfb_IsFormDataModified(this)) {
                b_InTabRead = true;
                cmd_Read_Click();
                b_InTabRead = false;
            }
            break;
        default:
            return;
    }
    if (displayFamily && d.SensorBusConnection) RemoteDisplayMarking();
}

void Frm_General::LcdStatus(bool online) {
    const bool connected = online && o_ActiveDevice->DisplayConnected();
    if (!online) {
        txt_LCDStatus->setText("");
        MarkLocked(txt_LCDStatus);
        binding::Set(ctx_txtLCDStatus, "DataNotAvailable", true);
        ctx_txtLCDStatus->show();
        return;
    }
    ctx_txtLCDStatus->hide();
    txt_LCDStatus->setText(Q(StatusText(connected)));
    for (const char* name : {"ctx_lblLCDItems", "ctx_lstLCDItems", "ctx_lblLCDLanguage",
                             "ctx_cboLCDlanguage", "ctx_chkQuickStartupMode"})
        binding::Set(Child<QObject>(this, name), "EnableControl", connected);
}

// The display mode m of the default-window record chooses the parameter list's register.
void Frm_General::DisplayModeRule(bool online, const binding::MultiControlTag* read) {
    if (!t_DefaultWinTag.Supported()) return;
    bool sound = !t_DefaultWinTag.CFail;
    if (read) {
        if (!online && read->DataNotAvailable) {
            binding::Set(ctx_chkCustomizeDisplayParameters, "DataNotAvailable", true);
        } else {
            binding::Set(ctx_chkCustomizeDisplayParameters, "DataNotAvailable", false);
            t_DefaultWinTag.DeviceValue = read->DeviceValue;
            t_DefaultWinTag.CFail = read->CFail;
            sound = !read->CFail;
            if (sound && online && !m_displayModeRead) {
                m_displayModeRead = true;
                s_EnableDisplayControls();
            }
            if (sound)
                ctx_chkCustomizeDisplayParameters->setProperty(
                    "DeviceValue", Whole(t_DefaultWinTag.ShownValue(t_DefaultWinTag.DeviceValue)));
        }
    }
    if (!binding::Get(ctx_lstChooseParameters, "EnableControl").toBool() || (online && !sound))
        return;
    const int m = Whole(t_DefaultWinTag.DeviceValue);
    if (m == 1) {
        binding::Set(ctx_chkCustomizeDisplayParameters, "EnableControl", false);
        return;
    }
    if (m != 0 && m != 2 && m != 3) return;
    const bool single = m == 0;
    const char* tag = single ? "RDU-SingleValItem" : "RDU-UserWinItems";
    if (online) Destroy(kGnrl31);
    binding::Set(ctx_txtToggleTime, "EnableControl", !single);
    binding::Set(ctx_lstChooseParameters, "DeviceTag", tag);
    binding::Set(ctx_lstChooseParameters, "DeviceTagNotFound",
                 o_ActiveDevice->fb_GetDeviceTagStatus(tag, 0));
    PageLists l;
    if (single) {
        l.Tags = {t_SingleValItemTag};
        if (!online) l.Linked = {ctx_lstChooseParameters};
    } else {
        l.Controls = {ctx_lstChooseParameters, ctx_txtToggleTime};
    }
    if (online) return Create(kGnrl31, l);
    binding::gs_ReadSmartControls(l.Controls, l.Linked, l.Tags);
    if (single && t_SingleValItemTag.Supported() && !l.Tags.empty()) {
        if (l.Tags[0].DataNotAvailable) {
            binding::Set(ctx_lstChooseParameters, "DataNotAvailable", true);
        } else {
            binding::Set(ctx_lstChooseParameters, "DataNotAvailable", false);
            t_SingleValItemTag.DeviceValue = l.Tags[0].DeviceValue;
            binding::Set(ctx_lstChooseParameters, "DeviceValue",
                         t_SingleValItemTag.ShownValue(t_SingleValItemTag.DeviceValue));
        }
    }
}

// ---- reading ----

void Frm_General::RefreshAddress() {
    cls_VIDevice& d = *o_ActiveDevice;
    const std::string a = d.SMAddress();
    if (!d.CFail) l_DevAddress = Val(Q(a));
    txt_DevAddress->setText(Q(a));
    if (!d.CFail) {
        binding::Set(ctx_txtDevAddress, "CFail", false);
        if (!txt_DevAddress->isReadOnly()) MarkPlain(txt_DevAddress, false);
        txt_DevAddress->setText(QString::number(l_DevAddress));
    }
}

void Frm_General::AddressRule() {
    cls_VIDevice& d = *o_ActiveDevice;
    txt_DevAddress->setText(Q(d.SMAddress()));
    if (!d.CFail) {
        binding::Set(ctx_txtDevAddress, "CFail", false);
        if (!txt_DevAddress->isReadOnly()) MarkPlain(txt_DevAddress, false);
    }
}

void Frm_General::BurstRule() {
    cbo_BurstCmdNum1H7->setEnabled(true);
    MarkPlain(cbo_BurstCmdNum1H7, false);
    const int command = int(
        hv::forms::Val(binding::Reg(ctx_txtBurstCmdNum1H7).DeviceValue().toString().toStdString()));
    int index = 0;
    for (std::size_t i = 0; i < kBurstCommands.size(); ++i)
        if (kBurstCommands[i] == command) index = int(i);
    cbo_BurstCmdNum1H7->setCurrentIndex(index);
}

void Frm_General::ReadOnline(int t) {
    m_silenceTold = false;  // a Read asked for is told again
    const bool ffPage = Lower(c_Protocol) == "ff";
    const bool ffDevice = Lower(o_ActiveDevice->Protocol()) == "ff";
    const auto recreateOrVisit = [this, t](int g) {
        if (Groups[std::size_t(g)].Created)
            Recreate(g);
        else
            TabChange(t);
    };
    switch (t) {
        case 0:
            if (ffPage) {
                if (ffDevice) {
                    Tabs[0].Read = false;
                    TabChange(0);
                }
            } else {
                cbo_BurstCmdNum1H7->setEnabled(false);
                recreateOrVisit(kGnrl0);
            }
            RefreshAddress();
            break;
        case 1:
            if (ffPage) {
                if (ffDevice) {
                    Tabs[1].Read = false;
                    TabChange(1);
                }
            } else {
                recreateOrVisit(kGnrl1);
            }
            break;
        case 2:
            if (!Groups[kGnrl20].Created ||
                ((b_Hart || b_Modbus || b_FF) && !Groups[kGnrl21].Created)) {
                TabChange(2);
            } else {
                Recreate(kGnrl20);
                if (b_Hart || b_Modbus || b_FF) Recreate(kGnrl21);
            }
            break;
        case 3:
            recreateOrVisit(kGnrl30);
            break;
        case 4:
            cbo_InputVar->setEnabled(false);
            if (Groups[kGnrl32].Created)
                Recreate(kGnrl32);
            else if (!b_InTabRead)
                TabChange(4);
            break;
        default:
            break;
    }
}

void Frm_General::ReadOffline(int t) {
    PageLists l = s_CreateReadControlArray();
    binding::gs_ReadSmartControls(l.Controls, l.Linked, l.Tags);
    txt_DevAddress->setText(Q(o_ActiveDevice->SMAddress()));
    for (QObject* c : std::initializer_list<QObject*>{ctx_txtRDUStatus, ctx_txtHWModemModBus,
                                                      ctx_txtDCUHardwareModem})
        binding::Set(c, "ReadOnly", true);
    if (o_ActiveDevice->CFail) return;
    switch (t) {
        case 1:
            if (Lower(c_Protocol) != "ff") DateRule();
            break;
        case 2:
            binding::Set(ctx_txtRDUStatus, "DataNotAvailable", true);
            binding::Set(ctx_txtRDUStatus, "DeviceValue", "");
            if (b_Hart) binding::Set(ctx_txtDCUHardwareModem, "DataNotAvailable", true);
            break;
        case 3:
            binding::Set(ctx_txtDisplayStatus, "DeviceValue",
                         Q(StatusText(o_ActiveDevice->DisplayConnected())));
            DisplayModeRule(false, l.Tags.empty() ? nullptr : &l.Tags[0]);
            break;
        case 4:
            LcdStatus(false);
            s_ApplyPercentValues();
            s_SelectInputVar(false);
            if (!l.Tags.empty()) {
                t_LcdSettingsTag.DeviceValue = l.Tags[0].DeviceValue;
                t_LcdSettingsTag.DataNotAvailable = l.Tags[0].DataNotAvailable;
            }
            break;
        default:
            break;
    }
}

// The device's date shown in the user's short date (and time, where it has one).
void Frm_General::DateRule() {
    if (const auto when = ReadDate(binding::Reg(ctx_txtDeviceDate).Value()))
        binding::Set(ctx_txtDeviceDate, "ModifiedValue", ShowDate(*when));
    binding::Set(ctx_txtDeviceDate, "DataModified", false);
    pic_InvalidDateEntry->hide();
}

void Frm_General::ctx_txtDeviceDate_LostFocus() {
    const auto* date = ctx_txtDeviceDate;
    bool shown = false;
    if (binding::Reg(date).Modified() && !binding::Get(date, "InvalidEntry").toBool() &&
        !IsDateText(binding::Reg(date).Value().toString()))
        shown = !binding::Reg(date).Failed() && !binding::Reg(date).DataNotAvailable();
    pic_InvalidDateEntry->setVisible(shown);
}

void Frm_General::cmd_Today_Click() {
    try {
        binding::Set(ctx_txtDeviceDate, "ModifiedValue",
                     ShowDate(QDateTime(QDate::currentDate(), QTime(0, 0))));
        pic_InvalidDateEntry->hide();
    } catch (const std::exception&) {
    }
}

void Frm_General::ExplainInvalidDate() {
    const std::string today = S(ShowDate(QDateTime(QDate::currentDate(), QTime(0, 0))));
    gfl_ShellMsgBox(cls_Language::fc_SubstituteValuesInString(
                        AppText("APPID_FRMGENERAL_TABTAG_DATEENTRY_INVALID"), {today}),
                    kStyleInformation,
                    binding::DeviceText(binding::Reg(ctx_txtDeviceDate).Tag(), 1));
}

void Frm_General::pic_InvalidDateEntry_Click() {
    if (pic_InvalidDateEntry->isVisible()) ExplainInvalidDate();
}

void Frm_General::ctx_txtDeviceMessage_Event9() {
    if (binding::Get(ctx_txtDeviceMessage, "DeviceTypeNotSupported").toBool() ||
        binding::Get(ctx_txtDeviceMessage, "DeviceVerNotSupported").toBool())
        ctx_txtDeviceDescriptor->setFocus();
}

void Frm_General::s_StatusPictureClick(QLabel* picture) {
    const std::pair<QLabel*, QObject*> rows[] = {{img_RDULengthUnit, ctx_cboRDULengthUnit},
                                                 {img_RDUVelocityUnit, ctx_cboRDUVelocityUnit},
                                                 {img_RDUVolumeUnit, ctx_cboRDUVolumeUnit},
                                                 {img_RDUTempUnit, ctx_cboRDUTemperatureUnit},
                                                 {img_RDUStatus, ctx_txtRDUStatus}};
    std::string tag = "HART-Tag";
    for (const auto& [p, control] : rows)
        if (p == picture) tag = binding::Reg(control).Tag();
    ExplainStatus(AppText("MSG_COMMON_DATANOTAVAILABLE"), binding::DeviceText(tag, 1));
}

void Frm_General::AnyCallback() {
    cmd_Store->setEnabled(true);
}

void Frm_General::TellSilence(const std::function<void()>& again) {
    cls_VIDevice& d = *o_ActiveDevice;
    if (!d.DeviceState() || m_silenceTold) return;
    const DeviceIdentity found = o_User().ft_IdentifyDevice(d.Protocol(), 1, d.DeviceAddress());
    if (found.Found || found.Status != kStatusNoResponse) return;
    m_silenceTold = true;
    if (gfb_AskRetryNoAnswer(o_User(), d, AppText("APPID_COMMON_GENERAL"))) {
        m_silenceTold = false;
        again();
    }
}

void Frm_General::GroupValues(int g) {
    const auto& group = Groups[std::size_t(g)];
    // Bad values: the device may have stopped answering; asked outside the callback.
    if (!o_ActiveDevice->CFail)
        m_silenceTold = false;
    else if (!m_silenceTold && !m_storing)
        QTimer::singleShot(0, this, [this] {
            if (!m_storing) TellSilence([this] { cmd_Read_Click(); });
        });
    switch (g) {
        case kGnrl0:
            AddressRule();
            BurstRule();
            break;
        case kGnrl1:
            if (!binding::Reg(ctx_txtDeviceDate).Modified()) DateRule();
            break;
        case kGnrl32:
            if (!group.MultiTags.empty()) t_LcdSettingsTag = group.MultiTags[0];
            LcdStatus(true);
            s_ApplyPercentValues();
            if (o_ActiveDevice->DisplayConnected())
                s_SelectInputVar(true);
            else
                s_EnablePercentOfRange();
            break;
        case kGnrl30:
            if (!group.MultiTags.empty()) DisplayModeRule(true, &group.MultiTags[0]);
            break;
        case kGnrl31:
            if (binding::Get(ctx_lstChooseParameters, "EnableControl").toBool() &&
                !t_DefaultWinTag.CFail && Whole(t_DefaultWinTag.DeviceValue) == 0 &&
                !group.MultiTags.empty()) {
                t_SingleValItemTag = group.MultiTags[0];
                if (t_SingleValItemTag.Supported())
                    binding::Set(ctx_lstChooseParameters, "DeviceValue",
                                 t_SingleValItemTag.ShownValue(t_SingleValItemTag.DeviceValue));
            }
            break;
        default:
            break;
    }
}

// ---- device events ----

void Frm_General::DeviceDisconnected() {
    const std::string t = DeviceType();
    if (t == "ysl" || t == "bsk") {
        if (TabShown(3)) {
            for (QObject* c : std::initializer_list<QObject*>{
                     ctx_chkCustomizeDisplayParameters, ctx_lstChooseParameters, ctx_txtToggleTime})
                binding::Set(c, "DataModified", false);
            ShowTab(tab_Form, 3, false);
            gs_AddInfoMessage("APPID_FRMGEN_TABRDU_NOTAVAILOFFLINE");
        }
        if (fm_DisplayUnit->isVisibleTo(this) && TabShown(2)) {
            for (QObject* c : std::initializer_list<QObject*>{
                     ctx_txtRDUStatus, ctx_cboRDULengthUnit, ctx_cboRDUVelocityUnit,
                     ctx_cboRDUVolumeUnit, ctx_cboRDUTemperatureUnit})
                binding::Set(c, "DataModified", false);
            RemoteDisplayMarking();
            gs_AddInfoMessage("APPID_FRMGEN_FMDISPLAYUNIT_NOTAVAILOFFLINE");
        }
        if (CurrentTab() == 3) {
            const QSignalBlocker block(tab_Form);
            tab_Form->setCurrentIndex(2);
        }
    }
    if (t == "klt" || t == "vrn") cmd_BurstMode->setEnabled(false);
    s_DestroyReadGroups();
}

void Frm_General::DeviceLock(bool state) {
    cls_VIDevice& d = *o_ActiveDevice;
    binding::gs_SetSmartControlsReadOnly(this, state);
    if (Lower(c_Protocol) == "ff" && img_DeviceTag->isVisibleTo(this))
        binding::Set(ctx_txtDeviceTag, "ReadOnly", true);
    if (!d.SensorBusConnection) {
        txt_DevAddress->setReadOnly(state);
        if (state)
            MarkLocked(txt_DevAddress);
        else
            txt_DevAddress_Change();
    }
    cmd_BurstMode->setEnabled(!state);
    for (QObject* c : std::initializer_list<QObject*>{ctx_cboLCDlanguage, ctx_lstLCDItems})
        binding::Set(c, "ReadOnly", state);
    if (PercentOfRange())
        for (QObject* c :
             std::initializer_list<QObject*>{ctx_cboInputVariable, ctx_txtUpper, ctx_txtLower})
            binding::Set(c, "ReadOnly", state);
    if (Upper(d.Protocol()) == "HART") cmd_ChangeHARTRev->setEnabled(!state);
    cbo_InputVar->setEnabled(!state && fm_Percentage->isVisibleTo(this));
    s_InputVar_SetReadOnly(state);
}

// ---- the polling address ----

namespace {
struct AddressLimits {
    int low, high, upStop, downStop;
    const char* rangeText;
    const char* title;
};
// The protocol's address range; none for a protocol without one.
std::optional<AddressLimits> Limits(const std::string& protocol, const QString& shown) {
    // Modbus keeps 248 to 255 reserved: the range is the one the message names.
    if (protocol == "modbus")
        return AddressLimits{1,
                             247,
                             247,
                             1,
                             "APPID_FRMGENERAL_INVALIDMADD_ERRMSG",
                             "APPID_FRMGENERAL_INVALIDMADD_ERRHEAD"};
    if (protocol == "ff")
        return AddressLimits{17,
                             255,
                             255,
                             17,
                             "APPID_FRMGENERAL_INVALIDFFADD_ERRMSG",
                             "APPID_FRMGENERAL_INVALIDFFADD_ERRHEAD"};
    if (protocol == "hart") {
        if (shown.contains("rev 7"))
            return AddressLimits{0,
                                 63,
                                 63,
                                 0,
                                 "APPID_FRMGENERAL_INVALIDHADD_ERRMSG63",
                                 "APPID_FRMGENERAL_INVALIDHADD_ERRHEAD"};
        return AddressLimits{0,
                             15,
                             shown.contains("rev 5") ? 15 : 63,
                             0,
                             "APPID_FRMGENERAL_INVALIDHADD_ERRMSG",
                             "APPID_FRMGENERAL_INVALIDHADD_ERRHEAD"};
    }
    return std::nullopt;
}
}  // namespace

bool Frm_General::fb_ValidateDeviceAddress() {
    if (txt_DevAddress->isReadOnly()) return true;
    const std::string protocol = Lower(o_ActiveDevice->SMProtocol());
    const auto limits = Limits(protocol, txt_Protocol->text());
    const std::string text = S(txt_DevAddress->text());
    const bool whole = gfv_IsValidNumber(text) && text.find_first_of(".,") == std::string::npos;
    const auto refuse = [&](const char* key) {
        if (limits) ShowPlainBox(AppText(key), AppText(limits->title), BoxIcon::Information);
        txt_DevAddress->setText(QString::number(l_DevAddress));
        return false;
    };
    if (!whole) return refuse("APPID_FRMSEARCHDEVICE_INVALIDADD_ERRHEAD");
    const double v = hv::forms::Val(text);
    if (limits && (v < limits->low || v > limits->high)) return refuse(limits->rangeText);
    return true;
}

void Frm_General::txt_DevAddress_Change() {
    if (txt_DevAddress->isReadOnly()) return;
    const std::string text = S(txt_DevAddress->text());
    MarkPlain(txt_DevAddress,
              !(gfv_IsValidNumber(text) && Val(txt_DevAddress->text()) == l_DevAddress));
}

void Frm_General::UD_DevAddress_UpClick() {
    StepAddress(true);
}

void Frm_General::UD_DevAddress_DownClick() {
    StepAddress(false);
}

void Frm_General::StepAddress(bool up) {
    if (txt_DevAddress->isReadOnly()) return;
    const auto limits = Limits(Lower(o_ActiveDevice->SMProtocol()), txt_Protocol->text());
    if (!limits) return;
    StepAddressBox(txt_DevAddress, limits->downStop, limits->upStop, up);
}

// The asynchronous address change of a HART or Modbus device, with its completion. False when
// the store is to end (a fieldbus address change that disconnected the device).
bool Frm_General::StoreAddress() {
    cls_VIDevice& d = *o_ActiveDevice;
    if (Lower(d.Protocol()) == "ff") return StoreFieldbus();
    if (Val(txt_DevAddress->text()) == l_DevAddress || !d.DeviceState()) return true;
    cmd_Store->setEnabled(false);
    const struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{cmd_Store};
    std::int32_t status = d.ft_ChangeDeviceAddress(S(txt_DevAddress->text())).status;
    if (status == 0) {
        l_DevAddress = std::int16_t(Val(txt_DevAddress->text()));
        d.s_ApplyDeviceAddress(std::int16_t(l_DevAddress));
        binding::Set(ctx_txtDevAddress, "CFail", false);
        MarkPlain(txt_DevAddress, false);
    } else {
        binding::Set(ctx_txtDevAddress, "CFail", true);
        MarkPlain(txt_DevAddress, false, true);
        d.SetDeviceAddress(std::int16_t(l_DevAddress));
        l_DevAddress = Val(Q(d.SMAddress()));
        std::string description = AppText("APPID_FRMGEN_TABCOMM_ADDCHNG_FAILED");
        gs_ReportError(status, description, m_frame.name, "CallBack_ChangeDeviceAddressComplete",
                       false);
    }
    cbo_BurstCmdNum1H7->setEnabled(true);
    if (Ctx().Shell.PresentingLiveValues) Ctx().Shell.PresentingLiveValues();
    return true;
}

// ---- storing ----

void Frm_General::StoreDeviceTag() {
    cls_VIDevice& d = *o_ActiveDevice;
    // The entries' changes as the store found them: a group update arriving in the pauses
    // between the writes shows the device's old values and would take the later entries'
    // changes away.
    struct Pending {
        w::ctx_GDXTextBox* box;
        QVariant value;
    };
    std::vector<Pending> pending;
    for (w::ctx_GDXTextBox* box : {ctx_txtDeviceTag, ctx_txtLongTag, ctx_txtDeviceMessage,
                                   ctx_txtDeviceDescriptor, ctx_txtDeviceDate})
        if (binding::Reg(box).Modified() && !binding::Get(box, "InvalidEntry").toBool())
            pending.push_back({box, binding::Reg(box).Value()});
    const auto keep = [&](w::ctx_GDXTextBox* box) {
        for (const Pending& p : pending)
            if (p.box == box &&
                (!binding::Reg(box).Modified() || binding::Reg(box).Value() != p.value)) {
                binding::Set(box, "ModifiedValue", p.value);
                binding::Set(box, "DataModified", true);
            }
    };
    const auto one = [&](w::ctx_GDXTextBox* box, int pause) {
        keep(box);
        std::vector<binding::MultiControlTag> none;
        binding::gfla_StoreSmartControls({box}, {}, none);
        SleepDoEvents(pause);
    };
    one(ctx_txtDeviceTag, 500);
    one(ctx_txtLongTag, 200);
    // A device found by its tag is found again by the stored one.
    if (Lower(d.Protocol()) == "hart" && !Ctx().gc_SearchTag.empty()) {
        const std::string tag = S(binding::Reg(ctx_txtDeviceTag).Value().toString());
        Ctx().gc_SearchTag = tag;
        o_User().ft_IdentifyDeviceByTag(tag);
    }
    keep(ctx_txtDeviceMessage);
    if (const std::int32_t request =
            RevisionRequest(d, S(binding::Reg(ctx_txtDeviceMessage).Value().toString()))) {
        RevisionSteps steps{m_frame.name, {}, {}, {}};
        steps.busy = [this](bool writing) {
            cmd_Store->setEnabled(!writing);
            setEnabled(!writing);
            gs_EnableDeviceTree(!writing);
        };
        StoreRevisionRequest(d, ctx_txtDeviceMessage, request, steps);
        cmd_Store->setEnabled(true);
    } else if (binding::Reg(ctx_txtDeviceMessage).Refused()) {
        one(ctx_txtDeviceMessage, 0);  // not written: told with the other refused entries
    } else if (binding::Reg(ctx_txtDeviceMessage).Modified()) {
        b_MsgWriteDone = false;
        b_ModemModified = fb_ModemModification(d);
        if (b_ModemModified)
            StoreModemMessage(d, ctx_txtDeviceMessage, m_frame.name);
        else
            one(ctx_txtDeviceMessage, 100);
    }
    one(ctx_txtDeviceDescriptor, 100);
    keep(ctx_txtDeviceDate);
    StoreDateEntry(ctx_txtDeviceDate);
    SleepDoEvents(100);
}

void Frm_General::GatherUnits(PageLists& l) {
    l = TabLists(2, true);
    gs_MatchDisplayUnits(*o_ActiveDevice, {{ctx_cboDCULengthUnit, 0},
                                           {ctx_cboDCUVelocityUnit, 1},
                                           {ctx_cboDCUVolumeUnit, 3},
                                           {ctx_cboDCUTemperatureUnit, 2}});
}

void Frm_General::GatherDisplay(PageLists& l) {
    l = {};
    if (!o_ActiveDevice->DisplayConnected()) return;
    auto* check = ctx_chkCustomizeDisplayParameters;
    const bool modified = binding::Reg(ctx_txtToggleTime).Modified() ||
                          binding::Reg(check).Modified() ||
                          binding::Reg(ctx_lstChooseParameters).Modified();
    // On line the mode follows the check box only once the box shows the mode read.
    const bool modeRead = !o_ActiveDevice->DeviceState() || m_displayModeRead;
    if (modified && modeRead && binding::Get(check, "EnableControl").toBool() &&
        !binding::Get(check, "DeviceTagNotFound").toBool() &&
        binding::Get(check, "RegisterType") == 0 &&
        !binding::Get(check, "DeviceTypeNotSupported").toBool() &&
        !binding::Get(check, "DeviceVerNotSupported").toBool()) {
        t_DefaultWinTag.Modified = true;
        const bool ticked = binding::Get(check, "CheckBoxValue").toBool();
        const int selected = binding::Get(ctx_lstChooseParameters, "SelCount").toInt();
        if (!ticked) {
            t_DefaultWinTag.OutputValue = 1;
        } else if (selected == 1) {
            t_DefaultWinTag.OutputValue = 0;
            t_SingleValItemTag.Modified = true;
            binding::Set(ctx_lstChooseParameters, "DeviceTag", "RDU-SingleValItem");
            binding::Set(ctx_txtToggleTime, "EnableControl", false);
            const std::uint32_t mask = binding::Reg(ctx_lstChooseParameters).Value().toUInt();
            for (int n = 0; n < 32; ++n)
                if (mask == (1u << n)) {
                    t_SingleValItemTag.OutputValue = n;
                    break;
                }
            l.Tags.push_back(t_DefaultWinTag);  // replaced below, after the changes
            l.Tags.push_back(t_SingleValItemTag);
        } else {
            t_DefaultWinTag.OutputValue = 3;
            binding::Set(ctx_lstChooseParameters, "DeviceTag", "RDU-UserWinItems");
            ctx_lstChooseParameters->setProperty(
                "DeviceTagNotFound", o_ActiveDevice->fb_GetDeviceTagStatus("RDU-UserWinItems", 0));
            l.Controls = {ctx_lstChooseParameters, ctx_txtToggleTime};
        }
    }
    // A toggle time typed is the toggle time's own register: it goes whatever the mode, so a
    // store drops nothing typed.
    if (binding::Reg(ctx_txtToggleTime).Modified() &&
        std::find(l.Controls.begin(), l.Controls.end(), ctx_txtToggleTime) == l.Controls.end())
        l.Controls.push_back(ctx_txtToggleTime);
    l.Linked = {check};
    if (l.Tags.empty())
        l.Tags.push_back(t_DefaultWinTag);
    else
        l.Tags[0] = t_DefaultWinTag;
}

void Frm_General::GatherLcd(PageLists& l) {
    cls_VIDevice& d = *o_ActiveDevice;
    const bool upperModified = binding::Reg(ctx_txtUpper).Modified();
    const bool lowerModified = binding::Reg(ctx_txtLower).Modified();
    const double upper = binding::Reg(ctx_txtUpper).Value().toDouble();
    const double lower = binding::Reg(ctx_txtLower).Value().toDouble();
    if (PercentOfRange()) {
        const bool vrn = DeviceType() == "vrn";
        if (cbo_InputVar->currentIndex() != InputVarItems()) cbo_InputVar->setEnabled(false);
        // The range goes to the device in its own units: the factor alone, no offset.
        if (const auto c = InputVarClass(binding::Reg(ctx_cboInputVariable).Value().toInt())) {
            const double f = gfd_GetUnitFactor(c->type, KeptUnit(c->type), c->base);
            if (!std::isfinite(f * upper) || !std::isfinite(f * lower))
                throw GdxError(6, "Overflow");
            binding::Set(ctx_txtUpper, "ModifiedValue", f * upper);
            binding::Set(ctx_txtLower, "ModifiedValue", f * lower);
        }
        binding::Set(ctx_txtUpper, "DataModified", upperModified);
        binding::Set(ctx_txtLower, "DataModified", lowerModified);
        if (d.DeviceState()) {
            const QVariant variable = binding::Reg(ctx_cboInputVariable).Value();
            d.fl_StoreRegisterValues({vrn ? "SipAux-UpperFFPercRange" : "RDU-UpperFFPercRange",
                                      vrn ? "SipAux-LowerFFPercRange" : "RDU-LowerFFPercRange"},
                                     {hv::Variant(binding::Reg(ctx_txtUpper).Value().toDouble()),
                                      hv::Variant(binding::Reg(ctx_txtLower).Value().toDouble())},
                                     2, KindCode(RegisterKind::Holding));
            binding::Set(ctx_cboInputVariable, "ModifiedValue", variable);
        } else {
            binding::Set(ctx_txtUpper, "DataModified", true);
            binding::Set(ctx_txtLower, "DataModified", true);
        }
    }
    l = {};
    l.Controls = {ctx_lstLCDItems, ctx_cboLCDlanguage, ctx_cboInputVariable, ctx_txtUpper,
                  ctx_txtLower};
    l.Tags = {t_LcdSettingsTag};
    if (!d.DeviceState()) {
        txt_LCDStatus->setText("");
        MarkLocked(txt_LCDStatus);
        binding::Set(ctx_txtLCDStatus, "DataNotAvailable", true);
        ctx_txtLCDStatus->show();
    }
}

void Frm_General::StoreTab(int t) {
    if (!fb_ValidateDeviceAddress()) return;
    cls_VIDevice& d = *o_ActiveDevice;
    const bool ffPage = Lower(c_Protocol) == "ff";
    bool tagChanged = false;
    bool stored = true;
    PageLists l;
    m_storing = true;
    const struct Restore {
        Frm_General* p;
        ~Restore() {
            p->m_storing = false;
            p->cmd_Store->setEnabled(true);
            p->cbo_BurstCmdNum1H7->setEnabled(true);
        }
    } restore{this};
    switch (t) {
        case 0:
            if (!StoreAddress()) return;
            if (Lower(c_Protocol) == "hart") {
                // Only a command the user chose is written (the list marks it, and keeps a
                // refused one marked): the list shows its first entry for a number it lacks.
                const int i = cbo_BurstCmdNum1H7->currentIndex();
                const QColor look = PlainMark(cbo_BurstCmdNum1H7);
                if (i >= 0 && i < int(kBurstCommands.size()) &&
                    (look == kColorModified || look == kColorRefused))
                    binding::Set(ctx_txtBurstCmdNum1H7, "ModifiedValue",
                                 kBurstCommands[std::size_t(i)]);
                cbo_BurstCmdNum1H7->setEnabled(false);
                l.Controls = {ctx_cboBurstModeCmdNo, ctx_txtBurstCmdNum1H7};
            }
            break;
        case 1: {
            // A refused entry keeps the text the user typed: the store names it, and the user
            // corrects it.
            if (binding::Reg(ctx_txtDeviceTag).Modified()) {
                tagChanged = !binding::Reg(ctx_txtDeviceTag).Refused();
                if (!ffPage && tagChanged)
                    ctx_txtDeviceTag->setProperty(
                        "ModifiedValue",
                        binding::Reg(ctx_txtDeviceTag).Value().toString().toUpper());
            }
            for (QObject* c :
                 std::initializer_list<QObject*>{ctx_txtDeviceMessage, ctx_txtDeviceDescriptor})
                if (binding::Reg(c).Modified() && !binding::Reg(c).Refused())
                    binding::Set(c, "ModifiedValue", binding::Reg(c).Value().toString().toUpper());
            // A device without the date register stores its other fields, and so does an
            // unchanged date, which is not written (a date the device did not answer with
            // must not hold back the tag).
            const auto* date = ctx_txtDeviceDate;
            const bool dateBound = binding::Reg(date).Modified() &&
                                   !binding::Get(date, "DeviceTagNotFound").toBool() &&
                                   !binding::Get(date, "DeviceTypeNotSupported").toBool() &&
                                   !binding::Get(date, "DeviceVerNotSupported").toBool();
            if (!ffPage && dateBound) {
                if (!IsDateText(binding::Reg(ctx_txtDeviceDate).Value().toString())) {
                    pic_InvalidDateEntry->setVisible(
                        !binding::Reg(ctx_txtDeviceDate).Failed() &&
                        !binding::Reg(ctx_txtDeviceDate).DataNotAvailable() &&
                        !binding::Get(ctx_txtDeviceDate, "InvalidEntry").toBool());
                    ExplainInvalidDate();
                    return;
                }
                pic_InvalidDateEntry->hide();
            }
            break;
        }
        case 2:
            GatherUnits(l);
            break;
        case 3:
            GatherDisplay(l);
            break;
        case 4:
            GatherLcd(l);
            break;
        default:
            return;
    }
    if (t == 1) {
        if (ffPage) {
            if (binding::Reg(ctx_txtDeviceTag).Refused()) {
                std::vector<binding::MultiControlTag> none;
                binding::gfla_StoreSmartControls({ctx_txtDeviceTag}, {},
                                                 none);  // told, not written
            }
            if (Lower(d.Protocol()) == "ff" && tagChanged && d.DeviceState()) {
                const std::string tag = S(binding::Reg(ctx_txtDeviceTag).Value().toString());
                // Declined: the store ends at its restore step, the tag unwritten.
                if (gfl_ChangeFFTag(tag, tagChanged, &binding::Reg(ctx_txtDeviceTag), d) == -1)
                    return;
            }
        } else {
            StoreDeviceTag();
        }
    } else {
        // A store that failed keeps its edits, unread over.
        stored =
            !binding::StoreFailed(binding::gfla_StoreSmartControls(l.Controls, l.Linked, l.Tags));
        if (t == 0) s_BurstCommandStored();
        if (t == 3 && !l.Tags.empty() && stored) t_DefaultWinTag.Modified = false;
    }
    if (stored && !d.DeviceState()) cmd_Read_Click();
    if (stored && t == 4 && d.DeviceState()) cmd_Read_Click();
    // A write that failed on every entry may be a device that stopped answering.
    bool failed = false;
    for (QObject* c : l.Controls) failed = failed || binding::Reg(c).Failed();
    if (t == 1)
        for (QObject* c :
             std::initializer_list<QObject*>{ctx_txtDeviceTag, ctx_txtLongTag, ctx_txtDeviceMessage,
                                             ctx_txtDeviceDescriptor, ctx_txtDeviceDate})
            failed = failed || (binding::Reg(c).Failed() && binding::Reg(c).Modified());
    if (failed) {
        m_silenceTold = false;
        TellSilence([this, t] { StoreTab(t); });
    }
    KeepPresentationUnits();
    if (Ctx().o_AppSettings->AutoRenameDependingOnTag() && tagChanged)
        gfl_RenameDeviceToTag(o_User().ActiveDevice());
}

bool Frm_General::HasUnstoredChanges() {
    // The page's plain entries besides: the address, the burst command and the fieldbus modes.
    return HoldsUnstoredEdits(this) || IsMarkedModified(cbo_BurstCmdNum1H7) ||
           IsMarkedModified(txt_DevAddress) || IsMarkedModified(cbo_FFMode) ||
           IsMarkedModified(cbo_FFResBlockMode);
}

}  // namespace gdx::pages
