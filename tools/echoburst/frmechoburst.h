// frmEchoburst: the game's one window. The game zone, the fire button and the labels show the
// state of a Game; the frame timer (25 ms) and the decay timer (500 ms) run on the UI thread.
// The input box and the play-again question are replaceable so a test can answer them.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

#include "tools/echoburst/game.h"

class QLabel;
class QTimer;

namespace hv::echoburst {

class frmEchoburst : public QWidget {
    Q_OBJECT
public:
    explicit frmEchoburst(QWidget* parent = nullptr);

    // The input box: (title, prompt, proposed answer) -> answer, empty for Cancel.
    std::function<QString(const QString&, const QString&, const QString&)> InputBox;
    // The play-again question: Yes, No or Cancel.
    std::function<QMessageBox::StandardButton(const QString&, const QString&)> PlayAgainBox;

    // A new game (also "play again").
    void Form_Load();
    void tmrState_Timer();
    void tmrExtras_Timer();
    void picFire_Click();
    void picFire_KeyPress(char key);

    const Game& State() const { return m_game; }
    Game& State() { return m_game; }
    QTimer* tmrState;
    QTimer* tmrExtras;
    QWidget* picGZone;
    QWidget* picFire;
    QLabel* imgDevice;
    QLabel* picExplosion;
    QLabel* imgComputer;
    QLabel* lblScore;
    QLabel* lblHighScore;
    QLabel* lblExtras;
    QLabel* lblStat;
    QLabel* lblLives;
    std::array<QLabel*, 10> lblExtraIndicator{};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowFrame();
    void ShowStage();
    void ShowScore();
    void ShowHighScore();
    void GameOver();

    Game m_game;
    int m_stageShown = -1;
};

// The application title of the message boxes.
inline constexpr char kAppTitle[] = "echoburst";

}  // namespace hv::echoburst
