// Installs the servers' crash handler with the staged crashcatch as its reporter, then faults
// in CrashNow by writing to a page without access (a null pointer would be caught by the
// sanitizers first); with "library", the fault is inside the C library, called by
// CrashInLibrary.
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/paths.h"
#include "servers/framework/crash_handler.h"

namespace {

[[gnu::noinline]] void CrashNow(volatile int* target) {
    *target = 42;
}

// A length the compiler cannot see, so that memset is called, not inlined.
volatile std::size_t g_length = 64;

[[gnu::noinline]] void CrashInLibrary(void* target) {
    std::memset(target, 0, g_length);
    g_length = 0;  // keeps this frame: the call is no tail call
}

volatile int* PageWithoutAccess() {
    return static_cast<volatile int*>(
        ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
}

}  // namespace

int main(int argc, char** argv) {
    static CrashHandler handler;
    // The program folder of the system root, where crashcatch lies beside the servers.
    char self[4096] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string reporter = self;
    reporter = reporter.substr(0, reporter.rfind('/') + 1) + "crashcatch";
    if (!handler.Install("Holvista/crasher", CrashHandler::startByPath, reporter.c_str())) {
        std::fprintf(stderr, "crash handler not installed\n");
        return 1;
    }
    if (argc > 1 && std::string(argv[1]) == "library")
        CrashInLibrary(const_cast<int*>(PageWithoutAccess()));
    CrashNow(PageWithoutAccess());
    return 0;
}
