/*
 * Draws one register's samples as a trend and lets the user choose the axis ranges and a linear or
 * logarithmic value scale. The axis bounds are public fields, written both by the owning window
 * and by the handlers here; a changed field shows only after s_InitGraph or s_ApplyYScale has
 * passed it to the chart. Samples arrive through fl_AddGraphPoint, which scrolls the time axis in
 * the chart alone and, with Auto Scale on, moves the value bounds in the fields and the chart. The
 * typed value range is kept apart in the manual bounds, so Auto Scale can overwrite the current
 * ones without losing it.
 */
#include "gdx/reports/logs/logtrend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <limits>
#include <stdexcept>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/reports/logs/trendchart.h"
#include "platform/forms/vb.h"

namespace gdx::logs {

namespace {

constexpr const char* kFont = "Arial";
// The margin that Auto Scale keeps above and below the values, in the display unit.
constexpr double kAutoMargin = 5;
// The limits of a typed range.
constexpr double kMaxRange = 100000;

// frm_Log finds cbo_Axis, txt_ScaleLR and txt_ScaleUR by these object names through findChild and
// skips its step when a name is not found, so a rename here must be made there too.
template <class W>
W* Named(W* w, const char* name, const char* tag = nullptr) {
    w->setObjectName(name);
    if (tag) binding::Set(w, "Tag", tag);
    return w;
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, and 100 shows without
// decimals.
QString Number(double v) {
    return QString::number(v, 'g', 15);
}

}  // namespace

frm_LogTrend::frm_LogTrend(QWidget* parent) : QWidget(parent) {
    setObjectName("fm_Trend");
    ctx_srlRegLog = new TrendChart(this);
    fm_Scale = Named(new QGroupBox(AppQ("APPID_FRMLOGREG_FMSCALE"), this), "fm_Scale",
                     "APPID_FRMLOGREG_FMSCALE");
    auto* lbl_Axis = Named(new QLabel(AppQ("APPID_FRMLOGREG_LBLAXIS"), fm_Scale), "lbl_Axis",
                           "APPID_FRMLOGREG_LBLAXIS");
    cbo_Axis = Named(new QComboBox(fm_Scale), "cbo_Axis");
    chk_ScaleAuto = Named(new QCheckBox(AppQ("APPID_FRMLOGREG_CHKSCALEAUTO"), fm_Scale),
                          "chk_ScaleAuto", "APPID_FRMLOGREG_CHKSCALEAUTO");
    lbl_ScaleLR = Named(new QLabel(AppQ("APPID_COMMON_LBLLOWERRANGE"), fm_Scale), "lbl_ScaleLR",
                        "APPID_COMMON_LBLLOWERRANGE");
    txt_ScaleLR = Named(new QLineEdit(fm_Scale), "txt_ScaleLR");
    lbl_ScaleUR = Named(new QLabel(AppQ("APPID_COMMON_UPPERRANGE"), fm_Scale), "lbl_ScaleUR",
                        "APPID_COMMON_UPPERRANGE");
    txt_ScaleUR = Named(new QLineEdit(fm_Scale), "txt_ScaleUR");
    cmd_ScaleSet = Named(new QPushButton(AppQ("APPID_FRMLOGREG_CMDSCALESET"), fm_Scale),
                         "cmd_ScaleSet", "APPID_FRMLOGREG_CMDSCALESET");
    auto* scale = new QGridLayout(fm_Scale);
    scale->addWidget(lbl_Axis, 0, 0);
    scale->addWidget(cbo_Axis, 0, 1);
    scale->addWidget(chk_ScaleAuto, 0, 2);
    scale->addWidget(lbl_ScaleLR, 1, 0);
    scale->addWidget(txt_ScaleLR, 1, 1);
    scale->addWidget(lbl_ScaleUR, 2, 0);
    scale->addWidget(txt_ScaleUR, 2, 1);
    scale->addWidget(cmd_ScaleSet, 2, 2);

    fm_LogType = Named(new QGroupBox(AppQ("APPID_FRMLOGREG_FMLOGTYPE"), this), "fm_LogType",
                       "APPID_FRMLOGREG_FMLOGTYPE");
    opt_LinearScale = Named(new QRadioButton(AppQ("APPID_FRMLOGREG_OPTLINSCALE"), fm_LogType),
                            "opt_LinearScale", "APPID_FRMLOGREG_OPTLINSCALE");
    opt_LogScale = Named(new QRadioButton(AppQ("APPID_FRMLOGREG_OPTLOGSCALE"), fm_LogType),
                         "opt_LogScale", "APPID_FRMLOGREG_OPTLOGSCALE");
    auto* type = new QVBoxLayout(fm_LogType);
    type->addWidget(opt_LinearScale);
    type->addWidget(opt_LogScale);

    auto* frames = new QHBoxLayout;
    frames->addWidget(fm_Scale, 1);
    frames->addWidget(fm_LogType);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ctx_srlRegLog, 1);
    layout->addLayout(frames);

    // The axis names are fixed texts, not language keys.
    cbo_Axis->addItem("X Axis");
    cbo_Axis->addItem("Y Axis");
    // Connected after the items are added: the first addItem moves the index from -1 to 0 and
    // would already run cbo_Axis_Click.
    connect(cbo_Axis, &QComboBox::currentIndexChanged, this, [this] { cbo_Axis_Click(); });
    connect(chk_ScaleAuto, &QCheckBox::clicked, this, [this] { chk_ScaleAuto_Click(); });
    connect(cmd_ScaleSet, &QPushButton::clicked, this, [this] { cmd_ScaleSet_Click(); });
    connect(opt_LinearScale, &QRadioButton::toggled, this, [this] { opt_LinearScale_Click(); });
    connect(opt_LogScale, &QRadioButton::toggled, this, [this] { opt_LogScale_Click(); });
    connect(ctx_srlRegLog, &TrendChart::Clicked, this,
            [this] { s_SetGraphEnlarged(!b_GraphEnlarged); });
    connect(ctx_srlRegLog, &TrendChart::MouseButton, this, [this](int button, int, int) {
        if (button == 2) emit RegisterMenuRequested();
    });

    // The handlers set the first state. Changing the index runs cbo_Axis_Click and checking the
    // radio button runs opt_LinearScale_Click, but setChecked on the check box does not emit
    // clicked, so chk_ScaleAuto_Click is called by hand; without it b_AutoScale would stay false
    // beside a ticked box.
    cbo_Axis->setCurrentIndex(1);
    chk_ScaleAuto->setChecked(true);
    chk_ScaleAuto_Click();
    opt_LinearScale->setChecked(true);
}

bool frm_LogTrend::XAxisChosen() const {
    // Tests the item's text, so the constructor's "X Axis" must stay identical; any other text
    // counts as the value axis.
    return cbo_Axis->currentText() == "X Axis";
}

void frm_LogTrend::ShowRangeControls(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(lbl_ScaleLR), static_cast<QWidget*>(txt_ScaleLR),
                       static_cast<QWidget*>(lbl_ScaleUR), static_cast<QWidget*>(txt_ScaleUR),
                       static_cast<QWidget*>(cmd_ScaleSet)})
        w->setVisible(on);
}

// Puts both axes at the stored bounds. The scrolling done by fl_AddGraphPoint is not stored, so a
// call during a log also takes the time axis back to l_XAxisMin and l_XAxisMax.
void frm_LogTrend::s_InitGraph() {
    TrendChart& c = *ctx_srlRegLog;
    c.SetAxisMax(0, l_XAxisMax);
    c.SetAxisMin(0, l_XAxisMin);
    // The cast keeps fractions: a range of 5 seconds gives divisions of 0.5, where whole-number
    // division would give 0.
    c.SetAxisDivision(0, double(l_XAxisMax - l_XAxisMin) / 10);
    c.SetAxisTitle(0, AppQ("APPID_FRMLOG_INITGRAPH_TIMEINSEC"));
    c.SetAxisMax(1, d_YAxisMax);
    c.SetAxisMin(1, d_YAxisMin);
    const double span = d_YAxisMax - d_YAxisMin;
    // A span of 100 gives divisions of 20; a span of 4 gives divisions of 1.
    c.SetAxisDivision(1, span > 10 ? span / 5 : 1);
    c.SetAxisTitle(1, AppQ("APPID_COMMON_VALUE"));
    c.SetFontName(kFont);
    c.SetPointInterval(hv::forms::Val(c_UpdateRate));
    c.Redraw();
}

// Touches the value axis only, so fl_AddGraphPoint can call it for each sample without undoing the
// scrolled time axis.
void frm_LogTrend::s_ApplyYScale() {
    TrendChart& c = *ctx_srlRegLog;
    c.SetAxisMax(1, d_YAxisMax);
    c.SetAxisMin(1, d_YAxisMin);
    const double span = d_YAxisMax - d_YAxisMin;
    c.SetAxisDivision(1, span >= 10 ? span / 5 : 1);
    c.Redraw();
}

// b_FirstPoint is only read: when it is set, the range boxes follow the axis changes made here. A
// sample without any values is no failure and returns 0.
std::int32_t frm_LogTrend::fl_AddGraphPoint(bool& b_FirstPoint, const TrendSample& s) {
    if (s.ca_SampleValues.empty()) return 0;
    try {
        TrendChart& c = *ctx_srlRegLog;
        const double sampleNumber = hv::forms::Val(s.c_SampleNumber);
        // The time is in seconds from the start of the log: sample 12 at a rate of 5 lies at 60.
        const double t = sampleNumber * s.l_UpdateRate;
        const std::int32_t whole = hv::forms::CLng(sampleNumber).value_or(0);
        // Both ends move by one update interval, so the width stays the same. Scrolling starts
        // when the sample passes the right edge, or when the trace has become long: with first
        // shown sample 1, sample 502 gives 500 and does not scroll for that reason, sample 503
        // does.
        if (t > c.AxisMax(0) || double(whole) - s.l_FirstShownSample - 1 > 500) {
            c.SetAxisMin(0, c.AxisMin(0) + s.l_UpdateRate);
            c.SetAxisMax(0, c.AxisMax(0) + s.l_UpdateRate);
            if (b_FirstPoint && XAxisChosen()) {
                txt_ScaleUR->setText(Number(c.AxisMax(0)));
                txt_ScaleLR->setText(Number(c.AxisMin(0)));
            }
        }
        // Thrown to the handler below, which reports the error and returns its number, so no
        // exception of this kind reaches the timer code that called.
        if (s.i_ShownRegister >= s.ca_SampleValues.size())
            throw GdxError(9, "Subscript out of range");
        if (s.ca_SampleValues[s.i_ShownRegister].empty()) {
            // No value for this sample: the trace keeps its time and shows a gap.
            c.AppendPoint(std::numeric_limits<double>::quiet_NaN(), t);
            c.Redraw();
            return 0;
        }
        const auto value = hv::forms::CDbl(s.ca_SampleValues[s.i_ShownRegister]);
        if (!value) throw GdxError(13, "Type mismatch");
        const double v = *value;
        const bool yShown = !XAxisChosen();
        if (b_AutoScale) {
            // A bound moves as soon as the value comes closer to it than the margin. With an upper
            // bound of 100, a value of 120.6 rounds to 121 and gives 126. The field is set
            // together with the chart because s_ApplyYScale writes the fields back to the chart.
            if (c.AxisMax(1) < v + kAutoMargin) {
                const double m = hv::forms::RoundHalfEven(v) + kAutoMargin;
                c.SetAxisMax(1, m);
                d_YAxisMax = m;
                if (b_FirstPoint && yShown) txt_ScaleUR->setText(Number(m));
                s_ApplyYScale();
            }
            // The lower side works alike: with a lower bound of 0, a value of 3 is within the
            // margin and gives -2.
            if (v < c.AxisMin(1) + kAutoMargin) {
                const double m = hv::forms::RoundHalfEven(v) - kAutoMargin;
                c.SetAxisMin(1, m);
                d_YAxisMin = m;
                if (b_FirstPoint && yShown) txt_ScaleLR->setText(Number(m));
                s_ApplyYScale();
            }
        } else {
            s_ApplyYScale();
        }
        c.AppendPoint(v, t);
        c.Redraw();
        return 0;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, "", "", false);
        return e.Number();
    }
}

// The boxes show the stored bounds of the chosen axis. For the time axis these are the range last
// stored, not the part the chart has scrolled to.
void frm_LogTrend::cbo_Axis_Click() {
    if (XAxisChosen()) {
        ShowRangeControls(true);
        txt_ScaleLR->setText(QString::number(l_XAxisMin));
        txt_ScaleUR->setText(QString::number(l_XAxisMax));
    } else if (b_AutoScale) {
        ShowRangeControls(false);
    } else {
        ShowRangeControls(true);
        txt_ScaleLR->setText(Number(d_YAxisMin));
        txt_ScaleUR->setText(Number(d_YAxisMax));
    }
}

void frm_LogTrend::chk_ScaleAuto_Click() {
    if (chk_ScaleAuto->isChecked()) {
        // Auto Scale concerns the value axis: the time axis keeps its range controls.
        ShowRangeControls(XAxisChosen());
        b_AutoScale = true;
    } else {
        // Leaving Auto Scale brings back the last typed value range, or 0 to 100 if none was set,
        // and drops the bounds that Auto Scale had reached.
        d_YAxisMax = d_ManualYAxisMax;
        d_YAxisMin = d_ManualYAxisMin;
        if (!XAxisChosen()) {
            txt_ScaleLR->setText(Number(d_YAxisMin));
            txt_ScaleUR->setText(Number(d_YAxisMax));
        }
        ShowRangeControls(true);
        b_AutoScale = false;
    }
    s_InitGraph();
}

void frm_LogTrend::cmd_ScaleSet_Click() {
    const std::string lr = S(txt_ScaleLR->text()), ur = S(txt_ScaleUR->text());
    std::optional<double> lower, upper;
    if (!lr.empty() && !ur.empty() && gfv_ContainsNoLetters(lr) && gfv_ContainsNoLetters(ur)) {
        lower = hv::forms::CDbl(lr);
        upper = hv::forms::CDbl(ur);
    }
    // Text that is no number is not reported: the boxes return to the value range. They are filled
    // here because setCurrentIndex emits nothing when the value axis is already chosen.
    if (!lower || !upper) {
        txt_ScaleLR->setText(Number(d_YAxisMin));
        txt_ScaleUR->setText(Number(d_YAxisMax));
        cbo_Axis->setCurrentIndex(1);
        return;
    }
    const bool x = XAxisChosen();
    // A time range must lie within 0 to 100000, a value range within -100000 to 100000. Equal
    // bounds are refused, and since the whole test is negated, so is a NaN, which fails each
    // comparison.
    const double floor = x ? 0 : -kMaxRange;
    if (!(*lower >= floor && *upper <= kMaxRange && *upper > *lower)) {
        ShowPlainBox(AppText(x ? "APPID_FRMLOG_SETSCALE_XAXISINVALID_ERRMSG"
                               : "APPID_FRMLOG_SETSCALE_YAXISINVALID_ERRMSG"),
                     AppText("APPID_FRMLOG_SETSCALE_ERRHEAD"), BoxIcon::Information);
        return;
    }
    TrendChart& c = *ctx_srlRegLog;
    if (x) {
        l_XAxisMax = hv::forms::CLng(*upper).value_or(0);
        l_XAxisMin = hv::forms::CLng(*lower).value_or(0);
        c.SetAxisMax(0, l_XAxisMax);
        c.SetAxisMin(0, l_XAxisMin);
        c.Redraw();
        s_InitGraph();
        // Tells s_FirstPoll in frm_Log to keep this time range instead of setting its own.
        b_XScaleSet = true;
    } else {
        // Stored as the manual range too, so that switching Auto Scale on and off again returns to
        // it.
        d_YAxisMax = d_ManualYAxisMax = *upper;
        d_YAxisMin = d_ManualYAxisMin = *lower;
        c.SetAxisMax(1, d_YAxisMax);
        c.SetAxisMin(1, d_YAxisMin);
        c.Redraw();
        s_InitGraph();
    }
}

void frm_LogTrend::opt_LinearScale_Click() {
    // toggled is emitted by the button that goes off as well as the one that goes on; only the
    // latter may set the scale.
    if (!opt_LinearScale->isChecked()) return;
    ctx_srlRegLog->SetValueScale(0);
    s_InitGraph();
}

void frm_LogTrend::opt_LogScale_Click() {
    if (!opt_LogScale->isChecked()) return;
    ctx_srlRegLog->SetValueScale(1);
    s_InitGraph();
}

// Hidden frames give up their room in the layout to the chart. The flag must follow, because a
// click on the chart asks for its opposite.
void frm_LogTrend::s_SetGraphEnlarged(bool b_Enlarge) {
    b_GraphEnlarged = b_Enlarge;
    fm_LogType->setVisible(!b_Enlarge);
    fm_Scale->setVisible(!b_Enlarge);
}

}  // namespace gdx::logs
