// Installs the servers' crash handler with the staged crashcatch as its reporter, then faults
// by writing through a null pointer in CrashNow.
#include <cstdio>
#include <string>

#include "platform/win/paths.h"
#include "servers/framework/crash_handler.h"

namespace {

[[gnu::noinline]] void CrashNow(volatile int* target) {
    *target = 42;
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
    CrashNow(nullptr);
    return 0;
}
