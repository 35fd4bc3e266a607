// 32-bit handles for objects the Windows build named by their addresses (server group and item
// handles, transaction ids, connection numbers): the fields are 32 bits wide and addresses are
// 64. Handles are never 0, and a freed handle is not given out again until the counter wraps,
// so a stale handle from a client finds nothing instead of someone else's object.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/rpc/export.h"

namespace hv::rpc {

template <class T>
class HV_RPC_EXPORT HandleTable {
public:
    using Handle = std::uint32_t;

    // A new handle for value; 0 only when every handle is in use.
    Handle Add(T value) {
        std::lock_guard lock(mu_);
        if (map_.size() >= 0xFFFFFFFEu) return 0;
        do {
            if (++next_ == 0) ++next_;
        } while (map_.count(next_));
        map_.emplace(next_, std::move(value));
        return next_;
    }

    // A copy of the value of h, or nothing.
    std::optional<T> Find(Handle h) const {
        std::lock_guard lock(mu_);
        auto it = map_.find(h);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }

    bool Contains(Handle h) const {
        std::lock_guard lock(mu_);
        return map_.count(h) != 0;
    }

    // Takes h out and returns its value, or nothing.
    std::optional<T> Remove(Handle h) {
        std::lock_guard lock(mu_);
        auto it = map_.find(h);
        if (it == map_.end()) return std::nullopt;
        std::optional<T> v(std::move(it->second));
        map_.erase(it);
        return v;
    }

    // Takes every entry out (in no particular order), e.g. to release them outside the lock.
    std::vector<std::pair<Handle, T>> TakeAll() {
        std::lock_guard lock(mu_);
        std::vector<std::pair<Handle, T>> out(std::make_move_iterator(map_.begin()),
                                              std::make_move_iterator(map_.end()));
        map_.clear();
        return out;
    }

    size_t size() const {
        std::lock_guard lock(mu_);
        return map_.size();
    }

private:
    mutable std::mutex mu_;  // guards map_ and next_
    std::unordered_map<Handle, T> map_;
    Handle next_ = 0;
};

}  // namespace hv::rpc
