// The wizard's reactions to unit changes, write protection and close requests, its keyboard
// order, the Modbus set-up, and its unload.
#include <QApplication>
#include <QCloseEvent>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/registerkind.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/wizard/modbus.h"
#include "gdx/pages/wizard/wizard.h"

#include "gdx/core/ui/windowstate.h"

namespace gdx::pages {

// Gives the text boxes of the frame on show their new unit and unit caption. Other frames' boxes
// are not touched by this call.
void frm_Wizard::o_AppSettingsEvent_OutputUnitsChange() {
    // The table shows its points in the display units whichever frame is shown.
    grd_StrapTable->s_ChangeOutputUnits();
    std::vector<wp::ctx_GDXTextBox*> boxes;
    switch (i_CurrentFrame) {
        case kFrAntenna:
            boxes = {ctx_txtPipeInnerDia, ctx_txtHoldOffDistance};
            break;
        case kFrProbe:
            boxes = {ctx_txtProbeLength};
            break;
        case kFrTankGeometry:
            boxes = {ctx_txtTankHeight, ctx_txtPipeInnerDiaSentry};
            break;
        case kFrMounting:
            boxes = {ctx_txtTankHeight2, ctx_txtNozzleHeight};
            break;
        case kFrVolume:
            boxes = {ctx_txtVolOffset[0], ctx_txtVolOffset[1], ctx_txtLvlOffset, ctx_txtVolL1,
                     ctx_txtVolL2};
            break;
        case kFrAnalogOut1:
        case kFrAnalogOut2:
            // The output frames hold too many boxes to name, so they are searched for. The name
            // test in the loop below then drops children that do not follow the ctx_txt naming.
            for (auto* b :
                 fm_Frame[std::size_t(i_CurrentFrame)]->findChildren<wp::ctx_GDXTextBox*>())
                boxes.push_back(b);
            break;
        default:
            return;
    }
    const auto& settings = *Ctx().o_AppSettings;
    for (wp::ctx_GDXTextBox* b : boxes) {
        if (!b->objectName().startsWith("ctx_txt") || !Supported(b)) continue;
        const int type = binding::Get(b, "UnitType").toInt();
        // Types 0 to 5 have a display unit in the settings. Any other type, 6 or -1 for example,
        // takes the default unit of its own register, looked up by tag and kind.
        if (type >= 0 && type <= 5) {
            binding::Set(b, "OutputUnit", settings.fl_GetUnits(type));
        } else {
            const RegisterDefaults def = o_ActiveDevice->ft_GetDefaultValues(
                binding::Reg(b).Tag(), KindCode(binding::Reg(b).Kind()));
            binding::Set(b, "OutputUnit", def.unit);
        }
        // Stands after both branches, so the caption is looked up with the new unit already set.
        binding::Set(b, "UnitLabelCaption", AppQ(S(b->fc_GetCaptionID())));
    }
}

void frm_Wizard::s_SetTabOrder() {
    try {
        // The list is built afresh for the frame on show: first its entry fields in reading order,
        // then the buttons shared by all frames.
        std::vector<QWidget*> order;
        const auto add = [&](std::initializer_list<QWidget*> ws) {
            order.insert(order.end(), ws.begin(), ws.end());
        };
        switch (i_CurrentFrame) {
            case kFrDeviceTag:
                add({ctx_txtDeviceTag, ctx_txtLongTag, ctx_txtDeviceMessage,
                     ctx_txtDeviceDescriptor, ctx_txtDeviceDate, cmd_Today});
                break;
            case kFrAntenna:
                add({ctx_cboAntennaType, ctx_txtPipeInnerDia, ctx_txtHoldOffDistance});
                break;
            case kFrProbe:
                add({ctx_cboProbeType, ctx_txtProbeLength});
                break;
            case kFrTankGeometry:
                add({ctx_cboTankType, ctx_cboTankBottomType, ctx_txtTankHeight,
                     ctx_chkEnableStillPipeDia, ctx_txtPipeInnerDiaSentry});
                break;
            case kFrMounting:
                add({ctx_txtTankHeight2, ctx_cboMountingType, ctx_cboInnerDiameter,
                     ctx_txtNozzleHeight});
                break;
            case kFrEnvironment:
                add({ctx_chkFoam, ctx_chkTurbulantSurface, ctx_chkRapidLevelChanges,
                     ctx_chkSolidProduct, ctx_cboDiElectricConstant});
                break;
            case kFrMeasMode:
                for (auto* o : ctx_optMeasMode) order.push_back(o);
                add({ctx_cboProdDCRange[0], ctx_cboProdDCRange[1], ctx_txtUpperDC[0],
                     cmd_GetUpperDC[0], cmd_CalcUpperDC[0], ctx_txtUpperDC[1], cmd_GetUpperDC[1],
                     cmd_CalcUpperDC[1]});
                break;
            case kFrVolume:
                for (auto* o : ctx_optVolCalcMethod) order.push_back(o);
                // Without a table a null entry goes into the list, since its grid cannot be
                // reached.
                add({ctx_txtVolL1, ctx_txtVolL2,
                     grd_StrapTable ? static_cast<QWidget*>(grd_StrapTable->grd_Table) : nullptr,
                     ctx_txtVolOffset[0], ctx_txtVolOffset[1], ctx_txtLvlOffset,
                     ctx_optInterpolationMethod[0], ctx_optInterpolationMethod[1]});
                break;
            case kFrAnalogOut1:
            case kFrAnalogOut2: {
                // The subtraction gives index 0 for the first output and 1 for the second, so the
                // two frame constants must stay consecutive.
                const WizardAnalogOut& a = AO[std::size_t(i_CurrentFrame - kFrAnalogOut1)];
                add({a.cboOutputSource, a.txtUpperRange, a.txtLowerRange});
                // Upper and lower values alternate, so Tab goes through the ranges pair by pair.
                for (int k = 0; k < 13; ++k)
                    add({a.txtURVs[std::size_t(k)], a.txtLRVs[std::size_t(k)]});
                add({a.cboAlarmMode, a.chkAlarmDisable});
                break;
            }
            case kFrUnits:
                add({ctx_cboLength, ctx_cboVelocity, ctx_cboVolume, ctx_cboTemperature});
                break;
            case kFrHartVariables:
                add({ctx_cboPV, ctx_cboSV, ctx_cboTV, ctx_cboQV});
                break;
            default:
                break;
        }
        // Frames without a case above still get these buttons as their whole order.
        add({cmd_Prev, cmd_Next, cmd_Finish, cmd_Cancel, cmd_Help});
        SetFormTabOrder(this, order);
    } catch (const std::exception& e) {
        Report(e, "s_SetTabOrder", true);
    }
}

void frm_Wizard::o_ActiveDevEvents_DeviceLock(bool b_State) {
    binding::gs_SetSmartControlsReadOnly(this, b_State);
    grd_StrapTable->setReadOnly(b_State);
    // Has to follow the general switch: the pipe diameter stays read-only even when the lock is
    // lifted.
    binding::Set(ctx_txtPipeDiameter, "ReadOnly", true);
}

void frm_Wizard::cmd_ModbusSetup_Click() {
    Frm_Modbus modbus(this);
    // The dialog is loaded by hand before exec, which blocks until it is closed.
    modbus.Form_Load();
    modbus.exec();
}

void frm_Wizard::o_UserEvents_ModbusSetupComplete() {
    binding::Set(ctx_txtDeviceMessage, "ReadOnly", true);
}

void frm_Wizard::closeEvent(QCloseEvent* e) {
    // Closed before Finish, the frames' edits are dropped: the user is asked, as a page asks.
    if (!m_unloaded && b_NotFinished && HoldsEdits() &&
        !gfb_CloseLosingChanges("APPID_UNSTOREDCHANGES_WIZARD_MSGTEXT"))
        return e->ignore();
    // Returns at once when CloseNow has already unloaded the wizard. The base closeEvent is not
    // called, because it would call reject, which here leads back to close.
    Form_Unload();
    e->accept();
}

// QDialog's own reject would hide the dialog without reaching closeEvent, so neither the question
// nor the unload would run.
void frm_Wizard::reject() {
    // Escape closes as Cancel does, through the question.
    close();
}

void frm_Wizard::CloseNow() {
    // Unloading first sets m_unloaded, so the closeEvent that follows asks no question even when
    // frames hold edits.
    Form_Unload();
    close();
}

// Three sources are asked in turn: the controls of the form, the strapping table, and the address
// entry, whose edit is known by its colour mark.
bool frm_Wizard::HoldsEdits() {
    // A frame left behind is hidden, its grid and address entry with it: they count all the same.
    return HoldsUnstoredEdits(this) || grd_StrapTable->DataModified() ||
           PlainMark(txt_Address) == kColorModified;
}

bool frm_Wizard::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    // A frame that makes the wizard taller keeps its buttons on the screen.
    if (e->type() == QEvent::Resize) gs_KeepWholeOnScreen(this);
    return QDialog::event(e);
}

void frm_Wizard::Form_Unload() {
    // Several ways of closing lead here, and the flag is set before any work so that the groups,
    // the form count and the cursor are released just once.
    if (m_unloaded) return;
    m_unloaded = true;
    try {
        for (WizardFrame& f : m_frames)
            if (f.rec_Group.Created && o_ActiveDevice) {
                // Cleared before the call, so the group counts as gone even if destroying it
                // throws.
                f.rec_Group.Created = false;
                o_ActiveDevice->s_DestroyGroup(f.rec_Group.GroupName, f.rec_Group.CancelID);
            }
        if (!Ctx().o_AppSettings)
            throw GdxError(91, "Object variable or With block variable not set");
        auto& settings = *Ctx().o_AppSettings;
        // A wizard left before Finish puts the saved display units back: length, level rate,
        // volume and temperature, in that order. One event after all four spares listeners a
        // half-restored set.
        if (b_NotFinished && b_SavedUnits && o_ActiveDevice &&
            Upper(o_ActiveDevice->Protocol()) == "HART" && settings.AutoMatchUnits()) {
            settings.LengthUnit(l_SavedUnits[0]);
            settings.LevelRateUnit(l_SavedUnits[1]);
            settings.VolumeUnit(l_SavedUnits[2]);
            settings.TemperatureUnit(l_SavedUnits[3]);
            settings.s_RaiseEventOutputUnitChange();
        }
        m_lists = {};
        ia_FrameOrder.clear();
        // A handler number of -1 means that none is registered. Removal comes after the event
        // above, so a registered handler can still run then and needs the table and the device in
        // place.
        if (m_unitsHandler >= 0) settings.RemoveOutputUnitsChange(m_unitsHandler);
        m_unitsHandler = -1;
        // The count is lowered only if this form had raised it.
        if (m_counted) settings.FormCount(std::int16_t(settings.FormCount() - 1));
        m_counted = false;
    } catch (const std::exception& e) {
        Report(e, "Form_Unload");
    }
    // From here on everything runs even when the block above threw, so the connections, the device
    // and the open flag are released in either case.
    for (const auto& c : m_events) disconnect(c);
    m_events.clear();
    // Let go this late because destroying the groups, the protocol test and the units handler all
    // use the device.
    o_ActiveDevice.reset();
    Ctx().gb_WizardOpen = false;
    // Override cursors form a stack in Qt. This one is popped only if FrameCompletion has not done
    // so already, otherwise another owner's cursor would go.
    if (m_loadBusy) {
        QApplication::restoreOverrideCursor();
        m_loadBusy = false;
    }
}

}  // namespace gdx::pages
