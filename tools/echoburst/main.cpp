// echoburst: no arguments; the game window, not modal.
#include <QApplication>

#include "platform/forms/placement.h"
#include "tools/common/errhandler.h"
#include "tools/echoburst/frmechoburst.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    hv::tools::SetProgramTitle(QString::fromLatin1(hv::echoburst::kAppTitle));
    hv::tools::InstallMessageBoxes();
    hv::forms::PlaceNewWindows();
    // Built after app, since Qt needs its application object before any widget, and as a later
    // local of main destroyed before it too.
    hv::echoburst::frmEchoburst window;
    window.show();
    return app.exec();
}
