/*
 * Turns a choice of list rows into a reset mask and sends it to the active device. Form_Load fills
 * the list from the device, which delivers names and bit numbers in two parallel vectors.
 * cmd_OK_Click asks for confirmation, converts the selected rows to bits through s_SetResetBit and
 * passes the mask to the device. The selection in the list decides what is reset; the radio
 * buttons are not read there.
 */
#include "gdx/pages/output/factorysettings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/output/keyed.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace {

const char* const kName = "Frm_FactorySettings";

}  // namespace

Frm_FactorySettings::Frm_FactorySettings(QWidget* owner) : QDialog(owner) {
    setObjectName(kName);
    SetLanguageKey(this, "APPID_COMMON_DEFAULT_FACTORY_SET");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* warning = new QLabel(AppQ("APPID_FRMFACTSTTNGS_WARNINGMSG"), this);
    warning->setObjectName("lbl_WarningMsg");
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* frame = new QGroupBox(AppQ("APPID_FRMFACTORYSET_FACTORYSETTINGS"), this);
    frame->setObjectName("Fm_FactorySettings");
    auto* inner = new QVBoxLayout(frame);
    Lst_FactorySettings = new QListWidget(frame);
    Lst_FactorySettings->setObjectName("Lst_FactorySettings");
    Lst_FactorySettings->setSelectionMode(QAbstractItemView::MultiSelection);
    Opt_Specified = new QRadioButton(AppQ("APPID_FRMFACTRYSETTINGS_OPTSPECIFIED"), frame);
    Opt_Specified->setObjectName("Opt_Specified");
    Opt_Specified->setChecked(true);
    opt_All = new QRadioButton(AppQ("APPID_FRMFACTRYSETTINGS_OPTALL"), frame);
    opt_All->setObjectName("opt_All");
    inner->addWidget(Lst_FactorySettings);
    inner->addWidget(Opt_Specified);
    inner->addWidget(opt_All);
    layout->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    Cmd_OK = KeyedButton(this, "Cmd_OK", "APPID_CMDOK");
    Cmd_Cancel = KeyedButton(this, "Cmd_Cancel", "APPID_CMDCANCEL");
    Cmd_Help = KeyedButton(this, "Cmd_Help", "APPID_COMMON_HELP");
    for (QPushButton* b : {Cmd_OK, Cmd_Cancel, Cmd_Help}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // setChecked does not emit clicked, so only a real choice selects the rows. Opt_Specified has
    // no handler, and going back to it keeps the rows selected.
    connect(opt_All, &QRadioButton::clicked, this, [this] { opt_All_Click(); });
    connect(Cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(Cmd_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Cmd_Help, &QPushButton::clicked, this, [] {
        try {
            gs_GetHelp("ScreenID_Frm_FactorySettings");
        } catch (const std::exception& e) {
            gs_ReportException(e, kName, "cmd_Help_Click", false);
        }
    });
}

void Frm_FactorySettings::Form_Load() {
    setWindowTitle(AppQ("APPID_COMMON_DEFAULT_FACTORY_SET"));
    std::shared_ptr<cls_VIDevice> d = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    // The list then stays empty, and OK ends at the message that nothing is selected.
    if (!d) return;
    d->s_LoadFactorySettingsParams(ca_FactorySettingsParams, ca_Indexes);
    // A failed load is recognised by gl_LastError; no rows are added then.
    if (Ctx().gl_LastError != 0) {
        std::string description = AppText("APPID_FRMFACTORYSETTINGS_LOADFSFAILED");
        gs_ReportError(Ctx().gl_LastError, description, "", "", false);
        return;
    }
    // Row i must stay entry i of ca_Indexes, because cmd_OK_Click looks the bit up by row. Sorting
    // or filtering the list would reset the wrong areas.
    for (const std::string& name : ca_FactorySettingsParams)
        Lst_FactorySettings->addItem(AppQ("APPID_FRMFACTSET_" + name));
}

void Frm_FactorySettings::opt_All_Click() {
    for (int i = 0; i < Lst_FactorySettings->count(); ++i)
        Lst_FactorySettings->item(i)->setSelected(opt_All->isChecked());
}

void Frm_FactorySettings::s_SetResetBit(std::int32_t bit) {
    // Bits beyond the first word are not carried by the command.
    if (bit < 0 || bit > 31) return;
    // The shift and the OR are done unsigned, so bit 31 does not shift into a sign bit. Bit 0 adds
    // 1 and bit 3 adds 8, which gives 9; setting a bit twice changes nothing.
    la_ResetMask[1] = std::int32_t(std::uint32_t(la_ResetMask[1]) | (1u << std::uint32_t(bit)));
}

void Frm_FactorySettings::cmd_OK_Click() {
    // s_SetResetBit only adds bits, so each attempt has to start from zero.
    la_ResetMask = {0, 0, 0};
    // A reset of nothing would still ask and send the command: say what to choose instead.
    if (Lst_FactorySettings->selectedItems().isEmpty()) {
        constexpr std::int32_t kOkExclamation = 48;
        gfl_ShellMsgBox(AppText("APPID_FRMFACTSET_NONESELECTED"), kOkExclamation,
                        AppText("APPID_COMMON_DEFAULT_FACTORY_SET"));
        return;
    }
    // Any answer but yes returns to the dialog with the selection intact and nothing sent.
    if (gfl_ShellMsgBox(AppText("APPID_FRMFACTORYSET_CONF_MSGTEXT"), 291,
                        AppText("APPID_COMMON_DEFAULT_FACTORY_SET")) != kAnswerYes)
        return;
    {
        Hourglass hourglass;
        try {
            std::shared_ptr<cls_VIDevice> d =
                o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
            // Thrown so that a missing device takes the same reporting path as a failed command.
            if (!d) throw GdxError(91, "Object variable or With block variable not set");
            // A row without an entry in ca_Indexes is skipped. A selected row whose index text is
            // "3" sets bit 3 of the mask.
            for (int i = 0; i < Lst_FactorySettings->count(); ++i)
                if (Lst_FactorySettings->item(i)->isSelected() &&
                    std::size_t(i) < ca_Indexes.size())
                    s_SetResetBit(std::int32_t(hv::forms::Val(ca_Indexes[std::size_t(i)])));
            if (const std::int32_t r = d->fl_SetFactorySettings(la_ResetMask); r != 0)
                throw GdxError(r, "");
            gs_AddInfoMessage("APPID_COMMON_DEFAULT_FACTORY_SET");
        } catch (const std::exception& e) {
            // A GdxError brings its own number, such as the device's nonzero result; other
            // exceptions are reported as kErrUnknown.
            const auto* g = dynamic_cast<const GdxError*>(&e);
            std::string description = AppText("APPID_FRMFACTSET_FACTSETFAILED");
            gs_ReportError(g ? g->Number() : kErrUnknown, description, kName, "cmd_OK_Click",
                           false);
        }
    }
    // Also reached after a reported failure, so an accepted result does not tell the caller that
    // the reset worked.
    accept();
}

}  // namespace gdx::pages
