#include "gdx/shell/lockdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/model/user.h"

namespace gdx {

Frm_Lock::Frm_Lock(QWidget* owner) : QDialog(owner) {
    setObjectName("Frm_Lock");
    setModal(true);
    Lbl_State = new QLabel(this);
    Lbl_State->setObjectName("Lbl_State");
    pic_Lock = new QLabel(this);
    pic_Lock->setObjectName("pic_Lock");
    pic_Lock->setFixedSize(Padlock(true).size());
    Lbl_Password = new QLabel(this);
    Lbl_Password->setObjectName("Lbl_Password");
    Txt_Password = new QLineEdit(this);
    Txt_Password->setObjectName("Txt_Password");
    Txt_Password->setEchoMode(QLineEdit::Password);
    Cmd_Lock = new QPushButton(this);
    Cmd_Lock->setObjectName("Cmd_Lock");
    Cmd_Close = new QPushButton(AppQ("APPID_COMMON_CLOSE"), this);
    Cmd_Close->setObjectName("Cmd_Close");
    Cmd_Help = new QPushButton(AppQ("APPID_COMMON_HELP"), this);
    Cmd_Help->setObjectName("Cmd_Help");
    for (QPushButton* b : {Cmd_Lock, Cmd_Close, Cmd_Help}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Cmd_Lock);
    buttons->addWidget(Cmd_Close);
    buttons->addWidget(Cmd_Help);
    auto* entry = new QVBoxLayout;
    entry->addWidget(Lbl_State);
    entry->addWidget(Lbl_Password);
    entry->addWidget(Txt_Password);
    auto* top = new QHBoxLayout;
    top->addWidget(pic_Lock, 0, Qt::AlignTop);
    top->addLayout(entry, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    connect(Cmd_Lock, &QPushButton::clicked, this, [this] { Cmd_Lock_Click(); });
    connect(Cmd_Close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the password box acts as the button, checks included.
    connect(Txt_Password, &QLineEdit::returnPressed, this, [this] { Cmd_Lock_Click(); });
    connect(Cmd_Help, &QPushButton::clicked, this, [this] {
        try {
            gs_GetHelp(m_type == 0 ? "ScreenID_Frm_Lock" : "ScreenID_Frm_LockKLT");
        } catch (const std::exception& e) {
            gs_ReportException(e, "Frm_Lock", "cmd_Help_Click", false);
        }
    });
}

const char* Frm_Lock::PasswordFault(const std::string& password) {
    if (!gfv_IsValidNumber(password) || password.find_first_of(",.") != std::string::npos)
        return "APPID_FRMLOCK_NOTNUMERICPASS_ERRMSG";
    if (password.size() > 6) return "APPID_FRMLOCK_NUMERICABOVE6_ERRMSG";
    return nullptr;
}

QPixmap Frm_Lock::Padlock(bool closed) {
    constexpr int kSize = 48;
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shackle: a steel arch whose legs enter the body; opened, it rises and its right leg
    // stands clear of the body.
    const qreal lift = closed ? 0 : 6;
    QPainterPath shackle;
    shackle.moveTo(14, 26);
    shackle.lineTo(14, 20 - lift);
    shackle.arcTo(14, 10 - lift, 20, 20, 180, -180);
    shackle.lineTo(34, closed ? 26 : 15);
    p.setPen(QPen(QColor(110, 110, 120), 5, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shackle);
    // The body with its keyhole.
    p.setPen(QPen(QColor(120, 90, 20), 1.5));
    p.setBrush(QColor(222, 178, 60));
    p.drawRoundedRect(QRectF(7, 24, 34, 22), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 45, 10));
    p.drawEllipse(QPointF(24, 32), 3.5, 3.5);
    p.drawRect(QRectF(22.5, 33, 3, 8));
    p.end();
    return pm;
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
    // The picture names what OK does: the closed padlock locks, the open one unlocks.
    AttributesOf(pic_Lock).picture = locked ? "Unlock" : "Lock";
    pic_Lock->setPixmap(Padlock(!locked));
    Lbl_State->setText(AppQ(m_type == 0 ? (locked ? "APPID_COMMON_LOCKED" : "APPID_COMMON_UNLOCKED")
                                        : (locked ? "APPID_FRMLOCK_FACTORYAREA_LOCKED"
                                                  : "APPID_FRMLOCK_FACTORYAREA_UNLOCKED")));
    Cmd_Lock->setText(AppQ(locked ? "APPID_COMMON_UNLOCK" : "APPID_COMMON_LOCK"));
    Lbl_Password->setText(AppQ(locked ? "APPID_FRMLOCK_LBLPASSWORD_ENTERPASSWORDTOUNLOCK"
                                      : "APPID_FRMLOCK_LBLPASSWORD_ENTERPASSWORDTOLOCK"));
}

void Frm_Lock::Cmd_Lock_Click() {
    auto dev = o_ActiveDevice();
    if (!dev) return;
    const bool lock = !Locked();
    const std::string password = S(Txt_Password->text());
    if (const char* fault = PasswordFault(password)) {
        ShowPlainBox(AppText(fault), AppText("APPID_FRMLOCK_NOTNUMERICPASS_ERRHEAD"),
                     BoxIcon::Information);
        return;
    }
    for (QPushButton* b : {Cmd_Lock, Cmd_Close, Cmd_Help}) b->setEnabled(false);
    const std::int32_t rc = m_type == 0 ? dev->fl_DeviceLock(lock, password)
                                        : dev->fl_DeviceFactoryAreaLock(lock, password);
    // The password is never kept beyond the command.
    Txt_Password->clear();
    if (rc != 0) {
        std::string description = AppText(
            m_type == 0 ? (lock ? "APPID_ERRSTR_DEV_LOCK_FAILED" : "APPID_ERRSTR_DEV_UNLOCK_FAILED")
                        : (lock ? "APPID_FAILED_FACTORY_LOCK" : "APPID_FAILED_FACTORY_UNLOCK"));
        gs_ReportError(rc, description, "Frm_Lock", "cmd_OK_Click", false);
        reject();
        return;
    }
    (m_type == 0 ? dev->LockState : dev->FactoryAreaLocked) = lock;
    gs_AddInfoMessage(
        dev->LogicalDeviceName() + ": " +
        AppText(m_type == 0
                    ? (lock ? "APPID_COMMON_LOCKED" : "APPID_INFOSTR_DEVICE_UNLOCKED")
                    : (lock ? "APPID_DEVICEFACTAREALOCKED" : "APPID_COMMON_FACTORYAREA_UNLOCKED")));
    dev->s_CalculateDeviceReadOnly();
    dev->s_SetControlReadOnly();
    ShowState();
    accept();
}

}  // namespace gdx
