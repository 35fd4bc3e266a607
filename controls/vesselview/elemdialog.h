// The small modal dialogs of the elements (threshold point, false echo area, marker line): rows
// of a label, a number box and a unit, with OK and Cancel. OK checks every box as a number
// within its row's limits (the framework's prompts) and then the caller's own check; a refused
// box keeps the dialog open with the focus on it. Boxes are named "IDC_<control id>".
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QLineEdit;

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

struct ControlTexts;

struct DialogRow {
    int labelId;
    QString label;
    int editId;
    QString text;  // the value as shown
    int unitId;
    QString unit;
    double min, max;  // in the units the box shows
    bool readOnly = false;
};

class CElemDialog : public QDialog {
public:
    CElemDialog(QWidget* parent, const QString& title, std::vector<DialogRow> rows,
                const ControlTexts& texts);

    // Runs after every box passed; false keeps the dialog open.
    std::function<bool(const std::vector<double>&)> ExtraCheck;

    // The numbers read at OK, in row order.
    const std::vector<double>& Values() const { return m_values; }

    void accept() override;

private:
    std::vector<DialogRow> m_rows;
    std::vector<QLineEdit*> m_edits;
    std::vector<double> m_values;
};

// A finite number as the chart writes it (the C library's locale: "7,333" in German) or with a
// point; false for anything else.
bool ReadNumber(const QString& text, double& value);

// The framework's prompt texts for a refused number box.
QString PromptNumber();
QString PromptNumberBetween(double min, double max);

}  // namespace hv::vesselview

#pragma GCC visibility pop
