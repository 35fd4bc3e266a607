// Stand-in crash reporter for tests: started by a crash handler as
//   hv_crash_standin -p <pid> -PanicInfo <address>
// it reads the panic-information block out of the crashing process, writes what it found to
// the file named by HV_CRASH_STANDIN_REPORT (key=value lines, written whole by a rename) and
// then writes one byte to the pipe the block names, so that the crashing process may end.
// With HV_CRASH_STANDIN_MODE=noevent it writes the report but never signals; it keeps the pipe
// open for HV_CRASH_STANDIN_HOLD_MS (default 120000) and then ends.
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The block as the crash handler lays it out.
struct PanicBlock {
    uint32_t signature;
    uint32_t version;
    uint32_t threadId;
    uint32_t eventHandle;
    uint64_t exceptionPointers;
    uint64_t applicationTitle;
};
static_assert(sizeof(PanicBlock) == 32);

struct ExceptionPointers {
    uint64_t exceptionRecord;
    uint64_t contextRecord;
};

bool ReadRemote(pid_t pid, uint64_t address, void* out, size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return ::process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

}  // namespace

int main(int argc, char** argv) {
    long pid = 0;
    long long block = 0;
    std::string pidText, blockText;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0)
            pidText = argv[++i];
        else if (std::strcmp(argv[i], "-PanicInfo") == 0)
            blockText = argv[++i];
    }
    pid = std::strtol(pidText.c_str(), nullptr, 10);
    block = std::strtoll(blockText.c_str(), nullptr, 10);

    PanicBlock pb{};
    bool valid =
        pid > 0 &&
        ReadRemote(static_cast<pid_t>(pid), static_cast<uint64_t>(block), &pb, sizeof pb) &&
        pb.signature == 0x6E81D771 && pb.version == 1;
    char title[65] = {};
    int signo = 0;
    if (valid) {
        ReadRemote(static_cast<pid_t>(pid), pb.applicationTitle, title, 64);
        ExceptionPointers ep{};
        siginfo_t si{};
        if (ReadRemote(static_cast<pid_t>(pid), pb.exceptionPointers, &ep, sizeof ep) &&
            ReadRemote(static_cast<pid_t>(pid), ep.exceptionRecord, &si, sizeof si))
            signo = si.si_signo;
    }

    const char* mode = std::getenv("HV_CRASH_STANDIN_MODE");
    const bool noEvent = mode && std::strcmp(mode, "noevent") == 0;
    if (const char* report = std::getenv("HV_CRASH_STANDIN_REPORT")) {
        const std::string tmp = std::string(report) + ".tmp";
        if (std::FILE* f = std::fopen(tmp.c_str(), "w")) {
            std::fprintf(f, "reporter=%ld\n", static_cast<long>(::getpid()));
            std::fprintf(f, "pidText=%s\nblockText=%s\n", pidText.c_str(), blockText.c_str());
            std::fprintf(f, "valid=%d\n", valid ? 1 : 0);
            std::fprintf(f, "thread=%u\n", pb.threadId);
            std::fprintf(f, "title=%s\n", title);
            std::fprintf(f, "signal=%d\n", signo);
            std::fclose(f);
            std::rename(tmp.c_str(), report);
        }
    }
    if (!valid) return 1;
    if (noEvent) {
        const char* hold = std::getenv("HV_CRASH_STANDIN_HOLD_MS");
        ::usleep(static_cast<useconds_t>((hold ? std::atol(hold) : 120000) * 1000L));
        return 0;
    }
    const char done = 1;
    ssize_t n = ::write(static_cast<int>(pb.eventHandle), &done, 1);
    return n == 1 ? 0 : 2;
}
