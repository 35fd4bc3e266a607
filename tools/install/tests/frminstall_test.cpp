// The CD front end: the layout of each edition, the families a hovered product lights up, and
// the set-up programs its buttons start from a fixture CD of fake set-up scripts.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "controls/widgetpack/controlkit.h"
#include "platform/win/root.h"
#include "testing/qtest_main.h"
#include "testing/root.h"
#include "testing/screen_texts.h"
#include "tools/common/errhandler.h"
#include "tools/install/frminstall.h"

using hv::install::frmInstall;
namespace fs = std::filesystem;

namespace {

using Families = QList<bool>;

// The families shown at all, in colour, and with a bold label.
Families Shown(const frmInstall& w) {
    // A family counts as shown when either of its two pictures is not hidden. isHidden() reads a
    // child's own flag, not whether it is on the screen, so this also works on a window that
    // show() was never called for, as several tests below rely on.
    Families f;
    for (int i = 0; i < hv::install::kFamilies; ++i)
        f << (!w.imgDevice[i]->isHidden() || !w.imgDeviceGrey[i]->isHidden());
    return f;
}
Families Coloured(const frmInstall& w) {
    Families f;
    for (QLabel* p : w.imgDevice) f << !p->isHidden();
    return f;
}
Families Bold(const frmInstall& w) {
    Families f;
    for (QLabel* l : w.lblDev) f << l->font().bold();
    return f;
}

// sendEvent() runs event filters and handlers before it returns, so a caller can check the result
// on its next line. It also reaches a hidden button, which the tests use. No Leave event follows:
// the highlight stays until the next Hover() or Background().
void Hover(QWidget* over) {
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(over, &enter);
}

// A move without a pressed button, 5 pixels from the right edge and halfway down. It goes straight
// to the window, so the window is the receiver whatever control may lie at that point.
void Background(frmInstall& w) {
    const QPointF at(w.width() - 5, w.height() / 2);
    QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

// A control's top in pixels; the expected places are given in twips.
int Top(const QWidget* w) {
    return w->y();
}
int Px(int twips) {
    return hv::widgetpack::Px(twips);
}

// A CD folder: the front end's program file and a set-up script per product, each of which
// leaves a file "started" beside itself. Names differ in case where the CD's may.
fs::path MakeCd() {
    // The folder is made below the test root. A test passes `cd / "Install"` as the program file,
    // and that file is not created here: the tests only need the name, because its folder is what
    // counts.
    const fs::path cd = hv::testing::Root() / "cd";
    for (const char* setup : {"QVL/Setup.exe", "kzv/setup.exe", "Utils/burstctl/Setup.exe",
                              "QVL/iniprimer.exe", "Utils/trunkswitch/Setup.exe"}) {
        const fs::path script = cd / setup;
        fs::create_directories(script.parent_path());
        // "$0" is the path the script was started by, so cd/kzv/setup.exe leaves
        // cd/kzv/setup.exe.started. The temporary stream is closed at the end of the statement,
        // before the rights are set and before a test can start the file.
        std::ofstream(script) << "#!/bin/sh\necho started > \"$0.started\"\n";
        // A newly written file has no right to run, and without it the system would refuse to
        // start the script.
        fs::permissions(script, fs::perms::owner_all);
    }
    return cd;
}

// Answers the next error boxes with OK and keeps their texts.
struct Boxes {
    QStringList texts;
    QTimer timer;
    Boxes() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer.start(10);
    }
};

}  // namespace

// Qt Test runs each private slot as a test of its own, except that a slot ending in _data supplies
// the rows for the slot named before the suffix. Each test builds its own windows, with an edition
// and mostly with a program path, so that no window state passes from one test to the next.
class InstallTest : public QObject {
    Q_OBJECT
private slots:
    void theWindowSpeaksInWords() {
        frmInstall w("QVL", "/media/cd/Install");
        w.show();
        const std::vector<std::string> keys = hv::testing::KeyLikeTexts(&w);
        // The message is an ordinary argument that may be evaluated when the check passes too,
        // hence the test for empty() before front(), which is undefined on an empty vector.
        QVERIFY2(keys.empty(), keys.empty() ? "" : keys.front().c_str());
    }

    void theSetupPathsHangBelowTheOwnFolder_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("folder");
        QTest::newRow("a folder") << "/media/cd/Install"
                                  << "/media/cd";
        // The root is the edge case: its folder is "" and not "/", so that adding "/QVL/Setup.exe"
        // gives one leading slash and not two.
        QTest::newRow("the root") << "/Install"
                                  << "";
    }
    void theSetupPathsHangBelowTheOwnFolder() {
        QFETCH(QString, program);
        QFETCH(QString, folder);
        frmInstall w("QVL", program);
        QCOMPARE(w.GetCurrDir(), folder);
        // The button's path is written with backslashes and starts with one; SetupPath() has to
        // turn them into slashes. From /media/cd/Install the result is /media/cd/QVL/Setup.exe.
        QCOMPARE(w.SetupPath("\\QVL\\Setup.exe"), folder + "/QVL/Setup.exe");
    }

    // Started through the root's link, the program's folder is the root's, not the build's.
    void withoutAProgramFileTheFolderIsTheRootsProgramFolder() {
        frmInstall w("QVL");
        QCOMPARE(w.GetCurrDir(), QString::fromStdString(hv::ProgramDir().string()));
    }

    void theQuorvelEditionOffersItsFamiliesAndHighlightsThoseAProductServes() {
        frmInstall w("QVL", "/cd/Install");
        w.show();
        QCOMPARE(w.windowTitle(), QString("Veltrane Configuration Software Installation"));
        // The positions are the indices of imgDevice, imgDeviceGrey and lblDev. This edition shows
        // 0, 1, 2 and 5, and at the start all of them in grey.
        QCOMPARE(Shown(w), Families({true, true, true, false, false, true}));
        QCOMPARE(Coloured(w), Families(6, false));
        QVERIFY(w.btnInstallKZV->isHidden());
        for (QLabel* l : w.lblInstallKZV) QVERIFY(l->isHidden());
        QVERIFY(w.btnInstallSensorBus->isHidden() && w.lblInstallSensorBus->isHidden());
        QVERIFY(!w.btnInstallQVL->isHidden() && !w.btnInstallIniFiles->isHidden());

        struct Case {
            QWidget* button;
            Families bold;
        };
        // The bold labels follow the product alone, not the edition: families 3 and 4 are expected
        // bold for some buttons although this edition shows neither. The last two buttons are
        // hidden here, yet a hover event sent to them must still give their pattern.
        const Case cases[] = {
            {w.btnInstallQVL, {true, true, true, false, false, true}},
            {w.btnInstallIniFiles, {true, true, true, false, false, true}},
            {w.btnInstallBurst, {true, false, false, true, false, true}},
            {w.btnInstallKZV, {false, false, false, true, true, false}},
            {w.btnInstallSensorBus, {false, true, true, false, false, false}},
        };
        for (const Case& c : cases) {
            const QByteArray which = c.button->objectName().toLatin1();
            Hover(c.button);
            QVERIFY2(Bold(w) == c.bold, which);
            // Only the families this edition offers change colour; the others stay hidden.
            Families coloured;
            // Colour needs both: the product serves the family and the edition enables it. For
            // btnInstallBurst the bold set is 0, 3 and 5; with 0, 1, 2 and 5 on offer, only 0 and
            // 5 turn coloured.
            for (int i = 0; i < 6; ++i) coloured << (c.bold[i] && w.DeviceEnabled[i]);
            QVERIFY2(Coloured(w) == coloured, which);
            QVERIFY2(Shown(w) == Families({true, true, true, false, false, true}), which);
        }
        // A highlight is set first, so that the two checks after Background() prove that it was
        // taken away and not merely that there was none.
        Hover(w.btnInstallBurst);
        Background(w);
        QCOMPARE(Bold(w), Families(6, false));
        QCOMPARE(Coloured(w), Families(6, false));
    }

    void theOtherEditionsLayOutTheirOwnFamiliesAndRows() {
        {
            frmInstall w("KZV", "/cd/Install");
            QCOMPARE(Shown(w), Families({false, false, false, true, true, false}));
            // The expected place is written as the form's top less the shift of this edition: 3720
            // - 3500 leaves 220 twips, and label 4 below goes from 6000 to 2500.
            QCOMPARE(Top(w.imgDeviceGrey[3]), Px(3720 - 3500));
            QCOMPARE(Top(w.lblDev[4]), Px(6000 - 3500));
            QVERIFY(w.btnInstallQVL->isHidden() && w.btnInstallIniFiles->isHidden() &&
                    w.lblInstallIniFiles->isHidden());
            QCOMPARE(Top(w.btnInstallKZV), Px(1920));
            QCOMPARE(Top(w.lblInstallKZV[1]), Px(2640));
            QVERIFY(!w.imgVeltraneLogo->isHidden());
        }
        {
            frmInstall w("VARDUNKZV", "/cd/Install");
            w.show();
            QCOMPARE(w.windowTitle(), QString("Vardun Configuration Software Installation"));
            QVERIFY(w.imgVeltraneLogo->isHidden() && w.lblInstallKZV[2]->isHidden());
            QCOMPARE(Shown(w), Families({false, false, false, true, false, false}));
            QCOMPARE(Top(w.imgVardunGrell), Px(3720 - 3500));
            // In this edition a picture of its own, imgVardunGrell, stands in for the coloured
            // picture of family 3. While the button is hovered over, both ordinary pictures of the
            // family are hidden; moving to the background brings the grey one back.
            Hover(w.btnInstallKZV);
            QVERIFY(!w.imgVardunGrell->isHidden());
            QVERIFY(w.imgDevice[3]->isHidden() && w.imgDeviceGrey[3]->isHidden());
            Background(w);
            QVERIFY(w.imgVardunGrell->isHidden() && !w.imgDeviceGrey[3]->isHidden());
        }
        {
            frmInstall w("QVLOLD", "/cd/Install");
            QCOMPARE(Shown(w), Families({false, true, true, false, false, false}));
            QCOMPARE(Top(w.imgDevice[1]), Px(3240 - 800));
            QVERIFY(w.lblInstallQVL[3]->isHidden() && w.btnInstallBurst->isHidden());
            QCOMPARE(Top(w.btnInstallIniFiles), Px(5160));
            QCOMPARE(Top(w.lblInstallIniFiles), Px(5235));
        }
        {
            // An edition name that the window does not know offers no family but keeps both
            // product buttons. Hovering must then colour nothing, since no family is enabled.
            frmInstall w("SOMETHING ELSE", "/cd/Install");
            QCOMPARE(Shown(w), Families(6, false));
            QVERIFY(!w.btnInstallQVL->isHidden() && !w.btnInstallKZV->isHidden());
            QCOMPARE(Top(w.btnInstallKZV), Px(3360));
            Hover(w.btnInstallQVL);
            QCOMPARE(Coloured(w), Families(6, false));
        }
    }

    void eachButtonStartsItsSetupProgramWithoutWaiting() {
        const fs::path cd = MakeCd();
        frmInstall w("ALL", QString::fromStdString((cd / "Install").string()));
        w.show();
        const struct {
            QAbstractButton* button;
            const char* script;
        } cases[] = {
            {w.btnInstallQVL, "QVL/Setup.exe"},
            {w.btnInstallKZV, "kzv/setup.exe"},
            {w.btnInstallBurst, "Utils/burstctl/Setup.exe"},
            {w.btnInstallIniFiles, "QVL/iniprimer.exe"},
            {w.btnInstallSensorBus, "Utils/trunkswitch/Setup.exe"},
        };
        for (const auto& c : cases) {
            const fs::path marker = cd / (std::string(c.script) + ".started");
            // A marker left from before would let the wait below succeed without any program
            // having run.
            QVERIFY(!fs::exists(marker));
            c.button->click();
            // The click returns without waiting for the script, so the marker may appear later;
            // the macro keeps the event loop running and looks again for up to 30 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(fs::exists(marker), 30000);
        }
    }

    void aMissingSetupGivesOneErrorBoxAndTheWindowStaysOpen() {
        hv::testing::StageRoot();
        hv::tools::SetProgramTitle("Install");
        const fs::path cd = MakeCd();
        fs::remove(cd / "kzv" / "setup.exe");
        {
            // Missing from the start: the button is off and says why.
            frmInstall off("ALL", QString::fromStdString((cd / "Install").string()));
            QVERIFY(!off.btnInstallKZV->isEnabled());
            QVERIFY2(off.btnInstallKZV->toolTip().contains("Insert the software CD"),
                     qPrintable(off.btnInstallKZV->toolTip()));
            QVERIFY(off.btnInstallQVL->isEnabled());
        }
        // Gone after the start: one box says what is missing and where it was looked for.
        std::ofstream(cd / "kzv" / "setup.exe") << "x";
        fs::permissions(cd / "kzv" / "setup.exe", fs::perms::owner_all);
        frmInstall w("ALL", QString::fromStdString((cd / "Install").string()));
        fs::remove(cd / "kzv" / "setup.exe");
        w.show();
        Boxes boxes;
        w.btnInstallKZV->click();
        QCOMPARE(boxes.texts.size(), 1);
        // What failed and where to put the CD's files, the cause and an action in words; the
        // button's procedure only in the diagnostic log.
        const std::string setup = (cd / "kzv" / "Setup.exe").string();
        QCOMPARE(boxes.texts.front(),
                 QString::fromStdString("The set-up program " + setup +
                                        " could not be started. It is looked for in " +
                                        (cd / "kzv").string() +
                                        ": insert the software CD, or copy its files "
                                        "there.\n\nCause: The file " +
                                        setup +
                                        " was not found.\nWhat you can do: Check the file's "
                                        "name and folder, then try again.\n\n[-2147024894]"));
        // The log is found through the program's name, so it is read under the title set at the
        // start of this test.
        std::ifstream log(hv::tools::ToolLogFile(hv::tools::ProgramName()));
        const std::string logged((std::istreambuf_iterator<char>(log)), {});
        QVERIFY2(logged.find("frmInstall.btnInstallKZV_Click: The set-up program " + setup) !=
                     std::string::npos,
                 logged.c_str());
        QVERIFY(w.isVisible());

        w.btnExit->click();
        QVERIFY(!w.isVisible());
    }

    // A set-up program on the disc that this system cannot run (the CD's Windows programs, a
    // file without the right to run): its button is off and says so; the others still start.
    void aSetupThatCannotRunHereIsOffAndSaysWhy() {
        hv::testing::StageRoot();
        const fs::path cd = MakeCd();
        // Overwriting an existing file keeps its rights, so this one may still be run and only its
        // content is wrong. The next file is the opposite case: its script is intact and only the
        // right to run is gone.
        std::ofstream(cd / "QVL" / "Setup.exe", std::ios::binary) << "MZ windows program";
        fs::permissions(cd / "Utils" / "burstctl" / "Setup.exe",
                        fs::perms::owner_read | fs::perms::owner_write);
        frmInstall w("ALL", QString::fromStdString((cd / "Install").string()));
        for (QAbstractButton* off : {w.btnInstallQVL, w.btnInstallBurst}) {
            QVERIFY(!off->isEnabled());
            QVERIFY2(off->toolTip().contains("which this computer does not start"),
                     qPrintable(off->toolTip()));
        }
        QVERIFY(w.btnInstallKZV->isEnabled() && w.btnInstallSensorBus->isEnabled());
        QVERIFY(w.btnInstallKZV->toolTip().isEmpty());
    }
};

HV_QTEST_MAIN(InstallTest)
#include "frminstall_test.moc"
