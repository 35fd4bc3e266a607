// The configuration report of a real backup of the simulated transmitter: the changed register
// with its texts, the device information, the printed report, and a malformed backup opened
// over a report on view.
#include <QDate>
#include <QDateTime>
#include <QFileDialog>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/reports/configreport.h"
#include "gdx/reports/tests/reports_fixture.h"
#include "platform/forms/units.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using gdx::Ctx;
using gdx::Frm_ConfigReport;

struct Row {
    std::string c0, c1, c2;
    bool bold;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const Frm_ConfigReport& w) {
    std::vector<Row> rows;
    const QTableWidget* g = w.grd_ConfigReport;
    for (int r = 1; r < g->rowCount(); ++r) {
        auto text = [&](int c) { return g->item(r, c) ? g->item(r, c)->text().toStdString() : ""; };
        rows.push_back({text(0), text(1), text(2), g->item(r, 0) && g->item(r, 0)->font().bold()});
    }
    return rows;
}

// Chooses `path` in the file dialog that opens.
gdx::test::ModalAnswerer ChooseFile(const QString& path) {
    return gdx::test::ModalAnswerer([path](QWidget* w) {
        if (auto* dlg = qobject_cast<QFileDialog*>(w)) {
            gdx::test::AnswerFileDialog(dlg, path);
        }
    });
}

std::string PdfText(const fs::path& pdf) {
    const fs::path txt = fs::path(pdf).replace_extension(".txt");
    const std::string cmd = "pdftotext -layout '" + pdf.string() + "' '" + txt.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return gdx_test::ReadAll(txt);
}

class ConfigReport : public gdx_test::ReportsTransmitter {
protected:
    void SetUp() override {
        ReportsTransmitter::SetUp();
        Ctx().o_AppSettings->LanguageFilePath((hv::testing::BuildDir() / "shared").string());
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            shown.push_back(text);
            return 1;
        };
    }
    void TearDown() override {
        Ctx().Shell.MsgBox = nullptr;
        ReportsTransmitter::TearDown();
    }
    // A backup of the transmitter, whose damping (hreg 5, default 10) the fixture set to 42.
    fs::path Backup() {
        const fs::path bak = hv::testing::Root() / "Tank1.bak";
        EXPECT_EQ(d->fl_Backup(bak.string(), false), 0);
        EXPECT_TRUE(fs::exists(bak));
        return bak;
    }
    std::vector<std::string> shown;
};

TEST_F(ConfigReport, BackupListsTheChangedRegisterWithItsTextsAndPrints) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    const fs::path bak = Backup();
    Frm_ConfigReport w(bak.string());
    EXPECT_TRUE(w.ReportReady());
    EXPECT_FALSE(w.cmd_Open->isEnabled());
    EXPECT_TRUE(shown.empty());
    const std::vector<Row> rows = Rows(w);
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(rows[0], (Row{"APPID_FRMCONFGRPT_DEVINFO", "", "", true}));
    // The device information as stored, the type by its display name.
    auto has = [&](const Row& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    EXPECT_TRUE(has({"APPID_COMMON_DEVICETAG", "Tank1", "", false}));
    EXPECT_TRUE(has({"APPID_COMMON_DEVICETYPE", gdx::gfc_GetDeviceTypeName("ysl"), "", false}));
    // Of the registers with a default only the damping is listed, under its group's heading
    // and in its unit (the registers without a default count as changed).
    // Groups and registers read as the device type's register texts name them.
    const auto gauge = std::find(rows.begin(), rows.end(), Row{"Gauge", "", "", true});
    ASSERT_NE(gauge, rows.end());
    ASSERT_NE(gauge + 1, rows.end());
    EXPECT_EQ(gauge[1], (Row{"Damping", "42", "s", false}));
    EXPECT_TRUE(gauge + 2 == rows.end() || gauge[2].bold) << gauge[2].c0;
    for (const Row& r : rows)
        EXPECT_FALSE(r.c0 == "Modbus" || r.c0 == "Temperature" || r.c0.find('-') != r.c0.npos)
            << r.c0;

    w.show();
    QPrinter printer(QPrinter::HighResolution);
    const fs::path pdf = hv::testing::Root() / "report.pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    w.s_PrintReport(printer);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("APPID_COMMON_CONFIGREPORT - [Tank1]"), std::string::npos) << text;
    EXPECT_NE(text.find("APPID_CONFGRPT_PARAMETER"), std::string::npos) << text;
    // Each column has its heading, the unit's too (cut to its column when too wide for it).
    const size_t head = text.find("APPID_CONFGRPT_PARAMETER");
    const std::string heading = text.substr(head, text.find('\n', head) - head);
    int headings = 0;
    for (size_t at = heading.find("APPID_"); at != std::string::npos;
         at = heading.find("APPID_", at + 1))
        ++headings;
    EXPECT_EQ(headings, 3) << heading;
    const size_t damping = text.find("Damping");
    ASSERT_NE(damping, std::string::npos) << text;
    const std::string line = text.substr(damping, text.find('\n', damping) - damping);
    EXPECT_NE(line.find(" 42 "), std::string::npos) << line;
    EXPECT_EQ(line.back(), 's') << line;

    // Print takes its printer from the system's print dialog, which the print module shows.
    const fs::path chosen = hv::testing::Root() / "chosen.pdf";
    int dialogs = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        ++dialogs;
        d->printer()->setOutputFormat(QPrinter::PdfFormat);
        d->printer()->setOutputFileName(QString::fromStdString(chosen.string()));
        d->done(QDialog::Accepted);  // its Print, without the set-up from its own fields
    });
    answer.start(50);
    w.cmd_Print->click();
    answer.stop();
    EXPECT_EQ(dialogs, 1);
    EXPECT_NE(PdfText(chosen).find("APPID_COMMON_CONFIGREPORT - [Tank1]"), std::string::npos);
}

// With the shipped texts the device information rows read as names, without the colon some
// of the shared texts carry as form labels ("Protocol:", "Backup time:").
TEST_F(ConfigReport, DeviceInformationRowsReadWithoutAColon) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    const fs::path bak = Backup();
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
    Frm_ConfigReport w(bak.string());
    const std::vector<Row> rows = Rows(w);
    Ctx().o_Language.reset();
    ASSERT_GE(rows.size(), 3u);
    std::vector<std::string> names;
    for (size_t i = 1; i < rows.size() && !rows[i].bold; ++i) names.push_back(rows[i].c0);
    ASSERT_GE(names.size(), 5u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Protocol"), names.end())
        << testing::PrintToString(names);
    for (const std::string& n : names) EXPECT_FALSE(n.ends_with(':')) << n;
}

// The backup's time and the transmitter's HART date read as dates of the user's locale, in
// German as in English, not as the file writes them.
TEST_F(ConfigReport, DatesReadInTheUsersLocale) {
    // The transmitter keeps a HART date.
    std::string description = gdx_test::ReadAll(ini / "ysl2A0.ini");
    const std::string count = "HReg_Num=21";
    ASSERT_NE(description.find(count), std::string::npos);
    description.replace(description.find(count), count.size(),
                        "HREG_Entry21=0,HART-Date,7120,HARTDATE,,,,,\nHReg_Num=22");
    std::ofstream(ini / "ysl2A0.ini", std::ios::binary) << description;
    ASSERT_NO_FATAL_FAILURE(StartActive());
    const fs::path bak = Backup();
    std::string file = gdx_test::ReadAll(bak);
    // The transmitter's date as the backup writes one the device holds.
    const auto date = file.find("HART-Date=");
    ASSERT_NE(date, std::string::npos);
    file.replace(date, file.find_first_of("\r\n", date) - date, "HART-Date=12/28/2026");
    std::ofstream(bak, std::ios::binary | std::ios::trunc) << file;
    const auto stamp = file.find("Time_Stamp=");
    ASSERT_NE(stamp, std::string::npos);
    const QDateTime taken = QDateTime::fromString(
        QString::fromStdString(file.substr(stamp + 11, 19)), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(taken.isValid()) << file.substr(stamp, 40);
    const struct {
        const char* locale;
        const char* date;
    } kLocales[] = {{"de_DE", "dd.MM.yyyy"}, {"en_US", "M/d/yyyy"}};
    for (const auto& l : kLocales) {
        SCOPED_TRACE(l.locale);
        QLocale::setDefault(QLocale(l.locale));
        Frm_ConfigReport w(bak.string());
        QLocale::setDefault(QLocale::c());
        ASSERT_TRUE(w.ReportReady());
        std::string shownStamp, shownDate;
        for (const Row& r : Rows(w)) {
            if (r.c0 == "APPID_COMMON_TIME_STAMP") shownStamp = r.c1;
            if (r.c0.find("Date") != std::string::npos) shownDate = r.c1;
        }
        EXPECT_EQ(shownDate, QLocale(l.locale).toString(QDate(2026, 12, 28), l.date).toStdString());
        EXPECT_EQ(
            shownStamp.rfind(QLocale(l.locale).toString(taken.date(), l.date).toStdString(), 0), 0u)
            << shownStamp;
    }
}

// A number reads with the user's decimal sign and its unit: a German reader sees twelve metres
// where the page shows them, not twelve thousand.
TEST_F(ConfigReport, NumbersReadInTheUsersLocale) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    const fs::path bak = Backup();
    std::string file = gdx_test::ReadAll(bak);
    // The span, in millimetres at the device, shows in the user's metres.
    Ctx().o_AppSettings->LengthUnit(hv::forms::units::FromText("m")->code);
    const auto range = file.find("Gauge-Span=");
    ASSERT_NE(range, std::string::npos);
    file.replace(range, file.find_first_of("\r\n", range) - range, "Gauge-Span=12000");
    std::ofstream(bak, std::ios::binary | std::ios::trunc) << file;
    for (const auto& pair : {std::pair{"de_DE", "12,000"}, std::pair{"C", "12.000"}}) {
        const char* const locale = pair.first;
        const char* const shown = pair.second;
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(locale));
        Frm_ConfigReport w(bak.string());
        QLocale::setDefault(QLocale::c());
        ASSERT_TRUE(w.ReportReady());
        const std::vector<Row> rows = Rows(w);
        EXPECT_TRUE(std::ranges::any_of(
            rows, [&](const Row& r) { return r.c0 == "Span" && r.c1 == shown && r.c2 == "m"; }))
            << [&] {
                   std::string all;
                   for (const Row& r : rows) all += r.c0 + "|" + r.c1 + "|" + r.c2 + "\n";
                   return all;
               }();
    }
}

TEST_F(ConfigReport, MalformedBackupGivesTheMessageAndKeepsTheReportOnView) {
    ASSERT_NO_FATAL_FAILURE(StartActive());
    const fs::path bak = Backup();
    const fs::path bad = hv::testing::Root() / "Broken.bak";
    std::ofstream(bad, std::ios::binary) << "not a backup\n\x01\x02";
    std::unique_ptr<Frm_ConfigReport> w;
    {
        auto answer = ChooseFile(QString::fromStdString(bak.string()));
        w = std::make_unique<Frm_ConfigReport>("");
    }
    ASSERT_TRUE(w->ReportReady());
    EXPECT_FALSE(w->b_CancelReport);
    EXPECT_TRUE(w->cmd_Open->isEnabled());
    const std::vector<Row> before = Rows(*w);
    const QString title = w->windowTitle();
    {
        auto answer = ChooseFile(QString::fromStdString(bad.string()));
        w->cmd_Open_Click();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"APPID_CONFGRPT_RPTFAILED"}));
    EXPECT_FALSE(w->ReportReady());
    EXPECT_FALSE(w->b_CancelReport);
    EXPECT_EQ(Rows(*w), before);
    EXPECT_EQ(title, "APPID_COMMON_CONFIGREPORT - [Tank1]");
    EXPECT_EQ(w->windowTitle(), "APPID_COMMON_CONFIGREPORT");
}

}  // namespace

#pragma GCC visibility pop
