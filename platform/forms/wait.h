// The one message-pumping wait of gdx: a nested QEventLoop on the UI thread that ends when the
// awaited condition holds, when its time-out passes, or at once when the program is ending.
// Every spinning wait of the forms goes through WaitFor, so each has a bound.
#pragma once

#include <chrono>
#include <functional>

namespace hv::forms {

enum class WaitResult { Done, TimedOut, EndProgram };

// Processes window messages until done() is true (checked at once and then every few
// milliseconds), the time-out passes, or *endProgram becomes true (endProgram may be null).
// UI thread only; needs a QCoreApplication.
WaitResult WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                   const bool* endProgram);

// SleepDoEvents: processes window messages for the given time, ending early when *endProgram
// becomes true.
WaitResult SleepDoEvents(std::chrono::milliseconds time, const bool* endProgram);

}  // namespace hv::forms
