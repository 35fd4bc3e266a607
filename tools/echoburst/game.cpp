/*
 * Holds the game's rules and its table of stages. Frame is the single step of time: it settles the
 * pulse first, judging a hit on the positions left by the frame before, then UpdateFrame moves
 * device, pulse and tank and works out TargetPoints and PulseAtLine for the next one. A tank that
 * leaves, hit or missed, goes through TankLeft, which takes a life, raises the speed up to a limit
 * and refreshes the level. Fire and KeyPress act between frames.
 */
#include "tools/echoburst/game.h"

#include <algorithm>
#include <cstdlib>

#include "platform/forms/vb.h"
#include "tools/echoburst/texts.h"

namespace hv::echoburst {
namespace {

constexpr int kMaxCountedHit = 120;  // upgrade points of one hit
constexpr int kMaxTargetPoints = 1000;
constexpr int kScoringDistance = 200;  // tank centre to beam, twips
constexpr int kPulseSegment = 100;
constexpr float kMaxSpeedFactor = 10.0f;
constexpr int kExplosionClearX = 1951;  // the tank has moved clear of the explosion
constexpr int kDeviceJumpTop = 120;
constexpr int kDeviceSlide = 20;
constexpr char kHiddenWord[] = "plomku";

std::int32_t RoundEven(double value) {
    return static_cast<std::int32_t>(forms::RoundHalfEven(value));
}

constexpr Rgb kBlack{0, 0, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255};
// Indexed by level, 0 to 10, so StageOf needs all eleven rows. Levels 0 and 1 look alike.
const Stage kStages[] = {
    {texts::kStageStart, {0, 0, 255}, 1, 1, 1, kBlack, kGreen},
    {texts::kStageStart, {0, 0, 255}, 1, 1, 1, kBlack, kGreen},
    {texts::kStage1, {0, 0, 128}, 1, 1, 1, kBlack, kGreen},
    {texts::kStage2, {0, 0, 128}, 1, 2, 1, kBlack, kGreen},
    {texts::kStage3, {0, 0, 64}, 1, 2, 1, kBlack, kGreen},
    {texts::kStage4, {255, 0, 0}, 1, 2, 1, kBlack, kGreen},
    {texts::kStage5, {255, 0, 0}, 1, 3, 1, kBlack, kGreen},
    {texts::kStage6, {255, 0, 0}, 2, 4, 1, kBlack, kGreen},
    {texts::kStage7, {128, 0, 0}, 2, 4, 1, kBlack, kGreen},
    {texts::kStage8, {128, 0, 0}, 2, 5, 1, kBlack, kGreen},
    {texts::kStage9, {0, 0, 0}, 2, 5, 2, {0, 128, 255}, kWhite},
};

// The first `count` characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t chars = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls just
        // before a character's first byte, so no character is split.
        const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (starts && chars++ == count) break;
    }
    return text.substr(0, at);
}

}  // namespace

const Stage& StageOf(int level) {
    return kStages[std::clamp(level, 0, 10)];
}

std::int32_t TargetPointsAt(std::int32_t x) {
    // x is the tank's right edge. Dead centre gives 10000 / 10 = 1000, 10 twips off gives 500, and
    // 200 off, the last distance that scores, gives 48.
    const std::int32_t d = std::abs(kBeamX - (x - kTankWidth / 2));
    if (d > kScoringDistance) return 0;
    return std::min(RoundEven(10000.0 / (d + 10)), kMaxTargetPoints);
}

const char* GetHitText(std::int32_t points) {
    if (points >= 1000) return texts::kHit1000;
    if (points >= 500) return texts::kHit500;
    if (points >= 250) return texts::kHit250;
    if (points >= 200) return texts::kHit200;
    if (points >= 150) return texts::kHit150;
    if (points >= 100) return texts::kHit100;
    return texts::kHit;
}

std::int32_t PulseSegmentsAt(std::int32_t front, std::int32_t waves) {
    // Segments below the target line are not drawn.
    for (std::int32_t y = front; y > kTargetLine; y -= kPulseSegment) --waves;
    return std::max(waves, 0);
}

// Everything is reset first, so highScoreName must not refer to this game's own HighScoreName,
// which would be lost before it is read.
void Game::NewGame(const std::string& highScoreName, double highScore) {
    *this = Game{};
    HighScoreName = highScoreName;
    HighScore = highScore;
    AddUpgradePoints(0);  // level 0
}

void Game::Frame() {
    switch (State) {
        case kReady:
            UpdateFrame();
            break;
        case kPulse:
            // In this state 0 means used up and below 0 means not yet started. A new pulse is set
            // to 0 below, and UpdateFrame must move it on in the same frame, or the next one would
            // take it as gone.
            if (PulsePos == 0) {  // the pulse has gone
                PulsePos = -1;
                State = kReady;
            } else if (PulsePos < 0) {  // just fired: the device jumps up and slides back
                PulsePos = 0;
                DeviceTop = kDeviceJumpTop;
            } else if (PulseAtLine && TargetPoints > 0) {
                Hit();
            }
            UpdateFrame();
            break;
        default:
            break;
    }
}

void Game::Hit() {
    LastHitPoints = TargetPoints;
    ++Hits;
    HitTextTicks = kHitTextFrames;
    Score += LastHitPoints;
    AddUpgradePoints(LastHitPoints);
    // Taken before TargetX is overwritten, so the explosion stays where the tank was hit.
    ExplosionLeft = TargetX - kTankWidth;
    ExplosionShown = true;
    // The tank leaves at once; the life its leaving takes is given back beforehand.
    TargetX = kTargetGone + 1;
    PulsePos = -1;
    ++Lives;
    State = kReady;
}

void Game::UpdateFrame() {
    if (DeviceTop < kDeviceRestTop) DeviceTop += kDeviceSlide;
    if (PulsePos >= 0) {
        PulsePos += PulseStep;
        PulseFlip = !PulseFlip;
        PulseAtLine = PulsePos >= kTargetLine;
        if (PulseSegmentsAt(PulsePos, PulseWaves) < 1) PulsePos = 0;
    }
    TargetX += TargetSpeed;
    if (TargetX > kTargetGone) TankLeft();
    TargetPoints = TargetPointsAt(TargetX);
    HitTextShown = HitTextTicks >= 1;
    if (HitTextShown) {
        --HitTextTicks;
        if (TargetX >= kExplosionClearX || HitTextTicks == 0) ExplosionShown = false;
    }
}

void Game::TankLeft() {
    TargetX = 0;
    ++Targets;
    // The game ends below 0, not at 0: with no lives left the present tank can still be played,
    // and LivesText shows "-".
    if (--Lives < 0) State = kGameOver;
    AddUpgradePoints(0);
    TargetKind = 1 - TargetKind;
    // The literal is a double, as the factor's sum was; the factor itself stays single.
    if (SpeedFactor < kMaxSpeedFactor) SpeedFactor = static_cast<float>(SpeedFactor + 0.1);
    TargetSpeed = RoundEven(SpeedFactor * 25.0f);
}

void Game::AddUpgradePoints(std::int32_t points) {
    UpgradePoints = std::min(UpgradePoints + std::min(points, kMaxCountedHit), kMaxUpgradePoints);
    // Halves go to the even level: 50 points are still level 0, 51 are level 1, and 150 and 250
    // are both level 2. Step and wave count change only with the level, from 125 and 5 at level 0
    // to 375 and 15 at level 10.
    const std::int32_t level = std::min(RoundEven(UpgradePoints / 100.0), 10);
    if (level == UpgradeLevel) return;
    UpgradeLevel = level;
    ExtraCells = level;
    PulseStep = (level + 5) * 25;
    PulseWaves = level + 5;
}

void Game::Decay() {
    // Takes 5 points at level 0 and up to 25 at level 10. The level itself follows only at the
    // next AddUpgradePoints, when a tank is hit or leaves.
    UpgradePoints = std::max(UpgradePoints - (2 * UpgradeLevel + 5), 0);
}

void Game::Fire() {
    if (State == kReady) State = kPulse;
}

void Game::KeyPress(char key) {
    if (key == ' ') {
        TypedKeys.clear();
        Fire();
        return;
    }
    TypedKeys += key;
    if (forms::LCase(forms::Trim(TypedKeys)) == kHiddenWord) {
        // The lives and speed show from the next tank on; the points are capped at the next
        // gain.
        Lives = 10;
        UpgradePoints = 1500;
        SpeedFactor = 5.0f;
        TypedKeys.clear();
    }
}

bool Game::TakeHighScoreName(const std::string& name) {
    if (name.empty()) return false;
    HighScore = Score;
    HighScoreName = Utf8Prefix(name, kMaxName);
    return true;
}

std::string Game::StatText() const {
    std::string text = std::to_string(Hits) + texts::kOf + std::to_string(Targets);
    // Avoids a division by zero before the first tank has left; 3 hits of 4 targets give 75%.
    if (Targets > 0)
        text += " (" + forms::FormatFixed(static_cast<double>(Hits) / Targets * 100, 0) + "%)";
    return text;
}

std::string Game::LivesText() const {
    return Lives < 1 ? "-" : std::to_string(Lives);
}

}  // namespace hv::echoburst
