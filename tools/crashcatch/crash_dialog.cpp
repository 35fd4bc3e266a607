/*
 * Shows a heading on a white band, a body text and one close button whose label doubles as the
 * count-down. The constructor builds it all and starts a one-second timer; Tick lowers
 * m_secondsLeft and ends the dialog through accept(), just as a click does, so the dialog's result
 * does not tell the two apart.
 */
#include "tools/crashcatch/crash_dialog.h"
#include "tools/crashcatch/texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hv::crashcatch {

CMainDlg::CMainDlg(const QString& title, const QString& heading, const QString& body,
                   int timeoutSeconds, QWidget* owner)
    : QDialog(owner), m_secondsLeft(timeoutSeconds) {
    setWindowTitle(title);
    auto* band = new QFrame(this);
    // A child frame paints no background of its own by default; without this the white palette
    // would not show.
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    band->setPalette(white);
    m_heading = new QLabel(heading, band);
    m_heading->setObjectName("heading");
    QFont bold = m_heading->font();
    bold.setWeight(QFont::Bold);
    m_heading->setFont(bold);
    m_heading->setWordWrap(true);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->addWidget(m_heading);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_body = new QLabel(body, this);
    m_body->setObjectName("body");
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_close = new QPushButton(QString::fromUtf8(texts::kClose), this);
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(band);
    layout->addWidget(line);
    auto* bodyLayout = new QVBoxLayout;
    bodyLayout->setContentsMargins(20, 10, 20, 0);
    bodyLayout->addWidget(m_body);
    layout->addLayout(bodyLayout);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->setContentsMargins(0, 15, 10, 0);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
    // Zero or a negative count leaves the timer stopped, and the dialog stays until the user
    // closes it.
    if (m_secondsLeft > 0) {
        m_timer->start();
        m_close->setText(QString::fromUtf8(texts::kClosingIn).arg(m_secondsLeft));
    }
}

void CMainDlg::Tick() {
    // Starting from 3, the ticks leave 2, 1 and 0, so the dialog closes after three seconds.
    if (--m_secondsLeft > 0) {
        m_close->setText(QString::fromUtf8(texts::kClosingIn).arg(m_secondsLeft));
        return;
    }
    // accept() hides the dialog without destroying it, so a running timer would go on ticking.
    m_timer->stop();
    accept();
}

}  // namespace hv::crashcatch
