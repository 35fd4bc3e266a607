/*
 * Leads the user through a two-point trim in which one step at a time is enabled. Form_Load
 * fetches the device and opens step 2; a step that succeeds disables itself and enables the next,
 * and one that fails leaves the controls as they are for another try. Steps 2 and 4 make the
 * device hold a current; steps 3 and 5 share Calibrate, which gets the reading from ReadingOf and
 * sends it. b_ConstantCurrentMode records that a hold was set, so that Form_Unload knows whether
 * to release it. l_Aout stays 0 unless the opener sets it.
 */
#include "gdx/pages/output/calibrateaout.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/output/keyed.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

QLabel* Text(QWidget* parent, const char* name, const char* key) {
    auto* l = new QLabel(AppQ(key), parent);
    l->setObjectName(name);
    SetLanguageKey(l, key);
    l->setWordWrap(true);
    return l;
}

}  // namespace

frm_CalibrateAOut::frm_CalibrateAOut(QWidget* owner) : QDialog(owner) {
    setObjectName("frm_CalibrateAOut");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* fm1 = new QGroupBox(this);
    fm1->setObjectName("Fm_Step1");
    (new QVBoxLayout(fm1))->addWidget(Text(fm1, "lbl_Step1", "APPID_FRMCALIBRATEDAC_LBLSTEP1"));
    layout->addWidget(fm1);
    // Builds one framed step and hands back its layout with the button created but not yet placed.
    // That lets steps 3 and 5 put the entry row between the text and the button, while steps 2 and
    // 4 add the button at once.
    const auto step = [&](QGroupBox*& frame, const char* fname, const char* label,
                          const char* labelKey, QPushButton*& button, const char* bname,
                          const char* buttonKey) {
        frame = new QGroupBox(this);
        frame->setObjectName(fname);
        auto* v = new QVBoxLayout(frame);
        v->addWidget(Text(frame, label, labelKey));
        // KeyedButton switches autoDefault off, so pressing Enter in a current box does not click
        // a button of the dialog.
        button = KeyedButton(frame, bname, buttonKey);
        layout->addWidget(frame);
        return v;
    };
    const auto entry = [&](QVBoxLayout* v, QGroupBox* frame, QLabel*& caption, const char* cname,
                           QLineEdit*& box, const char* bname, QLabel*& units, const char* uname) {
        auto* row = new QHBoxLayout;
        caption = Text(frame, cname, "APPID_FRMCALIBRATEDAC_LBLCURRENT");
        box = new QLineEdit(frame);
        box->setObjectName(bname);
        box->installEventFilter(this);
        units = Text(frame, uname, "UNIT_CRNT_MA");
        row->addWidget(caption);
        row->addWidget(box);
        row->addWidget(units);
        v->addLayout(row);
    };
    step(Fm_Step2, "Fm_Step2", "lbl_Step2", "APPID_FRMCALIBRATEDAC_LBLSTEP2", Cmd_Step2,
         "Cmd_Step2", "APPID_FRMCALIBRATEDAC_CMDSET4MA")
        ->addWidget(Cmd_Step2);
    QVBoxLayout* v3 = step(Fm_Step3, "Fm_Step3", "lbl_Step3", "APPID_FRMCALIBRATEDAC_LBLSTEP3",
                           Cmd_Step3, "Cmd_Step3", "APPID_FRMCALIBRATEDAC_CMDCALIBRATE4MA");
    entry(v3, Fm_Step3, Lbl_ActualCurrent4ma, "Lbl_ActualCurrent4ma", Txt_Current4ma,
          "Txt_Current4ma", Lbl_Units4ma, "Lbl_Units4ma");
    v3->addWidget(Cmd_Step3);
    step(Fm_Step4, "Fm_Step4", "lbl_Step4", "APPID_FRMCALIBRATEDAC_LBLSTEP4", Cmd_Step4,
         "Cmd_Step4", "APPID_FRMCALIBRATEDAC_CMDSET20MA")
        ->addWidget(Cmd_Step4);
    QVBoxLayout* v5 = step(Fm_Step5, "Fm_Step5", "lbl_Step5", "APPID_FRMCALIBRATEDAC_LBLSTEP5",
                           Cmd_Step5, "Cmd_Step5", "APPID_FRMCALIBRATEDAC_CMDCALIBRATE20MA");
    entry(v5, Fm_Step5, Lbl_ActualCurrent20ma, "Lbl_ActualCurrent20ma", Txt_Current20ma,
          "Txt_Current20ma", Lbl_Units20ma, "Lbl_Units20ma");
    v5->addWidget(Cmd_Step5);
    layout->addWidget(Text(this, "lbl_ctlWarning1", "APPID_FRMCALIBRATEDAC_WARNINGMSG"));
    auto* buttons = new QHBoxLayout;
    Cmd_Help = KeyedButton(this, "Cmd_Help", "APPID_COMMON_HELP");
    Cmd_Close = KeyedButton(this, "Cmd_Close", "APPID_CMDCLOSE");
    buttons->addStretch();
    buttons->addWidget(Cmd_Help);
    buttons->addWidget(Cmd_Close);
    layout->addLayout(buttons);
    connect(Cmd_Step2, &QPushButton::clicked, this, [this] { Cmd_Step2_Click(); });
    connect(Cmd_Step3, &QPushButton::clicked, this, [this] { Cmd_Step3_Click(); });
    connect(Cmd_Step4, &QPushButton::clicked, this, [this] { Cmd_Step4_Click(); });
    connect(Cmd_Step5, &QPushButton::clicked, this, [this] { Cmd_Step5_Click(); });
    connect(Cmd_Help, &QPushButton::clicked, this, [] {
        try {
            gs_GetHelp("ScreenID_frm_CalibrateAOut");
        } catch (const std::exception& e) {
            gs_ReportException(e, "frm_CalibrateAOut", "Cmd_Help_Click", false);
        }
    });
    connect(Cmd_Close, &QPushButton::clicked, this, &QDialog::reject);
}

// Covers a dialog destroyed without passing through done. The child widgets still exist at this
// point, and after a normal close the call returns at once.
frm_CalibrateAOut::~frm_CalibrateAOut() {
    Form_Unload();
}

void frm_CalibrateAOut::Form_Load() {
    try {
        // The pointer is kept for the whole run, so the steps and the final release address the
        // same device even if the active one changes meanwhile.
        o_Device = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        setWindowTitle(Q(gfc_GetFormCaption("")));
        b_ConstantCurrentMode = false;
        s_EnableStep(2, true);
        for (std::int16_t s : {3, 4, 5}) s_EnableStep(s, false);
    } catch (const std::exception& e) {
        gs_ReportException(e, "frm_CalibrateAOut", "Form_Load", false);
    }
}

// Sets a step's frame and its controls together. In Qt a child disabled by its own
// setEnabled(false) stays disabled when its parent is enabled again, so the controls have to be
// switched on along with the frame. A number outside 2 to 5 changes nothing.
void frm_CalibrateAOut::s_EnableStep(std::int16_t i_Step, bool b_Enable) {
    std::vector<QWidget*> controls;
    switch (i_Step) {
        case 2:
            controls = {Fm_Step2, Cmd_Step2};
            break;
        case 3:
            controls = {Fm_Step3, Cmd_Step3, Lbl_ActualCurrent4ma, Txt_Current4ma, Lbl_Units4ma};
            break;
        case 4:
            controls = {Fm_Step4, Cmd_Step4};
            break;
        case 5:
            controls = {Fm_Step5, Cmd_Step5, Lbl_ActualCurrent20ma, Txt_Current20ma, Lbl_Units20ma};
            break;
        default:
            return;
    }
    for (QWidget* w : controls) w->setEnabled(b_Enable);
}

std::optional<std::int32_t> frm_CalibrateAOut::ReadingOf(const std::string& text, std::int32_t low,
                                                         std::int32_t high) {
    // Val gives milliamperes and the factor 1000 makes them microamperes: "4.012" becomes 4012. A
    // tie is rounded to the even number, so 4012.5 would give 4012.
    const std::optional<std::int32_t> checked =
        hv::forms::CLng(hv::forms::RoundHalfEven(hv::forms::Val(text) * 1000));
    if (!checked || !gfv_IsValidNumber(text) || *checked < low || *checked > high)
        return std::nullopt;
    // The range test reads the text with "."; the value sent follows the user's number format.
    const std::optional<double> local = hv::forms::CDbl(text);
    if (!local) return std::nullopt;
    return hv::forms::CLng(hv::forms::RoundHalfEven(*local * 1000));
}

void frm_CalibrateAOut::Cmd_Step2_Click() {
    if (!o_Device) return;
    // 4000 microamperes are 4 mA. A nonzero result counts as a failure and leaves step 2 enabled.
    if (o_Device->fl_EnterConstantCurrentMode(l_Aout, 4000) != 0) {
        gs_AddInfoMessage("APPID_FRMCALIAOUT_FAILEDTOENTER4CCM");
        return;
    }
    // Set only once the device has accepted the hold; Form_Unload sends the exit command on the
    // strength of this flag.
    b_ConstantCurrentMode = true;
    s_EnableStep(2, false);
    s_EnableStep(3, true);
}

void frm_CalibrateAOut::Cmd_Step4_Click() {
    if (!o_Device) return;
    if (o_Device->fl_EnterConstantCurrentMode(l_Aout, 20000) != 0) {
        gs_AddInfoMessage("APPID_FRMCALIAOUT_FAILEDTOENTER20CCM");
        return;
    }
    b_ConstantCurrentMode = true;
    s_EnableStep(4, false);
    s_EnableStep(5, true);
}

void frm_CalibrateAOut::Cmd_Step3_Click() {
    Calibrate(Txt_Current4ma, 3000, 5000, true);
}

void frm_CalibrateAOut::Cmd_Step5_Click() {
    Calibrate(Txt_Current20ma, 19000, 21000, false);
}

void frm_CalibrateAOut::Calibrate(QLineEdit* box, std::int32_t low, std::int32_t high, bool zero) {
    const std::optional<std::int32_t> reading = ReadingOf(S(box->text()), low, high);
    if (!reading || !o_Device) {
        gfl_ShellMsgBox(AppText(zero ? "APPID_FRMCALIAOUT_4MAPROPERVALUE"
                                     : "APPID_FRMCALIAOUT_20MAPROPERVALUE"),
                        kStyleExclamation, AppText("APPID_FRMCALIAOUT_INVALID_VALUE"));
        return;
    }
    const std::int32_t rc = zero ? o_Device->fl_CalibrateZero(l_Aout, *reading)
                                 : o_Device->fl_CalibrateGain(l_Aout, *reading);
    if (rc != 0) {
        gs_AddInfoMessage(zero ? "APPID_FRMCALIAOUT_FAILEDTOCALIBRATE4MA"
                               : "APPID_FRMCALIAOUT_FAILEDTOCALIBRATE20MA");
        return;
    }
    // Closes the step just done, 3 after the zero or 5 after the gain. The zero then leads on to
    // step 4, while the gain leads back to step 2, so the trim can be run again without reopening
    // the dialog.
    s_EnableStep(zero ? 3 : 5, false);
    s_EnableStep(zero ? 4 : 2, true);
}

// Selects the whole old reading when a box gets the focus, so that typing replaces it. The box is
// the timer's context object, so the delayed call is dropped if the box is destroyed first.
bool frm_CalibrateAOut::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn)
        if (auto* box = qobject_cast<QLineEdit*>(watched); box && !box->text().isEmpty())
            // After the focus change itself, which sets its own selection.
            QTimer::singleShot(0, box, [box] { box->setSelection(0, int(box->text().size())); });
    return QDialog::eventFilter(watched, e);
}

void frm_CalibrateAOut::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    std::int32_t w = 0, h = 0;
    gfb_CheckMinimumFormSize(this, 8865, 6165, w, h);
}

// accept and reject both arrive here, so the output is released before QDialog hides the dialog
// and reports the result.
void frm_CalibrateAOut::done(int r) {
    Form_Unload();
    QDialog::done(r);
}

// Runs its body once, since done and the destructor both call it. m_unloaded is not reset
// anywhere, so a dialog object serves a single run.
void frm_CalibrateAOut::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    // Tested from left to right: with no device or no hold set, no exit command is sent. A failed
    // exit is only reported, and the closing goes on.
    if (o_Device && b_ConstantCurrentMode && o_Device->fl_ExitConstantCurrentMode(l_Aout) != 0)
        gs_AddInfoMessage("APPID_FRMCALIAOUT_FAILEDTOEXITCCM");
    o_Device.reset();
}

}  // namespace gdx::pages
