// frm_AdvancedGuided: its controls, groups and records, the load, the tab change, Read and
// Store.
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/core/ui/attributes.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/units.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/guidedadv/pagetools.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using namespace guided;

namespace {

// Besides naming the page, this is the stem of the eight tab groups' names, so a change here
// renames those groups as well.
constexpr const char* kName = "frm_AdvancedGuided";

// Upper case lets the protocol test in AfterBinding match whatever the spelling, "Hart" as well as
// "HART".
QString ToUpper(const std::string& s) {
    return QString::fromStdString(s).toUpper();
}

}  // namespace

// The frame's tables, Tabs and Groups, are filled before the controls are made. Nothing here may
// use the active device; what depends on one waits for AfterBinding.
Frm_AdvancedGuided::Frm_AdvancedGuided(QWidget* parent)
    : DevicePage(
          {kName, "APPID_FRMADVANCED", "APPID_FRMADVGUIDED_TAB_", 8, 10000, 7515, 10000, 7515},
          parent) {
    // Tabs 4, 5 and 6 show by the device's options instead of their versions (TabAllowed).
    const FeatureSupport any{"VRN", "", ""};
    // Tabs 2 and 3 are two variants of one function and split by version without overlap: the
    // older ends at 2A1, the newer begins at 2A2. Moving that limit means changing both entries
    // and the version named in BuildPepTab.
    const std::array<FeatureSupport, 8> support{
        any, any, FeatureSupport{"VRN", "", "2A1"}, FeatureSupport{"VRN", "2A2", ""}, any, any,
        any, any};
    // Tab i reads the one group i, which is why GroupLists can use a group number below 8 as a tab
    // number.
    for (int i = 0; i < 8; ++i) Tabs[std::size_t(i)] = {"", support[std::size_t(i)], {i}};
    // Eight tab groups and the two status groups at 8 and 9. The writes by index below need all
    // ten in place.
    Groups.resize(10);
    // The name counts in tens and the id in ones: tab 3 gets "frm_AdvancedGuided30" and 2703, the
    // same number for all three ids.
    for (int i = 0; i < 8; ++i) {
        auto& g = Groups[std::size_t(i)];
        g.GroupName = kName + std::to_string(i * 10);
        g.TransID = g.CancelID = g.GroupID = 2700 + i;
    }
    Groups[kCommandStatusGroup].GroupName = "VC2";
    Groups[kTestStatusGroup].GroupName = "HLSTest1";
    for (int g : {kCommandStatusGroup, kTestStatusGroup}) {
        auto& x = Groups[std::size_t(g)];
        x.TransID = x.CancelID = x.GroupID = g == kCommandStatusGroup ? 3201 : 3204;
    }
    // The control pointers have no value until BuildControls has run, so ConnectRules must not
    // come first.
    BuildControls();
    ConnectRules();
}

Frm_AdvancedGuided::~Frm_AdvancedGuided() {
    // The registered handler calls back into this page, so it has to go before the page does, as
    // the settings may live longer. An index below 0 means none was registered.
    if (auto& settings = Ctx().o_AppSettings; settings && m_unitsHandler >= 0)
        settings->RemoveOutputUnitsChange(m_unitsHandler);
}

// ---- load ----

void Frm_AdvancedGuided::BeforeBinding() {
    // The status groups belong to no tab. Marking them as not created keeps a group set up for an
    // earlier device from being taken as valid for the one now being bound.
    for (int g : {kCommandStatusGroup, kTestStatusGroup}) Groups[std::size_t(g)].Created = false;
}

// Runs with the device set and the controls bound. It first puts buttons and status lines into a
// neutral state, then builds the records, and last decides what the device's version and protocol
// allow; the version checks on the records need them built.
void Frm_AdvancedGuided::AfterBinding() {
    cls_VIDevice& d = *o_ActiveDevice;
    // The row in BuildSqmTab names no caption key for this box, so its caption comes from here.
    binding::Set(ctx_chkSQMSignoise, "CheckBoxCaption", AppQ("APPID_FRMADVGUIDED_SURFMARG_CHK"));
    // The difference is computed from two distances and stored nowhere, so its plain line edit is
    // closed to entries by hand.
    txt_diff->setReadOnly(true);
    MarkLocked(txt_diff);
    ShowDifferenceText({});
    // The unit stands where the distances' units above stand.
    lbl_DiffUnits->setFixedWidth(
        hv::widgetpack::Px(std::max(ctx_txtRefEchoDist->WidthDifference() - 100, 0)));
    // In each pair the setting comes first and the value in use second, the order
    // s_PositionControlled takes them in.
    const std::array<std::pair<QWidget*, QWidget*>, 8> pairs{{
        {ctx_txtInterfaceThreshHREG, ctx_txtInterfaceThreshIREG},
        {ctx_txtReferenceThreshHREG, ctx_txtReferenceThreshIREG},
        {ctx_txtProbeEndThreshHREG, ctx_txtProbeEndThreshIREG},
        {ctx_chkPEPActivateHREG, ctx_chkPEPActivateIREG},
        {ctx_txtPEPProductDCHREG, ctx_txtPEPProductDCIREG},
        {ctx_txtPEPProbeEndOffsetHREG, ctx_txtPEPProbeEndOffsetIREG},
        {ctx_txtEchoTimeoutHREG, ctx_txtEchoTimeoutIREG},
        {ctx_txtCloseDistHREG, ctx_txtCloseDistIREG},
    }};
    for (const auto& [holding, input] : pairs) s_PositionControlled(holding, input);
    cmd_TrimNearZone->setEnabled(false);
    // These two commands depend on nothing but a connected device that takes writes. The other
    // commands start disabled and wait for a later step to release them.
    const bool writable = Online() && Writable();
    cmd_PEPSetup->setEnabled(writable);
    cmd_ResetDCEstimation->setEnabled(writable);
    for (QPushButton* b :
         {cmd_ChangeMaxVaporDC, cmd_CalibrateVC, cmd_CalibrateLevelSupervision, cmd_TestMode})
        b->setEnabled(false);
    // The flags are page state that outlasts a device, so a load sets them back rather than
    // carrying over what the last device allowed.
    b_TNZAllowed = b_PEPSetupAllowed = b_ResetDCAllowed = b_CalibrateVCAllowed =
        b_ChangeMaxVaporDCAllowed = true;
    // The icons and labels are hidden one by one, not their common row, so whoever shows a status
    // later has to show both parts.
    for (QWidget* s : {img_info[0], img_info[1], img_info[2], img_info[3], img_info[4], img_info[5],
                       img_info[6], img_Warning})
        s->hide();
    for (QWidget* s : {lbl_VCDone, lbl_PEPDone, lbl_TNZDone, lbl_PEPNotSupported,
                       lbl_VCNotSupported, lbl_LSDone, lbl_TestModeActive, lbl_InfoTestDisabled})
        s->hide();

    // The records of the bit-field registers, in the order of each tab's lists.
    const auto r = [&](const char* tag, std::int32_t kind, binding::ControlList boxes) {
        // Kind 0 goes with the Sip and SipAux registers the user sets, kind 1 with the registers
        // that report a state and whose boxes are built as inputs.
        return TagRecord(d, tag, kind, std::move(boxes));
    };
    // Four boxes are bits of one register. The same register stands first in the lists of tabs 2
    // and 7, and StoreTab counts on index 0 for it in all three.
    TabTags[0] = {r("Sip-AutoConfMeasFunc", 0,
                    {ctx_chkUseAutoSurfaceThresh, ctx_chkUseAutoInterfaceThresh,
                     ctx_chkUseAutoReferenceThresh, ctx_chkUseAutoProbeEndThresh})};
    TabTags[1] = {r("SysInfo-CfgDone", 1, {ctx_chkTNZDone})};
    // The order is fixed: StoreTab skips index 2 of this tab, the record of the projection in use.
    TabTags[2] = {r("Sip-AutoConfMeasFunc", 0, {ctx_chkUseAutoPEP}),
                  r("Sip-TankPresentation", 0, {ctx_chkPEPActivateHREG}),
                  r("SysInfo-UsedTankPresentation", 1, {ctx_chkPEPActivateIREG})};
    TabTags[3] = {r("Sip-TankPresentation", 0, {ctx_chkPEPUse, ctx_chkUseStaticDC}),
                  r("PEP_Info-PEP_Status", 1, {ctx_chkPEPDone, ctx_chkPEPSupported})};
    // The check of the software below looks at index 2 of this list, so the status record must
    // stay third.
    TabTags[4] = {r("Sip-TankPresentation", 0, {ctx_chkUseVC}),
                  r("SysInfo-CfgDone", 1, {ctx_chkVCDone}),
                  r("VaporCompInfo-VaporCompStatus", 1, {ctx_chkVCSupported})};
    TabTags[5] = {r("Sip-TankPresentation", 0, {ctx_chkSQM}),
                  r("SipAux-SQM_AlertCtrl", 0, {ctx_chkSQMAlert, ctx_chkSQMSignoise})};
    TabTags[6] = {r("Sip-TankPresentation", 0, {ctx_chkLevelSupervision}),
                  r("SipAux-HLS_Ctrl", 0, {ctx_chkExitTestMode}),
                  r("HLSInfo-Status", 1, {ctx_chkCalibratedActive}),
                  r("HLSInfo-TestModeStatus", 1, {ctx_chkTestModeActive})};
    TabTags[7] = {r("Sip-AutoConfMeasFunc", 0, {ctx_chkUseAutoEchoTracking})};
    // No read of the tab tells an older device's software lacks it.
    if (d.VaporCompensationAvailable() && !TabTags[4][2].Supported()) s_VCSupported(false);
    // Nor that the level supervision's settings and commands came later than its option.
    const bool hlsInSoftware =
        !d.HighLevelSupervisionAvailable() || AtLeast(d.DeviceVersion(), kSupervisionVersion);
    img_HLSNotInSoftware->setVisible(!hlsInSoftware);
    lbl_HLSNotInSoftware->setVisible(!hlsInSoftware);
    // Commands the software lacks do not stand under the note that says so, as its settings
    // do not.
    for (QPushButton* command : {cmd_CalibrateLevelSupervision, cmd_TestMode})
        command->setVisible(hlsInSoftware);
    // The text has two places to fill, the device's version and the first version that will do,
    // for example 2A2 and 2E0.
    if (!hlsInSoftware)
        lbl_HLSNotInSoftware->setText(Q(cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_FRMADVGUIDED_HLSNOTINSOFTWARE"),
            {d.DeviceVersion(), kSupervisionVersion})));

    // The alert frame of the signal-quality tab.
    if (ToUpper(d.Protocol()) != "HART") {
        fm_SQMAlerts->hide();
    } else if (Online()) {
        try {
            // The signal connected further down reports later changes of the revision; the present
            // one has to be applied by a direct call.
            o_ActiveDevEvents_HartRevChanged(d.HartRevision());
        } catch (const std::exception&) {
            // From here an on-line HART load skips a failing step and goes on.
        }
    } else {
        // Off-line the version decides in place of the revision, with the same 2E0 that the
        // frame's controls name in BuildSqmTab.
        fm_SQMAlerts->setVisible(AtLeast(d.DeviceVersion(), "2E0"));
    }

    // A page can be loaded more than once but registers for unit changes once, as the index stays
    // at 0 or above after the first time.
    if (auto& settings = Ctx().o_AppSettings; settings && m_unitsHandler < 0)
        m_unitsHandler =
            settings->OnOutputUnitsChange([this] { o_AppSettingsEvent_OutputUnitsChange(); });
    connect(&d, &cls_VIDevice::HartRevChanged, this,
            [this](std::int32_t revision) { o_ActiveDevEvents_HartRevChanged(revision); });
}

bool Frm_AdvancedGuided::TabAllowed(int tab) {
    const cls_VIDevice& d = *o_ActiveDevice;
    switch (tab) {
        case 4:
            return d.VaporCompensationAvailable();
        case 5:
            return d.DiagnosticsSuiteAvailable();
        case 6:
            return d.HighLevelSupervisionAvailable();
        default:
            return true;
    }
}

void Frm_AdvancedGuided::AfterFirstVisit() {
    int shown = 0;
    // Tabs the device does not have must not count, or the row would be divided among tabs nobody
    // sees.
    for (int i = 0; i < 8; ++i) shown += TabShown(i) ? 1 : 0;
    // All visible tabs in one row.
    AttributesOf(tab_Form).tabsPerRow = shown;
    tab_Form->setUsesScrollButtons(false);
    binding::Set(ctx_txtDCEstimation, "UnitLabelCaption", "%");
    // The range is that of the entry in per cent, not that of the fraction the register holds.
    binding::Set(ctx_txtDCEstimation, "MinValue", 0);
    binding::Set(ctx_txtDCEstimation, "MaxValue", 100);
    // The row of tabs and the fullest tab in sight.
    FitToTabs();
}

// False without a device, so callers need no null test of their own.
bool Frm_AdvancedGuided::Writable() const {
    return o_ActiveDevice && !o_ActiveDevice->LockState && !o_ActiveDevice->DeviceReadOnly;
}

// ---- lists ----

PageLists Frm_AdvancedGuided::TabLists(int tab, bool forStore) {
    // The check boxes are missing from Controls on purpose: they are bits of shared registers and
    // travel in the records of TabTags.
    PageLists l;
    switch (tab) {
        case 0:
            l.Controls = {ctx_txtInterfaceThreshHREG, ctx_txtInterfaceThreshIREG,
                          ctx_txtReferenceThreshHREG, ctx_txtReferenceThreshIREG,
                          ctx_txtProbeEndThreshHREG,  ctx_txtProbeEndThreshIREG,
                          ctx_txtFullTankThreshOffset};
            break;
        case 1:
            l.Controls = {ctx_cboFidElimActive};
            break;
        case 2:
            l.Controls = {ctx_txtPEPProductDCHREG, ctx_txtPEPProductDCIREG,
                          ctx_txtPEPProbeEndOffsetHREG, ctx_txtPEPProbeEndOffsetIREG,
                          ctx_cboProbeEndAnchoring};
            break;
        case 3: {
            l.Controls = {ctx_txtProductDC, ctx_txtDCEstimation, ctx_txtUsedDC,
                          ctx_txtProbeEndOffset, ctx_cboProbeEndPulsePolarity};
            // The entry is in per cent, the register holds the fraction. Only a store
            // converts, so that a tab change or a Read does not shrink a pending entry.
            QObject* c = ctx_txtDCEstimation;
            // An untouched box, an invalid entry and an entry equal to the device's value are left
            // as they are.
            if (forStore && binding::Reg(c).Modified() &&
                !binding::Get(c, "InvalidEntry").toBool() &&
                binding::Reg(c).DeviceValue().toDouble() !=
                    binding::Get(c, "OutputValue").toDouble()) {
                // An entry of 45 becomes 0.45. The division must happen once per store, so
                // TabLists is called with forStore once in StoreTab.
                binding::Set(c, "ModifiedValue", binding::Get(c, "OutputValue").toDouble() / 100);
                // The replaced value still has to count as a pending edit, or the store could pass
                // it over.
                binding::Set(c, "DataModified", true);
            }
            break;
        }
        case 4:
            l.Controls = {ctx_txtMaxDC, ctx_cboRRType, ctx_txtVaporDCFF};
            break;
        case 5:
            l.Controls = {ctx_txtSignalQualityLimit, ctx_txtSurfMargLimit};
            break;
        case 6:
            l.Controls = {ctx_cboAlarmBehavior, ctx_txtTestModeTimeout,  ctx_txtRefEchoDist,
                          ctx_txtRefEchoAmpl,   ctx_txtCalibRefEchoDist, ctx_txtCalibRefEchoAmpl};
            break;
        case 7:
            l.Controls = {ctx_txtEchoTimeoutHREG, ctx_txtEchoTimeoutIREG,
                          ctx_txtCloseDistHREG,   ctx_txtCloseDistIREG,
                          ctx_txtDampingValue,    ctx_cboLostMeasurementBehavior};
            break;
        // A number outside the eight tabs leaves with empty lists before TabTags is indexed.
        default:
            return l;
    }
    // This is a copy. What a read puts into it reaches the page's own records through
    // AfterOfflineRead.
    l.Tags = TabTags[std::size_t(tab)];
    return l;
}

// A read passes false, so a pending per-cent entry is not converted. Both status groups share the
// one slot of StatusTags, which therefore serves one status read at a time.
PageLists Frm_AdvancedGuided::GroupLists(int group) {
    if (group < 8) return TabLists(group, false);
    PageLists l;
    l.Tags = StatusTags;
    return l;
}

// A setting and its value in use stand next to each other, so the keyboard order stays the same
// whichever of the two is visible.
std::vector<QWidget*> Frm_AdvancedGuided::TabOrder(int tab) {
    switch (tab) {
        case 0:
            return {ctx_chkUseAutoSurfaceThresh,   ctx_chkUseAutoInterfaceThresh,
                    ctx_txtInterfaceThreshHREG,    ctx_txtInterfaceThreshIREG,
                    ctx_chkUseAutoReferenceThresh, ctx_txtReferenceThreshHREG,
                    ctx_txtReferenceThreshIREG,    ctx_chkUseAutoProbeEndThresh,
                    ctx_txtProbeEndThreshHREG,     ctx_txtProbeEndThreshIREG,
                    ctx_txtFullTankThreshOffset};
        case 1:
            return {cmd_TrimNearZone};
        case 2:
            return {ctx_chkUseAutoPEP,
                    ctx_chkPEPActivateHREG,
                    ctx_chkPEPActivateIREG,
                    ctx_txtPEPProductDCHREG,
                    ctx_txtPEPProductDCIREG,
                    cmd_PEPGetDC,
                    ctx_txtPEPProbeEndOffsetHREG,
                    ctx_txtPEPProbeEndOffsetIREG,
                    ctx_cboProbeEndAnchoring};
        case 3:
            return {ctx_chkPEPUse,      cmd_PEPSetup,          ctx_txtProductDC,
                    ctx_txtUsedDC,      ctx_txtDCEstimation,   cmd_ResetDCEstimation,
                    ctx_chkUseStaticDC, ctx_txtProbeEndOffset, ctx_cboProbeEndPulsePolarity};
        case 4:
            return {ctx_chkUseVC,         cmd_CalibrateVC, ctx_txtMaxDC,
                    cmd_ChangeMaxVaporDC, ctx_cboRRType,   ctx_txtVaporDCFF};
        case 5:
            return {ctx_chkSQM, ctx_chkSQMAlert, ctx_txtSignalQualityLimit, ctx_chkSQMSignoise,
                    ctx_txtSurfMargLimit};
        case 6:
            return {ctx_chkLevelSupervision, cmd_CalibrateLevelSupervision, cmd_TestMode,
                    ctx_cboAlarmBehavior,    ctx_txtTestModeTimeout,        ctx_chkExitTestMode,
                    ctx_txtRefEchoDist,      ctx_txtCalibRefEchoDist,       txt_diff,
                    ctx_txtRefEchoAmpl,      ctx_txtCalibRefEchoAmpl};
        case 7:
            return {ctx_chkUseAutoEchoTracking,    ctx_txtEchoTimeoutHREG, ctx_txtEchoTimeoutIREG,
                    ctx_txtCloseDistHREG,          ctx_txtCloseDistIREG,   ctx_txtDampingValue,
                    ctx_cboLostMeasurementBehavior};
        default:
            return {};
    }
}

// ---- tab change, Read and Store ----

void Frm_AdvancedGuided::RunSqmHandlers() {
    ctx_chkSQM_OutputValueChange();
    ctx_chkSQMAlert_OutputValueChange();
    ctx_chkSQMSignoise_OutputValueChange();
}

void Frm_AdvancedGuided::TabChange(int tab) {
    Hourglass hourglass;
    // The frame's change comes first, since the rules below work on the values it brings.
    DevicePage::TabChange(tab);
    if (Online()) return;
    if (tab == 3) ctx_chkPEPUse_OutputValueChange();
    if (tab == 5) RunSqmHandlers();
}

void Frm_AdvancedGuided::AfterOfflineRead(int tab, PageLists& lists) {
    auto& records = TabTags[std::size_t(tab)];
    // The first bound guards the page's records, the second the lists that came back from the
    // read.
    for (std::size_t k = 0; k < records.size() && k < lists.Tags.size(); ++k) {
        records[k] = lists.Tags[k];
        // False spreads the record's bits over its boxes; StoreTab passes true for the way back.
        MergeBoxes(records[k], false);
    }
    switch (tab) {
        case 0:
            // The three rows are the interface, reference and probe end thresholds. The surface
            // threshold has an automatic mode but no pair of entries to switch.
            for (int i = 0; i < 3; ++i) s_ManageControlledCtls(0, i, false);
            break;
        case 1: {
            const bool done = ctx_chkTNZDone->CheckBoxValue();
            img_info[2]->setVisible(done);
            lbl_TNZDone->setText(AppQ("APPID_FRMDEVSPECCONF_TNZDONE"));
            lbl_TNZDone->setVisible(done);
            break;
        }
        case 2:
            s_ManageControlledCtls(2, 0, false);
            break;
        case 3:
            // Off-line no device can answer whether the projection is possible, so the controls
            // are offered.
            s_PEPSupported(true);
            img_info[1]->setVisible(ctx_chkPEPDone->CheckBoxValue());
            lbl_PEPDone->setVisible(ctx_chkPEPDone->CheckBoxValue());
            break;
        case 4:
            s_VCSupported(true);
            img_info[0]->setVisible(ctx_chkVCDone->CheckBoxValue());
            lbl_VCDone->setVisible(ctx_chkVCDone->CheckBoxValue());
            break;
        case 6:
            cmd_CalibrateLevelSupervision->setEnabled(false);
            cmd_TestMode->setEnabled(false);
            break;
        case 7:
            s_ManageControlledCtls(7, 0, false);
            break;
        default:
            break;
    }
}

void Frm_AdvancedGuided::StoreTab(int tab) {
    auto& records = TabTags[std::size_t(tab)];
    // Index 2 of tab 2 holds the projection in use, which the device reports; its box is no entry
    // and must not flow back into the record.
    for (std::size_t k = 0; k < records.size(); ++k)
        if (!(tab == 2 && k == 2)) MergeBoxes(records[k], true);
    // TabLists copies the records, so the boxes have to be merged before it is called, or the
    // store would send the old bits.
    PageLists lists = TabLists(tab, true);
    // A store that failed keeps its edits: no re-read over them.
    if (binding::StoreFailed(
            binding::gfla_StoreSmartControls(lists.Controls, lists.Linked, lists.Tags)) ||
        Online())
        return;
    cmd_Read_Click();
    if (tab == 0 || tab == 2 || tab == 7) {
        // Tabs 0, 2 and 7 edit different bits of one register. Without passing the stored value
        // on, a later store from tab 7 would merge its bit into the old value and undo what tab 0
        // had just stored.
        const double stored = records[0].DeviceValue;
        for (int other : {0, 2, 7})
            if (other != tab) TabTags[std::size_t(other)][0].DeviceValue = stored;
    }
    if (tab == 3) ctx_chkPEPUse_OutputValueChange();
    if (tab == 5) RunSqmHandlers();
}

}  // namespace gdx::pages
