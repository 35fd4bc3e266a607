// CMainDlg: tells the user that a program crashed and where its report lies; closes itself
// after an optional count-down.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;

namespace hv::crashcatch {

class CMainDlg : public QDialog {
public:
    CMainDlg(const QString& title, const QString& heading, const QString& body, int timeoutSeconds,
             QWidget* owner = nullptr);

    QLabel* Heading() const { return m_heading; }
    QLabel* Body() const { return m_body; }
    QPushButton* CloseButton() const { return m_close; }

private:
    void Tick();

    QLabel* m_heading;
    QLabel* m_body;
    QPushButton* m_close;
    QTimer* m_timer;
    int m_secondsLeft;
};

}  // namespace hv::crashcatch
