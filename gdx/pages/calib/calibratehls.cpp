/*
 * Calibrates the reference distance from a modal dialog: Run loads it for the active device, shows
 * it and returns the outcome. cmd_CalibrateHLS_Click does the whole job in one call: it starts the
 * command, waits for its end and then reads the distance until a new one appears. A failed command
 * and an unchanged distance both go through Fail, which leaves the dialog open for another try,
 * while success closes it as accepted. Distances are exchanged with the device in metres, unit
 * code 1, and converted to the user's length unit only for entry and display.
 */
#include "gdx/pages/calib/calibratehls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <thread>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/units.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/rows.h"
#include "platform/forms/wait.h"

namespace gdx::pages::calib {

namespace {

constexpr const char* kForm = "frm_CalibrateHLS";
const char* const kCrLf = "\r\n";

// The suffix starts with a blank so that it can be put straight behind a number; Form_Load trims
// it for the unit label.
struct UnitText {
    std::int32_t code;
    int decimals;
    const char* suffix;
};
constexpr UnitText kUnits[] = {
    {0, 0, " mm"}, {1, 3, " m"}, {5, 1, " in"}, {6, 3, " ft"}, {7, 1, " cm"}};

UnitText UnitOf(std::int32_t code) {
    for (const UnitText& u : kUnits)
        if (u.code == code) return u;
    return {code, 3, " m"};
}

// Without settings the unit is 1, metres, so no conversion takes place.
std::int32_t LengthUnit() {
    return Ctx().o_AppSettings ? Ctx().o_AppSettings->LengthUnit() : 1;
}

// Millimetre-exact, as the device reports its distance.
double ThreeDecimals(double v) {
    // Readings are compared after this rounding, so noise below the millimetre is not taken for a
    // new distance: 1.2341 and 1.2344 both become 1.234.
    return std::round(v * 1000.0) / 1000.0;
}

}  // namespace

// Only builds and connects the controls; Form_Load must run before the dialog is shown, as it
// brings the texts, the device and the first choice.
frm_CalibrateHLS::frm_CalibrateHLS(QWidget* owner) : QDialog(owner) {
    setObjectName(kForm);
    setModal(true);
    auto* v = new QVBoxLayout(this);
    // The texts come with the load.
    BuildRows(this, nullptr,
              {{.name = "lbl_How", .kind = Ctl::Picture, .into = lbl_How},
               {.name = "lbl_Units", .kind = Ctl::Picture, .into = lbl_Units},
               {.name = "lbl_HLSCalibrationInfoText",
                .kind = Ctl::Picture,
                .into = lbl_HLSCalibrationInfoText}});
    v->addWidget(lbl_How);
    auto* g = new QGridLayout;
    // Index 0 is the entered distance and index 1 the automatic way; the grid below puts 1 on top.
    for (int i = 0; i < 2; ++i) {
        opt_Calibration[std::size_t(i)] = new QRadioButton(this);
        opt_Calibration[std::size_t(i)]->setObjectName(QString("opt_Calibration%1").arg(i));
        // One change toggles both buttons, so the handler runs twice. It only copies the state of
        // button 0, so the order does not matter.
        connect(opt_Calibration[std::size_t(i)], &QRadioButton::toggled, this,
                [this] { opt_Calibration_Click(); });
    }
    txt_StartDistance = new QLineEdit(this);
    txt_StartDistance->setObjectName("txt_StartDistance");
    lbl_Units->setText("units");
    g->addWidget(opt_Calibration[1], 0, 0, 1, 3);
    g->addWidget(opt_Calibration[0], 1, 0);
    g->addWidget(txt_StartDistance, 1, 1);
    g->addWidget(lbl_Units, 1, 2);
    v->addLayout(g);
    AsInfoText(lbl_HLSCalibrationInfoText);
    lbl_HLSCalibrationInfoText->setMinimumWidth(360);
    v->addWidget(lbl_HLSCalibrationInfoText);
    BuildButtonLine(this, v,
                    {{.name = "cmd_CalibrateHLS", .kind = Ctl::Button, .into = cmd_CalibrateHLS},
                     {.name = "Command2", .kind = Ctl::Button, .into = Command2},
                     {.name = "Command3", .kind = Ctl::Button, .into = Command3}});
    connect(cmd_CalibrateHLS, &QPushButton::clicked, this, [this] { cmd_CalibrateHLS_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    // textEdited comes from typing only, not from setText, so the "0" set by Form_Load does not
    // mark the entry as changed.
    connect(txt_StartDistance, &QLineEdit::textEdited, this,
            [this] { txt_StartDistance_Change(); });
}

// The result is read before the dialog on the stack is destroyed. Cancelling without a try gives
// None, cancelling after a failed try gives Failed.
frm_CalibrateHLS::Outcome frm_CalibrateHLS::Run(QWidget* owner) {
    frm_CalibrateHLS dialog(owner);
    dialog.Form_Load();
    dialog.exec();
    return dialog.Result();
}

void frm_CalibrateHLS::Form_Load() {
    try {
        setWindowTitle(AppQ("APPID_FRMHLS"));
        lbl_How->setText(AppQ("APPID_FRMHLS_SELECTHOW"));
        opt_Calibration[0]->setText(AppQ("APPID_FRMHLS_ENTERDISTANCE"));
        opt_Calibration[1]->setText(AppQ("APPID_FRMHLS_AUTOMATIC"));
        lbl_HLSCalibrationInfoText->setText(AppQ("APPID_FRMADVGUIDED_LBLHLSINFOTEXT"));
        cmd_CalibrateHLS->setText(AppQ("APPID_FRMHLS_CALIBRATE"));
        Command2->setText(AppQ("APPID_CMDCANCEL"));
        Command3->setText(AppQ("APPID_COMMON_HELP"));
        // The shared pointer keeps the device object alive as long as the dialog. It may be null,
        // which cmd_CalibrateHLS_Click checks.
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
        txt_StartDistance->setText("0");
        const std::int32_t unit = LengthUnit();
        // A unit code outside the table leaves the label at the "units" set by the constructor.
        for (const UnitText& u : kUnits)
            if (u.code == unit) lbl_Units->setText(QString(u.suffix).trimmed());
        opt_Calibration[1]->setChecked(true);
        // setChecked emits toggled only on a change; the direct call brings the entry into line in
        // either case.
        opt_Calibration_Click();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

void frm_CalibrateHLS::opt_Calibration_Click() {
    txt_StartDistance->setEnabled(opt_Calibration[0]->isChecked());
}

void frm_CalibrateHLS::txt_StartDistance_Change() {
    txt_StartDistance->setStyleSheet(
        "QLineEdit { background-color: rgb(255, 255, 0); color: black; font-weight: bold; }");
}

void frm_CalibrateHLS::Command2_Click() {
    done(QDialog::Rejected);
}

void frm_CalibrateHLS::Command3_Click() {
    gs_GetHelp("ScreenID_" + std::string(kForm));
}

// Takes a text key as the reason and puts its text below the general failure text. The progress
// bar goes first, so it is not left standing behind the report.
void frm_CalibrateHLS::Fail(std::int32_t number, const std::string& why) {
    gs_ProgressBarHide();
    m_outcome = Outcome::Failed;
    gs_AddInfoMessage("APPID_FRMADVANCEDGUIDED_HLS_FAILED");
    std::string description =
        AppText("APPID_FRMADVANCEDGUIDED_HLS_FAILED") + kCrLf + kCrLf + AppText(why);
    gs_ReportError(number, description, kForm, "cmd_CalibrateHLS_Click", false);
}

void frm_CalibrateHLS::cmd_CalibrateHLS_Click() {
    cls_VIDevice* d = o_ActiveDevice.get();
    if (!d || !d->DeviceState() || !d->CapabilityHLS) return;
    const bool fromDistance = opt_Calibration[0]->isChecked();
    bool number = false;
    // Read in the user's locale, so a German user enters 1,5 for one and a half. A text that is no
    // number matters only when the distance is chosen; the automatic way ignores it.
    const double entered = QLocale().toDouble(txt_StartDistance->text().trimmed(), &number);
    if (fromDistance && !number) {
        gfl_ShellMsgBox(AppText("APPID_FRMHLSWIZARD_NONNUMDIST"), kStyleExclamation,
                        AppText("APPID_FRMADVGUIDED_HLS"));
        return;
    }
    // A second start or a close while the device works would leave it half calibrated.
    struct Lock {
        frm_CalibrateHLS* f;
        explicit Lock(frm_CalibrateHLS* x) : f(x) {
            for (QWidget* w :
                 {static_cast<QWidget*>(f->cmd_CalibrateHLS), static_cast<QWidget*>(f->Command2)})
                w->setEnabled(false);
        }
        // Runs on every way out, the early returns and the catch included, because the lock is
        // declared outside the try. After a failure the user can therefore start again or cancel.
        ~Lock() {
            for (QWidget* w :
                 {static_cast<QWidget*>(f->cmd_CalibrateHLS), static_cast<QWidget*>(f->Command2)})
                w->setEnabled(true);
        }
    } lock(this);
    const std::int32_t unit = LengthUnit();
    try {
        Hourglass busy;
        // The distance goes out as text in metres with three decimals, in the user's locale: 100
        // in becomes 2.54, sent as 2.540 or 2,540. The automatic way sends the integer 0.
        const hv::Variant start =
            fromDistance
                ? hv::Variant(QLocale()
                                  .toString(entered * gfd_GetUnitFactor(0, unit, 1), 'f', 3)
                                  .toStdString())
                : hv::Variant(std::int16_t(0));
        const std::int32_t rc = d->fl_CalibrateHLS(start, hv::Variant(std::int16_t(0)));
        std::this_thread::sleep_for(kStartPause);
        // A refused start is thrown, so that it is reported in the catch below like an error from
        // a later read.
        if (rc != 0) throw GdxError(rc, "");
        gs_ProgressBarShow(50, AppText("APPID_FRMADVANCEDGUIDED_HLSCALIB"));
        const auto readDistance = [&] {
            return ReadOnce(*d, kGroup, "HLSInfo-RRCalibDist", 1, kDeviceAnswerTimeout);
        };
        // The value to beat: the loop below knows the new distance only by its differing from this
        // one, so it must be read before the wait for the command's end.
        const double before = ThreeDecimals(readDistance());
        const std::int32_t status = WaitForCommandDone(*d, kGroup, kPollInterval, kRunBound);
        hv::forms::SleepDoEvents(kSettle, &Ctx().gb_EndProgram);
        if ((status & kCommandFailed) != 0 || d->CFail)
            return Fail(kErrUnknown, "APPID_FRMADVANCEDGUIDED_HLSCALIBFAILED");
        double now = before;
        bool fresh = false;
        // At most kDistanceReads reads, with a pause after each one that brought nothing new. With
        // 1.234 before, the readings 1.234, 0 and 1.240 end the loop at the third, since 0 does
        // not count as a distance.
        for (int pass = 0; pass < kDistanceReads && !fresh; ++pass) {
            now = ThreeDecimals(readDistance());
            fresh = now != before && now != 0;
            if (!fresh) hv::forms::SleepDoEvents(kDistanceInterval, &Ctx().gb_EndProgram);
        }
        // Without a new distance the device has not calibrated, whatever its status says.
        if (!fresh) return Fail(kErrUnknown, "APPID_FRMHLS_NONEWDISTANCE");
        gs_ProgressBarHide();
        const UnitText u = UnitOf(unit);
        // Rounding through text with the unit's decimals and back to a number drops the trailing
        // zeros: 0.5 m becomes "0.500", then 0.5 and is shown as "0.5 m". In inches the same
        // distance gives 19.7.
        const double shown =
            QLocale::c().toString(now * gfd_GetUnitFactor(0, 1, unit), 'f', u.decimals).toDouble();
        const std::string distance = QLocale().toString(shown, 'g', 15).toStdString() + u.suffix;
        m_outcome = Outcome::Completed;
        gfl_ShellMsgBox(AppText("APPID_FRMADVANCEDGUIDED_HLS_COMPLETED") + kCrLf + kCrLf +
                            AppText("APPID_FRMHLSWIZARD_CALIBDIST") + distance + kCrLf + kCrLf +
                            AppText("APPID_FRMHLSWIZARD_CALIBCOMPLETED1"),
                        kStyleInformation, AppText("APPID_FRMADVGUIDED_HLS"));
        gs_AddInfoMessage("APPID_FRMADVANCEDGUIDED_HLS_COMPLETED");
        done(QDialog::Accepted);
    } catch (const std::exception& e) {
        gs_ProgressBarHide();
        // The cast gives null for an exception that is no GdxError; it is then reported as
        // kErrUnknown.
        const auto* g = dynamic_cast<const GdxError*>(&e);
        if (g && g->Number() == kErrCommunicationFailure) {
            Fail(kErrCommunicationFailure, "APPID_FRMADVANCEDGUIDED_HLSCALIBFAILED");
            return;
        }
        std::string description = AppText("APPID_FRMADVANCEDGUIDED_HLS_FAILED");
        gs_ReportError(g ? g->Number() : kErrUnknown, description, kForm, "cmd_CalibrateHLS_Click",
                       false);
    }
}

}  // namespace gdx::pages::calib
