// frmAbout: curvescope's modal About box with the program's title, version and copyright.
#pragma once

#include "tools/common/aboutbox.h"

namespace curvescope {

class frmAbout : public hv::tools::AboutBoxLayout {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);

private:
    void Form_Load();
};

}  // namespace curvescope
