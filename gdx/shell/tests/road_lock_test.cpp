// The factory area's lock as a service engineer uses it on the demonstration's Kelt: the
// Service menu's command opens the lock window, and the device's own write-protect bit follows.
#include <QLabel>
#include <QLineEdit>

#include "gdx/core/ui/forms.h"
#include "gdx/shell/lockdialog.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;

class RoadLock : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return {"--device", "type=ysl,address=0,id=662316,ini=" + (shared / "ysl2B8.ini").string(),
                "--device", "type=klt,address=2,id=662318,ini=" + (shared / "klt2D0.ini").string(),
                "--no-hartip"};
    }
    // The factory write-protect bit as the simulated Kelt holds it.
    bool FactoryLocked() {
        const std::string v = hart->Command("dev 1 value ireg DevInfo-DeviceSWConfig");
        EXPECT_EQ(v.rfind("ok ", 0), 0u) << v;
        return (std::atol(v.c_str() + 3) & 1) != 0;
    }
};

TEST_F(RoadLock, TheKeltsFactoryAreaLocksAndUnlocksFromTheServiceMenu) {
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    std::vector<QString> states;
    StartGdx([&](QWidget* w) {
        if (auto* lock = qobject_cast<gdx::Frm_Lock*>(w)) {
            states.push_back(lock->Lbl_State->text());
            lock->Txt_Password->setText("1234");
            Click(lock, "Cmd_Lock");
        }
    });
    ASSERT_TRUE(Connect("Tank4")) << testing::PrintToString(Boxes());
    ASSERT_FALSE(FactoryLocked());

    Menu("Mnu_LockFactoryArea");
    EXPECT_EQ(Wait([&] { return FactoryLocked(); }), hv::forms::WaitResult::Done);
    Menu("Mnu_LockFactoryArea");
    EXPECT_EQ(Wait([&] { return !FactoryLocked(); }), hv::forms::WaitResult::Done);

    EXPECT_EQ(states, (std::vector<QString>{gdx::AppQ("APPID_COMMON_UNLOCKED"),
                                            gdx::AppQ("APPID_COMMON_LOCKED")}));
    EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(Boxes());
}

}  // namespace
