#include "gdx/comm/devicecompare.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"

namespace gdx {

Dlg_DeviceCompare::Dlg_DeviceCompare(QWidget* owner)
    : FormDialog("Dlg_DeviceCompare", "APPID_DLGCHECKDEVICEPROPERTIES", owner) {
    setWindowTitle("Check Device Properties");
    auto* msg = Control<QLabel>("lbl_DeviceProperties", "APPID_DLGCHECKDEVICE_LBLMSG");
    msg->setText(
        "A device exists with the same unit id as that of the device found during search. But "
        "one or more device  properties do not match which are listed below. Do you want to "
        "update the value of the device in the device collection and continue ?");
    msg->setWordWrap(true);
    auto* frame = Control<QGroupBox>("fm_DeviceProperties", "APPID_COMMON_DEVICEPROPERTIES");
    frame->setTitle("Device Properties");
    auto* oldLabel = new QLabel("Existing Device Properties", frame);
    Name(oldLabel, "lbl_ExistingDevice", "APPID_DLGCHECKDEVICE_LBLOLDDEV");
    auto* newLabel = new QLabel("New Device Properties", frame);
    Name(newLabel, "lbl_NewDevice", "APPID_DLGCHECKDEVICE_LBLNEWDEV");
    lst_OldDevice = new QListWidget(frame);
    Name(lst_OldDevice, "lst_OldDevice", "");
    lst_NewDevice = new QListWidget(frame);
    Name(lst_NewDevice, "lst_NewDevice", "");
    auto* g = new QGridLayout(frame);
    g->addWidget(oldLabel, 0, 0);
    g->addWidget(newLabel, 0, 1);
    g->addWidget(lst_OldDevice, 1, 0);
    g->addWidget(lst_NewDevice, 1, 1);
    auto* yes = Control<QPushButton>("cmd_Yes", "APPID_CMDYES");
    yes->setText("Yes");
    auto* no = Control<QPushButton>("cmd_No", "APPID_COMMON_CMDNO");
    no->setText("No");
    auto* v = new QVBoxLayout(this);
    v->addWidget(msg);
    v->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    v->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, [this] { Answer(6); });
    connect(no, &QPushButton::clicked, this, [this] { Answer(7); });
    // At most one of the two lists shows a selection.
    connect(lst_NewDevice, &QListWidget::itemPressed, this,
            [this] { lst_OldDevice->clearSelection(); });
    connect(lst_OldDevice, &QListWidget::itemPressed, this,
            [this] { lst_NewDevice->clearSelection(); });
    try {
        gs_LoadLanguageStrings(this);
    } catch (const std::exception& e) {
        std::string text = AppText("APPID_DLGDEVCMP_LOAD_ERRMSG");
        const auto* ge = dynamic_cast<const GdxError*>(&e);
        gs_ReportError(ge ? ge->Number() : kErrUnknown, text, "", "", false);
    }
}

Dlg_DeviceCompare::~Dlg_DeviceCompare() {
    if (mv_Answer == 0) gs_SetDeviceCompareAnswer(7);
}

void Dlg_DeviceCompare::Answer(std::int16_t answer) {
    gs_SetDeviceCompareAnswer(answer);
    mv_Answer = answer;
    QDialog::done(answer == 6 ? Accepted : Rejected);
}

void Dlg_DeviceCompare::done(int r) {
    // Closed another way than by Yes or No: counts as No.
    if (mv_Answer == 0)
        Answer(7);
    else
        QDialog::done(r);
}

void gs_InstallDeviceCompare(QWidget* owner) {
    QPointer<QWidget> guard(owner);
    Ctx().Shell.DeviceCompare = [guard](const std::vector<std::string>& oldDevice,
                                        const std::vector<std::string>& newDevice) {
        Dlg_DeviceCompare dlg(guard.data());
        for (const std::string& line : oldDevice) dlg.lst_OldDevice->addItem(Q(line));
        for (const std::string& line : newDevice) dlg.lst_NewDevice->addItem(Q(line));
        dlg.exec();
        return Ctx().DeviceCompareAnswer;
    };
}

}  // namespace gdx
