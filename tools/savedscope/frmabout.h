// frmAbout: savedscope's About box, with the program's title, version and copyright.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <cstdint>

namespace savedscope {

// major, one letter for the minor version ("A" for 0 to "P" for 15, else "Z"), revision.
QString GetVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t revision);

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);
    void Form_Load();

    QLabel *Image1 = nullptr, *lblName = nullptr, *lblVersion = nullptr, *lblCopyright = nullptr;
    QPushButton* btnClose = nullptr;
};

}  // namespace savedscope
