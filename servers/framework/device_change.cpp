#include "servers/framework/device_change.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/serial/watcher.h"
#include "servers/framework/serial_ports.h"

void CDeviceChangeListener::OnPortArrival(CHLVString) {}
void CDeviceChangeListener::OnPortRemoval(CHLVString) {}

namespace {

// A port record for name, as the system would broadcast it.
std::vector<std::byte> PortRecord(const std::string& name) {
    const size_t size = offsetof(DEV_BROADCAST_PORT_A, dbcp_name) + name.size() + 1;
    std::vector<std::byte> buf(std::max(size, sizeof(DEV_BROADCAST_PORT_A)));
    DEV_BROADCAST_PORT_A head{};
    head.dbcp_size = DWORD(size);
    head.dbcp_devicetype = DBT_DEVTYP_PORT;
    std::memcpy(buf.data(), &head, offsetof(DEV_BROADCAST_PORT_A, dbcp_name));
    std::memcpy(buf.data() + offsetof(DEV_BROADCAST_PORT_A, dbcp_name), name.c_str(),
                name.size() + 1);
    return buf;
}

}  // namespace

CDeviceChangeNotifier* CDeviceChangeNotifier::GetInstance() {
    // Never destroyed: channels may leave during the process's own teardown, after static
    // objects are gone.
    static CDeviceChangeNotifier* const instance = new CDeviceChangeNotifier("/dev");
    return instance;
}

CDeviceChangeNotifier::CDeviceChangeNotifier(std::filesystem::path folder) {
    m_watcher = std::make_unique<hv::serial::PortWatcher>(
        [this](hv::serial::PortWatcher::Event e, const std::string& path) {
            const auto record = PortRecord(std::string(CommPortNameFromPath(path)));
            OnDeviceChange(e == hv::serial::PortWatcher::Event::Arrival ? DBT_DEVICEARRIVAL
                                                                        : DBT_DEVICEREMOVECOMPLETE,
                           record.data());
        },
        std::move(folder));
    m_watchResult = m_watcher->Start();
}

CDeviceChangeNotifier::~CDeviceChangeNotifier() {
    m_watcher->Stop();
}

void CDeviceChangeNotifier::AddListener(CDeviceChangeListener* listener) {
    if (!listener) return;
    std::lock_guard lock(m_lock);
    m_listeners.push_back({m_nextId++, listener});
}

void CDeviceChangeNotifier::RemoveListener(CDeviceChangeListener* listener) {
    std::unique_lock lock(m_lock);
    const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                 [&](const Entry& e) { return e.listener == listener; });
    if (it != m_listeners.end()) m_listeners.erase(it);
    // No bound: returning while the handler still runs would let the caller destroy an object
    // in use. The wait is for that one call only, which a handler must not block (it must not
    // wait for a thread that is adding or removing a listener).
    if (m_deliverer != std::this_thread::get_id())
        m_callEnded.wait(lock, [&] { return m_calling != listener; });
}

BOOL CDeviceChangeNotifier::OnDeviceChange(DWORD eventCode, const void* data) {
    if (eventCode != DBT_DEVICEARRIVAL && eventCode != DBT_DEVICEREMOVECOMPLETE) return TRUE;
    if (!data) return TRUE;
    DEV_BROADCAST_HDR head{};
    std::memcpy(&head, data, sizeof head);
    if (head.dbch_devicetype != DBT_DEVTYP_PORT) return TRUE;
    // The name is read within the record's own size, terminated or not.
    const size_t nameAt = offsetof(DEV_BROADCAST_PORT_A, dbcp_name);
    if (head.dbch_size <= nameAt) return TRUE;
    const char* name = static_cast<const char*>(data) + nameAt;
    const std::string portName(name, strnlen(name, head.dbch_size - nameAt));
    {
        std::lock_guard lock(m_lock);
        m_pending.emplace_back(eventCode, portName);
    }
    DeliverEvents();
    return TRUE;
}

void CDeviceChangeNotifier::DeliverEvents() {
    std::unique_lock lock(m_lock);
    // One thread delivers at a time; events that arrive meanwhile (from a handler too) are
    // taken by its loop, oldest first.
    if (m_delivering) return;
    m_delivering = true;
    m_deliverer = std::this_thread::get_id();
    while (!m_pending.empty()) {
        const auto [code, portName] = m_pending.front();
        m_pending.erase(m_pending.begin());
        std::vector<std::uint64_t> ids;
        ids.reserve(m_listeners.size());
        for (const Entry& e : m_listeners) ids.push_back(e.id);
        for (const std::uint64_t id : ids) {
            // A listener removed meanwhile is not called any more.
            const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                         [&](const Entry& e) { return e.id == id; });
            if (it == m_listeners.end()) continue;
            CDeviceChangeListener* const listener = it->listener;
            m_calling = listener;
            lock.unlock();
            if (code == DBT_DEVICEARRIVAL)
                listener->OnPortArrival(CHLVString(portName.c_str()));
            else
                listener->OnPortRemoval(CHLVString(portName.c_str()));
            lock.lock();
            m_calling = nullptr;
            m_callEnded.notify_all();
        }
    }
    m_delivering = false;
    m_deliverer = {};
}
