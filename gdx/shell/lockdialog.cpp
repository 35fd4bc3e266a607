#include "gdx/shell/lockdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/user.h"

namespace gdx {

Frm_Lock::Frm_Lock(QWidget* owner) : QDialog(owner) {
    setObjectName("Frm_Lock");
    setModal(true);
    Lbl_State = new QLabel(this);
    Lbl_State->setObjectName("Lbl_State");
    Txt_Password = new QLineEdit(this);
    Txt_Password->setObjectName("Txt_Password");
    Txt_Password->setEchoMode(QLineEdit::Password);
    Cmd_Lock = new QPushButton(this);
    Cmd_Lock->setObjectName("Cmd_Lock");
    Cmd_Close = new QPushButton(AppQ("APPID_COMMON_CLOSE"), this);
    Cmd_Close->setObjectName("Cmd_Close");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Cmd_Lock);
    buttons->addWidget(Cmd_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lbl_State);
    layout->addWidget(Txt_Password);
    layout->addLayout(buttons);
    connect(Cmd_Lock, &QPushButton::clicked, this, [this] { Cmd_Lock_Click(); });
    connect(Cmd_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void Frm_Lock::s_Init(std::int32_t l_PwdType) {
    m_type = l_PwdType;
    setWindowTitle(
        AppQ(m_type == 0 ? "APPID_FRMLOCKDEVICE_UNLOCKDEVICE" : "APPID_FRMLOCKKLT_UNLOCKDEVICE"));
    ShowState();
}

bool Frm_Lock::Locked() const {
    auto dev = o_ActiveDevice();
    return dev && (m_type == 0 ? dev->LockState : dev->FactoryAreaLocked);
}

void Frm_Lock::ShowState() {
    const bool locked = Locked();
    Lbl_State->setProperty("Picture", locked ? "Locked" : "Unlocked");
    Lbl_State->setText(AppQ(locked ? "APPID_COMMON_LOCKED" : "APPID_COMMON_UNLOCKED"));
    Cmd_Lock->setText(AppQ(locked ? "APPID_COMMON_UNLOCK" : "APPID_COMMON_LOCK"));
}

void Frm_Lock::Cmd_Lock_Click() {
    auto dev = o_ActiveDevice();
    if (!dev) return;
    const bool lock = !Locked();
    const std::string password = S(Txt_Password->text());
    const std::int32_t rc = m_type == 0 ? dev->fl_DeviceLock(lock, password)
                                        : dev->fl_DeviceFactoryAreaLock(lock, password);
    // The password is never kept beyond the command.
    Txt_Password->clear();
    if (rc != 0) {
        gs_ReportError(rc, "Frm_Lock", "Cmd_Lock_Click", false);
        return;
    }
    (m_type == 0 ? dev->LockState : dev->FactoryAreaLocked) = lock;
    dev->s_CalculateDeviceReadOnly();
    dev->s_SetControlReadOnly();
    ShowState();
    accept();
}

}  // namespace gdx
