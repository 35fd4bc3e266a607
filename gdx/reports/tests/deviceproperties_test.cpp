// The device properties sheet and its text report: the identity and status words of the
// simulated transmitter on line, the rows of an off-line Vorn device, and the checks of the
// chosen path.
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/connect.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/reports/formsupport.h"
#include "gdx/reports/tests/reports_fixture.h"
#include "platform/forms/units.h"
#include "testing/layout_check.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using gdx::Ctx;
using gdx::Frm_DeviceProperties;

// Accepts the save dialog with the file name the sheet offered.
gdx::test::ModalAnswerer AcceptSaveDialog() {
    return gdx::test::ModalAnswerer([](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) static_cast<QDialog*>(dlg)->accept();
    });
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

TEST(FormatVersionNumber, UnpacksMajorLetterAndMinor) {
    struct Case {
        QVariant in;
        QString out;
    };
    const std::vector<Case> cases = {
        {0x01410300, "1A3"},          {0x410300, "0A3"},
        {0x0C440A00, "12D10"},        {0x0FFFFF, ""},  // fewer than six digits: as it came
        {"abc", "#Unexpected error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdx::fv_FormatVersionNumber(c.in).toString(),
                  c.out.isEmpty() ? c.in.toString() : c.out)
            << c.in.toString().toStdString();
}

void UseShippedTexts() {
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
}

class DeviceProperties : public gdx_test::ReportsTransmitter {
protected:
    void TearDown() override {
        Ctx().Shell.MsgBox = nullptr;
        ReportsTransmitter::TearDown();
    }
    // Message boxes answered with `answer`, their texts recorded.
    void AnswerBoxes(std::int32_t answer) {
        Ctx().Shell.MsgBox = [this, answer](const std::string& text, std::int32_t,
                                            const std::string&) {
            shown.push_back(text);
            return answer;
        };
    }
    std::vector<std::string> shown;
};

TEST_F(DeviceProperties, ReportOfTheTransmitterOnLineHasTheTitleSeriesAndRows) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    sim->Command("set ireg 60 5");
    sim->Command("set ireg 62 300");
    sim->Command("set ireg 64 0");
    Frm_DeviceProperties w;
    EXPECT_EQ(w.txt_Address->text(), "0");
    EXPECT_EQ(w.txt_DeviceType->text().toStdString(), d->DeviceTypeName());
    EXPECT_TRUE(w.txt_Protocol->text().startsWith("HART"));
    ASSERT_EQ(
        hv::forms::WaitFor(
            [&] { return w.cmd_SaveAs->isEnabled() && w.ctx_imgDeviceError->DeviceValue() == 300; },
            std::chrono::seconds(30), nullptr),
        hv::forms::WaitResult::Done);

    const fs::path file = hv::testing::Root() / "props";
    w.dlg_SaveAs.FileName = QString::fromStdString(file.string());
    {
        auto answer = AcceptSaveDialog();
        w.cmd_SaveAs->click();
    }
    // No extension: ".txt" is added.
    const std::vector<std::string> lines = Lines(gdx_test::ReadAll(file.string() + ".txt"));
    ASSERT_GE(lines.size(), 5u + 17u);
    hv::Bstr type;
    ASSERT_EQ(d->SMDevice()->get_Type(type.Put()), S_OK);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"Device Properties Report", "",
                                        type.ToString() + " Summary", "", ""}));
    const std::vector<std::string> rows(lines.begin() + 5, lines.end());
    ASSERT_EQ(rows.size(), 17u);  // the Ysolde rows without pipe diameter and fieldbus revision
    EXPECT_EQ(rows[0], "APPID_COMMON_DEVICE_TYPE=" + d->DeviceTypeName());
    EXPECT_EQ(rows[1], "APPID_COMMON_UNITID=" + std::to_string(d->DeviceUnitID()));
    EXPECT_EQ(rows[3], "APPID_PROTOCOL=" + w.txt_Protocol->text().toStdString());
    EXPECT_EQ(rows[4], "APPID_COMMON_DEVICEADDRESS=0");
    EXPECT_EQ(rows[5], "Device Status=0x00 00 00 05");
    EXPECT_EQ(rows[6], "Device Error=0x00 00 01 2C");
    EXPECT_EQ(rows[7], "Device Warning=0x00 00 00 00");
    // The unit codes by the names their labels show, not by their register ids.
    for (int i = 0; i < 4; ++i) {
        const std::string name =
            gdx::gfc_DeviceText(*d, "DevInfo-UnitCode" + std::to_string(i), gdx::kCsrRegister);
        EXPECT_EQ(name.rfind("DevInfo", 0), std::string::npos) << name;
        EXPECT_EQ(rows[size_t(12 + i)].rfind(name + "=", 0), 0u) << rows[size_t(12 + i)];
    }
    EXPECT_NE(lines.back().find('='), std::string::npos);  // the last row ends the file
}

// What a user sees of the sheet, in its basic and its advanced view: rows that do not show at
// their size or whole, one line each.
QStringList SheetFaults(Frm_DeviceProperties& w, const char* name) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return {"not shown"};
    QStringList faults;
    for (int view = 0; view < 2; ++view) {
        QCoreApplication::processEvents();
        w.grab().save(QString("%1/%2-%3.png").arg(QDir::tempPath(), name).arg(view));
        for (const QString& f : hv::testing::CutOffTexts(&w) + hv::testing::SqueezedControls(&w))
            faults << QString("view %1: %2").arg(view).arg(f);
        w.cmd_Advanced->click();
    }
    return faults;
}

TEST_F(DeviceProperties, ShowsEveryRowWhole) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    UseShippedTexts();
    Frm_DeviceProperties w;
    ASSERT_EQ(hv::forms::WaitFor([&] { return w.cmd_SaveAs->isEnabled(); },
                                 std::chrono::seconds(30), nullptr),
              hv::forms::WaitResult::Done);
    const QStringList faults = SheetFaults(w, "deviceproperties-ysl");
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// The advanced view's lists are headed by what they hold, the saved text names them so, and the
// identity column's captions read alike.
TEST_F(DeviceProperties, HeadingsSayWhatTheyShowAndCaptionsReadAlike) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    UseShippedTexts();
    // The family's register texts, as making a device active in the explorer opens them.
    const gdx::DeviceTextFiles texts = Ctx().o_Language->s_OpenDeviceCSRFile(d->DeviceType());
    d->DevCSRRegFileHandle = texts.Register;
    d->DevCSREntriesFileHandle = texts.Entries;
    Frm_DeviceProperties w;
    w.show();
    ASSERT_EQ(hv::forms::WaitFor([&] { return w.cmd_SaveAs->isEnabled(); },
                                 std::chrono::seconds(30), nullptr),
              hv::forms::WaitResult::Done);
    w.cmd_Advanced->click();
    const QString heading = w.ctx_lblDeviceSwConfig2->findChild<QLabel*>("lbl_Label")->text();
    EXPECT_EQ(heading, "Software options");
    QStringList captions;
    for (QLabel* l : w.fm_DevProp->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->objectName().startsWith("lbl_") && l->isVisibleTo(&w)) captions << l->text();
    EXPECT_TRUE(captions.contains("Unit ID")) << captions.join(" | ").toStdString();
    EXPECT_TRUE(std::ranges::none_of(captions, [](const QString& c) { return c.endsWith(':'); }))
        << captions.join(" | ").toStdString();
    const fs::path file = hv::testing::Root() / "props.txt";
    w.dlg_SaveAs.FileName = QString::fromStdString(file.string());
    {
        auto answer = AcceptSaveDialog();
        w.cmd_SaveAs->click();
    }
    const std::vector<std::string> lines = Lines(gdx_test::ReadAll(file));
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.rfind("Software options=0x", 0) == 0;
    })) << testing::PrintToString(lines);
}

// A number read from the device shows as the pages show it: in the user's locale, to the
// unit's digits, with its unit beside it.
TEST_F(DeviceProperties, NumbersShowInTheLocaleWithTheirUnits) {
    std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
    const std::string count = "HReg_Num=21";
    ASSERT_NE(text.find(count), std::string::npos);
    text.replace(text.find(count), count.size(),
                 "HREG_Entry21=0,Sip-PipeDiameter,7218,FLOAT,0.1,0.02,0.5,m,\nHReg_Num=22");
    std::ofstream(ini / "ysl2A0.ini", std::ios::binary) << text;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_NO_FATAL_FAILURE(StartActive());
    Ctx().o_AppSettings->LengthUnit(hv::forms::units::FromText("m")->code);
    ASSERT_EQ(sim->Command("setvalue hreg Sip-PipeDiameter 0.1"), "ok\n");
    UseShippedTexts();
    Frm_DeviceProperties w;
    w.show();
    ASSERT_EQ(hv::forms::WaitFor([&] { return w.cmd_SaveAs->isEnabled(); },
                                 std::chrono::seconds(30), nullptr),
              hv::forms::WaitResult::Done);
    auto* pipe = w.ctx_txtPipeDiameter;
    ASSERT_TRUE(pipe->isVisibleTo(&w));
    EXPECT_EQ(pipe->findChild<QLineEdit*>("txt_TextBox")->text(), "0,100");
    // The saved report writes the number in the same decimal sign, with its unit.
    const fs::path file = hv::testing::Root() / "props.txt";
    w.dlg_SaveAs.FileName = QString::fromStdString(file.string());
    {
        auto answer = AcceptSaveDialog();
        w.cmd_SaveAs->click();
    }
    QLocale::setDefault(QLocale::c());
    const std::vector<std::string> lines = Lines(gdx_test::ReadAll(file));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.ends_with("=0,100 m"); }),
              1)
        << testing::PrintToString(lines);
    // A caption's colon does not stand before the "=" ("Unit ID:=").
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& l) {
        return l.find(":=") != std::string::npos;
    })) << testing::PrintToString(lines);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.rfind("Unit ID=", 0) == 0;
    })) << testing::PrintToString(lines);
    auto* unit = pipe->findChild<QLabel*>("lbl_Units");
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->isVisibleTo(&w));
    EXPECT_EQ(unit->text(), "m");
    // A text shows whole and without a unit.
    for (auto* t : w.ctx_txtUnitCode) {
        auto* e = t->findChild<QLineEdit*>("txt_TextBox");
        EXPECT_FALSE(t->findChild<QLabel*>("lbl_Units")->isVisibleTo(&w));
        EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), e->contentsRect().width() - 4)
            << e->text().toStdString();
    }
}

// The identity rows of each family's shipped description on line: the model and the antenna or
// probe by the names of the codes the simulated transmitter holds (codes chosen where a list
// position would name another entry).
struct IdentityCase {
    const char* family;
    const char* antennaTag;
    int antenna;
    const char* antennaText;
    const char* model;       // nullptr: the family shows no model
    const char* difficulty;  // the difficulty degree's text at code 2; nullptr: no such row
};

void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.family;
}

// What a text box shows.
QString Shown(QWidget* box) {
    return box->findChild<QLineEdit*>("txt_TextBox")->text();
}

class DevicePropertiesIdentity : public gdx_test::ModelEndToEnd,
                                 public ::testing::WithParamInterface<IdentityCase> {
protected:
    void SetUp() override {
        gdx_test::MakeApplication();
        ModelEndToEnd::SetUp();
    }
};

TEST_P(DevicePropertiesIdentity, NamesTheModelAndTheAntennaHeld) {
    const IdentityCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartShipped(c.family, "2A0"));
    // The connect's lock check reads the model, as the explorer's Connect does.
    ASSERT_EQ(gdx::gfl_CheckDeviceLockAndOptions(), 0);
    ASSERT_EQ(
        sim->Command("setvalue hreg " + std::string(c.antennaTag) + " " + std::to_string(c.antenna))
            .rfind("ok", 0),
        0u);
    if (c.difficulty) {
        ASSERT_EQ(sim->Command("setvalue ireg MeasInfo-ApplicDifficultyDegree 2").rfind("ok", 0),
                  0u);
    }
    Frm_DeviceProperties w;
    EXPECT_TRUE(
        hv::forms::WaitFor(
            [&] { return w.cmd_SaveAs->isEnabled() && Shown(w.ctx_txtAntenna) == c.antennaText; },
            std::chrono::seconds(30), nullptr) == hv::forms::WaitResult::Done)
        << Shown(w.ctx_txtAntenna).toStdString();
    if (c.model) {
        EXPECT_EQ(Shown(w.ctx_txtDeviceModel).toStdString(), c.model);
    }
    if (c.difficulty) {
        EXPECT_EQ(Shown(w.ctx_txtApplicationDiff).toStdString(), c.difficulty);
    }
    // The software versions as version texts, a length in the user's length unit.
    EXPECT_EQ(Shown(w.ctx_txtApplication), "2A0");
    EXPECT_EQ(Shown(w.ctx_txtBoot), "1B0");
    const bool vrn = std::string(c.family) == "vrn";
    QWidget* length = vrn ? w.ctx_txtProbeLength : w.ctx_txtPipeDiameter;
    EXPECT_EQ(Shown(length), vrn ? "19500" : "100");  // the test's unit: millimetres
    const QLabel* unit = length->findChild<QLabel*>("lbl_Units");
    EXPECT_EQ(unit->text(), "mm");
    EXPECT_TRUE(unit->isVisibleTo(length));
    EXPECT_TRUE(length->rect().contains(unit->geometry())) << "the unit lies outside its box";
    // With the values read every row shows whole, its unit too.
    const QStringList faults =
        SheetFaults(w, (std::string("deviceproperties-") + c.family).c_str());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Families, DevicePropertiesIdentity,
    ::testing::Values(IdentityCase{"ysl", "Sip-AntennaType", 13, "Still pipe 4 in", nullptr,
                                   nullptr},
                      IdentityCase{"klt", "DefaultProtected-AntennaType", 11, "Process seal 3 in",
                                   "Kelt C cone antenna", "Difficult"},
                      IdentityCase{"vrn", "DefaultProtected-ProbeType", 42, "Coaxial large",
                                   "Vorn L liquids", nullptr}),
    [](const auto& info) { return std::string(info.param.family); });

class DevicePropertiesOffline : public gdx_test::ShellWindow {
protected:
    // An off-line Vorn device with the given option flags as the active device.
    void LoadVorn() {
        fs::copy_file(ini / "ysl2A0.ini", ini / "vrn2A0.ini", fs::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(LoadActive({u"HART", u"3", u"Tank9", u"vrn", u"2A0", false, 0}, d));
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            shown.push_back(text);
            return answer;
        };
    }
    void TearDown() override {
        Ctx().Shell.MsgBox = nullptr;
        d.reset();
        ShellWindow::TearDown();
    }
    // Saves the report under `name` through the save dialog.
    void Save(Frm_DeviceProperties& w, const fs::path& name) {
        w.dlg_SaveAs.FileName = QString::fromStdString(name.string());
        auto accept = AcceptSaveDialog();
        w.cmd_SaveAs->click();
    }
    std::shared_ptr<gdx::cls_VIDevice> d;
    std::vector<std::string> shown;
    std::int32_t answer = 7;
};

TEST_F(DevicePropertiesOffline, VornRowsAndOptionFlags) {
    ASSERT_NO_FATAL_FAILURE(LoadVorn());
    d->SetSFFCompliant(true);
    d->SetQTCompliant(true);
    d->SetHighLevelSupervisionAvailable(true);
    Frm_DeviceProperties w;
    EXPECT_TRUE(w.cmd_SaveAs->isEnabled());
    // The sheet lists QT and not SFF; the report writes every flag.
    EXPECT_TRUE(w.Options[0]->isVisibleTo(&w));
    EXPECT_EQ(w.Options[0]->text(), "APPID_FRMDEVICEPROP_QT");
    EXPECT_EQ(w.Options[1]->text(), "APPID_FRMDEVICEPROP_HLS");
    EXPECT_FALSE(w.Options[2]->isVisibleTo(&w));
    EXPECT_FALSE(w.txt_DeviceType->isVisibleTo(&w));

    const fs::path file = hv::testing::Root() / "vorn.txt";
    Save(w, file);
    ASSERT_TRUE(fs::exists(file));
    ASSERT_EQ(w.ca_PropertyNames.size(), 26u);
    const std::vector<std::pair<size_t, std::string>> flags = {
        {7, "APPID_FRMDEVICEPROP_DIAGSUITE=No"},
        {8, "APPID_FRMDEVICEPROP_SFF=Yes"},
        {9, "APPID_FRMDEVICEPROP_QT=Yes"},
        {10, "APPID_FRMDEVICEPROP_VC=No"},
        {11, "APPID_FRMDEVICEPROP_HLS=Yes"}};
    const std::vector<std::string> lines = Lines(gdx_test::ReadAll(file));
    ASSERT_EQ(lines.size(), 5u + 26u);
    EXPECT_EQ(lines[2], "Vorn Summary");
    for (const auto& [row, text] : flags) EXPECT_EQ(lines[5 + row], text);
    EXPECT_EQ(lines[5 + 0], "APPID_COMMON_DEVICE_TYPE=" + w.txt_DeviceType->text().toStdString());
    EXPECT_EQ(lines[5 + 6], "APPID_COMMON_DEVICEADDRESS=3");
    EXPECT_TRUE(shown.empty());
}

TEST_F(DevicePropertiesOffline, VornSheetShowsEveryRowWhole) {
    ASSERT_NO_FATAL_FAILURE(LoadVorn());
    d->SetQTCompliant(true);
    d->SetHighLevelSupervisionAvailable(true);
    UseShippedTexts();
    Frm_DeviceProperties w;
    const QStringList faults = SheetFaults(w, "deviceproperties-vrn");
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST_F(DevicePropertiesOffline, ChosenPathChecks) {
    ASSERT_NO_FATAL_FAILURE(LoadVorn());
    Frm_DeviceProperties w;
    const fs::path root = hv::testing::Root();

    // x.TXT is saved as x.TXT.txt.
    Save(w, root / "x.TXT");
    EXPECT_TRUE(fs::exists(root / "x.TXT.txt"));
    EXPECT_FALSE(fs::exists(root / "x.TXT"));

    // An existing file and the answer No: nothing written, no further message.
    std::ofstream(root / "old.txt") << "old";
    answer = 7;
    Save(w, root / "old.txt");
    EXPECT_EQ(gdx_test::ReadAll(root / "old.txt"), "old");
    EXPECT_EQ(shown, std::vector<std::string>{"APPID_FILE_OVERWRITE"});

    // Yes replaces it.
    shown.clear();
    answer = 6;
    Save(w, root / "old.txt");
    EXPECT_EQ(Lines(gdx_test::ReadAll(root / "old.txt"))[0], "Device Properties Report");

    // A read-only file: the warning after the question, the file unchanged.
    std::ofstream(root / "ro.txt") << "keep";
    fs::permissions(root / "ro.txt", fs::perms::owner_read, fs::perm_options::replace);
    if (::access((root / "ro.txt").c_str(), W_OK) != 0) {
        shown.clear();
        Save(w, root / "ro.txt");
        EXPECT_EQ(shown, (std::vector<std::string>{"APPID_FILE_OVERWRITE",
                                                   "APPID_UNABLETOGENERATEDEVICEPROP"}));
        EXPECT_EQ(gdx_test::ReadAll(root / "ro.txt"), "keep");
    }

    // A folder that does not exist.
    shown.clear();
    Save(w, root / "missing" / "r.txt");
    EXPECT_EQ(shown, std::vector<std::string>{"APPID_FILE_INVALIDPATH"});
    EXPECT_FALSE(fs::exists(root / "missing"));

    // Cancel: no file, no message.
    shown.clear();
    w.dlg_SaveAs.FileName = QString::fromStdString((root / "cancelled.txt").string());
    {
        gdx::test::ModalAnswerer cancel([](QWidget* dlg) {
            if (auto* f = qobject_cast<QFileDialog*>(dlg)) f->reject();
        });
        w.cmd_SaveAs->click();
    }
    EXPECT_FALSE(fs::exists(root / "cancelled.txt"));
    EXPECT_TRUE(shown.empty());
}

}  // namespace

#pragma GCC visibility pop
