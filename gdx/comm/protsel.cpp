/*
 * Lets the user pick one communication protocol at start-up, or keep the enabled ones as they are.
 * The caller reports servers through s_SetProtocol, which collects the listed and enabled
 * protocols and moves the preselection; the option buttons then show that state. Answer turns the
 * checked button into m_index when OK or Cancel is pressed, and fc_GetSelectedProtocol translates
 * m_index into a protocol name once the dialog has closed. kNames, m_captions, m_listed and
 * m_enabled share one order, so an index into one fits the others.
 */
#include "gdx/comm/protsel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"

namespace gdx {

namespace {

// Has to stay above 3: s_SetProtocol compares m_index with "greater than", so this starting value
// gives way to whichever protocol is enabled first.
constexpr std::int32_t kNone = 100;
// The protocols of the options, in their order (index 1 to 3 less one).
constexpr const char* kNames[3] = {"hart", "ff", "modbus"};

// Trims blanks and tabs and lower-cases, so that " HART" equals the entry in kNames. A text of
// nothing but blanks becomes empty and matches no protocol.
std::string Normal(std::string s) {
    const size_t a = s.find_first_not_of(" \t");
    s = a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t") - a + 1);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

Dlg_CommProtSelection::Dlg_CommProtSelection(QWidget* owner)
    : FormDialog("Dlg_CommProtSelection", "APPID_DLGCOMMPROTSELECTION", owner) {
    auto* lbl =
        Control<QLabel>("lbl_SelectCommProt", "APPID_DLGCOMMPROTSELECTION_LBLSELECTCOMMPROT");
    lbl->setText("Select Comm Prot");
    opt_HART = Control<QRadioButton>("opt_HART");
    opt_HART->setText("HART");
    opt_FF = Control<QRadioButton>("opt_FF", "APPID_DLGCOMMPROTSELECTION_OPTFF");
    opt_FF->setText("Foundation Fieldbus");
    opt_Modbus = Control<QRadioButton>("opt_Modbus", "APPID_DLGCOMMPROTSELECTION_OPTMODBUS");
    opt_Modbus->setText("Modbus");
    opt_Keep = Control<QRadioButton>("opt_Keep");
    opt_Keep->setVisible(false);
    lbl->setWordWrap(true);
    auto* pref = Control<QLabel>("lbl_CommPref", "APPID_DLGCOMMPROTSELECTION_LBLCOMMPREF");
    pref->setWordWrap(true);
    pref->setText("(You can configure...");
    chk_ShowDialog = Control<QCheckBox>("chk_ShowDialog", "APPID_COMMON_DONOTSHOWDIALOG");
    chk_ShowDialog->setText("Do not show this dialog again");
    auto* ok = Control<QPushButton>("cmd_OK", "APPID_CMDOK");
    ok->setText("OK");
    auto* cancel = Control<QPushButton>("cmd_Cancel", "APPID_CMDCANCEL");
    cancel->setText("Cancel");
    auto* v = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{lbl, opt_HART, opt_FF, opt_Modbus, opt_Keep,
                                                      pref, chk_ShowDialog})
        v->addWidget(w);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(cancel, &QPushButton::clicked, this, [this] { Answer(false); });
    try {
        gs_LoadLanguageStrings(this);
        setWindowTitle(Q(Ctx().ProgramTitle) + " - " + windowTitle());
        // The captions are kept after translation and before s_ShowListedServers changes the
        // buttons. It rebuilds each text from these copies, so repeated calls do not wrap one "no
        // server" notice around another.
        m_captions[0] = opt_HART->text();
        m_captions[1] = opt_FF->text();
        m_captions[2] = opt_Modbus->text();
        s_ShowListedServers();
    } catch (const std::exception& e) {
        gs_ReportException(e, "Dlg_CommProtSelection", "Form_Load", false);
    }
}

void Dlg_CommProtSelection::s_SetProtocol(const std::string& c_ProtName, bool b_ProtEnabled) {
    const std::string name = Normal(c_ProtName);
    for (int i = 0; i < 3; ++i)
        if (name == kNames[i]) m_listed[i] = true;
    s_ShowListedServers();
    if (b_ProtEnabled) {
        // The lowest number wins whatever the order of the calls: Modbus, FF, HART moves m_index
        // from 100 to 3, 2 and 1, while HART first holds it at 1 because neither later test is
        // true.
        if (name == "hart") m_index = 1;
        if (name == "ff" && m_index > 1) m_index = 2;
        if (name == "modbus" && m_index > 2) m_index = 3;
        for (int i = 0; i < 3; ++i)
            if (name == kNames[i]) m_enabled[i] = true;
    }
    // Choosing one protocol switches the others off, so a user who enabled several is offered
    // to keep them, and that is what OK does unless another choice is made.
    QStringList kept;
    // m_enabled gathers over the calls, so the list offered by opt_Keep grows as servers are
    // reported and the button appears with the second enabled protocol.
    for (int i = 0; i < 3; ++i)
        if (m_enabled[i]) kept << WithoutAccelerator(m_captions[i]);
    opt_Keep->setVisible(kept.size() > 1);
    if (kept.size() > 1) {
        opt_Keep->setText(Q(cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_DLGCOMMPROTSELECTION_OPTKEEP"), {S(kept.join(", "))})));
        opt_Keep->setChecked(true);
        return;
    }
    (m_index == 2 ? opt_FF : m_index == 3 ? opt_Modbus : opt_HART)->setChecked(true);
}

void Dlg_CommProtSelection::s_ShowListedServers() {
    // Choosing a protocol switches off every other one: a protocol without a server would
    // leave no device reachable.
    QRadioButton* options[3] = {opt_HART, opt_FF, opt_Modbus};
    const QString missing = AppQ("APPID_DLGCOMMPROTSELECTION_NOSERVER");
    for (int i = 0; i < 3; ++i) {
        options[i]->setEnabled(m_listed[i]);
        options[i]->setText(m_listed[i] ? m_captions[i]
                                        : Q(cls_Language::fc_SubstituteValuesInString(
                                              S(missing), {S(m_captions[i])})));
    }
}

void Dlg_CommProtSelection::showEvent(QShowEvent* e) {
    FormDialog::showEvent(e);
    if (auto* ok = findChild<QPushButton*>("cmd_OK")) ok->setFocus();
}

// If FF is listed but not enabled, m_index is still 100 and s_SetProtocol checks opt_HART although
// it is disabled. OK then yields 1, m_listed[0] is false, and the answer becomes kNone.
void Dlg_CommProtSelection::Answer(bool ok) {
    if (ok && opt_Keep->isChecked())
        m_index = kNone;
    else if (ok)
        m_index = opt_HART->isChecked()     ? 1
                  : opt_FF->isChecked()     ? 2
                  : opt_Modbus->isChecked() ? 3
                                            : 1;
    else
        m_index = kNone;
    // A preselected option without a server (none is listed at all) chooses nothing.
    if (m_index >= 1 && m_index <= 3 && !m_listed[m_index - 1]) m_index = kNone;
    // Stored for Cancel as well as for OK, and before the dialog ends: fc_GetSelectedProtocol
    // hands the tick out even when it returns no protocol.
    m_doNotShow = chk_ShowDialog->isChecked();
    ok ? accept() : reject();
}

std::string Dlg_CommProtSelection::fc_GetSelectedProtocol(bool& b_DoNotShowAgain) const {
    b_DoNotShowAgain = m_doNotShow;
    // A dialog closed without OK, or told to keep the protocols, chose nothing: the protocols
    // stay as they were.
    if (result() != QDialog::Accepted) return "";
    switch (m_index) {
        case 1:
            return "hart";
        case 2:
            return "ff";
        case 3:
            return "modbus";
        default:
            return "";
    }
}

}  // namespace gdx
