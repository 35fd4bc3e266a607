/*
 * Gathers what is known of a crashed or inspected process and writes it out as a dump, a text
 * report and an archive. ServerCrash, DebuggerCrash and DebugReport share the object's public
 * fields as working state: SetOutputNames sets the paths, WriteDump uses them, and WriteTextReport
 * then reads the path, the exception and the modules. The order matters, since later steps use
 * what earlier ones left in the fields. Teardown empties the module list so that one process's
 * modules do not show up in the next report.
 */
#include "tools/crashcatch/report.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "errortext/errorbox.h"
#include "tools/crashcatch/archive.h"
#include "tools/crashcatch/texts.h"
#include "tools/crashcatch/version_info.h"

namespace hv::crashcatch {

namespace fs = std::filesystem;

namespace {

// Cuts the result at 511 characters, so texts of open length such as paths are joined outside it.
// The arguments pass through C varargs: give numbers and C strings whose types match the format,
// not std::string.
std::string Format(const char* fmt, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string LocalTimeText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return Format("%u-%02u-%02u %02u:%02u:%02u", unsigned(tm.tm_year + 1900),
                  unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday), unsigned(tm.tm_hour),
                  unsigned(tm.tm_min), unsigned(tm.tm_sec));
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of "key:" in a /proc file of "key: value" lines, as a number.
unsigned long long ProcValue(const std::string& text, const std::string& key) {
    // The newline before the key keeps it from matching at the end of a longer name. The first
    // line of a file has no newline before it, so it is tested apart, at position 0. A key that is
    // missing, or a file that could not be read, gives 0.
    const auto at = text.find("\n" + key + ":");
    const auto from =
        at == std::string::npos ? (text.rfind(key + ":", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (from == std::string::npos) return 0;
    return static_cast<unsigned long long>(LeadingInteger(text.substr(from + key.size() + 1, 32)));
}

// Opened in binary mode so that Line's own CR LF reaches the file unchanged. The stream is closed
// when the object goes out of scope, and the callers of WriteTextReport depend on that: the file
// is complete before its path goes to the archive.
class ReportFile {
public:
    explicit ReportFile(const std::string& path)
        : m_out(path, std::ios::binary | std::ios::trunc) {}
    bool IsOpen() const { return m_out.is_open(); }
    void Line(const std::string& text = {}) { m_out << text << "\r\n"; }
    void Heading(std::string title) {
        Line();
        Line();
        for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Line(title);
        Line(std::string(title.size(), '-'));
    }

private:
    std::ofstream m_out;
};

// Each DWORD holds two 16-bit parts, the high one first: ms 0x00010002 and ls 0x00030004 give
// 1.2.3.4.
std::string VersionText(DWORD ms, DWORD ls) {
    return Format("%d.%d.%d.%d", int(ms >> 16), int(ms & 0xFFFF), int(ls >> 16), int(ls & 0xFFFF));
}

void ModuleSection(ReportFile& f, const std::vector<ModuleRecord>& modules) {
    f.Heading(texts::kLoadedModules);
    for (const ModuleRecord& m : modules) {
        f.Line(texts::kReportName + m.path);
        f.Line(Format(texts::kReportBaseAddress, static_cast<unsigned long long>(m.base)));
        f.Line(Format(texts::kReportFileSize, static_cast<unsigned long>(m.imageSize)));
        struct stat st {};
        // A file that is gone shows the time zero of the platform's file times.
        f.Line(texts::kReportModificationTime + (::stat(m.path.c_str(), &st) == 0
                                                     ? LocalTimeText(st.st_mtime)
                                                     : std::string("1601-01-01 00:00:00")));
        f.Line(texts::kReportFileVersion +
               VersionText(m.version.dwFileVersionMS, m.version.dwFileVersionLS));
        f.Line(texts::kReportProductVersion +
               VersionText(m.version.dwProductVersionMS, m.version.dwProductVersionLS));
        f.Line();
    }
}

void HardwareSection(ReportFile& f) {
    f.Heading(texts::kHardware);
#if defined(__x86_64__) || defined(__i386__)
    const std::string cpuinfo = ReadFileText("/proc/cpuinfo");
    f.Line(texts::kReportCpuIntel);
    // The tab belongs to the key, because /proc/cpuinfo puts it between the name and the colon.
    const auto family = ProcValue(cpuinfo, "cpu family\t");
    static const char* kLevels[] = {texts::kReportIntel30386, texts::kReportIntel80486,
                                    texts::kReportIntelPentium, texts::kReportIntelPentiumProOr};
    // Families 3 to 6 index the table from 0, so family 6 takes the fourth text. Other numbers,
    // and the 0 of a missing value, go into the general text.
    f.Line(std::string(texts::kReportCpuLevel) +
           (family >= 3 && family <= 6 ? kLevels[family - 3]
                                       : Format(texts::kReportCpuLevelOther, int(family))));
#elif defined(__arm__) || defined(__aarch64__)
    f.Line(texts::kReportCpuArm);
    f.Line(texts::kReportCpuLevelUnknown);
#else
    f.Line(texts::kReportCpuUnknown);
    f.Line(texts::kReportCpuLevelUnknown);
#endif
    f.Line(Format(texts::kReportCpuCount, ::sysconf(_SC_NPROCESSORS_ONLN)));
    // The fixed disks: file systems on block devices, each once.
    std::istringstream mounts(ReadFileText("/proc/mounts"));
    std::set<std::string> seen;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, dir;
        fields >> device >> dir;
        // A device mounted in several places counts at its first mount point. File systems whose
        // device is not under /dev/, such as proc or tmpfs, are left out.
        if (device.rfind("/dev/", 0) != 0 || !seen.insert(device).second) continue;
        struct statvfs vfs {};
        if (::statvfs(dir.c_str(), &vfs) != 0) continue;
        f.Line();
        f.Line(texts::kReportFixedDisk + dir);
        f.Line(
            Format(texts::kReportTotalSpaceBytes, (unsigned long long)vfs.f_blocks * vfs.f_frsize));
        f.Line(
            Format(texts::kReportFreeSpaceBytes, (unsigned long long)vfs.f_bavail * vfs.f_frsize));
    }
    f.Line();
    struct sysinfo si {};
    ::sysinfo(&si);
    const unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
    const std::string meminfo = ReadFileText("/proc/meminfo");
    const unsigned long long total = si.totalram * unit;
    unsigned long long avail = ProcValue(meminfo, "MemAvailable") * 1024;
    if (avail == 0) avail = si.freeram * unit;
    // Multiplying before dividing keeps the percentage: 16 GiB in all with 4 GiB available gives
    // 12 * 100 / 16 = 75. The min keeps the unsigned subtraction from wrapping, and a total of 0
    // prints 0 instead of dividing by it.
    f.Line(Format(texts::kReportUsedMemory,
                  total ? (total - std::min(total, avail)) * 100 / total : 0ULL));
    // The address space a process of this machine has for itself.
    const unsigned long long virtualTotal = sizeof(void*) == 8 ? 0x7FFFFFFFF000ULL : 0xC0000000ULL;
    const unsigned long long used = ProcValue(ReadFileText("/proc/self/status"), "VmSize") * 1024;
    f.Line(Format(texts::kReportTotalPhysicalMemoryBytes, total));
    f.Line(Format(texts::kReportFreePhysicalMemoryBytes, avail));
    f.Line(Format(texts::kReportPagingFileSizeBytes, (unsigned long long)si.totalswap * unit));
    f.Line(Format(texts::kReportPagingFileFreeSpace, (unsigned long long)si.freeswap * unit));
    f.Line(Format(texts::kReportTotalVirtualMemoryBytes, virtualTotal));
    f.Line(
        Format(texts::kReportFreeVirtualMemoryBytes, virtualTotal - std::min(virtualTotal, used)));
}

void SystemSection(ReportFile& f) {
    f.Heading(texts::kOperatingSystem);
    struct utsname u {};
    ::uname(&u);
    f.Line(std::string(texts::kReportType) + u.sysname + ", " +
           (sizeof(void*) == 8 ? "64bit" : "32bit"));
    const std::string release = u.release;
    int major = 0, minor = 0, build = 0;
    // Stops at the first text that does not fit, so a release of 6.8.0-45-generic gives 6, 8 and
    // 0. Parts that are missing keep their 0.
    std::sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &build);
    f.Line(Format(texts::kReportVersion, major, minor, build));
    f.Line(texts::kReportServicePackVersion);
    f.Line(std::string(texts::kReportServicePack) + u.version);
    f.Line(texts::kReportProductTypeUnknown);
    f.Line(texts::kReportProductSuite);
    f.Line();
    char host[257] = {};
    ::gethostname(host, sizeof host - 1);
    f.Line(std::string(texts::kReportComputerName) + host);
    const passwd* pw = ::getpwuid(::geteuid());
    f.Line(std::string(texts::kReportUserName) +
           (pw ? std::string(pw->pw_name).substr(0, 256) : ""));
}

// Our programs carry no extension here; the platform's modules end in ".so".
bool IsProgramFile(const fs::directory_entry& e) {
    const std::string name = e.path().filename().string();
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 4 &&
        (lower.ends_with(".exe") || lower.ends_with(".dll") || lower.ends_with(".sys")))
        return true;
    if (lower.size() > 3 && lower.ends_with(".so")) return true;
    std::error_code ec;
    const auto perms = e.status(ec).permissions();
    // Without a known suffix, a file counts when its name has no dot and its owner may execute it;
    // a failed status call rules it out. So "server" with mode 0755 counts and "run.sh" does not.
    return !ec && lower.find('.') == std::string::npos &&
           (perms & fs::perms::owner_exec) != fs::perms::none;
}

void FileVersionSection(ReportFile& f, std::string folder) {
    f.Heading(texts::kFileVersions);
    folder = AddSlash(folder);
    f.Line(texts::kReportScanningFilesIn + folder);
    f.Line();
    std::deque<std::string> queue{folder};
    while (!queue.empty()) {
        const std::string dir = queue.front();
        queue.pop_front();
        std::error_code ec;
        // Errors come back in ec instead of as exceptions: a folder that cannot be read ends its
        // own loop and the queue goes on. tec is separate so that trouble with one entry does not
        // end the scan of its folder.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::directory_entry& e = *it;
            const std::string name = e.path().filename().string();
            std::error_code tec;
            // is_directory follows links, so linked folders need the second test to be kept out; a
            // link back to a parent folder would otherwise have the same files listed again and
            // again.
            if (e.is_directory(tec) && !e.is_symlink(tec)) {
                queue.push_back(dir + name + "/");
                continue;
            }
            if (!e.is_regular_file(tec) || !IsProgramFile(e)) continue;
            CFileVersionInfo info;
            const std::string path = dir + name;
            if (!info.Create(path)) continue;
            struct stat st {};
            ::stat(path.c_str(), &st);
            f.Line(texts::kReportName + path);
            f.Line(Format(texts::kReportFileSizeBytes, (unsigned long long)st.st_size));
            f.Line(texts::kReportCreationTime + LocalTimeText(st.st_ctime));
            f.Line(texts::kReportModificationTime + LocalTimeText(st.st_mtime));
            f.Line(texts::kReportAccessTime + LocalTimeText(st.st_atime));
            f.Line(texts::kReportFileVersion + info.Text("FileVersion"));
            f.Line(texts::kReportProductVersion + info.Text("ProductVersion"));
            f.Line(texts::kReportProductName + info.Text("ProductName"));
            f.Line(texts::kReportCompanyName + info.Text("CompanyName"));
            f.Line(texts::kReportOriginalFileName + info.Text("OriginalFileName"));
            f.Line(texts::kReportInternalName + info.Text("InternalName"));
            f.Line(texts::kReportComments + info.Text("Comments"));
            f.Line();
        }
    }
}

}  // namespace

void SignalEvent(std::uint32_t handle) {
    if (handle == 0 || handle == 0xFFFFFFFFu) return;
    const int fd = static_cast<int>(handle);
    if (::fcntl(fd, F_GETFD) < 0) return;
    const char one = 1;
    // A signal can interrupt the write before the byte is out, and it is then tried again. Other
    // errors end the loop, and the descriptor is still closed.
    while (::write(fd, &one, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return Format("%i%02i%02i%02i%02i%02i", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
}

ExceptionReport::ExceptionReport(Ui& ui, std::string programPath)
    : m_ui(ui), m_programPath(std::move(programPath)) {}

ExceptionReport::~ExceptionReport() {
    Teardown();
}

void ExceptionReport::Teardown() {
    modules.clear();
}

// For a path /srv/game.bin the module name is "game", cut at the first dot, and the dump is named
// game_, the time stamp and .dmp. The folder is joined as it stands, so settings.crashFolder must
// end in a slash. An applicationName that is already set is kept, which is why ServerCrash stores
// the title from the panic block before calling this.
void ExceptionReport::SetOutputNames(const ReportSettings& settings, const std::string& path) {
    modulePath = path.empty() ? "UnknownModule" : path;
    const std::string file = FileNameOf(modulePath);
    moduleName = file.substr(0, file.find('.'));
    if (applicationName.empty()) applicationName = moduleName;
    const std::string stamp = TimeStamp();
    dumpFileName = moduleName + "_" + stamp + ".dmp";
    dumpPath = settings.crashFolder + dumpFileName;
    textReportPath = settings.crashFolder + ChangeExtension(dumpFileName, "txt");
    archivePath = settings.crashFolder + moduleName + "_CrashLog_" + stamp + ".zip";
    ::mkdir(settings.crashFolder.c_str(), 0755);
    archiveMade = false;
}

bool ExceptionReport::WriteDump(const RemoteProcess& process, const ThreadStop& threads, int level,
                                std::uint32_t tid) {
    // A null pointer goes in when no fault is on record. No method of this class adds to modules
    // itself; the text report lists what the vector holds after this call.
    if (WriteCoreDump(process, threads, level, dumpPath, hasException ? &exception : nullptr, tid,
                      modules))
        return true;
    // Copied at once, because the calls that follow may change errno. The user is told of the
    // failure when a file exists at dumpPath; without one the method just returns false.
    const int error = errno;
    if (fs::exists(dumpPath))
        m_ui.MessageBox(Format(texts::kDumpFailed, unsigned(error)) +
                            hv::errortext::SubstituteValues(texts::kDumpFailedWhy,
                                                            {dumpPath, std::strerror(error)}),
                        kBoxTitle, BoxIcon::warning);
    return false;
}

// The order follows from what each step needs: the text report reads modules and must be in files
// before the archive is built, and the dialog shows the archive path when archiveMade is set.
// Teardown comes last.
void ExceptionReport::FinishCrash(const ReportSettings& settings, std::vector<std::string>& files) {
    if (settings.makeTxtReport &&
        WriteTextReport(settings.versionInfoFolder, settings.collectVersionInfo, false, {}))
        files.push_back(textReportPath);
    if (settings.makeZip) archiveMade = BuildArchive(settings, m_programPath, archivePath, files);
    if (settings.showCrashDialog) ShowCrashDialog(settings);
    Teardown();
}

bool ExceptionReport::ServerCrash(const ReportSettings& settings, pid_t pid,
                                  std::uint64_t recordAddress) {
    RemoteProcess process;
    if (!process.Open(pid)) return false;
    std::vector<std::string> files;
    std::uint32_t event = 0;
    std::uint32_t tid = 0;
    {
        // If the block does not match, tid and event stay 0 and a dump is still attempted, without
        // an exception.
        const PanicInfo info = ReadPanicInfo(process.Reader(), recordAddress);
        if (info.matched) {
            tid = info.threadId;
            event = info.eventHandle;
            if (!info.applicationName.empty()) applicationName = info.applicationName;
            hasException = info.hasException;
            if (hasException) exception = info.exception;
        }
        // The threads stay stopped while the dump is written.
        ThreadStop threads(pid);
        SetOutputNames(settings, process.ModulePath());
        if (settings.miniDumpLevel >= 1 && settings.miniDumpLevel <= 4 &&
            WriteDump(process, threads, settings.miniDumpLevel, tid))
            files.push_back(dumpPath);
    }
    process.Close();
    // Sent once the scope of threads has ended and the process is closed, so the waiting side goes
    // on when its memory is no longer needed here. The archive and the dialog, which may wait for
    // a user, do not hold it up.
    SignalEvent(event);
    FinishCrash(settings, files);
    return true;
}

// The caller already holds the threads stopped, so this method stops none itself. It signals no
// event either, as the fault comes in as an argument and not from a panic block.
bool ExceptionReport::DebuggerCrash(const ReportSettings& settings, pid_t pid,
                                    const ThreadStop& threads, pid_t tid,
                                    const ExceptionInfo& info) {
    std::vector<std::string> files;
    hasException = true;
    exception = info;
    RemoteProcess process;
    process.Open(pid);
    SetOutputNames(settings, process.ModulePath());
    if (settings.miniDumpLevel >= 1 && settings.miniDumpLevel <= 4 &&
        WriteDump(process, threads, settings.miniDumpLevel, static_cast<std::uint32_t>(tid)))
        files.push_back(dumpPath);
    process.Close();
    FinishCrash(settings, files);
    return true;
}

bool ExceptionReport::DebugReport(const ReportSettings& settings, const std::vector<pid_t>& pids,
                                  const std::string& comment) {
    const std::string stem = "DebugReport_" + TimeStamp();
    std::vector<std::string> files;
    for (pid_t pid : pids) {
        RemoteProcess process;
        if (!process.Open(pid)) {
            // Signal 0 tests for existence without sending anything. The test for pid <= 0 comes
            // first because kill takes such values as process groups. An error other than ESRCH,
            // such as EPERM, means that the process exists.
            const bool gone = pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
            m_ui.MessageBox(
                hv::errortext::SubstituteValues(texts::kNoDebugReport, {std::to_string(pid)}) +
                    (gone ? texts::kProcessGone : texts::kProcessUnreadable) + texts::kCheckProcess,
                kBoxTitle, BoxIcon::warning);
            return false;
        }
        SetOutputNames(settings, process.ModulePath());
        if (settings.miniDumpLevel >= 1 && settings.miniDumpLevel <= 4) {
            const ThreadStop threads(pid);
            if (WriteDump(process, threads, settings.miniDumpLevel, 0)) files.push_back(dumpPath);
        }
        process.Close();
        // The short form leaves out the hardware and system sections, which describe the machine
        // and go into the common report after the loop.
        if (settings.makeTxtReport && WriteTextReport({}, false, true, {}))
            files.push_back(textReportPath);
        Teardown();
    }
    // Points the path away from the last process's report, which would otherwise be overwritten.
    // The folder is created here too, because with an empty pids list SetOutputNames has not run.
    textReportPath = settings.crashFolder + stem + ".txt";
    ::mkdir(settings.crashFolder.c_str(), 0755);
    if (WriteTextReport(settings.versionInfoFolder, settings.collectVersionInfo, false, comment))
        files.push_back(textReportPath);
    archivePath = settings.crashFolder + stem + ".zip";
    if (settings.makeZip) {
        archiveMade = BuildArchive(settings, m_programPath, archivePath, files);
        m_ui.MessageBox(hv::errortext::SubstituteValues(texts::kArchiveStored, {archivePath}),
                        texts::kArchiveTitle, BoxIcon::information);
    } else {
        m_ui.MessageBox(
            hv::errortext::SubstituteValues(texts::kFilesStored, {settings.crashFolder}),
            texts::kFilesTitle, BoxIcon::information);
    }
    Teardown();
    return true;
}

bool ExceptionReport::WriteTextReport(const std::string& versionInfoFolder, bool collectVersionInfo,
                                      bool shortReport, const std::string& comment) {
    ReportFile f(textReportPath);
    if (!f.IsOpen()) return false;
    if (!comment.empty()) {
        f.Heading(texts::kUserComments);
        f.Line(comment);
    }
    if (hasException) {
        f.Heading(texts::kException);
        f.Line(std::string(texts::kReportCode) + ExceptionCodeName(exception.exceptionCode));
        f.Line(Format(texts::kReportAddress,
                      static_cast<unsigned long long>(exception.exceptionAddress)));
    }
    // Empty in the common part of a debug report, as Teardown has run after each process.
    if (!modules.empty()) ModuleSection(f, modules);
    if (!shortReport) {
        HardwareSection(f);
        SystemSection(f);
        if (collectVersionInfo && !versionInfoFolder.empty())
            FileVersionSection(f, versionInfoFolder);
    }
    return true;
}

std::string ExceptionReport::DialogHeading() const {
    std::string text = texts::kDialogHeading;
    // The search goes on behind the inserted name, so a module name that itself contains %1 is not
    // expanded again and cannot keep the loop running.
    for (auto at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + moduleName.size()))
        text.replace(at, 2, moduleName);
    return text;
}

std::string ExceptionReport::DialogTitle() const {
    // The application name may come from the server's panic block and can hold %1 itself, which is
    // replaced as in DialogHeading.
    std::string text = applicationName.empty() ? moduleName : applicationName;
    for (auto at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + moduleName.size()))
        text.replace(at, 2, moduleName);
    return text;
}

std::string ExceptionReport::DialogBody() const {
    std::string body = texts::kDialogBody;
    const std::string path = archiveMade ? archivePath : dumpPath;
    // A path of 150 characters becomes lines of 72, 72 and 6. One of exactly 72 stays on a single
    // line, because the loop ends when at reaches the size.
    for (std::size_t at = 0; at < path.size(); at += 72) {
        if (at) body += "\n";
        body += path.substr(at, 72);
    }
    return body;
}

void ExceptionReport::ShowCrashDialog(const ReportSettings& settings) {
    m_ui.CrashDialog(DialogTitle(), DialogHeading(), DialogBody(), settings.crashDlgTimeout);
}

}  // namespace hv::crashcatch
