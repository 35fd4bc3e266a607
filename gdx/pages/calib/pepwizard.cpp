#include "gdx/pages/calib/pepwizard.h"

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
#include "platform/forms/wait.h"

namespace gdx::pages::calib {

namespace w = hv::widgetpack;

namespace {

constexpr const char* kForm = "frm_PEPWizard";
constexpr const char* kTypes = "VRN";
constexpr const char* kMin = "2A2";
constexpr int kUnitDC = 46;

// Bits of the PEP status word and of the device command status.
constexpr std::int32_t kProbeEndPage = 1 << 1, kEmptyCalibrated = 1 << 2, kEmptyFailed = 1 << 4,
                       kFilledFailed = 1 << 7, kEstimateReady = 1 << 8;

constexpr const char* kHelpKeys[] = {"APPID_PEPWIZARD_FMHELP0", "APPID_PEPWIZARD_FMHELP1",
                                     "APPID_PEPWIZARD_FMHELP2", "APPID_PEPWIZARD_FMHELP3",
                                     "APPID_PEPWIZARD_FMHELP4", "APPID_PEPWIZARD_FMHELP5",
                                     "APPID_PEPWIZARD_FMHELP6"};

w::ctx_GDXTextBox* DCBox(QWidget* parent, const char* name, const char* tag, bool input) {
    auto* t = Widget<w::ctx_GDXTextBox>(parent, name, tag, kTypes, kMin);
    t->setProperty("UnitType", kUnitNone);
    t->setProperty("EntryType", w::ctx_GDXTextBox::Numeric);
    for (const char* p : {"DeviceUnit", "OutputUnit", "DefaultUnit"}) t->setProperty(p, kUnitDC);
    t->setProperty("UnitLabelCaption", "");
    t->setProperty("RegisterType", input ? 1 : 0);
    t->setMinimumSize(120, 24);
    return t;
}

w::ctx_GDXLabel* Name(QWidget* parent, const char* name, const char* tag) {
    auto* l = Widget<w::ctx_GDXLabel>(parent, name, tag, kTypes, kMin);
    l->setProperty("ShowStatusIcon", false);
    l->setMinimumSize(200, 24);
    return l;
}

[[noreturn]] void Raise(std::int32_t code) {
    throw GdxError(code, "");
}

void Check(std::int32_t rc) {
    if (rc != 0) Raise(rc);
}

}  // namespace

frm_PEPWizard::frm_PEPWizard(QWidget* owner) : QDialog(owner) {
    setObjectName(kForm);
    setProperty("Tag", "APPID_COMMON_PEPWIZARD");
    setWindowTitle(AppQ("APPID_COMMON_PEPWIZARD"));
    setModal(true);
    auto* v = new QVBoxLayout(this);
    lbl_Help = new QLabel(this);
    lbl_Help->setObjectName("lbl_Help");
    lbl_Help->setWordWrap(true);
    lbl_Help->setMinimumSize(460, 60);
    v->addWidget(lbl_Help);
    const char* frames[6] = {"APPID_COMMON_DEVICEPROPERTIES",  "APPID_COMMON_DEVICETAG",
                             "APPID_COMMON_ANTENNA",           "APPID_FRMTANKGUIDED_TAB_0",
                             "APPID_FRMWIZARD_FMTANKGEOMETRY", nullptr};
    for (int i = 0; i < 6; ++i) {
        auto* f = frames[i] ? Box(this, "", frames[i]) : new QGroupBox(this);
        f->setObjectName(QString("fm_Frame%1").arg(i));
        f->setMinimumHeight(150);
        fm_Frame[std::size_t(i)] = f;
        v->addWidget(f);
    }
    const auto next = [&](int page, const char* key) {
        auto* b = new QPushButton(AppQ(key), fm_Frame[std::size_t(page)]);
        b->setObjectName(QString("cmd_Next%1").arg(page));
        b->setProperty("Tag", key);
        return b;
    };
    const auto options = [&](int page, std::array<QRadioButton*, 2>& opts, const char* name,
                             const char* label, const char* a, const char* b) {
        QWidget* f = fm_Frame[std::size_t(page)];
        f->layout()->addWidget(Caption(f, "", label));
        const char* keys[2] = {a, b};
        for (int i = 0; i < 2; ++i) {
            opts[std::size_t(i)] = new QRadioButton(AppQ(keys[i]), f);
            opts[std::size_t(i)]->setObjectName(QString("%1%2").arg(name).arg(i));
            f->layout()->addWidget(opts[std::size_t(i)]);
        }
        opts[0]->setChecked(true);
    };
    // Page 0: the tank's state; the check box only carries the PEP bit.
    options(0, opt_TankState, "opt_TankState", "APPID_PEPWIZARD_ISTHETANKEMPTY",
            "APPID_PEPWIZARD_TANKISEMPTY", "APPID_PEPWIZARD_TANKISFILLED");
    ctx_chkUsePEP = Widget<w::ctx_GDXCheckBox>(
        fm_Frame[0], "ctx_chkUsePEP", "Sip-TankPresentation.Probe_End_Projection", kTypes, kMin);
    ctx_chkUsePEP->hide();
    cmd_Next[0] = next(0, "APPID_FRMWIZARD_CMDNEXT");
    // Page 1: the product DC, with the chart.
    {
        auto* l = new QFormLayout;
        static_cast<QBoxLayout*>(fm_Frame[1]->layout())->addLayout(l);
        ctx_txtProductDC = DCBox(fm_Frame[1], "ctx_txtProductDC", "Sip-PEP_ProductDC", false);
        ctx_txtProductDC->setProperty("ShowUnitLabel", false);
        cmd_DCTable = new QPushButton(fm_Frame[1]);
        cmd_DCTable->setObjectName("cmd_DCTable");
        cmd_DCTable->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        cmd_DCTable->setToolTip(AppQ("APPID_PEPWIZARD_DCTABLE"));
        auto* row = new QHBoxLayout;
        row->addWidget(ctx_txtProductDC);
        row->addWidget(cmd_DCTable);
        l->addRow(Name(fm_Frame[1], "ctx_lblProductDC", "Sip-PEP_ProductDC"), row);
    }
    cmd_Next[1] = next(1, "APPID_FRMWIZARD_CMDFINISH");
    // Page 2: keep the empty-tank calibration?
    options(2, opt_Keep, "opt_Keep", "APPID_PEPWIZARD_KEEP", "APPID_PEPWIZARD_KEEPYES",
            "APPID_PEPWIZARD_KEEPNO");
    cmd_Next[2] = next(2, "APPID_FRMWIZARD_CMDNEXT");
    // Page 3: the probe end.
    {
        auto* l = new QFormLayout;
        static_cast<QBoxLayout*>(fm_Frame[3]->layout())->addLayout(l);
        ctx_cboCenteringDisc = Widget<w::ctx_GDXComboBox>(fm_Frame[3], "ctx_cboCenteringDisc",
                                                          "Sip-CenteringDisc", kTypes, kMin);
        ctx_cboAnchoring = Widget<w::ctx_GDXComboBox>(fm_Frame[3], "ctx_cboAnchoring",
                                                      "Sip-ProbeEndAnchoring", kTypes, kMin);
        l->addRow(Name(fm_Frame[3], "ctx_lblCenteringDisc", "Sip-CenteringDisc"),
                  ctx_cboCenteringDisc);
        l->addRow(Name(fm_Frame[3], "ctx_lblAnchoring", "Sip-ProbeEndAnchoring"), ctx_cboAnchoring);
    }
    cmd_Next[3] = next(3, "APPID_FRMWIZARD_CMDNEXT");
    // Page 4: the device's estimate.
    {
        QWidget* f = fm_Frame[4];
        ctx_txtDCDistance = DCBox(f, "ctx_txtDCDistance", "SysInfo-PEP_RawDCEstUsedDistance", true);
        ctx_txtDCDistance->setProperty("UnitType", 0);
        ctx_txtDCDistance->setProperty("UnitLabelCaption", "mm");
        ctx_txtDCEstimation =
            DCBox(f, "ctx_txtDCEstimation", "SysInfo-PEP_RawProductDCEstimation", true);
        ctx_txtDCDistance->hide();
        ctx_txtDCEstimation->hide();
        lbl_DCWithEstimation = new QLabel(f);
        lbl_DCWithEstimation->setObjectName("lbl_DCWithEstimation");
        lbl_DCWithEstimation->setWordWrap(true);
        f->layout()->addWidget(lbl_DCWithEstimation);
        auto* l = new QFormLayout;
        static_cast<QBoxLayout*>(f->layout())->addLayout(l);
        ctx_txtEstimationProductDC =
            DCBox(f, "ctx_txtEstimationProductDC", "Sip-PEP_ProductDC", false);
        l->addRow(Name(f, "ctx_lblEstimationProductDC", "Sip-PEP_ProductDC"),
                  ctx_txtEstimationProductDC);
    }
    cmd_Next[4] = next(4, "APPID_FRMWIZARD_CMDFINISH");
    // Page 5: the progress lines.
    {
        auto* l = new QVBoxLayout(fm_Frame[5]);
        lbl_Progress = new QLabel(fm_Frame[5]);
        lbl_Progress->setObjectName("lbl_Progress");
        lbl_Progress->setWordWrap(true);
        l->addWidget(lbl_Progress);
        l->addStretch();
        cmd_FakeNext = new QPushButton(AppQ("APPID_FRMWIZARD_CMDNEXT"), fm_Frame[5]);
        cmd_FakeNext->setObjectName("cmd_FakeNext");
        cmd_FakeNext->setEnabled(false);
        l->addWidget(cmd_FakeNext, 0, Qt::AlignRight);
    }
    for (int i = 0; i < 5; ++i) {
        QWidget* f = fm_Frame[std::size_t(i)];
        static_cast<QBoxLayout*>(f->layout())->addStretch();
        f->layout()->addWidget(cmd_Next[std::size_t(i)]);
        f->layout()->setAlignment(cmd_Next[std::size_t(i)], Qt::AlignRight);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmd_Cancel = new QPushButton(AppQ("APPID_CMDCANCEL"), this);
    cmd_Cancel->setObjectName("cmd_Cancel");
    cmd_Help = new QPushButton(AppQ("APPID_COMMON_HELP"), this);
    cmd_Help->setObjectName("cmd_Help");
    buttons->addWidget(cmd_Cancel);
    buttons->addWidget(cmd_Help);
    v->addLayout(buttons);
    connect(cmd_Next[0], &QPushButton::clicked, this, [this] { cmd_Next0_Click(); });
    connect(cmd_Next[1], &QPushButton::clicked, this, [this] { cmd_Next1_Click(); });
    connect(cmd_Next[2], &QPushButton::clicked, this, [this] { cmd_Next2_Click(); });
    connect(cmd_Next[3], &QPushButton::clicked, this, [this] { cmd_Next3_Click(); });
    connect(cmd_Next[4], &QPushButton::clicked, this, [this] { cmd_Next4_Click(); });
    connect(cmd_DCTable, &QPushButton::clicked, this, [this] { cmd_DCTable_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    for (int i = 0; i < 5; ++i) {
        auto& g = m_groups[std::size_t(i)];
        g.GroupName = std::string(kForm) + (i == 0 ? "0" : std::to_string(10 * i));
        g.TransID = g.CancelID = g.GroupID = kGroupBase + i;
    }
    for (QWidget* f : fm_Frame) f->hide();
}

frm_PEPWizard::~frm_PEPWizard() {
    Unload();
}

void frm_PEPWizard::Run(QWidget* owner) {
    frm_PEPWizard wizard(owner);
    wizard.Form_Load();
    wizard.exec();
}

void frm_PEPWizard::Form_Load() {
    try {
        Hourglass busy;
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (auto& s = Ctx().o_AppSettings) {
            s->FormCount(std::int16_t(s->FormCount() + 1));
            m_counted = true;
        }
        cls_VIDevice& d = *o_ActiveDevice;
        m_events = {
            connect(&d, &cls_VIDevice::Callback, this,
                    [this](const hv::Variant& values, std::int32_t, std::int32_t groupId,
                           std::int32_t count, const hv::Variant& items,
                           const hv::Variant& q) { Callback(values, groupId, count, items, q); }),
            connect(&d, &cls_VIDevice::CloseConfigForms, this, [this] { cmd_Cancel_Click(); }),
        };
        gs_LoadLanguageStrings(this);
        binding::gs_LoadSmartControls(this);
        m_order.clear();
        if (Lower(d.DeviceType()) == "vrn") m_order = {0, 1, 2, 3, 4};
        if (m_order.empty()) throw GdxError(9, "Subscript out of range");
        m_page = m_order.front();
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

void frm_PEPWizard::s_ReadFrame(int page) {
    try {
        const binding::ControlList controls = Controls(page);
        std::vector<binding::MultiControlTag> records;
        if (page == 0) records = {PageZeroRecord()};
        if (controls.empty() && records.empty()) return;
        cls_VIDevice& d = *o_ActiveDevice;
        if (d.DeviceState()) {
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
            binding::gs_ReadSmartControls(controls, {}, records);
            if (page == 0) m_pepWord = m_pepOutput = Whole(records[0].DeviceValue);
            m_readOffline[std::size_t(page)] = true;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_ReadFrame", false);
    }
}

binding::MultiControlTag frm_PEPWizard::PageZeroRecord() const {
    binding::MultiControlTag t;
    t.DeviceTag = "Sip-TankPresentation";
    t.RegisterType = 0;
    t.Controls = {ctx_chkUsePEP};
    t.DeviceTagNotFound = o_ActiveDevice->fb_GetDeviceTagStatus(t.DeviceTag, 0);
    t.DeviceTypeNotSupported = ctx_chkUsePEP->property("DeviceTypeNotSupported").toBool();
    t.DeviceVerNotSupported = ctx_chkUsePEP->property("DeviceVerNotSupported").toBool();
    return t;
}

void frm_PEPWizard::s_StoreFrame(int page) {
    std::vector<binding::MultiControlTag> records;
    if (page == 0) {
        records = {PageZeroRecord()};
        records[0].DeviceValue = m_pepWord;
        records[0].OutputValue = m_pepOutput;
        records[0].Modified = m_pepOutput != m_pepWord;
    }
    binding::gfla_StoreSmartControls(Controls(page), {}, records);
    if (!o_ActiveDevice->DeviceState()) s_ReadFrame(page);
}

void frm_PEPWizard::s_ChangeFrame(int step) {
    for (int i = 0; i < 5; ++i) fm_Frame[std::size_t(i)]->hide();
    s_HideProgressFrame();
    m_page = step == 6 ? 1 : step;
    lbl_Help->setText(AppQ(kHelpKeys[step]));
    fm_Frame[std::size_t(m_page)]->show();
    s_ReadFrame(m_page);
    s_SetTabOrder();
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

frm_PEPWizard::Status frm_PEPWizard::s_ReadPEPStatus() {
    // Every reading has the device's answer time; past it the step fails as no answer.
    const std::vector<double> v = ReadOnce(*o_ActiveDevice, kStatusGroup,
                                           {{"PEP_Info-PEP_Status", 1},
                                            {"PEP_Info-PEP_TrimEmptyFailure", 1},
                                            {"PEP_Info-PEP_TrimFilledFailure", 1},
                                            {"SysInfo-DeviceCommandStatus", 1}},
                                           kDeviceAnswerTimeout);
    m_status = {Whole(v[0]), Whole(v[1]), Whole(v[2]), Whole(v[3])};
    return m_status;
}

frm_PEPWizard::Status frm_PEPWizard::WaitForCommand() {
    const auto end = std::chrono::steady_clock::now() + commandBound;
    for (;;) {
        const Status s = s_ReadPEPStatus();
        if ((s.command & kCommandRunning) == 0) return s;
        if (std::chrono::steady_clock::now() + kPollInterval > end || Ctx().gb_EndProgram)
            throw GdxError(kErrCommunicationFailure, gfc_GetErrorText(kErrCommunicationFailure));
        hv::forms::SleepDoEvents(kPollInterval, &Ctx().gb_EndProgram);
    }
}

void frm_PEPWizard::SwitchPEP(bool on) {
    const std::int32_t bit = 1 << ctx_chkUsePEP->BitFieldEntryIndex();
    // Already off: nothing is written.
    if (!on && (m_pepWord & bit) == 0) return;
    m_pepOutput = on ? (m_pepWord | bit) : (m_pepWord & ~bit);
    s_StoreFrame(0);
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
            const Status s = WaitForCommand();
            if ((s.pep & kEmptyFailed) || (s.command & kCommandFailed) || o_ActiveDevice->CFail)
                Raise(s.emptyFailure == 1 ? -119 : s.emptyFailure == 2 ? -120 : -121);
            s_ChangeFrame(1);
        } else {
            AddLine("APPID_PEPWIZARD_WAITCALIBSTATUS");
            s_ShowProgressFrame();
            const Status s = s_ReadPEPStatus();
            AppendDone();
            if (s.pep & kEmptyCalibrated)
                s_ChangeFrame(2);
            else
                s_StartFilledCalibration();
        }
    } catch (const std::exception& e) {
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string text = AppText("APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILED_GENERIC");
        s_HideProgressFrame();
        gs_ReportError(g ? g->Number() : kErrUnknown, text, kForm, "cmd_Next0_Click", false);
        done(QDialog::Rejected);
    }
}

void frm_PEPWizard::s_StartFilledCalibration() {
    if (m_status.pep & kProbeEndPage)
        s_ChangeFrame(3);
    else
        s_FilledCalibDCReset();
}

void frm_PEPWizard::cmd_Next2_Click() {
    if (m_busy) return;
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
    s_RawDCEstimation();
}

void frm_PEPWizard::s_RawDCEstimation() {
    try {
        s_ShowProgressFrame();
        AddLine("APPID_PEPWIZARD_WAITESTRAWDC");
        Check(o_ActiveDevice->fl_EstimateRawDC());
        const Status s = WaitForCommand();
        AppendDone();
        SleepDoEvents(1000);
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

void frm_PEPWizard::Finish(int page) {
    {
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
    if (m_busy || ctx_txtEstimationProductDC->property("InvalidEntry").toBool()) return;
    try {
        Finish(4);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Next4_Click()", false);
    }
}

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
                    gfv_FormatByUnit(shown, ctx_txtDCDistance->property("OutputUnit").toInt());
                const QString distance = unit == "m" || !byUnit ? QString::number(shown, 'f', 3)
                                                                : QString::fromStdString(*byUnit);
                lbl_DCWithEstimation->setText("The device has estimated product DC to " + estimate +
                                              " based on the product distance being " + distance +
                                              " " + unit + ".");
                ctx_txtEstimationProductDC->setModifiedValue(
                    ctx_txtDCEstimation->property("DeviceValue").toDouble());
                ctx_txtEstimationProductDC->s_ForceOutputValueUpdate();
            }
            break;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "o_ActiveDevEvents_Callback", false);
    }
}

void frm_PEPWizard::cmd_Cancel_Click() {
    if (m_busy) return;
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
    QDialog::closeEvent(e);
}

void frm_PEPWizard::cmd_Help_Click() {
    gs_GetHelp(std::string("ScreenID_") + kForm);
}

void frm_PEPWizard::Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    if (m_busy) QApplication::restoreOverrideCursor();
    UnloadWizard(o_ActiveDevice.get(), m_events, m_groups, m_counted, kForm, false);
}

}  // namespace gdx::pages::calib
