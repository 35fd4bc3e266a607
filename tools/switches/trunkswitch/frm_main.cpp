#include "tools/switches/trunkswitch/frm_main.h"
#include "tools/switches/trunkswitch/texts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace trunkswitch {

namespace {

QGroupBox* ModeFrame(QRadioButton** opt14, QRadioButton** opt15) {
    auto* frame = new QGroupBox(texts::kChooseMode);
    auto* l = new QVBoxLayout(frame);
    for (std::int16_t n : {14, 15, 16}) {
        auto* o = new QRadioButton(FindMode(n)->text, frame);
        o->setObjectName(QString("optMode%1").arg(n));
        l->addWidget(o);
        if (n == 14) *opt14 = o;
        if (n == 15) *opt15 = o;
    }
    (*opt14)->setChecked(true);
    return frame;
}

}  // namespace

frmComSelection::frmComSelection()
    : switches::frmComSelection(texts::kSettings, ModeFrame(&optMode14_, &optMode15_)) {}

std::int16_t frmComSelection::ChosenMode() const {
    if (optMode14_->isChecked()) return 14;
    return optMode15_->isChecked() ? 15 : 16;
}

frmMain::frmMain() : SwitchWindow(texts::kTitle, texts::kTraffic, texts::kSwitch) {
    auto* label3 = new QLabel(texts::kModeLabel, this);
    label3->setObjectName("Label3");
    txtSensMode_ = new QLineEdit(this);
    txtSensMode_->setObjectName("txtSensMode");
    txtSensMode_->setReadOnly(true);
    auto* cmdVerifyCom = new QPushButton(texts::kVerifyCom, this);
    cmdVerifyCom->setObjectName("cmdVerifyCom");
    Grid()->addWidget(label3, 1, 0);
    Grid()->addWidget(txtSensMode_, 1, 1, 1, 3);
    Grid()->addWidget(cmdVerifyCom, 7, 3);
    connect(cmdVerifyCom, &QPushButton::clicked, this, [this] {
        if (switch_) switch_->VerifyOnce();
    });
}

frmMain::~frmMain() {
    ClosePort();
}

bool frmMain::Start(const std::string& portName, std::int16_t portNumber, std::int16_t mode) {
    intSensorBusMode = mode;
    switch_ = std::make_unique<TrunkSwitch>(*this, portName, mode);
    const Mode* m = FindMode(mode);
    txtSensMode_->setText(m ? m->text : "");
    ShowStartLabels(portNumber, portName, texts::kInformation);
    std::string why;
    if (const DWORD r = switch_->OpenPort(&why); r != 0) {
        StartupFailed(r, why);
        return false;
    }
    show();
    chkStartDetection()->setChecked(true);
    return true;
}

}  // namespace trunkswitch
