// The values of a simulated gauge that move with its level: for a register of a device
// description, by the parameter part of its identifier and its unit, what it reads now. Both
// simulators take their living input registers from here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hv::simcore {

// A false echo area a device keeps: its centre and half its width (m), as its registers hold
// them.
struct FalseEchoArea {
    double centre = 0, halfWidth = 0;
};

struct LiveState {
    double level = 0;            // m
    double levelRate = 0;        // m/s
    double tankHeight = 20;      // m
    double rangeUpper = 20;      // m, the output's value at 20 mA and 100 %
    double seconds = 0;          // simulated time
    double rangeLower = 0;       // m, the output's value at 4 mA and 0 %
    bool rangeOnUllage = false;  // the output carries the ullage, not the level
    double holdOff = -1;         // m, the configured hold-off distance; below 0 when none
    // Per analog output: the constant current it holds (mA), below 0 while it follows the
    // level; and when its 4 and 20 mA points were last trimmed (simulated seconds), below 0
    // when only at the factory.
    double fixedCurrent[2] = {-1, -1};
    double trimmedAt[2] = {-1, -1};
    // The false echo areas the device keeps, none for a family without them; and the length
    // of a guided-wave device's probe (m), 0 for a device without one.
    std::vector<FalseEchoArea> falseEchoAreas = {};
    double probeLength = 0;
    // The threshold curve the device uses (mV), a point every thresholdStep metres from the
    // antenna on; empty for a device that keeps none. An echo must exceed it to be the surface.
    std::vector<float> threshold = {};
    double thresholdStep = 0;
};

// The pace of a tank's level that pumps fill and empty (m/s): 3.6 m an hour.
inline constexpr double kPlantLevelRate = 0.001;

// The first output's range as the device's registers hold it: a Kelt's and a Vorn's in the
// output's range values (Aout-UpperRangeValue_CH0, Aout-LowerRangeValue_CH0), the other
// families' in the range of the variable the output carries (Aout-<variable>_HiRange and
// _LoRange); the variable is Aout-VarNumberChannel0's. `value` gives a holding register's value
// in metres (a register without a unit as it stands), nullopt where the description lacks it;
// without registers the range is 0 to 20 m of the level. `family`: "klt", "ysl", ...
struct OutputRange {
    double lower = 0, upper = 20;
    bool ullage = false;
};
OutputRange ReadOutputRange(const std::string& family,
                            const std::function<std::optional<double>(const std::string&)>& value);
// The false echo areas a device's holding registers keep (Echo-DisturbDist_0 to _8 and
// Echo-DisturbWidth_0 to _8), those whose centre lies beyond 0; `value` as for ReadOutputRange.
std::vector<FalseEchoArea> ReadFalseEchoAreas(
    const std::function<std::optional<double>(const std::string&)>& value);
// What the output shows of the state: the part of its range (0 to 1, held at the ends) and the
// loop current (4 to 20 mA) of an output, or the constant current it holds.
double RangeFraction(const LiveState& s);
double LoopCurrent(const LiveState& s, int output = 0);

// Whether a reset to factory settings of the group `entry` (an entry of the description's
// FD-FactoryDefaultSettings: "Level", "Echo", "Tank", "Display", "Output", "Communication")
// gives the holding register `identifier` its default.
bool TakenBackByFactoryReset(const std::string& entry, const std::string& identifier);

// The level the device measures (m): inside the tank and, for a guided-wave device, no lower
// than the end of its probe (probeLength 0: no probe); then corrected by the calibration
// distance the user stored (m, positive where the device read low).
double MeasurableLevel(double level, double tankHeight, double probeLength, double calibration = 0);

// A register's units in a metre; 0 for a unit that is no length (no unit: metres).
double LengthScale(const std::string& unit);

// The register's value now, in its unit; nullopt for a register that does not follow the
// level (its value stays as written or as its default).
std::optional<double> LiveValue(const std::string& identifier, const std::string& unit,
                                const LiveState& s);

// Whether a holding register follows the level as well: the raw points of the threshold curve,
// which the device keeps over its echo curve until a curve is stored into them.
bool FollowsLevel(const std::string& identifier);

// The echo curve's amplitude (mV) at a distance (m) from the antenna: a noise floor, the
// antenna's ringing, a fixed disturbance echo, the surface echo at the distance of the level
// and the tank bottom (a guided-wave device's probe end).
double EchoAmplitude(const LiveState& s, double distance);

// The input registers of the echo curve as a device of the family (lower case) keeps it, from
// register 51000 on (header, then the amplitude of register s from 1 at 51018 + 2 s), each
// 32-bit value low word first; empty for a family without one.
inline constexpr unsigned kSpectrumFirstRegister = 51000;
std::vector<uint16_t> SpectrumWords(const std::string& family, const LiveState& s);

// The same curve as 256 samples (0 to 255, a sample 10 mV) over the tank height.
void EchoCurve(const LiveState& s, unsigned char (&samples)[256]);

}  // namespace hv::simcore
