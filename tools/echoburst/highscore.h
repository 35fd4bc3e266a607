// The game's high score and its holder in the registry: HKEY_LOCAL_MACHINE
// "Software\Orvik\Gdx\echoburst", values "HighScoreWho" (text) and "HighScore" (number).
#pragma once

#include <string>

namespace hv::echoburst {

// "Unknown" and 1000 when nothing is stored. When the key is missing and cannot be created
// (no write access), the score reads -1, so that any finished game offers to store a new one.
void ReadHighScore(std::string& name, double& score);
// The score is stored rounded to a whole number; a failed write changes nothing.
void WriteHighScore(const std::string& name, double score);

}  // namespace hv::echoburst
