// Test support for the chart: the suite's shared folder in the registry pointing at the built
// "vesselview.csr" (or at a copy without some keys), message boxes recorded, a shown chart of a
// known size, and event recording.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/registry/registry.h"
#include "testing/root.h"
#include "textres/message.h"

namespace vv_test {

using namespace hv::vesselview;

inline std::vector<hv::textres::MessageBoxRequest>& Boxes() {
    static std::vector<hv::textres::MessageBoxRequest> boxes;
    return boxes;
}

inline void RecordBoxes() {
    hv::textres::SetMessageHandler([](const hv::textres::MessageBoxRequest& r) {
        Boxes().push_back(r);
        return IDOK;
    });
}

// HKLM\SOFTWARE\ORVIK\HOLVISTA\Shared = folder (no key at all for an empty folder).
inline void SetSharedFolder(const std::string& folder) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared");
    if (folder.empty()) return;
    HKEY k = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVIK\\HOLVISTA\\Shared", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(k);
}

inline std::string BuiltSharedFolder() {
    return (hv::testing::BuildDir() / "shared").string();
}

// <root>/<folder>/vesselview.csr built from the chart's text source without the lines that
// name any of the keys in `without`.
inline std::string CsrWithout(const std::string& folder, const std::vector<std::string>& without) {
    const auto dir = hv::testing::Root() / folder;
    std::filesystem::create_directories(dir);
    std::ifstream in(hv::testing::SourceDir() / "data" / "vesselview.txt");
    std::ofstream out(dir / "vesselview.txt");
    for (std::string line; std::getline(in, line);) {
        bool drop = false;
        for (const std::string& key : without)
            if (line.find(" " + key + " ") != std::string::npos) drop = true;
        if (!drop) out << line << "\n";
    }
    out.close();
    const std::string cmd = (hv::testing::BuildDir() / "bin" / "csrbuild").string() + " " +
                            (dir / "vesselview.txt").string() + " " +
                            (dir / "vesselview.csr").string() + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    return dir.string();
}

// A chart on the built resources, shown at a fixed size and painted once, so that its
// geometry and transforms are valid.
inline std::unique_ptr<CVesselViewCtrl> MakeChart(int width = 600, int height = 400) {
    SetSharedFolder(BuiltSharedFolder());
    auto chart = std::make_unique<CVesselViewCtrl>();
    chart->resize(width, height);
    chart->show();
    chart->grab();
    return chart;
}

// A chart without grid lines whose only visible element is pick's (null: none), so that
// nothing else is drawn or hit.
inline std::unique_ptr<CVesselViewCtrl> ChartWithOnly(CGraphElement* (*pick)(CVesselViewCtrl&)) {
    auto c = MakeChart();
    c->SetGridLinesVisible(false);
    CGraphElement* keep = pick(*c);
    for (CGraphElement* e : c->Elements()) e->Visible = e == keep;
    return c;
}

// A threshold curve over the whole default range (0.3 to 15 m in steps of 1 cm) at one
// amplitude.
inline void SetFlatCurve(CElemATC& atc, double ampl) {
    atc.DistFirstPoint = 0.3;
    atc.DistStep = 0.01;
    atc.SetNumberPoints(1471);
    for (short i = 0; i < 1471; ++i) atc.SetAmpl(i, ampl);
}

inline QImage Render(CVesselViewCtrl& chart) {
    return chart.grab().toImage();
}

// Mouse input as the user gives it.
inline void Press(CVesselViewCtrl& c, QPoint p, Qt::MouseButton b = Qt::LeftButton,
                  Qt::KeyboardModifiers m = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseButtonPress, p, c.mapToGlobal(p), b, b, m);
    QApplication::sendEvent(&c, &e);
}
inline void Move(CVesselViewCtrl& c, QPoint p, Qt::MouseButtons held = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseMove, p, c.mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(&c, &e);
}
inline void Release(CVesselViewCtrl& c, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseButtonRelease, p, c.mapToGlobal(p), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&c, &e);
}

// The waits of OnNextModal not yet served; a test's cleanup cancels them.
inline std::vector<QPointer<QTimer>>& PendingModalWaits() {
    static std::vector<QPointer<QTimer>> waits;
    return waits;
}
inline void CancelModalWaits() {
    for (QPointer<QTimer>& t : PendingModalWaits())
        if (t) delete t.data();
    PendingModalWaits().clear();
}

// Runs `act` on the next modal dialog or popup menu that opens (polling, 10 s at most).
inline void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    PendingModalWaits().push_back(timer);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        QWidget* w = QApplication::activePopupWidget();
        if (!w) w = QApplication::activeModalWidget();
        if (w) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

}  // namespace vv_test
