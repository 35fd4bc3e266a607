/*
 * Lays out the main window that the switch tools share and joins it to their detection. User
 * actions go out through virtual methods such as SwitchClicked and StartDetection, which the
 * tool's own window implements; results come back through AddStatus, ComLog, SetSwitchEnabled,
 * SwitchRequestChanged and FlashTraffic. The request check box works in both directions, and
 * closing the window marks the end before it lets go of the port.
 */
#include "tools/switches/common/switch_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "tools/switches/common/switchport.h"
#include "tools/switches/common/texts.h"

namespace switches {

namespace {

// Changes only the Window colour of the palette, which shows on a widget that fills its own
// background.
void Paint(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// Returns the pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

}  // namespace

SwitchWindow::SwitchWindow(const char* caption, const char* trafficCaption,
                           const char* switchCaption)
    : caption_(caption) {
    setObjectName("frmMain");
    setWindowTitle(caption);
    lblComPort_ = Named(new QLabel(texts::kComPortLabel, this), "lblComPort");
    lblVersion_ = Named(new QLabel(this), "lblVersion");
    auto* label1 = Named(new QLabel(trafficCaption, this), "Label1");
    picTraffic_ = Named(new QWidget(this), "picTraffic");
    // A plain child widget does not paint its background by itself; without this the colours set
    // by Paint would not show.
    picTraffic_->setAutoFillBackground(true);
    picTraffic_->setFixedSize(24, 24);
    Paint(picTraffic_, QColor(0, 255, 0));
    auto* label2 = Named(new QLabel(texts::kInformationWindow, this), "Label2");
    lstStatus_ = Named(new QListWidget(this), "lstStatus");
    // A message that says what to do is longer than the list is wide: it wraps, so that it
    // is read whole without scrolling sideways.
    lstStatus_->setWordWrap(true);
    lstStatus_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstStatus_->setResizeMode(QListView::Adjust);
    cmdSwitch_ = Named(new QPushButton(switchCaption, this), "cmdSwitch");
    // Stays disabled until the detection calls SetSwitchEnabled(true).
    cmdSwitch_->setEnabled(false);
    cmdClose_ = Named(new QPushButton(texts::kClose, this), "cmdClose");
    cmdPause_ = Named(new QPushButton(texts::kPause, this), "cmdPause");
    cmdStop_ = Named(new QPushButton(texts::kStop, this), "cmdStop");
    chkStartDetection_ = Named(new QCheckBox(texts::kStartDetection, this), "chkStartDetection");
    chkSwitchToSensorBus_ =
        Named(new QCheckBox(texts::kSwitchToSensorBus, this), "chkSwitchToSensorBus");
    Check1_ = Named(new QCheckBox(texts::kUpdateComLog, this), "Check1");

    grid_ = new QGridLayout(this);
    grid_->addWidget(lblComPort_, 0, 0, 1, 2);
    grid_->addWidget(lblVersion_, 2, 0, 1, 4);
    grid_->addWidget(label1, 3, 0);
    grid_->addWidget(picTraffic_, 3, 1);
    grid_->addWidget(label2, 4, 0, 1, 2);
    grid_->addWidget(lstStatus_, 5, 0, 1, 4);
    grid_->addWidget(cmdSwitch_, 6, 0, 1, 2);
    grid_->addWidget(cmdClose_, 6, 3);
    grid_->addWidget(cmdPause_, 7, 0);
    grid_->addWidget(cmdStop_, 7, 1);
    grid_->addWidget(chkStartDetection_, 8, 0);
    grid_->addWidget(chkSwitchToSensorBus_, 8, 1);
    grid_->addWidget(Check1_, 8, 2);
    resize(520, 380);

    // Length of one white flash in milliseconds. The timer repeats by nature, so the handler stops
    // it after the first tick.
    Timer1_.setInterval(100);
    connect(&Timer1_, &QTimer::timeout, this, [this] {
        Paint(picTraffic_, QColor(0, 255, 0));
        Timer1_.stop();
    });
    connect(cmdSwitch_, &QPushButton::clicked, this, [this] {
        SwitchClicked();
        // The click may disable the button that holds the focus, as burstctl's request does; the
        // focus is moved on purpose to Close.
        cmdClose_->setFocus();
    });
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdPause_, &QPushButton::clicked, this, [this] { PauseClicked(); });
    connect(cmdStop_, &QPushButton::clicked, this, [this] { StopClicked(); });
    // toggled also fires when code changes the box, so SwitchRequestChanged comes back through
    // here to the tool.
    connect(chkSwitchToSensorBus_, &QCheckBox::toggled, this,
            [this](bool on) { SwitchRequestToggled(on); });
    // Only checking the box starts anything; unchecking it stops nothing. In burstctl
    // StartDetection runs the whole detection loop, so this handler returns only when the loop
    // ends.
    connect(chkStartDetection_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) StartDetection();
    });
}

void SwitchWindow::ShowStartLabels(std::int16_t port, const std::string& portName,
                                   const char* information) {
    intComPort = port;
    // Port 0 stands for a port without a COM number, which is shown by its path instead.
    lblComPort_->setText(port > 0 ? texts::kComPortNumber + QString::number(port)
                                  : texts::kPortName + QString::fromStdString(portName));
    // Each arg() fills the lowest-numbered placeholder still left, so the order here is that of
    // the numbers, and an information text holding "%1" would itself be filled in by the next
    // call.
    lblVersion_->setText(QString::fromUtf8(texts::kInformationVersion)
                             .arg(information)
                             .arg(HV_VERSION_MAJOR)
                             .arg(HV_VERSION_MINOR));
    comLog_.show();
}

void SwitchWindow::StartupFailed(DWORD error, const std::string& description) {
    // Has no parent, since burstctl gets here before its main window is shown.
    QMessageBox::critical(nullptr, caption_,
                          QString::fromStdString(StartupErrorText(error, description)));
}

void SwitchWindow::closeEvent(QCloseEvent* event) {
    // Set before the port closes, so that whatever looks at the flag from then on finds the window
    // ending.
    ending_ = true;
    ClosePort();
    // The traffic log is a window of its own, so it is closed here explicitly.
    comLog_.close();
    event->accept();
}

void SwitchWindow::AddStatus(const std::string& line) {
    lstStatus_->addItem(QString::fromStdString(line));
    lstStatus_->scrollToBottom();
}

void SwitchWindow::ComLog(const std::string& line) {
    comLog_.Update(line);
}

void SwitchWindow::SetSwitchEnabled(bool on) {
    cmdSwitch_->setEnabled(on);
}

void SwitchWindow::SwitchRequestChanged(bool on) {
    // Setting the state the box already has emits no signal, so the exchange with the tool comes
    // to rest after one round.
    chkSwitchToSensorBus_->setChecked(on);
}

void SwitchWindow::FlashTraffic() {
    Paint(picTraffic_, Qt::white);
    // Starting a running timer begins its interval anew: with frames 60 ms apart the field stays
    // white until 100 ms after the last one.
    Timer1_.start();
}

}  // namespace switches
