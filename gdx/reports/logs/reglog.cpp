/*
 * Starts, follows and stops the register log of a device and draws one of its registers. The
 * device does the logging; this window asks it for the latest sample on a timer. A start, or
 * taking over a running log, leads to s_FirstPoll, which repeats until a usable sample has set up
 * the chart; s_ArmTimers then sets the pace for s_Poll. The registers, their units and the rate
 * sit in one set shared through gs_LogSet, and the device's LogStatus tells whether a log runs.
 * Both outlive the window, so a log can go on after closing and be picked up by a later one.
 */
#include "gdx/reports/logs/reglog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "controls/widgetpack/common.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/commondialog.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/units.h"
#include "gdx/model/logfiles.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/reports/formsupport.h"
#include "gdx/reports/logs/logadv.h"
#include "gdx/reports/logs/logtrend.h"
#include "gdx/reports/logs/trendchart.h"
#include "platform/forms/vb.h"

namespace gdx::logs {

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "frm_Log";
// Stopping with this result counts as success, since no log is left running.
constexpr std::int32_t kNoLogInProgress = std::int32_t(0x80040500);
// The log runs but its file cannot be written at present. Polls show this as a label in the window
// and carry on.
constexpr std::int32_t kLogFileNoAccess = std::int32_t(0x80040518);
constexpr std::int32_t kStyleQuestion = 32;
// 9600 x 7485 twips.
constexpr int kWidth = 640, kHeight = 499;
constexpr int kTextKind = 1;

// The steady clock keeps the first-sample deadline right when the system time is changed during
// the wait.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Lower(std::string s) {
    // The cast matters: tolower has undefined behaviour for a negative char, as bytes above 127
    // are where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty fields are kept so that a field's position stays the register's index: "1", tab, tab, "3"
// gives three fields with an empty middle one. An empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return out;
        from = tab + 1;
    }
}

// The index is tested first, since a sample line may hold fewer fields than there are registers.
bool Plottable(const std::vector<std::string>& values, std::size_t index) {
    return index < values.size() && !values[index].empty() && gfv_ContainsNoLetters(values[index]);
}

QString Number(double v) {
    return QString::number(v, 'g', 15);
}

// The tag carries the language key. Labels are created without text and get it when Form_Load
// calls gs_LoadLanguageStrings.
template <class W>
W* Tagged(W* w, const char* name, const char* key) {
    w->setObjectName(name);
    binding::Set(w, "Tag", key);
    return w;
}

}  // namespace

// One set for the whole process. A window that takes over a running log reads names, units and
// rate from it, so it must keep describing that log for as long as the log runs.
RegisterLogSet& gs_LogSet() {
    static RegisterLogSet set;
    return set;
}

std::string fc_RegisterSetText(std::int32_t set) {
    switch (set) {
        case 0:
            return AppText("APPID_FRMADVLOG_STANDARD");
        case 1:
            return AppText("APPID_COMMON_MNUSERVICE");
        default:
            return AppText("APPID_COMMON_CUSTOM");
    }
}

// Removes the last suffix of the file name alone, so a dot in a directory name does no harm:
// "logs.d/run" stays as it is and "logs.d/run.txt" becomes "logs.d/run". A name that only starts
// with a dot has no suffix to remove.
std::string fc_LogBasePath(const std::string& name) {
    const fs::path p(name);
    const std::string file = p.filename().string();
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, name.size() - (file.size() - dot));
}

// Replaces another suffix rather than adding to it: "run" and "run.txt" both become "run.log",
// while "run.LOG" is kept, as case does not count. An empty name stays empty, which
// cmd_StartLog_Click treats as not chosen.
std::string fc_LogFileName(const std::string& name) {
    if (name.empty()) return name;
    const std::string file = fs::path(name).filename().string();
    if (file.size() > 4 && Lower(file.substr(file.size() - 4)) == ".log") return name;
    return fc_LogBasePath(name) + ".log";
}

// Builds and connects all widgets before Form_Load, which must come last: it fills them, its text
// changes run the handlers, and it may start polling a log that already runs.
frm_Log::frm_Log(QWidget* parent) : QWidget(parent) {
    setObjectName(kName);
    binding::Set(this, "Tag", "APPID_COMMON_LOGREGS");
    auto* FmLog = new QGroupBox(this);
    FmLog->setObjectName("FmLog");
    auto* lbl_File = Tagged(new QLabel(FmLog), "lbl_File", "APPID_COMMON_LBLFILENAME");
    txt_FileName = new QLineEdit(FmLog);
    txt_FileName->setObjectName("txt_FileName");
    cmd_SelectLogFile = Tagged(new QPushButton("...", FmLog), "cmd_SelectLogFile",
                               "APPID_FRMLOGREG_CMDSELECTREGISTERS");
    auto* lbl_SelectReg = Tagged(new QLabel(FmLog), "lbl_SelectReg", "APPID_COMMON_SELECTREG");
    txt_RegisterSet = new QLineEdit(FmLog);
    txt_RegisterSet->setObjectName("txt_RegisterSet");
    // The name and the set are chosen with the buttons beside them: their boxes neither look as
    // if they took typing nor take the keyboard's focus (a click still selects their text).
    for (QLineEdit* shown : {txt_FileName, txt_RegisterSet}) {
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::ClickFocus);
        QPalette look = shown->palette();
        look.setColor(QPalette::Base, look.color(QPalette::Window));
        shown->setPalette(look);
    }
    cmd_SelectRegisters = Tagged(new QPushButton("...", FmLog), "cmd_SelectRegisters",
                                 "APPID_FRMLOGREG_CMDSELECTREGISTERS");
    auto* lbl_Update = Tagged(new QLabel(FmLog), "lbl_Update", "APPID_FRMLOGREG_LBLUPDATE");
    txt_Update = new QLineEdit(FmLog);
    txt_Update->setObjectName("txt_Update");
    txt_Update->setMaximumWidth(60);
    UpdUpdateRate_Up = new QToolButton(FmLog);
    UpdUpdateRate_Up->setObjectName("UpdUpdateRate_Up");
    UpdUpdateRate_Up->setArrowType(Qt::UpArrow);
    UpdUpdateRate_Down = new QToolButton(FmLog);
    UpdUpdateRate_Down->setObjectName("UpdUpdateRate_Down");
    UpdUpdateRate_Down->setArrowType(Qt::DownArrow);
    auto* lbl_Seconds = Tagged(new QLabel(FmLog), "lbl_Seconds", "UNIT_TIME_SEC");
    fm_Trend = new frm_LogTrend(FmLog);
    for (QPushButton* b : {cmd_SelectLogFile, cmd_SelectRegisters}) b->setFixedWidth(32);
    for (QToolButton* b : {UpdUpdateRate_Up, UpdUpdateRate_Down}) b->setFixedSize(18, 12);

    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(UpdUpdateRate_Up);
    arrows->addWidget(UpdUpdateRate_Down);
    auto* rate = new QHBoxLayout;
    rate->addWidget(txt_Update);
    rate->addLayout(arrows);
    rate->addWidget(lbl_Seconds);
    rate->addStretch(1);
    auto* grid = new QGridLayout;
    grid->addWidget(lbl_File, 0, 0);
    grid->addWidget(txt_FileName, 0, 1);
    grid->addWidget(cmd_SelectLogFile, 0, 2);
    grid->addWidget(lbl_SelectReg, 1, 0);
    grid->addWidget(txt_RegisterSet, 1, 1);
    grid->addWidget(cmd_SelectRegisters, 1, 2);
    grid->addWidget(lbl_Update, 2, 0);
    grid->addLayout(rate, 2, 1);
    auto* frame = new QVBoxLayout(FmLog);
    frame->addLayout(grid);
    frame->addWidget(fm_Trend, 1);
    lbl_WriteFailed = new QLabel(AppQ("APPID_FRMLOG_WRITEFAILED"), FmLog);
    lbl_WriteFailed->setObjectName("lbl_WriteFailed");
    lbl_WriteFailed->setWordWrap(true);
    lbl_WriteFailed->setStyleSheet("color: #b00000;");
    lbl_WriteFailed->hide();
    frame->addWidget(lbl_WriteFailed);

    cmd_StartLog = gfo_Button(this, "cmd_StartLog", "APPID_FRMLOGREG_CMDSTARTLOG");
    cmd_StopLog = gfo_Button(this, "cmd_StopLog", "APPID_FRMLOGREG_CMDSTOPLOG");
    cmd_Cancel = gfo_Button(this, "cmd_Cancel", "APPID_CMDCLOSE");
    cmd_Help = gfo_Button(this, "cmd_Help", "APPID_COMMON_HELP");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmd_StartLog);
    buttons->addWidget(cmd_StopLog);
    buttons->addStretch(1);
    buttons->addWidget(cmd_Cancel);
    buttons->addWidget(cmd_Help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FmLog, 1);
    layout->addLayout(buttons);
    setMinimumSize(kWidth, kHeight);

    mnu_SelectLogRegister = new QMenu(this);
    mnu_SelectLogRegister->setObjectName("mnu_SelectLogRegister");
    // Entry 0 lives as long as the menu. It reads Cancel without a log and is reused for the first
    // register during one, so it is connected only here.
    Mnu_Register.push_back(mnu_SelectLogRegister->addAction(AppQ("APPID_CMDCANCEL")));
    Mnu_Register[0]->setCheckable(true);
    connect(Mnu_Register[0], &QAction::triggered, this, [this] { s_Register_Click(0); });

    tmr_UpDRate.setInterval(500);
    tmr_MasterTimer.setInterval(60000);
    connect(&tmr_UpDRate, &QTimer::timeout, this, [this] { tmr_UpDRate_Timer(); });
    connect(&tmr_MasterTimer, &QTimer::timeout, this, [this] { tmr_MasterTimer_Timer(); });
    connect(cmd_StartLog, &QPushButton::clicked, this, [this] { cmd_StartLog_Click(); });
    connect(cmd_StopLog, &QPushButton::clicked, this, [this] { cmd_StopLog_Click(); });
    // Deletion is deferred because the click is still being handled by a child of this window. The
    // destructor then runs s_Unload, which asks about a running log.
    connect(cmd_Cancel, &QPushButton::clicked, this, &QObject::deleteLater);
    connect(cmd_Help, &QPushButton::clicked, this,
            [] { gs_GetHelp(std::string("ScreenID_") + kName); });
    connect(cmd_SelectLogFile, &QPushButton::clicked, this, [this] { cmd_SelectLogFile_Click(); });
    connect(cmd_SelectRegisters, &QPushButton::clicked, this,
            [this] { cmd_SelectRegisters_Click(); });
    connect(txt_Update, &QLineEdit::textChanged, this, [this] { txt_Update_Change(); });
    connect(UpdUpdateRate_Up, &QToolButton::clicked, this, [this] { UpdUpdateRate_UpClick(); });
    connect(UpdUpdateRate_Down, &QToolButton::clicked, this, [this] { UpdUpdateRate_DownClick(); });
    connect(fm_Trend, &frm_LogTrend::RegisterMenuRequested, this,
            [this] { mnu_SelectLogRegister->popup(QCursor::pos()); });
    Form_Load();
}

// s_Unload has to run here, while the members and child widgets still exist; the QWidget base
// destructor deletes the children only afterwards.
frm_Log::~frm_Log() {
    s_Unload();
}

std::string frm_Log::fc_DeviceText(const std::string& key) const {
    return o_LogDevice ? gfc_DeviceText(*o_LogDevice, key, kTextKind) : key;
}

// Display units come from the copy taken when the window opened or a log started, so a change of
// the settings during a log does not mix units within one trace.
std::int32_t frm_Log::s_GetPreviousUnits(std::int32_t en_UnitType) const {
    return en_UnitType >= 0 && en_UnitType < 6 ? l_PrevUnits[en_UnitType] : 0;
}

void frm_Log::Form_Load() {
    i_StartCount = 0;
    gs_LoadLanguageStrings(this);
    // The texts gave the window its key's text alone; its caption names the device.
    setWindowTitle(Q(gfc_GetFormCaption("APPID_COMMON_LOGREGS")));
    for (QPushButton* b : {cmd_SelectLogFile, cmd_SelectRegisters}) {
        // Loading the language has replaced the dots with the key's text. That text becomes the
        // tool tip, because the buttons are only 32 pixels wide.
        b->setToolTip(b->text());
        b->setText("...");
    }
    cls_User& user = o_User();
    o_ActiveDevice() = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (o_ActiveDevice()) {
        cls_VIDevice* dev = o_ActiveDevice().get();
        // The connections are kept so that s_Unload can cut them; either event closes this window.
        m_events.push_back(
            connect(dev, &cls_VIDevice::CloseConfigForms, this, &QObject::deleteLater));
        m_events.push_back(
            connect(dev, &cls_VIDevice::CloseDeviceForms, this, &QObject::deleteLater));
    }
    if (auto& s = Ctx().o_AppSettings) {
        // s_Unload takes both counts down again, so every window that counts itself here must pass
        // through it.
        s->FormCount(std::int16_t(s->FormCount() + 1));
        s->DeviceFormCount(std::int16_t(s->DeviceFormCount() + 1));
        for (int t = 0; t < 6; ++t) l_PrevUnits[t] = s->fl_GetUnits(t);
    }
    bool attached = false;
    // Devices are numbered from 1. The first one found with a running log is taken over, even if
    // it is not the active device.
    for (std::int16_t i = 1; i <= user.DeviceCount() && !attached; ++i) {
        auto scan = user.fo_GetDeviceFromList(i);
        if (scan && scan->LogStatus) {
            attached = true;
            if (!s_ReAttach(scan)) return;
        }
    }
    if (!attached) s_FreshSetUp();
    fl_LoadWindowState(this);
    // Comes after the saved state, so the window opens at this size whatever the state call set.
    resize(kWidth, kHeight);
}

// The state of a window without a log. It also serves after a failed takeover, where b_Reattached
// must be cleared so that s_ArmTimers follows the update rate again.
void frm_Log::s_FreshSetUp() {
    b_Reattached = false;
    txt_Update->setText("1");
    l_UpdateRate = std::int32_t(hv::forms::Val(S(txt_Update->text())));
    s_AxesStartOver();
    fm_Trend->s_InitGraph();
    cmd_StartLog->setEnabled(true);
    cmd_StopLog->setEnabled(false);
    for (QWidget* w :
         {static_cast<QWidget*>(UpdUpdateRate_Up), static_cast<QWidget*>(UpdUpdateRate_Down),
          static_cast<QWidget*>(cmd_SelectRegisters), static_cast<QWidget*>(cmd_SelectLogFile)})
        w->setEnabled(true);
    txt_Update->setReadOnly(false);
    cls_User& user = o_User();
    o_LogDevice = user.fo_GetDeviceFromList(user.ActiveDevice());
    RegisterLogSet& set = gs_LogSet();
    if (auto& s = Ctx().o_AppSettings) set.l_LogRegisterSet = s->fen_GetSelectedRegisterSet();
    // A custom set comes from the settings, the other two from the device. The device's result is
    // only kept, not reported; cmd_StartLog_Click refuses to start with an empty list.
    if (set.l_LogRegisterSet != 0 && set.l_LogRegisterSet != 1) {
        if (auto& s = Ctx().o_AppSettings)
            s->s_GetCustomRegisters(set.ca_LogRegNames, set.ca_LogRegUnits);
    } else if (o_LogDevice) {
        l_Result = o_LogDevice->fl_GetLogRegisters(set.l_LogRegisterSet, set.ca_LogRegNames,
                                                   set.ca_LogRegUnits);
    }
    txt_RegisterSet->setText(Q(fc_RegisterSetText(set.l_LogRegisterSet)));
}

// The window takes over a log that runs without it; false when reading its sample failed.
bool frm_Log::s_ReAttach(const std::shared_ptr<cls_VIDevice>& device) {
    // The shared set still holds the registers, units and rate of the running log, so nothing is
    // loaded from the settings or the device here.
    o_LogDevice = device;
    b_Reattached = true;
    RegisterLogSet& set = gs_LogSet();
    gfl_ShellMsgBox(
        AppText("APPID_FRMLOG_LOGALREADYON_MSG"), kStyleInformation,
        AppText("APPID_FRMLOG_LOGALREADYON_HEAD") + " -> " + device->LogicalDeviceName());
    v_LogFileName = device->LogFilePathName;
    txt_FileName->setText(Q(fc_LogFileName(v_LogFileName)));
    txt_RegisterSet->setText(Q(fc_RegisterSetText(set.l_LogRegisterSet)));
    // The flag keeps txt_Update_Change out, which would otherwise start the axes over for a text
    // the user did not type.
    b_RateStepping = true;
    txt_Update->setText(QString::number(set.i_LogUpdateRate));
    b_RateStepping = false;
    txt_Update->setReadOnly(true);
    for (QWidget* w :
         {static_cast<QWidget*>(UpdUpdateRate_Up), static_cast<QWidget*>(UpdUpdateRate_Down),
          static_cast<QWidget*>(cmd_SelectRegisters), static_cast<QWidget*>(cmd_SelectLogFile)})
        w->setEnabled(false);
    i_ShownRegister = 0;
    l_UpdateRate = set.i_LogUpdateRate;
    // One slot per register, sized again whenever the set changes hands, because polling writes to
    // it by register index.
    da_RegisterValues.assign(set.ca_LogRegNames.size(), 0);
    s_FillRegisterMenu();
    cmd_StartLog->setEnabled(false);
    cmd_StopLog->setEnabled(true);
    // The first usable sample sets the chart up; the poll waits for it with a bound.
    l_Result = o_LogDevice->fl_GetLogSample(c_SampleNumber, c_SampleLine);
    if (l_Result != 0) {
        std::string text = AppText("APPID_FRMLOG_GETLOGSAMPLESFAILED");
        gs_ReportError(l_Result, text, "", "", false);
        return false;
    }
    i_EmptySampleCount = 0;
    l_SampleNumber = 0;
    b_FirstSample = true;
    m_firstPollDeadline = NowMs() + std::int64_t(kReattachEmptyReads) * kReattachPollMs;
    tmr_UpDRate.setInterval(kReattachPollMs);
    // Started before the first poll, since s_FirstPoll may stop the timer when it gives up or set
    // it anew when it succeeds. The other order would undo that.
    tmr_UpDRate.start();
    s_FirstPoll();
    return true;
}

// Changes the stored bounds only; the callers follow it with s_InitGraph. The time axis holds 100
// samples: a rate of 5 gives 0 to 500 seconds. The boxes are written after the axis choice,
// because changing the index runs cbo_Axis_Click, which fills them itself.
void frm_Log::s_AxesStartOver() {
    fm_Trend->l_XAxisMax = l_UpdateRate * 100;
    fm_Trend->l_XAxisMin = 0;
    fm_Trend->d_YAxisMax = 100;
    fm_Trend->d_YAxisMin = 0;
    fm_Trend->c_UpdateRate = std::to_string(l_UpdateRate);
    if (auto* axis = fm_Trend->findChild<QComboBox*>("cbo_Axis")) axis->setCurrentIndex(1);
    if (auto* lr = fm_Trend->findChild<QLineEdit*>("txt_ScaleLR")) lr->setText("0");
    if (auto* ur = fm_Trend->findChild<QLineEdit*>("txt_ScaleUR")) ur->setText("100");
}

// Entry i must stand for register i, as s_Register_Click uses the position as the index. Three
// registers give entries 0 to 2, a separator at 3 and Cancel at 4. That last Cancel has no
// handler: choosing it just closes the menu.
void frm_Log::s_FillRegisterMenu() {
    s_ClearRegisterMenu();
    const auto& names = gs_LogSet().ca_LogRegNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        QAction* a = i == 0 ? Mnu_Register[0] : mnu_SelectLogRegister->addAction(QString());
        a->setCheckable(true);
        a->setText(Q(fc_DeviceText(names[i])));
        a->setChecked(i == 0);
        if (i > 0) {
            Mnu_Register.push_back(a);
            connect(a, &QAction::triggered, this, [this, i] { s_Register_Click(int(i)); });
        }
    }
    Mnu_Register.push_back(mnu_SelectLogRegister->addSeparator());
    QAction* cancel = mnu_SelectLogRegister->addAction(AppQ("APPID_CMDCANCEL"));
    Mnu_Register.push_back(cancel);
}

// Goes back to the single entry made in the constructor, with its connection intact. removeAction
// only takes an entry off the menu, so each one is deleted as well.
void frm_Log::s_ClearRegisterMenu() {
    while (Mnu_Register.size() > 1) {
        mnu_SelectLogRegister->removeAction(Mnu_Register.back());
        Mnu_Register.back()->deleteLater();
        Mnu_Register.pop_back();
    }
    Mnu_Register[0]->setText(AppQ("APPID_CMDCANCEL"));
    Mnu_Register[0]->setChecked(false);
}

void frm_Log::cmd_SelectLogFile_Click() {
    // Assumed cancelled until a name is accepted; cmd_StartLog_Click reads this flag after calling
    // here to decide whether to go on.
    b_FileDialogCancelled = true;
    QFileDialog dlg(this, AppQ("APPID_FRMLOG_SELECTLOGFILEDLG_SELECTFILETOLOG"),
                    Ctx().o_AppSettings ? Q(Ctx().o_AppSettings->RegLogFilePath()) : QString(),
                    "*.log");
    dlg.setObjectName("cm_DlgLog");
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    FitFileDialogColumns(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // The name is completed here, not by the dialog: it would add its own suffix.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    for (;;) {
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
        const std::string chosen = S(dlg.selectedFiles().front());
        if (chosen.empty()) return;
        const std::string name = fc_LogFileName(chosen);
        // The log writes numbered files, so for "run.log" the file to look for is "run0.log".
        // Refusing to overwrite it opens the dialog again; only cancelling the dialog ends the
        // loop without a name.
        if (fs::exists(fc_LogBasePath(name) + "0.log") &&
            gfl_ShellMsgBox(name + " " + AppText("APPID_FRMLOG_FILEALREADY_EXISTS"), kStyleYesNo,
                            AppText("APPID_FRMLOG_SELECTLOGFILEDLG_SELECTFILETOLOG")) != kAnswerYes)
            continue;
        txt_FileName->setText(Q(name));
        v_LogFileName = name;
        b_FileDialogCancelled = false;
        return;
    }
}

void frm_Log::cmd_SelectRegisters_Click() {
    frm_LogAdv dialog(this);
    if (dialog.exec() == QDialog::Accepted) s_SetRegisterSetText(dialog.ChosenSetText());
}

void frm_Log::s_SetRegisterSetText(const std::string& text) {
    txt_RegisterSet->setText(Q(text));
}

// Undoes what a start locked. Clearing b_FirstSample also ends the wait for a first sample, so
// s_Unload no longer takes the log for running. The signal comes last, when the controls already
// show the idle state.
void frm_Log::s_BackToIdle() {
    unsetCursor();
    tmr_UpDRate.stop();
    b_FirstSample = false;
    txt_Update->setReadOnly(false);
    for (QWidget* w :
         {static_cast<QWidget*>(UpdUpdateRate_Up), static_cast<QWidget*>(UpdUpdateRate_Down),
          static_cast<QWidget*>(cmd_SelectRegisters), static_cast<QWidget*>(cmd_SelectLogFile),
          static_cast<QWidget*>(cmd_StartLog), static_cast<QWidget*>(cmd_Cancel)})
        w->setEnabled(true);
    cmd_StopLog->setEnabled(false);
    s_ClearRegisterMenu();
    fm_Trend->s_SetGraphEnlarged(false);
    emit LogStateChanged();
}

// For a start that never got going: the controls are released as in s_BackToIdle, but there is no
// register menu to clear and no change of log state to announce.
void frm_Log::s_StartFailed(std::int32_t number) {
    unsetCursor();
    cmd_Cancel->setEnabled(true);
    std::string text = AppText("APPID_FRMLOG_STARTLOGFAILED");
    gs_ReportError(number, text, kName, "Cmd_StartLog_Click", false);
    cmd_StartLog->setEnabled(true);
    cmd_StopLog->setEnabled(false);
    txt_Update->setReadOnly(false);
    for (QWidget* w :
         {static_cast<QWidget*>(UpdUpdateRate_Up), static_cast<QWidget*>(UpdUpdateRate_Down),
          static_cast<QWidget*>(cmd_SelectRegisters), static_cast<QWidget*>(cmd_SelectLogFile)})
        w->setEnabled(true);
    c_SampleNumber.clear();
    c_SampleLine.clear();
}

// Checks the set, the device and the entries, locks the controls, settles the file name, has the
// device start the log and then begins to wait for the first sample. Each failure along the way
// must leave the controls usable, through s_StartFailed or s_BackToIdle, or by returning before
// they are locked.
void frm_Log::cmd_StartLog_Click() {
    RegisterLogSet& set = gs_LogSet();
    fm_Trend->Chart()->ClearTrace(0);
    l_FirstShownSample = 1;
    l_SampleNumber = 1;
    // Refused starts count too, so from the second press on the question about an existing file is
    // asked below.
    ++i_StartCount;
    if ((set.ca_LogRegNames.empty() || set.ca_LogRegNames[0].empty())) {
        // Also a standard or service set that the device did not give.
        s_StartFailed(0);
        return;
    }
    cls_User& user = o_User();
    o_LogDevice = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (!o_LogDevice) {
        s_StartFailed(91);
        return;
    }
    l_UpdateRate = std::int32_t(hv::forms::Val(S(txt_Update->text())));
    // Fits 16 bits, as txt_Update_Change and the arrows keep the rate within 1 to 1000. A window
    // that takes the log over reads the rate from here.
    set.i_LogUpdateRate = std::int16_t(l_UpdateRate);
    i_ShownRegister = 0;
    fm_Trend->c_UpdateRate = S(txt_Update->text());
    fm_Trend->s_InitGraph();
    // An entry not yet made is a step to take, not a fault: the box says what to do.
    if (txt_FileName->text().isEmpty() || txt_Update->text().isEmpty() ||
        txt_RegisterSet->text().isEmpty()) {
        gfl_ShellMsgBox(
            AppText(txt_FileName->text().isEmpty() ? "APPID_FRMLOG_CHOOSEFILE_MSG"
                                                   : "APPID_FRMLOG_TBLOG_NAMERATE_MSGTXT"),
            kStyleInformation, AppText("APPID_FRMLOG_TBLOG_NAMERATE_MSGHEAD"));
        return;
    }
    txt_Update->setReadOnly(true);
    for (QWidget* w :
         {static_cast<QWidget*>(cmd_SelectRegisters), static_cast<QWidget*>(cmd_SelectLogFile),
          static_cast<QWidget*>(UpdUpdateRate_Up), static_cast<QWidget*>(UpdUpdateRate_Down),
          static_cast<QWidget*>(cmd_StartLog), static_cast<QWidget*>(cmd_Cancel)})
        w->setEnabled(false);
    setCursor(Qt::WaitCursor);
    v_LogFileName = S(txt_FileName->text());
    if (i_StartCount > 1) {
        // The first start follows the file dialog, which asked about an existing file.
        v_LogFileName = fc_LogFileName(v_LogFileName);
        if (fs::exists(fc_LogBasePath(v_LogFileName) + "0.log") &&
            gfl_ShellMsgBox(
                v_LogFileName + " " + AppText("APPID_FRMLOG_FILEALREADY_EXISTS"), kStyleYesNo,
                AppText("APPID_FRMLOG_SELECTLOGFILEDLG_SELECTFILETOLOG")) != kAnswerYes) {
            // A refusal leads to the file dialog, which sets v_LogFileName when a name is
            // accepted. If it is cancelled the start is called off as a whole.
            cmd_SelectLogFile_Click();
            if (b_FileDialogCancelled) {
                o_LogDevice->LogStatus = false;
                s_BackToIdle();
                return;
            }
        }
    }
    // The device gets the name without suffix: "run.log" is passed as "run", to which the file
    // number and suffix are added.
    v_LogFileName = fc_LogBasePath(v_LogFileName);
    o_LogDevice->LogFilePathName = v_LogFileName;
    // The file is for a reader: registers by name, values in the user's units and decimal sign.
    l_Result = o_LogDevice->fl_LogRegister(
        set.ca_LogRegNames, S(txt_Update->text()), v_LogFileName,
        gfv_ReaderLogColumns(*o_LogDevice, set.ca_LogRegNames, set.ca_LogRegUnits),
        hv::widgetpack::UserNumberFormat().decimal);
    if (l_Result != 0) {
        s_StartFailed(l_Result);
        return;
    }
    // The log is split into numbered files: say where the samples go.
    gs_AddInfoText(cls_Language::fc_SubstituteValuesInString(
        AppText("APPID_FRMLOG_FILESNUMBERED"),
        {fs::path(v_LogFileName + "0.log").filename().string(),
         S(QLocale().toString(qlonglong(kLogSamplesPerFile))),
         fs::path(v_LogFileName + "1.log").filename().string()}));
    // Taken again at each start, so a new log is drawn in the units the settings hold now.
    if (auto& s = Ctx().o_AppSettings)
        for (int t = 0; t < 6; ++t) l_PrevUnits[t] = s->fl_GetUnits(t);
    da_RegisterValues.assign(set.ca_LogRegNames.size(), 0);
    s_FillRegisterMenu();
    i_EmptySampleCount = 0;
    b_FirstSample = true;
    b_Reattached = false;
    // The first sample may take a whole interval, so the limit grows with the rate: at a rate of 5
    // it is 5000 ms plus the fixed allowance. The 64-bit factor keeps the product from
    // overflowing.
    m_firstPollDeadline = NowMs() + std::int64_t(l_UpdateRate) * 1000 + kFirstSampleBoundMs;
    // While waiting, the device is asked at a fixed pace instead of the update rate, so that the
    // first sample shows soon after it exists.
    tmr_UpDRate.setInterval(kFirstPollMs);
    tmr_UpDRate.start();
    // The window may be closed while it waits. The wait cursor stays until s_FirstPoll succeeds or
    // gives up, and LogStatus is set only on success.
    cmd_Cancel->setEnabled(true);
    emit LogStateChanged();
}

// Also called by s_FirstPoll when it gives up. A result that leaves the log's state unknown is
// reported and the window stays as it is, so the user can press Stop again.
void frm_Log::cmd_StopLog_Click() {
    cls_User& user = o_User();
    // The log of the window's device, whichever device is active now.
    std::shared_ptr<cls_VIDevice> device =
        o_LogDevice ? o_LogDevice : user.fo_GetDeviceFromList(user.ActiveDevice());
    l_Result = device ? device->fl_StopLogRegister() : 0;
    s_ShowWriteState(false);
    if (l_Result == kLogFileNoAccess) {
        // Stopped, but the file lacks the last samples: the user must know before using it.
        gfl_ShellMsgBox(AppText("APPID_FRMLOG_STOPPEDWITHLOSS"), kStyleInformation,
                        AppText("APPID_COMMON_LOGREGS"));
    } else if (l_Result != 0 && l_Result != kNoLogInProgress) {
        std::string text = AppText("APPID_COMMON_CMDCANCEL_STPLOG_ERRMSG");
        gs_ReportError(l_Result, text, "", "", false);
        return;
    }
    // Form_Load looks for any device with this flag, so it is cleared on all of them. The log's
    // own device is cleared separately below, as it may no longer be in the user's list.
    for (std::int16_t i = 1; i <= user.DeviceCount(); ++i)
        if (auto scan = user.fo_GetDeviceFromList(i)) scan->LogStatus = false;
    if (device) device->LogStatus = false;
    s_BackToIdle();
}

void frm_Log::s_ShowWriteState(bool failed) {
    // isVisibleTo leaves the state of the window itself out, where isVisible would be false for a
    // label in a hidden window. Comparing first avoids a new layout at each poll.
    if (lbl_WriteFailed->isVisibleTo(this) != failed) lbl_WriteFailed->setVisible(failed);
}

// Works out factor, offset and unit text for the register shown. It must run after i_ShownRegister
// changes and before fca_Convert or s_SetTraceCaption. Types 0 to 5 follow the user's units; for
// others the unit text is shown as the set gives it.
void frm_Log::s_UnitSetUp() {
    const auto& units = gs_LogSet().ca_LogRegUnits;
    const std::string unit =
        std::size_t(i_ShownRegister) < units.size() ? units[std::size_t(i_ShownRegister)] : "";
    gs_GetUnitFromText(unit, l_UnitType, l_DeviceUnit);
    if (l_UnitType >= 0 && l_UnitType <= 5) {
        l_DisplayUnit = s_GetPreviousUnits(l_UnitType);
        c_DisplayUnitText = gfc_GetDeviceUnitText(l_DisplayUnit);
    } else {
        l_DisplayUnit = l_UnitType;
        c_DisplayUnitText = unit;
    }
    v_UnitFactor = gfd_GetUnitFactor(l_UnitType, l_DeviceUnit, l_DisplayUnit);
    d_UnitOffset = gfd_GetTemperatureOffset(l_DeviceUnit, l_DisplayUnit);
}

// All fields are converted with the factor and offset of the register shown, so only that
// register's field is sure to be in its display unit. With a factor of 1.8 and an offset of 32, a
// raw 20 becomes 68.
std::vector<std::string> frm_Log::fca_Convert(const std::vector<std::string>& raw) const {
    std::vector<std::string> out;
    out.reserve(raw.size());
    for (const std::string& v : raw)
        out.push_back(S(Number(hv::forms::Val(v) * v_UnitFactor + d_UnitOffset)));
    return out;
}

void frm_Log::s_SetTraceCaption() {
    const auto& names = gs_LogSet().ca_LogRegNames;
    const std::string name =
        std::size_t(i_ShownRegister) < names.size() ? names[std::size_t(i_ShownRegister)] : "";
    fm_Trend->Chart()->SetTraceCaption(
        0, Q(fc_DeviceText(name) + " [" + fc_DeviceText(c_DisplayUnitText) + "]"));
}

// Sets the pace after a sample was drawn. A log taken over is polled at a fixed interval, and
// s_Poll drops numbers it has already drawn. Up to 60 seconds one timer is enough, firing 100 ms
// early: a rate of 5 gives 4900 ms. Longer rates count whole minutes first: 150 gives (150 - 30) /
// 60 = 2.
void frm_Log::s_ArmTimers() {
    const std::int32_t r = std::int32_t(hv::forms::Val(S(txt_Update->text())));
    if (b_Reattached) {
        tmr_UpDRate.setInterval(kReattachPollMs);
        tmr_UpDRate.start();
    } else if (r < 61) {
        tmr_UpDRate.setInterval(std::max(r * 1000 - 100, 100));
        tmr_UpDRate.start();
    } else {
        i_MinutesLeft = (r - r % 60) / 60;
        tmr_MasterTimer.setInterval(60000);
        tmr_MasterTimer.start();
    }
}

void frm_Log::tmr_MasterTimer_Timer() {
    // With 2 minutes left the first tick returns and the second goes on. A rate of 120 then polls
    // at once; a rate of 150 has 30 seconds left, which go to the other timer.
    if (--i_MinutesLeft >= 1) return;
    tmr_MasterTimer.stop();
    const std::int32_t r = std::int32_t(hv::forms::Val(S(txt_Update->text())));
    if (r % 60 == 0) {
        tmr_UpDRate_Timer();
    } else {
        tmr_UpDRate.setInterval((r % 60) * 1000);
        tmr_UpDRate.start();
    }
}

void frm_Log::tmr_UpDRate_Timer() {
    if (b_FirstSample)
        s_FirstPoll();
    else
        s_Poll();
}

// The point's time is worked out from l_SampleNumber, so the caller sets that first. The flag is
// copied because fl_AddGraphPoint takes it by reference.
bool frm_Log::fb_DrawSample(const std::vector<std::string>& values, bool first) {
    TrendSample s;
    s.c_SampleNumber = std::to_string(l_SampleNumber);
    s.ca_SampleValues = values;
    s.i_ShownRegister = std::size_t(i_ShownRegister);
    s.l_FirstShownSample = l_FirstShownSample;
    s.l_UpdateRate = l_UpdateRate;
    bool firstPoint = first;
    return fm_Trend->fl_AddGraphPoint(firstPoint, s) == 0;
}

// Runs at each tick until a usable sample arrives, the deadline passes or the read fails. Success
// sets up axes, caption and timers from that sample and hands over to s_Poll by clearing
// b_FirstSample.
void frm_Log::s_FirstPoll() {
    if (!o_LogDevice) return;
    l_Result = o_LogDevice->fl_GetLogSample(c_SampleNumber, c_SampleLine);
    s_UnitSetUp();
    s_ShowWriteState(l_Result == kLogFileNoAccess);
    if (l_Result == kLogFileNoAccess) {
        // The log runs but cannot write yet: wait for a written sample as for a first one.
        l_Result = 0;
        c_SampleLine.clear();
    }
    // Giving up stops the log on the device too, even one taken over. The cursor is restored here
    // as well, since cmd_StopLog_Click returns before s_BackToIdle when stopping fails.
    auto giveUp = [this] {
        c_SampleNumber.clear();
        c_SampleLine.clear();
        const bool reattached = b_Reattached;
        cmd_StopLog_Click();
        unsetCursor();
        if (reattached) s_FreshSetUp();
    };
    if (l_Result != 0) {
        // Saved first, because stopping the log overwrites l_Result.
        const std::int32_t rc = l_Result;
        giveUp();
        std::string text = AppText("APPID_FRMLOG_GETLOGSAMPLESFAILED");
        gs_ReportError(rc, text, "", "", false);
        return;
    }
    // No sample yet, or a failed read, is normal at first: the timer keeps running and only the
    // deadline ends the wait.
    if (c_SampleLine.empty() || c_SampleLine == "CFAIL") {
        ++i_EmptySampleCount;
        c_SampleNumber.clear();
        c_SampleLine.clear();
        if (NowMs() < m_firstPollDeadline) return;
        gfl_ShellMsgBox(AppText("APPID_FRMLOG_COMMFAILURE_ERRMSG"), kStyleInformation,
                        AppText("APPID_FRMLOG_COMMFAILURE_ERRHEAD"));
        giveUp();
        return;
    }
    b_FirstSample = false;
    const std::vector<std::string> raw = SplitTabs(c_SampleLine);
    l_SampleNumber = hv::forms::CLng(hv::forms::Val(c_SampleNumber)).value_or(1);
    // The raw fields are kept, not the converted ones, so that s_Poll can convert them again for
    // whichever register is shown by then.
    ca_PrevSampleValues = raw;
    ca_SampleValues = fca_Convert(raw);
    if (!Plottable(ca_SampleValues, std::size_t(i_ShownRegister))) {
        giveUp();
        std::string text = AppText("APPID_FRMLOG_STARTLOG_VALREADFAILED");
        gs_ReportError(0, text, "", "", false);
        return;
    }
    fm_Trend->Chart()->ClearTrace(0);
    i_ShownRegister = 0;
    // The trace begins at the sample found, which after a takeover is rarely the first one of the
    // log.
    l_FirstShownSample = l_SampleNumber;
    // A typed time range is left alone. Otherwise the axis starts one interval before the sample
    // and holds 100 of them: sample 1 at a rate of 5 gives 0 to 500, sample 41 gives 200 to 700.
    if (!fm_Trend->b_XScaleSet) {
        fm_Trend->l_XAxisMin = (l_SampleNumber - 1) * l_UpdateRate;
        fm_Trend->l_XAxisMax = l_UpdateRate * 100 + (l_SampleNumber - 1) * l_UpdateRate;
    }
    if (fm_Trend->b_AutoScale) {
        const double v = hv::forms::Val(ca_SampleValues[0]);
        // Zero stays in view: a value of 23 gives 0 to 28, a value of -7 gives -12 to 0.
        fm_Trend->d_YAxisMax = v >= 0 ? v + 5 : 0;
        fm_Trend->d_YAxisMin = v >= 0 ? 0 : v - 5;
    }
    fm_Trend->s_InitGraph();
    if (auto* axis = fm_Trend->findChild<QComboBox*>("cbo_Axis")) axis->setCurrentIndex(1);
    s_ArmTimers();
    s_SetTraceCaption();
    da_RegisterValues.assign(gs_LogSet().ca_LogRegNames.size(), 0);
    da_RegisterValues[0] = hv::forms::Val(ca_SampleValues[0]);
    fb_DrawSample(ca_SampleValues, true);
    if (!tmr_UpDRate.isActive() && !tmr_MasterTimer.isActive()) tmr_UpDRate.start();
    // From here on the log counts as running: s_Poll draws only while this is set, and a window
    // opened later finds the log by it.
    o_LogDevice->LogStatus = true;
    cmd_StartLog->setEnabled(false);
    cmd_StopLog->setEnabled(true);
    unsetCursor();
    fm_Trend->Chart()->SetOption(1, true);
    fm_Trend->s_SetGraphEnlarged(true);
    c_SampleNumber.clear();
    c_SampleLine.clear();
    emit LogStateChanged();
}

// Draws each sample number at most once. Numbers already drawn are dropped, numbers missed in
// between are filled in, and a failed read leaves a gap.
void frm_Log::s_Poll() {
    if (!o_LogDevice || !o_LogDevice->LogStatus) {
        c_SampleNumber.clear();
        c_SampleLine.clear();
        ca_SampleValues.assign(1, "");
        // Stopped from elsewhere (the main window, shutdown): the window follows.
        if (cmd_StopLog->isEnabled()) s_BackToIdle();
        return;
    }
    l_Result = o_LogDevice->fl_GetLogSample(c_SampleNumber, c_SampleLine);
    s_UnitSetUp();
    // Samples that cannot be written are said in the window, not in a box per poll.
    s_ShowWriteState(l_Result == kLogFileNoAccess);
    // l_SampleNumber is left as it is, so the samples missed meanwhile are filled in at the next
    // good read.
    if (l_Result == kLogFileNoAccess) return;
    if (l_Result != 0) {
        std::string text = AppText("APPID_FRMLOG_GETLOGSAMPLESFAILED");
        gs_ReportError(l_Result, text, "", "", false);
        return;
    }
    s_SetTraceCaption();
    const bool failed = c_SampleLine == "CFAIL";
    if (!failed && !c_SampleLine.empty()) {
        ca_PrevSampleValues = SplitTabs(c_SampleLine);
        ca_SampleValues = fca_Convert(ca_PrevSampleValues);
    } else {
        // A failed read has no value: the trace shows a gap there, not a 0.
        ca_SampleValues.assign(std::size_t(i_ShownRegister) + 1, "");
    }
    const auto n = hv::forms::CLng(hv::forms::Val(c_SampleNumber));
    // The device still gives a sample that was already drawn, which happens when polling is faster
    // than logging.
    if (c_SampleNumber.empty() || !n || *n < l_SampleNumber + 1) {
        c_SampleNumber.clear();
        c_SampleLine.clear();
        return;
    }
    // If 10 was drawn last and 13 arrives, 11 and 12 are drawn first. They take the values of the
    // line just read, or of the last good line if this read failed, because ca_PrevSampleValues
    // was updated above.
    if (*n > l_SampleNumber + 1) {
        const std::vector<std::string> fill = fca_Convert(ca_PrevSampleValues);
        for (std::int32_t k = l_SampleNumber + 1; k < *n; ++k) {
            l_SampleNumber = k;
            fb_DrawSample(fill, false);
        }
    }
    l_SampleNumber = *n;
    // A failed read is passed on with its empty value, which the chart draws as a gap. A value
    // that cannot be plotted draws nothing, though its number counts as seen.
    if (failed || Plottable(ca_SampleValues, std::size_t(i_ShownRegister))) {
        if (!failed)
            da_RegisterValues.at(std::size_t(i_ShownRegister)) =
                hv::forms::Val(ca_SampleValues[std::size_t(i_ShownRegister)]);
        fb_DrawSample(ca_SampleValues, false);
    }
    c_SampleNumber.clear();
    c_SampleLine.clear();
    ca_SampleValues.assign(1, "");
}

// Without a running log only the choice is noted. With one, the trace starts over from the latest
// sample, since points of the former register may be in another unit.
void frm_Log::s_Register_Click(int index) {
    if (index < 0 || std::size_t(index) >= Mnu_Register.size()) return;
    const auto& names = gs_LogSet().ca_LogRegNames;
    // Leaves out the separator and both uses of Cancel: the last entry, and entry 0 while no log
    // has filled the menu.
    const bool isRegister = Mnu_Register[std::size_t(index)]->text() != AppQ("APPID_CMDCANCEL") &&
                            !Mnu_Register[std::size_t(index)]->isSeparator() &&
                            std::size_t(index) < std::max<std::size_t>(names.size(), 1);
    if (!isRegister) return;
    i_ShownRegister = index;
    for (std::size_t i = 0; i < names.size() && i < Mnu_Register.size(); ++i)
        Mnu_Register[i]->setChecked(int(i) == index);
    if (!o_LogDevice || !o_LogDevice->LogStatus) return;
    // One read: the latest sample changes only at the update rate, so reading again at once
    // gives the same answer.
    l_Result = o_LogDevice->fl_GetLogSample(c_SampleNumber, c_SampleLine);
    // Needed before the conversion below, as factor and offset still belong to the register shown
    // before.
    s_UnitSetUp();
    l_FirstShownSample = hv::forms::CLng(hv::forms::Val(c_SampleNumber)).value_or(0);
    s_SetTraceCaption();
    if (l_Result != 0) {
        std::string text = AppText("APPID_FRMLOG_GETLOGSAMPLESFAILED");
        gs_ReportError(l_Result, text, "", "", false);
        return;
    }
    if (c_SampleLine.empty() || c_SampleLine == "CFAIL") {
        c_SampleNumber.clear();
        c_SampleLine.clear();
        return;
    }
    ca_SampleValues = fca_Convert(SplitTabs(c_SampleLine));
    if (Plottable(ca_SampleValues, std::size_t(index))) {
        // The time axis keeps its width but starts at the latest sample: sample 30 at a rate of 2
        // with a width of 200 gives 60 to 260.
        const std::int32_t w = fm_Trend->l_XAxisMax - fm_Trend->l_XAxisMin;
        fm_Trend->l_XAxisMin =
            hv::forms::CLng(hv::forms::Val(c_SampleNumber) * l_UpdateRate).value_or(0);
        fm_Trend->l_XAxisMax = fm_Trend->l_XAxisMin + w;
        const double v = hv::forms::Val(ca_SampleValues[std::size_t(index)]);
        if (fm_Trend->b_AutoScale) {
            fm_Trend->d_YAxisMax = v >= 0 ? v + 5 : 0;
            fm_Trend->d_YAxisMin = v >= 0 ? 0 : v - 5;
        }
        if (auto* axis = fm_Trend->findChild<QComboBox*>("cbo_Axis")) axis->setCurrentIndex(1);
        if (auto* lr = fm_Trend->findChild<QLineEdit*>("txt_ScaleLR"))
            lr->setText(Number(fm_Trend->d_YAxisMin));
        if (auto* ur = fm_Trend->findChild<QLineEdit*>("txt_ScaleUR"))
            ur->setText(Number(fm_Trend->d_YAxisMax));
        fm_Trend->Chart()->ClearTrace(0);
        fm_Trend->s_InitGraph();
        // s_Poll goes on from this number; an older one would make it fill in samples from before
        // the new trace.
        l_SampleNumber = hv::forms::CLng(hv::forms::Val(c_SampleNumber)).value_or(l_SampleNumber);
        fb_DrawSample(ca_SampleValues, true);
        s_ArmTimers();
    }
    c_SampleNumber.clear();
    c_SampleLine.clear();
}

// Brings the text to a whole number from 1 to 1000: "2500" becomes 1000, "0" becomes 1 and "2.5"
// becomes 2, as halves go to the even number. Setting the text runs this handler once more, and
// the comparison with the present text ends that. Empty or invalid text becomes 1 at once.
void frm_Log::txt_Update_Change() {
    if (b_RateStepping) return;
    const std::string text = S(txt_Update->text());
    if (!text.empty() && gfv_IsValidNumber(text)) {
        double v = hv::forms::Val(text);
        if (hv::forms::RoundHalfEven(v) > 1000) v = 1000;
        if (v < 1) v = 1;
        l_UpdateRate = std::int32_t(hv::forms::RoundHalfEven(v));
        const QString whole = QString::number(l_UpdateRate);
        if (txt_Update->text() != whole) txt_Update->setText(whole);
    } else {
        l_UpdateRate = 1;
        if (txt_Update->text() != "1") txt_Update->setText("1");
    }
    s_AxesStartOver();
    fm_Trend->s_InitGraph();
}

void frm_Log::UpdUpdateRate_UpClick() {
    // Holds back txt_Update_Change while the text is set, so the axes start over once, below. It
    // must be cleared again at the end, or typed rates would be ignored.
    b_RateStepping = true;
    const std::string text = S(txt_Update->text());
    if (text != " " && gfv_IsValidNumber(text)) {
        double v = hv::forms::Val(text);
        // Capped before adding one, so the result never passes 1000. Invalid text leaves the rate
        // as it was.
        if (v > 999) v = 999;
        l_UpdateRate = std::int32_t(v) + 1;
        txt_Update->setText(QString::number(l_UpdateRate));
    }
    s_AxesStartOver();
    gs_LogSet().i_LogUpdateRate = std::int16_t(l_UpdateRate);
    fm_Trend->s_InitGraph();
    b_RateStepping = false;
}

void frm_Log::UpdUpdateRate_DownClick() {
    b_RateStepping = true;
    const std::string text = S(txt_Update->text());
    if (text != " " && text != "1" && gfv_IsValidNumber(text)) {
        double v = hv::forms::Val(text);
        if (v > 999) v = 999;
        // Never goes below 1, the smallest rate that txt_Update_Change accepts.
        l_UpdateRate = std::max(std::int32_t(v) - 1, 1);
        txt_Update->setText(QString::number(l_UpdateRate));
    }
    s_AxesStartOver();
    gs_LogSet().i_LogUpdateRate = std::int16_t(l_UpdateRate);
    fm_Trend->s_InitGraph();
    b_RateStepping = false;
}

void frm_Log::s_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    // The timers stop before the question, because a message box runs its own event loop and a
    // poll could otherwise arrive in the middle of closing.
    tmr_UpDRate.stop();
    tmr_MasterTimer.stop();
    // A log still waiting for its first sample is asked about too: it would run on unseen.
    const bool running = o_LogDevice && (o_LogDevice->LogStatus || b_FirstSample);
    if (running && gfl_ShellMsgBox(AppText("APPID_FRMLOG_CMDCANCEL_CONF_MSGTEXT"),
                                   kStyleYesNo + kStyleQuestion + kStyleDefault2,
                                   AppText("APPID_FRMLOG_CMDCANCEL_CONF_MSGHEAD")) == kAnswerYes) {
        l_Result = o_LogDevice->fl_StopLogRegister();
        // If stopping fails, LogStatus keeps its value, so a log already marked as running can
        // still be found by a later window.
        if (l_Result == 0 || l_Result == kNoLogInProgress) {
            o_LogDevice->LogStatus = false;
        } else {
            std::string text = AppText("APPID_COMMON_CMDCANCEL_STPLOG_ERRMSG");
            gs_ReportError(l_Result, text, "", "", false);
        }
    } else if (running) {
        // The log runs on: a window opened later re-attaches to it.
        o_LogDevice->LogStatus = true;
    }
    // Keeps the device's close events from reaching a window that is being destroyed, and matches
    // the connections made in Form_Load.
    for (const auto& c : m_events) QObject::disconnect(c);
    if (auto& s = Ctx().o_AppSettings) {
        s->FormCount(std::int16_t(s->FormCount() - 1));
        s->DeviceFormCount(std::int16_t(s->DeviceFormCount() - 1));
    }
    o_LogDevice.reset();
    da_RegisterValues.clear();
    ca_SampleValues.clear();
    // This runs inside the destructor, where an escaping exception would end the program; a window
    // state that cannot be saved is given up instead.
    try {
        fl_SaveWindowState(this);
    } catch (const std::exception&) {
    }
}

}  // namespace gdx::logs
