#include "gdx/core/ui/unattended.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "gdx/core/context.h"
#include "gdx/core/ui/msgbox.h"
#include "testing/qtest_main.h"

using namespace gdx;

class UnattendedTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ResetContext(); }

    // Each box opened the way gdx opens it, with nobody there: it ends by itself with the
    // answer of its default button.
    void boxesTakeTheirDefaultButton() {
        UnattendedAnswers answers;
        struct Case {
            QMessageBox::StandardButtons buttons;
            QMessageBox::StandardButton setDefault;  // NoButton: none set
            int answer;
        } cases[] = {
            {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok},
            {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, QMessageBox::Ok},
            {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
            {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton,
             QMessageBox::Yes},
        };
        for (const Case& c : cases) {
            QMessageBox box(QMessageBox::Question, "Title", "Text\nsecond", c.buttons);
            if (c.setDefault != QMessageBox::NoButton) box.setDefaultButton(c.setDefault);
            QCOMPARE(box.exec(), c.answer);
        }
        // gdx's own box: style 292 has No as its default, 35 Yes.
        for (const auto& [style, answer] :
             {std::pair{292, kAnswerNo}, std::pair{35, kAnswerYes}, std::pair{0, kAnswerOK}}) {
            bool option = true;
            QCOMPARE(gfl_UniversalMsgBox("Text", style, option, "Title", ""), answer);
        }
    }

    // Any other modal window is closed as its Cancel; the line names its title and text.
    void otherWindowsAreClosedAndTheTextIsTold() {
        UnattendedAnswers answers;
        QDialog dialog;
        dialog.setWindowTitle("Preferences");
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));

        QMessageBox box(QMessageBox::Warning, "Stop", "Line one\r\nline two",
                        QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.show();
        QCOMPARE(AnswerUnattended(&box),
                 QString("gdx unattended: \"Stop\": Line one line two -> No"));
        QCOMPARE(box.result(), int(QMessageBox::No));
    }
};

HV_QTEST_MAIN(UnattendedTest)
#include "unattended_test.moc"
