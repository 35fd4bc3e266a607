// The About box that the form-based tools share: a picture, the program's title in bold
// Verdana, a version line, a copyright line and a Close button, on a client area of
// 5520 x 2880 twips. Each tool fills the texts and decides how the box is shown.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace hv::tools {

class AboutBoxLayout : public QDialog {
public:
    explicit AboutBoxLayout(QWidget* owner);

    QLabel *Image1 = nullptr, *lblName = nullptr, *lblVersion = nullptr, *lblCopyright = nullptr;
    QPushButton* btnClose = nullptr;
};

}  // namespace hv::tools
