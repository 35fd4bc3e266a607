// Watches what the code under test flushes to disk: this program's fsync stands in front of
// the C library's (the libraries call it through theirs), tells the watcher the path of each
// file or folder flushed, and then flushes it. Include it in one source file of a test program.
#pragma once

#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace hv::testing {

inline std::mutex g_fsyncMu;
inline std::function<void(const std::string&)> g_onFsync;

// While it lives, every fsync calls onSync(path) first.
class FsyncWatch {
public:
    explicit FsyncWatch(std::function<void(const std::string&)> onSync) {
        std::lock_guard lock(g_fsyncMu);
        g_onFsync = std::move(onSync);
    }
    ~FsyncWatch() {
        std::lock_guard lock(g_fsyncMu);
        g_onFsync = nullptr;
    }
    FsyncWatch(const FsyncWatch&) = delete;
    FsyncWatch& operator=(const FsyncWatch&) = delete;
};

}  // namespace hv::testing

extern "C" int fsync(int fd) {
    {
        std::lock_guard lock(hv::testing::g_fsyncMu);
        if (hv::testing::g_onFsync) {
            char buf[PATH_MAX];
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
            hv::testing::g_onFsync(n > 0 ? std::string(buf, size_t(n)) : std::string("?"));
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
