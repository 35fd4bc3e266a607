/*
 * Saves and appends files so that a failure part way does not leave a damaged one. A save moves
 * through create, owner and mode, write and flush, optional lock, rename and folder flush; each
 * step that fails before the rename removes the temporary file and reports its own step and errno.
 * An append remembers the old end of the file and cuts back to it.
 */
#include "platform/win/file_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace hv {

namespace {

// A write may take only part of the data or be interrupted by a signal, so it goes on from done
// until all is written. On false errno still holds the cause for the caller.
bool WriteAll(int fd, std::string_view s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

FileSaveResult Failed(FileSaveResult::Step step, int error) {
    FileSaveResult r;
    r.step = step;
    r.error = error;
    return r;
}

}  // namespace

FileSaveResult SaveFileReplacing(const std::filesystem::path& path, std::string_view data,
                                 const FileSaveOptions& options) {
    std::string target = path.string();
    struct stat st {};
    // Anything but a file (a folder, say) is left for the rename to refuse.
    const bool exists = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // The rename would replace a symbolic link itself; with the real path the temporary file also
    // lands in the folder of the real file, on the same file system, as rename needs.
    if (exists) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    if (options.keepOpenLocked) *options.keepOpenLocked = -1;
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    // For /data/a.ini, process 123 and counter 0 the name is /data/.a.ini.123.0.tmp. O_EXCL
    // refuses a name already there, and only that error is worth another try.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = (slash == std::string::npos ? std::string() : folder) + "." + name + "." +
               std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Failed(FileSaveResult::kCreate, errno);

    // The errno arrives as an argument, read before close and unlink can change it.
    auto drop = [&](FileSaveResult::Step step, int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Failed(step, error);
    };
    if (exists) {
        // The owner goes first: a change of owner can clear the set-user-ID and set-group-ID bits,
        // which fchmod then puts back.
        if (options.keepOwner && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0)
            return drop(FileSaveResult::kOwner, errno);
        if (::fchmod(fd, st.st_mode & 07777) != 0) return drop(FileSaveResult::kWrite, errno);
    }
    if (!WriteAll(fd, data) || ::fsync(fd) != 0) return drop(FileSaveResult::kWrite, errno);
    if (options.keepOpenLocked) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return drop(FileSaveResult::kWrite, errno);
    } else if (::close(fd) != 0) {
        // Kept before unlink can overwrite errno. The descriptor is not closed again, so drop is
        // not used here.
        const int e = errno;
        ::unlink(temp.c_str());
        return Failed(FileSaveResult::kWrite, e);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        FileSaveResult r = Failed(FileSaveResult::kRename, errno);
        if (options.keepOpenLocked) ::close(fd);
        if (options.keepTempOnRenameFailure)
            r.keptTemp = temp;
        else
            ::unlink(temp.c_str());
        return r;
    }
    // The new file is already in place, so trouble with this flush does not turn the save into a
    // failure.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    if (options.keepOpenLocked) *options.keepOpenLocked = fd;
    return {};
}

int AppendWhole(int fd, std::string_view data) {
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) return errno;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error sets no errno, so it is reported as a full
        // disk.
        const int error = n < 0 ? errno : ENOSPC;
        // error is already saved, so these calls cannot change it. The seek matters for a
        // descriptor without O_APPEND, whose next write would otherwise start past the cut and
        // leave a gap.
        if (done > 0 && ::ftruncate(fd, end) == 0) ::lseek(fd, end, SEEK_SET);
        return error;
    }
    return 0;
}

int AppendWhole(const std::filesystem::path& path, std::string_view data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    const int error = AppendWhole(fd, data);
    // The error of the append wins; errno of close counts only when the append itself succeeded.
    return ::close(fd) != 0 && error == 0 ? errno : error;
}

}  // namespace hv
