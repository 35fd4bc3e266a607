// ExceptionReport: turns one crash, or one request for a debug report, into files: a dump per
// process, a text report, a zip archive and, after a crash, the crash dialog.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/crashcatch/coredump.h"
#include "tools/crashcatch/panic.h"
#include "tools/crashcatch/settings.h"
#include "tools/crashcatch/ui.h"

namespace hv::crashcatch {

class ExceptionReport {
public:
    ExceptionReport(Ui& ui, std::string programPath);
    virtual ~ExceptionReport();

    // False only when the process cannot be opened.
    bool ServerCrash(const ReportSettings& settings, pid_t pid, std::uint64_t recordAddress);
    // A fault caught by the debugger loop, with every thread of the process held stopped.
    bool DebuggerCrash(const ReportSettings& settings, pid_t pid, const ThreadStop& threads,
                       pid_t tid, const ExceptionInfo& exception);
    // False when a process cannot be opened.
    bool DebugReport(const ReportSettings& settings, const std::vector<pid_t>& pids,
                     const std::string& comment);

    // The names of one process's files; creates the crash folder.
    void SetOutputNames(const ReportSettings& settings, const std::string& modulePath);
    // The text report at the text report path; false when the file cannot be created.
    bool WriteTextReport(const std::string& versionInfoFolder, bool collectVersionInfo,
                         bool shortReport, const std::string& comment);
    void ShowCrashDialog(const ReportSettings& settings);

    // The crash dialog's texts.
    std::string DialogTitle() const;
    std::string DialogHeading() const;
    std::string DialogBody() const;

    std::string applicationName;
    std::string modulePath, moduleName, dumpFileName, dumpPath, textReportPath, archivePath;
    bool archiveMade = false;
    bool hasException = false;
    ExceptionInfo exception;
    std::vector<ModuleRecord> modules;

private:
    bool WriteDump(const RemoteProcess& process, const ThreadStop& threads, int level,
                   std::uint32_t tid);
    // The text report, the archive and the dialog after a crash's dump.
    void FinishCrash(const ReportSettings& settings, std::vector<std::string>& files);
    void Teardown();

    Ui& m_ui;
    std::string m_programPath;
};

// Writes one byte to the pipe a crashed process or the starter of the debugger waits on, and
// closes it; nothing for 0 or all ones.
void SignalEvent(std::uint32_t handle);

// "%i%02i%02i%02i%02i%02i" of the local time now.
std::string TimeStamp();

}  // namespace hv::crashcatch
