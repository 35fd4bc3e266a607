/*
 * Builds, fills and tears down the temporary directory that a test process uses as its system
 * root, and runs programs from it. MakeRoot comes first: it sets g_root, from which the staging,
 * running and stopping code derives its paths. StageRoot then fills bin and shared from the build
 * tree, and RunProgram starts programs by their full path under bin. That same path, read back
 * from the process list, is how leftover programs are found and stopped before RemoveRoot deletes
 * the tree.
 */
#include "testing/root.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace hv::testing {

namespace {
fs::path g_root;
bool g_rootShared = false;  // the test main's thread alone

// An empty value counts as unset, since a path built from it would silently become relative to the
// working directory.
fs::path EnvPath(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set");
    return v;
}
}  // namespace

void MakeRoot() {
    // mkdtemp writes the chosen name over the six X, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/hvroot-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary root");
    g_root = tmpl;
    ::setenv("HOLVISTA_ROOT", g_root.c_str(), 1);
    for (const char* sub : {"registry", "bin", "shared", "config", "logs"})
        fs::create_directories(g_root / sub);
    fs::create_directory(g_root / "run");
    // Sets exactly owner-only access, whatever mode the umask left on the new folder.
    fs::permissions(g_root / "run", fs::perms::owner_all, fs::perm_options::replace);
}

namespace {

// This user's processes that run a program of the root's bin folder (servers started for the
// test outlive it otherwise, and keep trying its lines).
std::vector<pid_t> RootPrograms() {
    std::vector<pid_t> found;
    // The closing slash keeps a sibling folder such as bin2 from matching the prefix.
    const std::string bin = (g_root / "bin").string() + "/";
    DIR* d = ::opendir("/proc");
    if (!d) return found;
    while (dirent* e = ::readdir(d)) {
        // Names that are no process, such as self or meminfo, give 0 and are dropped by the test
        // below.
        const pid_t pid = ::atoi(e->d_name);
        struct stat st {};
        const std::string dir = std::string("/proc/") + e->d_name;
        if (pid <= 0 || ::stat(dir.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        std::ifstream cmd(dir + "/cmdline");
        std::string arg0;
        // The arguments are separated by null bytes, so this reads argv[0] alone. It holds the
        // path under the root even for a program that StageRoot linked, where /proc/<pid>/exe
        // would name the link's target in the build tree.
        std::getline(cmd, arg0, '\0');
        if (arg0.rfind(bin, 0) != 0) continue;
        // An ended program waiting for its parent to collect it is gone.
        std::ifstream stat(dir + "/stat");
        std::string line;
        std::getline(stat, line);
        // The program name stands in parentheses and may hold some itself, so the state letter is
        // counted from the last one: in "12 (a) b) Z 1" it is two places after the second closing
        // parenthesis.
        const auto paren = line.rfind(')');
        if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z')
            continue;
        found.push_back(pid);
    }
    ::closedir(d);
    return found;
}

// Sends sig to the root's programs and waits for them to go, at most boundMs; true when none
// is left.
bool SignalRootPrograms(int sig, int boundMs) {
    std::vector<pid_t> left = RootPrograms();
    // The signal goes out once, to the programs found at the start. One that starts later is seen
    // by the rescans below and waited for, but not signalled.
    for (pid_t pid : left) ::kill(pid, sig);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!left.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Scanning again, rather than waitpid, also covers programs that are not children of this
        // process.
        left = RootPrograms();
    }
    return left.empty();
}

}  // namespace

void StopRootPrograms() {
    // With an empty root the prefix would shrink to "bin/" and match the user's other programs
    // started by such a relative path.
    if (g_root.empty()) return;
    if (!SignalRootPrograms(SIGTERM, 10000)) SignalRootPrograms(SIGKILL, 5000);
}

void RemoveRoot() {
    StopRootPrograms();
    // The variable counts even when its value is empty. The programs have been stopped by then in
    // either case, so a kept root has files but no servers.
    if (g_root.empty() || std::getenv("HV_KEEP_ROOT")) return;
    // With the error code a failed removal does not throw; it is ignored.
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

void ShareRootInSuite() {
    // The old root has to go first: MakeRoot overwrites g_root, and with it the only record of
    // where the old programs and files are.
    RemoveRoot();
    MakeRoot();
    g_rootShared = true;
}

bool RootSharedInSuite() {
    return g_rootShared;
}

void EndRootSharing() {
    g_rootShared = false;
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

std::string ShippedSection(const std::string& file, const std::string& name) {
    std::ifstream in(BuildDir() / "shared" / file, std::ios::binary);
    if (!in) throw std::runtime_error("no shipped description " + file);
    std::string out, line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each header line decides anew whether copying is on, and does so before the append, so
        // the wanted header is kept. For name A the lines [A], x=1, [B], y=2 give [A] and x=1; a
        // section that occurs twice is joined.
        if (!line.empty() && line.front() == '[') inside = line == "[" + name + "]";
        if (inside) out += line + "\n";
    }
    if (out.empty()) throw std::runtime_error(file + " has no section " + name);
    return "\n" + out;
}

void UseBuildDirOfProgram() {
    if (std::getenv("HV_BUILD_DIR")) return;
    // The build tree is two steps above the program: /b/benchmarks/x gives /b.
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
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // present; following it would report nothing there, and creating the link again would
        // throw.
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

int RunProgram(const std::string& name, const std::vector<std::string>& args,
               std::vector<int> keep) {
    const std::string path = (g_root / "bin" / name).string();
    // The pointers borrow from path and args. The list is built and keep is sorted before the
    // fork, because the child of a process with threads may only make async-signal-safe calls,
    // which rules out allocating memory.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::sort(keep.begin(), keep.end());
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The test's own files and terminals stay the test's, but for those it hands over.
        unsigned from = 3;
        for (const int fd : keep) {
            // Skips the standard streams and duplicates. With keep 5, 5, 9 the child closes 3 to
            // 4, skips the second 5, closes 6 to 8, and then everything from 10 up.
            if (fd < int(from)) continue;
            if (fd > int(from)) ::close_range(from, unsigned(fd) - 1, 0);
            from = unsigned(fd) + 1;
        }
        ::close_range(from, ~0U, 0);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handled in the test can interrupt the wait; the child still has to be
        // collected, so the wait is repeated.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long RegisterModule(const std::string& moduleFile) {
    return RunProgram("regsvr", {(g_root / "bin" / moduleFile).string()});
}

}  // namespace hv::testing
