/*
 * Opens real message boxes by their numeric style and checks their buttons, default, icon, owner,
 * width and answers. Each test goes through ShowAndAct, whose timer reads or presses the box from
 * inside the modal call. What the callback saw goes into the test's locals and is compared once
 * the call has returned.
 */
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "platform/forms/msgbox.h"
#include "testing/qtest_main.h"

namespace {

// Shows the box and hands it, once it is up, to `act`; the box's answer.
int ShowAndAct(unsigned style, const std::function<void(QMessageBox*)>& act,
               QWidget* owner = nullptr, const QString& title = "title") {
    // StyleMessageBox returns only when the box is answered, so the answer has to come from within
    // its event loop, where this timer fires.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Until the box is up there is no active modal message box: the tick does nothing and the
        // next one looks again.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped before acting, so that a tick arriving while the box closes does not act a
            // second time.
            timer.stop();
            act(box);
        }
    });
    timer.start(5);
    return hv::forms::StyleMessageBox("text", title, style, owner);
}

}  // namespace

class MsgBoxTest : public QObject {
    Q_OBJECT
private slots:
    // Each style's buttons, its default by the default-button bits, and what Return (the
    // default) and Escape answer.
    void eachStyleHasItsButtonsDefaultAndAnswers() {
        struct Row {
            unsigned style;
            QList<QMessageBox::StandardButton> buttons;
            QMessageBox::StandardButton def;
            int onReturn, onEscape;
        };
        // A style is a sum: 0x124 is 0x04 (Yes and No), 0x20 (question icon) and 0x100 (second
        // button the default), so Return answers 7, No. Escape answers Cancel (2) where there is
        // one, else 7 for Yes and No, 3 for Abort, Retry and Ignore, and 1 for a lone OK.
        const Row rows[] = {
            {0x00, {QMessageBox::Ok}, QMessageBox::Ok, 1, 1},
            {0x01, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Ok, 1, 2},
            {0x101, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Cancel, 2, 2},
            {0x03,
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
             QMessageBox::Yes,
             6,
             2},
            {0x203,
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
             QMessageBox::Cancel,
             2,
             2},
            {0x04, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes, 6, 7},
            {0x124, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No, 7, 7},
            {0x05, {QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Retry, 4, 2},
            {0x102,
             {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
             QMessageBox::Retry,
             4,
             3},
        };
        for (const Row& row : rows) {
            // The style in hex tells which row failed, as the checks below are shared by the whole
            // table.
            const QByteArray what = QByteArray::number(row.style, 16);
            QList<QMessageBox::StandardButton> seen;
            QMessageBox::StandardButton def = QMessageBox::NoButton;
            const int onReturn = ShowAndAct(row.style, [&](QMessageBox* box) {
                for (QAbstractButton* b : box->buttons()) seen << box->standardButton(b);
                def = box->standardButton(box->defaultButton());
                QTest::keyClick(box, Qt::Key_Return);
            });
            // Both lists are sorted because the box gives its buttons in an order of its own: the
            // set is checked, not the order.
            std::sort(seen.begin(), seen.end());
            QList<QMessageBox::StandardButton> wanted = row.buttons;
            std::sort(wanted.begin(), wanted.end());
            QVERIFY2(seen == wanted, what);
            QVERIFY2(def == row.def, what);
            QVERIFY2(onReturn == row.onReturn, what);
            // Return has closed the first box, so Escape needs a second one of the same style.
            const int onEscape = ShowAndAct(
                row.style, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
            QVERIFY2(onEscape == row.onEscape, what);
        }
    }

    void theIconFollowsTheStyleAndTheBoxItsOwner() {
        struct Row {
            unsigned style;
            QMessageBox::Icon icon;
        };
        QWidget owner;
        owner.resize(400, 300);
        owner.show();
        for (const Row& row : {Row{0x10, QMessageBox::Critical}, Row{0x20, QMessageBox::Question},
                               Row{0x30, QMessageBox::Warning}, Row{0x40, QMessageBox::Information},
                               Row{0x00, QMessageBox::NoIcon}}) {
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QWidget* parent = nullptr;
            QString title, text;
            ShowAndAct(
                row.style,
                [&](QMessageBox* box) {
                    // Copied out rather than compared here: a failing QCOMPARE would return from
                    // the lambda alone and leave the box open, with the modal call still waiting.
                    icon = box->icon();
                    parent = box->parentWidget();
                    title = box->windowTitle();
                    text = box->text();
                    // These styles all have 0 in their lowest digit, the lone OK button, so this
                    // button exists in each row.
                    box->button(QMessageBox::Ok)->click();
                },
                &owner);
            QCOMPARE(icon, row.icon);
            QCOMPARE(parent, &owner);
            QCOMPARE(title, QString("title"));
            QCOMPARE(text, QString("text"));
        }
    }

    // A title longer than the text stands whole beside the frame's buttons, which the window
    // manager draws in the same title bar.
    void theBoxIsAsWideAsItsTitle() {
        const QString title = "Device-Specific Configuration of the transmitter";
        int width = 0, needed = 0;
        ShowAndAct(
            0x40,
            [&](QMessageBox* box) {
                // Measured while the box is shown, when it has been given its size.
                width = box->width();
                needed =
                    box->fontMetrics().horizontalAdvance(title) + hv::forms::kTitleBarButtonsWidth;
                box->button(QMessageBox::Ok)->click();
            },
            nullptr, title);
        QVERIFY2(width >= needed, qPrintable(QString("%1 of %2").arg(width).arg(needed)));
    }
};

HV_QTEST_MAIN(MsgBoxTest)
#include "msgbox_test.moc"
