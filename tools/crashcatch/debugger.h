// The debugger loop: crashcatch traces a running process until one of its threads faults,
// then has the crash report written and lets the fault take its course.
#pragma once

#include <sys/types.h>

#include <string>

#include "tools/crashcatch/settings.h"
#include "tools/crashcatch/ui.h"

namespace hv::crashcatch {

// event: a file descriptor inherited from the starter, written to (and closed) once the
// process is traced. Returns the exit code.
int RunDebugger(const ReportSettings& settings, pid_t pid, long event,
                const std::string& programPath, Ui& ui);

}  // namespace hv::crashcatch
