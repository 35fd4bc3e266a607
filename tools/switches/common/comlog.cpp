#include "tools/switches/common/comlog.h"

#include <QFont>
#include <QListWidget>
#include <QResizeEvent>

frmComLog::frmComLog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmComLog");
    setWindowTitle("Communication Log");
    lstComLog_ = new QListWidget(this);
    lstComLog_->setObjectName("lstComLog");
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);  // fixed pitch where that face is missing
    lstComLog_->setFont(font);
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
