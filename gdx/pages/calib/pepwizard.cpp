/*
 * Calibrates a device of type VRN through five pages, 0 to 4, with a progress frame standing in
 * while the device works. The user's answers and the device's PEP status choose the next page, and
 * s_ChangeFrame shows it; page 1 or 4 finishes. The register word of page 0 is held in m_pepWord
 * and m_pepOutput: SwitchPEP clears its bit before a trim, and Finish sets it once the product DC
 * has been handed to the store. Form_Load must come before exec, as it fetches the device. Steps
 * that wait set m_busy, which makes the Next and Cancel handlers return at once.
 */
#include "gdx/pages/calib/pepwizard.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/units.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/calib/dctools.h"
#include "gdx/pages/calib/unload.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/rows.h"
#include "platform/forms/wait.h"

namespace gdx::pages::calib {

namespace w = hv::widgetpack;

namespace {

// Serves as the object name, the stem of the group names and the help topic, and the source named
// in error reports, so changing it changes all of these together.
constexpr const char* kForm = "frm_PEPWizard";
constexpr const char* kTypes = "VRN";
constexpr const char* kMin = "2A2";
constexpr int kUnitDC = 46;

// Bits of the PEP status word and of the device command status.
constexpr std::int32_t kProbeEndPage = 1 << 1, kEmptyCalibrated = 1 << 2, kEmptyFailed = 1 << 4,
                       kFilledFailed = 1 << 7, kEstimateReady = 1 << 8;

// Indexed by the step given to s_ChangeFrame, not by page: 0 to 4 match the pages, 5 belongs to
// the progress frame, and 6 is page 1 when it is reached without an estimate. The order must
// follow those numbers.
constexpr const char* kHelpKeys[] = {"APPID_PEPWIZARD_FMHELP0", "APPID_PEPWIZARD_FMHELP1",
                                     "APPID_PEPWIZARD_FMHELP2", "APPID_PEPWIZARD_FMHELP3",
                                     "APPID_PEPWIZARD_FMHELP4", "APPID_PEPWIZARD_FMHELP5",
                                     "APPID_PEPWIZARD_FMHELP6"};

// A DC entry with its register's name beside it.
PageRow DCEntry(const char* name, const char* label, const char* tag, bool input,
                w::ctx_GDXTextBox*& member, unsigned flags = 0) {
    return {.name = name,
            .kind = Ctl::Number,
            .tag = tag,
            .families = kTypes,
            .versions = kMin,
            .label = label,
            .unit = kUnitDC,
            .flags = flags | (input ? kRowInput : 0u),
            .into = member};
}

// A DC has no unit to show; entries and names keep their size in the form.
void SetUpEntries(const std::vector<QWidget*>& built) {
    for (QWidget* c : built) {
        // The built rows may hold other widgets too, such as cmd_DCTable or lbl_DCWithEstimation;
        // the cast gives null for them and they are left alone.
        auto* t = qobject_cast<w::ctx_GDXTextBox*>(c);
        if (t) {
            binding::Set(t, "UnitLabelCaption", "");
            t->setMinimumSize(120, 24);
        }
    }
}

void SetUpName(QWidget* name) {
    name->setMinimumSize(200, 24);
}

void SetUpNames(QFormLayout* form, const std::vector<QWidget*>& built) {
    for (QWidget* c : built) SetUpName(form->labelForField(c));
}

// Carries just the number. cmd_Next0_Click and s_FilledCalibDCReset report it with a generic text
// of their own.
[[noreturn]] void Raise(std::int32_t code) {
    throw GdxError(code, "");
}

// Zero passes; any other code, negative ones included, throws. Used around the device commands, it
// keeps WaitForCommand from polling after a call that has already returned an error.
void Check(std::int32_t rc) {
    if (rc != 0) Raise(rc);
}

}  // namespace

// Builds widgets and names groups without touching the device, which is not fetched until
// Form_Load. The frames come first because the page builders fill them, and ConnectClicks comes
// after all builders because it takes the button pointers they set.
frm_PEPWizard::frm_PEPWizard(QWidget* owner) : QDialog(owner) {
    setObjectName(kForm);
    binding::Set(this, "Tag", "APPID_COMMON_PEPWIZARD");
    setWindowTitle(AppQ("APPID_COMMON_PEPWIZARD"));
    setModal(true);
    auto* v = new QVBoxLayout(this);
    // Each page's frame is captioned by what the page asks or shows.
    BuildRows(this, nullptr,
              {{.name = "lbl_Help", .kind = Ctl::Picture, .into = lbl_Help},
               {.name = "fm_Frame0",
                .kind = Ctl::Frame,
                .key = "APPID_PEPWIZARD_FMTANKSTATE",
                .flags = kRowColumn,
                .into = fm_Frame[0]},
               {.name = "fm_Frame1",
                .kind = Ctl::Frame,
                .key = "APPID_PEPWIZARD_FMPRODUCTDC",
                .flags = kRowColumn,
                .into = fm_Frame[1]},
               {.name = "fm_Frame2",
                .kind = Ctl::Frame,
                .key = "APPID_PEPWIZARD_FMEMPTYCALIBRATION",
                .flags = kRowColumn,
                .into = fm_Frame[2]},
               {.name = "fm_Frame3",
                .kind = Ctl::Frame,
                .key = "APPID_FRMTANKGUIDED_TAB_0",
                .flags = kRowColumn,
                .into = fm_Frame[3]},
               {.name = "fm_Frame4",
                .kind = Ctl::Frame,
                .key = "APPID_PEPWIZARD_FMESTIMATE",
                .flags = kRowColumn,
                .into = fm_Frame[4]},
               {.name = "fm_Frame5",
                .kind = Ctl::Frame,
                .key = "APPID_PEPWIZARD_FMPROGRESS",
                .flags = kRowColumn,
                .into = fm_Frame[5]}});
    lbl_Help->setWordWrap(true);
    lbl_Help->setMinimumSize(460, 60);
    v->addWidget(lbl_Help);
    for (QWidget* f : fm_Frame) {
        f->setMinimumHeight(150);
        v->addWidget(f);
    }
    BuildChoicePage(0, opt_TankState, "opt_TankState", "APPID_PEPWIZARD_ISTHETANKEMPTY",
                    "APPID_PEPWIZARD_TANKISEMPTY", "APPID_PEPWIZARD_TANKISFILLED");
    // The check box only carries the PEP bit.
    ctx_chkUsePEP = Widget<w::ctx_GDXCheckBox>(
        fm_Frame[0], "ctx_chkUsePEP", "Sip-TankPresentation.Probe_End_Projection", kTypes, kMin);
    // It is built all the same because SwitchPEP takes the bit position from it and PageZeroRecord
    // copies its support flags.
    ctx_chkUsePEP->hide();
    BuildProductPage();
    BuildChoicePage(2, opt_Keep, "opt_Keep", "APPID_PEPWIZARD_KEEP", "APPID_PEPWIZARD_KEEPYES",
                    "APPID_PEPWIZARD_KEEPNO");
    BuildProbeEndPages();
    BuildProgressPage();
    BuildButtonLine(
        this, v,
        {{.name = "cmd_Cancel", .kind = Ctl::Button, .key = "APPID_CMDCANCEL", .into = cmd_Cancel},
         {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = cmd_Help}});
    ConnectClicks(this, {{cmd_Next[0], &frm_PEPWizard::cmd_Next0_Click},
                         {cmd_Next[1], &frm_PEPWizard::cmd_Next1_Click},
                         {cmd_Next[2], &frm_PEPWizard::cmd_Next2_Click},
                         {cmd_Next[3], &frm_PEPWizard::cmd_Next3_Click},
                         {cmd_Next[4], &frm_PEPWizard::cmd_Next4_Click},
                         {cmd_DCTable, &frm_PEPWizard::cmd_DCTable_Click},
                         {cmd_Cancel, &frm_PEPWizard::cmd_Cancel_Click},
                         {cmd_Help, &frm_PEPWizard::cmd_Help_Click}});
    // Five groups for six frames: the progress frame has no registers. Page 3, for example, gets
    // the name frm_PEPWizard30 and the id kGroupBase + 3, so names and ids differ from page to
    // page.
    for (int i = 0; i < 5; ++i) {
        auto& g = m_groups[std::size_t(i)];
        g.GroupName = std::string(kForm) + (i == 0 ? "0" : std::to_string(10 * i));
        g.TransID = g.CancelID = g.GroupID = kGroupBase + i;
    }
    for (QWidget* f : fm_Frame) f->hide();
}

// Shared by pages 0 and 2. Radio buttons with the same parent exclude one another, so giving each
// question its own frame keeps the two choices independent.
void frm_PEPWizard::BuildChoicePage(int page, std::array<QRadioButton*, 2>& options,
                                    const char* name, const char* question, const char* first,
                                    const char* second) {
    QWidget* f = fm_Frame[std::size_t(page)];
    f->layout()->addWidget(
        BuildRows(f, nullptr, {{.name = "", .kind = Ctl::Caption, .key = question}}).front());
    const char* keys[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        options[std::size_t(i)] = new QRadioButton(AppQ(keys[i]), f);
        options[std::size_t(i)]->setObjectName(QString("%1%2").arg(name).arg(i));
        f->layout()->addWidget(options[std::size_t(i)]);
    }
    // One answer is set from the start, so Next never meets an empty choice. The handlers test
    // options[0] alone and take the other answer for granted when it is off: "empty" is preset on
    // page 0 and "keep" on page 2.
    options[0]->setChecked(true);
    EndPage(page, "APPID_FRMWIZARD_CMDNEXT");
}

// The product DC, with the chart beside the entry.
void frm_PEPWizard::BuildProductPage() {
    QWidget* f = fm_Frame[1];
    SetUpEntries(BuildRows(f, nullptr,
                           {DCEntry("ctx_txtProductDC", "ctx_lblProductDC", "Sip-PEP_ProductDC",
                                    false, ctx_txtProductDC, kRowUnplaced),
                            {.name = "cmd_DCTable", .kind = Ctl::Button, .into = cmd_DCTable}}));
    // The field of this row is a layout holding both the entry and the chart button, so the name
    // is looked up by its object name and the row is put together by hand.
    QWidget* name = Child<QWidget>(f, "ctx_lblProductDC");
    SetUpName(name);
    cmd_DCTable->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cmd_DCTable->setToolTip(AppQ("APPID_PEPWIZARD_DCTABLE"));
    auto* form = new QFormLayout;
    static_cast<QBoxLayout*>(f->layout())->addLayout(form);
    auto* row = new QHBoxLayout;
    row->addWidget(ctx_txtProductDC);
    row->addWidget(cmd_DCTable);
    form->addRow(name, row);
    EndPage(1, "APPID_FRMWIZARD_CMDFINISH");
}

// The probe end, and the device's estimate.
void frm_PEPWizard::BuildProbeEndPages() {
    const auto combo = [](const char* name, const char* label, const char* tag,
                          w::ctx_GDXComboBox*& member) {
        return PageRow{.name = name,
                       .kind = Ctl::Combo,
                       .tag = tag,
                       .families = kTypes,
                       .versions = kMin,
                       .label = label,
                       .into = member};
    };
    auto* probe = new QFormLayout;
    static_cast<QBoxLayout*>(fm_Frame[3]->layout())->addLayout(probe);
    SetUpNames(probe, BuildRows(fm_Frame[3], probe,
                                {combo("ctx_cboCenteringDisc", "ctx_lblCenteringDisc",
                                       "Sip-CenteringDisc", ctx_cboCenteringDisc),
                                 combo("ctx_cboAnchoring", "ctx_lblAnchoring",
                                       "Sip-ProbeEndAnchoring", ctx_cboAnchoring)}));
    EndPage(3, "APPID_FRMWIZARD_CMDNEXT");
    QWidget* f = fm_Frame[4];
    // The raw distance and estimate are read, never shown.
    SetUpEntries(BuildRows(
        f, nullptr,
        {DCEntry("ctx_txtDCDistance", nullptr, "SysInfo-PEP_RawDCEstUsedDistance", true,
                 ctx_txtDCDistance, kRowHidden),
         DCEntry("ctx_txtDCEstimation", nullptr, "SysInfo-PEP_RawProductDCEstimation", true,
                 ctx_txtDCEstimation, kRowHidden),
         {.name = "lbl_DCWithEstimation", .kind = Ctl::Picture, .into = lbl_DCWithEstimation}}));
    // Must follow SetUpEntries, which blanks the unit caption of every text box it is given.
    // Callback reads this caption for the distance in its sentence and compares it with "m".
    binding::Set(ctx_txtDCDistance, "UnitType", 0);
    binding::Set(ctx_txtDCDistance, "UnitLabelCaption", "mm");
    lbl_DCWithEstimation->setWordWrap(true);
    f->layout()->addWidget(lbl_DCWithEstimation);
    auto* estimate = new QFormLayout;
    static_cast<QBoxLayout*>(f->layout())->addLayout(estimate);
    const std::vector<QWidget*> built =
        BuildRows(f, estimate,
                  {DCEntry("ctx_txtEstimationProductDC", "ctx_lblEstimationProductDC",
                           "Sip-PEP_ProductDC", false, ctx_txtEstimationProductDC)});
    SetUpEntries(built);
    SetUpNames(estimate, built);
    EndPage(4, "APPID_FRMWIZARD_CMDFINISH");
}

// The progress lines, over a Next that stays off while the device works.
void frm_PEPWizard::BuildProgressPage() {
    QWidget* f = fm_Frame[5];
    BuildRows(f, nullptr,
              {{.name = "lbl_Progress", .kind = Ctl::Picture, .into = lbl_Progress},
               {.name = "cmd_FakeNext",
                .kind = Ctl::Button,
                .key = "APPID_FRMWIZARD_CMDNEXT",
                .into = cmd_FakeNext}});
    auto* l = static_cast<QBoxLayout*>(f->layout());
    lbl_Progress->setWordWrap(true);
    l->addWidget(lbl_Progress);
    l->addStretch();
    cmd_FakeNext->setEnabled(false);
    l->addWidget(cmd_FakeNext, 0, Qt::AlignRight);
}

// A page ends in its Next (or Finish) button at the bottom right.
void frm_PEPWizard::EndPage(int page, const char* key) {
    QWidget* f = fm_Frame[std::size_t(page)];
    // Held in a local because the row takes a plain pointer to its characters, which has to stay
    // valid until BuildRows returns.
    const std::string name = "cmd_Next" + std::to_string(page);
    BuildRows(f, nullptr,
              {{.name = name.c_str(),
                .kind = Ctl::Button,
                .key = key,
                .into = cmd_Next[std::size_t(page)]}});
    // The stretch goes in before the button, so spare height collects above it and the button
    // stays at the bottom.
    static_cast<QBoxLayout*>(f->layout())->addStretch();
    f->layout()->addWidget(cmd_Next[std::size_t(page)]);
    f->layout()->setAlignment(cmd_Next[std::size_t(page)], Qt::AlignRight);
}

frm_PEPWizard::~frm_PEPWizard() {
    Unload();
}

// The wizard lives on the stack, so its destructor has run Unload by the time this returns,
// whether the user finished or cancelled.
void frm_PEPWizard::Run(QWidget* owner) {
    frm_PEPWizard wizard(owner);
    wizard.Form_Load();
    wizard.exec();
}

// The order matters: the device is needed by the connections and by every read, and the controls
// are loaded before their pages are read. A failure at any point is reported here and does not
// reach Run.
void frm_PEPWizard::Form_Load() {
    try {
        Hourglass busy;
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (auto& s = Ctx().o_AppSettings) {
            s->FormCount(std::int16_t(s->FormCount() + 1));
            // Remembered so that Unload can tell UnloadWizard whether this form was counted;
            // without settings nothing was added.
            m_counted = true;
        }
        cls_VIDevice& d = *o_ActiveDevice;
        m_events = {
            ConnectCallback(&d, this, &frm_PEPWizard::Callback),
            connect(&d, &cls_VIDevice::CloseConfigForms, this, [this] { cmd_Cancel_Click(); }),
        };
        gs_LoadLanguageStrings(this);
        binding::gs_LoadSmartControls(this);
        m_order.clear();
        // The type is compared in lower case, so "VRN" and "vrn" both match. Any other type leaves
        // the order empty and raises error 9 before a register is read.
        if (Lower(d.DeviceType()) == "vrn") m_order = {0, 1, 2, 3, 4};
        if (m_order.empty()) throw GdxError(9, "Subscript out of range");
        m_page = m_order.front();
        // With the device state set, the groups of pages 0, 1, 3 and 4 are created up front; page
        // 2 has no registers. Each read switches off the callbacks of the groups before it, so
        // page 4's is the one left on until s_ChangeFrame(0) turns to page 0.
        if (d.DeviceState())
            for (int p : m_order) s_ReadFrame(p);
        s_ChangeFrame(0);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

binding::ControlList frm_PEPWizard::Controls(int page) const {
    switch (page) {
        case 1:
            return {ctx_txtProductDC};
        case 3:
            return {ctx_cboAnchoring, ctx_cboCenteringDisc};
        case 4:
            return {ctx_txtEstimationProductDC, ctx_txtDCEstimation, ctx_txtDCDistance};
        default:
            return {};
    }
}

// With the device state set, a page is read through its group, created on the first visit and
// recreated on later ones. Otherwise its registers are read directly, one time only.
void frm_PEPWizard::s_ReadFrame(int page) {
    try {
        const binding::ControlList controls = Controls(page);
        std::vector<binding::MultiControlTag> records;
        if (page == 0) records = {PageZeroRecord()};
        // Page 2 is a bare question. Returning here also leaves the callbacks as they were, so the
        // group of the page before stays on.
        if (controls.empty() && records.empty()) return;
        cls_VIDevice& d = *o_ActiveDevice;
        if (d.DeviceState()) {
            // Leaves the page being read as the only group that reports, among those already
            // created.
            for (int i = 0; i < 5; ++i)
                if (i != page && m_groups[std::size_t(i)].Created)
                    d.s_EnableCallBack(m_groups[std::size_t(i)].GroupName, false);
            auto& g = m_groups[std::size_t(page)];
            if (g.Created) {
                // A shown page reads afresh: the device's values change with its commands,
                // and a group switched on again reports only what changes after.
                d.s_EnableCallBack(g.GroupName, true);
                binding::gs_RecreateSmartControlGroup(g);
            } else
                g = binding::gft_CreateSmartControlGroup(controls, records, g);
        } else if (!m_readOffline[std::size_t(page)]) {
            // The flag is set after the read, so a read that throws is tried again on the next
            // visit, while one that succeeded is not repeated over entries made since.
            binding::gs_ReadSmartControls(controls, {}, records);
            if (page == 0) m_pepWord = m_pepOutput = Whole(records[0].DeviceValue);
            m_readOffline[std::size_t(page)] = true;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_ReadFrame", false);
    }
}

// Describes the whole register word behind the hidden check box as one record, because page 0 has
// no entry in Controls. Reading and storing both build it afresh, so the tag status is that of the
// moment.
binding::MultiControlTag frm_PEPWizard::PageZeroRecord() const {
    binding::MultiControlTag t;
    t.DeviceTag = "Sip-TankPresentation";
    t.RegisterType = 0;
    t.Controls = {ctx_chkUsePEP};
    t.DeviceTagNotFound = o_ActiveDevice->fb_GetDeviceTagStatus(t.DeviceTag, 0);
    t.DeviceTypeNotSupported = binding::Get(ctx_chkUsePEP, "DeviceTypeNotSupported").toBool();
    t.DeviceVerNotSupported = binding::Get(ctx_chkUsePEP, "DeviceVerNotSupported").toBool();
    return t;
}

// Pages 1, 3 and 4 store their controls. Page 0 stores the one record, built from the word last
// known and the word wanted; it counts as modified only if the two differ.
void frm_PEPWizard::s_StoreFrame(int page) {
    std::vector<binding::MultiControlTag> records;
    if (page == 0) {
        records = {PageZeroRecord()};
        records[0].DeviceValue = m_pepWord;
        records[0].OutputValue = m_pepOutput;
        records[0].Modified = m_pepOutput != m_pepWord;
    }
    // A store that failed keeps the frame's edits.
    if (!binding::StoreFailed(binding::gfla_StoreSmartControls(Controls(page), {}, records)) &&
        !o_ActiveDevice->DeviceState())
        s_ReadFrame(page);
}

// Takes a step, which is a page number or 6. Step 6 shows page 1 with help text 6, so m_page stays
// within 0 to 4 and is a valid index for cmd_Next and m_groups.
void frm_PEPWizard::s_ChangeFrame(int step) {
    for (int i = 0; i < 5; ++i) fm_Frame[std::size_t(i)]->hide();
    // Comes before the new help text is set, since leaving the busy state puts the saved help text
    // back and would overwrite it.
    s_HideProgressFrame();
    m_page = step == 6 ? 1 : step;
    lbl_Help->setText(AppQ(kHelpKeys[step]));
    fm_Frame[std::size_t(m_page)]->show();
    s_ReadFrame(m_page);
    s_SetTabOrder();
    // Both pages are reached only after commands have run on the device, and their button leads to
    // Finish rather than to another page.
    if (m_page == 1 || m_page == 4) cmd_Cancel->setText(AppQ("APPID_CMDCLOSE"));
}

void frm_PEPWizard::s_SetTabOrder() {
    std::vector<QWidget*> order;
    switch (m_page) {
        case 0:
            order = {opt_TankState[0], opt_TankState[1]};
            break;
        case 1:
            order = {ctx_txtProductDC, cmd_DCTable};
            break;
        case 2:
            order = {opt_Keep[0], opt_Keep[1]};
            break;
        case 3:
            order = {ctx_cboAnchoring, ctx_cboCenteringDisc};
            break;
        default:
            order = {ctx_txtEstimationProductDC};
            break;
    }
    order.push_back(cmd_Next[std::size_t(m_page)]);
    order.push_back(cmd_Cancel);
    order.push_back(cmd_Help);
    SetFormTabOrder(this, order);
}

// May be called again during one step. Only the first call pushes the wait cursor and saves the
// help text; a second push would outlast the single restore, and a second save would keep the
// progress text instead of the page's. Lines already added stay.
void frm_PEPWizard::s_ShowProgressFrame() {
    if (!m_busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_savedHelp = lbl_Help->text();
    }
    m_busy = true;
    cmd_Help->setEnabled(false);
    cmd_Cancel->setEnabled(false);
    cmd_FakeNext->setEnabled(false);
    lbl_Help->setText(AppQ(kHelpKeys[5]));
    // The progress page stands in for the current page, so its buttons cannot start a second
    // step meanwhile.
    fm_Frame[std::size_t(m_page)]->hide();
    fm_Frame[5]->show();
}

// Also called when no step is running, as on each page change. The cursor and help text are
// restored only if busy, so the calls stay paired with s_ShowProgressFrame. The current page is
// not shown again here; the caller does that.
void frm_PEPWizard::s_HideProgressFrame() {
    if (m_busy) {
        QApplication::restoreOverrideCursor();
        lbl_Help->setText(m_savedHelp);
    }
    m_busy = false;
    fm_Frame[5]->hide();
    lbl_Progress->clear();
    cmd_Help->setEnabled(true);
    cmd_Cancel->setEnabled(true);
}

void frm_PEPWizard::AddLine(const char* key) {
    lbl_Progress->setText(lbl_Progress->text() + "\n" + AppQ(key));
}

void frm_PEPWizard::AppendDone() {
    lbl_Progress->setText(lbl_Progress->text() + AppQ("APPID_PEPWIZARD_WAITDONE"));
}

// Throws if the readings fail. The result is also kept in m_status, which s_StartFilledCalibration
// consults later, possibly after the user has answered page 2.
frm_PEPWizard::Status frm_PEPWizard::s_ReadPEPStatus() {
    // Every reading has the device's answer time; past it the step fails as no answer.
    const std::vector<double> v = ReadOnce(*o_ActiveDevice, kStatusGroup,
                                           {{"PEP_Info-PEP_Status", 1},
                                            {"PEP_Info-PEP_TrimEmptyFailure", 1},
                                            {"PEP_Info-PEP_TrimFilledFailure", 1},
                                            {"SysInfo-DeviceCommandStatus", 1}},
                                           kDeviceAnswerTimeout);
    // The values are taken by position, so this order has to match the list of registers above and
    // the members of Status.
    m_status = {Whole(v[0]), Whole(v[1]), Whole(v[2]), Whole(v[3])};
    return m_status;
}

// Polls until the running bit clears and returns the status for the caller to judge; a command
// that ended in failure is returned like any other and does not throw here.
frm_PEPWizard::Status frm_PEPWizard::WaitForCommand() {
    const auto end = std::chrono::steady_clock::now() + commandBound;
    for (;;) {
        const Status s = s_ReadPEPStatus();
        // The registers of one reading are not taken at one instant: the PEP status may be
        // from before the command ended although the command status says it has. Read once
        // more, so that every value is from after the end.
        if ((s.command & kCommandRunning) == 0) return s_ReadPEPStatus();
        // Gives up when the next poll would fall after the bound, rather than sleeping past it.
        // Ending the program takes the same way out, so the step unwinds through its error
        // handler.
        if (std::chrono::steady_clock::now() + kPollInterval > end || Ctx().gb_EndProgram)
            throw GdxError(kErrCommunicationFailure, gfc_GetErrorText(kErrCommunicationFailure));
        hv::forms::SleepDoEvents(kPollInterval, &Ctx().gb_EndProgram);
    }
}

// Changes a single bit of the register word and keeps the rest. With entry index 3 the mask is 8:
// switching off turns 0x0A into 0x02, and switching on turns 0x02 back into 0x0A.
void frm_PEPWizard::SwitchPEP(bool on) {
    const std::int32_t bit = 1 << ctx_chkUsePEP->BitFieldEntryIndex();
    // Already off: nothing is written.
    if (!on && (m_pepWord & bit) == 0) return;
    m_pepOutput = on ? (m_pepWord | bit) : (m_pepWord & ~bit);
    s_StoreFrame(0);
    // Makes the word just sent the base for the next switch. In between, a callback of group 0 may
    // replace both values with what the device reports.
    m_pepWord = m_pepOutput;
}

void frm_PEPWizard::cmd_Next0_Click() {
    if (m_busy) return;
    try {
        if (opt_TankState[0]->isChecked()) {
            AddLine("APPID_PEPWIZARD_WAITDEVICESTATUS");
            s_ShowProgressFrame();
            SwitchPEP(false);
            s_ReadPEPStatus();
            AppendDone();
            SleepDoEvents(500);
            s_ShowProgressFrame();
            AddLine("APPID_PEPWIZARD_WAITCALIBEMPTY");
            Check(o_ActiveDevice->fl_TrimPEPEmptyTank());
            // The trim call only starts the work; success is judged from this status.
            const Status s = WaitForCommand();
            if ((s.pep & kEmptyFailed) || (s.command & kCommandFailed) || o_ActiveDevice->CFail)
                Raise(s.emptyFailure == 1 ? -119 : s.emptyFailure == 2 ? -120 : -121);
            s_ChangeFrame(1);
        } else {
            AddLine("APPID_PEPWIZARD_WAITCALIBSTATUS");
            s_ShowProgressFrame();
            const Status s = s_ReadPEPStatus();
            AppendDone();
            // An earlier empty calibration may be kept, so page 2 asks. With status 6, bits 1 and
            // 2 are set: page 2 comes up, and answering "no" there leads to page 3. With status 0
            // the filled calibration starts at once, without either page.
            if (s.pep & kEmptyCalibrated)
                s_ChangeFrame(2);
            else
                s_StartFilledCalibration();
        }
    } catch (const std::exception& e) {
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string text = AppText("APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILED_GENERIC");
        // Ends the busy state before the report, so that the wait cursor is gone when the error is
        // reported. The wizard then closes; a failed calibration is not retried from page 0.
        s_HideProgressFrame();
        gs_ReportError(g ? g->Number() : kErrUnknown, text, kForm, "cmd_Next0_Click", false);
        done(QDialog::Rejected);
    }
}

void frm_PEPWizard::s_StartFilledCalibration() {
    // Page 3 asks about the probe end only where the device sets this bit; otherwise the
    // calibration begins directly, perhaps still under the progress frame of page 0.
    if (m_status.pep & kProbeEndPage)
        s_ChangeFrame(3);
    else
        s_FilledCalibDCReset();
}

void frm_PEPWizard::cmd_Next2_Click() {
    if (m_busy) return;
    // Keeping the empty calibration skips the filled trim and the reset as well, and goes straight
    // to the estimate.
    if (opt_Keep[0]->isChecked())
        s_RawDCEstimation();
    else
        s_StartFilledCalibration();
}

void frm_PEPWizard::cmd_Next3_Click() {
    if (m_busy) return;
    try {
        s_StoreFrame(3);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_StoreFrame", false);
    }
    s_FilledCalibDCReset();
}

// Runs three steps in order: the PEP bit off, the trim with a filled tank, then the reset of the
// DC estimate. Each command has to end before the next begins, hence a WaitForCommand after each
// one.
void frm_PEPWizard::s_FilledCalibDCReset() {
    try {
        AddLine("APPID_PEPWIZARD_WAITDEVICESTATUS");
        s_ShowProgressFrame();
        SwitchPEP(false);
        s_ReadPEPStatus();
        AppendDone();
        SleepDoEvents(500);
        AddLine("APPID_PEPWIZARD_WAITCALIBRATION");
        Check(o_ActiveDevice->fl_TrimPEPFilledTank());
        const Status s = WaitForCommand();
        if ((s.pep & kFilledFailed) || (s.command & kCommandFailed) || o_ActiveDevice->CFail)
            Raise(s.filledFailure == 1 ? -117 : -118);
        AppendDone();
        SleepDoEvents(500);
        s_ShowProgressFrame();
        AddLine("APPID_PEPWIZARD_WAITRESETDCEST");
        Check(o_ActiveDevice->fl_ResetPEPDCEst());
        WaitForCommand();
        AppendDone();
        SleepDoEvents(500);
    } catch (const std::exception& e) {
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string text = AppText("APPID_PEPWIZARD_TRIMPEPFILLEDTANKCALIBFAILED_GENERIC");
        s_HideProgressFrame();
        gs_ReportError(g ? g->Number() : kErrUnknown, text, kForm, "s_FilledCalibDCReset", false);
        done(QDialog::Rejected);
        return;
    }
    // Stands outside the try block, so an error in the estimate is dealt with by that method's own
    // handler, which returns to the page, and does not close the wizard as a failed trim does.
    s_RawDCEstimation();
}

// Reached from page 2, or from the filled calibration while still busy. In that second case the
// earlier progress lines remain and this one is added below them.
void frm_PEPWizard::s_RawDCEstimation() {
    try {
        s_ShowProgressFrame();
        AddLine("APPID_PEPWIZARD_WAITESTRAWDC");
        Check(o_ActiveDevice->fl_EstimateRawDC());
        const Status s = WaitForCommand();
        AppendDone();
        SleepDoEvents(1000);
        // Bit 8 decides: a status of 0x104 leads to page 4 with the estimate, while 0x004 leads to
        // page 1, where the user enters the product DC without one.
        s_ChangeFrame((s.pep & kEstimateReady) ? 4 : 6);
    } catch (const std::exception& e) {
        // Back to the page, with Cancel to leave.
        s_HideProgressFrame();
        fm_Frame[std::size_t(m_page)]->show();
        gs_ReportException(e, kForm, "s_RawDCEstimation", false);
    }
}

void frm_PEPWizard::cmd_DCTable_Click() {
    try {
        GetDCFromChart(this, ctx_txtProductDC);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_DCTable_Click", false);
    }
}

// The only place that switches PEP on. The entry is checked first and stored next, so the bit is
// not set for a value that was refused. Page 1 and page 4 store the same register from different
// entries.
void frm_PEPWizard::Finish(int page) {
    // A refused entry keeps the wizard on its frame rather than ending it without the value.
    if (!binding::gfb_EntriesAccepted(Controls(page), AppText("APPID_COMMON_PEPWIZARD"))) return;
    {
        // The inner block ends the hourglass before the dialog is closed.
        Hourglass busy;
        s_StoreFrame(page);
        SleepDoEvents(300);
        SwitchPEP(true);
        SleepDoEvents(1500);
    }
    done(QDialog::Accepted);
}

void frm_PEPWizard::cmd_Next1_Click() {
    if (m_busy) return;
    try {
        Finish(1);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Next1_Click", false);
    }
}

void frm_PEPWizard::cmd_Next4_Click() {
    if (m_busy) return;
    try {
        Finish(4);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Next4_Click()", false);
    }
}

// Offers the values to each created group in turn; the first that accepts them ends the loop,
// since a callback belongs to one page.
void frm_PEPWizard::Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                             const hv::Variant& items, const hv::Variant& qualities) {
    try {
        for (int i = 0; i < 5; ++i) {
            auto& g = m_groups[std::size_t(i)];
            if (!g.Created ||
                !binding::gs_ApplyCallback(g, values, groupId, count, items, qualities))
                continue;
            // The next switch starts from the device's present word.
            if (i == 0 && !g.MultiTags.empty())
                m_pepWord = m_pepOutput = Whole(g.MultiTags[0].DeviceValue);
            if (i == 4) {
                const QString estimate =
                    QString::number(ctx_txtDCEstimation->OutputValue().toDouble(), 'f', 3);
                const QString unit = ctx_txtDCDistance->UnitLabelCaption();
                // In metres to the millimetre, otherwise as the display unit shows numbers.
                const double shown = ctx_txtDCDistance->OutputValue().toDouble();
                const auto byUnit =
                    gfv_FormatByUnit(shown, binding::Get(ctx_txtDCDistance, "OutputUnit").toInt());
                // A distance of 12.3456 in "m" becomes "12.346". Other units use gfv_FormatByUnit,
                // falling back to three decimals when it returns nothing.
                const QString distance = unit == "m" || !byUnit ? QString::number(shown, 'f', 3)
                                                                : QString::fromStdString(*byUnit);
                lbl_DCWithEstimation->setText("The device has estimated product DC to " + estimate +
                                              " based on the product distance being " + distance +
                                              " " + unit + ".");
                // Fills the entry from the device value of the estimate, not from the text rounded
                // to three decimals. It goes in as a modified value, so the estimate is what
                // Finish(4) passes to the store unless the user types another.
                ctx_txtEstimationProductDC->setModifiedValue(
                    binding::Reg(ctx_txtDCEstimation).DeviceValue().toDouble());
                ctx_txtEstimationProductDC->s_ForceOutputValueUpdate();
            }
            break;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "o_ActiveDevEvents_Callback", false);
    }
}

// Also serves Escape, through reject, and the device's CloseConfigForms signal. All of them are
// ignored while a step is running.
void frm_PEPWizard::cmd_Cancel_Click() {
    if (m_busy) return;
    // An entry not yet stored is dropped only once the user says so, as a page asks.
    if (HoldsUnstoredEdits(this) && !gfb_CloseLosingChanges("APPID_UNSTOREDCHANGES_WIZARD_MSGTEXT"))
        return;
    // Calls done and not reject, because reject is overridden to come back here and would recurse.
    done(QDialog::Rejected);
}

void frm_PEPWizard::reject() {
    cmd_Cancel_Click();
}

void frm_PEPWizard::closeEvent(QCloseEvent* e) {
    // A running calibration ends by itself within its bound; the window waits for it.
    if (m_busy) {
        e->ignore();
        return;
    }
    // QDialog's handler calls reject for a visible dialog, so the close box asks the same question
    // as Cancel, and the window stays if the user declines.
    QDialog::closeEvent(e);
}

void frm_PEPWizard::cmd_Help_Click() {
    gs_GetHelp(std::string("ScreenID_") + kForm);
}

// The flag makes a second call do nothing, so the form is released only once.
void frm_PEPWizard::Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    // The override cursor belongs to the whole application, so one left over from an interrupted
    // step would stay on after this dialog is gone.
    if (m_busy) QApplication::restoreOverrideCursor();
    UnloadWizard(o_ActiveDevice.get(), m_events, m_groups, m_counted, kForm, false);
}

}  // namespace gdx::pages::calib
