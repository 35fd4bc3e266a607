// Every recorded frame an echo file can hold, painted: the file's gauges and data sets as the
// recorded-curves tree lists them, each frame read into the chart with all its elements and
// drawn offscreen on the linear and the logarithmic scale. Any value a frame carries (peak types
// past the table, distances of 1e162, NaN amplitudes) must paint without harm.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "controls/vesselview/echofile.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/registry/registry.h"
#include "testing/fuzz_file.h"
#include "testing/root.h"

using namespace hv::vesselview;

namespace {

// The chart finds its texts through the suite's shared folder, here the built one.
void UseBuiltResources() {
    hv::testing::UseBuildDirOfProgram();
    const std::string folder = (hv::testing::BuildDir() / "shared").string();
    HKEY k = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(k);
}

CVesselViewCtrl& Chart() {
    static int argc = 1;
    static char name[] = "echopaint_fuzz";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        UseBuiltResources();
        return std::make_unique<QApplication>(argc, argv);
    }();
    static std::unique_ptr<CVesselViewCtrl> chart = [] {
        auto c = std::make_unique<CVesselViewCtrl>();
        c->resize(480, 320);
        c->SetDataFileReadOnly(true);
        return c;
    }();
    return *chart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CVesselViewCtrl& chart = Chart();
    const std::string path = hv::testing::FuzzInputFile(data, size, "paint.dat");
    chart.SetDataFileName(QString::fromStdString(path));
    QImage image(480, 320, QImage::Format_RGB32);
    QString gauges;
    if (chart.GetGauges(&gauges) != S_OK) return 0;
    int painted = 0;
    for (const QString& gauge : gauges.split('\t', Qt::SkipEmptyParts)) {
        QString sets;
        if (chart.GetDataSets(gauge, "", &sets) != S_OK) continue;
        for (const QString& set : sets.split('\t', Qt::SkipEmptyParts)) {
            QString tag, id, comment;
            qint32 frames = 0;
            double time = 0;
            if (chart.ReadDataSetInfo(gauge, set.toInt(), &tag, &id, &comment, &frames, &time) !=
                S_OK)
                continue;
            for (qint32 f = 0; f < frames && painted < 16; ++f) {
                if (chart.ReadFrame(gauge, set.toInt(), f, qint32(kFrameMaskBits)) != S_OK)
                    continue;
                for (bool log : {false, true}) {
                    chart.SetLogarithmMode(log);
                    chart.render(&image);
                }
                ++painted;
            }
        }
    }
    return 0;
}
