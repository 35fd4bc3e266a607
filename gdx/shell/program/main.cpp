// gdx: the configuration program. "gdx regserver" writes the installer's marks and ends.
// With DEMO_SECONDS set (the demonstration), gdx prints its status bar and device list after
// that many seconds and closes its main window.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gdx/core/context.h"
#include "gdx/core/ui/forms.h"
#include "gdx/shell/explorer.h"
#include "gdx/shell/mdi_gdx.h"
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
        if (const char* demo = std::getenv("DEMO_SECONDS"); demo && std::atoi(demo) > 0)
            QTimer::singleShot(std::atoi(demo) * 1000, &app, [&program] {
                gdx::Mdi_GDX* w = program.MainWindow();
                if (!w) return QCoreApplication::exit(1);
                for (int i = 1; i <= 5; ++i)
                    std::printf("status bar %d: %s\n", i, w->Panel(i)->text().toUtf8().constData());
                // Every device node, in whichever folder it lies.
                if (auto* tree = w->findChild<QTreeWidget*>("Tre_DeviceList"))
                    for (QTreeWidgetItemIterator it(tree); *it; ++it)
                        if (const QString image = (*it)->data(0, gdx::kNodeImage).toString();
                            image.startsWith("Connected") || image.startsWith("Disconnected"))
                            std::printf("device list: %s\n", (*it)->text(0).toUtf8().constData());
                std::fflush(stdout);
                w->close();
            });
        if (program.Main()) rc = app.exec();
    }
    gdx::ResetContext();
    CoUninitialize();
    return rc;
}
