#include "tools/common/errhandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "testing/qtest_main.h"

using namespace hv::tools;

class ErrHandlerTest : public QObject {
    Q_OBJECT
private slots:
    void toolText_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        const QString tail = "\r\n\r\nError occured in:\r\nsavedscope 1.2.15, frmMain, ReadBakFile";
        QTest::newRow("number") << "Type mismatch" << 13
                                << "Type mismatch [Error Number 13]" + tail;
        QTest::newRow("no number") << "Type mismatch" << 0 << "Type mismatch" + tail;
        QTest::newRow("empty, number") << "" << -1 << " [Error Number -1]" + tail;
        QTest::newRow("empty") << "" << 0 << tail;
        QTest::newRow("line breaks") << "a\r\nb" << 0 << "a\r\nb" + tail;
    }
    void toolText() {
        QFETCH(QString, description);
        QFETCH(int, number);
        QFETCH(QString, expected);
        QCOMPARE(
            QString::fromStdString(ToolErrorText("savedscope", "1.2.15", "frmMain", "ReadBakFile",
                                                 description.toStdString(), number)),
            expected);
    }

    void installAndFallbackTexts() {
        QCOMPARE(InstallErrorText("Install", "1.0.3", "frmInstall", "btnInstallBurst_Click", ""),
                 std::string("Install 1.0.3 frmInstall btnInstallBurst_Click: "));
        QCOMPARE(FallbackErrorText(""),
                 std::string("A serious error has occurred when logging the following "
                             "error:\r\n\r\n[]\r\n\r\nPlease contact the development department."));
    }

    // The report is one modal box with the exclamation icon, the program's title and an OK
    // button, naming this program and its version.
    void reportShowsOneBox() {
        QApplication::setApplicationDisplayName("savedscope");
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int boxes = 0;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                text = box->text();
                title = box->windowTitle();
                icon = box->icon();
                QCOMPARE(box->buttons().size(), 1);
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(10);
        HandleError("frmMain", "Form_Load", "Out of memory", 7);
        QCOMPARE(boxes, 1);
        QCOMPARE(icon, QMessageBox::Warning);
        QVERIFY(title.contains("savedscope"));
        const QString program = QString::fromStdString(ProgramName());
        QCOMPARE(program, QString("tools_common_errhandler_test"));
        QCOMPARE(text, "Out of memory [Error Number 7]\n\nError occured in:\n" + program + " " +
                           QString::fromStdString(ProgramVersionText()) + ", frmMain, Form_Load");
    }
};

HV_QTEST_MAIN(ErrHandlerTest)
#include "errhandler_test.moc"
