// A full disk as a test can make it without privileges: while a FileSizeLimit lives, no file
// of this process may grow past the given size (RLIMIT_FSIZE) and such a write fails with
// EFBIG instead of raising SIGXFSZ. Works for root as for an ordinary user.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace hv::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        rlimit limited = old_;
        limited.rlim_cur = rlim_t(bytes);
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Ok() const { return ok_; }
    // Room again: the limit the process had before.
    void Lift() {
        if (ok_) ::setrlimit(RLIMIT_FSIZE, &old_);
        ok_ = false;
    }

private:
    rlimit old_{};
    bool ok_ = false;
};

}  // namespace hv::testing
