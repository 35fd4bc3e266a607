/*
 * Writes time-stamped lines that pass a level filter to a file, to standard error, or to both.
 * WriteLine picks the targets under m_lock, formats the text unlocked, then locks again to check
 * the size, rotate if need be and append. An append flushes the line to the system and asks the
 * committer's thread for a disk sync on a duplicate of the file's descriptor. The committer must
 * therefore be released before m_file is closed. The console has a lock of its own, taken only
 * after m_lock is given up.
 */
#include "servers/framework/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/win/time.h"
#include "servers/common/hlv_string.h"

namespace {

constexpr const char* kStartText = "************ Start ******************";
constexpr const char* kStopText = "************ Stop ******************";
constexpr const char* kNewFileText = "************ New file created ************";
// With 2, the size is looked at on writes 1, 4, 7 and so on after an Open, so the file can pass
// its limit by a few lines before it is rotated.
constexpr int kSizeCheckEvery = 2;  // writes skipped between two size checks

bool EndsWithLogNoCase(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".log";
}

}  // namespace

CDebug::CDebug() = default;

CDebug::~CDebug() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_committer.Release();
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

// Run leaves its loop only when no commit is wanted, so one requested before the stop is still
// done. The descriptor is closed after the join because the thread may use it until then.
CDebug::Committer::~Committer() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

void CDebug::Committer::Request(int fd) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the first request after a Release copies the descriptor; later ones keep that copy
        // and ignore fd.
        if (fd_ < 0) fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        // Without a copy of the descriptor (none left) the line is committed here.
        if (fd_ < 0) {
            ::fdatasync(fd);
            return;
        }
        // Requests made while a sync runs collapse into this one flag, so ten quick lines may cost
        // only two syncs.
        wanted_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
}

void CDebug::Committer::Release() {
    std::unique_lock<std::mutex> guard(lock_);
    // Both flags count: wanted_ covers a commit not yet picked up, busy_ one whose sync is running
    // with lock_ released. Run never takes m_lock, so a caller may hold it while waiting here.
    changed_.wait(guard, [this] { return !wanted_ && !busy_; });
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void CDebug::Committer::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return wanted_ || stop_; });
        if (!wanted_) return;
        // Lines written from here on ask for another commit.
        wanted_ = false;
        busy_ = true;
        const int fd = fd_;
        guard.unlock();
        ::fdatasync(fd);
        guard.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

std::string CDebug::FormatLine(const char* text) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    CHLVString stamp;
    stamp.Format("%d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                 st.wSecond);
    std::string line(static_cast<const char*>(stamp));
    line += ": ";
    line += text ? text : "";
    line += '\n';
    return line;
}

std::string CDebug::OldFilePath(const std::string& path) {
    if (EndsWithLogNoCase(path)) return path.substr(0, path.size() - 4) + "_Old.log";
    return path + "_Old.log";
}

// A level of 0 or below returns before anything changes, so a file already open stays in use. The
// start line is written after the locked block because WriteLine takes m_lock itself, and one
// thread cannot take a std::mutex twice.
bool CDebug::Open(const char* path, int level, bool append, DWORD maxSize) {
    bool opened = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (level <= 0) return false;
        m_path = path ? path : "";
        m_maxSize = maxSize;
        // Without this the committer would keep its copy of the old file's descriptor and go on
        // syncing that file instead of the new one.
        m_committer.Release();
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        if (!m_path.empty()) m_file = std::fopen(m_path.c_str(), append ? "a" : "w");
        if (m_file) {
            m_fileLevel = level;
            m_sizeCountdown = 0;
            opened = true;
        }
    }
    // The banner says only that a start began: it waits for the next line's commit, so that a
    // start makes no commit of its own before its first answer.
    if (opened) WriteLine(kStartText, 1, false);
    return opened;
}

void CDebug::AppendLocked(const std::string& line, bool commit) {
    if (!m_file) return;
    std::fwrite(line.data(), 1, line.size(), m_file);
    // The flush must precede the commit, as fdatasync sees only what has left the stdio buffer. It
    // covers the whole file, so a line appended without a commit is carried along by the next one.
    std::fflush(m_file);
    // Each line is committed, so that the log holds what led up to a crash of the machine too.
    if (commit) m_committer.Request(::fileno(m_file));
}

bool CDebug::CheckSizeLocked(bool& rotated) {
    rotated = false;
    if (m_sizeCountdown > 0) {
        --m_sizeCountdown;
        return true;
    }
    struct stat st {};
    if (!m_file || ::fstat(::fileno(m_file), &st) != 0 ||
        static_cast<ULONGLONG>(st.st_size) <= m_maxSize) {
        m_sizeCountdown = kSizeCheckEvery;
        return true;
    }
    m_committer.Release();
    std::fclose(m_file);
    m_file = nullptr;
    // The copy is best effort: ec keeps copy_file from throwing, and the log is begun anew whether
    // or not a copy was made.
    if (m_path.size() >= 7 && m_path.size() <= 245) {
        std::error_code ec;
        std::filesystem::copy_file(m_path, OldFilePath(m_path),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    m_file = std::fopen(m_path.c_str(), "w");
    m_sizeCountdown = kSizeCheckEvery;
    rotated = m_file != nullptr;
    return m_file != nullptr;
}

bool CDebug::Write(const char* text, int level) {
    return WriteLine(text, level, true);
}

bool CDebug::WriteLine(const char* text, int level, bool commit) {
    bool toFile = false;
    Console* console = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        toFile = m_fileLevel > 0 && m_fileLevel >= level && m_file;
        // The raw pointer stays valid after the unlock: StartConsole creates the console once and
        // it lives as long as the CDebug object.
        if (m_consoleLevel > 0 && m_consoleLevel >= level) console = m_console.get();
    }
    if (!toFile && !console) return false;

    const std::string line = FormatLine(text);
    std::string newFileLine;
    bool result = true;
    if (toFile) {
        std::lock_guard<std::mutex> guard(m_lock);
        bool rotated = false;
        result = m_file != nullptr && CheckSizeLocked(rotated);
        if (rotated) {
            // The new file's first line, as a level-1 write would give it.
            newFileLine = FormatLine(kNewFileText);
            AppendLocked(newFileLine, commit);
        }
        if (result) AppendLocked(line, commit);
    }
    if (console) {
        if (!newFileLine.empty()) console->Write(newFileLine);
        console->Write(line);
    }
    return result;
}

void CDebug::Console::Write(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    if (!enabled) return;
    allocated = true;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool CDebug::StartConsole(int level) {
    Console* console = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (level <= 0) return false;
        if (!m_console) m_console = std::make_unique<Console>();
        m_consoleLevel = level;
        console = m_console.get();
    }
    {
        std::lock_guard<std::mutex> guard(console->lock);
        console->enabled = true;
    }
    SYSTEMTIME st{};
    GetLocalTime(&st);
    CHLVString line;
    line.Format("%d-%02d-%02d %02d:%02d:%02d: Started console\n", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond);
    console->Write(std::string(static_cast<const char*>(line)));
    return true;
}

void CDebug::Close() {
    // Written before m_lock is taken, since Write takes it too. Release then waits until this
    // line's commit is done.
    Write(kStopText, 1);
    std::lock_guard<std::mutex> guard(m_lock);
    m_committer.Release();
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}
