/*
 * Builds the tank settings page: five tabs for the antenna of two device families, the tank's
 * geometry, the process conditions, the volume calculation and the antenna of the third family.
 * Tables of rows create the entries and fill the member pointers, then handlers are connected that
 * swap drawings, move the marks on them and enable dependent entries. A tab's data travels as a
 * list of bound controls plus register records for what no single control holds, such as flag
 * bits. Reads copy records into the members and then into the boxes; a store runs the other way
 * first, then takes the stored records back. The order of records in a list is a contract between
 * the function that builds it and the one that takes it.
 */
#include "gdx/pages/tank/tank.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/windowplace.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/tank/tankwidgets.h"
#include "gdx/pages/tank/volume.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using namespace tank;

namespace {

// Serves as the page's name in error reports, as the section of the saved window settings and as
// the prefix of the group names, so changing it loses the panel states users have saved.
constexpr const char* kForm = "frm_Tank";
constexpr const char* kYsoldeBrask = "YSL,BSK";
constexpr const char* kAllFamilies = "YSL,BSK,KLT";
// Three comma-separated places like kAllFamilies, the last one left empty.
constexpr const char* kFrom2B0 = "2B0,2B0,";

// A mark on a picture names its register; the register id is no language key, so it stays out
// of the Tag that the language loader reads.
QLabel* Mark(QWidget* parent, const char* name, const char* tag) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // The mark stands on the drawing: on a ground of its own, so that no line of the drawing
    // runs through its text.
    l->setAutoFillBackground(true);
    l->setMargin(1);
    // AfterBinding reads this property back to fetch the mark's text from the device description;
    // until then the label is empty.
    binding::Set(l, "PictureTag", tag);
    return l;
}

}  // namespace

// ---- picture rules ----

AntennaPicture YsoldeBraskAntenna(std::int32_t v) {
    // Each result gives the file name without its family prefix, the height of the hold-off mark,
    // and three flags for the pipe mark, the pipe diameter entry and the connection length entry.
    // Type 0 and an unknown type share one drawing, but type 0 alone opens the connection length.
    // For example, 17 gives the process seal with the mark at 108 and all flags off, while 7 has
    // no case and falls to the default.
    switch (v) {
        case 0:
            return {"Antenna-Userdefined.jpg", 75, true, true, true};
        case 1:
        case 2:
        case 5:
        case 6:
        case 9:
        case 10:
        case 21:
        case 22:
        case 31:
        case 32:
            return {"Antenna-Cone.jpg", 75, false, false, false};
        case 13:
        case 14:
        case 23:
        case 24:
        case 25:
        case 26:
            return {"Antenna-Pipe.jpg", 75, true, true, false};
        case 15:
            return {"Antenna-Rod.jpg", 75, false, false, false};
        case 16:
            return {"Antenna-Parabolic.jpg", 75, false, false, false};
        case 17:
        case 18:
        case 19:
        case 20:
            return {"Antenna-ProcessSeal.jpg", 108, false, false, false};
        case 27:
            return {"Antenna-PipeArrayFlanged.jpg", 75, true, true, false};
        case 28:
            return {"Antenna-PipeArrayHatched.jpg", 88, true, true, false};
        case 29:
            return {"Antenna-Rod100.jpg", 84, false, false, false};
        case 30:
            return {"Antenna-Rod250.jpg", 88, false, false, false};
        default:
            return {"Antenna-Userdefined.jpg", 75, true, true, false};
    }
}

// Starts from the user-defined drawing and overrides it by range. The cone branch changes just the
// file, so height 75 and the flags stay; the other branches replace the whole record. The last
// flag is set for type 0 alone, so 3 gives the cone at 75, 11 the process seal at 108, and 15
// keeps the user-defined drawing with the flag off.
AntennaPicture KeltAntenna(std::int32_t v) {
    AntennaPicture p{"Antenna-Userdefined.jpg", 75, false, false, v == 0};
    if ((v >= 1 && v <= 5) || (v >= 30 && v <= 34))
        p.file = "Antenna-Cone.jpg";
    else if (v >= 10 && v <= 12)
        p = {"Antenna-ProcessSeal.jpg", 108, false, false, false};
    else if (v == 20)
        p = {"Antenna-Rod_Short.jpg", 84, false, false, false};
    else if (v == 21)
        p = {"Antenna-Rod_Long.jpg", 92, false, false, false};
    return p;
}

// Picks the drawing and the heights of two marks from the tank shape t and the bottom type u. For
// example, "YSL" with t 4, u 2 and the advanced view gives "YsoldeBrask_Cubical-Dome_Advanced.jpg"
// with R at 157 and C at 272. The basic view has R at 170 instead.
std::optional<TankPicture> TankPictureOf(const std::string& deviceType, bool pipeMeasurement,
                                         std::int32_t t, std::int32_t u, bool advanced) {
    // The type is compared in lower case, so callers may pass it in either case.
    const std::string type = Lower(deviceType);
    const std::string family = type == "ysl" || type == "bsk" ? "YsoldeBrask"
                               : type == "klt"                ? "Kelt"
                                                              : "";
    struct Row {
        const char* shape;
        int rAdvanced, rBasic, c;
    };
    std::optional<Row> row;
    const Row flat{"_VertCyl-Flat_", 157, 170, 272};
    // Tested before the shape, so a pipe measurement on this family shows the pipe whatever t and
    // u hold. The other families ignore the flag.
    if (type == "klt" && pipeMeasurement) {
        row = Row{"_TankPipe_", 157, 170, 272};
    } else if (t == 0) {
        row = flat;
    } else if (t == 1 || t == 4) {
        // Shapes 1 and 4 are the ones whose bottom type matters; they share the switch and differ
        // in the drawing. Bottom types 0 and 1 both mean the flat drawing.
        const bool cube = t == 4;
        switch (u) {
            case 0:
            case 1:
                row = Row{cube ? "_Cubical-Flat_" : "_VertCyl-Flat_", 157, 170, 272};
                break;
            case 2:
                row = Row{cube ? "_Cubical-Dome_" : "_VertCyl-Dome_", 157, 170, 272};
                break;
            case 3:
                row = Row{cube ? "_Cubical-Cone_" : "_VertCyl-Cone_", 157, 170, 272};
                break;
            case 4:
                // The inclined bottom is the one case where the two shapes also differ in height:
                // R stands at 157 on the cubical drawing and at 160 on the cylinder.
                row = cube ? Row{"_Cubical-Inclined_", 157, 170, 276}
                           : Row{"_VertCyl-Inclined_", 160, 170, 276};
                break;
            default:
                break;
        }
    } else if (t == 2) {
        row = Row{"_HorizCyl_", 136, 152, 218};
    } else if (t == 3) {
        row = Row{"_Spherical_", 160, 165, 267};
    }
    // Reached without a row when t is outside 0 to 4, or when t is 1 or 4 and u is outside 0 to 4.
    // The caller then leaves the drawing that is showing.
    if (!row) return std::nullopt;
    // R has a height for each view, but C has one, because s_LoadTankPicture hides the C mark in
    // the basic view.
    return TankPicture{family + row->shape + (advanced ? "Advanced" : "Basic") + ".jpg",
                       advanced ? row->rAdvanced : row->rBasic, row->c};
}

// ---- the page ----

frm_Tank::frm_Tank(QWidget* parent)
    : DevicePage({kForm, "APPID_COMMON_TANK", "APPID_FRMTANK_TAB_", 5, 9975, 7635, 9975, 7635},
                 parent) {
    // The families that each tab is meant for, by tab index. The antenna tab exists twice, first
    // for YSL and BSK and last for KLT, because the two have different entries and drawings.
    static const char* types[] = {"YSL,BSK", "YSL,BSK,KLT", "YSL,BSK,KLT", "YSL,BSK,KLT", "KLT"};
    // Sized before the loop, which takes references into it by index.
    Groups.resize(5);
    for (int i = 0; i < 5; ++i) {
        // The closing {i} ties tab i to group i. GroupValues relies on this one-to-one match when
        // it passes a group index on as a tab index.
        Tabs[std::size_t(i)] = {"", {types[i], "", ""}, {i}};
        auto& g = Groups[std::size_t(i)];
        // The names step by ten: frm_Tank0, frm_Tank10 and so on up to frm_Tank40.
        g.GroupName = std::string(kForm) + std::to_string(10 * i);
        g.TransID = g.CancelID = g.GroupID = kGroupBase + i;
    }
    BuildControls();
}

frm_Tank::~frm_Tank() {
    // The units handler captures this page, so it must be removed before the page is gone, or a
    // later change of units would call into a destroyed object. A negative id means that none was
    // registered.
    if (auto& s = Ctx().o_AppSettings; s && m_unitsHandler >= 0)
        s->RemoveOutputUnitsChange(m_unitsHandler);
    // An exception must not leave a destructor, so failures here are reported instead. The panel
    // states are saved after the groups are removed, so a throw from s_RemoveGroups skips the
    // saving.
    try {
        s_RemoveGroups();
        // Stores 1 for an open panel and 0 for a closed one; AfterBinding reads the same three
        // names back.
        for (const auto& [name, flag] : {std::pair{"AdvStateAntenna1", b_AdvStateAntenna1},
                                         std::pair{"AdvStateGeometry", b_AdvStateGeometry},
                                         std::pair{"AdvStateAntenna2", b_AdvStateAntenna2}})
            s_SaveExtraWindowSetting(kForm, name, RegValue(std::int32_t(flag ? 1 : 0)));
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Unload", false);
    }
}

std::string frm_Tank::DeviceType() const {
    // Gives an empty string without a device. The lower case suits the comparisons in
    // TankPictureOf, which lowers its argument again.
    return o_ActiveDevice ? Lower(o_ActiveDevice->DeviceType()) : std::string();
}

void frm_Tank::BuildControls() {
    // The tabs are built before any signal is connected, because the connections below read member
    // pointers that the rows fill through their .into fields.
    BuildAntennaTab();
    BuildGeometryTab();
    BuildProcessTab();
    fm_Volume = new VolumeCalculation(TabPage(3), kForm);
    (new QVBoxLayout(TabPage(3)))->addWidget(fm_Volume);
    BuildKeltAntennaTab();
    ConnectClicks(this, {{cmd_Antenna1Advanced, &frm_Tank::cmd_Antenna1Advanced_Click},
                         {cmd_GeomAdvanced, &frm_Tank::cmd_GeomAdvanced_Click},
                         {cmd_Antenna2Advanced, &frm_Tank::cmd_Antenna2Advanced_Click}});
    // Pairs each combo box with its member function, so one lambda form serves all four. The page
    // is the context object, so Qt drops the connections when it is destroyed.
    for (auto [combo, change] :
         {std::pair{ctx_cboAntennaType, &frm_Tank::ctx_cboAntennaType_OutputValueChange},
          std::pair{ctx_cboTankType, &frm_Tank::ctx_cboTankType_OutputValueChange},
          std::pair{ctx_cboTankBottomType, &frm_Tank::ctx_cboTankBottomType_OutputValueChange},
          std::pair{ctx_cboAntennaType2, &frm_Tank::ctx_cboAntennaType2_OutputValueChange}})
        connect(combo, &w::ctx_GDXComboBox::OutputValueChange, this,
                [this, f = change] { (this->*f)(); });
    connect(ctx_chkEnablePipeMeas, &w::ctx_GDXCheckBox::OutputValueChange, this,
            [this] { ctx_chkEnablePipeMeas_OutputValueChange(); });
}

// The antenna of the YSL and BSK families: the entries beside the drawing.
void frm_Tank::BuildAntennaTab() {
    // Puts the entries on the left and the drawing on the right; the geometry tab and the second
    // antenna tab are laid out the same way.
    auto* row = new QHBoxLayout(TabPage(0));
    auto* form = new QFormLayout;
    row->addLayout(form);
    // The hold-off distance, pipe diameter and connection length name registers that also have
    // entries on other tabs for KLT. The families field keeps the two sets apart, so a changed tag
    // here usually needs the same change there.
    BuildTab(0, form,
             {{.name = "ctx_cboAntennaType",
               .kind = Ctl::Combo,
               .tag = "Sip-AntennaType",
               .families = kYsoldeBrask,
               .label = "ctx_lblAntennaType",
               .into = ctx_cboAntennaType},
              {.name = "ctx_txtStillPipeDiameter",
               .kind = Ctl::Number,
               .tag = "Sip-PipeDiameter",
               .families = kYsoldeBrask,
               .label = "ctx_lblStillPipeDiameter",
               .unitType = kUnitLength,
               .into = ctx_txtStillPipeDiameter},
              {.name = "ctx_txtHoldOffDistance",
               .kind = Ctl::Number,
               .tag = "Sip-HoldOffDist",
               .families = kYsoldeBrask,
               .label = "ctx_lblHoldOffDistance",
               .unitType = kUnitLength,
               .into = ctx_txtHoldOffDistance},
              {.name = "cmd_Antenna1Advanced",
               .kind = Ctl::Button,
               .key = "APPID_CMDADVANCED",
               .into = cmd_Antenna1Advanced},
              {.name = "fm_AntennaAdvanced",
               .kind = Ctl::Frame,
               .key = "APPID_FRMCOMMON_CMDADVNCD",
               .into = fm_AntennaAdvanced},
              {.name = "ctx_txtTankConnectionLength",
               .kind = Ctl::Number,
               .tag = "Sip-TCL",
               .families = kYsoldeBrask,
               .label = "ctx_lblTankConnctionLength",
               .in = "fm_AntennaAdvanced",
               .unitType = kUnitLength,
               .into = ctx_txtTankConnectionLength},
              {.name = "pic_Antenna",
               .kind = Ctl::Picture,
               .flags = kRowUnplaced,
               .into = pic_Antenna}});
    // The picture row is marked as unplaced, so BuildTab leaves it out of the form and it is added
    // to the layout here. The marks come after BuildTab because they need the picture as their
    // parent; their move positions count from its top left corner.
    row->addWidget(pic_Antenna);
    lbl_PicHoldOff = Mark(pic_Antenna, "lbl_PicHoldOff", "Sip-HoldOffDist");
    lbl_PicPipeDia = Mark(pic_Antenna, "lbl_PicPipeDia", "Sip-PipeDiameter");
    // The pipe mark shows once the antenna type places it; until then it would lie on the
    // hold-off mark.
    lbl_PicPipeDia->hide();
}

void frm_Tank::BuildGeometryTab() {
    auto* row = new QHBoxLayout(TabPage(1));
    auto* form = new QFormLayout;
    row->addLayout(form);

    // The two check boxes name a single bit of a register. They are not listed among the tab's
    // bound controls; s_CreateControlArray attaches them to the records for Sip-Config and
    // Sip-TankPresentation, and MergeRecords carries their values.
    BuildTab(1, form,
             {{.name = "ctx_cboTankType",
               .kind = Ctl::Combo,
               .tag = "Sip-TankShape",
               .families = kAllFamilies,
               .versions = kFrom2B0,
               .label = "ctx_lblTankType",
               .into = ctx_cboTankType},
              {.name = "ctx_cboTankBottomType",
               .kind = Ctl::Combo,
               .tag = "Sip-TankBottomType",
               .families = kAllFamilies,
               .versions = kFrom2B0,
               .label = "ctx_lblTankBottomType",
               .into = ctx_cboTankBottomType},
              {.name = "ctx_txtTankHeight",
               .kind = Ctl::Number,
               .tag = "Sip-TankHeight_R",
               .label = "ctx_lblTankHeight",
               .unitType = kUnitLength,
               .into = ctx_txtTankHeight},
              {.name = "fm_Enablestillpipe", .kind = Ctl::Frame, .into = fm_Enablestillpipe},
              {.name = "ctx_chkEnablePipeMeas",
               .kind = Ctl::Check,
               .tag = "Sip-Config.Pipe_Measurement",
               .families = "KLT",
               .in = "fm_Enablestillpipe",
               .bit = 0,
               .into = ctx_chkEnablePipeMeas},
              {.name = "ctx_txtPipeDiameter",
               .kind = Ctl::Number,
               .tag = "Sip-PipeDiameter",
               .families = "KLT",
               .label = "ctx_lblPipeDiameter",
               .in = "fm_Enablestillpipe",
               .unitType = kUnitLength,
               .into = ctx_txtPipeDiameter},
              {.name = "cmd_GeomAdvanced",
               .kind = Ctl::Button,
               .key = "APPID_CMDADVANCED",
               .into = cmd_GeomAdvanced},
              {.name = "fm_GeomAdvanced",
               .kind = Ctl::Frame,
               .key = "APPID_FRMCOMMON_CMDADVNCD",
               .into = fm_GeomAdvanced},
              {.name = "ctx_txtMinimumOffsetLevel",
               .kind = Ctl::Number,
               .tag = "Sip-BottomOffsetDist_C",
               .families = kAllFamilies,
               .label = "ctx_lblMinimumLevelOffset",
               .in = "fm_GeomAdvanced",
               .unitType = kUnitLength,
               .into = ctx_txtMinimumOffsetLevel},
              {.name = "ctx_txtCalibrationDistance",
               .kind = Ctl::Number,
               .tag = "Sip-CalibrationDist",
               .families = kAllFamilies,
               .label = "ctx_lblCalibrationDistance",
               .in = "fm_GeomAdvanced",
               .unitType = kUnitLength,
               .into = ctx_txtCalibrationDistance},
              {.name = "ctx_txtDistanceOffset",
               .kind = Ctl::Number,
               .tag = "Sip-OffsetDist_G",
               .families = kAllFamilies,
               .label = "ctx_lblDistanceOffset",
               .in = "fm_GeomAdvanced",
               .unitType = kUnitLength,
               .into = ctx_txtDistanceOffset},
              {.name = "ctx_chkNegativeZero",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Show_negative_level_as_zero",
               .families = kAllFamilies,
               .in = "fm_GeomAdvanced",
               .bit = 0,
               .into = ctx_chkNegativeZero},
              {.name = "pic_TankGeometry",
               .kind = Ctl::Picture,
               .flags = kRowUnplaced,
               .into = pic_TankGeometry}});
    // Shown once the binding knows whether the family measures in a still pipe.
    fm_Enablestillpipe->hide();
    row->addWidget(pic_TankGeometry);
    // These three marks are children of the drawing. s_LoadTankPicture sets their heights, so they
    // have no useful position before its first call.
    lbl_PicG = Mark(pic_TankGeometry, "lbl_PicG", "Sip-OffsetDist_G");
    lbl_PicR = Mark(pic_TankGeometry, "lbl_PicR", "Sip-TankHeight_R");
    lbl_PicC = Mark(pic_TankGeometry, "lbl_PicC", "Sip-BottomOffsetDist_C");
}

// The process conditions: the bits of the tank environment and the product's range.
void frm_Tank::BuildProcessTab() {
    // Makes the row for one flag of the tank environment. The boxes share one register, with rapid
    // changes in bit 0, turbulent surface in bit 2, foam in bit 3 and solid product in bit 4. Bit
    // 1 has no box here. The optional last argument restricts a box by version.
    const auto bit = [](const char* name, const char* entry, int bit, w::ctx_GDXCheckBox*& member,
                        const char* versions = "") {
        return PageRow{.name = name,
                       .kind = Ctl::Check,
                       .tag = entry,
                       .families = kAllFamilies,
                       .versions = versions,
                       .in = "fm_ProcessCond",
                       .bit = bit,
                       .into = member};
    };
    // The frames go into the tab's column, not into a form.

    BuildTab(2, nullptr,
             {{.name = "fm_ProcessCond",
               .kind = Ctl::Frame,
               .key = "APPID_FRMTANK_TABENVIRONMENT_FMPROCESSCONDN",
               .flags = kRowColumn,
               .into = fm_ProcessCond},
              bit("ctx_chkFoam", "Sip-TankEnvironment.Foam", 3, ctx_chkFoam),
              bit("ctx_chkRapidLevelChanges", "Sip-TankEnvironment.Rapid_Changes", 0,
                  ctx_chkRapidLevelChanges),
              bit("ctx_chkTurbulantSurface", "Sip-TankEnvironment.Turbulent_Surface", 2,
                  ctx_chkTurbulantSurface),
              bit("ctx_chkSolidProduct", "Sip-TankEnvironment.Solid_Product", 4,
                  ctx_chkSolidProduct, "1B0,1B0,"),
              {.name = "fm_Misc",
               .kind = Ctl::Frame,
               .key = "APPID_FRMTANK_TABENVIRONMENT_FMPRODUCT",
               .into = fm_Misc},
              {.name = "ctx_cboDiElectricConstant",
               .kind = Ctl::Combo,
               .tag = "Sip-ProductDielecRange",
               .families = kAllFamilies,
               .versions = kFrom2B0,
               .label = "ctx_lblDiElectricConstant",
               .in = "fm_Misc",
               .into = ctx_cboDiElectricConstant}});
    // The layout is made after BuildTab because the frames it takes exist only then. The final
    // stretch takes the spare height, so the frames stay together at the top.
    auto* column = new QVBoxLayout(TabPage(2));
    column->addWidget(fm_ProcessCond);
    column->addWidget(fm_Misc);
    column->addStretch();
}

// The antenna of the KLT family, with the device model it names.
void frm_Tank::BuildKeltAntennaTab() {
    auto* row = new QHBoxLayout(TabPage(4));
    auto* form = new QFormLayout;
    row->addLayout(form);
    // These entries mirror the first antenna tab under names ending in 2, with an antenna
    // extension in place of the pipe diameter. The KLT pipe diameter is on the geometry tab,
    // beside the check box that enables it.
    BuildTab(4, form,
             {{.name = "ctx_cboAntennaType2",
               .kind = Ctl::Combo,
               .tag = "DefaultProtected-AntennaType",
               .families = "KLT",
               .label = "ctx_lblAntennaType2",
               .into = ctx_cboAntennaType2},
              {.name = "ctx_cboAntennaExtension",
               .kind = Ctl::Combo,
               .tag = "DefaultProtected-AntennaExtension",
               .families = "KLT",
               .label = "ctx_lblAntennaExtension",
               .into = ctx_cboAntennaExtension},
              {.name = "ctx_txtHoldOffDistance2",
               .kind = Ctl::Number,
               .tag = "Sip-HoldOffDist",
               .families = "KLT",
               .label = "ctx_lblHoldOffDistance2",
               .unitType = kUnitLength,
               .into = ctx_txtHoldOffDistance2},
              {.name = "cmd_Antenna2Advanced",
               .kind = Ctl::Button,
               .key = "APPID_CMDADVANCED",
               .into = cmd_Antenna2Advanced},
              {.name = "fm_AntennaAdvanced2",
               .kind = Ctl::Frame,
               .key = "APPID_FRMCOMMON_CMDADVNCD",
               .into = fm_AntennaAdvanced2},
              {.name = "ctx_txtTankConnectionLength2",
               .kind = Ctl::Number,
               .tag = "Sip-TCL",
               .families = "KLT",
               .label = "ctx_lblTankConnctionLength2",
               .in = "fm_AntennaAdvanced2",
               .unitType = kUnitLength,
               .into = ctx_txtTankConnectionLength2},
              {.name = "ctx_lblDeviceModel",
               .kind = Ctl::Label,
               .tag = "DevInfo-DeviceModel",
               .families = "KLT",
               .flags = kRowInput | kRowUnplaced,
               .into = ctx_lblDeviceModel},
              {.name = "pic_Antenna2",
               .kind = Ctl::Picture,
               .flags = kRowUnplaced,
               .into = pic_Antenna2}});
    binding::Set(ctx_lblDeviceModel, "RegisterType", 1);
    // The model's name comes from the description, not from a register.
    txt_DeviceModel = new QLineEdit(TabPage(4));
    txt_DeviceModel->setObjectName("txt_DeviceModel");
    txt_DeviceModel->setReadOnly(true);
    // The device model label was left unplaced by BuildTab so that it can become the caption of
    // this read-only box.
    form->addRow(ctx_lblDeviceModel, txt_DeviceModel);
    row->addWidget(pic_Antenna2);
    lbl_PicHoldOff2 = Mark(pic_Antenna2, "lbl_PicHoldOff2", "Sip-HoldOffDist");
    lbl_PicPipeDia2 = Mark(pic_Antenna2, "lbl_PicPipeDia2", "Sip-PipeDiameter");
    // Stays hidden until ctx_cboAntennaType2_OutputValueChange finds the pipe measurement switched
    // on.
    lbl_PicPipeDia2->hide();
}

// ---- load ----

void frm_Tank::AfterBinding() {
    // Needs an active device: the pointer is used without a test.
    cls_VIDevice& d = *o_ActiveDevice;
    for (QLabel* l : {lbl_PicHoldOff, lbl_PicPipeDia, lbl_PicC, lbl_PicG, lbl_PicR})
        l->setText(
            Q(binding::DeviceText(binding::Get(l, "PictureTag").toString().toStdString(), 1)));
    // The marks of the second antenna tab name the same two registers as those of the first, so
    // their texts are copied instead of looked up again.
    lbl_PicHoldOff2->setText(lbl_PicHoldOff->text());
    lbl_PicPipeDia2->setText(lbl_PicPipeDia->text());
    fm_Volume->SetUpGrid();
    txt_DeviceModel->setText(Q(d.DeviceModelName()));
    // Restores the three panels by calling their own click handlers, so that button text, panel
    // and drawing change together as they do for a user's click.
    for (auto [name, flag, click] :
         {std::tuple{"AdvStateAntenna1", &b_AdvStateAntenna1,
                     &frm_Tank::cmd_Antenna1Advanced_Click},
          std::tuple{"AdvStateGeometry", &b_AdvStateGeometry, &frm_Tank::cmd_GeomAdvanced_Click},
          std::tuple{"AdvStateAntenna2", &b_AdvStateAntenna2,
                     &frm_Tank::cmd_Antenna2Advanced_Click}}) {
        // The flag is set to the opposite of the saved state because the click that follows flips
        // it. With 1 saved the flag becomes false, and the click shows the panel and sets it to
        // true; with 0 saved it becomes true, and the click hides the panel and sets it to false.
        const RegValue v = s_LoadExtraWindowSetting(kForm, name, RegValue(std::int32_t(0)));
        *flag = hv::forms::Val(TextOf(v)) == 0;
        (this->*click)();
    }
    fm_Enablestillpipe->setVisible(Supported(ctx_chkEnablePipeMeas));
    // The test for a negative id keeps a single handler registered however often binding runs; the
    // destructor removes it.
    if (auto& s = Ctx().o_AppSettings; s && m_unitsHandler < 0)
        m_unitsHandler = s->OnOutputUnitsChange([this] {
            // Caught here so that a failing grid does not throw into the settings object while it
            // is announcing the change.
            try {
                fm_Volume->grd_StrapTable->s_ChangeOutputUnits();
            } catch (const std::exception& e) {
                gs_ReportException(e, kForm, "o_AppSettingsEvent_OutputUnitsChange", false);
            }
        });
}

// ---- tabs ----

PageLists frm_Tank::s_CreateControlArray(int i_Tab) {
    // Builds what a tab reads and stores. Controls holds the entries bound to a register of their
    // own; Tags holds the records that entries share or that have none. Records are renewed before
    // they go into Tags, because the list takes copies of the members.
    try {
        PageLists l;
        // Without a device the caller gets empty lists, not an error.
        if (!o_ActiveDevice) return l;
        cls_VIDevice& d = *o_ActiveDevice;
        switch (i_Tab) {
            case 0:
            case 4: {
                // The two antenna tabs share the record t_UsedHoldOff, so it is renewed against
                // the hold-off entry of the tab being asked for.
                QObject* support = i_Tab == 0 ? ctx_txtHoldOffDistance : ctx_txtHoldOffDistance2;
                RenewRecord(t_UsedHoldOff, d, "MeasInfo-UsedHoldOffDist", 1, {}, support);
                if (i_Tab == 0)
                    l.Controls = {ctx_cboAntennaType, ctx_txtStillPipeDiameter,
                                  ctx_txtHoldOffDistance, ctx_txtTankConnectionLength};
                else
                    l.Controls = {ctx_cboAntennaType2, ctx_cboAntennaExtension,
                                  ctx_txtHoldOffDistance2, ctx_txtTankConnectionLength2};
                l.Tags = {t_UsedHoldOff};
                break;
            }
            case 1:
                RenewRecord(t_TankPresentation, d, "Sip-TankPresentation", 0,
                            {ctx_chkNegativeZero});
                RenewRecord(t_TankConfig, d, "Sip-Config", 0, {ctx_chkEnablePipeMeas});
                l.Controls = {ctx_cboTankType,           ctx_cboTankBottomType,
                              ctx_txtTankHeight,         ctx_txtPipeDiameter,
                              ctx_txtMinimumOffsetLevel, ctx_txtCalibrationDistance,
                              ctx_txtDistanceOffset};
                // TakeRecords reads this list by position, presentation first and configuration
                // second. A change of order here must be made there too, or the two records change
                // places.
                l.Tags = {t_TankPresentation, t_TankConfig};
                break;
            case 2:
                RenewRecord(t_TankEnvironment, d, "Sip-TankEnvironment", 0,
                            {ctx_chkFoam, ctx_chkRapidLevelChanges, ctx_chkTurbulantSurface,
                             ctx_chkSolidProduct});
                l.Controls = {ctx_cboDiElectricConstant};
                l.Tags = {t_TankEnvironment};
                break;
            case 3:
                l.Controls = fm_Volume->Controls();
                l.Tags = fm_Volume->s_CreateRecords(d);
                break;
            default:
                break;
        }
        return l;
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_CreateControlArray", true);
        // Passed on after the report, so that a caller does not go on to read or store with
        // incomplete lists.
        throw;
    }
}

PageLists frm_Tank::TabLists(int tab, bool) {
    return s_CreateControlArray(tab);
}

std::vector<QWidget*> frm_Tank::TabOrder(int tab) {
    switch (tab) {
        case 0:
            // The Advanced button comes after the field of its panel, although it stands above the
            // panel on the page. The geometry tab and the second antenna tab follow the same rule.
            return {ctx_cboAntennaType, ctx_txtStillPipeDiameter, ctx_txtHoldOffDistance,
                    ctx_txtTankConnectionLength, cmd_Antenna1Advanced};
        case 1:
            return {ctx_cboTankType,
                    ctx_cboTankBottomType,
                    ctx_txtTankHeight,
                    ctx_chkEnablePipeMeas,
                    ctx_txtPipeDiameter,
                    ctx_txtMinimumOffsetLevel,
                    ctx_txtCalibrationDistance,
                    ctx_txtDistanceOffset,
                    ctx_chkNegativeZero,
                    cmd_GeomAdvanced};
        case 2:
            return {ctx_chkFoam, ctx_chkTurbulantSurface, ctx_chkRapidLevelChanges,
                    ctx_chkSolidProduct, ctx_cboDiElectricConstant};
        case 3: {
            VolumeCalculation& v = *fm_Volume;
            // Starts with the option buttons of the calculation method and then appends the
            // entries, so the list follows however many methods the array holds.
            std::vector<QWidget*> order(v.ctx_optVolCalcMethod.begin(),
                                        v.ctx_optVolCalcMethod.end());
            for (QWidget* x : std::initializer_list<QWidget*>{
                     v.ctx_txtVolL1, v.ctx_txtVolL2, v.grd_StrapTable, v.ctx_txtVolOffset[0],
                     v.ctx_txtVolOffset[1], v.ctx_txtLvlOffset, v.ctx_optInterpolationMethod[0],
                     v.ctx_optInterpolationMethod[1]})
                order.push_back(x);
            return order;
        }
        case 4:
            return {ctx_cboAntennaType2, ctx_cboAntennaExtension, ctx_txtHoldOffDistance2,
                    ctx_txtTankConnectionLength2, cmd_Antenna2Advanced};
        default:
            return {};
    }
}

// Copies records back into the members by their place in the list from s_CreateControlArray. A
// list that is too short for tabs 0, 1, 2 or 4 is ignored and the members keep their old values.
void frm_Tank::TakeRecords(int tab, const std::vector<binding::MultiControlTag>& r) {
    switch (tab) {
        case 0:
        case 4:
            if (!r.empty()) t_UsedHoldOff = r[0];
            break;
        case 1:
            if (r.size() >= 2) {
                t_TankPresentation = r[0];
                t_TankConfig = r[1];
            }
            break;
        case 2:
            if (!r.empty()) t_TankEnvironment = r[0];
            break;
        case 3:
            fm_Volume->TakeRecords(r);
            break;
        default:
            break;
    }
}

// Carries values between the shared records and the boxes or option buttons. Callers pass true
// ahead of a store and false once new records have been taken. Tabs 0 and 4 have no such controls,
// so nothing happens for them.
void frm_Tank::MergeRecords(int tab, bool storing) {
    switch (tab) {
        case 1:
            MergeCheckboxes(t_TankPresentation, storing);
            MergeCheckboxes(t_TankConfig, storing);
            break;
        case 2:
            MergeCheckboxes(t_TankEnvironment, storing);
            break;
        case 3:
            fm_Volume->MergeButtons(storing);
            break;
        default:
            break;
    }
}

void frm_Tank::GroupValues(int g) {
    // The group index doubles as the tab index, as set up in the constructor. The records must be
    // taken before the grid is filled, since the grid is filled from them.
    TakeRecords(g, Groups[std::size_t(g)].MultiTags);
    if (g == 3) fm_Volume->s_PushStrapToGrid();
}

void frm_Tank::ReadOnline(int tab) {
    // Set before the base class starts the read, so the flag cannot be raised after values have
    // already arrived. It is left alone while the volume group has not been created.
    if (tab == 3 && Groups[3].Created) fm_Volume->grd_StrapTable->setWaitingForData(true);
    DevicePage::ReadOnline(tab);
}

void frm_Tank::AfterOfflineRead(int tab, PageLists& lists) {
    // The antenna tabs have no flag boxes to refresh, so their records are not taken here.
    if (tab == 0 || tab == 4) return;
    TakeRecords(tab, lists.Tags);
    MergeRecords(tab, false);
    if (tab == 3) fm_Volume->s_PushStrapToGrid();
}

void frm_Tank::StoreTab(int tab) {
    // Must come before the lists are built: the check boxes have to be in the member records when
    // those are copied into l.Tags.
    MergeRecords(tab, true);
    PageLists l = s_CreateControlArray(tab);
    // Short-circuits, so the table is prepared for the volume tab alone; the result tells whether
    // refused rows have to be looked for after the store.
    const bool table = tab == 3 && fm_Volume->PrepareStore(l.Tags);
    const bool failed =
        binding::StoreFailed(binding::gfla_StoreSmartControls(l.Controls, l.Linked, l.Tags));
    // Runs before the failure test, so refused rows are marked even when the store as a whole
    // counts as failed.
    if (table) fm_Volume->ShowRefused(l.Tags);
    // A store that failed keeps its edits: no re-read over them.
    if (failed) return;
    // The device holds what was stored: a later change is told apart from it, not from the
    // value read before (choosing the method read before would otherwise store nothing).
    for (binding::MultiControlTag& t : l.Tags)
        if (t.Modified && !t.CFail) {
            // For example, with 0 read and 1 stored, the device value becomes 1, and choosing 0
            // again is seen as a change. Records the device refused are skipped and stay modified.
            t.DeviceValue = t.OutputValue;
            t.Modified = false;
        }
    // The list holds copies, so the corrected records go back into the members first and from
    // there into the boxes.
    TakeRecords(tab, l.Tags);
    MergeRecords(tab, false);
    // Offline the tab is read again through the Read button's handler; this is the read that the
    // failure test above keeps from running over unsaved edits.
    if (!Online()) cmd_Read_Click();
}

void frm_Tank::DeviceLock(bool state) {
    DevicePage::DeviceLock(state);
    // The grid gets the lock state directly, as its own read-only flag, after the base page has
    // handled the lock.
    fm_Volume->grd_StrapTable->setReadOnly(state);
}

// ---- pictures and panels ----

void frm_Tank::Toggle(bool& flag, QPushButton* button, QGroupBox* panel) {
    // The flag tells whether the panel is open now, and the button names the view the next click
    // leads to. The flag flips last, so a throw on the way leaves it as it was.
    if (flag) {
        button->setText(AppQ("APPID_CMDADVANCED"));
        panel->hide();
    } else {
        button->setText(AppQ("APPID_CMDBASIC"));
        panel->show();
    }
    flag = !flag;
}

void frm_Tank::cmd_Antenna1Advanced_Click() {
    try {
        Toggle(b_AdvStateAntenna1, cmd_Antenna1Advanced, fm_AntennaAdvanced);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Antenna1Advanced_Click", false);
    }
}

void frm_Tank::cmd_GeomAdvanced_Click() {
    try {
        Toggle(b_AdvStateGeometry, cmd_GeomAdvanced, fm_GeomAdvanced);
        // Called after the flip, so it gets the new state: the view decides both the drawing and
        // which marks are visible.
        s_LoadTankPicture(b_AdvStateGeometry);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_GeomAdvanced_Click", false);
    }
}

void frm_Tank::cmd_Antenna2Advanced_Click() {
    try {
        Toggle(b_AdvStateAntenna2, cmd_Antenna2Advanced, fm_AntennaAdvanced2);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Antenna2Advanced_Click", false);
    }
}

void frm_Tank::ctx_cboAntennaType_OutputValueChange() {
    const std::string prefix = "YsoldeBrask_";
    try {
        // Everything is first put back to a neutral state: marks at the left edge, pipe mark
        // hidden, both dependent entries disabled. If the drawing then fails to load, the page
        // keeps that state instead of a mixture of two antenna types.
        lbl_PicHoldOff->move(5, lbl_PicHoldOff->y());
        lbl_PicPipeDia->move(5, lbl_PicPipeDia->y());
        lbl_PicPipeDia->hide();
        binding::Set(ctx_txtTankConnectionLength, "EnableControl", false);
        binding::Set(ctx_txtStillPipeDiameter, "EnableControl", false);
        const AntennaPicture p =
            YsoldeBraskAntenna(binding::Get(ctx_cboAntennaType, "OutputValue").toInt());
        LoadPicture(pic_Antenna, prefix + p.file);
        // The hold-off mark moves with the antenna drawing, while the pipe mark has a fixed height
        // of 132 and is just shown or hidden.
        lbl_PicHoldOff->move(lbl_PicHoldOff->x(), p.holdOffTop);
        if (p.pipeMark) {
            lbl_PicPipeDia->move(lbl_PicPipeDia->x(), 132);
            lbl_PicPipeDia->show();
        }
        binding::Set(ctx_txtStillPipeDiameter, "EnableControl", p.pipeDiameter);
        binding::Set(ctx_txtTankConnectionLength, "EnableControl", p.connectionLength);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "ctx_cboAntennaType_OutputValueChange", false);
        try {
            // Falls back to a neutral drawing after the report. If that cannot be loaded either,
            // the failure is dropped, since a second message would add nothing.
            LoadPicture(pic_Antenna, prefix + "Antenna-Userdefined.jpg");
        } catch (const std::exception&) {
        }
    }
}

void frm_Tank::ctx_cboAntennaType2_OutputValueChange() {
    const std::string prefix = "Kelt_";
    try {
        lbl_PicHoldOff2->move(5, lbl_PicHoldOff2->y());
        lbl_PicPipeDia2->move(5, lbl_PicPipeDia2->y());
        lbl_PicPipeDia2->hide();
        const std::int32_t v = binding::Get(ctx_cboAntennaType2, "OutputValue").toInt();
        // Set before the pipe test, so the entry follows the antenna type in both branches.
        binding::Set(ctx_txtTankConnectionLength2, "EnableControl", v == 0);
        // The pipe measurement wins over the antenna type: the pipe drawing is shown and
        // KeltAntenna is not asked. The check box is on the geometry tab, so its handler calls
        // this function as well.
        if (ctx_chkEnablePipeMeas->CheckBoxValue()) {
            LoadPicture(pic_Antenna2, prefix + "Antenna-Pipe.jpg");
            lbl_PicPipeDia2->move(lbl_PicPipeDia2->x(), 132);
            lbl_PicPipeDia2->show();
            return;
        }
        const AntennaPicture p = KeltAntenna(v);
        LoadPicture(pic_Antenna2, prefix + p.file);
        lbl_PicHoldOff2->move(lbl_PicHoldOff2->x(), p.holdOffTop);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "ctx_cboAntennaType2_OutputValueChange", false);
        try {
            LoadPicture(pic_Antenna2, prefix + "Antenna-Userdefined.jpg");
        } catch (const std::exception&) {
        }
    }
}

void frm_Tank::ctx_cboTankType_OutputValueChange() {
    try {
        const std::int32_t t = binding::Get(ctx_cboTankType, "OutputValue").toInt();
        // Matches TankPictureOf, which looks at the bottom type for shapes 1 and 4 and for no
        // other.
        binding::Set(ctx_cboTankBottomType, "EnableControl", t == 1 || t == 4);
        s_LoadTankPicture(b_AdvStateGeometry);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "ctx_cboTankType_OutputValueChange", false);
    }
}

void frm_Tank::ctx_cboTankBottomType_OutputValueChange() {
    // Needs no try block of its own, because s_LoadTankPicture catches and reports its failures.
    s_LoadTankPicture(b_AdvStateGeometry);
}

void frm_Tank::ctx_chkEnablePipeMeas_OutputValueChange() {
    try {
        binding::Set(ctx_txtPipeDiameter, "EnableControl", ctx_chkEnablePipeMeas->CheckBoxValue());
        s_LoadTankPicture(b_AdvStateGeometry);
        // The drawing on the KLT antenna tab depends on this box too, so its handler is run again
        // with the antenna type unchanged.
        ctx_cboAntennaType2_OutputValueChange();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "ctx_chkEnablePipeMeas_OutputValueChange", false);
    }
}

void frm_Tank::s_LoadTankPicture(bool b_Advanced) {
    try {
        // G and C stand for entries in the advanced panel, so their marks show in the advanced
        // view alone; R stays visible in both.
        lbl_PicG->setVisible(b_Advanced);
        lbl_PicC->setVisible(b_Advanced);
        for (QLabel* l : {lbl_PicG, lbl_PicR, lbl_PicC}) l->move(5, l->y());
        // G has the same height on every drawing, whereas R and C get theirs from the picture rule
        // below.
        lbl_PicG->move(5, 64);
        const std::optional<TankPicture> p =
            TankPictureOf(DeviceType(), ctx_chkEnablePipeMeas->CheckBoxValue(),
                          binding::Get(ctx_cboTankType, "OutputValue").toInt(),
                          binding::Get(ctx_cboTankBottomType, "OutputValue").toInt(), b_Advanced);
        // For an unknown shape or bottom type the former drawing stays, with R and C at their
        // former heights; the visibility of G and C has already been changed.
        if (!p) return;
        LoadPicture(pic_TankGeometry, p->file);
        lbl_PicR->move(lbl_PicR->x(), p->rTop);
        lbl_PicC->move(lbl_PicC->x(), p->cTop);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_LoadTankPicture", false);
        try {
            // The fallback is the flat cylinder of the Kelt set whatever the device family, in the
            // view that was asked for. A failure to load it is dropped.
            LoadPicture(pic_TankGeometry, b_Advanced ? "Kelt_VertCyl-Flat_Advanced.jpg"
                                                     : "Kelt_VertCyl-Flat_Basic.jpg");
        } catch (const std::exception&) {
        }
    }
}

}  // namespace gdx::pages
