// Installs the servers' crash handler with the staged crashcatch as its reporter, then faults
// in CrashNow by writing to a page without access (a null pointer would be caught by the
// sanitizers first).
#include <sys/mman.h>

#include <cstdio>
#include <string>

#include "platform/win/paths.h"
#include "servers/framework/crash_handler.h"

namespace {

[[gnu::noinline]] void CrashNow(volatile int* target) {
    *target = 42;
}

volatile int* PageWithoutAccess() {
    return static_cast<volatile int*>(
        ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
}

}  // namespace

int main() {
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
    CrashNow(PageWithoutAccess());
    return 0;
}
