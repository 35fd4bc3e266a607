#include "tools/curvescope/frmabout.h"

#include "tools/common/errhandler.h"
#include "tools/curvescope/fileinfo.h"
#include "tools/curvescope/frmmain.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

frmAbout::frmAbout(QWidget* owner) : AboutBoxLayout(owner) {
    setObjectName("frmAbout");
    setModal(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    Form_Load();
}

void frmAbout::Form_Load() {
    Trapped(objectName(), "Form_Load", [&] {
        setWindowTitle(AppTitle() + texts::kAbout);
        lblName->setText(AppTitle());
        lblVersion->setText(texts::kVersion + CalcVersion());
        clsFileInfo own;
        // A file that is refused or has no version block leaves LegalCopyright empty, and the
        // label is then blank rather than an error.
        own.Path(hv::tools::ProgramPath());
        lblCopyright->setText(QString::fromStdString(own.LegalCopyright));
    });
}

}  // namespace curvescope
