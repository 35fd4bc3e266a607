// frmComSelection: the port dialog of the switch tools ("COM 1" chosen at start), with the
// tool's own frame of options above the port frame when it has one.
#pragma once

#include <QDialog>
#include <cstdint>

class QGroupBox;
class QRadioButton;

namespace switches {

class frmComSelection : public QDialog {
public:
    frmComSelection(const char* caption, QGroupBox* frameAbove = nullptr);
    // 1 when "COM 1" is chosen, else 2.
    std::int16_t ChosenPort() const;

private:
    QRadioButton* optCom1_;
    QRadioButton* optCom2_;
};

}  // namespace switches
