/*
 * Shows and saves the channel settings of three protocols, one tab each. Opening the window sets
 * each tab's enable box from the server list, and switching a tab on loads its fields from the
 * channel. OK and Apply go through one save routine per tab, which checks the fields, settles a
 * port that Modbus and HART both want, writes through ChannelWrites and rolls back on failure. The
 * tab number indexes every per-tab array, while the place in the server list is looked up by name,
 * as the two orders can differ.
 */
#include "gdx/comm/commsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gdx/comm/channel.h"
#include "gdx/comm/commbox.h"
#include "gdx/comm/fieldbus.h"
#include "gdx/comm/serialenum.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/windowplace.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

constexpr const char* kForm = "Frm_CommSettings";
// This and the tables below are indexed by tab: 0 Modbus, 1 HART, 2 FF. Their order must follow
// the order in which the constructor adds the pages.
constexpr const char* kAdvNames[3] = {"AdvStateModbus", "AdvStateHART", "AdvStateFF"};
constexpr const char* kReadFailed[3] = {"APPID_FRMAPPSETTINGS_GETMPARAMSFAILED",
                                        "APPID_FRMAPPSETTINGS_GETHPARAMSFAILED",
                                        "APPID_FRMAPPSETTINGS_GETFFPARAMSFAILED"};
constexpr const char* kWriteFailed[3] = {"APPID_FRMAPPSETTINGS_SETMPARAMSFAILED",
                                         "APPID_FRMAPPSETTINGS_SETHPARAMSFAILED",
                                         "APPID_FRMAPPSETTINGS_SETFFPARAMSFAILED"};
constexpr const char* kLowerNames[3] = {"modbus", "hart", "ff"};

// Tells which widgets belong to a tab by the start of their lower-cased object names: the first n
// letters against controls, the first m against frame. EnableClick uses it to grey a whole tab, so
// a new control takes part by its name alone.
struct Prefixes {
    int n;
    std::vector<std::string> controls;
    int m;
    std::string frame;
};
// n and m must equal the lengths of the prefixes beside them, as in 6 for "lbl_mb" and 4 for
// "fm_h"; another length makes the comparison fail. The enable boxes and the buttons match no
// prefix, so they are not greyed along with the fields.
const Prefixes kPrefixes[3] = {
    {6, {"lbl_mb", "ctx_mb", "txt_mb"}, 5, "fm_mb"},
    {5, {"lbl_h", "ctx_h", "txt_h", "sld_h"}, 4, "fm_h"},
    {6, {"lbl_ff", "ctx_ff", "txt_ff"}, 5, "fm_ff"},
};

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A combo box selects the first item added to it by itself. Setting -1 afterwards keeps a value
// that was not loaded from looking like a choice of the first entry.
void Fill(QComboBox* box, const std::vector<std::string>& items) {
    box->clear();
    for (const auto& s : items) box->addItem(Q(s));
    box->setCurrentIndex(-1);
}

// Selects index i, refusing one outside the list (other than -1).
void Select(QComboBox* box, long i) {
    // 380 is VB's number for an invalid property value. Throwing makes an unknown channel code
    // show up as a failed load, where Qt would merely leave the box without a selection.
    if (i < -1 || i >= box->count())
        throw GdxError(380, "Invalid property value (" + S(box->objectName()) + ")");
    box->setCurrentIndex(int(i));
}

// A port list also takes a port typed in that the machine does not list.
void TypablePorts(QComboBox* box) {
    box->setEditable(true);
    // A typed port stays in the edit and is not added to the list, so code that needs the port
    // reads the current text and not the index.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The edit shows a picked entry from its start: the port's name, not the end of its note.
    QObject::connect(box, &QComboBox::currentIndexChanged, box,
                     [box] { box->lineEdit()->setCursorPosition(0); });
}

// A text that is not in the list gives index -1, so the box is left without a selection. A HART
// rate of 57600, for example, shows as no choice, and Complete then asks for one before saving.
void SelectText(QComboBox* box, const std::string& text) {
    box->setCurrentIndex(box->findText(Q(text), Qt::MatchExactly));
}

// Throws VB's error 6 when the value does not fit a Long. InRange relies on that, and
// s_SaveChanges turns the throw into a message about an invalid value.
std::int32_t Number(const QLineEdit* t) {
    const auto n = hv::forms::CLng(hv::forms::Val(S(t->text())));
    if (!n) throw GdxError(6, "Overflow");
    return *n;
}

hv::Variant Long(std::int32_t v) {
    return hv::Variant(LONG(v));
}

QLabel* Label(hv::forms::FormDialog* f, const char* name, const char* key, const char* text) {
    auto* l = f->Control<QLabel>(name, key);
    l->setText(text);
    return l;
}

// Rows of a label, its control and, where it has one, its unit, in a grid one after another;
// a control without a unit takes `span` columns.
struct GridRows {
    QGridLayout* grid;
    int span = 1;
    int row = 0;
    void Add(QWidget* label, QWidget* control, QWidget* unit = nullptr) {
        grid->addWidget(label, row, 0);
        // Without a unit the control takes the unit's column too when span is 2.
        grid->addWidget(control, row, 1, 1, unit ? 1 : span);
        if (unit) grid->addWidget(unit, row, 2);
        ++row;
    }
};

// Gives the slider position for a stored length, rounding halves to the even number: 25 gives 2
// and 35 gives 4. Loading and saving share it, so a length counts as changed when the slider has
// left the position it would be shown at.
std::int32_t QueryPosition(double queryLength) {
    return std::int32_t(hv::forms::RoundHalfEven(queryLength / 10.0));
}

}  // namespace

// The controls every tab has, by their names (enable box and its key, Default, Advanced, the
// port frame, the advanced frame); gives the port frame.
QGroupBox* Frm_CommSettings::TabControls(Tab& t, const std::array<const char*, 6>& names) {
    // Object names matter here: greying, tab order and focus find these controls by name later, so
    // renaming one means changing kPrefixes or the order lists too.
    t.enable = Control<QCheckBox>(names[0], names[1]);
    t.def = Control<QPushButton>(names[2], "APPID_COMMON_CMDDEFAULT");
    t.advanced = Control<QPushButton>(names[3]);
    t.advancedFrame = Control<QGroupBox>(names[5], "APPID_FRMCOMMON_CMDADVNCD");
    t.noServer = new QLabel(AppQ("APPID_ROAD_COMMSETTINGS_NOSERVER"));
    t.noServer->setWordWrap(true);
    // Stays hidden until Form_Load knows whether the protocol has a server.
    t.noServer->hide();
    return Control<QGroupBox>(names[4], "APPID_COMMON_PORTSETTINGS");
}

// The enable box and the two buttons above the port frame and the advanced frame.
QWidget* Frm_CommSettings::TabPage(QWidget* page, const Tab& t, QWidget* port) {
    auto* v = new QVBoxLayout(page);
    v->addWidget(t.noServer);
    auto* top = new QHBoxLayout;
    top->addWidget(t.enable);
    top->addStretch();
    top->addWidget(t.def);
    top->addWidget(t.advanced);
    v->addLayout(top);
    v->addWidget(port);
    v->addWidget(t.advancedFrame);
    v->addStretch();
    return page;
}

// Builds the pages, then connects the signals, and calls Form_Load last, because loading runs the
// click handlers directly and these reach into the controls of all three tabs.
Frm_CommSettings::Frm_CommSettings(QWidget* owner)
    : FormDialog(kForm, "APPID_COMMON_COMMPREF", owner) {
    Tab_CommSettings = Control<QTabWidget>("Tab_CommSettings");
    // The order of these three calls fixes the tab numbers used throughout the class.
    Tab_CommSettings->addTab(BuildModbusTab(), "Modbus");
    Tab_CommSettings->addTab(BuildHartTab(), "HART");
    Tab_CommSettings->addTab(BuildFFTab(), "FF");
    auto* ok = Control<QPushButton>("Cmd_Ok", "APPID_CMDOK");
    auto* cancel = Control<QPushButton>("Cmd_Cancel", "APPID_CMDCANCEL");
    auto* apply = Control<QPushButton>("Cmd_Apply", "APPID_COMMON_CMDAPPLY");
    auto* help = Control<QPushButton>("Cmd_Help", "APPID_COMMON_HELP");
    ok->setText("OK");
    cancel->setText("Cancel");
    apply->setText("&Apply");
    help->setText("&Help");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {ok, cancel, apply, help}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tab_CommSettings);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(apply, &QPushButton::clicked, this, [this] { Cmd_Apply_Click(); });
    // Help screens are numbered from 1, so the HART tab, index 1, asks for the id ending in 2.
    connect(help, &QPushButton::clicked, this, [this] {
        gs_GetHelp(std::string("ScreenID_") + kForm +
                   std::to_string(Tab_CommSettings->currentIndex() + 1));
    });
    connect(Tab_CommSettings, &QTabWidget::currentChanged, this, [this] { s_SetCommTabOrder(); });
    // t is captured by value, so each handler keeps its own tab number after the loop has ended.
    for (int t = 0; t < 3; ++t) {
        hv::forms::OnClick(m_tabs[t].enable, [this, t] { EnableClick(t); });
        connect(m_tabs[t].def, &QPushButton::clicked, this, [this, t] { DefaultClick(t); });
        connect(m_tabs[t].advanced, &QPushButton::clicked, this, [this, t] { AdvancedClick(t); });
    }
    hv::forms::OnClick(Ctx_mbModem, [this] { ModbusModemClick(); });
    hv::forms::OnClick(ctx_FFModem, [this] { FFModemClick(); });
    connect(sld_hQueryLength, &QSlider::valueChanged, this, [this] { ShowQueryLength(); });
    Form_Load();
}

QWidget* Frm_CommSettings::BuildModbusTab() {
    auto* page = Control<QWidget>("FmModbus");
    Tab& t = m_tabs[0];
    QGroupBox* port =
        TabControls(t, {"Chk_EnableModComm", "APPID_FRMCOMMSETTINGS_TABMODBUS_CHKENABLEMODBUSCOMM",
                        "Cmd_mbDefault", "Cmd_mbAdvanced", "Fm_mbPortSetting", "Fm_mbAdvanced"});
    Ctx_mbModem = Control<QComboBox>("Ctx_mbModem");
    Ctx_mbPorts = Control<QComboBox>("Ctx_mbPorts");
    TypablePorts(Ctx_mbPorts);
    Ctx_mbBaudRates = Control<QComboBox>("Ctx_mbBaudRates");
    Ctx_mbHandshake = Control<QComboBox>("Ctx_mbHandshake");
    Ctx_mbStopbits = Control<QComboBox>("Ctx_mbStopbits");
    Ctx_mbParity = Control<QComboBox>("Ctx_mbParity");
    Txt_mbTimeout = Control<QLineEdit>("Txt_mbTimeout");
    txt_mbRetries = Control<QLineEdit>("txt_mbRetries");
    Lbl_mbHandshake =
        Label(this, "Lbl_mbHandshake", "APPID_FRMCOMMSETTINGS_LBLHANDSHAKE", "Handshaking:");
    GridRows pg{new QGridLayout(port)};
    pg.Add(Label(this, "Lbl_mbModem", "APPID_COMMON_MODEM", "Modem:"), Ctx_mbModem);
    pg.Add(Label(this, "Lbl_mbPort", "APPID_COMMON_PORT", "Port:"), Ctx_mbPorts);
    GridRows ag{new QGridLayout(t.advancedFrame)};
    ag.Add(Label(this, "Lbl_mbBaudRate", "APPID_FRMCOMMSETTINGS_COMMON_LBLBAUDRATE", "Baud Rate:"),
           Ctx_mbBaudRates);
    ag.Add(Lbl_mbHandshake, Ctx_mbHandshake);
    ag.Add(Label(this, "Lbl_mbStopbit", "APPID_COMMON_STOPBITS", "Stop Bits:"), Ctx_mbStopbits);
    ag.Add(Label(this, "Lbl_mbParity", "APPID_COMMON_PARITY", "Parity:"), Ctx_mbParity);
    QLabel* timeout = Label(this, "Lbl_mbTimeout", "APPID_COMMON_RESPONSETIMEOUT", "Time-out:");
    ag.Add(timeout, Txt_mbTimeout, Label(this, "Lbl_mbTimeoutUnit", "UNIT_TIME_MS", "ms"));
    ag.Add(Label(this, "Lbl_mbRetries", "APPID_COMMON_RETRIES", "Retries:"), txt_mbRetries);
    return TabPage(page, t, port);
}

QWidget* Frm_CommSettings::BuildHartTab() {
    auto* page = Control<QWidget>("FmHART");
    Tab& t = m_tabs[1];
    QGroupBox* port =
        TabControls(t, {"Chk_EnbHARTComm", "APPID_FRMCOMMSETTINGS_TABHART_CHKENABLEHARTCOMM",
                        "Cmd_hDefault", "Cmd_hAdvanced", "Fm_hPortSetting", "Fm_hAdvanced"});
    Ctx_hModem = Control<QComboBox>("Ctx_hModem");
    Ctx_hPorts = Control<QComboBox>("Ctx_hPorts");
    TypablePorts(Ctx_hPorts);
    Ctx_hBaudRates = Control<QComboBox>("Ctx_hBaudRates");
    Ctx_hHandshake = Control<QComboBox>("Ctx_hHandshake");
    Ctx_hStopbits = Control<QComboBox>("Ctx_hStopbits");
    Ctx_hParity = Control<QComboBox>("Ctx_hParity");
    ctx_hPrimary = Control<QComboBox>("ctx_hPrimary");
    Txt_hTimeOut = Control<QLineEdit>("Txt_hTimeOut");
    Txt_hRetries = Control<QLineEdit>("Txt_hRetries");
    Txt_hPreamble = Control<QLineEdit>("Txt_hPreamble");
    sld_hQueryLength = Control<QSlider>("sld_hQueryLength");
    sld_hQueryLength->setOrientation(Qt::Horizontal);
    sld_hQueryLength->setRange(1, 9);
    sld_hQueryLength->setSingleStep(1);
    sld_hQueryLength->setPageStep(1);
    // Has neither key nor text, as ShowQueryLength fills it in.
    lbl_hCurQueryLength = Label(this, "lbl_hCurQueryLength", "", "");
    GridRows pg{new QGridLayout(port)};
    pg.Add(Label(this, "Lbl_hModem", "APPID_COMMON_MODEM", "Modem:"), Ctx_hModem);
    pg.Add(Label(this, "Lbl_hPort", "APPID_COMMON_PORT", "Port:"), Ctx_hPorts);
    // Span 2 lets the entries without a unit reach across the column that the time-out's "ms"
    // uses.
    GridRows ag{new QGridLayout(t.advancedFrame), 2};
    ag.Add(Label(this, "Lbl_hBaudRate", "APPID_FRMCOMMSETTINGS_COMMON_LBLBAUDRATE", "Baud Rate:"),
           Ctx_hBaudRates);
    ag.Add(Label(this, "Lbl_hHandshake", "APPID_FRMCOMMSETTINGS_LBLHANDSHAKE", "Handshaking:"),
           Ctx_hHandshake);
    ag.Add(Label(this, "Lbl_hStopbit", "APPID_COMMON_STOPBITS", "Stop Bits:"), Ctx_hStopbits);
    ag.Add(Label(this, "Lbl_hParity", "APPID_COMMON_PARITY", "Parity:"), Ctx_hParity);
    ag.Add(Label(this, "Lbl_hResponseTimeout", "APPID_COMMON_RESPONSETIMEOUT", "Time-out:"),
           Txt_hTimeOut, Label(this, "Lbl_hTimeoutUnit", "UNIT_TIME_MS", "ms"));
    ag.Add(Label(this, "Lbl_hRetries", "APPID_COMMON_RETRIES", "Retries:"), Txt_hRetries);
    ag.Add(Label(this, "Lbl_hPreamble", "APPID_FRMCOMMSETTINGS_TABHART_LBLPREAMBLE", "Preamble"),
           Txt_hPreamble);
    ag.Add(Label(this, "lbl_hPrimary", "APPID_FRMCOMMSETTINGS_MASTER_MODE", "Master mode"),
           ctx_hPrimary);
    // The slider block does not fit the label and control pattern of Add, so it places its widgets
    // itself and moves the row on by hand. Two widgets that share a row leave the increment to the
    // second one.
    ag.grid->addWidget(Label(this, "lbl_hQueryLength", "", "Max HART Query Length (bytes)"),
                       ag.row++, 0, 1, 3);
    ag.grid->addWidget(Label(this, "lbl_hRobust", "", "Robust"), ag.row, 0);
    ag.grid->addWidget(Label(this, "lbl_hHighSpeed", "", "High Speed"), ag.row++, 1,
                       Qt::AlignRight);
    ag.grid->addWidget(sld_hQueryLength, ag.row, 0, 1, 2);
    ag.grid->addWidget(lbl_hCurQueryLength, ag.row++, 2);
    ag.grid->addWidget(Label(this, "lbl_h10", "", "35"), ag.row, 0);
    ag.grid->addWidget(Label(this, "lbl_h90", "", "195"), ag.row++, 1, Qt::AlignRight);
    ag.grid->addWidget(Label(this, "lbl_hWarning", "APPID_FRMCOMMSETS_WARNING", ""), ag.row++, 0, 1,
                       3);
    return TabPage(page, t, port);
}

QWidget* Frm_CommSettings::BuildFFTab() {
    auto* page = Control<QWidget>("FmFF");
    Tab& t = m_tabs[2];
    QGroupBox* port =
        TabControls(t, {"Chk_EnableFFComm", "APPID_FRMCOMMSETTINGS_TABFF_CHKENABLEFFCOMM",
                        "cmd_FFDefault", "Cmd_FFAdvanced", "Fm_FFPortSetting", "Fm_FFAdvanced"});
    ctx_FFModem = Control<QComboBox>("ctx_FFModem");
    ctx_FFPorts = Control<QComboBox>("ctx_FFPorts");
    txt_FFPortName = Control<QLineEdit>("txt_FFPortName");
    Txt_FFRetries = Control<QLineEdit>("Txt_FFRetries");
    GridRows pg{new QGridLayout(port)};
    pg.Add(Label(this, "Lbl_FFModem", "APPID_COMMON_MODEM", "Modem:"), ctx_FFModem);
    pg.Add(Label(this, "Lbl_FFPort", "APPID_COMMON_PORT", "Port:"), ctx_FFPorts);
    pg.Add(Label(this, "lbl_FFPortName", "APPID_FRMCOMMSETTINGS_TABFF_LBLPORTNAME", "Port Name:"),
           txt_FFPortName);
    GridRows ag{new QGridLayout(t.advancedFrame)};
    ag.Add(Label(this, "Lbl_FFRetries", "APPID_COMMON_RETRIES", "Retries:"), Txt_FFRetries);
    return TabPage(page, t, port);
}

// A tab belongs to the server of its protocol wherever the server list places it (a staged
// root lists HART first); 0 when no server of that protocol is listed.
std::int16_t Frm_CommSettings::ServerSlot(int tab) const {
    const auto& settings = *Ctx().o_AppSettings;
    // The list counts from 1, which leaves 0 free to mean not listed. Names are trimmed and
    // lower-cased before the comparison, and with two entries for one protocol the first is taken.
    for (std::int16_t n = 1; n <= settings.ServerCount(); ++n)
        if (Lower(Trim(settings.ft_GetServer(n).ServerName)) == kLowerNames[tab]) return n;
    return 0;
}

// Gives the name as the list spells it, for use in channel calls. It is empty when the protocol
// has no server, so callers test ServerSlot first.
std::string Frm_CommSettings::ServerName(int tab) const {
    const std::int16_t n = ServerSlot(tab);
    return n ? Ctx().o_AppSettings->ft_GetServer(n).ServerName : std::string();
}

// The name meant for the user, as in the port question and the line about what was saved; channel
// calls take ServerName.
std::string Frm_CommSettings::ProtocolName(int tab) const {
    const std::int16_t n = ServerSlot(tab);
    return n ? Ctx().o_AppSettings->ft_GetServer(n).ProtocolName : std::string();
}

void Frm_CommSettings::Form_Load() {
    try {
        gs_LoadLanguageStrings(this);
        Tab_CommSettings->setTabText(0, AppQ("APPID_FRMCOMMSETS_MODBUS"));
        Tab_CommSettings->setTabText(1, AppQ("APPID_FRMCOMMSETTINGS_TABHART"));
        Tab_CommSettings->setTabText(2, AppQ("APPID_FRMCOMMSETTINGS_TABFF"));
        for (auto& t : m_tabs) t.advanced->setText("Advanced >>");
        Tab_CommSettings->setCurrentIndex(0);
        // Becomes the first tab, in the order of the server list, whose server is enabled in this
        // run. While it is -1 the Modbus tab stays in front.
        int opening = -1;
        auto& settings = *Ctx().o_AppSettings;
        for (std::int16_t n = 1; n <= settings.ServerCount(); ++n) {
            const t_Server s = settings.ft_GetServer(n);
            for (int tab = 0; tab < 3; ++tab) {
                // Passes the one tab this entry stands for. Servers of other protocols match no
                // tab, and a second entry for the same protocol is passed over.
                if (ServerSlot(tab) != n) continue;
                if (s.EnabledThisRun && opening < 0) opening = tab;
                QCheckBox* box = m_tabs[tab].enable;
                // With the signals blocked the handler does not run from setChecked, and the
                // direct call below runs it once even when the box already had that state.
                const QSignalBlocker quiet(box);
                box->setChecked(s.EnabledThisRun);
                EnableClick(tab);
            }
        }
        for (int tab = 0; tab < 3; ++tab) {
            // A protocol without a server cannot be switched on here, and its tab says why.
            const bool listed = ServerSlot(tab) != 0;
            m_tabs[tab].enable->setEnabled(listed);
            m_tabs[tab].noServer->setVisible(!listed);
            // A tab without a server was not reached by the loop above, so its fields are greyed
            // here.
            if (!m_tabs[tab].enable->isChecked() && !ba_ProtocolEnabled[tab]) EnableClick(tab);
        }
        if (opening >= 0) Tab_CommSettings->setCurrentIndex(opening);
        for (int tab = 0; tab < 3; ++tab) {
            const RegValue stored =
                s_LoadExtraWindowSetting(kForm, kAdvNames[tab], RegValue{std::int32_t{0}});
            const bool advanced = hv::forms::Val(TextOf(stored)) != 0;
            // AdvancedClick flips the state, so the opposite of the stored one is set first: a
            // stored 1 becomes false here and true after the call, which also shows the frame and
            // sets the caption.
            m_advanced[tab] = !advanced;
            AdvancedClick(tab);
        }
        ModbusModemClick();
        s_SetCommTabOrder();
        FFModemClick();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

// Qt's accept and reject both end here, so the state of the advanced frames is kept after Cancel
// as well as after OK. A failure to store it is reported, and the window closes all the same.
void Frm_CommSettings::done(int r) {
    try {
        for (int tab = 0; tab < 3; ++tab)
            s_SaveExtraWindowSetting(kForm, kAdvNames[tab],
                                     RegValue{std::int32_t{m_advanced[tab] ? 1 : 0}});
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Unload", true);
    }
    FormDialog::done(r);
}

// Fills a tab's lists and then its fields from the channel. It runs when a tab is switched on and
// again after a failed save, each time asking the machine for its serial ports anew. Failures are
// reported here and not passed on, so the fields read before the failure keep their values while
// the later ones stay as they were.
void Frm_CommSettings::LoadCommParams(std::int16_t i_TabIndex) {
    try {
        if (!ServerSlot(i_TabIndex)) return;
        const std::string server = ServerName(i_TabIndex);
        auto get = [&](const char* name) { return ChannelGet(server, name); };
        if (i_TabIndex == 0) {
            Fill(Ctx_mbModem, {"RS-232", "FBM", "RS-485", "FBM Varnim"});
            Fill(Ctx_mbPorts, AvailableSerialPortEntries());
            Fill(Ctx_mbBaudRates, {"300", "1200", "2400", "4800", "9600", "19200", "38400"});
            Fill(Ctx_mbStopbits, {"1", "1.5", "2"});
            Fill(Ctx_mbParity, {"None", "Odd", "Even", "Mark", "Space"});
            Fill(Ctx_mbHandshake, {"None", "RTS/CTS", "DTR/DSR", "RTS/CTS/DTR/DSR"});
            // Codes 3 and 4 both show entry 3, and 0 to 2 show the entry of the same number. Any
            // code beyond that makes Select throw, which ends the load.
            const long modem = get("ModemType").ToLong();
            Select(Ctx_mbModem, modem == 4 ? 3 : modem);
        } else if (i_TabIndex == 1) {
            Fill(Ctx_hModem, {"RS-232", "RS-485", "HART Full Handshake"});
            Fill(Ctx_hPorts, AvailableSerialPortEntries());
            Fill(Ctx_hBaudRates, {"300", "1200", "2400", "4800", "9600", "19200"});
            Fill(Ctx_hStopbits, {"1", "1.5", "2"});
            Fill(Ctx_hParity, {"None", "Odd", "Even", "Mark", "Space"});
            Fill(Ctx_hHandshake, {"None", "RTS/CTS", "DTR/DSR", "RTS/CTS/DTR/DSR"});
            Fill(ctx_hPrimary, {"Primary", "Secondary"});
            // HART codes and entries are shifted: 0 and 1 show entry 0, 2 shows entry 1 and 3
            // shows entry 2. WriteTab holds the reverse mapping, and the two must be changed
            // together.
            const long modem = get("ModemType").ToLong();
            Select(Ctx_hModem, modem > 0 ? modem - 1 : modem);
        } else {
            Fill(ctx_FFModem, {"Dalmoor USB FF", "National Instruments FBUS"});
            Fill(ctx_FFPorts, {"1", "2", "3", "4", "5", "6", "7", "8"});
            std::int32_t modem = -1, port = -1;
            // Throws when the text cannot be read, so the -1 values are not taken for a valid
            // empty choice.
            s_GetFFModemAndPortIndex(get("CommDevice").ToString(), modem, port);
            Select(ctx_FFModem, modem);
            Select(ctx_FFPorts, port);
            Txt_FFRetries->setText(Q(get("NumRetry").ToString()));
            txt_FFPortName->setText(Q(get("CommDeviceName").ToString()));
            // The FF tab ends here; what follows concerns the serial settings that Modbus and HART
            // share.
            return;
        }
        const bool mb = i_TabIndex == 0;
        QComboBox* ports = mb ? Ctx_mbPorts : Ctx_hPorts;
        const std::string dev = get("CommDevice").ToString();
        ports->setCurrentIndex(-1);
        // An entry can carry a note after the port's name, so the names are compared and not the
        // whole texts.
        for (int i = 0; i < ports->count(); ++i)
            if (fc_GetSerialPortName(S(ports->itemText(i))) == dev) {
                ports->setCurrentIndex(i);
                break;
            }
        // A stored port that the machine does not list at the moment is shown as typed text, so a
        // save can keep it.
        if (ports->currentIndex() < 0) ports->setEditText(Q(dev));
        SelectText(mb ? Ctx_mbBaudRates : Ctx_hBaudRates, get("Baudrate").ToString());
        // An index outside 0 to 2 leaves the box empty here and the load goes on, whereas Select
        // would throw for the parity and handshake lists.
        const long stop = get("Stopbits").ToLong();
        (mb ? Ctx_mbStopbits : Ctx_hStopbits)
            ->setCurrentIndex(stop >= 0 && stop <= 2 ? int(stop) : -1);
        Select(mb ? Ctx_mbParity : Ctx_hParity, get("Parity").ToLong());
        (mb ? txt_mbRetries : Txt_hRetries)->setText(Q(get("NumRetry").ToString()));
        (mb ? Txt_mbTimeout : Txt_hTimeOut)->setText(Q(get("ResponseTimeOut").ToString()));
        Select(mb ? Ctx_mbHandshake : Ctx_hHandshake, get("HandShaking").ToLong());
        if (mb) return;
        Txt_hPreamble->setText(Q(get("PreamblesWhenSend").ToString()));
        // Entry 0 is primary and entry 1 secondary; WriteTab reads the list by the same order.
        ctx_hPrimary->setCurrentIndex(get("IsPrimary").ToBool() ? 0 : 1);
        // A stored length outside the slider's positions is clamped to them.
        sld_hQueryLength->setValue(std::clamp(QueryPosition(get("QueryLength").ToDouble()),
                                              std::int32_t{1}, std::int32_t{9}));
        // The slider sends no valueChanged when the loaded position equals the current one, so the
        // label is set directly as well.
        ShowQueryLength();
    } catch (const std::exception& e) {
        std::string text = AppText(kReadFailed[i_TabIndex]) + " " + e.what();
        // A GdxError brings its own number; other exceptions are reported under kErrUnknown.
        const auto* g = dynamic_cast<const GdxError*>(&e);
        gs_ReportError(g ? g->Number() : kErrUnknown, text, kForm, "LoadCommParams", false);
    }
}

void Frm_CommSettings::s_GetFFModemAndPortIndex(const std::string& c_CommDevice,
                                                std::int32_t& modem, std::int32_t& port) {
    std::string why;
    if (ParseFFCommDevice(c_CommDevice, modem, port, why)) return;
    // Logs the exact reason and then throws, so LoadCommParams stops before it selects anything
    // and adds its own message for the user.
    gs_ReportError(-1, why, kForm, "s_GetFFModemAndPortIndex", true);
    throw GdxError(-1, why);
}

// The reverse of ParseFFCommDevice: port entry 2 is written as port 3. Without a valid modem entry
// it reports the index and gives an empty text. The order of the modem list filled in
// LoadCommParams must match the two names used here.
std::string Frm_CommSettings::s_CalcFFCommDevice() {
    const int modem = ctx_FFModem->currentIndex();
    if (modem != 0 && modem != 1) {
        std::string d = "Invalid modem selection. ctx_FFModem.ListIndex=" + std::to_string(modem);
        gs_ReportError(kErrUnknown, d, kForm, "s_CalcFFCommDevice", false);
        return {};
    }
    return std::string(modem == 0 ? "DALMOOR_USB" : "NI_FBUS") + ":" +
           std::to_string(ctx_FFPorts->currentIndex() + 1);
}

// Turns the position into the byte count shown: position 1 gives 2 * 10 + 15 = 35 and position 9
// gives 195, the two figures printed at the slider's ends. The channel itself is given position
// times 10.
void Frm_CommSettings::ShowQueryLength() {
    lbl_hCurQueryLength->setText(QString::number(2 * (sld_hQueryLength->value() * 10) + 15));
}

// Tests for the exact entry text, so the longer name that also begins with "FBM" keeps its
// handshake list enabled. Changing the text in the modem list without changing it here would end
// the greying.
void Frm_CommSettings::ModbusModemClick() {
    const bool fbm = Ctx_mbModem->currentText() == "FBM";
    Ctx_mbHandshake->setEnabled(!fbm);
    Lbl_mbHandshake->setEnabled(!fbm);
}

// Entry 0 takes no choice of port, so the port list is open for the other entry.
void Frm_CommSettings::FFModemClick() {
    ctx_FFPorts->setEnabled(ctx_FFModem->currentIndex() != 0);
}

// Follows the enable box: it sets the flag, loads the fields when the tab goes on, and then
// enables or greys the tab's widgets. Form_Load calls it directly too. Nothing is written to the
// channel before OK or Apply.
void Frm_CommSettings::EnableClick(int tab) {
    try {
        const bool on = m_tabs[tab].enable->isChecked();
        m_tabs[tab].def->setEnabled(on);
        // Saving goes by this flag and not by the box, so code that sets a box with its signals
        // blocked has to set the flag itself.
        ba_ProtocolEnabled[tab] = on;
        if (on) LoadCommParams(std::int16_t(tab));
        const Prefixes& p = kPrefixes[tab];
        for (QWidget* w : findChildren<QWidget*>()) {
            // The object names mix "Ctx_", "ctx_" and "Txt_", so they are lower-cased to meet the
            // prefixes in the table.
            const std::string name = Lower(S(w->objectName()));
            bool match = name.compare(0, size_t(p.m), p.frame) == 0 && int(name.size()) >= p.m;
            for (const auto& c : p.controls)
                match = match || (int(name.size()) >= p.n && name.compare(0, size_t(p.n), c) == 0);
            if (match) w->setEnabled(on);
        }
        if (tab == 2) FFModemClick();
    } catch (const std::exception& e) {
        static const char* procs[3] = {"Chk_EnableModComm_Click", "Chk_EnbHARTComm_Click",
                                       "Chk_EnableFFComm_Click"};
        gs_ReportException(e, kForm, procs[tab], false);
    }
}

void Frm_CommSettings::AdvancedClick(int tab) {
    m_advanced[tab] = !m_advanced[tab];
    m_tabs[tab].advancedFrame->setVisible(m_advanced[tab]);
    // The caption names what the next press does: it offers the basic view while the advanced
    // frame is open.
    m_tabs[tab].advanced->setText(AppQ(m_advanced[tab] ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    // Opening the frame makes the window taller, which could push its lower edge off the screen.
    gs_KeepOnScreen(this);
}

// Puts default values into the fields of one tab; the channel keeps its own until OK or Apply. For
// Modbus and HART the port is left as chosen.
void Frm_CommSettings::DefaultClick(int tab) {
    if (tab == 0) {
        Ctx_mbModem->setCurrentIndex(3);
        // Entry 3 of the Modbus rates is 2400.
        Ctx_mbBaudRates->setCurrentIndex(3);
        Ctx_mbStopbits->setCurrentIndex(0);
        Ctx_mbParity->setCurrentIndex(0);
        Ctx_mbHandshake->setCurrentIndex(0);
        Txt_mbTimeout->setText("1000");
        txt_mbRetries->setText("3");
    } else if (tab == 1) {
        Ctx_hModem->setCurrentIndex(0);
        // Entry 1 of the HART rates is 1200. The lists of the two tabs start alike but differ in
        // length, so an index has to be checked against its own list.
        Ctx_hBaudRates->setCurrentIndex(1);
        Ctx_hStopbits->setCurrentIndex(0);
        Ctx_hParity->setCurrentIndex(1);
        Ctx_hHandshake->setCurrentIndex(1);
        Txt_hTimeOut->setText("1000");
        Txt_hRetries->setText("3");
        Txt_hPreamble->setText("5");
        ctx_hPrimary->setCurrentIndex(1);
        // Position 3 shows as 75 bytes and is saved as 30.
        sld_hQueryLength->setValue(3);
        ShowQueryLength();
    } else {
        ctx_FFModem->setCurrentIndex(0);
        ctx_FFPorts->setCurrentIndex(0);
        ctx_FFPorts->setEnabled(false);
        Txt_FFRetries->setText("3");
    }
}

// Runs at load and at each change of tab. It first takes the focus from the widgets with these
// prefixes on all tabs, then gives it back along the chain of the current tab, so the Tab key does
// not stop at fields of another page.
void Frm_CommSettings::s_SetCommTabOrder() {
    static const char* prefixes[] = {"txt", "cbo", "ctx", "opt", "chk", "cmd", "pic", "grd", "lst"};
    for (QWidget* w : findChildren<QWidget*>()) {
        const std::string name = Lower(S(w->objectName()));
        for (const char* p : prefixes)
            if (name.rfind(p, 0) == 0) w->setFocusPolicy(Qt::NoFocus);
    }
    // One list per tab, in the order of the tab numbers. Each name must be the exact object name
    // of an existing control, because findChild gives null for an unknown one and the loop below
    // uses the pointer unchecked. The FF port name is absent on purpose of the chain: it shows
    // what the server reports and takes no focus.
    static const std::vector<std::vector<const char*>> order = {
        {"Chk_EnableModComm", "Cmd_mbDefault", "Cmd_mbAdvanced", "Ctx_mbPorts", "Ctx_mbModem",
         "Ctx_mbBaudRates", "Ctx_mbHandshake", "Ctx_mbStopbits", "Txt_mbTimeout", "Ctx_mbParity",
         "txt_mbRetries"},
        {"Chk_EnbHARTComm", "Cmd_hDefault", "Cmd_hAdvanced", "Ctx_hPorts", "Ctx_hModem",
         "Ctx_hBaudRates", "Ctx_hHandshake", "Ctx_hStopbits", "Txt_hTimeOut", "Ctx_hParity",
         "Txt_hRetries", "Txt_hPreamble", "ctx_hPrimary", "sld_hQueryLength"},
        {"Chk_EnableFFComm", "cmd_FFDefault", "Cmd_FFAdvanced", "ctx_FFModem", "ctx_FFPorts",
         "Txt_FFRetries"},
    };
    std::vector<QWidget*> chain{Tab_CommSettings};
    for (const char* n : order[size_t(Tab_CommSettings->currentIndex())])
        chain.push_back(findChild<QWidget*>(n));
    for (const char* n : {"Cmd_Ok", "Cmd_Cancel", "Cmd_Apply", "Cmd_Help"})
        chain.push_back(findChild<QWidget*>(n));
    // setTabOrder links two neighbours at a time, so the chain has to be walked from front to
    // back; the first widget has no predecessor.
    for (size_t i = 0; i < chain.size(); ++i) {
        chain[i]->setFocusPolicy(Qt::StrongFocus);
        if (i) setTabOrder(chain[i - 1], chain[i]);
    }
}

std::int32_t Frm_CommSettings::Ask(const std::string& text, const std::string& title, int style) {
    return gfl_CommBox(this, text, title, style);
}

namespace {

// An entry's caption as a message names it: its label's text without the closing colon.
std::string EntryName(const char* labelKey) {
    std::string name = AppText(labelKey);
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    return name;
}

}  // namespace

// Tells whether every listed entry has a value, and shows a box for the first one that has not. It
// has to run before InRange, which turns the texts into numbers and looks at nothing but their
// size.
bool Frm_CommSettings::Complete(int tab) {
    auto text = [](QLineEdit* t) {
        return !t->text().isEmpty() && gfv_IsValidNumber(S(t->text()));
    };
    // An editable list, here the ports, may hold a typed text that matches no entry, so its text
    // counts; the other lists need a selected entry.
    auto list = [](QComboBox* c) {
        return c->isEditable() ? !c->currentText().trimmed().isEmpty() : c->currentIndex() >= 0;
    };
    // One of the two pointers is set and the other null. Which one it is decides both the test and
    // the wording of the message.
    struct Entry {
        QLineEdit* text;
        QComboBox* list;
        const char* label;
    };
    // The order here decides which missing entry is named first; the text fields come before the
    // lists.
    std::vector<Entry> entries;
    if (tab == 0)
        entries = {{Txt_mbTimeout, nullptr, "APPID_COMMON_RESPONSETIMEOUT"},
                   {txt_mbRetries, nullptr, "APPID_COMMON_RETRIES"},
                   {nullptr, Ctx_mbModem, "APPID_COMMON_MODEM"},
                   {nullptr, Ctx_mbPorts, "APPID_COMMON_PORT"},
                   {nullptr, Ctx_mbBaudRates, "APPID_FRMCOMMSETTINGS_COMMON_LBLBAUDRATE"},
                   {nullptr, Ctx_mbStopbits, "APPID_COMMON_STOPBITS"},
                   {nullptr, Ctx_mbParity, "APPID_COMMON_PARITY"}};
    else if (tab == 1)
        entries = {{Txt_hTimeOut, nullptr, "APPID_COMMON_RESPONSETIMEOUT"},
                   {Txt_hRetries, nullptr, "APPID_COMMON_RETRIES"},
                   {Txt_hPreamble, nullptr, "APPID_FRMCOMMSETTINGS_TABHART_LBLPREAMBLE"},
                   {nullptr, Ctx_hModem, "APPID_COMMON_MODEM"},
                   {nullptr, Ctx_hPorts, "APPID_COMMON_PORT"},
                   {nullptr, Ctx_hBaudRates, "APPID_FRMCOMMSETTINGS_COMMON_LBLBAUDRATE"},
                   {nullptr, Ctx_hStopbits, "APPID_COMMON_STOPBITS"},
                   {nullptr, Ctx_hParity, "APPID_COMMON_PARITY"}};
    else
        entries = {{Txt_FFRetries, nullptr, "APPID_COMMON_RETRIES"},
                   {nullptr, ctx_FFModem, "APPID_COMMON_MODEM"},
                   {nullptr, ctx_FFPorts, "APPID_COMMON_PORT"}};
    // The box names the first entry that lacks a value, so that the user knows what to fix.
    for (const Entry& e : entries) {
        if (e.text ? text(e.text) : list(e.list)) continue;
        Ask(AppText("APPID_FRMCOMMSETTINGS_INVALIDPARAM_ERRMSG") + " " +
                cls_Language::fc_SubstituteValuesInString(
                    AppText(e.text ? "APPID_FRMCOMMSETTINGS_ENTRYNONUMBER"
                                   : "APPID_FRMCOMMSETTINGS_ENTRYNOCHOICE"),
                    {EntryName(e.label)}),
            AppText("APPID_CHANGE_PORT_PARAM"), 16);
        return false;
    }
    return true;
}

// Checks the numbers of a tab against limits that are themselves allowed, so a time-out of 100 or
// 2000 passes and one of 99 is refused. The first entry out of range shows its box and ends the
// check. A number too large for a Long is thrown from Number and handled by s_SaveChanges.
bool Frm_CommSettings::InRange(int tab) {
    struct Check {
        QLineEdit* text;
        std::int32_t lo, hi;
        int message;  // 0 the completeness box, 1 the Modbus time-out box, 2 the HART one
        const char* label;
        const char* unit;
    };
    std::vector<Check> checks;
    if (tab == 0)
        checks = {{Txt_mbTimeout, 100, 2000, 1, "APPID_COMMON_RESPONSETIMEOUT", "UNIT_TIME_MS"},
                  {txt_mbRetries, 1, 100, 0, "APPID_COMMON_RETRIES", nullptr}};
    if (tab == 1)
        checks = {{Txt_hTimeOut, 100, 2000, 2, "APPID_COMMON_RESPONSETIMEOUT", "UNIT_TIME_MS"},
                  {Txt_hRetries, 1, 100, 0, "APPID_COMMON_RETRIES", nullptr},
                  {Txt_hPreamble, 5, 20, 0, "APPID_FRMCOMMSETTINGS_TABHART_LBLPREAMBLE", nullptr}};
    if (tab == 2) checks = {{Txt_FFRetries, 1, 100, 0, "APPID_COMMON_RETRIES", nullptr}};
    for (const Check& c : checks) {
        const std::int32_t v = Number(c.text);
        if (v >= c.lo && v <= c.hi) continue;
        // Each box names the entry and the values it takes.
        const std::string unit = c.unit ? " " + AppText(c.unit) : "";
        const std::string range = cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_FRMCOMMSETTINGS_ENTRYRANGE"),
            {EntryName(c.label), std::to_string(c.lo) + unit, std::to_string(c.hi) + unit});
        // The three kinds differ in title and style: 48 is a warning, 0 a plain box under the
        // program's title, and 16 an error under the port settings title.
        if (c.message == 1)
            Ask(AppText("APPID_FRMCOMMSETTINGS_REPLY_TIMEOUT_RANGE") + " " + range,
                AppText("APPID_COMMON_RESPONSETIMEOUT"), 48);
        else if (c.message == 2)
            Ask(AppText("APPID_FRMCOMMSETTINGS_REPLY_TIMEOUT_RANGE") + " " + range, "", 0);
        else
            Ask(AppText("APPID_FRMCOMMSETTINGS_INVALIDPARAM_ERRMSG") + " " + range,
                AppText("APPID_CHANGE_PORT_PARAM"), 16);
        return false;
    }
    return true;
}

// Brings the channel to what the tab shows, writing mostly what has changed. Each write lands in
// writes, so an exception from any of them can be left to the caller, whose rollback undoes the
// earlier ones. The fields must have passed Complete and InRange before.
void Frm_CommSettings::WriteTab(int tab, const std::string& server, const std::string& port,
                                ChannelWrites& writes) {
    if (tab == 2) {
        writes.Write(server, "CommDevice", hv::Variant(s_CalcFFCommDevice()));
        writes.Write(server, "NumRetry", Long(Number(Txt_FFRetries)));
        // Forced, so the server gets the command to be on after the new device is set, even if it
        // was on before.
        writes.Write(server, "Enabled", hv::Variant(true), true);
        // The name belongs to the server and may follow from the device, so it is read back once
        // the writes are through.
        txt_FFPortName->setText(Q(ChannelGet(server, "CommDeviceName").ToString()));
        return;
    }
    const bool mb = tab == 0;
    QComboBox* modem = mb ? Ctx_mbModem : Ctx_hModem;
    const int mi = modem->currentIndex();
    // Entry 3 is written as code 4, while a channel that holds 3 with entry 3 chosen is left
    // alone.
    if (mb) {
        // The index is compared, not the code, as the channel's 3 also shows "FBM Varnim".
        if (ChannelValueDiffers(ChannelGet(server, "ModemType"), Long(mi)))
            writes.Write(server, "ModemType", Long(mi == 3 ? 4 : mi), true);
    } else {
        // Entry 1 becomes code 2 and entry 2 becomes code 3; code 1 is not written.
        writes.Write(server, "ModemType", Long(mi == 0 ? 0 : mi + 1));
    }
    QComboBox* ports = mb ? Ctx_mbPorts : Ctx_hPorts;
    // The modification depends on the port, so it is worked out again when the port has changed. A
    // typed port that the machine does not list leaves the driver empty, and the entry's text
    // alone then decides.
    if (writes.Write(server, "CommDevice", hv::Variant(port))) {
        std::string driver;
        const cls_SerialEnum machine;
        for (const auto& p : machine.Items())
            if (p.Name() == port) driver = p.Driver();
        writes.Write(server, "ModemModification",
                     Long(PortModemModification(tab, S(ports->currentText()), driver)), true);
    }
    const std::string rate = S((mb ? Ctx_mbBaudRates : Ctx_hBaudRates)->currentText());
    const auto baud = hv::forms::CLng(hv::forms::Val(rate));
    try {
        writes.Write(server, "Baudrate", Long(baud.value_or(0)));
    } catch (const GdxError& e) {
        // The server keeps its rate; the user is told which one it did not take.
        throw GdxError(e.Number(), cls_Language::fc_SubstituteValuesInString(
                                       AppText("APPID_FRMCOMMSETTINGS_BAUDRATEREFUSED"), {rate}) +
                                       " " + e.what());
    }
    // For these lists the index is the channel's code, so the order of the entries filled in
    // LoadCommParams must not change.
    writes.Write(server, "Stopbits", Long((mb ? Ctx_mbStopbits : Ctx_hStopbits)->currentIndex()));
    writes.Write(server, "Parity", Long((mb ? Ctx_mbParity : Ctx_hParity)->currentIndex()));
    writes.Write(server, "HandShaking",
                 Long((mb ? Ctx_mbHandshake : Ctx_hHandshake)->currentIndex()));
    writes.Write(server, "NumRetry", Long(Number(mb ? txt_mbRetries : Txt_hRetries)));
    writes.Write(server, "ResponseTimeOut", Long(Number(mb ? Txt_mbTimeout : Txt_hTimeOut)));
    if (!mb) {
        writes.Write(server, "PreamblesWhenSend", Long(Number(Txt_hPreamble)));
        // Without a selection the channel keeps its mode.
        const int primary = ctx_hPrimary->currentIndex();
        if (primary == 0 || primary == 1)
            writes.Write(server, "IsPrimary", hv::Variant(primary == 0));
        // Positions are compared and not lengths: a stored 35 shows at position 4 and stays 35
        // until the slider is moved, instead of being rounded to 40 by each save. A stored 120
        // gives position 12 against the clamped 9, so a save does write 90.
        const hv::Variant stored = ChannelGet(server, "QueryLength");
        if (QueryPosition(stored.ToDouble()) != sld_hQueryLength->value())
            writes.Write(server, "QueryLength", Long(sld_hQueryLength->value() * 10), true);
        // "Ethernet" is the user's choice of line and is kept as it is.
    }
    // Comes last, so the channel is told to be on when its other properties are already in place.
    writes.Write(server, "Enabled", hv::Variant(true), true);
}

// Saves one tab: 0 when all of it was saved, -1 when a check or the user stopped it, otherwise the
// number of the error. The order is to read what the channels hold, check the fields, free a
// shared port, write, and then update the settings. An error after the first write goes through
// fail, which undoes the writes made so far.
std::int32_t Frm_CommSettings::s_SaveChanges(std::int16_t p) {
    auto& settings = *Ctx().o_AppSettings;
    // Every way out, stops and failures too, takes the progress form away.
    struct HideProgress {
        ~HideProgress() { gs_ProgressBarHide(); }
    } hideProgress;
    std::int32_t result = -1;
    if (!ServerSlot(p)) return -1;
    struct Snap {
        bool enabled = false;
        std::string dev;
    };
    // Taken before any write, as later steps ask whether a channel was on and which port it held.
    // After a read failure the entries not yet filled count as off with no port.
    std::array<Snap, 3> snap{};
    for (int i = 0; i < 3; ++i) {
        // A protocol without a server entry (no FF server here) has no channel to be on.
        if (!ServerSlot(i)) continue;
        try {
            snap[i].enabled = ChannelEnabled(ServerName(i));
            snap[i].dev = ChannelCommDevice(ServerName(i));
        } catch (const std::exception& e) {
            std::string text = AppText(kReadFailed[i]) + " " + e.what();
            const auto* g = dynamic_cast<const GdxError*>(&e);
            gs_ReportError(g ? g->Number() : kErrUnknown, text, kForm, "s_SaveChanges", false);
            break;
        }
    }
    ChannelWrites writes;
    // Modbus and HART are each other's counterpart for the port. For FF the value is 0 but has no
    // effect, since the port question is limited to the two serial tabs.
    const int other = p == 0 ? 1 : 0;
    bool otherSwitchedOff = false;
    auto fail = [&](std::int32_t number, const std::string& what) {
        // All or nothing: the channels go back to what they held before this save.
        const auto lost = writes.Rollback();
        // The rollback has switched the other channel on again, so its flag, settings, registry
        // entry and box have to follow. The box's signals are blocked to keep the handler from
        // loading the tab again.
        if (otherSwitchedOff && ServerSlot(other)) {
            ba_ProtocolEnabled[other] = true;
            settings.s_EnableServer(ServerName(other), true);
            settings.s_EnableServerRegistry(ServerName(other), true);
            QCheckBox* box = m_tabs[other].enable;
            const QSignalBlocker quiet(box);
            box->setChecked(true);
            m_tabs[other].def->setEnabled(true);
        }
        std::string text = AppText(kWriteFailed[p]) + " (" + ServerName(p) + ") " + what;
        // Names the properties that could not be put back, so the user knows which channel values
        // may now be mixed.
        if (!lost.empty()) text += "; not restored:";
        for (const auto& l : lost) text += " " + l;
        std::int32_t n = number;
        gs_ReportError(n, text, kForm, "s_SaveChanges", false);
        // The tab shows what the channel holds now, not what it refused.
        if (p != 2 && ba_ProtocolEnabled[p]) LoadCommParams(p);
        return n;
    };
    try {
        // Switching off concerns a channel that is still on. A device on line under this protocol
        // refuses it, and the throw goes to fail before anything has been written.
        if (!ba_ProtocolEnabled[p] && snap[p].enabled) {
            if (const std::int32_t r = fl_CanProtcolBeDisabled(ServerName(p)))
                throw GdxError(r, gfc_GetErrorText(r));
            writes.Write(ServerName(p), "Enabled", hv::Variant(false), true);
        }
        if (ba_ProtocolEnabled[p]) {
            if (p == 2) {
                bool installed = false, running = false;
                const std::string device = s_CalcFFCommDevice();
                // A false result ends the save. The two boxes explain it for the interface of
                // modem entry 0, and their answer makes no difference.
                if (!gfb_IsExternalFFServerRunning(device, installed, running)) {
                    if (Lower(device).find("dalmoor") != std::string::npos) {
                        if (!installed) Ask(AppText("APPID_MSG_TARNNOTINSTALLED"), "", 17);
                        if (running) Ask(AppText("APPID_MSG_TARNRUNNING_COMMPREF"), "", 49);
                    }
                    return -1;
                }
            }
            // The fields are checked before anything is written or switched off, so a stop
            // leaves every channel as it was.
            if (!Complete(p)) return -1;
            // An overflow thrown from InRange is caught here and not by the outer handler, so the
            // user reads about an invalid value instead of a failed write. Nothing has been
            // written yet, so no rollback is needed.
            try {
                if (!InRange(p)) return -1;
            } catch (const std::exception& e) {
                std::string text = AppText("MSG_INVALIDVALUE");
                const auto* g = dynamic_cast<const GdxError*>(&e);
                gs_ReportError(g ? g->Number() : kErrUnknown, text, kForm, "s_SaveChanges", false);
                return g ? g->Number() : kErrUnknown;
            }
        }
        std::string port;
        if (p != 2) {
            // Cuts the list entry down to the port's name, which is what the channel stores and
            // what the comparison below needs.
            port = fc_GetSerialPortName(S((p == 0 ? Ctx_mbPorts : Ctx_hPorts)->currentText()));
            // A question arises when this tab is to be on, the other serial channel was on at the
            // start of this save and both name the same port.
            if (ba_ProtocolEnabled[p] && snap[other].enabled &&
                SameSerialPort(snap[other].dev, port)) {
                const std::string text = cls_Language::fc_SubstituteValuesInString(
                    AppText("APPID_FRMCOMMSETTINGS_PORTBUSY_ERRMSG"),
                    {ProtocolName(p), port, ProtocolName(other), ProtocolName(other)});
                // Style 51 is a warning with Yes, No and Cancel. Any answer but Yes, which is 6,
                // leaves both protocols as they were.
                if (Ask(text, AppText("APPID_FRMCOMMSETTINGS_PORTBUSY_MSGHEAD"), 51) != 6)
                    return -1;
                // The other protocol's devices are checked before its channel is switched off, so
                // a device on line keeps its connection.
                if (const std::int32_t r = fl_CanProtcolBeDisabled(ServerName(other)))
                    throw GdxError(r, gfc_GetErrorText(r));
                writes.Write(ServerName(other), "Enabled", hv::Variant(false), true);
                // Set straight after the write, so that a failure in any later step makes fail
                // restore the other protocol's state too.
                otherSwitchedOff = true;
                ba_ProtocolEnabled[other] = false;
                settings.s_EnableServer(ServerName(other), false);
                settings.s_EnableServerRegistry(ServerName(other), false);
                m_tabs[other].enable->setChecked(false);
            }
        }
        if (ba_ProtocolEnabled[p]) WriteTab(p, ServerName(p), port, writes);
        result = 0;
        // The settings follow the channel, so they change after the channel writes have gone
        // through. Commit comes last: if updating the settings throws, the undo list is still
        // there for fail.
        settings.s_EnableServer(ServerName(p), ba_ProtocolEnabled[p]);
        settings.s_EnableServerRegistry(ServerName(p), ba_ProtocolEnabled[p]);
        writes.Commit();
    } catch (const GdxError& e) {
        return fail(e.Number(), e.what());
    } catch (const std::exception& e) {
        return fail(kErrUnknown, e.what());
    }
    return result;
}

// Saves the current tab alone and keeps the window open. A result other than 0 gets no line here,
// as s_SaveChanges has already dealt with the user.
void Frm_CommSettings::Cmd_Apply_Click() {
    try {
        if (s_SaveChanges(std::int16_t(Tab_CommSettings->currentIndex())) == 0)
            gs_AddInfoMessage(AppText("APPID_FRMAPPSETTINGS_SERVERPARAMSSAVED"));
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Cmd_Apply_Click", false);
    }
}

// Saves all tabs that have a server and closes the window if none of them failed.
void Frm_CommSettings::cmd_OK_Click() {
    try {
        std::vector<std::string> saved, failed;
        // The protocols that are off go first, so their ports are free when those that are on are
        // saved. With HART switched off and Modbus moved to its port, the Modbus save finds the
        // HART channel already off and asks nothing.
        for (bool pass : {false, true})
            for (int p = 0; p < Tab_CommSettings->count(); ++p) {
                // The flag is read at the tab's turn. If the Modbus save has just switched HART
                // off over a shared port, HART is skipped here and not switched on again.
                if (ba_ProtocolEnabled[p] != pass || !ServerSlot(p)) continue;
                (s_SaveChanges(std::int16_t(p)) == 0 ? saved : failed).push_back(ProtocolName(p));
            }
        const auto names = [](const std::vector<std::string>& v) {
            std::string t;
            for (const std::string& n : v) t += (t.empty() ? "" : ", ") + n;
            return t;
        };
        // A refused value has had its own box; the line says what did and did not reach the
        // channels, never that all of it was saved.
        if (failed.empty()) {
            if (!saved.empty())
                gs_AddInfoMessage(AppText("APPID_FRMAPPSETTINGS_SERVERPARAMSSAVED"));
            // The window closes when no save failed. After a failure it stays open with the fields
            // still there to correct, and when nothing at all was saved no line is added.
            accept();
        } else if (!saved.empty()) {
            gs_AddInfoMessage(cls_Language::fc_SubstituteValuesInString(
                AppText("APPID_FRMCOMMSETTINGS_PARTLYSAVED"), {names(saved), names(failed)}));
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_OK_Click", false);
    }
}

}  // namespace gdx
