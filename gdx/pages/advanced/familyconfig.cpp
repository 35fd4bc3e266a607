/*
 * Shows the configuration sections that the active device recommends and starts the wizard or
 * calibration behind each one. The constructor builds all widgets from a row table with the
 * sections hidden; Form_Load then subscribes to the device, starts a read and shows sections by
 * the bits of l_Recommendations. With the device online, s_ReadFrame creates a register group
 * whose values arrive later through Callback; offline it reads them directly, once. Register
 * values live in the bound controls, and three hidden check boxes carry the "done" bits that
 * s_UpdateDoneDisplay turns into icons and labels. After a wizard closes, the page is read again,
 * and Unload gives back the group, the handlers and the form count.
 */
#include "gdx/pages/advanced/familyconfig.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>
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
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/units.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/calib/maxdcwizard.h"
#include "gdx/pages/calib/pepwizard.h"
#include "gdx/pages/calib/trimnearzone.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/rows.h"
#include "platform/forms/vb.h"
#include "platform/forms/wait.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using binding::Get;
using binding::Reg;
using binding::Set;

namespace {

// Serves as object name, as source name in error reports, as stem of the page group's name and as
// part of the help id, so changing it changes all four.
constexpr const char* kForm = "frm_DevSpecificConfig";
// Bit masks tested against l_CommandStatus, not separate codes: a status of 5 means both bits are
// set, and the calibration loop keeps polling while bit 1 is there.
constexpr std::int32_t kCommandRunning = 1, kCommandFailed = 4;
constexpr std::int32_t kStyleOKOnly = 0, kStyleOKCancel = 1, kStyleQuestion = 32;

// A device value as a whole number; one outside the 32-bit range is an overflow (error 6).
std::int32_t WholeOrOverflow(double v) {
    const auto l = hv::forms::CLng(v);
    if (!l) throw GdxError(6, "Overflow");
    return *l;
}

// The window's sections with their help, buttons and bound controls, and its buttons.
std::vector<PageRow> Rows(frm_DevSpecificConfig& f) {
    // Each frame's name is used twice, as the .name of its own row and as the .in of the rows
    // placed inside it, so both must stay the same string.
    const char* all = "fm_Frame";
    const char* tnz = "fm_TrimNearZone";
    const char* pep = "fm_PEP";
    const char* vc = "fm_VaporCompensation";
    const char* tank = "fm_TankMaterial";
    const char* buttons = "fm_Buttons";
    // One hidden "done" box. The three boxes share the register SysInfo-CfgDone, and their tags
    // differ only in the part after the dot.
    const auto done = [&](const char* name, const char* tag) {
        return PageRow{.name = name,
                       .kind = Ctl::Check,
                       .tag = tag,
                       .families = "VRN",
                       .in = all,
                       .flags = kRowInput};
    };
    // The window's own buttons, on one line.
    const auto button = [&](const char* name, const char* key, unsigned flags, QPushButton*& into) {
        return PageRow{.name = name,
                       .kind = Ctl::Button,
                       .key = key,
                       .in = buttons,
                       .flags = flags,
                       .into = into};
    };
    // The .into entries name members of the form, which are filled when BuildRows works through
    // these rows. Rows without one are reached by name through W().
    return {
        {.name = all,
         .kind = Ctl::Frame,
         .key = "APPID_COMMON_DEVICEPROPERTIES",
         .flags = kRowUnplaced,
         .into = f.fm_Frame},
        {.name = tnz,
         .kind = Ctl::Frame,
         .key = "APPID_FRMDEVSPECCONF_TNZ",
         .in = all,
         .into = f.fm_TrimNearZone},
        {.name = pep,
         .kind = Ctl::Frame,
         .key = "APPID_FRMDEVSPECCONF_PEP",
         .in = all,
         .into = f.fm_PEP},
        {.name = vc,
         .kind = Ctl::Frame,
         .key = "APPID_FRMDEVSPECCONF_VC",
         .in = all,
         .into = f.fm_VaporCompensation},
        {.name = tank,
         .kind = Ctl::Frame,
         .key = "APPID_FRMDEVSPECCONF_TANKMATERIAL",
         .in = all,
         .into = f.fm_TankMaterial},
        {.name = "lbl_TrimNearZone",
         .kind = Ctl::Caption,
         .key = "APPID_FRMDEVSPECCONF_TNZHELP",
         .in = tnz},
        {.name = "cmd_TrimNearZone",
         .kind = Ctl::Button,
         .key = "APPID_FRMDEVSPECCONF_TNZ",
         .in = tnz,
         .into = f.cmd_TrimNearZone},
        // The lists are named by their registers: a bare "On" or "None" says nothing.
        {.name = "ctx_cboFidElimActive",
         .kind = Ctl::Combo,
         .tag = "FidElim-FidElimActive",
         .families = "VRN",
         .label = "ctx_lblFidElimActive",
         .in = tnz},
        {.name = "img_info0", .kind = Ctl::Caption, .key = "", .in = tnz, .into = f.img_info[0]},
        {.name = "lbl_TNZDone",
         .kind = Ctl::Caption,
         .key = "APPID_FRMDEVSPECCONF_TNZDONE",
         .in = tnz,
         .into = f.lbl_TNZDone},
        {.name = "lbl_PEP", .kind = Ctl::Caption, .key = "APPID_FRMDEVSPECCONF_PEPHELP", .in = pep},
        {.name = "cmd_PEPSetup",
         .kind = Ctl::Button,
         .key = "APPID_FRMDEVSPECCONF_PEPGUIDED",
         .in = pep,
         .into = f.cmd_PEPSetup},
        {.name = "img_info1", .kind = Ctl::Caption, .key = "", .in = pep, .into = f.img_info[1]},
        {.name = "lbl_PEPDone",
         .kind = Ctl::Caption,
         .key = "APPID_FRMADVGUIDED_PEPDONE",
         .in = pep,
         .into = f.lbl_PEPDone},
        {.name = "lbl_VaporCompensation",
         .kind = Ctl::Caption,
         .key = "APPID_FRMDEVSPECCONF_VCHELP",
         .in = vc},
        {.name = "ctx_cboRRType",
         .kind = Ctl::Combo,
         .tag = "DefaultProtected-RRType",
         .families = "VRN",
         .versions = "2A2",
         .label = "ctx_lblRRType",
         .in = vc},
        {.name = "ctx_lblMaxVaporDC",
         .kind = Ctl::Label,
         .tag = "SysInfo-Used_MaxVaporDC",
         .families = "VRN",
         .key = "APPID_FRMDEVSPECCONF_LBLMAXVAPORDC",
         .in = vc,
         .flags = kRowInput},
        {.name = "ctx_txtMaxVaporDC",
         .kind = Ctl::Number,
         .tag = "SysInfo-Used_MaxVaporDC",
         .families = "VRN",
         .in = vc,
         .flags = kRowInput},
        {.name = "cmd_ChangeMaxVaporDC",
         .kind = Ctl::Button,
         .key = "APPID_FRMDEVSPECCONF_VCCHANGEDC",
         .in = vc,
         .into = f.cmd_ChangeMaxVaporDC},
        {.name = "cmd_CalibrateVaporCompensation",
         .kind = Ctl::Button,
         .key = "APPID_FRMDEVSPECCONF_VCCALIBRATE",
         .in = vc,
         .into = f.cmd_CalibrateVaporCompensation},
        {.name = "img_info2", .kind = Ctl::Caption, .key = "", .in = vc, .into = f.img_info[2]},
        {.name = "lbl_VCDone",
         .kind = Ctl::Caption,
         .key = "APPID_FRMDEVSPECCONF_VCDONE",
         .in = vc,
         .into = f.lbl_VCDone},
        {.name = "lbl_TankMaterial",
         .kind = Ctl::Caption,
         .key = "APPID_FRMDEVSPECCONF_TANKMATERIALHELP",
         .in = tank},
        {.name = "ctx_lblTankMaterial",
         .kind = Ctl::Label,
         .tag = "Sip-TankMaterial",
         .families = "VRN",
         .in = tank},
        {.name = "ctx_cboTankMaterial",
         .kind = Ctl::Combo,
         .tag = "Sip-TankMaterial",
         .families = "VRN",
         .versions = "2A2",
         .in = tank},
        done("ctx_chkTNZDone", "SysInfo-CfgDone.TNZConfigDone"),
        done("ctx_chkPEPDone", "SysInfo-CfgDone.PEPTrimEmptyDone"),
        done("ctx_chkVCDone", "SysInfo-CfgDone.VCConfigDone"),
        {.name = buttons, .kind = Ctl::Frame, .flags = kRowUnplaced | kRowPanel},
        button("cmd_Read", "APPID_CMDREAD", 0, f.cmd_Read),
        button("cmd_Store", "APPID_CMDSTORE", kRowBeside, f.cmd_Store),
        button("cmd_Close", "APPID_CMDCLOSE", kRowBeside, f.cmd_Close),
        button("cmd_Help", "APPID_COMMON_HELP", kRowBeside, f.cmd_Help)};
}

}  // namespace

// Builds and wires everything but touches no device. The order matters: the fm_, cmd_, lbl_ and
// img_ members can be used only after BuildRows, and m_controls must be filled before the first
// W() call.
frm_DevSpecificConfig::frm_DevSpecificConfig(QWidget* parent) : QWidget(parent) {
    setObjectName(kForm);
    SetLanguageKey(this, "APPID_COMMON_DEVICESPECIFICCONFIGURATION");
    setAttribute(Qt::WA_DeleteOnClose);
    const std::vector<QWidget*> built = BuildRows(this, nullptr, Rows(*this));
    for (QWidget* c : built) m_controls[c->objectName().toStdString()] = c;
    auto* outer = new QVBoxLayout(this);
    // Every recommended section shown stands taller than a laptop's child area: the sections
    // scroll, the buttons below them stay in view.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("scr_Sections");
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the frame and becomes its parent. Lookups through
    // m_controls are unaffected, since the map holds the pointers themselves.
    m_scroll->setWidget(fm_Frame);
    outer->addWidget(m_scroll, 1);
    outer->addWidget(W("fm_Buttons"));
    // These boxes only carry device bits. s_UpdateDoneDisplay reads them and shows an icon and a
    // label in their place.
    for (const char* c : {"ctx_chkTNZDone", "ctx_chkPEPDone", "ctx_chkVCDone"}) W(c)->hide();
    // Sections stay hidden until Form_Load knows the recommendations, so a load that fails or
    // times out leaves none of them on view.
    for (QWidget* s : {fm_TrimNearZone, fm_PEP, fm_VaporCompensation, fm_TankMaterial}) s->hide();
    connect(cmd_Read, &QPushButton::clicked, this, [this] { cmd_Read_Click(); });
    connect(cmd_Store, &QPushButton::clicked, this, [this] { cmd_Store_Click(); });
    connect(cmd_Close, &QPushButton::clicked, this, [this] { cmd_Close_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    connect(cmd_CalibrateVaporCompensation, &QPushButton::clicked, this,
            [this] { cmd_CalibrateVaporCompensation_Click(); });
    connect(cmd_TrimNearZone, &QPushButton::clicked, this, [this] { cmd_TrimNearZone_Click(); });
    connect(cmd_ChangeMaxVaporDC, &QPushButton::clicked, this,
            [this] { cmd_ChangeMaxVaporDC_Click(); });
    connect(cmd_PEPSetup, &QPushButton::clicked, this, [this] { cmd_PEPSetup_Click(); });
    // Both groups are answered through the one Callback, so they need different names and ids:
    // 3200 for the status group, 2800 for the page group.
    t_StatusGroup.GroupName = "VC1";
    t_StatusGroup.TransID = t_StatusGroup.CancelID = t_StatusGroup.GroupID = 3200;
    t_PageGroup.GroupName = std::string(kForm) + "0";
    t_PageGroup.TransID = t_PageGroup.CancelID = t_PageGroup.GroupID = 2800;
}

// Unload runs in the destructor's body, where the child widgets and the members it uses still
// exist.
frm_DevSpecificConfig::~frm_DevSpecificConfig() {
    Unload();
}

// Finds a built control by its object name. An unknown name throws error 9 instead of giving null,
// so callers use the result unchecked.
QWidget* frm_DevSpecificConfig::W(const std::string& name) const {
    const auto it = m_controls.find(name);
    if (it == m_controls.end()) throw GdxError(9, "Subscript out of range: " + name);
    return it->second;
}

// Without a key the exception's own text is reported. With a key the text comes from the language
// table and only the number is kept, or kErrUnknown if the exception is not a GdxError.
void frm_DevSpecificConfig::Report(const std::exception& e, const char* procedure, const char* key,
                                   bool silent) {
    if (!key) return gs_ReportException(e, kForm, procedure, silent);
    const auto* g = dynamic_cast<const GdxError*>(&e);
    std::string description = AppText(key);
    gs_ReportError(g ? g->Number() : kErrUnknown, description, kForm, procedure, silent);
}

// Must run after construction and before the page is used. Events are connected first, then the
// read is started, and only when the data is there are the sections laid out, because their number
// and places depend on it.
void frm_DevSpecificConfig::Form_Load() {
    Hourglass hourglass;
    try {
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (o_ActiveDevice) {
            cls_VIDevice* d = o_ActiveDevice.get();
            // The connections are kept so that Unload can cut them. They are made before
            // s_ReadFrame, whose answer comes in through Callback.
            m_deviceEvents = {
                ConnectCallback(d, this, &frm_DevSpecificConfig::Callback),
                connect(d, &cls_VIDevice::CloseConfigForms, this, [this] { close(); }),
                connect(d, &cls_VIDevice::DeviceLock, this, [this](bool s) { DeviceLock(s); }),
            };
        }
        if (auto& settings = Ctx().o_AppSettings) {
            m_unitsHandler =
                settings->OnOutputUnitsChange([this] { binding::gs_UpdateUnitLabels(this); });
            // Counted before the check for a device, so a form that fails to load is counted too.
            // m_counted tells Unload to take back exactly this one.
            settings->FormCount(std::int16_t(settings->FormCount() + 1));
            m_counted = true;
        }
        if (!o_ActiveDevice) throw GdxError(kErrUnknown, "No active device.");
        binding::gs_LoadSmartControls(this);
        setWindowTitle(Q(gfc_GetFormCaption("APPID_COMMON_DEVICESPECIFICCONFIGURATION")));
        // Both flags are cleared so that the s_ReadFrame below makes a fresh group or a fresh
        // offline read, whichever applies.
        t_PageGroup.Created = false;
        m_readOffline = false;
        s_ReadFrame();
        // Trimming stays blocked until s_UpdateDoneDisplay has seen the device's values and allows
        // it.
        cmd_TrimNearZone->setEnabled(false);
        b_TNZAllowed = false;
        if (o_ActiveDevice->DeviceState()) {
            // Only an online device answers later; offline the values are already in place when
            // s_ReadFrame returns. The wait ends when Callback sets the flag, when the program
            // ends, or after kAnswerBound.
            const auto r = hv::forms::WaitFor([this] { return b_PageDataReceived; }, kAnswerBound,
                                              &Ctx().gb_EndProgram);
            if (r == hv::forms::WaitResult::EndProgram) return;
            if (r == hv::forms::WaitResult::TimedOut)
                throw GdxError(kErrUnknown, "The device did not answer in time.");
        }
        const double tpp = TwipsPerPixel(this);
        int offset = 0;
        // Pairs of recommendation bit and section, in the order shown from top to bottom. That is
        // not bit order: bit 1 comes before bit 0. The heights below, in twips, follow the same
        // order and must be changed with it.
        const std::pair<int, QGroupBox*> sections[] = {
            {1, fm_TrimNearZone}, {0, fm_PEP}, {2, fm_VaporCompensation}, {3, fm_TankMaterial}};
        const int heights[] = {1575, 1335, 2055, 1095};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto [bit, section] = sections[i];
            // Skipped sections leave no gap. With recommendations 5 (bits 0 and 2), fm_PEP sits at
            // 0 and fm_VaporCompensation at 1335 + 105 = 1440 twips; with 6 (bits 1 and 2),
            // fm_TrimNearZone sits at 0 and fm_VaporCompensation at 1575 + 105 = 1680.
            if (!(l_Recommendations & (1 << bit))) continue;
            section->show();
            AttributesOf(section).topTwips = offset;
            section->setGeometry(int(120 / tpp), int(offset / tpp), int(9855 / tpp),
                                 int(heights[i] / tpp));
            offset += heights[i] + 105;
        }
        // As large as its sections, where the child area has the room (the area shrinks a
        // larger window to itself).
        const QSize whole =
            fm_Frame->sizeHint() +
            QSize(m_scroll->verticalScrollBar()->sizeHint().width(),
                  W("fm_Buttons")->sizeHint().height() + 2 * layout()->spacing() +
                      layout()->contentsMargins().top() + layout()->contentsMargins().bottom());
        // The design size is the lower limit in each direction: at 15 twips per pixel that is 681
        // by 505 pixels, and expandedTo enlarges it only where the sections need more. The size
        // hint is taken after the sections are shown, so that it can count them.
        resize(QSize(int(10215 / tpp), int(7575 / tpp)).expandedTo(whole));
        fl_LoadWindowState(this);
        s_SetTabOrder();
        for (QPushButton* b : {cmd_PEPSetup, cmd_CalibrateVaporCompensation, cmd_ChangeMaxVaporDC})
            b->setEnabled(!o_ActiveDevice->LockState);
    } catch (const std::exception& e) {
        Report(e, "Form_Load");
    }
}

// Collects what a read or a store works on, with new records each time. It needs o_ActiveDevice,
// because the tag records are made from it.
void frm_DevSpecificConfig::s_CreateControlArray() {
    try {
        m_controlList = {W("ctx_txtMaxVaporDC"), W("ctx_cboTankMaterial"), W("ctx_cboRRType"),
                         W("ctx_cboFidElimActive")};
        m_linked.clear();
        // The order is fixed: s_ReadFrame takes the recommendations from index 0 and the done bits
        // from index 1 when offline. Callback finds them by tag name instead.
        m_records = {TagRecord(*o_ActiveDevice, "SysInfo-CFGRecommendations", 1, {}),
                     TagRecord(*o_ActiveDevice, "SysInfo-CfgDone", 1,
                               {W("ctx_chkTNZDone"), W("ctx_chkPEPDone"), W("ctx_chkVCDone")})};
    } catch (const std::exception& e) {
        Report(e, "s_CreateControlArray", nullptr, true);
        // Reported silently here and passed on, so the caller stops before working with half-built
        // lists and reports the error itself.
        throw;
    }
}

// Hands the whole CfgDone value to all three hidden boxes, not a bit worked out here. If the
// register has no data, the boxes are only marked as unavailable and no new value is set.
void frm_DevSpecificConfig::PushDone(const binding::MultiControlTag& done) {
    for (const char* b : {"ctx_chkTNZDone", "ctx_chkPEPDone", "ctx_chkVCDone"}) {
        Set(W(b), "DataNotAvailable", done.DataNotAvailable);
        if (!done.DataNotAvailable) Set(W(b), "DeviceValue", WholeOrOverflow(done.DeviceValue));
    }
}

// Starts or performs one read of the page. Online it returns before the values are in; they come
// through Callback. Errors are reported here and not passed on, so callers can't tell from the
// call whether the read worked.
void frm_DevSpecificConfig::s_ReadFrame() {
    try {
        if (o_ActiveDevice->DeviceState()) {
            // The first online read builds the group from the control lists; later ones ask for
            // the existing group again and leave the lists as they are.
            if (t_PageGroup.Created) {
                binding::gs_RecreateSmartControlGroup(t_PageGroup);
            } else {
                s_CreateControlArray();
                t_PageGroup =
                    binding::gft_CreateSmartControlGroup(m_controlList, m_records, t_PageGroup);
            }
        } else if (!m_readOffline) {
            // Offline the page is read once only. A further press of cmd_Read skips this branch,
            // and cmd_Store_Click must clear m_readOffline to get a new read.
            s_CreateControlArray();
            binding::gs_ReadSmartControls(m_controlList, m_linked, m_records);
            m_readOffline = true;
            // No callback comes offline, so the two records are unpacked here, as Callback does
            // online.
            l_Recommendations = WholeOrOverflow(m_records[0].DeviceValue);
            PushDone(m_records[1]);
        }
        // Set after either kind of read, so that the page's own caption is the last one written.
        Set(W("ctx_lblMaxVaporDC"), "LabelCaption", AppQ("APPID_FRMDEVSPECCONF_LBLMAXVAPORDC"));
    } catch (const std::exception& e) {
        Report(e, "s_ReadFrame");
    }
}

// Receives the device's answers for both groups. gs_ApplyCallback tells whether an answer belongs
// to the given group, and a group that isn't created is passed over.
void frm_DevSpecificConfig::Callback(const hv::Variant& values, std::int32_t groupId,
                                     std::int32_t count, const hv::Variant& items,
                                     const hv::Variant& qualities) {
    try {
        if (t_PageGroup.Created &&
            binding::gs_ApplyCallback(t_PageGroup, values, groupId, count, items, qualities)) {
            const auto& tags = t_PageGroup.MultiTags;
            for (const auto& t : tags) {
                // Form_Load reads this value once for the layout; one that arrives later is stored
                // but does not move the sections.
                if (t.DeviceTag == "SysInfo-CFGRecommendations")
                    l_Recommendations = WholeOrOverflow(t.DeviceValue);
                if (t.DeviceTag == "SysInfo-CfgDone") PushDone(t);
            }
            // The sections are laid out from the recommendations: the page has its data once
            // every tag has come, not with a first report that carries only some.
            b_PageDataReceived = std::all_of(tags.begin(), tags.end(), [](const auto& t) {
                // An unsupported tag counts as answered. Otherwise one missing register would hold
                // Form_Load until its wait timed out.
                return !t.Supported() || t.Received;
            });
            s_UpdateDoneDisplay();
        }
        if (t_StatusGroup.Created &&
            binding::gs_ApplyCallback(t_StatusGroup, values, groupId, count, items, qualities)) {
            // The status group holds a single tag, so its value is at index 0. The received flag
            // is set last, so the waiting s_ReadStatus finds the new status already stored.
            if (!t_StatusGroup.MultiTags.empty())
                l_CommandStatus = WholeOrOverflow(t_StatusGroup.MultiTags[0].DeviceValue);
            b_StatusReceived = true;
        }
    } catch (const std::exception& e) {
        Report(e, "o_ActiveDevEvents_Callback");
    }
}

// Turns the bound values into what the user sees. It reads the controls rather than the tags, so
// the values must have been applied to them first.
void frm_DevSpecificConfig::s_UpdateDoneDisplay() {
    const bool tnzDone = Get(W("ctx_chkTNZDone"), "CheckBoxValue").toBool();
    // The same icon and label serve two messages. With FidElimActive at 0 they always show the
    // "disabled" text and trimming is blocked; with any other value they appear only when trimming
    // is done.
    if (Get(W("ctx_cboFidElimActive"), "OutputValue").toInt() == 0) {
        img_info[0]->show();
        lbl_TNZDone->setText(AppQ("APPID_FRMDEVSPECCONF_TNZDISABLED"));
        lbl_TNZDone->show();
        b_TNZAllowed = false;
    } else {
        img_info[0]->setVisible(tnzDone);
        lbl_TNZDone->setVisible(tnzDone);
        lbl_TNZDone->setText(AppQ("APPID_FRMDEVSPECCONF_TNZDONE"));
        b_TNZAllowed = true;
    }
    // b_TNZAllowed is kept as a member so that DeviceLock can work out this same condition on
    // unlocking without reading the device again.
    cmd_TrimNearZone->setEnabled(!o_ActiveDevice->LockState && o_ActiveDevice->DeviceState() &&
                                 !o_ActiveDevice->DeviceReadOnly && b_TNZAllowed);
    const bool pep = Get(W("ctx_chkPEPDone"), "CheckBoxValue").toBool();
    img_info[1]->setVisible(pep);
    lbl_PEPDone->setVisible(pep);
    const bool vc = Get(W("ctx_chkVCDone"), "CheckBoxValue").toBool();
    img_info[2]->setVisible(vc);
    lbl_VCDone->setVisible(vc);
}

void frm_DevSpecificConfig::cmd_Read_Click() {
    Hourglass hourglass;
    s_ReadFrame();
}

// The inner try reports a failed store or reread and lets the CFail check after it still run, so
// the user gets that message as well.
void frm_DevSpecificConfig::cmd_Store_Click() {
    Hourglass hourglass;
    binding::StoreNotice notice;
    try {
        try {
            s_CreateControlArray();
            // A store that failed keeps the frame's edits, unread over.
            const bool failed = binding::StoreFailed(
                binding::gfla_StoreSmartControls(m_controlList, m_linked, m_records));
            if (!failed && !o_ActiveDevice->DeviceState()) {
                // The flag has to drop first, or s_ReadFrame would skip the offline read and the
                // page would keep its old values.
                m_readOffline = false;
                s_ReadFrame();
            }
        } catch (const std::exception& e) {
            Report(e, "s_StoreFrame");
        }
        if (o_ActiveDevice->CFail)
            gfl_ShellMsgBox(AppText("APPID_FRMINFOWND_STORECFAIL"), kStyleOKOnly,
                            AppText("APPID_APPNAME"));
    } catch (const std::exception& e) {
        Report(e, "cmd_Finish_Click");
    }
}

void frm_DevSpecificConfig::cmd_Close_Click() {
    o_User().s_SpecificConfig();
    close();
}

void frm_DevSpecificConfig::cmd_Help_Click() {
    gs_GetHelp(std::string("ScreenID_") + kForm);
}

// Follows a change of the device's lock while the page is open. Three buttons depend on the lock
// alone; cmd_TrimNearZone has further conditions, so unlocking does not always enable it.
void frm_DevSpecificConfig::DeviceLock(bool state) {
    binding::gs_SetSmartControlsReadOnly(this, state);
    for (QPushButton* b : {cmd_PEPSetup, cmd_CalibrateVaporCompensation, cmd_ChangeMaxVaporDC})
        b->setEnabled(!state);
    if (state)
        cmd_TrimNearZone->setEnabled(false);
    else
        cmd_TrimNearZone->setEnabled(!o_ActiveDevice->LockState && o_ActiveDevice->DeviceState() &&
                                     !o_ActiveDevice->DeviceReadOnly && b_TNZAllowed);
}

// Gives the distance 0.5, scaled by the unit's factor, as text for the "too close" message. With a
// factor of 39.37 for unit 5 it is 19.685, rounded to one decimal: "19.7 in".
std::string frm_DevSpecificConfig::DistanceText(std::int32_t unit) {
    struct Pattern {
        std::int32_t unit;
        int decimals;
        const char* suffix;
    };
    static constexpr Pattern kPatterns[] = {
        {0, 0, " mm"}, {1, 3, " m"}, {5, 1, " in"}, {6, 3, " ft"}, {7, 1, " cm"}};
    Pattern p{unit, 3, " m"};
    for (const Pattern& x : kPatterns)
        if (x.unit == unit) p = x;
    const double value = 0.5 * gfd_GetUnitFactor(0, 1, unit);
    // Going through text and back drops trailing zeros: 0.500 becomes 0.5. The 15 digits below
    // keep binary remainders out of the text, so 19.7 is not written as 19.699999.
    const double rounded = hv::forms::Val(hv::forms::FormatFixed(value, p.decimals));
    return QString::number(rounded, 'g', 15).toStdString() + p.suffix;
}

// Reads the command status once, by making a group, waiting for its answer and destroying it
// again. The result is left in l_CommandStatus, which keeps its earlier value if no answer comes.
void frm_DevSpecificConfig::s_ReadStatus() {
    try {
        m_status = {};
        m_status.DeviceTag = "SysInfo-DeviceCommandStatus";
        m_status.RegisterType = 1;
        m_status.DeviceTagNotFound = o_ActiveDevice->fb_GetDeviceTagStatus(m_status.DeviceTag, 1);
        // Cleared before each request, or the answer to the previous one would end the wait at
        // once.
        b_StatusReceived = false;
        // Cleared so that a value found after the call comes from this group's creation and not
        // from an earlier failure.
        Ctx().gl_LastError = 0;
        t_StatusGroup = binding::gft_CreateSmartControlGroup({}, {m_status}, t_StatusGroup);
        try {
            if (Ctx().gl_LastError != 0) throw GdxError(Ctx().gl_LastError, "");
            if (t_StatusGroup.Created) {
                const auto r = hv::forms::WaitFor([this] { return b_StatusReceived; }, kAnswerBound,
                                                  &Ctx().gb_EndProgram);
                if (r == hv::forms::WaitResult::TimedOut)
                    throw GdxError(kErrUnknown, "The device did not answer in time.");
            }
        } catch (const std::exception& e) {
            Report(e, "s_ReadStatus");
        }
        // The inner try lets this run after an error or a timeout too, so no group is left behind
        // and the next poll can create its own.
        if (t_StatusGroup.Created) {
            o_ActiveDevice->s_DestroyGroup(t_StatusGroup.GroupName, t_StatusGroup.CancelID);
            t_StatusGroup.Created = false;
        }
    } catch (const std::exception& e) {
        Report(e, "s_ReadStatus");
    }
}

void frm_DevSpecificConfig::cmd_ChangeMaxVaporDC_Click() {
    if (!o_ActiveDevice) return;
    // The wizard gets the top-level window as its owner when this page sits inside another widget,
    // and the page itself otherwise. The hourglass is created only after the wizard has returned.
    calib::frm_ChangeMaxDCWizard::Run(parentWidget() ? window() : this);
    Hourglass hourglass;
    SleepDoEvents(100);
    cmd_Read_Click();
}

void frm_DevSpecificConfig::cmd_PEPSetup_Click() {
    if (!o_ActiveDevice) return;
    calib::frm_PEPWizard::Run(parentWidget() ? window() : this);
    cmd_Read_Click();
}

// Checks the device again although the button is normally disabled in these cases, and also
// requires the trim capability, which the button's state does not reflect.
void frm_DevSpecificConfig::cmd_TrimNearZone_Click() {
    if (!o_ActiveDevice || !o_ActiveDevice->DeviceState() ||
        !o_ActiveDevice->CapabilityTrimNearZone)
        return;
    calib::frm_TrimNearZone::Run(parentWidget() ? window() : this);
    cmd_Read_Click();
}

// Checks the surface distance, asks for confirmation, starts the calibration and polls the status
// until the running bit clears or time runs out. Failures after the first check end in the catch
// below, which reports them all with the same text.
void frm_DevSpecificConfig::cmd_CalibrateVaporCompensation_Click() {
    if (!o_ActiveDevice || !o_ActiveDevice->DeviceState()) return;
    QWidget* main = parentWidget() ? window() : nullptr;
    // A page with a parent can still be its own top-level window. It is then left enabled, as it
    // would otherwise disable itself.
    const auto mainEnabled = [&](bool on) {
        if (main && main != this) main->setEnabled(on);
    };
    try {
        {
            Hourglass hourglass;
            mainEnabled(false);
            hv::Variant status;
            o_ActiveDevice->fl_GetSingleRegValue("VaporCompInfo-Status_RR0", 1, status);
            std::string bitName = "RE_Distance_Close_To_Search_Limit";
            const std::int16_t bit =
                o_ActiveDevice->fi_GetBitIndex("VaporCompInfo-Status_RR0", 1, bitName);
            HRESULT hr = S_OK;
            const double v = status.ToDouble(&hr);
            // The bit is tested only if the value converts to a number and the device knows the
            // bit's name (index 0 or above). If either is missing, the surface does not count as
            // too close and the question follows.
            const bool tooClose =
                SUCCEEDED(hr) && bit >= 0 && o_ActiveDevice->fb_CheckBit(WholeOrOverflow(v), bit);
            mainEnabled(true);
            if (tooClose) {
                const std::int32_t unit =
                    Ctx().o_AppSettings ? Ctx().o_AppSettings->LengthUnit() : 1;
                gfl_ShellMsgBox(cls_Language::fc_SubstituteValuesInString(
                                    AppText("APPID_MSG_VC_SURF_TOO_CLOSE"), {DistanceText(unit)}),
                                kStyleExclamation | kStyleOKCancel, "");
                return;
            }
        }
        std::string question = AppText("APPID_FRMSPECIFICCONFIG_VC_QUESTIONPART1");
        QWidget* rr = W("ctx_cboRRType");
        question += binding::Call(rr, "GetEnumEntryText", Reg(rr).DeviceValue().toInt())
                        .toString()
                        .toStdString();
        question += AppText("APPID_FRMSPECIFICCONFIG_VC_QUESTIONPART2");
        // Only "yes" goes on; "no" and "cancel" both leave without starting anything.
        if (gfl_ShellMsgBox(question, kStyleYesNoCancel | kStyleQuestion,
                            AppText("APPID_FRMDEVSPECCONF_VCCALIBRATE")) != kAnswerYes)
            return;
        Hourglass hourglass;
        const std::int32_t result = o_ActiveDevice->fl_CalibrateVC();
        // Comes before the first status read: if the device had not yet set its running bit, the
        // loop below would end after one pass.
        SleepDoEvents(800);
        if (result != 0) throw GdxError(result, "");
        gs_ProgressBarShow(60, AppText("APPID_FRMDEVSPECIFICCONFIG_VCCALIB"));
        const auto until = std::chrono::steady_clock::now() + kCalibrationBound;
        bool timedOut = false;
        do {
            s_ReadStatus();
            if (Ctx().gb_EndProgram) break;
            // The limit is checked after each status read, so the loop runs at least once and can
            // pass the limit by the length of one read.
            if (std::chrono::steady_clock::now() > until) timedOut = true;
        } while ((l_CommandStatus & kCommandRunning) && !timedOut);
        gs_ProgressBarHide();
        // Three ways to fail: the device sets the failed bit, CFail is set, or the time ran out. A
        // status of 4 ends the loop and fails here; a status of 0 with no other fault counts as
        // completed.
        if ((l_CommandStatus & kCommandFailed) || o_ActiveDevice->CFail || timedOut) {
            gs_AddInfoMessage(AppText("APPID_FRMSPECIFICCONFIG_VC_FAILED"));
            throw GdxError(-122, "");
        }
        gfl_ShellMsgBox(AppText("APPID_FRMSPECIFICCONFIG_VC_COMPLETED"), kStyleInformation,
                        AppText("APPID_FRMADVGUIDED_TAB_4"));
        gs_AddInfoMessage(AppText("APPID_FRMSPECIFICCONFIG_VC_COMPLETED"));
        s_ReadFrame();
    } catch (const std::exception& e) {
        // An error during the distance check would otherwise leave the main window disabled.
        // Enabling it a second time changes nothing.
        mainEnabled(true);
        Report(e, "cmd_CalibrateVaporCompensation_Click", "APPID_FRMSPECIFICCONFIG_VC_FAILED");
    }
}

// Takes every control with a known prefix out of the tab chain, then puts back only those listed
// below, in that order. A new control is therefore skipped by the Tab key until its name is added
// to the list.
void frm_DevSpecificConfig::s_SetTabOrder() {
    try {
        static const char* kPrefixes[] = {"txt", "cbo", "ctx", "opt", "chk",
                                          "cmd", "pic", "grd", "lst"};
        for (QWidget* c : findChildren<QWidget*>()) {
            const QString p = c->objectName().left(3).toLower();
            for (const char* k : kPrefixes)
                if (p == k) SetTabStop(c, false);
        }
        std::int16_t n = 0;
        QWidget* previous = nullptr;
        for (const char* name :
             {"cmd_TrimNearZone", "cmd_PEPSetup", "cmd_CalibrateVaporCompensation",
              "cmd_ChangeMaxVaporDC", "ctx_cboTankMaterial", "cmd_Read", "cmd_Store", "cmd_Close",
              "cmd_Help"}) {
            QWidget* c = W(name);
            // Unsupported controls use up no index: without ctx_cboTankMaterial, cmd_Read gets 4
            // instead of 5, and the chain links straight from cmd_ChangeMaxVaporDC to it.
            if (!Supported(c)) continue;
            AttributesOf(c).tabIndex = n++;
            SetTabStop(c, true);
            if (previous) QWidget::setTabOrder(previous, c);
            previous = c;
        }
    } catch (const std::exception& e) {
        Report(e, "s_SetTabOrder", nullptr, true);
    }
}

// The window stays open only if there are unstored edits and the user declines to lose them. If
// the check itself fails, the error is reported and the window closes. Closing deletes the form,
// which leads to Unload.
void frm_DevSpecificConfig::closeEvent(QCloseEvent* e) {
    try {
        if (HoldsUnstoredEdits(this) && !gfb_CloseLosingChanges()) return e->ignore();
    } catch (const std::exception& x) {
        Report(x, "Form_QueryUnload");
    }
    e->accept();
}

void frm_DevSpecificConfig::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (isMinimized()) return;
    const double tpp = TwipsPerPixel(this);
    // Its design width; its sections scroll in any height.
    const int minW = int(10215 / tpp + 0.5);
    // This resize brings on another resizeEvent, which stops here because the width then equals
    // the minimum. At 15 twips per pixel the minimum is 681 pixels.
    if (width() < minW) resize(minW, height());
}

// Undoes what Form_Load set up, at most once thanks to m_closing. It also copes with a load that
// stopped halfway, since each step checks whether there is something to give back.
void frm_DevSpecificConfig::Unload() {
    if (m_closing) return;
    m_closing = true;
    // Cut first, so that no device event reaches the form while its group and handlers are being
    // removed.
    for (const auto& c : m_deviceEvents) disconnect(c);
    try {
        if (t_PageGroup.Created && o_ActiveDevice)
            o_ActiveDevice->s_DestroyGroup(t_PageGroup.GroupName, t_PageGroup.CancelID);
        t_PageGroup.Created = false;
    } catch (const std::exception& e) {
        Report(e, "Form_Unload");
    }
    auto& settings = Ctx().o_AppSettings;
    if (settings && m_unitsHandler >= 0) settings->RemoveOutputUnitsChange(m_unitsHandler);
    if (settings && m_counted) {
        settings->FormCount(std::int16_t(settings->FormCount() - 1));
        m_counted = false;
    }
    fl_SaveWindowState(this);
    // Released last, because destroying the group above still needs the device.
    o_ActiveDevice.reset();
}

}  // namespace gdx::pages
