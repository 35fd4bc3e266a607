// frmAbout: curvescope's modal About box with the program's title, version and copyright.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace curvescope {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);

    QLabel *Image1 = nullptr, *lblName = nullptr, *lblVersion = nullptr, *lblCopyright = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void Form_Load();
};

}  // namespace curvescope
