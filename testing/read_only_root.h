// The calling thread's own view of the test's root made read-only (a mount namespace of its
// own), undone at the end; not made where the process may not (a test then skips).
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <string>

#include "testing/root.h"

namespace hv::testing {

class ReadOnlyRootView {
public:
    ReadOnlyRootView() {
        const std::string root = Root().string();
        made_ = ::unshare(CLONE_NEWNS) == 0 &&
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount(root.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (made_) {
            bound_ = root;
            made_ = ::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                            nullptr) == 0;
        }
    }
    ~ReadOnlyRootView() {
        if (!bound_.empty()) ::umount2(bound_.c_str(), MNT_DETACH);
    }
    ReadOnlyRootView(const ReadOnlyRootView&) = delete;
    ReadOnlyRootView& operator=(const ReadOnlyRootView&) = delete;
    bool made() const { return made_; }

private:
    bool made_ = false;
    std::string bound_;
};

}  // namespace hv::testing
