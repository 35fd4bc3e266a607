// What the log windows' tests share: the widget application on the offscreen platform.
#pragma once

#include <QApplication>

namespace gdx::logs::test {

inline void MakeApplication() {
    static int argc = 1;
    static char name[] = "gdx_logs_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

}  // namespace gdx::logs::test
