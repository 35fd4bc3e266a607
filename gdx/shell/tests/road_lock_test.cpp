// The device lock dialog on the user's road: its padlock and its state line follow what the
// demonstration's transmitter reports, and the factory area's lock reaches the Kelt.
#include <QLabel>
#include <QLineEdit>

#include "gdx/core/language.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/shell/lockdialog.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;

// The padlock's right leg, just above the body: steel when closed, clear when open.
TEST(Padlock, TheShackleEntersTheBodyOnlyWhenClosed) {
    static int argc = 1;
    static char name[] = "gdx";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    const QImage closed = gdx::Frm_Lock::Padlock(true).toImage();
    const QImage open = gdx::Frm_Lock::Padlock(false).toImage();
    EXPECT_GT(qAlpha(closed.pixel(34, 22)), 200);
    EXPECT_EQ(qAlpha(open.pixel(34, 22)), 0);
    // The whole shackle stays in the picture; the left leg and the body are the same in both.
    for (int x = 0; x < open.width(); ++x) EXPECT_EQ(qAlpha(open.pixel(x, 0)), 0) << x;
    EXPECT_GT(qAlpha(open.pixel(14, 22)), 200);
    EXPECT_EQ(closed.pixel(12, 40), open.pixel(12, 40));
}

// The transmitter's configuration set locked and unlocked in the simulator: the dialog opened
// from the menu shows the open padlock and the unlock prompt on a locked configuration, the
// closed padlock and the lock prompt on an unlocked one, with the state in words beside it.
TEST_F(Road, TheLockDialogShowsThePadlockOfWhatOkWillDo) {
    struct Shown {
        QString picture, state, prompt;
        QImage image;
    };
    std::optional<Shown> shown;
    StartGdx([&](QWidget* w) {
        if (auto* lock = qobject_cast<gdx::Frm_Lock*>(w)) {
            shown = Shown{gdx::ReadAttributes(lock->pic_Lock).picture, lock->Lbl_State->text(),
                          lock->Lbl_Password->text(), lock->pic_Lock->pixmap().toImage()};
            lock->reject();
        }
    });
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    // 16: the status word's write-protect bit.
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        ASSERT_EQ(hart->Command(std::string("dev 0 setvalue ireg Standard-DeviceStatus ") +
                                (locked ? "16" : "0")),
                  "ok\n");
        const QString state = gdx::AppQ(locked ? "APPID_COMMON_LOCKED" : "APPID_COMMON_UNLOCKED");
        const auto open = [&] {
            shown.reset();
            Menu("Mnu_LockDevice");
            return Wait([&] { return shown.has_value(); }) == hv::forms::WaitResult::Done;
        };
        // The server answers from what it polled a moment ago: the dialog shows the new state
        // once its poll has seen it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (open() && shown->state != state && std::chrono::steady_clock::now() < deadline)
            Wait([] { return false; }, std::chrono::seconds(1));
        ASSERT_TRUE(shown) << testing::PrintToString(Boxes());
        EXPECT_EQ(shown->state, state);
        EXPECT_EQ(shown->picture, locked ? "Unlock" : "Lock");
        EXPECT_EQ(shown->image, gdx::Frm_Lock::Padlock(!locked).toImage());
        EXPECT_EQ(shown->prompt,
                  gdx::AppQ(locked ? "APPID_FRMLOCK_LBLPASSWORD_ENTERPASSWORDTOUNLOCK"
                                   : "APPID_FRMLOCK_LBLPASSWORD_ENTERPASSWORDTOLOCK"));
    }
}

class RoadLock : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return {
            "--device",   "type=ysl,address=0,id=662316,ini=" + (shared / "ysl2B8.ini").string(),
            "--device",   "type=klt,address=2,id=662318,ini=" + (shared / "klt2D0.ini").string(),
            "--device",   "type=vrn,address=1,id=662317,ini=" + (shared / "vrn2L0.ini").string(),
            "--no-hartip"};
    }
    // The factory write-protect bit as the simulated device `dev` holds it.
    bool FactoryLocked(int dev) {
        const std::string v =
            hart->Command("dev " + std::to_string(dev) + " value ireg DevInfo-DeviceSWConfig");
        EXPECT_EQ(v.rfind("ok ", 0), 0u) << v;
        return (std::atol(v.c_str() + 3) & 1) != 0;
    }
    // Locks and unlocks the factory area of the named device from the Service menu; the
    // lock window shows the state it found each time.
    void LockAndUnlock(const char* tank, int dev) {
        std::vector<QString> states;
        StartGdx([&](QWidget* w) {
            if (auto* lock = qobject_cast<gdx::Frm_Lock*>(w)) {
                states.push_back(lock->Lbl_State->text());
                lock->Txt_Password->setText("1234");
                Click(lock, "Cmd_Lock");
            }
        });
        ASSERT_TRUE(Connect(tank)) << testing::PrintToString(Boxes());
        ASSERT_FALSE(FactoryLocked(dev));

        Menu("Mnu_LockFactoryArea");
        EXPECT_EQ(Wait([&] { return FactoryLocked(dev); }), hv::forms::WaitResult::Done);
        Menu("Mnu_LockFactoryArea");
        EXPECT_EQ(Wait([&] { return !FactoryLocked(dev); }), hv::forms::WaitResult::Done);

        EXPECT_EQ(states, (std::vector<QString>{gdx::AppQ("APPID_FRMLOCK_FACTORYAREA_UNLOCKED"),
                                                gdx::AppQ("APPID_FRMLOCK_FACTORYAREA_LOCKED")}));
        EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(Boxes());
    }
};

TEST_F(RoadLock, TheKeltsFactoryAreaLocksAndUnlocksFromTheServiceMenu) {
    Cfg("Tank4", "HART", "2", "klt", "662318", "2D0");
    LockAndUnlock("Tank4", 1);
}

TEST_F(RoadLock, TheVornsFactoryAreaLocksAndUnlocksFromTheServiceMenu) {
    Cfg("Tank3", "HART", "1", "vrn", "662317", "2L0");
    LockAndUnlock("Tank3", 2);
}

}  // namespace
