// The register log window against the simulated transmitter: a log started from the window
// writes its samples and draws them as the level moves, survives the window and is stopped at
// shutdown; the log file's name and base path; the start's failures.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

#include <cmath>

#include "gdx/core/language.h"
#include "gdx/core/units.h"
#include "gdx/reports/logs/logadv.h"
#include "gdx/reports/logs/logtrend.h"
#include "gdx/reports/logs/reglog.h"
#include "gdx/reports/logs/trendchart.h"
#include "gdx/reports/tests/reports_fixture.h"
#include "testing/file_dialog.h"
#include "testing/file_size_limit.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using gdx::Ctx;
using gdx::logs::frm_Log;

struct Asked {
    std::string text, title;
};

class RegisterLog : public gdx_test::ReportsTransmitter {
protected:
    void SetUp() override {
        ReportsTransmitter::SetUp();
        // The standard set: the level (mm) and a percentage.
        std::ofstream(ini / "ysl2A0.ini", std::ios::binary | std::ios::app)
            << "\n[LogArea1]\nLog1=0,1,Gauge-Level16\nLog2=0,2,Gauge-Ratio\n";
        gdx::logs::gs_LogSet() = {};
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t,
                                    const std::string& title) {
            asked.push_back({text, title});
            return answer;
        };
        logs = hv::testing::Root() / "Logs";
        fs::create_directories(logs);
    }
    static bool Until(const std::function<bool()>& done, int seconds = 60) {
        return hv::forms::WaitFor(done, std::chrono::seconds(seconds), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    // The level as the chart shows it: the millimetres in the length unit of the settings.
    static double Shown(double metres) {
        std::int32_t type = 0, code = 0;
        gdx::gs_GetUnitFromText("mm", type, code);
        return metres * 1000 *
               gdx::gfd_GetUnitFactor(type, code, Ctx().o_AppSettings->fl_GetUnits(0));
    }
    static bool Drawn(const frm_Log& w, double value) {
        const auto& points = w.fm_Trend->Chart()->Points();
        return !points.empty() && std::abs(points.back() - value) < 1e-3;
    }
    void ChooseFile(frm_Log& w, const fs::path& path) {
        QTimer::singleShot(0, [path] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<QFileDialog*>(top))
                    hv::testing::AnswerFileDialog(dlg, QString::fromStdString(path.string()));
        });
        w.cmd_SelectLogFile_Click();
    }
    bool AskedAbout(const std::string& titlePart) const {
        for (const Asked& a : asked)
            if (a.title.find(titlePart) != std::string::npos) return true;
        return false;
    }
    std::string Boxes() const {
        std::string all;
        for (const std::string& b : boxes) all += b + "\n";
        return all;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<Asked> asked;
    std::int32_t answer = 6;  // Yes
    fs::path logs;
};

TEST(RegisterLogNames, TheBasePathIsTheNameWithoutItsFileExtension) {
    struct Case {
        const char *chosen, *shown, *base;
    };
    const Case cases[] = {
        {"/d/plant.v2/run", "/d/plant.v2/run.log", "/d/plant.v2/run"},
        {"/d/run.log", "/d/run.log", "/d/run"},
        {"/d/run.LOG", "/d/run.LOG", "/d/run"},
        {"/d/run.TXT", "/d/run.log", "/d/run"},
        {"/d.x/run.a.log", "/d.x/run.a.log", "/d.x/run.a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gdx::logs::fc_LogFileName(c.chosen), c.shown) << c.chosen;
        EXPECT_EQ(gdx::logs::fc_LogBasePath(gdx::logs::fc_LogFileName(c.chosen)), c.base)
            << c.chosen;
    }
}

TEST_F(RegisterLog, ALogFromTheWindowFollowsTheLevelOutlivesTheWindowAndStopsAtShutdown) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    sim->Command("ramp 1.5 1.5 100");
    auto w = std::make_unique<frm_Log>();
    EXPECT_EQ(w->txt_RegisterSet->text().toStdString(), gdx::AppText("APPID_FRMADVLOG_STANDARD"));
    EXPECT_EQ(gdx::logs::gs_LogSet().ca_LogRegNames,
              (std::vector<std::string>{"Gauge-Level16", "Gauge-Ratio"}));
    EXPECT_TRUE(w->cmd_StartLog->isEnabled());
    EXPECT_FALSE(w->cmd_StopLog->isEnabled());
    // Another extension is replaced, not doubled.
    ChooseFile(*w, logs / "tank.TXT");
    EXPECT_EQ(w->txt_FileName->text().toStdString(), (logs / "tank.log").string());

    w->cmd_StartLog_Click();
    ASSERT_TRUE(Until([&] { return d->LogStatus && w->cmd_StopLog->isEnabled(); }));
    EXPECT_EQ(d->LogFilePathName, (logs / "tank").string());
    // The numbered files are named where the user looks for them.
    EXPECT_EQ(std::count_if(info.begin(), info.end(),
                            [](const std::string& t) {
                                return t.rfind("APPID_FRMLOG_FILESNUMBERED", 0) == 0;
                            }),
              1)
        << testing::PrintToString(info);
    ASSERT_TRUE(Until([&] { return Drawn(*w, Shown(1.5)); }))
        << w->fm_Trend->Chart()->Points().back() << " " << Read(logs / "tank0.log");
    sim->Command("ramp 3.25 3.25 100");
    ASSERT_TRUE(Until([&] { return Drawn(*w, Shown(3.25)); }));
    w->show();
    QApplication::processEvents();
    w->grab().save("/tmp/reglog_run.png");
    w->fm_Trend->s_SetGraphEnlarged(false);
    w->grab().save("/tmp/reglog_frames.png");
    const std::string file = Read(logs / "tank0.log");
    // The file names its registers for its reader.
    EXPECT_NE(file.find("Sample No\tLevel16\tRatio\r\n#\tmm\t%\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\t3250\t"), std::string::npos) << file;
    EXPECT_FALSE(fs::exists(logs / "tank.log.txt"));
    EXPECT_EQ(w->Mnu_Register.size(), 4u);  // two registers, the separator and Cancel
    // The separator is a line, not a "-" entry; every other entry is words.
    for (QAction* a : w->Mnu_Register)
        EXPECT_EQ(a->text().isEmpty(), a->isSeparator()) << a->text().toStdString();

    // Closed with No: the log runs on, and a new window takes it over.
    answer = 7;
    w.reset();
    EXPECT_TRUE(AskedAbout(gdx::AppText("APPID_FRMLOG_CMDCANCEL_CONF_MSGHEAD")));
    EXPECT_TRUE(d->LogStatus);
    asked.clear();
    answer = 6;
    w = std::make_unique<frm_Log>();
    EXPECT_TRUE(AskedAbout(gdx::AppText("APPID_FRMLOG_LOGALREADYON_HEAD") + " -> Tank1"));
    EXPECT_FALSE(w->cmd_StartLog->isEnabled());
    EXPECT_EQ(w->txt_FileName->text().toStdString(), (logs / "tank.log").string());
    sim->Command("ramp 0.75 0.75 100");
    // Converted once: the value in the display unit, not that value converted again.
    ASSERT_TRUE(Until([&] { return Drawn(*w, Shown(0.75)); }));
    std::string number, line;
    const std::int32_t before = w->LastSampleNumber();
    answer = 7;
    w.reset();

    // Shutdown asks about the running log; Yes stops it on the device.
    window = std::make_unique<gdx::Mdi_GDX>();
    QTimer answerBox;
    QObject::connect(&answerBox, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                box->button(QMessageBox::Yes)->click();
    });
    answerBox.start(50);
    window->MDIForm_QueryUnload();
    answerBox.stop();
    EXPECT_FALSE(d->LogStatus);
    EXPECT_EQ(d->fl_GetLogSample(number, line), 0);
    EXPECT_EQ(line, "");
    EXPECT_GT(before, 1);
}

// A full disk under a running log: the window says so in words while samples are lost, stops
// saying it once they are written again, and a stop that lost the last ones tells the user.
TEST_F(RegisterLog, AFullDiskIsShownWhileItLastsAndAtTheStop) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    sim->Command("ramp 1.5 1.5 100");
    auto w = std::make_unique<frm_Log>();
    ChooseFile(*w, logs / "full.log");
    w->cmd_StartLog_Click();
    ASSERT_TRUE(Until([&] { return Drawn(*w, Shown(1.5)); }));
    EXPECT_FALSE(w->lbl_WriteFailed->isVisibleTo(w.get()));
    QPixmap shot;
    {
        hv::testing::FileSizeLimit full(fs::file_size(logs / "full0.log"));
        ASSERT_TRUE(full.Ok());
        ASSERT_TRUE(Until([&] { return w->lbl_WriteFailed->isVisibleTo(w.get()); }));
        w->show();
        QApplication::processEvents();
        shot = w->grab();
    }
    shot.save("/tmp/reglog_full.png");
    sim->Command("ramp 2.5 2.5 100");
    ASSERT_TRUE(Until([&] { return Drawn(*w, Shown(2.5)); }));
    EXPECT_FALSE(w->lbl_WriteFailed->isVisibleTo(w.get()));
    EXPECT_TRUE(asked.empty()) << asked.front().text;  // no box per poll

    {
        hv::testing::FileSizeLimit full(fs::file_size(logs / "full0.log"));
        ASSERT_TRUE(Until([&] { return w->lbl_WriteFailed->isVisibleTo(w.get()); }));
        w->cmd_StopLog_Click();
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, gdx::AppText("APPID_FRMLOG_STOPPEDWITHLOSS"));
    EXPECT_FALSE(d->LogStatus);
    EXPECT_TRUE(w->cmd_StartLog->isEnabled());
    EXPECT_FALSE(w->lbl_WriteFailed->isVisibleTo(w.get()));
    answer = 6;
}

TEST_F(RegisterLog, ClosingBeforeTheFirstSampleAsksAndStopLogStopsTheWindowsDevice) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    auto w = std::make_unique<frm_Log>();
    ChooseFile(*w, logs / "early");
    w->cmd_StartLog_Click();
    ASSERT_TRUE(w->WaitingForFirstSample()) << Boxes() << w->txt_FileName->text().toStdString();
    // Closed at once: the log that would run unseen is asked about and stopped.
    answer = 6;
    w.reset();
    EXPECT_TRUE(AskedAbout(gdx::AppText("APPID_FRMLOG_CMDCANCEL_CONF_MSGHEAD")));
    std::string number, line;
    EXPECT_EQ(d->fl_StopLogRegister(), std::int32_t(0x80040500));

    w = std::make_unique<frm_Log>();
    ChooseFile(*w, logs / "again");
    w->cmd_StartLog_Click();
    ASSERT_TRUE(Until([&] { return d->LogStatus; }));
    // Another device active (none here): Stop Log still stops the log of the window's device.
    gdx::o_User().SetActiveDevice(0);
    w->cmd_StopLog_Click();
    EXPECT_FALSE(d->LogStatus);
    EXPECT_TRUE(w->cmd_StartLog->isEnabled());
    EXPECT_EQ(d->fl_StopLogRegister(), std::int32_t(0x80040500));
}

TEST_F(RegisterLog, AStartThatTheDeviceRefusesIsReportedWithItsNumber) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    frm_Log w;
    ChooseFile(w, logs / "missing" / "run");
    // The dialog does not create folders; the name stands as chosen.
    if (w.txt_FileName->text().isEmpty())
        w.txt_FileName->setText(QString::fromStdString((logs / "missing" / "run.log").string()));
    boxes.clear();
    w.cmd_StartLog_Click();
    EXPECT_TRUE(w.cmd_StartLog->isEnabled());
    EXPECT_FALSE(d->LogStatus);
    const std::string all = Boxes();
    EXPECT_NE(all.find(gdx::AppText("APPID_FRMLOG_STARTLOGFAILED")), std::string::npos) << all;
    EXPECT_EQ(all.find("Unknown"), std::string::npos) << all;
}

// The menu command opens one window, entered in the Window menu; the device's close event
// unloads it.
TEST_F(RegisterLog, TheMenuCommandOpensOneWindow) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    window = std::make_unique<gdx::Mdi_GDX>();
    window->gs_CustomizeDeviceStateOptions();
    for (int i = 0; i < 2; ++i) window->MenuCommand("Mnu_LogDeviceRegisters");
    ASSERT_EQ(window->findChildren<frm_Log*>().size(), 1);
    EXPECT_EQ(window->RegisterLog(), window->findChildren<frm_Log*>().front());
    EXPECT_EQ(Ctx().o_AppSettings->DeviceFormCount(), 1);
    d->s_CloseDeviceForms();
    ASSERT_TRUE(Until([&] { return window->findChildren<frm_Log*>().isEmpty(); }));
    EXPECT_EQ(Ctx().o_AppSettings->DeviceFormCount(), 0);
}

TEST_F(RegisterLog, TheRateBoxKeepsWholeSecondsFromOneTo1000) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    frm_Log w;
    struct Typed {
        const char *text, *shown;
    };
    for (const Typed& t : {Typed{"0", "1"}, Typed{"1001", "1000"}, Typed{"abc", "1"},
                           Typed{"", "1"}, Typed{"2.5", "2"}, Typed{"3.5", "4"}}) {
        w.txt_Update->setText(t.text);
        EXPECT_EQ(w.txt_Update->text().toStdString(), t.shown) << t.text;
    }
    struct Stepped {
        const char* from;
        bool up;
        const char* to;
    };
    for (const Stepped& s : {Stepped{"1000", true, "1000"}, Stepped{"1000", false, "998"},
                             Stepped{"1", false, "1"}, Stepped{"7", true, "8"}}) {
        w.txt_Update->setText(s.from);
        s.up ? w.UpdUpdateRate_UpClick() : w.UpdUpdateRate_DownClick();
        EXPECT_EQ(w.txt_Update->text().toStdString(), s.to) << s.from << (s.up ? " up" : " down");
    }
}

TEST_F(RegisterLog, TheSelectionDialogChangesTheLogsListsOnlyOnOK) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    auto& set = gdx::logs::gs_LogSet();
    set.ca_LogRegNames = {"Gauge-Ratio"};
    set.ca_LogRegUnits = {"%"};
    {
        gdx::logs::frm_LogAdv dialog;
        EXPECT_TRUE(dialog.opt_Standard->isChecked());
        EXPECT_EQ(dialog.lst_LogRegs->count(), 2);
        dialog.cmd_Cancel->click();
    }
    EXPECT_EQ(set.ca_LogRegNames, std::vector<std::string>{"Gauge-Ratio"});
    EXPECT_EQ(set.ca_LogRegUnits, std::vector<std::string>{"%"});
    gdx::logs::frm_LogAdv dialog;
    dialog.cmd_OK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(set.ca_LogRegNames, (std::vector<std::string>{"Gauge-Level16", "Gauge-Ratio"}));
    EXPECT_EQ(set.ca_LogRegUnits, (std::vector<std::string>{"mm", "%"}));
    EXPECT_EQ(dialog.ChosenSetText(), gdx::AppText("APPID_FRMADVLOG_STANDARD"));
}

}  // namespace

#pragma GCC visibility pop
