// The display rules of the General page: which remote-display and LCD controls are enabled,
// the display-not-connected marks, and the percent-of-range input of a fieldbus LCD with its
// range values, which follow the chosen input variable and the presentation units.
#include <QFont>

#include <array>
#include <cmath>
#include <optional>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/binding.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/general.h"
#include "gdx/pages/rows.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

// Visual Basic's "Overflow", for a range value that is no longer finite after scaling.
constexpr std::int32_t kErrOverflow = 6;

// The input-variable values by list position; the catch-all item follows them.
constexpr std::array<int, 5> kInputVarValues{0, 1, 4, 9, 10};

// A property that is missing or can't be converted reads as 0, following QVariant.
double Number(const QObject* c, const char* property) {
    return c->property(property).toDouble();
}

void SetBold(QWidget* w, bool bold) {
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

}  // namespace

// Maps an input variable to its unit type and the base unit handed to gfd_GetUnitFactor. The types
// are those KeptUnit tells apart, so variable 4 gives type 3, volume, with base 20. A variable not
// listed has no class, and callers must then leave its values unconverted.
std::optional<Frm_General::UnitClass> Frm_General::InputVarClass(int v) {
    switch (v) {
        case 0:
        case 1:
        case 9:
        case 10:
        case 13:
            return UnitClass{0, 1};
        case 2:
        case 11:
            return UnitClass{1, 8};
        case 4:
        case 14:
        case 15:
            return UnitClass{3, 20};
        case 5:
            return UnitClass{2, 15};
        default:
            return std::nullopt;
    }
}

// Returns the unit last copied by KeepPresentationUnits, not the current setting. Volume is the
// default branch, so type 3 and every unlisted type end there.
std::int32_t Frm_General::KeptUnit(std::int32_t type) const {
    switch (type) {
        case 0:
            return l_LengthUnit;
        case 1:
            return l_LevelRateUnit;
        case 2:
            return l_TemperatureUnit;
        default:
            return l_VolumeUnit;
    }
}

// The number of real variables in the list, taken from the front of kInputVarValues: "vrn" offers
// 0, 1, 4, 9 and 10, other types 0, 1 and 4. The same number is the position of the catch-all
// item, which is why it is compared with currentIndex elsewhere.
int Frm_General::InputVarItems() const {
    return DeviceType() == "vrn" ? 5 : 3;
}

// Gives -1 for no selection and for the catch-all item. On a type with three variables position 3
// gives -1, although the table holds 9 there.
int Frm_General::InputVarValueAt(int position) const {
    return position >= 0 && position < InputVarItems() ? kInputVarValues[std::size_t(position)]
                                                       : -1;
}

void Frm_General::ConnectDisplayRules() {
    connect(ctx_chkCustomizeDisplayParameters, &hv::widgetpack::ctx_GDXCheckBox::OutputValueChange,
            this, [this] { ctx_chkCustomizeDisplayParameters_Change(); });
    connect(ctx_lstChooseParameters, &hv::widgetpack::ctx_GDXListBox::OutputValueChange, this,
            [this] { ctx_lstChooseParameters_Change(); });
    connect(ctx_lstLCDItems, &hv::widgetpack::ctx_GDXListBox::OutputValueChange, this,
            [this] { s_EnablePercentOfRange(); });
    connect(ctx_cboInputVariable, &hv::widgetpack::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboInputVariable_Change(); });
    // Adding or removing an item can move the current index and emit this signal. The flag keeps
    // such changes from running as a click, so it has to surround each change of the item list.
    connect(cbo_InputVar, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_fillingInputVar) cbo_InputVar_Click();
    });
}

// Without settings the units kept earlier stay in force.
void Frm_General::KeepPresentationUnits() {
    if (!Ctx().o_AppSettings) return;
    const cls_AppSettings& s = *Ctx().o_AppSettings;
    l_LengthUnit = s.LengthUnit();
    l_VolumeUnit = s.VolumeUnit();
    l_LevelRateUnit = s.LevelRateUnit();
    l_TemperatureUnit = s.TemperatureUnit();
}

// ---- remote display ----

void Frm_General::ctx_chkCustomizeDisplayParameters_Change() {
    // Both the check box and a connected display are needed before the parameter list and the
    // toggle time are enabled.
    const bool on = binding::Get(ctx_chkCustomizeDisplayParameters, "CheckBoxValue").toBool() &&
                    o_ActiveDevice->DisplayConnected();
    for (const char* name : {"ctx_lstChooseParameters", "ctx_lblChooseParameters",
                             "ctx_txtToggleTime", "ctx_lblToggleTime"})
        binding::Set(Child<QObject>(this, name), "EnableControl", on);
    // Must follow the loop, because it reads the list's EnableControl just set. It then narrows
    // the toggle time: with one parameter chosen the list stays enabled but the time is disabled
    // again.
    ctx_lstChooseParameters_Change();
}

void Frm_General::s_EnableDisplayControls() {
    const cls_VIDevice& d = *o_ActiveDevice;
    // On line the display mode must have been read as well; off line a connected display is
    // enough.
    const bool on = d.DisplayConnected() && (!d.DeviceState() || m_displayModeRead);
    for (const char* name : {"ctx_chkCustomizeDisplayParameters", "ctx_lblChooseParameters",
                             "ctx_lstChooseParameters", "ctx_txtToggleTime", "ctx_lblToggleTime"})
        binding::Set(Child<QObject>(this, name), "EnableControl", on);
}

void Frm_General::ctx_lstChooseParameters_Change() {
    // The display toggles between the chosen parameters: the time matters only for two or more.
    const bool on = binding::Get(ctx_lstChooseParameters, "SelCount").toInt() > 1 &&
                    binding::Get(ctx_lstChooseParameters, "EnableControl").toBool() &&
                    o_ActiveDevice->DisplayConnected();
    for (const char* name : {"ctx_txtToggleTime", "ctx_lblToggleTime"})
        binding::Set(Child<QObject>(this, name), "EnableControl", on);
}

// Puts the not-connected mark and its message on the display status and unit controls. It applies
// only to an on-line "ysl" or "bsk" without a display; the type is lowered first, so its case
// doesn't matter. The marks are only set here, never taken back.
void Frm_General::s_SetDisplayNotConnected() {
    const std::shared_ptr<cls_VIDevice> d = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    if (!d) return;
    const std::string t = hv::forms::LCase(d->DeviceType());
    if ((t != "ysl" && t != "bsk") || !d->DeviceState() || d->DisplayConnected()) return;
    const QString text = AppQ("APPID_FRMGEN_DISPUNITS_MSG_DISPLAYNOTCONNECTED");
    for (const char* name :
         {"ctx_txtRDUStatus", "ctx_cboRDULengthUnit", "ctx_lblRDULengthUnit",
          "ctx_cboRDUVelocityUnit", "ctx_lblRDUVelocityUnit", "ctx_cboRDUVolumeUnit",
          "ctx_lblRDUVolumeUnit", "ctx_cboRDUTemperatureUnit", "ctx_lblRDUTemperatureUnit"}) {
        QObject* c = findChild<QObject*>(name);
        binding::Set(c, "DeviceTagNotFound", true);
        binding::Set(c, "MsgDeviceTagNotFound", text);
    }
}

// ---- percent of range ----

void Frm_General::s_EnablePercentOfRange() {
    // Enables the percent-of-range controls when the LCD list's value has the Percent_of_Range bit
    // set and a display is connected. The bit position comes from the device, by the register's
    // tag and type, so it is not fixed here.
    if (!PercentOfRange()) return;
    cls_VIDevice& d = *o_ActiveDevice;
    std::string entry = "Percent_of_Range";
    const std::int16_t bit =
        d.fi_GetBitIndex(binding::Reg(ctx_lstLCDItems).Tag(),
                         binding::Get(ctx_lstLCDItems, "RegisterType").toInt(), entry);
    if (bit < 0) return;  // the device defines no such entry
    const bool on =
        d.fb_CheckBit(binding::Reg(ctx_lstLCDItems).Value().toInt(), bit) && d.DisplayConnected();
    // Plain Qt widgets take setEnabled, while the bound controls below are switched through their
    // EnableControl property. Both groups must get the same state.
    for (QWidget* w : std::initializer_list<QWidget*>{fm_Percentage, cbo_InputVar})
        w->setEnabled(on);
    for (const char* name : {"lbl_InputVar", "lbl_Upper", "lbl_Lower"})
        findChild<QWidget*>(name)->setEnabled(on);
    for (QObject* c :
         std::initializer_list<QObject*>{ctx_cboInputVariable, ctx_txtUpper, ctx_txtLower})
        binding::Set(c, "EnableControl", on);
}

// Compares with the device's value, not with the pending one. The catch-all item and an empty
// selection have no value and so never count as unchanged.
bool Frm_General::fb_IsInputVarUnchanged() const {
    const int value = InputVarValueAt(cbo_InputVar->currentIndex());
    return value >= 0 && value == binding::Reg(ctx_cboInputVariable).DeviceValue().toInt();
}

void Frm_General::SetInputVarLocked(bool locked) {
    // A locked list keeps its look but takes no choice.
    AttributesOf(cbo_InputVar).locked = locked;
    // Ignoring the mouse stops clicks and dropping the focus policy stops the keyboard; either one
    // alone would leave a way to change the choice. The code can still move the selection.
    cbo_InputVar->setAttribute(Qt::WA_TransparentForMouseEvents, locked);
    cbo_InputVar->setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
}

void Frm_General::s_InputVar_SetReadOnly(bool readOnly) {
    if (!PercentOfRange()) return;
    if (readOnly) {
        MarkLocked(cbo_InputVar);
        SetInputVarLocked(true);
        return;
    }
    // Unlocking rebuilds the mark from the comparison with the device. The catch-all item matches
    // neither branch, so its look stays as it is.
    if (fb_IsInputVarUnchanged())
        MarkPlain(cbo_InputVar, false);
    else if (cbo_InputVar->currentIndex() != InputVarItems())
        MarkPlain(cbo_InputVar, true);
    SetInputVarLocked(false);
}

// Runs for user choices and for selections made by s_SelectInputVar. It passes the variable to the
// bound control, then either clears the range for a new variable or restores the device's range
// for the old one.
void Frm_General::cbo_InputVar_Click() {
    try {
        const int items = InputVarItems();
        // Once a real variable is chosen the catch-all item goes away. With three variables it
        // sits at position 3 and the count is 4. Being last, its removal doesn't shift the chosen
        // position.
        if (!b_InputVarByCode && cbo_InputVar->count() == items + 1 &&
            cbo_InputVar->currentIndex() != items) {
            m_fillingInputVar = true;
            cbo_InputVar->removeItem(items);
            m_fillingInputVar = false;
        }
        const int position = cbo_InputVar->currentIndex();
        const int value = InputVarValueAt(position);
        // The catch-all item stops here, so the unknown value the device holds is not overwritten.
        if (value < 0) return;
        binding::Set(ctx_cboInputVariable, "ModifiedValue", value);
        MarkPlain(cbo_InputVar, !fb_IsInputVarUnchanged());
        if (binding::Reg(ctx_cboInputVariable).Modified()) {
            // Another variable needs range values of its own.
            for (QObject* c : std::initializer_list<QObject*>{ctx_txtLower, ctx_txtUpper})
                binding::Set(c, "ModifiedValue", 0.0);
            return;
        }
        // Position 2 is variable 4, the only volume in the list; the others are lengths. The pairs
        // 3, 20 and 0, 1 are the ones InputVarClass gives for them.
        const bool volume = position == 2;
        const double f = gfd_GetUnitFactor(volume ? 3 : 0, volume ? 20 : 1,
                                           binding::Get(ctx_txtUpper, "OutputUnit").toInt());
        // Starts from the values kept by s_ApplyPercentValues, so switching away and back does not
        // lose the range. With a factor of 100 a kept lower value of 0.5 shows as 50.
        const double lower = f * d_LowerDeviceValue, upper = f * d_UpperDeviceValue;
        // Both results are checked before either is written, so an overflow leaves both boxes
        // unchanged.
        if (!std::isfinite(lower) || !std::isfinite(upper))
            throw GdxError(kErrOverflow, "Overflow");
        binding::Set(ctx_txtLower, "ModifiedValue", lower);
        binding::Set(ctx_txtUpper, "ModifiedValue", upper);
        // The values written are the device's own in another unit, so they must not count as user
        // changes.
        for (QObject* c : std::initializer_list<QObject*>{ctx_txtLower, ctx_txtUpper})
            binding::Set(c, "DataModified", false);
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, "cbo_InputVar_Click", false);
    }
}

void Frm_General::ctx_cboInputVariable_Change() {
    const int v = binding::Reg(ctx_cboInputVariable).Value().toInt();
    // Lengths and volume take their unit from the application settings; any other variable gets
    // type 11 with a fixed unit.
    const int type = (v == 0 || v == 1 || v == 9 || v == 10) ? 0 : v == 4 ? 3 : 11;
    for (QObject* c : std::initializer_list<QObject*>{ctx_txtUpper, ctx_txtLower}) {
        binding::Set(c, "UnitType", type);
        binding::Set(c, "OutputUnit", type == 11 ? 52 : Ctx().o_AppSettings->fl_GetUnits(type));
    }
}

void Frm_General::OutputUnitsChanged() {
    ctx_txtUpper->s_ForceOutputValueUpdate();
    ctx_txtLower->s_ForceOutputValueUpdate();
    KeepPresentationUnits();
}

// The range values as read, and the boxes' device values in their presentation units.
void Frm_General::s_ApplyPercentValues() {
    if (!PercentOfRange()) return;
    // Kept before the loop below overwrites DeviceValue. The method therefore needs freshly read
    // boxes: run twice on one reading, it would keep the converted values as if the device had
    // sent them.
    d_LowerDeviceValue = Number(ctx_txtLower, "DeviceValue");
    d_UpperDeviceValue = Number(ctx_txtUpper, "DeviceValue");
    const auto cls = InputVarClass(binding::Reg(ctx_cboInputVariable).Value().toInt());
    // For a variable without a unit class the raw values are kept, but the boxes are not
    // converted.
    if (!cls) return;
    // The factor alone: no temperature offset, as the device keeps its range.
    for (QObject* c : std::initializer_list<QObject*>{ctx_txtUpper, ctx_txtLower})
        binding::Set(
            c, "DeviceValue",
            Number(c, "OutputValue") *
                gfd_GetUnitFactor(cls->type, cls->base, binding::Get(c, "OutputUnit").toInt()));
}

// Selects the list item for the variable the device holds, adding the catch-all item when the
// value is not offered. On line it then applies the enabling rules and the lock; off line it only
// resets the look.
void Frm_General::s_SelectInputVar(bool online) {
    if (!PercentOfRange()) return;
    cls_VIDevice& d = *o_ActiveDevice;
    const int items = InputVarItems();
    // Removes bold and marks but respects a lock, which keeps its own look.
    const auto plainLook = [this] {
        SetBold(cbo_InputVar, false);
        if (ReadAttributes(cbo_InputVar).locked)
            MarkLocked(cbo_InputVar);
        else
            MarkPlain(cbo_InputVar, false);
    };
    if (online) {
        plainLook();
        // Drops a catch-all item left from an earlier selection, so the list starts with the real
        // variables only.
        if (cbo_InputVar->count() == items + 1) {
            m_fillingInputVar = true;
            cbo_InputVar->removeItem(items);
            m_fillingInputVar = false;
        }
    }
    const int k = binding::Reg(ctx_cboInputVariable).DeviceValue().toInt();
    // Starting at the catch-all position makes "not found" the default. A device value of 9 gives
    // position 3 on a "vrn"; on a type with three variables the loop doesn't reach 9, and 3 then
    // means the catch-all item.
    int position = items;
    for (int i = 0; i < items; ++i)
        if (kInputVarValues[std::size_t(i)] == k) position = i;
    if (position == items) {
        m_fillingInputVar = true;
        // Off line the item may still be there from before, and the count check keeps it from
        // being added twice.
        if (cbo_InputVar->count() == items) cbo_InputVar->addItem(AppQ("APPID_COMMON_UNKNOWN"));
        m_fillingInputVar = false;
        b_InputVarByCode = true;
        // Qt emits currentIndexChanged only when the index really changes, so for an unchanged
        // position the click has to be called directly.
        if (cbo_InputVar->currentIndex() == position)
            cbo_InputVar_Click();
        else
            cbo_InputVar->setCurrentIndex(position);
        b_InputVarByCode = false;
    } else if (cbo_InputVar->currentIndex() == position) {
        cbo_InputVar_Click();  // a selection by code runs the list's click as well
    } else {
        cbo_InputVar->setCurrentIndex(position);
    }
    cbo_InputVar->setEnabled(true);
    if (!online) {
        // Comes after the selection, because the click may have marked the list as modified.
        plainLook();
        return;
    }
    for (QObject* c :
         std::initializer_list<QObject*>{ctx_cboInputVariable, ctx_txtUpper, ctx_txtLower})
        binding::Set(c, "EnableControl", true);
    // Narrows the enabling just done. Where the device defines no Percent_of_Range entry this call
    // returns early and the controls stay enabled.
    s_EnablePercentOfRange();
    // Locking comes last, since the click above sets a plain look that would replace the locked
    // one. A locked, off-line or read-only device each suffices.
    s_InputVar_SetReadOnly(d.LockState || !d.DeviceState() || d.DeviceReadOnly);
}

}  // namespace gdx::pages
