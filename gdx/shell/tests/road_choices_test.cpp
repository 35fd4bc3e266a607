// Lists chosen and stored at a user's pace on the pages of the demonstration's HART
// transmitters: an entry chosen right after a store, or chosen back, reaches the simulated
// device, and a store writes no register whose list the user left alone.
#include <QComboBox>
#include <QImage>

#include <charconv>

#include "controls/widgetpack/combobox.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/general.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

constexpr const auto& kLine = kTwoVorns;

// A user's pace: a moment between a store and the next pick, and longer from a pick to
// Store, in which a read group's report of the store arrives.
constexpr int kPickAfterStoreMs = 100;
constexpr int kStoreAfterPickMs = 1500;

// How much of the control as painted is the yellow of an unstored change.
double YellowShare(QWidget* w) {
    const QImage image = w->grab().toImage();
    int yellow = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            yellow += c.red() > 220 && c.green() > 220 && c.blue() < 80;
        }
    return image.isNull() ? 0.0 : double(yellow) / (image.width() * image.height());
}

class RoadChoices : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        return HartLine(shared, kLine);
    }
    void StartLine() {
        for (const Transmitter& t : kLine)
            Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
        StartGdx();
        Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    }
    std::optional<long> Register(std::size_t dev, const std::string& tag) {
        const std::string a = hart->Command("dev " + std::to_string(dev) + " value hreg " + tag);
        long v = 0;
        if (a.rfind("ok ", 0) != 0 ||
            std::from_chars(a.data() + 3, a.data() + a.size(), v).ec != std::errc())
            return std::nullopt;
        return v;
    }
    static void Pace(int ms) { hv::forms::SleepDoEvents(std::chrono::milliseconds(ms), nullptr); }
    // As a user picks an entry from the list.
    static void Pick(QComboBox* list, int value) {
        const int i = list->findData(value);
        ASSERT_GE(i, 0) << value;
        list->setCurrentIndex(i);
        emit list->activated(i);
    }
    // Another entry of the list, then the one it had, then the other again, each stored at a
    // user's pace and found in the simulator's register.
    void ChooseStoreAndChooseBack(gdx::pages::DevicePage* page, const char* control,
                                  std::size_t dev) {
        auto* box = page->findChild<hv::widgetpack::ctx_GDXComboBox*>(control);
        ASSERT_TRUE(box && box->isVisibleTo(page) && box->isEnabled()) << control;
        auto* list = box->findChild<QComboBox*>();
        const std::string tag = box->DeviceTag().toStdString();
        const auto was = Register(dev, tag);
        ASSERT_TRUE(was) << tag;
        ASSERT_EQ(Wait([&] { return box->DeviceValue() == *was && !box->WaitingForData(); }),
                  hv::forms::WaitResult::Done);
        int other = -1;
        for (int i = 0; i < list->count() && other < 0; ++i)
            if (list->itemData(i).toInt() != *was) other = list->itemData(i).toInt();
        ASSERT_GE(other, 0);
        const int a = int(*was);
        for (const int value : {other, a, other}) {
            SCOPED_TRACE(value);
            Pace(kPickAfterStoreMs);
            ASSERT_NO_FATAL_FAILURE(Pick(list, value));
            Pace(kStoreAfterPickMs);
            EXPECT_EQ(list->currentData().toInt(), value) << "the pick was undone";
            page->cmd_Store_Click();
            EXPECT_EQ(Register(dev, tag), value);
        }
        // Once the reports have come, the list shows what the device holds.
        EXPECT_EQ(Wait([&] { return box->DeviceValue() == other; }, std::chrono::seconds(10)),
                  hv::forms::WaitResult::Done);
        Pace(kStoreAfterPickMs);
        EXPECT_EQ(box->DeviceValue(), other);
        EXPECT_EQ(list->currentData().toInt(), other);
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
};

TEST_F(RoadChoices, TheSecondaryVariableChosenAtAUsersPaceReachesTheDevice) {
    StartLine();
    for (std::size_t dev = 0; dev < std::size(kLine); ++dev) {
        SCOPED_TRACE(kLine[dev].name);
        ASSERT_TRUE(Connect(kLine[dev].name)) << testing::PrintToString(Boxes());
        Menu("Mnu_Output");
        auto* page = qobject_cast<gdx::pages::DevicePage*>(window->OutputPage());
        ASSERT_TRUE(page);
        page->SelectTab(0);
        ChooseStoreAndChooseBack(page, "ctx_cboSV", dev);
        page->close();
        ASSERT_EQ(Wait([&] { return !window->OutputPage(); }), hv::forms::WaitResult::Done);
    }
}

// The HART 5 Vorn's burst command on the General page's first tab.
TEST_F(RoadChoices, TheBurstCommandChosenAtAUsersPaceReachesTheDevice) {
    StartLine();
    ASSERT_TRUE(Connect("Tank6")) << testing::PrintToString(Boxes());
    Menu("Mnu_General");
    auto* page = qobject_cast<gdx::pages::Frm_General*>(window->GeneralPage());
    ASSERT_TRUE(page);
    page->SelectTab(0);
    ChooseStoreAndChooseBack(page, "ctx_cboBurstModeCmdNo", 2);
}

// On the HART 7 Kelt the burst command is chosen from a plain list, which shows its first
// entry for a number it does not have: a store of the tab without a choice writes nothing
// there, a choice is written and kept as uploaded.
TEST_F(RoadChoices, TheHart7BurstCommandIsWrittenOnlyWhenChosen) {
    StartLine();
    ASSERT_TRUE(Connect("Tank4")) << testing::PrintToString(Boxes());
    Menu("Mnu_General");
    auto* page = qobject_cast<gdx::pages::Frm_General*>(window->GeneralPage());
    ASSERT_TRUE(page);
    page->SelectTab(0);
    auto* list = page->findChild<QComboBox*>("cbo_BurstCmdNum1H7");
    ASSERT_TRUE(list);
    ASSERT_EQ(Wait([&] { return list->isVisibleTo(page) && list->isEnabled(); }),
              hv::forms::WaitResult::Done);
    const std::string tag = "HartAux-BurstCmdNumber1";
    const auto was = Register(1, tag);
    ASSERT_TRUE(was);
    const auto uploaded = [&] {
        const std::string cfg = RoadRead(config / "Tank4.cfg");
        const std::string key = "\n" + tag + "=";
        const auto at = cfg.find(key, cfg.find("[UPLOADED]"));
        return at == std::string::npos
                   ? std::string()
                   : cfg.substr(at + key.size(), cfg.find('\r', at + 1) - at - key.size());
    };
    const std::string before = uploaded();

    page->cmd_Store_Click();
    EXPECT_EQ(Register(1, tag), was);
    EXPECT_EQ(uploaded(), before);

    // The list cannot be typed into: the style paints its face from other roles than an
    // entry's, and the mark of a change must show on it all the same.
    EXPECT_LT(YellowShare(list), 0.05);
    list->setCurrentIndex(1);  // "%Range/Current", command 2
    emit list->activated(1);
    EXPECT_GT(YellowShare(list), 0.15);
    page->cmd_Store_Click();
    EXPECT_EQ(Register(1, tag), 2);
    EXPECT_EQ(uploaded(), "2");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

}  // namespace
