// frmMain's printout: the header texts, the chart's screen picture in the upper half of the
// page, the echo peak table in a fixed-width font and a footer, laid out in centimetres.
#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QPrintDialog>

#include "controls/vesselview/vesselviewctrl.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

namespace {

// The page in centimetres with a current position that printing a text moves a line down.
class CmPage {
public:
    // perCm_ is device pixels per centimetre, about 236.2 at 600 dpi. W and H are the paintable
    // area, not the whole sheet.
    CmPage(QPainter& painter, QPrinter& printer)
        : p_(painter), perCm_(printer.resolution() / 2.54) {
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
        W = area.width() / perCm_;
        H = area.height() / perCm_;
    }
    void Font(const char* family, double points, bool bold) {
        QFont f(family);
        f.setPointSizeF(points);
        f.setBold(bold);
        p_.setFont(f);
    }
    // Changes the weight alone and keeps the family and size that Font set.
    void Bold(bool bold) {
        QFont f = p_.font();
        f.setBold(bold);
        p_.setFont(f);
    }
    double TextWidth(const QString& text) const {
        return p_.fontMetrics().horizontalAdvance(text) / perCm_;
    }
    // y is the top of the line, while drawText wants the baseline, hence the added ascent.
    // Afterwards x is 0, so callers set it again before the next text. An empty text draws nothing
    // but still moves one line down.
    void Print(const QString& text) {
        p_.drawText(QPointF(x * perCm_, y * perCm_ + p_.fontMetrics().ascent()), text);
        x = 0;
        y += p_.fontMetrics().height() / perCm_;
    }
    QRectF Rect(double left, double top, double right, double bottom) const {
        return QRectF(QPointF(left * perCm_, top * perCm_),
                      QPointF(right * perCm_, bottom * perCm_));
    }
    // The empty source rectangle makes the painter take the whole picture, scaled to the target.
    void Picture(const QPixmap& picture, const QRectF& at) { p_.drawPixmap(at, picture, QRectF()); }
    void Box(const QRectF& r) {
        // A pen of width 0 draws one device pixel wide at any resolution.
        p_.setPen(QPen(Qt::black, 0));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(r);
    }
    void Rule(double left, double right, double at) {
        p_.setPen(QPen(Qt::black, 0));
        p_.drawLine(QPointF(left * perCm_, at * perCm_), QPointF(right * perCm_, at * perCm_));
    }

    double W = 0, H = 0, x = 0, y = 0;

private:
    QPainter& p_;
    double perCm_;
};

// Pads or cuts to exactly the given length: with 5, "abc" gets two spaces and "abcdef" becomes
// "abcde". The columns of the printed table rely on it.
QString FixedLength(const QString& text, int length) {
    return text.size() <= length ? text.leftJustified(length, ' ') : text.left(length);
}

}  // namespace

void frmMain::cmdPrint_Click() {
    Trapped(objectName(), "cmdPrint_Click", [&] { PrintPlot(); });
}

void frmMain::mnuFilePrint_Click() {
    Trapped(objectName(), "mnuFilePrint_Click", [&] {
        // The dialog works on printer_ itself, so what is chosen here also holds for later prints
        // through cmdPrint_Click.
        QPrintDialog dialog(&printer_, this);
        dialog.setObjectName("dlgPrinter");
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        if (dialog.exec() != QDialog::Accepted) return;
        PrintPlot();
    });
}

// Maximizes the window, resizes the chart to the print's proportions, grabs it, draws the page and
// then restores window and layout.
void frmMain::PrintPlot() {
    Trapped(objectName(), "PrintPlot", [&] {
        const Qt::WindowStates kept = windowState();
        showMaximized();
        // Lets the maximizing take effect before the central widget's size is read below.
        QCoreApplication::processEvents();

        QPainter painter;
        if (!painter.begin(&printer_)) throw std::runtime_error(texts::kThePrinterCannotPrint);
        CmPage page(painter, printer_);
        // Leaves 2 cm at either side and gives the chart half the height: an area of 20 by 28 cm
        // gives a picture of 16 by 14.
        const double pw = page.W - 4.0, ph = page.H * 0.5;

        // The screen picture, at most the window's inner size, stretched onto the page.
        const double perCm = logicalDpiX() / 2.54;
        // Here perCm is screen pixels per centimetre, about 37.8 at 96 dpi, so 16 cm asks for 604
        // pixels unless the window is narrower.
        const int bufferWidth = std::min(int(pw * perCm), centralWidget()->width());
        const int bufferHeight = std::min(int(ph * perCm), centralWidget()->height());
        picPlot->setGeometry(0, 0, bufferWidth, bufferHeight);
        ctxPlot->setGeometry(0, 0, bufferWidth, bufferHeight);
        const QPixmap picPrint = picPlot->grab(QRect(0, 0, bufferWidth, bufferHeight));

        page.Font("Arial", 10, false);
        page.x = 2.0, page.y = 1.5;
        page.Print(lblDevice->text());
        // Ends the time at the picture's right edge. y is set back to 1.5 because printing the
        // device text moved it down, and both belong on one line.
        page.x = pw + 2.0 - page.TextWidth(lblTime->text());
        page.y = 1.5;
        page.Print(lblTime->text());
        page.Bold(true);
        page.Print(QString());
        page.Font("Arial", 14, true);
        page.x = 2.0;
        page.Print(lblDescription->text());

        // The picture sits at a fixed 3.5 cm from the top, whatever height the header texts took.
        page.Picture(picPrint, page.Rect(2.0, 3.5, pw + 2.0, ph + 3.5));
        page.Box(page.Rect(2.0, 3.5, pw + 2.0, ph + 3.5));

        auto tableLine = [&](int row) {
            // Column 2, the distance, is printed ahead of column 1, the level. A line is always 70
            // characters: 25 + 12 + 12 + 12 and three gaps of 3. The fixed-width font then keeps
            // the columns aligned.
            return FixedLength(Cell(row, 0), 25) + "   " + FixedLength(Cell(row, 2), 12) + "   " +
                   FixedLength(Cell(row, 1), 12) + "   " + FixedLength(Cell(row, 3), 12);
        };
        page.Font("Courier New", 10, true);
        page.y = ph + 3.5 + 1.0;
        page.x = 2.0;
        page.Print(tableLine(0));
        page.Rule(2.0, pw + 2.0, page.y);
        page.Bold(false);
        // Row 0 holds the headings and was printed above the rule.
        for (int row = 1; row < flxEPTable->rowCount(); ++row) {
            page.x = 2.0;
            page.Print(tableLine(row));
        }

        page.y = page.H - 2.0;
        page.x = 2.0;
        page.Font("Arial", 8, false);
        page.Print(texts::kFile2 + m_strDatFile);
        page.x = 2.0;
        page.Print(StatusText());
        page.Print(QString());
        page.x = 2.0;
        page.Print(texts::kPrintedWithVeltraneCurvescopeVersion + CalcVersion() + ", " +
                   QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
        painter.end();

        setWindowState(kept);
        QCoreApplication::processEvents();
        // Needed even if the window was maximized before and so gets no resize event: the chart's
        // geometry was changed directly for the picture.
        Form_Resize();
    });
}

}  // namespace curvescope
