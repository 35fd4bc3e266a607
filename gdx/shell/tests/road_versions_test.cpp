// What gdx says of versions on the user's road: the HART revision each transmitter of the
// demonstration's line answers, and the About box's product and program versions.
#include <QLabel>
#include <QLineEdit>

#include "gdx/core/settings.h"
#include "gdx/pages/general.h"
#include "gdx/shell/about.h"
#include "gdx/shell/tests/road_fixture.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// The demonstration's HART line: the Ysolde, the two Vorns and the Kelt at the versions
// demo-setup.sh gives them, each answering the revision its family speaks there.
class RoadRevisions : public Road {
protected:
    std::vector<std::string> HartSimulator(const road_fs::path& shared) override {
        std::vector<std::string> args;
        for (const Transmitter& t : kLine)
            args.insert(args.end(),
                        {"--device", std::string("type=") + t.type + ",address=" + t.address +
                                         ",id=" + t.unit + ",ini=" + (shared / t.file).string()});
        args.push_back("--no-hartip");
        return args;
    }
    struct Transmitter {
        const char *name, *type, *address, *unit, *version, *file;
        const char* shown;  // the protocol field of the General page
    };
    static constexpr Transmitter kLine[] = {
        {"Tank1", "ysl", "0", "662316", "2B8", "ysl2B8.ini", "HART (rev 5)"},
        {"Tank3", "vrn", "1", "662317", "2L0", "vrn2L0.ini", "HART (rev 7)"},
        {"Tank4", "klt", "2", "662318", "2D0", "klt2D0.ini", "HART (rev 7)"},
        {"Tank6", "vrn", "3", "662319", "2A0", "vrn2A0.ini", "HART (rev 5)"}};
};

// Connected in an order in which each device follows one of the other revision, every
// transmitter's General page names the revision that device answers.
TEST_F(RoadRevisions, TheGeneralPageNamesTheRevisionEachTransmitterAnswers) {
    for (const Transmitter& t : kLine) Cfg(t.name, "HART", t.address, t.type, t.unit, t.version);
    StartGdx();
    Ctx().o_AppSettings->ShowGuidedSetupAfterConnect(false);
    for (const int k : {0, 2, 3, 1}) {
        const Transmitter& t = kLine[k];
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(Connect(t.name)) << testing::PrintToString(Boxes());
        Menu("Mnu_General");
        QPointer<QWidget> page = window->GeneralPage();
        ASSERT_TRUE(page);
        auto* protocol = page->findChild<QLineEdit*>("txt_Protocol");
        ASSERT_TRUE(protocol);
        EXPECT_EQ(protocol->text().toStdString(), t.shown);
        page->close();
        ASSERT_EQ(Wait([&] { return !window->GeneralPage(); }), hv::forms::WaitResult::Done);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

}  // namespace
