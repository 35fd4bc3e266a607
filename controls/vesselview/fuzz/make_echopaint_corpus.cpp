// Writes the paint fuzz target's seed corpus with the project's own writer: recorded frames
// of every element, first as a transmitter gives them, then with the values a damaged or
// foreign file can carry. Run by hand: make_echopaint_corpus <corpus folder>.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "controls/vesselview/echofile.h"
#include "controls/vesselview/objecttypes.h"

using namespace hv::vesselview;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The baseline frame that Hostile and Narrow copy and then alter, so the parts they leave alone
// keep plausible sizes and values.
FrameData Plain() {
    FrameData f;
    f.minDist = 0, f.maxDist = 15, f.minAmpl = 0, f.minAmplLogMode = 1, f.maxAmpl = 4000;
    f.tankEcho.distFirstPoint = 0.3;
    f.tankEcho.distStep = 0.05;
    f.tankEcho.curves.assign(2, std::vector<float>(200));
    // Both curves get the same sawtooth, rising from 300 to 1080 over 40 samples, which is 2 units
    // of distance at a step of 0.05. The last sample lies at 0.3 + 199 * 0.05 = 10.25, inside the
    // range of 15.
    for (std::size_t i = 0; i < 200; ++i)
        f.tankEcho.curves[0][i] = f.tankEcho.curves[1][i] = float(300 + (i % 40) * 20);
    for (int i = 0; i < 8; ++i) f.horizLine[i] = 500 + 100 * i, f.vertLine[i] = 1 + i;
    f.threshPoints.dist = {0.5, 3, 6, 9, 14};
    f.threshPoints.ampl = {2000, 1200, 900, 800, 700};
    f.threshCurve.distFirstPoint = 0.3;
    f.threshCurve.distStep = 0.1;
    f.threshCurve.ampl.assign(140, 800.f);
    f.falseEchoAreas.dist = {2, 5};
    f.falseEchoAreas.width = {0.5, 1};
    f.echoPeaks.peaks = {{6.25, 2400, 0, "Surface", 6.2, TRUE, TRUE},
                         {9.5, 900, 3, "Bottom", 9.5, TRUE, FALSE}};
    f.echoPeaks.trail = {{{6.2f, 2300, 0}, {9.4f, 850, 3}}};
    return f;
}

// The values of the fault reports and their kin, each in the element that carries it.
FrameData Hostile() {
    // The distance and amplitude ranges stay as Plain sets them, so the frame itself can still be
    // scaled and the odd values reach the drawing of the elements.
    FrameData f = Plain();
    // This value is finite and passes a test for infinity, but its square is beyond the range of a
    // double.
    f.tankEcho.distStep = 3.8e162;
    f.tankEcho.curves[0][5] = std::numeric_limits<float>::quiet_NaN();
    f.tankEcho.curves[0][6] = std::numeric_limits<float>::infinity();
    f.horizLine[1] = kNaN, f.vertLine[2] = 3.8e162, f.vertLine[3] = -kInf;
    f.threshPoints.dist = {0.5, kNaN, 3.8e162, -3.8e162, 14};
    f.threshPoints.ampl = {kNaN, 1e300, -1e300, kInf, 0};
    f.threshCurve.distStep = kNaN;
    f.threshCurve.ampl[3] = std::numeric_limits<float>::quiet_NaN();
    f.falseEchoAreas.dist = {kNaN, 3.8e162};
    f.falseEchoAreas.width = {1e300, kNaN};
    f.echoPeaks.peaks = {{3.8e162, kNaN, 512, "Far", kInf, TRUE, TRUE},
                         {kNaN, 1e300, -7, "Below", -3.8e162, TRUE, TRUE},
                         {6, 2000, 32767, "Top", 6, TRUE, TRUE}};
    f.echoPeaks.trail = {{{std::numeric_limits<float>::quiet_NaN(), 1e30f, 512}}};
    return f;
}

// A tiny span: grid steps far below the values' resolution.
FrameData Narrow() {
    FrameData f = Plain();
    // Near 1e15 neighbouring doubles are 0.125 apart, so the whole span holds eight steps. Adding
    // 0.05 to the minimum gives the minimum again, and a loop that counts up by so small a step
    // would not advance.
    f.minDist = 1e15, f.maxDist = 1e15 + 1, f.minAmpl = 1e-300, f.minAmplLogMode = 1e-300;
    f.maxAmpl = 1e300;
    return f;
}

// The old file is removed first so that a new run does not add to it. The order of the chain
// matters: WriteIdRecord receives the address of id, and both frame writes then use that id. The
// first failure skips the remaining steps.
bool Write(const std::filesystem::path& file, const FrameData& frame) {
    std::filesystem::remove(file);
    CTankDataStorage out("");
    out.SetFileName(file.c_str());
    LONG id = -1;
    const DWORD mask = kFrameMaskBits;
    return SUCCEEDED(out.OpenGauge("Tank1", TRUE)) &&
           SUCCEEDED(out.WriteIdRecord("SNAPSHOT", "YSL 2A0", "corpus", &id, 0)) &&
           SUCCEEDED(WriteFrameData(out, "Tank1", id, frame, mask, 46000.5, nullptr)) &&
           SUCCEEDED(WriteFrameData(out, "Tank1", id, frame, mask, 46000.6, nullptr));
}

}  // namespace

// Returns 2 for a wrong call and 1 for a failed write. Writing stops at the first file that fails,
// so later ones may be absent.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const bool ok = Write(dir / "plain.dat", Plain()) && Write(dir / "hostile.dat", Hostile()) &&
                    Write(dir / "narrow.dat", Narrow());
    if (!ok) std::fprintf(stderr, "a corpus file could not be written\n");
    return ok ? 0 : 1;
}
