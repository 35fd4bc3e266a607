// The guided forms' fixture: loopgate with the simulated HART transmitter of the guided-wave
// family on the description the suite ships for its version, as the session's active device,
// with the pictures the suite ships.
#pragma once

#include <QImage>
#include <QPointer>

#include "gdx/pages/tests/page_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_guided_test {

using gdx::Ctx;
using gdx_test::Variant;
namespace fs = std::filesystem;

class GuidedDevice : public gdx_pages_test::PageEndToEnd {
protected:
    void SetUp() override {
        PageEndToEnd::SetUp();
        // The pictures the suite ships, where the installation has them.
        const fs::path install = hv::testing::BuildDir() / "bin";
        ASSERT_TRUE(fs::exists(install / "images" / "Vorn_DeviceDisplayLevel.jpg"));
        Ctx().o_AppSettings->InstallDirPath(install.string());
    }
    // The transmitter of `family` (by default the guided-wave one) on the description the
    // suite ships for its version, connected (or not) and active.
    void StartTransmitter(bool online = true) {
        ASSERT_NO_FATAL_FAILURE(StartShipped(family, version, online));
    }
    // The command registers as the transmitter's description types them.
    std::vector<double> Commands() {
        std::vector<double> words;
        for (LONG w : CommandRegisters()) words.push_back(double(std::uint32_t(w)));
        return words;
    }
    static QVariant DeviceValue(QWidget* form, const char* control) {
        QObject* c = form->findChild<QObject*>(control);
        return c ? c->property("DeviceValue") : QVariant();
    }

    // A Vorn between the probe impedance (2A2) and the level supervision (2E0).
    std::string family = "vrn", version = "2A2";
};

}  // namespace gdx_guided_test

#pragma GCC visibility pop
