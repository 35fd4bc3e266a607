#include "controls/vesselview/proppage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/vesselview/elemdialog.h"
#include "controls/vesselview/module.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "textres/message.h"

namespace hv::vesselview {

namespace {

// The range-checked short fields in the page's order: control id, label, range.
struct ShortField {
    int id;
    const char* label;
    int min, max;
    short CVesselViewCtrl::PersistedProps::*value;
    int spinId;  // the up-down control beside the edit
};

const ShortField kShortFields[] = {
    {204, "Point &Radius (pixels):", 2, 15, &CVesselViewCtrl::PersistedProps::CircleRadius, 214},
    {205, "&Drag Delay (pixels):", 0, 10, &CVesselViewCtrl::PersistedProps::DragDelay, 213},
    {208, "&Old echo lines:", 0, 10, &CVesselViewCtrl::PersistedProps::OldEchoGraphs, 212},
    {216, "&Max number of ATP:", 2, 50, &CVesselViewCtrl::PersistedProps::ATPMaxPoints, 217},
    {206, "&Grid lines per decade:", 1, 3, &CVesselViewCtrl::PersistedProps::GridLinesPerDecade,
     211},
    {210, "Max. &echoes per gauge:", 1, 10, &CVesselViewCtrl::PersistedProps::MaxStoredEchoes, 215},
};

constexpr int kMinMagnitudeId = 207, kFileNameId = 209;
constexpr double kMinMagnitude = 0.1, kMaxMagnitude = 100.0;

}  // namespace

CVesselViewPropPage::CVesselViewPropPage(CVesselViewCtrl& control, QWidget* parent)
    : QDialog(parent), m_control(control) {
    setObjectName("CVesselViewPropPage");
    setWindowTitle("General");
    const CVesselViewCtrl::PersistedProps p = control.SaveProps();
    auto* form = new QFormLayout;
    m_grid = new QCheckBox("&Show Grid lines:", this);
    m_grid->setObjectName("IDC_203");
    m_grid->setChecked(p.GridLinesVisible);
    form->addRow(m_grid);
    auto* logGroup = new QGroupBox("Logarithm Mode", this);
    auto* logForm = new QFormLayout(logGroup);
    auto* fileGroup = new QGroupBox("Data File", this);
    auto* fileForm = new QFormLayout(fileGroup);
    for (const ShortField& f : kShortFields) {
        QFormLayout* target = f.id == 206 ? logForm : f.id == 210 ? fileForm : form;
        target->addRow(
            f.label, WithSpin(Field(f.id, QString::number(p.*(f.value))), f.spinId, f.min, f.max));
    }
    logForm->addRow("&Minimum magnitude (mV):",
                    Field(kMinMagnitudeId, QString::number(p.MinAmplLogMode, 'g', 15)));
    fileForm->insertRow(0, "&File name:", Field(kFileNameId, p.DataFileName));
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("IDOK");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("IDCANCEL");
    auto* apply = new QPushButton("&Apply", this);
    apply->setObjectName("ID_APPLY_NOW");
    connect(ok, &QPushButton::clicked, this, &CVesselViewPropPage::accept);
    connect(cancel, &QPushButton::clicked, this, &CVesselViewPropPage::reject);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(logGroup);
    layout->addWidget(fileGroup);
    layout->addLayout(buttons);
}

// The up-down control of an edit: a step from the edit's number, kept inside the range; an edit
// without a number starts from the range's end in the step's direction.
QWidget* CVesselViewPropPage::WithSpin(QLineEdit* edit, int spinId, int min, int max) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(edit);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    for (int step : {1, -1}) {
        auto* b = new QToolButton(row);
        b->setObjectName(QString("IDC_%1_%2").arg(spinId).arg(step > 0 ? "Up" : "Down"));
        b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        b->setAutoRepeat(true);
        connect(b, &QToolButton::clicked, edit, [edit, step, min, max] {
            bool ok = false;
            const int v = edit->text().trimmed().toInt(&ok);
            const int next = ok ? std::clamp(v + step, min, max) : (step > 0 ? min : max);
            edit->setText(QString::number(next));
        });
        arrows->addWidget(b);
    }
    h->addLayout(arrows);
    return row;
}

QLineEdit* CVesselViewPropPage::Field(int id, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QString("IDC_%1").arg(id));
    return e;
}

bool CVesselViewPropPage::Apply() {
    CVesselViewCtrl::PersistedProps p = m_control.SaveProps();
    auto refuse = [this](int id, const QString& prompt) {
        ShowMessageText(MB_OK | MB_ICONEXCLAMATION, prompt);
        if (auto* e = findChild<QLineEdit*>(QString("IDC_%1").arg(id))) e->setFocus();
        return false;
    };
    p.GridLinesVisible = m_grid->isChecked();
    for (const ShortField& f : kShortFields) {
        bool ok = false;
        const int v =
            findChild<QLineEdit*>(QString("IDC_%1").arg(f.id))->text().trimmed().toInt(&ok);
        if (!ok) return refuse(f.id, "Please enter an integer.");
        if (v < f.min || v > f.max)
            return refuse(
                f.id, QString("Please enter an integer between %1 and %2.").arg(f.min).arg(f.max));
        p.*(f.value) = static_cast<short>(v);
        if (f.id != 206) continue;
        // The minimum magnitude follows the grid lines per decade in the page's order.
        const double magnitude = findChild<QLineEdit*>(QString("IDC_%1").arg(kMinMagnitudeId))
                                     ->text()
                                     .trimmed()
                                     .toDouble(&ok);
        if (!ok) return refuse(kMinMagnitudeId, PromptNumber());
        if (magnitude < kMinMagnitude || magnitude > kMaxMagnitude)
            return refuse(kMinMagnitudeId, PromptNumberBetween(kMinMagnitude, kMaxMagnitude));
        p.MinAmplLogMode = magnitude;
    }
    p.DataFileName = findChild<QLineEdit*>(QString("IDC_%1").arg(kFileNameId))->text();
    m_control.LoadProps(p, CVesselViewCtrl::kPropVersion);
    return true;
}

void CVesselViewPropPage::accept() {
    if (Apply()) QDialog::accept();
}

}  // namespace hv::vesselview
