// The wizard's register lists per frame, and reading, validating and storing the frames.
#include <QApplication>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/common.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/pages/wizard/wizard_detail.h"

namespace gdx::pages {

using wizard_detail::MergeCheckboxes;
using wizard_detail::MergeOptionButtons;

namespace {

// The UnitType that s_ShowRangeNote requires of both boxes before it compares them.
constexpr int kUnitLength = 0;

// OK, exclamation icon.
constexpr std::int32_t kStyleOkExclamation = 48;

// The register's description from `made`; the values that `t` holds stay.
void Describe(binding::MultiControlTag& t, binding::MultiControlTag made) {
    // The device value, the outgoing value and the modified mark are not copied. MergeFrameRecords
    // has filled them before a store builds its lists, and taking them from the fresh record would
    // drop the user's edits.
    t.Controls = std::move(made.Controls);
    t.DeviceTag = std::move(made.DeviceTag);
    t.DeviceTagNotFound = made.DeviceTagNotFound;
    t.DeviceTypeNotSupported = made.DeviceTypeNotSupported;
    t.DeviceVerNotSupported = made.DeviceVerNotSupported;
    t.RegisterType = made.RegisterType;
}

}  // namespace

// ---- the lists of a frame ----

void frm_Wizard::s_CreateControlArray(std::int32_t frame, bool storing) {
    // Rebuilds m_lists for one frame: Controls takes the controls that show a register of their
    // own, Tags the records of registers shared by several controls or shown by none. The order of
    // the record calls is a contract, because FrameCompletion, s_PullGridToStrap and s_StoreFrame
    // find the entries by index. Change it in all of them together.
    try {
        cls_VIDevice& d = *o_ActiveDevice;
        m_lists = {};
        auto& c = m_lists.Controls;
        auto& r = m_lists.Tags;
        // A register that several controls show, or none: the record keeps what the frame merged
        // into it (the bits of its check boxes before storing).
        const auto record = [&](binding::MultiControlTag& t, const char* tag, int kind,
                                binding::ControlList controls, const QObject* support = nullptr) {
            Describe(t, TagRecord(d, tag, kind, std::move(controls), support));
            // The list gets a copy. Later changes to the member do not reach it, so edits must be
            // merged before this point, and values read into the list must be copied back by
            // FrameCompletion.
            r.push_back(t);
        };
        switch (frame) {
            case kFrDeviceProperties:
                // A store has no lists for this frame, as its one editable entry, the address,
                // goes through StoreAddress.
                if (storing) break;
                c = {ctx_cboDevPropAntennaType, ctx_txtPipeDiameter, ctx_txtSerialNumber,
                     ctx_imgDeviceStatus,       ctx_imgDeviceError,  ctx_imgDeviceWarn,
                     ctx_cboDevPropProbeType};
                record(t_DevPropConfig, "Sip-Config", 0, {ctx_chkDevPropEnablePipeMeas});
                break;
            case kFrDeviceTag:
                c = {ctx_txtDeviceTag, ctx_txtDeviceMessage, ctx_txtDeviceDescriptor,
                     ctx_txtDeviceDate, ctx_txtLongTag};
                break;
            case kFrAntenna:
                c = {ctx_cboAntennaType, ctx_txtPipeInnerDia, ctx_txtHoldOffDistance};
                // No control shows this register itself. FrameCompletion passes its value on to
                // the hold-off box, which is also the control named here for the support test.
                record(t_UsedHoldOffDist, "MeasInfo-UsedHoldOffDist", 1, {},
                       ctx_txtHoldOffDistance);
                break;
            case kFrProbe:
                c = {ctx_cboProbeType, ctx_txtProbeLength};
                break;
            case kFrTankGeometry:
                c = {ctx_cboTankType, ctx_cboTankBottomType, ctx_txtTankHeight,
                     ctx_txtPipeInnerDiaSentry};
                record(t_TankConfig, "Sip-Config", 0, {ctx_chkEnableStillPipeDia});
                break;
            case kFrMounting:
                c = {ctx_txtTankHeight2, ctx_cboMountingType, ctx_cboInnerDiameter,
                     ctx_txtNozzleHeight};
                break;
            case kFrEnvironment:
                c = {ctx_cboDiElectricConstant};
                record(t_TankEnvironment, "Sip-TankEnvironment", 0,
                       {ctx_chkFoam, ctx_chkRapidLevelChanges, ctx_chkTurbulantSurface,
                        ctx_chkSolidProduct});
                break;
            case kFrMeasMode:
                c = {ctx_cboProdDCRange[0], ctx_cboProdDCRange[1], ctx_txtUpperDC[0],
                     ctx_txtUpperDC[1]};
                record(t_MeasMode, "Sip-MeasMode", 0,
                       {ctx_optMeasMode.begin(), ctx_optMeasMode.end()});
                break;
            case kFrVolume: {
                c = {ctx_txtVolL1, ctx_txtVolL2, ctx_txtVolOffset[0], ctx_txtVolOffset[1],
                     ctx_txtLvlOffset};
                record(t_VolTankGeometry, "Vol-TankGeometry", 0,
                       {ctx_optVolCalcMethod.begin(), ctx_optVolCalcMethod.end()});
                record(t_VolInterpolate, "Vol-InterpolateMethod", 0,
                       {ctx_optInterpolationMethod.begin(), ctx_optInterpolationMethod.end()});
                record(t_VolStrapLength, "Vol-StrapTableLength", 0, {});
                // The entries of Tags are geometry at 0, interpolation at 1, length at 2, then n
                // levels, then n volumes. With n = 10, level 4 stands at 3 + 4 = 7 and volume 4 at
                // 3 + 10 + 4 = 17.
                ta_StrapLevels.resize(std::size_t(i_StrapPoints));
                ta_StrapVolumes.resize(std::size_t(i_StrapPoints));
                for (auto* points : {&ta_StrapLevels, &ta_StrapVolumes}) {
                    const std::string stem = points == &ta_StrapLevels ? "Vol-StrapTable.Level_"
                                                                       : "Vol-StrapTable.Volume_";
                    for (std::size_t i = 0; i < points->size(); ++i) {
                        binding::MultiControlTag& t = (*points)[i];
                        // All points are present exactly when the length register is.
                        Describe(t, TagRecord(d, "Vol-StrapTableLength", 0, {}));
                        // The record was described through the length register, so its own tag has
                        // to be put in afterwards. Tags count from 0, giving Level_0 for the first
                        // point.
                        t.DeviceTag = stem + std::to_string(i);
                        r.push_back(t);
                    }
                }
                break;
            }
            case kFrAnalogOut1:
            case kFrAnalogOut2: {
                const int n = frame - kFrAnalogOut1;
                WizardAnalogOut& a = AO[std::size_t(n)];
                c = {a.cboOutputSource, a.cboAlarmMode, a.txtUpperRange, a.txtLowerRange};
                const std::string t = DeviceType();
                // Reading takes all 13 range pairs plus the status image, alarm limits and sensor
                // limits. Those last five are for display and stay out of the list when storing.
                if (!storing) {
                    for (auto* u : a.txtURVs) c.push_back(u);
                    for (auto* l : a.txtLRVs) c.push_back(l);
                    for (QObject* x :
                         std::initializer_list<QObject*>{a.imgStatus, a.txtHighAlarmLimit,
                                                         a.txtLowAlarmLimit, a.txtUSL, a.txtLSL})
                        c.push_back(x);
                } else if (t == "ysl" || t == "bsk") {
                    // Only the range pair of the chosen source is stored and checked.
                    const int k = binding::Reg(a.cboOutputSource).Value().toInt();
                    // The source's value is used directly as the index into the 13 boxes: value 3
                    // picks txtURVs[3] and txtLRVs[3]. Without the test a -1 would become a huge
                    // index in the cast. The error leaves this method, so a store stops before
                    // anything of the frame is written.
                    if (k < 0 || k > 12)
                        throw GdxError(9, "Subscript out of range");  // no such box
                    c.push_back(a.txtURVs[std::size_t(k)]);
                    c.push_back(a.txtLRVs[std::size_t(k)]);
                }
                record(t_AlarmConfig[std::size_t(n)],
                       n == 0 ? "Aout-AlarmConfig_CH0" : "Aout-AlarmConfig_CH1", 0,
                       {a.chkAlarmDisable});
                break;
            }
            case kFrUnits:
                c = {ctx_cboLength, ctx_cboVelocity, ctx_cboVolume, ctx_cboTemperature};
                break;
            case kFrHartVariables:
                c = {ctx_cboPV, ctx_cboSV, ctx_cboTV, ctx_cboQV};
                break;
            default:
                break;
        }
    } catch (const GdxError& e) {
        // Rethrown after the report, so that no caller goes on with half-built lists.
        gs_ReportError(e.Number(), "frm_Wizard", "s_CreateControlArray", true);
        throw;
    }
}

// ---- reading ----

void frm_Wizard::s_PushStrapToGrid() {
    try {
        // Column 0 of row 0 carries the table length. Points start one row lower, with levels in
        // column 0 and volumes in column 1, so point i stands in row i + 1.
        gs_SetGridValue(*grd_StrapTable, t_VolStrapLength, 0, 0);
        for (std::size_t i = 0; i < ta_StrapLevels.size() && i < ta_StrapVolumes.size(); ++i) {
            gs_SetGridValue(*grd_StrapTable, ta_StrapLevels[i], 0, std::int32_t(i + 1));
            gs_SetGridValue(*grd_StrapTable, ta_StrapVolumes[i], 1, std::int32_t(i + 1));
        }
        // Redrawn once, after all the cells are in.
        grd_StrapTable->s_UpdateGrid();
    } catch (const std::exception& e) {
        gs_ReportException(e, "frm_Wizard", "s_PushStrapToGrid", true);
        throw;
    }
}

void frm_Wizard::s_PullGridToStrap() {
    try {
        // Fills the copies in m_lists.Tags and not the members, since the list is what the store
        // call receives. The volume frame's lists must therefore have been built just before.
        const std::size_t n = ta_StrapLevels.size();
        // The lists of another frame would be too short: with n = 10 points at least 23 entries
        // are needed.
        if (m_lists.Tags.size() < 3 + 2 * n) throw GdxError(9, "Subscript out of range");
        gs_GetGridValue(*grd_StrapTable, m_lists.Tags[2], 0, 0);
        for (std::size_t i = 0; i < n; ++i) {
            gs_GetGridValue(*grd_StrapTable, m_lists.Tags[3 + i], 0, std::int32_t(i + 1));
            gs_GetGridValue(*grd_StrapTable, m_lists.Tags[3 + n + i], 1, std::int32_t(i + 1));
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, "frm_Wizard", "s_PullGridToStrap", true);
        throw;
    }
}

void frm_Wizard::s_ReadFrame(std::int16_t i_Frame) {
    try {
        // Online, a frame gets its values through a callback group, created on the first visit and
        // switched on again later. Offline, the values are read directly and FrameCompletion is
        // called from here.
        if (!fb_IsFrameSupported(i_Frame)) return;
        cls_VIDevice& d = *o_ActiveDevice;
        WizardFrame& f = m_frames[std::size_t(i_Frame)];
        // Only a first visit has to wait for the table's data; a group that already exists is just
        // switched on again below.
        if (i_Frame == kFrVolume && d.DeviceState() && !f.rec_Group.Created)
            grd_StrapTable->setWaitingForData(true);
        if (d.DeviceState()) {
            for (int i = 0; i < kWizardFrames; ++i) {
                const WizardFrame& other = m_frames[std::size_t(i)];
                // Groups of the other frames are paused rather than destroyed, so returning to a
                // frame needs no new group.
                if (i != i_Frame && other.rec_Group.Created)
                    d.s_EnableCallBack(other.rec_Group.GroupName, false);
            }
            if (f.rec_Group.Created) {
                d.s_EnableCallBack(f.rec_Group.GroupName, true);
                return;
            }
            s_CreateControlArray(i_Frame, false);
            // Only the group is set up here. Its values come in through Callback, which finds the
            // frame by the GroupID kept in this record.
            f.rec_Group =
                binding::gft_CreateSmartControlGroup(m_lists.Controls, m_lists.Tags, f.rec_Group);
            return;
        }
        // Coming back to a frame already read offline does not read over what its controls hold.
        if (f.b_ReadOffline) return;
        s_CreateControlArray(i_Frame, false);
        binding::gs_ReadSmartControls(m_lists.Controls, m_lists.Linked, m_lists.Tags);
        // After a failed read the completion is skipped, and the form's records keep what they
        // had.
        if (!d.CFail) FrameCompletion(i_Frame, false, m_lists.Tags);
        f.b_ReadOffline = true;
    } catch (const std::exception& e) {
        Report(e, "s_ReadFrame");
    }
}

void frm_Wizard::Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                          const hv::Variant& items, const hv::Variant& qualities) {
    try {
        for (int i = 0; i < kWizardFrames; ++i) {
            WizardFrame& f = m_frames[std::size_t(i)];
            // An answer belongs to the frame whose group it names, which need not be the frame on
            // show.
            if (f.rec_Group.GroupID != groupId) continue;
            // A late answer of the frame left behind must not end the wait for this one's.
            if (i == i_CurrentFrame) b_CallbackArrived = true;
            // The frame's data counts as arrived only when the answer could be applied, while the
            // mark above is set for any answer to the frame on show.
            if (binding::gs_ApplyCallback(f.rec_Group, values, groupId, count, items, qualities)) {
                ba_FrameDataArrived[std::size_t(i)] = true;
                FrameCompletion(i, true, f.rec_Group.MultiTags);
            }
            break;
        }
    } catch (const std::exception& e) {
        Report(e, "o_ActiveDevEvents_Callback");
    }
}

// What a frame does once its values are in: the form's records take the read values.
void frm_Wizard::FrameCompletion(int frame, bool online,
                                 std::vector<binding::MultiControlTag>& tags) {
    // Takes over the whole record at index k but keeps the member's own control list, which the
    // later merges walk through. Returns false and changes nothing when fewer records came in.
    const auto copy = [&](binding::MultiControlTag& into, std::size_t k) {
        if (k >= tags.size()) return false;
        const binding::ControlList controls = into.Controls;
        into = tags[k];
        into.Controls = controls;
        return true;
    };
    switch (frame) {
        case kFrDeviceProperties:
            copy(t_DevPropConfig, 0);
            // Here the record's value is handed to its check boxes only after an offline read. The
            // same split holds for the other frames with shared registers.
            if (!online) MergeCheckboxes(t_DevPropConfig, false);
            s_ManageDevPropAntenna();
            // The wait cursor set for loading ends with the first online answer for this frame.
            // Clearing the flag keeps Form_Unload from popping a second one.
            if (online && m_loadBusy) {
                QApplication::restoreOverrideCursor();
                m_loadBusy = false;
            }
            break;
        case kFrDeviceTag:
            s_DeviceTagManageDate();
            break;
        case kFrAntenna:
            // The distance in use replaces the box's device value only if the record came in, the
            // user has not edited the box, and the register is supported and was read without
            // failure.
            if (online && copy(t_UsedHoldOffDist, 0) &&
                !binding::Reg(ctx_txtHoldOffDistance).Modified() && t_UsedHoldOffDist.Supported() &&
                !t_UsedHoldOffDist.CFail)
                binding::Set(ctx_txtHoldOffDistance, "DeviceValue", t_UsedHoldOffDist.DeviceValue);
            break;
        case kFrTankGeometry:
            copy(t_TankConfig, 0);
            if (!online) MergeCheckboxes(t_TankConfig, false);
            break;
        case kFrEnvironment:
            copy(t_TankEnvironment, 0);
            if (!online) MergeCheckboxes(t_TankEnvironment, false);
            break;
        case kFrMeasMode:
            copy(t_MeasMode, 0);
            if (!online) MergeOptionButtons(t_MeasMode, false);
            // The device's mode shows its settings at once: the button that was already on
            // reports no change of its own.
            for (std::size_t k = 0; k < fm_MeasModeSelected.size(); ++k)
                fm_MeasModeSelected[k]->setVisible(
                    binding::Get(ctx_optMeasMode[k], "OptionButtonValue").toBool());
            break;
        case kFrVolume: {
            // The indices 0, 1, 2, 3 + i and 3 + n + i repeat the order in which
            // s_CreateControlArray adds the volume records.
            copy(t_VolTankGeometry, 0);
            if (!online) MergeOptionButtons(t_VolTankGeometry, false);
            copy(t_VolInterpolate, 1);
            if (!online) MergeOptionButtons(t_VolInterpolate, false);
            copy(t_VolStrapLength, 2);
            const std::size_t n = ta_StrapLevels.size();
            for (std::size_t i = 0; i < n; ++i) {
                copy(ta_StrapLevels[i], 3 + i);
                copy(ta_StrapVolumes[i], 3 + n + i);
            }
            // Has to come last, because the grid is filled from the members copied just above.
            s_PushStrapToGrid();
            break;
        }
        case kFrAnalogOut1:
        case kFrAnalogOut2: {
            const int n = frame - kFrAnalogOut1;
            copy(t_AlarmConfig[std::size_t(n)], 0);
            if (!online) MergeCheckboxes(t_AlarmConfig[std::size_t(n)], false);
            s_LoadAlarmModePic(n);
            s_ShowRangeNote(n);
            // Edits still unstored on the first output are mirrored again once the second output's
            // values are in, for each upper and lower box that is modified.
            if (n == 1)
                for (int k = 0; k < 13; ++k) {
                    if (binding::Reg(AO[0].txtURVs[std::size_t(k)]).Modified())
                        MirrorRange(0, true, k);
                    if (binding::Reg(AO[0].txtLRVs[std::size_t(k)]).Modified())
                        MirrorRange(0, false, k);
                }
            break;
        }
        default:
            break;
    }
}

// A tank made lower in the wizard leaves the output's 20 mA end where it was: the step says so
// when that end lies above the new tank height, in the unit both are shown in.
void frm_Wizard::s_ShowRangeNote(int n) {
    WizardAnalogOut& a = AO[std::size_t(n)];
    // An output without a note label has nothing to show.
    if (!a.lbl_RangeNote) return;
    // Visibility is tested relative to the wizard, so the answer does not depend on the wizard
    // itself being on the screen yet. Empty boxes do not count.
    const auto shown = [this](wp::ctx_GDXTextBox* b) {
        return b && b->isVisibleTo(this) && !b->ShownText().trimmed().isEmpty();
    };
    // The general upper range box goes first; failing that, the first shown box of the 13 upper
    // values is taken.
    wp::ctx_GDXTextBox* upper = shown(a.txtUpperRange) ? a.txtUpperRange : nullptr;
    for (wp::ctx_GDXTextBox* b : a.txtURVs)
        if (!upper && shown(b)) upper = b;
    // The tank height can stand in either of two boxes, and the first one the device supports is
    // used.
    wp::ctx_GDXTextBox* tank = Supported(ctx_txtTankHeight)    ? ctx_txtTankHeight
                               : Supported(ctx_txtTankHeight2) ? ctx_txtTankHeight2
                                                               : nullptr;
    bool above = false;
    // The shown texts are compared as plain numbers, which is meaningful only for two lengths in
    // the same unit. The small margin absorbs rounding: 12 against 12 gives no note, 12.5 against
    // 12 does. Anything not numeric leaves the note off.
    if (upper && tank && upper->UnitType() == kUnitLength && tank->UnitType() == kUnitLength &&
        upper->OutputUnit() == tank->OutputUnit() && wp::gfv_IsNumericEntry(upper->ShownText()) &&
        wp::gfv_IsNumericEntry(tank->ShownText()))
        above = wp::NumericValue(upper->ShownText()) > wp::NumericValue(tank->ShownText()) + 1e-9;
    if (above) {
        // A value and its unit stay on one line.
        const QString unit = QChar(0x00A0) + tank->UnitLabelCaption().trimmed();
        a.lbl_RangeNote->setText(Q(cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_FRMWIZARD_URVABOVETANK"),
            {S(upper->ShownText().trimmed() + unit), S(tank->ShownText().trimmed() + unit)})));
    }
    // Set in both cases, so that a note shown earlier disappears once the value fits again.
    a.lbl_RangeNote->setVisible(above);
}

// ---- validating ----

bool frm_Wizard::fb_ValidateFrame() {
    // Stays false until a check has passed, so an exception during the checks counts as a refusal.
    bool result = false;
    try {
        if (!fb_IsFrameSupported(i_CurrentFrame)) return true;
        // The lists are built as for a store, so only what would be written is checked. On an
        // output frame of some device types that is the range pair of the chosen source, not all
        // 13.
        s_CreateControlArray(i_CurrentFrame, true);
        if (i_CurrentFrame == kFrDeviceProperties) {
            if (txt_Address->isReadOnly()) return result = true;
            const QString text = txt_Address->text();
            const std::string head = AppText("APPID_FRMGENERAL_INVALIDHADD_ERRHEAD");
            // Shows the message, puts the original address back and returns the cursor to the
            // entry. It returns false, so that a caller can refuse and leave in one statement.
            const auto refuse = [&](const char* key) {
                gfl_ShellMsgBox(AppText(key), kStyleOkExclamation, head);
                {
                    // The blocker holds back the entry's change signal during setText; the handler
                    // is then called once by hand, after the blocker is gone.
                    const QSignalBlocker quiet(txt_Address);
                    txt_Address->setText(QString::number(l_OrigAddress));
                }
                txt_Address_Change();
                txt_Address->setFocus();
                return false;
            };
            // The separators are tested on their own, because an address has to be a whole number
            // and 1.5 is a number too.
            if (!gfv_IsValidNumber(S(text)) || text.contains('.') || text.contains(','))
                return result = refuse("APPID_FRMSEARCHDEVICE_INVALIDADD_ERRHEAD");
            const std::int32_t address = Val(text);
            const std::int32_t revision = o_ActiveDevice->HartRevision();
            // The range depends on the HART revision: address 40 is refused at revision 5, where
            // 15 is the highest, and accepted at revision 7, where 63 is. Other revisions get no
            // range test here.
            if (revision == 5 && (address < 0 || address > 15))
                return result = refuse("APPID_FRMGENERAL_INVALIDHADD_ERRMSG");
            if (revision == 7 && (address < 0 || address > 63))
                return result = refuse("APPID_FRMGENERAL_INVALIDHADD_ERRMSG63");
            return result = true;
        }
        std::vector<QObject*> also;
        // The date's validity is tracked in a flag of the form, so its box is named to the check
        // separately.
        if (i_CurrentFrame == kFrDeviceTag && b_DateInvalid) also.push_back(ctx_txtDeviceDate);
        if (!binding::gfb_EntriesAccepted(m_lists.Controls,
                                          AppText("APPID_COMMON_CONFIGURATIONWIZARD"), also))
            return result = false;
        return result = true;
    } catch (const std::exception& e) {
        Report(e, "fb_ValidateFrame");
    }
    return result;
}

// ---- storing ----

// The records of the frame's boxes take what the boxes hold, as a store writes them.
void frm_Wizard::MergeFrameRecords(std::int16_t i_Frame) {
    // Must run before s_CreateControlArray builds the lists for a store, because that copies these
    // records into m_lists.Tags. Merged later, the edits would stay in the members and not be
    // written.
    switch (i_Frame) {
        case kFrTankGeometry:
            MergeCheckboxes(t_TankConfig, true);
            break;
        case kFrEnvironment:
            MergeCheckboxes(t_TankEnvironment, true);
            break;
        case kFrAnalogOut1:
        case kFrAnalogOut2:
            MergeCheckboxes(t_AlarmConfig[std::size_t(i_Frame - kFrAnalogOut1)], true);
            break;
        case kFrMeasMode:
            MergeOptionButtons(t_MeasMode, true);
            break;
        case kFrVolume:
            MergeOptionButtons(t_VolTankGeometry, true);
            MergeOptionButtons(t_VolInterpolate, true);
            break;
        default:
            break;
    }
}

std::vector<std::string> frm_Wizard::PendingLines() {
    // Collects one line for each pending change by preparing every supported frame as s_StoreFrame
    // would, but without writing to the device.
    std::vector<std::string> lines;
    // The frame on show keeps its lists.
    const PageLists shown = m_lists;
    // The destructor puts the shown frame's lists back on every way out, an exception included. It
    // holds a reference to the copy above, which is declared first and so outlives it.
    const struct Restore {
        frm_Wizard* w;
        const PageLists& lists;
        ~Restore() { w->m_lists = lists; }
    } restore{this, shown};
    for (std::int16_t i = 0; i < kWizardFrames; ++i) {
        if (!fb_IsFrameSupported(i) || i == kFrFinish) continue;
        if (i == kFrDeviceProperties) {
            // An address that cannot be edited or equals the original gives no line.
            if (txt_Address->isReadOnly() || Val(txt_Address->text()) == l_OrigAddress) continue;
            // The ampersand that marks the shortcut key and the closing colon are taken off the
            // label: "&Address:" with entry 5 gives "Address: 5".
            QString name = lbl_Address->text().remove('&').trimmed();
            while (name.endsWith(':')) name.chop(1);
            lines.push_back(S(name + ": " + txt_Address->text().trimmed()));
            continue;
        }
        // Done before the lists are read, so the lines show the texts in upper case.
        if (i == kFrDeviceTag) UpperCaseTagTexts();
        MergeFrameRecords(i);
        s_CreateControlArray(i, true);
        for (std::string& l : binding::gfca_PendingStoreLines(m_lists.Controls, m_lists.Tags))
            lines.push_back(std::move(l));
        // The grid is not pulled into the records here, so a changed table appears as a single
        // line and not point by point. A table with an invalid entry gives none, as a store would
        // leave it out.
        if (i == kFrVolume) {
            grd_StrapTable->s_ValidateGrid();
            if (!grd_StrapTable->InvalidEntry() && grd_StrapTable->DataModified())
                lines.push_back(AppText("APPID_FRMWIZARD_FINISH_STRAPTABLE"));
        }
    }
    return lines;
}

void frm_Wizard::s_StoreFrame(std::int16_t i_Frame) {
    try {
        if (!fb_IsFrameSupported(i_Frame)) return;
        // The address is not a register in the lists and has a procedure of its own.
        if (i_Frame == kFrDeviceProperties) return StoreAddress();
        if (i_Frame == kFrFinish) return;
        bool stored = true;
        if (i_Frame == kFrDeviceTag) {
            StoreDeviceTag();
        } else {
            if (i_Frame == kFrUnits) s_MatchUnitsToDevice();
            MergeFrameRecords(i_Frame);
            s_CreateControlArray(i_Frame, true);
            // A table with an invalid entry is not written; the frame's other values are.
            bool table = false;
            if (i_Frame == kFrVolume) {
                grd_StrapTable->s_ValidateGrid();
                // The grid's values enter the lists only when the table is to be written;
                // otherwise the point records go into the store as they were last read. The
                // waiting state is set or cleared to match.
                table = !grd_StrapTable->InvalidEntry() && grd_StrapTable->DataModified();
                if (table) s_PullGridToStrap();
                grd_StrapTable->setWaitingForData(table);
            }
            stored = !binding::StoreFailed(
                binding::gfla_StoreSmartControls(m_lists.Controls, m_lists.Linked, m_lists.Tags));
            if (table) {
                const std::size_t n = ta_StrapLevels.size();
                const std::span<const binding::MultiControlTag> all(m_lists.Tags);
                // Cuts the list by the same layout: length at 2, then n levels, then n volumes.
                // The size test comes first because subspan must not reach past the end. The
                // records are looked at after the store, so they can show what was refused.
                if (all.size() >= 3 + 2 * n)
                    gfb_ShowRefusedGridValues(*grd_StrapTable, all[2], all.subspan(3, n),
                                              all.subspan(3 + n, n));
            }
        }
        // A store that failed keeps the frame's edits.
        if (stored && !Online()) s_ReadFrame(i_Frame);
    } catch (const std::exception& e) {
        Report(e, "s_StoreFrame");
    }
}

void frm_Wizard::StoreAddress() {
    if (txt_Address->isReadOnly()) return;
    const std::int16_t typed = std::int16_t(Val(txt_Address->text()));
    // An unchanged address ends here without a request to the device.
    if (typed == l_OrigAddress) return;
    // The request goes through the device object in the user's list, while the outcome is applied
    // to the wizard's own o_ActiveDevice below.
    std::shared_ptr<cls_VIDevice> device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    if (!device) throw GdxError(std::int32_t(E_POINTER), "");
    // A device that does not answer within the bound fails the change.
    const cls_VIDevice::AddressChange change =
        device->ft_ChangeDeviceAddress(S(txt_Address->text()));
    // An aborted wait leaves without applying or reporting anything.
    if (change.waited == E_ABORT) return;
    const std::int32_t status = change.status;
    // CallbackAddress_ChangeDeviceAddressComplete
    try {
        // Status 0 means the device took the new address. Any other status sets the original
        // address again, refreshes l_OrigAddress from the listed device's SMAddress and reports
        // the failure.
        if (status == 0) {
            o_ActiveDevice->s_ApplyDeviceAddress(typed);
        } else {
            o_ActiveDevice->SetDeviceAddress(std::int16_t(l_OrigAddress));
            l_OrigAddress = Val(Q(device->SMAddress()));
            std::string description = AppText("APPID_FRMGEN_TABCOMM_ADDCHNG_FAILED");
            gs_ReportError(status, description, "frm_Wizard",
                           "CallbackAddress_ChangeDeviceAddressComplete", false);
        }
    } catch (const std::exception& e) {
        Report(e, "CallbackAddress_ChangeDeviceAddressComplete");
    }
    // The hook may be unset. It is called after a refused change as well as after an accepted one.
    if (Ctx().Shell.PresentingLiveValues) Ctx().Shell.PresentingLiveValues();
}

void frm_Wizard::s_ManageDevPropAntenna() {
    try {
        const std::string t = DeviceType();
        if (t == "ysl" || t == "bsk") {
            const int v = binding::Reg(ctx_cboDevPropAntennaType).Value().toInt();
            // The diameter is shown for the values 0, 13, 14 and 23 to 28: 14 and 23 show it, 15
            // and 22 hide it.
            const bool pipe = v == 0 || v == 13 || v == 14 || (v >= 23 && v <= 28);
            ctx_lblPipeDiameter->setVisible(pipe);
            ctx_txtPipeDiameter->setVisible(pipe);
        }
        if (t == "ysl" || t == "bsk" || t == "klt") {
            // The text names the antenna by the value read from the device, whereas the visibility
            // above goes by the control's current value.
            const int value = binding::Reg(ctx_cboDevPropAntennaType).DeviceValue().toInt();
            txt_DevPropAntennaType->setText(ctx_cboDevPropAntennaType->GetEnumEntryText(value));
        }
        if (t == "vrn") txt_DevPropAntennaType->hide();
    } catch (const std::exception& e) {
        Report(e, "s_ManageDevPropAntenna");
    }
}

}  // namespace gdx::pages
