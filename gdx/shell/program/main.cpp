// gdx: the configuration program. "gdx regserver" writes the installer's marks and ends.
#include <QApplication>

#include <cstring>

#include "gdx/core/context.h"
#include "gdx/core/ui/forms.h"
#include "gdx/shell/splash.h"
#include "platform/com/com.h"
#include "platform/rpc/rpc.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "regserver") == 0) {
        gdx::SetRestartedMark();
        return 0;
    }
    QApplication app(argc, argv);
    // The splash closes before the main window shows: the program ends with the main window.
    app.setQuitOnLastWindowClosed(false);
    hv::rpc::Install();
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int rc = 0;
    {
        gdx::InstallMessageBoxes();
        gdx::GdxProgram program;
        QObject::connect(&program, &gdx::GdxProgram::Ended, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        if (program.Main()) rc = app.exec();
    }
    gdx::ResetContext();
    CoUninitialize();
    return rc;
}
