/*
 * Builds a two-tab settings page and keeps a plain combo box in step with two check boxes that
 * hold the device's bits. After a read, GroupValues turns the boxes into PeakTrackingMode and
 * selects that entry; a choice in the combo goes the other way through UpdatePeakTrackingValues,
 * which writes the boxes' ModifiedValue. StoreTab then merges the boxes into their records before
 * the base class stores. The combo is disabled when a read of tab 1 starts and enabled again in
 * GroupValues, while its lock state is kept apart in m_peakTrackingLocked.
 */
#include "gdx/pages/guidedadv/expertsetup.h"

#include <QFormLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/guidedadv/pagetools.h"
#include "gdx/pages/rows.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using namespace guided;

namespace {
constexpr const char* kName = "frm_ExpertSetup";
constexpr const char* kVrn = "VRN";
}  // namespace

Frm_ExpertSetup::Frm_ExpertSetup(QWidget* parent)
    : DevicePage(
          {kName, "APPID_EXPERTSETUP", "APPID_FRMEXPERTSETUP_TAB_", 2, 8500, 6215, 8500, 6215},
          parent) {
    Tabs[0] = {"", {"VRN", "", ""}, {0}};
    Tabs[1] = {"", {"VRN", "2A2", ""}, {1}};
    Groups.resize(2);
    for (int i = 0; i < 2; ++i) {
        // The name's suffix is ten times the index but the ids count by one: i = 1 gives suffix 10
        // and 3501 for all three ids.
        auto& g = Groups[std::size_t(i)];
        g.GroupName = kName + std::to_string(i * 10);
        g.TransID = g.CancelID = g.GroupID = 3500 + i;
    }
    // The page has no help.
    cmd_Help->hide();

    BuildTab(0, new QFormLayout(TabPage(0)),
             {{.name = "ctx_cboReferencePulse",
               .kind = Ctl::Combo,
               .tag = "Sip-ReferencePulsePolicy",
               .families = kVrn,
               .versions = "1A4",
               .label = "ctx_lblReferencePulse",
               .into = ctx_cboReferencePulse},
              {.name = "ctx_cboFidElimActive",
               .kind = Ctl::Combo,
               .tag = "FidElim-FidElimActive",
               .families = kVrn,
               .label = "ctx_lblFidElimActive",
               .into = ctx_cboFidElimActive},
              {.name = "lbl_NearZoneInfoText",
               .kind = Ctl::Caption,
               .key = "APPID_FRMEXPERTSETUP_LBLNEARZONEINFO",
               .into = lbl_NearZoneInfoText},
              {.name = "lbl_NearZoneWarningText",
               .kind = Ctl::Caption,
               .key = "APPID_FRMEXPERTSETUP_LBLNEARZONEWARN",
               .into = lbl_NearZoneWarningText}});

    QWidget* t1 = TabPage(1);
    auto* l1 = new QFormLayout(t1);
    // The peak-tracking pair are plain Qt widgets without a device tag, so they are made by hand
    // here and not listed for BuildTab. Whatever bound controls get from their tag, such as value,
    // lock and colour, this class has to give the combo itself.
    lbl_PeakTracking = new QLabel(t1);
    lbl_PeakTracking->setObjectName("lbl_PeakTracking");
    cbo_PeakTracking = new QComboBox(t1);
    cbo_PeakTracking->setObjectName("cbo_PeakTracking");
    l1->addRow(lbl_PeakTracking, cbo_PeakTracking);
    BuildTab(1, l1,
             {{.name = "ctx_chkThresholdIntersection",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Use_Surface_Intersection_Detection",
               .families = kVrn,
               .versions = "2A2",
               .into = ctx_chkThresholdIntersection},
              {.name = "ctx_chkThinLayer",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Use_Thin_Surface_Intersection_Estimation",
               .families = kVrn,
               .versions = "2G0",
               .into = ctx_chkThinLayer},
              {.name = "ctx_txtIntersectionPeakOffset",
               .kind = Ctl::Number,
               .tag = "Sip-IntersectionPeakOffset",
               .families = kVrn,
               .versions = "2E0",
               .label = "ctx_lblIntersectionPeakOffset",
               .unitType = w::Length,
               .unitCaption = "mm",
               .into = ctx_txtIntersectionPeakOffset},
              {.name = "ctx_cboProbeType",
               .kind = Ctl::Combo,
               .tag = "DefaultProtected-ProbeType",
               .families = kVrn,
               .versions = "2J0",
               .label = "ctx_lblProbeType",
               .into = ctx_cboProbeType},
              {.name = "ctx_chkEnableQsMode",
               .kind = Ctl::Check,
               .tag = "Factory-SwpHwCtrl.Enable_QS_Mode",
               .families = kVrn,
               .versions = "2J0",
               .into = ctx_chkEnableQsMode},
              {.name = "lbl_ctlInfoText1",
               .kind = Ctl::Caption,
               .key = "APPID_FRMEXPERTSETUP_LBLECHOTRACKINGWARN",
               .into = lbl_ctlInfoText1}});
    for (QLabel* l : {lbl_NearZoneInfoText, lbl_NearZoneWarningText, lbl_ctlInfoText1})
        AsInfoText(l);

    // This signal also fires when code changes the index, which GroupValues relies on and
    // InitSpecificControls has to block.
    connect(cbo_PeakTracking, &QComboBox::currentIndexChanged, this,
            [this] { cbo_PeakTracking_Click(); });
}

Frm_ExpertSetup::~Frm_ExpertSetup() = default;

bool Frm_ExpertSetup::ThinLayer() const {
    return AtLeast(o_ActiveDevice->DeviceVersion(), "2G0");
}

// Off line counts as locked: only an online device with both LockState and DeviceReadOnly clear
// gives false.
bool Frm_ExpertSetup::LockedNow() const {
    return !(Online() && !o_ActiveDevice->LockState && !o_ActiveDevice->DeviceReadOnly);
}

void Frm_ExpertSetup::AfterBinding() {
    InitSpecificControls();
    cls_VIDevice& d = *o_ActiveDevice;
    // The thin-layer box joins the record only from 2G0 on, so on a 2E0 device the merge covers
    // the threshold box alone.
    binding::ControlList boxes{ctx_chkThresholdIntersection};
    if (ThinLayer()) boxes.push_back(ctx_chkThinLayer);
    CheckTag = TagRecord(d, "Sip-TankPresentation", 0, boxes);
    QsModeTag = TagRecord(d, "Factory-SwpHwCtrl", 0, {ctx_chkEnableQsMode});
}

void Frm_ExpertSetup::InitSpecificControls() {
    try {
        // Adding the first item to an empty combo makes it current. Unblocked, that would run the
        // click handler with index 0 and write "off" into ticked boxes before a read.
        const QSignalBlocker block(cbo_PeakTracking);
        lbl_PeakTracking->setText(AppQ("APPID_FRMEXPERTSETUP_PEAKTRACKING"));
        cbo_PeakTracking->setToolTip(AppQ("APPID_FRMEXPERTSETUP_PEAKTRACKING"));
        cbo_PeakTracking->clear();
        // The order of the items is the numbering of PeakTrackingMode, since indexes and modes are
        // compared directly. The third entry exists only where mode 2 can occur.
        cbo_PeakTracking->addItem(AppQ("APPID_FRMEXPERTSETUP_PEAKTRACKING_DEFAULT"));
        cbo_PeakTracking->addItem(AppQ("APPID_FRMEXPERTSETUP_PEAKTRACKING_LEVEL"));
        if (ThinLayer())
            cbo_PeakTracking->addItem(AppQ("APPID_FRMEXPERTSETUP_PEAKTRACKING_LEVEL_AND_INT"));
        // With no entry selected, UpdatePeakTrackingValues returns early, and the first
        // GroupValues sees a difference from whatever mode it finds.
        cbo_PeakTracking->setCurrentIndex(-1);
        cbo_PeakTracking->setEnabled(false);
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "InitSpecificControls", false);
    }
}

void Frm_ExpertSetup::AfterFirstVisit() {
    s_SetPeakTrackingLocked(LockedNow());
}

PageLists Frm_ExpertSetup::TabLists(int tab, bool) {
    PageLists l;
    if (tab == 0) {
        l.Controls = {ctx_cboReferencePulse, ctx_cboFidElimActive};
        // Tab 0 has no record of its own: one blank one.
        l.Tags = {binding::MultiControlTag{}};
        l.Tags[0].DeviceTagNotFound = true;
    } else if (tab == 1) {
        l.Controls = {ctx_txtIntersectionPeakOffset, ctx_cboProbeType};
        // CheckTag goes first and QsModeTag second; GroupValues and AfterOfflineRead take them
        // back by these positions. The list holds copies, so changes made to them reach the
        // members only there.
        l.Tags = {CheckTag, QsModeTag};
    }
    return l;
}

std::vector<QWidget*> Frm_ExpertSetup::TabOrder(int tab) {
    if (tab == 0) return {ctx_cboFidElimActive, ctx_cboReferencePulse};
    if (tab == 1) return {cbo_PeakTracking, ctx_txtIntersectionPeakOffset};
    return {};
}

void Frm_ExpertSetup::GroupValues(int g) {
    if (g != 1) return;
    const auto& group = Groups[1];
    // With fewer than two records in the group, the members keep what they had.
    if (group.MultiTags.size() >= 2) {
        CheckTag = group.MultiTags[0];
        QsModeTag = group.MultiTags[1];
    }
    // The thin-layer box wins: both boxes ticked give 2, the threshold box alone 1, neither 0. The
    // mode must be set before the index changes, because the handler colours the combo by
    // comparing the two.
    PeakTrackingMode = 0;
    if (ctx_chkThresholdIntersection->CheckBoxValue()) PeakTrackingMode = 1;
    if (ThinLayer() && ctx_chkThinLayer->CheckBoxValue()) PeakTrackingMode = 2;
    MarkPlain(cbo_PeakTracking, false);
    if (m_peakTrackingLocked) MarkLocked(cbo_PeakTracking);
    // Setting the index it already has emits no signal, so the handler is called directly in that
    // case. Otherwise a second read giving mode 0 again would leave the offset's enabling and the
    // colour as they were.
    if (cbo_PeakTracking->currentIndex() != PeakTrackingMode)
        cbo_PeakTracking->setCurrentIndex(PeakTrackingMode);
    else
        cbo_PeakTracking_Click();
    cbo_PeakTracking->setEnabled(true);
    s_SetPeakTrackingLocked(LockedNow());
}

void Frm_ExpertSetup::cbo_PeakTracking_Click() {
    UpdatePeakTrackingValues();
}

// Carries the combo's choice to the bound controls. Index 1 ticks the threshold box, clears the
// thin-layer box and enables the offset; index 2 does the reverse of all three; index 0 clears
// both boxes and disables the offset.
void Frm_ExpertSetup::UpdatePeakTrackingValues() {
    try {
        const int index = cbo_PeakTracking->currentIndex();
        if (index < 0) return;
        const bool thin = ThinLayer();
        const auto set = [](w::ctx_GDXCheckBox* c, bool on) {
            // Written only on a difference, so a box that already agrees gets no ModifiedValue
            // from here.
            if (c->CheckBoxValue() != on) binding::Set(c, "ModifiedValue", on ? -1 : 0);
        };
        set(ctx_chkThresholdIntersection, index == 1);
        if (thin) set(ctx_chkThinLayer, index == 2);
        binding::Set(ctx_txtIntersectionPeakOffset, "EnableControl", index == 1);
        ColourPeakTracking();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "UpdatePeakTrackingValues", false);
    }
}

void Frm_ExpertSetup::ColourPeakTracking() {
    // The locked look takes precedence over the modified one.
    if (m_peakTrackingLocked) return MarkLocked(cbo_PeakTracking);
    // A choice not stored yet is marked like a modified widget.
    MarkPlain(cbo_PeakTracking, cbo_PeakTracking->currentIndex() != PeakTrackingMode);
}

void Frm_ExpertSetup::s_SetPeakTrackingLocked(bool b_Locked) {
    m_peakTrackingLocked = b_Locked;
    AttributesOf(cbo_PeakTracking).locked = b_Locked;
    // Locking lets mouse events pass the combo by and leaves its enabled state alone, as that
    // belongs to the read cycle.
    cbo_PeakTracking->setAttribute(Qt::WA_TransparentForMouseEvents, b_Locked);
    if (b_Locked) {
        MarkLocked(cbo_PeakTracking);
    } else {
        // Unlocking works the mark out afresh, so a pending choice is shown again: mode 0 with
        // index 2 selected comes back marked and bold.
        MarkPlain(cbo_PeakTracking, cbo_PeakTracking->currentIndex() != PeakTrackingMode);
        QFont f = cbo_PeakTracking->font();
        f.setBold(cbo_PeakTracking->currentIndex() != PeakTrackingMode);
        cbo_PeakTracking->setFont(f);
    }
}

void Frm_ExpertSetup::ReadOnline(int tab) {
    // No choice can be made while values are being read; GroupValues for group 1 is the one place
    // that enables the combo again.
    if (tab == 1) cbo_PeakTracking->setEnabled(false);
    DevicePage::ReadOnline(tab);
}

void Frm_ExpertSetup::ReadOffline(int tab) {
    if (tab == 1) cbo_PeakTracking->setEnabled(false);
    DevicePage::ReadOffline(tab);
}

void Frm_ExpertSetup::AfterOfflineRead(int tab, PageLists& lists) {
    if (tab != 1 || lists.Tags.size() < 2) return;
    // The records are copied first, then merged as a load, which passes their values on to the
    // check boxes. The caller's lists stay unchanged.
    CheckTag = lists.Tags[0];
    QsModeTag = lists.Tags[1];
    MergeBoxes(CheckTag, false);
    MergeBoxes(QsModeTag, false);
}

void Frm_ExpertSetup::StoreTab(int tab) {
    if (tab == 1) {
        // The merge has to precede the base store: TabLists hands out copies, and one taken
        // earlier would lack the joined OutputValue and Modified.
        MergeBoxes(CheckTag, true);
        MergeBoxes(QsModeTag, true);
    }
    DevicePage::StoreTab(tab);
}

void Frm_ExpertSetup::DeviceLock(bool state) {
    DevicePage::DeviceLock(state);
    s_SetPeakTrackingLocked(state);
}

void Frm_ExpertSetup::resizeEvent(QResizeEvent* e) {
    // The base handler runs first, so that any move of the hidden help button is done before its
    // position is read.
    DevicePage::resizeEvent(e);
    // The close button takes the help button's place.
    cmd_Close->move(cmd_Help->pos());
}

}  // namespace gdx::pages
