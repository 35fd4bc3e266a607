/*
 * Builds the port dialog and turns its choice into a number and a name. Three radio buttons
 * exclude one another; the third goes with an editable list filled once, in the constructor, from
 * the ports the machine reports. ChosenPort decides which choice counts and ChosenPortName builds
 * on it, so the two agree. Both read the widgets and can therefore be asked after exec() has
 * returned, while the dialog object lives.
 */
#include "tools/switches/common/com_selection.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/forms/dialog.h"
#include "platform/serial/enumerate.h"
#include "tools/switches/common/texts.h"

namespace switches {

frmComSelection::frmComSelection(const char* caption, QGroupBox* frameAbove) {
    setObjectName("frmComSelection");
    setWindowTitle(caption);
    auto* frame = new QGroupBox(texts::kChooseComPort, this);
    optCom1_ = new QRadioButton(texts::kCom1, frame);
    optCom1_->setObjectName("optCom1");
    optCom2_ = new QRadioButton(texts::kCom2, frame);
    optCom2_->setObjectName("optCom2");
    // The ports this machine has beyond the first two, a USB adapter or a pseudo-terminal
    // among them; any device path may be typed.
    optOther_ = new QRadioButton(texts::kOtherPort, frame);
    optOther_->setObjectName("optOther");
    cboPort_ = new QComboBox(frame);
    cboPort_->setObjectName("cboPort");
    cboPort_->setEditable(true);
    // Room for a USB adapter's or a pseudo-terminal's path ("/dev/ttyUSB10") whole.
    cboPort_->setMinimumContentsLength(14);
    cboPort_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const hv::serial::PortInfo& p : hv::serial::EnumeratePorts()) {
        cboPort_->addItem(QString::fromStdString(p.portName));
        cboPort_->setItemData(cboPort_->count() - 1, QString::fromStdString(p.friendlyName),
                              Qt::ToolTipRole);
    }
    // An editable combo box takes the first item added as its current one; this clears it, so that
    // no port seems chosen. It comes before editTextChanged is connected, so filling the list
    // cannot move the choice to optOther_.
    cboPort_->setCurrentIndex(-1);
    cboPort_->setEnabled(false);
    connect(optOther_, &QRadioButton::toggled, cboPort_, &QWidget::setEnabled);
    connect(cboPort_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) optOther_->setChecked(true);
    });
    // Gives ChosenPort a definite answer, 1, when the user changes nothing.
    optCom1_->setChecked(true);
    auto* fl = new QVBoxLayout(frame);
    fl->addWidget(optCom1_);
    fl->addWidget(optCom2_);
    auto* other = new QHBoxLayout;
    other->addWidget(optOther_);
    other->addWidget(cboPort_, 1);
    fl->addLayout(other);
    auto* ok = new QPushButton(texts::kOk, this);
    ok->setObjectName("Command1");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* l = new QVBoxLayout(this);
    if (frameAbove) {
        // From here the dialog owns the caller's frame and deletes it with its other children, so
        // the caller must not read the frame's options after the dialog is gone.
        frameAbove->setParent(this);
        l->addWidget(frameAbove);
    }
    l->addWidget(frame);
    l->addWidget(ok);
    hv::forms::FitWindowTitle(this);
}

std::int16_t frmComSelection::ChosenPort() const {
    if (optOther_->isChecked() && !cboPort_->currentText().trimmed().isEmpty()) return 0;
    return optCom1_->isChecked() ? 1 : 2;
}

std::string frmComSelection::ChosenPortName() const {
    const std::int16_t port = ChosenPort();
    // Trimmed just as in ChosenPort: " /dev/ttyUSB0 " gives "/dev/ttyUSB0", while 2 gives "COM2".
    return port == 0 ? cboPort_->currentText().trimmed().toStdString()
                     : "COM" + std::to_string(port);
}

}  // namespace switches
