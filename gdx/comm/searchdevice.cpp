/*
 * Searches the enabled communication servers for devices and lists what it finds, so that one can
 * be taken over. Showing the form leads through Form_Activate to Cmd_StartScan_Click, which checks
 * the input, prepares the grid and runs one of three searches: an address range, a HART tag or the
 * whole FF list. Each search adds its finds with s_AddToList and may ask at once whether to take
 * the device. The searches run inside the click handler while events are still processed, so they
 * are steered by shared flags: mb_StopScan ends the loops, mb_Scanning turns closing into
 * stopping, and mb_UserStopped records who stopped. The last settings live in Ctx().SearchRanges,
 * indexed by ProtocolNumber.
 */
#include "gdx/comm/searchdevice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "gdx/comm/channel.h"
#include "gdx/comm/commbox.h"
#include "gdx/comm/commsettings.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/windowplace.h"
#include "gdx/model/lookup.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

constexpr const char* kForm = "Frm_SearchDevice";
constexpr int kColumns = 6;
constexpr int kWarnOkCancel = 48 + 1;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char holds for bytes above 127 where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The name of the listed device that a found one is (same protocol, type and unit id); empty
// for a device the list does not have yet.
std::string ListedAs(const DeviceIdentity& id, const std::string& protocol) {
    // The device list counts from 1. The first device that agrees in all three properties gives
    // the name, and an empty entry is passed over.
    cls_User& user = o_User();
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i) {
        const auto d = user.fo_GetDeviceFromList(i);
        if (d && Lower(d->Protocol()) == Lower(protocol) && d->DeviceUnitID() == id.UnitID &&
            Lower(d->DeviceType()) == Lower(id.DeviceType))
            return d->LogicalDeviceName();
    }
    return {};
}

// 1 Modbus, 2 HART, 3 FF; 0 for another protocol.
int ProtocolNumber(const std::string& protocol) {
    const std::string p = Lower(protocol);
    return p == "modbus" ? 1 : p == "hart" ? 2 : p == "ff" ? 3 : 0;
}

// The whole number of a text that gfv_IsValidNumber accepted, a half to the even neighbour;
// nothing when it lies outside 32 bits.
std::optional<std::int32_t> WholeNumber(const std::string& text) {
    if (!gfv_IsValidNumber(text)) return std::nullopt;
    double v = 0;
    try {
        v = std::stod(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The range test below is
    // written as a negated "inside", so that a NaN, for which both comparisons are false, is
    // refused too.
    v = std::nearbyint(v);
    if (!(v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int32_t(v);
}

// Brings an exception back to the number that the search functions return; one that is not a
// GdxError has no number of its own and gets kErrUnknown.
std::int32_t ErrorNumber(const std::exception& e) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    return g ? g->Number() : kErrUnknown;
}

}  // namespace

// The shell keeps the function longer than this call lasts, so the owner is held by a QPointer:
// once the owner is destroyed, the form opens without a parent instead of using a dangling
// pointer. s_Init has to come before exec, because showing the form starts the search with the
// protocol selected by then.
void gs_InstallSearchDevice(QWidget* owner) {
    QPointer<QWidget> guard(owner);
    Ctx().Shell.SearchDevice = [guard](std::int16_t index, const std::string& protocol) {
        Frm_SearchDevice form(guard.data());
        form.s_Init(index, protocol);
        form.exec();
    };
}

Frm_SearchDevice::Frm_SearchDevice(QWidget* owner)
    : FormDialog(kForm, "APPID_FRMSRCHDEVICE", owner) {
    auto* lbl = Control<QLabel>("lbl_Protocol", "APPID_FRMSEARCHDEVICE_LBLPROTOCOLS");
    lbl->setText("Protocol(s):");
    Ctx_Protocol = Control<QComboBox>("Ctx_Protocol");
    Cmd_Settings = Control<QPushButton>("Cmd_Settings", "APPID_COMMON_CMDSETTINGS");
    Cmd_Settings->setText("&Settings");
    Cmd_MoreLess = Control<QPushButton>("Cmd_MoreLess", "APPID_CMDBASIC");
    Cmd_MoreLess->setText("<< Basic");
    Fm_ScanType = Control<QGroupBox>("Fm_ScanType", "APPID_FRMSEARCHDEVICE_FMSCANTYPE");
    Fm_ScanType->setTitle("Select Scan Type");
    // Gives the control the scan type frame as parent. Radio buttons exclude each other among
    // siblings of one parent, so the three scan types have to share it.
    auto inFrame = [this](auto* w, const char* name, const char* tag) {
        w->setParent(Fm_ScanType);
        Name(w, name, tag);
        return w;
    };
    Opt_ScanAll = inFrame(new QRadioButton, "Opt_ScanAll", "APPID_FRMSEARCHDEVICE_OPTSCANALL");
    Opt_ScanAll->setText("Scan All Addresses");
    Opt_ScanRange =
        inFrame(new QRadioButton, "Opt_ScanRange", "APPID_FRMSEARCHDEVICE_OPTSCANRANGE");
    Opt_ScanRange->setText("Scan Address Range");
    Txt_StartAddress = inFrame(new QLineEdit("1"), "Txt_StartAddress", "");
    auto* to = inFrame(new QLabel("to"), "lbl_to", "");
    Txt_EndAddress = inFrame(new QLineEdit("247"), "Txt_EndAddress", "");
    opt_ScanTag =
        inFrame(new QRadioButton("Scan by Tag"), "opt_ScanTag", "APPID_FRMSEARCHDEVICE_OPTSCANTAG");
    txt_Tag = inFrame(new QLineEdit, "txt_Tag", "");
    auto* g = new QGridLayout(Fm_ScanType);
    g->addWidget(Opt_ScanAll, 0, 0, 1, 3);
    g->addWidget(Opt_ScanRange, 1, 0, 1, 3);
    g->addWidget(Txt_StartAddress, 2, 0);
    g->addWidget(to, 2, 1);
    g->addWidget(Txt_EndAddress, 2, 2);
    g->addWidget(opt_ScanTag, 3, 0, 1, 3);
    g->addWidget(txt_Tag, 4, 0);

    auto* select = Control<QGroupBox>("Fm_SelectDevice", "APPID_COMMON_SELECTDEVICE");
    select->setTitle("Select Device to Connect to");
    Ctx_MSFlexGrid = new QTableWidget(0, kColumns, select);
    Name(Ctx_MSFlexGrid, "Ctx_MSFlexGrid", "");
    Ctx_MSFlexGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Ctx_MSFlexGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Ctx_MSFlexGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    Ctx_MSFlexGrid->verticalHeader()->hide();
    // The edit box is a child of the grid's viewport, so its position is measured in the same
    // coordinates as the cells. It stays hidden until a name is edited.
    txt_DeviceTag = new QLineEdit(Ctx_MSFlexGrid->viewport());
    Name(txt_DeviceTag, "txt_DeviceTag", "");
    txt_DeviceTag->hide();
    (new QVBoxLayout(select))->addWidget(Ctx_MSFlexGrid);

    Cmd_StartScan = Control<QPushButton>("Cmd_StartScan", "APPID_FRMSEARCH_STARTSCAN");
    Cmd_StartScan->setText("&Start Scan");
    Cmd_StopScan = Control<QPushButton>("Cmd_StopScan", "APPID_FRMSEARCH_STOPSCAN");
    Cmd_StopScan->setText("St&op Scan");
    Cmd_Ok = Control<QPushButton>("Cmd_Ok", "APPID_CMDOK");
    Cmd_Ok->setText("O&K");
    Cmd_Cancel = Control<QPushButton>("Cmd_Cancel", "APPID_CMDCANCEL");
    Cmd_Cancel->setText("&Cancel");
    Cmd_Help = Control<QPushButton>("Cmd_Help", "APPID_COMMON_HELP");
    Cmd_Help->setText("&Help");
    // Push buttons in a dialog are automatic default buttons unless told otherwise; without this,
    // Enter in a text box would press one of them.
    for (QPushButton* b :
         {Cmd_Settings, Cmd_MoreLess, Cmd_StartScan, Cmd_StopScan, Cmd_Ok, Cmd_Cancel, Cmd_Help})
        b->setAutoDefault(false);
    Sta_SearchStatus = Control<QStatusBar>("Sta_SearchStatus");
    Sta_SearchStatus->setSizeGripEnabled(false);
    Prg_SearchStatus = new QProgressBar(Sta_SearchStatus);
    Name(Prg_SearchStatus, "Prg_SearchStatus", "");
    Sta_SearchStatus->addPermanentWidget(Prg_SearchStatus);
    Prg_SearchStatus->hide();
    // Used by fl_SearchAll alone, where a single call covers the whole search and no address count
    // can move the bar.
    tmr_Progressbar = new QTimer(this);

    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(lbl);
    top->addWidget(Ctx_Protocol, 1);
    top->addWidget(Cmd_Settings);
    top->addWidget(Cmd_MoreLess);
    v->addLayout(top);
    v->addWidget(Fm_ScanType);
    v->addWidget(select, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Cmd_StartScan, Cmd_StopScan}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {Cmd_Ok, Cmd_Cancel, Cmd_Help}) buttons->addWidget(b);
    v->addLayout(buttons);
    v->addWidget(Sta_SearchStatus);

    connect(Cmd_MoreLess, &QPushButton::clicked, this, [this] { Cmd_MoreLess_Click(); });
    connect(Cmd_Settings, &QPushButton::clicked, this, [this] { cmd_Settings_Click(); });
    connect(Cmd_StartScan, &QPushButton::clicked, this, [this] { Cmd_StartScan_Click(); });
    connect(Cmd_StopScan, &QPushButton::clicked, this, [this] { Cmd_StopScan_Click(); });
    connect(Cmd_Ok, &QPushButton::clicked, this, [this] { s_cmd_ok_click(); });
    connect(Cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });
    connect(Cmd_Help, &QPushButton::clicked, this,
            [] { gs_GetHelp(std::string("ScreenID_") + kForm); });
    // The activated signal comes from a choice by the user, not from setCurrentIndex. Code that
    // changes the selection therefore calls Ctx_Protocol_Click itself where it wants the same
    // effect.
    connect(Ctx_Protocol, &QComboBox::activated, this, [this] { Ctx_Protocol_Click(); });
    // A radio button also reports when it is switched off. That half is ignored here and below, so
    // the boxes follow the newly chosen scan type whatever order the two signals arrive in.
    connect(Opt_ScanAll, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        for (QLineEdit* t : {txt_Tag, Txt_StartAddress, Txt_EndAddress}) t->setEnabled(false);
    });
    connect(Opt_ScanRange, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        Txt_StartAddress->setEnabled(true);
        Txt_EndAddress->setEnabled(true);
        txt_Tag->setEnabled(false);
    });
    connect(opt_ScanTag, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        Txt_StartAddress->setEnabled(false);
        Txt_EndAddress->setEnabled(false);
        txt_Tag->setEnabled(true);
    });
    for (QLineEdit* box : {Txt_StartAddress, Txt_EndAddress})
        connect(box, &QLineEdit::textChanged, this, [this, box] { AddressChange(box); });
    connect(tmr_Progressbar, &QTimer::timeout, this, [this] { StepProgress(); });
    connect(Ctx_MSFlexGrid, &QTableWidget::cellDoubleClicked, this,
            [this] { Ctx_MSFlexGrid_DblClick(); });
    connect(Ctx_MSFlexGrid, &QTableWidget::cellClicked, this, [this] { Ctx_MSFlexGrid_Click(); });
    connect(txt_DeviceTag, &QLineEdit::textChanged, this, [this] { txt_DeviceTag_Change(); });
    Ctx_MSFlexGrid->installEventFilter(this);
    txt_DeviceTag->installEventFilter(this);
    // Runs last because it needs all controls to exist and relies on the connections above:
    // checking a scan type there enables or disables the text boxes through the toggled handlers.
    Form_Load();
}

// Covers a form that is destroyed without having been closed by Cancel, so that the state of the
// window is still saved.
Frm_SearchDevice::~Frm_SearchDevice() {
    if (!mb_Unloaded) Form_Unload();
}

void Frm_SearchDevice::Form_Load() {
    try {
        gs_LoadLanguageStrings(this);
        mb_EditPending = mb_InEditorLostFocus = false;
        s_LoadEnabledProtocols();
        s_InitFlexGrid();
        Opt_ScanRange->setChecked(true);
        // A combo box selects the first item added to it. Clearing the selection lets the test
        // after the loop tell whether the protocol searched last is still in the list; if it is
        // not, the first entry is used.
        Ctx_Protocol->setCurrentIndex(-1);
        const std::string last = Lower(Ctx().SearchProtocol);
        for (int i = 0; i < Ctx_Protocol->count(); ++i)
            if (Lower(fc_GetProtocolFromListItem(S(Ctx_Protocol->itemText(i)))) == last)
                Ctx_Protocol->setCurrentIndex(i);
        if (Ctx_Protocol->currentIndex() < 0 && Ctx_Protocol->count() > 0)
            Ctx_Protocol->setCurrentIndex(0);
        if (Ctx_Protocol->currentIndex() < 0) {
            gfl_CommBox(this, AppText("APPID_FRMSEARCHDEV_NOPROTSEL_ERRMSG"),
                        AppText("APPID_FRMSEARCHDEV_NOPROTSEL_ERRHEAD"), 0);
        } else {
            const int n = ProtocolNumber(SelectedProtocol());
            if (n == 0) throw GdxError(kErrUnknown, "No search settings for the protocol.");
            if (n == 3) {
                // FF is searched as a whole, so neither a range nor a tag can be chosen. Checking
                // the one possible type comes before the others are disabled, so that no disabled
                // option stays checked.
                Opt_ScanAll->setChecked(true);
                Opt_ScanRange->setEnabled(false);
                opt_ScanTag->setEnabled(false);
            } else {
                Opt_ScanRange->setEnabled(true);
                // Modbus and HART each remember their own scan type, tag and addresses in the
                // context, which outlives this form. Cmd_StartScan_Click writes them back.
                const SearchRange& r = Ctx().SearchRanges[size_t(n)];
                SelectScanType(r.ScanType);
                txt_Tag->setText(Q(r.Tag));
                Txt_StartAddress->setText(QString::number(r.StartAddress));
                Txt_EndAddress->setText(QString::number(r.EndAddress));
            }
        }
        // The stored value is compared as text: empty or "0" means the basic view, and anything
        // else the advanced one. Form_Activate applies it later.
        const std::string adv =
            TextOf(s_LoadExtraWindowSetting(kForm, "AdvState", std::int32_t(0)));
        mb_Advanced = !adv.empty() && adv != "0";
        mb_Activated = false;
        Cmd_StopScan->setEnabled(false);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

// Takes the number kept in SearchRange::ScanType: 0 all addresses, 1 a range, 2 a tag. Any other
// number leaves the selection as it is.
void Frm_SearchDevice::SelectScanType(std::int32_t scanType) {
    if (scanType == 0) Opt_ScanAll->setChecked(true);
    if (scanType == 1) Opt_ScanRange->setChecked(true);
    if (scanType == 2) opt_ScanTag->setChecked(true);
}

void Frm_SearchDevice::showEvent(QShowEvent* e) {
    // The timer is bound to this form, so the call is dropped if the form is destroyed before the
    // event loop gets to it.
    FormDialog::showEvent(e);
    // The first activation runs after the window is on screen, as an activation does.
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void Frm_SearchDevice::Form_Activate() {
    try {
        // mb_Activated lets the automatic search run once; a later show event finds it set and
        // does nothing. The timer may also fire after the form was hidden again, hence the
        // visibility test.
        if (mb_Activated || !isVisible()) return;
        if (EndIfProgramEnds()) return;
        // A search by tag starts by itself with the tag searched last; without one it waits.
        if (Ctx_Protocol->currentIndex() >= 0 && Lower(SelectedProtocol()) == "hart" &&
            Ctx().SearchRanges[2].ScanType == 2 && txt_Tag->text().isEmpty()) {
            // Cmd_MoreLess_Click flips the flag first, so false here ends as true: the scan type
            // frame opens and the tag box can be filled in. mb_Activated stays false on this path.
            mb_Advanced = false;
            Cmd_MoreLess_Click();
            Cmd_StopScan->setEnabled(false);
            // Nothing was searched yet: the list asks for the tag instead of saying that no
            // device was found.
            SetCell(1, 0, AppQ("APPID_FRMSEARCHDEVICETAG_ENTERTAG"));
            QCoreApplication::processEvents();
            if (txt_Tag->isEnabled()) txt_Tag->setFocus();
            return;
        }
        // Flipped here and flipped back by Cmd_MoreLess_Click, so the saved view is applied and
        // not reversed: a saved true goes to false and back to true before the frame is shown.
        mb_Advanced = !mb_Advanced;
        Cmd_MoreLess_Click();
        QCoreApplication::processEvents();
        // Set before the search starts, because events are processed during it and a second
        // activation would otherwise begin another search inside the first.
        mb_Activated = true;
        Cmd_StartScan_Click();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Activate", false);
    }
}

void Frm_SearchDevice::Cmd_MoreLess_Click() {
    mb_Advanced = !mb_Advanced;
    // isVisibleTo tells whether the frame would show if the form did, so the test also works
    // before the form is on screen. If the frame already has the wanted state, neither the caption
    // nor the size is touched.
    if (Fm_ScanType->isVisibleTo(this) == mb_Advanced) return;
    Fm_ScanType->setVisible(mb_Advanced);
    // The caption names the view that the next click leads to, not the present one.
    Cmd_MoreLess->setText(AppQ(mb_Advanced ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    if (isVisible()) adjustSize();
    gs_KeepOnScreen(this);
}

// Fills the box with entries such as "HART [port]", leaving out servers not enabled for this run.
// After reporting an error it throws again, so that Form_Load and cmd_Settings_Click do not go on
// with a half-filled list.
void Frm_SearchDevice::s_LoadEnabledProtocols() {
    try {
        Ctx_Protocol->clear();
        const cls_AppSettings& s = *Ctx().o_AppSettings;
        for (std::int16_t i = 1; i <= s.ServerCount(); ++i) {
            const t_Server server = s.ft_GetServer(i);
            if (!server.EnabledThisRun) continue;
            const std::string port = ChannelGet(server.ServerName, "CommDevice").ToString();
            Ctx_Protocol->addItem(Q(server.ServerName + " [" + port + "]"));
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_LoadEnabledProtocols", true);
        throw;
    }
}

// Undoes the entry built in s_LoadEnabledProtocols by cutting at the first blank: "HART [port]"
// gives "HART". This relies on server names without blanks. A text without a blank is returned
// whole, because find then gives npos.
std::string Frm_SearchDevice::fc_GetProtocolFromListItem(const std::string& item) {
    return item.substr(0, item.find(' '));
}

std::string Frm_SearchDevice::SelectedProtocol() const {
    return fc_GetProtocolFromListItem(S(Ctx_Protocol->currentText()));
}

void Frm_SearchDevice::Ctx_Protocol_Click() {
    try {
        const std::string p = Lower(SelectedProtocol());
        if (p == "modbus" || p == "hart") {
            // Modbus has no search by tag. The selection has to move away before the option is
            // disabled, or a tag search would stay checked for Modbus.
            if (p == "modbus" && opt_ScanTag->isChecked()) Opt_ScanAll->setChecked(true);
            opt_ScanTag->setEnabled(p == "hart");
            Opt_ScanRange->setEnabled(true);
            // Loads the addresses remembered for this protocol, replacing what the boxes held. The
            // remembered scan type is not applied here; the current choice stays unless the
            // protocol rules it out.
            const SearchRange& r = Ctx().SearchRanges[size_t(ProtocolNumber(p))];
            Txt_StartAddress->setText(QString::number(r.StartAddress));
            Txt_EndAddress->setText(QString::number(r.EndAddress));
        } else if (p == "ff") {
            Opt_ScanAll->setChecked(true);
            opt_ScanTag->setEnabled(false);
            Opt_ScanRange->setEnabled(false);
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Ctx_Protocol_Click", false);
    }
}

// Runs on every change of an address box and turns its text into a plain whole number. An empty
// text or one beyond 32 bits, such as 99999999999, becomes "1".
void Frm_SearchDevice::AddressChange(QLineEdit* box) {
    const std::string text = S(box->text());
    const std::optional<std::int32_t> n = text.empty() ? std::nullopt : WholeNumber(text);
    const QString wanted = n ? QString::number(*n) : QString("1");
    if (box->text() != wanted) {
        // Without the blocker, setText would raise textChanged and enter this method again.
        const QSignalBlocker block(box);
        box->setText(wanted);
    }
}

void Frm_SearchDevice::cmd_Settings_Click() {
    try {
        // Read before the settings form opens, because reloading the list afterwards loses the
        // selected protocol and Ctx_Protocol_Click may change the scan type.
        const std::int32_t scanType = Opt_ScanRange->isChecked() ? 1
                                      : opt_ScanTag->isChecked() ? 2
                                                                 : 0;
        const std::string protocol =
            Ctx_Protocol->currentIndex() >= 0 ? Lower(SelectedProtocol()) : std::string();
        {
            Frm_CommSettings settings;
            settings.exec();
        }
        // Servers may have been switched on or off in the settings form. The former protocol is
        // selected again if it is still there, otherwise the first entry. With an empty list
        // nothing is selected, and Cmd_StartScan_Click returns at once.
        s_LoadEnabledProtocols();
        if (Ctx_Protocol->count() == 0) return;
        Ctx_Protocol->setCurrentIndex(0);
        for (int i = 0; i < Ctx_Protocol->count(); ++i)
            if (Lower(fc_GetProtocolFromListItem(S(Ctx_Protocol->itemText(i)))) == protocol)
                Ctx_Protocol->setCurrentIndex(i);
        Ctx_Protocol_Click();
        const std::string now = Lower(SelectedProtocol());
        // The former scan type comes back only where the protocol now selected has it: HART takes
        // all three, Modbus all but the tag, and FF only the full scan.
        if (now == "hart" || (now == "modbus" && scanType < 2) || (now == "ff" && scanType == 0))
            SelectScanType(scanType);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "cmd_Settings_Click", false);
    }
}

void Frm_SearchDevice::cmd_Cancel_Click() {
    // A running search is still on the call stack, so the form is not closed under it. The first
    // Cancel only asks the search to stop; a later one closes the form.
    if (mb_Scanning) {
        Cmd_StopScan_Click();
        return;
    }
    // No device was taken over: the next connect must not look for this search's tag.
    Ctx().gc_SearchTag.clear();
    Form_Unload();
    // Calls the base class directly: this form's own reject leads back to cmd_Cancel_Click and
    // would recurse without end.
    QDialog::reject();
}

// Escape in a dialog arrives here, so it follows the same path as the Cancel button, including the
// stop of a running search.
void Frm_SearchDevice::reject() {
    cmd_Cancel_Click();
}

void Frm_SearchDevice::closeEvent(QCloseEvent* e) {
    if (mb_Scanning) {
        // Ignoring the event keeps the window open while the search unwinds; the call below then
        // only requests the stop.
        e->ignore();
        cmd_Cancel_Click();
        return;
    }
    FormDialog::closeEvent(e);
}

// Saves the view once, however many of the closing paths come through here. The flag is set before
// saving, and exceptions end here because the destructor calls this too and must not throw.
void Frm_SearchDevice::Form_Unload() {
    if (mb_Unloaded) return;
    mb_Unloaded = true;
    try {
        s_SaveExtraWindowSetting(kForm, "AdvState", std::int32_t(mb_Advanced ? 1 : 0));
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Unload", true);
    }
}

bool Frm_SearchDevice::EndIfProgramEnds() {
    if (!Ctx().gb_EndProgram) return false;
    // The main window is gone: the search stops and its window closes.
    mb_StopScan = true;
    // Closing is queued because the caller may be in the middle of a search; it happens when
    // events are next processed. Several calls can queue several closings, and the visibility test
    // turns the later ones into no-ops.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible()) {
                Form_Unload();
                QDialog::reject();
            }
        },
        Qt::QueuedConnection);
    return true;
}

// ---- the grid ----

QString Frm_SearchDevice::Cell(int row, int col) const {
    const QTableWidgetItem* item = Ctx_MSFlexGrid->item(row - 1, col);
    return item ? item->text() : QString();
}

void Frm_SearchDevice::SetCell(int row, int col, const QString& text) {
    auto* item = Ctx_MSFlexGrid->item(row - 1, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The table takes ownership of the item, so it is not deleted here.
        Ctx_MSFlexGrid->setItem(row - 1, col, item);
    }
    item->setText(text);
}

// The row that says that no device is listed: shown, and no device to choose.
void Frm_SearchDevice::ShowNoDevicesRow() {
    SetCell(1, 0, AppQ("APPID_COMMON_NODEVICES"));
    // Flags belong to items, so a cell without one gets an empty item first. Leaving out
    // ItemIsSelectable keeps the row from being chosen. Found devices go into newly inserted rows
    // with items of their own, so they stay selectable.
    for (int c = 0; c < Ctx_MSFlexGrid->columnCount(); ++c) {
        if (!Ctx_MSFlexGrid->item(0, c)) SetCell(1, c, {});
        Ctx_MSFlexGrid->item(0, c)->setFlags(Qt::ItemIsEnabled);
    }
    Ctx_MSFlexGrid->setRowHidden(0, false);
}

void Frm_SearchDevice::s_InitFlexGrid() {
    try {
        // Leaves exactly one row, the one s_AddToList inserts in front of. Deleting the old items
        // also drops the restricted flags that ShowNoDevicesRow gave them.
        Ctx_MSFlexGrid->clearContents();
        Ctx_MSFlexGrid->setRowCount(1);
        QStringList heads;
        for (const char* key :
             {"APPID_COMMON_LOGICALNAME", "APPID_COMMON_DEVICE_TYPE", "APPID_COMMON_LBLVERSION",
              "APPID_PROTOCOL", "APPID_COMMON_ADDRESS", "APPID_COMMON_UNITID"})
            heads << AppHeadingQ(key);
        Ctx_MSFlexGrid->setHorizontalHeaderLabels(heads);
        Ctx_MSFlexGrid->setColumnWidth(0, 194);
        for (int c = 1; c <= 4; ++c) Ctx_MSFlexGrid->setColumnWidth(c, 80);
        // A column at least as wide as its heading.
        for (int c = 0; c < Ctx_MSFlexGrid->columnCount(); ++c)
            Ctx_MSFlexGrid->setColumnWidth(
                c, std::max(Ctx_MSFlexGrid->columnWidth(c),
                            Ctx_MSFlexGrid->horizontalHeader()->sectionSizeHint(c)));
        // Every column in view: a device's protocol, address and unit id are what tell two
        // found devices apart.
        int columns = 2 * Ctx_MSFlexGrid->frameWidth() +
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                      (Ctx_MSFlexGrid->verticalHeader()->isVisible()
                           ? Ctx_MSFlexGrid->verticalHeader()->sizeHint().width()
                           : 0);
        for (int c = 0; c < Ctx_MSFlexGrid->columnCount(); ++c)
            columns += Ctx_MSFlexGrid->columnWidth(c);
        Ctx_MSFlexGrid->setMinimumWidth(columns);
        ShowNoDevicesRow();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_InitFlexGrid", true);
        throw;
    }
}

// ---- scanning ----

bool Frm_SearchDevice::fb_ValidateAddressRange(const std::string& c_StartAddress,
                                               const std::string& c_EndAddress,
                                               const std::string& c_SelectedProtocol) {
    // Expects the texts of both boxes and shows the reason when it refuses them. Equal addresses
    // are a valid range of one. Modbus starts at 1 and HART at 0, so 0 to 0 is refused for Modbus
    // and accepted for HART.
    try {
        auto refuse = [this](const char* key) {
            gfl_CommBox(this, AppText(key), "", kWarnOkCancel);
            return false;
        };
        const std::optional<std::int32_t> start = WholeNumber(c_StartAddress),
                                          end = WholeNumber(c_EndAddress);
        if (!start || !end) return refuse("APPID_FRMSEARCHDEVICE_VALIDADDRESSRANGE");
        if (*end < *start) return refuse("APPID_FRMSEARCHDEVICE_VALIDADDRESSRANGE");
        const std::string p = Lower(c_SelectedProtocol);
        auto outside = [&](std::int32_t lo, std::int32_t hi) {
            return *start < lo || *start > hi || *end < lo || *end > hi;
        };
        if (p == "modbus" && outside(1, kModbusMaxAddress))
            return refuse("APPID_FRMSEARCHDEVICE_MVALIDADDRESSRANGE");
        if (p == "hart" && outside(0, kHartMaxAddress))
            return refuse("APPID_FRMSEARCHDEVICE_HVALIDADDRESSRANGE");
        return true;
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fb_ValidateAddressRange", false);
        return false;
    }
}

void Frm_SearchDevice::SetStatus(const std::string& text) {
    const QString message = Q(text);
    Sta_SearchStatus->showMessage(message);
    // The window widens until the whole message shows, within the screen.
    int room = Sta_SearchStatus->width() - 12;
    if (Prg_SearchStatus->isVisible()) room -= Prg_SearchStatus->width();
    // How many pixels the text lacks. With a status bar 300 wide, a hidden progress bar and a text
    // of 400, the room is 288 and the window grows by 112. It is never made narrower, so it does
    // not jump between messages.
    const int wider = Sta_SearchStatus->fontMetrics().horizontalAdvance(message) - room;
    if (wider <= 0) return;
    int most = width() + wider;
    if (const QScreen* s = screen()) most = std::min(most, s->availableGeometry().width());
    if (most > width()) resize(most, height());
}

void Frm_SearchDevice::Cmd_StartScan_Click() {
    // Both flags may be left over from the search before; the loops test mb_StopScan before their
    // first request and would end at once.
    mb_StopScan = mb_UserStopped = false;
    if (Ctx_Protocol->currentIndex() < 0) return;
    const std::string protocol = SelectedProtocol();
    const int n = ProtocolNumber(protocol);
    if (n == 0) return;
    // Cleared for every kind of search and set again below only for a valid tag, so that a tag
    // from an earlier search does not carry over to the next connect.
    Ctx().gc_SearchTag.clear();
    std::int32_t first = 1, last = 1;
    bool run = true;
    if (n != 3) {
        SearchRange& r = Ctx().SearchRanges[size_t(n)];
        if (Opt_ScanRange->isChecked()) {
            // The range is stored only after it was accepted. The WholeNumber results can then be
            // used without a test, because the check has already refused texts that give none.
            run = fb_ValidateAddressRange(S(Txt_StartAddress->text()), S(Txt_EndAddress->text()),
                                          protocol);
            if (run) {
                r.ScanType = 1;
                r.StartAddress = std::int16_t(*WholeNumber(S(Txt_StartAddress->text())));
                r.EndAddress = std::int16_t(*WholeNumber(S(Txt_EndAddress->text())));
            }
        } else if (opt_ScanTag->isChecked()) {
            const QString tag = txt_Tag->text();
            // A HART short tag has at most eight characters from a set without lower case. Hence
            // the length limit, and the upper case given to the tag before it is stored and
            // searched.
            if (tag.isEmpty() || tag.size() > 8) {
                gfl_CommBox(this, AppText("APPID_FRMSEARCHDEVICETAG_WRONGTAG"), "", kWarnOkCancel);
                txt_Tag->setFocus();
                txt_Tag->selectAll();
                run = false;
            } else {
                txt_Tag->setText(tag.toUpper());
                r.ScanType = 2;
                r.Tag = S(txt_Tag->text());
                Ctx().gc_SearchTag = r.Tag;
            }
        } else {
            r.ScanType = 0;
        }
    }
    // Fixed before the search and tied to HART, since the flags and the report are read
    // differently for a tag search further down.
    const bool tagSearch = n == 2 && opt_ScanTag->isChecked();
    if (run) {
        try {
            Ctx().SearchProtocol = protocol;
            Prg_SearchStatus->setValue(0);
            // Events are processed during the search, so a click on one of these buttons would
            // otherwise start a second search or open the settings in the middle of this one. Stop
            // is the only way out meanwhile.
            for (QPushButton* b : {Cmd_StartScan, Cmd_Ok, Cmd_Cancel, Cmd_Settings})
                b->setEnabled(false);
            Cmd_StopScan->setEnabled(true);
            s_InitFlexGrid();
            // s_InitFlexGrid leaves the "no devices" text in the one row. It is blanked, and the
            // row stays as the place in front of which devices are inserted.
            SetCell(1, 0, {});
            // Each device found goes in before this empty last row, which is no row to
            // choose: it stays out of sight.
            Ctx_MSFlexGrid->setRowHidden(0, true);
            if (n != 3 && Opt_ScanAll->isChecked()) {
                first = n == 1 ? 1 : 0;
                last = n == 1 ? kModbusMaxAddress : kHartMaxAddress;
                Prg_SearchStatus->setRange(0, last);
            } else if (n != 3 && Opt_ScanRange->isChecked()) {
                first = *WholeNumber(S(Txt_StartAddress->text()));
                // From 5 to 9 the maximum becomes 9 - 5 + 1 = 5, one step for each of the five
                // addresses.
                last = *WholeNumber(S(Txt_EndAddress->text()));
                // Full once every address of the range was asked, not before the first.
                Prg_SearchStatus->setRange(0, last - first + 1);
                Prg_SearchStatus->setValue(0);
            } else if (tagSearch) {
                // One step for each of the ten attempts that fl_SearchTag makes.
                Prg_SearchStatus->setRange(0, 10);
            }
            QApplication::setOverrideCursor(Qt::BusyCursor);
            // The three searches share one convention: 0 for a finished or stopped search,
            // otherwise an error number. That number is turned into an exception here so that one
            // handler below cleans up.
            ml_ScanResult = tagSearch ? fl_SearchTag(S(txt_Tag->text()))
                            : n == 3  ? fl_SearchAll()
                                      : fl_SearchAddressRange(first, last, protocol);
            if (ml_ScanResult != 0) throw GdxError(ml_ScanResult, gfc_GetErrorText(ml_ScanResult));
            int count = 0;
            // Two rows or more mean that at least one device was inserted. With two devices there
            // are three rows; the empty last one is removed and two are counted. With none, the
            // hidden row is shown again with its message.
            if (Ctx_MSFlexGrid->rowCount() >= 2) {
                Ctx_MSFlexGrid->removeRow(Ctx_MSFlexGrid->rowCount() - 1);
                count = Ctx_MSFlexGrid->rowCount();
            } else {
                ShowNoDevicesRow();
            }
            // A tag search sets mb_StopScan by itself as soon as the device is found, so only
            // mb_UserStopped shows a real abort there. In the other searches mb_StopScan is also
            // set by Cancel or by taking a device at the question, which leaves addresses unasked.
            const bool aborted = tagSearch ? mb_UserStopped : mb_StopScan;
            // One device found has a text of its own: "1 devices" reads wrong.
            const char* report = count == 1 ? (aborted ? "APPID_FRMSEARCHDEVICE_SCANABORTEDONE"
                                                       : "APPID_FRMSEARCHDEVICE_SCANCOMPLETEDONE")
                                 : aborted  ? "APPID_FRMSEARCHDEVICE_SCANABORTED"
                                            : "APPID_FRMSEARCHDEVICE_SCANCOMPLETED";
            std::string status =
                cls_Language::fc_SubstituteValuesInString(AppText(report), {std::to_string(count)});
            if (count == 0) {
                Cmd_Ok->setEnabled(false);
                // No message after a stop, which needs no explanation to the user, nor once the
                // form has been unloaded.
                if (Ctx().o_AppSettings->MessageAfterSearch() && !mb_StopScan && !mb_Unloaded) {
                    bool off = false;
                    gfl_UniversalMsgBox(
                        AppText("APPID_FRMSEARCHDEVICE_MSGNODEVICEFOUND1") +
                            AppText(opt_ScanTag->isChecked()
                                        ? "APPID_FRMSEARCHDEVICE_MSGNODEVICEFOUND2TAG"
                                        : "APPID_FRMSEARCHDEVICE_MSGNODEVICEFOUND2ADDRESS"),
                        kWarnOkCancel, off, AppText("APPID_COMMON_SCANNINGDEVICES"),
                        AppText("APPID_COMMON_DONOTSHOWDIALOG"));
                    // The tick means "do not show again", so the setting is its opposite. It also
                    // governs the questions asked when a device is found.
                    Ctx().o_AppSettings->MessageAfterSearch(!off);
                }
            } else {
                status += " " + AppText("APPID_FRMSEARCHDEV_PRESSOKTOCONNECT");
                Cmd_Ok->setEnabled(true);
                // OK takes the chosen row: the first found device is chosen until the user
                // picks another, so that OK does what the report says.
                if (Ctx_MSFlexGrid->currentRow() < 0) Ctx_MSFlexGrid->setCurrentCell(0, 0);
            }
            SetStatus(status);
            // SetStatus widens the window no further than the screen, so a long text may still be
            // cut off; the tooltip holds all of it.
            Sta_SearchStatus->setToolTip(Q(status));
        } catch (const std::exception& e) {
            std::string text = AppText("APPID_ERRSTR_SEARCH_DEVICE_FAILED");
            gs_ReportError(ErrorNumber(e), text, kForm, "cmd_StartScan_Click", false);
            try {
                // Removes devices found before the error. s_InitFlexGrid reports its own failure
                // and throws again; that second exception is dropped so that the buttons and the
                // cursor are still restored.
                s_InitFlexGrid();
            } catch (const std::exception&) {
            }
            SetStatus({});
            Sta_SearchStatus->setToolTip({});
            Cmd_Ok->setEnabled(true);
        }
        QApplication::restoreOverrideCursor();
    }
    // Reached after a success, an error or refused input alike, so the form is ready for the next
    // search in each case.
    mb_StopScan = false;
    for (QPushButton* b : {Cmd_StartScan, Cmd_Settings, Cmd_Cancel}) b->setEnabled(true);
    Cmd_StopScan->setEnabled(false);
    Prg_SearchStatus->hide();
}

std::int32_t Frm_SearchDevice::fl_SearchAddressRange(std::int32_t first, std::int32_t last,
                                                     const std::string& protocol) {
    try {
        const std::string p = Lower(protocol);
        // Addresses remembered from earlier searches are asked first, since a device is likely to
        // be found there sooner. With a range of 1 to 5 and remembered 3, 9 and 3, address 3 is
        // asked once, 9 is outside, and then 1, 2, 4 and 5 follow.
        std::set<std::int32_t> tried;
        auto scan = [&](std::int32_t a, std::int32_t b) {
            // The error number becomes an exception so that one failing address ends the whole
            // range at the handler below.
            ml_ScanResult = fl_StartScan(a, b, protocol);
            if (ml_ScanResult != 0) throw GdxError(ml_ScanResult, gfc_GetErrorText(ml_ScanResult));
        };
        if (p == "modbus" || p == "hart") {
            const cls_AppSettings& s = *Ctx().o_AppSettings;
            const bool mb = p == "modbus";
            const std::int16_t count =
                mb ? s.LastSearchedModbusAddCount() : s.LastSearchedHARTAddCount();
            for (std::int16_t i = 0; i < count; ++i) {
                const std::int32_t a =
                    mb ? s.fl_LastSearchedModbusAddress(i) : s.fl_LastSearchedHARTAddress(i);
                if (a < first || a > last || tried.count(a)) continue;
                tried.insert(a);
                // A stop is no error, so 0 is returned and the caller reports the devices found so
                // far.
                if (mb_StopScan) return 0;
                scan(a, a);
            }
        }
        if (tried.empty()) {
            // Nothing remembered lies in the range, so one call covers it all. Otherwise the rest
            // is asked address by address to leave out those in the set.
            scan(first, last);
            return 0;
        }
        for (std::int32_t a = first; a <= last; ++a) {
            if (tried.count(a)) continue;
            if (mb_StopScan) break;
            scan(a, a);
        }
        return 0;
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fl_SearchAddressRange", true);
        return ErrorNumber(e);
    }
}

// Returns 0 without asking when messages are switched off. The callers act on 6, which takes the
// device, and on 2, which ends an address search; 0 is neither, so the device is listed and the
// search goes on. Ticking the box silences the remaining finds of the same search as well.
std::int32_t Frm_SearchDevice::FoundQuestion(const std::string& text) {
    if (!Ctx().o_AppSettings->MessageAfterSearch()) return 0;
    bool off = false;
    const std::int32_t answer =
        gfl_UniversalMsgBox(text, 3 + 32, off, AppText("APPID_COMMON_SCANNINGDEVICES"),
                            AppText("APPID_COMMON_DONOTSHOWDIALOG"));
    Ctx().o_AppSettings->MessageAfterSearch(!off);
    return answer;
}

std::int32_t Frm_SearchDevice::fl_StartScan(std::int32_t first, std::int32_t last,
                                            const std::string& protocol) {
    // Covers one address or a whole range, since fl_SearchAddressRange uses it both ways. The
    // progress value is not reset here, so the steps of several calls add up.
    std::int32_t result = 0;
    try {
        mb_Scanning = true;
        Prg_SearchStatus->show();
        for (std::int32_t a = first; a <= last; ++a) {
            if (mb_StopScan) break;
            SetStatus(AppText("APPID_FRMSEARCHDEVICE_SCANNING") + " " + protocol + " " +
                      AppText("APPID_FRMSRCHDEVICE_ADDRESS") + ": " + std::to_string(a) + " ...");
            const DeviceIdentity id = o_User().ft_IdentifyDevice(protocol, 1, std::int16_t(a));
            // The program ending ends the wait; the search ends with it.
            if (EndIfProgramEnds()) break;
            // The request returns no error code itself; a failure is read from gl_LastError. An
            // address where no device was found is not an error and the loop goes on.
            if (Ctx().gl_LastError != 0)
                throw GdxError(Ctx().gl_LastError, gfc_GetErrorText(Ctx().gl_LastError));
            if (id.Found) {
                s_AddToList(id);
                // The empty row is always last, so the device just added is the one before it.
                // After the first find there are two rows and this gives 1, counted from 1 as Cell
                // expects.
                const int row = Ctx_MSFlexGrid->rowCount() - 1;
                // A device the list has already is not offered again.
                if (const std::string listed = ListedAs(id, protocol); !listed.empty()) {
                    gs_AddInfoText(cls_Language::fc_SubstituteValuesInString(
                        AppText("APPID_FRMSEARCHDEVICE_ALREADYLISTED"),
                        {protocol, std::to_string(a), listed}));
                    // The continue skips the end of the loop, so the bar has to be moved here or
                    // it would fall behind by one address.
                    StepProgress();
                    continue;
                }
                const std::int32_t answer =
                    FoundQuestion(cls_Language::fc_SubstituteValuesInString(
                                      AppText("APPID_FRMSEARCHDEVICE_MSGDEVICEFOUND"),
                                      {protocol, S(Cell(row, 4)), S(Cell(row, 0))}) +
                                  AppText("APPID_FRMSEARCHDEVICE_MSGDEVICEFOUNDEXPL"));
                if (answer == 2) mb_StopScan = true;
                if (answer == 6) {
                    TakeOverRow(row);
                }
            }
            StepProgress();
            // Lets a click on Stop and the repainting through; the flag is then seen before the
            // next address is asked.
            QCoreApplication::processEvents();
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fl_StartScan", true);
        result = ErrorNumber(e);
    }
    // Done after an error too. If mb_Scanning stayed set, Cancel and the close button would go on
    // stopping a search that no longer runs.
    mb_Scanning = false;
    Prg_SearchStatus->hide();
    return result;
}

std::int32_t Frm_SearchDevice::fl_SearchAll() {
    std::int32_t result = 0;
    try {
        mb_Scanning = true;
        const std::string protocol = SelectedProtocol();
        // The device list comes from one call without intermediate results, so a timer moves the
        // bar: 480 steps of 250 ms fill it in two minutes, and StepProgress then holds it at the
        // end.
        Prg_SearchStatus->setRange(0, 480);
        Prg_SearchStatus->show();
        tmr_Progressbar->start(250);
        SetStatus(AppText("APPID_FRMSEARCHDEVICE_SCANNING") + " " + protocol + "...");
        std::int32_t count = 0;
        std::vector<DeviceIdentity> ids;
        const std::int32_t error = o_User().fl_GetDeviceList(protocol, count, ids);
        // Stopped before the error test and the questions, so that the bar does not move on while
        // a message is open. The second stop at the end covers an exception thrown by the call
        // itself.
        tmr_Progressbar->stop();
        if (error != 0) throw GdxError(error, gfc_GetErrorText(error));
        if (count > 0) {
            // Bounded by the reported count and by the entries actually delivered, so a count
            // larger than the list reads nothing beyond its end.
            for (std::int32_t i = 0; i < count && size_t(i) < ids.size(); ++i)
                s_AddToList(ids[size_t(i)]);
            if (Ctx().o_AppSettings->MessageAfterSearch()) {
                // The row of the last device added, which with a count of 1 is the only one. With
                // several devices no single one is offered; the user gets their number and chooses
                // in the grid.
                const int row = Ctx_MSFlexGrid->rowCount() - 1;
                const std::string listed =
                    count == 1 && !ids.empty() ? ListedAs(ids.front(), protocol) : std::string();
                if (count == 1 && !listed.empty()) {
                    gs_AddInfoText(cls_Language::fc_SubstituteValuesInString(
                        AppText("APPID_FRMSEARCHDEVICE_ALREADYLISTED"),
                        {protocol, S(Cell(row, 4)), listed}));
                } else if (count == 1) {
                    const std::int32_t answer =
                        FoundQuestion(cls_Language::fc_SubstituteValuesInString(
                            AppText("APPID_FRMSEARCHDEVICE_MSGDEVICEFOUND"),
                            {protocol, S(Cell(row, 4)), S(Cell(row, 0))}));
                    if (answer == 6) {
                        TakeOverRow(row);
                    }
                } else {
                    bool off = false;
                    gfl_UniversalMsgBox(cls_Language::fc_SubstituteValuesInString(
                                            AppText("APPID_FRMSEARCHDEVICE_MSGMANYDEVICESFOUND"),
                                            {std::to_string(count)}),
                                        64 + 1, off, AppText("APPID_COMMON_SCANNINGDEVICES"),
                                        AppText("APPID_COMMON_DONOTSHOWDIALOG"));
                    Ctx().o_AppSettings->MessageAfterSearch(!off);
                }
            }
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fl_SearchAll", true);
        result = ErrorNumber(e);
    }
    mb_Scanning = false;
    Prg_SearchStatus->hide();
    tmr_Progressbar->stop();
    return result;
}

std::int32_t Frm_SearchDevice::fl_SearchTag(const std::string& tag) {
    try {
        // Tries the same tag up to ten times, as one unanswered request does not end the search. A
        // find sets mb_StopScan in fl_StartScanTag, so the next pass returns 0 before asking
        // again.
        for (int i = 0; i < 10; ++i) {
            if (mb_StopScan) return 0;
            ml_ScanResult = fl_StartScanTag(tag);
            if (ml_ScanResult != 0) throw GdxError(ml_ScanResult, gfc_GetErrorText(ml_ScanResult));
        }
        return 0;
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fl_SearchTag", true);
        return ErrorNumber(e);
    }
}

std::int32_t Frm_SearchDevice::fl_StartScanTag(const std::string& tag) {
    std::int32_t result = 0;
    try {
        mb_Scanning = true;
        Prg_SearchStatus->show();
        if (!mb_StopScan) {
            SetStatus(AppText("APPID_FRMSEARCHDEVICETAG_SCANNING") + ": " + tag + " ...");
            const DeviceIdentity id = o_User().ft_IdentifyDeviceByTag(tag);
            if (!EndIfProgramEnds()) {
                if (Ctx().gl_LastError != 0)
                    throw GdxError(Ctx().gl_LastError, gfc_GetErrorText(Ctx().gl_LastError));
                if (id.Found) {
                    s_AddToList(id);
                    const std::int32_t answer =
                        FoundQuestion(cls_Language::fc_SubstituteValuesInString(
                                          AppText("APPID_FRMSEARCHDEVICETAG_MSGDEVICEFOUND"),
                                          {"HART", Ctx().gc_SearchTag}) +
                                      AppText("APPID_FRMSEARCHDEVICETAG_MSGDEVICEFOUNDEXPL"));
                    // Set whatever the answer is: the tag has been found and further attempts
                    // would list the same device again. Cmd_StartScan_Click therefore does not
                    // take this flag as an abort for tag searches.
                    mb_StopScan = true;
                    if (answer == 6) {
                        TakeOverRow(Ctx_MSFlexGrid->rowCount() - 1);
                    }
                }
                StepProgress();
            }
        }
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "fl_StartScanTag", true);
        result = ErrorNumber(e);
    }
    mb_Scanning = false;
    Prg_SearchStatus->hide();
    return result;
}

void Frm_SearchDevice::s_AddToList(const DeviceIdentity& id) {
    try {
        // Inserting before the empty row makes the new row take its number. With two devices
        // listed there are three rows, so r is 3, insertRow(2) creates the third row, and the
        // empty one becomes the fourth.
        const int r = Ctx_MSFlexGrid->rowCount();  // the empty last row, from 1
        Ctx_MSFlexGrid->insertRow(r - 1);
        SetCell(r, 1, Q(gfc_GetDeviceTypeName(id.DeviceType)));
        SetCell(r, 2, id.Version.empty() ? QString("-") : Q(id.Version));
        SetCell(r, 3, Q(id.Protocol));
        SetCell(r, 4, id.Address == -1 ? QString("-") : QString::number(id.Address));
        SetCell(r, 5, id.UnitID < 1 ? QString("-") : QString::number(id.UnitID));
        cls_User& user = o_User();
        std::string name;
        // The name is sought in three steps. First comes a listed device with the same type and a
        // known unit id; ids below 1 count as unknown and match nothing. The protocol is not
        // compared here, unlike in ListedAs.
        for (std::int16_t i = 1; i <= user.DeviceCount() && name.empty(); ++i) {
            const auto d = user.fo_GetDeviceFromList(i);
            if (d && d->DeviceUnitID() > 0 && d->DeviceUnitID() == id.UnitID &&
                Lower(d->DeviceType()) == Lower(id.DeviceType))
                name = d->LogicalDeviceName();
        }
        if (name.empty() && ml_OfflineDeviceIndex >= 1 &&
            ml_OfflineDeviceIndex <= user.DeviceCount()) {
            // Next comes the device the search was opened for, if it has neither unit id nor
            // address yet and agrees in protocol and type. The found device then fills that entry
            // instead of getting a new name.
            const auto d = user.fo_GetDeviceFromList(std::int16_t(ml_OfflineDeviceIndex));
            if (d && d->DeviceUnitID() < 1 && d->DeviceAddress() < 0 &&
                Lower(d->Protocol()) == Lower(id.Protocol) &&
                Lower(d->DeviceType()) == Lower(id.DeviceType))
                name = d->LogicalDeviceName();
        }
        if (name.empty()) {
            // A tag from the bus names a file only when it passes the rule of a typed name.
            const bool ff = hv::forms::UCase(id.Protocol) == "FF";
            // Last, a new name: for FF it is derived from the device's own tag if that is valid,
            // for other protocols or an invalid tag a generated one.
            name = ff && gfb_IsValidDeviceName(id.Tag) ? GetUniqueFFDeviceTag(user, id.Tag)
                                                       : GetUniqueDeviceTag(user);
        }
        SetCell(r, 0, Q(name));
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "s_AddToList", true);
        // Thrown again so that the search which called this ends with an error instead of going on
        // with a row that may be incomplete.
        throw;
    }
}

void Frm_SearchDevice::StepProgress() {
    // Stops at the maximum, so extra steps, such as timer ticks in a long FF search, do no harm.
    if (Prg_SearchStatus->maximum() > Prg_SearchStatus->value())
        Prg_SearchStatus->setValue(Prg_SearchStatus->value() + 1);
}

// The user took the device of the row (from 1) at the question: the search ends with it.
void Frm_SearchDevice::TakeOverRow(int row) {
    mb_StopScan = true;
    // Cleared before the OK handler runs, because closing the form while this is set counts as
    // stopping the search and would leave the form open. The row is made current first, since OK
    // takes the chosen row.
    mb_Scanning = false;
    Ctx_MSFlexGrid->setCurrentCell(row - 1, 0);
    s_cmd_ok_click();
}

void Frm_SearchDevice::Cmd_StopScan_Click() {
    // Only raises the flags; the search notices them before its next request, so the request under
    // way is still waited for. mb_UserStopped is set nowhere else, which lets a tag search tell
    // this from a find.
    mb_StopScan = mb_UserStopped = true;
    Prg_SearchStatus->setValue(Prg_SearchStatus->maximum());
    SetStatus(AppText("APPID_FRMSEARCHDEVICE_ABORTING"));
}

void Frm_SearchDevice::s_Init(std::int32_t l_OfflineDeviceIndex,
                              const std::string& c_DefaultProtocol) {
    // A negative index leaves the member as it was. s_AddToList uses the value only if it lies
    // between 1 and the number of devices, so 0 stands for no particular device.
    if (l_OfflineDeviceIndex >= 0) ml_OfflineDeviceIndex = l_OfflineDeviceIndex;
    if (c_DefaultProtocol.empty()) return;
    for (int i = 0; i < Ctx_Protocol->count(); ++i)
        if (Lower(fc_GetProtocolFromListItem(S(Ctx_Protocol->itemText(i)))) ==
            Lower(c_DefaultProtocol)) {
            Ctx_Protocol->setCurrentIndex(i);
            // Called directly because setCurrentIndex does not raise activated. It loads the
            // addresses of the protocol and switches off the scan types it lacks. If no entry
            // matches, the selection made in Form_Load remains.
            Ctx_Protocol_Click();
        }
}

}  // namespace gdx
