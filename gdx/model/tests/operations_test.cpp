// The device's long operations end to end against loopgate and the simulated HART
// transmitter: backup and uploads on the progress dialog, the register log, the
// communication log, the configuration report's queries and the device program requests.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "gdx/core/errors.h"
#include "gdx/core/shell.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/win/profile.h"
#include "platform/win/root.h"
#include "testing/file_size_limit.h"

namespace {

using namespace gdx_test;

TEST(UploadFailedTagList, ListsAtMostFifteenThenTheMoreFailedText) {
    auto tags = [](int n) {
        std::vector<std::string> t;
        for (int k = 1; k <= n; ++k) t.push_back("T" + std::to_string(k));
        return t;
    };
    EXPECT_EQ(gdx::UploadFailedTagList({}), "");
    EXPECT_EQ(gdx::UploadFailedTagList(tags(2)), "\r\nT1\r\nT2");
    const std::string fifteen = gdx::UploadFailedTagList(tags(15));
    EXPECT_NE(fifteen.find("\r\nT15"), std::string::npos);
    EXPECT_EQ(fifteen.find("APPID_UPLOAD_MOREFAILED"), std::string::npos);  // none follow
    const std::string twenty = gdx::UploadFailedTagList(tags(20));
    EXPECT_NE(twenty.find("\r\nT15\r\nAPPID_UPLOAD_MOREFAILED"), std::string::npos) << twenty;
    EXPECT_EQ(twenty.find("T16"), std::string::npos);
}

class Operations : public ModelEndToEnd {
protected:
    void SetUp() override {
        ModelEndToEnd::SetUp();
        Ctx().ProgressBarChanged = [this](const auto& dlg) {
            if (dlg.Shown) values.push_back(dlg.Value);
            if (onProgress) onProgress(dlg);
        };
    }
    std::string Cfg() { return ReadAll(cfg / "Plant" / "Tank1.cfg"); }
    void SetNew(const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
        hv::linkhub::CCfgFile f;
        const std::string path = (cfg / "Plant" / "Tank1.cfg").string();
        ASSERT_EQ(f.Open(path), S_OK);
        for (const auto& [k, v] : entries) ASSERT_EQ(f.SetNew(k, v), S_OK);
        ASSERT_EQ(f.Save(path), S_OK);
    }
    std::vector<std::int32_t> values;
    std::function<void(const gdx::GdxContext::ProgressDialog&)> onProgress;
};

TEST_F(Operations, BackupShowsProgressAndHoldsTheDevicesRegisters) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path bak = hv::testing::Root() / "Tank1.bak";
    Ctx().gl_BackupStatus = -1;
    EXPECT_EQ(d->fl_Backup(bak.string(), false), 0);
    EXPECT_FALSE(Ctx().Frm_ProgressBar.Shown);
    EXPECT_EQ(Ctx().Frm_ProgressBar.i_stopcontext, 1);
    EXPECT_TRUE(Ctx().b_BackUpComplete);
    EXPECT_EQ(Ctx().gl_BackupStatus, 0);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 9900);  // the last progress event, 99 percent of 10000
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_INFOSTR_DEV_BACKUP_SUCCESSFUL"),
              info.end());
    EXPECT_NE(Section(ReadAll(bak), "HREG").find("Gauge-Damping=42"), std::string::npos)
        << ReadAll(bak);

    // The configuration report reads that backup back.
    EXPECT_EQ(user->fl_LoadFilesForConfigRpt(bak.string()), 0);
    std::vector<std::string> names, infoValues;
    EXPECT_EQ(user->fl_GetDeviceInformation(bak.string(), names, infoValues), 0);
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(names.size(), infoValues.size());
    std::vector<std::string> prefixes{"stale"}, regs, regValues, types, units;
    EXPECT_EQ(user->fl_CompareBackupnIni(bak.string(), prefixes, regs, regValues, types, units), 0);
    const auto damping = std::find(regs.begin(), regs.end(), "Gauge-Damping");
    ASSERT_NE(damping, regs.end());
    EXPECT_EQ(regValues[size_t(damping - regs.begin())], "42");
    // The entry queries translate gdx's register kind: 0 holding, 1 input.
    std::vector<std::string> tags{"stale"}, tagValues;
    EXPECT_EQ(user->fl_GetEnumEntriesCfgRpt(0, "Modbus-Parity", tags, tagValues), 0);
    EXPECT_FALSE(tags.empty());
    EXPECT_EQ(tags.size(), tagValues.size());
    EXPECT_NE(user->fl_GetEnumEntriesCfgRpt(1, "Modbus-Parity", tags, tagValues), 0);
    EXPECT_TRUE(tags.empty());  // erased after a failed query

    EXPECT_NE(user->fl_LoadFilesForConfigRpt((hv::testing::Root() / "none.bak").string()), 0);
}

TEST_F(Operations, FailedBackupReportedOnItsOwnAndSilentlyInAnArchive) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string unwritable = (hv::testing::Root() / "missing" / "Tank1.bak").string();

    // On its own: the dialog closes and an error box shows the failure.
    boxes.clear();
    EXPECT_EQ(d->fl_Backup(unwritable, false), 0);
    EXPECT_TRUE(Ctx().b_BackUpComplete);
    EXPECT_NE(Ctx().gl_BackupStatus, 0);
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_ERRSTR_BACKUP_FAILED"), info.end());
    EXPECT_EQ(boxes.size(), 1u);

    // In an archive: no dialog of its own, the archive's bar advances by 20, nothing shown.
    boxes.clear();
    values.clear();
    bool shown = false;
    onProgress = [&](const auto& dlg) { shown = shown || dlg.Shown; };
    Ctx().b_ArchiveInProgress = true;
    Ctx().Frm_ProgressBar.i_stopcontext = 7;
    Ctx().Frm_ProgressBar.Value = 100;
    std::vector<std::int32_t> archiveBar;
    Ctx().ProgressBarChanged = [&](const auto& dlg) { archiveBar.push_back(dlg.Value); };
    EXPECT_EQ(d->fl_Backup(unwritable, false), 0);
    EXPECT_EQ(hv::forms::WaitFor([] { return Ctx().b_BackUpComplete; }, std::chrono::seconds(60),
                                 &Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(boxes.empty());
    ASSERT_FALSE(archiveBar.empty());
    for (size_t k = 0; k < archiveBar.size(); ++k)
        EXPECT_EQ(archiveBar[k], 100 + 20 * std::int32_t(k + 1));
}

// A Kelt whose description lacks the curve's length register: the backup keeps the registers
// and its message names the register it lacks.
TEST_F(Operations, BackupWithoutTheCurveLengthRegisterNamesIt) {
    std::string text = ReadAll(hv::testing::BuildDir() / "shared" / "klt2A0.ini");
    for (size_t at; (at = text.find("AtcRawHeader-SignalLen")) != std::string::npos;)
        text.replace(at, 22, "AtcRawHeader-Renamed");
    std::ofstream(ini / "klt2A0.ini", std::ios::binary) << text;
    SharedDescriptions({"klt2A0.ini"}, text);
    sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
        "hartsim", std::vector<std::string>{
                       "--device", "type=klt,ini=" + (ini / "klt2A0.ini").string(), "--no-hartip"});
    ASSERT_FALSE(sim->Pty().empty());
    ASSERT_NO_FATAL_FAILURE(ConnectActive("klt", "2A0", true));

    const fs::path bak = hv::testing::Root() / "Tank1.bak";
    boxes.clear();
    EXPECT_EQ(d->fl_Backup(bak.string(), false), 0);
    EXPECT_TRUE(Ctx().b_BackUpComplete);
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_ERRSTR_BACKUP_NO_CURVE_LENGTH"),
              info.end());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_ERRSTR_BACKUP_NO_CURVE_LENGTH"), std::string::npos) << boxes[0];
    EXPECT_NE(Section(ReadAll(bak), "HREG").find("HART-Tag="), std::string::npos) << ReadAll(bak);
}

// A register the device gives no valid value of (a date no calendar has) ends the backup
// after a bounded wait, and the message names it instead of only saying "incomplete".
TEST_F(Operations, ABackupNamesTheRegisterThatDidNotCome) {
    ASSERT_NO_FATAL_FAILURE(StartShipped("ysl", "2B8"));
    const std::string section = hv::testing::ShippedSection("ysl2B8.ini", "HREG");
    const size_t at = section.find(",HART-Date,");
    ASSERT_NE(at, std::string::npos);
    const int number = std::atoi(section.c_str() + at + 11);
    ASSERT_EQ(sim->Command("set hreg " + std::to_string(number) + " 3368 121"), "ok\n");

    const fs::path bak = hv::testing::Root() / "Tank1.bak";
    boxes.clear();
    EXPECT_EQ(d->fl_Backup(bak.string(), false), 0);
    EXPECT_TRUE(Ctx().b_BackUpComplete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_ERRSTR_BACKUP_REGISTERS_NOT_READ"), std::string::npos)
        << boxes[0];
    // The name the message is given (the suite runs without the language file).
    char named[64] = {};
    GetPrivateProfileStringA("INFO", "Registers_Not_Read", "", named, sizeof named,
                             bak.string().c_str());
    EXPECT_STREQ(named, "HART-Date");
    EXPECT_NE(Section(ReadAll(bak), "HREG").find("HART-Tag="), std::string::npos);
}

TEST_F(Operations, StoppedBackupLeavesThePreviousFileWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path bak = hv::testing::Root() / "Tank1.bak";
    const std::string previous = "[INFO]\r\nTime_Stamp=earlier\r\n[HREG]\r\nGauge-Damping=7\r\n";
    std::ofstream(bak, std::ios::binary) << previous;
    bool cancelled = false;
    onProgress = [&](const auto& dlg) {
        if (dlg.Shown && dlg.Value > 0 && !cancelled) {
            cancelled = true;
            QTimer::singleShot(0, [&] { gdx::gs_ProgressBarCancel(*d); });
        }
    };
    boxes.clear();
    EXPECT_EQ(d->fl_Backup(bak.string(), true), 0);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(Ctx().b_BackUpCancelInvoked);
    EXPECT_FALSE(Ctx().Frm_ProgressBar.Shown);
    EXPECT_EQ(ReadAll(bak), previous);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Operations, ProgramEndStopsARunningBackup) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path bak = hv::testing::Root() / "Tank1.bak";
    onProgress = [&](const auto& dlg) {
        if (dlg.Shown && dlg.Value > 0) Ctx().gb_EndProgram = true;
    };
    EXPECT_EQ(d->fl_Backup(bak.string(), true), std::int32_t(E_ABORT));
    EXPECT_FALSE(Ctx().Frm_ProgressBar.Shown);
    EXPECT_FALSE(fs::exists(bak));  // stopped before anything was written
}

TEST_F(Operations, OfflineChangesUploadedAndRecorded) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(SetNew({{u"Gauge-Damping", u"61"}}));
    EXPECT_EQ(d->fl_UploadModifiedRegisters(), 0);
    EXPECT_EQ(Ctx().Frm_ProgressBar.i_stopcontext, 2);
    EXPECT_TRUE(Ctx().Frm_ProgressBar.b_UploadSuccess);
    EXPECT_NE(sim->Command("get hreg 5").find("61"), std::string::npos);
    EXPECT_NE(Section(Cfg(), "UPLOADED").find("Gauge-Damping=61"), std::string::npos) << Cfg();
    EXPECT_EQ(Section(Cfg(), "NEW").find("Gauge-Damping"), std::string::npos) << Cfg();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "APPID_UPLOAD_SUCCESS");
    EXPECT_FALSE(values.empty());
}

// A change the device could not take as it stands keeps every change from the device: the box
// names its line and why, and the changes all stay to be made.
TEST_F(Operations, AnUploadWithAChangeTheDeviceCannotTakeWritesNoneAndKeepsThemAll) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string held = sim->Command("get hreg 5");
    ASSERT_NO_FATAL_FAILURE(SetNew({{u"Gauge-Damping", u"62"}, {u"Modbus-Parity", u"no number"}}));
    boxes.clear();
    EXPECT_EQ(d->fl_UploadModifiedRegisters(), 0);
    EXPECT_FALSE(Ctx().Frm_ProgressBar.b_UploadSuccess);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_UPLOAD_REFUSED\r\nAPPID_UPLOAD_REFUSED_NOTNUMBER"),
              std::string::npos)
        << boxes[0];
    EXPECT_EQ(sim->Command("get hreg 5"), held);
    const std::string file = Cfg();
    EXPECT_EQ(Section(file, "UPLOADED").find("Gauge-Damping=62"), std::string::npos) << file;
    EXPECT_NE(Section(file, "NEW").find("Modbus-Parity=no number"), std::string::npos) << file;
    EXPECT_NE(Section(file, "NEW").find("Gauge-Damping=62"), std::string::npos) << file;
}

// The box of an upload to a device that has gone silent names the device, says why in words
// and what to do, and keeps the number at its end.
TEST_F(Operations, AnUploadToASilentDeviceSaysWhichDeviceDidNotAnswerAndWhatToDo) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    gdx::o_ActiveDevice() = d;
    ASSERT_NO_FATAL_FAILURE(SetNew({{u"Gauge-Damping", u"64"}}));
    sim->Command("fault silent");
    boxes.clear();
    EXPECT_EQ(d->fl_UploadModifiedRegisters(), 0);
    EXPECT_FALSE(Ctx().Frm_ProgressBar.b_UploadSuccess);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& box = boxes[0];
    EXPECT_NE(box.find("Gauge-Damping"), std::string::npos) << box;
    EXPECT_NE(box.find("Cause: Tank1 did not answer at HART address 0."), std::string::npos) << box;
    EXPECT_NE(box.find("What you can do: Check the cable"), std::string::npos) << box;
    EXPECT_TRUE(box.ends_with("]")) << box;
    gdx::o_ActiveDevice().reset();
    Ctx().o_Language.reset();
}

// A backup's upload that the device cuts off by falling silent: the box names the registers
// left unwritten and says that the others were written and another upload writes the rest,
// which it does once the device answers again. A list too long for the box is kept whole in
// the information window, which the box then points to.
TEST_F(Operations, AnUploadCutOffPartwaySaysWhatWasWrittenAndTheNextUploadFinishesIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    gdx::o_ActiveDevice() = d;
    const fs::path bak = hv::testing::Root() / "Tank1.bak";
    ASSERT_EQ(d->fl_Backup(bak.string(), false), 0);
    ASSERT_EQ(Ctx().gl_BackupStatus, 0);
    const struct {
        const char* fault;
        std::string says;
        bool listed;
    } cases[] = {
        {"fault silent after 1 cmd 136",
         "\r\n\r\nThe registers not named here were written. Once the cause is put right, "
         "upload again: that writes the registers left.",
         false},
        {"fault silent",
         "\r\nand 2 further registers.\r\n\r\nThe registers named neither here nor in the "
         "information window were written; the information window lists every register left "
         "unwritten.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        sim->Command("set hreg 5 17");
        ASSERT_EQ(sim->Command(c.fault).rfind("ok", 0), 0u);
        boxes.clear();
        info.clear();
        EXPECT_EQ(d->fl_UploadConfiguration(bak.string()), 0);
        EXPECT_FALSE(Ctx().Frm_ProgressBar.b_UploadSuccess);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("Gauge-Damping\r\n"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(c.says), std::string::npos) << boxes[0];
        const bool kept = std::any_of(info.begin(), info.end(), [](const std::string& line) {
            return line.starts_with("The upload left these registers unwritten: ") &&
                   line.find("Gauge-Damping, ") != std::string::npos &&
                   line.ends_with(", Display-Mask");
        });
        EXPECT_EQ(kept, c.listed);
        ASSERT_EQ(sim->Command("fault none").rfind("ok", 0), 0u);
        boxes.clear();
        EXPECT_EQ(d->fl_UploadConfiguration(bak.string()), 0);
        EXPECT_TRUE(Ctx().Frm_ProgressBar.b_UploadSuccess) << (boxes.empty() ? "" : boxes[0]);
        EXPECT_NE(sim->Command("get hreg 5").find("42"), std::string::npos);
    }
    gdx::o_ActiveDevice().reset();
    Ctx().o_Language.reset();
}

TEST_F(Operations, ConfigurationFileUploadedToTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path other = hv::testing::Root() / "Other.cfg";
    std::ofstream(other, std::ios::binary) << "[INFO]\r\n[UPLOADED]\r\nGauge-Damping=63\r\n";
    EXPECT_EQ(d->fl_UploadConfiguration(other.string()), 0);
    EXPECT_EQ(Ctx().Frm_ProgressBar.i_stopcontext, 3);
    EXPECT_TRUE(Ctx().Frm_ProgressBar.b_UploadSuccess);
    EXPECT_NE(sim->Command("get hreg 5").find("63"), std::string::npos);
    EXPECT_NE(Section(Cfg(), "UPLOADED").find("Gauge-Damping=63"), std::string::npos) << Cfg();
    EXPECT_NE(std::find(info.begin(), info.end(), "APPID_INFOSTR_CONFIGURATION_UPLOADED"),
              info.end());

    // A value the device could not take as it stands: nothing is written, and the box says
    // which line and why.
    boxes.clear();
    std::ofstream(other, std::ios::binary) << "[INFO]\r\n[UPLOADED]\r\nGauge-Damping=\r\n";
    EXPECT_EQ(d->fl_UploadConfiguration(other.string()), 0);
    EXPECT_FALSE(Ctx().Frm_ProgressBar.b_UploadSuccess);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_UPLOAD_REFUSED\r\nAPPID_UPLOAD_REFUSED_EMPTY\r\n\r\n"
                            "APPID_UPLOAD_REFUSED_TODO"),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(sim->Command("get hreg 5").find("63"), std::string::npos);

    // A file the client cannot read fails at its completion with "N/A" for the tags.
    boxes.clear();
    EXPECT_EQ(d->fl_UploadConfiguration((hv::testing::Root() / "none.cfg").string()), 0);
    EXPECT_FALSE(Ctx().Frm_ProgressBar.b_UploadSuccess);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_UPLOADCFG_FAILED APPID_UPLOAD_NOTWRITTEN\r\nN/A"),
              std::string::npos)
        << boxes[0];
}

TEST_F(Operations, RegisterLogStartedSampledAndStopped) {
    std::ofstream(ini / "ysl2A0.ini", std::ios::app)
        << "\r\n[LogArea1]\r\nLog1=0,1,Gauge-Damping\r\n";
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::string> ids{"kept"}, units{"kept"};
    EXPECT_EQ(d->fl_GetLogRegisters(2, ids, units), 0);
    EXPECT_EQ(ids, std::vector<std::string>{"kept"});
    EXPECT_EQ(d->fl_GetLogRegisters(0, ids, units), 0);
    EXPECT_EQ(ids, std::vector<std::string>{"Gauge-Damping"});
    EXPECT_EQ(units, std::vector<std::string>{"s"});

    const fs::path base = hv::testing::Root() / "damping";
    EXPECT_EQ(d->fl_LogRegister(ids, "one", base.string()), 13);
    ASSERT_EQ(d->fl_LogRegister(ids, "1", base.string()), 0);
    EXPECT_EQ(d->fl_LogRegister(ids, "1", base.string()), std::int32_t(0x80040501));
    std::string number, sample;
    EXPECT_EQ(hv::forms::WaitFor(
                  [&] {
                      d->fl_GetLogSample(number, sample);
                      return !number.empty() && number != "1";
                  },
                  std::chrono::seconds(60), &Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(sample, "42");
    EXPECT_EQ(d->fl_StopLogRegister(), 0);
    EXPECT_EQ(d->fl_StopLogRegister(), std::int32_t(0x80040500));
    EXPECT_NE(ReadAll(fs::path(base.string() + "0.log")).find("\t42\r\n"), std::string::npos)
        << ReadAll(fs::path(base.string() + "0.log"));
}

TEST_F(Operations, CommunicationLogReachesTheLogWindow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::string> lines;
    Ctx().Shell.WriteCommLog = [&](const std::vector<std::string>& l) {
        lines.insert(lines.end(), l.begin(), l.end());
    };
    ASSERT_EQ(user->fl_LogCommunication("HART", true), 0);
    EXPECT_EQ(hv::forms::WaitFor(
                  [&] {
                      Variant v;
                      d->fl_GetSingleRegValue("Gauge-Damping", 0, v);
                      return !lines.empty();
                  },
                  std::chrono::seconds(60), &Ctx().gb_EndProgram),
              hv::forms::WaitResult::Done);
    EXPECT_EQ(user->fl_LogCommunication("HART", false), 0);
}

TEST_F(Operations, ProgramRequestsPassTheClientsRefusalOn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::int32_t connection = -1;
    // Without the upload form's sink nothing is sent.
    EXPECT_LT(d->fl_UploadCRYfile("x.cry", 3, connection), 1);
    d->s_IntializeUploadCRY();
    const std::int32_t blocks =
        d->fl_UploadCRYfile((hv::testing::Root() / "none.cry").string(), 3, connection);
    EXPECT_LT(blocks, 0);
    EXPECT_EQ(connection, -1);
}

}  // namespace

namespace sample {

// A failure met on the device, with what the box would say could not be done.
struct Failure {
    const char* what;
    std::int32_t code;
    gdx::ErrorContext context;
};

std::string Hex(std::int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(n));
    return text;
}

}  // namespace sample

// The error texts as a user sees them, with the device failing as the codes say: a silent
// transmitter, a register its description lacks, a value out of its range, a full disk. Every
// code of gdx's tables is put with these circumstances; 100 of them, drawn at random, are
// written to <root>/logs/error-sample.txt (and $HV_ERROR_SAMPLE) to be read as a user would,
// and each must say what failed, why and what to do.
TEST_F(Operations, ErrorTextsWithAFailingDeviceNameWhatWhyAndWhatToDo) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    MakeActive(d);
    Ctx().RegisterName = [](const std::string& id) {
        return id == "Gauge-Damping" ? std::string("Damping") : std::string();
    };
    std::vector<sample::Failure> met;
    auto record = [&](const char* what, std::int32_t code, gdx::ErrorContext extra) {
        gdx::ErrorScope scope(extra);
        met.push_back({what, code, gdx::CurrentErrorContext()});
    };

    // A register the description lacks.
    hv::Variant value;
    const std::int32_t missing = d->fl_GetSingleRegValue("Gauge-NoSuchRegister", 0, value);
    EXPECT_NE(missing, 0);
    gdx::ErrorContext reg;
    reg.Register = "Gauge-NoSuchRegister";
    record("The register could not be read.", missing, reg);

    // A value outside the register's range (0 to 600 s in the description).
    // The transmitter answers "passed parameter too large" (response code 3).
    ASSERT_EQ(sim->Command("fault code 3"), "ok\n");
    const std::int32_t refused =
        d->fl_StoreRegisterValues({"Gauge-Damping"}, {hv::Variant(LONG(9999))}, 1, 0);
    ASSERT_EQ(sim->Command("fault none"), "ok\n");
    EXPECT_NE(refused, 0);
    gdx::ErrorContext range;
    range.Register = "Gauge-Damping";
    range.Value = "9999 s";
    range.Low = "0 s";
    range.High = "600 s";
    record("The damping could not be stored.", refused, range);

    // A full disk while the backup writes.
    const fs::path bak = hv::testing::Root() / "Tank1.bak";
    boxes.clear();
    {
        hv::testing::FileSizeLimit full(256);
        ASSERT_TRUE(full.Ok());
        EXPECT_EQ(d->fl_Backup(bak.string(), false), 0);
    }
    EXPECT_NE(Ctx().gl_BackupStatus, 0);
    gdx::ErrorContext file;
    file.File = bak.string();
    record("The backup could not be written.", Ctx().gl_BackupStatus, file);
    const std::vector<std::string> diskBoxes = boxes;

    // The transmitter falls silent.
    sim->Command("fault silent");
    const std::int32_t silent = d->fl_GetSingleRegValue("Gauge-Damping", 0, value);
    EXPECT_NE(silent, 0);
    gdx::ErrorContext read;
    read.Register = "Gauge-Damping";
    record("The damping could not be read.", silent, read);

    // Each failure met is said in words of its own circumstances.
    ASSERT_EQ(met.size(), 4u);
    const std::string port = met[0].context.Port;
    EXPECT_EQ(port, sim->Pty());
    const std::string causes[] = {
        "Cause: The device description has no register No Such Register.\r\nWhat you can do: "
        "Check the device type and software version",
        "Cause: The device refused the value 9999 s as outside its range 0 s to 600 s.\r\nWhat "
        "you can do: Enter a value within the range and store again.",
        "Cause: The disk is full.\r\nWhat you can do: Make room on the disk, then try again.",
        "Cause: Tank1 did not answer on " + port +
            " at address 0.\r\nWhat you can do: Check the "
            "cable",
    };
    for (size_t k = 0; k < met.size(); ++k) {
        const std::string text = gdx::gfc_ErrorBoxText(
            met[k].what, met[k].code, gdx::gfc_GetErrorText(met[k].code), met[k].context);
        EXPECT_EQ(text.rfind(std::string(met[k].what) + "\r\n\r\n" + causes[k], 0), 0u) << text;
    }
    // The backup's own box says the same of the full disk.
    ASSERT_EQ(diskBoxes.size(), 1u);
    EXPECT_NE(diskBoxes[0].find("Cause: The disk is full."), std::string::npos) << diskBoxes[0];

    // Every code of the tables, each with the circumstances of one failure met.
    std::vector<std::int32_t> codes;
    for (std::int32_t n = -132; n <= -99; ++n) codes.push_back(n);
    for (const auto& [first, last] :
         {std::pair<std::uint32_t, std::uint32_t>{0x80040300, 0x80040310},
          {0x80040400, 0x80040409},
          {0x80040500, 0x80040519},
          {0x80040600, 0x80040610},
          {0x80040700, 0x80040703},
          {0x80040800, 0x80040806},
          {0xC0042000, 0xC00420B0}})
        for (std::uint32_t u = first; u <= last; ++u) codes.push_back(std::int32_t(u));
    for (std::uint32_t u : {0xC0041061u, 0xC004107Au, 0x80070002u, 0x80070005u, 0x80070020u,
                            0x80070070u, 0x800706BAu, 0x80010108u, 7u, 53u, 61u, 70u, 91u})
        codes.push_back(std::int32_t(u));
    for (const auto& f : met) codes.push_back(f.code);

    std::mt19937 draw(52);
    std::ostringstream out;
    for (int k = 0; k < 100; ++k) {
        const std::int32_t n = codes[draw() % codes.size()];
        const sample::Failure& f = met[draw() % met.size()];
        SCOPED_TRACE(sample::Hex(n));
        const std::string text =
            gdx::gfc_ErrorBoxText(f.what, n, gdx::gfc_GetErrorText(n), f.context);
        out << "---- " << k + 1 << ": " << sample::Hex(n) << " (" << n << ")\n" << text << "\n";
        const auto why = text.find("\r\n\r\nCause: ");
        const auto todo = text.find("\r\nWhat you can do: ");
        ASSERT_NE(why, std::string::npos) << text;
        ASSERT_NE(todo, std::string::npos) << text;
        EXPECT_GT(todo, why + 14) << text;
        EXPECT_TRUE(text.ends_with(".\r\n\r\n[" + std::to_string(n) + "]")) << text;
        for (const char* internal :
             {"APPID_", "(SM ", "(QVL)", "Unknown Error", "N/A", "Frm_", "Gauge-", "%s", "gdx_"})
            EXPECT_EQ(text.find(internal), std::string::npos) << internal << ": " << text;
    }
    for (const auto& box : diskBoxes) out << "---- the backup's own box\n" << box << "\n";
    for (const auto& f : met)
        out << "---- met: " << f.what << " " << sample::Hex(f.code) << " port " << f.context.Port
            << "\n";
    std::ofstream(hv::LogsDir() / "error-sample.txt", std::ios::binary) << out.str();
    if (const char* copy = std::getenv("HV_ERROR_SAMPLE"))
        std::ofstream(copy, std::ios::binary) << out.str();

    gdx::o_ActiveDevice().reset();
    Ctx().o_Language.reset();
}

// A line that another program holds: the connect fails, and its box names that cause, as the
// server found it, and says what to do, not "connect the device".
TEST_F(Operations, ADeviceOnAPortAnotherProgramHoldsSaysSo) {
    sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
        "hartsim", std::vector<std::string>{
                       "--device", "type=ysl,ini=" + (ini / "ysl2A0.ini").string(), "--no-hartip"});
    ASSERT_FALSE(sim->Pty().empty());
    const int held = ::open(sim->Pty().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Device("Tank1");
    ASSERT_NO_FATAL_FAILURE(StartHartServer(*user, sim->Pty()));
    ASSERT_EQ(user->fl_LoadDevices(), 0);
    d = user->fo_GetDeviceFromList(1);
    ASSERT_EQ(d->SMDevice()->LoadIniFile(), S_OK);
    const HRESULT hr = d->SMDevice()->Connect();
    ::close(held);
    EXPECT_TRUE(FAILED(hr));
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    const std::string text = gdx::gfc_ErrorBoxText("Tank1 could not be connected.", hr,
                                                   gdx::gfc_GetErrorText(hr), gdx::ErrorContext{});
    EXPECT_NE(text.find("Cause: Another program holds the communication port.\r\nWhat you can "
                        "do: Close the other program that uses the port, or choose another port"),
              std::string::npos)
        << text;
    Ctx().o_Language.reset();
}
