#include "platform/serial/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/serial/enumerate.h"

namespace hv::serial {

namespace fs = std::filesystem;

PortWatcher::PortWatcher(Callback callback, fs::path folder, Filter filter)
    : callback_(std::move(callback)),
      folder_(std::move(folder)),
      filter_(filter ? std::move(filter) : Filter(IsSerialPortName)) {}

PortWatcher::~PortWatcher() {
    Stop();
}

DWORD PortWatcher::Start() {
    if (thread_.joinable()) return 0;
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) return ERROR_PATH_NOT_FOUND;
    inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd_ < 0) return ERROR_NOT_ENOUGH_MEMORY;
    stop_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
    if (stop_fd_ < 0 || ::inotify_add_watch(inotify_fd_, folder_.c_str(), mask) < 0) {
        const DWORD r = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
        ::close(inotify_fd_);
        if (stop_fd_ >= 0) ::close(stop_fd_);
        inotify_fd_ = stop_fd_ = -1;
        return r;
    }
    // The snapshot is taken after the watch is set, so nothing falls between the two.
    present_.clear();
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (filter_(name)) present_.insert(name);
    }
    thread_ = std::thread([this] { Run(); });
    return 0;
}

void PortWatcher::Stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(stop_fd_, &one, sizeof one);
    if (thread_.get_id() == std::this_thread::get_id()) return;  // from a callback: Run ends
    thread_.join();
    ::close(inotify_fd_);
    ::close(stop_fd_);
    inotify_fd_ = stop_fd_ = -1;
}

void PortWatcher::Note(Event e, const std::string& name) {
    if (!filter_(name)) return;
    // Only real changes are reported: a node renamed over another is no new arrival.
    const bool known = present_.count(name) != 0;
    if (e == Event::Arrival) {
        if (known) return;
        present_.insert(name);
    } else {
        if (!known) return;
        present_.erase(name);
    }
    callback_(e, (folder_ / name).string());
}

void PortWatcher::Rescan() {
    std::set<std::string> now;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (filter_(name)) now.insert(name);
    }
    const std::set<std::string> before = present_;
    for (const auto& name : before)
        if (!now.count(name)) Note(Event::Removal, name);
    for (const auto& name : now)
        if (!before.count(name)) Note(Event::Arrival, name);
}

void PortWatcher::Run() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {  // no time-out: the stop event ends the wait
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (!fds[1].revents) continue;
        const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
        if (n <= 0) continue;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                Rescan();
                continue;
            }
            if (ev->mask & IN_IGNORED) return;  // the folder itself went away
            if (!ev->len) continue;
            const std::string name(ev->name);
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) Note(Event::Arrival, name);
            if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) Note(Event::Removal, name);
            // Stop from a callback: leave before the next event.
            pollfd stop{stop_fd_, POLLIN, 0};
            if (::poll(&stop, 1, 0) > 0) return;
        }
    }
}

}  // namespace hv::serial
