/*
 * Runs a four-tab settings page for a tank sensor: probe, geometry, environment and volume, each
 * tab with one read group of the same index. TabLists names a tab's controls and builds its tag
 * records. The values read come back through GroupValues on line or AfterOfflineRead off line, and
 * TakeRecords copies them into the members by position, so the record order in these methods must
 * agree. StoreTab goes the other way: it merges edited check boxes and option buttons into the
 * member records, builds the lists again, adds the strapping table and writes. AfterBinding has to
 * run with an active device first, since it sets the number of strapping points and lays the page
 * out by device version.
 */
#include "gdx/pages/guided/tankguided.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/windowplace.h"
#include "gdx/model/sink.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/calib/dctools.h"
#include "gdx/pages/guided/formparts.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/reports/formsupport.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

using namespace guided;

namespace {

// The name is also the key under which the section states are stored and the stem of the group
// names; with another name the stored states would no longer be found.
constexpr const char* kForm = "frm_TankGuided";
// The position is the section number that Toggle, AfterBinding and SaveSections share: 0 probe, 1
// geometry, 2 environment.
constexpr const char* kSections[] = {"AdvStateProbe", "AdvStateGeometry", "AdvStateEnvironment"};

// Refreshes a record's identity while keeping its values and flags.
void Refresh(binding::MultiControlTag& r, const binding::MultiControlTag& fresh) {
    // DeviceValue, OutputValue and Modified are left out on purpose: StoreTab merges the edits
    // into the record and then calls TabLists, which comes through here again and must not drop
    // them.
    r.DeviceTag = fresh.DeviceTag;
    r.DeviceTagNotFound = fresh.DeviceTagNotFound;
    r.RegisterType = fresh.RegisterType;
    r.DeviceTypeNotSupported = fresh.DeviceTypeNotSupported;
    r.DeviceVerNotSupported = fresh.DeviceVerNotSupported;
    r.Controls = fresh.Controls;
}

// Storing: the modified boxes' bits over the device value.
void MergeChecks(binding::MultiControlTag& r) {
    // The register is taken as a whole, so bits that belong to no edited box go back as they were
    // read. With a device value of 5 (bits 0 and 2), ticking the box of bit 1 gives 7, and
    // clearing the box of bit 0 gives 4.
    std::int64_t value = std::int64_t(r.DeviceValue);
    bool modified = false;
    for (QObject* c : r.Controls) {
        if (!binding::Reg(c).Modified()) continue;
        const int bit = binding::Get(c, "BitFieldEntryIndex").toInt();
        // An index outside 0 to 31 gives an empty mask: the box then changes no bit, though the
        // record still counts as modified.
        const std::int64_t mask = bit >= 0 && bit < 32 ? (std::int64_t(1) << bit) : 0;
        value = binding::Get(c, "CheckBoxValue").toBool() ? (value | mask) : (value & ~mask);
        modified = true;
    }
    // Without an edited box the record keeps its flag and output value, so the merge itself gives
    // no cause for a write.
    if (!modified) return;
    r.Modified = true;
    // The way through 32 bits brings bit 31 back as the sign: 0x80000000 becomes -2147483648, not
    // 2147483648.
    r.OutputValue = double(std::int32_t(std::uint32_t(value)));
}

// Storing: the chosen button's entry when any button was changed.
void MergeOptions(binding::MultiControlTag& r) {
    // One edited button is enough, whichever it is, because a choice also changes the state of the
    // buttons it replaces. The value comes from the button that is now on, not from the one that
    // was edited; with none on, OutputValue stays as it was.
    bool modified = false;
    for (QObject* c : r.Controls) modified = modified || binding::Reg(c).Modified();
    if (!modified) return;
    r.Modified = true;
    for (QObject* c : r.Controls)
        if (binding::Get(c, "OptionButtonValue").toBool())
            r.OutputValue = binding::Get(c, "EnumEntryValue").toDouble();
}

// Puts a record's value into its linked controls. Controls with an EnumValue property, such as the
// option buttons, also get the value as a whole number so that they can tell whether they are the
// chosen entry; controls without that property are passed over.
void Show(const binding::MultiControlTag& r) {
    PushToControls(r);
    for (QObject* c : r.Controls)
        if (c->metaObject()->indexOfProperty("EnumValue") >= 0)
            binding::Set(c, "EnumValue", int(r.DeviceValue));
}

}  // namespace

frm_TankGuided::frm_TankGuided(QWidget* parent)
    : DevicePage(Frame{kForm, "APPID_COMMON_TANK", "APPID_FRMTANKGUIDED_TAB_", 4, 10000, 8040,
                       10000, 8040},
                 parent) {
    const FeatureSupport vrn{"VRN", "", ""};
    // Tab number and group index are the same number, and GroupValues relies on this when it hands
    // its group index to TakeRecords as the tab.
    for (int t = 0; t < 4; ++t) {
        Tabs[std::size_t(t)].Support = vrn;
        Tabs[std::size_t(t)].Groups = {t};
    }
    Groups.resize(4);
    for (int t = 0; t < 4; ++t) {
        binding::SmartControlGroup& g = Groups[std::size_t(t)];
        // The names step by ten: frm_TankGuided0, frm_TankGuided10, frm_TankGuided20 and
        // frm_TankGuided30, while the ids below step by one from kGroupTankGuided.
        g.GroupName = std::string(kForm) + std::to_string(t * 10);
        g.TransID = g.CancelID = g.GroupID = kGroupTankGuided + t;
    }
    BuildProbeTab();
    BuildGeometryTab();
    BuildEnvironmentTab();
    BuildVolumeTab();
}

// The last chance to store the section states; SaveSections does nothing here if it has already
// run.
frm_TankGuided::~frm_TankGuided() {
    SaveSections();
}

// Finds a control at any depth below the page. It throws instead of returning null, so callers use
// the result without a test, and a misspelt name shows as an error that carries the name. The
// option buttons of a group share one object name and are therefore collected from their frame
// instead.
QWidget* frm_TankGuided::C(const char* name) const {
    auto* c = findChild<QWidget*>(name);
    if (!c) throw GdxError(kErrUnknown, std::string("No control ") + name);
    return c;
}

// The index of the clicked picture is not used: the same message explains an unsupported mode
// wherever it is shown.
void frm_TankGuided::img_MeasModeNotSupported_Click(int) {
    gfl_ShellMsgBox(AppText("APPID_FRMTANKGUIDED_IMGMEASMODEUNSUPPORTED_INFOMSG"), 64,
                    AppText("APPID_FRMTANKGUIDED_FMMEASMODE"));
}

// ---- the strapping table ----

void frm_TankGuided::s_PushStrapToGrid() {
    // Position 0, 0 of the grid holds the table length. Point i stands one further down, at i + 1,
    // with its level in column 0 and its volume in column 1; s_PullGridToStrap reads the same
    // places back.
    try {
        gs_SetGridValue(*grd_StrapTable, m_strapLength, 0, 0);
        for (std::size_t i = 0; i < m_strapLevels.size() && i < m_strapVolumes.size(); ++i) {
            gs_SetGridValue(*grd_StrapTable, m_strapLevels[i], 0, std::int32_t(i + 1));
            gs_SetGridValue(*grd_StrapTable, m_strapVolumes[i], 1, std::int32_t(i + 1));
        }
        // The grid is refreshed once, after the last value is in, rather than per cell.
        grd_StrapTable->s_UpdateGrid();
    } catch (const std::exception& e) {
        // Reported here and thrown on: the caller still has to deal with the error.
        gs_ReportException(e, kForm, "s_PushStrapToGrid", true);
        throw;
    }
}

// Fills a tab 3 list from the grid. The layout is that of TabLists: record 0 the method, 1 the
// table length, then n levels, then n volumes. With 20 points the levels are records 2 to 21 and
// the volumes 22 to 41.
void frm_TankGuided::s_PullGridToStrap(std::vector<binding::MultiControlTag>& records) {
    try {
        const std::size_t n = m_strapLevels.size();
        // Checked before the first cell is read, so a list that is too short is left untouched; 20
        // points need 42 records.
        if (records.size() < 2 + 2 * n) throw GdxError(9, "Subscript out of range");
        gs_GetGridValue(*grd_StrapTable, records[1], 0, 0);
        for (std::size_t i = 0; i < n; ++i) {
            gs_GetGridValue(*grd_StrapTable, records[2 + i], 0, std::int32_t(i + 1));
            gs_GetGridValue(*grd_StrapTable, records[2 + n + i], 1, std::int32_t(i + 1));
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_PullGridToStrap", true);
        throw;
    }
}

void frm_TankGuided::ReadOnline(int tab) {
    // The table is marked as waiting before the read begins, so values that arrive during the base
    // call find the mark already set.
    if (tab == 3) grd_StrapTable->setWaitingForData(true);
    DevicePage::ReadOnline(tab);
}

void frm_TankGuided::DeviceLock(bool state) {
    DevicePage::DeviceLock(state);
    // The strapping table is locked here in addition to what the base page locks.
    grd_StrapTable->setReadOnly(state);
}

void frm_TankGuided::OutputUnitsChanged() {
    grd_StrapTable->s_ChangeOutputUnits();
}

// The buttons share one name, so the index is a position among the frame's children and follows
// the order in which they were created. Besides keeping the record and the other buttons in step,
// the choice decides which detail frame, dimension boxes and picture are shown.
void frm_TankGuided::ctx_optVolCalcMethod_OutputValueChange(int index) {
    std::vector<QObject*> options;
    for (QObject* o : C("fm_VolumeCalcMethod")->children())
        if (o->objectName() == "ctx_optVolCalcMethod") options.push_back(o);
    if (index < 0 || index >= int(options.size())) return;
    const QVariant chosen = binding::Get(options[std::size_t(index)], "OutputValue");
    // The record takes the choice at once; StoreTab later marks it as modified if a button was
    // edited.
    m_volumeMethod.OutputValue = chosen.toDouble();
    // The other buttons learn the chosen value and can switch themselves off; the chosen one
    // already has it.
    for (int k = 0; k < int(options.size()); ++k)
        if (k != index) binding::Set(options[std::size_t(k)], "EnumValue", chosen.toInt());
    auto* ideal = static_cast<QGroupBox*>(C("fm_VolumeCalcMethod_Ideal"));
    auto* strap = static_cast<QGroupBox*>(C("fm_VolumeCalcMethod_StrapTable"));
    // Both frames are hidden first, so method 0 ends with neither, method 1 with the strapping
    // table and methods from 2 on with the ideal tank.
    ideal->hide();
    strap->hide();
    const QString caption =
        binding::Get(options[std::size_t(index)], "OptionButtonCaption").toString();
    if (index == 1) {
        strap->setTitle(caption);
        strap->show();
    } else if (index >= 2) {
        ideal->setTitle(caption);
        ideal->show();
    }
    // Shown again before the test, because an earlier choice of method 2 may have hidden them.
    C("ctx_lblVolL2")->show();
    C("ctx_txtVolL2")->show();
    if (index == 2) {
        C("ctx_lblVolL2")->hide();
        C("ctx_txtVolL2")->hide();
    }
    static const char* pictures[] = {"",
                                     "",
                                     "VCM_Spherical",
                                     "VCM_VertCylinder",
                                     "VCM_HorizCylinder",
                                     "VCM_VertBullet",
                                     "VCM_HorizBullet"};
    // This range also guards the array: entries 0 and 1 are blank and only keep the positions
    // equal to the button index. Method 3, for example, loads VCM_VertCylinder.jpg.
    if (index >= 2 && index <= 6) {
        const std::string folder =
            Ctx().o_AppSettings ? Ctx().o_AppSettings->InstallDirPath() : std::string();
        const std::string file = folder + "/images/" + pictures[index] + ".jpg";
        QPixmap picture;
        // The picture comes last, so when its file is missing and this throws, the record, buttons
        // and frames already agree with the choice.
        if (!picture.load(Q(file))) throw GdxError(53, "File not found: " + file);
        static_cast<QLabel*>(C("img_VolIdealPic"))->setPixmap(picture);
    }
}

// The chart and calculator buttons beside a DC box: index 0 and 1 the upper-product boxes,
// -1 the vapour box.
void frm_TankGuided::DCButtons(QWidget* parent, w::ctx_GDXTextBox* box, int index, int top) {
    // The buttons' names by box: the vapour box, then the two upper-product boxes.
    constexpr const char* kNames[][2] = {{"cmd_GetVaporDC", "cmd_CalcVaporDC"},
                                         {"cmd_GetUpperDC0", "cmd_CalcUpperDC0"},
                                         {"cmd_GetUpperDC1", "cmd_CalcUpperDC1"}};
    // The shift by one turns the vapour box's -1 into row 0 and the upper-product boxes 0 and 1
    // into rows 1 and 2; no other index is allowed.
    const auto& names = kNames[index + 1];
    QPushButton *get = nullptr, *calc = nullptr;
    // BuildRows creates the buttons and sets both pointers through the into fields; they are null
    // until then.
    BuildRows(parent, nullptr,
              {{.name = names[0], .kind = Ctl::Button, .key = "APPID_CMDDCCHART", .into = get},
               {.name = names[1], .kind = Ctl::Button, .key = "APPID_CMDDCCALC", .into = calc}});
    // Each says what it opens, in words short enough to stand beside the box, the tip in full;
    // no taller than a row, so clear of the row below.
    get->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    get->setToolTip(AppQ("TOOLTIP_COMMON_DCCHART"));
    calc->setToolTip(
        AppQ(index < 0 ? "TOOLTIP_COMMON_VAPORDCCALC" : "TOOLTIP_COMMON_UPPERPRODDCCALC"));
    // Sized after icon and text are set, since the size hint depends on both.
    for (QPushButton* b : {get, calc})
        b->resize(b->sizeHint().width(), std::min(b->sizeHint().height(), 360 / kTwipsPerPixel));
    MoveTwips(get, 3800, top);
    // Placed from the first button's final width, so a longer translated caption moves the second
    // button instead of being covered by it.
    calc->move(get->x() + get->width() + 4, get->y());
    // The page is the connection's context, so Qt drops the connection when the page goes. Errors
    // are caught inside because Qt does not support exceptions that leave a slot.
    connect(get, &QPushButton::clicked, this, [this, box] {
        try {
            calib::GetDCFromChart(this, box);
        } catch (const std::exception& e) {
            gs_ReportException(e, kForm, "cmd_GetUpperDC_Click", false);
        }
    });
    connect(calc, &QPushButton::clicked, this, [this, box, index] {
        try {
            // The vapour calculator starts at once; the upper-product one first goes through the
            // check for an unstored measurement mode.
            if (index < 0) return calib::CalcVaporDC(this, box);
            cmd_CalcUpperDC_Click(box);
        } catch (const std::exception& e) {
            gs_ReportException(e, kForm, "cmd_CalcUpperDC_Click", false);
        }
    });
}

void frm_TankGuided::cmd_CalcUpperDC_Click(w::ctx_GDXTextBox* box) {
    // Off line there is no device to read the layer from, so the press does nothing.
    if (!Online()) return;
    for (QObject* o : findChildren<QObject*>("ctx_optMeasMode"))
        if (binding::Reg(o).Modified()) {
            // The calculator reads the layer of the stored mode: store first, then calculate.
            if (gfl_ShellMsgBox(AppText("APPID_FRMTANKGUIDED_MSGSAVEMEASMODE"), 3 | 48, "") ==
                kAnswerYes)
                cmd_Store_Click();
            // With a changed mode the press ends here, whatever the answer. After a store the
            // button is pressed again to calculate.
            return;
        }
    calib::CalcUpperDC(this, box);
}

// Works like the volume method choice: the index is the button's position in its frame. Frame
// fm_MeasModeSelected with the same number is shown and the others are hidden, so there must be
// such a frame for each button.
void frm_TankGuided::ctx_optMeasMode_OutputValueChange(int index) {
    std::vector<QObject*> options;
    for (QObject* o : C("fm_MeasMode")->children())
        if (o->objectName() == "ctx_optMeasMode") options.push_back(o);
    if (index < 0 || index >= int(options.size())) return;
    const QVariant chosen = binding::Get(options[std::size_t(index)], "OutputValue");
    m_measMode.OutputValue = chosen.toDouble();
    for (int k = 0; k < int(options.size()); ++k) {
        if (k != index) binding::Set(options[std::size_t(k)], "EnumValue", chosen.toInt());
        C(QString("fm_MeasModeSelected%1").arg(k).toStdString().c_str())->hide();
    }
    C(QString("fm_MeasModeSelected%1").arg(index).toStdString().c_str())->show();
    // The table below has four rows; a further button would have a frame but no rule for these
    // inputs.
    if (index > 3) return;
    // Lower-product range, vapour constant and interface condition by mode.
    static const bool enable[4][3] = {
        {false, true, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    // Index 2 enables only the lower-product range, index 3 all three inputs, and indexes 0 and 1
    // only the vapour constant.
    binding::Set(C("ctx_cboLowerProductDCRange"), "EnableControl", enable[index][0]);
    binding::Set(C("ctx_txtVaporDC"), "EnableControl", enable[index][1]);
    // The vapour constant's chart and calculator go with its box.
    for (const char* b : {"cmd_GetVaporDC", "cmd_CalcVaporDC"}) C(b)->setEnabled(enable[index][1]);
    binding::Set(C("ctx_cboTypicalInterfaceCondition"), "EnableControl", enable[index][2]);
}

// Brings the frames and inputs in line with the mode just read, by way of the handler that a
// user's choice also runs.
void frm_TankGuided::ShowReadMode() {
    std::vector<QObject*> options;
    for (QObject* o : C("fm_MeasMode")->children())
        if (o->objectName() == "ctx_optMeasMode") options.push_back(o);
    // An edited button means the user has chosen a mode that is not stored yet; a read must not
    // switch the page away from it.
    for (QObject* o : options)
        if (binding::Reg(o).Modified()) return;
    for (int k = 0; k < int(options.size()); ++k)
        if (binding::Get(options[std::size_t(k)], "OptionButtonValue").toBool())
            return ctx_optMeasMode_OutputValueChange(k);
}

// Gives the two controls named stem0 and stem1 the value of the one at index. With whole set,
// values are compared and copied as whole numbers, so 3 and 3.0 count as equal and a value that
// cannot be converted counts as 0.
void frm_TankGuided::KeepInStep(const char* stem, int index, bool whole) {
    const auto name = [stem](int k) { return std::string(stem) + std::to_string(k); };
    QVariant value = binding::Get(C(name(index).c_str()), "ModifiedValue");
    if (whole) value = QVariant(hv::forms::CLng(value.toDouble()).value_or(0));
    for (int k = 0; k < 2; ++k) {
        QWidget* w = C(name(k).c_str());
        const QVariant held = binding::Get(w, "ModifiedValue");
        const bool same =
            whole ? hv::forms::CLng(held.toDouble()).value_or(0) == value.toInt() : held == value;
        // Only a control that differs is written. A change event raised by this write then finds
        // both equal, and the two controls do not go on setting each other.
        if (!same) binding::Set(w, "ModifiedValue", value);
    }
}

// Fits the probe tab to the probe type: which boxes can be edited, the seal shown and the
// drawings. GroupValues calls it after a read, once m_processSeal is set, because the seal box is
// refilled from that member.
void frm_TankGuided::ctx_cboProbeType_OutputValueChange() {
    const int code =
        hv::forms::CLng(binding::Get(C("ctx_cboProbeType"), "OutputValue").toDouble()).value_or(0);
    // These five describe a probe by hand and are open only for code 0, the type drawn as
    // UserDefined.
    for (const char* c : {"ctx_txtTCL", "ctx_txtPropFactor", "ctx_txtProbeImpedance",
                          "ctx_cboEndPulsePolarity", "ctx_txtRefPulseAmpl"})
        binding::Set(C(c), "EnableControl", code == 0);
    QWidget* seal = C("ctx_cboProcessSeal");
    binding::Set(seal, "EnableControl", code == 12 || code == 40);
    // The property is read back, so what the box now reports decides, not the probe code alone.
    if (binding::Get(seal, "EnableControl").toBool()) {
        // The seal read from the device returns when the type is switched to one without a seal
        // choice and back again.
        binding::Set(seal, "ModifiedValue", m_processSeal);
    } else {
        binding::Set(seal, "ModifiedValue", 0);
        // Cleared after the 0 is written, since that 0 comes from the probe type and is not an
        // edit by the user.
        binding::Set(seal, "DataModified", false);
    }
    const auto in = [code](std::initializer_list<int> codes) {
        for (int c : codes)
            if (c == code) return true;
        return false;
    };
    // The word completes the file name: code 12 gives Vorn_Probe-RigidSingle.jpg. A code in none
    // of the lists, 0 included, falls to UserDefined.
    const char* word = code == 1                         ? "RigidTwin"
                       : code == 2                       ? "FlexTwin"
                       : in({3, 10, 11})                 ? "Coaxial"
                       : in({4, 12, 20, 30, 33, 40, 41}) ? "RigidSingle"
                       : in({5, 13, 21, 31, 32})         ? "FlexSingle"
                       : in({42, 43})                    ? "Coaxial-Large"
                                                         : "UserDefined";
    const std::string folder =
        (Ctx().o_AppSettings ? Ctx().o_AppSettings->InstallDirPath() : std::string()) + "/images/";
    for (const auto& [label, file] :
         {std::pair{"pic_ProbeType", folder + "Vorn_Probe-" + word + ".jpg"},
          std::pair{"pic_ProbeAngle", folder + "ProbeAngle.jpg"}}) {
        QPixmap picture;
        // A missing file throws after the boxes above are already switched, and the marks below
        // are then not placed again.
        if (!picture.load(Q(file))) throw GdxError(53, "File not found: " + file);
        auto* box = static_cast<QLabel*>(C(label));
        // The whole drawing at the box's height: the probe's marks stand on it.
        picture = picture.scaledToHeight(box->height(), Qt::SmoothTransformation);
        box->setPixmap(picture);
    }
    // Has to follow the new drawing, whose width decides how far right the marks stand.
    s_PlaceProbeMarks();
}

// The two offset boxes show one setting, so an edit in either goes to the other. The values are
// compared as they are, without rounding to whole numbers.
void frm_TankGuided::ctx_txtVolOffset_OutputValueChange(int index) {
    KeepInStep("ctx_txtVolOffset", index, false);
}

// Fits the page to the newly bound device. The order counts: rows are shifted by device version
// while they still have their built positions, then sections, captions and marks are set, and only
// then are texts fitted, frames evened and the window sized to the result.
void frm_TankGuided::AfterBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    binding::Set(C("ctx_txtProbeAngle"), "UnitLabelCaption", QString(QChar(0x00B0)));
    binding::Set(C("ctx_txtProbeImpedance"), "UnitLabelCaption", "Ohm");
    // For this device type the seal entries take their wording from the device's texts. The list
    // is emptied first, so binding again does not add the entries twice.
    if (hv::forms::UCase(d.DeviceType()) == "VRN") {
        auto* seal = static_cast<w::ctx_GDXComboBox*>(C("ctx_cboProcessSeal"));
        seal->ClearEnumList();
        seal->AddEnumEntry(AppQ("APPID_FRMTANKSETUP_PROCESSSEAL_DEFAULT"), 0);
        seal->AddEnumEntry(Q(gfc_DeviceText(d, "HTHP_HP_Revision_2", 2)), 1);
        seal->AddEnumEntry(Q(gfc_DeviceText(d, "HTHP_HP_Revision_3", 2)), 2);
    }
    const std::string& v = d.DeviceVersion();
    // Before 2F0 the rows from the probe angle down move onto the place of the process seal. With
    // the seal at 1200 twips and the angle at 1560 the offset is -360, a move up by one row.
    if (gfl_VersionComp(v, "2F0") < 0)
        s_ShiftControlsInFrame(TopTwips(C("ctx_cboProcessSeal")) -
                               TopTwips(C("ctx_txtProbeAngle")));
    // From 2A2 on the impedance takes the place of the end pulse polarity. Versions from 2A2 to
    // just before 2F0 get both changes, and the position copied here is then the shifted one.
    if (gfl_VersionComp(v, "2A2") >= 0) {
        C("ctx_lblProbeImpedance")->move(C("ctx_lblEndPulsePolarity")->pos());
        C("ctx_txtProbeImpedance")->move(C("ctx_cboEndPulsePolarity")->pos());
    }
    // The same method for the environment tab before 2G0: the rapid-change box moves to the row of
    // the typical interface condition, and what lies below follows.
    if (gfl_VersionComp(v, "2G0") < 0)
        s_ShiftEnvironmentControls(TopTwips(C("ctx_lblTypicalInterfaceCondition")) -
                                   TopTwips(C("ctx_chkTERapid")));
    // The order must be that of the mode buttons in their frame: liquid level, solid level,
    // submerged, level with interface.
    const bool modes[] = {d.MMLiquidLevelEnabled(), d.MMSolidLevelEnabled(), d.MMSubmergedEnabled(),
                          d.MMLvlAndInterfaceEnabled()};
    // Counts mode buttons only, not the frame's other children. The frame may hold four of them at
    // most, because modes has four entries.
    int k = 0;
    for (QObject* o : C("fm_MeasMode")->children()) {
        if (o->objectName() != "ctx_optMeasMode") continue;
        binding::Set(o, "EnableControl", modes[k]);
        C(QString("img_MeasModeNotSupported%1").arg(k).toStdString().c_str())
            ->setVisible(!modes[k]);
        static_cast<QGroupBox*>(C(QString("fm_MeasModeSelected%1").arg(k).toStdString().c_str()))
            ->setTitle(binding::Get(o, "OptionButtonCaption").toString());
        ++k;
    }
    const std::string images =
        (Ctx().o_AppSettings ? Ctx().o_AppSettings->InstallDirPath() : std::string()) + "/images/";
    for (const auto& p : kModePictures) {
        QPixmap picture;
        // A missing picture leaves its place empty; the page works without it.
        if (picture.load(Q(images + p.file)))
            static_cast<QLabel*>(C(p.name))->setPixmap(picture);
        else
            gs_ReportException(GdxError(53, "File not found: " + images + p.file), kForm,
                               "Form_Load", true);
    }
    // The calculators read the device's layer thickness: nothing to read off line.
    for (const char* calc : {"cmd_CalcUpperDC0", "cmd_CalcUpperDC1"})
        C(calc)->setEnabled(d.DeviceState());
    // Stays 0 for a device that is not linked or whose feature text gives no number; the volume
    // tab then has no point records.
    m_strapPoints = 0;
    if (d.fb_Linked())
        m_strapPoints =
            hv::forms::CLng(hv::forms::Val(d.fc_GetDeviceFeatureValue("StrapPoints"))).value_or(0);
    grd_StrapTable->setReadOnly(d.DeviceReadOnly);
    grd_StrapTable->setTableLengthMin(2);
    // A negative count from the device is held at 0, as it is where TabLists sizes the point
    // records.
    grd_StrapTable->setTableLengthMax(std::max(m_strapPoints, 0));
    grd_StrapTable->setDeviceTagLevel("Vol-StrapTable.Level_0");
    grd_StrapTable->setDeviceTagVolume("Vol-StrapTable.Volume_0");
    for (int s = 0; s < 3; ++s) {
        const RegValue stored = s_LoadExtraWindowSetting(kForm, kSections[s], std::int32_t(0));
        const std::int32_t* n = std::get_if<std::int32_t>(&stored);
        // Set to the opposite of the wanted state, because the click below flips it. A stored 1
        // gives false here and the click opens the section; 0, or a setting of another type, gives
        // true and the click closes it.
        m_open[std::size_t(s)] = !n || *n == 0;
        if (s == 0) cmd_ProbeAdvanced_Click();
        if (s == 1) cmd_GeometryAdvanced_Click();
        if (s == 2) cmd_EnvironmentAdvanced_Click();
    }
    binding::Set(C("ctx_lblInnerDiameter"), "LabelCaption",
                 AppQ("APPID_FRMTANKGUIDED_INNERDIAMETER"));
    // The probe pictures' labels name the registers they stand for.
    for (const auto& [label, tag] : {std::pair{"lbl_picProbeLength", "Sip-ProbeLength"},
                                     std::pair{"lbl_picHoldOff", "Sip-HoldOffDist"},
                                     std::pair{"lbl_picProbeAngle", "Sip-ProbeAngle"}})
        static_cast<QLabel*>(C(label))->setText(Q(gfc_DeviceText(d, tag, 1)));
    // Refresh keeps a record's old values, so the hold-off used by the device bound before has to
    // be cleared here.
    m_usedHoldOff = {};
    s_PlaceProbeMarks();
    // The captions are the device's and the language's: the rows make room for them, and the
    // window for the rows.
    for (int i = 0; i < tab_Form->count(); ++i) FitPlacedTexts(TabPage(i));
    // Only after the texts are fitted do the frames have their own final widths to compare.
    s_EvenEnvironmentFrames();
    FitToTabs();
}

// Gives the environment tab's frames one common left and right edge. The left edge is that of the
// first frame, the right edge that of the frame reaching furthest.
void frm_TankGuided::s_EvenEnvironmentFrames() {
    static const char* const frames[] = {"fm_MeasMode",           "fm_ProcessCond",
                                         "fm_MeasModeSelected0",  "fm_MeasModeSelected1",
                                         "fm_MeasModeSelected2",  "fm_MeasModeSelected3",
                                         "fm_EnvironmentAdvanced"};
    // Each frame grew with its own texts: the widest gives the edge.
    const int left = C(frames[0])->x();
    int right = 0;
    for (const char* name : frames) right = std::max(right, C(name)->geometry().right());
    for (const char* name : frames) {
        QWidget* f = C(name);
        // Qt's right() is the last pixel inside the rectangle, hence the 1: from left 8 to right
        // 407 is a width of 400.
        f->setGeometry(left, f->y(), right - left + 1, f->height());
    }
    // Each mode's picture stays at its frame's right.
    for (const auto& p : kModePictures) {
        QWidget* picture = C(p.name);
        const int x = picture->parentWidget()->width() - 120 / kTwipsPerPixel - picture->width();
        // A picture moves to the right or stays; where the frame is too narrow it keeps its place
        // and does not slide over the texts.
        picture->move(std::max(picture->x(), x), picture->y());
    }
}

// Puts the hold-off and probe length marks beside the probe drawing, the hold-off at its share of
// the probe length. It is called again when values, captions or the drawing change, and works
// before there is a drawing or a value.
void frm_TankGuided::s_PlaceProbeMarks() {
    // Where the probe pictures draw the probe: from its flange to its end, in parts of the
    // picture's height.
    constexpr double kProbeTop = 0.13, kProbeEnd = 0.83;
    auto* holdOff = static_cast<QLabel*>(C("lbl_picHoldOff"));
    auto* length = static_cast<QLabel*>(C("lbl_picProbeLength"));
    const int height = C("pic_ProbeType")->height();
    const int markHeight = std::max(holdOff->sizeHint().height(), length->sizeHint().height());
    // Beside the drawing, clear of its lines; a longer word moves its mark left onto the
    // drawing rather than out of the box.
    const QPixmap drawing = static_cast<QLabel*>(C("pic_ProbeType"))->pixmap();
    const int markWidth = std::max(holdOff->sizeHint().width(), length->sizeHint().width());
    // In a box 200 wide, a drawing of 150 would put the marks at 154; a mark 60 wide does not fit
    // there, so it starts at 140.
    const int left = std::max(0, std::min(drawing.isNull() ? 0 : drawing.width() + 4,
                                          C("pic_ProbeType")->width() - markWidth));
    for (QLabel* l : {holdOff, length}) {
        l->resize(l->sizeHint());
        l->move(left, l->y());
    }
    const auto value = [this](const char* box) {
        bool ok = false;
        // Takes the value read from the device, not an edit in progress. Text, an empty value or
        // an infinite number counts as 0.
        const double v = binding::Reg(C(box)).DeviceValue().toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    };
    const double probe = value("ctx_txtProbeLength");
    // Without a probe length the hold-off stands at the flange.
    const double part = probe > 0 ? std::clamp(value("ctx_txtHoldOff") / probe, 0.0, 1.0) : 0.0;
    const int top = int(height * kProbeTop), end = int(height * kProbeEnd);
    // Each mark centred on its place, the hold-off above the end by a mark's height at least.
    int endY = std::max(end - markHeight / 2, markHeight);
    // With a picture 200 high the probe runs from 26 to 166. A hold-off of 500 on a probe of 2000
    // is a quarter of the way, 61, so a mark 16 high starts at 53; the length mark starts at 158,
    // well clear of it.
    int holdOffY = std::min(int(top + part * (end - top)) - markHeight / 2, endY - markHeight);
    // In a low picture a mark centred on the flange could begin above the edge; it stops at the
    // top instead.
    holdOffY = std::max(holdOffY, 0);
    endY = std::max(endY, holdOffY + markHeight);
    holdOff->move(left, holdOffY);
    length->move(left, endY);
}

// Moves the rows from the probe angle down by the offset in twips, a negative one upward, and
// changes the frame's height by the same amount. The rows are listed by name, so a control added
// to this part of the frame has to join the list or it stays behind.
void frm_TankGuided::s_ShiftControlsInFrame(int offset) {
    for (const char* c :
         {"ctx_lblProbeAngle", "ctx_txtProbeAngle", "ctx_lblRemoteHousing", "ctx_cboRemoteHousing",
          "lbl_UserDefProbeSettings", "ctx_lblTCL", "ctx_txtTCL", "ctx_lblEndPulsePolarity",
          "ctx_cboEndPulsePolarity", "ctx_lblPropFactor", "ctx_txtPropFactor",
          "ctx_lblRefPulseAmpl", "ctx_txtRefPulseAmpl", "ctx_lblProbeImpedance",
          "ctx_txtProbeImpedance"}) {
        QWidget* w = C(c);
        MoveTwips(w, LeftTwips(w), TopTwips(w) + offset);
    }
    QWidget* f = C("fm_ProbeAdvanced");
    // resize works in pixels, so the twips are converted here, while MoveTwips takes them as they
    // are.
    f->resize(f->width(), f->height() + offset / kTwipsPerPixel);
}

void frm_TankGuided::s_ShiftEnvironmentControls(int offset) {
    QWidget* rapid = C("ctx_chkTERapid");
    MoveTwips(rapid, LeftTwips(rapid), TopTwips(rapid) + offset);
    QWidget* process = C("fm_ProcessCond");
    process->resize(process->width(), process->height() + offset / kTwipsPerPixel);
    // Everything below the frame follows it: the chosen mode's frame and the advanced section
    // with its button, which would otherwise lie over that frame.
    for (const char* name :
         {"fm_MeasModeSelected0", "fm_MeasModeSelected1", "fm_MeasModeSelected2",
          "fm_MeasModeSelected3", "cmd_EnvironmentAdvanced", "fm_EnvironmentAdvanced"}) {
        QWidget* w = C(name);
        MoveTwips(w, LeftTwips(w), TopTwips(w) + offset);
    }
}

// The flag holds the state before the click: an open section is hidden and its button then offers
// the advanced view, a closed one the reverse. Section 0 also shows or hides the probe angle
// drawing, which lies outside its frame.
void frm_TankGuided::Toggle(int s) {
    static const char* buttons[] = {"cmd_ProbeAdvanced", "cmd_GeometryAdvanced",
                                    "cmd_EnvironmentAdvanced"};
    static const char* frames[] = {"fm_ProbeAdvanced", "fm_GeometryAdvanced",
                                   "fm_EnvironmentAdvanced"};
    bool& open = m_open[std::size_t(s)];
    static_cast<QPushButton*>(C(buttons[s]))
        ->setText(AppQ(open ? "APPID_CMDADVANCED" : "APPID_CMDBASIC"));
    C(frames[s])->setVisible(!open);
    if (s == 0) C("pic_ProbeAngle")->setVisible(!open);
    open = !open;
    // Comes after the flip because the geometry picture's file name depends on the new state.
    // Without a device, or before version 1A4, the picture is left alone.
    if (s == 1 && o_ActiveDevice && gfl_VersionComp(o_ActiveDevice->DeviceVersion(), "1A4") >= 0)
        ctx_cboMountingType_OutputValueChange();
}

// AfterBinding calls these three handlers as well to restore the sections. As each reports its own
// error, one section that fails does not stop the page from loading.
void frm_TankGuided::cmd_ProbeAdvanced_Click() {
    try {
        Toggle(0);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_ProbeAdvanced_Click", false);
    }
}
void frm_TankGuided::cmd_GeometryAdvanced_Click() {
    try {
        Toggle(1);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_GeometryAdvanced_Click", false);
    }
}
void frm_TankGuided::cmd_EnvironmentAdvanced_Click() {
    try {
        Toggle(2);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_EnvironmentAdvanced_Click", false);
    }
}

void frm_TankGuided::ctx_cboMountingType_OutputValueChange() {
    const int v = binding::Get(C("ctx_cboMountingType"), "OutputValue").toInt();
    const char* part = "";
    // Outside 0 to 3 the two inputs keep their state and the file name gets no mounting word.
    // Values 0 and 3 share the Direct picture.
    if (v >= 0 && v <= 3) {
        part = v == 1 ? "Bridle" : v == 2 ? "Nozzle" : "Direct";
        binding::Set(C("ctx_cboInnerDiameter"), "EnableControl", v == 1 || v == 2);
        binding::Set(C("ctx_txtNozzleHeight"), "EnableControl", v == 2);
    }
    const std::string folder =
        Ctx().o_AppSettings ? Ctx().o_AppSettings->InstallDirPath() : std::string();
    // Mounting type 2 with the section open gives Vorn_Cubical-Flat-Nozzle_Advanced.jpg, with it
    // closed the same name ending in _Basic.jpg.
    const std::string file =
        folder + "/images/Vorn_Cubical-Flat-" + part + (m_open[1] ? "_Advanced.jpg" : "_Basic.jpg");
    QPixmap picture;
    if (!picture.load(Q(file))) throw GdxError(53, "File not found: " + file);
    static_cast<QLabel*>(C("pic_Geometry"))->setPixmap(picture);
}

// The box and its explanation are opposites: where thin layers are not supported, the box is
// disabled and the info picture and text take over.
void frm_TankGuided::s_TLDSupported(bool supported) {
    try {
        binding::Set(C("ctx_chkUseThinLayer"), "EnableControl", supported);
        C("img_info")->setVisible(!supported);
        C("lbl_TLDNotSupported")->setVisible(!supported);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_TLDSupported", false);
    }
}

// Builds what a read or a store of one tab works on. The tags are copies of the member records, so
// a change made to a member after this call does not reach the list, and values read into the list
// return only through TakeRecords.
PageLists frm_TankGuided::TabLists(int tab, bool) {
    cls_VIDevice& d = *o_ActiveDevice;
    PageLists l;
    const auto controls = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) l.Controls.push_back(C(n));
    };
    const auto buttons = [&](const char* frame) {
        std::vector<QObject*> out;
        for (QObject* o : C(frame)->children())
            if (o->objectName().startsWith("ctx_opt")) out.push_back(o);
        return out;
    };
    switch (tab) {
        case 0:
            controls({"ctx_cboProbeType", "ctx_txtProbeLength", "ctx_txtHoldOff",
                      "ctx_txtProbeAngle", "ctx_txtTCL", "ctx_txtPropFactor",
                      "ctx_txtProbeImpedance", "ctx_cboEndPulsePolarity", "ctx_txtRefPulseAmpl",
                      "ctx_cboRemoteHousing", "ctx_cboProcessSeal",
                      "ctx_cboProcessSealBackground"});
            // The hold-off in use is read without a linked control; GroupValues decides whether it
            // may replace the value in the box.
            Refresh(m_usedHoldOff,
                    TagRecord(d, "MeasInfo-UsedHoldOffDist", 1, {}, C("ctx_txtHoldOff")));
            l.Tags = {m_usedHoldOff};
            break;
        case 1: {
            controls({"ctx_txtTankHeight", "ctx_txtCalibDist", "ctx_txtDistOffset",
                      "ctx_cboMountingType", "ctx_cboInnerDiameter", "ctx_txtNozzleHeight",
                      "ctx_cboTankMaterial"});
            QObject* zero = C("ctx_chkShowZeroBelowProbeEnd");
            // The same register serves the thin-layer box on the environment tab. Each box has its
            // own record, and MergeChecks alters only the bit of the box that was edited.
            Refresh(m_zeroBelowEnd, TagRecord(d, "Sip-TankPresentation", 0, {zero}, zero));
            l.Tags = {m_zeroBelowEnd};
            break;
        }
        case 2: {
            controls({"ctx_cboProdDCRange0", "ctx_cboProdDCRange1", "ctx_txtUpperDC0",
                      "ctx_txtUpperDC1", "ctx_txtVaporDC", "ctx_cboLowerProductDCRange",
                      "ctx_txtMaxUpperProdThick", "ctx_cboTypicalInterfaceCondition"});
            const std::vector<QObject*> modes = buttons("fm_MeasMode");
            QObject* rapid = C("ctx_chkTERapid");
            QObject* thin = C("ctx_chkUseThinLayer");
            QObject* tl = C("ctx_chkTLSupported");
            // front() needs at least one option button in the frame; the volume tab's methods have
            // the same condition.
            Refresh(m_measMode, TagRecord(d, "Sip-MeasMode", 0, modes, modes.front()));
            Refresh(m_environment, TagRecord(d, "Sip-TankEnvironment", 0, {rapid}, rapid));
            Refresh(m_thinLayer, TagRecord(d, "Sip-TankPresentation", 0, {thin}, thin));
            Refresh(m_interfaceStatus, TagRecord(d, "Standard-InterfaceStatus", 1, {tl}, tl));
            l.Tags = {m_measMode, m_environment, m_thinLayer, m_interfaceStatus};
            break;
        }
        case 3: {
            const std::vector<QObject*> methods = buttons("fm_VolumeCalcMethod");
            Refresh(m_volumeMethod, TagRecord(d, "Vol-TankGeometry", 0, methods, methods.front()));
            Refresh(m_strapLength, TagRecord(d, "Vol-StrapTableLength", 0, {}, nullptr));
            // The length tag is looked up once and answers for the whole table, so the points need
            // no lookup of their own.
            const bool lengthMissing = d.fb_GetDeviceTagStatus("Vol-StrapTableLength", 0);
            // The point records start empty at each call. StoreTab must therefore read the grid
            // into the list after this, not into the members before it.
            m_strapLevels.assign(std::size_t(std::max(m_strapPoints, 0)), {});
            m_strapVolumes.assign(std::size_t(std::max(m_strapPoints, 0)), {});
            for (int i = 0; i < m_strapPoints; ++i) {
                for (auto* r : {&m_strapLevels[std::size_t(i)], &m_strapVolumes[std::size_t(i)]}) {
                    r->DeviceTag =
                        (r == &m_strapLevels[std::size_t(i)] ? "Vol-StrapTable.Level_"
                                                             : "Vol-StrapTable.Volume_") +
                        std::to_string(i);
                    r->DeviceTagNotFound = lengthMissing;
                }
            }
            controls({"ctx_txtVolL1", "ctx_txtVolL2", "ctx_txtVolOffset0", "ctx_txtVolOffset1"});
            // Method, length, levels, volumes: TakeRecords and s_PullGridToStrap count on this
            // order. With 20 points the list has 2 + 20 + 20 = 42 records.
            l.Tags = {m_volumeMethod, m_strapLength};
            l.Tags.insert(l.Tags.end(), m_strapLevels.begin(), m_strapLevels.end());
            l.Tags.insert(l.Tags.end(), m_strapVolumes.begin(), m_strapVolumes.end());
            break;
        }
        default:
            break;
    }
    return l;
}

// Lists the controls in the order the Tab key is to visit them, which is the order on the page and
// not that of TabLists. Option buttons follow their order in the frame.
std::vector<QWidget*> frm_TankGuided::TabOrder(int tab) {
    std::vector<QWidget*> order;
    const auto add = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) order.push_back(C(n));
    };
    const auto options = [&](const char* frame) {
        for (QObject* o : C(frame)->children())
            if (o->objectName().startsWith("ctx_opt")) order.push_back(static_cast<QWidget*>(o));
    };
    switch (tab) {
        case 0:
            add({"ctx_cboProbeType", "ctx_txtProbeLength", "ctx_txtHoldOff", "ctx_cboProcessSeal",
                 "ctx_cboProcessSealBackground", "ctx_txtProbeAngle", "ctx_cboRemoteHousing",
                 "ctx_txtTCL", "ctx_txtPropFactor", "ctx_txtProbeImpedance",
                 "ctx_cboEndPulsePolarity", "ctx_txtRefPulseAmpl", "cmd_ProbeAdvanced"});
            break;
        case 1:
            add({"ctx_txtTankHeight", "ctx_cboMountingType", "ctx_cboInnerDiameter",
                 "ctx_txtNozzleHeight", "ctx_txtCalibDist", "ctx_txtDistOffset",
                 "ctx_cboTankMaterial", "ctx_chkShowZeroBelowProbeEnd", "cmd_GeometryAdvanced"});
            break;
        case 2:
            options("fm_MeasMode");
            add({"ctx_cboTypicalInterfaceCondition", "ctx_chkTERapid", "ctx_txtVaporDC",
                 "cmd_GetVaporDC", "cmd_CalcVaporDC", "ctx_cboLowerProductDCRange",
                 "ctx_txtMaxUpperProdThick", "ctx_cboProdDCRange0", "ctx_cboProdDCRange1",
                 "ctx_txtUpperDC0", "cmd_GetUpperDC0", "cmd_CalcUpperDC0", "ctx_txtUpperDC1",
                 "cmd_GetUpperDC1", "cmd_CalcUpperDC1", "cmd_EnvironmentAdvanced"});
            break;
        case 3:
            options("fm_VolumeCalcMethod");
            add({"ctx_txtVolL1", "ctx_txtVolL2", "ctx_txtVolOffset0"});
            // The table's cells are reached through its grid.
            order.push_back(grd_StrapTable ? static_cast<QWidget*>(grd_StrapTable->grd_Table)
                                           : nullptr);
            add({"ctx_txtVolOffset1"});
            break;
        default:
            break;
    }
    return order;
}

void frm_TankGuided::TakeRecords(int tab, const std::vector<binding::MultiControlTag>& r) {
    // A list shorter than the tab's layout stops with an error instead of reading past its end.
    const auto at = [&](std::size_t i) -> const binding::MultiControlTag& {
        if (i >= r.size()) throw GdxError(9, "Subscript out of range");
        return r[i];
    };
    switch (tab) {
        case 0:
            m_usedHoldOff = at(0);
            break;
        case 1:
            m_zeroBelowEnd = at(0);
            break;
        case 2:
            m_measMode = at(0);
            m_environment = at(1);
            m_thinLayer = at(2);
            m_interfaceStatus = at(3);
            break;
        case 3: {
            m_volumeMethod = at(0);
            m_strapLength = at(1);
            // The count comes from the records that TabLists sized, so it matches the list only
            // when that list was built for the same tab and number of points.
            const std::size_t n = m_strapLevels.size();
            for (std::size_t i = 0; i < n; ++i) {
                m_strapLevels[i] = at(2 + i);
                m_strapVolumes[i] = at(2 + n + i);
            }
            break;
        }
        default:
            break;
    }
}

void frm_TankGuided::GroupValues(int g) {
    // The members are filled first; the code below works from them, not from the group.
    TakeRecords(g, Groups[std::size_t(g)].MultiTags);
    if (g == 0) {
        auto* holdOff = C("ctx_txtHoldOff");
        // The hold-off in use replaces the box's value only if the user has not edited the box and
        // the tag is supported and was read without failure.
        if (!binding::Reg(holdOff).Modified() && m_usedHoldOff.Supported() && !m_usedHoldOff.CFail)
            binding::Set(holdOff, "DeviceValue", m_usedHoldOff.DeviceValue);
        // Must be set before the probe type handler runs, which puts this value into the seal box.
        m_processSeal = binding::Get(C("ctx_cboProcessSealBackground"), "OutputValue").toInt();
        // The handler below places the marks too, but not when a picture is missing; placed here,
        // they stand in the right spot either way.
        s_PlaceProbeMarks();
        try {
            ctx_cboProbeType_OutputValueChange();
        } catch (const std::exception& e) {
            gs_ReportException(e, kForm, "ctx_cboProbeType_OutputValueChange", false);
        }
    } else if (g == 2) {
        s_TLDSupported(binding::Get(C("ctx_chkTLSupported"), "CheckBoxValue").toBool());
        // The mode is shown after the thin-layer state and leaves an unstored choice as it is.
        ShowReadMode();
    } else if (g == 3) {
        s_PushStrapToGrid();
    }
}

// The off-line counterpart of GroupValues. The option and check box records are pushed into their
// controls here with Show.
void frm_TankGuided::AfterOfflineRead(int tab, PageLists& lists) {
    TakeRecords(tab, lists.Tags);
    switch (tab) {
        case 0:
            m_processSeal = binding::Get(C("ctx_cboProcessSealBackground"), "OutputValue").toInt();
            s_PlaceProbeMarks();
            break;
        case 1:
            Show(m_zeroBelowEnd);
            break;
        case 2:
            for (const auto* r : {&m_measMode, &m_environment, &m_thinLayer, &m_interfaceStatus})
                Show(*r);
            // Off line the thin-layer box is left usable, whatever the status register holds.
            s_TLDSupported(true);
            ShowReadMode();
            break;
        case 3:
            Show(m_volumeMethod);
            s_PushStrapToGrid();
            break;
        default:
            break;
    }
}

// Stores one tab in a fixed order: merge edits into the member records, build the lists from them,
// add the table, write, then mark the written values as the device's.
void frm_TankGuided::StoreTab(int tab) {
    switch (tab) {
        case 0:
            // The background control is what GroupValues and AfterOfflineRead take the seal from,
            // so it has to carry the choice before the write.
            binding::Set(C("ctx_cboProcessSealBackground"), "ModifiedValue",
                         binding::Get(C("ctx_cboProcessSeal"), "ModifiedValue"));
            break;
        case 1:
            MergeChecks(m_zeroBelowEnd);
            break;
        case 2:
            MergeOptions(m_measMode);
            for (auto* r : {&m_environment, &m_thinLayer, &m_interfaceStatus}) MergeChecks(*r);
            break;
        case 3:
            MergeOptions(m_volumeMethod);
            break;
        default:
            break;
    }
    // Has to follow the merges, because the lists hold copies of the records as they are at this
    // moment.
    PageLists lists = TabLists(tab, true);
    // A table with an invalid entry is not written at all; the rest of the tab is.
    bool table = false;
    if (tab == 3) {
        // Validation comes first, since InvalidEntry is asked for directly after it.
        grd_StrapTable->s_ValidateGrid();
        table = !grd_StrapTable->InvalidEntry() && grd_StrapTable->DataModified();
        if (table)
            s_PullGridToStrap(lists.Tags);
        else
            grd_StrapTable->setWaitingForData(false);
    }
    const bool failed = binding::StoreFailed(
        binding::gfla_StoreSmartControls(lists.Controls, lists.Linked, lists.Tags));
    // Refused points are shown before the test for failure, so the user sees them in the table
    // also when the store as a whole failed.
    if (table) {
        const std::size_t n = m_strapLevels.size();
        const std::span<const binding::MultiControlTag> all(lists.Tags);
        if (all.size() >= 2 + 2 * n)
            gfb_ShowRefusedGridValues(*grd_StrapTable, all[1], all.subspan(2, n),
                                      all.subspan(2 + n, n));
    }
    // A store that failed keeps its edits, still marked and unread over.
    if (failed) return;
    // The device holds what was stored: a later change is told apart from it, not from the
    // value read before (choosing the method read before would otherwise store nothing).
    for (auto* r : {&m_zeroBelowEnd, &m_measMode, &m_environment, &m_thinLayer, &m_interfaceStatus,
                    &m_volumeMethod}) {
        if (r->Modified) {
            // Without this, a user who changes method 1 to 3, stores and goes back to 1 would be
            // compared with the old 1 and seem to have changed nothing.
            r->DeviceValue = r->OutputValue;
            Show(*r);
        }
        // Cleared for records without edits as well, so the next store starts with no marks left
        // over.
        r->Modified = false;
    }
    // Off line the page is read again after a store, which brings the stored values back through
    // AfterOfflineRead.
    if (!Online()) cmd_Read_Click();
}

void frm_TankGuided::SaveSections() {
    if (m_sectionsSaved) return;
    // Set before the attempt, so a save that fails is reported once and not repeated by the
    // destructor.
    m_sectionsSaved = true;
    try {
        // Writes 1 for an open section and 0 for a closed one, the form AfterBinding reads. An
        // error is kept inside because this also runs from the destructor, which must not throw.
        for (int s = 0; s < 3; ++s)
            s_SaveExtraWindowSetting(kForm, kSections[s],
                                     std::int32_t(m_open[std::size_t(s)] ? 1 : 0));
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Unload", false);
    }
}

}  // namespace gdx::pages
