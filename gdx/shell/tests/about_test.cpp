// The About box opened from the Help menu: the title, the version lines, no game link without
// the game's file.
#include <QFileInfo>
#include <QLabel>

#include "gdx/core/errors.h"
#include "gdx/core/ui/forms.h"
#include "gdx/shell/about.h"
#include "gdx/shell/tests/shell_fixture.h"

#pragma GCC visibility push(hidden)

namespace {

using gdx::AppQ;
using About = gdx_test::Shell;

TEST_F(About, AboutBoxShowsTheVersionsAndNoGameWithoutItsFile) {
    Load({});
    window->show();
    gdx::Ctx().o_AppSettings->VersionQVLProduct("3.2.1");
    gdx::Ctx().o_AppSettings->VersionIniFilePackage("");
    QString title, product, package, game;
    bool gameShown = true;
    {
        gdx::test::ModalAnswerer answerer([&](QWidget* w) {
            auto* about = qobject_cast<gdx::Frm_About*>(w);
            if (!about) return;
            title = about->windowTitle();
            product = about->findChild<QLabel*>("Lbl_Version")->text();
            package = about->findChild<QLabel*>("Lbl_IniVersion")->text();
            about->lbl_Echoburst_MouseMove();
            game = about->findChild<QLabel*>("lbl_Echoburst")->text();
            gameShown = about->findChild<QLabel*>("img_Echoburst")->isVisible();
            about->accept();
        });
        window->MenuCommand("Mnu_AboutGDX");
    }
    ASSERT_FALSE(QFileInfo(gdx::Frm_About::GameFile()).exists());
    EXPECT_TRUE(title.startsWith(gdx::Q(gdx::Ctx().ProgramTitle) + " - ")) << title.toStdString();
    EXPECT_EQ(product, AppQ("APPID_COMMON_LBLVERSION") + ": 3.2.1");
    EXPECT_EQ(package, AppQ("APPID_FRMABOUT_LBLINIVERSION") + ": ");
    EXPECT_EQ(game, " ");
    EXPECT_FALSE(gameShown);
}

// A version link that cannot open its page says so in the program's box, and names the page so
// that the user can open it another way.
TEST_F(About, AVersionLinkThatCannotOpenItsPageNamesItInTheBox) {
    Load({});
    gdx::InstallMessageBoxes();
    gdx::test::ModalAnswerer answerer;
    {
        // No program to hand the page to.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        gdx::Frm_About about(window.get());
        about.lbl_QVLVerCheck_Click();
        qputenv("PATH", path);
    }
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].contains(gdx::kDefaultDownloadPage))
        << answerer.texts[0].toStdString();
}

}  // namespace

#pragma GCC visibility pop
