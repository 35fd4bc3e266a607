// frmComSelection: the port dialog of the switch tools ("COM 1" chosen at start, or any other
// port of the machine), with the
// tool's own frame of options above the port frame when it has one.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QComboBox;
class QGroupBox;
class QRadioButton;

namespace switches {

class frmComSelection : public QDialog {
public:
    frmComSelection(const char* caption, QGroupBox* frameAbove = nullptr);
    // 1 when "COM 1" is chosen, 2 for "COM 2", 0 for another port named in the list.
    std::int16_t ChosenPort() const;
    // "COM1", "COM2" or the other port's device path.
    std::string ChosenPortName() const;

private:
    QRadioButton* optCom1_;
    QRadioButton* optCom2_;
    QRadioButton* optOther_;
    QComboBox* cboPort_;
};

}  // namespace switches
