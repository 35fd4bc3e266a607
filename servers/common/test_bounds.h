// Waits that tests whose subject they are not may shorten: the environment variable names the
// shorter length in milliseconds; it is read once per process, and a value that is not shorter
// than the real one (or none at all) leaves the real one.
#pragma once

#include <cstdlib>

#include "platform/win/types.h"

namespace hv {

inline DWORD ShortenedForTests(const char* variable, DWORD real) {
    const char* v = std::getenv(variable);
    const long ms = v ? std::strtol(v, nullptr, 10) : 0;
    return ms > 0 && ms < long(real) ? DWORD(ms) : real;
}

}  // namespace hv
