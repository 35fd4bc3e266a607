#include "tools/switches/common/com_selection.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/forms/dialog.h"

namespace switches {

frmComSelection::frmComSelection(const char* caption, QGroupBox* frameAbove) {
    setObjectName("frmComSelection");
    setWindowTitle(caption);
    auto* frame = new QGroupBox("Choose COM port", this);
    optCom1_ = new QRadioButton("COM 1", frame);
    optCom1_->setObjectName("optCom1");
    optCom2_ = new QRadioButton("COM 2", frame);
    optCom2_->setObjectName("optCom2");
    optCom1_->setChecked(true);
    auto* fl = new QVBoxLayout(frame);
    fl->addWidget(optCom1_);
    fl->addWidget(optCom2_);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("Command1");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* l = new QVBoxLayout(this);
    if (frameAbove) {
        frameAbove->setParent(this);
        l->addWidget(frameAbove);
    }
    l->addWidget(frame);
    l->addWidget(ok);
    hv::forms::FitWindowTitle(this);
}

std::int16_t frmComSelection::ChosenPort() const {
    return optCom1_->isChecked() ? 1 : 2;
}

}  // namespace switches
