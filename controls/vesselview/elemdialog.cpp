/*
 * Builds a grid of number boxes from the caller's rows and holds the dialog open until all of them
 * pass. The edits are stored in row order, so accept can check each box against its row by index.
 * Values reach the caller through Values() only after the last check has passed.
 */
#include "controls/vesselview/elemdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "controls/vesselview/module.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/forms/dialog.h"
#include "textres/message.h"

namespace hv::vesselview {

bool ReadNumber(const QString& text, double& value) {
    const QByteArray t = text.trimmed().toLocal8Bit();
    if (t.isEmpty()) return false;
    char* end = nullptr;
    value = std::strtod(t.constData(), &end);
    if (end != t.constData() + t.size()) {
        bool ok = false;
        value = QString::fromLocal8Bit(t).toDouble(&ok);
        if (!ok) return false;
    }
    // Refuses "inf", "nan" and overflow such as 1e999. A NaN would otherwise slip through the
    // range check in accept, where both comparisons are false.
    return std::isfinite(value);
}

QString PromptNumber() {
    return "Please enter a number.";
}

QString PromptNumberBetween(double min, double max) {
    // Fifteen digits show 0.1 as 0.1; seventeen would show 0.10000000000000001.
    return QString("Please enter a number between %1 and %2.")
        .arg(QString::number(min, 'g', 15), QString::number(max, 'g', 15));
}

CElemDialog::CElemDialog(QWidget* parent, const QString& title, std::vector<DialogRow> rows,
                         const ControlTexts& texts)
    : QDialog(parent), m_rows(std::move(rows)) {
    setWindowTitle(title);
    auto* grid = new QGridLayout;
    int line = 0;
    // Loops over m_rows because the parameter has already been moved from.
    for (const DialogRow& row : m_rows) {
        auto* label = new QLabel(row.label, this);
        label->setObjectName(QString("IDC_%1").arg(row.labelId));
        auto* edit = new QLineEdit(row.text, this);
        edit->setObjectName(QString("IDC_%1").arg(row.editId));
        edit->setReadOnly(row.readOnly);
        auto* unit = new QLabel(row.unit, this);
        unit->setObjectName(QString("IDC_%1").arg(row.unitId));
        grid->addWidget(label, line, 0);
        grid->addWidget(edit, line, 1);
        grid->addWidget(unit, line, 2);
        m_edits.push_back(edit);
        ++line;
    }
    auto* ok = new QPushButton(texts.CTL_OK, this);
    ok->setObjectName("IDOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(texts.CTL_CANCEL, this);
    cancel->setObjectName("IDCANCEL");
    connect(ok, &QPushButton::clicked, this, &CElemDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CElemDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    hv::forms::FitWindowTitle(this);
}

void CElemDialog::accept() {
    std::vector<double> values;
    // Stops at the first refused box, so one message appears at a time. The limits themselves are
    // allowed, and read-only boxes are checked too.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        double v = 0;
        QString refusal;
        if (!ReadNumber(m_edits[i]->text(), v))
            refusal = PromptNumber();
        else if (v < m_rows[i].min || v > m_rows[i].max)
            refusal = PromptNumberBetween(m_rows[i].min, m_rows[i].max);
        if (!refusal.isEmpty()) {
            ShowMessageText(MB_OK | MB_ICONEXCLAMATION, refusal);
            m_edits[i]->setFocus();
            m_edits[i]->selectAll();
            return;
        }
        values.push_back(v);
    }
    if (ExtraCheck && !ExtraCheck(values)) return;
    // Stored only now, so a refused OK leaves the earlier values in place.
    m_values = std::move(values);
    QDialog::accept();
}

}  // namespace hv::vesselview
