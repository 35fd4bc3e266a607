// CVesselViewPropPage: the chart's own property page "General" for its persisted display and
// file settings. Opening reads the chart's values; Apply checks every field against its range
// (the first refused one keeps the focus, with the range prompt) and writes them all back.
// Fields are named "IDC_<control id>".
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

#pragma GCC visibility push(hidden)

namespace hv::vesselview {

class CVesselViewCtrl;

class CVesselViewPropPage : public QDialog {
public:
    explicit CVesselViewPropPage(CVesselViewCtrl& control, QWidget* parent = nullptr);

    // Checks and writes the fields; false (nothing written) when one is refused.
    bool Apply();
    void accept() override;

private:
    QLineEdit* Field(int id, const QString& text);
    QWidget* WithSpin(QLineEdit* edit, int spinId, int min, int max);

    CVesselViewCtrl& m_control;
    QCheckBox* m_grid;
};

}  // namespace hv::vesselview

#pragma GCC visibility pop
