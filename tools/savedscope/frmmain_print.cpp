// Printing the register grid: landscape pages of framed cells that keep the grid's bold
// text and backgrounds, the rows hidden by the View filter left out.
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>

#include <cmath>

#include "platform/forms/vb.h"
#include "tools/savedscope/frmmain.h"
#include "tools/savedscope/texts.h"

namespace savedscope {

namespace {

// Column widths in twips. Added up from the left start of 100 they end at 15200, the right end of
// the ninth column.
constexpr int kPrintWidths[kColumns] = {1100, 2200, 1800, 700, 1800, 2000, 2000, 1500, 2000};
// Used for the estimate of pages in the question alone; the real page breaks come from the height
// of the paper.
constexpr int kRowsPerPage = 50;
constexpr int kPagesWithoutQuestion = 10;

// The page in twips from the top-left corner of the printable area, with a current position
// that printing a text moves to the next line.
class TwipsPage {
public:
    // The painter must already be active, since the scale is set on it here. From then on all
    // coordinates are twips, 1440 to the inch, whatever the printer's resolution.
    TwipsPage(QPainter& painter, QPrinter& printer) : p_(painter), printer_(printer) {
        const double dpi = printer.resolution();
        p_.scale(dpi / 1440.0, dpi / 1440.0);
    }
    // The size is set in pixels because the scaled painter's unit is a twip: 12 points become 240.
    // A point size would be converted with the printer's resolution and then scaled again.
    void Font(int points, bool bold) {
        QFont f("Arial");
        f.setBold(bold);
        // The painter is scaled to twips: a point is 20 of them.
        f.setPixelSize(int(std::lround(points * 20.0)));
        p_.setFont(f);
    }
    void Bold(bool bold) {
        QFont f = p_.font();
        f.setBold(bold);
        p_.setFont(f);
    }
    int LineHeight() const { return p_.fontMetrics().height(); }
    int TextHeight(const QString& text) const {
        return p_.fontMetrics().boundingRect(text).height();
    }
    // y is the top of the line while drawText wants the baseline, hence the ascent. x falls back
    // to 0 afterwards, so callers set it before the next text.
    void Print(const QString& text) {
        p_.drawText(QPointF(x, y + p_.fontMetrics().ascent()), text);
        x = 0;
        y += LineHeight();
    }
    // A pen of width 0 stays one device pixel wide under any scale. A null fill draws the frame
    // alone.
    void Box(int left, int top, int right, int bottom, const QColor* fill) {
        p_.setPen(QPen(Qt::black, 0));
        p_.setBrush(fill ? QBrush(*fill) : Qt::NoBrush);
        p_.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
    }
    bool NewPage() { return printer_.newPage(); }
    // The height of the printable area in twips.
    int Height() const {
        // Depends on the orientation, so it is asked after landscape is set. For example, 4800
        // pixels at 600 dpi give 11520 twips.
        return int(
            std::lround(printer_.pageLayout().paintRectPixels(printer_.resolution()).height() *
                        1440.0 / printer_.resolution()));
    }

    int x = 0, y = 0;

private:
    QPainter& p_;
    QPrinter& printer_;
};

}  // namespace

void frmMain::mnuPrint_Click() {
    PrintGrid();
}

void frmMain::cmdPrint_Click() {
    m_bPrintNoDialog = true;
    PrintGrid();
}

void frmMain::PrintGrid() {
    // Also stops a second printout: the row loop below processes events, so a print command can
    // arrive while one is running.
    if (loading_) return;
    if (!m_bPrintNoDialog) {
        QPrintDialog dialog(&printer_, this);
        dialog.setObjectName("dlgPrint");
        if (dialog.exec() != QDialog::Accepted) return;
    }
    // Entry c + 1 is where column c's text starts and entry c + 2 where the next one's does: 100,
    // 1200, 3400 and so on to 15200. Entry 0 is unused.
    m_lColX[1] = 100;
    for (int c = 0; c < kColumns; ++c)
        m_lColX[size_t(c) + 2] = m_lColX[size_t(c) + 1] + kPrintWidths[c];

    loading_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared outside the try so that the cleanup can end it after an exception too.
    QPainter painter;
    try {
        int counted = 1;  // the header row
        for (int r = 1; r <= DataRows(); ++r)
            if (!gridBakFile->isRowHidden(r - 1)) ++counted;
        // Hidden rows are not counted. 549 visible rows and the header make 550, so 11 pages, and
        // the question appears; at 10 or fewer printing starts at once.
        const double pages = hv::forms::RoundHalfEven(double(counted) / kRowsPerPage);
        const bool go = pages <= kPagesWithoutQuestion ||
                        QMessageBox::question(
                            this, AppTitle(),
                            texts::kAboutPages1 + QString::number(int(pages)) + texts::kAboutPages2,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        if (go) {
            gridBakFile->hide();
            // Must come before begin, so that the first page is already landscape and Height
            // measures the turned page.
            printer_.setPageOrientation(QPageLayout::Landscape);
            if (!painter.begin(&printer_)) throw std::runtime_error(texts::kPrinterCannotPrint);
            TwipsPage page(painter, printer_);
            page.Font(10, false);
            page.x = 100, page.y = 300;
            page.Print(lblFilename->text());
            page.x = 100, page.y = 550;
            if (lblCompareFileName->text() != texts::kCompareFile) {
                page.Print(lblCompareFileName->text());
                page.x = 100, page.y = 800;
            }
            page.Font(12, true);
            page.x = 100;
            // Measured while the 12-point bold font is set; five such text heights stay free at
            // the foot of the page.
            const int limit = page.Height() - 5 * page.TextHeight("Test");

            auto header = [&](int y) {
                page.Font(12, true);
                page.x = 100, page.y = y;
                int y0 = y;
                for (int c = 0; c < kColumns; ++c) {
                    y0 = page.y;
                    // Frames begin 50 twips left of their text and end 50 left of the next
                    // column's, so neighbours share an edge: column 0 spans 50 to 1150 and column
                    // 1 starts at 1150.
                    page.Box(m_lColX[size_t(c) + 1] - 50, y0, m_lColX[size_t(c) + 2] - 50, y0 + 300,
                             nullptr);
                    page.x = m_lColX[size_t(c) + 1], page.y = y0;
                    page.Print(CellText(0, c));
                    page.y = y0;
                }
                page.y = y0 + 305;
                page.Font(8, false);
            };
            header(page.y);
            for (int r = 1; r <= DataRows(); ++r) {
                ProgressBar1->setValue(DataRows() > 0 ? r * 2000 / DataRows() : 0);
                QCoreApplication::processEvents();
                if (gridBakFile->isRowHidden(r - 1)) continue;
                // Tested just before a visible row is printed, so hidden rows at the end cannot
                // cause a page with nothing but a header.
                if (page.y >= limit) {
                    if (!page.NewPage()) throw std::runtime_error(texts::kPrinterCannotGoOn);
                    header(300);
                }
                const int y0 = page.y;
                for (int c = 0; c < kColumns; ++c) {
                    const QTableWidgetItem* item = Item(r, c);
                    page.Bold(item && item->font().bold());
                    // An item without a background of its own returns a default brush, whose
                    // colour is black; the validity test turns that case into white.
                    const QColor fill = item && item->data(Qt::BackgroundRole).isValid()
                                            ? item->background().color()
                                            : QColor(255, 255, 255);
                    page.Box(m_lColX[size_t(c) + 1] - 50, y0, m_lColX[size_t(c) + 2] - 50, y0 + 200,
                             &fill);
                    page.x = m_lColX[size_t(c) + 1], page.y = y0 + 30;
                    page.Print(CellText(r, c));
                    page.y = y0;
                }
                page.y = y0 + 200;
            }
        }
    } catch (...) {
        // A printer that fails ends the printout with what was printed; nothing is reported.
    }
    // Reached after success, a refused question and an exception alike, so the grid, cursor and
    // flags are restored in each case. The painter is inactive if the question was refused or
    // begin failed.
    if (painter.isActive()) painter.end();
    gridBakFile->show();
    QApplication::restoreOverrideCursor();
    ProgressBar1->setValue(0);
    m_bPrintNoDialog = false;
    loading_ = false;
}

}  // namespace savedscope
