// crashcatch's entry: the command line, the choice of the job, its exit code, and the
// registration under AeDebug in the system root's registry. Nothing on this platform starts a
// program through that registration (there is no just-in-time debugging of the system's own):
// the values are kept for what reads them, and the debugger form of the command line attaches
// to a running process when it is started by hand or by a tool.
#pragma once

#include <string>
#include <vector>

#include "tools/crashcatch/ui.h"

namespace hv::crashcatch {

inline constexpr int kMaxProcessIds = 20;
inline constexpr const char* kAeDebugKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug\\";

struct CommandLine {
    std::vector<long> pids;
    long event = 0;
    long long panicInfo = 0;
    bool debugReport = false;
    bool install = false;
    bool uninstall = false;
    std::string comment;
};

CommandLine ParseCommandLine(const std::string& line);
// The one string of the program's arguments: each joined by a blank, one that holds a blank or
// a double quote given in double quotes with its quotes escaped.
std::string JoinArguments(int argc, char** argv);
std::string UsageText(const std::string& line);

// Runs the job of the command line; returns the exit code.
int RunCrashCatch(const std::string& line, const std::string& programPath, Ui& ui);

}  // namespace hv::crashcatch
