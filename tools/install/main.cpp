// Install: the software CD's front end; no arguments.
#include <QApplication>

#include "tools/install/frminstall.h"
#include "tools/install/texts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(hv::install::texts::kDisplayName));
    hv::install::frmInstall window;
    window.show();
    return app.exec();
}
