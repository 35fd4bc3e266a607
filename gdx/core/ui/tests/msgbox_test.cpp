/*
 * Checks gdx's two message boxes through their widgets: a style number goes in with s_Init, named
 * child buttons are clicked, and the answer is read back. Boxes that a test builds itself need no
 * modal loop, while gfl_UniversalMsgBox blocks until it is answered, so a ModalAnswerer has to
 * exist before that call. Visibility, focus and layout are looked at after the box has been shown;
 * a click gives its answer without that.
 */
#include "gdx/core/ui/msgbox.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "gdx/core/ui/tests/support.h"
#include "testing/layout_check.h"
#include "testing/qtest_main.h"

using namespace gdx;

class MsgBoxTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ResetContext(); }

    void stylesChooseButtonsIconsAndFocus() {
        // Adding 256 or 512 to a style moves the starting focus along the buttons shown: 291 is 35
        // + 256 and starts on No, 547 is 35 + 512 and starts on Cancel. 257 starts on Cancel as
        // well, since without a No button Cancel is the second one. Cancel stays visible even for
        // 0 and 4.
        struct Case {
            std::int32_t style;
            bool yesNo, cancel;
            MsgIcon icon;
            const char* focus;
        } cases[] = {
            {0, false, true, MsgIcon::Information, "cmd_YesOK"},
            {4, true, true, MsgIcon::Question, "cmd_YesOK"},
            {5, true, true, MsgIcon::Question, "cmd_YesOK"},
            {51, true, true, MsgIcon::Warning, "cmd_YesOK"},
            {17, false, true, MsgIcon::Information, "cmd_YesOK"},
            {291, true, true, MsgIcon::Question, "cmd_No"},
            {547, true, true, MsgIcon::Question, "cmd_Cancel"},
            {257, false, true, MsgIcon::Information, "cmd_Cancel"},
        };
        for (const auto& c : cases) {
            dlg_UniversalMsgBox box;
            box.s_Init("Text", c.style, "", "");
            // A child's isVisible() stays false until its window is shown, and there is no focus
            // widget before the window is active, so the checks come after this.
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            QCOMPARE(box.IsYesNo(), c.yesNo);
            QCOMPARE(box.findChild<QPushButton*>("cmd_No")->isVisible(), c.yesNo);
            QCOMPARE(box.findChild<QPushButton*>("cmd_Cancel")->isVisible(), c.cancel);
            QCOMPARE(box.Icon(), c.icon);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString(c.focus));
            QCOMPARE(box.windowTitle(), QString("gdx"));
            QVERIFY(!box.findChild<QCheckBox*>("chk_Option")->isVisible());
        }
    }

    // A title taken from a button's caption shows without its accelerator mark; a shown "&&"
    // stays one "&".
    void titlesShowWithoutAcceleratorMarks() {
        for (const auto& [given, shown] :
             {std::pair{"&Trim Near Zone", "Trim Near Zone"}, std::pair{"S&&P Tank", "S&P Tank"}}) {
            dlg_UniversalMsgBox box;
            box.s_Init("Text", 0, "", given);
            QCOMPARE(box.windowTitle(), QString(shown));
        }
    }

    // Both of gdx's boxes show a title longer than their text whole beside the frame's buttons,
    // also when the box is used again with a longer one.
    void theBoxesAreAsWideAsTheirTitles() {
        const QString shortTitle = "Device-Specific Configuration";
        const QString longTitle = shortTitle + " of the transmitter on line";
        dlg_UniversalMsgBox plain;
        dlg_MsgBoxWithLink linked;
        // The two s_Init functions take the style in different places, second for the plain box
        // and third for the link box, so wrappers give the loop one signature.
        const std::function<void(const QString&)> init[] = {
            [&](const QString& t) { plain.s_Init("Text", 0, "", t); },
            [&](const QString& t) { linked.s_Init("Text", "More", 0, t); }};
        QDialog* boxes[] = {&plain, &linked};
        for (int i = 0; i < 2; ++i) {
            // The short title goes first on the same box: the long one then has to widen a window
            // that has already been laid out and shown.
            for (const QString& title : {shortTitle, longTitle}) {
                init[i](title);
                boxes[i]->show();
                QVERIFY(QTest::qWaitForWindowExposed(boxes[i]));
                // Layout work queued by the show has to run before the texts are measured.
                QCoreApplication::processEvents();
                const QStringList faults = hv::testing::CutOffTexts(boxes[i]);
                QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
                boxes[i]->hide();
            }
        }
    }

    void answersByButton() {
        const std::pair<const char*, std::int32_t> yesNo[] = {
            {"cmd_YesOK", kAnswerYes}, {"cmd_No", kAnswerNo}, {"cmd_Cancel", kAnswerCancel}};
        for (const auto& [button, answer] : yesNo) {
            dlg_UniversalMsgBox box;
            box.s_Init("Text", 35, "", "Title");
            box.findChild<QPushButton*>(button)->click();
            // Starts true so that the check below proves the call wrote false, not that it left
            // the variable alone.
            bool option = true;
            QCOMPARE(box.fl_GetAnswerAndSettings(option), answer);
            QVERIFY(!option);
        }
        // The same cmd_YesOK button answers kAnswerOK here and kAnswerYes above; the style, 65
        // against 35, decides.
        dlg_UniversalMsgBox ok;
        ok.s_Init("Text", 65, "", "Title");
        ok.findChild<QPushButton*>("cmd_YesOK")->click();
        bool option;
        QCOMPARE(ok.fl_GetAnswerAndSettings(option), kAnswerOK);
    }

    void doNotShowAgainComesBackWithTheAnswer() {
        // Ticked and Cancel: the answer 2 with the option set, so the caller stops asking.
        test::ModalAnswerer tickAndCancel([](QWidget* w) {
            w->findChild<QCheckBox*>("chk_Option")->setChecked(true);
            w->findChild<QPushButton*>("cmd_Cancel")->click();
        });
        bool option = false;
        QCOMPARE(gfl_UniversalMsgBox("Found 2 devices", 65, option, "Search",
                                     "APPID_COMMON_DONOTSHOWDIALOG"),
                 kAnswerCancel);
        QVERIFY(option);
    }

    // Unlike a click on Cancel, closing the window drops the tick: the option goes in true and
    // comes back false, though the box was ticked.
    void theCloseBoxAnswersCancelWithoutTheOption() {
        test::ModalAnswerer tickAndClose([](QWidget* w) {
            w->findChild<QCheckBox*>("chk_Option")->setChecked(true);
            w->close();
        });
        bool option = true;
        QCOMPARE(gfl_UniversalMsgBox("Text", 35, option, "", "Do not ask again"), kAnswerCancel);
        QVERIFY(!option);
    }

    void theLinkBoxShowsOkAloneAndItsLink() {
        dlg_MsgBoxWithLink box;
        box.s_Init("First", "Second", 48, "");
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(!box.findChild<QPushButton*>("cmd_Cancel")->isVisible());
        QVERIFY(!box.findChild<QPushButton*>("cmd_No")->isVisible());
        QCOMPARE(box.Icon(), MsgIcon::Warning);
        QVERIFY(box.findChild<QLabel*>("lbl_Link")->text().contains("APPID_MSG_LINK"));
        QCOMPARE(box.findChild<QLabel*>("lbl_Text2")->text(), QString("Second"));
        dlg_MsgBoxWithLink yesNo;
        yesNo.s_Init("First", "Second", 51, "T");
        yesNo.findChild<QPushButton*>("cmd_No")->click();
        QCOMPARE(yesNo.fl_GetAnswer(), kAnswerNo);
    }
};

HV_QTEST_MAIN(MsgBoxTest)
#include "msgbox_test.moc"
