// The rules of the echo burst game, driven frame by frame without timers.
#include "tools/echoburst/game.h"

#include <gtest/gtest.h>

using namespace hv::echoburst;

namespace {

Game Started(double highScore = 1000) {
    Game g;
    g.NewGame("Unknown", highScore);
    return g;
}

// Runs frames until the current tank has left the zone.
void LetTankPass(Game& g) {
    // A tank at the first speed of 25 needs about 330 frames to pass 8200; the limit of 1000 turns
    // a tank that never leaves into a failed check instead of an endless loop.
    const int targets = g.Targets;
    for (int i = 0; i < 1000 && g.Targets == targets; ++i) g.Frame();
    ASSERT_EQ(g.Targets, targets + 1);
}

// Fires so that the pulse meets the tank when its right edge is at `x` (a new game's pulse
// moves 125 twips a frame and reaches the line in its 21st frame, the tank 25 a frame).
void FireToMeetTankAt(Game& g, int x) {
    // 20 pulse steps of 125 make 2500, still short of the line at 2550, and the 21st makes 2625;
    // meanwhile the tank covers 21 * 25 = 525 twips, so it starts that far before x.
    g.TargetX = x - 21 * 25;
    g.Fire();
    for (int i = 0; i < 21; ++i) g.Frame();
    ASSERT_TRUE(g.PulseAtLine);
    ASSERT_EQ(g.TargetX, x);
    // The frame that finds the pulse at the line does not score yet; the hit counts in the next
    // one.
    g.Frame();
}

}  // namespace

TEST(EchoburstRules, PointsAndWordsFollowTheTanksDistanceFromTheBeam) {
    // The points fit 10000 / (distance + 10), rounded: 56 twips give 10000 / 66 = 151.5, so 152,
    // and 57 give 149. Beyond 200, half the tank's width, the beam misses and there are 0 points.
    const struct {
        int offset, points;
        const char* text;
    } cases[] = {
        {0, 1000, "DIRECT HIT!!!"}, {10, 500, "Awesome, man!!"}, {-10, 500, "Awesome, man!!"},
        {30, 250, "Great, dude!"},  {40, 200, "Nice shot!"},     {57, 149, "Good,"},
        {56, 152, "Yeah!"},         {90, 100, "Good,"},          {91, 99, "Hit,"},
        {200, 48, "Hit,"},          {-200, 48, "Hit,"},          {201, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const int x = kBeamX + 200 + c.offset;  // the tank's centre is 200 left of its edge
        EXPECT_EQ(TargetPointsAt(x), c.points);
        if (c.text) {
            EXPECT_STREQ(GetHitText(c.points), c.text);
        }
    }
}

TEST(EchoburstRules, UpgradeLevelsRoundHalvesToEvenAndOneHitCountsAtMost120) {
    Game g = Started();
    EXPECT_EQ(g.UpgradeLevel, 0);
    EXPECT_EQ(g.PulseStep, 125);
    g.AddUpgradePoints(1000);
    EXPECT_EQ(g.UpgradePoints, 120);
    EXPECT_EQ(g.UpgradeLevel, 1);

    // Levels are the points over 100, halves to even: 1.5 and 2.5 both give 2, 2.51 gives 3 and
    // 10.5 gives 10.
    const struct {
        int points, level;
        const char* caption;
    } cases[] = {{150, 2, "Stage 1: Enhanced microwave module"},
                 {250, 2, "Stage 1: Enhanced microwave module"},
                 {251, 3, "Stage 2: Enhanced rod antenna"},
                 {1050, 10, "Stage 9: Upgraded to QUORVEL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        // Set directly because one call adds at most 120 points; adding 0 then works out the level
        // anew.
        g.UpgradePoints = c.points;
        g.AddUpgradePoints(0);
        EXPECT_EQ(g.UpgradeLevel, c.level);
        EXPECT_EQ(g.ExtraCells, c.level);
        EXPECT_STREQ(StageOf(g.UpgradeLevel).caption, c.caption);
        EXPECT_EQ(g.PulseStep, (c.level + 5) * 25);
        EXPECT_EQ(g.PulseWaves, c.level + 5);
    }
    g.AddUpgradePoints(120);
    EXPECT_EQ(g.UpgradePoints, 1050) << "capped";
}

TEST(EchoburstRules, DecayTakesPointsByLevelButTheLevelWaitsForTheNextGain) {
    Game g = Started();
    g.UpgradePoints = 250;
    g.AddUpgradePoints(0);  // level 2
    g.Decay();
    // One tick at level 2 takes 9 points. The level is worked out in AddUpgradePoints and not in
    // Decay, so 120 points can stand with level 2 below.
    EXPECT_EQ(g.UpgradePoints, 241);
    g.UpgradePoints = 120;
    EXPECT_EQ(g.UpgradeLevel, 2);
    g.AddUpgradePoints(0);
    EXPECT_EQ(g.UpgradeLevel, 1);
    g.UpgradePoints = 3;
    g.Decay();
    EXPECT_EQ(g.UpgradePoints, 0);
}

TEST(EchoburstRules, AHitScoresRaisesTheDeviceAndTheTankLeavesWithoutCostingALife) {
    Game g = Started();
    FireToMeetTankAt(g, kBeamX + 200);
    EXPECT_EQ(g.LastHitPoints, 1000);
    EXPECT_EQ(g.Score, 1000);
    EXPECT_EQ(g.Hits, 1);
    EXPECT_EQ(g.UpgradePoints, 120);
    EXPECT_EQ(g.HitTextTicks, kHitTextFrames - 1);
    EXPECT_TRUE(g.ExplosionShown);
    EXPECT_EQ(g.ExplosionLeft, kBeamX + 200 - 400);
    EXPECT_EQ(g.State, kReady);
    EXPECT_EQ(g.PulsePos, -1);
    EXPECT_EQ(g.Targets, 1);
    EXPECT_EQ(g.Lives, kStartLives);
    EXPECT_EQ(g.TargetX, 0) << "the next tank starts at the left";
    EXPECT_EQ(g.StatText(), "1 of 1 (100%)");
}

TEST(EchoburstRules, AMissedPulseRunsOutAndTheDeviceIsReadyAgain) {
    Game g = Started();
    g.Fire();
    g.Frame();
    EXPECT_EQ(g.DeviceTop, 140) << "jumps up and slides back";
    const int pos = g.PulsePos;
    g.Fire();
    EXPECT_EQ(g.State, kPulse) << "firing while a pulse is under way does nothing";
    int frames = 1;
    while (g.State == kPulse && frames < 100) g.Frame(), ++frames;
    EXPECT_GT(pos, 0);
    EXPECT_EQ(g.State, kReady);
    EXPECT_EQ(g.PulsePos, -1);
    EXPECT_EQ(g.Score, 0);
    EXPECT_EQ(g.Hits, 0);
    EXPECT_EQ(g.DeviceTop, kDeviceRestTop);
}

TEST(EchoburstRules, FivePassingTanksAreSurvivedAndTheSixthEndsTheGame) {
    Game g = Started();
    // The speeds fit 25 plus 2.5 for each tank that has gone: 27.5, 30, 32.5, 35, 37.5. Rounding
    // each from the exact value keeps errors from adding up.
    const int speeds[] = {28, 30, 32, 35, 38};  // 27.5 and 32.5 round to even
    for (int tank = 1; tank <= 5; ++tank) {
        SCOPED_TRACE(tank);
        LetTankPass(g);
        EXPECT_EQ(g.Lives, kStartLives - tank);
        EXPECT_EQ(g.TargetKind, tank % 2);
        EXPECT_EQ(g.TargetSpeed, speeds[tank - 1]);
        EXPECT_EQ(g.State, kReady);
    }
    // Lives is 0 here and play goes on; it takes -1 to end the game.
    EXPECT_EQ(g.LivesText(), "-");
    LetTankPass(g);
    EXPECT_EQ(g.Lives, -1);
    EXPECT_EQ(g.State, kGameOver);
    EXPECT_EQ(g.StatText(), "0 of 6 (0%)");
    const int x = g.TargetX;
    g.Frame();
    EXPECT_EQ(g.TargetX, x) << "nothing moves after the game";
}

TEST(EchoburstRules, ANewHighScoreTakesANonEmptyNameCutTo20Characters) {
    Game g = Started(-1);  // the store could not be read
    EXPECT_TRUE(g.NewHighScore()) << "even 0 beats -1";
    EXPECT_FALSE(g.TakeHighScoreName(""));
    EXPECT_EQ(g.HighScore, -1);
    EXPECT_TRUE(g.TakeHighScoreName("Abcdefghij Klmnopqrstuvwxyz"));
    EXPECT_EQ(g.HighScoreName, "Abcdefghij Klmnopqrs");
    EXPECT_EQ(g.HighScore, 0);
    // Three letters of two bytes each and 17 of one byte make 20 characters in 23 bytes, so the
    // cut must not count bytes or split a UTF-8 sequence.
    EXPECT_TRUE(g.TakeHighScoreName("\xC3\xA4\xC3\xB6\xC3\xBC" + std::string(20, 'x')));
    EXPECT_EQ(g.HighScoreName, "\xC3\xA4\xC3\xB6\xC3\xBC" + std::string(17, 'x'))
        << "characters, not bytes";

    Game lower = Started(1000);
    lower.Score = 1000;
    EXPECT_FALSE(lower.NewHighScore());
}

TEST(EchoburstRules, TheHiddenWordGivesLivesPointsAndSpeedAndASpaceFires) {
    Game g = Started();
    // The leading x spoils the word, so the keys must match from the first one typed; the space
    // then clears them for a fresh try.
    for (char c : std::string("xPlomKu")) g.KeyPress(c);
    EXPECT_EQ(g.Lives, kStartLives) << "another word before it";
    g.KeyPress(' ');
    EXPECT_EQ(g.State, kPulse);
    EXPECT_EQ(g.TypedKeys, "");
    for (char c : std::string("PlomKu")) g.KeyPress(c);
    EXPECT_EQ(g.Lives, 10);
    // The word takes the points past the cap of 1050; the next AddUpgradePoints brings them back.
    EXPECT_EQ(g.UpgradePoints, 1500);
    EXPECT_EQ(g.SpeedFactor, 5.0f);
    EXPECT_EQ(g.TypedKeys, "");
    g.AddUpgradePoints(0);
    EXPECT_EQ(g.UpgradePoints, 1050);
}

TEST(EchoburstRules, ThePulseLosesTheSegmentsBelowTheTargetLine) {
    // One segment goes for each 100 twips begun below 2550: 1 twip costs one, 400 cost four, and
    // 501 would cost six, which stops at 0.
    EXPECT_EQ(PulseSegmentsAt(2550, 5), 5);
    EXPECT_EQ(PulseSegmentsAt(2551, 5), 4);
    EXPECT_EQ(PulseSegmentsAt(2950, 5), 1);
    EXPECT_EQ(PulseSegmentsAt(3051, 5), 0);
}
