/*
 * Lets the user pick the registers to log: a predefined standard or service set, or a custom set
 * assembled from groups of the device's registers. Checking an option sets l_RegisterSet to 0, 1
 * or 2 and refilters the lists. In the custom set, names and units are kept in vectors parallel to
 * the list rows, so each move between the lists must change both sides at the same index. The
 * choice reaches the shared log set and the settings only through cmd_OK_Click.
 */
#include "gdx/reports/logs/logadv.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/reports/formsupport.h"
#include "gdx/reports/logs/reglog.h"

namespace gdx::logs {

namespace {

constexpr const char* kName = "frm_LogAdv";
constexpr std::int32_t kStyleCritical = 16;

// Returns the widget in its own type, so creation and assignment fit in one expression. The object
// name also serves the findChild lookups in s_SetCustomEnabled.
template <class W>
W* Tagged(W* w, const char* name, const char* key) {
    w->setObjectName(name);
    binding::Set(w, "Tag", key);
    return w;
}

// Strips blanks only, not tabs; a text of nothing but blanks becomes empty.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void Box(const char* text, const char* title) {
    gfl_ShellMsgBox(AppText(text), kStyleCritical, AppText(title));
}

}  // namespace

frm_LogAdv::frm_LogAdv(QWidget* parent) : QDialog(parent) {
    setObjectName(kName);
    binding::Set(this, "Tag", "APPID_COMMON_SELECTREG");
    auto* fm_Predefined =
        Tagged(new QGroupBox(this), "fm_Predefined", "APPID_FRMADVLOG_FMPREDEFINED");
    opt_Standard =
        Tagged(new QRadioButton(fm_Predefined), "opt_Standard", "APPID_FRMADVLOG_STANDARD");
    opt_Service = Tagged(new QRadioButton(fm_Predefined), "opt_Service", "APPID_COMMON_MNUSERVICE");
    opt_Custom = Tagged(new QRadioButton(fm_Predefined), "opt_Custom", "APPID_COMMON_CUSTOM");
    auto* sets = new QHBoxLayout(fm_Predefined);
    for (QRadioButton* o : {opt_Standard, opt_Service, opt_Custom}) sets->addWidget(o);
    fm_HIRegType = Tagged(new QGroupBox(this), "fm_HIRegType", "APPID_COMMON_FMREGTYPE");
    opt_IReg = Tagged(new QRadioButton(fm_HIRegType), "opt_IReg", "APPID_FRMADVLOG_OPTIREG");
    opt_HReg = Tagged(new QRadioButton(fm_HIRegType), "opt_HReg", "APPID_FRMADVLOG_OPTHREG");
    auto* kinds = new QHBoxLayout(fm_HIRegType);
    kinds->addWidget(opt_IReg);
    kinds->addWidget(opt_HReg);
    // Checked before the signals are connected, so that no filtering runs while the dialog is
    // being built.
    opt_IReg->setChecked(true);
    auto* lbl_StartReg = Tagged(new QLabel(this), "lbl_StartReg", "APPID_FRMADVLOG_LBLSTARTREGS");
    cbo_StartRegPrefix = new QComboBox(this);
    cbo_StartRegPrefix->setObjectName("cbo_StartRegPrefix");
    auto* lbl_GroupRegs = Tagged(new QLabel(this), "lbl_GroupRegs", "APPID_FRMADVLOG_LBLGROUPREGS");
    lst_GroupRegs = new QListWidget(this);
    lst_GroupRegs->setObjectName("lst_GroupRegs");
    gs_KeepRowsInView(lst_GroupRegs);
    auto* lbl_LogRegs = Tagged(new QLabel(this), "lbl_LogRegs", "APPID_FRMADVLOG_LBLLOGREGS");
    lst_LogRegs = new QListWidget(this);
    lst_LogRegs->setObjectName("lst_LogRegs");
    gs_KeepRowsInView(lst_LogRegs);
    cmd_Log = gfo_Button(this, "cmd_Log", "APPID_FRMADVLOG_CMDLOG");
    cmd_All = gfo_Button(this, "cmd_All", "APPID_FRMADVLOG_CMDALL");
    cmd_UnLog = gfo_Button(this, "cmd_UnLog", "APPID_FRMADVLOG_CMDUNLOG");
    cmd_UnLogAll = gfo_Button(this, "cmd_UnLogAll", "APPID_FRMADVLOG_CMDUNLOGALL");
    cmd_OK = gfo_Button(this, "cmd_OK", "APPID_CMDOK");
    cmd_Cancel = gfo_Button(this, "cmd_Cancel", "APPID_CMDCANCEL");
    cmd_Help = gfo_Button(this, "cmd_Help", "APPID_COMMON_HELP");

    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (QPushButton* b : {cmd_Log, cmd_All, cmd_UnLog, cmd_UnLogAll}) moves->addWidget(b);
    moves->addStretch(1);
    auto* lists = new QGridLayout;
    lists->addWidget(lbl_StartReg, 0, 0);
    lists->addWidget(cbo_StartRegPrefix, 1, 0);
    lists->addWidget(lbl_GroupRegs, 2, 0);
    lists->addWidget(lst_GroupRegs, 3, 0);
    lists->addLayout(moves, 3, 1);
    lists->addWidget(lbl_LogRegs, 2, 2);
    lists->addWidget(lst_LogRegs, 3, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(fm_Predefined, 1);
    top->addWidget(fm_HIRegType);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {cmd_OK, cmd_Cancel, cmd_Help}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(620, 420);

    // Choosing a predefined set clears b_CustomLoaded, so a return to the custom set reloads it
    // from the settings and picks not confirmed with OK are gone. Choosing custom leaves the flag
    // as it is.
    auto set = [this](std::int32_t n, bool leaveCustom) {
        lst_GroupRegs->clear();
        l_RegisterSet = n;
        if (leaveCustom) b_CustomLoaded = false;
        s_FilterRegisters();
    };
    // toggled also fires for the button being switched off; acting only on `on` makes one change
    // of option filter once.
    connect(opt_Standard, &QRadioButton::toggled, this, [set](bool on) {
        if (on) set(0, true);
    });
    connect(opt_Service, &QRadioButton::toggled, this, [set](bool on) {
        if (on) set(1, true);
    });
    connect(opt_Custom, &QRadioButton::toggled, this, [set](bool on) {
        if (on) set(2, false);
    });
    connect(opt_IReg, &QRadioButton::toggled, this, [this](bool on) {
        if (on) s_FilterRegisters();
    });
    connect(opt_HReg, &QRadioButton::toggled, this, [this](bool on) {
        if (on) s_FilterRegisters();
    });
    // activated fires only for a choice by the user, so refilling the box in s_FilterRegisters
    // does not trigger it.
    connect(cbo_StartRegPrefix, &QComboBox::activated, this,
            [this] { cbo_StartRegPrefix_Click(); });
    connect(cmd_Log, &QPushButton::clicked, this, [this] { cmd_Log_Click(); });
    connect(cmd_All, &QPushButton::clicked, this, [this] { cmd_All_Click(); });
    connect(cmd_UnLog, &QPushButton::clicked, this, [this] { cmd_UnLog_Click(); });
    connect(cmd_UnLogAll, &QPushButton::clicked, this, [this] { cmd_UnLogAll_Click(); });
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmd_Help, &QPushButton::clicked, this,
            [] { gs_GetHelp(std::string("ScreenID_") + kName); });
    // Must follow the connections, because the initial filtering is set off by the toggled signal.
    Form_Load();
}

frm_LogAdv::~frm_LogAdv() = default;

void frm_LogAdv::Form_Load() {
    gs_LoadLanguageStrings(this);
    // Called before an option is checked, as that runs s_FilterRegisters, which reads the prefix
    // lists.
    gs_GetRegisterPrefixes();
    b_CustomLoaded = false;
    cls_User& user = o_User();
    o_Device = user.fo_GetDeviceFromList(user.ActiveDevice());
    // Without a device no option gets checked and the lists stay empty, so OK does nothing; the
    // dialog can still be cancelled. The fallback number keeps the report from carrying 0.
    if (!o_Device) {
        std::string text = AppText("APPID_FRMADVLOG_FRMLOAD_GETDEVFROMLST_ERRMSG");
        gs_ReportError(Ctx().gl_LastError ? Ctx().gl_LastError : 91, text, "", "", false);
        return;
    }
    const std::int32_t set =
        Ctx().o_AppSettings ? Ctx().o_AppSettings->fen_GetSelectedRegisterSet() : 0;
    // Any stored value other than 0 and 1 selects custom. No option is checked before this, so
    // setChecked emits toggled and thereby sets l_RegisterSet and fills the lists.
    QRadioButton* option = set == 0 ? opt_Standard : set == 1 ? opt_Service : opt_Custom;
    option->setChecked(true);
}

// Builds the form "text [id]", which fb_InCollection and the search for logged registers take
// apart again; a change here must be matched there.
std::string frm_LogAdv::fc_Entry(const std::string& id) const {
    return (o_Device ? gfc_DeviceText(*o_Device, id, 1) : id) + " [" + id + "]";
}

// The two labels are not members and are found by name, hence the null check. The log list itself
// is not switched and remains readable for predefined sets.
void frm_LogAdv::s_SetCustomEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             fm_HIRegType, opt_HReg, opt_IReg, cbo_StartRegPrefix, lst_GroupRegs, cmd_Log,
             cmd_UnLog, cmd_All, cmd_UnLogAll, findChild<QWidget*>("lbl_StartReg"),
             findChild<QWidget*>("lbl_GroupRegs")})
        if (w) w->setEnabled(on);
}

// Runs on each change of set or register kind. Predefined sets come from the device and fill the
// log list; the custom set comes from the settings, and the prefix box is then rebuilt for input
// or holding registers.
void frm_LogAdv::s_FilterRegisters() {
    if (!o_Device) return;
    if (l_RegisterSet == 0 || l_RegisterSet == 1) {
        s_SetCustomEnabled(false);
        std::vector<std::string> ids, units;
        const std::int32_t rc = o_Device->fl_GetLogRegisters(l_RegisterSet, ids, units);
        // Returning here leaves the log list and the stored names as they were.
        if (rc != 0) {
            std::string text =
                AppText(l_RegisterSet == 0 ? "APPID_FRMADVLOG_FLTRREG_GETLOGREGSTD_ERRMSG"
                                           : "APPID_FRMLOGADV_FLTRREG_GETLOGREGSER_ERRMSG");
            gs_ReportError(rc, text, "", "", false);
            return;
        }
        lst_LogRegs->clear();
        for (const std::string& id : ids) lst_LogRegs->addItem(Q(fc_Entry(id)));
        (l_RegisterSet == 0 ? ca_StandardRegNames : ca_ServiceRegNames) = ids;
        (l_RegisterSet == 0 ? ca_StandardRegUnits : ca_ServiceRegUnits) = units;
        return;
    }
    s_SetCustomEnabled(true);
    // Switching between input and holding registers comes through here too; the flag keeps that
    // from overwriting picks the user has already made.
    if (!b_CustomLoaded) {
        std::vector<std::string> ids, units;
        if (Ctx().o_AppSettings) Ctx().o_AppSettings->s_GetCustomRegisters(ids, units);
        lst_LogRegs->clear();
        ca_CustomRegNames.clear();
        ca_CustomRegUnits.clear();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i].empty()) continue;
            // A register is left out only if the device answers true for both 0 and 1.
            if (o_Device->fb_GetDeviceTagStatus(ids[i], 0) &&
                o_Device->fb_GetDeviceTagStatus(ids[i], 1))
                continue;
            lst_LogRegs->addItem(Q(fc_Entry(ids[i])));
            // Added together with the list row, so that row i, name i and unit i belong to the
            // same register even when earlier ids were skipped.
            ca_CustomRegNames.push_back(ids[i]);
            ca_CustomRegUnits.push_back(i < units.size() ? units[i] : "");
        }
        b_CustomLoaded = true;
    }
    lst_GroupRegs->clear();
    ca_GroupRegUnits.clear();
    cbo_StartRegPrefix->clear();
    // Remembered so that the query in cbo_StartRegPrefix_Click asks for the kind whose prefixes
    // are on display.
    b_HoldingRegs = opt_HReg->isChecked();
    const auto& prefixes =
        b_HoldingRegs ? Ctx().ca_HoldingRegisterPrefixes : Ctx().ca_InputRegisterPrefixes;
    for (const std::string& p : prefixes)
        cbo_StartRegPrefix->addItem(Q(
            (o_Device
                 ? gfc_DeviceText(*o_Device,
                                  (b_HoldingRegs ? "BLOCK_NAME_HREG_" : "BLOCK_NAME_IREG_") + p, 1)
                 : p) +
            " [" + p + "]"));
    // A combo box selects its first item by itself when filled. Resetting it leaves no prefix
    // chosen, which matches the empty group list.
    cbo_StartRegPrefix->setCurrentIndex(-1);
}

// Reads the prefix back from the entry's brackets: "Totals [ 12 ]" gives "12". Empty when nothing
// is chosen, in which case fb_InCollection accepts no entry.
std::string frm_LogAdv::fc_ChosenPrefix() const {
    const std::string text = S(cbo_StartRegPrefix->currentText());
    const auto open = text.find('[');
    if (open == std::string::npos) return {};
    const std::string rest = Trim(text.substr(open + 1));
    return Trim(rest.substr(0, rest.find(']')));
}

// Fills the group list with the registers of the chosen prefix, leaving out those whose text is
// already in the log list.
void frm_LogAdv::cbo_StartRegPrefix_Click() {
    if (cbo_StartRegPrefix->currentText().isEmpty() || !o_Device) return;
    std::vector<std::string> ids, addresses, units, types;
    const std::int32_t rc = o_Device->fl_GetRegistersByTag(b_HoldingRegs, fc_ChosenPrefix(), "100",
                                                           ids, addresses, units, types);
    // On an error the previous group list stays on display with its units.
    if (rc != 0) {
        std::string text = AppText("APPID_FRMADVLOG_CBOSTREGPRFIX_GETREGBYTAG_ERRMSG");
        gs_ReportError(rc, text, "", "", false);
        return;
    }
    lst_GroupRegs->clear();
    ca_GroupRegUnits.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i].empty()) continue;
        const std::string shown = o_Device ? gfc_DeviceText(*o_Device, ids[i], 1) : ids[i];
        bool logged = false;
        for (int k = 0; k < lst_LogRegs->count() && !logged; ++k) {
            const std::string t = S(lst_LogRegs->item(k)->text());
            logged = Trim(t.substr(0, t.find('['))) == shown;
        }
        if (logged) continue;
        lst_GroupRegs->addItem(Q(fc_Entry(ids[i])));
        // Only a row that was added gets a unit, which keeps the vector parallel to the list.
        ca_GroupRegUnits.push_back(i < units.size() ? units[i] : "");
    }
}

// Tells whether an entry belongs to the chosen prefix, ignoring case, and cuts out its id. For
// prefix "AB", "Temp [ab-100-T]" has its bracket at 5 and the closing one at 14, so the 8
// characters from 6 on give "ab-100-T". id may be null when only the answer matters.
bool frm_LogAdv::fb_InCollection(const std::string& text, std::string* id) const {
    const std::string prefix = fc_ChosenPrefix();
    if (prefix.empty()) return false;
    const auto at = Lower(text).find("[" + Lower(prefix) + "-");
    if (at == std::string::npos) return false;
    if (id) *id = text.substr(at + 1, text.rfind(']') - at - 1);
    return true;
}

// An entry outside the chosen prefix is left where it is, and cmd_All_Click detects this by the
// unchanged count.
void frm_LogAdv::s_MoveToLog(int row) {
    const std::string text = S(lst_GroupRegs->item(row)->text());
    std::string id;
    if (!fb_InCollection(text, &id)) return;
    ca_CustomRegNames.push_back(id);
    ca_CustomRegUnits.push_back(ca_GroupRegUnits.at(std::size_t(row)));
    // Erased only after the unit has been copied, at the same index as the row deleted below;
    // otherwise later rows would pick up a neighbour's unit.
    ca_GroupRegUnits.erase(ca_GroupRegUnits.begin() + row);
    lst_LogRegs->addItem(Q(text));
    delete lst_GroupRegs->takeItem(row);
}

void frm_LogAdv::cmd_Log_Click() {
    if (lst_LogRegs->count() >= kMaxLogged) {
        Box("APPID_FRMADVLOG_CMDALL_MAX10ENT_MSGTXT",
            "APPID_FRMADVLOG_CMDLOG_SELREGANDLOG_MSGHEAD");
        return;
    }
    const int row = lst_GroupRegs->currentRow();
    // A list can have a current row that is not selected, so both are checked.
    if (row < 0 || !lst_GroupRegs->item(row)->isSelected()) {
        Box("APPID_FRMADVLOG_CMDLOG_SELREGANDLOG_MSGTXT",
            "APPID_FRMADVLOG_CMDLOG_SELREGANDLOG_MSGHEAD");
        return;
    }
    s_MoveToLog(row);
}

void frm_LogAdv::cmd_All_Click() {
    // All or nothing: if the whole group does not fit under the limit, no row is moved.
    if (lst_LogRegs->count() + lst_GroupRegs->count() > kMaxLogged) {
        Box("APPID_FRMADVLOG_CMDALL_MAX10ENT_MSGTXT", "APPID_FRMADVLOG_CMDALL_MAX10ENT_MSGHEAD");
        return;
    }
    for (int row = 0; row < lst_GroupRegs->count();) {
        const int before = lst_GroupRegs->count();
        s_MoveToLog(row);
        // A moved row is removed and the next one slides into its index, so the index advances
        // only past a row that stayed. Three movable rows are all taken at row 0.
        if (lst_GroupRegs->count() == before) ++row;
    }
}

void frm_LogAdv::cmd_UnLog_Click() {
    const int row = lst_LogRegs->currentRow();
    if (row < 0 || !lst_LogRegs->item(row)->isSelected()) {
        Box("APPID_FRMADVLOG_CMDUNLOG_SELREGANDUNLOG_MSGTXT",
            "APPID_FRMADVLOG_CMDUNLOG_SELREGANDUNLOG_MSGHEAD");
        return;
    }
    const std::string text = S(lst_LogRegs->item(row)->text());
    // An entry goes back to the group list only if that list shows its prefix; others just leave
    // the log and reappear when their prefix is chosen again.
    if (fb_InCollection(text, nullptr)) {
        lst_GroupRegs->addItem(Q(text));
        ca_GroupRegUnits.push_back(
            std::size_t(row) < ca_CustomRegUnits.size() ? ca_CustomRegUnits[std::size_t(row)] : "");
    }
    // The unit was read above, before this erase. The bounds check covers a list that has more
    // rows than stored names.
    if (std::size_t(row) < ca_CustomRegNames.size()) {
        ca_CustomRegNames.erase(ca_CustomRegNames.begin() + row);
        ca_CustomRegUnits.erase(ca_CustomRegUnits.begin() + row);
    }
    delete lst_LogRegs->takeItem(row);
}

void frm_LogAdv::cmd_UnLogAll_Click() {
    // The rows are only read in this loop, so each index still matches its unit; everything is
    // cleared afterwards in one go.
    for (int row = 0; row < lst_LogRegs->count(); ++row) {
        const std::string text = S(lst_LogRegs->item(row)->text());
        if (!fb_InCollection(text, nullptr)) continue;
        lst_GroupRegs->addItem(Q(text));
        ca_GroupRegUnits.push_back(
            std::size_t(row) < ca_CustomRegUnits.size() ? ca_CustomRegUnits[std::size_t(row)] : "");
    }
    lst_LogRegs->clear();
    ca_CustomRegNames.clear();
    ca_CustomRegUnits.clear();
}

void frm_LogAdv::cmd_OK_Click() {
    // An empty selection is not accepted, and the dialog simply stays open.
    if (lst_LogRegs->count() == 0) return;
    // A reference to the shared set, so the assignments below take effect without a further call.
    RegisterLogSet& set = gs_LogSet();
    if (auto& s = Ctx().o_AppSettings) s->s_SetSelectedRegisterSet(l_RegisterSet);
    if (l_RegisterSet == 2) {
        set.ca_LogRegNames = ca_CustomRegNames;
        set.ca_LogRegUnits = ca_CustomRegUnits;
        // Only the custom lists are stored; for a predefined set the settings keep just its number
        // and the earlier custom registers.
        if (auto& s = Ctx().o_AppSettings)
            s->s_SetCustomRegisters(ca_CustomRegNames, ca_CustomRegUnits);
    } else {
        set.ca_LogRegNames = l_RegisterSet == 0 ? ca_StandardRegNames : ca_ServiceRegNames;
        set.ca_LogRegUnits = l_RegisterSet == 0 ? ca_StandardRegUnits : ca_ServiceRegUnits;
    }
    // Set before accept, so the text is ready when the caller of exec gets control back.
    m_chosenText = fc_RegisterSetText(l_RegisterSet);
    accept();
}

}  // namespace gdx::logs
