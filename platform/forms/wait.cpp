#include "platform/forms/wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace hv::forms {

WaitResult WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                   const bool* endProgram) {
    auto ending = [endProgram] { return endProgram != nullptr && *endProgram; };
    if (ending()) return WaitResult::EndProgram;
    if (done && done()) return WaitResult::Done;
    if (timeout.count() <= 0) return WaitResult::TimedOut;

    QEventLoop loop;
    WaitResult result = WaitResult::TimedOut;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ending()) {
            result = WaitResult::EndProgram;
            loop.quit();
        } else if (done && done()) {
            result = WaitResult::Done;
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        // The last look: a condition met in the final slice still counts as done.
        if (ending())
            result = WaitResult::EndProgram;
        else if (done && done())
            result = WaitResult::Done;
        loop.quit();
    });
    poll.start();
    deadline.start(timeout);
    loop.exec();
    return result;
}

WaitResult SleepDoEvents(std::chrono::milliseconds time, const bool* endProgram) {
    const WaitResult r = WaitFor(nullptr, time, endProgram);
    return r == WaitResult::EndProgram ? r : WaitResult::Done;
}

}  // namespace hv::forms
