// Internal to hv_registry: the watcher behind RegNotifyChangeKeyValue. One thread per process
// polls the store's change stamps, so changes made by other processes are seen as well.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/registry/store.h"
#include "platform/win/types.h"

namespace hv::registry::detail {

struct Watch {
    HKEY handle = nullptr;  // identifies the watch's key handle; never followed
    KeyId key = 0;
    bool subtree = false;
    DWORD filter = 0;
    HANDLE event = nullptr;
    Stamps base;  // the key's stamps when the watch was set
};

// Starts watching; the event is signalled once (then the watch ends) when the key changes as
// the filter says, when it is deleted, or when its handle is closed.
void AddWatch(const std::filesystem::path& storeFile, const Watch& watch);

// The handle is being closed: ends its watches and returns their events, for the caller to
// signal.
std::vector<HANDLE> DropWatches(HKEY handle);

}  // namespace hv::registry::detail
