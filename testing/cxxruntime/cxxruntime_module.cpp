// Throws from a module's own copy of the C++ runtime, and lets a caller's throw pass its frames.
#include <exception>
#include <stdexcept>
#include <string>

#include "textres/archive.h"

#define HV_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_cleanups = 0;  // the test calls from one thread

struct Cleanup {
    ~Cleanup() { ++g_cleanups; }
};
}  // namespace

// std::out_of_range from the runtime's own code.
HV_TEST_EXPORT void CxxrtThrowStd() {
    const std::string empty;
    (void)empty.at(1);
}

HV_TEST_EXPORT void CxxrtThrowOurs() {
    throw hv::textres::ArchiveError("thrown by the module");
}

// Calls fn with a cleanup and a string of its own on the stack.
HV_TEST_EXPORT void CxxrtCallThrough(void (*fn)()) {
    const Cleanup cleanup;
    const std::string held(64, 'x');
    fn();
}

HV_TEST_EXPORT int CxxrtCleanups() {
    return g_cleanups;
}

HV_TEST_EXPORT std::exception* CxxrtMakeError() {
    return new std::out_of_range("made by the module");
}
