/*
 * Shows the identity, status, configuration, software versions and unit codes of the active device
 * on a read-only sheet. Static row tables describe the controls; BuildRow turns a row into a
 * widget of the kind its member pointer has and stores it in the form, so the later methods work
 * on plain members. Form_Load then fetches the device, fits tags and visibility to its family,
 * prepares the two multi-register tags and starts the reading. With a connected device the values
 * arrive through a callback group and are reformatted there; otherwise they are read once from the
 * stored configuration. m_family, m_multiTags and m_group carry the state between these steps, and
 * s_Unload ends the events and the group before the widgets go.
 */
#include "gdx/reports/deviceproperties.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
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
#include <type_traits>
#include <variant>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/controlkit.h"
#include "controls/widgetpack/image.h"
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
#include "gdx/core/ui/attributes.h"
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

// One string with four uses: the object name, the section under which AdvState is stored, the
// source named in error reports and the tail of the help topic after "ScreenID_". A changed name
// no longer finds the view state saved under the old one.
constexpr const char* kName = "Frm_DeviceProperties";
constexpr const char* kFFTip = "FF device/ DD Revision";

// The state flags that keep a control's value out of the sheet's own formatting.
bool Flagged(const QObject* c) {
    // A flagged control shows a state instead of a reading, so the callback leaves its DeviceValue
    // alone rather than formatting it as hex, a version or an entry's text.
    return binding::Reg(c).Failed() || binding::Get(c, "DeviceTypeNotSupported").toBool() ||
           binding::Get(c, "DeviceVerNotSupported").toBool() ||
           binding::Get(c, "DeviceTagNotFound").toBool();
}

// The name of the entry that carries `value`; nullptr when none does.
const std::string* EntryName(const EntryTable& entries, const QVariant& value) {
    // Text that does not convert to a number gives nullptr, and so does an empty table, whose
    // count is 0. Callers then leave the raw value on view.
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok) return nullptr;
    // The match is exact and the first one wins. The pointer returned leads into the table passed
    // in, so it must be used while that table lives and is unchanged.
    for (std::int16_t i = 0; i < entries.count; ++i)
        if (entries.values[size_t(i)] == v) return &entries.names[size_t(i)];
    return nullptr;
}

// Differs from Flagged in its last test: this one asks whether data is missing, that one whether
// the read failed. It decides whether a control's value may steer the visibility of the pipe
// diameter.
bool Unsupported(const QObject* c) {
    return binding::Get(c, "DeviceTagNotFound").toBool() ||
           binding::Get(c, "DeviceTypeNotSupported").toBool() ||
           binding::Get(c, "DeviceVerNotSupported").toBool() || binding::Reg(c).DataNotAvailable();
}

// Converts a register value to 32 bits. The limit is that of an unsigned register, so a value with
// the top bit set passes and keeps its bit pattern: 4294967295 becomes -1. Fractions are rounded
// by nearbyint, by default halves to the even number, so 2.5 gives 2.
std::int32_t ToLong(const QVariant& v) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 4294967295.0) throw GdxError(6, "Overflow");
    return static_cast<std::int32_t>(static_cast<std::int64_t>(std::nearbyint(d)));
}

// The register groups of the sheet that the devices keep in input registers (identity, status
// and measurement information); the others are holding registers.
constexpr const char* kInputGroups[] = {"DevInfo-", "Status-", "MeasInfo-"};

// Gives 1 for a tag that begins with one of the input groups and 0 for the rest, an empty tag
// included: "DevInfo-SerialNo" gives 1, "Sip-AntennaType" gives 0. The test is a case-sensitive
// prefix match.
int RegisterTypeOf(const char* tag) {
    const std::string t = tag;
    for (const char* group : kInputGroups)
        if (t.rfind(group, 0) == 0) return 1;
    return 0;
}

}  // namespace

// Reads the version from the hex digits of the number, taken from the right: two digits are
// dropped, two are the minor number, two the character code of the letter, and what remains is the
// major number. 21038336 is hex 1410500: after the drop 14105 is left, 05 gives 5, 41 gives "A"
// and 1 is the major, so the text is "1A5".
QVariant fv_FormatVersionNumber(const QVariant& value) {
    try {
        const std::int32_t v = ToLong(value);
        // Taken as unsigned so that a value with the top bit set yields its eight hex digits and
        // no minus sign.
        QString hex = QString::number(std::uint32_t(v), 16).toUpper();
        // Below six digits there is no full letter and minor pair to cut out, so the value goes
        // back unchanged; 0 stays 0.
        if (hex.size() < 6) return value;
        hex.chop(2);
        bool ok = false;
        const int minor = hex.right(2).toInt(&ok, 16);
        hex.chop(2);
        const int letter = hex.right(2).toInt(&ok, 16);
        hex.chop(2);
        // Leading zeros are not in the hex text, so a major number of 0 leaves nothing to convert:
        // hex 410500 gives "0A5".
        const int major = hex.isEmpty() ? 0 : hex.toInt(&ok, 16);
        return QString::number(major) + QChar(letter) + QString::number(minor);
    } catch (const std::exception&) {
        // A value ToLong refuses becomes this text instead of an exception, so one bad version
        // does not stop the callback that formats the other controls.
        return QString("#Unexpected error");
    }
}

// The controls have to exist before Form_Load, which reaches them through the members that
// BuildControls fills. Form_Load catches its own exceptions, so a load that fails leaves a
// constructed but incomplete sheet.
Frm_DeviceProperties::Frm_DeviceProperties(QWidget* parent) : QWidget(parent) {
    setObjectName(kName);
    binding::Set(this, "Tag", "APPID_COMMON_DEVICEPROPERTIES");
    BuildControls();
    Form_Load();
}

// The clean-up runs here, while the members and the child widgets still exist; QWidget's
// destructor deletes the children afterwards.
Frm_DeviceProperties::~Frm_DeviceProperties() {
    s_Unload();
}

namespace {

using Frm = Frm_DeviceProperties;
// The member a row's control goes into; its type is the control's kind: a plain label (its
// text a language key), a read-only entry, or a bound control of the widget pack.
using Member = std::variant<QLabel * Frm::*, QLineEdit * Frm::*, QListWidget * Frm::*,
                            w::ctx_GDXTextBox * Frm::*, w::ctx_GDXLabel * Frm::*,
                            w::ctx_GDXImage * Frm::*, w::ctx_GDXCheckBox * Frm::*,
                            w::ctx_GDXComboBox * Frm::*, w::ctx_GDXListBox * Frm::*>;

// Bits for BuildRow, joined with |, as in kHidden | kLength. Length and temperature are tested
// before kOwnUnit, and temperature wins should a row carry both measures.
enum RowFlag : unsigned {
    kHidden = 1u << 0,  // shown by the load when the device has it
    // A bound entry shows its value as text unless it is a measure: then it shows the number
    // in the user's locale and unit, with the unit beside it.
    kLength = 1u << 1,
    // Makes the entry numeric in the unit category kUnitTemperature.
    kTemperature = 1u << 2,
    // Has BuildRow set MsgInvalidValue on the control.
    kEntryList = 1u << 3,  // a list box of entries: its invalid value has a message
    kOwnUnit = 1u << 4,    // a count in its description's unit (hours), shown beside it
};

// Where a row goes: a column of the sheet or a cell of a frame's grid.
enum class In { Identity, Advanced, Software };

// One control of the sheet. The defaults suit a plain entry of the identity column, which needs no
// more than its name and member. The lists in families and versions go by position: with kAll and
// "1A3,1A3,0C2," the version 0C2 belongs to KLT and VRN's place is empty, so reordering one list
// means reordering the other.
struct SheetRow {
    const char* name;
    Member into;
    In in = In::Identity;
    const char* tag = "";       // bound: the register
    const char* families = "";  // bound: "YSL,BSK"
    const char* versions = "";  // bound: the least version per family
    // A plain label's language key; a bound label's or check box's caption.
    const char* text = nullptr;
    // RowFlag bits. In the advanced table a control with kHidden and no row is built but gets no
    // cell: it supplies the entry texts for the plain list beside it.
    unsigned flags = 0;
    int row = -1, column = 0, span = 1;  // the cell in a grid (Advanced, Software)
};

// The order counts, since the version lists of the rows are matched to it by position. Rows whose
// versions follow another order spell their families out, as "YSL,BSK,VRN,KLT" does to go with
// "1A3,1A3,,1D0".
constexpr const char* kAll = "YSL,BSK,KLT,VRN";

// The unit categories of the entries.
constexpr int kUnitLength = 0;
// The category for the two internal temperatures; BuildRow falls back to kUnitLength for a measure
// without kTemperature.
constexpr int kUnitTemperature = 2;
// The category an entry gets in BoundControl; it stays for text entries and for those with
// kOwnUnit.
constexpr int kUnitNone = 11;
// The room, in twips, an entry leaves beside it: for its state picture, or its unit too.
constexpr short kTextWidthDifference = 400;
// The larger room, for entries that show a unit beside the number.
constexpr short kNumberWidthDifference = 1305;

// The identity column, top to bottom.
const SheetRow kIdentityRows[] = {
    {"lbl_DeviceType", &Frm::lbl_DeviceType, In::Identity, "", "", "", "APPID_COMMON_DEVICE_TYPE"},
    {"txt_DeviceType", &Frm::txt_DeviceType},
    {"ctx_lblDeviceModel", &Frm::ctx_lblDeviceModel, In::Identity, "DevInfo-DeviceModel", "KLT,VRN",
     "", "Device Model"},
    {"ctx_txtDeviceModel", &Frm::ctx_txtDeviceModel, In::Identity, "DevInfo-DeviceModel",
     "KLT,VRN"},
    {"lbl_UnitID", &Frm::lbl_UnitID, In::Identity, "", "", "", "APPID_COMMON_UNITID"},
    {"txt_UnitID", &Frm::txt_UnitID},
    {"ctx_lblSerialNumber", &Frm::ctx_lblSerialNumber, In::Identity, "DevInfo-SerialNo", "KLT,VRN",
     "", "Serial Number"},
    {"ctx_txtSerialNumber", &Frm::ctx_txtSerialNumber, In::Identity, "DevInfo-SerialNo", "KLT,VRN"},
    {"ctx_chkEnableStillPipeDia", &Frm::ctx_chkEnableStillPipeDia, In::Identity,
     "Sip-Config.Pipe_Measurement", "KLT", "0C2", "Enable Still pipe/bridle Measurement", kHidden},
    {"ctx_lblAntennaType", &Frm::ctx_lblAntennaType, In::Identity, "Sip-AntennaType", kAll,
     "1A3,1A3,0C2,", "Antenna Type"},
    {"ctx_txtAntenna", &Frm::ctx_txtAntenna, In::Identity, "Sip-AntennaType", kAll, "1A3,1A3,,"},
    {"ctx_cboAntennaType", &Frm::ctx_cboAntennaType, In::Identity, "Sip-AntennaType",
     "BSK,YSL,KLT,VRN", "1a3,1a3,0c2,", nullptr, kHidden | kEntryList},
    {"ctx_lblPipeDiameter", &Frm::ctx_lblPipeDiameter, In::Identity, "Sip-PipeDiameter",
     "YSL,BSK,KLT", "1A3,1A3,0C2", "Pipe Diameter", kHidden},
    {"ctx_txtPipeDiameter", &Frm::ctx_txtPipeDiameter, In::Identity, "Sip-PipeDiameter",
     "YSL,BSK,KLT", "1A3,1A3,0C2", nullptr, kHidden | kLength},
    {"ctx_lblProbeLength", &Frm::ctx_lblProbeLength, In::Identity, "DefaultProtected-ProbeLength",
     "VRN", "", "Probe Length"},
    {"ctx_txtProbeLength", &Frm::ctx_txtProbeLength, In::Identity, "DefaultProtected-ProbeLength",
     "VRN", "", nullptr, kLength},
    {"lbl_Protocol", &Frm::lbl_Protocol, In::Identity, "", "", "", "APPID_PROTOCOL"},
    {"txt_Protocol", &Frm::txt_Protocol},
    {"lbl_Address", &Frm::lbl_Address, In::Identity, "", "", "", "APPID_COMMON_DEVICEADDRESS"},
    {"txt_Address", &Frm::txt_Address},
    {"lbl_FFDDVersion", &Frm::lbl_FFDDVersion, In::Identity, "", "", "",
     "APPID_COMMON_FFDDVERSION"},
    {"ctx_txtFFDDVersion", &Frm::ctx_txtFFDDVersion, In::Identity, "", kAll},
};

// Under the identity column: the status words and their pictures.
const SheetRow kStatusRows[] = {
    {"lbl_Device", &Frm::lbl_Device, In::Identity, "", "", "", "APPID_COMMON_DEVICE"},
    {"lbl_DeviceStatus", &Frm::lbl_DeviceStatus, In::Identity, "", "", "",
     " APPID_FRMDEVICEPROP_DEVICESTATUS"},
    {"ctx_imgDeviceStatus", &Frm::ctx_imgDeviceStatus, In::Identity, "Status-DeviceStatus", kAll,
     "1A3,1A3,,"},
    {"ctx_imgDeviceError", &Frm::ctx_imgDeviceError, In::Identity, "Status-DeviceError", kAll,
     "1A3,1A3,,"},
    {"ctx_imgDeviceWarning", &Frm::ctx_imgDeviceWarning, In::Identity, "Status-DeviceWarning", kAll,
     "1A3,1A3,,"},
};

// The advanced frame's grid and the software frame's; the unit codes are built apart.
// The two configuration lists side by side: stacked, the sheet outgrows the main window's child
// area on a laptop's screen.
const SheetRow kAdvancedRows[] = {
    {.name = "ctx_lblDeviceHwConfig",
     .into = &Frm::ctx_lblDeviceHwConfig,
     .in = In::Advanced,
     .tag = "DevInfo-DeviceHWConfig",
     .families = kAll,
     .versions = "1A3,1A3,,",
     .text = "Device Hw Configuration",
     .row = 0},
    {.name = "lst_DeviceHwConfig", .into = &Frm::lst_DeviceHwConfig, .in = In::Advanced, .row = 1},
    {.name = "ctx_lstDeviceHwConfig",
     .into = &Frm::ctx_lstDeviceHwConfig,
     .in = In::Advanced,
     .tag = "DevInfo-DeviceHWConfig",
     .families = kAll,
     .versions = "1A3,1A3,,",
     .flags = kHidden | kEntryList},
    {.name = "ctx_lblDeviceSwConfig2",
     .into = &Frm::ctx_lblDeviceSwConfig2,
     .in = In::Advanced,
     .tag = "DevInfo-DeviceSWConfig2",
     .families = "YSL,BSK,VRN,KLT",
     .versions = "1A3,1A3,,1D0",
     .text = "Device Sw Configuration2",
     .row = 0,
     .column = 1},
    {.name = "lst_DeviceSwConfig2",
     .into = &Frm::lst_DeviceSwConfig2,
     .in = In::Advanced,
     .row = 1,
     .column = 1},
    {.name = "ctx_lstDeviceSwConfig2",
     .into = &Frm::ctx_lstDeviceSwConfig2,
     .in = In::Advanced,
     .tag = "DevInfo-DeviceSWConfig2",
     .families = "YSL,BSK,VRN,KLT",
     .versions = "1A3,1A3,,1D0",
     .flags = kHidden | kEntryList},
    {.name = "ctx_lblBoot",
     .into = &Frm::ctx_lblBoot,
     .in = In::Software,
     .tag = "DevInfo-BootSWVerNum",
     .families = kAll,
     .versions = "1A3,1A3,,",
     .text = "Boot Sw Version",
     .row = 0,
     .column = 0},
    {.name = "ctx_txtBoot",
     .into = &Frm::ctx_txtBoot,
     .in = In::Software,
     .tag = "DevInfo-BootSWVerNum",
     .families = kAll,
     .versions = "1A3,1A3,,",
     .row = 1,
     .column = 0},
    {.name = "ctx_lblApplication",
     .into = &Frm::ctx_lblApplication,
     .in = In::Software,
     .tag = "DevInfo-ApplSWVerNum",
     .families = kAll,
     .versions = "1A3,1A3,,",
     .text = "Application Sw Version",
     .row = 0,
     .column = 1},
    {.name = "ctx_txtApplication",
     .into = &Frm::ctx_txtApplication,
     .in = In::Software,
     .tag = "DevInfo-ApplSWVerNum",
     .families = kAll,
     .versions = "1A3,1A3,,",
     .row = 1,
     .column = 1},
    // Rows 4 and 5 hold the software and unit-code frames.
    {.name = "ctx_lblMinInternalTemp",
     .into = &Frm::ctx_lblMinInternalTemp,
     .in = In::Advanced,
     .tag = "DevInfo-MinInternalTemp",
     .families = "KLT,VRN",
     .text = "Min Internal Temp",
     .row = 6,
     .column = 0},
    {.name = "ctx_lblApplicationdifficulty",
     .into = &Frm::ctx_lblApplicationdifficulty,
     .in = In::Advanced,
     .tag = "MeasInfo-ApplicDifficultyDegree",
     .families = "KLT",
     .text = "Application Difficulty Degree",
     .row = 6,
     .column = 1},
    {.name = "ctx_txtMinInternalTemp",
     .into = &Frm::ctx_txtMinInternalTemp,
     .in = In::Advanced,
     .tag = "DevInfo-MinInternalTemp",
     .families = "KLT,VRN",
     .flags = kTemperature,
     .row = 7,
     .column = 0},
    {.name = "ctx_txtApplicationDiff",
     .into = &Frm::ctx_txtApplicationDiff,
     .in = In::Advanced,
     .tag = "MeasInfo-ApplicDifficultyDegree",
     .families = "KLT",
     .versions = "0c2",
     .row = 7,
     .column = 1},
    {.name = "ctx_lblMaxInternalTemp",
     .into = &Frm::ctx_lblMaxInternalTemp,
     .in = In::Advanced,
     .tag = "DevInfo-MaxInternalTemp",
     .families = "KLT,VRN",
     .text = "Max Internal Temp",
     .row = 8},
    {.name = "ctx_txtMaxInternalTemp",
     .into = &Frm::ctx_txtMaxInternalTemp,
     .in = In::Advanced,
     .tag = "DevInfo-MaxInternalTemp",
     .families = "KLT,VRN",
     .flags = kTemperature,
     .row = 9},
    {.name = "ctx_lblOperationTime",
     .into = &Frm::ctx_lblOperationTime,
     .in = In::Advanced,
     .tag = "DevInfo-OperationTime",
     .families = kAll,
     .versions = "1A3,1A3,0E1,",
     .text = "Operation Time",
     .row = 10},
    {.name = "ctx_txtOperationTime",
     .into = &Frm::ctx_txtOperationTime,
     .in = In::Advanced,
     .tag = "DevInfo-OperationTime",
     .families = kAll,
     .versions = "1A3,1A3,0E1,",
     .flags = kOwnUnit,
     .row = 11},
};

// Creates a bound control and gives it its register, register type, families and versions. The
// parent owns it. The strings are only handed on, so an empty tag or family list is allowed, as
// for the labels and entries that get their value from the device object.
template <class T>
T* BoundControl(QWidget* parent, const char* name, const char* tag, const char* families,
                const char* versions) {
    auto* c = new T(parent);
    // An entry starts from its designed properties, as the pages' do, and shows text across
    // its row, without a unit, room left for its state picture only.
    if constexpr (std::is_same_v<T, w::ctx_GDXTextBox>) {
        // Comes first, so that the settings after it replace the designed ones and are not undone
        // by them. BuildRow may replace them once more for numeric rows.
        c->InitProperties();
        c->setEntryType(w::ctx_GDXTextBox::Text);
        c->setUnitType(kUnitNone);
        c->setUnitEnable(false);
        c->setWidthDifference(kTextWidthDifference);
    }
    c->setObjectName(name);
    binding::Set(c, "DeviceTag", tag);
    // Derived once, from the tag given here. s_ShowFamily later swaps some tags without setting
    // the type again, which holds because old and new tag give the same type: "Sip-" and
    // "DefaultProtected-" both 0, the two "DevInfo-" tags both 1. A swap across that border would
    // have to set the type too.
    binding::Set(c, "RegisterType", RegisterTypeOf(tag));
    binding::Set(c, "DeviceTypeSupported", families);
    binding::Set(c, "DeviceMinVersionSupported", versions);
    return c;
}

// Builds the row's control into `parent` and its member.
QWidget* BuildRow(Frm& form, QWidget* parent, const SheetRow& r) {
    // The alternative held by the row's variant fixes T at compile time, so a new kind of control
    // needs an entry in Member and, unless it is a bound one, a branch here.
    return std::visit(
        [&](auto member) -> QWidget* {
            using T = std::remove_pointer_t<std::remove_reference_t<decltype(form.*member)>>;
            T* c = nullptr;
            if constexpr (std::is_same_v<T, QLabel>) {
                c = new QLabel(parent);
                c->setObjectName(r.name);
                // The row's text is a language key here, stored in Tag and not set as the label's
                // text. For bound labels and check boxes the same field is the caption itself.
                binding::Set(c, "Tag", r.text);
            } else if constexpr (std::is_same_v<T, QLineEdit>) {
                c = new QLineEdit(parent);
                c->setObjectName(r.name);
                c->setReadOnly(true);
                // In the face of the read-only entries around it: white reads as editable.
                const QPalette style = QApplication::palette(c);
                w::PaintLook(c, w::OleColor(w::kButtonFace, style),
                             w::OleColor(w::kButtonText, style), false);
            } else if constexpr (std::is_same_v<T, QListWidget>) {
                c = new QListWidget(parent);
                // Starts empty; s_PopulateConfigList fills it with the names of the bits that are
                // set.
                c->setObjectName(r.name);
            } else {
                c = BoundControl<T>(parent, r.name, r.tag, r.families, r.versions);
                if constexpr (std::is_same_v<T, w::ctx_GDXLabel>)
                    binding::Set(c, "DeviceValue", r.text);
                if constexpr (std::is_same_v<T, w::ctx_GDXCheckBox>)
                    binding::Set(c, "CheckBoxCaption", r.text);
                if constexpr (std::is_same_v<T, w::ctx_GDXTextBox>) {
                    // BoundControl has already made the entry a plain text one without a unit, so
                    // these rows override it after the call, not before.
                    if (r.flags & (kLength | kTemperature)) {
                        c->setEntryType(w::ctx_GDXTextBox::Numeric);
                        c->setUnitType(r.flags & kTemperature ? kUnitTemperature : kUnitLength);
                        c->setUnitEnable(true);
                        c->setWidthDifference(kNumberWidthDifference);
                    } else if (r.flags & kOwnUnit) {
                        // The unit type is left at kUnitNone from BoundControl, so the entry takes
                        // part in neither the length nor the temperature category.
                        c->setEntryType(w::ctx_GDXTextBox::Numeric);
                        c->setUnitEnable(true);
                        c->setWidthDifference(kNumberWidthDifference);
                    }
                }
                if (r.flags & kEntryList) binding::Set(c, "MsgInvalidValue", "Invalid Entry");
            }
            // An explicit hide survives the showing of the parent, so the control stays out of
            // sight until some method shows it by name.
            if (r.flags & kHidden) c->hide();
            // From here on the form's methods can use the member; before its row is built the
            // pointer must not be touched.
            form.*member = c;
            return c;
        },
        r.into);
}

// Makes a group box under the given name. The key goes into Tag; nullptr, as for the outer frame,
// leaves the box without one.
QGroupBox* Frame(QWidget* parent, const char* name, const char* key) {
    auto* f = new QGroupBox(parent);
    f->setObjectName(name);
    if (key) binding::Set(f, "Tag", key);
    return f;
}

}  // namespace

// Builds from the outside in: fm_DevProp is the parent of what follows, so it comes first. The
// picture and the advanced frame share the right side with equal stretch, and cmd_Advanced_Click
// shows one of them at a time.
void Frm_DeviceProperties::BuildControls() {
    fm_DevProp = Frame(this, "fm_DevProp", nullptr);
    cmd_Advanced = gfo_Button(fm_DevProp, "cmd_Advanced", "APPID_CMDADVANCED");
    pic_devframe = new QLabel(fm_DevProp);
    pic_devframe->setObjectName("pic_devframe");
    auto* frame = new QHBoxLayout(fm_DevProp);
    frame->addLayout(BuildIdentityColumn());
    auto* right = new QVBoxLayout;
    right->addWidget(cmd_Advanced, 0, Qt::AlignRight);
    right->addWidget(pic_devframe, 1);
    right->addWidget(BuildAdvancedFrame(), 1);
    frame->addLayout(right, 1);
    // Possible only now, because BuildIdentityColumn creates this entry.
    binding::Set(ctx_txtFFDDVersion, "MsgDefault", kFFTip);
    binding::Set(ctx_txtFFDDVersion, "MaxLength", 5);
    // Last, since the form's own layout made there takes in fm_DevProp.
    BuildButtons();
}

// Stacks the identity rows, the options box and, below a stretch, the status labels and pictures.
// The order of the tables is the order on screen.
QLayout* Frm_DeviceProperties::BuildIdentityColumn() {
    auto* left = new QVBoxLayout;
    for (const SheetRow& r : kIdentityRows) {
        QWidget* c = BuildRow(*this, fm_DevProp, r);
        if (!qobject_cast<QLineEdit*>(c)) {
            left->addWidget(c);
            continue;
        }
        // A plain box leaves the room at its right that a bound one keeps for its state
        // picture: the column's boxes end at one edge.
        auto* row = new QHBoxLayout;
        // No spacing, so that the gap at the right is exactly the spacer added below.
        row->setSpacing(0);
        row->addWidget(c);
        // The room is given in twips and the layout counts in pixels, hence the conversion.
        row->addSpacing(w::Px(kTextWidthDifference));
        left->addLayout(row);
    }
    // The option names alone read as captions without values: a heading says what they are,
    // and they stand in a list's face, as the configuration lists beside them.
    lbl_Options = new QLabel(fm_DevProp);
    lbl_Options->setObjectName("lbl_Options");
    binding::Set(lbl_Options, "Tag", "APPID_FRMDEVICEPROP_OPTIONS");
    // Stays hidden unless s_ShowFamily finds at least one option to list.
    lbl_Options->hide();
    left->addWidget(lbl_Options);
    fm_Options = new QFrame(fm_DevProp);
    fm_Options->setObjectName("fm_Options");
    fm_Options->setFrameShape(QFrame::StyledPanel);
    fm_Options->setFrameShadow(QFrame::Sunken);
    fm_Options->setBackgroundRole(QPalette::Base);
    fm_Options->setAutoFillBackground(true);
    fm_Options->hide();
    auto* options = new QVBoxLayout(fm_Options);
    options->setContentsMargins(4, 2, 4, 2);
    options->setSpacing(0);
    Options.clear();
    // Four labels are enough: s_ShowFamily collects the diagnostics suite, one of QT and SFF,
    // vapor compensation and high level supervision at most. A fifth option needs a fifth label
    // here, as surplus keys are dropped there.
    for (int i = 0; i < 4; ++i) {
        auto* o = new QLabel(fm_Options);
        o->setObjectName("Options");
        // The labels share one object name and are told apart by this index.
        binding::Set(o, "Index", i);
        o->hide();
        Options.push_back(o);
        options->addWidget(o);
    }
    left->addWidget(fm_Options);
    // Takes up the spare height, which keeps the status part at the bottom of the column.
    left->addStretch(1);
    auto* pictures = new QHBoxLayout;
    for (const SheetRow& r : kStatusRows) {
        QWidget* c = BuildRow(*this, fm_DevProp, r);
        // The plain labels of the status table go below each other in the column; the three
        // pictures are gathered in one line under them.
        if (qobject_cast<QLabel*>(c))
            left->addWidget(c);
        else
            pictures->addWidget(c);
    }
    pictures->addStretch(1);
    left->addLayout(pictures);
    // A heading over the one row below it, which names itself ("Device status").
    lbl_Device->hide();
    return left;
}

// Places the advanced rows in two grids by the cells of their table. The unit codes are built in a
// loop, as they differ only by a number.
QGroupBox* Frm_DeviceProperties::BuildAdvancedFrame() {
    fm_Advanced = Frame(fm_DevProp, "fm_Advanced", "APPID_FRMCOMMON_CMDADVNCD");
    fm_Software = Frame(fm_Advanced, "fm_Software", "APPID_COMMON_SW");
    fm_UnitCode = Frame(fm_Advanced, "fm_UnitCode", "APPID_COMMON_UNITCODE");
    auto* adv = new QGridLayout(fm_Advanced);
    auto* sw = new QGridLayout(fm_Software);
    for (const SheetRow& r : kAdvancedRows) {
        // Parent and grid are chosen by the same test, so a Software row is both a child of
        // fm_Software and in its grid.
        QWidget* c = BuildRow(*this, r.in == In::Software ? fm_Software : fm_Advanced, r);
        // A row of -1 means no cell. That holds for the two bound configuration lists, which stay
        // hidden and serve s_PopulateConfigList as the source of texts.
        if (r.row >= 0) (r.in == In::Software ? sw : adv)->addWidget(c, r.row, r.column, 1, r.span);
    }
    // The two frames take a whole line each, in rows 4 and 5 that the table leaves free; a new
    // table row must avoid these.
    adv->addWidget(fm_Software, 4, 0, 1, 2);
    adv->addWidget(fm_UnitCode, 5, 0, 1, 2);
    // The four unit codes, two a line, each label beside its entry.
    auto* unitGrid = new QGridLayout(fm_UnitCode);
    for (int i = 0; i < 4; ++i) {
        const std::string tag = "DevInfo-UnitCode" + std::to_string(i);
        const std::string n = std::to_string(i + 1);
        auto* l = BoundControl<w::ctx_GDXLabel>(fm_UnitCode, ("ctx_lblUnitCode" + n).c_str(),
                                                tag.c_str(), "YSL,BSK", "1A3,1A3");
        auto* t = BoundControl<w::ctx_GDXTextBox>(fm_UnitCode, ("ctx_txtUnitCode" + n).c_str(),
                                                  tag.c_str(), "YSL,BSK,VRN", "1A3,1A3,");
        binding::Set(t, "EntryType", w::ctx_GDXTextBox::Text);
        // Appended in register order: s_ShowFamily and s_StartReading index these vectors from 0
        // to 3. They are not cleared first, so this method is to run once per form.
        ctx_lblUnitCode.push_back(l);
        ctx_txtUnitCode.push_back(t);
        unitGrid->addWidget(l, i / 2, (i % 2) * 2);
        unitGrid->addWidget(t, i / 2, (i % 2) * 2 + 1);
    }
    return fm_Advanced;
}

// Creates the bottom buttons and the form's top layout, the one s_FitRows asks for its minimum
// size, and connects the clicks.
void Frm_DeviceProperties::BuildButtons() {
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

    // Closing deletes the form from the event loop, after the click has been handled; the
    // destructor then runs s_Unload.
    connect(cmd_Close, &QPushButton::clicked, this, &QObject::deleteLater);
    connect(cmd_Help, &QPushButton::clicked, this,
            [] { gs_GetHelp(std::string("ScreenID_") + kName); });
    // The form is the context object of these connections, so the lambdas that hold this are
    // dropped with it.
    connect(cmd_Advanced, &QPushButton::clicked, this, [this] { cmd_Advanced_Click(); });
    connect(cmd_SaveAs, &QPushButton::clicked, this, [this] { cmd_SaveAs_Click(); });
}

// Loads in a fixed order: device, events, family, controls, identity, the two multi-register tags,
// reading, view. Later steps use what earlier ones set, above all m_family and the tags. An
// exception skips the remaining steps and is reported.
void Frm_DeviceProperties::Form_Load() {
    // Override cursors stack, so this one needs its restore at the end; the catch between them
    // makes sure a failed load reaches it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Turns true when the sheet is filled and its view restored. A failure after that point
    // concerns the protocol text or the tips, and the tips are then still set in the catch.
    bool hartStep = false;
    try {
        cls_User& user = o_User();
        m_device = user.fo_GetDeviceFromList(user.ActiveDevice());
        if (!m_device) throw GdxError(91, "Object variable or With block variable not set");
        cls_VIDevice& dev = *m_device;
        // Connected before the reading starts, so that no callback of the new group is missed.
        // Until then m_group.Created is false and the callback ignores what comes in.
        s_FollowDevice(dev);
        if (auto& s = Ctx().o_AppSettings) s->FormCount(std::int16_t(s->FormCount() + 1));
        // Kept in lower case, because the family tests in this class compare with lower-case names
        // such as "klt".
        m_family = gfc_Lower(dev.DeviceType());
        const char* antennaTag = s_ShowFamily(dev);
        // Follows s_ShowFamily, so that the controls are loaded with the tags swapped for this
        // family and not with those of the tables.
        binding::gs_LoadSmartControls(this);
        // Named by its device, as the other device windows are.
        setWindowTitle(Q(gfc_GetFormCaption("APPID_COMMON_DEVICEPROPERTIES")));
        s_ShowIdentity(dev);
        // Both tags must be ready before s_StartReading, which copies them into m_multiTags.
        s_PrepareAntennaTag(dev, antennaTag);
        s_PrepareStillPipeTag(dev);
        s_StartReading(dev);
        // Comes after the family's hiding and showing, since it ends by fitting the window to the
        // rows that are visible.
        s_RestoreView();
        hartStep = true;
        // Needs the protocol text from s_ShowIdentity, which it extends with the revision when the
        // device is connected.
        if (m_device->DeviceState()) s_SetProtocolText(m_device->HartRevision(), false);
        s_SetToolTips();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "Form_Load", true);
        if (hartStep) s_SetToolTips();
    }
    QApplication::restoreOverrideCursor();
}

// Subscribes to the device and keeps the connections in m_events, so that s_Unload can cut them
// before it takes the group down.
void Frm_DeviceProperties::s_FollowDevice(cls_VIDevice& dev) {
    cls_VIDevice* raw = &dev;
    m_events = gfv_FollowDevice(this, dev,
                                [this](const hv::Variant& v, std::int32_t group, std::int32_t count,
                                       const hv::Variant& items, const hv::Variant& q) {
                                    o_ActiveDevEvents_Callback(v, group, count, items, q);
                                });
    // A disconnected device loses its group at once; s_RemoveGroup can be called again at unload
    // without harm, as it checks Created.
    m_events.push_back(
        connect(raw, &cls_VIDevice::DeviceDisconnectedEvent, this, [this] { s_RemoveGroup(); }));
    m_events.push_back(connect(raw, &cls_VIDevice::HartRevChanged, this, [this](std::int32_t rev) {
        // Revisions other than 5 and 7 leave the text as it is, unlike s_SetProtocolText, which
        // falls back to "HART ".
        if (rev == 5 || rev == 7) txt_Protocol->setText("HART (rev " + QString::number(rev) + ")");
        cls_User& u = o_User();
        // The device is looked up again in the user's list and m_device follows it, so the address
        // shown and later calls use the entry that is active now.
        if (auto d = u.fo_GetDeviceFromList(u.ActiveDevice())) {
            m_device = d;
            txt_Address->setText(QString::number(d->DeviceAddress()));
        }
    }));
}

// Fits the sheet to the family and returns the tag of its antenna register, which
// s_PrepareAntennaTag needs. Runs before the controls are loaded.
const char* Frm_DeviceProperties::s_ShowFamily(cls_VIDevice& dev) {
    // KLT and VRN keep the type under another tag than the rest; for VRN it is a probe type. An
    // unknown family also gets "Sip-AntennaType" here, but s_PrepareAntennaTag then clears the
    // entry's tag.
    const char* antennaTag = m_family == "klt"   ? "DefaultProtected-AntennaType"
                             : m_family == "vrn" ? "DefaultProtected-ProbeType"
                                                 : "Sip-AntennaType";
    // The three go together: the label names the register, the entry shows it, and the hidden
    // combo box supplies the entry texts when s_ManageAntennaAndPipeDiameter works from stored
    // data.
    for (QObject* c :
         std::initializer_list<QObject*>{ctx_cboAntennaType, ctx_txtAntenna, ctx_lblAntennaType})
        binding::Set(c, "DeviceTag", antennaTag);
    for (int i = 0; i < 4; ++i)
        binding::Set(ctx_lblUnitCode[size_t(i)], "DeviceValue", QString::number(i + 1));
    // An unknown family gets an empty picture key.
    AttributesOf(pic_devframe).picture = m_family == "bsk"   ? "1"
                                         : m_family == "ysl" ? "2"
                                         : m_family == "klt" ? "3"
                                         : m_family == "vrn" ? "4"
                                                             : "";
    // YSL, BSK and unknown families are done here; the hiding and the options below concern VRN
    // and KLT.
    if (m_family != "vrn" && m_family != "klt") return antennaTag;
    fm_UnitCode->hide();
    // A negative result means a version below 1D0, the least one the table gives KLT for this
    // list. The plain list has no version check of its own, so it is hidden by hand.
    if (m_family == "klt" && gfl_VersionComp(dev.DeviceVersion(), "1D0") < 0) {
        lst_DeviceSwConfig2->hide();
    } else if (m_family == "klt") {
        // From 1D0 on KLT shows another register in the same list and label. VRN keeps the tag of
        // the table.
        binding::Set(ctx_lstDeviceSwConfig2, "DeviceTag", "DevInfo-DeviceSWSupport");
        binding::Set(ctx_lblDeviceSwConfig2, "DeviceTag", "DevInfo-DeviceSWSupport");
    }
    // These two families have the rows for model and serial number in place of type and unit
    // number.
    for (QWidget* c :
         std::initializer_list<QWidget*>{txt_DeviceType, lbl_DeviceType, txt_UnitID, lbl_UnitID})
        c->hide();
    std::vector<const char*> keys;
    if (dev.DiagnosticsSuiteAvailable()) keys.push_back("APPID_FRMDEVICEPROP_DIAGSUITE");
    if (m_family == "vrn") {
        // One of the two at most, and QT is asked first: a device that reports both is listed as
        // QT.
        if (dev.QTCompliant())
            keys.push_back("APPID_FRMDEVICEPROP_QT");
        else if (dev.SFFCompliant())
            keys.push_back("APPID_FRMDEVICEPROP_SFF");
        if (dev.VaporCompensationAvailable()) keys.push_back("APPID_FRMDEVICEPROP_VC");
        if (dev.HighLevelSupervisionAvailable()) keys.push_back("APPID_FRMDEVICEPROP_HLS");
    }
    // Bounded by both sizes; labels beyond the last key stay hidden from their construction.
    for (size_t i = 0; i < keys.size() && i < Options.size(); ++i) {
        Options[i]->setText(AppQ(keys[i]));
        Options[i]->show();
    }
    lbl_Options->setVisible(!keys.empty());
    fm_Options->setVisible(!keys.empty());
    return antennaTag;
}

// Fills in what the device object knows itself, without reading a register through the group.
void Frm_DeviceProperties::s_ShowIdentity(cls_VIDevice& dev) {
    txt_DeviceType->setText(Q(dev.DeviceTypeName()));
    binding::Set(ctx_txtDeviceModel, "DeviceType", Q(dev.DeviceType()));
    binding::Set(ctx_txtDeviceModel, "DeviceVersion", Q(dev.DeviceVersion()));
    // The model and the FF/DD version are not in m_controls, so no later read supplies them and
    // they must be set here. Type and version go in before the value.
    binding::Set(ctx_txtDeviceModel, "DeviceValue", Q(dev.DeviceModelName()));
    txt_Protocol->setText(Q(dev.Protocol()));
    txt_UnitID->setText(QString::number(dev.DeviceUnitID()));
    txt_Address->setText(QString::number(dev.DeviceAddress()));
    // Without a connection the two configuration lists are marked as having no data; with one the
    // mark is cleared and the callback fills them.
    for (auto* l : {ctx_lstDeviceHwConfig, ctx_lstDeviceSwConfig2})
        binding::Reg(l).SetDataNotAvailable(!dev.DeviceState());
    const bool ff = gfc_Lower(dev.Protocol()) == "ff";
    lbl_FFDDVersion->setVisible(ff);
    ctx_txtFFDDVersion->setVisible(ff);
    if (ff) {
        binding::Set(ctx_txtFFDDVersion, "MessageHeader", lbl_FFDDVersion->text());
        // This entry has no register tag, so the flag is cleared by hand before the revision is
        // read straight from the device.
        binding::Set(ctx_txtFFDDVersion, "DeviceTagNotFound", false);
        gs_ReadFFDDVersion(binding::Reg(ctx_txtFFDDVersion), dev);
    }
}

// The antenna or probe type shows as the text of its enumeration entry.
void Frm_DeviceProperties::s_PrepareAntennaTag(cls_VIDevice& dev, const char* antennaTag) {
    binding::Set(ctx_txtAntenna, "DeviceType", Q(dev.DeviceType()));
    binding::Set(ctx_txtAntenna, "DeviceVersion", Q(dev.DeviceVersion()));
    // The same four families that s_ShowFamily has a picture for. For others the table of entries
    // is empty and the tag is blank.
    const bool knownFamily =
        m_family == "ysl" || m_family == "bsk" || m_family == "klt" || m_family == "vrn";
    // The second argument equals what RegisterTypeOf gives for the tag: 0 here, 1 for the
    // "MeasInfo-" tag of the difficulty degree. The tables are kept because the callback looks its
    // texts up in them.
    m_antennaEntries = knownFamily ? dev.ft_GetEnumEntries(antennaTag, 0) : EntryTable{};
    m_difficultyEntries = m_family == "klt"
                              ? dev.ft_GetEnumEntries(binding::Reg(ctx_txtApplicationDiff).Tag(), 1)
                              : EntryTable{};
    // Reset first, so that flags not set below are back at their defaults.
    m_antennaTag = {};
    m_antennaTag.DeviceTag = knownFamily ? antennaTag : "";
    m_antennaTag.StateControls = {ctx_txtAntenna};
    binding::Set(ctx_txtAntenna, "DeviceTag", Q(m_antennaTag.DeviceTag));
    binding::Set(ctx_txtAntenna, "MessageHeader",
                 Q(gfc_DeviceText(dev, m_antennaTag.DeviceTag, kCsrRegister)));
    // Without entries no code could be turned into text, so the tag counts as not found, both on
    // the entry and in the tag.
    const bool noEntries = m_antennaEntries.count < 1;
    binding::Set(ctx_txtAntenna, "DeviceTagNotFound", noEntries);
    m_antennaTag.DeviceTagNotFound = noEntries;
    // The support flags are taken from the entry, which has its type and version from the top of
    // this method.
    if (!noEntries) {
        m_antennaTag.DeviceTypeNotSupported =
            binding::Get(ctx_txtAntenna, "DeviceTypeNotSupported").toBool();
        m_antennaTag.DeviceVerNotSupported =
            binding::Get(ctx_txtAntenna, "DeviceVerNotSupported").toBool();
    }
    m_antennaTag.RegisterType = 0;
}

// Describes the register behind the still pipe check box. Its result also decides whether the pipe
// diameter is shown for KLT.
void Frm_DeviceProperties::s_PrepareStillPipeTag(cls_VIDevice& dev) {
    m_stillPipeTag = {};
    if (m_family != "klt") {
        // Other families keep the tag, marked as not found, so that it still holds its place in
        // m_multiTags.
        m_stillPipeTag.DeviceTagNotFound = true;
        return;
    }
    m_stillPipeTag.Controls = {ctx_chkEnableStillPipeDia};
    // The whole register is read here, while the check box's own tag names the Pipe_Measurement
    // part of it.
    m_stillPipeTag.DeviceTag = "Sip-Config";
    m_stillPipeTag.DeviceTagNotFound = dev.fb_GetDeviceTagStatus("Sip-Config", 0);
    m_stillPipeTag.DeviceTypeNotSupported =
        binding::Get(ctx_chkEnableStillPipeDia, "DeviceTypeNotSupported").toBool();
    m_stillPipeTag.DeviceVerNotSupported =
        binding::Get(ctx_chkEnableStillPipeDia, "DeviceVerNotSupported").toBool();
}

// On line the group "DEVPROP" reads the sheet; off line the stored configuration does.
void Frm_DeviceProperties::s_StartReading(cls_VIDevice& dev) {
    m_group = {};
    m_group.GroupName = "DEVPROP";
    // One constant serves as all three ids: the callback is recognised by GroupID and the group is
    // destroyed with CancelID.
    m_group.TransID = m_group.CancelID = m_group.GroupID = kDevPropGroupId;
    // The controls the group or the stored configuration is to fill. A bound entry missing here
    // keeps what it was given during the load.
    m_controls = {ctx_txtUnitCode[0],     ctx_txtUnitCode[1],     ctx_txtUnitCode[2],
                  ctx_txtUnitCode[3],     ctx_txtOperationTime,   ctx_txtBoot,
                  ctx_txtApplication,     ctx_txtPipeDiameter,    ctx_txtSerialNumber,
                  ctx_imgDeviceStatus,    ctx_imgDeviceError,     ctx_imgDeviceWarning,
                  ctx_txtAntenna,         ctx_lstDeviceHwConfig,  ctx_lstDeviceSwConfig2,
                  ctx_txtMaxInternalTemp, ctx_txtMinInternalTemp, ctx_txtApplicationDiff,
                  ctx_txtProbeLength};
    // The two controls behind the multi-register tags; the stored read is given them beside the
    // plain ones.
    m_linkedControls = {ctx_txtAntenna, ctx_chkEnableStillPipeDia};
    // The order is a rule: 0 is the still pipe tag and 1 the antenna tag, and other methods index
    // them so. The vector holds copies, so values read into it must be copied back to
    // m_stillPipeTag and m_antennaTag.
    m_multiTags = {m_stillPipeTag, m_antennaTag};
    if (dev.DeviceState()) {
        // Nothing has been read yet; the first callback of this group enables the button. From
        // stored data it is left enabled.
        cmd_SaveAs->setEnabled(false);
        m_group = binding::gft_CreateSmartControlGroup(m_controls, m_multiTags, m_group);
        // Callbacks are switched on when the creation has succeeded; if not, the controls keep the
        // values of the load.
        if (m_group.Created) dev.s_EnableCallBack(m_group.GroupName, true);
    } else {
        s_ReadOffline();
    }
}

// Read only throughout, the buttons alone in the tab order, the view and the place as left.
void Frm_DeviceProperties::s_RestoreView() {
    for (QObject* c : std::initializer_list<QObject*>{
             ctx_txtAntenna, ctx_txtApplication, ctx_txtBoot, ctx_txtOperationTime,
             ctx_txtPipeDiameter, ctx_txtProbeLength, ctx_txtSerialNumber, ctx_txtUnitCode[0],
             ctx_txtUnitCode[1], ctx_txtUnitCode[2], ctx_txtUnitCode[3], ctx_lstDeviceHwConfig,
             ctx_lstDeviceSwConfig2, ctx_txtMinInternalTemp, ctx_txtMaxInternalTemp,
             ctx_txtApplicationDiff})
        binding::Set(c, "ReadOnly", true);
    const RegValue adv = s_LoadExtraWindowSetting(kName, "AdvState", std::int32_t(1));
    // Set to the opposite of the view wanted, because the click handler called next toggles it. A
    // stored "0" gives true and then the basic view; "1", also the default, gives false and then
    // the advanced one.
    m_advancedView = TextOf(adv) == "0";
    cmd_Advanced_Click();
    // The name's first four characters decide, without regard to case, so a control added later
    // gets its focus rule from its prefix.
    for (QWidget* c : findChildren<QWidget*>()) {
        const QString n = c->objectName().left(4).toLower();
        if (n == "cmd_") c->setFocusPolicy(Qt::StrongFocus);
        if (n == "opt_" || n == "txt_" || n == "ctx_" || n == "lst_" || n == "pic_")
            c->setFocusPolicy(Qt::NoFocus);
    }
    setTabOrder(cmd_SaveAs, cmd_Close);
    setTabOrder(cmd_Close, cmd_Help);
    setTabOrder(cmd_Help, cmd_Advanced);
    // The stored place is applied after the view is chosen; s_FitRows then widens it if the rows
    // need more room than was stored.
    fl_LoadWindowState(this);
    s_FitRows();
}

void Frm_DeviceProperties::s_SetToolTips() {
    ctx_txtFFDDVersion->setToolTip(kFFTip);
    txt_Address->setToolTip("Address");
    txt_Protocol->setToolTip("Protocol");
}

// Polished for the screen, the rows may ask for more room than they did while they were built.
void Frm_DeviceProperties::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    s_FitRows();
}

// Makes the minimum size follow the rows now visible. It falls again when the basic view returns,
// but the window itself is only enlarged: at 600 by 400 with a need of 500 by 450 it becomes 600
// by 450.
void Frm_DeviceProperties::s_FitRows() {
    QLayout* l = layout();
    // Recomputes the layout first, as a row just shown or hidden would otherwise not be in the
    // minimum size yet.
    l->activate();
    QSize need = l->minimumSize();
    setMinimumSize(need);
    if (width() < need.width() || height() < need.height()) resize(size().expandedTo(need));
}

void Frm_DeviceProperties::s_SetProtocolText(std::int32_t hartRevision, bool) {
    // Acts on the bare word alone, in any case. Other protocols are left as they are, and so is a
    // text that already names its revision.
    if (QString(txt_Protocol->text()).toUpper() != "HART") return;
    txt_Protocol->setText(hartRevision == 5   ? "HART (rev 5)"
                          : hartRevision == 7 ? "HART (rev 7)"
                                              : "HART ");
}

// The values have to be in the controls before the second call, which turns the antenna code into
// text and decides on the pipe diameter.
void Frm_DeviceProperties::s_ReadOffline() {
    binding::gs_ReadSmartControls(m_controls, m_linkedControls, m_multiTags);
    s_ManageAntennaAndPipeDiameter();
}

// Applies the raw values to the controls first and then replaces those that need another form:
// entry texts, hex codes, version texts and lists of set bits. Steps that format a control skip it
// while Flagged holds.
void Frm_DeviceProperties::o_ActiveDevEvents_Callback(const hv::Variant& va_Values,
                                                      std::int32_t l_GroupID, std::int32_t l_Count,
                                                      const hv::Variant& l_ItemIndex,
                                                      const hv::Variant& l_Quality) {
    // Teardown sets this first, so a late callback does not touch a form that is going away.
    if (m_unloaded) return;
    try {
        // Events of other groups on the same device come here too, and so may one of this group
        // after s_RemoveGroup; both are ignored.
        if (l_GroupID == m_group.GroupID && m_group.Created) {
            cmd_SaveAs->setEnabled(true);
            binding::gs_ApplyCallback(m_group, va_Values, l_GroupID, l_Count, l_ItemIndex,
                                      l_Quality);
            // Run before the antenna code is replaced by its text below. With a connected device
            // it deals with read-only state and visibility alone.
            s_ManageAntennaAndPipeDiameter();
            if (!m_antennaTag.CFail && m_antennaTag.Supported() && m_group.MultiTags.size() > 1) {
                // Copies the tag back from the group, where the value was stored; index 1 is the
                // antenna by the order set in s_StartReading. A code without an entry stays on
                // view as a number.
                m_antennaTag = m_group.MultiTags[1];
                if (const std::string* entry =
                        EntryName(m_antennaEntries, QVariant(double(m_antennaTag.DeviceValue))))
                    binding::Set(ctx_txtAntenna, "DeviceValue",
                                 Q(gfc_DeviceText(*m_device, *entry, kCsrEntries)));
            }
            // The difficulty degree is an enumeration too: its entry's text, not its code.
            if (!Flagged(ctx_txtApplicationDiff))
                if (const std::string* entry = EntryName(
                        m_difficultyEntries, binding::Reg(ctx_txtApplicationDiff).DeviceValue()))
                    binding::Set(ctx_txtApplicationDiff, "DeviceValue",
                                 Q(gfc_DeviceText(*m_device, *entry, kCsrEntries)));
            m_antennaTag.OutputValue = m_antennaTag.DeviceValue;
            for (auto* t : ctx_txtUnitCode)
                if (!Flagged(t))
                    binding::Set(t, "DeviceValue",
                                 Q(gfv_MakeHex(S(binding::Reg(t).DeviceValue().toString()))));
            for (auto* t : {ctx_txtBoot, ctx_txtApplication}) {
                const QVariant v = binding::Reg(t).DeviceValue();
                // The number test comes first because text that does not convert would be replaced
                // by the error text of fv_FormatVersionNumber.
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
            // The values read may be wider than the rows were.
            s_FitRows();
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "o_ActiveDevEvents_Callback", true);
    }
    ctx_txtFFDDVersion->setToolTip(kFFTip);
}

// Lists the names of the bits set in a register. The hidden bound list knows value and names, the
// plain list shows them. It catches its own exceptions, so trouble with one list does not stop the
// caller, and the procedure name tells the two apart in the report.
void Frm_DeviceProperties::s_PopulateConfigList(w::ctx_GDXListBox* source, QListWidget* target,
                                                const char* procedure) {
    try {
        // Converted before the list is cleared: a value that cannot be used leaves the former
        // items standing.
        double value = ToLong(binding::Reg(source).DeviceValue());
        target->clear();
        const int n = source->GetBitFieldEntryCount().toInt();
        const QVariantList bits = source->GetBitFieldEntryValueArray();
        bool ok = false;
        // The last entry is taken as the highest bit, which needs the entries in rising order.
        // With no entries, or a count beyond the array, ok stays false and the error below is
        // raised.
        const int highest = n >= 1 && n <= bits.size() ? bits[n - 1].toInt(&ok) : 0;
        if (!ok) throw GdxError(9, "Subscript out of range");
        std::vector<int> set;
        // Tests the lowest bit and halves the value; j is the bit number plus one. For value 5 and
        // highest bit 2, 5 is odd, 2.5 is cut to 2 and is even, 1.25 is cut to 1 and is odd, so 1
        // and 3 are kept, which are bits 0 and 2.
        for (int j = 1; j <= highest + 1; ++j) {
            if (std::fmod(std::trunc(value), 2.0) != 0) set.push_back(j);
            value /= 2;
        }
        for (int j : set) {
            const QString text = source->GetBitFieldEntryText(short(j - 1));
            // A bit for which the description gives "ERROR" as its text is left out instead of
            // being listed.
            if (text.toUpper() != "ERROR") target->addItem(text);
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, procedure, false);
    }
}

// Called after both kinds of reading. For stored data it also does what the callback does
// otherwise: it puts the antenna's text in and takes over the tag values.
void Frm_DeviceProperties::s_ManageAntennaAndPipeDiameter() {
    try {
        if (!m_device->DeviceState()) {
            // Replaces the numeric code by its text in the same property, so the code must still
            // be there: toInt on text that is not a number gives 0.
            binding::Set(ctx_txtAntenna, "DeviceValue",
                         ctx_cboAntennaType->GetEnumEntryText(
                             binding::Reg(ctx_txtAntenna).DeviceValue().toInt()));
            binding::Set(ctx_txtAntenna, "ReadOnly", true);
            if (m_multiTags.size() > 1) {
                // Taken from the copy in m_multiTags, index 1, since the stored read was given
                // that vector and not the member.
                m_antennaTag.DeviceValue = m_multiTags[1].DeviceValue;
                m_antennaTag.OutputValue = m_antennaTag.DeviceValue;
            }
            if (m_stillPipeTag.Supported() && !m_multiTags.empty()) {
                // Without data the check box is marked so, which makes Unsupported true below and
                // keeps the pipe diameter hidden.
                if (m_multiTags[0].DataNotAvailable) {
                    binding::Reg(ctx_chkEnableStillPipeDia).SetDataNotAvailable(true);
                } else {
                    // The mark is cleared before the value goes in, so that an earlier reading
                    // without data has no effect on this one.
                    binding::Reg(ctx_chkEnableStillPipeDia).SetDataNotAvailable(false);
                    m_stillPipeTag.DeviceValue = m_multiTags[0].DeviceValue;
                    ctx_chkEnableStillPipeDia->setProperty(
                        "DeviceValue", ToLong(QVariant(m_stillPipeTag.DeviceValue)));
                }
            }
        }
        // Where the check box applies, it rules: the diameter shows when the box is usable and
        // ticked.
        bool show = !Unsupported(ctx_chkEnableStillPipeDia) &&
                    binding::Get(ctx_chkEnableStillPipeDia, "CheckBoxValue").toBool();
        // BSK and YSL are not among the check box's families, so the diameter itself decides: 0
        // hides it, a value above 0 shows it. If the diameter is not usable, the result of the
        // check box test stands.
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

// Toggles between the picture and the advanced frame. s_RestoreView calls it too, having set the
// flag the other way round before.
void Frm_DeviceProperties::cmd_Advanced_Click() {
    m_advancedView = !m_advancedView;
    fm_Advanced->setVisible(m_advancedView);
    pic_devframe->setVisible(!m_advancedView);
    // The caption names the view the next click leads to, not the one on show.
    cmd_Advanced->setText(AppQ(m_advancedView ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    // The advanced rows need more room than the picture.
    if (!m_unloaded && layout()) s_FitRows();
}

// Runs on a disconnect and at unload, whichever comes first; Created makes the second call do
// nothing and also stops the callback from taking further values.
void Frm_DeviceProperties::s_RemoveGroup() {
    if (!m_group.Created) return;
    if (m_device) m_device->s_DestroyGroup(m_group.GroupName, m_group.CancelID);
    m_group.Created = false;
}

void Frm_DeviceProperties::s_Unload() {
    if (m_unloaded) return;
    // Set before anything is undone, so that events arriving during the steps below find the form
    // closed.
    m_unloaded = true;
    // The events are cut before the group is destroyed, so its removal cannot call back into this
    // form through them.
    for (const auto& c : m_events) QObject::disconnect(c);
    try {
        // Writes 1 for the advanced view and 0 for the basic one, as s_RestoreView reads it.
        s_SaveExtraWindowSetting(kName, "AdvState", std::int32_t(m_advancedView ? 1 : 0));
        s_RemoveGroup();
        m_controls.clear();
        m_linkedControls.clear();
        m_multiTags.clear();
        if (auto& s = Ctx().o_AppSettings) s->FormCount(std::int16_t(s->FormCount() - 1));
        fl_SaveWindowState(this);
    } catch (const std::exception& e) {
        // Caught here because the destructor is the caller, and an exception leaving a destructor
        // would end the program.
        gs_ReportException(e, kName, "Form_Unload", true);
    }
}

}  // namespace gdx
