/*
 * Builds the configuration pane from one table, kButtons, whose rows tie a button to a page, a
 * caption and a command of the main window. The constructor makes the two pages and the buttons
 * and links each button to the main window's action, so the action has to exist before the pane is
 * built. From then on a change of the action switches its button on or off by signal, while
 * RefreshTips has to be called to bring the tips up to date. A click comes back as the button's
 * key, is looked up in the same table and goes to MenuCommand, except for one case of the Output
 * button that is answered with a message.
 */
#include "gdx/shell/deviceconfig.h"

#include <QAction>
#include <QMessageBox>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {
struct Button {
    // Counts from 1, while the constructor's array counts from 0: "Wizard" has group 1 and lands
    // in groups[0], the settings page.
    int group;  // 1 settings, 2 tools
    // Serves as the button's object name, as the argument of its click and as the search key in
    // RefreshTips, so it must be unique in the table.
    const char* key;
    const char* caption;
    const char* picture;
    const char* command;
};

// Within a page the buttons stand in the order of these rows.
constexpr Button kButtons[] = {
    {2, "Device Display", "APPID_COMMON_DEVICEDISPLAY", "TankDisplay", "Mnu_TankDisplay"},
    {2, "Verify Level", "APPID_COMMON_VERIFYLEVEL", "Tank", "Mnu_VerifyLevel"},
    {2, "Diagnostics", "APPID_COMMON_DIAGNOSTICS", "Diagnostics", "Mnu_Diagnostics"},
    {2, "RestartDevice", "APPID_COMMON_RESTARTDEVICE", "Restart", "Mnu_RestartDevice"},
    {2, "SurfaceSearch", "APPID_COMMON_SURFACE_SEARCH", "SurfaceSearch", "Mnu_SurfaceSearch"},
    {2, "Open Spectra Plot", "APPID_COMMON_SPECTRAPLOT", "OpenSpectra", "Mnu_OpenSpectra"},
    {2, "Log Device Registers", "APPID_COMMON_LOGREGS", "LogRegisters", "Mnu_LogDeviceRegisters"},
    {2, "SimulationMode", "APPID_COMMON_SIMULATIONMODE", "SimulationMode", "Mnu_SimulationMode"},
    {1, "Guided Setup", "APPID_FRMSTARTUPCONNECT", "GuidedSetup", "Mnu_GuidedSetup"},
    {1, "Wizard", "APPID_COMMON_MNUCONFIGWIZRD", "GaugeWizard", "Mnu_ConfigWizard"},
    {1, "General", "APPID_COMMON_GENERAL", "GeneralSettings", "Mnu_General"},
    {1, "Tank", "APPID_COMMON_TANK", "Tank", "Mnu_Tank"},
    {1, "Output", "APPID_COMMON_OUTPUT", "Output", "Mnu_Output"},
    {1, "Calibration", "APPID_COMMON_CALIBRATION", "Calibration", "Mnu_Calibration"},
    {1, "Advanced", "APPID_FRMCOMMON_CMDADVNCD", "Advanced", "Mnu_Advanced"},
};
}  // namespace

Frm_DeviceConfig::Frm_DeviceConfig(Mdi_GDX* main) : m_main(main) {
    setObjectName("Frm_DeviceConfig");
    setWindowTitle(AppQ("APPID_FRMDEVICECONFIG"));
    Ctx_DeviceConfigOutlookBar = new QToolBox(this);
    Ctx_DeviceConfigOutlookBar->setObjectName("Ctx_DeviceConfigOutlookBar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Ctx_DeviceConfigOutlookBar);
    QVBoxLayout* groups[2];
    int index = 0;
    // The order of the two captions must match the group numbers of the table: settings first for
    // 1, tools second for 2.
    for (const char* caption : {"APPID_MDIGDX_MNUSETTINGS", "APPID_COMMON_TOOLS"}) {
        auto* page = new QWidget;
        groups[index++] = new QVBoxLayout(page);
        Ctx_DeviceConfigOutlookBar->addItem(page, AppQ(caption));
    }
    for (const Button& b : kButtons) {
        auto* button = new QToolButton;
        button->setObjectName(b.key);
        button->setText(AppQ(b.caption));
        button->setToolTip(AppQ(b.caption));
        AttributesOf(button).picture = b.picture;
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        groups[b.group - 1]->addWidget(button);
        const QString key = b.key;
        // The key is captured by value, since the lambda runs long after the loop has ended.
        connect(button, &QToolButton::clicked, this,
                [this, key] { Ctx_DeviceConfigOutlookBar_ButtonClick(key); });
        // The menu's enabling rule holds here too: a button is usable exactly when its
        // command is.
        if (QAction* a = main->Action(b.command)) {
            button->setEnabled(a->isEnabled());
            // The signal comes with any change of the action, not only of its enabled state;
            // setting the same state again does no harm. With the button as context the link ends
            // when the button is destroyed.
            connect(a, &QAction::changed, button,
                    [button, a] { button->setEnabled(a->isEnabled()); });
        }
    }
    // The stretch takes up the spare height, which keeps the buttons together at the top of their
    // page.
    for (QVBoxLayout* g : groups) g->addStretch(1);
}

void Frm_DeviceConfig::RefreshTips() {
    for (const Button& b : kButtons) {
        auto* button = findChild<QToolButton*>(b.key);
        if (!button) continue;
        // An enabled button gets an empty reason and so falls back to its plain caption, which
        // clears the reason of an earlier refresh.
        const QString why = button->isEnabled() ? QString() : m_main->DisabledReason(b.command);
        button->setToolTip(why.isEmpty() ? AppQ(b.caption) : AppQ(b.caption) + "\n" + why);
    }
}

void Frm_DeviceConfig::Ctx_DeviceConfigOutlookBar_ButtonClick(const QString& key) {
    for (const Button& b : kButtons) {
        if (key != b.key) continue;
        // Output is not offered for the types klt and vrn on the ff protocol: a message takes the
        // place of the command. Both sides are compared in lower case, so "FF" counts too. Without
        // an active device the command runs as for any other button.
        if (key == "Output" && o_User().ActiveDevice() >= 1) {
            auto dev = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
            const std::string type = dev ? hv::forms::LCase(dev->DeviceType()) : "";
            if (dev && hv::forms::LCase(dev->Protocol()) == "ff" &&
                (type == "klt" || type == "vrn")) {
                QMessageBox box(QMessageBox::Information, Q(Ctx().ProgramTitle),
                                AppQ("APPID_FUNC_NOT_AVAILABLE"), QMessageBox::Ok, this);
                box.setObjectName("InfoBox");
                box.exec();
                return;
            }
        }
        // Through MenuCommand and not the handler itself, so that the busy and enabled tests of
        // the menu hold for the button as well.
        m_main->MenuCommand(b.command);
        return;
    }
}

}  // namespace gdx
