// Serial ports that come and go while a server runs: every registered listener (each channel)
// hears of each arrival and removal, with the port's name.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/types.h"
#include "servers/common/hlv_string.h"

namespace hv::serial {
class PortWatcher;
}

// Device-change broadcasts in their Win32 shape.
inline constexpr DWORD DBT_DEVICEARRIVAL = 0x8000;
inline constexpr DWORD DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_VOLUME = 2;
inline constexpr DWORD DBT_DEVTYP_PORT = 3;

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;  // bytes of the whole record
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
// A port record: the name follows the header, zero-terminated within dbcp_size bytes.
struct DEV_BROADCAST_PORT_A {
    DWORD dbcp_size;
    DWORD dbcp_devicetype;
    DWORD dbcp_reserved;
    char dbcp_name[1];
};

// Told of ports that arrive and leave. The handlers do nothing unless a derived class says
// otherwise. Not deletable through this base.
class CDeviceChangeListener {
public:
    virtual void OnPortArrival(CHLVString portName);
    virtual void OnPortRemoval(CHLVString portName);

protected:
    CDeviceChangeListener() = default;
    CDeviceChangeListener(const CDeviceChangeListener&) = default;
    CDeviceChangeListener& operator=(const CDeviceChangeListener&) = default;
    ~CDeviceChangeListener() = default;
};

class CDeviceChangeNotifier {
public:
    // The process-wide notifier, watching /dev; made by the first call (from any thread).
    static CDeviceChangeNotifier* GetInstance();

    // A notifier of its own watching folder (a stand-in for /dev). Ports are named as
    // CommPortNameFromPath names them ("COM3" for /dev/ttyS2, else the node's path).
    explicit CDeviceChangeNotifier(std::filesystem::path folder);
    ~CDeviceChangeNotifier();
    CDeviceChangeNotifier(const CDeviceChangeNotifier&) = delete;
    CDeviceChangeNotifier& operator=(const CDeviceChangeNotifier&) = delete;

    // A listener registered twice is called twice per event.
    void AddListener(CDeviceChangeListener* listener);
    // Removes the first registration of listener. When its handler is running on another
    // thread, waits until that call has returned, so that the caller may destroy it after.
    void RemoveListener(CDeviceChangeListener* listener);

    // A device-change broadcast: arrivals and removals of ports are handed to every listener
    // at once; everything else is ignored. Always TRUE.
    BOOL OnDeviceChange(DWORD eventCode, const void* data);

    // 0 while the folder is watched, else why it is not (the notifier still serves
    // OnDeviceChange).
    DWORD WatchResult() const { return m_watchResult; }

private:
    struct Entry {
        std::uint64_t id;
        CDeviceChangeListener* listener;
    };
    void DeliverEvents();

    // Guards every field below but the watcher. Handlers are called without it.
    std::mutex m_lock;
    std::condition_variable m_callEnded;
    std::vector<Entry> m_listeners;  // in the order of registration
    std::uint64_t m_nextId = 1;
    std::vector<std::pair<DWORD, std::string>> m_pending;  // event code, port name
    bool m_delivering = false;
    std::thread::id m_deliverer;
    CDeviceChangeListener* m_calling = nullptr;  // whose handler runs now

    std::unique_ptr<hv::serial::PortWatcher> m_watcher;
    DWORD m_watchResult = 0;
};
