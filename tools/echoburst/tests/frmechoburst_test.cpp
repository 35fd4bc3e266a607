// The game window: its timers drive the game, the fire button fires, and a finished game
// stores a new high score through the input box and offers to play again.
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTimer>

#include "platform/registry/registry.h"
#include "testing/qtest_main.h"
#include "testing/screen_texts.h"
#include "tools/echoburst/frmechoburst.h"
#include "tools/echoburst/highscore.h"

using namespace hv::echoburst;

namespace {

// What the input box was last called with; a count of 0 shows that no name was asked for.
struct Asked {
    int count = 0;
    QString title, prompt, proposed;
};

// A window whose dialogs answer by script.
struct Window {
    frmEchoburst w;
    Asked asked;
    QString answer;
    QMessageBox::StandardButton again = QMessageBox::Cancel;
    Window() {
        // Both boxes capture this and read their answers when called, so a test may set answer or
        // again after the window is built, but a Window must stay where it was made.
        w.InputBox = [this](const QString& title, const QString& prompt, const QString& proposed) {
            ++asked.count;
            asked.title = title, asked.prompt = prompt, asked.proposed = proposed;
            return answer;
        };
        w.PlayAgainBox = [this](const QString&, const QString&) { return again; };
    }
    // Ends the game as its last life goes, with `score` points, and lets the game-over frame
    // run.
    void EndGame(double score) {
        // With Lives at 0 and the right edge at 8200, the next tick takes the tank past the line
        // and the lives below zero, which ends the game.
        w.State().Score = score;
        w.State().Lives = 0;
        w.State().TargetX = kTargetGone;
        w.tmrState_Timer();
        QCOMPARE(w.State().State, std::int32_t(kGameOver));
        w.tmrState_Timer();
    }
};

}  // namespace

// Qt Test runs the private slots as tests and calls init before each one. Q_OBJECT in a source
// file needs moc's code included at the file's end.
class EchoburstWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Fixes the locale that number texts follow, so that the expected "1,000" does not depend on
    // the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The test functions share one system root: each starts without a stored high score.
    void init() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Orvik\\Gdx\\echoburst"); }

    void theWindowSpeaksInWords() {
        Window f;
        f.w.show();
        // front() on an empty vector is undefined, so the message falls back to an empty text when
        // nothing was found.
        const std::vector<std::string> keys = hv::testing::KeyLikeTexts(&f.w);
        QVERIFY2(keys.empty(), keys.empty() ? "" : keys.front().c_str());
    }

    void theTimersMoveTheTankAndTheFireButtonFires() {
        Window f;
        f.w.show();
        QCOMPARE(f.w.tmrState->interval(), 25);
        QCOMPARE(f.w.tmrExtras->interval(), 500);
        QVERIFY(f.w.tmrState->isActive() && f.w.tmrExtras->isActive());
        // Four ticks of 25 twips make 100, which takes about 100 ms; the 30 seconds are slack for
        // a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(f.w.State().TargetX >= 100, 30000);
        QCOMPARE(f.w.windowTitle(), QString(".:echoburst:."));
        QCOMPARE(f.w.lblHighScore->text(), QString("Unknown 1,000 pts"));
        QCOMPARE(f.w.lblExtras->text(), QString("Hit targets to upgrade device!"));

        QTest::mouseClick(f.w.picFire, Qt::LeftButton);
        QCOMPARE(f.w.State().State, std::int32_t(kPulse));
        QTRY_COMPARE_WITH_TIMEOUT(f.w.State().State, std::int32_t(kReady), 30000);
        QTest::keyClick(f.w.picFire, Qt::Key_Space);
        QCOMPARE(f.w.State().State, std::int32_t(kPulse));
    }

    void aHitShowsTheScoreTheStatisticsAndTheExplosion() {
        Window f;
        f.w.tmrState->stop();
        Game& g = f.w.State();
        // The edge starts at 3950 + 200 - 525 = 3625 and stands at 4150 after 21 frames, so the
        // tank's centre is on the beam at 3950; the 22nd frame scores the 1000 points.
        g.TargetX = kBeamX + 200 - 21 * 25;
        f.w.picFire_Click();
        for (int i = 0; i < 22; ++i) f.w.tmrState_Timer();
        QCOMPARE(f.w.lblScore->text(), QString("1,000"));
        QCOMPARE(f.w.lblStat->text(), QString("1 of 1 (100%)"));
        QCOMPARE(f.w.lblLives->text(), QString("5"));
        // The window was never shown, so isVisible would be false for its children; isHidden tells
        // the widget's own state.
        QVERIFY(!f.w.picExplosion->isHidden());
    }

    void aNewHighScoreIsAskedForStoredAndShown() {
        Window f;
        f.answer = "Abcdefghijklmnopqrstuvwxyz";
        f.EndGame(1500);
        QVERIFY(!f.w.tmrState->isActive() && !f.w.tmrExtras->isActive());
        QCOMPARE(f.asked.count, 1);
        QCOMPARE(f.asked.title, QString("echoburst"));
        QCOMPARE(f.asked.prompt, QString("Congratulations! You have set a new highscore!\r\n\r\n"
                                         "Please enter your name:"));
        QCOMPARE(f.asked.proposed, QString("Unknown"));
        QCOMPARE(f.w.lblHighScore->text(), QString("Abcdefghijklmnopqrst 1,500 pts"));

        Window next;
        QCOMPARE(next.w.lblHighScore->text(), QString("Abcdefghijklmnopqrst 1,500 pts"));
        next.EndGame(1500);
        QCOMPARE(next.asked.count, 0);  // the same score is no new high score
    }

    void anEmptyNameStoresNothing() {
        Window f;
        f.answer = "";
        f.EndGame(999999);
        std::string name;
        double score = 0;
        ReadHighScore(name, score);
        QCOMPARE(f.asked.count, 1);
        QVERIFY(score != 999999);
    }

    void withoutWriteAccessEvenNoPointsAskForANameThatIsNotStored() {
        // Set before the window is built, since it reads the high score then: the key that init
        // deleted cannot be created, the score reads -1 and even 0 points beat it.
        hv::registry::SetMachineReadOnly(true);
        Window f;
        QCOMPARE(f.w.lblHighScore->text(), QString("Unknown -1 pts"));
        f.answer = "Eve";
        f.EndGame(0);
        QCOMPARE(f.asked.count, 1);
        // Writing is allowed again for this read, so the missing key can be created and an absent
        // name reads as the default.
        hv::registry::SetMachineReadOnly(false);
        std::string name;
        double score = 0;
        ReadHighScore(name, score);
        QCOMPARE(QString::fromStdString(name), QString("Unknown"));
    }

    void afterTheGameTheFireButtonOffersToPlayAgain() {
        Window f;
        f.w.show();
        f.EndGame(0);
        f.again = QMessageBox::Cancel;
        f.w.picFire_Click();
        QCOMPARE(f.w.State().State, std::int32_t(kGameOver));
        QVERIFY(!f.w.tmrState->isActive());
        f.again = QMessageBox::Yes;
        f.w.picFire_Click();
        QCOMPARE(f.w.State().State, std::int32_t(kReady));
        QCOMPARE(f.w.State().Lives, kStartLives);
        QVERIFY(f.w.tmrState->isActive());
        f.EndGame(0);
        f.again = QMessageBox::No;
        f.w.picFire_Click();
        QVERIFY(!f.w.isVisible());
    }
};

HV_QTEST_MAIN(EchoburstWindowTest)
#include "frmechoburst_test.moc"
