#include "tools/curvescope/frmabout.h"

#include <QStyle>

#include "tools/common/errhandler.h"
#include "tools/curvescope/fileinfo.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/modglobal.h"

namespace curvescope {

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAbout");
    setModal(true);
    setFixedSize(Px(5520), Px(2880));
    auto place = [](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    };
    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(Px(855)));
    place(Image1, 120, 120, 5295, 855);
    lblName = new QLabel(this);
    QFont name("Verdana");
    name.setPointSize(12);
    name.setBold(true);
    lblName->setFont(name);
    place(lblName, 120, 1200, 5295, 375);
    lblVersion = new QLabel(this);
    place(lblVersion, 120, 1680, 5295, 255);
    lblCopyright = new QLabel(this);
    place(lblCopyright, 120, 2040, 5295, 255);
    btnClose = new QPushButton("Close", this);
    place(btnClose, 4320, 2400, 1095, 375);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    Form_Load();
}

void frmAbout::Form_Load() {
    Trapped(objectName(), "Form_Load", [&] {
        setWindowTitle(AppTitle() + " - About");
        lblName->setText(AppTitle());
        lblVersion->setText("Version: " + CalcVersion());
        clsFileInfo own;
        own.Path(hv::tools::ProgramPath());
        lblCopyright->setText(QString::fromStdString(own.LegalCopyright));
    });
}

}  // namespace curvescope
