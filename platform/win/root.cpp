#include "platform/win/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace hv {

std::filesystem::path SystemRoot() {
    if (const char* r = std::getenv("HOLVISTA_ROOT"); r && *r) return r;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "holvista";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local/share/holvista";
}

std::filesystem::path RegistryDir() {
    return SystemRoot() / "registry";
}
std::filesystem::path ProgramDir() {
    return SystemRoot() / "bin";
}
std::filesystem::path SharedDir() {
    return SystemRoot() / "shared";
}
std::filesystem::path ConfigDir() {
    return SystemRoot() / "config";
}
std::filesystem::path LogsDir() {
    return SystemRoot() / "logs";
}
std::filesystem::path RunDir() {
    return SystemRoot() / "run";
}

namespace {

// Narrows path (of type `type`, this user's) to mode; false when it is something else.
bool Narrow(const std::filesystem::path& path, mode_t type, mode_t mode) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IFMT) != type || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), mode) != 0) return false;
    return true;
}

// Creates the missing folders of path with mode 0700; existing ones are left as they are.
void MakeMissing(const std::filesystem::path& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) == 0) return;
    if (path.has_parent_path() && path.parent_path() != path) MakeMissing(path.parent_path());
    (void)::mkdir(path.c_str(), 0700);
}

}  // namespace

bool EnsurePrivateDir(const std::filesystem::path& dir) {
    if (dir.empty()) return false;
    MakeMissing(dir);
    return Narrow(dir, S_IFDIR, 0700);
}

void MakePrivateFile(const std::filesystem::path& file) {
    (void)Narrow(file, S_IFREG, 0600);
}

void SecureSystemRoot() {
    static std::once_flag once;
    std::call_once(once, [] {
        const auto root = SystemRoot();
        (void)Narrow(root, S_IFDIR, 0700);
        for (const auto& dir :
             {RegistryDir(), ProgramDir(), SharedDir(), ConfigDir(), LogsDir(), RunDir()})
            (void)Narrow(dir, S_IFDIR, 0700);
    });
}

bool EnsureRunDir() {
    return EnsurePrivateDir(RunDir());
}

}  // namespace hv
