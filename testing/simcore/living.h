// The values of a simulated gauge that move with its level: for a register of a device
// description, by the parameter part of its identifier and its unit, what it reads now. Both
// simulators take their living input registers from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hv::simcore {

struct LiveState {
    double level = 0;        // m
    double levelRate = 0;    // m/s
    double tankHeight = 20;  // m
    double rangeUpper = 20;  // m, the level at 20 mA and 100 %
    double seconds = 0;      // simulated time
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

// The echo curve's amplitude (mV) at a distance (m) from the antenna: a noise floor, the
// antenna's ringing, a fixed disturbance echo, the surface echo at the distance of the level
// and the tank bottom.
double EchoAmplitude(const LiveState& s, double distance);

// The input registers of the echo curve as a device of the family (lower case) keeps it, from
// register 51000 on (header, then the amplitude of register s from 1 at 51018 + 2 s), each
// 32-bit value low word first; empty for a family without one.
inline constexpr unsigned kSpectrumFirstRegister = 51000;
std::vector<uint16_t> SpectrumWords(const std::string& family, const LiveState& s);

// The same curve as 256 samples (0 to 255, a sample 10 mV) over the tank height.
void EchoCurve(const LiveState& s, unsigned char (&samples)[256]);

}  // namespace hv::simcore
