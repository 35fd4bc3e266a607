#include "platform/win/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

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

bool EnsureRunDir() {
    const auto dir = RunDir();
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace hv
