// Painting the chart: a full repaint with a 10000-point echo curve and its two earlier curves,
// a 10000-sample threshold curve and the usual elements, as online play repaints it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <cmath>
#include <memory>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/registry/registry.h"
#include "testing/root.h"

namespace {

using namespace hv::vesselview;

std::unique_ptr<CVesselViewCtrl> MakeChart() {
    // Set before the chart is constructed, so the key's default value already names the build
    // tree's shared folder by then. The + 1 below counts the terminating null that belongs to
    // REG_SZ data.
    const std::string shared = (hv::testing::BuildDir() / "shared").string();
    HKEY k = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(shared.c_str()),
                   static_cast<DWORD>(shared.size() + 1));
    RegCloseKey(k);
    auto c = std::make_unique<CVesselViewCtrl>();
    c->resize(1000, 600);
    CElemTankEcho& echo = *c->TankEcho();
    echo.DistFirstPoint = c->MinDist();
    // Dividing by the point count, not by count - 1, leaves the last point one step short of
    // MaxDist: a range of 0 to 20 gives a step of 0.002 and a last point at 19.998.
    echo.DistStep = (c->MaxDist() - c->MinDist()) / 10000;
    echo.SetNumberPoints(10000);
    for (int row = 0; row < 3; ++row) {
        echo.NewEcho();
        // Amplitudes run from 100 to 900, and row shifts the phase so the three curves don't cover
        // each other.
        for (short i = 0; i < 10000; ++i) echo.SetAmpl(i, 500 + 400 * std::sin(i * 0.01 + row));
    }
    CElemATC& atc = *c->ThreshCurve();
    atc.DistFirstPoint = c->MinDist();
    atc.DistStep = echo.DistStep;
    atc.SetNumberPoints(10000);
    for (short i = 0; i < 10000; ++i) atc.SetAmpl(i, 300 + 100 * std::cos(i * 0.003));
    return c;
}

void BM_FullRepaint(benchmark::State& state) {
    auto chart = MakeChart();
    // Arg(0) measures linear mode and Arg(1) logarithmic mode. Building the chart and switching
    // modes stay outside the timed loop.
    chart->SetLogarithmMode(state.range(0) != 0);
    for (auto _ : state) {
        QPixmap shot = chart->grab();
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    hv::testing::UseBuildDirOfProgram();
    hv::testing::MakeRoot();
    // Qt picks its platform plugin in the QApplication constructor, so this must come first. The
    // inner block then destroys the application before RemoveRoot runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int rc = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    hv::testing::RemoveRoot();
    return rc;
}
