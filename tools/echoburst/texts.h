// Every text that echoburst shows.
#pragma once

namespace hv::echoburst::texts {

inline constexpr char kWindowTitle[] = ".:echoburst:.";
inline constexpr char kFire[] = "F I R E";
inline constexpr char kGameOver[] = "GAME OVER";
// The spaces at the ends of these parts matter: they are joined with other text, as in "1,500 pts"
// and "1 of 1 (100%)".
inline constexpr char kScore[] = "Score: ";
inline constexpr char kPoints[] = " points";
inline constexpr char kPts[] = " pts";
inline constexpr char kHighScoreLabel[] = "Highscore:";
inline constexpr char kNewHighScore[] =
    "Congratulations! You have set a new highscore!\r\n\r\nPlease enter your name:";
inline constexpr char kPlayAgain[] = "Want to play again?";
// The holder shown while no name is stored, and so also the name the input box first proposes.
inline constexpr char kNobody[] = "Unknown";
inline constexpr char kOf[] = " of ";

// The stages' captions, from the start.
inline constexpr char kStageStart[] = "Hit targets to upgrade device!";
// Here and below the stage's number is one less than the upgrade level: level 2 shows Stage 1 and
// level 10 Stage 9.
inline constexpr char kStage1[] = "Stage 1: Enhanced microwave module";
inline constexpr char kStage2[] = "Stage 2: Enhanced rod antenna";
inline constexpr char kStage3[] = "Stage 3: Enhanced signal processing";
inline constexpr char kStage4[] = "Stage 4: Upgraded to FF communication";
inline constexpr char kStage5[] = "Stage 5: Upgraded to cone antenna";
inline constexpr char kStage6[] = "Stage 6: Upgraded to wireless interface";
inline constexpr char kStage7[] = "Stage 7: Upgraded to 26GHz device";
inline constexpr char kStage8[] = "Stage 8: Enhanced cone antenna";
inline constexpr char kStage9[] = "Stage 9: Upgraded to QUORVEL";

// A hit's praise, from the most points down.
inline constexpr char kHit1000[] = "DIRECT HIT!!!";
// The number in these names is the fewest points that earn the words: 152 points get kHit150 and
// 149 get kHit100; kHit takes the hits below 100.
inline constexpr char kHit500[] = "Awesome, man!!";
inline constexpr char kHit250[] = "Great, dude!";
inline constexpr char kHit200[] = "Nice shot!";
inline constexpr char kHit150[] = "Yeah!";
inline constexpr char kHit100[] = "Good,";
inline constexpr char kHit[] = "Hit,";

}  // namespace hv::echoburst::texts
