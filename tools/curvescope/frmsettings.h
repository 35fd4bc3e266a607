// frmSettings: the chart-related settings changed at run time (previous curves, frame
// interval, trail length, display unit, extended echo curve). Modal; UI thread only.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <cstdint>

namespace hv::vesselview {
class CVesselViewCtrl;
}

namespace curvescope {

class frmSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmSettings(QWidget* owner);
    void Init(std::int32_t intPlayRate, hv::vesselview::CVesselViewCtrl* objPlot,
              std::int32_t lUnit, bool bExtendedEC);
    // Checks the entries and applies them; false (with a message) when one is invalid.
    bool ApplyChangesOK();

    QLineEdit *txtNofOldEC = nullptr, *txtPlayRate = nullptr, *txtEPTrail = nullptr;
    std::array<QRadioButton*, 4> optUnit{};
    QCheckBox* chkExtendedEC = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnApply = nullptr;

signals:
    void SettingsChanged(qint32 intPlayRate, qint32 lUnit, bool bExtendedEC);

private:
    void Form_Load();

    hv::vesselview::CVesselViewCtrl* plot_ = nullptr;
    std::int32_t playRate_ = 0, unit_ = 0;
    bool extended_ = false;
};

}  // namespace curvescope
