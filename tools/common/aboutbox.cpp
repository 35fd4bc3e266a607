#include "tools/common/aboutbox.h"

#include <QStyle>

#include "tools/common/texts.h"
#include "tools/common/twips.h"

namespace hv::tools {

AboutBoxLayout::AboutBoxLayout(QWidget* owner) : QDialog(owner) {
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
    btnClose = new QPushButton(texts::kClose, this);
    place(btnClose, 4320, 2400, 1095, 375);
}

}  // namespace hv::tools
