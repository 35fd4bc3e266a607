#include "gdx/reports/deviceproperties.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <cmath>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/windowplace.h"
#include "gdx/model/rename.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/reports/formsupport.h"

namespace gdx {

namespace w = hv::widgetpack;

namespace {

constexpr const char* kName = "Frm_DeviceProperties";
constexpr const char* kFFTip = "FF device/ DD Revision";

// The state flags that keep a control's value out of the sheet's own formatting.
bool Flagged(const QObject* c) {
    return binding::Reg(c).Failed() || binding::Get(c, "DeviceTypeNotSupported").toBool() ||
           binding::Get(c, "DeviceVerNotSupported").toBool() ||
           binding::Get(c, "DeviceTagNotFound").toBool();
}

bool Unsupported(const QObject* c) {
    return binding::Get(c, "DeviceTagNotFound").toBool() ||
           binding::Get(c, "DeviceTypeNotSupported").toBool() ||
           binding::Get(c, "DeviceVerNotSupported").toBool() || binding::Reg(c).DataNotAvailable();
}

std::int32_t ToLong(const QVariant& v) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 4294967295.0) throw GdxError(6, "Overflow");
    return static_cast<std::int32_t>(static_cast<std::int64_t>(std::nearbyint(d)));
}

// The register groups of the sheet that the devices keep in input registers (identity, status
// and measurement information); the others are holding registers.
constexpr const char* kInputGroups[] = {"DevInfo-", "Status-", "MeasInfo-"};

int RegisterTypeOf(const char* tag) {
    const std::string t = tag;
    for (const char* group : kInputGroups)
        if (t.rfind(group, 0) == 0) return 1;
    return 0;
}

template <class T>
T* Bound(QWidget* parent, const char* name, const char* tag, const char* families,
         const char* minVersions = "") {
    auto* c = new T(parent);
    c->setObjectName(name);
    binding::Set(c, "DeviceTag", tag);
    binding::Set(c, "RegisterType", RegisterTypeOf(tag));
    binding::Set(c, "DeviceTypeSupported", families);
    binding::Set(c, "DeviceMinVersionSupported", minVersions);
    return c;
}

w::ctx_GDXLabel* BoundLabel(QWidget* parent, const char* name, const char* tag,
                            const char* families, const char* minVersions, const char* caption) {
    auto* l = Bound<w::ctx_GDXLabel>(parent, name, tag, families, minVersions);
    binding::Set(l, "DeviceValue", caption);
    return l;
}

QLabel* PlainLabel(QWidget* parent, const char* name, const char* key) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    binding::Set(l, "Tag", key);
    return l;
}

QLineEdit* PlainText(QWidget* parent, const char* name) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setReadOnly(true);
    return t;
}

}  // namespace

QVariant fv_FormatVersionNumber(const QVariant& value) {
    try {
        const std::int32_t v = ToLong(value);
        QString hex = QString::number(std::uint32_t(v), 16).toUpper();
        if (hex.size() < 6) return value;
        hex.chop(2);
        bool ok = false;
        const int minor = hex.right(2).toInt(&ok, 16);
        hex.chop(2);
        const int letter = hex.right(2).toInt(&ok, 16);
        hex.chop(2);
        const int major = hex.isEmpty() ? 0 : hex.toInt(&ok, 16);
        return QString::number(major) + QChar(letter) + QString::number(minor);
    } catch (const std::exception&) {
        return QString("#Unexpected error");
    }
}

Frm_DeviceProperties::Frm_DeviceProperties(QWidget* parent) : QWidget(parent) {
    setObjectName(kName);
    binding::Set(this, "Tag", "APPID_COMMON_DEVICEPROPERTIES");
    BuildControls();
    Form_Load();
}

Frm_DeviceProperties::~Frm_DeviceProperties() {
    s_Unload();
}

void Frm_DeviceProperties::BuildControls() {
    fm_DevProp = new QGroupBox(this);
    fm_DevProp->setObjectName("fm_DevProp");
    QWidget* p = fm_DevProp;
    lbl_DeviceType = PlainLabel(p, "lbl_DeviceType", "APPID_COMMON_DEVICE_TYPE");
    txt_DeviceType = PlainText(p, "txt_DeviceType");
    lbl_Protocol = PlainLabel(p, "lbl_Protocol", "APPID_PROTOCOL");
    txt_Protocol = PlainText(p, "txt_Protocol");
    lbl_Address = PlainLabel(p, "lbl_Address", "APPID_COMMON_DEVICEADDRESS");
    txt_Address = PlainText(p, "txt_Address");
    lbl_UnitID = PlainLabel(p, "lbl_UnitID", "APPID_COMMON_UNITID");
    txt_UnitID = PlainText(p, "txt_UnitID");
    lbl_FFDDVersion = PlainLabel(p, "lbl_FFDDVersion", "APPID_COMMON_FFDDVERSION");
    lbl_Device = PlainLabel(p, "lbl_Device", "APPID_COMMON_DEVICE");
    lbl_DeviceStatus = PlainLabel(p, "lbl_DeviceStatus", " APPID_FRMDEVICEPROP_DEVICESTATUS");
    pic_devframe = new QLabel(p);
    pic_devframe->setObjectName("pic_devframe");
    cmd_Advanced = gfo_Button(p, "cmd_Advanced", "APPID_CMDADVANCED");

    ctx_txtProbeLength =
        Bound<w::ctx_GDXTextBox>(p, "ctx_txtProbeLength", "DefaultProtected-ProbeLength", "VRN");
    ctx_lblProbeLength = BoundLabel(p, "ctx_lblProbeLength", "DefaultProtected-ProbeLength", "VRN",
                                    "", "Probe Length");
    ctx_txtFFDDVersion = Bound<w::ctx_GDXTextBox>(p, "ctx_txtFFDDVersion", "", "YSL,BSK,KLT,VRN");
    binding::Set(ctx_txtFFDDVersion, "MsgDefault", kFFTip);
    binding::Set(ctx_txtFFDDVersion, "MaxLength", 5);
    ctx_txtDeviceModel =
        Bound<w::ctx_GDXTextBox>(p, "ctx_txtDeviceModel", "DevInfo-DeviceModel", "KLT,VRN");
    ctx_lblDeviceModel =
        BoundLabel(p, "ctx_lblDeviceModel", "DevInfo-DeviceModel", "KLT,VRN", "", "Device Model");
    ctx_imgDeviceStatus = Bound<w::ctx_GDXImage>(p, "ctx_imgDeviceStatus", "Status-DeviceStatus",
                                                 "YSL,BSK,KLT,VRN", "1A3,1A3,,");
    ctx_imgDeviceError = Bound<w::ctx_GDXImage>(p, "ctx_imgDeviceError", "Status-DeviceError",
                                                "YSL,BSK,KLT,VRN", "1A3,1A3,,");
    ctx_imgDeviceWarning = Bound<w::ctx_GDXImage>(p, "ctx_imgDeviceWarning", "Status-DeviceWarning",
                                                  "YSL,BSK,KLT,VRN", "1A3,1A3,,");
    ctx_txtAntenna = Bound<w::ctx_GDXTextBox>(p, "ctx_txtAntenna", "Sip-AntennaType",
                                              "YSL,BSK,KLT,VRN", "1A3,1A3,,");
    binding::Set(ctx_txtAntenna, "EntryType", w::ctx_GDXTextBox::Text);
    ctx_lblAntennaType = BoundLabel(p, "ctx_lblAntennaType", "Sip-AntennaType", "YSL,BSK,KLT,VRN",
                                    "1A3,1A3,0C2,", "Antenna Type");
    ctx_cboAntennaType = Bound<w::ctx_GDXComboBox>(p, "ctx_cboAntennaType", "Sip-AntennaType",
                                                   "BSK,YSL,KLT,VRN", "1a3,1a3,0c2,");
    binding::Set(ctx_cboAntennaType, "MsgInvalidValue", "Invalid Entry");
    ctx_cboAntennaType->hide();
    ctx_txtPipeDiameter = Bound<w::ctx_GDXTextBox>(p, "ctx_txtPipeDiameter", "Sip-PipeDiameter",
                                                   "YSL,BSK,KLT", "1A3,1A3,0C2");
    ctx_lblPipeDiameter = BoundLabel(p, "ctx_lblPipeDiameter", "Sip-PipeDiameter", "YSL,BSK,KLT",
                                     "1A3,1A3,0C2", "Pipe Diameter");
    ctx_txtPipeDiameter->hide();
    ctx_lblPipeDiameter->hide();
    ctx_chkEnableStillPipeDia = Bound<w::ctx_GDXCheckBox>(
        p, "ctx_chkEnableStillPipeDia", "Sip-Config.Pipe_Measurement", "KLT", "0C2");
    binding::Set(ctx_chkEnableStillPipeDia, "CheckBoxCaption",
                 "Enable Still pipe/bridle Measurement");
    ctx_chkEnableStillPipeDia->hide();
    ctx_txtSerialNumber =
        Bound<w::ctx_GDXTextBox>(p, "ctx_txtSerialNumber", "DevInfo-SerialNo", "KLT,VRN");
    ctx_lblSerialNumber =
        BoundLabel(p, "ctx_lblSerialNumber", "DevInfo-SerialNo", "KLT,VRN", "", "Serial Number");

    Options.clear();
    for (int i = 0; i < 4; ++i) {
        auto* o = new QLabel(p);
        o->setObjectName("Options");
        binding::Set(o, "Index", i);
        o->hide();
        Options.push_back(o);
    }

    fm_Advanced = new QGroupBox(p);
    fm_Advanced->setObjectName("fm_Advanced");
    binding::Set(fm_Advanced, "Tag", "APPID_FRMCOMMON_CMDADVNCD");
    QWidget* a = fm_Advanced;
    ctx_lblDeviceHwConfig = BoundLabel(a, "ctx_lblDeviceHwConfig", "DevInfo-DeviceHWConfig",
                                       "YSL,BSK,KLT,VRN", "1A3,1A3,,", "Device Hw Configuration");
    lst_DeviceHwConfig = new QListWidget(a);
    lst_DeviceHwConfig->setObjectName("lst_DeviceHwConfig");
    ctx_lstDeviceHwConfig = Bound<w::ctx_GDXListBox>(
        a, "ctx_lstDeviceHwConfig", "DevInfo-DeviceHWConfig", "YSL,BSK,KLT,VRN", "1A3,1A3,,");
    ctx_lblDeviceSwConfig2 =
        BoundLabel(a, "ctx_lblDeviceSwConfig2", "DevInfo-DeviceSWConfig2", "YSL,BSK,VRN,KLT",
                   "1A3,1A3,,1D0", "Device Sw Configuration2");
    lst_DeviceSwConfig2 = new QListWidget(a);
    lst_DeviceSwConfig2->setObjectName("lst_DeviceSwConfig2");
    ctx_lstDeviceSwConfig2 = Bound<w::ctx_GDXListBox>(
        a, "ctx_lstDeviceSwConfig2", "DevInfo-DeviceSWConfig2", "YSL,BSK,VRN,KLT", "1A3,1A3,,1D0");
    for (auto* l : {ctx_lstDeviceHwConfig, ctx_lstDeviceSwConfig2}) {
        binding::Set(l, "MsgInvalidValue", "Invalid Entry");
        l->hide();
    }
    fm_Software = new QGroupBox(a);
    fm_Software->setObjectName("fm_Software");
    binding::Set(fm_Software, "Tag", "APPID_COMMON_SW");
    ctx_lblBoot = BoundLabel(fm_Software, "ctx_lblBoot", "DevInfo-BootSWVerNum", "YSL,BSK,KLT,VRN",
                             "1A3,1A3,,", "Boot Sw Version");
    ctx_txtBoot = Bound<w::ctx_GDXTextBox>(fm_Software, "ctx_txtBoot", "DevInfo-BootSWVerNum",
                                           "YSL,BSK,KLT,VRN", "1A3,1A3,,");
    ctx_lblApplication = BoundLabel(fm_Software, "ctx_lblApplication", "DevInfo-ApplSWVerNum",
                                    "YSL,BSK,KLT,VRN", "1A3,1A3,,", "Application Sw Version");
    ctx_txtApplication = Bound<w::ctx_GDXTextBox>(
        fm_Software, "ctx_txtApplication", "DevInfo-ApplSWVerNum", "YSL,BSK,KLT,VRN", "1A3,1A3,,");
    ctx_lblMinInternalTemp = BoundLabel(a, "ctx_lblMinInternalTemp", "DevInfo-MinInternalTemp",
                                        "KLT,VRN", "", "Min Internal Temp");
    ctx_txtMinInternalTemp =
        Bound<w::ctx_GDXTextBox>(a, "ctx_txtMinInternalTemp", "DevInfo-MinInternalTemp", "KLT,VRN");
    ctx_lblMaxInternalTemp = BoundLabel(a, "ctx_lblMaxInternalTemp", "DevInfo-MaxInternalTemp",
                                        "KLT,VRN", "", "Max Internal Temp");
    ctx_txtMaxInternalTemp =
        Bound<w::ctx_GDXTextBox>(a, "ctx_txtMaxInternalTemp", "DevInfo-MaxInternalTemp", "KLT,VRN");
    for (auto* t : {ctx_txtMinInternalTemp, ctx_txtMaxInternalTemp}) binding::Set(t, "UnitType", 2);
    ctx_lblApplicationdifficulty =
        BoundLabel(a, "ctx_lblApplicationdifficulty", "MeasInfo-ApplicDifficultyDegree", "KLT", "",
                   "Application Difficulty Degree");
    ctx_txtApplicationDiff = Bound<w::ctx_GDXTextBox>(
        a, "ctx_txtApplicationDiff", "MeasInfo-ApplicDifficultyDegree", "KLT", "0c2");
    ctx_lblOperationTime = BoundLabel(a, "ctx_lblOperationTime", "DevInfo-OperationTime",
                                      "YSL,BSK,KLT,VRN", "1A3,1A3,0E1,", "Operation Time");
    ctx_txtOperationTime = Bound<w::ctx_GDXTextBox>(
        a, "ctx_txtOperationTime", "DevInfo-OperationTime", "YSL,BSK,KLT,VRN", "1A3,1A3,0E1,");
    fm_UnitCode = new QGroupBox(a);
    fm_UnitCode->setObjectName("fm_UnitCode");
    binding::Set(fm_UnitCode, "Tag", "APPID_COMMON_UNITCODE");
    auto* unitGrid = new QGridLayout(fm_UnitCode);
    for (int i = 0; i < 4; ++i) {
        const std::string tag = "DevInfo-UnitCode" + std::to_string(i);
        const std::string n = std::to_string(i + 1);
        auto* l = Bound<w::ctx_GDXLabel>(fm_UnitCode, ("ctx_lblUnitCode" + n).c_str(), tag.c_str(),
                                         "YSL,BSK", "1A3,1A3");
        auto* t = Bound<w::ctx_GDXTextBox>(fm_UnitCode, ("ctx_txtUnitCode" + n).c_str(),
                                           tag.c_str(), "YSL,BSK,VRN", "1A3,1A3,");
        binding::Set(t, "EntryType", w::ctx_GDXTextBox::Text);
        ctx_lblUnitCode.push_back(l);
        ctx_txtUnitCode.push_back(t);
        unitGrid->addWidget(l, i / 2, (i % 2) * 2);
        unitGrid->addWidget(t, i / 2, (i % 2) * 2 + 1);
    }

    auto* sw = new QGridLayout(fm_Software);
    sw->addWidget(ctx_lblBoot, 0, 0);
    sw->addWidget(ctx_txtBoot, 1, 0);
    sw->addWidget(ctx_lblApplication, 0, 1);
    sw->addWidget(ctx_txtApplication, 1, 1);
    auto* adv = new QGridLayout(fm_Advanced);
    int r = 0;
    adv->addWidget(ctx_lblDeviceHwConfig, r++, 0, 1, 2);
    adv->addWidget(lst_DeviceHwConfig, r++, 0, 1, 2);
    adv->addWidget(ctx_lblDeviceSwConfig2, r++, 0, 1, 2);
    adv->addWidget(lst_DeviceSwConfig2, r++, 0, 1, 2);
    adv->addWidget(fm_Software, r++, 0, 1, 2);
    adv->addWidget(fm_UnitCode, r++, 0, 1, 2);
    adv->addWidget(ctx_lblMinInternalTemp, r, 0);
    adv->addWidget(ctx_lblApplicationdifficulty, r++, 1);
    adv->addWidget(ctx_txtMinInternalTemp, r, 0);
    adv->addWidget(ctx_txtApplicationDiff, r++, 1);
    adv->addWidget(ctx_lblMaxInternalTemp, r++, 0);
    adv->addWidget(ctx_txtMaxInternalTemp, r++, 0);
    adv->addWidget(ctx_lblOperationTime, r++, 0);
    adv->addWidget(ctx_txtOperationTime, r++, 0);

    auto* left = new QVBoxLayout;
    for (QWidget* c : std::initializer_list<QWidget*>{
             lbl_DeviceType,      txt_DeviceType,      ctx_lblDeviceModel,
             ctx_txtDeviceModel,  lbl_UnitID,          txt_UnitID,
             ctx_lblSerialNumber, ctx_txtSerialNumber, ctx_chkEnableStillPipeDia,
             ctx_lblAntennaType,  ctx_txtAntenna,      ctx_cboAntennaType,
             ctx_lblPipeDiameter, ctx_txtPipeDiameter, ctx_lblProbeLength,
             ctx_txtProbeLength,  lbl_Protocol,        txt_Protocol,
             lbl_Address,         txt_Address,         lbl_FFDDVersion,
             ctx_txtFFDDVersion})
        left->addWidget(c);
    for (QLabel* o : Options) left->addWidget(o);
    left->addStretch(1);
    left->addWidget(lbl_Device);
    left->addWidget(lbl_DeviceStatus);
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(ctx_imgDeviceStatus);
    pictures->addWidget(ctx_imgDeviceError);
    pictures->addWidget(ctx_imgDeviceWarning);
    pictures->addStretch(1);
    left->addLayout(pictures);
    auto* right = new QVBoxLayout;
    right->addWidget(cmd_Advanced, 0, Qt::AlignRight);
    right->addWidget(pic_devframe, 1);
    right->addWidget(fm_Advanced, 1);
    auto* frame = new QHBoxLayout(fm_DevProp);
    frame->addLayout(left);
    frame->addLayout(right, 1);

    cmd_SaveAs = gfo_Button(this, "cmd_SaveAs", "APPID_CMDSAVEAS");
    cmd_Close = gfo_Button(this, "cmd_Close", "APPID_CMDCLOSE");
    cmd_Help = gfo_Button(this, "cmd_Help", "APPID_COMMON_HELP");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmd_SaveAs);
    buttons->addStretch(1);
    buttons->addWidget(cmd_Close);
    buttons->addWidget(cmd_Help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fm_DevProp, 1);
    layout->addLayout(buttons);

    connect(cmd_Close, &QPushButton::clicked, this, &QObject::deleteLater);
    connect(cmd_Help, &QPushButton::clicked, this,
            [] { gs_GetHelp(std::string("ScreenID_") + kName); });
    connect(cmd_Advanced, &QPushButton::clicked, this, [this] { cmd_Advanced_Click(); });
    connect(cmd_SaveAs, &QPushButton::clicked, this, [this] { cmd_SaveAs_Click(); });
}

void Frm_DeviceProperties::Form_Load() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool hartStep = false;
    try {
        cls_User& user = o_User();
        m_device = user.fo_GetDeviceFromList(user.ActiveDevice());
        if (!m_device) throw GdxError(91, "Object variable or With block variable not set");
        cls_VIDevice& dev = *m_device;
        cls_VIDevice* raw = m_device.get();
        m_events =
            gfv_FollowDevice(this, dev,
                             [this](const hv::Variant& v, std::int32_t group, std::int32_t count,
                                    const hv::Variant& items, const hv::Variant& q) {
                                 o_ActiveDevEvents_Callback(v, group, count, items, q);
                             });
        m_events.push_back(connect(raw, &cls_VIDevice::DeviceDisconnectedEvent, this,
                                   [this] { s_RemoveGroup(); }));
        m_events.push_back(
            connect(raw, &cls_VIDevice::HartRevChanged, this, [this](std::int32_t rev) {
                if (rev == 5 || rev == 7)
                    txt_Protocol->setText("HART (rev " + QString::number(rev) + ")");
                cls_User& u = o_User();
                if (auto d = u.fo_GetDeviceFromList(u.ActiveDevice())) {
                    m_device = d;
                    txt_Address->setText(QString::number(d->DeviceAddress()));
                }
            }));
        if (auto& s = Ctx().o_AppSettings) s->FormCount(std::int16_t(s->FormCount() + 1));
        m_family = gfc_Lower(dev.DeviceType());
        const char* antennaTag = m_family == "klt"   ? "DefaultProtected-AntennaType"
                                 : m_family == "vrn" ? "DefaultProtected-ProbeType"
                                                     : "Sip-AntennaType";
        for (QObject* c : std::initializer_list<QObject*>{ctx_cboAntennaType, ctx_txtAntenna,
                                                          ctx_lblAntennaType})
            binding::Set(c, "DeviceTag", antennaTag);
        for (int i = 0; i < 4; ++i)
            binding::Set(ctx_lblUnitCode[size_t(i)], "DeviceValue", QString::number(i + 1));
        pic_devframe->setProperty("Picture", m_family == "bsk"   ? 1
                                             : m_family == "ysl" ? 2
                                             : m_family == "klt" ? 3
                                             : m_family == "vrn" ? 4
                                                                 : 0);
        if (m_family == "vrn" || m_family == "klt") {
            fm_UnitCode->hide();
            if (m_family == "klt" && gfl_VersionComp(dev.DeviceVersion(), "1D0") < 0) {
                lst_DeviceSwConfig2->hide();
            } else if (m_family == "klt") {
                binding::Set(ctx_lstDeviceSwConfig2, "DeviceTag", "DevInfo-DeviceSWSupport");
                binding::Set(ctx_lblDeviceSwConfig2, "DeviceTag", "DevInfo-DeviceSWSupport");
            }
            for (QWidget* c : std::initializer_list<QWidget*>{txt_DeviceType, lbl_DeviceType,
                                                              txt_UnitID, lbl_UnitID})
                c->hide();
            std::vector<const char*> keys;
            if (dev.DiagnosticsSuiteAvailable()) keys.push_back("APPID_FRMDEVICEPROP_DIAGSUITE");
            if (m_family == "vrn") {
                if (dev.QTCompliant())
                    keys.push_back("APPID_FRMDEVICEPROP_QT");
                else if (dev.SFFCompliant())
                    keys.push_back("APPID_FRMDEVICEPROP_SFF");
                if (dev.VaporCompensationAvailable()) keys.push_back("APPID_FRMDEVICEPROP_VC");
                if (dev.HighLevelSupervisionAvailable()) keys.push_back("APPID_FRMDEVICEPROP_HLS");
            }
            for (size_t i = 0; i < keys.size() && i < Options.size(); ++i) {
                Options[i]->setText(AppQ(keys[i]));
                Options[i]->show();
            }
        }
        binding::gs_LoadSmartControls(this);
        txt_DeviceType->setText(Q(dev.DeviceTypeName()));
        binding::Set(ctx_txtDeviceModel, "DeviceType", Q(dev.DeviceType()));
        binding::Set(ctx_txtDeviceModel, "DeviceVersion", Q(dev.DeviceVersion()));
        binding::Set(ctx_txtDeviceModel, "DeviceValue", Q(dev.DeviceModelName()));
        txt_Protocol->setText(Q(dev.Protocol()));
        txt_UnitID->setText(QString::number(dev.DeviceUnitID()));
        txt_Address->setText(QString::number(dev.DeviceAddress()));
        for (auto* l : {ctx_lstDeviceHwConfig, ctx_lstDeviceSwConfig2})
            binding::Reg(l).SetDataNotAvailable(!dev.DeviceState());
        const bool ff = gfc_Lower(dev.Protocol()) == "ff";
        lbl_FFDDVersion->setVisible(ff);
        ctx_txtFFDDVersion->setVisible(ff);
        if (ff) {
            binding::Set(ctx_txtFFDDVersion, "MessageHeader", lbl_FFDDVersion->text());
            binding::Set(ctx_txtFFDDVersion, "DeviceTagNotFound", false);
            gs_ReadFFDDVersion(binding::Reg(ctx_txtFFDDVersion), dev);
        }

        // The antenna or probe type shows as the text of its enumeration entry.
        binding::Set(ctx_txtAntenna, "DeviceType", Q(dev.DeviceType()));
        binding::Set(ctx_txtAntenna, "DeviceVersion", Q(dev.DeviceVersion()));
        const bool knownFamily =
            m_family == "ysl" || m_family == "bsk" || m_family == "klt" || m_family == "vrn";
        m_antennaEntries = knownFamily ? dev.ft_GetEnumEntries(antennaTag, 0) : EntryTable{};
        m_antennaTag = {};
        m_antennaTag.DeviceTag = knownFamily ? antennaTag : "";
        m_antennaTag.StateControls = {ctx_txtAntenna};
        binding::Set(ctx_txtAntenna, "DeviceTag", Q(m_antennaTag.DeviceTag));
        binding::Set(ctx_txtAntenna, "MessageHeader",
                     Q(gfc_DeviceText(dev, m_antennaTag.DeviceTag, kCsrRegister)));
        const bool noEntries = m_antennaEntries.count < 1;
        binding::Set(ctx_txtAntenna, "DeviceTagNotFound", noEntries);
        m_antennaTag.DeviceTagNotFound = noEntries;
        if (!noEntries) {
            m_antennaTag.DeviceTypeNotSupported =
                binding::Get(ctx_txtAntenna, "DeviceTypeNotSupported").toBool();
            m_antennaTag.DeviceVerNotSupported =
                binding::Get(ctx_txtAntenna, "DeviceVerNotSupported").toBool();
        }
        m_antennaTag.RegisterType = 0;
        m_stillPipeTag = {};
        if (m_family == "klt") {
            m_stillPipeTag.Controls = {ctx_chkEnableStillPipeDia};
            m_stillPipeTag.DeviceTag = "Sip-Config";
            m_stillPipeTag.DeviceTagNotFound = dev.fb_GetDeviceTagStatus("Sip-Config", 0);
            m_stillPipeTag.DeviceTypeNotSupported =
                binding::Get(ctx_chkEnableStillPipeDia, "DeviceTypeNotSupported").toBool();
            m_stillPipeTag.DeviceVerNotSupported =
                binding::Get(ctx_chkEnableStillPipeDia, "DeviceVerNotSupported").toBool();
        } else {
            m_stillPipeTag.DeviceTagNotFound = true;
        }

        m_group = {};
        m_group.GroupName = "DEVPROP";
        m_group.TransID = m_group.CancelID = m_group.GroupID = kDevPropGroupId;
        m_controls = {ctx_txtUnitCode[0],     ctx_txtUnitCode[1],     ctx_txtUnitCode[2],
                      ctx_txtUnitCode[3],     ctx_txtOperationTime,   ctx_txtBoot,
                      ctx_txtApplication,     ctx_txtPipeDiameter,    ctx_txtSerialNumber,
                      ctx_imgDeviceStatus,    ctx_imgDeviceError,     ctx_imgDeviceWarning,
                      ctx_txtAntenna,         ctx_lstDeviceHwConfig,  ctx_lstDeviceSwConfig2,
                      ctx_txtMaxInternalTemp, ctx_txtMinInternalTemp, ctx_txtApplicationDiff,
                      ctx_txtProbeLength};
        m_linkedControls = {ctx_txtAntenna, ctx_chkEnableStillPipeDia};
        m_multiTags = {m_stillPipeTag, m_antennaTag};
        if (dev.DeviceState()) {
            cmd_SaveAs->setEnabled(false);
            m_group = binding::gft_CreateSmartControlGroup(m_controls, m_multiTags, m_group);
            if (m_group.Created) dev.s_EnableCallBack(m_group.GroupName, true);
        } else {
            s_ReadOffline();
        }
        for (QObject* c : std::initializer_list<QObject*>{
                 ctx_txtAntenna, ctx_txtApplication, ctx_txtBoot, ctx_txtOperationTime,
                 ctx_txtPipeDiameter, ctx_txtProbeLength, ctx_txtSerialNumber, ctx_txtUnitCode[0],
                 ctx_txtUnitCode[1], ctx_txtUnitCode[2], ctx_txtUnitCode[3], ctx_lstDeviceHwConfig,
                 ctx_lstDeviceSwConfig2, ctx_txtMinInternalTemp, ctx_txtMaxInternalTemp,
                 ctx_txtApplicationDiff})
            binding::Set(c, "ReadOnly", true);
        const RegValue adv = s_LoadExtraWindowSetting(kName, "AdvState", std::int32_t(1));
        m_advancedView = TextOf(adv) == "0";
        cmd_Advanced_Click();
        for (QWidget* c : findChildren<QWidget*>()) {
            const QString n = c->objectName().left(4).toLower();
            if (n == "cmd_") c->setFocusPolicy(Qt::StrongFocus);
            if (n == "opt_" || n == "txt_" || n == "ctx_" || n == "lst_" || n == "pic_")
                c->setFocusPolicy(Qt::NoFocus);
        }
        setTabOrder(cmd_SaveAs, cmd_Close);
        setTabOrder(cmd_Close, cmd_Help);
        setTabOrder(cmd_Help, cmd_Advanced);
        fl_LoadWindowState(this);
        hartStep = true;
        if (m_device->DeviceState()) s_SetProtocolText(m_device->HartRevision(), false);
        ctx_txtFFDDVersion->setToolTip(kFFTip);
        txt_Address->setToolTip("Address");
        txt_Protocol->setToolTip("Protocol");
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "Form_Load", true);
        if (hartStep) {
            ctx_txtFFDDVersion->setToolTip(kFFTip);
            txt_Address->setToolTip("Address");
            txt_Protocol->setToolTip("Protocol");
        }
    }
    QApplication::restoreOverrideCursor();
}

void Frm_DeviceProperties::s_SetProtocolText(std::int32_t hartRevision, bool) {
    if (QString(txt_Protocol->text()).toUpper() != "HART") return;
    txt_Protocol->setText(hartRevision == 5   ? "HART (rev 5)"
                          : hartRevision == 7 ? "HART (rev 7)"
                                              : "HART ");
}

void Frm_DeviceProperties::s_ReadOffline() {
    binding::gs_ReadSmartControls(m_controls, m_linkedControls, m_multiTags);
    s_ManageAntennaAndPipeDiameter();
}

void Frm_DeviceProperties::o_ActiveDevEvents_Callback(const hv::Variant& va_Values,
                                                      std::int32_t l_GroupID, std::int32_t l_Count,
                                                      const hv::Variant& l_ItemIndex,
                                                      const hv::Variant& l_Quality) {
    if (m_unloaded) return;
    try {
        if (l_GroupID == m_group.GroupID && m_group.Created) {
            cmd_SaveAs->setEnabled(true);
            binding::gs_ApplyCallback(m_group, va_Values, l_GroupID, l_Count, l_ItemIndex,
                                      l_Quality);
            s_ManageAntennaAndPipeDiameter();
            if (!m_antennaTag.CFail && m_antennaTag.Supported() && m_group.MultiTags.size() > 1) {
                m_antennaTag = m_group.MultiTags[1];
                for (std::int16_t i = 0; i < m_antennaEntries.count; ++i) {
                    if (m_antennaEntries.values[size_t(i)] != m_antennaTag.DeviceValue) continue;
                    const std::string& entry = m_antennaEntries.names[size_t(i)];
                    binding::Set(ctx_txtAntenna, "DeviceValue",
                                 Q(gfc_DeviceText(*m_device, entry, kCsrEntries)));
                    break;
                }
            }
            m_antennaTag.OutputValue = m_antennaTag.DeviceValue;
            for (auto* t : ctx_txtUnitCode)
                if (!Flagged(t))
                    binding::Set(t, "DeviceValue",
                                 Q(gfv_MakeHex(S(binding::Reg(t).DeviceValue().toString()))));
            for (auto* t : {ctx_txtBoot, ctx_txtApplication}) {
                const QVariant v = binding::Reg(t).DeviceValue();
                if (gfv_IsValidNumber(S(v.toString())) && !Flagged(t))
                    binding::Set(t, "DeviceValue", fv_FormatVersionNumber(v));
            }
            if (gfv_IsValidNumber(
                    std::to_string(ToLong(binding::Reg(ctx_lstDeviceHwConfig).DeviceValue()))) &&
                !Flagged(ctx_lstDeviceHwConfig))
                s_PopulateConfigList(ctx_lstDeviceHwConfig, lst_DeviceHwConfig,
                                     "s_PopulateHwConfigList");
            if (gfv_IsValidNumber(
                    std::to_string(ToLong(binding::Reg(ctx_lstDeviceSwConfig2).DeviceValue()))) &&
                !Flagged(ctx_lstDeviceSwConfig2))
                s_PopulateConfigList(ctx_lstDeviceSwConfig2, lst_DeviceSwConfig2,
                                     "s_PopulateSwConfigList");
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "o_ActiveDevEvents_Callback", true);
    }
    ctx_txtFFDDVersion->setToolTip(kFFTip);
}

void Frm_DeviceProperties::s_PopulateConfigList(w::ctx_GDXListBox* source, QListWidget* target,
                                                const char* procedure) {
    try {
        double value = ToLong(binding::Reg(source).DeviceValue());
        target->clear();
        const int n = source->GetBitFieldEntryCount().toInt();
        const QVariantList bits = source->GetBitFieldEntryValueArray();
        bool ok = false;
        const int highest = n >= 1 && n <= bits.size() ? bits[n - 1].toInt(&ok) : 0;
        if (!ok) throw GdxError(9, "Subscript out of range");
        std::vector<int> set;
        for (int j = 1; j <= highest + 1; ++j) {
            if (std::fmod(std::trunc(value), 2.0) != 0) set.push_back(j);
            value /= 2;
        }
        for (int j : set) {
            const QString text = source->GetBitFieldEntryText(short(j - 1));
            if (text.toUpper() != "ERROR") target->addItem(text);
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, procedure, false);
    }
}

void Frm_DeviceProperties::s_ManageAntennaAndPipeDiameter() {
    try {
        if (!m_device->DeviceState()) {
            binding::Set(ctx_txtAntenna, "DeviceValue",
                         ctx_cboAntennaType->GetEnumEntryText(
                             binding::Reg(ctx_txtAntenna).DeviceValue().toInt()));
            binding::Set(ctx_txtAntenna, "ReadOnly", true);
            if (m_multiTags.size() > 1) {
                m_antennaTag.DeviceValue = m_multiTags[1].DeviceValue;
                m_antennaTag.OutputValue = m_antennaTag.DeviceValue;
            }
            if (m_stillPipeTag.Supported() && !m_multiTags.empty()) {
                if (m_multiTags[0].DataNotAvailable) {
                    binding::Reg(ctx_chkEnableStillPipeDia).SetDataNotAvailable(true);
                } else {
                    binding::Reg(ctx_chkEnableStillPipeDia).SetDataNotAvailable(false);
                    m_stillPipeTag.DeviceValue = m_multiTags[0].DeviceValue;
                    ctx_chkEnableStillPipeDia->setProperty(
                        "DeviceValue", ToLong(QVariant(m_stillPipeTag.DeviceValue)));
                }
            }
        }
        bool show = !Unsupported(ctx_chkEnableStillPipeDia) &&
                    binding::Get(ctx_chkEnableStillPipeDia, "CheckBoxValue").toBool();
        if ((m_family == "bsk" || m_family == "ysl") && !Unsupported(ctx_txtPipeDiameter))
            show = binding::Reg(ctx_txtPipeDiameter).DeviceValue().toDouble() > 0;
        binding::Set(ctx_txtPipeDiameter, "ReadOnly", true);
        ctx_txtPipeDiameter->setVisible(show);
        ctx_lblPipeDiameter->setVisible(show);
        binding::Set(ctx_txtProbeLength, "ReadOnly", true);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "s_ManageAntennaAndPipeDiameter", false);
    }
}

void Frm_DeviceProperties::cmd_Advanced_Click() {
    m_advancedView = !m_advancedView;
    fm_Advanced->setVisible(m_advancedView);
    pic_devframe->setVisible(!m_advancedView);
    cmd_Advanced->setText(AppQ(m_advancedView ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
}

void Frm_DeviceProperties::s_RemoveGroup() {
    if (!m_group.Created) return;
    if (m_device) m_device->s_DestroyGroup(m_group.GroupName, m_group.CancelID);
    m_group.Created = false;
}

void Frm_DeviceProperties::s_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    for (const auto& c : m_events) QObject::disconnect(c);
    try {
        s_SaveExtraWindowSetting(kName, "AdvState", std::int32_t(m_advancedView ? 1 : 0));
        s_RemoveGroup();
        m_controls.clear();
        m_linkedControls.clear();
        m_multiTags.clear();
        if (auto& s = Ctx().o_AppSettings) s->FormCount(std::int16_t(s->FormCount() - 1));
        fl_SaveWindowState(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "Form_Unload", true);
    }
}

}  // namespace gdx
