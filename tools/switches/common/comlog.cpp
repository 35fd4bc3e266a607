#include "tools/switches/common/comlog.h"

#include <QFont>
#include <QFontDatabase>
#include <QListWidget>
#include <QResizeEvent>

#include "tools/switches/common/texts.h"

frmComLog::frmComLog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmComLog");
    setWindowTitle(switches::texts::kComLogTitle);
    lstComLog_ = new QListWidget(this);
    lstComLog_->setObjectName("lstComLog");
    // The bytes of a line stand in columns: the system's fixed-pitch face, whatever it is
    // called on this machine.
    lstComLog_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    resize(560, 320);
}

void frmComLog::Update(const std::string& text) {
    if (lstComLog_->count() > kMaxLines - 1) delete lstComLog_->takeItem(0);
    lstComLog_->addItem(QString::fromStdString(text));
    lstComLog_->setCurrentRow(lstComLog_->count() - 1);
    lstComLog_->scrollToBottom();
}

void frmComLog::resizeEvent(QResizeEvent* event) {
    lstComLog_->setGeometry(0, 0, event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}
