#include "gdx/echo/peakinfo.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "controls/widgetpack/common.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/units.h"

namespace gdx::echo {

namespace {

struct Column {
    const char* headerKey;
    int baseTwips;
    Qt::Alignment align;
};
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
const std::array<Column, 7> kColumns = {{
    {"APPID_GRID_DESCRIPTION", 2200, Qt::AlignLeft | Qt::AlignVCenter},
    {"APPID_COMMON_LEVEL", 1000, kRight},
    {"APPID_COMMON_DISTANCE", 1000, kRight},
    {"APPID_COMMON_AMPLITUDE", 1000, kRight},
    {"APPID_COMMON_LEVELRATE", 1000, kRight},
    {"APPID_FRMPEAKINFO_MATCH", 750, kRight},
    {"APPID_FRMPEAKINFO_UPDATEREL", 1000, kRight},
}};
// Columns 4 to 6 show only when a row fills them.
constexpr int kFirstOptional = 4;

struct EchoClass {
    std::int32_t type;
    const char* key;
};
// The chart's names of the classes: a row names its peak as the chart's label does.
const std::array<EchoClass, 13> kClasses = {{
    {0, "APPID_FRMSPECTRA_UNKNOWNECHO_SHORT"},
    {1, "APPID_FRMSPECTRA_IRRELEVANTECHO_SHORT"},
    {2, "APPID_FRMSPECTRA_SURFACEECHO_SHORT"},
    {3, "APPID_FRMSPECTRA_REGISTFALSEECHO_SHORT"},
    {4, "APPID_COMMON_DBLBOUNCE"},
    {5, "APPID_FRMSPECTRA_SECONDSURFACEECHO_SHORT"},
    {6, "APPID_FRMSPECTRA_TANKBOTTOMECHO_SHORT"},
    {7, "APPID_FRMSPECTRA_BEAMBELOWECHO_SHORT"},
    {8, "APPID_FRMSPECTRA_BEAMABOVEECHO_SHORT"},
    {11, "APPID_FRMSPECTRA_INTERFACEECHO_SHORT"},
    {12, "APPID_FRMSPECTRA_REFERENCEECHO_SHORT"},
    {13, "APPID_FRMSPECTRA_PROBEENDECHO_SHORT"},
    {14, "APPID_FRMSPECTRA_REFERENCEREFLECTORECHO_SHORT"},
}};

bool HasValue(double v) {
    return v > kNoPeakValue;
}

// A header on two lines, broken at the space nearest its middle, so that a column is no wider
// than its values need.
QString TwoLines(const QString& text) {
    int best = -1;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == ' ' &&
            (best < 0 || std::abs(i - text.size() / 2) < std::abs(best - text.size() / 2)))
            best = i;
    if (best < 0) return text;
    QString two = text;
    two[best] = '\n';
    return two;
}

QString Percent(double fraction) {
    return Q(hv::forms::FormatFixed(fraction * 100, 0)) + " %";
}

}  // namespace

grd_ctlPeakInfo::grd_ctlPeakInfo(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(int(kColumns.size()));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    const double tpp = TwipsPerPixel(this);
    for (int c = 0; c < columnCount(); ++c) {
        setColumnWidth(c, int(kColumns[std::size_t(c)].baseTwips / tpp));
        auto* header = new QTableWidgetItem(AppQ(kColumns[std::size_t(c)].headerKey));
        header->setTextAlignment(kColumns[std::size_t(c)].align);
        setHorizontalHeaderItem(c, header);
    }
    s_Update();
}

void grd_ctlPeakInfo::s_Clear() {
    m_peaks.clear();
    m_meas.clear();
    s_Update();
}

void grd_ctlPeakInfo::s_AddPeak(std::int32_t l_PeakType, double d_Dist, double d_Level,
                                double d_Ampl, double d_LvlRate, double d_Match,
                                double d_UpdateRel) {
    m_peaks.push_back({l_PeakType, d_Dist, d_Ampl, d_LvlRate, d_Match, d_UpdateRel, d_Level});
}

void grd_ctlPeakInfo::s_AddMeasOutput(std::int32_t l_MeasType, double d_Dist, double d_Level) {
    m_meas.push_back({l_MeasType, d_Dist, d_Level});
}

void grd_ctlPeakInfo::SetDistOutputUnit(std::int32_t unit) {
    m_distUnit = unit;
    s_Update();
}

void grd_ctlPeakInfo::SetLvlRateOutputUnit(std::int32_t unit) {
    m_rateUnit = unit;
    s_Update();
}

QString grd_ctlPeakInfo::ClassText(std::int32_t peakType) {
    for (const auto& c : kClasses)
        if (c.type == peakType) return AppQ(c.key);
    return AppQ("APPID_FRMSPECTRA_OTHERECHO_SHORT");
}

QString grd_ctlPeakInfo::MeasText(std::int32_t measType) {
    if (measType == 0) return AppQ("APPID_FRMSPECTRA_SURFACEMEAS");
    if (measType == 1) return AppQ("APPID_FRMSPECTRA_INTERFACEMEAS");
    return "Unknown Measurement";
}

QString grd_ctlPeakInfo::Value(double v, Kind kind) const {
    std::int32_t unit = 36;
    if (kind == Kind::Distance) {
        unit = m_distUnit;
        v *= gfd_GetUnitFactor(0, 1, unit);
    } else if (kind == Kind::LevelRate) {
        unit = m_rateUnit;
        v *= gfd_GetUnitFactor(1, 8, unit);
    }
    // In the user's decimal separator, as every other value on the screen.
    const auto text = gfv_FormatByUnit(v, unit, hv::widgetpack::UserNumberFormat());
    if (!text) return "Error";
    return Q(*text) + " " + Q(gfc_GetDeviceUnitText(unit));
}

void grd_ctlPeakInfo::s_Update() {
    setUpdatesEnabled(false);
    setRowCount(0);
    auto add = [&](const std::array<QString, 7>& cells) {
        const int r = rowCount();
        insertRow(r);
        for (int c = 0; c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem(cells[std::size_t(c)]);
            item->setTextAlignment(kColumns[std::size_t(c)].align);
            setItem(r, c, item);
        }
    };
    for (const Meas& m : m_meas)
        add({MeasText(m.type), Value(m.level, Kind::Distance), Value(m.dist, Kind::Distance)});
    for (std::size_t i = 0; i < m_peaks.size(); ++i) {
        const Peak& p = m_peaks[i];
        if (p.ampl == 0) continue;
        add({"P" + QString::number(i + 1) + " " + ClassText(p.type), Value(p.level, Kind::Distance),
             Value(p.dist, Kind::Distance), Value(p.ampl, Kind::Amplitude),
             HasValue(p.rate) ? Value(p.rate, Kind::LevelRate) : QString(),
             HasValue(p.match) ? Percent(p.match) : QString(),
             HasValue(p.updateRel) ? Percent(p.updateRel) : QString()});
    }
    bool anyOptional = false;
    const int shownBefore = ShownColumns();
    for (int c = kFirstOptional; c < columnCount(); ++c) {
        bool used = false;
        for (int r = 0; r < rowCount() && !used; ++r) used = !item(r, c)->text().isEmpty();
        setColumnHidden(c, !used);
        anyOptional = anyOptional || used;
    }
    // With the optional columns shown, the table is too wide for its pane with its headers on
    // one line; the values' headers wrap, and each column is as wide as its values.
    for (int c = 0; c < columnCount(); ++c) {
        const QString text =
            isColumnHidden(c) ? QString() : AppQ(kColumns[std::size_t(c)].headerKey);
        horizontalHeaderItem(c)->setText(anyOptional && c > 0 ? TwoLines(text) : text);
    }
    FitColumns();
    setUpdatesEnabled(true);
    if (ShownColumns() != shownBefore) emit ShownColumnsChanged();
    if (!m_filled && rowCount() > 0) {
        m_filled = true;
        emit FirstFilled();
    }
}

void grd_ctlPeakInfo::resizeEvent(QResizeEvent* e) {
    QTableWidget::resizeEvent(e);
    FitColumns();
}

// The width a shown column needs: its header's or its widest cell's text. The description
// column wraps its texts, so it asks for no more than its base width.
int grd_ctlPeakInfo::ColumnNeed(int c) const {
    const QHeaderView* header = horizontalHeader();
    int line = 0;
    for (const QString& l : horizontalHeaderItem(c)->text().split('\n'))
        line = std::max(line, header->fontMetrics().horizontalAdvance(l));
    int need =
        line + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    const QFontMetrics m(font());
    // A cell's text keeps the margins the style gives it on either side, and the grid line.
    const int margins =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    for (int r = 0; r < rowCount(); ++r)
        if (const QTableWidgetItem* i = item(r, c))
            need = std::max(need, m.horizontalAdvance(i->text()) + margins);
    if (c == 0) need = std::min(need, int(kColumns[0].baseTwips / TwipsPerPixel(this)));
    // Beside the Kelt's seven columns the description wraps down to its longest word.
    if (c == 0 && horizontalHeaderItem(1)->text().contains('\n'))
        need = std::min(need, DescriptionLeast());
    return need;
}

// The description's least: its header or its longest word, with the margins of its cells.
int grd_ctlPeakInfo::DescriptionLeast() const {
    const QHeaderView* header = horizontalHeader();
    int least = header->fontMetrics().horizontalAdvance(horizontalHeaderItem(0)->text()) +
                2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    const QFontMetrics m(font());
    const int margins =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    for (int r = 0; r < rowCount(); ++r)
        if (const QTableWidgetItem* i = item(r, 0))
            for (const QString& word : i->text().split(' ', Qt::SkipEmptyParts))
                least = std::max(least, m.horizontalAdvance(word) + margins);
    return least;
}

int grd_ctlPeakInfo::LeastWidth() const {
    int least = 2 * frameWidth() + DescriptionLeast() + verticalScrollBar()->sizeHint().width();
    for (int c = 1; c < columnCount(); ++c)
        if (!isColumnHidden(c)) least += ColumnNeed(c);
    return least;
}

int grd_ctlPeakInfo::NeededHeight() const {
    int need = 2 * frameWidth() + horizontalHeader()->sizeHint().height();
    for (int r = 0; r < rowCount(); ++r) need += rowHeight(r);
    return need;
}

int grd_ctlPeakInfo::NeededWidth() const {
    int need = 2 * frameWidth();
    for (int c = 0; c < columnCount(); ++c)
        if (!isColumnHidden(c)) need += ColumnNeed(c);
    // Counted also before the rows fill the pane: the bar showing later would push the last
    // column out of view.
    need += verticalScrollBar()->sizeHint().width();
    return need;
}

int grd_ctlPeakInfo::ShownColumns() const {
    int shown = 0;
    for (int c = 0; c < columnCount(); ++c) shown += isColumnHidden(c) ? 0 : 1;
    return shown;
}

// Wider than the shown columns' base widths, the columns share the width in their base
// proportions. Narrower, each value column keeps the width its texts need and the
// description takes what is left and wraps, so that no value is hidden behind a sideways
// scroll. A pane of 1000 twips or less is one being dragged shut: it keeps its widths.
void grd_ctlPeakInfo::FitColumns() {
    const double tpp = TwipsPerPixel(this);
    if (width() * tpp <= 1000) return;
    const int avail = viewport()->width();
    int baseSum = 0;
    for (int c = 0; c < columnCount(); ++c)
        if (!isColumnHidden(c)) baseSum += int(kColumns[std::size_t(c)].baseTwips / tpp);
    if (avail >= baseSum) {
        for (int c = 0; c < columnCount(); ++c) {
            if (isColumnHidden(c)) continue;
            const int base = int(kColumns[std::size_t(c)].baseTwips / tpp);
            setColumnWidth(c, base * avail / std::max(1, baseSum));
        }
    } else {
        int rest = avail;
        for (int c = 1; c < columnCount(); ++c) {
            if (isColumnHidden(c)) continue;
            setColumnWidth(c, ColumnNeed(c));
            rest -= ColumnNeed(c);
        }
        setColumnWidth(0, std::max(rest, DescriptionLeast()));
    }
    resizeRowsToContents();
}

}  // namespace gdx::echo
