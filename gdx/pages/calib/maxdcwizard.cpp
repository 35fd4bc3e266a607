#include "gdx/pages/calib/maxdcwizard.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/widgetpack/common.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/calib/unload.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/pagekit.h"

namespace gdx::pages::calib {

namespace w = hv::widgetpack;

namespace {

constexpr const char* kForm = "frm_ChangeMaxDCWizard";
constexpr const char* kTag = "APPID_COMMON_VCDCWIZARD";

w::ctx_GDXTextBox* Entry(QWidget* page, const char* name, const char* tag, int unitType,
                         const char* min = "") {
    auto* t = Widget<w::ctx_GDXTextBox>(page, name, tag, "VRN", min);
    t->setProperty("UnitType", unitType);
    t->setProperty("EntryType", w::ctx_GDXTextBox::Numeric);
    // Not read yet.
    t->setProperty("DeviceValue", -1);
    t->setMinimumSize(140, 24);
    return t;
}

w::ctx_GDXLabel* Name(QWidget* page, const char* name, const char* tag, const char* min = "") {
    auto* l = Widget<w::ctx_GDXLabel>(page, name, tag, "VRN", min);
    l->setProperty("ShowStatusIcon", false);
    l->setMinimumSize(200, 24);
    return l;
}

}  // namespace

frm_ChangeMaxDCWizard::frm_ChangeMaxDCWizard(QWidget* owner) : QDialog(owner) {
    setObjectName(kForm);
    setProperty("Tag", kTag);
    setModal(true);
    auto* v = new QVBoxLayout(this);
    for (int i = 0; i < 3; ++i) {
        fm_Frame[std::size_t(i)] = new QWidget(this);
        fm_Frame[std::size_t(i)]->setObjectName(QString("fm_Frame%1").arg(i));
        fm_Frame[std::size_t(i)]->setMinimumSize(420, 140);
        v->addWidget(fm_Frame[std::size_t(i)]);
    }
    {
        auto* l = new QVBoxLayout(fm_Frame[0]);
        l->addWidget(Caption(fm_Frame[0], "lbl_Step1", "APPID_FRMVCDCWIZARD_LBLHOWTOSPECIFY"));
        const char* keys[2] = {"APPID_FRMVCDCWIZARD_OPTENTERMAXPRESSURETEMP",
                               "APPID_FRMVCDCWIZARD_OPTENTERMAXDC"};
        for (int i = 0; i < 2; ++i) {
            opt_Enter[std::size_t(i)] = new QRadioButton(AppQ(keys[i]), fm_Frame[0]);
            opt_Enter[std::size_t(i)]->setObjectName(QString("opt_Enter%1").arg(i));
            opt_Enter[std::size_t(i)]->setProperty("Tag", keys[i]);
            l->addWidget(opt_Enter[std::size_t(i)]);
        }
        opt_Enter[0]->setChecked(true);
        l->addStretch();
    }
    {
        auto* l = new QFormLayout(fm_Frame[1]);
        l->addRow(Caption(fm_Frame[1], "lbl_EnterMaxPressureAndTemp",
                          "APPID_FRMVCDCWIZARD_LBLENTERMAXPRESSURETEMP"));
        ctx_txtMaxPressure =
            Entry(fm_Frame[1], "ctx_txtMaxPressure", "Sip-MaxPressure", w::PRESSURE);
        l->addRow(Name(fm_Frame[1], "ctx_lblMaxPressure", "Sip-MaxPressure"), ctx_txtMaxPressure);
        ctx_txtMaxTemp = Entry(fm_Frame[1], "ctx_txtMaxTemp", "Sip-MaxTemperature", w::TEMPERATURE);
        l->addRow(Name(fm_Frame[1], "ctx_lblMaxTemp", "Sip-MaxTemperature"), ctx_txtMaxTemp);
    }
    {
        auto* l = new QFormLayout(fm_Frame[2]);
        l->addRow(Caption(fm_Frame[2], "lbl_EnterMaxDC", "APPID_VCDCWIZARD_LBLENTERMAXDC"));
        ctx_txtMaxDC = Entry(fm_Frame[2], "ctx_txtMaxDC", "Sip-MaxVaporDC", w::None, "2A2");
        l->addRow(Name(fm_Frame[2], "ctx_lblMaxDC", "Sip-MaxVaporDC", "2A2"), ctx_txtMaxDC);
    }
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* key) {
        auto* b = new QPushButton(AppQ(key), this);
        b->setObjectName(name);
        b->setProperty("Tag", key);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch();
    cmd_Prev = button("cmd_Prev", "APPID_FRMWIZARD_CMDPREVIOUS");
    cmd_Next = button("cmd_Next", "APPID_FRMWIZARD_CMDNEXT");
    cmd_Finish = button("cmd_Finish", "APPID_FRMWIZARD_CMDFINISH");
    cmd_Cancel = button("cmd_Cancel", "APPID_CMDCANCEL");
    v->addLayout(buttons);
    connect(cmd_Prev, &QPushButton::clicked, this, [this] { cmd_Prev_Click(); });
    connect(cmd_Next, &QPushButton::clicked, this, [this] { cmd_Next_Click(); });
    connect(cmd_Finish, &QPushButton::clicked, this, [this] { cmd_Finish_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });
    for (int i = 0; i < 3; ++i) {
        m_groups[std::size_t(i)].GroupName =
            std::string(kForm) + (i == 0 ? "0" : std::to_string(10 * i));
        m_groups[std::size_t(i)].TransID = m_groups[std::size_t(i)].CancelID =
            m_groups[std::size_t(i)].GroupID = kGroupBase + i;
    }
}

frm_ChangeMaxDCWizard::~frm_ChangeMaxDCWizard() {
    Unload();
}

bool frm_ChangeMaxDCWizard::Run(QWidget* owner) {
    frm_ChangeMaxDCWizard wizard(owner);
    wizard.Form_Load();
    wizard.exec();
    return wizard.Stored();
}

void frm_ChangeMaxDCWizard::Form_Load() {
    try {
        setWindowTitle(AppQ(kTag));
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        if (auto& s = Ctx().o_AppSettings) {
            s->FormCount(std::int16_t(s->FormCount() + 1));
            m_counted = true;
        }
        if (o_ActiveDevice) {
            cls_VIDevice* d = o_ActiveDevice.get();
            m_events = {
                connect(d, &cls_VIDevice::Callback, this,
                        [this](const hv::Variant& values, std::int32_t, std::int32_t groupId,
                               std::int32_t count, const hv::Variant& items, const hv::Variant& q) {
                            QApplication::restoreOverrideCursor();
                            for (auto& g : m_groups)
                                if (g.Created &&
                                    binding::gs_ApplyCallback(g, values, groupId, count, items, q))
                                    break;
                        }),
                connect(d, &cls_VIDevice::CloseConfigForms, this, [this] { cmd_Cancel_Click(); }),
            };
        }
        binding::gs_LoadSmartControls(this);
        ShowPage(0);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

void frm_ChangeMaxDCWizard::ShowPage(int page) {
    m_page = page;
    for (int i = 0; i < 3; ++i) fm_Frame[std::size_t(i)]->setVisible(i == page);
    cmd_Prev->setEnabled(page != 0);
    cmd_Next->setVisible(page == 0);
    cmd_Finish->setVisible(page != 0);
}

binding::ControlList frm_ChangeMaxDCWizard::Controls(int page) const {
    if (page == 1) return {ctx_txtMaxPressure, ctx_txtMaxTemp};
    if (page == 2) return {ctx_txtMaxDC};
    return {};
}

void frm_ChangeMaxDCWizard::s_ReadFrame(int page) {
    try {
        cls_VIDevice& d = *o_ActiveDevice;
        if (d.DeviceState()) {
            for (int i = 0; i < 3; ++i)
                if (i != page && m_groups[std::size_t(i)].Created)
                    d.s_EnableCallBack(m_groups[std::size_t(i)].GroupName, false);
            auto& g = m_groups[std::size_t(page)];
            if (g.Created)
                d.s_EnableCallBack(g.GroupName, true);
            else
                g = binding::gft_CreateSmartControlGroup(Controls(page), {}, g);
        } else if (!m_readOffline[std::size_t(page)]) {
            std::vector<binding::MultiControlTag> none;
            binding::gs_ReadSmartControls(Controls(page), {}, none);
            m_readOffline[std::size_t(page)] = true;
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_ReadFrame", false);
    }
}

bool frm_ChangeMaxDCWizard::s_StoreFrame(int page) {
    try {
        std::vector<binding::MultiControlTag> none;
        const auto codes = binding::gfla_StoreSmartControls(Controls(page), {}, none);
        if (!o_ActiveDevice->DeviceState()) s_ReadFrame(page);
        for (std::int32_t c : codes)
            if (c != 0) return false;
        return !o_ActiveDevice->CFail;
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_StoreFrame", false);
        return false;
    }
}

bool frm_ChangeMaxDCWizard::fb_ValidateFrame(int page) {
    try {
        for (QObject* c : Controls(page)) {
            if (!Supported(c)) continue;
            if (binding::Get(c, "InvalidEntry").toBool()) {
                gfl_ShellMsgBox(AppText("APPID_FRMWIZARD_MSGINVALIDENTRY"), kStyleExclamation,
                                AppText(kTag));
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fb_ValidateFrame", false);
        return false;
    }
}

void frm_ChangeMaxDCWizard::cmd_Next_Click() {
    const int page = opt_Enter[0]->isChecked() ? 1 : 2;
    w::ctx_GDXTextBox* first = page == 1 ? ctx_txtMaxPressure : ctx_txtMaxDC;
    if (binding::Get(first, "DeviceValue").toDouble() == -1)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowPage(page);
    s_ReadFrame(page);
    first->setFocus();
}

void frm_ChangeMaxDCWizard::cmd_Prev_Click() {
    Hourglass busy;
    ShowPage(0);
}

void frm_ChangeMaxDCWizard::cmd_Finish_Click() {
    try {
        const bool pressure = opt_Enter[0]->isChecked();
        if (!fb_ValidateFrame(pressure ? 1 : 2)) return;
        Hourglass busy;
        // The choice not taken gets its neutral values, in the registers' device units.
        if (pressure) {
            ctx_txtMaxDC->setModifiedValue(1);
        } else {
            ctx_txtMaxPressure->setModifiedValue(1);
            ctx_txtMaxTemp->setModifiedValue(20);
        }
        const bool first = s_StoreFrame(1);
        SleepDoEvents(200);
        const bool second = s_StoreFrame(2);
        if (!first || !second) {
            // Not done: the wizard stays open on its page, so the user can store again or cancel.
            gfl_ShellMsgBox(AppText("APPID_FRMINFOWND_STORECFAIL"), 0, AppText("APPID_APPNAME"));
            return;
        }
        m_stored = true;
        o_User().s_ChangeMaxDCWizardComplete();
        done(QDialog::Accepted);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Finish_Click", false);
    }
}

void frm_ChangeMaxDCWizard::cmd_Cancel_Click() {
    done(QDialog::Rejected);
}

void frm_ChangeMaxDCWizard::Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    UnloadWizard(o_ActiveDevice.get(), m_events, m_groups, m_counted, kForm, true);
}

}  // namespace gdx::pages::calib
