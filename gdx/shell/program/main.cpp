// gdx: the configuration program. "gdx regserver" writes the installer's marks and settings
// and ends.
// With DEMO_SECONDS set (the demonstration), gdx runs unattended: it connects the first device,
// prints its status bar as it changes and its device list, and closes after that many seconds.
#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "gdx/core/context.h"
#include "gdx/core/ui/forms.h"
#include "gdx/shell/demorun.h"
#include "gdx/shell/splash.h"
#include "platform/com/com.h"
#include "platform/rpc/rpc.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "regserver") == 0) {
        gdx::SetRestartedMark();
        gdx::WriteInstallerSettings();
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
        // Before Main: its own boxes are answered too.
        std::optional<gdx::DemoRun> demo;
        if (const char* seconds = std::getenv("DEMO_SECONDS"); seconds && std::atoi(seconds) > 0)
            demo.emplace(program, std::atoi(seconds));
        if (program.Main()) rc = app.exec();
    }
    gdx::ResetContext();
    CoUninitialize();
    return rc;
}
