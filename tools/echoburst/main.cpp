// echoburst: no arguments; the game window, not modal.
#include <QApplication>

#include "tools/echoburst/frmechoburst.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(hv::echoburst::kAppTitle));
    hv::echoburst::frmEchoburst window;
    window.show();
    return app.exec();
}
