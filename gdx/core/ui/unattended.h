// The unattended run's one answer to every modal window: while an UnattendedAnswers lives, a
// message box that opens is answered with its default button and any other modal window is
// closed as Escape closes it (its Cancel); each one's title and text go to standard error, so
// that no window waits for a user who is not there. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

namespace gdx {

// Answers one modal window as above; gives the line written to standard error.
QString AnswerUnattended(QWidget* window);

class UnattendedAnswers : public QObject {
public:
    UnattendedAnswers();

private:
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

}  // namespace gdx
