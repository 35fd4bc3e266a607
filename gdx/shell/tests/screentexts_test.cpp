// Words, not keys: the main window with its menus, toolbars, explorer and status bar, and the
// windows and dialogs its commands open without a connected device (with the message boxes
// shown on the way), read as a user sees them.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <set>
#include <utility>

#include "gdx/comm/protsel.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"
#include "gdx/shell/splash.h"
#include "gdx/shell/tests/shell_fixture.h"
#include "testing/root.h"
#include "testing/screen_texts.h"

#pragma GCC visibility push(hidden)

namespace {

using gdx_test::Shell;
using hv::testing::KeyLikeTexts;
using hv::testing::LooksLikeKey;

std::string Lines(const std::vector<std::string>& found) {
    std::string out;
    for (const auto& f : found) out += "\n  " + f;
    return out;
}

// Every key-like text of the windows read, once each; the boxes and dialogs that come up while
// it lives are read before they are answered (No, Cancel or OK) or closed.
class Reading {
public:
    Reading()
        : m_answerer([this](QWidget* w) {
              Read(w);
              if (auto* box = qobject_cast<QMessageBox*>(w)) {
                  QAbstractButton* b = box->button(QMessageBox::No);
                  if (!b) b = box->button(QMessageBox::Cancel);
                  if (!b) b = box->button(QMessageBox::Ok);
                  b ? b->click() : box->reject();
              } else {
                  QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
              }
          }) {}
    void Read(const QWidget* w) {
        for (const std::string& f : KeyLikeTexts(w))
            if (m_seen.insert(f).second) found.push_back(f);
    }
    std::vector<std::string> found;

private:
    std::set<std::string> m_seen;
    gdx::test::ModalAnswerer m_answerer;
};

TEST(ScreenTexts, TellsKeysFromWords) {
    for (const char* key :
         {"APPID_COMMON_DEVICE", "APPID_MDIFRM_LIVEVAL_DEVSTATUSO&K",
          "APPID_INFOSTR_DEVICE_CONNECTEDTank1", "Status: TOOLTIP_X", "FRM_LOAD", "ZQKS_CTL_OK"})
        EXPECT_TRUE(LooksLikeKey(key)) << key;
    for (const char* words : {"Device", "O&K", "Device connected: Tank1", "HART-Tag", "4-20 mA",
                              "Tank1 [ YSL 2A0 ]", "1/10 mm", "APP_"})
        EXPECT_FALSE(LooksLikeKey(words)) << words;
}

// The accelerator letter of a menu text, lower case; a null character for none.
QChar Accelerator(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] != '&') return text[i + 1].toLower();
            ++i;
        }
    return QChar();
}

TEST_F(Shell, MainWindowAndTheWindowsItsCommandsOpenSpeakInWords) {
    // The texts the suite ships.
    gdx::Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    Load({"Tank1", "Tank2"});
    gdx::WriteInstallerSettings();  // where the echo-curve chart finds its texts
    window->show();
    EXPECT_EQ(KeyLikeTexts(window.get()), std::vector<std::string>{})
        << Lines(KeyLikeTexts(window.get()));
    // Every menu and item is reached from the keyboard; one whose words carry no mark (many
    // share them with captions) gets a letter no other item of its menu has.
    std::vector<QWidget*> menus{window->menuBar()};
    for (QMenu* m : window->menuBar()->findChildren<QMenu*>()) menus.push_back(m);
    for (QWidget* m : menus) {
        std::multiset<QChar> keys;
        std::vector<std::pair<QAction*, QChar>> given;
        for (QAction* a : m->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QChar key = Accelerator(a->text());
            EXPECT_FALSE(key.isNull())
                << a->objectName().toStdString() << ": " << a->text().toStdString();
            keys.insert(key);
            if (Accelerator(gdx::AppQ(gdx::LanguageKey(a).toStdString())).isNull())
                given.emplace_back(a, key);
        }
        for (const auto& [a, key] : given)
            EXPECT_EQ(keys.count(key), 1u)
                << a->objectName().toStdString() << " shares " << QString(key).toStdString();
    }
    // Texts with a mark keep it; a shown "&&" is no mark.
    EXPECT_EQ(gdx::WithAccelerators({"&Settings", "Save", "S&&P", "-", "??"}),
              (QStringList{"&Settings", "S&ave", "S&&&P", "-", "??"}));
    // The start-up's protocol choice explains where the settings are changed later: the
    // menu and item it names exist.
    {
        gdx::Dlg_CommProtSelection choice;
        auto* note = choice.findChild<QLabel*>("lbl_CommPref");
        ASSERT_TRUE(note);
        for (const char* command : {"Mnu_View", "Mnu_CommPref"})
            EXPECT_TRUE(
                note->text().contains(gdx::WithoutAccelerator(window->Action(command)->text())))
                << note->text().toStdString() << " / " << command;
    }

    Reading reading;
    const auto run = [&](const char* command) {
        window->MenuCommand(command);
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) reading.Read(w);
    };
    // Without an active device, then with an offline one.
    for (const char* command :
         {"Mnu_AppPref", "Mnu_CommPref", "Mnu_AboutGDX", "Mnu_SearchDevice", "Mnu_NewDevice",
          "Mnu_OpenSpectra", "Mnu_CommLog", "Mnu_ViewDCChart"})
        run(command);
    gdx::o_User().SetActiveDevice(2);
    gdx::RefreshDeviceDisplay1();
    reading.Read(window.get());
    for (const char* command : {"Mnu_DeviceProperties", "Mnu_ConfigureDevice", "Mnu_General",
                                "Mnu_Tank", "Mnu_Output", "Mnu_Advanced"})
        run(command);
    EXPECT_EQ(reading.found, std::vector<std::string>{}) << Lines(reading.found);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != window.get() && w->isVisible()) w->close();
    window.reset();
    gdx::Ctx().o_Language.reset();
}

// The pages and windows of the connected simulated transmitter.
class ScreenTextsConnected : public gdx_test::ShellTransmitter {
protected:
    ScreenTextsConnected() : ShellTransmitter("", "") {}
};

TEST_F(ScreenTextsConnected, PagesOfAConnectedTransmitterSpeakInWords) {
    ASSERT_NO_FATAL_FAILURE(Start());
    gdx::Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    MakeActive(d);
    Reading reading;  // start-up boxes too
    window = std::make_unique<gdx::Mdi_GDX>();
    window->MDIForm_Load();
    window->gs_CustomizeDeviceStateOptions();
    window->show();
    for (const char* command : {"Mnu_General", "Mnu_Tank", "Mnu_Output", "Mnu_Advanced",
                                "Mnu_DeviceProperties", "Mnu_Diagnostics", "Mnu_TankDisplay"}) {
        window->MenuCommand(command);
        QCoreApplication::processEvents();
        reading.Read(window.get());
    }
    EXPECT_EQ(reading.found, std::vector<std::string>{}) << Lines(reading.found);
    window.reset();
    gdx::Ctx().o_Language.reset();
}

}  // namespace

#pragma GCC visibility pop
