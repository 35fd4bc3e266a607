// The wizard's controls: each frame a table of rows built onto it, and the few rows that hold
// several controls side by side laid out after their table.
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <deque>
#include <string>
#include <vector>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/ui/forms.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/wizard/wizard.h"

namespace gdx::pages {

namespace {

// The unit type and the unit code are separate numbers that a row gives together as .unitType and
// .unit. For lengths both are 0, so swapping them in a length row changes nothing that can be
// seen, while for velocity the pair is type 1 with unit 8 and a swap would name another unit.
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

// The order of the families matters, because a version list beside this one is read by position.
// "9A0,9A0,1C0," gives 9A0 to YSL, 9A0 to BSK, 1C0 to KLT and an empty entry to VRN. A new family
// needs its place in the version lists that go with kAll as well.
constexpr const char* kAll = "YSL,BSK,KLT,VRN";

// Short names for the row flags used throughout the tables. An unplaced row gets its widget but no
// place in the form, so the code after the table, or a later row naming it as its label, has to
// place it. The flags are bits and can be combined, as in kLater | kRowBeside.
constexpr unsigned kUnplaced = kRowUnplaced;
constexpr unsigned kLater = kRowShownLater;
constexpr unsigned kLocked = kRowReadOnly;

// The range registers of the Ysolde and Brask families by output source.
constexpr std::array<const char*, 13> kRangeStems{
    "Level", "Ullage", "LevelRate", "Amplitude", "Volume",  "Temp1",  "Temp2",
    "Temp3", "Temp4",  "Temp5",     "Temp6",     "UserDef", "AvgTemp"};

// Gives the unit type first and the unit second for a position in kRangeStems. Positions 0 and 1
// (Level, Ullage) are lengths, 2 to 4 have a unit each and 11 (UserDef) has none. The rest falls
// through to temperature: 5 to 10 and also 12, AvgTemp, which gives {2, 15}. A stem added or moved
// in the table above must be followed here, since nothing ties the two together but the position.
std::pair<int, int> RangeUnit(int source) {
    if (source <= 1) return {kUnitLength, kUnitMm};
    if (source == 2) return {kUnitVelocity, kUnitMs};
    if (source == 3) return {kUnitPotential, kUnitMv};
    if (source == 4) return {kUnitVolumeType, kUnitM3};
    if (source == 11) return {kUnitNone, kUnitNoneCode};
    return {kUnitTemperature, kUnitDegC};
}

// Names and registers made of a stem and a number, kept while their table is built.
class Texts {
public:
    // Stores the text and returns a pointer into the stored copy, so that a row can hold a name
    // put together at run time. The pointer is good for as long as this object lives; a row that
    // uses it must not outlast it.
    const char* operator()(std::string s) { return m_texts.emplace_back(std::move(s)).c_str(); }

private:
    // A deque leaves its elements where they are when one is added at the end. A vector would move
    // its strings when it grows, and the pointers already handed out, above all those into short
    // strings kept inside the string object, would dangle.
    std::deque<std::string> m_texts;
};

// The cast is not checked: the frame must already have a form layout, as the frames built from
// Ctl::Frame rows do. A frame without a layout gives a null pointer here, so the frame's own row
// has to be built before its contents.
QFormLayout* FormOf(QWidget* frame) {
    return static_cast<QFormLayout*>(frame->layout());
}

// The row has no parent when it is returned. The caller hands it at once to addRow or addLayout,
// which takes ownership of it; the widgets themselves remain owned by their parent widget, not by
// the layout.
QHBoxLayout* Beside(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets) row->addWidget(w);
    return row;
}

// Each control of a control array knows its position in it.
template <class T, std::size_t N>
void Number(const std::array<T*, N>& controls) {
    // Has to run after the table that fills the array, because the pointers are written through
    // the rows' .into and have no value before that. The position is stored as an int under the
    // property "Index".
    for (std::size_t i = 0; i < N; ++i) binding::Set(controls[i], "Index", int(i));
}

// A flat button that marks what is not available with a sign.
// A mark the user clicks for an explanation: the standard picture of its kind, not a lone
// letter.
void Marker(QPushButton* b, QStyle::StandardPixmap picture) {
    b->setText(QString());
    b->setIcon(b->style()->standardIcon(picture));
    // Flat takes the button's frame away, so that just the picture is seen, while it stays a push
    // button and still reports clicks.
    b->setFlat(true);
}

// Labels laid over a picture, named by the register whose description text they show.
struct Overlay {
    // A reference to the form's member, so the label made in BuildOverlays ends up in the form
    // even though the list's entries are const.
    QLabel*& into;
    // Copied when the list is written, unlike the reference above. The picture must therefore
    // exist by then, and each call to BuildOverlays stands after the BuildRows that creates its
    // pictures.
    QLabel* picture;
    const char* name;
    const char* pictureTag;
};

// Each label is a child of its picture, so its position counts from the picture's corner, it is
// hidden with the picture and it is deleted with it. No position is set here. With a null
// pictureTag the property is left unset, and the label's text has to come from elsewhere.
void BuildOverlays(std::initializer_list<Overlay> overlays) {
    for (const Overlay& o : overlays) {
        o.into = new QLabel(o.picture);
        o.into->setObjectName(o.name);
        if (o.pictureTag) binding::Set(o.into, "PictureTag", o.pictureTag);
    }
}

// A bound label of its own register and support lists, to go beside a later row.
PageRow LabelRow(const char* name, const char* tag, const char* types, const char* min,
                 wp::ctx_GDXLabel*& into) {
    // Used where the label needs a register or support lists of its own. The entry that follows
    // gives the same name as its .label and so gets this label beside it. Designated initialisers
    // must keep the order in which PageRow declares its members, so a field added here goes in its
    // declared place, not simply at the end.
    return PageRow{.name = name,
                   .kind = Ctl::Label,
                   .tag = tag,
                   .families = types,
                   .versions = min,
                   .flags = kUnplaced,
                   .into = into};
}

// A length in millimetres with ten digits.
PageRow LengthRow(const char* name, const char* tag, const char* types, const char* min,
                  const char* beside, unsigned flags, wp::ctx_GDXTextBox*& into) {
    // The parameter beside is the object name of the label, not its text. For the range ends and
    // the sensor limits it names a label that a LabelRow just before has made.
    return PageRow{.name = name,
                   .kind = Ctl::Number,
                   .tag = tag,
                   .families = types,
                   .versions = min,
                   .label = beside,
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .flags = flags,
                   .into = into};
}

}  // namespace

// Builds from the outside in: the help text, the fourteen empty frames, their contents, then the
// buttons. The frames must come first, because each of the Build functions called below takes its
// frame from fm_Frame and adds rows to that frame's layout. The tables here pass no layout, so
// their widgets are only created and are put into the column by hand.
void frm_Wizard::BuildControls() {
    auto* top = new QVBoxLayout(this);
    // The help text of the frame on show.
    BuildRows(this, nullptr, {{.name = "lbl_Help", .kind = Ctl::Picture, .into = lbl_Help}});
    lbl_Help->setWordWrap(true);
    // A short page's text stands at its top, not in the middle of the room the tallest page needs.
    lbl_Help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The vertical policy Maximum keeps the label from growing past its size hint, so that spare
    // height goes to the frame below it and not to the help text.
    lbl_Help->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    top->addWidget(lbl_Help);
    // The number in the name, the index in fm_Frame and the value in WizardFrameNo must agree for
    // each frame. The functions that fill the frames use the enum, while the rows here use plain
    // numbers, so a frame put in between would shift the ones after it without an error from the
    // compiler.
    BuildRows(this, nullptr,
              {
                  {.name = "fm_Frame_0",
                   .kind = Ctl::Frame,
                   .key = "APPID_COMMON_DEVICEPROPERTIES",
                   .into = fm_Frame[0]},
                  {.name = "fm_Frame_1",
                   .kind = Ctl::Frame,
                   .key = "APPID_COMMON_DEVICETAG",
                   .into = fm_Frame[1]},
                  {.name = "fm_Frame_2",
                   .kind = Ctl::Frame,
                   .key = "APPID_COMMON_ANTENNA",
                   .into = fm_Frame[2]},
                  {.name = "fm_Frame_3",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMTANKGUIDED_TAB_0",
                   .into = fm_Frame[3]},
                  {.name = "fm_Frame_4",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMWIZARD_FMTANKGEOMETRY",
                   .into = fm_Frame[4]},
                  {.name = "fm_Frame_5",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMTANKGUIDED_TAB_1",
                   .into = fm_Frame[5]},
                  {.name = "fm_Frame_6",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMTANK_TAB_2",
                   .into = fm_Frame[6]},
                  {.name = "fm_Frame_7",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMTANKGUIDED_TAB_2",
                   .into = fm_Frame[7]},
                  {.name = "fm_Frame_8",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMWIZARD_FMVOLUME",
                   .into = fm_Frame[8]},
                  {.name = "fm_Frame_9",
                   .kind = Ctl::Frame,
                   .key = "APPID_COMMON_ANALOGOUT1",
                   .into = fm_Frame[9]},
                  {.name = "fm_Frame_10",
                   .kind = Ctl::Frame,
                   .key = "APPID_COMMON_ANALOGOUT2",
                   .into = fm_Frame[10]},
                  {.name = "fm_Frame_11",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMWIZARD_UNITS",
                   .into = fm_Frame[11]},
                  {.name = "fm_Frame_12",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMWIZARD_FMFINISH",
                   .into = fm_Frame[12]},
                  {.name = "fm_Frame_13",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMWIZARD_OUTPUT",
                   .into = fm_Frame[13]},
              });
    Number(fm_Frame);
    // All frames share one column of the dialog. A hidden widget takes no room in a box layout, so
    // the frame that is shown later stands directly under the help text, whichever number it has.
    // Left visible, the fourteen would be stacked on top of one another.
    for (QGroupBox* f : fm_Frame) {
        f->hide();
        top->addWidget(f);
    }
    BuildFrame0();
    BuildFrame1();
    // Fills five frames at once, 2 to 6.
    BuildTankFrames();
    BuildMeasModeFrame();
    BuildVolumeFrame();
    // The argument is the output counted from 0, not the frame number: 0 fills frame 9 and names
    // its controls with "AO1", 1 fills frame 10 and names them with "AO2".
    BuildOutputFrame(0);
    BuildOutputFrame(1);
    BuildUnitAndFinishFrames();
    // The buttons are made after the contents of the frames. Qt's first focus order is the order
    // of creation, so the Tab key reaches the buttons after a page's entries unless another order
    // is set.
    BuildRows(
        this, nullptr,
        {
            {.name = "cmd_Prev", .kind = Ctl::Button, .key = "APPID_CMDPREV", .into = cmd_Prev},
            {.name = "cmd_Next", .kind = Ctl::Button, .key = "APPID_CMDNEXT", .into = cmd_Next},
            {.name = "cmd_Finish",
             .kind = Ctl::Button,
             .key = "APPID_CMDFINISH",
             .into = cmd_Finish},
            {.name = "cmd_Cancel",
             .kind = Ctl::Button,
             .key = "APPID_CMDCANCEL",
             .into = cmd_Cancel},
            {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = cmd_Help},
        });
    // The button keeps its place between Next and Cancel in the row below, but takes no room there
    // until it is shown.
    cmd_Finish->hide();
    top->addLayout(Beside({cmd_Prev, cmd_Next, cmd_Finish, cmd_Cancel, cmd_Help}));
}

// Works in two tables with the address line between them. Both tables append to the same form, so
// the order of the calls is the order on the page: device type, protocol, unit and address first,
// then model, serial number and status, and the option rows at the end.
void frm_Wizard::BuildFrame0() {
    QWidget* f = fm_Frame[kFrDeviceProperties];
    QFormLayout* l = FormOf(f);
    BuildRows(f, l,
              {
                  {.name = "pic_devframe", .kind = Ctl::Picture, .into = pic_devframe},
                  {.name = "txt_DeviceType",
                   .kind = Ctl::Entry,
                   .label = "lbl_DeviceType",
                   .caption = "APPID_COMMON_DEVICETYPE",
                   .flags = kLocked,
                   .into = txt_DeviceType,
                   .labelInto = lbl_DeviceType},
                  {.name = "txt_Protocol",
                   .kind = Ctl::Entry,
                   .label = "lbl_Protocol",
                   .caption = "APPID_COMMON_PROTOCOL",
                   .flags = kLocked,
                   .into = txt_Protocol},
                  {.name = "txt_UnitID",
                   .kind = Ctl::Entry,
                   .label = "lbl_UnitID",
                   .caption = "APPID_FRMWIZARD_UNITID",
                   .flags = kLocked,
                   .into = txt_UnitID,
                   .labelInto = lbl_UnitID},
                  {.name = "txt_Address",
                   .kind = Ctl::Entry,
                   .label = "lbl_Address",
                   .caption = "APPID_FRMWIZARD_DEVICEADDRESS",
                   .flags = kUnplaced,
                   .into = txt_Address,
                   .labelInto = lbl_Address},
              });
    // The first element spells out std::tuple and so fixes the type; the braces of the second are
    // converted to it. The address of the member is passed, not its value, because the button does
    // not exist yet and the new pointer has to be written into the member.
    for (auto [button, name, arrow] : {std::tuple{&UD_DevAddressUp, "UD_DevAddressUp", Qt::UpArrow},
                                       {&UD_DevAddressDown, "UD_DevAddressDown", Qt::DownArrow}}) {
        *button = new QToolButton(f);
        (*button)->setObjectName(name);
        (*button)->setArrowType(arrow);
    }
    // The address entry and its label were built unplaced for this line: the form would give the
    // entry the whole field, and the two arrows have to stand in the same field. The label comes
    // from the row's .labelInto.
    l->addRow(lbl_Address, Beside({txt_Address, UD_DevAddressUp, UD_DevAddressDown}));
    // A row with kRowBeside joins the line of the row before it. The status picture opens a line,
    // and the five rows after it continue it, each picture followed by its word: status, error,
    // warning. A row without the flag put in between would break that line in two, and the rest
    // would join the new row.
    BuildRows(f, l,
              {
                  {.name = "lbl_LockedHelp",
                   .kind = Ctl::Caption,
                   .key = "APPID_FRMWIZARD_LBLLOCKEDHELP",
                   .flags = kLater,
                   .into = lbl_LockedHelp},
                  {.name = "ctx_txtDeviceModel",
                   .kind = Ctl::Text,
                   .label = "lbl_DeviceModel",
                   .caption = "APPID_COMMON_MODEL",
                   .unit = kUnitNoneCode,
                   .into = ctx_txtDeviceModel},
                  {.name = "ctx_txtSerialNumber",
                   .kind = Ctl::Text,
                   .tag = "DevInfo-SerialNo",
                   .families = "KLT,VRN",
                   .label = "lbl_SerialNumber",
                   .caption = "APPID_COMMON_SERIALNUMBER",
                   .unit = kUnitNoneCode,
                   .flags = kRowInput,
                   .into = ctx_txtSerialNumber},
                  {.name = "ctx_imgDeviceStatus",
                   .kind = Ctl::Image,
                   .tag = "Status-DeviceStatus",
                   .families = kAll,
                   .label = "lbl_DeviceStatus",
                   .caption = "APPID_FRMWIZARD_STATUS",
                   .flags = kRowInput,
                   .into = ctx_imgDeviceStatus},
                  // Each picture says what it stands for.
                  {.name = "lbl_DeviceStatusWord",
                   .kind = Ctl::Caption,
                   .key = "APPID_FRMWIZARD_IMGDEVICESTATUS",
                   .flags = kRowBeside},
                  {.name = "ctx_imgDeviceError",
                   .kind = Ctl::Image,
                   .tag = "Status-DeviceError",
                   .families = kAll,
                   .flags = kRowBeside | kRowInput,
                   .into = ctx_imgDeviceError},
                  {.name = "lbl_DeviceErrorWord",
                   .kind = Ctl::Caption,
                   .key = "APPID_FRMWIZARD_IMGDEVICEERROR",
                   .flags = kRowBeside},
                  {.name = "ctx_imgDeviceWarn",
                   .kind = Ctl::Image,
                   .tag = "Status-DeviceWarning",
                   .families = kAll,
                   .flags = kRowBeside | kRowInput,
                   .into = ctx_imgDeviceWarn},
                  {.name = "lbl_DeviceWarnWord",
                   .kind = Ctl::Caption,
                   .key = "APPID_FRMWIZARD_IMGDEVICEWARN",
                   .flags = kRowBeside},
              });
    // Adds to the same form and therefore has to come last, or the options would stand above the
    // status.
    BuildDeviceOptionRows();
}

// Frame 0 below the status: the device's options, antenna and probe, and its protocol's rows.
void frm_Wizard::BuildDeviceOptionRows() {
    QWidget* f = fm_Frame[kFrDeviceProperties];
    QFormLayout* l = FormOf(f);
    // Two controls carry the antenna register: the label, placed beside the plain text entry, and
    // the hidden combo box, which the text is taken from. The pipe diameter is handled with a
    // bound label too. The pipe measurement tick box names a part of a register after the dot,
    // "Sip-Config.Pipe_Measurement". The four option lines and the Modbus button have no text in
    // their rows and are hidden until it is known that they are wanted.
    BuildRows(f, l,
              {
                  {.name = "lbl_DeviceOptions_0",
                   .kind = Ctl::Picture,
                   .flags = kLater,
                   .into = lbl_DeviceOptions[0]},
                  {.name = "lbl_DeviceOptions_1",
                   .kind = Ctl::Picture,
                   .flags = kLater,
                   .into = lbl_DeviceOptions[1]},
                  {.name = "lbl_DeviceOptions_2",
                   .kind = Ctl::Picture,
                   .flags = kLater,
                   .into = lbl_DeviceOptions[2]},
                  {.name = "lbl_DeviceOptions_3",
                   .kind = Ctl::Picture,
                   .flags = kLater,
                   .into = lbl_DeviceOptions[3]},
                  {.name = "ctx_lblDevPropAntennaType",
                   .kind = Ctl::Label,
                   .tag = "Sip-AntennaType",
                   .families = "YSL,BSK,KLT",
                   .flags = kUnplaced,
                   .into = ctx_lblDevPropAntennaType},
                  // The antenna type is shown as the text of its entry, the combo box never.
                  {.name = "ctx_cboDevPropAntennaType",
                   .kind = Ctl::Combo,
                   .tag = "Sip-AntennaType",
                   .families = "YSL,BSK,KLT",
                   .flags = kRowHidden,
                   .into = ctx_cboDevPropAntennaType},
                  {.name = "txt_DevPropAntennaType",
                   .kind = Ctl::Entry,
                   .label = "ctx_lblDevPropAntennaType",
                   .flags = kLocked,
                   .into = txt_DevPropAntennaType},
                  {.name = "ctx_cboDevPropProbeType",
                   .kind = Ctl::Combo,
                   .tag = "DefaultProtected-ProbeType",
                   .families = "VRN",
                   .label = "lbl_DevPropProbeType",
                   .caption = "APPID_COMMON_PROBETYPE",
                   .into = ctx_cboDevPropProbeType},
                  {.name = "ctx_chkDevPropEnablePipeMeas",
                   .kind = Ctl::Check,
                   .tag = "Sip-Config.Pipe_Measurement",
                   .families = "KLT",
                   .into = ctx_chkDevPropEnablePipeMeas},
                  {.name = "ctx_lblPipeDiameter",
                   .kind = Ctl::Label,
                   .tag = "Sip-PipeDiameter",
                   .families = "YSL,BSK,KLT",
                   .flags = kUnplaced,
                   .into = ctx_lblPipeDiameter},
                  {.name = "ctx_txtPipeDiameter",
                   .kind = Ctl::Number,
                   .tag = "Sip-PipeDiameter",
                   .families = "YSL,BSK,KLT",
                   .label = "ctx_lblPipeDiameter",
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .into = ctx_txtPipeDiameter},
                  {.name = "cmd_ModbusSetup",
                   .kind = Ctl::Button,
                   .flags = kLater,
                   .into = cmd_ModbusSetup},
                  {.name = "ctx_txtFFDDVersion",
                   .kind = Ctl::Text,
                   .label = "lbl_FFDDVersion",
                   .caption = "APPID_COMMON_FFDDVERSION",
                   .unit = kUnitNoneCode,
                   .into = ctx_txtFFDDVersion},
              });
    Number(lbl_DeviceOptions);
    // The row gave this label a name and a caption but no .labelInto, so it is found by its object
    // name. The name here must be spelled as in the row's .label.
    lbl_FFDDVersion = Child<QLabel>(f, "lbl_FFDDVersion");
    binding::Set(ctx_txtPipeDiameter, "UnitLabelCaption", "mm");
}

// Each of the five registers has an entry row and an example row. The examples are built unplaced
// and set under their entries once the table is finished, since they can be placed only when both
// widgets exist.
void frm_Wizard::BuildFrame1() {
    QWidget* f = fm_Frame[kFrDeviceTag];
    // Names 2B0 for YSL and BSK and leaves the entries of KLT and VRN empty. The two commas at the
    // end keep the number of entries equal to that of kAll.
    const char* kMin = "2B0,2B0,,";
    // Each register on a line: its label, the entry and an example of what it takes.
    const auto entry = [](const char* name, const char* label, const char* tag, const char* types,
                          const char* min, int length, wp::ctx_GDXTextBox*& into,
                          wp::ctx_GDXLabel*& labelInto) {
        // The label's name is given twice over: as .label, which makes the label, and through
        // .labelInto, which stores it in the form's member.
        return PageRow{.name = name,
                       .kind = Ctl::Text,
                       .tag = tag,
                       .families = types,
                       .versions = min,
                       .label = label,
                       .unit = kUnitNoneCode,
                       .length = length,
                       .into = into,
                       .labelInto = labelInto};
    };
    // (Each example goes under its entry below, as on the General page.)
    const auto example = [](const char* name, const char* key, QLabel*& into) {
        return PageRow{
            .name = name, .kind = Ctl::Caption, .key = key, .flags = kRowUnplaced, .into = into};
    };
    // The long tag lists its families in another order than the other rows: "VRN,KLT" with
    // "2E0,2A0" means 2E0 for VRN and 2A0 for KLT. Anyone who sorts the families must sort the
    // versions with them. The Today button carries kRowBeside and follows the warning mark
    // directly, which puts the two on one line; the mark itself starts hidden.
    BuildRows(f, FormOf(f),
              {
                  entry("ctx_txtDeviceTag", "ctx_lblDeviceTag", "HART-Tag", kAll, kMin, 8,
                        ctx_txtDeviceTag, ctx_lblDeviceTag),
                  example("lbl_DeviceTagEg", "APPID_FRMGENERAL_TABTAG_TAGEG", lbl_DeviceTagEg),
                  entry("ctx_txtLongTag", "ctx_lblLongTag", "HART-LongTag", "VRN,KLT", "2E0,2A0",
                        32, ctx_txtLongTag, ctx_lblLongTag),
                  example("lbl_LongTagEg", "APPID_FRMGENERAL_TABTAG_LONGTAGEG", lbl_LongTagEg),
                  entry("ctx_txtDeviceMessage", "ctx_lblDeviceMessage", "HART-Message", kAll, kMin,
                        100, ctx_txtDeviceMessage, ctx_lblDeviceMessage),
                  example("lbl_DeviceMsgEg", "APPID_FRMGENERAL_TABTAG_MSGEG", lbl_DeviceMsgEg),
                  entry("ctx_txtDeviceDescriptor", "ctx_lblDeviceDescriptor", "HART-Descriptor",
                        kAll, kMin, 100, ctx_txtDeviceDescriptor, ctx_lblDeviceDescriptor),
                  example("lbl_TagDescriptorEg", "APPID_FRMGENERAL_TABTAG_DESCRIPTOREG",
                          lbl_TagDescriptorEg),
                  entry("ctx_txtDeviceDate", "ctx_lblDeviceDate", "HART-Date", kAll, kMin, 25,
                        ctx_txtDeviceDate, ctx_lblDeviceDate),
                  example("lbl_DateEg", "APPID_FRMGENERAL_TABTAG_DATEEG", lbl_DateEg),
                  // Marks a date that is no date, beside the button that enters today's.
                  {.name = "pic_InvalidDateEntry",
                   .kind = Ctl::Button,
                   .flags = kLater,
                   .into = pic_InvalidDateEntry},
                  {.name = "cmd_Today",
                   .kind = Ctl::Button,
                   .key = "APPID_CMDTODAY",
                   .flags = kRowBeside,
                   .into = cmd_Today},
              });
    // Takes pairs of an entry and its note. It has to stand after BuildRows, because the pointers
    // in the list are read when the list is made.
    PlaceNotesBelow(FormOf(f), {{ctx_txtDeviceTag, lbl_DeviceTagEg},
                                {ctx_txtLongTag, lbl_LongTagEg},
                                {ctx_txtDeviceMessage, lbl_DeviceMsgEg},
                                {ctx_txtDeviceDescriptor, lbl_TagDescriptorEg},
                                {ctx_txtDeviceDate, lbl_DateEg}});
    for (auto* e : {ctx_txtDeviceTag, ctx_txtLongTag, ctx_txtDeviceMessage, ctx_txtDeviceDescriptor,
                    ctx_txtDeviceDate})
        binding::Set(e, "UnitEnable", false);
    // Each box as wide as the text it takes (a long message as its first 32 characters): the
    // user reads a tag whole instead of its last letters.
    for (const auto& [e, chars] :
         {std::pair{ctx_txtDeviceTag, 8}, std::pair{ctx_txtLongTag, 32},
          std::pair{ctx_txtDeviceMessage, 32}, std::pair{ctx_txtDeviceDescriptor, 16},
          std::pair{ctx_txtDeviceDate, 12}})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(chars, QChar('N'))) + 16);
    Marker(pic_InvalidDateEntry, QStyle::SP_MessageBoxWarning);
}

// Frames 2 and 3 are filled by the first call, 4 and 5 by the second and 6 by the third. None of
// the three uses a widget of another, so their order does not matter.
void frm_Wizard::BuildTankFrames() {
    BuildAntennaFrames();
    BuildGeometryFrames();
    BuildEnvironmentFrame();
}

void frm_Wizard::BuildAntennaFrames() {
    QWidget* f = fm_Frame[kFrAntenna];
    // One name for the entry's register and the overlay's picture tag, so that the picture and the
    // entry speak of the same register.
    const char* kPipe = "Sip-PipeDiameter";
    // The label supports fewer families than its combo box: YSL and BSK against YSL, BSK and KLT.
    // That is why it has a row of its own instead of being made from the combo box's .label alone.
    // Its version list has two entries for the same reason, where the combo box has three.
    BuildRows(f, FormOf(f),
              {
                  {.name = "ctx_lblAntennaType",
                   .kind = Ctl::Label,
                   .tag = "Sip-AntennaType",
                   .families = "YSL,BSK",
                   .versions = "1A3,1A3",
                   .flags = kUnplaced},
                  {.name = "ctx_cboAntennaType",
                   .kind = Ctl::Combo,
                   .tag = "Sip-AntennaType",
                   .families = "YSL,BSK,KLT",
                   .versions = "1A3,1A3,0C1",
                   .label = "ctx_lblAntennaType",
                   .into = ctx_cboAntennaType},
                  {.name = "ctx_txtPipeInnerDia",
                   .kind = Ctl::Number,
                   .tag = kPipe,
                   .families = "YSL,BSK",
                   .label = "ctx_lblPipeInnerDia",
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .into = ctx_txtPipeInnerDia},
                  {.name = "ctx_txtHoldOffDistance",
                   .kind = Ctl::Number,
                   .tag = "Sip-HoldOffDist",
                   .families = "YSL,BSK",
                   .label = "ctx_lblHoldOffDistance",
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .into = ctx_txtHoldOffDistance},
                  {.name = "pic_Antenna", .kind = Ctl::Picture, .into = pic_Antenna},
              });

    // From here on f is the probe frame. Both of its registers are listed for VRN alone, whereas
    // the antenna rows above leave VRN out, so no device family uses entries of both frames.
    f = fm_Frame[kFrProbe];
    BuildRows(f, FormOf(f),
              {
                  {.name = "ctx_cboProbeType",
                   .kind = Ctl::Combo,
                   .tag = "DefaultProtected-ProbeType",
                   .families = "VRN",
                   .label = "ctx_lblProbeType",
                   .into = ctx_cboProbeType},
                  {.name = "ctx_txtProbeLength",
                   .kind = Ctl::Number,
                   .tag = "DefaultProtected-ProbeLength",
                   .families = "VRN",
                   .label = "ctx_lblProbeLength",
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .into = ctx_txtProbeLength},
                  {.name = "pic_ProbeType", .kind = Ctl::Picture, .into = pic_ProbeType},
              });
    // Stands after both tables because it needs the picture of each: pic_Antenna from the first
    // and pic_ProbeType from the second.
    BuildOverlays({
        {lbl_PicHoldOff, pic_Antenna, "lbl_PicHoldOff", "Sip-HoldOffDist"},
        {lbl_PicPipeDia, pic_Antenna, "lbl_PicPipeDia", kPipe},
        {lbl_picGDProbeLength, pic_ProbeType, "lbl_picGDProbeLength", "Sip-ProbeLength"},
    });
}

// Fills the tank frame of the YSL, BSK and KLT families and the mounting frame of the VRN family.
// Both have a tank height bound to "Sip-TankHeight_R", but their family lists do not overlap, so
// on one device only one of the two entries is supported.
void frm_Wizard::BuildGeometryFrames() {
    QWidget* f = fm_Frame[kFrTankGeometry];
    const char* kPipe = "Sip-PipeDiameter";
    // For the tank shape and the bottom. The height has its own list, "1A3,1A3,0C2", so for YSL
    // and BSK it is not tied to the same version as these two.
    const char* kGeo = "2B0,2B0,0C2";
    // The same text names the box and, through .in, tells the rows that belong in it. The box's
    // row stands before those rows, so that it exists when they are built.
    const char* kStill = "fm_Enablestillpipe";
    BuildRows(f, FormOf(f),
              {
                  {.name = "ctx_cboTankType",
                   .kind = Ctl::Combo,
                   .tag = "Sip-TankShape",
                   .families = "YSL,BSK,KLT",
                   .versions = kGeo,
                   .label = "ctx_lblTankType",
                   .into = ctx_cboTankType},
                  {.name = "ctx_cboTankBottomType",
                   .kind = Ctl::Combo,
                   .tag = "Sip-TankBottomType",
                   .families = "YSL,BSK,KLT",
                   .versions = kGeo,
                   .label = "ctx_lblTankBottomType",
                   .into = ctx_cboTankBottomType},
                  {.name = "ctx_txtTankHeight",
                   .kind = Ctl::Number,
                   .tag = "Sip-TankHeight_R",
                   .families = "YSL,BSK,KLT",
                   .versions = "1A3,1A3,0C2",
                   .label = "ctx_lblTankHeight",
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .into = ctx_txtTankHeight},
                  {.name = kStill,
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMWIZARD_FMENABLESTILLPIPE",
                   .flags = kLater,
                   .into = fm_Enablestillpipe},
                  {.name = "ctx_chkEnableStillPipeDia",
                   .kind = Ctl::Check,
                   .tag = "Sip-Config.Pipe_Measurement",
                   .families = "KLT",
                   .versions = "0c2",
                   .in = kStill,
                   .into = ctx_chkEnableStillPipeDia},
                  // Label above entry, as the still-pipe box stacks them.
                  {.name = "ctx_lblPipeInnerDiaSentry",
                   .kind = Ctl::Label,
                   .tag = kPipe,
                   .families = "KLT",
                   .versions = "0c2",
                   .in = kStill},
                  {.name = "ctx_txtPipeInnerDiaSentry",
                   .kind = Ctl::Number,
                   .tag = kPipe,
                   .families = "KLT",
                   .versions = "0c2",
                   .in = kStill,
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .into = ctx_txtPipeInnerDiaSentry},
                  {.name = "pic_TankGeometry", .kind = Ctl::Picture, .into = pic_TankGeometry},
              });

    f = fm_Frame[kFrMounting];
    // The pipe register is a combo box here, for VRN, while frames 0, 2 and 4 show it as a number
    // for the other families. The tank height carries no version list, unlike the three mounting
    // rows after it, which name 1A4.
    BuildRows(f, FormOf(f),
              {
                  {.name = "ctx_txtTankHeight2",
                   .kind = Ctl::Number,
                   .tag = "Sip-TankHeight_R",
                   .families = "VRN",
                   .label = "ctx_lblTankHeight2",
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .into = ctx_txtTankHeight2},
                  {.name = "ctx_cboMountingType",
                   .kind = Ctl::Combo,
                   .tag = "Sip-MountingType",
                   .families = "VRN",
                   .versions = "1A4",
                   .label = "ctx_lblMountingType",
                   .into = ctx_cboMountingType},
                  {.name = "ctx_cboInnerDiameter",
                   .kind = Ctl::Combo,
                   .tag = kPipe,
                   .families = "VRN",
                   .versions = "1A4",
                   .label = "ctx_lblInnerDiameter",
                   .into = ctx_cboInnerDiameter},
                  {.name = "ctx_txtNozzleHeight",
                   .kind = Ctl::Number,
                   .tag = "Sip-NozzleHeight",
                   .families = "VRN",
                   .versions = "1A4",
                   .label = "ctx_lblNozzleHeight",
                   .unit = kUnitMm,
                   .unitType = kUnitLength,
                   .digits = 10,
                   .into = ctx_txtNozzleHeight},
                  {.name = "pic_Geometry", .kind = Ctl::Picture, .into = pic_Geometry},
              });
    binding::Set(ctx_txtNozzleHeight, "UnitLabelCaption", "mm");
    // Only lbl_PicR has a register whose description it can show. The other two pass null, so no
    // picture tag is set for them and their text has to be given by the code that picks the
    // picture. All three lie on the picture of the first table, not on that of the mounting frame.
    BuildOverlays({
        {lbl_PicR, pic_TankGeometry, "lbl_PicR", "Sip-TankHeight_R"},
        {lbl_PicG, pic_TankGeometry, "lbl_PicG", nullptr},
        {lbl_PicC, pic_TankGeometry, "lbl_PicC", nullptr},
    });
}

void frm_Wizard::BuildEnvironmentFrame() {
    QWidget* f = fm_Frame[kFrEnvironment];
    // Three version lists are in use on this frame: this one for the dielectric range, kProc for
    // foam, rapid changes and turbulence, and "1B0,1B0,0C2" for the solid product. They differ for
    // YSL and BSK only; KLT has 0C2 in all of them.
    const char* kEnv = "2B0,2B0,0C2";
    const char* kProc = "1A3,1A3,0C2";
    const char* kProcess = "fm_ProcessCond";
    // The four tick boxes share the register "Sip-TankEnvironment"; the name after the dot tells
    // which part of it each one stands for. A change to one box therefore has to be combined with
    // the state of the others when the register is written. The dielectric label has a row of its
    // own in front of the combo box, which puts it above the entry and not beside it.
    BuildRows(f, FormOf(f),
              {
                  {.name = "fm_Misc",
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMTANK_TABENVIRONMENT_FMPRODUCT"},
                  {.name = "ctx_lblDiElectricConstant",
                   .kind = Ctl::Label,
                   .tag = "Sip-ProductDielecRange",
                   .families = "YSL,BSK,KLT",
                   .versions = kEnv,
                   .in = "fm_Misc"},
                  {.name = "ctx_cboDiElectricConstant",
                   .kind = Ctl::Combo,
                   .tag = "Sip-ProductDielecRange",
                   .families = "YSL,BSK,KLT",
                   .versions = kEnv,
                   .in = "fm_Misc",
                   .into = ctx_cboDiElectricConstant},
                  {.name = kProcess,
                   .kind = Ctl::Frame,
                   .key = "APPID_FRMTANK_TABENVIRONMENT_FMPROCESSCONDN"},
                  {.name = "ctx_chkFoam",
                   .kind = Ctl::Check,
                   .tag = "Sip-TankEnvironment.Foam",
                   .families = "YSL,BSK,KLT",
                   .versions = kProc,
                   .in = kProcess,
                   .into = ctx_chkFoam},
                  {.name = "ctx_chkRapidLevelChanges",
                   .kind = Ctl::Check,
                   .tag = "Sip-TankEnvironment.Rapid_Changes",
                   .families = "YSL,BSK,KLT",
                   .versions = kProc,
                   .in = kProcess,
                   .into = ctx_chkRapidLevelChanges},
                  {.name = "ctx_chkTurbulantSurface",
                   .kind = Ctl::Check,
                   .tag = "Sip-TankEnvironment.Turbulent_Surface",
                   .families = "YSL,BSK,KLT",
                   .versions = kProc,
                   .in = kProcess,
                   .into = ctx_chkTurbulantSurface},
                  {.name = "ctx_chkSolidProduct",
                   .kind = Ctl::Check,
                   .tag = "Sip-TankEnvironment.Solid_Product",
                   .families = "YSL,BSK,KLT",
                   .versions = "1B0,1B0,0C2",
                   .in = kProcess,
                   .into = ctx_chkSolidProduct},
              });
}

// Builds one box with the four modes and four hidden boxes, one for each mode, with the settings
// that belong to it. The small functions below make the rows that repeat; they return rows and
// build nothing, so the order on the page is the order in the table.
void frm_Wizard::BuildMeasModeFrame() {
    QWidget* f = fm_Frame[kFrMeasMode];
    const char* kModes = "fm_MeasMode";
    const char* kDC = "Sip-ProductDielecRange";
    const char* kUpper = "Sip-UpperProductDC";
    const auto option = [&](const char* name, const char* tag, wp::ctx_GDXOptionButton*& into) {
        return PageRow{.name = name,
                       .kind = Ctl::Option,
                       .tag = tag,
                       .families = "VRN",
                       .in = kModes,
                       .into = into};
    };
    // Beside each mode, the mark that the device does not offer it.
    const auto marker = [&](const char* name, QPushButton*& into) {
        // Has no text or key, because the picture is put on it after the table. With kRowBeside it
        // joins the row before it, so each marker must directly follow its own mode.
        return PageRow{
            .name = name, .kind = Ctl::Button, .in = kModes, .flags = kRowBeside, .into = into};
    };
    // Made without a caption and hidden, to be shown when its mode is chosen.
    const auto selected = [](const char* name, QGroupBox*& into) {
        return PageRow{.name = name, .kind = Ctl::Frame, .flags = kLater, .into = into};
    };
    // Each button says what it opens, as the Tank page's do.
    const auto button = [](const char* name, const char* key, const char* in, QPushButton*& into) {
        return PageRow{.name = name,
                       .kind = Ctl::Button,
                       .key = key,
                       .in = in,
                       .flags = kRowBeside,
                       .into = into};
    };
    const auto upperDC = [&](const char* name, const char* label, const char* in,
                             wp::ctx_GDXTextBox*& into) {
        // A number with a unit code but no unit type, since a dielectric constant has no
        // dimension. Both entries made with it carry the same register, one for each mode that
        // needs an upper product.
        return PageRow{.name = name,
                       .kind = Ctl::Number,
                       .tag = kUpper,
                       .families = "VRN",
                       .label = label,
                       .in = in,
                       .unit = kUnitNoneCode,
                       .into = into};
    };
    // The arrays inside the four mode boxes do not count alike. Modes 0 and 1 use
    // ctx_cboProdDCRange 0 and 1, but modes 2 and 3 use ctx_txtUpperDC, cmd_GetUpperDC and
    // cmd_CalcUpperDC 0 and 1, so the index is the mode less 2: the level interface, mode 3, has
    // ctx_txtUpperDC[1]. The two combo boxes share one register and the two number entries
    // another, so a value set for one mode concerns its twin as well.
    BuildRows(
        f, FormOf(f),
        {
            {.name = kModes, .kind = Ctl::Frame, .key = "APPID_FRMTANKGUIDED_MEASMODE"},
            option("ctx_optMeasMode_0", "Sip-MeasMode.LiquidLevel", ctx_optMeasMode[0]),
            marker("img_MeasModeNotSupported_0", img_MeasModeNotSupported[0]),
            option("ctx_optMeasMode_1", "Sip-MeasMode.SolidLevel", ctx_optMeasMode[1]),
            marker("img_MeasModeNotSupported_1", img_MeasModeNotSupported[1]),
            option("ctx_optMeasMode_2", "Sip-MeasMode.Submerged", ctx_optMeasMode[2]),
            marker("img_MeasModeNotSupported_2", img_MeasModeNotSupported[2]),
            option("ctx_optMeasMode_3", "Sip-MeasMode.ProductAndInterface", ctx_optMeasMode[3]),
            marker("img_MeasModeNotSupported_3", img_MeasModeNotSupported[3]),
            selected("fm_MeasModeSelected_0", fm_MeasModeSelected[0]),
            {.name = "ctx_cboProdDCRange_0",
             .kind = Ctl::Combo,
             .tag = kDC,
             .families = "VRN",
             .label = "ctx_lblProdDCRange_0",
             .in = "fm_MeasModeSelected_0",
             .into = ctx_cboProdDCRange[0]},
            {.name = "img_MeasModeLiquid",
             .kind = Ctl::Picture,
             .in = "fm_MeasModeSelected_0",
             .into = img_MeasModePicture[0]},
            selected("fm_MeasModeSelected_1", fm_MeasModeSelected[1]),
            {.name = "ctx_cboProdDCRange_1",
             .kind = Ctl::Combo,
             .tag = kDC,
             .families = "VRN",
             .label = "ctx_lblProdDCRange_1",
             .in = "fm_MeasModeSelected_1",
             .into = ctx_cboProdDCRange[1]},
            {.name = "img_MeasModeSolid",
             .kind = Ctl::Picture,
             .in = "fm_MeasModeSelected_1",
             .into = img_MeasModePicture[1]},
            selected("fm_MeasModeSelected_2", fm_MeasModeSelected[2]),
            upperDC("ctx_txtUpperDC_0", "ctx_lblUpperDCImmersed", "fm_MeasModeSelected_2",
                    ctx_txtUpperDC[0]),
            button("cmd_GetUpperDC_0", "APPID_CMDDCCHART", "fm_MeasModeSelected_2",
                   cmd_GetUpperDC[0]),
            button("cmd_CalcUpperDC_0", "APPID_CMDDCCALC", "fm_MeasModeSelected_2",
                   cmd_CalcUpperDC[0]),
            {.name = "img_MeasModeSubmerged",
             .kind = Ctl::Picture,
             .in = "fm_MeasModeSelected_2",
             .into = img_MeasModePicture[2]},
            selected("fm_MeasModeSelected_3", fm_MeasModeSelected[3]),
            upperDC("ctx_txtUpperDC_1", "ctx_lblUpperDCLvlInterface", "fm_MeasModeSelected_3",
                    ctx_txtUpperDC[1]),
            button("cmd_GetUpperDC_1", "APPID_CMDDCCHART", "fm_MeasModeSelected_3",
                   cmd_GetUpperDC[1]),
            button("cmd_CalcUpperDC_1", "APPID_CMDDCCALC", "fm_MeasModeSelected_3",
                   cmd_CalcUpperDC[1]),
            {.name = "img_MeasModeLevelInterface",
             .kind = Ctl::Picture,
             .in = "fm_MeasModeSelected_3",
             .into = img_MeasModePicture[3]},
        });
    Number(ctx_optMeasMode);
    Number(img_MeasModeNotSupported);
    Number(fm_MeasModeSelected);
    Number(ctx_cboProdDCRange);
    Number(ctx_txtUpperDC);
    // The DC box and its two buttons fill the frame's width: its caption goes above them rather
    // than being squeezed to nothing beside them.
    for (const std::size_t k : {2u, 3u})
        if (auto* form = qobject_cast<QFormLayout*>(fm_MeasModeSelected[k]->layout()))
            form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // The rows left these buttons without text or picture, so this is what makes them visible
    // marks.
    for (QPushButton* m : img_MeasModeNotSupported) Marker(m, QStyle::SP_MessageBoxInformation);
    for (std::size_t k = 0; k < 2; ++k) {
        cmd_GetUpperDC[k]->setToolTip(AppQ("TOOLTIP_COMMON_DCCHART"));
        cmd_CalcUpperDC[k]->setToolTip(AppQ("TOOLTIP_COMMON_UPPERPRODDCCALC"));
    }
}

// Builds the choice of method and the two boxes that depend on it, one for the strapping table and
// one for the ideal tank shapes. They are first built as rows of the form and then, at the end,
// moved into one line, once everything inside them exists.
void frm_Wizard::BuildVolumeFrame() {
    QWidget* f = fm_Frame[kFrVolume];
    const char* kMethod = "fm_VolumeCalcMethod";
    const char* kStrap = "fm_VolumeCalcMethod_StrapTable";
    const char* kInterpolation = "fm_InterpolationMethod";
    const auto method = [&](const char* name, const char* tag, const char* families,
                            wp::ctx_GDXOptionButton*& into) {
        return PageRow{.name = name,
                       .kind = Ctl::Option,
                       .tag = tag,
                       .families = families,
                       .in = kMethod,
                       .into = into};
    };
    const auto interpolation = [&](const char* name, const char* tag,
                                   wp::ctx_GDXOptionButton*& into) {
        return PageRow{.name = name,
                       .kind = Ctl::Option,
                       .tag = tag,
                       .families = "YSL,BSK",
                       .in = kInterpolation,
                       .into = into};
    };
    // A short name for the array; the rows still write into the form's member.
    auto& m = ctx_optVolCalcMethod;
    // The two bullet shapes, 5 and 6, are listed for KLT and VRN, the two interpolation methods
    // for YSL and BSK. The methods all carry the register "Vol-TankGeometry", each with its own
    // value after the dot. The interpolation box lies inside the strapping box, so it comes after
    // that box in the table and is hidden along with it.
    BuildRows(
        f, FormOf(f),
        {
            {.name = kMethod, .kind = Ctl::Frame, .key = "APPID_FRMTANK_TABVOLUME_FMVCM"},
            method("ctx_optVolCalcMethod_0", "Vol-TankGeometry.None", kAll, m[0]),
            method("ctx_optVolCalcMethod_1", "Vol-TankGeometry.Use_Strapping_Table", kAll, m[1]),
            method("ctx_optVolCalcMethod_2", "Vol-TankGeometry.Ideal_Sphere", kAll, m[2]),
            method("ctx_optVolCalcMethod_3", "Vol-TankGeometry.Ideal_Vertical_Cylinder", kAll,
                   m[3]),
            method("ctx_optVolCalcMethod_4", "Vol-TankGeometry.Ideal_Horizontal_Cylinder", kAll,
                   m[4]),
            method("ctx_optVolCalcMethod_5", "Vol-TankGeometry.Ideal_Vertical_Bullet", "KLT,VRN",
                   m[5]),
            method("ctx_optVolCalcMethod_6", "Vol-TankGeometry.Ideal_Horizontal_Bullet", "KLT,VRN",
                   m[6]),
            {.name = "img_StrapTableAvailable",
             .kind = Ctl::Button,
             .in = kMethod,
             .flags = kLater,
             .into = img_StrapTableAvailable},
            {.name = kStrap,
             .kind = Ctl::Frame,
             .flags = kLater,
             .into = fm_VolumeCalcMethod_StrapTable},
            {.name = kInterpolation,
             .kind = Ctl::Frame,
             .key = "APPID_FRMTANK_TABVOLUME_FMSTRAPPINGTABLE_FMIPM",
             .in = kStrap,
             .into = fm_InterpolationMethod},
            interpolation("ctx_optInterpolationMethod_0",
                          "Vol-InterpolateMethod.Linear_interpolation",
                          ctx_optInterpolationMethod[0]),
            interpolation("ctx_optInterpolationMethod_1",
                          "Vol-InterpolateMethod.Quadratic_interpolation",
                          ctx_optInterpolationMethod[1]),
            {.name = "fm_VolumeCalcMethod_Ideal",
             .kind = Ctl::Frame,
             .flags = kLater,
             .into = fm_VolumeCalcMethod_Ideal},
        });
    Number(ctx_optVolCalcMethod);
    Number(ctx_optInterpolationMethod);
    Marker(img_StrapTableAvailable, QStyle::SP_MessageBoxInformation);
    // The strapping table is the tank page's grid, below the interpolation methods.
    grd_StrapTable = new grd_ctlStrapTable(fm_VolumeCalcMethod_StrapTable);
    grd_StrapTable->setObjectName("grd_StrapTable");
    // Placed by hand because the grid is no row type. The call stands between two tables for the
    // same box: the interpolation methods are already in the form, and the offsets added further
    // down land below the grid.
    FormOf(fm_VolumeCalcMethod_StrapTable)->addRow(grd_StrapTable);
    const auto volumeOffset = [](const char* name, const char* label, wp::ctx_GDXTextBox*& into) {
        // Two entries are made with this, one in each of the method boxes, and both carry
        // "Vol-VolumeOffs". They show the same register, and the one that is seen depends on the
        // box that is shown.
        return PageRow{.name = name,
                       .kind = Ctl::Number,
                       .tag = "Vol-VolumeOffs",
                       .families = kAll,
                       .label = label,
                       .unit = kUnitM3,
                       .unitType = kUnitVolumeType,
                       .digits = 10,
                       .into = into};
    };
    const auto level = [](const char* name, const char* tag, const char* families,
                          const char* label, wp::ctx_GDXTextBox*& into) {
        return PageRow{.name = name,
                       .kind = Ctl::Number,
                       .tag = tag,
                       .families = families,
                       .label = label,
                       .unit = kUnitMm,
                       .unitType = kUnitLength,
                       .digits = 10,
                       .into = into};
    };
    QWidget* strap = fm_VolumeCalcMethod_StrapTable;
    // The level offset is listed for YSL and BSK, while the volume offset beside it is listed for
    // all four families.
    BuildRows(strap, FormOf(strap),
              {volumeOffset("ctx_txtVolOffset_0", "ctx_lblVolOffset_0", ctx_txtVolOffset[0]),
               level("ctx_txtLvlOffset", "Vol-LevelOffs", "YSL,BSK", "ctx_lblLvlOffset",
                     ctx_txtLvlOffset)});
    QWidget* ideal = fm_VolumeCalcMethod_Ideal;
    BuildRows(ideal, FormOf(ideal),
              {volumeOffset("ctx_txtVolOffset_1", "ctx_lblVolOffset_1", ctx_txtVolOffset[1]),
               level("ctx_txtVolL1", "Vol-L1", kAll, "ctx_lblVolL1", ctx_txtVolL1),
               level("ctx_txtVolL2", "Vol-L2", kAll, "ctx_lblVolL2", ctx_txtVolL2),
               {.name = "img_VolIdealPic", .kind = Ctl::Picture, .into = img_VolIdealPic}});
    Number(ctx_txtVolOffset);
    for (auto* t : ctx_txtVolOffset) binding::Set(t, "UnitLabelCaption", AppQ("UNIT_VOL_M3"));
    // Found by name, as its row stored the entry and not the label. The search starts in the box
    // of the ideal shapes, so this has to come after that box's table.
    ctx_lblVolL2 = Child<wp::ctx_GDXLabel>(ideal, "ctx_lblVolL2");
    // The method's own frames stand beside its choice, as on the tank page: below it, the
    // strapping table would grow the wizard past a 1280x800 screen.
    QFormLayout* l = FormOf(f);
    auto* methods = Child<QWidget>(f, kMethod);
    int at = -1;
    QFormLayout::ItemRole role{};
    // The row must be read before anything is taken out, as the loop below removes the methods box
    // and both method boxes from the form. The two others stand after it, so taking them away does
    // not shift this position.
    l->getWidgetPosition(methods, &at, &role);
    auto* beside = new QHBoxLayout;
    for (QWidget* w : {methods, static_cast<QWidget*>(fm_VolumeCalcMethod_StrapTable),
                       static_cast<QWidget*>(fm_VolumeCalcMethod_Ideal)}) {
        // takeRow removes the row from the form but keeps the widgets, where removeRow would
        // delete them together with all the controls built into them. The widgets remain children
        // of the frame and can be put into the new line.
        const QFormLayout::TakeRowResult taken = l->takeRow(w);
        // The two layout items belong to the caller after takeRow. Deleting them frees the items
        // and leaves the widgets alone; a row without a label gives a null item, for which delete
        // does nothing.
        delete taken.labelItem;
        delete taken.fieldItem;
        // Never narrower than their contents: the wizard widens instead of cutting them.
        w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        // Aligned to the top, so that a short box keeps its own height beside a tall strapping
        // table instead of being stretched to match it.
        beside->addWidget(w, 0, Qt::AlignTop);
    }
    // Takes up the width that is left over, which keeps the boxes together at the left when just
    // one or two of them are shown.
    beside->addStretch(1);
    // Puts the line where the methods box stood: with that box in row 0, the line becomes row 0.
    // The lower bound covers a position of -1, which getWidgetPosition gives for a widget it does
    // not find.
    l->insertRow(std::max(at, 0), beside);
}

// Fills frame 9 for n = 0 and frame 10 for n = 1 from one description. What differs between the
// outputs is worked out first, the names, registers and support lists; the rows are then collected
// in a vector, since the range rows come from loops, and built in one go.
void frm_Wizard::BuildOutputFrame(int n) {
    QWidget* f = fm_Frame[std::size_t(kFrAnalogOut1 + n)];
    WizardAnalogOut& a = AO[std::size_t(n)];
    // Owns the text behind each name and register put together below. It is declared ahead of the
    // rows and lives to the end of the function, so it outlasts them.
    Texts s;
    // Control names count the outputs from 1, registers from 0. For the first output ao is "AO1"
    // and ch is "0", which gives the control "ctx_lblAO1USL" and the register "AOutInfo-USLAout0".
    // Mixing up the two would bind one output's control to the other's register.
    const std::string ao = "AO" + std::to_string(n + 1);
    const std::string ch = std::to_string(n);
    const auto name = [&](const char* stem, const char* rest) {
        // The output's name goes between the two parts: "ctx_cbo" and "AlarmMode" give
        // "ctx_cboAO2AlarmMode" for the second output. With an empty rest it stands at the end, as
        // in "lbl_HighAlarmLimitAO2".
        return s(std::string(stem) + ao + rest);
    };
    // Output 2's controls are offered from the versions that have a second output.
    const char* types2 = n == 0 ? kAll : "YSL,BSK,KLT";
    // Has three entries for the three families of the second output; VRN is not among them. For
    // the first output it is empty, and no version is named for any of the four families.
    const char* min2 = n == 0 ? "" : "1A3,1A3,0C2";
    const char* kLimits = kAll;
    // The sensor limits use the same lists for both outputs, so n plays no part here.
    const char* kLimitMin = "9A0,9A0,1C0,";
    // The alarm currents have lists of their own: the first output leaves out YSL and BSK, the
    // second leaves out VRN. The version list in the next line goes with this one by position, so
    // the two have to be changed together.
    const char* alarmTypes = n == 0 ? "KLT,VRN" : "YSL,BSK,KLT";
    const char* alarmMin = n == 0 ? "" : "1A3,1A3,0C2";
    const char* source = s("Aout-VarNumberChannel" + ch);
    const char* alarm = s("Aout-AlarmModeChannel" + ch);
    const char* usl = s("AOutInfo-USLAout" + ch);
    const char* lsl = s("AOutInfo-LSLAout" + ch);
    const auto current = [&](const char* name, const char* tag, wp::ctx_GDXTextBox*& into) {
        // The row has no label. The two alarm currents come after the picture in the table, and
        // the picture has a label for each of them laid over it further down.
        return PageRow{.name = name,
                       .kind = Ctl::Number,
                       .tag = tag,
                       .families = alarmTypes,
                       .versions = alarmMin,
                       .unit = kUnitMa,
                       .unitType = kUnitCurrent,
                       .digits = 5,
                       .into = into};
    };
    // The labels of the source and the alarm mode come before their combo boxes, because each has
    // its own row and is then named by the combo box. The tick box that disables the limit alarm
    // is listed for YSL and BSK on both outputs, whatever n is.
    std::vector<PageRow> rows{
        LabelRow(name("ctx_lbl", "OutputSource"), source, types2, min2, a.lblOutputSource),
        {.name = name("ctx_cbo", "OutputSource"),
         .kind = Ctl::Combo,
         .tag = source,
         .families = types2,
         .versions = min2,
         .label = name("ctx_lbl", "OutputSource"),
         .into = a.cboOutputSource},
        LabelRow(name("ctx_lbl", "AlarmMode"), alarm, types2, min2, a.lblAlarmMode),
        {.name = name("ctx_cbo", "AlarmMode"),
         .kind = Ctl::Combo,
         .tag = alarm,
         .families = types2,
         .versions = min2,
         .label = name("ctx_lbl", "AlarmMode"),
         .into = a.cboAlarmMode},
        {.name = s("ctx_chkAlarmDisable" + ao),
         .kind = Ctl::Check,
         .tag = s("Aout-AlarmConfig_CH" + ch + ".Disable_Limit_Alarm"),
         .families = "YSL,BSK",
         .versions = "1C0,1C0",
         .into = a.chkAlarmDisable},
    };
    // Each end of the range on one line: its label, the entry of the families with one range
    // register, and beside it the entry of each output source, shown when it is the chosen one.
    for (const bool upper : {true, false}) {
        // The range labels name the source's range, not a register.
        const char* label = name("ctx_lbl", upper ? "UpperRange" : "LowerRange");
        // The empty register and support lists leave the label unbound. Its text has to be set
        // when the output source is known. The loop runs with true first, so the upper end stands
        // above the lower one.
        rows.push_back(LabelRow(label, "", "", "", upper ? a.lblUpperRange : a.lblLowerRange));
        // The entry that opens the line, for KLT and VRN. For the first output its registers are
        // "Aout-UpperRangeValue_CH0" and "Aout-LowerRangeValue_CH0". The boxes added in the loop
        // below join this line, so this row has to come before them.
        rows.push_back(
            LengthRow(name("ctx_txt", upper ? "UpperRange" : "LowerRange"),
                      s("Aout-" + std::string(upper ? "Upper" : "Lower") + "RangeValue_CH" + ch),
                      "KLT,VRN", "", label, 0, upper ? a.txtUpperRange : a.txtLowerRange));
        // Adds thirteen hidden boxes for each end, 26 for the frame, for YSL and BSK. The position
        // k is also the number of the output source, which selects the register, the unit and
        // later the box to show.
        for (std::size_t k = 0; k < kRangeStems.size(); ++k) {
            const auto [type, unit] = RangeUnit(int(k));
            const std::string index = "_" + std::to_string(k);
            // For the first output, the upper end and k = 4, this makes "ctx_txtAO1URVs_4" with
            // the register "Aout-Volume_HiRange", unit type 3 and unit 20. The register holds no
            // output number, so the same box on the other output's frame has the same register;
            // MirrorRange exists to keep the two alike. For k = 11 the type is kUnitNone and the
            // box takes text instead of a number.
            rows.push_back(
                {.name = name("ctx_txt", (upper ? "URVs" + index : "LRVs" + index).c_str()),
                 .kind = type == kUnitNone ? Ctl::Text : Ctl::Number,
                 .tag =
                     s("Aout-" + std::string(kRangeStems[k]) + (upper ? "_HiRange" : "_LoRange")),
                 .families = "YSL,BSK",
                 .unit = unit,
                 .unitType = type,
                 .digits = 10,
                 .flags = kLater | kRowBeside,
                 .into = upper ? a.txtURVs[k] : a.txtLRVs[k]});
        }
    }
    // The array behind a list initialised like this lives as long as the list itself, so its rows
    // can still be copied after the statement has ended. It is separate from the vector because
    // the range rows have to go in before it.
    const std::initializer_list<PageRow> limits{
        LabelRow(name("ctx_lbl", "USL"), usl, kLimits, kLimitMin, a.lblUSL),
        LengthRow(name("ctx_txt", "USL"), usl, kLimits, kLimitMin, name("ctx_lbl", "USL"),
                  kRowInput, a.txtUSL),
        {.name = s("txt_" + ao + "USLDummy"),
         .kind = Ctl::Entry,
         .flags = kRowReadOnly | kUnplaced,
         .into = a.txt_USLDummy},
        LabelRow(name("ctx_lbl", "LSL"), lsl, kLimits, kLimitMin, a.lblLSL),
        LengthRow(name("ctx_txt", "LSL"), lsl, kLimits, kLimitMin, name("ctx_lbl", "LSL"),
                  kRowInput, a.txtLSL),
        {.name = s("txt_" + ao + "LSLDummy"),
         .kind = Ctl::Entry,
         .flags = kRowReadOnly | kUnplaced,
         .into = a.txt_LSLDummy},
        {.name = n == 0 ? "ctx_imgAO1PVStatus" : "ctx_imgAO2SVStatus",
         .kind = Ctl::Image,
         .tag = s("AOutInfo-StatusAout" + ch),
         .families = types2,
         .versions = min2,
         .into = a.imgStatus},
        {.name = s("pic_AnalogOut" + std::to_string(n + 1)),
         .kind = Ctl::Picture,
         .into = a.pic_AnalogOut},
        current(name("ctx_txt", "HighAlarmLimit"), s("FactoryAout-HiAlarmCurr_CH" + ch),
                a.txtHighAlarmLimit),
        current(name("ctx_txt", "LowAlarmLimit"), s("FactoryAout-LoAlarmCurr_CH" + ch),
                a.txtLowAlarmLimit),
    };
    // Puts the limits, the status, the picture and the alarm currents below the range lines.
    rows.insert(rows.end(), limits.begin(), limits.end());
    BuildRows(f, FormOf(f), rows);
    // The sensor limits' stand-ins hold nothing a user could read or type: no room, no focus.
    for (QLineEdit* dummy : {a.txt_USLDummy, a.txt_LSLDummy}) {
        dummy->setFixedSize(0, 0);
        dummy->setFocusPolicy(Qt::NoFocus);
    }
    // Here the index is the output source, so a handler that gets a box's index also knows the
    // source it belongs to.
    Number(a.txtURVs);
    Number(a.txtLRVs);
    // Position 11 is UserDef, the one source for which RangeUnit names no unit. If the stems are
    // reordered, the 11 has to change here, in the line below and in RangeUnit.
    binding::Set(a.txtURVs[11], "UnitEnable", false);
    binding::Set(a.txtLRVs[11], "UnitEnable", false);
    // Both labels pass a null tag, so their text, the alarm currents, is put in by code and not
    // taken from a register's description.
    BuildOverlays({
        {a.lbl_HighAlarmLimit, a.pic_AnalogOut, name("lbl_HighAlarmLimit", ""), nullptr},
        {a.lbl_LowAlarmLimit, a.pic_AnalogOut, name("lbl_LowAlarmLimit", ""), nullptr},
    });
    a.lbl_RangeNote = new QLabel(f);
    a.lbl_RangeNote->setObjectName(name("lbl_RangeNote", ""));
    a.lbl_RangeNote->setWordWrap(true);
    a.lbl_RangeNote->setStyleSheet("color: #b00000;");
    a.lbl_RangeNote->hide();
    // A row with a single widget spans both columns, which gives the wrapped text the full width
    // of the form. The note is hidden first and stays so until s_ShowRangeNote finds a reason to
    // show it.
    FormOf(f)->addRow(a.lbl_RangeNote);
    // The box with one range register and the thirteen by source, fourteen in all. Which of them
    // is in use depends on the family and the source, so all are connected. The lower ends are
    // left out, as the note is about the upper end of the range.
    std::vector<wp::ctx_GDXTextBox*> uppers{a.txtUpperRange};
    uppers.insert(uppers.end(), a.txtURVs.begin(), a.txtURVs.end());
    // n is captured by value, because the parameter is gone when the signal arrives. With the form
    // as context object, the connections end when the form is destroyed.
    for (wp::ctx_GDXTextBox* b : uppers)
        connect(b, &wp::ctx_GDXTextBox::OutputValueChange, this, [this, n] { s_ShowRangeNote(n); });
}

// Fills the last three frames, 11 to 13, in that order. The units and the HART variables are plain
// lists of combo boxes, while the finish page is laid out by hand in a grid.
void frm_Wizard::BuildUnitAndFinishFrames() {
    QWidget* f = fm_Frame[kFrUnits];
    // Four entries for the four families of kAll, with those of KLT and VRN left empty.
    const char* kMin = "1A3,1A3,,";
    const auto unit = [&](const char* name, const char* label, const char* tag,
                          wp::ctx_GDXComboBox*& into) {
        return PageRow{.name = name,
                       .kind = Ctl::Combo,
                       .tag = tag,
                       .families = kAll,
                       .versions = kMin,
                       .label = label,
                       .into = into};
    };
    BuildRows(
        f, FormOf(f),
        {unit("ctx_cboLength", "ctx_lblLength", "HART-LengthUnit", ctx_cboLength),
         unit("ctx_cboVelocity", "ctx_lblVelocity", "HART-VelocityUnit", ctx_cboVelocity),
         unit("ctx_cboVolume", "ctx_lblVolume", "HART-VolumeUnit", ctx_cboVolume),
         unit("ctx_cboTemperature", "ctx_lblTemperature", "HART-TempUnit", ctx_cboTemperature)});

    f = fm_Frame[kFrFinish];
    // Unplaced, because the grid below puts each text beside its picture. Only the first text,
    // lbl_Finish01, is placed by the table itself.
    const auto caption = [](const char* name, const char* key) {
        return PageRow{.name = name, .kind = Ctl::Caption, .key = key, .flags = kUnplaced};
    };
    const auto picture = [](const char* name, QLabel*& into) {
        return PageRow{.name = name, .kind = Ctl::Picture, .flags = kUnplaced, .into = into};
    };
    BuildRows(
        f, FormOf(f),
        {
            {.name = "lbl_Finish01", .kind = Ctl::Caption, .key = "APPID_FMFINISH_LBLFINISH1"},
            picture("img_General", img_Finish[0]),
            caption("lbl_General", "APPID_FRMWIZARD_LBLGENERAL"),
            caption("lbl_GeneralText", "APPID_FRMWIZARD_LBLGENERALTEXT"),
            picture("img_Tank", img_Finish[1]),
            caption("lbl_Tank", "APPID_FRMWIZARD_LBLTANK"),
            caption("lbl_TankText", "APPID_FRMWIZARD_LBLTANKTEXT"),
            picture("img_Output", img_Finish[2]),
            caption("lbl_Output", "APPID_FRMWIZARD_LBLOUTPUT"),
            caption("lbl_OutputText", "APPID_FRMWIZARD_LBLOUTPUTTEXT"),
            picture("img_EchoCurve", img_Finish[3]),
            caption("lbl_EchoTuning", "APPID_FRMWIZARD_LBLECHOTUNING"),
            caption("lbl_EchoTuningText", "APPID_FRMWIZARD_LBLECHOTUNINGTEXT"),
            picture("img_Advanced", img_Finish[4]),
            caption("lbl_Advanced", "APPID_FRMWIZARD_LBLADVANCED"),
            caption("lbl_AdvancedText", "APPID_FRMWIZARD_LBLADVANCEDTEXT"),
            caption("lbl_Finish02", "APPID_FMFINISH_LBLFINISH2"),
        });
    // Each area of the pages: its picture beside its name and what it holds.
    static constexpr std::array<std::array<const char*, 2>, 5> kAreas{{
        {"lbl_General", "lbl_GeneralText"},
        {"lbl_Tank", "lbl_TankText"},
        {"lbl_Output", "lbl_OutputText"},
        {"lbl_EchoTuning", "lbl_EchoTuningText"},
        {"lbl_Advanced", "lbl_AdvancedText"},
    }};
    // One column of pictures and one of texts, so that every area starts at the same place.
    auto* grid = new QGridLayout;
    // The spare width goes to the texts; the column of pictures stays as wide as its pictures.
    grid->setColumnStretch(1, 1);
    // The position links two lists: img_Finish[i] belongs to kAreas[i]. Position 3 joins the
    // picture img_EchoCurve with the texts of lbl_EchoTuning, so the names alone do not show the
    // match, and a change of order has to be made in both.
    for (std::size_t i = 0; i < kAreas.size(); ++i) {
        const int row = int(i);
        img_Finish[i]->setFixedSize(48, 48);
        // Scales the picture to the fixed square of 48 by 48 pixels, whatever its own size. A
        // picture that is not square is distorted, since the label does not keep proportions.
        img_Finish[i]->setScaledContents(true);
        grid->addWidget(img_Finish[i], row, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* heading = Child<QLabel>(f, kAreas[i][0]);
        // Starts from the label's own font and changes the weight alone, so that family and size
        // stay as they are on the rest of the page.
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        texts->addWidget(heading);
        texts->addWidget(Child<QLabel>(f, kAreas[i][1]));
        // Keeps the heading and its text together at the top of the row when the picture beside
        // them is taller.
        texts->addStretch();
        grid->addLayout(texts, row, 1);
    }
    QFormLayout* l = FormOf(f);
    Child<QLabel>(f, "lbl_Finish01")->setWordWrap(true);
    // The opening text is already the form's first row, so the grid follows it and the closing
    // text comes last.
    l->addRow(grid);
    l->addRow(Child<QLabel>(f, "lbl_Finish02"));

    f = fm_Frame[kFrHartVariables];
    const auto variable = [](const char* label, const char* key, wp::ctx_GDXLabel*& into) {
        // These labels take their text from a key and not from a register, unlike those of the
        // output frames. Each stands before its combo box in the table, which names it as its
        // label.
        return PageRow{
            .name = label, .kind = Ctl::Label, .key = key, .flags = kUnplaced, .into = into};
    };
    const auto combo = [](const char* name, const char* tag, const char* label,
                          wp::ctx_GDXComboBox*& into) {
        return PageRow{.name = name,
                       .kind = Ctl::Combo,
                       .tag = tag,
                       .families = "KLT,VRN",
                       .label = label,
                       .into = into};
    };
    // The order is PV, SV, TV, QV. The fourth is called QV in the controls but FV in its text key
    // and its register, "HART-FV", so a search for "HART-QV" finds nothing here.
    auto& v = ctx_lblHartVariables;
    BuildRows(f, FormOf(f),
              {variable("ctx_lblPV", "APPID_FRMOUTPUT_LBLPV", v[0]),
               combo("ctx_cboPV", "HART-PV", "ctx_lblPV", ctx_cboPV),
               variable("ctx_lblSV", "APPID_FRMOUTPUT_LBLSV", v[1]),
               combo("ctx_cboSV", "HART-SV", "ctx_lblSV", ctx_cboSV),
               variable("ctx_lblTV", "APPID_FRMOUTPUT_LBLTV", v[2]),
               combo("ctx_cboTV", "HART-TV", "ctx_lblTV", ctx_cboTV),
               variable("ctx_lblQV", "APPID_FRMOUTPUT_LBLFV", v[3]),
               combo("ctx_cboQV", "HART-FV", "ctx_lblQV", ctx_cboQV)});
}

}  // namespace gdx::pages
