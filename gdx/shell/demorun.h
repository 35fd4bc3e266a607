// The unattended demonstration run (DEMO_SECONDS): every modal window answered by itself, the
// first device of the explorer connected through the explorer's own Connect, the status bar's
// texts printed as they change, and the main window closed after the given time. The program
// ends within kDemoEndBound after that even when the shutdown hangs.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

#include "gdx/core/ui/unattended.h"

#pragma GCC visibility push(hidden)

namespace gdx {

class GdxProgram;

// What the shutdown may take after the demonstration time before the run is cut off (a
// disconnect waits at most kDeviceAnswerTimeout for the device).
inline constexpr std::chrono::seconds kDemoEndBound{90};
// The exit code of a run that did not end within the bound.
inline constexpr int kDemoHung = 3;

class DemoRun : public QObject {
public:
    // Starts with the program's main loop; `seconds` from now the main window is closed.
    DemoRun(GdxProgram& program, int seconds);

private:
    void Tick();
    void ConnectFirstDevice();
    void PrintStatusBar();
    void End();

    GdxProgram& m_program;
    UnattendedAnswers m_answers;
    QTimer m_tick;
    QStringList m_panels;
    bool m_connectAsked = false;
    int m_connectTries = 0;
    bool m_ending = false;
};

}  // namespace gdx

#pragma GCC visibility pop
