/*
 * Two dialogs lead to a new device. The first only picks the way: its OK closes it and then either
 * runs the main window's search command or opens the second. The second fills its lists from the
 * settings, which count types, versions and servers from 1 while the combo boxes count rows from
 * 0, so an index shifts by one whenever it crosses over. Its OK checks the name, builds an
 * identity record and passes both to gs_AddNewDevice.
 */
#include "gdx/shell/newdevice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/connect.h"
#include "gdx/model/lookup.h"
#include "gdx/model/user.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"

namespace gdx {

namespace {

// Wires Cancel and Help itself but hands OK back unconnected, as each dialog has its own handler
// for it. The returned row has no parent yet: the caller must add it to its own layout.
QHBoxLayout* Buttons(hv::forms::FormDialog* d, QPushButton*& ok, QPushButton*& cancel,
                     const char* okName, const char* helpName, const std::string& screen) {
    ok = d->Control<QPushButton>(okName, "APPID_CMDOK");
    cancel = d->Control<QPushButton>("Cmd_Cancel", "APPID_CMDCANCEL");
    auto* help = d->Control<QPushButton>(helpName, "APPID_COMMON_HELP");
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : {ok, cancel, help}) row->addWidget(b);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    // The screen name is captured by value, because the click comes long after the constructor's
    // temporary string has gone.
    QObject::connect(help, &QPushButton::clicked, d, [screen] {
        try {
            gs_GetHelp(screen);
        } catch (const GdxError& e) {
            std::string text = AppText("APPID_HELP_LOAD_ERRMSG");
            gs_ReportError(e.Number(), text, "", "", false);
        }
    });
    return row;
}

}  // namespace

Frm_NewDevice::Frm_NewDevice(Mdi_GDX* main)
    : FormDialog("Frm_NewDevice", "APPID_FRMNEWDEVICE_GDXNEWDEVICE", main), m_main(main) {
    auto* label = Control<QLabel>("lbl_ConfigureDevice", "APPID_FRMNEWDEVCE_LBLCONFIGUREDEVICE");
    Opt_Search = Control<QRadioButton>("Opt_Search", "APPID_COMMON_ONLINE");
    Opt_Offline = Control<QRadioButton>("Opt_Offline", "APPID_COMMON_OFFLINE");
    QPushButton *ok, *cancel;
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{label, Opt_Search, Opt_Offline})
        layout->addWidget(w);
    layout->addLayout(Buttons(this, ok, cancel, "Cmd_Ok", "Cmd_Help", "ScreenID_Frm_NewDevice"));
    connect(ok, &QPushButton::clicked, this, [this] { Cmd_Ok_Click(); });
    try {
        gs_LoadLanguageStrings(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_NewDevice", "Form_Load", false);
    }
    // Set after the try, so that a choice is checked even when loading the texts failed;
    // Cmd_Ok_Click takes anything but Opt_Search as off line.
    Opt_Search->setChecked(true);
}

void Frm_NewDevice::Cmd_Ok_Click() {
    // The follow-up runs with this dialog already closed.
    const bool online = Opt_Search->isChecked();
    accept();
    if (online) {
        m_main->MenuCommand("Mnu_SearchDevice");
    } else {
        // Its owner is the main window, since this dialog is already hidden by accept().
        Frm_DevInfo info(m_main);
        info.exec();
    }
}

Frm_DevInfo::Frm_DevInfo(QWidget* owner) : FormDialog("Frm_DevInfo", "APPID_FRMDEVICEINFO", owner) {
    Ctx_DevType = Control<QComboBox>("Ctx_DevType");
    Ctx_DevVersion = Control<QComboBox>("Ctx_DevVersion");
    Ctx_Protocol = Control<QComboBox>("Ctx_Protocol");
    Txt_DeviceLogicalName = Control<QLineEdit>("Txt_DeviceLogicalName");
    Txt_Information = Control<QPlainTextEdit>("Txt_Information");
    Txt_Information->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow(Control<QLabel>("lbl_DeviceType", "APPID_COMMON_DEVICE_TYPE"), Ctx_DevType);
    form->addRow(Control<QLabel>("lbl_DevVersion", "APPID_COMMON_DEVICEVERISION"), Ctx_DevVersion);
    form->addRow(Control<QLabel>("Lbl_LogicalName", "APPID_FRMDEVICEINFO_LOGICALNAME"),
                 Txt_DeviceLogicalName);
    form->addRow(Control<QLabel>("Lbl_Protocol", "APPID_PROTOCOL"), Ctx_Protocol);
    QPushButton *ok, *cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Txt_Information);
    layout->addLayout(form);
    layout->addLayout(Buttons(this, ok, cancel, "Cmd_OK", "cmd_Help", "ScreenID_Frm_DevInfo"));
    connect(ok, &QPushButton::clicked, this, [this] { Cmd_OK_Click(); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so the
    // constructor has to load the first type's versions itself. Row 0 stands for type 1, hence i +
    // 1, and the last version listed is preselected.
    connect(Ctx_DevType, &QComboBox::activated, this, [this](int i) {
        LoadVersions(std::int16_t(i + 1));
        if (Ctx_DevVersion->count() > 0)
            Ctx_DevVersion->setCurrentIndex(Ctx_DevVersion->count() - 1);
    });
    // If something throws in here, the dialog still opens with the lists filled so far;
    // Cmd_OK_Click ignores clicks while the type or the version has no selection.
    try {
        gs_LoadLanguageStrings(this);
        Txt_Information->setPlainText(AppQ("APPID_FRMDEVINFO_TXTINFO"));
        cls_AppSettings& s = *Ctx().o_AppSettings;
        for (std::int16_t i = 1; i <= s.DeviceTypeCount(); ++i)
            Ctx_DevType->addItem(Q(gfc_GetDeviceTypeName(s.DeviceType(i))));
        if (Ctx_DevType->count() > 0) {
            Ctx_DevType->setCurrentIndex(0);
            LoadVersions(1);
            if (Ctx_DevVersion->count() > 0)
                Ctx_DevVersion->setCurrentIndex(Ctx_DevVersion->count() - 1);
        }
        Txt_DeviceLogicalName->setText(Q(GetUniqueDeviceTag(o_User())));
        // Server k lands in row k - 1. With three servers the default is min(1, 2), row 1; with
        // one it is min(1, 0), row 0; with none it is -1, no selection.
        for (std::int16_t k = 1; k <= s.ServerCount(); ++k)
            Ctx_Protocol->addItem(Q(s.ft_GetServer(k).ProtocolName));
        // The second server's protocol by default, the only one when there is one.
        Ctx_Protocol->setCurrentIndex(std::min(1, Ctx_Protocol->count() - 1));
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_DevInfo", "Form_Load", false);
    }
}

// The index counts from 1, as in the settings, and the list is built anew for the given type.
void Frm_DevInfo::LoadVersions(std::int16_t i_DeviceIndex) {
    Ctx_DevVersion->clear();
    const cls_AppSettings& s = *Ctx().o_AppSettings;
    for (std::int16_t j = 1; j <= s.VersionCount(i_DeviceIndex); ++j)
        Ctx_DevVersion->addItem(Q(s.Version(i_DeviceIndex, j)));
    // Adding the first entry to an empty combo box selects it; -1 undoes that, and the callers
    // then pick the last version.
    Ctx_DevVersion->setCurrentIndex(-1);
}

void Frm_DevInfo::Cmd_OK_Click() {
    try {
        if (Ctx_DevType->currentIndex() < 0 || Ctx_DevVersion->currentIndex() < 0) return;
        const QString typed = Txt_DeviceLogicalName->text();
        std::string name = S(typed);
        // A name that fails this check gets one underscore in front, and the same check then runs
        // on the result. An entry still empty after this step is caught by the first test below.
        if (gfv_ContainsNoLettersOrHash(name)) name = "_" + name;
        Txt_DeviceLogicalName->setText(Q(name));
        if (name.empty() || gfv_ContainsNoLettersOrHash(name) || !gfb_IsValidDeviceName(name)) {
            // Puts back what the user typed, without the added underscore, before the message
            // shows.
            Txt_DeviceLogicalName->setText(typed);
            gfl_StyleMsgBox(AppText("APPID_FRMDEVEXP_RENAME_ERRMSG"), kStyleExclamation,
                            AppText("APPID_FRMDEVINFO_INVALIDNAME_ERRHEAD"));
            return;
        }
        // On this refusal the box keeps the name as checked, underscore included.
        if (fb_DeviceNameRefused(name, 0)) {
            gfl_StyleMsgBox(AppText("APPID_MSG_ANOTHER_DEVICE_EXISITS"), kStyleInformation,
                            AppText("APPID_MSG_CONFIGURE_NEW_OFFLINE_DEVICE"));
            return;
        }
        const cls_AppSettings& s = *Ctx().o_AppSettings;
        // The third row, index 2, gives type 3; the version row is shifted in the same way below.
        const auto type = std::int16_t(Ctx_DevType->currentIndex() + 1);
        DeviceIdentity record;
        record.UnitID = 0;
        record.DeviceType = s.DeviceType(type);
        record.Address = -1;
        // Taken as text from the box, so with no server listed the protocol is an empty string.
        record.Protocol = S(Ctx_Protocol->currentText());
        record.SensorBusConnection = false;
        record.Version = s.Version(type, std::int16_t(Ctx_DevVersion->currentIndex() + 1));
        std::int16_t online = 0;
        gs_AddNewDevice(online, record, name);
        // Reached only when gs_AddNewDevice returned normally: an exception goes to the handler
        // below, which leaves the dialog open with its entries.
        accept();
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_DevInfo", "cmd_OK_Click", false);
    }
}

}  // namespace gdx
