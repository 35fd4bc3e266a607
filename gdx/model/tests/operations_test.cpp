// The device's long operations end to end against loopgate and the simulated HART
// transmitter: backup and uploads on the progress dialog, the register log, the
// communication log, the configuration report's queries and the device program requests.
#include "gdx/core/shell.h"
#include "gdx/model/tests/model_fixture.h"
#include "platform/win/profile.h"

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

TEST_F(Operations, PartlyRefusedUploadKeepsTheRefusedChangeAndListsIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(SetNew({{u"Gauge-Damping", u"62"}, {u"Modbus-Parity", u"no number"}}));
    boxes.clear();
    EXPECT_EQ(d->fl_UploadModifiedRegisters(), 0);
    EXPECT_FALSE(Ctx().Frm_ProgressBar.b_UploadSuccess);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_UPLOAD_FAILED:\r\n\r\nModbus-Parity"), std::string::npos)
        << boxes[0];
    EXPECT_NE(sim->Command("get hreg 5").find("62"), std::string::npos);
    // Exactly what reached the device is uploaded; the refused change is still to be made.
    const std::string file = Cfg();
    EXPECT_NE(Section(file, "UPLOADED").find("Gauge-Damping=62"), std::string::npos) << file;
    EXPECT_EQ(Section(file, "UPLOADED").find("Modbus-Parity"), std::string::npos) << file;
    EXPECT_NE(Section(file, "NEW").find("Modbus-Parity=no number"), std::string::npos) << file;
    EXPECT_EQ(Section(file, "NEW").find("Gauge-Damping"), std::string::npos) << file;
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
    EXPECT_NE(box.find("Cause: Tank1 did not answer on HART at address 0."), std::string::npos)
        << box;
    EXPECT_NE(box.find("What you can do: Check the cable"), std::string::npos) << box;
    EXPECT_TRUE(box.ends_with("]")) << box;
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

    // A file the client cannot read fails at its completion with "N/A" for the tags.
    boxes.clear();
    EXPECT_EQ(d->fl_UploadConfiguration((hv::testing::Root() / "none.cfg").string()), 0);
    EXPECT_FALSE(Ctx().Frm_ProgressBar.b_UploadSuccess);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("APPID_UPLOADCFG_FAILED:\r\nN/A"), std::string::npos) << boxes[0];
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
