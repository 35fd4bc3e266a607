/*
 * Guides the user to the maximum vapour DC, entered directly or given by maximum pressure and
 * temperature. Page 0 holds the choice, page 1 pressure and temperature, page 2 the DC; this
 * number also indexes the frames, the callback groups and the offline read flags. Form_Load
 * fetches the device and connects its signals, so it must run before the first page change. Next
 * shows a page and reads it, and Finish stores both entry pages, the one not chosen with neutral
 * values. Unload, called by the destructor, ends what Form_Load and the reads began.
 */
#include "gdx/pages/calib/maxdcwizard.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/widgetpack/common.h"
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
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/calib/unload.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/rows.h"

namespace gdx::pages::calib {

namespace w = hv::widgetpack;

namespace {

constexpr const char* kForm = "frm_ChangeMaxDCWizard";
constexpr const char* kTag = "APPID_COMMON_VCDCWIZARD";

// An entry of the wizard with its register's name beside it.
PageRow Entry(const char* name, const char* label, const char* tag, int unitType,
              w::ctx_GDXTextBox*& member, const char* min = "") {
    return {.name = name,
            .kind = Ctl::Number,
            .tag = tag,
            .families = "VRN",
            .versions = min,
            .label = label,
            .unitType = unitType,
            .into = member};
}

// The entries are not read yet; they and their names keep their size in the form.
void SetUpEntries(QFormLayout* form, const std::vector<QWidget*>& built) {
    // The list also holds widgets that are no entries, such as the caption; the cast passes over
    // them.
    for (QWidget* c : built) {
        auto* t = qobject_cast<w::ctx_GDXTextBox*>(c);
        if (!t) continue;
        // -1 marks an entry as not read yet; cmd_Next_Click looks for it to decide on the wait
        // cursor.
        binding::Set(t, "DeviceValue", -1);
        t->setMinimumSize(140, 24);
        form->labelForField(t)->setMinimumSize(200, 24);
    }
}

}  // namespace

frm_ChangeMaxDCWizard::frm_ChangeMaxDCWizard(QWidget* owner) : QDialog(owner) {
    setObjectName(kForm);
    binding::Set(this, "Tag", kTag);
    setModal(true);
    auto* v = new QVBoxLayout(this);
    // All three frames share one layout; ShowPage keeps just one of them visible, so they appear
    // as pages in the same place.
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
            binding::Set(opt_Enter[std::size_t(i)], "Tag", keys[i]);
            l->addWidget(opt_Enter[std::size_t(i)]);
        }
        // One choice is set from the start, so cmd_Next_Click can take an unchecked first button
        // to mean the second.
        opt_Enter[0]->setChecked(true);
        l->addStretch();
    }
    auto* pressure = new QFormLayout(fm_Frame[1]);
    SetUpEntries(pressure,
                 BuildRows(fm_Frame[1], pressure,
                           {{.name = "lbl_EnterMaxPressureAndTemp",
                             .kind = Ctl::Caption,
                             .key = "APPID_FRMVCDCWIZARD_LBLENTERMAXPRESSURETEMP"},
                            Entry("ctx_txtMaxPressure", "ctx_lblMaxPressure", "Sip-MaxPressure",
                                  w::PRESSURE, ctx_txtMaxPressure),
                            Entry("ctx_txtMaxTemp", "ctx_lblMaxTemp", "Sip-MaxTemperature",
                                  w::TEMPERATURE, ctx_txtMaxTemp)}));
    auto* dc = new QFormLayout(fm_Frame[2]);
    SetUpEntries(dc, BuildRows(fm_Frame[2], dc,
                               {{.name = "lbl_EnterMaxDC",
                                 .kind = Ctl::Caption,
                                 .key = "APPID_VCDCWIZARD_LBLENTERMAXDC"},
                                Entry("ctx_txtMaxDC", "ctx_lblMaxDC", "Sip-MaxVaporDC", w::None,
                                      ctx_txtMaxDC, "2A2")}));
    BuildButtonLine(this, v,
                    {{.name = "cmd_Prev",
                      .kind = Ctl::Button,
                      .key = "APPID_FRMWIZARD_CMDPREVIOUS",
                      .into = cmd_Prev},
                     {.name = "cmd_Next",
                      .kind = Ctl::Button,
                      .key = "APPID_FRMWIZARD_CMDNEXT",
                      .into = cmd_Next},
                     {.name = "cmd_Finish",
                      .kind = Ctl::Button,
                      .key = "APPID_FRMWIZARD_CMDFINISH",
                      .into = cmd_Finish},
                     {.name = "cmd_Cancel",
                      .kind = Ctl::Button,
                      .key = "APPID_CMDCANCEL",
                      .into = cmd_Cancel}});
    // Connected after BuildButtonLine, which fills in the button pointers used here.
    ConnectClicks(this, {{cmd_Prev, &frm_ChangeMaxDCWizard::cmd_Prev_Click},
                         {cmd_Next, &frm_ChangeMaxDCWizard::cmd_Next_Click},
                         {cmd_Finish, &frm_ChangeMaxDCWizard::cmd_Finish_Click},
                         {cmd_Cancel, &frm_ChangeMaxDCWizard::cmd_Cancel_Click}});
    for (int i = 0; i < 3; ++i) {
        // The names end in 0, 10 and 20, and the three ids of a group are all kGroupBase + i. They
        // must differ between the pages, because a callback is matched to its group by id and
        // callbacks are switched on and off by name.
        m_groups[std::size_t(i)].GroupName =
            std::string(kForm) + (i == 0 ? "0" : std::to_string(10 * i));
        m_groups[std::size_t(i)].TransID = m_groups[std::size_t(i)].CancelID =
            m_groups[std::size_t(i)].GroupID = kGroupBase + i;
    }
}

frm_ChangeMaxDCWizard::~frm_ChangeMaxDCWizard() {
    // The entries still exist at this point; Qt deletes the child widgets later, in the base class
    // destructor.
    Unload();
}

bool frm_ChangeMaxDCWizard::Run(QWidget* owner) {
    frm_ChangeMaxDCWizard wizard(owner);
    wizard.Form_Load();
    wizard.exec();
    // True only if both entry pages were stored; a cancelled wizard gives false.
    return wizard.Stored();
}

void frm_ChangeMaxDCWizard::Form_Load() {
    try {
        setWindowTitle(AppQ(kTag));
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        // m_counted remembers that this wizard was added to the form count. It is handed to
        // UnloadWizard, since without settings nothing was added.
        if (auto& s = Ctx().o_AppSettings) {
            s->FormCount(std::int16_t(s->FormCount() + 1));
            m_counted = true;
        }
        if (o_ActiveDevice) {
            cls_VIDevice* d = o_ActiveDevice.get();
            // The connections are kept so that Unload can pass them on.
            m_events = {
                connect(d, &cls_VIDevice::Callback, this,
                        [this](const hv::Variant& values, std::int32_t, std::int32_t groupId,
                               std::int32_t count, const hv::Variant& items, const hv::Variant& q) {
                            // Ends the wait cursor that cmd_Next_Click sets before the first read
                            // of a page. Qt ignores the call when no override cursor is set, so
                            // further callbacks do no harm.
                            QApplication::restoreOverrideCursor();
                            // The first created group that accepts the callback ends the search;
                            // groups of pages not visited yet are skipped.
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

// Changes only what is visible and reads nothing. Finish is offered on the entry pages alone, and
// Previous is greyed on page 0 instead of hidden.
void frm_ChangeMaxDCWizard::ShowPage(int page) {
    m_page = page;
    for (int i = 0; i < 3; ++i) fm_Frame[std::size_t(i)]->setVisible(i == page);
    cmd_Prev->setEnabled(page != 0);
    cmd_Next->setVisible(page == 0);
    cmd_Finish->setVisible(page != 0);
}

// The entries that belong to a page, for reading, checking and storing alike. Page 0 has only the
// choice and gives an empty list.
binding::ControlList frm_ChangeMaxDCWizard::Controls(int page) const {
    if (page == 1) return {ctx_txtMaxPressure, ctx_txtMaxTemp};
    if (page == 2) return {ctx_txtMaxDC};
    return {};
}

void frm_ChangeMaxDCWizard::s_ReadFrame(int page) {
    try {
        cls_VIDevice& d = *o_ActiveDevice;
        if (d.DeviceState()) {
            // Only the group of the page shown may deliver callbacks, so the others are switched
            // off before this one is created or switched on.
            for (int i = 0; i < 3; ++i)
                if (i != page && m_groups[std::size_t(i)].Created)
                    d.s_EnableCallBack(m_groups[std::size_t(i)].GroupName, false);
            auto& g = m_groups[std::size_t(page)];
            // The first visit creates the group, using the name and ids from the constructor;
            // later visits only switch it on again.
            if (g.Created)
                d.s_EnableCallBack(g.GroupName, true);
            else
                g = binding::gft_CreateSmartControlGroup(Controls(page), {}, g);
        } else if (!m_readOffline[std::size_t(page)]) {
            // Off line a page is read once. Coming back to it leaves the entries as they are,
            // edits included.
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
        // A store that failed keeps the frame's edits, unread over.
        if (binding::StoreFailed(binding::gfla_StoreSmartControls(Controls(page), {}, none)) ||
            o_ActiveDevice->CFail)
            return false;
        // Off line no callback brings the stored values back, so the page is read here, unless
        // that has already happened.
        if (!o_ActiveDevice->DeviceState()) s_ReadFrame(page);
        return true;
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_StoreFrame", false);
        return false;
    }
}

// An error during the check counts as not accepted, so cmd_Finish_Click stores nothing then.
bool frm_ChangeMaxDCWizard::fb_ValidateFrame(int page) {
    try {
        return binding::gfb_EntriesAccepted(Controls(page), AppText(kTag));
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fb_ValidateFrame", false);
        return false;
    }
}

void frm_ChangeMaxDCWizard::cmd_Next_Click() {
    const int page = opt_Enter[0]->isChecked() ? 1 : 2;
    w::ctx_GDXTextBox* first = page == 1 ? ctx_txtMaxPressure : ctx_txtMaxDC;
    // Looks at the first entry only, as it stands for its whole page. On a second visit the value
    // is already there and no wait cursor is needed.
    if (binding::Reg(first).DeviceValue().toDouble() == -1)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // The page is shown before its entry gets the focus, since a hidden entry cannot take it.
    ShowPage(page);
    s_ReadFrame(page);
    first->setFocus();
}

// Stores and discards nothing; the entries keep their edits while the user changes the choice.
void frm_ChangeMaxDCWizard::cmd_Prev_Click() {
    Hourglass busy;
    ShowPage(0);
}

void frm_ChangeMaxDCWizard::cmd_Finish_Click() {
    try {
        // The buttons are on page 0, which is hidden while Finish can be clicked, so this is still
        // the choice that Next acted on.
        const bool pressure = opt_Enter[0]->isChecked();
        // Only the page the user filled in is checked; the other one is overwritten below.
        if (!fb_ValidateFrame(pressure ? 1 : 2)) return;
        Hourglass busy;
        // The choice not taken gets its neutral values, in the registers' device units.
        if (pressure) {
            // Set as a modified value, so that s_StoreFrame writes it although the user never
            // touched the entry.
            ctx_txtMaxDC->setModifiedValue(1);
        } else {
            ctx_txtMaxPressure->setModifiedValue(1);
            ctx_txtMaxTemp->setModifiedValue(20);
        }
        // Both pages are stored in turn even if the first fails; the results are judged together
        // afterwards. A second Finish stores both again.
        const bool first = s_StoreFrame(1);
        SleepDoEvents(200);
        const bool second = s_StoreFrame(2);
        if (!first || !second) {
            // Not done: the wizard stays open on its page, so the user can store again or cancel.
            gfl_ShellMsgBox(AppText("APPID_FRMINFOWND_STORECFAIL"), 0, AppText("APPID_APPNAME"));
            return;
        }
        // Set before done(), because Run reads it as soon as exec returns.
        m_stored = true;
        o_User().s_ChangeMaxDCWizardComplete();
        done(QDialog::Accepted);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Finish_Click", false);
    }
}

// Also the way out for reject and for the device's CloseConfigForms signal, so these ask about
// unstored edits too. If the user declines, the wizard stays open with its entries unchanged.
void frm_ChangeMaxDCWizard::cmd_Cancel_Click() {
    // An entry not yet stored is dropped only once the user says so, as a page asks.
    if (HoldsUnstoredEdits(this) && !gfb_CloseLosingChanges("APPID_UNSTOREDCHANGES_WIZARD_MSGTEXT"))
        return;
    done(QDialog::Rejected);
}

// Escape and the window's close button arrive here and not at cmd_Cancel_Click; without this
// override they would drop edits unasked. done() does not call reject, so there is no loop.
void frm_ChangeMaxDCWizard::reject() {
    cmd_Cancel_Click();
}

void frm_ChangeMaxDCWizard::Unload() {
    // The flag is set before the work starts, so a repeated or nested call returns at once and the
    // form count is not given back twice.
    if (m_unloaded) return;
    m_unloaded = true;
    UnloadWizard(o_ActiveDevice.get(), m_events, m_groups, m_counted, kForm, true);
}

}  // namespace gdx::pages::calib
