/*
 * Builds the game's window and drives the game. While a game runs, a tick of tmrState lets
 * Game::Frame compute one step, then ShowFrame copies the result into the labels and asks the zone
 * and the button to repaint; their paint code reads the Game, which they hold by reference. Clicks
 * and keys reach the Game through picFire. Form_Load begins a game, from the constructor or after
 * the play-again question, and GameOver stops the timers and saves a new high score.
 */
#include "tools/echoburst/frmechoburst.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimer>

#include <cmath>

#include "controls/widgetpack/controlkit.h"
#include "tools/echoburst/highscore.h"
#include "tools/echoburst/texts.h"

namespace hv::echoburst {
namespace {

using widgetpack::Px;

// Movement in Game is counted per frame, so this interval also sets the game's pace: 25 ms gives
// about 40 frames a second.
constexpr int kFrameMs = 25;
constexpr int kDecayMs = 500;
constexpr int kZoneTop = 2280, kZoneWidth = 7815, kZoneHeight = 3375;
constexpr int kDeviceLeft = 3580;
constexpr int kTankTop = 2500, kTankBottom = 2775, kStandBottom = 3125;
constexpr double kBeamHalf = 37.5;

QColor ToColor(const Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

// "#,##0": a whole number with the user's thousands separator.
QString Formatted(double value) {
    return QLocale().toString(static_cast<qlonglong>(std::llround(value)));
}

void PlaceTwips(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// A QLabel does not fill itself with its Window colour unless autoFillBackground is on, so both
// are set together.
void SetColours(QLabel* label, const QColor& back, const QColor& text) {
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, text);
    label->setPalette(p);
}

// The device of a stage: a housing with an antenna that grows with the picture's number.
QPixmap DevicePicture(int number) {
    QPixmap picture(Px(750), Px(1890));
    // A new QPixmap has undefined contents; without this fill the area around the shapes could
    // show garbage.
    picture.fill(Qt::transparent);
    QPainter g(&picture);
    g.setBrush(QColor(90, 90, 110));
    g.drawRect(5, 0, picture.width() - 11, picture.height() / 2);
    g.setBrush(number >= 3 ? QColor(200, 200, 210) : QColor(160, 160, 160));
    // The antenna takes 5/10 of the lower half for picture 1 and 9/10 for picture 5. Multiplying
    // before dividing keeps the integer result from dropping to 0.
    const int antenna = picture.height() / 2 * (4 + number) / 10;
    g.drawRect(picture.width() / 2 - 4 - number, picture.height() / 2, 8 + 2 * number, antenna);
    return picture;
}

QPixmap ComputerPicture(int number) {
    QPixmap picture(Px(1155), Px(1140));
    picture.fill(Qt::transparent);
    QPainter g(&picture);
    g.setBrush(number == 2 ? QColor(0, 128, 255) : QColor(200, 200, 200));
    g.drawRoundedRect(0, 0, picture.width() - 1, picture.height() * 3 / 4, 4, 4);
    g.drawRect(picture.width() / 4, picture.height() * 3 / 4, picture.width() / 2,
               picture.height() / 4 - 1);
    return picture;
}

QPixmap ExplosionPicture() {
    QPixmap picture(Px(800), Px(600));
    picture.fill(Qt::transparent);
    QPainter g(&picture);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(255, 160, 0));
    g.setPen(QColor(255, 60, 0));
    g.drawEllipse(picture.rect().adjusted(2, 2, -2, -2));
    return picture;
}

// The game zone, drawn from the game's state each frame.
class GameZone : public QWidget {
public:
    // The zone keeps a reference, so the Game must outlive it. NewGame assigns into the same
    // object, so the reference stays good across games.
    GameZone(QWidget* parent, const Game& game) : QWidget(parent), m_game(game) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, palette().color(QPalette::Base));
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter g(this);
        g.scale(1.0 / widgetpack::kTwipsPerPixel, 1.0 / widgetpack::kTwipsPerPixel);
        if (m_game.State == kGameOver) {
            DrawGameOver(g);
            return;
        }
        // PulsePos is 0 or less when there is no pulse to draw. The pulse comes before the target,
        // so the tank covers it where they meet.
        if (m_game.PulsePos > 0) DrawPulse(g);
        DrawTarget(g);
        if (m_game.HitTextShown) {
            g.setFont(ZoneFont(font(), 8));
            g.setPen(QColor(0, 128, 255));
            g.drawText(4450, 2000,
                       QString::fromLatin1(GetHitText(m_game.LastHitPoints)) + " " +
                           Formatted(m_game.LastHitPoints) + texts::kPts);
        }
    }

private:
    // Twips are drawn scaled down; fonts and pens are given in twips as well.
    static QFont ZoneFont(const QFont& base, int points) {
        QFont font = base;
        font.setPixelSize(points * 20);  // a point is 20 twips
        font.setBold(true);
        return font;
    }

    void DrawGameOver(QPainter& g) const {
        g.setPen(Qt::black);
        g.setFont(ZoneFont(font(), 30));
        g.drawText(QRect(0, 1250 - 700, kZoneWidth, 700), Qt::AlignHCenter | Qt::AlignBottom,
                   QString::fromUtf8(texts::kGameOver));
        g.setFont(ZoneFont(font(), 12));
        g.drawText(QRect(0, 2300 - 300, kZoneWidth, 300), Qt::AlignHCenter | Qt::AlignBottom,
                   texts::kScore + Formatted(m_game.Score) + texts::kPoints);
    }

    // Draws from the front upwards. Each segment is two strokes that end on the side they began
    // on, so the next one joins. PulseFlip swaps the sides on each frame of the pulse, which makes
    // it wriggle.
    void DrawPulse(QPainter& g) const {
        const Stage& stage = StageOf(m_game.UpgradeLevel);
        g.setPen(QPen(ToColor(stage.pulseColour), stage.pulseWidth * widgetpack::kTwipsPerPixel));
        double y = m_game.PulsePos;
        while (y > kTargetLine) y -= 100;
        // The step of 100 here must match the segment length in PulseSegmentsAt, which drops one
        // wave for each step the front lies past the line. A front 250 past it is pulled back
        // three times, to 50 short of it, and 5 waves leave 2 to draw.
        const int n = PulseSegmentsAt(m_game.PulsePos, m_game.PulseWaves);
        const double a = m_game.PulseFlip ? kBeamX - kBeamHalf : kBeamX + kBeamHalf;
        const double b = m_game.PulseFlip ? kBeamX + kBeamHalf : kBeamX - kBeamHalf;
        for (int i = 0; i < n; ++i, y -= 100) {
            g.drawLine(QPointF(a, y), QPointF(b, y - 50));
            g.drawLine(QPointF(b, y - 50), QPointF(a, y - 100));
        }
    }

    // TargetX is the tank's right edge, so a tank starting at 0 is still outside the zone and
    // slides in from the left.
    void DrawTarget(QPainter& g) const {
        const int x = m_game.TargetX;
        const int left = m_game.TargetKind == 0 ? x - 400 : x - 320;
        g.fillRect(QRect(left, kTankTop, x - left, kTankBottom - kTankTop),
                   m_game.TargetKind == 0 ? QColor(255, 255, 0) : QColor(0, 153, 255));
        g.setPen(QPen(QColor(128, 128, 128), 2 * widgetpack::kTwipsPerPixel));
        g.drawLine(x - 220, kTankBottom, x - 300, kStandBottom);
        g.drawLine(x - 180, kTankBottom, x - 100, kStandBottom);
        g.drawLine(x - 300, kStandBottom, x - 100, kStandBottom);
        g.setPen(QPen(Qt::black, widgetpack::kTwipsPerPixel));
        g.setBrush(Qt::NoBrush);
        g.drawRect(x - 400, kTankTop, 400, kTankBottom - kTankTop);
    }

    const Game& m_game;
};

// The fire button: takes the focus, a click and typed keys.
class FireButton : public QWidget {
public:
    FireButton(QWidget* parent, const Game& game, std::function<void()> click,
               std::function<void(char)> key)
        : QWidget(parent), m_game(game), m_click(std::move(click)), m_key(std::move(key)) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter g(this);
        const bool ready = m_game.State == kReady;
        g.fillRect(rect(), ready ? QColor(255, 0, 0) : QColor(128, 0, 0));
        g.setPen(ready ? QColor(255, 255, 255) : QColor(255, 128, 128));
        g.drawText(QPoint(Px(460), Px(80) + g.fontMetrics().ascent()),
                   QString::fromUtf8(texts::kFire));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint())) m_click();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        // Keys such as Shift or the arrows carry no text and go on to the default handling. A
        // character outside Latin-1 reaches m_key as 0.
        if (text.isEmpty()) return QWidget::keyPressEvent(event);
        for (const QChar c : text) m_key(c.toLatin1());
    }

private:
    const Game& m_game;
    std::function<void()> m_click;
    std::function<void(char)> m_key;
};

}  // namespace

// Form_Load has to come last, because it writes to the labels and starts the timers made here.
frmEchoburst::frmEchoburst(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmEchoburst"));
    setWindowTitle(QString::fromUtf8(texts::kWindowTitle));
    setFixedSize(Px(kZoneWidth), Px(7080));

    // Cancel returns an empty string, which makes TakeHighScoreName leave the old record alone.
    InputBox = [this](const QString& title, const QString& prompt, const QString& proposed) {
        return QInputDialog::getText(this, title, prompt, QLineEdit::Normal, proposed);
    };
    // Cancel is the default button, so a stray Enter leaves the finished game on view instead of
    // restarting or closing.
    PlayAgainBox = [this](const QString& title, const QString& text) {
        return QMessageBox::question(this, title, text,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                     QMessageBox::Cancel);
    };

    picGZone = new GameZone(this, m_game);
    picGZone->setObjectName(QStringLiteral("picGZone"));
    PlaceTwips(picGZone, 0, kZoneTop, kZoneWidth, kZoneHeight);
    imgDevice = MakeLabel(this, "imgDevice");
    PlaceTwips(imgDevice, kDeviceLeft, kDeviceRestTop, 750, 1890);
    picFire = new FireButton(
        this, m_game, [this] { picFire_Click(); }, [this](char key) { picFire_KeyPress(key); });
    picFire->setObjectName(QStringLiteral("picFire"));
    PlaceTwips(picFire, 3620, 6150, 1480, 360);
    // A child of the zone, not of the window, so its position uses the same origin as TargetX.
    picExplosion = MakeLabel(picGZone, "picExplosion");
    picExplosion->setPixmap(ExplosionPicture());
    picExplosion->resize(picExplosion->pixmap().size());
    picExplosion->hide();
    imgComputer = MakeLabel(this, "imgComputer");
    PlaceTwips(imgComputer, 240, 160, 1155, 1140);
    // Made after imgComputer so that it is stacked above it: later siblings cover earlier ones.
    lblScore = MakeLabel(this, "lblScore");
    PlaceTwips(lblScore, 450, 400, 495, 255);
    lblScore->setAlignment(Qt::AlignCenter);
    auto* highLabel =
        MakeLabel(this, "lblHighScoreLabel", QString::fromUtf8(texts::kHighScoreLabel));
    highLabel->move(Px(4680), Px(120));
    lblHighScore = MakeLabel(this, "lblHighScore");
    PlaceTwips(lblHighScore, 4680, 360, 3135, 255);
    for (int i = 0; i < 10; ++i) {
        // All ten share one object name; the Index property tells them apart. The pitch of 330
        // leaves 30 twips between cells.
        lblExtraIndicator[i] = MakeLabel(this, "lblExtraIndicator");
        lblExtraIndicator[i]->setProperty("Index", i);
        PlaceTwips(lblExtraIndicator[i], 165 + i * 330, 6360, 300, 225);
    }
    lblExtras = MakeLabel(this, "lblExtras");
    PlaceTwips(lblExtras, 165, 6735, 5835, 225);
    SetColours(lblExtras, Qt::black, QColor(0, 255, 0));
    lblStat = MakeLabel(this, "lblStat");
    PlaceTwips(lblStat, 6000, 6735, 1675, 225);
    SetColours(lblStat, Qt::black, QColor(0, 255, 0));
    lblLives = MakeLabel(this, "lblLives");
    PlaceTwips(lblLives, 6800, 6360, 360, 225);

    tmrState = new QTimer(this);
    connect(tmrState, &QTimer::timeout, this, &frmEchoburst::tmrState_Timer);
    tmrExtras = new QTimer(this);
    tmrExtras->setInterval(kDecayMs);
    connect(tmrExtras, &QTimer::timeout, this, &frmEchoburst::tmrExtras_Timer);

    Form_Load();
}

// Also restarts the timers that GameOver stopped. The score needs its own call because the frame
// tick writes it only on a change.
void frmEchoburst::Form_Load() {
    std::string name;
    double score = 0;
    ReadHighScore(name, score);
    m_game.NewGame(name, score);
    // No level is -1, so ShowFrame is sure to redraw the stage, even when the last game ended at
    // level 0.
    m_stageShown = -1;
    tmrState->setInterval(kFrameMs);
    tmrState->start();
    tmrExtras->start();
    ShowScore();
    ShowHighScore();
    ShowFrame();
}

// Puts the keyboard on the fire button, so Space works without a click first.
void frmEchoburst::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    picFire->setFocus();
}

// The frame that ends the game is still shown; the next tick finds kGameOver and closes the game
// down.
void frmEchoburst::tmrState_Timer() {
    if (m_game.State == kGameOver) {
        GameOver();
        return;
    }
    const double score = m_game.Score;
    m_game.Frame();
    if (m_game.Score != score) ShowScore();
    ShowFrame();
}

void frmEchoburst::tmrExtras_Timer() {
    m_game.Decay();
}

void frmEchoburst::GameOver() {
    // The timers stop before the input box opens. The box runs its own event loop, in which a live
    // tmrState would tick, find kGameOver again and open a second box.
    tmrState->stop();
    tmrExtras->stop();
    picExplosion->hide();
    picGZone->update();
    if (!m_game.NewHighScore()) return;
    const QString answer =
        InputBox(QString::fromLatin1(kAppTitle), QString::fromUtf8(texts::kNewHighScore),
                 QString::fromStdString(m_game.HighScoreName));
    if (!m_game.TakeHighScoreName(answer.toStdString())) return;
    WriteHighScore(m_game.HighScoreName, m_game.HighScore);
    ShowHighScore();
}

// Fires during a game and asks about another one after it. Yes starts afresh, No closes the window
// and Cancel changes nothing, so a later click asks again.
void frmEchoburst::picFire_Click() {
    if (m_game.State == kGameOver) {
        switch (
            PlayAgainBox(QString::fromLatin1(kAppTitle), QString::fromUtf8(texts::kPlayAgain))) {
            case QMessageBox::Yes:
                Form_Load();
                break;
            case QMessageBox::No:
                close();
                break;
            default:
                break;
        }
        return;
    }
    m_game.Fire();
    picFire->update();
}

void frmEchoburst::picFire_KeyPress(char key) {
    // Space takes the path of a click, so it too can bring up the play-again question.
    const bool fires = key == ' ';
    if (fires) return picFire_Click();
    m_game.KeyPress(key);
}

void frmEchoburst::ShowFrame() {
    imgDevice->move(Px(kDeviceLeft), Px(m_game.DeviceTop));
    if (m_game.ExplosionShown) {
        picExplosion->move(Px(m_game.ExplosionLeft), Px(kTankTop - 100));
        picExplosion->show();
    } else {
        picExplosion->hide();
    }
    lblStat->setText(QString::fromStdString(m_game.StatText()));
    lblLives->setText(QString::fromStdString(m_game.LivesText()));
    // This runs on each frame, so the stage, whose pictures are drawn anew, is refreshed only when
    // the level differs from the one shown.
    if (m_stageShown != m_game.UpgradeLevel) ShowStage();
    picGZone->update();
    picFire->update();
}

void frmEchoburst::ShowStage() {
    m_stageShown = m_game.UpgradeLevel;
    const Stage& stage = StageOf(m_game.UpgradeLevel);
    // Lit cells are red from 0 to 2, yellow from 3 to 5 and green from 6. With ExtraCells at 7,
    // three red, three yellow and one green are lit and three stay grey.
    for (int i = 0; i < 10; ++i) {
        QColor cell(192, 192, 192);
        if (i < m_game.ExtraCells)
            cell = i >= 6 ? QColor(0, 255, 0) : i >= 3 ? QColor(255, 255, 0) : QColor(255, 0, 0);
        SetColours(lblExtraIndicator[i], cell, Qt::black);
    }
    lblExtras->setText(QString::fromLatin1(stage.caption));
    imgDevice->setPixmap(DevicePicture(stage.devicePicture));
    imgComputer->setPixmap(ComputerPicture(stage.computerPicture));
    SetColours(lblScore, ToColor(stage.scoreBack), ToColor(stage.scoreText));
}

void frmEchoburst::ShowScore() {
    lblScore->setText(Formatted(m_game.Score));
}

void frmEchoburst::ShowHighScore() {
    lblHighScore->setText(QString::fromStdString(m_game.HighScoreName) + " " +
                          Formatted(m_game.HighScore) + texts::kPts);
}

}  // namespace hv::echoburst
