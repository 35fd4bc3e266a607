#include "gdx/comm/configuredevice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "gdx/comm/commbox.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/model/lookup.h"
#include "gdx/model/sink.h"
#include "gdx/model/versions.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

constexpr const char* kForm = "Dlg_ConfigureDevice";

std::shared_ptr<cls_VIDevice> Active() {
    cls_User& user = o_User();
    auto d = user.fo_GetDeviceFromList(user.ActiveDevice());
    if (!d) throw GdxError(91, "Object variable or With block variable not set");
    return d;
}

}  // namespace

Dlg_ConfigureDevice::Dlg_ConfigureDevice(QWidget* owner)
    : FormDialog(kForm, "APPID_DLGCONFIGUREDEVICE", owner) {
    setWindowTitle("Configure Device Properties");
    txt_DeviceType = Control<QLineEdit>("txt_DeviceType");
    txt_DeviceType->setReadOnly(true);
    Txt_DeviceLogicalName = Control<QLineEdit>("Txt_DeviceLogicalName");
    cbo_DeviceVersion = Control<QComboBox>("cbo_DeviceVersion");
    txt_DeviceAddress = Control<QLineEdit>("txt_DeviceAddress");
    // Digits, and a minus only as the first character.
    txt_DeviceAddress->setValidator(
        new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), txt_DeviceAddress));
    cbo_DeviceProtocol = Control<QComboBox>("cbo_DeviceProtocol");
    auto label = [this](const char* name, const char* tag, const char* text) {
        auto* l = Control<QLabel>(name, tag);
        l->setText(text);
        return l;
    };
    auto* info = label("lbl_Info", "APPID_DLGCONFIGUREDEV_LBLINFO",
                       "The changes are stored in the device list only.");
    auto* form = new QFormLayout;
    form->addRow(label("lbl_DeviceType", "APPID_COMMON_DEVICE_TYPE", "Device type"),
                 txt_DeviceType);
    form->addRow(label("Lbl_LogicalName", "APPID_COMMON_LOGICALNAME", "Name"),
                 Txt_DeviceLogicalName);
    form->addRow(label("lbl_DeviceVersion", "APPID_COMMON_DEVICEVERISION", "Device version"),
                 cbo_DeviceVersion);
    form->addRow(label("lbl_DeviceAddress", "APPID_COMMON_DEVICEADDRESS", "Device address"),
                 txt_DeviceAddress);
    form->addRow(label("lbl_DeviceProtocol", "APPID_PROTOCOL", "Device protocol"),
                 cbo_DeviceProtocol);
    auto* help = Control<QPushButton>("cmd_Help", "APPID_COMMON_HELP");
    help->setText("Help");
    auto* reset = Control<QPushButton>("Cmd_Reset", "APPID_DLGCONFIGURE_RESET");
    reset->setText("Reset");
    auto* ok = Control<QPushButton>("cmd_Configure", "APPID_CMDOK");
    ok->setText("OK");
    auto* cancel = Control<QPushButton>("cmd_Cancel", "APPID_CMDCANCEL");
    cancel->setText("Cancel");
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(info);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {help, reset}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel}) buttons->addWidget(b);
    v->addLayout(buttons);
    connect(reset, &QPushButton::clicked, this, [this] { txt_DeviceAddress->setText("-1"); });
    connect(help, &QPushButton::clicked, this,
            [] { gs_GetHelp(std::string("ScreenID_") + kForm); });
    connect(ok, &QPushButton::clicked, this, [this] { cmd_Configure_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    Form_Load();
}

void Dlg_ConfigureDevice::Form_Load() {
    try {
        gs_LoadLanguageStrings(this);
        const auto d = Active();
        Txt_DeviceLogicalName->setText(Q(d->LogicalDeviceName()));
        txt_DeviceAddress->setText(QString::number(d->DeviceAddress()));
        const cls_AppSettings& s = *Ctx().o_AppSettings;
        cbo_DeviceProtocol->clear();
        for (std::int16_t i = 1; i <= s.ServerCount(); ++i)
            cbo_DeviceProtocol->addItem(Q(s.ft_GetServer(i).ServerName));
        cbo_DeviceProtocol->setCurrentIndex(
            cbo_DeviceProtocol->findText(Q(d->Protocol()), Qt::MatchFixedString));
        txt_DeviceType->setText(Q(d->DeviceTypeName()));
        cbo_DeviceVersion->clear();
        for (std::int16_t t = 1; t <= s.DeviceTypeCount(); ++t) {
            if (s.DeviceType(t) != d->DeviceType()) continue;
            for (std::int16_t v = 1; v <= s.VersionCount(t); ++v)
                cbo_DeviceVersion->addItem(Q(s.Version(t, v)));
            break;
        }
        cbo_DeviceVersion->setCurrentIndex(-1);
        for (int i = 0; i < cbo_DeviceVersion->count(); ++i)
            if (hv::forms::LCase(S(cbo_DeviceVersion->itemText(i))) ==
                hv::forms::LCase(d->DeviceVersion()))
                cbo_DeviceVersion->setCurrentIndex(i);
    } catch (const std::exception& e) {
        std::string text = AppText("APPID_DLGCONFIGDEV_FORMLOAD_ERRMSG");
        const auto* g = dynamic_cast<const GdxError*>(&e);
        gs_ReportError(g ? g->Number() : kErrUnknown, text, kForm, "Form_Load", false);
    }
}

int Dlg_ConfigureDevice::Box(const char* text, const char* title, int style) {
    return gfl_CommBox(this, AppText(text), AppText(title), style);
}

void Dlg_ConfigureDevice::cmd_Configure_Click() {
    const char* failure = "APPID_DLGCONFIGDEV_CFGFAILED_ERRMSG";
    try {
        const auto d = Active();
        const std::string addressText = S(txt_DeviceAddress->text());
        bool numeric = gfv_ContainsNoLetters(addressText) &&
                       addressText.find_first_of("+!.,%") == std::string::npos;
        bool ok = false;
        const long long value = txt_DeviceAddress->text().toLongLong(&ok);
        numeric = numeric && ok;
        if (!numeric)
            return void(Box("APPID_DLGCONFIGUREDEVICE_INVALIDADDR_ERRMSG",
                            "APPID_COMMON_INVALIDADDRESS", 0));
        if (value < -32768 || value > 32767) throw GdxError(6, "Overflow");
        const std::string protocol = hv::forms::LCase(S(cbo_DeviceProtocol->currentText()));
        const std::string type = hv::forms::LCase(d->DeviceType());
        const std::string version = hv::forms::UCase(S(cbo_DeviceVersion->currentText()));
        long long lo = 0, hi = -1;
        const char* range = nullptr;
        if (protocol == "modbus") {
            lo = 1, hi = 255, range = "APPID_DLGCONFIGURE_INVALIDADDRESSMOD_ERRMSG";
        } else if (protocol == "ff") {
            lo = 17, hi = 255, range = "APPID_DLGCONFIGURE_INVALIDADDRESSFF_ERRMSG";
        } else if (protocol == "hart") {
            const bool wide = (type == "vrn" && gfl_VersionComp(version, "2E1") >= 0) ||
                              (type == "klt" && gfl_VersionComp(version, "2A0") >= 0);
            lo = 0, hi = wide ? 63 : 15;
            range = wide ? "APPID_DLGCONFIGURE_INVALIDADDRESSHART_ERRMSG63"
                         : "APPID_DLGCONFIGURE_INVALIDADDRESSHART_ERRMSG";
        }
        if (range && value != -1 && (value < lo || value > hi))
            return void(Box(range, "APPID_COMMON_INVALIDADDRESS", 64));

        std::string name = S(Txt_DeviceLogicalName->text().trimmed());
        const std::string oldName = d->LogicalDeviceName();
        if (name != oldName) {
            if (gfv_ContainsNoLettersOrHash(name)) name = "_" + name;
            Txt_DeviceLogicalName->setText(Q(name));
            if (!gfb_IsValidDeviceName(name))
                return void(Box("APPID_FRMDEVEXP_RENAME_ERRMSG", "APPID_COMMON_RENAMEDEVICE", 48));
            if (gfi_FindDeviceByName(o_User(), name) != 0 &&
                hv::forms::LCase(name) != hv::forms::LCase(oldName))
                return void(
                    Box("APPID_DLGCONFIGURE_INVALIDTAG_ERRMSG", "APPID_COMMON_DEVICETAG", 64));
        } else {
            Txt_DeviceLogicalName->setText(Q(name));
        }
        if (cbo_DeviceVersion->currentIndex() >= 0 &&
            hv::forms::LCase(version) != hv::forms::LCase(d->DeviceVersion()) &&
            Ctx().o_AppSettings->FormCount() > 0) {
            if (Box("APPID_DLGCONFIGDEV_VERCHNG_CLOSEFORMS", "APPID_DLGCONFIGUREDEVICE", 4) != 6)
                return;
            d->s_CloseFormsEvent();
        }
        if (!d->fb_Linked()) throw GdxError(91, "Object variable or With block variable not set");
        // Stored under the old name first: a failed store leaves the file's name alone.
        d->SetDeviceAddress(std::int16_t(value));
        d->SetProtocol(S(cbo_DeviceProtocol->currentText()));
        // Without a known version of the type nothing is chosen: the version stays.
        if (cbo_DeviceVersion->currentIndex() >= 0)
            d->SetDeviceVersion(S(cbo_DeviceVersion->currentText()));
        d->s_Configure();
        if (name != oldName) {
            failure = "APPID_DLGCONFIGURE_INVALIDTAG_ERRMSG";
            d->s_RenameCfgFile(oldName, name, name);
            failure = "APPID_DLGCONFIGDEV_CFGFAILED_ERRMSG";
            d->s_Configure();
        }
        gs_RefreshDeviceTree(5, oldName, d->DeviceType(), d->DeviceState(),
                             o_User().ActiveDevice());
        RefreshDeviceDisplay1();
        gs_AddInfoMessage("APPID_DLGCONFIGDEV_CONFIGSUCCESS");
        accept();
    } catch (const std::exception& e) {
        std::string text = AppText(failure);
        const auto* g = dynamic_cast<const GdxError*>(&e);
        gs_ReportError(g ? g->Number() : kErrUnknown, text, kForm, "cmd_Configure_Click", false);
    }
}

}  // namespace gdx
