// What curvescope's window tests share: recorded echo data files written by the chart's own
// writer (CreateDataSet and WriteFrame of a second chart), the staged root with the chart's
// resources, and one answerer for every modal box and dialog that the window opens.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/registry/registry.h"
#include "testing/file_dialog.h"
#include "testing/root.h"
#include "tools/curvescope/frmopenplot.h"

namespace curvescope_test {

namespace fs = std::filesystem;
using namespace hv::vesselview;

// The root staged, and the suite's shared folder (with the chart's texts) named in HKLM.
inline void StageShared() {
    hv::testing::StageRoot();
    const std::string folder = (hv::testing::Root() / "shared").string();
    HKEY k = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD(folder.size() + 1));
    RegCloseKey(k);
}

constexpr std::uint32_t kMovieMask = OT_TANK_ECHO | OT_ECHO_PEAKS | OT_GENERAL_THRESH |
                                     OT_ZERO_REF | OT_HOLDOFF_DIST | OT_TANK_BOTTOM |
                                     OT_THRESH_POINTS;

// The surface echo of frame k (0-based) of a recording: its distance and amplitude.
struct Surface {
    double dist, ampl;
};
using SurfaceOf = std::function<Surface(int)>;

// Frame k: an 8-point curve 100 k + i, the amplitude threshold at 300 mV, the zero reference
// at 10 m, hold-off 0.8 m, tank bottom 18 m, two threshold points, a surface peak (type 2,
// measured 1 cm further) and an interface peak (type 11) at 5.5 m, 700 mV.
inline void FillFrame(CVesselViewCtrl& c, int k, Surface s) {
    c.SetMinDist(0.5);
    c.SetMaxDist(20.0);
    c.SetMinAmpl(0.0);
    c.SetMaxAmpl(2000.0);
    CElemTankEcho& te = *c.TankEcho();
    te.SetNumberPoints(8);
    te.DistFirstPoint = 0.25;
    te.DistStep = 0.5;
    for (short i = 0; i < 8; ++i) te.SetAmpl(i, 100.0 * k + i - 12.5);
    c.HorizLine(0)->Value = 300.0;
    c.VertLine(0)->Value = 0.8;
    c.VertLine(1)->Value = 18.0;
    c.VertLine(2)->Value = 10.0;
    CElemATP& atp = *c.ThreshPoints();
    atp.MaxPoints = 100;
    atp.SetNumberPoints(2);
    atp.PointDist[0] = 1.0;
    atp.PointAmpl[0] = 250.0;
    atp.PointDist[1] = 15.0;
    atp.PointAmpl[1] = 150.0;
    CElemEchoPeaks& ep = *c.EchoPeaks();
    ep.SetNumberPeaks(2);
    auto& surface = ep.Peaks[0];
    surface.PeakType = 2;
    surface.PeakDist = s.dist;
    surface.PeakAmpl = s.ampl;
    surface.MeasDist = s.dist + 0.01;
    surface.PeakDistValid = surface.MeasDistValid = true;
    surface.PeakLabel = "Surface";
    auto& interface = ep.Peaks[1];
    interface.PeakType = 11;
    interface.PeakDist = 5.5;
    interface.PeakAmpl = 700.0;
    interface.MeasDist = 5.5;
    interface.PeakDistValid = true;
    interface.MeasDistValid = false;
    interface.PeakLabel = "Interface";
}

// Appends a data set of `frames` frames to gauge in the file; its number.
inline qint32 Record(const fs::path& file, const QString& gauge, const QString& tag,
                     const QString& idString, const QString& comment, int frames,
                     const SurfaceOf& surface, std::uint32_t mask = kMovieMask) {
    auto writer = std::make_unique<CVesselViewCtrl>();
    writer->SetDataFileName(QString::fromStdString(file.string()));
    qint32 set = -1;
    if (writer->CreateDataSet(gauge, tag, idString, comment, &set) != 0) return -1;
    for (int k = 0; k < frames; ++k) {
        FillFrame(*writer, k, surface(k));
        if (writer->WriteFrame(gauge, set, qint32(mask)) != 0) return -1;
    }
    return set;
}

// Answers every modal box and dialog while it lives: a message box with `button` (its text
// recorded), a file dialog with `file` (empty: Cancel), the open-plot dialog with the data
// set `choice` (key "gauge:n"; empty: Cancel); any other dialog goes to `other`, or is closed.
class Answerer {
public:
    explicit Answerer(QMessageBox::StandardButton button = QMessageBox::Ok, QString file = {},
                      QString choice = {})
        : button_(button), file_(std::move(file)), choice_(std::move(choice)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(10);
    }
    QStringList texts, dialogs;
    QList<QMessageBox::StandardButton> defaults;
    // Seen in the open-plot dialog when it was answered: file tree, data set tree texts.
    QStringList files, dataSets;
    std::function<bool(QWidget*)> other;

private:
    void Answer() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            texts.push_back(box->text());
            defaults.push_back(box->defaultButton() ? box->standardButton(box->defaultButton())
                                                    : QMessageBox::NoButton);
            QAbstractButton* b = box->button(button_);
            (b ? b : box->buttons().first())->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            dialogs.push_back(dialog->objectName() + "|" + dialog->nameFilters().join(";"));
            if (file_.isEmpty())
                dialog->reject();
            else
                hv::testing::AnswerFileDialog(dialog, file_);
        } else if (auto* open = qobject_cast<curvescope::frmOpenPlot*>(w)) {
            // The listing runs once the dialog is up, and names the dialog first.
            if (open->windowTitle().isEmpty()) return;
            files.clear();
            dataSets.clear();
            for (QTreeWidgetItemIterator it(open->treeFiles); *it; ++it)
                files << (*it)->text(0) + ((*it)->font(0).bold() ? " (bold)" : "");
            QTreeWidgetItem* chosen = nullptr;
            for (QTreeWidgetItemIterator it(open->treeDataset); *it; ++it) {
                dataSets << (*it)->text(0);
                if (curvescope::frmOpenPlot::Key(*it) == choice_) chosen = *it;
            }
            if (choice_.isEmpty() || !chosen) return open->btnCancel->click();
            okBeforeChoice = open->btnOK->isEnabled();
            open->treeDataset_NodeClick(chosen);
            open->btnOK->click();
        } else if (!other || !other(w)) {
            w->close();
        }
    }

public:
    bool okBeforeChoice = true;

private:
    QMessageBox::StandardButton button_;
    QString file_, choice_;
    QTimer timer_;
};

}  // namespace curvescope_test
