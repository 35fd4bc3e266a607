// The values of a simulated gauge that move with its level: for a register of a device
// description, by the parameter part of its identifier and its unit, what it reads now. Both
// simulators take their living input registers from here.
#pragma once

#include <optional>
#include <string>

namespace hv::simcore {

struct LiveState {
    double level = 0;        // m
    double levelRate = 0;    // m/s
    double tankHeight = 20;  // m
    double rangeUpper = 20;  // m, the level at 20 mA and 100 %
    double seconds = 0;      // simulated time
    double holdOff = -1;     // m, the configured hold-off distance; below 0 when none
};

// A register's units in a metre; 0 for a unit that is no length (no unit: metres).
double LengthScale(const std::string& unit);

// The register's value now, in its unit; nullopt for a register that does not follow the
// level (its value stays as written or as its default).
std::optional<double> LiveValue(const std::string& identifier, const std::string& unit,
                                const LiveState& s);

// Whether a holding register follows the level as well: the raw points of the threshold curve,
// which the device keeps over its echo curve until a curve is stored into them.
bool FollowsLevel(const std::string& identifier);

// The echo curve of 256 samples (0 to 255) over the tank height: a noise floor, a fixed
// disturbance echo, the surface echo at the distance of the level and the tank bottom.
void EchoCurve(const LiveState& s, unsigned char (&samples)[256]);

}  // namespace hv::simcore
