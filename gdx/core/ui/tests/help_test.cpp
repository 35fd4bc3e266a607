#include "gdx/core/ui/help.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <fstream>

#include "gdx/core/errorlog.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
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
    // The language's texts go before the application does.
    void cleanup() { Ctx().o_Language.reset(); }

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

    // Each row of the installed table opens a titled topic, whichever device is active.
    void everyInstalledScreenOpensATitledTopic() {
        std::ifstream table(hv::testing::SourceDir() / "data" / "Help" / "Lookup.txt");
        std::string line;
        std::getline(table, line);
        int rows = 0;
        for (const char* device : {"", "VRN"}) {
            Ctx().ActiveDeviceType = [device] { return std::string(device); };
            while (std::getline(table, line)) {
                const std::string screen = line.substr(0, line.find('\t'));
                if (screen.empty()) continue;
                ++rows;
                gs_GetHelp(screen);
                const auto windows = HTMLHelp().Windows();
                QVERIFY2(boxes.empty() && windows.size() == 1, screen.c_str());
                QVERIFY2(!windows[0]->documentTitle().isEmpty(), screen.c_str());
                // A tag shown as text is a topic the browser could not read as HTML.
                QVERIFY2(!windows[0]->toPlainText().contains(QRegularExpression("<[/a-zA-Z]")),
                         screen.c_str());
                gfv_CloseHelp();
                QTRY_VERIFY(HTMLHelp().Windows().empty());
            }
            table.clear();
            table.seekg(0);
            std::getline(table, line);
        }
        QVERIFY(rows > 0);
        gs_GetHelp("ScreenID_frm_Tank4");
        QCOMPARE(HTMLHelp().Windows().at(0)->documentTitle(), QString("Tank: tank shape"));
        gfv_CloseHelp();
    }

    // Help asked from a modal dialog opens above that dialog, as its own window, and is not
    // blocked by it; the dialog's end does not leave it behind.
    void helpFromAModalDialogBelongsToTheDialog() {
        QDialog dialog;
        QWidget* parent = nullptr;
        bool window = false;
        QTimer::singleShot(0, &dialog, [&] {
            gs_GetHelp("ScreenID_frm_Tank4");
            const auto windows = HTMLHelp().Windows();
            if (windows.size() == 1) {
                parent = windows[0]->parentWidget();
                window = windows[0]->isWindow();
            }
            dialog.reject();
        });
        dialog.exec();
        QCOMPARE(parent, static_cast<QWidget*>(&dialog));
        QVERIFY(window);
        gfv_CloseHelp();
    }

    // Help > Search has a field for the words: the topics holding all of them are listed as
    // links, a link opens its topic, and words no topic holds say so.
    void theSearchFindsTheTopicsThatHoldTheWords() {
        gs_ShowHelpSearch();
        QWidget* window = HTMLHelp().SearchWindow();
        QVERIFY(window);
        auto* words = window->findChild<QLineEdit*>("txt_Search");
        auto* browser = window->findChild<QTextBrowser*>("HelpWindow");
        QVERIFY(words && browser && words->isEnabled());
        words->setText("SERVICE  password");
        QTest::keyClick(words, Qt::Key_Return);
        QVERIFY2(browser->toPlainText().contains("Service mode"),
                 qPrintable(browser->toPlainText()));
        // Only topics: not the contents or the index, which name every topic.
        QVERIFY(!browser->toHtml().contains("contents.html"));
        QVERIFY(!browser->toHtml().contains("index.html"));
        const QRegularExpressionMatch link =
            QRegularExpression("href=\"([^\"]+)\"").match(browser->toHtml());
        QVERIFY(link.hasMatch());
        browser->setSource(QUrl(link.captured(1)));
        QVERIFY(!browser->documentTitle().isEmpty());
        words->setText("service nosuchwordanywhere");
        window->findChild<QPushButton*>("cmd_Find")->click();
        QCOMPARE(browser->toPlainText(), AppQ("APPID_HELPSEARCH_NOTOPIC"));
        gfv_CloseHelp();
        QTRY_VERIFY(!HTMLHelp().SearchWindow());
    }

    void anUnknownScreenShowsHelpNotFound() {
        Ctx().o_Language =
            std::make_unique<cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
        gs_GetHelp("ScreenID_NoSuchForm");
        QCOMPARE(boxes.size(), std::size_t{1});
        QVERIFY(boxes[0].text.starts_with("Context sensitive help not found."));
        // What was looked up is for the diagnostic log; the box says why and what to do.
        QVERIFY(boxes[0].text.find("Cause: The help has no topic for this window.") !=
                std::string::npos);
        QVERIFY(boxes[0].text.find("Help > Contents") != std::string::npos);
        QVERIFY(boxes[0].text.ends_with("[-104]"));
        std::ifstream log(Ctx().o_ErrorLog->Filename(), std::ios::binary);
        QVERIFY(std::string(std::istreambuf_iterator<char>(log), {})
                    .find("Lookup failed: ScreenID_NoSuchForm, YSL, ") != std::string::npos);
        QVERIFY(HTMLHelp().Windows().empty());
    }

private:
    std::vector<BoxRequest> boxes;
};

HV_QTEST_MAIN(HelpTest)
#include "help_test.moc"
