/*
 * Builds the guided set-up list from a fixed step table and follows the user's progress through
 * it. The constructor picks the step codes for the active device, makes one row for each, and
 * connects to the signals of the session and the device. The buttons start commands but do not
 * move the position: completion signals reach s_MoveToNextStep, which accepts just the one for the
 * current step. i_CurrentStep is a 1-based position in m_codes, not a step code, and becomes
 * kStepsFinished after the last step. PlaceMarker shows that position again after layout events,
 * timer ticks and resets.
 */
#include "gdx/shell/steplist.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/msgbox.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {
constexpr const char* kName = "Frm_StartupConnect";

// One row's fixed data. The button and label fields are object names, and the caption is shown
// only when there is no tag to look a text up by. The command is null for step 6, so its click
// must be handled before the command is used.
struct Step {
    std::int16_t code;
    const char* button;
    const char* label;
    const char* caption;
    const char* tag;  // none for the device-specific step
    const char* command;
};

// Entries must stay in code order without gaps, because StepOf finds code 7 at index 6. A new step
// goes at the end with the next code.
const Step kSteps[] = {
    {1, "cmd_Wizard", "lbl_WizardInfo", "Run the Wizard", "APPID_FRMSTARTUPCONNECT_LBLWIZARDINFO",
     "Mnu_ConfigWizard"},
    {2, "cmd_Configure_Thresholds", "lbl_Configure_ThresholdsInfo",
     "Configure Thresholds and False Echo Areas", "APPID_FRMSTARTUPCONNECT_LBLCONFIGUREINFO",
     "Mnu_Calibration"},
    {3, "cmd_RestartDevice", "lbl_RestartDeviceInfo", "Restart the Device",
     "APPID_FRMSTARTUPCONNECT_LBLRESTARTDEVICEINFO", "Mnu_RestartDevice"},
    {4, "cmd_DeviceDisplay", "lbl_TankDisplayInfo", "View live values from device",
     "APPID_FRMSTARTUPCONNECT_LBLTANKDISPLAYINFO", "Mnu_TankDisplay"},
    {5, "cmd_Archive", "lbl_ArchiveInfo", "Archive device!!!",
     "APPID_FRMSTARTUPCONNECT_LBLARCHIVEINFO", "Mnu_ArchiveDevice"},
    {6, "cmd_Device_Specific", "lbl_Device_Specific", "Device specific setup", nullptr, nullptr},
    {7, "cmd_VerifyLevel", "lbl_VerifyLevel", "Verify level!!!",
     "APPID_FRMSTARTUPCONNECT_VERIFYLEVEL", "Mnu_VerifyLevel"},
};

// There is no range check: the code must be 1 to 7, which holds for the lists from StepCodesOf.
const Step& StepOf(std::int16_t code) {
    return kSteps[code - 1];
}

// A done step's tick, drawn: the list ships no pictures of its own.
QPixmap Tick(const QWidget& on) {
    const int side = on.fontMetrics().height();
    const qreal ratio = on.devicePixelRatioF();
    // The picture is allocated in device pixels but drawn in logical ones: a font height of 16 at
    // ratio 2 gives 32 by 32 pixels, painted as 16 by 16. The ratio must be set before the painter
    // starts, or the tick would fill just a quarter of the picture.
    QPixmap pm(QSize(side, side) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 128, 0), side / 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The points are fractions of the side, so the tick scales with the font: a side of 20 gives
    // (3, 11), (8, 16) and (17, 4).
    p.drawPolyline(QPolygonF({QPointF(side * 0.15, side * 0.55), QPointF(side * 0.4, side * 0.8),
                              QPointF(side * 0.85, side * 0.2)}));
    return pm;
}
}  // namespace

// The type is compared in lower case, so "VRN" and "vrn" get the same list. The version matters
// for vrn alone, where a comparison result of 0 already selects the list with step 6. An empty or
// unknown type falls through to the last list.
std::vector<std::int16_t> StepCodesOf(const std::string& deviceType, const std::string& version) {
    const std::string type = hv::forms::LCase(deviceType);
    if (type == "vrn")
        return gfl_VersionComp(version, "2A2") >= 0 ? std::vector<std::int16_t>{1, 6, 3, 7, 5}
                                                    : std::vector<std::int16_t>{1, 3, 7, 5};
    if (type == "klt") return {1, 2, 3, 7, 5};
    return {1, 2, 3, 4, 5};
}

Frm_StartupConnect::Frm_StartupConnect(Mdi_GDX* main) : m_main(main) {
    setObjectName(kName);
    binding::Set(this, "Tag", "APPID_FRMSTARTUPCONNECT");
    // Closing destroys the widget, and the destructor then runs Unload, so a pointer to the list
    // must not be used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Q(gfc_GetFormCaption("APPID_FRMSTARTUPCONNECT")));
    lbl_StepHeader = new QLabel(this);
    lbl_StepHeader->setObjectName("lbl_StepHeader");
    QFont bold("Arial");
    bold.setBold(true);
    lbl_StepHeader->setFont(bold);
    lbl_StepInfo = new QLabel(this);
    lbl_StepInfo->setObjectName("lbl_StepInfo");
    lbl_StepInfo->setWordWrap(true);
    m_marker = new QLabel(this);
    // The rows name their numbers from Img_steps_0 up, and no list has more than five steps, so
    // this name stays unique.
    m_marker->setObjectName("Img_steps_5");
    AttributesOf(m_marker).picture = "CurrentStep";
    // The marker is the current step's number, marked in either look of its blink: filled with
    // the selection's colour, or framed in it; the current step never reads as a plain number.
    m_marker->setAlignment(Qt::AlignCenter);
    // The second rule changes the colours and leaves the border of the first in place, so the
    // marker keeps its size while it blinks.
    m_marker->setStyleSheet(
        "QLabel { background: palette(highlight); color: palette(highlighted-text);"
        " font-weight: bold; border: 2px solid palette(highlight); border-radius: 3px; }"
        "QLabel[framed=\"true\"] { background: palette(base); color: palette(highlight); }");

    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_StepHeader);
    layout->addWidget(lbl_StepInfo);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // What depends on the device is built inside the try. If that fails with a GdxError, the error
    // is reported and the Close button and the check box are still added below, so the window can
    // be dismissed.
    try {
        cls_User& user = o_User();
        // The shared pointer keeps the device alive while the list exists, so the raw pointer
        // connected below stays valid even if the session lets the device go.
        m_device = user.fo_GetDeviceFromList(user.ActiveDevice());
        if (!m_device) throw GdxError(91, "Object variable or With block variable not set");
        if (Ctx().o_AppSettings)
            Ctx().o_AppSettings->FormCount(std::int16_t(Ctx().o_AppSettings->FormCount() + 1));
        m_main->b_GuidedSetupOpened = true;
        m_codes = StepCodesOf(m_device->DeviceType(), m_device->DeviceVersion());
        for (std::size_t n = 0; n < m_codes.size(); ++n) {
            const Step& s = StepOf(m_codes[n]);
            // The number shown is the position, not the code: in the list 1, 6, 3, 7, 5, step 6
            // shows as "2" and its number is named Img_steps_1.
            auto* number = new QLabel(QString::number(n + 1), this);
            number->setObjectName(QString("Img_steps_%1").arg(n));
            number->setAlignment(Qt::AlignCenter);
            number->setMinimumWidth(number->fontMetrics().height() + 4);
            auto* button = new QPushButton(this);
            button->setObjectName(s.button);
            AttributesOf(button).picture = s.button;
            // The step pictures were never drawn: the button shows the style's "go" mark and
            // names its step, so that no step is an empty box.
            button->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
            auto* label = new QLabel(s.tag ? AppQ(s.tag) : QString(s.caption), this);
            button->setToolTip(label->text());
            button->setAccessibleName(label->text());
            label->setObjectName(s.label);
            auto* tick = new QLabel(this);
            tick->setObjectName(QString("pic_checkmark_%1").arg(n));
            AttributesOf(tick).picture = "CheckMark";
            tick->setPixmap(Tick(*tick));
            tick->hide();
            const int row = static_cast<int>(n);
            // The marker stands in for the current number, which keeps its place in the grid.
            QSizePolicy keep = number->sizePolicy();
            // Without this the hidden number would lose its cell, and PlaceMarker would have no
            // current geometry to copy.
            keep.setRetainSizeWhenHidden(true);
            number->setSizePolicy(keep);
            grid->addWidget(number, row, 0);
            grid->addWidget(button, row, 1);
            grid->addWidget(label, row, 2);
            grid->addWidget(tick, row, 3);
            m_numbers.push_back(number);
            m_ticks.push_back(tick);
            // Buttons are found by step code, numbers and ticks by position; in the list 1, 6, 3,
            // 7, 5, code 6 belongs to index 1 of the two vectors.
            m_buttons[s.code] = button;
            const std::int16_t code = s.code;
            connect(button, &QPushButton::clicked, this, [this, code] {
                // Step 7 goes straight to its command without a reset of the icons. Step 6 must be
                // caught before the last line, since its table entry has no command.
                if (code == 7) return m_main->MenuCommand("Mnu_VerifyLevel");
                s_ResetStepIcons();
                if (code == 6) return cmd_Device_Specific_Click();
                m_main->MenuCommand(StepOf(code).command);
            });
        }
        // The device display and the upload, for the two families that list neither.
        lbl_More = new QLabel(AppQ("APPID_FRMSTARTUP_MORE"), this);
        lbl_More->setObjectName("lbl_More");
        cmd_DeviceDisplayOptions =
            new QPushButton(AppQ("APPID_FRMSTARTUPCONNECT_LBLTANKDISPLAYINFO"), this);
        cmd_DeviceDisplayOptions->setObjectName("cmd_DeviceDisplayOptions");
        Cmd_Upload = new QPushButton(AppQ("APPID_FRMSTARTUPCONNECT_UPLOADCONFIG"), this);
        Cmd_Upload->setObjectName("Cmd_Upload");
        layout->addWidget(lbl_More);
        layout->addWidget(cmd_DeviceDisplayOptions);
        layout->addWidget(Cmd_Upload);
        connect(cmd_DeviceDisplayOptions, &QPushButton::clicked, this, [this] {
            s_ResetStepIcons();
            m_main->MenuCommand("Mnu_TankDisplay");
        });
        connect(Cmd_Upload, &QPushButton::clicked, this,
                [this] { m_main->MenuCommand("Mnu_UploadConfig"); });
        const std::string type = hv::forms::LCase(m_device->DeviceType());
        const bool more = type == "vrn" || type == "klt";
        for (QWidget* w :
             std::initializer_list<QWidget*>{lbl_More, cmd_DeviceDisplayOptions, Cmd_Upload})
            w->setVisible(more);

        cls_VIDevice* dev = m_device.get();
        // A running archive keeps the list open through these two signals. The intro dialog's
        // close signal and a disconnect close it regardless.
        const auto unlessArchiving = [this] {
            if (!m_main->b_ArchiveInProgress) CloseWindow();
        };
        // The connections are kept so that Unload can cut them early. Qt would drop them only in
        // the base class destructor, after this class's members are gone.
        m_events.push_back(connect(dev, &cls_VIDevice::CloseConfigForms, this, unlessArchiving));
        m_events.push_back(connect(dev, &cls_VIDevice::CloseDeviceForms, this, unlessArchiving));
        m_events.push_back(
            connect(dev, &cls_VIDevice::CloseIntroDlg, this, [this] { CloseWindow(); }));
        m_events.push_back(
            connect(dev, &cls_VIDevice::DeviceDisconnectedEvent, this, [this] { CloseWindow(); }));
        using Event = void (cls_User::*)();
        // Each pair ties a session signal to the step code it completes. Because the signals come
        // from the session and not from the buttons, a command started elsewhere can complete a
        // step too.
        const std::pair<Event, std::int16_t> completions[] = {
            {&cls_User::WizardComplete, 1},     {&cls_User::ConfigureThreshHolds, 2},
            {&cls_User::RestartSucceed, 3},     {&cls_User::DeviceDisplayOpen, 4},
            {&cls_User::ArchiveComplete, 5},    {&cls_User::SpecificConfig, 6},
            {&cls_User::VerifyLevelComplete, 7}};
        // The code is copied into the lambda because the loop's binding is gone by the time a
        // signal arrives.
        for (const auto& [event, code] : completions)
            m_events.push_back(
                connect(&user, event, this, [this, code = code] { s_MoveToNextStep(code); }));
        s_ResetStepIcons();
        i_CurrentStep = 1;
        ShowCurrentStep();
        // Each look of the marker lasts half a second, so a full blink takes one second.
        tmr_CurrStepToggle.setInterval(500);
        connect(&tmr_CurrStepToggle, &QTimer::timeout, this,
                [this] { tmr_CurrStepToggle_Timer(); });
        tmr_CurrStepToggle.start();
    } catch (const GdxError& e) {
        gs_ReportError(e.Number(), kName, "Form_Load", false);
    }
    chk_DoNotShowDialog = new QCheckBox(AppQ("APPID_FRMSTARTUPCONNECT_CHKDONOTSHOWDIALOG"), this);
    chk_DoNotShowDialog->setObjectName("chk_DoNotShowDialog");
    cmd_Close = new QPushButton(AppQ("APPID_CMDCLOSE"), this);
    cmd_Close->setObjectName("cmd_Close");
    layout->addWidget(cmd_Close);
    layout->addWidget(chk_DoNotShowDialog);
    connect(cmd_Close, &QPushButton::clicked, this, [this] { CloseWindow(); });
    connect(chk_DoNotShowDialog, &QCheckBox::toggled, this, [](bool ticked) {
        if (!Ctx().o_AppSettings) return;
        // The box says "do not show" while the setting says "show", hence the inversion: ticking
        // it stores false.
        Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(!ticked);
        Ctx().o_AppSettings->fl_WriteAppSettings("");
    });
    QApplication::restoreOverrideCursor();
}

Frm_StartupConnect::~Frm_StartupConnect() {
    Unload();
}

void Frm_StartupConnect::Unload() {
    // A second call must do nothing, or the form count would drop twice for one window.
    if (m_unloaded) return;
    m_unloaded = true;
    tmr_CurrStepToggle.stop();
    for (const auto& c : m_events) QObject::disconnect(c);
    if (Ctx().o_AppSettings)
        Ctx().o_AppSettings->FormCount(std::int16_t(Ctx().o_AppSettings->FormCount() - 1));
    // The main window must still be alive here, so it has to outlive the list.
    m_main->b_GuidedSetupOpened = false;
}

void Frm_StartupConnect::CloseWindow() {
    // In the MDI area the parent is the frame around the list, so the close request goes to the
    // frame; without such a parent the list closes itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

// Shows the numbers first, so that the layout pass gives each its place, and then puts the marker
// back over the current one.
void Frm_StartupConnect::s_ResetStepIcons() {
    for (QLabel* n : m_numbers) n->show();
    // Before the window is first laid out, the numbers have no place of their own yet.
    if (layout()) layout()->activate();
    PlaceMarker();
}

void Frm_StartupConnect::PlaceMarker() {
    // Two cases land here: the finished value 100, and a list without rows after a failed set-up,
    // where position 1 is already beyond the size 0.
    if (i_CurrentStep < 1 || i_CurrentStep > static_cast<std::int16_t>(m_numbers.size())) {
        m_marker->hide();
        for (QLabel* n : m_numbers) n->show();
        return;
    }
    const QLabel* number = m_numbers[std::size_t(i_CurrentStep - 1)];
    // The marker is in no layout: it takes the number's place, the number hidden beneath it.
    for (QLabel* n : m_numbers) n->setVisible(n != number);
    m_marker->setGeometry(number->geometry());
    m_marker->setText(number->text());
    m_marker->show();
    m_marker->raise();
}

// The marker is outside the layout, so it has to be moved after each resize and layout pass.
// Events can arrive before the constructor has made the marker, which is why the pointer starts as
// null and is tested.
bool Frm_StartupConnect::event(QEvent* event) {
    // Asked before the base handles it: a deferred delete there deletes this window.
    const bool placed = event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest;
    const bool handled = QWidget::event(event);
    // The layout has placed the numbers by now (it runs before the window's own handler); the
    // current one is hidden under the marker and so is told of no move of its own.
    if (placed && m_marker) PlaceMarker();
    return handled;
}

// The header shows the position, but the info text is looked up by step code: at position 2 of the
// list 1, 3, 7, 5 the header ends in "2:" and the key in "_3". The position must lie within
// m_codes, as the index is not checked.
void Frm_StartupConnect::ShowCurrentStep() {
    lbl_StepHeader->setText(AppQ("APPID_FRMSTARTUPCONNECT_LBLSTEPHEADER") + " " +
                            QString::number(i_CurrentStep) + ":");
    lbl_StepInfo->setText(AppQ("APPID_FRMSTARTUPCONNECT_LBLSTEPINFO_" +
                               std::to_string(m_codes[std::size_t(i_CurrentStep - 1)])));
}

// Takes a step code. In the list 1, 3, 7, 5 at position 2, only code 3 matches: it shows the
// second tick and moves to position 3. Code 5 at position 4 leads to 5, past the four entries, and
// so to kStepsFinished. A completion that comes out of turn is not remembered; it has to come
// again when its step is current.
void Frm_StartupConnect::s_MoveToNextStep(std::int16_t i_Step) {
    if (i_CurrentStep == kStepsFinished) return;
    try {
        if (i_CurrentStep > 0 && m_codes.at(std::size_t(i_CurrentStep - 1)) == i_Step) {
            m_ticks.at(std::size_t(i_CurrentStep - 1))->show();
            ++i_CurrentStep;
            if (i_CurrentStep > static_cast<std::int16_t>(m_codes.size()))
                i_CurrentStep = kStepsFinished;
            else
                ShowCurrentStep();
        }
        // Also runs when the code did not match. After the last step it hides the marker at once,
        // while the finished text waits for the next timer tick.
        s_ResetStepIcons();
    } catch (const std::exception& e) {
        gs_ReportException(e, kName, "s_MoveToNextStep", false);
    }
}

void Frm_StartupConnect::tmr_CurrStepToggle_Timer() {
    if (i_CurrentStep >= 1 && i_CurrentStep <= static_cast<std::int16_t>(m_numbers.size())) {
        PlaceMarker();
        // A style sheet does not notice a changed property by itself: the property is set first,
        // and unpolish and polish then make the style evaluate the framed rule again.
        m_marker->setProperty("framed", b_BlinkState);
        m_marker->style()->unpolish(m_marker);
        m_marker->style()->polish(m_marker);
        b_BlinkState = !b_BlinkState;
    } else if (i_CurrentStep > 99) {
        // The first tick after the last step ends the blinking and writes the closing text.
        // ShowCurrentStep cannot do this, because position 100 has no entry in m_codes.
        tmr_CurrStepToggle.stop();
        m_marker->hide();
        for (QLabel* n : m_numbers) n->show();
        lbl_StepInfo->clear();
        lbl_StepHeader->setText(AppQ("APPID_FRMSTARTUPCONNECT_LBLSTEPHEADERFINISHED"));
    }
}

// Reads one register to decide whether there is anything to configure. A value other than 0 opens
// the configuration window; 0, or a value that is no number, shows the information box, and the
// session is called directly once the box closes.
void Frm_StartupConnect::cmd_Device_Specific_Click() {
    hv::Variant value;
    {
        // The override cursor applies to the whole application, so it is taken back before the box
        // opens.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_device->fl_GetSingleRegValue("SysInfo-CfgRecommendations", 1, value);
        QApplication::restoreOverrideCursor();
    }
    HRESULT hr = S_OK;
    const double d = value.ToDouble(&hr);
    if (FAILED(hr) || d == 0) {
        QMessageBox box(QMessageBox::Information, AppQ("APPID_COMMON_DEVICESPECIFICCONFIGURATION"),
                        AppQ("APPID_FRMSTARTUPCONNECT_NOCONFIGNEEDED"), QMessageBox::Ok, this);
        box.setObjectName("InfoBox");
        // The text is shorter than the title: the title, beside the frame's buttons, sets the
        // least width.
        hv::forms::FitToTitle(&box);
        box.exec();
        o_User().s_SpecificConfig();
        return;
    }
    m_main->ShowDevSpecificConfig();
}

}  // namespace gdx
