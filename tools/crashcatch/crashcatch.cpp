/*
 * Turns the argument string into a CommandLine and runs one job from it. ParseCommandLine eats the
 * string token by token; RunCrashCatch then tries install, uninstall, panic report, debug report
 * and debugger in that order, and the first that fits wins. Install and Uninstall work as a pair
 * through the value "Precrashcatch", which keeps the debugger registered before. The exit code is
 * 1 for a failed registration or attach, 2 for a command line without a job and 3 for a failed
 * report.
 */
#include "tools/crashcatch/crashcatch.h"

#include <strings.h>
#include <algorithm>
#include <cctype>

#include "errortext/errorbox.h"
#include "platform/registry/registry.h"
#include "tools/crashcatch/debugger.h"
#include "tools/crashcatch/report.h"
#include "tools/crashcatch/settings.h"
#include "tools/crashcatch/texts.h"

namespace hv::crashcatch {

namespace {

constexpr REGSAM kAeDebugAccess = 0x2001F;
// Bytes of a registry string with its terminator. ReadString refuses longer values, so Install
// cuts its line to 515 characters.
constexpr DWORD kValueBuffer = 516;

// Removes the first token and the white space behind it: "-p 12 -e 5" gives "-p" and leaves "12 -e
// 5". Only a blank ends a token. The line must not start with a blank, or the token comes out
// empty; an empty line gives an empty token.
std::string TakeToken(std::string& line) {
    const auto space = line.find(' ');
    std::string token = line.substr(0, space);
    line = space == std::string::npos ? std::string() : line.substr(space);
    const auto first = line.find_first_not_of(" \t\r\n");
    line = first == std::string::npos ? std::string() : line.substr(first);
    return token;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text,
// such as a quote becoming backslash and quote, is not replaced again without end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

bool Is(const std::string& token, const char* sw) {
    return ::strcasecmp(token.c_str(), sw) == 0;
}

// A REG_SZ or REG_EXPAND_SZ value that is empty or zero-terminated within its data.
bool ReadString(HKEY key, const char* name, std::string& out) {
    char buf[kValueBuffer] = {};
    DWORD type = 0, size = sizeof buf;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
        ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The assignment below reads up to a zero byte, so data without one is refused. With size 0
    // the cleared buffer yields an empty string.
    if (size != 0 && std::find(buf, buf + size, '\0') == buf + size) return false;
    out = buf;
    return true;
}

// The size counts the terminating zero, which ReadString insists on when the value is read back.
LONG WriteString(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

int Install(const std::string& programPath, Ui& ui) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAeDebugKey, 0, kAeDebugAccess, &key) != ERROR_SUCCESS) {
        ui.MessageBox(std::string(texts::kNoRegister) + texts::kNoDebuggerKey, kBoxTitle,
                      BoxIcon::warning);
        return 1;
    }
    std::string previous;
    if (ReadString(key, "Debugger", previous)) {
        std::transform(previous.begin(), previous.end(), previous.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // On a repeated install the registered debugger is crashcatch itself. Saving that would
        // overwrite the earlier debugger, and Uninstall could no longer bring it back.
        if (previous.find("crashcatch") == std::string::npos)
            WriteString(key, "Precrashcatch", previous);
    }
    // The quotes keep a path with blanks together. Both %ld go into the value literally, as places
    // for the process id and the event that -p and -e take.
    std::string line = "\"" + programPath + "\" -p %ld -e %ld";
    if (line.size() > kValueBuffer - 1) line.resize(kValueBuffer - 1);
    const LONG rc = WriteString(key, "Debugger", line);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        ui.MessageBox(
            std::string(texts::kNoRegister) +
                hv::errortext::SubstituteValues(texts::kDebuggerNotWritten, {std::to_string(rc)}),
            kBoxTitle, BoxIcon::warning);
        return 1;
    }
    return 0;
}

int Uninstall(Ui& ui) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAeDebugKey, 0, kAeDebugAccess, &key) != ERROR_SUCCESS) {
        ui.MessageBox(std::string(texts::kNoUninstall) + texts::kNoDebuggerKey, kBoxTitle,
                      BoxIcon::warning);
        return 1;
    }
    std::string previous;
    // The order matters: the saved value is deleted only once it has been written back, so a
    // failed write leaves it for another try. When nothing was saved, "Debugger" stays as it is
    // and the call reports failure.
    const bool ok = ReadString(key, "Precrashcatch", previous) &&
                    WriteString(key, "Debugger", previous) == ERROR_SUCCESS &&
                    RegDeleteValueA(key, "Precrashcatch") == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!ok) {
        ui.MessageBox(std::string(texts::kNoUninstall) + texts::kNothingToRestore, kBoxTitle,
                      BoxIcon::warning);
        return 1;
    }
    return 0;
}

}  // namespace

// Unknown tokens are skipped without a message. A repeated switch overwrites its earlier value,
// except -p, which collects ids.
CommandLine ParseCommandLine(const std::string& text) {
    CommandLine cl;
    std::string line = text;
    const auto first = line.find_first_not_of(" \t\r\n");
    line = first == std::string::npos ? std::string() : line.substr(first);
    while (!line.empty()) {
        const std::string token = TakeToken(line);
        if (Is(token, "-p")) {
            // Once the list is full the number is not taken here; the next round reads it as an
            // unknown token and drops it.
            if (static_cast<int>(cl.pids.size()) < kMaxProcessIds)
                cl.pids.push_back(static_cast<long>(LeadingInteger(TakeToken(line))));
        } else if (Is(token, "-e")) {
            cl.event = static_cast<long>(LeadingInteger(TakeToken(line)));
        } else if (Is(token, "-PanicInfo")) {
            cl.panicInfo = LeadingInteger(TakeToken(line));
        } else if (Is(token, "-DebugReport")) {
            cl.debugReport = true;
        } else if (Is(token, "-i")) {
            cl.install = true;
        } else if (Is(token, "-u")) {
            cl.uninstall = true;
        } else if (Is(token, "-c")) {
            if (line.empty() || line[0] != '"') continue;
            // The comment runs to the last quote of the line, so escaped quotes inside do not end
            // it. Any other quoted argument therefore has to come before -c.
            const auto last = line.rfind('"');
            // The opening quote is the only one: there is no comment, and its words are read as
            // ordinary tokens.
            if (last == 0) continue;
            std::string comment = line.substr(0, last + 1);
            line = line.substr(last + 1);
            const auto next = line.find_first_not_of(" \t\r\n");
            line = next == std::string::npos ? std::string() : line.substr(next);
            comment = comment.substr(1, comment.size() - 2);
            ReplaceAll(comment, "\\\"", "\"");
            ReplaceAll(comment, "\\t", "\t");
            ReplaceAll(comment, "\\n", "\r\n");
            ReplaceAll(comment, "\\\\", "\\");
            cl.comment = comment;
        }
    }
    return cl;
}

std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An empty argument becomes a pair of quotes, so it does not vanish from the line. The
        // argument say "hi" becomes "say \"hi\"", which the -c branch of ParseCommandLine turns
        // back.
        if (arg.find_first_of(" \"") != std::string::npos || arg.empty()) {
            ReplaceAll(arg, "\"", "\\\"");
            arg = "\"" + arg + "\"";
        }
        if (i > 1) line += ' ';
        line += arg;
    }
    return line;
}

std::string UsageText(const std::string& line) {
    return hv::errortext::SubstituteValues(texts::kUsage, {line});
}

int RunCrashCatch(const std::string& line, const std::string& programPath, Ui& ui) {
    CommandLine cl;
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) {
        if (!ui.AskYesNo(texts::kAskInstall, kBoxTitle)) return 0;
        cl.install = true;
    } else {
        cl = ParseCommandLine(line);
    }
    if (cl.install) return Install(programPath, ui);
    if (cl.uninstall) return Uninstall(ui);
    // A debug report needs no process id; the other two jobs need one. An id alone, without event
    // or panic information, ends at the usage text.
    if (cl.debugReport || (!cl.pids.empty() && (cl.event != 0 || cl.panicInfo != 0))) {
        ReportSettings settings;
        settings.SetDefaults(programPath);
        settings.Read(programPath);
        ExceptionReport report(ui, programPath);
        // Panic information wins over -DebugReport. The id can be missing here only when
        // -DebugReport was given too.
        if (cl.panicInfo != 0)
            return report.ServerCrash(settings,
                                      static_cast<pid_t>(cl.pids.empty() ? 0 : cl.pids[0]),
                                      static_cast<std::uint64_t>(cl.panicInfo))
                       ? 0
                       : 3;
        if (cl.debugReport) {
            std::vector<pid_t> pids(cl.pids.begin(), cl.pids.end());
            return report.DebugReport(settings, pids, cl.comment) ? 0 : 3;
        }
        // The outer condition leaves only one case here: at least one id and an event other than
        // 0, so pids[0] exists.
        return RunDebugger(settings, static_cast<pid_t>(cl.pids[0]), cl.event, programPath, ui);
    }
    ui.MessageBox(UsageText(line), kBoxTitle, BoxIcon::warning);
    return 2;
}

}  // namespace hv::crashcatch
