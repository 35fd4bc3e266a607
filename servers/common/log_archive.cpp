/*
 * Packs sets of log files into ZIP archives through minizip, on detached threads, and deletes
 * archives past their age. ArchiveLeftSets looks for work folders nobody holds, locks each and
 * passes the lock inside a job to StartLogArchiveThread. The thread runs RunLogArchiveJob, which
 * writes through CWholeZip, deletes the packed files if the job asks for it and then checks the
 * ages of older archives. Runs keep apart through flock on the work folder, so this works between
 * processes as well as threads. The threads share one counter under a mutex, and
 * WaitForLogArchives waits for it to reach 0.
 */
#include "servers/common/log_archive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The archive threads that run; never destroyed, so that a thread still running while the
// process ends finds it intact.
struct ArchiveThreads {
    std::mutex lock;
    std::condition_variable idle;
    // Threads announced and not yet finished, changed only under lock. It rises before the thread
    // exists and falls after the job has returned.
    int running = 0;
};
ArchiveThreads& Threads() {
    static ArchiveThreads* threads = new ArchiveThreads;
    return *threads;
}

}  // namespace

namespace {
// An entry's date as the file's local modification time.
void DateEntry(zip_fileinfo& info, std::time_t t) {
    // localtime_r fills a caller's buffer; localtime would share one static buffer between archive
    // threads.
    std::tm tm{};
    localtime_r(&t, &tm);
    info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    // minizip takes the full year but, like std::tm, a month from 0: tm_year 124 becomes 2024,
    // while January stays 0.
    info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);
}
}  // namespace

bool AddFolderToZip(void* zf, const std::string& path, const std::string& entryName) {
    struct stat st {};
    zip_fileinfo info{};
    DateEntry(info, ::stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr));
    // Method 0 stores without compression. A folder entry has no data, so it is closed right after
    // it is opened.
    if (zipOpenNewFileInZip64(zf, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                              0) != ZIP_OK)
        return false;
    return zipCloseFileInZip(zf) == ZIP_OK;
}

bool AddFileToZip(void* zf, const std::string& path, const std::string& entryName) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    struct stat st {};
    zip_fileinfo info{};
    // fstat asks the open stream, so date and size belong to the file being read even if its name
    // is moved meanwhile.
    if (::fstat(::fileno(in), &st) == 0) DateEntry(info, st.st_mtime);
    // The entry's header is written before its data, so minizip must know beforehand whether
    // 64-bit sizes are needed. 4294967294 bytes still fit the short form; 4294967295 is reserved
    // there as the ZIP64 marker.
    const int zip64 = st.st_size >= 0xFFFFFFFFLL ? 1 : 0;
    bool ok = zipOpenNewFileInZip64(zf, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, zip64) == ZIP_OK;
    if (ok) {
        std::vector<char> buf(64 * 1024);
        size_t n;
        while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
            ok = zipWriteInFileInZip(zf, buf.data(), static_cast<unsigned>(n)) == ZIP_OK;
        // fread returns 0 both at the end of the file and on an error; only ferror tells a cut-off
        // read from a complete one.
        if (std::ferror(in)) ok = false;
        if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
    }
    std::fclose(in);
    return ok;
}

std::string LogFileName(const std::string& fileName, WORD channelNumber, WORD fileNumber,
                        const std::string& fileExt) {
    char number[32];
    // %.3d sets a least width, not a limit: "Comm", channel 4, file 7 and "log" give
    // "Comm4_007.log", and file 1234 gives "Comm4_1234.log".
    std::snprintf(number, sizeof number, "%d_%.3d.", channelNumber, fileNumber);
    return fileName + number + fileExt;
}

namespace {

// minizip writes through a stream opened here: the archive's own file.
voidpf OpenGivenStream(voidpf opaque, const void*, int) {
    return opaque;
}

// A descriptor closed with its scope.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

CWholeZip::CWholeZip(std::string path) : m_path(std::move(path)) {
    fs::path dir = fs::path(m_path).parent_path();
    if (dir.empty()) dir = ".";
    // O_TMPFILE takes a directory, not a file name. It must be the archive's own directory, since
    // Commit links the file to its name and a link cannot cross file systems.
    m_fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_part = m_path + ".part";
        // Opened without O_TRUNC on purpose: the file may be emptied only after the lock is won,
        // or another writer's data would be wiped.
        m_fd = ::open(m_part.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Another writer of the same archive keeps its part; a stale one is begun again.
        if (m_fd >= 0 && (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(m_fd, 0) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
        // With m_part cleared, the destructor does not unlink a part that belongs to another
        // writer.
        if (m_fd < 0) m_part.clear();
    }
    if (m_fd < 0) return;
    // minizip closes its stream in zipClose, while Commit still needs the file for fsync and
    // naming, so the stream gets a duplicate. Both descriptors share one flock, which lasts until
    // the last of them is closed.
    const int own = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = own >= 0 ? ::fdopen(own, "w+b") : nullptr;
    if (!stream) {
        if (own >= 0) ::close(own);
        return;
    }
    zlib_filefunc64_def io{};
    fill_fopen64_filefunc(&io);
    // Only the open callback is replaced; the stdio ones still write and close. The path given to
    // zipOpen2_64 therefore opens nothing.
    io.zopen64_file = OpenGivenStream;
    io.opaque = stream;
    m_zip = zipOpen2_64(m_path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (!m_zip) std::fclose(stream);
}

CWholeZip::~CWholeZip() {
    if (m_zip) zipClose(m_zip, nullptr);
    // Removed while still locked, so that no other writer takes it up meanwhile.
    if (!m_named && !m_part.empty()) ::unlink(m_part.c_str());
    // For a nameless file that was never linked, this close also frees its disk space.
    if (m_fd >= 0) ::close(m_fd);
}

bool CWholeZip::Commit() {
    if (!m_zip) return false;
    // zipClose writes the central directory and flushes the stream, so it must come before fsync.
    // Clearing m_zip afterwards keeps the destructor from closing it again and makes a second
    // Commit return false.
    const bool closed = zipClose(m_zip, nullptr) == ZIP_OK;
    m_zip = nullptr;
    // A full disk may show only now: the archive is named only once it is on the disk.
    if (!closed || ::fsync(m_fd) != 0) return false;
    if (!m_part.empty()) {
        m_named = ::rename(m_part.c_str(), m_path.c_str()) == 0;
        return m_named;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    // AT_SYMLINK_FOLLOW makes linkat go through the /proc entry to the open file itself. linkat
    // never overwrites, so a taken name shows up as EEXIST and needs the rename below.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return m_named = true;
    if (errno != EEXIST) return false;
    // An earlier file at the name is replaced in one step by a whole one.
    const std::string next = m_path + ".part" + std::to_string(::getpid());
    ::unlink(next.c_str());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, next.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (::rename(next.c_str(), m_path.c_str()) != 0) {
        ::unlink(next.c_str());
        return false;
    }
    return m_named = true;
}

void RemoveStaleZipParts(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 9 || name.compare(name.size() - 9, 9, ".zip.part") != 0) continue;
        FdCloser part{::open(it->path().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        // Winning the lock shows that no writer has the part. The unlink happens before FdCloser
        // lets the lock go at the end of this pass.
        if (part.fd >= 0 && ::flock(part.fd, LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
    }
}

int LockWorkFolder(const std::string& workFolder) {
    // The folder itself is locked, with no lock file inside that would keep it from becoming
    // empty. flock belongs to each separate open, so a second call in the same process is refused
    // too.
    const int fd = ::open(workFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

DWORD RunLogArchiveJob(const CLogArchiveJob& job) {
    // Takes over job.lockFd, so the caller must not close it. Being declared first, it is released
    // last, after the work folder has been removed.
    const FdCloser lock{job.lockFd >= 0 ? job.lockFd : LockWorkFolder(job.workFolder)};
    if (lock.fd < 0) return 1;
    const int last = job.maxNoOfFiles > 0 ? job.maxNoOfFiles : 1;
    bool ok = false;
    std::vector<std::string> added;
    {
        // The inner scope destroys the archive, and with it its descriptors, before any source
        // file is deleted.
        CWholeZip archive(job.archivePath);
        if (archive.zip()) {
            ok = true;
            std::error_code ec;
            for (int n = 1; n <= last; ++n) {
                const std::string entry =
                    LogFileName(job.fileName, job.channelNumber, static_cast<WORD>(n), job.fileExt);
                const std::string path = job.workFolder + entry;
                if (!fs::is_regular_file(path, ec)) continue;  // not part of this set
                if (!AddFileToZip(archive.zip(), path, entry)) {
                    ok = false;
                    break;
                }
                added.push_back(path);
            }
            ok = archive.Commit() && ok;
        }
    }

    // Without an archive the set stays where it is, for the next run: a log that could not be
    // archived must not be lost.
    std::error_code ec;
    if (ok && job.deleteFiles) {
        // Only files recorded as added are deleted; anything else in the folder stays and keeps
        // the folder from being removed.
        for (const std::string& path : added) fs::remove(path, ec);
        fs::remove(job.workFolder, ec);  // only when empty
    }
    // Reached after a failed pack as well, but not when the folder's lock was refused.
    RemoveOldLogArchives(job.folder);
    return ok ? 0 : 1;
}

namespace {

// "YYYY-MM-DD_hh-mm-ss", then "_<n>" for a later set within the same second.
bool IsSetStamp(std::string_view s) {
    constexpr std::string_view form = "dddd-dd-dd_dd-dd-dd";
    if (s.size() < form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != form[i]) return false;
    // Past the 19-character stamp, "_2" and "_999" are accepted, "_" and "_1000" are not. Digits
    // are checked for shape only, not as a real date.
    s.remove_prefix(form.size());
    if (s.empty()) return true;
    if (s.size() < 2 || s.size() > 4 || s[0] != '_') return false;
    for (char c : s.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

// The archive's name for a left set: its folder's, or, where an archive has it already (a
// server killed after naming the archive and before it removed the set), one beside it.
std::string LeftSetArchivePath(const std::string& archives, const std::string& setName) {
    std::error_code ec;
    std::string path = archives + setName + ".zip";
    // With "X.zip" present the next try is "X_r2.zip", then "X_r3.zip".
    for (int n = 2; fs::exists(path, ec) && n < 1000; ++n)
        path = archives + setName + "_r" + std::to_string(n) + ".zip";
    return path;
}

}  // namespace

int ArchiveLeftSets(const CLogArchiveJob& like) {
    // The closing underscore keeps channels apart: "Comm4_" does not match a folder of channel 41.
    const std::string base = like.fileName + std::to_string(like.channelNumber) + "_";
    const std::string archives = like.folder + "Archives/";
    std::vector<std::string> sets;
    std::error_code ec;
    for (fs::directory_iterator it(like.folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, base.size(), base) != 0 || !IsSetStamp(name.substr(base.size())))
            continue;
        // is_directory follows links, so the second test is what leaves out a link to a folder.
        // Names are collected first because the runs started below remove folders from the
        // directory being listed.
        if (it->is_directory(ec) && !it->is_symlink(ec)) sets.push_back(name);
    }
    int started = 0;
    if (!sets.empty()) {
        fs::create_directory(archives, ec);
        RemoveStaleZipParts(archives);
    }
    for (const std::string& name : sets) {
        CLogArchiveJob job = like;
        job.workFolder = like.folder + name + "/";
        // Locked before the emptiness test, so a folder that another run holds and has yet to fill
        // is not removed.
        job.lockFd = LockWorkFolder(job.workFolder);
        if (job.lockFd < 0) continue;  // a run of this or another process has it
        if (fs::is_empty(job.workFolder, ec) && !ec) {
            fs::remove(job.workFolder, ec);
            ::close(job.lockFd);
            continue;
        }
        job.archivePath = LeftSetArchivePath(archives, name);
        // The descriptor goes with the job whatever the result: the run closes it, or
        // StartLogArchiveThread does when no thread starts.
        if (StartLogArchiveThread(std::move(job))) ++started;
    }
    return started;
}

bool StartLogArchiveThread(CLogArchiveJob job) {
    ArchiveThreads& threads = Threads();
    {
        std::lock_guard<std::mutex> guard(threads.lock);
        // Counted before the thread starts, so a WaitForLogArchives called right after this
        // function cannot miss it.
        ++threads.running;
    }
    try {
        std::thread([job = std::move(job)] {
            RunLogArchiveJob(job);
            ArchiveThreads& t = Threads();
            std::lock_guard<std::mutex> guard(t.lock);
            if (--t.running == 0) t.idle.notify_all();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        // The job was moved into the thread's function, but moving an int copies it, so lockFd is
        // still readable here. No run took it over, so it is closed here and the folder is free
        // for a later run.
        if (job.lockFd >= 0) ::close(job.lockFd);
        std::lock_guard<std::mutex> guard(threads.lock);
        if (--threads.running == 0) threads.idle.notify_all();
        return false;
    }
}

bool WaitForLogArchives(DWORD timeoutMs) {
    ArchiveThreads& threads = Threads();
    std::unique_lock<std::mutex> guard(threads.lock);
    // The condition is tested before waiting, so with nothing running this returns true at once,
    // even for a timeout of 0.
    return threads.idle.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                 [&] { return threads.running == 0; });
}

void RemoveOldLogArchives(const std::string& folder, int keepDays) {
    std::error_code ec;
    const fs::path archives = fs::path(folder) / "Archives";
    fs::directory_iterator it(archives, ec);
    // No "Archives" folder means nothing to delete.
    if (ec) return;
    const std::time_t now = std::time(nullptr);
    // Widened before multiplying, so a large keepDays does not overflow int. 15 days give 1296000
    // seconds, and an archive of exactly that age is kept.
    const std::time_t limit = static_cast<std::time_t>(keepDays) * 24 * 60 * 60;
    for (const fs::directory_entry& entry : it) {
        std::string ext = entry.path().extension().string();
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // unsigned cast. ".ZIP" counts as ".zip".
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".zip") continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime > limit) fs::remove(entry.path(), ec);
    }
}
