#include "gdx/core/ui/help.h"

#include <QTest>
#include <QTextBrowser>

#include "gdx/core/settings.h"
#include "gdx/core/ui/tests/support.h"
#include "testing/qtest_main.h"
#include "testing/root.h"

using namespace gdx;

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ResetContext();
        Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
        Ctx().o_AppSettings->InstallDirPath((hv::testing::SourceDir() / "data").string());
        Ctx().ShowBox = [this](const BoxRequest& b) { boxes.push_back(b); };
        boxes.clear();
    }

    void aScreenOpensItsTopicInAHelpWindow() {
        gs_GetHelp("ScreenID_Frm_ServicePass");
        QVERIFY(boxes.empty());
        const auto windows = HTMLHelp().Windows();
        QCOMPARE(windows.size(), std::size_t{1});
        QCOMPARE(windows[0]->documentTitle(), QString("Service mode"));
        gs_ShowHelpContents();
        QCOMPARE(HTMLHelp().Windows().size(), std::size_t{2});
        QCOMPARE(gfv_CloseHelp(), 0);
        QTRY_VERIFY(HTMLHelp().Windows().empty());
    }

    void anUnknownScreenShowsHelpNotFound() {
        gs_GetHelp("ScreenID_NoSuchForm");
        QCOMPARE(boxes.size(), std::size_t{1});
        QVERIFY(boxes[0].text.starts_with("Context sensitive help not found."));
        QVERIFY(boxes[0].text.find("Lookup failed: ScreenID_NoSuchForm, YSL, ") !=
                std::string::npos);
        QVERIFY(boxes[0].text.find("[-104]") != std::string::npos);
        QVERIFY(HTMLHelp().Windows().empty());
    }

private:
    std::vector<BoxRequest> boxes;
};

HV_QTEST_MAIN(HelpTest)
#include "help_test.moc"
