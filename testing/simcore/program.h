// The frame of a simulator program: its options, where it finds the description files, and
// the loop that takes control commands from standard input and a Unix control socket until a
// signal or "quit".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hv::simcore {

// The command line, one option at a time. A missing or bad value ends the program with code 2
// and "<program>: ..." on standard error.
class Args {
public:
    Args(std::string program, int argc, char** argv);
    bool Next();  // false after the last option
    const std::string& Program() const { return program_; }
    const std::string& Option() const { return args_[i_]; }
    std::string Value();
    long Number(long lo, long hi);

private:
    std::string program_;
    std::vector<std::string> args_;
    size_t i_ = 0;
    bool started_ = false;
};

// The options both simulators take, with their defaults.
struct CommonOptions {
    std::string typeName = "vrn";
    std::string version = "2A0";
    bool versionGiven = false;  // --version
    std::string ini, dataDir;
    bool noIni = false;
    std::vector<std::string> specs;  // --device, in order
    bool pty = true;
    std::string ptyPath;
    int tcpPort = 0, udpPort = 0;  // 0: any free one, -1: none
    unsigned byteTimeUs = 0;
    std::string faultName, infoFile, controlPath;
    bool exitOnEof = false;
};
// Takes the current option when it is one of CommonOptions'; false leaves it to the caller.
bool TakeCommonOption(Args& args, CommonOptions* opt);
// Reads the whole command line: --help (-h) prints `usage` and ends the program with 0; the
// common options go into *common, the program's own to own(option), which takes the option's
// value from args and returns false for an option it does not know. An unknown option ends the
// program with code 2, its name and the usage on standard error.
void ReadCommandLine(Args& args, const char* usage, CommonOptions* common,
                     const std::function<bool(const std::string&)>& own);
// Fills an empty *iniPath with <data>/<type><version>.ini (unless --no-ini); false, with
// "<program>: no ..." on standard error, when there is no such file.
bool ResolveIni(const std::string& program, const CommonOptions& opt, const std::string& typeName,
                const std::string& version, std::string* iniPath);

// $HOLVISTA_ROOT/shared, else <program folder>/../shared.
std::string DefaultDataDir();
// The file of the folder whose name equals `name` without regard to case; empty if none.
std::string FindNoCase(const std::string& dir, const std::string& name);

// Blocks SIGINT, SIGTERM and SIGHUP (for every thread started later) and ignores SIGPIPE; the
// descriptor returned becomes readable when one of them comes.
int BlockSignals();

struct LoopOptions {
    std::string program;      // for messages: "hartsim"
    std::string banner;       // the endpoints and "ready"
    std::string infoFile;     // also gets the banner; empty: none
    std::string controlPath;  // Unix socket for commands; empty: none
    bool exitOnEof = false;
    int signalFd = -1;
};
// Runs command(line, &quit) for each non-blank line until quit, a signal, or (exitOnEof) the
// end of standard input. Returns the program's exit code.
int RunControlLoop(const LoopOptions& opt,
                   const std::function<std::string(const std::string&, bool*)>& command);

// A started simulator's program: applies the --fault of `common` through `command`, then runs
// the control loop with the endpoints and "ready" as its banner. Returns the exit code.
int ServeSimulator(const std::string& program, const CommonOptions& common, int signalFd,
                   const std::string& endpoints,
                   const std::function<std::string(const std::string&, bool*)>& command);

}  // namespace hv::simcore
