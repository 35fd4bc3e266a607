/*
 * Builds the volume page of a tank device, where the user picks how volume is worked out from
 * level, and keeps the device records behind it. The chosen method decides which frame shows: the
 * strapping table with its interpolation and offsets, or a picture of an ideal shape with its
 * dimensions. Option buttons and table points travel as one flat record list that is created here,
 * taken back after a transfer, pushed into the grid, and filled from the grid before a store.
 * SetUpGrid has to run before that list is made, since it sets the number of points on which every
 * position in the list depends.
 */
#include "gdx/pages/tank/volume.h"
#include "gdx/binding/controlprops.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/tank/tankwidgets.h"
#include "platform/com/comptr.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using namespace tank;

namespace {

constexpr double kTwipsPerPixel = 15;
// Default family list of the method buttons. The two bullet shapes override it with a single
// family.
constexpr const char* kAllFamilies = "YSL,BSK,KLT";

// A button without its entry in the device has no value of its own: it must not come on for
// the value of another.
bool Bound(QObject* b) {
    // One set flag is enough to rule the button out. The change handlers ask this before they copy
    // a group's value to the other buttons.
    return !binding::Get(b, "DeviceTagNotFound").toBool() &&
           !binding::Get(b, "DeviceTypeNotSupported").toBool() &&
           !binding::Get(b, "DeviceVerNotSupported").toBool();
}

// Gives a plain picture a click action. It acts on the release of any mouse button and returns
// false, so the picture still handles the event as usual.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> f) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) m_f();
        return false;
    }

private:
    std::function<void()> m_f;
};

}  // namespace

// Turns a method number into the frame, picture name and L2 visibility to show. The type is
// lowered first, so "YSL" and "ysl" match. With index 3, "YSL" gives the YsoldeBrask picture
// without L2, while "KLT" gives the plain vertical cylinder with L2. Index 0 and unknown numbers
// return the view as it was default constructed.
VolumeMethodView VolumeMethodViewOf(int index, const std::string& deviceType) {
    const std::string t = Lower(deviceType);
    VolumeMethodView v;
    switch (index) {
        case 1:
            v.frame = VolumeMethodView::StrapTable;
            break;
        case 2:
            v = {VolumeMethodView::Ideal, "VCM_Spherical", false};
            break;
        case 3:
            if (t == "ysl" || t == "bsk")
                v = {VolumeMethodView::Ideal, "VCM_VertCylinder_YsoldeBrask", false};
            else
                v = {VolumeMethodView::Ideal, "VCM_VertCylinder", true};
            break;
        case 4:
            v = {VolumeMethodView::Ideal, "VCM_HorizCylinder", true};
            break;
        case 5:
            v = {VolumeMethodView::Ideal, "VCM_VertBullet", true};
            break;
        case 6:
            v = {VolumeMethodView::Ideal, "VCM_HorizBullet", true};
            break;
        default:
            break;
    }
    return v;
}

// The rows are built first because everything after them uses the pointers that BuildRows stores
// through the "into" fields. Connect comes last for the same reason.
VolumeCalculation::VolumeCalculation(QWidget* parent, std::string reportAs)
    : QWidget(parent), m_reportAs(std::move(reportAs)) {
    setObjectName("fm_Volume");
    // The number is both the slot in the button array and the index that VolumeMethodViewOf
    // switches on, so the two must be changed together.
    const auto method = [this](int i, const char* entry, const char* families = kAllFamilies) {
        return PageRow{.name = "ctx_optVolCalcMethod",
                       .kind = Ctl::Option,
                       .tag = entry,
                       .families = families,
                       .in = "fm_VolumeCalcMethod",
                       .into = ctx_optVolCalcMethod[std::size_t(i)]};
    };
    const auto interpolation = [this](int i, const char* entry) {
        return PageRow{.name = "ctx_optInterpolationMethod",
                       .kind = Ctl::Option,
                       .tag = entry,
                       .families = "YSL,BSK",
                       .in = "fm_InterpolationMethod",
                       .into = ctx_optInterpolationMethod[std::size_t(i)]};
    };
    // Both frames carry an offset box for the same device tag, since only one frame shows at a
    // time. ctx_txtVolOffset_OutputValueChange keeps the two boxes equal.
    const auto offset = [this](int i, const char* frame) {
        return PageRow{.name = "ctx_txtVolOffset",
                       .kind = Ctl::Number,
                       .tag = "Vol-VolumeOffs",
                       .families = kAllFamilies,
                       .label = "ctx_lblVolOffset",
                       .in = frame,
                       .unitType = kUnitVolume,
                       .into = ctx_txtVolOffset[std::size_t(i)],
                       .labelInto = ctx_lblVolOffset[std::size_t(i)]};
    };
    // The three frames stand side by side; the table and the shapes show by the method.
    BuildRows(this, nullptr,
              {{.name = "fm_VolumeCalcMethod",
                .kind = Ctl::Frame,
                .key = "APPID_FRMTANK_TABVOLUME_FMVCM",
                .flags = kRowColumn,
                .into = fm_VolumeCalcMethod},
               method(0, "Vol-TankGeometry.None"),
               method(1, "Vol-TankGeometry.Use_Strapping_Table"),
               method(2, "Vol-TankGeometry.Ideal_Sphere"),
               method(3, "Vol-TankGeometry.Ideal_Vertical_Cylinder"),
               method(4, "Vol-TankGeometry.Ideal_Horizontal_Cylinder"),
               method(5, "Vol-TankGeometry.Ideal_Vertical_Bullet", "KLT"),
               method(6, "Vol-TankGeometry.Ideal_Horizontal_Bullet", "KLT"),
               {.name = "img_StrapTableAvailable",
                .kind = Ctl::Picture,
                .in = "fm_VolumeCalcMethod",
                .into = img_StrapTableAvailable},
               {.name = "fm_VolumeCalcMethod_StrapTable",
                .kind = Ctl::Frame,
                .flags = kRowColumn,
                .into = fm_VolumeCalcMethod_StrapTable},
               {.name = "fm_InterpolationMethod",
                .kind = Ctl::Frame,
                .key = "APPID_FRMTANK_TABVOLUME_FMSTRAPPINGTABLE_FMIPM",
                .in = "fm_VolumeCalcMethod_StrapTable",
                .flags = kRowColumn,
                .into = fm_InterpolationMethod},
               interpolation(0, "Vol-InterpolateMethod.Linear_interpolation"),
               interpolation(1, "Vol-InterpolateMethod.Quadratic_interpolation"),
               offset(0, "fm_VolumeCalcMethod_StrapTable"),
               {.name = "ctx_txtLvlOffset",
                .kind = Ctl::Number,
                .tag = "Vol-LevelOffs",
                .families = "YSL,BSK",
                .label = "ctx_lblLvlOffset",
                .in = "fm_VolumeCalcMethod_StrapTable",
                .unitType = kUnitLength,
                .into = ctx_txtLvlOffset,
                .labelInto = ctx_lblLvlOffset},
               {.name = "fm_VolumeCalcMethod_Ideal",
                .kind = Ctl::Frame,
                .flags = kRowColumn,
                .into = fm_VolumeCalcMethod_Ideal},
               {.name = "ctx_txtVolL1",
                .kind = Ctl::Number,
                .tag = "Vol-L1",
                .families = kAllFamilies,
                .label = "ctx_lblVolL1",
                .in = "fm_VolumeCalcMethod_Ideal",
                .unitType = kUnitLength,
                .into = ctx_txtVolL1,
                .labelInto = ctx_lblVolL1},
               {.name = "ctx_txtVolL2",
                .kind = Ctl::Number,
                .tag = "Vol-L2",
                .families = kAllFamilies,
                .label = "ctx_lblVolL2",
                .in = "fm_VolumeCalcMethod_Ideal",
                .unitType = kUnitLength,
                .into = ctx_txtVolL2,
                .labelInto = ctx_lblVolL2},
               offset(1, "fm_VolumeCalcMethod_Ideal"),
               {.name = "img_VolIdealPic",
                .kind = Ctl::Picture,
                .in = "fm_VolumeCalcMethod_Ideal",
                .into = img_VolIdealPic}});
    // The table goes between the interpolation and the offsets.
    grd_StrapTable = new grd_ctlStrapTable(fm_VolumeCalcMethod_StrapTable);
    grd_StrapTable->setObjectName("grd_StrapTable");
    grd_StrapTable->setMinimumSize(240, 120);
    // Position 1 is right after the interpolation frame, which is the first row put in this frame.
    // The cast relies on kRowColumn having given the frame a vertical box layout; a different
    // layout would make it invalid.
    static_cast<QVBoxLayout*>(fm_VolumeCalcMethod_StrapTable->layout())
        ->insertWidget(1, grd_StrapTable);
    auto* top = new QHBoxLayout(this);
    for (QWidget* frame :
         {fm_VolumeCalcMethod, fm_VolumeCalcMethod_StrapTable, fm_VolumeCalcMethod_Ideal})
        top->addWidget(frame);
    // Neither detail frame shows until a method button reports its value and the handler picks
    // one.
    fm_VolumeCalcMethod_StrapTable->hide();
    fm_VolumeCalcMethod_Ideal->hide();
    // The mark the user clicks for why the table is not available.
    img_StrapTableAvailable->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    img_StrapTableAvailable->hide();
    // The filter is a child of the picture, so it is deleted together with it and needs no owner
    // here.
    img_StrapTableAvailable->installEventFilter(
        new ClickFilter(img_StrapTableAvailable, [this] { img_StrapTableAvailable_Click(); }));
    Connect();
}

// Each lambda captures its index by value, so one handler serves a whole group. The same number is
// also stored on the control as "Index".
void VolumeCalculation::Connect() {
    for (int i = 0; i < 7; ++i) {
        binding::Set(ctx_optVolCalcMethod[std::size_t(i)], "Index", i);
        connect(ctx_optVolCalcMethod[std::size_t(i)], &w::ctx_GDXOptionButton::OutputValueChange,
                this, [this, i] { ctx_optVolCalcMethod_OutputValueChange(i); });
    }
    for (int i = 0; i < 2; ++i) {
        binding::Set(ctx_optInterpolationMethod[std::size_t(i)], "Index", i);
        connect(ctx_optInterpolationMethod[std::size_t(i)],
                &w::ctx_GDXOptionButton::OutputValueChange, this,
                [this, i] { ctx_optInterpolationMethod_OutputValueChange(i); });
        binding::Set(ctx_txtVolOffset[std::size_t(i)], "Index", i);
        binding::Set(ctx_lblVolOffset[std::size_t(i)], "Index", i);
        connect(ctx_txtVolOffset[std::size_t(i)], &w::ctx_GDXTextBox::OutputValueChange, this,
                [this, i] { ctx_txtVolOffset_OutputValueChange(i); });
    }
}

// Last stop for errors in the signal handlers: they are reported here and not rethrown, as an
// exception must not travel back through a Qt signal.
void VolumeCalculation::Report(const std::exception& e, const char* procedure) {
    gs_ReportException(e, m_reportAs, procedure, false);
}

// Number of table points, read from the grid. A change of this maximum between creating and using
// a record list would shift the place of the volumes in it.
std::int32_t VolumeCalculation::N() const {
    return grd_StrapTable->TableLengthMax();
}

// Fits the grid to the active device, which must exist because it is dereferenced at once. Throws
// when the number of points can't be had, and in that case the maximum length and the grid tags
// are not touched.
void VolumeCalculation::SetUpGrid() {
    cls_VIDevice& d = *o_ActiveDevice();
    grd_StrapTable->setReadOnly(d.DeviceReadOnly);
    const std::string t = Lower(d.DeviceType());
    // Other device types leave the minimum length as the grid already has it.
    if (t == "klt" || t == "vrn")
        grd_StrapTable->setTableLengthMin(2);
    else if (t == "ysl" || t == "bsk")
        grd_StrapTable->setTableLengthMin(0);
    std::string value;
    try {
        // Thrown inside the try on purpose: a device that isn't linked and a feature that can't be
        // read end in the same message, each with its own error number.
        if (!d.fb_Linked()) throw GdxError(std::int32_t(E_POINTER), "");
        value = d.fc_GetDeviceFeatureValue("StrapPoints");
    } catch (const GdxError& e) {
        throw GdxError(e.Number(), "The device description has no feature StrapPoints.");
    }
    bool ok = false;
    // Blanks around the number are accepted, so " 64 " gives 64 points. Text that is no integer,
    // or a negative count, is refused, because N() is later converted to an unsigned size.
    const int points = QString::fromStdString(value).trimmed().toInt(&ok);
    if (!ok || points < 0)
        throw GdxError(13, "The feature StrapPoints of the device description is no number.");
    grd_StrapTable->setTableLengthMax(points);
    grd_StrapTable->setDeviceTagLevel("Vol-StrapTable.Level_0");
    grd_StrapTable->setDeviceTagVolume("Vol-StrapTable.Volume_0");
    // Button 1 is the strapping table method. It is disabled, and the picture beside it appears so
    // that a click can tell the user why.
    if (!d.StrappingTableEnabled()) {
        binding::Set(ctx_optVolCalcMethod[1], "EnableControl", false);
        img_StrapTableAvailable->show();
    }
    // The first button stands for the pair, as both are built for the same families. Only type and
    // version count here; a missing tag does not hide the frame.
    const bool interpolation =
        !binding::Get(ctx_optInterpolationMethod[0], "DeviceTypeNotSupported").toBool() &&
        !binding::Get(ctx_optInterpolationMethod[0], "DeviceVerNotSupported").toBool();
    fm_InterpolationMethod->setVisible(interpolation);
    // Without the interpolation frame the grid takes over its room: 3615 / 15 = 241 pixels with
    // it, 4935 / 15 = 329 without.
    grd_StrapTable->setMinimumHeight(int((interpolation ? 3615 : 4935) / kTwipsPerPixel));
}

// Only the boxes with a single value of their own. The option buttons and the grid are carried by
// the records instead.
binding::ControlList VolumeCalculation::Controls() const {
    return {ctx_txtVolL1, ctx_txtVolL2, ctx_txtVolOffset[0], ctx_txtVolOffset[1], ctx_txtLvlOffset};
}

// Makes fresh records for the device and returns copies of them. The members see the results of a
// transfer only once TakeRecords is given the list back.
std::vector<binding::MultiControlTag> VolumeCalculation::s_CreateRecords(cls_VIDevice& d) {
    RenewRecord(t_TankGeometry, d, "Vol-TankGeometry", 0,
                {ctx_optVolCalcMethod.begin(), ctx_optVolCalcMethod.end()});
    RenewRecord(t_InterpolateMethod, d, "Vol-InterpolateMethod", 0,
                {ctx_optInterpolationMethod.begin(), ctx_optInterpolationMethod.end()});
    RenewRecord(t_StrapTableLength, d, "Vol-StrapTableLength", 0, {});
    const std::size_t n = std::size_t(N());
    ta_StrapLevels.assign(n, {});
    ta_StrapVolumes.assign(n, {});
    for (std::size_t k = 0; k < n; ++k)
        for (auto* list : {&ta_StrapLevels, &ta_StrapVolumes}) {
            binding::MultiControlTag& r = (*list)[k];
            // Tags count from 0 while grid rows count from 1, since row 0 holds the length. Point
            // k = 0 is therefore "Vol-StrapTable.Level_0" and sits in row 1.
            r.DeviceTag = std::string(list == &ta_StrapLevels ? "Vol-StrapTable.Level_"
                                                              : "Vol-StrapTable.Volume_") +
                          std::to_string(k);
            r.RegisterType = 0;
            // The points take over the mark of the length record, so that record has to be renewed
            // before this loop.
            r.DeviceTagNotFound = t_StrapTableLength.DeviceTagNotFound;
        }
    // The order is a contract with TakeRecords, s_PullGridToStrap and ShowRefused: geometry,
    // interpolation, length, all levels, then all volumes. With 2 points the levels are at 3 and
    // 4, the volumes at 5 and 6.
    std::vector<binding::MultiControlTag> records{t_TankGeometry, t_InterpolateMethod,
                                                  t_StrapTableLength};
    records.insert(records.end(), ta_StrapLevels.begin(), ta_StrapLevels.end());
    records.insert(records.end(), ta_StrapVolumes.begin(), ta_StrapVolumes.end());
    grd_StrapTable->setWaitingForData(true);
    return records;
}

// Splits the list back into the members by the order in s_CreateRecords. A list too short for the
// present number of points is ignored and the members stay as they were.
void VolumeCalculation::TakeRecords(const std::vector<binding::MultiControlTag>& records) {
    const std::size_t n = std::size_t(N());
    if (records.size() < 3 + 2 * n) return;
    t_TankGeometry = records[0];
    t_InterpolateMethod = records[1];
    t_StrapTableLength = records[2];
    ta_StrapLevels.assign(records.begin() + 3, records.begin() + 3 + std::ptrdiff_t(n));
    ta_StrapVolumes.assign(records.begin() + 3 + std::ptrdiff_t(n),
                           records.begin() + 3 + 2 * std::ptrdiff_t(n));
}

// Works on the two records that have option buttons; the table length has none.
void VolumeCalculation::MergeButtons(bool storing) {
    MergeOptionButtons(t_TankGeometry, storing);
    MergeOptionButtons(t_InterpolateMethod, storing);
}

// Copies the member records into the grid: the length into row 0, levels into column 0 and volumes
// into column 1. The grid is updated once, after all cells are set. An error is reported and then
// passed on to the caller.
void VolumeCalculation::s_PushStrapToGrid() {
    try {
        gs_SetGridValue(*grd_StrapTable, t_StrapTableLength, 0, 0);
        for (std::size_t k = 0; k < ta_StrapLevels.size() && k < ta_StrapVolumes.size(); ++k) {
            gs_SetGridValue(*grd_StrapTable, ta_StrapLevels[k], 0, std::int32_t(k + 1));
            gs_SetGridValue(*grd_StrapTable, ta_StrapVolumes[k], 1, std::int32_t(k + 1));
        }
        grd_StrapTable->s_UpdateGrid();
    } catch (const std::exception& e) {
        gs_ReportException(e, m_reportAs, "s_PushStrapToGrid", true);
        throw;
    }
}

// The reverse of s_PushStrapToGrid, but it writes into the caller's list and leaves the members
// alone. A short list is an error here, not ignored, since the user's entries would otherwise be
// lost silently.
void VolumeCalculation::s_PullGridToStrap(std::vector<binding::MultiControlTag>& records) {
    try {
        const std::size_t n = std::size_t(N());
        if (records.size() < 3 + 2 * n) throw GdxError(9, "Subscript out of range");
        gs_GetGridValue(*grd_StrapTable, records[2], 0, 0);
        // Here k is the grid row and starts at 1, hence the base of 2. With n = 2, row 1 fills
        // records 3 and 5, row 2 fills records 4 and 6.
        for (std::size_t k = 1; k <= n; ++k) {
            gs_GetGridValue(*grd_StrapTable, records[2 + k], 0, std::int32_t(k));
            gs_GetGridValue(*grd_StrapTable, records[2 + n + k], 1, std::int32_t(k));
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, m_reportAs, "s_PullGridToStrap", true);
        throw;
    }
}

void VolumeCalculation::ShowRefused(const std::vector<binding::MultiControlTag>& records) {
    const std::size_t n = std::size_t(N());
    if (records.size() < 3 + 2 * n) return;
    // The spans only view the caller's list, so nothing is copied: n levels from position 3, then
    // n volumes from 3 + n.
    const std::span<const binding::MultiControlTag> all(records);
    gfb_ShowRefusedGridValues(*grd_StrapTable, records[2], all.subspan(3, n),
                              all.subspan(3 + n, n));
}

// Validation runs first so that the invalid mark is up to date when it is read. True means the
// grid was valid and changed, and its values are now in the records. Otherwise the records are
// untouched and the grid stops waiting for data.
bool VolumeCalculation::PrepareStore(std::vector<binding::MultiControlTag>& records) {
    grd_StrapTable->s_ValidateGrid();
    if (!grd_StrapTable->InvalidEntry() && grd_StrapTable->DataModified()) {
        s_PullGridToStrap(records);
        return true;
    }
    grd_StrapTable->setWaitingForData(false);
    return false;
}

// Stores the new method in the geometry record, passes it to the other buttons of the group and
// switches the frames to match.
void VolumeCalculation::ctx_optVolCalcMethod_OutputValueChange(int Index) {
    try {
        const int v = binding::Get(ctx_optVolCalcMethod[std::size_t(Index)], "OutputValue").toInt();
        t_TankGeometry.OutputValue = v;
        // The sender already has the value and is skipped. The others get it as their EnumValue,
        // so the whole group works from the same number.
        for (auto* b : ctx_optVolCalcMethod)
            if (b != ctx_optVolCalcMethod[std::size_t(Index)] && Bound(b))
                binding::Set(b, "EnumValue", v);
        // There may be no active device at this point, so the type is read only when there is one.
        const auto& d = o_ActiveDevice();
        const VolumeMethodView view = VolumeMethodViewOf(Index, d ? d->DeviceType() : "");
        // Both frames are hidden before one is shown, so the frame of the previous method can't
        // stay behind.
        fm_VolumeCalcMethod_Ideal->hide();
        fm_VolumeCalcMethod_StrapTable->hide();
        const QString caption =
            binding::Get(ctx_optVolCalcMethod[std::size_t(Index)], "OptionButtonCaption")
                .toString();
        if (view.frame == VolumeMethodView::StrapTable) {
            fm_VolumeCalcMethod_StrapTable->setTitle(caption);
            fm_VolumeCalcMethod_StrapTable->show();
        } else if (view.frame == VolumeMethodView::Ideal) {
            fm_VolumeCalcMethod_Ideal->setTitle(caption);
            fm_VolumeCalcMethod_Ideal->show();
        }
        ctx_lblVolL2->setVisible(view.showL2);
        ctx_txtVolL2->setVisible(view.showL2);
        if (!view.picture.empty()) LoadPicture(img_VolIdealPic, view.picture + ".jpg");
    } catch (const std::exception& e) {
        Report(e, "ctx_optVolCalcMethod_OutputValueChange");
    }
}

// Same pattern as for the method buttons, but no frame depends on the choice.
void VolumeCalculation::ctx_optInterpolationMethod_OutputValueChange(int Index) {
    try {
        const int v =
            binding::Get(ctx_optInterpolationMethod[std::size_t(Index)], "OutputValue").toInt();
        t_InterpolateMethod.OutputValue = v;
        for (auto* b : ctx_optInterpolationMethod)
            if (b != ctx_optInterpolationMethod[std::size_t(Index)] && Bound(b))
                binding::Set(b, "EnumValue", v);
    } catch (const std::exception& e) {
        Report(e, "ctx_optInterpolationMethod_OutputValueChange");
    }
}

// Copies the offset just entered to the box in the other frame. Setting that box can raise this
// same signal, so the flag stops the second call at once. A box that already holds the value, the
// sender included, is not written again.
void VolumeCalculation::ctx_txtVolOffset_OutputValueChange(int Index) {
    if (m_syncingOffset) return;
    m_syncingOffset = true;
    try {
        const QVariant v = binding::Get(ctx_txtVolOffset[std::size_t(Index)], "ModifiedValue");
        for (auto* box : ctx_txtVolOffset)
            if (binding::Get(box, "ModifiedValue") != v) binding::Set(box, "ModifiedValue", v);
    } catch (const std::exception& e) {
        Report(e, "ctx_txtVolOffset_OutputValueChange");
    }
    // Placed after the catch, so a reported error does not leave the boxes out of step for good.
    m_syncingOffset = false;
}

// Called by the event filter on the picture, not by a button signal. It only shows a message in
// the user's language and changes nothing on the page.
void VolumeCalculation::img_StrapTableAvailable_Click() {
    gfl_ShellMsgBox(AppText("APPID_FRMTANK_IMGSTNOTENABLE_ERRMSG"), 64,
                    AppText("APPID_FRMTANK_IMGSTNOTENABLE_ERRHEAD"));
}

}  // namespace gdx::pages
