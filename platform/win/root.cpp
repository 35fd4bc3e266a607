/*
 * Builds the root's folder paths from the environment and closes those folders to group and
 * others. Nothing is cached: a path is worked out anew at each call, so a changed environment
 * moves later results. Permission changes go through one check, Narrow, which refuses what has
 * another type or owner. EnsurePrivateDir first creates what is missing and then lets that check
 * judge the result, while SecureSystemRoot narrows what exists and creates nothing.
 */
#include "platform/win/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace hv {

std::filesystem::path SystemRoot() {
    // An empty variable counts as unset. With HOME=/home/u and the other two unset the result is
    // /home/u/.local/share/holvista.
    if (const char* r = std::getenv("HOLVISTA_ROOT"); r && *r) return r;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "holvista";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local/share/holvista";
}

namespace {

// The root's well-known folders.
constexpr const char* kRegistry = "registry";
constexpr const char* kProgram = "bin";
constexpr const char* kShared = "shared";
constexpr const char* kConfig = "config";
constexpr const char* kLogs = "logs";
constexpr const char* kRun = "run";

}  // namespace

std::filesystem::path RegistryDir() {
    return SystemRoot() / kRegistry;
}
std::filesystem::path ProgramDir() {
    return SystemRoot() / kProgram;
}
std::filesystem::path SharedDir() {
    return SystemRoot() / kShared;
}
std::filesystem::path ConfigDir() {
    return SystemRoot() / kConfig;
}
std::filesystem::path LogsDir() {
    return SystemRoot() / kLogs;
}
std::filesystem::path RunDir() {
    return SystemRoot() / kRun;
}

namespace {

// Narrows path (of type `type`, user uid's) to mode; false when it is something else.
bool Narrow(const char* path, mode_t type, mode_t mode, uid_t uid) {
    struct stat st {};
    // lstat sees a symbolic link itself, so a link fails the type test below instead of being
    // judged by its target.
    if (::lstat(path, &st) != 0) return false;
    if ((st.st_mode & S_IFMT) != type || st.st_uid != uid) return false;
    // Only group and other bits trigger the change: 0755 becomes 0700, while 0500 stays.
    if ((st.st_mode & 077) != 0 && ::chmod(path, mode) != 0) return false;
    return true;
}

bool Narrow(const std::filesystem::path& path, mode_t type, mode_t mode) {
    return Narrow(path.c_str(), type, mode, ::geteuid());
}

// Creates the missing folders of path with mode 0700; existing ones are left as they are.
void MakeMissing(const std::filesystem::path& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) == 0) return;
    // mkdir makes one level, so parents come first. Its result is ignored because EnsurePrivateDir
    // checks what stands there afterwards.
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
        // Part of every server's start: one root, one user id, one buffer for the names.
        const uid_t uid = ::geteuid();
        std::string path = SystemRoot().string();
        (void)Narrow(path.c_str(), S_IFDIR, 0700, uid);
        const size_t rootLength = path.size();
        for (const char* dir : {kRegistry, kProgram, kShared, kConfig, kLogs, kRun}) {
            // Cuts the previous name off again: /r/registry goes back to /r, then becomes /r/bin.
            path.resize(rootLength);
            path += '/';
            path += dir;
            (void)Narrow(path.c_str(), S_IFDIR, 0700, uid);
        }
    });
}

bool EnsureRunDir() {
    return EnsurePrivateDir(RunDir());
}

}  // namespace hv
