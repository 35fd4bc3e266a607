// Install: the software CD's front end; no arguments.
#include <QApplication>

#include "platform/forms/placement.h"
#include "tools/common/errhandler.h"
#include "tools/install/frminstall.h"
#include "tools/install/texts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    hv::tools::SetProgramTitle(QString::fromUtf8(hv::install::texts::kDisplayName));
    hv::tools::InstallMessageBoxes();
    hv::forms::PlaceNewWindows();
    // Declared after `app` and so destroyed before it: Qt lets no widget be created before the
    // application object exists, and none should outlive it.
    hv::install::frmInstall window;
    window.show();
    return app.exec();
}
