/*
 * Builds a fixed-size modal dialog and moves chart settings from the caller into its controls and
 * back out. Init must run before anything is applied, because it supplies the chart pointer that
 * Form_Load and ApplyChangesOK dereference. OK and Apply both go through ApplyChangesOK, which
 * checks the three entries first and only then passes values on. Interval, unit and the extended
 * flag leave through the SettingsChanged signal, while the previous-curve count and trail length
 * are written straight to the chart.
 */
#include "tools/curvescope/frmsettings.h"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <algorithm>

#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/forms/vb.h"
#include "tools/common/registry.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

frmSettings::frmSettings(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSettings");
    setModal(true);
    auto place = [](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    };
    struct Entry {
        QLineEdit** box;
        const char* label;
        const char* unit;
        int top;
    };
    // Tops are in twips, 420 apart. Each entry carries the address of its member pointer, so the
    // loop below can create the box and fill the member together.
    const Entry entries[] = {
        Entry{&txtNofOldEC, texts::kNumberOfPreviousEchoCurves, texts::kPcs, 120},
        Entry{&txtPlayRate, texts::kUpdateRateBetweenEachFrame, texts::kMs, 540},
        Entry{&txtEPTrail, texts::kEchoPeakTrailLength, texts::kPcs, 960}};
    // The columns follow the captions' widths in the user's font; the twips are the least.
    QLabel* labels[3] = {};
    int labelWidth = Px(3000);
    for (int k = 0; k < 3; ++k) {
        labels[k] = new QLabel(entries[k].label, this);
        labelWidth = std::max(labelWidth, labels[k]->sizeHint().width());
    }
    // With the least label width, in twips: boxLeft = 120 + 3000 + 120 = 3240 and unitLeft = 3240
    // + 1095 + 105 = 4440. A wider caption moves both columns right.
    const int boxLeft = Px(120) + labelWidth + Px(120);
    const int unitLeft = boxLeft + Px(1095) + Px(105);
    for (int k = 0; k < 3; ++k) {
        const Entry& e = entries[k];
        // The extra 30 twips centre a 255 high label on its 315 high box.
        labels[k]->setGeometry(Px(120), Px(e.top + 30), labelWidth, Px(255));
        *e.box = new QLineEdit(this);
        (*e.box)->setGeometry(boxLeft, Px(e.top), Px(1095), Px(315));
        auto* unit = new QLabel(e.unit, this);
        unit->setGeometry(unitLeft, Px(e.top + 30), Px(600), Px(255));
    }
    auto* frame = new QGroupBox(texts::kEngineeringUnit, this);
    const char* const units[] = {texts::kMeter, texts::kMillimeter, texts::kInch, texts::kFeet};
    int unitWidth = Px(1215);
    for (int k = 0; k < 4; ++k) {
        optUnit[size_t(k)] = new QRadioButton(units[k], frame);
        unitWidth = std::max(unitWidth, optUnit[size_t(k)]->sizeHint().width());
    }
    for (int k = 0; k < 4; ++k) {
        optUnit[size_t(k)]->setGeometry(Px(120) + (unitWidth + Px(45)) * k, Px(360), unitWidth,
                                        Px(315));
        // k is captured by value because the loop variable is gone when the click arrives. The
        // clicked signal isn't sent by setChecked, so filling the form leaves unit_ alone.
        connect(optUnit[size_t(k)], &QRadioButton::clicked, this, [this, k] { unit_ = k; });
    }
    chkExtendedEC = new QCheckBox(texts::kShowExtendedEchoCurveWhen, this);
    // The widest row decides. At the least sizes the unit column needs 4440 + 600 - 120 = 4920 and
    // the four radio buttons 120 + 1260 * 4 = 5160, so inner stays 5160 unless a caption is wider.
    const int inner =
        std::max({Px(5160), unitLeft + Px(600) - Px(120), Px(120) + (unitWidth + Px(45)) * 4,
                  chkExtendedEC->sizeHint().width()});
    frame->setGeometry(Px(120), Px(1440), inner, Px(975));
    chkExtendedEC->setGeometry(Px(120), Px(2580), inner, Px(315));
    const int width = inner + Px(240);
    setFixedSize(width, Px(4200));
    btnOK = new QPushButton(texts::kOK, this);
    btnCancel = new QPushButton(texts::kCancel, this);
    btnApply = new QPushButton(texts::kApply, this);
    // The button row keeps its place from the right edge.
    const int shift = width - Px(5400);
    place(btnOK, 1560, 3600, 1095, 375);
    place(btnCancel, 2760, 3600, 1095, 375);
    place(btnApply, 3960, 3600, 1095, 375);
    // The shift is added after place because it is already in pixels, while place converts twips.
    // At the least width of 5400 it is about zero.
    for (QPushButton* b : {btnOK, btnCancel, btnApply}) b->move(b->x() + shift, b->y());
    // OK closes the dialog only when the entries were accepted; a refused entry keeps it open for
    // correction.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        Trapped(objectName(), "btnOK_Click", [&] {
            if (ApplyChangesOK()) accept();
        });
    });
    connect(btnApply, &QPushButton::clicked, this,
            [this] { Trapped(objectName(), "btnApply_Click", [&] { ApplyChangesOK(); }); });
    // Cancel only closes: what an earlier Apply passed on stays in force.
    connect(btnCancel, &QPushButton::clicked, this,
            [this] { Trapped(objectName(), "btnCancel_Click", [&] { reject(); }); });
}

// objPlot must not be null, since Form_Load reads from it at once. The dialog keeps the bare
// pointer and doesn't delete it.
void frmSettings::Init(std::int32_t intPlayRate, hv::vesselview::CVesselViewCtrl* objPlot,
                       std::int32_t lUnit, bool bExtendedEC) {
    Trapped(objectName(), "Init", [&] {
        playRate_ = intPlayRate;
        plot_ = objPlot;
        unit_ = lUnit;
        extended_ = bExtendedEC;
        Form_Load();
    });
}

// The curve count and trail length come from the chart itself, so they show its current state; the
// other values are the ones handed to Init.
void frmSettings::Form_Load() {
    setWindowTitle(AppTitle() + texts::kSettings2);
    txtNofOldEC->setText(QString::number(plot_->TankEcho()->OldEchoGraphs));
    txtPlayRate->setText(QString::number(playRate_));
    txtEPTrail->setText(QString::number(plot_->EchoPeaks()->MaxTrailLength));
    for (int k = 0; k < 4; ++k) optUnit[size_t(k)]->setChecked(k == unit_);
    chkExtendedEC->setChecked(extended_);
}

bool frmSettings::ApplyChangesOK() {
    bool ok = false;
    Trapped(objectName(), "ApplyChangesOK", [&] {
        auto refuse = [&](const QString& text) {
            QMessageBox box(QMessageBox::NoIcon, AppTitle(), text, QMessageBox::Ok, this);
            box.exec();
        };
        const auto oldEC = hv::forms::CDbl(txtNofOldEC->text().toStdString());
        const auto rate = hv::forms::CDbl(txtPlayRate->text().toStdString());
        const auto trail = hv::forms::CDbl(txtEPTrail->text().toStdString());
        // All three entries must be numeric before any range is tested. The return leaves only the
        // lambda, with ok still false.
        if (!oldEC || !rate || !trail) return refuse(texts::kPleaseEnterNumericValues);
        auto toLong = [](double v) {
            const auto n = hv::forms::CLng(v);
            if (!n) throw hv::tools::RunTimeError(6, "curvescope", "Overflow");
            return *n;
        };
        const std::int32_t n = toLong(*oldEC), interval = toLong(*rate), points = toLong(*trail);
        // Limits are inclusive: 20 curves pass and 21 are refused. The interval has a lower limit
        // of 3 only.
        if (n < 1 || n > 20) return refuse(texts::kNumberOfPreviousEchoCurves2);
        if (interval < 3) return refuse(texts::kMaximumUpdateRateForFrames);
        if (points < 1 || points > 1000) return refuse(texts::kNumberOfEchoPeakTrail);
        // Nothing has been passed on before this point, so a refused entry leaves chart and
        // listeners unchanged.
        extended_ = chkExtendedEC->isChecked();
        emit SettingsChanged(interval, unit_, extended_);
        // The casts to short can't lose digits, as n is at most 20 and points at most 1000 here.
        plot_->TankEcho()->SetOldEchoGraphs(short(n));
        plot_->EchoPeaks()->SetMaxTrailLength(short(points));
        ok = true;
    });
    return ok;
}

}  // namespace curvescope
