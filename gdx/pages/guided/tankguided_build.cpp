// frm_TankGuided: its controls, one table of rows per tab, placed in twips.
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <array>
#include <cstring>
#include <span>
#include <tuple>
#include <vector>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/errors.h"
#include "gdx/core/ui/forms.h"
#include "gdx/pages/guided/formparts.h"
#include "gdx/pages/guided/tankguided.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/strappingtable.h"

namespace gdx::pages {

using namespace guided;

namespace {

// Builds the controls of the tank page's four tabs and fixes where each stands. Each tab method
// describes its controls in a local row table, and BuildTab turns that into widgets, returned in
// row order and also handed back through the rows' into pointers. Stack then lays the plain rows
// out in columns, and the method places frames, buttons and pictures by hand before it connects
// the handlers. That order matters, because the local pointers are null until BuildTab has run.
// The environment tab is built in two passes, the second adding its advanced section.
constexpr const char* kForm = "frm_TankGuided";
constexpr const char* kVrn = "VRN";
constexpr const char* kAdvanced = "APPID_FRMCOMMON_CMDADVNCD";
// The default pitch of Stack, also used where something is placed by hand below stacked rows, such
// as the thin-layer notice and the strapping grid. A change here moves those along with the rows,
// but the frame heights are separate numbers and must be checked by hand.
constexpr int kRow = 360;
// The environment tab's frame of the chosen measurement mode, and its picture's width.
constexpr int kModeTop = 2450;
// With kModeTop it also fixes what follows on the tab: the advanced button sits near the bottom of
// this frame and the advanced section starts 100 twips under it, at 2450 + 1500 + 100 = 4050.
constexpr int kModeHeight = 1500;
// The height follows from this at 220 to 160: 840 gives 1155, which from a top of 300 ends at
// 1455, just inside the 1500 of the mode frame. A wider picture needs a taller frame.
constexpr int kModePictureWidth = 840;
// The probe tab's rows and where its drawings begin.
constexpr int kProbeRow = 420;
// It bounds the left side as well: the advanced section's width is derived from it, so moving the
// drawings resizes the section.
constexpr int kProbeDrawingLeft = 5850;
constexpr int kLength = w::Length;
// Carried by the frames whose contents this page positions itself, through Stack or by explicit
// geometry.
constexpr unsigned kOwn = kRowOwnLayout;
constexpr unsigned kAside = kRowUnplaced;  // placed by the page, not stacked

// Places the rows that go `in` one container (none: the tab) down from `top`, one each kRow: a
// value at 2400 twips with its label, without the label's icon, at 120; a check box, option
// button or caption at 120. Frames and the rows set aside are the page's to place.
void Stack(std::span<const PageRow> rows, const std::vector<QWidget*>& built, const char* in,
           int top, int pitch = kRow) {
    // The two sequences run in parallel: built[k] must be the widget of rows[k], so pass the
    // vector that came from the very same table. The order of the table is the order on the
    // screen.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const PageRow& r = rows[k];
        // Container names are compared by content. With no container given, only rows that name
        // none match, so a tab's own rows and those of its frames are stacked by separate calls.
        const bool here = in ? (r.in && std::strcmp(r.in, in) == 0) : !r.in;
        if (!here || r.kind == Ctl::Frame || (r.flags & kAside)) continue;
        // These three kinds have their label in the left column and so start at 2400; the others
        // carry their own text and start at 120.
        const bool value = r.kind == Ctl::Text || r.kind == Ctl::Number || r.kind == Ctl::Combo;
        MoveTwips(built[k], value ? 2400 : 120, top);
        if (r.label) {
            // The label is looked up by name under the control's own parent, so it has to be a
            // sibling of the control, and both positions are relative to that same container.
            auto* l = Child<w::ctx_GDXLabel>(built[k]->parentWidget(), r.label);
            binding::Set(l, "IconEnable", false);
            MoveTwips(l, 120, top);
        }
        // Only a placed row gets here, so skipped rows leave no gap. A row flagged kRowHidden is
        // not skipped and does use up a line.
        top += pitch;
    }
}

// Gives an advanced section the full page width; only its top and height differ between tabs. The
// probe tab does not use it, as its section must stop short of the drawings.
void Section(QWidget* f, int top, int height) {
    f->setGeometry(4 / kTwipsPerPixel, top / kTwipsPerPixel, 9000 / kTwipsPerPixel,
                   height / kTwipsPerPixel);
}

// Sets position and size together, relative to the parent widget, where MoveTwips is given a
// position only.
void Twips(QWidget* c, int left, int top, int width, int height) {
    c->setGeometry(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                   height / kTwipsPerPixel);
}

// A handler whose failure is reported under its procedure's name.
template <class F>
auto Reported(const char* procedure, F f) {
    // The closure copies both the name pointer and the callable, since it runs long after the
    // builder has returned. The name must therefore outlive the connection, which string literals
    // do.
    return [procedure, f] {
        try {
            f();
        } catch (const std::exception& e) {
            // Only exceptions derived from std::exception end here; they are reported instead of
            // travelling on into Qt's signal delivery.
            gs_ReportException(e, kForm, procedure, false);
        }
    };
}

}  // namespace

// Fills tab 0: three stacked values and the advanced button on the left, the two drawings on the
// right, and the advanced section under the button. The handlers are connected last, so changes
// made while the rows are being built reach none of them.
void frm_TankGuided::BuildProbeTab() {
    constexpr const char* f = "fm_ProbeAdvanced";
    w::ctx_GDXComboBox* probe = nullptr;
    QPushButton* advanced = nullptr;
    QLabel *picture = nullptr, *angle = nullptr;
    QGroupBox* frame = nullptr;
    w::ctx_GDXTextBox* reference = nullptr;
    const PageRow rows[] = {
        {.name = "ctx_cboProbeType",
         .kind = Ctl::Combo,
         .tag = "DefaultProtected-ProbeType",
         .families = kVrn,
         .label = "ctx_lblProbeType",
         .into = probe},
        {.name = "ctx_txtProbeLength",
         .kind = Ctl::Number,
         .tag = "DefaultProtected-ProbeLength",
         .families = kVrn,
         .label = "ctx_lblProbeLength",
         .unitType = kLength,
         .unitCaption = "mm"},
        {.name = "ctx_txtHoldOff",
         .kind = Ctl::Number,
         .tag = "Sip-HoldOffDist",
         .families = kVrn,
         .label = "ctx_lblHoldOff",
         .unitType = kLength},
        {.name = "cmd_ProbeAdvanced",
         .kind = Ctl::Button,
         .key = "APPID_CMDADVANCED",
         .flags = kAside,
         .into = advanced},
        {.name = "pic_ProbeType", .kind = Ctl::Picture, .flags = kAside, .into = picture},
        {.name = "pic_ProbeAngle", .kind = Ctl::Picture, .flags = kAside, .into = angle},
        {.name = f, .kind = Ctl::Frame, .key = kAdvanced, .flags = kOwn, .into = frame},
        {.name = "ctx_cboProcessSeal",
         .kind = Ctl::Combo,
         .tag = "SipAux-TankSeal",
         .families = kVrn,
         .versions = "2F0",
         .label = "ctx_lblProcessSeal",
         .in = f},
        {.name = "ctx_cboProcessSealBackground",
         .kind = Ctl::Combo,
         .tag = "SipAux-TankSeal",
         .families = kVrn,
         .versions = "2F0",
         .in = f,
         .flags = kRowHidden},
        {.name = "ctx_txtProbeAngle",
         .kind = Ctl::Number,
         .tag = "Sip-ProbeAngle",
         .families = kVrn,
         .label = "ctx_lblProbeAngle",
         .in = f,
         .digits = 1},
        {.name = "ctx_cboRemoteHousing",
         .kind = Ctl::Combo,
         .tag = "DefaultProtected-RemoteHousing",
         .families = kVrn,
         .versions = "0A5",
         .label = "ctx_lblRemoteHousing",
         .in = f},
        {.name = "lbl_UserDefProbeSettings",
         .kind = Ctl::Caption,
         .key = "APPID_FRMTANKGUIDED_LBLUSERDEFPROBESETTINGS",
         .in = f},
        {.name = "ctx_txtTCL",
         .kind = Ctl::Number,
         .tag = "Sip-TCL",
         .families = kVrn,
         .label = "ctx_lblTCL",
         .in = f,
         .unitType = kLength},
        {.name = "ctx_cboEndPulsePolarity",
         .kind = Ctl::Combo,
         .tag = "Sip-ProbeEndPulsePolarity",
         .families = kVrn,
         .maxVersions = "2A1",
         .label = "ctx_lblEndPulsePolarity",
         .in = f},
        {.name = "ctx_txtPropFactor",
         .kind = Ctl::Number,
         .tag = "Sip-PropagationFactor",
         .families = kVrn,
         .label = "ctx_lblPropFactor",
         .in = f,
         .digits = 5},
        {.name = "ctx_txtRefPulseAmpl",
         .kind = Ctl::Number,
         .tag = "Sip-RefPulseAmpl",
         .families = kVrn,
         .label = "ctx_lblRefPulseAmpl",
         .in = f,
         .unitType = w::ELECTRICPOTENTIAL,
         .into = reference},
        {.name = "ctx_txtProbeImpedance",
         .kind = Ctl::Number,
         .tag = "Sip-ProbeImpedance",
         .families = kVrn,
         .label = "ctx_lblProbeImpedance",
         .in = f,
         .digits = 2},
    };
    // From here on the into pointers are set; nothing above may use them.
    const std::vector<QWidget*> built = BuildTab(0, nullptr, rows);
    // The rows on the left, a line apart; the drawings on the right, clear of the section.
    Stack(rows, built, nullptr, 240, kProbeRow);
    // Ten rows of the section are stacked, counting the hidden ctx_cboProcessSealBackground, which
    // takes the second line. They run from 360 to 360 + 9 * 420 = 4140.
    Stack(rows, built, f, 360, kProbeRow);
    // The amplitude is in millivolts whatever the default unit.
    binding::Set(reference, "DeviceUnit", 36);
    binding::Set(reference, "OutputUnit", 36);
    // Three rows are stacked on the tab itself, at 240, 660 and 1080, so the button takes the
    // fourth line at 1500. A row added there needs the 3 raised here and in the section's top
    // below.
    MoveTwips(advanced, 120, 240 + 3 * kProbeRow);
    // As wide as the drawing and the marks' words beside it.
    Twips(picture, kProbeDrawingLeft, 240, 3975, 3300);
    // The first drawing ends at 240 + 3300 = 3540, so this one starts 150 twips below it.
    Twips(angle, kProbeDrawingLeft, 3690, 3975, 1800);
    // The top is 720 + 3 * 420 = 1980, under the button. The width of 5726 from a left of 4 ends
    // at 5730, which leaves 120 twips before the drawings. The height of 600 + 10 * 420 = 4800
    // holds the ten stacked rows; a new row in the section needs the 10 raised.
    Twips(frame, 4, 720 + 3 * kProbeRow, kProbeDrawingLeft - 124, 600 + 10 * kProbeRow);
    // The labels on the pictures; the load names their registers in them.
    BuildRows(picture, nullptr,
              {{.name = "lbl_picProbeLength", .kind = Ctl::Picture},
               {.name = "lbl_picHoldOff", .kind = Ctl::Picture}});
    // The drawing itself is the parent, so the label moves and hides with it. This is possible
    // only after BuildTab has set the pointer.
    BuildRows(angle, nullptr, {{.name = "lbl_picProbeAngle", .kind = Ctl::Picture}});
    connect(probe, &w::ctx_GDXComboBox::OutputValueChange, this,
            Reported("ctx_cboProbeType_OutputValueChange",
                     [this] { ctx_cboProbeType_OutputValueChange(); }));
    connect(advanced, &QPushButton::clicked, this, [this] { cmd_ProbeAdvanced_Click(); });
}

// Fills tab 1 in the same order as the probe tab: build, stack, place by hand, connect. The four
// values on the tab itself stand at 240, 600, 960 and 1320, and the advanced section begins below
// them at 1800.
void frm_TankGuided::BuildGeometryTab() {
    constexpr const char* f = "fm_GeometryAdvanced";
    w::ctx_GDXComboBox* mounting = nullptr;
    QPushButton* advanced = nullptr;
    QLabel* picture = nullptr;
    QGroupBox* frame = nullptr;
    const PageRow rows[] = {
        {.name = "ctx_txtTankHeight",
         .kind = Ctl::Number,
         .tag = "Sip-TankHeight_R",
         .families = kVrn,
         .label = "ctx_lblTankHeight",
         .unitType = kLength},
        {.name = "ctx_cboMountingType",
         .kind = Ctl::Combo,
         .tag = "Sip-MountingType",
         .families = kVrn,
         .versions = "1A4",
         .label = "ctx_lblMountingType",
         .into = mounting},
        {.name = "ctx_cboInnerDiameter",
         .kind = Ctl::Combo,
         .tag = "Sip-PipeDiameter",
         .families = kVrn,
         .versions = "1A4",
         .label = "ctx_lblInnerDiameter"},
        {.name = "ctx_txtNozzleHeight",
         .kind = Ctl::Number,
         .tag = "Sip-NozzleHeight",
         .families = kVrn,
         .versions = "1A4",
         .label = "ctx_lblNozzleHeight",
         .unitType = kLength,
         .unitCaption = "mm"},
        {.name = "cmd_GeometryAdvanced",
         .kind = Ctl::Button,
         .key = "APPID_CMDADVANCED",
         .flags = kAside,
         .into = advanced},
        {.name = "pic_Geometry", .kind = Ctl::Picture, .flags = kAside, .into = picture},
        {.name = f, .kind = Ctl::Frame, .key = kAdvanced, .flags = kOwn, .into = frame},
        {.name = "ctx_chkShowZeroBelowProbeEnd",
         .kind = Ctl::Check,
         .tag = "Sip-TankPresentation.Show_level_below_probe_end_as_zero",
         .families = kVrn,
         .in = f},
        {.name = "ctx_txtCalibDist",
         .kind = Ctl::Number,
         .tag = "Sip-CalibrationDist",
         .families = kVrn,
         .label = "ctx_lblCalibDist",
         .in = f,
         .unitType = kLength},
        {.name = "ctx_txtDistOffset",
         .kind = Ctl::Number,
         .tag = "Sip-OffsetDist_G",
         .families = kVrn,
         .label = "ctx_lblDistOffset",
         .in = f,
         .unitType = kLength},
        {.name = "ctx_cboTankMaterial",
         .kind = Ctl::Combo,
         .tag = "Sip-TankMaterial",
         .families = kVrn,
         .versions = "2A2",
         .label = "ctx_lblTankMaterial",
         .in = f},
    };
    const std::vector<QWidget*> built = BuildTab(1, nullptr, rows);
    Stack(rows, built, nullptr, 240);
    // The check box comes first at 300 and the tank material last at 300 + 3 * 360 = 1380, within
    // the section's height of 2400. Rows are added at this pitch without any change to the frame
    // until that height is used up.
    Stack(rows, built, f, 300);
    MoveTwips(advanced, 7000, 240);
    picture->setScaledContents(true);
    Twips(picture, 6000, 900, 2800, 3000);
    Section(frame, 1800, 2400);
    connect(mounting, &w::ctx_GDXComboBox::OutputValueChange, this,
            Reported("ctx_cboMountingType_OutputValueChange",
                     [this] { ctx_cboMountingType_OutputValueChange(); }));
    connect(advanced, &QPushButton::clicked, this, [this] { cmd_GeometryAdvanced_Click(); });
}

// Fills tab 2. The four measurement modes share one place on the tab, each with its own frame, and
// only one frame shows at a time. Some registers appear in two of these frames, so their controls
// come in pairs that KeepInStep is called on when either one changes.
void frm_TankGuided::BuildEnvironmentTab() {
    constexpr const char* modes = "fm_MeasMode";
    constexpr const char* process = "fm_ProcessCond";
    constexpr const char* selected[] = {"fm_MeasModeSelected0", "fm_MeasModeSelected1",
                                        "fm_MeasModeSelected2", "fm_MeasModeSelected3"};
    std::array<w::ctx_GDXOptionButton*, 4> mode{};
    std::array<QGroupBox*, 2> frames{};
    std::array<QGroupBox*, 4> shown{};
    std::array<QLabel*, 4> pictures{};
    std::array<w::ctx_GDXComboBox*, 2> range{};
    std::array<w::ctx_GDXTextBox*, 2> upper{};
    // The arrays are captured by reference because each row's into must refer to this function's
    // own elements, which are read after the build. The four options share one name and are told
    // apart by the Index set later.
    const auto option = [&](const char* tag, int k) {
        return PageRow{.name = "ctx_optMeasMode",
                       .kind = Ctl::Option,
                       .tag = tag,
                       .families = kVrn,
                       .in = modes,
                       .flags = kAside,
                       .into = mode[std::size_t(k)]};
    };
    const auto frame = [&](int k) {
        return PageRow{.name = selected[k],
                       .kind = Ctl::Frame,
                       .flags = kOwn | kAside,
                       .into = shown[std::size_t(k)]};
    };
    const auto picture = [&](int k) {
        return PageRow{.name = kModePictures[k].name,
                       .kind = Ctl::Picture,
                       .in = selected[k],
                       .flags = kAside,
                       .into = pictures[std::size_t(k)]};
    };
    // The dielectric range boxes belong to modes 0 and 1 and the upper product boxes to modes 2
    // and 3. Index k of range therefore means mode k, while index k of upper means mode k + 2.
    const PageRow rows[] = {
        {.name = modes,
         .kind = Ctl::Frame,
         .key = "APPID_FRMTANKGUIDED_FMMEASMODE",
         .flags = kOwn,
         .into = frames[0]},
        option("Sip-MeasMode.LiquidLevel", 0),
        option("Sip-MeasMode.SolidLevel", 1),
        option("Sip-MeasMode.Submerged", 2),
        option("Sip-MeasMode.ProductAndInterface", 3),
        {.name = process,
         .kind = Ctl::Frame,
         .key = "APPID_FRMTANKGUIDED_FMPROCESSCOND",
         .flags = kOwn,
         .into = frames[1]},
        {.name = "ctx_cboTypicalInterfaceCondition",
         .kind = Ctl::Combo,
         .tag = "SipAux-TypicalInterfaceCondition",
         .families = kVrn,
         .versions = "2G0",
         .label = "ctx_lblTypicalInterfaceCondition",
         .in = process},
        {.name = "ctx_chkTERapid",
         .kind = Ctl::Check,
         .tag = "Sip-TankEnvironment.Rapid_Changes",
         .families = kVrn,
         .in = process},
        frame(0),
        picture(0),
        frame(1),
        picture(1),
        frame(2),
        picture(2),
        frame(3),
        picture(3),
        {.name = "ctx_cboProdDCRange0",
         .kind = Ctl::Combo,
         .tag = "Sip-ProductDielecRange",
         .families = kVrn,
         .label = "ctx_lblProdDCRange0",
         .in = selected[0],
         .into = range[0]},
        {.name = "ctx_txtUpperDC0",
         .kind = Ctl::Number,
         .tag = "Sip-UpperProductDC",
         .families = kVrn,
         .label = "ctx_lblUpperDCImmersed",
         .in = selected[2],
         .into = upper[0]},
        {.name = "ctx_cboProdDCRange1",
         .kind = Ctl::Combo,
         .tag = "Sip-ProductDielecRange",
         .families = kVrn,
         .label = "ctx_lblProdDCRange1",
         .in = selected[1],
         .into = range[1]},
        {.name = "ctx_txtUpperDC1",
         .kind = Ctl::Number,
         .tag = "Sip-UpperProductDC",
         .families = kVrn,
         .label = "ctx_lblUpperDCLvlInterface",
         .in = selected[3],
         .into = upper[1]},
    };
    const std::vector<QWidget*> built = BuildTab(2, nullptr, rows);
    // The bare 4s here and in the next line are pixels, unlike the divided numbers, which are
    // twips. The second frame ends at 1300 + 1100 = 2400, just above kModeTop.
    frames[0]->setGeometry(4, 4, 9000 / kTwipsPerPixel, 1200 / kTwipsPerPixel);
    frames[1]->setGeometry(4, 1300 / kTwipsPerPixel, 9000 / kTwipsPerPixel, 1100 / kTwipsPerPixel);
    Stack(rows, built, process, 300);
    for (int k = 0; k < 4; ++k) {
        w::ctx_GDXOptionButton* o = mode[std::size_t(k)];
        binding::Set(o, "Index", k);
        // The options stand side by side at 120, 2320, 4520 and 6720, which is why their rows are
        // set aside from Stack. Each warning mark goes under its option at the same left.
        MoveTwips(o, 120 + k * 2200, 300);
        connect(o, &w::ctx_GDXOptionButton::OutputValueChange, this,
                Reported("ctx_optMeasMode_OutputValueChange",
                         [this, k] { ctx_optMeasMode_OutputValueChange(k); }));
        // The mark is owned by the frame of the options, which deletes it, so no pointer is kept.
        // Its object name carries the mode's number, from img_MeasModeNotSupported0 to
        // img_MeasModeNotSupported3.
        auto* mark = new QToolButton(frames[0]);
        mark->setObjectName(QString("img_MeasModeNotSupported%1").arg(k));
        mark->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        mark->setAutoRaise(true);
        mark->setToolTip(AppQ("APPID_FRMTANKGUIDED_IMGMEASMODEUNSUPPORTED_INFOMSG"));
        // The mode number is captured by value, as the loop variable is gone by the time of a
        // click.
        connect(mark, &QToolButton::clicked, this,
                [this, k] { img_MeasModeNotSupported_Click(k); });
        MoveTwips(mark, 120 + k * 2200, 660);
        // One frame per measurement mode, the chosen one shown, as wide as the frames above it.
        // Its picture stands whole at its right, at the drawing's own proportions.
        Twips(shown[std::size_t(k)], 60, kModeTop, 9000, kModeHeight);
        // Mode 0 is the starting state. The frames lie exactly on top of each other, so two
        // visible at once would cover one another.
        shown[std::size_t(k)]->setVisible(k == 0);
        pictures[std::size_t(k)]->setScaledContents(true);
        Twips(pictures[std::size_t(k)], 9000 - 120 - kModePictureWidth, 300, kModePictureWidth,
              kModePictureWidth * 220 / 160);
        Stack(rows, built, selected[k], 300);
    }
    for (int k = 0; k < 2; ++k) {
        connect(range[std::size_t(k)], &w::ctx_GDXComboBox::OutputValueChange, this,
                Reported("ctx_cboProdDCRange_OutputValueChange",
                         [this, k] { KeepInStep("ctx_cboProdDCRange", k, true); }));
        // The + 2 turns the pair's index into its mode: upper[0] stands in the frame of mode 2 and
        // upper[1] in that of mode 3. The 300 is the top at which Stack put the box.
        DCButtons(shown[std::size_t(k + 2)], upper[std::size_t(k)], k, 300);
        connect(upper[std::size_t(k)], &w::ctx_GDXTextBox::OutputValueChange, this,
                Reported("ctx_txtUpperDC_OutputValueChange",
                         [this, k] { KeepInStep("ctx_txtUpperDC", k, false); }));
    }
    // Comes last, so that the mode frames already exist when the advanced button is raised above
    // them.
    BuildEnvironmentAdvanced();
}

// Adds a second set of rows to tab 2, with a table and a built vector of its own. The two must not
// be mixed with those of BuildEnvironmentTab, since Stack pairs them by index.
void frm_TankGuided::BuildEnvironmentAdvanced() {
    constexpr const char* f = "fm_EnvironmentAdvanced";
    QPushButton* advanced = nullptr;
    QGroupBox* frame = nullptr;
    w::ctx_GDXTextBox* vapor = nullptr;
    QLabel *info = nullptr, *unsupported = nullptr;
    const PageRow rows[] = {
        {.name = "cmd_EnvironmentAdvanced",
         .kind = Ctl::Button,
         .key = "APPID_CMDADVANCED",
         .flags = kAside,
         .into = advanced},
        {.name = f, .kind = Ctl::Frame, .key = kAdvanced, .flags = kOwn, .into = frame},
        {.name = "ctx_txtVaporDC",
         .kind = Ctl::Number,
         .tag = "Sip-VaporDC",
         .families = kVrn,
         .label = "ctx_lblVaporDC",
         .in = f,
         .into = vapor},
        {.name = "ctx_cboLowerProductDCRange",
         .kind = Ctl::Combo,
         .tag = "Sip-LowerProductDCRange",
         .families = kVrn,
         .label = "ctx_lblLowerProdDCRange",
         .in = f},
        {.name = "ctx_txtMaxUpperProdThick",
         .kind = Ctl::Number,
         .tag = "MeasInfo-MaxUpperProductThickness",
         .families = kVrn,
         .label = "ctx_lblMaxUpperProdThick",
         .in = f,
         .unitType = kLength,
         .unitCaption = "mm",
         .flags = kRowInput},
        {.name = "ctx_chkUseThinLayer",
         .kind = Ctl::Check,
         .tag = "Sip-TankPresentation.Use_Thin_Surface_Intersection_Estimation",
         .families = kVrn,
         .versions = "2L0",
         .in = f},
        {.name = "img_info", .kind = Ctl::Picture, .in = f, .flags = kAside, .into = info},
        {.name = "lbl_TLDNotSupported",
         .kind = Ctl::Caption,
         .key = "APPID_FRMTANKGUIDED_TLD_NOTSUPPORTED",
         .in = f,
         .flags = kAside,
         .into = unsupported},
    };
    const std::vector<QWidget*> built = BuildTab(2, nullptr, rows);
    Stack(rows, built, f, 300);
    // The button opens more of the chosen mode's settings: it stands in that mode's frame,
    // under its rows, and the section it opens under the frame.
    MoveTwips(advanced, 180, kModeTop + kModeHeight - 120 - 400);
    // The button is a child of the tab, not of the mode frames it stands over, so one button
    // serves all four modes. It has to be above them in the stacking order to be seen and clicked.
    advanced->raise();
    Section(frame, kModeTop + kModeHeight + 100, 2400);
    // The vapor value is the section's first row, hence the same top of 300. It has no twin in
    // another frame and passes -1 where the paired boxes pass their index.
    DCButtons(frame, vapor, -1, 300);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    // The notice has a row of its own under the check box it explains, across the frame: beside
    // the box's caption it ran past the page's edge.
    MoveTwips(info, 120, 300 + 4 * kRow);
    unsupported->setWordWrap(true);
    unsupported->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Four rows are stacked above, the last at 1380, so the notice starts at 300 + 4 * 360 = 1740
    // and ends at 2340, inside the section's 2400. A fifth stacked row would land on it unless the
    // 4 is raised.
    Twips(unsupported, 480, 300 + 4 * kRow, 9000 - 480 - 120, 600);
    connect(advanced, &QPushButton::clicked, this, [this] { cmd_EnvironmentAdvanced_Click(); });
    // The device's support of the thin-layer estimation, never shown.
    BuildRows(this, nullptr,
              {{.name = "ctx_chkTLSupported",
                .kind = Ctl::Check,
                .tag = "Standard-InterfaceStatus.Config_Supports_Thin_Interface_Estimation",
                .families = kVrn,
                .versions = "2L0",
                .flags = kRowInput | kRowHidden}});
}

// Fills tab 3: the seven calculation methods on the left and, in one shared place on the right, a
// frame for the strapping table and one for the ideal shapes. Both frames have an offset box for
// the same register.
void frm_TankGuided::BuildVolumeTab() {
    constexpr const char* methods = "fm_VolumeCalcMethod";
    constexpr const char* strap = "fm_VolumeCalcMethod_StrapTable";
    constexpr const char* ideal = "fm_VolumeCalcMethod_Ideal";
    std::array<w::ctx_GDXOptionButton*, 7> method{};
    std::array<QGroupBox*, 3> frames{};
    std::array<w::ctx_GDXTextBox*, 2> offset{};
    QLabel* picture = nullptr;
    const auto option = [&](const char* tag, int k) {
        return PageRow{.name = "ctx_optVolCalcMethod",
                       .kind = Ctl::Option,
                       .tag = tag,
                       .families = kVrn,
                       .in = methods,
                       .into = method[std::size_t(k)]};
    };
    // Makes the offset row of one frame; the index chooses the array element that receives the
    // box, 0 for the strapping table and 1 for the ideal shapes.
    const auto offsetRow = [&](const char* name, const char* label, const char* in, int k) {
        return PageRow{.name = name,
                       .kind = Ctl::Number,
                       .tag = "Vol-VolumeOffs",
                       .families = kVrn,
                       .label = label,
                       .in = in,
                       .unitType = w::VOLUMEE,
                       .into = offset[std::size_t(k)]};
    };
    const PageRow rows[] = {
        {.name = methods,
         .kind = Ctl::Frame,
         .key = "APPID_FRMTANKGUIDED_FMVOLCALCMETHOD",
         .flags = kOwn,
         .into = frames[0]},
        option("Vol-TankGeometry.None", 0),
        option("Vol-TankGeometry.Use_Strapping_Table", 1),
        option("Vol-TankGeometry.Ideal_Sphere", 2),
        option("Vol-TankGeometry.Ideal_Vertical_Cylinder", 3),
        option("Vol-TankGeometry.Ideal_Horizontal_Cylinder", 4),
        option("Vol-TankGeometry.Ideal_Vertical_Bullet", 5),
        option("Vol-TankGeometry.Ideal_Horizontal_Bullet", 6),
        {.name = strap, .kind = Ctl::Frame, .flags = kOwn, .into = frames[1]},
        {.name = ideal, .kind = Ctl::Frame, .flags = kOwn, .into = frames[2]},
        {.name = "ctx_txtVolL1",
         .kind = Ctl::Number,
         .tag = "Vol-L1",
         .families = kVrn,
         .label = "ctx_lblVolL1",
         .in = ideal,
         .unitType = kLength},
        {.name = "ctx_txtVolL2",
         .kind = Ctl::Number,
         .tag = "Vol-L2",
         .families = kVrn,
         .label = "ctx_lblVolL2",
         .in = ideal,
         .unitType = kLength},
        {.name = "img_VolIdealPic",
         .kind = Ctl::Picture,
         .in = ideal,
         .flags = kAside,
         .into = picture},
        offsetRow("ctx_txtVolOffset0", "ctx_lblVolOffset0", strap, 0),
        offsetRow("ctx_txtVolOffset1", "ctx_lblVolOffset1", ideal, 1),
    };
    const std::vector<QWidget*> built = BuildTab(3, nullptr, rows);
    frames[0]->setGeometry(4, 4, 3200 / kTwipsPerPixel, 3000 / kTwipsPerPixel);
    for (QGroupBox* f : {frames[1], frames[2]}) {
        f->setGeometry(3400 / kTwipsPerPixel, 4, 5600 / kTwipsPerPixel, 3000 / kTwipsPerPixel);
        // Both start hidden, because they cover the same area and the page opens with neither
        // method chosen here.
        f->hide();
    }
    // The seven methods run from 300 to 300 + 6 * 360 = 2460 in a frame 3000 high. In the ideal
    // frame the offset is listed last and lands third, at 1020, which leaves the picture room from
    // 1500 on.
    for (const char* in : {methods, strap, ideal}) Stack(rows, built, in, 300);
    picture->setScaledContents(true);
    Twips(picture, 600, 1500, 1500, 1200);
    for (int k = 0; k < 7; ++k) {
        binding::Set(method[std::size_t(k)], "Index", k);
        connect(method[std::size_t(k)], &w::ctx_GDXOptionButton::OutputValueChange, this,
                Reported("ctx_optVolCalcMethod_OutputValueChange",
                         [this, k] { ctx_optVolCalcMethod_OutputValueChange(k); }));
    }
    for (int k = 0; k < 2; ++k) {
        // The offset is entered in litres, whatever the default unit.
        binding::Set(offset[std::size_t(k)], "DeviceUnit", 20);
        // Both units are set before the connect that follows, so a change they cause does not
        // reach the offset handler.
        binding::Set(offset[std::size_t(k)], "OutputUnit", 20);
        connect(offset[std::size_t(k)], &w::ctx_GDXTextBox::OutputValueChange, this,
                Reported("ctx_txtVolOffset_OutputValueChange",
                         [this, k] { ctx_txtVolOffset_OutputValueChange(k); }));
    }
    // The frame is the Qt parent and deletes the grid; the member is only a way to reach it.
    grd_StrapTable = new grd_ctlStrapTable(frames[1]);
    grd_StrapTable->setObjectName("grd_StrapTable");
    // The grid starts at 720, one line below the offset row, and its height of 2160 ends it at
    // 2880. That leaves 120 twips to the frame's lower edge, the same margin as at its left and
    // right.
    Twips(grd_StrapTable, 120, 360 + kRow, 5360, 2880 - 360 - kRow);
}

}  // namespace gdx::pages
