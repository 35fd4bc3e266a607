// The device program upload end to end: busgate with the simulated Modbus device, which keeps
// count of the program blocks it is given and of its program's state.
#include <signal.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/connect.h"
#include "gdx/model/programfile.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/pages/output/uploadcry.h"

namespace {

using gdx::Ctx;
using gdx::pages::Frm_UpLoadCRY;
namespace fs = std::filesystem;

// The parser returns a fault or nothing, so no value means accepted. Blanks, tabs and line ends
// may stand between digits, but an odd number of digits (three in 0a1, five in 0a1B and F), a
// character that is no hex digit, or a text with no digits at all is refused.
TEST(ProgramFile, IsRefusedWhenItIsNoTextOfWholeBytes) {
    using namespace std::string_view_literals;
    // The text is a string_view so that the case with a NUL inside keeps all five characters; from
    // a plain char pointer it would end after 0a. That literal is written in two pieces because
    // \01 in one piece would be read as a single octal escape.
    struct Case {
        std::string_view text;
        bool accepted;
    };
    for (const Case& c :
         {Case{"0a1B\r\nFF00\n", true}, Case{"  0102 \t0304", true}, Case{"0a1\n", false},
          Case{"0a1B\nF", false}, Case{"", false}, Case{"\r\n \n", false}, Case{"0a1G", false},
          Case{"0a\0"
               "1b"sv,
               false},
          Case{":10000000", false}})
        EXPECT_EQ(!gdx::ProgramFileFault(c.text).has_value(), c.accepted) << c.text;
}

// Gives each test a simulated device that is identified, added to the session and made active,
// since Form_Load takes the active device of the session. The device is shared between this
// fixture, the session and the dialog under test.
class Upload : public gdx_test::Model {
protected:
    void SetUp() override {
        gdx::test::MakeApplication();
        Model::SetUp();
        fs::copy_file(hv::testing::SmallDescription("vrn2A0.ini"), ini / "vrn2A0.ini",
                      fs::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(StartModbus(sim));
        ASSERT_EQ(user->fl_LoadDevices(), 0);
        gdx::DeviceIdentity id = IdentifyModbus();
        ASSERT_TRUE(id.Found);
        // The session takes over the user here, so later steps go through gdx::o_User() and must
        // not touch the member again.
        gdx::SetSession(std::move(user));
        std::int16_t online = 1;
        std::string name = "Vorn7";
        gdx::gs_AddNewDevice(online, id, name);
        gdx::o_User().SetActiveDevice(1);
        d = gdx::o_User().fo_GetDeviceFromList(1);
        ASSERT_TRUE(d && d->DeviceState());
        gdx::o_ActiveDevice() = d;
        // The box is answered at once, because a real modal one would hold the test; its text is
        // kept in questions for the checks.
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            questions.push_back(text);
            return gdx::kAnswerOK;
        };
    }
    // Both references to the device held here are given up before the base class takes down what
    // the device works with.
    void TearDown() override {
        gdx::o_ActiveDevice().reset();
        d.reset();
        Model::TearDown();
    }
    fs::path File(const std::string& name, const std::string& text) {
        // Binary mode keeps the line ends as given, so the file holds exactly the characters of
        // the text on any platform.
        const fs::path p = hv::testing::Root() / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Three blocks: two lines of 240 bytes and one of 100.
    fs::path GoodFile() {
        return File("Silo2.cry", std::string(480, 'a') + "\r\n" + std::string(480, 'B') + "\r\n" +
                                     std::string(200, '1') + "\r\n");
    }
    // 2001 lines of 233 bytes: a block each.
    fs::path LongFile() {
        std::string text;
        for (int k = 0; k < 2001; ++k) text += std::string(466, 'c') + "\n";
        return File("long.cry", text);
    }
    std::string Program() { return sim->Command("program"); }
    std::unique_ptr<hv::linkhub::testclient::SimProgram> sim;
    std::shared_ptr<gdx::cls_VIDevice> d;
    std::vector<std::string> questions;
};

TEST_F(Upload, AGoodFileReachesTheDeviceBlockByBlockBetweenAStopAndAStart) {
    Frm_UpLoadCRY upload;
    upload.Form_Load();
    std::vector<int> progress;
    QObject::connect(upload.Prg_Upload, &QProgressBar::valueChanged,
                     [&](int v) { progress.push_back(v); });
    std::vector<std::int32_t> blocks;
    QObject::connect(
        d.get(), &gdx::cls_VIDevice::WriteBlockComplete,
        [&](const std::string&, std::int32_t b, std::int32_t) { blocks.push_back(b); });
    upload.Txt_FileName->setText(QString::fromStdString(GoodFile().string()));
    upload.Cmd_Upload_Click();
    // Blocks are numbered from 1 and arrive once each, in order; the last number equals the count.
    EXPECT_EQ(blocks, (std::vector<std::int32_t>{1, 2, 3}));
    // Two digits make a byte: 480, 480 and 200 digits are 240 + 240 + 100 = 580 bytes.
    EXPECT_EQ(Program().rfind("ok running blocks 3 bytes 580", 0), 0u) << Program();
    EXPECT_NE(std::find(info.begin(), info.end(), gdx::AppText("APPID_INFOSTR_CRY_UPLOADED")),
              info.end());
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(), gdx::AppText("APPID_FRMUPLOADCRY_CRYFILEUPLOADED"));
    // The bar went up with the blocks and is back at rest.
    EXPECT_GE(progress.size(), 2u);
    EXPECT_EQ(upload.Prg_Upload->value(), 0);
    EXPECT_FALSE(upload.b_ProgramStopped);
    EXPECT_TRUE(upload.Cmd_Close->isEnabled());
    EXPECT_FALSE(upload.Cmd_Abort->isEnabled());
}

// The whole status line of the device's program is compared before and after, so a stop that was
// quickly followed by a start with other figures would show up as well.
TEST_F(Upload, ABadFileOrNameIsRefusedBeforeTheDeviceIsTouched) {
    Frm_UpLoadCRY upload;
    upload.Form_Load();
    const std::string before = Program();
    // Every file fails for a different reason: a last line of 11 digits leaves half a byte,
    // program.hex has good content but the wrong suffix, and missing.cry does not exist.
    for (const fs::path& file :
         {File("cut.cry", std::string(480, 'a') + "\r\n" + std::string(11, 'B')),
          File("binary.cry", std::string("MZ\x90\x00\x03", 5)), File("empty.cry", ""),
          File("program.hex", std::string(20, 'a')), hv::testing::Root() / "missing.cry",
          // Within the size a program can have, but one block too many for the device.
          LongFile()}) {
        questions.clear();
        upload.Txt_FileName->setText(QString::fromStdString(file.string()));
        upload.Cmd_Upload_Click();
        EXPECT_EQ(questions.size(), 1u) << file;
        EXPECT_EQ(Program(), before) << file;
        EXPECT_FALSE(upload.b_ProgramStopped) << file;
        EXPECT_TRUE(upload.Cmd_Upload->isEnabled());
    }
    // Tries must be a positive number.
    for (const char* tries : {"x", "0", ""}) {
        // The file is a good one here, so the single box can only come from the check of the
        // tries, which also runs before the program is stopped.
        questions.clear();
        upload.Txt_FileName->setText(QString::fromStdString(GoodFile().string()));
        upload.Txt_Retries->setText(tries);
        upload.Cmd_Upload_Click();
        EXPECT_EQ(questions.size(), 1u) << tries;
        EXPECT_EQ(Program(), before) << tries;
    }
}

// The abort and both attempts to close run inside the wait loop of Cmd_Upload_Click, which returns
// only when the abort has ended it.
TEST_F(Upload, AbortStopsTheUploadAndClosingStartsTheProgramAgain) {
    sim->Command("program busy 400");
    auto* upload = new Frm_UpLoadCRY;
    QPointer<Frm_UpLoadCRY> alive = upload;
    upload->Form_Load();
    upload->Txt_FileName->setText(QString::fromStdString(GoodFile().string()));
    upload->show();
    bool refusedWhileWriting = false;
    QObject::connect(d.get(), &gdx::cls_VIDevice::WriteBlockComplete, upload,
                     [&, upload](const std::string&, std::int32_t b, std::int32_t) {
                         if (b != 1) return;
                         // Closing is refused while blocks are on their way.
                         upload->reject();
                         refusedWhileWriting = upload->isVisible() && upload->b_UploadInProgress;
                         // The abort is posted instead of called, so that it starts after this
                         // handler has returned and not in the middle of the device's signal.
                         QTimer::singleShot(0, upload, [upload] { upload->Cmd_Abort_Click(); });
                     });
    // And while the program is being stopped.
    QTimer::singleShot(20, upload, [upload] { upload->close(); });
    upload->Cmd_Upload_Click();
    EXPECT_TRUE(refusedWhileWriting);
    EXPECT_TRUE(upload->isVisible());
    EXPECT_NE(std::find(info.begin(), info.end(), gdx::AppText("APPID_INFOSTR_CRY_UPLOADABORTED")),
              info.end());
    // An abort leaves the program stopped on purpose of a later start: the flag must stay set, or
    // closing would not start the program.
    EXPECT_TRUE(upload->b_ProgramStopped);
    EXPECT_EQ(Program().rfind("ok stopped", 0), 0u) << Program();
    // The count of blocks shows that the upload really ended early and did not just finish under
    // another message.
    EXPECT_EQ(Program().find("blocks 3 "), std::string::npos) << Program();
    // Taken before closing, so that a changed status afterwards shows the restart.
    const std::string status = sim->Command("status");
    // Closing starts the program and restarts the device.
    upload->reject();
    // The destructor unloads again, which does nothing because reject() has already done it.
    delete upload;
    EXPECT_EQ(Program().rfind("ok running", 0), 0u) << Program();
    EXPECT_NE(sim->Command("status"), status);
}

// The server dies while the blocks go to the slow device: the box says that the server is
// gone, not that the device did not answer.
TEST_F(Upload, AServerThatDiesMidUploadIsToldAsGone) {
    sim->Command("program busy 400");
    Frm_UpLoadCRY upload;
    upload.Form_Load();
    upload.Txt_FileName->setText(QString::fromStdString(GoodFile().string()));
    QObject::connect(d.get(), &gdx::cls_VIDevice::WriteBlockComplete, &upload,
                     [](const std::string&, std::int32_t b, std::int32_t) {
                         // The server is ended after the first block, so the upload is already in
                         // its wait for blocks and not in the stop step.
                         if (b == 1) lhtest::KillRootServer("busgate");
                     });
    boxes.clear();
    upload.Cmd_Upload_Click();
    // Exactly one box: the failure is told once.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(gdx::AppText("APPID_ERRWHY_SERVERGONE")), std::string::npos)
        << boxes[0];
    EXPECT_EQ(boxes[0].find(gdx::AppText("APPID_ERRWHY_NOANSWER")), std::string::npos) << boxes[0];
    EXPECT_TRUE(upload.Cmd_Upload->isEnabled());
}

}  // namespace
