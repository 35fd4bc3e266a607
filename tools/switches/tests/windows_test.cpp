// The switch tools' main windows as a user drives them: against the simulated transmitters on
// pseudo-terminals, the switch button is offered, clicked, and the status list tells the end.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "testing/layout_check.h"
#include "testing/qtest_main.h"
#include "testing/screen_texts.h"
#include "tools/switches/burstctl/frm_main.h"
#include "tools/switches/common/com_selection.h"
#include "tools/switches/tests/transmitters.h"
#include "tools/switches/trunkswitch/frm_main.h"
#include "tools/switches/trunkswitch/texts.h"

namespace {

bool HasLine(QListWidget* list, const QString& line) {
    return !list->findItems(line, Qt::MatchExactly).isEmpty();
}

// Runs start (which holds the detection loop) from the event loop, as the program does, with a
// user who clicks the switch button once it is offered. Closing the window bounds the run.
template <class Window, class Start>
bool RunWithUser(Window& w, Start start) {
    bool started = false, returned = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (w.cmdSwitch()->isEnabled()) QTest::mouseClick(w.cmdSwitch(), Qt::LeftButton);
    });
    user.start(20);
    QTimer::singleShot(30000, &w, [&] { w.close(); });
    QTimer::singleShot(0, &w, [&] {
        started = start();
        returned = true;
    });
    if (!QTest::qWaitFor([&] { return returned; }, 40000)) return false;
    return started && w.isVisible();
}

}  // namespace

class SwitchWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // The port dialogs show their titles and captions whole.
    void thePortDialogsShowTheirTitlesWhole() {
        switches::frmComSelection burst("COM Port Settings");
        trunkswitch::frmComSelection trunk;
        for (QDialog* d : {static_cast<QDialog*>(&burst), static_cast<QDialog*>(&trunk)}) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            const QStringList faults = hv::testing::CutOffTexts(d);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        }
    }

    // Any port of the machine can be chosen by its device path, a pseudo-terminal among them.
    void thePortDialogTakesAnyDevicePath() {
        switches::frmComSelection d("COM Port Settings");
        QCOMPARE(d.ChosenPortName(), std::string("COM1"));
        auto* other = d.findChild<QComboBox*>("cboPort");
        QVERIFY(other);
        QVERIFY(!other->isEnabled());
        d.findChild<QRadioButton*>("optOther")->setChecked(true);
        QVERIFY(other->isEnabled());
        other->setEditText("/dev/pts/7");
        QCOMPARE(d.ChosenPort(), std::int16_t(0));
        QCOMPARE(d.ChosenPortName(), std::string("/dev/pts/7"));
        d.findChild<QRadioButton*>("optCom2")->setChecked(true);
        QCOMPARE(d.ChosenPortName(), std::string("COM2"));
    }

    void bothWindowsSpeakInWords() {
        burstctl::frmMain burst;
        trunkswitch::frmMain trunk;
        for (QWidget* w : std::initializer_list<QWidget*>{&burst, &trunk}) {
            w->show();
            const std::vector<std::string> keys = hv::testing::KeyLikeTexts(w);
            QVERIFY2(keys.empty(), keys.empty() ? "" : keys.front().c_str());
        }
    }

    void burstctlSwitchesBurstModeOff() {
        std::string error;
        auto sim = switches_test::BurstingTransmitter(0x21, &error);
        QVERIFY2(sim, error.c_str());

        burstctl::frmMain w;
        // The loop ends by itself once the switch is verified.
        QVERIFY(RunWithUser(w, [&] { return w.Start(sim->PtyPath(), 1); }));
        QVERIFY(HasLine(w.lstStatus(), "Grell device with Long Address 2621A1B2C"));
        QVERIFY(HasLine(w.lstStatus(), "Burst Mode has been successfully switched off!"));
        QVERIFY(w.chkStartDetection()->isChecked());
        QVERIFY(!sim->Device().BurstOn());
        QVERIFY(!w.cmdSwitch()->isEnabled());
        QVERIFY(w.ComLogWindow().lstComLog()->count() > 0);
        QCOMPARE(w.intComPort, std::int16_t(1));
    }

    void trunkswitchSwitchesToModbus() {
        std::string error;
        auto sim = switches_test::SensorBusTransmitter(1001, &error);
        QVERIFY2(sim, error.c_str());

        trunkswitch::frmMain w;
        QVERIFY(RunWithUser(w, [&] { return w.Start(sim->PtyPath(), 2, 16); }));
        QVERIFY(HasLine(w.lstStatus(), "Successfully swicthed to Sensor Bus Mode"));
        QVERIFY(HasLine(w.lstStatus(), "- Unit ID: 1001"));
        QCOMPARE(w.intSensorBusMode, std::int16_t(16));
        QVERIFY(sim->Control("status").find("baud 38400 switches 1") != std::string::npos);
    }

    // A port that cannot be opened ends the start with the message box.
    void startFailsOnAMissingPort() {
        burstctl::frmMain w;
        QString text;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                    text = box->text();
                    box->accept();
                }
        });
        closer.start(20);
        QVERIFY(!w.Start("/dev/no-such-port", 1));
        QVERIFY(!w.isVisible());
        QVERIFY2(text.startsWith("An error occured: 2 "), qPrintable(text));
        // After the given text, the cause and what to do.
        QVERIFY2(text.contains("\nThe application will shut down\n\nThe port does not exist on "
                               "this computer. Start the program again and choose a port"),
                 qPrintable(text));
    }

    // A long message in the status list wraps and is read whole; the other port's entry shows
    // a USB adapter's path whole.
    void longTextsAreShownWholeInTheWindowAndThePortDialog() {
        trunkswitch::frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString line = QString::fromLatin1(trunkswitch::texts::kNoAnswer);
        w.AddStatus(line.toStdString());
        QListWidget* list = w.lstStatus();
        QTRY_VERIFY(list->visualItemRect(list->item(0)).isValid());
        const QRect shown = list->visualItemRect(list->item(0));
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QVERIFY2(shown.right() <= list->viewport()->width(), qPrintable(line));
        QVERIFY2(shown.height() >= 2 * list->fontMetrics().lineSpacing(),
                 qPrintable(QString::number(shown.height())));

        switches::frmComSelection d("COM Port Settings");
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* other = d.findChild<QComboBox*>("cboPort");
        d.findChild<QRadioButton*>("optOther")->setChecked(true);
        other->setEditText("/dev/ttyUSB10");
        QVERIFY(other->lineEdit()->fontMetrics().horizontalAdvance(other->currentText()) <
                other->lineEdit()->width());
    }
};

HV_QTEST_MAIN(SwitchWindowsTest)
#include "windows_test.moc"
