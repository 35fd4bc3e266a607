/*
 * Builds a modal dialog with two radio buttons, trim or reset, and carries the choice out on the
 * active device. Form_Load must run before OK, since it fetches the device that cmd_OK_Click works
 * on. OK is one blocking call: it may ask for confirmation, sends the command, waits on the
 * device's command status and reports how it went. The dialog closes on every way out.
 */
#include "gdx/pages/calib/trimnearzone.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/rows.h"

namespace gdx::pages::calib {

namespace {

constexpr const char* kForm = "frm_TrimNearZone";
constexpr const char* kTitle = "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE";
constexpr std::int32_t kErrTrimFailed = -123;
constexpr std::int32_t kStyleQuestion = 32;
// Bit 19 of the measurement status: a trim now needs the user's word first.
constexpr std::int32_t kAskBeforeTrim = 1 << 19;

}  // namespace

frm_TrimNearZone::frm_TrimNearZone(QWidget* owner) : QDialog(owner) {
    setObjectName(kForm);
    setWindowTitle("Trim Near Zone");
    setModal(true);
    auto* v = new QVBoxLayout(this);
    for (int i = 0; i < 2; ++i) {
        opt_TNZType[std::size_t(i)] = new QRadioButton(this);
        opt_TNZType[std::size_t(i)]->setObjectName(QString("opt_TNZType%1").arg(i));
        v->addWidget(opt_TNZType[std::size_t(i)]);
    }
    opt_TNZType[0]->setText(AppQ("APPID_TRIMNEARZONE_TRIMNEARZONE"));
    opt_TNZType[1]->setText(AppQ("APPID_TRIMNEARZONE_RESET"));
    opt_TNZType[0]->setChecked(true);
    // BuildRows fills lbl_NearZoneInfoText through .into, so the label can be used only after this
    // call.
    BuildRows(this, nullptr,
              {{.name = "lbl_NearZoneInfoText",
                .kind = Ctl::Caption,
                .key = "APPID_FRMADVGUIDED_LBLNEARZONEINFO",
                .into = lbl_NearZoneInfoText}});
    AsInfoText(lbl_NearZoneInfoText);
    lbl_NearZoneInfoText->setMinimumWidth(320);
    v->addWidget(lbl_NearZoneInfoText);
    BuildButtonLine(this, v,
                    {{.name = "cmd_OK", .kind = Ctl::Button, .into = cmd_OK},
                     {.name = "cmd_Cancel",
                      .kind = Ctl::Button,
                      .key = "APPID_CMDCANCEL",
                      .into = cmd_Cancel}});
    cmd_OK->setText("OK");
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });
}

void frm_TrimNearZone::Run(QWidget* owner) {
    // The dialog lives on the stack while exec() blocks; the result is dropped, so the caller
    // isn't told the outcome.
    frm_TrimNearZone dialog(owner);
    dialog.Form_Load();
    dialog.exec();
}

void frm_TrimNearZone::Form_Load() {
    try {
        // If the lookup throws, o_ActiveDevice stays null and OK later just closes the dialog.
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Load", false);
    }
}

void frm_TrimNearZone::cmd_OK_Click() {
    // Its destructor runs on each return below and after the catch block, so the dialog ends as
    // Accepted even when the user declines or the trim fails.
    struct Close {
        frm_TrimNearZone* d;
        ~Close() {
            gs_ProgressBarHide();
            d->done(QDialog::Accepted);
        }
    } close{this};
    cls_VIDevice* d = o_ActiveDevice.get();
    if (!d || !d->DeviceState() || !d->CapabilityTrimNearZone) return;
    const bool reset = opt_TNZType[1]->isChecked();
    try {
        hv::Variant status;
        {
            Hourglass busy;
            d->fl_GetSingleRegValue("Standard-MeasStatus", 1, status);
        }
        HRESULT hr = S_OK;
        const double s = status.ToDouble(&hr);
        // A status of 524289 (524288 + 1) has bit 19 set and asks; 1 doesn't, nor does a status
        // that can't be converted to a number. Any answer but Yes returns before a command is
        // sent.
        if (!reset && SUCCEEDED(hr) && (std::int32_t(s) & kAskBeforeTrim) != 0 &&
            gfl_ShellMsgBox(AppText("APPID_TRIMNEARZONE_AREYOUSURE"),
                            kStyleYesNoCancel | kStyleQuestion, AppText(kTitle)) != kAnswerYes)
            return;
        Hourglass busy;
        hide();
        if (!reset) gs_ProgressBarShow(60, AppText("APPID_TRIMNEARZONE_TRIMMING"));
        if (const std::int32_t rc = d->fl_TrimNearZone(reset); rc != 0) throw GdxError(rc, "");
        // Blocks for about 360 reads at most (180 s at 500 ms).
        const std::int32_t done = WaitForCommandDone(*d, kStatusGroup, kPollInterval, kTrimBound);
        gs_ProgressBarHide();
        if ((done & kCommandFailed) != 0 || d->CFail) {
            gs_AddInfoMessage("APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_FAILED");
            throw GdxError(kErrTrimFailed, "");
        }
        gfl_ShellMsgBox(AppText("APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED"), kStyleInformation,
                        AppText(kTitle));
        gs_AddInfoMessage("APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_COMPLETED");
    } catch (const std::exception& e) {
        // The error text is the same for every exception; only the number differs: a GdxError
        // keeps its own, such as -123 for a failed command, and others get kErrUnknown.
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string description = AppText("APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_WAS_NOT_TRIMMED");
        gs_ReportError(g ? g->Number() : kErrUnknown, description, kForm, "cmd_OK_Click", false);
    }
}

void frm_TrimNearZone::cmd_Cancel_Click() {
    done(QDialog::Rejected);
}

}  // namespace gdx::pages::calib
