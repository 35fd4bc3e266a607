// A module for the module and version tests.
#include "platform/win/paths.h"

extern "C" __attribute__((visibility("default"))) HMODULE HvTestModuleSelf() {
    return HvThisModule();
}
