// Serial ports that come and go: a folder of device nodes (/dev) watched with inotify.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "platform/win/types.h"

namespace hv::serial {

class PortWatcher {
public:
    enum class Event { Arrival, Removal };
    // Called on the watcher's thread with no lock held, with the node's full path. A callback
    // may call Stop (which then returns without waiting) but must not destroy the watcher, and
    // must not throw.
    using Callback = std::function<void(Event, const std::string& path)>;
    using Filter = std::function<bool(std::string_view name)>;

    // filter null: IsSerialPortName.
    explicit PortWatcher(Callback callback, std::filesystem::path folder = "/dev",
                         Filter filter = nullptr);
    ~PortWatcher();
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

    // Starts watching; nodes present now are not reported. ERROR_PATH_NOT_FOUND when the
    // folder is missing, another Win32 code when it cannot be watched.
    DWORD Start();
    // Ends the watch and waits for a callback in progress (unless called from one).
    void Stop();

private:
    void Run();
    void Rescan();
    void Note(Event e, const std::string& name);

    const Callback callback_;
    const std::filesystem::path folder_;
    const Filter filter_;
    // Set by Start before the thread runs, then the thread's alone until Stop has joined.
    int inotify_fd_ = -1;
    int stop_fd_ = -1;
    std::set<std::string> present_;
    std::thread thread_;
};

}  // namespace hv::serial
