// Uploads and backups as the user meets them on the staged root, with a device that fails them.
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "gdx/core/language.h"
#include "gdx/shell/tests/road_fixture.h"
#include "testing/file_dialog.h"

namespace {

using namespace gdx_test;
using gdx::Ctx;

// The names of the windows opened so far, each once.
std::string Opened(const std::vector<QString>& opened) {
    std::string names;
    for (const QString& n : opened)
        if (names.find(" " + n.toStdString() + " ") == std::string::npos)
            names += " " + n.toStdString() + " ";
    return names;
}

// The entries of one [section] of an INI text.
int Entries(const std::string& text, const std::string& section) {
    const std::size_t start = text.find("[" + section + "]\r\n");
    if (start == std::string::npos) return 0;
    const std::size_t end = std::min(text.find("\r\n[", start + 1), text.size());
    const std::string body = text.substr(start, end - start);
    return int(std::count(body.begin(), body.end(), '='));
}

// An upload to a device that stopped answering: the box says the configuration was not
// uploaded, names the registers left unwritten and how many more there are, shows no empty
// error description, says why and what to do; the information window keeps the failure.
TEST_F(Road, AnUploadToASilentDeviceSaysWhatWasLeftUnwrittenAndWhy) {
    const road_fs::path dir = root / "Backups";
    road_fs::create_directories(dir);
    StartGdx([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            hv::testing::AnswerFileDialog(dlg,
                                          QString::fromStdString((dir / "Tank1.bak").string()));
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // The upload's question: its default is No.
            if (QAbstractButton* yes = box->button(QMessageBox::Yes);
                yes && box->text() == gdx::AppQ("APPID_MDIFRM_UPLOADVERIFICATION"))
                yes->click();
        }
    });
    Ctx().o_AppSettings->CfgReportAfterBackUp(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_BackupConfig");
    const road_fs::path bak = dir / "Tank1.bak";
    ASSERT_TRUE(road_fs::exists(bak)) << testing::PrintToString(Boxes()) << Opened(opened);
    const int registers = Entries(RoadRead(bak), "HREG");
    ASSERT_GT(registers, 15);

    hart->Command("fault silent");
    const std::size_t before = Boxes().size();
    Menu("Mnu_UploadConfig");
    const std::vector<std::string> boxes = Boxes();
    ASSERT_GT(boxes.size(), before);
    const std::string& box = boxes.back();
    EXPECT_EQ(box.find(gdx::AppText("APPID_UPLOADCFG_FAILED") + " " +
                       gdx::AppText("APPID_UPLOAD_NOTWRITTEN") + "\r\n"),
              0u)
        << box;
    // Fifteen names, then the count of the others: nearly every register of the file, none
    // beyond it.
    const QRegularExpressionMatch more =
        QRegularExpression("\r\nand ([0-9]+) further registers\\.\r\n")
            .match(QString::fromStdString(box));
    ASSERT_TRUE(more.hasMatch()) << box;
    EXPECT_GT(more.captured(1).toInt() + 15, registers * 9 / 10) << box;
    EXPECT_LE(more.captured(1).toInt() + 15, registers) << box;
    EXPECT_EQ(box.find(gdx::AppText("APPID_ERRDESC") + ":\r\n\r\n"), std::string::npos) << box;
    EXPECT_NE(box.find("Cause: Tank1 did not answer"), std::string::npos) << box;
    EXPECT_NE(box.find("What you can do:"), std::string::npos) << box;
    const std::vector<std::string> info = window->Info().Messages();
    EXPECT_TRUE(std::any_of(info.begin(), info.end(), [](const std::string& m) {
        return m.starts_with(gdx::AppText("APPID_UPLOADCFG_FAILED") + " Cause: Tank1");
    })) << testing::PrintToString(info);
    // The explorer marks the silent device as the status bar does, with the words why, and
    // takes the mark back once it answers again.
    const auto image = [&] {
        QTreeWidgetItem* n = Node("Tank1");
        return n ? gdx::Frm_DeviceExplorer::Image(n) : QString();
    };
    EXPECT_EQ(Wait([&] { return image() == "NoAnswerYSL"; }), hv::forms::WaitResult::Done)
        << image().toStdString();
    const QTreeWidgetItem* node = Node("Tank1");
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->toolTip(0).startsWith("Tank1 does not answer on "))
        << node->toolTip(0).toStdString();
    hart->Command("fault none");
    EXPECT_EQ(Wait([&] { return image() == "ConnectedYSL"; }), hv::forms::WaitResult::Done)
        << image().toStdString();
}

// An upload that the device cuts off by falling silent partway: the box names the first of
// the registers left unwritten and points to the information window, which lists them all;
// once the device answers again, the next upload writes the rest and says so.
TEST_F(Road, AnUploadCutOffPartwayNamesWhatItLeftAndTheNextUploadFinishesIt) {
    const road_fs::path dir = root / "Backups";
    road_fs::create_directories(dir);
    StartGdx([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            hv::testing::AnswerFileDialog(dlg,
                                          QString::fromStdString((dir / "Tank1.bak").string()));
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes);
                yes && box->text() == gdx::AppQ("APPID_MDIFRM_UPLOADVERIFICATION"))
                yes->click();
        }
    });
    Ctx().o_AppSettings->CfgReportAfterBackUp(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_BackupConfig");
    ASSERT_TRUE(road_fs::exists(dir / "Tank1.bak")) << testing::PrintToString(Boxes());

    // Every holding register changed, so that the upload has them all to write; silent after
    // the third register pair written, while the polls beside the upload answer until then.
    std::string changed = "set hreg 7000";
    for (int k = 0; k < 400; ++k) changed += " 1";
    ASSERT_EQ(hart->Command(changed).rfind("ok", 0), 0u);
    hart->Command("fault silent after 3 cmd 136");
    std::size_t before = Boxes().size();
    Menu("Mnu_UploadConfig");
    std::vector<std::string> boxes = Boxes();
    ASSERT_GT(boxes.size(), before);
    const std::string& box = boxes.back();
    EXPECT_EQ(box.find(gdx::AppText("APPID_UPLOADCFG_FAILED") + " " +
                       gdx::AppText("APPID_UPLOAD_NOTWRITTEN") + "\r\n"),
              0u)
        << box;
    EXPECT_NE(box.find(gdx::AppText("APPID_UPLOAD_PARTIAL_LISTED")), std::string::npos) << box;
    EXPECT_NE(box.find("Cause: Tank1 did not answer"), std::string::npos) << box;
    const std::vector<std::string> info = window->Info().Messages();
    EXPECT_TRUE(std::any_of(info.begin(), info.end(), [](const std::string& m) {
        return m.starts_with(gdx::AppText("APPID_INFOSTR_UPLOAD_NOTWRITTEN") + " ");
    })) << testing::PrintToString(info);

    hart->Command("fault none");
    const auto image = [&] {
        QTreeWidgetItem* n = Node("Tank1");
        return n ? gdx::Frm_DeviceExplorer::Image(n) : QString();
    };
    EXPECT_EQ(Wait([&] { return image() == "ConnectedYSL"; }), hv::forms::WaitResult::Done)
        << image().toStdString();
    before = Boxes().size();
    Menu("Mnu_UploadConfig");
    boxes = Boxes();
    ASSERT_GT(boxes.size(), before);
    EXPECT_EQ(boxes.back(), gdx::AppText("APPID_UPLOADCFG_SUCCESS")) << boxes.back();
}

// Backups a service engineer brings: one cut short is refused whole with the line where it
// ends, and one of another device asks before it gives this device that one's identity.
TEST_F(Road, AnUploadOfABackupCutShortOrOfAnotherDeviceWritesNothingUnasked) {
    const road_fs::path dir = root / "Backups";
    road_fs::create_directories(dir);
    const road_fs::path bak = dir / "Tank1.bak";
    std::vector<std::string> questions;
    StartGdx([&](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            hv::testing::AnswerFileDialog(dlg, QString::fromStdString(bak.string()));
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            questions.push_back(box->text().toStdString());
            if (QAbstractButton* yes = box->button(QMessageBox::Yes);
                yes && box->text() == gdx::AppQ("APPID_MDIFRM_UPLOADVERIFICATION"))
                yes->click();
            else if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
        }
    });
    Ctx().o_AppSettings->CfgReportAfterBackUp(false);
    ASSERT_TRUE(Connect("Tank1")) << testing::PrintToString(Boxes());
    Menu("Mnu_BackupConfig");
    ASSERT_TRUE(road_fs::exists(bak)) << testing::PrintToString(Boxes());
    const std::string whole = RoadRead(bak);
    const std::string registers = hart->Command("get hreg 0 40");

    std::ofstream(bak, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::size_t before = Boxes().size();
    Menu("Mnu_UploadConfig");
    std::vector<std::string> boxes = Boxes();
    ASSERT_GT(boxes.size(), before);
    EXPECT_EQ(
        boxes.back().find(gdx::AppText("APPID_UPLOAD_REFUSED") + "\r\nThe file ends at line "), 0u)
        << boxes.back();
    EXPECT_EQ(hart->Command("get hreg 0 40"), registers);

    std::string other = whole;
    other.replace(other.find("DeviceTag=Tank1"), 15, "DeviceTag=Tank9");
    std::ofstream(bak, std::ios::binary) << other;
    questions.clear();
    Menu("Mnu_UploadConfig");
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(), gdx::cls_Language::fc_SubstituteValuesInString(
                                    gdx::AppText("APPID_MDIFRM_OTHERDEVICE"), {"Tank9", "Tank1"}));
    EXPECT_EQ(hart->Command("get hreg 0 40"), registers);
}

}  // namespace
