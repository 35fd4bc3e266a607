#include "servers/common/log_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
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
    std::tm tm{};
    localtime_r(&t, &tm);
    info.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);
}
}  // namespace

bool AddFolderToZip(void* zf, const std::string& path, const std::string& entryName) {
    struct stat st {};
    zip_fileinfo info{};
    DateEntry(info, ::stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr));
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
    if (::fstat(::fileno(in), &st) == 0) DateEntry(info, st.st_mtime);
    const int zip64 = st.st_size >= 0xFFFFFFFFLL ? 1 : 0;
    bool ok = zipOpenNewFileInZip64(zf, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, zip64) == ZIP_OK;
    if (ok) {
        std::vector<char> buf(64 * 1024);
        size_t n;
        while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
            ok = zipWriteInFileInZip(zf, buf.data(), static_cast<unsigned>(n)) == ZIP_OK;
        if (std::ferror(in)) ok = false;
        if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
    }
    std::fclose(in);
    return ok;
}

std::string LogFileName(const std::string& fileName, WORD channelNumber, WORD fileNumber,
                        const std::string& fileExt) {
    char number[32];
    std::snprintf(number, sizeof number, "%d_%.3d.", channelNumber, fileNumber);
    return fileName + number + fileExt;
}

DWORD RunLogArchiveJob(const CLogArchiveJob& job) {
    const int last = job.maxNoOfFiles > 0 ? job.maxNoOfFiles : 1;
    bool ok = false;
    std::vector<std::string> added;
    zipFile zf = zipOpen64(job.archivePath.c_str(), APPEND_STATUS_CREATE);
    if (zf) {
        ok = true;
        std::error_code ec;
        for (int n = 1; n <= last; ++n) {
            const std::string entry =
                LogFileName(job.fileName, job.channelNumber, static_cast<WORD>(n), job.fileExt);
            const std::string path = job.workFolder + entry;
            if (!fs::is_regular_file(path, ec)) continue;  // not part of this set
            if (!AddFileToZip(zf, path, entry)) {
                ok = false;
                break;
            }
            added.push_back(path);
        }
        if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    }

    std::error_code ec;
    if (!ok) {
        // Keep the set where it is: a log that could not be archived must not be lost.
        fs::remove(job.archivePath, ec);
    } else if (job.deleteFiles) {
        for (const std::string& path : added) fs::remove(path, ec);
        fs::remove(job.workFolder, ec);  // only when empty
    }
    RemoveOldLogArchives(job.folder);
    return ok ? 0 : 1;
}

bool StartLogArchiveThread(CLogArchiveJob job) {
    ArchiveThreads& threads = Threads();
    {
        std::lock_guard<std::mutex> guard(threads.lock);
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
        std::lock_guard<std::mutex> guard(threads.lock);
        if (--threads.running == 0) threads.idle.notify_all();
        return false;
    }
}

bool WaitForLogArchives(DWORD timeoutMs) {
    ArchiveThreads& threads = Threads();
    std::unique_lock<std::mutex> guard(threads.lock);
    return threads.idle.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                 [&] { return threads.running == 0; });
}

void RemoveOldLogArchives(const std::string& folder, int keepDays) {
    std::error_code ec;
    const fs::path archives = fs::path(folder) / "Archives";
    fs::directory_iterator it(archives, ec);
    if (ec) return;
    const std::time_t now = std::time(nullptr);
    const std::time_t limit = static_cast<std::time_t>(keepDays) * 24 * 60 * 60;
    for (const fs::directory_entry& entry : it) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".zip") continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime > limit) fs::remove(entry.path(), ec);
    }
}
