// Install: the software CD's front end; no arguments.
#include <QApplication>

#include "tools/install/frminstall.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Install"));
    hv::install::frmInstall window;
    window.show();
    return app.exec();
}
