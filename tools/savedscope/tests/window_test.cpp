// savedscope's main window as a user sees it: a backup of the communication client read into
// the grid, a malformed file reported while the grid keeps what it showed, the compare marks
// and the View filter, the pop-up, printing to a PDF read back by an independent reader, the
// export through the Tools menu, the stored settings and the association.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include "platform/forms/placement.h"
#include "platform/forms/vb.h"
#include "testing/file_dialog.h"
#include "testing/qtest_main.h"
#include "testing/screen_texts.h"
#include "tools/common/errhandler.h"
#include "tools/common/registry.h"
#include "tools/common/tests/registry_values.h"
#include "tools/savedscope/frmabout.h"
#include "tools/savedscope/frmmain.h"
#include "tools/savedscope/tests/fixture.h"

using namespace savedscope;
using namespace savedscope_test;
using namespace tools_test;

namespace {

// Answers every modal box while it lives: a message box with `button` (recording its text),
// an input box with `input` (empty: Cancel).
class Answerer {
public:
    // Construct it before the call that opens the box: a modal box blocks its caller in a nested
    // event loop, and only the timer started here still runs there to answer it. The default
    // arguments cancel input boxes and file dialogs and press OK in message boxes.
    explicit Answerer(QMessageBox::StandardButton button = QMessageBox::Ok, QString input = {},
                      QString file = {})
        : button_(button), input_(std::move(input)), file_(std::move(file)) {
        // The lambda captures `this`, so the connection must not outlive the object. It can't,
        // because the sender timer_ is a member and dies with it.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // One box is handled per tick. When an answer leads to a second box, such as a
            // question followed by a success message, a later tick finds and answers that one.
            QWidget* w = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                texts.push_back(box->text());
                // button() returns null when the box has no such standard button. The first button
                // is clicked then, so a box that offers only OK closes even under an Answerer set
                // to No, and the test can't hang.
                QAbstractButton* b = box->button(button_);
                (b ? b : box->buttons().first())->click();
            } else if (auto* in = qobject_cast<QInputDialog*>(w)) {
                // Recorded before the answer replaces the text, so the entry holds the label and
                // the value the program had preset, as in "...in gdx:|LT-101".
                prompts.push_back(in->labelText() + "|" + in->textValue());
                if (input_.isEmpty()) {
                    in->reject();
                } else {
                    in->setTextValue(input_);
                    in->accept();
                }
            } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                // Title and name filters are kept as one string, taken before the dialog is
                // answered and goes away.
                dialogs.push_back(dialog->windowTitle() + "|" + dialog->nameFilters().join(";"));
                if (file_.isEmpty()) {
                    dialog->reject();
                } else {
                    hv::testing::AnswerFileDialog(dialog, file_);
                }
            } else if (w) {
                // A modal widget of another kind is closed unrecorded, since leaving it open would
                // block the test for good.
                w->close();
            }
        });
        // The timer repeats until the object is destroyed, so one Answerer serves a whole scope.
        // Keep scopes apart: two living at once would compete for the same box.
        timer_.start(10);
    }
    QStringList texts, prompts, dialogs;

private:
    QMessageBox::StandardButton button_;
    QString input_, file_;
    QTimer timer_;
};

// Under HKEY_CURRENT_USER. Tests write here to set up a start of the window and read here what it
// stored.
const char* const kSettings = "Software\\Orvik\\savedscope\\Settings";

}  // namespace

// Qt Test runs the slots in the order they are declared, and they share the staged root, the
// registry and the two backups. A test that changes the registry therefore affects those below it,
// so moving a slot can break others.
class WindowTest : public QObject {
    Q_OBJECT

    fs::path folder_;
    // Paths of the two backups that initTestCase writes. They differ in just two entries, the time
    // stamp and the baud rate (4 in a_, 5 in b_), and the expected compare marks and row counts
    // rest on that.
    QString a_, b_;

    // Ends the run through qFatal on failure, because QVERIFY returns without a value and so can't
    // be used in a function that returns a string. Give each backup its own name: the intermediate
    // configuration file is named after it.
    QString Backup(const char* name, const BackupContent& c) {
        const fs::path p = folder_ / name;
        if (!WriteBackup(p, c)) qFatal("backup not written");
        return QString::fromStdString(p.string());
    }
    // A window started on the backup, as from the command line.
    std::unique_ptr<frmMain> Open(const QString& path) {
        auto w = std::make_unique<frmMain>();
        // The quotes and the blanks around them are deliberate: Form_Load has to strip both, which
        // the comparison of m_strCurrBakFile with the bare path confirms.
        w->Form_Load("  \"" + path + "\" ");
        w->show();
        return w;
    }
    // Texts of one column for the rows a filter leaves visible, top to bottom. CellText counts the
    // heading as row 0 and data from 1, while the grid widget counts data rows from 0, hence the
    // `r - 1`.
    static QStringList Visible(const frmMain& w, int column) {
        QStringList out;
        for (int r = 1; r <= w.DataRows(); ++r)
            if (!w.gridBakFile->isRowHidden(r - 1)) out << w.CellText(r, column);
        return out;
    }

private slots:
    void initTestCase() {
        hv::tools::SetProgramTitle(AppTitle());
        // Has to come first: it stages the root that the backup folder lies in, and registers the
        // module and starts COM for the client's writer that Backup() uses.
        QVERIFY(StageClient());
        folder_ = hv::testing::Root() / "backups";
        fs::create_directories(folder_);
        // The windows find the device descriptions through this registry value, so it must be set
        // before the first one loads.
        NameSharedFolder(SharedFolder());
        // Not a first start: no association question in the tests that do not ask for it.
        WriteDword(HKEY_CURRENT_USER, kSettings, "ShowDiffRowsDefault", 0);
        a_ = Backup("a.bak", BraskBackup());
        BackupContent other = BraskBackup();
        other.stamp = "2026-12-28 08:00:00";
        // Relies on Modbus-Baudrate being the first entry in BraskBackup(). Reordering that list
        // would change another register and upset the compare tests.
        other.hreg[0].second = "5";  // the baud rate
        b_ = Backup("b.bak", other);
    }
    void theWindowSpeaksInWords() {
        frmMain w;
        w.Form_Load({});
        w.show();
        const std::vector<std::string> keys = hv::testing::KeyLikeTexts(&w);
        // The message argument may be evaluated even when the check passes, so front() is guarded:
        // on an empty vector it would be undefined behaviour.
        QVERIFY2(keys.empty(), keys.empty() ? "" : keys.front().c_str());
    }

    // The row numbers used throughout come from this layout: a section row and 7 information lines
    // (1 to 8), a section row with 3 groups and 6 registers (9 to 18), a section row with 2 groups
    // and 2 registers (19 to 23), and a section row with 2 ATC lines (24 to 26). Adding an entry
    // to BraskBackup() shifts the rows after it.
    void readsTheBackupIntoTheGrid() {
        auto w = Open(a_);
        QCOMPARE(w->m_strCurrBakFile, a_);
        QCOMPARE(w->lblFilename->text(), "Filename: " + a_);
        QCOMPARE(w->DataRows(), 26);
        QCOMPARE(w->CellText(0, kColCompare), QString("Compare Value"));
        QCOMPARE(w->CellText(5, kColValue), QString("Brask"));
        QCOMPARE(w->CellText(11, kColIdentifier), QString("Baudrate"));
        QCOMPARE(w->CellText(11, kColValue), QString("4"));
        QCOMPARE(w->CellText(11, kColDefault), QString("3"));
        // On screen an enumeration reads as its entry's name; the cell keeps the code.
        QCOMPARE(w->ShownText(11, kColDefault), QString("9600 (3)"));
        QCOMPARE(w->ShownText(11, kColIdentifier), QString("Baudrate"));
        // A bit field is different from an enumeration: the decimal and hexadecimal form is
        // already in the cell's own text, so CellText gives the same string below.
        QCOMPARE(w->ShownText(15, kColValue), QString("5 / 0x5"));
        // The value 4 differs from the default 3, so even without a compare file the value cell is
        // marked and bold. Parity in row 12 is not marked.
        QVERIFY(w->CellMarked(11, kColValue));
        QVERIFY(w->Item(11, kColValue)->font().bold());
        QVERIFY(!w->CellMarked(12, kColValue));
        QCOMPARE(w->CellText(15, kColValue), QString("5 / 0x5"));
        QVERIFY(w->mnuFileCompare->isEnabled() && w->mnuPrint->isEnabled() &&
                w->cmdPrint->isEnabled() && w->mnuToolsExportCfg->isEnabled());
        // The active choice is checked and disabled, so the user can't uncheck it and leave the
        // View menu without a mode.
        QVERIFY(w->mnuViewShowAll->isChecked() && !w->mnuViewShowAll->isEnabled());
    }

    // No value is cut off: the time stamp, the entries' names and the compare values show
    // whole in the columns' default widths.
    void everyValueShowsWhole() {
        auto w = Open(a_);
        w->ReadCompareBakFile(b_);
        int checked = 0;
        for (int r = 1; r <= w->DataRows(); ++r)
            for (int c : {kColValue, kColDefault, kColCompare}) {
                const QString shown = w->ShownText(r, c);
                if (shown.isEmpty()) continue;
                // The font is taken from each cell, because marked cells are bold and their text
                // runs wider than the grid's normal font would suggest.
                const QFontMetrics fm(w->Item(r, c)->font());
                QVERIFY2(fm.horizontalAdvance(shown) + 6 <= w->gridBakFile->columnWidth(c),
                         qPrintable(QString("row %1, column %2: %3").arg(r).arg(c).arg(shown)));
                ++checked;
            }
        // Guards against an empty pass: if every cell were blank, the loop would skip them all and
        // prove nothing.
        QVERIFY(checked > 0);
        QVERIFY(Visible(*w, kColIdentifier).contains("Time_Stamp"));
    }

    void aMalformedBackupIsReportedAndTheGridKeepsWhatItHad() {
        auto w = Open(a_);
        const fs::path bad = folder_ / "bad.bak";
        // The first section is well formed and the trouble comes only at [NOTES], so reading fails
        // partway through the file. The stream is a temporary, closed at the end of this
        // statement, so the content is on disk before ReadBakFile opens it.
        std::ofstream(bad, std::ios::binary) << "[INFO]\r\nDeviceType=BSK\r\n[NOTES]\r\nx=1\r\n";
        // Created after the good backup is open, so the count of one message below belongs to the
        // bad file alone.
        Answerer answer;
        w->ReadBakFile(QString::fromStdString(bad.string()));
        QCOMPARE(answer.texts.size(), 1);
        // What failed, the cause and a remedy in words; where it failed only in the log.
        QVERIFY2(answer.texts[0].contains("'[NOTES]'") && answer.texts[0].contains("bad.bak") &&
                     answer.texts[0].contains("Cause: The file is not of the kind expected") &&
                     answer.texts[0].contains("What you can do: Choose a file of the right kind") &&
                     !answer.texts[0].contains("ReadBakFile"),
                 qPrintable(answer.texts[0]));
        std::ifstream log(hv::tools::ToolLogFile(hv::tools::ProgramName()));
        const std::string logged((std::istreambuf_iterator<char>(log)), {});
        // The procedure name is expected here and was ruled out in the message box above: the log
        // tells where it failed, the user is told only what and why.
        QVERIFY2(logged.find("frmMain.ReadBakFile: The backup '") != std::string::npos,
                 logged.c_str());
        QCOMPARE(w->m_strCurrBakFile, a_);
        QCOMPARE(w->lblFilename->text(), "Filename: " + a_);
        QCOMPARE(w->DataRows(), 26);
        QCOMPARE(w->CellText(11, kColValue), QString("4"));

        // A window that never read a file keeps its commands off.
        frmMain empty;
        // The same Answerer is still alive, so this failure becomes its second text.
        empty.Form_Load("/no/such/file.bak");
        QCOMPARE(answer.texts.size(), 2);
        QVERIFY2(answer.texts[1].contains("/no/such/file.bak") &&
                     answer.texts[1].contains("Cause: The file was not found."),
                 qPrintable(answer.texts[1]));
        QVERIFY(!empty.mnuToolsExportCfg->isEnabled());
        QCOMPARE(empty.DataRows(), 0);
    }

    void theOpenCommandsReadTheChosenFiles() {
        frmMain w;
        w.Form_Load({});
        {
            // The inner scope ends this Answerer before the next one starts, so each dialog gets
            // the file meant for it.
            Answerer answer(QMessageBox::Ok, {}, a_);
            w.mnuFileOpen->trigger();
            QCOMPARE(answer.dialogs, QStringList("savedscope|Backup Files (*.bak)"));
        }
        QCOMPARE(w.m_strCurrBakFile, a_);
        // Despite its name the member holds the full path of the chosen file, not just its folder.
        QCOMPARE(w.m_strBakPath, a_);
        {
            Answerer answer(QMessageBox::Ok, {}, b_);
            w.mnuFileCompare->trigger();
        }
        QCOMPARE(w.CellText(11, kColCompare), QString("5"));
        QCOMPARE(w.m_strBakPath, a_);  // the compare command keeps the start location
        {
            // With no file given the dialog is rejected. Cancelling must stay silent and leave the
            // current backup loaded, as the checks here and after the block show.
            Answerer cancel;
            w.mnuFileOpen->trigger();
            QCOMPARE(cancel.dialogs.size(), 1);
            QVERIFY(cancel.texts.isEmpty());
        }
        QCOMPARE(w.m_strCurrBakFile, a_);
    }

    void compareMarksTheDifferingRowsAndTheFilterShowsOnlyThem() {
        auto w = Open(a_);
        w->ReadCompareBakFile(b_);
        QVERIFY(w->m_bCompareLoaded);
        QCOMPARE(w->lblCompareFileName->text(), "Compare File: " + b_);
        QCOMPARE(w->CellText(11, kColCompare), QString("5"));
        // CellStyle returns a set of bits, so the flag is masked out and other bits in the cell
        // don't disturb the comparison.
        QCOMPARE(w->CellStyle(11, kColCompare) & kStyleCompareDiffers, kStyleCompareDiffers);
        QVERIFY(w->CellMarked(8, kColCompare));  // the time stamps differ
        QVERIFY(!w->CellMarked(12, kColCompare));
        QCOMPARE(w->CellText(12, kColCompare), QString("0"));

        w->mnuViewShowDiffCompare->trigger();
        QCOMPARE(w->GetViewMode(), 2);
        QVERIFY(!w->mnuViewShowAll->isChecked() && w->mnuViewShowAll->isEnabled());
        // Only Time_Stamp and Baudrate differ. The other nine rows are the 4 section rows, which
        // have an empty identifier, and the 5 group rows, which stay even when nothing beneath
        // them differs, as with Temp.
        QCOMPARE(Visible(*w, kColIdentifier),
                 QStringList({"", "Time_Stamp", "", "Modbus", "Baudrate", "Gauge", "Temp", "",
                              "Gauge", "Float", ""}));
        // 26 rows less the 11 listed above.
        QCOMPARE(w->lblRowsHidden->text(), QString("(15 rows hidden)"));
        QVERIFY(!w->lblRowsHidden->isHidden());

        // The backup against itself: nothing differs, only the header rows stay.
        w->ReadCompareBakFile(a_);
        // With a compare file loaded the value cell's mark goes by the compare value. Here 4 meets
        // 4, so the mark is gone although the value still differs from its default.
        QVERIFY(!w->CellMarked(11, kColCompare) && !w->CellMarked(11, kColValue));
        QVERIFY(w->CellMarked(11, kColDefault));  // the default mark stays
        // The 4 section rows and 5 group rows remain, and 26 - 9 = 17.
        QCOMPARE(w->lblRowsHidden->text(), QString("(17 rows hidden)"));

        w->mnuViewShowDiffDefault->trigger();
        // The nine section and group rows again, plus the three registers off their defaults:
        // Baudrate, Config and Type.
        QCOMPARE(Visible(*w, kColIdentifier).join(","),
                 QString(",,Modbus,Baudrate,Gauge,Config,Temp,Type,,Gauge,Float,"));
        w->mnuViewShowAll->trigger();
        QVERIFY(!w->mnuViewShowDiffDefault->isChecked() && !w->mnuViewShowDiffCompare->isChecked());
        QVERIFY(w->mnuViewShowAll->isChecked() && !w->mnuViewShowAll->isEnabled());
        QCOMPARE(Visible(*w, kColIdentifier).size(), 26);
        QVERIFY(w->lblRowsHidden->isHidden());

        // A new backup drops the compare values; the filter without a compare file hides none.
        w->mnuViewShowDiffCompare->trigger();
        // Done while the compare filter is on, to show that the filter doesn't hide the new
        // backup's rows once there is nothing to compare them with.
        w->ReadBakFile(b_);
        QVERIFY(!w->m_bCompareLoaded);
        QCOMPARE(w->CellText(11, kColCompare), QString());
        QCOMPARE(Visible(*w, kColIdentifier).size(), 26);
        w->mnuViewShowDiffCompare->trigger();
    }

    void thePopupSpellsOutBitFieldsAndEnumerations() {
        auto w = Open(a_);
        // Imitates the mouse over the middle of a cell. visualRect is relative to the viewport, so
        // the viewport's position inside the grid is added before the handler is called. The model
        // has no heading row, hence `row - 1`.
        auto at = [&](int row, int column) {
            const QRect cell =
                w->gridBakFile->visualRect(w->gridBakFile->model()->index(row - 1, column));
            const QPoint p = cell.center() + w->gridBakFile->viewport()->pos();
            w->gridBakFile_MouseMove(Tw(p.x()), Tw(p.y()));
        };
        // The cells must lie in the visible part of the grid, or their computed positions would
        // fall outside it.
        w->gridBakFile->scrollToTop();
        at(15, kColValue);  // Gauge-Config 5
        QVERIFY(w->txtTooltip->isVisible());
        // 5 is binary 101, so bits 0 and 2 are spelled out and the clear bit 1 is left out.
        QCOMPARE(w->txtTooltip->toPlainText(),
                 QString("Bit field, Config:\nBit 0: Invert level\nBit 2: Reserved\n"));
        // Three lines of text: the heading and the two set bits.
        QCOMPARE(w->txtTooltip->height(), Px((w->m_lLineHeight + 30) * 3 + 50));
        QCOMPARE(w->m_lTipRow, 15);
        at(11, kColDefault);  // the baud rate's default 3
        QCOMPARE(w->txtTooltip->toPlainText(), QString("List, Baudrate:\n9600"));
        // Moving onto a column without a tip hides the pop-up and resets the remembered row to -1,
        // which stands for no row.
        at(11, kColIdentifier);
        QVERIFY(!w->txtTooltip->isVisible());
        QCOMPARE(w->m_lTipRow, -1);
        at(16, kColValue);  // not described
        QVERIFY(!w->txtTooltip->isVisible());
    }

    void printingWritesTheShownRowsIntoAPdf() {
        auto w = Open(a_);
        w->ReadCompareBakFile(b_);
        const QString pdf = QString::fromStdString((hv::testing::Root() / "grid.pdf").string());
        auto print = [&] {
            // The old file is removed first, so the text read back can't come from an earlier
            // print if this one writes nothing.
            QFile::remove(pdf);
            w->Printer().setOutputFormat(QPrinter::PdfFormat);
            w->Printer().setOutputFileName(pdf);
            w->cmdPrint_Click();
            QProcess text;
            text.start("pdftotext", {"-layout", pdf, "-"});
            // Returned as the page text, so a missing or hanging pdftotext shows up by this
            // wording in the failure message of the next content check.
            if (!text.waitForFinished(30000)) return QString("<pdftotext did not run>");
            return QString::fromUtf8(text.readAllStandardOutput());
        };
        QString page = print();
        QVERIFY2(page.contains("Filename: " + a_) && page.contains("Compare File: " + b_),
                 qPrintable(page));
        for (const char* t : {"Reg No", "Compare Value", "Baudrate", "Parity", "5 / 0x5",
                              "ATC_Entry0", "2026-12-28 08:00:00"})
            QVERIFY2(page.contains(t), t);
        // Printing has to leave the window as it was: the no-dialog flag off, the progress bar
        // back at zero and the grid visible.
        QVERIFY(!w->m_bPrintNoDialog);
        QCOMPARE(w->ProgressBar1->value(), 0);
        QVERIFY(w->gridBakFile->isVisible());

        // The marks reach the paper: the compare colour and the default-difference colour.
        const QString png = QString::fromStdString((hv::testing::Root() / "grid").string());
        // With -singlefile only the first page is drawn and pdftoppm adds ".png" to the name
        // given, which is why the image is opened with that ending. The low resolution keeps the
        // pixel search short.
        QCOMPARE(QProcess::execute("pdftoppm", {"-png", "-r", "30", "-singlefile", pdf, png}), 0);
        const QImage image(png + ".png");
        QVERIFY(!image.isNull());
        auto has = [&](QColor c) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    // Allows for small shifts in drawing: the three channel differences together
                    // must stay below 12. For 255,224,192 a pixel of 250,222,190 still counts, as
                    // 5 + 2 + 2 = 9.
                    if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
                            std::abs(p.blue() - c.blue()) <
                        12)
                        return true;
                }
            return false;
        };
        QVERIFY(has(QColor(255, 224, 192)));
        QVERIFY(has(w->Item(11, kColDefault)->background().color()));

        w->mnuViewShowDiffCompare->trigger();
        page = print();
        // Checked before the absences below, which would also hold for an empty page or a failed
        // pdftotext.
        QVERIFY(page.contains("Baudrate") && page.contains("Time_Stamp"));
        QVERIFY2(!page.contains("Parity") && !page.contains("ATC_Entry0"), qPrintable(page));
        w->mnuViewShowAll->trigger();
    }

    void aLongGridAsksBeforeItPrintsItsPages() {
        BackupContent many;
        for (int k = 0; k < 600; ++k)
            many.hreg.push_back({"Bulk-Register" + std::to_string(k), std::to_string(k)});
        auto w = Open(Backup("many.bak", many));
        const int counted = w->DataRows() + 1;
        // Past 525 rows the estimate is at least 11 pages: 525 / 50 = 10.5 rounds to the even 10,
        // while 526 / 50 = 10.52 gives 11.
        QVERIFY(counted > 525);
        // The estimate counts 50 rows to a page and rounds halves to the even number, so 625 rows
        // give 12 and 675 give 14. Ordinary rounding would make the expected message wrong at such
        // counts.
        const int pages = int(hv::forms::RoundHalfEven(counted / 50.0));
        const QString pdf = QString::fromStdString((hv::testing::Root() / "many.pdf").string());
        w->Printer().setOutputFormat(QPrinter::PdfFormat);
        w->Printer().setOutputFileName(pdf);
        {
            // Refusing must write no file and still bring the grid back.
            Answerer no(QMessageBox::No);
            w->cmdPrint_Click();
            QCOMPARE(no.texts, QStringList("About " + QString::number(pages) +
                                           " pages will be printed. Do you want to continue?"));
            QVERIFY(!QFile::exists(pdf));
            QVERIFY(w->gridBakFile->isVisible());
        }
        {
            Answerer yes(QMessageBox::Yes);
            w->Printer().setOutputFileName(pdf);
            w->cmdPrint_Click();
        }
        QProcess text;
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString all = QString::fromUtf8(text.readAllStandardOutput());
        // pdftotext ends each page with a form feed, so counting them counts the pages. The number
        // is not compared with the estimate, which is only approximate.
        const int printed = int(all.count('\f'));
        QVERIFY2(printed > 5, qPrintable(QString::number(printed)));
        QCOMPARE(int(all.count("Compare Value")), printed);  // the header on every page
        // The last register added, so the print ran through to the end of the grid.
        QVERIFY(all.contains("Register599"));
    }

    void theExportWritesAConfigurationFileThatTheClientReads() {
        auto w = Open(a_);
        const fs::path config = hv::testing::Root() / "Gdx" / "Config";
        fs::create_directories(config);
        // Set directly, since this staged root names no installed configuration program yet. The
        // last separator is a backslash, and the export still has to find the folder.
        w->m_strCfgPath =
            QString::fromStdString((hv::testing::Root() / "Gdx").string()) + "\\Config";
        {
            Answerer answer(QMessageBox::Ok, "Tank 1");
            w->mnuToolsExportCfg_Click();
            QCOMPARE(answer.prompts.size(), 1);
            // The box comes preset with the backup's own device tag.
            QVERIFY(answer.prompts[0].endsWith("in gdx:|LT-101"));
            QCOMPARE(answer.texts,
                     QStringList("Cfg file successfully created! A device named 'Tank 1' now "
                                 "exists in the Device Explorer in gdx."));
        }
        // The result is read back through the client's own class, so the test shows that the
        // client accepts the file and not merely that one was written.
        hv::linkhub::CCfgFile cfg;
        QCOMPARE(cfg.Open((config / "Tank 1.cfg").string()), S_OK);
        std::u16string tag;
        QCOMPARE(cfg.GetInfo(u"DeviceTag", &tag), S_OK);
        QCOMPARE(QString::fromStdU16String(tag), QString("Tank 1"));
        std::u16string baud;
        // The register arrives with its code 4, not with the name the grid shows for it.
        QCOMPARE(cfg.GetUploaded(u"Modbus-Baudrate", &baud), S_OK);
        QCOMPARE(QString::fromStdU16String(baud), QString("4"));

        {
            Answerer answer(QMessageBox::No, "12345");
            w->mnuToolsExportCfg_Click();
            QCOMPARE(answer.texts.size(), 1);
            QVERIFY(
                answer.texts[0].startsWith("The name of the device can not be a strict numeric"));
            QVERIFY(!fs::exists(config / "12345.cfg"));
        }
        {
            // An existing file stays when the user answers No.
            const std::string before = ReadAll(config / "Tank 1.cfg");
            // The added line tells a kept file from a rewritten one. Without it, an export of the
            // same backup under the same name could go unnoticed.
            std::ofstream(config / "Tank 1.cfg", std::ios::binary | std::ios::app) << "; mine\r\n";
            Answerer answer(QMessageBox::No, "Tank 1");
            w->mnuToolsExportCfg_Click();
            QCOMPARE(answer.texts.size(), 1);
            QVERIFY(answer.texts[0].startsWith("A cfg file with this name already exists"));
            QCOMPARE(ReadAll(config / "Tank 1.cfg"), before + "; mine\r\n");
        }
        {
            w->m_strCfgPath = "/no/such/Config";
            Answerer answer;
            w->mnuToolsExportCfg_Click();
            // This is the only message expected, so the export stops at the missing folder and
            // reports no success.
            QCOMPARE(answer.texts, QStringList("The path to the cfg files, /no/such/Config, could "
                                               "not be found. Operation aborted."));
        }
    }

    void settingsAreStoredAndTheFirstStartOffersTheAssociation() {
        // Without the settings key the next window takes this for a first start and asks about the
        // association.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        {
            Answerer answer(QMessageBox::Yes);
            frmMain w;
            w.Form_Load({});
            // The question, answered with Yes, and then the report that it was done.
            QCOMPARE(answer.texts.size(), 2);
            QVERIFY(answer.texts[0].startsWith("No application is associated with Backup files"));
            QCOMPARE(answer.texts[1],
                     QString("Backup Files have been successfully associated with savedscope."));
            QCOMPARE(w.m_strIniFolder, QString::fromStdString(SharedFolder().string()));
            QCOMPARE(w.gridBakFile->columnWidth(1), Px(3000));
            w.gridBakFile->setColumnWidth(1, Px(4500));
            w.mnuViewShowDiffDefault->setChecked(true);
            w.m_strBakPath = a_;
            // Called after the changes above, as it ends the session whose width, filter and path
            // are looked for in the registry and in the next window.
            w.ExitProgram();
        }
        hv::tools::clsRegistry cls;
        cls.ClassKey(HKEY_CLASSES_ROOT);
        cls.SectionKey("Veltrane.QuorvelBakFile\\shell\\open\\command");
        const auto command = cls.Value();
        // The running program registers itself, here the test executable. The quotes around %1
        // keep a path with blanks together as one argument.
        QVERIFY(std::get<std::string>(command).ends_with("savedscope_window_test\" \"%1\""));
        // The registry keeps the number 4500 itself, not the pixel width that columnWidth()
        // returns.
        QCOMPARE(ReadDword(kSettings, "ColWidth1"), std::optional<std::int32_t>(4500));
        QCOMPARE(ReadDword(kSettings, "ShowDiffRowsDefault"), std::optional<std::int32_t>(1));
        QCOMPARE(ReadDword(kSettings, "AppWindowState"), std::optional<std::int32_t>(0));

        // A value that is neither 0 nor 1: the window below must not take it for a filter switched
        // on.
        WriteDword(HKEY_CURRENT_USER, kSettings, "ShowDiffRowsDefault", 2);
        {
            Answerer answer;
            frmMain w;
            w.Form_Load({});
            QVERIFY(answer.texts.isEmpty());  // asked once only
            QCOMPARE(w.gridBakFile->columnWidth(1), Px(4500));
            QCOMPARE(w.m_strBakPath, a_);
            QVERIFY(!w.mnuViewShowDiffDefault->isChecked());
            QVERIFY(w.m_strCfgPath.isEmpty());  // no configuration program folder
        }
        // Written only after the window above has shown an empty path. The next window appends
        // Config to this folder. The value stays for the tests that follow.
        WriteText(HKEY_LOCAL_MACHINE, "Software\\Orvik\\Gdx", "InstallDirPath", "/opt/gdx");
        {
            frmMain w;
            w.Form_Load({});
            QCOMPARE(w.m_strCfgPath, QString("/opt/gdx/Config"));
        }
    }

    void theProgramRunsOnlyWhereTheConfigurationProgramIsInstalled() {
        // Has to run before InstalledProducts is written anywhere, since it checks the answer for
        // a value that doesn't exist.
        QVERIFY(!ConfigurationProgramInstalled());
        struct Case {
            DWORD value;
            bool installed;
        } cases[] = {{3, true}, {1, true}, {2, false}, {0, false}};
        // The lowest bit decides: 3 (binary 11) and 1 (01) have it set, 2 (10) and 0 do not.
        for (const Case& c : cases) {
            WriteDword(HKEY_LOCAL_MACHINE, "Software\\Orvik", "InstalledProducts", c.value);
            QCOMPARE(ConfigurationProgramInstalled(), c.installed);
        }
        // The value may also be stored as text, which is converted to a number first.
        WriteText(HKEY_LOCAL_MACHINE, "Software\\Orvik", "InstalledProducts", "1");
        QVERIFY(ConfigurationProgramInstalled());
        WriteText(HKEY_LOCAL_MACHINE, "Software\\Orvik", "InstalledProducts", "abc");
        bool raised = false;
        try {
            ConfigurationProgramInstalled();
        } catch (const RunTimeError& e) {
            // Text that is no number raises error 13, the type mismatch of Visual Basic. Any other
            // number leaves `raised` false and fails the test.
            raised = e.number == 13;
        }
        QVERIFY(raised);
    }

    void theLayoutFollowsTheWindowAndTheAboutBoxShowsTheVersion() {
        frmMain w;
        w.Form_Load({});
        w.show();
        w.resize(Px(2000), Px(2500));
        // A width below the minimum is brought back to it. This may take a turn of the event loop,
        // so the check is repeated until it holds or times out.
        QTRY_COMPARE(w.width(), Px(3000));
        w.resize(Px(12000), Px(9000));
        QTRY_COMPARE(w.centralWidget()->width(), Px(12000));
        // Read from the central widget, because the menu bar takes part of the window's height and
        // the controls are placed within what remains.
        const int h = w.centralWidget()->height();
        // The grid starts at 720 and is 1590 shorter than the area, which leaves a strip of 870
        // below it for the buttons.
        QCOMPARE(w.gridBakFile->geometry(), QRect(0, Px(720), Px(12000), h - Px(1590)));
        QCOMPARE(w.cmdClose->x(), Px(12000) - w.cmdClose->width() - Px(100));
        QCOMPARE(w.cmdClose->y(), h - Px(750));
        QCOMPARE(w.cmdPrint->x(), Px(540));
        QCOMPARE(w.lblRowsHidden->x(), Px(540) + w.cmdPrint->width() + Px(100));

        // The middle number becomes a letter: 0 gives A and 2 gives C. 16 gives Z, not Q, which is
        // why the pattern further down accepts only A to P and Z.
        QCOMPARE(GetVersionText(1, 0, 12), QString("1.A12"));
        QCOMPARE(GetVersionText(0, 2, 3), QString("0.C3"));
        QCOMPARE(GetVersionText(2, 16, 0), QString("2.Z0"));
        w.mnuHelpAbout->trigger();
        auto* about = w.findChild<frmAbout*>();
        QVERIFY(about && about->isVisible() && !about->isModal());
        QCOMPARE(about->windowTitle(), QString("savedscope - About"));
        QVERIFY2(QRegularExpression("^Version: \\d+\\.[A-PZ]\\d+$")
                     .match(about->lblVersion->text())
                     .hasMatch(),
                 qPrintable(about->lblVersion->text()));
        w.mnuHelpAbout->trigger();
        // The second trigger must not leave two About boxes as children of the window.
        QCOMPARE(w.findChildren<frmAbout*>().size(), 1);
    }

    // A kept place off the screen (another screen's, or a title bar dragged above this one):
    // the window opens whole on this screen, its title bar with it, at its kept size.
    void aKeptPlaceOffTheScreenOpensWholeOnIt() {
        hv::forms::PlaceNewWindows();  // as the program's start does
        struct Case {
            const char* name;
            std::int32_t left, top;
        } cases[] = {{"above and left", -3000, -2000},
                     {"title bar above", 1500, -100},
                     {"below and right", 60000, 40000}};
        for (const Case& c : cases) {
            // The cast keeps the bits of a negative number: -3000 is stored as 4294964296 and is
            // -3000 again when read as a signed 32-bit value.
            WriteDword(HKEY_CURRENT_USER, kSettings, "AppLeft", DWORD(c.left));
            WriteDword(HKEY_CURRENT_USER, kSettings, "AppTop", DWORD(c.top));
            WriteDword(HKEY_CURRENT_USER, kSettings, "AppWidth", 9000);
            WriteDword(HKEY_CURRENT_USER, kSettings, "AppHeight", 6000);
            frmMain w;
            w.Form_Load({});
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            const QRect room = w.screen()->availableGeometry();
            // The frame as the window manager reports it, once it has framed the window.
            const auto frame = [&] { return w.windowHandle()->frameGeometry(); };
            const auto text = [](const QRect& r) {
                return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            // The window manager frames and moves the window in its own time, so the condition is
            // polled for up to ten seconds. Under xcb the frame must also begin above the client
            // area. Otherwise the check could pass before the title bar exists. Other platforms
            // may draw no frame, so they skip that part.
            QTRY_VERIFY2_WITH_TIMEOUT(
                room.contains(frame()) && (QGuiApplication::platformName() != "xcb" ||
                                           frame().top() < w.geometry().top()),
                qPrintable(QString("%1: frame %2 of %3 in %4")
                               .arg(c.name, text(frame()), text(w.geometry()), text(room))),
                10000);
            // size() leaves out the frame, so the kept width and height are those of the window's
            // inside.
            QCOMPARE(w.size(), QSize(Px(9000), Px(6000)));
        }
        // Drops the kept place so that later windows open normally, then restores the one value
        // that stops the first-start question, which would block a test that has no Answerer.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettings);
        WriteDword(HKEY_CURRENT_USER, kSettings, "ShowDiffRowsDefault", 0);
    }

    // The Datatype column names each type of the shipped description in words that fit it;
    // the cell keeps the file's type, which the tooltips and the export go by.
    void theDatatypeColumnNamesTheTypesInWords() {
        auto w = Open(a_);
        QCOMPARE(w->CellText(11, kColDatatype), QString("SENUM"));
        QCOMPARE(w->ShownText(11, kColDatatype), QString("List"));
        // Row 0 is the heading, and its text must come through unchanged rather than be treated as
        // a type.
        QCOMPARE(w->ShownText(0, kColDatatype), QString("Datatype"));
        const QFontMetrics metrics(w->gridBakFile->font());
        const int room = w->gridBakFile->columnWidth(kColDatatype);
        int typed = 0;
        for (int row = 1; row <= w->DataRows(); ++row) {
            const QString type = w->CellText(row, kColDatatype);
            if (type.isEmpty()) continue;
            ++typed;
            const QString shown = w->ShownText(row, kColDatatype);
            // A type that has no wording would be shown as it stands in the file, so equal texts
            // mean a missing name, and the message gives the type.
            QVERIFY2(shown != type, qPrintable(type));
            QVERIFY2(metrics.horizontalAdvance(shown) + 8 < room, qPrintable(shown));
        }
        // Rows without a type were skipped, so this makes sure that some were really checked.
        QVERIFY(typed > 0);
    }
};

HV_QTEST_MAIN(WindowTest)
#include "window_test.moc"
