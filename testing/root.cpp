#include "testing/root.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace hv::testing {

namespace {
fs::path g_root;

fs::path EnvPath(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set");
    return v;
}
}  // namespace

void MakeRoot() {
    char tmpl[] = "/tmp/hvroot-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary root");
    g_root = tmpl;
    ::setenv("HOLVISTA_ROOT", g_root.c_str(), 1);
    for (const char* sub : {"registry", "bin", "shared", "config", "logs"})
        fs::create_directories(g_root / sub);
    fs::create_directory(g_root / "run");
    fs::permissions(g_root / "run", fs::perms::owner_all, fs::perm_options::replace);
}

void RemoveRoot() {
    if (g_root.empty() || std::getenv("HV_KEEP_ROOT")) return;
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

fs::path Root() {
    return g_root;
}
fs::path BuildDir() {
    return EnvPath("HV_BUILD_DIR");
}
fs::path SourceDir() {
    return EnvPath("HV_SOURCE_DIR");
}

fs::path SmallDescription(const std::string& name) {
    return SourceDir() / "scripts" / "description-base" / name;
}

void UseBuildDirOfProgram() {
    if (std::getenv("HV_BUILD_DIR")) return;
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    ::setenv("HV_BUILD_DIR", exe.parent_path().parent_path().c_str(), 1);
}

namespace {
// A folder of the program folder (the programs' Data folder) with only the files the source
// tree's data folder provides: whatever a program wrote into the build's copy (channel files
// of a staged root, say) stays out of the test.
void CopySourceFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    const fs::path data = SourceDir() / "data";
    for (const auto& e : fs::directory_iterator(from)) {
        if (e.is_directory())
            CopySourceFiles(e.path(), to / e.path().filename());
        else if (fs::is_regular_file(data / e.path().filename()))
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::skip_existing);
    }
}
}  // namespace

void StageRoot() {
    const fs::path bin = BuildDir() / "bin";
    for (const auto& e : fs::directory_iterator(bin)) {
        const fs::path target = g_root / "bin" / e.path().filename();
        if (fs::exists(fs::symlink_status(target))) continue;
        if (e.is_directory())
            CopySourceFiles(e.path(), target);
        else
            fs::create_symlink(e.path(), target);
    }
    const fs::path shared = BuildDir() / "shared";
    if (fs::exists(shared))
        fs::copy(shared, g_root / "shared",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
}

int RunProgram(const std::string& name, const std::vector<std::string>& args) {
    const std::string path = (g_root / "bin" / name).string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long RegisterModule(const std::string& moduleFile) {
    return RunProgram("regsvr", {(g_root / "bin" / moduleFile).string()});
}

}  // namespace hv::testing
