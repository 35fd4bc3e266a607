// frm_AdvancedGuided: its controls, one table of rows per tab, and their layout.
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <array>
#include <tuple>
#include <vector>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/ui/forms.h"
#include "gdx/pages/guidedadv/advancedguided.h"
#include "gdx/pages/guidedadv/pagetools.h"
#include "gdx/pages/rows.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using namespace guided;

namespace {

// The rows below bind their tags for this one family, the same that the constructor names for the
// tabs.
constexpr const char* kVrn = "VRN";
// Marks a frame whose inside the page lays out itself. Each frame built with it needs a Grid or
// another layout of its own further down.
constexpr unsigned kOwn = kRowOwnLayout;
// Marks a control that shows what the device reports. In the pairs it tells the value in use from
// the setting the user edits.
constexpr unsigned kIn = kRowInput;

// Giving the frame to the constructor installs the grid on it and makes the frame its owner. Qt
// takes one layout per widget and refuses a second, so this is called once for a frame.
QGridLayout* Grid(QWidget* frame) {
    return new QGridLayout(frame);
}

// The value in use lies over the setting: one cell, one of them visible.
void Pair(QGridLayout* grid, int row, QWidget* label, QWidget* holding, QWidget* input) {
    // A check box carries its own caption, so its pair comes without a label and column 0 of that
    // row stays empty.
    if (label) grid->addWidget(label, row, 0);
    grid->addWidget(holding, row, 1);
    // The second box goes into the same cell as the first; a grid allows that and shows both on
    // top of each other. The rules must keep one of them hidden. An entry without a counterpart
    // passes null.
    if (input) grid->addWidget(input, row, 1);
}

// The style supplies the picture, so the icons follow the platform's look. The label needs no size
// of its own, as the picture is asked for at 16 by 16.
void Icon(QLabel* l, QStyle::StandardPixmap which) {
    l->setPixmap(QApplication::style()->standardIcon(which).pixmap(16, 16));
}

// A status line: its icon and its label side by side.
QWidget* StatusLine(QWidget* parent, QLabel* icon, QLabel* label) {
    // The row belongs to the parent but is in no layout yet; the caller has to add the returned
    // widget to one.
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    // Without this the row would bring its own margins and stand indented against the other
    // controls of the tab.
    l->setContentsMargins(0, 0, 0, 0);
    // BuildTab made the icon and the label as separate controls. Moving them into the row keeps
    // the page's pointers valid, so the status can still be shown and hidden through them.
    icon->setParent(row);
    label->setParent(row);
    // A status that names a reason is longer than the tab is wide.
    label->setWordWrap(true);
    l->addWidget(icon);
    // The stretch gives the label all the width the icon leaves, which is the width its text wraps
    // at.
    l->addWidget(label, 1);
    return row;
}

}  // namespace

// All eight tabs are built whatever the device, which is not known yet. Loading and the rules
// touch controls of any tab, and a pointer left unset by a skipped tab would be used there.
void Frm_AdvancedGuided::BuildControls() {
    BuildThresholdTab();
    BuildNearZoneTab();
    BuildOlderPepTab();
    BuildPepTab();
    BuildVaporTab();
    BuildSqmTab();
    BuildSupervisionTab();
    BuildEchoTrackingTab();
}

// Builds three like frames from one pattern, then the surface box, offset and explanation around
// them. The controls are made first and placed afterwards, since the layout reads the pointers
// that BuildTab fills.
void Frm_AdvancedGuided::BuildThresholdTab() {
    // Besides the three thresholds, the offset uses this unit type, so all entries of the tab
    // change units together.
    constexpr int mV = w::ELECTRICPOTENTIAL;
    // One frame per threshold: its automatic mode, the setting and the value in use.
    const auto threshold = [](const char* frame, const char* chk, const char* chkTag,
                              const char* label, const char* hreg, const char* hregTag,
                              const char* ireg, const char* iregTag, QGroupBox*& f,
                              w::ctx_GDXCheckBox*& c, w::ctx_GDXTextBox*& h,
                              w::ctx_GDXTextBox*& in) -> std::array<PageRow, 4> {
        // The frame's row comes first because the three after it name it as their container. The
        // setting carries the label and the value in use does not, as both share one cell and one
        // caption. The last arguments are references to the page's pointers, so each built control
        // lands in its member.
        return {{{.name = frame, .kind = Ctl::Frame, .flags = kOwn, .into = f},
                 {.name = chk,
                  .kind = Ctl::Check,
                  .tag = chkTag,
                  .families = kVrn,
                  .in = frame,
                  .into = c},
                 {.name = hreg,
                  .kind = Ctl::Number,
                  .tag = hregTag,
                  .families = kVrn,
                  .label = label,
                  .in = frame,
                  .unitType = mV,
                  .unitCaption = "mV",
                  .into = h},
                 {.name = ireg,
                  .kind = Ctl::Number,
                  .tag = iregTag,
                  .families = kVrn,
                  .in = frame,
                  .unitType = mV,
                  .unitCaption = "mV",
                  .flags = kIn,
                  .into = in}}};
    };
    // The surface threshold has an automatic mode only, with no setting to show, so its box stands
    // on the tab without a frame.
    BuildTab(0, nullptr,
             {{.name = "ctx_chkUseAutoSurfaceThresh",
               .kind = Ctl::Check,
               .tag = "Sip-AutoConfMeasFunc.Auto_Surface_Thresh",
               .families = kVrn,
               .into = ctx_chkUseAutoSurfaceThresh}});
    // Each pass hands over one frame with its four controls. The tags follow one scheme: the
    // setting is read from a Sip register, for example Sip-InterfaceThresh, and its counterpart
    // from SysInfo-UsedInterfaceThresh.
    for (const auto& rows :
         {threshold("fm_ThreshInterfaceThresh", "ctx_chkUseAutoInterfaceThresh",
                    "Sip-AutoConfMeasFunc.Auto_Interface_Thresh", "ctx_lblInterfaceThresh",
                    "ctx_txtInterfaceThreshHREG", "Sip-InterfaceThresh",
                    "ctx_txtInterfaceThreshIREG", "SysInfo-UsedInterfaceThresh",
                    fm_ThreshInterfaceThresh, ctx_chkUseAutoInterfaceThresh,
                    ctx_txtInterfaceThreshHREG, ctx_txtInterfaceThreshIREG),
          threshold("fm_ThreshReferenceThresh", "ctx_chkUseAutoReferenceThresh",
                    "Sip-AutoConfMeasFunc.Auto_Reference_Thresh", "ctx_lblReferenceThresh",
                    "ctx_txtReferenceThreshHREG", "Sip-ReferenceThresh",
                    "ctx_txtReferenceThreshIREG", "SysInfo-UsedReferenceThresh",
                    fm_ThreshReferenceThresh, ctx_chkUseAutoReferenceThresh,
                    ctx_txtReferenceThreshHREG, ctx_txtReferenceThreshIREG),
          threshold("fm_ThreshProbeEndThresh", "ctx_chkUseAutoProbeEndThresh",
                    "Sip-AutoConfMeasFunc.Auto_Probe_End_Thresh", "ctx_lblProbeEndThresh",
                    "ctx_txtProbeEndThreshHREG", "Sip-ProbeEndThresh", "ctx_txtProbeEndThreshIREG",
                    "SysInfo-UsedProbeEndThresh", fm_ThreshProbeEndThresh,
                    ctx_chkUseAutoProbeEndThresh, ctx_txtProbeEndThreshHREG,
                    ctx_txtProbeEndThreshIREG)})
        BuildTab(0, nullptr, rows);
    // The offset stands in a frame of its own, so that its label and entry line up with the
    // thresholds' in theirs.
    QGroupBox* offsetFrame = nullptr;
    // This frame holds a single entry. The automatic modes do not reach it, so there is no value
    // in use to lay over it.
    BuildTab(
        0, nullptr,
        {{.name = "fm_ThreshFullTankOffset",
          .kind = Ctl::Frame,
          .flags = kOwn,
          .into = offsetFrame},
         {.name = "ctx_txtFullTankThreshOffset",
          .kind = Ctl::Number,
          .tag = "Sip-FullTankThreshOffset",
          .families = kVrn,
          .label = "ctx_lblFullTankThreshOffset",
          .in = "fm_ThreshFullTankOffset",
          .unitType = mV,
          .unitCaption = "mV",
          .into = ctx_txtFullTankThreshOffset},
         {.name = "pic_ThreshExplanation", .kind = Ctl::Picture, .into = pic_ThreshExplanation},
         {.name = "lbl_ThreshInfoText",
          .kind = Ctl::Caption,
          .key = "APPID_FRMADVGUIDED_LBLTHRESHINFO",
          .into = lbl_ThreshInfoText}});
    AsInfoText(lbl_ThreshInfoText);

    // The order of the calls from here on is the order from top to bottom on the tab.
    QWidget* t0 = TabPage(0);
    auto* l0 = new QVBoxLayout(t0);
    l0->addWidget(ctx_chkUseAutoSurfaceThresh);
    // The tuples copy the pointers, so this loop has to come after the BuildTab calls; before them
    // it would copy pointers without a value.
    for (const auto& [f, c, h, in, label] :
         {std::tuple{fm_ThreshInterfaceThresh, ctx_chkUseAutoInterfaceThresh,
                     ctx_txtInterfaceThreshHREG, ctx_txtInterfaceThreshIREG,
                     "ctx_lblInterfaceThresh"},
          std::tuple{fm_ThreshReferenceThresh, ctx_chkUseAutoReferenceThresh,
                     ctx_txtReferenceThreshHREG, ctx_txtReferenceThreshIREG,
                     "ctx_lblReferenceThresh"},
          std::tuple{fm_ThreshProbeEndThresh, ctx_chkUseAutoProbeEndThresh,
                     ctx_txtProbeEndThreshHREG, ctx_txtProbeEndThreshIREG,
                     "ctx_lblProbeEndThresh"}}) {
        QGridLayout* g = Grid(f);
        // The box spans both columns, so its long caption does not widen the label column of the
        // row below.
        g->addWidget(c, 0, 0, 1, 2);
        // The page keeps no pointer to these labels. They are looked up by the name the row gave
        // them, so a label renamed there must be renamed in the tuples above too.
        Pair(g, 1, Child<w::ctx_GDXLabel>(f, label), h, in);
        l0->addWidget(f);
    }
    // Same columns as in the threshold frames, but row 0, as no automatic box stands above it, and
    // null for the missing value in use.
    Pair(Grid(offsetFrame), 0, Child<w::ctx_GDXLabel>(offsetFrame, "ctx_lblFullTankThreshOffset"),
         ctx_txtFullTankThreshOffset, nullptr);
    l0->addWidget(offsetFrame);
    l0->addWidget(pic_ThreshExplanation);
    l0->addWidget(lbl_ThreshInfoText);
}

// One list, one command and one status line. The status bit arrives in ctx_chkTNZDone, and
// AfterOfflineRead turns it into the visible icon and label.
void Frm_AdvancedGuided::BuildNearZoneTab() {
    // The list itself has no version limit, while the done bit is named from 2A2 on. On older
    // software the tab therefore has the list and the command but no completion to report.
    BuildTab(1, nullptr,
             {{.name = "ctx_cboFidElimActive",
               .kind = Ctl::Combo,
               .tag = "FidElim-FidElimActive",
               .families = kVrn,
               .label = "ctx_lblFidElimActive",
               .into = ctx_cboFidElimActive},
              {.name = "ctx_chkTNZDone",
               .kind = Ctl::Check,
               .tag = "SysInfo-CfgDone.TNZConfigDone",
               .families = kVrn,
               .versions = "2A2",
               .flags = kIn,
               .into = ctx_chkTNZDone},
              {.name = "cmd_TrimNearZone",
               .kind = Ctl::Button,
               .key = "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE",
               .into = cmd_TrimNearZone},
              {.name = "lbl_NearZoneInfoText",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_LBLNEARZONEINFO",
               .into = lbl_NearZoneInfoText},
              {.name = "img_info2", .kind = Ctl::Picture, .into = img_info[2]},
              {.name = "lbl_TNZDone",
               .kind = Ctl::Caption,
               .key = "APPID_FRMDEVSPECCONF_TNZDONE",
               .into = lbl_TNZDone}});
    AsInfoText(lbl_NearZoneInfoText);
    // The picture is set once here; later code only shows or hides the label that carries it.
    Icon(img_info[2], QStyle::SP_MessageBoxInformation);
    QWidget* t1 = TabPage(1);
    auto* l1 = new QVBoxLayout(t1);
    // The list says what it switches: its caption beside it, as Expert Setup has it.
    auto* active = new QHBoxLayout;
    // The label was made together with the list and has no member of its own, so it is found by
    // name on the tab page.
    active->addWidget(Child<w::ctx_GDXLabel>(t1, "ctx_lblFidElimActive"));
    active->addWidget(ctx_cboFidElimActive);
    l1->addLayout(active);
    // Add appends to the layout that already stands on the page, which is why l1 is made first.
    // The list above stays on top for the same reason of order.
    Add(t1, {ctx_chkTNZDone, cmd_TrimNearZone, lbl_NearZoneInfoText,
             StatusLine(t1, img_info[2], lbl_TNZDone)});
    // Takes up the height left over, so the controls stay together at the top when a fuller tab
    // makes the form tall.
    l1->addStretch();
}

// The variant for software up to 2A1. Inside the outer frame stands the automatic mode, and an
// inner frame holds what that mode takes over; the anchoring and the text stand below both.
void Frm_AdvancedGuided::BuildOlderPepTab() {
    // The rows, and through them the inner frame's children, find the frame by this name, so it is
    // written once.
    constexpr const char* f = "fm_PEPActivate";
    // The outer frame's row must come before the inner one that names it, and the inner one before
    // its controls. The two labels for the pairs are rows of their own and carry the setting's tag
    // and version, so a label is supported where its setting is: both offset boxes and their label
    // name 0A5.
    BuildTab(2, nullptr,
             {{.name = "fm_PEPUseAuto", .kind = Ctl::Frame, .flags = kOwn, .into = fm_PEPUseAuto},
              {.name = "ctx_chkUseAutoPEP",
               .kind = Ctl::Check,
               .tag = "Sip-AutoConfMeasFunc.Auto_Probe_End_Projection",
               .families = kVrn,
               .in = "fm_PEPUseAuto",
               .into = ctx_chkUseAutoPEP},
              {.name = f,
               .kind = Ctl::Frame,
               .in = "fm_PEPUseAuto",
               .flags = kOwn,
               .into = fm_PEPActivate},
              {.name = "ctx_chkPEPActivateHREG",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Probe_End_Projection",
               .families = kVrn,
               .in = f,
               .into = ctx_chkPEPActivateHREG},
              {.name = "ctx_chkPEPActivateIREG",
               .kind = Ctl::Check,
               .tag = "SysInfo-UsedTankPresentation.Probe_End_Projection",
               .families = kVrn,
               .in = f,
               .flags = kIn,
               .into = ctx_chkPEPActivateIREG},
              {.name = "ctx_txtPEPProductDCHREG",
               .kind = Ctl::Number,
               .tag = "Sip-PEP_ProductDC",
               .families = kVrn,
               .in = f,
               .into = ctx_txtPEPProductDCHREG},
              {.name = "ctx_txtPEPProductDCIREG",
               .kind = Ctl::Number,
               .tag = "SysInfo-UsedPEP_ProductDC",
               .families = kVrn,
               .in = f,
               .flags = kIn,
               .into = ctx_txtPEPProductDCIREG},
              {.name = "ctx_lblPEPProductDC",
               .kind = Ctl::Label,
               .tag = "Sip-PEP_ProductDC",
               .families = kVrn,
               .in = f},
              {.name = "cmd_PEPGetDC", .kind = Ctl::Button, .in = f, .into = cmd_PEPGetDC},
              {.name = "ctx_txtPEPProbeEndOffsetHREG",
               .kind = Ctl::Number,
               .tag = "Sip-PEP_ProbeEndOffset",
               .families = kVrn,
               .versions = "0A5",
               .in = f,
               .unitType = w::Length,
               .unitCaption = "mm",
               .into = ctx_txtPEPProbeEndOffsetHREG},
              {.name = "ctx_txtPEPProbeEndOffsetIREG",
               .kind = Ctl::Number,
               .tag = "SysInfo-UsedPEP_ProbeEndOffset",
               .families = kVrn,
               .versions = "0A5",
               .in = f,
               .unitType = w::Length,
               .unitCaption = "mm",
               .flags = kIn,
               .into = ctx_txtPEPProbeEndOffsetIREG},
              {.name = "ctx_lblPEPProbeEndOffset",
               .kind = Ctl::Label,
               .tag = "Sip-PEP_ProbeEndOffset",
               .families = kVrn,
               .versions = "0A5",
               .in = f},
              {.name = "ctx_cboProbeEndAnchoring",
               .kind = Ctl::Combo,
               .tag = "Sip-ProbeEndAnchoring",
               .families = kVrn,
               .versions = "0A6",
               .label = "ctx_lblProbeEndAnchoring",
               .into = ctx_cboProbeEndAnchoring},
              {.name = "lbl_PEPInfoText",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_LBLPEPINFO",
               .into = lbl_PEPInfoText}});
    // The chart button says what it opens, at the size of its words, as on the Advanced page.
    cmd_PEPGetDC->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // The row has no caption key, so the text is set here, the same words as the tool tip.
    cmd_PEPGetDC->setText(AppQ("TOOLTIP_COMMON_DCCHART"));
    cmd_PEPGetDC->setToolTip(AppQ("TOOLTIP_COMMON_DCCHART"));
    // Keeps the button at its own size hint; otherwise the grid would stretch it over the width of
    // column 2.
    cmd_PEPGetDC->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AsInfoText(lbl_PEPInfoText);

    // Three pairs, one below the other. In each the setting and the value in use share column 1,
    // and s_ManageControlledCtls is the place that decides between them for the whole tab.
    QGridLayout* g = Grid(fm_PEPActivate);
    // No label here: both check boxes bring their own caption.
    Pair(g, 0, nullptr, ctx_chkPEPActivateHREG, ctx_chkPEPActivateIREG);
    Pair(g, 1, Child<w::ctx_GDXLabel>(fm_PEPActivate, "ctx_lblPEPProductDC"),
         ctx_txtPEPProductDCHREG, ctx_txtPEPProductDCIREG);
    // The button goes in the row of the value it helps to find, in a third column that the pairs
    // leave free.
    g->addWidget(cmd_PEPGetDC, 1, 2);
    Pair(g, 2, Child<w::ctx_GDXLabel>(fm_PEPActivate, "ctx_lblPEPProbeEndOffset"),
         ctx_txtPEPProbeEndOffsetHREG, ctx_txtPEPProbeEndOffsetIREG);
    // The layout has to stand on the frame before Add can append to it. The frame owns it, so the
    // pointer is not kept.
    new QVBoxLayout(fm_PEPUseAuto);
    Add(fm_PEPUseAuto, {ctx_chkUseAutoPEP, fm_PEPActivate});
    QWidget* t2 = TabPage(2);
    auto* l2 = new QVBoxLayout(t2);
    l2->addWidget(fm_PEPUseAuto);
    // The label and list are not governed by the automatic mode and therefore stand outside its
    // frame, in a row that gets its owner when it is added to the tab's layout.
    auto* row = new QHBoxLayout;
    row->addWidget(Child<w::ctx_GDXLabel>(t2, "ctx_lblProbeEndAnchoring"));
    row->addWidget(ctx_cboProbeEndAnchoring);
    l2->addLayout(row);
    l2->addWidget(lbl_PEPInfoText);
}

// The variant from 2A2 on. It edits the same registers as the older tab under other controls:
// ctx_chkPEPUse is the very bit that ctx_chkPEPActivateHREG shows there. Only one of the two tabs
// fits a given version, so the two never compete for it.
void Frm_AdvancedGuided::BuildPepTab() {
    // Equal to the first version the constructor gives tab 3; the two have to change together.
    constexpr const char* v = "2A2";
    constexpr const char* f = "fm_PEPManual";
    // Three kinds of rows stand here: settings, reported values marked as inputs, and status
    // captions without a tag. The limit in ctx_txtDCEstimation is shown in per cent although its
    // register holds a fraction, so its length of 3 and maximum of 100 describe the entry: "100"
    // on the screen is stored as 1.
    BuildTab(3, nullptr,
             {{.name = "ctx_chkPEPUse",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Probe_End_Projection",
               .families = kVrn,
               .versions = v,
               .key = "APPID_FRMADVGUIDED_PEPUSE",
               .into = ctx_chkPEPUse},
              {.name = "ctx_chkPEPDone",
               .kind = Ctl::Check,
               .tag = "PEP_Info-PEP_Status.TrimPEPEmptyDone",
               .families = kVrn,
               .versions = v,
               .flags = kIn,
               .into = ctx_chkPEPDone},
              {.name = "ctx_chkPEPSupported",
               .kind = Ctl::Check,
               .tag = "PEP_Info-PEP_Status.PEPPossible",
               .families = kVrn,
               .versions = v,
               .flags = kIn,
               .into = ctx_chkPEPSupported},
              {.name = "cmd_PEPSetup",
               .kind = Ctl::Button,
               .key = "APPID_FRMADVGUIDED_CMDPEPGUIDED",
               .into = cmd_PEPSetup},
              {.name = f,
               .kind = Ctl::Frame,
               .key = "APPID_FRMADVGUIDED_FMMANUALPEP",
               .flags = kOwn,
               .into = fm_PEPManual},
              {.name = "ctx_txtProductDC",
               .kind = Ctl::Number,
               .tag = "Sip-PEP_ProductDC",
               .families = kVrn,
               .versions = v,
               .label = "ctx_lblProductDC",
               .in = f,
               .into = ctx_txtProductDC,
               .labelInto = ctx_lblProductDC},
              {.name = "ctx_txtDCEstimation",
               .kind = Ctl::Number,
               .tag = "Sip-PEP_ProductDC_Lim",
               .families = kVrn,
               .versions = v,
               .label = "ctx_lblDCEstimation",
               .in = f,
               .unitType = w::OTHERS,
               .unitCaption = "%",
               .length = 3,
               .max = 100,
               .into = ctx_txtDCEstimation,
               .labelInto = ctx_lblDCEstimation},
              {.name = "ctx_txtUsedDC",
               .kind = Ctl::Number,
               .tag = "SysInfo-UsedPEP_ProductDC",
               .families = kVrn,
               .versions = v,
               .label = "ctx_lblUsedDC",
               .in = f,
               .flags = kIn,
               .into = ctx_txtUsedDC,
               .labelInto = ctx_lblUsedDC},
              {.name = "ctx_txtProbeEndOffset",
               .kind = Ctl::Number,
               .tag = "Sip-PEP_ProbeEndOffset",
               .families = kVrn,
               .versions = v,
               .label = "ctx_lblProbeEndOffset",
               .in = f,
               .unitType = w::Length,
               .unitCaption = "mm",
               .into = ctx_txtProbeEndOffset,
               .labelInto = ctx_lblProbeEndOffset},
              {.name = "ctx_cboProbeEndPulsePolarity",
               .kind = Ctl::Combo,
               .tag = "Sip-PEP_ProbeEndPulsePolarity",
               .families = kVrn,
               .versions = v,
               .label = "ctx_lblProbeEndPulse",
               .in = f,
               .into = ctx_cboProbeEndPulsePolarity,
               .labelInto = ctx_lblProbeEndPulse},
              {.name = "cmd_ResetDCEstimation",
               .kind = Ctl::Button,
               .key = "APPID_FRMADVGUIDED_CMDRESETDC",
               .in = f,
               .into = cmd_ResetDCEstimation},
              {.name = "ctx_chkUseStaticDC",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Dont_Use_Automatic_PEP_DC_Estimation",
               .families = kVrn,
               .versions = v,
               .key = "APPID_FRMADVGUIDED_CHKUSESTATICDC",
               .in = f,
               .into = ctx_chkUseStaticDC},
              {.name = "lbl_PEPInfo",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_LBLPEP2INFO",
               .into = lbl_PEPInfo},
              {.name = "img_info1", .kind = Ctl::Picture, .into = img_info[1]},
              {.name = "lbl_PEPDone",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_PEPDONE",
               .into = lbl_PEPDone},
              {.name = "img_info3", .kind = Ctl::Picture, .into = img_info[3]},
              {.name = "lbl_PEPNotSupported",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_LBLPEPNOTSUPPORTED",
               .into = lbl_PEPNotSupported}});
    // This value and the one in use below carry no unit. The per-cent entry between them keeps its
    // unit, which tells the two kinds apart.
    binding::Set(ctx_txtProductDC, "UnitEnable", false);
    // Whole per cents, so the smallest step is 1, stored as 0.01.
    binding::Set(ctx_txtDCEstimation, "NumberOfDigits", 0);
    binding::Set(ctx_txtDCEstimation, "InvalidEntryEnable", false);
    binding::Set(ctx_txtUsedDC, "UnitEnable", false);
    AsInfoText(lbl_PEPInfo);
    // Index 1 goes with the line for a finished setup and index 3 with the one for an unsupported
    // projection.
    for (QLabel* i : {img_info[1], img_info[3]}) Icon(i, QStyle::SP_MessageBoxInformation);

    // Setting, value in use and limit stand below each other here instead of on top of each other:
    // in this variant all three are worth seeing at once, so Pair is not used.
    QGridLayout* g = Grid(fm_PEPManual);
    g->addWidget(ctx_lblProductDC, 0, 0);
    g->addWidget(ctx_txtProductDC, 0, 1);
    g->addWidget(ctx_lblUsedDC, 1, 0);
    g->addWidget(ctx_txtUsedDC, 1, 1);
    g->addWidget(ctx_lblDCEstimation, 2, 0);
    g->addWidget(ctx_txtDCEstimation, 2, 1);
    // The reset belongs to the estimation and stands in its row; this is what makes a third column
    // necessary.
    g->addWidget(cmd_ResetDCEstimation, 2, 2);
    // Spans all three columns, the button's included, so that the caption does not push the
    // entries to the right.
    g->addWidget(ctx_chkUseStaticDC, 3, 0, 1, 3);
    g->addWidget(ctx_lblProbeEndOffset, 4, 0);
    g->addWidget(ctx_txtProbeEndOffset, 4, 1);
    g->addWidget(ctx_lblProbeEndPulse, 5, 0);
    g->addWidget(ctx_cboProbeEndPulsePolarity, 5, 1);
    QWidget* t3 = TabPage(3);
    // Add below needs this layout on the page already.
    auto* l3 = new QVBoxLayout(t3);
    // The list gives the order on the tab. Both status lines come last, and the boxes with the
    // status bits are placed too, since they are bound controls like the others; AfterOfflineRead
    // takes the done state from ctx_chkPEPDone.
    Add(t3, {ctx_chkPEPUse, ctx_chkPEPDone, ctx_chkPEPSupported, cmd_PEPSetup, fm_PEPManual,
             lbl_PEPInfo, StatusLine(t3, img_info[1], lbl_PEPDone),
             StatusLine(t3, img_info[3], lbl_PEPNotSupported)});
    l3->addStretch();
}

// Whether this tab shows depends on the device's option, not on its version. A device can
// therefore have the tab while its software lacks the registers; AfterBinding sees that from the
// status record and calls s_VCSupported with false.
void Frm_AdvancedGuided::BuildVaporTab() {
    // Taken from the class constant, so that the controls and other users of the limit cannot
    // drift apart.
    constexpr const char* v = kVaporVersion;
    constexpr const char* f = "fm_AdvancedVC";
    // The largest DC is bound to the value in use and marked as an input, so it cannot be typed
    // over here; its change goes through the command cmd_ChangeMaxVaporDC. The two entries in the
    // frame are ordinary settings that a store of the tab writes.
    BuildTab(4, nullptr,
             {{.name = "ctx_chkUseVC",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Use_Vapor_Compensation",
               .families = kVrn,
               .versions = v,
               .into = ctx_chkUseVC},
              {.name = "ctx_chkVCDone",
               .kind = Ctl::Check,
               .tag = "SysInfo-CfgDone.VCConfigDone",
               .families = kVrn,
               .versions = v,
               .flags = kIn,
               .into = ctx_chkVCDone},
              {.name = "ctx_chkVCSupported",
               .kind = Ctl::Check,
               .tag = "VaporCompInfo-VaporCompStatus.Configuration_Supported",
               .families = kVrn,
               .versions = v,
               .flags = kIn,
               .into = ctx_chkVCSupported},
              {.name = "ctx_txtMaxDC",
               .kind = Ctl::Number,
               .tag = "SysInfo-Used_MaxVaporDC",
               .families = kVrn,
               .versions = v,
               .label = "ctx_lblMaxDC",
               .flags = kIn,
               .into = ctx_txtMaxDC,
               .labelInto = ctx_lblMaxDC},
              {.name = "cmd_CalibrateVC",
               .kind = Ctl::Button,
               .key = "APPID_FRMDEVSPECCONF_VCCALIBRATE",
               .into = cmd_CalibrateVC},
              {.name = "cmd_ChangeMaxVaporDC",
               .kind = Ctl::Button,
               .key = "APPID_FRMDEVSPECCONF_VCCHANGEDC",
               .into = cmd_ChangeMaxVaporDC},
              {.name = f,
               .kind = Ctl::Frame,
               .key = "APPID_FRMADVANCED_FMADVANCED",
               .flags = kOwn,
               .into = fm_AdvancedVC},
              {.name = "ctx_cboRRType",
               .kind = Ctl::Combo,
               .tag = "DefaultProtected-RRType",
               .families = kVrn,
               .versions = v,
               .label = "ctx_lblRRType",
               .in = f,
               .into = ctx_cboRRType,
               .labelInto = ctx_lblRRType},
              {.name = "ctx_txtVaporDCFF",
               .kind = Ctl::Number,
               .tag = "Sip-VaporDC_FilterFactor",
               .families = kVrn,
               .versions = v,
               .label = "ctx_lblVaporDCFF",
               .in = f,
               .into = ctx_txtVaporDCFF,
               .labelInto = ctx_lblVaporDCFF},
              {.name = "lbl_VCInfoText",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_LBLVCINFO",
               .into = lbl_VCInfoText},
              {.name = "img_info0", .kind = Ctl::Picture, .into = img_info[0]},
              {.name = "lbl_VCDone",
               .kind = Ctl::Caption,
               .key = "APPID_FRMDEVSPECCONF_VCDONE",
               .into = lbl_VCDone},
              {.name = "img_info4", .kind = Ctl::Picture, .into = img_info[4]},
              {.name = "lbl_VCNotSupported",
               .kind = Ctl::Caption,
               .key = "APPID_FRMDEVSPECCONF_VCNOTSUPPORTED",
               .into = lbl_VCNotSupported}});
    AsInfoText(lbl_VCInfoText);
    // Index 0 is the line for a finished calibration, index 4 the one for a configuration without
    // support.
    for (QLabel* i : {img_info[0], img_info[4]}) Icon(i, QStyle::SP_MessageBoxInformation);
    QWidget* t4 = TabPage(4);

    // The frame's row left its inside to the page, so its labels and entries are placed by hand.
    QGridLayout* g = Grid(fm_AdvancedVC);
    g->addWidget(ctx_lblRRType, 0, 0);
    g->addWidget(ctx_cboRRType, 0, 1);
    g->addWidget(ctx_lblVaporDCFF, 1, 0);
    g->addWidget(ctx_txtVaporDCFF, 1, 1);
    auto* l4 = new QVBoxLayout(t4);
    // Label, value and command in one line show that the button changes this value.
    auto* row = new QHBoxLayout;
    row->addWidget(ctx_lblMaxDC);
    row->addWidget(ctx_txtMaxDC);
    row->addWidget(cmd_ChangeMaxVaporDC);
    // The tab is filled in two calls because a layout, unlike a widget, cannot go through Add.
    // Between them the line with the largest DC is put in, so it stands below the calibration and
    // above the frame.
    Add(t4, {ctx_chkUseVC, ctx_chkVCDone, ctx_chkVCSupported, cmd_CalibrateVC});
    l4->addLayout(row);
    // StatusLine runs while the list is being made and moves icon and label into their row, so
    // neither may be listed on its own as well.
    Add(t4, {fm_AdvancedVC, lbl_VCInfoText, StatusLine(t4, img_info[0], lbl_VCDone),
             StatusLine(t4, img_info[4], lbl_VCNotSupported)});
    l4->addStretch();
}

// The calculation has its box on the tab, the two alerts stand in a frame that can be hidden as a
// whole. AfterBinding does that for a device without HART or, off-line, with software before 2E0.
void Frm_AdvancedGuided::BuildSqmTab() {
    // The alerts' rows use this version. AfterBinding compares with a 2E0 of its own, so both
    // places have to change together.
    constexpr const char* v = "2E0";
    constexpr const char* f = "fm_SQMAlerts";
    // The calculation's box names no version, unlike the alerts: software before 2E0 can have the
    // one without the other. Both alert boxes are bits of SipAux-SQM_AlertCtrl and are stored as
    // one record, while their limits are registers of their own and are stored singly.
    BuildTab(5, nullptr,
             {{.name = "ctx_chkSQM",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Calculate_Signal_Quality_Metrics",
               .families = kVrn,
               .into = ctx_chkSQM},
              {.name = f,
               .kind = Ctl::Frame,
               .key = "APPID_FRMADVGUIDED_SQMALERTS_FRAME",
               .flags = kOwn,
               .into = fm_SQMAlerts},
              {.name = "lbl_SQMAlerts",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_SQMALERTSINFO",
               .in = f,
               .into = lbl_SQMAlerts},
              {.name = "ctx_chkSQMAlert",
               .kind = Ctl::Check,
               .tag = "SipAux-SQM_AlertCtrl.Enable_Signal_Quality_Alert",
               .families = kVrn,
               .versions = v,
               .in = f,
               .into = ctx_chkSQMAlert},
              {.name = "lbl_SignalQualityAlert",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_SIGNALQUALITY_LBL",
               .in = f,
               .into = lbl_SignalQualityAlert},
              {.name = "ctx_txtSignalQualityLimit",
               .kind = Ctl::Number,
               .tag = "SipAux-SQM_SignalQualityAlertLimit",
               .families = kVrn,
               .versions = v,
               .in = f,
               .digits = 1,
               .into = ctx_txtSignalQualityLimit},
              {.name = "ctx_chkSQMSignoise",
               .kind = Ctl::Check,
               .tag = "SipAux-SQM_AlertCtrl.Enable_Signal_Noise_Margin_Alert",
               .families = kVrn,
               .versions = v,
               .in = f,
               .into = ctx_chkSQMSignoise},
              {.name = "lbl_SignalNoiseAlert",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_SURFMARG_LBL",
               .in = f,
               .into = lbl_SignalNoiseAlert},
              {.name = "ctx_txtSurfMargLimit",
               .kind = Ctl::Number,
               .tag = "SipAux-SQM_SNMarginAlertLimit",
               .families = kVrn,
               .versions = v,
               .in = f,
               .digits = 1,
               .into = ctx_txtSurfMargLimit}});
    AsInfoText(lbl_SQMAlerts);
    QGridLayout* g = Grid(fm_SQMAlerts);
    // Texts and boxes take both columns; only a limit shares its row, with its label on the left.
    g->addWidget(lbl_SQMAlerts, 0, 0, 1, 2);
    g->addWidget(ctx_chkSQMAlert, 1, 0, 1, 2);
    // A limit stands directly below the box that switches its alert, here row 2 below row 1 and
    // further down row 4 below row 3.
    g->addWidget(lbl_SignalQualityAlert, 2, 0);
    g->addWidget(ctx_txtSignalQualityLimit, 2, 1);
    g->addWidget(ctx_chkSQMSignoise, 3, 0, 1, 2);
    g->addWidget(lbl_SignalNoiseAlert, 4, 0);
    g->addWidget(ctx_txtSurfMargLimit, 4, 1);
    QWidget* t5 = TabPage(5);
    // The tab's layout holds two widgets only, so hiding the frame leaves the calculation's box
    // alone at the top.
    auto* l5 = new QVBoxLayout(t5);
    l5->addWidget(ctx_chkSQM);
    l5->addWidget(fm_SQMAlerts);
    l5->addStretch();
}

// The controls are made in four steps and placed at the end. Like the vapour tab it shows by the
// device's option, so with software before kSupervisionVersion it is still there, and AfterBinding
// shows the note and hides both commands.
void Frm_AdvancedGuided::BuildSupervisionTab() {
    constexpr const char* v = kSupervisionVersion;
    // The two boxes marked as inputs are bits of two different status registers, HLSInfo-Status
    // and HLSInfo-TestModeStatus, and so have a record each in TabTags.
    BuildTab(6, nullptr,
             {{.name = "ctx_chkLevelSupervision",
               .kind = Ctl::Check,
               .tag = "Sip-TankPresentation.Use_High_Level_Supervision",
               .families = kVrn,
               .versions = v,
               .key = "APPID_FRMADVGUIDED_HLSUSE",
               .into = ctx_chkLevelSupervision},
              {.name = "ctx_chkCalibratedActive",
               .kind = Ctl::Check,
               .tag = "HLSInfo-Status.Calibrated_OK",
               .families = kVrn,
               .versions = v,
               .flags = kIn,
               .into = ctx_chkCalibratedActive},
              {.name = "ctx_chkTestModeActive",
               .kind = Ctl::Check,
               .tag = "HLSInfo-TestModeStatus.Test_Active",
               .families = kVrn,
               .versions = v,
               .flags = kIn,
               .into = ctx_chkTestModeActive},
              {.name = "cmd_CalibrateLevelSupervision",
               .kind = Ctl::Button,
               .key = "APPID_FRMADVGUIDED_HLSCALIBRATE",
               .into = cmd_CalibrateLevelSupervision},
              {.name = "cmd_TestMode",
               .kind = Ctl::Button,
               .key = "APPID_FRMADVGUIDED_STARTSTOPTEST",
               .into = cmd_TestMode}});
    // Both calls fill frame pointers that the layout below places, so they have to stand before
    // it.
    BuildSupervisionOptions();
    BuildReflectorDetails();
    // The status lines have no tags; other code shows them by state. The caption for missing
    // software is a pattern here, and AfterBinding puts the two versions into it.
    BuildTab(6, nullptr,
             {{.name = "img_info5", .kind = Ctl::Picture, .into = img_info[5]},
              {.name = "lbl_LSDone",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_HLSCALIBANDACTIVE",
               .into = lbl_LSDone},
              {.name = "img_Warning", .kind = Ctl::Picture, .into = img_Warning},
              {.name = "lbl_TestModeActive",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_TESTMODEACTIVE",
               .into = lbl_TestModeActive},
              {.name = "img_info6", .kind = Ctl::Picture, .into = img_info[6]},
              {.name = "lbl_InfoTestDisabled",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_INFOTESTDISABLED",
               .into = lbl_InfoTestDisabled},
              {.name = "img_HLSNotInSoftware", .kind = Ctl::Picture, .into = img_HLSNotInSoftware},
              {.name = "lbl_HLSNotInSoftware",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVGUIDED_HLSNOTINSOFTWARE",
               .into = lbl_HLSNotInSoftware}});
    // The note on missing software is a plain hint like the other two; the running test below gets
    // the warning picture instead.
    for (QLabel* i : {img_info[5], img_info[6], img_HLSNotInSoftware})
        Icon(i, QStyle::SP_MessageBoxInformation);
    Icon(img_Warning, QStyle::SP_MessageBoxWarning);

    QWidget* t6 = TabPage(6);
    // Made before the first Add, which appends to it.
    auto* l6 = new QVBoxLayout(t6);
    // This layout has no owner until l6 takes it over further down; from then on it is freed with
    // the tab.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmd_CalibrateLevelSupervision);
    buttons->addWidget(cmd_TestMode);
    // The note comes first, so that a user whose software lacks the function reads the reason
    // before the controls.
    Add(t6, {StatusLine(t6, img_HLSNotInSoftware, lbl_HLSNotInSoftware)});
    Add(t6, {ctx_chkLevelSupervision, ctx_chkCalibratedActive, ctx_chkTestModeActive});
    // Stands between two Add calls to keep both commands below the boxes and above the options.
    l6->addLayout(buttons);
    // Three status lines, each with its own icon, so that a finished calibration and a running
    // test can show at the same time.
    Add(t6, {fm_LSOptions, fm_ReflectorMeasDetails, StatusLine(t6, img_info[5], lbl_LSDone),
             StatusLine(t6, img_Warning, lbl_TestModeActive),
             StatusLine(t6, img_info[6], lbl_InfoTestDisabled)});
    l6->addStretch();
}

// Makes the options' frame and lays out its inside; placing the frame on the tab is left to
// BuildSupervisionTab.
void Frm_AdvancedGuided::BuildSupervisionOptions() {
    constexpr const char* v = "2E0";
    constexpr const char* f = "fm_LSOptions";
    // The labels are rows of their own because their captions have keys of their own. Each carries
    // the tag and version of its entry, so both are supported on the same devices: the timeout's
    // label and box both name SipAux-HLS_TestModeTimeout and 2E0.
    BuildTab(6, nullptr,
             {{.name = f,
               .kind = Ctl::Frame,
               .key = "APPID_FRMADVANCED_HLSOPTIONS",
               .flags = kOwn,
               .into = fm_LSOptions},
              {.name = "lbl_HLSInfo",
               .kind = Ctl::Caption,
               .key = "APPID_FRMADVANCED_HLSINFOTEXT",
               .in = f,
               .into = lbl_HLSInfo},
              {.name = "ctx_lblAlarmBehavior",
               .kind = Ctl::Label,
               .tag = "SipAux-HLS_AlarmCtrl",
               .families = kVrn,
               .versions = v,
               .key = "APPID_FRMADVANCED_ALARMBEH",
               .in = f,
               .into = ctx_lblAlarmBehavior},
              {.name = "ctx_cboAlarmBehavior",
               .kind = Ctl::Combo,
               .tag = "SipAux-HLS_AlarmCtrl",
               .families = kVrn,
               .versions = v,
               .in = f,
               .into = ctx_cboAlarmBehavior},
              {.name = "ctx_lblTestModeTimeout",
               .kind = Ctl::Label,
               .tag = "SipAux-HLS_TestModeTimeout",
               .families = kVrn,
               .versions = v,
               .key = "APPID_FRMADVANCED_TESTMODETIMEOUT",
               .in = f,
               .into = ctx_lblTestModeTimeout},
              {.name = "ctx_txtTestModeTimeout",
               .kind = Ctl::Number,
               .tag = "SipAux-HLS_TestModeTimeout",
               .families = kVrn,
               .versions = v,
               .in = f,
               .length = 8,
               .into = ctx_txtTestModeTimeout},
              {.name = "ctx_chkExitTestMode",
               .kind = Ctl::Check,
               .tag = "SipAux-HLS_Ctrl.Use_Test_Mode_Auto_Exit",
               .families = kVrn,
               .maxVersions = "0A0",
               .key = "APPID_FRMADVANCED_EXITTESTMODE",
               .in = f,
               .into = ctx_chkExitTestMode}});
    AsInfoText(lbl_HLSInfo);
    // The timeout is entered in whole minutes.
    binding::Set(ctx_txtTestModeTimeout, "NumberOfDigits", 0);
    // The box's own unit is switched off, as the separate label below shows it; with both on, the
    // unit would appear twice.
    binding::Set(ctx_txtTestModeTimeout, "UnitEnable", false);
    // The unit stands right beside its entry, not beyond the room the box keeps for a unit it
    // does not show: the box keeps only its state icon's room, the unit follows the box.
    ctx_txtTestModeTimeout->setWidthDifference(100 + 285 + 15);
    // A grid cell takes the entry and its unit as one piece only through a widget that holds both,
    // so this one goes into the cell in place of the box.
    auto* timeout = new QWidget(fm_LSOptions);
    auto* h = new QHBoxLayout(timeout);
    h->setContentsMargins(0, 0, 0, 0);
    // No gap, so the unit follows the box at once.
    h->setSpacing(0);
    auto* minutes = new QLabel("min", timeout);
    // A name lets code that searches by object name find the label, as the page keeps no pointer
    // to it.
    minutes->setObjectName("min");
    h->addWidget(ctx_txtTestModeTimeout);
    h->addWidget(minutes);
    // Takes the spare width at the right end. Without it the row would spread the box and the unit
    // apart in a wide cell.
    h->addStretch(1);
    QGridLayout* g = Grid(fm_LSOptions);
    g->addWidget(lbl_HLSInfo, 0, 0, 1, 2);
    g->addWidget(ctx_lblAlarmBehavior, 1, 0);
    g->addWidget(ctx_cboAlarmBehavior, 1, 1);
    g->addWidget(ctx_lblTestModeTimeout, 2, 0);
    // The wrapper, not the box, goes here; adding the box itself would pull it out of the wrapper
    // and leave the unit alone.
    g->addWidget(timeout, 2, 1);
    g->addWidget(ctx_chkExitTestMode, 3, 0, 1, 2);
}

// Shows the reflector's actual and calibrated distance and amplitude, with the difference of the
// distances between them. The rows are collected first and built in one go, then the difference's
// own entry is added by hand.
void Frm_AdvancedGuided::BuildReflectorDetails() {
    constexpr const char* v = "2E0";
    constexpr const char* f = "fm_ReflectorMeasDetails";
    // A measured value of the reflector: its box and its label with a caption of its own.
    const auto value = [](const char* box, const char* tag, const char* label, const char* key,
                          int unitType, const char* unit, w::ctx_GDXTextBox*& into) {
        // The box and its label carry the same tag and version, so they are supported together.
        // The names v and f need no capture, because they are constants and only their values are
        // read.
        return std::array<PageRow, 2>{{{.name = box,
                                        .kind = Ctl::Number,
                                        .tag = tag,
                                        .families = kVrn,
                                        .versions = v,
                                        .in = f,
                                        .unitType = unitType,
                                        .unitCaption = unit,
                                        .flags = kIn,
                                        .into = into},
                                       {.name = label,
                                        .kind = Ctl::Label,
                                        .tag = tag,
                                        .families = kVrn,
                                        .versions = v,
                                        .key = key,
                                        .in = f,
                                        .flags = kIn}}};
    };
    // The frame's row is the first element, as the rows added below name it as their container.
    std::vector<PageRow> rows{{.name = f,
                               .kind = Ctl::Frame,
                               .key = "APPID_FRMADVANCED_HLSREFMEASDET",
                               .flags = kOwn,
                               .into = fm_ReflectorMeasDetails}};
    // Each measured value adds two rows, so the four bring the list from 1 to 9; with the caption
    // and the unit of the difference it ends at 11.
    for (const auto& pair :
         {value("ctx_txtRefEchoDist", "HLSInfo-RRDist", "ctx_lblRefEchoDist",
                "APPID_FRMADVANCEDGUIDED_HLSRRDIST", w::Length, "mm", ctx_txtRefEchoDist),
          value("ctx_txtRefEchoAmpl", "HLSInfo-RRAmp", "ctx_lblRefEchoAmpl",
                "APPID_FRMADVANCEDGUIDED_HLSRRAMPL", w::ELECTRICPOTENTIAL, "mV",
                ctx_txtRefEchoAmpl),
          value("ctx_txtCalibRefEchoDist", "HLSInfo-RRCalibDist", "ctx_lblCalibRefEchoDist",
                "APPID_FRMADVANCEDGUIDED_HLSRRCALIBDIST", w::Length, "mm", ctx_txtCalibRefEchoDist),
          value("ctx_txtCalibRefEchoAmpl", "HLSInfo-RRCalibAmp", "ctx_lblCalibRefEchoAmpl",
                "APPID_FRMADVANCEDGUIDED_HLSRRCALIBAMPL", w::ELECTRICPOTENTIAL, "mV",
                ctx_txtCalibRefEchoAmpl)})
        rows.insert(rows.end(), pair.begin(), pair.end());
    // The caption belongs to the computed difference and has no tag, since no register holds that
    // value.
    rows.push_back({.name = "lbl_DiffCalibActual",
                    .kind = Ctl::Caption,
                    .key = "APPID_FRMADVANCEDGUIDED_HLSDIFFRR",
                    .in = f,
                    .into = lbl_DiffCalibActual});
    // Built as a picture because that kind needs no caption key. The label gets its text at run
    // time: the unit changes with the display setting, so a fixed caption would not do.
    rows.push_back({.name = "lbl_DiffUnits", .kind = Ctl::Picture, .in = f, .into = lbl_DiffUnits});
    // From here on the frame and all the value boxes exist; the lines below use their pointers.
    BuildTab(6, nullptr, rows);
    QWidget* box = fm_ReflectorMeasDetails;
    // A plain line edit, outside the rows, because nothing is bound to it. AfterBinding makes it
    // read-only and clears it until a difference can be worked out.
    txt_diff = new QLineEdit(box);
    txt_diff->setObjectName("txt_diff");
    QGridLayout* g = Grid(box);
    // Finds a label by its name in the frame and puts it beside its value, which saves five
    // members for labels that are not needed again.
    const auto row = [&](int r, const char* label, QWidget* value) {
        g->addWidget(Child<w::ctx_GDXLabel>(box, label), r, 0);
        g->addWidget(value, r, 1);
    };
    // The actual distance stands above the calibrated one and their difference in row 2 below, so
    // the three read like a subtraction.
    row(0, "ctx_lblRefEchoDist", ctx_txtRefEchoDist);
    row(1, "ctx_lblCalibRefEchoDist", ctx_txtCalibRefEchoDist);
    g->addWidget(lbl_DiffCalibActual, 2, 0);
    // The difference stands as the distances above it do: its entry as wide as theirs, right
    // aligned, its unit where theirs stand (a text box keeps its unit within its own width).
    auto* diff = new QWidget(box);
    auto* h = new QHBoxLayout(diff);
    // Without margins the entry's left edge lines up with the boxes above it.
    h->setContentsMargins(0, 0, 0, 0);
    // AfterBinding takes the same 100 off the distance box's width difference to get the unit
    // label's width. With a difference of 400, gap and label come to 100 + 300 = 400, the room the
    // box above keeps beside its entry. Changing one of the two numbers alone shifts the unit out
    // of line.
    h->setSpacing(w::Px(100));
    txt_diff->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The entry takes all the remaining width; the unit beside it has a fixed width from
    // AfterBinding, which is what keeps the entry as wide as those above.
    h->addWidget(txt_diff, 1);
    h->addWidget(lbl_DiffUnits);
    g->addWidget(diff, 2, 1);
    // The amplitudes follow below the difference, which concerns the distances alone.
    row(3, "ctx_lblRefEchoAmpl", ctx_txtRefEchoAmpl);
    row(4, "ctx_lblCalibRefEchoAmpl", ctx_txtCalibRefEchoAmpl);
}

// The frame holds the automatic mode with the two settings it governs, timeout and close distance.
// Damping and the behaviour after a lost measurement are independent of it and stand below the
// frame.
void Frm_AdvancedGuided::BuildEchoTrackingTab() {
    constexpr const char* f = "fm_EchoTrackingUseAuto";
    // The timeout pair and the damping share this unit type, so their units change together.
    constexpr int s = w::TIMEUNITS;
    QGroupBox* frame = nullptr;
    // The frame is needed only while the tab is built, so a local pointer is enough; the widget
    // tree keeps the frame itself. The automatic box is a bit of the register that tabs 0 and 2
    // edit too. The list for lost measurements asks for 2G0, while the other controls name no
    // version.
    BuildTab(7, nullptr,
             {{.name = f, .kind = Ctl::Frame, .flags = kOwn, .into = frame},
              {.name = "ctx_chkUseAutoEchoTracking",
               .kind = Ctl::Check,
               .tag = "Sip-AutoConfMeasFunc.Auto_Echo_Tracking",
               .families = kVrn,
               .in = f,
               .into = ctx_chkUseAutoEchoTracking},
              {.name = "ctx_txtEchoTimeoutHREG",
               .kind = Ctl::Number,
               .tag = "Sip-EchoTimeOut",
               .families = kVrn,
               .label = "ctx_lblEchoTimeout",
               .in = f,
               .unitType = s,
               .unitCaption = "s",
               .into = ctx_txtEchoTimeoutHREG},
              {.name = "ctx_txtEchoTimeoutIREG",
               .kind = Ctl::Number,
               .tag = "SysInfo-UsedEchoTimeout",
               .families = kVrn,
               .in = f,
               .unitType = s,
               .unitCaption = "s",
               .flags = kIn,
               .into = ctx_txtEchoTimeoutIREG},
              {.name = "ctx_txtCloseDistHREG",
               .kind = Ctl::Number,
               .tag = "Sip-CloseDist",
               .families = kVrn,
               .label = "ctx_lblCloseDist",
               .in = f,
               .unitType = w::Length,
               .unitCaption = "mm",
               .into = ctx_txtCloseDistHREG},
              {.name = "ctx_txtCloseDistIREG",
               .kind = Ctl::Number,
               .tag = "SysInfo-UsedCloseDist",
               .families = kVrn,
               .in = f,
               .unitType = w::Length,
               .unitCaption = "mm",
               .flags = kIn,
               .into = ctx_txtCloseDistIREG},
              {.name = "ctx_txtDampingValue",
               .kind = Ctl::Number,
               .tag = "Sip-DampingValue",
               .families = kVrn,
               .label = "ctx_lblDampingValue",
               .unitType = s,
               .unitCaption = "s",
               .digits = 6,
               .into = ctx_txtDampingValue},
              {.name = "ctx_cboLostMeasurementBehavior",
               .kind = Ctl::Combo,
               .tag = "SipAux-LostMeasLogic",
               .families = kVrn,
               .versions = "2G0",
               .label = "ctx_lblLostMeasurementBehavior",
               .into = ctx_cboLostMeasurementBehavior}});
    QGridLayout* g = Grid(frame);
    // Takes both columns, so that its caption does not set the width of the labels below.
    g->addWidget(ctx_chkUseAutoEchoTracking, 0, 0, 1, 2);
    // The rule for this tab, s_ManageControlledCtls with tab 7, switches between the two boxes
    // laid into this cell.
    Pair(g, 1, Child<w::ctx_GDXLabel>(frame, "ctx_lblEchoTimeout"), ctx_txtEchoTimeoutHREG,
         ctx_txtEchoTimeoutIREG);
    Pair(g, 2, Child<w::ctx_GDXLabel>(frame, "ctx_lblCloseDist"), ctx_txtCloseDistHREG,
         ctx_txtCloseDistIREG);
    QWidget* t7 = TabPage(7);
    auto* l7 = new QVBoxLayout(t7);
    l7->addWidget(frame);
    // Made without a parent, since the tab already has l7; it gets its owner when l7 takes it
    // over.
    auto* g7 = new QGridLayout;
    // Both labels are looked up on the tab page and not in the frame, because their rows name no
    // container.
    g7->addWidget(Child<w::ctx_GDXLabel>(t7, "ctx_lblDampingValue"), 0, 0);
    g7->addWidget(ctx_txtDampingValue, 0, 1);
    g7->addWidget(Child<w::ctx_GDXLabel>(t7, "ctx_lblLostMeasurementBehavior"), 1, 0);
    g7->addWidget(ctx_cboLostMeasurementBehavior, 1, 1);
    l7->addLayout(g7);
    // Keeps the frame and the two rows at the top, whatever the height of the form.
    l7->addStretch();
}

}  // namespace gdx::pages
