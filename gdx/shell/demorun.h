// The unattended demonstration run (DEMO_SECONDS): every modal window answered by itself, each
// device of the explorer in turn (by name) connected through the explorer's own Connect, one
// live value read from it and printed, the status bar's texts printed as they change, and the
// main window closed after the given time, or once every device had its turn. The program
// ends within kDemoEndBound after that even when the shutdown hangs.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QTreeWidgetItem>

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
// What one device's turn may take at most: its connect tries, the value read, the status bar.
inline constexpr std::chrono::seconds kDemoTurnBound{60};

class DemoRun : public QObject {
public:
    // Starts with the program's main loop; `seconds` from now the main window is closed.
    DemoRun(GdxProgram& program, int seconds);

private:
    void Tick();
    // The turn of device m_turn: connected (tried again a while), its live value, then the
    // next device's turn.
    void ConnectTurnDevice();
    void ReadLiveValue();
    void WaitForStatusBar(int triesLeft);
    void NextTurn();
    QTreeWidgetItem* DeviceNode(const QString& name) const;
    bool RunMenuItem(QTreeWidgetItem* node, const char* item);
    void PrintStatusBar();
    void TimeUp();
    void End();

    GdxProgram& m_program;
    UnattendedAnswers m_answers;
    QTimer m_tick;
    QStringList m_panels;
    QStringList m_devices;  // the explorer's devices, by name
    int m_turn = -1;
    int m_connectTries = 0;
    bool m_started = false;
    bool m_roundDone = false;
    bool m_timeUp = false;
    bool m_ending = false;
};

}  // namespace gdx

#pragma GCC visibility pop
