// The state and rules of the echo burst game, apart from its window: a radar device fires
// pulses down the beam at tanks that cross the zone. One Frame is one 25 ms tick of the frame
// timer and one Decay one 500 ms tick of the upgrade timer, so the rules run without real time.
// Coordinates are twips in the game zone (0, 0 at its top left). UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace hv::echoburst {

inline constexpr int kBeamX = 3950;       // the beam's centre line
inline constexpr int kTargetLine = 2550;  // where a pulse meets the tanks
inline constexpr int kTargetGone = 8200;  // a tank whose right edge passes this has left
inline constexpr int kTankWidth = 400;
inline constexpr int kDeviceRestTop = 360;  // the device's top in the window at rest
inline constexpr int kStartLives = 5;
inline constexpr int kHitTextFrames = 60;  // 1500 ms of 25 ms frames
inline constexpr int kMaxUpgradePoints = 1050;
inline constexpr int kMaxName = 20;  // characters of a high-score name

enum GameState : std::int32_t { kReady = 1, kPulse = 2, kGameOver = 3 };

// An RGB colour.
struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What a stage of the device looks like.
struct Stage {
    const char* caption;
    Rgb pulseColour;
    int pulseWidth;
    int devicePicture;    // 1 to 5
    int computerPicture;  // 1 or 2
    Rgb scoreBack, scoreText;
};
// The stage of an upgrade level 0 to 10.
const Stage& StageOf(int level);

// Points for a tank whose right edge is at x: by how well its centre meets the beam.
std::int32_t TargetPointsAt(std::int32_t x);
// The words shown with the points of a hit.
const char* GetHitText(std::int32_t points);
// The number of pulse segments drawn above the target line for a front at `front`.
std::int32_t PulseSegmentsAt(std::int32_t front, std::int32_t waves);

class Game {
public:
    // A new game; the high score and its holder come from the store (see highscore.h).
    void NewGame(const std::string& highScoreName, double highScore);

    // One tick of the frame timer in the ready and pulse states; in the game-over state it
    // does nothing (the window draws that screen once and stops the timers).
    void Frame();
    // One tick of the upgrade-point decay.
    void Decay();
    // A click on the fire button: fires when ready. Game over is the window's (play again).
    void Fire();
    // A key typed on the fire button: a space fires; otherwise the key joins the hidden word.
    void KeyPress(char key);
    // Points added towards the device's upgrades (at most 120 of them count).
    void AddUpgradePoints(std::int32_t points);

    // A finished game's score above the stored one: the window asks for a name.
    bool NewHighScore() const { return Score > HighScore; }
    // Takes a name for the new high score: a non-empty one, cut to 20 characters, becomes the
    // holder; false (nothing to store) for an empty one.
    bool TakeHighScoreName(const std::string& name);

    // "Hits of Targets (nn%)" of the statistics label, and the lives label.
    std::string StatText() const;
    std::string LivesText() const;

    // The fields, as the window reads them to draw.
    std::int32_t State = kReady;
    double Score = 0;
    double HighScore = 0;
    std::string HighScoreName;
    std::int32_t LastHitPoints = 0;
    std::int32_t HitTextTicks = 0;
    // This frame shows the hit text (it is shown for HitTextTicks frames).
    bool HitTextShown = false;
    std::int32_t UpgradePoints = 0;
    std::int32_t UpgradeLevel = -1;
    std::int32_t Hits = 0;
    std::int32_t Targets = 0;
    std::int32_t Lives = kStartLives;
    std::string TypedKeys;
    std::int32_t TargetKind = 0;
    std::int32_t TargetSpeed = 25;
    float SpeedFactor = 1.0f;
    std::int32_t TargetX = 0;
    std::int32_t TargetPoints = 0;
    std::int32_t PulseStep = 0;
    std::int32_t PulsePos = -1;
    std::int32_t PulseWaves = 0;
    bool PulseAtLine = false;
    // The zigzag shape of this frame's pulse; flips each time a pulse is drawn.
    bool PulseFlip = false;
    std::int32_t DeviceTop = kDeviceRestTop;
    bool ExplosionShown = false;
    std::int32_t ExplosionLeft = 0;
    // Cells of the upgrade bar lit (0 to 10).
    std::int32_t ExtraCells = 0;

private:
    void UpdateFrame();
    void Hit();
    void TankLeft();
};

}  // namespace hv::echoburst
